// Load through a database server on 127.0.0.1: several client processes,
// for a bounded time, mix appends, keyed modifies and deletes, range reads,
// SQL SELECTs and BLOB writes and reads on one table; each stops by itself.
// Afterwards every acknowledged change is in the table and no other, the
// table verifies clean, and the server's thread count and memory are back
// near where they were before the load.
//
// Each client owns a range of account numbers, so it knows exactly what its
// range must hold; an operation that raised (a lock refused under
// contention) leaves its account uncertain: either state is accepted.
//
// Settings: TARVEL_REMOTE_LOAD_SECONDS (5 by default), 
// TARVEL_REMOTE_LOAD_CLIENTS (3 by default).

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/RemoteTables_testutil.h"
#include "engine/server/SessionKind_testutil.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using testutil::TChild;

int Setting(const char* Name, int Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : Default;
}

// An account's expected state: its name and the version of its memo (-1:
// none).
struct TExpected {
  std::string Name;
  std::int32_t Notes = -1;
  bool Uncertain = false;
  bool Deleted = false;
};

// Memos from a few hundred bytes to about 40 KB.
std::string LoadNotes(std::int32_t Value, std::int32_t Version) {
  std::string text;
  const int copies = 1 + (Value * 7 + Version) % 100;
  for (int i = 0; i < copies; ++i) text += AccountNotes(Value, Version);
  return text;
}

// The server's allocator quarantine under the address sanitizer, and what
// its pooled connection threads may keep, in MB.
constexpr std::int64_t kQuarantineMB = 4;
constexpr std::int64_t kPoolAllowanceMB = 12;
// What one more pooled thread than before the load may keep (its stack and
// its allocator cache), in MB.
constexpr std::int64_t kThreadAllowanceMB = 4;

struct TCounts {
  int Appends = 0, Modifies = 0, Deletes = 0, Ranges = 0, Selects = 0, BlobReads = 0,
      Refused = 0;
};

// One client's work until Deadline; writes its range's expected state to
// Path ("value name notes uncertain deleted" lines) and answers 0, or the
// number of the check that failed.
int ClientWork(TKindDatabase& Database, int Client, std::chrono::steady_clock::time_point Deadline,
               const std::string& Path) {
  TKindSession mine(Database);
  mine.Session().SetLockRetries(100);
  mine.Session().SetLockWait(10);
  auto cursor = OpenAccounts(mine.Directory());
  const std::int32_t first = Client * 100000;
  std::map<std::int32_t, TExpected> expected;
  std::vector<std::int32_t> live;
  std::mt19937 random(static_cast<std::uint32_t>(Client * 7919));
  std::int32_t next = first;
  std::int32_t version = 0;
  TCounts counts;
  std::vector<std::uint8_t> record;
  while (std::chrono::steady_clock::now() < Deadline) {
    const int choice = static_cast<int>(random() % 100);
    ++version;
    std::int32_t value = 0;
    try {
      if (choice < 30 || live.empty()) {
        value = next++;
        const bool notes = random() % 3 == 0;
        expected[value] = {AccountName(value), -1, true, false};
        AppendAccount(*cursor, value, AccountName(value), notes ? LoadNotes(value, version) : "");
        expected[value] = {AccountName(value), notes ? version : -1, false, false};
        live.push_back(value);
        ++counts.Appends;
      } else if (choice < 55) {
        value = live[random() % live.size()];
        expected[value].Uncertain = true;
        if (!FindAccount(*cursor, value, record)) return 1;
        if (cursor->GetCurrentRecord(record.data(), true) != 0) return 2;
        const std::string name = "v" + std::to_string(version);
        SetName(*cursor, record.data(), name);
        const bool notes = random() % 2 == 0;
        if (notes) SetNotes(*cursor, record.data(), LoadNotes(value, version));
        cursor->ModifyRecord(record.data(), true, true, false);
        expected[value].Name = name;
        if (notes) expected[value].Notes = version;
        expected[value].Uncertain = false;
        ++counts.Modifies;
      } else if (choice < 67) {
        const std::size_t at = random() % live.size();
        value = live[at];
        expected[value].Uncertain = true;
        if (!FindAccount(*cursor, value, record)) return 3;
        cursor->DeleteRecord(record.data(), true);
        expected[value].Deleted = true;
        expected[value].Uncertain = false;
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        ++counts.Deletes;
      } else if (choice < 82) {
        // A range read: up to 50 records from one of this client's
        // accounts on, in number order; every one read carries a name.
        std::int32_t start = live[random() % live.size()];
        if (!FindAccount(*cursor, start, record)) return 4;
        for (int i = 0; i < 50 && cursor->GetNextRecord(record.data()) == 0; ++i)
          if (NameIn(*cursor, record.data()).empty()) return 5;
        ++counts.Ranges;
      } else if (choice < 92) {
        // SQL sees exactly this client's accounts in its range.
        const std::vector<std::int32_t> values = SelectIntegers(
            mine.Directory(), "SELECT Value FROM Cuentas WHERE Value BETWEEN " +
                                  std::to_string(first) + " AND " + std::to_string(first + 99999) +
                                  " ORDER BY Value");
        std::vector<std::int32_t> mineLive = live;
        std::sort(mineLive.begin(), mineLive.end());
        bool anyUncertain = false;
        for (const auto& [v, e] : expected) anyUncertain = anyUncertain || e.Uncertain;
        if (!anyUncertain && values != mineLive) return 6;
        ++counts.Selects;
      } else {
        // A BLOB read back.
        value = live[random() % live.size()];
        const TExpected& e = expected[value];
        if (!FindAccount(*cursor, value, record)) return 7;
        if (!e.Uncertain &&
            NotesIn(*cursor, record.data()) != (e.Notes < 0 ? "" : LoadNotes(value, e.Notes)))
          return 8;
        ++counts.BlobReads;
      }
    } catch (const ETarvelEngineError& error) {
      // A refusal leaves the account uncertain; anything else fails.
      ++counts.Refused;
      cursor->CancelRecord();
      if (error.ErrorCode < 10200 || error.ErrorCode > 10300) return 100 + error.ErrorCode % 100;
    }
  }
  cursor.reset();
  std::ofstream out(Path);
  for (const auto& [value, e] : expected)
    out << value << " " << e.Name << " " << e.Notes << " " << e.Uncertain << " " << e.Deleted
        << "\n";
  out << "counts " << counts.Appends << " " << counts.Modifies << " " << counts.Deletes << " "
      << counts.Ranges << " " << counts.Selects << " " << counts.BlobReads << " " << counts.Refused
      << "\n";
  return out.good() ? 0 : 9;
}

TEST(RemoteLoad, ClientsMixingWorkLeaveEveryAcknowledgedChangeAndTheServerAsItWas) {
  const int seconds = Setting("TARVEL_REMOTE_LOAD_SECONDS", 5);
  const int clients = Setting("TARVEL_REMOTE_LOAD_CLIENTS", 3);
  // The resident size should tell what the server still holds: under the
  // address sanitizer its allocator keeps freed memory in a quarantine and,
  // by default, never gives freed pages back to the system (a busy server
  // then grows by tens of MB that it does not hold). The quarantine is kept
  // small, and freed pages go back at once.
  TTestServerHost host({}, {"ASAN_OPTIONS=quarantine_size_mb=" + std::to_string(kQuarantineMB) +
                                ":allocator_release_to_os_interval_ms=0"});
  TKindDatabase database(TSessionKind::Remote, &host);
  auto resultPath = [&](int Client) {
    return database.Folder().File("client" + std::to_string(Client) + ".txt");
  };
  {
    TKindSession setup(database);
    CreateAccounts(setup.Directory());
    auto cursor = OpenAccounts(setup.Directory());
    AppendAccount(*cursor, 1, AccountName(1), LoadNotes(1, 0));
  }
  // Clients run in child processes, each in a range of its own, until
  // Deadline.
  auto runClients = [&](int First, int Count, std::chrono::steady_clock::time_point Deadline) {
    std::vector<std::unique_ptr<TChild>> children;
    for (int c = First; c < First + Count; ++c) {
      const std::string path = resultPath(c);
      children.push_back(std::make_unique<TChild>(
          [&, c, path](TChild&) { return ClientWork(database, c, Deadline, path); }));
      ASSERT_TRUE(children.back()->Started());
    }
    for (int c = First; c < First + Count; ++c)
      EXPECT_EQ(children[c - First]->Wait(), 0) << "client " << c;
  };
  // The server's own count of sessions, taken on the administration port.
  auto sessionCount = [&] {
    TRemoteDataSession* admin = host.ConnectAdmin();
    const std::int32_t count = admin->GetRemoteSessionCount();
    admin->Logout();
    GetDataEngine().CloseDataSession(admin);
    return count;
  };
  // Waits (generously: the server is another process on a loaded machine)
  // until the server holds Count sessions; false when it never does.
  auto sessionsReach = [&](std::int32_t Count) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (sessionCount() != Count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  };
  // A logout is sent without waiting for the server: the session goes a
  // moment later (the administration session is not one of them).
  ASSERT_TRUE(sessionsReach(0)) << "the set-up session stays";
  // As many warm-up clients first, for a second, so that what the server
  // keeps for good (pooled threads with their stacks and allocator caches)
  // is there before the figures are taken; the figures wait until the
  // server has ended the warm-up clients' sessions.
  const int warmUp = clients + 1;
  runClients(warmUp, clients, std::chrono::steady_clock::now() + 1s);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(sessionsReach(0)) << "the warm-up clients' sessions stay";
  const std::int64_t threadsBefore = host.Status("Threads");
  const std::int64_t memoryBefore = host.Status("VmRSS");
  ASSERT_GT(threadsBefore, 0);

  runClients(1, clients, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  ASSERT_FALSE(HasFailure());

  // What the table must hold: account 1 and every client's range.
  std::map<std::int32_t, TExpected> expected{{1, {AccountName(1), 0, false, false}}};
  for (int c = 1; c < warmUp + clients; ++c) {
    std::ifstream in(resultPath(c));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string first;
      fields >> first;
      if (first == "counts") {
        std::cout << "client " << c << " appends/modifies/deletes/ranges/selects/blob reads/"
                  << "refused:" << line.substr(6) << "\n";
        continue;
      }
      TExpected e;
      fields >> e.Name >> e.Notes >> e.Uncertain >> e.Deleted;
      expected[std::stoi(first)] = e;
    }
  }
  {
  TKindSession check(database);
  EXPECT_EQ(VerifyFindings(check.Directory()), "");
  auto cursor = OpenAccounts(check.Directory());
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::set<std::int32_t> seen;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0) {
    const std::int32_t value = testutil::ValueOf(*cursor, record.data());
    seen.insert(value);
    auto it = expected.find(value);
    if (it == expected.end()) {
      ADD_FAILURE() << "account " << value << " was never acknowledged";
      continue;
    }
    const TExpected& e = it->second;
    if (e.Uncertain) continue;
    EXPECT_FALSE(e.Deleted) << "account " << value << " was deleted";
    EXPECT_EQ(NameIn(*cursor, record.data()), e.Name) << "account " << value;
    EXPECT_EQ(NotesIn(*cursor, record.data()), e.Notes < 0 ? "" : LoadNotes(value, e.Notes))
        << "account " << value;
  }
  for (const auto& [value, e] : expected) {
    if (!e.Uncertain && !e.Deleted) {
      EXPECT_TRUE(seen.count(value)) << "account " << value << " lost";
    }
  }
  }

  // The server's threads and memory settle back near where they started
  // (the connection threads end; the pool keeps its idle threads), and the
  // server holds no session once its clients have logged out.
  std::int64_t threadsAfter = 0, memoryAfter = 0;
  EXPECT_TRUE(sessionsReach(0)) << "the clients' sessions stay";
  const auto end = std::chrono::steady_clock::now() + 30s;
  do {
    std::this_thread::sleep_for(200ms);
    threadsAfter = host.Status("Threads");
    memoryAfter = host.Status("VmRSS");
  } while (threadsAfter > threadsBefore + 2 && std::chrono::steady_clock::now() < end);
  std::cout << "server threads " << threadsBefore << " -> " << threadsAfter << ", resident kB "
            << memoryBefore << " -> " << memoryAfter << "\n";
  EXPECT_LE(threadsAfter, threadsBefore + 2);
  // What the server may keep beyond its starting size: the quarantine, and
  // the stacks and allocator caches of the pooled connection threads (the
  // server's heap itself stays at about 2 MB under this load). A growth of a
  // few MB per run stays inside it: the long form shows more of it.
  const std::int64_t extraThreads = std::max<std::int64_t>(0, threadsAfter - threadsBefore);
  EXPECT_LE(memoryAfter,
            memoryBefore +
                (kQuarantineMB + kPoolAllowanceMB + kThreadAllowanceMB * extraThreads) * 1024);
  // A clean stop; under the sanitizers, no leak either.
  EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
}  // namespace tarvel::testing
