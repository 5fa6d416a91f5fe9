#pragma once
// TDataTable: the one shared in-memory object of a physical table within a
// database directory object (TDataDirectory). Every cursor and SQL statement
// of the session that uses the table works on it.
//
// It owns the table's three files (TDataFile ".dat", TIndexFile ".idx",
// TBlobFile ".blb") with their buffer caches, counts its users, opens,
// creates, renames, deletes and empties the files, gives access to the
// header counters and the field and index definitions, detects changes made
// by other sessions, flushes the buffers, holds the table's password and
// cipher, and carries the record, table and semaphore locks and the table's
// part of a transaction. A remote table holds no files: it carries the
// table facts the server sends.
//
// Change detection. The data header's UpdateStamp is the table's change
// signal for every other session: every header write raises the stamp, and
// FlushBuffers rewrites the data header whenever it wrote the index or BLOB
// header. A user that takes a lock (read lock, trans byte, table lock)
// compares the stamp on disk with its own (PerformChangeDetection) and drops
// its cached buffers when the stamp has moved. The same rule finds the
// rollback journal of a commit that a killed process left midway: a commit
// writes the data header with its new stamp before anything else in place
// (TCommitJournal), and every in-place write of a flush comes with a data
// header write, so a lock that finds the stamp unmoved has nothing to roll
// back and looks for no journal.
//
// Lock bytes in the data file (64-bit offsets; the constants are the
// engine object's; TDataFile takes them without waiting):
//
//   lock           bytes
//   record n       1 at RecordLockByte - n                 (n from 1)
//   table          RecordLockRange from RecordLockByte - RecordLockRange
//   semaphore n    1 at SemaphoreLockByte - n              (1..SemaphoreLockRange)
//
// The table lock covers every record byte, so a table lock and any record
// lock of another holder exclude each other. Locks are polled: one try, then
// up to the session's LockRetries retries, LockWait ms apart.
//
// Lock state machine of one record n as this object sees it:
//
//   free --LockRecord--> held (FRecordLocks)
//   held --UnlockRecord, outside a transaction--> free (physical unlock)
//   held --UnlockRecord, in a transaction--> kept (FTransactionRecordLocks;
//          the physical lock stays)
//   kept --LockRecord--> held (no physical lock taken)
//   kept --UnlockAll(true) after commit/rollback--> free
//
// The table lock moves the same way between FTableLock and
// FTransactionTableLock. While FTableLock is held the read and write locks
// of the lock file take nothing: nobody else can write the table.
//
// Ownership: made and freed by its directory (the directory's hooks); the
// directory, its session and its lock file outlive it. The files are made
// with the object and freed with it.
//
// Threads: used by the thread of its session only; holds no lock of its
// own. Other sessions (in this process or another) have their own objects
// on the same files and are seen only through the lock file, the data-file
// locks and the header stamps.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/files/BlobFile.h"
#include "engine/base/DataBitmap.h"
#include "engine/database/DataDirectoryHooks.h"
#include "engine/files/DataFile.h"
#include "engine/database/DataPassword.h"
#include "engine/base/FieldDefinition.h"
#include "engine/files/IndexFile.h"
#include "engine/files/TableFileOwner.h"

namespace tarvel {

class TCommitJournal;
class TDataDirectory;
class TDataDirectoryLocks;
class TDataSession;
class TDataTableLocks;

// The creation arguments of a new table (TDataTable::CreateTable and
// TDataDirectory::CreateDataTable).
struct TCreateTableParams {
  std::int32_t LocaleID = 0;
  std::uint16_t UserMajorVersion = 0;
  std::uint16_t UserMinorVersion = 0;
  // Field definitions with their Offset values laid out.
  std::vector<TFieldDefinition> FieldDefinitions;
  // Definitions of positions 0 (primary) to 31 (full text); positions
  // 1..IndexCount are the secondary indexes.
  TIndexDefinition IndexDefinitions[kIndexDefinitionCount]{};
  std::uint8_t IndexCount = 0;
  // -1 is stored as 0.
  std::int32_t LastAutoIncID = 0;
  std::int32_t BlobBlockSize = 512;
  std::int32_t IndexPageSize = 4096;
  std::string Description;
  bool Encrypted = false;
  std::string Password;
  // The flags of AssignTableParams.
  bool UseTemporaryFlag = true;
  bool IsResultSet = false;
  // A query's temporary result: the creation arguments as its cursor was
  // given them, before the structure check normalised them (see
  // TDataCursor::CreateTable); empty otherwise. The same arguments always
  // check and normalise to the same layout, so a kept result made from the
  // same bytes is taken again without checking them anew.
  std::vector<std::uint8_t> ResultInput;
};

class TDataTable : public TDirectoryTable, public TTableFileOwner {
 public:
  // Initial size of the record lock bitmaps (they grow on demand).
  static constexpr std::int32_t kInitialRecordLockBits = 8192;

  // Owner must outlive the table. The table starts closed, without a name.
  explicit TDataTable(TDataDirectory* Owner);
  // CloseTable (true, false), then frees the files, bitmaps and password.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // ---- life and use ---------------------------------------------------------
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TDataSession* DataSession() const;
  std::uint16_t UseCountValue() const { return FUseCount; }
  std::int32_t UseCount() const override { return FUseCount; }
  std::uint16_t ClientUseCount() const { return FClientUseCount; }
  void IncUseCount();
  void DecUseCount();  // never below 0
  void IncClientUseCount() override;
  void DecClientUseCount() override;  // never below 0
  // Does nothing.
  void Reset() override {}
  void CloseIdleFiles() override { CloseFiles(); }
  // A temporary result table of at most kReusableResultBytes (its files
  // together) is emptied and kept open without users; its buffers go.
  static constexpr std::int64_t kReusableResultBytes = 1 << 20;
  bool KeepEmptyForReuse() override;
  // The table was made as a temporary result from Params' equal.
  bool SameLayout(const TCreateTableParams& Params) const override;
  bool MadeFromResultInput(const std::vector<std::uint8_t>& Input) const override;
  // The creation arguments of a temporary result (checked and normalised),
  // while it may be kept for reuse; null otherwise.
  const TCreateTableParams* ResultLayout() const { return FResultLayout.get(); }

  const std::string& TableName() const override { return FTableName; }
  void SetTableName(const std::string& Value) override { FTableName = Value; }
  const std::string& ErrorTableName() const override { return FErrorTableName; }
  void SetErrorTableName(const std::string& Value) override { FErrorTableName = Value; }
  // ErrorTableName, or TableName when that is empty.
  std::string ProperTableName() const override;
  std::string ProperDataDirectoryName() const override;

  bool IsOpen() const { return FIsOpen; }
  bool Exclusive() const override { return FExclusive; }
  void SetExclusive(bool Value) override { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) override { FReadOnly = Value; }
  // The error a write raises while ReadOnly: the folder's when the folder
  // is read-only (11023 for a lock file that is no plain file), else 11013.
  TEngineErrorCode ReadOnlyError() const;
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) override { FTemporary = Value; }
  // The table's slot entry in the lock file; null for an exclusive, marked
  // read-only or remote table (and while closed).
  TDataTableLocks* DataTableLocks() const override { return FDataTableLocks; }
  TDataFile* DataFile() const override { return FDataFile.get(); }
  TIndexFile* IndexFile() const { return FIndexFile.get(); }
  TBlobFile* BlobFile() const { return FBlobFile.get(); }
  // The index file was missing (or too short for its header) at open and
  // was recreated empty.
  bool MissingIndex() const { return FMissingIndex; }
  bool InTransaction() const override { return FInTransaction; }
  // In a transaction, or open exclusively with its writes journaled: an
  // exclusive table's flush is its commit, and nothing reaches its files in
  // between.
  bool KeepsChangesCached() const override;
  bool WrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo(bool Value) override { FWrittenTo = Value; }
  TDataPassword* DataPassword() const { return FDataPassword.get(); }

  bool IsRemote() const;
  bool Connected() const;
  bool HasBlobFields() const { return BlobFieldCount() > 0; }

  // ---- header facts (computed) ----------------------------------------------
  std::int32_t RecordCount() const { return FDataFile->RecordCount(); }
  void SetRecordCount(std::int32_t Value) { FDataFile->SetRecordCount(Value); }
  std::uint16_t FieldCount() const { return FDataFile->FieldCount(); }
  std::uint16_t BlobFieldCount() const override { return FDataFile->BlobFieldCount(); }
  std::uint8_t IndexCount() const { return FIndexFile->IndexCount(); }
  void SetIndexCount(std::uint8_t Value) { FIndexFile->SetIndexCount(Value); }
  bool AutoPrimaryIndex() const { return FIndexFile->AutoPrimaryIndex(); }
  std::int32_t RecordSize() const { return FDataFile->RecordLength(); }
  std::int32_t RecordBufferSize() const { return FDataFile->BufferSize(); }
  std::int32_t BlobBlockSize() const { return FDataFile->BlobBlockSize(); }
  std::int32_t BlobBlockBufferSize() const { return FBlobFile->BufferSize(); }
  std::int32_t IndexPageSize() const { return FDataFile->IndexPageSize(); }
  std::int32_t IndexPageBufferSize() const { return FIndexFile->BufferSize(); }
  std::int32_t LocaleID() const { return FDataFile->LocaleID(); }
  std::uint16_t UserMajorVersion() const { return FDataFile->UserMajorVersion(); }
  std::uint16_t UserMinorVersion() const { return FDataFile->UserMinorVersion(); }
  std::uint8_t VersionNum() const { return FDataFile->VersionNum(); }
  std::string Description() const { return FDataFile->Description(); }
  TDateTime LastUpdated() const { return FDataFile->LastUpdated(); }
  bool Encrypted() const { return FDataFile->Encrypted(); }
  // The text of the table's password; empty without one.
  std::string Password() const;
  std::int32_t LastDataUpdateStamp() const { return FDataFile->LastUpdateStamp(); }
  std::int32_t LastIndexUpdateStamp() const { return FIndexFile->LastUpdateStamp(); }
  std::int32_t LastBlobUpdateStamp() const;  // 0 without BLOB fields
  std::int32_t PhysicalRecordsUsed() const { return FDataFile->IOBlocksUsed(); }
  std::int32_t PhysicalPagesUsed() const { return FIndexFile->IOBlocksUsed(); }
  std::int32_t PhysicalBlocksUsed() const;  // 0 without BLOB fields
  std::int32_t DataCacheHits() const { return FDataFile->CacheHits(); }
  std::int32_t DataCacheMisses() const { return FDataFile->CacheMisses(); }
  std::int32_t DataReads() const { return FDataFile->Reads(); }
  std::int32_t DataWrites() const { return FDataFile->Writes(); }
  std::int32_t IndexCacheHits() const { return FIndexFile->CacheHits(); }
  std::int32_t IndexCacheMisses() const { return FIndexFile->CacheMisses(); }
  std::int32_t IndexReads() const { return FIndexFile->Reads(); }
  std::int32_t IndexWrites() const { return FIndexFile->Writes(); }
  std::int32_t BlobCacheHits() const { return FBlobFile->CacheHits(); }
  std::int32_t BlobCacheMisses() const { return FBlobFile->CacheMisses(); }
  std::int32_t BlobReads() const { return FBlobFile->Reads(); }
  std::int32_t BlobWrites() const { return FBlobFile->Writes(); }
  std::int64_t DataFileSize() const { return FDataFile->FileSize(); }
  std::int64_t IndexFileSize() const { return FIndexFile->FileSize(); }
  std::int64_t BlobFileSize() const;  // 0 without BLOB fields

  // ---- opening and closing ----------------------------------------------------
  // Unless SystemOpen, UseCount + 1; when already open, nothing more. A
  // local table opens its files (see the .cpp for the steps), takes its
  // lock-file entry unless exclusive or marked read-only, and reads (and
  // with DoHeaderChecks checks) the headers under the table read lock. Any
  // failure closes what was opened before the error passes on.
  //
  // The index file is recreated empty (MissingIndex true) only when it is
  // missing (11010) or too short to hold its header area; the file found is
  // first kept under the index backup extension. Any other failure to open
  // it (9217 on a file of full size included) is raised: index definitions
  // are never destroyed because of a read error.
  //
  // The headers are the commit point: a file longer than its header counts
  // (an interrupted commit) opens normally. An exclusive, writable open
  // whose headers passed their checks cuts that unused space off.
  void OpenTable(bool SystemOpen, bool DoHeaderChecks) override;
  // Unless SystemOpen, UseCount - 1; the table stays open while it has
  // users or is in a transaction. Otherwise an exclusive writable table
  // flushes (or, temporary with FreeIfTemporary, drops) its buffers, every
  // lock is released, and the files are closed unless the directory keeps
  // tables open (not for system closes or exclusive tables).
  void CloseTable(bool FreeIfTemporary, bool SystemOpen) override;
  // Sets each file's name (temporary extensions for a Temporary table),
  // Exclusive, ReadOnly, InMemory and Temporary (the table's when
  // UseTemporaryFlag). A result set's index file on disk keeps all its
  // pages in its buffers.
  void AssignTableParams(bool UseTemporaryFlag, bool IsResultSet);

  // ---- files --------------------------------------------------------------------
  // UseCount + 1 and open; a local table creates its files from Params (the
  // flags of Params go to AssignTableParams). A failure deletes the files
  // made so far and passes the error on. Null Params: the defaults of
  // TCreateTableParams (a table without fields).
  void CreateTable(const TCreateTableParams* Params) override;
  // Deletes the data and index files, and the BLOB file when it exists.
  void DeleteTable() override;
  // Renames each file that exists to NewDataDirectory's folder under
  // NewTableName (or, with BackupExtensions, under the backup extensions,
  // replacing an existing backup). The object's names do not change.
  void RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                   bool BackupExtensions) override;
  // Every record, key and BLOB gone; the buffers freed.
  void EmptyTable();
  void EmptyIndex();
  // Copies each open file of the table, byte for byte after writing the
  // buffers, into Folder (a path text ending in "\") under TableName with
  // the file's extension.
  void CopyFilesTo(const std::string& Folder, const std::string& TableName);
  // Copies the index file to TempDataDirectory under the index backup
  // extension, after writing the buffers.
  void InternalBackupIndex(TDataDirectory* TempDataDirectory);
  // Copies the backup back (unless RemoveOnly), then deletes it
  // (RemoveBackup) or moves it into the table's own directory.
  void InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly,
                            bool RemoveBackup);

  // ---- buffers and headers -----------------------------------------------------
  // Writes the dirty buffers, headers and definitions of each open file;
  // in a transaction only raises the header stamps. The data header is
  // rewritten whenever the index or BLOB header was written, so that other
  // sessions see the change. A read-only table with a change to write (or
  // a forced header) drops the change, reads its headers again and raises
  // TARVEL_OSEACCES; with nothing to write it does nothing.
  //
  // Outside a transaction the writes go through a rollback journal
  // (TCommitJournal), so that a process killed at any write leaves the
  // table as before or as after; in a directory commit they join the
  // directory's journal. When the journal's writes fail, the files are put
  // back, the cache is dropped with the change and the headers re-read, and
  // the error passes on. Tables of the in-memory database, temporary
  // tables and (outside a directory commit) tables open exclusively write
  // directly.
  void FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                    bool ForceBlobHeader, bool ForceOSFlush);
  // The name of the table's rollback journal (a path text).
  std::string JournalName() const;
  // Rolls back the journal of a commit that a killed process left (see
  // TCommitJournal) and logs it. OpenTable runs it first, and a lock taken
  // on the table when the change stamp moved (PerformChangeDetection). It
  // looks the journal up only when the folder may hold one
  // (TFolderJournals). A journal that another
  // process is rolling back is waited for (the session's lock retries);
  // raises TARVEL_READLOCK when it stays held, TARVEL_WRITEERR when it
  // cannot be rolled back.
  // True when it rolled a journal back. FolderJustListed: the folder's
  // journals were listed for this open a moment ago (see OpenTable).
  bool RecoverJournal(bool FolderJustListed = false);
  void UpdateHeaderStamps(bool UpdateDataHeader, bool UpdateIndexHeader, bool UpdateBlobHeader);
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  void FlushOSBuffers();
  // True when the data header on disk moved since it was last read: then
  // every cached buffer is dropped and the index and BLOB headers re-read.
  bool PerformChangeDetection();
  void ReadHeaders();
  void CheckHeaders();
  // Cuts each file's space past its header's end (see
  // TBufferedFile::CutUnusedSpace); OpenTable calls it for an exclusive,
  // writable table whose headers passed their checks.
  void CutUnusedSpace();
  void ClearHeaders();
  void ClearIndexHeader();
  void RepairHeaders(TDataCursor* DataCursor, bool VerifyOnly, bool& DataValid, bool& IndexValid,
                     bool& BlobValid);
  void UpdateDataHeader(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                        std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                        const std::string& NewPassword, const std::string& NewDescription,
                        std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                        std::int32_t NewLastAutoIncID);
  void GetDataHeader(TDataHeader& Header) const { FDataFile->GetHeader(Header); }
  void GetIndexHeader(TIndexHeader& Header) const { FIndexFile->GetHeader(Header); }
  // Only with BLOB fields (else Header is left alone).
  void GetBlobHeader(TBlobHeader& Header) const;

  // ---- filter bitmaps kept from one statement to the next --------------------------
  // A read-only cursor's filter served wholly by the indexes, re-bound to
  // new constant values row by row (TDataCursor::ResetFilterToBegin), keeps
  // the bitmap of each value here under the filter's form and the values
  // (Key), so that the next statement's filter of the same form on this
  // table finds it. A bitmap holds under the state it was kept under: the
  // cursor's and the table's update stamps and the record count, which
  // every change of a shared table moves (its own writes, and another
  // user's through change detection). Keeping one under another state
  // forgets the others; a bitmap beyond the budget is not kept; closing
  // the files drops them all.
  using TKeptBitmapState = std::array<std::int32_t, 7>;
  // The number that starts the keys of the bitmaps of filters of Form
  // here, so that a key is short to make and to look up: one number per
  // form while the table remembers its forms (a few hundred, until its
  // files close), and never one number for two forms in the process.
  std::uint64_t KeptFilterForm(const std::string& Form);
  const TDataBitmap* KeptFilterBitmap(const std::string& Key, const TKeptBitmapState& State) const;
  void KeepFilterBitmap(const std::string& Key, const TKeptBitmapState& State,
                        const TDataBitmap& Bitmap);

  // ---- password and cipher -------------------------------------------------------
  // The digest to store for Value: the session's password of that text
  // becomes the table's and its digest enciphered with its own cipher is
  // answered. Asks the session's password callback while none is known;
  // raises 10498 when the callback gives up.
  TMD5Digest GetDigestForPassword(const std::string& Value);
  void VerifyDigest(const std::uint8_t (&Digest)[16]) override;
  TDataPassword* CheckForDigest(const TMD5Digest& Value) const;
  TDataPassword* GetDataPassword(const std::string& Value) const;
  bool AskForPassword();
  void Encrypt(void* Buffer, std::int32_t BufferSize) override;
  void Decrypt(void* Buffer, std::int32_t BufferSize) override;
  void DecryptParts(void* Buffer, std::int32_t BufferSize,
                    std::span<const TCipherPart> Parts) override;

  // ---- remote table facts ----------------------------------------------------------
  void UnpackStaticTableInfo();
  void UnpackVariableTableInfo();
  void LocalUnpackVariableTableInfo(TDataCursor* DataCursor);
  void TakeVariableTableInfo(std::int32_t RecordsUsed, std::int32_t LastAutoInc,
                             double LastUpdated, std::int32_t RecordCount);

  // ---- forwarding accessors (one call to the named file each) ------------------------
  void IncRecordCount() { FDataFile->IncRecordCount(); }
  void DecRecordCount() { FDataFile->DecRecordCount(); }
  TFieldDefinition* GetFieldDefinitionByPos(std::uint16_t FieldIndex) {
    return FDataFile->GetFieldDefinitionByPos(FieldIndex);
  }
  void UpdateFieldDefinitionByPos(std::uint16_t FieldIndex, const TFieldDefinition& Buffer) {
    FDataFile->UpdateFieldDefinitionByPos(FieldIndex, Buffer);
  }
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t FieldNum) {
    return FDataFile->GetFieldDefinitionByNumber(FieldNum);
  }
  TFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField) {
    return FDataFile->GetFieldDefinitionByName(NameOfField);
  }
  std::uint16_t GetFieldNumber(const std::string& NameOfField) {
    return FDataFile->GetFieldNumber(NameOfField);
  }
  std::int32_t GetLastRecordID() const { return FDataFile->GetLastRecordID(); }
  void SetLastRecordID(std::int32_t Value) { FDataFile->SetLastRecordID(Value); }
  std::int32_t GetNextRecordID() { return FDataFile->GetNextRecordID(); }
  std::int32_t GetLastAutoIncID() const { return FDataFile->GetLastAutoIncID(); }
  void SetLastAutoIncID(std::int32_t Value) { FDataFile->SetLastAutoIncID(Value); }
  std::int32_t GetLastBlobSignature() const { return FDataFile->GetLastBlobSignature(); }
  void SetLastBlobSignature(std::int32_t Value) { FDataFile->SetLastBlobSignature(Value); }
  std::int32_t GetNextBlobSignature() { return FDataFile->GetNextBlobSignature(); }
  std::int32_t GetNextFreeRecordNumber() const { return FDataFile->GetNextFreeRecordNumber(); }
  void SetNextFreeRecordNumber(std::int32_t Value) { FDataFile->SetNextFreeRecordNumber(Value); }
  // False (no record) only when change detection on a cache miss found
  // another user's change.
  bool GetRecord(TDataCursor* DataCursor, std::int32_t RecordNum, bool ReadAhead,
                 std::uint8_t Direction, TRecord*& RecordToGet);
  void PutRecord(TRecord* RecordToRelease) { FDataFile->PutBuffer(RecordToRelease); }
  // A free-standing, initialised record buffer of the data file.
  std::unique_ptr<TRecord> CreateRecord();
  // The table keeps up to kSpareRecordCount freed records for the next
  // CreateRecord (a cursor opened at each statement takes four), the
  // others are freed.
  void FreeRecord(std::unique_ptr<TRecord>& ExistingRecord);

  const TIndexDefinition& GetIndexDefinition(std::uint8_t CurIndexPos) const {
    return FIndexFile->GetIndexDefinition(CurIndexPos);
  }
  void SetIndexDefinition(std::uint8_t CurIndexPos, const TIndexDefinition& Buffer) {
    FIndexFile->SetIndexDefinition(CurIndexPos, Buffer);
  }
  void UpdateIndexDefinition(std::uint8_t CurIndexPos, const TIndexDefinition& Buffer) {
    FIndexFile->UpdateIndexDefinition(CurIndexPos, Buffer);
  }
  bool IndexExists(const std::string& NewName) const { return FIndexFile->IndexExists(NewName); }
  void AddPrimaryIndex(const TIndexDefinition& NewIndexDefinition) {
    FIndexFile->AddPrimaryIndex(NewIndexDefinition);
  }
  void AddSecondaryIndex(const TIndexDefinition& NewIndexDefinition) {
    FIndexFile->AddSecondaryIndex(NewIndexDefinition);
  }
  void DeleteIndex(std::uint8_t CurIndexPos, bool AdjustIndexDefinitions) {
    FIndexFile->DeleteIndex(CurIndexPos, AdjustIndexDefinitions);
  }
  std::int32_t GetRootPageNumber(std::uint8_t IndexPos) const {
    return FIndexFile->GetRootPageNumber(IndexPos);
  }
  void SetRootPageNumber(std::uint8_t IndexPos, std::int32_t Value) {
    FIndexFile->SetRootPageNumber(IndexPos, Value);
  }
  std::int32_t GetDataRootPageNumber(std::uint8_t IndexPos) const {
    return FIndexFile->GetDataRootPageNumber(IndexPos);
  }
  void SetDataRootPageNumber(std::uint8_t IndexPos, std::int32_t Value) {
    FIndexFile->SetDataRootPageNumber(IndexPos, Value);
  }
  std::int32_t GetNextFreePageNumber() const { return FIndexFile->GetNextFreePageNumber(); }
  void SetNextFreePageNumber(std::int32_t Value) { FIndexFile->SetNextFreePageNumber(Value); }
  bool GetPage(TDataCursor* DataCursor, std::uint8_t DefinitionPos, std::int32_t PageNum,
               TPage*& PageToGet) {
    return FIndexFile->GetPage(DataCursor, DefinitionPos, PageNum, PageToGet);
  }
  void PutPage(TPage* PageToRelease) { FIndexFile->PutBuffer(PageToRelease); }
  // A free-standing page buffer for the index at IndexPos, as TPage::Clear
  // leaves it (its memory not zero-filled): a cursor's copy of the leaf it
  // stands on, never written to the file.
  std::unique_ptr<TPage> CreatePage(std::uint8_t IndexPos);
  // The table keeps one freed page for the next CreatePage (a cursor opened
  // at each statement takes one), the others are freed.
  void FreePage(std::unique_ptr<TPage>& ExistingPage);

  std::int32_t GetNextFreeBlockNumber() const { return FBlobFile->GetNextFreeBlockNumber(); }
  void SetNextFreeBlockNumber(std::int32_t Value) { FBlobFile->SetNextFreeBlockNumber(Value); }
  bool GetBlock(TDataCursor* DataCursor, std::int32_t BlockNum, bool ReadAhead,
                std::uint8_t Direction, TBlock*& BlockToGet);
  void PutBlock(TBlock* BlockToRelease) { FBlobFile->PutBuffer(BlockToRelease); }

  // ---- record, table and semaphore locks (TableLocks.cpp) -----------------------------
  // True when taking the lock also found changes by others (buffers
  // dropped). Raises 10258 for record 0, a record this object holds, or
  // when the lock is not obtained after LockRetries + 1 attempts (the table
  // read lock is then released). Returns false at once, recording
  // nothing, while the table lock is held.
  bool LockRecord(std::int32_t RecordToLock);
  // Raises 10242 for a record this object does not hold or a failed
  // release. In a transaction the physical lock is kept until it ends.
  void UnlockRecord(std::int32_t RecordToUnlock);
  // What LockRecord(RecordToLock) followed by UnlockRecord(RecordToLock)
  // leave behind in a transaction, done at once for a record appended
  // right after the run of appended records whose locks wait for
  // LockAppendedRecords (or while the table lock is held): the record
  // joins the run and the transaction's locks. True when done (a change
  // that the table read lock found sets ChangesFound); false, with nothing
  // done, wherever the pair would take a lock from the operating system or
  // raise: the caller then takes that way. ContinuesRun: the caller's
  // append before, of the same run, called this last, and nothing ran
  // since (see FKeptAppendNext).
  bool KeepAppendedRecordLock(std::int32_t RecordToLock, bool& ChangesFound,
                              bool ContinuesRun = false);
  // Raises 10241 while this object holds the table lock or any record
  // lock, or when the lock is not obtained after the retries.
  bool LockTable();
  // Raises 10242 when the table lock is not held or its release fails.
  void UnlockTable();
  // Semaphores 1..SemaphoreLockRange; failures are answered false, never
  // raised. Semaphores are never kept for a transaction.
  bool LockSemaphore(std::int32_t SemaphoreToLock);
  bool UnlockSemaphore(std::int32_t SemaphoreToUnlock);
  // TransactionLocks: the record and table locks kept for the ended
  // transaction; else those held for the users.
  void UnlockAll(bool TransactionLocks);
  void UnlockAllSemaphores();
  // Takes the physical locks of the records appended at the end of the
  // table in this transaction whose locks LockRecord deferred (see
  // FDeferredAppendFirst); raises 10258 when they cannot be had. Commit
  // calls it before anything of the transaction is written.
  void LockAppendedRecords() override;
  // Counts a record lock the transaction took from the operating system and
  // tries the escalation every RecordLockEscalation of them.
  void NoteTransactionRecordLock();
  bool CheckForRecordLock(std::int32_t RecordNum) const;
  bool CheckForTransactionRecordLock(std::int32_t RecordNum) const;
  bool RecordIsLocked(std::int32_t RecordNum) const;
  bool TableIsLocked() const { return FTableLock; }
  bool TransactionTableLock() const { return FTransactionTableLock; }
  bool SemaphoreIsLocked(std::int32_t Semaphore) const { return FSemaphoreLocks.BitSet(Semaphore); }
  // The lock-file read and write locks of the table; nothing without a
  // lock-file entry or while the table lock is held. WriteLockTable raises
  // TARVEL_OSEACCES for a read-only table (its changes could never be
  // written). ReadLockTable and
  // WriteLockTable answer PerformChangeDetection when they newly took the
  // read lock (the trans byte).
  bool ReadLockTable();
  void ReadUnlockTable();
  // A statement that reads the table record after record keeps the read
  // lock from its first read to its last instead of taking and dropping it
  // around each one: while held, ReadUnlockTable leaves the lock in place.
  // Holds nest; the lock goes with the last release. HoldReadLock answers
  // what ReadLockTable answers. Between rows the reader calls
  // LetWritersThrough: once a writer has announced itself (the table's
  // trans byte is taken) the lock is dropped and the table goes back to
  // a lock per operation, so that the writer finds the gaps between them;
  // the hold comes back once no writer is announced. Each look costs two
  // lock calls, so it is made at most every kReadHoldCheckMs milliseconds.
  // LetWritersThrough answers true when taking the lock back found the
  // table changed.
  static constexpr std::int64_t kReadHoldCheckMs = 2;
  bool HoldReadLock();
  bool LetWritersThrough();
  void ReleaseReadLock();
  bool ReadLockHeld() const { return FReadHolds > 0 && !FReadHoldYielded; }
  // One statement's reading of the table (its filters, positioning and
  // rows): between BeginReadScope and the matching EndReadScope the first
  // ReadUnlockTable that would drop the lock keeps it instead, as a hold
  // that the scope's end releases. A statement that reads index pages and
  // records one after another takes and drops the lock once; one that
  // reads under a single lock costs what it did. Scopes nest.
  void BeginReadScope() { ++FReadScopes; }
  void EndReadScope();
  bool WriteLockTable();
  void WriteUnlockTable();

  // ---- transactions (TableTransaction.cpp) --------------------------------------------
  void StartTransaction() override;
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks) override;
  void RollbackTransaction() override;
  bool LockForCommit() override;
  void UnlockAfterCommit(bool ReleaseLocks) override;
  void CommitFailed() override;

  // ---- keys appended in a transaction, not yet in their indexes (TablePendingKeys.cpp) ----
  // A transaction that appends records keeps the keys of its non-unique
  // secondary indexes here (see TDataCursor::AppendRecord) and puts them
  // into the B-trees in key order, each leaf touched once per batch, before
  // anything reads or changes that index: the cursor's page access, an
  // insertion or deletion of a key, the commit (InsertPendingKeys), or when
  // they pass the budget. A rollback drops them. They live as entries of the
  // index's key size plus the record number, in append order.
  struct TPendingKeys {
    std::int32_t EntryBytes = 0;
    std::vector<std::uint8_t> Entries;
  };
  // REQUIRES: IndexPos < kIndexDefinitionCount.
  TPendingKeys& PendingKeys(std::uint8_t IndexPos) { return FPendingKeys[IndexPos]; }
  bool HasPendingKeys(std::uint8_t IndexPos) const {
    return IndexPos < kIndexDefinitionCount && !FPendingKeys[IndexPos].Entries.empty() &&
           !FInsertingPendingKeys;
  }
  // The bytes of every index's entries (counted as they come and go: each
  // append asks).
  std::size_t PendingKeyBytes() const { return FPendingKeyBytes; }
  void PendingKeysKept(std::size_t Bytes) { FPendingKeyBytes += Bytes; }
  void PendingKeysGone(std::size_t Bytes) { FPendingKeyBytes -= Bytes; }
  // The cursor that puts the keys into the B-trees at the commit: the last
  // that deferred one, while it is open. It inserts them all when it closes
  // outside a transaction; inside one the keys stay (the table stays open
  // until the commit or rollback) and the commit, finding no cursor, puts
  // them in through one opened for it.
  TDataCursor* PendingKeysCursor() const { return FPendingKeysCursor; }
  void SetPendingKeysCursor(TDataCursor* Value) { FPendingKeysCursor = Value; }
  // Set while the keys go in (their insertion reads the index itself).
  bool InsertingPendingKeys() const { return FInsertingPendingKeys; }
  void SetInsertingPendingKeys(bool Value) { FInsertingPendingKeys = Value; }
  // Every index's pending keys into its B-tree, through the registered
  // cursor or one opened for it; raises TARVEL_OSENOMEM when keys still
  // wait after that (no cursor unit to insert them).
  void InsertPendingKeys() override;
  void DropPendingKeys();
  // The bytes of pending keys a table keeps before it inserts them (for
  // tests and benchmarks; 0 restores the default).
  static void SetPendingKeyBudget(std::size_t Bytes);
  static std::size_t PendingKeyBudget();

  // ---- owner services of the files -------------------------------------------------------
  bool ForceBufferFlush() const override;
  bool ReadLockForCacheMiss(TDataCursor* DataCursor) override;
  std::int32_t RecordReadAhead(TDataCursor* DataCursor, std::uint8_t Direction,
                               std::int32_t Buffers) override;
  std::int32_t BlobReadAheadBlocks(TDataCursor* DataCursor) override;
  void RecordsAhead(TDataCursor* DataCursor, std::uint8_t Direction, std::int32_t Limit,
                    std::vector<std::int32_t>& Numbers) override;
  void DoLog(TDataCursor* DataCursor, const std::string& Text) override;
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) override;
  void UnpackString(std::string& Text) override;
  std::int32_t LocalUnpack(TDataCursor* DataCursor, void* Buffer,
                           std::int32_t BufferSize) override;
  Currency RemoteEngineVersion() const override;
  void InitializePassword(const std::string& Password) override;

  // Raises Code naming the table and its database.
  [[noreturn]] void RaiseTableError(TEngineErrorCode Code) const;

 private:
  // Native paths of the journal and of the three files, found at the first
  // commit after an open (empty: not yet).
  std::string FJournalNative;
  std::string FFileNatives[3];
  // The next change detection looks for a journal even when the stamp has
  // not moved: this process's own commit failed and may have left one
  // (the headers it re-read are then the commit's).
  bool FJournalProbePending = false;
  // The data header in memory was read while a journal a killed commit
  // left may have been hot, and not read again after the look for it: it
  // may be that commit's, put back since. Its stamp proves nothing (the
  // next commit raises the stamp back to the same value), so the next
  // change detection takes the table as changed.
  bool FHeaderUnsure = false;
  // The table's writes go through a rollback journal (a local table on
  // disk that is not temporary).
  bool Journaled() const;
  void JoinJournal(TCommitJournal& Journal);
  // The writing part of FlushBuffers.
  void WriteBuffersAndHeaders(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                              bool ForceBlobHeader, bool ForceOSFlush);
  // A queued buffer, a dirty header or dirty field definitions in an open
  // file.
  bool HasUnwrittenChanges() const;
  // One Boolean of the session's reply; raises TARVEL_REMOTEINVREQUEST
  // when the reply does not hold one byte there.
  bool UnpackBoolean();
  // Opens the index file, recreating it as OpenTable describes.
  void OpenIndexFile();
  // True when the index file exists but holds fewer bytes than its header
  // area (read through a separate handle; false when that cannot be told).
  bool IndexFileTooShort();
  // Creates an empty index file with its header and definitions written.
  void RecreateIndexFile();
  void CloseFiles();
  // Deletes each of the three files that exists (after a failed create).
  void DeleteFilesAfterFailure();
  // The data, index and BLOB file, in that order.
  std::vector<TBufferedFile*> TableFiles() const;
  // Closes the files a create made under temporary names, puts them in
  // place of the table's files (FinalNames, in TableFiles order) and opens
  // them again.
  void MoveCreatedFilesIntoPlace(const std::vector<std::string>& FinalNames);
  // The full-name of the index backup in Directory.
  std::string IndexBackupName(TDataDirectory* Directory) const;
  // Tries TryLock once and then up to the session's LockRetries more
  // times, LockWait ms apart. With ChangesFound (record locks) the table
  // read lock is dropped before each wait and retaken after it, and a
  // change found by a retaken read lock sets *ChangesFound.
  bool RetryLock(const std::function<bool()>& TryLock, bool* ChangesFound);
  // True when the lock of RecordToLock can wait for LockAppendedRecords:
  // see FDeferredAppendFirst.
  bool DefersAppendedLock(std::int32_t RecordToLock) const;
  void GrowBitmapFor(TDataBitmap& Bitmap, std::int32_t Bit);
  TDataDirectoryLocks* DirectoryLocks() const;

  TDataDirectory* FDataDirectory;
  std::uint16_t FUseCount = 0;
  std::uint16_t FClientUseCount = 0;
  std::string FTableName;
  std::string FErrorTableName;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  TDataTableLocks* FDataTableLocks = nullptr;
  TDataBitmap FRecordLocks;
  TDataBitmap FTransactionRecordLocks;
  bool FTableLock = false;
  bool FTransactionTableLock = false;
  // See HoldReadLock.
  std::int32_t FReadHolds = 0;
  bool FReadHoldYielded = false;
  std::int64_t FReadHoldCheckedAt = 0;
  // See BeginReadScope. FScopeHold: the scope's hold is one of
  // FReadHolds; FScopeHoldTaken: the scope has taken its hold (once: after
  // a writer had it dropped, the scope goes on with a lock per operation).
  std::int32_t FReadScopes = 0;
  // See KeptFilterBitmap.
  std::unordered_map<std::string, TDataBitmap> FKeptFilterBitmaps;
  std::unordered_map<std::string, std::uint64_t> FKeptFilterForms;
  TKeptBitmapState FKeptFilterState{};
  std::size_t FKeptFilterBytes = 0;
  bool FScopeHold = false;
  bool FScopeHoldTaken = false;
  // Records appended at the end of the table in the current transaction.
  // No other session can reach them before the commit writes them: they
  // lie past every record in the files, and the transaction's trans lock
  // keeps every other writer, and so every other appender, away. The first
  // one's lock is taken at once; the locks of those that follow it, one
  // number up each time, are taken by LockAppendedRecords, in one call
  // before the commit writes anything, over the bytes just below the held
  // one (record n's byte is RecordLockByte - n), where the operating
  // system joins them into the range the locks taken one by one would have
  // made. Meanwhile every other session finds the table lock refused, as
  // before, because of the first record's byte.
  // FAppendedLast: the last record appended at the end in the transaction
  // (0: none); FDeferredAppendFirst: the first whose lock is not yet
  // taken (0: none), FDeferredAppendFirst..FAppendedLast all such: an
  // append that does not continue the run takes the run's locks first.
  std::int32_t FAppendedLast = 0;
  std::int32_t FDeferredAppendFirst = 0;
  // The number after the last that KeepAppendedRecordLock joined to the
  // deferred run (0: the last call joined none, or it lies beyond the lock
  // range), the lock range it was checked against, and whether it took the table read lock. A call that
  // continues the caller's run with this number finds the table locks, the
  // transaction and the session as that call found them: only the new
  // number's own lock bits are checked again.
  std::int32_t FKeptAppendNext = 0;
  std::int32_t FKeptAppendLimit = 0;
  bool FKeptAppendReads = false;
  // Record locks taken in the transaction since escalating them was last
  // tried (see RecordLockEscalation), and whether it was tried.
  std::int32_t FLocksTowardEscalation = 0;
  bool FEscalationTried = false;
  TDataBitmap FSemaphoreLocks;
  std::unique_ptr<TDataFile> FDataFile;
  std::unique_ptr<TIndexFile> FIndexFile;
  std::unique_ptr<TBlobFile> FBlobFile;
  bool FMissingIndex = false;
  bool FInTransaction = false;
  bool FWrittenTo = false;
  std::unique_ptr<TDataPassword> FDataPassword;
  // What a temporary result table was made from (null for other tables),
  // and its index definitions (positions 0..IndexCount and the full-text
  // slot) as made: a result that added or dropped an index since is not
  // kept for reuse.
  std::unique_ptr<TCreateTableParams> FResultLayout;
  std::vector<TIndexDefinition> FResultIndexes;
  // The index definitions the index file holds now, as FResultIndexes.
  std::vector<TIndexDefinition> CurrentIndexDefinitions() const;
  std::array<TPendingKeys, kIndexDefinitionCount> FPendingKeys;
  std::size_t FPendingKeyBytes = 0;
  TDataCursor* FPendingKeysCursor = nullptr;
  bool FInsertingPendingKeys = false;
  // The page FreePage kept (null: none); goes before the index file.
  std::unique_ptr<TPage> FSparePage;
  // The records FreeRecord kept; go before the data file.
  static constexpr std::size_t kSpareRecordCount = 4;
  std::vector<std::unique_ptr<TRecord>> FSpareRecords;
};

}  // namespace tarvel
