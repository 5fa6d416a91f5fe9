// TDataTable: record, table and semaphore locks (bytes of the data file)
// and the table's read and write locks of the lock file.
//
// Every physical lock is a non-waiting byte-range lock of the data file
// (TDataFile::LockRecord ... on the engine file's LockRegion, an
// open-file-description lock on disk, so it belongs to this table's handle
// and conflicts with every other handle, in this process or another). A
// refused lock is retried after a sleep: one try plus the session's
// LockRetries retries, LockWait ms apart. A session never blocks inside the
// operating system.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"
#include "engine/base/EngineError.h"

namespace tarvel {

namespace {

void SleepMilliseconds(std::uint16_t Milliseconds) {
  if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

}  // namespace

bool TDataTable::RetryLock(const std::function<bool()>& TryLock, bool* ChangesFound) {
  const TDataSession* session = DataSession();
  const std::int32_t retries = session != nullptr ? session->LockRetries() : 0;
  const std::uint16_t wait = session != nullptr ? session->LockWait() : 0;
  std::int32_t attempts = 0;
  while (!TryLock()) {
    // A waiter for a record drops its read lock first, so that a writer
    // waiting for the read slots can finish.
    if (ChangesFound != nullptr) ReadUnlockTable();
    ++attempts;
    if (attempts > retries) return false;
    SleepMilliseconds(wait);
    if (ChangesFound != nullptr && ReadLockTable()) *ChangesFound = true;
  }
  return true;
}

// The bitmaps only bound the numbers held: they grow by half again at
// least (up to the largest lock number), so that locking records in
// ascending order does not copy the whole bitmap at every 32nd lock.
void TDataTable::GrowBitmapFor(TDataBitmap& Bitmap, std::int32_t Bit) {
  const std::int32_t count = Bitmap.BitCount();
  if (Bit <= count) return;
  const std::int64_t grown = static_cast<std::int64_t>(count) + count / 2;
  const std::int64_t limit = std::max<std::int64_t>(
      {GetDataEngine().RecordLockRange, GetDataEngine().SemaphoreLockRange, Bit});
  Bitmap.SetBitCount(static_cast<std::int32_t>(std::min(std::max<std::int64_t>(Bit, grown), limit)));
}

bool TDataTable::CheckForRecordLock(std::int32_t RecordNum) const {
  return FRecordLocks.BitSet(RecordNum);
}

bool TDataTable::CheckForTransactionRecordLock(std::int32_t RecordNum) const {
  return FTransactionRecordLocks.BitSet(RecordNum);
}

bool TDataTable::RecordIsLocked(std::int32_t RecordNum) const {
  return RecordNum != 0 && CheckForRecordLock(RecordNum);
}

// A record number without a lock byte (below 1, or beyond RecordLockRange,
// whose byte would belong to another lock) is refused at once: it could
// never be locked, and its bit would make the bitmaps grow without bound.
bool TDataTable::LockRecord(std::int32_t RecordToLock) {
  if (FTableLock || FTransactionTableLock) return false;
  if (RecordToLock < 1 || RecordToLock > GetDataEngine().RecordLockRange ||
      CheckForRecordLock(RecordToLock)) {
    RaiseTableError(TARVEL_RECLOCKFAILED);
  }
  bool result = false;
  if (!CheckForTransactionRecordLock(RecordToLock) && !IsRemote()) {
    // A record appended at the end that does not continue the deferred
    // run (the records between were appended by a cursor that takes no
    // locks, such as an exclusive one in the transaction): the run ends
    // here and its locks are taken now, so that the run never spans a
    // record that is not its own. Before the read lock, which a failure
    // would otherwise leave held.
    if (FDeferredAppendFirst != 0 && RecordToLock == PhysicalRecordsUsed() + 1 &&
        !DefersAppendedLock(RecordToLock)) {
      LockAppendedRecords();
    }
    const TDataSession* session = DataSession();
    const bool strict = session != nullptr && session->StrictChangeDetection();
    if (!strict) result = ReadLockTable();
    if (DefersAppendedLock(RecordToLock)) {
      if (FDeferredAppendFirst == 0) FDeferredAppendFirst = RecordToLock;
    } else {
      bool changes = false;
      if (!RetryLock([&] { return FDataFile->LockRecord(RecordToLock); },
                     strict ? nullptr : &changes)) {
        RaiseTableError(TARVEL_RECLOCKFAILED);
      }
      result = result || changes;
      if (FInTransaction) NoteTransactionRecordLock();
    }
    if (FInTransaction && RecordToLock == PhysicalRecordsUsed() + 1) FAppendedLast = RecordToLock;
  }
  GrowBitmapFor(FRecordLocks, RecordToLock);
  FRecordLocks.SetBit(RecordToLock);
  FTransactionRecordLocks.ClearBit(RecordToLock);
  return result;
}

bool TDataTable::KeepAppendedRecordLock(std::int32_t RecordToLock, bool& ChangesFound,
                                        bool ContinuesRun) {
  ChangesFound = false;
  // The number right after the one the call before joined: the record
  // before is the last appended, with its transaction bit set, as
  // DefersAppendedLock asks, and the session and the table are the same
  // remote or not. A lock bit of the new number itself takes the full way;
  // a number beyond a bitmap's count has no bit there.
  const bool continues =
      ContinuesRun && RecordToLock == FKeptAppendNext && !FTableLock && !FTransactionTableLock &&
      FInTransaction && RecordToLock == FAppendedLast + 1 &&
      RecordToLock == PhysicalRecordsUsed() + 1 &&
      (RecordToLock > FRecordLocks.BitCount() || !CheckForRecordLock(RecordToLock)) &&
      (RecordToLock > FTransactionRecordLocks.BitCount() ||
       !CheckForTransactionRecordLock(RecordToLock));
  FKeptAppendNext = 0;
  if (!continues) {
    // The table lock covers the record: neither call does anything.
    if (FTableLock || FTransactionTableLock) return true;
    if (!FInTransaction || IsRemote()) return false;
    if (RecordToLock < 1 || RecordToLock > GetDataEngine().RecordLockRange ||
        CheckForRecordLock(RecordToLock)) {
      return false;
    }
    // Locked and released earlier in this transaction: the pair leaves the
    // bits as they are.
    if (CheckForTransactionRecordLock(RecordToLock)) return true;
    if (!DefersAppendedLock(RecordToLock)) return false;
    const TDataSession* session = DataSession();
    FKeptAppendReads = session == nullptr || !session->StrictChangeDetection();
    FKeptAppendLimit = GetDataEngine().RecordLockRange;
  }
  if (FKeptAppendReads) ChangesFound = ReadLockTable();
  if (FDeferredAppendFirst == 0) FDeferredAppendFirst = RecordToLock;
  FAppendedLast = RecordToLock;
  if (RecordToLock > FTransactionRecordLocks.BitCount())
    GrowBitmapFor(FTransactionRecordLocks, RecordToLock);
  FTransactionRecordLocks.SetBit(RecordToLock);
  FKeptAppendNext = RecordToLock < FKeptAppendLimit ? RecordToLock + 1 : 0;
  return true;
}

void TDataTable::NoteTransactionRecordLock() {
  const std::int32_t threshold = GetDataEngine().RecordLockEscalation;
  if (threshold <= 0 || ++FLocksTowardEscalation < threshold || FReadOnly) return;
  FLocksTowardEscalation = 0;
  FEscalationTried = true;
  FDataFile->EscalateRecordLocks();
}

bool TDataTable::DefersAppendedLock(std::int32_t RecordToLock) const {
  return FInTransaction && FAppendedLast != 0 && RecordToLock == FAppendedLast + 1 &&
         RecordToLock == PhysicalRecordsUsed() + 1 &&
         (CheckForRecordLock(FAppendedLast) || CheckForTransactionRecordLock(FAppendedLast));
}

void TDataTable::LockAppendedRecords() {
  if (FDeferredAppendFirst == 0) return;
  if (!RetryLock([&] { return FDataFile->LockRecords(FDeferredAppendFirst, FAppendedLast); },
                 nullptr)) {
    RaiseTableError(TARVEL_RECLOCKFAILED);
  }
  FDeferredAppendFirst = 0;
}

void TDataTable::UnlockRecord(std::int32_t RecordToUnlock) {
  if (FTableLock || FTransactionTableLock) return;
  if (RecordToUnlock < 1 ||
      (!CheckForRecordLock(RecordToUnlock) && !CheckForTransactionRecordLock(RecordToUnlock))) {
    RaiseTableError(TARVEL_UNLOCKFAILED);
  }
  if (FInTransaction) {
    GrowBitmapFor(FTransactionRecordLocks, RecordToUnlock);
    FTransactionRecordLocks.SetBit(RecordToUnlock);
  } else if (IsRemote() || FDataFile->UnlockRecord(RecordToUnlock)) {
    FTransactionRecordLocks.ClearBit(RecordToUnlock);
  } else {
    RaiseTableError(TARVEL_UNLOCKFAILED);
  }
  FRecordLocks.ClearBit(RecordToUnlock);
}

bool TDataTable::LockTable() {
  if (FTableLock || FRecordLocks.TotalBitsSet() > 0 ||
      FTransactionRecordLocks.TotalBitsSet() > 0) {
    RaiseTableError(TARVEL_LOCKED);
  }
  bool newlyTaken = false;
  if (!FTransactionTableLock && !IsRemote()) {
    if (!RetryLock([&] { return FDataFile->LockTable(); }, nullptr)) {
      RaiseTableError(TARVEL_LOCKED);
    }
    newlyTaken = true;
  }
  bool result = false;
  if (newlyTaken && FDataTableLocks != nullptr) {
    const TLockStates states = FDataTableLocks->LockStates();
    if (!states.Contains(lsReadLocked) && !states.Contains(lsWriteLocked) &&
        !states.Contains(lsTransLocked)) {
      result = PerformChangeDetection();
    }
  }
  FTableLock = true;
  return result;
}

void TDataTable::UnlockTable() {
  if (!FTableLock && !FTransactionTableLock) RaiseTableError(TARVEL_UNLOCKFAILED);
  if (FInTransaction) {
    FTransactionTableLock = true;
  } else if (IsRemote() || FDataFile->UnlockTable()) {
    FTransactionTableLock = false;
  } else {
    RaiseTableError(TARVEL_UNLOCKFAILED);
  }
  FTableLock = false;
}

bool TDataTable::LockSemaphore(std::int32_t SemaphoreToLock) {
  if (SemaphoreToLock < 1 || SemaphoreToLock > GetDataEngine().SemaphoreLockRange) return false;
  if (!RetryLock([&] { return FDataFile->LockSemaphore(SemaphoreToLock); }, nullptr)) {
    return false;
  }
  GrowBitmapFor(FSemaphoreLocks, SemaphoreToLock);
  FSemaphoreLocks.SetBit(SemaphoreToLock);
  return true;
}

bool TDataTable::UnlockSemaphore(std::int32_t SemaphoreToUnlock) {
  if (SemaphoreToUnlock < 1 || SemaphoreToUnlock > GetDataEngine().SemaphoreLockRange) {
    return false;
  }
  if (!FDataFile->UnlockSemaphore(SemaphoreToUnlock)) return false;
  FSemaphoreLocks.ClearBit(SemaphoreToUnlock);
  return true;
}

void TDataTable::UnlockAll(bool TransactionLocks) {
  if (TransactionLocks && !FInTransaction) {
    // The transaction ended without a commit (a commit has taken them):
    // the records whose locks were deferred were never locked. Those kept
    // for the transaction go without a release; one a user still holds
    // takes its lock now, as it stays held after the transaction.
    for (std::int32_t n = FDeferredAppendFirst; n != 0 && n <= FAppendedLast; ++n) {
      FTransactionRecordLocks.ClearBit(n);
      if (CheckForRecordLock(n) && !FDataFile->LockRecord(n)) FRecordLocks.ClearBit(n);
    }
    FDeferredAppendFirst = 0;
    FAppendedLast = 0;
  }
  TDataBitmap& bitmap = TransactionLocks ? FTransactionRecordLocks : FRecordLocks;
  std::int32_t record = 0;
  if (TransactionLocks && !FInTransaction && !FTableLock && !FTransactionTableLock &&
      !IsRemote()) {
    // One pass from the highest record number down, one release per run of
    // consecutive numbers. Record n's byte is RecordLockByte - n, so this
    // goes up through the bytes: the kernel keeps a holder's locks sorted
    // by position and looks for the range to release from the lowest one,
    // where it then always finds it (in ascending record order every
    // release would walk past all the locks still held: quadratic in their
    // number). A run the file refuses goes record by record, which reports
    // the failing one.
    record = bitmap.BitCount() + 1;
    while (bitmap.PriorBitSet(record)) {
      std::int32_t first = record;
      while (first > 1 && bitmap.BitSet(first - 1)) --first;
      if (FDataFile->UnlockRecords(first, record)) {
        for (std::int32_t n = first; n <= record; ++n) {
          FTransactionRecordLocks.ClearBit(n);
          FRecordLocks.ClearBit(n);
        }
      } else {
        for (std::int32_t n = record; n >= first; --n) UnlockRecord(n);
      }
      record = first;
    }
  } else if (!(TransactionLocks && FInTransaction)) {
    while (bitmap.NextBitSet(record)) UnlockRecord(record);
  }
  if (TransactionLocks && !FInTransaction) {
    FLocksTowardEscalation = 0;
    if (FEscalationTried && !IsRemote()) FDataFile->GiveBackRecordLocks();
    FEscalationTried = false;
  }
  // Back in its transaction (a commit that keeps the locks): UnlockRecord
  // of a kept record would only set its bit in FTransactionRecordLocks
  // again (no record is in both bitmaps), so the walk over every kept
  // record, at every intermediate commit of a long statement, is skipped.
  if (TransactionLocks ? FTransactionTableLock : FTableLock) UnlockTable();
}

void TDataTable::UnlockAllSemaphores() {
  std::int32_t semaphore = 0;
  while (FSemaphoreLocks.NextBitSet(semaphore)) {
    if (!UnlockSemaphore(semaphore)) FSemaphoreLocks.ClearBit(semaphore);
  }
}

namespace {

// The coarse clock: read at every row, it must cost next to nothing, and
// its resolution (a few milliseconds) is fine enough for looking at the
// writers.
std::int64_t HoldClockMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool TDataTable::ReadLockTable() {
  if (FDataTableLocks == nullptr || FTableLock) return false;
  if (!FDataTableLocks->ReadLock()) return false;
  try {
    return PerformChangeDetection();
  } catch (...) {
    // Nothing may be read under a lock whose journal check failed.
    try {
      FDataTableLocks->ReadUnlock();
    } catch (const ETarvelEngineError&) {
    }
    throw;
  }
}

void TDataTable::ReadUnlockTable() {
  if (FDataTableLocks == nullptr || FTableLock) return;
  if (ReadLockHeld()) {
    // A scope's hold alone (no reader holding it between its rows, which
    // lets writers through itself): here, where the lock would have been
    // dropped, an announced writer of another session gets it dropped,
    // and the scope goes on with a lock per operation.
    if (FScopeHold && FReadHolds == 1) {
      const std::int64_t now = HoldClockMs();
      if (now - FReadHoldCheckedAt < kReadHoldCheckMs) return;
      FReadHoldCheckedAt = now;
      if (!FDataTableLocks->WriterAnnounced()) return;
      FScopeHold = false;
      FReadHolds = 0;
      FDataTableLocks->ReadUnlock();
    }
    return;
  }
  if (FReadScopes > 0 && !FScopeHoldTaken && FReadHolds == 0 &&
      FDataTableLocks->LockStates().Contains(lsReadLocked)) {
    // The scope's first unlock: the lock stays until the scope ends.
    FScopeHold = true;
    FScopeHoldTaken = true;
    FReadHolds = 1;
    FReadHoldYielded = false;
    FReadHoldCheckedAt = HoldClockMs();
    return;
  }
  FDataTableLocks->ReadUnlock();
}


bool TDataTable::HoldReadLock() {
  if (++FReadHolds > 1) return false;
  FReadHoldYielded = false;
  FReadHoldCheckedAt = HoldClockMs();
  try {
    return ReadLockTable();
  } catch (...) {
    --FReadHolds;
    throw;
  }
}

bool TDataTable::LetWritersThrough() {
  if (FReadHolds == 0 || FDataTableLocks == nullptr || FTableLock) return false;
  const std::int64_t now = HoldClockMs();
  if (now - FReadHoldCheckedAt < kReadHoldCheckMs) return false;
  FReadHoldCheckedAt = now;
  if (!FReadHoldYielded) {
    // Only a lock this hold keeps is given up: a writer's or a
    // transaction's own locks need none and are left alone.
    if (!FDataTableLocks->LockStates().Contains(lsReadLocked)) return false;
    if (!FDataTableLocks->WriterAnnounced()) return false;
    FReadHoldYielded = true;
    FDataTableLocks->ReadUnlock();
    return false;
  }
  if (FDataTableLocks->WriterAnnounced()) return false;
  FReadHoldYielded = false;
  return ReadLockTable();
}

void TDataTable::ReleaseReadLock() {
  if (FReadHolds == 0) return;
  if (--FReadHolds > 0) return;
  FReadHoldYielded = false;
  ReadUnlockTable();
}

void TDataTable::EndReadScope() {
  if (FReadScopes == 0 || --FReadScopes > 0) return;
  FScopeHoldTaken = false;
  if (!FScopeHold) return;
  FScopeHold = false;
  ReleaseReadLock();
}

bool TDataTable::WriteLockTable() {
  // A write lock announces a change, which a read-only table can never
  // write: refused here, before the change is made.
  if (FReadOnly && !IsRemote()) RaiseTableError(ReadOnlyError());
  if (FDataTableLocks == nullptr || FTableLock) return false;
  if (!FDataTableLocks->WriteLock(!FInTransaction)) return false;
  try {
    return PerformChangeDetection();
  } catch (...) {
    try {
      FDataTableLocks->WriteUnlock(!FInTransaction);
    } catch (const ETarvelEngineError&) {
    }
    throw;
  }
}

void TDataTable::WriteUnlockTable() {
  if (FDataTableLocks == nullptr || FTableLock) return;
  FDataTableLocks->WriteUnlock(!FInTransaction);
}

}  // namespace tarvel
