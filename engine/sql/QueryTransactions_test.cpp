// The implicit transaction of INSERT ... SELECT, UPDATE and DELETE: a
// failing row in the middle leaves the table as it was, COMMIT INTERVAL
// keeps the rows of earlier intermediate commits, a caller's transaction
// decides for itself; another process sees only what was committed.
// Statements that have the table alone (EXCLUSIVE) mixed with others in one
// transaction: the commit is not refused by the session's own locks.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/IndexFormat.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::Sorted;
using testing::TSqlTestDatabase;
using testutil::TChild;

// Ten source rows; the eighth repeats the third's value, which the target
// keeps unique.
void FillSource(TSqlTestDatabase& Db) {
  std::string script =
      "CREATE TABLE s (k INTEGER, t INTEGER); CREATE TABLE n (i INTEGER, PRIMARY KEY (i));";
  for (int k = 1; k <= 10; ++k)
    script += "INSERT INTO s VALUES (" + std::to_string(k) + ", " + std::to_string(k == 8 ? 3 : k) +
              ");";
  for (const auto& r : Db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
}

// The number of rows another process finds in table n.
int RowsSeenByAnotherProcess(TSqlTestDatabase& Db) {
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'a') return 200;
    TSqlTestDatabase other(Db);
    return static_cast<int>(other.TableRows("n").size());
  });
  child.Send('a');
  return child.Wait();
}

struct TIntervalCase {
  const char* Clause;
  std::size_t RowsKept;  // rows committed before the failing eighth row
};

class ImplicitTransaction : public ::testing::TestWithParam<TIntervalCase> {};

// The statement reads its source a block of rows at a time (and appends
// them in runs) when each table read lock may cover that many rows.
class TRowsPerReadLock {
 public:
  explicit TRowsPerReadLock(std::uint16_t Count) : FSaved(GetDataEngine().MaxReadLockCount) {
    GetDataEngine().MaxReadLockCount = Count;
  }
  ~TRowsPerReadLock() { GetDataEngine().MaxReadLockCount = FSaved; }
  TRowsPerReadLock(const TRowsPerReadLock&) = delete;
  TRowsPerReadLock& operator=(const TRowsPerReadLock&) = delete;

 private:
  std::uint16_t FSaved;
};

TEST_P(ImplicitTransaction, FailingRowRollsBackSinceTheLastCommit) {
  // Rows one at a time, then the whole source read at once.
  for (const std::uint16_t perLock : {GetDataEngine().MaxReadLockCount, std::uint16_t{1}}) {
    SCOPED_TRACE(perLock);
    TRowsPerReadLock rows(perLock);
    TSqlTestDatabase db(true);
    FillSource(db);
    const auto results =
        db.RunScript(std::string("INSERT INTO n SELECT t FROM s ") + GetParam().Clause);
    EXPECT_EQ(results[0].ErrorCode, TARVEL_KEYVIOL);
    EXPECT_FALSE(db.Directory().InTransaction());
    EXPECT_EQ(db.TableRows("n").size(), GetParam().RowsKept);
    EXPECT_EQ(RowsSeenByAnotherProcess(db), static_cast<int>(GetParam().RowsKept));
  }
}

INSTANTIATE_TEST_SUITE_P(Intervals, ImplicitTransaction,
                         ::testing::Values(TIntervalCase{"", 0},
                                           TIntervalCase{"COMMIT INTERVAL 3", 6},
                                           TIntervalCase{"COMMIT INTERVAL 7", 7},
                                           TIntervalCase{"COMMIT INTERVAL 8", 0}));

// Many rows read a block at a time and appended in runs: each
// intermediate commit still comes right after its row. The 300th of 400
// source rows repeats the third's value.
struct TLongIntervalCase {
  const char* Clause;
  std::size_t RowsKept;
};

class ImplicitTransactionOfManyRows : public ::testing::TestWithParam<TLongIntervalCase> {};

TEST_P(ImplicitTransactionOfManyRows, FailingRowRollsBackSinceTheLastCommit) {
  TSqlTestDatabase db(true);
  std::string script =
      "CREATE TABLE s (k INTEGER, t INTEGER); CREATE TABLE n (i INTEGER, PRIMARY KEY (i));";
  for (int k = 1; k <= 400; ++k)
    script += "INSERT INTO s VALUES (" + std::to_string(k) + ", " +
              std::to_string(k == 300 ? 3 : k) + ");";
  for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  const TRowsPerReadLock rows(1);
  const auto results =
      db.RunScript(std::string("INSERT INTO n SELECT t FROM s ") + GetParam().Clause);
  EXPECT_EQ(results[0].ErrorCode, TARVEL_KEYVIOL);
  EXPECT_FALSE(db.Directory().InTransaction());
  EXPECT_EQ(db.TableRows("n").size(), GetParam().RowsKept);
  // An exit status holds no more than 255: the child compares the count.
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'a') return 200;
    TSqlTestDatabase other(db);
    return other.TableRows("n").size() == GetParam().RowsKept ? 1 : 0;
  });
  child.Send('a');
  EXPECT_EQ(child.Wait(), 1) << "another process sees other rows than " << GetParam().RowsKept;
}

INSTANTIATE_TEST_SUITE_P(Intervals, ImplicitTransactionOfManyRows,
                         ::testing::Values(TLongIntervalCase{"", 0},
                                           TLongIntervalCase{"COMMIT INTERVAL 7", 294},
                                           TLongIntervalCase{"COMMIT INTERVAL 10", 290},
                                           TLongIntervalCase{"COMMIT INTERVAL 13", 299},
                                           TLongIntervalCase{"COMMIT INTERVAL 300", 0}));

TEST(CallersTransaction, RowsStayUntilTheCallerDecides) {
  TSqlTestDatabase db(true);
  FillSource(db);
  const auto results = db.RunScript(
      "START TRANSACTION;"
      "UPDATE s SET t = 0 WHERE k <= 4;"
      "INSERT INTO n SELECT k FROM s;"
      "ROLLBACK;"
      "START TRANSACTION;"
      "DELETE FROM s WHERE k > 5;"
      "COMMIT");
  for (const auto& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results[1].RowsAffected, 4);
  EXPECT_EQ(results[2].RowsAffected, 10);
  EXPECT_EQ(results[5].RowsAffected, 5);
  EXPECT_EQ(RowsSeenByAnotherProcess(db), 0);
  const auto rows = db.TableRows("s");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"5", "5"}));
}

// Whether another process can lock table Table whole (no record of it
// locked by anyone else): 1 when it can, 0 when refused.
int TableLockableByAnotherProcess(TSqlTestDatabase& Db, const std::string& Table) {
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'a') return 200;
    TSqlTestDatabase other(Db);
    other.Session().SetLockRetries(0);
    TDataCursor cursor(&other.Directory(), false);
    cursor.SetTableName(Table);
    cursor.OpenCursor(false, false);
    try {
      cursor.LockTable();
    } catch (const ETarvelEngineError& e) {
      return e.ErrorCode == TARVEL_LOCKED ? 0 : 201;
    }
    cursor.UnlockTable();
    return 1;
  });
  child.Send('a');
  return child.Wait();
}

// The rows an INSERT ... SELECT appends in runs in a caller's transaction
// stay unseen by another process, and the table locked for it, until the
// commit; then it sees them all and can lock the table.
TEST(CallersTransaction, AppendedRecordsAreLockedUntilTheCommit) {
  TSqlTestDatabase db(true);
  std::string script = "CREATE TABLE s (k INTEGER); CREATE TABLE m (a INTEGER);";
  for (int k = 1; k <= 400; ++k) script += "INSERT INTO s VALUES (" + std::to_string(k) + ");";
  for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  // Keeps the table open past the commit, with whatever locks it holds.
  TDataCursor kept(&db.Directory(), false);
  kept.SetTableName("m");
  kept.OpenCursor(false, false);
  {
    const TRowsPerReadLock rows(1);
    for (const auto& r : db.RunScript("START TRANSACTION; INSERT INTO m SELECT k FROM s"))
      ASSERT_EQ(r.Error, "") << r.Statement;
  }
  EXPECT_EQ(TableLockableByAnotherProcess(db, "m"), 0);
  {
    TChild child([&](TChild& Self) {
      if (Self.Receive() != 'a') return 200;
      TSqlTestDatabase other(db);
      return static_cast<int>(other.TableRows("m").size());
    });
    child.Send('a');
    EXPECT_EQ(child.Wait(), 0);
  }
  for (const auto& r : db.RunScript("COMMIT")) ASSERT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(TableLockableByAnotherProcess(db, "m"), 1);
  TSqlTestDatabase other(db);
  EXPECT_EQ(other.TableRows("m").size(), 400u);
}

// A target table, the statements filling it from source s and the value
// the k-th source row gives the target's first column.
struct TRunIndexCase {
  const char* Name;
  const char* Target;
  const char* Statements;
  std::function<int(int)> Key;
};

// Rows of s, then rows above every key after whatever the first left.
constexpr const char* kTwoInserts =
    "INSERT INTO n SELECT v, k FROM s; INSERT INTO n SELECT v + 100000, k FROM s WHERE k <= 300";

class AppendsInRuns : public ::testing::TestWithParam<TRunIndexCase> {};

// The B-tree pages INSERT ... SELECT leaves appending its rows in runs are
// those it leaves appending them one at a time, byte for byte (the headers
// differ only by their change stamps, raised once a run), and the table
// verifies clean: keys above every key go to the end of the last leaf,
// others and equal ones take the descent. Enough rows for leaves to split
// under a root of their own.
TEST_P(AppendsInRuns, BuildTheIndexOneAtATimeBuilds) {
  const TRunIndexCase& c = GetParam();
  constexpr int kRows = 1000;
  std::string script = "CREATE TABLE s (k INTEGER, v INTEGER); " + std::string(c.Target) + ";";
  for (int k = 1; k <= kRows; ++k)
    script += "INSERT INTO s VALUES (" + std::to_string(k) + ", " + std::to_string(c.Key(k)) + ");";
  const std::string insert = c.Statements;
  TSqlTestDatabase single(true);
  TSqlTestDatabase runs(true);
  for (const auto& r : single.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  for (const auto& r : runs.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  const auto one = single.RunScript(insert);
  std::vector<testing::TScriptResult> many;
  {
    const TRowsPerReadLock rows(1);
    many = runs.RunScript(insert);
  }
  ASSERT_EQ(many.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(many[i].ErrorCode, one[i].ErrorCode) << one[i].Statement;
    EXPECT_EQ(many[i].RowsAffected, one[i].RowsAffected) << one[i].Statement;
  }
  EXPECT_EQ(one.back().ErrorCode, 0);
  EXPECT_EQ(runs.TableRows("n"), single.TableRows("n"));
  const std::string before = testutil::FileBytes(single.NativeFile("n.idx"));
  const std::string after = testutil::FileBytes(runs.NativeFile("n.idx"));
  ASSERT_EQ(after.size(), before.size());
  ASSERT_GT(after.size(), static_cast<std::size_t>(kIndexFileHeaderSize));
  EXPECT_TRUE(after.compare(kIndexFileHeaderSize, std::string::npos, before,
                            kIndexFileHeaderSize, std::string::npos) == 0);
  const auto verify = RunAll(runs, "VERIFY TABLE n");
  ASSERT_EQ(verify.size(), 1u);
  for (const std::string& line : verify[0].Log)
    EXPECT_TRUE(line.find(" started at ") != std::string::npos ||
                line.find(" completed at ") != std::string::npos)
        << line;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AppendsInRuns,
    ::testing::Values(
        TRunIndexCase{"RecordIDs", "CREATE TABLE n (v INTEGER, k INTEGER)", kTwoInserts,
                      [](int K) { return K; }},
        TRunIndexCase{"Ascending", "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v))",
                      kTwoInserts, [](int K) { return 3 * K; }},
        // Every tenth row below all before it.
        TRunIndexCase{"SometimesLower", "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v))",
                      kTwoInserts, [](int K) { return K % 10 == 0 ? -K : K; }},
        TRunIndexCase{"Scattered", "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v))",
                      kTwoInserts, [](int K) { return K * 7919 % 10007; }},
        // The 701st row repeats the last key, the 903rd the one two rows
        // before: the statement stops there, and its rows since the last
        // commit go (in a caller's transaction they stay).
        TRunIndexCase{"RepeatsTheLast", "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v))",
                      kTwoInserts, [](int K) { return K == 701 ? 700 : K; }},
        TRunIndexCase{"RepeatsAnEarlier", "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v))",
                      "INSERT INTO n SELECT v, k FROM s COMMIT INTERVAL 250;"
                      "INSERT INTO n SELECT v + 100000, k FROM s WHERE k <= 300",
                      [](int K) { return K == 903 ? 901 : K; }},
        TRunIndexCase{"RepeatsTheLastInATransaction",
                      "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v))",
                      "START TRANSACTION; INSERT INTO n SELECT v, k FROM s;"
                      "INSERT INTO n SELECT v + 100000, k FROM s WHERE k <= 300; COMMIT",
                      [](int K) { return K == 701 ? 700 : K; }},
        // The repeat found by a unique secondary index, after the record ID
        // checked above every key of the primary index.
        TRunIndexCase{"RepeatsInAnotherIndexInATransaction",
                      "CREATE TABLE n (v INTEGER, k INTEGER); CREATE UNIQUE INDEX ByV ON n (v)",
                      "START TRANSACTION; INSERT INTO n SELECT v, k FROM s;"
                      "INSERT INTO n SELECT v + 100000, k FROM s WHERE k <= 300; COMMIT",
                      [](int K) { return K == 701 ? 700 : K; }}),
    [](const ::testing::TestParamInfo<TRunIndexCase>& Info) { return Info.param.Name; });

// Whether VERIFY TABLE Table logs nothing but its start and end.
bool VerifiesClean(TSqlTestDatabase& Db, const std::string& Table) {
  const auto verify = RunAll(Db, "VERIFY TABLE " + Table);
  if (verify.size() != 1) return false;
  for (const std::string& line : verify[0].Log) {
    if (line.find(" started at ") == std::string::npos &&
        line.find(" completed at ") == std::string::npos) {
      ADD_FAILURE() << line;
      return false;
    }
  }
  return true;
}

// A run of appends through a cursor that looks for others' changes only
// where it locks a record, while another cursor of the session changed
// the table: the run's first record takes the slot of a row deleted in the
// transaction (its lock already held), the second that of a row deleted
// before it, whose lock the append takes and which finds the change. The
// cursor then works out its range again and finds its record in the
// primary index, whose last leaf the run holds; the appends go on after
// it, and the index verifies clean.
TEST(AppendRunMeetsAChange, FoundByARecordLock) {
  TSqlTestDatabase db(true);
  std::string script = "CREATE TABLE n (v INTEGER, k INTEGER, PRIMARY KEY (v));";
  for (int v = 1; v <= 300; ++v)
    script += "INSERT INTO n VALUES (" + std::to_string(v) + ", " + std::to_string(v) + ");";
  // Enough keys for leaves under a root of their own.
  for (const int more : {300, 600, 1200})
    script += "INSERT INTO n SELECT v + " + std::to_string(more) + ", k FROM n;";
  script += "DELETE FROM n WHERE v = 3";
  for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  for (const auto& r : db.RunScript("START TRANSACTION")) ASSERT_EQ(r.Error, "") << r.Statement;
  TDataCursor cursor(&db.Directory(), false);
  cursor.SetTableName("n");
  cursor.OpenCursor(false, false);
  const auto size = static_cast<std::size_t>(cursor.RecordSize()) + 1;
  std::vector<std::uint8_t> buffer(size, 0);
  {
    std::vector<std::uint8_t> low(size, 0), high(size, 0);
    cursor.InitRecord(low.data());
    cursor.InitRecord(high.data());
    const std::int32_t from = 2001, to = 99999;
    cursor.PutField(1, low.data(), &from, false, false);
    cursor.PutField(1, high.data(), &to, false, false);
    cursor.SetRange(false, low.data(), 1, high.data(), 1);
  }
  cursor.SetToEnd();
  ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), 0);
  for (const auto& r : db.RunScript("DELETE FROM n WHERE v = 5")) ASSERT_EQ(r.Error, "") << r.Statement;
  constexpr int kAppended = 4;
  std::vector<std::vector<std::uint8_t>> records(kAppended, std::vector<std::uint8_t>(size, 0));
  std::vector<const std::uint8_t*> pointers;
  for (int i = 0; i < kAppended; ++i) {
    cursor.InitRecord(records[i].data());
    const std::int32_t v = 10000 + i;
    cursor.PutField(1, records[i].data(), &v, false, false);
    cursor.PutField(2, records[i].data(), &v, false, false);
    pointers.push_back(records[i].data());
  }
  cursor.SetNoCursorChangeDetection(true);
  std::size_t appended = 0;
  cursor.AppendRecords(buffer.data(), pointers.data(), pointers.size(), nullptr, appended);
  cursor.SetNoCursorChangeDetection(false);
  EXPECT_EQ(appended, static_cast<std::size_t>(kAppended));
  // The range as the change found it, with the run's first record.
  EXPECT_EQ(cursor.BeginSequenceNumber(), 1999);
  EXPECT_EQ(cursor.EndSequenceNumber(), 2399);
  cursor.CloseCursor(false);
  for (const auto& r : db.RunScript("COMMIT")) ASSERT_EQ(r.Error, "") << r.Statement;
  const auto rows = db.TableRows("n");
  ASSERT_EQ(rows.size(), 2402u);
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"10003", "10003"}));
  EXPECT_TRUE(VerifiesClean(db, "n"));
}

// Whether another process may lock record Number of Table now: 1 when it
// can, 0 when refused.
int RecordLockableByAnotherProcess(TSqlTestDatabase& Db, const std::string& Table,
                                   std::int32_t Number) {
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'a') return 200;
    TSqlTestDatabase other(Db);
    other.Session().SetLockRetries(0);
    TDataCursor cursor(&other.Directory(), false);
    cursor.SetTableName(Table);
    cursor.OpenCursor(false, false);
    try {
      cursor.LockRecord(Number);
    } catch (const ETarvelEngineError& e) {
      return e.ErrorCode == TARVEL_RECLOCKFAILED ? 0 : 201;
    }
    cursor.UnlockRecord(Number, false);
    return 1;
  });
  child.Send('a');
  return child.Wait();
}

// A record number beyond the end that the transaction's cursor locked (and
// perhaps released) before a run of appends reaches it, and what the run
// meets there.
struct TRunMeetsALockCase {
  const char* Name;
  bool Released;
  // Records the run appends before it stops.
  std::size_t Appended;
  TEngineErrorCode Error;
  // Whether another process may lock the run's second record (its first
  // kept lock) afterwards, in the transaction.
  int SecondLockable;
};

class AppendRunMeetsALock : public ::testing::TestWithParam<TRunMeetsALockCase> {};

// Table n holds records 1 to 5; the run appends 6 to 9 and meets record 8.
// A lock held on it refuses the append there. One released earlier in the
// transaction is kept as it is, and the record after it no longer joins
// the run whose locks wait: their locks are taken then, and another
// process finds the run's records locked before the commit.
TEST_P(AppendRunMeetsALock, AsOneAtATime) {
  const TRunMeetsALockCase& c = GetParam();
  TSqlTestDatabase db(true);
  std::string script = "CREATE TABLE n (a INTEGER);";
  for (int a = 1; a <= 5; ++a) script += "INSERT INTO n VALUES (" + std::to_string(a) + ");";
  script += "START TRANSACTION";
  for (const auto& r : db.RunScript(script)) ASSERT_EQ(r.Error, "") << r.Statement;
  TDataCursor cursor(&db.Directory(), false);
  cursor.SetTableName("n");
  cursor.OpenCursor(false, false);
  cursor.LockRecord(8);
  if (c.Released) cursor.UnlockRecord(8, false);
  const auto size = static_cast<std::size_t>(cursor.RecordSize()) + 1;
  std::vector<std::uint8_t> buffer(size, 0);
  constexpr int kAppended = 4;
  std::vector<std::vector<std::uint8_t>> records(kAppended, std::vector<std::uint8_t>(size, 0));
  std::vector<const std::uint8_t*> pointers;
  for (int i = 0; i < kAppended; ++i) {
    cursor.InitRecord(records[i].data());
    const std::int32_t a = 100 + i;
    cursor.PutField(1, records[i].data(), &a, false, false);
    pointers.push_back(records[i].data());
  }
  std::size_t appended = 0;
  TEngineErrorCode error = 0;
  try {
    cursor.AppendRecords(buffer.data(), pointers.data(), pointers.size(), nullptr, appended);
  } catch (const ETarvelEngineError& e) {
    error = e.ErrorCode;
  }
  EXPECT_EQ(appended, c.Appended);
  EXPECT_EQ(error, c.Error);
  EXPECT_EQ(RecordLockableByAnotherProcess(db, "n", 7), c.SecondLockable);
  if (!c.Released) cursor.UnlockRecord(8, false);
  cursor.CloseCursor(false);
  for (const auto& r : db.RunScript("COMMIT")) ASSERT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(db.TableRows("n").size(), 5 + c.Appended);
  EXPECT_TRUE(VerifiesClean(db, "n"));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, AppendRunMeetsALock,
    ::testing::Values(TRunMeetsALockCase{"Held", false, 2, TARVEL_RECLOCKFAILED, 1},
                      TRunMeetsALockCase{"Released", true, 4, 0, 0}),
    [](const ::testing::TestParamInfo<TRunMeetsALockCase>& Info) { return Info.param.Name; });

// Statements of one transaction on table t (a INTEGER), and the rows it
// holds after COMMIT. An exclusive statement takes no record locks, so the
// records it appends leave a gap among those the other INSERTs lock.
struct TExclusiveMixCase {
  const char* Statements;
  std::vector<std::vector<std::string>> Rows;
};

class ExclusiveStatementsInATransaction : public ::testing::TestWithParam<TExclusiveMixCase> {};

TEST_P(ExclusiveStatementsInATransaction, Commit) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(std::string("CREATE TABLE t (a INTEGER); START TRANSACTION;") +
                                    GetParam().Statements + "; COMMIT");
  for (const auto& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  EXPECT_FALSE(db.Directory().InTransaction());
  TSqlTestDatabase other(db);
  EXPECT_EQ(Sorted(other.TableRows("t")), GetParam().Rows);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ExclusiveStatementsInATransaction,
    ::testing::Values(
        TExclusiveMixCase{"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"
                          "INSERT INTO t EXCLUSIVE VALUES (3); INSERT INTO t VALUES (4)",
                          {{"1"}, {"2"}, {"3"}, {"4"}}},
        TExclusiveMixCase{"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"
                          "SELECT a FROM t EXCLUSIVE; INSERT INTO t VALUES (3);"
                          "INSERT INTO t EXCLUSIVE VALUES (4); INSERT INTO t VALUES (5)",
                          {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}},
        // The record of the gap is locked later by a statement that is not
        // exclusive.
        TExclusiveMixCase{"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"
                          "INSERT INTO t EXCLUSIVE VALUES (3); UPDATE t SET a = 7 WHERE a = 3;"
                          "INSERT INTO t VALUES (4)",
                          {{"1"}, {"2"}, {"4"}, {"7"}}},
        // The record of the gap is deleted and taken again by an INSERT.
        TExclusiveMixCase{"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"
                          "INSERT INTO t EXCLUSIVE VALUES (3); DELETE FROM t EXCLUSIVE WHERE a = 3;"
                          "INSERT INTO t VALUES (4); INSERT INTO t VALUES (5)",
                          {{"1"}, {"2"}, {"4"}, {"5"}}},
        TExclusiveMixCase{"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"
                          "INSERT INTO t EXCLUSIVE VALUES (3); UPDATE t EXCLUSIVE SET a = 8 WHERE a = 1;"
                          "DELETE FROM t EXCLUSIVE WHERE a = 2; INSERT INTO t VALUES (4);"
                          "INSERT INTO t VALUES (5); DELETE FROM t WHERE a = 4; INSERT INTO t VALUES (6)",
                          {{"3"}, {"5"}, {"6"}, {"8"}}}));

}  // namespace
}  // namespace tarvel
