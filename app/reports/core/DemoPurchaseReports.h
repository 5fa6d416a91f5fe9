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

#include <vector>

#include "app/records/core/DemoReportDocuments.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::reports {

const std::vector<records::TDemoReportDocument>& DemoPurchaseDocuments();

std::vector<shell::TDemoWriter> PurchaseReportDemoWriters();

inline constexpr int kDemoPaidPurchaseDay = 16;  // of June 2010
const std::vector<records::TDemoReportDocument>& DemoPaidPurchases();
std::vector<shell::TDemoWriter> PurchasePaymentDemoWriters();

}  // namespace tarvel::reports
