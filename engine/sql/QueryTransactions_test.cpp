// The implicit transaction of INSERT ... SELECT, UPDATE and DELETE: a
// failing row in the middle leaves the table as it was, COMMIT INTERVAL
// keeps the rows of earlier intermediate commits, a caller's transaction
// decides for itself; another process sees only what was committed.

#include <gtest/gtest.h>

#include "engine/base/ErrorCodes.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TSqlTestDatabase;
using testutil::TChild;

// Ten source rows; the eighth repeats the third's value, which the target
// keeps unique.
void FillSource(TSqlTestDatabase& Db) {
  std::string script =
      "CREATE TABLE s (k INTEGER, t INTEGER); CREATE TABLE n (i INTEGER, PRIMARY KEY (i));";
  for (int k = 1; k <= 10; ++k)
    script += "INSERT INTO s VALUES (" + std::to_string(k) + ", " + std::to_string(k == 8 ? 3 : k) +
              ");";
  for (const auto& r : Db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
}

// The number of rows another process finds in table n.
int RowsSeenByAnotherProcess(TSqlTestDatabase& Db) {
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'a') return 200;
    TSqlTestDatabase other(Db);
    return static_cast<int>(other.TableRows("n").size());
  });
  child.Send('a');
  return child.Wait();
}

struct TIntervalCase {
  const char* Clause;
  std::size_t RowsKept;  // rows committed before the failing eighth row
};

class ImplicitTransaction : public ::testing::TestWithParam<TIntervalCase> {};

TEST_P(ImplicitTransaction, FailingRowRollsBackSinceTheLastCommit) {
  TSqlTestDatabase db(true);
  FillSource(db);
  const auto results =
      db.RunScript(std::string("INSERT INTO n SELECT t FROM s ") + GetParam().Clause);
  EXPECT_EQ(results[0].ErrorCode, TARVEL_KEYVIOL);
  EXPECT_FALSE(db.Directory().InTransaction());
  EXPECT_EQ(db.TableRows("n").size(), GetParam().RowsKept);
  EXPECT_EQ(RowsSeenByAnotherProcess(db), static_cast<int>(GetParam().RowsKept));
}

INSTANTIATE_TEST_SUITE_P(Intervals, ImplicitTransaction,
                         ::testing::Values(TIntervalCase{"", 0},
                                           TIntervalCase{"COMMIT INTERVAL 3", 6},
                                           TIntervalCase{"COMMIT INTERVAL 7", 7},
                                           TIntervalCase{"COMMIT INTERVAL 8", 0}));

TEST(CallersTransaction, RowsStayUntilTheCallerDecides) {
  TSqlTestDatabase db(true);
  FillSource(db);
  const auto results = db.RunScript(
      "START TRANSACTION;"
      "UPDATE s SET t = 0 WHERE k <= 4;"
      "INSERT INTO n SELECT k FROM s;"
      "ROLLBACK;"
      "START TRANSACTION;"
      "DELETE FROM s WHERE k > 5;"
      "COMMIT");
  for (const auto& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results[1].RowsAffected, 4);
  EXPECT_EQ(results[2].RowsAffected, 10);
  EXPECT_EQ(results[5].RowsAffected, 5);
  EXPECT_EQ(RowsSeenByAnotherProcess(db), 0);
  const auto rows = db.TableRows("s");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"5", "5"}));
}

}  // namespace
}  // namespace tarvel
