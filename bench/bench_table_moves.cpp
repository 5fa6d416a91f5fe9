// Moving records in and out of a table, 20,000 records of four fields (a
// name, an integer, a float, a date): the whole table saved to a stream
// and that stream loaded into an empty table; the table exported as
// delimited text and that text imported into an empty table. The peer is
// SQLite with the same rows in a disk database: reading every row (against
// saving and exporting) and inserting every row in one transaction
// (against loading and importing). Prints the ratios.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

// The same 20,000 generated rows are put into an engine table and a SQLite table, and six
// benchmarks then read them out or write them into an empty destination. All of them share one
// TTables object, made on first use, which holds the open cursors, the field lists and the SQLite
// connection. The writing benchmarks empty their destination with the timer paused before each
// pass. The main function initialises the engine before anything touches that object, and
// afterwards pairs the collected times by benchmark name.
constexpr int kRecords = 20000;

// The TTables constructor makes the first call, so this static is complete before the TTables one
// and is destroyed after it.
TBenchFolder& Folder() {
  static TBenchFolder Folder("bench-table-moves");
  return Folder;
}

// Size is the stored size in bytes. For a string the length is one less, so 31 gives 30
// characters, enough for the longest name, "cliente 19999" (13); the other types get length 0.
TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type,
                       std::uint16_t Size) {
  TFieldDefinition field;
  std::memset(&field, 0, sizeof(field));
  field.FieldNum = Number;
  SetShortString(field.FieldName, kMaxFieldNameLength, Name);
  field.DataType = Type;
  field.Length = Type == dtString ? static_cast<std::uint16_t>(Size - 1) : 0;
  field.DataSize = Size;
  return field;
}

// The session, the table "moves" with its records, the empty table "dest"
// and the same rows in SQLite.
class TTables {
 public:
  TTables() : FSession(&GetDataEngine()) {
    FDirectory = FSession.OpenDataDirectory("Bench", Folder().PathText(), false, false, true);
    std::vector<TFieldDefinition> fields = {Field(1, "Name", dtString, 31),
                                            Field(2, "Number", dtInteger, 4),
                                            Field(3, "Amount", dtFloat, 8),
                                            Field(4, "Born", dtDate, 4)};
    for (const char* name : {"moves", "dest"}) {
      // This cursor ends with each pass of the loop, before Open asks for exclusive use of the
      // same tables.
      TDataCursor creator(FDirectory, false);
      creator.SetTableName(name);
      creator.SetExclusive(true);
      // CreateTable takes a pointer to modifiable definitions, so each table gets its own copy and
      // nothing written there can reach the next one.
      std::vector<TFieldDefinition> copy = fields;
      TIndexDefinitions indexes{};
      creator.CreateTable(0, 0, 0, false, "", "", 4096, 512, 0, TTextIndexParams{}, true,
                          static_cast<std::uint16_t>(copy.size()), copy.data(), 0,
                          indexes.data(), false);
    }
    Source = Open("moves");
    Dest = Open("dest");
    // One buffer serves all the rows; InitRecord resets it before the fields of each row are put
    // in.
    std::vector<std::uint8_t> record(Source->RecordSize());
    for (int i = 0; i < kRecords; ++i) {
      Source->InitRecord(record.data());
      const std::string name = "cliente " + std::to_string(i);
      // PutField takes the address of a value, so each one needs a variable of the field's exact
      // width: 4 bytes here and for the date, 8 for the float.
      const std::int32_t number = i;
      const double amount = i * 1.25;
      // The dates repeat every 3,000 rows: row 2999 has 702999 and row 3000 has 700000 again. The
      // SQLite inserts use the same formula and must change with it.
      const std::int32_t born = 700000 + i % 3000;
      Source->PutField(1, record.data(), name.c_str(), false, false);
      Source->PutField(2, record.data(), &number, false, false);
      Source->PutField(3, record.data(), &amount, false, false);
      Source->PutField(4, record.data(), &born, false, false);
      Source->AppendRecord(record.data(), false, true, false, false, false);
    }
    Source->ForceRefresh();
    // Positions count from 1. The vectors hold the plain pointers the cursors return and do not
    // own them.
    for (std::uint16_t pos = 1; pos <= 4; ++pos) {
      SourceFields.push_back(Source->GetFieldDefinitionByPos(pos));
      DestFields.push_back(Dest->GetFieldDefinitionByPos(pos));
    }

    if (sqlite3_open((Folder().Path() + "/peer.sqlite").c_str(), &Db) != SQLITE_OK)
      throw std::runtime_error("sqlite open");
    Exec("CREATE TABLE t(name TEXT, number INTEGER, amount REAL, born INTEGER);"
         "CREATE TABLE dest(name TEXT, number INTEGER, amount REAL, born INTEGER);");
    // One transaction for all the rows spares SQLite a commit for every insert.
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
      const std::string name = "cliente " + std::to_string(i);
      // SQLITE_TRANSIENT makes SQLite copy the text, since the string is gone at the end of this
      // pass.
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, i);
      sqlite3_bind_double(insert, 3, i * 1.25);
      sqlite3_bind_int(insert, 4, 700000 + i % 3000);
      sqlite3_step(insert);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
  ~TTables() { sqlite3_close(Db); }

  // Runs one or more statements separated by semicolons and throws with SQLite's own message if
  // one fails.
  void Exec(const char* Sql) {
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(Db));
  }
  // Joins with a backslash, to match the engine's form of the path; the SQLite file is opened with
  // the native path and a slash.
  std::string PathOf(const std::string& Name) const { return Folder().PathText() + "\\" + Name; }

  // Members are destroyed in reverse order, so the cursors go before the session they were opened
  // through. Keep the session declared first.
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> Source, Dest;
  std::vector<TFieldDefinition*> SourceFields, DestFields;
  sqlite3* Db = nullptr;

 private:
  std::unique_ptr<TDataCursor> Open(const char* Name) {
    auto cursor = std::make_unique<TDataCursor>(FDirectory, false);
    cursor->SetTableName(Name);
    cursor->SetExclusive(true);
    cursor->OpenCursor(false, false);
    return cursor;
  }
};

TTables& Tables() {
  static TTables tables;
  return tables;
}

void BM_SaveStream(benchmark::State& State) {
  std::vector<std::uint8_t> stream;
  for (auto _ : State) {
    Tables().Source->SaveToStream(stream, 0, false);
    benchmark::DoNotOptimize(stream.data());
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_SaveStream)->Unit(benchmark::kMillisecond);

void BM_LoadStream(benchmark::State& State) {
  std::vector<std::uint8_t> stream;
  // The stream is made once before the loop, so only loading is timed.
  Tables().Source->SaveToStream(stream, 0, false);
  for (auto _ : State) {
    // Without emptying, each pass would load into a table still holding the rows of the pass
    // before.
    State.PauseTiming();
    Tables().Dest->EmptyTable();
    State.ResumeTiming();
    Tables().Dest->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), 0,
                                  false, false);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_LoadStream)->Unit(benchmark::kMillisecond);

void BM_ExportText(benchmark::State& State) {
  for (auto _ : State)
    Tables().Source->ExportTable(Tables().PathOf("moves.txt"), ',', 4, Tables().SourceFields.data(),
                                 "yyyy-mm-dd", "hh:mm:ss", '.', false, false);
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

void BM_ImportText(benchmark::State& State) {
  // The import writes its own input file, so it also works when a filter leaves the export
  // benchmark out.
  Tables().Source->ExportTable(Tables().PathOf("in.txt"), ',', 4, Tables().SourceFields.data(),
                               "yyyy-mm-dd", "hh:mm:ss", '.', false, false);
  for (auto _ : State) {
    State.PauseTiming();
    Tables().Dest->EmptyTable();
    State.ResumeTiming();
    // Separator, date and time formats and decimal sign must equal those of the export above. With
    // a comma as the decimal sign, 1.25 would contain the field separator.
    Tables().Dest->ImportTable(Tables().PathOf("in.txt"), ',', 4, Tables().DestFields.data(),
                               "yyyy-mm-dd", "hh:mm:ss", '.', false, false);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond);

// Every value is copied into one buffer, so the peer also gathers the whole table in memory. A row
// takes its name plus 16 bytes: "cliente 7" makes 9 + 4 + 8 + 4 = 25.
void BM_SQLiteReadAll(benchmark::State& State) {
  sqlite3* db = Tables().Db;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, number, amount, born FROM t", -1, &select, nullptr);
  std::string out;
  for (auto _ : State) {
    out.clear();
    while (sqlite3_step(select) == SQLITE_ROW) {
      // SQLite's text pointer holds only until the next step, so the text is copied at once. It is
      // not null, as every row was inserted with a name.
      out.append(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      const std::int32_t number = sqlite3_column_int(select, 1);
      const double amount = sqlite3_column_double(select, 2);
      const std::int32_t born = sqlite3_column_int(select, 3);
      out.append(reinterpret_cast<const char*>(&number), 4);
      out.append(reinterpret_cast<const char*>(&amount), 8);
      out.append(reinterpret_cast<const char*>(&born), 4);
    }
    // The reset lets the next iteration read the table from its first row again.
    sqlite3_reset(select);
    benchmark::DoNotOptimize(out.data());
  }
  sqlite3_finalize(select);
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_SQLiteReadAll)->Unit(benchmark::kMillisecond);

void BM_SQLiteInsertAll(benchmark::State& State) {
  sqlite3* db = Tables().Db;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO dest VALUES(?,?,?,?)", -1, &insert, nullptr);
  for (auto _ : State) {
    State.PauseTiming();
    // Runs as a transaction of its own, outside the measured time and before BEGIN.
    Tables().Exec("DELETE FROM dest");
    State.ResumeTiming();
    Tables().Exec("BEGIN");
    for (int i = 0; i < kRecords; ++i) {
      const std::string name = "cliente " + std::to_string(i);
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, i);
      sqlite3_bind_double(insert, 3, i * 1.25);
      sqlite3_bind_int(insert, 4, 700000 + i % 3000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    // The commit is timed too, so writing the transaction to disk is part of the peer's cost.
    Tables().Exec("COMMIT");
  }
  sqlite3_finalize(insert);
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_SQLiteInsertAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmarks run, since the first use of Tables opens a session on this
  // engine.
  GetDataEngine().Initialize("tarvel.lck");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  // The names must equal the registered ones. Fixing the iteration count of a benchmark adds a
  // suffix such as "/iterations:3" to its name, which would then be needed here as well.
  const struct {
    const char* Ours;
    const char* Peer;
    const char* What;
  } pairs[] = {{"BM_SaveStream", "BM_SQLiteReadAll", "stream save / SQLite read of every row"},
               {"BM_ExportText", "BM_SQLiteReadAll", "text export / SQLite read of every row"},
               {"BM_LoadStream", "BM_SQLiteInsertAll", "stream load / SQLite insert of every row"},
               {"BM_ImportText", "BM_SQLiteInsertAll", "text import / SQLite insert of every row"}};
  for (const auto& pair : pairs) {
    double ours = 0, peer = 0;
    // A pair for which no times are returned prints nothing. A ratio below 1 means the engine was
    // faster: 5 ms against 10 ms prints 0.50. The "ms" holds because every benchmark here is
    // registered in milliseconds.
    if (Reporter.Pair(pair.Ours, pair.Peer, ours, peer))
      std::printf("%s: %.2f ms; ratio %.2f\n", pair.What, ours, ours / peer);
  }
  return 0;
}
