#pragma once
// Thin engine wrappers over the platform: critical sections, signal events,
// facts of the machine and process, tick counts, the UTC clock and GUID
// texts. Thread-safe.

#include <cstdint>
#include <string>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineTypes.h"

namespace tarvel {

// ---- critical sections --------------------------------------------------------
// A critical section is a heap record (a recursive mutex) made by
// NewCriticalSection and released by FreeCriticalSection, which also
// clears the caller's variable. Init and Done exist for the callers' order
// of steps and do nothing more.
TCriticalSection* NewCriticalSection();
void InitCriticalSection(TCriticalSection* Section);
void EnterSection(TCriticalSection* Section);
void LeaveSection(TCriticalSection* Section);
void DoneCriticalSection(TCriticalSection* Section);
void FreeCriticalSection(TCriticalSection*& Section);

// ---- signal events ------------------------------------------------------------------
// An unnamed auto-reset event: a wait consumes the signal.
class TSignalEvent;

// Results of WaitForEvent.
constexpr std::int32_t kWaitAbandoned = 0;
constexpr std::int32_t kWaitSignalled = 1;
constexpr std::int32_t kWaitTimedOut = 2;
constexpr std::int32_t kWaitFailed = 3;
// Milliseconds value that waits without end.
constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

// A new event, not signalled. Close it with CloseEvent.
TSignalEvent* CreateSignalEvent();
// Signals the event: one waiter (present or next) is released.
void SignalEvent(TSignalEvent* Event);
// Waits up to Milliseconds for the event: kWaitSignalled, kWaitTimedOut, or
// kWaitFailed for a null event.
std::int32_t WaitForEvent(TSignalEvent* Event, std::uint32_t Milliseconds);
// Frees the event and clears the variable. REQUIRES: no thread waits on it.
void CloseEvent(TSignalEvent*& Event);

// ---- machine and process ----------------------------------------------------------------
// Path texts ("\" delimiters, Windows-1252) of at most 260 characters; the
// temporary folder ends in "\", the current folder does not.
std::string GetCurrentDirName();
std::string GetTempDirName();
// The computer's name, at most 15 characters.
std::string GetComputerNameStr();
std::uint32_t GetProcessID();
std::uint32_t GetThreadID();
// The operating system's major version, a decimal point and its minor
// version, as a currency value (6.1 for version 6.1).
Currency OSVersionCurr();
// The platform identifier of the version information: always 2, the
// identifier of the NT family whose file semantics this system gives.
std::int32_t OSPlatformID();
// Whether the locale is installed (known to the host's locale services).
bool IsSystemLocale(std::int32_t LocaleID);

// ---- time and identity ----------------------------------------------------------------------
// Milliseconds since system start, 32-bit, wrapping.
std::uint32_t GetTicks();
// Now - Start in 32-bit arithmetic: right across one wrap.
std::uint32_t TicksElapsed(std::uint32_t Start, std::uint32_t Now);
// The system time in UTC as a date-time.
TDateTime CurrentUTCDateTime();
// A new GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters).
std::string NewGUIDStr();

}  // namespace tarvel
