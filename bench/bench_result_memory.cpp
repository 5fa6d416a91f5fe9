// Memory of a canned SELECT result: a table of rows with BLOBs in a folder
// on disk, read whole by a SELECT whose result is sorted into a temporary
// table in the session's private folder (also on disk). The rows go to the
// result table as they are read, so the process's peak resident memory
// during the SELECT is bounded by the engine's buffer caches
// (MaxDataBufferSize/Count, MaxIndexBufferSize/Count,
// MaxBlobBufferSize/Count), not by the size of the result.
//
// Counters: PeakRSS_MB (the peak during the SELECT alone: the peak is
// reset through /proc/self/clear_refs first), RSSBefore_MB, Rows, and
// BlobMB (the BLOB bytes of the result).
//
// Environment:
//   TARVEL_RESULT_MEMORY_ROWS   rows of the table (default 20,000; the
//                               long form is 5,000,000)
//   TARVEL_RESULT_MEMORY_BLOB   bytes of each row's BLOB (default 200)
//   TARVEL_RESULT_MEMORY_DIR    the folder for the files (default: a new
//                               one under the temporary folder, removed
//                               after)
//   TARVEL_RESULT_MEMORY_KEEP   1: a table left in TARVEL_RESULT_MEMORY_DIR
//                               by an earlier run is read again, not
//                               filled (to profile the SELECT alone)
//   TARVEL_RESULT_MEMORY_SQL    another statement to measure (its row count
//                               is not checked)
//   TARVEL_RESULT_MEMORY_BUFFERS  the most buffers of each table cache
//                               (MaxDataBufferCount, MaxIndexBufferCount,
//                               MaxBlobBufferCount; default: the engine's)

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;

std::int64_t EnvNumber(const char* Name, std::int64_t Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != 0 ? std::strtoll(text, nullptr, 10) : Default;
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when absent.
std::int64_t StatusKilobytes(const std::string& Key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(Key + ":", 0) == 0) return std::strtoll(line.c_str() + Key.size() + 1, nullptr, 10);
  return -1;
}

// Resets the peak resident memory to the present one (Linux 4.0 on).
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear);
}

std::string PathText(const std::filesystem::path& Path) {
  std::string text;
  if (!os::PathTextFromNative(Path.string(), text)) throw std::runtime_error("no path text");
  return text;
}

class TBlobTable {
 public:
  TBlobTable() : FSession(&GetDataEngine()) {
    TDataEngine& engine = GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("tarvel.lck");
    if (const std::int64_t buffers = EnvNumber("TARVEL_RESULT_MEMORY_BUFFERS", 0); buffers > 0) {
      engine.MaxDataBufferCount = static_cast<std::int32_t>(buffers);
      engine.MaxIndexBufferCount = static_cast<std::int32_t>(buffers);
      engine.MaxBlobBufferCount = static_cast<std::int32_t>(buffers);
    }
    FRows = EnvNumber("TARVEL_RESULT_MEMORY_ROWS", 20'000);
    FBlobBytes = EnvNumber("TARVEL_RESULT_MEMORY_BLOB", 200);
    if (const char* dir = std::getenv("TARVEL_RESULT_MEMORY_DIR"); dir != nullptr && *dir != 0) {
      FFolder = dir;
      FKeep = EnvNumber("TARVEL_RESULT_MEMORY_KEEP", 0) != 0;
    } else {
      std::string pattern = (std::filesystem::temp_directory_path() / "result-memory-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
      FFolder = pattern;
      FRemove = true;
    }
    std::filesystem::create_directories(FFolder / "data");
    std::filesystem::create_directories(FFolder / "private");
    FSession.SetPrivateDirectory(PathText(FFolder / "private"));
    FDirectory = FSession.OpenDataDirectory("Bench", PathText(FFolder / "data"), false, false, true);
    if (!FKeep || !std::filesystem::exists(FFolder / "data" / "src.dat")) Fill();
    // The filling's freed heap goes back to the system, so that the
    // resident size before the SELECT is not the filling's.
    malloc_trim(0);
  }
  ~TBlobTable() {
    FSession.CloseDataDirectory(FDirectory, true);
    if (FRemove) {
      std::error_code ignored;
      std::filesystem::remove_all(FFolder, ignored);
    }
  }

  std::int64_t Rows() const { return FRows; }
  std::int64_t BlobBytes() const { return FBlobBytes; }

  // The whole table, sorted into the result by a column without an index.
  std::int32_t Select() {
    TQueryStatement statement(FDirectory);
    statement.SetMaxNumOfRows(-1);
    const char* sql = std::getenv("TARVEL_RESULT_MEMORY_SQL");
    statement.PrepareStatement(sql != nullptr && *sql != 0 ? sql
                                                           : "SELECT Id, K, Body FROM src ORDER BY K DESC, Id");
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return statement.RowsAffected();
  }

 private:
  static TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type,
                                std::uint8_t SubType = 0) {
    TFieldDefinition field{};
    field.FieldNum = Number;
    SetShortString(field.FieldName, kMaxFieldNameLength, Name);
    field.DataType = Type;
    field.SubType = SubType;
    return field;
  }

  void Fill() {
    std::vector<TFieldDefinition> fields = {Field(1, "Id", dtInteger), Field(2, "K", dtInteger),
                                            Field(3, "Body", dtBlob, stMemo)};
    TIndexDefinitions indexes{};
    TDataCursor cursor(FDirectory, false);
    cursor.SetTableName("src");
    cursor.SetExclusive(true);
    cursor.CreateTable(0, 1, 0, false, {}, {}, 4096, 512, -1, TTextIndexParams{}, true,
                       static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(),
                       true);
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    std::string body(static_cast<std::size_t>(FBlobBytes), 'x');
    for (std::int64_t row = 1; row <= FRows; ++row) {
      const auto id = static_cast<std::int32_t>(row);
      const std::int32_t k = static_cast<std::int32_t>((row * 7919) % 100'003);
      const std::string number = std::to_string(row);
      body.replace(0, std::min(number.size(), body.size()), number.substr(0, body.size()));
      cursor.InitRecord(buffer.data());
      cursor.PutField(1, buffer.data(), &id, false, false);
      cursor.PutField(2, buffer.data(), &k, false, false);
      std::int32_t size = 0;
      cursor.OpenBlob(3, buffer.data(), 2, false, false, size, false);
      cursor.PutBlob(3, buffer.data(), 0, body.data(), static_cast<std::int32_t>(body.size()), false);
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
      cursor.FreeAllBlobs(true, false);
    }
    cursor.CloseCursor(false);
  }

  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::filesystem::path FFolder;
  bool FRemove = false;
  bool FKeep = false;
  std::int64_t FRows = 0;
  std::int64_t FBlobBytes = 0;
};

void BM_SelectWithBlobs_PeakMemory(benchmark::State& State) {
  TBlobTable table;
  for (auto _ : State) {
    const double before = static_cast<double>(StatusKilobytes("VmRSS")) / 1024;
    if (!ResetPeak()) State.SkipWithError("the peak resident memory cannot be reset");
    const std::int32_t rows = table.Select();
    const double peak = static_cast<double>(StatusKilobytes("VmHWM")) / 1024;
    const char* sql = std::getenv("TARVEL_RESULT_MEMORY_SQL");
    if ((sql == nullptr || *sql == 0) && rows != table.Rows()) State.SkipWithError("row count differs");
    State.counters["Rows"] = rows;
    State.counters["RSSBefore_MB"] = before;
    State.counters["PeakRSS_MB"] = peak;
    State.counters["BlobMB"] =
        static_cast<double>(table.Rows()) * static_cast<double>(table.BlobBytes()) / (1024 * 1024);
  }
}

BENCHMARK(BM_SelectWithBlobs_PeakMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
