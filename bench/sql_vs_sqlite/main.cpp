// The same SQL workloads on this engine and on SQLite, in one run.
//
// Every statement text is generated before the timing from a fixed seed.
// Each repetition gives each engine fresh files in one folder and runs the
// whole chain of workloads on it, the engines taking turns to go first;
// each workload's time is the median of the repetitions. The results of
// every timed statement and the tables a workload changed are summed
// (ResultChecksum.h) and compared between the engines: a workload whose
// sums differ, or that fails, gets no ratio.
//
// Environment:
//   TARVEL_SQL_BENCH_SCALE     multiplies every count (default 1)
//   TARVEL_SQL_BENCH_REPS      repetitions (default 3)
//   TARVEL_SQL_BENCH_DIR       the folder for the files (default: a new one
//                              under the temporary folder, removed after)
//   TARVEL_SQL_BENCH_ENGINE    "ours" or "sqlite": run that engine only
//   TARVEL_SQL_BENCH_LAST      runs the chain up to that workload only
//   TARVEL_SQL_BENCH_ONLY      workload numbers, separated by commas: only
//                              those are timed and shown; the others still
//                              run their setup and every statement that is
//                              not a SELECT (the chain's tables and indexes
//                              stay as they would be), untimed
//   TARVEL_SQL_BENCH_RESULTS   "disk": our canned results go to a folder
//                              beside the data instead of the in-memory
//                              database
//   TARVEL_SQL_BENCH_SHOW      a workload's number: prints the statements
//                              and result rows of its first timed
//                              statements (to see why sums differ)
//   TARVEL_SQL_BENCH_KEEP_OPEN  "1": shared tables stay open between statements
//   TARVEL_SQL_BENCH_CLOCK     "cpu": times are the process's CPU time
//                              (user and system) instead of wall-clock
//                              time, steadier on a shared machine
//   TARVEL_SQL_BENCH_ESCALATION  the engine's RecordLockEscalation (record
//                              locks on one table before a transaction holds
//                              its whole lock range; default: the engine's)
//   TARVEL_SQL_BENCH_PERF_CTL  a perf control FIFO (perf record -D -1
//   TARVEL_SQL_BENCH_PERF_WORKLOAD   --control fifo:CTL,ACK): profiling is
//   TARVEL_SQL_BENCH_PERF_ACK  enabled around the timed part of that
//                              workload (its number in the table) only

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sql_vs_sqlite/EngineAdapters.h"
#include "bench/sql_vs_sqlite/ResultChecksum.h"
#include "bench/sql_vs_sqlite/Workloads.h"
#include "engine/base/DataEngine.h"

namespace tarvel::sqlbench {
namespace {

constexpr std::uint64_t kSeed = 20261213;

struct TRun {
  double Milliseconds = 0;
  std::uint64_t Results = 0;
  std::uint64_t Tables = 0;
  std::string Error;
};

std::string EnvText(const char* Name, const char* Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? value : Default;
}

// Enables and disables a perf session around one workload's timed part.
class TProfilerSwitch {
 public:
  TProfilerSwitch() {
    const std::string fifo = EnvText("TARVEL_SQL_BENCH_PERF_CTL", "");
    FWorkload = std::atoi(EnvText("TARVEL_SQL_BENCH_PERF_WORKLOAD", "0").c_str());
    const std::string ack = EnvText("TARVEL_SQL_BENCH_PERF_ACK", "");
    if (!fifo.empty() && FWorkload > 0) FHandle = ::open(fifo.c_str(), O_WRONLY);
    if (FHandle >= 0 && !ack.empty()) FAck = ::open(ack.c_str(), O_RDONLY);
  }
  ~TProfilerSwitch() {
    if (FHandle >= 0) ::close(FHandle);
    if (FAck >= 0) ::close(FAck);
  }
  void Set(int Workload, bool On) {
    if (FHandle < 0 || Workload != FWorkload) return;
    const char* command = On ? "enable\n" : "disable\n";
    [[maybe_unused]] const auto written = ::write(FHandle, command, std::strlen(command));
    // perf answers "ack" once the command took effect.
    char reply[5];
    if (FAck >= 0) [[maybe_unused]] const auto read = ::read(FAck, reply, sizeof(reply));
  }

 private:
  int FHandle = -1;
  int FAck = -1;
  int FWorkload = 0;
};

// Milliseconds on the clock the run measures with: the process's CPU time
// (both engines run in this process, on this thread) or the wall clock.
double ClockMilliseconds(bool CpuTime) {
  if (CpuTime) {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsQuery(const TStatement& Statement) { return Statement.Ours.rfind("SELECT ", 0) == 0; }

// Runs a workload's timed statements, summing their results. A function of
// its own, kept out of line, so that an instruction count can be limited to
// it (valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*RunTimedStatements*').
[[gnu::noinline]] void RunTimedStatements(TEngineAdapter& Engine, const TWorkload& Workload,
                                          bool Show, TWorkloadChecksum& Results) {
  const bool ours = std::string(Engine.Name()) == "ours";
  for (std::size_t i = 0; i < Workload.Timed.size(); ++i) {
    const TStatement& s = Workload.Timed[i];
    TStatementChecksum rows;
    std::string trace;
    if (Show && i < 3) rows.SetTrace(&trace);
    const std::int64_t changed = Engine.Execute(ours ? s.Ours : s.Theirs, rows);
    Results.Add(i, rows, s.ChangesData, changed);
    if (Show && i < 3)
      std::printf("%s: %s\n%s(%lld changed)\n", Engine.Name(), (ours ? s.Ours : s.Theirs).c_str(),
                  trace.c_str(), static_cast<long long>(changed));
  }
}

std::vector<TRun> RunChain(TEngineAdapter& Engine, const std::vector<TWorkload>& Workloads,
                           const std::vector<bool>& Selected, const std::filesystem::path& Folder,
                           TProfilerSwitch& Profiler) {
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder);
  std::vector<TRun> runs(Workloads.size());
  const bool ours = std::string(Engine.Name()) == "ours";
  const std::size_t show =
      static_cast<std::size_t>(std::atoi(EnvText("TARVEL_SQL_BENCH_SHOW", "0").c_str()));
  Engine.Open(Folder.string());
  for (std::size_t n = 0; n < Workloads.size(); ++n) {
    const TWorkload& w = Workloads[n];
    TRun& run = runs[n];
    try {
      TStatementChecksum ignored;
      for (const TStatement& s : w.Setup) Engine.Execute(ours ? s.Ours : s.Theirs, ignored);
      if (!Selected[n]) {
        for (const TStatement& s : w.Timed)
          if (!IsQuery(s)) Engine.Execute(ours ? s.Ours : s.Theirs, ignored);
        continue;
      }
      TWorkloadChecksum results;
      Profiler.Set(static_cast<int>(n + 1), true);
      const bool cpu = EnvText("TARVEL_SQL_BENCH_CLOCK", "") == "cpu";
      const double start = ClockMilliseconds(cpu);
      RunTimedStatements(Engine, w, show == n + 1, results);
      const double stop = ClockMilliseconds(cpu);
      Profiler.Set(static_cast<int>(n + 1), false);
      run.Milliseconds = stop - start;
      run.Results = results.Value();
      TWorkloadChecksum tables;
      for (std::size_t t = 0; t < w.TouchedTables.size(); ++t) {
        TStatementChecksum rows;
        Engine.Execute("SELECT * FROM " + w.TouchedTables[t], rows);
        tables.Add(t, rows, false, 0);
      }
      run.Tables = tables.Value();
    } catch (const std::exception& e) {
      Profiler.Set(static_cast<int>(n + 1), false);
      run.Error = e.what();
    }
  }
  Engine.Close();
  std::filesystem::remove_all(Folder);
  return runs;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t m = Values.size() / 2;
  return Values.size() % 2 == 1 ? Values[m] : (Values[m - 1] + Values[m]) / 2;
}

int Main() {
  const double scale = std::atof(EnvText("TARVEL_SQL_BENCH_SCALE", "1").c_str());
  const int repetitions = std::max(1, std::atoi(EnvText("TARVEL_SQL_BENCH_REPS", "3").c_str()));
  const std::string only = EnvText("TARVEL_SQL_BENCH_ENGINE", "");
  const std::string dirSetting = EnvText("TARVEL_SQL_BENCH_DIR", "");
  if (scale <= 0) {
    std::fprintf(stderr, "TARVEL_SQL_BENCH_SCALE must be above 0\n");
    return 2;
  }
  const std::filesystem::path folder =
      !dirSetting.empty() ? std::filesystem::path(dirSetting)
                          : std::filesystem::temp_directory_path() /
                                ("tarvel-sql-bench-" + std::to_string(::getpid()));

  TDataEngine& engine = GetDataEngine();
  engine.Initialize("tarvel.lck");
  const std::string escalation = EnvText("TARVEL_SQL_BENCH_ESCALATION", "");
  if (!escalation.empty()) engine.RecordLockEscalation = std::atoi(escalation.c_str());
  // The peer's page cache: the buffers of the tables the chain keeps.
  const std::int64_t cacheKiB =
      (static_cast<std::int64_t>(engine.MaxDataBufferSize) + engine.MaxIndexBufferSize +
       engine.MaxBlobBufferSize) *
      kTablesOpenAtOnce / 1024;

  std::vector<TWorkload> workloads = BuildWorkloads(scale, kSeed);
  const std::size_t last =
      static_cast<std::size_t>(std::atoi(EnvText("TARVEL_SQL_BENCH_LAST", "0").c_str()));
  if (last > 0 && last < workloads.size()) workloads.resize(last);
  std::vector<bool> selected(workloads.size(), true);
  const std::string onlyList = EnvText("TARVEL_SQL_BENCH_ONLY", "");
  if (!onlyList.empty()) {
    selected.assign(workloads.size(), false);
    for (std::size_t at = 0; at < onlyList.size();) {
      const std::size_t comma = std::min(onlyList.find(',', at), onlyList.size());
      const std::size_t number =
          static_cast<std::size_t>(std::atoi(onlyList.substr(at, comma - at).c_str()));
      if (number >= 1 && number <= workloads.size()) selected[number - 1] = true;
      at = comma + 1;
    }
  }
  std::unique_ptr<TEngineAdapter> ours = MakeOurEngine();
  std::unique_ptr<TEngineAdapter> theirs = MakeSqliteEngine(cacheKiB);
  std::vector<TEngineAdapter*> engines;
  if (only != "sqlite") engines.push_back(ours.get());
  if (only != "ours") engines.push_back(theirs.get());
  std::printf("SQL workloads, this engine against SQLite %s: scale %g, %d repetitions, "
              "SQLite cache %lld KiB, synchronous=OFF, %s time\n",
              sqlite3_libversion(), scale, repetitions, static_cast<long long>(cacheKiB),
              EnvText("TARVEL_SQL_BENCH_CLOCK", "") == "cpu" ? "CPU" : "wall-clock");
  std::fflush(stdout);

  TProfilerSwitch profiler;
  // runs[engine][repetition][workload]
  std::vector<std::vector<std::vector<TRun>>> runs(engines.size());
  for (int r = 0; r < repetitions; ++r) {
    for (std::size_t k = 0; k < engines.size(); ++k) {
      const std::size_t e = r % 2 == 0 ? k : engines.size() - 1 - k;
      runs[e].push_back(RunChain(*engines[e], workloads, selected, folder / engines[e]->Name(), profiler));
    }
  }
  std::filesystem::remove_all(folder);

  std::printf("\n%3s  %-44s %8s %11s %11s %7s\n", "#", "workload", "rows",
              engines.size() == 2 ? "SQLite ms" : "", engines.size() == 2 ? "ours ms" : "ms",
              "ratio");
  double logSum = 0;
  int ratios = 0, failed = 0, aboveTwo = 0;
  for (std::size_t n = 0; n < workloads.size(); ++n) {
    if (!selected[n]) continue;
    std::vector<double> times[2];
    std::string problem;
    for (std::size_t e = 0; e < engines.size(); ++e)
      for (int r = 0; r < repetitions; ++r) {
        const TRun& run = runs[e][r][n];
        if (!run.Error.empty() && problem.empty())
          problem = std::string(engines[e]->Name()) + ": " + run.Error;
        times[e].push_back(run.Milliseconds);
        if (engines.size() == 2 && e == 1 && problem.empty() &&
            (run.Results != runs[0][r][n].Results || run.Tables != runs[0][r][n].Tables))
          problem = run.Results != runs[0][r][n].Results ? "result checksums differ"
                                                         : "table checksums differ";
      }
    const TWorkload& w = workloads[n];
    if (engines.size() == 1) {
      std::printf("%3zu  %-44s %8lld %11s %11.1f %7s  %s\n", n + 1, w.Title.c_str(),
                  static_cast<long long>(w.Rows), "", Median(times[0]), "", problem.c_str());
      continue;
    }
    // engines[0] is ours, engines[1] SQLite.
    const double oursMs = Median(times[0]);
    const double theirsMs = Median(times[1]);
    if (!problem.empty()) {
      ++failed;
      std::printf("%3zu  %-44s %8lld %11.1f %11.1f %7s  FAILED: %s\n", n + 1, w.Title.c_str(),
                  static_cast<long long>(w.Rows), theirsMs, oursMs, "-", problem.c_str());
      continue;
    }
    const double ratio = oursMs / std::max(theirsMs, 1e-3);
    logSum += std::log(ratio);
    ++ratios;
    if (ratio > 2.0) ++aboveTwo;
    std::printf("%3zu  %-44s %8lld %11.1f %11.1f %7.2f\n", n + 1, w.Title.c_str(),
                static_cast<long long>(w.Rows), theirsMs, oursMs, ratio);
  }
  if (engines.size() == 2) {
    const double mean = ratios > 0 ? std::exp(logSum / ratios) : 0;
    std::printf("\ngeometric mean of the ratios (ours / SQLite): %.2f over %d workloads; "
                "%d above 2.0; %d failed\n",
                mean, ratios, aboveTwo, failed);
  }
  return failed > 0 ? 1 : 0;
}

}  // namespace
}  // namespace tarvel::sqlbench

int main() {
  try {
    return tarvel::sqlbench::Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sql_vs_sqlite: %s\n", e.what());
    return 2;
  }
}
