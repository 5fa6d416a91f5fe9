// Statements of a remote session: prepared and run on the server, their
// results read through a cursor standing for the server's result cursor,
// the server's callbacks answered while the client waits, and the
// transaction state of START TRANSACTION, COMMIT and ROLLBACK mirrored in
// the client's directory.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/sql/QueryCases_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// The ASSERT leaves this helper and not the calling test, which goes on with its next line after a
// failed statement.
void RunOk(TDataDirectory& Directory, const std::string& Script) {
  for (const TScriptResult& r : RunSqlScript(Directory, Script))
    ASSERT_EQ(r.Error, "") << r.Statement;
}

// An engine error is not caught here; it passes through to the test that asked for the rows.
TRows Rows(TDataDirectory& Directory, const std::string& Sql, bool Live = false) {
  return RunSelect(Directory, Sql, Live).Rows;
}

bool Listed(TDataSession& Session, const std::string& Name) {
  const auto& list = Session.DataDirectoryList();
  return std::any_of(list.begin(), list.end(),
                     [&](const auto& d) { return CompareTextInsensitive(d->Name(), Name) == 0; });
}

// Starts each test on a remote session with a fresh Items table. The tests count on its four rows,
// Ids 1 to 4: 1 and 4 are named 'pen' with Qty 10 and 7, 2 is 'ink', and the Qty of the four adds
// up to 22.
class RemoteStatements : public ::testing::Test {
 protected:
  void SetUp() override { CreateCaseTables(Db.Directory(), ClauseTables()); }
  TKindSession Db{TSessionKind::Remote};
};

TEST_F(RemoteStatements, PreparationDescribesTheStatement) {
  // TableName is what the statement must report after preparation; for the SELECT and for START
  // TRANSACTION that is an empty name.
  struct TCase {
    const char* Sql;
    TQueryType Type;
    const char* TableName;
    std::int32_t Parameters;
  } cases[] = {
      {"UPDATE Items SET Qty = 1", qtUpdate, "Items", 0},
      {"DELETE FROM Items WHERE Id = ? OR Qty = ?", qtDelete, "Items", 2},
      {"INSERT INTO Items (Id, Name) VALUES (?, 'x')", qtInsert, "Items", 1},
      {"SELECT Name FROM Items WHERE Id > ?", qtSelect, "", 1},
      {"CREATE TABLE Other (a INTEGER)", qtCreateTable, "Other", 0},
      {"START TRANSACTION", qtStartTransaction, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQueryStatement statement(&Db.Directory());
    // The statement has its server number from construction on, before it is given any SQL.
    EXPECT_NE(statement.RemoteID(), 0);
    statement.PrepareStatement(c.Sql);
    EXPECT_EQ(statement.StatementType(), c.Type);
    EXPECT_EQ(statement.TableName(), c.TableName);
    EXPECT_EQ(statement.ParametersCount(), c.Parameters);
    // Preparation alone makes the result cursor of a SELECT, without an execution. For the other
    // types the pointer must stay null.
    EXPECT_EQ(statement.ResultTable() != nullptr, c.Type == qtSelect);
  }
}

TEST_F(RemoteStatements, ErrorsComeBackWithTheirPositions) {
  TQueryStatement statement(&Db.Directory());
  try {
    statement.PrepareStatement("SELECT Name\nFROM Items WHERE ORDER", 3, 5);
    FAIL() << "prepared";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_SQLPARSE);
    EXPECT_EQ(e.ErrorLine, 4);
    EXPECT_EQ(e.ErrorColumn, 18);
  }
  // A refused preparation must leave the session usable: the next statement on it still gets its
  // answer.
  EXPECT_EQ(Rows(Db.Directory(), "SELECT COUNT(*) FROM Items"), (TRows{{"4"}}));
}

// A canned result stands in a directory "Remote_Query" of the client, a
// live one in the directory of its table; both go when the statement goes.
TEST_F(RemoteStatements, ResultsStandInTheirDirectoriesUntilTheStatementGoes) {
  TDataSession& session = Db.Session();
  // Taken before the statements exist, so the checks below measure the change and do not depend on
  // how many uses the session itself holds.
  const std::uint16_t uses = Db.Directory().UseCount();
  {
    TQueryStatement canned(&Db.Directory());
    canned.SetMaxNumOfRows(-1);
    canned.PrepareStatement("SELECT Name FROM Items ORDER BY Name");
    ASSERT_NE(canned.ResultTable(), nullptr);
    EXPECT_FALSE(canned.IsLiveResult());
    EXPECT_EQ(canned.ResultTable()->DataDirectory()->Name(), "Remote_Query");
    EXPECT_TRUE(Listed(session, "Remote_Query"));

    TQueryStatement live(&Db.Directory());
    live.SetWantLiveResult(true);
    live.PrepareStatement("SELECT Name, Qty * 2 AS Twice FROM Items WHERE Qty > 5");
    ASSERT_TRUE(live.IsLiveResult());
    EXPECT_EQ(live.ResultTable()->DataDirectory(), &Db.Directory());
    // One more use with both statements open: the live result counts as a user of the database's
    // directory, while the canned one lives elsewhere and adds nothing here.
    EXPECT_EQ(Db.Directory().UseCount(), uses + 1);
    EXPECT_NE(live.ResultTable()->RemoteID(), 0);
    // Each result has a number of its own on the server, so requests for one cursor cannot be
    // taken for requests for the other.
    EXPECT_NE(live.ResultTable()->RemoteID(), canned.ResultTable()->RemoteID());
  }
  // The block has ended and destroyed both statements, so the directory of the canned result must
  // be gone and the live result's use given back.
  EXPECT_FALSE(Listed(session, "Remote_Query"));
  EXPECT_EQ(Db.Directory().UseCount(), uses);
}

// Each execution reads the result anew: rows added between two executions
// of one prepared statement show in the second.
TEST_F(RemoteStatements, EachExecutionReadsTheResultAnew) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "canned");
    // Prepared once for both rounds. Preparing again inside the loop would hide a result left over
    // from the first execution.
    TQueryStatement statement(&Db.Directory());
    statement.SetWantLiveResult(live);
    statement.SetMaxNumOfRows(-1);
    statement.PrepareStatement("SELECT Id, Name FROM Items WHERE Id > 3");
    ASSERT_EQ(statement.IsLiveResult(), live);
    for (int round = 0; round < 2; ++round) {
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      // The execution hands back the statement's own cursor, not a new one, so the caller reads it
      // but does not delete it.
      ASSERT_EQ(result, statement.ResultTable());
      // Id > 3 matches row 4 in the first round and rows 4 and 5 after the insert at the end of
      // that round.
      const TRows expected = round == 0 ? TRows{{"4", "pen"}} : TRows{{"4", "pen"}, {"5", "cap"}};
      // The count comes with the execution's reply, before any row is read.
      EXPECT_EQ(result->RecordCount(), static_cast<std::int32_t>(expected.size()));
      EXPECT_EQ(CursorRows(*result), expected);
      if (round == 0) RunOk(Db.Directory(), "INSERT INTO Items (Id, Name) VALUES (5, 'cap')");
    }
    // Takes the added row away again, because the live pass starts from the same expectation of
    // one row in its first round.
    RunOk(Db.Directory(), "DELETE FROM Items WHERE Id = 5");
  }
}

TEST_F(RemoteStatements, RowsAffectedAndPlanComeWithTheExecution) {
  TQueryStatement statement(&Db.Directory());
  statement.PrepareStatement("UPDATE Items SET Qty = Qty + 1 WHERE Name = 'pen'");
  TDataCursor* result = nullptr;
  // A text without "Items", so the search below succeeds only if the execution has written the
  // plan.
  std::string plan = "untouched";
  statement.ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
  // An UPDATE has no result cursor; the pointer stays null and the outcome is read from
  // RowsAffected.
  EXPECT_EQ(result, nullptr);
  // Two rows are named 'pen', Ids 1 and 4. Their Qty goes from 10 to 11 and from 7 to 8, which the
  // query below confirms.
  EXPECT_EQ(statement.RowsAffected(), 2);
  EXPECT_NE(plan.find("Items"), std::string::npos) << plan;
  EXPECT_EQ(Rows(Db.Directory(), "SELECT Id, Qty FROM Items WHERE Name = 'pen' ORDER BY Id"),
            (TRows{{"1", "11"}, {"4", "8"}}));
}

// A session that ends with statements and their results still open frees
// them without a request and without touching what its directories freed.
TEST(RemoteStatementResults, ASessionEndingWithOpenResultsFreesThem) {
  for (bool freeFirst : {false, true}) {
    // Declared inside the loop so that the session ends with each pass. That ending is the step
    // under test: it must get through both with the statements already deleted and with them still
    // open.
    TKindSession db(TSessionKind::Remote);
    CreateCaseTables(db.Directory(), ClauseTables());
    // Held by plain pointers because ownership differs between the passes: the test deletes the
    // statements in one, the directories do so in the other. An owning smart pointer would free
    // them a second time.
    auto* canned = new TQueryStatement(&db.Directory());
    canned->PrepareStatement("SELECT Name FROM Items ORDER BY Name");
    auto* live = new TQueryStatement(&db.Directory());
    live->SetWantLiveResult(true);
    live->PrepareStatement("SELECT * FROM Items");
    ASSERT_TRUE(live->IsLiveResult());
    // Without freeFirst the directories free both statements as the
    // session ends.
    if (freeFirst) {
      delete live;
      delete canned;
    }
  }
}

// ---- the transaction state mirrored ------------------------------------------------------

TEST_F(RemoteStatements, TransactionStatementsKeepTheDirectoryInStep) {
  // A second session on the same database. It shows what has been committed, while the first
  // session also sees its own pending changes.
  TDataDirectory& seen = Db.Other().Directory();
  TDataDirectory& directory = Db.Directory();

  // Naming tables makes the transaction a restricted one, and the client's directory must then
  // list exactly those tables, here Items.
  RunOk(directory, "START TRANSACTION WITH Items");
  EXPECT_TRUE(directory.InTransaction());
  EXPECT_TRUE(directory.RestrictedTransaction());
  ASSERT_EQ(directory.TransactionDataTableList().size(), 1u);
  EXPECT_EQ(directory.TransactionDataTableList()[0]->TableName(), "Items");
  RunOk(directory, "INSERT INTO Items (Id, Name) VALUES (9, 'nib')");
  // The new row is still pending, so the other session goes on counting four; after the COMMIT
  // below it counts five.
  EXPECT_EQ(Rows(seen, "SELECT COUNT(*) FROM Items"), (TRows{{"4"}}));
  RunOk(directory, "COMMIT");
  EXPECT_FALSE(directory.InTransaction());
  EXPECT_EQ(Rows(seen, "SELECT COUNT(*) FROM Items"), (TRows{{"5"}}));

  RunOk(directory, "START TRANSACTION");
  EXPECT_TRUE(directory.InTransaction());
  // A transaction begun without a table list is not restricted. The flag left by the earlier
  // restricted one must not survive into it.
  EXPECT_FALSE(directory.RestrictedTransaction());
  RunOk(directory, "DELETE FROM Items WHERE Id = 9");
  RunOk(directory, "ROLLBACK");
  EXPECT_FALSE(directory.InTransaction());
  // Row 9 was committed by the first transaction, and the ROLLBACK undoes its deletion, so the
  // count stays at five.
  EXPECT_EQ(Rows(seen, "SELECT COUNT(*) FROM Items"), (TRows{{"5"}}));

  // Outside a transaction the server refuses ROLLBACK and COMMIT, and
  // nothing changes here.
  for (const TScriptResult& r : RunSqlScript(directory, "ROLLBACK; COMMIT")) {
    EXPECT_NE(r.Error, "") << r.Statement;
    // The script has run to its end before this loop starts, so this is the state after the whole
    // script, checked once per result.
    EXPECT_FALSE(directory.InTransaction());
  }
}

// The directory's own requests and a statement's agree: a transaction the
// directory starts is the server session's transaction.
TEST_F(RemoteStatements, DirectoryTransactionsAreTheServerSessions) {
  TDataDirectory& seen = Db.Other().Directory();
  TDataDirectory& directory = Db.Directory();
  const std::vector<std::string> tables{"Items"};
  // Rollback goes first because it leaves Qty as it was. After the commit pass the sum is 0 for
  // good, and a later pass could no longer expect the other session to see 22.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    directory.StartTransaction(false, &tables);
    ASSERT_TRUE(directory.InTransaction());
    RunOk(directory, "UPDATE Items SET Qty = 0");
    // The session inside the transaction reads its own update, while the other session still adds
    // up the committed values to 22.
    EXPECT_EQ(Rows(directory, "SELECT SUM(Qty) FROM Items"), (TRows{{"0"}}));
    EXPECT_EQ(Rows(seen, "SELECT SUM(Qty) FROM Items"), (TRows{{"22"}}));
    if (commit)
      directory.CommitTransaction(false, true, false);
    else
      directory.RollbackTransaction(false);
    EXPECT_FALSE(directory.InTransaction());
    EXPECT_EQ(Rows(seen, "SELECT SUM(Qty) FROM Items"), (TRows{{commit ? "0" : "22"}}));
  }
}

TEST_F(RemoteStatements, DirectoryListsAndFindsTheServersTables) {
  // A name already in the vector must be gone afterwards: the listing replaces the contents and
  // does not append to them.
  std::vector<std::string> names{"stale"};
  Db.Directory().ListTableNames(names, false);
  EXPECT_EQ(names, std::vector<std::string>{"Items"});
  // Asked for in lower case although the table was created as Items; the lookup must not depend on
  // case.
  EXPECT_TRUE(Db.Directory().DataTableExists("items", false, false));
  EXPECT_FALSE(Db.Directory().DataTableExists("Missing", false, false));
}

// ---- callbacks answered while the client waits -------------------------------------------

struct TStatementCallbackLog {
  // Log lines without their time. The test below also uses this field to carry the rows read after
  // a case.
  std::vector<std::string> Lines;
  std::vector<std::string> Steps;
  // Filled by both the progress and the abort callback, so the order in which the two kinds arrive
  // is compared as well.
  std::vector<std::uint16_t> Percents;
  std::int32_t AbortAt = -1;  // percent at which the abort callback stops the statement
  // The answer given when the statement reports that data would be lost: true accepts the loss,
  // false refuses it.
  bool Continue = true;
  std::vector<std::string> DataLost;
};

// Each callback gets the address of Log as its client data and has no captures, so Log must
// outlive the statement it is installed on. RunWithCallbacks meets this by taking the log from its
// caller.
void InstallCallbacks(TQueryStatement& Statement, TStatementCallbackLog& Log) {
  Statement.SetLogCallback(&Log, [](TClientData Data, const std::string& Line) {
    // Without the time of day the line ends with.
    static_cast<TStatementCallbackLog*>(Data)->Lines.push_back(Line.substr(0, Line.rfind(" at ")));
    return true;
  });
  Statement.SetSteppedProgressCallback(
      &Log, [](TClientData Data, const std::string& Step, std::uint16_t Percent) {
        auto* log = static_cast<TStatementCallbackLog*>(Data);
        log->Steps.push_back(Step + " " + std::to_string(Percent));
        return true;
      });
  Statement.SetProgressCallback(&Log, [](TClientData Data, std::uint16_t Percent) {
    static_cast<TStatementCallbackLog*>(Data)->Percents.push_back(Percent);
    return true;
  });
  Statement.SetAbortProgressCallback(
      &Log, [](TClientData Data, std::uint16_t Percent, bool& Abort) {
        auto* log = static_cast<TStatementCallbackLog*>(Data);
        log->Percents.push_back(Percent);
        // A negative AbortAt switches this off. With 0 the first report stops the statement,
        // whatever its percent. Abort is set but not cleared, so its incoming value stands
        // otherwise.
        if (log->AbortAt >= 0 && Percent >= log->AbortAt) Abort = true;
        return true;
      });
  Statement.SetDataLostCallback(&Log, [](TClientData Data, TDataLossCause Cause,
                                         const std::string& Context, bool& Continue,
                                         bool& StopAsking) {
    auto* log = static_cast<TStatementCallbackLog*>(Data);
    log->DataLost.push_back(std::to_string(int(Cause)) + " " + Context);
    Continue = log->Continue;
    // Keeps the question coming for each further loss, so that DataLost records them one by one.
    StopAsking = false;
    return true;
  });
}

// Runs Sql with every callback installed and wanted; the error, if any.
std::string RunWithCallbacks(TDataDirectory& Directory, const std::string& Sql,
                             TStatementCallbackLog& Log) {
  try {
    // Lives inside the try block, so the statement is gone before the message or the empty text is
    // returned, and the next case starts without it.
    TQueryStatement statement(&Directory);
    InstallCallbacks(statement, Log);
    statement.PrepareStatement(Sql);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan, true, true, true);
  } catch (const ETarvelEngineError& e) {
    return e.EngineMessage;
  }
  return {};
}

TEST(RemoteStatementCallbacks, ReachTheStatementAsTheyDoLocally) {
  // The cases run in this order on one table, each starting from what the one before left. The
  // refused DROP must come before the accepted one, since after the accepted one there is no Price
  // column left to lose.
  struct TCase {
    const char* Sql;
    std::int32_t AbortAt;
    bool Continue;
  } cases[] = {
      {"VERIFY TABLE Items", -1, true},
      {"REPAIR TABLE Items", -1, true},
      {"UPDATE Items SET Qty = 1", -1, true},
      {"UPDATE Items SET Qty = 2", 0, true},
      {"ALTER TABLE Items DROP Price", -1, false},
      {"ALTER TABLE Items DROP Price", -1, true},
  };
  // Gives two entries per case: at an even index the error and the callbacks, at the following odd
  // index the rows of Items. Six cases make twelve entries.
  auto runAll = [&](TDataDirectory& Directory) {
    std::vector<std::pair<std::string, TStatementCallbackLog>> outcomes;
    CreateCaseTables(Directory, ClauseTables());
    for (const TCase& c : cases) {
      TStatementCallbackLog log;
      log.AbortAt = c.AbortAt;
      log.Continue = c.Continue;
      std::string error = RunWithCallbacks(Directory, c.Sql, log);
      outcomes.emplace_back(error, log);
      outcomes.emplace_back("rows", TStatementCallbackLog{});
      // The first line is the row count, followed by one "name,qty" line per row, so a partly
      // applied statement shows up as a difference from the local run.
      outcomes.back().second.Lines = {
          std::to_string(RunSelect(Directory, "SELECT Name, Qty FROM Items").Rows.size())};
      for (const auto& row : RunSelect(Directory, "SELECT Name, Qty FROM Items").Rows)
        outcomes.back().second.Lines.push_back(row[0] + "," + row[1]);
    }
    return outcomes;
  };
  TKindSession localDb(TSessionKind::Local), remoteDb(TSessionKind::Remote);
  const auto local = runAll(localDb.Directory());
  const auto remote = runAll(remoteDb.Directory());
  // Stops the test if the lengths differ, because the loop below indexes both vectors with the
  // same i.
  ASSERT_EQ(remote.size(), local.size());
  for (std::size_t i = 0; i < remote.size(); ++i) {
    // Entries 2k and 2k + 1 belong to case k, so i / 2 finds the SQL: entries 8 and 9 are case 4,
    // the refused DROP.
    SCOPED_TRACE(i % 2 == 0 ? cases[i / 2].Sql : "rows after " + std::string(cases[i / 2].Sql));
    EXPECT_EQ(remote[i].first, local[i].first);
    EXPECT_EQ(remote[i].second.Lines, local[i].second.Lines);
    EXPECT_EQ(remote[i].second.Steps, local[i].second.Steps);
    EXPECT_EQ(remote[i].second.Percents, local[i].second.Percents);
    EXPECT_EQ(remote[i].second.DataLost, local[i].second.DataLost);
  }
  // The cases reach every kind of callback.
  EXPECT_FALSE(remote[0].second.Lines.empty());
  // Equality with the local run would also hold if neither side had called back. These checks rule
  // that out: entry 0 is VERIFY, 2 is REPAIR, 4 the first UPDATE and 8 the refused DROP.
  EXPECT_FALSE(remote[2].second.Steps.empty());
  EXPECT_FALSE(remote[4].second.Percents.empty());
  EXPECT_FALSE(remote[8].second.DataLost.empty());
}

}  // namespace
}  // namespace tarvel::testing

namespace tarvel::testing {
namespace {

// ---- backup and restore through the server -----------------------------------------------

struct TBackupOutcome {
  // Texts that name the folder or the database, longest first, and what
  // stands for them in the log.
  std::vector<std::pair<std::string, std::string>> Names;
  // Lines as BackupLog leaves them, comparable between a local and a remote run.
  std::vector<std::string> Log;
  std::vector<std::string> Steps;
  // One text per step, in the order of the steps, so that a mismatch shows where the two runs
  // part.
  std::vector<std::string> Results;
};

bool BackupLog(TClientData Data, const std::string& Line) {
  // Sizes and table names stay; the time of day, the folder and the
  // database name (a path here, a name on a server) go.
  auto* outcome = static_cast<TBackupOutcome*>(Data);
  // Cuts at the last " at ", so an earlier one inside the message stays. A line without it is kept
  // whole, since rfind then gives npos and substr takes everything.
  std::string line = Line.substr(0, Line.rfind(" at "));
  // Replaces every occurrence, searching from the start again after each one. The loop ends only
  // if a name is not empty and does not occur in the text that stands for it.
  for (const auto& [name, stand] : outcome->Names)
    for (std::size_t at; (at = line.find(name)) != std::string::npos;)
      line.replace(at, name.size(), stand);
  outcome->Log.push_back(line);
  return true;
}

bool BackupStep(TClientData Data, const std::string& Step, std::uint16_t Percent) {
  static_cast<TBackupOutcome*>(Data)->Steps.push_back(Step + " " + std::to_string(Percent));
  return true;
}

// Runs one fixed sequence of backup, deletion, restore and two failing requests on either kind of
// session, and returns what it saw with the places made neutral.
TBackupOutcome BackupAndRestore(TKindSession& Db) {
  TBackupOutcome outcome;
  TDataDirectory& directory = Db.Directory();
  auto result = [&](const std::string& Text) { outcome.Results.push_back(Text); };
  CreateCaseTables(directory, EdgeTables());
  // BackupLog replaces in this order. The folder with its separator goes before the database name,
  // which in a local session is a path too and, replaced first, could break up the longer text.
  outcome.Names = {{Db.Folder().Native() + "/", "<folder>"},
                   {Db.Folder().PathText() + "\\", "<folder>"},
                   {directory.ProperDataDirectoryName(), "<database>"}};
  directory.SetLogCallback(&outcome, BackupLog);
  directory.SetSteppedProgressCallback(&outcome, BackupStep);
  // A bare name lands in the database's own folder on either side.
  const std::string name =
      Db.IsRemote() ? std::string("ventas.bak") : Db.Folder().PathText() + "\\ventas.bak";
  // The returned success flag is written as 1 or 0.
  result("backup " +
         std::to_string(directory.Backup(name, "Nightly", 6, {"Items", "Samples"}, true, true)));
  std::string description;
  TDateTime when = 0;
  std::vector<std::string> tables;
  result("info " + std::to_string(directory.BackupInfo(name, description, when, tables)));
  result(description);
  for (const std::string& table : tables) result(table);
  // The time differs from run to run, so only its presence is recorded.
  result(when > 0 ? "dated" : "undated");
  const TRows before = Rows(directory, "SELECT * FROM Items ORDER BY Id");
  // Both tables lose rows, but the restore below names Items alone. Samples must therefore stay
  // empty, which shows that the restore keeps to its list.
  RunOk(directory, "DELETE FROM Items WHERE Id > 1; DELETE FROM Samples");
  result("restore " + std::to_string(directory.Restore(name, {"Items"}, true, true)));
  result(Rows(directory, "SELECT * FROM Items ORDER BY Id") == before ? "Items back" : "Items lost");
  result("Samples " + Rows(directory, "SELECT COUNT(*) FROM Samples")[0][0]);
  // A table that the backup does not hold is no failure: the call still returns true and reports
  // the table in the log. A missing file, below, gives false.
  result("missing table " + std::to_string(directory.Restore(name, {"Nothing"}, true, true)));
  result("missing file " + std::to_string(directory.BackupInfo(
                               Db.IsRemote() ? std::string("none.bak")
                                             : Db.Folder().PathText() + "\\none.bak",
                               description, when, tables)));
  // The callbacks hold the address of the local outcome, and the session outlives this function.
  // Left installed, they would write through a stale address at the next backup.
  directory.SetLogCallback(nullptr, nullptr);
  directory.SetSteppedProgressCallback(nullptr, nullptr);
  return outcome;
}

TEST(RemoteBackup, BacksUpAndRestoresOnTheServerAsLocally) {
  TKindSession local(TSessionKind::Local), remote(TSessionKind::Remote);
  const TBackupOutcome expected = BackupAndRestore(local);
  const TBackupOutcome outcome = BackupAndRestore(remote);
  EXPECT_EQ(outcome.Results, expected.Results);
  EXPECT_EQ(outcome.Log, expected.Log);
  EXPECT_EQ(outcome.Steps, expected.Steps);
  // Fixes the results themselves, since two runs that fail in the same way would also be equal.
  EXPECT_EQ(outcome.Results,
            (std::vector<std::string>{"backup 1", "info 1", "Nightly", "Items", "Samples", "dated",
                                      "restore 1", "Items back", "Samples 0", "missing table 1",
                                      "missing file 0"}));
  EXPECT_FALSE(outcome.Steps.empty());
  EXPECT_FALSE(outcome.Log.empty());
  // The folder appears here as its neutral text, so this also checks that BackupLog has replaced
  // the real path.
  EXPECT_NE(std::find(outcome.Log.begin(), outcome.Log.end(),
                      "Table Nothing not found in backup file <folder>ventas.bak"),
            outcome.Log.end());
}

}  // namespace
}  // namespace tarvel::testing

namespace tarvel::testing {
namespace {

// ---- parameters --------------------------------------------------------------------------

TRows RunWithParameters(TDataDirectory& Directory, const std::string& Sql,
                        const TParameterBlock& Block) {
  TQueryStatement statement(&Directory);
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement(Sql);
  TDataCursor* result = nullptr;
  std::string plan;
  // Kept in a variable so that the array passed to the execution stays alive until the call
  // returns.
  const auto pointers = Block.Pointers();
  statement.ExecuteStatement(result, static_cast<std::uint16_t>(pointers.size()), pointers.data(),
                             Block.Buffer.data(), false, plan, false, false, false,
                             Block.LongValues);
  // A statement without a result gives its number of affected rows as a single cell, so an INSERT
  // of one row reads as {"1"}.
  if (result == nullptr) return {{std::to_string(statement.RowsAffected())}};
  return CursorRows(*result);
}

TRows ParameterRun(TDataDirectory& Directory) {
  RunOk(Directory,
        "CREATE TABLE P (Id INTEGER, S VARCHAR(10), M MEMO, B BLOB, F FLOAT, PRIMARY KEY (Id))");
  TRows rows;
  auto add = [&](const TRows& More) { rows.insert(rows.end(), More.begin(), More.end()); };
  // The length is given because the second byte is zero and would end a plain C string after one
  // byte.
  const std::string bytes("\x01\x00\x03", 3);
  // Row 42 gets a value in each column. Row 43 gets its Id and nulls for the rest, so both kinds
  // of parameter travel through the same statement.
  for (std::int32_t id : {42, 43}) {
    const bool present = id == 42;
    // Ten characters for VARCHAR(10) and the closing zero, eleven bytes in all, which is the size
    // passed with the string parameter.
    const char text[11] = "abc";
    const double real = 2.5;
    TParameterBlock block;
    block.Add(dtInteger, 0, 4, true, &id, 4);
    block.Add(dtString, 0, 11, present, text, sizeof text);
    block.AddBlob(stMemo, present ? "Hola, mundo" : "", present);
    block.AddBlob(0, present ? bytes : "", present);
    block.Add(dtFloat, 0, 8, present, &real, 8);
    add(RunWithParameters(Directory, "INSERT INTO P VALUES (?, ?, ?, ?, ?)", block));
  }
  for (std::int32_t id : {42, 43}) {
    TParameterBlock key;
    key.Add(dtInteger, 0, 4, true, &id, 4);
    add(RunWithParameters(Directory, "SELECT Id, S, M, B, F FROM P WHERE Id = ?", key));
  }
  // A memo as a search value, compared with the stored text. Row 42 matches; row 43 has a null
  // there and must not.
  TParameterBlock memo;
  memo.AddBlob(stMemo, "Hola, mundo");
  add(RunWithParameters(Directory, "SELECT Id FROM P WHERE M = ?", memo));
  return rows;
}

TEST(RemoteStatementParameters, ReachTheServerAsTheyReachALocalStatement) {
  TKindSession local(TSessionKind::Local), remote(TSessionKind::Remote);
  const TRows expected = ParameterRun(local.Directory());
  EXPECT_EQ(ParameterRun(remote.Directory()), expected);
  // The first two rows are the counts of the two INSERTs, then come the two records, and last the
  // Id found by its memo.
  EXPECT_EQ(expected, (TRows{{"1"},
                             {"1"},
                             {"42", "abc", "Hola, mundo", std::string("\x01\x00\x03", 3), "2.5"},
                             {"43", "NULL", "NULL", "NULL", "NULL"},
                             {"42"}}));
}

}  // namespace
}  // namespace tarvel::testing

namespace tarvel::testing {
namespace {

// ---- saving a result -----------------------------------------------------------------------

TRows SaveRun(TKindSession& Db, const std::string& Destination) {
  CreateCaseTables(Db.Directory(), ClauseTables());
  TRows outcome;
  for (bool live : {false, true}) {
    TQueryStatement statement(&Db.Directory());
    statement.SetWantLiveResult(live);
    statement.SetMaxNumOfRows(-1);
    statement.PrepareStatement("SELECT Id, Name, Qty * 2 AS Twice FROM Items WHERE Qty > 5");
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    std::vector<std::uint16_t> percents;
    // Installed after the execution, so the percents recorded come from the saving and not from
    // the query.
    statement.SetProgressCallback(&percents, [](TClientData Data, std::uint16_t Percent) {
      static_cast<std::vector<std::uint16_t>*>(Data)->push_back(Percent);
      return true;
    });
    // A name per pass, so the live result does not land on the table saved from the canned one.
    const std::string table = live ? "SavedLive" : "Saved";
    statement.SaveResultToTable(Destination, table, true);
    // A heading row before the saved records: the table name, whether the result was live, and the
    // last percent reported, which should be 100.
    outcome.push_back({table, std::to_string(statement.IsLiveResult()),
                       percents.empty() ? "no progress" : std::to_string(percents.back())});
    const TRows rows = Rows(Db.Directory(), "SELECT * FROM " + table);
    outcome.insert(outcome.end(), rows.begin(), rows.end());
  }
  return outcome;
}

TEST(RemoteStatementResults, ASavedResultIsATableOfTheDatabase) {
  TKindSession local(TSessionKind::Local), remote(TSessionKind::Remote);
  // The destination is a folder path for the local session and a database name for the remote one.
  // The saved rows must be the same.
  const TRows expected = SaveRun(local, local.Folder().PathText());
  EXPECT_EQ(SaveRun(remote, remote.Database().Name()), expected);
  // Qty > 5 keeps the two pens, and Twice doubles 10 to 20 and 7 to 14. The computed column is
  // stored as a value in the new table.
  EXPECT_EQ(expected, (TRows{{"Saved", "0", "100"},
                             {"1", "pen", "20"},
                             {"4", "pen", "14"},
                             {"SavedLive", "1", "100"},
                             {"1", "pen", "20"},
                             {"4", "pen", "14"}}));
  // Without a database name the server saves into the statement's database.
  TKindSession other(TSessionKind::Remote);
  CreateCaseTables(other.Directory(), ClauseTables());
  TQueryStatement statement(&other.Directory());
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement("SELECT Name FROM Items WHERE Id = 2");
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  statement.SaveResultToTable("", "Copia", false);
  EXPECT_EQ(Rows(other.Directory(), "SELECT * FROM Copia"), (TRows{{"ink"}}));
}

}  // namespace
}  // namespace tarvel::testing

namespace tarvel::testing {
namespace {

// ---- export and import statements --------------------------------------------------------

TRows TransferRun(TKindSession& Db) {
  CreateCaseTables(Db.Directory(), ClauseTables());
  RunOk(Db.Directory(),
        "CREATE TABLE Copy (Id INTEGER, Name VARCHAR(20), Qty INTEGER, Price FLOAT)");
  // The file lies in the database's folder, which the server may reach.
  const std::string file = Db.Folder().PathText() + "\\items.txt";
  // Begins with one row per statement, holding its error and its rows affected, followed by the
  // records that arrived in Copy.
  TRows outcome;
  for (const TScriptResult& r :
       RunSqlScript(Db.Directory(), "EXPORT TABLE Items TO \"" + file +
                                        "\" DELIMITER ';' WITH HEADERS;"
                                        "IMPORT TABLE Copy FROM \"" + file +
                                        "\" DELIMITER ';' WITH HEADERS"))
    outcome.push_back({r.Error, std::to_string(r.RowsAffected)});
  // Ordered by Id so that the comparison does not depend on the order in which the import stored
  // the records.
  const TRows rows = Rows(Db.Directory(), "SELECT * FROM Copy ORDER BY Id");
  outcome.insert(outcome.end(), rows.begin(), rows.end());
  return outcome;
}

TEST(RemoteStatementTransfers, ExportAndImportRunOnTheServerAsLocally) {
  TKindSession local(TSessionKind::Local), remote(TSessionKind::Remote);
  const TRows expected = TransferRun(local);
  EXPECT_EQ(TransferRun(remote), expected);
  // Guards the two subscripts below; with fewer rows the test stops here.
  ASSERT_GE(expected.size(), 2u);
  EXPECT_EQ(expected[0], (std::vector<std::string>{"", "4"}));
  // The import counts four rows like the export, so the header line of the file is not taken for a
  // record.
  EXPECT_EQ(expected[1], (std::vector<std::string>{"", "4"}));
  // Two statement rows and the four records of Items.
  EXPECT_EQ(expected.size(), 6u);
}

}  // namespace
}  // namespace tarvel::testing
