#include "engine/files/BufferedFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/files/CommitJournal.h"
#include "platform/os/OSFile.h"

namespace tarvel {

namespace {

// A run is split into several writes beyond this many bytes, to bound the
// write buffer (the commit of a big transaction writes long runs).
constexpr std::int64_t kMaxRunBytes = std::int64_t{8} << 20;
// Transfer buffers above this size are given back after use; smaller ones
// are kept for the next transfer.
constexpr std::size_t kKeptTransferBytes = std::size_t{1} << 20;

void TrimTransferBuffer(TTransferBytes& buffer) {
  if (buffer.capacity() > kKeptTransferBytes) TTransferBytes().swap(buffer);
}

}  // namespace

// ---- life -------------------------------------------------------------------

TBufferedFile::TBufferedFile(TBufferedFileOwner* Owner) : FDataTable(Owner) {
  if (FDataTable == nullptr) return;
  // The budget of this class: a derived one's is counted at its first
  // change.
  FCountedBudget = TBufferedFile::SpillBudgetBytes();
  FDataTable->SpillShare().Join(this);
  FDataTable->SpillShare().Count(FCountedBudget, 0, 0);
  FInShare = true;
}

TBufferedFile::~TBufferedFile() {
  // First, so that freeing the cache counts nothing (the file's own sizes
  // are no longer known here).
  if (FInShare) {
    FDataTable->SpillShare().Count(-FCountedBudget, -FCountedHeld, FCountedCameBack ? -1 : 0);
    FDataTable->SpillShare().Leave(this);
    FInShare = false;
  }
  try {
    CloseFile();
  } catch (...) {
    // Destruction goes on; the cache is freed below in any case.
  }
  FWriteBuffers.clear();
  while (FFirstBuffer != nullptr) Unlink(FFirstBuffer);
  while (FFirstQueued != nullptr) Unlink(FFirstQueued);
  FBuffers.Clear();
  FOrphans.clear();
}

void TBufferedFile::OpenFile() {
  if (IsOpen()) return;
  FReadsThisOpen = 0;
  FKnownSizeOnDisk = -1;
  TEngineFile::OpenFile();
}

void TBufferedFile::CreateFile() {
  FReadsThisOpen = 0;
  FKnownSizeOnDisk = -1;
  TEngineFile::CreateFile();
}

void TBufferedFile::CloseFile() {
  if (IsOpen()) FreeBuffers();
  FKnownSizeOnDisk = -1;
  TEngineFile::CloseFile();
}

std::string TBufferedFile::TableName() const {
  return FDataTable != nullptr ? FDataTable->ProperTableName() : std::string();
}

std::string TBufferedFile::ProperDataDirectoryName() const {
  return FDataTable != nullptr ? FDataTable->ProperDataDirectoryName() : std::string();
}

std::int64_t TBufferedFile::SizeOnDisk() {
  return FKnownSizeOnDisk >= 0 ? FKnownSizeOnDisk : GetSize();
}

std::int64_t TBufferedFile::FileSize() const {
  return HeaderSize() + static_cast<std::int64_t>(IOBlocksUsed()) * IOBlockSize();
}

std::int64_t TBufferedFile::BlockPosition(std::int32_t Number) const {
  return HeaderSize() + (static_cast<std::int64_t>(Number) - 1) * IOBlockSize();
}

void TBufferedFile::Corrupt() {
  RaiseCorruptError();
  // A table file's RaiseCorruptError never returns; this is the fallback.
  GetDataEngine().RaiseError(TARVEL_FILECORRUPT, TableName());
}

// ---- slots with a base answer --------------------------------------------------

std::int32_t TBufferedFile::GetReadAheadCount(TDataCursor*, std::uint8_t) { return 1; }

void TBufferedFile::GetBlocksAhead(TDataCursor*, std::uint8_t, std::int32_t,
                                   std::vector<std::int32_t>&) {}

bool TBufferedFile::StampMovedInFile() { return false; }

bool TBufferedFile::TakeBlockAhead(std::int32_t Number) {
  const auto at = std::find(FBlocksAhead.begin(), FBlocksAhead.end(), Number);
  if (at == FBlocksAhead.end()) return false;
  *at = FBlocksAhead.back();
  FBlocksAhead.pop_back();
  return true;
}

void TBufferedFile::InitializeBuffers() {
  FCacheHits = 0;
  FCacheMisses = 0;
  FReads = 0;
  FWrites = 0;
  FBufferCapacity = std::max(CalculateBufferCount(), 1);
  FWriteBuffers.reserve(FBufferCapacity);
  FReadAheadBuffers = std::max(CalculateReadAheadBuffers(), 1);
}

void TBufferedFile::ClearHeader() {
  TruncateFileAt(HeaderSize());
  if (FDataTable != nullptr && FDataTable->ForceBufferFlush()) Flush();
  if (FDataTable != nullptr) FDataTable->SetWrittenTo(true);
}

std::int32_t TBufferedFile::CalculateBufferCountFor(std::int32_t BufferSize,
                                                    std::int32_t MaxSize,
                                                    std::int32_t MaxCount,
                                                    std::size_t BufferObjectSize) {
  if (BufferSize <= 0) return std::max(MaxCount, 1);
  const std::int64_t perBuffer = static_cast<std::int64_t>(BufferSize) +
                                 static_cast<std::int64_t>(BufferObjectSize);
  const std::int64_t count = std::min<std::int64_t>(MaxSize / perBuffer, MaxCount);
  return static_cast<std::int32_t>(std::max<std::int64_t>(count, 1));
}

// ---- I/O seam -------------------------------------------------------------------

std::int32_t TBufferedFile::ReadFileBlocks(std::int64_t Position, std::uint8_t* Buffer,
                                           std::int32_t NumBytes) {
  std::int32_t count = 0;
  {
    TEngineFileSection section(*this);
    // The first reads of an open are read (see kReadsBeforeViews).
    const bool opened = FReadsThisOpen >= kReadsBeforeViews;
    if (!opened) ++FReadsThisOpen;
    const bool views = opened && FViewReads;
    // A header (the start of the file) comes from the file's shared view
    // of its first page where it has one: the header check that every
    // newly taken read lock makes then costs no read.
    if (!views) {
      Seek(Position, 0);
      count = Read(Buffer, NumBytes, true);
    } else if (Position == 0 && ReadHead(Buffer, NumBytes)) {
      count = NumBytes;
    } else {
      Seek(Position, 0);
      // A record or page (a few of them) comes from the file's shared view
      // of its contents where it can: the miss then costs no read. Longer
      // runs are read, each page of a view costing a fault when first
      // touched.
      if (NumBytes <= kViewReadBytes && ReadView(Buffer, NumBytes)) count = NumBytes;
      else count = Read(Buffer, NumBytes, true);
    }
  }
  if (FJournal != nullptr) count = FJournal->OverlayRead(this, Position, Buffer, NumBytes, count);
  return count;
}

void TBufferedFile::WriteFileBlocks(std::int64_t Position, const std::uint8_t* Buffer,
                                    std::int32_t NumBytes, TTransferBytes* Run) {
  // Blocks written another way than from their buffers (a commit's
  // spilled blocks, a journal putting back what it saved) may differ from
  // copies kept from runs.
  if (!FKept.empty() && Position + NumBytes > HeaderSize()) ForgetKeptBlocks();
  if (FJournal != nullptr) {
    // A run FlushBuffers assembled goes to the journal as it stands, not
    // copied (FlushBuffers assembles its next run in a new buffer).
    FJournal->CaptureWrite(this, Position, Buffer, NumBytes, Run);
    return;
  }
  FKnownSizeOnDisk = -1;
  TEngineFileSection section(*this);
  Seek(Position, 0);
  Write(Buffer, NumBytes);
}

void TBufferedFile::Flush() {
  if (FJournal != nullptr) {
    FJournal->CaptureFlush(this);
    return;
  }
  TEngineFile::Flush();
}

void TBufferedFile::TruncateFileAt(std::int64_t Position) {
  FFileEndBlock = 0;
  ForgetKeptBlocks();
  if (FJournal != nullptr) {
    FJournal->CaptureTruncate(this, Position);
    return;
  }
  FKnownSizeOnDisk = -1;
  TEngineFileSection section(*this);
  Seek(Position, 0);
  Truncate();
}

// ---- chain and list ----------------------------------------------------------------

inline void TBufferedFile::LinkAtHead(TBuffer* Buffer, bool Queued) {
  TBuffer*& first = Queued ? FFirstQueued : FFirstBuffer;
  TBuffer*& last = Queued ? FLastQueued : FLastBuffer;
  Buffer->SetInQueuedChain(Queued);
  Buffer->SetPrevBuffer(nullptr);
  Buffer->SetNextBuffer(first);
  if (first != nullptr) first->SetPrevBuffer(Buffer);
  first = Buffer;
  if (last == nullptr) last = Buffer;
}

inline void TBufferedFile::Unlink(TBuffer* Buffer) {
  TBuffer*& first = Buffer->InQueuedChain() ? FFirstQueued : FFirstBuffer;
  TBuffer*& last = Buffer->InQueuedChain() ? FLastQueued : FLastBuffer;
  TBuffer* prev = Buffer->PrevBuffer();
  TBuffer* next = Buffer->NextBuffer();
  if (prev != nullptr) prev->SetNextBuffer(next);
  else if (first == Buffer) first = next;
  if (next != nullptr) next->SetPrevBuffer(prev);
  else if (last == Buffer) last = prev;
  Buffer->SetPrevBuffer(nullptr);
  Buffer->SetNextBuffer(nullptr);
}

inline void TBufferedFile::MoveToHead(TBuffer* Buffer) {
  if (Buffer == (Buffer->InQueuedChain() ? FFirstQueued : FFirstBuffer)) return;
  Unlink(Buffer);
  LinkAtHead(Buffer, Buffer->InQueuedChain());
}

inline void TBufferedFile::Rechain(TBuffer* Buffer) {
  if (Buffer->InQueuedChain() == Buffer->WriteFlag()) return;
  Unlink(Buffer);
  LinkAtHead(Buffer, Buffer->WriteFlag());
}

void TBufferedFile::InsertSorted(std::unique_ptr<TBuffer> Buffer) {
  if (Buffer->Number() < 1 || !FBuffers.Insert(Buffer)) {
    Unlink(Buffer.get());
    Corrupt();
  }
  CountInShare();
}

std::unique_ptr<TBuffer> TBufferedFile::RemoveFromList(TBuffer* Buffer) {
  std::unique_ptr<TBuffer> owned = FBuffers.Extract(Buffer);
  if (!owned) Corrupt();
  CountInShare();
  return owned;
}

void TBufferedFile::RemoveFromWriteQueue(TBuffer* Buffer) {
  FWriteBuffers.erase(std::remove(FWriteBuffers.begin(), FWriteBuffers.end(), Buffer),
                      FWriteBuffers.end());
}

bool TBufferedFile::CheckInvariants() const {
  // I2: each buffer under its own number, found by it, once.
  std::unordered_set<const TBuffer*> listed;
  bool numbered = true;
  FBuffers.ForEach([&](const TBuffer* b, std::int32_t Number) {
    if (b == nullptr || b->Number() != Number || FBuffers.Find(Number) != b ||
        !listed.insert(b).second)
      numbered = false;
  });
  if (!numbered || listed.size() != FBuffers.Size()) return false;
  // I1 and I5: the two chains hold exactly the listed buffers, linked both
  // ways, the queued ones in the queued chain.
  std::size_t chained = 0;
  for (const bool queued : {false, true}) {
    const TBuffer* prev = nullptr;
    for (const TBuffer* b = queued ? FFirstQueued : FFirstBuffer; b != nullptr;
         b = b->NextBuffer()) {
      if (b->PrevBuffer() != prev || !listed.count(b) || ++chained > FBuffers.Size() ||
          b->InQueuedChain() != queued || b->WriteFlag() != queued)
        return false;
      prev = b;
    }
    if (prev != (queued ? FLastQueued : FLastBuffer)) return false;
  }
  if (chained != FBuffers.Size()) return false;
  // I3: queued buffers are listed.
  for (const TBuffer* b : FWriteBuffers)
    if (!listed.count(b)) return false;
  return true;
}

// ---- victims and buffer objects ------------------------------------------------------

bool TBufferedFile::KeepsChangesCached() const {
  return FDataTable != nullptr && FDataTable->KeepsChangesCached();
}

void TBufferedFile::RaiseFileError(TEngineErrorCode Code) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), TableName(), {}, {}, {}, {},
                             {}, 0, 0);
}

void TBufferedFile::RaiseOutOfBuffers() { RaiseFileError(TARVEL_OSENOMEM); }

TBuffer* TBufferedFile::FindVictim() const {
  // Queued buffers are in the other chain (I5): this walk passes over only
  // buffers in use or marked by the read in progress.
  for (TBuffer* b = FLastBuffer; b != nullptr; b = b->PrevBuffer()) {
    // A buffer with ReadFlag was written during the read in progress: it
    // must keep its block, or the read's stale bytes would come back.
    if (b->UseCount() == 0 && !b->IsDirty() && !b->WriteFlag() && !b->ReadFlag()) return b;
  }
  return nullptr;
}

std::int64_t TBufferedFile::GrowthLimit() { return GrowthLimitWith(CalculateBufferCount()); }

std::int64_t TBufferedFile::GrowthLimitWith(std::int64_t BufferCount) {
  CountInShare();
  const std::int64_t budget =
      SpillRoom() / (std::max(BufferSize(), 0) + static_cast<std::int64_t>(sizeof(TBuffer)));
  return std::max<std::int64_t>({BufferCount, budget, 1});
}

std::int64_t TBufferedFile::HeldBytes() const {
  return static_cast<std::int64_t>(FBuffers.Size() + FSpareBuffers.size()) *
         (std::max(BufferSize(), 0) + static_cast<std::int64_t>(sizeof(TBuffer)));
}

std::int64_t TBufferedFile::SpillRoom() const {
  const std::int64_t own = SpillBudgetBytes();
  if (FDataTable == nullptr) return own;
  const TSpillShare& share = FDataTable->SpillShare();
  const std::int64_t others = share.HeldBytes() - FCountedHeld;
  const bool warmBeside = share.CameBackFiles() > (FCountedCameBack ? 1 : 0);
  if (FSpillCameBack) return std::max(own, share.BudgetBytes() - others);
  return warmBeside ? own / kColdShare : own;
}

void TBufferedFile::CountInShare() {
  if (!FInShare) return;
  const std::int64_t budget = SpillBudgetBytes();
  const std::int64_t held = HeldBytes();
  FDataTable->SpillShare().Count(budget - FCountedBudget, held - FCountedHeld,
                                 int{FSpillCameBack} - int{FCountedCameBack});
  FCountedBudget = budget;
  FCountedHeld = held;
  FCountedCameBack = FSpillCameBack;
}

TBuffer* TBufferedFile::ObtainBuffer(std::uint8_t DefinitionPos, std::int32_t Number) {
  if (Number < 1) Corrupt();
  // Asked once: the answers hold for the whole call, and each costs a
  // call into the owner or the engine's settings.
  const bool keeps = KeepsChangesCached();
  const std::int64_t bufferCount = CalculateBufferCount();
  TBuffer* victim = nullptr;
  // Past its growth limit a BufferAll cache writes its dirty buffers and
  // reuses them as any exclusive cache does, so that the index of a large
  // query result is not held in memory whole. A cache that keeps changes
  // looks for room too once it holds its share of the spill budget, which
  // may have shrunk below the size it grew to (see Spilling).
  const auto size = static_cast<std::int64_t>(FBuffers.Size());
  if (size >= FBufferCapacity ||
      (!FBufferAll && size >= bufferCount && keeps && size >= GrowthLimitWith(bufferCount))) {
    // While the table keeps its changes cached, its queued buffers do not
    // take the room of the others: the clean buffers keep the cache's own
    // size, so that the pages every operation passes (an index's root and
    // edges) stay cached however many buffers the transaction changed.
    // Without this each new change would push out a clean buffer, and in a
    // large transaction nearly every page read would go to the file.
    const std::size_t queued =
        FWriteBuffers.size() > FStaleQueued ? FWriteBuffers.size() - FStaleQueued : 0;
    const std::size_t clean = FBuffers.Size() - std::min(queued, FBuffers.Size());
    const bool cleanRoom =
        keeps && static_cast<std::int64_t>(clean) <
                     std::max<std::int64_t>(bufferCount, FReadAheadBuffers + 1);
    if (cleanRoom) {
      // No victim: the cache grows, or spills a queued buffer past its
      // bound (below).
    } else if (Exclusive()) {
      if (!FBufferAll || static_cast<std::int64_t>(FBuffers.Size()) >= GrowthLimitWith(bufferCount)) {
        victim = FindVictim();
        if (victim == nullptr && !keeps && FlushBuffers()) victim = FindVictim();
      }
    } else if (FBuffers.Size() > FWriteBuffers.size() + static_cast<std::size_t>(FReadAheadBuffers)) {
      victim = FindVictim();
    }
    // Changes that must not reach the table file yet go to the spill file
    // once the cache has reached its size.
    if (victim == nullptr && !FBufferAll && keeps) {
      if (static_cast<std::int64_t>(FBuffers.Size()) >= GrowthLimitWith(bufferCount))
        victim = SpillBatch();
    }
    if (victim != nullptr) {
      // A victim is never queued (I4), so it is not in the write queue.
      // It goes back into the table under its new number at once: the
      // cache holds as many buffers as before, so what the owner's share
      // counts of this file stands.
      std::unique_ptr<TBuffer> owned = FBuffers.Extract(victim);
      if (!owned) {
        CountInShare();
        Corrupt();
      }
      MoveToHead(victim);
      victim->Initialize(DefinitionPos);
      victim->SetNumber(Number);
      if (!FBuffers.Insert(owned)) {
        Unlink(victim);
        CountInShare();
        Corrupt();
      }
      return victim;
    }
    const std::int64_t grown =
        static_cast<std::int64_t>(FBufferCapacity) + std::max(BufferExpand(), 1);
    if (grown > INT32_MAX) RaiseOutOfBuffers();
    FBufferCapacity = static_cast<std::int32_t>(grown);
  }
  std::unique_ptr<TBuffer> result;
  // Room for the new buffer in the list first, so that inserting it
  // cannot fail once it is linked into the chain.
  try {
    // Geometric growth: reserving one more at a time would copy the
    // whole list at every new buffer.
    FBuffers.Reserve(FBuffers.Size() + 1);
    if (FWriteBuffers.capacity() < static_cast<std::size_t>(FBufferCapacity))
      FWriteBuffers.reserve(
          std::max(static_cast<std::size_t>(FBufferCapacity), FWriteBuffers.capacity() * 2));
    if (!FSpareBuffers.empty()) {
      // Counted with the insertion below: a spare buffer counts as a
      // cached one does.
      result = std::move(FSpareBuffers.back());
      FSpareBuffers.pop_back();
    } else {
      result = CreateBufferObject();
    }
  } catch (const std::bad_alloc&) {
    RaiseOutOfBuffers();
  }
  if (!result) Corrupt();
  LinkAtHead(result.get(), false);
  result->Initialize(DefinitionPos);
  result->SetNumber(Number);
  TBuffer* buffer = result.get();
  InsertSorted(std::move(result));
  return buffer;
}

bool TBufferedFile::ReleaseOrphan(TBuffer* Buffer) {
  for (auto it = FOrphans.begin(); it != FOrphans.end(); ++it) {
    if (it->get() != Buffer) continue;
    if (Buffer->UseCount() == 0) FOrphans.erase(it);
    return true;
  }
  return false;
}

// ---- GetBuffer / PutBuffer ------------------------------------------------------------

bool TBufferedFile::GetBuffer(TDataCursor* DataCursor, std::uint8_t DefinitionPos,
                              std::int32_t BufferNum, bool ReadAhead, std::uint8_t Direction,
                              TBuffer*& BufferToGet) {
  BufferToGet = nullptr;
  if (BufferNum < 1) Corrupt();

  const std::int32_t blocksUsed = IOBlocksUsed();
  if (static_cast<std::int64_t>(BufferNum) == static_cast<std::int64_t>(blocksUsed) + 1) {
    // Append: a zero-filled block, nothing read. A file opened read-only
    // cannot take it: refused here rather than dropped at the flush.
    if (ReadOnly()) RaiseFileError(TARVEL_OSEACCES);
    CheckSizeLimit();
    // Unused space past the end (an interrupted commit's blocks) goes
    // before the file grows into it.
    if (BufferNum != FCheckedAppend + 1) CutUnusedSpace();
    FCheckedAppend = BufferNum;
    if (IsSpilled(BufferNum)) DropSpilled(BufferNum);  // a block beyond the end
    if (TBuffer* stale = FindBuffer(BufferNum)) {
      // A block beyond the end left in the cache: it becomes the new block.
      if (stale->UseCount() > 0) Corrupt();
      if (stale->WriteFlag()) RemoveFromWriteQueue(stale);
      stale->Initialize(DefinitionPos);
      Rechain(stale);
      MoveToHead(stale);
      BufferToGet = stale;
    } else {
      BufferToGet = ObtainBuffer(DefinitionPos, BufferNum);
    }
    BufferToGet->IncUseCount();
    ++FCacheHits;
    IncrementNextEnding();
    return true;
  }

  // A cached block, hot or not, is found in the table without a search: a
  // look among the first MRUBuffers of each chain first would find the
  // same buffer (I1, I2), only later.
  if (TBuffer* found = FindBuffer(BufferNum)) {
    // A block read ahead of its reader under an earlier miss's lock: the
    // miss this hit saved would have taken the read lock now. Another
    // user's write since (the stamp in the file moved) is met as that
    // miss would have met it.
    if (!FBlocksAhead.empty() && TakeBlockAhead(BufferNum) && DataCursor != nullptr &&
        FDataTable != nullptr && StampMovedInFile() && FDataTable->ReadLockForCacheMiss(DataCursor))
      return false;
    MoveToHead(found);
    ++FCacheHits;
    found->IncUseCount();
    BufferToGet = found;
    return true;
  }

  // A block a run read and a pass kept (see KeepBlock).
  if (!FKept.empty()) {
    if (const auto kept = FKept.find(BufferNum); kept != FKept.end()) {
      const std::uint8_t* bytes = FKeptBytes.data() + kept->second;
      FKeptCopy.assign(bytes, bytes + IOBlockSize());
      TBuffer* back = CacheCopy(DefinitionPos, BufferNum, FKeptCopy);
      ++FCacheHits;
      back->IncUseCount();
      BufferToGet = back;
      return true;
    }
  }

  // A block of the changes kept aside in the spill file.
  if (IsSpilled(BufferNum)) {
    TBuffer* back = Unspill(DefinitionPos, BufferNum);
    ++FCacheHits;
    back->IncUseCount();
    BufferToGet = back;
    return true;
  }

  // A miss.
  if (!FBlocksAhead.empty()) TakeBlockAhead(BufferNum);
  if (DataCursor != nullptr && FDataTable != nullptr &&
      FDataTable->ReadLockForCacheMiss(DataCursor)) {
    return false;
  }
  std::int32_t count = 1;
  if (ReadAhead && Direction != kDirectionNone) {
    count = GetReadAheadCount(DataCursor, Direction);
    // Never past either end of the file.
    const std::int64_t room = Direction == kDirectionBackward
                                  ? static_cast<std::int64_t>(BufferNum)
                                  : static_cast<std::int64_t>(blocksUsed) - BufferNum + 1;
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, room));
    count = std::max(count, 1);
  }
  TBuffer* result = ReadBlocks(DefinitionPos, BufferNum, count, Direction);
  if (result == nullptr || result->Number() != BufferNum) Corrupt();
  result->IncUseCount();
  BufferToGet = result;
  if (ReadAhead && Direction != kDirectionNone) ReadBlocksAhead(DataCursor, DefinitionPos, Direction);
  return true;
}

void TBufferedFile::ReadBlocksAhead(TDataCursor* DataCursor, std::uint8_t DefinitionPos,
                                    std::uint8_t Direction) {
  const std::int32_t limit = ReadAheadBuffers() - 1;
  if (DataCursor == nullptr || limit < 1) return;
  FBlocksAhead.clear();
  GetBlocksAhead(DataCursor, Direction, limit, FBlocksAhead);
  const std::int32_t used = IOBlocksUsed();
  // Compacted to the blocks read.
  std::size_t read = 0;
  for (std::size_t k = 0; k < FBlocksAhead.size() && read < static_cast<std::size_t>(limit); ++k) {
    const std::int32_t number = FBlocksAhead[k];
    if (number < 1 || number > used || FindBuffer(number) != nullptr || IsSpilled(number) ||
        (!FKept.empty() && FKept.contains(number)))
      continue;
    try {
      ReadBlocks(DefinitionPos, number, 1, Direction);
    } catch (const ETarvelEngineError&) {
      break;
    }
    FBlocksAhead[read++] = number;
  }
  FBlocksAhead.resize(read);
}

TBuffer* TBufferedFile::ReadBlocks(std::uint8_t DefinitionPos, std::int32_t BufferNum,
                                   std::int32_t Count, std::uint8_t Direction) {
  ++FCacheMisses;
  const std::int32_t s = IOBlockSize();
  if (s <= 0) Corrupt();
  const std::int64_t readSize = static_cast<std::int64_t>(Count) * s;
  if (readSize > INT32_MAX) Corrupt();
  const bool backward = Direction == kDirectionBackward;
  const std::int32_t first = backward ? BufferNum - Count + 1 : BufferNum;

  // The window of the read in progress; FlushBuffers marks buffers in it.
  // When the read ends (also by an error), a mark whose block was not
  // distributed must not outlive it.
  struct TReadWindow {
    TBufferedFile& File;
    std::int32_t First, Count;
    ~TReadWindow() {
      for (std::int32_t k = 0; k < Count; ++k)
        if (TBuffer* buffer = File.FindBuffer(First + k)) buffer->SetReadFlag(false);
      File.FReadSize = 0;
      File.FReadFilePos = 0;
      TrimTransferBuffer(File.FReadBuffer);
    }
  } window{*this, first, Count};
  FReadSize = static_cast<std::int32_t>(readSize);
  FReadFilePos = BlockPosition(first);
  FReadBuffer.resize(static_cast<std::size_t>(readSize));

  // Blocks may exist only in the cache when the file is exclusive or the
  // table is in a transaction, and the table has been written to.
  const bool acceptShort = FDataTable != nullptr &&
                           (Exclusive() || FDataTable->InTransaction()) &&
                           FDataTable->WrittenTo();
  std::int32_t bytesRead = ReadFileBlocks(FReadFilePos, FReadBuffer.data(), FReadSize);
  bytesRead = std::clamp(bytesRead, 0, FReadSize);
  // Past the end of the file the blocks read as zeros.
  if (bytesRead < FReadSize)
    std::memset(FReadBuffer.data() + bytesRead, 0, static_cast<std::size_t>(FReadSize - bytesRead));
  ++FReads;
  FTotalReads += bytesRead;
  // Read-ahead past the end of the file is no error; missing bytes of the
  // requested block are.
  const std::int64_t requestedEnd = static_cast<std::int64_t>(BufferNum - first + 1) * s;
  if (bytesRead < requestedEnd && !acceptShort)
    GetDataEngine().RaiseError(TARVEL_READERR, ProperFileName());

  // Distribute so that the requested block comes last: forward from the last
  // block read down to BufferNum, backward from the first one up to it.
  // A miss of one block keeps it (a run read ahead costs one read for all
  // its blocks when it is read again).
  const bool keep = Count == 1 && KeepsMissedBlocks();
  TBuffer* result = nullptr;
  for (std::int32_t step = 0; step < Count; ++step) {
    const std::int32_t k = backward ? step : Count - 1 - step;
    const std::int32_t number = first + k;
    const std::int64_t offset = static_cast<std::int64_t>(k) * s;
    const bool covered = offset + s <= bytesRead;
    if (!covered && number != BufferNum) continue;  // not in the file: leave it
    if (IsSpilled(number)) continue;  // the file's copy is older
    const std::uint8_t* bytes = FReadBuffer.data() + offset;
    TBuffer* buffer = FindBuffer(number);
    // The buffer takes the file's bytes (a kept copy may too, see
    // KeepsMissedBlocks) unless its own copy wins: in use, changed, or
    // written while this read was in flight.
    bool current = false;
    if (buffer != nullptr) {
      // A cached copy in use or dirty wins over the file's bytes.
      if (buffer->UseCount() == 0 && !buffer->IsDirty()) {
        current = !buffer->ReadFlag();
        buffer->Read(bytes);
      }
    } else {
      buffer = ObtainBuffer(DefinitionPos, number);
      current = !buffer->ReadFlag();
      buffer->Read(bytes);
    }
    if (keep && current && covered) KeepReadBlock(number, bytes);
    if (number == BufferNum) result = buffer;
  }
  return result;
}

std::int32_t TBufferedFile::ReadUncachedBlocks(TDataCursor* DataCursor, std::int32_t First,
                                              std::int32_t Count,
                                              std::span<std::uint8_t> Bytes,
                                              std::int32_t* FromFile) {
  if (FromFile != nullptr) *FromFile = 0;
  const std::int32_t s = IOBlockSize();
  if (First < 1 || s <= 0) Corrupt();
  const std::int64_t available = static_cast<std::int64_t>(IOBlocksUsed()) - First + 1;
  const std::int64_t room = static_cast<std::int64_t>(Bytes.size() / static_cast<std::size_t>(s));
  Count = static_cast<std::int32_t>(std::min<std::int64_t>({Count, available, room}));
  if (Count < 1) return 0;
  if (DataCursor != nullptr && FDataTable != nullptr && FDataTable->ReadLockForCacheMiss(DataCursor))
    return -1;
  // The file is asked only for the blocks before its end, where known.
  std::int32_t fromFile = Count;
  if (FFileEndBlock > 0) fromFile = std::clamp(FFileEndBlock - First, 0, Count);
  std::int32_t whole = 0;
  if (fromFile > 0) {
    const std::int64_t readSize = static_cast<std::int64_t>(fromFile) * s;
    if (readSize > INT32_MAX) Corrupt();
    std::int32_t bytesRead =
        ReadFileBlocks(BlockPosition(First), Bytes.data(), static_cast<std::int32_t>(readSize));
    bytesRead = std::clamp(bytesRead, 0, static_cast<std::int32_t>(readSize));
    ++FReads;
    FTotalReads += bytesRead;
    whole = bytesRead / s;
    if (whole < fromFile) FFileEndBlock = First + whole;
  }
  // Spilled blocks are newer than the file's: their own file form.
  if (FSpilledCount > 0)
    for (std::int32_t k = 0; k < whole; ++k)
      if (IsSpilled(First + k)) ReadSpilled(First + k, Bytes.data() + static_cast<std::size_t>(k) * s);
  if (FromFile != nullptr) *FromFile = whole;
  // Past the end: the blocks this process appended, spilled or cached.
  std::int32_t covered = whole;
  while (covered < Count) {
    const std::int32_t n = First + covered;
    if (IsSpilled(n)) {
      std::int32_t last = n;
      while (last - First + 1 < Count && IsSpilled(last + 1)) ++last;
      ReadSpilledRun(n, last, Bytes.data() + static_cast<std::size_t>(covered) * s);
      covered = last - First + 1;
    } else if (FBuffers.Find(n) != nullptr) {
      ++covered;
    } else {
      break;
    }
  }
  return covered;
}

void TBufferedFile::PutBuffer(TBuffer* BufferToRelease) {
  if (BufferToRelease == nullptr) return;
  BufferToRelease->DecUseCount();
  if (!FOrphans.empty() && ReleaseOrphan(BufferToRelease)) return;
  if (BufferToRelease->IsDirty() && ReadOnly()) {
    // A change to a file opened read-only can never be written: it is
    // dropped with the buffer (once no one else holds it) and refused.
    if (BufferToRelease->UseCount() == 0) {
      Unlink(BufferToRelease);
      RemoveFromWriteQueue(BufferToRelease);
      RemoveFromList(BufferToRelease);  // frees it
    }
    RaiseFileError(TARVEL_OSEACCES);
  }
  if (BufferToRelease->IsDirty() && !BufferToRelease->WriteFlag()) {
    // A changed copy of a spilled block: the spill's copy is older.
    if (FSpilledCount > 0 && IsSpilled(BufferToRelease->Number()))
      DropSpilled(BufferToRelease->Number());
    // So is a copy kept from a run.
    if (!FKept.empty()) FKept.erase(BufferToRelease->Number());
    BufferToRelease->SetWriteFlag(true);
    FWriteBuffers.push_back(BufferToRelease);
    Rechain(BufferToRelease);
  }
}

bool TBufferedFile::TouchCachedBuffer(TBuffer* Buffer) {
  // PutBuffer after GetBuffer lowers the use count to what it was, and
  // queues or refuses only a dirty buffer that is not queued or belongs to
  // a file opened read-only.
  if (Buffer->UseCount() != 0 || (Buffer->IsDirty() && (!Buffer->WriteFlag() || ReadOnly())))
    return false;
  MoveToHead(Buffer);
  ++FCacheHits;
  return true;
}

// ---- flushing ---------------------------------------------------------------------------

bool TBufferedFile::FlushBuffers() {
  FCheckedAppend = -1;
  FFileEndBlock = 0;
  std::vector<TBuffer*> queue;
  if (Exclusive()) {
    FBuffers.ForEachOwned([&](std::unique_ptr<TBuffer>& b) {
      if (b->WriteFlag() && b->UseCount() == 0) queue.push_back(b.get());
    });
    std::sort(queue.begin(), queue.end(),
              [](const TBuffer* a, const TBuffer* b) { return a->Number() < b->Number(); });
  } else {
    // Put-back order; entries re-initialised since they were queued (no
    // WriteFlag) and repeats are skipped: a buffer taken has its flag
    // lowered until the queue is complete, so that a repeat finds none.
    queue.reserve(FWriteBuffers.size());
    for (TBuffer* b : FWriteBuffers) {
      if (!b->WriteFlag()) continue;
      b->SetWriteFlag(false);
      queue.push_back(b);
    }
    for (TBuffer* b : queue) b->SetWriteFlag(true);
  }
  FWriteBuffers.clear();
  FStaleQueued = 0;

  // Written and clean: queue[0 .. Written) back among the buffers that may
  // become victims. Moving each to the head of the other chain, in the
  // order written, leaves them there last written first. Where the queued
  // chain holds exactly those buffers in that order (every queued buffer
  // written, in the order put back and touched in no other since: a run of
  // appends), the whole chain goes there at once, in the same order,
  // instead of one unlink and link a buffer.
  auto rechainWritten = [this, &queue](std::size_t Written) {
    TBuffer* b = FLastQueued;
    std::size_t i = 0;
    while (i < Written && b == queue[i]) {
      b = b->PrevBuffer();
      ++i;
    }
    if (Written == 0 || i != Written || b != nullptr) {
      for (std::size_t k = 0; k < Written; ++k) Rechain(queue[k]);
      return;
    }
    for (TBuffer* q = FFirstQueued; q != nullptr; q = q->NextBuffer()) q->SetInQueuedChain(false);
    FLastQueued->SetNextBuffer(FFirstBuffer);
    if (FFirstBuffer != nullptr) FFirstBuffer->SetPrevBuffer(FLastQueued);
    else FLastBuffer = FLastQueued;
    FFirstBuffer = FFirstQueued;
    FFirstQueued = nullptr;
    FLastQueued = nullptr;
  };

  const std::int32_t s = IOBlockSize();
  const std::int64_t maxRunBlocks = s > 0 ? std::max<std::int64_t>(kMaxRunBytes / s, 1) : 1;
  bool wrote = false;
  std::size_t next = 0;  // first entry not yet written
  try {
    if (!queue.empty() && s <= 0) Corrupt();
    // The window of a read in progress (none outside one).
    const std::int64_t readFrom = FReadSize > 0 ? FReadFilePos : 0;
    const std::int64_t readTo = FReadSize > 0 ? FReadFilePos + FReadSize : 0;
    while (next < queue.size()) {
      // The run of adjacent blocks from next; every buffer of it is looked
      // at before any is written.
      if (queue[next]->UseCount() > 0) Corrupt();
      std::size_t end = next + 1;
      while (end < queue.size() &&
             static_cast<std::int64_t>(end - next) < maxRunBlocks &&
             static_cast<std::int64_t>(queue[end]->Number()) == static_cast<std::int64_t>(queue[end - 1]->Number()) + 1) {
        if (queue[end]->UseCount() > 0) Corrupt();
        ++end;
      }

      const std::int32_t runBytes = static_cast<std::int32_t>((end - next) * s);
      // Each buffer writes its block whole (TBuffer::Write).
      FWriteBuffer.resize(static_cast<std::size_t>(runBytes));
      const std::int64_t runPos = BlockPosition(queue[next]->Number());
      std::uint8_t* to = FWriteBuffer.data();
      for (std::size_t i = next; i < end; ++i, to += s) {
        const std::int64_t pos = runPos + static_cast<std::int64_t>(i - next) * s;
        if (pos >= readFrom && pos < readTo) queue[i]->SetReadFlag(true);
        queue[i]->Write(to);
      }
      try {
        WriteFileBlocks(runPos, FWriteBuffer.data(), runBytes, &FWriteBuffer);
      } catch (...) {
        // The run's bytes are not on disk: the buffers stay dirty.
        for (std::size_t i = next; i < end; ++i) {
          queue[i]->SetIsDirty(true);
          queue[i]->SetWriteFlag(true);
        }
        throw;
      }
      if (FDataTable != nullptr) FDataTable->SetWrittenTo(true);
      ++FWrites;
      wrote = true;
      next = end;
    }
  } catch (...) {
    // The runs written before the failure are clean: back among the
    // buffers that may become victims.
    rechainWritten(next);
    // Keep every buffer that was not written queued for the next flush.
    for (std::size_t i = next; i < queue.size(); ++i)
      if (queue[i]->WriteFlag()) FWriteBuffers.push_back(queue[i]);
    TrimTransferBuffer(FWriteBuffer);
    throw;
  }
  rechainWritten(queue.size());
  TrimTransferBuffer(FWriteBuffer);
  // The spilled changes go with the others: this is the commit's (or the
  // exclusive table's) flush; nothing flushes to make room while changes
  // are kept cached.
  // Where none waits there (every spilled block came back and was written
  // above), the spill is emptied all the same: its slots hold only older
  // copies, and the next transaction starts afresh.
  if (FSpilledCount > 0) {
    if (FlushSpilled()) wrote = true;
  } else {
    ClearSpill();
  }
  return wrote;
}

// ---- freeing ----------------------------------------------------------------------------

bool TBufferedFile::CutUnusedSpace() {
  if (!IsOpen() || ReadOnly()) return false;
  const std::int64_t end = FileSize();
  const std::int64_t size = SizeOnDisk();
  if (size <= end) return false;
  if (FDataTable != nullptr) {
    FDataTable->DoLog(nullptr, "Unused space of " + std::to_string(size - end) +
                                   " bytes past the end of the file " + FileName() +
                                   " cut off (left by an interrupted write)");
  }
  TruncateFileAt(end);
  if (FDataTable != nullptr && FDataTable->ForceBufferFlush()) Flush();
  return true;
}

bool TBufferedFile::NoteUnusedSpace(TDataCursor* DataCursor, bool VerifyOnly,
                                    std::int64_t& FileSizeOnDisk) {
  if (IOBlocksUsed() < 0 || IOBlockSize() <= 0) return false;
  const std::int64_t end = FileSize();
  if (FileSizeOnDisk <= end) return false;
  if (FDataTable != nullptr) {
    const std::string text = "Unused space of " + std::to_string(FileSizeOnDisk - end) +
                             " bytes past the end of the file " + FileName() +
                             " (left by an interrupted write)";
    FDataTable->DoLog(DataCursor, VerifyOnly ? text : text + ", cut off");
  }
  if (!VerifyOnly) {
    TruncateFileAt(end);
    if (FDataTable != nullptr && FDataTable->ForceBufferFlush()) Flush();
  }
  FileSizeOnDisk = end;
  return true;
}

void TBufferedFile::FreeBuffers() {
  FBlocksAhead.clear();
  FCheckedAppend = -1;
  FKnownSizeOnDisk = -1;
  FFileEndBlock = 0;
  ClearSpill();
  ForgetKeptBlocks();
  FWriteBuffers.clear();
  FStaleQueued = 0;
  while (FFirstBuffer != nullptr) Unlink(FFirstBuffer);
  while (FFirstQueued != nullptr) Unlink(FFirstQueued);
  FBuffers.ForEachOwned([&](std::unique_ptr<TBuffer>& b) {
    // A held buffer stays valid for its holder until its last PutBuffer.
    if (b->UseCount() > 0) FOrphans.push_back(std::move(b));
  });
  FBuffers.Clear();
  CountInShare();
}

void TBufferedFile::AdjustBuffers() {
  const std::int32_t target = std::max(CalculateBufferCount(), 1);
  std::int64_t excess = static_cast<std::int64_t>(FBuffers.Size()) - target;
  while (excess > 0) {
    TBuffer* victim = FindVictim();
    if (victim == nullptr && Exclusive() && !KeepsChangesCached() && FlushBuffers())
      victim = FindVictim();
    if (victim == nullptr) break;
    Unlink(victim);
    RemoveFromList(victim);  // frees it; never queued (I4)
    --excess;
  }
  FBufferCapacity = std::max(static_cast<std::int32_t>(FBuffers.Size()), target);
  FWriteBuffers.reserve(FBufferCapacity);
}

// ---- spill ---------------------------------------------------------------------------------

std::vector<std::int32_t> TBufferedFile::TakeSpillSlots(const std::vector<TBuffer*>& Batch) {
  // A block that was spilled before in this transaction goes back to its
  // own slot (nothing else ever takes it); the others get new slots at the
  // end of the file, in batch order.
  std::int64_t fresh = 0;
  for (const TBuffer* b : Batch)
    if (HomeSlot(b->Number()) < 0) ++fresh;
  if (static_cast<std::int64_t>(FSpillSlotCount) + fresh >= INT32_MAX) RaiseOutOfBuffers();
  std::vector<std::int32_t> slots;
  slots.reserve(Batch.size());
  for (const TBuffer* b : Batch) {
    const std::int32_t home = HomeSlot(b->Number());
    slots.push_back(home >= 0 ? home : FSpillSlotCount++);
  }
  return slots;
}

std::int32_t TBufferedFile::HomeSlot(std::int32_t Number) const {
  if (Number < 0 || static_cast<std::size_t>(Number) >= FSpillSlots.size()) return -1;
  const std::int32_t v = FSpillSlots[static_cast<std::size_t>(Number)];
  return v > 0 ? v - 1 : v < 0 ? -v - 1 : -1;
}

TBuffer* TBufferedFile::SpillBatch() {
  const std::int32_t s = IOBlockSize();
  if (s <= 0) Corrupt();
  const std::int64_t limit = GrowthLimit();
  std::int64_t most = std::max<std::int64_t>(std::min<std::int64_t>(kSpillBatchBytes / s, limit / 8), 1);
  // A cache above its limit (its share of the budget shrank) spills as
  // much again, so that it falls back at each new buffer it needs.
  most += std::clamp<std::int64_t>(static_cast<std::int64_t>(FBuffers.Size()) - limit, 0, most);
  std::vector<TBuffer*> batch;
  for (TBuffer* b = FLastQueued; b != nullptr && static_cast<std::int64_t>(batch.size()) < most;
       b = b->PrevBuffer())
    if (b->UseCount() == 0 && !b->ReadFlag()) batch.push_back(b);
  if (batch.empty()) return nullptr;
  if (!FSpillFile) {
    auto file = std::make_unique<os::TOSFile>();
    if (!os::CreateAnonymousFile(*file)) RaiseFileError(TARVEL_WRITEERR);
    FSpillFile = std::move(file);
  }
  const std::int32_t firstFresh = FSpillSlotCount;
  std::vector<std::int32_t> slots = TakeSpillSlots(batch);
  // In slot order, so that the blocks at adjacent slots (all the new ones
  // among them) go in one write.
  {
    std::vector<std::size_t> order(batch.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return slots[a] < slots[b]; });
    std::vector<TBuffer*> sortedBatch(batch.size());
    std::vector<std::int32_t> sortedSlots(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      sortedBatch[i] = batch[order[i]];
      sortedSlots[i] = slots[order[i]];
    }
    batch.swap(sortedBatch);
    slots.swap(sortedSlots);
  }
  FSpillBuffer.resize(batch.size() * static_cast<std::size_t>(s));
  for (std::size_t i = 0; i < batch.size(); ++i)
    batch[i]->Write(FSpillBuffer.data() + i * s);  // the file form; clears the flags
  // One write per run of adjacent slots, up to a page of them: the system
  // caches a large write in a large page, and a later write of one block
  // into it (a block spilled again, at its slot) then costs as much as
  // the whole of it (ten times a page's write here), while small writes
  // one after the other cost no more than one large one.
  const std::size_t pieceBlocks =
      static_cast<std::size_t>(std::max<std::int64_t>(kSpillPageBytes / s, 1));
  bool written = true;
  for (std::size_t i = 0; i < batch.size() && written;) {
    std::size_t end = i + 1;
    while (end < batch.size() && end - i < pieceBlocks && slots[end] == slots[end - 1] + 1) ++end;
    const std::int64_t bytes = static_cast<std::int64_t>(end - i) * s;
    written = FSpillFile->Write(FSpillBuffer.data() + i * s, bytes,
                                static_cast<std::int64_t>(slots[i]) * s) == bytes;
    i = end;
  }
  if (!written) {
    // Nothing is spilled: the buffers stay queued; the new slots are given
    // back, and a block's own slot (which the write may have spoilt) is
    // read only once the block is spilled there again.
    for (TBuffer* b : batch) {
      b->SetIsDirty(true);
      b->SetWriteFlag(true);
    }
    FSpillSlotCount = firstFresh;
    TrimTransferBuffer(FSpillBuffer);
    RaiseFileError(TARVEL_WRITEERR);
  }
  TrimTransferBuffer(FSpillBuffer);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto number = static_cast<std::size_t>(batch[i]->Number());
    if (FSpillSlots.size() <= number)
      FSpillSlots.resize(std::max(number + 1, FSpillSlots.size() * 2));
    FSpillSlots[number] = slots[i] + 1;
    ++FSpilledCount;
    ++FStaleQueued;
    Rechain(batch[i]);
  }
  if (batch.size() == 1) {
    CompactWriteQueue();
    return batch.front();
  }
  // The others leave the cache (their queue entries go first) and wait,
  // unused, to be taken for the next blocks the cache needs, so that a
  // transaction that spills does not free and allocate a buffer per
  // block; the cache and they together stay within the growth limit (the
  // ones past it, where the file's share shrank, are freed).
  CompactWriteQueue(true);
  for (std::size_t i = 1; i < batch.size(); ++i) {
    Unlink(batch[i]);
    std::unique_ptr<TBuffer> spare = RemoveFromList(batch[i]);
    if (static_cast<std::int64_t>(FBuffers.Size() + FSpareBuffers.size()) < limit)
      FSpareBuffers.push_back(std::move(spare));
  }
  CountInShare();
  return batch.front();
}

void TBufferedFile::ReadSpilled(std::int32_t Number, std::uint8_t* Bytes) {
  const std::int32_t s = IOBlockSize();
  const std::int64_t slot = FSpillSlots[static_cast<std::size_t>(Number)] - 1;
  if (!FSpillFile || FSpillFile->Read(Bytes, s, slot * s) != s) RaiseFileError(TARVEL_READERR);
}

void TBufferedFile::ReadSpilledRun(std::int32_t First, std::int32_t Last, std::uint8_t* Bytes) {
  const std::int32_t s = IOBlockSize();
  for (std::int32_t n = First; n <= Last;) {
    const std::int64_t slot = FSpillSlots[static_cast<std::size_t>(n)] - 1;
    std::int32_t end = n;
    while (end < Last && FSpillSlots[static_cast<std::size_t>(end) + 1] - 1 == slot + (end - n) + 1)
      ++end;
    const std::int64_t bytes = (static_cast<std::int64_t>(end) - n + 1) * s;
    if (!FSpillFile ||
        FSpillFile->Read(Bytes + static_cast<std::size_t>(n - First) * s, bytes, slot * s) != bytes)
      RaiseFileError(TARVEL_READERR);
    n = end + 1;
  }
}

void TBufferedFile::DropSpilled(std::int32_t Number) {
  // The slot stays the block's own: it holds an older copy from now on.
  std::int32_t& slot = FSpillSlots[static_cast<std::size_t>(Number)];
  slot = -slot;
  --FSpilledCount;
}

TBuffer* TBufferedFile::Unspill(std::uint8_t DefinitionPos, std::int32_t Number) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(IOBlockSize()));
  ReadSpilled(Number, bytes.data());
  FSpillCameBack = true;
  CountInShare();
  // Kept spilled until it is back in a buffer: making room may spill
  // another block, never into this one's slot.
  // A clean copy: the spill keeps the block until a change queues the
  // buffer (PutBuffer), so that a block that is only read is neither
  // written to the spill again nor pushes another block out to it.
  return CacheCopy(DefinitionPos, Number, bytes);
}

TBuffer* TBufferedFile::CacheCopy(std::uint8_t DefinitionPos, std::int32_t Number,
                                  const std::vector<std::uint8_t>& Bytes) {
  TBuffer* buffer = ObtainBuffer(DefinitionPos, Number);
  buffer->Read(Bytes.data());
  return buffer;
}

// ---- blocks kept from runs ----------------------------------------------------------

void TBufferedFile::KeepBlock(std::int32_t Number, const std::uint8_t* Bytes) {
  const auto s = static_cast<std::size_t>(std::max(IOBlockSize(), 0));
  if (s == 0 || Number < 1 || Number > IOBlocksUsed() || FindBuffer(Number) != nullptr) return;
  StoreKeptBlock(Number, Bytes, s, kKeptBlockBytes);
}

void TBufferedFile::StoreKeptBlock(std::int32_t Number, const std::uint8_t* Bytes,
                                   std::size_t BlockSize, std::size_t MostBytes) {
  if (const auto kept = FKept.find(Number); kept != FKept.end()) {
    std::memcpy(FKeptBytes.data() + kept->second, Bytes, BlockSize);
    return;
  }
  if (FKeptBytes.size() + BlockSize > MostBytes) return;
  FKept.emplace(Number, FKeptBytes.size());
  FKeptBytes.insert(FKeptBytes.end(), Bytes, Bytes + BlockSize);
}

bool TBufferedFile::KeepsMissedBlocks() const {
  return FDataTable != nullptr && !Exclusive() && !FBufferAll && !FDataTable->KeepsChangesCached();
}

void TBufferedFile::KeepReadBlock(std::int32_t Number, const std::uint8_t* Bytes) {
  const auto s = static_cast<std::size_t>(std::max(IOBlockSize(), 0));
  if (s == 0 || Number < 1 || Number > IOBlocksUsed() || IsSpilled(Number)) return;
  StoreKeptBlock(Number, Bytes, s, kMissedBlockBytes);
}

void TBufferedFile::ForgetKeptBlocks() {
  if (FKeptBytes.empty()) return;
  // The memory goes with them: a table's kept blocks may be many.
  std::unordered_map<std::int32_t, std::size_t>().swap(FKept);
  std::vector<std::uint8_t>().swap(FKeptBytes);
}

bool TBufferedFile::FlushSpilled() {
  const std::int32_t s = IOBlockSize();
  if (s <= 0) Corrupt();
  const std::int64_t maxRunBlocks = std::max<std::int64_t>(kMaxRunBytes / s, 1);
  bool wrote = false;
  const std::int32_t last = static_cast<std::int32_t>(FSpillSlots.size()) - 1;
  try {
    for (std::int32_t number = 1; number <= last && FSpilledCount > 0;) {
      if (!IsSpilled(number)) {
        ++number;
        continue;
      }
      std::int32_t end = number;
      while (end + 1 <= last && IsSpilled(end + 1) && end + 1 - number < maxRunBlocks) ++end;
      const std::int64_t count = static_cast<std::int64_t>(end) - number + 1;
      FWriteBuffer.resize(static_cast<std::size_t>(count * s));
      ReadSpilledRun(number, end, FWriteBuffer.data());
      WriteFileBlocks(BlockPosition(number), FWriteBuffer.data(),
                      static_cast<std::int32_t>(count * s));
      for (std::int32_t n = number; n <= end; ++n) DropSpilled(n);
      if (FDataTable != nullptr) FDataTable->SetWrittenTo(true);
      ++FWrites;
      wrote = true;
      number = end + 1;
    }
  } catch (...) {
    TrimTransferBuffer(FWriteBuffer);
    throw;
  }
  TrimTransferBuffer(FWriteBuffer);
  ClearSpill();
  return wrote;
}

void TBufferedFile::ClearSpill() {
  std::vector<std::unique_ptr<TBuffer>>().swap(FSpareBuffers);
  FSpillCameBack = false;
  CountInShare();
  if (FSpillSlotCount == 0 && FSpilledCount == 0) return;
  std::vector<std::int32_t>().swap(FSpillSlots);
  FSpillSlotCount = 0;
  FSpilledCount = 0;
  // The space goes back to the system; the file stays open for the next
  // spill.
  if (FSpillFile) FSpillFile->SetSize(0);
}

void TBufferedFile::CompactWriteQueue(bool Force) {
  if (!Force && FStaleQueued * 2 < FWriteBuffers.size() + 64) return;
  // As in FlushBuffers: a buffer's first entry clears its WriteFlag until
  // the queue is compacted.
  std::size_t kept = 0;
  for (TBuffer* b : FWriteBuffers) {
    if (!b->WriteFlag()) continue;
    b->SetWriteFlag(false);
    FWriteBuffers[kept++] = b;
  }
  FWriteBuffers.resize(kept);
  for (TBuffer* b : FWriteBuffers) b->SetWriteFlag(true);
  FStaleQueued = 0;
}

}  // namespace tarvel
