/*
 * Calculates with date-time values and turns them into texts and stored field bytes and back.
 * Differences and week numbers first split a value into a day number and the milliseconds of that
 * day, so the arithmetic does not depend on the sign of the date-time. A text with a format is cut
 * into parts, the order of the format's letters assigns each part to a slot, and the encoders
 * judge the result. The field conversions wrap these readers: they check type and size first, copy
 * the input out, then overwrite the same buffer.
 */
#include "engine/base/DateRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/AnsiLiterals.h"
#include "engine/base/ConvertError.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"

namespace tarvel {

namespace {

struct TDelta {
  double Days;
  double MSecs;
};

// The two parts may differ in sign. From 29 December 1899 18:00 to 30 December 06:00, Days is 1
// and MSecs is -43,200,000, so callers must add both before they cut: 24 - 12 = 12 hours.
TDelta Delta(TDateTime From, TDateTime To) {
  const TTimeStamp a = DateTimeToTimeStamp(From), b = DateTimeToTimeStamp(To);
  return {static_cast<double>(b.Date) - a.Date, static_cast<double>(b.Time) - a.Time};
}

std::int64_t Cut(double Value) { return static_cast<std::int64_t>(std::trunc(Value)); }

constexpr std::int64_t kYearMs = 31536000000LL;
constexpr std::int64_t kDayMs = 86400000LL;
constexpr std::int64_t kHourMs = 3600000LL;
constexpr std::int64_t kMinuteMs = 60000LL;
constexpr std::int64_t kSecondMs = 1000LL;

// Day number of 1 January of any year (floor division: valid for year 0
// and before, which the week of early January of year 1 needs).
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  std::int64_t q = A / B;
  // C++ division cuts toward zero, so -1 / 4 gives 0; a remainder with unlike signs lowers the
  // quotient to the floor, here -1.
  if ((A % B != 0) && ((A < 0) != (B < 0))) --q;
  return q;
}

std::int64_t FirstDayOfYear(std::int64_t Year) {
  const std::int64_t y = Year - 1;
  // Counts 365 days for each earlier year plus the leap days among them. Year 1 gives 1; year 0
  // gives -365, because year 0 counts as a leap year of 366 days.
  return 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) + 1;
}

// 1 = Monday .. 7 = Sunday of a day number (day 1 was a Monday).
int IsoWeekday(std::int64_t DayNumber) {
  // Adding 7 after the first remainder keeps day numbers below 1 in range: day 0 gives -1, then 6,
  // and so 7, a Sunday.
  return static_cast<int>(((DayNumber - 1) % 7 + 7) % 7) + 1;
}

std::int64_t FirstWeekStartNumber(std::int64_t Year) {
  const std::int64_t jan1 = FirstDayOfYear(Year);
  // The first Monday on or after 1 January. The remainder by 7 turns the step of 7 into 0 when 1
  // January is itself a Monday.
  const std::int64_t monday = jan1 + (8 - IsoWeekday(jan1)) % 7;
  // A Monday after 4 January means that the week holding 4 January began earlier. In 2021 the
  // Monday is 4 January and stays; in 2020 it is 6 January and moves back to 30 December 2019.
  return monday <= jan1 + 3 ? monday : monday - 7;
}

std::int64_t DayNumberOf(TDateTime D) { return DateTimeToTimeStamp(D).Date; }

}  // namespace

std::int64_t SecondsBetween(TDateTime From, TDateTime To) {
  const TDelta d = Delta(From, To);
  // The sum is cut once, at the end. Cutting the days and the milliseconds apart would go wrong
  // when their signs differ.
  return Cut(d.Days * 86400 + d.MSecs / 1000);
}

std::int64_t MinutesBetween(TDateTime From, TDateTime To) {
  const TDelta d = Delta(From, To);
  return Cut(d.Days * 1440 + d.MSecs / 60000);
}

std::int64_t HoursBetween(TDateTime From, TDateTime To) {
  const TDelta d = Delta(From, To);
  return Cut(d.Days * 24 + d.MSecs / 3600000);
}

std::int64_t DaysBetween(TDateTime From, TDateTime To) {
  const TDelta d = Delta(From, To);
  return Cut(d.Days + d.MSecs / 86400000);
}

std::int64_t WeeksBetween(TDateTime From, TDateTime To) {
  const TDelta d = Delta(From, To);
  return Cut(d.Days / 7 + d.MSecs / 604800000);
}

std::int64_t MSecsToYears(std::int64_t Interval) { return Interval / kYearMs; }

std::int64_t MSecsToDays(std::int64_t Interval) { return Interval % kYearMs / kDayMs; }

// Each remainder removes the larger units before the division. Remainders keep the sign of
// Interval, so the parts of a negative interval are zero or negative.
std::int64_t MSecsToHours(std::int64_t Interval) { return Interval % kYearMs % kDayMs / kHourMs; }

std::int64_t MSecsToMinutes(std::int64_t Interval) {
  return Interval % kYearMs % kDayMs % kHourMs / kMinuteMs;
}

std::int64_t MSecsToSeconds(std::int64_t Interval) {
  return Interval % kYearMs % kDayMs % kHourMs % kMinuteMs / kSecondMs;
}

std::int64_t MSecsToMSecs(std::int64_t Interval) {
  return Interval % kYearMs % kDayMs % kHourMs % kMinuteMs % kSecondMs;
}

int DayOfWeekMondayFirst(TDateTime D) {
  const int sundayFirst = DayOfWeek(D);
  return sundayFirst == 1 ? 7 : sundayFirst - 1;
}

int DayOfYear(TDateTime D) {
  int year, month, day;
  DecodeDate(D, year, month, day);
  TDateTime jan1 = 0;
  // A date that cannot be encoded answers 0, a value no real day of the year has.
  if (!TryEncodeDate(year, 1, 1, jan1)) return 0;
  // Cutting toward zero, not down, drops the time of day on both sides of date-time 0: before 30
  // December 1899 the fraction runs away from zero, so a floor would land one day early.
  return static_cast<int>(std::trunc(D) - std::trunc(jan1)) + 1;
}

TDateTime FirstWeekStart(int Year) {
  return static_cast<double>(FirstWeekStartNumber(Year) - kDateDelta);
}

int WeekOfYear(TDateTime D) {
  int year, month, day;
  DecodeDate(D, year, month, day);
  if (year == 0) return 0;
  const std::int64_t e = DayNumberOf(D);
  const std::int64_t s0 = FirstWeekStartNumber(year);
  // For a date in year 1 this asks for year 0, the case for which the day arithmetic accepts years
  // below 1.
  const std::int64_t sMinus = FirstWeekStartNumber(year - 1);
  const std::int64_t sPlus = FirstWeekStartNumber(year + 1);
  std::int64_t n;
  if (e >= sPlus) {
    // The last days of December may belong to week 1 of the next year: 31 December 2024 is day 2
    // of the week that began on 30 December, so week 1.
    n = e - sPlus + 1;
  } else if (e >= s0) {
    n = e - s0 + 1;
  } else {
    // The first days of January may belong to the last week of the previous year: 1 January 2021
    // is day 369 counted from 30 December 2019, and 368 / 7 + 1 gives week 53.
    n = e - sMinus + 1;
  }
  return static_cast<int>((n - 1) / 7 + 1);
}

// Only the calendar day of D counts, not its time. The scan finds the wanted occurrence in D's
// month and compares its day with D's; a Weekday outside 1 to 7 matches no day and answers false.
bool IsNthWeekdayOfMonth(std::int32_t Kind, std::int32_t Weekday, TDateTime D) {
  if (Kind < 32 || Kind > 36) return false;
  int year, month, day;
  DecodeDate(D, year, month, day);
  if (year == 0) return false;
  const int last = DaysInAMonth(year, month);
  TDateTime first = 0;
  TryEncodeDate(year, month, 1, first);
  if (Kind == 36) {
    // Searching from the end makes the first match the last occurrence, whether the month has four
    // or five of them.
    for (int d = last; d >= 1; --d)
      if (DayOfWeek(first + d - 1) == Weekday) return day == d;
    return false;
  }
  int seen = 0;
  for (int d = 1; d <= last; ++d) {
    // Kind - 31 is the wanted count, 1 for Kind 32 up to 4 for Kind 35. The counter moves only on
    // matching weekdays, because the right side of && is skipped otherwise.
    if (DayOfWeek(first + d - 1) == Weekday && ++seen == Kind - 31) return day == d;
  }
  return false;
}

// ---- texts in given formats -------------------------------------------------

namespace {

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

// Drops blanks and control characters at both ends. The unsigned comparison keeps bytes above 127,
// which a signed char would treat as negative and strip.
std::string Trim(const std::string& Text) {
  std::size_t b = 0, e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return Text.substr(b, e - b);
}

// Reads the order letters of Format (Letters, either case) and its first
// other character. With TwelveHour, "AM"/"PM" pairs are not order letters
// and mark a twelve-hour text.
void ReadFormat(const std::string& Format, const char* Letters, std::size_t MaxLetters,
                bool WithTwelveHour, std::string& Order, char& Separator, bool& TwelveHour) {
  Order.clear();
  Separator = '\0';
  TwelveHour = false;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    const char c = Upper(Format[i]);
    // Blanks never become the separator, so "hh mm" yields none and the time reader falls back to
    // a dot.
    if (c == ' ') continue;
    if (WithTwelveHour && (c == 'A' || c == 'P') && i + 1 < Format.size() &&
        Upper(Format[i + 1]) == 'M') {
      // The marker's M must be skipped too, or it could be taken for the minutes, as in "hh AM".
      TwelveHour = true;
      ++i;
      continue;
    }
    // strchr also finds the terminating zero of Letters, so a zero character in the format has to
    // be excluded.
    if (std::strchr(Letters, c) != nullptr && c != '\0') {
      // Repeated letters count once: "dd/mm/yyyy" gives the order "DMY".
      if (Order.find(c) == std::string::npos && Order.size() < MaxLetters) Order += c;
      continue;
    }
    if (Separator == '\0') Separator = Format[i];
  }
}

bool PartToInt(const std::string& Part, int& Value) {
  std::int32_t v;
  if (!TryStrToInt(Part, v)) return false;
  Value = v;
  return true;
}

// Removes from Rest the part before the separator at At, and the separator;
// all of Rest when At is npos.
std::string TakePart(std::string& Rest, std::size_t At) {
  std::string part;
  if (At == std::string::npos) {
    part.swap(Rest);
    Rest.clear();
  } else {
    part = Rest.substr(0, At);
    Rest.erase(0, At + 1);
  }
  return part;
}

bool TryFormatStrToDate(const std::string& Text, const std::string& Format, TDateTime& Value) {
  std::string order;
  char separator;
  bool twelve;
  ReadFormat(Format, "DMY", 3, false, order, separator, twelve);
  std::string rest = Text;
  // A "/" in the format is written as the user's date separator.
  if (separator == '/' && rest.find('/') == std::string::npos)
    separator = GetFormatSettings().DateSeparator;
  int values[3] = {0, 0, 0};  // D, M, Y
  std::size_t yearLength = 0;
  for (std::size_t k = 0; k < 3 && !rest.empty(); ++k) {
    // The last part takes everything left, including any further separators.
    const std::size_t at = (k < 2 && separator != '\0') ? rest.find(separator) : std::string::npos;
    const std::string part = TakePart(rest, at);
    // Parts beyond the letters of the format are cut off but neither converted nor checked.
    if (k >= order.size()) continue;
    int v;
    if (!PartToInt(part, v)) return false;
    const char letter = order[k];
    const int slot = letter == 'D' ? 0 : (letter == 'M' ? 1 : 2);
    values[slot] = v;
    if (letter == 'Y') yearLength = part.size();
  }
  int year = values[2];
  // The length of the text decides, not the number: "05" is expanded by the window, while "0005"
  // stays year 5. A year that was not read has length 0 and is expanded from 0.
  if (yearLength <= 2)
    year = ExpandTwoDigitYear(year, GetFormatSettings().TwoDigitYearCenturyWindow, CurrentYear());
  return TryEncodeDate(year, values[1], values[0], Value);
}

bool TryFormatStrToTime(const std::string& Text, const std::string& Format, TDateTime& Value) {
  std::string order;
  char separator;
  bool twelve;
  ReadFormat(Format, "HMSZ", 4, true, order, separator, twelve);
  std::string rest = Text;
  // A ":" in the format is written as the user's time separator.
  if (separator == ':' && rest.find(':') == std::string::npos)
    separator = GetFormatSettings().TimeSeparator;
  int values[4] = {0, 0, 0, 0};  // H, M, S, Z
  int offset = -1;
  for (std::size_t k = 0; k < 4 && !rest.empty(); ++k) {
    std::size_t at = std::string::npos;
    if (k < 3) {
      at = separator != '\0' ? rest.find(separator) : std::string::npos;
      // The dot stands in when the separator is absent from the rest. "13:05:09.250" is cut twice
      // at the colon and then at the dot, which leaves 250 for Z.
      if (at == std::string::npos) at = rest.find('.');
    }
    std::string part = TakePart(rest, at);
    // The marker is removed before the number is read, so "30 PM" becomes "30". This runs before
    // the check for surplus parts, so a marker standing in a part of its own still counts.
    if (twelve) {
      std::string upper = part;
      for (char& c : upper) c = Upper(c);
      std::size_t marker;
      if ((marker = upper.find("AM")) != std::string::npos) {
        part = Trim(part.erase(marker, 2));
        offset = 0;
      } else if ((marker = upper.find("PM")) != std::string::npos) {
        part = Trim(part.erase(marker, 2));
        offset = 12;
      }
    }
    if (k >= order.size()) continue;
    int v;
    if (!PartToInt(part, v)) return false;
    const char letter = order[k];
    const int slot = letter == 'H' ? 0 : (letter == 'M' ? 1 : (letter == 'S' ? 2 : 3));
    values[slot] = v;
  }
  if (twelve && offset >= 0) {
    // Hour 12 is the exception of the twelve-hour clock: 12 AM becomes 0 and 12 PM stays 12, while
    // 7 PM becomes 19. Without a marker in the text the hour is left as read.
    if (values[0] != 12) {
      values[0] += offset;
    } else if (offset == 0) {
      values[0] = 0;
    }
  }
  return TryEncodeTime(values[0], values[1], values[2], values[3], Value);
}

}  // namespace

TDateTime FormatStrToDate(const std::string& Text, const std::string& Format) {
  TDateTime value;
  if (!TryFormatStrToDate(Text, Format, value)) RaiseConvertError(SInvalidDate, Text);
  return value;
}

TDateTime FormatStrToTime(const std::string& Text, const std::string& Format) {
  TDateTime value;
  if (!TryFormatStrToTime(Text, Format, value)) RaiseConvertError(SInvalidTime, Text);
  return value;
}

TDateTime FormatStrToDateTime(const std::string& Text, const std::string& DateFormat,
                              const std::string& TimeFormat) {
  const std::size_t blank = Text.find(' ');
  // The first blank divides date from time, so the time may hold more blanks, as in "07:30 PM". A
  // text with nothing on either side of it is refused whole; later errors name only the failing
  // half.
  if (blank == std::string::npos || blank == 0 || blank + 1 >= Text.size() ||
      DateFormat.empty() || TimeFormat.empty())
    RaiseConvertError(SInvalidDateTime, Text);
  const TDateTime date = FormatStrToDate(Text.substr(0, blank), DateFormat);
  const TDateTime time = FormatStrToTime(Text.substr(blank + 1), TimeFormat);
  return ComposeDateTime(date, time);
}

int CurrentYear() {
  int year, month, day;
  DecodeDate(Today(), year, month, day);
  return year;
}

// ---- field conversions ----------------------------------------------------------

namespace {

bool IsDateTimeType(std::uint8_t DataType) {
  return DataType == dtDate || DataType == dtTime || DataType == dtTimeStamp;
}

std::size_t StoredSize(std::uint8_t DataType) { return DataType == dtTimeStamp ? 8 : 4; }

// The caller must have checked the size, since 4 or 8 bytes are written unconditionally. memcpy is
// used because the buffer need not be aligned for the value.
void StoreValue(void* Buffer, std::uint8_t DataType, TDateTime Value) {
  const TTimeStamp ts = DateTimeToTimeStamp(Value);
  if (DataType == dtDate) {
    std::memcpy(Buffer, &ts.Date, 4);
  } else if (DataType == dtTime) {
    std::memcpy(Buffer, &ts.Time, 4);
  } else {
    const double ms = TimeStampToMSecs(ts);
    std::memcpy(Buffer, &ms, 8);
  }
}

template <typename Reader>
bool TextToField(void* Buffer, std::size_t BufferSize, std::uint8_t DataType, Reader Read) {
  if (!IsDateTimeType(DataType)) return true;
  if (Buffer == nullptr || BufferSize < StoredSize(DataType)) return false;
  const char* text = static_cast<const char*>(Buffer);
  // The text is copied because the result overwrites the same bytes. strnlen stops at the buffer's
  // end when no terminating zero is present.
  const std::string value(text, strnlen(text, BufferSize));
  TDateTime result = 0;
  bool ok = true;
  try {
    result = Read(value);
  } catch (...) {
    // Any exception of the reader ends here, so a bad text reaches the caller as false and not as
    // an error.
    ok = false;
    result = 0;
  }
  StoreValue(Buffer, DataType, result);
  return ok;
}

}  // namespace

bool AnsiStrToDateTimeField(void* Buffer, std::size_t BufferSize, std::uint8_t DataType) {
  return TextToField(Buffer, BufferSize, DataType, [DataType](const std::string& Text) {
    if (DataType == dtDate) return AnsiStrToDate(Text);
    if (DataType == dtTime) return AnsiStrToTime(Text);
    // Only timestamps get this far, because TextToField has already turned away the other types.
    return AnsiStrToDateTime(Text);
  });
}

bool FormatStrToDateTimeField(void* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                              const std::string& DateFormat, const std::string& TimeFormat) {
  return TextToField(Buffer, BufferSize, DataType, [&](const std::string& Text) {
    if (DataType == dtDate) return FormatStrToDate(Text, DateFormat);
    if (DataType == dtTime) return FormatStrToTime(Text, TimeFormat);
    return FormatStrToDateTime(Text, DateFormat, TimeFormat);
  });
}

bool DateTimeFieldToFormatStr(void* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                              const std::string& DateFormat, const std::string& TimeFormat) {
  if (!IsDateTimeType(DataType)) return true;
  if (Buffer == nullptr || BufferSize < StoredSize(DataType)) return false;
  TTimeStamp ts;
  std::string format;
  if (DataType == dtDate) {
    std::memcpy(&ts.Date, Buffer, 4);
    ts.Time = 0;
    format = DateFormat;
  } else if (DataType == dtTime) {
    // A time field has no day; day 1 merely lets it pass the range check below.
    ts.Date = 1;
    std::memcpy(&ts.Time, Buffer, 4);
    format = TimeFormat;
  } else {
    double ms;
    std::memcpy(&ms, Buffer, 8);
    // Refuses NaN, infinities and values out of range before they are split into integers. The
    // upper bound itself passes here and is caught by the day check below.
    if (!std::isfinite(ms) || ms < 0 || ms > (kMaxDateNumber + 1.0) * kMSecsPerDay) {
      static_cast<char*>(Buffer)[0] = '\0';
      return false;
    }
    ts = MSecsToTimeStamp(ms);
    // The joining blank is the one at which FormatStrToDateTime splits the text again.
    format = DateFormat + " " + TimeFormat;
  }
  char* out = static_cast<char*>(Buffer);
  if (ts.Date < 1 || ts.Date > kMaxDateNumber || ts.Time < 0 || ts.Time >= kMSecsPerDay) {
    out[0] = '\0';
    return false;
  }
  // "/" and ":" in the format stand for the user's separators, as in all
  // formatting; the readers above take those back.
  const std::string text = FormatDateTime(format, TimeStampToDateTime(ts), GetFormatSettings());
  // BufferSize is at least 4 here, so the subtraction cannot wrap. With 6 bytes, "2024-02-29" is
  // cut to the five characters "2024-".
  const std::size_t n = std::min(text.size(), BufferSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return true;
}

}  // namespace tarvel
