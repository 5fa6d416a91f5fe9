/*
 * Runs a real server process for tests and gives them sessions that work the same way on a local
 * folder or through that server. The host writes a settings file into its own temporary folder,
 * forks the program and polls a port file until the server has published its two ports. Databases
 * are registered through short-lived administrative sessions, and a session object then opens its
 * database by name on the host or by path in this process. Teardown runs the other way: second
 * session, directory, session, database, host.
 */
#include "engine/server/SessionKind_testutil.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

extern char** environ;

namespace tarvel::testing {

namespace {

using namespace std::chrono_literals;

// The environment variable wins over the path built in by the macro; an empty variable counts as
// unset. With neither there is nothing to launch, so this throws.
std::string ProgramPath() {
  const char* fromEnvironment = std::getenv("TARVEL_SERVER_PROGRAM");
  if (fromEnvironment != nullptr && *fromEnvironment) return fromEnvironment;
#ifdef TARVEL_SERVER_PROGRAM
  return TARVEL_SERVER_PROGRAM;
#else
  throw std::runtime_error("TARVEL_SERVER_PROGRAM is not set");
#endif
}

std::string NewTempFolder(const char* Prefix) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  // mkdtemp replaces the six X in place, so the pattern must be a writable string; the prefix
  // "host" gives a folder such as /tmp/host-aB3xYz. It makes just the last folder, hence
  // create_directories first.
  std::string pattern = (base / (std::string(Prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string ReadFile(const std::string& Path) {
  std::vector<std::uint8_t> bytes;
  os::ReadWholeFile(Path, bytes, os::DefaultFileSystem());
  return std::string(bytes.begin(), bytes.end());
}

// May be called repeatedly: the engine is initialised just when it is not already, which also
// covers a test that has reset it.
void EnsureEngine() {
  InstallRemoteSessions();
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
}

TRemoteDataSession* NewRemoteSession(std::int32_t Port, bool Encrypted,
                                     const std::string& UserName, const std::string& Password) {
  EnsureEngine();
  TDataSession* session = nullptr;
  GetDataEngine().StartDataSession(session);
  TRemoteDataSession* remote = RemoteSessionOf(session);
  try {
    remote->SetIsRemote(true);
    remote->SetAddress("127.0.0.1");
    remote->SetPort(Port);
    remote->SetIsEncrypted(Encrypted);
    remote->SetUserName(UserName);
    remote->SetPassword(Password);
    remote->Connect();
    remote->Login();
  } catch (...) {
    // The caller gets no pointer when connecting or logging in fails, so the half-made session has
    // to be closed here.
    GetDataEngine().CloseDataSession(session);
    throw;
  }
  return remote;
}

// Logging out raises when the host is already gone; that error is dropped so that the engine still
// closes its side of the session.
void EndRemoteSession(TRemoteDataSession* Session) {
  try {
    Session->Logout();
  } catch (...) {
  }
  GetDataEngine().CloseDataSession(Session);
}

std::atomic<int> DatabaseCounter{0};

}  // namespace

std::string SessionKindName(const ::testing::TestParamInfo<TSessionKind>& Info) {
  return Info.param == TSessionKind::Local ? "Local" : "Remote";
}

// ---- the host ----------------------------------------------------------------------------

TTestServerHost& TTestServerHost::Shared() {
  // The first call launches the host, and the host dies with the thread that launched it, so that
  // thread must outlive the tests that use it.
  static TTestServerHost host;
  return host;
}

TTestServerHost::TTestServerHost(const std::map<std::string, std::string>& Settings,
                                 const std::vector<std::string>& Environment,
                                 const std::string& Program)
    : FSettings(Settings),
      FEnvironment(Environment),
      FProgram(Program),
      FFolder(NewTempFolder("host")),
      FOwner(::getpid()) {
  EnsureEngine();
  Launch();
}

TTestServerHost::~TTestServerHost() {
  // A forked child of the test process inherits this object; without the check its exit would stop
  // the parent's host and delete its folder.
  if (::getpid() != FOwner) return;
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

// Starts the program and returns once it has published its ports. The old port file is removed
// first, or a restart would read the previous run's ports and return before the new server
// listens.
void TTestServerHost::Launch() {
  const std::string portFile = FFolder + "/ports";
  ::unlink(portFile.c_str());
  {
    std::ofstream settings(FFolder + "/server.conf");
    // Ports read from an earlier launch are written back here, which is how Restart asks for the
    // same ones. The inner block closes the stream, so the file is complete before the fork.
    settings << "Name=Pruebas\nMainAddress=127.0.0.1\nAdminAddress=127.0.0.1\n"
             << "MainPort=" << FMainPort << "\nAdminPort=" << FAdminPort << "\n"
             << "MainThreadCacheSize=2\n"
             << "ConfigFile=" << FFolder << "/server.scf\n"
             << "LogFile=" << FFolder << "/server.log\nPortFile=" << portFile << "\n";
    for (const auto& [key, value] : FSettings) settings << key << "=" << value << "\n";
  }
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::string program = FProgram.empty() ? ProgramPath() : FProgram;
  std::string flag = "--settings";
  std::string settingsPath = FFolder + "/server.conf";
  char* argv[] = {program.data(), flag.data(), settingsPath.data(), nullptr};
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TARVEL_SERVER_", 14) != 0) environment.emplace_back(*e);
  // The extra variables first: getenv takes the first match.
  environment.insert(environment.begin(), FEnvironment.begin(), FEnvironment.end());
  // These pointers lead into the strings of environment, so they are taken after the last
  // insertion; a later change to that vector could leave them dangling.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string errorPath = FFolder + "/stderr.txt";
  const int errorFile = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child == 0) {
    // Dies with the thread that started it; a test process that crashes
    // leaves no host behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come; a changed parent id
    // reveals that case.
    if (::getppid() != parent) ::_exit(127);
    if (errorFile >= 0) {
      ::dup2(errorFile, 1);
      ::dup2(errorFile, 2);
    }
    // No descriptor of the test process (open tables hold byte-range locks
    // on theirs) may live on in the host.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (errorFile >= 0) ::close(errorFile);
  if (child < 0) throw std::runtime_error("fork failed");
  FPid = child;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream ports(portFile);
    std::int32_t main = 0, admin = 0;
    // Both numbers must be readable; a file holding just the first fails the test and is read
    // again 10 ms later.
    if (ports >> main >> admin) {
      FMainPort = main;
      FAdminPort = admin;
      return;
    }
    int status = 0;
    // A child that exits early is reaped here, and FPid is cleared so that a later Kill cannot
    // signal a reused process id. Its error output goes into the exception.
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      throw std::runtime_error("the server host did not start: " + ReadFile(errorPath));
    }
    std::this_thread::sleep_for(10ms);
  }
  Kill();
  throw std::runtime_error("the server host did not start in time");
}

// Waits until the process is reaped, so it is gone on return. The folder and port numbers stay,
// ready for Restart.
void TTestServerHost::Kill() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  FPid = -1;
}

void TTestServerHost::Restart() {
  if (FPid > 0) Stop();
  Launch();
}

// Returns the exit code of an orderly end, or -1 when nothing was running, a signal ended the
// process, or it outlasted 20 seconds and had to be killed.
int TTestServerHost::Stop() {
  if (FPid <= 0) return -1;
  ::kill(FPid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  Kill();
  return -1;
}

TRemoteDataSession* TTestServerHost::Connect(const std::string& UserName,
                                             const std::string& Password) {
  TRemoteDataSession* session = NewRemoteSession(FMainPort, false, UserName, Password);
  try {
    session->SetLockRetries(2);
    session->SetLockWait(2);
  } catch (...) {
    EndRemoteSession(session);
    throw;
  }
  return session;
}

TRemoteDataSession* TTestServerHost::ConnectAdmin() {
  return NewRemoteSession(FAdminPort, true, kAdminName, kAdminPassword);
}

void TTestServerHost::WithAdmin(const std::function<void(TRemoteDataSession&)>& Work) {
  // A session of its own each time: one kept between calls would not
  // outlive an engine reset, a forked child or a host restart.
  std::lock_guard<std::recursive_mutex> lock(FAdminSection);
  TRemoteDataSession* admin = ConnectAdmin();
  try {
    Work(*admin);
  } catch (...) {
    EndRemoteSession(admin);
    throw;
  }
  EndRemoteSession(admin);
}

void TTestServerHost::AddDatabase(const std::string& DatabaseName, const std::string& PathText) {
  WithAdmin([&](TRemoteDataSession& Admin) { Admin.AddRemoteDatabase(DatabaseName, "", PathText); });
}

void TTestServerHost::DeleteDatabase(const std::string& DatabaseName) {
  WithAdmin([&](TRemoteDataSession& Admin) { Admin.DeleteRemoteDatabase(DatabaseName); });
}

void TTestServerHost::AddUser(const std::string& UserName, const std::string& Password,
                              const std::string& DatabaseName, std::uint32_t Rights) {
  WithAdmin([&](TRemoteDataSession& Admin) {
    Admin.AddRemoteUser(UserName, Password, "", false, 10);
    Admin.AddRemoteDatabaseUser(DatabaseName, UserName, Rights);
  });
}

std::int64_t TTestServerHost::Status(const std::string& Key) const {
  if (FPid <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of the match, so a key that merely begins another key does not fit. For
    // "Threads:" followed by a tab and 5, strtoll skips the tab and gives 5; a trailing unit such
    // as kB is ignored.
    if (line.compare(0, Key.size() + 1, Key + ":") == 0)
      return std::strtoll(line.c_str() + Key.size() + 1, nullptr, 10);
  }
  return -1;
}

// ---- databases and sessions -----------------------------------------------------------

TKindDatabase::TKindDatabase(TSessionKind Kind, TTestServerHost* Host)
    : FKind(Kind), FName("Prueba" + std::to_string(++DatabaseCounter)) {
  if (Kind == TSessionKind::Remote) {
    FHost = Host != nullptr ? Host : &TTestServerHost::Shared();
    FHost->AddDatabase(FName, FFolder.PathText());
  }
}

TKindDatabase::~TKindDatabase() {
  // A host that was stopped or killed cannot be asked to delete anything, and a destructor must
  // not throw, so both cases pass silently.
  if (FHost == nullptr || !FHost->Running()) return;
  try {
    FHost->DeleteDatabase(FName);
  } catch (...) {
  }
}

TKindSession::TKindSession(TSessionKind Kind, TTestServerHost* Host)
    : FOwned(std::make_unique<TKindDatabase>(Kind, Host)), FDatabase(FOwned.get()) {
  Open();
}

TKindSession::TKindSession(TKindDatabase& Database) : FDatabase(&Database) { Open(); }

// A remote session opens the database by name with an empty path, since the host was given the
// folder at registration. A local one passes the folder itself and needs a private directory of
// its own.
void TKindSession::Open() {
  if (FDatabase->IsRemote()) {
    FSession = FDatabase->Host()->Connect();
  } else {
    EnsureEngine();
    FPrivate = std::make_unique<testutil::TTableFolder>();
    GetDataEngine().StartDataSession(FSession);
    FSession->SetLockRetries(2);
    FSession->SetLockWait(2);
    FSession->SetPrivateDirectory(FPrivate->PathText());
  }
  try {
    FDirectory = FSession->OpenDataDirectory(
        FDatabase->Name(), FDatabase->IsRemote() ? std::string() : FDatabase->Folder().PathText(),
        false, false, true);
  } catch (...) {
    // The destructor does not run when a constructor throws, so a failed open has to end the
    // session here.
    if (FDatabase->IsRemote()) EndRemoteSession(RemoteSessionOf(FSession));
    else GetDataEngine().CloseDataSession(FSession);
    throw;
  }
}

TKindSession::~TKindSession() {
  // The second session works on the same database, which this object may own, so it must end
  // before anything else is taken down.
  FOther.reset();
  try {
    FSession->CloseDataDirectory(FDirectory, false);
  } catch (...) {
  }
  if (FDatabase->IsRemote()) EndRemoteSession(RemoteSessionOf(FSession));
  else GetDataEngine().CloseDataSession(FSession);
}

// Opened on first use and kept, so repeated calls give the same session. It borrows the database
// and does not create another.
TKindSession& TKindSession::Other() {
  if (FOther == nullptr) FOther = std::make_unique<TKindSession>(*FDatabase);
  return *FOther;
}

}  // namespace tarvel::testing
