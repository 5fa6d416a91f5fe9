// The program as a process of its own, offscreen, on copies of the demo
// company: one instance per user, and the start-up without a company
// file. The program writes each modal window it shows to the file named by
// TARVEL_MODAL_LOG (platform/ui/ModalRun.h) and answers message boxes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

TEST_F(QuenzSistemaProcessTest, WithoutCompanyFileTheInitErrorShowsAndTheProgramEnds) {
  os::testing::TTestFolder empty;
  pid_t pid = Start(empty.Path());
  EXPECT_EQ(WaitEnd(pid, 60s), 0);
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"InitError\tError Inicialización\tLa aplicación no puede ser inicializada"});
}

}  // namespace
}  // namespace tarvel::shell
