/*
 * Implements one cached block of the BLOB file: a packed header kept in FHeader and the data bytes
 * kept in the base buffer. Read splits a stored block into these two parts and Write joins them
 * again, with deciphering and enciphering of the whole block at that boundary, so the methods in
 * between see plain data. The header setters mark the block dirty only when a value changes.
 * Lengths are checked against the capacity, which is the file's block size less the block header.
 */
#include "engine/files/Block.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/files/BlobFile.h"

namespace tarvel {

TBlock::TBlock(TBlobFile* Owner) : TBuffer(Owner) {}

TBlobFile* TBlock::BlobFile() const { return static_cast<TBlobFile*>(BufferedFile()); }

void TBlock::RaiseInvalidLength() const { BlobFile()->RaiseTableError(TARVEL_INVALIDBLOBLEN); }

std::int32_t TBlock::Capacity() const { return std::max(BlobFile()->BufferSize(), 0); }

void TBlock::SetLength(std::uint16_t Value) {
  // Comes before the comparison so that the buffer gets the right size even when the stored Length
  // already equals Value.
  SetSize(Value);
  if (FHeader.Length == Value) return;
  FHeader.Length = Value;
  SetIsDirty(true);
}

void TBlock::SetTotalLength(std::int32_t Value) {
  if (FHeader.TotalLength == Value) return;
  FHeader.TotalLength = Value;
  SetIsDirty(true);
}

void TBlock::SetSignature(std::int32_t Value) {
  if (FHeader.Signature == Value) return;
  FHeader.Signature = Value;
  SetIsDirty(true);
}

void TBlock::SetPrevNumber(std::int32_t Value) {
  if (FHeader.PrevNumber == Value) return;
  FHeader.PrevNumber = Value;
  SetIsDirty(true);
}

void TBlock::SetNextNumber(std::int32_t Value) {
  if (FHeader.NextNumber == Value) return;
  FHeader.NextNumber = Value;
  SetIsDirty(true);
}

std::uint16_t TBlock::GetBlockData(std::uint16_t Offset, std::uint16_t LengthToGet,
                                   void* BlobBuffer) const {
  const std::int32_t capacity = Capacity();
  if (LengthToGet > capacity) RaiseInvalidLength();
  // A Length read from a damaged block may exceed the capacity, and an
  // Offset may point into the block: the copy stays inside the data bytes.
  std::int32_t count = std::min<std::int32_t>(LengthToGet, FHeader.Length);
  count = std::min(count, std::max(capacity - std::int32_t{Offset}, 0));
  count = std::min(count, std::max(BufferSize() - std::int32_t{Offset}, 0));
  if (count > 0) std::memcpy(BlobBuffer, Buffer() + Offset, count);
  return static_cast<std::uint16_t>(count);
}

std::uint16_t TBlock::PutBlockData(std::uint16_t Offset, std::uint16_t LengthToSet,
                                   const void* BlobBuffer) {
  // The sum is computed as a 32-bit integer, so 60000 + 10000 gives 70000 and is refused instead
  // of wrapping around in 16 bits.
  if (std::int32_t{Offset} + LengthToSet > Capacity()) RaiseInvalidLength();
  // Must precede the copy, because it sizes the buffer that the copy writes to.
  SetLength(static_cast<std::uint16_t>(Offset + LengthToSet));
  if (LengthToSet > 0) std::memcpy(Buffer() + Offset, BlobBuffer, LengthToSet);
  // SetLength marks the block only when the length changes; overwriting with data of the same
  // length needs this call to be saved.
  SetIsDirty(true);
  return LengthToSet;
}

void TBlock::TruncateBlockData(std::uint16_t Offset) {
  const std::int32_t capacity = Capacity();
  if (Offset >= capacity) RaiseInvalidLength();
  SetLength(Offset);
  const std::int32_t end = std::min(capacity, BufferSize());
  if (end > Offset) std::memset(Buffer() + Offset, 0, end - Offset);
  SetIsDirty(true);
}

void TBlock::Copy(const TBuffer& ToCopy) {
  TBuffer::Copy(ToCopy);
  if (const auto* block = dynamic_cast<const TBlock*>(&ToCopy)) FHeader = block->FHeader;
}

void TBlock::Initialize(std::uint8_t DefinitionPos) {
  TBuffer::Initialize(DefinitionPos);
  FHeader = TBlockHeader{};
}

void TBlock::Read(const std::uint8_t* ReadBuffer) {
  // A slot that is in use, has unsaved changes or carries the read flag keeps its contents;
  // loading the stored image would overwrite them. The flag is cleared, so it holds off one read
  // only.
  if (UseCount() > 0 || IsDirty() || ReadFlag()) {
    SetReadFlag(false);
    return;
  }
  TBlobFile* file = BlobFile();
  const std::int32_t unit = file->IOBlockSize();
  const std::uint8_t* image = ReadBuffer;
  std::vector<std::uint8_t> plain;
  if (file->Encrypted()) {
    // The caller's buffer is read-only, so deciphering works on a copy.
    plain.assign(ReadBuffer, ReadBuffer + unit);
    file->Owner()->Decrypt(plain.data(), unit);
    image = plain.data();
  }
  std::memcpy(&FHeader, image, kBlockHeaderSize);
  const std::int32_t data = std::min(Capacity(), BufferSize());
  if (data > 0) std::memcpy(Buffer(), image + kBlockHeaderSize, data);
  SetIsDirty(false);
}

void TBlock::Write(std::uint8_t* WriteBuffer) {
  TBlobFile* file = BlobFile();
  const std::int32_t unit = file->IOBlockSize();
  std::memcpy(WriteBuffer, &FHeader, kBlockHeaderSize);
  const std::int32_t capacity = Capacity();
  const std::int32_t data = std::min(capacity, BufferSize());
  if (data > 0) std::memcpy(WriteBuffer + kBlockHeaderSize, Buffer(), data);
  // Zeros past the data, up to the end of the block.
  const std::int32_t filled = kBlockHeaderSize + std::max(data, 0);
  if (unit > filled) std::memset(WriteBuffer + filled, 0, static_cast<std::size_t>(unit - filled));
  // Enciphering comes last because it covers the whole block, including the header and the zero
  // padding.
  if (file->Encrypted()) file->Owner()->Encrypt(WriteBuffer, unit);
  SetWriteFlag(false);
  SetIsDirty(false);
}

}  // namespace tarvel
