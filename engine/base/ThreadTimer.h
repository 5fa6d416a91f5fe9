#pragma once
// TThreadTimer: an interval timer that fires on a thread of its own, with no
// message loop (the server's dead-session and scheduled-event checks, the
// client session's keep-alive ping).
//
// State machine of a timer:
//
//   idle (no thread) --[Enabled && Interval != 0 && OnTimer set]--> running
//   running --[any change of Enabled, Interval or OnTimer]--> old thread
//             stopped, and a new thread started when the three still allow
//   running --[destroy]--> idle
//
// Stopping a thread only signals it: a tick already in progress completes on
// the old thread while a new thread may already run. Stopped threads are
// joined later: finished ones at the next change, all remaining ones when the
// timer is destroyed. Destroying a timer therefore waits for a tick that is
// running on another thread, so no handler call can reach a freed timer. A
// timer destroyed from inside its own handler does not wait for its own
// thread (that thread ends by itself once the handler returns and touches
// nothing of the timer afterwards).
//
// Threads: Enabled, Interval and OnTimer are written by the owner's thread
// only. The handler runs on the timer's thread, with the timer as Sender;
// the handler's owner synchronises what it touches. The handler must not
// wait for the thread that destroys its timer (that would deadlock the
// destroy).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvel {

class TThreadTimer;

// Notify event: the handler together with its object, bound in a callable.
using TNotifyEvent = std::function<void(TThreadTimer* Sender)>;

// One run of timer ticks. Waits on its event for Interval milliseconds; a
// time-out fires the timer, the event being signalled ends the run. Owned
// jointly by the timer and by its own thread (so the run stays valid while
// the thread ends even when the timer has let go of it).
class TTimerThread {
 public:
  TTimerThread(TThreadTimer* Timer, std::uint32_t Interval);
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Lets the loop begin. A new run waits for this until its timer has
  // stored it, so a handler that frees the timer on the very first tick
  // never meets a timer still inside the call that started the run.
  void Release();
  // Signals the event; the run ends after the wait (or a tick in progress)
  // returns. Does not wait.
  void Stop();
  // True once the run's loop has ended.
  bool Finished() const;

  TThreadTimer* Timer() const { return FTimer; }
  std::uint32_t Interval() const { return FInterval; }

  // The loop; run on the thread started for this object.
  void Execute();

 private:
  mutable std::mutex FMutex;
  std::condition_variable FEvent;
  bool FSignalled = false;  // guarded by FMutex
  bool FReleased = false;   // guarded by FMutex
  bool FFinished = false;   // guarded by FMutex
  TThreadTimer* const FTimer;
  const std::uint32_t FInterval;
};

class TThreadTimer {
 public:
  // Interval 1000, not enabled, no handler, no thread.
  TThreadTimer();
  // Clears Enabled (without the writer) and stops the thread; waits for the
  // timer's threads to end, except the calling thread itself.
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  std::uint32_t Interval() const { return FInterval; }
  // Stores a changed value and updates the timer.
  void SetInterval(std::uint32_t Value);
  bool Enabled() const { return FEnabled; }
  // Stores a changed value and updates the timer.
  void SetEnabled(bool Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  // Stores the handler and updates the timer (always, even for the same
  // handler).
  void SetOnTimer(TNotifyEvent Value);

  // Calls the handler with this timer as Sender when one is assigned.
  // Called on the timer's thread.
  void FireTimer();

  // True while a thread serves the timer (the current run; runs that were
  // stopped and are ending are not counted).
  bool HasThread() const { return FThread != nullptr; }

 private:
  struct TStoppedThread {
    std::shared_ptr<TTimerThread> Run;
    std::thread Thread;
  };

  // Restarts or stops the thread according to Enabled, Interval and OnTimer.
  void UpdateTimer();
  // Signals the current run and moves it to the stopped list.
  void StopThread();
  // Joins every stopped run that has finished.
  void ReapStoppedThreads();

  std::uint32_t FInterval = 1000;
  std::shared_ptr<TTimerThread> FThread;  // current run, or null
  std::thread FThreadHandle;              // its thread
  TNotifyEvent FOnTimer;                  // written by the owner, read by ticks
  mutable std::mutex FOnTimerLock;        // guards FOnTimer against ticks
  bool FEnabled = false;
  std::vector<TStoppedThread> FStoppedThreads;
};

}  // namespace tarvel
