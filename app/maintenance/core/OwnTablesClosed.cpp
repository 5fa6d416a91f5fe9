/*
 * Closes the open tables and databases under the given folders for as long as the object lives.
 * The constructor first collects and then closes, because closing may change the very lists it
 * walks; the destructor works from the two saved lists, databases before tables. The saved
 * pointers are not owned, so those objects must outlive this one.
 */
#include "app/maintenance/core/OwnTablesClosed.h"

#include <algorithm>

#include "app/maintenance/core/CopyServices.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "platform/data/DataSet.h"

namespace tarvel::maintenance {

TOwnTablesClosed::TOwnTablesClosed(const std::vector<std::string>& Folders) {
  TTarvelEngineInstance* engine = GetEngineInstance();
  if (!engine) return;
  std::vector<TTarvelDatabase*> found;
  for (int s = 0; s < engine->SessionCount(); ++s) {
    TTarvelSession* session = engine->GetSession(s);
    if (!session || session->SessionType() != stLocal) continue;
    for (int d = 0; d < session->DatabaseCount(); ++d) {
      TTarvelDatabase* database = session->GetDatabase(d);
      if (!database || !database->Connected() || database->Directory().empty()) continue;
      const bool inside = std::any_of(Folders.begin(), Folders.end(),
                                      [&](const std::string& f) { return SameFolder(database->Directory(), f); });
      if (inside) found.push_back(database);
    }
  }
  for (TTarvelDatabase* database : found) {
    for (int i = 0; i < database->DataSetCount(); ++i) {
      auto* table = dynamic_cast<data::TDataSet*>(database->DataSets(i));
      // The entry may be something other than a data set, and a closed table is left out so that
      // it is not opened at the end.
      if (table && table->Active()) FTables.push_back(table);
    }
  }
  // A temporary database goes with its last table: only the others are
  // kept to be connected again.
  for (TTarvelDatabase* database : found)
    if (!database->Temporary()) FDatabases.push_back(database);
  for (data::TDataSet* table : FTables) table->Close();
  for (TTarvelDatabase* database : FDatabases) database->Close();
}

TOwnTablesClosed::~TOwnTablesClosed() {
  for (TTarvelDatabase* database : FDatabases) {
    // Each reopening has its own try: an exception leaving a destructor would end the program, and
    // one failure must not keep the rest closed.
    try {
      database->Open();
    } catch (...) {
    }
  }
  for (data::TDataSet* table : FTables) {
    try {
      table->Open();
    } catch (...) {
    }
  }
}

}  // namespace tarvel::maintenance
