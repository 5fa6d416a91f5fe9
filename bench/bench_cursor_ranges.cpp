// Ranges and filtered scans through a table cursor, side by side with
// SQLite on the same 1,000,000 generated records in one run:
//   - a range count over an index (SetRange + RecordCount against
//     SELECT COUNT(*) ... WHERE k BETWEEN ? AND ? on an indexed column);
//   - a filtered scan whose condition an index serves (K BETWEEN, a 1%
//     band), and one no index serves (V BETWEEN, a 1% band): the filter
//     added, activated and every passing record read, against SELECT *
//     with the same WHERE.
// Each side counts what it finds; the counts must agree. Both sides have the
// same cache memory (our engine's default per table). Prints the ratios.
// Our table is open exclusively, its records in the cache and the spill
// file; with TARVEL_BENCH_SHARED set, shared, its records appended in one
// transaction and committed to the file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"

namespace {

using namespace tarvel;

// Generates one set of rows from a fixed seed, loads it into a table of the engine and into an
// SQLite database, and times the same band queries on both. The loaders sit in function-local
// statics that main touches before the run, so building stays out of the timings. The benchmarks
// come in pairs that walk the same bands, and each leaves its total in gCounts, while the reporter
// keeps the times by function name; main joins the two at the end. The totals of a pair agree only
// if both have the same fixed iteration count. The engine's benchmarks share one cursor, so each
// must take off its range or filter before it ends.
constexpr int kRecordCount = 1'000'000;
// There are as many possible keys as records, so a band of N values finds about N records. Values
// repeat and some are absent, so the exact count has to come from the data.
constexpr int kKeyRange = 1'000'000;

struct TRow {
  std::int32_t K;
  std::int32_t V;
};

// Built on the first call and then shared by both loaders, so they insert equal rows in equal
// order. The fixed seed makes the data the same in every run.
const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::mt19937 random(42);
    std::vector<TRow> r(kRecordCount);
    for (auto& row : r) {
      // K is drawn before V from one generator; swapping the two draws would change the data set.
      row.K = static_cast<std::int32_t>(random() % kKeyRange);
      row.V = static_cast<std::int32_t>(random() % kKeyRange);
    }
    return r;
  }();
  return rows;
}

// First called while the table is being constructed, so the folder is finished earlier and, as
// statics go in reverse order, destroyed after both the table and the database are closed.
tarvel::bench::TBenchFolder& Folder() {
  static tarvel::bench::TBenchFolder folder("cursor-ranges");
  return folder;
}

TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type) {
  TFieldDefinition field{};
  field.FieldNum = Number;
  SetShortString(field.FieldName, kMaxFieldNameLength, Name);
  // The type has to be in place before SetFieldDataSize, which is given nothing but the field.
  // Offset stays 0 here; the table's constructor assigns it.
  field.DataType = Type;
  SetFieldDataSize(field);
  return field;
}

// The table "rows": K (integer, non-unique index "ByK"), V (integer, no
// index), and a cursor open on it exclusively.
class TTarvelTable {
 public:
  // Defines the table, creates it, opens the cursor, loads the rows and leaves the cursor on ByK
  // at the beginning, which is the state the range benchmark counts on.
  TTarvelTable() : FSession(&GetDataEngine()) {
    FDirectory = FSession.OpenDataDirectory("Bench", Folder().PathText(), false, false, true);
    TCreateTableParams params;
    params.FieldDefinitions.push_back(Field(1, "K", dtInteger));
    params.FieldDefinitions.push_back(Field(2, "V", dtInteger));
    // Fields are laid end to end after the record header, each taking one byte more than its data.
    // With 4-byte integers K starts at kRecordHeaderSize and V 5 bytes further on.
    std::uint16_t offset = kRecordHeaderSize;
    for (auto& f : params.FieldDefinitions) {
      f.Offset = offset;
      offset += 1 + f.DataSize;
    }
    // The primary key is the record ID and not K, because K repeats and this index is unique.
    TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = kKeyFieldRecordID;
    primary.KeySize = kAutoPrimaryKeySize;
    primary.KeyUnique = 1;
    TIndexDefinition& byK = params.IndexDefinitions[1];
    SetShortString(byK.IndexName, kMaxIndexNameLength, "ByK");
    byK.KeyFieldCount = 1;
    // This 1 is the field number given to K above, not a position in the vector.
    byK.KeyFields[0] = 1;
    byK.KeySize = 5 + 4;
    // Counts ByK alone: the primary and the text index have their own fixed positions and are not
    // included.
    params.IndexCount = 1;
    TIndexDefinition& text = params.IndexDefinitions[kTextIndexPos];
    SetShortString(text.IndexName, kMaxFieldNameLength, kTextIndexName);
    text.KeySize = kTextIndexKeySize;
    text.KeyCompressionType = icFull;
    text.NoKeyStatistics = 1;
    params.IndexPageSize = 4096;
    // The table object that creation returns is closed at once; the cursor then opens the table by
    // name in the mode chosen below.
    FDirectory->CloseDataTable(FDirectory->CreateDataTable("rows", &params, false, false), true,
                               false, false, false);
    FCursor = std::make_unique<TDataCursor>(FDirectory, false);
    FCursor->SetTableName("rows");
    // Only the presence of the variable matters: an empty value or "0" also selects shared mode.
    const bool shared = std::getenv("TARVEL_BENCH_SHARED") != nullptr;
    FCursor->SetExclusive(!shared);
    FCursor->OpenCursor(false, false);
    // One buffer serves all the records, so InitRecord has to clear the previous row before the
    // fields are put in.
    std::vector<std::uint8_t> buffer(FCursor->RecordSize());
    if (shared) FDirectory->StartTransaction(false, nullptr);
    for (const TRow& row : Rows()) {
      FCursor->InitRecord(buffer.data());
      FCursor->PutField(1, buffer.data(), &row.K, false, false);
      FCursor->PutField(2, buffer.data(), &row.V, false, false);
      FCursor->AppendRecord(buffer.data(), false, true, false, false, false);
    }
    if (shared) FDirectory->CommitTransaction(true, true, false);
    // Position 1 is ByK in IndexDefinitions. The range keys carry only K, so SetRange needs this
    // index to be the active one.
    FCursor->SetIndexPos(1);
    FCursor->SetToBegin();
  }
  ~TTarvelTable() {
    // The cursor was made on the directory and must go before it is closed; left to the member
    // destructors, it would go after.
    FCursor.reset();
    FSession.CloseDataDirectory(FDirectory, true);
  }
  TDataCursor& Cursor() { return *FCursor; }
  // Makes a whole record with just K filled in, for use as a range end. The caller owns the buffer
  // and must keep it while a pointer to its data is in use.
  std::vector<std::uint8_t> KeyRecord(std::int32_t K) {
    std::vector<std::uint8_t> buffer(FCursor->RecordSize());
    FCursor->InitRecord(buffer.data());
    FCursor->PutField(1, buffer.data(), &K, false, false);
    return buffer;
  }

 private:
  // Declared first so that it is destroyed last, after the cursor that works through its
  // directory.
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
};

TTarvelTable& Tarvel() {
  static TTarvelTable table;
  return table;
}

class TSQLite {
 public:
  TSQLite() {
    const std::string path = Folder().Path() + "/rows.db";
    if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
    // The same cache memory as our table has by default: 32 KiB for the
    // data file and 64 KiB for the index file.
    Exec("PRAGMA cache_size = -96");
    // No rollback journal and no waiting for the disk, which shortens the load; the benchmarks
    // themselves only read.
    Exec("PRAGMA journal_mode = OFF");
    Exec("PRAGMA synchronous = OFF");
    Exec("CREATE TABLE t (k INTEGER, v INTEGER)");
    // One transaction around all the inserts; otherwise SQLite would commit each row by itself.
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO t VALUES (?, ?)");
    for (const TRow& row : Rows()) {
      sqlite3_bind_int(insert, 1, row.K);
      sqlite3_bind_int(insert, 2, row.V);
      sqlite3_step(insert);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    // Built after the load, so the index is made in one pass instead of being updated by a million
    // inserts in random key order.
    Exec("CREATE INDEX tk ON t (k)");
  }
  ~TSQLite() { sqlite3_close(FDb); }
  // The caller owns the statement and must finalize it, since sqlite3_close refuses to close a
  // connection that still has open statements.
  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(FDb));
    return statement;
  }

 private:
  void Exec(const char* Sql) {
    if (sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(FDb));
  }
  sqlite3* FDb = nullptr;
};

TSQLite& SQLite() {
  static TSQLite db;
  return db;
}

// The bands: a range count over a tenth of the keys, scans over 1%.
struct TBand {
  // Both ends belong to the band, as in SQL's BETWEEN.
  std::int32_t Low, High;
};
// Steps through the keys by 7919 and wraps at 900,000, so the high end never passes 999,999. I = 1
// gives 7919 to 107919; I = 114 gives 902,766, which wraps to 2766 to 102766.
TBand CountBand(std::int64_t I) {
  const auto low = static_cast<std::int32_t>((I * 7919) % (kKeyRange * 9 / 10));
  return {low, low + kKeyRange / 10};
}
// Exactly 10,000 values, because both ends count: I = 1 gives 7919 to 17918. The wrap at 990,000
// keeps the high end within the keys.
TBand ScanBand(std::int64_t I) {
  const auto low = static_cast<std::int32_t>((I * 7919) % (kKeyRange * 99 / 100));
  return {low, low + kKeyRange / 100 - 1};
}

// Written once at the end of a run, under "<kind> tarvel" or "<kind> sqlite"; main builds the same
// keys, so the spelling must match. A repeated run overwrites its entry.
std::map<std::string, std::int64_t> gCounts;

void BM_TarvelRangeCount(benchmark::State& State) {
  TDataCursor& cursor = Tarvel().Cursor();
  std::int64_t i = 0, total = 0;
  for (auto _ : State) {
    const TBand band = CountBand(i++);
    // The key records are built inside the timed loop, as the binding of parameters is on the
    // SQLite side. They stay alive until the count is taken.
    const auto low = Tarvel().KeyRecord(band.Low);
    const auto high = Tarvel().KeyRecord(band.High);
    cursor.SetRange(false, low.data(), 0, high.data(), 0);
    total += cursor.RecordCount();
  }
  // The scans use this same cursor and would otherwise see only the last band.
  cursor.ResetRange();
  gCounts["range tarvel"] = total;
}
// The total adds up over the iterations, so this number must equal the one of the SQLite benchmark
// below.
BENCHMARK(BM_TarvelRangeCount)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_SQLiteRangeCount(benchmark::State& State) {
  sqlite3_stmt* count = SQLite().Prepare("SELECT COUNT(*) FROM t WHERE k BETWEEN ? AND ?");
  std::int64_t i = 0, total = 0;
  for (auto _ : State) {
    const TBand band = CountBand(i++);
    sqlite3_bind_int(count, 1, band.Low);
    sqlite3_bind_int(count, 2, band.High);
    // COUNT(*) without GROUP BY gives exactly one row, so a single step is enough.
    sqlite3_step(count);
    total += sqlite3_column_int(count, 0);
    sqlite3_reset(count);
  }
  sqlite3_finalize(count);
  gCounts["range sqlite"] = total;
}
BENCHMARK(BM_SQLiteRangeCount)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The band is written into the filter's text, for example "K BETWEEN 7919 AND 17918" for i = 1, so
// adding the filter is timed in every iteration. SQLiteScan prepares its statement once and binds
// the ends.
void TarvelScan(benchmark::State& State, const char* Field, const char* Key) {
  TDataCursor& cursor = Tarvel().Cursor();
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  std::int64_t i = 0, total = 0;
  for (auto _ : State) {
    const TBand band = ScanBand(i++);
    const std::string text = std::string(Field) + " BETWEEN " + std::to_string(band.Low) +
                             " AND " + std::to_string(band.High);
    TFilter* filter = nullptr;
    cursor.AddFilter(nullptr, text, nullptr, true, nullptr, false, true, false, false, filter);
    cursor.ActivateFilter(filter);
    // The previous iteration left the cursor at the end, so it is moved back once the new filter
    // is active.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) ++total;
    // Dropped in every iteration, so that the shared cursor never carries an earlier band into the
    // next one.
    cursor.DropFilter(filter, false);
  }
  gCounts[Key] = total;
}

void SQLiteScan(benchmark::State& State, const char* Sql, const char* Key) {
  sqlite3_stmt* scan = SQLite().Prepare(Sql);
  std::int64_t i = 0, total = 0;
  for (auto _ : State) {
    const TBand band = ScanBand(i++);
    sqlite3_bind_int(scan, 1, band.Low);
    sqlite3_bind_int(scan, 2, band.High);
    while (sqlite3_step(scan) == SQLITE_ROW) {
      // Uses a column value, so that the compiler can't discard the read.
      benchmark::DoNotOptimize(sqlite3_column_int(scan, 0));
      ++total;
    }
    sqlite3_reset(scan);
  }
  sqlite3_finalize(scan);
  gCounts[Key] = total;
}

void BM_TarvelIndexedScan(benchmark::State& State) { TarvelScan(State, "K", "indexed tarvel"); }
BENCHMARK(BM_TarvelIndexedScan)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_SQLiteIndexedScan(benchmark::State& State) {
  SQLiteScan(State, "SELECT * FROM t WHERE k BETWEEN ? AND ?", "indexed sqlite");
}
BENCHMARK(BM_SQLiteIndexedScan)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TarvelUnindexedScan(benchmark::State& State) { TarvelScan(State, "V", "unindexed tarvel"); }
BENCHMARK(BM_TarvelUnindexedScan)->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_SQLiteUnindexedScan(benchmark::State& State) {
  SQLiteScan(State, "SELECT * FROM t WHERE v BETWEEN ? AND ?", "unindexed sqlite");
}
BENCHMARK(BM_SQLiteUnindexedScan)->Unit(benchmark::kMillisecond)->Iterations(10);

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Takes the times before the normal console output. Aggregates such as means are skipped, and so
  // are runs with an error. The key is the bare function name, without the "/iterations:" suffix,
  // which is what main looks up.
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred) {
        FTimes[R.run_name.function_name] = R.GetAdjustedRealTime();
        FCPUTimes[R.run_name.function_name] = R.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> FTimes, FCPUTimes;
};

}  // namespace

int main(int argc, char** argv) {
  // Comes before the first call of Tarvel(), which opens a session on this engine.
  GetDataEngine().Initialize("tarvel.lck");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Both tables are built before anything is measured.
  Tarvel();
  SQLite();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& cpu = reporter.FCPUTimes;
  // Prints nothing if either benchmark was left out by a command-line filter. Times are in each
  // benchmark's own unit, so a pair must share one: 120 against 400 microseconds prints 0.300.
  auto ratio = [&](const char* Ours, const char* Theirs, const char* What) {
    if (cpu.count(Ours) && cpu.count(Theirs) && cpu[Theirs] > 0)
      std::printf("%s over %d records: tarvel / SQLite = %.3f (CPU time)\n", What, kRecordCount,
                  cpu[Ours] / cpu[Theirs]);
  };
  ratio("BM_TarvelRangeCount", "BM_SQLiteRangeCount", "range count of a tenth of the keys");
  ratio("BM_TarvelIndexedScan", "BM_SQLiteIndexedScan", "filtered scan, indexed 1% band");
  ratio("BM_TarvelUnindexedScan", "BM_SQLiteUnindexedScan", "filtered scan, unindexed 1% band");
  // Compares just the pairs that both ran. A mismatch is printed, and the exit code stays 0.
  for (const char* kind : {"range", "indexed", "unindexed"}) {
    const std::string ours = std::string(kind) + " tarvel", theirs = std::string(kind) + " sqlite";
    if (gCounts.count(ours) && gCounts.count(theirs) && gCounts[ours] != gCounts[theirs])
      std::printf("MISMATCH %s: tarvel %lld, SQLite %lld\n", kind,
                  static_cast<long long>(gCounts[ours]), static_cast<long long>(gCounts[theirs]));
  }
  return 0;
}
