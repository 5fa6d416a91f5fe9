/*
 * Holds two fixed sets of purchase documents and hands out the writers that put them into the demo
 * tables. Each set is built once, on first use, and returned by reference, so callers and writers
 * read the same rows. Both sets go through one pair of writers, which leave the common columns to
 * the records helpers and add the purchase columns in a callback. The header writer stands before
 * the line writer in the returned list, and that order must stay.
 */
#include "app/reports/core/DemoPurchaseReports.h"

#include "engine/components/TarvelTable.h"

namespace tarvel::reports {

namespace {

// The amounts below are multiples of this unit, so changing it rescales both sets.
constexpr Currency kPurchaseUnit = records::kDemoReportUnit;

// Suppliers, users and days each split the eight rows four to four in different ways, so a filter
// on one of them gives its own subset: P0001 has RC000001, RC000004, RD000001 and RO000001, while
// user 1 has RC000001, RC000003, RD000001 and RN000001.
std::vector<records::TDemoReportDocument> MakePurchaseDocuments() {
  const Currency u = kPurchaseUnit;
  std::vector<records::TDemoReportDocument> p = {
      {.Kind = 6, .Document = "RC000001", .Day = 14, .User = 1, .Party = "P0001", .Total = 110 * u},
      {.Kind = 6, .Document = "RC000002", .Day = 14, .User = 7, .Party = "P0002", .Total = 220 * u,
       .Balance = 220 * u},  // on credit
      {.Kind = 6, .Document = "RC000003", .Day = 15, .User = 1, .Party = "P0002", .Total = 330 * u},
      {.Kind = 6, .Status = 5, .Document = "RC000004", .Day = 15, .User = 7, .Party = "P0001", .Total = 44 * u},  // voided
      {.Kind = 7, .Document = "RD000001", .Day = 14, .User = 1, .Party = "P0001", .Total = 22 * u},
      {.Kind = 5, .Status = 2, .Document = "RO000001", .Day = 14, .User = 7, .Party = "P0001", .Total = 77 * u},
      {.Kind = 8, .Status = 4, .Document = "RN000001", .Day = 15, .User = 1, .Party = "P0002", .Total = 33 * u},
      {.Kind = 23, .Status = 2, .Document = "RS000001", .Day = 15, .User = 7, .Party = "P0002", .Total = 66 * u},
  };
  // The items take turns; every document holds a tax of 10%.
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Even positions get ITEM001 and odd ones ITEM002, so RC000001 holds ITEM001 and RC000002
    // holds ITEM002. A row inserted in the middle swaps the item of the rows after it.
    p[i].Item = i % 2 ? "ITEM002" : "ITEM001";
    records::SplitDemoReportTax(p[i]);
  }
  return p;
}

// In each document the payments and the balance add up to the total: RC000101 pays 100 + 150 + 50
// = 300 units, and RC000104 pays nothing and keeps 120 as its balance. Keep that sum when changing
// an amount.
std::vector<records::TDemoReportDocument> MakePaidPurchases() {
  const Currency u = kPurchaseUnit;
  std::vector<records::TDemoReportDocument> p = {
      {.Kind = 6, .Document = "RC000101", .User = 1, .Party = "P0001", .Total = 300 * u,
       .Payments = {records::DemoReportPayment(0, 100 * u),
                    records::DemoReportPayment(1, 150 * u, "0102", "Cheque 004512"),
                    records::DemoReportPayment(2, 50 * u, "0105", "Débito 7781")}},
      {.Kind = 6, .Document = "RC000102", .User = 1, .Party = "P0002", .Total = 200 * u,
       .Payments = {records::DemoReportPayment(3, 200 * u, "VISA", "Tarjeta 4111")}},
      {.Kind = 6, .Document = "RC000103", .User = 7, .Party = "P0001", .Total = 80 * u,
       .Payments = {records::DemoReportPayment(2, 80 * u, "", "Vale 12", 1)}},
      {.Kind = 7, .Document = "RD000101", .User = 1, .Party = "P0002", .Total = 30 * u,
       .Payments = {records::DemoReportPayment(0, 30 * u)}},
      {.Kind = 6, .Document = "RC000104", .User = 1, .Party = "P0002", .Total = 120 * u,
       .Balance = 120 * u},  // on credit
  };
  for (records::TDemoReportDocument& d : p) {
    // Day and item are the same for the whole set, so the rows above leave them out.
    d.Day = kDemoPaidPurchaseDay;
    d.Item = "ITEM001";
  }
  return p;
}

void WritePurchaseDocumentHeaders(TTarvelTable& t, const std::vector<records::TDemoReportDocument>& Documents) {
  records::WriteDemoReportHeaders(t, Documents, [](TTarvelTable& t, const records::TDemoReportDocument& p) {
    // A party other than P0001 gets the second name, so a third supplier code would need its own
    // case here.
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(p.Party == "P0001" ? "Proveedor Alfa" : "Bravo Suministros");
    t.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(p.Total);
  });
}

void WritePurchaseDocumentLines(TTarvelTable& t, const std::vector<records::TDemoReportDocument>& Documents) {
  records::WriteDemoReportLines(t, Documents, [](TTarvelTable& t, const records::TDemoReportDocument& p) {
    t.FieldByName("FDI_DESCRIPCION")->SetAsString("Producto comprado");
    // The line takes the same Total that the header stores as FTI_TOTALCOSTO, so the two agree.
    t.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(p.Total);
  });
}

}  // namespace

const std::vector<records::TDemoReportDocument>& DemoPurchaseDocuments() {
  static const std::vector<records::TDemoReportDocument> documents = MakePurchaseDocuments();
  return documents;
}

// The writers of the headers and lines of Documents.
static std::vector<shell::TDemoWriter> PurchaseDocumentWriters(
    const std::vector<records::TDemoReportDocument>& (*Documents)()) {
  // The lambdas keep the function pointer and not the rows, so making the list of writers does not
  // build the documents yet.
  return {{"SOperacionInv",
           [Documents](TTarvelTable& t, const shell::TTableLayout&) { WritePurchaseDocumentHeaders(t, Documents()); }},
          {"SDetalleCompra",
           [Documents](TTarvelTable& t, const shell::TTableLayout&) { WritePurchaseDocumentLines(t, Documents()); }}};
}

std::vector<shell::TDemoWriter> PurchaseReportDemoWriters() { return PurchaseDocumentWriters(&DemoPurchaseDocuments); }

const std::vector<records::TDemoReportDocument>& DemoPaidPurchases() {
  static const std::vector<records::TDemoReportDocument> documents = MakePaidPurchases();
  return documents;
}

std::vector<shell::TDemoWriter> PurchasePaymentDemoWriters() { return PurchaseDocumentWriters(&DemoPaidPurchases); }

}  // namespace tarvel::reports
