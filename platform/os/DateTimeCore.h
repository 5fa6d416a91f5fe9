#pragma once
// Calendar arithmetic on date-times and time stamps.
//
// A TDateTime is a double: days since 30 December 1899, the fraction being
// the time of day. A date-time before that day is negative in its whole
// part only: -1.25 is 29 December 1899 at 06:00 (the fraction is the time
// of day whatever the sign).
//
// A TTimeStamp splits a date-time into Date, the day number with
// 1 January 0001 as day 1 (proleptic Gregorian calendar), and Time, the
// milliseconds since midnight. Stored field values use these numbers:
// a date field holds Date, a time field Time, a timestamp field
// Date x 86,400,000 + Time.
//
// All routines are pure and thread-safe except Now and Today, which read
// the clock.

#include <cstdint>

#include "platform/os/ValueTypes.h"

namespace tarvel::os {
struct TSystemTime;
}

namespace tarvel {

constexpr std::int32_t kHoursPerDay = 24;
constexpr std::int32_t kMinsPerDay = 24 * 60;
constexpr std::int32_t kSecsPerDay = 24 * 60 * 60;
constexpr std::int32_t kMSecsPerDay = 86400000;
// Day number of 30 December 1899 (the date-time 0).
constexpr std::int32_t kDateDelta = 693594;
// Day number of 31 December 9999, the last valid day.
constexpr std::int32_t kMaxDateNumber = 3652059;

struct TTimeStamp {
  std::int32_t Time = 0;  // milliseconds since midnight, 0 .. 86,399,999
  std::int32_t Date = 0;  // day number, 1 January 0001 = 1
};

bool IsLeapYear(int Year);
// Days of Month (1..12) in Year; 0 for a month out of range.
int DaysInAMonth(int Year, int Month);

// Encoders: false (and Result untouched) when the parts do not form a valid
// date (year 1..9999) or time (hours 0..23, minutes and seconds 0..59,
// milliseconds 0..999).
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);

// Decoders. A date-time whose day is not a valid date (before year 1,
// after 9999, not finite) decodes to 0, 0, 0.
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);

// Day of the week, 1 = Sunday to 7 = Saturday.
int DayOfWeek(TDateTime Value);

// Date-time <-> time stamp. The milliseconds are rounded to the nearest.
// A value that is not finite or is beyond any representable day gives the
// time stamp {0, 0}.
TTimeStamp DateTimeToTimeStamp(TDateTime Value);
TDateTime TimeStampToDateTime(const TTimeStamp& Value);
// Time stamp <-> milliseconds (Date x 86,400,000 + Time). MSecsToTimeStamp
// rounds to whole milliseconds; values below 0 or not finite give {0, 0}.
double TimeStampToMSecs(const TTimeStamp& Value);
TTimeStamp MSecsToTimeStamp(double MSecs);

// Joins a date (whole days) and a time (fraction) the way the date-time
// form needs: for days before 30 December 1899 the time is subtracted.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

// A clock reading as a date-time (a part out of range counts as 0).
TDateTime SystemTimeToDateTime(const os::TSystemTime& Time);

// The local date and time now; today's date (whole days).
TDateTime Now();
TDateTime Today();

}  // namespace tarvel
