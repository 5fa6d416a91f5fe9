// Joins read through filters on the joined tables' cursors: the plan shows
// the order and each join's filter, an index on the join column keeps the
// joined table's reads to its matching rows, WHERE comparisons of two
// tables become joins, outer joins still give blank rows, and parameters
// bound anew re-set the join filters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/expr/ExpToken.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryItems.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/QueryTables_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::RunSelect;
using testing::TMemoryTestDatabase;
using testing::TSelectOutcome;
using testing::TTestRow;
using Rows = std::vector<std::vector<std::string>>;

// "big": Id 1..BigRows, k = Id % 100, v = Id % 7; "small": k 0, 10, .. 40
// with labels L0..L4 and one k (999) that matches nothing; "spare": k 10
// and 77. Indexed puts an index on big.k.
class JoinTables : public ::testing::Test {
 protected:
  static constexpr int kBigRows = 2000;

  void Make(bool Indexed) {
    testing::CreateTestTable(Db.Directory(), "big",
                             {{"Id", dtInteger}, {"k", dtInteger}, {"v", dtInteger}}, 1,
                             Indexed ? std::vector<std::pair<std::string, std::uint16_t>>{{"ByK", 2}}
                                     : std::vector<std::pair<std::string, std::uint16_t>>{});
    testing::CreateTestTable(Db.Directory(), "small", {{"k", dtInteger}, {"Label", dtString, 10}});
    testing::CreateTestTable(Db.Directory(), "spare", {{"k", dtInteger}, {"Note", dtString, 10}});
    std::vector<TTestRow> big, small;
    for (int i = 1; i <= kBigRows; ++i)
      big.push_back({std::to_string(i), std::to_string(i % 100), std::to_string(i % 7)});
    for (int k = 0; k < 5; ++k) small.push_back({std::to_string(k * 10), "L" + std::to_string(k)});
    small.push_back({"999", "none"});
    testing::InsertTestRows(Db.Directory(), "big", big);
    testing::InsertTestRows(Db.Directory(), "small", small);
    testing::InsertTestRows(Db.Directory(), "spare", {{"10", "ten"}, {"77", "lone"}});
  }

  static std::int64_t RecordsRead(const TSelectOutcome& Outcome, const std::string& Alias) {
    for (auto& table : Outcome.Statement->DataQuery()->FSourceTables)
      if (table->AliasName() == Alias) return table->FRecordsRead;
    ADD_FAILURE() << "no table " << Alias;
    return -1;
  }

  static Rows Sorted(Rows Value) {
    std::sort(Value.begin(), Value.end());
    return Value;
  }

  TMemoryTestDatabase Db;
};

TEST_F(JoinTables, PlanShowsTheOrderAndTheFilterOfEachJoin) {
  Make(true);
  struct TCase {
    const char* Sql;
    std::vector<const char*> Present;
    std::vector<const char*> Absent;
  } cases[] = {
      // The smaller table drives; the join is a filter on big's index.
      {"SELECT b.Id, s.Label FROM big b JOIN small s ON b.k = s.k",
       {"Optimized Join Ordering\r\n-----------------------\r\n\r\n"
        "The driver table is the small table (s)\r\n\r\n"
        "The small table (s) is joined to the big table (b) with the INNER JOIN \r\n"
        "expression:\r\n\r\ns.k = b.k\r\n",
        "Join Execution", "The expression:\r\n\r\ns.k = b.k\r\n\r\nis OPTIMIZED\r\n"},
       {"Scan Expression Execution"}},
      // NOJOINOPTIMIZE keeps the declared order; the filter on small has no index.
      {"SELECT b.Id, s.Label FROM big b JOIN small s ON b.k = s.k NOJOINOPTIMIZE",
       {"The joins have not been attempted to be optimized",
        "The expression:\r\n\r\nb.k = s.k\r\n\r\nis UN-OPTIMIZED\r\n"},
       {"Optimized Join Ordering"}},
      // A WHERE comparison of two tables is the join; the one-table part
      // of an inner join's condition is a filter before any joins.
      {"SELECT b.Id FROM big b, small s WHERE s.k = b.k AND s.Label = 'L1'",
       {"with the INNER JOIN \r\nexpression:\r\n\r\ns.k = b.k\r\n",
        "s.Label = 'L1'\r\n\r\nis UN-OPTIMIZED, covers",
        "The expression:\r\n\r\ns.k = b.k\r\n\r\nis OPTIMIZED\r\n"},
       {"Scan Expression Execution"}},
      {"SELECT b.Id FROM big b JOIN small s ON b.k = s.k AND s.Label = 'L1'",
       {"s.Label = 'L1'\r\n\r\nis UN-OPTIMIZED, covers",
        "The expression:\r\n\r\ns.k = b.k\r\n\r\nis OPTIMIZED\r\n"},
       {"Scan Expression Execution", "s.k = b.k AND"}},
      // A column plus a constant is no join: a row test.
      {"SELECT b.Id FROM big b, small s WHERE b.k = s.k + 1",
       {"Scan Expression Execution\r\n-------------------------\r\n\r\nThe expression:\r\n\r\n"
        "b.k = s.k + 1\r\n"},
       {"INNER JOIN"}},
      // Turned round for the smaller spare to drive, the comparison reads
      // from spare's side.
      {"SELECT p.k, s.k FROM small s, spare p WHERE s.k >= p.k",
       {"The driver table is the spare table (p)", "expression:\r\n\r\np.k <= s.k\r\n",
        "The expression:\r\n\r\np.k <= s.k\r\n\r\nis UN-OPTIMIZED\r\n"},
       {"p.k >= s.k"}},
      // With JOINOPTIMIZECOSTS the estimated cost follows the level.
      {"SELECT b.Id FROM big b JOIN small s ON b.k = s.k JOINOPTIMIZECOSTS",
       {"s.k = b.k\r\n\r\nis OPTIMIZED and is estimated to cost ", " bytes per candidate row\r\n"},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSelectOutcome outcome = RunSelect(Db.Directory(), c.Sql, false, true);
    for (const char* text : c.Present)
      EXPECT_NE(outcome.Plan.find(text), std::string::npos) << text << "\n" << outcome.Plan;
    for (const char* text : c.Absent)
      EXPECT_EQ(outcome.Plan.find(text), std::string::npos) << text << "\n" << outcome.Plan;
  }
}

TEST_F(JoinTables, AnIndexedJoinColumnReadsOnlyTheMatchingRows) {
  Make(true);
  // 5 labels match k 0..40, 20 big rows each; k 999 matches none.
  for (const char* sql : {"SELECT b.Id, s.Label FROM big b JOIN small s ON b.k = s.k",
                          "SELECT b.Id, s.Label FROM big b, small s WHERE s.k = b.k",
                          "SELECT b.Id, s.Label FROM small s JOIN big b ON s.k = b.k"}) {
    SCOPED_TRACE(sql);
    const TSelectOutcome outcome = RunSelect(Db.Directory(), sql);
    EXPECT_EQ(outcome.Rows.size(), 100u);
    EXPECT_EQ(RecordsRead(outcome, "s"), 6);
    EXPECT_EQ(RecordsRead(outcome, "b"), 100);
  }
  // A join filter and a WHERE filter on the same table meet.
  const TSelectOutcome both =
      RunSelect(Db.Directory(), "SELECT b.Id FROM big b JOIN small s ON b.k = s.k WHERE b.v = 3");
  EXPECT_EQ(both.Rows.size(), 14u);
  EXPECT_EQ(RecordsRead(both, "b"), 14);
}

// A join reads many records of its tables per row: their read locks stay
// held from the first row to the last instead of being taken around each
// record, and are given back with the statement's end.
TEST_F(JoinTables, TheTablesReadLocksAreHeldBetweenTheRows) {
  Make(true);
  auto readLocked = [](const TDataQuery& Query) {
    std::vector<bool> held;
    for (const auto& table : Query.FSourceTables) {
      const TDataTableLocks* locks = table->FDataCursor->DataTable()->DataTableLocks();
      held.push_back(locks != nullptr && locks->LockStates().Contains(lsReadLocked));
    }
    return held;
  };
  for (const char* sql : {"SELECT b.Id, s.Label FROM small s JOIN big b ON s.k = b.k",
                          "SELECT s.Label, COUNT(b.Id) FROM small s LEFT OUTER JOIN big b "
                          "ON s.k = b.k GROUP BY s.Label"}) {
    SCOPED_TRACE(sql);
    struct TWatch {
      TQueryStatement* Statement;
      std::vector<std::vector<bool>> Seen;
      decltype(readLocked)* Look;
    } watch{};
    TQueryStatement statement(&Db.Directory());
    watch.Statement = &statement;
    watch.Look = &readLocked;
    statement.SetMaxNumOfRows(-1);
    statement.SetAbortProgressCallback(&watch, [](TClientData Data, std::uint16_t Percent, bool&) {
      // (The last report, at 100, comes once the reading is over.)
      auto* w = static_cast<TWatch*>(Data);
      if (Percent < 100) w->Seen.push_back((*w->Look)(*w->Statement->DataQuery()));
      return true;
    });
    statement.PrepareStatement(sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_GE(watch.Seen.size(), 3u);
    for (const std::vector<bool>& held : watch.Seen) EXPECT_EQ(held, std::vector<bool>(2, true));
    EXPECT_EQ(readLocked(*statement.DataQuery()), std::vector<bool>(2, false));
  }
}

// A SELECT of one table keeps the read lock its first reading took (for
// its filter) until the statement ends, at the first row as at the last,
// rather than one lock per index page and record.
TEST_F(JoinTables, ASelectOfOneTableKeepsItsReadLockFromItsFirstReading) {
  Make(true);
  struct TWatch {
    TQueryStatement* Statement;
    std::vector<bool> Seen;
  } watch{};
  auto readLocked = [](const TDataQuery& Query) {
    const TDataTableLocks* locks =
        Query.FSourceTables.front()->FDataCursor->DataTable()->DataTableLocks();
    return locks != nullptr && locks->LockStates().Contains(lsReadLocked);
  };
  TQueryStatement statement(&Db.Directory());
  watch.Statement = &statement;
  statement.SetMaxNumOfRows(-1);
  statement.SetAbortProgressCallback(&watch, [](TClientData Data, std::uint16_t Percent, bool&) {
    auto* w = static_cast<TWatch*>(Data);
    if (Percent < 100) {
      const TDataQuery& query = *w->Statement->DataQuery();
      const TDataTableLocks* locks =
          query.FSourceTables.front()->FDataCursor->DataTable()->DataTableLocks();
      w->Seen.push_back(locks != nullptr && locks->LockStates().Contains(lsReadLocked));
    }
    return true;
  });
  statement.PrepareStatement("SELECT Id FROM big WHERE k = 7", 1, 1);
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->RecordCount(), kBigRows / 100);
  ASSERT_GE(watch.Seen.size(), 3u);
  EXPECT_EQ(watch.Seen, std::vector<bool>(watch.Seen.size(), true));
  EXPECT_FALSE(readLocked(*statement.DataQuery()));
}

TEST_F(JoinTables, OuterJoinsThroughFiltersStillGiveBlankRows) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    Make(indexed);
    testing::CreateTestTable(Db.Directory(), "empty", {{"k", dtInteger}});
    struct TCase {
      const char* Sql;
      Rows Expected;
    } cases[] = {
        {"SELECT s.Label, p.Note FROM small s LEFT OUTER JOIN spare p ON s.k = p.k",
         {{"L0", "NULL"}, {"L1", "ten"}, {"L2", "NULL"}, {"L3", "NULL"}, {"L4", "NULL"},
          {"none", "NULL"}}},
        {"SELECT s.Label, p.Note FROM spare p RIGHT OUTER JOIN small s ON p.k = s.k",
         {{"L0", "NULL"}, {"L1", "ten"}, {"L2", "NULL"}, {"L3", "NULL"}, {"L4", "NULL"},
          {"none", "NULL"}}},
        // The outer join's own one-table condition stays in the join.
        {"SELECT s.Label, p.Note FROM small s LEFT OUTER JOIN spare p ON s.k = p.k AND "
         "p.Note = 'x'",
         {{"L0", "NULL"}, {"L1", "NULL"}, {"L2", "NULL"}, {"L3", "NULL"}, {"L4", "NULL"},
          {"none", "NULL"}}},
        // A WHERE condition on the outer join's target tests the joined rows.
        {"SELECT s.Label, p.Note FROM small s LEFT OUTER JOIN spare p ON s.k = p.k WHERE "
         "p.Note = 'ten'",
         {{"L1", "ten"}}},
        {"SELECT p.Note, b.Id FROM spare p LEFT OUTER JOIN big b ON p.k = b.k AND b.Id < 300",
         {{"lone", "77"}, {"lone", "177"}, {"lone", "277"}, {"ten", "10"}, {"ten", "110"},
          {"ten", "210"}}},
        {"SELECT p.Note, b.Id FROM spare p LEFT OUTER JOIN big b ON p.k = b.k + 1000",
         {{"lone", "NULL"}, {"ten", "NULL"}}},
        // An empty target: no inner combination, blank outer rows; an
        // empty driver: no row at all.
        {"SELECT p.Note, e.k FROM spare p JOIN empty e ON p.k = e.k", {}},
        {"SELECT p.Note, e.k FROM spare p LEFT OUTER JOIN empty e ON p.k = e.k",
         {{"lone", "NULL"}, {"ten", "NULL"}}},
        {"SELECT p.Note, e.k FROM empty e RIGHT OUTER JOIN spare p ON e.k = p.k",
         {{"lone", "NULL"}, {"ten", "NULL"}}},
        {"SELECT p.Note, e.k FROM empty e LEFT OUTER JOIN spare p ON e.k = p.k", {}},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Sql);
      EXPECT_EQ(Sorted(RunSelect(Db.Directory(), c.Sql).Rows), Sorted(c.Expected));
    }
    for (const char* name : {"big", "small", "spare", "empty"})
      Db.Directory().DeleteDataTable(name);
  }
}

// An integer parameter block of one value.
struct TIntegerParameter {
  explicit TIntegerParameter(std::int32_t Value) {
    Definition.DataType = dtInteger;
    Definition.DataSize = 4;
    Definition.Offset = 0;
    Buffer[0] = 1;
    std::memcpy(&Buffer[1], &Value, 4);
  }
  TFieldDefinition Definition{};
  std::uint8_t Buffer[5] = {};
};

TEST_F(JoinTables, ParametersBoundAnewResetTheJoinFilters) {
  Make(true);
  TQueryStatement statement(&Db.Directory());
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement(
      "SELECT s.Label, b.Id FROM small s JOIN big b ON b.k = s.k + ? AND b.Id < 200 "
      "NOJOINOPTIMIZE",
      1, 1);
  struct TCase {
    std::int32_t Offset;
    Rows Expected;
  } cases[] = {
      {0, {{"L0", "100"}, {"L1", "10"}, {"L1", "110"}, {"L2", "20"}, {"L2", "120"},
           {"L3", "30"}, {"L3", "130"}, {"L4", "40"}, {"L4", "140"}}},
      {5, {{"L0", "5"}, {"L0", "105"}, {"L1", "15"}, {"L1", "115"}, {"L2", "25"},
           {"L2", "125"}, {"L3", "35"}, {"L3", "135"}, {"L4", "45"}, {"L4", "145"}}},
      {0, {{"L0", "100"}, {"L1", "10"}, {"L1", "110"}, {"L2", "20"}, {"L2", "120"},
           {"L3", "30"}, {"L3", "130"}, {"L4", "40"}, {"L4", "140"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Offset);
    TIntegerParameter parameter(c.Offset);
    const TFieldDefinition* definitions[] = {&parameter.Definition};
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 1, definitions, parameter.Buffer, false, plan);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Sorted(testing::CursorRows(*result)), Sorted(c.Expected));
    // The index still serves the re-bound filter.
    EXPECT_EQ(statement.DataQuery()->FSourceTables[1]->FRecordsRead,
              static_cast<std::int64_t>(c.Expected.size()));
  }
}

TEST_F(JoinTables, CaseFunctionsOnBothSidesUseAnIndexWithoutRegardToCase) {
  Make(false);
  testing::InsertTestRows(Db.Directory(), "spare", {{"5", "l3"}, {"6", "L3"}, {"7", "x"}});
  TQueryStatement index(&Db.Directory());
  index.PrepareStatement("CREATE NOCASE INDEX ByNote ON spare (Note)", 1, 1);
  TDataCursor* none = nullptr;
  std::string text;
  index.ExecuteStatement(none, 0, nullptr, nullptr, false, text);
  struct TCase {
    const char* Sql;
    const char* Level;
    Rows Expected;
  } cases[] = {
      {"SELECT s.Label, p.k FROM small s JOIN spare p ON UPPER(s.Label) = UPPER(p.Note) "
       "NOJOINOPTIMIZE",
       "is OPTIMIZED", {{"L3", "5"}, {"L3", "6"}}},
      {"SELECT s.Label, p.k FROM small s JOIN spare p ON LOWER(s.Label) = LOWER(p.Note) "
       "NOJOINOPTIMIZE",
       "is OPTIMIZED", {{"L3", "5"}, {"L3", "6"}}},
      // Different functions compare as written, row by row.
      {"SELECT s.Label, p.k FROM small s JOIN spare p ON UPPER(s.Label) = LOWER(p.Note) "
       "NOJOINOPTIMIZE",
       "is UN-OPTIMIZED", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSelectOutcome outcome = RunSelect(Db.Directory(), c.Sql, false, true);
    EXPECT_EQ(Sorted(outcome.Rows), Sorted(c.Expected));
    EXPECT_NE(outcome.Plan.find(std::string("\r\n\r\n") + c.Level + "\r\n"), std::string::npos)
        << outcome.Plan;
  }
}

TEST_F(JoinTables, JoinsAcrossTypesCompareAsTheRowTestWould) {
  Make(true);
  testing::CreateTestTable(Db.Directory(), "rates", {{"r", dtFloat}, {"n", dtString, 6}});
  testing::InsertTestRows(Db.Directory(), "rates",
                          {{"10.0", "10"}, {"10.5", "10.5"}, {"77.0", "77"}, {"-0.0", "0"}});
  // The float of each rates row becomes an integer key of big only where
  // that keeps the comparison's answer (10.5 matches no integer).
  struct TCase {
    const char* Sql;
    Rows Expected;
  } cases[] = {
      {"SELECT r.r, COUNT(*) FROM rates r JOIN big b ON r.r = b.k GROUP BY r.r NOJOINOPTIMIZE",
       {{"-0", "20"}, {"10", "20"}, {"77", "20"}}},
      {"SELECT r.r, COUNT(*) FROM rates r JOIN big b ON r.r >= b.k AND b.k >= 9 GROUP BY r.r "
       "NOJOINOPTIMIZE",
       {{"10", "40"}, {"10.5", "40"}, {"77", "1380"}}},
      {"SELECT r.r, COUNT(*) FROM rates r JOIN big b ON b.k > r.r AND b.k < r.r + 2 GROUP BY "
       "r.r NOJOINOPTIMIZE",
       {{"-0", "20"}, {"10", "20"}, {"10.5", "40"}, {"77", "20"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Sorted(RunSelect(Db.Directory(), c.Sql).Rows), Sorted(c.Expected));
  }
}

TEST_F(JoinTables, AJoinNamingASiblingTableSeesEveryRowOfIt) {
  Make(false);
  // small drives (fewer rows than big); its joins are big (s.k <= b.k) and
  // spare, whose condition names big as well: for each big row the spare
  // join starts again, and big rows after one without a spare row count.
  const TSelectOutcome outcome = RunSelect(
      Db.Directory(),
      "SELECT s.k, b.Id, p.Note FROM big b, small s JOIN spare p ON b.k = p.k AND s.k = p.k "
      "WHERE b.k >= s.k",
      false, true);
  Rows expected;
  for (int id = 10; id <= kBigRows; id += 100) expected.push_back({"10", std::to_string(id), "ten"});
  EXPECT_EQ(Sorted(outcome.Rows), Sorted(expected));
  EXPECT_NE(outcome.Plan.find("Optimized Join Ordering\r\n-----------------------\r\n\r\n"
                              "The driver table is the small table (s)"),
            std::string::npos)
      << outcome.Plan;
}

TEST_F(JoinTables, WhereComparisonsJoinThreeTables) {
  Make(false);
  // Both comparisons name spare last: spare joins small, big joins spare.
  const TSelectOutcome outcome = RunSelect(
      Db.Directory(),
      "SELECT s.Label, p.Note, b.Id FROM small s, big b, spare p WHERE s.k = p.k AND b.k = p.k "
      "AND b.Id < 300",
      false, true);
  EXPECT_EQ(Sorted(outcome.Rows), Sorted(Rows{{"L1", "ten", "10"}, {"L1", "ten", "110"},
                                              {"L1", "ten", "210"}}));
  EXPECT_EQ(outcome.Plan.find("Scan Expression Execution"), std::string::npos) << outcome.Plan;
}

// WHERE conditions no index serves wait until the join order is settled:
// alone, a table tests them on each row; joined, one becomes a filter
// unless it would cost more than the indexed filters already placed, when
// each combined row tests it instead. The rows are the same either way.
TEST_F(JoinTables, ConditionsNoIndexServesWaitForTheJoinOrder) {
  Make(true);
  struct TCase {
    const char* Sql;
    std::size_t RowCount;
    std::vector<const char*> Present;
    std::vector<const char*> Absent;
  } cases[] = {
      // One table: a row test, no filter.
      {"SELECT Id FROM big WHERE v = 3", 286,
       {"Scan Expression Execution\r\n-------------------------\r\n\r\n"
        "The expression:\r\n\r\nv = 3\r\n"},
       {"before any joins"}},
      // Joined: reading all of big for b.v = 3 costs more than the indexed
      // b.k = 10, so the combined rows test it.
      {"SELECT b.Id, s.Label FROM big b JOIN small s ON b.k = s.k WHERE b.k = 10 AND b.v = 3", 3,
       {"b.k = 10\r\n\r\nis OPTIMIZED",
        "Scan Expression Execution\r\n-------------------------\r\n\r\n"
        "The expression:\r\n\r\nb.v = 3\r\n"},
       {"b.v = 3\r\n\r\nis UN-OPTIMIZED, covers"}},
      // Joined: the six rows of small cost less than the indexed b.k >= 0
      // over all of big, so s.Label <> 'L1' stays a filter.
      {"SELECT b.Id, s.Label FROM big b JOIN small s ON b.k = s.k WHERE b.k >= 0 AND "
       "s.Label <> 'L1'",
       80, {"s.Label <> 'L1'\r\n\r\nis UN-OPTIMIZED, covers"}, {"Scan Expression Execution"}},
      // Joined, no indexed filter placed: nothing to weigh it against.
      {"SELECT b.Id, s.Label FROM big b JOIN small s ON b.k = s.k WHERE b.v = 3", 14,
       {"b.v = 3\r\n\r\nis UN-OPTIMIZED, covers"}, {"Scan Expression Execution"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSelectOutcome outcome = RunSelect(Db.Directory(), c.Sql, false, true);
    EXPECT_EQ(outcome.Rows.size(), c.RowCount);
    for (const char* text : c.Present)
      EXPECT_NE(outcome.Plan.find(text), std::string::npos) << text << "\n" << outcome.Plan;
    for (const char* text : c.Absent)
      EXPECT_EQ(outcome.Plan.find(text), std::string::npos) << text << "\n" << outcome.Plan;
  }
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// The combined row of every source table: its first two columns, blank
// for a table that shows no row.
std::vector<std::string> CombinedRow(TDataQuery& Query) {
  std::vector<std::string> row;
  for (auto& table : Query.FSourceTables)
    for (std::uint16_t field = 1; field <= 2; ++field)
      row.push_back(testing::CellText(*table->FDataCursor, field, table->FCurRecordBuffer.data()));
  return row;
}

// Reading backward through the joins gives the forward rows in the
// opposite order: inner joins with several matching rows, outer joins that
// find none, and a join below a join.
// Each joined table gives its rows in its own physical order, its join
// filter re-bound for every joining row: the rows of big that a range of k
// joins are not in the order of an index on k.
TEST_F(JoinTables, JoinedRowsComeInEachTablesPhysicalOrder) {
  const std::vector<std::pair<std::string, int>> small = {{"L0", 0},  {"L1", 10}, {"L2", 20},
                                                          {"L3", 30}, {"L4", 40}, {"none", 999}};
  const std::vector<std::pair<std::string, int>> spare = {{"ten", 10}, {"lone", 77}};
  // The rows of small s joined (left outer when Outer) to big b on
  // Match(s.k, b.k) with b.Id < Below, each then left outer joined to
  // spare on b.k when WithSpare.
  auto expected = [&](bool Outer, auto Match, int Below, bool WithSpare) {
    Rows rows;
    for (const auto& [label, k] : small) {
      bool any = false;
      for (int id = 1; id < Below; ++id) {
        if (!Match(k, id % 100)) continue;
        any = true;
        if (!WithSpare) {
          rows.push_back({label, std::to_string(id)});
          continue;
        }
        bool joined = false;
        for (const auto& [note, pk] : spare)
          if (pk == id % 100) {
            rows.push_back({label, std::to_string(id), note});
            joined = true;
          }
        if (!joined) rows.push_back({label, std::to_string(id), "NULL"});
      }
      if (!any && Outer) rows.push_back(WithSpare ? std::vector<std::string>{label, "NULL", "NULL"}
                                                  : std::vector<std::string>{label, "NULL"});
    }
    return rows;
  };
  const auto nearby = [](int K, int BK) { return BK >= K && BK <= K + 1; };
  const auto equal = [](int K, int BK) { return BK == K; };
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    Make(indexed);
    struct TCase {
      const char* Sql;
      Rows Expected;
    } cases[] = {
        {"SELECT s.Label, b.Id FROM small s LEFT OUTER JOIN big b ON b.k >= s.k AND "
         "b.k <= s.k + 1 AND b.Id < 330",
         expected(true, nearby, 330, false)},
        {"SELECT s.Label, b.Id FROM small s LEFT OUTER JOIN big b ON s.k = b.k AND b.Id < 450",
         expected(true, equal, 450, false)},
        {"SELECT s.Label, b.Id, p.Note FROM small s LEFT OUTER JOIN big b ON s.k = b.k AND "
         "b.Id < 260 LEFT OUTER JOIN spare p ON b.k = p.k",
         expected(true, equal, 260, true)},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Sql);
      EXPECT_EQ(RunSelect(Db.Directory(), c.Sql).Rows, c.Expected);
    }
    for (const char* name : {"big", "small", "spare"}) Db.Directory().DeleteDataTable(name);
  }
}

// A joined table read in physical order from its beginning has its filter
// re-bound for each joining row. The first records the filter shows, up to
// 1% of the table (FilterIndexThreshhold), are read into the cache by the
// re-binding, under its one read lock, and reading them then takes nothing
// from the file; the records after them are read as the reading reaches
// them, and so is a single record. Big's records take more room than the
// data cache holds, and those a filter shows lie apart: a read each.
TEST_F(JoinTables, FirstJoinedRowsAreReadWhenTheirFilterIsBound) {
  Make(true);
  TDataCursor cursor(&Db.Directory(), false);
  cursor.SetTableName("big");
  cursor.SetSourceTable(true);  // physical order, as a joined table
  cursor.OpenCursor(false, false);
  ASSERT_TRUE(cursor.IsPhysicalNavigation());
  TDataFile& file = *cursor.DataTable()->DataFile();
  ASSERT_GT(static_cast<std::int64_t>(kBigRows) * file.IOBlockSize(), 32 * 1024);
  struct TCase {
    const char* Filter;
    std::vector<int> Ks;  // the values of k it shows (empty: Id 5 alone)
    std::int32_t ReadWhenBound;
  } cases[] = {
      {"k = 7", {7}, 20},                // 20 records, 1%
      {"k = 7 OR k = 57", {7, 57}, 20},  // 40 records, 2%
      {"k = 99", {99}, 20},
      {"Id = 5", {}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    TFilter* filter = nullptr;
    cursor.AddFilter(nullptr, c.Filter, nullptr, true, nullptr, false, false, false, false,
                     filter);
    cursor.ActivateFilter(filter);
    file.FreeBuffers();
    const std::int32_t before = file.Reads();
    cursor.ResetFilterToBegin(filter, nullptr, nullptr, 0);
    const std::int32_t bound = file.Reads() - before;
    std::vector<std::int32_t> ids, expected;
    std::vector<std::uint8_t> record(cursor.RecordSize());
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::int32_t id = 0;
      bool blank = false;
      cursor.GetField(1, record.data(), &id, blank);
      ids.push_back(id);
    }
    const std::int32_t walked = file.Reads() - before - bound;
    for (int id = 1; id <= kBigRows; ++id)
      if (c.Ks.empty() ? id == 5 : std::count(c.Ks.begin(), c.Ks.end(), id % 100) > 0)
        expected.push_back(id);
    EXPECT_EQ(ids, expected);
    const auto shown = static_cast<std::int32_t>(expected.size());
    EXPECT_EQ(bound, c.ReadWhenBound);
    EXPECT_EQ(walked, shown - c.ReadWhenBound);
    cursor.DropFilter(filter, false);
  }
  cursor.CloseCursor(false);
}

// A joined table's reading ends on the last record its filter shows
// without a step that reads it again: only there does the cursor step to
// its end (and stands there as a step would have left it). A record
// another cursor adds after it in the meantime is still read.
TEST_F(JoinTables, AJoinedTableEndsOnTheLastRecordItsFilterShows) {
  Make(true);
  TDataCursor cursor(&Db.Directory(), false);
  cursor.SetTableName("big");
  cursor.SetSourceTable(true);  // physical order, as a joined table
  cursor.OpenCursor(false, false);
  ASSERT_TRUE(cursor.IsPhysicalNavigation());
  std::vector<std::uint8_t> record(cursor.RecordSize());
  auto idOf = [&] {
    std::int32_t id = 0;
    bool blank = false;
    cursor.GetField(1, record.data(), &id, blank);
    return id;
  };
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, "k = 7", nullptr, true, nullptr, false, false, false, false, filter);
  cursor.ActivateFilter(filter);
  cursor.ResetFilterToBegin(filter, nullptr, nullptr, 0);
  EXPECT_FALSE(cursor.StepPastLastShown());  // before the first record
  std::vector<std::int32_t> ids, endedAt;
  while (cursor.GetNextRecord(record.data()) == 0) {
    ids.push_back(idOf());
    if (cursor.StepPastLastShown()) {
      endedAt.push_back(ids.back());
      break;
    }
  }
  std::vector<std::int32_t> expected;
  for (int id = 7; id <= kBigRows; id += 100) expected.push_back(id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(endedAt, std::vector<std::int32_t>{expected.back()});
  EXPECT_EQ(cursor.GetNextRecord(record.data()), TARVEL_EOF);
  EXPECT_FALSE(cursor.StepPastLastShown());  // at the end already
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(idOf(), expected.back());
  EXPECT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(idOf(), expected[expected.size() - 2]);

  // On the last record again, another cursor appends one that shows.
  cursor.ResetFilterToBegin(filter, nullptr, nullptr, 0);
  ids.clear();
  while (cursor.GetNextRecord(record.data()) == 0) ids.push_back(idOf());
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  ASSERT_EQ(idOf(), expected.back());
  {
    TDataCursor writer(&Db.Directory(), false);
    writer.SetTableName("big");
    writer.OpenCursor(false, false);
    std::vector<std::uint8_t> added(writer.RecordSize());
    writer.InitRecord(added.data());
    const std::int32_t values[] = {kBigRows + 1, 7, 0};
    for (std::uint16_t field = 1; field <= 3; ++field)
      writer.PutField(field, added.data(), &values[field - 1], false, false);
    writer.AppendRecord(added.data(), false, true, false, false, false);
    writer.CloseCursor(false);
  }
  EXPECT_FALSE(cursor.StepPastLastShown());
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(idOf(), kBigRows + 1);
  EXPECT_TRUE(cursor.StepPastLastShown());
  cursor.DropFilter(filter, false);
  cursor.CloseCursor(false);
}

// A joined table's filter re-bound to a value it had before shows the
// records that value shows now: a record another cursor moved from one
// value to the other in between is found under its new value only.
TEST_F(JoinTables, RebindingAValueAgainFollowsChangesMadeSinceItWasBound) {
  Make(true);
  TDataCursor cursor(&Db.Directory(), false);
  cursor.SetTableName("big");
  cursor.SetReadOnly(true);
  cursor.SetSourceTable(true);  // physical order, as a joined table
  cursor.OpenCursor(false, false);
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, "k = 7", nullptr, true, nullptr, false, false, false, false, filter);
  cursor.ActivateFilter(filter);
  ASSERT_EQ(filter->OptimizeLevel(), olFull);
  // The constant takes the value of Bound each time the filter is re-bound,
  // as a join's constant takes the joining row's value.
  TExpToken* constant = filter->FilterTokens()->FRightExpToken;
  ASSERT_NE(constant, nullptr);
  ASSERT_EQ(constant->FTokenType, etCONST);
  TExpToken bound;
  bound.Copy(*constant);
  bound.FUpperExpToken = nullptr;
  constant->FParamExpToken = &bound;
  auto idsFor = [&](std::int32_t K) {
    if (bound.FDataSize == 2) {
      const auto value = static_cast<std::int16_t>(K);
      std::memcpy(bound.FValue, &value, sizeof(value));
    } else if (bound.FDataSize == 8) {
      const auto value = static_cast<std::int64_t>(K);
      std::memcpy(bound.FValue, &value, sizeof(value));
    } else {
      EXPECT_EQ(bound.FDataSize, 4);
      std::memcpy(bound.FValue, &K, sizeof(K));
    }
    cursor.ResetFilterToBegin(filter, nullptr, nullptr, 0);
    std::vector<std::int32_t> ids;
    std::vector<std::uint8_t> record(cursor.RecordSize());
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::int32_t id = 0;
      bool blank = false;
      cursor.GetField(1, record.data(), &id, blank);
      ids.push_back(id);
    }
    return ids;
  };
  auto expected = [&](std::int32_t K, std::int32_t Moved) {
    std::vector<std::int32_t> ids;
    for (int id = 1; id <= kBigRows; ++id)
      if ((id == Moved ? 7 : id % 100) == K) ids.push_back(id);
    return ids;
  };
  EXPECT_EQ(idsFor(7), expected(7, 0));
  EXPECT_EQ(idsFor(57), expected(57, 0));
  EXPECT_EQ(idsFor(7), expected(7, 0));
  // Another cursor moves record 57 from k = 57 to k = 7.
  {
    TDataCursor writer(&Db.Directory(), false);
    writer.SetTableName("big");
    writer.OpenCursor(false, false);
    TFilter* only = nullptr;
    writer.AddFilter(nullptr, "Id = 57", nullptr, true, nullptr, false, false, false, false, only);
    writer.ActivateFilter(only);
    writer.SetToBegin();
    std::vector<std::uint8_t> record(writer.RecordSize());
    ASSERT_EQ(writer.GetNextRecord(record.data()), 0);
    ASSERT_EQ(writer.GetCurrentRecord(record.data(), true), 0);
    const std::int32_t k = 7;
    writer.PutField(2, record.data(), &k, false, false);
    writer.ModifyRecord(record.data(), true, false, false);
    writer.CloseCursor(false);
  }
  EXPECT_EQ(idsFor(57), expected(57, 57));
  EXPECT_EQ(idsFor(7), expected(7, 57));
  constant->FParamExpToken = nullptr;
  cursor.DropFilter(filter, false);
  cursor.CloseCursor(false);
}

// A join on two indexed columns binds two constants each row; the bitmaps
// kept for earlier bindings are told apart by both values, so that pairs
// that share one value or swap them still find their own rows.
TEST_F(JoinTables, BitmapsKeptForTwoBoundValuesAreFoundByBoth) {
  testing::CreateTestTable(Db.Directory(), "cells",
                           {{"Id", dtInteger}, {"x", dtInteger}, {"y", dtInteger}}, 1,
                           {{"ByX", 2}, {"ByY", 3}});
  testing::CreateTestTable(Db.Directory(), "probes",
                           {{"n", dtInteger}, {"x", dtInteger}, {"y", dtInteger}});
  std::vector<TTestRow> cells;
  for (int i = 1; i <= 60; ++i)
    cells.push_back({std::to_string(i), std::to_string(i % 4), std::to_string(i % 5)});
  testing::InsertTestRows(Db.Directory(), "cells", cells);
  // Pairs again, pairs that share x or y, and pairs swapped.
  const std::vector<std::pair<int, int>> pairs = {{1, 2}, {2, 1}, {1, 3}, {1, 2}, {3, 2},
                                                  {2, 1}, {0, 0}, {3, 3}, {1, 3}, {0, 4}};
  std::vector<TTestRow> probes;
  for (std::size_t n = 0; n < pairs.size(); ++n)
    probes.push_back({std::to_string(n + 1), std::to_string(pairs[n].first),
                      std::to_string(pairs[n].second)});
  testing::InsertTestRows(Db.Directory(), "probes", probes);
  Rows expected;
  for (std::size_t n = 0; n < pairs.size(); ++n)
    for (int i = 1; i <= 60; ++i)
      if (i % 4 == pairs[n].first && i % 5 == pairs[n].second)
        expected.push_back({std::to_string(n + 1), std::to_string(i)});
  const TSelectOutcome outcome = RunSelect(
      Db.Directory(),
      "SELECT p.n, c.Id FROM probes p JOIN cells c ON p.x = c.x AND p.y = c.y");
  EXPECT_EQ(Sorted(outcome.Rows), Sorted(expected));
  EXPECT_EQ(RecordsRead(outcome, "c"), static_cast<std::int64_t>(expected.size()));
}

TEST_F(JoinTables, BackwardJoinedReadingMirrorsForwardReading) {
  Make(false);
  const char* statements[] = {
      "SELECT s.Label, p.Note FROM small s LEFT OUTER JOIN spare p ON s.k = p.k",
      "SELECT s.Label, b.Id FROM small s JOIN big b ON s.k = b.k WHERE b.Id < 300",
      ("SELECT s.Label, b.Id, p.Note FROM small s JOIN big b ON s.k = b.k "
       "LEFT OUTER JOIN spare p ON b.k = p.k WHERE b.Id < 250"),
      "SELECT s.Label FROM small s",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    TSelectOutcome outcome = RunSelect(Db.Directory(), sql);
    TDataQuery& query = *outcome.Statement->DataQuery();
    TSourceTable& driver = *query.MasterSourceTable();
    Rows forward, backward;
    for (bool more = driver.FirstRecordRead(jtNone); more; more = driver.NextRecordRead())
      forward.push_back(CombinedRow(query));
    for (bool more = driver.LastRecordRead(jtNone); more; more = driver.PriorRecordRead())
      backward.push_back(CombinedRow(query));
    EXPECT_EQ(forward.size(), outcome.Rows.size());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
  }
}


// A join's table keeps the bitmaps its filter built for the joining rows'
// values for the next statement of the same form. A change of the table
// between two statements, by the session itself, by another session on the
// folder or by another process, shows in the second statement.
TEST(JoinKeptBitmaps, AChangeBetweenTwoStatementsShowsInTheSecond) {
  enum class TWriter { SameSession, OtherSession, OtherProcess };
  const struct {
    const char* Name;
    TWriter Writer;
  } cases[] = {{"same session", TWriter::SameSession},
               {"other session", TWriter::OtherSession},
               {"other process", TWriter::OtherProcess}};
  const char* const select =
      "SELECT s.Label, b.Id FROM small s LEFT OUTER JOIN big b ON s.k = b.k";
  // The joining rows after the first bind k = 5 and k = 7 anew (kept
  // bitmaps): record 3 moves into k = 5, record 5 into k = 7, and record 27
  // (k = 7) is deleted.
  const char* const change =
      "UPDATE big SET k = 5 WHERE Id = 3; UPDATE big SET k = 7 WHERE Id = 5; "
      "DELETE FROM big WHERE Id = 27";
  auto expected = [](bool Changed) {
    Rows rows;
    for (int id = 1; id <= 200; ++id) {
      int k = id % 20;
      if (Changed && id == 27) continue;
      if (Changed && id == 3) k = 5;
      if (Changed && id == 5) k = 7;
      if (k == 3 || k == 5 || k == 7) rows.push_back({"L" + std::to_string(k), std::to_string(id)});
    }
    return testing::Sorted(rows);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TSqlTestDatabase db(true);
    std::string script =
        "CREATE TABLE big (Id INTEGER, k INTEGER); CREATE INDEX ByK ON big (k); "
        "CREATE TABLE small (k INTEGER, Label VARCHAR(10)); "
        "INSERT INTO small VALUES (3, 'L3'); INSERT INTO small VALUES (5, 'L5'); "
        "INSERT INTO small VALUES (7, 'L7');";
    for (int id = 1; id <= 200; ++id)
      script += " INSERT INTO big VALUES (" + std::to_string(id) + ", " +
                std::to_string(id % 20) + ");";
    testing::RunAll(db, script);
    // A reader of the session holds the table open between the statements,
    // as the statements' own kept tables do.
    TDataCursor holder(&db.Directory(), false);
    holder.SetTableName("big");
    holder.SetReadOnly(true);
    holder.OpenCursor(false, false);
    EXPECT_EQ(testing::Sorted(RunSelect(db.Directory(), select).Rows), expected(false));
    switch (c.Writer) {
      case TWriter::SameSession:
        testing::RunAll(db, change);
        break;
      case TWriter::OtherSession: {
        testing::TSqlTestDatabase other(db);
        testing::RunAll(other, change);
        break;
      }
      case TWriter::OtherProcess: {
        testutil::TChild child([&](testutil::TChild& Self) {
          if (Self.Receive() != 'w') return 3;
          testing::TSqlTestDatabase other(db);
          for (const testing::TScriptResult& result : other.RunScript(change))
            if (!result.Error.empty()) return 4;
          return 0;
        });
        ASSERT_TRUE(child.Started());
        child.Send('w');
        ASSERT_EQ(child.Wait(), 0);
        break;
      }
    }
    EXPECT_EQ(testing::Sorted(RunSelect(db.Directory(), select).Rows), expected(true));
    holder.CloseCursor(false);
  }
}

// Joins of other forms on the same table, one statement after another
// while the table stays open, keep their bitmaps apart: each statement
// finds the rows of its own join column for the same joining values.
TEST(JoinKeptBitmaps, JoinsOfOtherFormsOnOneTableKeepTheirOwnBitmaps) {
  testing::TSqlTestDatabase db(true);
  std::string script =
      "CREATE TABLE big (Id INTEGER, k INTEGER, v INTEGER); CREATE INDEX ByK ON big (k); "
      "CREATE INDEX ByV ON big (v); CREATE TABLE small (k INTEGER, Label VARCHAR(10)); "
      "INSERT INTO small VALUES (3, 'L3'); INSERT INTO small VALUES (5, 'L5');";
  for (int id = 1; id <= 120; ++id)
    script += " INSERT INTO big VALUES (" + std::to_string(id) + ", " + std::to_string(id % 20) +
              ", " + std::to_string(id % 7) + ");";
  testing::RunAll(db, script);
  TDataCursor holder(&db.Directory(), false);
  holder.SetTableName("big");
  holder.SetReadOnly(true);
  holder.OpenCursor(false, false);
  const struct {
    const char* Select;
    int Modulus;  // big's join column: Id % Modulus
  } cases[] = {{"SELECT s.Label, b.Id FROM small s JOIN big b ON s.k = b.k", 20},
               {"SELECT s.Label, b.Id FROM small s JOIN big b ON s.k = b.v", 7},
               {"SELECT s.Label, b.Id FROM small s JOIN big b ON s.k = b.k", 20},
               {"SELECT s.Label, b.Id FROM small s JOIN big b ON b.v = s.k", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Select);
    Rows expected;
    for (int id = 1; id <= 120; ++id)
      if (id % c.Modulus == 3 || id % c.Modulus == 5)
        expected.push_back({"L" + std::to_string(id % c.Modulus), std::to_string(id)});
    EXPECT_EQ(testing::Sorted(RunSelect(db.Directory(), c.Select).Rows), testing::Sorted(expected));
  }
  holder.CloseCursor(false);
}

// In one execution, a joining row whose joining values were met before
// gets the joined rows again without the target being read again: each
// joining row still gets the rows of its own values, NULL apart from 0,
// through each join of a chain, with an outer join's blank row for values
// that match nothing, and with the target's own WHERE condition applied.
TEST(JoinKeptRows, EachJoiningRowGetsTheRowsOfItsOwnValues) {
  testing::TSqlTestDatabase db(true);
  std::string script =
      "CREATE TABLE cells (Id INTEGER, x INTEGER, y INTEGER); CREATE INDEX ByX ON cells (x); "
      "CREATE TABLE tags (y INTEGER, Tag VARCHAR(10)); CREATE INDEX ByY ON tags (y); "
      "CREATE TABLE probes (n INTEGER, x INTEGER, y INTEGER);";
  for (int id = 1; id <= 60; ++id)
    script += " INSERT INTO cells VALUES (" + std::to_string(id) + ", " + std::to_string(id % 4) +
              ", " + std::to_string(id % 5) + ");";
  // y 0..3 have tags, y 2 two of them; y 4 none.
  script +=
      " INSERT INTO tags VALUES (0, 'T0'); INSERT INTO tags VALUES (1, 'T1');"
      " INSERT INTO tags VALUES (2, 'T2a'); INSERT INTO tags VALUES (2, 'T2b');"
      " INSERT INTO tags VALUES (3, 'T3');";
  // Pairs again, pairs swapped, pairs sharing one value, values matching
  // nothing (7), and NULL before and after 0.
  const struct {
    int X, Y;  // -1: NULL
  } probes[] = {{1, 2}, {2, 1}, {1, 3}, {1, 2}, {3, 2}, {2, 1}, {-1, 0}, {0, 0},
                {-1, 0}, {7, 7}, {0, 4}, {7, 7}, {1, 2}, {0, -1}, {0, 0}};
  auto text = [](int Value) { return Value < 0 ? std::string("NULL") : std::to_string(Value); };
  for (std::size_t n = 0; n < std::size(probes); ++n)
    script += " INSERT INTO probes VALUES (" + std::to_string(n + 1) + ", " + text(probes[n].X) +
              ", " + text(probes[n].Y) + ");";
  testing::RunAll(db, script);
  auto tagsOf = [](int Y) {
    if (Y == 2) return std::vector<std::string>{"T2a", "T2b"};
    if (Y >= 0 && Y <= 3) return std::vector<std::string>{"T" + std::to_string(Y)};
    return std::vector<std::string>{};
  };
  enum class TForm { Pair, PairOuter, OneColumnChain, PairWhere };
  const struct {
    const char* Sql;
    TForm Form;
  } cases[] = {
      {"SELECT p.n, c.Id FROM probes p JOIN cells c ON p.x = c.x AND p.y = c.y NOJOINOPTIMIZE",
       TForm::Pair},
      {"SELECT p.n, c.Id FROM probes p LEFT OUTER JOIN cells c ON p.x = c.x AND p.y = c.y",
       TForm::PairOuter},
      {"SELECT p.n, c.Id, t.Tag FROM probes p JOIN cells c ON p.x = c.x "
       "JOIN tags t ON c.y = t.y NOJOINOPTIMIZE",
       TForm::OneColumnChain},
      {"SELECT p.n, c.Id FROM probes p JOIN cells c ON p.x = c.x AND p.y = c.y "
       "WHERE c.Id > 30 NOJOINOPTIMIZE",
       TForm::PairWhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    Rows expected;
    for (std::size_t n = 0; n < std::size(probes); ++n) {
      const std::string number = std::to_string(n + 1);
      bool matched = false;
      for (int id = 1; id <= 60; ++id) {
        const int x = id % 4, y = id % 5;
        if (probes[n].X != x) continue;
        if (c.Form == TForm::OneColumnChain) {
          for (const std::string& tag : tagsOf(y)) expected.push_back({number, std::to_string(id), tag});
          continue;
        }
        if (probes[n].Y != y || (c.Form == TForm::PairWhere && id <= 30)) continue;
        expected.push_back({number, std::to_string(id)});
        matched = true;
      }
      if (c.Form == TForm::PairOuter && !matched) expected.push_back({number, "NULL"});
    }
    EXPECT_EQ(testing::Sorted(RunSelect(db.Directory(), c.Sql).Rows), testing::Sorted(expected));
  }
}

// The joined rows kept in one execution are not those of the next: a
// change of the joined table between two executions of a prepared
// statement, by the session in its own transaction or by another session,
// shows in the second.
TEST(JoinKeptRows, AChangeBetweenTwoExecutionsShowsInTheSecond) {
  const char* const select = "SELECT s.Label, b.Id FROM small s JOIN big b ON s.k = b.k";
  const char* const change = "UPDATE big SET k = 5 WHERE Id = 3; DELETE FROM big WHERE Id = 25";
  auto expected = [](bool Changed) {
    Rows rows;
    // small holds k 3, 5, 3, 5: each of big's rows of k 3 and 5 twice.
    for (int twice = 0; twice < 2; ++twice)
      for (int id = 1; id <= 40; ++id) {
        int k = id % 10;
        if (Changed && id == 25) continue;
        if (Changed && id == 3) k = 5;
        if (k == 3 || k == 5) rows.push_back({"L" + std::to_string(k), std::to_string(id)});
      }
    return testing::Sorted(rows);
  };
  for (const bool otherSession : {false, true}) {
    SCOPED_TRACE(otherSession ? "other session" : "the session's transaction");
    testing::TSqlTestDatabase db(true);
    std::string script =
        "CREATE TABLE big (Id INTEGER, k INTEGER); CREATE INDEX ByK ON big (k); "
        "CREATE TABLE small (k INTEGER, Label VARCHAR(10)); "
        "INSERT INTO small VALUES (3, 'L3'); INSERT INTO small VALUES (5, 'L5'); "
        "INSERT INTO small VALUES (3, 'L3'); INSERT INTO small VALUES (5, 'L5');";
    for (int id = 1; id <= 40; ++id)
      script += " INSERT INTO big VALUES (" + std::to_string(id) + ", " + std::to_string(id % 10) +
                ");";
    testing::RunAll(db, script);
    if (!otherSession) testing::RunAll(db, "START TRANSACTION");
    auto statement = std::make_unique<TQueryStatement>(&db.Directory());
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(select, 1, 1);
    auto execute = [&] {
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      return result != nullptr ? testing::Sorted(testing::CursorRows(*result)) : Rows{};
    };
    EXPECT_EQ(execute(), expected(false));
    if (otherSession) {
      testing::TSqlTestDatabase other(db);
      testing::RunAll(other, change);
    } else {
      testing::RunAll(db, change);
    }
    EXPECT_EQ(execute(), expected(true));
    statement.reset();
    if (!otherSession) testing::RunAll(db, "COMMIT");
  }
}

// The records of a joined table read in one statement are kept beyond
// the table's small cache for the next statements (the table stays open
// between them): another session's change of those records shows in the
// next statement all the same, and so does the session's own.
TEST(JoinedRecordsKept, AChangeBetweenStatementsShowsInTheNext) {
  testing::TSqlTestDatabase db(true);
  // 1000 records of some 220 bytes: many times what the cache holds.
  std::string script =
      "CREATE TABLE units (u INTEGER); "
      "CREATE TABLE big (Id INTEGER, d INTEGER, b INTEGER, pad VARCHAR(200)); "
      "CREATE INDEX ByD ON big (d); START TRANSACTION;";
  for (int u = 0; u < 10; ++u) script += " INSERT INTO units VALUES (" + std::to_string(u) + ");";
  for (int id = 1; id <= 1000; ++id)
    script += " INSERT INTO big VALUES (" + std::to_string(id) + ", " + std::to_string(id % 10) +
              ", " + std::to_string(id) + ", 'record " + std::to_string(id) + "');";
  script += " COMMIT";
  testing::RunAll(db, script);
  const std::string select =
      "SELECT units.u, COUNT(big.Id), SUM(big.b) FROM units LEFT OUTER JOIN big "
      "ON units.u = big.d GROUP BY units.u";
  // Per unit: the sum of its ids plus Added for each record of Id > Above.
  auto expected = [](int Above, int Added) {
    Rows rows;
    for (int u = 0; u < 10; ++u) {
      long long sum = 0;
      for (int id = 1; id <= 1000; ++id)
        if (id % 10 == u) sum += id + (id > Above ? Added : 0);
      rows.push_back({std::to_string(u), "100", std::to_string(sum)});
    }
    return rows;
  };
  ASSERT_EQ(testing::Sorted(RunSelect(db, select).Rows), expected(1000, 0));
  ASSERT_EQ(testing::Sorted(RunSelect(db, select).Rows), expected(1000, 0));
  {
    testing::TSqlTestDatabase other(db);
    testing::RunAll(other, "UPDATE big SET b = b + 1000 WHERE Id > 10");
  }
  EXPECT_EQ(testing::Sorted(RunSelect(db, select).Rows), expected(10, 1000))
      << "another session's change";
  testing::RunAll(db, "UPDATE big SET b = b + 1 WHERE Id > 500");
  Rows own = expected(10, 1000);
  const Rows more = expected(500, 1);
  for (std::size_t r = 0; r < own.size(); ++r)
    own[r][2] = std::to_string(std::stoll(own[r][2]) + std::stoll(more[r][2]) -
                               std::stoll(expected(1000, 0)[r][2]));
  EXPECT_EQ(testing::Sorted(RunSelect(db, select).Rows), own) << "the session's own change";
}

}  // namespace
}  // namespace tarvel
