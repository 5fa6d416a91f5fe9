/*
 * Fills the window registry by calling the registration functions of six window layers in turn.
 * Once it has run, a window can be made from its class name alone.
 */
#include "app/QuenzSistema/windows/ProgramWindows.h"

#include "app/config/ui/ConfigWindows.h"
#include "app/inventory/ui/InventoryWindows.h"
#include "app/maintenance/ui/MaintenanceWindows.h"
#include "app/records/ui/RecordWindows.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/shell/ui/ShellWindows.h"

namespace tarvel::program {

void RegisterProgramWindows() {
  shell::RegisterShellWindows();
  records::RegisterRecordWindows();
  reports::RegisterReportWindows();
  inventory::RegisterInventoryWindows();
  config::RegisterConfigWindows();
  maintenance::RegisterMaintenanceWindows();
}

}  // namespace tarvel::program
