// Ranges over the indexes of a table of generated records: the records a
// range shows and its RecordCount against the generator's reference, and
// counts that come from two descents of the B-tree, whatever the range's
// size.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/files/IndexFile.h"

namespace tarvel {
namespace {

using testutil::TItem;
using testutil::TItemsTable;

struct TRangeCase {
  const char* Name;
  std::uint8_t Index;
  TItem Begin;
  std::int32_t BeginFields;
  TItem End;
  std::int32_t EndFields;
  std::function<bool(const TItem&)> Inside;
};

TItem Item(const char* Name, std::int32_t Grp = 0, std::int32_t Qty = 0, double Price = 0,
           bool QtyNull = false) {
  TItem item;
  item.Name = Name;
  item.Grp = Grp;
  item.Qty = Qty;
  item.QtyNull = QtyNull;
  item.Price = Price;
  return item;
}

// (Grp, Qty) in key order: a NULL quantity below every value.
std::tuple<std::int32_t, bool, std::int32_t> GrpQty(const TItem& I) {
  return {I.Grp, !I.QtyNull, I.QtyNull ? 0 : I.Qty};
}

const std::vector<TRangeCase>& RangeCases() {
  static const std::vector<TRangeCase> cases = {
      {"FirstOfTwoFields", testutil::ixByGrpQty, Item("", 5, -99), 1, Item("", 5, -99), 1,
       [](const TItem& I) { return I.Grp == 5; }},
      {"WholeKeys", testutil::ixByGrpQty, Item("", 2, 0), 0, Item("", 4, 10), 0,
       [](const TItem& I) {
         return GrpQty(I) >= GrpQty(Item("", 2, 0)) && GrpQty(I) <= GrpQty(Item("", 4, 10));
       }},
      {"BeginAboveEnd", testutil::ixByGrpQty, Item("", 6), 1, Item("", 3), 1,
       [](const TItem&) { return false; }},
      {"EqualNamesOnNonUniqueIndex", testutil::ixByName, Item("Ab"), 0, Item("Ab"), 0,
       [](const TItem& I) { return I.Name == "Ab"; }},
      {"EverythingBetweenTheExtremes", testutil::ixByPrice, Item("", 0, 0, -1), 0,
       Item("", 0, 0, 1000), 0, [](const TItem&) { return true; }},
      {"BetweenNeighbouringKeys", testutil::ixByPrice, Item("", 0, 0, 10.3), 0,
       Item("", 0, 0, 10.4), 0, [](const TItem&) { return false; }},
      {"DescendingIndex", testutil::ixByQtyDesc, Item("", 0, 10), 0, Item("", 0, -10), 0,
       [](const TItem& I) { return !I.QtyNull && I.Qty >= -10 && I.Qty <= 10; }},
  };
  return cases;
}

class DataCursorRanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { table = new TItemsTable(testutil::GenerateItems(1500, 7)); }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }
  static TItemsTable* table;
};
TItemsTable* DataCursorRanges::table = nullptr;

TEST_F(DataCursorRanges, RecordsAndCountsMatchTheReference) {
  TDataCursor& cursor = table->Cursor();
  for (const TRangeCase& c : RangeCases()) {
    SCOPED_TRACE(c.Name);
    cursor.SetIndexPos(c.Index);
    const auto begin = table->Buffer(c.Begin);
    const auto end = table->Buffer(c.End);
    cursor.SetRange(false, begin.data(), c.BeginFields, end.data(), c.EndFields);
    std::vector<std::int32_t> expected;
    for (std::size_t i = 0; i < table->Items().size(); ++i)
      if (c.Inside(table->Items()[i])) expected.push_back(static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(expected.size()));
    std::vector<std::int32_t> ids = table->Ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, expected);
    // Record numbers count from the range's first key.
    cursor.SetToBegin();
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    if (!expected.empty()) {
      ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
      EXPECT_EQ(cursor.RecordNumber(), 1);
    }
    cursor.ResetRange();
    EXPECT_FALSE(cursor.RangeInEffect());
    EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(table->Items().size()));
  }
}

TEST_F(DataCursorRanges, ResetRangeNumbersFromTheIndexStart) {
  TDataCursor& cursor = table->Cursor();
  cursor.SetIndexPos(testutil::ixByGrpQty);
  const auto five = table->Buffer(Item("", 5));
  cursor.SetRange(false, five.data(), 1, five.data(), 1);
  cursor.SetToBegin();
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  const std::int32_t id = table->IdOf(buffer.data());
  cursor.ResetRange();
  // The same record keeps its place; its number now counts every record
  // of the lower groups.
  ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), 0);
  EXPECT_EQ(table->IdOf(buffer.data()), id);
  std::int32_t lower = 0;
  for (const TItem& item : table->Items())
    if (item.Grp < 5) ++lower;
  EXPECT_EQ(cursor.RecordNumber(), lower + 1);
}

// A range ends with its cursor's open: opened again, the cursor shows every
// record until a range is set, and a new cursor made where one with a range
// was (its memory is kept for the next one) starts without one. The range
// set then shows exactly its keys.
TEST(DataCursorRangeLife, ARangeEndsWithTheOpenItWasSetIn) {
  TItemsTable table(testutil::GenerateItems(400, 5), 1024, false);
  const std::int32_t all = static_cast<std::int32_t>(table.Items().size());
  auto inGroup = [&](std::int32_t Grp) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < table.Items().size(); ++i)
      if (table.Items()[i].Grp == Grp) ids.push_back(static_cast<std::int32_t>(i + 1));
    return ids;
  };
  auto sorted = [](std::vector<std::int32_t> Ids) {
    std::sort(Ids.begin(), Ids.end());
    return Ids;
  };
  auto countRead = [](TDataCursor& Cursor) {
    std::vector<std::uint8_t> buffer(Cursor.RecordSize());
    std::int32_t n = 0;
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) ++n;
    return n;
  };
  auto setGroup = [&](TDataCursor& Cursor, std::int32_t Grp) {
    Cursor.SetIndexPos(testutil::ixByGrpQty);
    const auto key = table.Buffer(Item("", Grp));
    Cursor.SetRange(false, key.data(), 1, key.data(), 1);
  };

  TDataCursor& cursor = table.Cursor();
  setGroup(cursor, 5);
  ASSERT_EQ(sorted(table.Ids()), inGroup(5));
  cursor.CloseCursor(false);
  cursor.OpenCursor(false, false);
  EXPECT_FALSE(cursor.RangeInEffect());
  for (const std::uint8_t index : {testutil::ixByGrpQty, testutil::ixByPrice, testutil::ixByName}) {
    cursor.SetIndexPos(index);
    EXPECT_EQ(cursor.RecordCount(), all) << int(index);
    EXPECT_EQ(countRead(cursor), all) << int(index);
  }
  setGroup(cursor, 3);
  EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(inGroup(3).size()));
  EXPECT_EQ(sorted(table.Ids()), inGroup(3));

  for (int round = 0; round < 3; ++round) {
    auto other = std::make_unique<TDataCursor>(&table.Session().Directory(), false);
    other->SetTableName("Items");
    other->OpenCursor(false, false);
    EXPECT_FALSE(other->RangeInEffect());
    for (const std::uint8_t index : {testutil::ixByGrpQty, testutil::ixByQtyDesc}) {
      other->SetIndexPos(index);
      EXPECT_EQ(other->RecordCount(), all) << round;
      EXPECT_EQ(countRead(*other), all) << round;
    }
    setGroup(*other, 7 + round);
    EXPECT_EQ(other->RecordCount(), static_cast<std::int32_t>(inGroup(7 + round).size()));
    std::vector<std::int32_t> ids;
    std::vector<std::uint8_t> buffer(other->RecordSize());
    other->SetToBegin();
    while (other->GetNextRecord(buffer.data()) == 0) ids.push_back(table.IdOf(buffer.data()));
    EXPECT_EQ(sorted(ids), inGroup(7 + round)) << round;
  }
}

// The count of a range comes from the lower-key counts: the pages read do
// not grow with the range.
TEST(DataCursorRangeCount, ReadsPagesOfTwoDescentsOnly) {
  TItemsTable table(testutil::GenerateItems(6000, 11), 1024);
  TDataCursor& cursor = table.Cursor();
  cursor.SetIndexPos(testutil::ixByPrice);
  const TIndexFile& index = *cursor.DataTable()->IndexFile();
  const auto low = table.Buffer(Item("", 0, 0, 5));
  const auto high = table.Buffer(Item("", 0, 0, 90));
  std::int32_t expected = 0;
  for (const TItem& item : table.Items())
    if (item.Price >= 5 && item.Price <= 90) ++expected;
  cursor.SetRange(false, low.data(), 0, high.data(), 0);
  const std::int32_t before = index.CacheHits() + index.CacheMisses();
  cursor.UpdateRangeSequenceNumbers();
  const std::int32_t pages = index.CacheHits() + index.CacheMisses() - before;
  EXPECT_EQ(cursor.RecordCount(), expected);
  // Two descents of a tree of at most four levels and a sibling each; the
  // range itself covers several hundred leaves.
  EXPECT_LE(pages, 10);
  EXPECT_GT(expected, 4000);
}

}  // namespace
}  // namespace tarvel
