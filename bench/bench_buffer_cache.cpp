// Buffer cache against the operating system's page cache.
//
//   CachedRead/*   random reads of pages that are all in the cache, through
//                  GetBuffer + copy-out + PutBuffer, against pread of the
//                  same pages of a file that is in the page cache
//   Flush/*        runs of adjacent dirty pages written by FlushBuffers (one
//                  write per run) against one pwrite per page
//
// After the runs the two ratios (pread / cache and per-page / flushed) are
// printed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/files/BufferedFile.h"
#include "engine/base/DataEngine.h"

namespace {

using namespace tarvel;

// Times two paths over one temporary file: the pages go either through a TBufferedFile or straight
// to pread and pwrite at the same offsets. Data() owns the file and the shuffled page order, so
// both read benchmarks visit the same pages in the same sequence. TBenchFile supplies the
// transfers and fixed sizes the buffer layer asks for. TRatioReporter collects the times as the
// benchmarks run, and main divides them afterwards, so the ratios depend on the whole run having
// finished.
constexpr std::int32_t kPageSize = 4096;
constexpr std::int32_t kPages = 2048;  // 8 MB
// Page n, counted from 1, starts at kHeader + (n - 1) * kPageSize; page 3 is at 512 + 8192 = 8704.
// The raw benchmarks compute this themselves and must agree with HeaderSize().
constexpr std::int64_t kHeader = 512;
constexpr std::int32_t kRun = 64;  // pages per dirty run

class TBenchOwner : public TBufferedFileOwner {
 public:
  std::string ProperTableName() const override { return "bench"; }
  std::string ProperDataDirectoryName() const override { return "bench"; }
  bool InTransaction() const override { return false; }
  bool WrittenTo() const override { return true; }
  void SetWrittenTo(bool) override {}
  bool ForceBufferFlush() const override { return false; }
  bool ReadLockForCacheMiss(TDataCursor*) override { return false; }
  void DoLog(TDataCursor*, const std::string&) override {}
};

// A buffered file whose transfers are pread / pwrite on one descriptor.
class TBenchFile : public TBufferedFile {
 public:
  TBenchFile(TBenchOwner* owner, int fd) : TBufferedFile(owner), FFd(fd) {}
  std::unique_ptr<TBuffer> CreateBufferObject() override { return std::make_unique<TBuffer>(this); }
  void RaiseCorruptError() override { GetDataEngine().RaiseError(TARVEL_FILECORRUPT, "bench"); }
  void CheckSizeLimit() override {}
  void IncrementNextEnding() override { ++FBlocksUsed; }
  // As many buffers as the file has pages, so the whole file fits; the miss check in
  // CachedRead_BufferedFile relies on it.
  std::int32_t CalculateBufferCount() override { return kPages; }
  std::int32_t CalculateReadAheadBuffers() override { return 1; }
  std::int32_t IOBlockSize() const override { return kPageSize; }
  std::int32_t BufferSize() const override { return kPageSize; }
  std::int64_t HeaderSize() const override { return kHeader; }
  std::int32_t IOBlocksUsed() const override { return FBlocksUsed; }
  std::int32_t LastUpdateStamp() const override { return 0; }
  std::int32_t MRUBuffers() const override { return 2; }
  std::int32_t BufferExpand() const override { return 4; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  void CheckHeader() override {}
  bool RepairHeader(TDataCursor*, bool) override { return true; }
  bool CheckForChanges() override { return false; }

  // Starts at the full file size, because the pages already exist on disk when a TBenchFile is
  // made.
  std::int32_t FBlocksUsed = kPages;

 protected:
  std::int32_t ReadFileBlocks(std::int64_t Position, std::uint8_t* Buffer,
                              std::int32_t NumBytes) override {
    // The pread result is passed on unchanged: a short count at the end of the file, -1 on
    // failure.
    return static_cast<std::int32_t>(pread(FFd, Buffer, NumBytes, Position));
  }
  void WriteFileBlocks(std::int64_t Position, const std::uint8_t* Buffer, std::int32_t NumBytes,
                       TTransferBytes*) override {
    // A partial write counts as a failure too, not only a -1.
    if (pwrite(FFd, Buffer, NumBytes, Position) != NumBytes)
      GetDataEngine().RaiseError(TARVEL_WRITEERR, "bench");
  }
  void TruncateFileAt(std::int64_t) override {}

 private:
  int FFd;
};

// One file of kPages pages, kept in the page cache by a first full read.
struct TBenchData {
  TBenchData() {
    const char* dir = std::getenv("TARVEL_TEST_TMP");
    Path = std::string(dir != nullptr ? dir : "/tmp") + "/bench_buffer_cache_XXXXXX";
    // mkstemp replaces the XXXXXX inside Path, so Path then holds the real name that the
    // destructor unlinks.
    Fd = mkstemp(Path.data());
    std::vector<std::uint8_t> page(kPageSize);
    for (std::int32_t n = 0; n < kPages; ++n) {
      // The fill byte repeats every 256 pages: n = 0 and n = 256 both give 0. Writing the pages
      // also leaves them in the page cache.
      std::memset(page.data(), n & 0xFF, page.size());
      (void)!pwrite(Fd, page.data(), page.size(), kHeader + std::int64_t{n} * kPageSize);
    }
    std::mt19937 random(42);
    // The fixed seed gives the same order in every run. There are 65536 entries, a power of two,
    // so readers can wrap with & 0xFFFF; the + 1 makes the numbers 1 to 2048.
    for (int i = 0; i < 1 << 16; ++i) Order.push_back(static_cast<std::int32_t>(random() % kPages) + 1);
  }
  ~TBenchData() {
    close(Fd);
    unlink(Path.c_str());
  }
  std::string Path;
  int Fd = -1;
  std::vector<std::int32_t> Order;
};

// Built on the first call and destroyed at program exit, which removes the file.
TBenchData& Data() {
  static TBenchData data;
  return data;
}

void CachedRead_BufferedFile(benchmark::State& state) {
  TBenchOwner owner;
  TBenchFile file(&owner, Data().Fd);
  file.InitializeBuffers();
  std::vector<std::uint8_t> out(kPageSize);
  TBuffer* buffer = nullptr;
  for (std::int32_t n = 1; n <= kPages; ++n) {  // warm: every page cached
    file.GetBuffer(nullptr, 0, n, false, 0, buffer);
    file.PutBuffer(buffer);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const std::int32_t n = Data().Order[i++ & 0xFFFF];
    file.GetBuffer(nullptr, 0, n, false, 0, buffer);
    // The copy is made before PutBuffer, while the buffer is still held.
    std::memcpy(out.data(), buffer->Buffer(), kPageSize);
    file.PutBuffer(buffer);
    benchmark::DoNotOptimize(out.data());
  }
  // The warm loop accounts for one miss per page, so a higher count means a timed read went to the
  // file. The error keeps this run out of the ratios.
  if (file.CacheMisses() != kPages) state.SkipWithError("pages left the cache");
}
BENCHMARK(CachedRead_BufferedFile);

void CachedRead_Pread(benchmark::State& state) {
  std::vector<std::uint8_t> out(kPageSize);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::int32_t n = Data().Order[i++ & 0xFFFF];
    if (pread(Data().Fd, out.data(), kPageSize, kHeader + std::int64_t{n - 1} * kPageSize) !=
        kPageSize)
      state.SkipWithError("short read");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(CachedRead_Pread);

// Per iteration: kRun adjacent pages changed and written.
void Flush_BufferedFileRuns(benchmark::State& state) {
  TBenchOwner owner;
  TBenchFile file(&owner, Data().Fd);
  file.InitializeBuffers();
  TBuffer* buffer = nullptr;
  std::int32_t first = 1;
  for (auto _ : state) {
    for (std::int32_t n = first; n < first + kRun; ++n) {
      file.GetBuffer(nullptr, 0, n, false, 0, buffer);
      // Flipping one bit makes the page differ from its last written state on every pass.
      buffer->Buffer()[0] ^= 1;
      buffer->SetIsDirty(true);
      file.PutBuffer(buffer);
    }
    file.FlushBuffers();
    // first goes 1, 65, up to 1985; then 1985 + 64 = 2049 exceeds kPages and it returns to 1. No
    // run passes the end because kPages is a multiple of kRun.
    first = first + kRun > kPages ? 1 : first + kRun;
  }
  // Items are pages, as in Flush_PwritePerPage, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(Flush_BufferedFileRuns);

void Flush_PwritePerPage(benchmark::State& state) {
  // The pages stay in memory, so the loop times the writes without any reads.
  std::vector<std::vector<std::uint8_t>> pages(kPages, std::vector<std::uint8_t>(kPageSize));
  std::int32_t first = 1;
  for (auto _ : state) {
    for (std::int32_t n = first; n < first + kRun; ++n) {
      auto& page = pages[n - 1];
      page[0] ^= 1;
      if (pwrite(Data().Fd, page.data(), kPageSize, kHeader + std::int64_t{n - 1} * kPageSize) !=
          kPageSize)
        state.SkipWithError("short write");
    }
    first = first + kRun > kPages ? 1 : first + kRun;
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(Flush_PwritePerPage);

// Keeps each benchmark's time per iteration for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Above 1 means the first named benchmark is slower: 300 against 150 gives 2.00. A benchmark
  // that was filtered out or failed has no entry, and the result is then 0.00.
  auto ratio = [&](const char* slow, const char* fast) {
    const auto s = reporter.Times.find(slow), f = reporter.Times.find(fast);
    if (s == reporter.Times.end() || f == reporter.Times.end() || f->second <= 0) return 0.0;
    return s->second / f->second;
  };
  std::printf("ratio cached read:  pread / TBufferedFile          = %.2f\n",
              ratio("CachedRead_Pread", "CachedRead_BufferedFile"));
  std::printf("ratio dirty flush:  pwrite per page / run flushes = %.2f\n",
              ratio("Flush_PwritePerPage", "Flush_BufferedFileRuns"));
  benchmark::Shutdown();
  return 0;
}
