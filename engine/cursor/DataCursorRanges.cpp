// TDataCursor: ranges. A range limits the cursor to the keys of its current
// index from FBeginBuffer to FEndBuffer (both included); the sequence
// numbers of its first and last key give RecordCount and RecordNumber, and
// come from the lower-key counts of the B-tree: two descents, whatever the
// size of the range. The same counted descents answer CountKeysInRange for
// the filter optimizer, and SetRangeBits marks the records of a key range in
// a bitmap for the range bitmap and the filter bitmaps.

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

using namespace btree;
using cursorcalls::LocalRead;
using cursorcalls::RemoteCall;

// ---- setting and removing a range --------------------------------------------------------------

std::int32_t TDataCursor::KeyLengthOfFields(std::int32_t FieldCount) const {
  std::int32_t length = 0;
  for (std::int32_t i = 0; i < FieldCount && i < FKeyFieldCount; ++i)
    length += GetFieldKeySize(*FKeyFieldDefinitions[i]) + 1;
  return length;
}

void TDataCursor::BuildRangeKey(bool KeysProvided, const std::uint8_t* Buffer,
                                std::int32_t FieldCount, bool Maximum, std::uint8_t* Key) {
  std::fill(Key, Key + kMaxKeyBufferSize, std::uint8_t{0});
  if (Buffer != nullptr) {
    if (KeysProvided) std::copy(Buffer, Buffer + FKeySize, Key);
    else GetKeyValues(Buffer, Key);
  }
  if ((FieldCount >= 1 && FieldCount <= FKeyFieldCount - 1) || !FKeyUnique) {
    const std::int32_t fields = (FieldCount == 0 && !FKeyUnique) ? FKeyFieldCount : FieldCount;
    const std::int32_t length = KeyLengthOfFields(fields);
    if (Maximum) PadKeyMaximum(Key, length);
    else PadKeyMinimum(Key, length);
  }
}

void TDataCursor::SetRange(bool KeysProvided, const std::uint8_t* BeginBuffer,
                           std::int32_t BeginFieldCount, const std::uint8_t* EndBuffer,
                           std::int32_t EndFieldCount) {
  if (IsRemote()) {
    // The server pads the keys itself; the request carries them as given.
    auto packKey = [&](const std::uint8_t* Buffer) {
      TKeyBuffer key{};
      if (Buffer != nullptr) {
        if (KeysProvided) std::copy(Buffer, Buffer + FKeySize, key.begin());
        else GetKeyValues(Buffer, key.data());
      }
      Pack(key.data(), FKeySize);
    };
    RemoteCall(
        *this, REQUEST_SETRANGE,
        [&] {
          PackPositionBlock();
          packKey(BeginBuffer);
          Pack(&BeginFieldCount, 4);
          packKey(EndBuffer);
          Pack(&EndFieldCount, 4);
        },
        [&] { UnpackCursorInfo(); });
    FRangeInEffect = true;
    return;
  }
  LocalRead(*this, [&] {
    TKeyBuffer key;
    BuildRangeKey(KeysProvided, BeginBuffer, BeginFieldCount, false, key.data());
    SetRangeBeginKey(key.data());
    BuildRangeKey(KeysProvided, EndBuffer, EndFieldCount, true, key.data());
    SetRangeEndKey(key.data());
    FRangeInEffect = true;
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
  });
}

void TDataCursor::ResetRange() {
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_RESETRANGE, [&] { PackPositionBlock(); },
        [&] {
          ClearRange();
          UnpackCursorInfo();
        });
    return;
  }
  LocalRead(*this, [&] {
    ClearRange();
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
  });
}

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

// ---- sequence numbers from the lower-key counts ------------------------------------------------

std::int32_t TDataCursor::CountedKeyPosition(const std::uint8_t* Key, bool First) {
  for (;;) {
    TPage* leaf = nullptr;
    std::int32_t pos = 0, seq = 0;
    bool found = false;
    const TDescent d = Descend(
        *this,
        [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
          if (First) SearchPageForRangeBegin(*this, Page, Pos, Seq, Key);
          else SearchPageForRangeEnd(*this, Page, Pos, Seq, Key);
          return false;
        },
        leaf, pos, seq, found);
    if (d == TDescent::Restart) continue;
    if (d == TDescent::Empty) return 0;
    std::int32_t result = seq;
    bool restart = false;
    try {
      const std::int32_t r = CompareKeys(leaf->GetKey(pos), Key, FKeySize);
      if (First ? r < 0 : r > 0) {
        // Every key of this leaf lies on the wrong side: the answer is the
        // sibling's edge key, when it lies on the right side.
        const std::int32_t next = First ? leaf->RightNumber() : leaf->LeftNumber();
        result = 0;
        if (next != 0) {
          TPage* sibling = nullptr;
          if (!GetPage(next, sibling)) {
            restart = true;
          } else {
            const std::int32_t keys = sibling->NumberOfKeys();
            if (keys >= 1) {
              const std::int32_t s = CompareKeys(sibling->GetKey(First ? 1 : keys), Key, FKeySize);
              if (First ? s >= 0 : s <= 0) result = First ? seq + 1 : seq - 1;
            }
            PutPage(sibling);
          }
        }
      }
    } catch (...) {
      PutPage(leaf);
      throw;
    }
    PutPage(leaf);
    if (restart) continue;
    return result;
  }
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
  FBeginSequenceNumber = CountedKeyPosition(FBeginBuffer.data(), true);
  FEndSequenceNumber = CountedKeyPosition(FEndBuffer.data(), false);
}

std::int32_t TDataCursor::CountKeysInRange(const std::uint8_t* LowKey,
                                           const std::uint8_t* HighKey) {
  if (CompareKeys(LowKey, HighKey, FKeySize) > 0) return 0;
  const std::int32_t begin = CountedKeyPosition(LowKey, true);
  const std::int32_t end = CountedKeyPosition(HighKey, false);
  ReadUnlockTable();
  if (begin <= 0 || end <= 0) return 0;
  return std::max(0, end - begin + 1);
}

bool TDataCursor::RecordKeyInRange(const std::uint8_t* RecordBuffer) {
  if (!FRangeInEffect || IsPhysicalNavigation()) return true;
  TKeyBuffer key;
  GetKeyValues(RecordBuffer, key.data());
  return CompareKeys(key.data(), FBeginBuffer.data(), FKeySize) >= 0 &&
         CompareKeys(key.data(), FEndBuffer.data(), FKeySize) <= 0;
}

// ---- bitmaps of key ranges ---------------------------------------------------------------------

void TDataCursor::SetRangeBits(const std::uint8_t* LowKey, const std::uint8_t* HighKey,
                               TDataBitmap& Bitmap) {
  Bitmap.ClearBits();
  // Only the first run of a recorded build is kept, and only on an
  // ordinary index (the full-text index holds a record under many keys).
  const bool record =
      FRangeWalk.Collecting && ++FRangeWalk.Runs == 1 && FIndexPos != kTextIndexPos;
  if (CompareKeys(LowKey, HighKey, FKeySize) > 0) {
    if (record) FRangeWalk.Runs = 2;
    return;
  }
  struct TRecording {
    TRangeWalk& Walk;
    ~TRecording() { Walk.Recording = false; }
  } recording{FRangeWalk};
  for (;;) {
    if (record) {
      FRangeWalk.Recording = true;
      FRangeWalk.IndexPos = FIndexPos;
      FRangeWalk.Count = 0;
      FRangeWalk.KeysComplete = true;
      FRangeWalk.Keys.clear();
    }
    TPage* leaf = nullptr;
    std::int32_t pos = 0, seq = 0;
    bool found = false;
    const TDescent d = Descend(
        *this,
        [&](TPage* Page, std::int32_t& Pos, std::int32_t&) {
          SearchPageFirstKey(*this, Page, Pos, LowKey);
          return false;
        },
        leaf, pos, seq, found);
    if (d == TDescent::Restart) continue;
    if (d == TDescent::Empty) break;
    bool restart = false;
    bool none = false;
    try {
      if (CompareKeys(leaf->GetKey(pos), LowKey, FKeySize) < 0) {
        std::int32_t counter = 0;
        if (!GetRightPage(leaf, restart, counter)) {
          none = !restart;
        } else if (CompareKeys(leaf->GetKey(1), LowKey, FKeySize) < 0) {
          none = true;
        } else {
          pos = 1;
        }
      }
      if (!restart && !none) SetFilterBitsToKey(leaf, Bitmap, restart, pos, HighKey);
    } catch (...) {
      PutPage(leaf);
      throw;
    }
    PutPage(leaf);
    if (restart) {
      Bitmap.ClearBits();
      continue;
    }
    break;
  }
  if (record) {
    FRangeWalk.Recording = false;
    FRangeWalk.Bits.Assign(Bitmap);
    FRangeWalk.Done = true;
  }
  ReadUnlockTable();
}

// ---- refresh after changes ------------------------------------------------------------------------

void TDataCursor::RefreshRangeAndFilters() {
  UpdateRangeSequenceNumbers();
  if (FFiltersInEffect) {
    BuildFilterBitmaps();
    CombineFilterBitmaps();
    BuildFilterKeys();
  }
}

void TDataCursor::RepositionCurrentRecord() {
  // Where the cursor stood: when that record is no longer shown, the
  // cursor moves to a neighbour but keeps its place between the two.
  const bool placed = !FBOF && !FEOF;
  const std::int8_t gap = FGapSide;
  std::array<std::uint8_t, kMaxBookmarkBufferSize> target{};
  if (IsPhysicalNavigation()) {
    std::memcpy(target.data(), &FCurRecordNumber, 4);
    FSequenceNumber = 0;
    RepositionInFilterBitmap();
  } else {
    GetKeyValues(FCurrentRecord->Buffer(), target.data());
    RepositionToCurrentKey();
  }
  RefreshCurrentRecord(0);
  VerifyCurrentRecord(0);
  if (placed) {
    MarkGapFrom(target.data());
    // Still on the record it had moved to: the place it keeps is the
    // earlier one (a second filter switched on after the first).
    if (FGapSide == 0 && !FBOF && !FEOF) FGapSide = gap;
  }
}

void TDataCursor::BuildRangeBitmap() {
  if (!FRangeInEffect) return;
  FRangeBitmap.SetBitCount(FFilterBitmap.BitCount());
  SetRangeBits(FBeginBuffer.data(), FEndBuffer.data(), FRangeBitmap);
}

}  // namespace tarvel
