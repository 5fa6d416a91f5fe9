// TRecordRunReader (contract in RecordRunReader.h).

#include "engine/files/RecordRunReader.h"

#include <algorithm>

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
  const std::int32_t read = FFile.ReadUncachedBlocks(FDataCursor, First, Count, FRun);
  FChanged = read < 0;
  FCount = std::max(read, 0);
  // One look-up after another, none waiting for the one before: cheaper
  // than one between the visits of the records.
  FCached.resize(static_cast<std::size_t>(FCount));
  for (std::int32_t k = 0; k < FCount; ++k)
    FCached[static_cast<std::size_t>(k)] = FFile.FindBuffer(First + k) != nullptr ? 1 : 0;
  FInsertionsAtRead = FFile.BufferInsertions();
}

}  // namespace tarvel
