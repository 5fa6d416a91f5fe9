/*
 * Moves bytes between a cached block's memory and the file's form of that block, and keeps the
 * flags that tell which copy is newer. Read, Write and Initialize work on the allocated memory,
 * while the copy and compare methods go by the logical FSize. A cycle runs from Initialize through
 * Read and a holder's changes to Write, which leaves the buffer clean again.
 */
#include "engine/files/Buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/files/BufferedFile.h"

namespace tarvel {

TBuffer::TBuffer(TBufferedFile* Owner) : FBufferedFile(Owner) {
  SetSize(Owner != nullptr ? Owner->BufferSize() : 0);
}

bool TBuffer::Renew() {
  if (FBufferedFile == nullptr || BufferSize() != FBufferedFile->BufferSize()) return false;
  FIsDirty = FWriteFlag = FReadFlag = false;
  FUseCount = 0;
  FNumber = 0;
  // SetSize may have lowered FSize below the memory, so it goes back to the full size.
  FSize = BufferSize();
  FNextBuffer = FPrevBuffer = nullptr;
  FInQueuedChain = false;
  return true;
}

void TBuffer::SetSizeGrowing(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (static_cast<std::size_t>(Value) > FBuffer.size()) FBuffer.resize(Value, 0);
  FSize = Value;
}

std::int32_t TBuffer::TransferSize() const {
  std::int32_t size = BufferSize();
  if (FBufferedFile != nullptr) size = std::min(size, FBufferedFile->IOBlockSize());
  return std::max(size, 0);
}

void TBuffer::Copy(const TBuffer& ToCopy) {
  if (&ToCopy == this) return;
  FIsDirty = ToCopy.FIsDirty;
  FNumber = ToCopy.FNumber;
  // FSize itself is not copied: from 100 bytes into a buffer of 60, 60 arrive and the size stays
  // 60.
  const std::int32_t bytes = std::min(FSize, ToCopy.FSize);
  if (bytes > 0) std::memcpy(FBuffer.data(), ToCopy.FBuffer.data(), bytes);
}

void TBuffer::CopyBuffer(const void* BufferToCopy) {
  if (FSize > 0) std::memcpy(FBuffer.data(), BufferToCopy, FSize);
  FIsDirty = true;
}

void TBuffer::CopyToBuffer(void* BufferToCopyTo) const {
  if (FSize > 0) std::memcpy(BufferToCopyTo, FBuffer.data(), FSize);
}

void TBuffer::Initialize(std::uint8_t) {
  // A byte value (not the int 0): std::fill then clears with one memset
  // instead of a loop over the bytes.
  std::fill(FBuffer.begin(), FBuffer.end(), std::uint8_t{0});
  FIsDirty = false;
  FWriteFlag = false;
  FReadFlag = false;
}

void TBuffer::Read(const std::uint8_t* ReadBuffer) {
  if (FUseCount > 0 || FIsDirty || FReadFlag) {
    // The mark is used up here even when the use count or dirty flag alone caused the skip.
    FReadFlag = false;
    return;
  }
  const std::int32_t bytes = TransferSize();
  if (bytes > 0) std::memcpy(FBuffer.data(), ReadBuffer, bytes);
  FIsDirty = false;
}

void TBuffer::Write(std::uint8_t* WriteBuffer) {
  // TransferSize bytes, the file's block size asked once (a flush writes
  // every queued block through here).
  const std::int32_t unit = FBufferedFile != nullptr ? FBufferedFile->IOBlockSize() : 0;
  std::int32_t bytes = BufferSize();
  if (FBufferedFile != nullptr) bytes = std::min(bytes, unit);
  bytes = std::max(bytes, 0);
  if (bytes > 0) std::memcpy(WriteBuffer, FBuffer.data(), bytes);
  // The rest of the block: zeros.
  if (unit > bytes) std::memset(WriteBuffer + bytes, 0, static_cast<std::size_t>(unit - bytes));
  // The bytes have only reached WriteBuffer; FlushBuffers and SpillBatch raise both flags again
  // when their file write fails.
  FWriteFlag = false;
  FIsDirty = false;
}

bool TBuffer::IsEqualTo(const TBuffer& ToCompare) const {
  // Not symmetric: 3 bytes equal a 5-byte buffer that starts with them, but not the other way
  // round.
  if (ToCompare.FSize < FSize) return false;
  return FSize == 0 || std::memcmp(FBuffer.data(), ToCompare.FBuffer.data(), FSize) == 0;
}

bool TBuffer::IsEqualToBuffer(const void* BufferToCompare) const {
  return FSize == 0 || std::memcmp(FBuffer.data(), BufferToCompare, FSize) == 0;
}

}  // namespace tarvel
