/*
 * Decides when a stored event should run, runs it on a thread of its own and records the outcome
 * in the configuration. Check tests each idle event with IsEventDue, claims a due one through
 * TryStartEvent and only then starts its thread. The thread calls Execute, which moves the last
 * run on success and then clears the claim, so a later check can start the event again. Finished
 * threads are joined at the next check, the rest on destruction.
 */
#include "engine/server/ScheduledEvent.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

#include "engine/base/DataEngine.h"
#include "engine/base/DateRoutines.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {

namespace {

// Milliseconds since midnight and the day number of a date-time.
TTimeStamp Stamp(TDateTime Value) { return DateTimeToTimeStamp(Value); }

bool TimeWindowHolds(const TEventSettings& Event, const TTimeStamp& Now) {
  // Both ends count: with an end of 18:00, 18:00:00.000 is inside and one millisecond later is
  // outside.
  return Now.Time >= Stamp(Event.StartTime).Time && Now.Time <= Stamp(Event.EndTime).Time;
}

bool DateWindowHolds(const TEventSettings& Event, const TTimeStamp& Now) {
  return Now.Date >= Stamp(Event.StartDate).Date && Now.Date <= Stamp(Event.EndDate).Date;
}

bool DayRuleHolds(const TEventSettings& Event, TDateTime Now) {
  const int d = Event.DayOfMonth;
  if (d >= 1 && d <= 31) {
    int year = 0, month = 0, day = 0;
    DecodeDate(Now, year, month, day);
    // Day 31 never matches in a 30-day month; the run is not moved to another day.
    return day == d;
  }
  if (d >= 32 && d <= 36) return IsNthWeekdayOfMonth(d, Event.DayOfWeek, Now);
  return false;
}

void LowerThreadPriority() {
  // Linux keeps the nice value per thread, so the thread id leaves the server's other threads at
  // their priority.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int current = ::getpriority(PRIO_PROCESS, tid);
  (void)::setpriority(PRIO_PROCESS, tid, current + 1);
}

}  // namespace

TDateTime EventRunSlot(const TEventSettings& Event, TDateTime Now) {
  if (Event.RunType == rtHourly || Event.RunType == rtMinute) return Now;
  TTimeStamp slot = Stamp(Now);
  const std::int32_t start = Stamp(Event.StartTime).Time;
  if (slot.Time < start) slot.Date -= 1;
  slot.Time = start;
  return TimeStampToDateTime(slot);
}

bool IsEventDue(const TEventSettings& Event, TDateTime LastRun, TDateTime Now) {
  const TTimeStamp now = Stamp(Now);
  const bool windows = TimeWindowHolds(Event, now) && DateWindowHolds(Event, now);
  switch (Event.RunType) {
    case rtOnce:
      return LastRun == 0 && windows;
    case rtHourly:
      return HoursBetween(LastRun, Now) >= Event.Interval && windows;
    case rtDaily:
      // The last run is stored as the slot, so a run at 09:30 for an 08:00 start is due again at
      // 08:00 the next day, without drifting.
      return DaysBetween(LastRun, Now) >= Event.Interval && windows;
    case rtWeekly:
      // DayOfWeek gives 1 for Sunday, hence the -1 into the zero-based Days.
      return WeeksBetween(LastRun, Now) >= Event.Interval && Event.Days[DayOfWeek(Now) - 1] &&
             windows;
    case rtMonthly: {
      int year = 0, month = 0, day = 0;
      DecodeDate(Now, year, month, day);
      // The time window puts Now at or after the start time, so the slot is today's: a last run of
      // 30 March 08:00 blocks 09:00 that day.
      return DateWindowHolds(Event, now) && month >= 1 && Event.Months[month - 1] &&
             DayRuleHolds(Event, Now) && TimeWindowHolds(Event, now) &&
             (LastRun == 0 || LastRun < EventRunSlot(Event, Now));
    }
    case rtMinute:
      return MinutesBetween(LastRun, Now) >= Event.Interval && windows;
    default:
      return false;
  }
}

// ---- TScheduledEventThread ------------------------------------------------------

void TScheduledEventThread::Execute(TConfiguration& Configuration, const TEventRunner& Runner,
                                    const TConfiguration::TLogWriter& Log,
                                    const std::string& EventName) {
  const auto log = [&](TLogCategory Category, const std::string& Text) {
    if (Log) Log(Category, leScheduledEvent, Text);
  };
  // An exception that left a thread's function would end the process, so it becomes a log line
  // instead.
  try {
    log(lcInformation, "Scheduled event " + EventName + " started");
    bool completed = false;
    if (Runner) Runner(EventName, completed);
    else GetDataEngine().ServerScheduledEvent(EventName, completed);
    if (completed) {
      // Must precede clearing the mark: in between, a check could see the old last run and start
      // the event again.
      Configuration.ModifyEventLastRun(EventName);
      log(lcInformation, "Scheduled event " + EventName + " completed");
    } else {
      log(lcWarning, "Scheduled event " + EventName + " did not complete");
    }
  } catch (const std::exception& e) {
    log(lcError, "Scheduled event " + EventName + " error [" + e.what() + "]");
  } catch (...) {
    log(lcError, "Scheduled event " + EventName + " error [unknown exception]");
  }
  Configuration.ModifyEventInProgress(EventName, false);
}

// ---- TScheduledEvents ----------------------------------------------------------------

TScheduledEvents::TScheduledEvents(TConfiguration& Configuration, TEventRunner Runner,
                                   TConfiguration::TLogWriter Log)
    : FConfiguration(Configuration), FRunner(std::move(Runner)), FLog(std::move(Log)) {}

TScheduledEvents::~TScheduledEvents() { WaitForEvents(); }

void TScheduledEvents::Check() {
  ReapFinished();
  TNameList names;
  FConfiguration.GetEventList(names);
  for (const std::string& name : names) {
    TEventSettings settings;
    TDateTime lastRun = 0;
    bool inProgress = false;
    if (!FConfiguration.GetEvent(name, settings, lastRun, inProgress) || inProgress) continue;
    if (!IsEventDue(settings, lastRun, FConfiguration.Now())) continue;
    // The settings read above may be out of date by now; this call makes the claim, and false
    // means skip.
    if (!FConfiguration.TryStartEvent(name)) continue;
    // Held by pointer so that slot keeps its address while the list changes.
    auto running = std::make_unique<TRunning>();
    TRunning* slot = running.get();
    {
      std::lock_guard<std::mutex> lock(FThreadsSection);
      FThreads.push_back(std::move(running));
    }
    slot->Thread = std::thread([this, slot, name] {
      LowerThreadPriority();
      TScheduledEventThread::Execute(FConfiguration, FRunner, FLog, name);
      // Set last, so the join in ReapFinished has next to nothing left to wait for.
      slot->Done = true;
    });
  }
}

void TScheduledEvents::ReapFinished() {
  std::lock_guard<std::mutex> lock(FThreadsSection);
  for (auto it = FThreads.begin(); it != FThreads.end();) {
    if ((*it)->Done && (*it)->Thread.joinable()) {
      (*it)->Thread.join();
      it = FThreads.erase(it);
    } else {
      ++it;
    }
  }
}

void TScheduledEvents::WaitForEvents() {
  std::list<std::unique_ptr<TRunning>> threads;
  {
    std::lock_guard<std::mutex> lock(FThreadsSection);
    // Taken out under the lock but joined outside it, so the lock is not held for as long as an
    // event runs.
    threads.swap(FThreads);
  }
  for (auto& running : threads)
    if (running->Thread.joinable()) running->Thread.join();
}

}  // namespace tarvel
