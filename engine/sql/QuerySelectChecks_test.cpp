// SELECT preparation checks and their messages, result column names, live
// and canned results, plans, and the aggregate rules at their edges.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryCases_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Every test gets a fresh in-memory database with the EdgeTables() tables, because gtest builds a
// new fixture per test. A test may therefore rename rows or add tables without changing what
// another test reads.
class SelectChecks : public ::testing::Test {
 protected:
  void SetUp() override { CreateCaseTables(Db.Directory(), EdgeTables()); }
  TRows Rows(const std::string& Sql) { return RunSelect(Db.Directory(), Sql).Rows; }
  // Gives the engine's message when Sql is refused and an empty string when it runs. An accepted
  // statement thus fails the caller's search for a message fragment instead of passing unnoticed.
  // Exceptions of other types are not caught here and fail the test.
  std::string Error(const std::string& Sql) {
    try {
      RunSelect(Db.Directory(), Sql);
    } catch (const ETarvelEngineError& e) {
      return e.EngineMessage;
    }
    return {};
  }
  TMemoryTestDatabase Db;
};

// Message is only a fragment of the expected text: for the unknown column it is just the column's
// name, "Nothing".
struct TErrorCase {
  const char* Sql;
  const char* Message;
};

TEST_F(SelectChecks, PreparationErrors) {
  const TErrorCase cases[] = {
      {"SELECT Name, SUM(Qty) FROM Items",
       "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
      {"SELECT Name FROM Items HAVING COUNT(*) > 1",
       "A GROUP BY clause must exist in order to use the HAVING clause"},
      {"SELECT Name FROM Items ORDER BY 3", "Expected column number but instead found 3"},
      {"SELECT Name FROM Items ORDER BY Qty", "Expected column name but instead found Qty"},
      {"SELECT Name FROM Items GROUP BY Qty", "Expected column name but instead found Qty"},
      {"SELECT Nothing FROM Items", "Nothing"},
      {"SELECT Name FROM Items WHERE Id IN (SELECT Id, Name FROM Items)",
       "The number of columns in an IN sub-query cannot be more than 1"},
      {"SELECT Id FROM Items UNION SELECT Id, Name FROM Items",
       "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
       "must match"},
      {"SELECT a.Name FROM Items a JOIN Items b ON 1 = 1",
       "JOIN clause expression for table b is invalid"},
      {"SELECT Name, COUNT(*) FROM Items GROUP BY Name HAVING SUM(Qty) > 1",
       "Expression in HAVING clause not found in source columns"},
      {"SELECT a.Id FROM Items a JOIN Items b ON a.Id = c.Id JOIN Items c ON b.Id = c.Id",
       "Table correlation name a in JOIN clause expression is invalid"},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string message = Error(c.Sql);
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    // Searching backwards from position 0 can match only at the very start, so this demands the
    // prefix at the head of the message, not merely somewhere in it.
    EXPECT_EQ(message.rfind("SQL parsing error - ", 0), 0u) << message;
  }
}

TEST_F(SelectChecks, ResultColumnNames) {
  struct TNameCase {
    const char* Sql;
    std::vector<std::string> Names;
  };
  // A repeated name gets a suffix: the star expands to Grp, F and N, so the Grp selected after it
  // becomes Grp_1. RecordID and recordhash are suffixed although each is selected once, so a
  // result treats these names as already taken. GROUP BY 3 picks Qty + 1 by its position in the
  // select list.
  const TNameCase cases[] = {
      {"SELECT Id, Name, Id FROM Items", {"Id", "Name", "Id_1"}},
      {"SELECT *, Grp FROM Samples", {"Grp", "F", "N", "Grp_1"}},
      {"SELECT Id AS RecordID, Name AS recordhash FROM Items", {"RecordID_1", "recordhash_1"}},
      {"SELECT COUNT(*) FROM Items", {"Count Of *"}},
      {"SELECT SUM(Qty), MIN(Name), Qty + 1, AVG(Qty * 2) FROM Items GROUP BY 3",
       {"Sum Of Qty", "Min Of Name", "Expression", "Average Of Expr"}},
      {"SELECT Id AS x FROM Items", {"x"}},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(RunSelect(Db.Directory(), c.Sql).ColumnNames, c.Names);
  }
  // A correlation name of more than 60 characters keeps its last 60.
  const std::string alias = "a" + std::string(65, 'b') + "c";
  // The alias has 67 characters, so substr starts at 7: the leading 'a' and six of the 'b's go,
  // and 59 'b's and the 'c' stay.
  EXPECT_EQ(RunSelect(Db.Directory(), "SELECT Id AS " + alias + " FROM Items").ColumnNames,
            std::vector<std::string>{alias.substr(alias.size() - 60)});
}

TEST_F(SelectChecks, AggregatesAndConditionsAtTheirEdges) {
  for (const TRowsCase& c : EdgeCases()) {
    SCOPED_TRACE(c.Sql);
    // Catching inside the loop lets the remaining cases run after one statement is refused, with
    // the engine's message reported under that case's trace.
    try {
      EXPECT_EQ(Rows(c.Sql), c.Expected);
    } catch (const ETarvelEngineError& e) {
      ADD_FAILURE() << e.EngineMessage;
    }
  }
}

// The limit takes effect before the sort. 'ink' and 'pad' sort ahead of 'pen', yet the single row
// is 'pen', the name of the first row read. Sorting first and cutting afterwards would give 'ink'.
TEST_F(SelectChecks, RowLimitOfTheStatement) {
  TQueryStatement statement(&Db.Directory());
  statement.SetMaxNumOfRows(1);
  statement.PrepareStatement("SELECT DISTINCT Name FROM Items ORDER BY 1");
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_EQ(CursorRows(*result), (TRows{{"pen"}}));
  EXPECT_EQ(statement.RowsAffected(), 1);
}

// Edits a row through a result cursor: the name of its first row.
void RenameFirstRow(TDataCursor& Result, std::uint16_t NameField, const char* NewName) {
  // SetToBegin stands before the first row, so one GetNextRecord is needed to reach it. PutField
  // changes only this buffer, and nothing is stored until ModifyRecord. Fields are numbered from 1
  // in the result's column order. A failed ASSERT leaves only this helper, and the calling test
  // goes on to its own checks.
  std::vector<std::uint8_t> buffer(Result.RecordSize());
  Result.SetToBegin();
  ASSERT_EQ(Result.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(Result.GetCurrentRecord(buffer.data(), true), 0);
  Result.PutField(NameField, buffer.data(), NewName, false, false);
  Result.ModifyRecord(buffer.data(), true, false, false);
}

// Each outcome sits in its own block, so it is destroyed before the next statement runs. The order
// of the blocks matters: the later checks rely on row 1 having been renamed to 'quill' through the
// live result.
TEST_F(SelectChecks, EditingALiveResultChangesTheTableACannedOneDoesNot) {
  {
    TSelectOutcome live = RunSelect(Db.Directory(), "SELECT Id, Name FROM Items", true);
    ASSERT_TRUE(live.Live);
    EXPECT_EQ(live.Rows.size(), 4u);
    RenameFirstRow(*live.Result, 2, "quill");
  }
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 1"), (TRows{{"quill"}}));
  {
    // ORDER BY through the index on Name still gives a live result.
    TSelectOutcome ordered = RunSelect(Db.Directory(), "SELECT Name, Id FROM Items ORDER BY Name", true);
    EXPECT_TRUE(ordered.Live);
    // Row 1 now comes last, after the other 'pen' row, which shows that the edit through the first
    // result also moved its entry in the order by Name.
    EXPECT_EQ(ordered.Rows, (TRows{{"ink", "2"}, {"pad", "3"}, {"pen", "4"}, {"quill", "1"}}));
  }
  {
    // DISTINCT makes the result canned even though a live one is asked for. With Id selected no
    // rows merge, so the first row is still the one with Id 1.
    TSelectOutcome canned = RunSelect(Db.Directory(), "SELECT DISTINCT Id, Name FROM Items", true);
    ASSERT_FALSE(canned.Live);
    RenameFirstRow(*canned.Result, 2, "brush");
    EXPECT_EQ(CursorRows(*canned.Result).front(), (std::vector<std::string>{"1", "brush"}));
  }
  // The canned result showed 'brush' after its edit, while the table keeps 'quill' from the live
  // edit.
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 1"), (TRows{{"quill"}}));
}

TEST_F(SelectChecks, PlanOfAJoin) {
  TSelectOutcome outcome = RunSelect(
      Db.Directory(),
      "SELECT a.Name, s.N FROM Items a JOIN Samples s ON a.Id = s.Grp WHERE s.N > 1", false, true);
  // Rows are compared in order, and they follow Items, the driver table: Ids 1, 2 and 3. Item 4
  // has no sample with N above 1 and drops out.
  EXPECT_EQ(outcome.Rows, (TRows{{"pen", "2"}, {"ink", "3"}, {"pad", "5"}}));
  const std::string& plan = outcome.Plan;
  for (const char* expected :
       {"Tables Involved", "Items (a) table opened shared, has 4 rows", "Result set will be canned",
        "Join Ordering", "The driver table is the Items table (a)",
        "The Items table (a) is joined to the Samples table (s) with the INNER JOIN",
        "a.Id = s.Grp", "WHERE Clause Execution", "s.N > 1",
        "to the Samples table (s) before any joins", "Join Execution",
        // No index serves s.N > 1: it waits for the join order, so the
        // smaller Items drives and the condition, with no indexed filter
        // to weigh it against, becomes a filter on Samples after that.
        "The joins are already in optimal order and cannot be optimized any further\r\n\r\n"
        "The expression:\r\n\r\ns.N > 1\r\n\r\nis UN-OPTIMIZED",
        "The expression:\r\n\r\na.Id = s.Grp\r\n\r\nis UN-OPTIMIZED\r\n",
        ">>>>> 3 rows affected in "})
    EXPECT_NE(plan.find(expected), std::string::npos) << expected;
  // The WHERE condition is wholly a filter: no row test is left.
  EXPECT_EQ(plan.find("Scan Expression Execution"), std::string::npos);
  // Prints the whole plan once if any check failed, rather than repeating it for every missing
  // fragment.
  if (HasFailure()) ADD_FAILURE() << plan;
}

// Items is declared first but has four rows against the single row of Tiny, so the optimizer makes
// Tiny the driver. NOJOINOPTIMIZE keeps the declared order. Both runs must return the same row,
// since the join order may change the plan but not the result.
TEST_F(SelectChecks, ASmallerInnerJoinedTableDrives) {
  CreateTestTable(Db.Directory(), "Tiny", {{"Id", dtInteger}, {"Tag", dtString, 5}});
  InsertTestRows(Db.Directory(), "Tiny", {{"2", "b"}});
  const std::string sql = "SELECT a.Name, t.Tag FROM Items a JOIN Tiny t ON a.Id = t.Id";
  TSelectOutcome outcome = RunSelect(Db.Directory(), sql, false, true);
  EXPECT_EQ(outcome.Rows, (TRows{{"ink", "b"}}));
  EXPECT_NE(outcome.Plan.find("Optimized Join Ordering\r\n-----------------------\r\n\r\n"
                              "The driver table is the Tiny table (t)"),
            std::string::npos)
      << outcome.Plan;
  TSelectOutcome declared = RunSelect(Db.Directory(), sql + " NOJOINOPTIMIZE", false, true);
  EXPECT_EQ(declared.Rows, (TRows{{"ink", "b"}}));
  EXPECT_EQ(declared.Plan.find("Optimized Join Ordering"), std::string::npos);
  EXPECT_NE(declared.Plan.find("due to the inclusion of the"), std::string::npos);
}

TEST_F(SelectChecks, ProgressReachesTheEndAndAnAbortStops) {
  // The callback is a lambda without captures and reaches this log only through the client data
  // pointer. The log is declared before the statement and so outlives it.
  struct TLog {
    std::vector<std::uint16_t> Percents;
    bool AbortAt50 = false;
  } log;
  TQueryStatement statement(&Db.Directory());
  statement.SetMaxNumOfRows(-1);
  statement.SetAbortProgressCallback(&log, [](TClientData c, std::uint16_t p, bool& abort) {
    auto* l = static_cast<TLog*>(c);
    l->Percents.push_back(p);
    if (l->AbortAt50 && p >= 50) abort = true;
    return true;
  });
  statement.PrepareStatement("SELECT Id FROM Items");
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  ASSERT_FALSE(log.Percents.empty());
  EXPECT_EQ(log.Percents.back(), 100);
  EXPECT_EQ(statement.RowsAffected(), 4);
  // The same prepared statement runs a second time. Clearing the list first makes the last entry
  // checked below belong to the aborted run, not to the 100 of the first.
  log.Percents.clear();
  log.AbortAt50 = true;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  // An abort ends ExecuteStatement without an exception, as an uncaught one would fail the test.
  // It shows in a row count below the table's four and in a last report other than 100.
  EXPECT_LT(statement.RowsAffected(), 4);
  EXPECT_NE(log.Percents.back(), 100);
}

// Every row of a grouped result carries the digest of its data as it
// stands (the RecordHash a caller reads), whether the groups are finished
// in a pass of their own (COUNT, AVG, an expression over aggregates) or
// stand as folded (SUM, MIN, MAX), single-row groups and those folded into
// too, and when an abort leaves the groups unfinished.
TEST_F(SelectChecks, GroupRowsCarryTheDigestOfTheirData) {
  struct TCase {
    const char* Sql;
    // 101 lies above the final report of 100, so those cases run to the end. The last case repeats
    // the statement before it with 80, which aborts at the first report of 80 or more.
    std::uint16_t AbortAt;  // the first percentage answered with an abort
  };
  const TCase cases[] = {
      {"SELECT Name, COUNT(*) FROM Items GROUP BY Name", 101},
      {"SELECT Name, SUM(Qty), MAX(Id) FROM Items GROUP BY Name", 101},
      {"SELECT Name, AVG(Qty) FROM Items GROUP BY Name", 101},
      {"SELECT Name, SUM(Qty) * 2 FROM Items GROUP BY Name", 101},
      {"SELECT Name, MIN(Qty), COUNT(Id) FROM Items GROUP BY Name HAVING COUNT(Id) > 1", 101},
      {"SELECT DISTINCT Active, COUNT(*) FROM Items GROUP BY Active", 101},
      {"SELECT Grp, COUNT(N), SUM(F) FROM Samples GROUP BY Grp", 101},
      {"SELECT Grp, COUNT(N), SUM(F) FROM Samples GROUP BY Grp", 80},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQueryStatement statement(&Db.Directory());
    statement.SetMaxNumOfRows(-1);
    // A copy that is not const, because the callback's client data pointer cannot point to a
    // member of the const case.
    std::uint16_t abortAt = c.AbortAt;
    statement.SetAbortProgressCallback(&abortAt, [](TClientData d, std::uint16_t p, bool& abort) {
      abort = p >= *static_cast<std::uint16_t*>(d);
      return true;
    });
    statement.PrepareStatement(c.Sql);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(result->RecordSize()) + 1, 0);
    int rows = 0;
    result->SetToBegin();
    while (result->GetNextRecord(row.data()) == 0) {
      ++rows;
      // Compares the digest stored in the row with one calculated anew from the row's data, so a
      // digest left over from before a group was folded or finished shows up as a difference. Both
      // are printed as text to keep a failure readable.
      EXPECT_EQ(MD5Print(TDataCursor::GetRecordHash(row.data())),
                MD5Print(result->CalcRecordHash(row.data())))
          << "row " << rows;
    }
    // Without this an empty result would pass, as the loop would compare nothing. It also requires
    // the aborted case to deliver at least one group.
    EXPECT_GT(rows, 0);
  }
}

}  // namespace
}  // namespace tarvel::testing
