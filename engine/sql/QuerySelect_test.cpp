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

struct TSelectCase {
  const char* Sql;
  TRows Expected;
};

TEST_F(SelectTest, ResultsOfClauses) {
  const TSelectCase cases[] = {
      {"SELECT Name FROM Items WHERE Qty > 6", {{"pen"}, {"pen"}}},
      {"SELECT Name, Qty FROM Items ORDER BY Qty DESC", {{"pen", "10"}, {"pen", "7"}, {"ink", "5"}, {"pad", "NULL"}}},
      {"SELECT Name, COUNT(*) FROM Items GROUP BY Name", {{"ink", "1"}, {"pad", "1"}, {"pen", "2"}}},
      {"SELECT Name, SUM(Qty), MIN(Qty), MAX(Qty) FROM Items GROUP BY Name",
       {{"ink", "5", "5", "5"}, {"pad", "NULL", "NULL", "NULL"}, {"pen", "17", "7", "10"}}},
      {"SELECT COUNT(*), SUM(Qty), AVG(Qty) FROM Items", {{"4", "22", "7"}}},
      {"SELECT COUNT(*) FROM Items WHERE Qty > 100", {{"0"}}},
      {"SELECT DISTINCT Name FROM Items ORDER BY Name", {{"ink"}, {"pad"}, {"pen"}}},
      {"SELECT Name, Qty FROM Items ORDER BY Qty TOP 2", {{"pad", "NULL"}, {"ink", "5"}}},
      {"SELECT Name FROM Items WHERE Id IN (SELECT Id FROM Items WHERE Qty < 8)", {{"ink"}, {"pen"}}},
      {"SELECT Name FROM Items WHERE Id NOT IN (SELECT Id FROM Items WHERE Qty < 8)", {{"pen"}, {"pad"}}},
      {"SELECT Name FROM Items WHERE Qty < 6 UNION SELECT Name FROM Items WHERE Qty > 6", {{"ink"}, {"pen"}}},
      {"SELECT Name FROM Items UNION ALL SELECT Name FROM Items WHERE Id = 1", {{"pen"}, {"ink"}, {"pad"}, {"pen"}, {"pen"}}},
      {"SELECT Name FROM Items EXCEPT SELECT Name FROM Items WHERE Id = 1", {{"ink"}, {"pad"}}},
      {"SELECT Name FROM Items INTERSECT SELECT Name FROM Items WHERE Id > 2", {{"pen"}, {"pad"}}},
      {"SELECT Name, COUNT(*) AS N FROM Items GROUP BY Name HAVING COUNT(*) > 1", {{"pen", "2"}}},
      {"SELECT Qty * 2 AS Twice FROM Items WHERE Id = 2", {{"10"}}},
      // NULL = NULL is true in the engine's expressions.
      {"SELECT a.Name, b.Name FROM Items a JOIN Items b ON a.Qty = b.Qty + 3 ",
       {{"pen", "pen"}, {"pad", "pad"}}},
      {"SELECT a.Id, b.Id FROM Items a LEFT OUTER JOIN Items b ON b.Qty > a.Qty WHERE a.Id > 1 ORDER BY 1, 2",
       {{"2", "1"}, {"2", "4"}, {"3", "NULL"}, {"4", "1"}}},
      {"SELECT a.Id, b.Id FROM Items a RIGHT OUTER JOIN Items b ON b.Qty > a.Qty ORDER BY 2, 1",
       {{"2", "1"}, {"4", "1"}, {"NULL", "2"}, {"NULL", "3"}, {"2", "4"}}},
      {"SELECT Name FROM Items WHERE FALSE", {}},
  };
  for (const TSelectCase& c : cases) {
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
