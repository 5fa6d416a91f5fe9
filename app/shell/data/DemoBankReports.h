#pragma once
// The demo company's rows for the bank reports: October 2026 of the demo
// account "...0025" is reconciled (reconciliation 1 on 31/10/2026, on every
// transaction of that account dated in October). MakeDemoCompany runs it
// after the accounts' own transaction rows.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

inline constexpr int kDemoReconciliation = 1;

std::vector<TDemoWriter> BankReportDemoWriters();

}  // namespace tarvel::shell
