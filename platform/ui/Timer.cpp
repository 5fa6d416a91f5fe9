#include "platform/ui/Timer.h"

#include "platform/ui/ApplicationObject.h"

#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tarvel::ui {
namespace {

testing::TTestClock* GClock = nullptr;
std::vector<TTimer*>& AllTimers() {
  static std::vector<TTimer*> timers;
  return timers;
}

}  // namespace

TTimer::TTimer(QObject* owner) : QObject(owner) {
  AllTimers().push_back(this);
  Restart();
}

TTimer::~TTimer() {
  auto& all = AllTimers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TTimer::SetInterval(int ms) {
  FInterval = ms;
  Restart();
}

void TTimer::SetEnabled(bool on) {
  FEnabled = on;
  Restart();
}

void TTimer::Restart() {
  if (GClock) {
    if (FQtTimer) FQtTimer->stop();
    FDueAt = GClock->Now() + FInterval;
    return;
  }
  if (!FQtTimer) {
    FQtTimer = new QTimer(this);
    connect(FQtTimer, &QTimer::timeout, this, &TTimer::Fire);
  }
  FQtTimer->stop();
  if (FEnabled && FInterval > 0) FQtTimer->start(FInterval);
}

void TTimer::Fire() {
  if (!FEnabled || !OnTimer) return;
  // What leaves the handler goes to the application's catch point, as
  // from any other event.
  try {
    OnTimer();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

namespace testing {

TTestClock::TTestClock() {
  if (GClock) throw std::logic_error("a test clock is already installed");
  GClock = this;
  for (TTimer* t : AllTimers()) t->SetEnabled(t->Enabled());
}

TTestClock::~TTestClock() {
  GClock = nullptr;
  for (TTimer* t : AllTimers()) t->SetEnabled(t->Enabled());
}

void TTestClock::Advance(std::int64_t ms) {
  const std::int64_t end = FNow + ms;
  for (;;) {
    TTimer* next = nullptr;
    for (TTimer* t : AllTimers()) {
      if (t->Enabled() && t->Interval() > 0 && t->DueAt() <= end && (!next || t->DueAt() < next->DueAt())) {
        next = t;
      }
    }
    if (!next) break;
    FNow = std::max(FNow, next->DueAt());
    next->SetInterval(next->Interval());  // next due time, counted from now
    next->Fire();
  }
  // A handler may have advanced the clock itself (a modal run inside it):
  // time never goes back.
  FNow = std::max(FNow, end);
}

TTestClock* ActiveTestClock() { return GClock; }

}  // namespace testing
}  // namespace tarvel::ui

#include "moc_Timer.cpp"
