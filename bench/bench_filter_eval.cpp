// Filter evaluation: a filter of five comparisons over one million records
// held in memory, evaluated by the expression evaluator (parsed, verified
// and folded as a cursor's filter is; then walked as a tree, and laid out
// once as a program of typed steps) and by SQLite over the same rows in an
// in-memory table, in one run. Each counts the records that pass; the
// counts must agree. Prints the ratios of the times per record.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/FilterFolding.h"
#include "engine/base/DataTypes.h"

namespace {

using namespace tarvel;

// Counts the records that pass one fixed condition in three ways: walking the engine's expression
// tree, running a program made from that tree, and querying SQLite. Each benchmark prepares its
// filter or table before its timed loop and checks every count against ExpectedCount, a plain C++
// version of the condition. VerifyField and ReadField connect the engine to the records through
// field numbers, which are positions in kFields. The condition is written out in kTarvelFilter,
// kSQLiteQuery and ExpectedCount, so a change to one has to be made in all three.
constexpr int kRecordCount = 1'000'000;
// 1 January 2020 as a day number (day 1 is 1 January of year 1).
constexpr std::int32_t kDay20200101 = 737425;

const char* const kTarvelFilter =
    "Qty > 10 AND Price < 500.0 AND Name >= 'M' AND Day >= '2020-01-01' AND Id <> 7";
// Day is an integer column here, so the date appears as its day number, equal to kDay20200101,
// where the engine's filter has a date string.
const char* const kSQLiteQuery =
    "SELECT COUNT(*) FROM t WHERE Qty > 10 AND Price < 500.0 AND Name >= 'M' "
    "AND Day >= 737425 AND Id <> 7";

// The counting functions pass the address of such a record as raw bytes, and ReadField casts it
// back.
struct TRecord {
  std::int32_t Id;
  std::int32_t Qty;
  double Price;
  std::int32_t Day;
  char Name[21];
};

struct TFieldInfo {
  const char* Name;
  std::uint8_t DataType;
  std::int32_t Size;
};
// The order matters: a field's position is its number, and the switch in ReadField relies on it.
// The size of Name includes the terminating zero.
const TFieldInfo kFields[] = {
    {"Id", dtInteger, 4}, {"Qty", dtInteger, 4}, {"Price", dtFloat, 8},
    {"Day", dtDate, 4},   {"Name", dtString, 21},
};

const std::vector<TRecord>& Records() {
  static const std::vector<TRecord> Data = [] {
    std::vector<TRecord> R(kRecordCount);
    std::mt19937 Random(20261212);
    for (int I = 0; I < kRecordCount; ++I) {
      TRecord& Rec = R[static_cast<std::size_t>(I)];
      Rec.Id = I;
      // 0 to 99, so Qty > 10 passes 89 of 100 values.
      Rec.Qty = static_cast<std::int32_t>(Random() % 100);
      // 0.00 to 999.99, so about half the prices are below 500.
      Rec.Price = static_cast<double>(Random() % 100000) / 100.0;
      // Runs from 500 days before the limit to 1499 days after it, so 1500 of the 2000 possible
      // days pass.
      Rec.Day = kDay20200101 - 500 + static_cast<std::int32_t>(Random() % 2000);
      std::memset(Rec.Name, 0, sizeof(Rec.Name));
      // 3 to 14 letters, which leaves room in the 21 bytes for the zero that the memset has put
      // there.
      const int Length = 3 + static_cast<int>(Random() % 12);
      for (int C = 0; C < Length; ++C) Rec.Name[C] = static_cast<char>('A' + Random() % 26);
    }
    return R;
  }();
  return Data;
}

// ---- the engine's evaluator ----------------------------------------------------

bool VerifyField(void* /*ClientData*/, TExpToken* Field) {
  for (std::uint16_t N = 0; N < std::size(kFields); ++N) {
    if (Field->FFieldName == kFields[N].Name) {
      // This number is how ReadField knows which member to copy. An unknown name falls through the
      // loop and returns false.
      Field->FFieldNumber = N;
      Field->FDataType = kFields[N].DataType;
      Field->FSubType = 0;
      Field->SetDataSize(kFields[N].Size);
      Field->FDataDecimals = 0;
      return true;
    }
  }
  return false;
}

// Reads a field from the record the way a cursor reads it from its record
// buffer.
bool ReadField(TClientData /*ClientData*/, std::uint8_t* RecordData, TExpToken* Field) {
  const auto* Rec = reinterpret_cast<const TRecord*>(RecordData);
  switch (Field->FFieldNumber) {
    // The numeric cases copy as many bytes as kFields declares and leave the size and the null
    // flag of the token alone.
    case 0: std::memcpy(Field->FValue, &Rec->Id, 4); break;
    case 1: std::memcpy(Field->FValue, &Rec->Qty, 4); break;
    case 2: std::memcpy(Field->FValue, &Rec->Price, 8); break;
    case 3: std::memcpy(Field->FValue, &Rec->Day, 4); break;
    case 4: {
      // Looks at 20 bytes at most, so there is always room for the zero. "MARIA" gives Length 5
      // and a data size of 6.
      const std::size_t Length = strnlen(Rec->Name, sizeof(Rec->Name) - 1);
      std::memcpy(Field->FValue, Rec->Name, Length);
      Field->FValue[Length] = 0;
      Field->SetDataSize(static_cast<std::int32_t>(Length) + 1);
      // An empty string counts as null. The flag is set on every read because the token is used
      // again for the next record.
      Field->FIsNull = Length == 0;
      break;
    }
    default: break;
  }
  return true;
}

// The filter as a cursor holds it: parsed, verified and folded.
struct TFilterTree {
  // Both trees belong to this object and are freed once in its destructor, so it must not be
  // copied.
  TExpToken* Root = nullptr;
  TExpToken* Folded = nullptr;
  TFilterTree() {
    TExpressionParser Parser(nullptr);
    Parser.SetExpression(kTarvelFilter, 1, 1);
    // Moves the parser to the first token, where ParseExpression1 begins.
    Parser.NextToken();
    Root = Parser.ParseExpression1(TParseOptions{pmAllowExtPredicates});
    TExpressionVerifier Verifier(nullptr);
    Verifier.SetFieldCallback(nullptr, &VerifyField);
    // Must come before folding: it fills in the field numbers and types through VerifyField.
    Verifier.VerifyExpression(Root, true, false);
    Folded = FoldExpTokens(Root, nullptr, &ReadField, false, false, 0);
  }
  ~TFilterTree() {
    FreeExpTokens(Folded);
    FreeExpTokens(Root);
  }
};

// The root token holds the result, so each record overwrites the answer of the one before and it
// has to be read at once.
std::int64_t CountWithEvaluator(TExpToken* Root) {
  std::int64_t Passed = 0;
  for (const TRecord& Rec : Records()) {
    // The callback type takes a non-const pointer, hence the cast; ReadField doesn't write to the
    // record.
    EvaluateExpTokens(Root, reinterpret_cast<std::uint8_t*>(const_cast<TRecord*>(&Rec)), nullptr,
                      &ReadField, 0);
    std::int16_t Word;
    // The result is a 16-bit boolean in a byte buffer; memcpy reads it without depending on
    // alignment.
    std::memcpy(&Word, Root->FValue, 2);
    if (NormalizeBoolean(Word) != 0) ++Passed;
  }
  return Passed;
}

// The folded filter laid out once as a program of typed steps.
std::int64_t CountWithProgram(const TExpProgram& Program) {
  std::int64_t Passed = 0;
  // Passes returns the answer directly, so there is no result buffer to decode as in the tree
  // walk.
  for (const TRecord& Rec : Records())
    if (Program.Passes(reinterpret_cast<std::uint8_t*>(const_cast<TRecord*>(&Rec)), nullptr,
                       &ReadField, 0))
      ++Passed;
  return Passed;
}

// ---- SQLite ------------------------------------------------------------------------

void Check(int Code, sqlite3* Db, const char* What) {
  // A step that succeeds returns SQLITE_ROW or SQLITE_DONE, so these pass as well. The message is
  // the connection's latest error, so the check must directly follow the call.
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW)
    throw std::runtime_error(std::string(What) + ": " + sqlite3_errmsg(Db));
}

struct TSQLiteTable {
  sqlite3* Db = nullptr;
  TSQLiteTable() {
    Check(sqlite3_open(":memory:", &Db), Db, "open");
    Check(sqlite3_exec(Db,
                       "CREATE TABLE t(Id INTEGER, Qty INTEGER, Price REAL, Name TEXT, "
                       "Day INTEGER)",
                       nullptr, nullptr, nullptr),
          Db, "create");
    // A single transaction for the million inserts saves a commit for each row.
    Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db, "begin");
    sqlite3_stmt* Insert = nullptr;
    Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?, ?, ?)", -1, &Insert, nullptr),
          Db, "prepare insert");
    for (const TRecord& Rec : Records()) {
      // The parameters follow the columns of the CREATE TABLE, where Name comes before Day, unlike
      // in kFields.
      sqlite3_bind_int(Insert, 1, Rec.Id);
      sqlite3_bind_int(Insert, 2, Rec.Qty);
      sqlite3_bind_double(Insert, 3, Rec.Price);
      // SQLITE_STATIC lets SQLite use the text without copying it; this holds because Records()
      // keeps its vector unchanged until the program ends.
      sqlite3_bind_text(Insert, 4, Rec.Name, -1, SQLITE_STATIC);
      sqlite3_bind_int(Insert, 5, Rec.Day);
      Check(sqlite3_step(Insert), Db, "insert");
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db, "commit");
  }
  ~TSQLiteTable() { sqlite3_close(Db); }
};

std::int64_t CountWithSQLite(sqlite3* Db, sqlite3_stmt* Query) {
  Check(sqlite3_step(Query), Db, "query");
  // The column must be read before the reset, which ends the row and makes the query ready to run
  // again.
  const std::int64_t Count = sqlite3_column_int64(Query, 0);
  sqlite3_reset(Query);
  return Count;
}

// Names compare byte by byte, as in SQLite's default collation: "MAB" passes and "LZZ" doesn't.
// With the generated ranges about 18% of the records pass (0.89 x 0.5 x 0.54 x 0.75), or some
// 180,000.
std::int64_t ExpectedCount() {
  std::int64_t N = 0;
  for (const TRecord& Rec : Records())
    if (Rec.Qty > 10 && Rec.Price < 500.0 && std::strcmp(Rec.Name, "M") >= 0 &&
        Rec.Day >= kDay20200101 && Rec.Id != 7)
      ++N;
  return N;
}

// ---- benchmarks -------------------------------------------------------------------

// The folded filter walked as a tree for every record.
void BM_TarvelTreeWalk(benchmark::State& State) {
  TFilterTree Tree;
  // This call also builds the records if no earlier benchmark did, which keeps that work out of
  // the timed loop.
  const std::int64_t Expected = ExpectedCount();
  for (auto _ : State) {
    const std::int64_t Passed = CountWithEvaluator(Tree.Folded);
    // A wrong count ends the loop and marks the run as failed, and the reporter then leaves it out
    // of the ratios.
    if (Passed != Expected) State.SkipWithError("evaluator count differs");
    benchmark::DoNotOptimize(Passed);
  }
  // Makes the library print records per second.
  State.SetItemsProcessed(State.iterations() * kRecordCount);
  State.counters["passed"] = static_cast<double>(Expected);
}
// The iteration count is left to the library: every pass covers all the records, so the expected
// count doesn't depend on it.
BENCHMARK(BM_TarvelTreeWalk)->Unit(benchmark::kMillisecond);

// The folded filter laid out as a program (TExpProgram).
void BM_TarvelFilter(benchmark::State& State) {
  TFilterTree Tree;
  // Laid out once, outside the timing. Tree is declared first and so outlives the program made
  // from it.
  const TExpProgram Program(Tree.Folded);
  const std::int64_t Expected = ExpectedCount();
  for (auto _ : State) {
    const std::int64_t Passed = CountWithProgram(Program);
    if (Passed != Expected) State.SkipWithError("evaluator count differs");
    benchmark::DoNotOptimize(Passed);
  }
  State.SetItemsProcessed(State.iterations() * kRecordCount);
  State.counters["passed"] = static_cast<double>(Expected);
}
BENCHMARK(BM_TarvelFilter)->Unit(benchmark::kMillisecond);

void BM_SQLiteWhere(benchmark::State& State) {
  // Creating and filling the table happens before the loop, so just the query is timed.
  TSQLiteTable Table;
  sqlite3_stmt* Query = nullptr;
  Check(sqlite3_prepare_v2(Table.Db, kSQLiteQuery, -1, &Query, nullptr), Table.Db, "prepare");
  const std::int64_t Expected = ExpectedCount();
  for (auto _ : State) {
    const std::int64_t Passed = CountWithSQLite(Table.Db, Query);
    if (Passed != Expected) State.SkipWithError("SQLite count differs");
    benchmark::DoNotOptimize(Passed);
  }
  // Must come before Table is destroyed, since its connection can't close while a statement is
  // open.
  sqlite3_finalize(Query);
  State.SetItemsProcessed(State.iterations() * kRecordCount);
  State.counters["passed"] = static_cast<double>(Expected);
}
BENCHMARK(BM_SQLiteWhere)->Unit(benchmark::kMillisecond);

// Console output plus the times per iteration of each benchmark. The ratio
// is given in CPU time (steady on a shared machine) and in real time.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred)
      {
        // The time per iteration in the benchmark's unit. With repetitions the last run is the one
        // kept.
        FTimes[R.run_name.function_name] = R.GetAdjustedRealTime();
        FCPUTimes[R.run_name.function_name] = R.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> FTimes, FCPUTimes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  auto& CPU = Reporter.FCPUTimes;
  auto& Real = Reporter.FTimes;
  // SQLite is the divisor in both ratios, so nothing is printed if its benchmark was filtered out
  // or failed. For example, 30 ms against 60 ms prints 0.50.
  const auto Ratio = [&](const char* Name, const char* What) {
    if (CPU.count(Name) && CPU.count("BM_SQLiteWhere") && CPU["BM_SQLiteWhere"] > 0 &&
        Real["BM_SQLiteWhere"] > 0)
      std::printf(
          "filter of five comparisons over %d records: %s / SQLite = %.2f (CPU time), "
          "%.2f (real time)\n",
          kRecordCount, What, CPU[Name] / CPU["BM_SQLiteWhere"],
          Real[Name] / Real["BM_SQLiteWhere"]);
  };
  Ratio("BM_TarvelTreeWalk", "tree walk");
  Ratio("BM_TarvelFilter", "evaluator (program)");
  return 0;
}
