// SELECT: preparation checks, live and canned results, joins, grouping,
// aggregates, DISTINCT, TOP, ORDER BY, set operations and sub-selects.

#include <gtest/gtest.h>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryCases_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateCaseTables(Db.Directory(), ClauseTables()); }
  TRows Rows(const std::string& Sql) { return RunSelect(Db, Sql).Rows; }
  TSqlTestDatabase Db{true};
};

TEST_F(SelectTest, PlainRows) {
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items"),
            (TRows{{"1", "pen"}, {"2", "ink"}, {"3", "pad"}, {"4", "pen"}}));
}

TEST_F(SelectTest, ResultsOfClauses) {
  for (const TRowsCase& c : ClauseCases()) {
    SCOPED_TRACE(c.Sql);
    try {
      EXPECT_EQ(Rows(c.Sql), c.Expected);
    } catch (const ETarvelEngineError& e) {
      ADD_FAILURE() << e.EngineMessage;
    }
  }
}

// Groups finished where they are folded in memory (few groups) and by a
// pass over the stored rows (more groups than memory holds) give the same
// finished values: each finished once, a group of NULLs counting 0.
TEST(SelectGroups, FinishedGroupsAreTheSameHowEverManyThereAre) {
  for (const int groups : {5, 300}) {
    SCOPED_TRACE(groups);
    TSqlTestDatabase db{true};
    CreateTestTable(db.Directory(), "g", {{"Grp", dtInteger}, {"V", dtInteger}});
    std::vector<TTestRow> rows;
    TRows expected;
    for (int g = 1; g <= groups; ++g) {
      rows.push_back({std::to_string(g), std::to_string(g)});
      rows.push_back({std::to_string(g), std::to_string(g + 2)});
      expected.push_back({std::to_string(g), "2", std::to_string(g + 1), std::to_string(4 * g + 4),
                          std::to_string(g + 2)});
    }
    rows.push_back({std::to_string(groups + 1), std::nullopt});
    rows.push_back({std::to_string(groups + 1), std::nullopt});
    expected.push_back({std::to_string(groups + 1), "0", "0", "NULL", "NULL"});
    InsertTestRows(db.Directory(), "g", rows);
    EXPECT_EQ(RunSelect(db, "SELECT Grp, COUNT(V), AVG(V), SUM(V) * 2, MAX(V) FROM g "
                            "GROUP BY Grp")
                  .Rows,
              expected);
  }
}

}  // namespace
}  // namespace tarvel::testing
