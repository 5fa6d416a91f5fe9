/*
 * Runs a fixed sequence of passes over the demo company's tables, adding the rows that other rows
 * refer to and filling values left empty. The passes share one TDemoTables, which opens tables by
 * name, and one report, to which each change is added as a line of text. A pass whose table does
 * not open skips that work without an error. Before it writes, a pass looks for the row or tests
 * the value, and this is what lets the whole sequence be repeated on a folder already completed.
 * Order matters: passes that read document headers come after those that add them.
 */
#include "app/CrearEmpresaDemo/maker/DemoJoins.h"

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/CrearEmpresaDemo/maker/DemoStatistics.h"
#include "app/CrearEmpresaDemo/maker/DemoTables.h"
#include "app/records/core/OperationRules.h"
#include "app/records/core/PaymentEntry.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/CodePage.h"

namespace tarvel::demo {

namespace {

constexpr const char* kSession = "k7DemoJoinSession";
// Currency values are integers counting ten-thousandths, so 25 * kFactorOne is 25.00. Multiply
// them by plain counts: the product of two Currency values would carry the scale twice.
constexpr std::int64_t kFactorOne = 10000;  // 1.0 as Currency
constexpr int kCurrentInvoiceKind = 11;     // a sales invoice

// The items the demo's documents, stock rows, statistics and histories
// name besides those the item windows' demo writes: code, description,
// category, classification (0 product, 2 composite) and serial numbers.
struct TJoinItem {
  const char *Code, *Description, *Category;
  int Classification;
  bool Serials;
};
// JoinCurrentInvoice repeats the code and description of ITEM01 as literals, so a change to that
// entry has to be made there too.
const TJoinItem kItems[] = {
    {"ITEM01", "Harina de maíz 1 Kg", "CAT01", 0, false},
    {"ITEM02", "Aceite vegetal 1 L", "CAT01", 0, false},
    {"ITEM03", "Azúcar refinada 1 Kg", "CAT01", 0, false},
    {"KIT01", "Kit de limpieza", "CAT02", 2, false},
    {"PARTE1", "Escoba de plástico", "CAT02", 0, false},
    {"PARTE2", "Paño de limpieza", "CAT02", 0, false},
    {"SER01", "Taladro eléctrico 500 W", "CAT02", 0, true},
    {"AB100", "Cuaderno de 100 hojas", "CAT03", 0, false},
    {"AC200", "Carpeta de cartón", "CAT03", 0, false},
    {"B300", "Bolígrafo azul", "CAT03", 0, false},
    {"BA400", "Resma de papel carta", "CAT03", 0, false},
    {"C500", "Calculadora de escritorio", "CAT03", 0, false},
    {"HIST-ITEM", "Impresora fiscal (seriales archivados)", "CAT02", 0, true},
};

// Clients and suppliers: code, name and taxpayer number. The name is used
// only when the row is missing; the number fills an empty FC_RIF / FP_RIF.
struct TJoinParty {
  const char *Code, *Name, *Rif;
};
const TJoinParty kClients[] = {
    {"CL0001", "Comercial Andes", "J-30125478-1"}, {"CL0002", "Distribuidora Bello", "J-29874563-0"},
    {"CL0003", "Ferretería Caribe", "J-31547896-2"}, {"CL0004", "Mary O'Neil", "V-12345678-9"},
    {"C0001", "Comercial Andina", "J-30987654-3"},   {"C0002", "Distribuidora Sur", "J-40123987-5"},
};
const TJoinParty kSuppliers[] = {
    {"P0001", "Proveedor Alfa", "J-30456789-4"},          {"P0002", "Bravo Suministros", "J-29567123-8"},
    {"D'ANGELO", "D'Angelo Importaciones", "J-31234987-6"}, {"P001", "Suministros Orinoco", "J-30741852-0"},
    {"P002", "Importadora Delta", "J-40852963-1"},
};
// Warehouses the documents name by number.
const std::pair<const char*, const char*> kWarehouses[] = {{"1", "Depósito Principal"}, {"2", "Depósito de Tránsito"}};

// Indexed from 0, so January is kMonths[0].
const char* const kMonths[] = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                               "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// On success the table is left positioned on the row found. JoinParties and JoinPeriod rely on
// that when they read and edit the row straight after.
bool FindCode(TTarvelTable& t, const std::string& Code) { return t.FindKey({data::TVariant(Code)}); }

// Adds to Base a row for each of Codes that it lacks; Fill(table, i) sets
// the rest of the row of Codes[i].
void AddMissing(TDemoTables& Tables, const char* Base, const std::string& CodeField,
                const std::vector<std::string>& Codes, const std::function<void(TTarvelTable&, std::size_t)>& Fill,
                TDemoJoinReport& Report) {
  std::unique_ptr<TTarvelTable> t = Tables.Open(Base);
  if (!t) return;
  for (std::size_t i = 0; i < Codes.size(); ++i) {
    // An existing row is left exactly as it is, whatever its other fields hold. Since each code is
    // looked up just before its own append, a code listed twice would still give one row.
    if (FindCode(*t, Codes[i])) continue;
    t->Append();
    t->FieldByName(CodeField)->SetAsString(Codes[i]);
    // Fill runs between Append and Post, so it must just set fields; posting or moving the table
    // there would break the row being built. The key is already set at this point.
    Fill(*t, i);
    t->Post();
    Report.Changes.push_back(std::string(Base) + ": fila " + Codes[i]);
  }
}

void JoinItems(TDemoTables& Tables, TDemoJoinReport& Report) {
  std::vector<std::string> codes;
  // The codes keep the order of kItems, because the index handed to the callback is used to pick
  // the matching entry from that array.
  for (const TJoinItem& i : kItems) codes.push_back(i.Code);
  AddMissing(Tables, "Sinventario", "FI_CODIGO", codes,
             [](TTarvelTable& t, std::size_t n) {
               const TJoinItem& i = kItems[n];
               t.FieldByName("FI_DESCRIPCION")->SetAsString(i.Description);
               t.FieldByName("FI_CATEGORIA")->SetAsString(i.Category);
               t.FieldByName("FI_CLASIFICACION")->SetAsInteger(i.Classification);
               t.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(0);
               t.FieldByName("FI_SERIALES")->SetAsBoolean(i.Serials);
               t.FieldByName("FI_CAPACIDAD")->SetAsFloat(1);
               t.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(false);
               t.FieldByName("FI_STATUS")->SetAsBoolean(true);
             },
             Report);
}

void JoinWarehouses(TDemoTables& Tables, TDemoJoinReport& Report) {
  // Codes are text here, while document rows hold the warehouse as an integer: warehouse "1" is
  // the one JoinCurrentInvoice writes as 1.
  std::vector<std::string> codes;
  for (const auto& w : kWarehouses) codes.push_back(w.first);
  AddMissing(Tables, "Sdepositos", "FDP_CODIGO", codes,
             [](TTarvelTable& t, std::size_t n) {
               t.FieldByName("FDP_DESCRIPCION")->SetAsString(kWarehouses[n].second);
               t.FieldByName("FDP_STATUS")->SetAsBoolean(true);
             },
             Report);
}

// Adds the missing parties of Begin..End to Base (field prefix Prefix) and
// fills their empty taxpayer numbers.
void JoinParties(TDemoTables& Tables, const char* Base, const std::string& Prefix, const TJoinParty* Begin,
                 const TJoinParty* End, TDemoJoinReport& Report) {
  // Works in two steps: AddMissing creates the absent parties complete with their number, then a
  // second walk over the same list fills the number of rows that existed without one.
  std::vector<std::string> codes;
  for (const TJoinParty* p = Begin; p != End; ++p) codes.push_back(p->Code);
  // Capturing by reference is fine because AddMissing calls the callback before it returns and
  // does not keep it.
  AddMissing(Tables, Base, Prefix + "CODIGO", codes,
             [&](TTarvelTable& t, std::size_t n) {
               t.FieldByName(Prefix + "DESCRIPCION")->SetAsString(Begin[n].Name);
               t.FieldByName(Prefix + "RIF")->SetAsString(Begin[n].Rif);
               // Zone, seller and status go through FindField and a null test, so a table without
               // one of these fields is still accepted. The code, description and number fields
               // are required.
               if (data::TField* zone = t.FindField(Prefix + "ZONA")) zone->SetAsString("01");
               if (data::TField* seller = t.FindField(Prefix + "VENDEDOR")) seller->SetAsString("V01");
               if (data::TField* status = t.FindField(Prefix + "STATUS")) status->SetAsBoolean(true);
             },
             Report);
  std::unique_ptr<TTarvelTable> t = Tables.Open(Base);
  if (!t) return;
  for (const TJoinParty* p = Begin; p != End; ++p) {
    // FindCode has to come first, as it positions the table on the row whose number is then read.
    // Rows added above already have their number and are passed over, as is a number somebody
    // typed in.
    if (!FindCode(*t, p->Code) || !t->FieldByName(Prefix + "RIF")->AsString().empty()) continue;
    t->Edit();
    t->FieldByName(Prefix + "RIF")->SetAsString(p->Rif);
    t->Post();
    Report.Changes.push_back(std::string(Base) + ": R.I.F. de " + p->Code);
  }
}

// The current fiscal period, its name, the statistics years' captions and
// the period labels, where the main parameters row has none.
void JoinPeriod(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report) {
  std::unique_ptr<TTarvelTable> t = Tables.Open("SSistema");
  // Without the main parameters row nothing is filled; this pass does not create it.
  if (!t || !FindCode(*t, std::string())) return;
  int year, month, day;
  DecodeDate(Today, year, month, day);
  std::vector<std::string> changed;
  // The row goes into edit mode before it is known whether anything needs changing. The list of
  // changes decides at the end between Post and Cancel, so every branch that sets a field must
  // also add to that list.
  t->Edit();
  data::TField* start = t->FieldByName("FECHA_INICIOPERIODO");
  data::TField* end = t->FieldByName("FECHA_FINALPERIODO");
  // Both dates must be unset, meaning null or not above zero. If just one is set, neither is
  // touched, so a period entered by hand is never half replaced.
  if ((start->IsNull() || start->AsDateTime() <= 0) && (end->IsNull() || end->AsDateTime() <= 0)) {
    TDateTime first = 0, last = 0;
    TryEncodeDate(year, 1, 1, first);
    TryEncodeDate(year, 12, 31, last);
    start->SetAsDateTime(first);
    end->SetAsDateTime(last);
    changed.push_back("período actual");
  }
  if (t->FieldByName("NAMEPERIODO")->AsString().empty()) {
    t->FieldByName("NAMEPERIODO")->SetAsString("Ejercicio " + std::to_string(year));
    changed.push_back("nombre del período");
  }
  // The years in these field names are just positions: the first field gets Today's year and the
  // others the two years before. With Today in 2024 the captions become "Año 2024", "Año 2023" and
  // "Año 2022".
  const char* const captions[] = {"ESTADANO2000", "ESTADANO1999", "ESTADANO1998"};
  for (int y = 0; y < 3; ++y) {
    data::TField* f = t->FieldByName(captions[y]);
    // The initial caption matches the year in the field's own name: "Año 2000", "Año 1999", "Año
    // 1998". A caption that is neither empty nor this text is kept.
    const std::string initial = "Año " + std::to_string(2000 - y);
    if (!f->AsString().empty() && f->AsString() != initial) continue;
    f->SetAsString("Año " + std::to_string(year - y));
    changed.push_back(captions[y]);
  }
  const std::string labels = shell::ReadBlob(*t, "DESCRIPCIONPERIODOS");
  // True both for an empty blob and for one made up of zero bytes alone, so a table that was
  // allocated but never filled counts as having no labels.
  if (labels.find_first_not_of('\0') == std::string::npos) {
    shell::WriteBlob(*t, "DESCRIPCIONPERIODOS", DemoPeriodLabels(Today));
    changed.push_back("etiquetas de los períodos");
  }
  if (changed.empty()) {
    // Leaves edit mode without writing the row.
    t->Cancel();
    return;
  }
  t->Post();
  // Changes are reported after the Post, so a row that could not be written is not listed as
  // changed.
  for (const std::string& c : changed) Report.Changes.push_back("SSistema: " + c);
}

// Unit and exchange factors of the lines, exchange factors of the headers.
void JoinFactors(TDemoTables& Tables, TDemoJoinReport& Report) {
  std::map<int, std::int64_t> factors;  // header number -> its factor
  // If the header table does not open, the map stays empty and the lines below fall back to a
  // factor of 1.
  if (std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv")) {
    int fixed = 0;
    for (h->First(); !h->Eof(); h->Next()) {
      data::TField* f = h->FieldByName("FTI_FACTORCAMBIO");
      if (f->AsCurrency() <= 0) {
        h->Edit();
        f->SetAsCurrency(kFactorOne);
        h->Post();
        ++fixed;
      }
      // Stored after the correction above, so the lines see the factor the header has now, not the
      // missing one it had. The key is the number that lines hold in FDI_OPERACION_AUTOINCREMENT.
      factors[h->FieldByName("FTI_AUTOINCREMENT")->AsInteger()] = f->AsCurrency();
    }
    if (fixed) Report.Changes.push_back("SOperacionInv: factor de cambio de " + std::to_string(fixed) + " documentos");
  }
  for (const char* base : {"SDetalleVenta", "SDetalleCompra", "SDetalleInv"}) {
    std::unique_ptr<TTarvelTable> l = Tables.Open(base);
    if (!l) continue;
    int fixed = 0;
    for (l->First(); !l->Eof(); l->Next()) {
      data::TField* units = l->FieldByName("FDI_UNDDESCARGA");
      data::TField* factor = l->FieldByName("FDI_FACTORCAMBIO");
      // The two values are tested separately, so a line lacking one keeps the other as it was.
      const bool noUnits = units->AsFloat() <= 0, noFactor = factor->AsCurrency() <= 0;
      if (!noUnits && !noFactor) continue;
      l->Edit();
      if (noUnits) units->SetAsFloat(1);
      if (noFactor) {
        auto header = factors.find(l->FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
        // A line without a factor whose header has 365000 (36.5) gets 36.5 too; a line whose
        // header number is not in the map gets 10000 (1.0).
        factor->SetAsCurrency(header != factors.end() && header->second > 0 ? header->second : kFactorOne);
      }
      l->Post();
      ++fixed;
    }
    if (fixed) Report.Changes.push_back(std::string(base) + ": factores de " + std::to_string(fixed) + " líneas");
  }
}

// A cash invoice of the day the demo is made for, so that the current
// period holds a document a user can look up, report on and void: two
// units of ITEM01 from warehouse 1 at 25,00 plus 9% tax, paid in cash.
void JoinCurrentInvoice(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report) {
  // Both tables are opened before anything is added, so a lines table that does not open cannot
  // leave a header without its line.
  std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv");
  std::unique_ptr<TTarvelTable> l = Tables.Open("SDetalleVenta");
  if (!h || !l) return;
  // Kind and number must both match, so another kind of document numbered the same does not stop
  // the invoice. The status is not looked at: an invoice found here is left alone in whatever
  // state it is.
  for (h->First(); !h->Eof(); h->Next())
    if (h->FieldByName("FTI_TIPO")->AsInteger() == kCurrentInvoiceKind &&
        h->FieldByName("FTI_DOCUMENTO")->AsString() == kDemoCurrentInvoice)
      return;
  // In Currency units the price is 250000, the net 500000 (50.00) and the tax 500000 * 9 / 100 =
  // 45000 (4.50), which makes a total of 54.50. The quantity is a plain count, and multiplying
  // before dividing keeps the integer division exact.
  const std::int64_t price = 25 * kFactorOne, quantity = 2, net = price * quantity, tax = net * 9 / 100;
  h->Append();
  auto hs = [&h](const char* f, const std::string& v) { h->FieldByName(f)->SetAsString(v); };
  auto hi = [&h](const char* f, int v) { h->FieldByName(f)->SetAsInteger(v); };
  auto hc = [&h](const char* f, std::int64_t v) { h->FieldByName(f)->SetAsCurrency(v); };
  hi("FTI_TIPO", kCurrentInvoiceKind);
  hi("FTI_STATUS", 1);  // processed
  h->FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
  hi("FTI_USER", 1);
  hs("FTI_DOCUMENTO", kDemoCurrentInvoice);
  hs("FTI_SERIE", "A");
  h->FieldByName("FTI_FECHAEMISION")->SetAsDateTime(Today);
  h->FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(Today);
  hs("FTI_RESPONSABLE", "CL0001");
  hs("FTI_PERSONACONTACTO", "Comercial Andes");
  hs("FTI_VENDEDORASIGNADO", "V01");
  hc("FTI_FACTORCAMBIO", kFactorOne);
  hi("FTI_DEPOSITOSOURCE", 1);
  hi("FTI_TOTALITEMS", 1);
  hi("FTI_TOTALITEMSINICIAL", 1);
  hc("FTI_TOTALPRECIO", net);
  hc("FTI_BASEIMPONIBLE", net);
  hc("FTI_IMPUESTO1MONTO", tax);
  hc("FTI_TOTALNETO", net + tax);
  // The header holds the cost of the whole document, 15.00 * 2 = 30.00, while the line further
  // down holds the unit cost of 15.00.
  hc("FTI_TOTALCOSTO", 15 * kFactorOne * quantity);
  hs("FTI_DESCRIPCLASIFY", "General");
  h->FieldByName("FTI_UPDATEITEMS")->SetAsBoolean(true);
  // One entry carries the full total of 54.50, so the payment covers the invoice exactly; the
  // remaining entries stay at their initial values.
  records::TPaymentEntries payments{};
  payments[0].Kind = 0;  // cash
  payments[0].NationalAmount = net + tax;
  const std::vector<std::uint8_t> bytes = records::EncodePaymentEntries(payments);
  // The blob belongs to the row being appended, so it must be written before the Post.
  shell::WriteBlob(*h, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
  h->Post();
  // The number is not set by this code and is read back once the header is posted. That is why the
  // header has to be written before its line, which refers to it.
  const int number = h->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  l->Append();
  auto ls = [&l](const char* f, const std::string& v) { l->FieldByName(f)->SetAsString(v); };
  auto li = [&l](const char* f, int v) { l->FieldByName(f)->SetAsInteger(v); };
  auto lc = [&l](const char* f, std::int64_t v) { l->FieldByName(f)->SetAsCurrency(v); };
  li("FDI_OPERACION_AUTOINCREMENT", number);
  ls("FDI_DOCUMENTO", kDemoCurrentInvoice);
  li("FDI_TIPOOPERACION", kCurrentInvoiceKind);
  li("FDI_STATUS", 1);
  l->FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
  li("FDI_SERIALNUMBER", 1);
  li("FDI_LINEA", 0);
  ls("FDI_CODIGO", "ITEM01");
  ls("FDI_DESCRIPCION", "Harina de maíz 1 Kg");
  l->FieldByName("FDI_CANTIDAD")->SetAsFloat(static_cast<double>(quantity));
  l->FieldByName("FDI_UNDDESCARGA")->SetAsFloat(1);
  li("FDI_DEPOSITOSOURCE", 1);
  lc("FDI_FACTORCAMBIO", kFactorOne);
  li("FDI_USER", 1);
  l->FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(Today);
  ls("FDI_CLIENTEPROVEEDOR", "CL0001");
  // There is no discount, so the prices before and after it are the same 25.00.
  for (const char* f : {"FDI_PRECIOSINDESCUENTO", "FDI_PRECIOCONDESCUENTO", "FDI_PRECIODEVENTA", "FDI_PRECIODEVENTADCTO"})
    lc(f, price);
  lc("FDI_COSTO", 15 * kFactorOne);
  l->Post();
  Report.Changes.push_back(std::string("SOperacionInv: factura ") + kDemoCurrentInvoice + " del día");
}

// The payment entries of a document header (none when it has no blob).
records::TPaymentEntries HeaderPayments(TTarvelTable& h) {
  const std::string bytes = shell::ReadBlob(h, "FTI_FORMADEPAGO");
  // A header without payments gives entries in their initial state, with no institution named, and
  // JoinBanks passes over them.
  if (bytes.empty()) return {};
  return records::DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A bank account for every bank the documents' cheques and debit-card
// payments (kinds 1 and 2) name that has none.
void JoinBanks(TDemoTables& Tables, TDemoJoinReport& Report) {
  // A set, so a bank named by many documents is listed once. Additional entries and those without
  // an institution are left out.
  std::set<std::string> named;
  if (std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv"))
    for (h->First(); !h->Eof(); h->Next())
      for (const records::TPaymentEntry& e : HeaderPayments(*h))
        if ((e.Kind == 1 || e.Kind == 2) && !e.Additional && !e.Institution.empty()) named.insert(e.Institution);
  // Copied to a vector because AddMissing hands its callback a position. The institution text
  // serves both as the account's key and, after "Banco ", as its description.
  const std::vector<std::string> codes(named.begin(), named.end());
  AddMissing(Tables, "Sbancos", "FB_NOCUENTA", codes,
             [&codes](TTarvelTable& t, std::size_t n) {
               t.FieldByName("FB_DESCRIPCION")->SetAsString("Banco " + codes[n]);
               t.FieldByName("FB_STATUS")->SetAsBoolean(true);
             },
             Report);
}

constexpr int kLedgerInvoice = 1;  // a ledger row's transaction type of an invoice

// Joins both parts into one key for the sets below. The separator keeps different pairs apart:
// without it, party "C1" with document "23" and party "C12" with document "3" would both read
// "C123".
std::string PartyDocument(const std::string& Party, const std::string& Document) { return Party + '\x1f' + Document; }

// The ledgers and the invoices join up both ways: a processed sales
// invoice or purchase without its ledger row (transaction type 1) gets one,
// for its net total and its pending balance; a ledger's invoice row that
// names no document of its client or supplier gets that document's header
// (processed, for the row's amount, balance and date).
void JoinLedgers(TDemoTables& Tables, TDemoJoinReport& Report) {
  // What differs between the receivable and the payable side. Kind is the exact document type that
  // gets a ledger row and that new headers are given; IsKind accepts the wider family a ledger row
  // may refer to. Kind must itself pass IsKind, or headers added here would not be recognised in
  // the next run and would be added again.
  struct TSide {
    const char *Ledger, *Prefix;
    int Kind;
    bool (*IsKind)(int);
  };
  const TSide sides[] = {{"Scuentasxcobrar", "FCC_", records::kOpInvoice, records::IsSalesKind},
                         {"Scuentasxpagar", "FCP_", records::kOpPurchase, records::IsPurchaseKind}};
  // One header table serves both sides; each loop over it starts again with First, so its position
  // does not matter between them.
  std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv");
  if (!h) return;
  for (const TSide& side : sides) {
    std::unique_ptr<TTarvelTable> l = Tables.Open(side.Ledger);
    if (!l) continue;
    const std::string p = side.Prefix;
    // The first set holds the keys of the side's documents, whatever their status; the second
    // holds the keys of the ledger's invoice rows.
    std::set<std::string> documents, invoices;
    for (h->First(); !h->Eof(); h->Next())
      if (side.IsKind(h->FieldByName("FTI_TIPO")->AsInteger()))
        documents.insert(PartyDocument(h->FieldByName("FTI_RESPONSABLE")->AsString(),
                                       h->FieldByName("FTI_DOCUMENTO")->AsString()));
    // Copies of the ledger values, since the ledger is moved and appended to before the headers
    // are made from them.
    struct TLedgerRow {
      std::string Party, Document;
      std::int64_t Amount, Balance;
      TDateTime Date;
    };
    std::vector<TLedgerRow> orphans;
    for (l->First(); !l->Eof(); l->Next()) {
      // Ledger rows of other transaction types neither count as an invoice nor need a document.
      if (l->FieldByName(p + "TIPOTRANSACCION")->AsInteger() != kLedgerInvoice) continue;
      const std::string party = l->FieldByName(p + "RESPONSABLE")->AsString();
      const std::string document = l->FieldByName(p + "NUMERO2")->AsString();
      invoices.insert(PartyDocument(party, document));
      if (!documents.count(PartyDocument(party, document)))
        orphans.push_back({party, document, l->FieldByName(p + "MONTODOCUMENTO")->AsCurrency(),
                           l->FieldByName(p + "SALDODOCUMENTO")->AsCurrency(),
                           l->FieldByName(p + "FECHAEMISION")->AsDateTime()});
    }
    // Invoices without their ledger row (before the headers below are added).
    int added = 0;
    for (h->First(); !h->Eof(); h->Next()) {
      if (h->FieldByName("FTI_TIPO")->AsInteger() != side.Kind ||
          h->FieldByName("FTI_STATUS")->AsInteger() != records::kStatusProcessed)
        continue;
      const std::string party = h->FieldByName("FTI_RESPONSABLE")->AsString();
      const std::string document = h->FieldByName("FTI_DOCUMENTO")->AsString();
      // Testing and recording happen in one step: insert fails when the ledger already has the
      // invoice or when an earlier header in this loop just supplied it, so repeated headers give
      // one row. A header without a party is skipped, as the ledger row would belong to nobody.
      if (party.empty() || !invoices.insert(PartyDocument(party, document)).second) continue;
      l->Append();
      l->FieldByName(p + "RESPONSABLE")->SetAsString(party);
      l->FieldByName(p + "NUMERO2")->SetAsString(document);
      l->FieldByName(p + "TIPOTRANSACCION")->SetAsInteger(kLedgerInvoice);
      l->FieldByName(p + "MONTODOCUMENTO")->SetAsCurrency(h->FieldByName("FTI_TOTALNETO")->AsCurrency());
      // The balance is the document's pending amount, not its total, so an invoice already paid in
      // part enters the ledger with what is still owed.
      l->FieldByName(p + "SALDODOCUMENTO")->SetAsCurrency(h->FieldByName("FTI_SALDOOPERACION")->AsCurrency());
      l->FieldByName(p + "FECHAEMISION")->SetAsDateTime(h->FieldByName("FTI_FECHAEMISION")->AsDateTime());
      l->FieldByName(p + "FECHALIBRO")->SetAsDateTime(h->FieldByName("FTI_FECHAEMISION")->AsDateTime());
      l->FieldByName(p + "DESCRIPCIONMOV")->SetAsString("Factura " + document);
      l->FieldByName(p + "FACTORCAMBIO")->SetAsFloat(1);
      l->Post();
      ++added;
    }
    if (added) Report.Changes.push_back(std::string(side.Ledger) + ": " + std::to_string(added) + " facturas");
    // Done after the scans of the header table, so the appends do not disturb them.
    for (const TLedgerRow& o : orphans) {
      h->Append();
      h->FieldByName("FTI_TIPO")->SetAsInteger(side.Kind);
      h->FieldByName("FTI_STATUS")->SetAsInteger(records::kStatusProcessed);
      h->FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      h->FieldByName("FTI_USER")->SetAsInteger(1);
      h->FieldByName("FTI_DOCUMENTO")->SetAsString(o.Document);
      h->FieldByName("FTI_RESPONSABLE")->SetAsString(o.Party);
      h->FieldByName("FTI_FECHAEMISION")->SetAsDateTime(o.Date);
      h->FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(o.Date);
      h->FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(kFactorOne);
      // The ledger row has no split between net and tax, so its amount goes into price, taxable
      // base and net total alike. A row for 116.00 with 50.00 pending gives 116.00 in these three
      // fields and 50.00 as the balance.
      h->FieldByName("FTI_TOTALPRECIO")->SetAsCurrency(o.Amount);
      h->FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(o.Amount);
      h->FieldByName("FTI_TOTALNETO")->SetAsCurrency(o.Amount);
      h->FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(o.Balance);
      h->FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
      h->Post();
      Report.Changes.push_back("SOperacionInv: documento " + o.Document + " de " + o.Party);
    }
  }
}

}  // namespace

std::string DemoPeriodLabels(TDateTime Today) {
  int year, month, day;
  DecodeDate(Today, year, month, day);
  // Starts filled with zero bytes, so whatever follows a label within its slot stays zero.
  std::string table(shell::kPeriodLabelTableSize, '\0');
  for (int slot = 0; slot < shell::kPeriodLabelCount; ++slot) {
    // With Today in 2024, slot 13 gives 2024 - 2 + 1 = 2023 and month index 1, so its label is
    // "Febrero 2023", stored with length 12 at 13 * kPeriodLabelSize.
    const int labelYear = year - 2 + slot / 12;
    std::string text;
    // Converted before it is measured, because the length byte counts Windows-1252 characters and
    // not UTF-8 bytes. The longest label, "Septiembre" with a four-digit year, has 15 characters
    // and fits its slot.
    os::Utf8ToCp1252(std::string(kMonths[slot % 12]) + " " + std::to_string(labelYear), text);
    const std::size_t at = static_cast<std::size_t>(slot) * shell::kPeriodLabelSize;
    table[at] = static_cast<char>(text.size());
    // Replaces as many bytes as it writes, so the table keeps its size and later slots do not
    // shift.
    table.replace(at + 1, text.size(), text);
  }
  return table;
}

// Today is passed in and not read from the clock, so the same date gives the same period, captions
// and documents.
TDemoJoinReport JoinDemoCompany(const std::string& Folder, TDateTime Today) {
  TDemoJoinReport report;
  TDemoTables tables(Folder, kSession);
  JoinWarehouses(tables, report);
  JoinItems(tables, report);
  JoinParties(tables, "Sclientes", "FC_", std::begin(kClients), std::end(kClients), report);
  JoinParties(tables, "Sproveedor", "FP_", std::begin(kSuppliers), std::end(kSuppliers), report);
  JoinPeriod(tables, Today, report);
  // Runs before the current invoice is added, which writes its own factors.
  JoinFactors(tables, report);
  JoinCurrentInvoice(tables, Today, report);
  JoinMonthlyDocuments(tables, Today, report);
  JoinMonthlyBankTransactions(tables, Today, report);
  // Follows the passes that add documents, so that banks named by their payments are found as
  // well.
  JoinBanks(tables, report);
  // Needs the headers in place: one added after this pass would have no ledger row until the next
  // run.
  JoinLedgers(tables, report);
  // Comes last because the statistics are drawn from the processed documents, and JoinLedgers may
  // just have added some.
  JoinStatistics(tables, Today, report);
  return report;
}

}  // namespace tarvel::demo
