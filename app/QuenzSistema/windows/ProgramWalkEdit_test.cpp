// The walk's edit pass (ProgramWalkEdit_testutil.h): each shard runs this
// test program again as a child process (the case ProgramWalkEditChild.Walks)
// on a fresh copy of the demo company, logged in by keys: the child walks
// its share of the main menu's items as the program walk does, listing the
// windows with a record cycle it reaches, then runs the edit cases in each.
// The walk opens the items' windows only (every window with a record cycle
// that the whole walk reaches is one of them); TARVEL_LONG_TESTS=1 walks
// the whole program, as the program walk does, to find them. The
// shard fails on a failed check, a sanitizer report, or the child's ending
// before the pass's end (the case that was running is named, and the pass
// runs again without it).
//
// One shard:  ctest -R 'ProgramWalkEdit/EditShard.Walks/0' -V
// The windows of some paths only (the walk's paths, one a line):
//   TARVEL_WALK_ONLY='item:Sistema_MenuClasificacion' ./tarvel_program_windows_tests \
//     --gtest_filter='ProgramWalkEdit/EditShard.Walks/0'
// TARVEL_WALK_KEEP=1 keeps the journal (in the shard's temporary folder).

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalkEdit_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"
#include "app/QuenzSistema/windows/WalkCompany_testutil.h"
#include "app/reports/core/ReportLibrary.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/TestSupport.h"

extern char** environ;

namespace tarvel::program::testing::walk_edit {
namespace {

using namespace std::chrono_literals;

constexpr int kEditShards = 4;
constexpr auto kChildLimit = std::chrono::seconds(900);
constexpr int kMostRuns = 4;

std::vector<std::string> Split(const std::string& Line) {
  std::vector<std::string> fields;
  std::stringstream in(Line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

std::vector<std::string> Lines(const std::string& File) {
  std::ifstream in(File);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the child; its exit code, 128 + signal, or -1 after the limit.
int RunChild(const std::string& Folder, int Shard, const std::string& Journal, const std::string& SkipFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("TARVEL_WALK_", 0) == 0 ||
        v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("GTEST_", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
      continue;
    env.push_back(v);
  }
  auto options = [&](const char* name) {
    const char* given = std::getenv(name);
    std::string v = std::string(name) + "=" + (given && *given ? std::string(given) + ":" : std::string());
    return v + "log_path=" + Folder + "/sanitizer";
  };
  env.push_back(options("ASAN_OPTIONS"));
  env.push_back(options("UBSAN_OPTIONS"));
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_RUNTIME_DIR=" + Folder);
  env.push_back("TARVEL_WALK_EDIT_JOURNAL=" + Journal);
  env.push_back("TARVEL_WALK_SHARD=" + std::to_string(Shard));
  env.push_back("TARVEL_WALK_SHARDS=" + std::to_string(kEditShards));
  env.push_back("TARVEL_WALK_SKIP=" + SkipFile);
  if (const char* only = std::getenv("TARVEL_WALK_ONLY")) env.push_back(std::string("TARVEL_WALK_ONLY=") + only);
  if (WalkOnShellDemo()) env.push_back("TARVEL_WALK_DEMO=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=ProgramWalkEditChild.Walks";
  std::string out = Folder + "/child.out";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    FILE* f = std::freopen(out.c_str(), "a", stdout);
    if (f) ::dup2(::fileno(stdout), 2);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return -2;
  const auto end = std::chrono::steady_clock::now() + kChildLimit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

class EditShard : public ::testing::TestWithParam<int> {};

TEST_P(EditShard, Walks) {
  const int shard = GetParam();
  const char* tmp = std::getenv("TARVEL_TEST_TMP");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/walkedit-" + std::to_string(shard) + "-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  const std::string skipFile = folder + "/skip.txt";
  std::ofstream(skipFile).flush();

  std::vector<std::string> lines;
  for (int run = 0; run < kMostRuns; ++run) {
    const std::string journal = folder + "/journal-" + std::to_string(run) + ".txt";
    const int code = RunChild(folder, shard, journal, skipFile);
    const std::vector<std::string> got = Lines(journal);
    lines.insert(lines.end(), got.begin(), got.end());
    const bool ended = !got.empty() && Split(got.back()).front() == "PASSEND";
    if (ended && code == 0) break;
    if (ended) {
      ADD_FAILURE() << "the pass ended but the process returned " << code << " (see " << folder << "/child.out)";
      break;
    }
    // The case, or the walk's path, that was running when the process ended.
    // After the walk's END only cases run (their windows opened by STEP).
    std::string dead, skip;
    bool walkEnded = false;
    for (const std::string& line : got) walkEnded = walkEnded || Split(line).front() == "END";
    for (auto it = got.rbegin(); it != got.rend() && dead.empty(); ++it) {
      const auto f = Split(*it);
      if (f.size() >= 3 && f[0] == "CASE") {
        dead = f[1] + ", " + f[2];
        skip = f[1] + " " + f[2];
      } else if (!walkEnded && f.size() >= 2 && (f[0] == "ACTION" || f[0] == "STEP")) {
        dead = skip = f[1];
      }
    }
    ADD_FAILURE() << "the program ended (" << (code == -1 ? std::string("no end within the time limit") : "code " + std::to_string(code))
                  << ") during: " << (dead.empty() ? std::string("the start") : dead) << " (see " << folder << "/child.out)";
    if (skip.empty()) break;
    std::ofstream(skipFile, std::ios::app) << skip << '\n';
  }

  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    if (report.find("ERROR:") == std::string::npos && report.find("runtime error") == std::string::npos &&
        report.find("WARNING:") == std::string::npos)
      continue;
    ADD_FAILURE() << "sanitizer report " << entry.path().filename() << ":\n" << report.substr(0, 6000);
  }

  std::size_t windows = 0, cases = 0;
  for (const std::string& line : lines) {
    const auto f = Split(line);
    if (f.empty()) continue;
    if (f[0] == "CYCLE" && f.size() >= 4) {
      ++windows;
      std::cout << "[ProgramWalkEdit] " << f[1] << " (" << f[2] << ")  <-  " << f[3] << "\n";
    } else if (f[0] == "CASE") {
      ++cases;
    } else if (f[0] == "NOTE" || f[0] == "SKIP") {
      std::cout << "[ProgramWalkEdit] " << line << "\n";
    } else if (f[0] == "FAIL" && f.size() >= 3) {
      ADD_FAILURE() << f[2] << " at " << f[1];
    }
  }
  std::cout << "[ProgramWalkEdit] shard " << shard << ": " << windows << " windows with a record cycle, " << cases
            << " cases\n";
  if (!::testing::Test::HasFailure() && std::getenv("TARVEL_WALK_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(ProgramWalkEdit, EditShard, ::testing::Range(0, kEditShards));

// The pass inside the child process.
class ProgramWalkEditChild : public ProgramWalkCompanyFixture {
 protected:
  void SetUp() override {
    if (std::getenv("TARVEL_WALK_EDIT_JOURNAL") == nullptr) GTEST_SKIP() << "started by the ProgramWalkEdit shards only";
    ProgramWalkCompanyFixture::SetUp();
  }
  void TearDown() override {
    if (std::getenv("TARVEL_WALK_EDIT_JOURNAL") != nullptr) ProgramSessionFixture::TearDown();
  }
};

TEST_F(ProgramWalkEditChild, Walks) {
  const std::string journal = std::getenv("TARVEL_WALK_EDIT_JOURNAL");
  TEditPass pass(journal);
  TWalkOptions options;
  options.Journal = journal;
  options.Shard = std::atoi(std::getenv("TARVEL_WALK_SHARD") ? std::getenv("TARVEL_WALK_SHARD") : "0");
  options.Shards = std::max(1, std::atoi(std::getenv("TARVEL_WALK_SHARDS") ? std::getenv("TARVEL_WALK_SHARDS") : "1"));
  std::set<std::string> skipCases;
  if (const char* skip = std::getenv("TARVEL_WALK_SKIP"))
    for (const std::string& line : Lines(skip))
      if (!line.empty()) {
        // A walk's path, or "<class> <case>".
        if (line.rfind("item:", 0) == 0) options.Skip.insert(line);
        else skipCases.insert(line);
      }
  if (const char* only = std::getenv("TARVEL_WALK_ONLY")) {
    std::stringstream in(only);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) options.Only.push_back(line);
  }
  // The main menu's windows; the whole walk in the long form.
  const char* longTests = std::getenv("TARVEL_LONG_TESTS");
  options.TakeActions = longTests != nullptr && std::string(longTests) == "1";
  options.Checks.push_back(pass.Discover());
  options.Boxes = pass.Boxes();
  reports::InstallDesignerLauncher();
  shell::TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_FALSE(HasFailure()) << "the program did not start";
  TProgramWalker walker(main, *clock, options);
  walker.Run();
  pass.Run(walker, skipCases);
  std::ofstream(journal, std::ios::app) << "PASSEND\n";
}

}  // namespace
}  // namespace tarvel::program::testing::walk_edit
