#include "app/reports/core/DemoPurchaseReports.h"

#include <map>

#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::reports {

namespace {

constexpr Currency kPurchaseUnit = 10000;

// Appends a document of one line of ITEM001 at Total (whole units).
TDemoPurchaseDocument& AddPurchaseDocument(std::vector<TDemoPurchaseDocument>& Documents, int Kind, const char* Number,
                                           int Day, int User, const char* Supplier, Currency Total) {
  TDemoPurchaseDocument x;
  x.Kind = Kind;
  x.Document = Number;
  x.Day = Day;
  x.User = User;
  x.Supplier = Supplier;
  x.Item = "ITEM001";
  x.Total = Total * kPurchaseUnit;
  Documents.push_back(x);
  return Documents.back();
}

std::vector<TDemoPurchaseDocument> MakePurchaseDocuments() {
  std::vector<TDemoPurchaseDocument> p;
  auto add = [&p](int kind, const char* doc, int day, int user, const char* supplier,
                  Currency total) -> TDemoPurchaseDocument& {
    TDemoPurchaseDocument& x = AddPurchaseDocument(p, kind, doc, day, user, supplier, total);
    x.Item = (p.size() - 1) % 2 ? "ITEM002" : "ITEM001";
    x.Base1 = x.Total * 10 / 11 / 100 * 100;
    x.Tax1 = x.Total - x.Base1;
    return x;
  };
  add(6, "RC000001", 14, 1, "P0001", 110);
  add(6, "RC000002", 14, 7, "P0002", 220).Balance = 220 * kPurchaseUnit;  // on credit
  add(6, "RC000003", 15, 1, "P0002", 330);
  add(6, "RC000004", 15, 7, "P0001", 44).Status = 5;  // voided
  add(7, "RD000001", 14, 1, "P0001", 22);
  add(5, "RO000001", 14, 7, "P0001", 77).Status = 2;
  add(8, "RN000001", 15, 1, "P0002", 33).Status = 4;
  add(23, "RS000001", 15, 7, "P0002", 66).Status = 2;
  return p;
}

records::TPaymentEntry PaidPurchaseEntry(int Kind, Currency Amount, std::string Institution = {},
                                         std::string Detail = {}, std::uint8_t Additional = 0) {
  records::TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = Amount * kPurchaseUnit;
  e.Institution = std::move(Institution);
  e.Detail = std::move(Detail);
  e.Additional = Additional;
  return e;
}

std::vector<TDemoPurchaseDocument> MakePaidPurchases() {
  std::vector<TDemoPurchaseDocument> p;
  auto add = [&p](int kind, const char* doc, int user, const char* supplier, Currency total) -> TDemoPurchaseDocument& {
    return AddPurchaseDocument(p, kind, doc, kDemoPaidPurchaseDay, user, supplier, total);
  };
  add(6, "RC000101", 1, "P0001", 300).Payments = {PaidPurchaseEntry(0, 100),
                                                  PaidPurchaseEntry(1, 150, "0102", "Cheque 004512"),
                                                  PaidPurchaseEntry(2, 50, "0105", "Débito 7781")};
  add(6, "RC000102", 1, "P0002", 200).Payments = {PaidPurchaseEntry(3, 200, "VISA", "Tarjeta 4111")};
  add(6, "RC000103", 7, "P0001", 80).Payments = {PaidPurchaseEntry(2, 80, "", "Vale 12", 1)};
  add(7, "RD000101", 1, "P0002", 30).Payments = {PaidPurchaseEntry(0, 30)};
  add(6, "RC000104", 1, "P0002", 120).Balance = 120 * kPurchaseUnit;  // on credit
  return p;
}

std::map<std::string, int>& PurchaseDocumentNumbers() {
  static std::map<std::string, int> numbers;
  return numbers;
}

TDateTime PurchaseDocumentDate(int Day) {
  TDateTime date = 0;
  TryEncodeDate(2010, 6, Day, date);
  return date;
}

void WritePurchaseDocumentHeaders(TTarvelTable& t, const std::vector<TDemoPurchaseDocument>& Documents) {
  for (const TDemoPurchaseDocument& p : Documents) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(p.Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(p.Status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_USER")->SetAsInteger(p.User);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(p.Document);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(PurchaseDocumentDate(p.Day));
    t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(PurchaseDocumentDate(p.Day) + 30);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString(p.Supplier);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(p.Supplier == "P0001" ? "Proveedor Alfa" : "Bravo Suministros");
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(kPurchaseUnit);
    t.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALITEMS")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(p.Total);
    t.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(p.Total);
    t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(p.Balance);
    t.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(p.Base1);
    t.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(p.Tax1);
    t.FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
    if (!p.Payments.empty()) {
      records::TPaymentEntries entries{};
      for (std::size_t i = 0; i < p.Payments.size() && i < entries.size(); ++i) entries[i] = p.Payments[i];
      const std::vector<std::uint8_t> bytes = records::EncodePaymentEntries(entries);
      shell::WriteBlob(t, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
    }
    t.Post();
    PurchaseDocumentNumbers()[p.Document] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
}

void WritePurchaseDocumentLines(TTarvelTable& t, const std::vector<TDemoPurchaseDocument>& Documents) {
  for (const TDemoPurchaseDocument& p : Documents) {
    t.Append();
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(PurchaseDocumentNumbers()[p.Document]);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(p.Document);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(p.Kind);
    t.FieldByName("FDI_STATUS")->SetAsInteger(p.Status);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_CODIGO")->SetAsString(p.Item);
    t.FieldByName("FDI_DESCRIPCION")->SetAsString("Producto comprado");
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
    t.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(p.Total);
    t.FieldByName("FDI_USER")->SetAsInteger(p.User);
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(PurchaseDocumentDate(p.Day));
    t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(p.Supplier);
    t.Post();
  }
}

}  // namespace

const std::vector<TDemoPurchaseDocument>& DemoPurchaseDocuments() {
  static const std::vector<TDemoPurchaseDocument> documents = MakePurchaseDocuments();
  return documents;
}

// The writers of the headers and lines of Documents.
static std::vector<shell::TDemoWriter> PurchaseDocumentWriters(const std::vector<TDemoPurchaseDocument>& (*Documents)()) {
  return {{"SOperacionInv",
           [Documents](TTarvelTable& t, const shell::TTableLayout&) { WritePurchaseDocumentHeaders(t, Documents()); }},
          {"SDetalleCompra",
           [Documents](TTarvelTable& t, const shell::TTableLayout&) { WritePurchaseDocumentLines(t, Documents()); }}};
}

std::vector<shell::TDemoWriter> PurchaseReportDemoWriters() { return PurchaseDocumentWriters(&DemoPurchaseDocuments); }

const std::vector<TDemoPurchaseDocument>& DemoPaidPurchases() {
  static const std::vector<TDemoPurchaseDocument> documents = MakePaidPurchases();
  return documents;
}

std::vector<shell::TDemoWriter> PurchasePaymentDemoWriters() { return PurchaseDocumentWriters(&DemoPaidPurchases); }

}  // namespace tarvel::reports
