#include "engine/database/DataDirectoryLocks.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "engine/database/DataDirectory.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/OSFileRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// The list-region locks wait 3 ms between attempts and retry 32,768 times,
// whatever the engine's settings say.
constexpr std::int32_t kLockFileRetries = 32768;
constexpr std::int32_t kLockFileWait = 3;
// Attempts to open an existing lock file, and the pause between them.
constexpr int kOpenAttempts = 11;
constexpr int kOpenWaitMs = 100;
// Read slots are drawn from 1..65,534.
constexpr int kMaxSlot = 65534;
// The longest list a valid file can hold: 4,096 slots of 255-byte names.
constexpr std::int64_t kMaxListSize =
    4 + static_cast<std::int64_t>(TDataDirectoryLocks::kMaxTableCount) * 256;

std::uint16_t RandomSlot() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> draw(0, kMaxSlot);
  return static_cast<std::uint16_t>(std::max(1, draw(generator)));
}

void Pause(std::int32_t Milliseconds) {
  if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

std::int32_t GetInt32(const std::uint8_t* P) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(P[0]) |
                                   (static_cast<std::uint32_t>(P[1]) << 8) |
                                   (static_cast<std::uint32_t>(P[2]) << 16) |
                                   (static_cast<std::uint32_t>(P[3]) << 24));
}

void PutInt32(std::uint8_t* P, std::int32_t Value) {
  const auto v = static_cast<std::uint32_t>(Value);
  P[0] = static_cast<std::uint8_t>(v);
  P[1] = static_cast<std::uint8_t>(v >> 8);
  P[2] = static_cast<std::uint8_t>(v >> 16);
  P[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

// ---- TDataTableLocks ----------------------------------------------------------

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks* Owner) : FDataDirectoryLocks(Owner) {}

std::string TDataTableLocks::ProperDataDirectoryName() const {
  return FDataDirectoryLocks->ProperDataDirectoryName();
}

std::int32_t TDataTableLocks::Read(std::span<const std::uint8_t> Buffer) {
  if (Buffer.empty()) return 0;
  const std::size_t length = Buffer[0];
  if (Buffer.size() < length + 1) return 0;
  FTableName.assign(reinterpret_cast<const char*>(Buffer.data() + 1), length);
  return static_cast<std::int32_t>(length + 1);
}

std::int32_t TDataTableLocks::SlotSize() const {
  return 1 + static_cast<std::int32_t>(std::min<std::size_t>(FTableName.size(), 255));
}

std::int32_t TDataTableLocks::Write(std::uint8_t* Buffer) const {
  const std::int32_t length = SlotSize() - 1;
  Buffer[0] = static_cast<std::uint8_t>(length);
  std::copy_n(FTableName.data(), length, reinterpret_cast<char*>(Buffer + 1));
  return length + 1;
}

std::int64_t TDataTableLocks::ReadLockBase() const {
  const TDataEngine& engine = GetDataEngine();
  return engine.ReadLockByte - static_cast<std::int64_t>(FTableID) * engine.ReadLockRange;
}

std::int64_t TDataTableLocks::WriteLockOffset() const {
  const TDataEngine& engine = GetDataEngine();
  return engine.WriteLockByte - static_cast<std::int64_t>(FTableID) * engine.WriteLockRange;
}

std::int64_t TDataTableLocks::TransLockOffset() const {
  return GetDataEngine().TransLockByte - FTableID;
}

void TDataTableLocks::RaiseTableError(TEngineErrorCode Code) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), FTableName, {}, {}, {}, {},
                             {}, 0, 0);
}

void TDataTableLocks::RaiseDatabaseError(TEngineErrorCode Code) const {
  FDataDirectoryLocks->RaiseDatabaseError(Code);
}

bool TDataTableLocks::ReadLock() {
  // A writer or a transaction on the table needs no read lock.
  if (!FLockStates.Empty()) return false;
  const TDataEngine& engine = GetDataEngine();
  if (!FDataDirectoryLocks->LockSlot(FReadLockSlot, engine.ReadLockRetries,
                                     engine.ReadLockWaitTime, ReadLockBase())) {
    RaiseTableError(TARVEL_READLOCK);
  }
  FLockStates.Include(lsReadLocked);
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if (!FLockStates.Contains(lsReadLocked)) return;
  if (!FDataDirectoryLocks->UnlockSlot(FReadLockSlot, ReadLockBase()))
    RaiseTableError(TARVEL_READUNLOCK);
  FLockStates.Exclude(lsReadLocked);
}

bool TDataTableLocks::WriteLock(bool TransLock) {
  if (FLockStates.Contains(lsWriteLocked)) return false;
  const TDataEngine& engine = GetDataEngine();
  bool result = false;
  if (TransLock && !FLockStates.Contains(lsTransLocked)) {
    if (!FDataDirectoryLocks->LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime, 1,
                                        TransLockOffset())) {
      RaiseTableError(TARVEL_WRITELOCK);
    }
    FLockStates.Include(lsTransLocked);
    result = true;
  }
  if (FDataDirectoryLocks->LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime,
                                     engine.WriteLockRange, WriteLockOffset())) {
    FLockStates.Include(lsWriteLocked);
    return result;
  }
  // Only a trans byte taken by this call is given back: one held before
  // (a transaction's) stays.
  if (result) {
    FDataDirectoryLocks->UnlockRange(1, TransLockOffset());
    FLockStates.Exclude(lsTransLocked);
  }
  RaiseTableError(TARVEL_WRITELOCK);
}

void TDataTableLocks::WriteUnlock(bool TransUnlock) {
  if (!FLockStates.Contains(lsWriteLocked)) return;
  if (!FDataDirectoryLocks->UnlockRange(GetDataEngine().WriteLockRange, WriteLockOffset()))
    RaiseTableError(TARVEL_WRITEUNLOCK);
  FLockStates.Exclude(lsWriteLocked);
  if (TransUnlock && FLockStates.Contains(lsTransLocked)) {
    if (!FDataDirectoryLocks->UnlockRange(1, TransLockOffset()))
      RaiseTableError(TARVEL_WRITEUNLOCK);
    FLockStates.Exclude(lsTransLocked);
  }
}

bool TDataTableLocks::WriterAnnounced() {
  if (FLockStates.Contains(lsWriteLocked) || FLockStates.Contains(lsTransLocked) ||
      FDataDirectoryLocks->FReadOnly)
    return false;
  TEngineFile& file = FDataDirectoryLocks->LockFile();
  if (!file.LockRegion(TransLockOffset(), 1, true)) return true;
  file.LockRegion(TransLockOffset(), 1, false);
  return false;
}

bool TDataTableLocks::TransLock() {
  if (FLockStates.Contains(lsTransLocked)) return false;
  const TDataEngine& engine = GetDataEngine();
  if (!FDataDirectoryLocks->LockRange(engine.TransLockRetries, engine.TransLockWaitTime, 1,
                                      TransLockOffset())) {
    RaiseDatabaseError(TARVEL_TRANSLOCK);
  }
  FLockStates.Include(lsTransLocked);
  return true;
}

void TDataTableLocks::TransUnlock() {
  if (!FLockStates.Contains(lsTransLocked)) return;
  if (!FDataDirectoryLocks->UnlockRange(1, TransLockOffset()))
    RaiseDatabaseError(TARVEL_TRANSUNLOCK);
  FLockStates.Exclude(lsTransLocked);
}

// ---- TDataDirectoryLocks: life ---------------------------------------------------

namespace {

TDataDirectoryLocksOwner OwnerFacts(TDataDirectory* Owner) {
  TDataDirectoryLocksOwner facts;
  facts.DataDirectory = Owner;
  facts.Directory = Owner->Directory();
  facts.InMemory = Owner->InMemory();
  facts.ProperDataDirectoryName = [Owner] { return Owner->ProperDataDirectoryName(); };
  facts.ListTableNames = [Owner](std::vector<std::string>& List) {
    Owner->ListTableNames(List, false);
  };
  return facts;
}

}  // namespace

TDataDirectoryLocks::TDataDirectoryLocks(TDataDirectory* Owner)
    : TDataDirectoryLocks(OwnerFacts(Owner)) {}

TDataDirectoryLocks::TDataDirectoryLocks(TDataDirectoryLocksOwner Owner)
    : FOwner(std::move(Owner)), FLockFile(std::make_unique<TEngineFile>(this)) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  ReleaseAllLocks();
  ClearDataTableLocks();
  try {
    FLockFile->CloseFile();
  } catch (...) {
    // Closing gives the handle back; nothing may leave a destructor.
  }
}

std::string TDataDirectoryLocks::ProperDataDirectoryName() const {
  if (FOwner.ProperDataDirectoryName) return FOwner.ProperDataDirectoryName();
  std::string name = FOwner.Directory;
  if (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

void TDataDirectoryLocks::RaiseDatabaseError(TEngineErrorCode Code) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), {}, {}, {}, {}, {}, {}, 0,
                             0);
}

void TDataDirectoryLocks::RaiseCorrupt() const {
  GetDataEngine().RaiseError(TARVEL_HEADERCORRUPT, {}, {}, ProperDataDirectoryName(),
                             FLockFile->ProperFileName(), {}, {}, {}, {}, {}, 0, 0);
}

void TDataDirectoryLocks::ReleaseAllLocks() {
  // Other handles of the lock file in this process keep the base file, and
  // with it every range this object still holds, alive: give them back.
  const TDataEngine& engine = GetDataEngine();
  for (auto& entry : FDataTableLocksList) {
    const TLockStates own = entry->FLockStates;
    if (own.Contains(lsReadLocked)) UnlockSlot(entry->FReadLockSlot, entry->ReadLockBase());
    if (own.Contains(lsWriteLocked) && !FDirectoryLockStates.Contains(lsWriteLocked))
      UnlockRange(engine.WriteLockRange, entry->WriteLockOffset());
    if (own.Contains(lsTransLocked) && !FDirectoryLockStates.Contains(lsTransLocked))
      UnlockRange(1, entry->TransLockOffset());
    entry->FLockStates = {};
  }
  if (FDirectoryLockStates.Contains(lsWriteLocked))
    UnlockRange(engine.TransWriteLockRange, engine.WriteLockByte - engine.TransWriteLockRange);
  if (FDirectoryLockStates.Contains(lsTransLocked))
    UnlockRange(engine.TransLockRange, engine.TransLockByte - engine.TransLockRange);
  FDirectoryLockStates = {};
}

void TDataDirectoryLocks::ClearDataTableLocks() {
  FDataTableLocksList.clear();
  FListLoaded = false;
}

void TDataDirectoryLocks::SetLockFileBufferSize(std::int32_t Size) {
  if (Size <= 0) {
    std::vector<std::uint8_t>().swap(FLockFileBuffer);
  } else {
    FLockFileBuffer.assign(static_cast<std::size_t>(Size), 0);
  }
}

TDataTableLocks* TDataDirectoryLocks::AppendEntry(const std::string& TableName) {
  auto entry = std::make_unique<TDataTableLocks>(this);
  entry->SetTableID(static_cast<std::int32_t>(FDataTableLocksList.size()) + 1);
  entry->SetTableName(TableName);
  // The directory-wide locks this object holds cover the new table too.
  entry->FLockStates = FDirectoryLockStates;
  FDataTableLocksList.push_back(std::move(entry));
  return FDataTableLocksList.back().get();
}

// ---- opening -----------------------------------------------------------------------

std::string LockFileBaseName() {
  const std::string& name = GetDataEngine().LockFileName;
  const std::size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string DirectoryLockFileName(const std::string& Directory, bool InMemory) {
  const std::string& name = GetDataEngine().LockFileName;
  if (name.find_first_of("\\/") == std::string::npos) return Directory + name;
  return InMemory ? Directory + LockFileBaseName() : name;
}

void TDataDirectoryLocks::Open() {
  TEngineFile& file = *FLockFile;
  file.SetFileName(DirectoryLockFileName(FOwner.Directory, FOwner.InMemory));
  file.SetInMemory(FOwner.InMemory);
  file.SetHidden(true);

  // A new folder: the first session makes the file with one slot per table
  // the directory lists. Any failure only means the folder works read-only
  // (unless the file can be opened below); a list built but not written is
  // dropped so that the list is read from the file.
  bool existed = false;
  try {
    existed = file.Exists();
    if (!existed) {
      file.SetExclusive(true);
      bool created = false;
      try {
        file.CreateFile();
        created = true;
        FUpdateCount = 0;
        BuildDataTableLocks();
        WriteDataTableLocks();
      } catch (...) {
        FReadOnly = true;
        ClearDataTableLocks();
        // A file left without its list would hold nothing but a short head.
        if (created) RemoveUnwrittenLockFile();
      }
      try {
        file.CloseFile();
      } catch (...) {
      }
    }
  } catch (...) {
    FReadOnly = true;
  }

  file.SetExclusive(false);
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    try {
      // (The first attempt right after the check above found the file
      // asks no second time.)
      if (!(attempt == 1 && existed) && !file.Exists()) break;
      file.SetReadOnly(false);
      file.OpenFile();
      // A lock file open only for reading takes no exclusive locks: the
      // folder then works without locking, as when the file is marked
      // read-only.
      FReadOnly = file.MarkedReadOnly() || file.ReadOnly();
      if (FDataTableLocksList.empty()) {
        ReadLockLockFile();
        bool whole = true;
        try {
          whole = ReadDataTableLocks();
        } catch (...) {
          try {
            ReadUnlockLockFile();
          } catch (...) {
          }
          throw;
        }
        ReadUnlockLockFile();
        if (!whole) RewriteShortLockFile();
      }
      break;
    } catch (const ETarvelEngineError& e) {
      // A damaged list does not mend itself: stop retrying; AddDataTable
      // reports it.
      if (e.ErrorCode == TARVEL_HEADERCORRUPT) break;
      // Nor does a lock file that is no plain file; writes give its error.
      if (e.ErrorCode == TARVEL_OSENODEV) {
        FReadOnlyError = TARVEL_OSENODEV;
        break;
      }
    } catch (...) {
    }
    if (attempt < kOpenAttempts) Pause(kOpenWaitMs);
  }
  if (!file.IsOpen()) FReadOnly = true;
}

void TDataDirectoryLocks::BuildDataTableLocks() {
  ClearDataTableLocks();
  std::vector<std::string> names;
  if (FOwner.ListTableNames) FOwner.ListTableNames(names);
  // Beyond 4,096 tables the list is full: those tables are refused when
  // they are opened (AddDataTable), not the whole folder here.
  if (names.size() > static_cast<std::size_t>(kMaxTableCount)) names.resize(kMaxTableCount);
  for (const std::string& name : names) AppendEntry(name);
}

// ---- the slot list -------------------------------------------------------------------------

void TDataDirectoryLocks::RemoveUnwrittenLockFile() {
  TEngineFile& file = *FLockFile;
  try {
    if (file.InMemory()) {
      file.CloseFile();
      file.DeleteFile();
    } else {
      // Unlinked while this exclusive handle still holds it: no other
      // process can have opened it in between.
      DeleteOSFile(file.FileName());
      file.CloseFile();
    }
  } catch (...) {
  }
}

void TDataDirectoryLocks::RewriteShortLockFile() {
  WriteLockLockFile();
  try {
    if (!ReadDataTableLocks()) WriteDataTableLocks();
  } catch (...) {
    try {
      WriteUnlockLockFile();
    } catch (...) {
    }
    throw;
  }
  WriteUnlockLockFile();
}

bool TDataDirectoryLocks::ReadDataTableLocks() {
  if (FReadOnly) return true;
  TEngineFile& file = *FLockFile;
  TEngineFileSection section(file);
  struct TBufferRelease {
    TDataDirectoryLocks* Self;
    ~TBufferRelease() { Self->SetLockFileBufferSize(0); }
  } release{this};

  std::uint8_t head[8];
  file.Seek(0, 0);
  if (file.Read(head, 8, true) != 8) {
    // No head: an empty list that was never written (update count 0).
    // Entries already known keep their IDs.
    FUpdateCount = 0;
    FListLoaded = true;
    return false;
  }
  const std::int32_t updateCount = GetInt32(head);
  if (FListLoaded && updateCount == FUpdateCount) return true;
  const std::int32_t listSize = GetInt32(head + 4);
  if (listSize < 4 || listSize > kMaxListSize) RaiseCorrupt();
  const std::int32_t slotBytes = listSize - 4;
  SetLockFileBufferSize(slotBytes);
  if (slotBytes > 0 && file.Read(FLockFileBuffer.data(), slotBytes, true) != slotBytes)
    RaiseCorrupt();

  // Check the whole list before any entry is made, so that a damaged list
  // changes nothing.
  std::vector<std::span<const std::uint8_t>> slots;
  std::span<const std::uint8_t> rest(FLockFileBuffer.data(), static_cast<std::size_t>(slotBytes));
  while (!rest.empty()) {
    const std::size_t size = std::size_t{rest[0]} + 1;
    if (size > rest.size() || slots.size() >= static_cast<std::size_t>(kMaxTableCount))
      RaiseCorrupt();
    slots.push_back(rest.first(size));
    rest = rest.subspan(size);
  }
  // Entries already known keep their names; only new slots become entries.
  for (std::size_t i = FDataTableLocksList.size(); i < slots.size(); ++i) {
    TDataTableLocks* entry = AppendEntry({});
    entry->Read(slots[i]);
  }
  FUpdateCount = updateCount;
  FListLoaded = true;
  return true;
}

void TDataDirectoryLocks::WriteDataTableLocks() {
  if (FReadOnly) return;
  TEngineFile& file = *FLockFile;
  TEngineFileSection section(file);
  struct TBufferRelease {
    TDataDirectoryLocks* Self;
    ~TBufferRelease() { Self->SetLockFileBufferSize(0); }
  } release{this};

  const std::int32_t updateCount = NextAutoIncValue(FUpdateCount);
  std::int32_t listSize = 4;
  for (const auto& entry : FDataTableLocksList) listSize += entry->SlotSize();
  SetLockFileBufferSize(4 + listSize);
  PutInt32(FLockFileBuffer.data(), updateCount);
  PutInt32(FLockFileBuffer.data() + 4, listSize);
  std::uint8_t* slot = FLockFileBuffer.data() + 8;
  for (const auto& entry : FDataTableLocksList) slot += entry->Write(slot);
  file.Seek(0, 0);
  file.Write(FLockFileBuffer.data(), 4 + listSize);
  file.Flush();
  FUpdateCount = updateCount;
  FListLoaded = true;
}

// ---- slot entries ----------------------------------------------------------------------------

void TDataDirectoryLocks::CheckTableLimit() const {
  if (static_cast<std::int64_t>(FDataTableLocksList.size()) >= kMaxTableCount)
    RaiseDatabaseError(TARVEL_DATABASEFULL);
}

std::int32_t TDataDirectoryLocks::FindDataTable(const std::string& TableName) const {
  for (std::size_t i = 0; i < FDataTableLocksList.size(); ++i) {
    if (CompareTextInsensitive(FDataTableLocksList[i]->TableName(), TableName) == 0)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

TDataTableLocks* TDataDirectoryLocks::AddDataTable(const std::string& TableName) {
  WriteLockLockFile();
  TDataTableLocks* result = nullptr;
  try {
    ReadDataTableLocks();
    const std::int32_t index = FindDataTable(TableName);
    if (index >= 0) {
      result = FDataTableLocksList[static_cast<std::size_t>(index)].get();
    } else {
      CheckTableLimit();
      result = AppendEntry(TableName);
      try {
        WriteDataTableLocks();
      } catch (...) {
        // A slot that did not reach the file must not give this process a
        // table ID that another process may give to another table.
        FDataTableLocksList.pop_back();
        FListLoaded = false;
        throw;
      }
    }
  } catch (...) {
    try {
      WriteUnlockLockFile();
    } catch (...) {
    }
    throw;
  }
  WriteUnlockLockFile();
  return result;
}

// ---- list-region locks ----------------------------------------------------------------------

void TDataDirectoryLocks::ReadLockLockFile() {
  const TDataEngine& engine = GetDataEngine();
  if (!LockSlot(FLockSlot, kLockFileRetries, kLockFileWait,
                engine.FileLockByte - engine.FileLockRange)) {
    RaiseDatabaseError(TARVEL_LOCKREADLOCK);
  }
}

void TDataDirectoryLocks::ReadUnlockLockFile() {
  const TDataEngine& engine = GetDataEngine();
  if (!UnlockSlot(FLockSlot, engine.FileLockByte - engine.FileLockRange))
    RaiseDatabaseError(TARVEL_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::WriteLockLockFile() {
  const TDataEngine& engine = GetDataEngine();
  if (!LockRange(kLockFileRetries, kLockFileWait, engine.FileLockRange,
                 engine.FileLockByte - engine.FileLockRange)) {
    RaiseDatabaseError(TARVEL_LOCKWRITELOCK);
  }
}

void TDataDirectoryLocks::WriteUnlockLockFile() {
  const TDataEngine& engine = GetDataEngine();
  if (!UnlockRange(engine.FileLockRange, engine.FileLockByte - engine.FileLockRange))
    RaiseDatabaseError(TARVEL_LOCKWRITEUNLOCK);
}

// ---- directory-wide locks --------------------------------------------------------------------

void TDataDirectoryLocks::TransLockDataDirectory() {
  const TDataEngine& engine = GetDataEngine();
  if (!LockRange(engine.TransLockRetries, engine.TransLockWaitTime, engine.TransLockRange,
                 engine.TransLockByte - engine.TransLockRange)) {
    RaiseDatabaseError(TARVEL_TRANSLOCK);
  }
  FDirectoryLockStates.Include(lsTransLocked);
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Include(lsTransLocked);
}

void TDataDirectoryLocks::TransUnlockDataDirectory() {
  const TDataEngine& engine = GetDataEngine();
  if (!UnlockRange(engine.TransLockRange, engine.TransLockByte - engine.TransLockRange))
    RaiseDatabaseError(TARVEL_TRANSUNLOCK);
  FDirectoryLockStates.Exclude(lsTransLocked);
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Exclude(lsTransLocked);
}

void TDataDirectoryLocks::TransWriteLockDataDirectory() {
  const TDataEngine& engine = GetDataEngine();
  if (!LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime, engine.TransWriteLockRange,
                 engine.WriteLockByte - engine.TransWriteLockRange)) {
    RaiseDatabaseError(TARVEL_TRANSLOCK);
  }
  FDirectoryLockStates.Include(lsWriteLocked);
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Include(lsWriteLocked);
}

void TDataDirectoryLocks::TransWriteUnlockDataDirectory() {
  const TDataEngine& engine = GetDataEngine();
  if (!UnlockRange(engine.TransWriteLockRange, engine.WriteLockByte - engine.TransWriteLockRange))
    RaiseDatabaseError(TARVEL_TRANSUNLOCK);
  FDirectoryLockStates.Exclude(lsWriteLocked);
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Exclude(lsWriteLocked);
}

// ---- lock primitives ----------------------------------------------------------------------------
//
// The lock file's LockRegion never waits: refusals are retried here after a
// sleep. On disk it is an open-file-description lock (not a POSIX process
// lock), so it belongs to the lock file's descriptor like a Windows lock
// belongs to its handle, and other handles of the process are kept out by
// the base file's own lock table. An offset below 0 means the engine's lock
// layout is not set (not initialized): such a lock fails at once.

bool TDataDirectoryLocks::LockSlot(std::uint16_t& Slot, std::int32_t Retries, std::int32_t Wait,
                                   std::int64_t Base) {
  Slot = RandomSlot();
  if (FReadOnly) return true;
  if (Base < 0) return false;
  std::int32_t failures = 0;
  while (!FLockFile->LockRegion(Base + Slot - 1, 1, true)) {
    if (++failures > Retries) return false;
    Slot = RandomSlot();
    Pause(Wait);
  }
  return true;
}

bool TDataDirectoryLocks::UnlockSlot(std::uint16_t Slot, std::int64_t Base) {
  if (FReadOnly) return true;
  return FLockFile->LockRegion(Base + Slot - 1, 1, false);
}

bool TDataDirectoryLocks::LockRange(std::int32_t Retries, std::int32_t Wait, std::int64_t Length,
                                    std::int64_t Offset) {
  if (FReadOnly) return true;
  if (Offset < 0 || Length <= 0) return false;
  std::int32_t failures = 0;
  while (!FLockFile->LockRegion(Offset, Length, true)) {
    if (++failures > Retries) return false;
    Pause(Wait);
  }
  return true;
}

bool TDataDirectoryLocks::UnlockRange(std::int64_t Length, std::int64_t Offset) {
  if (FReadOnly) return true;
  return FLockFile->LockRegion(Offset, Length, false);
}

}  // namespace tarvel
