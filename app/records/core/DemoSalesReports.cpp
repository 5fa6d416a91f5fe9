/*
 * Provides ten sales-side documents of 14 and 15 June 2010 and one cash closing for the sales
 * reports. MakeSales() lists what differs between documents, then a loop fills in seller, item,
 * hour and tax split. The shared report writers do the appending, while the functions passed to
 * them add the fields that only sales have. Headers must be written before lines, since the lines
 * take their document numbers from them. The cash closing holds literal amounts and does not
 * follow changes to the list.
 */
#include "app/records/core/DemoSalesReports.h"

#include "engine/components/TarvelTable.h"

namespace tarvel::records {

namespace {

constexpr Currency kSaleUnit = kDemoReportUnit;

std::vector<TDemoReportDocument> MakeSales() {
  const Currency u = kSaleUnit;
  // Total, Balance and Payments are kept consistent by hand: V0000001 is paid 60 + 50 = 110,
  // V0000003 owes its whole 55, and AP000101 has paid 20 of 88 and owes 68. Kinds 9, 10 and 13
  // carry neither payments nor a balance. The designators must follow the order in which the
  // members are declared.
  std::vector<TDemoReportDocument> s = {
      {.Kind = 11, .Document = "V0000001", .Day = 14, .User = 1, .Party = "C0001", .Station = "CAJA1", .Series = "A",
       .Zone = "Z01", .Total = 110 * u, .Payments = {DemoReportPayment(0, 60 * u), DemoReportPayment(3, 50 * u, "VISA")}},
      {.Kind = 11, .Document = "V0000002", .Day = 14, .User = 7, .Party = "C0002", .Station = "CAJA2", .Zone = "Z02",
       .Total = 220 * u, .Payments = {DemoReportPayment(1, 220 * u, "0102")}},
      {.Kind = 11, .Document = "V0000003", .Day = 14, .User = 1, .Party = "C0001", .Station = "CAJA1", .Zone = "Z01",
       .Total = 55 * u, .Balance = 55 * u},  // on credit
      {.Kind = 11, .Document = "V0000004", .Day = 15, .User = 7, .Party = "C0001", .Station = "CAJA2", .Series = "A",
       .Zone = "Z01", .Total = 330 * u, .Payments = {DemoReportPayment(0, 300 * u), DemoReportPayment(2, 30 * u, "MAESTRO")}},
      {.Kind = 11, .Document = "VL000001", .Day = 15, .User = 1, .Party = "C0001", .Station = "CAJA1", .Batch = "LOTE01",
       .Zone = "Z01", .Total = 44 * u, .Payments = {DemoReportPayment(0, 44 * u)}},
      {.Kind = 12, .Document = "DV000001", .Day = 14, .User = 1, .Party = "C0001", .Station = "CAJA1", .Zone = "Z01",
       .Total = 22 * u, .Payments = {DemoReportPayment(0, 22 * u)}},
      {.Kind = 14, .Document = "AP000101", .Day = 14, .User = 7, .Party = "C0001", .Station = "CAJA2", .Zone = "Z01",
       .Total = 88 * u, .Balance = 68 * u, .Payments = {DemoReportPayment(0, 20 * u)}},
      {.Kind = 9, .Status = 1, .Document = "PR000101", .Day = 14, .User = 1, .Party = "C0001", .Station = "CAJA1",
       .Zone = "Z01", .Total = 77 * u},
      {.Kind = 10, .Status = 4, .Document = "PE000101", .Day = 15, .User = 7, .Party = "C0001", .Station = "CAJA2",
       .Zone = "Z01", .Total = 66 * u},
      {.Kind = 13, .Status = 4, .Document = "NE000101", .Day = 15, .User = 1, .Party = "C0001", .Station = "CAJA1",
       .Zone = "Z01", .Total = 33 * u},
  };
  // Every sale: seller V01, item ITEM01, an hour from 9 on, a tax of 10%.
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i].Seller = "V01";
    s[i].Item = "ITEM01";
    // Hours run from 9 to 16 and then start over: the eighth document gets 16, the ninth 9 again.
    s[i].Hour = 9 + static_cast<int>(i % 8);
    // Needs Total to be set already. Every total here is a multiple of 11, so the split is exact:
    // 110 gives 100 and 10, 55 gives 50 and 5.
    SplitDemoReportTax(s[i]);
  }
  return s;
}

void WriteSaleHeaders(TTarvelTable& t) {
  WriteDemoReportHeaders(t, DemoSales(), [](TTarvelTable& t, const TDemoReportDocument& s) {
    t.FieldByName("FTI_SERIE")->SetAsString(s.Series);
    // The hour becomes a fraction of a day, so 12 adds 0.5. The divisor must be 24.0, because
    // dividing by an integer 24 would give 0 for every hour.
    t.FieldByName("FTI_HORA")->SetAsDateTime(DemoReportDate(s.Day) + s.Hour / 24.0);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(s.Party == "C0001" ? "Comercial Andina" : "Distribuidora Sur");
    t.FieldByName("FTI_VENDEDORASIGNADO")->SetAsString(s.Seller);
    t.FieldByName("FTI_ZONAVENTA")->SetAsString(s.Zone);
    t.FieldByName("FTI_MACHINENAME")->SetAsString(s.Station);
    t.FieldByName("FTI_FACTURASLOTERANDOM")->SetAsString(s.Batch);
    t.FieldByName("FTI_TOTALPRECIO")->SetAsCurrency(s.Total);
    // The cost is set at half the total, so 55.00 gives 27.50.
    t.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(s.Total / 2);
  });
}

void WriteSaleLines(TTarvelTable& t) {
  WriteDemoReportLines(t, DemoSales(), [](TTarvelTable& t, const TDemoReportDocument& s) {
    t.FieldByName("FDI_DESCRIPCION")->SetAsString("Producto de venta");
    // Price with and without discount are equal, and since the line has a quantity of 1, each is
    // also the document's total.
    t.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(s.Total);
    t.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(s.Total);
  });
}

void WriteCashClosing(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FP_TIPOCIERRE")->SetAsInteger(1);
  t.FieldByName("FP_FECHAINICIO")->SetAsDateTime(DemoReportDate(14));
  t.FieldByName("FP_FECHAFINAL")->SetAsDateTime(DemoReportDate(14));
  t.FieldByName("FP_MACHINENAME")->SetAsString("CAJA1");
  // The gross is the sum of CAJA1's two documents of kind 11 on 14 June, 110 + 55 = 165, made up
  // of the base 150 and the tax 15 below. The 22 of DV000001 is not subtracted. Changing those
  // documents in MakeSales() means changing these figures too.
  t.FieldByName("FP_MONTOBRUTO")->SetAsCurrency(165 * kSaleUnit);
  t.FieldByName("FP_MONTOGRAVABLE1")->SetAsCurrency(150 * kSaleUnit);
  t.FieldByName("FP_MONTOIMPUESTO1")->SetAsCurrency(15 * kSaleUnit);
  t.FieldByName("FP_MONTOEFECTIVO")->SetAsCurrency(115 * kSaleUnit);
  t.Post();
}

}  // namespace

// Both writers call this, so headers and lines come from the same list, built once.
const std::vector<TDemoReportDocument>& DemoSales() {
  static const std::vector<TDemoReportDocument> sales = MakeSales();
  return sales;
}

// The header writer stands before the line writer because the lines need the numbers it stores;
// the cash closing depends on neither.
std::vector<shell::TDemoWriter> SalesReportDemoWriters() {
  return {{"SOperacionInv", [](TTarvelTable& t, const shell::TTableLayout&) { WriteSaleHeaders(t); }},
          {"SDetalleVenta", [](TTarvelTable& t, const shell::TTableLayout&) { WriteSaleLines(t); }},
          {"SCierresCaja", [](TTarvelTable& t, const shell::TTableLayout&) { WriteCashClosing(t); }}};
}

}  // namespace tarvel::records
