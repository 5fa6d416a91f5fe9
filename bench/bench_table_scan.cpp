// A full scan of one table through the table component (TTarvelTable:
// First, then Next to the end, reading one integer and one string field of
// each record) against the bare cursor doing the same (GetNextRecord and
// GetField), on a local session. The record count is $TARVEL_BENCH_RECORDS
// (default 1,000,000). Prints the ratio of the component's time to the
// cursor's; the goal is at most 1.5.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/FieldRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/files/DataFile.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

constexpr std::uint16_t fCode = 1, fName = 2, fCity = 3;

std::int32_t RecordCount() {
  static const std::int32_t Count = [] {
    const char* Text = std::getenv("TARVEL_BENCH_RECORDS");
    const long Value = Text != nullptr ? std::strtol(Text, nullptr, 10) : 0;
    return Value > 0 && Value <= 50000000 ? static_cast<std::int32_t>(Value) : 1000000;
  }();
  return Count;
}

TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type, std::uint16_t Length) {
  TFieldDefinition F{};
  F.FieldNum = Number;
  SetShortString(F.FieldName, kMaxFieldNameLength, Name);
  F.DataType = Type;
  F.Length = Length;
  SetFieldDataSize(F);
  return F;
}

// A session "Bench" and a database "Datos" on a fresh folder holding the
// table "people" (Code, Name, City; primary index on Code) with the
// records appended in one transaction.
class TFixture {
 public:
  TFixture() : FFolder("bench-table-scan") {
    FSession = std::make_unique<TTarvelSession>(nullptr);
    FSession->SetSessionName("Bench");
    FDatabase = new TTarvelDatabase(FSession.get());
    FDatabase->SetDatabaseName("Datos");
    FDatabase->SetDirectory(FFolder.PathText());
    FDatabase->Open();
    TDataDirectory* Directory = FDatabase->Handle();
    {
      TDataCursor Maker(Directory, false);
      Maker.SetTableName("people");
      Maker.SetExclusive(true);
      std::vector<TFieldDefinition> Fields = {Field(fCode, "Code", dtInteger, 0), Field(fName, "Name", dtString, 20),
                                              Field(fCity, "City", dtString, 20)};
      TIndexDefinitions Indexes{};
      Indexes[0].KeyFields[0] = fCode;
      Maker.CreateTable(0, 1, 0, false, "", "people", 4096, 512, 0, TTextIndexParams{}, true,
                        static_cast<std::uint16_t>(Fields.size()), Fields.data(), 0, Indexes.data(), false);
    }
    FCursor = std::make_unique<TDataCursor>(Directory, false);
    FCursor->SetTableName("people");
    FCursor->OpenCursor(false, false);
    FBuffer.assign(FCursor->RecordSize(), 0);
    Directory->StartTransaction(false, nullptr);
    for (std::int32_t Code = 1; Code <= RecordCount(); ++Code) {
      const std::string Name = "Nombre " + std::to_string(Code * 7919 % 100000);
      const std::string City = "Ciudad " + std::to_string(Code % 200);
      FCursor->InitRecord(FBuffer.data());
      FCursor->PutField(fCode, FBuffer.data(), &Code, false, false);
      FCursor->PutField(fName, FBuffer.data(), Name.c_str(), false, false);
      FCursor->PutField(fCity, FBuffer.data(), City.c_str(), false, false);
      FCursor->AppendRecord(FBuffer.data(), false, true, false, false, false);
    }
    Directory->CommitTransaction(true, true, false);
    FTable = std::make_unique<TTarvelTable>(nullptr);
    FTable->SetSessionName("Bench");
    FTable->SetDatabaseName("Datos");
    FTable->SetTableName("people");
    FTable->Open();
  }
  ~TFixture() {
    FTable.reset();
    FCursor.reset();
    FSession.reset();
    GetEngineInstance()->SetActive(false);
  }
  TDataCursor& Cursor() { return *FCursor; }
  std::uint8_t* Buffer() { return FBuffer.data(); }
  TTarvelTable& Table() { return *FTable; }

 private:
  TBenchFolder FFolder;
  std::unique_ptr<TTarvelSession> FSession;
  TTarvelDatabase* FDatabase = nullptr;  // owned by the session
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<std::uint8_t> FBuffer;
  std::unique_ptr<TTarvelTable> FTable;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_ScanCursor(benchmark::State& State) {
  TFixture& F = Fixture();
  TDataCursor& C = F.Cursor();
  for (auto _ : State) {
    std::int64_t Sum = 0;
    std::int32_t Count = 0;
    C.SetToBegin();
    while (C.GetNextRecord(F.Buffer()) == 0) {
      std::int32_t Code = 0;
      char Name[21];
      bool Blank = true;
      C.GetField(fCode, F.Buffer(), &Code, Blank);
      C.GetField(fName, F.Buffer(), Name, Blank);
      Sum += Code + Name[0];
      ++Count;
    }
    if (Count != RecordCount()) State.SkipWithError("records missed");
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_ScanCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanTable(benchmark::State& State) {
  TFixture& F = Fixture();
  TTarvelTable& T = F.Table();
  data::TField* CodeField = T.FieldByName("Code");
  data::TField* NameField = T.FieldByName("Name");
  for (auto _ : State) {
    std::int64_t Sum = 0;
    std::int32_t Count = 0;
    for (T.First(); !T.Eof(); T.Next()) {
      Sum += CodeField->AsInteger() + NameField->AsString()[0];
      ++Count;
    }
    if (Count != RecordCount()) State.SkipWithError("records missed");
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_ScanTable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  double TableTime = 0;
  double CursorTime = 0;
  std::printf("\n%d records\n", RecordCount());
  if (Reporter.Pair("BM_ScanTable/iterations:3", "BM_ScanCursor/iterations:3", TableTime, CursorTime))
    std::printf("Scan      table / cursor = %.2f (goal: at most 1.50)\n", TableTime / CursorTime);
  benchmark::Shutdown();
  return 0;
}
