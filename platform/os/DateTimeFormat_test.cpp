/*
 * Checks the formatter, the readers of typed dates and the placing of two-digit years against
 * fixed expected values. Each test fills its own TFormatSettings where it needs one, so the
 * separators and formats it relies on are set in view. Expected date-times are built by DT from
 * calendar parts.
 */
#include "platform/os/DateTimeFormat.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Expects both encoders to accept the parts, so a mistyped date in a test shows up as a failure
// here.
TDateTime DT(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, int MS = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(Y, Mo, D, date));
  EXPECT_TRUE(TryEncodeTime(H, Mi, S, MS, time));
  return ComposeDateTime(date, time);
}

TEST(FormatDateTimeText, FormatLetters) {
  TFormatSettings s;
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/mm/yyyy";
  s.LongTimeFormat = "hh:nn:ss";
  // The one-digit day, month and second show whether leading zeros appear, and hour 13 tells the
  // two clocks apart.
  const TDateTime v = DT(2024, 3, 7, 13, 5, 9, 42);
  struct Case {
    const char* Format;
    const char* Text;
  } cases[] = {
      {"yyyy-mm-dd", "2024-03-07"},
      {"d/m/yy", "7/3/24"},
      {"dd/mm/yyyy hh:mm:ss", "07/03/2024 13:05:09"},
      {"hh:mm AMPM", "01:05 PM"},
      {"h:nn am/pm", "1:05 pm"},
      {"h:nn A/P", "1:05 P"},
      {"ddd dddd mmm mmmm", "Thu Thursday Mar March"},
      {"zzz z", "042 42"},
      {"'yyyy' \"mm\"", "yyyy mm"},
      {"ddddd", "07/03/2024"},
      {"c", "07/03/2024 13:05:09"},
      {"tt", "13:05:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(FormatDateTime(c.Format, v, s), c.Text);
  }
  // Hour 0 must show as 12 on the 12-hour clock.
  EXPECT_EQ(FormatDateTime("hh:mm AMPM", DT(2024, 3, 7, 0, 15), s), "12:15 AM");
  EXPECT_EQ(FormatDateTime("c", DT(2024, 3, 7), s), "07/03/2024");
}

TEST(UserDateText, ReadsInShortDateOrder) {
  TFormatSettings s;
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/mm/yyyy";
  TDateTime v = 0;
  EXPECT_TRUE(TryStrToDate("31/12/2024", v, s));
  EXPECT_EQ(v, DT(2024, 12, 31));
  // Read as day 12 of month 31, so the encoder refuses it.
  EXPECT_FALSE(TryStrToDate("12/31/2024", v, s));
  EXPECT_FALSE(TryStrToDate("2024-12-31", v, s));
  s.ShortDateFormat = "M/d/yyyy";
  EXPECT_TRUE(TryStrToDate(" 12/31/2024 ", v, s));
  EXPECT_EQ(v, DT(2024, 12, 31));
  EXPECT_TRUE(TryStrToTime("1:05 PM", v, s));
  // Day 0 is 30 December 1899, so a time alone equals that day at the same hour.
  EXPECT_DOUBLE_EQ(v, DT(1899, 12, 30, 13, 5));
  EXPECT_FALSE(TryStrToTime("13", v, s));
  EXPECT_TRUE(TryStrToDateTime("12/31/2024 23:59:58", v, s));
  EXPECT_DOUBLE_EQ(v, DT(2024, 12, 31, 23, 59, 58));
  EXPECT_FALSE(TryStrToDateTime("12/31/2024 x", v, s));
}

TEST(UserDateText, TwoDigitYearWindow) {
  struct Case {
    int Year, Window, Current, Expected;
  } cases[] = {
      {99, 50, 2025, 1999}, {5, 50, 2025, 2005}, {75, 50, 2025, 1975}, {74, 50, 2025, 2074},
      {99, 0, 2025, 2099},  {5, 0, 2025, 2005},
  };
  // The pair 75 and 74 lies on either side of the window's start, 2025 - 50 = 1975.
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandTwoDigitYear(c.Year, c.Window, c.Current), c.Expected)
        << c.Year << " " << c.Window;
  }
}

TEST(UserDateText, TwoDigitYearEpochOverridesTheWindow) {
  TFormatSettings s;
  struct Case {
    int Year, Epoch, Expected;
  } cases[] = {
      {99, 2000, 2099}, {0, 2000, 2000}, {49, 1950, 2049}, {50, 1950, 1950}, {99, 0, 1999},
  };
  // Epoch 0 means not set, so the last case falls back to the default century window of the
  // settings.
  for (const Case& c : cases) {
    s.TwoDigitYearEpoch = c.Epoch;
    EXPECT_EQ(FullYear(c.Year, s, 2025), c.Expected) << c.Year << " " << c.Epoch;
  }
  // The readers place typed years by the same rule.
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/mm/yyyy";
  s.TwoDigitYearEpoch = 2000;
  TDateTime v = 0;
  ASSERT_TRUE(TryStrToDate("15/03/99", v, s));
  // The century window would be open to 1999 here; 2099 shows that the reader used the epoch.
  EXPECT_EQ(v, DT(2099, 3, 15));
}

}  // namespace
}  // namespace tarvel
