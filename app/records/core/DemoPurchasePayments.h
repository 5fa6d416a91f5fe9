#pragma once
// Demo purchases paid in several ways: purchases and a return of 16 June
// 2010 whose headers carry their payments (FTI_FORMADEPAGO): cash, a
// cheque, a debit card, a credit card and an additional payment method,
// for users "1" and "7", and one purchase on credit without payments; one
// line each in "SDetalleCompra". The headers' writer keeps the numbers it
// gave each document for the lines' writer, so it runs first (the order of
// PurchasePaymentDemoWriters()).

#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::records {

struct TDemoPaidPurchase {
  int Kind = 6;  // 6 purchase, 7 return
  std::string Document, Supplier, Item;
  int User = 1;
  Currency Total = 0, Balance = 0;
  std::vector<TPaymentEntry> Payments;
};

// The day of these documents.
inline constexpr int kDemoPaidPurchaseDay = 16;  // of June 2010

const std::vector<TDemoPaidPurchase>& DemoPaidPurchases();

std::vector<shell::TDemoWriter> PurchasePaymentDemoWriters();

}  // namespace tarvel::records
