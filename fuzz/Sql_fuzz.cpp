// SQL statement texts, prepared and run on a tiny folder: one table t
// (a INTEGER, b VARCHAR(20), c MEMO) of three rows, made afresh (a new
// folder) after every statement that may have changed it.
//
// Input: the statement text (cut at 16 KB). Every outcome is an engine
// error or a result; the result of a SELECT is read to its end. The memory
// a run may use is the fuzzer's limit (-rss_limit_mb, -malloc_limit_mb).
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/base/DataEngine.h"
#include "engine/sql/QueryStatement.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/PathText.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

constexpr std::size_t kMaxStatementText = 16 * 1024;

const char* const kMakeTable[] = {
    "CREATE TABLE t (a INTEGER, b VARCHAR(20), c MEMO, PRIMARY KEY (a))",
    "INSERT INTO t VALUES (1, 'uno', 'primera nota')",
    "INSERT INTO t VALUES (2, NULL, NULL)",
    "INSERT INTO t VALUES (3, 'tres', 'tercera')",
};

class TFuzzFolder {
 public:
  TFuzzFolder() : FSession(&GetDataEngine()) {}
  ~TFuzzFolder() { Close(); }

  // A new folder holding only the table t.
  void Make() {
    Close();
    // In the process's scratch folder: in memory where the machine has it.
    std::string pattern = ScratchFolder() + "/sql-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Finding("no temporary folder");
    FFolder = pattern;
    std::string pathText;
    if (!os::PathTextFromNative(FFolder, pathText)) Finding("no path text");
    FDirectory = FSession.OpenDataDirectory("Fuzz", pathText, false, false, true);
    for (const char* sql : kMakeTable) {
      if (EngineErrorOf([&] { Run(sql); }) != "") Finding(std::string("cannot run ") + sql);
    }
    FRan = false;
    FFiles = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(FFolder, ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
      ++FFiles;
  }

  void Close() {
    if (FDirectory != nullptr) FSession.CloseDataDirectory(FDirectory, true);
    FDirectory = nullptr;
    if (!FFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(FFolder, ignored);
      FFolder.clear();
    }
  }

  // Prepares and runs Sql. Changed() tells afterwards whether it may have
  // changed the folder: it ran and was no SELECT, or the folder holds other
  // files than before (SELECT ... INTO).
  void Run(const std::string& Sql) {
    FRan = false;
    auto statement = std::make_unique<TQueryStatement>(FDirectory);
    statement->PrepareStatement(Sql, 1, 1);
    FRan = true;
    FSelect = statement->StatementType() == qtSelect;
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
    if (result != nullptr) {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(result->RecordSize()) + 1, 0);
      result->SetToBegin();
      for (int n = 0; n < 100000 && result->GetNextRecord(row.data()) == 0; ++n) {
      }
    }
  }

  bool Changed() const {
    if (!FRan) return false;
    if (!FSelect) return true;
    std::error_code ignored;
    std::size_t files = 0;
    for (auto it = std::filesystem::directory_iterator(FFolder, ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
      ++files;
    return files != FFiles;
  }

 private:
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::string FFolder;
  std::size_t FFiles = 0;
  bool FRan = false;
  bool FSelect = false;
};

TFuzzFolder* gFolder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  gFolder = new TFuzzFolder();
  gFolder->Make();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string sql(reinterpret_cast<const char*>(Bytes),
                        std::min(Size, kMaxStatementText));
  RaisesEngineError([&] { gFolder->Run(sql); });
  if (gFolder->Changed()) gFolder->Make();
  return 0;
}
