#pragma once
// The purchase reports' demo rows: purchase documents of the five kinds
// (purchase orders 5, purchases 6, returns 7, delivery notes 8, service
// orders 23) over two days (14 and 15 June 2010) and two users ("1" and
// "7"), cash and credit, with tax amounts, and one line each in
// "SDetalleCompra". The headers' writer keeps the numbers it gave each
// document for the lines' writer, so it runs first (the order of
// PurchaseReportDemoWriters()).
//
// PurchasePaymentDemoWriters(): purchases and a return of 16 June 2010
// whose headers carry their payments (FTI_FORMADEPAGO): cash, a cheque, a
// debit card, a credit card and an additional payment method, for users
// "1" and "7", and one purchase on credit without payments; one line each.

#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/shell/data/DemoCompany.h"
#include "platform/os/ValueTypes.h"

namespace tarvel::reports {

struct TDemoPurchaseDocument {
  int Kind = 6, Status = 1;
  std::string Document, Supplier, Item;
  int Day = 14;  // of June 2010
  int User = 1;
  Currency Total = 0, Balance = 0, Base1 = 0, Tax1 = 0;
  std::vector<records::TPaymentEntry> Payments;  // none: no FTI_FORMADEPAGO
};

const std::vector<TDemoPurchaseDocument>& DemoPurchaseDocuments();

std::vector<shell::TDemoWriter> PurchaseReportDemoWriters();

inline constexpr int kDemoPaidPurchaseDay = 16;  // of June 2010
const std::vector<TDemoPurchaseDocument>& DemoPaidPurchases();
std::vector<shell::TDemoWriter> PurchasePaymentDemoWriters();

}  // namespace tarvel::reports
