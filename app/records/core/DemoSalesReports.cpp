#include "app/records/core/DemoSalesReports.h"

#include <map>

#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::records {

namespace {

constexpr Currency kSaleUnit = 10000;

TPaymentEntry SalePayment(int Kind, Currency Amount, std::string Institution = {}) {
  TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = Amount;
  e.Institution = std::move(Institution);
  return e;
}

std::vector<TDemoSale> MakeSales() {
  std::vector<TDemoSale> s;
  auto add = [&s](int kind, const char* doc, int day, int user, const char* station, Currency total) -> TDemoSale& {
    TDemoSale x;
    x.Kind = kind;
    x.Document = doc;
    x.Day = day;
    x.User = user;
    x.Station = station;
    x.Client = "C0001";
    x.Seller = "V01";
    x.Zone = "Z01";
    x.Total = total * kSaleUnit;
    x.Base1 = x.Total * 10 / 11 / 100 * 100;
    x.Tax1 = x.Total - x.Base1;
    x.Item = "ITEM01";
    x.Hour = 9 + static_cast<int>(s.size() % 8);
    s.push_back(x);
    return s.back();
  };
  {
    TDemoSale& v = add(11, "V0000001", 14, 1, "CAJA1", 110);
    v.Payments = {SalePayment(0, 60 * kSaleUnit), SalePayment(3, 50 * kSaleUnit, "VISA")};
    v.Series = "A";
  }
  {
    TDemoSale& v = add(11, "V0000002", 14, 7, "CAJA2", 220);
    v.Payments = {SalePayment(1, 220 * kSaleUnit, "0102")};
    v.Client = "C0002";
    v.Zone = "Z02";
  }
  {
    TDemoSale& v = add(11, "V0000003", 14, 1, "CAJA1", 55);
    v.Balance = 55 * kSaleUnit;  // on credit
  }
  {
    TDemoSale& v = add(11, "V0000004", 15, 7, "CAJA2", 330);
    v.Payments = {SalePayment(0, 300 * kSaleUnit), SalePayment(2, 30 * kSaleUnit, "MAESTRO")};
    v.Series = "A";
  }
  {
    TDemoSale& v = add(11, "VL000001", 15, 1, "CAJA1", 44);
    v.Batch = "LOTE01";
    v.Payments = {SalePayment(0, 44 * kSaleUnit)};
  }
  {
    TDemoSale& v = add(12, "DV000001", 14, 1, "CAJA1", 22);
    v.Payments = {SalePayment(0, 22 * kSaleUnit)};
  }
  {
    TDemoSale& v = add(14, "AP000101", 14, 7, "CAJA2", 88);
    v.Payments = {SalePayment(0, 20 * kSaleUnit)};
    v.Balance = 68 * kSaleUnit;
  }
  add(9, "PR000101", 14, 1, "CAJA1", 77).Status = 1;
  add(10, "PE000101", 15, 7, "CAJA2", 66).Status = 4;
  add(13, "NE000101", 15, 1, "CAJA1", 33).Status = 4;
  return s;
}

std::map<std::string, int>& SaleNumbers() {
  static std::map<std::string, int> numbers;
  return numbers;
}

TDateTime SaleDate(int Day) {
  TDateTime date = 0;
  TryEncodeDate(2010, 6, Day, date);
  return date;
}

void WriteSaleHeaders(TTarvelTable& t) {
  for (const TDemoSale& s : DemoSales()) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(s.Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(s.Status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_USER")->SetAsInteger(s.User);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(s.Document);
    t.FieldByName("FTI_SERIE")->SetAsString(s.Series);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(SaleDate(s.Day));
    t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(SaleDate(s.Day) + 30);
    t.FieldByName("FTI_HORA")->SetAsDateTime(SaleDate(s.Day) + s.Hour / 24.0);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString(s.Client);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(s.Client == "C0001" ? "Comercial Andina" : "Distribuidora Sur");
    t.FieldByName("FTI_VENDEDORASIGNADO")->SetAsString(s.Seller);
    t.FieldByName("FTI_ZONAVENTA")->SetAsString(s.Zone);
    t.FieldByName("FTI_MACHINENAME")->SetAsString(s.Station);
    t.FieldByName("FTI_FACTURASLOTERANDOM")->SetAsString(s.Batch);
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(kSaleUnit);
    t.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALITEMS")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(s.Total);
    t.FieldByName("FTI_TOTALPRECIO")->SetAsCurrency(s.Total);
    t.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(s.Total / 2);
    t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(s.Balance);
    t.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(s.Base1);
    t.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(s.Tax1);
    t.FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
    if (!s.Payments.empty()) {
      TPaymentEntries entries{};
      for (std::size_t i = 0; i < s.Payments.size() && i < entries.size(); ++i) entries[i] = s.Payments[i];
      const std::vector<std::uint8_t> bytes = EncodePaymentEntries(entries);
      shell::WriteBlob(t, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
    }
    t.Post();
    SaleNumbers()[s.Document] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
}

void WriteSaleLines(TTarvelTable& t) {
  for (const TDemoSale& s : DemoSales()) {
    t.Append();
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(SaleNumbers()[s.Document]);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(s.Document);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(s.Kind);
    t.FieldByName("FDI_STATUS")->SetAsInteger(s.Status);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_CODIGO")->SetAsString(s.Item);
    t.FieldByName("FDI_DESCRIPCION")->SetAsString("Producto de venta");
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
    t.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(s.Total);
    t.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(s.Total);
    t.FieldByName("FDI_USER")->SetAsInteger(s.User);
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(SaleDate(s.Day));
    t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(s.Client);
    t.Post();
  }
}

void WriteCashClosing(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FP_TIPOCIERRE")->SetAsInteger(1);
  t.FieldByName("FP_FECHAINICIO")->SetAsDateTime(SaleDate(14));
  t.FieldByName("FP_FECHAFINAL")->SetAsDateTime(SaleDate(14));
  t.FieldByName("FP_MACHINENAME")->SetAsString("CAJA1");
  t.FieldByName("FP_MONTOBRUTO")->SetAsCurrency(165 * kSaleUnit);
  t.FieldByName("FP_MONTOGRAVABLE1")->SetAsCurrency(150 * kSaleUnit);
  t.FieldByName("FP_MONTOIMPUESTO1")->SetAsCurrency(15 * kSaleUnit);
  t.FieldByName("FP_MONTOEFECTIVO")->SetAsCurrency(115 * kSaleUnit);
  t.Post();
}

}  // namespace

const std::vector<TDemoSale>& DemoSales() {
  static const std::vector<TDemoSale> sales = MakeSales();
  return sales;
}

std::vector<shell::TDemoWriter> SalesReportDemoWriters() {
  return {{"SOperacionInv", [](TTarvelTable& t, const shell::TTableLayout&) { WriteSaleHeaders(t); }},
          {"SDetalleVenta", [](TTarvelTable& t, const shell::TTableLayout&) { WriteSaleLines(t); }},
          {"SCierresCaja", [](TTarvelTable& t, const shell::TTableLayout&) { WriteCashClosing(t); }}};
}

void WriteDemoSales() {
  for (shell::TDemoWriter& w : SalesReportDemoWriters()) {
    TTarvelTable t(nullptr);
    if (w.BaseName == "SCierresCaja")
      shell::OpenDataTable(&t, w.BaseName);
    else
      shell::OpenHistoryTable(&t, w.BaseName);
    w.Write(t, *shell::FindTableLayout(w.BaseName));
    t.Close();
  }
}

}  // namespace tarvel::records
