// The report layer's windows in the window registry, by the class names
// other layers open them with.

#include "app/reports/ui/ReportWindows.h"

#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/QuenzActiveMesesForm.h"
#include "app/reports/ui/QuenzConsultaHistoricoForm.h"
#include "app/reports/ui/QuenzEstad.h"
#include "app/reports/ui/QuenzReportes.h"
#include "app/reports/ui/QuenzSelectReportesBancosForm.h"
#include "app/reports/ui/QuenzSelectReportesCategoriaForm.h"
#include "app/reports/ui/QuenzSelectReportesClientesForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/reports/ui/QuenzSelectReportesInvForm.h"
#include "app/reports/ui/QuenzSelectReportesVentasForm.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::reports {

// Ties each window class of this layer to the shell interface through which it is used and to the
// key it is opened by. Openers need only the shell's headers, and since the keys are shell
// constants, both sides share one spelling. It has to run before the first of these windows is
// asked for by name. A further window to be opened that way needs its interface and its key in the
// shell and an entry here.
void RegisterReportWindows() {
  shell::RegisterWindowOf<TQuenzReportes, shell::IRecordPrintout>(shell::kRecordPrintoutClass);
  shell::RegisterWindowOf<TQuenzEstad, shell::IStatisticsWindow>(shell::kStatisticsWindowClass);
  shell::RegisterWindowOf<TQuenzActiveMesesForm, shell::IPeriodChooser>(shell::kPeriodChooserClass);
  shell::RegisterWindowOf<TQuenzConsultaHistoricoForm, shell::IMovementHistory>(shell::kMovementHistoryClass);
  // The six report selection windows follow, each with an interface and a key of its own; class,
  // interface and key of an entry must belong to the same subject.
  shell::RegisterWindowOf<TQuenzSelectReportesCategoriaForm, shell::ICategoryReportSelection>(
      shell::kCategoryReportsClass);
  shell::RegisterWindowOf<TQuenzSelectReportesInvForm, shell::IInventoryReportSelection>(shell::kInventoryReportsClass);
  shell::RegisterWindowOf<TQuenzSelectReportesBancosForm, shell::IBankReportSelection>(shell::kBankReportsClass);
  shell::RegisterWindowOf<TQuenzSelectReportesVentasForm, shell::ISalesReportSelection>(shell::kSalesReportsClass);
  shell::RegisterWindowOf<TQuenzSelectReportesComprasForm, shell::IPurchaseReportSelection>(
      shell::kPurchaseReportsClass);
  shell::RegisterWindowOf<TQuenzSelectReportesClientesForm, shell::IClientReportSelection>(
      shell::kClientReportsClass);
}

}  // namespace tarvel::reports
