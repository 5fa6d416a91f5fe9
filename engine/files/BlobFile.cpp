/*
 * Manages the header and block numbering of a table's BLOB file on top of the buffered file base
 * class. The block size comes from the owner's data file, and the owner encrypts the header when
 * that data file is encrypted. Opening takes the block size, reads and checks the header, and only
 * then sets up the buffers. Header changes are made in memory and marked dirty until WriteHeader
 * stores them.
 */
#include "engine/files/BlobFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/files/DataFile.h"
#include "engine/files/UpdateStamp.h"
#include "engine/base/MD5.h"

namespace tarvel {

TBlobFile::TBlobFile(TTableFileOwner* Owner) : TBufferedFile(Owner), FOwner(Owner) {}

TBlobFile::~TBlobFile() {
  try {
    CloseFile();
  } catch (...) {
    // Destruction goes on; the base class releases what is left.
  }
}

std::string TBlobFile::ProperFileName() const { return TableName(); }

void TBlobFile::RaiseTableError(TEngineErrorCode Code) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), TableName(), {}, {}, {}, {},
                             {}, 0, 0);
}

bool TBlobFile::Encrypted() const {
  const TDataFile* dataFile = FOwner->DataFile();
  return dataFile != nullptr && dataFile->Encrypted();
}

bool TBlobFile::TakeBlockSize(bool Opening) {
  const TDataFile* dataFile = FOwner->DataFile();
  std::int32_t size = dataFile != nullptr ? dataFile->BlobBlockSize() : 0;
  if (!ValidBlobBlockSize(size)) {
    // An open goes on with the default size, while a create is refused.
    if (!Opening) return false;
    size = kDefaultBlobBlockSize;
  }
  FBlockSize = size;
  return true;
}

void TBlobFile::CreateFile() {
  // Checked before the base class creates the file, so an invalid block size stops the call ahead
  // of that step.
  if (!TakeBlockSize(false)) RaiseTableError(TARVEL_BLOBLIMIT);
  TBufferedFile::CreateFile();
  FHeader = TBlobHeader{};
  FHeader.VersionNum = kTableVersion;
  MD5DigestToBytes(GetDataEngine().SignatureDigest(), FHeader.FileSignature);
  FHeader.NextEndingBlock = 1;
  FHeader.IsDirty = 1;
}

void TBlobFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    FHeader = TBlobHeader{};
    TakeBlockSize(true);
    ReadHeader();
    if (FHeader.VersionNum != kTableVersion)
      RaiseTableError(TDataEngine::ValidVersion(FHeader.VersionNum) ? TARVEL_OLDVERSION
                                                                     : TARVEL_BADSIGNATURE);
    const TMD5Digest signature = MD5DigestFromBytes(FHeader.FileSignature);
    TMD5Digest defaultDigest;
    MD5String(TDataEngine::kDefaultSignature, defaultDigest);
    // Either the engine's current signature or the built-in default one is accepted.
    if (signature != GetDataEngine().SignatureDigest() && signature != defaultDigest)
      RaiseTableError(TARVEL_BADSIGNATURE);
    InitializeBuffers();
  } catch (...) {
    try {
      CloseFile();
    } catch (...) {
      // The open's own error is the one reported.
    }
    throw;
  }
}

void TBlobFile::ReadHeader() {
  // Read into a local, so a short read raises with FHeader untouched.
  TBlobHeader header;
  if (ReadFileBlocks(0, reinterpret_cast<std::uint8_t*>(&header), kBlobHeaderSize) !=
      kBlobHeaderSize)
    RaiseTableError(TARVEL_READERR);
  if (Encrypted()) FOwner->Decrypt(&header, kBlobHeaderSize);
  FHeader = header;
  // The stored flag can be 1, because WriteHeader copies the header before clearing it.
  FHeader.IsDirty = 0;
}

bool TBlobFile::WriteHeader(bool ForceHeader) {
  if (!ForceHeader && FHeader.IsDirty == 0) return false;
  FHeader.UpdateStamp = StampPlusOne(FHeader.UpdateStamp);
  // Encryption works on a copy, so FHeader stays readable in memory.
  TBlobHeader image = FHeader;
  if (Encrypted()) FOwner->Encrypt(&image, kBlobHeaderSize);
  WriteFileBlocks(0, reinterpret_cast<const std::uint8_t*>(&image), kBlobHeaderSize);
  FOwner->SetWrittenTo(true);
  // Cleared only after the write, so a write that throws leaves the header marked dirty.
  FHeader.IsDirty = 0;
  return true;
}

void TBlobFile::UpdateHeaderStamp() {
  FHeader.UpdateStamp = StampPlusOne(FHeader.UpdateStamp);
  FHeader.IsDirty = 1;
  FOwner->SetWrittenTo(true);
}

void TBlobFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = kTableVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingBlock = 1;
  FHeader.NextFreeBlock = 0;
  FHeader.IsDirty = 1;
}

bool TBlobFile::CheckForChanges() {
  // ReadHeader replaces FHeader, so the old stamp is kept here for the comparison. On return the
  // header is already the one from the file.
  const std::int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return FHeader.UpdateStamp != stamp;
}

std::int32_t TBlobFile::GetNextFreeBlockNumber() const {
  // A NextFreeBlock of 0 means no free block is listed, so the number comes from the end of the
  // file: with NextEndingBlock 8 the result is 8.
  return FHeader.NextFreeBlock != 0 ? FHeader.NextFreeBlock : FHeader.NextEndingBlock;
}

void TBlobFile::SetNextFreeBlockNumber(std::int32_t Value) {
  if (FHeader.NextFreeBlock == Value) return;
  FHeader.NextFreeBlock = Value;
  FHeader.IsDirty = 1;
}

bool TBlobFile::ValidBlockNumber(std::int32_t BlockNum) const {
  // 0 passes whatever the header holds. With NextEndingBlock 5, numbers 1 to 4 pass and 5 fails.
  if (BlockNum == 0) return true;
  const std::int32_t used = IOBlocksUsed();
  return used > 0 && BlockNum >= 1 && BlockNum <= used;
}

void TBlobFile::UnpackStaticTableInfo() {
  TBlobHeader header;
  if (FOwner->Unpack(&header, sizeof(header)) != kBlobHeaderSize)
    GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  FHeader = header;
}

// ---- cache slots ------------------------------------------------------------------

std::unique_ptr<TBuffer> TBlobFile::CreateBufferObject() { return std::make_unique<TBlock>(this); }

void TBlobFile::RaiseCorruptError() { RaiseTableError(TARVEL_MEMOCORRUPT); }

void TBlobFile::CheckSizeLimit() {
  if (FileSize() > GetDataEngine().MaximumFileSize || FHeader.NextEndingBlock >= INT32_MAX)
    RaiseTableError(TARVEL_TABLEFULL);
}

void TBlobFile::IncrementNextEnding() {
  // Stops at INT32_MAX to avoid signed overflow; CheckSizeLimit raises the table-full error at
  // that value.
  if (FHeader.NextEndingBlock < INT32_MAX) ++FHeader.NextEndingBlock;
  FHeader.IsDirty = 1;
}

std::int32_t TBlobFile::CalculateBufferCount() {
  const TDataEngine& engine = GetDataEngine();
  return CalculateBufferCountFor(BufferSize(), engine.MaxBlobBufferSize,
                                 engine.MaxBlobBufferCount, sizeof(TBlock));
}

std::int32_t TBlobFile::BufferSize() const {
  return FBlockSize > kBlockHeaderSize ? FBlockSize - kBlockHeaderSize : 0;
}

std::int32_t TBlobFile::IOBlocksUsed() const {
  // Block numbers start at 1 and NextEndingBlock is one past the last, so 1 gives 0 blocks and 5
  // gives 4.
  return FHeader.NextEndingBlock > 0 ? FHeader.NextEndingBlock - 1 : 0;
}

std::int32_t TBlobFile::GetReadAheadCount(TDataCursor* DataCursor, std::uint8_t) {
  return std::min(FOwner->BlobReadAheadBlocks(DataCursor), ReadAheadBuffers());
}

}  // namespace tarvel
