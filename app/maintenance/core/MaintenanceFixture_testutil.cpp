#include "app/maintenance/core/MaintenanceFixture_testutil.h"

#include "app/maintenance/core/DemoHistory.h"
#include <gtest/gtest.h>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::maintenance::testing {

void MaintenanceFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  AddHistoryDemoRows(DataFolder());
  files = std::make_unique<shell::TSistemaFiles>(nullptr);
  files->Connect(true);
  files->SistemaOpenFiles();
}

MaintenanceFixture::MaintenanceFixture() = default;
MaintenanceFixture::~MaintenanceFixture() = default;

void MaintenanceFixture::ConnectRemote() {
  files.reset();
  server = std::make_unique<tarvel::testing::TTestServerHost>();
  shell::testing::ServeCompanyDatabases(*server, Base(), "Mantenimiento");
  files = std::make_unique<shell::TSistemaFiles>(nullptr);
  ASSERT_NO_FATAL_FAILURE(shell::testing::PointCompanyAt(*files, server->MainPort(),
                                                         tarvel::testing::TTestServerHost::kAdminName,
                                                         tarvel::testing::TTestServerHost::kAdminPassword, 60));
  files->Connect(true);
  ASSERT_TRUE(shell::DataSettings().ConexionRemota);
  files->SistemaOpenFiles();
}

void MaintenanceFixture::Disconnect() {
  files.reset();
  server.reset();
}

void MaintenanceFixture::TearDown() {
  files.reset();
  server.reset();
  DemoCompanyFixture::TearDown();
}

std::string MaintenanceFixture::DataFolder() const {
  return shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos;
}

std::vector<std::string> MaintenanceFixture::Rows(const std::string& FileName, const std::vector<std::string>& Fields,
                                                  const std::string& IndexName, const std::string& Folder) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Folder.empty() ? DataFolder() : Folder);
  t.SetTableName(FileName);
  if (!IndexName.empty()) t.SetIndexName(IndexName);
  t.Open();
  std::vector<std::string> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (const std::string& f : Fields) row += (row.empty() ? "" : "|") + f + "=" + t.FieldByName(f)->AsString();
    rows.push_back(row);
  }
  t.Close();
  return rows;
}

int MaintenanceFixture::Count(const std::string& FileName, const std::string& Folder) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Folder.empty() ? DataFolder() : Folder);
  t.SetTableName(FileName);
  t.Open();
  const int n = t.RecordCount();
  t.Close();
  return n;
}

}  // namespace tarvel::maintenance::testing
