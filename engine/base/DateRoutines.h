#pragma once
// The engine's date and time routines: whole-unit differences, the split of
// a millisecond interval, day-of-week, day-of-year and ISO week numbers, the
// monthly weekday test of scheduled events, texts in given formats, and the
// conversions between stored date, time and timestamp field values and
// texts (text import and export, expressions).
//
// Week days count 1 = Sunday to 7 = Saturday unless said otherwise.
// Stored field values (little-endian, as in record buffers):
//   date (type 2)       4 bytes  day number, 1 January 0001 = 1
//   time (type 10)      4 bytes  milliseconds since midnight
//   timestamp (type 11) 8 bytes  double: day number x 86,400,000 + time
// Thread-safe; CurrentYear and the two-digit-year window read the clock
// and the user's formats.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/EngineTypes.h"

namespace tarvel {

// Whole units from From to To, cut toward zero (negative when From is
// later than To).
std::int64_t SecondsBetween(TDateTime From, TDateTime To);
std::int64_t MinutesBetween(TDateTime From, TDateTime To);
std::int64_t HoursBetween(TDateTime From, TDateTime To);
std::int64_t DaysBetween(TDateTime From, TDateTime To);
std::int64_t WeeksBetween(TDateTime From, TDateTime To);

// The split of an interval into years of 365 days, days, hours, minutes,
// seconds and milliseconds: each routine answers its own part.
std::int64_t MSecsToYears(std::int64_t Interval);
std::int64_t MSecsToDays(std::int64_t Interval);
std::int64_t MSecsToHours(std::int64_t Interval);
std::int64_t MSecsToMinutes(std::int64_t Interval);
std::int64_t MSecsToSeconds(std::int64_t Interval);
std::int64_t MSecsToMSecs(std::int64_t Interval);

// 1 = Monday to 7 = Sunday.
int DayOfWeekMondayFirst(TDateTime D);
// 1 for 1 January.
int DayOfYear(TDateTime D);
// The Monday that begins week 1 of Year (the week holding 4 January).
TDateTime FirstWeekStart(int Year);
// The ISO week number of D (1..53).
int WeekOfYear(TDateTime D);

// Kind 32, 33, 34, 35: D is the first, second, third, fourth occurrence of
// Weekday (1 = Sunday) in its month; 36: the last. False for other kinds.
bool IsNthWeekdayOfMonth(std::int32_t Kind, std::int32_t Weekday, TDateTime D);

// Texts in a given format (letters D M Y, and H M S Z with AMPM; the first
// other character is the separator; a "/" or ":" separator that the text
// does not hold reads the user's date or time separator, which is what the
// formatting writes for it). Raise EConvertError:
// "'%s' is not a valid date" / "... time" / "... date and time".
TDateTime FormatStrToDate(const std::string& Text, const std::string& Format);
TDateTime FormatStrToTime(const std::string& Text, const std::string& Format);
TDateTime FormatStrToDateTime(const std::string& Text, const std::string& DateFormat,
                              const std::string& TimeFormat);
// The year of today's date.
int CurrentYear();

// Field conversions. Buffer holds BufferSize bytes. For DataType 2, 10 and
// 11 the text directions read the zero-terminated text in the buffer (at
// most BufferSize bytes) and write the stored value over it; on failure
// they store the value of the date-time 0 (30 December 1899, midnight) and
// answer false. DateTimeFieldToFormatStr formats the stored value in the
// buffer and writes the text over it, cut to fit and terminated; on
// failure it writes the empty text and answers false. A buffer too small
// for the stored value (4 or 8 bytes) is a failure that writes nothing.
// Other data types leave the buffer alone and answer true.
bool AnsiStrToDateTimeField(void* Buffer, std::size_t BufferSize, std::uint8_t DataType);
bool FormatStrToDateTimeField(void* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                              const std::string& DateFormat, const std::string& TimeFormat);
bool DateTimeFieldToFormatStr(void* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                              const std::string& DateFormat, const std::string& TimeFormat);

}  // namespace tarvel
