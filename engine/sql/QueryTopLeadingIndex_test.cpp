// TOP results ordered first by a column that leads an index: the source is
// read in that index and reading stops once the kept rows cannot change.
// Each query runs on two tables with the same rows in the same order, one
// without indexes (every row read and kept in order) and one with indexes,
// and the results must be the same row for row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryItems.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/QueryTables_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

constexpr int kTableRows = 240;

class TopLeadingIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string script;
    for (const char* table : {"Plain", "Indexed"})
      script += std::string("CREATE TABLE ") + table +
                " (Id INTEGER, B INTEGER, C VARCHAR(12), D INTEGER);";
    script +=
        "CREATE INDEX ByB ON Indexed (B);"
        "CREATE INDEX ByBDown ON Indexed (B DESC);"
        "CREATE INDEX ByC ON Indexed (C);"
        "CREATE NOCASE INDEX ByCNoCase ON Indexed (C);"
        "CREATE INDEX ByDB ON Indexed (D, B);";
    // Few distinct B values (many rows equal on the leading key), some
    // NULLs, texts differing in case only, D nearly unique.
    std::uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7fff;
    };
    const char* words[] = {"ana", "Ana", "bob", "BOB", "cid", "dora", "eva", "Eva"};
    std::string rows;
    for (int id = 1; id <= kTableRows; ++id) {
      const unsigned r = next();
      const std::string b = r % 17 == 0 ? "NULL" : std::to_string(r % 9);
      const std::string c = r % 23 == 0 ? "NULL" : std::string("'") + words[next() % 8] + "'";
      const std::string d = std::to_string(next() % 200);
      rows += "(" + std::to_string(id) + ", " + b + ", " + c + ", " + d + ")";
    }
    for (const char* table : {"Plain", "Indexed"}) {
      script += "START TRANSACTION;";
      for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = rows.find(')', at) + 1;
        script += std::string("INSERT INTO ") + table + " VALUES " + rows.substr(at, end - at) + ";";
        at = end;
      }
      script += "COMMIT;";
    }
    for (const TScriptResult& result : Db.RunScript(script))
      ASSERT_EQ(result.Error, "") << result.Statement;
  }

  static std::string On(std::string Sql, const std::string& Table) {
    for (std::size_t at; (at = Sql.find("{t}")) != std::string::npos;) Sql.replace(at, 3, Table);
    return Sql;
  }

  static std::int64_t RecordsRead(const TSelectOutcome& Outcome) {
    return Outcome.Statement->DataQuery()->FSourceTables.front()->FRecordsRead;
  }

  TSqlTestDatabase Db{true};
};

TEST_F(TopLeadingIndex, ResultsMatchTheRowsKeptWithoutTheIndex) {
  struct TCase {
    const char* Sql;
    bool Leading;  // false: read as before (no index or one for the whole order)
  };
  const TCase cases[] = {
      // Equal leading keys refined by the next column, and rows equal on
      // the whole order (told apart by Id, the one read first first).
      {"SELECT Id, B, C FROM {t} ORDER BY B, C TOP 10", true},
      {"SELECT Id, B FROM {t} ORDER BY B TOP 5", false},
      {"SELECT Id, B FROM {t} ORDER BY B TOP 1", false},
      {"SELECT Id, B, D FROM {t} ORDER BY B, D DESC TOP 12", true},
      // Descending leading column: the descending index serves it.
      {"SELECT Id, B, D FROM {t} ORDER BY B DESC, D TOP 7", true},
      {"SELECT Id, B, C FROM {t} ORDER BY B DESC, C DESC TOP 30", true},
      // NULLs lead the ascending order and end the descending one (no
      // index leads with C descending: every row is read).
      {"SELECT Id, C FROM {t} ORDER BY C, Id TOP 25", true},
      {"SELECT Id, C FROM {t} ORDER BY C DESC, Id DESC TOP 40", false},
      // Texts without regard to case: the NOCASE index leads.
      {"SELECT Id, C FROM {t} ORDER BY C, Id NOCASE TOP 50", true},
      // Conditions read with every row.
      {"SELECT Id, B, C FROM {t} WHERE C LIKE '%a%' ORDER BY B, Id TOP 8", true},
      {"SELECT Id, B, D FROM {t} WHERE Id > 150 ORDER BY B DESC, Id TOP 9", true},
      {"SELECT Id, B FROM {t} WHERE Id < 60 ORDER BY B, Id TOP 3", true},
      // Conditions matching nothing, TOP 0 and TOP past the table's end.
      {"SELECT Id, B FROM {t} WHERE Id > 500 ORDER BY B, Id TOP 4", true},
      {"SELECT Id, B FROM {t} ORDER BY B, Id TOP 0", true},
      {"SELECT Id, B, C, D FROM {t} ORDER BY B, C, D, Id TOP 1000", true},
      {"SELECT Id, B, C, D FROM {t} ORDER BY B DESC, C TOP 240", true},
      // Expression columns beside the ordered ones.
      {"SELECT Id, B, B * 2 + D, C FROM {t} ORDER BY B, C TOP 6", true},
      // An index led by D serves the first column D.
      {"SELECT Id, D, B FROM {t} ORDER BY D, Id DESC TOP 11", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSelectOutcome plain = RunSelect(Db, On(c.Sql, "Plain"));
    const TSelectOutcome indexed = RunSelect(Db, On(c.Sql, "Indexed"));
    EXPECT_EQ(indexed.Statement->DataQuery()->FReadInLeadingIndex, c.Leading);
    EXPECT_EQ(indexed.Rows, plain.Rows);
  }
}

TEST_F(TopLeadingIndex, ReadingStopsOnceTheKeptRowsAreSettled) {
  // B takes nine values over 240 rows: the first ones hold about 27 rows
  // each, so a TOP 3 in B order reads one leading key's rows and the next.
  const TSelectOutcome top = RunSelect(Db, "SELECT Id, B FROM Indexed ORDER BY B, Id TOP 3");
  ASSERT_TRUE(top.Statement->DataQuery()->FReadInLeadingIndex);
  EXPECT_EQ(top.Rows.size(), 3u);
  EXPECT_LT(RecordsRead(top), kTableRows / 3);
  // Without TOP every row is read.
  const TSelectOutcome all = RunSelect(Db, "SELECT Id, B FROM Indexed ORDER BY B, Id");
  EXPECT_FALSE(all.Statement->DataQuery()->FReadInLeadingIndex);
  EXPECT_EQ(RecordsRead(all), kTableRows);
}

TEST_F(TopLeadingIndex, ConditionsServedByAnIndexKeepTheirOwnReading) {
  // D > 190 is read through the index led by D, a handful of rows; reading
  // in B order would walk every key for them.
  const std::string query = "SELECT Id, B, D FROM {t} WHERE D > 190 ORDER BY B, Id TOP 2";
  const TSelectOutcome indexed = RunSelect(Db, On(query, "Indexed"));
  EXPECT_FALSE(indexed.Statement->DataQuery()->FReadInLeadingIndex);
  EXPECT_EQ(indexed.Rows, RunSelect(Db, On(query, "Plain")).Rows);
}

// Conditions no index serves that turn away most rows: past a share of
// the table the reading places them as filters and goes on past the last
// key it visited; the rows kept are those of a reading without the index,
// none twice and none skipped where the reading went on.
TEST_F(TopLeadingIndex, ConditionsTurningAwayManyRowsBecomeFiltersOnTheWay) {
  const char* cases[] = {
      "SELECT Id, B, C FROM {t} WHERE Id > 200 ORDER BY B, Id TOP 15",
      "SELECT Id, B, C FROM {t} WHERE Id > 100 ORDER BY B, C TOP 30",
      "SELECT Id, B, D FROM {t} WHERE Id - D > 150 ORDER BY B DESC, Id TOP 20",
      "SELECT Id, B, C FROM {t} WHERE C LIKE '%v%' ORDER BY B DESC, Id TOP 12",
      "SELECT Id, B, C FROM {t} WHERE C LIKE '%o%' AND Id > 60 ORDER BY C, Id TOP 25",
      "SELECT Id, B FROM {t} WHERE Id > 230 ORDER BY B, Id TOP 40",
  };
  for (const char* sql : cases) {
    SCOPED_TRACE(sql);
    const TSelectOutcome plain = RunSelect(Db, On(sql, "Plain"));
    const TSelectOutcome indexed = RunSelect(Db, On(sql, "Indexed"));
    EXPECT_TRUE(indexed.Statement->DataQuery()->FReadInLeadingIndex);
    EXPECT_EQ(indexed.Rows, plain.Rows);
  }
  // Nothing matches: the filters leave no record to read past them.
  const TSelectOutcome none = RunSelect(Db, "SELECT Id, B FROM Indexed WHERE Id > 500 ORDER BY B, Id TOP 4");
  EXPECT_TRUE(none.Rows.empty());
  EXPECT_LT(RecordsRead(none), kTableRows / 2);
}

TEST_F(TopLeadingIndex, AStatementRunAgainReadsInTheIndexAgain) {
  auto statement = Db.Prepare("SELECT Id, B FROM Indexed ORDER BY B, Id TOP 4");
  statement->SetMaxNumOfRows(-1);
  const auto expected = RunSelect(Db, "SELECT Id, B FROM Plain ORDER BY B, Id TOP 4").Rows;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(statement->DataQuery()->FReadInLeadingIndex);
    EXPECT_EQ(CursorRows(*result), expected);
  }
}

}  // namespace
}  // namespace tarvel::testing
