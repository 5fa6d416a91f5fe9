// Which SELECTs read live and how a live result behaves: its keys, its
// filters and computed columns, editing through it; the simple functions
// answered from an index or a record count; averages at their edges.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryTables_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

class ResultRules : public ::testing::Test {
 protected:
  void SetUp() override {
    Run("CREATE TABLE Lines (Ord INTEGER, Line INTEGER, Name VARCHAR(10), Qty INTEGER, "
        "PRIMARY KEY (Ord, Line));"
        "CREATE INDEX ByName ON Lines (Name);"
        "INSERT INTO Lines VALUES (1, 2, 'pear', 4);"
        "INSERT INTO Lines VALUES (1, 1, 'fig', 2);"
        "INSERT INTO Lines VALUES (2, 1, 'apple', 7);"
        "INSERT INTO Lines VALUES (3, 1, 'kiwi', NULL)");
  }
  void Run(const std::string& Script) {
    for (const TScriptResult& r : Db.RunScript(Script)) ASSERT_EQ(r.Error, "") << r.Statement;
  }
  TRows Rows(const std::string& Sql) { return RunSelect(Db, Sql).Rows; }
  TSqlTestDatabase Db{true};
};

// Changes field Field of the result's row number Row (1-based, in the
// result's order) to Value and stores the row.
template <typename T>
void EditRow(TDataCursor& Result, std::int32_t Row, std::uint16_t Field, const T& Value) {
  std::vector<std::uint8_t> buffer(Result.RecordSize());
  Result.SetToBegin();
  for (std::int32_t i = 0; i < Row; ++i) ASSERT_EQ(Result.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(Result.GetCurrentRecord(buffer.data(), true), 0);
  if constexpr (std::is_same_v<T, const char*>)
    Result.PutField(Field, buffer.data(), Value, false, false);
  else
    Result.PutField(Field, buffer.data(), &Value, false, false);
  Result.ModifyRecord(buffer.data(), true, false, false);
}

// A live result shows fewer columns, or other columns in other places, than
// the table: the index it reads keys on the table's own fields.
TEST_F(ResultRules, LiveResultKeysBindToTheTableFieldsWhateverTheColumns) {
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT Name FROM Lines ORDER BY Name", {{"apple"}, {"fig"}, {"kiwi"}, {"pear"}}},
      {"SELECT Line FROM Lines", {{"1"}, {"2"}, {"1"}, {"1"}}},
      {"SELECT Qty, Name, Line, Ord FROM Lines ORDER BY Name",
       {{"7", "apple", "1", "2"}, {"2", "fig", "1", "1"}, {"NULL", "kiwi", "1", "3"},
        {"4", "pear", "2", "1"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    try {
      TSelectOutcome outcome = RunSelect(Db, c.Sql, true);
      EXPECT_TRUE(outcome.Live);
      EXPECT_EQ(outcome.Rows, c.Expected);
    } catch (const ETarvelEngineError& e) {
      ADD_FAILURE() << e.EngineMessage;
    }
  }
  // An edit through the reordered columns keeps the index on Name right.
  {
    TSelectOutcome outcome = RunSelect(Db, "SELECT Qty, Name, Line, Ord FROM Lines ORDER BY Name", true);
    ASSERT_TRUE(outcome.Live);
    EditRow(*outcome.Result, 1, 2, "zucchini");
    EXPECT_EQ(CursorRows(*outcome.Result),
              (TRows{{"2", "fig", "1", "1"}, {"NULL", "kiwi", "1", "3"}, {"4", "pear", "2", "1"},
                     {"7", "zucchini", "1", "2"}}));
  }
  EXPECT_EQ(Rows("SELECT Name FROM Lines WHERE Name > 'q'"), (TRows{{"zucchini"}}));
}

TEST_F(ResultRules, AveragesOfDatesTimesAndNothing) {
  Run("CREATE TABLE Days (Grp INTEGER, D DATE, T TIMESTAMP, N INTEGER, F FLOAT);"
      "INSERT INTO Days VALUES (1, '2026-01-01', '2026-01-01 00:00:00', 1, 1.5);"
      "INSERT INTO Days VALUES (1, '2026-01-03', '2026-01-02 12:00:00', 2, 2.5);"
      "INSERT INTO Days VALUES (1, NULL, NULL, NULL, NULL);"
      "INSERT INTO Days VALUES (2, NULL, NULL, NULL, NULL)");
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      // Dates add as day numbers, timestamps as floats; NULLs are not counted.
      {"SELECT AVG(D), AVG(T) FROM Days WHERE Grp = 1",
       {{"2026-01-02", "2026-01-01 18:00"}}},
      // No candidate row, or only NULL values: the average is 0.
      {"SELECT AVG(N), AVG(F), COUNT(N) FROM Days WHERE Grp > 5", {{"0", "0", "0"}}},
      {"SELECT Grp, AVG(N), AVG(F) FROM Days GROUP BY Grp", {{"1", "1", "2"}, {"2", "0", "0"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const auto results = Db.RunScript(c.Sql);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Error, "");
    EXPECT_EQ(results[0].Rows, c.Expected);
  }
}

}  // namespace
}  // namespace tarvel::testing
