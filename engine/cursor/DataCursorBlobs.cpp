// TDataCursor: BLOB handles. A record buffer of the cursor holds, in an
// open BLOB field, the negated handle of one of the cursor's BLOB buffers
// (FBlobBuffers, at most kMaxOpenBlobs). This file opens and frees the
// buffers and does the byte operations on them; loading and writing the
// block chains and the bulk steps of record editing are in
// DataCursorBlobChains.cpp.
//
// BLOB field in a record (1 + 8 bytes at the field's Offset):
//
//   Offset Width Content
//   0      1     not-null byte
//   1      4     > 0 first block of the chain; 0 no chain; < 0 the negated
//                handle of an open buffer (only inside the cursor's own
//                record buffers, never in the file)
//   5      4     the BLOB's signature (the first block carries the same)
//
// Handles: positive, taken from a per-cursor counter that skips the
// handles of open buffers, so two open buffers never share one.

#include <cstring>
#include <limits>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// The field's integers start one byte after its Offset, so nothing guarantees them four-byte
// alignment. Copying the bytes avoids a misaligned read, and the value keeps the machine's own
// byte order.
std::int32_t BlobReadInt32(const std::uint8_t* Bytes) {
  std::int32_t value;
  std::memcpy(&value, Bytes, 4);
  return value;
}

}  // namespace

// ---- fields and handles ---------------------------------------------------------------------

const TFieldDefinition& TDataCursor::BlobField(std::uint16_t FieldNum, bool UsePhysicalFields) {
  // The two field lists place fields differently, so the definition and the record size it is
  // checked against must come from the same list. Callers that add Offset to a record pointer rely
  // on this check and on the type test below.
  const TFieldDefinition* definition =
      UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  const TFieldDefinition& field =
      CheckedField(definition, UsePhysicalFields ? FDataTable->RecordSize() : FRecordSize);
  if (field.DataType != dtBlob)
    RaiseCursorError(TARVEL_INVALIDBLOBHANDLE,
                     GetShortString(field.FieldName, kMaxFieldNameLength));
  return field;
}

// The counter moves on before the candidate is tested, so a handle still held by a long-open
// buffer is passed over. With 7 open and the counter at 7, the loop rejects 7 and returns 8,
// leaving the counter at 9. After 2147483647 it restarts at 1, because 0 and negative values
// cannot be handles.
std::int32_t TDataCursor::NewBlobHandle() {
  for (;;) {
    const std::int32_t handle = FNextBlobHandle;
    FNextBlobHandle =
        handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
    std::int32_t pos = -1;
    if (!ValidBlobBufferHandle(handle, pos)) return handle;
  }
}

// Searches the open buffers one by one for a positive handle. The position it reports holds only
// until the next erase from FBlobBuffers, since later entries then move down.
bool TDataCursor::ValidBlobBufferHandle(std::int32_t BlobHandle,
                                        std::int32_t& BlobBufferPos) const {
  BlobBufferPos = -1;
  if (BlobHandle <= 0) return false;
  for (std::size_t i = 0; i < FBlobBuffers.size(); ++i)
    if (FBlobBuffers[i]->Handle() == BlobHandle) {
      BlobBufferPos = static_cast<std::int32_t>(i);
      return true;
    }
  return false;
}

// BlobHandle goes in as the record field holds it and comes out positive: -7 becomes 7, with the
// position of that buffer. Zero and block numbers are refused, so a BLOB that has a chain but was
// not opened fails here.
void TDataCursor::CheckBlobHandle(std::int32_t& BlobHandle, std::int32_t& BlobBufferPos) const {
  BlobBufferPos = -1;
  // The smallest integer has no positive counterpart: never a handle.
  if (BlobHandle >= 0 || BlobHandle == std::numeric_limits<std::int32_t>::min())
    RaiseCursorError(TARVEL_INVALIDBLOBHANDLE);
  BlobHandle = -BlobHandle;
  if (!ValidBlobBufferHandle(BlobHandle, BlobBufferPos)) RaiseCursorError(TARVEL_INVALIDBLOBHANDLE);
}

// Answers false where OpenBlobBuffer would raise, which lets the bulk loops skip fields that hold
// a block number or 0. A field that is not a BLOB still raises, through BlobField.
bool TDataCursor::ValidBlobHandle(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                                  bool UsePhysicalFields) {
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  const std::int32_t value = BlobReadInt32(RecordBuffer + field.Offset + 1);
  if (value >= 0 || value == std::numeric_limits<std::int32_t>::min()) return false;
  std::int32_t pos = -1;
  return ValidBlobBufferHandle(-value, pos);
}

// Finds a buffer that is already open; it loads nothing and leaves the use count alone. The
// reference survives growth of FBlobBuffers because the list holds pointers, but it dies when that
// entry is erased.
TBlobBuffer& TDataCursor::OpenBlobBuffer(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                                         bool UsePhysicalFields, std::int32_t* Position) {
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  std::int32_t handle = BlobReadInt32(RecordBuffer + field.Offset + 1);
  std::int32_t pos = -1;
  CheckBlobHandle(handle, pos);
  if (Position != nullptr) *Position = pos;
  return *FBlobBuffers[static_cast<std::size_t>(pos)];
}

// ---- open and free --------------------------------------------------------------------------

void TDataCursor::OpenBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::uint8_t Mode,
                           bool UsePhysicalFields, bool SystemBlob, std::int32_t& NewSize,
                           bool NoRemoteCall) {
  // A remote cursor goes straight to the open, without the change check and the read unlock that a
  // local one needs.
  if (IsRemote()) {
    InternalOpenBlob(FieldNum, RecordBuffer, Mode, UsePhysicalFields, SystemBlob, NewSize,
                     NoRemoteCall);
    return;
  }
  CheckForChanges();
  try {
    InternalOpenBlob(FieldNum, RecordBuffer, Mode, UsePhysicalFields, SystemBlob, NewSize,
                     NoRemoteCall);
  } catch (...) {
    // The unlock has to run on the failing path too, or an open that raises would leave the table
    // read-locked.
    ReadUnlockTable();
    throw;
  }
  ReadUnlockTable();
}

// Takes one of three ways: count up a buffer the field already refers to, fetch the BLOB from the
// server, or load it here. A new buffer joins FBlobBuffers only once its bytes are in, so a load
// that raises adds no entry to the list.
void TDataCursor::InternalOpenBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                                   std::uint8_t Mode, bool UsePhysicalFields, bool SystemBlob,
                                   std::int32_t& NewSize, bool NoRemoteCall) {
  const TFieldDefinition* field = &BlobField(FieldNum, UsePhysicalFields);
  auto putField = [&](std::int32_t Value, bool BlobEmpty) {
    if (UsePhysicalFields) PutPhysicalField(FieldNum, RecordBuffer, &Value, BlobEmpty);
    else PutField(FieldNum, RecordBuffer, &Value, false, BlobEmpty);
  };
  const std::int32_t value = BlobReadInt32(RecordBuffer + field->Offset + 1);
  std::int32_t pos = -1;
  if (value < 0 && value != std::numeric_limits<std::int32_t>::min() &&
      ValidBlobBufferHandle(-value, pos)) {
    TBlobBuffer& open = *FBlobBuffers[static_cast<std::size_t>(pos)];
    // A caller opening for writing takes over the use the engine already counted, so the count
    // stays as it is. From then on CancelAllBlobs treats the buffer as the caller's and keeps it
    // if it is dirty.
    if (Mode == 2 && open.EngineAllocated() && !SystemBlob) open.SetEngineAllocated(false);
    else open.IncUseCount();
    NewSize = open.Size();
    return;
  }
  const bool remoteCall = IsRemote() && !NoRemoteCall;
  // A negative value that matches no open buffer is acceptable in one case only: a remote cursor
  // told not to call, where it is the server's handle. Elsewhere a leftover such as -77 is refused
  // before anything is allocated.
  if (value < 0 && (!IsRemote() || remoteCall)) RaiseCursorError(TARVEL_INVALIDBLOBOFFSET);
  // Tested ahead of the remote call, so the server is not asked to open a BLOB this cursor has no
  // room for.
  if (static_cast<std::int32_t>(FBlobBuffers.size()) >= kMaxOpenBlobs)
    RaiseCursorError(TARVEL_OPENBLOBLIMIT);

  auto buffer = std::make_unique<TBlobBuffer>(this);
  // Kept as a step of its own because it reads the record buffer, and a remote open must first let
  // the reply replace that buffer.
  auto setUp = [&] {
    buffer->SetFieldDefinition(UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum)
                                                 : GetFieldDefinition(FieldNum));
    buffer->SetBlockNumber(BlobReadInt32(RecordBuffer + field->Offset + 1));
    buffer->SetRecordNumber(GetRecordNo(RecordBuffer));
    buffer->SetOpenMode(Mode);
    buffer->SetEngineAllocated(SystemBlob);
    buffer->SetSignature(BlobReadInt32(RecordBuffer + field->Offset + 5));
  };
  bool changed = false;
  if (remoteCall) {
    RemoteCall(
        *this, REQUEST_OPENBLOB,
        [&] {
          Pack(&FRemoteID, 4);
          Pack(&FieldNum, 2);
          Pack(RecordBuffer, FRecordSize);
          const std::uint8_t flags[3] = {Mode, static_cast<std::uint8_t>(UsePhysicalFields ? 1 : 0),
                                         static_cast<std::uint8_t>(SystemBlob ? 1 : 0)};
          Pack(&flags[0], 1);
          Pack(&flags[1], 1);
          Pack(&flags[2], 1);
        },
        [&] {
          if (Unpack(RecordBuffer, FRecordSize) != FRecordSize)
            GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          field = &BlobField(FieldNum, UsePhysicalFields);
          // The reply's field holds the server's handle; its bytes follow.
          setUp();
          // The block number just read is the server's negated handle, so -12 in the field gives
          // remote ID 12. FreeBlob later negates it again to name the buffer to the server.
          buffer->SetRemoteID(-buffer->BlockNumber());
          ReadBlobBuffer(*buffer, changed);
          // Freed, the field gets back what it held before the open (0 for
          // a BLOB never written), as on a local cursor: the server's handle
          // is gone with its buffer and a later open or post would refuse it.
          buffer->SetBlockNumber(value);
        });
  } else {
    setUp();
    // A copy the server already made: its handle stands in the field and
    // its bytes in the reply being read.
    if (IsRemote()) buffer->SetRemoteID(-value);
    ReadBlobBuffer(*buffer, changed);
    if (changed) {
      // The chain no longer belongs to the record: read the record afresh
      // and try once more with its block number and signature.
      TRecord* record = nullptr;
      const std::int32_t number = buffer->RecordNumber();
      // Without a slot number there is no record to read again, so the open cannot recover.
      if (number < 1) RaiseCursorError(TARVEL_KEYORRECDELETED);
      while (!GetRecord(number, false, 0, record, false)) {
      }
      // The slot may have been given to another record since this buffer was read. Comparing the
      // record IDs keeps that record's BLOB from being loaded in place of the wanted one.
      const bool alive = record->Status() != kRecordDeleted &&
                         GetRecordID(record->Buffer()) == GetRecordID(RecordBuffer);
      std::int32_t block = 0;
      std::int32_t signature = 0;
      if (alive) {
        // The fresh record is the table's: its field sits where the
        // physical definition says.
        const TFieldDefinition& physical = BlobField(FieldNum, true);
        // The field takes nine bytes, one for the null state and two integers of four. A record
        // too short for them is handed back before the error is raised.
        if (physical.Offset + 9 > record->Size()) {
          PutRecord(record);
          RaiseCursorError(TARVEL_FILECORRUPT);
        }
        block = BlobReadInt32(record->Buffer() + physical.Offset + 1);
        signature = BlobReadInt32(record->Buffer() + physical.Offset + 5);
      }
      // Block and signature are copied out by now, so the record can go back before either
      // outcome, the error included.
      PutRecord(record);
      if (!alive) RaiseCursorError(TARVEL_KEYORRECDELETED);
      putField(block, true);
      // The closing putField replaces only the block number with the handle, so the new signature
      // has to be written into the caller's record here.
      PutBlobSignature(FieldNum, RecordBuffer, signature, UsePhysicalFields);
      buffer->SetBlockNumber(block);
      buffer->SetSignature(signature);
      ReadBlobBuffer(*buffer, changed);
      // A second mismatch, straight after a fresh read, counts as damage; there is no further
      // retry.
      if (changed) RaiseCursorError(TARVEL_MEMOCORRUPT);
    }
  }
  buffer->IncUseCount();
  NewSize = buffer->Size();
  // Runs before the handle is given out, so no PutBlob can have altered the loaded bytes yet.
  if (!IsRemote() && FieldIsTextIndexed(buffer->FieldDefinition()->FieldNum)) buffer->SaveBuffer();
  buffer->SetHandle(NewBlobHandle());
  // Copied out because the move on the next line leaves the local pointer empty.
  const std::int32_t handle = buffer->Handle();
  FBlobBuffers.push_back(std::move(buffer));
  try {
    putField(-handle, NewSize == 0);
  } catch (...) {
    // If the handle cannot be stored in the record, nothing would refer to the buffer, so the
    // entry just added is taken off again.
    FBlobBuffers.pop_back();
    throw;
  }
}

// Gives back one use. While uses remain, the field keeps the handle; with the last one the buffer
// goes and the field gets its block number back.
void TDataCursor::FreeBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                           bool UsePhysicalFields, bool SystemBlob) {
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  // Read first because the closing write sets the null state again. A BLOB emptied while open
  // therefore stays NULL although its block number returns.
  const bool notNull = RecordBuffer[field.Offset] != 0;
  std::int32_t pos = -1;
  TBlobBuffer& buffer = OpenBlobBuffer(FieldNum, RecordBuffer, UsePhysicalFields, &pos);
  buffer.DecUseCount();
  std::int32_t value = -buffer.Handle();
  if (buffer.UseCount() == 0) {
    if (IsRemote()) {
      // The server knows the buffer by its own handle, so the field must carry that one, negated,
      // before the record is packed.
      std::int32_t remote = -buffer.RemoteID();
      std::memcpy(RecordBuffer + field.Offset + 1, &remote, 4);
      RemoteCall(
          *this, REQUEST_FREEBLOB,
          [&] {
            Pack(&FRemoteID, 4);
            Pack(&FieldNum, 2);
            Pack(RecordBuffer, FRecordSize);
            const std::uint8_t physical = UsePhysicalFields ? 1 : 0;
            const std::uint8_t system = SystemBlob ? 1 : 0;
            Pack(&physical, 1);
            Pack(&system, 1);
          },
          [] {});
    }
    // Taken before the erase, which destroys the buffer it is read from.
    value = buffer.BlockNumber();
    FBlobBuffers.erase(FBlobBuffers.begin() + pos);
  }
  if (UsePhysicalFields) PutPhysicalField(FieldNum, RecordBuffer, &value, !notNull);
  else PutField(FieldNum, RecordBuffer, &value, false, !notNull);
}

// ---- byte operations ------------------------------------------------------------------------

void TDataCursor::GetBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::int32_t Offset,
                          void* Buffer, std::int32_t ReadBytes, std::int32_t& ActualBytes,
                          bool UsePhysicalFields) {
  // Set before the early return, so reading at or past the end reports 0 bytes instead of the
  // caller's old value. With 8 bytes held, 16 asked for at offset 5 give 3.
  ActualBytes = 0;
  TBlobBuffer& blob = OpenBlobBuffer(FieldNum, RecordBuffer, UsePhysicalFields);
  const std::int64_t size = blob.Size();
  if (Offset < 0 || ReadBytes <= 0 || Offset >= size) return;
  ActualBytes = static_cast<std::int32_t>(std::min<std::int64_t>(ReadBytes, size - Offset));
  std::memcpy(Buffer, blob.Buffer() + Offset, static_cast<std::size_t>(ActualBytes));
}

void TDataCursor::PutBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer, std::int32_t Offset,
                          const void* Buffer, std::int32_t WriteBytes, bool UsePhysicalFields) {
  TBlobBuffer& blob = OpenBlobBuffer(FieldNum, RecordBuffer, UsePhysicalFields);
  if (blob.OpenMode() != 2) return;
  // The end is added up in 64 bits, as an offset of 2147483647 plus 3 would overflow an int32.
  // Once past this test, the 32-bit sums below fit.
  if (Offset < 0 || WriteBytes < 0 ||
      std::int64_t{Offset} + WriteBytes > std::numeric_limits<std::int32_t>::max())
    RaiseCursorError(TARVEL_INVALIDBLOBOFFSET);
  blob.SetIsDirty(true);
  // The buffer grows and does not shrink here: 3 bytes at offset 5 of an empty BLOB make the size
  // 8, while 3 bytes at offset 0 of a longer one keep its size.
  if (blob.Size() < Offset + WriteBytes) blob.SetSize(Offset + WriteBytes);
  if (WriteBytes > 0) std::memcpy(blob.Buffer() + Offset, Buffer, static_cast<std::size_t>(WriteBytes));
  // The handle itself has not changed. Writing it again is what updates the null state, which
  // follows whether the BLOB is now empty.
  const std::int32_t value = -blob.Handle();
  if (UsePhysicalFields) PutPhysicalField(FieldNum, RecordBuffer, &value, blob.Size() == 0);
  else PutField(FieldNum, RecordBuffer, &value, false, blob.Size() == 0);
}

void TDataCursor::TruncateBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                               std::int32_t NewBytes, bool UsePhysicalFields) {
  TBlobBuffer& blob = OpenBlobBuffer(FieldNum, RecordBuffer, UsePhysicalFields);
  if (blob.OpenMode() != 2) return;
  // A BLOB not opened with mode 2 returns above, so a negative size raises only on one open for
  // writing. NewBytes is not compared with the present size.
  if (NewBytes < 0) RaiseCursorError(TARVEL_INVALIDBLOBOFFSET);
  blob.SetIsDirty(true);
  blob.SetSize(NewBytes);
  const std::int32_t value = -blob.Handle();
  if (UsePhysicalFields) PutPhysicalField(FieldNum, RecordBuffer, &value, blob.Size() == 0);
  else PutField(FieldNum, RecordBuffer, &value, false, blob.Size() == 0);
}

void TDataCursor::GetBlobSize(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                              std::int32_t& Size, bool UsePhysicalFields) {
  Size = OpenBlobBuffer(FieldNum, RecordBuffer, UsePhysicalFields).Size();
}

// ---- releasing many at once -------------------------------------------------------------------

void TDataCursor::FreeAllBlobs(bool ForceFree, bool NoRemoteCall) {
  if (IsRemote() && !NoRemoteCall) {
    RemoteCall(
        *this, REQUEST_FREEALLBLOBS,
        [&] {
          Pack(&FRemoteID, 4);
          std::uint8_t flag = ForceFree ? 1 : 0;
          Pack(&flag, 1);
        },
        [] {});
  }
  // Walks from the back, so an erase moves only entries that were already looked at.
  for (std::size_t i = FBlobBuffers.size(); i-- > 0;) {
    if (ForceFree || FBlobBuffers[i]->EngineAllocated())
      FBlobBuffers.erase(FBlobBuffers.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// An empty BLOB reads as NULL but still holds its handle: it is released
// too, or every cancelled record with an empty BLOB would keep a buffer
// open until the cursor runs out of handles.
void TDataCursor::CancelAllBlobs(std::uint8_t* RecordBuffer) {
  for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
    const TFieldDefinition& field = CheckedField(GetFieldDefinition(pos), FRecordSize);
    if (field.DataType != dtBlob) continue;
    if (!ValidBlobHandle(pos, RecordBuffer, false)) continue;
    const TBlobBuffer& buffer = OpenBlobBuffer(pos, RecordBuffer, false);
    // Only a buffer that is both changed and the caller's own is kept. FreeBlob drops a single
    // use, so a clean BLOB opened twice is still open afterwards.
    if (!buffer.IsDirty() || buffer.EngineAllocated()) FreeBlob(pos, RecordBuffer, false, true);
  }
}

// Gives back one use for each open BLOB of the record, changed ones included, and unlike FreeBlob
// it sends the server nothing. Unposted bytes are lost when the last use goes.
void TDataCursor::ReleaseBlobHandles(std::uint8_t* RecordBuffer, bool UsePhysicalFields) {
  const std::uint16_t count = UsePhysicalFields ? PhysicalFieldCount() : FFieldCount;
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* definition =
        UsePhysicalFields ? GetPhysicalFieldDefinition(pos) : GetFieldDefinition(pos);
    if (definition == nullptr || definition->DataType != dtBlob) continue;
    if (!ValidBlobHandle(pos, RecordBuffer, UsePhysicalFields)) continue;
    std::int32_t index = -1;
    TBlobBuffer& buffer = OpenBlobBuffer(pos, RecordBuffer, UsePhysicalFields, &index);
    buffer.DecUseCount();
    std::int32_t value = -buffer.Handle();
    if (buffer.UseCount() == 0) {
      value = buffer.BlockNumber();
      FBlobBuffers.erase(FBlobBuffers.begin() + index);
    }
    if (UsePhysicalFields) PutPhysicalField(pos, RecordBuffer, &value, false);
    else PutField(pos, RecordBuffer, &value, false, false);
  }
}

// Opens a buffer on bytes the caller supplies, without reading the chain. The field gets the
// negated handle while the positive one is returned, which is the form DropLentBlobs expects.
std::int32_t TDataCursor::LendBlob(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                                  std::uint8_t Mode, const std::vector<std::uint8_t>& Bytes) {
  const TFieldDefinition& field = BlobField(FieldNum, false);
  if (static_cast<std::int32_t>(FBlobBuffers.size()) >= kMaxOpenBlobs)
    RaiseCursorError(TARVEL_OPENBLOBLIMIT);
  auto buffer = std::make_unique<TBlobBuffer>(this);
  buffer->SetFieldDefinition(GetFieldDefinition(FieldNum));
  buffer->SetBlockNumber(BlobReadInt32(RecordBuffer + field.Offset + 1));
  buffer->SetSignature(BlobReadInt32(RecordBuffer + field.Offset + 5));
  buffer->SetRecordNumber(GetRecordNo(RecordBuffer));
  buffer->SetOpenMode(Mode);
  buffer->Assign(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  // Cleared after Assign, so that the lent bytes do not count as a change to the BLOB.
  buffer->SetIsDirty(false);
  buffer->IncUseCount();
  buffer->SetHandle(NewBlobHandle());
  const std::int32_t value = -buffer->Handle();
  FBlobBuffers.push_back(std::move(buffer));
  // Only the four handle bytes are written; the null state and the signature stay as the record
  // had them.
  std::memcpy(RecordBuffer + field.Offset + 1, &value, 4);
  return -value;
}

void TDataCursor::DropLentBlobs(const std::vector<std::int32_t>& Handles) {
  for (const std::int32_t handle : Handles) {
    std::int32_t pos = -1;
    // A handle freed in the meantime is skipped. The position is looked up for each handle, as
    // every erase shifts the entries behind it, and the record fields are not restored here.
    if (ValidBlobBufferHandle(handle, pos)) FBlobBuffers.erase(FBlobBuffers.begin() + pos);
  }
}

void TDataCursor::CreateBlobCopies(std::uint8_t* RecordBuffer, bool UsePhysicalFields) {
  const std::uint16_t count = UsePhysicalFields ? PhysicalFieldCount() : FFieldCount;
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* definition =
        UsePhysicalFields ? GetPhysicalFieldDefinition(pos) : GetFieldDefinition(pos);
    if (definition == nullptr || definition->DataType != dtBlob) continue;
    std::int32_t size = 0;
    // Mode 3 is not the write mode, so PutBlob and TruncateBlob leave these buffers unchanged. A
    // BLOB that is already open gets one more use instead of a second buffer, and a remote cursor
    // makes no call.
    OpenBlob(pos, RecordBuffer, 3, UsePhysicalFields, false, size, true);
  }
}

}  // namespace tarvel
