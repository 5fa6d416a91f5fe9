// Table read locks: a read lock of one table taken and dropped through the
// folder's lock file, with the folder to itself and with a second process on
// it (one that holds a read lock of the same table, and one that takes and
// drops read locks of that table as fast as it can). The peer is SQLite's
// read of one row of a disk database in autocommit mode, which takes and
// drops the database file's shared lock around the read, under the same
// three conditions. Prints the ratio of the two times per lock pair.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/database/DataDirectoryLocks.h"
#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

// What the second process does on the folder.
enum TSecond : int { kAlone = 0, kHoldsReadLock = 1, kReadsInALoop = 2 };
const char* const kSecondNames[] = {"alone", "second process holds a read lock",
                                    "second process reads in a loop"};

TBenchFolder& Folder() {
  static TBenchFolder Folder("bench-locks");
  return Folder;
}

std::unique_ptr<TDataDirectoryLocks> OpenLocks() {
  TDataDirectoryLocksOwner Owner;
  Owner.Directory = Folder().Path() + "\\";
  Owner.ListTableNames = [](std::vector<std::string>& List) { List = {"customers"}; };
  auto Locks = std::make_unique<TDataDirectoryLocks>(std::move(Owner));
  Locks->Open();
  if (Locks->ReadOnly()) throw std::runtime_error("lock file is read-only");
  return Locks;
}

void BM_TableReadLock(benchmark::State& State) {
  const auto Second = static_cast<TSecond>(State.range(0));
  auto Other = StartSecond(Second, [](TSecond What, int Ready) {
    auto Locks = OpenLocks();
    TDataTableLocks* Table = Locks->AddDataTable("customers");
    if (What == kHoldsReadLock) {
      Table->ReadLock();
      Signal(Ready);
      for (;;) ::pause();
    }
    Signal(Ready);
    for (;;) {
      Table->ReadLock();
      Table->ReadUnlock();
    }
  });
  auto Locks = OpenLocks();
  TDataTableLocks* Table = Locks->AddDataTable("customers");
  for (auto _ : State) {
    benchmark::DoNotOptimize(Table->ReadLock());
    Table->ReadUnlock();
  }
  State.SetLabel(kSecondNames[Second]);
}
BENCHMARK(BM_TableReadLock)->DenseRange(kAlone, kReadsInALoop)->Unit(benchmark::kMicrosecond);

// SQLite: one row read in autocommit mode from a disk database.
struct TSQLiteDb {
  TSQLiteDb() {
    const std::string Name = Folder().Path() + "/peer.db";
    if (sqlite3_open(Name.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    sqlite3_busy_timeout(Db, 1000);
    sqlite3_exec(Db,
                 "CREATE TABLE IF NOT EXISTS customers(id INTEGER PRIMARY KEY, name TEXT);"
                 "INSERT OR IGNORE INTO customers VALUES (1, 'first');",
                 nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(Db, "SELECT name FROM customers WHERE id = 1", -1, &Read,
                           nullptr) != SQLITE_OK)
      throw std::runtime_error("sqlite prepare");
  }
  ~TSQLiteDb() {
    sqlite3_finalize(Read);
    sqlite3_close(Db);
  }
  bool ReadOnce() {
    const bool Row = sqlite3_step(Read) == SQLITE_ROW;
    sqlite3_reset(Read);
    return Row;
  }
  sqlite3* Db = nullptr;
  sqlite3_stmt* Read = nullptr;
};

void BM_SQLiteRead(benchmark::State& State) {
  const auto Second = static_cast<TSecond>(State.range(0));
  { TSQLiteDb Create; }
  auto Other = StartSecond(Second, [](TSecond What, int Ready) {
    TSQLiteDb Db;
    if (What == kHoldsReadLock) {
      sqlite3_exec(Db.Db, "BEGIN", nullptr, nullptr, nullptr);
      Db.ReadOnce();  // the shared lock stays until the transaction ends
      Signal(Ready);
      for (;;) ::pause();
    }
    Signal(Ready);
    for (;;) Db.ReadOnce();
  });
  TSQLiteDb Db;
  for (auto _ : State) {
    if (!Db.ReadOnce()) State.SkipWithError("SQLite read failed");
  }
  State.SetLabel(kSecondNames[Second]);
}
BENCHMARK(BM_SQLiteRead)->DenseRange(kAlone, kReadsInALoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  GetDataEngine().Initialize("tarvel.lck");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  for (int Second = kAlone; Second <= kReadsInALoop; ++Second) {
    const std::string Suffix = "/" + std::to_string(Second);
    double Tarvel = 0, SQLite = 0;
    if (Reporter.Pair("BM_TableReadLock" + Suffix, "BM_SQLiteRead" + Suffix, Tarvel, SQLite))
      std::printf("table read lock taken and dropped, %s: %.3f us; lock file / SQLite = %.2f\n",
                  kSecondNames[Second], Tarvel, Tarvel / SQLite);
  }
  return 0;
}
