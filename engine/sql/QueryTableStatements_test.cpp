// Table, index and transaction statements run through SQL scripts: each
// does what its cursor operation does, IF EXISTS and IF NOT EXISTS skip
// quietly, and the errors come through unchanged.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TScriptResult;
using testing::TSqlTestDatabase;
using TRows = std::vector<std::vector<std::string>>;

// Keeps one entry per statement in script order, the empty ones included, so position i here is
// position i in Results.
std::vector<std::string> Errors(const std::vector<TScriptResult>& Results) {
  std::vector<std::string> errors;
  for (const TScriptResult& r : Results) errors.push_back(r.Error);
  return errors;
}

bool TableExists(TSqlTestDatabase& Db, const std::string& Name) {
  return Db.Directory().DataTableExists(Name, false, false);
}

// The script runs on after a failed statement, so every statement has its own result, failed or
// not. Traced by index: 1 hits the table made by 0, 2 skips, 3 turns t into u, 4 skips because t
// is gone, 5 fails for the same reason, 6 drops u and 7 skips.
TEST(TableStatements, CreateDropRenameAndTheirIfClauses) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER, b VARCHAR(20), PRIMARY KEY (a));"
      "CREATE TABLE t (a INTEGER);"
      "CREATE TABLE IF NOT EXISTS t (a INTEGER);"
      "RENAME TABLE t TO u;"
      "DROP TABLE IF EXISTS t;"
      "DROP TABLE t;"
      "DROP TABLE u;"
      "DROP TABLE IF EXISTS u");
  EXPECT_EQ(Errors(results)[1], "The table 't' already exists");
  EXPECT_EQ(results[1].ErrorCode, TARVEL_TABLEEXISTS);
  EXPECT_EQ(results[5].ErrorCode, TARVEL_OSENOENT);
  for (std::size_t i : {0, 2, 3, 4, 6, 7}) EXPECT_EQ(results[i].Error, "") << results[i].Statement;
  EXPECT_FALSE(TableExists(db, "t"));
  EXPECT_FALSE(TableExists(db, "u"));
}

// A table name with a path: a relative one is taken under the database's
// folder (never the process's working folder), written with "/" or "\"
// alike, by CREATE TABLE, INSERT, SELECT INTO and FROM; a rooted one names
// that folder, by every statement alike.
TEST(TableStatements, TableNamesWithPathsResolveAgainstTheDatabaseFolder) {
  TSqlTestDatabase db(true);
  namespace fs = std::filesystem;
  const std::string sub = db.NativeFile("sub"), other = db.NativeFile("other");
  fs::create_directories(sub);
  fs::create_directories(other);
  // Guards the test itself: if the process ran in the database's folder, a path resolved against
  // the wrong one would land in the same place, and the check for a stray "sub" further down would
  // prove nothing.
  ASSERT_NE(fs::current_path().string(), fs::path(db.NativeFile("x")).parent_path().string());
  // Each "\\" in these literals is a single backslash in the SQL. Table b is made and filled
  // through the backslash spelling but also read as "sub/b", which shows that both spellings reach
  // one table and not two.
  const auto results = db.RunScript(
      "CREATE TABLE \"sub/a\" (x INTEGER);"
      "CREATE TABLE \"sub\\b\" (x INTEGER);"
      "INSERT INTO \"sub/a\" VALUES (1);"
      "INSERT INTO \"sub\\b\" VALUES (2);"
      "SELECT x INTO \"sub\\c\" FROM \"sub/a\";"
      "SELECT x FROM \"sub\\c\";"
      "SELECT x FROM \"sub/b\";"
      "CREATE TABLE \"" + other + "/d\" (x INTEGER);"
      "INSERT INTO \"" + other + "/d\" VALUES (3);"
      "SELECT x FROM \"" + other + "/d\"");
  // Must be an ASSERT: the checks below index up to results[9] and would read past the end of a
  // shorter list.
  ASSERT_EQ(results.size(), 10u);
  for (const TScriptResult& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  // Looks at the disk directly, so the engine cannot hide a misplaced table by resolving the name
  // the same wrong way twice.
  for (const char* file : {"a.dat", "b.dat", "c.dat"}) EXPECT_TRUE(fs::exists(sub + "/" + file)) << file;
  EXPECT_TRUE(fs::exists(other + "/d.dat"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "sub"));
  EXPECT_EQ(results[5].Rows, TRows{{"1"}});
  EXPECT_EQ(results[6].Rows, TRows{{"2"}});
  EXPECT_EQ(results[9].Rows, TRows{{"3"}});
  // A name that leaves the folder upward stays relative to it too.
  const auto up = db.RunScript("CREATE TABLE \"sub/../e\" (x INTEGER)");
  EXPECT_EQ(up[0].Error, "");
  EXPECT_TRUE(fs::exists(db.NativeFile("e.dat")));
}

TEST(TableStatements, CreateTableGivesTheDefinedStructure) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER, b VARCHAR(20) DESCRIPTION 'Name', c MONEY, "
      "PRIMARY KEY (b) DESCRIPTION 'People' USER MAJOR VERSION 3)");
  // Stops here if the table was not made, since opening the cursor below depends on it.
  ASSERT_EQ(results[0].Error, "");
  TDataCursor cursor(&db.Directory(), false);
  cursor.SetTableName("t");
  cursor.OpenCursor(false, false);
  EXPECT_EQ(cursor.FieldCount(), 3);
  EXPECT_EQ(cursor.Description(), "People");
  EXPECT_EQ(cursor.UserMajorVersion(), 3);
  EXPECT_FALSE(cursor.AutoPrimaryIndex());
  // Slot 0 is the primary index, and its key holds field numbers counted from 1: b is the second
  // column, hence 2. The unary plus makes a plain int of the stored value for the comparison.
  EXPECT_EQ(+cursor.GetIndexDefinition(0).KeyFields[0], 2);
  cursor.CloseCursor(true);
}

TEST(TableStatements, EmptyTableReportsTheRowsItHad) {
  TSqlTestDatabase db(true);
  auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER);"
      "INSERT INTO t VALUES (1)");
  ASSERT_EQ(Errors(results), (std::vector<std::string>{"", ""}));
  // The same table is emptied twice on purpose: the first run reports the one row inserted above,
  // the second reports 0 and is still no error. The results are replaced here, so the indexes
  // start again at 0.
  results = db.RunScript("EMPTY TABLE t; EMPTY TABLE t; EMPTY TABLE IF EXISTS gone; EMPTY TABLE gone");
  EXPECT_EQ(results[0].RowsAffected, 1);
  EXPECT_EQ(results[1].RowsAffected, 0);
  EXPECT_EQ(results[2].Error, "");
  EXPECT_EQ(results[3].ErrorCode, TARVEL_OSENOENT);
  EXPECT_EQ(db.TableRows("t"), TRows{});
}

// Results 1 to 3 are clauses that their IF makes void: a exists already, z does not, and the table
// gone is missing altogether. Results 4 and 5 repeat the first two cases without the IF and must
// fail.
TEST(TableStatements, AlterTableWithoutChangesDoesNothing) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER, b INTEGER);"
      "ALTER TABLE t ADD IF NOT EXISTS a INTEGER;"
      "ALTER TABLE t DROP IF EXISTS z;"
      "ALTER TABLE IF EXISTS gone ADD c INTEGER;"
      "ALTER TABLE t ADD b INTEGER;"
      "ALTER TABLE t DROP z");
  EXPECT_EQ(results[1].Error, "");
  EXPECT_EQ(results[2].Error, "");
  EXPECT_EQ(results[3].Error, "");
  // The position counts from the start of the failing statement, not of the script: in "ALTER
  // TABLE t ADD b INTEGER" the name b is character 19.
  EXPECT_EQ(results[4].Error,
            "SQL parsing error - Duplicate b column not allowed in ALTER TABLE SQL statement at "
            "line 1, column 19");
  EXPECT_EQ(results[5].ErrorCode, TARVEL_SQLPARSE);
}

// Nothing is executed for the ALTER TABLE statements here; the test reads the structure that
// preparation alone has worked out in the query object.
TEST(TableStatements, AlterTablePreparesTheNewStructure) {
  TSqlTestDatabase db(true);
  ASSERT_EQ(db.RunScript("CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER)")[0].Error, "");
  // The clauses apply from left to right, each on the outcome of the one before. From a, b, c:
  // adding n at 1 gives n, a, b, c; moving b to 4 gives n, a, c, b; dropping c leaves n, a, b.
  auto s = db.Prepare(
      "ALTER TABLE t ADD n INTEGER AT 1, REDEFINE b VARCHAR(30) AT 4, DROP c, "
      "ADD PRIMARY KEY (n)");
  const TDataQuery& q = *s->DataQuery();
  EXPECT_TRUE(q.FStructureAltered);
  ASSERT_EQ(q.FFieldCount, 3);
  std::vector<std::pair<std::string, int>> fields;
  for (int i = 0; i < q.FFieldCount; ++i)
    fields.emplace_back(GetShortString(q.FFieldDefinitions[i]->FieldName, 60),
                        q.FFieldDefinitions[i]->FieldNum);
  // The new column is first and numbered one above the highest; b keeps its
  // number and moves to the end; c is gone.
  EXPECT_EQ(fields, (std::vector<std::pair<std::string, int>>{{"n", 4}, {"a", 1}, {"b", 2}}));
  EXPECT_EQ(+q.FFieldDefinitions[2]->Length, 30);
  EXPECT_EQ(+q.FIndexDefinitions[0]->KeyFieldCount, 1);
  // The key refers to n by its field number 4, not by its position 1. Code that mixes up the two
  // would pick the wrong column once a table has been altered.
  EXPECT_EQ(+q.FIndexDefinitions[0]->KeyFields[0], 4);
  // A second ADD PRIMARY KEY on a user-defined primary index is refused,
  // unless a DROP PRIMARY KEY comes first.
  ASSERT_EQ(db.RunScript("DROP TABLE t; CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a))")[1]
                .Error,
            "");
  EXPECT_EQ(db.PrepareError("ALTER TABLE t ADD PRIMARY KEY (b)"),
            "SQL parsing error - Cannot REDEFINE an existing primary index using the ADD keyword "
            "in ALTER TABLE SQL statement at line 1, column 19");
  // An empty text means that the statement prepared without an error.
  EXPECT_EQ(db.PrepareError("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (b)"), "");
  // A clause skipped by its IF must leave the flag unset, in contrast to the first ALTER above,
  // which sets it.
  auto unchanged = db.Prepare("ALTER TABLE t ADD IF NOT EXISTS a INTEGER");
  EXPECT_FALSE(unchanged->DataQuery()->FStructureAltered);
}

// IF NOT EXISTS goes by the index name alone: statement 5 asks for byB on another column and is
// still skipped, while statement 6, the same without the clause, fails.
TEST(TableStatements, IndexesComeAndGo) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (a INTEGER, b VARCHAR(10));"
      "INSERT INTO t VALUES (1, 'c'); INSERT INTO t VALUES (2, 'a'); INSERT INTO t VALUES (3, 'b');"
      "CREATE INDEX byB ON t (b);"
      "CREATE INDEX IF NOT EXISTS byB ON t (a);"
      "CREATE INDEX byB ON t (a);"
      "SELECT b, a FROM t ORDER BY b;"
      "DROP INDEX t.byB;"
      "DROP INDEX IF EXISTS t.byB;"
      "DROP INDEX t.byB;"
      "DROP INDEX IF EXISTS t.PRIMARY");
  ASSERT_EQ(results.size(), 12u);
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11})
    EXPECT_EQ(results[i].Error, "") << results[i].Statement;
  EXPECT_NE(results[6].Error, "");
  // Sorted on b, the rows inserted as 1, 2, 3 come back as 2, 3, 1.
  EXPECT_EQ(results[7].Rows, (TRows{{"a", "2"}, {"b", "3"}, {"c", "1"}}));
  EXPECT_EQ(results[10].ErrorCode, TARVEL_INVALIDINDEXNAME);
  TDataCursor cursor(&db.Directory(), false);
  cursor.SetTableName("t");
  cursor.OpenCursor(false, false);
  EXPECT_FALSE(cursor.IndexExists("byB"));
  // Dropping PRIMARY at the end of the script gave no error, and the table still has its automatic
  // primary index.
  EXPECT_TRUE(cursor.AutoPrimaryIndex());
  cursor.CloseCursor(true);
}

TEST(TableStatements, CreateIndexLooksUpItsKeyFields) {
  TSqlTestDatabase db(true);
  ASSERT_EQ(db.RunScript("CREATE TABLE t (a INTEGER, b VARCHAR(10))")[0].Error, "");
  // RecordHash is not among the columns declared for t, yet it is accepted as a key field; it gets
  // the reserved number kKeyFieldRecordHash where b gets its ordinary number 2.
  auto s = db.Prepare("CREATE UNIQUE INDEX byB ON t (b DESC, RecordHash)");
  const TIndexDefinition& index = *s->DataQuery()->FIndexDefinitions[0];
  EXPECT_EQ(GetShortString(index.IndexName, 60), "byB");
  EXPECT_EQ(+index.KeyUnique, 1);
  EXPECT_EQ(+index.KeyFieldCount, 2);
  EXPECT_EQ(+index.KeyFields[0], 2);
  EXPECT_EQ(+index.KeyFields[1], +kKeyFieldRecordHash);
  // Runs parallel to KeyFields: entry 0 belongs to b, the column marked DESC.
  EXPECT_EQ(+index.KeyDescendingFields[0], 1);
  // The valid column a comes first, so the error must point at the one that fails: z is character
  // 25 of the statement.
  EXPECT_EQ(db.PrepareError("CREATE INDEX x ON t (a, z)"),
            "SQL parsing error - Expected column name but instead found z in CREATE INDEX SQL "
            "statement at line 1, column 25");
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// In the server a SELECT ... INTO needs the right to create tables in the
// INTO table's database, and to delete there when it replaces a table.
TEST(ServerRights, SelectIntoNeedsCreateAndDeleteRights) {
  testing::TSqlTestDatabase db(true);
  ASSERT_EQ(db.RunScript("CREATE TABLE t (a INTEGER)")[0].Error, "");
  // Server mode is a flag on the engine shared by the whole process. The destructor clears it even
  // when a preparation throws, so later tests do not run as a server.
  struct TServerMode {
    TServerMode() { GetDataEngine().IsServer = true; }
    ~TServerMode() { GetDataEngine().IsServer = false; }
  };
  std::vector<int> rights;
  std::string path = db.PathText();
  // These lambdas capture nothing; what they need comes through the client data pointer, here the
  // path text and further down the list of rights.
  db.Session().SetGetPathCallback(&path, [](TClientData c, const std::string&, std::string& p) {
    p = *static_cast<std::string*>(c);
    return true;
  });
  db.Session().SetGetRightsCallback(nullptr, [](TClientData, const std::string&, std::uint32_t& r) {
    r = 2047;
    return true;
  });
  // Notes each right that is asked for and grants it, so the test sees the questions while the
  // statement goes on as if allowed.
  db.Session().SetCheckRightsCallback(&rights, [](TClientData c, TDataDirectory*, std::uint8_t r) {
    static_cast<std::vector<int>*>(c)->push_back(r);
    return true;
  });
  // Packs two counts into one number: checks for drCreate in the tens, for drDelete in the units.
  // So 10 is one create check and no delete check, and 11 is one of each. The list is cleared
  // first, so that each call counts only its own preparation.
  auto rightsOf = [&](const std::string& Sql) {
    rights.clear();
    TServerMode server;
    db.Prepare(Sql);
    return std::count(rights.begin(), rights.end(), drCreate) * 10 +
           std::count(rights.begin(), rights.end(), drDelete);
  };
  EXPECT_EQ(rightsOf("SELECT a INTO x FROM t"), 10);
  // The first preparation made x.
  EXPECT_EQ(rightsOf("SELECT a INTO x FROM t"), 11);
  EXPECT_EQ(rightsOf("SELECT a FROM t"), 0);
}

}  // namespace
}  // namespace tarvel
