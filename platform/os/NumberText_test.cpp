#include "platform/os/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include <cstdint>

namespace tarvel {
namespace {

TEST(IntegerText, ReadsDecimalAndHexWithinRange) {
  struct Case {
    const char* Text;
    bool Ok32;
    std::int32_t Value32;
    bool Ok64;
    std::int64_t Value64;
  } cases[] = {
      {"0", true, 0, true, 0},
      {"  -17", true, -17, true, -17},
      {"+5", true, 5, true, 5},
      {"2147483647", true, INT32_MAX, true, INT32_MAX},
      {"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483649", false, 0, true, -2147483649LL},
      {"$FF", true, 255, true, 255},
      {"0x10", true, 16, true, 16},
      {"$FFFFFFFF", true, -1, true, 0xFFFFFFFFLL},
      {"9223372036854775807", false, 0, true, INT64_MAX},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"99999999999999999999999", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"12 ", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::int32_t v32 = 0;
    std::int64_t v64 = 0;
    EXPECT_EQ(TryStrToInt(c.Text, v32), c.Ok32);
    if (c.Ok32) {
      EXPECT_EQ(v32, c.Value32);
    }
    EXPECT_EQ(TryStrToInt64(c.Text, v64), c.Ok64);
    if (c.Ok64) {
      EXPECT_EQ(v64, c.Value64);
    }
  }
}

TEST(FloatText, GeneralFormWithUserSeparator) {
  struct Case {
    double Value;
    const char* Text;
  } cases[] = {
      {1.5, "1,5"},     {100, "100"},        {1e20, "1E20"},  {1.5e-7, "1,5E-7"},
      {-0.0, "0"},      {0.1 + 0.2, "0,3"},  {123456789012345678.0, "1,23456789012346E17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FloatToStrGeneral(c.Value, ','), c.Text);
  }
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(" 1,5 ", v, ','));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryStrToFloat("1.5", v, ','));
}

// Day names are Windows-1252 bytes: "sábado" is six of them, its accent
// one byte (0xE1), whatever letters follow it.
TEST(SpanishFormats, DayNamesKeepTheirAccentedLetters) {
  const TFormatSettings s = SpanishFormatSettings();
  EXPECT_EQ(s.ShortDayNames[6], std::string("s") + char(0xE1) + "b");
  EXPECT_EQ(s.LongDayNames[6], std::string("s") + char(0xE1) + "bado");
  EXPECT_EQ(s.LongDayNames[3], std::string("mi") + char(0xE9) + "rcoles");
}

// An amount, its decimals, the positive and negative currency formats,
// and its text.
struct TCurrencyCase {
  Currency Value;
  int Digits, Format, NegFormat;
  const char* Text;
};

TEST(CurrencyText, FollowsTheUserCurrencyFormat) {
  TFormatSettings s = SpanishFormatSettings();
  s.CurrencyString = "EUR";
  const TCurrencyCase cases[] = {
      {12345000, 2, 3, 8, "1.234,50 EUR"},
      {-12345000, 2, 3, 8, "-1.234,50 EUR"},
      {12345000, 2, 0, 0, "EUR1.234,50"},
      {12345000, 0, 2, 0, "EUR 1.235"},
      {-12345000, 2, 0, 0, "(EUR1.234,50)"},
      {-12345000, 2, 0, 5, "-1.234,50EUR"},
      {-12345000, 2, 0, 12, "EUR -1.234,50"},
      {-12345000, 2, 0, 15, "(1.234,50 EUR)"},
      {-40, 2, 3, 8, "0,00 EUR"},  // rounds to zero: no sign
      {1234567890123450000, 4, 1, 0, "123.456.789.012.345,0000EUR"},
      {9223372036854775807, 4, 1, 0, "922.337.203.685.477,5807EUR"},
      {9223372036854775807, 0, 1, 0, "922.337.203.685.478EUR"},
      {std::numeric_limits<Currency>::min(), 4, 1, 5, "-922.337.203.685.477,5808EUR"},
      {std::numeric_limits<Currency>::min(), 2, 1, 5, "-922.337.203.685.477,58EUR"},
      // Half a unit rounds away from zero; a part of one to zero.
      {5000, 0, 1, 5, "1EUR"},
      {-5000, 0, 1, 5, "-1EUR"},
      {4999, 0, 1, 5, "0EUR"},
      {-4999, 0, 1, 5, "0EUR"},
      {-50, 2, 1, 5, "-0,01EUR"},
      // Decimals below none are none.
      {12345, -3, 1, 5, "1EUR"},
  };
  for (const TCurrencyCase& c : cases) {
    s.CurrencyFormat = c.Format;
    s.NegCurrFormat = c.NegFormat;
    EXPECT_EQ(FormatCurrencyText(c.Value, c.Digits, s), c.Text);
    if (c.Value > -100000000000000 && c.Value < 100000000000000) {  // exact in a double
      EXPECT_EQ(FormatCurrencyText(static_cast<double>(c.Value) / 10000.0, c.Digits, s), c.Text);
    }
  }
}

// With no currency string (as listings show amounts) every format gives
// the text it gives with one, less the currency string: its own
// characters, before and after the number, stay where they were.
TEST(CurrencyText, WithoutACurrencyStringOnlyTheCurrencyGoes) {
  TFormatSettings withCurrency = SpanishFormatSettings();
  withCurrency.CurrencyString = "EUR";
  TFormatSettings without = withCurrency;
  without.CurrencyString.clear();
  const Currency values[] = {0, 5000, -5000, -40, 12345000, -12345000, -9999999999999, 9223372036854775807,
                             std::numeric_limits<Currency>::min()};
  for (int format = 0; format < 4; ++format) {
    for (int negFormat = 0; negFormat < 16; ++negFormat) {
      withCurrency.CurrencyFormat = without.CurrencyFormat = format;
      withCurrency.NegCurrFormat = without.NegCurrFormat = negFormat;
      for (const Currency v : values) {
        for (int digits = 0; digits <= 4; digits += 2) {
          std::string expected = FormatCurrencyText(v, digits, withCurrency);
          expected.erase(expected.find("EUR"), 3);
          SCOPED_TRACE(expected);
          EXPECT_EQ(FormatCurrencyText(v, digits, without), expected);
          // In a buffer of just its size too.
          char buffer[kCurrencyTextRoom];
          const auto written = FormatCurrencyText(v, digits, without, buffer, buffer + expected.size());
          ASSERT_EQ(written.ec, std::errc());
          EXPECT_EQ(std::string(buffer, written.ptr), expected);
        }
      }
    }
  }
}

// The buffer form writes the string form's text when the buffer holds it,
// even exactly, and nothing at all when it is one character short.
TEST(CurrencyText, BufferFormWritesOnlyWhereTheTextFits) {
  TFormatSettings s = SpanishFormatSettings();
  s.CurrencyString = "EUR";
  constexpr Currency kMin = std::numeric_limits<Currency>::min();
  const TCurrencyCase cases[] = {
      // The widest text: the lowest value, every decimal, the layout with
      // the most characters of its own.
      {kMin, 4, 0, 14, "(EUR 922.337.203.685.477,5808)"},
      {kMin, 4, 0, 15, "(922.337.203.685.477,5808 EUR)"},
      {kMin, 4, 0, 8, "-922.337.203.685.477,5808 EUR"},
      {9223372036854775807, 4, 3, 0, "922.337.203.685.477,5807 EUR"},
      {-12345000, 2, 0, 1, "-EUR1.234,50"},
      {-12345000, 2, 0, 13, "1.234,50- EUR"},
      {-50, 2, 0, 3, "EUR0,01-"},
      {-40, 2, 0, 3, "EUR0,00"},  // rounds to zero: no sign
      {0, 0, 1, 0, "0EUR"},
      {999990000, 0, 0, 0, "EUR99.999"},
      {1000000, 4, 2, 0, "EUR 100,0000"},
  };
  for (const TCurrencyCase& c : cases) {
    SCOPED_TRACE(c.Text);
    s.CurrencyFormat = c.Format;
    s.NegCurrFormat = c.NegFormat;
    const std::string text = c.Text;
    ASSERT_EQ(FormatCurrencyText(c.Value, c.Digits, s), text);
    char buffer[64];
    for (const std::size_t room : {text.size(), text.size() - 1}) {
      std::fill(std::begin(buffer), std::end(buffer), '#');
      const auto written = FormatCurrencyText(c.Value, c.Digits, s, buffer, buffer + room);
      if (room == text.size()) {
        ASSERT_EQ(written.ec, std::errc());
        EXPECT_EQ(std::string(buffer, written.ptr), text);
      } else {
        EXPECT_EQ(written.ec, std::errc::value_too_large);
        EXPECT_EQ(written.ptr, buffer + room);
      }
      // Nothing past the text; nothing at all when it did not fit.
      const std::size_t used = written.ec == std::errc() ? room : 0;
      EXPECT_EQ(std::string(buffer + used, std::end(buffer)), std::string(sizeof buffer - used, '#'));
    }
  }
  // The room the header promises is that of the widest text.
  s.NegCurrFormat = 14;
  EXPECT_EQ(FormatCurrencyText(kMin, 4, s).size(), kCurrencyTextRoom + s.CurrencyString.size());
  // A currency string longer than the string form's own buffer.
  s.CurrencyString = std::string(60, 'x');
  s.NegCurrFormat = 15;
  EXPECT_EQ(FormatCurrencyText(kMin, 4, s), "(922.337.203.685.477,5808 " + s.CurrencyString + ")");
}

}  // namespace
}  // namespace tarvel
