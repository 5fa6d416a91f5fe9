// Header check and repair of the BLOB file. With S the file size and B the
// block size, the blocks in the file are (S - 512) div B:
//   - S - 512 is a whole number of blocks (repair cuts a partial block off)
//   - NextEndingBlock is the blocks in the file + 1
//   - NextFreeBlock is 0 or a block in use
// The check refuses a free-block pointer outside the blocks in use and a
// NextEndingBlock that counts blocks the file does not have (a pointer "in
// use" beyond the end of the file would pass otherwise).
#include <algorithm>
#include <climits>
#include <string>

#include "engine/files/BlobFile.h"
#include "engine/files/DataFile.h"

namespace tarvel {

namespace {

// Whole blocks in a file of FileSize bytes; the block size is kept within
// 64..65,536 by the open, and taken as at least 1 here all the same.
std::int64_t BlocksInFile(std::int64_t FileSize, std::int32_t BlockSize) {
  return std::max<std::int64_t>(FileSize - kBlobHeaderSize, 0) / std::max(BlockSize, 1);
}

}  // namespace

void TBlobFile::CheckHeader() {
  const std::int64_t blocks = BlocksInFile(GetSize(), FBlockSize);
  if (FHeader.NextEndingBlock < 1 || FHeader.NextEndingBlock - 1 > blocks)
    RaiseTableError(TARVEL_HEADERCORRUPT);
  if (!ValidBlockNumber(FHeader.NextFreeBlock)) RaiseTableError(TARVEL_HEADERCORRUPT);
}

bool TBlobFile::RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) {
  bool valid = true;
  auto log = [&](const std::string& Text, const char* RepairEnding = ", error fixed") {
    FOwner->DoLog(DataCursor, VerifyOnly ? Text : Text + RepairEnding);
    valid = false;
  };
  const std::int64_t blockSize = std::max(FBlockSize, 1);
  std::int64_t fileSize = GetSize();
  if (FHeader.NextEndingBlock >= 1 && FBlockSize > 0) NoteUnusedSpace(DataCursor, VerifyOnly, fileSize);
  if (fileSize > kBlobHeaderSize && (fileSize - kBlobHeaderSize) % blockSize != 0) {
    log("BLOB blocks not aligned on even block size boundaries");
    if (!VerifyOnly) {
      fileSize -= (fileSize - kBlobHeaderSize) % blockSize;
      TruncateFileAt(fileSize);
      if (FOwner->ForceBufferFlush()) Flush();
    }
  }
  const std::int64_t blocks = BlocksInFile(fileSize, FBlockSize);
  if (FHeader.NextEndingBlock != blocks + 1) {
    // A file of more blocks than a block number can name cannot be counted.
    const bool fits = blocks < INT32_MAX;
    log("Physical BLOB block count not correct",
        fits ? ", error fixed" : ", error cannot be fixed");
    if (!VerifyOnly && fits) FHeader.NextEndingBlock = static_cast<std::int32_t>(blocks + 1);
  }
  if (!ValidBlockNumber(FHeader.NextFreeBlock)) {
    log("Invalid free BLOB block pointer in header");
    if (!VerifyOnly) FHeader.NextFreeBlock = 0;
  }
  if (!VerifyOnly) {
    FHeader.VersionNum = kTableVersion;
    FHeader.IsDirty = 1;
  }
  return valid;
}

}  // namespace tarvel
