// Wrong statements give the exact parse error text with line and column.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TSqlTestDatabase;

// One statement and the error it must give. The members are plain pointers to string literals,
// which live as long as the program, so the table and the test parameters can be copied freely.
struct TErrorCase {
  const char* Sql;
  const char* Message;  // without "SQL parsing error - "
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TErrorCase. With it a failing case shows its SQL text; without it the report would show the
// raw bytes of the two pointers.
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.Sql; }

// The list the dispatcher prints when the first word starts no known statement. It has to match
// the string in TDataQuery::ParseQuery word for word, so a new statement kind means changing both,
// and also the first row of the table below, which spells the list out again.
const char* const kKinds =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// Lines and columns count from 1 and point at the offending token: in SELECT a FRM t, FRM begins
// at column 10 and t at 14. When the text ends too early the message says "Missing" and the column
// is one past the last character, so SELECT a FROM, 13 characters long, gives column 14. The words
// before "SQL statement" are the keywords read so far; rows that fail before the dispatcher has
// settled the kind have none. A changed message in the parser must be changed here too, since the
// whole text is compared.
const TErrorCase kErrorCases[] = {
    // The dispatcher.
    {"", "Missing SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, "
         "EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT in SQL statement "
         "at line 1, column 1"},
    {"  FETCH x", "*"},  // the list of statement kinds, below
    {"CREATE VIEW v",
     "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement at line "
     "1, column 8"},
    {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement at line 1, "
                    "column 6"},
    {"ALTER VIEW v", "Expected TABLE but instead found VIEW in SQL statement at line 1, column 7"},
    {"OPTIMIZE t", "Expected TABLE but instead found t in SQL statement at line 1, column 10"},
    {"START WORK", "Expected TRANSACTION but instead found WORK in SQL statement at line 1, "
                   "column 7"},
    {"(UPDATE t SET a = 1)",
     "Expected SELECT but instead found UPDATE in SQL statement at line 1, column 2"},
    {"CREATE\r\nTABLE t (a FOO)",
     "Expected SQL data type but instead found FOO in CREATETABLE SQL statement at line 2, "
     "column 12"},
    {"create unique i ON t (a)",
     "Expected INDEX but instead found i in CREATE UNIQUE SQL statement at line 1, column 15"},
    // SELECT.
    // A name after a column is its correlation name; a string is not a name.
    {"SELECT a FRM t", "Expected FROM but instead found t in SELECT SQL statement at line 1, "
                       "column 14"},
    {"SELECT a 'b' t", "Expected FROM but instead found 'b' in SELECT SQL statement at line 1, "
                       "column 10"},
    {"SELECT a FROM", "Missing table name in SELECT SQL statement at line 1, column 14"},
    {"SELECT * FROM a, a", "Duplicate table or table correlation name a in SELECT SQL statement "
                           "at line 1, column 15"},
    {"SELECT * FROM a x, b x",
     "Duplicate table or table correlation name x in SELECT SQL statement at line 1, column 15"},
    {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
     "Expected end of statement but instead found UNION in SELECT SQL statement at line 1, "
     "column 28"},
    {"SELECT SUM(a) + b FROM t",
     "Invalid use of non-aggregated column in expression in SELECT SQL statement at line 1, "
     "column 17"},
    {"SELECT SUM(MAX(a)) FROM t",
     "Invalid nesting of aggregate functions in SELECT SQL statement at line 1, column 8"},
    {"SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)",
     "Invalid expression INTO found  in SELECT SQL statement at line 1, column 38"},
    {"SELECT a FROM t UNION SELECT a INTO x FROM u",
     "Invalid expression INTO found  in SELECT SQL statement at line 1, column 32"},
    {"SELECT a FROM t UNION INSERT INTO x VALUES (1)",
     "Expected SELECT but instead found INSERT in SELECT SQL statement at line 1, column 23"},
    {"SELECT * FROM (a JOIN b ON a.x = b.x",
     "Missing ) in SELECT SQL statement at line 1, column 37"},
    {"SELECT * FROM a x FULL JOIN b ON a.x = b.x",
     "Invalid expression FULL found  in SELECT SQL statement at line 1, column 19"},
    {"SELECT * FROM a FULL JOIN b ON a.x = b.x",
     "Invalid expression FULL found  in SELECT SQL statement at line 1, column 17"},
    {"SELECT * FROM a INNER b ON a.x = b.x",
     "Expected JOIN but instead found b in SELECT SQL statement at line 1, column 23"},
    {"SELECT * FROM a LEFT OUTER b ON a.x = b.x",
     "Expected JOIN but instead found b in SELECT SQL statement at line 1, column 28"},
    // A joined table takes any name but EXCLUSIVE and ON as its correlation name.
    {"SELECT * FROM a JOIN b WHERE a.x = b.x",
     "Expected ON but instead found a in SELECT SQL statement at line 1, column 30"},
    {"SELECT * FROM a JOIN b = 1",
     "Expected ON but instead found = in SELECT SQL statement at line 1, column 24"},
    {"SELECT * FROM a AS", "Missing table correlation name in SELECT SQL statement at line 1, "
                           "column 19"},
    {"SELECT * FROM a JOIN b AS 5 ON a.x = b.x",
     "Expected table correlation name but instead found 5 in SELECT SQL statement at line 1, "
     "column 27"},
    {"SELECT a FROM t GROUP a",
     "Expected BY but instead found a in SELECT SQL statement at line 1, column 23"},
    {"SELECT a FROM t ORDER a",
     "Expected BY but instead found a in SELECT SQL statement at line 1, column 23"},
    {"SELECT a FROM t ORDER BY a + 1",
     "Expected end of statement but instead found + in SELECT SQL statement at line 1, column "
     "28"},
    {"SELECT a FROM t ORDER BY UPPER(a)",
     "Expected column name, or constant value but instead found UPPER in SELECT SQL statement "
     "at line 1, column 26"},
    {"SELECT a AS 5 FROM t",
     "Expected column name but instead found 5 in SELECT SQL statement at line 1, column 13"},
    {"SELECT @x", "Expected @ but instead found x in SELECT SQL statement at line 1, column 9"},
    {"SELECT @@ROWCOUNT",
     "Expected IDENTITY but instead found ROWCOUNT in SELECT SQL statement at line 1, column 10"},
    {"SELECT @@IDENTITY FROM t",
     "Expected end of statement but instead found FROM in SELECT SQL statement at line 1, "
     "column 19"},
    {"SELECT a FROM t TOP x",
     "Expected Integer but instead found x in SELECT SQL statement at line 1, column 21"},
    {"SELECT a FROM t TOP 99999999999",
     "Invalid expression 99999999999 found  in SELECT SQL statement at line 1, column 21"},
    {"SELECT a FROM t LOCALE CODE 99999",
     "Expected locale code but instead found 99999 in SELECT SQL statement at line 1, column "
     "29"},
    {"SELECT a FROM t LOCALE [No Such Locale]",
     "Expected locale constant but instead found [No Such Locale] in SELECT SQL statement at "
     "line 1, column 24"},
    {"SELECT a FROM t ENCRYPTED 'x'",
     "Expected WITH but instead found 'x' in SELECT SQL statement at line 1, column 27"},
    {"SELECT a FROM t ENCRYPTED WITH x",
     "Expected String but instead found x in SELECT SQL statement at line 1, column 32"},
    {"(SELECT a FROM t",
     "Missing ) in SELECT SQL statement at line 1, column 17"},
    // Permissions of each context.
    {"SELECT ? FROM t",
     "Invalid expression ? found  in SELECT SQL statement at line 1, column 8"},
    {"SELECT a FROM t WHERE SUM(a) > 1",
     "Invalid expression SUM found  in SELECT SQL statement at line 1, column 23"},
    {"SELECT a FROM t GROUP BY a HAVING SUM(a) > ?",
     "Invalid expression ? found  in SELECT SQL statement at line 1, column 44"},
    {"SELECT a FROM t JOIN u ON t.a IN (SELECT b FROM v)",
     "Invalid expression SELECT found  in SELECT SQL statement at line 1, column 35"},
    {"SELECT a FROM t WHERE * = 1",
     "Invalid expression * found  in SELECT SQL statement at line 1, column 23"},
    {"INSERT INTO t VALUES (t.a)",
     "Invalid expression . found  in INSERT SQL statement at line 1, column 24"},
    {"INSERT INTO t VALUES (1 IN (SELECT a FROM u))",
     "Invalid expression SELECT found  in INSERT SQL statement at line 1, column 29"},
    // INSERT, UPDATE, DELETE.
    {"INSERT t VALUES (1)",
     "Expected INTO but instead found t in INSERT SQL statement at line 1, column 8"},
    {"INSERT INTO t WHERE a = 1",
     "Expected VALUES or SELECT but instead found a in INSERT SQL statement at line 1, "
     "column 21"},
    {"INSERT INTO t 5",
     "Expected VALUES or SELECT but instead found 5 in INSERT SQL statement at line 1, "
     "column 15"},
    // The sub-select's context stays after it.
    {"INSERT INTO t (SELECT * FROM u",
     "Missing ) in SELECT SQL statement at line 1, column 31"},
    {"INSERT INTO t (a, 1) VALUES (1, 2)",
     "Expected column name but instead found 1 in INSERT SQL statement at line 1, column 19"},
    {"INSERT INTO t VALUES (1) COMMIT INTERVAL 0",
     "Invalid expression 0 found  in INSERT SQL statement at line 1, column 42"},
    {"UPDATE t SET a = 1 FROM u",
     "Expected UPDATE table name but instead found u in UPDATE SQL statement at line 1, column "
     "25"},
    {"UPDATE t x SET a = 1 FROM t y",
     "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement at "
     "line 1, column 29"},
    {"UPDATE t SET a = 1 COMMIT 5",
     "Expected INTERVAL and/or FLUSH but instead found 5 in UPDATE SQL statement at line 1, "
     "column 27"},
    {"UPDATE t SET a = 1 COMMIT INTERVAL 0",
     "Invalid expression 0 found  in UPDATE SQL statement at line 1, column 36"},
    {"UPDATE t SET a = 1 COMMIT INTERVAL x",
     "Expected Integer but instead found x in UPDATE SQL statement at line 1, column 36"},
    {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement at line 1, "
                         "column 16"},
    {"UPDATE t a = 1", "Expected SET but instead found = in UPDATE SQL statement at line 1, "
                       "column 12"},
    {"UPDATE 5 SET a = 1",
     "Expected table name but instead found 5 in UPDATE SQL statement at line 1, column 8"},
    {"DELETE t", "Expected FROM but instead found t in DELETE SQL statement at line 1, column 8"},
    {"DELETE FROM t COMMIT INTERVAL 0 FLUSH",
     "Invalid expression 0 found  in DELETE SQL statement at line 1, column 31"},
    {"DELETE FROM t, t", "Duplicate table or table correlation name t in DELETE SQL statement "
                         "at line 1, column 13"},
    // Table, index and transaction statements.
    {"CREATE TABLE t (a INTEGER DEFAULT 1 NOT NULL)",
     "Expected ) but instead found NOT in CREATE TABLE SQL statement at line 1, column 37"},
    {"CREATE TABLE t (a INTEGER DEFAULT abc)",
     "Expected default expression but instead found abc in CREATE TABLE SQL statement at line "
     "1, column 35"},
    {"CREATE TABLE t (a INTEGER MIN x)",
     "Expected minimum expression but instead found x in CREATE TABLE SQL statement at line 1, "
     "column 31"},
    {"CREATE TABLE t (a INTEGER MAXIMUM x)",
     "Expected maximum expression but instead found x in CREATE TABLE SQL statement at line 1, "
     "column 35"},
    {"CREATE TABLE t (a VARCHAR(10) CHARCASE MIXED)",
     "Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement "
     "at line 1, column 40"},
    {"CREATE TABLE t (a INTEGER NOT x)",
     "Expected NULL but instead found x in CREATE TABLE SQL statement at line 1, column 31"},
    {"CREATE TABLE t (a INTEGER PRIMARY a)",
     "Expected KEY but instead found a in CREATE TABLE SQL statement at line 1, column 35"},
    {"CREATE TABLE t (a INTEGER, CONSTRAINT c UNIQUE KEY (a))",
     "Expected PRIMARY but instead found KEY in CREATE TABLE SQL statement at line 1, column 48"},
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY a)",
     "Expected ( but instead found a in CREATE TABLE SQL statement at line 1, column 40"},
    {"CREATE TABLE t (a BLOB COMPRESS x)",
     "Expected Integer but instead found x in CREATE TABLE SQL statement at line 1, column 33"},
    {"CREATE TABLE t (a BLOB COMPRESS 256)",
     "Invalid expression 256 found  in CREATE TABLE SQL statement at line 1, column 33"},
    {"CREATE TABLE t (a INTEGER) x",
     "Expected end of statement but instead found x in CREATE TABLE SQL statement at line 1, "
     "column 28"},
    {"CREATE TABLE t (a INTEGER, TEXT a)",
     "Expected INDEX but instead found a in CREATE TABLE SQL statement at line 1, column 33"},
    {"CREATE TABLE t (a INTEGER, TEXT INDEX (a) STOP a)",
     "Expected WORDS but instead found a in CREATE TABLE SQL statement at line 1, column 48"},
    {"CREATE TABLE t (a INTEGER, INDEX SIZE 8)",
     "Expected SQL data type but instead found SIZE in CREATE TABLE SQL statement at line 1, "
     "column 34"},
    {"CREATE TABLE t (a INTEGER, BLOB SIZE 8)",
     "Expected BLOCK but instead found SIZE in CREATE TABLE SQL statement at line 1, column 33"},
    {"CREATE TABLE t (a INTEGER, USER VERSION 1)",
     "Expected MAJOR or MINOR but instead found VERSION in CREATE TABLE SQL statement at line "
     "1, column 33"},
    {"CREATE TABLE t (a INTEGER, USER MAJOR 1)",
     "Expected VERSION but instead found 1 in CREATE TABLE SQL statement at line 1, column 39"},
    {"CREATE TABLE t (a INTEGER, USER MAJOR VERSION 65536)",
     "Invalid expression 65536 found  in CREATE TABLE SQL statement at line 1, column 47"},
    {"CREATE TABLE t (a.b INTEGER)",
     "Invalid expression . found  in CREATE TABLE SQL statement at line 1, column 18"},
    {"CREATE TABLE t (5 INTEGER)",
     "Expected column name but instead found 5 in CREATE TABLE SQL statement at line 1, column "
     "17"},
    {"ALTER TABLE t REDEFINE a 5",
     "Expected column name but instead found 5 in ALTER TABLE SQL statement at line 1, column "
     "26"},
    {"ALTER TABLE t ADD a", "Missing SQL data type in ALTER TABLE SQL statement at line 1, "
                            "column 20"},
    {"ALTER TABLE t ADD IF EXISTS a INTEGER",
     "Expected NOT but instead found EXISTS in ALTER TABLE SQL statement at line 1, column 22"},
    {"ALTER TABLE t DROP IF NOT EXISTS a",
     "Expected EXISTS but instead found NOT in ALTER TABLE SQL statement at line 1, column 23"},
    {"ALTER TABLE t ADD a INTEGER AT x",
     "Expected Integer but instead found x in ALTER TABLE SQL statement at line 1, column 32"},
    {"ALTER TABLE t ADD a INTEGER AT 70000",
     "Invalid expression 70000 found  in ALTER TABLE SQL statement at line 1, column 32"},
    {"ALTER TABLE t DROP CONSTRAINT k KEY",
     "Expected PRIMARY but instead found KEY in ALTER TABLE SQL statement at line 1, column 33"},
    {"ALTER TABLE t LAST 5",
     "Expected AUTOINC but instead found 5 in ALTER TABLE SQL statement at line 1, column 20"},
    {"ALTER TABLE IF t", "Expected EXISTS but instead found t in ALTER TABLE SQL statement at "
                         "line 1, column 16"},
    {"OPTIMIZE TABLE t ON 5",
     "Expected index name but instead found 5 in OPTIMIZE TABLE SQL statement at line 1, "
     "column 21"},
    {"EXPORT TABLE t TO 'out.txt'",
     "Expected file name but instead found 'out.txt' in EXPORT TABLE SQL statement at line 1, "
     "column 19"},
    {"IMPORT TABLE t TO f",
     "Expected FROM but instead found TO in IMPORT TABLE SQL statement at line 1, column 16"},
    {"EXPORT TABLE t TO f WITH x",
     "Expected HEADERS but instead found x in EXPORT TABLE SQL statement at line 1, column 26"},
    {"EXPORT TABLE t TO f COLUMNS (a, 5)",
     "Expected column name but instead found 5 in EXPORT TABLE SQL statement at line 1, column "
     "33"},
    {"EXPORT TABLE t TO f DATE 5",
     "Expected date format string but instead found 5 in EXPORT TABLE SQL statement at line 1, "
     "column 26"},
    {"EXPORT TABLE t TO f TIME x",
     "Expected time format string but instead found x in EXPORT TABLE SQL statement at line 1, "
     "column 26"},
    {"EXPORT TABLE t TO f DELIMITER x",
     "Expected constant value but instead found x in EXPORT TABLE SQL statement at line 1, "
     "column 31"},
    {"RENAME TABLE t u", "Expected TO but instead found u in RENAME TABLE SQL statement at line "
                         "1, column 16"},
    {"REPAIR TABLE t NOW",
     "Expected end of statement but instead found NOW in REPAIR TABLE SQL statement at line 1, "
     "column 16"},
    {"CREATE INDEX ON t (a)",
     "Expected ON but instead found t in CREATE INDEX SQL statement at line 1, column 17"},
    {"CREATE INDEX 5 ON t (a)",
     "Expected index name but instead found 5 in CREATE INDEX SQL statement at line 1, column "
     "14"},
    {"CREATE INDEX i t (a)",
     "Expected ON but instead found t in CREATE INDEX SQL statement at line 1, column 16"},
    {"CREATE INDEX i ON t (a) COMPRESS SOME",
     "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found SOME in CREATE INDEX SQL "
     "statement at line 1, column 34"},
    {"CREATE NOCASE i ON t (a)",
     "Expected INDEX but instead found i in CREATE NOCASE SQL statement at line 1, column 15"},
    {"DROP INDEX t.'i'",
     "Expected index name but instead found 'i' in DROP INDEX SQL statement at line 1, column "
     "14"},
    {"START TRANSACTION WITH",
     "Missing table name in START TRANSACTION SQL statement at line 1, column 23"},
    {"ROLLBACK TRANSACTION",
     "Expected end of statement but instead found TRANSACTION in ROLLBACK SQL statement at line "
     "1, column 10"},
    {"COMMIT FLUSH WORK",
     "Expected end of statement but instead found WORK in COMMIT SQL statement at line 1, "
     "column 14"},
    // Preparation of table definitions.
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY (z))",
     "Expected column name but instead found z in CREATE TABLE SQL statement at line 1, column "
     "41"},
    {"CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER, PRIMARY KEY (b))",
     "Only one PRIMARY KEY clause is allowed in CREATE TABLE SQL statement at line 1, column 51"},
};

// Needs no members of its own: the fixture exists so that the rows of the table can be handed to
// TEST_P as parameters.
class ParseErrors : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ParseErrors, GiveTheExactTextWithLineAndColumn) {
  // Each row gets a database of its own, so a statement cannot be affected by what an earlier row
  // left behind, and the rows may run in any order or alone.
  TSqlTestDatabase db;
  const TErrorCase& c = GetParam();
  // A message of "*" stands for the long list in kKinds. The comparison goes through std::string
  // because comparing the two pointers would compare addresses and not characters. The expected
  // column is 3, as the two blanks before FETCH are skipped but still counted.
  const std::string expected =
      std::string(c.Message) != "*"
          ? std::string(c.Message)
          : "Expected " + std::string(kKinds) + " but instead found FETCH in SQL statement at "
                                                "line 1, column 3";
  // The rows are prepared and not merely parsed, because the last ones, such as a primary key on
  // an unknown column, are found while the table definition is prepared. The prefix common to the
  // messages is added here so that the table need not repeat it.
  EXPECT_EQ(db.PrepareError(c.Sql), "SQL parsing error - " + expected);
}

// Makes one test out of each row. By default GoogleTest numbers them by position, so a row
// inserted in the middle shifts the numbers of those after it; add new rows with that in mind if a
// single case is selected by its number.
INSTANTIATE_TEST_SUITE_P(Statements, ParseErrors, ::testing::ValuesIn(kErrorCases));

// Checks positions when the statement is a piece of a longer text, as in a script: the caller
// passes the line and column at which the statement starts, and errors must be given in terms of
// that longer text.
TEST(ParseErrorsAt, OffsetsOfTheCallersText) {
  TSqlTestDatabase db;
  // Declared after the database, and so destroyed before it, since the statement is built on the
  // directory that the database owns.
  TQueryStatement statement(&db.Directory());
  // The exception is caught by hand, not with EXPECT_THROW, because its separate fields are
  // examined as well as its message.
  try {
    statement.PrepareStatement("SELECT a 'b' t", 3, 5);
    // Reached only if no error was thrown. Without it a statement that is wrongly accepted would
    // pass the test without a single check being made.
    FAIL();
  } catch (const ETarvelEngineError& e) {
    // Code, line and column are also kept as values of their own, so a caller need not take them
    // out of the message text. They must agree with the position the message gives.
    EXPECT_EQ(e.ErrorCode, TARVEL_SQLPARSE);
    EXPECT_EQ(e.ErrorLine, 3);
    EXPECT_EQ(e.ErrorColumn, 14);
    EXPECT_EQ(e.EngineMessage,
              "SQL parsing error - Expected FROM but instead found 'b' in SELECT SQL statement "
              "at line 3, column 14");
  }
  // A second statement object, so that the check of the second text does not depend on the state
  // in which the failed parse left the first.
  TQueryStatement second(&db.Directory());
  try {
    // Later lines count their columns from 1.
    second.PrepareStatement("SELECT a\r\n  FROM", 3, 5);
    FAIL();
  } catch (const ETarvelEngineError& e) {
    // The message alone is compared here, since the separate fields were checked with the first
    // statement.
    EXPECT_EQ(e.EngineMessage,
              "SQL parsing error - Missing table name in SELECT SQL statement at line 4, column 7");
  }
}

// An error must tell which database it came from, even when the statement fails before any table
// has been opened.
TEST(ParseErrorsAt, CarryTheDatabaseName) {
  TSqlTestDatabase db(true);
  TQueryStatement statement(&db.Directory());
  try {
    // The word SELECT alone is enough to fail: the dispatcher accepts it, and the first column
    // expression then finds the end of the text.
    statement.PrepareStatement("SELECT", 1, 1);
    FAIL();
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorDatabaseName, db.Directory().ProperDataDirectoryName());
    // Guards the comparison above, which would also hold if both names were empty.
    EXPECT_FALSE(e.ErrorDatabaseName.empty());
    // No table name has been read when the parse fails, so the error must not carry one.
    EXPECT_EQ(e.ErrorTableName, "");
  }
}

// A statement from outside can nest sub-queries as deep as it likes: past
// the nesting limit the parse ends with its error, never with the parser's
// recursion running out of stack.
TEST(ParseErrorsAt, SubQueriesNestedPastTheLimit) {
  TSqlTestDatabase db;
  // Builds a statement with Count sub-queries, each inside the one before, and closes them
  // together at the end. For 1 it gives SELECT a FROM t WHERE a IN (SELECT a FROM t); for 0 it
  // gives the plain SELECT.
  auto nested = [](int Count) {
    std::string sql = "SELECT a FROM t";
    for (int i = 0; i < Count; ++i) sql += " WHERE a IN (SELECT a FROM t";
    return sql + std::string(Count, ')');
  };
  // Turns the outcome into a string: the engine's message if the parse fails, an empty one if it
  // succeeds. An exception of another type is not caught and fails the test.
  auto parseError = [&](const std::string& Sql) -> std::string {
    try {
      db.Parse(Sql);
    } catch (const ETarvelEngineError& e) {
      // Returning the text from the handler lets the accepted and the refused depths be checked in
      // the same way below.
      return e.EngineMessage;
    }
    return {};
  };
  // Ends before the line and column, which the checks below leave open. The context is SELECT
  // because both the outer statement and the sub-queries are SELECTs.
  const std::string tooDeep =
      "SQL parsing error - Expression nested too deeply (more than 200 levels of parentheses, "
      "functions or sub-queries) in SELECT SQL statement";
  // The largest depth that must still parse. Together with 200 in the next line it pins the limit
  // from both sides, so a limit moved by one in either direction makes one of the two checks fail.
  EXPECT_EQ(parseError(nested(199)), "");
  // Searching backwards from position 0 can match at the very start and nowhere else, so the
  // result is 0 exactly when the message begins with tooDeep. An accepted statement gives an empty
  // message and fails the check. The depth of 5000 shows that the parse is also cut off far beyond
  // the limit, and the number is printed to tell which depth failed.
  for (const int n : {200, 5000}) EXPECT_EQ(parseError(nested(n)).rfind(tooDeep, 0), 0u) << n;
}

}  // namespace
}  // namespace tarvel
