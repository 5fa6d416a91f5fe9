// Opening and closing every table of the demo company's data folder, as
// the program's data modules and the window tests do it many times: once
// through the table component (a fresh component per open, its fields made
// by the open and freed with it) and once through the engine cursor alone
// on one session. Each iteration opens and closes every table once.
//
// The demo company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/data/DemoCompany.h"
#include "engine/base/DataEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;

std::filesystem::path DataFolder() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / "tarvel-bench-table-open";
  if (!std::filesystem::exists(folder / "company.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string(), {});
    GetEngineInstance()->SetActive(false);
    std::ofstream(folder / "company.done") << "1\n";
  }
  return folder / "Empre001" / "Data";
}

std::string DataFolderText() {
  static const std::string text = [] {
    std::string out;
    os::PathTextFromNative(DataFolder().string() + "/", out);
    return out;
  }();
  return text;
}

// The data folder's tables (file names with their extension), sorted.
const std::vector<std::string>& Tables() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder())) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".dat") out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return names;
}

void BM_OpenCloseComponents(benchmark::State& State) {
  const std::string folder = DataFolderText();
  const std::vector<std::string>& tables = Tables();
  std::int64_t fields = 0;
  for (auto _ : State) {
    for (const std::string& name : tables) {
      TTarvelTable t(nullptr);
      t.SetDatabaseName(folder);
      t.SetTableName(name);
      t.Open();
      fields += t.FieldCount();
      t.Close();
    }
  }
  benchmark::DoNotOptimize(fields);
  State.counters["tables"] = static_cast<double>(tables.size());
}
BENCHMARK(BM_OpenCloseComponents)->Unit(benchmark::kMillisecond);

void BM_OpenCloseCursors(benchmark::State& State) {
  const std::vector<std::string>& tables = Tables();
  // One open through a component first, so that the engine runs with the
  // settings the components give it, as in the program.
  {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolderText());
    t.SetTableName(tables.front());
    t.Open();
  }
  TDataSession session(&GetDataEngine());
  TDataDirectory* directory =
      session.OpenDataDirectory("BenchOpen", DataFolderText(), false, false, true);
  std::int64_t bytes = 0;
  for (auto _ : State) {
    for (const std::string& name : tables) {
      TDataCursor c(directory, false);
      c.SetTableName(name);
      c.OpenCursor(false, false);
      bytes += c.RecordSize();
      c.CloseCursor(true);
    }
  }
  benchmark::DoNotOptimize(bytes);
  session.CloseDataDirectory(directory, true);
  State.counters["tables"] = static_cast<double>(tables.size());
}
BENCHMARK(BM_OpenCloseCursors)->Unit(benchmark::kMillisecond);

}  // namespace
