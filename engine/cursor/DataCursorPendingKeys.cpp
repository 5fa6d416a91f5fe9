// TDataCursor: keys of a transaction's appends kept aside for the
// non-unique secondary indexes and put into their B-trees in key order.
//
// Appending records with keys in random order (a name, a date) puts each
// key into a random leaf of its index: once the index outgrows the
// processor's caches, and the transaction's cache budget, nearly every
// append fetches a leaf from memory or from the spill file and writes it
// back there. Such an index cannot refuse a key, so an append in a
// transaction keeps its key aside instead (DeferKey) and the kept keys go
// in sorted (InsertPendingKeysOf), touching each leaf once per batch, in
// the order of the leaves. They go in before anything reads or changes the
// index: the page access of any cursor of the table (GetPage, GetRootPage,
// FetchPage), an insertion (InternalInsertKey), the commit, and when they
// pass the table's budget; a rollback drops them. So every read inside the
// transaction and the index after the commit are as if each key had gone
// in at its append. The cursor that kept them may close before the commit
// (a statement's cursor, one per INSERT): the table, open until its
// transaction ends, keeps them for the appends of the next statements, and
// the commit puts them in through a cursor of its own
// (InsertPendingKeysOfTable).

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/KeyBytes.h"
#include "engine/database/DataTable.h"

namespace tarvel {

namespace {

constexpr std::size_t kKeptPendingBytes = std::size_t{1} << 20;

}  // namespace

bool TDataCursor::DefersKeysOf(std::uint8_t IndexPos) const {
  return IndexPos != kPrimaryIndexPos && IndexPos < kMaxSecondaryIndexes + 1 &&
         !FCachedUpdates && !IsRemote() && FDataTable != nullptr &&
         FDataTable->InTransaction() && !IsUniqueIndex(IndexPos);
}

void TDataCursor::DeferKey(const std::uint8_t* Key, std::int32_t RecordNumber) {
  TDataTable::TPendingKeys& keys = FDataTable->PendingKeys(FIndexPos);
  const auto entryBytes = static_cast<std::int32_t>(FKeySize + sizeof(RecordNumber));
  if (keys.Entries.empty()) keys.EntryBytes = entryBytes;
  if (keys.EntryBytes != entryBytes) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  const auto* number = reinterpret_cast<const std::uint8_t*>(&RecordNumber);
  keys.Entries.insert(keys.Entries.end(), Key, Key + FKeySize);
  keys.Entries.insert(keys.Entries.end(), number, number + sizeof(RecordNumber));
  FDataTable->PendingKeysKept(static_cast<std::size_t>(entryBytes));
  FDataTable->SetPendingKeysCursor(this);
}

bool TDataCursor::InsertKeptKeysOf(std::uint8_t IndexPos) {
  TDataTable::TPendingKeys& keys = FDataTable->PendingKeys(IndexPos);
  // What the operation that asked for the index holds of its own.
  const std::uint8_t savedPos = FIndexPos;
  const bool savedFiltersInEffect = FFiltersInEffect;
  const std::uint8_t savedLevel = FCurIndexLevel;
  const auto savedParents = FParentPages;
  const auto savedCounters = FIndexKeyCounters;
  auto restore = [&] {
    FDataTable->SetInsertingPendingKeys(false);
    InternalSetIndexPos(savedPos);
    FFiltersInEffect = savedFiltersInEffect;
    FCurIndexLevel = savedLevel;
    FParentPages = savedParents;
    FIndexKeyCounters = savedCounters;
  };
  // The entries stay where they are while they go in (nothing appends
  // meanwhile), so that a table whose every append is read at once keeps
  // one small buffer.
  std::vector<std::uint8_t>& entries = keys.Entries;
  const auto entryBytes = static_cast<std::size_t>(keys.EntryBytes);
  const std::size_t heldBytes = entries.size();
  const std::size_t count = heldBytes / entryBytes;
  std::vector<std::uint32_t> order;
  std::size_t done = 0;
  FDataTable->SetInsertingPendingKeys(true);
  try {
    InternalSetIndexPos(IndexPos);
    if (static_cast<std::size_t>(FKeySize) + sizeof(std::int32_t) != entryBytes)
      RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    const std::uint8_t* base = entries.data();
    const std::int32_t keySize = FKeySize;
    // One key (an index read after each append) needs no order.
    if (count > 1) {
      order.resize(count);
      std::iota(order.begin(), order.end(), 0u);
    }
    // The keys of a non-unique index end in the record's ID: no two are
    // equal, and key order is the index's own order.
    if (count < 2) {
    } else if (FKeyBytewise) {
      std::sort(order.begin(), order.end(), [&](std::uint32_t A, std::uint32_t B) {
        return CompareKeyBytes(base + A * entryBytes, base + B * entryBytes, keySize) < 0;
      });
    } else {
      std::sort(order.begin(), order.end(), [&](std::uint32_t A, std::uint32_t B) {
        return CompareKeys(base + A * entryBytes, base + B * entryBytes, keySize) < 0;
      });
    }
    for (; done < count; ++done) {
      const std::uint8_t* entry = base + (count > 1 ? order[done] : 0u) * entryBytes;
      std::int32_t number = 0;
      std::memcpy(&number, entry + keySize, sizeof(number));
      InternalInsertKey(entry, number);
    }
  } catch (...) {
    // The keys not yet in the index stay aside, for the next try or the
    // rollback.
    std::vector<std::uint8_t> rest;
    if (order.empty()) {
      rest = std::move(entries);
    } else {
      rest.reserve((count - done) * entryBytes);
      for (std::size_t i = done; i < count; ++i) {
        const std::uint8_t* entry = entries.data() + order[i] * entryBytes;
        rest.insert(rest.end(), entry, entry + entryBytes);
      }
    }
    entries = std::move(rest);
    FDataTable->PendingKeysGone(heldBytes - entries.size());
    restore();
    throw;
  }
  FDataTable->PendingKeysGone(heldBytes);
  // A large batch's memory goes back; a small one's is kept for the next.
  if (entries.capacity() > kKeptPendingBytes) std::vector<std::uint8_t>().swap(entries);
  else entries.clear();
  restore();
  return true;
}

void TDataCursor::InsertAllPendingKeys() {
  for (std::uint8_t pos = kPrimaryIndexPos + 1; pos <= kMaxSecondaryIndexes; ++pos)
    InsertPendingKeysOf(pos);
}

void TDataCursor::InsertPendingKeysOfTable(TDataTable& Table) {
  TDataCursor cursor(Table.DataDirectory(), true);
  cursor.FTableName = Table.TableName();
  cursor.FErrorTableName = Table.ErrorTableName();
  // The cursor's close gives the use back; the table stays open in its
  // transaction.
  cursor.FDataTable = &Table;
  Table.IncUseCount();
  cursor.OpenCursor(true, true);
  std::exception_ptr failure;
  try {
    cursor.InsertAllPendingKeys();
  } catch (...) {
    failure = std::current_exception();
  }
  cursor.CloseCursor(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarvel
