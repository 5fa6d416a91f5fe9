/*
 * Checks the entry rules by playing the part of the control: small helpers feed keys one at a
 * time, apply each verdict to the text, and the result is compared while typing and again after
 * leaving the field. Most cases sit in tables whose rows carry input, limits and expected text.
 * The formats are built by Dot and Spanish rather than taken from the process, so the separators
 * and the date order do not depend on the machine. The clock is the exception: dates without a
 * year are compared with the current one.
 */
#include "platform/entry/EntryRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Clock.h"

namespace tarvel::entry {
namespace {

constexpr Currency U = 10000;  // one unit

// Dates typed without a year take the clock's year.
const int kThisYear = os::GetLocalTime().Year;

// '.' decimals, day-first dates, two-digit years in 2000 to 2099.
TFormatSettings Dot() {
  // The number separators are left at the defaults of TFormatSettings, which the tests below
  // expect to be '.' for decimals and ',' for thousands.
  TFormatSettings f;
  f.DateSeparator = '/';
  f.ShortDateFormat = "dd/MM/yyyy";
  f.TwoDigitYearEpoch = 2000;
  return f;
}
TFormatSettings Spanish() {
  // Swaps both separators together; with just one changed, the same character would serve as
  // decimal and thousands separator.
  TFormatSettings f = Dot();
  f.DecimalSeparator = ',';
  f.ThousandSeparator = '.';
  return f;
}

TEST(NumberObject, SettersClampAndRound) {
  TQuenzNumberObject o;
  EXPECT_EQ(o.MaxValor(), 922337203685477 * U + 5800);
  EXPECT_EQ(o.Decimales(), 2);
  // The maximum goes first so that the minimum of 2000 has something to run into; ActValor then
  // rises from 0 to 1000 with it.
  o.SetMaxValor(1000 * U);
  o.SetMinValor(2000 * U);
  EXPECT_EQ(o.MinValor(), 1000 * U) << "a minimum above the maximum becomes the maximum";
  EXPECT_EQ(o.ActValor(), 1000 * U) << "ActValor follows a minimum above it";
  // Lowering the minimum leaves ActValor at 1000. It is the next call that pulls it down, to the
  // -5 the maximum ends up with.
  o.SetMinValor(-5 * U);
  o.SetMaxValor(-10 * U);
  EXPECT_EQ(o.MaxValor(), -5 * U) << "a maximum below the minimum becomes the minimum";
  EXPECT_EQ(o.ActValor(), -5 * U);
  o.SetMaxValor(100 * U);
  // At two decimals the unit is 100: 12345 leaves 45, under half, and goes down to 12300, while
  // 12350 below leaves exactly half and goes away from zero.
  o.SetActValor(12345);  // 1.2345
  EXPECT_EQ(o.ActValor(), 12300) << "rounded to two decimals";
  o.SetActValor(12350);
  EXPECT_EQ(o.ActValor(), 12400) << "half away from zero";
  o.SetActValor(500 * U);
  EXPECT_EQ(o.ActValor(), 100 * U);
  // The minimum is still -5, so -1.235 is in range and shows the rounding alone, without a clamp.
  o.SetActValor(-12350);
  EXPECT_EQ(o.ActValor(), -12400);
  // From -1.24 the remainder is 0.24 of a unit, so the value goes to -1 and not to -2.
  o.SetDecimales(0);
  EXPECT_EQ(o.ActValor(), -1 * U) << "re-rounded to the new decimals";
  // Taken while the maximum is 100, so the change to 7 on the next line must not show in it.
  TQuenzNumberObject copy = o;
  o.SetMaxValor(7 * U);
  EXPECT_EQ(copy.MaxValor(), 100 * U) << "assigning copies the fields";
}

TEST(NumberText, ReadAndFormat) {
  // The rows cover the edges of the reading rule: one digit on either side of the separator is
  // enough, a separator of the other kind or a blank inside fails, a fifth decimal is cut, and
  // twenty nines end at the largest value instead of wrapping round.
  struct Case {
    const char* text;
    char sep;
    bool reads;
    Currency value;
  } cases[] = {
      {"12,5", ',', true, 125000},  {"12.5", ',', false, 0},        {"-", '.', false, 0},
      {".", '.', false, 0},         {"", '.', false, 0},            {"12.", '.', true, 120000},
      {".5", '.', true, 5000},      {"1.23456", '.', true, 12345},  {"-0.5", '.', true, -5000},
      {"99999999999999999999", '.', true, INT64_MAX},                {"1 000", '.', false, 0},
  };
  for (const auto& c : cases) {
    // The value is compared only for rows that read, since a failed read gives no value to rely
    // on.
    Currency v = -1;
    EXPECT_EQ(ReadNumber(c.text, c.sep, v), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(FormatNumber(12345678900, 2, true, Spanish()), "1.234.567,89");
  // The amount is 1234567.895; the half in the third decimal turns .89 into .90.
  EXPECT_EQ(FormatNumber(12345678950, 2, true, Dot()), "1,234,567.90");
  EXPECT_EQ(FormatNumber(-12345678900, 0, true, Dot()), "-1,234,568");
  EXPECT_EQ(FormatNumber(-4000, 0, false, Dot()), "0") << "no minus before a zero";
  // A Currency has four decimals, so the fifth digit is a zero added by the formatting.
  EXPECT_EQ(FormatNumber(5 * U, 5, false, Dot()), "5.00000");
}

// Types Keys into a number edit showing Text the way the control does:
// the verdict of each key, then the change rule on the new text.
std::string Type(std::string text, const std::string& keys, const TQuenzNumberObject& o, TPorcent p,
                 const TFormatSettings& f) {
  for (char k : keys) {
    // '<' in a key string stands for Backspace, which reaches the rules as 8.
    const char32_t key = k == '<' ? 8 : static_cast<unsigned char>(k);
    // This overload puts the caret at the end with nothing selected, which matches the way keys
    // are appended and removed below.
    switch (NumberKeyPress(text, key, o, p, f)) {
      case TKeyVerdict::Refuse: continue;
      // The blank is used up here, so the loop goes on to the next key without adding it.
      case TKeyVerdict::AppendThousandsOnly: text = NumberChangedText(text + "000", o, f); continue;
      // Leaves the switch and adds the blank too, so "5 " becomes "5000 " with the blank at its
      // end.
      case TKeyVerdict::AppendThousands: text = NumberChangedText(text + "000", o, f); break;
      default: break;
    }
    if (key == 8) {
      if (!text.empty()) text.pop_back();
    } else {
      text += k;
    }
    // A text ending in a blank does not read, so the change rule leaves "5000 " standing; the
    // blank goes when NumberExit filters the text.
    text = NumberChangedText(text, o, f);
  }
  return text;
}

TEST(NumberEdit, TypedKeysTable) {
  // A row types its keys into an empty field and leaves it. For "567" with a maximum of 50, '5'
  // goes in, and "56" and "57" are each too large, so "5" remains. For "1%2" the text with '%'
  // inside does not read, is accepted, and then has the '%' moved to the end.
  struct Case {
    const char* name;
    Currency min, max;
    int decimals;
    TDato tipo;
    TPorcent porcent;
    bool spanish;
    const char* keys;
    // May differ from the text after leaving: with a minimum of 10 a typed "3" stays "3" here and
    // becomes "10.00" on exit.
    const char* shown;       // text while typing
    const char* exitText;    // text after leaving
    Currency exitValue;
  } cases[] = {
      {"thousands by blank clamp", 0, 1000 * U, 2, TDato::Reales, TPorcent::Numero, false, "99 ", "1000", "1,000.00",
       1000 * U},
      {"blank multiplies", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "5 ", "5000 ",
       "5,000.00", 5000 * U},
      {"digit above max refused", 0, 50 * U, 2, TDato::Reales, TPorcent::Numero, false, "567", "5", "5.00",
       5 * U},
      {"letters refused", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "1a2b", "12", "12.00",
       12 * U},
      {"second separator refused", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "1.2.3",
       "1.23", "1.23", 12300},
      {"decimals cut", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "3.14159", "3.14",
       "3.14", 31400},
      {"Spanish comma decimal", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, true, "1234,5",
       "1234,5", "1.234,50", 12345000},
      {"Spanish dot refused", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, true, "12.5", "125",
       "125,00", 125 * U},
      {"whole numbers refuse separator", 0, kMaxValorDefault, 2, TDato::Entero, TPorcent::Numero, false, "7.5",
       "75", "75", 75 * U},
      {"no decimals refuse separator", 0, kMaxValorDefault, 0, TDato::Reales, TPorcent::Numero, false, "7.5", "75",
       "75", 75 * U},
      {"minus only with negative minimum", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "-5",
       "5", "5.00", 5 * U},
      {"minus first", -100 * U, 100 * U, 2, TDato::Reales, TPorcent::Numero, false, "-5", "-5", "-5.00", -5 * U},
      {"minus after digit refused", -100 * U, 100 * U, 2, TDato::Reales, TPorcent::Numero, false, "5-", "5",
       "5.00", 5 * U},
      {"below minimum on exit", 10 * U, 100 * U, 2, TDato::Reales, TPorcent::Numero, false, "3", "3", "10.00",
       10 * U},
      {"empty exit", 0, 100 * U, 2, TDato::Reales, TPorcent::Numero, false, "", "", "0.00", 0},
      {"percent refused for numbers", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "5%", "5",
       "5.00", 5 * U},
      {"percent moves to the end", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Ambos, false, "1%2", "12%",
       "12.00%", 12 * U},
      {"percentage display", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Porcentaje, false, "12.5",
       "12.5", "12.50%", 125000},
      {"backspace", 0, kMaxValorDefault, 2, TDato::Reales, TPorcent::Numero, false, "123<4", "124", "124.00",
       124 * U},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ActValor stays unused: the rules under test read the limits, Decimales and TipoDato, and
    // nothing else of the object.
    TQuenzNumberObject o;
    o.TipoDato = c.tipo;
    // Decimals come first, so that the limits set below are rounded to the places of the row.
    o.SetDecimales(c.decimals);
    o.SetMinValor(c.min);
    o.SetMaxValor(c.max);
    const TFormatSettings f = c.spanish ? Spanish() : Dot();
    const std::string shown = Type("", c.keys, o, c.porcent, f);
    EXPECT_EQ(shown, c.shown);
    auto exit = NumberExit(shown, o, c.porcent, false, f);
    // ASSERT stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->Text, c.exitText);
    EXPECT_EQ(exit->Value, c.exitValue);
  }
}

TEST(NumberEdit, EnterInitAndPorcent) {
  TQuenzNumberObject o;
  // The currency sign, the blank and the '.' all go; the comma stays because it is the decimal
  // separator in this format.
  EXPECT_EQ(NumberEnterText("$ 1.234,50%", Spanish()), "1234,50%");
  EXPECT_EQ(NumberEnterText("-1,234.50", Dot()), "-1234.50");
  EXPECT_EQ(*NumberInitText(125000, o, TPorcent::Porcentaje, false, false, Dot()), "12.50%");
  // Hiding the separator affects the thousands only; the decimal comma remains.
  EXPECT_EQ(*NumberInitText(12345678900, o, TPorcent::Numero, true, false, Spanish()), "1234567,89");
  // With Ambos the '%' depends on whether the field had one before, which is the flag passed as
  // true here.
  EXPECT_EQ(*NumberInitText(12345678900, o, TPorcent::Ambos, false, true, Spanish()), "1.234.567,89%");
  // The object stays Entero for the rest of the test, while its Decimales remain 2, so the exits
  // further down would show "7.00" if TipoDato were ignored.
  o.TipoDato = TDato::Entero;
  EXPECT_EQ(*NumberInitText(125000, o, TPorcent::Numero, false, false, Dot()), "13") << "no decimals for Entero";
  EXPECT_EQ(NumberPorcentText("12.50", TPorcent::Porcentaje), "12.50%");
  EXPECT_EQ(NumberPorcentText("12.50%", TPorcent::Porcentaje), "12.50%");
  EXPECT_EQ(NumberPorcentText("12.50%", TPorcent::Numero), "12.50");
  EXPECT_EQ(NumberPorcentText("12.50%", TPorcent::Ambos), "12.50%");
  // Leaving a whole-number field writes no decimals: a port stays a port.
  EXPECT_EQ(NumberExit("7", o, TPorcent::Numero, false, Dot())->Text, "7");
  // Separators are hidden here because "12005" would otherwise come out with a '.' after the 12.
  EXPECT_EQ(NumberExit("12005", o, TPorcent::Numero, true, Spanish())->Text, "12005");
  EXPECT_EQ(NumberExit("300", o, TPorcent::Numero, false, Spanish())->Text, "300");
  EXPECT_EQ(NumberExit("300", o, TPorcent::Numero, false, Spanish())->Value, 300 * 10000);
}

TEST(NumberEdit, PasteTable) {
  struct Case {
    const char* clip;
    bool spanish;
    bool reads;
    Currency value;
  } cases[] = {
      {"1.234.567,89", true, true, 12345678900},
      {"1,234,567.89", false, true, 12345678900},
      {"  42 \r\n", false, true, 42 * U},
      {"5000", false, true, 1000 * U},  // clamped to the maximum
      {"-3", false, true, 0},           // clamped to the minimum
      {"doce", false, false, 0},
      {"", false, false, 0},
  };
  for (const auto& c : cases) {
    TQuenzNumberObject o;
    // Only the two clamping rows get the small maximum; the rows with 1234567.89 need the default
    // one to come through unchanged. The -3 ends at 0 because that is the default minimum.
    if (std::string(c.clip) == "5000" || std::string(c.clip) == "-3") o.SetMaxValor(1000 * U);
    auto v = NumberPasteValue(c.clip, o, c.spanish ? Spanish() : Dot());
    EXPECT_EQ(v.has_value(), c.reads) << c.clip;
    if (v) {
      EXPECT_EQ(*v, c.value) << c.clip;
    }
  }
}

TEST(DateText, ReadTable) {
  // The rows try both field orders, a missing year, two-digit years and texts that must fail.
  // "15/03/80" gives 2080 and not 1980 because Dot sets the two-digit-year epoch to 2000, and 29
  // February is tried in a leap year and in a common one.
  struct Case {
    const char* text;
    const char* format;
    bool valid;
    int y, m, d;
  } cases[] = {
      {"15/03/2026", "dd/MM/yyyy", true, 2026, 3, 15}, {"03/15/2026", "MM/dd/yyyy", true, 2026, 3, 15},
      {"15/03", "dd/MM/yyyy", true, kThisYear, 3, 15}, {"15/03/26", "dd/MM/yyyy", true, 2026, 3, 15},
      {"15/03/80", "dd/MM/yyyy", true, 2080, 3, 15},   {"15/03/99", "dd/MM/yyyy", true, 2099, 3, 15},
      {"15/03/00", "dd/MM/yyyy", true, 2000, 3, 15},   {"29/02/2025", "dd/MM/yyyy", false, 0, 0, 0},
      {"29/02/2024", "dd/MM/yyyy", true, 2024, 2, 29}, {"15/", "dd/MM/yyyy", false, 0, 0, 0},
      {"15", "dd/MM/yyyy", false, 0, 0, 0},            {"", "dd/MM/yyyy", false, 0, 0, 0},
      {"aa/bb/cccc", "dd/MM/yyyy", false, 0, 0, 0},    {"1/2/3/4", "dd/MM/yyyy", false, 0, 0, 0},
      {"32/01/2026", "dd/MM/yyyy", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Built anew for each row, as the format is changed on the next line.
    TFormatSettings f = Dot();
    f.ShortDateFormat = c.format;
    TDateParts d;
    EXPECT_EQ(ReadDate(c.text, f, d), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(d.Year, c.y) << c.text;
      EXPECT_EQ(d.Month, c.m) << c.text;
      EXPECT_EQ(d.Day, c.d) << c.text;
    }
  }
  // Day 0 itself, a date just past the turn of the year, and one far enough on to take in the leap
  // days between 1904 and 2024.
  EXPECT_EQ(DateSerial({1899, 12, 30}), 0);
  EXPECT_EQ(DateSerial({1900, 1, 1}), 2);
  EXPECT_EQ(DateSerial({2026, 12, 12}), 46368);
}

TEST(DateObject, Setters) {
  // Has to be a named variable: the object keeps a pointer to it, and the constructor that would
  // take a temporary is deleted.
  const TFormatSettings f = Dot();
  TQuenzDateObject o(f);
  o.SetMinFecha("31/02/2026");
  EXPECT_EQ(o.MinFecha(), "") << "an invalid minimum becomes empty";
  // No limit is set at this point, so an empty ActFecha has nothing to fall back on.
  o.SetActFecha("");
  EXPECT_EQ(o.ActFecha(), "");
  o.SetMaxFecha("31/12/2026");
  // ActFecha is empty here and stays so, because the setter moves it only when it holds a date.
  o.SetMinFecha("01/01/2027");
  EXPECT_EQ(o.MinFecha(), "31/12/2026") << "later than the maximum";
  o.SetMinFecha("01/01/2026");
  o.SetActFecha("");
  EXPECT_EQ(o.ActFecha(), "01/01/2026") << "empty becomes the minimum when both limits hold";
  o.SetActFecha("05/05/2030");
  EXPECT_EQ(o.ActFecha(), "31/12/2026");
  o.SetActFecha("05/05/2020");
  EXPECT_EQ(o.ActFecha(), "01/01/2026");
  // Puts ActFecha inside the limits first, so that the next line moves it by raising the minimum
  // alone.
  o.SetActFecha("05/05/2026");
  o.SetMinFecha("06/06/2026");
  EXPECT_EQ(o.ActFecha(), "06/06/2026") << "ActFecha follows a later minimum";
  o.SetMaxFecha("01/06/2026");
  EXPECT_EQ(o.MaxFecha(), "06/06/2026") << "a maximum before the minimum becomes the minimum";
  // Raises the maximum again so that ActFecha can be 7 July; the following maximum of 30 June lies
  // above the minimum of 6 June and is therefore stored as given.
  o.SetMaxFecha("07/07/2026");
  o.SetActFecha("07/07/2026");
  o.SetMaxFecha("30/06/2026");
  EXPECT_EQ(o.MaxFecha(), "30/06/2026");
  EXPECT_EQ(o.ActFecha(), "30/06/2026") << "ActFecha follows an earlier maximum";
  o.SetMaxFecha("");
  EXPECT_EQ(o.MaxFecha(), "");
}

// Types Keys into a date edit the way the control does.
std::string TypeDate(std::string text, const std::string& keys, const TFormatSettings& f, bool allSelected = false) {
  for (char k : keys) {
    const char32_t key = k == '<' ? 8 : static_cast<unsigned char>(k);
    // A full selection is passed as the length of the text, which is what lets a digit typed into
    // a full field clear it.
    switch (DateKeyPress(text, allSelected ? static_cast<int>(text.size()) : 0, key, f)) {
      case TKeyVerdict::Refuse: continue;
      case TKeyVerdict::ClearFirst: text.clear(); break;
      case TKeyVerdict::SeparatorFirst: text += f.DateSeparator; break;
      default: break;
    }
    // The first key that goes in ends the selection. A refused key skips this line, so the
    // selection survives it.
    allSelected = false;
    if (key == 8) {
      if (!text.empty()) text.pop_back();
    } else {
      text += k;
    }
  }
  return text;
}

TEST(DateEdit, TypedKeysAndExitTable) {
  // Keys are typed without separators and the rules put them in: "15032026" must show as
  // "15/03/2026". "3102" can be typed as "31/02" although no such day exists; leaving the field
  // then clears it, or writes the minimum if there is one. "15<6" leaves "16", a single part,
  // which is no date either.
  struct Case {
    const char* start;
    bool selected;
    const char* keys;
    const char* min;
    const char* max;
    const char* shown;
    // "{Y}" marks the place of the current year, for rows typed without one.
    const char* exitText;
  } cases[] = {
      {"", false, "1503", "", "", "15/03", "15/03/{Y}"},
      {"", false, "15032026", "", "", "15/03/2026", "15/03/2026"},
      {"", false, "1a5-0x3", "", "", "15/03", "15/03/{Y}"},
      {"", false, "150399", "", "", "15/03/99", "15/03/2099"},
      {"15/03/2026", false, "9", "", "", "15/03/2026", "15/03/2026"},
      {"15/03/2026", true, "01012025", "", "", "01/01/2025", "01/01/2025"},
      {"", false, "150326", "", "", "15/03/26", "15/03/2026"},
      {"", false, "3102", "", "", "31/02", ""},
      {"", false, "", "01/01/2026", "", "", "01/01/2026"},
      {"", false, "3102", "01/01/2026", "", "31/02", "01/01/2026"},
      {"", false, "01012020", "01/01/2026", "31/12/2026", "01/01/2020", "01/01/2026"},
      {"", false, "01012030", "01/01/2026", "31/12/2026", "01/01/2030", "31/12/2026"},
      {"", false, "15<6", "", "", "16", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + c.keys);
    const TFormatSettings f = Dot();
    TQuenzDateObject o(f);
    o.SetMinFecha(c.min);
    o.SetMaxFecha(c.max);
    const std::string shown = TypeDate(c.start, c.keys, f, c.selected);
    EXPECT_EQ(shown, c.shown);
    std::string exitText = c.exitText;
    // Three is the length of the marker; rows without it are compared as they stand.
    if (auto y = exitText.find("{Y}"); y != std::string::npos) exitText.replace(y, 3, std::to_string(kThisYear));
    EXPECT_EQ(DateExit(shown, o, f), exitText);
  }
  // The "-" stands in for a refusal, so that a missing result fails the comparison instead of
  // being dereferenced.
  EXPECT_EQ(DatePasteText("15/03/2026", Dot()).value_or("-"), "15/03/2026");
  EXPECT_FALSE(DatePasteText("ayer", Dot()).has_value());
  EXPECT_FALSE(DatePasteText("", Dot()).has_value());
}

TEST(DateEdit, PasteKeepsTheLimitsOfTyping) {
  // The limit is the ten characters of the format. "15/0" is not yet full, so the paste is joined
  // to it, and the fourteen characters that result are refused. Selecting just the month of a full
  // text still replaces the whole text, as typing a digit does.
  struct Case {
    const char* text;
    int selStart, selLength;
    const char* clip;
    const char* result;  // nullptr: refused
  } cases[] = {
      {"", 0, 0, "15/03/2026", "15/03/2026"},
      {"15/03/2026", 10, 0, "01/02/2026", nullptr},         // full, nothing selected
      {"15/03/2026", 0, 10, "01/02/2026", "01/02/2026"},    // full, all selected
      {"15/03/2026", 3, 2, "01/02/2026", "01/02/2026"},     // full, part selected: cleared first
      {"15/0", 4, 0, "01/02/2026", nullptr},                // would outgrow a date text
      {"", 0, 0, "15/03", "15/03"},
      {"", 0, 0, "ayer", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " <- " + c.clip);
    auto r = DatePasteResult(c.text, c.selStart, c.selLength, c.clip, Dot());
    // A null result must be handled first, since comparing against it as a text would not be
    // valid.
    if (!c.result) {
      EXPECT_FALSE(r.has_value());
    } else {
      EXPECT_EQ(r.value_or("-"), c.result);
    }
  }
}

TEST(TextEdit, FillCero) {
  EXPECT_EQ(FillCeroText("42", true, 6), "000042");
  EXPECT_EQ(FillCeroText("", true, 6), "");
  EXPECT_EQ(FillCeroText("42", false, 6), "42");
  EXPECT_EQ(FillCeroText("42", true, 0), "42");
  // A text already longer than the length is returned whole, not cut.
  EXPECT_EQ(FillCeroText("1234567", true, 6), "1234567");
  EXPECT_EQ(FillCeroText("ñ", true, 3), "00ñ") << "counted in characters";
}

}  // namespace
}  // namespace tarvel::entry
