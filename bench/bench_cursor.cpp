// Table cursor against SQLite on the same generated records: a bulk append
// inside one transaction with a primary and two secondary indexes, random
// seeks on the primary key, a full scan in the order of a secondary index,
// and positioning on a random record number of that index (SQLite: OFFSET on
// the same order), and opening and closing a cursor, once as the table's
// only user (the table's files open and close with it) and once beside a
// cursor that keeps the table open (SQLite, for both: preparing and
// finalizing a point query). The record count is
// $TARVEL_BENCH_RECORDS (default 1,000,000). Prints the ratio of our time
// to SQLite's for each.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/files/DataFile.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

TBenchFolder& Folder() {
  static TBenchFolder Folder("bench-cursor");
  return Folder;
}

std::int32_t RecordCount() {
  static const std::int32_t Count = [] {
    const char* Text = std::getenv("TARVEL_BENCH_RECORDS");
    const long Value = Text != nullptr ? std::strtol(Text, nullptr, 10) : 0;
    return Value > 0 && Value <= 50000000 ? static_cast<std::int32_t>(Value) : 1000000;
  }();
  return Count;
}

// The generated records: Code 1..n in a shuffled order, a name of 6 to 14
// letters and one of 200 cities.
struct TSourceRecord {
  std::int32_t Code;
  std::string Name;
  std::string City;
};

const std::vector<TSourceRecord>& Records() {
  static const std::vector<TSourceRecord> Records = [] {
    std::mt19937 Random(42);
    std::vector<std::int32_t> Codes(RecordCount());
    for (std::int32_t i = 0; i < RecordCount(); ++i) Codes[i] = i + 1;
    std::shuffle(Codes.begin(), Codes.end(), Random);
    std::vector<std::string> Cities;
    for (int i = 0; i < 200; ++i) Cities.push_back("Ciudad " + std::to_string(i * 7919 % 1000));
    std::vector<TSourceRecord> Out;
    Out.reserve(Codes.size());
    for (const std::int32_t Code : Codes) {
      std::string Name;
      const int Length = 6 + static_cast<int>(Random() % 9);
      for (int i = 0; i < Length; ++i) Name += static_cast<char>('a' + Random() % 26);
      Out.push_back({Code, Name, Cities[Random() % Cities.size()]});
    }
    return Out;
  }();
  return Records;
}

// Random probes shared by both sides: codes to seek and ranks to position on.
std::vector<std::int32_t> Probes(std::uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<std::int32_t> Out(1 << 16);
  for (auto& Value : Out) Value = 1 + static_cast<std::int32_t>(Random() % RecordCount());
  return Out;
}

TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type, std::uint16_t Length) {
  TFieldDefinition Out;
  std::memset(&Out, 0, sizeof(Out));
  Out.FieldNum = Number;
  SetShortString(Out.FieldName, kMaxFieldNameLength, Name);
  Out.DataType = Type;
  Out.Length = Length;
  SetFieldDataSize(Out);
  return Out;
}

enum : std::uint16_t { fCode = 1, fName = 2, fCity = 3 };
enum : std::uint8_t { kByName = 1, kByCity = 2 };

// Our side: one session on the folder and a cursor on "people".
class TOurs {
 public:
  TOurs() : FSession(&GetDataEngine()) {
    FDirectory = FSession.OpenDataDirectory("Bench", Folder().PathText(), false, false, true);
  }
  ~TOurs() {
    if (FCursor) FCursor->CloseCursor(true);
    FCursor.reset();
    FSession.CloseDataDirectory(FDirectory, true);
  }

  void Create() {
    TDataCursor Maker(FDirectory, false);
    Maker.SetTableName("people");
    Maker.SetExclusive(true);
    std::vector<TFieldDefinition> Fields = {Field(fCode, "Code", dtInteger, 0),
                                            Field(fName, "Name", dtString, 20),
                                            Field(fCity, "City", dtString, 20)};
    TIndexDefinitions Indexes{};
    Indexes[0].KeyFields[0] = fCode;
    SetShortString(Indexes[kByName].IndexName, kMaxIndexNameLength, "ByName");
    Indexes[kByName].KeyFields[0] = fName;
    SetShortString(Indexes[kByCity].IndexName, kMaxIndexNameLength, "ByCity");
    Indexes[kByCity].KeyFields[0] = fCity;
    Maker.CreateTable(0, 1, 0, false, "", "people", 4096, 512, 0, TTextIndexParams{}, true,
                      static_cast<std::uint16_t>(Fields.size()), Fields.data(), 2, Indexes.data(),
                      false);
  }

  TDataCursor& Cursor() {
    if (!FCursor) {
      FCursor = std::make_unique<TDataCursor>(FDirectory, false);
      FCursor->SetTableName("people");
      FCursor->OpenCursor(false, false);
      FBuffer.assign(FCursor->RecordSize(), 0);
    }
    return *FCursor;
  }
  // Closes the cursor Cursor() keeps (and so the table, its only user).
  void CloseCursor() {
    if (FCursor) FCursor->CloseCursor(true);
    FCursor.reset();
  }
  std::uint8_t* Buffer() { return FBuffer.data(); }
  TDataDirectory& Directory() { return *FDirectory; }

  void UseIndex(std::uint8_t Pos) {
    Cursor().InternalSetIndexPos(Pos);
    Cursor().UpdateRangeSequenceNumbers();
    Cursor().SetToBegin();
  }

 private:
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<std::uint8_t> FBuffer;
};

TOurs& Ours() {
  static TOurs Ours;
  return Ours;
}

bool OursBuilt = false;

void BuildOurs() {
  TOurs& O = Ours();
  // A repeated run makes the table again: the creation needs it alone.
  O.CloseCursor();
  O.Create();
  TDataCursor& C = O.Cursor();
  O.Directory().StartTransaction(false, nullptr);
  for (const TSourceRecord& R : Records()) {
    C.InitRecord(O.Buffer());
    C.PutField(fCode, O.Buffer(), &R.Code, false, false);
    C.PutField(fName, O.Buffer(), R.Name.c_str(), false, false);
    C.PutField(fCity, O.Buffer(), R.City.c_str(), false, false);
    C.AppendRecord(O.Buffer(), false, true, false, false, false);
  }
  O.Directory().CommitTransaction(true, true, false);
  OursBuilt = true;
}

void EnsureOurs() {
  if (!OursBuilt) BuildOurs();
}

// SQLite's side: a disk database in the same folder.
struct TPeer {
  TPeer() {
    const std::string Name = Folder().Path() + "/peer.db";
    if (sqlite3_open(Name.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
  }
  ~TPeer() { sqlite3_close(Db); }
  void Exec(const char* Sql) const {
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(Db));
  }
  sqlite3_stmt* Prepare(const char* Sql) const {
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(Db));
    return Statement;
  }
  sqlite3* Db = nullptr;
};

TPeer& Peer() {
  static TPeer Peer;
  return Peer;
}

bool PeerBuilt = false;

void BuildPeer() {
  const TPeer& P = Peer();
  P.Exec("DROP TABLE IF EXISTS people");
  P.Exec("CREATE TABLE people(code INTEGER PRIMARY KEY, name TEXT, city TEXT)");
  P.Exec("CREATE INDEX by_name ON people(name)");
  P.Exec("CREATE INDEX by_city ON people(city)");
  P.Exec("BEGIN");
  sqlite3_stmt* Insert = P.Prepare("INSERT INTO people VALUES(?, ?, ?)");
  for (const TSourceRecord& R : Records()) {
    sqlite3_bind_int(Insert, 1, R.Code);
    sqlite3_bind_text(Insert, 2, R.Name.c_str(), static_cast<int>(R.Name.size()), SQLITE_STATIC);
    sqlite3_bind_text(Insert, 3, R.City.c_str(), static_cast<int>(R.City.size()), SQLITE_STATIC);
    if (sqlite3_step(Insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(P.Db));
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  P.Exec("COMMIT");
  PeerBuilt = true;
}

void EnsurePeer() {
  if (!PeerBuilt) BuildPeer();
}

// ---- bulk append -------------------------------------------------------------------------

void BM_AppendOurs(benchmark::State& State) {
  Records();
  for (auto _ : State) BuildOurs();
  State.SetItemsProcessed(RecordCount());
}
BENCHMARK(BM_AppendOurs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AppendSQLite(benchmark::State& State) {
  Records();
  for (auto _ : State) BuildPeer();
  State.SetItemsProcessed(RecordCount());
}
BENCHMARK(BM_AppendSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- random seeks on the primary key --------------------------------------------------------

void BM_SeekOurs(benchmark::State& State) {
  EnsureOurs();
  TOurs& O = Ours();
  TDataCursor& C = O.Cursor();
  O.UseIndex(0);
  const std::vector<std::int32_t> Codes = Probes(7);
  std::vector<std::uint8_t> Record(C.RecordSize());
  TDataCursor::TKeyBuffer Key{};
  std::size_t i = 0;
  for (auto _ : State) {
    const std::int32_t Code = Codes[i++ & (Codes.size() - 1)];
    C.InitRecord(Record.data());
    C.PutField(fCode, Record.data(), &Code, false, false);
    C.GetKeyValues(Record.data(), Key.data());
    if (!C.SetToKey(Key.data(), false, false) || C.GetCurrentRecord(O.Buffer(), false) != 0)
      State.SkipWithError("seek missed");
  }
}
BENCHMARK(BM_SeekOurs)->Unit(benchmark::kMicrosecond);

void BM_SeekSQLite(benchmark::State& State) {
  EnsurePeer();
  sqlite3_stmt* Select = Peer().Prepare("SELECT code, name, city FROM people WHERE code = ?");
  const std::vector<std::int32_t> Codes = Probes(7);
  std::size_t i = 0;
  for (auto _ : State) {
    sqlite3_bind_int(Select, 1, Codes[i++ & (Codes.size() - 1)]);
    if (sqlite3_step(Select) != SQLITE_ROW) State.SkipWithError("seek missed");
    benchmark::DoNotOptimize(sqlite3_column_text(Select, 1));
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
}
BENCHMARK(BM_SeekSQLite)->Unit(benchmark::kMicrosecond);

// ---- full scan in name order ------------------------------------------------------------------

void BM_ScanOurs(benchmark::State& State) {
  EnsureOurs();
  TOurs& O = Ours();
  TDataCursor& C = O.Cursor();
  for (auto _ : State) {
    O.UseIndex(kByName);
    std::int32_t Count = 0;
    char Name[32];
    bool Blank = false;
    while (C.GetNextRecord(O.Buffer()) == 0) {
      C.GetField(fName, O.Buffer(), Name, Blank);
      ++Count;
    }
    if (Count != RecordCount()) State.SkipWithError("scan count");
  }
  State.SetItemsProcessed(State.iterations() * RecordCount());
}
BENCHMARK(BM_ScanOurs)->Unit(benchmark::kMillisecond);

void BM_ScanSQLite(benchmark::State& State) {
  EnsurePeer();
  sqlite3_stmt* Select = Peer().Prepare("SELECT code, name, city FROM people ORDER BY name");
  for (auto _ : State) {
    std::int32_t Count = 0;
    while (sqlite3_step(Select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(Select, 1));
      ++Count;
    }
    sqlite3_reset(Select);
    if (Count != RecordCount()) State.SkipWithError("scan count");
  }
  sqlite3_finalize(Select);
  State.SetItemsProcessed(State.iterations() * RecordCount());
}
BENCHMARK(BM_ScanSQLite)->Unit(benchmark::kMillisecond);

// ---- positioning on a random record number in name order ---------------------------------------

void BM_PositionOurs(benchmark::State& State) {
  EnsureOurs();
  TOurs& O = Ours();
  TDataCursor& C = O.Cursor();
  O.UseIndex(kByName);
  const std::vector<std::int32_t> Ranks = Probes(11);
  std::size_t i = 0;
  for (auto _ : State) {
    const std::int32_t Rank = Ranks[i++ & (Ranks.size() - 1)];
    if (!C.SetToRecordNumber(Rank) || C.GetCurrentRecord(O.Buffer(), false) != 0)
      State.SkipWithError("position missed");
  }
}
BENCHMARK(BM_PositionOurs)->Unit(benchmark::kMicrosecond);

void BM_PositionSQLite(benchmark::State& State) {
  EnsurePeer();
  sqlite3_stmt* Select =
      Peer().Prepare("SELECT code, name, city FROM people ORDER BY name LIMIT 1 OFFSET ?");
  const std::vector<std::int32_t> Ranks = Probes(11);
  std::size_t i = 0;
  for (auto _ : State) {
    sqlite3_bind_int(Select, 1, Ranks[i++ & (Ranks.size() - 1)] - 1);
    if (sqlite3_step(Select) != SQLITE_ROW) State.SkipWithError("position missed");
    benchmark::DoNotOptimize(sqlite3_column_text(Select, 1));
    sqlite3_reset(Select);
  }
  sqlite3_finalize(Select);
}
BENCHMARK(BM_PositionSQLite)->Unit(benchmark::kMicrosecond);

// ---- a cursor opened and closed ---------------------------------------------------------------

// The cursor is the table's only user: each pair opens and closes the
// table as well, as a program that opens a table for one look-up does.
void BM_OpenOurs(benchmark::State& State) {
  EnsureOurs();
  TOurs& O = Ours();
  O.CloseCursor();
  for (auto _ : State) {
    TDataCursor C(&O.Directory(), false);
    C.SetTableName("people");
    C.OpenCursor(false, false);
    benchmark::DoNotOptimize(C.RecordSize());
    C.CloseCursor(true);
  }
}
BENCHMARK(BM_OpenOurs)->Unit(benchmark::kMicrosecond);

// A second cursor on a table the session has open already: the table's
// files and headers are there, the cursor takes its own state only.
void BM_SecondOurs(benchmark::State& State) {
  EnsureOurs();
  TOurs& O = Ours();
  benchmark::DoNotOptimize(O.Cursor().RecordSize());
  for (auto _ : State) {
    TDataCursor C(&O.Directory(), false);
    C.SetTableName("people");
    C.OpenCursor(false, false);
    benchmark::DoNotOptimize(C.RecordSize());
    C.CloseCursor(true);
  }
}
BENCHMARK(BM_SecondOurs)->Unit(benchmark::kMicrosecond);

void BM_OpenSQLite(benchmark::State& State) {
  EnsurePeer();
  for (auto _ : State) {
    sqlite3_stmt* Select = Peer().Prepare("SELECT code, name, city FROM people WHERE code = ?");
    benchmark::DoNotOptimize(Select);
    sqlite3_finalize(Select);
  }
}
BENCHMARK(BM_OpenSQLite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GetDataEngine().Initialize("tarvel.lck");
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::printf("\n%d records\n", RecordCount());
  for (const char* What : {"Append", "Seek", "Scan", "Position", "Open"}) {
    double OursTime = 0;
    double PeerTime = 0;
    const std::string Name = What;
    if (Reporter.Pair("BM_" + Name + "Ours", "BM_" + Name + "SQLite", OursTime, PeerTime) ||
        Reporter.Pair("BM_" + Name + "Ours/iterations:1", "BM_" + Name + "SQLite/iterations:1",
                      OursTime, PeerTime))
      std::printf("%-9s ours / SQLite = %.2f\n", What, OursTime / PeerTime);
  }
  double SecondTime = 0;
  double PeerTime = 0;
  if (Reporter.Pair("BM_SecondOurs", "BM_OpenSQLite", SecondTime, PeerTime))
    std::printf("%-9s ours / SQLite = %.2f\n", "Second", SecondTime / PeerTime);
  benchmark::Shutdown();
  return 0;
}
