// QuenzSistema: the system-configuration program. Reads no command-line
// argument; the installation folder is the current folder (the company
// file "Sempresas.DAT" lies there). See app/shell/ui/ProgramStartup.h for
// its steps.

#include "app/reports/core/ReportLibrary.h"
#include "app/shell/ui/ProgramStartup.h"

namespace tarvel::reports {
void RegisterRecordPrintout();  // app/reports/ui/QuenzReportes.h
}

int main(int argc, char** argv) {
  using namespace tarvel;
  shell::InitializeProgramUnits();
  reports::InstallDesignerLauncher();
  // Also loads the record windows' layer, which the printout's layer uses.
  reports::RegisterRecordPrintout();
  return shell::RunQuenzSistema(argc, argv);
}
