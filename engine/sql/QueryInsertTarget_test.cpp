// The cursor an INSERT in a transaction leaves its directory for the next
// INSERT into the same table: taken only by that, never across
// directories, and closed before anything that could find it stale or be
// kept from the table by it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::RunAll;
using testing::TSqlTestDatabase;

using TRows = std::vector<std::vector<std::string>>;

TEST(InsertTarget, LeftBetweenTheInsertsOfATransactionOnly) {
  TSqlTestDatabase db(true);
  RunAll(db, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)");
  EXPECT_FALSE(db.Directory().HasLeftover());
  RunAll(db, "START TRANSACTION; INSERT INTO t VALUES (2)");
  EXPECT_TRUE(db.Directory().HasLeftover());
  const std::size_t cursors = db.Directory().DataCursorList().size();
  RunAll(db, "INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)");
  // The next INSERTs took the cursor left instead of opening their own.
  EXPECT_EQ(db.Directory().DataCursorList().size(), cursors);
  EXPECT_TRUE(db.Directory().HasLeftover());
  RunAll(db, "COMMIT");
  EXPECT_FALSE(db.Directory().HasLeftover());
  EXPECT_EQ(db.TableRows("t"), (TRows{{"1"}, {"2"}, {"3"}, {"4"}}));
}

// The row memory an INSERT leaves with the cursor serves the next one's
// row, which starts blank: nothing of the row before reaches the columns
// the next INSERT does not name.
TEST(InsertTarget, TheNextRowStartsBlank) {
  TSqlTestDatabase db(true);
  RunAll(db,
         "CREATE TABLE t (a INTEGER, b VARCHAR(30), c INTEGER);"
         "START TRANSACTION; INSERT INTO t VALUES (1, 'a text longer than a few', 7)");
  ASSERT_TRUE(db.Directory().HasLeftover());
  RunAll(db, "INSERT INTO t (a) VALUES (2); INSERT INTO t (c, b) VALUES (9, 'x'); COMMIT");
  EXPECT_EQ(db.TableRows("t"), (TRows{{"1", "a text longer than a few", "7"},
                                      {"2", "NULL", "NULL"},
                                      {"NULL", "x", "9"}}));
}

// A table outside a transaction restricted to other tables is closed
// after each INSERT, as before: nothing holds it past the statement.
TEST(InsertTarget, NotLeftForATableOutsideTheTransaction) {
  TSqlTestDatabase db(true);
  RunAll(db,
         "CREATE TABLE t (a INTEGER); CREATE TABLE u (a INTEGER);"
         "START TRANSACTION WITH u; INSERT INTO t VALUES (1)");
  EXPECT_FALSE(db.Directory().HasLeftover());
  EXPECT_FALSE(db.Directory().DataTableExists("t", true, false));
  RunAll(db, "INSERT INTO u VALUES (1)");
  EXPECT_TRUE(db.Directory().HasLeftover());
  RunAll(db, "COMMIT");
}

// After the transaction the table is closed as if every INSERT had closed
// its cursor: another session may have it alone.
struct TEndCase {
  const char* End;
  TRows Rows;
};

class InsertTargetAtTheEnd : public ::testing::TestWithParam<TEndCase> {};

TEST_P(InsertTargetAtTheEnd, ClosedWithTheTransaction) {
  TSqlTestDatabase db(true);
  RunAll(db, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)");
  RunAll(db, std::string("START TRANSACTION; INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);") +
                 GetParam().End);
  EXPECT_FALSE(db.Directory().HasLeftover());
  EXPECT_FALSE(db.Directory().DataTableExists("t", true, false));
  TSqlTestDatabase other(db);
  EXPECT_EQ(other.TableRows("t"), GetParam().Rows);
  RunAll(other, "ALTER TABLE t ADD b INTEGER");
}

INSTANTIATE_TEST_SUITE_P(Ends, InsertTargetAtTheEnd,
                         ::testing::Values(TEndCase{"COMMIT", {{"1"}, {"2"}, {"3"}}},
                                           TEndCase{"ROLLBACK", {{"1"}}}));

// A cursor left before a rollback neither shows nor writes the rows rolled
// back: the next transaction's INSERTs go to the table as it stands.
TEST(InsertTarget, RollbackLeavesNothingToTheNextTransaction) {
  TSqlTestDatabase db(true);
  RunAll(db,
         "CREATE TABLE t (a INTEGER, PRIMARY KEY (a));"
         "START TRANSACTION; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); ROLLBACK;"
         "START TRANSACTION; INSERT INTO t VALUES (2); INSERT INTO t VALUES (3)");
  EXPECT_EQ(RunAll(db, "SELECT COUNT(*), MIN(a) FROM t")[0].Rows, (TRows{{"2", "2"}}));
  RunAll(db, "INSERT INTO t VALUES (4); COMMIT");
  TSqlTestDatabase other(db);
  EXPECT_EQ(other.TableRows("t"), (TRows{{"2"}, {"3"}, {"4"}}));
}

// A statement that has the table alone in the transaction is not kept
// from it by the cursor left.
TEST(InsertTarget, ExclusiveUseOfTheTableInTheTransaction) {
  TSqlTestDatabase db(true);
  RunAll(db,
         "CREATE TABLE t (a INTEGER);"
         "START TRANSACTION; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
  EXPECT_EQ(RunAll(db, "SELECT a FROM t EXCLUSIVE")[0].Rows, (TRows{{"1"}, {"2"}}));
  RunAll(db, "INSERT INTO t VALUES (3); INSERT INTO t VALUES (4); COMMIT");
  EXPECT_EQ(db.TableRows("t"), (TRows{{"1"}, {"2"}, {"3"}, {"4"}}));
}

// DROP and CREATE end the transaction; the INSERTs after them, in a new
// one, go to the new table of the name.
TEST(InsertTarget, DropAndCreateOfTheNameTakesTheNewTable) {
  TSqlTestDatabase db(true);
  RunAll(db,
         "CREATE TABLE t (a INTEGER);"
         "START TRANSACTION; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"
         "DROP TABLE t; CREATE TABLE t (b CHAR(3), a INTEGER);"
         "START TRANSACTION; INSERT INTO t VALUES ('x', 7); INSERT INTO t VALUES ('y', 8); COMMIT");
  EXPECT_EQ(db.TableRows("t"), (TRows{{"x", "7"}, {"y", "8"}}));
}

// Each directory (here of its own session and folder) keeps its own: the
// INSERTs into tables of one name, alternating between them, each reach
// their own table.
TEST(InsertTarget, EachDirectoryTakesItsOwn) {
  TSqlTestDatabase first(true);
  TSqlTestDatabase second(true);
  RunAll(first, "CREATE TABLE t (a INTEGER); START TRANSACTION");
  RunAll(second, "CREATE TABLE t (a INTEGER); START TRANSACTION");
  for (int i = 1; i <= 3; ++i) {
    RunAll(first, "INSERT INTO t VALUES (" + std::to_string(i) + ")");
    RunAll(second, "INSERT INTO t VALUES (" + std::to_string(10 * i) + ")");
  }
  RunAll(second, "ROLLBACK");
  RunAll(first, "INSERT INTO t VALUES (4); COMMIT");
  EXPECT_EQ(first.TableRows("t"), (TRows{{"1"}, {"2"}, {"3"}, {"4"}}));
  EXPECT_EQ(second.TableRows("t"), TRows{});
}

// A session that ends in a transaction rolls it back and closes the cursor
// left with its directory.
TEST(InsertTarget, ClosedWithTheSession) {
  TSqlTestDatabase db(true);
  RunAll(db, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)");
  {
    TSqlTestDatabase user(db);
    RunAll(user, "START TRANSACTION; INSERT INTO t VALUES (2); INSERT INTO t VALUES (3)");
    ASSERT_TRUE(user.Directory().HasLeftover());
  }
  EXPECT_EQ(db.TableRows("t"), (TRows{{"1"}}));
  RunAll(db, "ALTER TABLE t ADD b INTEGER");
}

}  // namespace
}  // namespace tarvel
