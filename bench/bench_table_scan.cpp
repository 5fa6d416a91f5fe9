// A full scan of one table through the table component (TTarvelTable:
// First, then Next to the end, reading one integer and one string field of
// each record) against the bare cursor doing the same (GetNextRecord and
// GetField), on a local session. The record count is $TARVEL_BENCH_RECORDS
// (default 1,000,000). Prints the ratio of the component's time to the
// cursor's; the goal is at most 1.5.
//
// Then the same two scans through a database server process on 127.0.0.1
// (TarvelServer, started here) serving the same table, with RemoteReadSize
// (the cursor's records-to-read) 100 and 1,000: the times, their ratio and
// the requests one scan sends. Last, the information window's word search
// through the same server (BM_RemoteWordFilter).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchServer.h"
#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/base/FieldRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/files/DataFile.h"
#include "engine/server/RemoteSession.h"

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
  const std::string& FolderText() const { return FFolder.PathText(); }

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

// The server serving the local fixture's folder as the database "Banco",
// a remote session component "Remoto" logged in as the administrator, its
// database "DatosRemotos", a table component and a bare cursor on "people".
class TRemoteFixture {
 public:
  TRemoteFixture() : FHostFolder("bench-table-scan-host"), FServer(FHostFolder.Path()) {
    const std::string folder = Fixture().FolderText();
    TDataSession* Admin = nullptr;
    GetDataEngine().StartDataSession(Admin);
    TRemoteDataSession* Remote = RemoteSessionOf(Admin);
    Remote->SetIsRemote(true);
    Remote->SetAddress("127.0.0.1");
    Remote->SetPort(FServer.AdminPort());
    Remote->SetIsEncrypted(true);
    Remote->SetUserName("Admin");
    Remote->SetPassword("KRSolve");
    Remote->Connect();
    Remote->Login();
    Remote->AddRemoteDatabase("Banco", "", folder);
    Remote->Logout();
    GetDataEngine().CloseDataSession(Admin);
    FSession = std::make_unique<TTarvelSession>(nullptr);
    FSession->SetSessionName("Remoto");
    FSession->SetSessionType(stRemote);
    FSession->SetRemoteAddress("127.0.0.1");
    FSession->SetRemotePort(FServer.MainPort());
    FSession->SetRemoteUser("Admin");
    FSession->SetRemotePassword("KRSolve");
    FSession->SetActive(true);
    FDatabase = new TTarvelDatabase(FSession.get());
    FDatabase->SetDatabaseName("DatosRemotos");
    FDatabase->SetRemoteDatabase("Banco");
    FDatabase->Open();
    FCursor = std::make_unique<TDataCursor>(FDatabase->Handle(), false);
    FCursor->SetTableName("people");
    FCursor->OpenCursor(false, false);
    FBuffer.assign(FCursor->RecordSize(), 0);
    FTable = std::make_unique<TTarvelTable>(nullptr);
    FTable->SetSessionName("Remoto");
    FTable->SetDatabaseName("DatosRemotos");
    FTable->SetTableName("people");
    FTable->Open();
  }
  ~TRemoteFixture() {
    FTable.reset();
    FCursor.reset();
    FSession.reset();
  }
  TDataCursor& Cursor() { return *FCursor; }
  std::uint8_t* Buffer() { return FBuffer.data(); }
  TTarvelTable& Table() { return *FTable; }
  // Requests the remote session has sent so far.
  std::uint32_t Requests() { return RemoteSessionOf(FSession->Handle())->NextRequestNumber(); }

 private:
  TBenchFolder FHostFolder;
  TBenchServer FServer;
  std::unique_ptr<TTarvelSession> FSession;
  TTarvelDatabase* FDatabase = nullptr;  // owned by the session
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<std::uint8_t> FBuffer;
  std::unique_ptr<TTarvelTable> FTable;
};

TRemoteFixture& RemoteFixture() {
  static TRemoteFixture F;
  return F;
}

template <typename TSource>
void ScanCursor(benchmark::State& State, TSource& F) {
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

template <typename TSource>
void ScanTable(benchmark::State& State, TSource& F) {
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

void BM_ScanCursor(benchmark::State& State) { ScanCursor(State, Fixture()); }
BENCHMARK(BM_ScanCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanTable(benchmark::State& State) { ScanTable(State, Fixture()); }
BENCHMARK(BM_ScanTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// Remote: Arg is the records read per request; the counter "requests" is
// what one scan sends.
void BM_RemoteScanCursor(benchmark::State& State) {
  TRemoteFixture& F = RemoteFixture();
  F.Cursor().SetRecordsToRead(static_cast<std::int32_t>(State.range(0)));
  const std::uint32_t Before = F.Requests();
  ScanCursor(State, F);
  State.counters["requests"] = static_cast<double>(F.Requests() - Before) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_RemoteScanCursor)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoteScanTable(benchmark::State& State) {
  TRemoteFixture& F = RemoteFixture();
  F.Table().SetRemoteReadSize(static_cast<int>(State.range(0)));
  const std::uint32_t Before = F.Requests();
  ScanTable(State, F);
  State.counters["requests"] = static_cast<double>(F.Requests() - Before) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_RemoteScanTable)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The information window's word search over the server: a filter handler
// that looks for a word in the record's texts (whose answer depends on the
// record alone), under strict change detection as the program's sessions
// run, then what the list reads after it: the count and its first 21 rows.
// The counter "requests" is what one search sends.
void BM_RemoteWordFilter(benchmark::State& State) {
  TRemoteFixture& F = RemoteFixture();
  TTarvelTable& T = F.Table();
  T.DBSession()->SetStrictChangeDetection(true);
  T.SetRemoteReadSize(100);
  int Judged = 0;
  T.SetOnFilterRecord([&](data::TDataSet* D, bool& Accept) {
    ++Judged;
    Accept = D->FieldByName("Name")->AsString().find("Nombre 12") != std::string::npos ||
             D->FieldByName("City")->AsString().find("Nombre 12") != std::string::npos;
  });
  T.SetFilterRecordBound(true);
  const std::uint32_t Before = F.Requests();
  for (auto _ : State) {
    Judged = 0;
    T.SetFiltered(true);
    const int Count = T.RecordCount();
    int Rows = 0;
    for (T.First(); !T.Eof() && Rows < 21; T.Next()) ++Rows;
    T.SetFiltered(false);
    if (Count == 0 || Rows == 0) State.SkipWithError("nothing found");
    State.counters["judged"] = Judged;
  }
  State.counters["requests"] = static_cast<double>(F.Requests() - Before) / static_cast<double>(State.iterations());
  T.SetOnFilterRecord(nullptr);
  T.DBSession()->SetStrictChangeDetection(false);
}
BENCHMARK(BM_RemoteWordFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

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
  for (const char* Size : {"100", "1000"}) {
    if (Reporter.Pair(std::string("BM_RemoteScanTable/") + Size + "/iterations:3",
                      std::string("BM_RemoteScanCursor/") + Size + "/iterations:3", TableTime, CursorTime))
      std::printf("Remote, %4s records a request: table / cursor = %.2f\n", Size, TableTime / CursorTime);
  }
  benchmark::Shutdown();
  return 0;
}
