#pragma once
// A copy of the demo company with the demo rows of the history moves and
// the control numbers, and the central data module connected on it, for
// the tests of the maintenance runs.

#include <memory>
#include <string>

#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"

namespace tarvel::shell::testing {
class TServedCompany;
}

namespace tarvel::maintenance::testing {

class MaintenanceFixture : public shell::testing::DemoCompanyFixture {
 protected:
  MaintenanceFixture();
  ~MaintenanceFixture() override;
  void SetUp() override;
  void TearDown() override;
  // The company reached through the test program's shared database server
  // serving the copy's folders: files connected again, the system tables
  // open.
  void ConnectRemote();
  // The company closed and its databases taken off the server (the tables
  // are all closed then, to be read from their files).
  void Disconnect();
  // The company data folder (path text ending in "\").
  std::string DataFolder() const;
  // Rows of a table of the data folder (file name), read on a table of
  // its own: "field=value|field=value|..." of Fields per row, in the
  // order of IndexName (primary when empty).
  std::vector<std::string> Rows(const std::string& FileName, const std::vector<std::string>& Fields,
                                const std::string& IndexName = {}, const std::string& Folder = {});
  int Count(const std::string& FileName, const std::string& Folder = {});

  std::unique_ptr<shell::testing::TServedCompany> server;
  std::unique_ptr<shell::TSistemaFiles> files;

 private:
  // AddHistoryDemoRows on the copy's data folder.
  void PutHistoryDemoRows();
};

}  // namespace tarvel::maintenance::testing
