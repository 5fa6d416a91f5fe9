/*
 * Checks the wrappers against the real platform, so machine facts are tested by bounds and shape
 * rather than exact values. Locks and events are taken through their whole life, from creation to
 * the nulled pointer, and one test signals from a second thread.
 */
#include "engine/base/OSRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/os/DateTimeCore.h"

namespace tarvel {
namespace {

TEST(CriticalSections, RecursiveAndFreedToNull) {
  TCriticalSection* section = NewCriticalSection();
  InitCriticalSection(section);
  EnterSection(section);
  EnterSection(section);  // the same thread may enter again
  LeaveSection(section);
  LeaveSection(section);
  DoneCriticalSection(section);
  FreeCriticalSection(section);
  EXPECT_EQ(section, nullptr);
}

TEST(SignalEvents, AutoResetTimeoutAndNull) {
  TSignalEvent* event = CreateSignalEvent();
  // A zero timeout polls, which shows that a new event starts unsignalled.
  EXPECT_EQ(WaitForEvent(event, 0), kWaitTimedOut);
  SignalEvent(event);
  EXPECT_EQ(WaitForEvent(event, 0), kWaitSignalled);
  EXPECT_EQ(WaitForEvent(event, 10), kWaitTimedOut);  // the wait consumed it
  std::thread signaller([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SignalEvent(event);
  });
  // Passes whether the signal comes before or after this wait begins, because the flag stays set
  // until consumed.
  EXPECT_EQ(WaitForEvent(event, kWaitInfinite), kWaitSignalled);
  // Joined before the event is closed, so the other thread cannot still be inside SignalEvent when
  // it is deleted.
  signaller.join();
  CloseEvent(event);
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(WaitForEvent(nullptr, 0), kWaitFailed);
}

TEST(TimeAndIdentity, TicksGuidsAndClock) {
  // Start lies 0x10 ticks before the wrap and Now 0x10 after it, giving 0x20.
  EXPECT_EQ(TicksElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(TicksElapsed(100, 250), 150u);
  const std::uint32_t start = GetTicks();
  EXPECT_LT(TicksElapsed(start, GetTicks()), 1000u);

  const std::string guid = NewGUIDStr();
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_NE(guid, NewGUIDStr());

  // UTC and local time differ by the zone offset only (at most 14 hours).
  EXPECT_LT(std::fabs(CurrentUTCDateTime() - Now()), 14.01 / 24);
}

TEST(MachineFacts, NamesAndVersion) {
  EXPECT_LE(GetComputerNameStr().size(), 15u);
  EXPECT_GT(GetProcessID(), 0u);
  EXPECT_GT(GetThreadID(), 0u);
  const std::string temp = GetTempDirName();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_EQ(temp.find('/'), std::string::npos);
  EXPECT_FALSE(GetCurrentDirName().empty());
  EXPECT_GT(OSVersionCurr(), 10000);  // at least version 1.0
  EXPECT_EQ(OSPlatformID(), 2);
  EXPECT_TRUE(IsSystemLocale(0x0C0A));  // Spanish (Spain)
  EXPECT_FALSE(IsSystemLocale(0));
  EXPECT_FALSE(IsSystemLocale(0x7FFF));
}

}  // namespace
}  // namespace tarvel
