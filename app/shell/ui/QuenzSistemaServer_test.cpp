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
#include <string>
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
#include "engine/components/TarvelDatabase.h"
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
 public:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearShownMessages();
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
  // FailureLimit: failed log-ins after which the server pauses an address
  // (0: the server's own setting).
  void StartServer(int FailureLimit = 0) {
    if (FailureLimit > 0) ::setenv("TARVEL_SERVER_ADDRESSFAILURELIMIT", std::to_string(FailureLimit).c_str(), 1);
    struct TUnset {
      ~TUnset() { ::unsetenv("TARVEL_SERVER_ADDRESSFAILURELIMIT"); }
    } unset;
    ASSERT_TRUE(shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, folder.Path(), kAdminPassword, server, mainPort,
                                   adminPort))
        << "the server did not start";
  }
  // The server's databases over the copy's folders.
  void AddServerDatabases() { shell::testing::AddCompanyServerDatabases(Base(), adminPort, kAdminPassword); }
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

  // The demo company through the server: its address and port, the
  // server's administrator and Password.
  void SetRemoteCompany(const std::string& Password, int Port) {
    shell::testing::SetCompanyThroughServer(Base(), Port, Password);
  }
  // The program started in the copy's folder, its main window shown and
  // activated (the session start waits on its timer).
  TQuenzSistemaMenuForm& StartProgram() {
    EXPECT_EQ(::chdir(folder.Path().c_str()), 0);
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    InitializeProgramUnits();
    clock = std::make_unique<ui::testing::TTestClock>();
    program = std::make_unique<TQuenzSistemaProgram>(*ui::Application());
    EXPECT_TRUE(program->Start());
    TQuenzSistemaMenuForm& main = *program->MainForm();
    main.Show();
    ui::testing::ProcessEvents();
    main.DeliverActivate();
    return main;
  }
  // Queues the log-in window's answer: the demo user, Aceptar.
  void AnswerLogIn() {
    ui::testing::AnswerNextModal([this](QWidget& w) {
      auto* login = dynamic_cast<TQuenzPasswordForm*>(&w);
      if (login == nullptr) {
        ADD_FAILURE() << "a message instead of the log-in window";
        return static_cast<int>(ui::mrOk);
      }
      ++logIns;
      QTest::keyClicks(ui::testing::Find<QLineEdit>(*login, "UsersKey"), QStringLiteral("DEMO"));
      ui::testing::ClickControl(*login, "B_Aceptar001");
      clock->Advance(500);
      return static_cast<int>(ui::mrNone);
    });
  }
  // Queues Count answers of Aceptar for message dialogs (a log-in window
  // given one of them is cancelled and counted).
  void AnswerMessages(int Count) {
    for (int i = 0; i < Count; ++i)
      ui::testing::AnswerNextModal([this](QWidget& w) {
        if (dynamic_cast<TQuenzPasswordForm*>(&w) != nullptr) {
          ++logIns;
          return static_cast<int>(ui::mrCancel);
        }
        return static_cast<int>(ui::mrOk);
      });
  }
  // Lets the main window's timers run, with the window activated again
  // as it is each time a dialog over it closes.
  void RunAWhile(TQuenzSistemaMenuForm& Main, int Rounds) {
    for (int i = 0; i < Rounds && !ui::Application()->Terminated(); ++i) {
      Main.DeliverDeactivate();
      Main.DeliverActivate();
      clock->Advance(10);
      ui::testing::ProcessEvents();
    }
  }
  // The messages shown whose text holds Text.
  static int MessagesWith(const std::string& Text) {
    int count = 0;
    for (const auto& m : ui::testing::ShownMessages())
      if (m.Text.toStdString().find(Text) != std::string::npos) ++count;
    return count;
  }
  fs::path Folder() const { return folder.Path(); }
  static std::string AllMessages() {
    std::string all;
    for (const auto& m : ui::testing::ShownMessages()) all += "[" + m.Text.toStdString() + "] ";
    return all;
  }
  void StopServer() {
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    server = 0;
  }

  pid_t server = 0;
  int logIns = 0;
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
  SetRemoteCompany(kAdminPassword, mainPort);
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
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
    ui::testing::ClickControl(login, "B_Aceptar001");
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

using testing::TOtherCopy;

// The first bank institution's description as Copy reads it.
std::string FirstInstitution(TOtherCopy& Copy) {
  TTarvelTable t(nullptr);
  Copy.Open(t, "SInstitucion.DAT");
  t.First();
  std::string value = t.FieldByName("FIF_DESCRIPCION")->AsString();
  t.Close();
  return value;
}

// Saves a new description on the first bank institution through the
// program's own session.
void SaveFirstInstitution(const std::string& Description) {
  TTarvelTable t(nullptr);
  TSistemaFiles& files = *SistemaFiles();
  files.OpenTable(&t, "SInstitucion.DAT", FolderSettings().DirectorioBase + FolderSettings().DirectorioDatos,
                  files.k7DataBaseI, true);
  ASSERT_TRUE(t.Active());
  t.First();
  t.Edit();
  t.FieldByName("FIF_DESCRIPCION")->SetAsString(Description);
  t.Post();
  t.Close();
}

// The server stopped and started again on its ports under the logged-in
// program, pausing an address at FailureLimit failed log-ins (0: as set up).
void RestartUnderTheProgram(QuenzSistemaServerTest& t, int FailureLimit) {
  t.AddServerDatabases();
  t.SetRemoteCompany(kAdminPassword, t.mainPort);
  TQuenzSistemaMenuForm& main = t.StartProgram();
  t.AnswerLogIn();
  t.clock->Advance(1);
  ASSERT_EQ(t.logIns, 1);
  t.StopServer();
  t.StartServer(FailureLimit);  // the same ports again, the same databases
  // Back on the main window the session start runs again: the session the
  // server no longer has is set up anew and the user logs in again.
  t.AnswerLogIn();
  main.DeliverDeactivate();
  main.DeliverActivate();
  t.clock->Advance(1);
  EXPECT_EQ(t.logIns, 2);
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << t.AllMessages();
  ui::testing::ClearModalAnswers();
  ui::testing::ClearShownMessages();
  // And the program works through its new session.
  SaveFirstInstitution("Banco Tras Reinicio");
  TOtherCopy other(t.mainPort, kAdminPassword);
  EXPECT_EQ(FirstInstitution(other), "Banco Tras Reinicio");
  EXPECT_FALSE(ui::Application()->Terminated());
}

struct TServerCase {
  const char* Name;
  std::function<void(QuenzSistemaServerTest&)> Run;
};

void PrintTo(const TServerCase& Case, std::ostream* Out) { *Out << Case.Name; }

class QuenzSistemaServerCaseTest : public QuenzSistemaServerTest,
                                   public ::testing::WithParamInterface<TServerCase> {};

const TServerCase kServerCases[] = {
    {"SaveSeenByTheOtherCopy",
     [](QuenzSistemaServerTest& t) {
       t.AddServerDatabases();
       t.SetRemoteCompany(kAdminPassword, t.mainPort);
       TQuenzSistemaMenuForm& main = t.StartProgram();
       t.AnswerLogIn();
       t.clock->Advance(1);
       ASSERT_EQ(t.logIns, 1);
       TOtherCopy other(t.mainPort, kAdminPassword);
       const std::string before = FirstInstitution(other);
       SaveFirstInstitution("Banco de Prueba");
       EXPECT_EQ(FirstInstitution(other), "Banco de Prueba") << "was " << before;
       EXPECT_TRUE(ui::testing::ShownMessages().empty()) << t.AllMessages();
       EXPECT_FALSE(ui::Application()->Terminated());
       (void)main;
     }},
    {"ServerRestartedUnderTheProgram", [](QuenzSistemaServerTest& t) { RestartUnderTheProgram(t, 0); }},
    // A refused reconnection is no failed log-in: with the address paused
    // at the first failure, the new log-in still goes through.
    {"RefusedReconnectionIsNoLogIn", [](QuenzSistemaServerTest& t) { RestartUnderTheProgram(t, 1); }},
    {"PausedAddressIsToldSo",
     [](QuenzSistemaServerTest& t) {
       t.AddServerDatabases();
       t.StopServer();
       t.StartServer(1);
       EXPECT_THROW(TOtherCopy(t.mainPort, "ClaveMala"), std::exception);
       try {
         TOtherCopy other(t.mainPort, kAdminPassword);
         ADD_FAILURE() << "the paused address logged in";
       } catch (const std::exception& e) {
         EXPECT_NE(std::string(e.what()).find("11283"), std::string::npos) << e.what();
       }
     }},
    {"WrongPasswordAtStart",
     [](QuenzSistemaServerTest& t) {
       t.AddServerDatabases();
       t.SetRemoteCompany("ClaveMala", t.mainPort);
       TQuenzSistemaMenuForm& main = t.StartProgram();
       t.AnswerMessages(8);
       t.RunAWhile(main, 8);
       EXPECT_EQ(t.MessagesWith("No es posible establecer la conexión con el servidor de datos. <Error:"), 1)
           << t.AllMessages();
       EXPECT_EQ(ui::testing::ShownMessages().size(), 1u) << t.AllMessages();
       EXPECT_EQ(t.logIns, 0);
       EXPECT_FALSE(ui::Application()->Terminated()) << "the start goes on";
       EXPECT_LE(shell::testing::CountServerLogLines(t.Folder(), "Invalid login"), 3);
       // Salir leaves the program.
       ui::testing::ClearModalAnswers();
       ui::testing::Find<QToolButton>(main, "B_Salir")->click();
       ui::testing::ProcessEvents();
       EXPECT_FALSE(main.isVisible());
     }},
    {"ServerUnreachableAtStart",
     [](QuenzSistemaServerTest& t) {
       t.StopServer();  // nobody listens on its port any more
       t.SetRemoteCompany(kAdminPassword, t.mainPort);
       TQuenzSistemaMenuForm& main = t.StartProgram();
       t.AnswerMessages(8);
       t.RunAWhile(main, 8);
       EXPECT_EQ(t.MessagesWith("No es posible establecer la conexión con el servidor de datos. <Error:"), 1)
           << t.AllMessages();
       EXPECT_EQ(ui::testing::ShownMessages().size(), 1u) << t.AllMessages();
       EXPECT_FALSE(ui::Application()->Terminated()) << "the start goes on";
     }},
};

TEST_P(QuenzSistemaServerCaseTest, Runs) { GetParam().Run(*this); }

INSTANTIATE_TEST_SUITE_P(ThroughTheServer, QuenzSistemaServerCaseTest, ::testing::ValuesIn(kServerCases),
                         [](const ::testing::TestParamInfo<TServerCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tarvel::shell
