/*
 * Reads the system clocks and converts between Unix milliseconds and broken-down dates. Both
 * conversions from Unix time run through BreakDown, which splits off the milliseconds, hands the
 * whole seconds to the C library and joins the two again in FromTm. LocalToUnixMs goes the other
 * way through mktime.
 */
#include "platform/os/Clock.h"

#include <time.h>

namespace tarvel::os {
namespace {

TSystemTime FromTm(const struct tm& t, int ms) {
  TSystemTime s;
  s.Year = static_cast<std::uint16_t>(t.tm_year + 1900);
  s.Month = static_cast<std::uint16_t>(t.tm_mon + 1);
  s.DayOfWeek = static_cast<std::uint16_t>(t.tm_wday);
  s.Day = static_cast<std::uint16_t>(t.tm_mday);
  s.Hour = static_cast<std::uint16_t>(t.tm_hour);
  s.Minute = static_cast<std::uint16_t>(t.tm_min);
  // A leap second can arrive as 60; it is held at 59 to keep the field in its range.
  s.Second = static_cast<std::uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
  s.Milliseconds = static_cast<std::uint16_t>(ms);
  return s;
}

void Split(std::int64_t unixMs, time_t& sec, int& ms) {
  std::int64_t s = unixMs / 1000, m = unixMs % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 splits into 0 and -1,
  // which becomes second -1 and 999 ms.
  if (m < 0) m += 1000, s -= 1;
  sec = static_cast<time_t>(s);
  ms = static_cast<int>(m);
}

}  // namespace

std::uint32_t GetTickCount() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms =
      static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  // Keeping the low 32 bits makes the count wrap about every 49.7 days; an unsigned difference of
  // two readings stays right across one wrap.
  return static_cast<std::uint32_t>(ms);
}

std::int64_t UnixTimeMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

// unixMs broken down by gmtime_r or localtime_r.
TSystemTime BreakDown(std::int64_t unixMs,
                      struct tm* (*convert)(const time_t*, struct tm*)) {
  time_t sec;
  int ms;
  Split(unixMs, sec, ms);
  struct tm t {};
  convert(&sec, &t);
  return FromTm(t, ms);
}

}  // namespace

TSystemTime UnixMsToUtc(std::int64_t unixMs) { return BreakDown(unixMs, gmtime_r); }

TSystemTime UnixMsToLocal(std::int64_t unixMs) { return BreakDown(unixMs, localtime_r); }

std::int64_t LocalToUnixMs(const TSystemTime& local) {
  struct tm t {};
  t.tm_year = local.Year - 1900;
  t.tm_mon = local.Month - 1;
  t.tm_mday = local.Day;
  t.tm_hour = local.Hour;
  t.tm_min = local.Minute;
  t.tm_sec = local.Second;
  // A negative value makes mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  const time_t sec = mktime(&t);
  return static_cast<std::int64_t>(sec) * 1000 + local.Milliseconds;
}

TSystemTime GetSystemTimeUtc() { return UnixMsToUtc(UnixTimeMs()); }
TSystemTime GetLocalTime() { return UnixMsToLocal(UnixTimeMs()); }

}  // namespace tarvel::os
