#pragma once
// Shared pieces of the benchmarks that put a second process on a folder:
// a fresh folder for the run, the second process itself, and a reporter
// that keeps each run's real time so that main can print ratios.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/os/PathText.h"

namespace tarvel::bench {

// A fresh folder under $TARVEL_TEST_TMP (or /tmp), removed at the end.
class TBenchFolder {
 public:
  explicit TBenchFolder(const std::string& Prefix) {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string pattern = (base / (Prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    FPath = pattern;
    if (!os::PathTextFromNative(FPath, FPathText)) throw std::runtime_error("path text");
  }
  ~TBenchFolder() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }
  // The folder as an engine path text.
  const std::string& PathText() const { return FPathText; }

 private:
  std::string FPath;
  std::string FPathText;
};

// A second process, killed when the object goes. It is forked before the
// measuring side opens anything, so that each has its own descriptors (and
// so its own locks). Body gets the write end of a pipe on which it signals
// that it is ready (Signal), and never returns.
class TSecondProcess {
 public:
  explicit TSecondProcess(const std::function<void(int)>& Body) {
    int Ready[2];
    if (::pipe(Ready) != 0) throw std::runtime_error("pipe");
    FPid = ::fork();
    if (FPid == 0) {
      ::close(Ready[0]);
      Body(Ready[1]);
      ::_exit(0);
    }
    ::close(Ready[1]);
    char C = 0;
    const bool Started = ::read(Ready[0], &C, 1) == 1;
    ::close(Ready[0]);
    if (!Started) throw std::runtime_error("second process did not start");
  }
  ~TSecondProcess() {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  TSecondProcess(const TSecondProcess&) = delete;
  TSecondProcess& operator=(const TSecondProcess&) = delete;

 private:
  pid_t FPid = -1;
};

inline void Signal(int Fd) {
  const char c = 'r';
  (void)!::write(Fd, &c, 1);
}

// No process for the condition 0 ("alone"); otherwise Body(Second, Ready)
// in a second process.
template <typename TSecond>
std::unique_ptr<TSecondProcess> StartSecond(TSecond Second,
                                            const std::type_identity_t<std::function<void(TSecond, int)>>& Body) {
  if (static_cast<int>(Second) == 0) return nullptr;
  return std::make_unique<TSecondProcess>([&](int Ready) { Body(Second, Ready); });
}

// Console output plus the real time per iteration of each run, by name.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred)
        FTimes[R.benchmark_name()] = R.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  // The real times of two runs, when both ran and the second is not zero.
  bool Pair(const std::string& Ours, const std::string& Peer, double& OursTime,
            double& PeerTime) const {
    const auto A = FTimes.find(Ours);
    const auto B = FTimes.find(Peer);
    if (A == FTimes.end() || B == FTimes.end() || B->second <= 0) return false;
    OursTime = A->second;
    PeerTime = B->second;
    return true;
  }

 private:
  std::map<std::string, double> FTimes;
};

}  // namespace tarvel::bench
