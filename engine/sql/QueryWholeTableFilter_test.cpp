// A SELECT of one table that no index serves reads the table to its end:
// its WHERE conditions become one filter, built by one pass over the
// records in runs, and only the records it lets through are read one at a
// time, in the order the table is read in. The rows, and the order of
// rows equal on ORDER BY, are those of reading every record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryItems.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/QueryTables_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

struct TLine {
  std::int32_t Id, Day, Kind;
  std::string Item;
};

constexpr std::int32_t kLines = 600;

class WholeTableFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string script =
        "CREATE TABLE Lines (Id INTEGER, Day INTEGER, Kind INTEGER, Item VARCHAR(10), "
        "PRIMARY KEY (Id));START TRANSACTION;";
    // Inserted in an order unlike the key's; few days, so that many rows
    // tie on Day.
    for (std::int32_t n = 0; n < kLines; ++n) {
      const std::int32_t id = (n * 389) % kLines + 1;
      TLine line{id, id % 7, id % 5, "I" + std::to_string(id % 40)};
      Model.push_back(line);
      script += "INSERT INTO Lines VALUES (" + std::to_string(line.Id) + ", " +
                std::to_string(line.Day) + ", " + std::to_string(line.Kind) + ", '" + line.Item +
                "');";
    }
    script += "COMMIT;";
    for (const TScriptResult& result : Db.RunScript(script))
      ASSERT_EQ(result.Error, "") << result.Statement;
  }

  // The rows Pick selects, by Day descending, ties in the order the table
  // is read in (the records' order).
  TRows Expected(const std::function<bool(const TLine&)>& Pick) const {
    std::vector<TLine> picked;
    for (const TLine& line : Model)
      if (Pick(line)) picked.push_back(line);
    std::stable_sort(picked.begin(), picked.end(),
                     [](const TLine& A, const TLine& B) { return A.Day > B.Day; });
    TRows rows;
    for (const TLine& line : picked)
      rows.push_back({std::to_string(line.Id), std::to_string(line.Day), line.Item});
    return rows;
  }

  static std::int64_t RecordsRead(const TSelectOutcome& Outcome) {
    return Outcome.Statement->DataQuery()->FSourceTables.front()->FRecordsRead;
  }

  TSqlTestDatabase Db{true};
  std::vector<TLine> Model;
};

TEST_F(WholeTableFilter, RowsAndTheirOrderAreThoseOfReadingEveryRecord) {
  struct TCase {
    const char* Where;
    std::function<bool(const TLine&)> Pick;
  };
  const TCase cases[] = {
      {"Item = 'I7'", [](const TLine& L) { return L.Item == "I7"; }},
      {"(Item = 'I3') AND (Kind IN (1, 2)) AND (Day BETWEEN 2 AND 5)",
       [](const TLine& L) { return L.Item == "I3" && (L.Kind == 1 || L.Kind == 2) && L.Day >= 2 && L.Day <= 5; }},
      {"(Kind = 4 OR Item = 'I11') AND Id > 300",
       [](const TLine& L) { return (L.Kind == 4 || L.Item == "I11") && L.Id > 300; }},
      {"Item = 'none'", [](const TLine&) { return false; }},
      // A condition of the other rows' values is tested on each row read.
      {"Item = 'I11' AND Kind IN (SELECT Kind FROM Lines WHERE Id < 3)",
       [](const TLine& L) { return L.Item == "I11" && (L.Kind == 1 || L.Kind == 2); }},
  };
  for (const TCase& c : cases) {
    const std::string sql = std::string("SELECT Id, Day, Item FROM Lines WHERE ") + c.Where +
                            " ORDER BY Day DESC";
    SCOPED_TRACE(sql);
    const TSelectOutcome outcome = RunSelect(Db, sql);
    const TRows expected = Expected(c.Pick);
    EXPECT_EQ(outcome.Rows, expected);
    // The records read one at a time are those the filter let through.
    EXPECT_LE(RecordsRead(outcome), static_cast<std::int64_t>(expected.size()) + 1);
  }
}

// A statement run again with another parameter builds its filter anew.
TEST_F(WholeTableFilter, AStatementRunAgainFiltersByItsNewParameter) {
  auto statement = Db.Prepare("SELECT Id, Day, Item FROM Lines WHERE Item = ? ORDER BY Day DESC");
  statement->SetMaxNumOfRows(-1);
  for (const char* item : {"I4", "I21", "I4"}) {
    SCOPED_TRACE(item);
    char value[11] = {};
    std::snprintf(value, sizeof value, "%s", item);
    TParameterBlock block;
    block.Add(dtString, 0, 11, true, value, sizeof value);
    statement->SetStatementParameters(1, block.Pointers().data(), block.Buffer.data(), block.LongValues);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    const std::string wanted = item;
    EXPECT_EQ(CursorRows(*result), Expected([&](const TLine& L) { return L.Item == wanted; }));
  }
}

}  // namespace
}  // namespace tarvel::testing
