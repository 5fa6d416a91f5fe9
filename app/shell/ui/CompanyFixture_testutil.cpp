/*
 * Gives tests a private copy of the demo company and, for client/server mode, a real server
 * process over it. Such a test starts the server, registers the databases through the
 * administration port, points the company record at the main port, and can then log in as a second
 * copy of the program. The server start comes first, because it yields the ports the later steps
 * take. The fixture changes process-wide state (current folder, header, user, session settings),
 * so SetUp saves it and TearDown puts it back.
 */
#include "app/shell/ui/CompanyFixture_testutil.h"

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell::testing {

// The ports go into server.conf as given and are then overwritten with those the server writes to
// its port file, which is also the sign that it is up. The caller owns the started process and
// must end it, also after a time-out.
bool StartCompanyServer(const std::string& Program, const std::filesystem::path& Folder,
                        const std::string& AdminPassword, pid_t& Server, std::int32_t& MainPort,
                        std::int32_t& AdminPort) {
  // Plain texts: a path written to a stream would come out quoted.
  const std::string base = Folder.string();
  const std::string portFile = base + "/ports";
  // A port file left by an earlier run would be read at once as the new server's answer.
  std::filesystem::remove(portFile);
  std::ofstream(base + "/server.conf") << "Name=Prueba\nMainAddress=127.0.0.1\nAdminAddress=127.0.0.1\n"
                                       << "MainPort=" << MainPort << "\nAdminPort=" << AdminPort
                                       << "\nConfigFile=" << base << "/server.scf"
                                       << "\nLockFile=" << base << "/tarvel.lck\nPortFile=" << portFile
                                       << "\nLogFile=" << base << "/server.log\n";
  std::vector<std::string> env;
  // posix_spawn takes the whole environment of the child, so the parent's variables are copied
  // before the two extra ones are added.
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.emplace_back("TARVEL_SERVER_DEFAULTADMINPASSWORD=" + AdminPassword);
  env.emplace_back("TARVEL_SERVER_ENCRYPTIONPASSWORD=" + DataSettings().ClaveRemota);
  std::vector<char*> envp;
  // The pointers are taken only once env is complete: a vector that grows moves its strings and
  // would leave them dangling.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = Program, flag = "--settings", settings = base + "/server.conf";
  char* argv[] = {program.data(), flag.data(), settings.data(), nullptr};
  if (::posix_spawn(&Server, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream ports(portFile);
    // A missing file, or one holding only the first number, fails the read and is tried again 20
    // ms later.
    if (ports >> MainPort >> AdminPort) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int CountServerLogLines(const std::filesystem::path& Folder, const std::string& Text) {
  std::ifstream log(Folder / "server.log");
  int count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(Text) != std::string::npos) ++count;
  return count;
}

void AddCompanyServerDatabases(const std::string& Base, std::int32_t AdminPort, const std::string& AdminPassword) {
  TTarvelSession admin(nullptr);
  admin.SetSessionName("k7AdminPrueba");
  admin.SetSessionType(stRemote);
  admin.SetRemoteEncryption(true);
  admin.SetRemoteEncryptionPassword(DataSettings().ClaveRemota);
  admin.SetRemoteAddress("127.0.0.1");
  admin.SetRemotePort(AdminPort);
  admin.SetRemoteUser("Admin");
  admin.SetRemotePassword(AdminPassword);
  admin.SetActive(true);
  const std::string data = os::NativePath(Base + FolderSettings().DirectorioDatos);
  const std::pair<std::string, std::string> databases[] = {
      {DataSettings().BaseDatosRemota, data},
      {DataSettings().BaseDatosConfigRemota, os::NativePath(Base + FolderSettings().DirectorioSistema)},
      {DataSettings().BaseDatosAnulacionesRemota, data},
      {DataSettings().BaseDatosHistCajaRemota, data}};
  // Three of the four names share the data folder, so its creation is repeated; create_directories
  // accepts a folder that exists.
  for (const auto& [name, path] : databases) {
    std::filesystem::create_directories(path);
    admin.AddRemoteDatabase(name, name, path);
  }
  admin.SetActive(false);
}

void SetCompanyThroughServer(const std::string& Base, std::int32_t MainPort, const std::string& Password) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base);
  t.SetTableName("SEmpresas.DAT");
  t.Open();
  t.First();
  t.Edit();
  t.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(true);
  t.FieldByName("FE_MAINIP")->SetAsString("127.0.0.1");
  t.FieldByName("FE_MAINPORT")->SetAsInteger(MainPort);
  t.FieldByName("FE_USERBD")->SetAsString("Admin");
  t.FieldByName("FE_PASSWORDBD")->SetAsString(ScrambleStoredKey(Password));
  t.FieldByName("FE_TIMEOUT")->SetAsInteger(60);
  t.Post();
  t.Close();
}

// The base fixture runs first because it provides the copy that becomes the current folder. The
// data module is made last, with the copy already current.
void CompanyFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  ui::testing::EnsureApplication();
  ui::testing::ClearShownMessages();
  FSavedHeader = CompanyHeader();
  FSavedUser = SessionUser();
  FSavedSession = SessionSettings();
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  FSavedFolder = cwd;
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  files = std::make_unique<TSistemaFiles>(nullptr);
}

// The data module goes while the copy is still the current folder, and the process leaves that
// folder before the base fixture's TearDown.
void CompanyFixture::TearDown() {
  ui::testing::ClearModalAnswers();
  files.reset();
  CompanyHeader() = FSavedHeader;
  SessionUser() = FSavedUser;
  SessionSettings() = FSavedSession;
  EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
  DemoCompanyFixture::TearDown();
}

// Picture names are relative to the folder the tests were started in, so the process returns there
// for the save and then goes back to the copy.
void CompanyFixture::SavePicture(QWidget& Window, const QString& Name) {
  ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
  ui::testing::SaveWindowPicture(Window, Name);
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
}

void CompanyFixture::EditCompanyRow(const std::function<void(TTarvelTable&)>& Change) {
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

void CompanyFixture::ReadCompanyRow(const std::function<void(TTarvelTable&)>& Read) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base());
  t.SetTableName("SEmpresas.DAT");
  t.Open();
  t.First();
  Read(t);
  t.Close();
}

// The database finds its session by name, so the session must be named and active before the
// database opens.
TOtherCopy::TOtherCopy(std::int32_t Port, const std::string& Password) : session(nullptr), database(nullptr) {
  session.SetSessionName("OtraCopia");
  session.SetSessionType(stRemote);
  session.SetRemoteEncryption(true);
  session.SetRemoteEncryptionPassword(DataSettings().ClaveRemota);
  session.SetRemoteAddress("127.0.0.1");
  session.SetRemotePort(Port);
  session.SetRemoteUser("Admin");
  session.SetRemotePassword(Password);
  session.SetActive(true);
  database.SetSessionName("OtraCopia");
  database.SetDatabaseName("OtraCopiaDatos");
  database.SetRemoteDatabase(DataSettings().BaseDatosRemota);
  database.Open();
}

TOtherCopy::~TOtherCopy() { Close(); }

// The database closes before the session it runs on. The destructor calls this again after an
// explicit Close.
void TOtherCopy::Close() {
  database.Close();
  session.SetActive(false);
}

// Naming both session and database ties the table to this copy's connection instead of the
// program's own.
void TOtherCopy::Open(TTarvelTable& Table, const std::string& TableName) {
  Table.SetSessionName("OtraCopia");
  Table.SetDatabaseName("OtraCopiaDatos");
  Table.SetTableName(TableName);
  Table.Open();
}

}  // namespace tarvel::shell::testing
