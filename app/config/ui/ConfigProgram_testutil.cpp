/*
 * Runs the whole program in the test process for each test. SetUp copies the program-wide
 * settings, moves into the demo company's folder, registers the windows and installs the test
 * clock. StartProgram creates the program and LogIn passes the log-in window. From then on
 * RunWindowAs queues a session, clicks the menu entry and lets the session drive the modal window.
 * TearDown destroys the program first and then puts the copies and the working folder back, so
 * state does not leak into the next test.
 */
#include "app/config/ui/ConfigProgram_testutil.h"

#include <unistd.h>

#include <array>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/config/core/TaxpayerLookup.h"
#include "app/config/ui/ConfigWindows.h"
#include "app/records/ui/RecordWindows.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/ShellDialogs.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config::testing {

// SetUp fills this struct by position, so the member order must match the order of the values
// listed there. TearDown assigns each member back by name.
struct ConfigProgramFixture::TSaved {
  TFormatSettings Formats;
  shell::TSessionSettings Session;
  shell::TSessionUser User;
  shell::TCompanyHeader Header;
  shell::TApplicationHooks Hooks;
  shell::TEFormGlobals Globals;
  shell::TShellDialogs Dialogs;
  TRegistrySettings Registry;
  std::array<std::string, 6> Captions;
};

// The constructor and destructor are defined in this file because the header only forward-declares
// TSaved and TQuenzSistemaProgram, and the unique_ptr members need the complete types to delete
// them.
ConfigProgramFixture::ConfigProgramFixture() = default;
ConfigProgramFixture::~ConfigProgramFixture() = default;

void ConfigProgramFixture::SetUp() {
  ui::testing::EnsureApplication();
  DemoCompanyFixture::SetUp();
  // The copies have to be taken before InitializeProgramUnits and the program run, as TearDown
  // restores exactly what is held here.
  FSaved = std::make_unique<TSaved>(
      TSaved{GetFormatSettings(), shell::SessionSettings(), shell::SessionUser(), shell::CompanyHeader(),
             shell::ApplicationHooks(), shell::EFormGlobals(), shell::ShellDialogs(), RegistrySettings(),
             shell::LabelCaptions()});
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // TearDown and SavePicture both return to this folder. The rest of the test runs inside the demo
  // company's folder.
  FSavedFolder = cwd;
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
  ui::testing::ClearShownMessages();
  shell::InitializeProgramUnits();
  records::RegisterRecordWindows();
  RegisterConfigWindows();
  clock = std::make_unique<ui::testing::TTestClock>();
}

void ConfigProgramFixture::TearDown() {
  // The program goes first, while the clock, hooks and settings it ran with are still in place.
  program.reset();
  clock.reset();
  // Drops answers that a failed test left queued, which would otherwise be given to a modal window
  // of a later test.
  ui::testing::ClearModalAnswers();
  ui::testing::ProcessEvents();
  ui::Application()->Initialize();
  ui::Application()->OnException = nullptr;
  suite::SetLibraryFolder("");
  GetFormatSettings() = FSaved->Formats;
  shell::SessionSettings() = FSaved->Session;
  shell::SessionUser() = FSaved->User;
  shell::CompanyHeader() = FSaved->Header;
  shell::ApplicationHooks() = FSaved->Hooks;
  shell::EFormGlobals() = FSaved->Globals;
  shell::ShellDialogs() = FSaved->Dialogs;
  RegistrySettings() = FSaved->Registry;
  shell::LabelCaptions() = FSaved->Captions;
  // An EXPECT rather than an ASSERT, because an ASSERT would return here and skip the base
  // fixture's TearDown.
  EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
  DemoCompanyFixture::TearDown();
}

shell::TQuenzSistemaMenuForm& ConfigProgramFixture::StartProgram() {
  program = std::make_unique<shell::TQuenzSistemaProgram>(*ui::Application());
  EXPECT_TRUE(program->Start());
  shell::TQuenzSistemaMenuForm& main = *program->MainForm();
  main.Show();
  main.activateWindow();
  ui::testing::ProcessEvents();
  // Activation is what arms TimerLoad, and LogIn checks that the timer is enabled before it moves
  // the clock.
  main.DeliverActivate();
  return main;
}

bool ConfigProgramFixture::LogIn(int Key) {
  EXPECT_TRUE(program->MainForm()->TimerLoad->Enabled());
  bool accepted = false;
  // The answer must be queued before the clock moves: Advance(1) below fires TimerLoad, and the
  // log-in window then runs modally inside that call. For the same reason the lambda may capture
  // the local accepted by reference.
  ui::testing::AnswerNextModal([this, Key, &accepted](QWidget& w) {
    auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
    ui::testing::Find<QLineEdit>(login, "UsersKey")->setFocus();
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
    if (Key != 0)
      QTest::keyClick(ui::testing::Find<QLineEdit>(login, "UsersKey"), static_cast<Qt::Key>(Key));
    else
      ui::testing::ClickControl(login, "B_Aceptar001");
    clock->Advance(500);
    accepted = login.Result;
    return ui::mrNone;
  });
  clock->Advance(1);
  // An answer still pending means that no modal window appeared, in which case accepted is false
  // only by its initial value.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  return accepted;
}

shell::TQuenzSistemaMenuForm& ConfigProgramFixture::StartAndLogIn() {
  shell::TQuenzSistemaMenuForm& main = StartProgram();
  LogIn();
  return main;
}

void ConfigProgramFixture::ClickItem(const std::string& Name) { ClickItem(*program->MainForm(), Name); }

void ConfigProgramFixture::ClickItem(shell::TQuenzSistemaMenuForm& Main, const std::string& Name) {
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name);
  ASSERT_NE(item, nullptr) << Name;
  QAction* action = Main.MenuBar1->ActionOf(item);
  ASSERT_NE(action, nullptr) << Name;
  // The triggered handlers run inside this call, so a modal window opened by the entry has already
  // closed when ClickItem returns. RunWindowAs relies on that.
  action->trigger();
}

void ConfigProgramFixture::RunWindowAs(const std::string& Name, const std::function<void(QWidget&)>& Session) {
  bool ran = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    ran = true;
    // Lets the window's pending show and layout events through before Session looks at its
    // controls.
    ui::testing::ProcessEvents();
    Session(w);
    return ui::mrNone;
  });
  ClickItem(Name);
  EXPECT_TRUE(ran) << "no window opened for " << Name;
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  ui::testing::ProcessEvents();
  // The main window's activation after a modal window arms a new session
  // start; these tests stay in the first session.
  program->MainForm()->TimerLoad->SetEnabled(false);
}

void ConfigProgramFixture::SavePicture(QWidget& Window, const QString& Name) {
  // Pictures are saved relative to the folder the tests were started in, so the working folder
  // changes for the save and then goes back to the company copy.
  ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
  ui::testing::SaveWindowPicture(Window, Name);
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
}

void ConfigProgramFixture::WithTable(const std::string& File, const std::function<void(TTarvelTable&)>& Use) {
  // The table lives only for this call, so Use must not keep the reference. Changes that Use makes
  // reach the data files themselves, not a component of the program.
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  t.SetTableName(File);
  t.Open();
  Use(t);
  t.Close();
}

std::vector<std::string> ConfigProgramFixture::Rows(const std::string& File, const std::vector<std::string>& Fields) {
  std::vector<std::string> rows;
  WithTable(File, [&](TTarvelTable& t) {
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      // The separator is left out only before the first field, which is recognised by its address.
      // An empty row text alone is not enough: with the values "" and "x" the row is still empty
      // at the second field, and the result must be "|x".
      for (const std::string& f : Fields) row += (row.empty() && &f == &Fields.front() ? "" : "|") + t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
  });
  return rows;
}

}  // namespace tarvel::config::testing
