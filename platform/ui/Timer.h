#pragma once
// Window timers: OnTimer runs every Interval milliseconds while Enabled, on
// the main thread. Setting Interval or Enabled restarts the count.
//
// Timers run on the real clock (Qt timers) unless a test clock is
// installed (testing::TTestClock): then they fire only when the test
// advances that clock, in the order of their due times.

#include <QObject>
#include <cstdint>
#include <functional>

class QTimer;

namespace tarvel::ui {

class TTimer : public QObject {
  Q_OBJECT
 public:
  explicit TTimer(QObject* owner = nullptr);
  ~TTimer() override;

  int Interval() const { return FInterval; }
  void SetInterval(int ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on);
  std::function<void()> OnTimer;

  // Runs OnTimer (the clocks call it).
  void Fire();
  // Milliseconds on the test clock when the timer is next due.
  std::int64_t DueAt() const { return FDueAt; }

 private:
  void Restart();
  int FInterval = 1000;
  bool FEnabled = true;
  std::int64_t FDueAt = 0;
  QTimer* FQtTimer = nullptr;
};

namespace testing {

// A clock that tests advance by hand; while one exists, every timer runs on
// it (only one at a time).
class TTestClock {
 public:
  TTestClock();
  ~TTestClock();
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;

  std::int64_t Now() const { return FNow; }
  // Moves the clock forward, firing every timer that falls due, in order of
  // due time (a timer fires once per interval passed).
  void Advance(std::int64_t ms);

 private:
  std::int64_t FNow = 0;
};

// The installed test clock, or nullptr.
TTestClock* ActiveTestClock();

}  // namespace testing
}  // namespace tarvel::ui
