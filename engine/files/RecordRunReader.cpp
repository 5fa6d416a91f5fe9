// TRecordRunReader (contract in RecordRunReader.h).

#include "engine/files/RecordRunReader.h"

#include <algorithm>
#include <cstring>

namespace tarvel {

TRecordRunReader::TRecordRunReader(TDataFile& File, TDataCursor* DataCursor)
    : FFile(File),
      FDataCursor(DataCursor),
      FBlockSize(std::max<std::int32_t>(File.IOBlockSize(), 1)),
      FRunLimit(std::max<std::int32_t>(1, kRunBytes / FBlockSize)),
      FScratch(std::make_unique<TRecord>(&File)) {
  FScratch->Initialize(0);
}

TRecordRunReader::~TRecordRunReader() = default;

void TRecordRunReader::ReadRun(std::int32_t First, std::int32_t Count) {
  FFirst = First;
  const std::size_t room = static_cast<std::size_t>(FRunLimit) * static_cast<std::size_t>(FBlockSize);
  if (FRun == nullptr) FRun = std::make_unique_for_overwrite<std::uint8_t[]>(room);
  std::int32_t fromFile = 0;
  const std::int32_t read = FFile.ReadUncachedBlocks(
      FDataCursor, First, Count, std::span<std::uint8_t>(FRun.get(), room), &fromFile);
  FChanged = read < 0;
  FCount = std::max(read, 0);
  // The walk is the pass's: after another user's change it is walked anew.
  if (FChanged) FWalkFrom = FWalkLast = 0;
  // One look-up after another, none waiting for the one before: cheaper
  // than one between the visits of the records. Past the file's end a
  // block is either spilled (in the run) or cached (only there).
  // A small cache is walked once instead (a shared table's few buffers).
  const auto mark = [&](std::int32_t k) {
    FCached[static_cast<std::size_t>(k)] = k < fromFile ? kCached : kCacheOnly;
  };
  if (FFile.CacheSlots() < static_cast<std::size_t>(FCount)) {
    FCached.assign(static_cast<std::size_t>(FCount), kFromRun);
    FFile.ForEachCachedNumber([&](std::int32_t Number) {
      if (Number >= First && Number - First < FCount) mark(Number - First);
    });
  } else {
    FCached.resize(static_cast<std::size_t>(FCount));
    for (std::int32_t k = 0; k < FCount; ++k) {
      FCached[static_cast<std::size_t>(k)] = kFromRun;
      if (FFile.FindBuffer(First + k) != nullptr) mark(k);
    }
  }
  FInsertionsAtRead = FFile.BufferInsertions();
}

void TRecordRunReader::KeepTaken(std::int32_t Number) {
  if (Number < FFirst || Number >= FFirst + FCount) return;
  const auto at = static_cast<std::size_t>(Number - FFirst);
  if (FCached[at] != kFromRun) return;
  // A block the cache took since is not kept (KeepBlock looks).
  FFile.KeepBlock(Number, FRun.get() + at * static_cast<std::size_t>(FBlockSize));
}

void TRecordRunReader::CopyRecord(const TRecord& Record, std::uint8_t* Target,
                                  std::int32_t Size) {
  const std::int32_t stored = std::clamp(Record.BufferSize(), 0, std::max(Size, 0));
  std::memcpy(Target, Record.Buffer(), static_cast<std::size_t>(stored));
  if (stored < Size) std::memset(Target + stored, 0, static_cast<std::size_t>(Size - stored));
}

TRecord* TRecordRunReader::TakeCachedForCursor(std::int32_t Number, bool StampNumber,
                                               std::int32_t RecordSize) {
  TBuffer* buffer = FFound != nullptr && FFoundNumber == Number ? FFound : nullptr;
  FFound = nullptr;
  if (Number < 1 || Number > FFile.IOBlocksUsed()) return nullptr;
  if (buffer == nullptr) buffer = FFile.FindBuffer(Number);
  if (buffer == nullptr || !FFile.TouchCachedBuffer(buffer)) return nullptr;
  // The data file's buffers are records (TDataFile::CreateBufferObject).
  auto* record = static_cast<TRecord*>(buffer);
  HandOver(*record, Number, StampNumber, RecordSize);
  return record;
}

void TRecordRunReader::HandOver(TRecord& Record, std::int32_t Number, bool StampNumber,
                                std::int32_t RecordSize) {
  if (StampNumber) StampOriginalNumber(Record.Buffer(), Number);
  Record.SetSize(std::max(RecordSize, Record.Size()));
}

void TRecordRunReader::StampOriginalNumber(std::uint8_t* Bytes, std::int32_t Number) {
  if (Bytes[0] != kRecordDeleted) std::memcpy(Bytes + 1, &Number, sizeof(Number));
}

}  // namespace tarvel
