/*
 * Tests the due rules as plain functions of settings, last run and now, then the threads that act
 * on them. The rule tests build settings from one permissive event and narrow a single aspect per
 * case, so a refusal points at one rule. The thread tests use a real configuration with a fixed
 * clock: one calls Execute directly to see what each outcome stores and logs, the others drive
 * Check and WaitForEvents and count the runs.
 */
#include "engine/server/ScheduledEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/server/ServerConfiguration_testutil.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {
namespace {

using testutil::At;
using testutil::TConfigFixture;

// An event allowed all of 2026, every day and month, from 08:00 to 18:00.
TEventSettings Event(std::uint8_t RunType, std::uint16_t Interval = 0) {
  TEventSettings e;
  e.RunType = RunType;
  e.Interval = Interval;
  e.StartDate = At(2026, 1, 1);
  e.EndDate = At(2026, 12, 31);
  // Just the time of day of this value is compared; 30 December 1899 is day zero of TDateTime, so
  // the value is a bare 08:00.
  e.StartTime = At(1899, 12, 30, 8, 0);
  e.EndTime = At(1899, 12, 30, 18, 0);
  e.Days.fill(true);
  e.Months.fill(true);
  return e;
}

// DayOfWeek matters for days 32 to 36 alone, where 1 is Sunday and 2 is Monday; days 1 to 31
// ignore it.
TEventSettings Monthly(std::uint8_t DayOfMonth, std::uint8_t DayOfWeek = 1) {
  TEventSettings e = Event(rtMonthly);
  e.DayOfMonth = DayOfMonth;
  e.DayOfWeek = DayOfWeek;
  return e;
}

TEST(EventDueRules, AcrossTheYear) {
  // Every second Monday. From Monday 5 January, the 12th is one whole week and too early, the 19th
  // is two and due; Tuesday the 20th also has two whole weeks and fails on the weekday alone.
  TEventSettings mondays = Event(rtWeekly, 2);
  mondays.Days.fill(false);
  mondays.Days[1] = true;
  // Index 2 is March, as Months counts from zero. 31 March then fails for its month though the day
  // matches.
  TEventSettings noMarch = Monthly(31);
  noMarch.Months[2] = false;
  // Interval 0 passes the elapsed test, so the window alone decides. 23:00 is after the start but
  // also after the 02:00 end, and 01:00 is before the start, so neither is due.
  TEventSettings night = Event(rtMinute);
  night.StartTime = At(1899, 12, 30, 22, 0);
  night.EndTime = At(1899, 12, 30, 2, 0);
  // A run type with no case in the switch, which must come out as not due.
  TEventSettings odd = Event(9);

  struct TCase {
    const char* Name;
    TEventSettings Settings;
    TDateTime LastRun, Now;
    bool Due;
  } cases[] = {
      {"once, never run", Event(rtOnce), 0, At(2026, 3, 2, 9, 0), true},
      {"once, run before", Event(rtOnce), At(2026, 3, 1, 9, 0), At(2026, 3, 2, 9, 0), false},
      {"once, before the start date", Event(rtOnce), 0, At(2025, 12, 31, 9, 0), false},
      {"once, on the end date", Event(rtOnce), 0, At(2026, 12, 31, 17, 0), true},
      {"once, after the end date", Event(rtOnce), 0, At(2027, 1, 1, 9, 0), false},
      {"once, just before the start time", Event(rtOnce), 0, At(2026, 5, 5, 7, 59, 59, 999), false},
      {"once, at the start time", Event(rtOnce), 0, At(2026, 5, 5, 8, 0), true},
      {"once, at the end time", Event(rtOnce), 0, At(2026, 5, 5, 18, 0), true},
      {"once, just after the end time", Event(rtOnce), 0, At(2026, 5, 5, 18, 0, 0, 1), false},
      {"hourly, never run", Event(rtHourly, 2), 0, At(2026, 6, 1, 9, 0), true},
      {"hourly, 1:59 after", Event(rtHourly, 2), At(2026, 6, 1, 9, 0), At(2026, 6, 1, 10, 59), false},
      {"hourly, 2:00 after", Event(rtHourly, 2), At(2026, 6, 1, 9, 0), At(2026, 6, 1, 11, 0), true},
      {"hourly, interval 0", Event(rtHourly, 0), At(2026, 6, 1, 9, 0), At(2026, 6, 1, 9, 0), true},
      {"daily, 23:59 after", Event(rtDaily, 1), At(2026, 3, 1, 9, 0), At(2026, 3, 2, 8, 59), false},
      {"daily, a day after", Event(rtDaily, 1), At(2026, 3, 1, 9, 0), At(2026, 3, 2, 9, 0), true},
      {"daily, across the year end", Event(rtDaily, 3), At(2026, 12, 29, 9, 0), At(2026, 12, 31, 9, 0), false},
      {"weekly, 2 weeks later on a Monday", mondays, At(2026, 1, 5, 9, 0), At(2026, 1, 19, 9, 0), true},
      {"weekly, 1 week later", mondays, At(2026, 1, 5, 9, 0), At(2026, 1, 12, 9, 0), false},
      {"weekly, on a Tuesday", mondays, At(2026, 1, 5, 9, 0), At(2026, 1, 20, 9, 0), false},
      {"weekly, never run, Monday", mondays, 0, At(2026, 8, 3, 9, 0), true},
      {"minute, 14:59 after", Event(rtMinute, 15), At(2026, 7, 1, 9, 0), At(2026, 7, 1, 9, 14, 59), false},
      {"minute, 15 after", Event(rtMinute, 15), At(2026, 7, 1, 9, 0), At(2026, 7, 1, 9, 15), true},
      {"window never wraps, 23:00", night, 0, At(2026, 7, 1, 23, 0), false},
      {"window never wraps, 01:00", night, 0, At(2026, 7, 1, 1, 0), false},
      {"monthly day 31 in January", Monthly(31), 0, At(2026, 1, 31, 9, 0), true},
      {"monthly day 31 on April 30", Monthly(31), 0, At(2026, 4, 30, 9, 0), false},
      {"monthly day 31 on May 1", Monthly(31), 0, At(2026, 5, 1, 9, 0), false},
      {"monthly day 31 in a month not set", noMarch, 0, At(2026, 3, 31, 9, 0), false},
      {"monthly day 31 outside the time window", Monthly(31), 0, At(2026, 1, 31, 19, 0), false},
      {"monthly last Monday", Monthly(36, 2), 0, At(2026, 3, 30, 9, 0), true},
      {"monthly last Monday, a week before", Monthly(36, 2), 0, At(2026, 3, 23, 9, 0), false},
      {"monthly first Sunday", Monthly(32, 1), 0, At(2026, 3, 1, 9, 0), true},
      {"monthly first Sunday, the second one", Monthly(32, 1), 0, At(2026, 3, 8, 9, 0), false},
      {"monthly day 0", Monthly(0), 0, At(2026, 3, 1, 9, 0), false},
      {"monthly day 37", Monthly(37, 1), 0, At(2026, 3, 1, 9, 0), false},
      {"monthly, run in this slot", Monthly(36, 2), At(2026, 3, 30, 8, 0), At(2026, 3, 30, 9, 0), false},
      {"monthly, run in last month's slot", Monthly(36, 2), At(2026, 2, 23, 8, 0), At(2026, 3, 30, 9, 0), true},
      {"unknown run type", odd, 0, At(2026, 3, 2, 9, 0), false},
  };
  for (const auto& c : cases) {
    // Names the failing row, since all rows share one expectation.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsEventDue(c.Settings, c.LastRun, c.Now), c.Due);
  }
}

// Days 32 to 35 hold on the n-th occurrence of the weekday only, day 36 on
// the last; checked for every weekday and every month of 2026.
TEST(EventDueRules, NthAndLastWeekdayOfEveryMonth) {
  for (int month = 1; month <= 12; ++month) {
    const int days = DaysInAMonth(2026, month);
    for (int weekday = 1; weekday <= 7; ++weekday) {
      // The days of the month that fall on this weekday, gathered by plain counting to check the
      // rule against. There are four or five, so the indexes 0 to 3 used below exist in any month.
      std::vector<int> occurrences;
      for (int day = 1; day <= days; ++day)
        if (DayOfWeek(At(2026, month, day)) == weekday) occurrences.push_back(day);
      for (int day = 1; day <= days; ++day) {
        // Noon lies inside the 08:00 to 18:00 window and the last run is 0, so just the day rule
        // can refuse.
        const TDateTime now = At(2026, month, day, 12, 0);
        for (int kind = 32; kind <= 36; ++kind) {
          // In a month with four such weekdays, kinds 35 and 36 both hold on the fourth: in
          // February 2026 the Sundays are 1, 8, 15 and 22, and both hold on the 22nd.
          const bool expected = kind == 36 ? day == occurrences.back()
                                           : day == occurrences[static_cast<std::size_t>(kind - 32)];
          ASSERT_EQ(IsEventDue(Monthly(static_cast<std::uint8_t>(kind),
                                       static_cast<std::uint8_t>(weekday)),
                               0, now),
                    expected)
              << "month " << month << " day " << day << " weekday " << weekday << " kind " << kind;
        }
      }
    }
  }
}

// With the 08:00 start, 07:30 on 1 March goes back over the month end to 28 February, and midnight
// on 1 January goes back into 2025, even though that is before the start date. Exactly 08:00 stays
// on its own day. Hourly and minute events keep their time down to the millisecond.
TEST(EventDueRules, RunSlots) {
  struct TCase {
    std::uint8_t RunType;
    TDateTime Now, Slot;
  } cases[] = {
      {rtDaily, At(2026, 3, 1, 7, 30), At(2026, 2, 28, 8, 0)},
      {rtMonthly, At(2026, 3, 1, 8, 0), At(2026, 3, 1, 8, 0)},
      {rtOnce, At(2026, 1, 1, 0, 0), At(2025, 12, 31, 8, 0)},
      {rtWeekly, At(2026, 3, 1, 9, 0, 0, 5), At(2026, 3, 1, 8, 0)},
      {rtHourly, At(2026, 3, 1, 7, 30, 1, 7), At(2026, 3, 1, 7, 30, 1, 7)},
      {rtMinute, At(2026, 3, 1, 9, 0, 0, 5), At(2026, 3, 1, 9, 0, 0, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.RunType));
    // Compares with a small tolerance, because the slot is converted to whole milliseconds and
    // back to a floating-point date.
    EXPECT_DOUBLE_EQ(EventRunSlot(Event(c.RunType), c.Now), c.Slot);
  }
}

class ScheduledEventsTest : public ::testing::Test, public TConfigFixture {
 protected:
  void SetUp() override {
    Config = Make();
    // A Monday inside the window of Event, so the slot for daily and once events is 08:00 that
    // day. The clock stands still during a test unless the test moves it.
    Clock = At(2026, 3, 2, 9, 30);
  }
  TDateTime LastRun(const std::string& Name) {
    TEventSettings settings;
    // Starts at -1 so that a value never filled in differs from 0, which means never run.
    TDateTime lastRun = -1;
    bool inProgress = false;
    EXPECT_TRUE(Config->GetEvent(Name, settings, lastRun, inProgress));
    // Each caller asks after the run has ended, so a mark still set here means Execute did not
    // clear it.
    EXPECT_FALSE(inProgress);
    return lastRun;
  }
  TConfiguration::TLogWriter Logger() {
    // Appends without a lock, which relies on Execute being called on the test's own thread, as in
    // the test below.
    return [this](TLogCategory, TLogEventType Type, const std::string& Text) {
      EXPECT_EQ(Type, leScheduledEvent);
      LogLines.push_back(Text);
    };
  }
  std::unique_ptr<TConfiguration> Config;
};

TEST_F(ScheduledEventsTest, TheThreadRecordsTheOutcome) {
  struct TCase {
    const char* Name;
    // The failing case sets the flag to true before it throws: the exception must win, and the
    // last run must stay put.
    std::function<void(bool&)> Work;
    bool LastRunMoves;
    const char* LogLine;
  } cases[] = {
      {"completed", [](bool& c) { c = true; }, true, "Scheduled event E completed"},
      {"not completed", [](bool&) {}, false, "Scheduled event E did not complete"},
      {"failed", [](bool& c) { c = true; throw std::runtime_error("boom"); }, false,
       "Scheduled event E error [boom]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gives each case a fresh event with last run 0; in the first round there is none to delete
    // yet.
    Config->DeleteEvent("E");
    ASSERT_TRUE(Config->AddEvent("E", Event(rtDaily)));
    LogLines.clear();
    // Execute needs the event marked in progress, and this call also fixes the slot it will store:
    // 2 March 08:00 for a clock at 09:30.
    ASSERT_TRUE(Config->TryStartEvent("E"));
    TScheduledEventThread::Execute(*Config, [&](const std::string&, bool& done) { c.Work(done); },
                                   Logger(), "E");
    EXPECT_EQ(LastRun("E"), c.LastRunMoves ? At(2026, 3, 2, 8, 0) : 0);
    ASSERT_EQ(LogLines.size(), 2u);
    EXPECT_EQ(LogLines[0], "Scheduled event E started");
    EXPECT_EQ(LogLines[1], c.LogLine);
  }
}

TEST_F(ScheduledEventsTest, TheCheckStartsDueEventsOnceAndAgainWhenTheyDidNotComplete) {
  ASSERT_TRUE(Config->AddEvent("Done", Event(rtOnce)));
  ASSERT_TRUE(Config->AddEvent("Failing", Event(rtOnce)));
  ASSERT_TRUE(Config->AddEvent("Later", Event(rtOnce)));
  TEventSettings later = Event(rtOnce);
  later.StartDate = At(2026, 4, 1);
  ASSERT_TRUE(Config->ModifyEvent("Later", later));
  // The first check starts two events whose threads may run at once, so the map needs a lock. Both
  // are declared before events, whose destructor joins the threads while they still exist.
  std::mutex section;
  std::map<std::string, int> runs;
  TScheduledEvents events(*Config, [&](const std::string& Name, bool& Completed) {
    std::lock_guard<std::mutex> lock(section);
    ++runs[Name];
    Completed = Name == "Done";
  });
  for (int check = 0; check < 3; ++check) {
    events.Check();
    // Lets each event become idle again before the next check; otherwise a check could skip
    // Failing as still in progress and the count of 3 would vary.
    events.WaitForEvents();
  }
  EXPECT_EQ(runs["Done"], 1);
  // Its last run stays 0, so a once event that did not complete remains due at each check.
  EXPECT_EQ(runs["Failing"], 3);
  EXPECT_EQ(runs["Later"], 0);
  EXPECT_EQ(LastRun("Done"), At(2026, 3, 2, 8, 0));
  EXPECT_EQ(LastRun("Failing"), 0);
}

TEST_F(ScheduledEventsTest, AnEventInProgressIsNotStartedAgain) {
  // With interval 0 the event is due at any check, so the in-progress mark is the one thing that
  // can hold it back.
  ASSERT_TRUE(Config->AddEvent("Slow", Event(rtMinute, 0)));
  std::mutex section;
  std::condition_variable wake;
  bool release = false;
  std::atomic<int> runs{0};
  TScheduledEvents events(*Config, [&](const std::string&, bool& Completed) {
    ++runs;
    std::unique_lock<std::mutex> lock(section);
    // The condition is tested under the lock before waiting, so a release that comes before this
    // thread gets here is not missed.
    wake.wait(lock, [&] { return release; });
    Completed = true;
  });
  events.Check();
  // The mark is set before the thread starts, so these checks find it even if the runner has not
  // been entered yet.
  events.Check();
  events.Check();
  {
    std::lock_guard<std::mutex> lock(section);
    release = true;
  }
  wake.notify_all();
  events.WaitForEvents();
  EXPECT_EQ(runs, 1);
  // A minute event's slot is the moment it was started, not the start time of the window.
  EXPECT_EQ(LastRun("Slow"), Clock);
  // release is still true, so this second run passes the wait at once.
  events.Check();
  events.WaitForEvents();
  EXPECT_EQ(runs, 2) << "interval 0: due again at the next check";
}

}  // namespace
}  // namespace tarvel
