#pragma once
// Clocks: the millisecond tick count and the system time, UTC and local.
// Thread-safe.

#include <cstdint>

namespace tarvel::os {

// Milliseconds since an arbitrary start (system start), 32-bit, wrapping.
// Monotonic: never jumps with changes of the wall clock.
std::uint32_t GetTickCount();

// A broken-down date and time.
struct TSystemTime {
  std::uint16_t Year = 0;       // e.g. 2024
  std::uint16_t Month = 0;      // 1..12
  std::uint16_t DayOfWeek = 0;  // 0 Sunday .. 6 Saturday
  std::uint16_t Day = 0;        // 1..31
  std::uint16_t Hour = 0;       // 0..23
  std::uint16_t Minute = 0;     // 0..59
  std::uint16_t Second = 0;     // 0..59
  std::uint16_t Milliseconds = 0;
};

// Milliseconds since 1970-01-01 00:00 UTC, now.
std::int64_t UnixTimeMs();

// The current time in UTC and in the local time zone.
TSystemTime GetSystemTimeUtc();
TSystemTime GetLocalTime();

// Conversions of a Unix time in milliseconds (any sign).
TSystemTime UnixMsToUtc(std::int64_t unixMs);
TSystemTime UnixMsToLocal(std::int64_t unixMs);
// The Unix time of a local time (DayOfWeek is ignored; an ambiguous or
// skipped local time is resolved by the C library's mktime rules).
std::int64_t LocalToUnixMs(const TSystemTime& local);

}  // namespace tarvel::os
