/*
 * Builds a table of items and keeps the source items beside it, so that what the cursor returns
 * can be checked against plain C++ data. GenerateItems makes the items, ItemsTableParams the
 * definitions, and the TItemsTable constructor creates the table and appends the items in order.
 * That order links both sides: record ID n belongs to element n - 1.
 */
#include "engine/cursor/DataCursorItems_testutil.h"

#include <random>

#include "engine/base/FieldRoutines.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel::testutil {

namespace {

// KeyUnique stays 0, so the key size must include the record ID that GetKeyValues appends to
// non-unique keys. For Grp and Qty that is (4 + 1) + (4 + 1) + 4 = 14 bytes, the 1 being each
// field's not-null flag; a smaller size makes GetKeyValues raise TARVEL_INDEXCORRUPT.
TIndexDefinition MakeItemsIndex(const std::vector<TFieldDefinition>& Fields, const char* Name,
                                std::vector<std::uint16_t> KeyFields, bool CaseInsensitive,
                                bool Descending) {
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, Name);
  index.KeyFieldCount = static_cast<std::uint8_t>(KeyFields.size());
  std::int32_t size = 0;
  for (std::size_t i = 0; i < KeyFields.size(); ++i) {
    index.KeyFields[i] = KeyFields[i];
    index.KeyDescendingFields[i] = Descending ? 1 : 0;
    size += GetFieldKeySize(Fields[KeyFields[i] - 1]) + 1;
  }
  index.KeyDescending = Descending ? 1 : 0;
  index.KeyCaseInsensitive = CaseInsensitive ? 1 : 0;
  index.KeySize = static_cast<std::uint16_t>(size + 4);
  return index;
}

}  // namespace

TCreateTableParams ItemsTableParams(std::int32_t IndexPageSize, std::int32_t LocaleID,
                                    bool WithIndexes) {
  TCreateTableParams params;
  params.LocaleID = LocaleID;
  auto& f = params.FieldDefinitions;
  f.push_back(MakeField(iName, "Name", dtString, 0, 20));
  f.push_back(MakeField(iGrp, "Grp", dtInteger));
  f.push_back(MakeField(iQty, "Qty", dtInteger));
  f.push_back(MakeField(iPrice, "Price", dtFloat));
  f.push_back(MakeField(iActive, "Active", dtBoolean));
  LayoutFields(f);
  TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = kKeyFieldRecordID;
  primary.KeySize = kAutoPrimaryKeySize;
  primary.KeyUnique = 1;
  params.IndexDefinitions[ixByName] = MakeItemsIndex(f, "ByName", {iName}, false, false);
  params.IndexDefinitions[ixByNameCI] = MakeItemsIndex(f, "ByNameCI", {iName}, true, false);
  params.IndexDefinitions[ixByGrpQty] = MakeItemsIndex(f, "ByGrpQty", {iGrp, iQty}, false, false);
  params.IndexDefinitions[ixByQtyDesc] = MakeItemsIndex(f, "ByQtyDesc", {iQty}, false, true);
  params.IndexDefinitions[ixByPrice] = MakeItemsIndex(f, "ByPrice", {iPrice}, false, false);
  params.IndexCount = 5;
  // Only positions 1 to 5 are emptied; the primary index and the text index set below exist either
  // way.
  if (!WithIndexes) {
    for (std::uint8_t pos = 1; pos <= 5; ++pos) params.IndexDefinitions[pos] = TIndexDefinition{};
    params.IndexCount = 0;
  }
  TIndexDefinition& text = params.IndexDefinitions[kTextIndexPos];
  SetShortString(text.IndexName, kMaxFieldNameLength, kTextIndexName);
  text.KeySize = kTextIndexKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = 1;
  params.IndexPageSize = IndexPageSize;
  params.Description = "items";
  return params;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same items
// everywhere. Adding, dropping or reordering a draw changes the data that follows it for existing
// seeds.
std::vector<TItem> GenerateItems(std::int32_t Count, std::uint32_t Seed) {
  static const std::string kLetters = "aAbBcCmMsS";
  std::mt19937 random(Seed);
  std::vector<TItem> items;
  for (std::int32_t i = 0; i < Count; ++i) {
    TItem item;
    if (random() % 13 != 0) {
      const int length = 1 + static_cast<int>(random() % 4);
      for (int c = 0; c < length; ++c) item.Name += kLetters[random() % kLetters.size()];
    }
    item.Grp = static_cast<std::int32_t>(random() % 10);
    item.QtyNull = random() % 11 == 0;
    // The cast comes before the subtraction because the draw is unsigned: 20 becomes -30 instead
    // of wrapping to a huge value.
    item.Qty = item.QtyNull ? 0 : static_cast<std::int32_t>(random() % 101) - 50;
    // Quarters from 0 to 99.75 are exact in binary, so prices can be compared without a tolerance.
    item.Price = static_cast<double>(random() % 400) / 4.0;
    item.Active = i % 3 == 0;
    items.push_back(item);
  }
  return items;
}

void PutItem(TDataCursor& Cursor, std::uint8_t* RecordBuffer, const TItem& Item) {
  Cursor.InitRecord(RecordBuffer);
  if (Item.Name.empty()) Cursor.PutField(iName, RecordBuffer, nullptr, false, false);
  else Cursor.PutField(iName, RecordBuffer, Item.Name.c_str(), false, false);
  Cursor.PutField(iGrp, RecordBuffer, &Item.Grp, false, false);
  if (Item.QtyNull) Cursor.PutField(iQty, RecordBuffer, nullptr, false, false);
  else Cursor.PutField(iQty, RecordBuffer, &Item.Qty, false, false);
  Cursor.PutField(iPrice, RecordBuffer, &Item.Price, false, false);
  const std::uint16_t active = Item.Active ? 1 : 0;
  Cursor.PutField(iActive, RecordBuffer, &active, false, false);
}

TItemsTable::TItemsTable(const std::vector<TItem>& Items, std::int32_t IndexPageSize,
                         bool Exclusive, std::int32_t LocaleID, bool WithIndexes)
    : FSession(FFolder), FItems(Items) {
  FSession.Close(
      FSession.Create("Items", ItemsTableParams(IndexPageSize, LocaleID, WithIndexes)));
  FCursor = std::make_unique<TDataCursor>(&FSession.Directory(), false);
  FCursor->SetTableName("Items");
  FCursor->SetExclusive(Exclusive);
  FCursor->OpenCursor(false, false);
  std::vector<std::uint8_t> buffer(FCursor->RecordSize());
  for (const TItem& item : FItems) {
    PutItem(*FCursor, buffer.data(), item);
    FCursor->AppendRecord(buffer.data(), true, true, false, false, false);
  }
  // Changing the index loads its key definition but does not move the cursor, so sequence numbers
  // and position are set afterwards, for the new order.
  FCursor->InternalSetIndexPos(WithIndexes ? std::uint8_t{ixByName} : kPrimaryIndexPos);
  FCursor->UpdateRangeSequenceNumbers();
  FCursor->SetToBegin();
}

// The cursor was given a pointer to the session's directory, so it goes before the session.
TItemsTable::~TItemsTable() { FCursor.reset(); }

// ID 1 gives element 0. For an ID of 0 or one past the end of FItems, at() throws
// std::out_of_range, so records appended later need their item in Items() first.
const TItem& TItemsTable::ItemOf(const std::uint8_t* RecordBuffer) const {
  return FItems.at(static_cast<std::size_t>(IdOf(RecordBuffer) - 1));
}

std::vector<std::uint8_t> TItemsTable::Buffer(const TItem& Item) {
  std::vector<std::uint8_t> buffer(FCursor->RecordSize());
  PutItem(*FCursor, buffer.data(), Item);
  return buffer;
}

// Moves the shared cursor: it starts from the beginning and reads until GetNextRecord returns
// nonzero, so a caller's earlier position is lost.
std::vector<std::int32_t> TItemsTable::Ids() {
  std::vector<std::int32_t> ids;
  std::vector<std::uint8_t> buffer(FCursor->RecordSize());
  FCursor->SetToBegin();
  while (FCursor->GetNextRecord(buffer.data()) == 0) ids.push_back(IdOf(buffer.data()));
  return ids;
}

}  // namespace tarvel::testutil
