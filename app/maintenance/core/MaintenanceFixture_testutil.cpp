/*
 * Gives each test a connected copy of the demo company that also holds the history demo rows, with
 * helpers that read its tables back. SetUp lets the base fixture make the copy, puts the rows in
 * while the data module is not yet connected, and only then connects it and opens the system
 * tables. ConnectRemote replaces that local connection by one through a served company. Wherever
 * both are dropped, files goes before server, so that the client side is gone before what it talks
 * to.
 */
#include "app/maintenance/core/MaintenanceFixture_testutil.h"

#include "app/maintenance/core/DemoHistory.h"
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance::testing {
namespace {

// The files of the tables the history's demo rows go to (any extension).
bool HistoryDemoFile(const std::filesystem::path& File) {
  // The stem is compared, so the data file and its companion files with other extensions all match
  // one writer's BaseName.
  for (const shell::TDemoWriter& w : HistoryDemoWriters())
    if (os::SameNameIgnoringCase(File.stem().string(), w.BaseName)) return true;
  return false;
}

void CopyHistoryDemoFiles(const std::filesystem::path& From, const std::filesystem::path& To) {
  for (const auto& e : std::filesystem::directory_iterator(From))
    if (e.is_regular_file() && HistoryDemoFile(e.path()))
      std::filesystem::copy_file(e.path(), To / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// Each demo row is a commit of its own, so the rows are written once per
// process, by its first test; the tables they went to are kept and every
// later test copies them over its fresh company copy.
void MaintenanceFixture::PutHistoryDemoRows() {
  // Static, so the folder outlives the single fixtures and is still there for the later tests of
  // the process.
  static std::unique_ptr<os::testing::TTestFolder> made;
  const std::filesystem::path data = Native(shell::FolderSettings().DirectorioDatos);
  // The engine is stopped before any file is copied, so that no open table holds a file that is
  // about to be overwritten.
  GetEngineInstance()->SetActive(false);
  if (made != nullptr) {
    CopyHistoryDemoFiles(made->Path(), data);
    return;
  }
  AddHistoryDemoRows(DataFolder());
  // Stopped again after the rows are added: the tables must be closed before their files are taken
  // as the master copy.
  GetEngineInstance()->SetActive(false);
  made = std::make_unique<os::testing::TTestFolder>();
  CopyHistoryDemoFiles(data, made->Path());
}

void MaintenanceFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  PutHistoryDemoRows();
  files = std::make_unique<shell::TSistemaFiles>(nullptr);
  files->Connect(true);
  files->SistemaOpenFiles();
}

MaintenanceFixture::MaintenanceFixture() = default;
MaintenanceFixture::~MaintenanceFixture() = default;

void MaintenanceFixture::ConnectRemote() {
  files.reset();
  server = std::make_unique<shell::testing::TServedCompany>(Base(), "Mantenimiento");
  files = std::make_unique<shell::TSistemaFiles>(nullptr);
  // A fatal assertion leaves only the function it is in; without this wrapper a failure inside
  // PointCompanyAt would go on to Connect below.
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
    // The separator is put in only once the row has text: two fields give "A=1|B=2", with no bar
    // at either end.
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
