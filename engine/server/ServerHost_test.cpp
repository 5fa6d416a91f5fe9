// The server host: settings, log lines, and the program itself as a child
// process (clean stop on SIGTERM, a kill and a restart on the same ports).

#include "engine/server/ServerHost.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/database/DataSession.h"
#include "engine/server/RemoteSession.h"

// Exercises the server host from the inside and the outside. The settings and log tests call their
// classes directly on files in fresh temporary folders. The program tests write a settings file,
// spawn the server with it and poll a port file until the server has published its ports. They
// then talk to it through remote sessions and end it by signal. The fixture's child, mainPort and
// adminPort carry the state between these steps, so Launch must come before Client or WaitExit.
extern char** environ;

namespace tarvel {
namespace {

using namespace std::chrono_literals;

std::string HostTempFolder() {
  const char* base = std::getenv("TARVEL_TEST_TMP");
  std::string root = base != nullptr ? base : "/tmp";
  ::mkdir(root.c_str(), 0700);
  std::string pattern = root + "/hostXXXXXX";
  // mkdtemp replaces the six X characters inside pattern itself, so it needs a writable buffer;
  // each call yields a new folder and tests do not see each other's files.
  return ::mkdtemp(pattern.data());
}

std::string ReadAll(const std::string& Path) {
  // Binary mode keeps the carriage returns, which the exact comparison of a log line below depends
  // on.
  std::ifstream file(Path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ServerHostSettings, FileThenEnvironmentAndNoSecretInErrors) {
  const std::string folder = HostTempFolder();
  const std::string path = folder + "/server.conf";
  std::ofstream(path) << "# a comment\nName = Central\nMainPort=13005\n"
                         "ConfigPassword=desde-archivo\nTimeoutMilliseconds=1500\n";
  TServerHostSettings settings;
  std::string error;
  ASSERT_TRUE(settings.ReadFile(path, error)) << error;
  // Read after the file, so 14005 replaces the file's 13005. A variable without the prefix, such
  // as OTHER, is passed over and does not fail the call.
  ASSERT_TRUE(settings.ReadEnvironment({{"TARVEL_SERVER_MAINPORT", "14005"},
                                        {"TARVEL_SERVER_ENCRYPTIONPASSWORD", "clave"},
                                        {"OTHER", "x"}},
                                       error))
      << error;
  EXPECT_EQ(settings.Name, "Central");
  EXPECT_EQ(settings.MainPort, 14005);
  // Neither source names the admin port, so this is the default.
  EXPECT_EQ(settings.AdminPort, 12006);
  EXPECT_EQ(settings.ConfigSettings.Password, "desde-archivo");
  EXPECT_EQ(settings.EncryptionPassword, "clave");
  EXPECT_EQ(settings.Limits.TimeoutMilliseconds, 1500);
  EXPECT_EQ(settings.ConfigSettings.DefaultAdminPassword, "KRSolve");

  // The temporary stream closes at the end of the statement, so the text is on disk before
  // ReadFile opens it. Opening it also truncates the former contents, leaving the unknown key as
  // the one line.
  std::ofstream(path) << "Nombre=x\n";
  EXPECT_FALSE(settings.ReadFile(path, error));
  std::ofstream(path) << "MainPort=doce\n";
  EXPECT_FALSE(settings.ReadFile(path, error));
  // The value is not a number and may be a secret put under the wrong key, so the message must not
  // quote it.
  EXPECT_FALSE(settings.ReadEnvironment({{"TARVEL_SERVER_ADMINPORT", "secreto"}}, error));
  EXPECT_EQ(error.find("secreto"), std::string::npos);
}

TEST(ServerHostLog, RecordsAreNumberedFromOneAndWrittenAsLines) {
  const std::string folder = HostTempFolder();
  TServerLogKeeper log(folder + "/server.log");
  TDataLogRecord record;
  std::memset(&record, 0, sizeof record);
  record.DateTime = 46000.5;  // 2025-12-09 12:00
  record.Category = lcWarning;
  record.EventType = leInvalidLogin;
  // The text is a length-prefixed string: byte 0 holds 13 and the 13 characters follow without a
  // terminator.
  record.Text[0] = 13;
  std::memcpy(record.Text + 1, "Invalid login", 13);
  record.ClientSession = 7;
  log.Append(record);
  EXPECT_EQ(log.Count(), 1);
  EXPECT_EQ(log.Record(1).EventType, leInvalidLogin);
  // A number past the end or below one gives a zeroed record, not an error.
  EXPECT_EQ(log.Record(2).EventType, 0);
  EXPECT_EQ(log.Record(0).EventType, 0);
  EXPECT_EQ(ReadAll(folder + "/server.log"),
            "2025-12-09 12:00:00\tWarning\t12\tInvalid login\t\t\t\t7\r\n");
}

// The memory keeps the latest records only, oldest first and numbered from
// one; the file keeps every record.
TEST(ServerHostLog, TheMemoryKeepsABoundedRingAndTheFileEverything) {
  const std::string folder = HostTempFolder();
  TServerLogKeeper log(folder + "/server.log", 3);
  TDataLogRecord record;
  std::memset(&record, 0, sizeof record);
  for (std::int32_t i = 1; i <= 7; ++i) {
    record.ClientSession = i;
    log.Append(record);
    EXPECT_EQ(log.Count(), std::min(i, 3));
  }
  // Seven records through a ring of three leave 5, 6 and 7, renumbered from one.
  EXPECT_EQ(log.Record(1).ClientSession, 5);
  EXPECT_EQ(log.Record(2).ClientSession, 6);
  EXPECT_EQ(log.Record(3).ClientSession, 7);
  EXPECT_EQ(log.Record(4).ClientSession, 0);
  const std::string all = ReadAll(folder + "/server.log");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 7);
}

// The log file is rotated before a line would take it past its size
// limit, keeping its older generations; the limit is on by default.
TEST(ServerHostLog, TheFileIsRotatedAtItsSizeLimitKeepingItsGenerations) {
  TServerHostSettings settings;
  EXPECT_GT(settings.LogFileMaxSize, 0);
  for (const char* key : {"LogFileMaxSize", "LogFileCount", "MaxPendingAdminConnections",
                          "MaxInflatedBytes"})
    EXPECT_TRUE(settings.Set(key, "7")) << key;
  EXPECT_EQ(settings.LogFileMaxSize, 7);
  const std::string folder = HostTempFolder();
  const std::string path = folder + "/server.log";
  // Three records in memory, 1000 bytes a file and two older generations, hence .1 and .2 but no
  // .3 below.
  TServerLogKeeper log(path, 3, 1000, 2);
  TDataLogRecord record;
  std::memset(&record, 0, sizeof record);
  // The record never changes, so all lines have one length and a file of whole lines is a multiple
  // of it.
  const std::size_t line = TServerLogKeeper::FormatLine(record).size();
  for (int i = 0; i < 100; ++i) log.Append(record);
  for (const std::string& file : {path, path + ".1", path + ".2"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_LE(std::filesystem::file_size(file), 1000u);
    EXPECT_EQ(std::filesystem::file_size(file) % line, 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".3"));
  // A rotated file is as full as whole lines allow: with lines of 30 bytes, say, 1000 / 30 * 30
  // gives 990.
  EXPECT_EQ(std::filesystem::file_size(path + ".1"), 1000 / line * line);
}

// The host program as a child process.
class ServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRemoteSessions();
    folder = HostTempFolder();
  }
  void TearDown() override {
    // The test matters: kill with -1 would signal every process the user may signal. WaitExit sets
    // child back to -1 once it has reaped the process.
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  // Starts the program with the given ports; waits for its port file.
  void Launch(std::int32_t MainPort, std::int32_t AdminPort) {
    // An old port file is removed before the start; otherwise a second Launch could read the first
    // server's ports and return too early.
    const std::string portFile = folder + "/ports";
    ::unlink(portFile.c_str());
    std::ofstream(folder + "/server.conf")
        << "Name=Central\nMainAddress=127.0.0.1\nAdminAddress=127.0.0.1\n"
        << "MainPort=" << MainPort << "\nAdminPort=" << AdminPort << "\n"
        << "ConfigFile=" << folder << "/server.scf\nLockFile=" << folder << "/tarvel.lck\n"
        << "LogFile=" << folder << "/server.log\nPortFile=" << portFile << "\n";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // A secret from the environment.
    env.emplace_back("TARVEL_SERVER_DEFAULTADMINPASSWORD=Segura1");
    std::vector<char*> envp;
    // Pointers are taken only after the last emplace_back, because growth of env may move the
    // strings they point into.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TARVEL_SERVER_PROGRAM;
    std::string flag = "--settings";
    std::string settingsPath = folder + "/server.conf";
    char* argv[] = {program.data(), flag.data(), settingsPath.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream ports(portFile);
      // Both numbers must parse. A file that is absent or half written fails here and is opened
      // afresh 20 ms later.
      if (ports >> mainPort >> adminPort) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "the server did not start";
  }
  // Returns a session that is connected and logged in, encrypted for the admin port only. The
  // tests close it through CloseDataSession.
  TRemoteDataSession* Client(std::int32_t Port, bool Admin) {
    TDataSession* s = nullptr;
    GetDataEngine().StartDataSession(s);
    auto* remote = RemoteSessionOf(s);
    remote->SetIsRemote(true);
    remote->SetAddress("127.0.0.1");
    remote->SetPort(Port);
    remote->SetIsEncrypted(Admin);
    remote->SetUserName("Admin");
    remote->SetPassword("Segura1");
    remote->Connect();
    remote->Login();
    return remote;
  }
  // Gives the exit code after a normal exit, -1 when a signal ended the process and -2 when the
  // time ran out. It polls with WNOHANG so that a server that hangs fails the test without
  // blocking it.
  int WaitExit(std::chrono::seconds Time) {
    const auto end = std::chrono::steady_clock::now() + Time;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -2;
  }

  std::string folder;
  pid_t child = -1;
  std::int32_t mainPort = 0, adminPort = 0;
};

TEST_F(ServerProgramTest, ServesKeepsItsLogAndStopsCleanlyOnSigterm) {
  // Port 0 lets the system choose free ports, so tests can run side by side; the port file tells
  // which ones it chose.
  Launch(0, 0);
  TRemoteDataSession* client = Client(mainPort, false);
  TRemoteDataSession* admin = Client(adminPort, true);
  EXPECT_EQ(admin->GetRemoteServerName(), "Central");
  // Both connections are logged in, yet the count is 1.
  EXPECT_EQ(admin->GetRemoteSessionCount(), 1);
  const std::int32_t count = admin->GetRemoteLogCount();
  EXPECT_GE(count, 4);
  const TRemoteLogRecord first = admin->GetRemoteLogRecord(1);
  // Byte 10 of the record is the text's length and the characters start at byte 11.
  const std::string text(reinterpret_cast<const char*>(first.data() + 11), first[10]);
  // The entries name the ports the system chose.
  EXPECT_EQ(text, "Starting server on address 127.0.0.1 and port " + std::to_string(mainPort));
  client->Logout();
  admin->Logout();
  GetDataEngine().CloseDataSession(client);
  GetDataEngine().CloseDataSession(admin);

  ASSERT_EQ(::kill(child, SIGTERM), 0);
  EXPECT_EQ(WaitExit(20s), 0);
  const std::string log = ReadAll(folder + "/server.log");
  EXPECT_NE(log.find("\tStopping server on address 127.0.0.1 and port " + std::to_string(mainPort) +
                     "\t"),
            std::string::npos);
  EXPECT_NE(log.find("\tLogin\t127.0.0.1\tAdmin\t"), std::string::npos);
  EXPECT_EQ(log.find("Segura1"), std::string::npos);
  EXPECT_NE(log.find("\tStopping admin server on address 127.0.0.1 and port " +
                     std::to_string(adminPort) + "\t"),
            std::string::npos);
}

TEST_F(ServerProgramTest, AKilledServerRestartsOnItsPortsAndForgetsOldSessions) {
  Launch(0, 0);
  const std::int32_t main = mainPort, adminP = adminPort;
  TRemoteDataSession* client = Client(main, false);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ::waitpid(child, nullptr, 0);
  // The process is already reaped, so its number must not be signalled again if the next Launch
  // fails.
  child = -1;
  Launch(main, adminP);
  EXPECT_EQ(mainPort, main);
  // The old session's reconnection is refused; a new connection is served.
  int error = 0;
  try {
    client->Disconnect();
    client->Reconnect();
  } catch (const ETarvelEngineError& e) {
    error = e.ErrorCode;
  }
  EXPECT_EQ(error, TARVEL_REMOTECONNECT);
  TRemoteDataSession* fresh = Client(main, false);
  EXPECT_EQ(fresh->GetRemoteServerName(), "Central");
  fresh->Logout();
  GetDataEngine().CloseDataSession(fresh);
  GetDataEngine().CloseDataSession(client);
}

}  // namespace
}  // namespace tarvel
