#pragma once
// TDataCursor: the engine's handle on the records of one table.
//
// Every dataset, every source table of a query and every query result reads
// and writes records through one cursor. Many cursors may work on the same
// table at once: they share the directory's one TDataTable for it (the
// shared open table) and each keeps its own position, current index, range,
// filters, record buffers and callbacks. A cursor is local (it works on the
// table's files through the shared table) or remote (each operation is one
// request to the database server, whose own local cursor does the work);
// IsRemote (the directory's session) decides. Remote branches go through
// the directory's request steps (StartRemoteRequest .. EndRemoteRequest),
// the same seam the directory's own remote operations use.
//
// State machine:
//
//   closed --OpenCursor--> open --CloseCursor--> closed   (any number of times)
//   closed --CreateTable(OpenAfterCreate)--> open
//   constructed (closed) --~TDataCursor--> gone (unregisters, Reset)
//
// Flags and names (Exclusive, ReadOnly, Temporary, TableName ...) are set
// while closed; CloseCursor clears the four maintenance callbacks.
//
// Ownership: the cursor owns its record buffers and page buffer (made by the
// shared table, given back at close), its field-definition copies, bitmaps,
// lists, filter parser and verifier, stop-word list, BLOB buffers, local
// reply copy, cached-updates objects and callback record objects. The
// directory and the shared table are only referred to; the shared table is
// released through the directory, never freed by the cursor. The directory
// registers the cursor and frees it with itself when it is still registered.
//
// Threads: one thread at a time (its session's); the cursor takes no lock of
// its own. Cross-user consistency comes from the shared table's locks and
// update stamps (see "change detection" below).
//
// Buffer rule: every record, page or block obtained with GetRecord,
// GetPage, GetBlock, GetFreeRecord, GetFreePage or GetFreeBlock is given
// back with PutRecord / PutPage / PutBlock on every path, errors included.
// A fetch answering false means "restart": the table changed under a cache
// miss and the shared table dropped its buffers; walkers start again from
// the root.
//
// Damage: every length, offset and count read from a record, a header, a
// definition or a page is checked against the buffer it indexes before use
// (field offsets and sizes against the record size, parameter-page lengths
// against the page, header sizes against their limits); damage raises the
// corruption error of the file (8961 data header, 8962 record, 8965 index)
// and nothing is read or written outside a buffer.
//
// Where the operations live (one file per concept, each a few hundred
// lines).
//
//   DataCursor.cpp             object, open/close, names, checks, closed header values
//   DataCursorRemote.cpp       request mechanics, cursor information, local reply copy
//   DataCursorRecords.cpp      record, page and block access, free chains, level stacks,
//                              record bytes, counters and sizes, read-ahead, computed fields
//   DataCursorSync.cpp         flushing, change detection, record/table/semaphore locks
//   DataCursorTextParams.cpp   full-text parameter pages
//   DataCursorFields.cpp       field values, definitions, bookmarks
//   DataCursorRecordBlocks.cpp record blocks (server side of the record cache)
//   DataCursorStructure.cpp    structure checks and field mapping
//   DataCursorTables.cpp       create, delete, rename, empty, backup/restore swaps
//   DataCursorHeader.cpp       data header of a closed table, callbacks, SetToDataCursor
//   DataCursorKeys.cpp         key definition loading and index choice (first form),
//                              key building, comparison and B-tree search
//   DataCursorNavigation.cpp   positioning and record reads
//   DataCursorEditing.cpp      record editing
//   DataCursorBTree.cpp        key insertion and removal
//   DataCursorRanges.cpp       ranges
//   DataCursorFilters.cpp      filters (with Filter.h / Filter.cpp)
//   DataCursorIndexes.cpp      index choice, callbacks, a recreated index file
//   DataCursorIndexBuild.cpp   adding (key builds) and deleting indexes
//   DataCursorFind.cpp         Find and Locate
//   DataCursorOptimizer.cpp    filter optimizer: levels, counts, costs, rewriting
//   DataCursorBitmaps.cpp      condition keys and record-by-record evaluation
//                              (TFilter's bitmaps in FilterBitmaps.cpp)
//   DataCursorBlobs.cpp        BLOB handles: open, free, byte operations
//   DataCursorBlobChains.cpp   BLOB block chains and the bulk steps of record editing
//   DataCursorTextSearch.cpp   full-text keys, word tests, key byte helpers
//   DataCursorCachedUpdates.cpp cached updates
//   DataCursorStreams.cpp      table streams
//   DataCursorImportExport.cpp delimited text import and export
//   DataCursorOptimize.cpp, DataCursorRepair.cpp, DataCursorUpgrade.cpp,
//   DataCursorAlter.cpp

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataBitmap.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/FieldDefinition.h"
#include "engine/base/LocaleStringList.h"
#include "engine/base/SafeObject.h"
#include "engine/base/SpareBlocks.h"
#include "engine/cursor/CursorTypes.h"
#include "engine/database/DataDirectoryHooks.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"
#include "engine/expr/CursorServices.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/files/Block.h"
#include "engine/files/BlobBuffer.h"
#include "engine/files/DataFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/Page.h"
#include "engine/files/Record.h"

namespace tarvel {

class TDataDirectory;
class TExpressionParser;
class TExpressionVerifier;
class TExpToken;
class TFilter;
class TRecordRunReader;

// The definitions handed to CreateTable and the structure checks:
// field definitions at positions 1..FieldCount (index 0 .. FieldCount-1 of
// the vector) and the 32 index definitions (0 primary, 1..IndexCount
// secondary, 31 full text).
using TFieldDefinitions = std::vector<TFieldDefinition>;
using TIndexDefinitions = std::array<TIndexDefinition, kIndexDefinitionCount>;

// A cursor's copy of one field's definition. Every open copies each field's
// and every close frees them again: the blocks go to the thread's spares for
// the next open's copies (SpareBlocks.h) rather than back to the allocator.
struct TFieldDefinitionRelease {
  void operator()(TFieldDefinition* Definition) const noexcept;
};
using TFieldDefinitionCopy = std::unique_ptr<TFieldDefinition, TFieldDefinitionRelease>;
// A copy left unfilled (the caller fills every byte), or one of Source.
TFieldDefinitionCopy NewFieldDefinition();
TFieldDefinitionCopy NewFieldDefinition(const TFieldDefinition& Source);

// The full-text parameters of CreateTable: a stop-word list (null: the
// engine's defaults) and two character sets (empty: the defaults).
struct TTextIndexParams {
  const std::vector<std::string>* StopWords = nullptr;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

class TDataCursor : public TSafeObject, public TDirectoryClient, public TDataCursorServices {
 public:
  using TKeyBuffer = std::array<std::uint8_t, kMaxKeyBufferSize>;

  // ==== object, open and close (DataCursor.cpp) ================================
  // A closed cursor registered with Owner. A remote session's cursor is
  // created on the server (REQUEST_CREATECURSOR) unless NoRemoteCall.
  // REQUIRES: Owner outlives the cursor.
  TDataCursor(TDataDirectory* Owner, bool NoRemoteCall);
  // Unregisters from the directory, then Reset.
  ~TDataCursor() override;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;
  // Cursors come and go with every statement: their memory is kept for the
  // next one (SpareBlocks.h).
  static void* operator new(std::size_t Size) { return TSpareBlocks<TDataCursor>::Take(Size); }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TDataCursor>::Give(Block, Size);
  }

  // Closes and frees everything owned; a remote cursor is freed on the
  // server (failures swallowed).
  void Reset() override;
  // Opens the table: index choice, read-only forcing, header checks
  // (unless repairing or altering), stamps, buffers, positioned before the
  // first record. InitializeOnly: FDataTable is already set by the caller.
  // Any failure after the table was obtained closes the cursor again.
  void OpenCursor(bool NoRemoteCall, bool InitializeOnly);
  // FreeIfTemporary goes to the directory (a temporary table's changes
  // are dropped when its last user leaves). Never raises for a remote
  // close failure.
  void CloseCursor(bool FreeIfTemporary);

  // Names. TableName may change only while closed (else 10031); the data
  // extension is dropped and the text cut to 60 characters.
  std::string TableName() const override { return FTableName; }
  void SetTableName(const std::string& Value);
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& Value);
  std::string ProperTableName() const;
  // A temporary result created without a name (CreateTable) takes that of
  // the kept result it reuses, else a free temporary name of its
  // directory, tested only then; its error name becomes Label + " (" +
  // that name + ")" when a label is set.
  void SetUnnamedResultLabel(const std::string& Label) { FUnnamedResultLabel = Label; }

  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TDataTable* DataTable() const { return FDataTable; }
  TDataSession* DataSession() const;
  std::string ProperDataDirectoryName() const;
  bool IsRemote() const;
  bool IsEncrypted() const;
  bool Connected() const;
  std::uint16_t ProgressPercent() const;
  Currency RemoteEngineVersion() const;
  std::int32_t RemoteEngineBuildNumber() const;

  // Flags (set before opening unless said).
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool SystemOpen() const { return FSystemOpen; }
  void SetSystemOpen(bool Value) { FSystemOpen = Value; }
  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool Value) { FCachedUpdates = Value; }
  bool ResultSet() const { return FResultSet; }
  void SetResultSet(bool Value) { FResultSet = Value; }
  bool SourceTable() const { return FSourceTable; }
  void SetSourceTable(bool Value) { FSourceTable = Value; }
  // A source table that is only written (the target of an INSERT) opens in
  // the primary index instead of physical order, so that its open builds
  // no record bitmap of physical order, and is not placed at its beginning:
  // it stands on no record (BOF and EOF, as on an empty table) until its
  // first append or read.
  void SetOpenInPrimaryIndex(bool Value) { FOpenInPrimaryIndex = Value; }
  bool AlteringStructure() const { return FAlteringStructure; }
  void SetAlteringStructure(bool Value) { FAlteringStructure = Value; }
  bool Repairing() const { return FRepairing; }
  void SetRepairing(bool Value) { FRepairing = Value; }
  bool SuppressRecordIDs() const { return FSuppressRecordIDs; }
  void SetSuppressRecordIDs(bool Value) { FSuppressRecordIDs = Value; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool Value) { FSuppressTriggers = Value; }
  std::int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(std::int32_t Value) { FRemoteID = Value; }
  std::int32_t RecordsToRead() const { return FRecordsToRead; }
  void SetRecordsToRead(std::int32_t Value) { FRecordsToRead = Value; }
  bool ServerSynched() const { return FServerSynched; }
  void SetServerSynched(bool Value) { FServerSynched = Value; }
  TCallbackObject* CallbackRecordObject() const { return FCallbackRecordObject.get(); }
  void SetCallbackRecordObject(std::unique_ptr<TCallbackObject> Value) {
    FCallbackRecordObject = std::move(Value);
  }
  TCallbackObject* CacheCallbackRecordObject() const { return FCacheCallbackRecordObject.get(); }
  void SetCacheCallbackRecordObject(std::unique_ptr<TCallbackObject> Value) {
    FCacheCallbackRecordObject = std::move(Value);
  }
  bool NoCursorChangeDetection() const { return FNoCursorChangeDetection; }
  void SetNoCursorChangeDetection(bool Value) { FNoCursorChangeDetection = Value; }
  std::uint8_t CurIndexLevel() const { return FCurIndexLevel; }
  void SetCurIndexLevel(std::uint8_t Value) { FCurIndexLevel = Value; }
  bool RangeInEffect() const { return FRangeInEffect; }
  void SetRangeInEffect(bool Value) { FRangeInEffect = Value; }
  bool FiltersInEffect() const { return FFiltersInEffect; }
  void SetFiltersInEffect(bool Value) { FFiltersInEffect = Value; }
  bool IsEOF() const { return FEOF; }
  void SetIsEOF(bool Value) { FEOF = Value; }
  bool IsBOF() const { return FBOF; }
  void SetIsBOF(bool Value) { FBOF = Value; }

  // Read-only state.
  bool IsOpen() const { return FIsOpen; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  TRecord* CurrentRecord() const { return FCurrentRecord.get(); }
  TRecord* LastRecord() const { return FLastRecord.get(); }
  TPage* CurrentPage() const { return FCurrentPage.get(); }
  std::vector<std::unique_ptr<TBlobBuffer>>& BlobBuffers() { return FBlobBuffers; }
  std::uint16_t RecordSize() const { return FRecordSize; }
  std::uint16_t FieldCount() const { return FFieldCount; }
  bool HasValidityChecks() const { return FHasValidityChecks; }
  bool HasDefaultValues() const { return FHasDefaultValues; }
  bool HasExpressionFields() const { return FHasExpressionFields; }
  bool HasAutoIncFields() const { return FHasAutoIncFields; }
  const std::vector<std::unique_ptr<TFilter>>& Filters() const { return FFilters; }
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  const std::string& IndexName() const { return FIndexName; }
  std::uint8_t IndexPos() const { return FIndexPos; }
  std::uint16_t KeySize() const { return FKeySize; }
  bool KeyUnique() const { return FKeyUnique; }
  std::uint8_t KeyFieldCount() const { return FKeyFieldCount; }
  bool KeyDescending() const { return FKeyDescending; }
  bool KeyCaseInsensitive() const { return FKeyCaseInsensitive; }
  std::uint8_t CompressionType() const { return FKeyCompressionType; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  std::int32_t CurRecordNumber() const { return FCurRecordNumber; }
  std::int32_t SequenceNumber() const { return FSequenceNumber; }
  std::int32_t CurKeyCounter() const { return FCurKeyCounter; }
  std::int32_t BeginSequenceNumber() const { return FBeginSequenceNumber; }
  std::int32_t EndSequenceNumber() const { return FEndSequenceNumber; }
  std::int32_t FilterRecordCount() const { return FFilterRecordCount; }
  const std::array<TFieldDefinition*, kMaxKeyFields>& KeyFieldDefinitions() const {
    return FKeyFieldDefinitions;
  }
  const std::array<std::uint16_t, kMaxKeyFields>& KeyFields() const { return FKeyFields; }
  std::int32_t LocaleIDValue() const { return FLocaleID; }
  std::int32_t TotalReadAheads() const { return FTotalReadAheads; }
  std::int32_t TotalSizeReadAheads() const { return FTotalSizeReadAheads; }

  // Checks other operations call first (errors name the table and database).
  void CheckExclusive() const;    // 10253 unless exclusive
  void CheckNotReadOnly() const;  // 11013 when FReadOnly
  void CheckNotOpen() const;      // 10031 when open
  // Commits an open transaction of the directory, except for a query result
  // that is not a live result.
  void CheckTransaction();

  // Header values, open (the shared table's) or closed (the data header read
  // from the file, GetDataHeader).
  std::int32_t BlobBlockSize();
  std::int32_t BlobBlockBufferSize() { return BlobBlockSize() - kBlockHeaderSize; }
  std::int32_t IndexPageSize();
  std::int32_t IndexPageBufferSize() { return IndexPageSize() - kPageHeaderSize; }
  std::int32_t LocaleID();
  std::uint16_t UserMajorVersion();
  std::uint16_t UserMinorVersion();
  std::string VersionNum();
  std::int32_t LastAutoIncID() override;
  // Open only (the shared table's counter).
  void SetLastAutoIncID(std::int32_t Value);

  // TDirectoryClient: every installed callback and callback filter gets
  // NewClientData (DataCursorIndexes.cpp, later).
  void CheckCallbacks(TClientData NewClientData) override;

  // ==== remote requests (DataCursorRemote.cpp) =====================================
  // One remote operation: StartRemoteRequest; CheckForConnection;
  // SetRequestCode; BeginPack; Pack(FRemoteID); the values; EndPack;
  // SendReceive; CheckForException; the reply values; EndRemoteRequest on
  // every path.
  void StartRemoteRequest();
  void EndRemoteRequest();
  void CheckForConnection();
  void SetRequestCode(std::uint16_t Code);
  void BeginPack();
  void Pack(const void* Buffer, std::int32_t Size);
  void PackString(const std::string& Text);
  void EndPack();
  // SendRequest and ReceiveReply; a failure of either is retried once
  // after the session reconnects (an abort, or a declined reconnection,
  // is 11276). A failure of an application callback asked while waiting is
  // raised after the reply has come in.
  void SendReceive();
  // The session's Send; the header of every request but the flushes,
  // unlocks, semaphores and parameter requests is kept (LastRequestCode).
  void SendRequest();
  // Receives until the reply is not a server callback; filter, progress,
  // stepped progress, log, data-lost and cache-error callbacks are answered
  // with this cursor's own callbacks and filters.
  void ReceiveReply(std::exception_ptr& CallbackFailure);
  // Set when a data-lost question of the request in hand was answered "do
  // not go on": the server then keeps the table as it was, though its
  // reply says nothing of it.
  bool FRemoteDataLostRefused = false;
  void CheckForException();
  // Copies the next reply parameter (at most BufferSize bytes) and answers
  // its byte count.
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize);
  void UnpackReplyString(std::string& Text);
  // Packs the position block: FRemoteID, the bookmark, FBOF, FEOF.
  void PackPositionBlock();
  // FSequenceNumber, FCurRecordNumber, FRecordCount, the table's variable
  // information, the bookmark (at most 4,107 bytes), FBOF, FEOF.
  void UnpackCursorInfo();
  // The local reply copy and result sets of the remote cursor.
  void CopyReplyToLocalBuffer();
  std::int32_t LocalUnpack(void* Buffer, std::int32_t BufferSize);
  // Puts the keys the table's appends kept aside into every index (see
  // TDataTable::TPendingKeys and DataCursorPendingKeys.cpp).
  void InsertAllPendingKeys();
  // The same for a table whose cursors that kept the keys are all closed
  // (its transaction goes on), through a cursor opened on Table for it.
  static void InsertPendingKeysOfTable(TDataTable& Table);
  void LocalSkip();
  std::int32_t LocalRemaining() const;
  void LocalUnpackCursorInfo();
  bool NeedRemoteRead(std::uint16_t RequestCode) const;
  void ResizeLocalReceiveBuffer(std::int32_t Size);
  std::uint16_t LastRequestCode() const;
  // The next reply value must be exactly Size bytes, else 15002.
  void UnpackExact(void* Buffer, std::int32_t Size);
  // Whether the open reply being read starts with the table's static
  // information (decided from the reply, not from the use counts).
  bool ReplyHoldsStaticTableInfo() const;
  void UnpackResultSetInfo();
  void UnpackResultSetFields();
  void UnpackResultSetCursorInfo();
  void PackTextIndexParams(const TLocaleStringList* StopWords, const TCharSet& SpaceChars,
                           const TCharSet& IncludeChars);
  void UnpackTextIndexParams();

  // ==== record, page and block access (DataCursorRecords.cpp) =======================
  // False means restart. On success with SetOriginalNumber (not the
  // cached-updates cursor, record not free) bytes 1-4 := RecordNum.
  bool GetRecord(std::int32_t RecordNum, bool ReadAhead, std::uint8_t Direction,
                 TRecord*& Record, bool SetOriginalNumber);
  void PutRecord(TRecord* Record);
  void GetFreeRecord(TRecord*& Record);
  void ReleaseRecord(TRecord* Record);
  // Record bytes of a record buffer of RecordSize bytes (status 0, number
  // 1-4, ID 5-8, hash 9-24; a BLOB signature at its field's Offset + 5).
  static std::uint8_t GetRecordStatus(const std::uint8_t* RecordBuffer);
  static void PutRecordStatus(std::uint8_t RecordStatus, std::uint8_t* RecordBuffer);
  static std::int32_t GetRecordNo(const std::uint8_t* RecordBuffer);
  static void PutRecordNo(std::int32_t RecordNo, std::uint8_t* RecordBuffer);
  static std::int32_t GetRecordID(const std::uint8_t* RecordBuffer);
  static void PutRecordID(std::int32_t RecordID, std::uint8_t* RecordBuffer);
  static TMD5Digest GetRecordHash(const std::uint8_t* RecordBuffer);
  static void PutRecordHash(const TMD5Digest& RecordHash, std::uint8_t* RecordBuffer);
  std::int32_t GetBlobSignature(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                                bool UsePhysicalFields);
  void PutBlobSignature(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                        std::int32_t BlobSignature, bool UsePhysicalFields);
  // Header counters of the shared table.
  std::int32_t LastRecordID() const;
  void SetLastRecordID(std::int32_t Value);
  std::int32_t NextRecordID();
  std::int32_t LastBlobSignature() const;
  void SetLastBlobSignature(std::int32_t Value);
  std::int32_t NextBlobSignature();
  std::int32_t NextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(std::int32_t Value);
  std::int32_t PhysicalRecordSize() const;
  std::uint16_t PhysicalFieldCount() const;
  std::uint16_t BlobFieldCount() const;
  std::int64_t DataFileSize() const;
  std::int64_t IndexFileSize() const;
  std::int64_t BlobFileSize() const;
  // Open remote: the server's answer; open local: the three file sizes;
  // closed: 0.
  std::int64_t TableSize();
  std::uint8_t* CurrentRecordBuffer() { return FCurrentRecord ? FCurrentRecord->Buffer() : nullptr; }

  // Pages of the current index position.
  bool GetPage(std::int32_t PageNum, TPage*& Page);
  void PutPage(TPage* Page);
  std::int32_t GetRootPageNumber() const;
  void SetRootPageNumber(std::int32_t Value);
  // False without a root (empty index); a root not of type 0 or 3 with keys
  // raises 8965.
  bool GetRootPage(TPage*& Page, bool& Restart);
  void GetFreePage(TPage*& Page);
  void ReleasePage(TPage* Page);
  // A sibling without keys restarts the walk only when a fetch refused
  // since its descent began (the tree changed); otherwise it raises 8965.
  bool GetRightPage(TPage*& Page, bool& Restart, std::int32_t& KeyCounter);
  bool GetLeftPage(TPage*& Page, bool& Restart, std::int32_t& KeyCounter);
  // Level stacks (entry of level FCurIndexLevel, 1..64).
  std::int32_t GetParentPage() const;
  void SetParentPage(std::int32_t Value);
  std::int32_t GetIndexKeyCounter() const;
  void SetIndexKeyCounter(std::int32_t Value);
  void ClearParentPages();
  void ClearIndexKeyCounters();
  void PushIndexLevel();
  void PopIndexLevel();
  // The filter key list.
  bool FindFilterKey(const std::uint8_t* KeyBuffer, std::int32_t& Index);
  void ClearFilterKeys();

  // Blocks of the BLOB file.
  bool GetBlock(std::int32_t BlockNum, std::uint8_t Direction, TBlock*& Block,
                std::int32_t ReadAheadBlocks);
  void PutBlock(TBlock* Block);
  void GetFreeBlock(TBlock*& Block);
  std::int32_t GetBlobBlocksNeeded(std::int32_t TotalBytes, std::int32_t DoneBytes);
  std::int32_t GetReadAheadBlocks(std::int32_t Count) const;
  std::int64_t GetBlobSpaceUsed();

  // Record read-ahead count for the data file (Count: its read-ahead
  // buffers).
  std::int32_t ReadAhead(std::int32_t Count, std::uint8_t Direction);
  // In index order, while GetNextRecord (Direction 1) or GetPriorRecord (2)
  // goes on stepping from where its last call of the same direction left
  // the cursor: the records of the entries after (before) the current one
  // on its leaf, at most Limit, in reading order. The data file reads those
  // not cached under the read lock of the current record's miss, so that a
  // walk through the index takes the lock once per leaf rather than once
  // per record. Nothing otherwise (nor with filters or the filter key list,
  // whose steps skip entries).
  void RecordsAhead(std::uint8_t Direction, std::int32_t Limit, std::vector<std::int32_t>& Numbers);
  std::int32_t CountFilterBitmapRun(std::int32_t Count, std::uint8_t Direction);

  // Computed fields of a record buffer. The BLOB branch of
  // EvaluateFieldCallback opens the BLOB (DataCursorBlobs.cpp, later).
  void CalculateExpressionFields(std::uint8_t* RecordBuffer);
  static bool EvaluateFieldCallback(TClientData ClientData, std::uint8_t* RecordBuffer,
                                    TExpToken* FieldToken);

  // ==== flushing, change detection and locks (DataCursorSync.cpp) ====================
  void FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader,
                    bool ForceIndexHeader, bool ForceBlobHeader);
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  void FlushOSBuffers();
  void SynchLastUpdateStamps();
  // True (not exclusive, not marked read-only) when a stamp moved.
  bool PerformChangeDetection();
  void RefreshIfChanged();
  // Every local read operation starts with it and ends with ReadUnlockTable.
  void CheckForChanges();
  void ForceRefresh();
  void Refresh();
  void ReadLockTable();
  void ReadUnlockTable();
  bool InternalReadLockTable();
  void WriteLockTable();
  void WriteUnlockTable();
  // A reader of many records keeps its table's read lock between them
  // (TDataTable::HoldReadLock); nothing for remote cursors and those that
  // take no locks. Between records, LetWritersThrough lets an announced
  // writer of another session in. Each hold is ended by one
  // ReleaseReadLock.
  void HoldReadLock();
  void LetWritersThrough();
  void ReleaseReadLock();
  // A statement's reading of the table (TDataTable::BeginReadScope);
  // BeginReadScope answers whether a scope was begun (not for remote
  // cursors and those that take no locks), which one EndReadScope ends.
  bool BeginReadScope();
  void EndReadScope();
  // 0 locks the current record (locally).
  void LockRecord(std::int32_t RecordToLock);
  void UnlockRecord(std::int32_t RecordToUnlock, bool NoRemoteCall);
  void LockTable();
  void UnlockTable();
  bool RecordIsLocked();
  bool TableIsLocked() const;
  bool LockSemaphore(std::int32_t SemaphoreToLock);
  bool UnlockSemaphore(std::int32_t SemaphoreToUnlock);
  // Stamps as last seen (tests and diagnostics).
  std::int32_t LastDataUpdateStamp() const { return FLastDataUpdateStamp; }
  std::int32_t LastIndexUpdateStamp() const { return FLastIndexUpdateStamp; }
  std::int32_t LastBlobUpdateStamp() const { return FLastBlobUpdateStamp; }

  // ==== full-text parameters (DataCursorTextParams.cpp) ================================
  void GetTextIndexParams();
  const TLocaleStringList& TextStopWords();
  const TCharSet& TextSpaceChars();
  const TCharSet& TextIncludeChars();
  void SetTextIndexParams(const TLocaleStringList* StopWords, const TCharSet& SpaceChars,
                          const TCharSet& IncludeChars);
  void ReadTextIndexParams();
  void WriteTextIndexParams();

  // ==== fields, definitions and bookmarks (DataCursorFields.cpp) =========================
  // FieldBuffer may be null (GetField: only IsBlank; PutField: NULL).
  void GetField(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer, void* FieldBuffer,
                bool& IsBlank);
  void PutField(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, const void* FieldBuffer,
                bool WriteToExpressions, bool BlobEmpty);
  // PutField in two steps, for a loop that writes the same field of many
  // records: the definition PutField writes through, found and checked
  // once (CheckedFieldForPut), then each write (PutCheckedField). The
  // definition stays valid while the cursor's fields stay as they are.
  const TFieldDefinition& CheckedFieldForPut(std::uint16_t FieldNum);
  void PutCheckedField(const TFieldDefinition& Definition, std::uint8_t* RecordBuffer,
                       const void* FieldBuffer, bool WriteToExpressions, bool BlobEmpty) {
    WriteFieldValue(Definition, RecordBuffer, FieldBuffer, WriteToExpressions, BlobEmpty);
  }
  void GetPhysicalField(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                        void* FieldBuffer, bool& IsBlank);
  // GetPhysicalField for a caller that holds the definition: Definition
  // must be the one GetPhysicalFieldDefinition answers for its FieldNum.
  void GetPhysicalField(const TFieldDefinition& Definition, const std::uint8_t* RecordBuffer,
                        void* FieldBuffer, bool& IsBlank) const;
  void PutPhysicalField(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, const void* FieldBuffer,
                        bool BlobEmpty);
  TFieldDefinition* GetFieldDefinition(std::uint16_t FieldNum);
  TFieldDefinition* GetPhysicalFieldDefinition(std::uint16_t FieldNum);
  TFieldDefinition* GetFieldDefinitionByPos(std::uint16_t FieldIndex);
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t FieldNum);
  TFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField);
  bool FieldExists(const std::string& NameOfField);
  TFieldDefinition* GetPhysicalFieldDefinitionByPos(std::uint16_t FieldIndex);
  TFieldDefinition* GetPhysicalFieldDefinitionByNumber(std::uint16_t FieldNum);
  TFieldDefinition* GetPhysicalFieldDefinitionByName(const std::string& NameOfField);
  std::uint16_t GetPhysicalFieldNumber(const std::string& NameOfField);
  TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const std::string& NameOfField);
  void UpdateFieldDefinitionByPos(std::uint16_t FieldIndex, const TFieldDefinition& Buffer);
  void UpdatePhysicalFieldDefinitionByPos(std::uint16_t FieldIndex, const TFieldDefinition& Buffer);
  const TIndexDefinition& GetIndexDefinition(std::uint8_t CurIndexPos) const;

  std::uint16_t BookmarkSize() const;
  void GetBookmark(std::uint8_t* BookmarkBuffer);
  void ClearBookmark(std::uint8_t* BookmarkBuffer) const;
  std::int32_t CompareBookmarks(const std::uint8_t* FirstBuffer, const std::uint8_t* SecondBuffer);
  bool SetToBookmark(const std::uint8_t* BookmarkBuffer, bool NearSet,
                     bool SuppressChangeDetection);
  void VerifyBookmarkPosition(const std::uint8_t* BookmarkBuffer, bool WasBOF, bool WasEOF);

  // ==== record blocks (DataCursorRecordBlocks.cpp; need navigation and editing) ======
  std::uint16_t ReadFirstRecordBlock(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer,
                                     std::uint8_t* BookmarksBuffer);
  std::uint16_t ReadNextRecordBlock(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer,
                                    std::uint8_t* BookmarksBuffer);
  std::uint16_t ReadPriorRecordBlock(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer,
                                     std::uint8_t* BookmarksBuffer);
  std::uint16_t ReadLastRecordBlock(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer,
                                    std::uint8_t* BookmarksBuffer);
  std::uint16_t ReadAbsoluteRecordBlock(std::int32_t ReadOffset, std::int32_t& NumRecords,
                                        std::uint8_t* RecordsBuffer, std::uint8_t* BookmarksBuffer);
  std::uint16_t ReadBookmarkRecordBlock(std::int32_t ReadOffset, const std::uint8_t* BookmarkBuffer,
                                        bool ResetPosition, std::int32_t& NumRecords,
                                        std::uint8_t* RecordsBuffer, std::uint8_t* BookmarksBuffer);
  void RefreshRecordBlock(std::int32_t NumRecords, std::uint8_t* RecordsBuffer,
                          std::uint8_t* BookmarksBuffer);
  // The records ReadNextRecordBlock reads (the next NumRecords records the
  // cursor shows, in its order, from its position on; the same result and
  // NumRecords), without their bookmarks, for a reader that takes a whole
  // pass a block at a time (its steps in DataCursorRecordRuns.cpp).
  // Records the cache does not hold are read straight from the data file in
  // runs of consecutive records (TRecordRunReader) instead of through the
  // cache:
  // in index order the run follows the keys of the current leaf, in
  // physical order the filter bitmap. Like every read operation it runs
  // between one change check and one ReadUnlockTable; a run read that
  // finds the table changed by another user ends the block after that
  // record (read through the cache), so that the next call's change check
  // brings the position up to date.
  // REQUIRES: a local cursor; RecordsBuffer holds NumRecords x RecordSize
  // bytes.
  std::uint16_t ReadNextRecords(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer);
  // ParamRecordSize: the parameter record's bytes, its BLOB bytes included
  // (a BLOB's reference is the offset of its bytes in the parameter record).
  void AddRecordBlock(std::int32_t& RecordsAdded, const std::uint8_t* ParamRecordBuffer,
                      std::int32_t ParamRecordSize, std::uint8_t* RecordBuffer,
                      std::uint8_t* BookmarkBuffer);
  void UpdateRecordBlock(std::int32_t& RecordsUpdated, const std::uint8_t* ParamRecordBuffer,
                         std::int32_t ParamRecordSize, std::uint8_t* RecordBuffer,
                         std::uint8_t* BookmarkBuffer);
  void DeleteRecordBlock(std::int32_t NumRecords, std::int32_t& RecordsDeleted,
                         std::uint8_t* RecordsBuffer, std::uint8_t* BookmarksBuffer);
  std::uint16_t ReadRecordsForward(std::int32_t StartSlot, std::int32_t& NumRecords,
                                   std::uint8_t* BookmarksBuffer, std::uint8_t* RecordsBuffer);
  std::uint16_t ReadRecordsBackward(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer,
                                    bool Compact, std::uint8_t* BookmarksBuffer);
  // The loop of the forward block reads (ReadRecordsForward,
  // ReadNextRecords; DataCursorRecordBlocks.cpp): for each slot from
  // StartSlot to NumRecords the cursor moves to the next record it shows
  // (MoveToFirst before the first, else MoveBy(1) unless Step(slot) made
  // the step), Refresh(slot) reads its record, VerifyCurrentRecord(1)
  // checks it, and Fill(slot, at end) takes it or, past the end, clears the
  // slot and answers false: the block ends with TARVEL_EOF. A Refresh
  // answering false ends the block after its slot. NumRecords becomes the
  // last slot filled.
  template <typename TStep, typename TRefresh, typename TFill>
  std::uint16_t ReadSlotsForward(std::int32_t StartSlot, std::int32_t& NumRecords, TStep&& Step,
                                 TRefresh&& Refresh, TFill&& Fill);
  // ReadNextRecords' steps (DataCursorRecordRuns.cpp). StepWithinLeaf: the
  // step MoveBy(1) makes when it only moves to the next key of the current
  // leaf, which the cursor shows (index order, no range, no filter key
  // list, standing on a key); false, with nothing changed, in every other
  // case. RefreshCurrentRecordFromRun: RefreshCurrentRecord(1), a record
  // the cache does not hold taken from Runs, whose next run takes at most
  // MoreVisits further records; false when the run's read found the table
  // changed by another user (the record was then read through the cache).
  // FromRun becomes the number of the record when its bytes came from a
  // run with the position left as it was, 0 otherwise. Into (null: none):
  // where such a record's RecordSize bytes go instead of the current
  // record. REQUIRES for Into: the cursor computes no field, and the
  // current record's buffer holds RecordSize bytes. Pending (null: none):
  // bytes the current record has not taken yet; they are copied into it
  // (and Pending cleared) before anything else reads it.
  bool StepWithinLeaf();
  // The key StepWithinLeaf would step to and its record's number; false
  // when it would not step.
  bool NextKeyWithinLeaf(std::int32_t& Key, std::int32_t& Number) const;
  // StepWithinLeaf and the read of RefreshCurrentRecordFromRun in one, for
  // a record the run read last holds and the cache does not: the step is
  // made and the record's bytes in the run answered (Number: its number),
  // as TRecordRunReader::TakeBytesForCursor hands them over. Null, with the
  // cursor as it was, in every other case. REQUIRES: the file is not
  // enciphered.
  const std::uint8_t* StepWithinRun(TRecordRunReader& Runs, std::int32_t& Number);
  bool RefreshCurrentRecordFromRun(TRecordRunReader& Runs, std::int32_t MoreVisits,
                                   std::int32_t& FromRun, std::uint8_t* Into,
                                   const std::uint8_t*& Pending);
  void CheckParamRecord(const std::uint8_t* ParamRecordBuffer, std::int32_t ParamRecordSize);
  void PutParamRecord(const std::uint8_t* ParamRecordBuffer, std::int32_t ParamRecordSize,
                      std::uint8_t* RecordBuffer);
  void PackParamRecordRequest(std::uint16_t Code, std::int32_t& RecordsDone,
                              const std::uint8_t* ParamRecordBuffer, std::int32_t ParamRecordSize,
                              std::uint8_t* RecordBuffer, std::uint8_t* BookmarkBuffer);

  // ==== structure checks and field mapping (DataCursorStructure.cpp) ====================
  // Raise on the first problem; normalise the definitions in place.
  void VerifyTableStructure(std::int32_t NewLocaleID, bool NewEncrypted,
                            const std::string& NewPassword, std::int32_t NewIndexPageSize,
                            std::int32_t NewBlobBlockSize, std::uint16_t NewFieldCount,
                            TFieldDefinition* NewFieldDefinitions, std::uint8_t NewIndexCount,
                            TIndexDefinition* NewIndexDefinitions, bool AllowExpressionFields);
  void VerifyFieldDefinitions(bool LayOutOffsets, std::uint16_t NewFieldCount,
                              TFieldDefinition* NewFieldDefinitions, bool AllowExpressionFields);
  void VerifyIndexDefinitions(std::int32_t NewIndexPageSize, TIndexDefinition* NewIndexDefinitions,
                              std::uint8_t NewIndexCount, TFieldDefinition* NewFieldDefinitions,
                              std::uint16_t NewFieldCount);
  std::int32_t GetMaxPageSize(std::uint16_t NewFieldCount, TFieldDefinition* NewFieldDefinitions,
                              TIndexDefinition* NewIndexDefinitions, std::uint8_t NewIndexCount);
  static bool FieldDefinitionChanged(const TFieldDefinition& OldDefinition,
                                     const TFieldDefinition& NewDefinition);
  bool IndexDefinitionChanged(const TIndexDefinition& OldDefinition,
                              const TIndexDefinition& NewDefinition,
                              TFieldDefinition* NewFieldDefinitions, std::uint16_t NewFieldCount);
  void RenumberFields();
  void MapKeyFieldsToPositions(TIndexDefinition& IndexDefinition);
  void SetIndexDefinition(std::uint8_t CurIndexPos, const TIndexDefinition& Buffer);
  void UpdateIndexDefinition(std::uint8_t CurIndexPos, const TIndexDefinition& Buffer);
  void SetFieldMapping(std::uint16_t NewFieldCount, TFieldDefinition* NewFieldDefinitions);
  void SetDefaultFieldMapping();
  // Takes Tokens (a computed field's parsed expression, its field tokens
  // numbered as the table's physical fields) and returns the handle a
  // field definition's ExpressionTokens holds for it. The cursor frees the
  // tree when it closes.
  std::uint32_t AddFieldExpression(TExpToken* Tokens);
  // The tree behind a definition's ExpressionTokens handle; null when the
  // handle names none.
  TExpToken* FieldExpression(std::uint32_t Handle) const {
    return Handle >= 1 && Handle <= FFieldExpressions.size() ? FFieldExpressions[Handle - 1]
                                                              : nullptr;
  }
  void GrowRecordBuffers();
  // The definition of a filter condition's field. Filter conditions name
  // the table's own fields, as the indexes that serve them do: under a
  // field mapping (SetFieldMapping) FieldNum is a physical field number,
  // otherwise the cursor's field number.
  TFieldDefinition* FilterFieldDefinition(std::uint16_t FieldNum);

  // ==== table creation, deletion, renaming, emptying (DataCursorTables.cpp) ============
  // NewFieldDefinitions: NewFieldCount entries (positions 1..); NewIndexDefinitions:
  // 32 entries, of which only positions 0..NewIndexCount and 31 are read (the
  // others may hold anything). Both are normalised in place by the structure
  // check.
  void CreateTable(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                   std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                   const std::string& NewPassword, const std::string& NewDescription,
                   std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                   std::int32_t NewLastAutoIncID, const TTextIndexParams& NewTextParams,
                   bool OverwriteExisting, std::uint16_t NewFieldCount,
                   TFieldDefinition* NewFieldDefinitions, std::uint8_t NewIndexCount,
                   TIndexDefinition* NewIndexDefinitions, bool OpenAfterCreate);
  void DeleteTable();
  void RenameTable(const std::string& NewTableName);
  void EmptyTable();
  void EmptyIndex();
  void InternalBackupTable();
  void InternalRestoreTable(TDataDirectory* ActualDataDirectory,
                            const std::string& ActualTableName);
  void InternalBackupIndex(TDataDirectory* TempDataDirectory);
  void InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly,
                            bool RemoveBackup);
  // Rebuild in an index's order and copy (DataCursorCopy.cpp).
  std::int32_t OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups,
                             bool SendProgress);
  void CopyTable(const std::string& NewDataDirectoryName, const std::string& NewTableName,
                 bool CopyIndexes, bool SendProgress);

  // ==== table header access and synchronisation (DataCursorHeader.cpp) ===================
  // Open: the shared table's header and the session's matching password;
  // closed: read from the data file (older versions converted; an encrypted
  // table needs its password in the session, asking for it).
  void GetDataHeader(TDataHeader& Header, std::string& Password);
  void GetIndexHeader(TIndexHeader& Header);
  void GetBlobHeader(TBlobHeader& Header);
  std::string Description();
  TDateTime LastUpdated();
  bool Encrypted();
  std::string Password();
  std::int32_t PhysicalRecordsUsed() const;
  std::int32_t PhysicalPagesUsed() const;
  std::int32_t PhysicalBlocksUsed() const;
  void SetSteppedProgressCallback(TClientData ClientData, pSteppedProgressCallback Callback);
  void SetLogCallback(TClientData ClientData, pLogCallback Callback);
  void SetProgressCallback(TClientData ClientData, pProgressCallback Callback);
  void SetDataLostCallback(TClientData ClientData, pDataLostCallback Callback);
  // Positions on SourceDataCursor's current record (8710 when not found
  // through this cursor's index, range and filters). Needs key building
  // and SetToKey (DataCursorKeys.cpp).
  void SetToDataCursor(TDataCursor* SourceDataCursor);

  // ==== keys and B-tree search (DataCursorKeys.cpp) =======================================
  // LoadIndexKeyDefinition and InternalSetIndexPos, which open uses to
  // choose its index; key building, comparison and search over the B-tree.
  //
  // LoadIndexKeyDefinition: for 255 every current-index field cleared;
  // otherwise copied from the definition at FIndexPos, each key field's
  // definition looked up by field number among the cursor's fields (-1 and
  // -2: the system definitions). A definition whose key field count or key
  // size exceeds its limits raises 8965.
  void LoadIndexKeyDefinition();
  // When Value differs from FIndexPos: stores it, LoadIndexKeyDefinition,
  // and for 255 the filters-in-effect flag.
  void InternalSetIndexPos(std::uint8_t Value);
  void GetKeyValues(const std::uint8_t* RecordBuffer, std::uint8_t* KeyBuffer);
  std::int32_t CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2,
                           std::int32_t CompareLength);
  bool CompareCurrentRecordToKey(const std::uint8_t* KeyBuffer, std::int32_t CompareLength);
  const std::uint8_t* GetCurrentKey();
  void PadKeyMinimum(std::uint8_t* Key, std::int32_t Length);
  void PadKeyMaximum(std::uint8_t* Key, std::int32_t Length);
  static std::int32_t CompareIntegers(std::int32_t A, std::int32_t B);
  bool SetToKey(const std::uint8_t* Key, bool IsSoftSeek, bool NearSet);
  bool SetToExactKey(const std::uint8_t* Key, bool& Restart);
  bool DescendToExactKey(const std::uint8_t* Key);
  bool FindKey(const std::uint8_t* Key);
  bool KeyExists(const std::uint8_t* Key) { return FindKey(Key); }
  bool NextKey(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
               std::int32_t& KeyCounter);
  bool PriorKey(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                std::int32_t& KeyCounter);
  bool NextKeyInRange(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                      std::int32_t& KeyCounter);
  bool PriorKeyInRange(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                       std::int32_t& KeyCounter);
  bool NextKeyInFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                       std::int32_t& KeyCounter);
  bool PriorKeyInFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                        std::int32_t& KeyCounter);
  bool NextKeyInRangeAndFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                               bool& Restart, std::int32_t& KeyCounter);
  bool PriorKeyInRangeAndFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                bool& Restart, std::int32_t& KeyCounter);
  void SetToSequenceNumber(std::int32_t Value);
  void SetToPhysicalRecordNumber(std::int32_t Value);
  void SetFilterBitsToKey(TPage*& Page, TDataBitmap& Bitmap, bool& Restart,
                          std::int32_t& KeyCounter, const std::uint8_t* EndKey);
  std::int32_t CountConsecutiveRecords(TPage* Page, std::int32_t Count, std::int32_t KeyCounter,
                                       bool Forward);
  // Current record and counts.
  void RefreshCurrentRecord(std::uint8_t Direction);
  void SetCurrentRecord(std::int32_t RecNumber);
  std::int32_t RecordNumber();
  std::int32_t PhysicalRecordNumber();
  std::int32_t RecordCount();
  // The three above together, the session asked only once whether the
  // cursor is remote (a server packs them for every record it reads ahead).
  struct TPositionNumbers {
    std::int32_t RecordNumber = 0;
    std::int32_t PhysicalRecordNumber = 0;
    std::int32_t RecordCount = 0;
  };
  TPositionNumbers PositionNumbers();
  std::int32_t TotalRecordCount() const;
  void SetTotalRecordCount(std::int32_t Value);
  void IncRecordCount();
  void DecRecordCount();
  bool InTransaction() const;

  // ==== key insertion and removal (DataCursorBTree.cpp) ==========================
  void InsertKey(const std::uint8_t* Key, std::int32_t RecordNumber);
  void DeleteKey(const std::uint8_t* Key);
  void UpdateKey(const std::uint8_t* OldKey, const std::uint8_t* NewKey, std::int32_t RecordNumber);
  [[noreturn]] void RaiseKeyViolation();
  bool IsUniqueIndex(std::uint8_t IndexPos) const;
  // Debug check of the current index's whole B-tree (tests call it): page
  // types by level, key order within and across pages, separators equal
  // to their child's first key, sibling links, lower-key counts equal to
  // the keys under each child, and every key's sequence number equal to
  // its ordinal. Raises 8965 naming the first fault; answers the number of
  // keys.
  std::int32_t CheckIndexTree();

  // ==== navigation and positioning (DataCursorNavigation.cpp) ==============================
  // SetToBegin, SetToEnd and SetToRecordNumber are in DataCursorReads.cpp.
  void SetToBegin();
  void SetToEnd();
  bool SetToRecordNumber(std::int32_t Value);
  void ClearPosition();
  void MoveToFirst();
  void MoveToLast();
  void MoveBy(std::int32_t Count);
  bool AdjustRangeEdge(TPage*& Page, std::int32_t& Seq, bool& Restart, std::int32_t& KeyCounter);
  void RepositionInFilterBitmap();
  void RepositionToCurrentKey();
  // After a positioning aimed at Target (a bookmark of this order): when
  // the record reached lies past Target or before it, remembers that the
  // position lies between Target's neighbours (FGapSide).
  void MarkGapFrom(const std::uint8_t* Target);
  // Moves on from the current record when the cursor does not show it.
  // CurrentNotShown: the caller found the current record not shown, with
  // the cursor past neither end (Direction 0 or 1): the first check,
  // whose RecordPassesRangeAndFilters the caller made, is not made again.
  void VerifyCurrentRecord(std::uint8_t Direction, bool CurrentNotShown = false);
  std::uint16_t GetCurrentRecord(std::uint8_t* RecordBuffer, bool LockIt);
  std::uint16_t GetNextRecord(std::uint8_t* RecordBuffer);
  std::uint16_t GetPriorRecord(std::uint8_t* RecordBuffer);
  // After a GetNextRecord of the caller that found a record, in physical
  // order under filters: when that record is the last the filters show
  // and nothing has changed the table since (nor can another process, in
  // strict change detection, while the read lock is held), the cursor
  // steps to its end as GetNextRecord would, without reading that record
  // again, and true is returned; otherwise false, the cursor unmoved.
  bool StepPastLastShown();
  bool IsPhysicalNavigation() const { return FIndexPos == kNoIndexPos; }
  // The index-order branches of MoveToFirst / MoveToLast and MoveBy with a
  // range, filters or the filter key list (navigation work).
  void MoveToEdgeInRangeOrFilter(bool First);
  void MoveByInRangeOrFilter(std::int32_t Count);

  // ==== record editing (DataCursorEditing.cpp) ===================================
  void ClearRecord(std::uint8_t* RecordBuffer);
  void InitRecord(std::uint8_t* RecordBuffer);
  void CheckRecordValidity(std::uint8_t* RecordBuffer);
  bool CheckFieldLimit(const std::string& LimitText, std::uint8_t LimitKind,
                       std::uint8_t DataType, const void* FieldBuffer);
  void SetAutoIncFields(std::uint8_t* RecordBuffer, bool Increment);
  void SetRecordID(std::uint8_t* RecordBuffer, bool Increment);
  TMD5Digest CalcRecordHash(const std::uint8_t* RecordBuffer);
  // CalcRecordHash of each of Count record buffers into Hashes, the
  // records digested side by side where the hash covers their bytes as
  // they stand (no BLOB fields, not a result set).
  void CalcRecordHashes(const std::uint8_t* const* RecordBuffers, std::size_t Count,
                        TMD5Digest* Hashes);
  // RecordHash, when given, is CalcRecordHash(RecordBuffer) worked out
  // beforehand (CalcRecordHashes); the append writes it instead of
  // digesting the record again wherever nothing changes the record's
  // fields on the way (no engine trigger runs, no auto-increment field is
  // set).
  void AppendRecord(std::uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                    bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo,
                    const TMD5Digest* RecordHash = nullptr);
  // Whether AppendRecords may append a run of records with the steps
  // that each append of the run repeats done once: a local cursor in a
  // transaction, without cached updates or BLOB fields, whose appends run
  // no trigger and hand no error to the engine's error callback.
  bool AppendsInRuns() const;
  // Appends Records[0 .. Count - 1] in order, each copied into RecordBuffer
  // first, as AppendRecord (RecordBuffer, false, true, false, false,
  // false, the record's entry of Hashes when given) each; Appended counts
  // the records appended, also when one of them raises. Where
  // AppendsInRuns holds, nothing else of the session runs between them,
  // so that the run's first append looks for others' changes for all of
  // them; each record's lock, taken and released inside the transaction,
  // goes straight into the transaction's locks; and the headers' stamps
  // are raised once, after the run (also when a record raises), instead
  // of after every record. Inside a transaction nothing reaches the files
  // before its commit either way.
  void AppendRecords(std::uint8_t* RecordBuffer, const std::uint8_t* const* Records,
                     std::size_t Count, const TMD5Digest* Hashes, std::size_t& Appended);
  void ModifyRecord(std::uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter,
                    bool SkipKeyChecks);
  void DeleteRecord(std::uint8_t* RecordBuffer, bool RefreshFilter);
  void CancelRecord();
  std::uint16_t CloneCurrentRecord(std::uint8_t* RecordBuffer);
  void RefreshRangeAndFilterUpdate(std::int32_t RecordUpdated, std::uint8_t* RecordBuffer,
                                   std::uint8_t* OldRecordBuffer);
  void RefreshRangeAndFilterDelete(std::int32_t RecordDeleted, std::uint8_t* RecordBuffer);
  void CheckError(std::uint16_t ErrorCode, const std::string& ErrorMsg);

  // ==== ranges (DataCursorRanges.cpp) =======================================================
  // SetRange / ResetRange: local cursors hold the table's read lock from
  // CheckForChanges to the end; the range is recomputed from the B-tree's
  // lower-key counts (two descents), then filters and position follow.
  // A non-unique index's range ends are padded to cover every record ID of
  // their keys; a partial end every value of the later key fields.
  void SetRange(bool KeysProvided, const std::uint8_t* BeginBuffer, std::int32_t BeginFieldCount,
                const std::uint8_t* EndBuffer, std::int32_t EndFieldCount);
  void ResetRange();
  void SetRangeBeginKey(const std::uint8_t* Key);
  void SetRangeEndKey(const std::uint8_t* Key);
  void ClearRange();
  void UpdateRangeSequenceNumbers();
  // The sequence number of the first key at or above Key (First) or of the
  // last key at or below it, from the lower-key counts of one descent
  // (repeated on a restart); 0 when there is none.
  std::int32_t CountedKeyPosition(const std::uint8_t* Key, bool First);
  // The bytes of the first FieldCount key fields (each its key bytes + 1).
  std::int32_t KeyLengthOfFields(std::int32_t FieldCount) const;
  // A range end: zeros without Buffer, else the key given (KeysProvided)
  // or built from the record; a partial end (FieldCount 1..KeyFieldCount-1)
  // or any end of a non-unique index padded to the lowest (or, Maximum,
  // highest) key after its fields. Key has kMaxKeyBufferSize bytes.
  void BuildRangeKey(bool KeysProvided, const std::uint8_t* Buffer, std::int32_t FieldCount,
                     bool Maximum, std::uint8_t* Key);
  void BuildRangeBitmap();
  void RefreshRangeAndFilters();
  void RepositionCurrentRecord();

  // ==== filters (DataCursorFilters.cpp, with TFilter in Filter.h) ============================
  // First form: UpdateFiltersInEffect, DropAllFilters, and the
  // filter bitmap of physical order without filters (every record in use).
  // RecordBound (callback filters only): the callback's answer for a
  // record depends on that record's values alone. Such a filter is
  // rebuilt when the table changes, as an expression filter is, and not
  // at every read lock as other callback filters are (ReadLockTable): a
  // scan over N records then asks the callback N times, not N times per
  // read. A remote cursor sends it with the filter (the flags byte of
  // CursorTypes.h).
  // A tree given as NextToken with FreeTokens is the filter's once this
  // returns; when it raises, the tree is still the caller's to free.
  void AddFilter(TClientData ClientData, const std::string& FilterExpr, TExpToken* NextToken,
                 bool FreeTokens, pFilterFunction FilterCallBack, bool UseExisting,
                 bool CalculateCosts, bool CaseInsensitive, bool NoPartialMatch,
                 TFilter*& FilterHandle, bool RecordBound = false);
  void DropFilter(TFilter* FilterHandle, bool NoRemoteCall);
  void ActivateFilter(TFilter* FilterHandle);
  void DeactivateFilter(TFilter* FilterHandle);
  void ResetFilter(TFilter* FilterHandle, std::uint8_t* RecordBuffer, TClientData ClientData,
                   pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);
  // ResetFilter followed by SetToBegin, for a local cursor in physical
  // order that is read from its beginning next: the cursor is placed
  // before the first record the filters show without reading a record
  // (the next GetNextRecord reads and verifies it).
  void ResetFilterToBegin(TFilter* FilterHandle, TClientData ClientData,
                          pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);
  TOptimizeLevel FilterOptimizeLevel();
  void UpdateFiltersInEffect();
  bool HasActiveCallbackFilter() const;
  // An active callback filter that is not record-bound: its answers may
  // change at any time, so every read lock refreshes the filters.
  bool HasActiveUnboundCallbackFilter() const;
  void ActivateAllFilters();
  void DeactivateAllFilters();
  void DropAllFilters();
  void BuildFilterBitmaps();
  void BuildFilterBitmap(TFilter* Filter);
  void CombineFilterBitmaps();
  void BuildFilterKeys();
  bool RecordPassesRangeAndFilters(std::int32_t RecordNumber, const std::uint8_t* RecordBuffer);
  void UpdateRecordBits(std::int32_t RecordNumber, const std::uint8_t* RecordBuffer);
  void UpdateFilterKey(std::int32_t RecordNumber, const std::uint8_t* NewRecordBuffer,
                       const std::uint8_t* OldRecordBuffer);
  void DeleteRecordBits(std::int32_t RecordNumber);
  void DeleteFilterKey(const std::uint8_t* RecordBuffer);
  TDataBitmap& FilterBitmap() { return FFilterBitmap; }
  // Steps 3 to 5 of BuildFilterKeys: the key of every record set in the
  // filter bitmap, sorted (filters work).
  void BuildFilterKeyList();
  // Starts or ends the recording of a walk (filters work); after the
  // bitmaps are combined, TakeRangeWalk sets the filter bounds and, when
  // the walk holds exactly the filter's records and all their keys, moves
  // those keys into the key list (true).
  void StartRangeWalk();
  void DropRangeWalk();
  bool TakeRangeWalk(bool WantKeys);
  // The walk with the filter bitmap may stop before Key (filters work).
  bool PastFilterHigh(const std::uint8_t* Key);
  bool BeforeFilterLow(const std::uint8_t* Key);
  // The record's key of the current index lies within the range, both ends
  // included (ranges work).
  bool RecordKeyInRange(const std::uint8_t* RecordBuffer);
  // TFilter::VerifyRecord of one filter (filters work).
  bool VerifyFilterRecord(TFilter* Filter, std::int32_t RecordNumber,
                          const std::uint8_t* RecordBuffer);
  TDataBitmap& RangeBitmap() { return FRangeBitmap; }
  // Field resolution of filter verification (ClientData: the cursor).
  static bool ResolveFilterField(void* ClientData, TExpToken* Token);
  // Reverses a comparison at the top (or under a top-level NOT) whose
  // constant stands on the left.
  static void OrientCompareTokens(TExpToken* Token);
  // Parsed, verified (boolean), oriented and folded filter text; the
  // caller owns the tree. Errors: 10051 with the parser's or verifier's
  // message.
  TExpToken* ParseFilterExpression(const std::string& FilterExpr, bool CaseInsensitive,
                                   bool NoPartialMatch);

  // ==== filter optimizer (DataCursorOptimizer.cpp) =============================================
  // Level, and with CalculateCosts the estimated count and cost, of Token
  // and of every node under it; the index position is restored. A node is
  // olFull when indexes answer it wholly, olPartial when in part, olNone
  // when it must be evaluated record by record. Counts come from the
  // lower-key counts of the chosen index (0 without key statistics).
  TOptimizeLevel GetExpressionOptimizeLevel(TExpToken* NextToken, bool CalculateCosts);
  static TOptimizeLevel EvaluateAndOptimizeLevels(TOptimizeLevel LeftLevel, TOptimizeLevel RightLevel);
  static TOptimizeLevel EvaluateOrOptimizeLevels(TOptimizeLevel LeftLevel, TOptimizeLevel RightLevel);
  // Moves the cheapest condition of every AND chain to its leftmost,
  // shallowest place; true when the tree changed.
  bool RewriteExpression(TExpToken* NextToken, bool UseCosts);
  TExpToken* GetSmallestCost(TExpToken* UpperToken, TExpToken* NextToken, bool UseCosts);
  TExpToken* CompareCosts(TExpToken* LeftToken, TExpToken* RightToken, bool UseCosts);
  // Switches to the index with the smallest key led by FieldNum (of the
  // wanted case-insensitivity for a string field, any with AnyIndex);
  // false, and nothing changed, when there is none.
  bool ChangeToIndexForFields(std::uint16_t FieldNum, bool IsCaseInsensitive, bool AnyIndex);
  std::int32_t GetOptimizationCount(TExpOperator Operator, TExpToken* FieldToken,
                                    TExpToken* ConstantToken, std::int32_t PartialLength);
  std::int32_t GetTextSearchOptimizationCount(std::uint16_t FieldNum, const std::string& FieldName,
                                              const char* WordBuffer, std::int32_t WordBufferSize);
  // Keys of the current index from LowKey to HighKey, both included, from
  // two counted descents (never the leaves in between).
  std::int32_t CountKeysInRange(const std::uint8_t* LowKey, const std::uint8_t* HighKey);
  // Strict comparisons of a text under the table's collation are answered
  // as the inclusive range less the keys equal to the value (the key next
  // to a text is no fixed step away); other values step to the next key.
  bool StrictRangeByCollation(const TFieldDefinition& Field, bool IsNull) const;
  std::int32_t CountStrictRange(TExpOperator Operator, const std::uint8_t* ValueKey, bool IsNull,
                                const TFieldDefinition& Field, bool SplitFlag);
  // The field is one of the full-text index's fields.
  bool FieldInTextIndex(std::uint16_t FieldNum) const;
  std::int64_t IndexedConditionCost(std::int32_t Count) const;
  // The full-text key of Word for field FieldNum: 1, the field number
  // big-endian, the word upper-cased under the table's locale.
  void TextSearchKey(std::uint16_t FieldNum, const std::string& Word, std::uint8_t* Key);

  // ==== Find and Locate (DataCursorFind.cpp) ==================================================
  bool Find(bool KeyProvided, const std::uint8_t* Buffer, std::int32_t SearchFieldCount,
            bool IsSoftSeek, std::uint16_t PartialLength, std::uint8_t* NewRecordBuffer);
  bool ExactFind(const std::uint8_t* Buffer, std::uint8_t* NewRecordBuffer);
  bool CompareFind(const std::uint8_t* Buffer, std::int32_t SearchFieldCount);
  bool Locate(std::uint16_t NumberOfFields, const std::array<std::uint16_t, kMaxKeyFields>& Fields,
              const std::uint8_t* RecordBuffer, bool IsCaseInsensitive,
              std::uint16_t LastPartialLength, std::uint8_t* NewRecordBuffer);
  bool IndexAvailableForFields(std::uint16_t NumberOfFields,
                               const std::array<std::uint16_t, kMaxKeyFields>& Fields,
                               bool IsCaseInsensitive, bool MatchDescending,
                               std::uint8_t& AvailableIndexPos);
  bool CompareIndexDefinitions(const TIndexDefinition& FirstIndexDefinition,
                               const TIndexDefinition& SecondIndexDefinition,
                               bool PartialFieldsMatch, bool DescendingFieldsMatch);
  bool LocateByIndex(std::uint8_t IndexPos, const std::uint8_t* RecordBuffer,
                     std::int32_t SearchFieldCount, bool IsSoftSeek, std::uint16_t PartialLength,
                     std::uint8_t* NewRecordBuffer);
  bool LocateByFilter(std::uint16_t NumberOfFields,
                      const std::array<std::uint16_t, kMaxKeyFields>& Fields,
                      const std::uint8_t* RecordBuffer, bool IsCaseInsensitive,
                      std::uint16_t LastPartialLength, std::uint8_t* NewRecordBuffer);
  // Back to a bookmark taken with the BOF and EOF flags given, after a
  // search that found nothing.
  void ReturnToBookmark(const std::uint8_t* Bookmark, bool WasBOF, bool WasEOF);
  // Steps 2 to 4 of Find on the current index with Key (padded in place
  // for a partial search); CompareLength gets the compare length.
  bool SearchCurrentIndex(std::uint8_t* Key, std::int32_t SearchFieldCount, bool IsSoftSeek,
                          std::uint16_t PartialLength, std::int32_t& CompareLength);

  // ==== filter bitmaps and condition keys (DataCursorBitmaps.cpp) =============================
  // Clears Bitmap and sets the records whose key of the current index lies
  // from LowKey to HighKey.
  void SetRangeBits(const std::uint8_t* LowKey, const std::uint8_t* HighKey, TDataBitmap& Bitmap);
  // Evaluates records one by one in physical order (eoAND: only those set
  // in Bitmap; otherwise every record), clearing the bits of those that
  // fail or are free; the index is restored on every path. With Batch,
  // the callback's records are copied and decided a batch at a time
  // through Batch (at most kFilterBatchRecords records, kFilterBatchBytes
  // bytes) instead of one by one through Callback.
  void ScanRecords(TDataBitmap& Bitmap, TExpToken* Token, pFilterFunction Callback,
                   TClientData ClientData, TExpOperator UpperOperator,
                   pFilterBatchFunction Batch = nullptr);
  static constexpr std::int32_t kFilterBatchRecords = 256;
  static constexpr std::int32_t kFilterBatchBytes = 32768;
  void ClearFreeRecordBits(TDataBitmap& Bitmap);
  bool EvaluateRecord(std::uint8_t* RecordBuffer, std::int32_t RecordNumber,
                      pFilterFunction Callback, TClientData ClientData, TExpToken* Token,
                      TDataBitmap& Bitmap);
  // The field callback of filter evaluation (ClientData: the cursor).
  static bool GetFilterFieldValue(TClientData ClientData, std::uint8_t* RecordData,
                                  TExpToken* FieldToken);
  // On entry LowKey holds the condition value's key (its not-null byte and
  // key bytes); on return LowKey and HighKey bound the keys that satisfy
  // the condition on the current index's first field.
  void BuildConditionKeys(TExpOperator Operator, std::uint8_t DataType, bool SplitFlag, bool IsNull,
                          std::uint8_t* HighKey, std::uint8_t* LowKey, std::int32_t PartialLength,
                          std::int32_t FieldKeySize);
  void SetKeyMinimum(std::uint8_t* Key);
  void SetKeyMaximum(std::uint8_t* Key);
  // The smallest key above (largest below) the value on its first Length
  // bytes, under the table's locale for strings.
  void IncrementKey(std::uint8_t* Key, const std::uint8_t* Reference, std::int32_t Length,
                    std::uint8_t DataType);
  void DecrementKey(std::uint8_t* Key, const std::uint8_t* Reference, std::int32_t Length,
                    std::uint8_t DataType);
  void NextKeyValue(std::uint8_t* Key, std::int32_t& Pos, std::int32_t Length);
  void PriorKeyValue(std::uint8_t* Key, std::int32_t& Pos, std::int32_t Length);

  // ==== index management and callbacks (DataCursorIndexes.cpp, DataCursorIndexBuild.cpp) =====
  // Selecting an index clears the range and recomputes the filters; adding
  // and deleting need the table opened exclusively and move the cursor to
  // the beginning.
  void SetIndexPos(std::uint8_t Value);
  void SetIndexName(const std::string& Value);
  bool IndexExists(const std::string& NewName) const;
  // The first position 0..IndexCount whose name equals Name ignoring case
  // (Trimmed: both without leading and trailing blanks); -1 when none.
  std::int32_t FindIndexPos(const std::string& Name, bool Trimmed) const;
  std::uint8_t IndexCount() const;
  bool AutoPrimaryIndex() const;
  void AddPrimaryIndex(TIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                       bool SendProgress, bool SendDataLost);
  void AddSecondaryIndex(TIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                         bool SendProgress, bool SendDataLost);
  void DeleteIndex(const std::string& DeleteIndexName);
  void DeleteIndexByPos(std::uint8_t CurIndexPos, bool AddPrimaryIfNeeded,
                        bool AdjustIndexDefinitions);
  void DeleteAllIndexes();
  // The checks and key size of a new index (Definition's KeySize and
  // KeyFieldCount set); 10026 for an unusable size.
  std::int32_t PrepareNewIndex(TIndexDefinition& Definition, bool Primary);
  void AddIndex(TIndexDefinition& Definition, bool Primary, bool SuppressKeyViolation,
                bool SendProgress, bool SendDataLost);
  // The key build of a local cursor (DataCursorIndexBuild.cpp).
  void BuildNewIndex(TIndexDefinition& Definition, bool Primary, bool SuppressKeyViolation);
  // Removes a record whose key breaks the new index at NewIndexPos: its
  // keys in the other indexes, the record count, its BLOBs and full-text
  // words, its slot.
  void DiscardViolatingRecord(std::int32_t RecordNumber, std::uint8_t NewIndexPos);
  // Diagnostics over one index (DataCursorIndexCheck.cpp): a text dump of
  // its pages, its space statistics (free space and used space), and the
  // checks of one key and of one page's subtree that table repair uses.
  std::string DumpIndex(std::uint8_t IndexPosToDump);
  void GetIndexFreeSpaceStats(std::uint8_t IndexPosToCheck, std::int32_t& InternalCount,
                              std::int64_t& InternalSpace, std::int32_t& ExternalCount,
                              std::int64_t& ExternalSpace);
  void GetIndexSpaceStats(std::uint8_t IndexPosToCheck, std::int32_t& InternalCount,
                          std::int64_t& InternalSpace, std::int32_t& ExternalCount,
                          std::int64_t& ExternalSpace, std::int32_t& KeyCount);
  bool VerifyIndexKey(const std::uint8_t* Key, std::int32_t RecordNumber);
  bool VerifyIndexPage(std::int32_t PageNumber, const std::uint8_t* ParentKey,
                       std::int32_t ExpectedCount);
  void DumpPage(std::int32_t PageNumber, std::string& Text, std::int32_t Depth);
  // Visits every page of the subtree at PageNumber, children first.
  void WalkIndexPages(std::int32_t PageNumber, std::int32_t Depth,
                      const std::function<void(const TPage&)>& Visit);
  // Used by open when the shared table recreated a missing index file.
  void ResetIndexDefinitions();
  void RebuildPrimaryKeys();
  void FreeIndexPages(std::int32_t PageNumber);
  void DoSteppedProgress(const std::string& Step, std::uint16_t PercentDone);
  // Writes one line through the log callback; false when none is set.
  bool DoLog(const std::string& LogMessage);
  void DoProgress(std::uint16_t PercentDone);
  void DoDataLost(TDataLossCause Cause, const std::string& ContextInfo, bool& Continue,
                  bool& StopAsking);

  // ==== BLOB handles (DataCursorBlobs.cpp, DataCursorBlobChains.cpp) ============================
  // An open BLOB lives in one of the cursor's buffers (FBlobBuffers, at most
  // kMaxOpenBlobs); the field of the record buffer it was opened in holds
  // the buffer's negated handle until its last use is freed, then the first
  // block number of its chain again. Reads, writes and truncation work on
  // the buffer alone; record editing writes the changed buffers back into
  // their chains (WriteBlobBuffers). UsePhysicalFields: the table's field
  // definitions instead of the cursor's (mapped) ones.
  //
  // Modes: 1 read (PutBlob / TruncateBlob change nothing), 2 read-write,
  // 3 a private copy for one record buffer (never written back).
  //
  // OpenBlob: opens the field's BLOB, or counts one more use of the buffer
  // already open for it; NewSize := its size. SystemBlob: opened by the
  // engine for its own work (freed by FreeAllBlobs(false, ...) without a
  // matching FreeBlob). Errors: 9494 past the limit, 9998 for a negative
  // value that is no handle of this cursor, 8963 for a damaged chain, 8711
  // for a chain shorter than its length, 8708 when the chain belongs to
  // another record and the record was deleted or replaced.
  static constexpr std::int32_t kMaxOpenBlobs = 128;
  void OpenBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::uint8_t Mode,
                bool UsePhysicalFields, bool SystemBlob, std::int32_t& NewSize, bool NoRemoteCall);
  // Releases one use; at the last the buffer is freed and the field gets the
  // block number again (its not-null byte unchanged). 10030 when the field
  // holds no handle of this cursor.
  void FreeBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, bool UsePhysicalFields,
                bool SystemBlob);
  // Byte operations on an open BLOB (10030 without a valid handle). GetBlob
  // copies what lies between Offset and the end (at most ReadBytes);
  // PutBlob grows the BLOB to Offset + WriteBytes when shorter (zeros in
  // between). A negative offset or count, or an end past 2^31 - 1, gives
  // 9998.
  void GetBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::int32_t Offset,
               void* Buffer, std::int32_t ReadBytes, std::int32_t& ActualBytes,
               bool UsePhysicalFields);
  void PutBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::int32_t Offset,
               const void* Buffer, std::int32_t WriteBytes, bool UsePhysicalFields);
  void TruncateBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::int32_t NewBytes,
                    bool UsePhysicalFields);
  void GetBlobSize(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::int32_t& Size,
                   bool UsePhysicalFields);
  // The field holds the negated handle of one of the cursor's buffers.
  bool ValidBlobHandle(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                       bool UsePhysicalFields);
  // BlobBufferPos: the handle's position in FBlobBuffers, -1 when none.
  bool ValidBlobBufferHandle(std::int32_t BlobHandle, std::int32_t& BlobBufferPos) const;
  // BlobHandle in: a field value; out: the handle. 10030 unless valid.
  void CheckBlobHandle(std::int32_t& BlobHandle, std::int32_t& BlobBufferPos) const;
  // Releases one use of every unchanged or engine-allocated open BLOB of the
  // record buffer; changed user BLOBs stay open.
  void CancelAllBlobs(std::uint8_t* RecordBuffer);
  // ForceFree: every buffer, engine-allocated or not.
  void FreeAllBlobs(bool ForceFree, bool NoRemoteCall);
  // The bulk steps of record editing (their order: DataCursorEditing.cpp).
  // DeleteAllBlobs: opens every physical BLOB field as an engine BLOB and
  // empties it. CopyBlobBlocks: the block numbers and signatures of the BLOB
  // fields of SourceBuffer into DestBuffer, so that a record taking over a
  // physical record slot takes over its chains. UpdateBlobBlocks: the block
  // number of every open buffer into its field (ReuseBlocks: a buffer
  // without a chain takes the chain the field names instead).
  // UpdateBlobSignatures: a new signature for every changed buffer, in the
  // buffer and its field. WriteBlobBuffers: writes every changed buffer into
  // its chain (true when any was written); changed buffers of different
  // records give 8963. CreateBlobCopies: opens every BLOB field as a copy.
  // ReleaseBlobHandles: one use less of every open BLOB of the record buffer.
  void DeleteAllBlobs(std::uint8_t* RecordBuffer);
  void CopyBlobBlocks(const std::uint8_t* SourceBuffer, std::uint8_t* DestBuffer,
                      bool UsePhysicalFields);
  void UpdateBlobBlocks(std::uint8_t* RecordBuffer, bool ReuseBlocks, bool UsePhysicalFields);
  void UpdateBlobSignatures(std::uint8_t* RecordBuffer, bool UsePhysicalFields);
  bool WriteBlobBuffers();
  void CreateBlobCopies(std::uint8_t* RecordBuffer, bool UsePhysicalFields);
  void ReleaseBlobHandles(std::uint8_t* RecordBuffer, bool UsePhysicalFields = false);

  // ==== full-text search (DataCursorTextSearch.cpp) ==============================================
  // The full-text index (position 31) holds one key per distinct word per
  // indexed field per record:
  //
  //   Offset Width Content
  //   0      1     1 (not-null byte)
  //   1      2     field number, big-endian (its position while the cursor
  //                builds an altered table)
  //   3      61    the word, upper-cased under the table's locale, zero-padded
  //   64     4     the record ID as key bytes (IntegerToKey)
  //
  // with the record's physical number as its record pointer. Words: the
  // field's text through the engine's text-index filter, split with the
  // table's space and include characters, less the table's stop words.
  bool FieldIsTextIndexed(std::uint16_t FieldNum);
  // The engine's word splitter with the table's text-index parameters.
  // IncludeWildcards keeps a trailing '*'; CountOccurrences gives each
  // word's count instead of its first position.
  void BuildWordList(const std::string& TableName, const std::string& FieldName,
                     bool IncludeWildcards, bool CountOccurrences, TLocaleStringList& List,
                     std::int32_t TextSize, const char* Text);
  // Record-level steps of record editing, repair and alteration; each makes
  // index 31 current (callers restore their index). UpdateTextIndexKeys
  // answers whether any key changed; VerifyTextIndexKeys whether every word
  // of the record has its key.
  void AddTextIndexKeys(const std::uint8_t* RecordBuffer, std::int32_t RecordNumber);
  bool UpdateTextIndexKeys(const std::uint8_t* NewRecordBuffer,
                           const std::uint8_t* OldRecordBuffer, std::int32_t RecordNumber);
  void DeleteTextIndexKeys(const std::uint8_t* RecordBuffer, std::int32_t RecordNumber);
  void BuildTextIndexKeys(std::uint8_t* RecordBuffer, std::int32_t RecordNumber);
  // Whether the words of the field value (ValueLength bytes) hold every word
  // of SearchText (a word ending in '*' matches as a prefix; stop words are
  // ignored), and how often they occur there.
  bool TextSearch(std::uint16_t FieldNumber, const std::string& FieldName, const char* SearchText,
                  std::int32_t SearchLength, const void* FieldValue,
                  std::int32_t ValueLength) override;
  std::int32_t TextOccurs(std::uint16_t FieldNumber, const std::string& FieldName,
                          const char* SearchText, std::int32_t SearchLength,
                          const void* FieldValue, std::int32_t ValueLength) override;
  // Key byte helpers of the filter optimizer, on the current index: the data
  // type and descending flag of the key field holding byte BytePos (0 and
  // false past the key), and steps through the table's characters in
  // collation order (the locale's character map).
  std::uint8_t KeyFieldDataTypeAt(std::uint16_t BytePos) const;
  bool KeyFieldDescendingAt(std::uint16_t BytePos) const;
  bool IsLowestLocaleChar(char C) const;
  bool IsHighestLocaleChar(char C) const;
  char PriorLocaleChar(char C) const;
  char NextLocaleChar(char C) const;
  std::int32_t LocaleCharIndex(char C) const;

  // ==== cached updates (DataCursorCachedUpdates.cpp) ==============================================
  // The application edits a private copy of the records (the cache cursor,
  // a temporary table of the in-memory database "Memory" opened in a
  // session of its own) and later applies the changes in one pass.
  //
  //   not caching --GetCachedUpdatesCursor--> caching --Populate/Get again--> caching (changes dropped)
  //   caching --ApplyCachedUpdatesToCursor (on the cache cursor)--> changes written to the source
  //   caching --FreeCachedUpdates / CloseCursor--> not caching (the cache table is dropped)
  //
  // A cache record keeps in bytes 1-4 the number of its record in the
  // source (0 for a record inserted into the cache), its status tells
  // 0 unchanged, 3 appended or modified, 1 deleted (kept in place, out of
  // the free chain), and its hash stays the one it had in the source, so
  // that the apply finds records another user changed meanwhile (8708).
  //
  // GetCachedUpdatesCursor: the cache cursor (owned by this cursor; valid
  // until FreeCachedUpdates), made on first use and refilled every call.
  // A failure while making it frees everything made so far.
  TDataCursor* GetCachedUpdatesCursor();
  // Refills the cache from this cursor's current view (mode-1 stream).
  void PopulateCachedUpdates();
  // Called on the cache cursor: applies its changes to DestCursor (a mode-2
  // stream); each failing record goes to DestCursor's CacheError.
  void ApplyCachedUpdatesToCursor(TDataCursor* DestCursor, bool SendErrors);
  void SetCacheErrorCallback(TClientData ClientData, pCacheErrorCallback Callback);
  // A failed change of an apply: Response := 0, then the callback (when
  // set) decides: 0 raise, 1 stop silently, 2 try the record again, other
  // values skip it. OperationType: 0 insert, 1 update, 2 delete.
  void CacheError(std::int32_t RecordNumber, std::uint8_t* RecordBuffer,
                  std::uint8_t* OldRecordBuffer, const std::exception& E,
                  std::uint8_t OperationType, bool Retrying, std::uint8_t& Response);
  // Releases the cache cursor, directory and session (used by close).
  void FreeCachedUpdates();

  // ==== table streams (DataCursorStreams.cpp) ===============================================
  // The byte image of records described in DataCursorStreams.cpp.
  // Mode 0: the current view's values; 1: the view with record headers
  // (number, ID, hash, status); 2: every physical record whose status is
  // not 0 (the changes of a cache cursor), in physical order.
  // SaveToStream replaces DestBuffer's contents with the stream.
  void SaveToStream(std::vector<std::uint8_t>& DestBuffer, std::uint8_t Mode, bool SendProgress);
  // Mode 0 appends the records as new ones, mode 1 appends them keeping
  // number, ID and hash, mode 2 applies deletes, modifies and appends
  // (failures through CacheError). The whole stream is checked before the
  // first record is written: a stream that is cut short or whose counts
  // and lengths do not fit raises 11312 and leaves the table as it was.
  // A field name the cursor lacks raises 9985. Records applied before a
  // failed record operation stay applied.
  void LoadFromStream(const std::uint8_t* SourceBuffer, std::int32_t SourceBufferSize,
                      std::uint8_t Mode, bool SendProgress, bool SendErrors);


  // ==== table maintenance (DataCursorRepair.cpp, DataCursorVerify.cpp, DataCursorAlter.cpp,
  //      DataCursorUpgrade.cpp; import and export later) ================================================
  // Checks a closed table's files against each other and, unless
  // VerifyOnly, fixes what it finds; one log line per finding, stepped
  // progress per phase. True when nothing was found wrong. A record is
  // never dropped without a log line naming it and the index it violated.
  // RecoverDeletedRecords is ignored with VerifyOnly (verification writes
  // nothing). A repair works on a copy of the files under a temporary name,
  // which takes the table's place when the repair is complete: a stop (an
  // exception out of a callback) or a failure leaves the table as it was.
  bool RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool SendProgress, bool SendLog,
                   bool ForceIndexRebuild, bool RecoverDeletedRecords);
  // The shared table's header check and repair of the three files; the
  // cursor's field definitions follow a repaired data header.
  void RepairHeaders(bool VerifyOnly, bool& DataValid, bool& IndexValid, bool& BlobValid);
  // Binary searches of FRecordIDList / FBlockOffsetList: true when found
  // (Index its position); else Index is the sorted insertion place.
  bool FindRecordID(std::int32_t RecordID, std::int32_t& Index) const;
  bool FindBlockNumber(std::int32_t BlockNumber, std::int32_t& Index) const;
  // Checks (and unless VerifyOnly fixes) one BLOB chain; false when it
  // found anything. Repair may set FirstBlock to 0 (the field then NULL).
  bool VerifyBlobChain(bool VerifyOnly, std::int32_t& FirstBlock, bool FixBlobSignatures,
                       std::int32_t RecordID, std::int32_t PhysicalRecordNumber,
                       std::int32_t Signature);
  // Whether every key of the record's words is in the full-text index;
  // KeyCount grows by the number of keys the record must have.
  bool VerifyTextIndexKeys(std::uint8_t* RecordBuffer, std::int32_t RecordNumber,
                           std::int32_t& KeyCount);
  // Removes record RecordNumber that could not be indexed: its keys leave
  // index positions 0..IndexCount-1 (8965 when one is absent), the record
  // count drops (with LowerCount), its BLOB contents and full-text words go
  // as a deletion's do, and the record joins the deleted-record chain.
  void DiscardRecord(std::int32_t RecordNumber, std::uint8_t IndexCount, bool LowerCount);
  // Converts a table of an older file format (versions 0 to 5) to the
  // current one, keeping the old files under the upgrade extensions, and
  // repairs it. A current or newer table is only logged. Encrypted old
  // tables are refused with 10498 (their scrambling is not known here).
  void UpgradeTable(bool SendProgress, bool SendLog);
  // A minimum, maximum or default text of a version 0 to 4 table in the
  // current form (ANSI dates, times and numbers; DATE, TIME, NOW as the
  // CURRENT_ forms), read under the cursor's locale. A float or BCD text
  // that is no number raises the conversion error.
  std::string ConvertOldDefaultText(const std::string& Text, std::uint8_t DataType);
  // Gives the closed table a new structure (see DataCursorAlter.cpp for
  // the three ways and the data-lost rules). NewLastAutoIncID -1 keeps the
  // table's value; NewTextParams without words and with empty sets keeps
  // the table's full-text parameters.
  void AlterTable(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                  std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                  const std::string& NewPassword, const std::string& NewDescription,
                  std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                  std::int32_t NewLastAutoIncID, const TTextIndexParams& NewTextParams,
                  bool SuppressBackups, bool SendProgress, bool SendDataLost,
                  std::uint16_t NewFieldCount, TFieldDefinition* NewFieldDefinitions,
                  std::uint8_t NewIndexCount, TIndexDefinition* NewIndexDefinitions);
  // One loss of an alteration: asked of the data-lost callback unless
  // StopAsking; without a callback raises Error (Context names the index
  // for a key violation, else the field).
  void ReportDataLost(TDataLossCause Cause, const std::string& Context, TEngineErrorCode Error,
                      bool& Continue, bool& StopAsking);
  void UpdateDataHeader(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                        std::int32_t NewLastAutoIncID, std::int32_t NewBlobBlockSize,
                        std::int32_t NewIndexPageSize, const std::string& NewDescription,
                        const std::string& NewPassword, bool NewEncrypted,
                        std::uint16_t NewUserMinorVersion);
  // Delimited text (DataCursorImportExport.cpp). FieldDefinitions: FieldCount
  // entries (at most 1,024), definitions of this cursor's fields; a null
  // entry skips that column. Both answer the records appended / written
  // (0 for a remote cursor, whose server reads or writes the file).
  std::int32_t ImportTable(const std::string& FileName, char Delimiter, std::uint16_t FieldCount,
                           TFieldDefinition** FieldDefinitions, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecSeparator, bool Headers,
                           bool SendProgress);
  std::int32_t ExportTable(const std::string& FileName, char Delimiter, std::uint16_t FieldCount,
                           TFieldDefinition** FieldDefinitions, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecSeparator, bool Headers,
                           bool SendProgress);

  // Raises Code naming the table (ProperTableName) and the database, with
  // the field, index and message given.
  [[noreturn]] void RaiseCursorError(TEngineErrorCode Code, const std::string& FieldName = {},
                                     const std::string& IndexName = {},
                                     const std::string& Message = {}) const;

 private:
  // RecordCount, RecordNumber and PhysicalRecordNumber of a local cursor
  // (Count: its LocalRecordCount).
  std::int32_t LocalRecordCount() const;
  std::int32_t LocalRecordNumber(std::int32_t Count) const;
  std::int32_t LocalPhysicalRecordNumber(std::int32_t Count) const;
  // The restart of a walk at a sibling page without keys (GetRightPage,
  // GetLeftPage): 8965 when no fetch refused since the walk's descent.
  void RestartAtEmptySibling(bool& Restart);
  // Counts a step to a sibling (Direction 1 right, -1 left); true when the
  // steps in that direction since the last descent or change of the index
  // outnumber the index file's pages, so the chain of siblings loops.
  bool SiblingStepLoops(int Direction);
  // A repair (not a verification) of a local table: RepairTable's run on a
  // copy of the files, swapped in when complete.
  bool RepairThroughCopy(bool FixBlobSignatures, bool SendProgress, bool SendLog,
                         bool ForceIndexRebuild, bool RecoverDeletedRecords);
  // The repair of a table that a verification finds sound and whose
  // headers and deleted-record chain are as a repair leaves them: such a
  // repair writes nothing, so its log lines and steps are the
  // verification's under the repair's names, given when it ends. False
  // (nothing given) when the table is not such a table.
  bool RepairOfSoundTable(bool SendProgress, bool SendLog);
  // Copies the shared table's field definitions (positions 1..its field
  // count) into the cursor's own and computes the summary flags.
  void BuildFieldDefinitions();
  void FreeFieldDefinitions();
  // Updates the summary flags from one definition.
  void NoteFieldDefinition(const TFieldDefinition& Definition);
  // The definition behind a field number of the cursor / the table
  // (GetFieldDefinition / GetPhysicalFieldDefinition), checked to lie in a
  // record of Size bytes: offset, flag byte and value bytes. Damage: 8962.
  const TFieldDefinition& CheckedField(const TFieldDefinition* Definition,
                                       std::int32_t Size) const;
  void ReadFieldValue(const TFieldDefinition& Definition, const std::uint8_t* RecordBuffer,
                      bool& IsBlank, void* FieldBuffer) const;
  void WriteFieldValue(const TFieldDefinition& Definition, std::uint8_t* RecordBuffer,
                       const void* FieldBuffer, bool WriteToExpressions, bool BlobEmpty);
  // The refresh after a lock found changes (SynchLastUpdateStamps,
  // RefreshRangeAndFilters, RepositionCurrentRecord).
  void RefreshAfterChange();
  // B-tree insertion and removal steps (DataCursorBTree.cpp); they work on
  // the level stacks of one insertion or removal.
  // AboveEveryKey: Key lies above every key of the index, so the descent
  // takes the last entry of every page without searching it.
  void InternalInsertKey(const std::uint8_t* Key, std::int32_t RecordNumber,
                         bool AboveEveryKey = false);
  // Keys appended in a transaction kept aside for an index
  // (DataCursorPendingKeys.cpp). DefersKeysOf: whether an append keeps the
  // key of the index at IndexPos aside; DeferKey keeps Key (of the current
  // index) of RecordNumber. InsertPendingKeysOf puts the keys kept for the
  // index at IndexPos into its B-tree in key order and answers whether
  // there were any; the cursor's index and level stacks stay as they were.
  // Every page access asks, so the question without kept keys is answered
  // here (InsertKeptKeysOf does the work).
  bool DefersKeysOf(std::uint8_t IndexPos) const;
  void DeferKey(const std::uint8_t* Key, std::int32_t RecordNumber);
  bool InsertPendingKeysOf(std::uint8_t IndexPos) {
    return FDataTable != nullptr && FDataTable->HasPendingKeys(IndexPos) &&
           InsertKeptKeysOf(IndexPos);
  }
  bool InsertKeptKeysOf(std::uint8_t IndexPos);
  // A run of keys each above every key of the index (an index build's
  // sorted keys), giving the pages InternalInsertKey with AboveEveryKey
  // gives: between splits a key goes to the end of the last leaf, which
  // the run holds (Leaf), and the lower-key counts of the last entries on
  // the way down to it (Path, from the root), which each descent would
  // raise by one, are raised together (Pending) before the next descent
  // and at the end. The tree is changed only through the run until
  // EndKeyAppendRun. On an error the caller ends the run or, when it
  // gives the index up, releases the leaf (ReleaseKeyAppendRun).
  struct TKeyAppendRun {
    TPage* Leaf = nullptr;
    std::vector<std::int32_t> Path;
    std::uint32_t Pending = 0;
  };
  void AppendKeyAboveAll(TKeyAppendRun& Run, const std::uint8_t* Key, std::int32_t RecordNumber);
  void EndKeyAppendRun(TKeyAppendRun& Run);
  void ReleaseKeyAppendRun(TKeyAppendRun& Run);
  std::int32_t FindInsertPosition(TPage* Page, const std::uint8_t* Key);
  void InsertKeyIntoPage(TPage* Page, const std::uint8_t* Key, std::int32_t LowerKeyCount,
                         std::int32_t RowOrPage);
  void SplitPage(TPage* Old, TPage* New);
  void PropagateFirstKey(TPage* Page, const std::uint8_t* Key);
  void InternalDeleteKey(const std::uint8_t* Key);
  std::int32_t FindDeletePosition(TPage* Page, const std::uint8_t* Key);
  void DeleteKeyFromPage(TPage* Page);
  void RedistributeWithLeft(TPage* Page, TPage* Left);
  void RedistributeWithRight(TPage* Page, TPage* Right);
  void MergeIntoLeft(TPage* Page, TPage* Left);
  void MergeIntoRight(TPage* Page, TPage* Right);
  // A page of the current index for a write (repeated on restart); a
  // number outside the file is damage (8965).
  TPage* FetchIndexPage(std::int32_t PageNum);
  // Descends along the first or last entries to a leaf and makes its edge
  // entry current; false on a restart.
  bool DescendToEdge(bool First);
  // Filter list helpers (DataCursorFilters.cpp).
  std::vector<std::unique_ptr<TFilter>>::iterator FindFilter(TFilter* FilterHandle);
  void SwitchFilter(TFilter* FilterHandle, bool Active);
  void BuildOneFilterBitmap(TFilter* Filter);
  std::int32_t FilterKeyIndexOf(const std::uint8_t* RecordBuffer);
  // Key steps (DataCursorBitmaps.cpp).
  void SetKeyExtreme(std::uint8_t* Key, bool Maximum);
  void KeyByteKind(std::int32_t Pos, bool& Descending, bool& IsString) const;
  std::uint8_t NeighbourCharacter(std::uint8_t Char, bool Up) const;
  void StepKeyValue(std::uint8_t* Key, std::int32_t& Pos, std::int32_t Length, bool Up);
  void MoveKey(std::uint8_t* Key, const std::uint8_t* Reference, std::int32_t Length,
               std::uint8_t DataType, bool Up);
  // The physical number of the current record's slot (DataCursorEditing.cpp).
  std::int32_t SlotNumberOfCurrentRecord();
  // Table streams: one change of a mode-2 stream with its cache-error
  // handling, and the positioning on a physical record it needs.
  void ApplyStreamChange(std::int32_t Number, std::uint8_t Status, std::uint8_t* Record,
                         std::uint8_t* Old, const std::vector<bool>& Covered);
  void GoToPhysicalRecord(std::int32_t Number);
  // Exclusive and marked read-only cursors take no table locks.
  bool TakesNoLocks() const { return FExclusive || FMarkedReadOnly; }
  // Closed local header read (GetDataHeader step 3).
  void ReadClosedDataHeader(TDataHeader& Header, std::string& OldPassword, bool& OldVersion);
  // The first full-text parameter page (restart repeated); null when none.
  TPage* GetParamsRootPage();
  void GetFreeParamsPage(TPage*& Page);
  // The head of the free-page chain (or a new page at the end) for the
  // index at IndexPos, initialised for it.
  void TakeFreePage(std::uint8_t IndexPos, TPage*& Page);
  // Fetches page PageNum for IndexPos, repeating the fetch while it
  // reports a restart; a number outside the file gives 8965.
  TPage* FetchPage(std::uint8_t IndexPos, std::int32_t PageNum);
  // BLOB chains (DataCursorBlobChains.cpp). ReadBlobBuffer loads a
  // buffer from its chain (Changed: the chain no longer belongs to the
  // record, or the table changed under the read); WriteBlobBuffer writes a
  // non-empty buffer into its chain (compressing into a separate area, so
  // that the buffer keeps its plain content); ClearBlobBuffer records an
  // empty BLOB in its chain.
  void ReadBlobBuffer(TBlobBuffer& Buffer, bool& Changed);
  void WriteBlobBuffer(TBlobBuffer& Buffer);
  void ClearBlobBuffer(TBlobBuffer& Buffer);
  // The BLOB field FieldNum (physical or logical), checked to lie in the
  // record; a field that is no BLOB gives 10030.
  const TFieldDefinition& BlobField(std::uint16_t FieldNum, bool UsePhysicalFields);
  // The open buffer behind the field's handle (10030 when none).
  TBlobBuffer& OpenBlobBuffer(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                              bool UsePhysicalFields, std::int32_t* Position = nullptr);
  void InternalOpenBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::uint8_t Mode,
                        bool UsePhysicalFields, bool SystemBlob, std::int32_t& NewSize,
                        bool NoRemoteCall);
  // A handle no open buffer has.
  std::int32_t NewBlobHandle();
  // The BLOB contents a server sends with a cache error (DataCursorRemote.cpp)
  // are lent to the record buffers of the call: LendBlob opens a buffer of
  // this cursor holding Bytes for field FieldNum of RecordBuffer, whose
  // field then holds its handle (the not-null byte unchanged), in Mode (2:
  // the handler may change it for the call; 3: a copy). The buffer starts
  // with one use, so that the handler's opens and frees never release it
  // (no server buffer stands behind it for a free to name). Answers its
  // handle. 9494 past the limit of open BLOBs, 10030 for a field that is
  // no BLOB.
  // DropLentBlobs frees the buffers of Handles, whatever their uses.
  std::int32_t LendBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::uint8_t Mode,
                        const std::vector<std::uint8_t>& Bytes);
  void DropLentBlobs(const std::vector<std::int32_t>& Handles);
  // Full-text words (DataCursorTextSearch.cpp).
  void IndexWords(const std::string& FieldName, const char* Text, std::int32_t Length,
                  bool SkipStopWords, std::vector<std::string>& Words);
  void MakeTextKey(std::uint16_t FieldNum, const std::string& Word, std::int32_t RecordID,
                   std::uint8_t* Key);
  std::uint16_t TextKeyFieldNumber(const TFieldDefinition& Field) const;
  void InsertTextWords(const TFieldDefinition& Field, std::int32_t RecordNumber,
                       std::int32_t RecordID, const char* Text, std::int32_t Length);
  void DeleteTextWords(const TFieldDefinition& Field, std::int32_t RecordID, const char* Text,
                       std::int32_t Length);
  bool UpdateTextWords(const TFieldDefinition& Field, std::int32_t RecordNumber,
                       std::int32_t OldRecordID, std::int32_t NewRecordID, const char* OldText,
                       std::int32_t OldLength, const char* NewText, std::int32_t NewLength);
  bool BlobBelongsToField(const TBlobBuffer& Buffer, const TFieldDefinition& Field) const;
  bool WordMatches(const TLocaleStringList& Values, const std::string& Word,
                   std::int32_t* Count);

  // ---- state, in the order of the cursor's definition ----------------------------
  TDataDirectory* FDataDirectory;
  TDataTable* FDataTable = nullptr;
  std::int32_t FRemoteID = 0;
  // Remote helpers (DataCursorRemote.cpp).
  void SendCallbackResponse(std::initializer_list<std::uint8_t> Values,
                            std::unique_ptr<TKeptRequest> Kept);
  void SendCallbackResponse(const std::vector<std::uint8_t>& Values,
                            std::unique_ptr<TKeptRequest> Kept);
  // Callback type 9: the first callback filter's answers for a batch of
  // records.
  void AnswerFilterBatch(std::exception_ptr& CallbackFailure);
  template <typename ReadValue, typename ReadTableInfo>
  void ReadCursorInfo(ReadValue Read, ReadTableInfo ReadTable);
  // FBookmarkBuffer := the Size bytes of a bookmark as sent, zero after them.
  void TakeBookmark(const std::uint8_t* Bytes, std::int32_t Size);
  std::int32_t LocalNextLength() const;
  std::string FTableName;
  std::string FErrorTableName;
  std::string FUnnamedResultLabel;
  std::int32_t FLastDataUpdateStamp = 0;
  std::int32_t FLastIndexUpdateStamp = 0;
  std::int32_t FLastBlobUpdateStamp = 0;
  // Page fetches that refused (GetPage false), and their count when the
  // last descent began (GetRootPage): see RestartAtEmptySibling.
  std::uint32_t FRefusedFetches = 0;
  std::uint32_t FRefusedAtDescent = 0;
  // Steps to a sibling page in one direction since the last descent (right
  // positive, left negative): see SiblingStepLoops.
  std::int64_t FSiblingRun = 0;
  // The index's update stamp at the last of those steps.
  std::int32_t FSiblingRunStamp = 0;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FResultSet = false;
  bool FSourceTable = false;
  bool FOpenInPrimaryIndex = false;
  bool FTemporary = false;
  bool FSystemOpen = false;
  bool FCachedUpdates = false;
  bool FRepairing = false;
  // A repair of this cursor's table works on the files themselves (the
  // table is a work table of its own caller).
  bool FRepairInPlace = false;
  // Set by a verification: it found nothing, and a repair would write
  // nothing either (RepairOfSoundTable).
  bool FRepairWritesNothing = false;
  bool FAlteringStructure = false;
  bool FSuppressRecordIDs = false;
  bool FSuppressTriggers = false;
  // Where AppendRecord stands in a run of AppendRecords.
  enum class TAppendRun : std::uint8_t {
    None,   // an append of its own
    First,  // the first append of a run
    Later,  // a later append of a run: nothing else ran since the one before
  };
  // The steps of an append that depend on its place in a run, worked out
  // in one place (AppendStepsOf).
  struct TAppendSteps {
    // Looks for others' changes inside the transaction before appending
    // (outside one the table's write lock stands for it).
    bool LookForChanges;
    // The new record's lock goes straight into the transaction's locks
    // instead of being taken and released around the append.
    bool KeepLock;
    // The headers' stamps are raised after the append (a run raises them
    // once, after its last record).
    bool RaiseStamps;
  };
  TAppendSteps AppendStepsOf(bool InTransaction) const {
    switch (FAppendRun) {
      case TAppendRun::First:
        return {true, InTransaction && !TakesNoLocks(), false};
      case TAppendRun::Later:
        // The run's first append looked for changes, and nothing of the
        // session has run since.
        return {false, InTransaction && !TakesNoLocks(), false};
      case TAppendRun::None:
        break;
    }
    return {InTransaction, false, true};
  }
  TAppendRun FAppendRun = TAppendRun::None;
  // The primary index's rightmost leaf held through a run of AppendRecords
  // whose keys each lie above every key of the index (as the record IDs of
  // the automatic primary index do): such a key is checked against the
  // leaf's last key and goes to the leaf's end without a descent. The
  // tree is changed only through it until EndPrimaryAppendRun, which the
  // run's end, its failure and anything that may look for others' changes
  // call first.
  TKeyAppendRun FPrimaryAppendRun;
  // Whether Key (of the primary index, the current one) lies above every
  // key of the index by the held leaf; a run whose leaf cannot tell is
  // ended, so that the descent that follows meets the tree complete.
  bool KeyAbovePrimaryAppendRun(const std::uint8_t* Key);
  void EndPrimaryAppendRun();
  std::unique_ptr<TRecord> FCurrentRecord;
  std::unique_ptr<TRecord> FLastRecord;
  std::unique_ptr<TRecord> FScratchRecord;
  std::unique_ptr<TRecord> FHashRecord;
  // The field list is a mapping of the table's fields (SetFieldMapping).
  bool FFieldsMapped = false;
  pSteppedProgressCallback FSteppedProgressCallback = nullptr;
  TClientData FSteppedProgressClientData = nullptr;
  pLogCallback FLogCallback = nullptr;
  TClientData FLogClientData = nullptr;
  pProgressCallback FProgressCallback = nullptr;
  TClientData FProgressClientData = nullptr;
  pDataLostCallback FDataLostCallback = nullptr;
  TClientData FDataLostClientData = nullptr;
  std::int32_t FSequenceNumber = 0;
  std::unique_ptr<TPage> FCurrentPage;
  std::int32_t FCurKeyCounter = 0;
  std::uint8_t FCurIndexLevel = 1;
  std::array<std::int32_t, kMaxIndexLevels> FParentPages{};
  std::array<std::int32_t, kMaxIndexLevels> FIndexKeyCounters{};
  std::int32_t FCurRecordNumber = 0;
  std::string FIndexName;
  std::uint8_t FIndexPos = kUnsetIndexPos;
  std::uint16_t FKeySize = 0;
  std::uint8_t FKeyFieldCount = 0;
  std::array<std::uint16_t, kMaxKeyFields> FKeyFields{};
  std::uint8_t FKeyCompressionType = icNone;
  bool FKeyDescending = false;
  bool FKeyUnique = false;
  bool FKeyCaseInsensitive = false;
  std::array<TFieldDefinition*, kMaxKeyFields> FKeyFieldDefinitions{};
  std::array<bool, kMaxKeyFields> FKeyDescendingFields{};
  bool FNoKeyStatistics = false;
  // Keys of the current index compare as plain bytes (no descending field,
  // no string field under a locale).
  bool FKeyBytewise = true;
  bool FEOF = false;
  bool FBOF = false;
  // See RecordsAhead: the direction of the step read in progress when it
  // goes on from the last one (0: none), and where the last step read of
  // each kind left the cursor (its direction and sequence number).
  class TStepRead;
  std::uint8_t FStepReading = 0;
  std::uint8_t FLastStepDirection = 0;
  std::int32_t FLastStepSequence = 0;
  // When the record the cursor was placed on is not shown and it moved to
  // a neighbour: 1, the position lies just before the current record (the
  // next forward step reads it); -1, just after it (the next backward step
  // reads it); 0, on the current record. Any move or read of the current
  // record ends it.
  std::int8_t FGapSide = 0;
  std::int32_t FBeginSequenceNumber = 0;
  std::int32_t FEndSequenceNumber = 0;
  std::int32_t FFilterRecordCount = 0;
  // The keys of the range: read only while FRangeInEffect, and SetRange
  // writes both before it sets that. Nothing else fills them (a cursor is
  // too large an object to fill as every statement opens and closes one).
  TKeyBuffer FBeginBuffer;
  TKeyBuffer FEndBuffer;
  bool FRangeInEffect = false;
  // Made with the first filter given as text (ParseFilterExpression).
  std::unique_ptr<TExpressionParser> FFilterExpressionParser;
  std::unique_ptr<TExpressionVerifier> FFilterExpressionVerifier;
  std::vector<std::unique_ptr<TFilter>> FFilters;
  bool FFiltersInEffect = false;
  TDataBitmap FFilterBitmap;
  std::int32_t FFilterKeyIndexPos = 0;
  // Sorted keys of the filtered records (each KeySize bytes).
  std::vector<std::vector<std::uint8_t>> FFilterKeys;
  std::int32_t FFilterKeyPos = 0;
  // The walk of an index that built a filter bitmap: while the bitmaps are
  // built, the first SetRangeBits run records what it set (its bitmap, the
  // lowest and highest key it set and, while they stay few enough for the
  // key list, all its keys in index order). A second run spoils it.
  struct TRangeWalk {
    bool Collecting = false;
    bool Recording = false;
    bool Done = false;
    std::int32_t Runs = 0;
    std::int32_t IndexPos = 0;
    std::int32_t KeyLimit = 0;
    bool KeysComplete = false;
    std::int32_t Count = 0;
    // Their first key-size bytes once Count > 0.
    TKeyBuffer LowKey;
    TKeyBuffer HighKey;
    std::vector<std::vector<std::uint8_t>> Keys;
    TDataBitmap Bits;
  };
  TRangeWalk FRangeWalk;
  // Every record set in the filter bitmap has its key of the index
  // FFilterBoundsIndexPos from FFilterLowKey to FFilterHighKey: the walks
  // through the index with the filter stop there instead of at its ends.
  bool FFilterBoundsValid = false;
  std::int32_t FFilterBoundsIndexPos = 0;
  // Set while FFilterBoundsValid.
  TKeyBuffer FFilterLowKey;
  TKeyBuffer FFilterHighKey;
  double FFilterExecutionTime = 0;
  TDataBitmap FRangeBitmap;
  std::vector<std::unique_ptr<TBlobBuffer>> FBlobBuffers;
  // The next handle to try for a new BLOB buffer (1..2^31 - 1, wrapping).
  std::int32_t FNextBlobHandle = 1;
  // The cursor's copies, positions 1..FFieldCount at index 0..FFieldCount-1.
  std::vector<TFieldDefinitionCopy> FFieldDefinitions;
  std::int32_t FLocaleID = 0;
  const std::array<std::uint8_t, 256>* FCharMap = nullptr;
  std::uint16_t FFieldCount = 0;
  std::uint16_t FRecordSize = 0;
  bool FHasValidityChecks = false;
  bool FHasDefaultValues = false;
  bool FHasExpressionFields = false;
  bool FHasAutoIncFields = false;
  bool FCalculatingFields = false;
  // A remote cursor's bookmark as the server sent it (zero-filled as a
  // remote cursor is made).
  std::array<std::uint8_t, kMaxBookmarkBufferSize> FBookmarkBuffer;
  // The leading bytes of FBookmarkBuffer that may not be zero: a shorter
  // bookmark clears only what the last one left past its own end.
  std::int32_t FBookmarkFilled = kMaxBookmarkBufferSize;
  std::int32_t FRecordCount = 0;
  bool FServerSynched = true;
  std::array<std::uint8_t, TDataSession::kRequestHeaderSize> FLastRequestHeader{};
  std::int32_t FLocalUnpackPos = 0;
  std::array<std::uint8_t, TDataSession::kRequestHeaderSize> FLocalReplyHeader{};
  std::vector<std::uint8_t> FLocalReceiveBuffer;
  TLocaleStringList FTextStopWords;
  TCharSet FTextSpaceChars;
  TCharSet FTextIncludeChars;
  bool FTextParamsDirty = false;
  bool FTextParamsRead = false;
  std::int32_t FRecordsToRead = 1;
  std::int32_t FReadAheadBlocks = 1;
  std::int32_t FTotalReadAheads = 0;
  std::int32_t FTotalSizeReadAheads = 0;
  std::vector<std::int32_t> FRecordIDList;
  std::vector<std::int32_t> FBlockOffsetList;
  std::unique_ptr<TCallbackObject> FCallbackRecordObject;
  // Cached updates: the private session (the engine's), its in-memory
  // directory (the session's) and the cache cursor (owned).
  TDataSession* FCacheDataSession = nullptr;
  TDataDirectory* FCacheDataDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCacheDataCursor;
  TClientData FCacheErrorClientData = nullptr;
  pCacheErrorCallback FCacheErrorCallback = nullptr;
  std::unique_ptr<TCallbackObject> FCacheCallbackRecordObject;
  bool FNoCursorChangeDetection = false;
  // A cache cursor reads over stream fields it lacks (the source's hidden
  // fields) instead of refusing them.
  bool FStreamSkipsUnknownFields = false;
  // Parsed expressions of computed fields: a definition's ExpressionTokens
  // holds the 1-based index of its tree here (never a pointer); owned.
  std::vector<TExpToken*> FFieldExpressions;
};

// Makes the shared open tables ask their cursors for read-ahead counts and
// log lines (DataCursorTableHooks.cpp); every cursor calls
// it when it is made.
void InstallCursorTableHooks();

}  // namespace tarvel
