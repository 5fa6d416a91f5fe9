#pragma once
// The pass that joins the demo company's rows up, run by the demo maker
// after every layer's writers (WholeDemoCompany.h), and on a demo folder
// an older maker made:
// - every item, client, supplier and warehouse code a demo row names that
//   has no row of its own gets one (the demo's documents, stock rows,
//   statistics, histories and ledgers were written by several parts of the
//   demo, each with codes of its own);
// - the demo's clients and suppliers carry a taxpayer number (FC_RIF,
//   FP_RIF) when they have none;
// - the system parameters get a current fiscal period, the calendar year
//   of Today, with its name, the three statistics years' captions ("Año "
//   + year, newest first) and the 36 period labels (month and year), each
//   only where it is empty or still holds its initial value;
// - document lines without a unit factor (FDI_UNDDESCARGA 0) get 1, lines
//   and headers without an exchange factor (FDI_FACTORCAMBIO,
//   FTI_FACTORCAMBIO 0) get their header's factor, else 1;
// - a cash invoice kDemoCurrentInvoice of Today (client CL0001, two units
//   of ITEM01 from warehouse 1), so that the current period holds a
//   document, added when no invoice of that number exists;
// - a sales invoice and a purchase in every month of the three statistics
//   years up to Today's, and the statistics the processed documents of
//   those years give (DemoStatistics.h).
//
// It only adds rows and fills values that are empty or zero: a code is
// never renamed (an old folder may hold its user's own documents), and a
// second run changes nothing.

#include <string>
#include <vector>

#include "platform/os/DateTimeCore.h"

namespace tarvel::demo {

inline constexpr const char* kDemoCurrentInvoice = "00100";

struct TDemoJoinReport {
  std::vector<std::string> Changes;  // "Sinventario: fila ITEM01", "SSistema: período actual"...
};

TDemoJoinReport JoinDemoCompany(const std::string& Folder, TDateTime Today);

// The 36 period labels of the statistics for the years ending with Today's
// (slots 0-11 two years before, 12-23 the year before, 24-35 Today's year):
// the month's name, a blank and the year, as the period-label table holds
// them (a length byte and 40 Windows-1252 characters each).
std::string DemoPeriodLabels(TDateTime Today);

}  // namespace tarvel::demo
