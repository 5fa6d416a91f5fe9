// INSERT, UPDATE and DELETE through SQL: rows affected, the values stored,
// joins, the implicit transaction and its commit interval.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/database/DataTable_testutil.h"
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
