// TDataCursor: walks over one index for diagnostics: a text dump of its
// pages, its space statistics, and the consistency checks table repair
// uses. Each works on the index named (the current index is restored) under
// the table's read lock.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexKeyMap.h"

namespace tarvel {

using namespace btree;

namespace {

// Runs Body on index IndexPos under the read lock; the index is restored.
template <typename TBody>
void OnIndex(TDataCursor& Cursor, std::uint8_t IndexPos, TBody Body) {
  // The position is read and the lock taken before the try, so a failed lock leaves nothing to
  // undo. From then on both ways out restore the index first and release the lock last, and an
  // exception from Body still reaches the caller.
  const std::uint8_t saved = Cursor.IndexPos();
  Cursor.ReadLockTable();
  try {
    Cursor.InternalSetIndexPos(IndexPos);
    Body();
  } catch (...) {
    Cursor.InternalSetIndexPos(saved);
    Cursor.ReadUnlockTable();
    throw;
  }
  Cursor.InternalSetIndexPos(saved);
  Cursor.ReadUnlockTable();
}

// DumpPage indexes this table directly with the page type, so the entries must stay in the order
// of the type values 0 to 3.
const char* const kPageTypeNames[] = {"Root Page # ", "Internal Page # ", "External Page # ",
                                      "Root/External Page # "};

}  // namespace

// Writes a page before its children, left to right. The child numbers are collected while the page
// is held and followed only after it is given back, so the recursion never keeps a parent page.
void TDataCursor::DumpPage(std::int32_t PageNumber, std::string& Text, std::int32_t Depth) {
  // The root is dumped at depth 1; the limit ends the recursion when damaged pointers form a loop.
  if (Depth > kMaxIndexLevels) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  TPage* page = FetchPage(FIndexPos, PageNumber);
  std::vector<std::int32_t> children;
  try {
    const std::uint8_t type = page->PageType();
    Text += "\r\n\r\n";
    // A damaged page may carry a type beyond the table, so such a page gets a neutral heading
    // instead of a read past the array.
    Text += type <= 3 ? kPageTypeNames[type] : "Page # ";
    Text += std::to_string(PageNumber);
    Text += "\r\n" + std::string(30, '=') + "\r\nKey Count: " + std::to_string(page->NumberOfKeys());
    Text += "\r\nTotal Page Size: " + std::to_string(page->CompressedSize());
    Text += "\r\n" + std::string(30, '=') + "\r\n";
    for (std::int32_t i = 1; i <= page->NumberOfKeys(); ++i) {
      const auto* key = reinterpret_cast<const char*>(page->GetKey(i));
      // Key bytes are taken as text up to the first zero byte, or FKeySize bytes when there is
      // none. A binary key may therefore show only in part.
      Text += std::string(key, strnlen(key, static_cast<std::size_t>(FKeySize)));
      Text += "\r\n\r\nRow/Page Pointer: " + std::to_string(page->GetRecordNumber(i)) + "\r\n\r\n";
      if (!page->IsLeaf()) children.push_back(page->GetRecordNumber(i));
    }
  } catch (...) {
    PutPage(page);
    throw;
  }
  PutPage(page);
  for (std::int32_t child : children) DumpPage(child, Text, Depth + 1);
}

std::string TDataCursor::DumpIndex(std::uint8_t IndexPosToDump) {
  std::string text;
  OnIndex(*this, IndexPosToDump, [&] {
    const std::int32_t root = GetRootPageNumber();
    if (root == 0) return;
    // Caught inside the body, so OnIndex sees a normal end and DumpIndex still returns the text
    // gathered before the damage.
    try {
      DumpPage(root, text, 1);
    } catch (...) {
      // A damaged page ends the dump; the text so far is the result.
    }
  });
  return text;
}

// Visits children before their parent. Each page is fetched twice, once for its child numbers and
// once for Visit, so that no page is held while the levels below it are walked.
void TDataCursor::WalkIndexPages(std::int32_t PageNumber, std::int32_t Depth,
                                 const std::function<void(const TPage&)>& Visit) {
  // Checked before the fetch, because the number may come from a damaged parent. The depth test
  // stops pointers that lead back up the tree.
  if (Depth > kMaxIndexLevels || PageNumber < 1 || PageNumber > FDataTable->PhysicalPagesUsed())
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  TPage* page = FetchPage(FIndexPos, PageNumber);
  std::vector<std::int32_t> children;
  if (!page->IsLeaf())
    for (std::int32_t i = 1; i <= page->NumberOfKeys(); ++i)
      children.push_back(page->GetRecordNumber(i));
  PutPage(page);
  for (std::int32_t child : children) WalkIndexPages(child, Depth + 1, Visit);
  page = FetchPage(FIndexPos, PageNumber);
  try {
    Visit(*page);
  } catch (...) {
    PutPage(page);
    throw;
  }
  PutPage(page);
}

void TDataCursor::GetIndexFreeSpaceStats(std::uint8_t IndexPosToCheck, std::int32_t& InternalCount,
                                         std::int64_t& InternalSpace, std::int32_t& ExternalCount,
                                         std::int64_t& ExternalSpace) {
  // The totals are cleared before the walk, so an index without a root reports zeros. An error
  // during the walk is passed on and leaves partial sums.
  InternalCount = ExternalCount = 0;
  InternalSpace = ExternalSpace = 0;
  OnIndex(*this, IndexPosToCheck, [&] {
    const std::int32_t root = GetRootPageNumber();
    if (root == 0) return;
    const std::int64_t buffer = IndexPageBufferSize();
    WalkIndexPages(root, 1, [&](const TPage& Page) {
      if (!Page.IsLeaf()) {
        ++InternalCount;
        // Widened to 64 bits before multiplying. With a key size of 20, ten entries take 10 * 28 =
        // 280 bytes, and the rest of the buffer counts as free.
        InternalSpace += buffer - std::int64_t{Page.NumberOfKeys()} * (FKeySize + 8);
      } else {
        ++ExternalCount;
        // The packed size counts only once a compressed leaf holds more keys than MaximumKeys; up
        // to that number its entries are reckoned at full width, for example 30 keys of size 20 as
        // 30 * 24 = 720 bytes.
        const std::int64_t used =
            FKeyCompressionType != icNone && Page.NumberOfKeys() > Page.MaximumKeys()
                ? Page.CompressedSize()
                : std::int64_t{Page.NumberOfKeys()} * (FKeySize + 4);
        ExternalSpace += buffer - used;
      }
    });
  });
}

void TDataCursor::GetIndexSpaceStats(std::uint8_t IndexPosToCheck, std::int32_t& InternalCount,
                                     std::int64_t& InternalSpace, std::int32_t& ExternalCount,
                                     std::int64_t& ExternalSpace, std::int32_t& KeyCount) {
  InternalCount = ExternalCount = KeyCount = 0;
  InternalSpace = ExternalSpace = 0;
  OnIndex(*this, IndexPosToCheck, [&] {
    const std::int32_t root = GetRootPageNumber();
    if (root == 0) return;
    WalkIndexPages(root, 1, [&](const TPage& Page) {
      if (!Page.IsLeaf()) {
        ++InternalCount;
        InternalSpace += std::int64_t{Page.NumberOfKeys()} * (FKeySize + 8);
      } else {
        ++ExternalCount;
        // For an uncompressed leaf this is the same figure that GetIndexFreeSpaceStats subtracts,
        // so used and free space add up to the page buffer.
        ExternalSpace += FKeyCompressionType != icNone
                             ? Page.CompressedSize()
                             : std::int64_t{Page.NumberOfKeys()} * (FKeySize + 4);
      }
      // Entries of inner pages are counted too. A root with two entries over two leaves of 50 keys
      // gives 102; a caller wanting leaf entries alone subtracts InternalSpace / (key size + 8),
      // here 2.
      KeyCount += Page.NumberOfKeys();
    });
  });
}

// Follows one key from the root to a leaf of the current index, checking each link on the way. Key
// must hold at least FKeySize bytes; an index without a root page gives false.
bool TDataCursor::VerifyIndexKey(const std::uint8_t* Key, std::int32_t RecordNumber) {
  TPage* page = nullptr;
  bool restart = false;
  if (!GetRootPage(page, restart)) return false;
  for (std::int32_t levels = 1;; ++levels) {
    std::int32_t pos = 0;
    // On an inner page pos names the entry to follow whether or not the key was found there; found
    // matters only on the leaf.
    const bool found = SearchPageExact(*this, page, Key, FKeySize, pos);
    if (page->IsLeaf()) {
      // The same key stored for another record is a failure, not a match.
      const bool result = found && page->GetRecordNumber(pos) == RecordNumber;
      PutPage(page);
      return result;
    }
    // Copied because the page is given back before the child is read, and the child's first key is
    // still to be compared with it.
    std::vector<std::uint8_t> separator(page->GetKey(pos), page->GetKey(pos) + FKeySize);
    const std::int32_t child = page->GetRecordNumber(pos);
    PutPage(page);
    if (levels >= kMaxIndexLevels || child < 1 || child > FDataTable->PhysicalPagesUsed())
      return false;
    if (!GetPage(child, page)) return false;
    // An inner entry must repeat the first key of its child. The count is tested first, since an
    // empty page has no key 1.
    if (page->NumberOfKeys() < 1 ||
        CompareKeys(page->GetKey(1), separator.data(), FKeySize) != 0) {
      PutPage(page);
      return false;
    }
  }
}

// Collects the key of each record in one pass over the current index, checking the tree as it
// goes. Mapped becomes true only if the whole tree passes; an early return leaves it false with
// the arrays partly filled.
void TIndexKeyMap::Map(TDataCursor& Cursor, std::int32_t Records) {
  Mapped = false;
  const std::size_t size = Cursor.KeySize();
  // Record numbers start at 1, so slot 0 stays unused and the arrays are one longer. The key bytes
  // are not initialised: a slot means something only where Present is 1.
  Keys.reset(new std::uint8_t[(static_cast<std::size_t>(std::max(Records, 0)) + 1) * size]);
  Present.assign(static_cast<std::size_t>(std::max(Records, 0)) + 1, 0);
  const std::int32_t root = Cursor.GetRootPageNumber();
  if (root == 0) {
    Mapped = true;
    return;
  }
  // Pages still to visit, the next one last: its number, its level and
  // the separator that leads to it (empty for the root).
  struct TPending {
    std::int32_t Page;
    std::int32_t Level;
    std::vector<std::uint8_t> Separator;
  };
  std::vector<TPending> pending;
  pending.push_back({root, 1, {}});
  std::vector<std::uint8_t> previous;
  while (!pending.empty()) {
    TPending next = std::move(pending.back());
    pending.pop_back();
    // Tested when a page is taken from the list, so bad pointers are caught before the read and a
    // loop ends at the level limit.
    if (next.Level > kMaxIndexLevels || next.Page < 1 ||
        next.Page > Cursor.PhysicalPagesUsed())
      return;
    TPage* page = nullptr;
    if (!Cursor.GetPage(next.Page, page)) return;
    bool plain = true;
    try {
      plain = page->NumberOfKeys() >= 1;
      if (plain && next.Level == 1)
        plain = page->PageType() == ptRoot || page->PageType() == ptRootExternal;
      // Only the root has no separator; any other page must begin with the key its parent gave for
      // it.
      if (plain && !next.Separator.empty())
        plain = Cursor.CompareKeys(page->GetKey(1), next.Separator.data(), Cursor.KeySize()) == 0;
      if (plain && page->IsLeaf()) {
        // The key before is on this page but for its first key (a page's
        // keys stay in place while it is held).
        const std::uint8_t* before = previous.empty() ? nullptr : previous.data();
        for (std::int32_t i = 1; plain && i <= page->NumberOfKeys(); ++i) {
          const std::uint8_t* key = page->GetKey(i);
          // Keys must rise strictly, also from one leaf to the next; an equal neighbour ends the
          // map just as a lower one does.
          if (before != nullptr && Cursor.CompareKeys(before, key, Cursor.KeySize()) >= 0) {
            plain = false;
            break;
          }
          before = key;
          const std::int32_t record = page->GetRecordNumber(i);
          // A pointer outside the records is skipped without failing the map, but its key has
          // already become the one the next key is compared with.
          if (record < 1 || record > Records) continue;
          // A second key for the same record leaves the map unusable.
          if (Present[static_cast<std::size_t>(record)] != 0) {
            plain = false;
            break;
          }
          Present[static_cast<std::size_t>(record)] = 1;
          std::memcpy(Keys.get() + static_cast<std::size_t>(record) * size, key, size);
        }
        // The last key is copied out because the page is about to be given back. It is never null
        // here, as a page without keys has already failed.
        if (plain) previous.assign(before, before + size);
      } else if (plain) {
        // Children in reverse, so that the first is visited next.
        for (std::int32_t i = page->NumberOfKeys(); i >= 1; --i)
          pending.push_back({page->GetRecordNumber(i), next.Level + 1,
                             std::vector<std::uint8_t>(page->GetKey(i), page->GetKey(i) + size)});
      }
    } catch (...) {
      Cursor.PutPage(page);
      throw;
    }
    Cursor.PutPage(page);
    if (!plain) return;
  }
  Mapped = true;
}

// N must lie between 0 and the Records given to Map, as it is not checked here. The byte
// comparison settles the common case cheaply; CompareKeys then accepts keys that differ in bytes
// but compare as equal.
bool TIndexKeyMap::Holds(TDataCursor& Cursor, std::int32_t N, const std::uint8_t* Key) const {
  const auto at = static_cast<std::size_t>(N);
  if (Present[at] == 0) return false;
  const std::size_t size = Cursor.KeySize();
  const std::uint8_t* kept = Keys.get() + at * size;
  return std::memcmp(kept, Key, size) == 0 || Cursor.CompareKeys(kept, Key, Cursor.KeySize()) == 0;
}

// Checks a page and everything below it in the current index: links, record numbers and key
// counts. ParentKey is null for the root, which has no separator to match.
bool TDataCursor::VerifyIndexPage(std::int32_t PageNumber, const std::uint8_t* ParentKey,
                                  std::int32_t ExpectedCount) {
  if (PageNumber < 1 || PageNumber > FDataTable->PhysicalPagesUsed()) return false;
  TPage* page = nullptr;
  if (!GetPage(PageNumber, page)) return false;
  std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> children;
  std::vector<std::int32_t> counts;
  bool ok = page->NumberOfKeys() > 0;
  if (ok && ParentKey != nullptr && CompareKeys(page->GetKey(1), ParentKey, FKeySize) != 0)
    ok = false;
  std::int64_t sum = 0;
  for (std::int32_t i = 1; ok && i <= page->NumberOfKeys(); ++i) {
    const std::int32_t pointer = page->GetRecordNumber(i);
    if (page->IsLeaf()) {
      if (pointer < 1 || pointer > FDataTable->PhysicalRecordsUsed()) ok = false;
    } else {
      children.emplace_back(pointer,
                            std::vector<std::uint8_t>(page->GetKey(i), page->GetKey(i) + FKeySize));
      counts.push_back(page->GetLowerKeyCount(i));
    }
    // With inner entries counting 120 and 180, the sum must be the 300 expected by the caller, and
    // each child must in turn add up to its own 120 or 180.
    sum += page->GetLowerKeyCount(i);
  }
  PutPage(page);
  if (!ok) return false;
  for (std::size_t i = 0; i < children.size(); ++i)
    if (!VerifyIndexPage(children[i].first, children[i].second.data(), counts[i])) return false;
  // Without key statistics the stored counts are ignored and the structure alone decides.
  return FNoKeyStatistics || sum == ExpectedCount;
}

}  // namespace tarvel
