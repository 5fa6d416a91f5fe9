/*
 * Checks the text routines group by group with small fixed inputs, with most weight on the edges:
 * empty texts, counts beyond the end, buffers that are too small and values just outside a range.
 * Tables of cases drive the split, SQL type and rounding tests. The collation tests hold
 * CompareUserLocale and UserLocaleKey against each other instead of against stored keys. Most
 * tests need no setup; the one on validity changes the shared format settings and puts them back
 * before it ends.
 */
#include "engine/base/TextRoutines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/CollationKey.h"
#include "engine/base/ConvertError.h"
#include "engine/base/DataTypes.h"
#include "platform/os/FormatSettings.h"

namespace tarvel {
namespace {

TEST(CountedStrings, PartsAndPositions) {
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  // A text longer than the wanted length is not cut.
  EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
  EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
  EXPECT_EQ(RepeatStr("ab", 3), "ababab");
  EXPECT_EQ(RepeatStr("ab", 0), "");
  EXPECT_EQ(LeftPart("abcdef", 2), "ab");
  EXPECT_EQ(LeftPart("ab", 9), "ab");
  EXPECT_EQ(RightPart("abcdef", 2), "ef");
  EXPECT_EQ(RightPart("ab", 9), "ab");
  EXPECT_EQ(MidPart("abcdef", 2, 3), "bcd");
  // The last valid position gives the one character left; the next line starts one past the end
  // and gives nothing.
  EXPECT_EQ(MidPart("abcdef", 6, 3), "f");
  EXPECT_EQ(MidPart("abcdef", 7, 3), "");
  // "cd" occurs twice, at 3 and 5, so the two searches must differ.
  EXPECT_EQ(PosStr("cd", "abcdcd"), 3);
  EXPECT_EQ(LastPos("cd", "abcdcd"), 5);
  EXPECT_EQ(PosStr("x", "abc"), 0);
  EXPECT_EQ(PosStr("", "abc"), 0);
}

TEST(CountedStrings, CutAndSplit) {
  std::string text = "a=b=c";
  EXPECT_EQ(CutFirstPart(text, "="), "a");
  EXPECT_EQ(text, "b=c");
  text = "abc";
  // Without a separator the whole text is the part, and the variable must come back empty.
  EXPECT_EQ(CutFirstPart(text, ","), "abc");
  EXPECT_EQ(text, "");

  struct Case {
    const char* Text;
    std::vector<std::string> Parts;
  } cases[] = {
      {"a,,b", {"a", "", "b"}}, {"a,", {"a"}}, {",a", {"", "a"}}, {"", {}}, {"abc", {"abc"}},
  };
  for (const Case& c : cases) {
    // The list starts with an entry so that a split which failed to clear it would show, above all
    // for the empty text, which adds nothing.
    std::vector<std::string> list = {"stale"};
    SplitToStrings(c.Text, ",", list);
    EXPECT_EQ(list, c.Parts) << c.Text;
  }
  std::vector<std::string> list;
  // The separator has two characters, and both must be removed from the rest.
  SplitToStrings("a\r\nb", "\r\n", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

TEST(CountedStrings, QuotesAndLineBreaks) {
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
  EXPECT_EQ(QuotedSQLStr("O'Brien"), "'O''Brien'");
  // The carriage return leaves the quotes as a code, and the literal is opened again after it.
  EXPECT_EQ(QuotedSQLStr("a\rb"), "'a'+#13+'b'");
  EXPECT_EQ(QuotedSQLStr(""), "''");
  EXPECT_EQ(QuotedSQLStr("\xE9t\xE9"), "'\xE9t\xE9'");  // high bytes are not controls
  EXPECT_EQ(UndoubleQuotes('\'', "O''Brien"), "O'Brien");
  // With a single quote asked for, doubled double quotes stay as they are.
  EXPECT_EQ(UndoubleQuotes('\'', "say \"\"hi\"\""), "say \"\"hi\"\"");
  EXPECT_EQ(UndoubleQuotes(0, "a''b\"\"c"), "a'b\"c");
  EXPECT_EQ(UndoubleQuotes(0, "'\"'"), "'\"'");  // pairs are of one kind
  // Three in a row hold one pair and one single quote, so two remain.
  EXPECT_EQ(UndoubleQuotes('\'', "'''"), "''");
}

TEST(CharSets, BothWaysWithoutByteZero) {
  // The length is given explicitly. The letters are out of order to show that the result comes
  // back sorted, and byte 0xFF checks the highest bit.
  TCharSet set = StrToCharSet(std::string("cab\xFF", 4));
  // Byte 0 is put into the set on purpose; the text made from it must leave it out.
  set.set(0);
  EXPECT_EQ(CharSetToStr(set), "abc\xFF");
  EXPECT_EQ(CharSetToStr(StrToCharSet("")), "");
}

TEST(TextCompare, IgnoresCaseOnly) {
  EXPECT_EQ(CompareTextInsensitive("Empre001", "EMPRE001"), 0);
  EXPECT_EQ(CompareTextInsensitive("\xC1rbol", "\xE1RBOL"), 0);  // Árbol / áRBOL
  EXPECT_NE(CompareTextInsensitive("arbol", "\xE1rbol"), 0);     // accents count
  EXPECT_LT(CompareTextInsensitive("abc", "ABD"), 0);
  EXPECT_GT(CompareTextInsensitive("b", "A"), 0);
  // The code page's own letters at 0x80-0x9F: Ž and ž (0x8E, 0x9E) are one
  // letter in two cases, after Z.
  EXPECT_EQ(CompareTextInsensitive("\x8E", "\x9E"), 0);
  EXPECT_GT(CompareTextInsensitive("a\x8E", "AZ"), 0);
  // Together with the line before, this places the text between "AZ" and "AZa": one more letter
  // outweighs the accent.
  EXPECT_LT(CompareTextInsensitive("a\x8E", "AZa"), 0);
  // Texts longer than a name.
  EXPECT_EQ(CompareTextInsensitive(std::string(70, 'a') + "\xC1", std::string(70, 'A') + "\xE1"), 0);
  // The difference is at character 65, where 'a' meets 'b'; the longer text is the smaller one, so
  // length does not decide.
  EXPECT_LT(CompareTextInsensitive(std::string(70, 'a'), std::string(64, 'A') + "b"), 0);
}

// Equal keys exactly where the compare says equal, in both case modes, for
// names and for texts longer than a name.
TEST(TextCompare, KeysAreEqualExactlyForTextsThatCompareEqual) {
  // The list mixes pairs that differ in case, in accents, in a trailing space and in length. It is
  // compared with itself in full, so each text also meets itself and each pair is tried in both
  // orders.
  const std::string texts[] = {"Empre001", "EMPRE001", "\xC1rbol", "\xE1RBOL", "arbol", "abc", "ABD",
                               "", " ", "a", "a ", std::string(70, 'a') + "\xC1",
                               std::string(70, 'A') + "\xE1", std::string(64, 'A') + "b"};
  for (const bool caseSensitive : {false, true})
    for (const std::string& a : texts)
      for (const std::string& b : texts)
        EXPECT_EQ(UserLocaleKey(a, caseSensitive) == UserLocaleKey(b, caseSensitive),
                  CompareUserLocale(a, b, caseSensitive) == 0)
            << "'" << a << "' '" << b << "' case sensitive " << caseSensitive;
}

TEST(Scrambler, RestoresWithSameSeedAndKey) {
  // With 300 bytes both the position mod 256 and the falling key wrap around within the buffer.
  std::uint8_t bytes[300];
  for (int i = 0; i < 300; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  std::uint8_t copy[300];
  std::memcpy(copy, bytes, sizeof bytes);
  ScrambleBytes(bytes, 300, 1000, 0x5A);
  EXPECT_NE(std::memcmp(bytes, copy, 300), 0);
  // Byte 0: 0 XOR 0x5A XOR (1000 mod 256 = 0xE8); byte 1: 7 XOR 0x59 XOR 0xE9.
  EXPECT_EQ(bytes[0], 0x5A ^ 0xE8);
  EXPECT_EQ(bytes[1], 7 ^ 0x59 ^ 0xE9);
  // The scrambler is its own inverse, so the same call is used to restore the bytes.
  ScrambleBytes(bytes, 300, 1000, 0x5A);
  EXPECT_EQ(std::memcmp(bytes, copy, 300), 0);
}

TEST(ZeroTerminated, TrimAndCut) {
  char text[] = "xxabcxx";
  StrTrimLeftChar(text, 'x');
  EXPECT_STREQ(text, "abcxx");
  StrTrimRightChar(text, 'x');
  EXPECT_STREQ(text, "abc");
  // Nothing but the trimmed character: the result is an empty text.
  char all[] = "xxx";
  StrTrimChar(all, 'x');
  EXPECT_STREQ(all, "");

  char dest[8];
  StrLeft("abcdef", 2, dest, sizeof dest);
  EXPECT_STREQ(dest, "ab");
  StrRight("abcdef", 2, dest, sizeof dest);
  EXPECT_STREQ(dest, "ef");
  StrRight("ab", 5, dest, sizeof dest);
  EXPECT_STREQ(dest, "ab");
  // A count of 0 still writes one copy, unlike RepeatStr, which gives an empty text.
  StrRepeat("ab", 0, dest, sizeof dest);
  EXPECT_STREQ(dest, "ab");
  StrRepeat("ab", 3, dest, sizeof dest);
  EXPECT_STREQ(dest, "ababab");
}

TEST(ZeroTerminated, ResultsNeverPassTheDestination) {
  char dest[5];
  // The routines are told the buffer has 4 bytes, so the fifth is a guard: it must still hold '#'
  // after the call.
  std::memset(dest, '#', sizeof dest);
  StrRepeat("abc", 10, dest, 4);
  EXPECT_STREQ(dest, "abc");
  EXPECT_EQ(dest[4], '#');
  StrLeft("abcdef", 6, dest, 4);
  EXPECT_STREQ(dest, "abc");
  // The full result would be "xyzxyzxyz"; three characters and the terminator fit.
  StrReplaceAll("a", "xyz", "aaa", dest, 4);
  EXPECT_STREQ(dest, "xyz");
}

TEST(ZeroTerminated, SearchAndReplace) {
  EXPECT_EQ(StrPosition("cd", "abcd"), 3);
  EXPECT_EQ(StrPosition("", "abcd"), 0);
  EXPECT_EQ(StrOccurrences("aa", "aaaaa"), 2);  // non-overlapping
  EXPECT_EQ(StrOccurrences("", "aaa"), 0);
  // Five characters with two matches, each one shorter: 5 - 2 = 3, the length of the "bba" written
  // below.
  EXPECT_EQ(StrReplacedLength("aa", "b", "aaaaa"), 3);
  char dest[32];
  StrReplaceAll("aa", "b", "aaaaa", dest, sizeof dest);
  EXPECT_STREQ(dest, "bba");
  StrReplaceAll("x", "x", "axbx", dest, sizeof dest);
  EXPECT_STREQ(dest, "axbx");
  StrReplaceAll("", "y", "ab", dest, sizeof dest);
  EXPECT_STREQ(dest, "ab");
  // Three matches in "banana", each two characters longer, give 6 + 3 * 2 = 12.
  EXPECT_EQ(static_cast<std::size_t>(StrReplacedLength("a", "xyz", "banana")) + 1,
            std::strlen("bxyznxyznxyz") + 1);
}

TEST(PlanTexts, ValuesAndOutOfRange) {
  EXPECT_EQ(OptimizeLevelToStr(1), "PARTIALLY-OPTIMIZED");
  EXPECT_EQ(OptimizeLevelToStr(3), "");
  EXPECT_EQ(JoinTypeToStr(2), "LEFT OUTER JOIN");
  EXPECT_EQ(JoinTypeToStr(-1), "");
  EXPECT_EQ(MergeTypeToStr(1), "UNION");
  EXPECT_EQ(MergeTypeToStr(6), "EXCEPT ALL");
  // Merge types start at 1, so 0 is already out of range here, while the other two tables start at
  // 0.
  EXPECT_EQ(MergeTypeToStr(0), "");
}

// String rows give sizes with the terminator counted: 21 becomes 20, 11 becomes 10, and the wide
// string's 9 becomes 4. Byte types keep their size. The last row has a type without a case in the
// switch and must give an empty text.
TEST(PlanTexts, SqlTypeOfEveryFieldType) {
  struct Case {
    std::uint8_t Type, Sub;
    std::int32_t Size, Decimals;
    const char* Text;
  } cases[] = {
      {dtString, stNone, 21, 0, "VARCHAR(20)"},   {dtString, stFixedChar, 11, 0, "CHAR(10)"},
      {dtString, stWideChar, 9, 0, "WIDECHAR(4)"}, {dtString, stGUID, 39, 0, "GUID"},
      {dtDate, 0, 4, 0, "DATE"},                  {dtBlob, stMemo, 0, 0, "MEMO"},
      {dtBlob, stGraphic, 0, 0, "GRAPHIC"},       {dtBlob, 0, 0, 0, "BLOB"},
      {dtBoolean, 0, 2, 0, "BOOLEAN"},            {dtSmallInt, 0, 2, 0, "SMALLINT"},
      {dtInteger, stAutoInc, 4, 0, "AUTOINC"},    {dtInteger, 0, 4, 0, "INTEGER"},
      {dtFloat, stMoney, 8, 0, "MONEY"},          {dtFloat, 0, 8, 0, "FLOAT"},
      {dtBCD, 0, 34, 2, "DECIMAL(0,2)"},          {dtBytes, 0, 16, 0, "BYTES(16)"},
      {dtTime, 0, 4, 0, "TIME"},                  {dtTimeStamp, 0, 8, 0, "TIMESTAMP"},
      {dtWord, 0, 2, 0, "WORD"},                  {dtVarBytes, 0, 10, 0, "VARBYTES(10)"},
      {dtLargeInt, 0, 8, 0, "LARGEINT"},          {13, 0, 0, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DataTypeToSQLStr(c.Type, c.Sub, c.Size, c.Decimals), c.Text);
}

TEST(IdentifierChars, Classes) {
  EXPECT_TRUE(IsIdentStartChar('_'));
  EXPECT_TRUE(IsIdentStartChar('\x80'));
  // 0xFE is the last byte accepted and 0xFF, just after it, is not.
  EXPECT_TRUE(IsIdentStartChar('\xFE'));
  EXPECT_FALSE(IsIdentStartChar('\xFF'));
  EXPECT_FALSE(IsIdentStartChar('1'));
  EXPECT_TRUE(IsIdentChar('1'));
  EXPECT_TRUE(IsIdentExtraChar('@'));
  EXPECT_FALSE(IsIdentExtraChar('#'));
  const std::string delimiters = "*+,-./:;<=>\\`";
  // Going through all 256 byte values shows that the ranges in the routine take in no neighbouring
  // character by mistake.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(IsWordDelimiterChar(c), delimiters.find(c) != std::string::npos) << b;
  }
}

TEST(Numbers, AutoIncAndBits) {
  EXPECT_EQ(NextAutoIncValue(2147483647), 1);
  EXPECT_EQ(NextAutoIncValue(-5), -4);
  EXPECT_EQ(NegateInteger(7), -7);
  // The smallest value has no positive counterpart in 32 bits, so it comes back unchanged.
  EXPECT_EQ(NegateInteger(INT32_MIN), INT32_MIN);
  EXPECT_EQ(MakeLongInt(0x1234, 0xABCD), static_cast<std::int32_t>(0xABCD1234u));
  EXPECT_EQ(MakeLangID(0x0A, 0x03), 0x0C0A);
  EXPECT_EQ(PrimaryLangID(0x0C0A), 0x0A);
  EXPECT_EQ(SubLangID(0x0C0A), 0x03);
  std::int32_t v = 0;
  SetBitInt(v, 31, true);
  // Bit 31 alone is the sign bit, which reads as the smallest integer.
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(IsBitSetInt(v, 63));  // taken modulo 32
  SetBitInt(v, 31, false);
  EXPECT_EQ(v, 0);
}

TEST(Numbers, RoundUpToMultiple) {
  struct Case {
    std::int64_t Value, Block, Expected;
  } cases[] = {
      {0, 512, 0}, {1, 512, 512}, {512, 512, 512}, {513, 512, 1024}, {-1, 512, 0}, {7, 1, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundUpToMultiple(c.Value, c.Block), c.Expected);
}

TEST(Numbers, TextsAndValidity) {
  EXPECT_EQ(IntToText(-12), "-12");
  EXPECT_EQ(LargeIntToText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(TextToInt("42"), 42);
  try {
    TextToInt("4x");
    // Reached only if no exception was thrown, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'4x' is not a valid integer value");
  }
  EXPECT_TRUE(IsWordStr("65535"));
  EXPECT_FALSE(IsWordStr("65536"));
  EXPECT_FALSE(IsWordStr("-1"));
  EXPECT_TRUE(IsSmallIntStr("-32768"));
  EXPECT_FALSE(IsSmallIntStr("32768"));
  // One above the largest 32-bit value: refused here, accepted as a 64-bit integer in the next
  // line.
  EXPECT_FALSE(IsIntegerStr("2147483648"));
  EXPECT_TRUE(IsLargeIntStr("2147483648"));
  EXPECT_TRUE(IsAnsiDateStr("2024-02-29"));
  // 2024 is a leap year, so the 29th above is a real date and the 30th is not.
  EXPECT_FALSE(IsAnsiDateStr("2024-02-30"));
  EXPECT_TRUE(IsAnsiTimeStr("1:00:02.5 PM"));
  EXPECT_TRUE(IsAnsiDateTimeStr("2024-03-07 13:05"));
  EXPECT_TRUE(IsAnsiBooleanStr("false"));
  EXPECT_TRUE(IsAnsiFloatStr("1.5E-7"));
  EXPECT_FALSE(IsAnsiCurrStr("1e30"));

  // The settings are copied because the lines below change the shared ones. The checks in between
  // use EXPECT, which goes on after a failure, so the restore at the end is still reached.
  const TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().DateSeparator = '/';
  GetFormatSettings().ShortDateFormat = "dd/mm/yyyy";
  GetFormatSettings().DecimalSeparator = ',';
  EXPECT_TRUE(IsDateStr("31/12/2024"));
  // The ANSI form is refused while the user's format puts the day first and uses slashes.
  EXPECT_FALSE(IsDateStr("2024-12-31"));
  EXPECT_TRUE(IsTimeStr("23:59"));
  EXPECT_TRUE(IsDateTimeStr("31/12/2024 23:59"));
  EXPECT_EQ(FloatToPlainText(2.5), "2,5");
  GetFormatSettings() = saved;
}

TEST(Buffers, ResizeGrowsShrinksAndFrees) {
  void* buffer = nullptr;
  std::int32_t size = 0;
  ResizeBuffer(16, buffer, size, false);
  // ASSERT stops the test here, as the lines below read through the pointer.
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 16);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
  // A pattern other than zero tells bytes kept by the next resize from bytes it has zeroed.
  std::memset(buffer, 0xAB, 16);
  ResizeBuffer(32, buffer, size, false);
  // The block may have moved while growing, so the pointer is fetched again.
  bytes = static_cast<std::uint8_t*>(buffer);
  EXPECT_EQ(size, 32);
  EXPECT_EQ(bytes[15], 0xAB);
  EXPECT_EQ(bytes[16], 0);
  EXPECT_EQ(bytes[31], 0);
  void* before = buffer;
  // The size stays 32 as well: it tells how large the block is, not how much was last asked for.
  ResizeBuffer(8, buffer, size, false);  // no shrink asked
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(size, 32);
  ResizeBuffer(8, buffer, size, true);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(static_cast<std::uint8_t*>(buffer)[7], 0xAB);
  // Frees the block, so the test leaves nothing allocated; Shrink being false does not prevent it.
  ResizeBuffer(0, buffer, size, false);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace tarvel
