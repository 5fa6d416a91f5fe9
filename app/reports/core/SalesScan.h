#pragma once
// Reading the sales headers of "SOperacionInv" for a report: for every
// kind and status asked, only the rows between the two dates, through the
// date index FTI_KEYFECHA (FTI_TIPO; FTI_STATUS; FTI_FECHAEMISION), so a
// one-day report over a large history reads that day only.
//
// Threads: the caller's (the table is the caller's).

#include <functional>
#include <vector>

#include "platform/os/DateTimeCore.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::reports {

struct TSalesHeaderScan {
  std::vector<int> Kinds;     // FTI_TIPO values
  std::vector<int> Statuses;  // FTI_STATUS values
  TDateTime Desde = 0, Hasta = 0;  // whole days; 0: open
};

// Calls Each on every header row of the scan, positioned on it, kind by
// kind, status by status, date by date. Leaves the table without a range
// and on its former index.
void ScanSalesHeaders(TTarvelTable& Headers, const TSalesHeaderScan& Scan, const std::function<void()>& Each);

}  // namespace tarvel::reports
