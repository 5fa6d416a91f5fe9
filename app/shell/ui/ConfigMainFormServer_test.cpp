// The company file window against a real database server process: the
// connection, the server's users and databases with their grants, and the
// reselection after deletes.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shell/data/CompanyRecord.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Strings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

// Drives the real company window, shown modally, against a database server process started for the
// test. The fixture writes the server's address, port and credentials into the company row, then
// Run shows the window, moves a test clock past the delayed record load, runs the test body and
// closes by the cancel button. Window actions go through clicks on named controls, and their
// effect is read back from the server through the window's own session, so those reads belong
// inside the body, after connecting. Passwords are checked by a separate login, because the server
// does not send them back.
extern char** environ;

namespace tarvel::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Used twice: the server starts with this password, and the company row holds its scrambled form.
// Both must come from the same constant, or the window's connection would be refused.
constexpr const char* kAdminPassword = "Clave7";

class ConfigMainFormServerTest : public testing::CompanyFixture {
 protected:
  // The order matters: StartServer sets adminPort, which the row edit then stores, and both come
  // before any window exists because the window loads its record once.
  void SetUp() override {
    CompanyFixture::SetUp();
    SessionUser().UserCode = "1";
    StartServer();
    EditCompanyRow([&](TTarvelTable& t) {
      t.FieldByName("FE_ADMINIP")->SetAsString("127.0.0.1");
      t.FieldByName("FE_ADMINPORT")->SetAsInteger(adminPort);
      t.FieldByName("FE_USERADM")->SetAsString("Admin");
      // The field holds the scrambled form, while StartServer receives the plain text.
      t.FieldByName("FE_PASSWORDADM")->SetAsString(ScrambleStoredKey(kAdminPassword));
      t.FieldByName("FE_TIMEOUT")->SetAsInteger(60);
    });
    // The folders that the tests give to AddDatabase, relative to the fixture's folder; they exist
    // before a database points at them.
    fs::create_directories(folder / "srv/uno");
    fs::create_directories(folder / "srv/dos");
  }
  // The window goes first, so its session ends while the server still runs. The base fixture is
  // torn down last, after the process working in its folder is gone.
  void TearDown() override {
    form.reset();
    // The guard matters because kill treats -1 and 0 as groups of processes rather than one
    // process. The waitpid after the kill reaps the child, so no zombie is left between tests.
    if (server > 0) {
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    }
    CompanyFixture::TearDown();
  }
  void StartServer() {
    ASSERT_TRUE(shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, folder.Path(), kAdminPassword, server, mainPort,
                                   adminPort))
        << "the server did not start";
  }
  // Runs the window modally; Work runs once the record is loaded.
  void Run(const std::function<void(TConfigMainForm&)>& Work, bool StartupMode = false) {
    // Destroys the window of an earlier Run before a new one is created. The new window stays
    // alive after Run returns, so a test can still inspect its closed state.
    form.reset();
    form.reset(ui::TForm::Create<TConfigMainForm>(nullptr));
    form->FStartupMode = StartupMode;
    // Registered before ShowModal because that call blocks until the window closes. The callback
    // advances the clock by the 300 ms of TimerInit, so the record is loaded before Work starts.
    // It returns mrNone because the click on the cancel button is what closes the window.
    ui::testing::AnswerNextModal([&](QWidget&) {
      clock.Advance(300);
      Work(*form);
      ui::testing::ClickControl(*form, "CancelarBtn002");
      return ui::mrNone;
    });
    form->ShowModal();
  }
  static Names Entries(const QListWidget* List) {
    Names out;
    for (int i = 0; i < List->count(); ++i) out.push_back(List->item(i)->text().toStdString());
    return out;
  }
  // Gives an empty text when nothing is selected, so a lost selection fails the comparison with
  // the expected name instead of dereferencing null.
  static std::string Current(const QListWidget* List) {
    return List->currentItem() != nullptr ? List->currentItem()->text().toStdString() : std::string();
  }
  // The server's lists, read through the window's own session.
  Names ServerUsers(TConfigMainForm& f) {
    // Asks the server rather than the list box, so a test can tell a stale list from a change that
    // was really stored. The session must be active.
    data::TStringList list;
    f.k7SConfig->GetRemoteUserNames(list);
    Names out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    return out;
  }
  Names ServerDatabases(TConfigMainForm& f) {
    data::TStringList list;
    f.k7SConfig->GetRemoteDatabaseNames(list);
    Names out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    return out;
  }
  Names Grantees(TConfigMainForm& f, const std::string& Database) {
    data::TStringList list;
    f.k7SConfig->GetRemoteDatabaseUserNames(Database, list);
    Names out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    return out;
  }
  // Packs the rights into one number so a single comparison covers them all: 0x7FF is 2047, the
  // eleven low bits set.
  std::uint16_t Rights(TConfigMainForm& f, const std::string& Database, const std::string& User) {
    TDatabaseRights rights;
    f.k7SConfig->GetRemoteDatabaseUser(Database, User, rights);
    return DatabaseRightsToWord(rights);
  }
  // Whether User logs in to the server's data port with Password.
  bool LogsIn(const std::string& User, const std::string& Password) {
    // A session of its own, apart from the window's administration session, on mainPort instead of
    // adminPort. The counter gives successive attempts different session names: k7Prueba1, then
    // k7Prueba2.
    TTarvelSession s(nullptr);
    s.SetSessionName("k7Prueba" + std::to_string(++logins));
    s.SetSessionType(stRemote);
    s.SetRemoteEncryption(true);
    s.SetRemoteEncryptionPassword(DataSettings().ClaveRemota);
    s.SetRemoteAddress("127.0.0.1");
    s.SetRemotePort(mainPort);
    s.SetRemoteUser(User);
    s.SetRemotePassword(Password);
    // A refused login arrives as an exception from SetActive. Any standard exception gives false,
    // so a false result means most next to a true one for the same user.
    try {
      s.SetActive(true);
    } catch (const std::exception&) {
      return false;
    }
    s.SetActive(false);
    return true;
  }
  // Writes the same password in both fields, so the confirmation check passes, and follows the
  // same button path as an administrator. The window must be connected and its user panel idle.
  void AddUser(TConfigMainForm& f, const std::string& Name, const std::string& Password) {
    ui::testing::ClickControl(f, "AddUserButton");
    ui::testing::Find<ui::TQuenzEdit>(f, "UserNameEdit")->setText(QString::fromStdString(Name));
    ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->setText(QString::fromStdString(Password));
    ui::testing::Find<ui::TQuenzEdit>(f, "EditConfirmPass")->setText(QString::fromStdString(Password));
    ui::testing::ClickControl(f, "SaveUserButton");
  }
  // Folder is relative to the fixture's folder: "srv/uno" becomes the full path below it. The
  // description is derived from the name, so "Uno" gets "Base Uno".
  void AddDatabase(TConfigMainForm& f, const std::string& Name, const std::string& Folder) {
    ui::testing::ClickControl(f, "AddDatabaseButton");
    ui::testing::Find<ui::TQuenzEdit>(f, "DatabaseNameEdit")->setText(QString::fromStdString(Name));
    ui::testing::Find<ui::TQuenzEdit>(f, "DatabaseDescriptionEdit")->setText(QString::fromStdString("Base " + Name));
    ui::testing::Find<ui::TQuenzEdit>(f, "ServerDirectoryEdit")->setText(QString::fromStdString(folder / Folder));
    ui::testing::ClickControl(f, "SaveDatabaseButton");
  }
  // Setting the current row moves the selection, and the mouse click then runs the window's click
  // handler as a user would. The click goes to the viewport because visualItemRect uses its
  // coordinates. Row must be an existing entry.
  void Select(QListWidget* List, int Row) {
    List->setCurrentRow(Row);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(Row)).center());
  }

  // -1 means no server was started; TearDown tests for it.
  pid_t server = -1;
  std::int32_t mainPort = 0, adminPort = 0;
  int logins = 0;
  // Declared before form, so it is destroyed after the window whose timer it drives.
  ui::testing::TTestClock clock;
  ui::TFormPtr<TConfigMainForm> form;
};

// Three situations in turn: start-up mode, a blank user or password, and complete credentials.
TEST_F(ConfigMainFormServerTest, ConnectsOnlyWithUserAndPasswordAndNeverAtStartup) {
  Run(
      [&](TConfigMainForm& f) {
        EXPECT_FALSE(ui::testing::Find<QPushButton>(f, "B_Connect")->isEnabled());
        // The click on the disabled button must have no effect, which the inactive session
        // confirms.
        ui::testing::ClickControl(f, "B_Connect");
        EXPECT_FALSE(f.k7SConfig->Active());
        EXPECT_FALSE(ui::testing::Find<QTabWidget>(f, "MainPage")->isTabVisible(ui::testing::Find<QTabWidget>(f, "MainPage")->indexOf(ui::testing::Find<QWidget>(f, "TabUsuarios"))));
      },
      true);
  // Closing in start-up mode leaves the company table open, so it is closed here before the next
  // window loads the record.
  files->EmpresaCloseFiles();
  // One field is blanked per pass while the other keeps its value from the row, so the two are
  // tested separately. The text is two spaces, which must count as blank.
  for (const char* blank : {"user", "password"}) {
    Run([&](TConfigMainForm& f) {
      (std::string(blank) == "user" ? ui::testing::Find<ui::TQuenzEdit>(f, "EditUserADM") : ui::testing::Find<ui::TQuenzEdit>(f, "EditPasswordADM"))->setText("  ");
      // The answer is queued before the click, because the click does not return until the message
      // is closed.
      ui::testing::AnswerNextModal(ui::mrOk);
      ui::testing::ClickControl(f, "B_Connect");
      EXPECT_FALSE(f.k7SConfig->Active()) << blank;
      // An empty user and the port of a freshly built session show that the check comes before any
      // connection setting is copied.
      EXPECT_EQ(f.k7SConfig->RemoteUser(), "") << blank << ": the session is untouched";
      EXPECT_EQ(f.k7SConfig->RemotePort(), TTarvelSession(nullptr).RemotePort()) << blank;
      EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Connect")->isEnabled()) << blank;
    });
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Indique usuario y clave para conectar al servidor.");
    // Shown messages accumulate, so the list is emptied for the next pass to count one again.
    ui::testing::ClearShownMessages();
  }
  Run([&](TConfigMainForm& f) {
    ui::testing::ClickControl(f, "B_Connect");
    EXPECT_TRUE(f.k7SConfig->Active());
    EXPECT_EQ(ui::testing::Find<QPushButton>(f, "B_Connect")->text(), "Conectado");
    EXPECT_FALSE(ui::testing::Find<QPushButton>(f, "B_Connect")->isEnabled());
    EXPECT_TRUE(ui::testing::Find<QTabWidget>(f, "MainPage")->isTabVisible(ui::testing::Find<QTabWidget>(f, "MainPage")->indexOf(ui::testing::Find<QWidget>(f, "TabUsuarios"))));
    EXPECT_TRUE(ui::testing::Find<QTabWidget>(f, "MainPage")->isTabVisible(ui::testing::Find<QTabWidget>(f, "MainPage")->indexOf(ui::testing::Find<QWidget>(f, "TabDataBase"))));
    EXPECT_EQ(Entries(ui::testing::Find<QListWidget>(f, "UsersListBox")), Names{"Admin"});
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "UsersListBox")), "Admin") << "the first entry is selected and shown";
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "UserNameEdit")->text(), "Admin");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->text(), "") << "the server sends no password";
  });
  // Checked after Run, on the window that is closed but not yet destroyed.
  EXPECT_FALSE(form->k7SConfig->Active()) << "closing the window ends the session";
}

// The databases are created before the users, so a new user has existing databases to be granted
// on. The grants are then followed through adding and deleting.
TEST_F(ConfigMainFormServerTest, UsersAreAddedEditedAndDeletedWithTheirGrants) {
  Run([&](TConfigMainForm& f) {
    ui::testing::ClickControl(f, "B_Connect");
    AddDatabase(f, "Ventas", "srv/uno");
    AddDatabase(f, "Compras", "srv/dos");
    EXPECT_EQ(Grantees(f, "Ventas"), Names{"Admin"}) << "a new database grants every listed user";
    EXPECT_EQ(Rights(f, "Ventas", "Admin"), 0x7FF);

    // The checks before saving.
    ui::testing::ClickControl(f, "AddUserButton");
    // The number field holds its value scaled by 10000, so the default of 100 connections reads as
    // 1000000 here. The server later reports plain 100.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditConexiones")->InitText(), 100 * 10000);
    ui::testing::Find<ui::TQuenzEdit>(f, "UserNameEdit")->setText("ANA");
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "SaveUserButton");
    // The panel is still in including mode after the refused save, so the test fills in the
    // passwords without pressing the add button again.
    ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->setText("UNO");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditConfirmPass")->setText("DOS");
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "SaveUserButton");
    ASSERT_EQ(ui::testing::ShownMessages().size(), 2u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Complete los datos para ingresar el usuario.");
    EXPECT_EQ(ui::testing::ShownMessages()[1].Text, "Verifique la clave asignada.");
    EXPECT_EQ(ui::testing::ShownMessages()[1].Kind, ui::TMsgDlgType::mtConfirmation);
    // Neither refused attempt reached the server.
    EXPECT_EQ(ServerUsers(f), Names{"Admin"});

    // Typed passwords are capitals.
    ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->setFocus(Qt::TabFocusReason);
    ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->clear();
    // Key strokes are used instead of setText because the conversion to capitals applies to typed
    // input. The field is cleared first, as it still holds the text of the mismatched try.
    QTest::keyClicks(ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit"), "uno");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->text(), "UNO");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditConfirmPass")->setText("UNO");
    ui::testing::Find<ui::TMemoQuenz>(f, "UserDescriptionMemo")->setPlainText("Ventas");
    ui::testing::ClickControl(f, "SaveUserButton");
    EXPECT_EQ(f.FStatusBar->PanelText(0), "Registro actualizado.");
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "UsersListBox")), "ANA");
    EXPECT_FALSE(ui::testing::Find<QFrame>(f, "UserPanel")->isEnabled());
    EXPECT_EQ(f.FUserMode, 0);
    EXPECT_TRUE(LogsIn("ANA", "UNO"));
    EXPECT_EQ(Rights(f, "Ventas", "ANA"), 0x7FF) << "a new user gets every right on every listed database";
    EXPECT_EQ(Rights(f, "Compras", "ANA"), 0x7FF);

    // Editing with both password fields empty keeps the stored password.
    ui::testing::ClickControl(f, "EditUserButton");
    EXPECT_TRUE(ui::testing::Find<ui::TQuenzEdit>(f, "UserNameEdit")->isReadOnly());
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->text(), "");
    ui::testing::Find<ui::TMemoQuenz>(f, "UserDescriptionMemo")->setPlainText("Compras y ventas");
    ui::testing::ClickControl(f, "SaveUserButton");
    std::string password, description;
    // Starts as true, and connections as 0, the opposite of what is expected, so the checks fail
    // if the call leaves them unset.
    bool admin = true;
    std::uint16_t connections = 0;
    f.k7SConfig->GetRemoteUser("ANA", password, description, admin, connections);
    EXPECT_EQ(description, "Compras y ventas");
    EXPECT_FALSE(admin);
    EXPECT_EQ(connections, 100);
    EXPECT_TRUE(LogsIn("ANA", "UNO")) << "the stored password is kept";
    // A new password replaces it.
    ui::testing::ClickControl(f, "EditUserButton");
    ui::testing::Find<ui::TQuenzEdit>(f, "PasswordEdit")->setText("TRES");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditConfirmPass")->setText("TRES");
    ui::testing::ClickControl(f, "SaveUserButton");
    // Both logins are needed: the old password must stop working and the new one must work.
    EXPECT_FALSE(LogsIn("ANA", "UNO"));
    EXPECT_TRUE(LogsIn("ANA", "TRES"));

    for (const char* name : {"BETO", "CARLOS", "DORA"}) AddUser(f, name, "X1");
    const Names five = Entries(ui::testing::Find<QListWidget>(f, "UsersListBox"));
    ASSERT_EQ(five.size(), 5u);
    // Compares order as well as content, so the rows used below match the server's own order.
    EXPECT_EQ(ServerUsers(f), five);

    // Deleting the third of five: the entry that was fourth is selected.
    // The selected entry is deleted, whatever the name field holds.
    Select(ui::testing::Find<QListWidget>(f, "UsersListBox"), 2);
    const std::string third = five[2];
    // A decoy: if the deletion followed the name field, the first user would disappear instead of
    // the third.
    ui::testing::Find<ui::TQuenzEdit>(f, "UserNameEdit")->setText(QString::fromStdString(five[0]));
    ui::testing::AnswerNextModal(ui::mrYes);
    ui::testing::ClickControl(f, "DeleteUserButton");
    Names four = five;
    // Removing index 2 leaves the old entries 0, 1, 3 and 4, so five[3] now stands at position 2
    // and should be selected.
    four.erase(four.begin() + 2);
    EXPECT_EQ(ServerUsers(f), four);
    EXPECT_EQ(Entries(ui::testing::Find<QListWidget>(f, "UsersListBox")), four);
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "UsersListBox")), five[3]);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "UserNameEdit")->text().toStdString(), five[3]) << "the panel shows the selection";
    // Deleting a user must also remove its grants, so the name may not remain in either database's
    // list.
    for (const char* database : {"Ventas", "Compras"}) {
      const Names grantees = Grantees(f, database);
      EXPECT_EQ(std::count(grantees.begin(), grantees.end(), third), 0) << database;
    }
    // Deleting the last: the new last.
    Select(ui::testing::Find<QListWidget>(f, "UsersListBox"), 3);
    ui::testing::AnswerNextModal(ui::mrYes);
    ui::testing::ClickControl(f, "DeleteUserButton");
    EXPECT_EQ(Entries(ui::testing::Find<QListWidget>(f, "UsersListBox")), Names(four.begin(), four.begin() + 3));
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "UsersListBox")), four[2]);
    // No answers Yes: nothing is deleted.
    ui::testing::AnswerNextModal(ui::mrNo);
    ui::testing::ClickControl(f, "DeleteUserButton");
    EXPECT_EQ(ServerUsers(f).size(), 3u);

    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabUsuarios"));
    SavePicture(f, "TConfigMainForm-TabUsuarios");
  });
}

// The reverse order of the user test: the user exists first, so new databases must grant it. It
// also covers editing, the protected names and reselection.
TEST_F(ConfigMainFormServerTest, DatabasesAreAddedEditedDeletedAndProtected) {
  Run([&](TConfigMainForm& f) {
    ui::testing::ClickControl(f, "B_Connect");
    AddUser(f, "ANA", "UNO");
    for (const char* name : {"Uno", "Dos", "Tres", "Cuatro", "K7HISTORIA", "k7histcaja"}) AddDatabase(f, name, "srv/uno");
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "DatabasesListBox")), "k7histcaja") << "the saved database is selected";
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Grantees(f, "Tres"), (Names{"Admin", "ANA"}));
    EXPECT_EQ(Rights(f, "Tres", "ANA"), 0x7FF);
    const Names six = Entries(ui::testing::Find<QListWidget>(f, "DatabasesListBox"));
    ASSERT_EQ(six.size(), 6u);

    // Editing changes the description and folder; the name stays.
    const int row = static_cast<int>(std::find(six.begin(), six.end(), "Dos") - six.begin());
    Select(ui::testing::Find<QListWidget>(f, "DatabasesListBox"), row);
    EXPECT_FALSE(ui::testing::Find<QFrame>(f, "DatabasePanel")->isEnabled());
    ui::testing::ClickControl(f, "EditDatabaseButton");
    EXPECT_TRUE(ui::testing::Find<ui::TQuenzEdit>(f, "DatabaseNameEdit")->isReadOnly());
    EXPECT_EQ(f.FDatabaseMode, 2);
    ui::testing::Find<ui::TQuenzEdit>(f, "DatabaseDescriptionEdit")->setText("Segunda");
    ui::testing::Find<ui::TQuenzEdit>(f, "ServerDirectoryEdit")->setText(QString::fromStdString(folder / "srv/dos"));
    ui::testing::ClickControl(f, "SaveDatabaseButton");
    std::string description, path;
    f.k7SConfig->GetRemoteDatabase("Dos", description, path);
    EXPECT_EQ(description, "Segunda");
    std::string native = folder / "srv/dos";
    // The server returns the folder with backslashes, so the expected text is converted the same
    // way: "srv/dos" ends as "srv\dos".
    std::replace(native.begin(), native.end(), '/', '\\');
    EXPECT_EQ(path, native) << "the server keeps the folder as a path text";
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "DatabasesListBox")), "Dos");
    EXPECT_EQ(f.FStatusBar->PanelText(0), "Registro actualizado.");

    // The program's own databases are never deleted, in any letter case.
    for (const char* name : {"K7HISTORIA", "k7histcaja"}) {
      const int at = static_cast<int>(std::find(six.begin(), six.end(), name) - six.begin());
      Select(ui::testing::Find<QListWidget>(f, "DatabasesListBox"), at);
      // Emptied per pass so that exactly one message is counted: the refusal, with no question
      // before it.
      ui::testing::ClearShownMessages();
      ui::testing::AnswerNextModal(ui::mrOk);
      ui::testing::ClickControl(f, "DeleteDatabaseButton");
      ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << name;
      EXPECT_EQ(ui::testing::ShownMessages()[0].Text.toStdString(),
                std::string("La base de datos <") + name + "> no puede ser removida.");
      EXPECT_EQ(ServerDatabases(f).size(), 6u) << name;
    }

    // The selected entry is deleted; the next one takes its place.
    const Names before = Entries(ui::testing::Find<QListWidget>(f, "DatabasesListBox"));
    const int tres = static_cast<int>(std::find(before.begin(), before.end(), "Tres") - before.begin());
    // With six entries the last index is 5. The deleted entry must come earlier, because
    // before[tres + 1] is read below as its successor.
    ASSERT_LT(tres, 5);
    Select(ui::testing::Find<QListWidget>(f, "DatabasesListBox"), tres);
    // Another decoy: a deletion that used the name field would meet a protected name and be
    // refused, leaving "Tres" in place.
    ui::testing::Find<ui::TQuenzEdit>(f, "DatabaseNameEdit")->setText("K7HISTORIA");
    ui::testing::AnswerNextModal(ui::mrYes);
    ui::testing::ClickControl(f, "DeleteDatabaseButton");
    Names after = before;
    after.erase(after.begin() + tres);
    EXPECT_EQ(ServerDatabases(f), after);
    EXPECT_EQ(Current(ui::testing::Find<QListWidget>(f, "DatabasesListBox")), before[tres + 1]) << "the next entry moves into the position";
    EXPECT_FALSE(ui::testing::Find<QFrame>(f, "DatabasePanel")->isEnabled());

    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabDataBase"));
    SavePicture(f, "TConfigMainForm-TabDataBase");
  });
}

}  // namespace
}  // namespace tarvel::shell
