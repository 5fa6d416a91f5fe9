// TDataCursor: ranges. A range limits the cursor to the keys of its current
// index from FBeginBuffer to FEndBuffer (both included); the sequence
// numbers of its first and last key give RecordCount and RecordNumber.
//
// This file starts with what opening and change detection need:
// ClearRange, UpdateRangeSequenceNumbers (its descents toward the range's
// keys come with the ranges work), RefreshRangeAndFilters and
// RepositionCurrentRecord.

#include <algorithm>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

void TDataCursor::SetRangeBeginKey(const std::uint8_t* Key) {
  FBeginBuffer.fill(0);
  std::copy(Key, Key + std::min<std::int32_t>(FKeySize, kMaxKeyBufferSize), FBeginBuffer.begin());
}

void TDataCursor::SetRangeEndKey(const std::uint8_t* Key) {
  FEndBuffer.fill(0);
  std::copy(Key, Key + std::min<std::int32_t>(FKeySize, kMaxKeyBufferSize), FEndBuffer.begin());
}

void TDataCursor::ClearRange() {
  if (!IsRemote()) {
    FBeginBuffer.fill(0);
    FEndBuffer.fill(0);
    FBeginSequenceNumber = 1;
    FEndSequenceNumber = TotalRecordCount();
  }
  FRangeInEffect = false;
}

void TDataCursor::UpdateRangeSequenceNumbers() {
  if (IsPhysicalNavigation() || !FRangeInEffect || FFiltersInEffect) {
    FBeginSequenceNumber = 1;
    FEndSequenceNumber = TotalRecordCount();
    return;
  }
  if (CompareKeys(FBeginBuffer.data(), FEndBuffer.data(), FKeySize) > 0) {
    FBeginSequenceNumber = 0;
    FEndSequenceNumber = 0;
    return;
  }
  UpdateRangeSequenceNumbersByDescent();
}

void TDataCursor::RefreshRangeAndFilters() {
  UpdateRangeSequenceNumbers();
  if (FFiltersInEffect) {
    BuildFilterBitmaps();
    CombineFilterBitmaps();
    BuildFilterKeys();
  }
}

void TDataCursor::RepositionCurrentRecord() {
  if (IsPhysicalNavigation()) {
    FSequenceNumber = 0;
    RepositionInFilterBitmap();
  } else {
    RepositionToCurrentKey();
  }
  RefreshCurrentRecord(0);
  VerifyCurrentRecord(0);
}

void TDataCursor::BuildRangeBitmap() {
  if (!FRangeInEffect) return;
  FRangeBitmap.SetBitCount(FFilterBitmap.BitCount());
  SetRangeBits(FBeginBuffer.data(), FEndBuffer.data(), FRangeBitmap);
}

}  // namespace tarvel
