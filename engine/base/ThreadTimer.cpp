/*
 * Runs a handler periodically on a worker thread. A changed setting goes through UpdateTimer,
 * which signals the current run, parks it in the stopped list, joins runs that have finished and,
 * if the settings allow, starts a fresh one; a run is never reused. The run's flags and the
 * handler have separate locks, and neither is held while the handler executes.
 */
#include "engine/base/ThreadTimer.h"

#include <chrono>

namespace tarvel {

// ---- TTimerThread -----------------------------------------------------------

TTimerThread::TTimerThread(TThreadTimer* Timer, std::uint32_t Interval)
    : FTimer(Timer), FInterval(Interval) {}

void TTimerThread::Release() {
  {
    std::lock_guard<std::mutex> guard(FMutex);
    FReleased = true;
  }
  FEvent.notify_all();
}

void TTimerThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(FMutex);
    FSignalled = true;
  }
  FEvent.notify_all();
}

bool TTimerThread::Finished() const {
  std::lock_guard<std::mutex> guard(FMutex);
  return FFinished;
}

void TTimerThread::Execute() {
  std::unique_lock<std::mutex> lock(FMutex);
  // Stop also ends this wait, so a run stopped before its release leaves through the first check
  // below without a tick.
  FEvent.wait(lock, [this] { return FReleased || FSignalled; });
  for (;;) {
    // The deadline is counted from the end of the previous tick: with an interval of 100 ms and a
    // handler taking 30 ms, ticks come about 130 ms apart.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FInterval);
    // Spurious wake-ups wait again; only the signal or the deadline count.
    if (FEvent.wait_until(lock, deadline, [this] { return FSignalled; })) break;
    // The handler may change or destroy its timer, which calls Stop on this run; Stop locks
    // FMutex, so holding it here would deadlock.
    lock.unlock();
    FTimer->FireTimer();
    lock.lock();
    if (FSignalled) break;
  }
  FFinished = true;
}

// ---- TThreadTimer -----------------------------------------------------------

TThreadTimer::TThreadTimer() = default;

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  UpdateTimer();
  const std::thread::id self = std::this_thread::get_id();
  for (TStoppedThread& stopped : FStoppedThreads) {
    if (!stopped.Thread.joinable()) continue;
    if (stopped.Thread.get_id() == self) {
      // Destroyed from inside its own handler: the run is signalled and
      // ends when the handler returns; it keeps its own reference.
      stopped.Thread.detach();
    } else {
      stopped.Thread.join();
    }
  }
}

void TThreadTimer::SetInterval(std::uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TThreadTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(TNotifyEvent Value) {
  {
    std::lock_guard<std::mutex> guard(FOnTimerLock);
    FOnTimer = std::move(Value);
  }
  // UpdateTimer locks FOnTimerLock itself, so the guard above must have ended first.
  UpdateTimer();
}

void TThreadTimer::FireTimer() {
  TNotifyEvent handler;
  {
    std::lock_guard<std::mutex> guard(FOnTimerLock);
    // Calling a copy lets the handler replace itself through SetOnTimer without deadlocking or
    // destroying the callable being executed.
    handler = FOnTimer;
  }
  if (handler) handler(this);
}

void TThreadTimer::StopThread() {
  if (!FThread) return;
  FThread->Stop();
  // The handle must be moved out here, because assigning a new thread over a joinable std::thread
  // terminates the program.
  FStoppedThreads.push_back(TStoppedThread{std::move(FThread), std::move(FThreadHandle)});
  FThread.reset();
}

void TThreadTimer::ReapStoppedThreads() {
  const std::thread::id self = std::this_thread::get_id();
  for (auto it = FStoppedThreads.begin(); it != FStoppedThreads.end();) {
    if (it->Run->Finished() && it->Thread.get_id() != self) {
      if (it->Thread.joinable()) it->Thread.join();
      it = FStoppedThreads.erase(it);
    } else {
      ++it;
    }
  }
}

void TThreadTimer::UpdateTimer() {
  StopThread();
  ReapStoppedThreads();
  bool hasHandler;
  {
    std::lock_guard<std::mutex> guard(FOnTimerLock);
    hasHandler = static_cast<bool>(FOnTimer);
  }
  if (FInterval != 0 && FEnabled && hasHandler) {
    auto run = std::make_shared<TTimerThread>(this, FInterval);
    // The thread holds its own reference to the run.
    FThreadHandle = std::thread([run] { run->Execute(); });
    FThread = std::move(run);
    FThread->Release();
  }
}

}  // namespace tarvel
