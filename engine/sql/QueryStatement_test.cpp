// The statement object: kinds, table names, settings copied into the
// query, execution of scripts and of the transaction statements, the
// execution error, registration, callbacks and the remote exchanges.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "engine/base/EngineError.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TFakeRemoteSession;
using testing::ReadRows;
using testing::TSqlTestDatabase;

// One statement with the kind and table name its parsing must yield. TableName is empty for a
// SELECT and for the transaction statements, which report no table.
struct TKindCase {
  const char* Sql;
  TQueryType Kind;
  const char* TableName;
};

// Found by googletest through argument-dependent lookup, so that a failing case shows its SQL
// instead of the struct's raw bytes.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Sql; }

// The table name is the bare one: a path such as c:\data\del.dat loses its folder and extension
// and gives del. RENAME TABLE reports the old name, CREATE INDEX the table after ON, and DROP
// INDEX the part before the dot.
const TKindCase kKindCases[] = {
    {"SELECT a FROM t", qtSelect, ""},
    {"INSERT INTO ins VALUES (1)", qtInsert, "ins"},
    {"UPDATE t SET a = 1", qtUpdate, "t"},
    {"DELETE FROM [c:\\data\\del.dat] WHERE a = 1", qtDelete, "del"},
    {"CREATE TABLE x (a INTEGER)", qtCreateTable, "x"},
    {"CREATE TABLE [c:\\data\\x.dat] (a INTEGER)", qtCreateTable, "x"},
    {"ALTER TABLE alt ADD b INTEGER", qtAlterTable, "alt"},
    {"EMPTY TABLE e", qtEmptyTable, "e"},
    {"OPTIMIZE TABLE o", qtOptimizeTable, "o"},
    {"EXPORT TABLE ex TO f", qtExportTable, "ex"},
    {"IMPORT TABLE im FROM f", qtImportTable, "im"},
    {"VERIFY TABLE v", qtVerifyTable, "v"},
    {"REPAIR TABLE r", qtRepairTable, "r"},
    {"UPGRADE TABLE u", qtUpgradeTable, "u"},
    {"DROP TABLE d", qtDropTable, "d"},
    {"RENAME TABLE old TO new", qtRenameTable, "old"},
    {"CREATE INDEX i ON ci (a)", qtCreateIndex, "ci"},
    {"DROP INDEX di.i", qtDropIndex, "di"},
    {"START TRANSACTION WITH a", qtStartTransaction, ""},
    {"ROLLBACK", qtRollback, ""},
    {"COMMIT", qtCommit, ""},
};

// Needs no members of its own; it exists to tie the tests below to the parameter type.
class StatementKinds : public ::testing::TestWithParam<TKindCase> {};

TEST_P(StatementKinds, KindAndTableName) {
  TSqlTestDatabase db;
  // A SELECT is parsed only: its preparation opens its tables.
  auto s = db.Parse(GetParam().Sql);
  EXPECT_EQ(s->StatementType(), GetParam().Kind);
  EXPECT_EQ(s->TableName(), GetParam().TableName);
}

// Makes a separate test of each row, so a new statement kind is covered by adding a row to the
// table.
INSTANTIATE_TEST_SUITE_P(All, StatementKinds, ::testing::ValuesIn(kKindCases));

TEST(QueryTypeNames, EveryKindAndTheUnknownOnes) {
  // Indexed by the numeric value of the kind, so the order matters. Entries 0 and 23 lie just
  // outside the known kinds 1 to 22, and both must give UNKNOWN.
  const char* names[] = {"UNKNOWN",        "SELECT",        "INSERT",       "UPDATE",
                         "DELETE",         "CREATE TABLE",  "ALTER TABLE",  "EMPTY TABLE",
                         "OPTIMIZE TABLE", "EXPORT TABLE",  "IMPORT TABLE", "VERIFY TABLE",
                         "REPAIR TABLE",   "UPGRADE TABLE", "DROP TABLE",   "RENAME TABLE",
                         "CREATE INDEX",   "DROP INDEX",    "START TRANSACTION", "ROLLBACK",
                         "COMMIT",         "BACKUP",        "RESTORE",      "UNKNOWN"};
  for (int kind = 0; kind <= 23; ++kind)
    EXPECT_EQ(QueryTypeToStr(static_cast<TQueryType>(kind)), names[kind]) << kind;
  // A value far beyond the last kind must be caught by the function itself, not looked up.
  EXPECT_EQ(QueryTypeToStr(255), "UNKNOWN");
  EXPECT_EQ(QueryTypeRight(qtSelect), drRead);
  EXPECT_EQ(QueryTypeRight(qtEmptyTable), drDelete);
  EXPECT_EQ(QueryTypeRight(qtImportTable), drInsert);
  EXPECT_EQ(QueryTypeRight(qtRenameTable), drRename);
  EXPECT_EQ(QueryTypeRight(qtRestore), drRestore);
  // Transaction statements and unknown kinds ask for no right at all.
  for (TQueryType kind : {qtStartTransaction, qtRollback, qtCommit, TQueryType{0}, TQueryType{23}})
    EXPECT_EQ(QueryTypeRight(kind), kNoRight);
}

// Settings made before parsing and settings made after it must both end up in the query object,
// and a statement that is not a SELECT must not take over the row limit.
TEST(StatementSettings, LiveResultAndRowLimitReachTheQuery) {
  TSqlTestDatabase db;
  TQueryStatement select(&db.Directory());
  select.SetWantLiveResult(true);
  select.ParseStatement("SELECT a FROM t");
  // Never set: a SELECT gets a limit of 0 rows.
  EXPECT_EQ(select.DataQuery()->FMaxNumOfRows, 0);
  EXPECT_TRUE(select.DataQuery()->FWantLiveResult);
  // Set after parsing, the limit goes straight into the query that already exists.
  select.SetMaxNumOfRows(-1);
  EXPECT_EQ(select.DataQuery()->FMaxNumOfRows, -1);

  TQueryStatement update(&db.Directory());
  // The limit of 10 is ignored: an UPDATE keeps -1. It also wants a live result although nobody
  // asked for one.
  update.SetMaxNumOfRows(10);
  update.ParseStatement("UPDATE t SET a = 1");
  EXPECT_EQ(update.DataQuery()->FMaxNumOfRows, -1);
  EXPECT_TRUE(update.DataQuery()->FWantLiveResult);
}

// Checks the query of a statement that has parsed nothing yet. The row limit is still -1 here; it
// is the parsing of a SELECT that replaces it with the statement's own setting.
TEST(StatementModelDefaults, NewQuery) {
  TSqlTestDatabase db;
  TQueryStatement s(&db.Directory());
  const TDataQuery& q = *s.DataQuery();
  EXPECT_EQ(q.FMaxNumOfRows, -1);
  EXPECT_EQ(q.FTopRows, -1);
  EXPECT_EQ(q.FIndexPageSize, 4096);
  EXPECT_EQ(q.FBlobBlockSize, 512);
  EXPECT_EQ(q.FUserMajorVersion, 1);
  EXPECT_EQ(q.FUserMinorVersion, 0);
  EXPECT_EQ(q.FLastAutoInc, -1);
  EXPECT_EQ(q.FSubSelectType, stNotSubSelect);
  EXPECT_EQ(q.FMergeType, mtNone);
  EXPECT_EQ(q.FLocaleID, 0);
  EXPECT_TRUE(q.FSpaceChars.none());
}

// The lookups by which names in a statement are matched to its source tables and result columns.
// Names are compared without regard to case, and a miss gives nullptr.
TEST(StatementModelLookups, SourceTablesAndResultColumns) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT c.Name, SUM(o.Total) AS Total FROM customer c, orders o");
  TDataQuery& q = *s->DataQuery();
  // An empty name stands for the first source table.
  EXPECT_EQ(q.FindSourceTable(""), q.FSourceTables[0].get());
  EXPECT_EQ(q.FindSourceTable("O"), q.FSourceTables[1].get());
  EXPECT_EQ(q.FindSourceTable("x"), nullptr);
  // Numbers the columns from 1, so that a found column can be told from the 0 that FindResultField
  // reports for a miss.
  for (std::size_t i = 0; i < q.FResultFields.size(); ++i)
    q.FResultFields[i]->FResultNum = static_cast<std::uint16_t>(i + 1);
  // Starts at a value that no lookup yields, which shows that the number is really written.
  std::uint16_t number = 99;
  EXPECT_EQ(q.FindResultField("C", "name", false, number), q.FResultFields[0].get());
  EXPECT_EQ(number, 1);
  // An aggregate column counts by its field name only when asked...
  EXPECT_EQ(q.FindResultField("o", "Total", false, number), nullptr);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(q.FindResultField("o", "Total", true, number), q.FResultFields[1].get());
  // ...but always by its result name.
  EXPECT_EQ(q.FindResultField("", "total", false, number), q.FResultFields[1].get());
  EXPECT_EQ(number, 2);
  // Searches by the tokens of the expression itself, here SUM(o.Total), rather than by a name.
  EXPECT_EQ(q.FindResultFieldByExpression(q.FResultFields[1]->FExpressionTokens),
            q.FResultFields[1].get());

  // The first real field name also becomes the result name and later ones leave it alone. The star
  // is no real name, so it leaves the result name empty and Total can still fill it.
  TResultField field(&q);
  field.SetFieldName("*");
  EXPECT_EQ(field.FResultName, "");
  field.SetFieldName("Total");
  EXPECT_EQ(field.FResultName, "Total");
  field.SetFieldName("Other");
  EXPECT_EQ(field.FResultName, "Total");
}

TEST(SourceAliasList, SortsAndFindsWithoutRegardToCase) {
  TSourceAliasStringList list;
  // Two entries differ in case alone; both are kept, so the sorted list is Customer, items and
  // then the two spellings of orders at 2 and 3.
  for (const char* s : {"orders", "Customer", "items", "ORDERS"}) list.Add(s);
  list.Sort();
  std::int32_t index = -1;
  EXPECT_TRUE(list.Find("customer", index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(list.Find("Orders", index));
  EXPECT_EQ(index, 2);  // the first of the equal ones
  // The word lines sorts after items at 1 and before orders at 2, so a failed search reports 2 as
  // the place to insert it.
  EXPECT_FALSE(list.Find("lines", index));
  EXPECT_EQ(index, 2);  // where it would go
}

// Runs a script with two faulty statements among good ones. An error is recorded with its own
// statement and does not stop the rest, so six results come back.
TEST(StatementExecution, ScriptsRecordEachStatementsOutcome) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY (a));\n"
      "INSERT INTO t VALUES (2, 'two');\n"
      "INSERT INTO t (b, a) VALUES ('one', 1);\n"
      "INSERT INTO t VALUES (1, 2, 3);\n"
      "SELECT b, a FROM t ORDER BY a;\n"
      "SELECT a FRM t;\n");
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[0].Statement, "CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY (a))");
  EXPECT_EQ(results[0].StatementType, qtCreateTable);
  EXPECT_EQ(results[0].Error, "");
  EXPECT_EQ(results[1].StatementType, qtInsert);
  EXPECT_EQ(results[1].Error, "");
  EXPECT_EQ(results[1].RowsAffected, 1);
  EXPECT_EQ(results[2].Error, "");
  // Three values for a table of two columns are refused with the parse error code, before any row
  // is written.
  EXPECT_EQ(results[3].ErrorCode, TARVEL_SQLPARSE);
  EXPECT_EQ(results[3].Error,
            "SQL parsing error - The number of columns must match match the number of values in "
            "INSERT SQL statement at line 1, column 15");
  EXPECT_EQ(results[4].Error, "");
  // The row with 2 was inserted first, so this order comes from ORDER BY and not from insertion.
  EXPECT_EQ(results[4].Rows, (std::vector<std::vector<std::string>>{{"one", "1"}, {"two", "2"}}));
  // For a SELECT the count of affected rows is the number of rows in the result.
  EXPECT_EQ(results[4].RowsAffected, 2);
  EXPECT_EQ(results[5].ErrorCode, TARVEL_SQLPARSE);
  // FRM is accepted after the column a, so the complaint is about the next word, t, at column 14.
  EXPECT_EQ(results[5].Error,
            "SQL parsing error - Expected FROM but instead found t in SELECT SQL statement at "
            "line 1, column 14");
}

// A canned result is made in the session's private directory and goes with
// its statement: the table is deleted and the directory's use released, both
// when the session holds the private directory open between statements (it
// is then found in the session's list, not opened anew) and when it does not.
TEST(StatementExecution, CannedResultsLeaveNothingInThePrivateDirectory) {
  // InMemory selects where the private directory lives; Held says whether the test itself keeps it
  // open while the statements run.
  struct TCase {
    const char* Name;
    bool InMemory;
    bool Held;
  };
  const TCase cases[] = {
      {"folder", false, false},
      {"folder held open", false, true},
      {"in-memory", true, false},
      {"in-memory held open", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSqlTestDatabase db(true);
    TSqlTestDatabase privateFolder(true);
    TDataSession& session = db.Session();
    // Checking the last statement is enough: the INSERT fails if the table was not created.
    ASSERT_EQ(db.RunScript("CREATE TABLE t (a INTEGER, PRIMARY KEY (a));\n"
                           "INSERT INTO t VALUES (1);\n"
                           "INSERT INTO t VALUES (2);\n")
                  .back()
                  .Error,
              "");
    // Opens the same directory that the session uses as its private one, so the test shares it
    // with the statements instead of getting a second one.
    auto openPrivate = [&] {
      if (c.InMemory)
        return session.OpenDataDirectory(TDataDirectory::kMemoryName, "", false, false, true);
      return session.OpenDataDirectory({}, privateFolder.PathText(), false, false, false);
    };
    session.SetPrivateDirectory(c.InMemory ? std::string(TDataDirectory::kMemoryName)
                                           : privateFolder.PathText());
    TDataDirectory* held = c.Held ? openPrivate() : nullptr;
    // Counted after the optional opening, so a held directory is already included.
    const std::size_t directories = session.DataDirectoryList().size();
    // Three rounds, because a table or a use left behind once would show up in the next round's
    // counts.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      auto statement = std::make_unique<TQueryStatement>(&db.Directory());
      // Without this the SELECT would have a limit of 0 rows.
      statement->SetMaxNumOfRows(-1);
      statement->PrepareStatement("SELECT COUNT(*), SUM(a) FROM t", 1, 1);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      ASSERT_NE(result, nullptr);
      // One row: two records are counted, and 1 + 2 gives the sum 3.
      EXPECT_EQ(ReadRows(*result), (std::vector<std::vector<std::string>>{{"2", "3"}}));
      // A held directory is found in the list and gains a use, from 1 to 2; otherwise the
      // statement adds one entry of its own.
      EXPECT_EQ(session.DataDirectoryList().size(), directories + (c.Held ? 0 : 1));
      if (held != nullptr) { EXPECT_EQ(held->UseCount(), 2); }
      // Releasing the statement also ends its result, so the cursor must not be used after this.
      statement.reset();
      EXPECT_EQ(session.DataDirectoryList().size(), directories);
      if (held != nullptr) { EXPECT_EQ(held->UseCount(), 1); }
    }
    // Looks into the directory after all rounds, opening it anew if it was not held. The close at
    // the end of the case balances either opening.
    TDataDirectory* look = held != nullptr ? held : openPrivate();
    std::vector<std::string> tables;
    look->ListTableNames(tables, false);
    // The streamed text is evaluated when the check fails, and then the list has a first element.
    EXPECT_TRUE(tables.empty()) << tables.front();
    session.CloseDataDirectory(look, true);
  }
}

// A prepared SELECT run again holds the rows of that run only, whether its
// result table was made new or taken from an earlier statement of the same
// layout (kept emptied by the private folder), and after the table changed.
TEST(StatementExecution, ARunAgainHoldsOnlyItsOwnRows) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  // Held open, so that a result table given back is kept for the next.
  TDataDirectory* held =
      db.Session().OpenDataDirectory({}, privateFolder.PathText(), false, false, false);
  ASSERT_EQ(db.RunScript("CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY (a));\n"
                         "INSERT INTO t VALUES (1, 'x');\n"
                         "INSERT INTO t VALUES (2, 'y');\n")
                .back()
                .Error,
            "");
  using TRows = std::vector<std::vector<std::string>>;
  // The first round makes the result table; its statement releases it at the end of the round, and
  // the second round's statement, with the same columns, gets that table again.
  for (int statementNumber = 0; statementNumber < 2; ++statementNumber) {
    SCOPED_TRACE(statementNumber == 0 ? "new result table" : "kept result table");
    auto s = db.Prepare("SELECT a, b FROM t WHERE a < 100");
    s->SetMaxNumOfRows(-1);
    TDataCursor* result = nullptr;
    std::string plan;
    s->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ReadRows(*result), (TRows{{"1", "x"}, {"2", "y"}}));
    // Runs again without a new preparation. Rows left from the first run would show here as four
    // instead of two.
    s->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    EXPECT_EQ(ReadRows(*result), (TRows{{"1", "x"}, {"2", "y"}}));
  }
  // Run again after the table changed: the rows of now, not added to those
  // of before.
  auto s = db.Prepare("SELECT a, b FROM t WHERE a < 100");
  s->SetMaxNumOfRows(-1);
  TDataCursor* result = nullptr;
  std::string plan;
  s->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  // Adds a row between two runs of the statement that is already prepared, so the second run has
  // to read the table afresh.
  ASSERT_EQ(db.RunScript("INSERT INTO t VALUES (3, 'z');\n").back().Error, "");
  s->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(ReadRows(*result), (TRows{{"1", "x"}, {"2", "y"}, {"3", "z"}}));
  // The statement goes first, while the directory that holds its result table is still open.
  s.reset();
  db.Session().CloseDataDirectory(held, true);
}

// Runs transaction statements that are valid or not depending on the state left by the one before.
// COMMIT and ROLLBACK need an open transaction and START TRANSACTION needs none, and a refused
// statement leaves the state as it was.
TEST(StatementExecution, TransactionStatementsRunOnTheDirectory) {
  TSqlTestDatabase db(true);
  const std::string name = db.Directory().ProperDataDirectoryName();
  // The second START fails but the first one's transaction stays open, so ROLLBACK WORK succeeds
  // and the plain ROLLBACK after it finds nothing to end.
  const auto results = db.RunScript(
      "COMMIT; START TRANSACTION; START TRANSACTION; ROLLBACK WORK; ROLLBACK; "
      "START TRANSACTION; COMMIT WORK FLUSH");
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[0].Error,
            "SQL execution error - No transaction in progress for " + name + " database");
  EXPECT_EQ(results[1].Error, "");
  EXPECT_EQ(results[2].Error,
            "SQL execution error - Transaction already in progress for " + name + " database");
  EXPECT_EQ(results[3].Error, "");
  EXPECT_EQ(results[4].Error,
            "SQL execution error - No transaction in progress for " + name + " database");
  EXPECT_EQ(results[5].Error, "");
  EXPECT_EQ(results[6].Error, "");
  EXPECT_FALSE(db.Directory().InTransaction());
  auto start = db.Prepare("START TRANSACTION");
  TDataCursor* result = nullptr;
  std::string plan;
  start->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_TRUE(db.Directory().InTransaction());
  // A transaction statement yields no cursor, so callers must be ready for null.
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(start->RowsAffected(), 0);
  // Ends the transaction started just above, so that the test database is not torn down within it.
  db.Directory().RollbackTransaction(false);
}

// A semicolon inside quotes, brackets or either sort of comment does not end a statement. A
// comment stays with the text that follows it, and one standing alone still makes a piece; nothing
// is added after the last semicolon.
TEST(StatementScripts, SplitAtStatementEnds) {
  EXPECT_EQ(testing::SplitSqlScript("SELECT ';' FROM [a;b]; -- c;d\nCOMMIT ; /* x; */ ;"),
            (std::vector<std::string>{"SELECT ';' FROM [a;b]", "-- c;d\nCOMMIT", "/* x; */"}));
}

// The parser and verifier a released statement leaves to its thread serve
// the next statement as new ones: nothing of the earlier statement (its
// text, offsets, error, table name, field binding) reaches the later one's
// errors, and two statements alive at once never share them.
TEST(StatementTools, AReleasedStatementsToolsServeTheNextAsNewOnes) {
  TSqlTestDatabase db(true);
  db.RunScript("CREATE TABLE t (a INTEGER, b VARCHAR(10));\n");
  // What a failed preparation reports. An empty Message means that the preparation succeeded.
  struct TFailure {
    std::string Message, DatabaseName, TableName;
    std::int32_t Line = 0, Column = 0;
  };
  const auto prepare = [&](TQueryStatement& Statement, const std::string& Sql,
                           std::int32_t Line, std::int32_t Column) {
    TFailure f;
    try {
      Statement.PrepareStatement(Sql, Line, Column);
    } catch (const ETarvelEngineError& e) {
      f = {e.ErrorMessage, e.ErrorDatabaseName, e.ErrorTableName, e.ErrorLine, e.ErrorColumn};
    }
    return f;
  };
  const TExpressionParser* kept = nullptr;
  const TExpressionVerifier* keptVerifier = nullptr;
  TFailure first;
  {
    TQueryStatement s(&db.Directory());
    // Fails on its second line and starts at offsets 5 and 9, so that any position or text carried
    // over to the next statement would be noticed.
    first = prepare(s, "UPDATE t SET a = b +\r\n   (SELECT", 5, 9);
    EXPECT_NE(first.Message, "");
    // Kept for comparing addresses alone; the statement that owned these tools is gone after the
    // block.
    kept = s.ExpressionParser();
    keptVerifier = s.ExpressionVerifier();
  }
  TQueryStatement next(&db.Directory());
  // Equal addresses show that the tools were handed on and not made anew, which the checks below
  // depend on.
  EXPECT_EQ(next.ExpressionParser(), kept);
  EXPECT_EQ(next.ExpressionVerifier(), keptVerifier);
  {
    // Alive together: the second has tools of its own.
    TQueryStatement other(&db.Directory());
    EXPECT_NE(other.ExpressionParser(), next.ExpressionParser());
    EXPECT_NE(other.ExpressionVerifier(), next.ExpressionVerifier());
  }
  const TFailure parse = prepare(next, "SELECT a FRM t", 1, 1);
  EXPECT_EQ(parse.Message, "Expected FROM but instead found t in SELECT SQL statement");
  EXPECT_EQ(parse.DatabaseName, first.DatabaseName);
  // The earlier failure was in an UPDATE of t, and that table name must not turn up in this error.
  EXPECT_EQ(parse.TableName, "");
  // The offsets given to this preparation count, not the 5 and 9 of the earlier one.
  EXPECT_EQ(parse.Line, 1);
  EXPECT_EQ(parse.Column, 14);

  TQueryStatement checked(&db.Directory());
  const TFailure check = prepare(checked, "INSERT INTO t VALUES (1, 2, 3)", 1, 1);
  // The exception holds the bare message; the prefix and the position seen in the script results
  // are not part of it.
  EXPECT_EQ(check.Message,
            "The number of columns must match match the number of values in INSERT SQL "
            "statement");
  EXPECT_EQ(check.Line, 1);
  EXPECT_EQ(check.Column, 15);

  // After the failures a correct statement must still prepare and run, adding its one row.
  TQueryStatement good(&db.Directory());
  EXPECT_EQ(prepare(good, "INSERT INTO t VALUES (1, 'one')", 1, 1).Message, "");
  TDataCursor* result = nullptr;
  std::string plan;
  good.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_EQ(good.RowsAffected(), 1);
}

// The parser and verifier a thread keeps are freed when the thread ends
// (the sanitized build's leak check at exit reports them otherwise); a
// statement made and released after that, by the end of a thread-local
// object made before them, finds nothing kept (a freed parser would be
// used again) and keeps nothing (it would never be freed).
TEST(StatementTools, KeptToolsEndWithTheirThread) {
  TSqlTestDatabase db(true);
  db.RunScript("CREATE TABLE t (a INTEGER);\n");
  // The thread gathers its failures here, and the test looks at them once the thread has ended.
  std::string errors;
  const auto parse = [&](const std::string& Sql) {
    try {
      TQueryStatement s(&db.Directory());
      s.ParseStatement(Sql);
      if (s.StatementType() != qtInsert || s.TableName() != "t") errors += "kind of " + Sql + "\n";
    } catch (const ETarvelEngineError& e) {
      errors += e.ErrorMessage + "\n";
    }
  };
  // Runs a function when it is destroyed. As a thread-local object, that happens while the thread
  // is ending.
  struct TAtThreadEnd {
    std::function<void()> Run;
    ~TAtThreadEnd() {
      if (Run) Run();
    }
  };
  std::thread([&] {
    // Must be declared before the first parse. Thread-local objects are destroyed in reverse order
    // of their construction, so this one outlives the tools that the parse leaves behind.
    thread_local TAtThreadEnd atEnd;
    parse("INSERT INTO t VALUES (1)");
    parse("INSERT INTO t VALUES (2)");  // with the first one's tools
    // Set after the parses, and refers to objects of the test's body, which still exist because
    // the body is waiting in join.
    atEnd.Run = [&] {
      parse("INSERT INTO t VALUES (3)");
      // A second statement at this late point would pick up the third one's tools if that one had
      // wrongly kept them.
      parse("INSERT INTO t VALUES (4)");
    };
  }).join();
  // Join returns after the thread's own objects are destroyed, so failures of the late statements
  // are included.
  EXPECT_EQ(errors, "");
}

// A statement registers with its directory when it is made and leaves the list when it is freed.
// Resetting the directory takes away the statement's query and tools but leaves the object itself
// to its owner.
TEST(StatementRegistration, TheDirectoryResetsAndFreesItsStatements) {
  TSqlTestDatabase db;
  auto s = std::make_unique<TQueryStatement>(&db.Directory());
  ASSERT_EQ(db.Directory().QueryStatementList().size(), 1u);
  s->ParseStatement("SELECT a FROM t");
  db.Directory().Reset();
  EXPECT_EQ(s->DataQuery(), nullptr);
  EXPECT_EQ(s->ExpressionParser(), nullptr);
  TDataCursor* result = nullptr;
  std::string plan;
  // With its query gone, the statement has to refuse execution with an engine error instead of
  // using a null pointer.
  EXPECT_THROW(s->ExecuteStatement(result, 0, nullptr, nullptr, false, plan), ETarvelEngineError);
  s.reset();
  EXPECT_TRUE(db.Directory().QueryStatementList().empty());
  // One left registered is freed with its directory.
  new TQueryStatement(&db.Directory());
}

// Handed to the callbacks as their client data, since lambdas without captures have no other way
// to reach the test's variables.
struct TCallbackLog {
  std::vector<std::string> Calls;
};

// Installs three of the callbacks, calls the relays directly and checks which log each call lands
// in.
TEST(StatementCallbacks, RelaysReachTheInstalledCallbacks) {
  TSqlTestDatabase db;
  TQueryStatement s(&db.Directory());
  TCallbackLog first, second;
  s.SetProgressCallback(&first, [](TClientData c, std::uint16_t p) {
    static_cast<TCallbackLog*>(c)->Calls.push_back("progress " + std::to_string(p));
    return true;
  });
  s.SetAbortProgressCallback(&first, [](TClientData c, std::uint16_t p, bool& abort) {
    static_cast<TCallbackLog*>(c)->Calls.push_back("abort " + std::to_string(p));
    abort = true;
    return true;
  });
  s.SetLogCallback(&first, [](TClientData c, const std::string& line) {
    static_cast<TCallbackLog*>(c)->Calls.push_back("log " + line);
    return true;
  });
  s.DoProgress(10);
  bool abort = false;
  s.DoAbortProgress(20, abort);
  EXPECT_TRUE(abort);
  // Replaces the client data of the callbacks already installed: the log callback was set up with
  // the first log, yet its line arrives in the second.
  s.CheckCallbacks(&second);
  s.DoLog("line");
  bool proceed = true, stop = false;
  s.DoDataLost(dlKeyViolation, "context", proceed, stop);  // none installed: nothing happens
  s.DoSteppedProgress("step", 5);
  EXPECT_EQ(first.Calls, (std::vector<std::string>{"progress 10", "abort 20"}));
  EXPECT_EQ(second.Calls, (std::vector<std::string>{"log line"}));
  // Installing null removes the callback, so the following line is dropped and the count stays at
  // 1.
  s.SetLogCallback(nullptr, nullptr);
  s.DoLog("gone");
  EXPECT_EQ(second.Calls.size(), 1u);
}

// ---- remote statements ---------------------------------------------------------

class RemoteStatement : public ::testing::Test {
 protected:
  // Opens a remote directory against a fake session that answers from a queue, so a reply must be
  // queued before the call that needs it. The 9 is the directory's remote ID, which the tests find
  // again in the create request.
  void SetUp() override {
    // The engine is shared by the whole test program, so an earlier test may have initialized it
    // already.
    if (!GetDataEngine().Initialized()) GetDataEngine().Initialize("tarvel.lck");
    session.Replies.push_back({0, 0, {R::Int32(9), R::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    // Above each version limit in the exchanges, so the tests see the full form of requests and
    // replies unless they choose an older server.
    session.SetRemoteEngineVersion(43200);
    // Forgets the request for opening the directory, so that index 0 is the first request of the
    // statement.
    session.Requests.clear();
  }
  using R = TFakeRemoteSession;
  // Declared before the session and therefore destroyed after it.
  testing::TFakeHooks hooks;
  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
};

// Takes one statement through its whole life on the server and compares each request, value by
// value, with what the server expects to read.
TEST_F(RemoteStatement, CreatePrepareExecuteAndFree) {
  session.Replies.push_back({0, 0, {R::Int32(77)}});
  auto s = std::make_unique<TQueryStatement>(directory);
  EXPECT_EQ(s->RemoteID(), 77);
  // The text is parsed by the server, so a remote statement has no query object of its own.
  EXPECT_EQ(s->DataQuery(), nullptr);
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_CREATESTMT);
  EXPECT_EQ(session.Requests[0].Values, (std::vector<std::string>{R::Int32(9)}));

  // The values in reading order: kind, live result, in-place result, whether all columns are
  // selected, parameter count and table name.
  session.Replies.push_back({0, 0,
                             {R::Byte(qtUpdate), R::Byte(1), R::Byte(0), R::Byte(0), R::Int32(2),
                              "orders"}});
  s->PrepareStatement("UPDATE orders SET a = ? WHERE b = ?", 2, 3);
  EXPECT_EQ(s->StatementType(), qtUpdate);
  EXPECT_TRUE(s->IsLiveResult());
  EXPECT_EQ(s->ParametersCount(), 2);
  EXPECT_EQ(s->TableName(), "orders");
  const std::string text = "UPDATE orders SET a = ? WHERE b = ?";
  EXPECT_EQ(session.Requests[1].Code, REQUEST_PREPARESTMT);
  // The two zeros after the text are the live result flag and the row limit, neither of which was
  // set. The offsets 2 and 3 come last.
  EXPECT_EQ(session.Requests[1].Values,
            (std::vector<std::string>{R::Int32(77), R::Int32(static_cast<std::int32_t>(text.size())),
                                      text, R::Byte(0), R::Int32(0), R::Int32(2), R::Int32(3)}));

  // The server asks whether to abort; the callback's answer goes back.
  bool asked = false;
  s->SetAbortProgressCallback(&asked, [](TClientData c, std::uint16_t, bool& abort) {
    *static_cast<bool*>(c) = true;
    abort = true;
    return true;
  });
  double seconds = 1.5;
  std::string secondsBytes(reinterpret_cast<const char*>(&seconds), 8);
  // A question comes ahead of the real reply: 40 percent done, with a proposal not to abort. The
  // callback turns that 0 into the 1 checked below.
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 3, {R::UInt16(40), R::Byte(0)}});
  // Eight bytes of execution time, 12 affected rows, then the plan as its length 4 and its text.
  session.Replies.push_back({0, 0, {secondsBytes, R::Int32(12), R::Int32(4), "PLAN"}});
  TDataCursor* result = nullptr;
  std::string plan;
  s->ExecuteStatement(result, 0, nullptr, nullptr, true, plan, true, false, false);
  EXPECT_TRUE(asked);
  EXPECT_EQ(s->ExecutionTime(), 1.5);
  EXPECT_EQ(s->RowsAffected(), 12);
  EXPECT_EQ(plan, "PLAN");
  // Four requests: create, prepare, execute and the answer to the callback, which goes out while
  // the execute is still waiting.
  ASSERT_EQ(session.Requests.size(), 4u);
  EXPECT_EQ(session.Requests[2].Code, REQUEST_EXECUTESTMT);
  // The parameter count is two zero bytes, built with an explicit length because a plain literal
  // would end at the first one. The flags for plan and progress are 1, those for data loss and log
  // 0.
  EXPECT_EQ(session.Requests[2].Values,
            (std::vector<std::string>{R::Int32(77), std::string("\0\0", 2), R::Byte(1), R::Byte(1),
                                      R::Byte(0), R::Byte(0)}));
  EXPECT_EQ(session.Requests[3].Code, REQUEST_CALLBACKRESPONSE);
  EXPECT_EQ(session.Requests[3].Values, (std::vector<std::string>{R::Byte(1)}));

  // The destructor sends the free request and waits for an answer, so this reply has to be queued
  // first.
  session.Replies.push_back({0, 0, {}});
  s.reset();
  EXPECT_EQ(session.Requests.back().Code, REQUEST_FREESTMT);
  EXPECT_EQ(session.Requests.back().Values, (std::vector<std::string>{R::Int32(77)}));
  // Depth 0 shows that each start of a request had its end, and the second check that no reply was
  // read after its lock was released.
  EXPECT_EQ(session.LockDepth, 0);
  EXPECT_EQ(session.UnpacksOutsideLock, 0);
}

TEST_F(RemoteStatement, OlderServersAndTransactionsKeptInStep) {
  // Between the version limits: new enough for the table name and the parameter count, too old for
  // the transaction's table list, the offsets and the plan.
  session.SetRemoteEngineVersion(40500);
  session.Replies.push_back({0, 0, {R::Int32(5)}});
  TQueryStatement s(directory);
  session.Replies.push_back({0, 0, {R::Byte(qtStartTransaction), R::Byte(1), R::Byte(0),
                                    R::Byte(0), R::Int32(0), ""}});
  s.PrepareStatement("START TRANSACTION", 1, 1);
  // No offsets before 4.09.
  EXPECT_EQ(session.Requests.back().Values.size(), 5u);
  double seconds = 0;
  // Just the time and the row count. Trying to read a plan or a table list here would run past the
  // end of the reply.
  session.Replies.push_back(
      {0, 0, {std::string(reinterpret_cast<const char*>(&seconds), 8), R::Int32(0)}});
  // The directory follows the server into the transaction (no table list
  // before 4.06) without a request of its own.
  TDataCursor* result = nullptr;
  std::string plan = "kept";
  s.ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
  EXPECT_EQ(plan, "kept");  // no plan before 4.11
  EXPECT_TRUE(directory->InTransaction());
  // The last request is still the execute itself, so starting the local transaction sent nothing.
  EXPECT_EQ(session.Requests.back().Code, REQUEST_EXECUTESTMT);
  // For the free request that the statement sends when it goes out of scope.
  session.Replies.push_back({0, 0, {}});
}

TEST_F(RemoteStatement, ASendThatFailsIsRetriedOnceAfterReconnecting) {
  // The first send fails and the one after the reconnect succeeds, so the caller notices nothing.
  session.SendFailures = 1;
  session.Replies.push_back({0, 0, {R::Int32(6)}});
  TQueryStatement s(directory);
  EXPECT_EQ(s.RemoteID(), 6);
  EXPECT_EQ(session.Reconnects, 1);
  // Both attempts fail, so the error gets out. There is one reconnect per request, which takes the
  // total from 1 to 2.
  session.SendFailures = 2;
  EXPECT_THROW(
      {
        session.Replies.push_back({0, 0, {}});
        TQueryStatement t(directory);
      },
      ETarvelEngineError);
  EXPECT_EQ(session.Reconnects, 2);
  // The lock is given back although the exception left the exchange halfway.
  EXPECT_EQ(session.LockDepth, 0);
  session.SendFailures = 0;
  // The reply queued for the failed statement was never used and would otherwise be taken for the
  // next one. The one queued after it answers the free request of s.
  session.Replies.clear();
  session.Replies.push_back({0, 0, {}});
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// Parses statements of several kinds and records which right each one asks the session's callback
// for.
TEST(StatementRights, EachKindAsksForItsRight) {
  testing::TSqlTestDatabase db;
  std::vector<int> rights;
  db.Session().SetCheckRightsCallback(&rights, [](TClientData c, TDataDirectory*, std::uint8_t r) {
    static_cast<std::vector<int>*>(c)->push_back(r);
    return true;
  });
  for (const char* sql : {"DELETE FROM t", "EMPTY TABLE t", "COMMIT", "OPTIMIZE TABLE t",
                          "SELECT a FROM t", "START TRANSACTION", "CREATE INDEX i ON t (a)"}) {
    auto s = db.Parse(sql);
    // Called directly on the parsed query, so the rights are tested without preparing or running
    // anything.
    s->DataQuery()->CheckRights(&db.Directory());
  }
  // Seven statements but five rights: COMMIT and START TRANSACTION never reach the callback. EMPTY
  // TABLE asks for the same right as DELETE.
  EXPECT_EQ(rights, (std::vector<int>{drDelete, drDelete, drMaintain, drRead, drCreate}));
}

}  // namespace
}  // namespace tarvel
