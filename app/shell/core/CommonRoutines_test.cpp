/*
 * Pins the exact results of the common routines, from currency conversion and rounding to the
 * start-up formats. The routines read program-wide settings, so each test runs in a fixture that
 * first fixes the separators, date order and fallback date and afterwards puts back what it found.
 * Most tests loop over a table of cases and print the inputs of a failing row. Currency results
 * are checked either as raw integers in ten-thousandths or through the helper that reads them from
 * text.
 */
#include "app/shell/core/CommonRoutines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/core/Exceptions.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::shell {
namespace {

// Restores the program-wide settings after each test.
class CommonRoutinesTest : public ::testing::Test {
 protected:
  // The tests write '.' decimals, ',' thousands, "$" and day-first dates
  // with '/'.
  void SetUp() override {
    // Both copies must be taken before the writes below. The reference f is the live settings
    // object, so a later copy would make TearDown restore the test values.
    FSettings = CommonSettings();
    FFormats = GetFormatSettings();
    TFormatSettings& f = GetFormatSettings();
    f.DecimalSeparator = '.';
    f.ThousandSeparator = ',';
    f.CurrencyString = "$";
    f.NegCurrFormat = 0;
    f.DateSeparator = '/';
    f.ShortDateFormat = "dd/MM/yyyy";
    f.TwoDigitYearEpoch = 2000;
    CommonSettings().FallbackDateText = "11/12/2026";
  }
  // Runs even when an ASSERT leaves a test early, so tests may change settings freely without
  // undoing it themselves.
  void TearDown() override {
    CommonSettings() = FSettings;
    GetFormatSettings() = FFormats;
  }

 private:
  TCommonSettings FSettings;
  TFormatSettings FFormats;
};

// Reads with the current decimal separator, so it works only once SetUp has set '.'. That is why
// the tables hold texts and the loops convert them.
Currency C(const char* text) { return StrToCurr(text); }

TEST_F(CommonRoutinesTest, CurrencyTextRoundTrip) {
  // The integers are ten-thousandths: 123450 / 10,000 is 12.345, and 1 is the smallest step,
  // 0.0001.
  EXPECT_EQ(CurrToStr(123450), "12.345");
  EXPECT_EQ(CurrToStr(75000), "7.5");
  EXPECT_EQ(CurrToStr(-120000), "-12");
  EXPECT_EQ(CurrToStr(1), "0.0001");
  EXPECT_EQ(StrToCurr("12."), 120000);
  // In ten-thousandths this is -0.5, a tie that goes to the even 0; the next line is 1.5 and goes
  // to the even 2.
  EXPECT_EQ(StrToCurr("-0.00005"), 0) << "half to even";
  EXPECT_EQ(StrToCurr("0.00015"), 2);
  EXPECT_THROW(StrToCurr("1.2.3"), EConvertError);
  EXPECT_THROW(StrToCurr(""), EConvertError);
  EXPECT_EQ(CurrFromReal(1.005), 10050);
  // 0.03125 is 1/32 and has an exact binary form, so 312.5 is a true tie and goes down to 312.
  // 0.09375 gives 937.5 and goes up to 938, the even neighbour there.
  EXPECT_EQ(CurrFromReal(0.03125), 312) << "an exact tie: half to even";
  EXPECT_EQ(CurrFromReal(0.09375), 938);
  EXPECT_EQ(CurrFromReal(0.00005), 1) << "0.00005 lies just above the tie";
  EXPECT_THROW(CurrFromReal(1e300), EConvertError);
}

TEST_F(CommonRoutinesTest, RoundCurrency) {
  struct Case {
    int Mode, Decimals;
    bool HalfUp;
    const char* Value;
    const char* Expected;
  };
  // The first two rows differ only in HalfUp: 12.345 is cut to 12.34, and the dropped 5 lifts it
  // to 12.35 only with the flag on. Negative values move away from zero, and 9.995 shows the carry
  // running through to 10.
  const std::vector<Case> cases = {
      {1, 2, true, "12.345", "12.35"},
      {1, 2, false, "12.345", "12.34"},
      {1, 1, true, "12.36", "12.3"},  // no half-up with one decimal
      {1, 2, true, "-12.346", "-12.35"},
      {1, 0, true, "7.5", "7.5"},     // default amount decimals 2
      {1, 3, true, "1.2345", "1.235"},
      {1, 4, true, "1.2345", "1.2345"},
      {1, 2, true, "12", "12"},       // no separator: unchanged
      {1, 2, true, "-0.005", "-0.01"},
      {1, 2, true, "9.995", "10"},
      {2, 0, true, "7.5", "7"},       // other modes keep 0 decimals
      {1, -3, true, "7.99", "7"},     // negative decimals: none
      {0, 0, true, "3.14159", "3.14"},  // quantity decimals
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundCurrency(c.Mode, c.Decimals, c.HalfUp, C(c.Value)), C(c.Expected))
        << c.Mode << " " << c.Decimals << " " << c.HalfUp << " " << c.Value;
  }
  // With Mode 0 and Decimals 0 the setting decides. The text is first read as 3.1416, the limit of
  // a Currency, then cut to 3.141, and the dropped 6 lifts it to 3.142.
  CommonSettings().DefaultQuantityDecimals = 3;
  EXPECT_EQ(RoundCurrency(0, 0, true, C("3.14159")), C("3.142"));
}

TEST_F(CommonRoutinesTest, TruncAndRoundDecimals) {
  EXPECT_EQ(TruncDecimals(2, 2.675), 2.67);
  // The five-decimal text is 2.00000, so the cut keeps 2.00. Cutting the digits of X directly
  // would give 1.99.
  EXPECT_EQ(TruncDecimals(2, 1.999996), 2.0) << "written with five decimals first";
  EXPECT_EQ(TruncDecimals(0, 7.9), 7.0);
  EXPECT_EQ(TruncDecimals(3, -1.23456), -1.234);
  struct Case {
    int N;
    double X;
    const char* Expected;
  };
  // The stored double for 2.675 lies slightly below it, so rounding by binary value would give
  // 2.67. Deciding by the decimal text gives 2.68; 1.005 is the same kind of case.
  const std::vector<Case> cases = {
      {2, 2.675, "2.68"},  // no exact binary form, still rounds up
      {2, 2.665, "2.67"},  {2, 2.664, "2.66"}, {2, -2.675, "-2.68"}, {0, 2.5, "3"},
      {1, 0.25, "0.3"},    {2, 1.005, "1.01"}, {3, 0.0005, "0.001"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundDecimals(c.N, c.X), C(c.Expected)) << c.N << " " << c.X;
  // The divisor comes first: this is 10 / 3. The next line is 1 / 8 = 0.125, which goes up to
  // 0.13.
  EXPECT_EQ(DivideRound2(3, 10), C("3.33"));
  EXPECT_EQ(DivideRound2(8, 1), C("0.13"));
  EXPECT_EQ(DivideRound2(0, 10), 0);
}

TEST_F(CommonRoutinesTest, CompareReals) {
  struct Case {
    int Op;
    double X, Y;
    bool Expected;
  };
  // Ops 0 and 1 use the raw difference: 1.000001 and 1.000009 are 0.000008 apart and count as
  // equal. Ops 2 to 5 see only the rounded values, so 1.001 and 1.004 satisfy >= and <= but
  // neither > nor <. Ops outside 0..5 give true whatever the values are.
  const std::vector<Case> cases = {
      {0, 1.000001, 1.000009, true}, {0, 1.0, 1.0001, false},   {1, 1.0, 1.0001, true},
      {1, 1.000001, 1.000009, false}, {4, 1.004, 1.005, true},  // 1.00 < 1.01
      {2, 1.005, 1.004, true},       {3, 1.001, 1.004, true},   // both 1.00
      {5, 1.001, 1.004, true},       {2, 1.001, 1.004, false},  {4, 1.001, 1.004, false},
      {9, 1.0, 2.0, true},           {-1, 1.0, 2.0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareReals(c.Op, c.X, c.Y), c.Expected) << c.Op << " " << c.X << " " << c.Y;
  EXPECT_EQ(MaxReal(1, 2), 2);
  EXPECT_EQ(MaxReal(3, 2), 3);
  EXPECT_EQ(SafeDivide(1, 0), 0);
  EXPECT_EQ(SafeDivide(1, 4), 0.25);
  // With the default settings the argument comes back. Once the factor is above 0 it replaces the
  // argument altogether; it does not multiply it.
  EXPECT_EQ(FactorOrDefault(7), 7);
  CommonSettings().ReconversionFactor = 1000;
  EXPECT_EQ(FactorOrDefault(7), 1000);
}

TEST_F(CommonRoutinesTest, CalcPricePercentUnderBothProfitModes) {
  struct Case {
    int ProfitMode, Mode;
    double Cost, Price, Percent, Expected;
  };
  // Profit mode 0 takes the percentage on the price: 80 / (1 - 0.20) = 100, and back (100 - 80) /
  // 100 = 20%. Profit mode 1 takes it on the cost: 80 x 1.20 = 96, and 20 / 80 = 25%. In mode 0 a
  // percentage of 100 makes the divisor 1 - 1 = 0. An unknown Mode or profit mode gives 0 as well.
  const std::vector<Case> cases = {
      {0, 0, 80, 0, 20, 100}, {1, 0, 80, 0, 20, 96},   {0, 1, 80, 100, 0, 20}, {1, 1, 80, 100, 0, 25},
      {0, 2, 0, 100, 20, 80}, {1, 2, 0, 120, 20, 100}, {0, 1, 0, 0, 0, 0},     {1, 1, 0, 0, 0, 0},
      {0, 1, 2, 3, 0, 33.3333},  // percentage to four decimals
      {0, 0, 80, 0, 100, 0},     // a zero divisor gives 0
      {0, 7, 80, 100, 20, 0},    {2, 0, 80, 0, 20, 0},
  };
  for (const auto& c : cases) {
    CommonSettings().ProfitCalculationMode = c.ProfitMode;
    EXPECT_EQ(CalcPricePercent(c.Mode, c.Cost, c.Price, c.Percent), c.Expected)
        << c.ProfitMode << " " << c.Mode << " " << c.Cost << " " << c.Price << " " << c.Percent;
  }
}

// The settings changes add up from one check to the next. A tax of 9 fits both of the first
// results: 109 / 1.09 as a percentage and 109 - 9 as an amount. Switching the tax off leaves the
// amount whole.
TEST_F(CommonRoutinesTest, NetOfTax) {
  EXPECT_EQ(NetOfTax(C("109")), C("100"));
  CommonSettings().Tax1IsPercentage = false;
  EXPECT_EQ(NetOfTax(C("109")), C("100"));
  CommonSettings().Tax1Active = false;
  EXPECT_EQ(NetOfTax(C("109")), C("109"));
}

TEST_F(CommonRoutinesTest, RandomBetweenStaysInsideItsBounds) {
  // Both bounds are excluded, so only 4 and 5 may come up. Many draws make a wrongly included 3 or
  // 6 very likely to show.
  for (int i = 0; i < 200; ++i) {
    int r = RandomBetween(3, 6);
    EXPECT_GE(r, 4);
    EXPECT_LE(r, 5);
  }
  EXPECT_THROW(RandomBetween(5, 6), std::invalid_argument) << "nothing to draw: would loop forever";
}

TEST_F(CommonRoutinesTest, SimulationModeRefusesAndTellsTheUser) {
  std::vector<std::string> shown;
  // The hook takes the place of the real dialog and collects its texts. It holds a reference to
  // the local list and the fixture does not save it, so it must be removed before the test ends.
  SetMessageDialogHook([&](const std::string& text, TMessageKind kind, unsigned buttons) {
    EXPECT_EQ(kind, TMessageKind::Confirmation);
    EXPECT_EQ(buttons, kButtonOK);
    shown.push_back(text);
    return 1;
  });
  EXPECT_TRUE(CheckSimulationMode());
  CommonSettings().SimulationMode = true;
  EXPECT_FALSE(CheckSimulationMode());
  SetMessageDialogHook(nullptr);
  // Exactly one text also proves that the first call, with the simulation mode off, showed
  // nothing.
  EXPECT_EQ(shown, (std::vector<std::string>{"Proceso de simulación activado, operación no disponible."}));
  EXPECT_TRUE(CheckFiscalId(true, "R.I.F.", "anything"));
}

TEST_F(CommonRoutinesTest, TextRoutines) {
  EXPECT_EQ(RightChars("Empresa", 3), "esa");
  // Counts characters, not bytes: ñ takes two bytes in UTF-8, so cutting two bytes from the end
  // would split it.
  EXPECT_EQ(RightChars("Año", 2), "ño");
  EXPECT_EQ(RightChars("abc", 3), "abc");
  EXPECT_EQ(RightChars("abc", 10), "abc");
  EXPECT_EQ(RightChars("abc", 0), "");
  EXPECT_EQ(TrimChars("  a-b c  ", false, U'-'), "a-b c");
  // With strip on, inner blanks go as well as the given character; with it off only the outer
  // blanks go. A character of 0 removes blanks alone.
  EXPECT_EQ(TrimChars("  a-b c-d  ", true, U'-'), "abcd");
  EXPECT_EQ(TrimChars(" a b ", true, 0), "ab");
  EXPECT_EQ(ReplicateChar(U'ñ', 3), "ñññ");
  // Lengths stop at 255 here, while PadBlanks below answers a width of 256 with an empty text.
  EXPECT_EQ(ReplicateChar(U'-', 300).size(), 255u);
  EXPECT_EQ(PadBlanks("ab", 4), "ab  ");
  EXPECT_EQ(PadBlanks("abcdef", 3), "abc");
  EXPECT_EQ(PadBlanks("ñandú", 3), "ñan");
  EXPECT_EQ(PadBlanks("abc", 256), "");
  EXPECT_EQ(StripTrailingColon("Existencia:"), "Existencia");
  EXPECT_EQ(StripTrailingColon("Existencia::"), "Existencia:");
  EXPECT_EQ(StripAsterisks("*código*"), "CÓDIGO");
  EXPECT_EQ(MenuCaptionToTitle("&Clientes", true, U'&'), "CLIENTES ");
  // Only the first marker is removed, and a blank is added at the end.
  EXPECT_EQ(MenuCaptionToTitle("A&B&C", false, U'&'), "AB&C ");
  EXPECT_EQ(ExtractField(1, "a;b;c", U';'), "a");
  EXPECT_EQ(ExtractField(2, "a;b;c", U';'), "b");
  EXPECT_EQ(ExtractField(3, "a;b;c", U';'), "c");
  EXPECT_EQ(ExtractField(5, "a;b;c", U';'), "c") << "fewer separators: the text after the last one";
  EXPECT_EQ(ExtractField(2, "abc", U';'), "abc");
  // The starting text is not empty, so a routine that cleared the output for a bad index would be
  // caught.
  std::string out = "unchanged";
  FixedFieldName(7, out);
  EXPECT_EQ(out, "unchanged");
  const char* names[] = {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO", "FX_SALDOMONEDAEXT",
                         "FX_SALDO",           "FX_EXISTENCIA",       "FX_ULTIMOCORTE"};
  for (int i = 0; i < 7; ++i) {
    FixedFieldName(i, out);
    EXPECT_EQ(out, names[i]);
  }
  int x = 0;
  EXPECT_EQ(SameComponent(&x), &x);
}

TEST_F(CommonRoutinesTest, FormatAccountCode) {
  EXPECT_EQ(FormatAccountCode("1234", true), "1234") << "no mask";
  // Separators go in where the mask has them, and only when more digits follow: "12" becomes
  // "1.2", while "1" ends before the first one.
  CommonSettings().AccountCodeMask = "9.99.999";
  EXPECT_EQ(FormatAccountCode("123456", true), "1.23.456");
  EXPECT_EQ(FormatAccountCode("1", true), "1") << "too short for a separator";
  EXPECT_EQ(FormatAccountCode("12", true), "1.2");
  EXPECT_EQ(FormatAccountCode("123456", false), "123456");
}

TEST_F(CommonRoutinesTest, CleanNumberText) {
  struct Case {
    int NegFormat;
    const char* Text;
    int Mode;
    const char* Expected;
  };
  // Parentheses become a leading minus, and currency sign and thousands separators drop out.
  // Whether a trailing minus moves to the front depends on the negative format: it does under 1
  // but stays in place under 5 and 16. Blank text becomes "0" in modes 1 and 2, while empty text
  // stays empty in mode 0.
  const std::vector<Case> cases = {
      {0, "($1,234.50)", 0, "-1234.50"},
      {0, "$ 1,234.50", 0, "1234.50"},
      {0, "  ", 1, "0"},
      {0, "  ", 2, "0"},
      {0, "", 0, ""},
      {0, "12 %", 0, "12"},
      {0, "1 2", 0, "102"},  // inner blanks become zeros
      {1, "1,234.50-", 0, "-1234.50"},
      {5, "1,234.50-", 0, "1234.50-"},
      {16, "1,234.50-", 0, "1234.50-"},
      {12, "x-12", 0, "-12"},
      {4, "(12)", 0, "-12"},
  };
  for (const auto& c : cases) {
    GetFormatSettings().NegCurrFormat = c.NegFormat;
    EXPECT_EQ(CleanNumberText(c.Text, c.Mode), c.Expected) << c.NegFormat << " '" << c.Text << "'";
  }
}

TEST_F(CommonRoutinesTest, DigitKeyScrambleRoundTripAndFixedResults) {
  struct Case {
    std::string Text;
    double Key;
    std::string Scrambled;
  };
  // With key 12 the digits 1 and 2 alternate: A + 1 = B, B + 2 = D, C + 1 = D. Key 7.9 counts as
  // 7, so a becomes h. Byte FE + 9 is 107 in hexadecimal and keeps only 07.
  const std::vector<Case> cases = {
      {"1234", 1234567, std::string("2468")},
      {"ABCDEFGHIJ", 12, std::string("BDDFFHHJJL")},          // key digits repeated
      {"abc", 7.9, std::string("hij")},                       // integer part of the key
      {std::string("\xFE\xFF", 2), 9, std::string("\x07\x08", 2)},  // wraps modulo 256
      {"", 5, ""},
  };
  for (const auto& c : cases) {
    std::string s = DigitKeyScramble(1, c.Text, c.Key);
    EXPECT_EQ(s, c.Scrambled) << c.Text;
    // 255 undoes the scramble because it equals -1 modulo 256: adding 255 x digit takes the digit
    // away again.
    EXPECT_EQ(DigitKeyScramble(255, s, c.Key), c.Text) << c.Text;
  }
  // Holds each byte value once, zero included, so a routine that stopped at a zero byte or
  // mishandled values above 127 would fail.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(DigitKeyScramble(255, DigitKeyScramble(1, all, 9876543), 9876543), all);
  EXPECT_THROW(DigitKeyScramble(1, "x", 1e30), std::out_of_range);
}

TEST_F(CommonRoutinesTest, NormalizeDateTextCompletesFromTheFallbackDate) {
  struct Case {
    const char* Typed;
    const char* Expected;
  };
  // Missing parts come from the fallback 11/12/2026: "5" is padded to day 05 and takes month 12
  // and year 2026. A year of one or three digits is dropped in favour of the fallback year, while
  // two digits become a year in the 2000s. A valid text with separators stays as typed, without
  // padding.
  const std::vector<Case> cases = {
      {"5", "05/12/2026"},       {"05", "05/12/2026"},       {"053", "05/03/2026"},
      {"0503", "05/03/2026"},    {"05032", "05/03/2026"},    {"0503202", "05/03/2026"},
      {"050326", "05/03/2026"},  {"05031999", "05/03/1999"}, {"5/3/2024", "5/3/2024"},
      {"29022028", "29/02/2028"}, {"150399", "15/03/2099"},
  };
  for (const auto& c : cases) {
    std::string text = c.Typed;
    NormalizeDateText(text, true, true, false);
    EXPECT_EQ(text, c.Expected) << c.Typed;
  }
  // A typed two-digit year follows the same century as the date edits,
  // whatever the fallback date's century.
  CommonSettings().FallbackDateText = "11/12/2126";
  std::string typed = "050399";
  NormalizeDateText(typed, true, true, false);
  EXPECT_EQ(typed, "05/03/2099");
  CommonSettings().FallbackDateText = "11/12/2026";
  int y = 0, m = 0, d = 0;
  // ASSERT, because the year read below means something only when the text was accepted.
  ASSERT_TRUE(TryStrToDate("15/03/99", y, m, d));
  EXPECT_EQ(y, 2099);
  std::string text = "0503";
  NormalizeDateText(text, true, false, false);
  EXPECT_EQ(text, "0503") << "without StoreResult the text stays";
  text = "";
  NormalizeDateText(text, true, true, true);
  EXPECT_EQ(text, "") << "KeepEmpty";
  text = "";
  NormalizeDateText(text, false, true, false);
  EXPECT_EQ(text, "11/12/2026");
}

TEST_F(CommonRoutinesTest, NormalizeDateTextRefusesInvalidDates) {
  // The cases cover a day past the end of February, 29 February in two common years, day 32 with
  // month 13, letters, and a text that is too long.
  for (const char* typed : {"310226", "29022027", "29022100", "3213", "abcdefgh", "123456789"}) {
    std::string text = typed;
    try {
      NormalizeDateText(text, true, true, false);
      ADD_FAILURE() << typed << " accepted as " << text;
    } catch (const ErrorMessages& e) {
      EXPECT_EQ(e.Message(), "Fecha inválida.");
    }
    // The text already holds the fallback date although the call threw, so a caller that catches
    // the error finds a usable date, not the typed one.
    EXPECT_EQ(text, "11/12/2026") << typed;
    text = typed;
    EXPECT_NO_THROW(NormalizeDateText(text, false, true, false));
    EXPECT_EQ(text, "11/12/2026");
  }
}

TEST_F(CommonRoutinesTest, NormalizeDateTextMonthFirst) {
  GetFormatSettings().ShortDateFormat = "MM/dd/yyyy";
  // The fallback text must follow the same order as the format; this is still 11 December.
  CommonSettings().FallbackDateText = "12/11/2026";
  std::string text = "0305";
  NormalizeDateText(text, true, true, false);
  EXPECT_EQ(text, "03/05/2026");
  // Day first, this would be a valid 13 May; the refusal shows that the order comes from the
  // format.
  text = "1305";
  EXPECT_THROW(NormalizeDateText(text, true, true, false), ErrorMessages) << "no month 13";
}

TEST_F(CommonRoutinesTest, CheckDateDigits) {
  struct Case {
    const char* Text;
    double Expected;
  };
  const std::vector<Case> cases = {
      {"29022027", -1},
      {"29022100", -1},  // not a leap year: divisible by 100, not by 400
      {"00012026", -1},  {"32012026", -1}, {"01132026", -1}, {"31042026", -1}, {"30022028", -1},
      {"0101202", -1},   {"0101202a", -1},
      // month * 30.57 + (year * 365.25 - 395.25) + day, less 1 or 2 after February
      {"29022028", 61 + 740331 + 29},
      {"29022000", 61 + 730104 + 29},
      {"01/03/2026", 91 + 739601 + 1 - 2},
      {"01032028", 91 + 740331 + 1 - 1},
      {"31122026", 366 + 739601 + 31 - 2},
  };
  // Each product is cut to a whole number before adding. For 1 March 2026, 3 x 30.57 gives 91 and
  // 2026 x 365.25 - 395.25 gives 739601; adding day 1 and taking off 2 in a common year makes
  // 739691.
  for (const auto& c : cases) EXPECT_EQ(CheckDateDigits(c.Text), c.Expected) << c.Text;
  // Ordering and differences across a year end and a leap day.
  EXPECT_EQ(CheckDateDigits("01012027") - CheckDateDigits("31122026"), 1);
  // 29 February lies between them: 740422 - 740420 = 2. In 2027 the larger correction after
  // February brings the same step down to 1.
  EXPECT_EQ(CheckDateDigits("01032028") - CheckDateDigits("28022028"), 2);
  EXPECT_EQ(CheckDateDigits("01032027") - CheckDateDigits("28022027"), 1);
}

TEST_F(CommonRoutinesTest, FormatDateDigitsAndLeapYears) {
  EXPECT_EQ(FormatDateDigits("05032026"), "05/03/2026");
  // Slashes are added only to exactly eight characters. Shorter text is filled with blanks and
  // longer text is cut to eight, both without slashes.
  EXPECT_EQ(FormatDateDigits("0503"), "0503    ");
  EXPECT_EQ(FormatDateDigits("0503202612"), "05032026");
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2028));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2027));
}

TEST_F(CommonRoutinesTest, StartUpSetsFormatsAndFallbackDate) {
  // Equal separators would make numbers ambiguous, so start-up must part them: the decimal one
  // becomes '.' and the thousands one stays ','.
  GetFormatSettings().DecimalSeparator = ',';
  GetFormatSettings().ThousandSeparator = ',';
  InitCommonRoutines();
  EXPECT_EQ(GetFormatSettings().ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(GetFormatSettings().ShortTimeFormat, "hh:mm AMPM");
  EXPECT_EQ(GetFormatSettings().LongTimeFormat, "hh:mm:ss AMPM");
  EXPECT_EQ(GetFormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(GetFormatSettings().ThousandSeparator, ',');
  const std::string& fb = CommonSettings().FallbackDateText;
  ASSERT_EQ(fb.size(), 10u);
  // An invalid date would give -1, so a positive number proves that the fallback is a real
  // day-first date.
  EXPECT_GT(CheckDateDigits(fb), 0) << fb;
}

}  // namespace
}  // namespace tarvel::shell
