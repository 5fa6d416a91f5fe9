// TDataCursor: flushing, change detection and the cursor's record, table
// and semaphore locks.
//
// Change detection. The cursor remembers the shared table's data, index and
// BLOB update stamps as it last saw them. When another user's change moved
// them (seen by the shared table when it takes a lock and re-reads the data
// header), the cursor recomputes its range and filters and re-finds its
// current record (RefreshAfterChange) before it reads on. Exclusive and
// marked read-only cursors take no table locks and never look.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

using cursorcalls::RemoteCall;

// ---- buffers ------------------------------------------------------------------------------

void TDataCursor::FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader,
                               bool ForceIndexHeader, bool ForceBlobHeader) {
  // A remote cursor sends its 4-byte id and then the five flags as one byte each, in the order of
  // the list, so that order is part of the request.
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_FLUSHBUFFERS,
        [&] {
          Pack(&FRemoteID, 4);
          for (bool flag : {ForceFlush, AdjustBuffers, ForceDataHeader, ForceIndexHeader,
                            ForceBlobHeader}) {
            std::uint8_t byte = flag ? 1 : 0;
            Pack(&byte, 1);
          }
        },
        [] {});
  } else if (ForceFlush || !FExclusive) {
    FDataTable->FlushBuffers(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader,
                             false);
  } else {
    // An exclusive cursor that isn't forced skips the table's flush and only brings the header
    // stamps up to date.
    FDataTable->UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
  }
  // Takes over stamps moved by this flush. Otherwise the next PerformChangeDetection would take
  // the cursor's own flush for another user's change.
  SynchLastUpdateStamps();
}

void TDataCursor::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  FDataTable->FreeBuffers(AdjustBuffers, ReadHeaders, ReadIndexes);
}

void TDataCursor::FlushOSBuffers() {
  if (IsRemote()) {
    RemoteCall(*this, REQUEST_FLUSHOSBUFFERS, [&] { Pack(&FRemoteID, 4); }, [] {});
    return;
  }
  FDataTable->FlushOSBuffers();
}

// ---- change detection -----------------------------------------------------------------------

void TDataCursor::SynchLastUpdateStamps() {
  FLastDataUpdateStamp = FDataTable->LastDataUpdateStamp();
  FLastIndexUpdateStamp = FDataTable->LastIndexUpdateStamp();
  FLastBlobUpdateStamp = FDataTable->LastBlobUpdateStamp();
}

bool TDataCursor::PerformChangeDetection() {
  if (TakesNoLocks()) return false;
  // Compares values already in memory and reads no file. Any difference counts, whichever stamp is
  // higher. A flush through another cursor on the same shared table shows here too, since it moves
  // the table's stamps but not this cursor's copies.
  return FLastDataUpdateStamp != FDataTable->LastDataUpdateStamp() ||
         FLastIndexUpdateStamp != FDataTable->LastIndexUpdateStamp() ||
         FLastBlobUpdateStamp != FDataTable->LastBlobUpdateStamp();
}

void TDataCursor::RefreshAfterChange() {
  // The stamps come first: a change check made while the next two steps run then finds them equal
  // and starts no second refresh.
  SynchLastUpdateStamps();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::RefreshIfChanged() {
  // This flag silences only this lazy check; the lock methods below compare the stamps whatever it
  // says.
  if (FNoCursorChangeDetection) return;
  if (PerformChangeDetection()) RefreshAfterChange();
}

void TDataCursor::CheckForChanges() {
  const TDataSession* session = DataSession();
  // Strict detection takes a real read lock, which this method does not give back; that is left to
  // the end of the operation. Lazy detection, also used without a session, only compares stamps in
  // memory, so another process's appends can stay unseen until a later lock.
  if (session != nullptr && session->StrictChangeDetection()) ReadLockTable();
  else RefreshIfChanged();
}

void TDataCursor::ForceRefresh() { RefreshAfterChange(); }

void TDataCursor::Refresh() {
  if (IsRemote()) {
    RemoteCall(*this, REQUEST_REFRESH, [&] { PackPositionBlock(); }, [&] { UnpackCursorInfo(); });
    return;
  }
  // The lock is taken for its side effect: ReadLockTable refreshes the cursor if anything changed.
  // A cursor that takes no locks gets no refresh here; ForceRefresh does it unconditionally.
  ReadLockTable();
  ReadUnlockTable();
}

// ---- table read and write locks ---------------------------------------------------------------

void TDataCursor::ReadLockTable() {
  if (TakesNoLocks()) return;
  const bool changed = FDataTable->ReadLockTable();
  // "changed" covers only what this lock found. The stamps catch a change the shared table met
  // earlier: with the table at 8 and this cursor still at 7, it refreshes though the lock reports
  // nothing. An active unbound callback filter forces a refresh at every read lock, even with
  // equal stamps.
  if (changed || PerformChangeDetection() || HasActiveUnboundCallbackFilter()) RefreshAfterChange();
}

void TDataCursor::ReadUnlockTable() {
  if (TakesNoLocks()) return;
  FDataTable->ReadUnlockTable();
}

// Hands the change answer to the caller instead of refreshing. False can also mean that no lock
// was taken.
bool TDataCursor::InternalReadLockTable() {
  if (TakesNoLocks()) return false;
  return FDataTable->ReadLockTable();
}

void TDataCursor::HoldReadLock() {
  if (!FIsOpen || IsRemote() || TakesNoLocks()) return;
  FDataTable->HoldReadLock();
}

void TDataCursor::LetWritersThrough() {
  if (!FIsOpen || IsRemote() || TakesNoLocks()) return;
  FDataTable->LetWritersThrough();
}

void TDataCursor::ReleaseReadLock() {
  if (!FIsOpen || IsRemote() || TakesNoLocks()) return;
  FDataTable->ReleaseReadLock();
}

bool TDataCursor::BeginReadScope() {
  // The caller should end the scope only after true: EndReadScope checks just for a table, so it
  // would reach the table even where no scope was begun here.
  if (!FIsOpen || IsRemote() || TakesNoLocks() || FDataTable == nullptr) return false;
  FDataTable->BeginReadScope();
  return true;
}

void TDataCursor::EndReadScope() {
  if (FDataTable != nullptr) FDataTable->EndReadScope();
}

void TDataCursor::WriteLockTable() {
  if (TakesNoLocks()) return;
  const bool changed = FDataTable->WriteLockTable();
  // Refreshes before the caller writes, so the write starts from the re-found record.
  if (changed || PerformChangeDetection()) RefreshAfterChange();
}

void TDataCursor::WriteUnlockTable() {
  if (TakesNoLocks()) return;
  FDataTable->WriteUnlockTable();
}

// ---- record and table locks ----------------------------------------------------------------------

void TDataCursor::LockRecord(std::int32_t RecordToLock) {
  if (TakesNoLocks()) return;
  if (IsRemote()) {
    FDataTable->LockRecord(RecordToLock);
    return;
  }
  // Zero means the current record, settled before the lock because the refresh below may
  // reposition the cursor.
  if (RecordToLock == 0) RecordToLock = PhysicalRecordNumber();
  const bool changed = FDataTable->LockRecord(RecordToLock);
  if (changed || PerformChangeDetection()) RefreshAfterChange();
}

void TDataCursor::UnlockRecord(std::int32_t RecordToUnlock, bool NoRemoteCall) {
  if (TakesNoLocks()) return;
  if (IsRemote() && !NoRemoteCall) {
    RemoteCall(
        *this, REQUEST_UNLOCKRECORD,
        [&] {
          PackPositionBlock();
          Pack(&RecordToUnlock, 4);
        },
        [] {});
  }
  // Zero is settled afresh here: after LockRecord(0) on record 7 and a move to 9, UnlockRecord(0)
  // releases 9. Pass the number if the cursor may have moved. A remote cursor hands zero on
  // unchanged.
  if (!IsRemote() && RecordToUnlock == 0) RecordToUnlock = PhysicalRecordNumber();
  FDataTable->UnlockRecord(RecordToUnlock);
}

void TDataCursor::LockTable() {
  if (TakesNoLocks()) return;
  if (IsRemote()) {
    // The server is asked first, and its reply updates the cursor, so this branch needs no stamp
    // check.
    RemoteCall(*this, REQUEST_LOCKTABLE, [&] { Pack(&FRemoteID, 4); },
                  [&] { UnpackCursorInfo(); });
    FDataTable->LockTable();
    return;
  }
  const bool changed = FDataTable->LockTable();
  if (changed || PerformChangeDetection()) RefreshAfterChange();
}

void TDataCursor::UnlockTable() {
  if (TakesNoLocks()) return;
  if (IsRemote())
    RemoteCall(*this, REQUEST_UNLOCKTABLE, [&] { Pack(&FRemoteID, 4); }, [] {});
  FDataTable->UnlockTable();
}

bool TDataCursor::RecordIsLocked() {
  return FDataTable->RecordIsLocked(IsRemote() ? FCurRecordNumber : PhysicalRecordNumber());
}

bool TDataCursor::TableIsLocked() const { return FDataTable->TableIsLocked(); }

// Semaphores work for every cursor, exclusive or not.
bool TDataCursor::LockSemaphore(std::int32_t SemaphoreToLock) {
  if (!IsRemote()) return FDataTable->LockSemaphore(SemaphoreToLock);
  std::uint8_t answer = 0;
  RemoteCall(
      *this, REQUEST_LOCKSEMAPHORE,
      [&] {
        Pack(&FRemoteID, 4);
        Pack(&SemaphoreToLock, 4);
      },
      [&] {
        // A reply without its answer byte raises an error, so it can't pass for a semaphore that
        // was refused.
        if (Unpack(&answer, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      });
  return answer != 0;
}

bool TDataCursor::UnlockSemaphore(std::int32_t SemaphoreToUnlock) {
  if (!IsRemote()) return FDataTable->UnlockSemaphore(SemaphoreToUnlock);
  std::uint8_t answer = 0;
  RemoteCall(
      *this, REQUEST_UNLOCKSEMAPHORE,
      [&] {
        Pack(&FRemoteID, 4);
        Pack(&SemaphoreToUnlock, 4);
      },
      [&] {
        if (Unpack(&answer, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      });
  return answer != 0;
}

}  // namespace tarvel
