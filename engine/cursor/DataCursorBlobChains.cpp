// TDataCursor: BLOB block chains and the bulk BLOB steps of record editing.
//
// A BLOB's stored bytes (compressed when its field asks for it) lie in a
// chain of blocks of the BLOB file (block layout: engine/files/Block.h).
// The first block carries the BLOB's signature and stored length; later
// blocks carry 0 in both. A chain may be longer than its data needs: the
// blocks past the data stay linked and are used again when the BLOB grows.
// Blocks never go back to the file's free chain here: a chain stays with
// its physical record slot (a deleted record keeps its chains with length
// 0) and the next record in that slot takes it over.
//
// Every block number read from a record or a block is checked to lie in
// the file before it is followed, and a chain that comes back to a block
// it already passed is damage (8963); a stored length is checked against
// what the file's blocks can hold before memory is taken for it.

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_set>

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

namespace {

std::int32_t ReadInt32(const std::uint8_t* Bytes) {
  std::int32_t value;
  std::memcpy(&value, Bytes, 4);
  return value;
}

}  // namespace

// ---- one chain --------------------------------------------------------------------------------

void TDataCursor::ReadBlobBuffer(TBlobBuffer& Buffer, bool& Changed) {
  Changed = false;
  if (Buffer.BlockNumber() == 0) {
    Buffer.Assign(nullptr, 0);
    Buffer.SetIsDirty(false);
    return;
  }
  if (IsRemote()) {
    std::int32_t size = 0;
    if (Unpack(&size, 4) != 4 || size < 0) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    // The bytes go from the reply straight into the buffer.
    std::span<const std::uint8_t> bytes;
    if (size > 0) {
      bytes = DataSession()->UnpackView();
      if (bytes.size() > static_cast<std::size_t>(size)) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
      if (bytes.size() < static_cast<std::size_t>(size))
        GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    }
    Buffer.Assign(bytes.data(), size);
    Buffer.SetIsDirty(false);
    return;
  }
  const std::int32_t used = FDataTable->PhysicalBlocksUsed();
  const std::int32_t first = Buffer.BlockNumber();
  if (first < 1 || first > used) RaiseCursorError(TARVEL_MEMOCORRUPT);
  TBlock* block = nullptr;
  if (!GetBlock(first, 1, block, 1)) {
    Changed = true;
    return;
  }
  if (block->Signature() != Buffer.Signature()) {
    PutBlock(block);
    // Another session may have rewritten the record: take the table's
    // read lock once so that a change it reports drops the stale buffers.
    if (!TakesNoLocks()) {
      FDataTable->ReadLockTable();
      FDataTable->ReadUnlockTable();
    }
    Changed = true;
    return;
  }
  const std::int32_t capacity = BlobBlockBufferSize();
  const std::int32_t size = block->TotalLength();
  if (size < 0 || capacity <= 0 || std::int64_t{size} > std::int64_t{used} * capacity) {
    PutBlock(block);
    RaiseCursorError(TARVEL_MEMOCORRUPT);
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  std::int32_t done = 0;
  std::unordered_set<std::int32_t> visited{first};
  try {
    for (;;) {
      const std::int32_t want = std::min(capacity, size - done);
      if (want > 0) {
        const std::int32_t got = block->GetBlockData(0, static_cast<std::uint16_t>(want),
                                                      data.data() + done);
        done += got;
        if (got < want) break;
      }
      if (done >= size) break;
      const std::int32_t next = block->NextNumber();
      if (next < 0 || next > used) RaiseCursorError(TARVEL_MEMOCORRUPT);
      if (next == 0) break;
      if (!visited.insert(next).second) RaiseCursorError(TARVEL_MEMOCORRUPT);
      TBlock* following = nullptr;
      if (!GetBlock(next, 1, following, GetBlobBlocksNeeded(size, done))) {
        Changed = true;
        PutBlock(block);
        return;
      }
      if (following->UseCount() > 1) {
        PutBlock(following);
        RaiseCursorError(TARVEL_MEMOCORRUPT);
      }
      PutBlock(block);
      block = following;
    }
  } catch (...) {
    PutBlock(block);
    throw;
  }
  PutBlock(block);
  if (done < size) RaiseCursorError(TARVEL_ENDOFBLOB);
  Buffer.Assign(data.data(), size);
  Buffer.SetIsDirty(false);
  Buffer.DecompressBuffer();
}

void TDataCursor::WriteBlobBuffer(TBlobBuffer& Buffer) {
  if (IsRemote()) {
    const std::int32_t remoteID = Buffer.RemoteID();
    const std::uint8_t engine = Buffer.EngineAllocated() ? 1 : 0;
    const std::int32_t size = Buffer.Size();
    Pack(&remoteID, 4);
    Pack(&engine, 1);
    Pack(&size, 4);
    Pack(Buffer.Buffer(), size);
    Buffer.SetIsDirty(false);
    return;
  }
  // The stored form; the buffer itself keeps the plain content, so that a
  // caller that goes on reading an open BLOB after the write reads what it
  // wrote.
  const std::uint8_t* bytes = Buffer.Buffer();
  std::int32_t size = Buffer.Size();
  std::vector<std::uint8_t> packed;
  const std::uint8_t level =
      Buffer.FieldDefinition() != nullptr ? Buffer.FieldDefinition()->Compression : 0;
  if (level != 0 && size > 0) {
    void* out = nullptr;
    std::int32_t outBytes = 0;
    GetDataEngine().Compress(bytes, size, level, out, outBytes);
    const auto* first = static_cast<const std::uint8_t*>(out);
    packed.assign(first, first + std::max(outBytes, 0));
    FreeBuffer(out);
    bytes = packed.data();
    size = static_cast<std::int32_t>(packed.size());
  }
  const std::int32_t capacity = BlobBlockBufferSize();
  if (capacity <= 0) RaiseCursorError(TARVEL_HEADERCORRUPT);
  const std::int32_t used = FDataTable->PhysicalBlocksUsed();
  TBlock* block = nullptr;
  std::int32_t oldTotal = 0;
  if (Buffer.BlockNumber() > 0) {
    if (Buffer.BlockNumber() > used) RaiseCursorError(TARVEL_MEMOCORRUPT);
    while (!GetBlock(Buffer.BlockNumber(), 1, block, 1)) {
    }
    oldTotal = block->TotalLength();
  } else {
    GetFreeBlock(block);
    Buffer.SetBlockNumber(block->Number());
  }
  std::unordered_set<std::int32_t> visited{block->Number()};
  try {
    block->SetSignature(Buffer.Signature());
    block->SetTotalLength(size);
    std::int32_t written = 0;
    for (;;) {
      const std::int32_t count = std::min(capacity, size - written);
      block->PutBlockData(0, static_cast<std::uint16_t>(count), bytes + written);
      written += count;
      if (written >= size) break;
      TBlock* following = nullptr;
      const std::int32_t next = block->NextNumber();
      if (next != 0) {
        if (next < 0 || next > FDataTable->PhysicalBlocksUsed() || !visited.insert(next).second)
          RaiseCursorError(TARVEL_MEMOCORRUPT);
        while (!GetBlock(next, 1, following, GetBlobBlocksNeeded(oldTotal, written))) {
        }
        if (following->UseCount() > 1) {
          PutBlock(following);
          RaiseCursorError(TARVEL_MEMOCORRUPT);
        }
      } else {
        GetFreeBlock(following);
        visited.insert(following->Number());
      }
      block->SetNextNumber(following->Number());
      following->SetPrevNumber(block->Number());
      following->SetSignature(0);
      following->SetTotalLength(0);
      PutBlock(block);
      block = following;
    }
  } catch (...) {
    PutBlock(block);
    throw;
  }
  PutBlock(block);
  Buffer.SetIsDirty(false);
}

void TDataCursor::ClearBlobBuffer(TBlobBuffer& Buffer) {
  if (IsRemote()) {
    const std::int32_t remoteID = Buffer.RemoteID();
    const std::uint8_t engine = Buffer.EngineAllocated() ? 1 : 0;
    const std::int32_t size = Buffer.Size();
    Pack(&remoteID, 4);
    Pack(&engine, 1);
    Pack(&size, 4);
    Buffer.SetIsDirty(false);
    return;
  }
  if (Buffer.BlockNumber() > 0) {
    if (Buffer.BlockNumber() > FDataTable->PhysicalBlocksUsed())
      RaiseCursorError(TARVEL_MEMOCORRUPT);
    TBlock* block = nullptr;
    while (!GetBlock(Buffer.BlockNumber(), 1, block, 1)) {
    }
    block->SetTotalLength(0);
    block->SetSignature(Buffer.Signature());
    PutBlock(block);
  }
  Buffer.SetIsDirty(false);
}

// ---- the steps of record editing ----------------------------------------------------------------

bool TDataCursor::WriteBlobBuffers() {
  if (IsRemote()) {
    std::int32_t count = 0;
    for (const auto& buffer : FBlobBuffers)
      if (buffer->IsDirty() && buffer->OpenMode() != 3) ++count;
    Pack(&count, 4);
  }
  bool written = false;
  std::int32_t recordNumber = 0;
  for (const auto& buffer : FBlobBuffers) {
    if (!buffer->IsDirty() || buffer->OpenMode() == 3) continue;
    if (recordNumber == 0) recordNumber = buffer->RecordNumber();
    else if (buffer->RecordNumber() != recordNumber) RaiseCursorError(TARVEL_MEMOCORRUPT);
    if (buffer->Size() > 0) WriteBlobBuffer(*buffer);
    else ClearBlobBuffer(*buffer);
    written = true;
    // What is stored now is what the full-text index holds: a buffer that
    // stays open and is changed again is compared with this content.
    if (!IsRemote() && buffer->FieldDefinition() != nullptr &&
        FieldIsTextIndexed(buffer->FieldDefinition()->FieldNum))
      buffer->SaveBuffer();
  }
  return written;
}

void TDataCursor::UpdateBlobBlocks(std::uint8_t* RecordBuffer, bool ReuseBlocks,
                                   bool UsePhysicalFields) {
  for (const auto& buffer : FBlobBuffers) {
    if (buffer->OpenMode() == 3 || buffer->FieldDefinition() == nullptr) continue;
    const std::uint16_t number = buffer->FieldDefinition()->FieldNum;
    const TFieldDefinition& field = BlobField(number, UsePhysicalFields);
    if (!ReuseBlocks || buffer->BlockNumber() != 0) {
      const std::int32_t value = buffer->BlockNumber();
      if (UsePhysicalFields) PutPhysicalField(number, RecordBuffer, &value, false);
      else PutField(number, RecordBuffer, &value, false, false);
    } else {
      // A new BLOB takes over the chain the record slot already has.
      const std::int32_t block = ReadInt32(RecordBuffer + field.Offset + 1);
      if (block > 0) buffer->SetBlockNumber(block);
    }
  }
}

void TDataCursor::UpdateBlobSignatures(std::uint8_t* RecordBuffer, bool UsePhysicalFields) {
  for (const auto& buffer : FBlobBuffers) {
    if (!buffer->IsDirty() || buffer->OpenMode() == 3 || buffer->FieldDefinition() == nullptr)
      continue;
    const std::int32_t signature = NextBlobSignature();
    buffer->SetSignature(signature);
    PutBlobSignature(buffer->FieldDefinition()->FieldNum, RecordBuffer, signature,
                     UsePhysicalFields);
  }
}

void TDataCursor::DeleteAllBlobs(std::uint8_t* RecordBuffer) {
  const std::uint16_t count = PhysicalFieldCount();
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* field = GetPhysicalFieldDefinition(pos);
    if (field == nullptr || field->DataType != dtBlob) continue;
    std::int32_t size = 0;
    OpenBlob(pos, RecordBuffer, 2, true, true, size, false);
    TruncateBlob(pos, RecordBuffer, 0, true);
  }
}

void TDataCursor::CopyBlobBlocks(const std::uint8_t* SourceBuffer, std::uint8_t* DestBuffer,
                                 bool UsePhysicalFields) {
  const std::uint16_t count = UsePhysicalFields ? PhysicalFieldCount() : FFieldCount;
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* definition =
        UsePhysicalFields ? GetPhysicalFieldDefinition(pos) : GetFieldDefinition(pos);
    if (definition == nullptr || definition->DataType != dtBlob) continue;
    const TFieldDefinition& field = BlobField(pos, UsePhysicalFields);
    const std::int32_t value = ReadInt32(SourceBuffer + field.Offset + 1);
    if (UsePhysicalFields) PutPhysicalField(pos, DestBuffer, &value, true);
    else PutField(pos, DestBuffer, &value, false, true);
    PutBlobSignature(pos, DestBuffer, ReadInt32(SourceBuffer + field.Offset + 5),
                     UsePhysicalFields);
  }
}

}  // namespace tarvel
