#include "app/reports/core/DemoPurchaseReports.h"

#include <map>

#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::reports {

namespace {

constexpr Currency kPurchaseUnit = 10000;

std::vector<TDemoPurchaseDocument> MakePurchaseDocuments() {
  std::vector<TDemoPurchaseDocument> p;
  auto add = [&p](int kind, const char* doc, int day, int user, const char* supplier,
                  Currency total) -> TDemoPurchaseDocument& {
    TDemoPurchaseDocument x;
    x.Kind = kind;
    x.Document = doc;
    x.Day = day;
    x.User = user;
    x.Supplier = supplier;
    x.Item = p.size() % 2 ? "ITEM002" : "ITEM001";
    x.Total = total * kPurchaseUnit;
    x.Base1 = x.Total * 10 / 11 / 100 * 100;
    x.Tax1 = x.Total - x.Base1;
    p.push_back(x);
    return p.back();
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

std::map<std::string, int>& PurchaseDocumentNumbers() {
  static std::map<std::string, int> numbers;
  return numbers;
}

TDateTime PurchaseDocumentDate(int Day) {
  TDateTime date = 0;
  TryEncodeDate(2010, 6, Day, date);
  return date;
}

void WritePurchaseDocumentHeaders(TTarvelTable& t) {
  for (const TDemoPurchaseDocument& p : DemoPurchaseDocuments()) {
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
    t.Post();
    PurchaseDocumentNumbers()[p.Document] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
}

void WritePurchaseDocumentLines(TTarvelTable& t) {
  for (const TDemoPurchaseDocument& p : DemoPurchaseDocuments()) {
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

std::vector<shell::TDemoWriter> PurchaseReportDemoWriters() {
  return {{"SOperacionInv", [](TTarvelTable& t, const shell::TTableLayout&) { WritePurchaseDocumentHeaders(t); }},
          {"SDetalleCompra", [](TTarvelTable& t, const shell::TTableLayout&) { WritePurchaseDocumentLines(t); }}};
}

}  // namespace tarvel::reports
