#pragma once
// A fresh copy of the demo company for each test: the company is made once
// per test program and copied into the test's own folder; the folder
// settings point at the copy (DirectorioBase and DirectorioPrograma are
// the copy's folder) and every shell setting is put back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::shell::testing {

// A folder of test data made once for every test program of the build, in
// the tests' temporary folder (TARVEL_TEST_TMP, else /tmp) under Name: the
// first program that needs it has Make fill a work folder of its own (which
// Make creates), closes the engine's tables and renames the work folder into
// place. Programs that need the folder while it is being made wait for its
// maker (a lock per folder, dropped when the maker dies) and use its folder;
// only a program whose lock cannot be taken makes one of its own, and then
// the first rename wins. When the folder holds a file "sources.stamp" (the
// build writes one there: a hash of the sources, cmake/TestTemplateStamp.cmake),
// the folder's name is Name + "-s" + its first line, so that code changed
// since never finds a template made before (the stamp leaves the *_test.cpp
// files out: Make's code lives elsewhere); without one, Name must change
// whenever what Make writes does.
std::filesystem::path SharedTestTemplate(const std::string& Name,
                                         const std::function<void(const std::filesystem::path& Work)>& Make);

// The name of the demo company's own template folder (it changes whenever
// the demo company does), to start the names of templates made from it.
std::string DemoCompanyTemplateName();

// Runs each of Writers, in order, on its table of the opened company: the
// table opened through the data module in the folder its layout names (the
// history or the data folder), whether or not it holds rows. A writer's
// table must have a layout (raises std::invalid_argument otherwise).
void RunDemoWriters(const std::vector<TDemoWriter>& Writers);

// A company state made by SetUpPrepared once for every test program of the
// build (one per fixture that prepares, kept in a function-local static):
// a shared template (SharedTestTemplate) named after the demo company's
// template, the test program's build and the fixture's test suite. Making
// it removes the suite's templates of the program's earlier builds.
struct TPreparedCompany {
  std::filesystem::path Folder;  // empty until found or made
  // The name the template goes by instead of the test suite's, for a state
  // several suites start from.
  std::string Name;
};

class DemoCompanyFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // For a fixture whose every test starts with the same writes (Prepare)
  // into the company: the writes run once per build of the test program.
  // The first test of a process that names Prepared looks for the shared
  // template of its program build and test suite; when there is none yet,
  // it makes it: runs SetUpFixture on the demo company, then Prepare, then
  // TearDown() (every table closed, every setting put back), and shares the
  // company folder as it was left, unless the test has failed by then (a
  // failed preparation is never shared: the test fails fatally and the next
  // test makes it again). That test, and every later one, then runs
  // SetUpFixture and Finish (when given) on a fresh copy of the shared
  // folder. SetUpFixture is the fixture's SetUp up to the writes (it calls
  // its base's SetUp, which copies the company), Finish the rest of it;
  // TearDown() must undo SetUpFixture alone too. What they write must not
  // depend on the test that runs them, nor on the process (its locale,
  // its shard). A test's own changes never reach the shared folder, so each
  // test starts from the same state.
  void SetUpPrepared(TPreparedCompany& Prepared, const std::function<void()>& SetUpFixture,
                     const std::function<void()>& Prepare, const std::function<void()>& Finish = nullptr);
  // The path text of the copy's folder, ending in "\".
  const std::string& Base() const { return FBase; }
  // Native path of a path text under the copy.
  std::string Native(const std::string& PathText) const;
  // Puts Count demo clients (FillDemoClients, DemoRecords.h) into the
  // copy's clients table. The filled table is made once per test program
  // and count, then copied. REQUIRES: no table of the copy is open (the
  // engine is made inactive).
  void UseDemoClients(int Count);

  os::testing::TTestFolder folder;

 private:
  std::string FBase;
  // The folder SetUp copies: the demo company unless SetUpPrepared says.
  std::filesystem::path FStartFrom;
  TFolderSettings FSavedFolders;
  TDataSettings FSavedData;
  TCommonSettings FSavedCommon;
  TSessionSettings FSavedSession;
};

}  // namespace tarvel::shell::testing
