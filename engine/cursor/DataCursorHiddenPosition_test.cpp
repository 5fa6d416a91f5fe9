// A cursor standing on a record its filter hides (placed there by bookmark,
// left there when the filter was switched on, or there when the record was
// edited out of the filter) steps to the nearest shown record in its order:
// forward to the first shown record after it, backward to the last shown
// record before it. With the sorted key list, without it, with a filter the
// indexes cannot serve, and in physical order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/base/ScopedSetting_testutil.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/cursor/Filter.h"

namespace tarvel {
namespace {

using testutil::TItem;
using testutil::TItemsTable;

constexpr std::uint8_t kPhysicalOrder = 255;

struct TOrderCase {
  std::uint8_t Index;
  const char* Text;
  std::uint8_t ListPercent;  // 100: the key list is kept; 0: never
};

std::string Describe(const TOrderCase& Case) {
  return std::string(Case.Text) + " on index " + std::to_string(Case.Index) + ", list up to " +
         std::to_string(Case.ListPercent) + "%";
}

// The table, its cursor in one order, every record's bookmark in that order
// without the filter, and the filter (added, not active).
class THiddenFixture {
 public:
  explicit THiddenFixture(const TOrderCase& Case)
      : FTable(testutil::GenerateItems(160, 17)), FCursor(FTable.Cursor()),
        FBuffer(FCursor.RecordSize()) {
    FCursor.SetIndexPos(Case.Index);
    FCursor.SetToBegin();
    while (FCursor.GetNextRecord(FBuffer.data()) == 0) {
      Ids.push_back(FTable.IdOf(FBuffer.data()));
      std::vector<std::uint8_t> mark(FCursor.BookmarkSize());
      FCursor.GetBookmark(mark.data());
      Marks.push_back(mark);
    }
    FCursor.AddFilter(nullptr, Case.Text, nullptr, true, nullptr, false, true, false, false,
                      Filter);
    FCursor.ActivateFilter(Filter);
    std::vector<std::int32_t> passing = FTable.Ids();
    std::sort(passing.begin(), passing.end());
    for (const std::int32_t id : Ids) Shown.push_back(std::binary_search(passing.begin(), passing.end(), id));
    FCursor.DeactivateFilter(Filter);
  }

  TDataCursor& Cursor() { return FCursor; }
  std::int32_t IdOf(const std::uint8_t* RecordBuffer) const { return FTable.IdOf(RecordBuffer); }

  // The ID the cursor reads next (Forward) or prior; 0 at the edge.
  std::int32_t Step(bool Forward) {
    const std::uint16_t code =
        Forward ? FCursor.GetNextRecord(FBuffer.data()) : FCursor.GetPriorRecord(FBuffer.data());
    if (code != 0) {
      EXPECT_EQ(code, Forward ? TARVEL_EOF : TARVEL_BOF);
      return 0;
    }
    return FTable.IdOf(FBuffer.data());
  }

  // The ID of the nearest shown record after (Forward) or before place At
  // of the unfiltered order; 0 when there is none.
  std::int32_t Nearest(std::size_t At, bool Forward) const {
    if (Forward) {
      for (std::size_t i = At + 1; i < Ids.size(); ++i)
        if (Shown[i]) return Ids[i];
    } else {
      for (std::size_t i = At; i-- > 0;)
        if (Shown[i]) return Ids[i];
    }
    return 0;
  }

  std::vector<std::int32_t> Ids;
  std::vector<std::vector<std::uint8_t>> Marks;
  std::vector<bool> Shown;
  TFilter* Filter = nullptr;

 private:
  TItemsTable FTable;
  TDataCursor& FCursor;
  std::vector<std::uint8_t> FBuffer;
};

const TOrderCase kOrderCases[] = {
    {testutil::ixByGrpQty, "Grp = 3", 100},
    {testutil::ixByGrpQty, "Grp = 3", 0},
    {testutil::ixByName, "Grp = 3", 100},
    {testutil::ixByName, "Grp = 3", 0},
    {testutil::ixByGrpQty, "Name LIKE '%b'", 100},
    {testutil::ixByGrpQty, "Name LIKE '%b'", 0},
    {kPhysicalOrder, "Grp = 3", 0},
    {kPhysicalOrder, "Name LIKE '%b'", 0},
};

// Placed on every hidden record by its bookmark: the next record is the
// nearest shown one after it, the prior one the nearest shown before it.
TEST(DataCursorHiddenPosition, BookmarkOfAHiddenRecordStepsToTheNearestShownRecord) {
  for (const TOrderCase& c : kOrderCases) {
    SCOPED_TRACE(Describe(c));
    testutil::TScopedSetting<std::uint8_t> share(GetDataEngine().FilterIndexThreshhold, c.ListPercent);
    THiddenFixture f(c);
    TDataCursor& cursor = f.Cursor();
    cursor.ActivateFilter(f.Filter);
    std::size_t hidden = 0;
    for (std::size_t i = 0; i < f.Ids.size(); ++i) {
      if (f.Shown[i]) continue;
      ++hidden;
      SCOPED_TRACE("hidden record " + std::to_string(f.Ids[i]) + " at place " + std::to_string(i));
      for (const bool forward : {true, false}) {
        EXPECT_FALSE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
        EXPECT_EQ(f.Step(forward), f.Nearest(i, forward)) << (forward ? "next" : "prior");
      }
      // Two steps from it: the second shown record that way.
      ASSERT_FALSE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
      const std::int32_t first = f.Step(true);
      if (first != 0) {
        const auto at = static_cast<std::size_t>(
            std::find(f.Ids.begin(), f.Ids.end(), first) - f.Ids.begin());
        EXPECT_EQ(f.Step(true), f.Nearest(at, true));
      }
    }
    EXPECT_GT(hidden, f.Ids.size() / 2);
    // Once read as the current record, the record the cursor moved to is
    // its place: the next step goes past it (a dataset resynchronising
    // reads the current record, then the ones after it).
    for (std::size_t i = 0; i < f.Ids.size(); ++i) {
      if (f.Shown[i]) continue;
      const std::int32_t next = f.Nearest(i, true);
      if (next == 0) continue;
      SCOPED_TRACE("current record after hidden record " + std::to_string(f.Ids[i]));
      ASSERT_FALSE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
      std::vector<std::uint8_t> current(cursor.RecordSize());
      ASSERT_EQ(cursor.GetCurrentRecord(current.data(), false), 0);
      EXPECT_EQ(f.IdOf(current.data()), next);
      const auto at = static_cast<std::size_t>(
          std::find(f.Ids.begin(), f.Ids.end(), next) - f.Ids.begin());
      EXPECT_EQ(f.Step(true), f.Nearest(at, true));
      break;
    }
    // A shown record's own bookmark still steps past it.
    for (std::size_t i = 0; i < f.Ids.size(); ++i) {
      if (!f.Shown[i]) continue;
      EXPECT_TRUE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
      EXPECT_EQ(f.Step(true), f.Nearest(i, true));
      EXPECT_TRUE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
      EXPECT_EQ(f.Step(false), f.Nearest(i, false));
    }
  }
}

// Standing on a record when a filter that hides it is switched on: the
// cursor's next and prior records are the nearest shown ones around it.
TEST(DataCursorHiddenPosition, FilterSwitchedOnUnderAHiddenRecord) {
  for (const TOrderCase& c : kOrderCases) {
    SCOPED_TRACE(Describe(c));
    testutil::TScopedSetting<std::uint8_t> share(GetDataEngine().FilterIndexThreshhold, c.ListPercent);
    THiddenFixture f(c);
    TDataCursor& cursor = f.Cursor();
    // A second filter every record passes, switched on after the first.
    TFilter* all = nullptr;
    cursor.AddFilter(nullptr, "Price >= 0", nullptr, true, nullptr, false, true, false, false, all);
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < f.Ids.size(); ++i)
      if (!f.Shown[i]) places.push_back(i);
    ASSERT_GT(places.size(), 8u);
    // The first and last hidden records and some between.
    std::vector<std::size_t> picked = {places.front(), places[places.size() / 3],
                                       places[places.size() / 2], places.back()};
    for (const std::size_t i : picked) {
      SCOPED_TRACE("hidden record " + std::to_string(f.Ids[i]) + " at place " + std::to_string(i));
      for (const bool forward : {true, false}) {
        for (const bool second : {false, true}) {
          cursor.DeactivateFilter(nullptr);
          ASSERT_TRUE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
          cursor.ActivateFilter(f.Filter);
          if (second) cursor.ActivateFilter(all);
          EXPECT_EQ(f.Step(forward), f.Nearest(i, forward))
              << (forward ? "next" : "prior") << (second ? ", two filters" : "");
        }
      }
    }
  }
}

// The current record edited so that it no longer passes (its place in the
// order unchanged): the cursor goes on from where the record stands.
TEST(DataCursorHiddenPosition, RecordEditedOutOfTheFilter) {
  const TOrderCase cases[] = {
      {testutil::ixByName, "Grp = 3", 100},
      {testutil::ixByName, "Grp = 3", 0},
      {kPhysicalOrder, "Grp = 3", 0},
  };
  for (const TOrderCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    testutil::TScopedSetting<std::uint8_t> share(GetDataEngine().FilterIndexThreshhold, c.ListPercent);
    for (const bool forward : {true, false}) {
      THiddenFixture f(c);
      TDataCursor& cursor = f.Cursor();
      cursor.ActivateFilter(f.Filter);
      // A shown record with shown records on both sides.
      std::vector<std::size_t> shown;
      for (std::size_t i = 0; i < f.Ids.size(); ++i)
        if (f.Shown[i]) shown.push_back(i);
      ASSERT_GE(shown.size(), 3u);
      const std::size_t i = shown[shown.size() / 2];
      ASSERT_TRUE(cursor.SetToBookmark(f.Marks[i].data(), false, false));
      std::vector<std::uint8_t> buffer(cursor.RecordSize());
      ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
      const std::int32_t grp = 4;
      cursor.PutField(testutil::iGrp, buffer.data(), &grp, false, false);
      cursor.ModifyRecord(buffer.data(), true, true, false);
      f.Shown[i] = false;
      EXPECT_EQ(f.Step(forward), f.Nearest(i, forward)) << (forward ? "next" : "prior");
    }
  }
}

}  // namespace
}  // namespace tarvel
