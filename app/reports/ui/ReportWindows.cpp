// The archived-period chooser and the movement history's query dialog in
// the window registry.

#include "app/reports/ui/QuenzActiveMesesForm.h"
#include "app/reports/ui/QuenzConsultaHistoricoForm.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::reports {

void RegisterHistoryWindows() {
  shell::RegisterWindowOf<TQuenzActiveMesesForm, shell::IPeriodChooser>(shell::kPeriodChooserClass);
  shell::RegisterWindowOf<TQuenzConsultaHistoricoForm, shell::IMovementHistory>(shell::kMovementHistoryClass);
}

}  // namespace tarvel::reports
