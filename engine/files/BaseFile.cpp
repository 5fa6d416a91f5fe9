#include "engine/files/BaseFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace tarvel {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Largest size an in-memory file may reach: its block buffer size, rounded
// up to whole blocks, must fit the 32-bit FFileBufferSize.
constexpr std::int64_t kMaxMemoryFileSize =
    std::numeric_limits<std::int32_t>::max() / TMemoryFile::kBlockSize * TMemoryFile::kBlockSize;

// Records the failed call's errno as the engine's pending operating-system
// error (so the next raised error carries it) and returns the engine code.
std::int32_t PendingOSError(TDataEngine* Engine) {
  const int native = errno;
  return (Engine ? *Engine : GetDataEngine()).OSError(native);
}

}  // namespace

// ---- TBaseFile --------------------------------------------------------------

TBaseFile::TBaseFile(TDataEngine* Owner) : FDataEngine(Owner) {
  FHandlesList.reserve(kInitialHandleCapacity);
}

TBaseFile::~TBaseFile() = default;

std::int64_t TBaseFile::FileSize() {
  std::lock_guard guard(FFileSection);
  return FFileSize;
}

TFileHandleEntry* TBaseFile::FindHandle(std::int32_t FileHandle) {
  for (TFileHandleEntry& e : FHandlesList) {
    if (e.Handle == FileHandle) return &e;
  }
  return nullptr;
}

std::int32_t TBaseFile::AddHandle() {
  // FUseCount is a 16-bit count and handle numbers are never reused: refuse
  // rather than wrap.
  if (FUseCount == std::numeric_limits<std::uint16_t>::max() ||
      FLastHandle == std::numeric_limits<std::int32_t>::max()) {
    return -TARVEL_OSEMFILE;
  }
  FHandlesList.push_back({++FLastHandle, 0});
  ++FUseCount;
  return FLastHandle;
}

std::int32_t TBaseFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  const std::int32_t handle = AddHandle();
  if (handle > 0) FFileSize = 0;
  return handle;
}

std::int32_t TBaseFile::Open() {
  std::lock_guard guard(FFileSection);
  return AddHandle();
}

void TBaseFile::Close(std::int32_t FileHandle) {
  std::lock_guard guard(FFileSection);
  for (auto it = FHandlesList.begin(); it != FHandlesList.end(); ++it) {
    if (it->Handle == FileHandle) {
      FHandlesList.erase(it);
      --FUseCount;
      return;
    }
  }
}

std::int32_t TBaseFile::Rename(const std::string& NewName) {
  std::lock_guard guard(FFileSection);
  FFileName = NewName;
  return 0;
}

std::int32_t TBaseFile::Delete() { return 0; }

bool TBaseFile::ReadHead(std::int32_t /*FileHandle*/, void* /*Buffer*/, std::int32_t /*NumBytes*/) {
  return false;
}

bool TBaseFile::ReadView(std::int32_t /*FileHandle*/, void* /*Buffer*/, std::int32_t /*NumBytes*/) {
  return false;
}

std::int32_t TBaseFile::Read(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  if (NumBytes < 0) return -1;
  TFileHandleEntry* e = FindHandle(FileHandle);
  if (!e || e->Position < 0 || e->Position > FFileSize) return 0;
  if (NumBytes > FFileSize - e->Position) {
    const auto count = static_cast<std::int32_t>(FFileSize - e->Position);
    e->Position = FFileSize;
    return count;
  }
  e->Position += NumBytes;
  return NumBytes;
}

std::int32_t TBaseFile::Write(std::int32_t FileHandle, const void* Buffer, std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  if (NumBytes < 0) return -1;
  TFileHandleEntry* e = FindHandle(FileHandle);
  if (!e) return 0;
  // A negative position (a seek before the start) cannot be written at.
  if (e->Position < 0 || e->Position > kInt64Max - NumBytes) return -1;
  if (NumBytes == 0) {
    FFileSize = e->Position;
    return 0;
  }
  e->Position += NumBytes;
  if (e->Position > FFileSize) FFileSize = e->Position;
  return NumBytes;
}

bool TBaseFile::Flush(std::int32_t FileHandle) { return true; }

std::int64_t TBaseFile::Seek(std::int32_t FileHandle, std::int64_t Position, std::uint16_t From) {
  std::lock_guard guard(FFileSection);
  TFileHandleEntry* e = FindHandle(FileHandle);
  if (!e) return 0;
  std::int64_t base;
  switch (From) {
    case 0: base = 0; break;
    case 1: base = e->Position; break;
    case 2: base = FFileSize; break;
    default: return e->Position;
  }
  // Saturate instead of overflowing; Read and Write refuse such positions.
  if (Position > 0 && base > kInt64Max - Position) {
    e->Position = kInt64Max;
  } else {
    e->Position = base + Position;
  }
  return e->Position;
}

// Lock table. FLocksList is ordered by Start (signed) and its entries are
// disjoint, so a new range only needs comparing with its two neighbours at
// the insertion point. An entry is either one range of Length > 1 bytes or a
// run of adjacent one-byte ranges (Length 1, Start .. End): the record locks
// of a transaction, one byte per record, take one entry per run of adjacent
// records instead of one per record. A one-byte lock joins the runs next to
// it; unlocking a byte of a run cuts the run.

namespace {

using TLockMap = std::map<std::int64_t, TFileLockEntry>;

// The entry holding byte Offset, or end().
TLockMap::iterator EntryHolding(TLockMap& List, std::int64_t Offset) {
  auto it = List.upper_bound(Offset);
  if (it == List.begin()) return List.end();
  --it;
  return it->second.End >= Offset ? it : List.end();
}

TLockMap::const_iterator EntryHolding(const TLockMap& List, std::int64_t Offset) {
  auto it = List.upper_bound(Offset);
  if (it == List.begin()) return List.end();
  --it;
  return it->second.End >= Offset ? it : List.end();
}

// Moves the entry at It to start at NewStart (no allocation).
void Rekey(TLockMap& List, TLockMap::iterator It, std::int64_t NewStart) {
  auto node = List.extract(It);
  node.key() = NewStart;
  node.mapped().Start = NewStart;
  List.insert(std::move(node));
}

}  // namespace

bool TBaseFile::Lock(std::int64_t Offset, std::int64_t LockLength) {
  // A one-byte range is a run of one: it joins the one-byte runs next to it.
  // The table's own run, not an override: a file whose LockRun also takes
  // the operating system's lock takes it itself, once, in its Lock.
  if (LockLength == 1) return TBaseFile::LockRun(Offset, 1);
  if (LockLength <= 0 || Offset < 0 || LockLength - 1 > kInt64Max - Offset) return false;
  const std::int64_t end = Offset + LockLength - 1;
  std::lock_guard guard(FLockSection);
  const auto it = FLocksList.lower_bound(Offset);
  if (it != FLocksList.end() && it->first == Offset) return false;
  const auto before = it != FLocksList.begin() ? std::prev(it) : FLocksList.end();
  if (before != FLocksList.end() && before->second.End >= Offset) return false;
  if (it != FLocksList.end() && it->first <= end) return false;
  FLocksList.emplace_hint(it, Offset, TFileLockEntry{Offset, end, LockLength});
  return true;
}

bool TBaseFile::Unlock(std::int64_t Offset, std::int64_t LockLength) {
  std::lock_guard guard(FLockSection);
  const auto it = EntryHolding(FLocksList, Offset);
  if (it == FLocksList.end()) return false;
  TFileLockEntry& entry = it->second;
  if (entry.Length != 1) {
    // A longer range is released only from its first byte.
    if (it->first != Offset) return false;
    FLocksList.erase(it);
    return true;
  }
  if (entry.Start == entry.End) {
    FLocksList.erase(it);
  } else if (Offset == entry.Start) {
    Rekey(FLocksList, it, Offset + 1);
  } else if (Offset == entry.End) {
    entry.End = Offset - 1;
  } else {
    const std::int64_t last = entry.End;
    entry.End = Offset - 1;
    FLocksList.emplace_hint(std::next(it), Offset + 1, TFileLockEntry{Offset + 1, last, 1});
  }
  return true;
}

bool TBaseFile::HeldAsRun(std::int64_t First, std::int64_t Count) const {
  if (Count < 1 || First < 0 || Count - 1 > kInt64Max - First) return false;
  const std::int64_t last = First + Count - 1;
  std::lock_guard guard(FLockSection);
  auto it = EntryHolding(FLocksList, First);
  for (std::int64_t next = First; next <= last; ++it) {
    if (it == FLocksList.end() || it->first > next || it->second.Length != 1) return false;
    next = it->second.End + 1;
  }
  return true;
}

void TBaseFile::ForgetRun(std::int64_t First, std::int64_t Count) {
  const std::int64_t last = First + Count - 1;
  std::lock_guard guard(FLockSection);
  // A run that starts before First keeps its bytes before First.
  auto it = EntryHolding(FLocksList, First);
  if (it != FLocksList.end() && it->first < First) {
    if (it->second.Length != 1) {
      ++it;
    } else {
      const std::int64_t end = it->second.End;
      it->second.End = First - 1;
      ++it;
      if (end > last) {
        FLocksList.emplace_hint(it, last + 1, TFileLockEntry{last + 1, end, 1});
        return;
      }
    }
  } else {
    it = FLocksList.lower_bound(First);
  }
  // Entries that start in the run go; a run reaching past it keeps the rest.
  while (it != FLocksList.end() && it->first <= last) {
    if (it->second.Length == 1 && it->second.End > last) {
      Rekey(FLocksList, it, last + 1);
      return;
    }
    it = FLocksList.erase(it);
  }
}

bool TBaseFile::UnlockRun(std::int64_t First, std::int64_t Count) {
  if (!HeldAsRun(First, Count)) return false;
  ForgetRun(First, Count);
  return true;
}

bool TBaseFile::LockRun(std::int64_t First, std::int64_t Count) {
  if (Count < 1 || First < 0 || Count - 1 > kInt64Max - First) return false;
  const std::int64_t last = First + Count - 1;
  std::lock_guard guard(FLockSection);
  const auto it = FLocksList.lower_bound(First);
  const auto before = it != FLocksList.begin() ? std::prev(it) : FLocksList.end();
  if (before != FLocksList.end() && before->second.End >= First) return false;
  if (it != FLocksList.end() && it->first <= last) return false;
  // The run joins the runs of one-byte ranges next to it, as its bytes
  // locked one by one would have.
  const bool joinBefore = before != FLocksList.end() && before->second.Length == 1 &&
                          before->second.End == First - 1;
  const bool joinAfter =
      it != FLocksList.end() && it->second.Length == 1 && it->first == last + 1;
  if (joinBefore && joinAfter) {
    before->second.End = it->second.End;
    FLocksList.erase(it);
  } else if (joinBefore) {
    before->second.End = last;
  } else if (joinAfter) {
    Rekey(FLocksList, it, First);
  } else {
    FLocksList.emplace_hint(it, First, TFileLockEntry{First, last, 1});
  }
  return true;
}

std::int64_t TBaseFile::HeldLength(std::int64_t Offset) const {
  std::lock_guard guard(FLockSection);
  const auto it = EntryHolding(FLocksList, Offset);
  if (it == FLocksList.end()) return 0;
  if (it->second.Length == 1) return 1;
  return it->first == Offset ? it->second.Length : 0;
}

std::vector<std::pair<std::int64_t, std::int64_t>> TBaseFile::HeldWithin(std::int64_t First,
                                                                       std::int64_t Last) const {
  std::vector<std::pair<std::int64_t, std::int64_t>> held;
  std::lock_guard guard(FLockSection);
  auto it = EntryHolding(FLocksList, First);
  if (it == FLocksList.end()) it = FLocksList.lower_bound(First);
  for (; it != FLocksList.end() && it->first <= Last; ++it)
    held.emplace_back(std::max(it->first, First), std::min(it->second.End, Last));
  return held;
}

bool TBaseFile::HoldsWithin(std::int64_t First, std::int64_t Last) const {
  std::lock_guard guard(FLockSection);
  if (EntryHolding(FLocksList, First) != FLocksList.end()) return true;
  const auto it = FLocksList.lower_bound(First);
  return it != FLocksList.end() && it->first <= Last;
}

bool TBaseFile::EscalateLocks(std::int64_t, std::int64_t) { return false; }

void TBaseFile::GiveBackLocks() {}

bool TBaseFile::LocksEscalated() { return false; }

std::size_t TBaseFile::LockEntryCount() const {
  std::lock_guard guard(FLockSection);
  return FLocksList.size();
}

std::vector<TFileLockEntry> TBaseFile::LockedRanges() const {
  std::lock_guard guard(FLockSection);
  std::vector<TFileLockEntry> ranges;
  for (const auto& [start, entry] : FLocksList) {
    if (entry.Length != 1) {
      ranges.push_back(entry);
      continue;
    }
    for (std::int64_t offset = entry.Start;; ++offset) {
      ranges.push_back(TFileLockEntry{offset, offset, 1});
      if (offset == entry.End) break;
    }
  }
  return ranges;
}

// ---- TMemoryFile ----------------------------------------------------------------

TMemoryFile::TMemoryFile(TDataEngine* Owner) : TBaseFile(Owner) {}

TMemoryFile::~TMemoryFile() = default;

std::int32_t TMemoryFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  ResizeFileBuffer(0);
  return TBaseFile::CreateNew();
}

bool TMemoryFile::ResizeFileBuffer(std::int64_t NewSize) {
  std::lock_guard guard(FFileSection);
  if (NewSize > 0) {
    if (NewSize > kMaxMemoryFileSize) return false;
    const std::int64_t rounded = (NewSize + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (FFileBufferSize < rounded) {
      const std::size_t blocks = static_cast<std::size_t>(rounded / kBlockSize);
      try {
        FFileBuffers.reserve(blocks);
        while (FFileBuffers.size() < blocks) {
          // Not zeroed: the bytes past the file's end are cleared when a
          // write or an extension makes them part of the file (Write).
          FFileBuffers.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize));
        }
      } catch (const std::bad_alloc&) {
        // Keep the blocks that cover the current buffer size only.
        FFileBuffers.resize(static_cast<std::size_t>(FFileBufferSize / kBlockSize));
        return false;
      }
      FFileBufferSize = static_cast<std::int32_t>(rounded);
    }
  } else if (!FFileBuffers.empty()) {
    FFileBuffers.clear();
    FFileBuffers.shrink_to_fit();
    FFileBufferSize = 0;
  }
  return true;
}

void TMemoryFile::CopyOut(std::int64_t From, void* Buffer, std::int32_t Count) const {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    const auto block = static_cast<std::size_t>(From / kBlockSize);
    const auto offset = static_cast<std::int32_t>(From % kBlockSize);
    const std::int32_t part = std::min(Count, kBlockSize - offset);
    std::memcpy(out, FFileBuffers[block].get() + offset, static_cast<std::size_t>(part));
    out += part;
    From += part;
    Count -= part;
  }
}

void TMemoryFile::CopyIn(std::int64_t To, const void* Buffer, std::int32_t Count) {
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    const auto block = static_cast<std::size_t>(To / kBlockSize);
    const auto offset = static_cast<std::int32_t>(To % kBlockSize);
    const std::int32_t part = std::min(Count, kBlockSize - offset);
    std::memcpy(FFileBuffers[block].get() + offset, in, static_cast<std::size_t>(part));
    in += part;
    To += part;
    Count -= part;
  }
}

void TMemoryFile::ZeroRange(std::int64_t From, std::int64_t To) {
  To = std::min<std::int64_t>(To, FFileBufferSize);
  while (From < To) {
    const auto block = static_cast<std::size_t>(From / kBlockSize);
    const auto offset = static_cast<std::int32_t>(From % kBlockSize);
    const std::int64_t part = std::min<std::int64_t>(To - From, kBlockSize - offset);
    std::memset(FFileBuffers[block].get() + offset, 0, static_cast<std::size_t>(part));
    From += part;
  }
}

std::int32_t TMemoryFile::Read(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  if (NumBytes > 0 && !Buffer) return -1;
  const std::int32_t count = TBaseFile::Read(FileHandle, Buffer, NumBytes);
  if (count <= 0) return count;
  const std::int64_t position = FindHandle(FileHandle)->Position;
  CopyOut(position - count, Buffer, count);
  return count;
}

std::int32_t TMemoryFile::Write(std::int32_t FileHandle, const void* Buffer,
                                std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  TFileHandleEntry* e = FindHandle(FileHandle);
  if (!e) return 0;
  if (NumBytes < 0 || (NumBytes > 0 && !Buffer)) return -1;
  // Refuse, before any change, what the blocks cannot hold.
  if (e->Position < 0 || e->Position > kMaxMemoryFileSize - NumBytes) return -1;
  const std::int64_t oldSize = FFileSize;
  const std::int64_t start = e->Position;
  const std::int64_t newEnd = start + NumBytes;
  if (newEnd > FFileBufferSize && !ResizeFileBuffer(newEnd)) return -1;
  const std::int32_t count = TBaseFile::Write(FileHandle, Buffer, NumBytes);
  if (count < 0) return count;
  // The bytes past the old end hold whatever the blocks held (a truncated
  // tail, or nothing yet): the part of them that the file now takes in
  // without writing it reads as zeros.
  if (NumBytes == 0) {
    if (FFileSize > oldSize) ZeroRange(oldSize, FFileSize);
    return 0;
  }
  if (start > oldSize) ZeroRange(oldSize, start);
  CopyIn(start, Buffer, count);
  return count;
}

// ---- TPhysicalFile ------------------------------------------------------------------

TPhysicalFile::TPhysicalFile(TDataEngine* Owner) : TBaseFile(Owner) {}

TPhysicalFile::~TPhysicalFile() {
  {
    // Its ticks reach this object: gone (and waited for) first.
    std::lock_guard timerGuard(FTimerSection);
    FEscalationTimer.reset();
  }
  if (FPhysicalHandle != kInvalidOSFileHandle) CloseOSFile(FPhysicalHandle);
}

std::int64_t TPhysicalFile::FileSize() {
  std::lock_guard guard(FFileSection);
  return SeekOSFile(FPhysicalHandle, 2, 0);
}

// A server opens its files only under their own names: a symbolic link
// planted in a database folder would lead its clients to a file elsewhere.
// (Checked on the open file, so a link swapped in meanwhile is seen too.)
bool TPhysicalFile::NamedWithoutLink(const std::string& Native) const {
  return FDataEngine == nullptr || !FDataEngine->IsServer || OSFileNamedBy(FPhysicalHandle, Native);
}

std::int32_t TPhysicalFile::Open() { return OpenFound(std::string()); }

std::int32_t TPhysicalFile::OpenFound(const std::string& FoundNative) {
  std::lock_guard guard(FFileSection);
  if (FUseCount == 0) {
    FMarkedReadOnly = false;
    // The name is converted once for the attribute check and the opens; one
    // stat tells both that the file found is still there and its mark.
    std::string native;
    const std::int32_t marked = OSFileReadOnlyFound(FFileName, FoundNative, native);
    if (marked < 0) return -PendingOSError(FDataEngine);
    if (marked == 1) FReadOnly = FMarkedReadOnly = true;
    if (FPhysicalHandle != kInvalidOSFileHandle) {
      CloseOSFile(FPhysicalHandle);
      FPhysicalHandle = kInvalidOSFileHandle;
    }
    FPhysicalHandle = OpenOSFileAt(native, FReadOnly, FExclusive, FHidden, FTemporary);
    // A writable file that cannot be opened for writing (read-only media,
    // no permission) is opened read-only. A refused share mode (EAGAIN) is
    // not retried: a read-only descriptor takes only a read lock on the share
    // byte, so the retry would let an exclusive open in beside a shared one.
    if (FPhysicalHandle == kInvalidOSFileHandle && !FReadOnly && errno != EAGAIN &&
        errno != ENOENT) {
      FPhysicalHandle = OpenOSFileAt(native, true, FExclusive, FHidden, FTemporary);
      if (FPhysicalHandle != kInvalidOSFileHandle) FReadOnly = true;
    }
    if (FPhysicalHandle == kInvalidOSFileHandle) return -PendingOSError(FDataEngine);
    if (!NamedWithoutLink(native)) {
      CloseOSFile(FPhysicalHandle);
      FPhysicalHandle = kInvalidOSFileHandle;
      errno = ELOOP;
      return -PendingOSError(FDataEngine);
    }
  }
  const std::int32_t handle = TBaseFile::Open();
  if (handle < 0 && FUseCount == 0) {
    CloseOSFile(FPhysicalHandle);
    FPhysicalHandle = kInvalidOSFileHandle;
  }
  return handle;
}

std::int32_t TPhysicalFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  // The registry never creates over a file with open handles; refuse it
  // here too rather than drop the handles' operating-system file.
  if (FUseCount > 0) return -TARVEL_OSEACCES;
  if (FPhysicalHandle != kInvalidOSFileHandle) {
    CloseOSFile(FPhysicalHandle);
    FPhysicalHandle = kInvalidOSFileHandle;
  }
  // A temporary file is created only under a new name: it never empties a
  // file that exists (another process may have made it).
  std::string native;
  if (FDataEngine != nullptr && FDataEngine->IsServer && OSNativeFileName(FFileName, native) && OSNameIsLink(native)) {
    errno = ELOOP;
    return -PendingOSError(FDataEngine);
  }
  FPhysicalHandle = CreateOSFile(FFileName, FTemporary, FHidden);
  if (FPhysicalHandle == kInvalidOSFileHandle) return -PendingOSError(FDataEngine);
  if (!native.empty() && !NamedWithoutLink(native)) {
    CloseOSFile(FPhysicalHandle);
    FPhysicalHandle = kInvalidOSFileHandle;
    errno = ELOOP;
    return -PendingOSError(FDataEngine);
  }
  FReadOnly = false;
  FMarkedReadOnly = false;
  const std::int32_t handle = TBaseFile::CreateNew();
  if (handle < 0) {
    CloseOSFile(FPhysicalHandle);
    FPhysicalHandle = kInvalidOSFileHandle;
  }
  return handle;
}

void TPhysicalFile::Close(std::int32_t FileHandle) {
  std::lock_guard guard(FFileSection);
  TBaseFile::Close(FileHandle);
  if (FUseCount == 0 && FPhysicalHandle != kInvalidOSFileHandle) {
    CloseOSFile(FPhysicalHandle);
    FPhysicalHandle = kInvalidOSFileHandle;
    FEscalation = TEscalation::None;  // the system's locks went with it
  }
}

TOSFileHandle TPhysicalFile::HoldExclusively() {
  TOSFileHandle held = OpenOSFile(FFileName, false, true, FHidden, false);
  if (held == kInvalidOSFileHandle && errno != EAGAIN && errno != ENOENT && errno != ENODEV)
    held = OpenOSFile(FFileName, true, true, FHidden, false);
  return held;
}

std::int32_t TPhysicalFile::Rename(const std::string& NewName) {
  std::lock_guard guard(FFileSection);
  TOSFileHandle held = kInvalidOSFileHandle;
  if (FPhysicalHandle == kInvalidOSFileHandle) {
    held = HoldExclusively();
    if (held == kInvalidOSFileHandle) return -PendingOSError(FDataEngine);
  }
  const bool renamed = RenameOSFile(FFileName, NewName);
  const std::int32_t error = renamed ? 0 : PendingOSError(FDataEngine);
  if (held != kInvalidOSFileHandle) CloseOSFile(held);
  if (!renamed) return -error;
  return TBaseFile::Rename(NewName);
}

std::int32_t TPhysicalFile::Delete() {
  std::lock_guard guard(FFileSection);
  TOSFileHandle held = kInvalidOSFileHandle;
  if (FPhysicalHandle == kInvalidOSFileHandle) {
    held = HoldExclusively();
    if (held == kInvalidOSFileHandle) return -PendingOSError(FDataEngine);
  }
  const bool deleted = DeleteOSFile(FFileName);
  const std::int32_t error = deleted ? 0 : PendingOSError(FDataEngine);
  if (held != kInvalidOSFileHandle) CloseOSFile(held);
  return deleted ? 0 : -error;
}

std::int32_t TPhysicalFile::Read(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  return ReadOSFile(FPhysicalHandle, Buffer, NumBytes);
}

bool TPhysicalFile::ReadHead(std::int32_t /*FileHandle*/, void* Buffer, std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  return ReadOSFileHead(FPhysicalHandle, Buffer, NumBytes);
}

bool TPhysicalFile::ReadView(std::int32_t /*FileHandle*/, void* Buffer, std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  return ReadOSFileView(FPhysicalHandle, Buffer, NumBytes);
}

std::int32_t TPhysicalFile::Write(std::int32_t FileHandle, const void* Buffer,
                                  std::int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  if (NumBytes == 0) return SetOSFileEnd(FPhysicalHandle) ? 0 : -1;
  return WriteOSFile(FPhysicalHandle, Buffer, NumBytes);
}

bool TPhysicalFile::Flush(std::int32_t FileHandle) {
  std::lock_guard guard(FFileSection);
  return FlushOSFile(FPhysicalHandle);
}

std::int64_t TPhysicalFile::Seek(std::int32_t FileHandle, std::int64_t Position,
                                 std::uint16_t From) {
  std::lock_guard guard(FFileSection);
  return SeekOSFile(FPhysicalHandle, From, Position);
}

// Both locks must hold: the lock table excludes the other handles of this
// process (they share one descriptor, and an open-file-description lock
// never conflicts with its own descriptor), the operating system's lock
// excludes other processes (it holds an escalated range already).
bool TPhysicalFile::Lock(std::int64_t Offset, std::int64_t LockLength) {
  std::lock_guard guard(FFileSection);
  if (!TBaseFile::Lock(Offset, LockLength)) return false;
  if (Covered(Offset, LockLength)) return true;
  if (!LockOSFile(FPhysicalHandle, LockLength, Offset)) {
    TBaseFile::Unlock(Offset, LockLength);
    return false;
  }
  return true;
}

bool TPhysicalFile::Unlock(std::int64_t Offset, std::int64_t LockLength) {
  std::lock_guard guard(FFileSection);
  // Release exactly the range that was taken at Offset.
  const std::int64_t heldLength = HeldLength(Offset);
  if (heldLength == 0) return false;
  if (!Covered(Offset, heldLength) && !UnlockOSFile(FPhysicalHandle, heldLength, Offset))
    return false;
  if (!TBaseFile::Unlock(Offset, LockLength)) return false;
  GiveBackWhenUnheld();
  return true;
}

// One operating-system call for the whole run: every byte of it is held
// through this process's descriptor, so the run's bytes and no others are
// released.
bool TPhysicalFile::UnlockRun(std::int64_t First, std::int64_t Count) {
  std::lock_guard guard(FFileSection);
  if (!HeldAsRun(First, Count)) return false;
  if (!Covered(First, Count) && !UnlockOSFile(FPhysicalHandle, Count, First)) return false;
  ForgetRun(First, Count);
  GiveBackWhenUnheld();
  return true;
}

// One operating-system call for the whole run. The operating system
// keeps one lock over adjacent ranges of one descriptor: the run and the
// held bytes next to it end as the one range that locking the bytes one by
// one would have left.
bool TPhysicalFile::LockRun(std::int64_t First, std::int64_t Count) {
  std::lock_guard guard(FFileSection);
  if (!TBaseFile::LockRun(First, Count)) return false;
  if (Covered(First, Count)) return true;
  if (!LockOSFile(FPhysicalHandle, Count, First)) {
    ForgetRun(First, Count);
    return false;
  }
  return true;
}

// ---- lock escalation ------------------------------------------------------------

bool TPhysicalFile::EscalateLocks(std::int64_t First, std::int64_t Count) {
  if (Count < 1 || First < 0 || Count - 1 > kInt64Max - First) return false;
  {
    std::lock_guard guard(FFileSection);
    if (FEscalation != TEscalation::None) return FEscalation == TEscalation::Whole;
    if (FPhysicalHandle == kInvalidOSFileHandle || OSFileOpenElsewhere(FPhysicalHandle))
      return false;
    // Refused when another process holds a byte of it (it opened the file
    // since the look): nothing changed then.
    if (!LockOSFile(FPhysicalHandle, Count, First)) return false;
    FEscalation = TEscalation::Whole;
    FEscalatedFirst = First;
    FEscalatedLast = First + Count - 1;
  }
  std::lock_guard timerGuard(FTimerSection);
  if (!FEscalationTimer) {
    FEscalationTimer = std::make_unique<TThreadTimer>();
    FEscalationTimer->SetInterval(kGiveBackCheckMs);
    FEscalationTimer->SetOnTimer([this](TThreadTimer*) { CheckEscalation(); });
  }
  FEscalationTimer->SetEnabled(true);
  return true;
}

void TPhysicalFile::GiveBackLocks() {
  {
    std::lock_guard guard(FFileSection);
    if (FEscalation != TEscalation::None) ReleaseGaps();
    if (FEscalation != TEscalation::None) return;  // the timer retries
  }
  StopEscalationTimer();
}

bool TPhysicalFile::LocksEscalated() {
  std::lock_guard guard(FFileSection);
  return FEscalation == TEscalation::Whole;
}

bool TPhysicalFile::Covered(std::int64_t Offset, std::int64_t Length) const {
  return FEscalation == TEscalation::Whole && Offset >= FEscalatedFirst &&
         Length - 1 <= FEscalatedLast - Offset;
}

void TPhysicalFile::ReleaseGaps() {
  if (FPhysicalHandle == kInvalidOSFileHandle) {
    FEscalation = TEscalation::None;
    return;
  }
  const auto held = HeldWithin(FEscalatedFirst, FEscalatedLast);
  bool released = true;
  std::int64_t top = FEscalatedLast;  // the highest byte not yet looked at
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    if (it->second < top)
      released = UnlockOSFile(FPhysicalHandle, top - it->second, it->second + 1) && released;
    top = std::min(top, it->first - 1);
  }
  if (top >= FEscalatedFirst)
    released = UnlockOSFile(FPhysicalHandle, top - FEscalatedFirst + 1, FEscalatedFirst) && released;
  FEscalation = released ? TEscalation::None : TEscalation::GivingBack;
}

void TPhysicalFile::GiveBackWhenUnheld() {
  if (FEscalation != TEscalation::None && !HoldsWithin(FEscalatedFirst, FEscalatedLast))
    ReleaseGaps();
}

void TPhysicalFile::CheckEscalation() {
  std::lock_guard guard(FFileSection);
  if (FEscalation == TEscalation::None) return;
  if (FEscalation == TEscalation::Whole && FPhysicalHandle != kInvalidOSFileHandle &&
      !OSFileOpenElsewhere(FPhysicalHandle))
    return;
  ReleaseGaps();
}

void TPhysicalFile::StopEscalationTimer() {
  std::lock_guard timerGuard(FTimerSection);
  if (FEscalationTimer) FEscalationTimer->SetEnabled(false);
}

}  // namespace tarvel
