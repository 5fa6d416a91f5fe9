// INSERT, UPDATE and DELETE through SQL: rows affected, the values stored,
// joins, the implicit transaction and its commit interval.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ScopedSetting_testutil.h"
#include "engine/base/MD5.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TScriptResult;
using testing::TSqlTestDatabase;
using TRows = std::vector<std::vector<std::string>>;

std::vector<std::int32_t> Affected(const std::vector<TScriptResult>& Results) {
  std::vector<std::int32_t> rows;
  for (const TScriptResult& r : Results) {
    EXPECT_EQ(r.Error, "") << r.Statement;
    rows.push_back(r.RowsAffected);
  }
  return rows;
}


TEST(DataChanges, InsertValuesStoresConvertedValues) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (k INTEGER, name VARCHAR(5), amount DECIMAL(10,2), day DATE);"
      "INSERT INTO t (name, k, amount, day) VALUES ('abcdefgh', 7, 2 + 0.5, '2026-12-12')");
  ASSERT_EQ(results[1].Error, "");
  EXPECT_EQ(results[1].RowsAffected, 1);
  EXPECT_EQ(db.TableRows("t"), (TRows{{"7", "abcde", "2.50", "2026-12-12"}}));
}

// Without a column list the values fill the table's columns in their
// order, also after columns were dropped and added.
TEST(DataChanges, InsertWithoutColumnListFillsTheColumnsInOrder) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER, b VARCHAR(5), c DATE, d DECIMAL(8,2));"
      "INSERT INTO t VALUES (1, 'x', '2026-12-01', 1.5);"
      "ALTER TABLE t DROP b, ADD e VARCHAR(3);"
      "INSERT INTO t VALUES (2, '2026-12-02', 2.25, 'abcd');"
      "SELECT a, c, d, e FROM t ORDER BY a");
  for (const auto& r : results) ASSERT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results.back().Rows, (TRows{{"1", "2026-12-01", "1.50", "NULL"},
                                        {"2", "2026-12-02", "2.25", "abc"}}));
}

// Without a column list each value is still checked against its column's
// type (a date text becomes a date) and a count that does not match is
// refused where the list of columns would have stood, before anything is
// written; also in a column whose number is not its position.
TEST(DataChanges, InsertWithoutColumnListChecksEachValueAgainstItsColumn) {
  struct TCase {
    const char* Insert;
    const char* Error;
  };
  const TCase cases[] = {
      {"INSERT INTO t VALUES (1, 'x', '2026-12-01', 2)", ""},
      {"INSERT INTO t VALUES (1, 'x')",
       "SQL parsing error - The number of columns must match match the number of values"
       " in INSERT SQL statement at line 1, column 15"},
      {"INSERT INTO t VALUES ('x', 'x', '2026-12-01', 2)",
       "SQL parsing error - Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
       "Currency, Float, or BCD expression but instead found 'x' in INSERT SQL statement at "
       "line 1, column 23"},
      {"INSERT INTO t VALUES (1, 'x', 'diciembre', 2)",
       "SQL parsing error - Expected NULL, Date, Time, or Timestamp expression but instead "
       "found 'diciembre' in INSERT SQL statement at line 1, column 31"},
      {"INSERT INTO t VALUES (1, 'x', '2026-12-01', 'y')",
       "SQL parsing error - Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
       "Currency, Float, or BCD expression but instead found 'y' in INSERT SQL statement at "
       "line 1, column 45"},
      {"INSERT INTO t VALUES (1, 'x', 5, 2)",
       "SQL parsing error - Expected NULL, Date, or Timestamp expression but instead found 5 in "
       "INSERT SQL statement at line 1, column 31"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Insert);
    TSqlTestDatabase db(true);
    const auto results = db.RunScript(
        "CREATE TABLE t (a INTEGER, b VARCHAR(5), z INTEGER, c DATE, d INTEGER);"
        "ALTER TABLE t DROP z;" + std::string(c.Insert) + ";SELECT COUNT(*) FROM t");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[2].Error, c.Error);
    EXPECT_EQ(results[3].Rows, (TRows{{*c.Error == 0 ? "1" : "0"}}));
  }
}

TEST(DataChanges, UpdateAndDeleteCountTheirRows) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (k INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (k));"
      "INSERT INTO t VALUES (1, 10, 100);"
      "INSERT INTO t VALUES (2, 20, 200);"
      "INSERT INTO t VALUES (3, 30, 300);"
      // Values see the row as it was: a and b change places.
      "UPDATE t SET a = b, b = a WHERE k >= 2;"
      "UPDATE t SET a = a + 1 WHERE k > 10;"
      "DELETE FROM t WHERE a = 200 OR k = 1;"
      "SELECT k, a, b FROM t");
  EXPECT_EQ(Affected(results), (std::vector<std::int32_t>{0, 1, 1, 1, 2, 0, 2, 1}));
  EXPECT_EQ(results.back().Rows, (TRows{{"3", "300", "30"}}));
}

TEST(DataChanges, UpdateChangesEachRecordOnceWhenItsKeyMoves) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (k INTEGER, PRIMARY KEY (k));"
      "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);"
      "UPDATE t SET k = k + 10 WHERE k >= 2;"
      "SELECT k FROM t ORDER BY k");
  EXPECT_EQ(results[4].Error, "");
  EXPECT_EQ(results[4].RowsAffected, 2);
  EXPECT_EQ(results[5].Rows, (TRows{{"1"}, {"12"}, {"13"}}));
}

// Conditions no index serves are tested on each row as it is read: each
// row is judged by its own values, with the null rules, the short circuits
// of AND and OR and the comparisons of mixed types.
struct TRowConditionCase {
  const char* Condition;
  std::int32_t Deleted;
  TRows Kept;
  friend void PrintTo(const TRowConditionCase& c, std::ostream* os) { *os << c.Condition; }
};

class RowConditions : public ::testing::TestWithParam<TRowConditionCase> {
 protected:
  // Five rows of t, keys 1 to 5, then the statement and a query.
  static std::string Script(const std::string& Statement, const std::string& Query) {
    return "CREATE TABLE t (k INTEGER, a INTEGER, f FLOAT, s VARCHAR(10));"
           "INSERT INTO t VALUES (1, 5, 1.5, 'apple');"
           "INSERT INTO t (k, f, s) VALUES (2, 2.5, 'banana');"
           "INSERT INTO t (k, a) VALUES (3, 7);"
           "INSERT INTO t VALUES (4, 10, 10.0, 'cherry');"
           "INSERT INTO t VALUES (5, 0, -1.0, 'apricot');" +
           Statement + ";" + Query;
  }
};

TEST_P(RowConditions, DeleteTheRowsThatPass) {
  const TRowConditionCase& c = GetParam();
  TSqlTestDatabase db(true);
  const auto results =
      db.RunScript(Script("DELETE FROM t WHERE " + std::string(c.Condition), "SELECT k FROM t ORDER BY k"));
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[6].Error, "");
  EXPECT_EQ(results[6].RowsAffected, c.Deleted);
  EXPECT_EQ(results[7].Rows, c.Kept);
}

// UPDATE judges each row by the same rules as it reads the records of its
// table in physical order: the rows that pass are those DELETE removes.
TEST_P(RowConditions, UpdateTheRowsThatPass) {
  const TRowConditionCase& c = GetParam();
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(Script("UPDATE t SET k = k + 100 WHERE " + std::string(c.Condition),
                                           "SELECT k FROM t WHERE k < 100 ORDER BY k"));
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[6].Error, "");
  EXPECT_EQ(results[6].RowsAffected, c.Deleted);
  EXPECT_EQ(results[7].Rows, c.Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, RowConditions,
    ::testing::Values(
        TRowConditionCase{"a > 4 AND f < 5", 1, {{"2"}, {"3"}, {"4"}, {"5"}}},
        TRowConditionCase{"a IS NULL OR f IS NULL", 2, {{"1"}, {"4"}, {"5"}}},
        TRowConditionCase{"a BETWEEN 5 AND 7", 2, {{"2"}, {"4"}, {"5"}}},
        TRowConditionCase{"s LIKE 'ap%'", 2, {{"2"}, {"3"}, {"4"}}},
        // A comparison with NULL is false, so its negation holds.
        TRowConditionCase{"a NOT IN (0, 10)", 3, {{"4"}, {"5"}}},
        TRowConditionCase{"a = f", 1, {{"1"}, {"2"}, {"3"}, {"5"}}},
        TRowConditionCase{"NOT (a < 7)", 3, {{"1"}, {"5"}}},
        TRowConditionCase{"k + a > 10", 1, {{"1"}, {"2"}, {"3"}, {"5"}}},
        TRowConditionCase{"a < 6 OR s = 'cherry'", 3, {{"2"}, {"3"}}},
        TRowConditionCase{"1 = 0", 0, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}}));

// The row test reads each kind of column of its table's current row as
// the table stores it: strings that fill their column, NULLs, floats,
// dates, booleans, memos (read through the cursor), the record number,
// integers of each width and sign, on a plain and an enciphered table; an
// UPDATE alone reads row after row, one in a transaction reads the
// table's records in place, where comparisons of integer columns with
// constants, alone or joined by AND, judge a record by its bytes first:
// the rows are the same, with the NULL rules of the typed comparisons and
// the constant on either side.
struct TColumnReadCase {
  const char* Condition;
  TRows Changed;
  friend void PrintTo(const TColumnReadCase& c, std::ostream* os) { *os << c.Condition; }
};

class ColumnReads
    : public ::testing::TestWithParam<std::tuple<TColumnReadCase, bool, bool>> {};

TEST_P(ColumnReads, UpdateTheRowsThatPass) {
  const auto& [c, enciphered, inTransaction] = GetParam();
  TSqlTestDatabase db(true);
  db.Session().AddPassword("clave");
  const std::string update = "UPDATE t SET k = k + 100 WHERE " + std::string(c.Condition);
  const auto results = db.RunScript(
      std::string("CREATE TABLE t (k INTEGER, s VARCHAR(8), f FLOAT, d DATE, b BOOLEAN, m MEMO, "
                  "si SMALLINT, w WORD, i INTEGER, l LARGEINT") +
      (enciphered ? ", ENCRYPTED WITH 'clave');" : ");") +
      "INSERT INTO t VALUES (1, 'uno', 1.5, '2026-01-02', TRUE, 'alpha', -5, 5, -2147483647, "
      "-9000000000);"
      "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
      "INSERT INTO t VALUES (3, '', -2.0, '2026-12-31', FALSE, 'beta', 300, 65535, 2147483647, "
      "9000000000);"
      "INSERT INTO t VALUES (4, 'cuatro12', 0, '2025-06-15', TRUE, 'alphabet', 0, 0, 0, 0);" +
      (inTransaction ? "START TRANSACTION;" + update + ";COMMIT;" : update + ";") +
      "SELECT k FROM t WHERE k > 100 ORDER BY k");
  for (const TScriptResult& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results.back().Rows, c.Changed);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnReads,
    ::testing::Combine(
        ::testing::Values(
            TColumnReadCase{"s = 'cuatro12'", {{"104"}}},
            TColumnReadCase{"s IS NULL", {{"102"}, {"103"}}},
            // Texts are ordered without regard to NULL: a NULL one is empty.
            TColumnReadCase{"s < 'v'", {{"101"}, {"102"}, {"103"}, {"104"}}},
            TColumnReadCase{"s > 'd'", {{"101"}}},
            TColumnReadCase{"f < 0", {{"103"}}},
            TColumnReadCase{"k + f > 2", {{"101"}, {"104"}}},
            TColumnReadCase{"d >= '2026-01-01'", {{"101"}, {"103"}}},
            TColumnReadCase{"b = TRUE", {{"101"}, {"104"}}},
            TColumnReadCase{"m = 'beta'", {{"103"}}},
            TColumnReadCase{"m LIKE 'alpha%' AND s IS NOT NULL", {{"101"}, {"104"}}},
            TColumnReadCase{"RecordID = 3", {{"103"}}},
            TColumnReadCase{"RecordID > 1 AND k <> 3", {{"102"}, {"104"}}},
            TColumnReadCase{"si < 0", {{"101"}}},
            TColumnReadCase{"0 > si", {{"101"}}},
            TColumnReadCase{"si >= 0", {{"103"}, {"104"}}},
            TColumnReadCase{"300 <= si", {{"103"}}},
            // NULL equals only NULL: a NULL column differs from 0.
            TColumnReadCase{"si <> 0", {{"101"}, {"102"}, {"103"}}},
            TColumnReadCase{"si = 0", {{"104"}}},
            TColumnReadCase{"w >= 65535", {{"103"}}},
            TColumnReadCase{"w > 4 AND w < 6", {{"101"}}},
            TColumnReadCase{"i > 2147483646", {{"103"}}},
            TColumnReadCase{"i < -2147483646", {{"101"}}},
            TColumnReadCase{"i >= 0 AND i < 1", {{"104"}}},
            TColumnReadCase{"l > 8999999999", {{"103"}}},
            TColumnReadCase{"l < 1 AND l > -1", {{"104"}}},
            TColumnReadCase{"k >= 2 AND k < 4 AND l >= 0", {{"103"}}},
            TColumnReadCase{"k = 2 AND i = NULL", {{"102"}}},
            TColumnReadCase{"i <> 0 AND si > 0", {{"103"}}},
            TColumnReadCase{"k > 3 OR si < 0", {{"101"}, {"104"}}},
            TColumnReadCase{"k < 3 AND si + 0 < 1", {{"101"}}}),
        ::testing::Bool(), ::testing::Bool()));

TEST(DataChanges, UpdateTestsEachRowOnItsOwnValues) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (k INTEGER, a INTEGER);"
      "INSERT INTO t VALUES (1, 5); INSERT INTO t VALUES (2, 9);"
      "INSERT INTO t VALUES (3, 7); INSERT INTO t VALUES (4, 1);"
      "UPDATE t SET a = a + 3 WHERE a < 8 AND k <> 4;"
      "UPDATE t SET a = 0 WHERE a = 10 OR a = 1;"
      "SELECT k, a FROM t ORDER BY k");
  EXPECT_EQ(Affected(results), (std::vector<std::int32_t>{0, 1, 1, 1, 1, 2, 2, 4}));
  EXPECT_EQ(results.back().Rows, (TRows{{"1", "8"}, {"2", "9"}, {"3", "0"}, {"4", "0"}}));
}

TEST(DataChanges, UpdateAndDeleteWithJoins) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE orders (id INTEGER, cust INTEGER, total INTEGER);"
      "CREATE TABLE customer (id INTEGER, rate INTEGER, region VARCHAR(5));"
      "INSERT INTO orders VALUES (1, 1, 10); INSERT INTO orders VALUES (2, 2, 20);"
      "INSERT INTO orders VALUES (3, 1, 30); INSERT INTO orders VALUES (4, 3, 40);"
      "INSERT INTO customer VALUES (1, 2, 'N'); INSERT INTO customer VALUES (2, 3, 'S');"
      "UPDATE orders SET total = total * c.rate FROM orders INNER JOIN customer c "
      "ON orders.cust = c.id WHERE c.region = 'N';"
      "DELETE FROM orders, customer WHERE orders.cust = customer.id "
      "AND customer.region = 'S';"
      "SELECT id, total FROM orders ORDER BY id");
  for (const auto& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  ASSERT_EQ(results.size(), 11u);
  EXPECT_EQ(results[8].RowsAffected, 2);
  EXPECT_EQ(results[9].RowsAffected, 1);
  EXPECT_EQ(results[10].Rows, (TRows{{"1", "20"}, {"3", "60"}, {"4", "40"}}));
}

// Orders 1..4 (order 4's customer is missing), customers 1 and 2 (1 twice:
// two rows join order 1 and 3), regions N only (customer 2's S is missing).
const char kOuterJoinTables[] =
    "CREATE TABLE orders (id INTEGER, cust INTEGER, total INTEGER, PRIMARY KEY (id));"
    "CREATE TABLE customer (id INTEGER, rate INTEGER, region VARCHAR(5));"
    "CREATE TABLE region (code VARCHAR(5), name VARCHAR(10));"
    "INSERT INTO orders VALUES (1, 1, 10); INSERT INTO orders VALUES (2, 2, 20);"
    "INSERT INTO orders VALUES (3, 1, 30); INSERT INTO orders VALUES (4, 3, 40);"
    "INSERT INTO customer VALUES (1, 2, 'N'); INSERT INTO customer VALUES (2, 3, 'S');"
    "INSERT INTO customer VALUES (1, 5, 'N');"
    "INSERT INTO region VALUES ('N', 'North')";

struct TOuterJoinCase {
  const char* Statement;
  std::int32_t RowsAffected;
  TRows Orders;  // id, total after the statement, by id
};

class OuterJoinChanges : public ::testing::TestWithParam<TOuterJoinCase> {};

TEST_P(OuterJoinChanges, ChangeTheRowsOfTheDrivingTable) {
  TSqlTestDatabase db(true);
  for (const auto& r : db.RunScript(kOuterJoinTables)) ASSERT_EQ(r.Error, "") << r.Statement;
  const auto results =
      db.RunScript(std::string(GetParam().Statement) + "; SELECT id, total FROM orders ORDER BY id");
  ASSERT_EQ(results[0].Error, "");
  EXPECT_EQ(results[0].RowsAffected, GetParam().RowsAffected);
  EXPECT_EQ(results[1].Rows, GetParam().Orders);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OuterJoinChanges,
    ::testing::Values(
        // The order without a customer is a row of the join, its customer blank.
        TOuterJoinCase{"DELETE FROM orders LEFT OUTER JOIN customer c ON orders.cust = c.id "
                       "WHERE c.id IS NULL",
                       1, TRows{{"1", "10"}, {"2", "20"}, {"3", "30"}}},
        // A DELETE removes each driving row once, however many rows join it.
        TOuterJoinCase{"DELETE FROM orders LEFT JOIN customer c ON orders.cust = c.id "
                       "WHERE c.region = 'N'",
                       2, TRows{{"2", "20"}, {"4", "40"}}},
        TOuterJoinCase{"UPDATE orders SET total = 0 FROM orders LEFT JOIN customer c "
                       "ON orders.cust = c.id WHERE c.region IS NULL",
                       1, TRows{{"1", "10"}, {"2", "20"}, {"3", "30"}, {"4", "0"}}},
        // A condition on the joined table inside ON leaves every order in
        // the join: order 2 finds no customer of region N.
        TOuterJoinCase{"UPDATE orders SET total = total + 1 FROM orders LEFT JOIN customer c "
                       "ON orders.cust = c.id AND c.region = 'S' WHERE c.id IS NULL",
                       3, TRows{{"1", "11"}, {"2", "20"}, {"3", "31"}, {"4", "41"}}},
        // Values read the joined row; each joined combination changes the
        // row again (1 and 3 twice: rates 2 then 5).
        TOuterJoinCase{"UPDATE orders SET total = total * c.rate FROM orders LEFT JOIN customer c "
                       "ON orders.cust = c.id WHERE c.id IS NOT NULL",
                       5, TRows{{"1", "100"}, {"2", "60"}, {"3", "300"}, {"4", "40"}}},
        // Two outer joins in a chain: orders whose customer's region is unknown.
        TOuterJoinCase{"DELETE FROM orders LEFT JOIN customer c ON orders.cust = c.id "
                       "LEFT JOIN region r ON c.region = r.code WHERE r.code IS NULL",
                       2, TRows{{"1", "10"}, {"3", "30"}}},
        // The changed table joined to itself: orders no other order shares
        // a customer with.
        TOuterJoinCase{"DELETE FROM orders LEFT JOIN orders o2 ON orders.cust = o2.cust "
                       "AND orders.id <> o2.id WHERE o2.id IS NULL",
                       2, TRows{{"1", "10"}, {"3", "30"}}},
        // Joined rows are read as they stand: order 3 meets order 1 changed.
        TOuterJoinCase{"UPDATE orders SET total = o2.total FROM orders LEFT JOIN orders o2 "
                       "ON orders.cust = o2.cust AND orders.id <> o2.id WHERE o2.id IS NOT NULL",
                       2, TRows{{"1", "30"}, {"2", "20"}, {"3", "30"}, {"4", "40"}}},
        // An inner join under an outer one.
        TOuterJoinCase{"UPDATE orders SET total = -1 FROM orders LEFT JOIN customer c "
                       "ON orders.cust = c.id INNER JOIN region r ON c.region = r.code "
                       "WHERE r.name IS NULL",
                       2, TRows{{"1", "10"}, {"2", "-1"}, {"3", "30"}, {"4", "-1"}}}));

TEST(DataChanges, RightOuterJoinCannotTargetTheChangedTable) {
  TSqlTestDatabase db(true);
  for (const auto& r : db.RunScript(kOuterJoinTables)) ASSERT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(db.PrepareError("DELETE FROM orders RIGHT OUTER JOIN customer c "
                            "ON orders.cust = c.id"),
            "SQL parsing error - customer table cannot be the target of a RIGHT OUTER JOIN in "
            "DELETE SQL statement at line 1, column 37");
  // Turned round, a RIGHT OUTER join further on would make its table drive
  // in place of the changed one.
  EXPECT_EQ(db.PrepareError("UPDATE orders SET total = 0 FROM orders, customer c "
                            "RIGHT JOIN region r ON c.region = r.code"),
            "SQL parsing error - orders table cannot be the target of a RIGHT OUTER JOIN in "
            "UPDATE SQL statement at line 1, column 8");
  EXPECT_EQ(db.TableRows("orders").size(), 4u);
}

// A smaller inner-joined table never drives an UPDATE or DELETE: the
// changed table stays the one whose rows are changed.
TEST(DataChanges, TheChangedTableKeepsDriving) {
  TSqlTestDatabase db(true);
  for (const auto& r : db.RunScript(kOuterJoinTables)) ASSERT_EQ(r.Error, "") << r.Statement;
  const auto results = db.RunScript(
      "DELETE FROM orders, customer c INNER JOIN region r ON c.region = r.code "
      "WHERE orders.cust = c.id AND c.rate = 5;"
      "SELECT COUNT(*) FROM customer; SELECT COUNT(*) FROM region;"
      "SELECT id FROM orders ORDER BY id");
  ASSERT_EQ(results[0].Error, "");
  EXPECT_EQ(results[0].RowsAffected, 2);
  EXPECT_EQ(results[1].Rows, TRows{{"3"}});
  EXPECT_EQ(results[2].Rows, TRows{{"1"}});
  EXPECT_EQ(results[3].Rows, (TRows{{"2"}, {"4"}}));
  // A WHERE comparison with a table another one inner-joins stays a test
  // of the combined rows rather than joining the changed table below it.
  const auto more = db.RunScript(
      "CREATE TABLE a (k INTEGER, x INTEGER); CREATE TABLE b (k INTEGER);"
      "CREATE TABLE c (k INTEGER, y INTEGER);"
      "INSERT INTO a VALUES (1, 10); INSERT INTO a VALUES (2, 20); INSERT INTO a VALUES (3, 30);"
      "INSERT INTO b VALUES (1); INSERT INTO c VALUES (1, 20); INSERT INTO c VALUES (2, 30);"
      "DELETE FROM a, b JOIN c ON b.k = c.k WHERE a.x = c.y;"
      "SELECT k FROM a ORDER BY k; SELECT COUNT(*) FROM c");
  ASSERT_EQ(more[9].Error, "");
  EXPECT_EQ(more[9].RowsAffected, 1);
  EXPECT_EQ(more[10].Rows, (TRows{{"1"}, {"3"}}));
  EXPECT_EQ(more[11].Rows, TRows{{"2"}});
}

struct TOuterRollbackCase {
  const char* Clause;
  TRows Ids;  // ids after the failed UPDATE
};

class OuterJoinRollback : public ::testing::TestWithParam<TOuterRollbackCase> {};

// Orders 1, 3, 4 read by id: 1 becomes 2, then 3 cannot become 4.
TEST_P(OuterJoinRollback, FailingRowUndoesSinceTheLastCommit) {
  TSqlTestDatabase db(true);
  for (const auto& r : db.RunScript(kOuterJoinTables)) ASSERT_EQ(r.Error, "") << r.Statement;
  auto results = db.RunScript(
      std::string("DELETE FROM orders WHERE id = 2;"
                  "UPDATE orders SET id = id + 1 FROM orders LEFT JOIN customer c "
                  "ON orders.cust = c.id AND c.rate = 3 WHERE c.id IS NULL ") +
      GetParam().Clause + "; SELECT id FROM orders ORDER BY id");
  EXPECT_EQ(results[1].ErrorCode, TARVEL_KEYVIOL);
  EXPECT_FALSE(db.Directory().InTransaction());
  EXPECT_EQ(results[2].Rows, GetParam().Ids);
}

INSTANTIATE_TEST_SUITE_P(Intervals, OuterJoinRollback,
                         ::testing::Values(TOuterRollbackCase{"", TRows{{"1"}, {"3"}, {"4"}}},
                                           TOuterRollbackCase{"COMMIT INTERVAL 1",
                                                              TRows{{"2"}, {"3"}, {"4"}}}));

// The same on a table read alone, without a join: ids 1, 3, 4 in physical
// order; 1 becomes 2, then 3 cannot become 4.
TEST_P(OuterJoinRollback, FailingRowOfOneTableUndoesSinceTheLastCommit) {
  TSqlTestDatabase db(true);
  auto results = db.RunScript(
      std::string("CREATE TABLE t (id INTEGER, PRIMARY KEY (id));"
                  "INSERT INTO t VALUES (1); INSERT INTO t VALUES (3); INSERT INTO t VALUES (4);"
                  "UPDATE t SET id = id + 1 ") +
      GetParam().Clause + "; SELECT id FROM t ORDER BY id");
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[4].ErrorCode, TARVEL_KEYVIOL);
  EXPECT_FALSE(db.Directory().InTransaction());
  EXPECT_EQ(results[5].Rows, GetParam().Ids);
}

// Inside a transaction an UPDATE reads the rows an earlier UPDATE of the
// transaction changed as changed, whether the records it reads are still
// cached or not; the table is larger than its cache of records.
TEST(DataChanges, UpdateInATransactionReadsTheRowsChangedBefore) {
  TSqlTestDatabase db(true);
  constexpr int kRows = 3000;
  std::string script = "CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER, s VARCHAR(60));"
                       "START TRANSACTION;";
  for (int a = 1; a <= kRows; ++a)
    script += "INSERT INTO t VALUES (" + std::to_string(a) + ", " + std::to_string(a) + ", " +
              std::to_string(a % 2) + ", 'row " + std::to_string(a) + "');";
  script += "COMMIT;";
  for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  const auto results = db.RunScript(
      "START TRANSACTION;"
      "UPDATE t SET b = 0 - b WHERE c = 1;"
      "UPDATE t SET c = 5 WHERE b < 0 AND a > 100;"
      "UPDATE t SET s = 'last' WHERE c = 5 AND s LIKE 'row 2%';"
      "COMMIT;"
      "SELECT COUNT(*), SUM(b) FROM t WHERE c = 5;"
      "SELECT COUNT(*) FROM t WHERE s = 'last'");
  EXPECT_EQ(Affected(results), (std::vector<std::int32_t>{0, 1500, 1450, 550, 0, 1, 1}));
  // The odd a above 100: 101 .. 2999.
  EXPECT_EQ(results[5].Rows, (TRows{{"1450", "-2247500"}}));
  // Of them 201 .. 299 and 2001 .. 2999.
  EXPECT_EQ(results[6].Rows, TRows{{"550"}});
}

// An abort through the progress callback stops an UPDATE before the row it
// was asked at; in the caller's transaction the rows changed before stay.
// The rows the condition refuses count for progress as the others do.
TEST(DataChanges, AbortedUpdateKeepsTheRowsBeforeInTheCallersTransaction) {
  struct TCase {
    const char* Update;
    std::uint16_t AbortAt;  // the first percentage answered with an abort
    std::vector<std::uint16_t> Percents;
    std::int32_t Affected;
    TRows Changed;
  };
  const TCase cases[] = {
      {"UPDATE t SET a = k", 50, {10, 20, 30, 40, 50}, 4,
       {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}},
      {"UPDATE t SET a = k WHERE k >= 3 AND k < 9", 60, {10, 20, 30, 40, 50, 60}, 3,
       {{"3", "3"}, {"4", "4"}, {"5", "5"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Update);
    TSqlTestDatabase db(true);
    std::string script = "CREATE TABLE t (k INTEGER, a INTEGER);";
    for (int k = 1; k <= 10; ++k) script += "INSERT INTO t VALUES (" + std::to_string(k) + ", 0);";
    script += "START TRANSACTION";
    for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
    struct TProgress {
      std::uint16_t AbortAt;
      std::vector<std::uint16_t> Percents;
    } progress{c.AbortAt, {}};
    TQueryStatement statement(&db.Directory());
    statement.SetAbortProgressCallback(&progress, [](TClientData d, std::uint16_t p, bool& abort) {
      auto& seen = *static_cast<TProgress*>(d);
      seen.Percents.push_back(p);
      abort = p >= seen.AbortAt;
      return true;
    });
    statement.PrepareStatement(c.Update);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    EXPECT_EQ(progress.Percents, c.Percents);
    EXPECT_EQ(statement.RowsAffected(), c.Affected);
    const auto results = db.RunScript("COMMIT; SELECT k, a FROM t WHERE a > 0 ORDER BY k");
    EXPECT_EQ(results[0].Error, "");
    EXPECT_EQ(results[1].Rows, c.Changed);
  }
}

TEST(DataChanges, InsertSelectCopiesRows) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE a (k INTEGER, v VARCHAR(10));"
      "CREATE TABLE b (k INTEGER, v VARCHAR(10), w INTEGER);"
      "INSERT INTO a VALUES (1, 'x'); INSERT INTO a VALUES (2, 'y'); INSERT INTO a VALUES (3, 'z');"
      "INSERT INTO b (k, v) SELECT k * 10, v FROM a WHERE k <> 2;"
      "INSERT INTO b SELECT k, v, k + 1 FROM a WHERE k = 2;"
      "SELECT k, v, w FROM b ORDER BY k");
  for (const auto& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[5].RowsAffected, 2);
  EXPECT_EQ(results[6].RowsAffected, 1);
  EXPECT_EQ(results[7].Rows, (TRows{{"2", "y", "3"}, {"10", "x", "NULL"}, {"30", "z", "NULL"}}));
}

// The rows of INSERT ... SELECT are appended in the order of the source's
// primary index (its record IDs), read a few rows at a time, also where
// that order runs against the order of the file: rows appended after
// deletions take the freed places at the file's beginning.
TEST(DataChanges, InsertSelectAppendsInTheSourcesOrder) {
  TSqlTestDatabase db(true);
  std::string script = "CREATE TABLE s (k INTEGER); CREATE TABLE t (k INTEGER);";
  for (int k = 1; k <= 400; ++k) script += "INSERT INTO s VALUES (" + std::to_string(k) + ");";
  script += "DELETE FROM s WHERE k <= 100;";
  for (int k = 401; k <= 500; ++k) script += "INSERT INTO s VALUES (" + std::to_string(k) + ");";
  script += "INSERT INTO t SELECT k FROM s";
  const auto results = db.RunScript(script);
  for (const auto& r : results) ASSERT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results.back().RowsAffected, 400);
  TRows expected;
  for (int k = 101; k <= 500; ++k) expected.push_back({std::to_string(k)});
  EXPECT_NE(db.TableRows("s"), expected);
  EXPECT_EQ(db.TableRows("t"), expected);
}

// A value of INSERT ... SELECT that is a result column of the target
// column's type (and no narrower) is stored from the result row's bytes;
// the others are evaluated and converted. Both must store what the value
// is: NULLs, texts cut to a narrower column, texts that are NULL when
// empty, and converted numbers; from a live result (the source table
// itself) and from a canned one (DISTINCT).
TEST(DataChanges, InsertSelectStoresEachColumnKindAsItsValue) {
  const struct {
    const char* From;
    const char* To;
    const char* Values;  // of the two source rows
    TRows Stored;        // in the order of k
  } cases[] = {
      {"INTEGER", "INTEGER", "(1, 5), (2, NULL)", {{"5"}, {"NULL"}}},
      {"VARCHAR(10)", "VARCHAR(5)", "(1, 'abcdefgh'), (2, NULL)", {{"abcde"}, {"NULL"}}},
      {"VARCHAR(10)", "VARCHAR(10)", "(1, 'abc'), (2, '')", {{"abc"}, {"NULL"}}},
      {"VARCHAR(5)", "VARCHAR(10)", "(1, 'abcde'), (2, 'x')", {{"abcde"}, {"x"}}},
      {"INTEGER", "LARGEINT", "(1, -7), (2, 2147483647)", {{"-7"}, {"2147483647"}}},
      {"INTEGER", "FLOAT", "(1, 42), (2, NULL)", {{"42"}, {"NULL"}}},
      {"DECIMAL(10,2)", "DECIMAL(10,2)", "(1, 12.5), (2, -0.25)", {{"12.50"}, {"-0.25"}}},
      {"DATE", "DATE", "(1, '2026-12-13'), (2, NULL)", {{"2026-12-13"}, {"NULL"}}},
      {"BOOLEAN", "BOOLEAN", "(1, TRUE), (2, FALSE)", {{"True"}, {"False"}}},
  };
  const struct {
    const char* Select;
    const char* ResultKind;
  } selects[] = {
      {"SELECT k, v FROM s", "Result set will be live"},
      {"SELECT DISTINCT k, v FROM s", "Result set will be canned"},
  };
  for (const auto& c : cases) {
    for (const auto& select : selects) {
      SCOPED_TRACE(std::string(c.From) + " into " + c.To + ", " + select.Select);
      TSqlTestDatabase db(true);
      std::string script = std::string("CREATE TABLE s (k INTEGER, v ") + c.From + ");" +
                           "CREATE TABLE t (k INTEGER, v " + c.To + ");";
      std::string values = c.Values;
      for (std::size_t at = 0; (at = values.find("), (")) != std::string::npos;)
        values.replace(at, 4, ");INSERT INTO s VALUES (");
      script += "INSERT INTO s VALUES " + values;
      for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
      auto statement = db.Prepare(std::string("INSERT INTO t ") + select.Select);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
      EXPECT_NE(plan.find(select.ResultKind), std::string::npos) << plan;
      EXPECT_EQ(statement->RowsAffected(), 2);
      const auto rows = db.RunScript("SELECT k, v FROM t ORDER BY k");
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].Error, "");
      TRows stored;
      for (const auto& row : rows[0].Rows) stored.push_back({row.at(1)});
      EXPECT_EQ(stored, c.Stored);
    }
  }
}

// A column of a live result that is blank is stored blank: the target's
// bytes of it are zeros, whatever bytes the source record keeps under its
// blank flag, so that the record and its hash are those an INSERT of NULL
// makes.
TEST(DataChanges, InsertSelectStoresABlankColumnAsZeros) {
  TSqlTestDatabase db(true);
  for (const auto& r : db.RunScript("CREATE TABLE s (k INTEGER, n INTEGER, f FLOAT);"
                                    "CREATE TABLE t (k INTEGER, n INTEGER, f FLOAT);"
                                    "CREATE TABLE u (k INTEGER, n INTEGER, f FLOAT);"
                                    "INSERT INTO u VALUES (1, NULL, NULL)"))
    ASSERT_EQ(r.Error, "") << r.Statement;
  {
    // A source record whose n and f carry values under blank flags.
    TDataCursor source(&db.Directory(), false);
    source.SetTableName("s");
    source.OpenCursor(false, false);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(source.RecordSize()) + 1, 0);
    source.InitRecord(record.data());
    const std::int32_t k = 1;
    const std::int32_t n = 0x01020304;
    const double f = 2.5;
    source.PutField(1, record.data(), &k, false, false);
    source.PutField(2, record.data(), &n, false, false);
    source.PutField(3, record.data(), &f, false, false);
    record[source.GetFieldDefinition(2)->Offset] = 0;
    record[source.GetFieldDefinition(3)->Offset] = 0;
    source.AppendRecord(record.data(), false, true, false, false, false);
    source.CloseCursor(false);
  }
  const auto results = db.RunScript("INSERT INTO t SELECT k, n, f FROM s");
  ASSERT_EQ(results[0].Error, "");
  EXPECT_EQ(results[0].RowsAffected, 1);
  EXPECT_EQ(db.TableRows("t"), (TRows{{"1", "NULL", "NULL"}}));
  // The stored record: that of the INSERT of NULLs, hash included.
  auto storedRecord = [&](const std::string& Table) {
    TDataCursor cursor(&db.Directory(), false);
    cursor.SetTableName(Table);
    cursor.OpenCursor(false, false);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(cursor.RecordSize()) + 1, 0);
    cursor.SetToBegin();
    EXPECT_EQ(cursor.GetNextRecord(record.data()), 0);
    EXPECT_EQ(MD5Print(TDataCursor::GetRecordHash(record.data())),
              MD5Print(cursor.CalcRecordHash(record.data())));
    std::vector<std::uint8_t> fields;
    for (std::uint16_t field = 1; field <= 3; ++field) {
      const TFieldDefinition& definition = *cursor.GetFieldDefinition(field);
      fields.insert(fields.end(), record.begin() + definition.Offset,
                    record.begin() + definition.Offset + 1 + definition.DataSize);
    }
    cursor.CloseCursor(false);
    return fields;
  };
  EXPECT_EQ(storedRecord("t"), storedRecord("u"));
}

// The SELECT of an INSERT reads another table live, as it stands; reading
// the INSERT's own target it is canned first, so the rows it appends are
// not read again.
TEST(DataChanges, InsertSelectReadsItsOwnTargetOnlyAsItWas) {
  const struct {
    const char* Insert;
    const char* ResultKind;
    std::int32_t Affected;
    std::size_t RowsOfA;
  } cases[] = {
      {"INSERT INTO a SELECT k, v FROM a", "Result set will be canned", 3, 6},
      {"INSERT INTO a SELECT k, v FROM b", "Result set will be live", 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Insert);
    TSqlTestDatabase db(true);
    for (const auto& r : db.RunScript(
             "CREATE TABLE a (k INTEGER, v VARCHAR(10)); CREATE TABLE b (k INTEGER, v VARCHAR(10));"
             "INSERT INTO a VALUES (1, 'x'); INSERT INTO a VALUES (2, 'y');"
             "INSERT INTO a VALUES (3, 'z'); INSERT INTO b VALUES (7, 'q');"
             "INSERT INTO b VALUES (8, NULL)"))
      ASSERT_EQ(r.Error, "") << r.Statement;
    auto statement = db.Prepare(c.Insert);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
    EXPECT_NE(plan.find(c.ResultKind), std::string::npos) << plan;
    EXPECT_EQ(statement->RowsAffected(), c.Affected);
    const TRows rows = db.TableRows("a");
    EXPECT_EQ(rows.size(), c.RowsOfA);
    EXPECT_EQ(rows.back(), (c.RowsOfA == 6 ? std::vector<std::string>{"3", "z"}
                                           : std::vector<std::string>{"8", "NULL"}));
  }
}

// A prepared INSERT run again appends through the cursor its last run left
// on the row it appended (it is not placed on it again in the index); rows
// other statements and another user add and delete in between make that
// cursor see the table changed under it. Every row lands once, in both
// indexes, inside a transaction and outside one.
TEST(DataChanges, APreparedInsertRunAgainAppendsEachRowOnce) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "each row its own commit");
    TSqlTestDatabase db(true);
    for (const auto& r : db.RunScript("CREATE TABLE t (k INTEGER, v VARCHAR(10), PRIMARY KEY (k));"
                                      "CREATE INDEX iv ON t (v);"
                                      "INSERT INTO t VALUES (50, 'm')"))
      ASSERT_EQ(r.Error, "") << r.Statement;
    TSqlTestDatabase other(db);
    auto insert = db.Prepare("INSERT INTO t VALUES (?, ?)");
    if (inTransaction) { ASSERT_EQ(db.RunScript("START TRANSACTION")[0].Error, ""); }
    const struct {
      std::int32_t K;
      const char* V;
      const char* Between;  // another statement of the same session
    } rows[] = {{3, "c", "INSERT INTO t VALUES (13, 'y')"},
                {1, "a", "DELETE FROM t WHERE k = 50"},
                {2, "b", "INSERT INTO t VALUES (11, 'x')"},
                {4, "d", "DELETE FROM t WHERE k = 13"}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.K);
      char text[11] = {};
      std::strncpy(text, row.V, sizeof(text) - 1);
      testing::TParameterBlock block;
      block.Add(dtInteger, 0, 4, true, &row.K, 4);
      block.Add(dtString, 0, 11, true, text, sizeof(text));
      TDataCursor* result = nullptr;
      std::string plan;
      insert->ExecuteStatement(result, 2, block.Pointers().data(), block.Buffer.data(), false,
                               plan);
      EXPECT_EQ(insert->RowsAffected(), 1);
      EXPECT_EQ(db.RunScript(row.Between)[0].Error, "");
      // Outside a transaction another user changes the table too.
      if (!inTransaction) {
        const std::string k = std::to_string(100 + row.K);
        for (const auto& r : other.RunScript("INSERT INTO t VALUES (" + k + ", 'z');"
                                             "DELETE FROM t WHERE k = " + k))
          EXPECT_EQ(r.Error, "") << r.Statement;
      }
    }
    if (inTransaction) { ASSERT_EQ(db.RunScript("COMMIT")[0].Error, ""); }
    const auto results =
        db.RunScript("SELECT k, v FROM t ORDER BY k; SELECT k, v FROM t ORDER BY v");
    for (const auto& r : results) ASSERT_EQ(r.Error, "") << r.Statement;
    const TRows byKey{{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"11", "x"}};
    EXPECT_EQ(results[0].Rows, byKey);
    EXPECT_EQ(results[1].Rows, byKey);
    EXPECT_EQ(db.TableRows("t").size(), byKey.size());
  }
}

// INSERT ... SELECT stores each text of the source as storing that text
// through the target's cursor does, on every row: cut at the column's size
// less one and at the first zero, trailing blanks dropped unless the column
// keeps them, cased where the column asks for it, zeros after it, the flag
// clear for a NULL or when nothing is left. The bytes a source record
// holds after a text's end or under a NULL flag are not copied, nor is a
// default value left behind the text.
TEST(DataChanges, InsertSelectStoresTextsAsTheCursorStoresThem) {
  // The bytes of a text column of 12 characters.
  constexpr std::size_t kWidth = 13;
  // A text column of the source as its record holds it: the flag, then
  // the column's bytes.
  struct TStoredText {
    std::uint8_t Flag;
    std::string Bytes;
  };
  const std::vector<TStoredText> texts = {
      {1, "plain"},
      {1, std::string("abc\0junk junk.", kWidth)},
      {1, "trailing   "},
      {1, "    "},
      {1, "abcdefghijklm"},                        // the whole width, no zero
      {1, std::string("\0after", 6)},              // empty, something after
      {0, "under a NULL"},
      {1, "MiXeD cAsE"},
      {1, " x "},
  };
  const char* const targets[] = {
      "CREATE TABLE t (v VARCHAR(12), f CHAR(12))",
      "CREATE TABLE t (v CHAR(12), f VARCHAR(12))",
      "CREATE TABLE t (v VARCHAR(12) CHARCASE UPPER, f CHAR(12) CHARCASE LOWER)",
      "CREATE TABLE t (v VARCHAR(5), f CHAR(5))",
      "CREATE TABLE t (v VARCHAR(12) DEFAULT 'zzzzzzzzzzz', f CHAR(12) DEFAULT 'yyyyyyyyyyy')",
  };
  for (const char* create : targets) {
    SCOPED_TRACE(create);
    TSqlTestDatabase db(true);
    for (const auto& r : db.RunScript(std::string("CREATE TABLE s (v VARCHAR(12), f CHAR(12));") +
                                      create))
      ASSERT_EQ(r.Error, "") << r.Statement;
    // Every text in both columns of the source, each pair of them once.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    for (std::size_t a = 0; a < texts.size(); ++a)
      for (std::size_t b = 0; b < texts.size(); ++b) rows.emplace_back(a, b);
    {
      TDataCursor source(&db.Directory(), false);
      source.SetTableName("s");
      source.OpenCursor(false, false);
      std::vector<std::uint8_t> record(static_cast<std::size_t>(source.RecordSize()) + 1, 0);
      for (const auto& [a, b] : rows) {
        source.InitRecord(record.data());
        for (const auto& [field, text] : {std::pair{1, a}, std::pair{2, b}}) {
          const TFieldDefinition& definition =
              *source.GetFieldDefinition(static_cast<std::uint16_t>(field));
          ASSERT_EQ(static_cast<std::size_t>(definition.DataSize), kWidth);
          record[definition.Offset] = texts[text].Flag;
          std::memcpy(record.data() + definition.Offset + 1, texts[text].Bytes.data(),
                      std::min(kWidth, texts[text].Bytes.size()));
        }
        source.AppendRecord(record.data(), false, true, false, false, false);
      }
      source.CloseCursor(false);
    }
    const auto results = db.RunScript("INSERT INTO t SELECT v, f FROM s");
    ASSERT_EQ(results[0].Error, "");
    ASSERT_EQ(results[0].RowsAffected, static_cast<std::int32_t>(rows.size()));
    TDataCursor target(&db.Directory(), false);
    target.SetTableName("t");
    target.OpenCursor(false, false);
    const auto size = static_cast<std::size_t>(target.RecordSize()) + 1;
    std::vector<std::uint8_t> stored(size, 0);
    std::vector<std::uint8_t> expected(size, 0);
    target.SetToBegin();
    for (const auto& [a, b] : rows) {
      SCOPED_TRACE(::testing::Message() << "texts " << a << ", " << b);
      ASSERT_EQ(target.GetNextRecord(stored.data()), 0);
      target.InitRecord(expected.data());
      for (const auto& [field, text] : {std::pair{1, a}, std::pair{2, b}}) {
        std::string bytes = texts[text].Bytes;
        bytes.resize(kWidth, '\0');
        target.PutField(static_cast<std::uint16_t>(field), expected.data(),
                        texts[text].Flag != 0 ? bytes.data() : nullptr, false, false);
        const TFieldDefinition& definition =
            *target.GetFieldDefinition(static_cast<std::uint16_t>(field));
        const auto from = static_cast<std::ptrdiff_t>(definition.Offset);
        const auto to = from + 1 + static_cast<std::ptrdiff_t>(definition.DataSize);
        EXPECT_EQ(std::vector<std::uint8_t>(stored.begin() + from, stored.begin() + to),
                  std::vector<std::uint8_t>(expected.begin() + from, expected.begin() + to))
            << "column " << field;
      }
    }
    EXPECT_NE(target.GetNextRecord(stored.data()), 0);
    target.CloseCursor(false);
  }
}

// The rows of INSERT ... SELECT whose target records are built a few at a
// time and hashed side by side: every record carries the hash of its own
// bytes, rows of texts of every length from empty to the column's width,
// NULLs among them, more rows than a batch and not a multiple of one.
TEST(DataChanges, InsertSelectWritesEachRecordsOwnHash) {
  // The whole result in one block: batches of eight.
  // INSERT ... SELECT reads its rows in blocks of the result's records
  // divided by the engine's MaxReadLockCount.
  const testutil::TScopedSetting<std::uint16_t> oneBlock(GetDataEngine().MaxReadLockCount, 1);
  TSqlTestDatabase db(true);
  std::string script =
      "CREATE TABLE s (k INTEGER, v VARCHAR(40), n INTEGER);"
      "CREATE TABLE t (k INTEGER, v VARCHAR(40), n INTEGER, PRIMARY KEY (k));";
  TRows expected;
  for (int k = 1; k <= 43; ++k) {
    const std::string v(static_cast<std::size_t>(k % 41), static_cast<char>('a' + k % 26));
    const bool null = k % 7 == 0;
    script += "INSERT INTO s VALUES (" + std::to_string(k) + ", '" + v + "', " +
              (null ? std::string("NULL") : std::to_string(k * 3)) + ");";
    expected.push_back({std::to_string(k), v.empty() ? "NULL" : v,
                        null ? "NULL" : std::to_string(k * 3)});
  }
  script += "INSERT INTO t SELECT k, v, n FROM s";
  const auto results = db.RunScript(script);
  for (const auto& r : results) ASSERT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results.back().RowsAffected, 43);
  EXPECT_EQ(db.TableRows("t"), expected);
  TDataCursor cursor(&db.Directory(), false);
  cursor.SetTableName("t");
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(cursor.RecordSize()) + 1, 0);
  int records = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    ++records;
    EXPECT_EQ(MD5Print(TDataCursor::GetRecordHash(record.data())),
              MD5Print(cursor.CalcRecordHash(record.data())))
        << "record " << records;
  }
  EXPECT_EQ(records, 43);
  cursor.CloseCursor(false);
}

// A row of INSERT ... SELECT that cannot be appended stops the statement
// where it stands, also amid rows built ahead of it: the rows before it are
// in (committed one at a time), none after it.
TEST(DataChanges, InsertSelectStopsAtTheRowThatFails) {
  // A hundred rows: progress reports at every tenth row end the batches
  // of eight there.
  const testutil::TScopedSetting<std::uint16_t> oneBlock(GetDataEngine().MaxReadLockCount, 1);
  for (const int failing : {2, 8, 9, 10, 13, 17, 18, 55}) {
    SCOPED_TRACE(failing);
    TSqlTestDatabase db(true);
    std::string script =
        "CREATE TABLE s (k INTEGER); CREATE TABLE t (k INTEGER, PRIMARY KEY (k));";
    // Row `failing` repeats the key of the row before it.
    for (int row = 1; row <= 100; ++row)
      script += "INSERT INTO s VALUES (" + std::to_string(row == failing ? row - 1 : row) + ");";
    script += "INSERT INTO t SELECT k FROM s COMMIT INTERVAL 1";
    const auto results = db.RunScript(script);
    EXPECT_EQ(results.back().ErrorCode, TARVEL_KEYVIOL);
    TRows expected;
    for (int k = 1; k < failing; ++k) expected.push_back({std::to_string(k)});
    EXPECT_EQ(db.TableRows("t"), expected);
  }
}

// An INSERT ... SELECT's progress callback sees every row before the one it
// is called at appended, and an abort there keeps those rows in the
// caller's transaction, none after.
TEST(DataChanges, InsertSelectReportsProgressAfterTheRowsBefore) {
  const testutil::TScopedSetting<std::uint16_t> oneBlock(GetDataEngine().MaxReadLockCount, 1);
  TSqlTestDatabase db(true);
  std::string script = "CREATE TABLE s (k INTEGER); CREATE TABLE t (k INTEGER);";
  // 200 rows, reported every 5%: at every tenth row, with batches of rows
  // built ahead between the reports.
  script += "START TRANSACTION;";
  for (int k = 1; k <= 200; ++k) script += "INSERT INTO s VALUES (" + std::to_string(k) + ");";
  script += "COMMIT; START TRANSACTION";
  for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  struct TSeen {
    TSqlTestDatabase* Db;
    std::vector<std::uint16_t> Percents;
    std::vector<std::size_t> Rows;
  } seen{&db, {}, {}};
  TQueryStatement statement(&db.Directory());
  statement.SetAbortProgressCallback(&seen, [](TClientData c, std::uint16_t p, bool& abort) {
    auto& s = *static_cast<TSeen*>(c);
    s.Percents.push_back(p);
    s.Rows.push_back(s.Db->TableRows("t").size());
    abort = p >= 50;
    return true;
  });
  statement.PrepareStatement("INSERT INTO t SELECT k FROM s");
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  std::vector<std::uint16_t> percents;
  std::vector<std::size_t> rows;
  for (std::uint16_t p = 5; p <= 50; p = static_cast<std::uint16_t>(p + 5)) {
    percents.push_back(p);
    // At 5% the tenth row is next: the nine before it are in.
    rows.push_back(2u * p - 1);
  }
  EXPECT_EQ(seen.Percents, percents);
  EXPECT_EQ(seen.Rows, rows);
  const auto results = db.RunScript("COMMIT; SELECT COUNT(*) FROM t");
  EXPECT_EQ(results[0].Error, "");
  EXPECT_EQ(results[1].Rows, TRows{{"99"}});
}

// A parameter of the column's own type but shorter than the column is
// stored with zeros after its bytes. The row's first column takes a value
// that fills it, the second a short one: a statement that left the rest of
// its work area as the first value left it would show the first value's
// bytes in the second column.
struct TShortParameterCase {
  const char* Name;
  const char* Column;
  std::uint8_t DataType;
  std::uint16_t ColumnSize;  // the record bytes of the column
  std::string Full, Short;   // the parameter bytes of the two columns
};

void PrintTo(const TShortParameterCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ShortParameters : public ::testing::TestWithParam<TShortParameterCase> {};

TEST_P(ShortParameters, AreStoredWithZerosToTheColumnsSize) {
  const TShortParameterCase& c = GetParam();
  TSqlTestDatabase db(true);
  ASSERT_EQ(db.RunScript(std::string("CREATE TABLE t (v ") + c.Column + ", w " + c.Column + ")")[0]
                .Error,
            "");
  auto insert = db.Prepare("INSERT INTO t VALUES (?, ?)");
  testing::TParameterBlock block;
  for (const std::string& value : {c.Full, c.Short})
    block.Add(c.DataType, 0, static_cast<std::uint16_t>(value.size()), true, value.data(),
              value.size());
  TDataCursor* result = nullptr;
  std::string plan;
  insert->ExecuteStatement(result, 2, block.Pointers().data(), block.Buffer.data(), false, plan);
  ASSERT_EQ(insert->RowsAffected(), 1);
  insert.reset();
  TDataCursor cursor(&db.Directory(), false);
  cursor.SetTableName("t");
  cursor.SetSourceTable(true);
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(cursor.RecordSize()) + 1, 0);
  std::vector<std::string> stored;
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(row.data()), 0);
  for (std::uint16_t field = 1; field <= 2; ++field) {
    std::string bytes(c.ColumnSize, '\x55');
    bool blank = true;
    cursor.GetField(field, row.data(), bytes.data(), blank);
    EXPECT_FALSE(blank);
    stored.push_back(bytes);
  }
  cursor.CloseCursor(true);
  std::string full = c.Full;
  full.resize(c.ColumnSize, '\0');
  std::string shortPadded = c.Short;
  shortPadded.resize(c.ColumnSize, '\0');
  EXPECT_EQ(stored, (std::vector<std::string>{full, shortPadded}));
}

INSTANTIATE_TEST_SUITE_P(
    DataChanges, ShortParameters,
    ::testing::Values(
        TShortParameterCase{"Bytes", "BYTES(8)", dtBytes, 8, std::string(8, '\xff'),
                            std::string("\x01\x02\x03", 3)},
        TShortParameterCase{"String", "VARCHAR(10)", dtString, 11, std::string(10, 'z'),
                            std::string("abcd", 4)}),
    [](const ::testing::TestParamInfo<TShortParameterCase>& Info) { return Info.param.Name; });

TEST(DataChanges, TypeMismatchNamesTheColumnAndTheValue) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (d DECIMAL(10,2));"
      "INSERT INTO t VALUES (1.0E300)");
  EXPECT_EQ(results[1].ErrorCode, TARVEL_SQLEXEC);
  EXPECT_EQ(results[1].Error,
            "SQL execution error - Internal error: type mismatch between column d and constant "
            "value 1E300 in INSERT statement");
  EXPECT_EQ(db.TableRows("t"), TRows{});
}

}  // namespace
}  // namespace tarvel
