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
//     copied from the run; after a step within the leaf, when the cursor
//     computes no field, they go straight into the record's slot, and the
//     current record takes the last of them only before anything else
//     reads it (ReadNextRecords' Pending);
//   - a record taken from a run is checked against the range and filters
//     under the number its key gave, found once.
// The run's bytes live only while the operation holds the read lock.

#include <algorithm>
#include <cstring>

#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/RecordRunReader.h"

namespace tarvel {

bool TDataCursor::NextKeyWithinLeaf(std::int32_t& Key, std::int32_t& Number) const {
  if (IsPhysicalNavigation() || FRangeInEffect || !FFilterKeys.empty() || FGapSide != 0 || FBOF ||
      FEOF || !FCurrentPage)
    return false;
  const std::int32_t next = FCurKeyCounter + 1;
  if (FCurKeyCounter < 1 || next > FCurrentPage->NumberOfKeys()) return false;
  const std::int32_t number = FCurrentPage->GetRecordNumber(next);
  if (FFiltersInEffect && !btree::InBitmap(FFilterBitmap, number)) return false;
  Key = next;
  Number = number;
  return true;
}

bool TDataCursor::StepWithinLeaf() {
  std::int32_t key = 0;
  std::int32_t number = 0;
  if (!NextKeyWithinLeaf(key, number)) return false;
  FCurKeyCounter = key;
  ++FSequenceNumber;
  return true;
}

const std::uint8_t* TDataCursor::StepWithinRun(TRecordRunReader& Runs, std::int32_t& Number) {
  std::int32_t key = 0;
  if (!NextKeyWithinLeaf(key, Number)) return nullptr;
  if (Number < 1 || Number > FDataTable->DataFile()->IOBlocksUsed() || !Runs.Holds(Number))
    return nullptr;
  // The run holds the record: no walk of the visits to come is made.
  const std::uint8_t* bytes = Runs.TakeBytesForCursor(
      Number, [](std::int32_t&) { return false; }, 0, !FCachedUpdates);
  if (bytes == nullptr) return nullptr;
  FCurKeyCounter = key;
  ++FSequenceNumber;
  return bytes;
}

bool TDataCursor::RefreshCurrentRecordFromRun(TRecordRunReader& Runs, std::int32_t MoreVisits,
                                              std::int32_t& FromRun, std::uint8_t* Into,
                                              const std::uint8_t*& Pending) {
  FromRun = 0;
  // The current record takes the bytes Pending holds before anything but
  // this step reads it.
  const auto catchUp = [&] {
    if (Pending == nullptr) return;
    std::memcpy(FCurrentRecord->Buffer(), Pending, static_cast<std::size_t>(FRecordSize));
    Pending = nullptr;
  };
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
    catchUp();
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
    // A run's read looks at the table for another user's change.
    if (!Runs.Holds(number)) catchUp();
    const std::uint8_t* bytes = Runs.TakeBytesForCursor(number, next, MoreVisits, !FCachedUpdates);
    if (Runs.Changed()) {
      catchUp();
      Runs.Forget();
      RefreshCurrentRecord(1);
      return false;
    }
    if (bytes == nullptr) {
      catchUp();
      RefreshCurrentRecord(1);
      return true;
    }
    if (Into != nullptr) {
      std::memcpy(Into, bytes, static_cast<std::size_t>(FRecordSize));
    } else {
      catchUp();
      if (size > 0) std::memcpy(target, bytes, static_cast<std::size_t>(size));
      CalculateExpressionFields(target);
    }
    FromRun = number;
    return true;
  }
  catchUp();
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
