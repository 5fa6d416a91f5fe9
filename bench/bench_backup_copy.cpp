// The backup's copier against std::filesystem::copy_file on the same 40
// files, 256 MB in all, copied to a fixed folder in the same run. The
// counter "ratio" is the copier's time over copy_file's; it should stay at
// most 1.5.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance/core/DiskCopier.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvel::maintenance;

constexpr int kFiles = 40;
constexpr std::size_t kFileBytes = 256u * 1024 * 1024 / kFiles;

class TSilent : public ICopyProgress {
 public:
  TAnswer Confirm(const std::string&, TQuestion) override { return TAnswer::Ok; }
  void Inform(const std::string&) override {}
  void Warn(const std::string&) override {}
};

fs::path Root() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp") / ("tarvel-bench-backup-" + std::to_string(::getpid()));
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BackupVsCopyFile(benchmark::State& state) {
  const fs::path root = Root(), source = root / "src", byCopy = root / "copy", byBackup = root / "backup";
  fs::create_directories(source);
  std::string bytes(kFileBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
  std::vector<TFileRow> rows;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    std::ofstream(source / name, std::ios::binary) << bytes;
    rows.push_back({name, true});
  }
  double copyTotal = 0, backupTotal = 0;
  // Each side starts with the disk written back (no writes of the other
  // side pending), and they take turns going first.
  auto byCopyFile = [&] {
    ::sync();
    copyTotal += Seconds([&] {
      for (const TFileRow& r : rows) fs::copy_file(source / r.Name, byCopy / r.Name);
    });
  };
  auto byCopier = [&] {
    ::sync();
    backupTotal += Seconds([&] {
      TSilent view;
      TDiskCopier copier(view);
      copier.DirOrigen = source.string() + "/";
      copier.DirDestino = byBackup.string() + "/";
      copier.ArchivosOrigen = rows;
      copier.Run();
    });
  };
  int turn = 0;
  for (auto _ : state) {
    fs::remove_all(byCopy), fs::remove_all(byBackup);
    fs::create_directories(byCopy), fs::create_directories(byBackup);
    if (turn++ % 2 == 0) {
      byCopyFile();
      byCopier();
    } else {
      byCopier();
      byCopyFile();
    }
  }
  state.counters["copy_file_s"] = copyTotal / static_cast<double>(state.iterations());
  state.counters["backup_s"] = backupTotal / static_cast<double>(state.iterations());
  state.counters["ratio"] = backupTotal / copyTotal;
  fs::remove_all(root);
}
BENCHMARK(BM_BackupVsCopyFile)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
