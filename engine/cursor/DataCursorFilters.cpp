// TDataCursor: filters and the combined filter bitmap.
//
// Invariants: FFiltersInEffect is true exactly when some filter is active
// or the cursor is in physical order (index position 255); every bitmap
// has one bit per physical record (1..PhysicalRecordsUsed); the filter key
// list is empty or holds the keys of exactly the records set in
// FFilterBitmap, sorted by the current index.
//
// This file starts with what opening and physical order need: the
// in-effect flag, dropping all filters, building and combining the bitmaps
// (every filter's own bitmap comes from TFilter, with the filters work) and
// the record test used by positioning.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"

namespace tarvel {

void TDataCursor::UpdateFiltersInEffect() {
  bool active = IsPhysicalNavigation();
  for (const auto& filter : FFilters)
    if (filter->IsActive()) active = true;
  FFiltersInEffect = active;
}

bool TDataCursor::HasActiveCallbackFilter() const {
  for (const auto& filter : FFilters)
    if (filter->IsActive() && filter->IsCallbackFilter()) return true;
  return false;
}

void TDataCursor::DropAllFilters() { FFilters.clear(); }

void TDataCursor::BuildFilterBitmaps() {
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  if (!FFiltersInEffect || used == 0) return;
  FFilterBitmap.SetBitCount(used);
  BuildRangeBitmap();
  for (const auto& filter : FFilters)
    if (filter->IsActive()) BuildFilterBitmap(filter.get());
}

void TDataCursor::CombineFilterBitmaps() {
  if (!FFiltersInEffect) return;
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  if (used == 0) {
    FFilterRecordCount = 0;
    FFilterBitmap.SetBitCount(0);
    return;
  }
  FFilterBitmap.SetBitCount(used);
  if (FRangeInEffect) {
    FFilterBitmap.Assign(FRangeBitmap);
    for (const auto& filter : FFilters)
      if (filter->IsActive()) FFilterBitmap.AndBits(filter->FilterBitmap());
    FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TotalRecordCount());
    return;
  }
  if (!FFilters.empty()) {
    bool first = true;
    for (const auto& filter : FFilters) {
      if (!filter->IsActive()) continue;
      if (first) FFilterBitmap.Assign(filter->FilterBitmap());
      else FFilterBitmap.AndBits(filter->FilterBitmap());
      first = false;
    }
    if (first) FFilterBitmap.SetBits();
    FFilterRecordCount = FFilterBitmap.TotalBitsSet();
    return;
  }
  FFilterBitmap.SetBits();
  FFilterRecordCount = TotalRecordCount();
}

void TDataCursor::BuildFilterKeys() {
  if (!FFiltersInEffect) return;
  ClearFilterKeys();
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  if (used == 0 || IsPhysicalNavigation() || FRangeInEffect || FFilterRecordCount <= 0) return;
  if (static_cast<double>(FFilterRecordCount) / used * 100.0 >
      GetDataEngine().FilterIndexThreshhold)
    return;
  BuildFilterKeyList();
}

bool TDataCursor::RecordPassesRangeAndFilters(std::int32_t RecordNumber,
                                              const std::uint8_t* RecordBuffer) {
  if (FDataTable->PhysicalRecordsUsed() == 0) return false;
  const bool isFree = GetRecordStatus(RecordBuffer) == kRecordDeleted;
  if (isFree) {
    if (FFiltersInEffect) {
      if (RecordNumber >= 1 && RecordNumber <= FRangeBitmap.BitCount())
        FRangeBitmap.ClearBit(RecordNumber);
      for (const auto& filter : FFilters)
        if (filter->IsActive() && RecordNumber >= 1 &&
            RecordNumber <= filter->FilterBitmap().BitCount())
          filter->FilterBitmap().ClearBit(RecordNumber);
    }
    return false;
  }
  bool inRange = true;
  if (FRangeInEffect && !IsPhysicalNavigation()) inRange = RecordKeyInRange(RecordBuffer);
  if (!FFiltersInEffect) return inRange;
  if (FRangeInEffect && RecordNumber >= 1 && RecordNumber <= FRangeBitmap.BitCount()) {
    if (inRange) FRangeBitmap.SetBit(RecordNumber);
    else FRangeBitmap.ClearBit(RecordNumber);
  }
  bool passes = inRange;
  for (const auto& filter : FFilters)
    if (filter->IsActive() && !VerifyFilterRecord(filter.get(), RecordNumber, RecordBuffer))
      passes = false;
  return passes;
}

}  // namespace tarvel
