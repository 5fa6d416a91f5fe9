#pragma once
// TLocaleStringList: a sorted string list whose order and searches follow
// an engine locale, case-insensitive (LocaleCompareStr with FLocaleID;
// locale 0 is the engine's byte order). Duplicates are ignored: adding an
// item equal to one present (under that order) keeps the one present.
// Each item carries an integer object slot (word counts, first positions).
//
// Items are Windows-1252 text compared as zero-terminated texts.
// Threads: none of its own; one owner thread at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

class TLocaleStringList {
 public:
  TLocaleStringList() = default;
  virtual ~TLocaleStringList() = default;

  // The locale of the order. Writing it does not re-sort.
  std::int32_t LocaleID() const { return FLocaleID; }
  void SetLocaleID(std::int32_t Value) { FLocaleID = Value; }

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count().
  const std::string& Strings(std::int32_t Index) const { return FItems[Index].Text; }
  const std::string& operator[](std::int32_t Index) const { return FItems[Index].Text; }
  std::intptr_t Objects(std::int32_t Index) const { return FItems[Index].Object; }
  void PutObject(std::int32_t Index, std::intptr_t Object) { FItems[Index].Object = Object; }

  // Inserts S at its place; when an equal item exists nothing changes. The
  // index of the new or the existing item.
  std::int32_t Add(const std::string& S);
  std::int32_t AddObject(const std::string& S, std::intptr_t Object);
  // The index of an item equal to S, or -1.
  std::int32_t IndexOf(const std::string& S) const;
  // REQUIRES: 0 <= Index < Count().
  void Delete(std::int32_t Index);
  void Clear() { FItems.clear(); }
  void SetCapacity(std::int32_t Capacity) {
    if (Capacity > 0) FItems.reserve(static_cast<std::size_t>(Capacity));
  }

  // Sorts the items with CompareLocaleListItems.
  virtual void Sort();
  // Binary search of S over the whole list. True on an equal item, Index
  // being its position; otherwise Index is where S would be inserted.
  virtual bool Find(const std::string& S, std::int32_t& Index) const;
  // The same, except that an item ending in "*" is compared over the
  // characters before the "*" only, so it matches every S that starts with
  // them ("abc*" matches "ABCDE").
  virtual bool FindUsingPartials(const std::string& S, std::int32_t& Index) const;
  // The same search starting at the incoming Index (cut to 0..Count())
  // instead of 0, comparing only the first PartialLength characters of the
  // item and of S.
  virtual bool FindPartial(const std::string& S, std::int32_t& Index,
                           std::uint16_t PartialLength) const;

 private:
  struct TItem {
    std::string Text;
    std::intptr_t Object = 0;
  };
  // Binary search over [Low, Count()) with Compare(item) giving the order of
  // the item against the searched text.
  template <typename Compare>
  bool Search(std::int32_t Low, std::int32_t& Index, Compare Cmp) const;

  std::int32_t FLocaleID = 0;
  std::vector<TItem> FItems;
};

// LocaleCompareStr of items Index1 and Index2 with the list's locale,
// case-insensitive: the order of the list's Sort.
int CompareLocaleListItems(const TLocaleStringList& List, std::int32_t Index1,
                           std::int32_t Index2);

// False when exactly one list is missing or the counts differ; true when
// each item equals its counterpart under LocaleCompareStr with LocaleID,
// case-insensitive. Two missing lists are the same.
bool SameStringLists(std::int32_t LocaleID, const std::vector<std::string>* List1,
                     const std::vector<std::string>* List2);

}  // namespace tarvel
