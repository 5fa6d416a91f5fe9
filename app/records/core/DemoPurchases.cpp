/*
 * Supplies the purchase side of the demo data from one list built on first use and from small
 * literal tables. MakePurchases() composes the documents, and WriteHeaders() turns each into a
 * header record, encoding payments and import worksheet as binary fields. The other writers add
 * suppliers, items bought, bank accounts, concepts and currencies. No writer reads what another
 * one stored; their rows are tied together only by literal codes such as "P0001", "0102-001" and
 * "US". A code changed in one place must therefore be changed wherever it is repeated.
 */
#include "app/records/core/DemoPurchases.h"

#include <cstring>

#include "app/records/core/OperationRules.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::records {

// (named apart from the operation demo's helpers, which a batched build
// compiles beside these)
namespace purchase_demo {

constexpr Currency kUnit = 10000;

// National is already scaled by kUnit, so callers write 215 * kUnit for 215.00.
TPaymentEntry Pay(int Kind, Currency National, std::string Code = {}, std::string Reference = {}) {
  TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = National;
  e.Institution = std::move(Code);
  e.Detail = std::move(Reference);
  return e;
}

// Takes the entry by value and returns the changed copy, so it can wrap a Pay() call. The national
// amount is left as given: the caller must keep it equal to the foreign amount times the factor.
TPaymentEntry Foreign(TPaymentEntry Entry, const char* CurrencyCode, double Amount) {
  Entry.CurrencyCode = CurrencyCode;
  Entry.ForeignAmount = Amount;
  return Entry;
}

std::vector<TDemoPurchase> MakePurchases() {
  std::vector<TDemoPurchase> p;
  // Each document starts with a cost of 50.00 and a contact numbered by its position, "Compras 1"
  // for the first. The reference returned is valid only until the next add(), because push_back
  // may move the elements; the blocks below keep theirs no longer than that.
  auto add = [&p](int kind, int status, std::string doc, std::string supplier) -> TDemoPurchase& {
    TDemoPurchase x;
    x.Kind = kind;
    x.Status = status;
    x.Document = std::move(doc);
    x.Supplier = std::move(supplier);
    x.Contact = "Compras " + std::to_string(p.size() + 1);
    x.TotalCost = 50 * kUnit;
    p.push_back(std::move(x));
    return p.back();
  };
  add(kOpPurchaseOrder, kStatusPending, "OC000001", "P0001");
  add(kOpPurchaseOrder, kStatusProcessed, "OC000002", "P0002");
  add(kOpPurchaseOrder, kStatusTransit, "OC000003", "P0001");
  add(kOpPurchaseOrder, kStatusVoided, "OC000004", "P0002");
  add(kOpServiceOrder, kStatusPending, "OS000001", "P0001");
  add(kOpServiceOrder, kStatusProcessed, "OS000002", "P0002");
  {
    // an imported purchase in dollars at 4.30: cost 100.00, worksheet,
    // payments in dollars (with and without a reference), a cheque, a
    // method of another currency
    TDemoPurchase& d = add(kOpPurchase, kStatusProcessed, "CP000002", "P0001");
    // The factor has four decimals, so 43000 is 4.30. In national currency the cost is 100 * 4.30
    // = 430.00, which the four payments below cover: 215 + 43 + 82 + 90.
    d.Factor = 43000;
    d.TotalCost = 100 * kUnit;
    d.WorksheetNumber = "PI-2010-001";
    // These become grid values 1 to 4 of the worksheet record; the zero keeps 35.00 in place as
    // value 4.
    d.Worksheet = {1500 * kUnit, 200 * kUnit, 0, 35 * kUnit};
    TPaymentEntry method = Pay(1, 90 * kUnit, "", "ref 77");  // additional method 1
    method.Additional = 1;
    method.Factor = 5;
    // The national amounts follow from the factor: 50 dollars * 4.30 = 215.00 and 10 dollars *
    // 4.30 = 43.00.
    d.Payments = {Foreign(Pay(0, 215 * kUnit), "US", 50), Foreign(Pay(8, 43 * kUnit, "", "transf. 12"), "US", 10),
                  Pay(1, 82 * kUnit, "0102-001", "000123"), method};
  }
  {
    // ten payments
    TDemoPurchase& d = add(kOpPurchase, kStatusProcessed, "CP000003", "P0002");
    // Amounts run from 1.00 to 10.00, so each entry can be told apart by its amount after
    // encoding.
    for (int i = 1; i <= 10; ++i) d.Payments.push_back(Pay(0, i * kUnit));
  }
  add(kOpPurchase, kStatusPending, "CP000004", "P0001").Payments = {Pay(0, 50 * kUnit)};
  {
    // a return paid by a cheque of a bank that is no account
    TDemoPurchase& d = add(kOpPurchaseReturn, kStatusProcessed, "DC000001", "P0001");
    d.Payments = {Pay(1, 50 * kUnit, "9999", "000777")};
  }
  add(kOpPurchaseReturn, kStatusPending, "DC000002", "D'ANGELO");
  {
    // a worksheet whose grid is all zero
    TDemoPurchase& d = add(kOpPurchaseDelivery, kStatusProcessed, "NP000001", "P0002");
    d.WorksheetNumber = "PI-VACIA";
    // Two zeros are not the same as an empty list: the vector has elements, so WriteHeaders()
    // still marks the worksheet as present and writes its record.
    d.Worksheet = {0, 0};
  }
  add(kOpPurchaseDelivery, kStatusTransit, "NP000002", "P0001");
  add(kOpPurchaseDelivery, kStatusVoided, "NP000003", "D'ANGELO");
  return p;
}

// Appends one header for each purchase in list order. That order decides the dates and the
// automatic numbers, so inserting a purchase in the middle of the list shifts those of all later
// ones.
void WriteHeaders(TTarvelTable& t) {
  TDateTime base = 0;
  TryEncodeDate(2010, 4, 1, base);
  int day = 0;
  for (const TDemoPurchase& p : DemoPurchases()) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(p.Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(p.Status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_USER")->SetAsInteger(1);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(p.Document);
    // Documents are two days apart from 1 April 2010: the first gets 1 April, the second 3 April,
    // and CP000002, the seventh, 13 April.
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(base + 2 * day++);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString(p.Supplier);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(p.Contact);
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(p.Factor);
    t.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALITEMS")->SetAsInteger(2);
    t.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(p.TotalCost);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(p.TotalCost);
    t.FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
    // Set for processed documents alone; pending, transit and voided ones get false.
    t.FieldByName("FTI_UPDATEITEMS")->SetAsBoolean(p.Status == kStatusProcessed);
    if (!p.Payments.empty()) {
      TPaymentEntries entries;
      // Stops at the number of slots the encoded form has, so a longer list loses its last entries
      // instead of writing past the array.
      for (std::size_t i = 0; i < p.Payments.size() && i < kPaymentEntryCount; ++i) entries[i] = p.Payments[i];
      const auto bytes = EncodePaymentEntries(entries);
      shell::WriteBlob(t, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
    }
    // The flag and the record depend on the same test, so a header never announces a worksheet it
    // lacks.
    t.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->SetAsBoolean(!p.Worksheet.empty());
    if (!p.Worksheet.empty()) shell::WriteBlob(t, "FTI_PLANILLAIMPORTACION", DemoWorksheetRecord(p));
    t.Post();
  }
}

void WriteSuppliers(TTarvelTable& t) {
  // Code, description and the text for FP_MSGTEXTO1. The apostrophe is part of the code
  // "D'ANGELO", and the purchases and items bought must spell it the same way.
  const char* const rows[][3] = {{"P0001", "Proveedor Alfa", "0414-5550101"},
                                 {"P0002", "Bravo Suministros", ""},
                                 {"D'ANGELO", "D'Angelo Importaciones", ""}};
  for (const auto& r : rows) {
    t.Append();
    t.FieldByName("FP_CODIGO")->SetAsString(r[0]);
    t.FieldByName("FP_DESCRIPCION")->SetAsString(r[1]);
    t.FieldByName("FP_MSGTEXTO1")->SetAsString(r[2]);
    t.Post();
  }
}

void WriteItemsBought(TTarvelTable& t) {
  TDateTime base = 0;
  TryEncodeDate(2010, 4, 1, base);
  struct TRow {
    const char *Supplier, *Item, *Document;
    double Quantity;
    Currency Cost;
  };
  // ITEM003 appears under two suppliers, so the item code alone does not identify a row; the
  // supplier is needed too.
  const TRow rows[] = {{"P0001", "ITEM001", "CP000002", 10, 12 * kUnit}, {"P0001", "ITEM002", "CP000002", 4, 30 * kUnit},
                       {"P0001", "ITEM003", "CP000001", 2, 5 * kUnit},  {"P0002", "ITEM004", "CP000003", 20, 3 * kUnit},
                       {"D'ANGELO", "ITEM003", "DC000002", 1, 9 * kUnit}};
  int day = 0;
  for (const TRow& r : rows) {
    t.Append();
    t.FieldByName("FTP_CODEPRODUCTO")->SetAsString(r.Item);
    t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(r.Supplier);
    t.FieldByName("FTP_TIPO")->SetAsInteger(kOpPurchase);
    // The dates are this loop's own count, one day per row from 1 to 5 April 2010, and are not
    // taken from the documents named.
    t.FieldByName("FTP_FECHACOMPRA")->SetAsDateTime(base + day++);
    t.FieldByName("FTP_DOCUMENTO")->SetAsString(r.Document);
    t.FieldByName("FTP_ULTCANTIDAD")->SetAsFloat(r.Quantity);
    t.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(r.Cost);
    t.FieldByName("FTP_MONEDAOP")->SetAsString("US");
    t.FieldByName("FTP_FACTORCAMBIO")->SetAsCurrency(43000);
    t.FieldByName("FTP_REFERENCIA")->SetAsString("Ref. " + std::string(r.Item));
    t.Post();
  }
}

void WriteAccounts(TTarvelTable& t) {
  t.Append();
  // Sets a field of whichever record is open in t, so each group of calls must stand between an
  // Append() and its Post().
  auto s = [&t](const char* field, const std::string& value) { t.FieldByName(field)->SetAsString(value); };
  s("FB_NOCUENTA", "0102-001");
  s("FB_DESCRIPCION", "Banco Mercantil Corriente");
  s("FB_FORMATOCHEQUES", "Cheque Mercantil");
  s("FB_FORMATOSNDEBITOS", "Nota Débito Mercantil");
  s("FB_FORMATOSNCREDITO", "Nota Crédito Mercantil");
  // Pairs of field and value. Of the concepts named here WriteConcepts() writes CB01 and CB02, so
  // CB03 and CB04 find no row from it.
  const char* const accounting[][2] = {{"FB_CUENTABANCO", "1.1.02.001"},    {"FB_CUENTADEBITO", "6.1.05.001"},
                                       {"FB_CUENTACOMISION1", "6.1.05.002"}, {"FB_CUENTACOMISION2", "2.1.03.004"},
                                       {"FB_CUENTACAJA", "1.1.01.002"},      {"FB_CONCEPTOBANCO", "CB01"},
                                       {"FB_CONCEPTODEBITO", "CB02"},        {"FB_CONCEPTOCOMISION1", "CB02"},
                                       {"FB_CONCEPTOCOMISION2", "CB03"},     {"FB_CONCEPTOCAJA", "CB04"}};
  for (const auto& [field, value] : accounting) s(field, value);
  t.Post();
  // The second account gets a number and a description only, giving a record without formats,
  // accounting accounts or concepts.
  t.Append();
  s("FB_NOCUENTA", "0134-002");
  s("FB_DESCRIPCION", "Banesco Ahorro");
  t.Post();
}

void WriteConcepts(TTarvelTable& t) {
  // The pairs are spelled out because a plain nested brace list would give the loop no type to
  // deduce.
  for (const auto& [code, description] : {std::pair{"CB01", "Depósitos"}, std::pair{"CB02", "Comisiones bancarias"}}) {
    t.Append();
    t.FieldByName("FBC_CODIGO")->SetAsString(code);
    t.FieldByName("FBC_DESCRIPCION")->SetAsString(description);
    t.Post();
  }
}

void WriteFixed(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FX_TIPO")->SetAsString("6");
  // Must equal the FB_NOCUENTA of the first account in WriteAccounts(), which is how this record
  // belongs to it.
  t.FieldByName("FX_CODIGO")->SetAsString("0102-001");
  t.FieldByName("FX_EXISTENCIA")->SetAsFloat(1234);  // the next cheque
  t.Post();
}

}  // namespace purchase_demo

using namespace purchase_demo;

// The list is built on the first call and shared afterwards, so references to its elements stay
// valid for the rest of the program.
const std::vector<TDemoPurchase>& DemoPurchases() {
  static const std::vector<TDemoPurchase> purchases = MakePurchases();
  return purchases;
}

// Lays the worksheet out by byte offset: a length byte and up to 50 bytes of number from offset 0,
// the factor at 72, and the grid from 184 in steps of 8. Bytes not written stay zero.
std::string DemoWorksheetRecord(const TDemoPurchase& P) {
  std::string record(544, '\0');
  // Cut to 50 bytes, the number ends at offset 50 at the latest and cannot reach the factor at 72.
  // "PI-2010-001" stores 11 in the length byte.
  const std::string number = P.WorksheetNumber.substr(0, 50);
  record[0] = static_cast<char>(number.size());
  std::memcpy(record.data() + 1, number.data(), number.size());
  std::memcpy(record.data() + 72, &P.Factor, sizeof P.Factor);
  std::memcpy(record.data() + 184, &P.Factor, sizeof P.Factor);  // grid value 0: the factor
  // Element i is grid value i + 1, since value 0 holds the factor. For CP000002, 1500.00 goes to
  // offset 192, 200.00 to 200, 0 to 208 and 35.00 to 216. The limit of 20 ends the grid at offset
  // 352, well inside the record.
  for (std::size_t i = 0; i < P.Worksheet.size() && i < 20; ++i)
    std::memcpy(record.data() + 184 + 8 * (i + 1), &P.Worksheet[i], sizeof(Currency));
  return record;
}

std::vector<shell::TDemoWriter> PurchaseDemoWriters() {
  using shell::TTableLayout;
  // WriteHeaders and WriteFixed are qualified so that the calls name this namespace's helpers even
  // where a batched build makes others of the same name visible.
  return {
      {"SOperacionInv", [](TTarvelTable& t, const TTableLayout&) { purchase_demo::WriteHeaders(t); }},
      {"Sproveedor", [](TTarvelTable& t, const TTableLayout&) { WriteSuppliers(t); }},
      {"Sprovinvent", [](TTarvelTable& t, const TTableLayout&) { WriteItemsBought(t); }},
      {"Sbancos", [](TTarvelTable& t, const TTableLayout&) { WriteAccounts(t); }},
      {"Sconceptos", [](TTarvelTable& t, const TTableLayout&) { WriteConcepts(t); }},
      {"SFixed", [](TTarvelTable& t, const TTableLayout&) { purchase_demo::WriteFixed(t); }},
  };
}

std::vector<shell::TDemoWriter> PurchaseCurrencyDemoWriters() {
  // FM_FACTOR is a plain floating-point number, 4.3, while documents store the same rate as the
  // scaled integer 43000; a change of rate must be made in both forms.
  return {{"Smoneda", [](TTarvelTable& t, const shell::TTableLayout&) {
             for (const auto& [code, name, symbol, factor] :
                  {std::tuple{"US", "Dólares", "$", 4.3}, std::tuple{"EU", "Euros", "€", 5.0}}) {
               t.Append();
               t.FieldByName("FM_CODE")->SetAsString(code);
               t.FieldByName("FM_DESCRIPCION")->SetAsString(name);
               t.FieldByName("FM_SIMBOLO")->SetAsString(symbol);
               t.FieldByName("FM_FACTOR")->SetAsFloat(factor);
               t.Post();
             }
           }}};
}

}  // namespace tarvel::records
