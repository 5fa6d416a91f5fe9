// Memory of one big transaction: N records appended through a table cursor
// inside one transaction (a table with a primary index on Code and a
// secondary index on Name), then committed; SQLite does the same inserts in
// one transaction on a disk database. Each side runs in a child process of
// its own and its peak resident memory (the child's maximum resident set)
// is printed with the wall-clock time and the child's CPU time (user and
// system).
//
// Sizes: 200,000 and 1,000,000 records; with TARVEL_BENCH_BIG_TRANSACTION
// set, 1,000,000 and 5,000,000 (the long form: several minutes);
// TARVEL_BENCH_RECORDS=n: n only. TARVEL_BENCH_UPDATE set: each side then
// rewrites every record's Name by key in one more transaction, and prints
// that transaction's own peak (the high-water mark is reset before it) and
// time: what a huge UPDATE's commit holds. TARVEL_BENCH_IN_PROCESS set: our side only,
// in this process (for a heap profiler, which does not follow a fork).
// TARVEL_BENCH_SPILL_MIB=m: the spill budget of each file, in MiB (see
// TBufferedFile::SetSpillBudget), to see how the time follows it.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/files/BufferedFile.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

enum : std::uint16_t { fCode = 1, fName = 2 };

TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type,
                       std::uint16_t Length) {
  TFieldDefinition Out;
  std::memset(&Out, 0, sizeof(Out));
  Out.FieldNum = Number;
  SetShortString(Out.FieldName, kMaxFieldNameLength, Name);
  Out.DataType = Type;
  Out.Length = Length;
  SetFieldDataSize(Out);
  return Out;
}

// Record i's name: 10 letters from a cheap generator (no table of records is
// kept, so that the generator's memory does not count).
std::string NameOf(std::uint32_t I) {
  std::uint64_t x = I * 0x9E3779B97F4A7C15ull + 12345;
  std::string Name(10, 'a');
  for (char& c : Name) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    c = static_cast<char>('a' + (x >> 40) % 26);
  }
  return Name;
}

void AppendOurs(const std::string& FolderText, std::int32_t Count) {
  TDataEngine& Engine = GetDataEngine();
  Engine.Initialize("tarvel.lck");
  TDataSession Session(&Engine);
  TDataDirectory* Directory =
      Session.OpenDataDirectory("Bench", FolderText, false, false, true);
  {
    TDataCursor Maker(Directory, false);
    Maker.SetTableName("people");
    Maker.SetExclusive(true);
    std::vector<TFieldDefinition> Fields = {Field(fCode, "Code", dtInteger, 0),
                                            Field(fName, "Name", dtString, 20)};
    TIndexDefinitions Indexes{};
    Indexes[0].KeyFields[0] = fCode;
    SetShortString(Indexes[1].IndexName, kMaxIndexNameLength, "ByName");
    Indexes[1].KeyFields[0] = fName;
    Maker.CreateTable(0, 1, 0, false, "", "people", 4096, 512, 0, TTextIndexParams{}, true,
                      static_cast<std::uint16_t>(Fields.size()), Fields.data(), 1,
                      Indexes.data(), false);
  }
  {
    TDataCursor Cursor(Directory, false);
    Cursor.SetTableName("people");
    Cursor.OpenCursor(false, false);
    std::vector<std::uint8_t> Buffer(Cursor.RecordSize(), 0);
    Directory->StartTransaction(false, nullptr);
    for (std::int32_t I = 1; I <= Count; ++I) {
      const std::string Name = NameOf(static_cast<std::uint32_t>(I));
      Cursor.InitRecord(Buffer.data());
      Cursor.PutField(fCode, Buffer.data(), &I, false, false);
      Cursor.PutField(fName, Buffer.data(), Name.c_str(), false, false);
      Cursor.AppendRecord(Buffer.data(), false, true, false, false, false);
    }
    Directory->CommitTransaction(true, true, false);
    Cursor.CloseCursor(true);
    TDataCursor Check(Directory, false);
    Check.SetTableName("people");
    Check.OpenCursor(false, false);
    if (Check.RecordCount() != Count)
      throw std::runtime_error("record count " + std::to_string(Check.RecordCount()));
    Check.CloseCursor(true);
  }
  Session.CloseDataDirectory(Directory, true);
}

// Resets the process's resident high-water mark; answers the current mark
// in MiB (reading /proc/self/status).
double ResidentPeakMiB(bool Reset) {
  if (Reset) {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
  }
  double kib = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f) != nullptr)
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(f);
  }
  return kib / 1024.0;
}

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void ReportUpdate(const char* Side, const std::chrono::steady_clock::time_point Start,
                  double CpuStart) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf("  update, %s: peak %.1f MiB, %.1f s, %.2f s CPU\n", Side, ResidentPeakMiB(false),
              seconds, CpuSeconds() - CpuStart);
  std::fflush(stdout);
}

void UpdateOurs(const std::string& FolderText, std::int32_t Count) {
  TDataEngine& Engine = GetDataEngine();
  TDataSession Session(&Engine);
  TDataDirectory* Directory =
      Session.OpenDataDirectory("Bench", FolderText, false, false, true);
  {
    TDataCursor Cursor(Directory, false);
    Cursor.SetTableName("people");
    Cursor.OpenCursor(false, false);
    std::vector<std::uint8_t> Buffer(Cursor.RecordSize(), 0);
    ResidentPeakMiB(true);
    const auto Start = std::chrono::steady_clock::now();
    const double CpuStart = CpuSeconds();
    Directory->StartTransaction(false, nullptr);
    for (std::int32_t I = 1; I <= Count; ++I) {
      if (!Cursor.SetToRecordNumber(I) || Cursor.GetCurrentRecord(Buffer.data(), false) != 0 ||
          Cursor.GetCurrentRecord(Buffer.data(), true) != 0)
        throw std::runtime_error("record " + std::to_string(I));
      const std::string Name = NameOf(static_cast<std::uint32_t>(I) + 7);
      Cursor.PutField(fName, Buffer.data(), Name.c_str(), false, false);
      Cursor.ModifyRecord(Buffer.data(), true, false, false);
    }
    Directory->CommitTransaction(true, true, false);
    ReportUpdate("ours", Start, CpuStart);
    Cursor.CloseCursor(true);
  }
  Session.CloseDataDirectory(Directory, true);
}

void UpdateSqlite(const std::string& Folder, std::int32_t Count) {
  sqlite3* Db = nullptr;
  if (sqlite3_open((Folder + "/peer.db").c_str(), &Db) != SQLITE_OK)
    throw std::runtime_error("sqlite open");
  ResidentPeakMiB(true);
  const auto Start = std::chrono::steady_clock::now();
  const double CpuStart = CpuSeconds();
  sqlite3_exec(Db, "PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* Update = nullptr;
  sqlite3_prepare_v2(Db, "UPDATE people SET name = ? WHERE code = ?", -1, &Update, nullptr);
  for (std::int32_t I = 1; I <= Count; ++I) {
    const std::string Name = NameOf(static_cast<std::uint32_t>(I) + 7);
    sqlite3_bind_text(Update, 1, Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(Update, 2, I);
    if (sqlite3_step(Update) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
    sqlite3_reset(Update);
  }
  sqlite3_finalize(Update);
  if (sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Db));
  ReportUpdate("SQLite", Start, CpuStart);
  sqlite3_close(Db);
}

void AppendSqlite(const std::string& Folder, std::int32_t Count) {
  sqlite3* Db = nullptr;
  if (sqlite3_open((Folder + "/peer.db").c_str(), &Db) != SQLITE_OK)
    throw std::runtime_error("sqlite open");
  sqlite3_exec(Db, "PRAGMA synchronous=OFF; CREATE TABLE people(code INTEGER PRIMARY KEY, name TEXT);"
               "CREATE INDEX byname ON people(name); BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO people VALUES (?, ?)", -1, &Insert, nullptr);
  for (std::int32_t I = 1; I <= Count; ++I) {
    const std::string Name = NameOf(static_cast<std::uint32_t>(I));
    sqlite3_bind_int(Insert, 1, I);
    sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(Insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  if (sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Db));
  sqlite3_close(Db);
}

struct TMeasure {
  bool Ok = false;
  double Seconds = 0;
  double CpuSeconds = 0;  // user and system time of the child
  double PeakMiB = 0;
};

// Runs Body in a child process; its time and peak resident memory.
TMeasure InChild(const std::function<void()>& Body) {
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    try {
      Body();
    } catch (const ETarvelEngineError& E) {
      std::fprintf(stderr, "engine error %d: %s\n", static_cast<int>(E.ErrorCode), E.what());
      ::_exit(1);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s\n", E.what());
      ::_exit(1);
    }
    ::_exit(0);
  }
  int Status = 0;
  rusage Usage{};
  TMeasure Out;
  if (Pid < 0 || ::wait4(Pid, &Status, 0, &Usage) != Pid) return Out;
  Out.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Out.PeakMiB = static_cast<double>(Usage.ru_maxrss) / 1024.0;
  const auto seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  Out.CpuSeconds = seconds(Usage.ru_utime) + seconds(Usage.ru_stime);
  Out.Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  return Out;
}

}  // namespace

int main() {
  const bool Long = std::getenv("TARVEL_BENCH_BIG_TRANSACTION") != nullptr;
  std::vector<std::int32_t> Sizes =
      Long ? std::vector<std::int32_t>{1'000'000, 5'000'000}
           : std::vector<std::int32_t>{200'000, 1'000'000};
  if (const char* Text = std::getenv("TARVEL_BENCH_RECORDS")) Sizes = {std::atoi(Text)};
  if (const char* Text = std::getenv("TARVEL_BENCH_SPILL_MIB"))
    TBufferedFile::SetSpillBudget(std::int64_t{std::atoi(Text)} << 20);
  if (std::getenv("TARVEL_BENCH_IN_PROCESS") != nullptr) {
    for (const std::int32_t N : Sizes) {
      TBenchFolder Folder("bench-big-transaction");
      AppendOurs(Folder.PathText(), N);
    }
    return 0;
  }
  std::printf("One transaction appending N records (primary and one secondary index): peak "
              "resident memory of the process, wall-clock and CPU time (user + system)\n");
  std::printf("%10s  %10s %8s %8s  %10s %8s %8s\n", "N", "ours MiB", "ours s", "CPU s",
              "SQLite MiB", "SQLite s", "CPU s");
  std::fflush(stdout);  // the children print too
  const bool Update = std::getenv("TARVEL_BENCH_UPDATE") != nullptr;
  for (const std::int32_t N : Sizes) {
    TBenchFolder Folder("bench-big-transaction");
    const TMeasure Ours = InChild([&] {
      AppendOurs(Folder.PathText(), N);
      if (Update) UpdateOurs(Folder.PathText(), N);
    });
    const TMeasure Theirs = InChild([&] {
      AppendSqlite(Folder.Path(), N);
      if (Update) UpdateSqlite(Folder.Path(), N);
    });
    std::printf("%10d  %10.1f %8.1f %8.1f  %10.1f %8.1f %8.1f%s\n", N, Ours.PeakMiB,
                Ours.Seconds, Ours.CpuSeconds, Theirs.PeakMiB, Theirs.Seconds, Theirs.CpuSeconds,
                !Ours.Ok ? "  ours FAILED" : !Theirs.Ok ? "  SQLite FAILED" : "");
    std::fflush(stdout);
  }
  return 0;
}
