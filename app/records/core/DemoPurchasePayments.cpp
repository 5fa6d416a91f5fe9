/*
 * Builds a fixed list of paid purchases once and writes it to two tables, first as document
 * headers and then as one line for each header. DemoPaidPurchases() holds the list, so both
 * writers walk the same documents in the same order. The header writer stores the number each
 * record got at Post() in a map keyed by document, and the line writer reads that map to link its
 * rows. Changing the order of the two writers breaks that link.
 */
#include "app/records/core/DemoPurchasePayments.h"

#include <map>

#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::records {

namespace {

// Amounts are integers with four decimals: 10000 is 1.00, so a total of 300 is stored as 3000000.
constexpr Currency kPaidPurchaseUnit = 10000;

// Takes Amount in whole units and scales it here, so 150 becomes 1500000. Passing an amount
// already scaled would multiply it twice.
TPaymentEntry PaidPurchaseEntry(int Kind, Currency Amount, std::string Institution = {}, std::string Detail = {},
                                std::uint8_t Additional = 0) {
  TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = Amount * kPaidPurchaseUnit;
  e.Institution = std::move(Institution);
  e.Detail = std::move(Detail);
  e.Additional = Additional;
  return e;
}

std::vector<TDemoPaidPurchase> MakePaidPurchases() {
  std::vector<TDemoPaidPurchase> p;
  // The reference returned points into the vector and the next push_back may invalidate it, so
  // each call below finishes its assignment within its own statement.
  auto add = [&p](int kind, const char* doc, int user, const char* supplier, Currency total) -> TDemoPaidPurchase& {
    TDemoPaidPurchase x;
    x.Kind = kind;
    x.Document = doc;
    x.User = user;
    x.Supplier = supplier;
    x.Item = "ITEM001";
    x.Total = total * kPaidPurchaseUnit;
    p.push_back(x);
    return p.back();
  };
  // The payments add up to the total: 100 + 150 + 50 = 300. The same holds for the other paid
  // documents, whose Balance stays 0.
  add(6, "RC000101", 1, "P0001", 300).Payments = {PaidPurchaseEntry(0, 100),
                                                  PaidPurchaseEntry(1, 150, "0102", "Cheque 004512"),
                                                  PaidPurchaseEntry(2, 50, "0105", "Débito 7781")};
  add(6, "RC000102", 1, "P0002", 200).Payments = {PaidPurchaseEntry(3, 200, "VISA", "Tarjeta 4111")};
  add(6, "RC000103", 7, "P0001", 80).Payments = {PaidPurchaseEntry(2, 80, "", "Vale 12", 1)};
  add(7, "RD000101", 1, "P0002", 30).Payments = {PaidPurchaseEntry(0, 30)};
  add(6, "RC000104", 1, "P0002", 120).Balance = 120 * kPaidPurchaseUnit;  // on credit
  return p;
}

// Lives until the program ends. Writing the headers again replaces each document's number, so the
// lines follow the latest headers.
std::map<std::string, int>& PaidPurchaseNumbers() {
  static std::map<std::string, int> numbers;
  return numbers;
}

TDateTime PaidPurchaseDate() {
  TDateTime date = 0;
  TryEncodeDate(2010, 6, kDemoPaidPurchaseDay, date);
  return date;
}

void WritePaidPurchaseHeaders(TTarvelTable& t) {
  for (const TDemoPaidPurchase& p : DemoPaidPurchases()) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(p.Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(1);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_USER")->SetAsInteger(p.User);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(p.Document);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(PaidPurchaseDate());
    // A date counts in days, so the due date falls 30 days later, on 16 July 2010.
    t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(PaidPurchaseDate() + 30);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString(p.Supplier);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(p.Supplier == "P0001" ? "Proveedor Alfa" : "Bravo Suministros");
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(kPaidPurchaseUnit);
    t.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALITEMS")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(p.Total);
    t.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(p.Total);
    t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(p.Balance);
    t.FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
    // A purchase on credit has no payments and leaves the field unset. Otherwise the list is
    // copied into the fixed array of slots, and entries beyond its size are dropped.
    if (!p.Payments.empty()) {
      TPaymentEntries entries{};
      for (std::size_t i = 0; i < p.Payments.size() && i < entries.size(); ++i) entries[i] = p.Payments[i];
      const std::vector<std::uint8_t> bytes = EncodePaymentEntries(entries);
      // Built from a pair of iterators, the string keeps its full length even when the encoded
      // bytes contain zeros.
      shell::WriteBlob(t, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
    }
    t.Post();
    // The number is read back after Post() from the record just written, and must be taken before
    // the next Append() moves to another record.
    PaidPurchaseNumbers()[p.Document] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
}

void WritePaidPurchaseLines(TTarvelTable& t) {
  for (const TDemoPaidPurchase& p : DemoPaidPurchases()) {
    t.Append();
    // For a document without a stored number the map's operator[] would insert and return 0,
    // leaving the line tied to no header.
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(PaidPurchaseNumbers()[p.Document]);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(p.Document);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(p.Kind);
    t.FieldByName("FDI_STATUS")->SetAsInteger(1);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_CODIGO")->SetAsString(p.Item);
    t.FieldByName("FDI_DESCRIPCION")->SetAsString("Producto comprado");
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
    t.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(p.Total);
    t.FieldByName("FDI_USER")->SetAsInteger(p.User);
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(PaidPurchaseDate());
    t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(p.Supplier);
    t.Post();
  }
}

}  // namespace

const std::vector<TDemoPaidPurchase>& DemoPaidPurchases() {
  static const std::vector<TDemoPaidPurchase> documents = MakePaidPurchases();
  return documents;
}

std::vector<shell::TDemoWriter> PurchasePaymentDemoWriters() {
  return {{"SOperacionInv", [](TTarvelTable& t, const shell::TTableLayout&) { WritePaidPurchaseHeaders(t); }},
          {"SDetalleCompra", [](TTarvelTable& t, const shell::TTableLayout&) { WritePaidPurchaseLines(t); }}};
}

}  // namespace tarvel::records
