#pragma once
// The transactions of one all-or-nothing action: one per database its
// tables live in (two database components of one folder, or of one server
// database, share theirs), started before the first write, committed
// together, rolled back when the action ends without committing.
//
// Threads: main thread only.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {

class TFolderTransaction {
 public:
  TFolderTransaction() = default;
  TFolderTransaction(const TFolderTransaction&) = delete;
  TFolderTransaction& operator=(const TFolderTransaction&) = delete;
  ~TFolderTransaction() { Rollback(); }

  // Starts the transaction of Table's database unless it is covered.
  void Cover(TTarvelTable& Table) {
    TTarvelDatabase* db = Table.Database();
    if (db == nullptr || std::find(FDatabases.begin(), FDatabases.end(), db) != FDatabases.end()) return;
    for (TTarvelDatabase* covered : FDatabases)
      if (covered->Handle() != nullptr && covered->Handle() == db->Handle()) return;
    if (db->InTransaction()) return;
    db->StartTransaction();
    FDatabases.push_back(db);
  }
  // The databases are committed in the order they were first covered.
  void Commit() {
    for (TTarvelDatabase* db : FDatabases) db->Commit();
    FDatabases.clear();
  }
  // Rolls back what is not committed; never raises.
  void Rollback() {
    for (TTarvelDatabase* db : FDatabases) {
      try {
        if (db->InTransaction()) db->Rollback();
      } catch (...) {
      }
    }
    FDatabases.clear();
  }
  // The databases covered and not yet committed or rolled back.
  std::size_t Count() const { return FDatabases.size(); }

 private:
  std::vector<TTarvelDatabase*> FDatabases;
};

}  // namespace tarvel::shell
