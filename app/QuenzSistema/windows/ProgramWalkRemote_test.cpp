// The program walked once more with the demo company in client/server
// mode: each run of the child gets a database server process of its own
// (started here, on writable databases over the child's copy of the demo
// company), the company record is switched to the server as the company
// file window does, and the walk reaches every window class the local walk
// reaches (RemoteWalkClasses, ProgramWalkRemote_testutil.h: each class by
// the path that first reaches it; the local walk fails on a class missing
// there), opening each once without taking its actions. A shard fails as the local
// walk does (ProgramWalk_test.cpp): the child's ending, a sanitizer report,
// a failed check, an unexpected message; and on a window reached while the
// program's session is not the server's.
//
// One shard:   ctest -R 'ProgramWalkRemote/RemoteShard.Walks/1' -V
// One path (a single shell line):
//   TARVEL_WALK_ONLY='item:Sistema_MenuUsuarios > button:B_Info' ./tarvel_program_windows_tests --gtest_filter='ProgramWalkRemote/RemoteShard.Walks/0'

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalkRemote_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"
#include "app/QuenzSistema/windows/WalkCompany_testutil.h"
#include "app/reports/ui/ReportLibrary.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Strings.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRemoteShards = 2;
constexpr const char* kAdminPassword = "Clave7";


// The paths of Shard's share of the classes, one a line.
std::string ShardPaths(int Shard) {
  std::string only;
  const auto& classes = RemoteWalkClasses();
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (static_cast<int>(i % kRemoteShards) == Shard) only += std::string(classes[i].Path) + "\n";
  return only;
}

class RemoteShard : public ::testing::TestWithParam<int> {};

TEST_P(RemoteShard, Walks) {
  const char* only = std::getenv("TARVEL_WALK_ONLY");
  pid_t server = 0;
  TWalkRun run;
  run.Name = "walk-remote";
  run.Child = "ProgramWalkRemoteChild.Walks";
  run.Shards = kRemoteShards;
  run.Before = [&server](const std::string& Folder) {
    const fs::path home = fs::path(Folder) / "server";
    fs::create_directories(home);
    std::int32_t mainPort = 0, adminPort = 0;
    std::vector<std::string> env;
    if (!shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, home, kAdminPassword, server, mainPort,
                                            adminPort)) {
      ADD_FAILURE() << "the server did not start";
      return env;
    }
    env.push_back("TARVEL_WALK_SERVER=" + std::to_string(mainPort) + ":" + std::to_string(adminPort));
    return env;
  };
  run.After = [&server] {
    if (server <= 0) return;
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    server = 0;
  };
  WalkInChildren(GetParam(), only && *only ? std::string(only) : ShardPaths(GetParam()), 0, run);
}

INSTANTIATE_TEST_SUITE_P(ProgramWalkRemote, RemoteShard, ::testing::Range(0, kRemoteShards));

// The walk inside the child process, the company through the server.
class ProgramWalkRemoteChild : public ProgramWalkCompanyFixture {
 protected:
  void SetUp() override {
    if (std::getenv("TARVEL_WALK_JOURNAL") == nullptr || std::getenv("TARVEL_WALK_SERVER") == nullptr)
      GTEST_SKIP() << "started by the ProgramWalkRemote shards only";
    ProgramWalkCompanyFixture::SetUp();
  }
  void TearDown() override {
    if (std::getenv("TARVEL_WALK_JOURNAL") != nullptr && std::getenv("TARVEL_WALK_SERVER") != nullptr)
      ProgramSessionFixture::TearDown();
  }
};

TEST_F(ProgramWalkRemoteChild, Walks) {
  int mainPort = 0, adminPort = 0;
  {
    std::stringstream ports(std::getenv("TARVEL_WALK_SERVER"));
    char colon = 0;
    ports >> mainPort >> colon >> adminPort;
  }
  ASSERT_GT(mainPort, 0);
  ASSERT_GT(adminPort, 0);
  shell::testing::AddCompanyServerDatabases(Base(), adminPort, kAdminPassword);
  shell::testing::SetCompanyThroughServer(Base(), mainPort, kAdminPassword);
  TWalkOptions options = WalkOptionsFromEnvironment();
  options.TakeActions = false;
  if (!options.Screens.empty()) options.Screens += "/remote";
  // Each window runs on the program's session with the server.
  options.Checks.push_back([](const TWalkWindow&, const TWalkFail& Fail) {
    shell::TSistemaFiles* files = shell::SistemaFiles();
    if (files == nullptr || !shell::DataSettings().ConexionRemota ||
        files->k7SessionComponent->SessionType() != stRemote || !files->k7SessionComponent->Active())
      Fail("the window runs without the program's session with the server");
  });
  // As the program's main: the designer's launcher on the main window.
  reports::InstallDesignerLauncher();
  shell::TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_FALSE(HasFailure()) << "the program did not start";
  TProgramWalker walker(main, *clock, options);
  walker.Run();
}

}  // namespace
}  // namespace tarvel::program::testing
