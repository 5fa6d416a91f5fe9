#pragma once
// Test helpers for ranges, searches and filters: a table "Items" of
// generated records with several indexes, the generator's reference copy
// of every record, and a cursor open on the table.
//
// Fields: 1 Name (string of 20, NULL for an empty name), 2 Grp (integer),
// 3 Qty (integer, NULL when QtyNull), 4 Price (float), 5 Active (boolean).
// Indexes: 0 automatic primary (record ID), 1 "ByName" (Name), 2
// "ByNameCI" (Name, case-insensitive), 3 "ByGrpQty" (Grp, Qty), 4
// "ByQtyDesc" (Qty descending), 5 "ByPrice" (Price). None is unique.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel::testutil {

enum TItemsField : std::uint16_t { iName = 1, iGrp, iQty, iPrice, iActive };
enum TItemsIndex : std::uint8_t {
  ixByName = 1, ixByNameCI, ixByGrpQty, ixByQtyDesc, ixByPrice
};

struct TItem {
  std::string Name;  // empty: NULL
  std::int32_t Grp = 0;
  std::int32_t Qty = 0;
  bool QtyNull = false;
  double Price = 0;
  bool Active = false;
};

// Definitions of the table; without WithIndexes only the automatic
// primary index.
TCreateTableParams ItemsTableParams(std::int32_t IndexPageSize = 1024,
                                    std::int32_t LocaleID = 0, bool WithIndexes = true);
// Count records drawn from Seed: names from a small alphabet of mixed case
// (some NULL), groups 0..9, quantities -50..50 (some NULL), prices in
// quarters, every third active.
std::vector<TItem> GenerateItems(std::int32_t Count, std::uint32_t Seed);

// A folder, a session, the table created and filled with Items, and an
// exclusive cursor open on it in index order ByName (the primary index
// without indexes).
class TItemsTable {
 public:
  explicit TItemsTable(const std::vector<TItem>& Items, std::int32_t IndexPageSize = 1024,
                       bool Exclusive = true, std::int32_t LocaleID = 0, bool WithIndexes = true);
  ~TItemsTable();
  TDataCursor& Cursor() { return *FCursor; }
  TSessionOnFolder& Session() { return FSession; }
  // The folder the table lies in (another session may open it there).
  const TTableFolder& Folder() const { return FFolder; }
  // The record's item (by its ID, which is its place in Items + 1).
  const TItem& ItemOf(const std::uint8_t* RecordBuffer) const;
  std::int32_t IdOf(const std::uint8_t* RecordBuffer) const {
    return TDataCursor::GetRecordID(RecordBuffer);
  }
  std::vector<TItem>& Items() { return FItems; }
  // A record buffer holding Item.
  std::vector<std::uint8_t> Buffer(const TItem& Item);
  // The IDs of the cursor's records in its order, first to last.
  std::vector<std::int32_t> Ids();

 private:
  TTableFolder FFolder;
  TSessionOnFolder FSession;
  std::vector<TItem> FItems;
  std::unique_ptr<TDataCursor> FCursor;
};

// Puts Item into a record buffer of Cursor.
void PutItem(TDataCursor& Cursor, std::uint8_t* RecordBuffer, const TItem& Item);

}  // namespace tarvel::testutil
