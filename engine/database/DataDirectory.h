#pragma once
// TDataDirectory: one database as a session sees it.
//
// A directory is a disk folder, the in-memory database (the one named
// "Memory"), or, for a remote session, a database of the server addressed by
// its name and the ID the server gave it (RemoteID). It lists, creates,
// opens, closes, renames and deletes the tables of the database, keeps the
// one shared table object of each table this session has open, and
// registers the session's cursors and prepared SQL statements. A local
// directory owns the folder's lock file. Transactions and backups are
// members of this class implemented by their own units.
//
// Remote directories turn each operation into one request through the
// session's request machinery: StartRemoteRequest; CheckForConnection,
// SetRequestCode, BeginPack, the remote ID (4 bytes) and the request values,
// EndPack, SendReceive, CheckForException, the reply values; then
// EndRemoteRequest in any case.
//
// Ownership: the session creates directories (OpenDataDirectory), counts
// their opens (UseCount) and frees them. A directory owns its shared tables,
// its lock file object and its CallbackDatabaseObject; registered cursors
// and statements still registered when the directory is freed are freed
// with it.
//
// Threads: a directory belongs to its session's thread and takes no lock of
// its own; coordination with other sessions goes through the lock file and
// the tables' byte-range locks.
//
// Invariants: each table name appears at most once in DataTableList, which
// is ordered by CompareTableNames (trimmed names, case-insensitive) so that
// FindOpenDataTable searches it by halving.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/database/FolderJournals.h"
#include "engine/database/DataDirectoryHooks.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/base/EngineTypes.h"
#include "engine/base/SafeObject.h"

namespace tarvel {

class TCommitJournal;
class TDataSession;
class TKeptJournal;

// What a statement leaves its directory for the next statement of the
// directory's transaction (TDataDirectory::KeepForNextStatement). Freeing
// it closes whatever it holds open, and never raises.
class TStatementLeftover {
 public:
  virtual ~TStatementLeftover() = default;
};

class TDataDirectory : public TSafeObject {
 public:
  // Longest database and table name the directory keeps.
  static constexpr std::size_t kMaxNameLength = 60;
  // Name of the in-memory database.
  static constexpr const char* kMemoryName = "Memory";

  // NewName is cut to 60 characters. A local directory makes and opens its
  // lock file and takes its ReadOnly answer.
  TDataDirectory(TDataSession* Owner, const std::string& NewName,
                 const std::string& NewDirectory);
  // Local and in a transaction: rolls it back. Then resets, frees the
  // registered statements and cursors, then every shared table, the lock
  // file object and the CallbackDatabaseObject.
  ~TDataDirectory() override;

  // ---- properties ------------------------------------------------------------
  TDataSession* DataSession() const { return FDataSession; }
  std::int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(std::int32_t Value) { FRemoteID = Value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value.substr(0, kMaxNameLength); }
  // The folder path, trimmed and ending in "\" (empty for "Memory" opened
  // without a path; empty for a remote directory).
  const std::string& Directory() const { return FDirectory; }
  bool ReadOnly() const { return FReadOnly; }
  // The error a write raises while ReadOnly (the lock file's answer; 11013
  // by default).
  TEngineErrorCode ReadOnlyError() const { return FReadOnlyError; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  // A closing table leaves its files open: KeepTablesOpen, or the directory
  // is about to keep it as an idle source table.
  bool KeepsClosedTablesOpen() const { return FKeepTablesOpen || FKeepingIdleTable; }
  void SetKeepTablesOpen(bool Value) { FKeepTablesOpen = Value; }
  TDirectoryLockFile* Locks() const { return FLocks.get(); }
  const std::vector<std::unique_ptr<TDirectoryTable>>& DataTableList() const {
    return FDataTableList;
  }
  std::vector<TDirectoryTable*>& TransactionDataTableList() { return FTransactionDataTableList; }
  std::uint16_t UseCount() const { return FUseCount; }
  bool InTransaction() const { return FInTransaction; }
  void SetInTransaction(bool Value) { FInTransaction = Value; }
  bool RestrictedTransaction() const { return FRestrictedTransaction; }
  // While a local commit of the directory's transaction writes its tables:
  // true, and the rollback journal that every table's writes join (null for
  // the in-memory database, whose tables do not outlive the process).
  bool Committing() const { return FCommitting; }
  TCommitJournal* CommitJournal() const { return FCommitJournal; }
  // Which journal names the folder may hold (looked up when it changed).
  TFolderJournals& FolderJournals() { return FFolderJournals; }
  void SetRestrictedTransaction(bool Value) { FRestrictedTransaction = Value; }
  std::int32_t ServerRights() const { return FServerRights; }
  void SetServerRights(std::int32_t Value) { FServerRights = Value; }
  TCallbackObject* CallbackDatabaseObject() const { return FCallbackDatabaseObject.get(); }
  void SetCallbackDatabaseObject(std::unique_ptr<TCallbackObject> Value) {
    FCallbackDatabaseObject = std::move(Value);
  }

  // The name used in messages: Name when remote or when the engine runs as
  // a server, else Directory without its trailing "\".
  std::string ProperDataDirectoryName() const;
  bool IsRemote() const;
  bool IsEncrypted() const;
  bool Connected() const;
  bool HasOpenTables() const { return !FDataTableList.empty(); }
  // Name equals "Memory" (case-insensitive).
  bool InMemory() const;
  std::uint16_t ProgressPercent() const;
  Currency RemoteEngineVersion() const;
  std::int32_t RemoteEngineBuildNumber() const;

  // ---- use count ---------------------------------------------------------------
  void IncUseCount();
  void DecUseCount();  // never below 0

  // Resets every registered statement, then every cursor, then every shared
  // table.
  void Reset();

  // ---- tables ---------------------------------------------------------------------
  // Fills TableNameList (cleared first) with the names of the database's
  // tables, without folder and extension. PartialDirectory: the tables of
  // every folder whose path begins with this directory's path.
  void ListTableNames(std::vector<std::string>& TableNameList, bool PartialDirectory);
  // Creates a table and answers its shared object (UseCount 1). Raises
  // 11013 in a read-only directory or when the table is in use or in a
  // transaction. A failed create leaves the list as it was.
  TDirectoryTable* CreateDataTable(const std::string& TableName, const TCreateTableParams* Params,
                                   bool IsResultSet, bool IsTemporary);
  // Opens a table (or joins its open shared object). Raises 11013 for an
  // exclusive conflict. A failed open leaves the list as it was.
  TDirectoryTable* OpenDataTable(const std::string& ExistingTableName,
                                 const std::string& ExistingErrorTableName, bool IsExclusive,
                                 bool IsTemporary, bool IsResultSet, bool IsSourceTable,
                                 bool IsSystemOpen, bool DoHeaderChecks);
  // Ends one use of a table; the shared object is freed when nobody uses it
  // (unless kept open or held by a transaction). Raises 11010 for an object
  // the directory does not hold.
  void CloseDataTable(TDirectoryTable* ExistingDataTable, bool FreeIfTemporary,
                      bool IsResultSet, bool IsSourceTable, bool IsSystemOpen);
  // Raise 11013 when read-only or when the table is in use.
  void RenameDataTable(const std::string& ExistingTableName, TDataDirectory* NewDataDirectory,
                       const std::string& NewTableName, bool BackupExtensions);
  void DeleteDataTable(const std::string& ExistingTableName);
  // What becomes of a table's old files when a rebuilt table takes their
  // place: deleted, or kept under the backup or the upgrade extensions.
  enum class TSwapSaving { Delete, Backup, Upgrade };
  // Puts the files of WorkTableName of WorkDirectory (complete and closed)
  // in place of TableName's files, as one step that a process killed
  // midway leaves for the next open to finish (TableSwap.h). Raises 11013
  // when read-only or when either table is in use.
  void SwapDataTable(const std::string& TableName, TDataDirectory* WorkDirectory,
                     const std::string& WorkTableName, TSwapSaving Saving);
  // The same with what becomes of each old file: data, index, BLOB.
  void SwapDataTable(const std::string& TableName, TDataDirectory* WorkDirectory,
                     const std::string& WorkTableName, TSwapSaving DataSaving,
                     TSwapSaving IndexSaving, TSwapSaving BlobSaving);
  // Whether the table is open in this directory or (unless OpenOnly) its
  // data file exists. Only the first 60 characters of the name count
  // against open tables.
  bool DataTableExists(const std::string& SearchTableName, bool OpenOnly, bool IsTemporary);
  // A free name for a temporary table: the first 5 digits of the thread
  // identifier and a counter, with the data extension.
  std::string GetTempDataTableName();
  // Raises 11013 with TableName when the directory is read-only.
  void CheckNotReadOnly(const std::string& TableName) const;
  // A table name is a name within this directory, never a path: a name that
  // is blank, holds a path delimiter ("\" or "/") or a control character, or
  // is made of dots only ("." and "..") raises 11013 naming it. IsTableName
  // answers the same question without raising.
  static bool IsTableName(const std::string& TableName);
  void CheckTableName(const std::string& TableName) const;
  // Closes every table without users, from the last to the first (after a
  // transaction ends).
  void CloseUnusedTables();

  // ---- source tables kept between statements (IdleTables.h) ------------------------
  // A local directory keeps a shared source table whose last user closed it
  // (files open, no lock held) for the engine's KeptTablesIdleTime instead
  // of closing it; the next open of the table takes it back. Kept tables
  // are not in DataTableList: to everything else they are closed.
  // Closes the tables kept since before Now less the idle time; answers
  // whether any table is still kept. Called by the keeper's thread.
  bool GiveBackIdleTables(std::chrono::steady_clock::time_point Now);
  // Closes every kept table at once.
  void GiveBackAllIdleTables();
  // Closes the kept table of that name, if any (before an exclusive hold of
  // its files that does not go through OpenDataTable).
  void GiveBackIdleTable(const std::string& TableName);
  // How many tables are kept.
  std::size_t IdleTableCount();

  // ---- result tables kept for reuse --------------------------------------------------
  // The last close of a query's small temporary result table keeps it,
  // empty and with its files open, for the next result of the same layout
  // (at most kSpareResultTables, the oldest given up first). Kept tables are
  // not in DataTableList: to everything else they are gone (an open,
  // create, rename, delete or existence test of the name drops its kept
  // table first, and a listing of the tables drops every one).
  static constexpr std::size_t kSpareResultTables = 4;
  // Takes a kept table made from Params' equal back into the list, with
  // one user (its own name, not a new one); null when none is kept.
  TDirectoryTable* TakeSpareResultTable(const TCreateTableParams& Params);
  // The same for a kept table made from these creation arguments as given
  // (TCreateTableParams::ResultInput).
  TDirectoryTable* TakeSpareResultTable(const std::vector<std::uint8_t>& ResultInput);
  std::size_t SpareResultTableCount() const { return FSpareResultTables.size(); }

  // ---- what one statement leaves for the next -------------------------------------
  // The SQL layer may leave a local directory in a transaction one object
  // for its next statement: the open cursor of an INSERT's target, so that
  // the next INSERT into the table need not open the table again. A new
  // one frees the one left before; one offered outside a transaction, to a
  // remote directory or while the directory resets or is freed is freed at
  // once. The directory frees it (closing its
  // cursor as the statement would have) before anything that could find it
  // stale or be kept from the table by it: the end of the transaction
  // (commit, checkpoint or rollback), a reset, the directory's own freeing,
  // the create, rename, delete or swap of a table and an exclusive open.
  // It holds nothing the transaction does not hold already: its table is
  // in the transaction, which keeps the table open and locked until its
  // end.
  void KeepForNextStatement(std::unique_ptr<TStatementLeftover> Leftover);
  // The object left, taken out of the directory; null when none is left.
  std::unique_ptr<TStatementLeftover> TakeLeftover() { return std::move(FLeftover); }
  // Frees the object left, if any.
  void DropLeftover() {
    if (FLeftover) DropLeftoverNow();
  }
  bool HasLeftover() const { return FLeftover != nullptr; }

  // ---- registered cursors and statements ----------------------------------------
  // Registration does not pass ownership while the object lives; removals
  // are ignored while the directory frees its objects or for objects not
  // registered.
  void AddDataCursor(TDirectoryClient* Cursor);
  void RemoveDataCursor(TDirectoryClient* Cursor);
  void AddQueryStatement(TDirectoryClient* Statement);
  void RemoveQueryStatement(TDirectoryClient* Statement);
  const std::vector<TDirectoryClient*>& DataCursorList() const { return FDataCursorList; }
  const std::vector<TDirectoryClient*>& QueryStatementList() const {
    return FQueryStatementList;
  }

  // ---- callbacks -------------------------------------------------------------------
  // When a stepped-progress callback is set its client data becomes
  // NewClientData; then every cursor and statement gets the same call.
  void CheckCallbacks(TClientData NewClientData);
  void SetSteppedProgressCallback(TClientData ClientData, pSteppedProgressCallback Callback);
  void SetLogCallback(TClientData ClientData, pLogCallback Callback);
  // Local: Text is a file name; only data, index and BLOB files are
  // reported, as "<name> (data)", " (indexes)", " (BLOBs)". Remote: Text as
  // the server sent it.
  void DoSteppedProgress(const std::string& Text, std::uint16_t PercentDone);
  void DoLog(const std::string& Text);

  // ---- transactions (DataDirectoryTransactions.cpp) ---------------------------------
  // Starts a transaction over every table (TablesList null or empty) or over
  // the listed tables (opened when not open; their trans bytes are taken in
  // ascending table-ID order). Nothing when read-only or already in a
  // transaction. A failed start leaves no table in a transaction and raises.
  // NoRemoteCall: a remote directory does the bookkeeping without a request.
  void StartTransaction(bool NoRemoteCall, const std::vector<std::string>* TablesList);
  // Writes the transaction's changes. ReleaseLocks false: a checkpoint; the
  // transaction, its locks and its tables go on. Raises the lock-file errors
  // when the write locks cannot be had; the tables not yet written then
  // stay in the transaction with their changes.
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks, bool NoRemoteCall);
  // Drops the transaction's changes; every table is rolled back even when
  // one fails (the first error is raised afterwards).
  void RollbackTransaction(bool NoRemoteCall);
  // Commits an open transaction (operations that must not run inside one).
  void CheckTransaction();

  // ---- backup and restore (DataDirectoryBackup.cpp) -----------------------------------
  // Writes the listed tables into the backup file BackupName (replaced when
  // it exists). Never raises an engine error: logs it and answers false; a
  // failed backup leaves no backup file.
  bool Backup(const std::string& BackupName, const std::string& BackupDescription,
              std::uint8_t Compression, const std::vector<std::string>& BackupTables,
              bool SendProgress, bool SendLog);
  // Reads the header of a backup file; false (never an error) when it is not
  // a readable backup file.
  bool BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                  TDateTime& BackupDateTime, std::vector<std::string>& BackupTables);
  // Restores the listed tables from a backup file into this directory's
  // folder. Each table's files are written under temporary names and put in
  // place only when all are complete. Never raises an engine error: logs it
  // and answers false.
  bool Restore(const std::string& BackupName, const std::vector<std::string>& BackupTables,
               bool SendProgress, bool SendLog);

  // ---- inner operations ---------------------------------------------------------------
  // Halving search of DataTableList: true with Index at the match, else
  // false with Index at the insertion point.
  bool FindOpenDataTable(const std::string& Name, std::int32_t& Index) const;

  // The remote request steps: each forwards to the session's operation,
  // except SendReceive (Send and Receive, with one reconnection and retry
  // after a failure; a user's abort raises 11276) and Receive (answers
  // stepped-progress and log callbacks of the server until another reply
  // arrives).
  void StartRemoteRequest();
  void EndRemoteRequest();
  void CheckForConnection();
  void SetRequestCode(std::uint16_t Code);
  void BeginPack();
  void Pack(const void* Buffer, std::int32_t Size);
  void PackString(const std::string& Text);
  void EndPack();
  void SendReceive();
  void Send();
  void Receive();
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize);
  void UnpackString(std::string& Text);
  void CheckForException();

 private:
  // The local part of CommitTransaction: every table's writes through one
  // rollback journal (see DataDirectoryTransactions.cpp).
  void CommitLocalTables(bool ForceFlush, bool ReleaseLocks);
  void ResetDataTables();
  void ResetDataCursors();
  void ResetQueryStatements();
  void FreeDataTables();
  void FreeDataCursors();
  void FreeQueryStatements();
  void CheckTableListOrder() const;
  // Index of ExistingDataTable in the list, or -1.
  std::int32_t IndexOfDataTable(const TDirectoryTable* Table) const;
  // Raises 11013 naming the table and the database.
  [[noreturn]] void RaiseAccess(const std::string& TableName) const;
  // The checks and closing shared by rename and delete: answers the list
  // index of the table, or -1 when it is not open.
  std::int32_t PrepareRenameOrDelete(const std::string& ExistingTableName);
  // DropLeftover's work: the object leaves the directory before it is freed.
  void DropLeftoverNow();
  // Takes the kept table of that name out of the idle list (null when none).
  std::unique_ptr<TDirectoryTable> TakeIdleTable(const std::string& TableName);
  // Frees the kept result table of that name, if any.
  void DropSpareResultTable(const std::string& TableName);
  // TakeSpareResultTable for the last kept table that Matches.
  template <class TMatch>
  TDirectoryTable* TakeSpareResultTableIf(const TMatch& Matches);
  // One request: packs the remote ID, then pack(); sends, checks the reply
  // and reads its values with unpack(), all inside the request lock.
  template <typename PackValues, typename UnpackValues>
  void RemoteRequest(std::uint16_t RequestCode, PackValues pack, UnpackValues unpack);
  // Drops an entry from a registration list (for RemoveDataCursor ...).
  void Unregister(std::vector<TDirectoryClient*>& List, TDirectoryClient* Object);

  TDataSession* FDataSession;
  std::int32_t FRemoteID = 0;
  std::string FName;
  std::string FDirectory;
  bool FReadOnly = false;
  TEngineErrorCode FReadOnlyError = TARVEL_OSEACCES;
  bool FKeepTablesOpen = false;
  // Set while CloseDataTable closes a source table it is going to keep.
  bool FKeepingIdleTable = false;
  // The directory was handed to the idle-table keeper at least once.
  bool FIdleRegistered = false;
  struct TIdleTable {
    std::unique_ptr<TDirectoryTable> Table;
    std::chrono::steady_clock::time_point Since;
  };
  std::mutex FIdleLock;
  std::vector<TIdleTable> FIdleTables;  // guarded by FIdleLock
  // Kept result tables, the oldest first.
  std::vector<std::unique_ptr<TDirectoryTable>> FSpareResultTables;
  std::unique_ptr<TStatementLeftover> FLeftover;
  // Where GetTempDataTableName starts looking for a free number.
  std::uint32_t FNextTempNumber = 0;
  std::unique_ptr<TDirectoryLockFile> FLocks;
  bool FFreeing = false;
  // Set while Reset runs: a statement freed by it leaves nothing behind.
  bool FResetting = false;
  std::vector<std::unique_ptr<TDirectoryTable>> FDataTableList;
  std::vector<TDirectoryTable*> FTransactionDataTableList;
  std::vector<TDirectoryClient*> FDataCursorList;
  std::vector<TDirectoryClient*> FQueryStatementList;
  std::uint16_t FUseCount = 0;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  bool FCommitting = false;
  TCommitJournal* FCommitJournal = nullptr;  // not owned: the commit's own
  // The journal an intermediate commit (locks kept) leaves for the next
  // commit of the transaction; dropped when the transaction ends.
  std::unique_ptr<TKeptJournal> FKeptJournal;
  TFolderJournals FFolderJournals;
  std::int32_t FServerRights = 0;
  TCallbackPair<pSteppedProgressCallback> FSteppedProgress;
  TCallbackPair<pLogCallback> FLog;
  std::unique_ptr<TCallbackObject> FCallbackDatabaseObject;
};

}  // namespace tarvel
