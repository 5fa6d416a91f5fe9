// Windows of the program with the demo company in client/server mode
// against a real database server process: a user picked from the users
// window's information window is loaded for editing as on a local company;
// a window left with a record in edit while the server is started again
// tells the user once, can be left, and the program logs in again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QFileInfo>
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
#include "app/config/ui/ReferenceGridForms.h"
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
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/DataGrid.h"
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
      QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
      ui::testing::ClickControl(login, "B_Aceptar001");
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
  shell::testing::TOtherCopy copy(mainPort, kAdminPassword);
  TTarvelTable other(nullptr);
  copy.Open(other, "SUsuarios.DAT");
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
    ui::testing::ClickControl(*users, "B_Editar");
    ui::testing::ProcessEvents();
    if (held) {
      EXPECT_EQ(users->FMode, umBrowse);
      EXPECT_NE(ui::testing::Find<QLabel>(*users, "StatusPanel2")->text(), QStringLiteral("EDITAR"));
    } else {
      EXPECT_EQ(ui::testing::Find<QLineEdit>(*users, "E_Nombre")->text().trimmed(), QString::fromStdString(picked)) << pickerKeys;
      EXPECT_EQ(ui::testing::Find<QLabel>(*users, "StatusPanel2")->text(), QStringLiteral("EDITAR"));
      EXPECT_EQ(users->Users().State(), data::TDataSetState::dsEdit);
    }
    ui::testing::ClickControl(*users, "B_Cancelar");
    return ui::mrCancel;
  });
  ui::testing::ClickControl(main, "B_Usuarios");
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
  copy.Close();
  main.TimerLoad->SetEnabled(false);
}

const TEditCase kEditCases[] = {{"Free", false}, {"HeldByTheOtherCopy", true}};

INSTANTIATE_TEST_SUITE_P(ThroughTheServer, UsersThroughServerCaseTest, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<TEditCase>& info) { return info.param.Name; });

// Instituciones Bancarias with the first row's description typed over (the
// record in edit, held on the server), the server killed and started again
// on its ports, then the navigator's buttons of the case and the window
// closed. The user is told once, in Spanish, that the server lost the
// session; the window can be left; back on the main window the program logs
// in again and saves through its new session; nothing typed before the
// restart was kept.
struct TRestartCase {
  const char* Name;
  std::vector<ui::TDBNavigator::TButton> Buttons;
  // Whether the user is told (a save was tried).
  bool Told;
  // Then the server started again under the new session as well.
  bool Again = false;
};

void PrintTo(const TRestartCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ServerRestartCaseTest : public UsersThroughServerTest, public ::testing::WithParamInterface<TRestartCase> {
 protected:
  // Types Text into the cell (Row, Column) of the grid and leaves it.
  static void Type(ui::TDBGrid& Grid, int Row, int Column, const QString& Text) {
    const QModelIndex cell = Grid.model()->index(Row, Column);
    Grid.setCurrentIndex(cell);
    Grid.edit(cell);
    auto* editor = Grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, Text);
    QTest::keyClick(editor, Qt::Key_Return);
    ui::testing::ProcessEvents();
  }
  // Opens Instituciones Bancarias from the main menu and runs Use on it.
  void RunInstitutions(shell::TQuenzSistemaMenuForm& Main, const std::function<void(TQuenzMainFileInstitucionesForm&)>& Use) {
    bool opened = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      opened = true;
      ui::testing::ProcessEvents();
      auto* window = qobject_cast<TQuenzMainFileInstitucionesForm*>(&w);
      EXPECT_NE(window, nullptr) << w.metaObject()->className();
      if (window == nullptr) return static_cast<int>(ui::mrCancel);
      Use(*window);
      ui::testing::ClearModalAnswers();
      window->Close();
      ui::testing::ProcessEvents();
      if (window->ModalResult() != ui::mrNone) return static_cast<int>(ui::mrNone);
      ADD_FAILURE() << "the window could not be left";
      return static_cast<int>(ui::mrCancel);
    });
    QAction* action = Main.MenuBar1->ActionOf(shell::MenuDataModule()->FindComponent("Sistema_MenuInstitucion"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    ui::testing::ProcessEvents();
    EXPECT_TRUE(opened);
  }
  // Runs Use on the institutions table as another copy on the server
  // opens it.
  void WithInstitutions(const std::function<void(TTarvelTable&)>& Use) {
    shell::testing::TOtherCopy copy(mainPort, kAdminPassword);
    TTarvelTable t(nullptr);
    copy.Open(t, "SInstitucion.DAT");
    Use(t);
    t.Close();
  }
  // The first institution's description as another copy reads it.
  std::string FirstInstitution() {
    std::string value;
    WithInstitutions([&](TTarvelTable& t) {
      t.First();
      value = t.FieldByName("FIF_DESCRIPCION")->AsString();
    });
    return value;
  }
};

TEST_P(ServerRestartCaseTest, AWindowInEditIsToldOnceAndLeft) {
  AddServerDatabases();
  SetRemoteCompany();
  WithInstitutions([](TTarvelTable& t) {
    t.Append();
    t.FieldByName("FIF_DESCRIPCION")->SetAsString("BANESCO");
    t.Post();
  });
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  ASSERT_EQ(shell::SistemaFiles()->k7SessionComponent->SessionType(), stRemote);
  const std::string before = FirstInstitution();
  ASSERT_EQ(before, "BANESCO");
  const std::string program = QFileInfo(ui::TApplication::ExeName()).fileName().toStdString();
  const std::vector<std::string> told{std::string(shell::kDatabaseErrorPrefix) + program + ".Error:# 11280\n" +
                                      shell::kLostSessionMessage};

  // The window with a record in edit, the server started again under it,
  // Buttons pressed, the window closed: the messages shown.
  auto acrossARestart = [&](const std::vector<ui::TDBNavigator::TButton>& Buttons) {
    ui::testing::ClearShownMessages();
    bool inEdit = false;
    RunInstitutions(main, [&](TQuenzMainFileInstitucionesForm& w) {
      Type(*ui::testing::Find<ui::TDBGrid>(w, "DBGrid1"), 0, 0, QStringLiteral("Antes del Reinicio"));
      inEdit = ui::testing::Find<ui::TDBGrid>(w, "DBGrid1")->DataSet()->State() == data::TDataSetState::dsEdit;
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
      ASSERT_TRUE(shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, folder.Path(), kAdminPassword, server,
                                                     mainPort, adminPort))
          << "the server did not start again";
      for (ui::TDBNavigator::TButton b : Buttons) {
        SCOPED_TRACE(b);
        // the dialogs an action may show, each answered Aceptar
        for (int i = 0; i < 3; ++i) ui::testing::AnswerNextModal(ui::mrOk);
        EXPECT_TRUE(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1")->Button(b)->isEnabled());
        QTest::mouseClick(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1")->Button(b), Qt::LeftButton);
        ui::testing::ProcessEvents();
        ui::testing::ClearModalAnswers();
      }
    });
    EXPECT_TRUE(inEdit);
    std::vector<std::string> shown;
    for (const auto& m : ui::testing::ShownMessages()) shown.push_back(m.Text.toStdString());
    return shown;
  };
  // Back on the main window: the log-in window.
  auto logInAgain = [&] {
    ui::testing::ClearShownMessages();
    bool loggedIn = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* login = dynamic_cast<shell::TQuenzPasswordForm*>(&w);
      EXPECT_NE(login, nullptr) << w.metaObject()->className();
      if (login == nullptr) return static_cast<int>(ui::mrOk);
      loggedIn = true;
      QTest::keyClicks(ui::testing::Find<QLineEdit>(*login, "UsersKey"), QStringLiteral("DEMO"));
      ui::testing::ClickControl(*login, "B_Aceptar001");
      clock->Advance(500);
      return static_cast<int>(ui::mrNone);
    });
    main.DeliverDeactivate();
    main.DeliverActivate();
    clock->Advance(1);
    EXPECT_TRUE(loggedIn);
    ui::testing::ClearModalAnswers();
    for (const auto& m : ui::testing::ShownMessages()) ADD_FAILURE() << m.Text.toStdString();
  };

  EXPECT_EQ(acrossARestart(GetParam().Buttons), GetParam().Told ? told : std::vector<std::string>{});
  logInAgain();
  EXPECT_EQ(FirstInstitution(), before) << "nothing typed before the restart is kept";
  // The program works through its new session.
  RunInstitutions(main, [&](TQuenzMainFileInstitucionesForm& w) {
    Type(*ui::testing::Find<ui::TDBGrid>(w, "DBGrid1"), 0, 0, QStringLiteral("Tras el Reinicio"));
    QTest::mouseClick(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1")->Button(ui::TDBNavigator::nbPost), Qt::LeftButton);
    ui::testing::ProcessEvents();
  });
  EXPECT_EQ(FirstInstitution(), "Tras el Reinicio");
  for (const auto& m : ui::testing::ShownMessages()) ADD_FAILURE() << m.Text.toStdString();
  if (GetParam().Again) {
    // A later loss of the new session is told again.
    EXPECT_EQ(acrossARestart({ui::TDBNavigator::nbPost}), told);
    logInAgain();
  }
  EXPECT_FALSE(ui::Application()->Terminated());
  main.TimerLoad->SetEnabled(false);
}

const TRestartCase kRestartCases[] = {
    {"SaveTwiceCancelAndClose",
     {ui::TDBNavigator::nbPost, ui::TDBNavigator::nbPost, ui::TDBNavigator::nbCancel},
     true,
     true},
    {"SaveAndClose", {ui::TDBNavigator::nbPost}, true},
    {"CloseInEdit", {}, false},
};

INSTANTIATE_TEST_SUITE_P(ThroughTheServer, ServerRestartCaseTest, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<TRestartCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tarvel::config
