#pragma once
// The program block of the system-configuration program, in its order:
//
//   1. units' initialization (InitializeProgramUnits): the user's formats,
//      the common routines' date and time formats and fallback date, the
//      head-office configuration record cleared; the database components
//      made the default engine and session "Default" at load time;
//   2. the init-error text "La aplicación no puede ser inicializada";
//   3. the single-instance check (IsSingleInstance): a second copy ends at
//      once, before any window or data module exists, showing nothing;
//   4. the application object's initialization (help file empty), the
//      shell's dialogs, key bindings and button glyphs installed;
//   5. the data modules TBancosFiles, TClientesFiles, TInventarioFiles,
//      TMenuDataModule, TProveedoresFiles, TSistemaFiles, TDataModuleTrans,
//      then the main window (the main form), the calculator, the calendar
//      and the system-information window; an exception leaving a window's
//      creation handler is shown and creation goes on;
//   6. the start-up data check with the main window's logo;
//   7. on failure the box "La aplicación no puede ser inicializada"
//      ("Error Inicialización", OK), every module freed, the end;
//   8. otherwise the branch groups pruned to the installation's branch
//      role and the message loop until the main window closes;
//   9. the modules freed, the last made first;
//  10. the application object gone, every session of the database engine
//      closed with its databases, before the program's main returns: left
//      open, they would be closed while the libraries unload, after the
//      objects they use are gone.
//
// Steps 1 and 2 run before the application object exists (the program's
// main does them); RunQuenzSistema runs 3 to 10 and TQuenzSistemaProgram
// runs 4 to 9, so that tests can run the whole program inside their own
// process.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "platform/ui/ApplicationObject.h"

namespace tarvel::shell {

class TBancosFiles;
class TClientesFiles;
class TInventarioFiles;
class TMenuDataModule;
class TProveedoresFiles;
class TSistemaFiles;
class TDataModuleTrans;
class TQuenzSistemaMenuForm;
class TQuenzCalculator;
class TQuenzCalendarioForm;
class TQuenzInfoSystemForm;

inline constexpr const char* kInitErrorText = "La aplicación no puede ser inicializada";
inline constexpr const char* kInitErrorCaption = "Error Inicialización";
inline constexpr const char* kSingleInstanceMutex = "MUTEXSISTEMA";

// The program's init-error text (empty until step 2).
std::string& InitErrorText();

// Steps 1 and 2.
void InitializeProgramUnits();

// Steps 3 to 10 with the program's arguments; the program's exit code.
int RunQuenzSistema(int& argc, char** argv);
// Step 10.
void CloseEngineSessions();

// Creates (or opens) the process-wide mutex MutexName and takes it without
// waiting; false only when another process holds it. The mutex stays held
// for the life of the process (a process that ended without releasing it
// leaves it free). Name (the main window's class name) plays no part.
bool IsSingleInstance(const std::string& Name, const std::string& MutexName);

class TQuenzSistemaProgram {
 public:
  explicit TQuenzSistemaProgram(ui::TApplication& App);
  ~TQuenzSistemaProgram();  // step 9
  TQuenzSistemaProgram(const TQuenzSistemaProgram&) = delete;
  TQuenzSistemaProgram& operator=(const TQuenzSistemaProgram&) = delete;

  // Steps 4 to 8 without the loop: false when the start-up data check
  // failed (the box was shown and everything freed).
  bool Start();
  // Step 8's loop.
  void Run();

  TQuenzSistemaMenuForm* MainForm() const { return QuenzSistemaMenuForm; }

  // The global instances, reachable for the whole run.
  TQuenzSistemaMenuForm* QuenzSistemaMenuForm = nullptr;
  TQuenzCalculator* QuenzCalculator = nullptr;
  TQuenzCalendarioForm* QuenzCalendarioForm = nullptr;
  TQuenzInfoSystemForm* QuenzInfoSystemForm = nullptr;

 private:
  void FreeModules();

  ui::TApplication& FApp;
  std::unique_ptr<TBancosFiles> FBancosFiles;
  std::unique_ptr<TClientesFiles> FClientesFiles;
  std::unique_ptr<TInventarioFiles> FInventarioFiles;
  std::unique_ptr<TMenuDataModule> FMenuDataModule;
  std::unique_ptr<TProveedoresFiles> FProveedoresFiles;
  std::unique_ptr<TSistemaFiles> FSistemaFiles;
  std::unique_ptr<TDataModuleTrans> FDataModuleTrans;
};

}  // namespace tarvel::shell
