// Differential test of UPDATE and DELETE over joins: random statements with
// INNER and LEFT OUTER joins and WHERE-joined table lists run here and, in an equivalent form, on SQLite
// over the same small tables; the changed table's rows and the rows
// affected are compared. Seeded and repeatable; TARVEL_SQL_DIFF_COUNT sets
// the number of statements, TARVEL_SQL_DIFF_SEED the seed.
//
// SQLite has no joins in DELETE and joins an UPDATE's FROM tables to the
// target as an inner join, so its forms select the changed rows by rowid:
//   DELETE FROM t WHERE rowid IN (SELECT t2.rowid FROM <joins> WHERE <c>)
//   UPDATE t SET x = (SELECT <e> FROM <joins> WHERE t2.rowid = t.rowid
//     [AND <the WHERE join comparison>]) WHERE rowid IN (SELECT t2.rowid
//     FROM <joins> WHERE <c>)
// with the changed table named t2 inside. The common ground kept:
//   - the joined tables' keys are unique where an UPDATE joins them, so
//     that each changed row meets one combination (an UPDATE here changes
//     a row once per combination); a DELETE joins duplicates too;
//   - a join below an outer join's target is not generated (this engine
//     reads joins as a tree below the driver);
//   - nullable columns are compared with constants only, and NOT is not
//     generated (NULL comparisons are false in both).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

using TRow = std::vector<std::string>;
using TRows = std::vector<TRow>;

class TSqlite {
 public:
  TSqlite() { sqlite3_open(":memory:", &FDb); }
  ~TSqlite() { sqlite3_close(FDb); }
  // Runs Sql; the rows a data change touched.
  std::int64_t Exec(const std::string& Sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in " + Sql);
    }
    return sqlite3_changes(FDb);
  }
  TRows Query(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(FDb)) + " in " + Sql);
    TRows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      TRow row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c)
        row.push_back(sqlite3_column_type(statement, c) == SQLITE_NULL
                          ? "NULL"
                          : reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* FDb = nullptr;
};

class TChangeGenerator {
 public:
  explicit TChangeGenerator(std::uint32_t Seed) : FRandom(Seed) {}
  std::int32_t Pick(std::int32_t Low, std::int32_t High) {
    return std::uniform_int_distribution<std::int32_t>(Low, High)(FRandom);
  }
  bool Chance(std::int32_t Percent) { return Pick(1, 100) <= Percent; }
  std::string Value(bool Nullable, std::int32_t High) {
    return Nullable && Chance(25) ? "NULL" : std::to_string(Pick(0, High));
  }

  // The tables: t (k unique, a and x nullable), u (k, b), v (k, c); the
  // keys of u and v are unique unless Duplicates.
  static constexpr const char* kTables =
      "CREATE TABLE t (k INTEGER, a INTEGER, x INTEGER);"
      "CREATE TABLE u (k INTEGER, b INTEGER);"
      "CREATE TABLE v (k INTEGER, c INTEGER);";
  // The rows of the three tables.
  std::string Data(bool Duplicates) {
    std::string script;
    const std::int32_t tRows = Pick(3, 8);
    for (std::int32_t k = 1; k <= tRows; ++k)
      script += "INSERT INTO t VALUES (" + std::to_string(k) + ", " + Value(true, 5) + ", " +
                Value(true, 9) + ");";
    for (const char* table : {"u", "v"}) {
      std::vector<std::int32_t> keys = {0, 1, 2, 3, 4, 5};
      std::shuffle(keys.begin(), keys.end(), FRandom);
      keys.resize(static_cast<std::size_t>(Pick(0, 5)));
      if (Duplicates && !keys.empty() && Chance(60)) keys.push_back(keys.front());
      for (std::int32_t k : keys)
        script += std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(k) + ", " +
                  Value(true, 5) + ");";
    }
    return script;
  }

  // A condition on one column; T stands for the changed table's name.
  std::string Predicate(const std::vector<std::string>& Columns) {
    const std::string c = Columns[static_cast<std::size_t>(Pick(0, static_cast<std::int32_t>(Columns.size()) - 1))];
    const std::string n = std::to_string(Pick(0, 5));
    switch (Pick(0, 5)) {
      case 0: return c + " = " + n;
      case 1: return c + (Chance(50) ? " < " : " >= ") + n;
      case 2: return c + " IS NULL";
      case 3: return c + " IS NOT NULL";
      case 4: return c + " IN (" + n + ", " + std::to_string(Pick(0, 5)) + ")";
      default: return c + " BETWEEN " + n + " AND " + std::to_string(Pick(0, 5));
    }
  }

  struct TStatement {
    std::string Ours, Theirs;
    bool Update;
  };

  TStatement Make(bool Update) {
    // Joins, with "T" for the changed table; u either by a JOIN clause or
    // listed after a comma and joined by a WHERE comparison.
    const bool comma = Chance(25);
    const bool leftU = !comma && Chance(60);
    std::string joins = comma ? std::string(", u")
                              : std::string(leftU ? " LEFT OUTER JOIN" : " INNER JOIN") + " u ON T.a = u.k";
    if (!comma && Chance(30))
      joins += " AND u.b " + std::string(Chance(50) ? "< " : "= ") + std::to_string(Pick(0, 5));
    std::vector<std::string> columns = {"T.a", "T.x", "u.k", "u.b"};
    const bool withV = Chance(50);
    if (withV) {
      const bool leftV = Chance(60);
      // Below u only when u is no outer join's target.
      const std::string on = !leftU && Chance(50) ? "u.b = v.k" : "T.x = v.k";
      joins += std::string(leftV ? " LEFT JOIN" : " JOIN") + " v ON " + on;
      columns.push_back("v.k");
      columns.push_back("v.c");
    }
    std::string where;
    const std::int32_t terms = Pick(0, 2);
    for (std::int32_t i = 0; i < terms; ++i)
      where += (i == 0 ? "" : Chance(60) ? " AND " : " OR ") + Predicate(columns);
    std::string value;
    switch (Pick(0, 2)) {
      case 0: value = "COALESCE(u.b, 9)"; break;
      case 1: value = withV ? "COALESCE(v.c, 8) + 1" : "T.k * 10"; break;
      default: value = "COALESCE(T.x, 0) + COALESCE(u.k, 7)"; break;
    }
    auto as = [](std::string Text, const std::string& Name) {
      for (std::size_t at = Text.find("T."); at != std::string::npos; at = Text.find("T.", at))
        Text.replace(at, 1, Name), at += Name.size();
      return Text;
    };
    if (comma) where = "T.a = u.k" + (where.empty() ? "" : " AND (" + where + ")");
    const std::string whereClause = where.empty() ? "" : " WHERE " + where;
    const std::string selected = "SELECT t2.rowid FROM t AS t2" + as(joins, "t2") + as(whereClause, "t2");
    TStatement s;
    s.Update = Update;
    if (Update) {
      s.Ours = "UPDATE t SET x = " + as(value, "t") + " FROM t" + as(joins, "t") + as(whereClause, "t");
      s.Theirs = "UPDATE t SET x = (SELECT " + as(value, "t2") + " FROM t AS t2" + as(joins, "t2") +
                 " WHERE t2.rowid = t.rowid" + (comma ? " AND t2.a = u.k" : "") +
                 ") WHERE rowid IN (" + selected + ")";
    } else {
      s.Ours = "DELETE FROM t" + as(joins, "t") + as(whereClause, "t");
      s.Theirs = "DELETE FROM t WHERE rowid IN (" + selected + ")";
    }
    return s;
  }

 private:
  std::mt19937 FRandom;
};

TEST(DataChangeDifferential, RandomUpdatesAndDeletesOverJoinsAgreeWithSqlite) {
  const auto seed = static_cast<std::uint32_t>(EnvNumber("TARVEL_SQL_DIFF_SEED", 20261213));
  // 100 statements in the normal run, 300 in the long form (TARVEL_LONG_TESTS).
  const std::int64_t count =
      EnvNumber("TARVEL_SQL_DIFF_COUNT", std::getenv("TARVEL_LONG_TESTS") != nullptr ? 300 : 100);
  TChangeGenerator generator(seed);
  TSqlTestDatabase ours(true);
  for (const auto& r : ours.RunScript(TChangeGenerator::kTables))
    ASSERT_EQ(r.Error, "") << r.Statement;
  std::int64_t failures = 0;
  for (std::int64_t n = 0; n < count && failures < 10; ++n) {
    const bool update = generator.Chance(50);
    const std::string data = generator.Data(!update);
    const TChangeGenerator::TStatement statement = generator.Make(update);
    SCOPED_TRACE(data + "\n" + statement.Ours);
    for (const auto& r : ours.RunScript("EMPTY TABLE t; EMPTY TABLE u; EMPTY TABLE v;" + data))
      ASSERT_EQ(r.Error, "") << r.Statement;
    TSqlite theirs;
    theirs.Exec(TChangeGenerator::kTables);
    for (const std::string& sql : SplitSqlScript(data)) theirs.Exec(sql);
    const std::int64_t theirCount = theirs.Exec(statement.Theirs);
    const auto results = ours.RunScript(statement.Ours + "; SELECT k, a, x FROM t");
    if (!results[0].Error.empty()) {
      ADD_FAILURE() << results[0].Error;
      ++failures;
      continue;
    }
    const TRows expected = theirs.Query("SELECT k, a, x FROM t");
    const bool same = Sorted(results[1].Rows) == Sorted(expected) &&
                      results[0].RowsAffected == theirCount;
    if (!same) {
      ++failures;
      std::string text = "rows affected " + std::to_string(results[0].RowsAffected) + " / " +
                         std::to_string(theirCount) + "\n  ours:   ";
      for (const TRow& row : Sorted(results[1].Rows)) text += row[0] + "|" + row[1] + "|" + row[2] + " ";
      text += "\n  SQLite: ";
      for (const TRow& row : Sorted(expected)) text += row[0] + "|" + row[1] + "|" + row[2] + " ";
      ADD_FAILURE() << statement.Theirs << "\n  " << text;
    }
  }
}

}  // namespace
}  // namespace tarvel::testing
