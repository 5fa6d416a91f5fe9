/*
 * Checks the date routines against three kinds of evidence: the C++ chrono calendar, day by day
 * over long spans; hand-picked dates at month, year and leap-day edges; and round trips of texts
 * through field buffers. DT and FromSysDays build the inputs, and FieldBuffer holds a text that a
 * conversion replaces with its stored value. Some tests change the shared format settings, so they
 * copy them first and put them back at the end.
 */
#include "engine/base/DateRoutines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "engine/base/ConvertError.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"

namespace tarvel {
namespace {

using namespace std::chrono;

// An impossible date or time is reported as a test failure here, so a mistyped input does not pass
// unnoticed. The parts are joined by ComposeDateTime because adding a time fraction is wrong for
// dates before 30 December 1899.
TDateTime DT(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, int MS = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(Y, Mo, D, date));
  EXPECT_TRUE(TryEncodeTime(H, Mi, S, MS, time));
  return ComposeDateTime(date, time);
}

// 1 January 1970 is the date-time 25,569.
TDateTime FromSysDays(sys_days Day) {
  return static_cast<double>(Day.time_since_epoch().count()) + 25569;
}

TEST(CalendarCore, AgreesWithChronoOverFourCenturies) {
  // The span crosses date-time 0, so negative day counts are covered, and it includes 1800, 1900
  // and 2100, which are not leap years, beside 2000, which is.
  for (sys_days d = sys_days{1800y / January / 1}; d <= sys_days{2200y / December / 31};
       d += days{1}) {
    const year_month_day ymd{d};
    int y, m, day;
    DecodeDate(FromSysDays(d), y, m, day);
    ASSERT_EQ(y, static_cast<int>(ymd.year()));
    ASSERT_EQ(m, static_cast<int>(static_cast<unsigned>(ymd.month())));
    ASSERT_EQ(day, static_cast<int>(static_cast<unsigned>(ymd.day())));
    // c_encoding counts Sunday as 0, while DayOfWeek counts it as 1.
    ASSERT_EQ(DayOfWeek(FromSysDays(d)), static_cast<int>(weekday{d}.c_encoding()) + 1);
  }
  // Three fixed points of the day number: date-time 0, which is 30 December 1899, and the first
  // and last dates of the range.
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);
  EXPECT_EQ(DateTimeToTimeStamp(DT(1, 1, 1)).Date, 1);
  EXPECT_EQ(DateTimeToTimeStamp(DT(9999, 12, 31)).Date, kMaxDateNumber);
}

TEST(Differences, CutTowardZero) {
  const TDateTime ten = DT(2024, 5, 1, 10, 0, 0);
  // The difference is -0.5 seconds; rounding down would give -1.
  EXPECT_EQ(SecondsBetween(ten, DT(2024, 5, 1, 9, 59, 59, 500)), 0);
  EXPECT_EQ(SecondsBetween(ten, DT(2024, 5, 1, 9, 59, 58)), -2);
  EXPECT_EQ(SecondsBetween(ten, DT(2024, 5, 2, 10, 0, 1)), 86401);
  EXPECT_EQ(MinutesBetween(ten, DT(2024, 5, 1, 10, 59, 59)), 59);
  EXPECT_EQ(HoursBetween(DT(2024, 5, 2, 9), ten), -23);
  // One minute short of 30 days counts as 29 whole days.
  EXPECT_EQ(DaysBetween(ten, DT(2024, 5, 31, 9, 59)), 29);
  EXPECT_EQ(DaysBetween(ten, DT(2024, 5, 31, 10)), 30);
  // One hour short of 14 days is a single whole week.
  EXPECT_EQ(WeeksBetween(ten, DT(2024, 5, 15, 9)), 1);
  EXPECT_EQ(WeeksBetween(ten, DT(2024, 5, 15, 10)), 2);
  // Across 30 December 1899, where the sign of date-times changes.
  EXPECT_EQ(HoursBetween(DT(1899, 12, 29, 18), DT(1899, 12, 30, 6)), 12);
}

TEST(Differences, MonthEnds) {
  struct Case {
    TDateTime From, To;
    std::int64_t Days;
  } cases[] = {
      {DT(2024, 1, 31), DT(2024, 3, 1), 30},  // leap February
      {DT(2023, 1, 31), DT(2023, 3, 1), 29},
      {DT(1900, 2, 28), DT(1900, 3, 1), 1},   // 1900 was not a leap year
      {DT(2000, 2, 28), DT(2000, 3, 1), 2},   // 2000 was
      {DT(2024, 12, 31, 23, 59), DT(2025, 1, 1), 0},
      {DT(2025, 1, 1), DT(2024, 12, 31, 23, 59), 0},
      {DT(2024, 4, 30, 12), DT(2024, 5, 31, 12), 31},
  };
  // The case ending at midnight has a day part of 1 and a time part of -86,340,000 ms; together
  // they make one minute, hence 0 days in both directions.
  for (const Case& c : cases) EXPECT_EQ(DaysBetween(c.From, c.To), c.Days) << c.From;
  EXPECT_EQ(DayOfYear(DT(2024, 2, 29)), 60);
  EXPECT_EQ(DayOfYear(DT(2024, 3, 1)), 61);
  EXPECT_EQ(DayOfYear(DT(2023, 3, 1)), 60);
  // Last weekday of February: Thursday 29 in 2024, Tuesday 28 in 2023.
  EXPECT_TRUE(IsNthWeekdayOfMonth(36, 5, DT(2024, 2, 29)));
  // 22 February 2024 is also a Thursday, but the fourth of five, so it is not the last.
  EXPECT_FALSE(IsNthWeekdayOfMonth(36, 5, DT(2024, 2, 22)));
  EXPECT_TRUE(IsNthWeekdayOfMonth(36, 3, DT(2023, 2, 28)));
  // The week of 30 December 2024 holds 4 January 2025's Thursday-side majority only if counted for
  // 2025, so this December day already has week number 1.
  EXPECT_EQ(WeekOfYear(DT(2024, 12, 31)), 1);
  EXPECT_EQ(WeekOfYear(DT(2020, 12, 31)), 53);
}

TEST(Differences, IntervalSplit) {
  const std::int64_t i = 2 * 31536000000LL + 3 * 86400000LL + 4 * 3600000LL + 5 * 60000LL +
                         6 * 1000LL + 7;
  EXPECT_EQ(MSecsToYears(i), 2);
  EXPECT_EQ(MSecsToDays(i), 3);
  EXPECT_EQ(MSecsToHours(i), 4);
  EXPECT_EQ(MSecsToMinutes(i), 5);
  EXPECT_EQ(MSecsToSeconds(i), 6);
  EXPECT_EQ(MSecsToMSecs(i), 7);
  // One year and one millisecond below zero: both parts carry the minus sign, and the parts still
  // add up to the interval.
  EXPECT_EQ(MSecsToYears(-31536000001LL), -1);
  EXPECT_EQ(MSecsToMSecs(-31536000001LL), -1);
}

TEST(Weeks, DayOfWeekAndYear) {
  EXPECT_EQ(DayOfWeekMondayFirst(DT(2024, 3, 4)), 1);  // Monday
  EXPECT_EQ(DayOfWeekMondayFirst(DT(2024, 3, 10)), 7);  // Sunday
  EXPECT_EQ(DayOfYear(DT(2024, 1, 1, 23)), 1);
  EXPECT_EQ(DayOfYear(DT(2024, 12, 31)), 366);
  EXPECT_EQ(DayOfYear(DT(2023, 12, 31)), 365);
  // This date-time is negative with a fraction of one half, so the time of day must be cut toward
  // zero to arrive at day 60 = 31 + 28 + 1.
  EXPECT_EQ(DayOfYear(DT(1850, 3, 1, 12)), 60);
  EXPECT_EQ(FirstWeekStart(2021), DT(2021, 1, 4));
  // Week 1 may begin in the old year: 1 January 2020 was a Wednesday, so its week starts two days
  // earlier.
  EXPECT_EQ(FirstWeekStart(2020), DT(2019, 12, 30));
  EXPECT_EQ(WeekOfYear(DT(2021, 1, 1)), 53);
  EXPECT_EQ(WeekOfYear(DT(2021, 1, 4)), 1);
  // Day 1 is a Monday and begins week 1. The call also works out the first week of year 0.
  EXPECT_EQ(WeekOfYear(DT(1, 1, 1)), 1);
}

// The ISO week from its definition: the week's Thursday decides the year,
// and the week number counts Thursdays from 1 January of that year.
int ReferenceIsoWeek(sys_days Day) {
  const int isoWeekday = static_cast<int>(weekday{Day}.iso_encoding());
  // Steps back to Monday and on to Thursday. For Friday, 1 January 2021, this gives 31 December
  // 2020, so the week belongs to 2020.
  const sys_days thursday = Day - days{isoWeekday - 1} + days{3};
  const year isoYear = year_month_day{thursday}.year();
  // In that example 365 days have passed since 1 January 2020, and 365 / 7 + 1 gives week 53.
  return static_cast<int>((thursday - sys_days{isoYear / January / 1}).count() / 7) + 1;
}

TEST(Weeks, IsoWeekMatchesReferenceFrom1900To2100) {
  for (sys_days d = sys_days{1900y / January / 1}; d <= sys_days{2100y / December / 31};
       d += days{1}) {
    // The added 0.75 is 18:00, to show that the time of day does not shift the week. Adding it
    // directly is right because date-times from 1900 on are positive.
    ASSERT_EQ(WeekOfYear(FromSysDays(d) + 0.75), ReferenceIsoWeek(d))
        << static_cast<int>(year_month_day{d}.year()) << "-"
        << static_cast<unsigned>(year_month_day{d}.month()) << "-"
        << static_cast<unsigned>(year_month_day{d}.day());
  }
}

TEST(Weeks, NthWeekdayOfMonth) {
  // March 2024: Sundays 3, 10, 17, 24, 31; Mondays 4 .. 25.
  for (int day = 1; day <= 31; ++day) {
    const TDateTime d = DT(2024, 3, day);
    // Comparing with day == 3 checks every day of the month, so a wrong true on another day fails
    // as well.
    EXPECT_EQ(IsNthWeekdayOfMonth(32, 1, d), day == 3) << day;
    EXPECT_EQ(IsNthWeekdayOfMonth(33, 1, d), day == 10) << day;
    EXPECT_EQ(IsNthWeekdayOfMonth(35, 1, d), day == 24) << day;
    EXPECT_EQ(IsNthWeekdayOfMonth(36, 1, d), day == 31) << day;
    EXPECT_EQ(IsNthWeekdayOfMonth(36, 2, d), day == 25) << day;
    // 31 lies just below the first valid kind.
    EXPECT_FALSE(IsNthWeekdayOfMonth(31, 1, d));
  }
  // February 2021 has exactly four of each weekday.
  EXPECT_TRUE(IsNthWeekdayOfMonth(36, 2, DT(2021, 2, 22)));
  // With four Mondays in the month, the same day must answer to both the fourth and the last.
  EXPECT_TRUE(IsNthWeekdayOfMonth(35, 2, DT(2021, 2, 22)));
}

TEST(FormatTexts, DatesInGivenFormat) {
  EXPECT_EQ(FormatStrToDate("31/12/1999", "dd/mm/yyyy"), DT(1999, 12, 31));
  EXPECT_EQ(FormatStrToDate("12-31-2024", "MM-DD-YYYY"), DT(2024, 12, 31));
  EXPECT_EQ(FormatStrToDate("2024.2.29", "yyyy.m.d"), DT(2024, 2, 29));
  // Two-digit years: placed in the window ending 50 years back.
  const int cy = CurrentYear();
  const int window = GetFormatSettings().TwoDigitYearCenturyWindow;
  ASSERT_EQ(window, 50);
  auto expand = [&](int y) {
    // With 2024 as the current year the window starts at 1974: 99 becomes 1999 at once, while 5
    // first becomes 1905, lies before 1974 and moves up to 2005.
    int r = y + ((cy - window) / 100) * 100;
    if (r < cy - window) r += 100;
    return r;
  };
  EXPECT_EQ(FormatStrToDate("31/12/99", "dd/mm/yyyy"), DT(expand(99), 12, 31));
  EXPECT_EQ(FormatStrToDate("31/12/05", "dd/mm/yyyy"), DT(expand(5), 12, 31));
  // A "/" of the format also reads the user's date separator (what the
  // formatting writes for it), and no other.
  const TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().DateSeparator = '.';
  EXPECT_EQ(FormatStrToDate("31.12.2024", "dd/mm/yyyy"), DT(2024, 12, 31));
  // Each text fails for its own reason: a day February lacks, a separator that is neither "/" nor
  // the user's ".", a part that is no number, and no parts at all.
  for (const char* bad : {"31/02/2024", "31-12-2024", "x/1/2024", ""}) {
    try {
      FormatStrToDate(bad, "dd/mm/yyyy");
      // Reached only when nothing was thrown; the try block is written out because the message is
      // compared too.
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), std::string("'") + bad + "' is not a valid date");
    }
  }
  GetFormatSettings() = saved;
}

TEST(FormatTexts, TimesInGivenFormat) {
  struct Case {
    const char* Text;
    const char* Format;
    int H, M, S, MS;
  } cases[] = {
      {"07:30 PM", "hh:mm AMPM", 19, 30, 0, 0}, {"12:15 AM", "hh:mm AMPM", 0, 15, 0, 0},
      {"12:15 PM", "hh:mm AMPM", 12, 15, 0, 0}, {"13:05:09", "hh:mm:ss", 13, 5, 9, 0},
      {"13:05:09.250", "hh:mm:ss.zzz", 13, 5, 9, 250}, {"5.30", "hh mm", 5, 30, 0, 0},
      {"30:05", "mm:hh", 5, 30, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // A time alone equals that time on 30 December 1899, since that day is date-time 0.
    EXPECT_DOUBLE_EQ(FormatStrToTime(c.Text, c.Format), DT(1899, 12, 30, c.H, c.M, c.S, c.MS));
  }
  // An hour out of range, a part that is no number and a minute out of range. The first and last
  // convert to numbers and are refused only when the time is encoded.
  for (const char* bad : {"25:00", "07:xx", "07:60"}) {
    try {
      FormatStrToTime(bad, "hh:mm");
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), std::string("'") + bad + "' is not a valid time");
    }
  }
  EXPECT_DOUBLE_EQ(FormatStrToDateTime("31/12/2024 07:30 PM", "dd/mm/yyyy", "hh:mm AMPM"),
                   DT(2024, 12, 31, 19, 30));
  // A date before 1899 with a time: the fraction has to be joined to a negative day count.
  EXPECT_DOUBLE_EQ(FormatStrToDateTime("01/06/1800 18:00", "dd/mm/yyyy", "hh:mm"),
                   DT(1800, 6, 1, 18));
  // The first text has no blank, and in the second nothing follows it, so the message quotes the
  // whole text and speaks of date and time.
  for (const char* bad : {"31/12/2024", "31/12/2024 "}) {
    try {
      FormatStrToDateTime(bad, "dd/mm/yyyy", "hh:mm");
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), std::string("'") + bad + "' is not a valid date and time");
    }
  }
}

// A field buffer holding a text, then the stored value.
struct FieldBuffer {
  char Bytes[32] = {};
  // At most 31 characters are copied into the zeroed array, so the last byte stays zero and ends
  // the text.
  explicit FieldBuffer(const char* Text) { std::strncpy(Bytes, Text, sizeof Bytes - 1); }
  std::int32_t Int() const {
    std::int32_t v;
    std::memcpy(&v, Bytes, 4);
    return v;
  }
  double Float() const {
    double v;
    std::memcpy(&v, Bytes, 8);
    return v;
  }
};

TEST(FieldConversions, AnsiTextToStoredValues) {
  FieldBuffer date("2024-03-07");
  EXPECT_TRUE(AnsiStrToDateTimeField(date.Bytes, sizeof date.Bytes, dtDate));
  EXPECT_EQ(date.Int(), DateTimeToTimeStamp(DT(2024, 3, 7)).Date);
  FieldBuffer time("1:00:02.5 PM");
  EXPECT_TRUE(AnsiStrToDateTimeField(time.Bytes, sizeof time.Bytes, dtTime));
  // The digits after the dot are a count of milliseconds, not a decimal fraction: ".5" stores 5,
  // not 500.
  EXPECT_EQ(time.Int(), 13 * 3600000 + 2000 + 5);
  FieldBuffer stamp("2024-03-07 13:05");
  EXPECT_TRUE(AnsiStrToDateTimeField(stamp.Bytes, sizeof stamp.Bytes, dtTimeStamp));
  EXPECT_EQ(stamp.Float(), DateTimeToTimeStamp(DT(2024, 3, 7)).Date * 86400000.0 +
                              13 * 3600000 + 5 * 60000);
  FieldBuffer bad("2024-02-30");
  EXPECT_FALSE(AnsiStrToDateTimeField(bad.Bytes, sizeof bad.Bytes, dtDate));
  // A refused text still leaves a stored value, the day number of date-time 0, and not the old
  // characters.
  EXPECT_EQ(bad.Int(), 693594);
  FieldBuffer badStamp("x");
  EXPECT_FALSE(AnsiStrToDateTimeField(badStamp.Bytes, sizeof badStamp.Bytes, dtTimeStamp));
  EXPECT_EQ(badStamp.Float(), 693594.0 * 86400000);
  FieldBuffer other("abc");
  // A type that is not a date or time counts as success and keeps its bytes.
  EXPECT_TRUE(AnsiStrToDateTimeField(other.Bytes, sizeof other.Bytes, dtString));
  EXPECT_STREQ(other.Bytes, "abc");
}

TEST(FieldConversions, SmallBuffersAreRefusedNotOverrun) {
  char bytes[6] = "1:00";
  // A timestamp needs 8 bytes, so 5 are refused before anything is written; the same 5 bytes are
  // enough for the 4 of a time.
  EXPECT_FALSE(AnsiStrToDateTimeField(bytes, 5, dtTimeStamp));
  EXPECT_STREQ(bytes, "1:00");
  EXPECT_TRUE(AnsiStrToDateTimeField(bytes, 5, dtTime));
}

// "/" and ":" in a format stand for the user's date and time separators,
// as in all formatting of dates and times; the text written is read back
// with the same formats.
TEST(FieldConversions, FormattedBothWays) {
  const TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().DateSeparator = '-';
  GetFormatSettings().TimeSeparator = '.';
  FieldBuffer stamp("31/12/2024 07:30 PM");
  // The text holds "/" and ":" itself, so it is read with the format's own separators although the
  // user's are "-" and ".".
  ASSERT_TRUE(FormatStrToDateTimeField(stamp.Bytes, sizeof stamp.Bytes, dtTimeStamp,
                                       "dd/mm/yyyy", "hh:mm AMPM"));
  const double stored = stamp.Float();
  ASSERT_TRUE(DateTimeFieldToFormatStr(stamp.Bytes, sizeof stamp.Bytes, dtTimeStamp,
                                       "dd/mm/yyyy", "hh:mm AMPM"));
  EXPECT_STREQ(stamp.Bytes, "31-12-2024 07.30 PM");
  // The buffer now holds "31-12-2024 07.30 PM"; without "/" or ":" in it, the readers turn to the
  // user's separators and must reach the same stored number.
  ASSERT_TRUE(FormatStrToDateTimeField(stamp.Bytes, sizeof stamp.Bytes, dtTimeStamp,
                                       "dd/mm/yyyy", "hh:mm AMPM"));
  EXPECT_EQ(stamp.Float(), stored);
  FieldBuffer time("23:59:58");
  ASSERT_TRUE(FormatStrToDateTimeField(time.Bytes, sizeof time.Bytes, dtTime, "", "hh:mm:ss"));
  ASSERT_TRUE(DateTimeFieldToFormatStr(time.Bytes, sizeof time.Bytes, dtTime, "", "hh:mm:ss"));
  EXPECT_STREQ(time.Bytes, "23.59.58");
  ASSERT_TRUE(FormatStrToDateTimeField(time.Bytes, sizeof time.Bytes, dtTime, "", "hh:mm:ss"));
  // Two seconds before midnight: 86,400,000 - 2,000.
  EXPECT_EQ(time.Int(), 86398000);
  GetFormatSettings().DateSeparator = '.';
  // A letter as separator shows that the cut is made at whatever character the settings hold.
  GetFormatSettings().TimeSeparator = 'h';
  FieldBuffer day("2024/02/29");
  ASSERT_TRUE(FormatStrToDateTimeField(day.Bytes, sizeof day.Bytes, dtDate, "yyyy/mm/dd", ""));
  ASSERT_TRUE(DateTimeFieldToFormatStr(day.Bytes, sizeof day.Bytes, dtDate, "dd/mm/yyyy", ""));
  EXPECT_STREQ(day.Bytes, "29.02.2024");
  ASSERT_TRUE(FormatStrToDateTimeField(day.Bytes, sizeof day.Bytes, dtDate, "dd/mm/yyyy", ""));
  ASSERT_TRUE(DateTimeFieldToFormatStr(day.Bytes, sizeof day.Bytes, dtDate, "yyyy-mm-dd", ""));
  EXPECT_STREQ(day.Bytes, "2024-02-29");  // other characters stand as written
  FieldBuffer clock("07:05");
  ASSERT_TRUE(FormatStrToDateTimeField(clock.Bytes, sizeof clock.Bytes, dtTime, "", "hh:mm"));
  ASSERT_TRUE(DateTimeFieldToFormatStr(clock.Bytes, sizeof clock.Bytes, dtTime, "", "hh:mm"));
  EXPECT_STREQ(clock.Bytes, "07h05");
  ASSERT_TRUE(FormatStrToDateTimeField(clock.Bytes, sizeof clock.Bytes, dtTime, "", "hh:mm"));
  // 7 hours and 5 minutes: 25,200,000 + 300,000.
  EXPECT_EQ(clock.Int(), 25500000);
  FieldBuffer date("29.02.2024");
  ASSERT_TRUE(FormatStrToDateTimeField(date.Bytes, sizeof date.Bytes, dtDate, "dd.mm.yyyy", ""));
  // The reported size of 6, not the real 32 bytes, limits the text: five characters and the
  // terminating zero.
  ASSERT_TRUE(DateTimeFieldToFormatStr(date.Bytes, 6, dtDate, "yyyy-mm-dd", ""));
  EXPECT_STREQ(date.Bytes, "2024-");  // cut to the buffer
  // Stored values that are no date give the empty text.
  FieldBuffer zero("");
  std::memset(zero.Bytes, 0, sizeof zero.Bytes);
  // Day number 0 lies below the first valid day, 1.
  EXPECT_FALSE(DateTimeFieldToFormatStr(zero.Bytes, sizeof zero.Bytes, dtDate, "yyyy", ""));
  EXPECT_STREQ(zero.Bytes, "");
  const std::int32_t negativeTime = -5;
  // Four bytes are overwritten with a negative time, which fails the lower bound for milliseconds.
  std::memcpy(zero.Bytes, &negativeTime, 4);
  EXPECT_FALSE(DateTimeFieldToFormatStr(zero.Bytes, sizeof zero.Bytes, dtTime, "", "hh"));
  EXPECT_STREQ(zero.Bytes, "");
  GetFormatSettings() = saved;
}

}  // namespace
}  // namespace tarvel
