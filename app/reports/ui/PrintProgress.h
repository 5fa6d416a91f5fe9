#pragma once
// TPrintProgress: the progress window (TQuenzReportesProgressForm) while a
// report prints: shown before the first page, its first bar following the
// pages sent, closed (its owner allowing it, FPuedeCerrar) when the print
// ends, also when it fails. Any progress handler the report had is still
// called and is given back afterwards.
//
// Threads: main thread only.

#include <QPointer>
#include <functional>

#include "app/reports/ui/QuenzReportesProgressForm.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {

class TPrintProgress {
 public:
  TPrintProgress(ui::TQuickRep& Report, QWidget* Owner);
  ~TPrintProgress();
  TPrintProgress(const TPrintProgress&) = delete;
  TPrintProgress& operator=(const TPrintProgress&) = delete;

 private:
  ui::TQuickRep& FReport;
  std::function<void(int, int)> FSaved;
  QPointer<TQuenzReportesProgressForm> FForm;
};

}  // namespace tarvel::reports
