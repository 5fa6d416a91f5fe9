/*
 * Supplies fixture tables as plain data, SELECT cases with the rows expected from them, and two
 * ways to build the tables. A table description goes either straight to CreateTestTable and
 * InsertTestRows, or through CaseTablesScript into SQL text that RunSqlScript runs, so the same
 * cases can read tables made by either path. Tables and cases are function-local statics, built on
 * the first call and then handed out by const reference. The tables must exist before the cases
 * that read them run. ClauseTables and EdgeTables both describe an "Items", with different
 * columns, so they need separate directories.
 */
#include "engine/sql/QueryCases_testutil.h"

#include <gtest/gtest.h>

#include "engine/base/DataTypes.h"

namespace tarvel::testing {

// The indexes go in with the create step, before any row is inserted; CaseTablesScript keeps the
// same order with CREATE INDEX ahead of INSERT.
void CreateCaseTables(TDataDirectory& Directory, const std::vector<TCaseTable>& Tables) {
  for (const TCaseTable& table : Tables) {
    CreateTestTable(Directory, table.Name, table.Columns, table.PrimaryKeyField, table.Indexes);
    InsertTestRows(Directory, table.Name, table.Rows);
  }
}

namespace {

// Types without a case of their own become VARCHAR of the column's Length, so {"Name", dtString,
// 20} gives VARCHAR(20). A fixture column of a further type needs a case here and in Literal, or
// it is declared and written as a string.
std::string ColumnType(const TTestColumn& Column) {
  switch (Column.DataType) {
    case dtInteger:
      return "INTEGER";
    case dtLargeInt:
      return "LARGEINT";
    case dtFloat:
      return "FLOAT";
    case dtBoolean:
      return "BOOLEAN";
    default:
      return "VARCHAR(" + std::to_string(Column.Length) + ")";
  }
}

// The null test comes first because dereferencing an empty optional is undefined. Numbers go into
// the statement exactly as the fixture spells them, so their text must already be valid SQL.
std::string Literal(const TTestColumn& Column, const TTestCell& Cell) {
  if (!Cell) return "NULL";
  switch (Column.DataType) {
    case dtInteger:
    case dtLargeInt:
    case dtFloat:
      return *Cell;
    case dtBoolean:
      // The match is exact: "true" or "1" in a fixture would be written as FALSE.
      return *Cell == "True" ? "TRUE" : "FALSE";
    default: {
      std::string quoted = "'";
      // An apostrophe is doubled so that it does not end the literal: it's becomes 'it''s'.
      for (char c : *Cell) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      return quoted + "'";
    }
  }
}

}  // namespace

// For the first table of ClauseTables this gives CREATE TABLE Items (Id INTEGER, Name VARCHAR(20),
// Qty INTEGER, Price FLOAT, PRIMARY KEY (Id)); then CREATE INDEX ByName ON Items (Name); then
// INSERT INTO Items VALUES (1, 'pen', 10, 1.5); and so on. Names are written unquoted, so they
// must be plain identifiers.
std::string CaseTablesScript(const std::vector<TCaseTable>& Tables) {
  std::string script;
  for (const TCaseTable& table : Tables) {
    script += "CREATE TABLE " + table.Name + " (";
    for (std::size_t i = 0; i < table.Columns.size(); ++i)
      script += (i > 0 ? ", " : "") + table.Columns[i].Name + " " + ColumnType(table.Columns[i]);
    // Field numbers count from 1 and 0 means no primary key, hence the test before subtracting: 1
    // selects Columns[0].
    if (table.PrimaryKeyField != 0)
      script += ", PRIMARY KEY (" + table.Columns[table.PrimaryKeyField - 1].Name + ")";
    script += ");\n";
    // Index fields count from 1 too, so {"ByName", 2} selects Columns[1]. There is no value for
    // "none" here: a field must lie between 1 and the number of columns.
    for (const auto& [index, field] : table.Indexes)
      script += "CREATE INDEX " + index + " ON " + table.Name + " (" +
                table.Columns[field - 1].Name + ");\n";
    // The INSERT names no columns, so cells match columns by position. A row needs one cell per
    // column, with std::nullopt for NULL; a longer row would index past Columns.
    for (const TTestRow& row : table.Rows) {
      script += "INSERT INTO " + table.Name + " VALUES (";
      for (std::size_t i = 0; i < row.size(); ++i)
        script += (i > 0 ? ", " : "") + Literal(table.Columns[i], row[i]);
      script += ");\n";
    }
  }
  return script;
}

// The whole script has run before the first result is checked. ASSERT_EQ returns from this
// function only, so a caller that must not go on with missing tables has to test for a fatal
// failure itself.
void CreateCaseTablesBySql(TDataDirectory& Directory, const std::vector<TCaseTable>& Tables) {
  for (const TScriptResult& result : RunSqlScript(Directory, CaseTablesScript(Tables)))
    ASSERT_EQ(result.Error, "") << result.Statement;
}

// Rows 1 and 4 share the name "pen" to give grouping and DISTINCT a duplicate, and the NULLs in
// Qty and Price sit in different rows.
const std::vector<TCaseTable>& ClauseTables() {
  static const std::vector<TCaseTable> tables = {
      {"Items",
       {{"Id", dtInteger}, {"Name", dtString, 20}, {"Qty", dtInteger}, {"Price", dtFloat}},
       1,
       {{"ByName", 2}},
       {{"1", "pen", "10", "1.5"},
        {"2", "ink", "5", "2.25"},
        {"3", "pad", std::nullopt, "3"},
        {"4", "pen", "7", std::nullopt}}},
  };
  return tables;
}

// NULL sorts below all numbers: last in Qty DESC, first in the ascending TOP 2. It fails Qty < 8,
// so the sub-select yields Ids 2 and 4 and NOT IN leaves 1 and 3.
const std::vector<TRowsCase>& ClauseCases() {
  // The average is 22 / 3 = 7, as the NULL is not counted and the division is an integer one. In
  // the plain join, 10 = 7 + 3 pairs the two pens, and pad's NULL meets NULL + 3, which is NULL
  // again. In the outer joins a NULL Qty is neither greater nor less than a number, so row 3 is
  // padded with NULL.
  static const std::vector<TRowsCase> cases = {
      {"SELECT Name FROM Items WHERE Qty > 6", {{"pen"}, {"pen"}}},
      {"SELECT Name, Qty FROM Items ORDER BY Qty DESC", {{"pen", "10"}, {"pen", "7"}, {"ink", "5"}, {"pad", "NULL"}}},
      {"SELECT Name, COUNT(*) FROM Items GROUP BY Name", {{"ink", "1"}, {"pad", "1"}, {"pen", "2"}}},
      {"SELECT Name, SUM(Qty), MIN(Qty), MAX(Qty) FROM Items GROUP BY Name",
       {{"ink", "5", "5", "5"}, {"pad", "NULL", "NULL", "NULL"}, {"pen", "17", "7", "10"}}},
      {"SELECT COUNT(*), SUM(Qty), AVG(Qty) FROM Items", {{"4", "22", "7"}}},
      {"SELECT COUNT(*) FROM Items WHERE Qty > 100", {{"0"}}},
      {"SELECT DISTINCT Name FROM Items ORDER BY Name", {{"ink"}, {"pad"}, {"pen"}}},
      {"SELECT Name, Qty FROM Items ORDER BY Qty TOP 2", {{"pad", "NULL"}, {"ink", "5"}}},
      {"SELECT Name FROM Items WHERE Id IN (SELECT Id FROM Items WHERE Qty < 8)", {{"ink"}, {"pen"}}},
      {"SELECT Name FROM Items WHERE Id NOT IN (SELECT Id FROM Items WHERE Qty < 8)", {{"pen"}, {"pad"}}},
      {"SELECT Name FROM Items WHERE Qty < 6 UNION SELECT Name FROM Items WHERE Qty > 6", {{"ink"}, {"pen"}}},
      {"SELECT Name FROM Items UNION ALL SELECT Name FROM Items WHERE Id = 1", {{"pen"}, {"ink"}, {"pad"}, {"pen"}, {"pen"}}},
      {"SELECT Name FROM Items EXCEPT SELECT Name FROM Items WHERE Id = 1", {{"ink"}, {"pad"}}},
      {"SELECT Name FROM Items INTERSECT SELECT Name FROM Items WHERE Id > 2", {{"pen"}, {"pad"}}},
      {"SELECT Name, COUNT(*) AS N FROM Items GROUP BY Name HAVING COUNT(*) > 1", {{"pen", "2"}}},
      {"SELECT Qty * 2 AS Twice FROM Items WHERE Id = 2", {{"10"}}},
      // NULL = NULL is true in the engine's expressions.
      {"SELECT a.Name, b.Name FROM Items a JOIN Items b ON a.Qty = b.Qty + 3 ",
       {{"pen", "pen"}, {"pad", "pad"}}},
      {"SELECT a.Id, b.Id FROM Items a LEFT OUTER JOIN Items b ON b.Qty > a.Qty WHERE a.Id > 1 ORDER BY 1, 2",
       {{"2", "1"}, {"2", "4"}, {"3", "NULL"}, {"4", "1"}}},
      {"SELECT a.Id, b.Id FROM Items a RIGHT OUTER JOIN Items b ON b.Qty > a.Qty ORDER BY 2, 1",
       {{"2", "1"}, {"4", "1"}, {"NULL", "2"}, {"NULL", "3"}, {"2", "4"}}},
      {"SELECT Name FROM Items WHERE FALSE", {}},
  };
  return cases;
}

// CannedTables takes "Samples" from here by position, so it must stay the second table.
const std::vector<TCaseTable>& EdgeTables() {
  // In "Samples", group 1 holds N values 1, 2 and NULL, which separates COUNT(N) = 2 from COUNT(*)
  // = 3. In "Wide", 4294967297 is 2^32 + 1, so cutting it to 32 bits would leave 1.
  static const std::vector<TCaseTable> tables = {
      {"Items",
       {{"Id", dtInteger}, {"Name", dtString, 20}, {"Qty", dtInteger}, {"Price", dtFloat},
        {"Active", dtBoolean}},
       1,
       {{"ByName", 2}},
       {{"1", "pen", "10", "1.5", "True"},
        {"2", "ink", "5", "2.25", "False"},
        {"3", "pad", std::nullopt, "3", "True"},
        {"4", "pen", "7", std::nullopt, std::nullopt}}},
      {"Samples",
       {{"Grp", dtInteger}, {"F", dtFloat}, {"N", dtInteger}},
       0,
       {},
       {{"1", "0.1", "1"},
        {"1", "0.1", "2"},
        {"1", "0.1", std::nullopt},
        {"2", "4", "3"},
        {"3", "1", std::nullopt},
        {"3", "1", "5"}}},
      // Row 1's Big has row 4's low four bytes; Small of row 2 equals
      // Big of row 2 only once converted.
      {"Wide",
       {{"Id", dtInteger}, {"Big", dtLargeInt}, {"Small", dtInteger}},
       1,
       {},
       {{"1", "4294967297", "1"},
        {"2", "-1", "-1"},
        {"3", std::nullopt, "2"},
        {"4", "1", "7"}}},
  };
  return tables;
}

// AVG(N) of group 1 is 3 / 2 = 1. The group sums 3, 3 and 5 make the running sums 3, 6 and 11. For
// pad, a NULL sum plus a count of 1 stays NULL.
const std::vector<TRowsCase>& EdgeCases() {
  // Small IN (4294967297, -1) must find row 2 alone; comparing only low bytes would let in row 1,
  // whose Small is 1. Big NOT IN (-1, NULL, 1) leaves row 1 alone because row 3's NULL counts as
  // found. EXCEPT ALL takes away one pen of two, where plain EXCEPT would drop both.
  static const std::vector<TRowsCase> cases = {
      // A variance that rounding leaves slightly below zero is 0.
      {"SELECT Grp, STDDEV(F) FROM Samples GROUP BY Grp", {{"1", "0"}, {"2", "0"}, {"3", "0"}}},
      // LIST never begins with a separator: NULLs before the first value add nothing.
      {"SELECT Grp, LIST(CAST(N AS VARCHAR(5)), '+') FROM Samples GROUP BY Grp",
       {{"1", "1+2"}, {"2", "3"}, {"3", "5"}}},
      {"SELECT LIST(Name) FROM Items WHERE Qty IS NULL OR Id = 2", {{"ink,pad"}}},
      {"SELECT Name, LIST(CAST(Qty AS VARCHAR(5)), ';') FROM Items GROUP BY Name",
       {{"ink", "5"}, {"pad", "NULL"}, {"pen", "10;7"}}},
      // Integer AVG divides as integers; COUNT of a column counts its values.
      {"SELECT Grp, AVG(N), COUNT(N), COUNT(*) FROM Samples GROUP BY Grp",
       {{"1", "1", "2", "3"}, {"2", "3", "1", "1"}, {"3", "5", "1", "2"}}},
      // A group whose values are all NULL counts 0.
      {"SELECT Name, COUNT(Qty) FROM Items WHERE Qty IS NULL GROUP BY Name", {{"pad", "0"}}},
      // A WHERE that is a constant or a bare boolean column.
      {"SELECT Id FROM Items WHERE FALSE", {}},
      {"SELECT Id FROM Items WHERE TRUE ORDER BY 1", {{"1"}, {"2"}, {"3"}, {"4"}}},
      {"SELECT Id FROM Items WHERE Active", {{"1"}, {"3"}}},
      {"SELECT Id FROM Items WHERE Active OR Qty = 5", {{"1"}, {"2"}, {"3"}}},
      // TOP with ORDER BY on a computed column keeps the first rows of the order.
      {"SELECT Qty * 2 FROM Items ORDER BY 1 DESC TOP 2", {{"20"}, {"14"}}},
      {"SELECT Name FROM Items TOP 1", {{"pen"}}},
      // DISTINCT with GROUP BY over result columns.
      {"SELECT DISTINCT Name, COUNT(*) FROM Items GROUP BY Name",
       {{"ink", "1"}, {"pad", "1"}, {"pen", "2"}}},
      // Expressions over aggregates; hidden aggregates of HAVING.
      {"SELECT Name, SUM(Qty) + COUNT(*) FROM Items GROUP BY Name",
       {{"ink", "6"}, {"pad", "NULL"}, {"pen", "19"}}},
      {"SELECT Name, MAX(Qty) - MIN(Qty) AS Spread FROM Items GROUP BY Name HAVING MAX(Qty) - MIN(Qty) > 0",
       {{"pen", "3"}}},
      // IN sub-selects compare every byte of a value, convert a value of
      // another type, and find NULL among NULLs; row at a time and in an
      // aggregate's pass.
      {"SELECT Id FROM Wide WHERE Big IN (SELECT Big FROM Wide WHERE Id = 4)", {{"4"}}},
      {"SELECT Id FROM Wide WHERE Small IN (SELECT Big FROM Wide WHERE Id < 3)", {{"2"}}},
      {"SELECT Id FROM Wide WHERE Big NOT IN (SELECT Big FROM Wide WHERE Id <> 1)", {{"1"}}},
      {"SELECT COUNT(*) FROM Wide WHERE Big IN (SELECT Big FROM Wide WHERE Id <> 1)", {{"3"}}},
      {"SELECT COUNT(*) FROM Wide WHERE Small IN (SELECT Big FROM Wide WHERE Id < 3)", {{"1"}}},
      // Running sums follow the grouping order.
      {"SELECT Grp, RUNSUM(N) FROM Samples GROUP BY Grp", {{"1", "3"}, {"2", "6"}, {"3", "11"}}},
      // Set operations in a chain; the ALL forms count occurrences.
      {"SELECT Name FROM Items INTERSECT SELECT Name FROM Items WHERE Id > 1 INTERSECT "
       "SELECT Name FROM Items WHERE Id < 4",
       {{"pen"}, {"ink"}, {"pad"}}},
      {"SELECT Name FROM Items EXCEPT ALL SELECT Name FROM Items WHERE Id = 4",
       {{"ink"}, {"pad"}, {"pen"}}},
      {"SELECT Name FROM Items INTERSECT ALL SELECT Name FROM Items WHERE Id <> 2",
       {{"pen"}, {"pad"}, {"pen"}}},
      // A UNION of an INTEGER and a FLOAT column takes the first column's type.
      {"SELECT Qty FROM Items WHERE Id = 2 UNION ALL SELECT Price FROM Items WHERE Id = 3",
       {{"5"}, {"3"}}},
      // IN with a sub-select that holds no matching value.
      {"SELECT Id FROM Items WHERE Id IN (SELECT Id FROM Items WHERE Id > 10)", {}},
      {"SELECT Id FROM Items WHERE Id NOT IN (SELECT Id FROM Items WHERE Id > 10) AND Id < 3",
       {{"1"}, {"2"}}},
      {"SELECT Name FROM Items WHERE UPPER(Name) IN (SELECT UPPER(Name) FROM Items WHERE Id = 2)",
       {{"ink"}}},
  };
  return cases;
}

// Copies "Samples" out of EdgeTables, whose static is built first if nothing has called it yet.
const std::vector<TCaseTable>& CannedTables() {
  static const std::vector<TCaseTable> tables = {
      EdgeTables()[1],
      // Scores in an order that makes a kept top row give way.
      {"Scores",
       {{"Id", dtInteger}, {"Score", dtInteger}, {"Name", dtString, 10}},
       1,
       {},
       {{"1", "5", "e"},
        {"2", "1", "a"},
        {"3", "9", "i"},
        {"4", std::nullopt, "n"},
        {"5", "7", "g"},
        {"6", "9", "j"},
        {"7", "3", "c"},
        {"8", "7", "h"}}},
  };
  return tables;
}

// These cases read only "Scores". DISTINCT and GROUP BY take effect before TOP cuts, so DISTINCT
// gives 9 and 7, not 9 twice. After a UNION, ORDER BY and TOP apply to the combined rows: Ids 1,
// 2, 7, 8 give 8, 7, 2.
const std::vector<TRowsCase>& TopCases() {
  // For TOP 3 descending, the first three rows keep 9, 5, 1; then row 5's 7 pushes out the 1 and
  // row 6's 9 pushes out the 5. Row 8's 7 only ties with the last kept row, so row 5 stays. TOP 0
  // gives no rows, and TOP 20 gives all five that match.
  static const std::vector<TRowsCase> cases = {
      {"SELECT Id, Score FROM Scores ORDER BY Score DESC TOP 3", {{"3", "9"}, {"6", "9"}, {"5", "7"}}},
      // Equal scores keep the row read first.
      {"SELECT Id, Score FROM Scores ORDER BY Score DESC TOP 1", {{"3", "9"}}},
      {"SELECT Id, Score FROM Scores ORDER BY Score DESC TOP 4",
       {{"3", "9"}, {"6", "9"}, {"5", "7"}, {"8", "7"}}},
      // NULL comes first in ascending order.
      {"SELECT Id, Score FROM Scores ORDER BY Score TOP 2", {{"4", "NULL"}, {"2", "1"}}},
      {"SELECT Name FROM Scores ORDER BY Name DESC TOP 2", {{"n"}, {"j"}}},
      {"SELECT Id, Score FROM Scores ORDER BY Score TOP 0", {}},
      {"SELECT Score FROM Scores WHERE Score > 4 ORDER BY Score TOP 20", {{"5"}, {"7"}, {"7"}, {"9"}, {"9"}}},
      {"SELECT DISTINCT Score FROM Scores ORDER BY Score DESC TOP 2", {{"9"}, {"7"}}},
      {"SELECT Score, COUNT(*) FROM Scores GROUP BY Score ORDER BY 2 DESC, 1 TOP 2", {{"7", "2"}, {"9", "2"}}},
      {"SELECT Id FROM Scores WHERE Id < 3 UNION SELECT Id FROM Scores WHERE Id > 6 ORDER BY Id DESC TOP 3",
       {{"8"}, {"7"}, {"2"}}},
  };
  return cases;
}

// Reads both "Samples" and "Scores", so it needs CannedTables. The averages form the rows (1,1),
// (2,3) and (3,5), each of which also occurs as a Grp and N pair in "Samples".
const std::vector<TRowsCase>& SetOperationCases() {
  // In the INTERSECT chain, 3, 7 and 9 survive the first step, and 3 must fall in the second
  // because only row 7 holds it; a mark kept from the first step would let it through. INTERSECT
  // ALL keeps both 7s and both 9s, since each occurs twice on either side.
  static const std::vector<TRowsCase> cases = {
      {"SELECT Grp, AVG(N) FROM Samples GROUP BY Grp INTERSECT SELECT Grp, N FROM Samples",
       {{"1", "1"}, {"2", "3"}, {"3", "5"}}},
      {"SELECT Grp, AVG(N) FROM Samples GROUP BY Grp EXCEPT SELECT Grp, N FROM Samples WHERE Grp = 2",
       {{"1", "1"}, {"3", "5"}}},
      // The later duplicates stay when EXCEPT ALL takes one away.
      {"SELECT Id, Score FROM Scores WHERE Score = 9 UNION ALL SELECT Id, Score FROM Scores WHERE Id = 3 "
       "EXCEPT ALL SELECT Id, Score FROM Scores WHERE Id = 3",
       {{"3", "9"}, {"6", "9"}}},
      // Each INTERSECT of a chain starts from unmarked rows.
      {"SELECT Score FROM Scores INTERSECT SELECT Score FROM Scores WHERE Id > 4 "
       "INTERSECT SELECT Score FROM Scores WHERE Id < 7 ORDER BY Score",
       {{"7"}, {"9"}}},
      {"SELECT Score FROM Scores INTERSECT ALL SELECT Score FROM Scores WHERE Score > 6 ORDER BY Score",
       {{"7"}, {"7"}, {"9"}, {"9"}}},
  };
  return cases;
}

}  // namespace tarvel::testing
