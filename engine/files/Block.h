#pragma once
// TBlock: the cache buffer of one block of a BLOB file (TBlobFile). The
// buffer's bytes are the block's data; its 18-byte block header is kept
// apart in FHeader.
//
// Block layout (BlobBlockSize bytes; integers little-endian):
//
//   Offset Width Field        Meaning
//   0      4     PrevNumber   previous block of the BLOB's chain, 0 for the first
//   4      4     NextNumber   next block of the chain (0 for the last); on a
//                             free block the next free block
//   8      2     Length       data bytes in use in this block
//   10     4     Signature    first block: the BLOB's signature; else 0
//   14     4     TotalLength  first block: stored length of the whole BLOB;
//                             else 0
//   18     ...   data         BlobBlockSize - 18 bytes (the capacity)
//
// Embedded in the on-disk data structures: do not change.
//
// For an encrypted table the whole block (header and data) is enciphered on
// disk as one unit.
//
// Threads: belongs to its file; used by the table's session thread only.

#include <cstdint>

#include "engine/files/Buffer.h"

namespace tarvel {

class TBlobFile;

#pragma pack(push, 1)
struct TBlockHeader {
  std::int32_t PrevNumber;
  std::int32_t NextNumber;
  std::uint16_t Length;
  std::int32_t Signature;
  std::int32_t TotalLength;
};
#pragma pack(pop)
static_assert(sizeof(TBlockHeader) == 18);

constexpr std::int32_t kBlockHeaderSize = 18;

class TBlock : public TBuffer {
 public:
  // REQUIRES: Owner is a TBlobFile.
  explicit TBlock(TBlobFile* Owner);

  const TBlockHeader& Header() const { return FHeader; }
  // Each setter marks the block dirty when the value changes.
  std::uint16_t Length() const { return FHeader.Length; }
  // Also sizes the data memory to Value (the memory only grows).
  void SetLength(std::uint16_t Value);
  std::int32_t TotalLength() const { return FHeader.TotalLength; }
  void SetTotalLength(std::int32_t Value);
  std::int32_t Signature() const { return FHeader.Signature; }
  void SetSignature(std::int32_t Value);
  std::int32_t PrevNumber() const { return FHeader.PrevNumber; }
  void SetPrevNumber(std::int32_t Value);
  std::int32_t NextNumber() const { return FHeader.NextNumber; }
  void SetNextNumber(std::int32_t Value);

  // Data bytes a block holds: BlobBlockSize - 18.
  std::int32_t Capacity() const;

  // Copies Min(LengthToGet, Length) data bytes from Offset into BlobBuffer
  // (never past the capacity) and returns the count. LengthToGet above the
  // capacity raises TARVEL_INVALIDBLOBLEN.
  std::uint16_t GetBlockData(std::uint16_t Offset, std::uint16_t LengthToGet,
                             void* BlobBuffer) const;
  // Length := Offset + LengthToSet, the bytes copied to Offset, block dirty;
  // returns LengthToSet. Data that would not fit in the block raises
  // TARVEL_INVALIDBLOBLEN.
  std::uint16_t PutBlockData(std::uint16_t Offset, std::uint16_t LengthToSet,
                             const void* BlobBuffer);
  // Length := Offset and the data from Offset to the capacity zeroed; block
  // dirty. Offset at or beyond the capacity raises TARVEL_INVALIDBLOBLEN.
  void TruncateBlockData(std::uint16_t Offset);

  // The base copy plus the block header (when ToCopy is a block).
  void Copy(const TBuffer& ToCopy) override;
  // The base clearing plus a zero header.
  void Initialize(std::uint8_t DefinitionPos) override;
  // ReadBuffer holds the file's BlobBlockSize bytes. Skipped while the block
  // is in use, dirty or flagged; otherwise deciphers a copy (encrypted
  // table) and takes the header and the capacity's worth of data; clean.
  void Read(const std::uint8_t* ReadBuffer) override;
  // Header and data into WriteBuffer (BlobBlockSize bytes), enciphered for
  // an encrypted table; clears the dirty and write flags.
  void Write(std::uint8_t* WriteBuffer) override;

 private:
  TBlobFile* BlobFile() const;
  [[noreturn]] void RaiseInvalidLength() const;

  TBlockHeader FHeader{};
};

}  // namespace tarvel
