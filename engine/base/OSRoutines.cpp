/*
 * Gives the engine locks, auto-reset events and machine facts, mostly by forwarding to the os
 * layer and reshaping the result. Locks and events are heap objects held through the caller's
 * pointer, which the freeing call also nulls. An event is a flag guarded by a mutex: signalling
 * sets it and a successful wait clears it. Folder texts share one conversion that also caps their
 * length.
 */
#include "engine/base/OSRoutines.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os/DateTimeCore.h"
#include "engine/base/LocaleServices.h"
#include "platform/os/NumberText.h"
#include "platform/os/Clock.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"

namespace tarvel {

// ---- critical sections --------------------------------------------------------

TCriticalSection* NewCriticalSection() { return new TCriticalSection(); }

void InitCriticalSection(TCriticalSection*) {}

void EnterSection(TCriticalSection* Section) { Section->lock(); }

void LeaveSection(TCriticalSection* Section) { Section->unlock(); }

void DoneCriticalSection(TCriticalSection*) {}

// No thread may hold the section at this point, since destroying a locked mutex is undefined
// behaviour.
void FreeCriticalSection(TCriticalSection*& Section) {
  delete Section;
  Section = nullptr;
}

// ---- signal events ------------------------------------------------------------------

class TSignalEvent {
 public:
  // The flag outlasts the call, so a signal sent before anyone waits is kept, while two signals
  // before one wait count as one.
  void Signal() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FSignalled = true;
    }
    FCondition.notify_one();
  }

  // The predicate is checked before sleeping and after each wake-up, so a spurious wake-up does
  // not end the wait and 0 milliseconds just tests the flag.
  bool Wait(std::uint32_t Milliseconds) {
    std::unique_lock<std::mutex> lock(FMutex);
    if (Milliseconds == kWaitInfinite) {
      FCondition.wait(lock, [this] { return FSignalled; });
    } else if (!FCondition.wait_for(lock, std::chrono::milliseconds(Milliseconds),
                                    [this] { return FSignalled; })) {
      return false;
    }
    // Cleared under the mutex, so two waiters cannot both take one signal.
    FSignalled = false;  // auto-reset
    return true;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FSignalled = false;
};

TSignalEvent* CreateSignalEvent() { return new TSignalEvent(); }

void SignalEvent(TSignalEvent* Event) {
  if (Event != nullptr) Event->Signal();
}

std::int32_t WaitForEvent(TSignalEvent* Event, std::uint32_t Milliseconds) {
  if (Event == nullptr) return kWaitFailed;
  return Event->Wait(Milliseconds) ? kWaitSignalled : kWaitTimedOut;
}

void CloseEvent(TSignalEvent*& Event) {
  delete Event;
  Event = nullptr;
}

// ---- machine and process ----------------------------------------------------------------

namespace {

constexpr std::size_t kMaxDirNameLength = 260;

std::string NativeToPathText(const std::string& Native) {
  std::string text;
  if (!os::PathTextFromNative(Native, text)) return {};
  if (text.size() > kMaxDirNameLength) text.resize(kMaxDirNameLength);
  return text;
}

}  // namespace

std::string GetCurrentDirName() { return NativeToPathText(os::CurrentFolder()); }

std::string GetTempDirName() {
  std::string text = NativeToPathText(os::TempFolder());
  if (text.empty() || text.back() != '\\') {
    // Leaves room for the delimiter: a 260-character text is cut to 259 and ends at 260 again. An
    // empty text becomes a lone backslash.
    if (text.size() >= kMaxDirNameLength) text.resize(kMaxDirNameLength - 1);
    text += '\\';
  }
  return text;
}

std::string GetComputerNameStr() {
  std::string name = os::ComputerName();
  if (name.size() > 15) name.resize(15);
  return name;
}

std::uint32_t GetProcessID() { return os::ProcessId(); }

std::uint32_t GetThreadID() { return os::ThreadId(); }

// Goes through decimal text, so minor 1 and minor 10 give the same value: "6.1" and "6.10" are
// both 6.1.
Currency OSVersionCurr() {
  int major = 0, minor = 0;
  os::OSVersion(major, minor);
  Currency value = 0;
  if (!TryStrToCurr(std::to_string(major) + "." + std::to_string(minor), value, '.')) return 0;
  return value;
}

std::int32_t OSPlatformID() { return 2; }

bool IsSystemLocale(std::int32_t LocaleID) { return IsSystemLocaleID(LocaleID); }

// ---- time and identity ----------------------------------------------------------------------

std::uint32_t GetTicks() { return os::GetTickCount(); }

std::uint32_t TicksElapsed(std::uint32_t Start, std::uint32_t Now) { return Now - Start; }

TDateTime CurrentUTCDateTime() {
  return SystemTimeToDateTime(os::GetSystemTimeUtc());
}

std::string NewGUIDStr() { return os::NewGUIDText(); }

}  // namespace tarvel
