// Which SELECTs read live and how a live result behaves: its keys, its
// filters and computed columns, editing through it; the simple functions
// answered from an index or a record count; averages at their edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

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
  // Runs Sql for a canned and for a live result: each gives Expected (rows
  // sorted by their text, whichever order the result reads them in).
  void ExpectCannedAndLive(const std::string& Sql, const TRows& Expected) {
    for (const bool live : {false, true}) {
      SCOPED_TRACE(Sql + (live ? " (live)" : " (canned)"));
      try {
        TSelectOutcome outcome = RunSelect(Db, Sql, live);
        EXPECT_EQ(outcome.Live, live);
        TRows rows = outcome.Rows;
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, Expected);
      } catch (const ETarvelEngineError& e) {
        ADD_FAILURE() << e.EngineMessage;
      }
    }
  }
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

// A case-sensitive condition on a column with only a NOCASE index reads
// the records, wherever the column sits in a live result: the index would
// fold 'alicia' below 'Z'.
TEST_F(ResultRules, CaseSensitiveConditionSkipsANocaseIndexAtEveryColumnPosition) {
  Run("CREATE TABLE People (Id INTEGER, Name VARCHAR(20), Age INTEGER);"
      "CREATE NOCASE INDEX ByNameNoCase ON People (Name);"
      "INSERT INTO People VALUES (1, 'alicia nieto', 30);"
      "INSERT INTO People VALUES (2, 'Bruno', 41);"
      "INSERT INTO People VALUES (3, 'Zoe', 25);"
      "INSERT INTO People VALUES (4, 'zacarias', 52)");
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT Name FROM People WHERE Name > 'Z'", {{"Zoe"}, {"alicia nieto"}, {"zacarias"}}},
      {"SELECT Name, Id FROM People WHERE Name > 'Z'",
       {{"Zoe", "3"}, {"alicia nieto", "1"}, {"zacarias", "4"}}},
      {"SELECT Age, Name FROM People WHERE Name >= 'Zoe'",
       {{"25", "Zoe"}, {"30", "alicia nieto"}, {"52", "zacarias"}}},
      {"SELECT Id, Age FROM People WHERE Name < 'a'", {{"2", "41"}, {"3", "25"}}},
  };
  for (const TCase& c : cases) ExpectCannedAndLive(c.Sql, c.Expected);
}

// A REPEAT whose count comes from the row gives the result column room for
// the whole value, up to the 512 characters any text column holds (as a
// constant count does), canned and live: not the width of the repeated text.
TEST_F(ResultRules, RepeatWithACountFromTheRowKeepsTheWholeValue) {
  Run("CREATE TABLE Reps (Id INTEGER, Word VARCHAR(3));"
      "INSERT INTO Reps VALUES (1, 'ab');"
      "INSERT INTO Reps VALUES (3, 'xyz')");
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT REPEAT('ab', Id) FROM Reps", {{"ab"}, {"ababab"}}},
      {"SELECT REPEAT(Word, Id + 1) FROM Reps", {{"abab"}, {"xyzxyzxyzxyz"}}},
      {"SELECT CONCAT(REPEAT('ab', Id), '.') FROM Reps", {{"ab."}, {"ababab."}}},
      {"SELECT Id, REPEAT('-', Id * 200) FROM Reps",
       {{"1", std::string(200, '-')}, {"3", std::string(512, '-')}}},
  };
  for (const TCase& c : cases) ExpectCannedAndLive(c.Sql, c.Expected);
}

TEST_F(ResultRules, WhichSelectsAreLive) {
  struct TCase {
    const char* Sql;
    bool Live;
    TRows Expected;
  };
  const TCase cases[] = {
      // WHERE conditions are filters, expressions computed fields.
      {"SELECT Ord, Qty * 2 AS Twice FROM Lines WHERE Qty > 2", true, {{"1", "8"}, {"2", "14"}}},
      {"SELECT Name FROM Lines WHERE Qty IS NULL OR Name = 'fig'", true, {{"fig"}, {"kiwi"}}},
      {"SELECT Name FROM Lines WHERE UPPER(Name) = 'PEAR' AND Ord = 1", true, {{"pear"}}},
      {"SELECT Name FROM Lines WHERE Qty > 100", true, {}},
      {"SELECT Name FROM Lines WHERE 1 = 0", true, {}},
      {"SELECT Name FROM Lines WHERE 1 = 1 AND Ord = 3", true, {{"kiwi"}}},
      {"SELECT Name FROM Lines WHERE Name > 'b' ORDER BY Name", true, {{"fig"}, {"kiwi"}, {"pear"}}},
      // A sub-select without expression columns reads live; its parent has
      // a sub-query and is canned.
      {"SELECT Name FROM Lines WHERE Ord IN (SELECT Ord FROM Lines WHERE Qty > 5)", false,
       {{"apple"}}},
      {"SELECT DISTINCT Ord FROM Lines", false, {{"1"}, {"2"}, {"3"}}},
      {"SELECT Name, Qty FROM Lines ORDER BY Qty", false,
       {{"kiwi", "NULL"}, {"fig", "2"}, {"pear", "4"}, {"apple", "7"}}},
      {"SELECT Name FROM Lines ORDER BY Name TOP 1", false, {{"apple"}}},
      {"SELECT COUNT(*) FROM Lines WHERE Qty > 2", false, {{"2"}}},
      {"SELECT Ord FROM Lines WHERE Ord = 3 UNION SELECT Ord FROM Lines WHERE Ord = 2", false,
       {{"2"}, {"3"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    try {
      TSelectOutcome outcome = RunSelect(Db, c.Sql, true);
      EXPECT_EQ(outcome.Live, c.Live);
      EXPECT_EQ(outcome.Rows, c.Expected);
    } catch (const ETarvelEngineError& e) {
      ADD_FAILURE() << e.EngineMessage;
    }
  }
}

TEST_F(ResultRules, EditingAFilteredLiveResultWithAComputedColumn) {
  TSelectOutcome outcome =
      RunSelect(Db, "SELECT Ord, Line, Qty, Qty * 2 AS Twice FROM Lines WHERE Qty > 3", true);
  ASSERT_TRUE(outcome.Live);
  TDataCursor& result = *outcome.Result;
  ASSERT_EQ(outcome.Rows, (TRows{{"1", "2", "4", "8"}, {"2", "1", "7", "14"}}));
  EditRow(result, 1, 3, std::int32_t{5});
  EXPECT_EQ(CursorRows(result), (TRows{{"1", "2", "5", "10"}, {"2", "1", "7", "14"}}));
  // An edit the WHERE no longer admits takes the row out of the result.
  EditRow(result, 2, 3, std::int32_t{1});
  EXPECT_EQ(CursorRows(result), (TRows{{"1", "2", "5", "10"}}));
  EXPECT_EQ(Rows("SELECT Ord, Line, Qty FROM Lines WHERE Ord < 3"),
            (TRows{{"1", "1", "2"}, {"1", "2", "5"}, {"2", "1", "1"}}));
}

TEST_F(ResultRules, PlanOfALiveResultWithWhere) {
  TSelectOutcome outcome =
      RunSelect(Db, "SELECT Name, Qty + 1 FROM Lines WHERE Qty > 3 ORDER BY Name", true, true);
  ASSERT_TRUE(outcome.Live);
  EXPECT_EQ(outcome.Rows, (TRows{{"apple", "8"}, {"pear", "5"}}));
  for (const char* expected :
       {"Tables Involved", "Result set will be live",
        "Result set will be ordered by the secondary index ByName for the table Lines",
        "WHERE Clause Execution", "Qty > 3", ">>>>> 2 rows affected in "})
    EXPECT_NE(outcome.Plan.find(expected), std::string::npos) << expected;
  for (const char* absent : {"Scan Expression Execution", "Result set will be canned"})
    EXPECT_EQ(outcome.Plan.find(absent), std::string::npos) << absent;
  if (HasFailure()) ADD_FAILURE() << outcome.Plan;
}

// A single MIN or MAX of an indexed column reads its index, a single
// COUNT(*) takes the count through the WHERE filters: neither walks the
// rows, so progress reports only the end.
TEST_F(ResultRules, SimpleFunctionsReadAnIndexOrACount) {
  Run("CREATE INDEX ByQty ON Lines (Qty DESC)");
  struct TCase {
    const char* Sql;
    std::string Expected;
  };
  const TCase cases[] = {
      {"SELECT MIN(Name) FROM Lines", "apple"},
      {"SELECT MAX(Name) FROM Lines", "pear"},
      {"SELECT MAX(Name) FROM Lines WHERE Qty < 5", "pear"},
      {"SELECT MIN(Name) FROM Lines WHERE Ord = 1 AND Line = 2", "pear"},
      // The descending index is read the other way; NULLs are skipped.
      {"SELECT MIN(Qty) FROM Lines", "2"},
      {"SELECT MAX(Qty) FROM Lines", "7"},
      {"SELECT MAX(Qty) FROM Lines WHERE Qty IS NULL", "NULL"},
      {"SELECT MIN(Qty) FROM Lines WHERE Name > 'z'", "NULL"},
      {"SELECT COUNT(*) FROM Lines", "4"},
      {"SELECT COUNT(*) FROM Lines WHERE Qty > 2", "2"},
      {"SELECT COUNT(*) FROM Lines WHERE Qty IS NULL OR UPPER(Name) = 'FIG'", "2"},
      {"SELECT COUNT(*) FROM Lines WHERE 1 = 0", "0"},
      {"SELECT COUNT(*) FROM Lines WHERE 1 = 1 AND Ord = 1", "2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    std::vector<std::uint16_t> percents;
    TQueryStatement statement(&Db.Directory());
    statement.SetMaxNumOfRows(-1);
    statement.SetAbortProgressCallback(&percents, [](TClientData Data, std::uint16_t Percent, bool&) {
      static_cast<std::vector<std::uint16_t>*>(Data)->push_back(Percent);
      return true;
    });
    try {
      statement.PrepareStatement(c.Sql);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(CursorRows(*result), (TRows{{c.Expected}}));
      EXPECT_EQ(percents, std::vector<std::uint16_t>{100});
      EXPECT_NE(plan.find("Result set will consist of one grouped row"), std::string::npos) << plan;
      // Conditions on columns are all filters; one without columns is
      // decided once, before any reading.
      if (std::string(c.Sql).find("1 = ") == std::string::npos) {
        EXPECT_EQ(plan.find("Scan Expression Execution"), std::string::npos) << plan;
      }
    } catch (const ETarvelEngineError& e) {
      ADD_FAILURE() << e.EngineMessage;
    }
  }
  // MIN of a column no index leads walks the rows.
  EXPECT_EQ(Rows("SELECT MIN(Line) FROM Lines WHERE Ord > 1"), (TRows{{"1"}}));
}

// A pass over the records reports its progress each time the share of
// records read reaches the last report's percentage plus the session's
// step, and once more at the end.
TEST_F(ResultRules, PhysicalPassReportsProgressAtEachStep) {
  Run("CREATE TABLE Forty (V INTEGER)");
  std::string inserts;
  for (int v = 1; v <= 40; ++v) inserts += "INSERT INTO Forty VALUES (" + std::to_string(v) + ");";
  Run(inserts);
  Db.Session().SetProgress(4);  // a step of 25 %
  std::vector<std::uint16_t> percents;
  TQueryStatement statement(&Db.Directory());
  statement.SetMaxNumOfRows(-1);
  statement.SetAbortProgressCallback(&percents, [](TClientData Data, std::uint16_t Percent, bool&) {
    static_cast<std::vector<std::uint16_t>*>(Data)->push_back(Percent);
    return true;
  });
  statement.PrepareStatement("SELECT COUNT(*), SUM(V) FROM Forty WHERE V >= 0 AND V < 100");
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(CursorRows(*result), (TRows{{"40", "820"}}));
  // Reports at records 10, 20, 30 and 40, the last one the end's.
  EXPECT_EQ(percents, (std::vector<std::uint16_t>{25, 50, 75, 100}));
}

// The statement's row limit counts candidate rows, not result rows.
TEST_F(ResultRules, RowLimitCountsCandidateRows) {
  Run("CREATE TABLE Letters (L VARCHAR(1));"
      "INSERT INTO Letters VALUES ('a'); INSERT INTO Letters VALUES ('a');"
      "INSERT INTO Letters VALUES ('a'); INSERT INTO Letters VALUES ('b');"
      "INSERT INTO Letters VALUES ('c'); INSERT INTO Letters VALUES ('a')");
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT DISTINCT L FROM Letters", {{"a"}}},
      {"SELECT L, COUNT(*) FROM Letters GROUP BY L", {{"a", "3"}}},
      {"SELECT L FROM Letters", {{"a"}, {"a"}, {"a"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQueryStatement statement(&Db.Directory());
    statement.SetMaxNumOfRows(3);
    statement.PrepareStatement(c.Sql);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    EXPECT_EQ(CursorRows(*result), c.Expected);
  }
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
