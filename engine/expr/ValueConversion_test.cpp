/*
 * Checks value conversion between the engine's data types, mostly with tables of source value,
 * target type and expected result. Small builders lay a value out in its record form inside an
 * oversized zero-filled buffer; the routine under test converts it, and ReadBack decodes the
 * result in the form the case expects. The same inputs go through the low-bit rule of plain
 * conversion, the NULL rule of CAST and the saturating rule of coercion, so the three can be told
 * apart. The token tests give a token its type and size first and fill its value bytes afterwards.
 * The process-wide decimal separator is shared state that one test changes and puts back.
 */
#include "engine/expr/ValueConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <variant>

#include "engine/expr/ExpToken.h"
#include "engine/base/BCD.h"
#include "platform/os/FormatSettings.h"
#include "engine/base/DataTypes.h"

namespace tarvel {
namespace {
// Its own namespace: the value builders below (Str, Date, Bool...) share
// their names with other tests' helpers.
namespace conversions {

// A value in its record form, in a buffer large enough for any conversion
// of the tests.
struct TValue {
  std::uint8_t Type = 0;
  // Source size handed to the conversion. It may be smaller than the text stored in Bytes, which
  // is how the cut at the source size is tested.
  std::uint16_t Size = 0;
  std::uint8_t Decimals = 0;
  // Zero-filled, so a text copied in without its terminator still ends in a zero. 600 bytes also
  // exceed every target width and size the tables ask for, as conversion happens in place.
  std::array<std::uint8_t, 600> Bytes{};
};

// Size comes from the C++ type of V, not from the engine type, so the argument must already have
// the width the engine type is stored in. The typed wrappers below see to that through their
// parameter types.
template <typename T>
TValue Make(std::uint8_t Type, T V) {
  TValue R;
  R.Type = Type;
  R.Size = sizeof(T);
  std::memcpy(R.Bytes.data(), &V, sizeof(T));
  return R;
}
// Size 0 means the text plus its zero, so "abc" gets 4. A given Size changes only the declared
// size: all characters are still copied, and the terminator comes from the zero-filled buffer.
TValue Str(const std::string& S, std::uint16_t Size = 0) {
  TValue R;
  R.Type = dtString;
  R.Size = Size ? Size : static_cast<std::uint16_t>(S.size() + 1);
  std::memcpy(R.Bytes.data(), S.data(), S.size());
  return R;
}
TValue SmallInt(std::int16_t V) { return Make(dtSmallInt, V); }
TValue Int(std::int32_t V) { return Make(dtInteger, V); }
TValue Word(std::uint16_t V) { return Make(dtWord, V); }
// The parameter type widens a plain literal, so LargeInt(70000) stores 8 bytes and not the 4 of an
// int.
TValue LargeInt(std::int64_t V) { return Make(dtLargeInt, V); }
TValue Float(double V) { return Make(dtFloat, V); }
TValue Bool(std::uint16_t V) { return Make(dtBoolean, V); }
TValue Date(std::int32_t Day) { return Make(dtDate, Day); }
TValue Time(std::int32_t Ms) { return Make(dtTime, Ms); }
TValue Stamp(double Ms) { return Make(dtTimeStamp, Ms); }
// C counts ten-thousandths whatever Decimals says: BCD(125000, 2) is 12.50 and BCD(-5, 4) is
// -0.0005. Decimals goes both into the BCD record and into the separate field passed as the source
// decimals.
TValue BCD(Currency C, std::uint8_t Decimals) {
  TValue R;
  R.Type = dtBCD;
  R.Size = 34;
  R.Decimals = Decimals;
  TBCDValue B;
  CurrToBCDValue(Decimals, B, C);
  std::memcpy(R.Bytes.data(), &B, sizeof B);
  return R;
}

// Day number of a calendar date (1 January of year 1 is day 1).
std::int32_t Day(int Y, unsigned M, unsigned D) {
  namespace c = std::chrono;
  const c::year_month_day Date{c::year{Y}, c::month{M}, c::day{D}};
  const c::year_month_day First{c::year{1}, c::month{1}, c::day{1}};
  // The difference of the two dates drops the 1970 base of sys_days, and the 1 added makes 1
  // January of year 1 day 1 instead of day 0.
  return static_cast<std::int32_t>((c::sys_days{Date} - c::sys_days{First}).count() + 1);
}

// Width of the fixed-size types; strings take the given size.
std::uint16_t WidthOf(std::uint8_t Type) {
  switch (Type) {
    case dtDate: case dtInteger: case dtTime: return 4;
    case dtBoolean: case dtSmallInt: case dtWord: return 2;
    case dtFloat: case dtTimeStamp: case dtLargeInt: return 8;
    case dtBCD: return 34;
    // Types without a fixed width get 0, so table rows with a string or blob target must give
    // their own DestSize.
    default: return 0;
  }
}

// Expected outcome: no conversion, or the value read back in one form.
struct TNull {};
// A BCD result, read back as currency.
struct TCurr {
  // In ten-thousandths. The wrapper gives currency an alternative of its own in the variant, so
  // ReadBack can tell from the type alone that the bytes are a BCD record.
  Currency Value;
};
using TExpected = std::variant<TNull, std::string, std::int64_t, double, TCurr>;

// One row of the conversion table. The alternative held by Expected does two jobs: it is the
// expected value, and it selects how the converted bytes are decoded.
struct TCase {
  const char* Name;
  TValue Src;
  std::uint8_t DestType;
  std::uint16_t DestSize;  // 0: the type's width
  std::uint8_t DestDecimals;
  TExpected Expected;
};

// Reads the converted value back in the form the case expects.
TExpected ReadBack(const TValue& V, std::uint8_t Type, const TExpected& Like) {
  // Like is consulted only for its alternative, not its value. When a case expects NULL but the
  // conversion succeeds, the bytes are decoded by the switch as a number, which then differs from
  // "NULL" and fails the case.
  const std::uint8_t* B = V.Bytes.data();
  if (std::holds_alternative<std::string>(Like)) return std::string(reinterpret_cast<const char*>(B));
  if (std::holds_alternative<double>(Like)) {
    double D;
    std::memcpy(&D, B, 8);
    return D;
  }
  if (std::holds_alternative<TCurr>(Like)) return TCurr{BCDValueToCurr(B)};
  // Signedness matters here: the bytes FF FF read as -1 for a smallint but as 65535 for a word.
  // The default branch reads 8 bytes, which is the form of a 64-bit integer.
  switch (Type) {
    case dtSmallInt: { std::int16_t X; std::memcpy(&X, B, 2); return std::int64_t{X}; }
    case dtBoolean:
    case dtWord: { std::uint16_t X; std::memcpy(&X, B, 2); return std::int64_t{X}; }
    case dtInteger:
    case dtDate:
    case dtTime: { std::int32_t X; std::memcpy(&X, B, 4); return std::int64_t{X}; }
    default: { std::int64_t X; std::memcpy(&X, B, 8); return X; }
  }
}

std::string Show(const TExpected& E) {
  if (std::holds_alternative<TNull>(E)) return "NULL";
  if (auto S = std::get_if<std::string>(&E)) return "'" + *S + "'";
  if (auto I = std::get_if<std::int64_t>(&E)) return std::to_string(*I);
  if (auto D = std::get_if<double>(&E)) return std::to_string(*D);
  return "curr " + std::to_string(std::get<TCurr>(E).Value);
}

// A double, so that day number times day length is computed in floating point. Day(2024, 3, 7) is
// 738952, and the product of about 6.4e13 would not fit a 32-bit integer.
constexpr double kDayMs = 86400000.0;

// The conversion table. Integer targets narrower than the value keep its
// low bits (the range rule of CAST is CastTokenValue's, below).
TEST(ConvertDataValue, ConversionTable) {
  const TNull Null;
  // Low-bit rows: 70000 - 65536 = 4464, and 40000.9 is truncated to 40000, then 40000 - 65536 =
  // -25536. Currency rows round ties to even in ten-thousandths: 2.00005 is 20000.5 and gives
  // 20000, 2.00015 is 20001.5 and gives 20002, 0.09375 is 937.5 and gives 938. A BCD going to an
  // integer is truncated instead, so -3.99 gives -3. A timestamp is rounded to whole milliseconds
  // first: 86399999.6 becomes 86400000, which is the next day. A string target of size 4 has room
  // for three characters and the zero.
  const TCase Cases[] = {
      // string sources
      {"date text", Str("2024-02-29"), dtDate, 0, 0, std::int64_t{Day(2024, 2, 29)}},
      {"impossible date", Str("2024-02-30"), dtDate, 0, 0, Null},
      {"time text", Str("13:45"), dtTime, 0, 0, std::int64_t{49500000}},
      {"timestamp text", Str("2024-03-07 10:30:15"), dtTimeStamp, 0, 0,
       Day(2024, 3, 7) * kDayMs + 37815000},
      {"true any case", Str("tRuE"), dtBoolean, 0, 0, std::int64_t{1}},
      {"false", Str("FALSE"), dtBoolean, 0, 0, std::int64_t{0}},
      {"not a boolean", Str("yes"), dtBoolean, 0, 0, Null},
      {"integer text", Str("-1234"), dtInteger, 0, 0, std::int64_t{-1234}},
      {"integer text with blanks", Str(" 42 "), dtSmallInt, 0, 0, std::int64_t{42}},
      {"not an integer", Str("12a"), dtInteger, 0, 0, Null},
      {"empty text", Str(""), dtInteger, 0, 0, Null},
      {"text beyond smallint keeps low bits", Str("70000"), dtSmallInt, 0, 0, std::int64_t{4464}},
      {"text beyond 32 bits", Str("3000000000"), dtInteger, 0, 0, Null},
      {"negative word text keeps low bits", Str("-1"), dtWord, 0, 0, std::int64_t{65535}},
      {"largeint text", Str("-9223372036854775808"), dtLargeInt, 0, 0,
       std::int64_t{INT64_MIN}},
      {"largeint beyond", Str("9223372036854775808"), dtLargeInt, 0, 0, Null},
      {"float text", Str("1.5e3"), dtFloat, 0, 0, 1500.0},
      {"not a float", Str("1,5"), dtFloat, 0, 0, Null},
      {"bcd text rounds to even", Str("2.00005"), dtBCD, 0, 4, TCurr{20000}},
      {"bcd text rounds up", Str("2.00015"), dtBCD, 0, 4, TCurr{20002}},
      {"bcd text beyond", Str("9999999999999999"), dtBCD, 0, 4, Null},
      {"string cut", Str("abcdef"), dtString, 4, 0, std::string("abc")},
      // dates, times, timestamps
      {"date to text", Date(Day(5, 1, 1)), dtString, 20, 0, std::string("0005-01-01")},
      {"date to timestamp", Date(Day(2024, 1, 31)), dtTimeStamp, 0, 0,
       Day(2024, 1, 31) * kDayMs},
      {"invalid day to text", Date(0), dtString, 20, 0, Null},
      {"date to integer", Date(5), dtInteger, 0, 0, Null},
      {"time to text", Time(49507250), dtString, 20, 0, std::string("13:45:07.250")},
      {"time to text no seconds", Time(49500000), dtString, 20, 0, std::string("13:45")},
      {"timestamp to text", Stamp(Day(2024, 3, 7) * kDayMs + 37815000.4), dtString, 30, 0,
       std::string("2024-03-07 10:30:15")},
      {"timestamp to date", Stamp(Day(2024, 3, 7) * kDayMs + 86399999.6), dtDate, 0, 0,
       std::int64_t{Day(2024, 3, 8)}},
      {"timestamp to time", Stamp(Day(2024, 3, 7) * kDayMs + 1000.5), dtTime, 0, 0,
       std::int64_t{1000}},
      {"negative timestamp", Stamp(-5.0), dtDate, 0, 0, Null},
      // booleans
      {"true to text", Bool(1), dtString, 10, 0, std::string("True")},
      {"true to integer", Bool(1), dtInteger, 0, 0, std::int64_t{1}},
      {"false to float", Bool(0), dtFloat, 0, 0, 0.0},
      {"true to bcd", Bool(1), dtBCD, 0, 2, TCurr{10000}},
      // integers
      {"70000 as smallint keeps low bits", Int(70000), dtSmallInt, 0, 0, std::int64_t{4464}},
      {"-32768 as smallint", Int(-32768), dtSmallInt, 0, 0, std::int64_t{-32768}},
      {"word 65535 as smallint", Word(65535), dtSmallInt, 0, 0, std::int64_t{-1}},
      {"word 65535 as integer", Word(65535), dtInteger, 0, 0, std::int64_t{65535}},
      {"smallint -1 as word", SmallInt(-1), dtWord, 0, 0, std::int64_t{65535}},
      {"largeint beyond integer keeps low bits", LargeInt((INT64_C(1) << 40) + 5), dtInteger, 0, 0,
       std::int64_t{5}},
      {"smallint widened", SmallInt(-5), dtLargeInt, 0, 0, std::int64_t{-5}},
      {"5 as boolean", Int(5), dtBoolean, 0, 0, std::int64_t{1}},
      {"integer to text", Int(-17), dtString, 10, 0, std::string("-17")},
      {"integer text cut", Int(-123456), dtString, 4, 0, std::string("-12")},
      {"largeint to float", LargeInt(INT64_C(9007199254740993)), dtFloat, 0, 0,
       9007199254740992.0},
      {"integer to bcd", Int(12), dtBCD, 0, 0, TCurr{120000}},
      {"largeint beyond currency", LargeInt(INT64_MAX / 1000), dtBCD, 0, 0, Null},
      // floats
      {"3.99 as integer", Float(3.99), dtInteger, 0, 0, std::int64_t{3}},
      {"-3.99 as integer", Float(-3.99), dtInteger, 0, 0, std::int64_t{-3}},
      {"float beyond smallint keeps low bits", Float(40000.9), dtSmallInt, 0, 0,
       std::int64_t{-25536}},
      {"float beyond 64 bits", Float(1e19), dtLargeInt, 0, 0, Null},
      {"NaN as integer", Float(std::nan("")), dtInteger, 0, 0, Null},
      {"0.03125 ties to even", Float(0.03125), dtBCD, 0, 4, TCurr{312}},
      {"0.09375 ties to even", Float(0.09375), dtBCD, 0, 4, TCurr{938}},
      {"-0.03125 ties to even", Float(-0.03125), dtBCD, 0, 4, TCurr{-312}},
      {"float beyond currency", Float(1e15), dtBCD, 0, 4, Null},
      {"float 12.5 as text", Float(12.5), dtString, 20, 0, std::string("12.5")},
      {"float as boolean", Float(0.25), dtBoolean, 0, 0, std::int64_t{1}},
      // BCD
      {"bcd 12.5 as text keeps its decimals", BCD(125000, 2), dtString, 20, 0,
       std::string("12") + OSDecimalSeparator() + "50"},
      {"bcd negative as text", BCD(-5, 4), dtString, 20, 0,
       std::string("-0") + OSDecimalSeparator() + "0005"},
      {"bcd no decimals as text", BCD(-1234567, 0), dtString, 20, 0, std::string("-123")},
      {"bcd as integer truncated", BCD(-39900, 2), dtInteger, 0, 0, std::int64_t{-3}},
      {"bcd beyond smallint keeps low bits", BCD(400000000, 2), dtSmallInt, 0, 0,
       std::int64_t{-25536}},
      {"bcd as float", BCD(12345, 4), dtFloat, 0, 0, 1.2345},
      {"bcd as boolean", BCD(1, 4), dtBoolean, 0, 0, std::int64_t{1}},
      // bytes
      {"bytes as blob", Str("ab"), dtBlob, 8, 0, Null},
  };
  for (const TCase& C : Cases) {
    // A copy, because the conversion overwrites its input and the table is const.
    TValue V = C.Src;
    // Str builds only string values, so this row is retyped here. The match is by name: the
    // literal must stay equal to the name in the table.
    if (std::string(C.Name) == "bytes as blob") V.Type = dtBytes;
    const std::uint16_t DestSize = C.DestSize ? C.DestSize : WidthOf(C.DestType);
    const bool Ok = ConvertDataValue(V.Type, V.Size, V.Decimals, C.DestType, DestSize,
                                     C.DestDecimals, V.Bytes.data());
    // The buffer is undefined after a failed conversion, so it is decoded only on success; failure
    // stands for NULL.
    const TExpected Got = Ok ? ReadBack(V, C.DestType, C.Expected) : TExpected{TNull{}};
    EXPECT_EQ(Show(Got), Show(C.Expected)) << C.Name;
  }
}

TEST(ConvertDataValue, BcdTextFollowsTheUserDecimalSeparator) {
  TFormatSettings& Settings = GetFormatSettings();
  // The format settings belong to the whole process, so the separator is kept here and put back at
  // the end for the tests that run afterwards.
  const char Saved = Settings.DecimalSeparator;
  Settings.DecimalSeparator = ',';
  TValue V = BCD(125000, 2);
  ASSERT_TRUE(ConvertDataValue(dtBCD, 34, 2, dtString, 20, 0, V.Bytes.data()));
  EXPECT_STREQ(reinterpret_cast<const char*>(V.Bytes.data()), "12,50");
  TValue T = Str("-3,14159");
  ASSERT_TRUE(ConvertDataValue(dtString, T.Size, 0, dtBCD, 34, 4, T.Bytes.data()));
  // The comma is accepted as the separator on reading too. -3.14159 is -31415.9 ten-thousandths,
  // which rounds to -31416.
  EXPECT_EQ(BCDValueToCurr(T.Bytes.data()), -31416);
  // Floats keep the fixed "." form under any user format.
  TValue F = Float(12.5);
  ASSERT_TRUE(ConvertDataValue(dtFloat, 8, 0, dtString, 20, 0, F.Bytes.data()));
  EXPECT_STREQ(reinterpret_cast<const char*>(F.Bytes.data()), "12.5");
  // The separator-given readers do not depend on it.
  std::array<char, 64> B{};
  std::strcpy(B.data(), "3.25");
  EXPECT_TRUE(StrToValueWithSeparator(B.data(), dtFloat, 0, '.'));
  double D;
  std::memcpy(&D, B.data(), 8);
  EXPECT_EQ(D, 3.25);
  Settings.DecimalSeparator = Saved;
}

TEST(ConvertDataValue, TimeToTimeStampTakesToday) {
  // 13:45 is 46,800,000 + 2,700,000 = 49,500,000 ms since midnight, the time part expected in the
  // result.
  TValue V = Time(13 * 3600000 + 45 * 60000);
  ASSERT_TRUE(ConvertDataValue(dtTime, 4, 0, dtTimeStamp, 8, 0, V.Bytes.data()));
  double Ms;
  std::memcpy(&Ms, V.Bytes.data(), 8);
  // Read after the conversion, so this day is the same as the one the conversion used or, past
  // midnight, a later one. That is why only the lower bound below allows a day of slack.
  const std::time_t Now = std::time(nullptr);
  std::tm L{};
  localtime_r(&Now, &L);
  // std::tm counts years from 1900 and months from 0, while Day takes calendar numbers.
  const double Today = Day(L.tm_year + 1900, L.tm_mon + 1, L.tm_mday);
  // Midnight may pass between the two readings.
  EXPECT_GE(Ms, Today * kDayMs + 49500000 - kDayMs);
  // No slack upwards: a result above this would carry a day later than the clock has reached.
  EXPECT_LE(Ms, Today * kDayMs + 49500000);
}

TEST(ConvertDataValue, TextReadsOnlyWithinSourceSize) {
  // No terminator within the source size: the text is cut there.
  TValue V = Str("12345", 3);
  // The buffer holds all five digits, so a read that went on to the first zero byte would give
  // 12345; the size of 3 must stop it at 123.
  ASSERT_TRUE(ConvertDataValue(dtString, 3, 0, dtInteger, 4, 0, V.Bytes.data()));
  std::int32_t I;
  std::memcpy(&I, V.Bytes.data(), 4);
  EXPECT_EQ(I, 123);
}

TEST(ConvertDataValue, StringToBytesZeroPadsToSourceSize) {
  TValue V = Str("ab", 6);
  // The text ends at index 2, so this byte lies inside the 6 source bytes but outside the text. A
  // plain copy of the bytes would carry it into the result.
  V.Bytes[4] = 0x55;  // stale byte after the terminator
  ASSERT_TRUE(ConvertDataValue(dtString, 6, 0, dtBytes, 6, 0, V.Bytes.data()));
  // memcmp over all 6 bytes, since a string comparison would stop at the first zero and miss the
  // padding.
  EXPECT_EQ(std::memcmp(V.Bytes.data(), "ab\0\0\0\0", 6), 0);
}

TEST(ConvertDataValue, SameTypeAndBlobsAreLeftAlone) {
  TValue V = BCD(125000, 2);
  const TValue Before = V;
  // Equal types count as converted without any rewriting, even though the decimals differ: the
  // record keeps its 2 decimals although 4 are asked for.
  EXPECT_TRUE(ConvertDataValue(dtBCD, 34, 2, dtBCD, 34, 4, V.Bytes.data()));
  EXPECT_EQ(V.Bytes, Before.Bytes);
  // A blob source is reported as converted with its bytes untouched, whatever they hold; here they
  // are still those of the BCD record.
  EXPECT_TRUE(ConvertDataValue(dtBlob, 5, 0, dtInteger, 4, 0, V.Bytes.data()));
  EXPECT_EQ(V.Bytes, Before.Bytes);
  // A date has no conversion to boolean, so the pair itself is refused. Only the result is
  // checked, as the buffer is undefined after false.
  EXPECT_FALSE(ConvertDataValue(dtDate, 4, 0, dtBoolean, 2, 0, V.Bytes.data()));
}

// ---- AssignTokenValue -------------------------------------------------------

void SetType(TExpToken& T, std::uint8_t Type, std::int32_t Size, std::uint8_t Decimals = 0) {
  T.FDataType = Type;
  T.SetDataSize(Size);
  T.FDataDecimals = Decimals;
}

TEST(AssignTokenValue, NullSourceGivesZeroedNullTarget) {
  TExpToken Src, Dst;
  SetType(Src, dtInteger, 4);
  Src.FIsNull = true;
  SetType(Dst, dtString, 11);
  // Non-zero filler, so that the zero filling of all 11 bytes can be seen and not just a zero
  // first byte.
  std::memset(Dst.FValue, 'x', 11);
  AssignTokenValue(Dst, Src);
  EXPECT_TRUE(Dst.FIsNull);
  for (int I = 0; I < 11; ++I) EXPECT_EQ(Dst.FValue[I], 0);
  TExpToken Blob;
  SetType(Blob, dtBlob, 20);
  AssignTokenValue(Blob, Src);
  EXPECT_TRUE(Blob.FIsNull);
  // A blob target takes its size from what it receives, not from its earlier 20: NULL leaves it at
  // 1.
  EXPECT_EQ(Blob.FDataSize, 1);
}

TEST(AssignTokenValue, FailedConversionIsNull) {
  TExpToken Src, Dst;
  SetType(Src, dtString, 4);
  std::memcpy(Src.FValue, "abc", 4);
  SetType(Dst, dtSmallInt, 2);
  // A non-zero leftover, which shows that a failed conversion clears the old value as well as
  // setting FIsNull.
  Dst.FValue[0] = 7;
  AssignTokenValue(Dst, Src);
  EXPECT_TRUE(Dst.FIsNull);
  EXPECT_EQ(Dst.FValue[0] | Dst.FValue[1], 0);
}

// Assignment (the conditional functions, the other callers) follows the
// conversion table; only CAST makes a number that does not fit its target
// NULL.
TEST(CastTokenValue, NumbersBeyondTheTargetAreNullOnlyForCast) {
  struct TCastCase {
    const char* Name;
    TValue Src;
    std::uint8_t DestType;
    std::optional<std::int64_t> Cast;  // nullopt: NULL
    // A plain value with no NULL form, because plain assignment succeeds in every row.
    std::int64_t Assigned;
  };
  // The range test of CAST applies to the truncated number: 32767.9 becomes 32767 and fits, while
  // -1.5 becomes -1, which no word can hold. Assignment of the same -1 keeps the bits FF FF, read
  // as 65535.
  const TCastCase Cases[] = {
      {"70000 as smallint", Int(70000), dtSmallInt, std::nullopt, 4464},
      {"-32768 as smallint", Int(-32768), dtSmallInt, -32768, -32768},
      {"word 65535 as smallint", Word(65535), dtSmallInt, std::nullopt, -1},
      {"smallint -1 as word", SmallInt(-1), dtWord, std::nullopt, 65535},
      {"2^40 + 5 as integer", LargeInt((INT64_C(1) << 40) + 5), dtInteger, std::nullopt, 5},
      {"2^31 - 1 as integer", LargeInt(INT32_MAX), dtInteger, INT32_MAX, INT32_MAX},
      {"float 40000.9 as smallint", Float(40000.9), dtSmallInt, std::nullopt, -25536},
      {"float 32767.9 as smallint", Float(32767.9), dtSmallInt, 32767, 32767},
      {"float -1.5 as word", Float(-1.5), dtWord, std::nullopt, 65535},
      {"bcd 40000 as smallint", BCD(400000000, 2), dtSmallInt, std::nullopt, -25536},
      {"text 70000 as smallint", Str("70000"), dtSmallInt, std::nullopt, 4464},
      {"text -1 as word", Str("-1"), dtWord, std::nullopt, 65535},
      {"text 65535 as word", Str("65535"), dtWord, 65535, 65535},
  };
  for (const TCastCase& C : Cases) {
    // Adds the row's name to every failure message in this pass of the loop, so the single checks
    // need not repeat it.
    SCOPED_TRACE(C.Name);
    TExpToken Src;
    SetType(Src, C.Src.Type, C.Src.Size, C.Src.Decimals);
    std::memcpy(Src.FValue, C.Src.Bytes.data(), C.Src.Size);
    TExpToken Cast, Assigned;
    SetType(Cast, C.DestType, WidthOf(C.DestType));
    SetType(Assigned, C.DestType, WidthOf(C.DestType));
    CastTokenValue(Cast, Src);
    AssignTokenValue(Assigned, Src);
    // ReadBack works on a TValue, so the token bytes are copied over. The int64 passed to it later
    // only selects the integer decoding.
    TValue CastValue, AssignedValue;
    std::memcpy(CastValue.Bytes.data(), Cast.FValue, WidthOf(C.DestType));
    std::memcpy(AssignedValue.Bytes.data(), Assigned.FValue, WidthOf(C.DestType));
    // The expected NULL is the empty optional. For those rows the value bytes must be zero too,
    // which the else branch checks.
    EXPECT_EQ(Cast.FIsNull, !C.Cast.has_value());
    if (C.Cast)
      EXPECT_EQ(std::get<std::int64_t>(ReadBack(CastValue, C.DestType, std::int64_t{0})), *C.Cast);
    else
      EXPECT_EQ(Cast.FValue[0] | Cast.FValue[1], 0);
    EXPECT_FALSE(Assigned.FIsNull);
    EXPECT_EQ(std::get<std::int64_t>(ReadBack(AssignedValue, C.DestType, std::int64_t{0})),
              C.Assigned);
  }
}

TEST(AssignTokenValue, StringCutToTargetSize) {
  TExpToken Src, Dst;
  SetType(Src, dtString, 7);
  std::memcpy(Src.FValue, "abcdef", 7);
  SetType(Dst, dtString, 4);
  AssignTokenValue(Dst, Src);
  EXPECT_FALSE(Dst.FIsNull);
  // The target size of 4 counts the zero, so three characters remain.
  EXPECT_STREQ(reinterpret_cast<char*>(Dst.FValue), "abc");
}

TEST(AssignTokenValue, LongStringIsCutToWorkAreaWithoutOverrun) {
  TExpToken Src, Dst;
  SetType(Src, dtString, 3001);
  // 3000 characters are far more than the work area of 513 bytes holds, although source and target
  // are equally large.
  std::memset(Src.FValue, 'a', 3000);
  SetType(Dst, dtString, 3001);
  AssignTokenValue(Dst, Src);
  // The work area limits the result even between equal string types: 512 characters and the zero.
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(Dst.FValue)),
            static_cast<std::size_t>(kConvertWorkAreaSize - 1));
}

TEST(AssignTokenValue, BlobCopiesAndBooleanNormalised) {
  TExpToken Src, Dst;
  SetType(Src, dtBlob, 5);
  std::memcpy(Src.FValue, "memo", 5);
  SetType(Dst, dtString, 3);
  AssignTokenValue(Dst, Src);
  // The memo bytes are taken as text and cut to the target size of 3, two characters and the zero.
  EXPECT_STREQ(reinterpret_cast<char*>(Dst.FValue), "me");
  TExpToken Blob;
  SetType(Blob, dtBlob, 1);
  AssignTokenValue(Blob, Src);
  // Unlike a string target, a blob target grows to the source size, here from 1 to 5 bytes, so
  // nothing is cut.
  EXPECT_EQ(Blob.FDataSize, 5);
  EXPECT_STREQ(reinterpret_cast<char*>(Blob.FValue), "memo");

  TExpToken I, B;
  SetType(I, dtInteger, 4);
  const std::int32_t Five = 5;
  std::memcpy(I.FValue, &Five, 4);
  SetType(B, dtBoolean, 2);
  AssignTokenValue(B, I);
  // Any non-zero integer becomes exactly 1, not a copy of the 5. The little-endian word is
  // therefore 01 00.
  EXPECT_EQ(B.FValue[0], 1);
  EXPECT_EQ(B.FValue[1], 0);
}

// ---- CoerceNumericValue -------------------------------------------------------

struct TCoerceCase {
  const char* Name;
  TValue Src;
  std::uint8_t DestType;
  std::int64_t Expected;
  bool Overflow;
};

TEST(CoerceNumericValue, Saturates) {
  // Out-of-range values stop at the nearest limit instead of keeping low bits: 70000 gives 32767,
  // and smallint -1 as a word gives 0, where ConvertDataValue gives 65535. BCD(1000000000, 4) is
  // 100000 and is cut as well. Dropping a fraction is no overflow: -123.9 gives -123 with the flag
  // false.
  const TCoerceCase Cases[] = {
      {"70000 to smallint", Int(70000), dtSmallInt, 32767, true},
      {"-70000 to smallint", Int(-70000), dtSmallInt, -32768, true},
      {"word to smallint", Word(40000), dtSmallInt, 32767, true},
      {"float to smallint", Float(-123.9), dtSmallInt, -123, false},
      {"bcd to smallint", BCD(1000000000, 4), dtSmallInt, 32767, true},
      {"largeint to integer", LargeInt(INT64_C(1) << 40), dtInteger, INT32_MAX, true},
      {"float to integer", Float(-3e9), dtInteger, INT32_MIN, true},
      {"smallint widened", SmallInt(-7), dtInteger, -7, false},
      {"negative to word", Int(-1), dtWord, 0, true},
      {"smallint -1 to word", SmallInt(-1), dtWord, 0, true},
      {"big to word", LargeInt(70000), dtWord, 65535, true},
      {"float to largeint", Float(-2.5), dtLargeInt, -2, false},
      {"boolean to integer", Bool(1), dtInteger, 1, false},
      {"integer to boolean", Int(-9), dtBoolean, 1, false},
      {"timestamp to date", Stamp(10 * kDayMs + 5), dtDate, 10, false},
  };
  for (const TCoerceCase& C : Cases) {
    std::array<std::uint8_t, 34> Out{};
    // Starts as the opposite of the expected flag, so a row passes only if the routine writes the
    // flag, including when nothing was cut.
    bool Overflow = !C.Overflow;
    CoerceNumericValue(C.Src.Type, C.Src.Bytes.data(), C.DestType, Overflow, Out.data());
    TValue V;
    std::memcpy(V.Bytes.data(), Out.data(), Out.size());
    EXPECT_EQ(std::get<std::int64_t>(ReadBack(V, C.DestType, std::int64_t{})), C.Expected)
        << C.Name;
    EXPECT_EQ(Overflow, C.Overflow) << C.Name;
  }
}

TEST(CoerceNumericValue, FloatAndBcdTargets) {
  std::array<std::uint8_t, 34> Out{};
  // Starts true so that the first conversion has to clear it.
  bool Overflow = true;
  TValue F = Float(0.09375);
  CoerceNumericValue(dtFloat, F.Bytes.data(), dtBCD, Overflow, Out.data());
  EXPECT_FALSE(Overflow);
  // 0.09375 is 937.5 ten-thousandths, a tie that goes to the even 938, as in the conversion table.
  EXPECT_EQ(BCDValueToCurr(Out.data()), 938);
  TValue B = BCD(-25000, 2);
  CoerceNumericValue(dtBCD, B.Bytes.data(), dtFloat, Overflow, Out.data());
  double D;
  std::memcpy(&D, Out.data(), 8);
  EXPECT_EQ(D, -2.5);
  TValue Dt = Date(3);
  CoerceNumericValue(dtDate, Dt.Bytes.data(), dtTimeStamp, Overflow, Out.data());
  std::memcpy(&D, Out.data(), 8);
  EXPECT_EQ(D, 3 * kDayMs);
}

TEST(CoerceNumericValue, RaisesInvalidOpBeyondRange) {
  std::array<std::uint8_t, 34> Out{};
  // Left without a value because each call below must throw and nothing reads the flag afterwards.
  bool Overflow;
  // Beyond both the 64-bit integer range and the currency range, so one value serves both targets.
  // Saturation applies only to floats within the 64-bit range, such as the -3e9 above.
  TValue F = Float(1e300);
  EXPECT_THROW(CoerceNumericValue(dtFloat, F.Bytes.data(), dtInteger, Overflow, Out.data()),
               EInvalidOp);
  EXPECT_THROW(CoerceNumericValue(dtFloat, F.Bytes.data(), dtBCD, Overflow, Out.data()),
               EInvalidOp);
  TValue N = Float(std::nan(""));
  EXPECT_THROW(CoerceNumericValue(dtFloat, N.Bytes.data(), dtLargeInt, Overflow, Out.data()),
               EInvalidOp);
}

// ---- small readers and separators -----------------------------------------------

TEST(ValueReaders, FloatAndInteger) {
  // The word is read unsigned; as a signed 16-bit value the same bytes would be -1.
  EXPECT_EQ(ValueToFloat(dtWord, Word(65535).Bytes.data()), 65535.0);
  EXPECT_EQ(ValueToFloat(dtBCD, BCD(-15000, 1).Bytes.data()), -1.5);
  // These readers do not parse text: the string "1" gives 0, as does any type they do not handle.
  EXPECT_EQ(ValueToFloat(dtString, Str("1").Bytes.data()), 0.0);
  // Only the low 32 bits count, so 2^32 + 7 gives 7 with no sign of the loss.
  EXPECT_EQ(ValueToInteger(dtLargeInt, LargeInt((INT64_C(1) << 32) + 7).Bytes.data()), 7);
  EXPECT_EQ(ValueToInteger(dtSmallInt, SmallInt(-2).Bytes.data()), -2);
  // A float is not an integer type for this reader, so the result is 0 and not 3.
  EXPECT_EQ(ValueToInteger(dtFloat, Float(3.0).Bytes.data()), 0);
  EXPECT_EQ(IntSign(-9), -1);
  EXPECT_EQ(IntSign(0), 0);
  EXPECT_EQ(IntSign(INT32_MAX), 1);
}

TEST(ValueWithSeparator, ReadAndWrite) {
  std::array<char, 64> B{};
  std::strcpy(B.data(), "3,25");
  ASSERT_TRUE(StrToValueWithSeparator(B.data(), dtFloat, 0, ','));
  double D;
  std::memcpy(&D, B.data(), 8);
  EXPECT_EQ(D, 3.25);
  // Works in place on the float that the call above left in the buffer, and takes a separator
  // other than the one used for reading.
  ASSERT_TRUE(ValueToStrWithSeparator(B.data(), dtFloat, ';'));
  EXPECT_STREQ(B.data(), "3;25");

  B.fill(0);
  std::strcpy(B.data(), "-12,5");
  ASSERT_TRUE(StrToValueWithSeparator(B.data(), dtBCD, 2, ','));
  EXPECT_EQ(BCDValueToCurr(B.data()), -125000);
  ASSERT_TRUE(ValueToStrWithSeparator(B.data(), dtBCD, ','));
  // The general format drops the trailing zero even though the record has 2 decimals, while
  // ConvertDataValue would write both decimals of such a value.
  EXPECT_STREQ(B.data(), "-12,5");

  B.fill(0);
  std::strcpy(B.data(), "abc");
  EXPECT_FALSE(StrToValueWithSeparator(B.data(), dtBCD, 2, ','));
  // A failed read still writes a result: the text is replaced by a BCD zero, so the buffer can be
  // decoded.
  EXPECT_EQ(BCDValueToCurr(B.data()), 0);
  std::strcpy(B.data(), "x");
  // Types other than float and BCD are passed over with true, so "x" stays in place although it is
  // no number.
  EXPECT_TRUE(StrToValueWithSeparator(B.data(), dtInteger, 0, ','));
  EXPECT_STREQ(B.data(), "x");
}

}  // namespace conversions
}  // namespace
}  // namespace tarvel
