// TDataCursor: descents over the B-tree of the current index and the steps
// within a range and the filters.
//
// A descent takes the root page, searches it, takes the child named by the
// chosen entry, gives the parent back and repeats down to a leaf. Seq starts
// at 1 and grows by the lower-key counts of the entries passed over, so at
// the leaf it is the sequence number of the entry reached. A fetch that
// reports a restart (the table changed under a cache miss) gives back what
// is held and the whole operation begins again from the root.
//
// Entries are numbered from 1; "below" and "above" are CompareKeys over the
// length given (KeySize unless stated).

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

using namespace btree;

// Tests for the whole key, all FKeySize bytes, without moving the cursor: the descent works on
// locals, and the leaf goes back before the answer does. A restart begins again from the root.
bool TDataCursor::FindKey(const std::uint8_t* Key) {
  for (;;) {
    TPage* leaf = nullptr;
    std::int32_t pos = 0, seq = 0;
    bool found = false;
    const TDescent d = Descend(
        *this,
        [&](TPage* Page, std::int32_t& Pos, std::int32_t&) {
          return SearchPageExact(*this, Page, Key, FKeySize, Pos);
        },
        leaf, pos, seq, found);
    if (d == TDescent::Restart) continue;
    if (d == TDescent::Empty) return false;
    PutPage(leaf);
    return found;
  }
}

// Moves to the entry with this key, or clears the position when the tree is empty. When the key is
// merely absent, the old position stays, but FGapSide is already reset. FSequenceNumber is not
// updated here, because the exact search keeps no count; SetToExactKey is the variant that sets
// it.
bool TDataCursor::DescendToExactKey(const std::uint8_t* Key) {
  FGapSide = 0;
  // For a key that is not unique, the last four bytes are left out of the comparison: with an
  // FKeySize of 12, entries match on their first 8 bytes.
  const std::int32_t length = FKeyUnique ? FKeySize : FKeySize - 4;
  for (;;) {
    TPage* leaf = nullptr;
    std::int32_t pos = 0, seq = 0;
    bool found = false;
    const TDescent d = Descend(
        *this,
        [&](TPage* Page, std::int32_t& Pos, std::int32_t&) {
          return SearchPageExact(*this, Page, Key, length, Pos);
        },
        leaf, pos, seq, found);
    if (d == TDescent::Restart) continue;
    if (d == TDescent::Empty) {
      ClearPosition();
      return false;
    }
    if (found) {
      // The cursor keeps its own copy of the leaf, so the copy must be made before PutPage gives
      // the leaf back.
      FCurrentPage->Copy(*leaf);
      FCurKeyCounter = pos;
      FBOF = FEOF = false;
    }
    PutPage(leaf);
    return found;
  }
}

// Unlike DescendToExactKey, this compares the whole key, sets FSequenceNumber and hands a restart
// to the caller instead of looping. Its callers here pass keys from FFilterKeys, which they must
// rebuild after a restart. A false result therefore has two meanings, and Restart has to be read
// to tell them apart.
bool TDataCursor::SetToExactKey(const std::uint8_t* Key, bool& Restart) {
  Restart = false;
  FGapSide = 0;
  if (RecordCount() == 0) {
    ClearPosition();
    return false;
  }
  TPage* leaf = nullptr;
  std::int32_t pos = 0, seq = 0;
  bool found = false;
  const TDescent d = Descend(
      *this,
      [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
        return SearchPageForKey(*this, Page, Key, false, Pos, Seq);
      },
      leaf, pos, seq, found);
  if (d == TDescent::Restart) {
    Restart = true;
    return false;
  }
  if (d == TDescent::Empty) {
    ClearPosition();
    return false;
  }
  if (found) {
    FCurrentPage->Copy(*leaf);
    FCurKeyCounter = pos;
    FSequenceNumber = seq;
    FBOF = FEOF = false;
  }
  PutPage(leaf);
  return found;
}

// Seeks Key by one of three ways: through the list of filter keys when it fits the current index,
// by going to an end of the range when Key lies outside it, or by a descent. The result says
// whether the key was found, not whether the cursor moved: a soft seek can settle on a neighbour
// and still return false.
bool TDataCursor::SetToKey(const std::uint8_t* Key, bool IsSoftSeek, bool NearSet) {
  FGapSide = 0;
  for (;;) {
    if (RecordCount() == 0) {
      ClearPosition();
      return false;
    }
    // Both flags are read before any branch changes them; the NearSet step at the end needs the
    // state the cursor had before the seek.
    const bool wasBOF = FBOF;
    const bool wasEOF = FEOF;
    bool result = false;
    bool restart = false;
    // The key list serves only the index it was built for, hence the comparison of
    // FFilterKeyIndexPos with FIndexPos.
    if (FFiltersInEffect && !FFilterKeys.empty() && FFilterKeyIndexPos == FIndexPos) {
      std::int32_t index = 0;
      const bool found = FindFilterKey(Key, index);
      const auto count = static_cast<std::int32_t>(FFilterKeys.size());
      if (found || IsSoftSeek) {
        // An index beyond the list means that no filter key follows Key. The cursor then stands on
        // the last one with FEOF set: with 5 keys and index 5, FFilterKeyPos becomes 4.
        const bool past = index >= count;
        FFilterKeyPos = past ? count - 1 : index;
        if (!SetToExactKey(FFilterKeys[FFilterKeyPos].data(), restart)) {
          // A restart means the table changed, so the list may be out of date. It is built anew
          // and the seek starts over, which may then take another branch if the list comes back
          // empty.
          if (restart) {
            BuildFilterKeys();
            continue;
          }
          ClearPosition();
          return found;
        }
        FBOF = false;
        FEOF = past;
      }
      // Without a soft seek, a key missing from the list leaves the cursor where it was.
      result = found;
    } else if (FRangeInEffect && CompareKeys(Key, FBeginBuffer.data(), FKeySize) < 0) {
      // Key lies before the range, so the cursor goes to the first entry whether or not a soft
      // seek was asked for, and the result stays false. A key after the range goes to the last
      // entry in the same way.
      MoveToFirst();
    } else if (FRangeInEffect && CompareKeys(Key, FEndBuffer.data(), FKeySize) > 0) {
      MoveToLast();
    } else {
      TPage* leaf = nullptr;
      std::int32_t pos = 0, seq = 0;
      bool found = false;
      const TDescent d =
          FRangeInEffect
              ? Descend(
                    *this,
                    [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
                      return ScanPageInRange(*this, Page, Key, IsSoftSeek, Pos, Seq,
                                             FEndBuffer.data());
                    },
                    leaf, pos, seq, found)
              : Descend(
                    *this,
                    [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
                      return SearchPageForKey(*this, Page, Key, IsSoftSeek, Pos, Seq);
                    },
                    leaf, pos, seq, found);
      if (d == TDescent::Restart) continue;
      if (d == TDescent::Empty) {
        ClearPosition();
        return false;
      }
      bool eof = false;
      bool makeCurrent = false;
      bool cleared = false;
      try {
        if (FFiltersInEffect) {
          // The tree knows nothing of the filters; whether an entry passes is decided by the bit
          // of its record number.
          const bool passes = InBitmap(FFilterBitmap, leaf->GetRecordNumber(pos));
          if (found && passes) {
            makeCurrent = true;
          } else if (IsSoftSeek) {
            makeCurrent = true;
            // The search may stop on an entry below Key or on one the filter rejects. Neither can
            // be the soft-seek result, so the walk goes forward to the next entry that qualifies.
            if (CompareKeys(leaf->GetKey(pos), Key, FKeySize) < 0 || !passes) {
              bool moved = false;
              const bool forward =
                  FRangeInEffect ? NextKeyInRangeAndFilter(leaf, seq, moved, restart, pos)
                                 : NextKeyInFilter(leaf, seq, moved, restart, pos);
              // No PutPage here: a step that reports a restart has already given back the page it
              // held.
              if (restart) continue;
              if (!forward) {
                eof = true;
                // Nothing ahead qualifies, so the nearest passing entry behind is taken, with FEOF
                // set. Example: entries 10, 20 and 30 where only 10 passes, and a soft seek for
                // 25, end on 10 at EOF. The step back is skipped if the walk never left an entry
                // that passes.
                if (moved || !InBitmap(FFilterBitmap, leaf->GetRecordNumber(pos))) {
                  const bool back =
                      FRangeInEffect ? PriorKeyInRangeAndFilter(leaf, seq, moved, restart, pos)
                                     : PriorKeyInFilter(leaf, seq, moved, restart, pos);
                  if (restart) continue;
                  if (!back) cleared = true;
                }
              }
            }
          }
        } else if (found) {
          makeCurrent = true;
        } else if (IsSoftSeek) {
          makeCurrent = true;
          if (CompareKeys(leaf->GetKey(pos), Key, FKeySize) < 0) {
            bool moved = false;
            const bool forward = FRangeInEffect ? NextKeyInRange(leaf, seq, moved, restart, pos)
                                                : NextKey(leaf, seq, moved, restart, pos);
            if (restart) continue;
            if (!forward) {
              eof = true;
              // Moved tells a step that overshot from one that had nowhere to go. With a range
              // ending at 50 and entries 40 and 60, a seek for 45 that lands on 40 steps to 60,
              // fails the range check and must return to 40. At the very end of the index nothing
              // moved, and the entry is already the right one.
              if (moved) {
                const bool back = FRangeInEffect ? PriorKeyInRange(leaf, seq, moved, restart, pos)
                                                 : PriorKey(leaf, seq, moved, restart, pos);
                if (restart) continue;
                if (!back) cleared = true;
              }
            }
          }
        }
      } catch (...) {
        // The steps may have replaced leaf with a neighbouring page through the reference; the
        // page held now is the one to give back.
        PutPage(leaf);
        throw;
      }
      if (cleared) {
        PutPage(leaf);
        ClearPosition();
        return found;
      }
      if (makeCurrent) {
        FCurrentPage->Copy(*leaf);
        FCurKeyCounter = pos;
        FSequenceNumber = seq;
        FBOF = false;
        FEOF = eof;
      }
      PutPage(leaf);
      result = found;
    }
    // NearSet lets FBOF or FEOF survive only if it was set before the seek and still holds at the
    // new place. A step outwards tests this: if it does not hit the end, a step back undoes it. A
    // flag that was clear before is cleared again, even if the seek set it.
    if (NearSet) {
      if (wasBOF) {
        MoveBy(-1);
        if (!FBOF) MoveBy(1);
      } else {
        FBOF = false;
      }
      if (wasEOF) {
        MoveBy(1);
        if (!FEOF) MoveBy(-1);
      } else {
        FEOF = false;
      }
    }
    return result;
  }
}

// ---- steps within the range and the filters -----------------------------------------------------

bool TDataCursor::NextKeyInRange(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                 bool& Restart, std::int32_t& KeyCounter) {
  if (!NextKey(Page, SequenceNumber, Moved, Restart, KeyCounter)) return false;
  const std::uint8_t* key = Page->GetKey(KeyCounter);
  return CompareKeys(key, FEndBuffer.data(), FKeySize) <= 0 &&
         CompareKeys(key, FBeginBuffer.data(), FKeySize) >= 0;
}

// Mirror of NextKeyInRange. It also brings a walk back after an overshoot: with a range of 20 to
// 40, a step from 50 back to 40 returns true.
bool TDataCursor::PriorKeyInRange(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                  bool& Restart, std::int32_t& KeyCounter) {
  if (!PriorKey(Page, SequenceNumber, Moved, Restart, KeyCounter)) return false;
  const std::uint8_t* key = Page->GetKey(KeyCounter);
  return CompareKeys(key, FEndBuffer.data(), FKeySize) <= 0 &&
         CompareKeys(key, FBeginBuffer.data(), FKeySize) >= 0;
}

// Steps until an entry passes the filter. Moved is gathered over all the steps, because the last
// one alone would mislead: after three rejected entries, a fourth step that finds the end of the
// index has not moved, yet the caller's entry is long gone.
bool TDataCursor::NextKeyInFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                  bool& Restart, std::int32_t& KeyCounter) {
  bool any = false;
  for (;;) {
    const bool ok = NextKey(Page, SequenceNumber, Moved, Restart, KeyCounter);
    any = any || Moved;
    if (!ok) {
      Moved = any;
      return false;
    }
    if (InBitmap(FFilterBitmap, Page->GetRecordNumber(KeyCounter))) {
      Moved = any;
      return true;
    }
    // Ends the walk early once the key is past the filter's high bound, rather than reading on to
    // the end of the index. The bitmap is asked first, so an entry that passes is returned in any
    // case.
    if (PastFilterHigh(Page->GetKey(KeyCounter))) {
      Moved = any;
      return false;
    }
  }
}

bool TDataCursor::PriorKeyInFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                   bool& Restart, std::int32_t& KeyCounter) {
  bool any = false;
  for (;;) {
    const bool ok = PriorKey(Page, SequenceNumber, Moved, Restart, KeyCounter);
    any = any || Moved;
    if (!ok) {
      Moved = any;
      return false;
    }
    if (InBitmap(FFilterBitmap, Page->GetRecordNumber(KeyCounter))) {
      Moved = any;
      return true;
    }
    if (BeforeFilterLow(Page->GetKey(KeyCounter))) {
      Moved = any;
      return false;
    }
  }
}

// Needs no test of the filter's bounds: the first entry outside the range makes NextKeyInRange
// fail and ends the walk.
bool TDataCursor::NextKeyInRangeAndFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                          bool& Restart, std::int32_t& KeyCounter) {
  bool any = false;
  for (;;) {
    const bool ok = NextKeyInRange(Page, SequenceNumber, Moved, Restart, KeyCounter);
    any = any || Moved;
    if (!ok) {
      Moved = any;
      return false;
    }
    if (InBitmap(FFilterBitmap, Page->GetRecordNumber(KeyCounter))) {
      Moved = any;
      return true;
    }
  }
}

bool TDataCursor::PriorKeyInRangeAndFilter(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved,
                                           bool& Restart, std::int32_t& KeyCounter) {
  bool any = false;
  for (;;) {
    const bool ok = PriorKeyInRange(Page, SequenceNumber, Moved, Restart, KeyCounter);
    any = any || Moved;
    if (!ok) {
      Moved = any;
      return false;
    }
    if (InBitmap(FFilterBitmap, Page->GetRecordNumber(KeyCounter))) {
      Moved = any;
      return true;
    }
  }
}

// ---- positioning by sequence number -------------------------------------------------------------

void TDataCursor::SetToSequenceNumber(std::int32_t Value) {
  FGapSide = 0;
  if (IsPhysicalNavigation()) {
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    FBOF = FEOF = false;
    FSequenceNumber = 0;
    FCurRecordNumber = 0;
    std::int32_t bit = 0;
    // The bit found is taken as the record number. With bits 2, 5 and 9 set, Value 2 gives record
    // 5, while Value 4 runs out of bits and sets FEOF.
    if (Value > 0 && FFilterBitmap.NextBitsSet(bit, Value)) FCurRecordNumber = bit;
    else if (Value > 0) FEOF = true;
    return;
  }
  if (FFiltersInEffect && !FFilterKeys.empty() && FFilterKeyIndexPos == FIndexPos) {
    for (;;) {
      if (RecordCount() == 0 || FFilterKeys.empty()) {
        ClearPosition();
        return;
      }
      std::int32_t lo = 0;
      std::int32_t hi = static_cast<std::int32_t>(FFilterKeys.size()) - 1;
      bool restart = false;
      // Each probe is a full descent that moves the cursor and yields its FSequenceNumber. Without
      // an exact match the cursor stays on the last probe: for sequence numbers 3, 8, 12 and 20
      // and Value 10, it tries 8, then 12, and remains on 12.
      while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        FFilterKeyPos = mid;
        if (!SetToExactKey(FFilterKeys[mid].data(), restart)) {
          if (restart) break;
          ClearPosition();
          return;
        }
        const std::int32_t r = CompareIntegers(FSequenceNumber, Value);
        if (r == 0) return;
        if (r < 0) lo = mid + 1;
        else hi = mid - 1;
      }
      if (!restart) return;
      // The loop condition tests the list again, since the rebuilt one may be empty.
      BuildFilterKeys();
    }
  }
  for (;;) {
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    MoveToFirst();
    // Both flags set together mean there is no entry to stand on.
    if (FBOF && FEOF) return;
    // FSequenceNumber counts from the start of the index, Value from the start of the range. With
    // FBeginSequenceNumber 101, an entry numbered 150 is the range's 50th, so a Value of 51 there
    // ends on the last entry with FEOF set.
    if (Value < FSequenceNumber - FBeginSequenceNumber + 1) {
      FBOF = true;
      FEOF = false;
      return;
    }
    MoveToLast();
    if (FBOF && FEOF) return;
    if (FSequenceNumber - FBeginSequenceNumber + 1 < Value) {
      FBOF = false;
      FEOF = true;
      return;
    }
    TPage* leaf = nullptr;
    std::int32_t pos = 0, seq = 0;
    bool hit = false;
    const TDescent d = Descend(
        *this,
        [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
          return SearchPageBySequence(*this, Page, Value, Pos, Seq);
        },
        leaf, pos, seq, hit);
    if (d == TDescent::Restart) continue;
    if (d == TDescent::Empty) {
      ClearPosition();
      return;
    }
    bool eof = false;
    bool restart = false;
    bool cleared = false;
    try {
      const bool passes = !FFiltersInEffect || InBitmap(FFilterBitmap, leaf->GetRecordNumber(pos));
      if (!(hit && passes)) {
        // An entry that lies after Value and passes the filter is kept as the nearest one; only
        // one before Value, or one the filter rejects, starts a walk forward.
        const bool before = seq - FBeginSequenceNumber + 1 < Value;
        if (before || !passes) {
          bool moved = false;
          bool forward = false;
          if (FRangeInEffect && FFiltersInEffect)
            forward = NextKeyInRangeAndFilter(leaf, seq, moved, restart, pos);
          else if (FRangeInEffect)
            forward = NextKeyInRange(leaf, seq, moved, restart, pos);
          else if (FFiltersInEffect)
            forward = NextKeyInFilter(leaf, seq, moved, restart, pos);
          else
            forward = NextKey(leaf, seq, moved, restart, pos);
          if (restart) continue;
          if (!forward) {
            eof = true;
            bool back = false;
            if (FRangeInEffect && FFiltersInEffect)
              back = PriorKeyInRangeAndFilter(leaf, seq, moved, restart, pos);
            else if (FRangeInEffect)
              back = PriorKeyInRange(leaf, seq, moved, restart, pos);
            else if (FFiltersInEffect)
              back = PriorKeyInFilter(leaf, seq, moved, restart, pos);
            else
              back = PriorKey(leaf, seq, moved, restart, pos);
            if (restart) continue;
            if (!back) cleared = true;
          }
        }
      }
    } catch (...) {
      PutPage(leaf);
      throw;
    }
    if (cleared) {
      PutPage(leaf);
      ClearPosition();
      return;
    }
    FCurrentPage->Copy(*leaf);
    FCurKeyCounter = pos;
    FSequenceNumber = seq;
    FBOF = false;
    FEOF = eof;
    PutPage(leaf);
    return;
  }
}

// ---- filter bits of a key run ------------------------------------------------------------------

void TDataCursor::SetFilterBitsToKey(TPage*& Page, TDataBitmap& Bitmap, bool& Restart,
                                     std::int32_t& KeyCounter, const std::uint8_t* EndKey) {
  Restart = false;
  for (;;) {
    const std::int32_t keys = Page->NumberOfKeys();
    if (KeyCounter < 1 || KeyCounter > keys) return;
    if (CompareKeys(Page->GetKey(KeyCounter), EndKey, FKeySize) > 0) return;
    std::int32_t last = keys;
    // Only a page whose last key lies beyond EndKey needs a search for the last matching entry;
    // otherwise the whole page belongs to the run.
    if (CompareKeys(Page->GetKey(keys), EndKey, FKeySize) > 0)
      SearchPageLastKey(*this, Page, last, EndKey);
    for (; KeyCounter <= last; ++KeyCounter) {
      const std::int32_t number = Page->GetRecordNumber(KeyCounter);
      // A record number the bitmap has no bit for is passed over, neither set nor recorded.
      if (number < 1 || number > Bitmap.BitCount()) continue;
      // Only records whose bit was still clear are recorded, so this test has to come before
      // SetBit. Keys arrive in ascending order: the first one recorded is the low key, and the
      // latest one overwrites the high key.
      if (FRangeWalk.Recording && !Bitmap.BitSet(number)) {
        const std::uint8_t* key = Page->GetKey(KeyCounter);
        if (FRangeWalk.Count == 0) std::copy_n(key, FKeySize, FRangeWalk.LowKey.begin());
        std::copy_n(key, FKeySize, FRangeWalk.HighKey.begin());
        ++FRangeWalk.Count;
        if (FRangeWalk.KeysComplete) {
          // Past KeyLimit the list is dropped for good, while the count and the high key go on.
          // With a limit of 100, the 101st new record empties it.
          if (FRangeWalk.Count > FRangeWalk.KeyLimit) {
            FRangeWalk.KeysComplete = false;
            FRangeWalk.Keys.clear();
          } else {
            FRangeWalk.Keys.emplace_back(key, key + FKeySize);
          }
        }
      }
      Bitmap.SetBit(number);
    }
    // A counter still within the page means EndKey was met here. Only a page used up to its last
    // entry leads on to its right neighbour.
    if (KeyCounter <= keys) return;
    std::int32_t counter = 0;
    if (!GetRightPage(Page, Restart, counter)) {
      // The loop left the counter one past the page's last entry; it is put back on a valid one.
      KeyCounter = keys;
      return;
    }
    KeyCounter = counter;
  }
}

}  // namespace tarvel
