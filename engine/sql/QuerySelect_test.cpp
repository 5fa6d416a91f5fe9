// SELECT: preparation checks, live and canned results, joins, grouping,
// aggregates, DISTINCT, TOP, ORDER BY, set operations and sub-selects.

#include <gtest/gtest.h>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryTables_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateTestTable(Db.Directory(), "Items",
                    {{"Id", dtInteger}, {"Name", dtString, 20}, {"Qty", dtInteger},
                     {"Price", dtFloat}},
                    1, {{"ByName", 2}});
    InsertTestRows(Db.Directory(), "Items",
                   {{"1", "pen", "10", "1.5"},
                    {"2", "ink", "5", "2.25"},
                    {"3", "pad", std::nullopt, "3"},
                    {"4", "pen", "7", std::nullopt}});
  }
  TRows Rows(const std::string& Sql) { return RunSelect(Db, Sql).Rows; }
  TSqlTestDatabase Db{true};
};

TEST_F(SelectTest, PlainRows) {
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items"),
            (TRows{{"1", "pen"}, {"2", "ink"}, {"3", "pad"}, {"4", "pen"}}));
}

}  // namespace
}  // namespace tarvel::testing
