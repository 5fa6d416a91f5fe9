// The program as a process of its own, offscreen, on copies of the demo
// company: one instance per user, and the start-up without a company
// file. The program writes each modal window it shows to the file named by
// TARVEL_MODAL_LOG (platform/ui/ModalRun.h) and answers message boxes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/data/DemoCompany_testutil.h"

extern char** environ;

namespace tarvel::shell {
namespace {

using namespace std::chrono_literals;

class QuenzSistemaProcessTest : public testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    runtime = folder / "runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    log = folder / "modal.log";
  }
  void TearDown() override {
    for (pid_t pid : started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    DemoCompanyFixture::TearDown();
  }

  // Starts the program with Folder as its current folder.
  pid_t Start(const std::string& Folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string v = *e;
      if (v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TARVEL_MODAL_LOG=" + log);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = QUENZSISTEMA_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(Folder.c_str()) != 0) ::_exit(127);
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
    if (pid > 0) started.push_back(pid);
    return pid;
  }
  // Waits for the process to end; its exit code, or -1 when it did not end
  // in time.
  int WaitEnd(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(started, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  std::vector<std::string> LogLines() const {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits until the log has Count lines.
  bool WaitLog(std::size_t count, std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (LogLines().size() >= count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::erase(started, pid);
  }

  // Runs this test program again as the program's own process (the case
  // QuenzSistemaByKeys.LogsInAndLeaves, QuenzSistemaProgram_test.cpp) on the
  // copy, offscreen on a screen Width x Height with window frames, leaving by
  // Leave ("Salir" or "Esc"). The sanitizers write what they find to files
  // "sanitizer.*" of the copy's folder; the process's own output goes to
  // Output. Returns its exit code, -1 when it did not end in time.
  int RunByKeys(const std::string& Leave, int Width, int Height, const std::string& Picture, std::string& Output) {
    const std::string config = folder / ("screen-" + std::to_string(Width) + ".json");
    std::ofstream(config) << "{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"Pantalla\", \"x\": 0, "
                             "\"y\": 0, \"width\": "
                          << Width << ", \"height\": " << Height
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    const std::string out = folder / ("child-" + Leave + ".out");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string v = *e;
      // GoogleTest's settings (a shard of a sharded run among them) are the
      // parent's: the child runs its one case whatever they say.
      if (v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
          v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("GTEST_", 0) == 0)
        continue;
      env.push_back(v);
    }
    auto options = [&](const char* name) {
      const char* given = std::getenv(name);
      std::string v = std::string(name) + "=" + (given && *given ? std::string(given) + ":" : std::string());
      return v + "log_path=" + (folder / "sanitizer");
    };
    env.push_back(options("ASAN_OPTIONS"));
    env.push_back(options("UBSAN_OPTIONS"));
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("QT_QPA_PLATFORM=offscreen:configfile=" + config);
    env.push_back("TARVEL_CHILD_LEAVE=" + Leave);
    env.push_back("TARVEL_CHILD_PICTURE=" + Picture);
    env.push_back("TARVEL_CHILD_SCREENS=" + (std::filesystem::current_path() / "screens").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=QuenzSistemaByKeys.LogsInAndLeaves";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::chdir(folder.Path().c_str()) != 0) ::_exit(127);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execve(self.c_str(), argv, envp.data());
      ::_exit(127);
    }
    if (pid > 0) started.push_back(pid);
    const int code = WaitEnd(pid, 120s);
    std::ifstream in(out);
    Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return code;
  }

  std::string runtime;
  std::string log;
  std::vector<pid_t> started;
};

const std::string kLoginLine = "QuenzPasswordForm\tAcceso Restringido\t";

TEST_F(QuenzSistemaProcessTest, ASecondStartEndsAtOnceAndAfterTheFirstIsKilledTheNextStarts) {
  pid_t first = Start(folder.Path());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitLog(1, 60s)) << "the first start shows the log-in window";
  EXPECT_EQ(LogLines(), std::vector<std::string>{kLoginLine});

  pid_t second = Start(folder.Path());
  EXPECT_EQ(WaitEnd(second, 60s), 0) << "a second start ends by itself";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(LogLines().size(), 1u) << "showing nothing";
  EXPECT_EQ(::kill(first, 0), 0) << "the first keeps running";

  Kill(first);  // it never releases the lock itself
  pid_t third = Start(folder.Path());
  ASSERT_TRUE(WaitLog(2, 60s)) << "the next start shows the log-in window";
  EXPECT_EQ(LogLines()[1], kLoginLine);
  Kill(third);
}

// The program logs in by keys, shows its main window whole on screens of
// 1280 x 900 and 1024 x 768, and ends by "Salir" and by Esc without a word
// from the sanitizers (no database is left to close while the libraries
// unload).
TEST_F(QuenzSistemaProcessTest, LeavingBySalirOrEscEndsWithoutSanitizerReports) {
  struct Case {
    const char* Leave;
    int Width, Height;
    const char* Picture;
  } cases[] = {{"Salir", 1280, 900, "QuenzSistema_main_1280x900"}, {"Esc", 1024, 768, "QuenzSistema_main_1024x768"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Leave);
    std::string output;
    EXPECT_EQ(RunByKeys(c.Leave, c.Width, c.Height, c.Picture, output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
      std::ifstream in(entry.path());
      ADD_FAILURE() << entry.path() << ":\n" << std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
}

// `make run`'s script speaks Spanish to the program's users: its last line
// before the program starts names the log-in, and while the program runs
// (its lock is held) a second run says so in one line and starts nothing.
TEST_F(QuenzSistemaProcessTest, RunScriptSpeaksSpanishAndSaysWhenTheProgramIsRunning) {
  const std::string build = folder / "build";
  auto fake = [&](const std::string& path, const std::string& line) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\necho '" << line << "'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  };
  fake(build + "/app/QuenzSistema/QuenzSistema", "programa iniciado");
  fake(build + "/app/CrearEmpresaDemo/CrearEmpresaDemo", "  usuario: demo, clave: DEMO");
  auto run = [&] {
    const std::string out = folder / "run.out";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR='" + runtime + "' XDG_DATA_HOME='" +
                                (folder / "datos") + "' QT_QPA_PLATFORM=offscreen bash '" RUN_PROGRAM_SCRIPT "' '" +
                                build + "' > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(run(), (std::vector<std::string>{"  usuario: demo, clave: DEMO",
                                             "Acceso: el usuario indicado arriba con la clave DEMO.",
                                             "programa iniciado"}));

  const std::string lock = runtime + "/MUTEXSISTEMA";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(run(), std::vector<std::string>{"El programa ya está en ejecución: use la ventana que ya está abierta."});
  ::close(fd);
}

TEST_F(QuenzSistemaProcessTest, WithoutCompanyFileTheInitErrorShowsAndTheProgramEnds) {
  os::testing::TTestFolder empty;
  pid_t pid = Start(empty.Path());
  EXPECT_EQ(WaitEnd(pid, 60s), 0);
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"InitError\tError Inicialización\tLa aplicación no puede ser inicializada"});
}

}  // namespace
}  // namespace tarvel::shell
