// The users window in the program with the demo company in client/server
// mode against a real database server process: a user picked from the
// information window is loaded for editing as on a local company.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/config/ui/ConfigWindows.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/RecordWindows.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/ShellWindows.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Strings.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdminPassword = "Clave7";

class UsersThroughServerTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearShownMessages();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    FSession = shell::SessionSettings();
    FHeader = shell::CompanyHeader();
    FUser = shell::SessionUser();
    FHooks = shell::ApplicationHooks();
    FGlobals = shell::EFormGlobals();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    ASSERT_TRUE(shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, folder.Path(), kAdminPassword, server,
                                                   mainPort, adminPort))
        << "the server did not start";
  }
  void TearDown() override {
    program.reset();
    clock.reset();
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    ui::Application()->Initialize();
    ui::Application()->OnException = nullptr;
    suite::SetLibraryFolder("");
    if (server > 0) {
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    }
    GetFormatSettings() = FFormats;
    shell::SessionSettings() = FSession;
    shell::CompanyHeader() = FHeader;
    shell::SessionUser() = FUser;
    shell::ApplicationHooks() = FHooks;
    shell::EFormGlobals() = FGlobals;
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }
  // The server's databases over the copy's folders.
  void AddServerDatabases() { shell::testing::AddCompanyServerDatabases(Base(), adminPort, kAdminPassword); }
  // The demo company through the server.
  void SetRemoteCompany() { shell::testing::SetCompanyThroughServer(Base(), mainPort, kAdminPassword); }
  // The program started in the copy's folder and logged in with the demo
  // user's key.
  shell::TQuenzSistemaMenuForm& StartAndLogIn() {
    EXPECT_EQ(::chdir(folder.Path().c_str()), 0);
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    shell::InitializeProgramUnits();
    shell::RegisterShellWindows();
    records::RegisterRecordWindows();
    reports::RegisterReportWindows();
    RegisterConfigWindows();
    clock = std::make_unique<ui::testing::TTestClock>();
    program = std::make_unique<shell::TQuenzSistemaProgram>(*ui::Application());
    EXPECT_TRUE(program->Start());
    shell::TQuenzSistemaMenuForm& main = *program->MainForm();
    main.Show();
    ui::testing::ProcessEvents();
    main.DeliverActivate();
    ui::testing::AnswerNextModal([this](QWidget& w) {
      auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
      QTest::keyClicks(login.UsersKey, QStringLiteral("DEMO"));
      QTest::mouseClick(login.B_Aceptar001, Qt::LeftButton);
      clock->Advance(500);
      return ui::mrNone;
    });
    clock->Advance(1);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return main;
  }

  pid_t server = 0;
  int mainPort = 0;
  int adminPort = 0;
  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;
  std::string FSavedFolder;

 private:
  TFormatSettings FFormats;
  shell::TSessionSettings FSession;
  shell::TCompanyHeader FHeader;
  shell::TSessionUser FUser;
  shell::TApplicationHooks FHooks;
  shell::TEFormGlobals FGlobals;
};

// Usuarios > Editar, a double-click on the demo user in the information
// window. Free, the user is loaded and the window edits it; held by
// another copy of the program, the window's lock message is shown and
// Cancel leaves the window browsing.
struct TEditCase {
  const char* Name;
  bool HeldByTheOtherCopy;
};

void PrintTo(const TEditCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UsersThroughServerCaseTest : public UsersThroughServerTest, public ::testing::WithParamInterface<TEditCase> {};

TEST_P(UsersThroughServerCaseTest, EditAfterADoubleClickInTheInformationWindow) {
  const bool held = GetParam().HeldByTheOtherCopy;
  AddServerDatabases();
  SetRemoteCompany();
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  ASSERT_EQ(shell::SistemaFiles()->k7SessionComponent->SessionType(), stRemote);
  const std::string picked = shell::DemoUserName();
  // Another copy of the program on the same server.
  TTarvelSession session(nullptr);
  session.SetSessionName("OtraCopia");
  session.SetSessionType(stRemote);
  session.SetRemoteEncryption(true);
  session.SetRemoteEncryptionPassword(shell::DataSettings().ClaveRemota);
  session.SetRemoteAddress("127.0.0.1");
  session.SetRemotePort(mainPort);
  session.SetRemoteUser("Admin");
  session.SetRemotePassword(kAdminPassword);
  session.SetActive(true);
  TTarvelDatabase database(nullptr);
  database.SetSessionName("OtraCopia");
  database.SetDatabaseName("OtraCopiaDatos");
  database.SetRemoteDatabase(shell::DataSettings().BaseDatosRemota);
  database.Open();
  TTarvelTable other(nullptr);
  other.SetSessionName("OtraCopia");
  other.SetDatabaseName("OtraCopiaDatos");
  other.SetTableName("SUsuarios.DAT");
  other.Open();
  if (held) {
    ASSERT_TRUE(other.Locate("Nombre", data::TVariant::FromString(picked), 0));
    other.Edit();
  }
  bool opened = false;
  bool pickerShown = false;
  std::string pickerKeys;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto* users = qobject_cast<TUsersMainForm*>(&w);
    EXPECT_NE(users, nullptr) << w.metaObject()->className();
    if (!users) return ui::mrCancel;
    opened = true;
    ui::testing::AnswerNextModal([&](QWidget& p) {
      auto* info = dynamic_cast<records::TQuenzInfoForm*>(&p);
      EXPECT_NE(info, nullptr) << p.metaObject()->className();
      if (!info) return ui::mrCancel;
      pickerShown = true;
      EXPECT_EQ(info->windowTitle(), QStringLiteral("INFORMACION DE USUARIOS"));
      int row = -1;
      for (int i = 0; i < static_cast<int>(info->RowKeys.size()) && i < info->ListItems->count(); ++i) {
        pickerKeys += "[" + info->RowKeys[i] + "]";
        if (QString::fromStdString(info->RowKeys[i]).trimmed().toStdString() == picked && row < 0) row = i;
      }
      EXPECT_GE(row, 0) << pickerKeys;
      if (row < 0) return ui::mrCancel;
      info->ListItems->setCurrentRow(row);
      emit info->ListItems->itemDoubleClicked(info->ListItems->item(row));
      ui::testing::ProcessEvents();
      return ui::mrNone;
    });
    if (held) ui::testing::AnswerNextModal(ui::mrCancel);  // the lock message
    QTest::mouseClick(users->B_Editar, Qt::LeftButton);
    ui::testing::ProcessEvents();
    if (held) {
      EXPECT_EQ(users->FMode, umBrowse);
      EXPECT_NE(users->StatusPanel2->text(), QStringLiteral("EDITAR"));
    } else {
      EXPECT_EQ(users->E_Nombre->text().trimmed(), QString::fromStdString(picked)) << pickerKeys;
      EXPECT_EQ(users->StatusPanel2->text(), QStringLiteral("EDITAR"));
      EXPECT_EQ(users->Users().State(), data::TDataSetState::dsEdit);
    }
    users->B_CancelarClick();
    return ui::mrCancel;
  });
  QTest::mouseClick(main.B_Usuarios, Qt::LeftButton);
  ui::testing::ProcessEvents();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(pickerShown);
  std::vector<std::string> shown;
  for (const auto& m : ui::testing::ShownMessages()) shown.push_back(m.Text.toStdString());
  if (held)
    EXPECT_EQ(shown, std::vector<std::string>{"El registro se encuentra actualmente en uso por otro usuario.\nIntente más tarde."});
  else
    EXPECT_TRUE(shown.empty()) << shown[0];
  if (held) other.Cancel();
  other.Close();
  database.Close();
  session.SetActive(false);
  main.TimerLoad->SetEnabled(false);
}

const TEditCase kEditCases[] = {{"Free", false}, {"HeldByTheOtherCopy", true}};

INSTANTIATE_TEST_SUITE_P(ThroughTheServer, UsersThroughServerCaseTest, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<TEditCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tarvel::config
