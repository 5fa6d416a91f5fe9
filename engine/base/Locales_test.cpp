/*
 * Checks the locale list with its character maps, then comparison and case mapping by locale ID,
 * and last the date, number and currency formats. The list tests share a fixture that populates an
 * engine before each test; the others call free functions or make a bare engine, because those
 * paths take a locale ID and need no list. Texts are Windows-1252 bytes, so \xE9 is an accented e.
 * Many expected values come from the host's locale data, so the host must know the locales named
 * here. The last test changes process-wide formats and has to put them back.
 */
#include "engine/base/Locales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/LocaleSettings.h"

namespace tarvel {
namespace {

constexpr std::int32_t kEnglishUS = 0x0409;
constexpr std::int32_t kSpanishModern = 0x0C0A;
constexpr std::int32_t kGermany = 0x0407;
constexpr std::int32_t kGermanPhoneBook = 0x10407;

// googletest makes a new fixture object for each test, so each one starts with a fresh list whose
// character maps are not built yet.
class LocalesTest : public testing::Test {
 protected:
  void SetUp() override { engine.PopulateLocales(); }
  TDataEngine engine;
};

// The rank of a character in the map, lowest first. A character that is missing would give 256;
// the cast makes the search work for codes from 0x80 up where char is signed.
int Position(const TLocaleCharMap& map, char c) {
  return static_cast<int>(std::find(map.begin(), map.end(), static_cast<std::uint8_t>(c)) -
                          map.begin());
}

TEST_F(LocalesTest, ListStartsWithAnsiStandardThenSortedByName) {
  std::vector<TLocaleName> names;
  engine.GetLocaleNames(names);
  ASSERT_GT(names.size(), 10u);
  EXPECT_EQ("ANSI Standard", names[0].Name);
  EXPECT_EQ(0, names[0].ID);
  EXPECT_EQ("ANSI", engine.LocaleList()[0]->ShortName());
  // A name that is not found gives names.size(), which is why the last of the three checks below
  // compares with the size: once German is known to be present, the two chained comparisons prove
  // the other names present as well.
  auto position = [&names](const char* name) {
    return std::find_if(names.begin(), names.end(),
                        [name](const TLocaleName& n) { return n.Name == name; }) -
           names.begin();
  };
  EXPECT_LT(position("Afrikaans (South Africa)"), position("English (United States)"));
  EXPECT_LT(position("English (United States)"), position("German (Germany)"));
  EXPECT_LT(position("German (Germany)"), static_cast<long>(names.size()));
  // One entry per ID.
  std::vector<std::int32_t> ids;
  // After sorting, equal IDs would stand side by side, where adjacent_find sees them.
  for (const auto& n : names) ids.push_back(n.ID);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end()));
  for (const auto& locale : engine.LocaleList()) EXPECT_FALSE(locale->ShortName().empty());
}

TEST_F(LocalesTest, GermanPhoneBookFollowsGerman) {
  EXPECT_EQ("German (Germany)", engine.ConvertIDToLocaleConstant(kGermany));
  EXPECT_EQ("German (German Phone Book)", engine.ConvertIDToLocaleConstant(kGermanPhoneBook));
  EXPECT_TRUE(engine.IsValidLocale(kGermanPhoneBook));
  // The phone-book order reads u with umlaut as "ue": before "Muf"; the
  // standard order ignores the umlaut: after it.
  EXPECT_LT(LocaleCompareStr(kGermanPhoneBook, "M\xFCz", "Muf", false, 0), 0);
  // In both checks the third letter decides: "Muez" has e against f, while "Muz" has z against f.
  EXPECT_GT(LocaleCompareStr(kGermany, "M\xFCz", "Muf", false, 0), 0);
}

TEST_F(LocalesTest, NamesAndIDs) {
  // Here 0 is the real ID of the entry; for the unknown name below it means not found. The checks
  // of IsValidLocaleConstant show the difference.
  EXPECT_EQ(0, engine.ConvertLocaleConstantToID("ansi standard"));
  EXPECT_TRUE(engine.IsValidLocaleConstant("ANSI STANDARD"));
  EXPECT_EQ(kEnglishUS, engine.ConvertLocaleConstantToID("english (united states)"));
  EXPECT_FALSE(engine.IsValidLocaleConstant("Klingon (Qo'noS)"));
  EXPECT_EQ(0, engine.ConvertLocaleConstantToID("Klingon (Qo'noS)"));
  // 0x7777 serves throughout these tests as an ID the host does not know.
  EXPECT_EQ("", engine.ConvertIDToLocaleConstant(0x7777));
  EXPECT_TRUE(engine.IsValidLocale(0));
  EXPECT_TRUE(engine.IsValidLocale(kSpanishModern));
  EXPECT_FALSE(engine.IsValidLocale(0x7777));
}

TEST_F(LocalesTest, UnknownIDsAndLocaleZeroGetTheIdentityMap) {
  // ID 0 finds its own entry, while 0x7777 matches none and falls back to the front of the list,
  // so both reach the same map by different ways.
  for (std::int32_t id : {0, 0x7777}) {
    const auto& map = engine.GetLocaleCharMap(id);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(i, map[i]) << id;
  }
}

TEST_F(LocalesTest, CharMapOrdersLettersIgnoringCaseFirst) {
  const auto& map = engine.GetLocaleCharMap(kEnglishUS);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(i, map[i]);
  // Every character appears once.
  std::vector<std::uint8_t> sorted(map.begin(), map.end());
  // Sorted by code, a map that holds each character once must read 0, 1, 2 up to 255; a lost or
  // doubled character would shift the values.
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, sorted[i]);
  // Case only decides between forms of the same letter, so the order runs a, A, then the forms of
  // b. In byte order B (0x42) would come before a (0x61).
  EXPECT_LT(Position(map, 'a'), Position(map, 'B'));
  EXPECT_LT(Position(map, 'B'), Position(map, 'c'));
  EXPECT_LT(Position(map, 'a'), Position(map, 'A'));  // lower case first
  EXPECT_LT(Position(map, 'A'), Position(map, 'b'));
  EXPECT_LT(Position(map, '9'), Position(map, 'a'));
  // Entry 255 is the locale's highest character, a letter, not code 255.
  EXPECT_NE(255, map[255]);
}

TEST_F(LocalesTest, SpanishAccentedLettersSortNextToTheirBase) {
  const auto& map = engine.GetLocaleCharMap(kSpanishModern);
  struct Case {
    char Accented, Base, Next;
  } cases[] = {{'\xE1', 'a', 'b'}, {'\xE9', 'e', 'f'}, {'\xED', 'i', 'j'},
               {'\xF3', 'o', 'p'}, {'\xFA', 'u', 'v'}, {'\xC1', 'A', 'b'}};
  for (const Case& c : cases) {
    // The base letter and its accented form compare equal, so code order decides between them: a
    // is 0x61 and its accented form 0xE1. For the capital A the next letter is still b, because
    // lower-case a sorts before A.
    EXPECT_LT(Position(map, c.Base), Position(map, c.Accented)) << c.Base;
    EXPECT_LT(Position(map, c.Accented), Position(map, c.Next)) << c.Base;
  }
  // N with tilde is a letter of its own, between n and o.
  EXPECT_LT(Position(map, 'N'), Position(map, '\xF1'));
  // With N before the small n-tilde above and the capital one before o here, both forms of the
  // letter lie between the two neighbours.
  EXPECT_LT(Position(map, '\xD1'), Position(map, 'o'));
  EXPECT_EQ(0, LocaleCompareStr(kSpanishModern, "canci\xF3n", "cancion", false, 0));
  // The second letter decides, since n-tilde follows n. Were the tilde ignored, "ano" would come
  // before "anzuelo", because o is before z.
  EXPECT_GT(LocaleCompareStr(kSpanishModern, "a\xF1o", "anzuelo", false, 0), 0);
}

TEST(LocaleCompareTest, LocaleZeroIsByteOrder) {
  // The last argument limits how many characters are compared. 0 means no limit, or these two
  // texts would be equal; further down, 3 stops before the X and Y that differ, and 4 reaches
  // them.
  EXPECT_LT(LocaleCompareStr(0, "ab", "abc", false, 0), 0);
  EXPECT_GT(LocaleCompareStr(0, "abc", "ab", false, 0), 0);
  EXPECT_LT(LocaleCompareStr(0, "B", "a", false, 0), 0);
  EXPECT_EQ(0, LocaleCompareStr(0, "abc", "ABC", true, 0));
  EXPECT_NE(0, LocaleCompareStr(0, "\xE9", "\xC9", true, 0));  // plain upper-casing: ASCII
  EXPECT_EQ(0, LocaleCompareStr(0, "abcX", "abcY", false, 3));
  EXPECT_LT(LocaleCompareStr(0, "abcX", "abcY", false, 4), 0);
  // Bytes must compare as unsigned values: as signed ones, 0x80 would be -128 and sort below 0x7F.
  EXPECT_GT(LocaleCompareStr(0, "\x80", "\x7F", false, 0), 0);
  // The character comparison is checked for exactly -1, 0 or 1, the string comparison only for its
  // sign.
  EXPECT_EQ(-1, LocaleCompareChar(0, 'a', 'b'));
  EXPECT_EQ(1, LocaleCompareChar(0, '\xFF', 'b'));
  EXPECT_EQ(0, LocaleCompareChar(0, 'q', 'q'));
}

TEST(LocaleCompareTest, MaxLengthStopsAtTheTerminators) {
  // Two equal short texts compared over a long MaxLength: the bytes after
  // their terminators differ but are never looked at.
  char left[8] = {'a', 'b', 0, 'x', 'x', 'x', 'x', 'x'};
  char right[8] = {'a', 'b', 0, 'y', 'y', 'y', 'y', 'y'};
  EXPECT_EQ(0, LocaleCompareStr(0, left, right, false, 8));
  // The same rule is checked for a linguistic locale, not only for plain byte order.
  EXPECT_EQ(0, LocaleCompareStr(kEnglishUS, left, right, false, 8));
}

TEST(LocaleCompareTest, LinguisticCompare) {
  EXPECT_LT(LocaleCompareStr(kEnglishUS, "a", "B", false, 0), 0);
  // Case counts only when the letters are otherwise equal, and then lower case comes first.
  EXPECT_LT(LocaleCompareStr(kEnglishUS, "abc", "ABC", false, 0), 0);
  EXPECT_EQ(0, LocaleCompareStr(kEnglishUS, "abc", "ABC", true, 0));
  EXPECT_EQ(0, LocaleCompareStr(kEnglishUS, "r\xE9sum\xE9", "resume", false, 0));  // accents
  // The hyphen counts as a character of its own and sorts before letters, so it decides at the
  // third place against o.
  EXPECT_LT(LocaleCompareStr(kEnglishUS, "co-op", "coop", false, 0), 0);  // string sort
  EXPECT_EQ(0, LocaleCompareStr(kEnglishUS, "abcX", "abcY", false, 3));
  EXPECT_EQ(-1, LocaleCompareChar(kEnglishUS, 'a', 'A'));
  EXPECT_EQ(0, LocaleCompareChar(kEnglishUS, 'e', '\xE9'));
  // An ID the host does not know still compares (language-neutral order).
  EXPECT_LT(LocaleCompareStr(0x7777, "a", "B", false, 0), 0);
}

TEST(LocaleCompareTest, CaseMappingKeepsLength) {
  // Mapping works in place, so a letter whose other case does not fit in one Windows-1252 byte
  // stays as it is: sharp s (0xDF) would need "SS", and the capital of the micro sign (0xB5) is
  // not in the code page. The literals are split after \xDF because the e that follows would
  // otherwise be read as another hex digit.
  struct Case {
    std::int32_t LocaleID;
    const char* Text;
    const char* Upper;
    const char* Lower;
  } cases[] = {
      {0, "abc\xE9xYZ", "ABC\xE9XYZ", "abc\xE9xyz"},
      {kEnglishUS, "abc\xE9\xFF\x9A", "ABC\xC9\x9F\x8A", "abc\xE9\xFF\x9A"},
      {kEnglishUS, "Stra\xDF" "e \xB5", "STRA\xDF" "E \xB5", "stra\xDF" "e \xB5"},
      {kGermany, "\xC4\xD6\xDC", "\xC4\xD6\xDC", "\xE4\xF6\xFC"},
  };
  for (const Case& c : cases) {
    std::string upper = c.Text, lower = c.Text;
    LocaleUpperCase(c.LocaleID, upper.data());
    LocaleLowerCase(c.LocaleID, lower.data());
    EXPECT_EQ(c.Upper, upper) << c.Text;
    EXPECT_EQ(c.Lower, lower) << c.Text;
    std::string s = c.Text;
    // The overload that takes a std::string must give the same result as the one on a
    // zero-terminated buffer.
    LocaleUpperCase(c.LocaleID, s);
    EXPECT_EQ(c.Upper, s);
  }
  char bounded[4] = {'a', 'b', 'c', 'd'};  // no terminator within 3
  // Only the first three characters may change; the d proves that the bound holds without a
  // terminator.
  LocaleUpperCase(kEnglishUS, bounded, 3);
  EXPECT_EQ(0, std::memcmp(bounded, "ABCd", 4));
}

TEST(LocaleSettingsTest, StandardFormats) {
  // The list is left empty on purpose, as default settings are looked up by ID alone.
  TDataEngine engine;
  TLocaleSettings s;
  // A value no locale has, so the check below fails if the field is not overwritten.
  s.ShortDateFormat = "changed";
  engine.GetDefaultLocaleSettings(0, s);
  EXPECT_EQ("yyyy-mm-dd", s.ShortDateFormat);
  EXPECT_EQ("hh:mm", s.ShortTimeFormat);
  EXPECT_EQ("hh:mm:ss", s.LongTimeFormat);
  EXPECT_EQ("", s.CurrencyString);
  EXPECT_EQ('-', s.DateSeparator);
  // Month arrays start with January at 0 and day arrays with Sunday at 0, so index 11 is December
  // and index 6 Saturday.
  EXPECT_EQ("January", s.LongMonthNames[0]);
  EXPECT_EQ("Sun", s.ShortDayNames[0]);
}

TEST(LocaleSettingsTest, HostFormats) {
  const TLocaleSettings us = DefaultLocaleSettings(kEnglishUS);
  EXPECT_EQ("$", us.CurrencyString);
  EXPECT_EQ(0, us.CurrencyFormat);
  EXPECT_EQ('.', us.DecimalSeparator);
  EXPECT_EQ(',', us.ThousandSeparator);
  EXPECT_EQ(2, us.CurrencyDecimals);
  EXPECT_EQ('/', us.DateSeparator);
  EXPECT_EQ("h:mm AMPM", us.ShortTimeFormat);
  EXPECT_EQ("h:mm:ss AMPM", us.LongTimeFormat);
  EXPECT_EQ("AM", us.TimeAMString);
  EXPECT_EQ("December", us.LongMonthNames[11]);
  EXPECT_EQ("Saturday", us.LongDayNames[6]);

  const TLocaleSettings de = DefaultLocaleSettings(kGermany);
  EXPECT_EQ("\x80", de.CurrencyString);  // the euro sign
  EXPECT_EQ(3, de.CurrencyFormat);       // "1 EUR"
  EXPECT_EQ(8, de.NegCurrFormat);        // "-1 EUR"
  EXPECT_EQ(',', de.DecimalSeparator);
  EXPECT_EQ('.', de.ThousandSeparator);
  EXPECT_EQ('.', de.DateSeparator);
  EXPECT_EQ("hh:mm", de.ShortTimeFormat);
  EXPECT_EQ("M\xE4rz", de.LongMonthNames[2]);
  EXPECT_EQ("Sonntag", de.LongDayNames[0]);

  // An ID the host cannot map: every value is its default.
  const TLocaleSettings unknown = DefaultLocaleSettings(0x7777);
  // These defaults are not those of locale 0, whose short date is "yyyy-mm-dd".
  EXPECT_EQ("$", unknown.CurrencyString);
  EXPECT_EQ("M/d/yyyy", unknown.ShortDateFormat);
  EXPECT_EQ('/', unknown.DateSeparator);
  EXPECT_EQ("January", unknown.LongMonthNames[0]);
}

TEST(LocaleSettingsTest, SwitchAndRestoreProcessFormats) {
  TDataEngine engine;
  // The formats belong to the whole process, so the lock is held from before they are saved until
  // they are restored.
  engine.LockLocaleSettings();
  TLocaleSettings saved, german, now;
  engine.GetLocaleSettings(saved);
  engine.GetDefaultLocaleSettings(kGermany, german);
  // The two-digit year window and the user's language are the process's
  // own: switching formats leaves them.
  german.TwoDigitYearCenturyWindow = saved.TwoDigitYearCenturyWindow + 7;
  // Both fields get values unlike the saved ones, so copying them into the process's settings
  // would show in the checks below.
  german.LocaleName = "xx_XX";
  engine.SetLocaleSettings(german);
  engine.GetLocaleSettings(now);
  EXPECT_EQ(',', now.DecimalSeparator);
  EXPECT_EQ(saved.TwoDigitYearCenturyWindow, GetFormatSettings().TwoDigitYearCenturyWindow);
  EXPECT_EQ(saved.LocaleName, GetFormatSettings().LocaleName);
  // The EXPECT checks above do not end the test when they fail, so this line still restores the
  // formats for the tests that run later in the process.
  engine.SetLocaleSettings(saved);
  engine.GetLocaleSettings(now);
  EXPECT_EQ(saved.DecimalSeparator, now.DecimalSeparator);
  EXPECT_EQ(saved.ShortDateFormat, now.ShortDateFormat);
  engine.UnlockLocaleSettings();
}

}  // namespace
}  // namespace tarvel
