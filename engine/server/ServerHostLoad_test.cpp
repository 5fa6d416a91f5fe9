// The server host program under two kinds of pressure that a single
// client's tests do not show: statements that take a lot of memory (the
// host must give it back once they are freed), and administrators
// registering databases all at once (each registration must be answered
// promptly, none waiting for a connection queue or a lock held elsewhere).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/RemoteSession.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using HostLoadClock = std::chrono::steady_clock;

// Runs Sql on Directory; the row count of its result (0 without one).
std::int64_t HostLoadRun(TDataDirectory* Directory, const std::string& Sql) {
  TQueryStatement statement(Directory);
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement(Sql);
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  return result != nullptr ? result->RecordCount() : 0;
}

// Ends a session of ConnectAdmin.
void HostLoadEnd(TRemoteDataSession* Session) {
  try {
    Session->Logout();
  } catch (...) {
  }
  GetDataEngine().CloseDataSession(Session);
}

// A UNION ALL of 256 queries on a three-row table takes the host tens of MB
// (about 80 under the address sanitizer) while it is prepared and run. Once
// the statement is freed and the session has ended, the host's resident size
// comes back near where it was: the allocator's free memory goes back to the
// system instead of staying with the host's threads (or, under the address
// sanitizer, in its quarantine of freed blocks, which would keep each run's
// memory on top of the last one's).
TEST(ServerHostLoad, ResidentMemoryComesBackAfterLargeStatements) {
  constexpr int kBranches = 256;
  TTestServerHost host;
  std::string unionAll = "SELECT a FROM t";
  for (int i = 1; i < kBranches; ++i) unionAll += " UNION ALL SELECT a FROM t";
  // The resident size once a session's work is done and the session gone.
  auto settled = [&] {
    std::this_thread::sleep_for(500ms);
    return host.Status("VmRSS");
  };
  // Run 0 makes the table and warms the host up (a pooled thread, the
  // database's tables: what it keeps for good is there before the first
  // figure); runs 1 and 2, each on a new database, run the large statement.
  // Per run: the resident size after it, and the host's peak so far.
  std::vector<std::int64_t> resident, peak;
  for (int run = 0; run < 3; ++run) {
    {
      TKindSession session(TSessionKind::Remote, &host);
      HostLoadRun(&session.Directory(), "CREATE TABLE t (a INTEGER)");
      for (int a = 1; a <= 3; ++a)
        HostLoadRun(&session.Directory(), "INSERT INTO t VALUES (" + std::to_string(a) + ")");
      if (run == 0)
        EXPECT_EQ(HostLoadRun(&session.Directory(), "SELECT a FROM t UNION ALL SELECT a FROM t"), 6);
      else
        EXPECT_EQ(HostLoadRun(&session.Directory(), unionAll), 3 * kBranches);
    }
    resident.push_back(settled());
    peak.push_back(host.Status("VmHWM"));
  }
  const std::int64_t before = resident.front();
  ASSERT_GT(before, 0);
  ASSERT_GT(peak.back() - before, 24 * 1024) << "the statement should take the host tens of MB";
  // At most half of what the statement took stays (what does stay is the
  // allocator's bookkeeping and, under the address sanitizer, the shadow of
  // the freed memory: an eighth of it). Kept, all of it would stay, and more
  // with each run.
  for (std::size_t i = 1; i < resident.size(); ++i)
    EXPECT_LT(resident[i] - before, (peak[i] - before) / 2)
        << "run " << i << ": " << resident[i] << " kB resident, " << before << " kB before, "
        << peak[i] << " kB at the peak";
}

// The host's minor page faults so far (field 10 of /proc/<pid>/stat); -1
// when they cannot be read.
std::int64_t HostPageFaults(pid_t Pid) {
  std::ifstream file("/proc/" + std::to_string(Pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the program name, which ends at the last ')'.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // state, ppid, pgrp, session, tty_nr, tpgid, flags, then minflt.
  for (int i = 0; i < 8; ++i)
    if (!(fields >> field)) return -1;
  return std::stoll(field);
}

// A BLOB of 1 MB read again and again: the host's buffers for it (the BLOB
// loaded, the reply and the copy kept for a resend) take memory that the
// previous read freed. Given back to the system after each read, they fault
// in again page by page, three times the BLOB's 256 pages a read; kept for
// reuse, a read faults in almost nothing. (The address sanitizer's allocator
// maps and unmaps blocks this size whatever the host asks of it.)
TEST(ServerHostLoad, ReadingLargeBlobsAgainFaultsInNoNewMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer's allocator";
#endif
#endif
  constexpr std::int32_t kBlobBytes = 1 << 20;
  constexpr std::int64_t kPages = kBlobBytes / 4096;
  TTestServerHost host;
  TKindSession session(TSessionKind::Remote, &host);
  HostLoadRun(&session.Directory(), "CREATE TABLE b (a INTEGER, d BLOB)");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("b");
  cursor.OpenCursor(false, false);
  const std::uint16_t blob = cursor.GetPhysicalFieldNumber("d");
  ASSERT_GT(blob, 0);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(cursor.RecordSize()));
  std::vector<std::uint8_t> bytes(kBlobBytes);
  for (std::int32_t i = 0; i < kBlobBytes; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
  cursor.InitRecord(record.data());
  std::int32_t size = 0;
  cursor.OpenBlob(blob, record.data(), 2, false, true, size, false);
  cursor.PutBlob(blob, record.data(), 0, bytes.data(), kBlobBytes, false);
  cursor.AppendRecord(record.data(), false, true, false, false, false);

  cursor.CloseCursor(false);
  cursor.OpenCursor(false, false);
  auto readOnce = [&] {
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    std::int32_t length = 0;
    cursor.OpenBlob(blob, record.data(), 1, false, true, length, false);
    ASSERT_EQ(length, kBlobBytes);
    std::vector<std::uint8_t> read(kBlobBytes);
    std::int32_t got = 0;
    cursor.GetBlob(blob, record.data(), 0, read.data(), length, got, false);
    cursor.FreeBlob(blob, record.data(), false, true);
    ASSERT_EQ(read, bytes);
  };
  // The first reads make the buffers.
  for (int i = 0; i < 3; ++i) readOnce();
  constexpr int kReads = 10;
  const std::int64_t before = HostPageFaults(host.Pid());
  ASSERT_GE(before, 0);
  for (int i = 0; i < kReads; ++i) readOnce();
  const std::int64_t faults = HostPageFaults(host.Pid()) - before;
  EXPECT_LT(faults, kReads * kPages / 4) << faults << " page faults in " << kReads << " reads";
}

// Administrators registering databases at the same moment, each on a
// connection of its own to the administration port: every registration is
// answered within a few seconds (a connection left waiting in the listener's
// queue or behind a lock would take a retried SYN's 1 + 2 + 4 + 8 s), and
// every database is registered.
TEST(ServerHostLoad, ConcurrentRegistrationsAreEachAnsweredPromptly) {
  constexpr int kAdministrators = 12;
  // All of them connect from one address at once: more than the host admits
  // by default before they log in (8), of one address and on the
  // administration port.
  TTestServerHost host({{"MaxPendingPerAddress", std::to_string(kAdministrators)},
                        {"MaxPendingAdminConnections", std::to_string(kAdministrators)}});
  constexpr int kRegistrationsEach = 4;
  std::vector<std::unique_ptr<testutil::TTableFolder>> folders;
  for (int i = 0; i < kAdministrators * kRegistrationsEach; ++i)
    folders.push_back(std::make_unique<testutil::TTableFolder>());
  std::vector<double> slowest(kAdministrators, 0.0);
  std::vector<std::string> failures(kAdministrators);
  std::vector<std::thread> threads;
  for (int t = 0; t < kAdministrators; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int r = 0; r < kRegistrationsEach; ++r) {
          const int n = t * kRegistrationsEach + r;
          // A session of the thread's own: the host's WithAdmin runs one
          // administrator at a time, which would time this process's queue
          // instead of the host's answers.
          const auto start = HostLoadClock::now();
          TRemoteDataSession* admin = host.ConnectAdmin();
          try {
            admin->AddRemoteDatabase("Burst" + std::to_string(n), "", folders[n]->PathText());
          } catch (...) {
            HostLoadEnd(admin);
            throw;
          }
          HostLoadEnd(admin);
          slowest[t] = std::max(
              slowest[t], std::chrono::duration<double>(HostLoadClock::now() - start).count());
        }
      } catch (const std::exception& e) {
        failures[t] = e.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kAdministrators; ++t) {
    EXPECT_EQ(failures[t], "") << "administrator " << t;
    EXPECT_LT(slowest[t], 5.0) << "administrator " << t << "'s slowest registration";
  }
  // Each database is there: a session logs in to it.
  host.WithAdmin([&](TRemoteDataSession& Admin) {
    for (int n = 0; n < kAdministrators * kRegistrationsEach; ++n)
      EXPECT_NO_THROW(Admin.DeleteRemoteDatabase("Burst" + std::to_string(n))) << n;
  });
}

}  // namespace
}  // namespace tarvel::testing
