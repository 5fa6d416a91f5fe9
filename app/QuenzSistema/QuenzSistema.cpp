// QuenzSistema: the system-configuration program. Reads no command-line
// argument; the installation folder is the current folder (the company
// file "Sempresas.DAT" lies there). See app/shell/ui/ProgramStartup.h for
// its steps.

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/reports/ui/ReportLibrary.h"
#include "app/shell/ui/ProgramStartup.h"

int main(int argc, char** argv) {
  using namespace tarvel;
  shell::InitializeProgramUnits();
  reports::InstallDesignerLauncher();
  // Every window layer's makers, by class name.
  program::RegisterProgramWindows();
  return shell::RunQuenzSistema(argc, argv);
}
