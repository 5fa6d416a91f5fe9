// Differential test: random SELECTs over a few small tables with NULLs and
// duplicates run on this engine and on SQLite with the same data, and the
// rows compared (as multisets; with ORDER BY the sequence of the ordering
// columns too). Seeded and repeatable; TARVEL_SQL_DIFF_COUNT sets the
// number of statements, TARVEL_SQL_DIFF_SEED the seed.
//
// Where the dialects differ the generator keeps to the common ground:
//   - NULL = NULL is true here and NULL in SQLite, and a NULL string orders
//     as the empty text here: conditions compare nullable columns only
//     with = , <, >, <=, >=, BETWEEN, IN against constants (false for NULL
//     in both), ordering compares of strings are guarded by IS NOT NULL,
//     and joins and IN sub-selects use the NOT NULL key columns;
//   - NOT is not generated (NOT of a NULL comparison is NULL in SQLite);
//   - AVG of an integer column is an integer division here: SQLite is
//     asked for SUM(x) / COUNT(x); an average of no value is 0 here and
//     NULL in SQLite, which is asked for COALESCE(..., 0);
//   - TOP n (LIMIT n) comes only with an ORDER BY over every column, so
//     that the rows kept do not depend on the order of equal keys;
//   - INTERSECT ALL and EXCEPT ALL, which SQLite lacks, are checked
//     against a multiset reference computed here from SQLite's rows of
//     the two parts (the minimum of the counts / the difference).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/sql/QueryTables_testutil.h"

namespace tarvel::testing {
namespace {

using TRow = std::vector<std::string>;
using TRows = std::vector<TRow>;

struct TColumnSpec {
  const char* Name;
  std::uint8_t Type;  // dtInteger, dtString, dtFloat
  bool Nullable;
};

struct TTableShape {
  const char* Name;
  std::vector<TColumnSpec> Columns;
};

const std::vector<TTableShape>& Tables() {
  static const std::vector<TTableShape> tables = {
      {"t1", {{"k", dtInteger, false}, {"a", dtInteger, true}, {"s", dtString, true},
              {"f", dtFloat, true}}},
      {"t2", {{"k", dtInteger, false}, {"a", dtInteger, true}, {"s", dtString, true}}},
      {"t3", {{"k", dtInteger, false}, {"b", dtInteger, true}, {"f", dtFloat, true}}},
      {"t4", {{"k", dtInteger, false}, {"s", dtString, true}}},
  };
  return tables;
}

const char* const kStrings[] = {"x", "y", "z", "xy", "yz"};

class TSqliteDatabase {
 public:
  TSqliteDatabase() { sqlite3_open(":memory:", &FDb); }
  ~TSqliteDatabase() { sqlite3_close(FDb); }
  void Exec(const std::string& Sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in " + Sql);
    }
  }
  TRows Query(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(FDb)) + " in " + Sql);
    TRows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      TRow row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL: row.push_back("NULL"); break;
          case SQLITE_INTEGER: row.push_back(std::to_string(sqlite3_column_int64(statement, c))); break;
          case SQLITE_FLOAT: {
            char text[64];
            std::snprintf(text, sizeof(text), "%.10g", sqlite3_column_double(statement, c));
            row.push_back(text);
            break;
          }
          default:
            row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* FDb = nullptr;
};

// One generated statement in both dialects.
struct TCase {
  std::string Ours;
  std::string Theirs;
  // Result column positions (0-based) of the ORDER BY, with DESC flags.
  std::vector<std::pair<std::size_t, bool>> Order;
  // INTERSECT ALL / EXCEPT ALL: the two parts in SQLite and the operation.
  bool MultisetReference = false;
  bool IntersectAll = false;
  std::string Left, Right;
};

class TGenerator {
 public:
  explicit TGenerator(std::uint32_t Seed) : FRandom(Seed) {}

  std::int32_t Pick(std::int32_t Low, std::int32_t High) {
    return std::uniform_int_distribution<std::int32_t>(Low, High)(FRandom);
  }
  bool Chance(std::int32_t Percent) { return Pick(1, 100) <= Percent; }

  // A literal of a column's type.
  std::string Literal(std::uint8_t Type) {
    switch (Type) {
      case dtInteger: return std::to_string(Pick(0, 5));
      case dtFloat: return std::to_string(Pick(-4, 6) / 2) + (Chance(50) ? ".5" : ".0");
      default: return std::string("'") + kStrings[Pick(0, 4)] + "'";
    }
  }

  // A condition on one column of the table with correlation name Alias.
  std::string Predicate(const std::string& Alias, const TTableShape& Table) {
    const TColumnSpec& column = Table.Columns[static_cast<std::size_t>(Pick(0, static_cast<std::int32_t>(Table.Columns.size()) - 1))];
    const std::string c = Alias + "." + column.Name;
    const bool string = column.Type == dtString;
    switch (Pick(0, 6)) {
      case 0: return c + " = " + Literal(column.Type);
      case 1: {
        const char* ops[] = {"<", ">", "<=", ">="};
        const std::string p = c + " " + ops[Pick(0, 3)] + " " + Literal(column.Type);
        return string ? "(" + c + " IS NOT NULL AND " + p + ")" : p;
      }
      case 2: return c + " IS NULL";
      case 3: return c + " IS NOT NULL";
      case 4:
        return string ? "(" + c + " IS NOT NULL AND " + c + " BETWEEN 'x' AND 'y')"
                      : c + " BETWEEN " + Literal(column.Type) + " AND " + Literal(column.Type);
      case 5: return c + " IN (" + Literal(column.Type) + ", " + Literal(column.Type) + ")";
      default:
        return string ? c + " LIKE '" + kStrings[Pick(0, 2)] + "%'"
                      : "(" + c + " IS NOT NULL AND " + c + " <> " + Literal(column.Type) + ")";
    }
  }

  std::string Condition(const std::vector<std::pair<std::string, const TTableShape*>>& From) {
    std::string text;
    const std::int32_t terms = Pick(1, 3);
    for (std::int32_t i = 0; i < terms; ++i) {
      const auto& [alias, table] = From[static_cast<std::size_t>(Pick(0, static_cast<std::int32_t>(From.size()) - 1))];
      if (i > 0) text += Chance(60) ? " AND " : " OR ";
      text += Predicate(alias, *table);
    }
    return text;
  }

  TCase Make() {
    TCase result;
    if (Chance(12)) return MakeSetOperation();
    // FROM: 1 to 4 tables, joined on their key columns.
    const std::int32_t tableCount = Chance(40) ? 1 : Pick(2, 4);
    std::vector<std::pair<std::string, const TTableShape*>> from;
    std::string fromText;
    // The engine reads joins as a tree below the driver: a join under a
    // table that an outer join may leave blank is itself under that outer
    // join. Joins therefore attach to tables no outer join leaves blank
    // (where SQL's left-to-right reading agrees), and a RIGHT OUTER JOIN
    // comes second only.
    std::vector<bool> nullable;
    std::string commaJoins;
    for (std::int32_t i = 0; i < tableCount; ++i) {
      const TTableShape& table = Tables()[static_cast<std::size_t>(Pick(0, 3))];
      const std::string alias = "q" + std::to_string(i + 1);
      if (i == 0) {
        fromText = std::string(table.Name) + " " + alias;
        nullable.push_back(false);
      } else {
        std::vector<std::size_t> candidates;
        for (std::size_t j = 0; j < from.size(); ++j)
          if (!nullable[j]) candidates.push_back(j);
        const auto& other =
            from[candidates[static_cast<std::size_t>(Pick(0, static_cast<std::int32_t>(candidates.size()) - 1))]];
        // Mostly an equality of the keys; now and then another comparison
        // or a key plus one (the join's filter turns and re-binds them).
        std::string on = other.first + ".k";
        if (Chance(15)) {
          const char* ops[] = {" < ", " > ", " <= ", " >= ", " <> "};
          on += ops[Pick(0, 4)] + alias + ".k";
        } else {
          on += " = " + alias + ".k" + (Chance(10) ? " + 1" : "");
        }
        // Now and then the condition names a second earlier table too.
        if (candidates.size() >= 2 && Chance(15)) {
          const auto& second = from[candidates[static_cast<std::size_t>(
              Pick(0, static_cast<std::int32_t>(candidates.size()) - 1))]];
          if (second.first != other.first) on += " AND " + second.first + ".k = " + alias + ".k";
        }
        if (Chance(30)) on += " AND " + Predicate(alias, table);
        std::int32_t kind = Pick(0, 9);
        if (kind >= 8 && i != 1) kind = 0;
        if (kind < 5 && !nullable.back() && Chance(20)) {
          // A table of the FROM list joined by a WHERE comparison (the
          // engine chains it below the table before it in the list).
          fromText += std::string(", ") + table.Name + " " + alias;
          commaJoins += (commaJoins.empty() ? "" : " AND ") + on;
          nullable.push_back(false);
          from.emplace_back(alias, &table);
          continue;
        }
        const char* join = kind < 5 ? " JOIN " : (kind < 8 ? " LEFT OUTER JOIN " : " RIGHT OUTER JOIN ");
        if (kind >= 8) nullable[0] = true;
        nullable.push_back(kind >= 5 && kind < 8);
        fromText += std::string(join) + table.Name + " " + alias + " ON " + on;
      }
      from.emplace_back(alias, &table);
    }
    // Columns.
    const bool grouped = Chance(30);
    std::vector<std::string> ours, theirs;
    std::vector<std::string> groupColumns;
    const std::int32_t plainCount = grouped ? Pick(0, 2) : Pick(1, 3);
    for (std::int32_t i = 0; i < plainCount; ++i) {
      const auto& [alias, table] = from[static_cast<std::size_t>(Pick(0, tableCount - 1))];
      const TColumnSpec& column = table->Columns[static_cast<std::size_t>(Pick(0, static_cast<std::int32_t>(table->Columns.size()) - 1))];
      std::string text = alias + "." + column.Name;
      if (!grouped && column.Type == dtInteger && Chance(20)) text += " + 1";
      ours.push_back(text);
      theirs.push_back(text);
      groupColumns.push_back(text);
    }
    bool hasCount = false;
    if (grouped) {
      const std::int32_t aggregateCount = Pick(1, 3);
      for (std::int32_t i = 0; i < aggregateCount; ++i) {
        const auto& [alias, table] = from[static_cast<std::size_t>(Pick(0, tableCount - 1))];
        const TColumnSpec& column = table->Columns[static_cast<std::size_t>(Pick(0, static_cast<std::int32_t>(table->Columns.size()) - 1))];
        const std::string c = alias + "." + column.Name;
        switch (Pick(0, 5)) {
          case 0:
            ours.push_back("COUNT(*)");
            theirs.push_back("COUNT(*)");
            hasCount = true;
            break;
          case 1:
            ours.push_back("COUNT(" + c + ")");
            theirs.push_back("COUNT(" + c + ")");
            break;
          case 2:
            ours.push_back("MIN(" + c + ")");
            theirs.push_back("MIN(" + c + ")");
            break;
          case 3:
            ours.push_back("MAX(" + c + ")");
            theirs.push_back("MAX(" + c + ")");
            break;
          case 4:
            if (column.Type == dtString) {
              ours.push_back("MAX(" + c + ")");
              theirs.push_back("MAX(" + c + ")");
            } else {
              ours.push_back("SUM(" + c + ")");
              theirs.push_back("SUM(" + c + ")");
            }
            break;
          default:
            if (column.Type == dtInteger) {
              ours.push_back("AVG(" + c + ")");
              theirs.push_back("COALESCE(SUM(" + c + ") / COUNT(" + c + "), 0)");
            } else if (column.Type == dtFloat) {
              ours.push_back("AVG(" + c + ")");
              theirs.push_back("COALESCE(AVG(" + c + "), 0)");
            } else {
              ours.push_back("MIN(" + c + ")");
              theirs.push_back("MIN(" + c + ")");
            }
            break;
        }
      }
    }
    const bool distinct = !grouped && Chance(20);
    std::string columnsOurs, columnsTheirs;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const std::string name = " AS c" + std::to_string(i + 1);
      columnsOurs += (i > 0 ? ", " : "") + ours[i] + name;
      columnsTheirs += (i > 0 ? ", " : "") + theirs[i] + name;
    }
    std::string where;
    if (Chance(60)) where = " WHERE " + Condition(from);
    if (!commaJoins.empty())
      where = where.empty() ? " WHERE " + commaJoins
                            : " WHERE (" + where.substr(7) + ") AND " + commaJoins;
    if (Chance(12)) {
      std::size_t keyTable = 0;
      while (nullable[keyTable]) ++keyTable;
      const auto& alias = from[keyTable].first;
      const TTableShape& inner = Tables()[static_cast<std::size_t>(Pick(0, 3))];
      const std::string sub = std::string(Chance(50) ? " IN " : " NOT IN ") + "(SELECT z.k FROM " +
                              inner.Name + " z WHERE " + Predicate("z", inner) + ")";
      where += (where.empty() ? " WHERE " : " AND ") + alias + ".k" + sub;
    }
    std::string group, having;
    if (grouped && !groupColumns.empty()) {
      group = " GROUP BY ";
      for (std::size_t i = 0; i < groupColumns.size(); ++i)
        group += (i > 0 ? ", " : "") + std::to_string(i + 1);
    }
    if (grouped && !groupColumns.empty() && hasCount && Chance(40))
      having = " HAVING COUNT(*) > 1";
    std::string order, orderTheirs, top, limit;
    if (Chance(50)) {
      const bool all = Chance(40);
      const std::size_t count = all ? ours.size() : static_cast<std::size_t>(Pick(1, static_cast<std::int32_t>(ours.size())));
      std::vector<std::size_t> positions(ours.size());
      for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
      std::shuffle(positions.begin(), positions.end(), FRandom);
      order = " ORDER BY ";
      for (std::size_t i = 0; i < count; ++i) {
        const bool descending = Chance(30);
        order += (i > 0 ? ", " : "") + std::to_string(positions[i] + 1) + (descending ? " DESC" : "");
        result.Order.emplace_back(positions[i], descending);
      }
      if (all && Chance(50)) {
        const std::int32_t n = Pick(1, 5);
        top = " TOP " + std::to_string(n);
        limit = " LIMIT " + std::to_string(n);
      }
    }
    const std::string head = std::string("SELECT ") + (distinct ? "DISTINCT " : "");
    result.Ours = head + columnsOurs + " FROM " + fromText + where + group + having + order + top;
    result.Theirs = head + columnsTheirs + " FROM " + fromText + where + group + having + order + limit;
    return result;
  }

  TCase MakeSetOperation() {
    TCase result;
    const TTableShape& left = Tables()[static_cast<std::size_t>(Pick(0, 3))];
    const TTableShape& right = Tables()[static_cast<std::size_t>(Pick(0, 3))];
    // Columns of the same kinds on both sides: the key and, sometimes, a
    // string column.
    const bool withString = Chance(50) && left.Name != std::string("t3") && right.Name != std::string("t3");
    auto part = [&](const TTableShape& Table) {
      std::string columns = "x.k";
      if (withString) columns += ", x.s";
      std::string text = "SELECT " + columns + " FROM " + Table.Name + " x";
      if (Chance(60)) text += " WHERE " + Predicate("x", Table);
      return text;
    };
    const std::string a = part(left), b = part(right);
    const char* kinds[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT", "INTERSECT ALL", "EXCEPT ALL"};
    const std::int32_t kind = Pick(0, 5);
    result.Ours = a + " " + kinds[kind] + " " + b;
    if (kind >= 4) {
      result.MultisetReference = true;
      result.IntersectAll = kind == 4;
      result.Left = a;
      result.Right = b;
    } else {
      result.Theirs = result.Ours;
    }
    if (Chance(40)) {
      result.Ours += " ORDER BY 1 DESC";
      if (!result.Theirs.empty()) result.Theirs += " ORDER BY 1 DESC";
      result.Order.emplace_back(0, true);
    }
    return result;
  }

 private:
  std::mt19937 FRandom;
};

TRows MultisetReference(const TRows& Left, const TRows& Right, bool IntersectAll) {
  std::map<TRow, std::int64_t> right;
  for (const TRow& row : Right) ++right[row];
  TRows result;
  for (const TRow& row : Left) {
    auto found = right.find(row);
    const bool matched = found != right.end() && found->second > 0;
    if (matched) --found->second;
    if (matched == IntersectAll) result.push_back(row);
  }
  return result;
}

TRows OrderKeys(const TRows& Rows, const std::vector<std::pair<std::size_t, bool>>& Order) {
  TRows keys;
  for (const TRow& row : Rows) {
    TRow key;
    for (const auto& [position, descending] : Order) key.push_back(row.at(position));
    keys.push_back(std::move(key));
  }
  return keys;
}

TEST(QueryDifferential, RandomSelectsAgreeWithSqlite) {
  const auto seed = static_cast<std::uint32_t>(EnvNumber("TARVEL_SQL_DIFF_SEED", 20261212));
  // 500 statements in the normal run, 2000 in the long form (TARVEL_LONG_TESTS).
  const std::int64_t count =
      EnvNumber("TARVEL_SQL_DIFF_COUNT", std::getenv("TARVEL_LONG_TESTS") != nullptr ? 2000 : 500);
  TMemoryTestDatabase ours;
  TSqliteDatabase theirs;
  TGenerator data(seed);
  for (const TTableShape& table : Tables()) {
    std::vector<TTestColumn> columns;
    std::string create = std::string("CREATE TABLE ") + table.Name + " (";
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
      const TColumnSpec& column = table.Columns[i];
      columns.push_back({column.Name, column.Type, static_cast<std::uint16_t>(column.Type == dtString ? 8 : 0)});
      create += (i > 0 ? ", " : "") + std::string(column.Name) +
                (column.Type == dtInteger ? " INTEGER" : column.Type == dtFloat ? " REAL" : " TEXT");
    }
    // t1 and t3 have an index on k: their joins read through it.
    const bool indexed = std::string(table.Name) == "t1" || std::string(table.Name) == "t3";
    CreateTestTable(ours.Directory(), table.Name, columns, 0,
                    indexed ? std::vector<std::pair<std::string, std::uint16_t>>{{"ByK", 1}}
                            : std::vector<std::pair<std::string, std::uint16_t>>{});
    theirs.Exec(create + ")");
    std::vector<TTestRow> rows;
    const std::int32_t rowCount = data.Pick(4, 9);
    for (std::int32_t r = 0; r < rowCount; ++r) {
      TTestRow row;
      std::string insert = std::string("INSERT INTO ") + table.Name + " VALUES (";
      for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const TColumnSpec& column = table.Columns[i];
        TTestCell cell;
        std::string literal = "NULL";
        if (!column.Nullable || !data.Chance(25)) {
          switch (column.Type) {
            case dtInteger: {
              const std::string v = std::to_string(data.Pick(column.Nullable ? 0 : 1, column.Nullable ? 4 : 6));
              cell = v;
              literal = v;
              break;
            }
            case dtFloat: {
              char text[32];
              std::snprintf(text, sizeof(text), "%.1f", data.Pick(-4, 6) / 2.0);
              cell = text;
              literal = text;
              break;
            }
            default:
              cell = kStrings[data.Pick(0, 4)];
              literal = "'" + *cell + "'";
              break;
          }
        }
        row.push_back(cell);
        insert += (i > 0 ? ", " : "") + literal;
      }
      rows.push_back(row);
      theirs.Exec(insert + ")");
    }
    InsertTestRows(ours.Directory(), table.Name, rows);
  }

  TGenerator generator(seed + 1);
  std::int64_t failures = 0;
  for (std::int64_t n = 0; n < count && failures < 10; ++n) {
    const TCase c = generator.Make();
    SCOPED_TRACE(c.Ours);
    TRows expected;
    if (c.MultisetReference) {
      expected = MultisetReference(theirs.Query(c.Left), theirs.Query(c.Right), c.IntersectAll);
      if (!c.Order.empty()) {
        std::stable_sort(expected.begin(), expected.end(), [](const TRow& A, const TRow& B) {
          return std::stoll(A[0]) > std::stoll(B[0]);
        });
      }
    } else {
      expected = theirs.Query(c.Theirs);
    }
    TRows got;
    try {
      got = RunSelect(ours.Directory(), c.Ours).Rows;
    } catch (const ETarvelEngineError& e) {
      ADD_FAILURE() << e.EngineMessage;
      ++failures;
      continue;
    }
    bool same = Sorted(got) == Sorted(expected);
    if (same && !c.Order.empty()) same = OrderKeys(got, c.Order) == OrderKeys(expected, c.Order);
    if (!same) {
      ++failures;
      std::string text;
      for (const TRow& row : got) {
        for (const std::string& cell : row) text += cell + "|";
        text += " ";
      }
      text += "\n  SQLite: ";
      for (const TRow& row : expected) {
        for (const std::string& cell : row) text += cell + "|";
        text += " ";
      }
      ADD_FAILURE() << "rows differ\n  ours:   " << text;
    }
  }
}

}  // namespace
}  // namespace tarvel::testing
