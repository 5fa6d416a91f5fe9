/*
 * Pins down the exact text each writer gives, the texts each reader takes or refuses, and the
 * error message of every refusal. Expected values come from the platform encoders through D and T,
 * so the readers are not checked against themselves. Most tests walk a table and put the current
 * text in a SCOPED_TRACE, which names the failing entry. Tests that depend on the user's decimal
 * separator change it through a scope object that restores the settings afterwards.
 */
#include "engine/base/AnsiLiterals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"

namespace tarvel {
namespace {

// A date that cannot be encoded records a failure and gives 0, so a mistake in a test's own data
// does not go unnoticed.
TDateTime D(int Y, int M, int Day) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDate(Y, M, Day, v));
  return v;
}

// The result is a fraction of a day. It can be added to a D value from day zero (30 December 1899)
// onward; earlier days need ComposeDateTime.
TDateTime T(int H, int M, int S = 0, int MS = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeTime(H, M, S, MS, v));
  return v;
}

// Runs Body and expects EConvertError with exactly Message.
template <typename F>
void ExpectConvertError(F Body, const std::string& Message) {
  try {
    Body();
    // This records a failure without throwing, so the catch below does not see it. An exception of
    // another type leaves the helper and fails the test.
    ADD_FAILURE() << "no conversion error, expected: " << Message;
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.what(), Message);
  }
}

// Switches the user's decimal separator for one test.
class DecimalSeparatorScope {
 public:
  // The copy in saved_ is taken before either separator changes. The thousand separator is moved
  // as well, so that the two never become the same character.
  explicit DecimalSeparatorScope(char Separator) : saved_(GetFormatSettings()) {
    GetFormatSettings().DecimalSeparator = Separator;
    GetFormatSettings().ThousandSeparator = Separator == ',' ? '.' : ',';
  }
  ~DecimalSeparatorScope() { GetFormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

TEST(AnsiDateText, WritesPaddedYearMonthDay) {
  EXPECT_EQ(DateToAnsiStr(D(2024, 3, 7)), "2024-03-07");
  EXPECT_EQ(DateToAnsiStr(D(5, 1, 1)), "0005-01-01");
  // The time of day must not affect the date: 0.75 is 18:00 on the same day, and in the next check
  // day -1 less 0.5 is noon of day -1.
  EXPECT_EQ(DateToAnsiStr(D(9999, 12, 31) + 0.75), "9999-12-31");
  EXPECT_EQ(DateToAnsiStr(D(1899, 12, 29) - 0.5), "1899-12-29");
}

TEST(AnsiDateText, ReadsValidDatesAndRefusesOthers) {
  EXPECT_EQ(AnsiStrToDate("2024-02-29"), D(2024, 2, 29));
  EXPECT_EQ(AnsiStrToDate("2024-3-7"), D(2024, 3, 7));
  EXPECT_EQ(AnsiStrToDate("1-1-1"), D(1, 1, 1));
  // The refusals come from different steps: missing or non-digit parts and the eleven-digit year
  // fail while parsing, whereas year 0, year 10000, month 13 and 30 February parse and are refused
  // by the encoder.
  for (const char* bad : {"2024-2-30", "2024/02/29", "2023-02-29", "2024-13-01", "0-01-01",
                          "10000-01-01", "2024-01", "", "2024--01", "2024-01-01x",
                          "2024-01- 1", "99999999999-01-01"}) {
    SCOPED_TRACE(bad);
    ExpectConvertError([&] { AnsiStrToDate(bad); },
                       std::string("'") + bad + "' is not a valid date");
  }
}

TEST(AnsiTimeText, WritesTwelveAndTwentyFourHourForms) {
  struct Case {
    TDateTime Value;
    bool Military;
    const char* Text;
  } cases[] = {
      {T(13, 5), false, "01:05 PM"},
      {T(13, 5), true, "13:05"},
      {T(0, 0, 7, 250), false, "12:00:07.250 AM"},
      {T(0, 0, 7, 5), true, "00:00:07.5"},
      {T(10, 30, 0, 500), false, "10:30 AM"},  // milliseconds need seconds
      {T(12, 0), false, "12:00 PM"},
      {T(23, 59, 59, 999), false, "11:59:59.999 PM"},
      {T(0, 0), true, "00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TimeToAnsiStr(c.Value, c.Military), c.Text);
  }
}

TEST(AnsiTimeText, ReadsTimesWithAndWithoutMarkers) {
  struct Case {
    const char* Text;
    int H, M, S, MS;
  } cases[] = {
      {"7:5", 7, 5, 0, 0},           {"12:30 am", 0, 30, 0, 0},
      {"12:30 PM", 12, 30, 0, 0},    {"1:00:02.5 PM", 13, 0, 2, 5},
      {"  23:59:59.999 ", 23, 59, 59, 999}, {"01:05 PM", 13, 5, 0, 0},
      {"am 3:04", 3, 4, 0, 0},       {"12:00:07.250 AM", 0, 0, 7, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_DOUBLE_EQ(AnsiStrToTime(c.Text), T(c.H, c.M, c.S, c.MS));
  }
  // "7:5:1.1000" parses but asks for 1000 milliseconds, "-1:30" gives hour -1, and "7:5:" has a
  // second colon with nothing after it.
  for (const char* bad : {"24:00", "7", "7:60", "7:5:60", "7:5:1.1000", "13:00 PM", "x:10",
                          "", "7:5:", "-1:30"}) {
    SCOPED_TRACE(bad);
    ExpectConvertError([&] { AnsiStrToTime(bad); },
                       std::string("'") + bad + "' is not a valid time");
  }
}

TEST(AnsiTimeText, RoundTripsEveryWrittenForm) {
  for (bool military : {false, true}) {
    for (int h = 0; h < 24; ++h) {
      for (int ms : {0, 5, 250, 999}) {
        // The seconds must not be 0 here: the writer would then drop the milliseconds and the
        // value could not come back.
        const TDateTime v = T(h, 17, 42, ms);
        EXPECT_DOUBLE_EQ(AnsiStrToTime(TimeToAnsiStr(v, military)), v);
      }
    }
  }
}

TEST(AnsiDateTimeText, ReadsEachFormAndReportsItsOwnMessage) {
  EXPECT_DOUBLE_EQ(AnsiStrToDateTime("2024-03-07 13:05:00"), D(2024, 3, 7) + T(13, 5));
  EXPECT_DOUBLE_EQ(AnsiStrToDateTime("13:05"), T(13, 5));
  EXPECT_DOUBLE_EQ(AnsiStrToDateTime("2024-03-07"), D(2024, 3, 7));
  // The message speaks of date and time even if just one half is wrong, as in "2024-02-01 25:00",
  // because the raising form reports the whole text.
  for (const char* bad : {"10:30 AM", "2024-02-30 10:00", "2024-02-01 25:00", "x"}) {
    SCOPED_TRACE(bad);
    ExpectConvertError([&] { AnsiStrToDateTime(bad); },
                       std::string("'") + bad + "' is not a valid date and time");
  }
}

// A time on a day before 30 December 1899 lies in the fraction of a
// negative date-time; adding it would move the value toward that day.
TEST(AnsiDateTimeText, TimeOnDayBefore1899KeepsItsDay) {
  // With small numbers: 18:00 on day -2 is -2.75. A plain sum would give -1.25, which reads as
  // 06:00 on day -1.
  const TDateTime v = AnsiStrToDateTime("1800-06-01 18:00");
  EXPECT_EQ(DateToAnsiStr(v), "1800-06-01");
  EXPECT_EQ(TimeToAnsiStr(v, true), "18:00");
  EXPECT_EQ(DateTimeToAnsiStr(v, false), "1800-06-01 06:00 PM");
}

TEST(AnsiDateTimeText, RoundTrips) {
  // The second 1850 value uses ComposeDateTime since its day is negative. Texts are compared
  // rather than doubles, so a rounding difference too small to change the written milliseconds
  // does no harm.
  const TDateTime values[] = {D(2024, 3, 7) + T(13, 5, 1, 2), D(1, 1, 1), D(1850, 2, 3),
                              ComposeDateTime(D(1850, 2, 3), T(4, 5, 6, 7)),
                              D(9999, 12, 31) + T(23, 59, 59, 999)};
  for (TDateTime v : values) {
    for (bool military : {false, true}) {
      const std::string text = DateTimeToAnsiStr(v, military);
      SCOPED_TRACE(text);
      EXPECT_EQ(DateTimeToAnsiStr(AnsiStrToDateTime(text), military), text);
    }
  }
}

TEST(AnsiBooleanText, BothWays) {
  EXPECT_EQ(BooleanToAnsiStr(true), "True");
  EXPECT_EQ(BooleanToAnsiStr(false), "False");
  EXPECT_TRUE(AnsiStrToBoolean("true"));
  EXPECT_TRUE(AnsiStrToBoolean("TRUE"));
  EXPECT_FALSE(AnsiStrToBoolean("fAlSe"));
  // "true " shows that the reader does not trim, and "T" and "1" that it knows no short forms.
  for (const char* bad : {"yes", "", "true ", "T", "1"}) {
    SCOPED_TRACE(bad);
    ExpectConvertError([&] { AnsiStrToBoolean(bad); },
                       std::string("'") + bad + "' is not a valid boolean");
  }
}

TEST(AnsiFloatText, UsesDotWhateverTheUserSeparator) {
  // Under "," the writer must still give "." and the reader must still take it.
  for (char separator : {'.', ','}) {
    DecimalSeparatorScope scope(separator);
    EXPECT_EQ(FloatToAnsiStr(1.5), "1.5");
    EXPECT_EQ(AnsiStrToFloat("1.5"), 1.5);
    EXPECT_EQ(FloatToAnsiStr(-0.001), "-0.001");
    EXPECT_EQ(AnsiStrToFloat("-1.5E-7"), -1.5e-7);
  }
}

TEST(AnsiFloatText, RoundTripsFifteenDigits) {
  const double values[] = {0,       1,         -1,        0.1,       123456789012345.0,
                           1e20,    1.5e-7,    -2.5e300,  3.14159265358979, 1e-300,
                           5e-324,  1.7976931348623157e308};
  for (double v : values) {
    const std::string text = FloatToAnsiStr(v);
    SCOPED_TRACE(text);
    const double back = AnsiStrToFloat(text);
    // Zero cannot be used as a divisor and 5e-324 has too few significant bits for a relative
    // check, so these two get an absolute one.
    if (v == 0 || std::fabs(v) < 1e-300) {
      EXPECT_NEAR(back, v, 1e-310);
    } else {
      // Rounding to 15 digits shifts a value by at most 5 parts in 1e15, which is within this
      // tolerance.
      EXPECT_NEAR(back / v, 1.0, 1e-14);
    }
  }
  EXPECT_TRUE(std::isinf(AnsiStrToFloat(FloatToAnsiStr(HUGE_VAL))));
  EXPECT_TRUE(std::isnan(AnsiStrToFloat(FloatToAnsiStr(NAN))));
}

TEST(AnsiFloatText, RefusesInvalidTexts) {
  // "1,000.5" shows that grouping is not accepted, and "1e999" that an overflow is an error rather
  // than infinity.
  for (const char* bad : {"", "1.2.3", "abc", "1e", "1e+", "--1", "1,000.5", "1e999", ".", "0x10"}) {
    SCOPED_TRACE(bad);
    ExpectConvertError([&] { AnsiStrToFloat(bad); },
                       std::string("'") + bad + "' is not a valid floating point value");
  }
}

TEST(AnsiCurrText, BothWaysWithFourDecimals) {
  // A Currency counts ten-thousandths, so 15000 is 1.5. The two INT64 limits need all 64 bits; a
  // conversion by way of a double would lose their last digits.
  struct Case {
    Currency Value;
    const char* Text;
  } cases[] = {
      {15000, "1.5"},       {-1, "-0.0001"}, {1000000, "100"}, {0, "0"},
      {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CurrToAnsiStr(c.Value), c.Text);
    EXPECT_EQ(AnsiStrToCurr(c.Text), c.Value);
  }
  DecimalSeparatorScope comma(',');
  EXPECT_EQ(CurrToAnsiStr(12345), "1.2345");
  EXPECT_EQ(AnsiStrToCurr("1.2345"), 12345);
}

TEST(AnsiCurrText, RoundsExtraDecimalsHalfToEven) {
  // The fifth decimal decides: "0.00015" is 1.5 units and goes to the even 2, "0.00025" is 2.5
  // units and also goes to 2, while "0.000151" lies above its tie.
  struct Case {
    const char* Text;
    Currency Value;
  } cases[] = {
      {"0.00005", 0},     {"0.00015", 2},   {"0.000151", 2}, {"0.00025", 2},
      {"-0.00015", -2},   {"1.23456", 12346}, {"0.000049", 0}, {"1e-10", 0},
      {"1.5e2", 1500000}, {"12345678901234e-5", 1234567890123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(AnsiStrToCurr(c.Text), c.Value);
  }
  // The first text is one unit above the largest Currency, although the same number with a minus
  // sign is still valid.
  for (const char* bad : {"922337203685477.5808", "1e16", "x", ""}) {
    SCOPED_TRACE(bad);
    ExpectConvertError([&] { AnsiStrToCurr(bad); },
                       std::string("'") + bad + "' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace tarvel
