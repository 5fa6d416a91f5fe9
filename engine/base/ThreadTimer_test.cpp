#include "engine/base/ThreadTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Waits for a condition set by a timer thread; the limit is generous so a
// loaded machine does not fail the test.
template <typename Predicate>
bool WaitFor(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ThreadTimer, StartsIdleWithItsDefaults) {
  TThreadTimer timer;
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(timer.OnTimer());
  EXPECT_FALSE(timer.HasThread());
}

TEST(ThreadTimer, ThreadRunsOnlyWithIntervalEnabledAndHandler) {
  TThreadTimer timer;
  timer.SetInterval(0);
  timer.SetEnabled(true);
  timer.SetOnTimer([](TThreadTimer*) {});
  EXPECT_FALSE(timer.HasThread());
  timer.SetInterval(500);
  EXPECT_TRUE(timer.HasThread());
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.HasThread());
  timer.SetEnabled(true);
  timer.SetOnTimer(nullptr);
  EXPECT_FALSE(timer.HasThread());
}

TEST(ThreadTimer, FiresRepeatedlyOnItsOwnThreadWithItselfAsSender) {
  std::atomic<int> ticks{0};
  std::atomic<bool> otherThread{true};
  std::atomic<TThreadTimer*> sender{nullptr};
  const auto mainThread = std::this_thread::get_id();
  TThreadTimer timer;
  timer.SetInterval(2);
  timer.SetOnTimer([&](TThreadTimer* s) {
    sender = s;
    if (std::this_thread::get_id() == mainThread) otherThread = false;
    ++ticks;
  });
  timer.SetEnabled(true);
  EXPECT_TRUE(WaitFor([&] { return ticks.load() >= 3; }));
  timer.SetEnabled(false);
  EXPECT_TRUE(otherThread.load());
  EXPECT_EQ(sender.load(), &timer);
}

TEST(ThreadTimer, DisabledTimerStopsFiring) {
  std::atomic<int> ticks{0};
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer*) { ++ticks; });
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 1; }));
  timer.SetEnabled(false);
  const int atStop = ticks.load();
  // A window in which a 1 ms timer still running would tick many times; the
  // stopped thread may still complete the one tick it was in, however long
  // the machine holds it back.
  std::this_thread::sleep_for(50ms);
  EXPECT_LE(ticks.load(), atStop + 1);
  EXPECT_FALSE(timer.HasThread());
}

// The handler is still running (and then reads its timer) when the timer is
// stopped and freed from another thread: the destroy waits for the tick, so
// AddressSanitizer sees no use after free.
TEST(ThreadTimer, StoppedAndFreedWhileFiringIsClean) {
  std::atomic<bool> entered{false};
  std::atomic<std::uint32_t> seenInterval{0};
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(1);
  timer->SetOnTimer([&](TThreadTimer* sender) {
    entered = true;
    std::this_thread::sleep_for(30ms);
    seenInterval = sender->Interval();  // reads the timer after the stop
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
  timer.reset();
  EXPECT_EQ(seenInterval.load(), 1u);
}

TEST(ThreadTimer, ReplacedHandlerLetsTheOldTickFinish) {
  std::atomic<bool> oldEntered{false}, oldDone{false};
  std::atomic<int> newTicks{0};
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer*) {
    if (oldEntered.exchange(true)) return;
    std::this_thread::sleep_for(20ms);
    oldDone = true;
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return oldEntered.load(); }));
  timer.SetOnTimer([&](TThreadTimer*) { ++newTicks; });
  EXPECT_TRUE(timer.HasThread());
  EXPECT_TRUE(WaitFor([&] { return newTicks.load() >= 2; }));
  EXPECT_TRUE(WaitFor([&] { return oldDone.load(); }));
}

// A run does not tick before its timer has stored it: the first tick can
// free the timer, which must not meet the owner still starting the run.
TEST(ThreadTimer, RunWaitsForReleaseBeforeTicking) {
  std::atomic<int> ticks{0};
  TThreadTimer timer;
  timer.SetOnTimer([&](TThreadTimer*) { ++ticks; });
  TTimerThread run(&timer, 1);
  std::thread thread([&] { run.Execute(); });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks.load(), 0);
  run.Release();
  EXPECT_TRUE(WaitFor([&] { return ticks.load() >= 1; }));
  run.Stop();
  thread.join();
  EXPECT_TRUE(run.Finished());
}

TEST(ThreadTimer, TimerFreedFromItsOwnHandler) {
  std::atomic<bool> freed{false};
  auto* timer = new TThreadTimer;
  timer->SetInterval(1);
  timer->SetOnTimer([&](TThreadTimer* sender) {
    if (freed.exchange(true)) return;
    delete sender;
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return freed.load(); }));
  std::this_thread::sleep_for(20ms);  // let the detached run end
}

TEST(ThreadTimer, ManyRestartsDoNotPileUpThreads) {
  std::atomic<int> ticks{0};
  TThreadTimer timer;
  timer.SetOnTimer([&](TThreadTimer*) { ++ticks; });
  timer.SetEnabled(true);
  for (std::uint32_t i = 1; i <= 200; ++i) timer.SetInterval(i % 3 + 1);
  EXPECT_TRUE(timer.HasThread());
}

}  // namespace
}  // namespace tarvel
