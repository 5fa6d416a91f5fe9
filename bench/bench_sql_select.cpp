// SELECT: the same statements over the same rows, prepared and executed by
// this engine (in-memory database, results in memory) and by SQLite (an
// in-memory database), in one run: a filtered scan, a grouping with
// aggregates, a two-table join (without and with an index on the join
// column) and a sorted TOP. Each run checks that both
// engines return the same number of rows. Compare the pairs' times.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/sql/QueryStatement.h"

namespace {

using namespace tarvel;

// Builds the same random rows in two in-memory databases and times the same queries on both. The
// first benchmark to call Databases() fills them; later ones reuse them, and the queries only
// read. Run() takes the expected row count from SQLite before its timed loop, then passes one
// side's text to Ours() or Theirs(), which prepare and execute it anew on each pass. main() must
// initialize the engine before any of this, as the databases open a session on it.
constexpr int kRows = 20'000;
// Grp in t and u runs from 0 to 99 and g holds one row for each value, so a join gives exactly one
// row for each row of t or u that passes the filter.
constexpr int kGroups = 100;

// Two texts because the dialects can differ, as in kTop; both must return the same number of rows
// or Run() reports an error.
struct TQueryPair {
  const char* Ours;
  const char* Theirs;
};

// Qty is spread over 0 to 999 and Grp over 0 to 99, so about 99 in 1,000 rows pass the first test
// and half of those the second: near 990 of the 20,000.
const TQueryPair kScan = {"SELECT Id, Qty FROM t WHERE Qty > 900 AND Grp < 50",
                          "SELECT Id, Qty FROM t WHERE Qty > 900 AND Grp < 50"};
const TQueryPair kGroup = {
    "SELECT Grp, COUNT(*), SUM(Qty), MAX(Name), AVG(Price) FROM t GROUP BY Grp",
    "SELECT Grp, COUNT(*), SUM(Qty), MAX(Name), AVG(Price) FROM t GROUP BY Grp"};
// Qty < 100 keeps about a tenth of t, so near 2,000 rows come out.
const TQueryPair kJoin = {
    "SELECT a.Id, b.Label FROM t a JOIN g b ON a.Grp = b.Grp WHERE a.Qty < 100",
    "SELECT a.Id, b.Label FROM t a JOIN g b ON a.Grp = b.Grp WHERE a.Qty < 100"};
// The same join over u, a copy of t with an index on Grp: the join reads
// through the index instead of comparing every pair of rows.
const TQueryPair kJoinIndexed = {
    "SELECT a.Id, b.Label FROM u a JOIN g b ON a.Grp = b.Grp WHERE a.Qty < 100",
    "SELECT a.Id, b.Label FROM u a JOIN g b ON a.Grp = b.Grp WHERE a.Qty < 100"};
// The numbers name result columns: Name descending, then Id. With 20,000 rows over at most 5,000
// names many names repeat, and Id settles which of the equal ones are among the ten.
const TQueryPair kTop = {"SELECT Id, Name FROM t ORDER BY 2 DESC, 1 TOP 10",
                         "SELECT Id, Name FROM t ORDER BY 2 DESC, 1 LIMIT 10"};

// Number is the one that PutField uses later, counted from 1. Length is given for the string
// fields; the numeric ones leave it 0, and all other members start zeroed.
TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type,
                       std::uint16_t Length = 0) {
  TFieldDefinition field{};
  field.FieldNum = Number;
  SetShortString(field.FieldName, kMaxFieldNameLength, Name);
  field.DataType = Type;
  field.Length = Length;
  return field;
}

// Owns both databases and keeps their contents equal: each row is written to the two engines from
// the same values. The constructor does all the writing.
class TDatabases {
 public:
  TDatabases() : FSession(&GetDataEngine()) {
    // Set before any statement runs, as sorted or grouped results are built in the session's
    // private directory; this keeps them off the disk like the tables.
    FSession.SetPrivateDirectory(TDataDirectory::kMemoryName);
    FDirectory = FSession.OpenDataDirectory(TDataDirectory::kMemoryName, "", false, false, true);
    sqlite3_open(":memory:", &FSqlite);
    Exec("CREATE TABLE t (Id INTEGER, Grp INTEGER, Qty INTEGER, Price REAL, Name TEXT)");
    Exec("CREATE TABLE g (Grp INTEGER, Label TEXT)");
    Exec("CREATE TABLE u (Id INTEGER, Grp INTEGER, Qty INTEGER, Price REAL, Name TEXT)");
    // A fixed seed, and mt19937's sequence is set by the C++ standard, so every run gets the same
    // rows. Each row takes four draws in a fixed order; adding or moving one changes all the rows
    // after it.
    std::mt19937 random(7);
    std::vector<TFieldDefinition> fields = {Field(1, "Id", dtInteger), Field(2, "Grp", dtInteger),
                                            Field(3, "Qty", dtInteger), Field(4, "Price", dtFloat),
                                            Field(5, "Name", dtString, 12)};
    Create("t", fields);
    Create("u", fields);
    Create("g", {Field(1, "Grp", dtInteger), Field(2, "Label", dtString, 12)});
    TDataCursor t(FDirectory, false);
    t.SetTableName("t");
    t.OpenCursor(false, false);
    TDataCursor u(FDirectory, false);
    u.SetTableName("u");
    u.OpenCursor(false, false);
    // Sized from t but used for u as well, which works because both are created from the same
    // field list. A field added to only one of them would break this.
    std::vector<std::uint8_t> buffer(t.RecordSize());
    // One transaction around all the SQLite inserts; without it each INSERT would be a transaction
    // of its own and the filling slower.
    Exec("BEGIN");
    for (std::int32_t id = 1; id <= kRows; ++id) {
      const std::int32_t grp = static_cast<std::int32_t>(random() % kGroups);
      const std::int32_t qty = static_cast<std::int32_t>(random() % 1000);
      // Quarters have an exact binary form and at most two decimals, so to_string loses nothing:
      // 12345 / 4 is 3086.25, written as 3086.250000. Both engines thus hold the same price.
      const double price = static_cast<double>(random() % 100000) / 4;
      // At most five characters, "n0" to "n4999", so it fits the 12 of the field, and it has no
      // quote that would need escaping in the SQL text.
      const std::string name = "n" + std::to_string(random() % 5000);
      t.InitRecord(buffer.data());
      t.PutField(1, buffer.data(), &id, false, false);
      t.PutField(2, buffer.data(), &grp, false, false);
      t.PutField(3, buffer.data(), &qty, false, false);
      t.PutField(4, buffer.data(), &price, false, false);
      t.PutField(5, buffer.data(), name.c_str(), false, false);
      t.AppendRecord(buffer.data(), false, true, false, false, false);
      u.AppendRecord(buffer.data(), false, true, false, false, false);
      const std::string values = " VALUES (" + std::to_string(id) + ", " + std::to_string(grp) +
                                 ", " + std::to_string(qty) + ", " + std::to_string(price) +
                                 ", '" + name + "')";
      Exec("INSERT INTO t" + values);
      Exec("INSERT INTO u" + values);
    }
    t.CloseCursor(false);
    u.CloseCursor(false);
    TDataCursor g(FDirectory, false);
    g.SetTableName("g");
    g.OpenCursor(false, false);
    // The records of g have other fields than those of t, so the buffer is sized again before use.
    buffer.assign(g.RecordSize(), 0);
    for (std::int32_t grp = 0; grp < kGroups; ++grp) {
      const std::string label = "g" + std::to_string(grp);
      g.InitRecord(buffer.data());
      g.PutField(1, buffer.data(), &grp, false, false);
      g.PutField(2, buffer.data(), label.c_str(), false, false);
      g.AppendRecord(buffer.data(), false, true, false, false, false);
      Exec("INSERT INTO g VALUES (" + std::to_string(grp) + ", '" + label + "')");
    }
    g.CloseCursor(false);
    Exec("COMMIT");
    // Both engines get the index on u after its rows are in, and t gets none, so kJoin and
    // kJoinIndexed differ only in the index.
    Exec("CREATE INDEX UGrp ON u (Grp)");
    Ours("CREATE INDEX UGrp ON u (Grp)");
  }
  // The directory is closed through its session, which is still alive here: members are destroyed
  // after this body has run.
  ~TDatabases() {
    sqlite3_close(FSqlite);
    FSession.CloseDataDirectory(FDirectory, true);
  }

  // Preparing is part of the measured work, as in Theirs(). The result's rows are not fetched; the
  // count comes from the statement. The constructor also uses it to create the index, ignoring the
  // count.
  std::int32_t Ours(const char* Sql) {
    TQueryStatement statement(FDirectory);
    statement.SetMaxNumOfRows(-1);
    statement.PrepareStatement(Sql);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return statement.RowsAffected();
  }
  // Steps through all the rows without reading a column, since SQLite produces them one step at a
  // time and has no count to ask for beforehand.
  std::int32_t Theirs(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    // When preparing fails, SQLite leaves the statement null, so there is nothing to finalize
    // before the throw.
    if (sqlite3_prepare_v2(FSqlite, Sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(FSqlite));
    std::int32_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  // For statements whose rows are not needed. A failure throws, so a half-filled database does not
  // get measured.
  void Exec(const std::string& Sql) {
    if (sqlite3_exec(FSqlite, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(FSqlite));
  }
  // Makes an empty table with no index definitions, through an exclusive cursor of its own; the
  // rows are added later through other cursors.
  void Create(const char* Name, std::vector<TFieldDefinition> Fields) {
    TIndexDefinitions indexes{};
    TDataCursor cursor(FDirectory, false);
    cursor.SetTableName(Name);
    cursor.SetExclusive(true);
    cursor.CreateTable(0, 1, 0, false, {}, {}, 4096, 512, -1, TTextIndexParams{}, true,
                       static_cast<std::uint16_t>(Fields.size()), Fields.data(), 0,
                       indexes.data(), false);
  }

  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  sqlite3* FSqlite = nullptr;
};

// Built at the first call rather than at program start, so that main() has initialized the engine
// by then.
TDatabases& Databases() {
  static TDatabases databases;
  return databases;
}

void Run(benchmark::State& State, const TQueryPair& Pair, bool Ours) {
  TDatabases& databases = Databases();
  // Taken before the loop, so neither this query nor the filling that the first call sets off is
  // timed. In the SQLite benchmarks it compares SQLite with itself.
  const std::int32_t expected = databases.Theirs(Pair.Theirs);
  for (auto _ : State) {
    const std::int32_t rows = Ours ? databases.Ours(Pair.Ours) : databases.Theirs(Pair.Theirs);
    if (rows != expected) State.SkipWithError("row counts differ");
    benchmark::DoNotOptimize(rows);
  }
}

void BM_Scan_Tarvel(benchmark::State& State) { Run(State, kScan, true); }
void BM_Scan_SQLite(benchmark::State& State) { Run(State, kScan, false); }
void BM_Group_Tarvel(benchmark::State& State) { Run(State, kGroup, true); }
void BM_Group_SQLite(benchmark::State& State) { Run(State, kGroup, false); }
void BM_Join_Tarvel(benchmark::State& State) { Run(State, kJoin, true); }
void BM_Join_SQLite(benchmark::State& State) { Run(State, kJoin, false); }
void BM_JoinIndexed_Tarvel(benchmark::State& State) { Run(State, kJoinIndexed, true); }
void BM_JoinIndexed_SQLite(benchmark::State& State) { Run(State, kJoinIndexed, false); }
void BM_Top_Tarvel(benchmark::State& State) { Run(State, kTop, true); }
void BM_Top_SQLite(benchmark::State& State) { Run(State, kTop, false); }

BENCHMARK(BM_Scan_Tarvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group_Tarvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join_Tarvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinIndexed_Tarvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinIndexed_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Top_Tarvel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Top_SQLite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmarks run, since the first of them opens a session on the engine.
  tarvel::GetDataEngine().Initialize("tarvel.lck");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
