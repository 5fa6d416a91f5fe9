#pragma once
// Scheduled events: the due rules, the once-a-minute check that starts due
// events, and the thread that runs one event.
//
// What an event does is not the server's business: its thread hands the
// event's name to the engine's scheduled-event callback
// (TDataEngine::ServerScheduledEvent), which decides whether it completed.
//
// Event state machine (per event, guarded by the configuration's lock):
//
//   idle --(check finds it due; TConfiguration::TryStartEvent marks it in
//          progress and fixes the run slot)--> in progress
//   in progress --(thread ends: completed: last run = slot, saved;
//                  not completed or failed: last run unchanged)--> idle
//
// The check marks the event before its thread starts, so a later check
// never starts it twice; the thread clears the mark whatever happens.
//
// Due rules (now = the check's local date and time; windows: now's time of
// day within [start time, end time] of day, to the millisecond, without
// wrapping past midnight; now's date within [start date, end date]):
//   rtOnce     never run (last run 0), both windows
//   rtHourly   whole hours since the last run >= interval, both windows
//   rtDaily    whole days since the last run >= interval, both windows
//   rtWeekly   whole weeks since the last run >= interval, today's weekday
//              set in Days, both windows
//   rtMonthly  date window, today's month set in Months, the day rule, the
//              time window, and the last run is before today's run slot
//              (so it runs once per slot)
//   rtMinute   whole minutes since the last run >= interval, both windows
// Day rule: DayOfMonth 1..31 that day; 32..35 the first to fourth
// DayOfWeek day of the month; 36 the last one; anything else never.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/EngineTypes.h"
#include "engine/base/ServerTypes.h"
#include "engine/server/ServerConfiguration.h"

namespace tarvel {

// The due rule of one event at Now.
bool IsEventDue(const TEventSettings& Event, TDateTime LastRun, TDateTime Now);

// The run slot of an event put in progress at Now: Now itself for hourly
// and minute events; else the start time of day on Now's date, or on the
// day before when Now's time of day is earlier.
TDateTime EventRunSlot(const TEventSettings& Event, TDateTime Now);

// Runs one event: decides Completed (which starts false). The default runs
// the engine's scheduled-event callback.
using TEventRunner = std::function<void(const std::string& EventName, bool& Completed)>;

// TScheduledEventThread: runs one event on a thread of its own at
// lower-than-normal priority. Execute is the thread's body.
class TScheduledEventThread {
 public:
  // REQUIRES: the event was marked in progress (TryStartEvent).
  // Logs "Scheduled event <name> started"; runs it; completed: the slot
  // becomes the last run and "... completed" is logged; not completed:
  // "... did not complete" (warning); an exception: "... error [message]"
  // (error). Clears the in-progress mark at the end.
  static void Execute(TConfiguration& Configuration, const TEventRunner& Runner,
                      const TConfiguration::TLogWriter& Log, const std::string& EventName);
};

// The event check that the server's 60-second timer calls, and the owner
// of the event threads it starts (joined when it goes).
class TScheduledEvents {
 public:
  TScheduledEvents(TConfiguration& Configuration, TEventRunner Runner = {},
                   TConfiguration::TLogWriter Log = {});
  ~TScheduledEvents();
  TScheduledEvents(const TScheduledEvents&) = delete;
  TScheduledEvents& operator=(const TScheduledEvents&) = delete;

  // One check at the configuration's clock: every event in the
  // configuration's order that can be read, is not in progress and is due
  // is marked in progress and started on its own thread.
  void Check();
  // Waits for every started event thread.
  void WaitForEvents();

 private:
  struct TRunning {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  void ReapFinished();

  TConfiguration& FConfiguration;
  TEventRunner FRunner;
  TConfiguration::TLogWriter FLog;
  std::mutex FThreadsSection;
  std::list<std::unique_ptr<TRunning>> FThreads;
};

}  // namespace tarvel
