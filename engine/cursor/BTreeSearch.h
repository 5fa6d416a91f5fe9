#pragma once
// Page searches and the root-to-leaf descent of the cursor's B-tree work
// (internal to engine/cursor). Entries are numbered from 1; "below" and
// "above" are TDataCursor::CompareKeys over the length given (KeySize
// unless stated). Every search is on a page with keys (the descent checks).

#include <cstdint>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel::btree {

enum class TDescent { Empty, Restart, Leaf };

// A key's sequence number is built from the lower-key counts the pages
// hold, read from the file. A sound index keeps it between 1 and its key
// count; counts that carry it below 0 or to the largest 32-bit number are
// damage. MovedSequence answers false for them; MoveSequence raises the
// index's corruption error (inside a descent's search, which gives the
// page back).
inline bool MovedSequence(std::int32_t& Seq, std::int64_t By) {
  const std::int64_t moved = std::int64_t{Seq} + By;
  if (moved < 0 || moved >= INT32_MAX) return false;
  Seq = static_cast<std::int32_t>(moved);
  return true;
}

inline void MoveSequence(TDataCursor& C, std::int32_t& Seq, std::int64_t By) {
  if (!MovedSequence(Seq, By)) C.RaiseCursorError(TARVEL_INDEXCORRUPT, {}, C.IndexName());
}

// Bisection over Length: answers the equal entry (0 when none) and leaves
// Below at the last entry below the key (0 when none).
inline std::int32_t Bisect(TDataCursor& C, const TPage* Page, const std::uint8_t* Key,
                    std::int32_t Length, std::int32_t& Below) {
  std::int32_t lo = 1;
  std::int32_t hi = Page->NumberOfKeys();
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t r = C.CompareKeys(Page->GetKey(mid), Key, Length);
    if (r == 0) {
      Below = mid - 1;
      return mid;
    }
    if (r < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  Below = hi;
  return 0;
}

inline bool SearchPageExact(TDataCursor& C, TPage* Page, const std::uint8_t* Key, std::int32_t Length,
                     std::int32_t& Pos) {
  std::int32_t below = 0;
  const std::int32_t equal = Bisect(C, Page, Key, Length, below);
  if (equal != 0) {
    Pos = equal;
    return Page->IsLeaf();
  }
  Pos = below == 0 ? 1 : below;
  return false;
}

inline bool SearchPageForKey(TDataCursor& C, TPage* Page, const std::uint8_t* Key, bool IsSoftSeek,
                      std::int32_t& Pos, std::int32_t& Seq) {
  std::int32_t below = 0;
  const std::int32_t equal = Bisect(C, Page, Key, C.KeySize(), below);
  bool found = false;
  if (equal != 0) {
    Pos = equal;
    found = true;
  } else if (Page->IsLeaf() && IsSoftSeek) {
    Pos = below == Page->NumberOfKeys() ? below : below + 1;
  } else {
    Pos = below == 0 ? 1 : below;
  }
  MoveSequence(C, Seq, Page->GetPageKeyCount(Pos));
  return found;
}

inline bool ScanPageInRange(TDataCursor& C, TPage* Page, const std::uint8_t* Key, bool IsSoftSeek,
                     std::int32_t& Pos, std::int32_t& Seq, const std::uint8_t* EndKey) {
  const std::int32_t keys = Page->NumberOfKeys();
  const bool leaf = Page->IsLeaf();
  auto stepBack = [&] {
    if (Pos > 1) {
      --Pos;
      MoveSequence(C, Seq, -std::int64_t{leaf ? 1 : Page->GetLowerKeyCount(Pos)});
    }
  };
  Pos = 1;
  for (;;) {
    const std::uint8_t* entry = Page->GetKey(Pos);
    if (C.CompareKeys(entry, EndKey, C.KeySize()) > 0) {
      stepBack();
      return false;
    }
    const std::int32_t r = C.CompareKeys(entry, Key, C.KeySize());
    if (r == 0) return leaf;
    if (r > 0) {
      if (!leaf || !IsSoftSeek) stepBack();
      return false;
    }
    if (Pos == keys) return false;
    MoveSequence(C, Seq, leaf ? 1 : Page->GetLowerKeyCount(Pos));
    ++Pos;
  }
}

inline bool SearchPageBySequence(TDataCursor& C, TPage* Page, std::int32_t Target, std::int32_t& Pos,
                          std::int32_t& Seq) {
  const std::int32_t keys = Page->NumberOfKeys();
  Pos = 1;
  for (;;) {
    const std::int32_t logical = Seq - C.BeginSequenceNumber() + 1;
    if (Target < logical) {
      if (Pos > 1) {
        --Pos;
        MoveSequence(C, Seq, -std::int64_t{Page->GetLowerKeyCount(Pos)});
      }
      return false;
    }
    if (Target == logical) return true;
    if (Pos == keys) return false;
    MoveSequence(C, Seq, Page->GetLowerKeyCount(Pos));
    ++Pos;
  }
}

// Equal entry; on a leaf the first entry above (the last when all are
// below); on an inner page the last entry below (1 when all are above).
inline void SearchPageFirstKey(TDataCursor& C, TPage* Page, std::int32_t& Pos, const std::uint8_t* Key) {
  std::int32_t below = 0;
  const std::int32_t equal = Bisect(C, Page, Key, C.KeySize(), below);
  if (equal != 0) Pos = equal;
  else if (Page->IsLeaf()) Pos = below == Page->NumberOfKeys() ? below : below + 1;
  else Pos = below == 0 ? 1 : below;
}

// Equal entry; else the last entry below; 1 when all are above.
inline void SearchPageLastKey(TDataCursor& C, TPage* Page, std::int32_t& Pos, const std::uint8_t* Key) {
  std::int32_t below = 0;
  const std::int32_t equal = Bisect(C, Page, Key, C.KeySize(), below);
  Pos = equal != 0 ? equal : (below == 0 ? 1 : below);
}

// The descent: Search(Page, Pos, Seq) chooses the entry on each page and
// answers whether it found the key. On Leaf the leaf is held in Leaf.
template <typename TSearch>
TDescent Descend(TDataCursor& C, TSearch Search, TPage*& Leaf, std::int32_t& Pos,
                 std::int32_t& Seq, bool& Found) {
  Leaf = nullptr;
  Found = false;
  Pos = 1;
  Seq = 1;
  TPage* page = nullptr;
  bool restart = false;
  if (!C.GetRootPage(page, restart)) return restart ? TDescent::Restart : TDescent::Empty;
  for (std::int32_t levels = 1;; ++levels) {
    if (page->NumberOfKeys() < 1) {
      C.PutPage(page);
      C.RaiseCursorError(TARVEL_INDEXCORRUPT, {}, C.IndexName());
    }
    try {
      Found = Search(page, Pos, Seq);
    } catch (...) {
      C.PutPage(page);
      throw;
    }
    if (page->IsLeaf()) {
      Leaf = page;
      return TDescent::Leaf;
    }
    const std::int32_t child = page->GetRecordNumber(Pos);
    C.PutPage(page);
    if (levels >= kMaxIndexLevels || child < 1 || child > C.PhysicalPagesUsed())
      C.RaiseCursorError(TARVEL_INDEXCORRUPT, {}, C.IndexName());
    if (!C.GetPage(child, page)) return TDescent::Restart;
  }
}


// The range searches: SearchPageFirstKey / SearchPageLastKey, then Seq +=
// the keys before the entry.
inline void SearchPageForRangeBegin(TDataCursor& C, TPage* Page, std::int32_t& Pos,
                                    std::int32_t& Seq, const std::uint8_t* Key) {
  SearchPageFirstKey(C, Page, Pos, Key);
  MoveSequence(C, Seq, Page->GetPageKeyCount(Pos));
}

inline void SearchPageForRangeEnd(TDataCursor& C, TPage* Page, std::int32_t& Pos,
                                  std::int32_t& Seq, const std::uint8_t* Key) {
  SearchPageLastKey(C, Page, Pos, Key);
  MoveSequence(C, Seq, Page->GetPageKeyCount(Pos));
}

// The record of an entry is shown by the filter bitmap.
inline bool InBitmap(const TDataBitmap& Bitmap, std::int32_t RecordNumber) {
  return RecordNumber >= 1 && RecordNumber <= Bitmap.BitCount() && Bitmap.BitSet(RecordNumber);
}

}  // namespace tarvel::btree
