#pragma once
// TBufferedFile: an engine file handle (TEngineFile) that keeps a cache of
// the file's fixed-size numbered blocks as TBuffer objects.
//
// File layout seen by the cache (s = IOBlockSize, blocks numbered from 1):
//
//   +-----------------+----------+----------+-----+-------------------+
//   | header          | block 1  | block 2  | ... | block IOBlocksUsed |
//   | HeaderSize bytes| s bytes  | s bytes  |     | s bytes            |
//   +-----------------+----------+----------+-----+-------------------+
//   block n starts at HeaderSize + (n - 1) x s (64-bit arithmetic)
//
// The data, index and BLOB files (TDataFile, TIndexFile, TBlobFile) derive
// from it and fill in the abstract slots: the geometry, the limits, the
// error codes and the header operations.
//
// Cache structures and their invariants (checked by CheckInvariants):
//   I1  the table of cached buffers (BufferCount, found by block number)
//       and the two most-recently-used chains together hold the same
//       buffers, each once: the queued chain (FirstQueuedBuffer ..
//       LastQueuedBuffer) and the chain of all others (FirstBuffer ..
//       LastBuffer);
//   I2  every buffer is held under its own number (no block cached twice);
//   I3  every buffer in the write queue is in the list;
//   I4  a buffer chosen as victim or freed is never in use, dirty, queued
//       or marked by the read in progress;
//   I5  a buffer is in the queued chain exactly when its WriteFlag is set.
// Keeping the queued buffers (a transaction's changes, however many) in a
// chain of their own lets the victim search walk only the other chain from
// its least recent end, where it passes over nothing but the few buffers in
// use or marked by a read in progress: a victim costs constant time. A
// buffer moves to the head of the other chain when a flush writes it.
//
// Buffer life:
//   GetBuffer -> in use (UseCount + 1); the holder may change it (IsDirty)
//   PutBuffer -> UseCount - 1; a dirty buffer not yet queued is queued
//   FlushBuffers -> queued buffers written in runs of adjacent blocks, one
//                   write per run; they become clean
//   clean, unused buffers are recycled as victims or freed by AdjustBuffers
//
// Modes: the file's Exclusive flag selects exclusive mode (the flush queue is
// rebuilt in block order; with BufferAll no buffer is ever reused) or shared
// mode (the queue is written in put-back order; ReadAheadBuffers buffers are
// kept free for read-ahead).
//
// Transactions: while the owning table is in a transaction (or keeps its
// changes cached otherwise, see TBufferedFileOwner::KeepsChangesCached), no
// buffer is written to make room, in either mode (the dirty buffers are the
// transaction's changes, all written at commit or none). The cache grows
// instead; when it cannot, the operation raises TARVEL_OSENOMEM and the
// cache stays as it was, so the transaction can still be rolled back. The
// queued buffers do not take the room of the clean ones meanwhile: a victim
// is taken only once the clean buffers fill the cache's own size
// (CalculateBufferCount), so that the pages every operation passes stay
// cached in a transaction that changed many.
//
// Spilling: while the table keeps its changes cached (a transaction, see
// KeepsChangesCached), the cache grows past its size only up to the larger
// of that size (CalculateBufferCount) and the buffers of SpillBudgetBytes
// (the cache sizes are small, and a transaction that changes a few thousand
// records should not go to a file at all); past it, the least recently used
// queued buffer
// that is not in use is written, in its file form, to a private spill file
// of this process (a nameless temporary file: never into the table files,
// which other processes read) and its buffer is reused. The spill goes in
// batches: the least recently used queued buffers not in use, up to
// kSpillBatchBytes of blocks (and an eighth of the cache's limit), are
// written at their slots; one buffer is reused and the others are kept for
// the next blocks (or freed, past the cache's limit). A spilled block asked for comes back as a clean copy
// in the cache (which may let it go as any clean buffer) while the spill
// keeps it; once that copy is changed and put back (PutBuffer queues it),
// the spill's older copy is dropped. A block is therefore never both
// queued and spilled, and one only read never goes to the spill again nor
// pushes another out to it. The spilled blocks are
// written to the table file by the FlushBuffers that writes the changes
// (the commit), which reads blocks of adjacent numbers at adjacent slots in
// one read; freeing the cache (a rollback) drops it. The spill keeps a slot
// number per block (4 bytes a block of the file). A block keeps its slot
// for the whole transaction: spilled again after a change, it is written
// over its older copy, and a block spilled for the first time gets a new
// slot at the end. The file so never holds more slots than blocks were
// spilled, needs no list of free slots and is never rewritten elsewhere; a
// batch goes in one write per run of adjacent slots, a page of them
// (kSpillPageBytes) at most: the system keeps page-sized what was written
// so, and writing a block again into a large cached page would cost as much
// as the whole of that page.
// The files of one owner (a table's data, index and BLOB files, see
// TSpillShare) share their budgets: together they keep at most the sum of
// them. A file whose spilled blocks come back into the cache (an index
// whose pages a transaction changes in random order) may grow into what the
// others do not hold, and never stops below its own budget; a file none of
// whose spilled blocks came back (a data file taking appended records,
// which are written once) keeps an eighth of its budget (kColdShare) while
// a file beside it has blocks coming back, and spills down to that at its
// next buffers. So a table's kept changes stay within the sum of its files'
// budgets (and the cold files' eighths beside it), and the memory goes to
// the pages that would otherwise go round the spill again and again.
//
// Ownership: the file owns its buffers. A buffer handed out by GetBuffer
// stays valid until its holder calls PutBuffer, even when the cache is freed
// meanwhile (change detection of the owning table frees it): such a buffer
// leaves the cache and is released at its last PutBuffer.
//
// Threads: a buffered file belongs to one shared open table and is used only
// by the thread of that table's session; its lists have no lock. Every
// seek-and-transfer pair holds the base file's file section (LockFile).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/files/Buffer.h"
#include "engine/files/BufferTable.h"
#include "engine/files/FileHandle.h"
#include "engine/files/TransferBytes.h"
#include "platform/os/OSFile.h"

namespace tarvel {

class TCommitJournal;
class TDataCursor;

class TBufferedFile;

// The files of one owner (a table's data, index and BLOB files): they share
// one memory budget for the changes they keep (see Spilling). A file joins
// when it is made and leaves when it goes. The share keeps the sums of what
// its files last counted (TBufferedFile::CountInShare), so that a file asks
// for its room without walking the others.
class TSpillShare {
 public:
  TSpillShare() = default;
  TSpillShare(const TSpillShare&) = delete;
  TSpillShare& operator=(const TSpillShare&) = delete;
  const std::vector<TBufferedFile*>& Files() const { return FFiles; }
  void Join(TBufferedFile* File) { FFiles.push_back(File); }
  void Leave(TBufferedFile* File) { std::erase(FFiles, File); }
  // Adds a file's changes to the sums.
  void Count(std::int64_t Budget, std::int64_t Held, int CameBack) {
    FBudgetBytes += Budget;
    FHeldBytes += Held;
    FCameBack += CameBack;
  }
  // The files' spill budgets, the bytes their caches hold and the files
  // whose spilled blocks came back (TBufferedFile::SpillBudgetBytes,
  // HeldBytes, SpillCameBack).
  std::int64_t BudgetBytes() const { return FBudgetBytes; }
  std::int64_t HeldBytes() const { return FHeldBytes; }
  int CameBackFiles() const { return FCameBack; }

 private:
  std::vector<TBufferedFile*> FFiles;
  std::int64_t FBudgetBytes = 0;
  std::int64_t FHeldBytes = 0;
  int FCameBack = 0;
};

// What a buffered table file needs of the shared open table that owns it
// (TDataTable implements it).
class TBufferedFileOwner {
 public:
  virtual ~TBufferedFileOwner() = default;
  // The owner's files, which share their spill budget.
  TSpillShare& SpillShare() { return FSpillShare; }
  // The table's name for messages, and its directory's name.
  virtual std::string ProperTableName() const = 0;
  virtual std::string ProperDataDirectoryName() const = 0;
  virtual bool InTransaction() const = 0;
  // The table's changes must not reach its files before its next flush
  // (a transaction, or a table open exclusively whose flushes commit
  // through a journal): the cache never writes them to make room.
  virtual bool KeepsChangesCached() const { return InTransaction(); }
  // Set whenever a header or block is written or a header stamped.
  virtual bool WrittenTo() const = 0;
  virtual void SetWrittenTo(bool Value) = 0;
  // The session's ForceBufferFlush setting.
  virtual bool ForceBufferFlush() const = 0;
  // A cache miss is about to read the file for DataCursor (never null).
  // Unless the cursor's session uses strict change detection, a cursor that
  // is neither exclusive nor marked read-only takes the table read lock when
  // the table holds no table lock yet; taking it runs change detection.
  // Returns true when that found a change by another user (the file's
  // buffers have then been freed).
  virtual bool ReadLockForCacheMiss(TDataCursor* DataCursor) = 0;
  // Writes one line of a verification or repair run (or of a file mended
  // on open) through the cursor's log callback; DataCursor may be null.
  virtual void DoLog(TDataCursor* DataCursor, const std::string& Text) = 0;

 private:
  TSpillShare FSpillShare;
};

class TBufferedFile : public TEngineFile {
 public:
  // Directions of a read-ahead.
  static constexpr std::uint8_t kDirectionNone = 0;
  static constexpr std::uint8_t kDirectionForward = 1;
  static constexpr std::uint8_t kDirectionBackward = 2;

  // REQUIRES: Owner outlives the file.
  explicit TBufferedFile(TBufferedFileOwner* Owner);
  // Closes the file and frees the cache and the transfer buffers.
  ~TBufferedFile() override;

  // Opens the engine file unless already open.
  void OpenFile() override;
  void CreateFile() override;
  // When open, frees every cached buffer; then closes.
  void CloseFile() override;

  TBufferedFileOwner* DataTable() const { return FDataTable; }
  std::string TableName() const;
  std::string ProperDataDirectoryName() const;
  // HeaderSize + IOBlocksUsed x IOBlockSize.
  std::int64_t FileSize() const;

  // ---- statistics --------------------------------------------------------
  std::int32_t CacheHits() const { return FCacheHits; }
  std::int32_t CacheMisses() const { return FCacheMisses; }
  std::int32_t Reads() const { return FReads; }
  std::int64_t TotalReads() const { return FTotalReads; }  // bytes
  std::int32_t Writes() const { return FWrites; }

  std::int32_t ReadAheadBuffers() const { return FReadAheadBuffers; }
  bool BufferAll() const { return FBufferAll; }
  void SetBufferAll(bool Value) { FBufferAll = Value; }

  // ---- commit journal ------------------------------------------------------
  // While a journal is set, the file's writes, cuts and flushes are handed
  // to it instead of reaching the file (it makes them at its commit), and
  // reads see the writes it holds. TCommitJournal::Join and its commit set
  // and clear it.
  TCommitJournal* Journal() const { return FJournal; }
  void SetJournal(TCommitJournal* Value) { FJournal = Value; }
  // The file's size on disk as a commit that keeps its transaction open
  // left it, or -1: the transaction's trans locks keep every other writer
  // away until it ends, so the next commit (the original size its journal
  // needs) and the first append after it (CutUnusedSpace) need not ask the
  // file. The journal sets it at the end of such a commit and forgets it
  // at the start of every commit; a write or cut made without a journal, a
  // freed cache and a close forget it too.
  std::int64_t KnownSizeOnDisk() const { return FKnownSizeOnDisk; }
  void SetKnownSizeOnDisk(std::int64_t Value) { FKnownSizeOnDisk = Value; }
  // KnownSizeOnDisk where known, else the file's size (GetSize).
  std::int64_t SizeOnDisk();
  // Whether ReadFileBlocks may take bytes from the file's shared view (true
  // unless set): a reader of a few scattered ranges once per commit (the
  // journal's before-images) reads them, which costs less than faulting
  // their pages into the view.
  bool ViewReads() const { return FViewReads; }
  void SetViewReads(bool Value) { FViewReads = Value; }
  // Handed to the journal while one is set.
  void Flush() override;

  // ---- inspection ----------------------------------------------------------
  std::int32_t BufferCount() const { return static_cast<std::int32_t>(FBuffers.Size()); }
  // The cache size: how many buffers may exist before victims are taken.
  std::int32_t BufferCapacity() const { return FBufferCapacity; }
  std::int32_t WriteQueueCount() const { return static_cast<std::int32_t>(FWriteBuffers.size()); }
  // The chain of the buffers not queued for writing.
  TBuffer* FirstBuffer() const { return FFirstBuffer; }  // most recent
  TBuffer* LastBuffer() const { return FLastBuffer; }    // least recent
  // The chain of the queued buffers.
  TBuffer* FirstQueuedBuffer() const { return FFirstQueued; }
  TBuffer* LastQueuedBuffer() const { return FLastQueued; }
  // The cached buffer of block Number, or null. Does not touch the chain.
  TBuffer* FindBuffer(std::int32_t Number) const { return FBuffers.Find(Number); }
  // Calls Visit(Number) for every cached block, in no particular order; it
  // costs CacheSlots() steps, however few blocks are cached.
  template <typename F>
  void ForEachCachedNumber(F&& Visit) const {
    FBuffers.ForEach([&](const TBuffer*, std::int32_t Number) { Visit(Number); });
  }
  std::size_t CacheSlots() const { return FBuffers.SlotCount(); }
  // Buffers taken into the cache so far: unchanged, FindBuffer still
  // answers null for every number it answered null for when last read.
  std::uint64_t BufferInsertions() const { return FBuffers.Insertions(); }
  // Sets the spill budget of every file of the process (see
  // SpillBudgetBytes); for tests and benchmarks.
  static void SetSpillBudget(std::int64_t Bytes) { FSpillBudget = Bytes; }
  static std::int64_t SpillBudget() { return FSpillBudget; }
  // The most buffers the cache holds while the table keeps its changes
  // (see Spilling; the budget shared with the owner's other files).
  std::int64_t GrowthLimit();
  // The memory the cache takes, counted as the budget counts it: its
  // buffers and the spare ones, each BufferSize and a buffer object.
  std::int64_t HeldBytes() const;
  // A spilled block came back into the cache since the spill began.
  bool SpillCameBack() const { return FSpillCameBack; }
  // How many blocks wait in the spill file (see Spilling).
  std::int32_t SpilledCount() const { return FSpilledCount; }
  bool IsSpilled(std::int32_t Number) const {
    return Number >= 0 && static_cast<std::size_t>(Number) < FSpillSlots.size() &&
           FSpillSlots[static_cast<std::size_t>(Number)] > 0;
  }
  // True when invariants I1-I3 and I5 hold.
  bool CheckInvariants() const;

  // ---- slots the table files fill -------------------------------------------
  // A new, uninitialised buffer of the file's kind.
  virtual std::unique_ptr<TBuffer> CreateBufferObject() = 0;
  // Raises the file's corruption error naming table and database. Must not
  // return.
  virtual void RaiseCorruptError() = 0;
  // Raises TARVEL_TABLEFULL when one more block would pass the limits.
  virtual void CheckSizeLimit() = 0;
  // One more block at the end; header dirty.
  virtual void IncrementNextEnding() = 0;
  virtual std::int32_t CalculateBufferCount() = 0;
  virtual std::int32_t CalculateReadAheadBuffers() = 0;
  virtual std::int32_t IOBlockSize() const = 0;
  virtual std::int32_t BufferSize() const = 0;
  virtual std::int64_t HeaderSize() const = 0;
  virtual std::int32_t IOBlocksUsed() const = 0;
  virtual std::int32_t LastUpdateStamp() const = 0;
  virtual std::int32_t MRUBuffers() const = 0;
  virtual std::int32_t BufferExpand() const = 0;
  // Blocks to read on a miss in Direction (the base answers 1).
  virtual std::int32_t GetReadAheadCount(TDataCursor* DataCursor, std::uint8_t Direction);
  // Further blocks, scattered over the file, that the reader will ask for
  // next in Direction (at most Limit, in the order it will ask), read
  // after a miss under the same read lock when not cached (the base
  // names none).
  virtual void GetBlocksAhead(TDataCursor* DataCursor, std::uint8_t Direction,
                              std::int32_t Limit, std::vector<std::int32_t>& Numbers);
  // Whether the update stamp in the file's header differs from the one the
  // header was last read or written with (another user's write since),
  // read without a lock; the base answers false.
  virtual bool StampMovedInFile();
  // Zeroes the statistics (not TotalReads), sets the cache size to
  // CalculateBufferCount and ReadAheadBuffers to CalculateReadAheadBuffers.
  virtual void InitializeBuffers();
  virtual void ReadHeader() = 0;
  virtual bool WriteHeader(bool ForceHeader) = 0;
  virtual void UpdateHeaderStamp() = 0;
  // Base part: truncates the file right after the header, flushes the
  // operating-system buffers when the session's ForceBufferFlush is set and
  // marks the table written to. The table files then reset their counters.
  virtual void ClearHeader();
  virtual void CheckHeader() = 0;
  virtual bool RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) = 0;
  virtual bool CheckForChanges() = 0;

  // ---- the cache --------------------------------------------------------------
  // Hands out block BufferNum with its use count raised. BufferNum =
  // IOBlocksUsed + 1 appends a zero-filled block (after CheckSizeLimit)
  // without reading. On a miss, reads up to GetReadAheadCount blocks in one
  // read when ReadAhead and Direction != 0. A read that ends before the
  // requested block is complete raises TARVEL_READERR, unless the block may
  // exist only in the cache (exclusive file or table in a transaction, and
  // the table written to: the block is then zero-filled); read-ahead blocks
  // past the end of the read are left alone. Returns false, with BufferToGet
  // null, only when change detection on a miss found another user's change.
  // Raises the corruption error for a block number below 1, and
  // TARVEL_OSEACCES for an append to a file opened read-only.
  bool GetBuffer(TDataCursor* DataCursor, std::uint8_t DefinitionPos, std::int32_t BufferNum,
                 bool ReadAhead, std::uint8_t Direction, TBuffer*& BufferToGet);
  // Lowers the use count; a dirty buffer not yet queued is queued. Null is
  // ignored. A dirty buffer of a file opened read-only raises
  // TARVEL_OSEACCES after its use count is lowered; its change is dropped.
  void PutBuffer(TBuffer* BufferToRelease);
  // GetBuffer and then PutBuffer of cached block Buffer (as FindBuffer
  // found it, a block of the file and no append) by a reader that changes
  // nothing, in one step: Buffer becomes the most recently used of its
  // chain and counts a hit. False, with nothing done, where that pair would
  // do more (Buffer held by someone, dirty and not queued, or dirty in a
  // file opened read-only): the reader then goes through GetBuffer.
  bool TouchCachedBuffer(TBuffer* Buffer);
  // ---- blocks kept from runs ----------------------------------------------------
  // A pass that reads blocks in runs (TRecordRunReader) may keep copies of
  // some of them (KeepBlock: a filter scan keeps the records it passed), in
  // their file form, so that a later miss on such a block (a cursor reading
  // those records in index order) takes the copy instead of reading the
  // file or the spill again. GetBuffer asks the kept copies after the
  // cache, as a hit: the copy comes back as a clean buffer, with no read
  // and no read lock. A kept copy always holds the block's current bytes:
  // it is dropped when a changed copy of its block is queued (PutBuffer),
  // and every copy is forgotten whenever the file may change under them (a
  // write past the header, a truncation, a freed cache: change detection,
  // a rollback, the close). At most kKeptBlockBytes of blocks are kept;
  // KeepBlock ignores a block past that, a cached block and a block that
  // is not the file's (past IOBlocksUsed).
  void KeepBlock(std::int32_t Number, const std::uint8_t* Bytes);
  void ForgetKeptBlocks();
  // A shared file outside a transaction also keeps the block that a miss
  // of one block read (KeepReadBlock, up to kMissedBlockBytes), so that a
  // block the small cache let go since (the records a join reads again and
  // again in the table's scattered order) comes back from the copy, in
  // this statement and the next ones, until change detection or a write
  // forgets the copies. In a
  // transaction, an exclusive file and a file that buffers everything
  // keep none: their changes may leave the cache for the spill, which a
  // miss asks after the kept copies.
  bool KeepsMissedBlocks() const;
  std::int32_t KeptBlockCount() const { return static_cast<std::int32_t>(FKept.size()); }
  // For a scan that walks the file in block order: reads blocks First ..
  // First + Count - 1 in one read into the start of Bytes (IOBlockSize
  // bytes each, as stored in the file; Count is cut to the whole blocks
  // Bytes holds, and its bytes past those read are left as they were)
  // without caching them. The read is taken as a miss
  // would be: for DataCursor it first takes the table read lock through
  // ReadLockForCacheMiss. Blocks past the file's end that this process
  // keeps (its appends, cached or spilled) are not asked of the file: a
  // spilled one is read from the spill, a cached one is left as it was in
  // Bytes. Returns the number of blocks from First so covered (fewer where
  // neither the file nor this process holds one), or -1 when that lock
  // found another user's change (the cache has then been freed and nothing
  // was read). FromFile, when given, receives how many of them the file
  // gave (or the spill in their place); the others from there on are the
  // spill's or the cache's. A block that is cached must be taken from the
  // cache instead: its copy may be newer than the file's.
  std::int32_t ReadUncachedBlocks(TDataCursor* DataCursor, std::int32_t First,
                                  std::int32_t Count, std::span<std::uint8_t> Bytes,
                                  std::int32_t* FromFile = nullptr);
  // Writes the queued buffers, one write per run of adjacent blocks. True
  // when anything was written. A failed write leaves the buffers that were
  // not written dirty and queued, so nothing is lost.
  bool FlushBuffers();
  // The header is the commit point of the file: blocks past IOBlocksUsed
  // (whole or partial, as a commit interrupted between its block writes and
  // its header write leaves them) are unused space. When the file is open
  // for writing and longer than FileSize, cuts it there and logs a line;
  // answers whether it cut. The shared open table calls it when it opens
  // the table exclusively; an append calls it when it extends the file.
  bool CutUnusedSpace();
  // For RepairHeader: space of FileSizeOnDisk bytes past FileSize (the end
  // the header describes) is unused space an interrupted append left, not a
  // fault: one note goes to the log (", cut off" added when repairing), a
  // repair cuts it, and FileSizeOnDisk becomes FileSize, so that the checks
  // that follow count by the header. Answers whether there was such space.
  // Never makes the check fail.
  bool NoteUnusedSpace(TDataCursor* DataCursor, bool VerifyOnly, std::int64_t& FileSizeOnDisk);
  // Frees every cached buffer and empties the chain and the write queue
  // (buffers still held leave the cache; see Ownership).
  void FreeBuffers();
  // Frees clean, unused buffers until the cache is back at
  // CalculateBufferCount.
  void AdjustBuffers();

 protected:
  // Max(Min(MaxSize div (BufferSize + BufferObjectSize), MaxCount), 1);
  // MaxCount when BufferSize is 0. For CalculateBufferCount.
  static std::int32_t CalculateBufferCountFor(std::int32_t BufferSize, std::int32_t MaxSize,
                                              std::int32_t MaxCount,
                                              std::size_t BufferObjectSize);

  // The memory a file's kept changes may take before they spill (see
  // Spilling): kSpillBudgetBytes, or what SetSpillBudget set for the
  // process (tests set it lower).
  static constexpr std::int64_t kSpillBudgetBytes = std::int64_t{32} << 20;
  // The part of its budget (1 / kColdShare) a file none of whose spilled
  // blocks came back keeps while another file of its owner has blocks
  // coming back (see Spilling).
  static constexpr std::int64_t kColdShare = 8;
  // The most bytes of blocks one spill batch takes (see Spilling), and the
  // most one write of it puts in the spill file (see SpillBatch).
  static constexpr std::int64_t kSpillBatchBytes = std::int64_t{1} << 20;
  static constexpr std::int64_t kSpillPageBytes = 4096;
  // The most bytes of blocks kept from runs (see KeepBlock).
  static constexpr std::size_t kKeptBlockBytes = std::size_t{4} << 20;
  // The most bytes of kept blocks up to which a miss keeps the blocks it
  // read (see KeepsMissedBlocks): every table a session opens may keep them.
  static constexpr std::size_t kMissedBlockBytes = std::size_t{1} << 20;
  virtual std::int64_t SpillBudgetBytes() const { return FSpillBudget; }

  // The most bytes ReadFileBlocks takes from the file's shared view
  // (TEngineFile::ReadView) instead of reading them.
  static constexpr std::int32_t kViewReadBytes = 16384;
  // The reads of each open that ReadFileBlocks makes with a read, never
  // through the file's shared views: an open that reads its headers and
  // dictionary and closes again (a look-up, a window's table it never
  // browses) then maps nothing. Making and dropping a view costs far more
  // than a few reads: page faults on first touch and, at the unmap, a flush
  // of the address translations of every thread of the process. Opens that
  // go on reading (change detection at each new read lock, cache misses)
  // take the views from the next read on.
  static constexpr std::int32_t kReadsBeforeViews = 8;

  // I/O seam: every transfer of blocks goes through these, so tests can
  // count or fail them. The defaults hold the file section around the seek
  // and the transfer.
  // Reads up to NumBytes at Position into Buffer; returns the bytes read
  // (fewer at the end of the file). Raises TARVEL_READERR only when the
  // read itself fails.
  virtual std::int32_t ReadFileBlocks(std::int64_t Position, std::uint8_t* Buffer,
                                      std::int32_t NumBytes);
  // Writes NumBytes at Position; anything less raises TARVEL_WRITEERR.
  // Run: the buffer that holds the bytes when they are all of it (a run
  // FlushBuffers assembled), or null: a journal that captures the write
  // may keep Run's bytes instead of a copy, and leaves Run empty (see
  // TCommitJournal::CaptureWrite).
  virtual void WriteFileBlocks(std::int64_t Position, const std::uint8_t* Buffer,
                               std::int32_t NumBytes, TTransferBytes* Run = nullptr);
  // Sets the end of the file at Position.
  virtual void TruncateFileAt(std::int64_t Position);

 private:
  [[noreturn]] void Corrupt();
  // Position of block Number.
  std::int64_t BlockPosition(std::int32_t Number) const;

  // Chain operations. LinkAtHead puts Buffer at the head of the queued chain
  // or of the other one; Unlink and MoveToHead work on the chain it is in.
  void LinkAtHead(TBuffer* Buffer, bool Queued);
  void Unlink(TBuffer* Buffer);
  void MoveToHead(TBuffer* Buffer);
  // Moves Buffer to the head of the chain its WriteFlag calls for (I5) when
  // it is in the other one.
  void Rechain(TBuffer* Buffer);

  // Adds Buffer to the cached buffers. Raises the corruption error when a
  // buffer of that number is already cached.
  void InsertSorted(std::unique_ptr<TBuffer> Buffer);
  // Removes Buffer from the cached buffers and hands back its ownership;
  // raises the corruption error when it is not listed.
  std::unique_ptr<TBuffer> RemoveFromList(TBuffer* Buffer);
  void RemoveFromWriteQueue(TBuffer* Buffer);

  // True while the owning table keeps its changes cached (a transaction, or
  // an exclusive table that commits through a journal): its dirty buffers
  // reach the file only at the commit or flush (or never, after a rollback),
  // so nothing may write them to make room.
  bool KeepsChangesCached() const;
  // The cache cannot grow by another buffer (no memory, or the count would
  // pass the largest buffer count): raises TARVEL_OSENOMEM. The cache is
  // left as it was, so a transaction can still be rolled back.
  [[noreturn]] void RaiseOutOfBuffers();
  // Raises Code naming the table and its database.
  [[noreturn]] void RaiseFileError(TEngineErrorCode Code) const;
  // The least recently used buffer that is neither in use, dirty, queued
  // nor marked by a read in progress (ReadFlag), or null.
  TBuffer* FindVictim() const;
  // Step 7 of GetBuffer: a buffer object for block Number, initialised,
  // numbered, at the head of the chain and among the cached buffers.
  // REQUIRES: no buffer of block Number is cached.
  TBuffer* ObtainBuffer(std::uint8_t DefinitionPos, std::int32_t Number);
  // GrowthLimit for the cache size BufferCount (CalculateBufferCount).
  std::int64_t GrowthLimitWith(std::int64_t BufferCount);
  // The miss path: reads Count blocks around BufferNum and returns the
  // requested one.
  TBuffer* ReadBlocks(std::uint8_t DefinitionPos, std::int32_t BufferNum, std::int32_t Count,
                      std::uint8_t Direction);
  // After a miss, under its read lock: the blocks GetBlocksAhead names that
  // are neither cached, kept nor spilled, read one by one into the cache
  // (at most ReadAheadBuffers - 1). A block the file cannot give ends it
  // without an error: the reader meets it, if ever, through GetBuffer.
  void ReadBlocksAhead(TDataCursor* DataCursor, std::uint8_t DefinitionPos,
                       std::uint8_t Direction);
  // Releases the storage of a buffer that left the cache while held.
  bool ReleaseOrphan(TBuffer* Buffer);

  // ---- spill (see Spilling) ----
  // The bytes of buffers the cache may hold where it may grow past its
  // size (BufferAll, changes kept cached): SpillBudgetBytes, or its share
  // of the budget of the owner's files.
  std::int64_t SpillRoom() const;
  // Brings what the owner's share counts of this file up to date: called
  // wherever the cache's buffers, the spare ones or SpillCameBack change,
  // and before the file asks for its room.
  void CountInShare();
  // Writes a batch of the least recently used queued buffers that are not
  // in use to the spill file (see Spilling), frees all of them but one, and
  // answers that one, clean and in the chain of the others, ready to be
  // reused; null when every queued buffer is in use. Raises TARVEL_WRITEERR
  // when the spill file cannot be written (the buffers then stay queued).
  TBuffer* SpillBatch();
  // The slots of the spill file for Batch's blocks, in its order: a
  // block's own slot where it has one, new ones at the end for the others.
  std::vector<std::int32_t> TakeSpillSlots(const std::vector<TBuffer*>& Batch);
  // The slot of block Number in the spill file, spilled now or before in
  // this transaction; -1 where it has none.
  std::int32_t HomeSlot(std::int32_t Number) const;
  // Brings spilled block Number back into a clean buffer; the block stays
  // spilled until the buffer is changed and queued.
  TBuffer* Unspill(std::uint8_t DefinitionPos, std::int32_t Number);
  // A clean buffer of block Number made from its file form Bytes (a copy,
  // not the kept or spilled bytes themselves: making room may change where
  // they came from), cached.
  TBuffer* CacheCopy(std::uint8_t DefinitionPos, std::int32_t Number,
                     const std::vector<std::uint8_t>& Bytes);
  // Reads the file form of spilled block Number into Bytes (IOBlockSize).
  void ReadSpilled(std::int32_t Number, std::uint8_t* Bytes);
  // Reads spilled blocks First .. Last into Bytes (IOBlockSize each), one
  // read per run of blocks at adjacent slots.
  void ReadSpilledRun(std::int32_t First, std::int32_t Last, std::uint8_t* Bytes);
  // Forgets spilled block Number (its slot stays its own, see Spilling).
  void DropSpilled(std::int32_t Number);
  // Writes every spilled block to the table file in runs of adjacent
  // blocks; answers whether anything was written. A block leaves the spill
  // only once its run is written.
  bool FlushSpilled();
  // Drops every spilled block and empties the spill file.
  void ClearSpill();
  // Removes queue entries of buffers that are no longer queued once they
  // make up half of the queue (always with Force).
  void CompactWriteQueue(bool Force = false);

  TBufferedFileOwner* const FDataTable;

  TTransferBytes FReadBuffer;  // read-ahead transfer buffer
  std::int32_t FReadSize = 0;             // bytes of the read in progress
  std::int64_t FReadFilePos = 0;          // its position (0 outside a read)
  TTransferBytes FWriteBuffer;  // a run assembled for one write
  // ReadFileBlocks calls since the file was opened or created (counted up
  // to kReadsBeforeViews).
  std::int32_t FReadsThisOpen = 0;
  bool FViewReads = true;

  TBuffer* FFirstBuffer = nullptr;  // head: most recently used
  TBuffer* FLastBuffer = nullptr;   // tail: least recently used
  TBuffer* FFirstQueued = nullptr;  // the queued chain, the same way
  TBuffer* FLastQueued = nullptr;
  TBufferTable FBuffers;                           // by Number
  std::int32_t FBufferCapacity = 1;                // the cache size
  std::vector<TBuffer*> FWriteBuffers;             // queued for writing
  std::vector<std::unique_ptr<TBuffer>> FOrphans;  // held buffers freed from the cache

  std::int32_t FCacheHits = 0;
  std::int32_t FCacheMisses = 0;
  std::int32_t FReads = 0;
  std::int64_t FTotalReads = 0;
  std::int32_t FWrites = 0;
  std::int32_t FReadAheadBuffers = 1;
  bool FBufferAll = false;
  // The block number of the last append that found no unused space after
  // it; -1 after a flush or a freed cache, when the file on disk may have
  // changed (an append then looks again).
  std::int32_t FCheckedAppend = -1;
  // The first block a read found past the file's end (0: none known); forgotten
  // whenever the file may have grown (a write, a flush, a freed cache).
  std::int32_t FFileEndBlock = 0;
  TCommitJournal* FJournal = nullptr;  // not owned
  std::int64_t FKnownSizeOnDisk = -1;
  static inline std::int64_t FSpillBudget = kSpillBudgetBytes;

  // The spill: file (opened at the first spill), by block number slot + 1
  // of each spilled block, -(slot + 1) of a block spilled before and
  // brought back and changed since (its slot holds an older copy), 0 for
  // a block never spilled; slots in use.
  std::unique_ptr<os::TOSFile> FSpillFile;
  std::vector<std::int32_t> FSpillSlots;
  std::int32_t FSpillSlotCount = 0;
  std::int32_t FSpilledCount = 0;
  TTransferBytes FSpillBuffer;
  // Buffers a batch took out of the cache, kept for the next blocks it
  // needs (see SpillBatch); emptied with the spill.
  std::vector<std::unique_ptr<TBuffer>> FSpareBuffers;
  // Entries of FWriteBuffers whose buffer was spilled since it was queued.
  std::size_t FStaleQueued = 0;
  // See SpillCameBack; cleared with the spill.
  bool FSpillCameBack = false;
  // What the owner's share counts of this file (see CountInShare); none
  // once the file has left it (on its way out).
  bool FInShare = false;
  std::int64_t FCountedBudget = 0;
  std::int64_t FCountedHeld = 0;
  bool FCountedCameBack = false;

  // KeepBlock for the file's bytes of a block that a miss read into its
  // (now cached) buffer.
  void KeepReadBlock(std::int32_t Number, const std::uint8_t* Bytes);
  // Keeps (or writes over) Number's copy of BlockSize bytes while the kept
  // blocks stay within MostBytes.
  void StoreKeptBlock(std::int32_t Number, const std::uint8_t* Bytes, std::size_t BlockSize,
                      std::size_t MostBytes);
  // The blocks kept from runs (see KeepBlock): where each one's bytes lie
  // in FKeptBytes, by number.
  std::unordered_map<std::int32_t, std::size_t> FKept;
  std::vector<std::uint8_t> FKeptBytes;
  // The copy of a kept block that a hit turns into a buffer (see CacheCopy).
  std::vector<std::uint8_t> FKeptCopy;
  // The blocks the last ReadBlocksAhead read that no GetBuffer has asked
  // for since. The first hit on one does what the miss it saved would
  // have done: when the stamp in the file moved, the read lock with its
  // change detection (see GetBuffer). Emptied with the cache.
  std::vector<std::int32_t> FBlocksAhead;
  bool TakeBlockAhead(std::int32_t Number);

  friend class TCommitJournal;
};

}  // namespace tarvel
