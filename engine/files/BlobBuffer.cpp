/*
 * Keeps a BLOB's bytes in memory and switches them between plain and compressed form through the
 * data engine. Both conversions replace the content through one helper, which keeps the size field
 * equal to the vector's length and leaves the dirty flag alone.
 */
#include "engine/files/BlobBuffer.h"

#include <cstring>

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"

namespace tarvel {

TBlobBuffer::TBlobBuffer(TDataCursor* Owner) : FDataCursor(Owner) {}

void TBlobBuffer::SetSize(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FSize) return;
  // Swapping with an empty temporary gives the memory back; a resize to 0 would keep the capacity.
  if (Value == 0) std::vector<std::uint8_t>().swap(FBuffer);
  else FBuffer.resize(Value, 0);
  FSize = Value;
  FIsDirty = true;
}

void TBlobBuffer::SaveBuffer() {
  FOldBuffer = FBuffer;
  FOldSize = FSize;
}

std::uint8_t TBlobBuffer::CompressionLevel() const {
  return FFieldDefinition != nullptr ? FFieldDefinition->Compression : 0;
}

void TBlobBuffer::TakeBytes(const void* Bytes, std::int32_t Count) {
  if (Count < 0) Count = 0;
  const auto* first = static_cast<const std::uint8_t*>(Bytes);
  if (Count == 0) std::vector<std::uint8_t>().swap(FBuffer);
  else FBuffer.assign(first, first + Count);
  FSize = Count;
}

void TBlobBuffer::CompressBuffer() {
  const std::uint8_t level = CompressionLevel();
  if (level == 0 || FSize <= 0) return;
  void* out = nullptr;
  std::int32_t outBytes = 0;
  GetDataEngine().Compress(FBuffer.data(), FSize, level, out, outBytes);
  // The result is copied into the vector first, because FreeBuffer then releases the engine's
  // block.
  TakeBytes(out, outBytes);
  FreeBuffer(out);
}

void TBlobBuffer::DecompressBuffer() {
  if (CompressionLevel() == 0 || FSize <= 0) return;
  void* out = nullptr;
  std::int32_t outBytes = 0;
  GetDataEngine().Decompress(FBuffer.data(), FSize, out, outBytes);
  TakeBytes(out, outBytes);
  FreeBuffer(out);
}

}  // namespace tarvel
