#pragma once
// Three-way comparers of the engine's sorted lists.
//
// Every list that the engine searches by binary search is ordered by one of
// these. Each answers -1, 0 or 1 when the list entry (first argument) comes
// before, equals, or comes after the value sought (second argument).
// All are pure and thread-safe.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel {

// Base files of the file registry by name: both names with leading and
// trailing blanks and control characters removed, compared without regard
// to letter case (CompareTextInsensitive).
int CompareFileNames(const std::string& EntryName, const std::string& SoughtName);

// Shared open tables of a database folder by table name, trimmed and
// compared as CompareFileNames does.
int CompareTableNames(const std::string& EntryName, const std::string& SoughtName);

// Byte-range lock entries of a base file by start offset (signed 64-bit).
int CompareLockOffsets(std::int64_t EntryOffset, std::int64_t SoughtOffset);

// Cache buffers of a buffered file by buffer number (signed 32-bit).
int CompareBufferNumbers(std::int32_t EntryNumber, std::int32_t SoughtNumber);

// Record IDs of a cursor's record-ID list (signed 32-bit).
int CompareRecordIDs(std::int32_t EntryID, std::int32_t SoughtID);

// Block numbers of a cursor's block list (signed 32-bit).
int CompareBlockOffsets(std::int32_t EntryBlock, std::int32_t SoughtBlock);

// Shared open tables that a transaction locks, by the lock slot number of
// their table locks; a table without a lock object (nullopt) sorts first.
int CompareTableLockIDs(std::optional<std::int32_t> EntryID, std::optional<std::int32_t> SoughtID);

}  // namespace tarvel
