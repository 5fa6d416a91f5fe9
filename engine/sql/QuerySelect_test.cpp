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

}  // namespace
}  // namespace tarvel::testing
