/*
 * Converts between calendar fields, TDateTime values and day-and-millisecond time stamps. A
 * TDateTime counts days in its whole part, and its fraction is the time of day as a magnitude,
 * even when the value is negative. Decoding goes through DateTimeToTimeStamp, which rounds to
 * whole milliseconds first, so date and time parts of one value agree; encoding checks the fields
 * and then counts days with DayNumber.
 */
#include "platform/os/DateTimeCore.h"

#include <cmath>

#include "platform/os/Clock.h"

namespace tarvel {

namespace {

// Column 0 is filler so that months index from 1; the second row is for leap years.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Day number (1 January 0001 = 1) of a valid date.
std::int32_t DayNumber(int Year, int Month, int Day) {
  // Counts the leap days of the completed years only. 1 March 2000: 729635 + 499 - 19 + 4 + 60 + 1
  // = 730180.
  const int y = Year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(Year)][Month] + Day;
}

// Splits a valid day number into year, month and day.
void SplitDayNumber(std::int32_t Number, int& Year, int& Month, int& Day) {
  std::int32_t t = Number - 1;
  const int y400 = t / 146097;
  t %= 146097;
  int y100 = t / 36524;
  // The last day of a 400-year cycle would start a fifth century. Day 146097 leaves t = 146096,
  // which divides to 4; held at 3, it ends as 31 December 400.
  if (y100 == 4) {
    y100 = 3;
    t = 36524;
  } else {
    t %= 36524;
  }
  const int y4 = t / 1461;
  t %= 1461;
  int y1 = t / 365;
  // Likewise the last day of a leap year, day index 365 of the fourth year.
  if (y1 == 4) {
    y1 = 3;
    t = 365;
  } else {
    t %= 365;
  }
  Year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
  const bool leap = IsLeapYear(Year);
  // Searches down for the last month starting at or before t: in a leap year t = 59 is below
  // March's 60, so it is 29 February.
  Month = 12;
  while (Month > 1 && kDaysBeforeMonth[leap][Month] > t) --Month;
  Day = t - kDaysBeforeMonth[leap][Month] + 1;
}

}  // namespace

bool IsLeapYear(int Year) {
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInAMonth(int Year, int Month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  if (Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  Result = static_cast<double>(DayNumber(Year, Month, Day) - kDateDelta);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 ||
      MSec > 999)
    return false;
  Result = (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / kMSecsPerDay;
  return true;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  const TTimeStamp ts = DateTimeToTimeStamp(Value);
  if (ts.Date < 1 || ts.Date > kMaxDateNumber) {
    Year = Month = Day = 0;
    return;
  }
  SplitDayNumber(ts.Date, Year, Month, Day);
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
  // Already rounded, so a value within half a millisecond of midnight reads as 0:00 here and as
  // the next day in DecodeDate.
  std::int32_t t = DateTimeToTimeStamp(Value).Time;
  MSec = t % 1000;
  t /= 1000;
  Sec = t % 60;
  t /= 60;
  Min = t % 60;
  Hour = t / 60;
}

int DayOfWeek(TDateTime Value) {
  // The result runs from 1 for Sunday to 7 for Saturday; the second modulo keeps it in range for
  // negative day numbers.
  const std::int32_t d = DateTimeToTimeStamp(Value).Date;
  // Day 1 (1 January 0001) was a Monday.
  return static_cast<int>(((d % 7) + 7) % 7) + 1;
}

TTimeStamp DateTimeToTimeStamp(TDateTime Value) {
  TTimeStamp result;
  const double ms = std::round(Value * kMSecsPerDay);
  // Beyond any int32 day number: no valid time stamp.
  if (!std::isfinite(ms) || std::fabs(ms) > 2.0e9 * kMSecsPerDay) return result;
  // The cast needs the range check above: converting NaN or an oversized double to an integer is
  // undefined.
  const auto whole = static_cast<std::int64_t>(ms);
  result.Date = static_cast<std::int32_t>(kDateDelta + whole / kMSecsPerDay);
  const std::int64_t rest = whole % kMSecsPerDay;
  // Division and remainder both truncate toward zero, so -1.25 gives day -1 and a quarter day,
  // 6:00, once the sign is dropped.
  result.Time = static_cast<std::int32_t>(rest < 0 ? -rest : rest);
  return result;
}

TDateTime TimeStampToDateTime(const TTimeStamp& Value) {
  const double days = static_cast<double>(Value.Date) - kDateDelta;
  const double frac = static_cast<double>(Value.Time) / kMSecsPerDay;
  // The time moves away from zero on negative days, mirroring DateTimeToTimeStamp: day -1 at 6:00
  // is -1.25.
  return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& Value) {
  return static_cast<double>(Value.Date) * kMSecsPerDay + Value.Time;
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
  TTimeStamp result;
  const double ms = std::round(MSecs);
  if (!std::isfinite(ms) || ms < 0 || ms > 2.0e9 * kMSecsPerDay) return result;
  const auto whole = static_cast<std::int64_t>(ms);
  result.Date = static_cast<std::int32_t>(whole / kMSecsPerDay);
  result.Time = static_cast<std::int32_t>(whole % kMSecsPerDay);
  return result;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
  return Date < 0 ? Date - Time : Date + Time;
}

TDateTime SystemTimeToDateTime(const os::TSystemTime& Time) {
  TDateTime date = 0, time = 0;
  // A refused date or time leaves its part at 0.
  TryEncodeDate(Time.Year, Time.Month, Time.Day, date);
  TryEncodeTime(Time.Hour, Time.Minute, Time.Second, Time.Milliseconds, time);
  return ComposeDateTime(date, time);
}

TDateTime Now() {
  return SystemTimeToDateTime(os::GetLocalTime());
}

TDateTime Today() { return std::trunc(Now()); }

}  // namespace tarvel
