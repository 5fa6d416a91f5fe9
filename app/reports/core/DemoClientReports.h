#pragma once
// The client and supplier reports' demo rows: two retention types
// ("Honorarios Profesionales" and "Fletes", codes 1 and 2); receivables of
// CL0003 (three invoices, a debit note, a returned cheque, a credit note,
// a payment and an advance, May to July 2026) and CL0004 (one invoice);
// payables of P0001 and P0002 (invoices, expenses and costs, a payment);
// retentions of both sides: for each, ordinary retentions of both types and
// a retention of the first tax, one supplier row with a book date.
// The invoices' due dates are their headers' FTI_FECHAVENCIDO for CL0003's
// first two invoices; the others fall due on their emission date.

#include <vector>

#include "app/shell/data/DemoCompany.h"

namespace tarvel::reports {

std::vector<shell::TDemoWriter> ClientReportDemoWriters();

}  // namespace tarvel::reports
