#pragma once
// Sessions of either kind for tests: one table of cases, written once, runs
// on a local session and on a session of a database server host process.
//
//   class ThingTest : public ::testing::TestWithParam<TSessionKind> {};
//   TEST_P(ThingTest, Works) {
//     TKindSession s(GetParam());
//     TDataCursor cursor(&s.Directory(), false);   // local or remote alike
//     ...
//   }
//   INSTANTIATE_TEST_SUITE_P(Kinds, ThingTest, kBothSessionKinds, SessionKindName);
//
// Remote means: the program TarvelServer (path TARVEL_SERVER_PROGRAM, set
// by CMake for this library; the environment variable of the same name
// wins) runs as a child process listening on 127.0.0.1 at ports the system
// chose, with its configuration in a fresh temporary folder. One host
// serves the whole test process (TTestServerHost::Shared, started on first
// use, stopped when the process exits, killed with it when it dies); each
// TKindDatabase registers a database of its own under a new name on it.
//
// The database folder lies on this machine either way, so a test may look
// at its files directly (Folder()).
//
// Threads and processes: use the shared host first from the main thread
// (the host dies with the thread that started it). A forked child process
// may use TTestServerHost::Shared() to make sessions of its own (Connect);
// only the process that started the host stops it.

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/RemoteSession.h"

namespace tarvel::testing {

enum class TSessionKind { Local, Remote };

// "Local" or "Remote": the test-name suffix for INSTANTIATE_TEST_SUITE_P.
std::string SessionKindName(const ::testing::TestParamInfo<TSessionKind>& Info);
inline const auto kBothSessionKinds =
    ::testing::Values(TSessionKind::Local, TSessionKind::Remote);

// A TarvelServer child process. The administrator is kAdminName /
// kAdminPassword and holds every right on every database.
class TTestServerHost {
 public:
  static constexpr const char* kAdminName = "Admin";
  static constexpr const char* kAdminPassword = "KRSolve";

  // The host of this test process, started on first use.
  static TTestServerHost& Shared();

  // A host of its own (crash tests that kill it); Settings are extra
  // "Key=Value" lines of the host's settings file (ServerHost.h), e.g.
  // {"DeadSessionTimerMilliseconds", "200"}; Environment: extra
  // "NAME=value" variables of the host process (e.g. sanitizer options);
  // Program: another host program taking the same settings file (empty:
  // TarvelServer). Started at once.
  explicit TTestServerHost(const std::map<std::string, std::string>& Settings = {},
                           const std::vector<std::string>& Environment = {},
                           const std::string& Program = {});
  // Stops the host (SIGTERM, then SIGKILL after 20 s) and removes its folder,
  // when this process started it.
  ~TTestServerHost();
  TTestServerHost(const TTestServerHost&) = delete;
  TTestServerHost& operator=(const TTestServerHost&) = delete;

  std::int32_t MainPort() const { return FMainPort; }
  std::int32_t AdminPort() const { return FAdminPort; }
  pid_t Pid() const { return FPid; }
  // The host's own folder (configuration, lock and log file "server.log").
  const std::string& Folder() const { return FFolder; }

  // Registers DatabaseName for the folder of engine path text PathText;
  // DeleteDatabase removes the registration (files stay).
  void AddDatabase(const std::string& DatabaseName, const std::string& PathText);
  void DeleteDatabase(const std::string& DatabaseName);
  // Adds a user (no administrator) holding Rights (bit n: right n) on
  // DatabaseName.
  void AddUser(const std::string& UserName, const std::string& Password,
               const std::string& DatabaseName, std::uint32_t Rights);

  // A new session of this process's engine, connected to the main port and
  // logged in; the caller ends it with Logout and
  // GetDataEngine().CloseDataSession. Lock retries are short (2 x 2 ms), as
  // in the local test sessions.
  TRemoteDataSession* Connect(const std::string& UserName = kAdminName,
                              const std::string& Password = kAdminPassword);
  // A session logged in on the administration port (enciphered).
  TRemoteDataSession* ConnectAdmin();
  // Runs Work on a new administrative session, ended afterwards.
  void WithAdmin(const std::function<void(TRemoteDataSession&)>& Work);

  // Crash tests: ends the host at once (SIGKILL); Restart starts it again
  // on the same ports with the same configuration; Stop ends it with
  // SIGTERM and answers its exit status (0: a clean stop; the sanitizers'
  // findings, such as leaks, make it non-zero; -1: it had to be killed or
  // was not running).
  void Kill();
  void Restart();
  int Stop();
  bool Running() const { return FPid > 0; }

  // A figure of the host's /proc/<pid>/status ("Threads", "VmRSS" in kB);
  // -1 when it cannot be read.
  std::int64_t Status(const std::string& Key) const;

 private:
  void Launch();

  std::map<std::string, std::string> FSettings;
  std::vector<std::string> FEnvironment;
  std::string FProgram;
  std::string FFolder;
  pid_t FPid = -1;
  pid_t FOwner = -1;
  std::int32_t FMainPort = 0;
  std::int32_t FAdminPort = 0;
  std::recursive_mutex FAdminSection;
};

// A fresh database folder; for Remote also registered under a new name on
// a host (the shared one unless given). The local name is the same.
class TKindDatabase {
 public:
  explicit TKindDatabase(TSessionKind Kind, TTestServerHost* Host = nullptr);
  ~TKindDatabase();
  TKindDatabase(const TKindDatabase&) = delete;
  TKindDatabase& operator=(const TKindDatabase&) = delete;

  TSessionKind Kind() const { return FKind; }
  bool IsRemote() const { return FKind == TSessionKind::Remote; }
  const testutil::TTableFolder& Folder() const { return FFolder; }
  const std::string& Name() const { return FName; }
  // The host serving it; null when Local.
  TTestServerHost* Host() const { return FHost; }

 private:
  TSessionKind FKind;
  TTestServerHost* FHost = nullptr;
  testutil::TTableFolder FFolder;
  std::string FName;
};

// A session and its open database directory on a fresh database, of
// either kind. Local sessions have lock retries 2 x 2 ms and a private
// folder of their own; remote ones are logged in as the administrator with
// the same retries (their private folder is the server's).
class TKindSession {
 public:
  explicit TKindSession(TSessionKind Kind, TTestServerHost* Host = nullptr);
  // A session of the database's kind on an existing database (another user
  // of it; in a forked child process, a client of its own).
  explicit TKindSession(TKindDatabase& Database);
  ~TKindSession();
  TKindSession(const TKindSession&) = delete;
  TKindSession& operator=(const TKindSession&) = delete;

  TSessionKind Kind() const { return FDatabase->Kind(); }
  bool IsRemote() const { return FDatabase->IsRemote(); }
  TDataSession& Session() { return *FSession; }
  // The remote client; null when Local.
  TRemoteDataSession* Remote() { return IsRemote() ? RemoteSessionOf(FSession) : nullptr; }
  TDataDirectory& Directory() { return *FDirectory; }
  TKindDatabase& Database() { return *FDatabase; }
  const testutil::TTableFolder& Folder() const { return FDatabase->Folder(); }

  // Another session of the same kind on the same database, with its own
  // directory (a second user of it in this process). Owned by this object.
  TKindSession& Other();

 private:
  void Open();

  std::unique_ptr<TKindDatabase> FOwned;
  TKindDatabase* FDatabase = nullptr;
  std::unique_ptr<testutil::TTableFolder> FPrivate;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TKindSession> FOther;
};

}  // namespace tarvel::testing
