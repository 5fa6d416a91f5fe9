// Filters over a table of generated records with several indexes: for a
// table of filter expressions, the records the optimizer's bitmap finds are
// exactly those found by evaluating each record and those found on the
// same records with no index at all; and the filter list's own rules
// (limits, order, levels, rewriting, ranges, record changes).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ScopedSetting_testutil.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/cursor/FieldConstantFilter.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::ErrorOf;
using testutil::TItem;
using testutil::TItemsTable;

// The IDs of the records that pass Text through the cursor's filter.
std::vector<std::int32_t> FilteredIds(TItemsTable& Table, const std::string& Text,
                                      bool CaseInsensitive, TOptimizeLevel* Level = nullptr) {
  TDataCursor& cursor = Table.Cursor();
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, Text, nullptr, true, nullptr, false, true, CaseInsensitive, false,
                   filter);
  if (Level != nullptr) *Level = filter->OptimizeLevel();
  cursor.ActivateFilter(filter);
  std::vector<std::int32_t> ids = Table.Ids();
  EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(ids.size()));
  cursor.DropFilter(filter, false);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The IDs of the records for which the folded expression evaluates true.
// Compares a test on the record's bytes with the expression program over
// every record of the cursor's table; returns how many records the program
// passes.
std::int32_t ExpectAnswersAsTheProgram(TDataCursor& Cursor, const TFieldConstantFilter& Direct,
                                       TExpProgram& Program) {
  std::int32_t passed = 0;
  for (std::int32_t n = 1; n <= Cursor.PhysicalRecordsUsed(); ++n) {
    TRecord* record = nullptr;
    if (!Cursor.GetRecord(n, false, 1, record, true)) {
      ADD_FAILURE() << "record " << n << " not read";
      break;
    }
    const bool expected = Program.Passes(record->Buffer(), &Cursor, &TDataCursor::GetFilterFieldValue,
                                         Cursor.LocaleIDValue());
    EXPECT_EQ(Direct.Passes(record->Buffer()), expected) << "record " << n;
    passed += expected ? 1 : 0;
    Cursor.PutRecord(record);
  }
  return passed;
}

std::vector<std::int32_t> EvaluatedIds(TItemsTable& Table, const std::string& Text,
                                       bool CaseInsensitive) {
  TDataCursor& cursor = Table.Cursor();
  TExpToken* tree = cursor.ParseFilterExpression(Text, CaseInsensitive, false);
  std::vector<std::int32_t> ids;
  for (std::int32_t n = 1; n <= cursor.PhysicalRecordsUsed(); ++n) {
    TRecord* record = nullptr;
    EXPECT_TRUE(cursor.GetRecord(n, false, 1, record, true));
    if (record->Status() != kRecordDeleted) {
      EvaluateExpTokens(tree, record->Buffer(), &cursor, &TDataCursor::GetFilterFieldValue,
                        cursor.LocaleIDValue());
      std::int16_t word = 0;
      std::memcpy(&word, tree->FValue, 2);
      if (NormalizeBoolean(word) != 0) ids.push_back(TDataCursor::GetRecordID(record->Buffer()));
    }
    cursor.PutRecord(record);
  }
  FreeExpTokens(tree);
  std::sort(ids.begin(), ids.end());
  return ids;
}

struct TFilterCase {
  const char* Text;
  bool CaseInsensitive;
  // The filter's level on the indexed table; -1: not checked.
  int Level;
};

const std::vector<TFilterCase> kFilterCases = {
    {"Grp = 3", false, olFull},
    {"Grp > 7", false, olFull},
    {"Grp >= 7", false, olFull},
    {"Grp < 2", false, olFull},
    {"Grp <= 2", false, olFull},
    {"Grp <> 5", false, olFull},
    {"5 < Grp", false, olFull},
    {"Qty > 5", false, olFull},
    {"Qty < -5", false, olFull},
    {"Qty <> 5", false, olFull},
    {"Qty >= 0 AND Qty <= 3", false, olFull},
    {"Qty BETWEEN -5 AND 5", false, olFull},
    {"Qty NOT BETWEEN -5 AND 5", false, olFull},
    {"Grp IN (1, 3, 5)", false, olFull},
    {"Grp NOT IN (1, 3, 5)", false, olFull},
    {"Qty IN (-50, 0, 50, 7)", false, olFull},
    {"Price > 50.5", false, olFull},
    {"Price >= 10 AND Price <= 20.25", false, olPartial},
    {"Name = 'ab'", false, olFull},
    {"Name = 'aB'", true, olFull},
    {"Name = 'a*'", false, -1},
    {"Name = 'Sm*'", true, -1},
    {"Name <> 'a*'", false, -1},
    {"Name <> 'ab'", false, olFull},
    {"Name LIKE 'b%'", false, -1},
    {"Name LIKE '%b'", false, olNone},
    {"Name > 'b'", false, olFull},
    {"Name < 'B'", false, olFull},
    {"Name >= 'Ma'", false, olFull},
    {"Name <= 'c'", false, olFull},
    {"UPPER(Name) = 'AB'", true, -1},
    {"Name IN ('a', 'Cm', 'sS')", false, olFull},
    {"Name IS NULL", false, -1},
    {"Name IS NOT NULL", false, -1},
    {"Qty IS NULL", false, -1},
    // Leading conditions tested on the record's bytes, the rest by the
    // program for the records they pass.
    {"Name = 'ab' AND (Grp = 3 OR Qty > 40)", false, -1},
    {"Name >= 'b' AND Active = TRUE AND Grp + 1 = 4", false, -1},
    {"Name = 'aB' AND Qty IN (-50, 0, 50, 7)", true, -1},
    {"Name <> 'a*' AND Active <> FALSE AND NOT (Grp = 3)", false, -1},
    {"NOT (Grp = 3)", false, olPartial},
    {"NOT (Grp = 3 OR Qty > 20)", false, olPartial},
    {"Grp = 3 OR Qty > 40", false, olFull},
    {"Grp = 3 OR Active", false, olNone},
    {"Active AND Grp < 5", false, olPartial},
    {"Active", false, olNone},
    {"Grp = 3 AND Qty = 7", false, olPartial},
    {"Grp = 3 AND Qty > 0 AND Price < 50", false, olPartial},
    {"Price > 1 AND (Qty > -40 AND Grp = 3)", false, -1},
    {"(Grp = 1 OR Grp = 2) AND NOT Active", false, olPartial},
    {"Qty > 2.5", false, olNone},
    {"Grp + 1 = 4", false, olNone},
    {"1 = 1", false, olFull},
    {"1 = 0", false, olFull},
};

class DataCursorFilterResults : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DataCursorFilterResults, BitmapEqualsEvaluationEqualsNoIndexes) {
  const auto items = testutil::GenerateItems(1000, 23);
  TItemsTable indexed(items, 1024, true, GetParam(), true);
  TItemsTable plain(items, 1024, true, GetParam(), false);
  std::vector<std::vector<std::int32_t>> results;
  for (const TFilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.Text);
    TOptimizeLevel level = olNone;
    const std::vector<std::int32_t> viaBitmap = FilteredIds(indexed, c.Text, c.CaseInsensitive,
                                                            &level);
    if (c.Level >= 0) { EXPECT_EQ(level, c.Level); }
    EXPECT_EQ(viaBitmap, EvaluatedIds(indexed, c.Text, c.CaseInsensitive));
    EXPECT_EQ(viaBitmap, FilteredIds(plain, c.Text, c.CaseInsensitive));
    results.push_back(viaBitmap);
  }
  // The same table with every index dropped.
  indexed.Cursor().DeleteAllIndexes();
  for (std::size_t i = 0; i < kFilterCases.size(); ++i) {
    SCOPED_TRACE(kFilterCases[i].Text);
    EXPECT_EQ(FilteredIds(indexed, kFilterCases[i].Text, kFilterCases[i].CaseInsensitive),
              results[i]);
  }
}

// A filter switched off keeps the bitmap of its last build. Built again
// after every record took other values, a single condition writes every
// bit itself (its bitmap is not filled first): no bit of the last build may
// survive, and a tree of AND, OR and NOT still starts from every record.
TEST_P(DataCursorFilterResults, RebuiltBitmapKeepsNothingOfTheLastBuild) {
  const auto items = testutil::GenerateItems(600, 29);
  TItemsTable table(items, 1024, true, GetParam(), true);
  TDataCursor& cursor = table.Cursor();
  std::vector<TFilter*> filters;
  for (const TFilterCase& c : kFilterCases) {
    TFilter* filter = nullptr;
    cursor.AddFilter(nullptr, c.Text, nullptr, true, nullptr, false, true, c.CaseInsensitive,
                     false, filter);
    cursor.ActivateFilter(filter);
    cursor.DeactivateFilter(filter);
    filters.push_back(filter);
  }
  cursor.SetIndexPos(0);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
    const auto id = static_cast<std::size_t>(table.IdOf(buffer.data()));
    testutil::PutItem(cursor, buffer.data(), items[(id + 100) % items.size()]);
    cursor.ModifyRecord(buffer.data(), true, false, false);
  }
  for (std::size_t i = 0; i < kFilterCases.size(); ++i) {
    const TFilterCase& c = kFilterCases[i];
    SCOPED_TRACE(c.Text);
    const std::vector<std::int32_t> expected = EvaluatedIds(table, c.Text, c.CaseInsensitive);
    const auto count = static_cast<std::int32_t>(expected.size());
    cursor.ActivateFilter(filters[i]);
    // Counted before the walk: reading a record the bitmap wrongly shows
    // drops it from the count.
    EXPECT_EQ(filters[i]->FilterBitmap().TotalBitsSet(), count);
    EXPECT_EQ(cursor.RecordCount(), count);
    std::vector<std::int32_t> ids = table.Ids();
    cursor.DeactivateFilter(filters[i]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, DataCursorFilterResults, ::testing::Values(0, 3082));

class DataCursorFilters : public ::testing::Test {
 protected:
  void SetUp() override { table = std::make_unique<TItemsTable>(testutil::GenerateItems(400, 5)); }
  TFilter* Add(const std::string& Text, bool UseExisting = false) {
    TFilter* filter = nullptr;
    table->Cursor().AddFilter(nullptr, Text, nullptr, true, nullptr, UseExisting, true, false,
                              false, filter);
    return filter;
  }
  std::unique_ptr<TItemsTable> table;
};

TEST_F(DataCursorFilters, LimitsAndUnknownHandles) {
  TDataCursor& cursor = table->Cursor();
  for (int i = 0; i < 64; ++i) Add("Grp = 1");
  EXPECT_EQ(ErrorOf([&] { Add("Grp = 2"); }), TARVEL_INTERNALLIMIT);
  EXPECT_EQ(cursor.Filters().size(), 64u);
  TFilter* active = cursor.Filters().front().get();
  cursor.ActivateFilter(active);
  EXPECT_TRUE(cursor.FiltersInEffect());
  // An unknown handle raises after the flags were recomputed.
  TFilter* stranger = reinterpret_cast<TFilter*>(&cursor);
  EXPECT_EQ(ErrorOf([&] { cursor.DropFilter(stranger, false); }), TARVEL_NOSUCHFILTER);
  EXPECT_TRUE(cursor.FiltersInEffect());
  cursor.DropFilter(nullptr, false);
  EXPECT_TRUE(cursor.Filters().empty());
  EXPECT_FALSE(cursor.FiltersInEffect());
}

TEST_F(DataCursorFilters, ExpressionsThatAreNotConditionsAreRefused) {
  TDataCursor& cursor = table->Cursor();
  struct TCase {
    const char* Text;
    const char* Message;
  };
  for (const TCase& c : {TCase{"Grp + 1", "filter expression must be a boolean expression"},
                         TCase{"Nothing = 1", nullptr}, TCase{"Grp = ", nullptr}}) {
    SCOPED_TRACE(c.Text);
    try {
      Add(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_INVALIDFILTER);
      if (c.Message != nullptr) { EXPECT_NE(e.ErrorMessage.find(c.Message), std::string::npos); }
    }
    EXPECT_TRUE(cursor.Filters().empty());
  }
  TFilter* filter = nullptr;
  EXPECT_EQ(ErrorOf([&] {
              cursor.AddFilter(nullptr, "", nullptr, false, nullptr, false, false, false, false,
                               filter);
            }),
            TARVEL_INVALIDFILTER);
}

TEST_F(DataCursorFilters, ConstantOnTheLeftIsReversedOnlyAtTheTop) {
  TFilter* top = Add("5 < Grp");
  EXPECT_EQ(top->FilterTokens()->FLeftExpToken->FTokenType, etFIELD);
  EXPECT_EQ(top->FilterTokens()->FTokenOperator, eoGT);
  TFilter* inside = Add("Active AND 5 < Grp");
  const TExpToken* root = inside->FilterTokens();
  const TExpToken* compare = root->FLeftExpToken->FTokenOperator == eoLT ? root->FLeftExpToken
                                                                         : root->FRightExpToken;
  EXPECT_EQ(compare->FTokenOperator, eoLT);
  EXPECT_EQ(compare->FLeftExpToken->FTokenType, etCONST);
}

TEST_F(DataCursorFilters, FiltersOnExistingBitmapsComeLast) {
  TDataCursor& cursor = table->Cursor();
  TFilter* first = Add("Grp < 5");
  TFilter* second = Add("Active", true);
  TFilter* third = Add("Qty > 0");
  ASSERT_EQ(cursor.Filters().size(), 3u);
  EXPECT_EQ(cursor.Filters()[0].get(), first);
  EXPECT_EQ(cursor.Filters()[1].get(), third);
  EXPECT_EQ(cursor.Filters()[2].get(), second);
  cursor.ActivateFilter(first);
  cursor.ActivateFilter(second);
  // The second is evaluated only where the first holds.
  std::int32_t expected = 0;
  for (const TItem& item : table->Items())
    if (item.Grp < 5 && item.Active) ++expected;
  EXPECT_EQ(second->FilterBitmap().TotalBitsSet(), expected);
  EXPECT_EQ(cursor.RecordCount(), expected);
}

TEST_F(DataCursorFilters, CheapestConditionMovesToTheLeft) {
  TFilter* filter = Add("Price > 1 AND (Qty > -40 AND Grp = 3)");
  EXPECT_TRUE(filter->Rewritten());
  const TExpToken* leftmost = filter->FilterTokens();
  while (leftmost->FTokenType == etBINARY && leftmost->FTokenOperator == eoAND)
    leftmost = leftmost->FLeftExpToken;
  EXPECT_EQ(leftmost->FLeftExpToken->FFieldName, "Grp");
}

TEST(DataCursorFilterCounts, CountsComeFromTheIndex) {
  std::vector<TItem> items(4);
  items[0].Grp = 1;
  items[1].Grp = 2;
  items[2].Grp = 2;
  items[3].Grp = 3;
  TItemsTable table(items);
  struct TCase {
    const char* Text;
    std::int32_t Count;
  };
  for (const TCase& c : {TCase{"Grp <> 2", 2}, TCase{"Grp < 2", 1}, TCase{"Grp = 2", 2},
                         TCase{"Grp >= 2", 3}, TCase{"Grp IN (1, 3)", 2},
                         TCase{"Grp BETWEEN 2 AND 9", 3}, TCase{"Name < NULL", 0}}) {
    SCOPED_TRACE(c.Text);
    TFilter* filter = nullptr;
    table.Cursor().AddFilter(nullptr, c.Text, nullptr, true, nullptr, false, true, false, false,
                             filter);
    EXPECT_EQ(filter->FilterTokens()->FOptimizeCount, c.Count);
    table.Cursor().DropFilter(filter, false);
  }
}

TEST_F(DataCursorFilters, RangeAndFiltersCountTogether) {
  TDataCursor& cursor = table->Cursor();
  cursor.SetIndexPos(testutil::ixByGrpQty);
  const auto low = table->Buffer(TItem{"", 2});
  const auto high = table->Buffer(TItem{"", 6});
  cursor.SetRange(false, low.data(), 1, high.data(), 1);
  TFilter* filter = Add("Active");
  cursor.ActivateFilter(filter);
  std::vector<std::int32_t> expected;
  for (std::size_t i = 0; i < table->Items().size(); ++i) {
    const TItem& item = table->Items()[i];
    if (item.Grp >= 2 && item.Grp <= 6 && item.Active) expected.push_back(static_cast<int>(i + 1));
  }
  EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(expected.size()));
  std::vector<std::int32_t> ids = table->Ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, expected);
}

TEST_F(DataCursorFilters, RecordChangesFollowTheFilter) {
  TDataCursor& cursor = table->Cursor();
  // Few records pass: positioning uses the sorted key list.
  TFilter* filter = Add("Grp = 3 AND Qty > 45");
  cursor.ActivateFilter(filter);
  const std::int32_t before = cursor.RecordCount();
  ASSERT_GT(before, 0);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  // A new record that passes is shown, one that does not is not.
  TItem passing{"zz", 3, 49};
  TItem failing{"zz", 4, 49};
  cursor.AppendRecord(table->Buffer(passing).data(), true, true, false, false, false);
  cursor.AppendRecord(table->Buffer(failing).data(), true, true, false, false, false);
  EXPECT_EQ(cursor.RecordCount(), before + 1);
  EXPECT_EQ(static_cast<std::int32_t>(table->Ids().size()), before + 1);
  // Deleting a record that passes drops the count by one.
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
  cursor.DeleteRecord(buffer.data(), true);
  EXPECT_EQ(cursor.RecordCount(), before);
  EXPECT_EQ(static_cast<std::int32_t>(table->Ids().size()), before);
}

// A condition no index serves reads the records in runs straight from the
// file; records changed or deleted since, still held in the cache of an
// exclusive cursor, must be judged by their cached copy. The table spans
// several runs.
TEST(DataCursorScans, ChangedRecordsInTheCacheAreJudgedByTheirNewValues) {
  TItemsTable table(testutil::GenerateItems(3000, 11));
  TDataCursor& cursor = table.Cursor();
  cursor.SetIndexPos(0);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToBegin();
  std::int32_t step = 0;
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    ++step;
    if (step % 11 == 0) {
      ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
      cursor.DeleteRecord(buffer.data(), false);
    } else if (step % 7 == 0) {
      ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
      TItem item = table.ItemOf(buffer.data());
      item.Grp = item.Grp == 3 ? 4 : 3;
      testutil::PutItem(cursor, buffer.data(), item);
      cursor.ModifyRecord(buffer.data(), true, false, false);
    }
  }
  for (const char* text : {"Grp + 1 = 4", "Grp + 1 = 5 OR Name LIKE '%b'"}) {
    SCOPED_TRACE(text);
    const std::vector<std::int32_t> scanned = FilteredIds(table, text, false);
    EXPECT_EQ(scanned, EvaluatedIds(table, text, false));
    EXPECT_FALSE(scanned.empty());
  }
}

// The records a filter scan passed are kept with the data file as its runs
// read them: the cursor that then shows them in index order reads none of
// them again but those the cache held (a shared table's few buffers). Another
// session's change frees what was kept, so that the change shows.
TEST(DataCursorScans, PassedRecordsAreShownWithoutReadsAndAnotherSessionsChangeShows) {
  const auto items = testutil::GenerateItems(1500, 17);
  TItemsTable table(items, 1024, false);
  TDataCursor& cursor = table.Cursor();
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, "Active", nullptr, true, nullptr, false, true, false, false, filter);
  cursor.ActivateFilter(filter);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  // The shown records' IDs and groups, in the cursor's order.
  auto shown = [&] {
    std::vector<std::pair<std::int32_t, std::int32_t>> result;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      std::int32_t grp = 0;
      bool blank = false;
      cursor.GetField(testutil::iGrp, buffer.data(), &grp, blank);
      result.emplace_back(table.IdOf(buffer.data()), grp);
    }
    return result;
  };
  const TDataFile& file = *cursor.DataTable()->DataFile();
  const std::int32_t reads = file.Reads();
  const auto before = shown();
  // Only those the cache held when the scan passed them (taken from the
  // cache, not from a run) may be read again.
  EXPECT_LE(file.Reads() - reads, file.BufferCapacity()) << "the passed records were read again";
  std::size_t active = 0;
  for (const TItem& item : items) active += item.Active ? 1 : 0;
  ASSERT_EQ(before.size(), active);
  for (const auto& [id, grp] : before) {
    EXPECT_TRUE(items[static_cast<std::size_t>(id - 1)].Active) << id;
    EXPECT_EQ(grp, items[static_cast<std::size_t>(id - 1)].Grp) << id;
  }

  // Another session changes the group of the first record shown.
  const std::int32_t changedId = before.front().first;
  {
    testutil::TSessionOnFolder other(table.Folder());
    TDataCursor writer(&other.Directory(), false);
    writer.SetTableName("Items");
    writer.SetExclusive(false);
    writer.OpenCursor(false, false);
    std::vector<std::uint8_t> record(writer.RecordSize());
    writer.SetToBegin();
    while (writer.GetNextRecord(record.data()) == 0 && table.IdOf(record.data()) != changedId) {
    }
    ASSERT_EQ(table.IdOf(record.data()), changedId);
    ASSERT_EQ(writer.GetCurrentRecord(record.data(), true), 0);
    TItem item = items[static_cast<std::size_t>(changedId - 1)];
    item.Grp += 100;
    testutil::PutItem(writer, record.data(), item);
    writer.ModifyRecord(record.data(), true, false, false);
  }
  const auto after = shown();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first) << i;
    EXPECT_EQ(after[i].second, before[i].second + (after[i].first == changedId ? 100 : 0))
        << after[i].first;
  }
  cursor.DropFilter(filter, false);
}

// A condition of integer fields and constants alone is tested on the
// record's bytes: for every record (NULL quantities among them) it answers
// as the expression program does; any other condition is left to the
// program.
TEST(DataCursorScans, IntegerFieldConditionsOnTheRecordBytesAnswerAsTheProgram) {
  const auto items = testutil::GenerateItems(500, 41);
  TItemsTable table(items, 1024, true, 0, false);
  TDataCursor& cursor = table.Cursor();
  // A quantity some record holds.
  const std::string held = std::to_string(items.front().QtyNull ? items.back().Qty : items.front().Qty);
  // A name some record holds and others do not.
  std::string heldName;
  for (const TItem& item : items)
    if (!item.Name.empty() && item.Name.find('\'') == std::string::npos) {
      heldName = item.Name;
      break;
    }
  const struct {
    std::string Text;
    bool Direct;
  } cases[] = {
      {"Qty > 5", true},
      {"Qty <= -5", true},
      {"5 < Qty", true},
      {"-5 >= Qty", true},
      {"Qty = " + held, true},
      {"Qty <> " + held, true},
      {"Qty BETWEEN -5 AND 5", true},
      {"Qty NOT BETWEEN -5 AND 5", true},
      {"Grp >= 2 AND Qty < 10 AND Qty BETWEEN -20 AND 20", true},
      {"Qty > 2.5", false},
      {"Grp = 3 OR Qty > 40", false},
      {"Grp + 1 = 4", false},
      {"NOT (Grp = 3)", false},
      {"Qty IN (1, 2)", false},
      {"Price > 50.5", false},
      {"Name = '" + heldName + "'", true},
      {"Name = 'ab' OR Grp = 3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TExpToken* tree = cursor.ParseFilterExpression(c.Text, false, false);
    const std::unique_ptr<TFieldConstantFilter> direct = TFieldConstantFilter::Make(tree, cursor);
    EXPECT_EQ(direct != nullptr, c.Direct);
    if (direct != nullptr) {
      TExpProgram program(tree);
      const std::int32_t passed = ExpectAnswersAsTheProgram(cursor, *direct, program);
      EXPECT_GT(passed, 0);
      EXPECT_LT(passed, cursor.PhysicalRecordsUsed());
    }
    FreeExpTokens(tree);
  }
}

// A test made from a tree whose constants then take the values of another
// tree of the same shape (as a join's re-bound constants do) reads them
// again: it answers as the other tree, for every record; a constant now of
// a type not read on the bytes leaves it empty, as making it again does.
TEST(DataCursorScans, ATestRebindsToItsTreesNewConstantValues) {
  const auto items = testutil::GenerateItems(300, 43);
  TItemsTable table(items, 1024, true, 0, false);
  TDataCursor& cursor = table.Cursor();
  // The constants in tree order.
  auto constants = [](TExpToken* Tree) {
    std::vector<TExpToken*> found;
    auto walk = [&](auto& Self, TExpToken* T) -> void {
      if (T == nullptr) return;
      if (T->FTokenType == etCONST) found.push_back(T);
      Self(Self, T->FLeftExpToken);
      Self(Self, T->FRightExpToken);
      for (TExpToken* argument : T->FArgumentExpTokens) Self(Self, argument);
    };
    walk(walk, Tree);
    return found;
  };
  const struct {
    const char* Made;
    const char* Bound;
    bool Direct;
  } cases[] = {
      {"Grp = 1 AND Qty BETWEEN -5 AND 5 AND Name > 'B'",
       "Grp = 3 AND Qty BETWEEN 0 AND 40 AND Name > 'M'", true},
      {"Qty NOT BETWEEN -5 AND 5", "Qty NOT BETWEEN 10 AND 20", true},
      {"Qty > 5", "Qty > 2.5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bound);
    TExpToken* made = cursor.ParseFilterExpression(c.Made, false, false);
    TExpToken* bound = cursor.ParseFilterExpression(c.Bound, false, false);
    const std::unique_ptr<TFieldConstantFilter> direct = TFieldConstantFilter::Make(made, cursor);
    ASSERT_NE(direct, nullptr);
    const std::vector<TExpToken*> to = constants(made), from = constants(bound);
    ASSERT_EQ(to.size(), from.size());
    for (std::size_t i = 0; i < to.size(); ++i) to[i]->CopyValue(*from[i]);
    EXPECT_EQ(direct->Rebind(), c.Direct);
    EXPECT_EQ(TFieldConstantFilter::Make(made, cursor) != nullptr, c.Direct);
    if (c.Direct) {
      TExpProgram program(bound);
      const std::int32_t passed = ExpectAnswersAsTheProgram(cursor, *direct, program);
      EXPECT_GT(passed, 0);
      EXPECT_LT(passed, cursor.PhysicalRecordsUsed());
    }
    FreeExpTokens(made);
    FreeExpTokens(bound);
  }
}

// The same over the other integer types, read at their own widths and
// signs: a word above 32767, large integers beyond 32 bits, NULLs.
TEST(DataCursorScans, SmallWordAndLargeIntegersOnTheRecordBytesAnswerAsTheProgram) {
  testutil::TTableFolder folder;
  testutil::TSessionOnFolder session(folder);
  testutil::CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  struct TRow {
    std::int16_t Small;
    std::uint16_t Count;
    std::int64_t Big;
    std::int32_t Number;
    bool Null;
  };
  const TRow rows[] = {
      {-1, 65535, 5'000'000'000, -7, false},    {0, 0, -5'000'000'000, 0, false},
      {2, 60001, 5, 100, false},                {0, 0, 0, 42, true},
      {-300, 1, 3'000'000'000, 5, false},       {32767, 40000, -1, -100, false},
  };
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  for (const TRow& row : rows) {
    cursor.InitRecord(buffer.data());
    cursor.PutField(testutil::fSmall, buffer.data(), row.Null ? nullptr : &row.Small, false, false);
    cursor.PutField(testutil::fCount, buffer.data(), row.Null ? nullptr : &row.Count, false, false);
    cursor.PutField(testutil::fBig, buffer.data(), row.Null ? nullptr : &row.Big, false, false);
    cursor.PutField(testutil::fNumber, buffer.data(), &row.Number, false, false);
    cursor.AppendRecord(buffer.data(), false, true, false, false, false);
  }
  for (const char* text : {"Small < 0", "0 > Small", "\"Count\" > 32767", "\"Count\" >= 40000",
                           "Big < 0", "Big BETWEEN -1 AND 5", "Small BETWEEN -1 AND 2 AND \"Count\" <> 0",
                           "Number NOT BETWEEN -10 AND 10 AND Big <> 5"}) {
    SCOPED_TRACE(text);
    TExpToken* tree = cursor.ParseFilterExpression(text, false, false);
    const std::unique_ptr<TFieldConstantFilter> direct = TFieldConstantFilter::Make(tree, cursor);
    ASSERT_NE(direct, nullptr);
    TExpProgram program(tree);
    ExpectAnswersAsTheProgram(cursor, *direct, program);
    FreeExpTokens(tree);
  }
}

// Texts, dates, times and booleans on the record's bytes, against the
// program for every record: case, trailing blanks, a text filling its
// field, characters above 127, empty texts and NULLs; a compare token's
// case-insensitive and partial forms. A table under another locale leaves
// its texts to the program.
TEST(DataCursorScans, TextDateTimeAndBooleanFieldsOnTheRecordBytesAnswerAsTheProgram) {
  testutil::TTableFolder folder;
  testutil::TSessionOnFolder session(folder);
  testutil::CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  struct TRow {
    const char* Name;  // null: NULL
    const char* Code;
    std::int32_t Born;  // day number (1 January of year 1: 1); 0: NULL
    std::int32_t At;    // milliseconds
    int Active;  // -1: NULL
  };
  const TRow rows[] = {
      {"AB", "X1", 738000, 1000, 1},
      {"ab", "X1 ", 738001, 2000, 0},
      {"AB ", "x1", 737999, 0, 1},
      {"ABC", "X", 0, 86399999, -1},
      {"", "", 738000, 5, 0},
      {nullptr, nullptr, 1, 1000, 1},
      {"ABCDEFGHIJKLMNOPQRST", "X1X1X1", 738500, 1001, 1},
      {"\xC1""B", "\xE9", 738000, 999, 0},
      {"aB", "X2", 700000, 3000, 1},
  };
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  std::int32_t number = 0;
  for (const TRow& row : rows) {
    cursor.InitRecord(buffer.data());
    ++number;
    cursor.PutField(testutil::fNumber, buffer.data(), &number, false, false);
    cursor.PutField(testutil::fName, buffer.data(), row.Name, false, false);
    cursor.PutField(testutil::fCode, buffer.data(), row.Code, false, false);
    cursor.PutField(testutil::fBorn, buffer.data(), row.Born == 0 ? nullptr : &row.Born, false,
                    false);
    cursor.PutField(testutil::fAt, buffer.data(), &row.At, false, false);
    const std::uint16_t active = row.Active > 0 ? 1 : 0;
    cursor.PutField(testutil::fActive, buffer.data(), row.Active < 0 ? nullptr : &active, false,
                    false);
    cursor.AppendRecord(buffer.data(), false, true, false, false, false);
  }
  // A NULL name whose bytes still hold a text: NULL for = and <>, its text
  // for the order.
  {
    cursor.InitRecord(buffer.data());
    ++number;
    cursor.PutField(testutil::fNumber, buffer.data(), &number, false, false);
    cursor.PutField(testutil::fName, buffer.data(), "AB", false, false);
    buffer[cursor.FilterFieldDefinition(testutil::fName)->Offset] = 0;
    cursor.AppendRecord(buffer.data(), false, true, false, false, false);
  }
  const struct {
    const char* Text;
    bool CaseInsensitive;
  } cases[] = {
      {"Name = 'AB'", false},
      {"Name <> 'AB'", false},
      {"Name = 'AB '", false},
      {"Name = ''", false},
      {"Name <> ''", false},
      {"Name > 'AB'", false},
      {"Name >= 'AB'", false},
      {"Name < 'ab'", false},
      {"Name <= ''", false},
      {"'AB' < Name", false},
      {"Name > 'Z'", false},
      {"Name = 'ABCDEFGHIJKLMNOPQRST'", false},
      {"Name = 'ABCDEFGHIJKLMNOPQRS'", false},
      {"Name BETWEEN 'AB' AND 'ab'", false},
      {"Name NOT BETWEEN 'AB' AND 'AC'", false},
      {"Name = 'ab'", true},
      {"Name <> 'ab'", true},
      {"Name = 'AB*'", false},
      {"Name = 'ab*'", true},
      {"Name <> 'A*'", false},
      {"Code = 'X1'", false},
      {"Code = 'X1 '", false},
      {"Code > 'X1'", false},
      {"Born = '2021-07-29'", false},
      {"Born > '2021-07-28'", false},
      {"Born BETWEEN '2021-07-29' AND '2022-12-11'", false},
      {"Born NOT BETWEEN '2021-07-29' AND '2022-12-11'", false},
      {"At < '00:00:01'", false},
      {"At >= '00:00:01' AND At <= '00:00:02'", false},
      {"Active = TRUE", false},
      {"Active <> TRUE", false},
      {"Active = FALSE", false},
      {"Name = 'AB' AND Active = TRUE AND Born >= '2021-07-29'", false},
  };
  std::int32_t texts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TExpToken* tree = nullptr;
    try {
      tree = cursor.ParseFilterExpression(c.Text, c.CaseInsensitive, false);
    } catch (const ETarvelEngineError& e) {
      // A constant the verifier does not take for the field's type.
      ADD_FAILURE() << e.what();
      continue;
    }
    const std::unique_ptr<TFieldConstantFilter> direct = TFieldConstantFilter::Make(tree, cursor);
    ASSERT_NE(direct, nullptr);
    TExpProgram program(tree);
    ExpectAnswersAsTheProgram(cursor, *direct, program);
    ++texts;
    FreeExpTokens(tree);
  }
  EXPECT_EQ(texts, static_cast<std::int32_t>(std::size(cases)));

  // The leading conjuncts of a chain: what they reject, the condition
  // rejects.
  for (const char* text : {"Name = 'AB' AND (Born = '2021-07-29' OR At > '00:00:01')", "Active = TRUE AND Name + 'x' = 'ABx'"}) {
    SCOPED_TRACE(text);
    TExpToken* tree = cursor.ParseFilterExpression(text, false, false);
    bool whole = true;
    const std::unique_ptr<TFieldConstantFilter> leading =
        TFieldConstantFilter::MakeLeading(tree, cursor, whole);
    ASSERT_NE(leading, nullptr);
    EXPECT_FALSE(whole);
    EXPECT_EQ(TFieldConstantFilter::Make(tree, cursor), nullptr);
    TExpProgram program(tree);
    for (std::int32_t n = 1; n <= cursor.PhysicalRecordsUsed(); ++n) {
      TRecord* record = nullptr;
      ASSERT_TRUE(cursor.GetRecord(n, false, 1, record, true));
      if (program.Passes(record->Buffer(), &cursor, &TDataCursor::GetFilterFieldValue,
                         cursor.LocaleIDValue())) {
        EXPECT_TRUE(leading->Passes(record->Buffer())) << "record " << n;
      }
      cursor.PutRecord(record);
    }
    FreeExpTokens(tree);
  }
  // A chain that does not begin with such a conjunct has no leading test.
  {
    TExpToken* tree = cursor.ParseFilterExpression("(Born = '2021-07-29' OR At > '00:00:01') AND Name = 'AB'", false, false);
    bool whole = true;
    EXPECT_EQ(TFieldConstantFilter::MakeLeading(tree, cursor, whole), nullptr);
    EXPECT_FALSE(whole);
    FreeExpTokens(tree);
  }
}

TEST(DataCursorScans, TextsUnderAnotherLocaleAreLeftToTheProgram) {
  const auto items = testutil::GenerateItems(50, 43);
  TItemsTable table(items, 1024, true, 3082, false);
  for (const char* text : {"Name = 'ab'", "Name > 'b'"}) {
    SCOPED_TRACE(text);
    TExpToken* tree = table.Cursor().ParseFilterExpression(text, false, false);
    EXPECT_EQ(TFieldConstantFilter::Make(tree, table.Cursor()), nullptr);
    FreeExpTokens(tree);
  }
}

bool ActiveOnly(TClientData, std::int32_t, std::uint8_t* RecordBuffer, std::int32_t) {
  return RecordBuffer != nullptr && RecordBuffer[0] == 0 &&
         TDataCursor::GetRecordID(RecordBuffer) % 3 == 1;
}

TEST_F(DataCursorFilters, CallbackFilterDecidesPerRecord) {
  TDataCursor& cursor = table->Cursor();
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, "", nullptr, false, &ActiveOnly, false, false, false, false, filter);
  EXPECT_TRUE(filter->IsCallbackFilter());
  cursor.ActivateFilter(filter);
  EXPECT_TRUE(cursor.HasActiveCallbackFilter());
  std::int32_t expected = 0;
  for (const TItem& item : table->Items())
    if (item.Active) ++expected;
  EXPECT_EQ(cursor.RecordCount(), expected);
}

// Full-text conditions: the bitmap from the full-text index against the
// word test of every record.
TEST(DataCursorTextFilters, IndexAgreesWithTheWordTest) {
  testutil::TBlobTable table(testutil::TBlobTableShape{});
  auto cursor = table.Open();
  const std::vector<std::string> words = {"gato", "perro", "casa", "Casado", "cama", "mesa",
                                          "silla", "sol", "mar", "luz"};
  std::mt19937 random(17);
  for (std::int32_t id = 1; id <= 150; ++id) {
    std::string notes;
    const int count = static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) notes += words[random() % words.size()] + " ";
    testutil::AppendBlobRecord(*cursor, id, "n" + std::to_string(id), testutil::Text(notes));
  }
  auto evaluated = [&](const std::string& Text) {
    TExpToken* tree = cursor->ParseFilterExpression(Text, false, false);
    std::vector<std::int32_t> ids;
    for (std::int32_t n = 1; n <= cursor->PhysicalRecordsUsed(); ++n) {
      TRecord* record = nullptr;
      EXPECT_TRUE(cursor->GetRecord(n, false, 1, record, true));
      std::vector<std::uint8_t> buffer(record->Buffer(), record->Buffer() + cursor->RecordSize());
      const bool inUse = record->Status() != kRecordDeleted;
      cursor->PutRecord(record);
      if (!inUse) continue;
      EvaluateExpTokens(tree, buffer.data(), cursor.get(), &TDataCursor::GetFilterFieldValue,
                        cursor->LocaleIDValue());
      std::int16_t word = 0;
      std::memcpy(&word, tree->FValue, 2);
      if (NormalizeBoolean(word) != 0) ids.push_back(TDataCursor::GetRecordID(buffer.data()));
    }
    FreeExpTokens(tree);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  for (const char* text :
       {"TEXTSEARCH('gato' IN Notes)", "TEXTSEARCH('gato perro' IN Notes)",
        "TEXTSEARCH('ca*' IN Notes)", "TEXTSEARCH('CASA' IN Notes) AND Id > 40",
        "TEXTSEARCH('mesa' IN Notes) OR TEXTSEARCH('sol' IN Notes)",
        "NOT TEXTSEARCH('luz' IN Notes)"}) {
    SCOPED_TRACE(text);
    TFilter* filter = nullptr;
    cursor->AddFilter(nullptr, text, nullptr, true, nullptr, false, true, false, false, filter);
    cursor->ActivateFilter(filter);
    std::vector<std::int32_t> ids;
    std::vector<std::uint8_t> buffer(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(buffer.data()) == 0)
      ids.push_back(TDataCursor::GetRecordID(buffer.data()));
    std::sort(ids.begin(), ids.end());
    cursor->DropFilter(filter, false);
    EXPECT_EQ(ids, evaluated(text));
    EXPECT_FALSE(ids.empty());
  }
}

// The IDs of the cursor's records in its order, last to first.
std::vector<std::int32_t> PriorIds(TItemsTable& Table) {
  TDataCursor& cursor = Table.Cursor();
  std::vector<std::int32_t> ids;
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToEnd();
  while (cursor.GetPriorRecord(buffer.data()) == 0) ids.push_back(Table.IdOf(buffer.data()));
  return ids;
}

// Conditions on the index the cursor walks and on others, with the sorted
// key list never, sometimes and always kept: the filtered records come in
// the order of the unfiltered index less those that fail, both ways.
TEST(DataCursorFilterOrder, FilteredRecordsKeepTheIndexOrderBothWays) {
  using testutil::ixByGrpQty;
  using testutil::ixByName;
  using testutil::ixByNameCI;
  using testutil::ixByPrice;
  using testutil::ixByQtyDesc;
  struct TCase {
    std::uint8_t Index;
    const char* Text;
    bool CaseInsensitive;
  };
  const TCase cases[] = {
      {ixByGrpQty, "Grp = 3", false},
      {ixByGrpQty, "Grp BETWEEN 2 AND 4", false},
      {ixByGrpQty, "Grp > 7", false},
      {ixByGrpQty, "Grp < 1", false},
      {ixByGrpQty, "Grp <> 5", false},
      {ixByGrpQty, "NOT (Grp = 3)", false},
      {ixByGrpQty, "Grp IN (1, 3, 8)", false},
      {ixByGrpQty, "Grp = 3 OR Grp = 6", false},
      {ixByGrpQty, "Grp = 3 AND Qty > 0", false},
      {ixByGrpQty, "Grp = 12", false},
      {ixByQtyDesc, "Qty BETWEEN -5 AND 5", false},
      {ixByQtyDesc, "Qty > 40", false},
      {ixByQtyDesc, "Qty IS NULL", false},
      {ixByName, "Name = 'a*'", false},
      {ixByName, "Name >= 'Ma'", false},
      {ixByNameCI, "Name = 'aB'", true},
      {ixByPrice, "Price > 50.5", false},
      {ixByName, "Grp = 3", false},
      {ixByPrice, "Grp = 3 AND Price < 30", false},
  };
  TItemsTable table(testutil::GenerateItems(1500, 31));
  TDataCursor& cursor = table.Cursor();
  for (const std::uint8_t percent : {0, 1, 100}) {
    testutil::TScopedSetting<std::uint8_t> threshold(GetDataEngine().FilterIndexThreshhold, percent);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Text) + " on index " + std::to_string(c.Index) + ", list up to " +
                   std::to_string(percent) + "%");
      cursor.SetIndexPos(c.Index);
      const std::vector<std::int32_t> all = table.Ids();
      const std::vector<std::int32_t> passing = EvaluatedIds(table, c.Text, c.CaseInsensitive);
      std::vector<std::int32_t> expected;
      for (const std::int32_t id : all)
        if (std::binary_search(passing.begin(), passing.end(), id)) expected.push_back(id);
      TFilter* filter = nullptr;
      cursor.AddFilter(nullptr, c.Text, nullptr, true, nullptr, false, true, c.CaseInsensitive,
                       false, filter);
      cursor.ActivateFilter(filter);
      EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(expected.size()));
      EXPECT_EQ(table.Ids(), expected);
      std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(PriorIds(table), expected);
      cursor.DropFilter(filter, false);
    }
  }
}

// Records written while a filter served by the cursor's index is active:
// passing records whose keys lie below or above those of every record that
// passed before are shown in their places, with and without the key list.
TEST(DataCursorFilterOrder, WrittenRecordsBeyondTheFormerEdgesAreShown) {
  for (const std::uint8_t percent : {0, 100}) {
    SCOPED_TRACE("list up to " + std::to_string(percent) + "%");
    testutil::TScopedSetting<std::uint8_t> threshold(GetDataEngine().FilterIndexThreshhold, percent);
    // Every quantity known, from -50 to 50.
    std::vector<TItem> items = testutil::GenerateItems(600, 7);
    for (TItem& item : items) item.QtyNull = false;
    TItemsTable table(items);
    TDataCursor& cursor = table.Cursor();
    cursor.SetIndexPos(testutil::ixByGrpQty);
    TFilter* filter = nullptr;
    cursor.AddFilter(nullptr, "Grp BETWEEN 4 AND 5", nullptr, true, nullptr, false, true, false,
                     false, filter);
    cursor.ActivateFilter(filter);
    const std::vector<std::int32_t> before = table.Ids();
    ASSERT_GT(before.size(), 2u);
    cursor.AppendRecord(table.Buffer(TItem{"lo", 4, -70}).data(), true, true, false, false, false);
    cursor.AppendRecord(table.Buffer(TItem{"hi", 5, 70}).data(), true, true, false, false, false);
    std::vector<std::int32_t> expected = before;
    expected.insert(expected.begin(), 601);
    expected.push_back(602);
    EXPECT_EQ(table.Ids(), expected);
    // The last record before the writes moves below every other one.
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    cursor.SetToEnd();
    ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), 0);
    ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), 0);
    ASSERT_EQ(table.IdOf(buffer.data()), before.back());
    ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
    const std::int32_t qty = -90;
    const std::int32_t grp = 4;
    cursor.PutField(testutil::iGrp, buffer.data(), &grp, false, false);
    cursor.PutField(testutil::iQty, buffer.data(), &qty, false, false);
    cursor.ModifyRecord(buffer.data(), true, true, false);
    expected.erase(expected.end() - 2);
    expected.insert(expected.begin(), before.back());
    EXPECT_EQ(table.Ids(), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(PriorIds(table), expected);
  }
}

}  // namespace
}  // namespace tarvel
