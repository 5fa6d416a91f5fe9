#pragma once
// A fresh copy of the demo company for each test: the company is made once
// per test program and copied into the test's own folder; the folder
// settings point at the copy (DirectorioBase and DirectorioPrograma are
// the copy's folder) and every shell setting is put back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
// place; a program that loses the race uses the winner's. Name must change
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

class DemoCompanyFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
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
  TFolderSettings FSavedFolders;
  TDataSettings FSavedData;
  TCommonSettings FSavedCommon;
  TSessionSettings FSavedSession;
};

}  // namespace tarvel::shell::testing
