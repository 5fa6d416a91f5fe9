#pragma once
// TBlobFile: the BLOB file of a table (".blb"): the contents of its BLOB,
// MEMO and GRAPHIC fields as chains of fixed-size blocks (TBlock).
//
// File layout (integers little-endian, positions 64-bit):
//
//   +-------------+------------+------------+----
//   | BLOB header | block 1    | block 2    | ...
//   | 512 bytes   | BlockSize  | BlockSize  |
//   +-------------+------------+------------+----
//   block n starts at 512 + (n - 1) x BlobBlockSize (from the data header)
//
// BLOB header (TBlobHeader, 512 bytes):
//
//   Offset Width Field            Meaning
//   0      4     UpdateStamp      +1 at every header write and stamp update
//   4      4     EmptySpace1      reserved
//   8      1     VersionNum       6
//   9      16    FileSignature    MD5 digest of the engine signature text
//   25     4     NextFreeBlock    head of the free-block chain, 0 = empty
//   29     4     NextEndingBlock  number the next block appended at the end gets
//   33     1     IsDirty          in-memory flag, written as it stands
//   34     478   EmptySpace       reserved
//
// Embedded in the on-disk data structures: do not change.
//
// For an encrypted table (data header flag) the BLOB header and every block
// are enciphered, each as one unit.
//
// A BLOB's chain: the record's field holds the first block number and the
// signature; the first block carries the signature and the stored length
// (TotalLength); the data follows in block order, each block full except
// the last. The stored bytes are the field's value, compressed first when
// the field's Compression level is above 0. Chains stay with their record
// slot: BLOB writes never return blocks to the free chain.
//
// The block size comes from the data header and must lie in 64..65,536, so
// that a block holds its header and its Length fits in 16 bits: CreateFile
// refuses other sizes with TARVEL_BLOBLIMIT, OpenFile with
// TARVEL_HEADERCORRUPT. The size is fixed while the file is open.
//
// Ownership: made and owned by the shared open table (TTableFileOwner).
// Threads: used by the table's session thread only; header transfers hold
// the base file's file section.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/files/Block.h"
#include "engine/files/BufferedFile.h"
#include "engine/base/ErrorCodes.h"
#include "engine/files/TableFileOwner.h"

namespace tarvel {

#pragma pack(push, 1)
struct TBlobHeader {
  std::int32_t UpdateStamp;
  std::int32_t EmptySpace1;
  std::uint8_t VersionNum;
  std::uint8_t FileSignature[16];
  std::int32_t NextFreeBlock;
  std::int32_t NextEndingBlock;
  std::uint8_t IsDirty;
  std::uint8_t EmptySpace[478];
};
#pragma pack(pop)
static_assert(sizeof(TBlobHeader) == 512);

constexpr std::int32_t kBlobHeaderSize = 512;
constexpr std::int32_t kMinBlobBlockSize = 64;
constexpr std::int32_t kMaxBlobBlockSize = 65536;
// The block size a damaged data header's block size is repaired to.
constexpr std::int32_t kDefaultBlobBlockSize = 512;

inline bool ValidBlobBlockSize(std::int32_t Size) {
  return Size >= kMinBlobBlockSize && Size <= kMaxBlobBlockSize;
}

class TBlobFile : public TBufferedFile {
 public:
  // REQUIRES: Owner outlives the file and its DataFile() is set whenever
  // the file is created or opened.
  explicit TBlobFile(TTableFileOwner* Owner);
  ~TBlobFile() override;

  TTableFileOwner* Owner() const { return FOwner; }
  std::string ProperFileName() const override;

  // Creates the file: zero header, version 6, the engine's signature
  // digest, NextEndingBlock 1; dirty.
  void CreateFile() override;
  // Opens, reads the header and checks version (12035 for 0 to 5, else
  // 12036), signature (12036) and block size (8961); initialises the cache.
  // A failed open closes the file again.
  void OpenFile() override;

  // ---- header ---------------------------------------------------------------
  void ReadHeader() override;
  bool WriteHeader(bool ForceHeader) override;
  void UpdateHeaderStamp() override;
  void ClearHeader() override;
  bool CheckForChanges() override;
  // (HeaderCheckBlob.cpp) CheckHeader raises TARVEL_HEADERCORRUPT when
  // NextEndingBlock counts blocks the file does not have or NextFreeBlock
  // is not a valid block number. RepairHeader logs each problem (blocks not
  // aligned, block count, free pointer) through the owner's DoLog, fixes it
  // unless VerifyOnly (cutting a partial block off the file's end), and
  // returns true only when nothing was wrong.
  void CheckHeader() override;
  bool RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) override;
  void GetHeader(TBlobHeader& Header) const { Header = FHeader; }
  bool HeaderIsDirty() const { return FHeader.IsDirty != 0; }

  // NextFreeBlock when not 0, else NextEndingBlock.
  std::int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(std::int32_t Value);
  // 0, or 1..IOBlocksUsed when the file has blocks.
  bool ValidBlockNumber(std::int32_t BlockNum) const;
  bool Encrypted() const;

  // Remote tables: the header (512 bytes) from the session's reply; a
  // parameter of another size raises TARVEL_UNCOMPRESS.
  void UnpackStaticTableInfo();

  // ---- cache slots ---------------------------------------------------------
  std::unique_ptr<TBuffer> CreateBufferObject() override;
  void RaiseCorruptError() override;
  void CheckSizeLimit() override;
  void IncrementNextEnding() override;
  std::int32_t CalculateBufferCount() override;
  std::int32_t CalculateReadAheadBuffers() override { return 1; }
  std::int32_t IOBlockSize() const override { return FBlockSize; }
  std::int32_t BufferSize() const override;
  std::int64_t HeaderSize() const override { return kBlobHeaderSize; }
  std::int32_t IOBlocksUsed() const override;
  std::int32_t LastUpdateStamp() const override { return FHeader.UpdateStamp; }
  std::int32_t MRUBuffers() const override { return 4; }
  std::int32_t BufferExpand() const override { return 32; }
  std::int32_t GetReadAheadCount(TDataCursor* DataCursor, std::uint8_t Direction) override;

  // Raises Code naming the table and its database.
  [[noreturn]] void RaiseTableError(TEngineErrorCode Code) const;

 private:
  // The data header's block size; false when outside 64..65,536. Opening,
  // such a size is replaced by the default block size (as the index file
  // does with its page size) and the result is true.
  bool TakeBlockSize(bool Opening);

  TTableFileOwner* const FOwner;
  TBlobHeader FHeader{};
  std::int32_t FBlockSize = 0;
};

}  // namespace tarvel
