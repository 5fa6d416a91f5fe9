// TDataCursor: positioning at either end and by record number, and the record reads (current,
// next, prior) with their result codes: 0 success, 8705 TARVEL_BOF,
// 8706 TARVEL_EOF, 8709 TARVEL_NOCURRREC, returned rather than raised.
//
// Every local read starts with CheckForChanges and ends with
// ReadUnlockTable on all paths. Remote cursors send one request and take
// the cursor information from the reply.

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"

namespace tarvel {

using cursorcalls::LocalRead;
using cursorcalls::RemoteCall;

// A page fetch that misses the cache takes the table read lock and keeps
// it: the closing ReadUnlockTable gives it back, so that no read lock
// outlives the call (a writer of another process waits for every read
// slot, and this cursor's next write would wait for that writer).
void TDataCursor::SetToBegin() {
  if (IsRemote()) {
    RemoteCall(*this, REQUEST_SETTOBEGIN, [&] { Pack(&FRemoteID, 4); }, [&] { UnpackCursorInfo(); });
    return;
  }
  LocalRead(*this, [&] {
    MoveToFirst();
    RefreshCurrentRecord(1);
    VerifyCurrentRecord(1);
    MoveBy(-1);
    RefreshCurrentRecord(2);
    VerifyCurrentRecord(2);
    return 0;
  });
}

void TDataCursor::SetToEnd() {
  if (IsRemote()) {
    RemoteCall(*this, REQUEST_SETTOEND, [&] { Pack(&FRemoteID, 4); }, [&] { UnpackCursorInfo(); });
    return;
  }
  LocalRead(*this, [&] {
    MoveToLast();
    RefreshCurrentRecord(2);
    VerifyCurrentRecord(2);
    MoveBy(1);
    RefreshCurrentRecord(1);
    VerifyCurrentRecord(1);
    return 0;
  });
}

bool TDataCursor::SetToRecordNumber(std::int32_t Value) {
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_SETTORECNO,
        [&] {
          // The handle and the number: the server positions from nothing
          // of the client's own position.
          Pack(&FRemoteID, 4);
          Pack(&Value, 4);
        },
        [&] { UnpackCursorInfo(); });
    return true;
  }
  return LocalRead(*this, [&] {
    SetToSequenceNumber(Value);
    RefreshCurrentRecord(1);
    VerifyCurrentRecord(1);
    return RecordNumber() == Value;
  });
}

// The result of a read of the current record: the record or a zero buffer.
static std::uint16_t CopyOrClear(TDataCursor& Cursor, std::uint8_t* RecordBuffer,
                                 std::uint16_t Result) {
  if (RecordBuffer == nullptr) return Result;
  if (Result == 0) std::memcpy(RecordBuffer, Cursor.CurrentRecordBuffer(), Cursor.RecordSize());
  else std::memset(RecordBuffer, 0, Cursor.RecordSize());
  return Result;
}

std::uint16_t TDataCursor::GetCurrentRecord(std::uint8_t* RecordBuffer, bool LockIt) {
  if (IsRemote()) {
    std::uint16_t result = 0;
    RemoteCall(
        *this, REQUEST_GETCURRECORD,
        [&] {
          PackPositionBlock();
          Pack(RecordBuffer, FRecordSize);
          const std::uint8_t lock = LockIt ? 1 : 0;
          Pack(&lock, 1);
        },
        [&] {
          if (Unpack(&result, 2) != 2) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          UnpackCursorInfo();
          Unpack(RecordBuffer, FRecordSize);
        });
    if (result == 0 && LockIt && DataSession()->LockProtocol() == lpPessimistic)
      FDataTable->LockRecord(FCurRecordNumber);
    return result;
  }
  // Read as the current record, the record the cursor moved to is its
  // position from now on.
  FGapSide = 0;
  return LocalRead(*this, [&]() -> std::uint16_t {
    if (LockIt) {
      FLastRecord->Copy(*FCurrentRecord);
      const bool pessimistic = DataSession()->LockProtocol() == lpPessimistic;
      // The record locked is released by its number: the lock may find the
      // table changed and move the cursor to another record.
      const std::int32_t locked = pessimistic ? PhysicalRecordNumber() : 0;
      if (pessimistic) LockRecord(locked);
      if (!FExclusive) {
        const bool same = GetRecordHash(RecordBuffer) == GetRecordHash(FCurrentRecord->Buffer()) &&
                          GetRecordStatus(FCurrentRecord->Buffer()) != kRecordDeleted;
        if (!same) {
          if (pessimistic) UnlockRecord(locked, false);
          RaiseCursorError(TARVEL_KEYORRECDELETED);
        }
      }
    }
    if (FBOF && FEOF) return CopyOrClear(*this, RecordBuffer, TARVEL_NOCURRREC);
    if (FBOF) return CopyOrClear(*this, RecordBuffer, TARVEL_BOF);
    if (FEOF) return CopyOrClear(*this, RecordBuffer, TARVEL_EOF);
    return CopyOrClear(*this, RecordBuffer, 0);
  });
}

// Next and prior read FRecordsToRead records per request; the whole reply
// is kept as the local copy and each call takes one record from it: the
// result, the cursor information and the record. A request is sent only
// when the copy is used up or the cursor's last request was another one.
static std::uint16_t RemoteStep(TDataCursor& Cursor, std::uint16_t Code, std::uint8_t* RecordBuffer) {
  if (Cursor.NeedRemoteRead(Code)) {
    RemoteCall(
        Cursor, Code,
        [&] {
          Cursor.PackPositionBlock();
          const std::int32_t count = std::max<std::int32_t>(1, Cursor.RecordsToRead());
          Cursor.Pack(&count, 4);
        },
        [&] { Cursor.CopyReplyToLocalBuffer(); });
  }
  std::uint16_t result = 0;
  if (Cursor.LocalUnpack(&result, 2) != 2) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  Cursor.LocalUnpackCursorInfo();
  if (result != 0 || RecordBuffer == nullptr) {
    Cursor.LocalSkip();
    if (RecordBuffer != nullptr) std::memset(RecordBuffer, 0, Cursor.RecordSize());
    return result;
  }
  if (Cursor.LocalUnpack(RecordBuffer, Cursor.RecordSize()) != Cursor.RecordSize())
    GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  return result;
}

// A step read in Direction: whether it goes on from where the last one
// of that direction left the cursor (see RecordsAhead) while it runs, and
// where it leaves the cursor once done.
class TDataCursor::TStepRead {
 public:
  TStepRead(TDataCursor& Cursor, std::uint8_t Direction) : FCursor(Cursor), FDirection(Direction) {
    FCursor.FStepReading = !FCursor.FBOF && !FCursor.FEOF &&
                                   FCursor.FLastStepDirection == Direction &&
                                   FCursor.FLastStepSequence == FCursor.FSequenceNumber
                               ? Direction
                               : 0;
  }
  ~TStepRead() {
    FCursor.FStepReading = 0;
    FCursor.FLastStepDirection = FDirection;
    FCursor.FLastStepSequence = FCursor.FSequenceNumber;
  }
  TStepRead(const TStepRead&) = delete;
  TStepRead& operator=(const TStepRead&) = delete;

 private:
  TDataCursor& FCursor;
  std::uint8_t FDirection;
};

std::uint16_t TDataCursor::GetNextRecord(std::uint8_t* RecordBuffer) {
  if (IsRemote()) return RemoteStep(*this, REQUEST_GETNEXTRECORD, RecordBuffer);
  return LocalRead(*this, [&] {
    const TStepRead step(*this, 1);
    if (FBOF) MoveToFirst();
    else MoveBy(1);
    RefreshCurrentRecord(1);
    VerifyCurrentRecord(1);
    return CopyOrClear(*this, RecordBuffer, FEOF ? TARVEL_EOF : 0);
  });
}

bool TDataCursor::StepPastLastShown() {
  if (IsRemote() || !IsPhysicalNavigation() || !FFiltersInEffect || FBOF || FEOF ||
      FGapSide != 0 || FCurRecordNumber < 1)
    return false;
  if (!TakesNoLocks()) {
    if (PerformChangeDetection()) return false;
    const TDataSession* session = DataSession();
    if (session != nullptr && session->StrictChangeDetection() && !FDataTable->ReadLockHeld())
      return false;
  }
  std::int32_t bit = FCurRecordNumber;
  if (RecordCount() == 0 || FFilterBitmap.NextBitSet(bit)) return false;
  const TStepRead step(*this, 1);
  FEOF = true;
  return true;
}

std::uint16_t TDataCursor::GetPriorRecord(std::uint8_t* RecordBuffer) {
  if (IsRemote()) return RemoteStep(*this, REQUEST_GETPRIORRECORD, RecordBuffer);
  return LocalRead(*this, [&] {
    const TStepRead step(*this, 2);
    if (FEOF) MoveToLast();
    else MoveBy(-1);
    RefreshCurrentRecord(2);
    VerifyCurrentRecord(2);
    return CopyOrClear(*this, RecordBuffer, FBOF ? TARVEL_BOF : 0);
  });
}

}  // namespace tarvel
