/*
 * Stamps a reconciliation number and date on one demo account's October 2026 transactions, editing
 * rows that an earlier writer has appended.
 */
#include "app/shell/data/DemoBankReports.h"

#include "app/shell/data/DemoCommissions.h"
#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::shell {

std::vector<TDemoWriter> BankReportDemoWriters() {
  return {
      {"Stransbanco",
       [](TTarvelTable& t, const TTableLayout&) {
         TDateTime first = 0, last = 0;
         TryEncodeDate(2026, 10, 1, first);
         TryEncodeDate(2026, 10, 31, last);
         for (t.First(); !t.Eof(); t.Next()) {
           const TDateTime date = t.FieldByName("FTB_FECHA")->AsDateTime();
           // Both bounds count, and last is midnight at the start of the 31st: a later time that
           // day would be skipped, but DemoCommissions dates its rows by whole days, 2 to 26
           // October.
           if (t.FieldByName("FTB_BANCO")->AsString() != kDemoAccount25 || date < first || date > last) continue;
           t.Edit();
           t.FieldByName("FTB_NUMEROCONCILIACION")->SetAsInteger(kDemoReconciliation);
           t.FieldByName("FTB_FECHACONCILIACION")->SetAsDateTime(last);
           t.Post();
         }
       }},
  };
}

}  // namespace tarvel::shell
