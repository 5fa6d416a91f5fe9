// Find and Locate over a table of generated records: where Find lands with
// whole, partial and prefix keys and soft seeks, and Locate through an index
// against Locate through a temporary filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorItems_testutil.h"

namespace tarvel {
namespace {

using testutil::TItem;
using testutil::TItemsTable;

// The table and its cursor are shared by all tests of the suite, so index, range and position
// carry over from one test to the next. Each test therefore sets its index first, and one that
// sets a range has to clear it.
class DataCursorFind : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { table = new TItemsTable(testutil::GenerateItems(600, 31)); }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }
  static TItemsTable* table;
  // Returns 0 when there is no current record; real IDs start at 1, the item's place in the list
  // plus one.
  std::int32_t CurrentId() {
    std::vector<std::uint8_t> buffer(table->Cursor().RecordSize());
    if (table->Cursor().GetCurrentRecord(buffer.data(), false) != 0) return 0;
    return table->IdOf(buffer.data());
  }
  // The IDs of the items, in ByName key order (bytes, NULL first, then ID).
  std::vector<std::int32_t> NameOrder() {
    std::vector<std::int32_t> ids(table->Items().size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i + 1);
    const auto& items = table->Items();
    // The IDs start in ascending order and the sort is stable, so items with equal names stay in
    // ID order, as the index keeps them.
    std::stable_sort(ids.begin(), ids.end(), [&](std::int32_t A, std::int32_t B) {
      return items[A - 1].Name < items[B - 1].Name;
    });
    return ids;
  }
};
TItemsTable* DataCursorFind::table = nullptr;

TEST_F(DataCursorFind, FindLandsWhereTheKeysSay) {
  TDataCursor& cursor = table->Cursor();
  cursor.SetIndexPos(testutil::ixByName);
  const auto order = NameOrder();
  const auto& items = table->Items();
  // Works out the expected landing place from the items alone, without the cursor: the first ID in
  // name order whose name passes the test, or 0 if none does.
  auto firstWith = [&](auto Test) {
    for (std::int32_t id : order)
      if (Test(items[id - 1].Name)) return id;
    return 0;
  };
  struct TCase {
    const char* Name;
    std::int32_t FieldCount;
    std::uint16_t Partial;
    bool Soft;
    bool Found;
    std::int32_t Id;
  };
  const std::string present = items[order[order.size() / 2] - 1].Name;
  // This prefix may or may not occur among the generated names. Both the expected result and the
  // expected ID are computed from the items, so the case holds either way.
  const std::string prefix = present.substr(0, 1) + "b";
  const std::vector<TCase> cases = {
      // Every key field of a non-unique index: the lowest record ID.
      {present.c_str(), 0, 0, false, true, firstWith([&](const std::string& N) { return N == present; })},
      // A missing name with soft seek: the next name, not found.
      {"Bz", 0, 0, true, false, firstWith([](const std::string& N) { return N > "Bz"; })},
      // Past the last key: the last record.
      {"zzz", 0, 0, true, false, order.back()},
      // The first two characters only.
      {prefix.c_str(), 0, 2, false, firstWith([&](const std::string& N) { return N.rfind(prefix, 0) == 0; }) != 0,
       firstWith([&](const std::string& N) { return N.rfind(prefix, 0) == 0; })},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto buffer = table->Buffer(TItem{c.Name});
    std::vector<std::uint8_t> got(cursor.RecordSize());
    EXPECT_EQ(cursor.Find(false, buffer.data(), c.FieldCount, c.Soft, c.Partial, got.data()),
              c.Found);
    // An ID of 0 means no name fits, and the landing place is then not checked. Otherwise the
    // returned record is checked for the soft seeks too, since Find fills the buffer with the
    // neighbour even when it returns false.
    if (c.Id != 0) {
      EXPECT_EQ(CurrentId(), c.Id);
      EXPECT_EQ(table->IdOf(got.data()), c.Id);
    }
  }
}

TEST_F(DataCursorFind, LocateByIndexEqualsLocateByFilter) {
  TDataCursor& cursor = table->Cursor();
  cursor.SetIndexPos(testutil::ixByGrpQty);
  std::vector<TItem> wanted;
  // Takes items 0, 37, 74 and so on up to 407, all within the 600 generated.
  for (std::size_t i = 0; i < 12; ++i) wanted.push_back(table->Items()[i * 37]);
  wanted.push_back(TItem{"", 4, 99});  // no such record
  TItem nullQty{"", 2};
  nullQty.QtyNull = true;
  wanted.push_back(nullQty);
  // Both arrays name the same two fields. Only the order differs, and that alone decides the path:
  // Grp before Qty matches the index, Qty before Grp matches none and forces the filter.
  const std::array<std::uint16_t, kMaxKeyFields> byIndex{testutil::iGrp, testutil::iQty};
  const std::array<std::uint16_t, kMaxKeyFields> byFilter{testutil::iQty, testutil::iGrp};
  std::uint8_t pos = 0;
  ASSERT_TRUE(cursor.IndexAvailableForFields(2, byIndex, false, false, pos));
  EXPECT_EQ(pos, testutil::ixByGrpQty);
  ASSERT_FALSE(cursor.IndexAvailableForFields(2, byFilter, false, false, pos));
  for (const TItem& item : wanted) {
    SCOPED_TRACE(std::to_string(item.Grp) + "/" + std::to_string(item.Qty));
    const auto buffer = table->Buffer(item);
    // The expected matches come from a plain scan in ID order, so the front element is the lowest
    // matching ID. Two null quantities count as equal, and their stored values are then ignored.
    std::vector<std::int32_t> matching;
    for (std::size_t i = 0; i < table->Items().size(); ++i) {
      const TItem& other = table->Items()[i];
      if (other.Grp == item.Grp && other.QtyNull == item.QtyNull &&
          (item.QtyNull || other.Qty == item.Qty))
        matching.push_back(static_cast<std::int32_t>(i + 1));
    }
    // Puts the cursor on the third record before each search, so that a failed search that moved
    // it can be told from one that returned it. The assertion inside leaves just the lambda, not
    // the test.
    auto toThird = [&] {
      std::vector<std::uint8_t> scratch(cursor.RecordSize());
      cursor.SetToBegin();
      for (int i = 0; i < 3; ++i) ASSERT_EQ(cursor.GetNextRecord(scratch.data()), 0);
    };
    toThird();
    const std::int32_t before = CurrentId();
    const bool viaIndex = cursor.Locate(2, byIndex, buffer.data(), false, 0, nullptr);
    const std::int32_t indexId = CurrentId();
    toThird();
    const bool viaFilter = cursor.Locate(2, byFilter, buffer.data(), false, 0, nullptr);
    const std::int32_t filterId = CurrentId();
    EXPECT_EQ(viaIndex, !matching.empty());
    EXPECT_EQ(viaFilter, viaIndex);
    if (viaIndex) {
      // Both paths must stop at the lowest ID: all matches share one key in the current index, and
      // equal keys are ordered by record ID.
      EXPECT_EQ(indexId, matching.front());
      EXPECT_EQ(filterId, indexId);
    } else {
      // Nothing found: the cursor stays where it was, no filter is left.
      EXPECT_EQ(indexId, before);
      EXPECT_EQ(filterId, before);
    }
    EXPECT_TRUE(cursor.Filters().empty());
  }
}

TEST_F(DataCursorFind, LocateIgnoringCaseUsesTheCaseInsensitiveIndex) {
  TDataCursor& cursor = table->Cursor();
  cursor.SetIndexPos(testutil::ixByName);
  const std::array<std::uint16_t, kMaxKeyFields> name{testutil::iName};
  std::uint8_t pos = 0;
  // The current index is on the same field but is case-sensitive, so the lookup has to pass over
  // it. The search then runs in the other index and comes back to this one.
  ASSERT_TRUE(cursor.IndexAvailableForFields(1, name, true, false, pos));
  EXPECT_EQ(pos, testutil::ixByNameCI);
  const std::string target = table->Items()[10].Name;
  std::string flipped = target;
  // Turns "Abc" into "aBC", so a case-sensitive comparison with the stored name would fail.
  for (char& ch : flipped) ch = std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch);
  const auto buffer = table->Buffer(TItem{flipped});
  std::vector<std::uint8_t> got(cursor.RecordSize());
  ASSERT_TRUE(cursor.Locate(1, name, buffer.data(), true, 0, got.data()));
  std::string found = table->ItemOf(got.data()).Name;
  // Names are compared in upper case, because the record found may be another item whose name
  // differs from the target only in case.
  std::transform(found.begin(), found.end(), found.begin(), ::toupper);
  std::transform(flipped.begin(), flipped.end(), flipped.begin(), ::toupper);
  EXPECT_EQ(found, flipped);
  // With a range on another index the same search goes through a filter.
  cursor.SetIndexPos(testutil::ixByPrice);
  const auto low = table->Buffer(TItem{"", 0, 0, false, -1});
  const auto high = table->Buffer(TItem{"", 0, 0, false, 1000});
  // The range is on the price index while the index that fits the name is another one, so Locate
  // may not use it. The filter search sees just the records inside the range, so the bounds must
  // be wide enough to include a match.
  cursor.SetRange(false, low.data(), 0, high.data(), 0);
  std::vector<std::uint8_t> again(cursor.RecordSize());
  ASSERT_TRUE(cursor.Locate(1, name, buffer.data(), true, 0, again.data()));
  std::string foundAgain = table->ItemOf(again.data()).Name;
  std::transform(foundAgain.begin(), foundAgain.end(), foundAgain.begin(), ::toupper);
  EXPECT_EQ(foundAgain, flipped);
  // The cursor is shared by the suite, so a range left behind would limit whatever test runs next.
  cursor.ResetRange();
}

}  // namespace
}  // namespace tarvel
