/*
 * Checks which table and directory lock calls a directory makes, and in what order, when a
 * transaction starts, commits, rolls back or fails. The fake tables and the fake lock file append
 * to one log owned by the hooks, so a test can compare table calls and directory-wide calls as a
 * single sequence. The remote tests look instead at the requests recorded by a fake session. The
 * last test swaps the logging lock file for a real one and runs three processes over one folder,
 * where a wrong lock order shows up as failed starts.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/base/EngineError.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/os/PathText.h"

namespace tarvel {
namespace {

using testing::TFakeHooks;
using testing::TFakeRemoteSession;
using testing::TFakeTable;
using testutil::ErrorOf;

// A shared table that logs its transaction calls and, over a real lock
// file, takes and drops its trans byte as the engine's table does in a
// restricted transaction.
class TTransTable : public TFakeTable {
 public:
  // Owner, Log and Locks are borrowed. Locks is null when the lock file is only logged; the table
  // then has no entry of its own, and its table ID can come only from FFixed.
  TTransTable(TDataDirectory* Owner, std::vector<std::string>* Log, TDataDirectoryLocks* Locks)
      : TFakeTable(Owner), FDirectory(Owner), FLog(Log), FLocks(Locks) {}
  void OpenTable(bool SystemOpen, bool DoHeaderChecks) override {
    TFakeTable::OpenTable(SystemOpen, DoHeaderChecks);
    // The entry is added once, so opening the same object again keeps its entry and table ID.
    if (FLocks != nullptr && FEntry == nullptr) FEntry = FLocks->AddDataTable(TableName());
  }
  // The name is logged before the injected failure, so a failed start still appears in the log.
  // The transaction flag is set last: if the failure or TransLock throws, the table does not count
  // as in a transaction, and the directory's clean-up passes over it without releasing a byte it
  // never took.
  void StartTransaction() override {
    FLog->push_back("start " + TableName());
    if (FailStart == TableName()) GetDataEngine().RaiseError(TARVEL_TRANSLOCK, TableName());
    // The directory sets its restricted flag before it starts the tables, so the flag can be
    // relied on here. In an unrestricted transaction the directory-wide lock is used and no table
    // byte is taken.
    if (FEntry != nullptr && FDirectory->RestrictedTransaction()) FEntry->TransLock();
    SetInTransaction(true);
  }
  // A table outside a transaction returns without logging, so a commit repeated after a partial
  // failure logs just the tables that are still pending. The " keep" suffix marks a commit that
  // holds on to the locks and leaves the flag set.
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks) override {
    if (!InTransaction()) return;
    FLog->push_back("commit " + TableName() + (ReleaseLocks ? "" : " keep"));
    // Raised before the flag or the byte is touched, so a table whose commit fails stays in its
    // transaction and can be committed again.
    if (FailCommit == TableName()) GetDataEngine().RaiseError(TARVEL_WRITELOCK, TableName());
    if (ReleaseLocks) {
      if (FEntry != nullptr && FDirectory->RestrictedTransaction()) FEntry->TransUnlock();
      SetInTransaction(false);
    }
  }
  // Unlike in the commit, the injected failure comes last: the flag is cleared and the byte
  // released before it is raised, so a table that reports an error has still left its transaction.
  void RollbackTransaction() override {
    if (!InTransaction()) return;
    FLog->push_back("rollback " + TableName());
    SetInTransaction(false);
    if (FEntry != nullptr && FDirectory->RestrictedTransaction()) FEntry->TransUnlock();
    if (FailRollback == TableName()) GetDataEngine().RaiseError(TARVEL_TRANSUNLOCK, TableName());
  }
  // The directory sorts a restricted transaction's tables by the ID of this entry. An entry from a
  // real lock file goes before the fixed one, and a null result sorts as ID 0, ahead of IDs 1 and
  // up.
  TDataTableLocks* DataTableLocks() const override { return FEntry != nullptr ? FEntry : FFixed; }

  // A table whose name equals one of these raises an error in the matching call. They are static,
  // so they apply to every table object, including ones the directory opens by itself, and they
  // outlast a test unless cleared.
  static std::string FailStart, FailCommit, FailRollback;
  // A stand-in entry giving the table a chosen table ID without a lock file.
  TDataTableLocks* FFixed = nullptr;

 private:
  TDataDirectory* FDirectory;
  std::vector<std::string>* FLog;
  TDataDirectoryLocks* FLocks;
  // Obtained from FLocks and not deleted here; it stays null until the table is opened over a real
  // lock file.
  TDataTableLocks* FEntry = nullptr;
};
std::string TTransTable::FailStart, TTransTable::FailCommit, TTransTable::FailRollback;

// A lock file that logs the directory-wide lock calls.
class TLoggingLocks : public TDirectoryLockFile {
 public:
  explicit TLoggingLocks(std::vector<std::string>* Log) : FLog(Log) {}
  void Open() override {}
  bool ReadOnly() const override { return false; }
  void TransLockDataDirectory() override { FLog->push_back("dir trans lock"); }
  void TransUnlockDataDirectory() override { FLog->push_back("dir trans unlock"); }
  void TransWriteLockDataDirectory() override { FLog->push_back("dir write lock"); }
  void TransWriteUnlockDataDirectory() override { FLog->push_back("dir write unlock"); }

 private:
  std::vector<std::string>* FLog;
};

// Supplies the directory with the fake tables and with either kind of lock file. RealLocks has to
// be set before the directory is opened, because tables receive the lock file remembered in
// LastLocks when they are created.
class TTransHooks : public TFakeHooks {
 public:
  std::unique_ptr<TDirectoryTable> NewDataTable(TDataDirectory* Owner) override {
    return std::make_unique<TTransTable>(Owner, &Log, RealLocks ? LastLocks : nullptr);
  }
  std::unique_ptr<TDirectoryLockFile> NewDataDirectoryLocks(TDataDirectory* Owner) override {
    if (RealLocks) {
      auto locks = std::make_unique<TDataDirectoryLocks>(Owner);
      // A borrowed pointer: ownership goes to the caller with the return, so it may be used only
      // while the directory keeps its lock file.
      LastLocks = locks.get();
      return locks;
    }
    return std::make_unique<TLoggingLocks>(&Log);
  }
  void RollbackTransaction(TDataDirectory* Directory) override {
    // Passing true suppresses the remote request, so a rollback that comes through the hooks is
    // purely local.
    Directory->RollbackTransaction(true);
  }
  std::vector<std::string> Log;
  bool RealLocks = false;
  TDataDirectoryLocks* LastLocks = nullptr;
};

// An in-memory database with tables A, B and C (lock-file table IDs 3, 1
// and 2) and a log of the transaction calls.
class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The failure names are static and could still be set from an earlier test that stopped
    // halfway.
    TTransTable::FailStart.clear();
    TTransTable::FailCommit.clear();
    TTransTable::FailRollback.clear();
    directory = session.OpenDataDirectory("Memory", "", false, false, true);
    // The IDs deliberately disagree with the alphabet: sorting by ID gives B, C, A, so a start in
    // name order or in opening order cannot pass for one in table-ID order.
    const std::pair<const char*, int> tables[] = {{"A", 3}, {"B", 1}, {"C", 2}};
    for (const auto& [name, id] : tables) {
      TDirectoryTable* t = directory->CreateDataTable(name, nullptr, false, false);
      auto entry = std::make_unique<TDataTableLocks>(nullptr);
      entry->SetTableID(id);
      static_cast<TTransTable*>(t)->FFixed = entry.get();
      entries.push_back(std::move(entry));
      directory->CloseDataTable(t, false, false, false, false);
    }
    // Whatever creating and closing the tables logged is dropped, so a test sees its own calls.
    hooks.Log.clear();
  }
  void TearDown() override {
    session.CloseDataDirectory(directory, true);
    // The memory files are held by the engine, not by the session, so closing the directory is not
    // enough to give the next test an empty database.
    GetDataEngine().FreeMemoryFiles();
  }
  TDirectoryTable* Open(const std::string& Name) {
    return directory->OpenDataTable(Name, Name, false, false, false, false, false, true);
  }
  // Gives a table opened anew its table ID again.
  void Identify(TDirectoryTable* Table) {
    const std::map<std::string, int> ids{{"A", 3}, {"B", 1}, {"C", 2}};
    auto entry = std::make_unique<TDataTableLocks>(nullptr);
    entry->SetTableID(ids.at(Table->TableName()));
    static_cast<TTransTable*>(Table)->FFixed = entry.get();
    entries.push_back(std::move(entry));
  }

  // Declared before the session so that it is destroyed after it: tables and lock files write to
  // hooks.Log through plain pointers for as long as the session keeps them.
  TTransHooks hooks;
  TDataSession session{&GetDataEngine()};
  TDataDirectory* directory = nullptr;
  // Owns the entries that FFixed points to. They are kept until the fixture goes, which is after
  // TearDown has closed the directory and its tables.
  std::vector<std::unique_ptr<TDataTableLocks>> entries;
};

TEST_F(TransactionTest, RestrictedStartTakesTablesInTableIDOrderAndCommitsBackwards) {
  for (const char* name : {"A", "B", "C"}) Identify(Open(name));
  hooks.Log.clear();
  // The spellings exercise the name matching: "c.dat" loses its data extension and "b" matches B
  // regardless of case. The directory walks its own tables and stops at the first matching name,
  // so the second "A" cannot add the table twice.
  std::vector<std::string> list{"c.dat", "A", "b", "A"};  // a repeat is harmless
  directory->StartTransaction(false, &list);
  EXPECT_TRUE(directory->InTransaction());
  EXPECT_TRUE(directory->RestrictedTransaction());
  // IDs 1, 2 and 3 belong to B, C and A. No "dir trans lock" appears, because a restricted start
  // locks table by table.
  EXPECT_EQ(hooks.Log, (std::vector<std::string>{"start B", "start C", "start A"}));
  hooks.Log.clear();
  directory->StartTransaction(false, &list);  // nested: nothing
  EXPECT_TRUE(hooks.Log.empty());
  // With ReleaseLocks false the tables stay in the transaction, which is why the next commit
  // reaches all three again.
  directory->CommitTransaction(true, false, false);
  EXPECT_EQ(hooks.Log, (std::vector<std::string>{"commit A keep", "commit C keep",
                                                 "commit B keep"}));
  EXPECT_TRUE(directory->InTransaction());
  hooks.Log.clear();
  directory->CommitTransaction(true, true, false);
  EXPECT_EQ(hooks.Log, (std::vector<std::string>{"commit A", "commit C", "commit B"}));
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_TRUE(directory->TransactionDataTableList().empty());
}

// B is closed when the transaction starts, so the directory has to open it itself. With no other
// user, the table goes away again when the rollback closes unused tables.
TEST_F(TransactionTest, RestrictedStartOpensListedTablesAndClosesThemAfterwards) {
  std::vector<std::string> list{"B"};
  directory->StartTransaction(false, &list);
  ASSERT_EQ(directory->DataTableList().size(), 1u);
  EXPECT_TRUE(directory->DataTableList()[0]->InTransaction());
  directory->RollbackTransaction(false);
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_EQ(directory->DataTableList().size(), 0u);  // only the transaction held it
}

// Runs the same failure through both kinds of start. The table that fails logs its start but no
// rollback, since it never entered the transaction; those started before it are rolled back in
// reverse order.
TEST_F(TransactionTest, AFailedStartLeavesNoTableInATransaction) {
  struct Case {
    bool restricted;
    std::vector<std::string> log;
  };
  for (const Case& c : {Case{true, {"start B", "start C", "start A", "rollback C", "rollback B"}},
                        Case{false,
                             {"dir trans lock", "start A", "start B", "start C", "rollback B",
                              "rollback A", "dir trans unlock"}}}) {
    SCOPED_TRACE(c.restricted);
    std::vector<TDirectoryTable*> open;
    for (const char* name : {"A", "B", "C"}) {
      open.push_back(Open(name));
      Identify(open.back());
    }
    hooks.Log.clear();
    // In each case the failing table is the last to start, so two tables need undoing: the
    // restricted order is B, C, A by ID, the unrestricted one A, B, C as opened.
    TTransTable::FailStart = c.restricted ? "A" : "C";
    std::vector<std::string> list{"A", "B", "C"};
    EXPECT_EQ(ErrorOf([&] { directory->StartTransaction(false, c.restricted ? &list : nullptr); }),
              TARVEL_TRANSLOCK);
    EXPECT_EQ(hooks.Log, c.log);
    EXPECT_FALSE(directory->InTransaction());
    for (TDirectoryTable* t : open) {
      EXPECT_FALSE(t->InTransaction());
      // Closed so that the next case opens and identifies its tables afresh.
      directory->CloseDataTable(t, false, false, false, false);
    }
    TTransTable::FailStart.clear();
  }
}

// Commits run backwards through the table list, so B has already succeeded when A fails. The error
// then releases the write lock but not the directory's trans lock, since the transaction is still
// open.
TEST_F(TransactionTest, UnrestrictedCommitHoldsTheDirectoryWriteLockAndReleasesItOnFailure) {
  std::vector<TDirectoryTable*> open;
  for (const char* name : {"A", "B"}) open.push_back(Open(name));
  hooks.Log.clear();
  directory->StartTransaction(false, nullptr);
  EXPECT_FALSE(directory->RestrictedTransaction());
  TTransTable::FailCommit = "A";
  EXPECT_EQ(ErrorOf([&] { directory->CommitTransaction(false, true, false); }), TARVEL_WRITELOCK);
  EXPECT_EQ(hooks.Log, (std::vector<std::string>{"dir trans lock", "start A", "start B",
                                                 "dir write lock", "commit B", "commit A",
                                                 "dir write unlock"}));
  // B is committed, A keeps its changes and the transaction goes on.
  EXPECT_TRUE(directory->InTransaction());
  EXPECT_FALSE(open[1]->InTransaction());
  EXPECT_TRUE(open[0]->InTransaction());
  TTransTable::FailCommit.clear();
  hooks.Log.clear();
  // CheckTransaction commits with a flush and releases the locks. B is out of its transaction and
  // logs nothing, so "commit A" stands alone, and "dir trans unlock" now follows because the
  // commit succeeded.
  directory->CheckTransaction();
  EXPECT_EQ(hooks.Log, (std::vector<std::string>{"dir write lock", "commit A",
                                                 "dir write unlock", "dir trans unlock"}));
  EXPECT_FALSE(directory->InTransaction());
  for (TDirectoryTable* t : open) directory->CloseDataTable(t, false, false, false, false);
}

TEST_F(TransactionTest, RollbackReachesEveryTableAndRaisesTheFirstFailureAfterwards) {
  std::vector<TDirectoryTable*> open;
  for (const char* name : {"A", "B", "C"}) open.push_back(Open(name));
  directory->StartTransaction(false, nullptr);
  hooks.Log.clear();
  // B is in the middle of the backward order C, B, A, so the log shows that A and the directory
  // unlock are still reached after the error, which is raised only at the end.
  TTransTable::FailRollback = "B";
  EXPECT_EQ(ErrorOf([&] { directory->RollbackTransaction(false); }), TARVEL_TRANSUNLOCK);
  EXPECT_EQ(hooks.Log, (std::vector<std::string>{"rollback C", "rollback B", "rollback A",
                                                 "dir trans unlock"}));
  EXPECT_FALSE(directory->InTransaction());
  for (TDirectoryTable* t : open) directory->CloseDataTable(t, false, false, false, false);
}

TEST_F(TransactionTest, FreeingTheDirectoryRollsBackThroughTheHooks) {
  // This second open adds a use to the same object, so two closes are needed before the directory
  // is freed.
  TDataDirectory* other = session.OpenDataDirectory("Memory", "", false, false, true);
  ASSERT_EQ(other, directory);  // one directory object per database and session
  TDirectoryTable* t = Open("A");
  directory->StartTransaction(false, nullptr);
  EXPECT_TRUE(t->InTransaction());
  // The table is closed by its user in mid-transaction, yet the directory must keep it: its
  // rollback is expected in the log below.
  directory->CloseDataTable(t, false, false, false, false);
  session.CloseDataDirectory(directory, false);  // the second use
  hooks.Log.clear();
  session.CloseDataDirectory(directory, true);
  // TearDown closes whatever this pointer holds, so it must refer to a live directory again.
  directory = session.OpenDataDirectory("Memory", "", false, false, true);
  // Only the first entry is checked, as the rollback also logs the directory unlock after the
  // table.
  EXPECT_EQ(hooks.Log.front(), "rollback A");
}

// ---- remote forms ---------------------------------------------------------------------

class RemoteTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers the request made by opening the directory. The 9 becomes the directory's remote ID,
    // which leads the values of every transaction request checked below.
    session.Replies.push_back(
        {0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    // Drops the opening request, so that Requests[0] is the first one a test causes.
    session.Requests.clear();
  }
  TTransHooks hooks;
  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
};

// Sends a start, a commit and a rollback in turn. The commit keeps its locks; otherwise the
// directory would be idle and the rollback would return without sending a request.
TEST_F(RemoteTransactionTest, RequestsCarryTheirValues) {
  using R = TFakeRemoteSession;
  const std::string id = R::Int32(9);
  struct Case {
    Currency version;
    std::vector<std::string> startValues;
  };
  // 40600 is the first version whose start request carries a table list, so an unrestricted start
  // sends the ID and a count of 0. For 40500 the request ends after the ID.
  for (const Case& c : {Case{40600, {id, R::Int32(0)}}, Case{40500, {id}}}) {
    session.SetRemoteEngineVersion(c.version);
    session.Requests.clear();
    for (int i = 0; i < 3; ++i) session.Replies.push_back({0, 0, {}});
    directory->StartTransaction(false, nullptr);
    directory->CommitTransaction(true, false, false);
    directory->RollbackTransaction(false);
    ASSERT_EQ(session.Requests.size(), 3u);
    EXPECT_EQ(session.Requests[0].Code, REQUEST_STARTTRANS);
    EXPECT_EQ(session.Requests[0].Values, c.startValues);
    EXPECT_EQ(session.Requests[1].Code, REQUEST_COMMITTRANS);
    // The release flag is packed before the flush flag, so CommitTransaction(true, false, false)
    // sends 0 and then 1, the reverse of its argument order.
    EXPECT_EQ(session.Requests[1].Values, (std::vector<std::string>{id, R::Byte(0), R::Byte(1)}));
    EXPECT_EQ(session.Requests[2].Code, REQUEST_ROLLBACKTRANS);
    EXPECT_EQ(session.Requests[2].Values, std::vector<std::string>{id});
    EXPECT_FALSE(directory->InTransaction());
  }
  // NoRemoteCall: the bookkeeping alone.
  session.Requests.clear();
  directory->StartTransaction(true, nullptr);
  EXPECT_TRUE(directory->InTransaction());
  directory->CommitTransaction(true, true, true);
  EXPECT_TRUE(session.Requests.empty());
}

TEST_F(RemoteTransactionTest, ARestrictedStartListsItsTables) {
  // Any version from 40600 up makes the start send its list; here that is the count 2 followed by
  // the names as the caller wrote them.
  session.SetRemoteEngineVersion(43200);
  session.Replies.push_back({0, 0, {}});
  std::vector<std::string> list{"Orders", "Items"};
  // The listed tables are opened locally too; a remote open would need its
  // own replies, so the start fails after its request: the request is what
  // this case checks.
  (void)ErrorOf([&] { directory->StartTransaction(false, &list); });
  // At least one, not exactly one, because opening the listed tables may send further requests
  // after the start.
  ASSERT_GE(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Values,
            (std::vector<std::string>{TFakeRemoteSession::Int32(9), TFakeRemoteSession::Int32(2),
                                      "Orders", "Items"}));
}

// ---- two processes over one folder ----------------------------------------------------

std::string MakeFolder(std::string& Native) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string pattern = (base / "trans-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  Native = pattern;
  std::string pathText;
  os::PathTextFromNative(Native, pathText);
  return pathText;
}

// Three processes over tables A and B, whose lock-file table IDs run
// opposite to their names (B is 1, A is 2), so that neither name order nor
// list order gives the lock order. Two run restricted transactions listing
// the tables in opposite orders; the third takes the trans bytes itself, one
// at a time in table-ID order, as every session must. Every session takes
// the lower table ID first, so no two wait on each other in a cycle and
// every start succeeds; a session taking them in any other order (by name
// or by list) deadlocks with the third until the lock retries run out.
TEST(TransactionProcesses, OppositeListOrdersDoNotDeadlock) {
  std::string native;
  std::string pathText = MakeFolder(native);
  ASSERT_FALSE(pathText.empty());
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  const auto savedRetries = engine.TransLockRetries;
  const auto savedWait = engine.TransLockWaitTime;
  // Set before the forks so that both children inherit the same limits. 400 tries 5 ms apart let
  // ordinary waiting pass, while a real deadlock ends in an error instead of hanging the test.
  engine.TransLockRetries = 400;  // about 2 s of waiting at most
  engine.TransLockWaitTime = 5;
  {
    TTransHooks hooks;
    hooks.RealLocks = true;
    TDataSession session(&engine);
    TDataDirectory* d = session.OpenDataDirectory("Sales", pathText, false, false, true);
    for (const char* name : {"A", "B"})
      d->CloseDataTable(d->CreateDataTable(name, nullptr, false, false), false, false, false,
                        false);
    // The first shared opens give the tables their slots: B first.
    TDirectoryTable* b = d->OpenDataTable("B", "B", false, false, false, false, false, true);
    TDirectoryTable* a = d->OpenDataTable("A", "A", false, false, false, false, false, true);
    // The rest of the test proves something only if the IDs run against the names, so this is
    // checked first.
    EXPECT_EQ(b->DataTableLocks()->TableID(), 1);
    EXPECT_EQ(a->DataTableLocks()->TableID(), 2);
    d->CloseDataTable(a, false, false, false, false);
    d->CloseDataTable(b, false, false, false, false);
    // Closed before forking. Each process then builds its own hooks and session, and no open lock
    // file is shared between parent and children.
    session.CloseDataDirectory(d, true);
  }
  constexpr int kRounds = 30;
  auto report = [](int& failures, const ETarvelEngineError& e) {
    // Prints just the first error of a process, with its process ID, while still counting them
    // all.
    if (failures++ == 0) fprintf(stderr, "%d: %s\n", int(getpid()), e.what());
  };
  auto run = [&](std::vector<std::string> list) -> int {
    TTransHooks hooks;
    hooks.RealLocks = true;
    TDataSession session(&engine);
    TDataDirectory* d = session.OpenDataDirectory("Sales", pathText, false, false, true);
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      try {
        d->StartTransaction(false, &list);
        // Holds both trans bytes for 2 ms so that the three processes really do compete for them.
        usleep(2000);
        d->CommitTransaction(false, true, false);
      } catch (const ETarvelEngineError& e) {
        report(failures, e);
      }
    }
    session.CloseDataDirectory(d, true);
    return failures;
  };
  // The third process: both trans bytes by hand, lower table ID first, with
  // a pause between them.
  auto takeInIDOrder = [&]() -> int {
    TTransHooks hooks;
    hooks.RealLocks = true;
    TDataSession session(&engine);
    TDataDirectory* d = session.OpenDataDirectory("Sales", pathText, false, false, true);
    std::vector<TDataTableLocks*> entries;
    std::vector<TDirectoryTable*> tables;
    for (const char* name : {"A", "B"}) {
      tables.push_back(d->OpenDataTable(name, name, false, false, false, false, false, true));
      entries.push_back(tables.back()->DataTableLocks());
    }
    // The tables were opened as A, B, which is ID 2 before ID 1; sorting turns the entries into B,
    // A.
    std::sort(entries.begin(), entries.end(), [](TDataTableLocks* x, TDataTableLocks* y) {
      return x->TableID() < y->TableID();
    });
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      // Counts the bytes actually obtained. If the second TransLock throws, taken is 1 and the
      // loop below releases that one alone; after a full round it releases both in reverse order.
      std::size_t taken = 0;
      try {
        for (TDataTableLocks* entry : entries) {
          entry->TransLock();
          ++taken;
          // Pausing with the lower byte held opens the window in which a session that took the
          // higher one first would block this one and be blocked by it.
          usleep(2000);
        }
      } catch (const ETarvelEngineError& e) {
        report(failures, e);
      }
      while (taken > 0) entries[--taken]->TransUnlock();
      // Slept with nothing held, which gives the waiting processes a chance to get in.
      usleep(500);
    }
    for (TDirectoryTable* t : tables) d->CloseDataTable(t, false, false, false, false);
    session.CloseDataDirectory(d, true);
    return failures;
  };
  pid_t reverse = fork();
  ASSERT_GE(reverse, 0);
  // _exit ends the child at once, without running the parent's test clean-up or flushing output
  // buffers copied by the fork. The failure count is reduced to exit status 0 or 1.
  if (reverse == 0) _exit(run({"B", "A"}) == 0 ? 0 : 1);
  pid_t byHand = fork();
  ASSERT_GE(byHand, 0);
  if (byHand == 0) _exit(takeInIDOrder() == 0 ? 0 : 1);
  // The parent is the third competitor. Its count is only stored here, so both children are waited
  // for, the settings restored and the folder removed before any check can end the test.
  int parentFailures = run({"A", "B"});
  int reverseStatus = 0, byHandStatus = 0;
  waitpid(reverse, &reverseStatus, 0);
  waitpid(byHand, &byHandStatus, 0);
  engine.TransLockRetries = savedRetries;
  engine.TransLockWaitTime = savedWait;
  std::filesystem::remove_all(native);
  EXPECT_EQ(parentFailures, 0);
  // A child killed by a signal has no exit status to read, so a normal exit is established first.
  ASSERT_TRUE(WIFEXITED(reverseStatus));
  EXPECT_EQ(WEXITSTATUS(reverseStatus), 0);
  ASSERT_TRUE(WIFEXITED(byHandStatus));
  EXPECT_EQ(WEXITSTATUS(byHandStatus), 0);
}

}  // namespace
}  // namespace tarvel
