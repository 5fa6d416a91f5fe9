// TDataCursor: the two steps of ReadNextRecords, a block of the records the
// cursor shows read for a whole pass (contract in DataCursor.h; its loop,
// shared with ReadRecordsForward, is in DataCursorRecordBlocks.cpp).
//
// Each record is reached as ReadRecordsForward reaches it (MoveToFirst or
// MoveBy, then the record verified against the range and filters) and
// read as RefreshCurrentRecord reads it, with three shortcuts that change
// nothing the block holds:
//   - a step to the next key of the same leaf that the cursor shows is
//     made on the cursor's copy of the leaf (the first step of a block,
//     and every step past a leaf's end, still go through MoveBy, which
//     fetches the page again);
//   - a record the cache does not hold comes from a run of consecutive
//     records read in one go under the table read lock (TRecordRunReader),
//     instead of passing through the cache's few data buffers, its bytes
//     copied from the run into the current record;
//   - a record taken from a run is checked against the range and filters
//     under the number its key gave, found once.
// The run's bytes live only while the operation holds the read lock.

#include <algorithm>
#include <cstring>

#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/RecordRunReader.h"

namespace tarvel {

bool TDataCursor::StepWithinLeaf() {
  if (IsPhysicalNavigation() || FRangeInEffect || !FFilterKeys.empty() || FGapSide != 0 || FBOF ||
      FEOF || !FCurrentPage)
    return false;
  const std::int32_t next = FCurKeyCounter + 1;
  if (FCurKeyCounter < 1 || next > FCurrentPage->NumberOfKeys()) return false;
  if (FFiltersInEffect && !btree::InBitmap(FFilterBitmap, FCurrentPage->GetRecordNumber(next)))
    return false;
  FCurKeyCounter = next;
  ++FSequenceNumber;
  return true;
}

bool TDataCursor::RefreshCurrentRecordFromRun(TRecordRunReader& Runs, std::int32_t MoreVisits,
                                              std::int32_t& FromRun) {
  FromRun = 0;
  std::int32_t number = 0;
  const bool physical = IsPhysicalNavigation();
  if (!(FBOF && FEOF)) {
    if (physical) {
      number = FCurRecordNumber;
    } else if (FCurrentPage && FCurKeyCounter >= 1 &&
               FCurKeyCounter <= FCurrentPage->NumberOfKeys()) {
      number = FCurrentPage->GetRecordNumber(FCurKeyCounter);
    }
  }
  // No record under the position, or one outside the file: as
  // RefreshCurrentRecord answers them.
  TDataFile& file = *FDataTable->DataFile();
  if (number < 1 || number > file.IOBlocksUsed()) {
    RefreshCurrentRecord(1);
    return true;
  }
  // The records the pass reads after Number: the following keys of the
  // leaf while their records ascend, or the following records shown.
  std::int32_t key = FCurKeyCounter;
  auto next = [&](std::int32_t& Number) {
    if (physical) return FFilterBitmap.NextBitSet(Number);
    if (++key > FCurrentPage->NumberOfKeys()) return false;
    const std::int32_t following = FCurrentPage->GetRecordNumber(key);
    if (following <= Number) return false;
    Number = following;
    return true;
  };
  std::uint8_t* target = FCurrentRecord->Buffer();
  const std::int32_t size = std::min<std::int32_t>(FRecordSize, FCurrentRecord->BufferSize());
  // Where the run's block holds every byte the record takes (the file not
  // enciphered, the record no longer than a block or the file's records),
  // they are copied straight from the run: a record taken through the
  // scratch record (Take) would hold them, stamped the same way, and zeros
  // only past them.
  if (!file.Encrypted() && size <= file.IOBlockSize() && size <= file.BufferSize()) {
    const std::uint8_t* bytes = Runs.TakeBytesForCursor(number, next, MoreVisits, !FCachedUpdates);
    if (Runs.Changed()) {
      Runs.Forget();
      RefreshCurrentRecord(1);
      return false;
    }
    if (bytes == nullptr) {
      RefreshCurrentRecord(1);
      return true;
    }
    if (size > 0) std::memcpy(target, bytes, static_cast<std::size_t>(size));
    CalculateExpressionFields(target);
    FromRun = number;
    return true;
  }
  // Handed over as GetRecord hands a record to RefreshCurrentRecord.
  TRecord* record = Runs.TakeForCursor(number, next, MoreVisits, !FCachedUpdates, FRecordSize);
  if (Runs.Changed()) {
    Runs.Forget();
    RefreshCurrentRecord(1);
    return false;
  }
  if (record == nullptr) {
    RefreshCurrentRecord(1);
    return true;
  }
  TRecordRunReader::CopyRecord(*record, target, size);
  CalculateExpressionFields(target);
  FromRun = number;
  return true;
}

}  // namespace tarvel
