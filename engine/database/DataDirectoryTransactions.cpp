// Transactions of a database directory: start, commit (with or without
// releasing the locks) and rollback over its shared tables.
//
// State machine of a directory:
//
//   idle --StartTransaction ok--> in transaction (restricted or not)
//   in transaction --CommitTransaction(ReleaseLocks false)--> in transaction
//   in transaction --CommitTransaction(ReleaseLocks true)--> idle
//   in transaction --RollbackTransaction--> idle
//
// Invariant: FTransactionDataTableList is empty unless FInTransaction and
// FRestrictedTransaction; its tables are in DataTableList and ordered by
// their lock-file table IDs (tables without an entry first). It is cleared
// before CloseUnusedTables may free its tables.
//
// Lock order: the directory trans lock, or the tables' trans bytes in
// ascending table-ID order, at start; the write ranges at commit. Every
// session takes trans bytes in that order, so two restricted transactions
// never wait on each other in a cycle.

#include <algorithm>
#include <exception>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/base/DataEngine.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/files/CommitJournal.h"

namespace tarvel {

namespace {

// The server version from which a start request carries its table list.
constexpr Currency kTableListRequestVersion = 40600;

std::int32_t LockTableID(const TDirectoryTable* Table) {
  const TDataTableLocks* locks = Table->DataTableLocks();
  return locks != nullptr ? locks->TableID() : 0;
}

// The listed name as a table name: the data extension removed, cut to the
// directory's name length.
std::string ListedTableName(const std::string& Name) {
  const std::string& extension = GetDataEngine().DataExtension;
  std::string name = Name;
  if (!extension.empty() && name.size() >= extension.size() &&
      CompareTextInsensitive(name.substr(name.size() - extension.size()), extension) == 0)
    name.resize(name.size() - extension.size());
  return name.substr(0, TDataDirectory::kMaxNameLength);
}

// Runs one request of the directory: remote ID, the values of Pack, the
// exchange and the exception check.
template <typename PackValues>
void SendRequest(TDataDirectory& Directory, std::uint16_t Code, PackValues PackRest) {
  Directory.StartRemoteRequest();
  try {
    Directory.CheckForConnection();
    Directory.SetRequestCode(Code);
    Directory.BeginPack();
    std::int32_t id = Directory.RemoteID();
    Directory.Pack(&id, 4);
    PackRest();
    Directory.EndPack();
    Directory.SendReceive();
    Directory.CheckForException();
  } catch (...) {
    Directory.EndRemoteRequest();
    throw;
  }
  Directory.EndRemoteRequest();
}

}  // namespace

void TDataDirectory::StartTransaction(bool NoRemoteCall,
                                      const std::vector<std::string>* TablesList) {
  if (FReadOnly || FInTransaction) return;
  const bool remote = IsRemote();
  const bool restricted = TablesList != nullptr && !TablesList->empty();
  if (remote && !NoRemoteCall) {
    SendRequest(*this, REQUEST_STARTTRANS, [&] {
      if (RemoteEngineVersion() < kTableListRequestVersion) return;
      std::int32_t count = restricted ? static_cast<std::int32_t>(TablesList->size()) : 0;
      Pack(&count, 4);
      for (std::int32_t i = 0; i < count; ++i) PackString((*TablesList)[i]);
    });
  }
  if (restricted) {
    FRestrictedTransaction = true;
    FTransactionDataTableList.clear();
    for (const std::string& name : *TablesList) {
      std::string tableName = ListedTableName(name);
      if (!DataTableExists(tableName, true, false))
        OpenDataTable(tableName, name, false, false, false, false, true, true);
    }
    for (const auto& table : FDataTableList) {
      for (const std::string& name : *TablesList) {
        if (CompareTextInsensitive(table->TableName(), ListedTableName(name)) == 0) {
          FTransactionDataTableList.push_back(table.get());
          break;
        }
      }
    }
    std::stable_sort(FTransactionDataTableList.begin(), FTransactionDataTableList.end(),
                     [](const TDirectoryTable* A, const TDirectoryTable* B) {
                       return LockTableID(A) < LockTableID(B);
                     });
    try {
      for (TDirectoryTable* table : FTransactionDataTableList) table->StartTransaction();
    } catch (...) {
      for (auto it = FTransactionDataTableList.rbegin(); it != FTransactionDataTableList.rend();
           ++it) {
        try {
          (*it)->RollbackTransaction();
        } catch (...) {
          // The start's own error is the one the caller gets.
        }
      }
      FTransactionDataTableList.clear();
      FInTransaction = false;
      throw;
    }
    FInTransaction = true;
    return;
  }
  FRestrictedTransaction = false;
  if (!remote && FLocks) FLocks->TransLockDataDirectory();
  try {
    for (const auto& table : FDataTableList) table->StartTransaction();
  } catch (...) {
    for (auto it = FDataTableList.rbegin(); it != FDataTableList.rend(); ++it) {
      try {
        (*it)->RollbackTransaction();
      } catch (...) {
      }
    }
    if (!remote && FLocks) {
      try {
        FLocks->TransUnlockDataDirectory();
      } catch (...) {
      }
    }
    FInTransaction = false;
    throw;
  }
  FInTransaction = true;
}

void TDataDirectory::CommitTransaction(bool ForceFlush, bool ReleaseLocks, bool NoRemoteCall) {
  if (FReadOnly || !FInTransaction) return;
  // What a statement left for the next is closed as the statement would
  // have closed it, before the tables' writes.
  DropLeftover();
  const bool remote = IsRemote();
  if (remote && !NoRemoteCall) {
    SendRequest(*this, REQUEST_COMMITTRANS, [&] {
      std::uint8_t release = ReleaseLocks ? 1 : 0, force = ForceFlush ? 1 : 0;
      Pack(&release, 1);
      Pack(&force, 1);
    });
  }
  if (remote) {
    if (FRestrictedTransaction) {
      for (auto it = FTransactionDataTableList.rbegin(); it != FTransactionDataTableList.rend();
           ++it)
        (*it)->CommitTransaction(ForceFlush, ReleaseLocks);
    } else {
      for (auto it = FDataTableList.rbegin(); it != FDataTableList.rend(); ++it)
        (*it)->CommitTransaction(ForceFlush, ReleaseLocks);
    }
  } else {
    CommitLocalTables(ForceFlush, ReleaseLocks);
  }
  if (ReleaseLocks) {
    FInTransaction = false;
    FTransactionDataTableList.clear();
    CloseUnusedTables();
  }
}

// The local commit is one rollback journal over every table it writes:
// all tables' write ranges are held (the directory trans-write lock, or
// each table's range taken before any is written), every table's writes
// are captured by the journal, and the journal makes them together, so a
// process killed at any write leaves every table as before the commit or
// every table as after it. When a write range cannot be had, nothing has
// been written and every table stays in its transaction with its changes.
void TDataDirectory::CommitLocalTables(bool ForceFlush, bool ReleaseLocks) {
  std::vector<TDirectoryTable*> tables;
  if (FRestrictedTransaction) {
    tables.assign(FTransactionDataTableList.begin(), FTransactionDataTableList.end());
  } else {
    for (const auto& table : FDataTableList) tables.push_back(table.get());
  }
  // Nothing is locked or written yet: a refusal leaves every table in its
  // transaction as it was.
  for (TDirectoryTable* table : tables) table->InsertPendingKeys();
  for (TDirectoryTable* table : tables) table->LockAppendedRecords();
  std::vector<TDirectoryTable*> locked;
  auto unlockAll = [&](bool Release) {
    for (auto it = locked.rbegin(); it != locked.rend(); ++it) {
      try {
        (*it)->UnlockAfterCommit(Release);
      } catch (...) {
      }
    }
    if (!FRestrictedTransaction && FLocks) {
      try {
        FLocks->TransWriteUnlockDataDirectory();
      } catch (...) {
      }
    }
  };
  if (FRestrictedTransaction) {
    try {
      for (TDirectoryTable* table : tables)
        if (table->LockForCommit()) locked.push_back(table);
    } catch (...) {
      unlockAll(false);
      throw;
    }
  } else if (FLocks) {
    FLocks->TransWriteLockDataDirectory();
  }
  TCommitJournal journal;
  FCommitting = true;
  FCommitJournal = InMemory() ? nullptr : &journal;
  std::exception_ptr failure;
  try {
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
      (*it)->CommitTransaction(ForceFlush, ReleaseLocks);
    FCommitting = false;
    FCommitJournal = nullptr;
    // A commit that keeps the transaction leaves its journal to the next.
    if (!ReleaseLocks && !FKeptJournal && !InMemory())
      FKeptJournal = std::make_unique<TKeptJournal>();
    journal.Commit(ProperDataDirectoryName(), FKeptJournal.get(), !ReleaseLocks);
  } catch (...) {
    failure = std::current_exception();
    FCommitting = false;
    FCommitJournal = nullptr;
    journal.Abandon();
    for (TDirectoryTable* table : tables) table->CommitFailed();
  }
  if ((failure || ReleaseLocks) && FKeptJournal) FKeptJournal->Drop();
  unlockAll(ReleaseLocks);
  if (failure) std::rethrow_exception(failure);
  if (ReleaseLocks && !FRestrictedTransaction && FLocks) FLocks->TransUnlockDataDirectory();
}

void TDataDirectory::RollbackTransaction(bool NoRemoteCall) {
  if (FReadOnly || !FInTransaction) return;
  // Its cursor must not outlive the changes it made.
  DropLeftover();
  const bool remote = IsRemote();
  if (remote && !NoRemoteCall) SendRequest(*this, REQUEST_ROLLBACKTRANS, [] {});
  // Every table is rolled back and the locks released even when one fails;
  // the first failure is raised at the end.
  std::exception_ptr failure;
  auto attempt = [&](auto&& Step) {
    try {
      Step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  if (FRestrictedTransaction) {
    for (auto it = FTransactionDataTableList.rbegin(); it != FTransactionDataTableList.rend();
         ++it)
      attempt([&] { (*it)->RollbackTransaction(); });
  } else {
    for (auto it = FDataTableList.rbegin(); it != FDataTableList.rend(); ++it)
      attempt([&] { (*it)->RollbackTransaction(); });
    if (!remote && FLocks) attempt([&] { FLocks->TransUnlockDataDirectory(); });
  }
  if (FKeptJournal) FKeptJournal->Drop();
  FInTransaction = false;
  FTransactionDataTableList.clear();
  attempt([&] { CloseUnusedTables(); });
  if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::CheckTransaction() {
  if (FInTransaction) CommitTransaction(true, true, false);
}

}  // namespace tarvel
