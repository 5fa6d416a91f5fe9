// The users window in the program itself: the program's windows
// registered as its main does, the demo company logged in with its key,
// the window opened from the system menu's item and from its tool button.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/config/ui/ConfigProgram_testutil.h"
#include "app/config/ui/ConfigWindows.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/RecordWindows.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/ShellWindows.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {
namespace {

// Runs the whole program in the demo company's folder. Besides the shell's global objects, the
// working folder and the library folder belong to the process, so both are changed in SetUp and
// put back in TearDown.
class UsersInProgramTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    FHeader = shell::CompanyHeader();
    FUser = shell::SessionUser();
    FHooks = shell::ApplicationHooks();
    FGlobals = shell::EFormGlobals();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    // From here relative paths resolve inside the demo folder; the earlier folder was saved just
    // above for TearDown.
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    shell::InitializeProgramUnits();
    // The program opens its windows through their registration, so the four groups must be
    // registered before a test calls Start.
    shell::RegisterShellWindows();
    records::RegisterRecordWindows();
    reports::RegisterReportWindows();
    RegisterConfigWindows();
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  void TearDown() override {
    // The program goes first, while the clock, the hooks and the demo folder it was running with
    // are still in place.
    program.reset();
    clock.reset();
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    // The application object outlives the test, so its state and exception handler are reset here
    // and not left to a destructor.
    ui::Application()->Initialize();
    ui::Application()->OnException = nullptr;
    suite::SetLibraryFolder("");
    GetFormatSettings() = FFormats;
    shell::CompanyHeader() = FHeader;
    shell::SessionUser() = FUser;
    shell::ApplicationHooks() = FHooks;
    shell::EFormGlobals() = FGlobals;
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }

  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;
  std::string FSavedFolder;

 private:
  TFormatSettings FFormats;
  shell::TCompanyHeader FHeader;
  shell::TSessionUser FUser;
  shell::TApplicationHooks FHooks;
  shell::TEFormGlobals FGlobals;
};

// Logs in through the real password window, then opens the users window twice, by menu action and
// by tool button. The windows are modal, so each answer is queued before the step that opens its
// window.
TEST_F(UsersInProgramTest, TheMenuItemAndTheToolButtonOpenTheUsersWindow) {
  EXPECT_EQ(shell::FindPendingWindow(shell::kUsersClass), nullptr);
  program = std::make_unique<shell::TQuenzSistemaProgram>(*ui::Application());
  ASSERT_TRUE(program->Start());
  shell::TQuenzSistemaMenuForm& main = *program->MainForm();
  main.Show();
  main.activateWindow();
  ui::testing::ProcessEvents();
  main.DeliverActivate();
  ui::testing::AnswerNextModal([this](QWidget& w) {
    auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
    ui::testing::ClickControl(login, "B_Aceptar001");
    clock->Advance(500);
    return ui::mrNone;
  });
  // Moving the clock fires the timer that brings up the log-in. An empty answer queue afterwards
  // proves that the window appeared and took its answer.
  clock->Advance(1);
  ASSERT_EQ(ui::testing::PendingModalAnswers(), 0u);

  int opened = 0;
  const auto answer = [&](QWidget& w) {
    auto* users = qobject_cast<TUsersMainForm*>(&w);
    EXPECT_NE(users, nullptr) << w.metaObject()->className();
    if (!users) return ui::mrCancel;
    // Counted only after the cast has succeeded, so the final value of 2 shows that both routes
    // led to a TUsersMainForm.
    ++opened;
    EXPECT_EQ(users->Caption(), QStringLiteral("Configuración de Usuarios"));
    EXPECT_GE(users->Users().RecordCount(), 1);
    // One picture is enough. It is saved from the original folder, and the demo folder is restored
    // at once because the program is still working in it.
    if (opened == 1) {
      ::chdir(FSavedFolder.c_str());
      ui::testing::SaveWindowPicture(*users, QStringLiteral("UsersMainFormInProgram"));
      ::chdir(folder.Path().c_str());
    }
    // Closes the window, which lets the blocked trigger or click return to the test.
    return ui::mrCancel;
  };
  ui::testing::AnswerNextModal(answer);
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Sistema_MenuUsuarios");
  ASSERT_NE(item, nullptr);
  QAction* action = main.MenuBar1->ActionOf(item);
  ASSERT_NE(action, nullptr);
  action->trigger();
  ui::testing::ProcessEvents();
  ui::testing::AnswerNextModal(answer);
  ui::testing::ClickControl(main, "B_Usuarios");
  ui::testing::ProcessEvents();
  EXPECT_EQ(opened, 2);
  // Stops the main window's timer so that it cannot fire while TearDown processes events.
  main.TimerLoad->SetEnabled(false);
}

// The log-in leaves the users table on its key index: a user picked in the
// users window's search after it is found by name and shown.
class UsersAfterLogInTest : public testing::ConfigProgramFixture {};

TEST_F(UsersAfterLogInTest, AUserPickedInTheSearchIsShown) {
  StartAndLogIn();
  RunWindow<TUsersMainForm>("Sistema_MenuUsuarios", [&](TUsersMainForm& users) {
    EXPECT_EQ(ui::testing::Find<QLineEdit>(users, "E_Nombre")->text(), "");  // none shown before a search
    std::string picked;
    // The search opens inside the click on B_Editar, so its answer must be queued first.
    ui::testing::AnswerNextModal([&](QWidget& info) {
      auto& list = static_cast<records::TQuenzInfoForm&>(info);
      // With no rows picked stays empty, and the check after the click reports it.
      if (!list.RowKeys.empty()) picked = list.RowKeys.front();
      EXPECT_TRUE(records::testing::ChooseRow(list, picked));
      return ui::mrNone;
    });
    ui::testing::ClickControl(users, "B_Editar");
    EXPECT_FALSE(picked.empty());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(users, "E_Nombre")->text().toStdString(), picked);
    // Checks the table as well as the edit box: the cursor must stand on the user that is shown.
    EXPECT_EQ(users.Users().FieldByName("Nombre")->AsString(), picked);
    // Cancelling first returns the window to browse mode; leaving in the middle of an edit would
    // bring up the confirmation of FormCloseQuery.
    ui::testing::ClickControl(users, "B_Cancelar");
    ui::testing::ClickControl(users, "B_Salir");
  });
}

}  // namespace
}  // namespace tarvel::config
