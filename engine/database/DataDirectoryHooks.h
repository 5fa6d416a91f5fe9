#pragma once
// What a database directory (TDataDirectory) uses of the units it holds but
// does not implement: the shared open table, the folder's lock file, the
// registered cursors and SQL statements, transactions and the engine's file
// listing.
//
// The shared open table derives from TDirectoryTable, the lock file object
// from TDirectoryLockFile, cursors and prepared statements from
// TDirectoryClient. A directory makes its tables and its lock file through
// the process-wide TDataDirectoryHooks, which tests replace to run the
// directory over stand-ins.
//
// Threads: the hooks object is read by every directory; it is replaced only
// while no directory exists (tests), and TDataDirectoryHooks itself holds
// no state.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"

namespace tarvel {

class TDataDirectory;
class TDataTableLocks;
// The creation arguments of a new table (fields, indexes, locale, password,
// description, sizes): defined by the shared table unit.
struct TCreateTableParams;

// The shared open table of one table of a directory, as the directory sees it.
class TDirectoryTable {
 public:
  virtual ~TDirectoryTable() = default;

  // The table's name in the directory (file name without folder and
  // extension, at most 60 characters) and the name its errors give.
  virtual const std::string& TableName() const = 0;
  virtual void SetTableName(const std::string& Value) = 0;
  virtual const std::string& ErrorTableName() const = 0;
  virtual void SetErrorTableName(const std::string& Value) = 0;
  virtual bool Exclusive() const = 0;
  virtual void SetExclusive(bool Value) = 0;
  virtual void SetTemporary(bool Value) = 0;
  virtual void SetReadOnly(bool Value) = 0;
  // Users of the open table; 0 when nobody uses it.
  virtual std::int32_t UseCount() const = 0;
  // The table is held by a transaction of the directory.
  virtual bool InTransaction() const = 0;
  virtual void IncClientUseCount() = 0;
  virtual void DecClientUseCount() = 0;

  // Creates the table's files and opens it (UseCount becomes 1).
  virtual void CreateTable(const TCreateTableParams* Params) = 0;
  // Unless SystemOpen, UseCount rises by one; opens the files when closed.
  virtual void OpenTable(bool SystemOpen, bool DoHeaderChecks) = 0;
  virtual void CloseTable(bool FreeIfTemporary, bool SystemOpen) = 0;
  // Renames (deletes) the table's files; the table is closed.
  virtual void RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                           bool BackupExtensions) = 0;
  virtual void DeleteTable() = 0;
  virtual void StartTransaction() = 0;
  // The table's part of a directory commit (ForceFlush: flush the operating
  // system's buffers; ReleaseLocks false: a checkpoint that keeps the table
  // in its transaction) and rollback. The defaults are for tables without
  // files of their own: they do nothing.
  virtual void CommitTransaction(bool ForceFlush, bool ReleaseLocks) {}
  virtual void RollbackTransaction() {}
  // A directory commit of a restricted transaction takes the write range of
  // every table before it writes any (LockForCommit; false when the table
  // has nothing to lock) and releases them when every table's writes are
  // done (UnlockAfterCommit; with ReleaseLocks the trans byte too), so that
  // no reader sees one table of the commit written and another not.
  // CommitFailed: the commit's writes did not reach the files; the table
  // drops what it had cached of them. The defaults do nothing.
  virtual bool LockForCommit() { return false; }
  // Takes the record locks the table deferred in its transaction; a
  // directory commit calls it for every table before it locks or writes
  // any, so that a failure leaves every table in its transaction as it was.
  virtual void LockAppendedRecords() {}
  // Puts the keys the table's appends kept aside into its indexes (see
  // TDataTable::TPendingKeys); a directory commit calls it for every table
  // first, before anything is locked or written.
  virtual void InsertPendingKeys() {}
  virtual void UnlockAfterCommit(bool ReleaseLocks) {}
  virtual void CommitFailed() {}
  // The table's entry in the directory's lock file; null when it has none
  // (the default). Its TableID orders the trans locks of a transaction.
  virtual TDataTableLocks* DataTableLocks() const { return nullptr; }
  // The table's number of BLOB fields (0 by default): a table with BLOB
  // fields has a BLOB file beside its data and index files.
  virtual std::uint16_t BlobFieldCount() const { return 0; }
  virtual void Reset() = 0;
  // Closes the files of a table that has no user and released every lock
  // at its last close; touches nothing of its directory (the idle-table
  // keeper calls it from its own thread).
  virtual void CloseIdleFiles() {}
  // The last close of a query's temporary result table: a small one is
  // emptied and kept with its files open and no user (true), so that a
  // later result of the same layout takes it instead of making new files
  // (SameLayout); otherwise false and nothing changed. The defaults keep
  // nothing.
  virtual bool KeepEmptyForReuse() { return false; }
  virtual bool SameLayout(const TCreateTableParams& /*Params*/) const { return false; }
  // The table was made as a temporary result from these creation arguments
  // as its cursor was given them (TCreateTableParams::ResultInput).
  virtual bool MadeFromResultInput(const std::vector<std::uint8_t>& /*Input*/) const {
    return false;
  }
};

// The lock file of a local directory.
class TDirectoryLockFile {
 public:
  virtual ~TDirectoryLockFile() = default;
  // Opens or creates the lock file; when neither is possible the object
  // answers ReadOnly true instead of raising.
  virtual void Open() = 0;
  virtual bool ReadOnly() const = 0;
  // The error a write raises while ReadOnly: 11013 (access denied) unless
  // the lock file says otherwise.
  virtual TEngineErrorCode ReadOnlyError() const { return TARVEL_OSEACCES; }
  // The directory-wide transaction locks (TDataDirectoryLocks has their
  // contracts). The defaults, for a directory without cross-process
  // locking, take and release nothing.
  virtual void TransLockDataDirectory() {}
  virtual void TransUnlockDataDirectory() {}
  virtual void TransWriteLockDataDirectory() {}
  virtual void TransWriteUnlockDataDirectory() {}
};

// A cursor or prepared SQL statement registered on a directory. The
// directory frees the ones still registered when it is freed; their
// destructors unregister (the directory ignores that while it frees them).
class TDirectoryClient {
 public:
  virtual ~TDirectoryClient() = default;
  // Closes the object and frees what it owns (a statement: its query,
  // result table and constant parameters).
  virtual void Reset() = 0;
  // Hands NewClientData to every callback installed on the object.
  virtual void CheckCallbacks(TClientData NewClientData) = 0;
};

class TDataDirectoryHooks {
 public:
  virtual ~TDataDirectoryHooks() = default;
  // A new shared table object of Owner (closed, without name).
  virtual std::unique_ptr<TDirectoryTable> NewDataTable(TDataDirectory* Owner);
  // A new lock file object of a local directory, not yet opened; null when
  // the directory works without one.
  virtual std::unique_ptr<TDirectoryLockFile> NewDataDirectoryLocks(TDataDirectory* Owner);
  // Rolls back the directory's transaction (called when a local directory
  // in a transaction is freed).
  virtual void RollbackTransaction(TDataDirectory* Directory);
  // The engine's file services (TDataEngine::FileExists and GetFileNames,
  // names without folder and extension). A disk mask with a wildcard in its
  // last folder part ("C:\Data\Sales*\*.dat") lists the matching files of
  // every matching folder.
  virtual bool FileExists(const std::string& Name, bool IsMemory, bool IsHidden);
  virtual void GetFileNames(bool IsMemory, const std::string& DirMask,
                            std::vector<std::string>& List);
};

// The hooks in force. SetDataDirectoryHooks installs Hooks (null restores
// the built-in ones) and answers the hooks it replaced; the caller keeps
// ownership of Hooks and keeps them alive while they are installed.
TDataDirectoryHooks& GetDataDirectoryHooks();
TDataDirectoryHooks* SetDataDirectoryHooks(TDataDirectoryHooks* Hooks);

}  // namespace tarvel
