// The whole program offscreen once more, with the demo company in
// client/server mode against a real database server process: the session
// start connects to the server, the log-in reads the users table through
// it, and the main window shows the system menu.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Strings.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

extern char** environ;

namespace tarvel::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kAdminPassword = "Clave7";

class QuenzSistemaServerTest : public testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    FSession = SessionSettings();
    FUser = SessionUser();
    FHeader = CompanyHeader();
    FHooks = ApplicationHooks();
    FGlobals = EFormGlobals();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    StartServer();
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
    SessionSettings() = FSession;
    SessionUser() = FUser;
    CompanyHeader() = FHeader;
    ApplicationHooks() = FHooks;
    EFormGlobals() = FGlobals;
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }
  void StartServer() {
    ASSERT_TRUE(shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, folder.Path(), kAdminPassword, server, mainPort,
                                   adminPort))
        << "the server did not start";
  }
  // The server's databases over the copy's folders.
  void AddServerDatabases() {
    TTarvelSession admin(nullptr);
    admin.SetSessionName("k7AdminPrueba");
    admin.SetSessionType(stRemote);
    admin.SetRemoteEncryption(true);
    admin.SetRemoteEncryptionPassword(DataSettings().ClaveRemota);
    admin.SetRemoteAddress("127.0.0.1");
    admin.SetRemotePort(adminPort);
    admin.SetRemoteUser("Admin");
    admin.SetRemotePassword(kAdminPassword);
    admin.SetActive(true);
    const std::string data = Native(FolderSettings().DirectorioDatos);
    const std::pair<std::string, std::string> databases[] = {
        {DataSettings().BaseDatosRemota, data},
        {DataSettings().BaseDatosConfigRemota, Native(FolderSettings().DirectorioSistema)},
        {DataSettings().BaseDatosAnulacionesRemota, data},
        {DataSettings().BaseDatosHistCajaRemota, data}};
    for (const auto& [name, path] : databases) {
      fs::create_directories(path);
      admin.AddRemoteDatabase(name, name, path);
    }
    admin.SetActive(false);
  }
  void EditCompanyRow(const std::function<void(TTarvelTable&)>& Change) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base());
    t.SetTableName("SEmpresas.DAT");
    t.Open();
    t.First();
    t.Edit();
    Change(t);
    t.Post();
    t.Close();
  }

  pid_t server = 0;
  int mainPort = 0;
  int adminPort = 0;
  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<TQuenzSistemaProgram> program;
  std::string FSavedFolder;

 private:
  TFormatSettings FFormats;
  TSessionSettings FSession;
  TSessionUser FUser;
  TCompanyHeader FHeader;
  TApplicationHooks FHooks;
  TEFormGlobals FGlobals;
};

TEST_F(QuenzSistemaServerTest, LogInAndMainWindowInClientServerMode) {
  AddServerDatabases();
  EditCompanyRow([&](TTarvelTable& t) {
    t.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(true);
    t.FieldByName("FE_MAINIP")->SetAsString("127.0.0.1");
    t.FieldByName("FE_MAINPORT")->SetAsInteger(mainPort);
    t.FieldByName("FE_USERBD")->SetAsString("Admin");
    t.FieldByName("FE_PASSWORDBD")->SetAsString(ScrambleStoredKey(kAdminPassword));
    t.FieldByName("FE_TIMEOUT")->SetAsInteger(60);
  });
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
  InitializeProgramUnits();
  clock = std::make_unique<ui::testing::TTestClock>();
  program = std::make_unique<TQuenzSistemaProgram>(*ui::Application());
  ASSERT_TRUE(program->Start());
  TQuenzSistemaMenuForm& main = *program->MainForm();
  main.Show();
  ui::testing::ProcessEvents();
  main.DeliverActivate();
  ASSERT_TRUE(main.TimerLoad->Enabled());

  ui::testing::AnswerNextModal([this](QWidget& w) {
    auto& login = static_cast<TQuenzPasswordForm&>(w);
    QTest::keyClicks(login.UsersKey, QStringLiteral("DEMO"));
    QTest::mouseClick(login.B_Aceptar001, Qt::LeftButton);
    clock->Advance(500);
    return ui::mrNone;
  });
  clock->Advance(1);
  ASSERT_EQ(ui::testing::PendingModalAnswers(), 0u);
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << ui::testing::ShownMessages()[0].Text.toStdString();
  EXPECT_TRUE(DataSettings().ConexionRemota);
  EXPECT_EQ(SistemaFiles()->k7SessionComponent->SessionType(), stRemote);
  EXPECT_TRUE(SistemaFiles()->k7SessionComponent->Active()) << "the session stays connected to the server";
  EXPECT_FALSE(ui::Application()->Terminated());
  EXPECT_EQ(main.Caption(), QStringLiteral("Sistema Administrativo - Empresa de Demostración"));
  EXPECT_EQ(main.MenuBar1->Menu(), &MenuDataModule()->SistemaMenu);
  EXPECT_EQ(main.MenuStatusBar->PanelText(1), QString::fromStdString(DemoUserName()));
  EXPECT_EQ(SessionSettings().NombreUsuario, DemoUserName());
}

}  // namespace
}  // namespace tarvel::shell
