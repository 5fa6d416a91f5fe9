// Crashes around a database server, each on a host of its own:
// - a client killed inside a transaction: the other client never sees its
//   changes; once the dead-session sweep has removed its session, its locks
//   are gone and the table verifies clean;
// - a client killed while a long request (a repair sending progress
//   callbacks) runs for it: the table verifies clean afterwards;
// - the server killed while a client commits transactions over three
//   tables (in-place modifies, deletes and appends): after a restart every
//   table opens and verifies clean, no acknowledged commit is lost, and the
//   three tables show the same commit.
//
// TARVEL_SERVER_KILL_ROUNDS sets the number of server kills of the last
// test (2 by default; a hundred or more for a long run).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/RemoteTables_testutil.h"
#include "engine/server/SessionKind_testutil.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using testutil::TChild;
using TAccounts = std::map<std::int32_t, std::string>;

// A host whose sweep removes a dead session about two seconds after its
// client went away (sweep every 200 ms; sessions older than 1 s).
class DeadSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TRemoteDataSession* admin = host.ConnectAdmin();
    TRemoteConfig config;
    std::vector<std::string> authorized, blocked;
    admin->GetRemoteConfig(config, authorized, blocked);
    config.DeadSessionInterval = 1;
    config.DeadSessionExpires = 1;
    config.MaxDeadSessions = 10;
    admin->ModifyRemoteConfig(config, authorized, blocked);
    admin->Logout();
    GetDataEngine().CloseDataSession(admin);
  }
  // Waits until the host holds no session but Other's (or none).
  bool WaitForSweep(std::int32_t Expected) {
    TRemoteDataSession* admin = host.ConnectAdmin();
    bool done = false;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done && std::chrono::steady_clock::now() < end) {
      done = admin->GetRemoteSessionCount() <= Expected;
      if (!done) std::this_thread::sleep_for(100ms);
    }
    admin->Logout();
    GetDataEngine().CloseDataSession(admin);
    return done;
  }
  TTestServerHost host{{{"DeadSessionTimerMilliseconds", "200"}}};
};

TEST_F(DeadSessionTest, AClientKilledInsideATransactionLeavesNoChangeAndNoLockAfterTheSweep) {
  TKindSession parent(TSessionKind::Remote, &host);
  parent.Session().SetStrictChangeDetection(true);
  CreateAccounts(parent.Directory());
  {
    auto cursor = OpenAccounts(parent.Directory());
    for (std::int32_t v = 1; v <= 5; ++v) AppendAccount(*cursor, v, AccountName(v), AccountNotes(v, 0));
  }
  const TAccounts before = [&] {
    auto cursor = OpenAccounts(parent.Directory());
    return AllAccounts(*cursor);
  }();
  TChild child([&](TChild& Self) {
    TKindSession mine(parent.Database());
    auto cursor = OpenAccounts(mine.Directory());
    mine.Directory().StartTransaction(false, nullptr);
    AppendAccount(*cursor, 50, "muerta", AccountNotes(50, 1));
    std::vector<std::uint8_t> record;
    if (!FindAccount(*cursor, 2, record)) return 1;
    cursor->DeleteRecord(record.data(), true);
    if (!FindAccount(*cursor, 3, record) || cursor->GetCurrentRecord(record.data(), true) != 0)
      return 2;
    SetName(*cursor, record.data(), "muerta");
    SetNotes(*cursor, record.data(), AccountNotes(3, 9));
    cursor->ModifyRecord(record.data(), true, true, false);
    // A record lock held outside the transaction's own changes.
    if (!FindAccount(*cursor, 4, record) || cursor->GetCurrentRecord(record.data(), true) != 0)
      return 3;
    Self.Send('t');
    for (;;) std::this_thread::sleep_for(1s);
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 't');
  child.Kill();
  child.Wait();
  auto cursor = OpenAccounts(parent.Directory());
  TAccounts seen;
  if (ErrorOf([&] { seen = AllAccounts(*cursor); }) == 0) {
    EXPECT_EQ(seen, before);
  }
  ASSERT_TRUE(WaitForSweep(1));
  EXPECT_EQ(AllAccounts(*cursor), before);
  // Its locks are gone: the table lock and the record lock it held.
  EXPECT_EQ(ErrorOf([&] { cursor->LockTable(); }), 0);
  cursor->UnlockTable();
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(FindAccount(*cursor, 4, record));
  EXPECT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  SetName(*cursor, record.data(), "libre");
  cursor->ModifyRecord(record.data(), true, true, false);
  ASSERT_TRUE(FindAccount(*cursor, 3, record));
  EXPECT_EQ(NotesIn(*cursor, record.data()), AccountNotes(3, 0));
  cursor.reset();
  EXPECT_EQ(VerifyFindings(parent.Directory()), "");
}

TEST_F(DeadSessionTest, AClientKilledDuringARepairLeavesATableThatVerifiesClean) {
  TKindSession parent(TSessionKind::Remote, &host);
  CreateAccounts(parent.Directory());
  {
    auto cursor = OpenAccounts(parent.Directory());
    parent.Directory().StartTransaction(false, nullptr);
    for (std::int32_t v = 1; v <= 600; ++v)
      AppendAccount(*cursor, v, AccountName(v), v % 5 == 0 ? AccountNotes(v, 0) : "");
    parent.Directory().CommitTransaction(true, true, false);
  }
  TChild child([&](TChild& Self) {
    TKindSession mine(parent.Database());
    TDataCursor cursor(&mine.Directory(), false);
    cursor.SetTableName("Cuentas");
    cursor.SetExclusive(true);
    struct TSignal {
      TChild* Self;
      bool Sent = false;
    } signal{&Self};
    // The first progress report: tell the parent, then hang in the
    // callback while the server waits for the answer.
    cursor.SetSteppedProgressCallback(&signal, [](TClientData Data, const std::string&,
                                                  std::uint16_t) {
      auto* s = static_cast<TSignal*>(Data);
      if (!s->Sent) s->Self->Send('p');
      s->Sent = true;
      for (;;) std::this_thread::sleep_for(1s);
      return true;
    });
    cursor.RepairTable(false, false, true, true, true, false);
    return 1;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'p');
  child.Kill();
  child.Wait();
  ASSERT_TRUE(WaitForSweep(1));
  EXPECT_EQ(VerifyFindings(parent.Directory()), "");
  auto cursor = OpenAccounts(parent.Directory());
  EXPECT_EQ(AllAccounts(*cursor).size(), 600u);
}

// ---- the server killed during commits --------------------------------------------------

constexpr std::int32_t kKeptAccounts = 12;
const std::vector<std::string> kTables{"Cuentas", "Saldos", "Notas"};

// Commit K's state of each table: accounts 1..kKeptAccounts named "k<K>"
// (modified in place), and the one account 1000 + K (the previous one
// deleted, this one appended).
std::string NameForCommit(std::int32_t K) { return "k" + std::to_string(K); }

TAccounts StateOf(std::int32_t K) {
  TAccounts state;
  for (std::int32_t v = 1; v <= kKeptAccounts; ++v) state[v] = NameForCommit(K);
  state[1000 + K] = NameForCommit(K);
  return state;
}

// Commits 1, 2, ... until the server goes away; each commit acknowledged
// is appended to AcksPath before the next one starts.
int CommitUntilTheServerDies(TKindDatabase& Database, const std::string& AcksPath, TChild& Self) {
  TKindSession mine(Database);
  std::vector<std::unique_ptr<TDataCursor>> cursors;
  for (const std::string& table : kTables) cursors.push_back(OpenAccounts(mine.Directory(), table));
  std::int32_t k = 0;
  {
    std::ifstream acks(AcksPath);
    for (std::int32_t n = 0; acks >> n;) k = n;
  }
  const int acks = ::open(AcksPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  Self.Send('s');
  try {
    for (;;) {
      ++k;
      mine.Directory().StartTransaction(false, nullptr);
      for (auto& cursor : cursors) {
        std::vector<std::uint8_t> record;
        for (std::int32_t v = 1; v <= kKeptAccounts; ++v) {
          if (!FindAccount(*cursor, v, record) || cursor->GetCurrentRecord(record.data(), true) != 0)
            return 2;
          SetName(*cursor, record.data(), NameForCommit(k));
          cursor->ModifyRecord(record.data(), true, true, false);
        }
        if (FindAccount(*cursor, 1000 + k - 1, record)) cursor->DeleteRecord(record.data(), true);
        AppendAccount(*cursor, 1000 + k, NameForCommit(k), k % 3 == 0 ? AccountNotes(k, k) : "");
      }
      mine.Directory().CommitTransaction(true, true, false);
      const std::string line = std::to_string(k) + "\n";
      if (::write(acks, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
    }
  } catch (const ETarvelEngineError&) {
    // The server went away.
  }
  ::close(acks);
  std::_Exit(0);
}

TEST(ServerKilledDuringCommits, EveryTableOpensVerifiesAndKeepsEveryAcknowledgedCommit) {
  const char* setting = std::getenv("TARVEL_SERVER_KILL_ROUNDS");
  const int rounds = setting != nullptr ? std::max(1, std::atoi(setting)) : 2;
  TTestServerHost host;
  TKindDatabase database(TSessionKind::Remote, &host);
  const std::string acksPath = database.Folder().File("acks.txt");
  {
    TKindSession first(database);
    for (const std::string& table : kTables) {
      CreateAccounts(first.Directory(), table);
      auto cursor = OpenAccounts(first.Directory(), table);
      for (const auto& [value, name] : StateOf(0)) AppendAccount(*cursor, value, name);
    }
  }
  std::mt19937 random(20261213);
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      TChild child([&](TChild& Self) { return CommitUntilTheServerDies(database, acksPath, Self); });
      ASSERT_TRUE(child.Started());
      ASSERT_EQ(child.Receive(), 's');
      std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 400));
      host.Kill();
      EXPECT_EQ(child.Wait(), 0);
    }
    std::int32_t acknowledged = 0;
    {
      std::ifstream acks(acksPath);
      for (std::int32_t n = 0; acks >> n;) acknowledged = n;
    }
    host.Restart();
    std::cout << "round " << round << ": " << acknowledged << " commits acknowledged\n";
    TKindSession check(database);
    std::vector<std::int32_t> commits;
    for (const std::string& table : kTables) {
      SCOPED_TRACE(table);
      EXPECT_EQ(VerifyFindings(check.Directory(), table), "");
      auto cursor = OpenAccounts(check.Directory(), table);
      const TAccounts seen = AllAccounts(*cursor);
      // The acknowledged commit, or the one the kill cut short seen whole.
      if (seen == StateOf(acknowledged)) commits.push_back(acknowledged);
      else if (seen == StateOf(acknowledged + 1)) commits.push_back(acknowledged + 1);
      else ADD_FAILURE() << "acknowledged " << acknowledged << ", table holds another state";
    }
    // One commit over three tables: all or none.
    if (commits.size() == kTables.size()) {
      EXPECT_EQ(commits[0], commits[1]);
      EXPECT_EQ(commits[0], commits[2]);
      // The next round goes on from the commit the tables show.
      std::ofstream(acksPath, std::ios::app) << commits[0] << "\n";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace tarvel::testing
