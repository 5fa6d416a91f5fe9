/*
 * Keeps texts in sorted order and looks them up by binary search, ignoring case under the list's
 * locale. The find methods differ only in the comparison and the starting point they hand to
 * Search, and AddObject inserts at the index Find returns. The searches rely on the items being in
 * order under the current locale, so after SetLocaleID on a filled list, Sort must run before the
 * next search or add.
 */
#include "engine/base/LocaleStringList.h"

#include <algorithm>

#include "engine/base/LocaleCompare.h"

namespace tarvel {

namespace {

int CompareItems(std::int32_t LocaleID, const std::string& A, const std::string& B) {
  return LocaleCompareStr(LocaleID, A.c_str(), B.c_str(), true, 0);
}

}  // namespace

template <typename Compare>
bool TLocaleStringList::Search(std::int32_t Low, std::int32_t& Index, Compare Cmp) const {
  bool found = false;
  std::int32_t l = std::clamp<std::int32_t>(Low, 0, Count());
  std::int32_t h = Count() - 1;
  // In Apple, banana, pear a search for cherry probes banana (less, l = 2), then pear (greater, h
  // = 1), and stops with Index 2. An empty list skips the loop and gives 0.
  while (l <= h) {
    const std::int32_t i = l + (h - l) / 2;
    const int c = Cmp(FItems[static_cast<std::size_t>(i)].Text);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        l = i;  // duplicates are not accepted: this is the item
      }
    }
  }
  Index = l;
  return found;
}

bool TLocaleStringList::Find(const std::string& S, std::int32_t& Index) const {
  return Search(0, Index,
                [&](const std::string& Item) { return CompareItems(FLocaleID, Item, S); });
}

bool TLocaleStringList::FindUsingPartials(const std::string& S, std::int32_t& Index) const {
  return Search(0, Index, [&](const std::string& Item) {
    if (!Item.empty() && Item.back() == '*') {
      const std::size_t prefix = Item.size() - 1;
      if (prefix == 0) return 0;  // "*" alone: every text starts with nothing
      const std::string head = Item.substr(0, prefix);
      // Cut to what the 16-bit length can hold; a prefix of 65536 would wrap to 0, which
      // CompareItems passes for a whole-text comparison.
      const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(prefix, 65535));
      const int c = LocaleCompareStr(FLocaleID, head.c_str(), S.c_str(), true, length);
      // A text shorter than the prefix does not start with it.
      if (c == 0 && S.size() < prefix) return 1;
      return c;
    }
    return CompareItems(FLocaleID, Item, S);
  });
}

bool TLocaleStringList::FindPartial(const std::string& S, std::int32_t& Index,
                                    std::uint16_t PartialLength) const {
  // Search takes Low by value, so Index can be both start and result. Among several matches it
  // returns the one probed first, not the lowest.
  return Search(Index, Index, [&](const std::string& Item) {
    return LocaleCompareStr(FLocaleID, Item.c_str(), S.c_str(), true, PartialLength);
  });
}

std::int32_t TLocaleStringList::Add(const std::string& S) { return AddObject(S, 0); }

std::int32_t TLocaleStringList::AddObject(const std::string& S, std::intptr_t Object) {
  std::int32_t index = 0;
  if (Find(S, index)) return index;
  FItems.insert(FItems.begin() + index, TItem{S, Object});
  return index;
}

std::int32_t TLocaleStringList::IndexOf(const std::string& S) const {
  std::int32_t index = 0;
  return Find(S, index) ? index : -1;
}

void TLocaleStringList::Delete(std::int32_t Index) { FItems.erase(FItems.begin() + Index); }

void TLocaleStringList::Sort() {
  // Equal items keep their relative order and are not merged, so texts that become equal under a
  // new locale all stay.
  std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& A, const TItem& B) {
    return CompareItems(FLocaleID, A.Text, B.Text) < 0;
  });
}

int CompareLocaleListItems(const TLocaleStringList& List, std::int32_t Index1,
                           std::int32_t Index2) {
  return CompareItems(List.LocaleID(), List.Strings(Index1), List.Strings(Index2));
}

bool SameStringLists(std::int32_t LocaleID, const std::vector<std::string>* List1,
                     const std::vector<std::string>* List2) {
  // At least one pointer is null here, so they are equal only when both are.
  if (List1 == nullptr || List2 == nullptr) return List1 == List2;
  if (List1->size() != List2->size()) return false;
  for (std::size_t i = 0; i < List1->size(); ++i)
    if (CompareItems(LocaleID, (*List1)[i], (*List2)[i]) != 0) return false;
  return true;
}

}  // namespace tarvel
