// Table maintenance through SQL scripts, judged by what each statement does
// to the table: VERIFY reports damage and writes nothing, REPAIR mends it,
// OPTIMIZE rewrites the rows in an index's order, ALTER TABLE changes the
// structure and keeps the rows, UPGRADE converts an older table, EXPORT and
// IMPORT carry the rows through a delimited file. A table that comes out of
// each verifies clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/cursor/OldTable_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::RunAll;
using testing::TScriptResult;
using testing::TSqlTestDatabase;
using TRows = std::vector<std::vector<std::string>>;
using TLines = std::vector<std::string>;

// The log of a VERIFY or REPAIR without its start and completion lines.
TLines Findings(const TScriptResult& Result) {
  TLines lines;
  for (const std::string& line : Result.Log)
    if (line.find(" started at ") == std::string::npos &&
        line.find(" completed at ") == std::string::npos)
      lines.push_back(line);
  return lines;
}

// Runs a script whose every statement must succeed.
// The table verifies without findings.
void ExpectClean(TSqlTestDatabase& Db, const std::string& Table) {
  const auto results = RunAll(Db, "VERIFY TABLE " + Table);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Log.size(), 2u);
  EXPECT_EQ(Findings(results[0]), TLines{});
}

// Runs Body on an open exclusive cursor of the table and writes every
// change to its files.
void Damage(TSqlTestDatabase& Db, const std::string& Table,
            const std::function<void(TDataCursor&)>& Body) {
  TDataCursor cursor(&Db.Directory(), false);
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  Body(cursor);
  cursor.FlushBuffers(true, false, true, true, false);
  cursor.CloseCursor(false);
}

std::string ReadText(const std::string& NativePath) {
  std::ifstream in(NativePath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& NativePath, const std::string& Text) {
  std::ofstream out(NativePath, std::ios::binary | std::ios::trunc);
  out << Text;
}

// People: k 1..5 with names, an index on name.
const char kPeople[] =
    "CREATE TABLE t (k INTEGER, name VARCHAR(10), PRIMARY KEY (k));"
    "CREATE INDEX byName ON t (name);"
    "INSERT INTO t VALUES (1, 'pedro'); INSERT INTO t VALUES (2, 'ana');"
    "INSERT INTO t VALUES (3, 'zoe'); INSERT INTO t VALUES (4, 'luis');"
    "INSERT INTO t VALUES (5, 'bea')";

const TRows kPeopleByName = {{"2", "ana"}, {"5", "bea"}, {"4", "luis"}, {"1", "pedro"},
                             {"3", "zoe"}};

struct TDamageCase {
  const char* Name;
  std::function<void(TDataCursor&)> Harm;
  const char* Repair;  // the REPAIR statement
  TLines Verify;       // VERIFY's findings on the damaged table
  TLines Repaired;     // REPAIR's findings
};

TEST(MaintenanceStatements, VerifyReportsAndRepairMends) {
  const TDamageCase cases[] = {
      {"record count", [](TDataCursor& C) { C.SetTotalRecordCount(99); }, "REPAIR TABLE t",
       {"Invalid total record count of 99"},
       {"Invalid total record count of 99, error fixed"}},
      {"index key missing",
       [](TDataCursor& C) {
         // The key of the first record in name order leaves the index.
         C.InternalSetIndexPos(1);
         std::vector<std::uint8_t> record(C.RecordSize());
         C.SetToBegin();
         ASSERT_EQ(C.GetNextRecord(record.data()), 0);
         TDataCursor::TKeyBuffer key{};
         C.GetKeyValues(record.data(), key.data());
         C.DeleteKey(key.data());
       },
       "REPAIR TABLE t",
       {"Indexes do not match record data and are invalid"},
       {"Indexes do not match record data and are invalid, starting to fix indexes",
        "Invalid indexes fixed"}},
      {"sound table, indexes rebuilt", [](TDataCursor&) {}, "REPAIR TABLE t FORCEINDEXREBUILD",
       {},
       {}},
  };
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSqlTestDatabase db(true);
    RunAll(db, kPeople);
    Damage(db, "t", c.Harm);
    const std::string data = testutil::FileBytes(db.NativeFile("t.dat"));
    const std::string index = testutil::FileBytes(db.NativeFile("t.idx"));

    const auto verify = RunAll(db, "VERIFY TABLE t");
    EXPECT_EQ(Findings(verify[0]), c.Verify);
    EXPECT_TRUE(testutil::FileBytes(db.NativeFile("t.dat")) == data);
    EXPECT_TRUE(testutil::FileBytes(db.NativeFile("t.idx")) == index);

    const auto repair = RunAll(db, c.Repair);
    EXPECT_EQ(Findings(repair[0]), c.Repaired);
    ExpectClean(db, "t");
    const auto after = RunAll(db, "SELECT k, name FROM t ORDER BY name; SELECT COUNT(*) FROM t");
    EXPECT_EQ(after[0].Rows, kPeopleByName);
    EXPECT_EQ(after[1].Rows, TRows{{"5"}});
  }
}

TEST(MaintenanceStatements, MissingTables) {
  TSqlTestDatabase db(true);
  for (const char* kind : {"VERIFY", "REPAIR", "UPGRADE", "OPTIMIZE"}) {
    SCOPED_TRACE(kind);
    const auto results = db.RunScript(std::string(kind) + " TABLE IF EXISTS gone;" + kind +
                                      " TABLE gone");
    EXPECT_EQ(results[0].Error, "");
    EXPECT_EQ(results[0].Log, TLines{});
    EXPECT_EQ(results[1].ErrorCode, TARVEL_OSENOENT);
  }
}

TEST(MaintenanceStatements, OptimizeRewritesInIndexOrder) {
  struct TCase {
    const char* Statement;
    TRows Physical;  // the rows in physical order afterwards
    TLines Files;
  };
  const TCase cases[] = {
      {"OPTIMIZE TABLE t ON byName", kPeopleByName,
       {"t.dat", "t.dbk", "t.ibk", "t.idx", "tarvel.lck"}},
      {"OPTIMIZE TABLE t NOBACKUP",
       {{"1", "pedro"}, {"2", "ana"}, {"3", "zoe"}, {"4", "luis"}, {"5", "bea"}},
       {"t.dat", "t.idx", "tarvel.lck"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Statement);
    TSqlTestDatabase db(true);
    // A deleted row leaves a hole the rewrite closes.
    RunAll(db, std::string(kPeople) + "; INSERT INTO t VALUES (6, 'carla'); DELETE FROM t WHERE k = 6");
    const auto results = RunAll(db, c.Statement);
    EXPECT_EQ(results[0].RowsAffected, 5);
    EXPECT_EQ(db.TableRows("t"), c.Physical);
    ExpectClean(db, "t");
    TLines files = testutil::FolderFiles(db.NativeFile(""));
    std::erase_if(files, [](const std::string& F) { return F.rfind("t.", 0) != 0 && F != "tarvel.lck"; });
    EXPECT_EQ(files, c.Files);
  }
}

TEST(MaintenanceStatements, AlterTableChangesTheStructureAndKeepsTheRows) {
  TSqlTestDatabase db(true);
  RunAll(db,
      "CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER);"
      "INSERT INTO t VALUES (1, 'uno', 10); INSERT INTO t VALUES (22, 'dos', 20)");
  struct TStep {
    const char* Statement;
    TRows Rows;       // physical order, every column
    TLines Columns;   // name and kind, in field order
  };
  const TStep steps[] = {
      // A new column first, a string widened and moved to the end, a
      // column dropped.
      {"ALTER TABLE t ADD n INTEGER AT 1, REDEFINE b VARCHAR(30) AT 4, DROP c",
       {{"NULL", "1", "uno"}, {"NULL", "22", "dos"}},
       {"n int", "a int", "b text30"}},
      // An integer column converted to text, and renamed.
      {"ALTER TABLE t REDEFINE a code VARCHAR(5)",
       {{"NULL", "1", "uno"}, {"NULL", "22", "dos"}},
       {"n int", "code text5", "b text30"}},
      // A text converted to an integer where it is one.
      {"ALTER TABLE t REDEFINE code INTEGER",
       {{"NULL", "1", "uno"}, {"NULL", "22", "dos"}},
       {"n int", "code int", "b text30"}},
      // Indexes through ALTER: a primary key on the converted column.
      {"ALTER TABLE t ADD PRIMARY KEY (code)",
       {{"NULL", "1", "uno"}, {"NULL", "22", "dos"}},
       {"n int", "code int", "b text30"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Statement);
    RunAll(db, step.Statement);
    EXPECT_EQ(db.TableRows("t"), step.Rows);
    TDataCursor cursor(&db.Directory(), false);
    cursor.SetTableName("t");
    cursor.OpenCursor(false, false);
    TLines columns;
    for (std::uint16_t i = 1; i <= cursor.FieldCount(); ++i) {
      const TFieldDefinition& field = *cursor.GetFieldDefinitionByPos(i);
      const std::string kind = field.DataType == dtInteger  ? "int"
                               : field.DataType == dtString ? "text" + std::to_string(field.Length)
                                                            : "other";
      columns.push_back(GetShortString(field.FieldName, 60) + " " + kind);
    }
    cursor.CloseCursor(true);
    EXPECT_EQ(columns, step.Columns);
    ExpectClean(db, "t");
  }
  // The primary key holds: a repeated code is refused.
  EXPECT_EQ(db.RunScript("INSERT INTO t (code, b) VALUES (22, 'otro')")[0].ErrorCode,
            TARVEL_KEYVIOL);
  // And drops again.
  RunAll(db, "ALTER TABLE t DROP PRIMARY KEY; INSERT INTO t (code, b) VALUES (22, 'otro')");
  ExpectClean(db, "t");
  EXPECT_EQ(db.TableRows("t").size(), 3u);
}

TEST(MaintenanceStatements, UpgradeConvertsAnOlderTable) {
  TSqlTestDatabase db(true);
  const testutil::TOldTable old{3, 4};
  old.Write(db.NativeFile(""));
  const std::string oldData = testutil::FileBytes(db.NativeFile("Old.dat"));
  const auto results = RunAll(db, "UPGRADE TABLE Old");
  const TLines& log = results[0].Log;
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().rfind("Upgrade of table Old to version 4.00 started at ", 0), 0u);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "4 records of Old upgraded to latest table version 4.00"),
            log.end());
  // The old data file is kept aside; the table reads in the new format.
  EXPECT_TRUE(testutil::FileBytes(db.NativeFile("Old.dup")) == oldData);
  ExpectClean(db, "Old");
  const auto rows = RunAll(db, "SELECT _recordid, Amount, Memo FROM Old ORDER BY Amount");
  const char* const amounts[] = {"1.25", "2.50", "3.75", "5.00"};
  TRows expected;
  for (std::int32_t n = 1; n <= 4; ++n) expected.push_back({old.Name(n), amounts[n - 1], old.Memo(n)});
  EXPECT_EQ(rows[0].Rows, expected);
}

TEST(MaintenanceStatements, UpgradeLeavesACurrentTableAlone) {
  TSqlTestDatabase db(true);
  RunAll(db, kPeople);
  const std::string data = testutil::FileBytes(db.NativeFile("t.dat"));
  const auto results = RunAll(db, "UPGRADE TABLE t");
  EXPECT_EQ(results[0].Log, TLines{"t is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_TRUE(testutil::FileBytes(db.NativeFile("t.dat")) == data);
}

TEST(MaintenanceStatements, ExportAndImportRoundTrip) {
  TSqlTestDatabase db(true);
  RunAll(db,
      "CREATE TABLE t (k INTEGER, name VARCHAR(10), amount DECIMAL(10,2), day DATE);"
      "CREATE TABLE u (k INTEGER, name VARCHAR(10), amount DECIMAL(10,2), day DATE);"
      "INSERT INTO t VALUES (1, 'ana', 12.5, '2026-12-12');"
      "INSERT INTO t VALUES (2, 'bea; b', -3.25, '2025-01-31');"
      "INSERT INTO t (k) VALUES (3)");
  const std::string file = db.FilePathText("t.txt");
  auto results = RunAll(db,
                     "EXPORT TABLE t TO \"" + file +
                         "\" DELIMITER ';' WITH HEADERS DATE 'dd/mm/yyyy' DECIMAL ',';"
                         "IMPORT TABLE u FROM \"" + file +
                         "\" DELIMITER ';' WITH HEADERS DATE 'dd/mm/yyyy' DECIMAL ','");
  EXPECT_EQ(results[0].RowsAffected, 3);
  EXPECT_EQ(results[1].RowsAffected, 3);
  EXPECT_EQ(db.TableRows("u"), db.TableRows("t"));
  // Headers, quoted texts, the decimal character and the date form asked
  // for; a blank column is empty.
  EXPECT_EQ(ReadText(db.NativeFile("t.txt")),
            "k;name;amount;day\r\n1;\"ana\";12,5;12-12-2026\r\n2;\"bea; b\";-3,25;31-01-2025\r\n"
            "3;;;\r\n");

  // A column list exports those columns in its order and imports into
  // them; a column the table lacks fails with the field-not-found error.
  results = RunAll(db,
                "EXPORT TABLE t TO \"" + db.FilePathText("two.txt") +
                    "\" COLUMNS (name, k);"
                    "EMPTY TABLE u;"
                    "IMPORT TABLE u FROM \"" + db.FilePathText("two.txt") + "\" COLUMNS (name, k)");
  EXPECT_EQ(db.TableRows("u"), (TRows{{"1", "ana", "NULL", "NULL"},
                                      {"2", "bea; b", "NULL", "NULL"},
                                      {"3", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(db.RunScript("EXPORT TABLE t TO \"" + db.FilePathText("x.txt") + "\" COLUMNS (k, z)")[0]
                .ErrorCode,
            TARVEL_OUTOFRANGE);
  ExpectClean(db, "u");
}

// EXCLUSIVE makes EXPORT open the table alone: a table another session has
// open is refused then, and exported without it.
TEST(MaintenanceStatements, ExportExclusiveWantsTheTableAlone) {
  TSqlTestDatabase db(true);
  RunAll(db, kPeople);
  TSqlTestDatabase other(db);
  TDataCursor held(&other.Directory(), false);
  held.SetTableName("t");
  held.OpenCursor(false, false);
  const auto results = db.RunScript("EXPORT TABLE t EXCLUSIVE TO \"" + db.FilePathText("a.txt") +
                                    "\"; EXPORT TABLE t TO \"" + db.FilePathText("b.txt") + "\"");
  held.CloseCursor(true);
  EXPECT_EQ(results[0].ErrorCode, TARVEL_OSEACCES);
  EXPECT_EQ(results[1].Error, "");
  EXPECT_EQ(results[1].RowsAffected, 5);
}

// In a server session EXPORT and IMPORT reach only files inside the
// session's database folders and its private folder; a local session
// reaches any file its user names.
TEST(MaintenanceStatements, ServerSessionKeepsTransferFilesInItsFolders) {
  TSqlTestDatabase db(true);
  RunAll(db, kPeople);
  TSqlTestDatabase elsewhere(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  std::string path = db.PathText();
  db.Session().SetGetPathCallback(&path, [](TClientData c, const std::string&, std::string& p) {
    p = *static_cast<std::string*>(c);
    return true;
  });
  db.Session().SetGetRightsCallback(nullptr, [](TClientData, const std::string&, std::uint32_t& r) {
    r = 2047;
    return true;
  });
  db.Session().SetCheckRightsCallback(nullptr, [](TClientData, TDataDirectory*, std::uint8_t) {
    return true;
  });
  std::filesystem::create_directory(db.NativeFile("x"));
  std::filesystem::create_symlink(elsewhere.NativeFile("out.txt"), db.NativeFile("link.txt"));
  std::filesystem::create_directory_symlink(elsewhere.NativeFile(""), db.NativeFile("sub"));
  WriteText(elsewhere.NativeFile("in.txt"), "1;\"x\"\r\n");
  const std::string inside = db.FilePathText("a.txt");
  const std::string outside = elsewhere.FilePathText("out.txt");
  struct TCase {
    std::string File;
    bool Allowed;
  };
  const TCase cases[] = {
      {inside, true},
      {privateFolder.FilePathText("p.txt"), true},
      {db.FilePathText("..\\up.txt"), false},
      {db.FilePathText("x\\..\\..\\up.txt"), false},
      {db.FilePathText("x\\..\\ok.txt"), true},
      {outside, false},
      {db.FilePathText("link.txt"), false},
      {db.FilePathText("sub\\s.txt"), false},
      {"plain.txt", false},
  };
  struct TServerMode {
    TServerMode() { GetDataEngine().IsServer = true; }
    ~TServerMode() { GetDataEngine().IsServer = false; }
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    std::vector<TScriptResult> results;
    {
      TServerMode server;
      results = db.RunScript("EXPORT TABLE t TO \"" + c.File + "\"; IMPORT TABLE t FROM \"" +
                             elsewhere.FilePathText("in.txt") + "\"");
    }
    if (c.Allowed) {
      EXPECT_EQ(results[0].Error, "");
      EXPECT_EQ(results[0].RowsAffected, 5);
    } else {
      EXPECT_EQ(results[0].Error, "SQL execution error - The file " + c.File +
                                      " lies outside the database and private folders of the "
                                      "session");
    }
    EXPECT_EQ(results[1].ErrorCode, TARVEL_SQLEXEC);
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere.NativeFile("out.txt")));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.NativeFile("s.txt")));
  EXPECT_EQ(db.TableRows("t").size(), 5u);
  // A local session exports anywhere.
  EXPECT_EQ(db.RunScript("EXPORT TABLE t TO \"" + outside + "\"")[0].RowsAffected, 5);
  EXPECT_TRUE(std::filesystem::exists(elsewhere.NativeFile("out.txt")));
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A statement keeps the tables it read open for a while; the same session's
// maintenance through a closed exclusive cursor gives that copy back first
// instead of being refused.
TEST(MaintenanceStatements, MaintenanceRightAfterAStatementGivesTheKeptCopyBack) {
  const std::pair<const char*, std::function<void(TDataCursor&)>> steps[] = {
      {"verify", [](TDataCursor& C) { EXPECT_TRUE(C.RepairTable(true, false, false, false, false, false)); }},
      {"repair", [](TDataCursor& C) { EXPECT_TRUE(C.RepairTable(false, false, false, false, false, false)); }},
      {"optimize", [](TDataCursor& C) { EXPECT_EQ(C.OptimizeTable("", true, false), 5); }},
  };
  TSqlTestDatabase db(true);
  RunAll(db, kPeople);
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    RunAll(db, "SELECT k, name FROM t WHERE k > 0");
    TDataCursor cursor(&db.Directory(), false);
    cursor.SetTableName("t");
    cursor.SetExclusive(true);
    EXPECT_NO_THROW(step(cursor));
  }
  ExpectClean(db, "t");
}

}  // namespace
}  // namespace tarvel
