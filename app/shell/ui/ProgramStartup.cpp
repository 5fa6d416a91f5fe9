/*
 * Takes the program from the single-instance check to the closing of the engine sessions.
 * RunQuenzSistema builds the application and the program object, and calls Run only if Start
 * succeeded. Start installs the hooks, then makes the data modules, then the forms, and then
 * checks the data. The program object owns the data modules, while the forms are reached through
 * global pointers; FreeModules takes both down, after a failed check and again from the
 * destructor.
 */
#include "app/shell/ui/ProgramStartup.h"

#include <QMessageBox>
#include <cerrno>
#include <memory>
#include <vector>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/ImageControl.h"
#include "app/shell/ui/KeyBindings.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/QuenzInfoSystemForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/StartupDataCheck.h"
#include "app/shell/ui/UtilityDialogs.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "platform/os/ProcessMutex.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalRun.h"

namespace tarvel::shell {

// A function-local static is made on first use, so the text can be set from any unit whatever the
// initialization order.
std::string& InitErrorText() {
  static std::string text;
  return text;
}

// RunQuenzSistema does not call this. It sets the text Start shows after a failed check, so it has
// to run first.
void InitializeProgramUnits() {
  InstallUserFormats();
  InitCommonRoutines();
  ClearHeadOfficeConfig();
  InitErrorText() = kInitErrorText;
}

bool IsSingleInstance(const std::string& Name, const std::string& MutexName) {
  // Kept for the life of the process: nothing releases it before the
  // process ends (the system frees it then, also when it is killed).
  static std::vector<std::unique_ptr<os::TProcessMutex>> held;
  auto& mutex = held.emplace_back(std::make_unique<os::TProcessMutex>(MutexName));
  if (mutex->TryAcquire()) return true;
  // Only EWOULDBLOCK, the lock being held elsewhere, counts as a second instance; after any other
  // error the program may start. errno must be read before another call can change it.
  return errno != EWOULDBLOCK;
}

TQuenzSistemaProgram::TQuenzSistemaProgram(ui::TApplication& App) : FApp(App) {}

// After a failed Start this is the second run of FreeModules, so each step there must bear
// repeating.
TQuenzSistemaProgram::~TQuenzSistemaProgram() { FreeModules(); }

// Forms go first, then the data modules in the exact reverse of the order in which Start made
// them.
void TQuenzSistemaProgram::FreeModules() {
  FApp.DestroyForms();
  // The forms are gone at this point; the globals are cleared so that none keeps pointing to one.
  QuenzSistemaMenuForm = nullptr;
  QuenzCalculator = nullptr;
  QuenzCalendarioForm = nullptr;
  QuenzInfoSystemForm = nullptr;
  ApplicationHooks().MainForm = nullptr;
  FApp.OnException = nullptr;
  FDataModuleTrans.reset();
  FSistemaFiles.reset();
  FProveedoresFiles.reset();
  // Compared before the reset, and cleared only if the global still points to this object's
  // module.
  if (MenuDataModule() == FMenuDataModule.get()) MenuDataModule() = nullptr;
  FMenuDataModule.reset();
  FInventarioFiles.reset();
  FClientesFiles.reset();
  FBancosFiles.reset();
}

bool TQuenzSistemaProgram::Start() {
  // 4.
  FApp.Initialize();
  ui::InstallSpanishLocale();
  InstallShellMessageDialogs();
  InstallUtilityDialogs();
  InstallKeyBindings();
  InstallSystemInformation();
  InstallButtonGlyphs();
  ApplicationHooks().OnTerminate = [this] { FApp.Terminate(); };
  ApplicationHooks().OnBeep = [this] { FApp.Beep(); };

  // 5.
  FBancosFiles = std::make_unique<TBancosFiles>(nullptr);
  FClientesFiles = std::make_unique<TClientesFiles>(nullptr);
  FInventarioFiles = std::make_unique<TInventarioFiles>(nullptr);
  FMenuDataModule = std::make_unique<TMenuDataModule>();
  // Published before the first CreateForm, so that the module can already be found while the forms
  // are built.
  MenuDataModule() = FMenuDataModule.get();
  FProveedoresFiles = std::make_unique<TProveedoresFiles>(nullptr);
  FSistemaFiles = std::make_unique<TSistemaFiles>(nullptr);
  FSistemaFiles->OnTerminate = [this] { FApp.Terminate(); };
  FSistemaFiles->OnRemoveMessageHook = [this] { FApp.OnMessage = nullptr; };
  FDataModuleTrans = std::make_unique<TDataModuleTrans>(nullptr);
  FApp.CreateForm(QuenzSistemaMenuForm);
  ApplicationHooks().MainForm = QuenzSistemaMenuForm;
  FApp.CreateForm(QuenzCalculator);
  FApp.CreateForm(QuenzCalendarioForm);
  FApp.CreateForm(QuenzInfoSystemForm);

  // 6.
  bool checked = false;
  try {
    checked = StartupDataCheck(QuenzSistemaMenuForm->LogoControl());
  } catch (...) {
    // An exception is reported here and then counts as a failed check, so the error box below
    // follows it.
    FApp.HandleException(std::current_exception());
    checked = false;
  }
  // 7.
  if (!checked) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kInitErrorCaption),
                    QString::fromStdString(InitErrorText()), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("InitError"));
    ui::RunDialogModal(box);
    // Done before Terminate and the return; the false result keeps RunQuenzSistema from calling
    // Run on freed forms.
    FreeModules();
    FApp.Terminate();
    return false;
  }
  // 8.
  FMenuDataModule->PruneBranchMenus();
  return true;
}

void TQuenzSistemaProgram::Run() { FApp.Run(); }

void CloseEngineSessions() {
  if (TTarvelEngineInstance* engine = GetEngineInstance()) engine->CloseAllSessions();
}

// Returns 0 in every case: after a normal run, a failed start or when another instance is running.
int RunQuenzSistema(int& argc, char** argv) {
  if (!IsSingleInstance("TQuenzSistemaMenuForm", kSingleInstanceMutex)) return 0;
  {
    ui::TApplication app(argc, argv);
    // Declared after app and so destroyed before it, as its destructor still uses the application.
    // The block ends both before the engine sessions are closed.
    TQuenzSistemaProgram program(app);
    if (program.Start()) program.Run();
  }
  InitErrorText().clear();
  // 10.
  CloseEngineSessions();
  return 0;
}

}  // namespace tarvel::shell
