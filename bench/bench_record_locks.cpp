// Record locks: one record of a shared table locked and released the way a
// cursor edits it (LockRecord, which also takes the table read lock; then
// the read lock dropped and the record released), with the folder to itself
// and with a second process on the same table (one that holds a lock on
// another record, and one that locks and releases other records as fast as
// it can). The peer is SQLite taking and dropping its write intent on a
// disk database (BEGIN IMMEDIATE, ROLLBACK) under the same conditions.
// Prints the ratio of the two times per lock pair.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"
#include "engine/base/DataTypes.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

enum TSecond : int { kAlone = 0, kHoldsRecordLock = 1, kLocksInALoop = 2 };
const char* const kSecondNames[] = {"alone", "second process holds another record",
                                    "second process locks records in a loop"};

TBenchFolder& Folder() {
  static TBenchFolder Folder("bench-record-locks");
  return Folder;
}

// One session with the table "customers" open shared. The first one made
// creates the table (and closes it again before any process is forked).
class TTableUser {
 public:
  TTableUser() : FSession(&GetDataEngine()) {
    FSession.SetLockWait(1);
    FDirectory = FSession.OpenDataDirectory("Bench", Folder().PathText(), false, false, true);
    if (!FDirectory->DataTableExists("customers", false, false)) {
      TCreateTableParams params;
      TFieldDefinition field;
      std::memset(&field, 0, sizeof(field));
      field.FieldNum = 1;
      field.FieldName[0] = 4;
      std::memcpy(field.FieldName + 1, "Code", 4);
      field.DataType = dtInteger;
      field.DataSize = 4;
      field.Offset = 25;
      params.FieldDefinitions.push_back(field);
      TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
      primary.KeyFieldCount = 1;
      primary.KeyFields[0] = kKeyFieldRecordID;
      primary.KeySize = kAutoPrimaryKeySize;
      TIndexDefinition& text = params.IndexDefinitions[kTextIndexPos];
      SetShortString(text.IndexName, 60, kTextIndexName);
      text.KeySize = kTextIndexKeySize;
      text.KeyCompressionType = icFull;
      text.NoKeyStatistics = 1;
      FDirectory->CloseDataTable(FDirectory->CreateDataTable("customers", &params, false, false),
                                 true, false, false, false);
    }
    FTable = static_cast<TDataTable*>(
        FDirectory->OpenDataTable("customers", "customers", false, false, false, false, false,
                                  true));
  }
  ~TTableUser() { FSession.CloseDataDirectory(FDirectory, true); }
  TDataTable& Table() { return *FTable; }
  TDataDirectory& Directory() { return *FDirectory; }

  // A record lock pair as a cursor's edit takes it.
  void LockPair(std::int32_t Record) {
    FTable->LockRecord(Record);
    FTable->ReadUnlockTable();
    FTable->UnlockRecord(Record);
  }

 private:
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  TDataTable* FTable = nullptr;
};

void BM_RecordLockPair(benchmark::State& State) {
  const auto Second = static_cast<TSecond>(State.range(0));
  { TTableUser Create; }
  auto Other = StartSecond(Second, [](TSecond What, int Ready) {
    TTableUser User;
    if (What == kHoldsRecordLock) {
      User.Table().LockRecord(2);
      User.Table().ReadUnlockTable();
      Signal(Ready);
      for (;;) ::pause();
    }
    Signal(Ready);
    for (std::int32_t n = 0;; n = (n + 1) % 1000) User.LockPair(2 + n);
  });
  TTableUser User;
  for (auto _ : State) User.LockPair(1);
  State.SetLabel(kSecondNames[Second]);
}
BENCHMARK(BM_RecordLockPair)->DenseRange(kAlone, kLocksInALoop)->Unit(benchmark::kMicrosecond);

// A transaction's record locks released at its commit: Count records, every
// other one (no two adjacent, so none share a release), locked and released
// by their user inside the transaction, then the commit. Only the commit is
// timed: it gives every lock back at once.
void BM_CommitReleasesRecordLocks(benchmark::State& State) {
  const auto Count = static_cast<std::int32_t>(State.range(0));
  { TTableUser Create; }
  TTableUser User;
  for (auto _ : State) {
    State.PauseTiming();
    User.Directory().StartTransaction(false, nullptr);
    for (std::int32_t n = 0; n < Count; ++n) {
      User.Table().LockRecord(1 + 2 * n);
      User.Table().UnlockRecord(1 + 2 * n);
    }
    State.ResumeTiming();
    User.Directory().CommitTransaction(false, true, false);
  }
  State.SetItemsProcessed(State.iterations() * Count);
}
BENCHMARK(BM_CommitReleasesRecordLocks)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// SQLite: the write intent on a disk database taken and dropped.
struct TSQLiteDb {
  TSQLiteDb() {
    const std::string Name = Folder().Path() + "/peer.db";
    if (sqlite3_open(Name.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    sqlite3_busy_timeout(Db, 1000);
    sqlite3_exec(Db, "CREATE TABLE IF NOT EXISTS customers(id INTEGER PRIMARY KEY, code INT);",
                 nullptr, nullptr, nullptr);
  }
  ~TSQLiteDb() { sqlite3_close(Db); }
  bool LockPair() {
    const bool Locked = sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    return Locked;
  }
  sqlite3* Db = nullptr;
};

void BM_SQLiteWriteIntent(benchmark::State& State) {
  const auto Second = static_cast<TSecond>(State.range(0));
  { TSQLiteDb Create; }
  auto Other = StartSecond(Second, [](TSecond What, int Ready) {
    TSQLiteDb Db;
    if (What == kHoldsRecordLock) {
      // SQLite has no record locks: the nearest is a reader holding its
      // shared lock, which a write intent can live with.
      sqlite3_exec(Db.Db, "BEGIN; SELECT count(*) FROM customers;", nullptr, nullptr, nullptr);
      Signal(Ready);
      for (;;) ::pause();
    }
    Signal(Ready);
    for (;;) Db.LockPair();
  });
  TSQLiteDb Db;
  for (auto _ : State) {
    if (!Db.LockPair()) State.SkipWithError("SQLite lock failed");
  }
  State.SetLabel(kSecondNames[Second]);
}
BENCHMARK(BM_SQLiteWriteIntent)->DenseRange(kAlone, kLocksInALoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  GetDataEngine().Initialize("tarvel.lck");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  for (int Second = kAlone; Second <= kLocksInALoop; ++Second) {
    const std::string Suffix = "/" + std::to_string(Second);
    double Tarvel = 0, SQLite = 0;
    if (Reporter.Pair("BM_RecordLockPair" + Suffix, "BM_SQLiteWriteIntent" + Suffix, Tarvel, SQLite))
      std::printf("record lock pair, %s: %.3f us; table / SQLite write intent = %.2f\n",
                  kSecondNames[Second], Tarvel, Tarvel / SQLite);
  }
  return 0;
}
