// Database-level data requests: table names, transactions, table existence.
// Each starts with the database handle.

#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/database/DataDirectory.h"
#include "engine/server/ServerDataBlocks.h"
#include "engine/server/ServerThread.h"

namespace tarvel {

void TServerThread::AddDatabaseRequests(std::unordered_map<std::uint16_t, THandler>& Table) {
  Table.insert({
      {REQUEST_GETTABLENAMES, &TServerThread::HandleGetTableNames},
      {REQUEST_STARTTRANS, &TServerThread::HandleStartTransaction},
      {REQUEST_COMMITTRANS, &TServerThread::HandleCommitTransaction},
      {REQUEST_ROLLBACKTRANS, &TServerThread::HandleRollbackTransaction},
      {REQUEST_TABLEEXISTS, &TServerThread::HandleTableExists},
  });
}

void TServerThread::HandleGetTableNames() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  std::vector<std::string> names;
  directory->ListTableNames(names, false);
  SetResultCode(0);
  BeginPack();
  PackList(names);
  EndPack();
}

// Older clients send no list: the transaction covers every table, as it
// does for a count of 0.
void TServerThread::HandleStartTransaction() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  std::vector<std::string> names;
  if (FClientVersion >= kVersionTransactionTables) names = UnpackList();
  for (const std::string& name : names) CheckedTableName(directory, name);
  directory->StartTransaction(false, names.empty() ? nullptr : &names);
  ReplyNothing();
}

// The transaction always ends: the client's ReleaseLocks is read and not
// used (a checkpoint is no remote operation).
void TServerThread::HandleCommitTransaction() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  UnpackBool();
  const bool forceFlush = UnpackBool();
  directory->CommitTransaction(forceFlush, true, false);
  ReplyNothing();
}

void TServerThread::HandleRollbackTransaction() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  directory->RollbackTransaction(false);
  ReplyNothing();
}

void TServerThread::HandleTableExists() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  const std::string name = CheckedTableName(directory, UnpackString());
  const bool exists = directory->DataTableExists(name, false, false);
  SetResultCode(0);
  BeginPack();
  PackBool(exists);
  EndPack();
}

}  // namespace tarvel
