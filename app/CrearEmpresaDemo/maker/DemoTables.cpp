/*
 * Opens the tables of a demo company folder by base name, through a session and three databases
 * that the object owns. The constructor brings up the engine, then the session, then one database
 * for each native folder; Open maps a table's layout to one of them and hands back a table the
 * caller owns. kSubFolders, DatabaseOf and FDatabases share one index, so their order must agree.
 */
#include "app/CrearEmpresaDemo/maker/DemoTables.h"

#include <sys/stat.h>

#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"

namespace tarvel::demo {

namespace {

// The native folders of the three databases, in the order of FDatabases.
const char* const kSubFolders[] = {"Empre001/Data/", "Empre001/FileConfig/", ""};

// History tables share the data folder; a kind not named here falls to 2, the installation folder.
int DatabaseOf(shell::TTableFolder Kind) {
  switch (Kind) {
    case shell::TTableFolder::Data:
    case shell::TTableFolder::History: return 0;
    case shell::TTableFolder::Config: return 1;
    default: return 2;
  }
}

}  // namespace

TDemoTables::TDemoTables(const std::string& Folder, const std::string& SessionName)
    : FFolder(Folder), FSessionName(SessionName) {
  TTarvelEngine engine(nullptr);
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");  // as the program's engine names it
    engine.SetActive(true);
  }
  FSession = std::make_unique<TTarvelSession>(nullptr);
  FSession->SetSessionName(FSessionName);
  FSession->Open();
  int n = 0;
  for (const char* sub : kSubFolders) {
    std::string pathText;
    os::PathTextFromNative(FFolder + "/" + sub, pathText);
    auto database = std::make_unique<TTarvelDatabase>(nullptr);
    database->SetSessionName(FSessionName);
    // The pre-increment numbers from 1: session "k7Demo" gives k7DemoDB1 to k7DemoDB3.
    database->SetDatabaseName(FSessionName + "DB" + std::to_string(++n));
    database->SetDirectory(pathText);
    database->Open();
    FDatabases.push_back(std::move(database));
  }
}

TDemoTables::~TDemoTables() {
  // The databases name the session they work in, so they go before it.
  FDatabases.clear();
  FSession.reset();
}

std::unique_ptr<TTarvelTable> TDemoTables::Open(const std::string& BaseName) {
  const shell::TTableLayout* layout = shell::FindTableLayout(BaseName);
  if (layout == nullptr) return nullptr;
  const int db = DatabaseOf(layout->Folder);
  const std::string file = shell::TableFileName(*layout);
  std::string pathText;
  if (!os::PathTextFromNative(FFolder + "/" + kSubFolders[db] + file, pathText)) return nullptr;
  struct stat st {};
  // A missing file is answered with nullptr here, before a table object is made for it.
  if (::stat(os::NativePath(pathText).c_str(), &st) != 0) return nullptr;
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetSessionName(FSessionName);
  table->SetDatabaseName(FDatabases[static_cast<std::size_t>(db)]->DatabaseName());
  table->SetTableName(file);
  table->Open();
  return table;
}

}  // namespace tarvel::demo
