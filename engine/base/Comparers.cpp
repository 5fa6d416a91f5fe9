// The engine's list comparers.

#include "engine/base/Comparers.h"

#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

template <typename T>
int CompareValues(T Entry, T Sought) {
  return Entry < Sought ? -1 : (Entry > Sought ? 1 : 0);
}

}  // namespace

int CompareFileNames(const std::string& EntryName, const std::string& SoughtName) {
  // The same bytes are the same name: neither trimmed copies nor the
  // locale's comparison are needed (a directory finds its open table so).
  if (EntryName == SoughtName) return 0;
  // Names without blanks or control characters at either end (nearly all)
  // are compared as they stand, without trimmed copies.
  auto trimmed = [](const std::string& Name) {
    return Name.empty() || (static_cast<unsigned char>(Name.front()) > ' ' &&
                            static_cast<unsigned char>(Name.back()) > ' ');
  };
  const int result = trimmed(EntryName) && trimmed(SoughtName)
                         ? CompareTextInsensitive(EntryName, SoughtName)
                         : CompareTextInsensitive(TrimText(EntryName), TrimText(SoughtName));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CompareTableNames(const std::string& EntryName, const std::string& SoughtName) {
  return CompareFileNames(EntryName, SoughtName);
}

int CompareLockOffsets(std::int64_t EntryOffset, std::int64_t SoughtOffset) {
  return CompareValues(EntryOffset, SoughtOffset);
}

int CompareBufferNumbers(std::int32_t EntryNumber, std::int32_t SoughtNumber) {
  return CompareValues(EntryNumber, SoughtNumber);
}

int CompareRecordIDs(std::int32_t EntryID, std::int32_t SoughtID) {
  return CompareValues(EntryID, SoughtID);
}

int CompareBlockOffsets(std::int32_t EntryBlock, std::int32_t SoughtBlock) {
  return CompareValues(EntryBlock, SoughtBlock);
}

int CompareTableLockIDs(std::optional<std::int32_t> EntryID,
                        std::optional<std::int32_t> SoughtID) {
  if (!EntryID || !SoughtID) return CompareValues(EntryID.has_value(), SoughtID.has_value());
  return CompareValues(*EntryID, *SoughtID);
}

}  // namespace tarvel
