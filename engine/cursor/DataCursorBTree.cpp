// TDataCursor: key insertion and removal in the B-tree of the current index.
//
// Tree invariants (checked by CheckIndexTree):
//   I1 the root page is type 0 (inner) or 3 (a leaf that is the root);
//      other inner pages are type 1, other leaves type 2;
//   I2 keys ascend (in index order) within a page and from page to page
//      along each level's sibling links;
//   I3 an inner entry's key equals the first key of its child;
//   I4 with key statistics, an inner entry's lower-key count equals the
//      number of keys under its child, so the root's counts add up to the
//      number of keys and a key's sequence number is its ordinal;
//   I5 leaves are never merged: a leaf leaves the tree only when its last
//      entry goes; inner pages below half of MaximumKeys merge with or take
//      entries from a sibling under the same parent.
//
// Level stacks: during one insertion or removal FCurIndexLevel is the level
// being worked on (1 = root), FParentPages[level] the page one level up and
// FIndexKeyCounters[level] the entry chosen on that level. A step up to the
// parent saves the level and restores it afterwards.
//
// The callers hold the table's write lock; pages change in the table's
// shared buffers and reach the file at the next flush. Every page fetched
// here is given back on every path.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/KeyBytes.h"

namespace tarvel {

namespace {

// Gives a page back to the buffers when it goes out of scope.
class TPageHold {
 public:
  TPageHold(TDataCursor& Cursor, TPage* Page) : FCursor(Cursor), FPage(Page) {}
  ~TPageHold() { FCursor.PutPage(FPage); }
  TPageHold(const TPageHold&) = delete;
  TPageHold& operator=(const TPageHold&) = delete;
  TPage* operator->() const { return FPage; }
  TPage* Get() const { return FPage; }

 private:
  TDataCursor& FCursor;
  TPage* FPage;
};

// Restores the level on every path.
class TLevelSave {
 public:
  explicit TLevelSave(std::uint8_t& Level) : FLevel(Level), FSaved(Level) {}
  ~TLevelSave() { FLevel = FSaved; }
  TLevelSave(const TLevelSave&) = delete;
  TLevelSave& operator=(const TLevelSave&) = delete;

 private:
  std::uint8_t& FLevel;
  std::uint8_t FSaved;
};

// One whole entry of an inner page.
struct TSlot {
  std::vector<std::uint8_t> Key;
  std::int32_t Number = 0;
  std::int32_t LowerKeyCount = 0;
};

void AppendSlots(const TPage* Page, std::vector<TSlot>& Slots) {
  for (std::int32_t i = 1; i <= Page->NumberOfKeys(); ++i) {
    TSlot slot;
    slot.Key.assign(Page->GetKey(i), Page->GetKey(i) + Page->KeySize());
    slot.Number = Page->GetRecordNumber(i);
    slot.LowerKeyCount = Page->GetLowerKeyCount(i);
    Slots.push_back(std::move(slot));
  }
}

void FillPage(TPage* Page, const std::vector<TSlot>& Slots, std::size_t From, std::size_t To) {
  Page->SetNumberOfKeys(0);
  for (std::size_t i = From; i < To; ++i) {
    std::int32_t pos = Page->NumberOfKeys();
    Page->InsertKey(Slots[i].Key.data(), pos);
    Page->SetRecordNumber(pos, Slots[i].Number);
    Page->SetLowerKeyCount(pos, Slots[i].LowerKeyCount);
  }
  Page->SetIsDirty(true);
}

// Appends entry Index of From at the end of To (leaf or inner), with fresh
// compression counts.
void MoveEntryToEnd(TPage* From, std::int32_t Index, TPage* To) {
  std::int32_t pos = To->NumberOfKeys();
  To->InsertKey(From->GetKey(Index), pos);
  To->SetRecordNumber(pos, From->GetRecordNumber(Index));
  To->SetLowerKeyCount(pos, From->GetLowerKeyCount(Index));
  To->UpdateKeyCompression(pos, true, true);
}

}  // namespace

TPage* TDataCursor::FetchIndexPage(std::int32_t PageNum) {
  if (PageNum < 1 || PageNum > FDataTable->PhysicalPagesUsed())
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  return FetchPage(FIndexPos, PageNum);
}

bool TDataCursor::IsUniqueIndex(std::uint8_t IndexPos) const {
  return FDataTable->GetIndexDefinition(IndexPos).KeyUnique != 0;
}

void TDataCursor::RaiseKeyViolation() {
  RaiseCursorError(TARVEL_KEYVIOL, {}, FIndexName.empty() ? std::string("Primary") : FIndexName);
}

void TDataCursor::InsertKey(const std::uint8_t* Key, std::int32_t RecordNumber) {
  InternalInsertKey(Key, RecordNumber);
}

void TDataCursor::DeleteKey(const std::uint8_t* Key) {
  if (!FindKey(Key)) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  InternalDeleteKey(Key);
}

void TDataCursor::UpdateKey(const std::uint8_t* OldKey, const std::uint8_t* NewKey,
                            std::int32_t RecordNumber) {
  if (!FindKey(OldKey)) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  InternalDeleteKey(OldKey);
  InternalInsertKey(NewKey, RecordNumber);
}

// ---- insertion ----------------------------------------------------------------------------

void TDataCursor::InternalInsertKey(const std::uint8_t* Key, std::int32_t RecordNumber,
                                    bool AboveEveryKey) {
  InsertPendingKeysOf(FIndexPos);
  const std::int32_t root = GetRootPageNumber();
  FCurIndexLevel = 1;
  ClearParentPages();
  ClearIndexKeyCounters();
  if (root == 0) {
    TPage* fresh = nullptr;
    GetFreePage(fresh);
    TPageHold page(*this, fresh);
    page->SetPageType(ptRootExternal);
    std::int32_t pos = 0;
    page->InsertKey(Key, pos);
    page->SetRecordNumber(pos, RecordNumber);
    page->UpdateKeyCompression(pos, true, false);
    SetRootPageNumber(page->Number());
    return;
  }
  TPage* page = FetchIndexPage(root);
  try {
    for (;;) {
      if (page->NumberOfKeys() < 1) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
      const std::int32_t pos =
          AboveEveryKey ? page->NumberOfKeys() : FindInsertPosition(page, Key);
      SetIndexKeyCounter(pos);
      if (page->IsLeaf()) break;
      page->IncLowerKeyCount(pos);
      const std::int32_t child = page->GetRecordNumber(pos);
      const std::int32_t parent = page->Number();
      PushIndexLevel();
      SetParentPage(parent);
      TPage* next = FetchIndexPage(child);
      PutPage(page);
      page = next;
    }
    InsertKeyIntoPage(page, Key, 0, RecordNumber);
  } catch (...) {
    PutPage(page);
    throw;
  }
  PutPage(page);
}

// ---- runs of keys above every key ----------------------------------------------------------

void TDataCursor::AppendKeyAboveAll(TKeyAppendRun& Run, const std::uint8_t* Key,
                                    std::int32_t RecordNumber) {
  if (TPage* leaf = Run.Leaf) {
    // What InsertKeyIntoPage does at the end of a leaf (PropagateFirstKey
    // has nothing to do there); a key that overflows the leaf is taken out
    // again, exactly, and goes in by a descent that splits.
    std::int32_t pos = leaf->NumberOfKeys();
    leaf->InsertKey(Key, pos);
    leaf->SetRecordNumber(pos, RecordNumber);
    leaf->UpdateKeyCompression(pos, true, false);
    if (!leaf->PageDataOverflowed()) {
      ++Run.Pending;
      return;
    }
    leaf->UpdateKeyCompression(pos, false, false);
    leaf->DeleteKey(pos);
  }
  EndKeyAppendRun(Run);
  InternalInsertKey(Key, RecordNumber, true);
  TPage* page = FetchIndexPage(GetRootPageNumber());
  try {
    while (!page->IsLeaf()) {
      if (page->NumberOfKeys() < 1 || Run.Path.size() >= kMaxIndexLevels)
        RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
      Run.Path.push_back(page->Number());
      TPage* next = FetchIndexPage(page->GetRecordNumber(page->NumberOfKeys()));
      PutPage(page);
      page = next;
    }
  } catch (...) {
    PutPage(page);
    Run.Path.clear();
    throw;
  }
  Run.Leaf = page;
}

void TDataCursor::EndKeyAppendRun(TKeyAppendRun& Run) {
  ReleaseKeyAppendRun(Run);
  if (Run.Pending != 0) {
    for (const std::int32_t number : Run.Path) {
      TPageHold page(*this, FetchIndexPage(number));
      const std::int32_t last = page->NumberOfKeys();
      // As that many IncLowerKeyCount calls: wrapping, nothing without key
      // statistics.
      const auto count = static_cast<std::uint32_t>(page->GetLowerKeyCount(last));
      page->SetLowerKeyCount(last, static_cast<std::int32_t>(count + Run.Pending));
    }
  }
  Run.Pending = 0;
  Run.Path.clear();
}

void TDataCursor::ReleaseKeyAppendRun(TKeyAppendRun& Run) {
  TPage* leaf = Run.Leaf;
  Run.Leaf = nullptr;
  PutPage(leaf);
}

std::int32_t TDataCursor::FindInsertPosition(TPage* Page, const std::uint8_t* Key) {
  std::int32_t pos = 0;
  std::int32_t lo = 1;
  std::int32_t hi = Page->NumberOfKeys();
  const bool leaf = Page->IsLeaf();
  // Keys CompareKeys takes as plain bytes, compared here without the call.
  const bool bytewise = FKeyBytewise && FIndexPos != kTextIndexPos;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    pos = mid;
    const std::int32_t r = bytewise ? CompareKeyBytes(Page->GetKey(mid), Key, FKeySize)
                                    : CompareKeys(Page->GetKey(mid), Key, FKeySize);
    if (r == 0) break;
    if (r < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (hi < lo && (leaf ? hi >= 0 : hi > 0)) pos = hi;
    }
  }
  return pos;
}

void TDataCursor::InsertKeyIntoPage(TPage* Page, const std::uint8_t* Key,
                                    std::int32_t LowerKeyCount, std::int32_t RowOrPage) {
  std::int32_t pos = GetIndexKeyCounter();
  Page->InsertKey(Key, pos);
  SetIndexKeyCounter(pos);
  Page->SetRecordNumber(pos, RowOrPage);
  if (Page->IsInner()) Page->SetLowerKeyCount(pos, LowerKeyCount);
  Page->UpdateKeyCompression(pos, true, false);
  PropagateFirstKey(Page, Page->GetKey(pos));
  if (!Page->PageDataOverflowed()) return;

  const bool wasRoot = Page->PageType() == ptRoot || Page->PageType() == ptRootExternal;
  TPage* freshPage = nullptr;
  GetFreePage(freshPage);
  TPageHold newPage(*this, freshPage);
  SplitPage(Page, newPage.Get());
  if (wasRoot) {
    if (FCurIndexLevel != 1) RaiseCursorError(TARVEL_TABLEFULL, {}, FIndexName);
    TPage* freshRoot = nullptr;
    GetFreePage(freshRoot);
    TPageHold root(*this, freshRoot);
    root->SetPageType(ptRoot);
    std::int32_t entry = 0;
    root->InsertKey(Page->GetKey(1), entry);
    root->SetRecordNumber(entry, Page->Number());
    root->SetLowerKeyCount(entry, Page->TotalLowerKeyCount());
    root->InsertKey(newPage->GetKey(1), entry);
    root->SetRecordNumber(entry, newPage->Number());
    root->SetLowerKeyCount(entry, newPage->TotalLowerKeyCount());
    SetIndexKeyCounter(entry);
    SetRootPageNumber(root->Number());
    return;
  }
  const std::int32_t parentNumber = GetParentPage();
  if (parentNumber == 0) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  TLevelSave level(FCurIndexLevel);
  TPageHold parent(*this, FetchIndexPage(parentNumber));
  PopIndexLevel();
  parent->SetLowerKeyCount(GetIndexKeyCounter(), Page->TotalLowerKeyCount());
  InsertKeyIntoPage(parent.Get(), newPage->GetKey(1), newPage->TotalLowerKeyCount(),
                    newPage->Number());
}

void TDataCursor::SplitPage(TPage* Old, TPage* New) {
  const std::int32_t n = Old->NumberOfKeys();
  const std::int32_t keep = n - n / 2;
  const std::uint8_t type = Old->IsInner() ? ptInternal : ptExternal;
  New->SetPageType(type);
  New->SetNumberOfKeys(0);
  New->AppendEntriesOf(*Old, keep + 1);
  Old->SetNumberOfKeys(static_cast<std::uint16_t>(keep));
  Old->SetPageType(type);

  // Sibling links: New goes right of Old.
  const std::int32_t right = Old->RightNumber();
  New->SetLeftNumber(Old->Number());
  New->SetRightNumber(right);
  if (right != 0) {
    TPageHold sibling(*this, FetchIndexPage(right));
    sibling->SetLeftNumber(New->Number());
  }
  Old->SetRightNumber(New->Number());
  Old->SetIsDirty(true);
  New->SetIsDirty(true);

  Old->CalculateCompressedSize();
  if (New->NumberOfKeys() > 0) New->UpdateKeyCompression(1, true, true);
  New->CalculateCompressedSize();
  const std::int32_t bufferSize = IndexPageBufferSize();
  if (Old->IsCompressedLeaf()) {
    if (Old->CompressedSize() > bufferSize) {
      while (Old->CompressedSize() > bufferSize && Old->NumberOfKeys() > 1) {
        const std::int32_t last = Old->NumberOfKeys();
        std::int32_t pos = 0;
        New->InsertKey(Old->GetKey(last), pos);
        New->SetRecordNumber(pos, Old->GetRecordNumber(last));
        New->UpdateKeyCompression(pos, true, true);
        Old->SetNumberOfKeys(static_cast<std::uint16_t>(last - 1));
        Old->CalculateCompressedSize();
        New->CalculateCompressedSize();
      }
      if (New->CompressedSize() > bufferSize) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    } else {
      while (New->CompressedSize() > bufferSize && New->NumberOfKeys() > 1) {
        MoveEntryToEnd(New, 1, Old);
        New->UpdateKeyCompression(1, false, true);
        std::int32_t first = 1;
        New->DeleteKey(first);
        Old->CalculateCompressedSize();
        New->CalculateCompressedSize();
      }
      if (Old->CompressedSize() > bufferSize) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    }
  }
  if (Old->PageDataOverflowed() || New->PageDataOverflowed())
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
}

void TDataCursor::PropagateFirstKey(TPage* Page, const std::uint8_t* Key) {
  (void)Page;
  if (GetParentPage() == 0 || GetIndexKeyCounter() != 1) return;
  TLevelSave level(FCurIndexLevel);
  TPageHold parent(*this, FetchIndexPage(GetParentPage()));
  PopIndexLevel();
  if (GetIndexKeyCounter() == 0) SetIndexKeyCounter(1);
  const std::int32_t entry = GetIndexKeyCounter();
  parent->UpdateKey(Key, entry);
  PropagateFirstKey(parent.Get(), parent->GetKey(entry));
}

// ---- removal -------------------------------------------------------------------------------

void TDataCursor::InternalDeleteKey(const std::uint8_t* Key) {
  const std::int32_t root = GetRootPageNumber();
  if (root == 0) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  FCurIndexLevel = 1;
  ClearParentPages();
  ClearIndexKeyCounters();
  TPage* page = FetchIndexPage(root);
  try {
    for (;;) {
      if (page->NumberOfKeys() < 1) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
      const std::int32_t pos = FindDeletePosition(page, Key);
      SetIndexKeyCounter(pos);
      if (page->IsLeaf()) break;
      page->DecLowerKeyCount(pos);
      const std::int32_t child = page->GetRecordNumber(pos);
      const std::int32_t parent = page->Number();
      PushIndexLevel();
      SetParentPage(parent);
      TPage* next = FetchIndexPage(child);
      PutPage(page);
      page = next;
    }
    DeleteKeyFromPage(page);
  } catch (...) {
    PutPage(page);
    throw;
  }
  PutPage(page);
}

std::int32_t TDataCursor::FindDeletePosition(TPage* Page, const std::uint8_t* Key) {
  std::int32_t lo = 1;
  std::int32_t hi = Page->NumberOfKeys();
  std::int32_t below = 0;
  // Keys CompareKeys takes as plain bytes, compared here without the call.
  const bool bytewise = FKeyBytewise && FIndexPos != kTextIndexPos;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t r = bytewise ? CompareKeyBytes(Page->GetKey(mid), Key, FKeySize)
                                    : CompareKeys(Page->GetKey(mid), Key, FKeySize);
    if (r == 0) return mid;
    if (r < 0) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return below == 0 ? 1 : below;
}

void TDataCursor::DeleteKeyFromPage(TPage* Page) {
  std::int32_t pos = GetIndexKeyCounter();
  Page->UpdateKeyCompression(pos, false, false);
  Page->DeleteKey(pos);
  SetIndexKeyCounter(pos);
  if (Page->NumberOfKeys() > 0) PropagateFirstKey(Page, Page->GetKey(pos));

  if (Page->IsInner() && Page->NumberOfKeys() < Page->MaximumKeys() / 2) {
    if (GetParentPage() != 0) {
      TLevelSave level(FCurIndexLevel);
      TPageHold parent(*this, FetchIndexPage(GetParentPage()));
      PopIndexLevel();
      const std::int32_t b = GetIndexKeyCounter();
      const std::int32_t entries = parent->NumberOfKeys();
      const bool useLeft = b == entries || (b > 1 && b < entries);
      if (useLeft) {
        if (Page->LeftNumber() == 0 || b < 2) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
        TPageHold left(*this, FetchIndexPage(Page->LeftNumber()));
        if (Page->NumberOfKeys() + left->NumberOfKeys() < Page->MaximumKeys()) {
          MergeIntoLeft(Page, left.Get());
          ReleasePage(Page);
          parent->SetLowerKeyCount(b - 1, left->TotalLowerKeyCount());
          DeleteKeyFromPage(parent.Get());
        } else {
          RedistributeWithLeft(Page, left.Get());
          parent->UpdateKey(Page->GetKey(1), b);
          parent->SetLowerKeyCount(b, Page->TotalLowerKeyCount());
          parent->SetLowerKeyCount(b - 1, left->TotalLowerKeyCount());
        }
      } else {
        if (Page->RightNumber() == 0 || b >= entries)
          RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
        TPageHold right(*this, FetchIndexPage(Page->RightNumber()));
        if (Page->NumberOfKeys() + right->NumberOfKeys() < Page->MaximumKeys()) {
          MergeIntoRight(Page, right.Get());
          ReleasePage(Page);
          parent->UpdateKey(right->GetKey(1), b + 1);
          parent->SetLowerKeyCount(b + 1, right->TotalLowerKeyCount());
          DeleteKeyFromPage(parent.Get());
        } else {
          RedistributeWithRight(Page, right.Get());
          parent->SetLowerKeyCount(b, Page->TotalLowerKeyCount());
          parent->UpdateKey(right->GetKey(1), b + 1);
          parent->SetLowerKeyCount(b + 1, right->TotalLowerKeyCount());
        }
      }
    } else if (Page->NumberOfKeys() == 1) {
      // A root with a single child: the child becomes the root.
      TPageHold child(*this, FetchIndexPage(Page->GetRecordNumber(1)));
      child->SetPageType(child->IsLeaf() ? ptRootExternal : ptRoot);
      child->SetLeftNumber(0);
      child->SetRightNumber(0);
      SetRootPageNumber(child->Number());
      Page->SetLeftNumber(0);
      Page->SetRightNumber(0);
      ReleasePage(Page);
    }
    return;
  }

  if (Page->IsLeaf() && Page->NumberOfKeys() == 0) {
    if (GetParentPage() != 0) {
      TLevelSave level(FCurIndexLevel);
      TPageHold parent(*this, FetchIndexPage(GetParentPage()));
      PopIndexLevel();
      const std::int32_t left = Page->LeftNumber();
      const std::int32_t right = Page->RightNumber();
      if (right != 0) {
        TPageHold sibling(*this, FetchIndexPage(right));
        sibling->SetLeftNumber(left);
      }
      if (left != 0) {
        TPageHold sibling(*this, FetchIndexPage(left));
        sibling->SetRightNumber(right);
      }
      Page->SetLeftNumber(0);
      Page->SetRightNumber(0);
      ReleasePage(Page);
      DeleteKeyFromPage(parent.Get());
    } else {
      ReleasePage(Page);
      SetRootPageNumber(0);
    }
  }
}

void TDataCursor::RedistributeWithLeft(TPage* Page, TPage* Left) {
  std::vector<TSlot> slots;
  AppendSlots(Left, slots);
  AppendSlots(Page, slots);
  const std::size_t total = slots.size();
  const std::size_t leftKeeps = total - total / 2;
  FillPage(Left, slots, 0, leftKeeps);
  FillPage(Page, slots, leftKeeps, total);
}

void TDataCursor::RedistributeWithRight(TPage* Page, TPage* Right) {
  std::vector<TSlot> slots;
  AppendSlots(Page, slots);
  AppendSlots(Right, slots);
  const std::size_t total = slots.size();
  const std::size_t pageKeeps = total / 2;
  FillPage(Page, slots, 0, pageKeeps);
  FillPage(Right, slots, pageKeeps, total);
}

void TDataCursor::MergeIntoLeft(TPage* Page, TPage* Left) {
  std::vector<TSlot> slots;
  AppendSlots(Left, slots);
  AppendSlots(Page, slots);
  FillPage(Left, slots, 0, slots.size());
  Page->SetNumberOfKeys(0);
  const std::int32_t right = Page->RightNumber();
  Left->SetRightNumber(right);
  if (right != 0) {
    TPageHold sibling(*this, FetchIndexPage(right));
    sibling->SetLeftNumber(Left->Number());
  }
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
  Page->SetIsDirty(true);
}

void TDataCursor::MergeIntoRight(TPage* Page, TPage* Right) {
  std::vector<TSlot> slots;
  AppendSlots(Page, slots);
  AppendSlots(Right, slots);
  FillPage(Right, slots, 0, slots.size());
  Page->SetNumberOfKeys(0);
  const std::int32_t left = Page->LeftNumber();
  Right->SetLeftNumber(left);
  if (left != 0) {
    TPageHold sibling(*this, FetchIndexPage(left));
    sibling->SetRightNumber(Right->Number());
  }
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
  Page->SetIsDirty(true);
}

// ---- debug walk --------------------------------------------------------------------------------

std::int32_t TDataCursor::CheckIndexTree() {
  auto fault = [this](const std::string& What) {
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName.empty() ? "Primary" : FIndexName, What);
  };
  const std::int32_t root = GetRootPageNumber();
  if (root == 0) return 0;
  // Level by level from the root: the pages of each level in sibling order,
  // each read once: what its parent's entry says of a page (its separator,
  // its lower-key count) is checked when the page's level is walked.
  const std::size_t size = static_cast<std::size_t>(FKeySize);
  std::vector<std::int32_t> level{root};
  std::vector<std::uint8_t> separators;  // size bytes for each page of the level below the root
  std::vector<std::int32_t> counts;      // the lower-key count of each, with key statistics
  std::int32_t keys = 0;
  std::int32_t depth = 0;
  std::int32_t total = -1;
  // Two equal keys side by side on the leaf level.
  bool equalKeys = false;
  for (;;) {
    if (++depth > kMaxIndexLevels) fault("tree deeper than 64 levels");
    std::vector<std::int32_t> children;
    std::vector<std::uint8_t> childSeparators;
    std::vector<std::int32_t> childCounts;
    std::vector<std::uint8_t> previous;  // the last key of the page before on this level
    bool leafLevel = false;
    std::int32_t levelKeys = 0;
    for (std::size_t p = 0; p < level.size(); ++p) {
      TPageHold page(*this, FetchIndexPage(level[p]));
      const std::uint8_t type = page->PageType();
      const bool isRoot = depth == 1;
      if (isRoot ? (type != ptRoot && type != ptRootExternal)
                 : (type != ptInternal && type != ptExternal))
        fault("page " + std::to_string(level[p]) + " has type " + std::to_string(type));
      if (p == 0) leafLevel = page->IsLeaf();
      else if (page->IsLeaf() != leafLevel) fault("leaves on different levels");
      if (page->NumberOfKeys() < 1) fault("page " + std::to_string(level[p]) + " is empty");
      if (page->LeftNumber() != (p == 0 ? 0 : level[p - 1]))
        fault("left link of page " + std::to_string(level[p]));
      if (page->RightNumber() != (p + 1 == level.size() ? 0 : level[p + 1]))
        fault("right link of page " + std::to_string(level[p]));
      if (!isRoot) {
        if (std::memcmp(page->GetKey(1), separators.data() + p * size, size) != 0)
          fault("separator of page " + std::to_string(level[p]) + " differs from its first key");
        // The keys under the page: its own count on a leaf, the sum of its
        // counts on an inner page (checked level by level below).
        if (!FNoKeyStatistics && counts[p] != page->TotalLowerKeyCount())
          fault("lower-key count of page " + std::to_string(level[p]));
      }
      const std::uint8_t* before = previous.empty() ? nullptr : previous.data();
      for (std::int32_t i = 1; i <= page->NumberOfKeys(); ++i) {
        const std::uint8_t* key = page->GetKey(i);
        if (before != nullptr) {
          const std::int32_t order = CompareKeys(before, key, FKeySize);
          if (order > 0) fault("keys out of order on page " + std::to_string(level[p]));
          if (order == 0 && leafLevel) equalKeys = true;
        }
        before = key;
        if (leafLevel) {
          ++keys;
          continue;
        }
        children.push_back(page->GetRecordNumber(i));
        childSeparators.insert(childSeparators.end(), key, key + size);
        if (!FNoKeyStatistics) childCounts.push_back(page->GetLowerKeyCount(i));
      }
      previous.assign(before, before + size);
      levelKeys += leafLevel ? page->NumberOfKeys() : page->TotalLowerKeyCount();
    }
    if (!FNoKeyStatistics || leafLevel) {
      if (total >= 0 && levelKeys != total) fault("lower-key counts do not add up");
      total = levelKeys;
    }
    if (leafLevel) break;
    level = std::move(children);
    separators = std::move(childSeparators);
    counts = std::move(childCounts);
  }
  // With every key above the one before it, the walk above vouches for
  // each key's descent: each level ascends from page to page, each inner
  // entry's key is its child's first key and its count the keys under it,
  // so a descent by the key reaches its own entry with its ordinal as its
  // sequence number. Equal keys side by side can send a descent to
  // another of them: then each key's descent is made.
  if (!FNoKeyStatistics && equalKeys) {
    // Each key's sequence number from a descent by the lower-key counts,
    // the leaves read again in order (Level holds them now), a page's keys
    // copied aside while their descents read the tree.
    std::vector<std::uint8_t> pageKeys;
    std::int32_t i = 0;
    for (const std::int32_t leafNumber : level) {
      std::int32_t count = 0;
      {
        TPageHold leaf(*this, FetchIndexPage(leafNumber));
        count = leaf->NumberOfKeys();
        pageKeys.resize(static_cast<std::size_t>(count) * size);
        for (std::int32_t k = 0; k < count; ++k)
          std::memcpy(pageKeys.data() + static_cast<std::size_t>(k) * size, leaf->GetKey(k + 1), size);
      }
      for (std::int32_t k = 0; k < count; ++k, ++i) {
        const std::uint8_t* key = pageKeys.data() + static_cast<std::size_t>(k) * size;
        std::int32_t seq = 1;
        TPage* page = FetchIndexPage(root);
        for (std::int32_t levels = 1;; ++levels) {
          const std::int32_t pos = FindDeletePosition(page, key);
          seq += page->GetPageKeyCount(pos);
          if (page->IsLeaf()) {
            const bool equal = CompareKeys(page->GetKey(pos), key, FKeySize) == 0;
            PutPage(page);
            if (!equal) fault("key " + std::to_string(i + 1) + " not found by a descent");
            break;
          }
          const std::int32_t child = page->GetRecordNumber(pos);
          PutPage(page);
          if (levels >= kMaxIndexLevels) fault("tree deeper than 64 levels");
          page = FetchIndexPage(child);
        }
        if (seq != i + 1)
          fault("sequence number " + std::to_string(seq) + " of key " + std::to_string(i + 1));
      }
    }
  }
  return keys;
}

}  // namespace tarvel
