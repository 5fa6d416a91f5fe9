// TDataCursor: positioning and the current record.
//
// First form, enough to open a cursor and work in physical order: the
// physical-order branches of every positioning step, and in index order the
// moves without range, filters or filter key list (descents along the
// first or last entries and single steps between neighbouring keys). The
// branches with a range, filters or the filter key list, and the record
// reads of the navigation work, complete this file.
//
// Position state: FBOF / FEOF (before the first / after the last record;
// both when there is no record), FCurRecordNumber (physical order),
// FCurrentPage / FCurKeyCounter / FSequenceNumber (index order: a private
// copy of the leaf holding the current key, the entry on it, and the key's
// ordinal among all keys).

#include <array>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

void TDataCursor::ClearPosition() {
  FGapSide = 0;
  FSequenceNumber = 0;
  FBeginSequenceNumber = 0;
  FEndSequenceNumber = 0;
  FFilterRecordCount = 0;
  FBOF = FEOF = true;
  if (FCurrentPage) FCurrentPage->Clear(FIndexPos);
  FCurRecordNumber = 0;
  FFilterKeyPos = 0;
}

// Descends from the root along the first (First) or last entries of each
// page; answers false on a restart. Leaves the reached leaf in
// FCurrentPage with its entry and sequence number, or clears the position
// for an empty index. A tree deeper than the level stacks, an inner page
// without keys or a child number outside the file is damage (8965).
bool TDataCursor::DescendToEdge(bool First) {
  TPage* page = nullptr;
  bool restart = false;
  if (!GetRootPage(page, restart)) {
    if (restart) return false;
    ClearPosition();
    return true;
  }
  std::int32_t seq = 1;
  std::int32_t levels = 1;
  while (page->IsInner()) {
    const std::int32_t entry = First ? 1 : page->NumberOfKeys();
    const bool moved = First || btree::MovedSequence(seq, page->GetPageKeyCount(entry));
    const std::int32_t child = page->GetRecordNumber(entry);
    if (!moved || ++levels > kMaxIndexLevels || child < 1 ||
        child > FDataTable->PhysicalPagesUsed()) {
      PutPage(page);
      RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    }
    TPage* next = nullptr;
    if (!GetPage(child, next)) {
      PutPage(page);
      return false;
    }
    PutPage(page);
    page = next;
    if (page->NumberOfKeys() < 1) {
      PutPage(page);
      RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    }
  }
  const std::int32_t keyCounter = First ? 1 : page->NumberOfKeys();
  if (!First && !btree::MovedSequence(seq, keyCounter - 1)) {
    PutPage(page);
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  }
  FCurrentPage->Copy(*page);
  FCurKeyCounter = keyCounter;
  FSequenceNumber = seq;
  FBOF = FEOF = false;
  PutPage(page);
  return true;
}

void TDataCursor::MoveToFirst() {
  FGapSide = 0;
  if (IsPhysicalNavigation()) {
    if (RecordCount() != 0) {
      FBOF = FEOF = false;
      FSequenceNumber = 0;
      std::int32_t bit = 0;
      if (FFilterBitmap.NextBitSet(bit)) FCurRecordNumber = bit;
      else ClearPosition();
    } else {
      ClearPosition();
    }
    return;
  }
  if (!FFilterKeys.empty() || FRangeInEffect || FFiltersInEffect) {
    MoveToEdgeInRangeOrFilter(true);
    return;
  }
  for (;;) {
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    if (DescendToEdge(true)) return;
  }
}

void TDataCursor::MoveToLast() {
  FGapSide = 0;
  if (IsPhysicalNavigation()) {
    if (RecordCount() != 0) {
      FBOF = FEOF = false;
      FSequenceNumber = 0;
      std::int32_t bit = FDataTable->PhysicalRecordsUsed() + 1;
      if (FFilterBitmap.PriorBitSet(bit)) FCurRecordNumber = bit;
      else ClearPosition();
    } else {
      ClearPosition();
    }
    return;
  }
  if (!FFilterKeys.empty() || FRangeInEffect || FFiltersInEffect) {
    MoveToEdgeInRangeOrFilter(false);
    return;
  }
  for (;;) {
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    if (DescendToEdge(false)) return;
  }
}

void TDataCursor::MoveBy(std::int32_t Count) {
  if (Count == 0) return;
  // Standing in the gap before (or after) the current record, the first
  // step that way reaches the current record itself.
  const std::int8_t gap = FGapSide;
  FGapSide = 0;
  if (!FBOF && !FEOF && ((gap > 0 && Count > 0) || (gap < 0 && Count < 0))) {
    Count += Count > 0 ? -1 : 1;
    if (Count == 0) return;
  }
  if (IsPhysicalNavigation()) {
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    std::int32_t bit = FCurRecordNumber;
    if (Count > 0) {
      if (FFilterBitmap.NextBitsSet(bit, Count)) FCurRecordNumber = bit;
      else {
        FBOF = false;
        FEOF = true;
      }
    } else {
      if (FFilterBitmap.PriorBitsSet(bit, -Count)) FCurRecordNumber = bit;
      else {
        FBOF = true;
        FEOF = false;
      }
    }
    return;
  }
  if (!FFilterKeys.empty() || FRangeInEffect || FFiltersInEffect) {
    MoveByInRangeOrFilter(Count);
    return;
  }
  bool first = true;
  for (;;) {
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
    std::int32_t keyCounter = std::min<std::int32_t>(FCurKeyCounter, page->NumberOfKeys());
    std::int32_t seq = FSequenceNumber;
    bool restart = false;
    bool allMoved = true;
    const std::int32_t steps = Count > 0 ? Count : -Count;
    for (std::int32_t i = 0; i < steps; ++i) {
      bool moved = false;
      const bool ok = Count > 0 ? NextKey(page, seq, moved, restart, keyCounter)
                                : PriorKey(page, seq, moved, restart, keyCounter);
      if (!ok) {
        allMoved = false;
        break;
      }
    }
    if (restart) {
      PutPage(page);
      continue;
    }
    if (allMoved) {
      FBOF = FEOF = false;
    } else if (Count > 0) {
      FEOF = true;
    } else {
      FBOF = true;
    }
    FCurrentPage->Copy(*page);
    FCurKeyCounter = keyCounter;
    FSequenceNumber = seq;
    PutPage(page);
    return;
  }
}

void TDataCursor::RepositionInFilterBitmap() {
  FGapSide = 0;
  if (RecordCount() == 0 || FFilterBitmap.BitCount() == 0) {
    ClearPosition();
    return;
  }
  std::int32_t bit = FCurRecordNumber;
  if (bit >= 1 && bit <= FFilterBitmap.BitCount() && FFilterBitmap.BitSet(bit)) return;
  bit = FCurRecordNumber;
  if (FFilterBitmap.NextBitSet(bit)) {
    FCurRecordNumber = bit;
    return;
  }
  bit = FCurRecordNumber;
  if (bit > FFilterBitmap.BitCount()) bit = FFilterBitmap.BitCount() + 1;
  if (FFilterBitmap.PriorBitSet(bit)) {
    FCurRecordNumber = bit;
    return;
  }
  ClearPosition();
}

void TDataCursor::SetToPhysicalRecordNumber(std::int32_t Value) {
  if (!IsPhysicalNavigation() || Value == 0) return;
  FGapSide = 0;
  FBOF = FEOF = false;
  FSequenceNumber = 0;
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  FCurRecordNumber = Value < 0 ? 1 : (Value > used ? used : Value);
  RepositionInFilterBitmap();
}

// The record under the position. A record number taken from an index page
// is file data: one outside the file gives the index's corruption error.
void TDataCursor::RefreshCurrentRecord(std::uint8_t Direction) {
  std::int32_t number = 0;
  if (!(FBOF && FEOF)) {
    if (IsPhysicalNavigation()) {
      number = FCurRecordNumber;
    } else if (FCurrentPage && FCurrentPage->NumberOfKeys() > 0 && FCurKeyCounter >= 1 &&
               FCurKeyCounter <= FCurrentPage->NumberOfKeys()) {
      number = FCurrentPage->GetRecordNumber(FCurKeyCounter);
      if (number < 1 || number > FDataTable->PhysicalRecordsUsed())
        RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    }
  }
  std::uint8_t* target = FCurrentRecord->Buffer();
  const std::int32_t size = std::min<std::int32_t>(FRecordSize, FCurrentRecord->BufferSize());
  if (number < 1 || number > FDataTable->PhysicalRecordsUsed()) {
    std::memset(target, 0, static_cast<std::size_t>(size));
  } else {
    TRecord* record = nullptr;
    if (!GetRecord(number, true, Direction, record, true) &&
        !GetRecord(number, true, Direction, record, true))
      RaiseCursorError(TARVEL_FILECORRUPT);
    const std::int32_t stored = std::min<std::int32_t>(size, record->BufferSize());
    std::memcpy(target, record->Buffer(), static_cast<std::size_t>(stored));
    if (stored < size) std::memset(target + stored, 0, static_cast<std::size_t>(size - stored));
    PutRecord(record);
  }
  CalculateExpressionFields(target);
}

void TDataCursor::VerifyCurrentRecord(std::uint8_t Direction, bool CurrentNotShown) {
  auto shown = [this] {
    const std::int32_t number = IsPhysicalNavigation()
                                    ? FCurRecordNumber
                                    : (FCurrentPage && FCurKeyCounter >= 1 &&
                                       FCurKeyCounter <= FCurrentPage->NumberOfKeys()
                                           ? FCurrentPage->GetRecordNumber(FCurKeyCounter)
                                           : 0);
    return RecordPassesRangeAndFilters(number, FCurrentRecord->Buffer());
  };
  auto skip = [this](std::int32_t Step, std::uint8_t Dir) {
    CombineFilterBitmaps();
    if (!FFilterKeys.empty()) DeleteFilterKey(FCurrentRecord->Buffer());
    MoveBy(Step);
    RefreshCurrentRecord(Dir);
  };
  if (Direction == 2) {
    while (!FBOF) {
      if (shown()) return;
      skip(-1, 2);
    }
    while (!FEOF) {
      if (shown()) {
        FBOF = true;
        return;
      }
      skip(1, 1);
    }
  } else {
    bool checked = CurrentNotShown;
    while (!FEOF) {
      if (!checked && shown()) return;
      checked = false;
      skip(1, Direction);
    }
    while (!FBOF) {
      if (shown()) {
        FEOF = true;
        return;
      }
      skip(-1, 2);
    }
  }
  FBOF = FEOF = true;
}

void TDataCursor::MarkGapFrom(const std::uint8_t* Target) {
  FGapSide = 0;
  if (FBOF || FEOF) return;
  std::array<std::uint8_t, kMaxBookmarkBufferSize> reached{};
  GetBookmark(reached.data());
  const std::int32_t order = CompareBookmarks(reached.data(), Target);
  FGapSide = order > 0 ? 1 : (order < 0 ? -1 : 0);
}

}  // namespace tarvel
