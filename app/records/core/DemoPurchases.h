#pragma once
// The demo company's purchase side: purchase documents of the five kinds
// in several statuses (appended to the operation headers after
// DemoDocuments(), so their numbers follow), with payments in several
// currencies and import worksheets; suppliers and the items bought from
// them; bank accounts, one with its fixed-data record ("6"), and bank
// concepts. PurchaseDemoWriters() writes them (the demo maker's writers,
// app/shell/data/DemoCompany.h); PurchaseCurrencyDemoWriters() adds the
// foreign currencies the payments name ("US" 4.30, "EU" 5.00) beside the
// shell's national one.
//
// Suppliers: "P0001" (items ITEM001 to ITEM003), "P0002" (ITEM004),
// "D'ANGELO" (ITEM003). Accounts: "0102-001" (fixed-data record,
// formats, accounting accounts), "0134-002" (none). Concepts "CB01",
// "CB02".

#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::records {

struct TDemoPurchase {
  int Kind = 0, Status = 0;
  std::string Document, Supplier, Contact;
  Currency Factor = 10000;
  Currency TotalCost = 0;
  std::vector<TPaymentEntry> Payments;
  // The worksheet's cost grid (values 1 to 20; empty: no worksheet).
  std::vector<Currency> Worksheet;
  std::string WorksheetNumber;
};

const std::vector<TDemoPurchase>& DemoPurchases();
// The 544-byte worksheet record of a purchase.
std::string DemoWorksheetRecord(const TDemoPurchase& Purchase);

std::vector<shell::TDemoWriter> PurchaseDemoWriters();
std::vector<shell::TDemoWriter> PurchaseCurrencyDemoWriters();

}  // namespace tarvel::records
