// TDataTable: the table's part of a transaction of its directory.
//
// Inside a transaction the table's changes stay in its buffer caches
// (FlushBuffers only raises the header stamps); commit writes them, rollback
// drops them and re-reads the headers. In a restricted transaction the
// table holds its own trans byte of the lock file and takes its write range
// for the commit's writing; in an unrestricted one the directory holds the
// trans range and the trans-write range for all tables.

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/database/DataTable.h"
#include "engine/base/EngineError.h"

namespace tarvel {

void TDataTable::StartTransaction() {
  if (FReadOnly || FInTransaction) return;
  if (!IsRemote()) {
    // Only the transaction's own changes may stay in an exclusive cache.
    if (FExclusive) FlushBuffers(false, false, false, false, false);
    if (FDataDirectory->RestrictedTransaction()) {
      if (FDataTableLocks != nullptr && FDataTableLocks->TransLock()) PerformChangeDetection();
    } else {
      PerformChangeDetection();
    }
  }
  FInTransaction = true;
}

void TDataTable::CommitTransaction(bool ForceFlush, bool ReleaseLocks) {
  if (FReadOnly || !FInTransaction) return;
  // Before anything is written, which lets others reach the records.
  LockAppendedRecords();
  FInTransaction = false;
  if (!IsRemote() && FDataDirectory->Committing()) {
    // A directory commit: it holds the write ranges and makes the writes
    // of all its tables at once (through its journal).
    try {
      FlushBuffers(ReleaseLocks, false, false, false, ForceFlush);
    } catch (...) {
      if (!ReleaseLocks) FInTransaction = true;
      throw;
    }
    if (!ReleaseLocks) FInTransaction = true;
    UnlockAll(true);
    return;
  }
  if (!IsRemote()) {
    TDataTableLocks* entry =
        FDataDirectory->RestrictedTransaction() ? FDataTableLocks : nullptr;
    if (entry != nullptr) {
      try {
        entry->WriteLock(false);
      } catch (...) {
        // Nothing written: the table stays in its transaction.
        FInTransaction = true;
        throw;
      }
    }
    try {
      FlushBuffers(ReleaseLocks, false, false, false, ForceFlush);
    } catch (...) {
      try {
        if (entry != nullptr) {
          entry->WriteUnlock(false);
          if (ReleaseLocks) entry->TransUnlock();
        }
        if (ReleaseLocks) {
          UnlockAll(true);
        } else {
          FInTransaction = true;
        }
      } catch (const ETarvelEngineError&) {
        // The write's own error is the one to report.
      }
      throw;
    }
    if (entry != nullptr) {
      entry->WriteUnlock(false);
      if (ReleaseLocks) entry->TransUnlock();
    }
  }
  if (!ReleaseLocks) FInTransaction = true;
  UnlockAll(true);
}

bool TDataTable::LockForCommit() {
  if (FReadOnly || !FInTransaction || IsRemote() || FDataTableLocks == nullptr ||
      !FDataDirectory->RestrictedTransaction())
    return false;
  FDataTableLocks->WriteLock(false);
  return true;
}

void TDataTable::UnlockAfterCommit(bool ReleaseLocks) {
  if (FDataTableLocks == nullptr) return;
  FDataTableLocks->WriteUnlock(false);
  if (ReleaseLocks) FDataTableLocks->TransUnlock();
}

void TDataTable::CommitFailed() {
  // Only a table whose writes went through the failed journal (not a
  // result set or a table in memory, whose cache is all it has).
  DropPendingKeys();
  if (!FIsOpen || !Journaled()) return;
  FJournalProbePending = true;
  try {
    // The cache holds the commit's changes as written: it goes, and the
    // headers come back from the files, which hold the state before it.
    FreeBuffers(false, true, false);
  } catch (const ETarvelEngineError&) {
  }
}

void TDataTable::RollbackTransaction() {
  if (FReadOnly || !FInTransaction) return;
  FInTransaction = false;
  DropPendingKeys();
  if (!IsRemote()) FreeBuffers(true, true, false);
  UnlockAll(true);
  if (!IsRemote() && FDataDirectory->RestrictedTransaction() && FDataTableLocks != nullptr) {
    FDataTableLocks->TransUnlock();
  }
}

}  // namespace tarvel
