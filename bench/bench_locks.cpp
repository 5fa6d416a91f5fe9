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

#include "engine/storage/DataDirectoryLocks.h"
#include "engine/storage/DataEngine.h"

namespace {

using namespace tarvel;

// What the second process does on the folder.
enum TSecond : int { kAlone = 0, kHoldsReadLock = 1, kReadsInALoop = 2 };
const char* const kSecondNames[] = {"alone", "second process holds a read lock",
                                    "second process reads in a loop"};

// A fresh folder for the run, removed at the end.
class TBenchFolder {
 public:
  TBenchFolder() {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string pattern = (base / "bench-locks-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    FPath = pattern;
  }
  ~TBenchFolder() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

TBenchFolder& Folder() {
  static TBenchFolder Folder;
  return Folder;
}

// A second process on the folder, killed when the object goes. It is forked
// before the measuring side opens anything, so that each has its own
// descriptors (and so its own locks).
class TSecondProcess {
 public:
  // Body gets the write end of a pipe on which it signals that it is ready,
  // and never returns.
  explicit TSecondProcess(const std::function<void(int)>& Body) {
    int Ready[2];
    if (::pipe(Ready) != 0) throw std::runtime_error("pipe");
    FPid = ::fork();
    if (FPid == 0) {
      ::close(Ready[0]);
      Body(Ready[1]);
      ::_exit(0);
    }
    ::close(Ready[1]);
    char C = 0;
    const bool Started = ::read(Ready[0], &C, 1) == 1;
    ::close(Ready[0]);
    if (!Started) throw std::runtime_error("second process did not start");
  }
  ~TSecondProcess() {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  TSecondProcess(const TSecondProcess&) = delete;
  TSecondProcess& operator=(const TSecondProcess&) = delete;

 private:
  pid_t FPid = -1;
};

std::unique_ptr<TSecondProcess> StartSecond(TSecond Second,
                                            const std::function<void(TSecond, int)>& Body) {
  if (Second == kAlone) return nullptr;
  return std::make_unique<TSecondProcess>([&](int Ready) { Body(Second, Ready); });
}

void Signal(int Fd) {
  const char c = 'r';
  (void)!::write(Fd, &c, 1);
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

// Console output plus the real time per iteration of each run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred)
        FTimes[R.benchmark_name()] = R.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> FTimes;
};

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
    const auto Tarvel = Reporter.FTimes.find("BM_TableReadLock" + Suffix);
    const auto SQLite = Reporter.FTimes.find("BM_SQLiteRead" + Suffix);
    if (Tarvel != Reporter.FTimes.end() && SQLite != Reporter.FTimes.end() && SQLite->second > 0)
      std::printf("table read lock taken and dropped, %s: %.3f us; lock file / SQLite = %.2f\n",
                  kSecondNames[Second], Tarvel->second, Tarvel->second / SQLite->second);
  }
  return 0;
}
