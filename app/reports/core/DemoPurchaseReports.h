#pragma once
// The purchase reports' demo rows: purchase documents of the five kinds
// (purchase orders 5, purchases 6, returns 7, delivery notes 8, service
// orders 23) over two days (14 and 15 June 2010) and two users ("1" and
// "7"), cash and credit, with tax amounts, and one line each in
// "SDetalleCompra". The headers' writer keeps the numbers it gave each
// document for the lines' writer, so it runs first (the order of
// PurchaseReportDemoWriters()).

#include <string>
#include <vector>

#include "app/shell/data/DemoCompany.h"
#include "platform/os/ValueTypes.h"

namespace tarvel::reports {

struct TDemoPurchaseDocument {
  int Kind = 6, Status = 1;
  std::string Document, Supplier, Item;
  int Day = 14;  // of June 2010
  int User = 1;
  Currency Total = 0, Balance = 0, Base1 = 0, Tax1 = 0;
};

const std::vector<TDemoPurchaseDocument>& DemoPurchaseDocuments();

std::vector<shell::TDemoWriter> PurchaseReportDemoWriters();

}  // namespace tarvel::reports
