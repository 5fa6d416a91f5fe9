/*
 * Turns stream calls into BLOB calls on the dataset's cursor, passing the field number, record
 * buffer and current position each time. The constructor binds the buffer and settles whether
 * writing is allowed; the later methods rely on those flags and do no state checks of their own.
 * The destructor uses the modified flag to choose between releasing the BLOB and leaving it open
 * for the record, then announces the change.
 */
#include "engine/components/TarvelBlobStream.h"

#include <algorithm>
#include <limits>

#include "engine/components/TarvelBaseDataSet.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/DBError.h"

namespace tarvel {

using data::TBlobStreamMode;
using data::TDataSetState;

namespace {
constexpr std::uint8_t kEngineRead = 1;
constexpr std::uint8_t kEngineReadWrite = 2;

bool EditingState(TDataSetState State) {
  return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert || State == TDataSetState::dsSetKey;
}

// In these states the BLOB is opened and freed by each stream, whatever the field's Modified flag
// says; constructor and destructor must use the same test to stay paired.
bool OwnBufferState(TDataSetState State) {
  return State == TDataSetState::dsFilter || State == TDataSetState::dsOldValue;
}

// A 64-bit position or count as the engine takes it: values outside its
// 32-bit range become -1, which the engine refuses (9998) as it refuses
// any negative value.
std::int32_t EngineValue(std::int64_t Value) {
  // A plain cast would wrap: 4294967301 would turn into 5, a valid but wrong position.
  if (Value < std::numeric_limits<std::int32_t>::min() || Value > std::numeric_limits<std::int32_t>::max())
    return -1;
  return static_cast<std::int32_t>(Value);
}
}  // namespace

TTarvelBlobStream::TTarvelBlobStream(data::TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field),
      FDataSet(dynamic_cast<TTarvelBaseDataSet*>(Field->DataSet())),
      FFieldNo(static_cast<std::uint16_t>(Field->FieldNo())) {
  if (FDataSet == nullptr) throw data::EInvalidCast();
  // Leaves FOpened false, which turns every later read, write and seek into a no-op returning 0.
  if (!FDataSet->GetActiveRecordBuffer(FBuffer)) return;
  const TDataSetState state = FDataSet->State();
  if (OwnBufferState(state) || !FField->Modified) {
    std::uint8_t engineMode = kEngineRead;
    if (Mode != TBlobStreamMode::bmRead) {
      if (FField->ReadOnly()) data::DatabaseErrorFmt(data::SFieldReadOnly, {FField->DisplayName()}, FDataSet);
      // The two kinds of dataset differ outside an edit: this one raises an error, others fall
      // back to reading.
      if (dynamic_cast<TTarvelDataSet*>(FDataSet) != nullptr) {
        if (!EditingState(state)) data::DatabaseError(SNotEditingTable, FDataSet);
        engineMode = kEngineReadWrite;
      } else if (EditingState(state)) {
        engineMode = kEngineReadWrite;
      } else {
        Mode = TBlobStreamMode::bmRead;  // a record shown outside an edit only reads
      }
    }
    if (Engine()) {
      std::int32_t size = 0;
      FDataSet->Handle()->OpenBlob(FFieldNo, FBuffer, engineMode, false, false, size, false);
    }
    FReadOnly = engineMode == kEngineRead;
  }
  FOpened = true;
  // Must follow FOpened = true, since Truncate does nothing on an unopened stream. The position is
  // still 0, so the whole BLOB goes, and the field counts as modified even if nothing is written
  // afterwards.
  if (Mode == TBlobStreamMode::bmWrite) Truncate();
}

TTarvelBlobStream::~TTarvelBlobStream() {
  if (FOpened) {
    // Set before the test below, so that a BLOB changed during an edit fails it and is not freed.
    if (FModified) FField->Modified = true;
    if ((OwnBufferState(FDataSet->State()) || !FField->Modified) && Engine()) {
      try {
        FDataSet->Handle()->FreeBlob(FFieldNo, FBuffer, false, false);
      } catch (...) {
        // A destructor does not raise; the BLOB's use is dropped with the cursor.
      }
    }
  }
  if (FModified) {
    try {
      FDataSet->DataEvent(data::TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(FField));
    } catch (...) {
      // Destructors are noexcept by default, so an exception escaping from a field-change handler
      // would end the program.
      FDataSet->InternalHandleException();
    }
  }
}

bool TTarvelBlobStream::Engine() const { return FDataSet->Handle() != nullptr; }

std::int64_t TTarvelBlobStream::Read(void* Buffer, std::int64_t Count) {
  if (!FOpened) return 0;
  std::int32_t actual = 0;
  if (Engine())
    FDataSet->Handle()->GetBlob(FFieldNo, FBuffer, EngineValue(FPosition), Buffer,
                                static_cast<std::int32_t>(std::min<std::int64_t>(
                                    Count, std::numeric_limits<std::int32_t>::max())),
                                actual, false);
  // Moves by what was delivered, not by Count, so a short read leaves the position right after the
  // last byte received.
  FPosition += actual;
  return actual;
}

std::int64_t TTarvelBlobStream::Write(const void* Buffer, std::int64_t Count) {
  if (!FOpened || FReadOnly) return 0;
  if (Engine())
    FDataSet->Handle()->PutBlob(FFieldNo, FBuffer, EngineValue(FPosition), Buffer, EngineValue(Count), false);
  FPosition += Count;
  FModified = true;
  return Count;
}

std::int64_t TTarvelBlobStream::Seek(std::int64_t Offset, data::TSeekOrigin Origin) {
  if (!FOpened) return 0;
  switch (Origin) {
    case data::TSeekOrigin::soFromBeginning: FPosition = Offset; break;
    case data::TSeekOrigin::soFromCurrent: FPosition += Offset; break;
    // Offset is added to the size, so it is normally negative: -10 on a 100-byte BLOB gives 90.
    case data::TSeekOrigin::soFromEnd: FPosition = Offset + GetBlobSize(); break;
  }
  return FPosition;
}

void TTarvelBlobStream::SetSize(std::int64_t NewSize) {
  if (!FOpened || FReadOnly) return;
  const std::int32_t current = GetBlobSize();
  if (NewSize > current) {
    // Growing is a write of zero bytes at the new end: from 10 to 25 it passes position 25, no
    // buffer and count 0.
    if (Engine()) FDataSet->Handle()->PutBlob(FFieldNo, FBuffer, EngineValue(NewSize), nullptr, 0, false);
    FModified = true;
  } else if (NewSize < current) {
    if (Engine()) FDataSet->Handle()->TruncateBlob(FFieldNo, FBuffer, EngineValue(NewSize), false);
    FModified = true;
  }
}

void TTarvelBlobStream::Truncate() {
  if (!FOpened || FReadOnly) return;
  if (Engine()) FDataSet->Handle()->TruncateBlob(FFieldNo, FBuffer, EngineValue(FPosition), false);
  FModified = true;
}

std::int32_t TTarvelBlobStream::GetBlobSize() {
  std::int32_t size = 0;
  if (FOpened && Engine()) FDataSet->Handle()->GetBlobSize(FFieldNo, FBuffer, size, false);
  return size;
}

}  // namespace tarvel
