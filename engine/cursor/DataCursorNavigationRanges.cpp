// TDataCursor: the index-order moves with a range, filters or the filter
// key list (MoveToFirst / MoveToLast / MoveBy complete their plain forms in
// DataCursorNavigation.cpp), the range-edge adjustment and the re-finding
// of the current key after changes.

#include <algorithm>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

using namespace btree;

// Builds the key from the record buffer, not from FCurrentPage, so the place can be found again
// after the leaf has changed. The moves call it before each retry.
void TDataCursor::RepositionToCurrentKey() {
  if (RecordCount() == 0) {
    ClearPosition();
    return;
  }
  // GetKeyValues fills the key's bytes; nothing reads past them.
  TKeyBuffer key;
  GetKeyValues(FCurrentRecord->Buffer(), key.data());
  SetToKey(key.data(), true, true);
}

// Corrects a descent that ended one key outside the range, which happens when the edge falls
// between two leaves. With a range from 50, a leaf ending in 40 and a right neighbour starting at
// 60, it moves to 60, adds 1 to Seq and sets KeyCounter to 1. It answers false when no key lies in
// the range. On a restart Page has been put back and is null; on any other return the caller still
// holds a page and must put it back.
bool TDataCursor::AdjustRangeEdge(TPage*& Page, std::int32_t& Seq, bool& Restart,
                                  std::int32_t& KeyCounter) {
  Restart = false;
  const std::uint8_t* key = Page->GetKey(KeyCounter);
  if (CompareKeys(key, FBeginBuffer.data(), FKeySize) < 0) {
    const std::int32_t right = Page->RightNumber();
    if (right == 0) return false;
    TPage* sibling = nullptr;
    if (!GetPage(right, sibling)) {
      Restart = true;
      PutPage(Page);
      Page = nullptr;
      return false;
    }
    // Keys are sorted, so one look at the neighbour's first key is enough. The neighbour is put
    // back and Page stays as it was.
    if (sibling->NumberOfKeys() < 1 ||
        CompareKeys(sibling->GetKey(1), FBeginBuffer.data(), FKeySize) < 0) {
      PutPage(sibling);
      return false;
    }
    ++Seq;
    PutPage(Page);
    Page = sibling;
    KeyCounter = 1;
    // The next key may already lie past the range's end, as when the range falls into a gap
    // between two keys. Page is then the neighbour, and the caller puts that back.
    return CompareKeys(Page->GetKey(1), FEndBuffer.data(), FKeySize) <= 0;
  }
  // The mirror case: a key past the end goes to the last key of the left leaf, one lower in
  // sequence.
  if (CompareKeys(key, FEndBuffer.data(), FKeySize) > 0) {
    const std::int32_t left = Page->LeftNumber();
    if (left == 0) return false;
    TPage* sibling = nullptr;
    if (!GetPage(left, sibling)) {
      Restart = true;
      PutPage(Page);
      Page = nullptr;
      return false;
    }
    if (sibling->NumberOfKeys() < 1 ||
        CompareKeys(sibling->GetKey(sibling->NumberOfKeys()), FEndBuffer.data(), FKeySize) > 0) {
      PutPage(sibling);
      return false;
    }
    --Seq;
    PutPage(Page);
    Page = sibling;
    KeyCounter = Page->NumberOfKeys();
    return CompareKeys(Page->GetKey(KeyCounter), FBeginBuffer.data(), FKeySize) >= 0;
  }
  return true;
}

// Uses the filter key list if it was built for the current index. Otherwise it descends to the
// range's edge, the filter's bound or the end of the index, in that order of preference, and then
// walks inwards to the first key that passes.
void TDataCursor::MoveToEdgeInRangeOrFilter(bool First) {
  if (FFiltersInEffect && !FFilterKeys.empty() && FFilterKeyIndexPos == FIndexPos) {
    for (;;) {
      if (RecordCount() == 0 || FFilterKeys.empty()) {
        ClearPosition();
        return;
      }
      const std::int32_t entry = First ? 0 : static_cast<std::int32_t>(FFilterKeys.size()) - 1;
      bool restart = false;
      if (SetToExactKey(FFilterKeys[entry].data(), restart)) {
        FBOF = FEOF = false;
        FFilterKeyPos = entry;
        return;
      }
      // A key that isn't found without a restart clears the position. After a restart the list is
      // rebuilt and tried again, and the check at the top of the loop catches a list that has
      // become empty.
      if (!restart) {
        ClearPosition();
        return;
      }
      BuildFilterKeys();
    }
  }
  for (;;) {
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    TPage* leaf = nullptr;
    std::int32_t pos = 0, seq = 0;
    bool found = false;
    TDescent d;
    if (FRangeInEffect) {
      d = Descend(
          *this,
          [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
            if (First) SearchPageForRangeBegin(*this, Page, Pos, Seq, FBeginBuffer.data());
            else SearchPageForRangeEnd(*this, Page, Pos, Seq, FEndBuffer.data());
            return false;
          },
          leaf, pos, seq, found);
    } else if (FFiltersInEffect && FFilterBoundsValid && FFilterBoundsIndexPos == FIndexPos) {
      // Every filtered key lies within the filter's bounds: the walk starts
      // at the bound instead of at the end of the index.
      const std::uint8_t* bound = First ? FFilterLowKey.data() : FFilterHighKey.data();
      d = Descend(
          *this,
          [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
            if (First) SearchPageForRangeBegin(*this, Page, Pos, Seq, bound);
            else SearchPageForRangeEnd(*this, Page, Pos, Seq, bound);
            return false;
          },
          leaf, pos, seq, found);
    } else {
      // With no range or bounds, each page is left by its first or last entry, and Seq gathers the
      // key counts on the way down so that it ends as the key's ordinal.
      d = Descend(
          *this,
          [&](TPage* Page, std::int32_t& Pos, std::int32_t& Seq) {
            Pos = First ? 1 : Page->NumberOfKeys();
            btree::MoveSequence(*this, Seq, Page->GetPageKeyCount(Pos));
            return false;
          },
          leaf, pos, seq, found);
    }
    if (d == TDescent::Restart) continue;
    if (d == TDescent::Empty) {
      ClearPosition();
      return;
    }
    bool restart = false;
    bool ok = true;
    try {
      // The range comes first, so that the filter test looks at a key inside it. If that key's
      // record isn't in the bitmap, the walk goes inwards: forwards from the first key, backwards
      // from the last.
      if (FRangeInEffect) ok = AdjustRangeEdge(leaf, seq, restart, pos);
      if (ok && FFiltersInEffect && !InBitmap(FFilterBitmap, leaf->GetRecordNumber(pos))) {
        bool moved = false;
        if (FRangeInEffect)
          ok = First ? NextKeyInRangeAndFilter(leaf, seq, moved, restart, pos)
                     : PriorKeyInRangeAndFilter(leaf, seq, moved, restart, pos);
        else
          ok = First ? NextKeyInFilter(leaf, seq, moved, restart, pos)
                     : PriorKeyInFilter(leaf, seq, moved, restart, pos);
      }
    } catch (...) {
      PutPage(leaf);
      throw;
    }
    // AdjustRangeEdge has already put the page back when it asks for a restart, so the loop simply
    // descends again.
    if (restart) continue;
    if (!ok) {
      PutPage(leaf);
      ClearPosition();
      return;
    }
    // The leaf is copied before it is put back, because the position works on the cursor's own
    // copy.
    FCurrentPage->Copy(*leaf);
    FCurKeyCounter = pos;
    FSequenceNumber = seq;
    FBOF = FEOF = false;
    PutPage(leaf);
    return;
  }
}

void TDataCursor::MoveByInRangeOrFilter(std::int32_t Count) {
  if (FFiltersInEffect && !FFilterKeys.empty() && FFilterKeyIndexPos == FIndexPos) {
    for (;;) {
      if (RecordCount() == 0 || FFilterKeys.empty()) {
        ClearPosition();
        return;
      }
      const auto count = static_cast<std::int32_t>(FFilterKeys.size());
      // Summed in 64 bits so that a large Count can't overflow. In a list of 5 keys, position 3
      // plus 4 gives 7, which becomes 4 with FEOF set: the cursor stands on the last key and is at
      // the end.
      std::int64_t target = std::int64_t{FFilterKeyPos} + Count;
      bool bof = false, eof = false;
      if (target < 0) {
        target = 0;
        bof = true;
      } else if (target >= count) {
        target = count - 1;
        eof = true;
      }
      bool restart = false;
      if (SetToExactKey(FFilterKeys[static_cast<std::size_t>(target)].data(), restart)) {
        FBOF = bof;
        FEOF = eof;
        FFilterKeyPos = static_cast<std::int32_t>(target);
        return;
      }
      if (!restart) {
        ClearPosition();
        return;
      }
      BuildFilterKeys();
    }
  }
  // Picks the walk that fits the limits in effect. The plain step remains for a cursor that came
  // here only because it has a filter key list.
  auto step = [this](bool Forward, TPage*& Page, std::int32_t& Seq, bool& Moved, bool& Restart,
                     std::int32_t& KeyCounter) {
    if (FRangeInEffect && FFiltersInEffect)
      return Forward ? NextKeyInRangeAndFilter(Page, Seq, Moved, Restart, KeyCounter)
                     : PriorKeyInRangeAndFilter(Page, Seq, Moved, Restart, KeyCounter);
    if (FRangeInEffect)
      return Forward ? NextKeyInRange(Page, Seq, Moved, Restart, KeyCounter)
                     : PriorKeyInRange(Page, Seq, Moved, Restart, KeyCounter);
    if (FFiltersInEffect)
      return Forward ? NextKeyInFilter(Page, Seq, Moved, Restart, KeyCounter)
                     : PriorKeyInFilter(Page, Seq, Moved, Restart, KeyCounter);
    return Forward ? NextKey(Page, Seq, Moved, Restart, KeyCounter)
                   : PriorKey(Page, Seq, Moved, Restart, KeyCounter);
  };
  // Tells whether a key is visible by the same limits as the steps; both ends of the range belong
  // to it.
  auto shown = [this](TPage* Page, std::int32_t KeyCounter) {
    if (FRangeInEffect) {
      const std::uint8_t* key = Page->GetKey(KeyCounter);
      if (CompareKeys(key, FBeginBuffer.data(), FKeySize) < 0 ||
          CompareKeys(key, FEndBuffer.data(), FKeySize) > 0)
        return false;
    }
    return !FFiltersInEffect || InBitmap(FFilterBitmap, Page->GetRecordNumber(KeyCounter));
  };
  const bool forward = Count > 0;
  // Negated in 64 bits, since the lowest 32-bit Count has no positive 32-bit counterpart.
  const std::int64_t steps = forward ? std::int64_t{Count} : -std::int64_t{Count};
  bool first = true;
  for (;;) {
    // The first pass trusts the saved position. Later passes follow a page that couldn't be had,
    // was empty or asked for a restart, so the key is searched for again.
    if (!first) RepositionToCurrentKey();
    first = false;
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    TPage* page = nullptr;
    if (!GetPage(FCurrentPage->Number(), page)) continue;
    if (page->NumberOfKeys() == 0) {
      PutPage(page);
      continue;
    }
    // The leaf may have fewer keys than the saved copy: entry 9 on a page that now has 6 becomes
    // entry 6.
    std::int32_t keyCounter = std::min<std::int32_t>(FCurKeyCounter, page->NumberOfKeys());
    if (keyCounter < 1) keyCounter = 1;
    std::int32_t seq = FSequenceNumber;
    bool restart = false;
    bool failed = false;
    try {
      for (std::int64_t i = 0; i < steps; ++i) {
        bool moved = false;
        if (!step(forward, page, seq, moved, restart, keyCounter)) {
          failed = true;
          break;
        }
      }
      if (!restart && failed) {
        if (forward) FEOF = true;
        else FBOF = true;
        // Running out of keys leaves the cursor on the last one reached. If that key is outside
        // the range or filter, one step the other way looks for a visible key, and if there is
        // none the position is cleared.
        if (!shown(page, keyCounter)) {
          bool moved = false;
          if (!step(!forward, page, seq, moved, restart, keyCounter) && !restart) {
            PutPage(page);
            ClearPosition();
            return;
          }
        }
      }
    } catch (...) {
      PutPage(page);
      throw;
    }
    // The steps taken so far exist only in local variables, so the retry walks the whole Count
    // again from the key found anew.
    if (restart) continue;
    // Only a complete move clears both flags. After a failed one, the flag set above must survive
    // to report the end.
    if (!failed) FBOF = FEOF = false;
    FCurrentPage->Copy(*page);
    FCurKeyCounter = keyCounter;
    FSequenceNumber = seq;
    PutPage(page);
    return;
  }
}

}  // namespace tarvel
