// The walk's edit pass (ProgramWalkEdit_testutil.h): each shard runs this
// test program again as a child process (the case ProgramWalkEditChild.Walks,
// through WalkInChildren) on a fresh copy of the demo company, logged in by
// keys: the child walks its share of the main menu's items as the program
// walk does, listing the windows with a record cycle it reaches, then runs
// the edit cases in each. The walk opens the items' windows only; the
// windows the lists' detail actions lead to are opened by their paths (the
// shard EditPaths); TARVEL_LONG_TESTS=1 walks the whole program, as the
// program walk does, to find them. The shard fails on a failed check, a
// sanitizer report, or the child's ending before the pass's end (the case
// that was running is named, and the pass runs again without it).
//
// One shard:  ctest -R 'ProgramWalkEdit/EditShard.Walks/0' -V
// The windows of some paths only (the walk's paths, one a line):
//   TARVEL_WALK_ONLY='item:Sistema_MenuClasificacion' ./tarvel_program_windows_tests --gtest_filter='ProgramWalkEdit/EditShard.Walks/0'
// TARVEL_WALK_KEEP=1 keeps the journal (in the shard's temporary folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalkEdit_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"
#include "app/QuenzSistema/windows/WalkCompany_testutil.h"
#include "app/reports/ui/ReportLibrary.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program::testing::walk_edit {
namespace {

constexpr int kEditShards = 4;

bool LongForm() {
  const char* longTests = std::getenv("TARVEL_LONG_TESTS");
  return longTests != nullptr && std::string(longTests) == "1";
}

// The pass's run: its own child, which tells the walk's actions to take.
TWalkRun EditRun(bool TakeActions) {
  TWalkRun run;
  run.Name = "walkedit";
  run.Child = "ProgramWalkEditChild.Walks";
  run.Shards = kEditShards;
  run.Before = [TakeActions](const std::string&) {
    return std::vector<std::string>{"TARVEL_WALK_EDIT=1", std::string("TARVEL_WALK_EDIT_ACTIONS=") +
                                                              (TakeActions ? "1" : "0")};
  };
  // Every message a case meets is judged by the case (the question due,
  // no English text).
  run.Expected = [](const std::string&) { return true; };
  return run;
}

class EditShard : public ::testing::TestWithParam<int> {};

TEST_P(EditShard, Walks) {
  const char* only = std::getenv("TARVEL_WALK_ONLY");
  WalkInChildren(GetParam(), only && *only ? std::string(only) : std::string(), 0, EditRun(LongForm()));
}

INSTANTIATE_TEST_SUITE_P(ProgramWalkEdit, EditShard, ::testing::Range(0, kEditShards));

// The windows that the items' and clients' lists lead to, by their paths
// (the walk of the main menu's windows takes no actions): the record form
// loader, and the detail windows that edit records.
class EditPaths : public ::testing::TestWithParam<int> {};

TEST_P(EditPaths, Walks) {
  std::string paths;
  for (const std::string& path : EditPathTable()) paths += path + "\n";
  WalkInChildren(0, paths, 0, EditRun(false));
}

INSTANTIATE_TEST_SUITE_P(ProgramWalkEdit, EditPaths, ::testing::Values(0));

// The pass inside the child process.
class ProgramWalkEditChild : public ProgramWalkCompanyFixture {
 protected:
  static bool Started() { return std::getenv("TARVEL_WALK_JOURNAL") && std::getenv("TARVEL_WALK_EDIT"); }
  void SetUp() override {
    if (!Started()) GTEST_SKIP() << "started by the ProgramWalkEdit shards only";
    ProgramWalkCompanyFixture::SetUp();
  }
  void TearDown() override {
    if (Started()) ProgramSessionFixture::TearDown();
  }
};

TEST_F(ProgramWalkEditChild, Walks) {
  TWalkOptions options = WalkOptionsFromEnvironment();
  const char* actions = std::getenv("TARVEL_WALK_EDIT_ACTIONS");
  options.TakeActions = actions != nullptr && std::string(actions) == "1";
  options.Screens.clear();
  TEditPass pass(options.Journal);
  options.Checks.push_back(pass.Discover());
  options.Boxes = pass.Boxes();
  reports::InstallDesignerLauncher();
  shell::TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_FALSE(HasFailure()) << "the program did not start";
  TProgramWalker walker(main, *clock, options);
  walker.Run();
  // The skip file's lines that are no walk path name cases.
  pass.Run(walker, options.Skip);
  pass.End();
}

}  // namespace
}  // namespace tarvel::program::testing::walk_edit
