#pragma once
// A month of the demo company's operations for the accounting vouchers
// (March 2011): stock charges, discharges, a transfer, positive and
// negative adjustments and a voided charge; purchases in cash and on
// credit in a foreign currency with discounts, freight and a retention,
// and a purchase return; sales paid in cash with change, by card with a
// retention, financed with interest, a return, a lay-away and a voided
// one, with their item rows; two cash closings of type 1 and one of
// another type; receivables (invoices, payments, an advance, a draft, notes,
// a bounced cheque with its debit note) and payables (invoices from
// purchases and expenses, payments, notes) with their payment entries;
// ordinary and VAT retentions of clients and suppliers.
//
// The headers' writer keeps the numbers it gave each operation for the
// item rows' writers, so it runs first (the order of
// VoucherMonthDemoWriters()). The demo company maker program adds them;
// tests add them to their copy with AddVoucherMonthDemoRows.

#include <string>
#include <vector>

#include "app/shell/data/DemoCompany.h"

namespace tarvel::maintenance {

// 01/03/2011 and 31/03/2011 as day counts.
inline constexpr double kVoucherMonthFirst = 40603;
inline constexpr double kVoucherMonthLast = 40633;

std::vector<shell::TDemoWriter> VoucherMonthDemoWriters();

// Appends the rows of VoucherMonthDemoWriters to the tables of the company
// data folder Folder (a path text ending in "\"), which must exist and be
// closed elsewhere.
void AddVoucherMonthDemoRows(const std::string& Folder);

}  // namespace tarvel::maintenance
