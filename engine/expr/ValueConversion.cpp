/*
 * Converts values between the engine's data types as raw bytes in untyped buffers.
 * ConvertDataValue works in place: it picks a From... function by source type, which reads the old
 * value before writing the new one over it. AssignTokenValue runs it on a scratch copy of one
 * token's value for another token and turns a failed conversion into NULL; CastTokenValue adds a
 * range check for integer targets in front of that. CoerceNumericValue is a separate path that
 * clamps integers and reports overflow. BCD values pass through Currency, a 64-bit integer
 * counting ten-thousandths, so they carry at most four decimals here.
 */
#include "engine/expr/ValueConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/base/AnsiLiterals.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"

namespace tarvel {

namespace {

// A double on purpose: dividing integer milliseconds by it keeps the fraction of the day, where
// integer division would give 0.
constexpr double kDayMSecs = kMSecsPerDay;
// Day number of 31 December 9999.
constexpr std::int32_t kMaxDayNumber = 3652059;
// Bytes StoreBCD writes for one BCD value; a destination buffer needs at least this much room.
constexpr std::int32_t kBCDSize = 34;
// 2^63 as a double: the first value beyond the 64-bit integer range.
constexpr double kTwo63 = 9223372036854775808.0;

// Copies through memcpy because the byte buffers carry no alignment guarantee and a pointer cast
// would break the aliasing rules. Reads exactly sizeof(T) bytes, so T must match the stored width.
template <typename T>
T Load(const void* P) {
  T V;
  std::memcpy(&V, P, sizeof(T));
  return V;
}

// The type of V sets how many bytes are written. That is why callers spell out
// Store<std::uint16_t> for booleans: a plain literal would be stored as a 4-byte int.
template <typename T>
void Store(void* P, T V) {
  std::memcpy(P, &V, sizeof(T));
}

// Guards LoadInteger and StoreInteger, whose default branch treats every other type code as a
// 64-bit integer.
bool IsIntegerType(std::uint8_t T) {
  return T == dtSmallInt || T == dtInteger || T == dtWord || T == dtLargeInt;
}

// An integer value of type 5, 6, 12 or 18 widened to 64 bits.
std::int64_t LoadInteger(std::uint8_t Type, const void* P) {
  switch (Type) {
    case dtSmallInt: return Load<std::int16_t>(P);
    case dtWord: return Load<std::uint16_t>(P);
    case dtInteger: return Load<std::int32_t>(P);
    // dtLargeInt lands here, and so would a non-integer type, which would then be read as 8 bytes;
    // callers check the type first.
    default: return Load<std::int64_t>(P);
  }
}

// Whether V lies in the range of integer type Type.
bool FitsInteger(std::uint8_t Type, std::int64_t V) {
  switch (Type) {
    case dtSmallInt: return V >= INT16_MIN && V <= INT16_MAX;
    case dtWord: return V >= 0 && V <= UINT16_MAX;
    case dtInteger: return V >= INT32_MIN && V <= INT32_MAX;
    default: return true;
  }
}


// The text held in Buffer: up to its first zero byte within Size bytes.
std::string LoadText(const void* Buffer, std::size_t Size) {
  const char* P = static_cast<const char*>(Buffer);
  // A text that fills all Size bytes has no terminator, so the end of the range serves as its end.
  const void* Zero = std::memchr(P, 0, Size);
  return std::string(P, Zero ? static_cast<const char*>(Zero) : P + Size);
}

// Writes Text zero-terminated, cut to DestSize - 1 characters.
void StoreText(void* Buffer, std::size_t DestSize, const std::string& Text) {
  if (DestSize == 0) return;
  // DestSize counts the terminator: "abcdef" into 4 bytes is stored as "abc". With DestSize 0 not
  // even the terminator fits, hence the early return.
  const std::size_t N = std::min(Text.size(), DestSize - 1);
  std::memcpy(Buffer, Text.data(), N);
  static_cast<char*>(Buffer)[N] = '\0';
}

// Strips every leading and trailing byte up to the space character, so tabs, line ends and other
// control characters go too. A text of blanks alone becomes empty, which the number readers
// refuse.
std::string TrimBlanks(const std::string& S) {
  std::size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  return S.substr(B, E - B);
}

// A decimal integer: optional blanks, an optional sign, digits. False when
// the text is not one or lies beyond the 64-bit range.
bool ParseInt64(const std::string& Text, std::int64_t& Value) {
  const std::string T = TrimBlanks(Text);
  const char* B = T.data();
  const char* E = B + T.size();
  // std::from_chars takes a minus sign but not a plus sign, so the plus is skipped by hand.
  if (B != E && *B == '+') ++B;
  if (B == E || (*B == '-' && B + 1 == E)) return false;
  auto [Ptr, Ec] = std::from_chars(B, E, Value);
  // Ptr must reach the end, or "12abc" would be read as 12. A number beyond 64 bits comes back as
  // an error code and also gives false.
  return Ec == std::errc() && Ptr == E;
}

// Rounds a float to a whole number, halves to the even neighbour. False
// when the result is beyond the 64-bit range or X is not a number.
bool RoundToInt64(double X, std::int64_t& Value) {
  // Tested before the cast below, since casting a NaN, an infinity or an out-of-range double to an
  // integer is undefined behaviour.
  if (!std::isfinite(X)) return false;
  const double R = std::nearbyint(X);  // default rounding mode: ties to even
  // The bounds are not symmetric: -2^63 is a valid 64-bit integer, 2^63 is not. INT64_MAX cannot
  // serve as the upper bound because it has no exact double and would round up to 2^63. As for
  // ties, 2.5 gives 2 and 3.5 gives 4.
  if (R >= kTwo63 || R < -kTwo63) return false;
  Value = static_cast<std::int64_t>(R);
  return true;
}

// Truncates a float toward zero. False beyond the 64-bit range or NaN.
bool TruncToInt64(double X, std::int64_t& Value) {
  if (!std::isfinite(X)) return false;
  // Drops the decimals on either side of zero: 2.7 gives 2 and -2.7 gives -2.
  const double T = std::trunc(X);
  if (T >= kTwo63 || T < -kTwo63) return false;
  Value = static_cast<std::int64_t>(T);
  return true;
}

// A float as currency, rounded to four decimals (ties to even).
bool FloatToCurrency(double X, Currency& C) { return RoundToInt64(X * kCurrencyScale, C); }

// False when V times the scale leaves 64 bits, which happens for whole numbers beyond about 922
// trillion in either direction.
bool MulCurrencyScale(std::int64_t V, Currency& C) {
  return !__builtin_mul_overflow(V, kCurrencyScale, &C);
}

Currency LoadBCDCurrency(const void* P) { return BCDValueToCurr(P); }

// Goes through a local TBCDValue and copies its bytes, so P needs no particular alignment.
void StoreBCD(void* P, std::uint8_t Decimals, Currency C) {
  TBCDValue BCD;
  CurrToBCDValue(Decimals, BCD, C);
  std::memcpy(P, &BCD, kBCDSize);
}

// Text of a currency with exactly Decimals decimals (rounded half away
// from zero when fewer than four), Separator before the decimals, no
// thousands separators.
std::string CurrencyToFixedText(Currency C, int Decimals, char Separator) {
  const bool Negative = C < 0;
  // Magnitude as unsigned to survive the minimum value.
  std::uint64_t M = Negative ? 0 - static_cast<std::uint64_t>(C) : static_cast<std::uint64_t>(C);
  // Currency has four decimals, so at most four digits are real; further ones are added as zeros
  // below. With Decimals 6, 12345 (1.2345) becomes "1.234500".
  int Shown = std::min(Decimals, 4);
  std::uint64_t Div = 1;
  for (int I = Shown; I < 4; ++I) Div *= 10;
  // Adding half the divisor to the magnitude rounds halves away from zero. For two decimals Div is
  // 100: 12350 (1.2350) gives (12350 + 50) / 100 = 124, shown as 1.24, while 12345 gives 123,
  // shown as 1.23.
  if (Div > 1) M = (M + Div / 2) / Div;
  std::uint64_t Scale = 1;
  for (int I = 0; I < Shown; ++I) Scale *= 10;
  std::string Text = std::to_string(M / Scale);
  if (Decimals > 0) {
    std::string Frac = std::to_string(M % Scale);
    // Restores the zeros to_string drops at the front: 10005 has the remainder 5, which must read
    // "0005", or 1.0005 would print as 1.5.
    if (Shown > 0) Frac.insert(0, static_cast<std::size_t>(Shown) - Frac.size(), '0');
    else Frac.clear();
    Frac.append(static_cast<std::size_t>(Decimals - Shown), '0');
    Text += Separator;
    Text += Frac;
  }
  // M is tested after rounding, so -0.0049 with two decimals prints "0.00" and not "-0.00".
  if (Negative && M != 0) Text.insert(0, 1, '-');
  return Text;
}

// Reads a decimal number with Separator as decimal point (optional blanks
// around it, an optional sign) as currency, rounded to four decimals with
// ties to even. False when the text is no number or beyond the range.
bool TextToCurrency(const std::string& Text, char Separator, Currency& C) {
  const std::string T = TrimBlanks(Text);
  std::size_t I = 0;
  bool Negative = false;
  if (I < T.size() && (T[I] == '-' || T[I] == '+')) Negative = T[I++] == '-';
  // 128 bits leave room for the whole part times the scale, so the range check can wait until
  // after rounding.
  unsigned __int128 Whole = 0;
  int Digits = 0, FracDigits = 0;
  std::uint64_t Frac = 0;  // first four decimals
  int Fifth = -1;          // fifth decimal
  bool Beyond = false;     // any non-zero decimal after the fifth
  for (; I < T.size() && T[I] >= '0' && T[I] <= '9'; ++I, ++Digits) {
    Whole = Whole * 10 + static_cast<unsigned>(T[I] - '0');
    // Stopping here keeps a very long run of digits from overflowing even the 128-bit accumulator.
    if (Whole > static_cast<unsigned __int128>(INT64_MAX)) return false;
  }
  if (I < T.size() && T[I] == Separator) {
    for (++I; I < T.size() && T[I] >= '0' && T[I] <= '9'; ++I, ++FracDigits) {
      const int D = T[I] - '0';
      // Four decimals are kept; the fifth and whether anything non-zero follows it are all that
      // rounding needs, so the text may have any number of decimals.
      if (FracDigits < 4) Frac = Frac * 10 + static_cast<unsigned>(D);
      else if (FracDigits == 4) Fifth = D;
      else if (D != 0) Beyond = true;
    }
  }
  // The whole text must be used up and hold at least one digit: ".5" and "5." are numbers, "." and
  // "1.5x" are not.
  if (I != T.size() || Digits + FracDigits == 0) return false;
  // Scales a short fraction to four places: "1.5" has Frac 5, which becomes 5000, so M is 15000.
  for (int K = FracDigits; K < 4; ++K) Frac *= 10;
  unsigned __int128 M = Whole * kCurrencyScale + Frac;
  // Ties go to the even neighbour. "2.00005" gives M 20000 with an exact tie and stays; "2.00015"
  // gives 20001, which is odd, and rises to 20002; "2.000051" lies past the tie and rises to
  // 20001.
  if (Fifth > 5 || (Fifth == 5 && (Beyond || (M & 1)))) ++M;
  // The negative range reaches one further than the positive one, so the smallest Currency can
  // still be read from its text.
  const unsigned __int128 Limit = Negative ? static_cast<unsigned __int128>(INT64_MAX) + 1
                                           : static_cast<unsigned __int128>(INT64_MAX);
  if (M > Limit) return false;
  // Negates in unsigned arithmetic, since the magnitude 2^63 has no positive signed counterpart.
  C = Negative ? static_cast<Currency>(0 - static_cast<std::uint64_t>(M))
               : static_cast<Currency>(static_cast<std::uint64_t>(M));
  return true;
}

// Date-time (days since 30 December 1899) of a stored day number and time.
TDateTime DayToDateTime(std::int32_t Day) { return static_cast<double>(Day - kDateDelta); }
// The time becomes a fraction of a day: 43200000 milliseconds, noon, give 0.5.
TDateTime TimeToDateTime(std::int32_t MSecs) { return MSecs / kDayMSecs; }

// Stored forms of a date-time value: day number and milliseconds of day.
bool DateTimeToStored(TDateTime V, std::int32_t& Day, std::int32_t& MSecs) {
  if (!std::isfinite(V)) return false;
  const double Whole = std::trunc(V);
  // In a TDateTime the fraction is the time of day whatever the sign of the whole part: -1.25 is
  // 06:00 on 29 December 1899. Hence trunc rather than floor, and the absolute value of the
  // fraction.
  const double FracMs = std::nearbyint(std::fabs(V - Whole) * kDayMSecs);
  const double D = Whole + kDateDelta;
  // Compared as doubles before the cast, so a huge value is refused instead of overflowing the
  // 32-bit day number.
  if (D < 1 || D > kMaxDayNumber) return false;
  Day = static_cast<std::int32_t>(D);
  MSecs = static_cast<std::int32_t>(FracMs);
  // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000 milliseconds, which
  // is carried over as time 0 of the next day.
  if (MSecs >= 86400000) {
    MSecs -= 86400000;
    ++Day;
  }
  return true;
}

// Splits the milliseconds of a timestamp, rounded to a whole number, into
// day number and time of day.
bool SplitTimeStamp(double MSecs, std::int32_t& Day, std::int32_t& Time) {
  std::int64_t Whole;
  if (!RoundToInt64(MSecs, Whole) || Whole < 0) return false;
  // For example 172801000 splits into day 2 and time 1000. Day 0 passes here, so callers that need
  // a real date also check ValidDay.
  const std::int64_t D = Whole / 86400000;
  if (D > kMaxDayNumber) return false;
  Day = static_cast<std::int32_t>(D);
  Time = static_cast<std::int32_t>(Whole % 86400000);
  return true;
}

// Day numbers start at 1; 0 is not a date.
bool ValidDay(std::int32_t Day) { return Day >= 1 && Day <= kMaxDayNumber; }
// The upper bound is exclusive: 86400000 would already be midnight of the next day.
bool ValidTime(std::int32_t Time) { return Time >= 0 && Time < 86400000; }

// Today's local day number.
std::int32_t TodayDayNumber() { return static_cast<std::int32_t>(std::trunc(Today())) + kDateDelta; }

// ---- the conversions, by source type ---------------------------------------

bool FromString(std::uint16_t SrcSize, std::uint8_t DestType, std::uint16_t DestSize,
                std::uint8_t DestDecimals, std::uint8_t* Buffer) {
  // Text is a copy of its own, which lets the branches below overwrite Buffer while still using
  // it.
  const std::string Text = LoadText(Buffer, SrcSize);
  switch (DestType) {
    case dtDate:
    case dtTime:
    case dtTimeStamp: {
      std::int32_t Day = 0, Time = 0;
      if (DestType == dtDate) {
        // Only the day is stored; a time of day plays no part in a date.
        if (!DateTimeToStored(AnsiStrToDate(Text), Day, Time)) return false;
        Store(Buffer, Day);
      } else if (DestType == dtTime) {
        if (!DateTimeToStored(AnsiStrToTime(Text), Day, Time) || !ValidTime(Time)) return false;
        Store(Buffer, Time);
      } else {
        if (!DateTimeToStored(AnsiStrToDateTime(Text), Day, Time)) return false;
        // Whole milliseconds stay exact in a double: even the largest day number times 86400000 is
        // about 3.2e14, well under 2^53.
        Store(Buffer, static_cast<double>(Day) * kDayMSecs + Time);
      }
      return true;
    }
    case dtBoolean: {
      std::string U = Text;
      // The cast to unsigned char matters because toupper is undefined for negative values, which
      // bytes above 127 can be. The text is not trimmed, so " true" is refused.
      for (char& C : U) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
      if (U == "TRUE") Store<std::uint16_t>(Buffer, 1);
      else if (U == "FALSE") Store<std::uint16_t>(Buffer, 0);
      else return false;
      return true;
    }
    case dtSmallInt:
    case dtInteger:
    case dtWord: {
      // Read as a 32-bit integer, then its low bits.
      std::int64_t V;
      // The limit is 32 bits even for the 16-bit targets: "70000" passes and a dtSmallInt receives
      // its low bits, 4464, while "3000000000" fails.
      if (!ParseInt64(Text, V) || V < INT32_MIN || V > INT32_MAX) return false;
      StoreInteger(DestType, Buffer, V);
      return true;
    }
    case dtLargeInt: {
      std::int64_t V;
      if (!ParseInt64(Text, V)) return false;
      Store(Buffer, V);
      return true;
    }
    case dtFloat: {
      const double V = AnsiStrToFloat(Text);
      if (!std::isfinite(V)) return false;
      Store(Buffer, V);
      return true;
    }
    case dtBCD: {
      Currency C;
      if (!TextToCurrency(Text, OSDecimalSeparator(), C)) return false;
      StoreBCD(Buffer, DestDecimals, C);
      return true;
    }
    case dtBytes:
    case dtVarBytes:
      // The text's bytes, zero-padded to the source size.
      std::memset(Buffer + Text.size(), 0, SrcSize - Text.size());
      return true;
    default:
      return false;
  }
}

bool FromDate(std::uint8_t DestType, std::uint16_t DestSize, std::uint8_t* Buffer) {
  const std::int32_t Day = Load<std::int32_t>(Buffer);
  switch (DestType) {
    case dtString:
      if (!ValidDay(Day)) return false;
      StoreText(Buffer, DestSize, DateToAnsiStr(DayToDateTime(Day)));
      return true;
    case dtTimeStamp:
      Store(Buffer, static_cast<double>(Day) * kDayMSecs);
      return true;
    case dtBytes:
    case dtVarBytes:
      // The stored day number itself is the byte value; nothing is reformatted. The other source
      // types treat byte targets the same way.
      return true;
    default:
      return false;
  }
}

bool FromBoolean(std::uint8_t DestType, std::uint16_t DestSize, std::uint8_t DestDecimals,
                 std::uint8_t* Buffer) {
  const bool V = Load<std::uint16_t>(Buffer) != 0;
  switch (DestType) {
    case dtString: StoreText(Buffer, DestSize, V ? "True" : "False"); return true;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt: StoreInteger(DestType, Buffer, V ? 1 : 0); return true;
    case dtFloat: Store(Buffer, V ? 1.0 : 0.0); return true;
    case dtBCD: StoreBCD(Buffer, DestDecimals, V ? kCurrencyScale : 0); return true;
    case dtBytes:
    case dtVarBytes: return true;
    default: return false;
  }
}

bool FromInteger(std::uint8_t SrcType, std::uint8_t DestType, std::uint16_t DestSize,
                 std::uint8_t DestDecimals, std::uint8_t* Buffer) {
  const std::int64_t V = LoadInteger(SrcType, Buffer);
  switch (DestType) {
    case dtString: StoreText(Buffer, DestSize, std::to_string(V)); return true;
    case dtBoolean: Store<std::uint16_t>(Buffer, V != 0 ? 1 : 0); return true;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt: StoreInteger(DestType, Buffer, V); return true;  // low bits
    case dtFloat: Store(Buffer, static_cast<double>(V)); return true;
    case dtBCD: {
      Currency C;
      // Only dtLargeInt can fail here; the narrower integer types times the scale always fit 64
      // bits.
      if (!MulCurrencyScale(V, C)) return false;
      StoreBCD(Buffer, DestDecimals, C);
      return true;
    }
    case dtBytes:
    case dtVarBytes: return true;
    default: return false;
  }
}

bool FromFloat(std::uint8_t DestType, std::uint16_t DestSize, std::uint8_t DestDecimals,
               std::uint8_t* Buffer) {
  const double V = Load<double>(Buffer);
  switch (DestType) {
    case dtString:
      if (!std::isfinite(V)) return false;
      StoreText(Buffer, DestSize, FloatToAnsiStr(V));
      return true;
    case dtBoolean: Store<std::uint16_t>(Buffer, V != 0.0 ? 1 : 0); return true;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt: {
      std::int64_t I;
      // Fails only beyond 64 bits or for a non-finite value. A result too wide for a smaller
      // target is cut to its low bits: 70000.9 gives 4464 as dtSmallInt.
      if (!TruncToInt64(V, I)) return false;
      StoreInteger(DestType, Buffer, I);  // low bits
      return true;
    }
    case dtBCD: {
      Currency C;
      if (!FloatToCurrency(V, C)) return false;
      StoreBCD(Buffer, DestDecimals, C);
      return true;
    }
    case dtBytes:
    case dtVarBytes: return true;
    default: return false;
  }
}

bool FromBCD(std::uint8_t SrcDecimals, std::uint8_t DestType, std::uint16_t DestSize,
             std::uint8_t* Buffer) {
  const Currency C = LoadBCDCurrency(Buffer);
  switch (DestType) {
    case dtString:
      // Shows the number of decimals the source is declared with, so trailing zeros stay: 1.5 with
      // two decimals reads 1.50.
      StoreText(Buffer, DestSize, CurrencyToFixedText(C, SrcDecimals, OSDecimalSeparator()));
      return true;
    case dtBoolean: Store<std::uint16_t>(Buffer, C != 0 ? 1 : 0); return true;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    // Integer division truncates toward zero, so -1.5, held as -15000, gives -1.
    case dtLargeInt: StoreInteger(DestType, Buffer, C / kCurrencyScale); return true;
    case dtFloat:
      Store(Buffer, static_cast<double>(C) / kCurrencyScale);
      return true;
    case dtBytes:
    case dtVarBytes: return true;
    default: return false;
  }
}

bool FromTime(std::uint8_t DestType, std::uint16_t DestSize, std::uint8_t* Buffer) {
  const std::int32_t Time = Load<std::int32_t>(Buffer);
  switch (DestType) {
    case dtString:
      if (!ValidTime(Time)) return false;
      StoreText(Buffer, DestSize, TimeToAnsiStr(TimeToDateTime(Time), true));
      return true;
    case dtTimeStamp:
      // A time alone has no date, so the current local day supplies it; the same time gives a
      // different timestamp tomorrow.
      Store(Buffer, static_cast<double>(TodayDayNumber()) * kDayMSecs + Time);
      return true;
    case dtBytes:
    case dtVarBytes: return true;
    default: return false;
  }
}

bool FromTimeStamp(std::uint8_t DestType, std::uint16_t DestSize, std::uint8_t* Buffer) {
  const double MSecs = Load<double>(Buffer);
  std::int32_t Day = 0, Time = 0;
  switch (DestType) {
    case dtString:
      // Day 0 passes the split but has no text form, so it is refused here, while the date target
      // below accepts it.
      if (!SplitTimeStamp(MSecs, Day, Time) || !ValidDay(Day)) return false;
      StoreText(Buffer, DestSize,
                DateTimeToAnsiStr(DayToDateTime(Day) + TimeToDateTime(Time), true));
      return true;
    case dtDate:
      if (!SplitTimeStamp(MSecs, Day, Time)) return false;
      Store(Buffer, Day);
      return true;
    case dtTime:
      if (!SplitTimeStamp(MSecs, Day, Time)) return false;
      Store(Buffer, Time);
      return true;
    case dtBytes:
    case dtVarBytes: return true;
    default: return false;
  }
}

}  // namespace

// Keeps only the low bits that fit the type, without any range check: 70000 stored as dtSmallInt
// reads back as 4464. Callers that need another outcome check or clamp first.
void StoreInteger(std::uint8_t Type, void* P, std::int64_t V) {
  switch (Type) {
    case dtSmallInt: Store(P, static_cast<std::int16_t>(V)); break;
    case dtWord: Store(P, static_cast<std::uint16_t>(V)); break;
    case dtInteger: Store(P, static_cast<std::int32_t>(V)); break;
    default: Store(P, V); break;
  }
}

// Asks the format settings on each call, so a change of separator takes effect at once.
char OSDecimalSeparator() { return GetFormatSettings().DecimalSeparator; }

// Buffer holds the source on entry and the result on return, so it must have room for the larger
// of the two. False means there is no conversion or the value does not convert; the content of
// Buffer is then not a usable result.
bool ConvertDataValue(std::uint8_t SrcType, std::uint16_t SrcSize, std::uint8_t SrcDecimals,
                      std::uint8_t DestType, std::uint16_t DestSize,
                      std::uint8_t DestDecimals, void* Buffer) {
  auto* B = static_cast<std::uint8_t*>(Buffer);
  try {
    if (SrcType == DestType) {
      // Equal types need no conversion, only a cut for a string too long for its target: with
      // DestSize 10 the terminator goes to B[9] and nine characters remain.
      if (SrcType == dtString && DestSize < SrcSize && DestSize > 0) B[DestSize - 1] = 0;
      return true;
    }
    switch (SrcType) {
      case dtString: return FromString(SrcSize, DestType, DestSize, DestDecimals, B);
      case dtDate: return FromDate(DestType, DestSize, B);
      case dtBoolean: return FromBoolean(DestType, DestSize, DestDecimals, B);
      case dtSmallInt:
      case dtInteger:
      case dtWord:
      case dtLargeInt: return FromInteger(SrcType, DestType, DestSize, DestDecimals, B);
      case dtFloat: return FromFloat(DestType, DestSize, DestDecimals, B);
      case dtBCD: return FromBCD(SrcDecimals, DestType, DestSize, B);
      case dtTime: return FromTime(DestType, DestSize, B);
      case dtTimeStamp: return FromTimeStamp(DestType, DestSize, B);
      case dtBytes:
      case dtVarBytes:
        if (DestType == dtBlob) {
          // Bytes are not converted to a BLOB here: the buffer is cleared over the larger of both
          // sizes and the caller is told it failed.
          std::memset(B, 0, std::max(SrcSize, DestSize));
          return false;
        }
        // The bytes stay as they are and are read as the target type.
        if (DestSize < SrcSize && DestSize > 0) B[DestSize - 1] = 0;
        return true;
      default:
        // BLOBs and types without a code: the buffer is left alone.
        return true;
    }
  } catch (...) {
    // The date, time and number readers may raise on bad text; callers see that as an ordinary
    // failed conversion.
    return false;
  }
}

// Copies Source into Target, converting to Target's type. NULL sources and BLOBs are handled
// apart, and everything else goes through ConvertDataValue. Exceptions do not leave this function:
// a value that cannot be converted ends as NULL.
void AssignTokenValue(TExpToken& Target, const TExpToken& Source) {
  auto ZeroTarget = [&Target] {
    if (Target.FValue && Target.FDataSize > 0)
      std::memset(Target.FValue, 0,
                  static_cast<std::size_t>(std::min(Target.FDataSize, Target.FValueBufferSize)));
  };
  try {
    if (Source.FIsNull) {
      Target.FIsNull = true;
      // A NULL BLOB shrinks to a single byte, which is then zeroed; the other types keep their
      // declared size.
      if (Target.FDataType == dtBlob) Target.SetDataSize(1);
      ZeroTarget();
    } else if (Source.FDataType == dtBlob || Target.FDataType == dtBlob) {
      const std::int32_t SrcSize = std::max(0, Source.FDataSize);
      if (Target.FDataType == dtString) {
        // Cut to the target's declared size, whose last byte is then given up to the terminator.
        const std::int32_t N = std::min(SrcSize, Target.FDataSize);
        if (N > 0 && Source.FValue && Target.FValue) std::memcpy(Target.FValue, Source.FValue, N);
        if (Target.FDataSize > 0 && Target.FValue) Target.FValue[Target.FDataSize - 1] = 0;
      } else {
        // A BLOB has no fixed size, so the target is resized to the source before the bytes are
        // copied.
        Target.SetDataSize(SrcSize);
        if (SrcSize > 0 && Source.FValue) std::memcpy(Target.FValue, Source.FValue, SrcSize);
      }
    } else {
      // Conversions work in a fixed area; longer values are cut to it (a
      // string keeps its first 512 characters).
      std::uint8_t Work[kConvertWorkAreaSize + 1] = {};
      const std::int32_t SrcSize = std::clamp(Source.FDataSize, 0, kConvertWorkAreaSize);
      // ConvertDataValue overwrites its buffer, so working on a copy is what leaves Source
      // unchanged.
      if (SrcSize > 0 && Source.FValue) std::memcpy(Work, Source.FValue, SrcSize);
      const std::int32_t DestSize = std::clamp(Target.FDataSize, 0, kConvertWorkAreaSize);
      if (ConvertDataValue(Source.FDataType, static_cast<std::uint16_t>(SrcSize),
                           Source.FDataDecimals, Target.FDataType,
                           static_cast<std::uint16_t>(DestSize), Target.FDataDecimals, Work)) {
        if (Target.FDataSize > 0 && Target.FValue) {
          // Cleared over the full size first, so bytes beyond DestSize do not keep parts of the
          // previous value.
          std::memset(Target.FValue, 0, Target.FDataSize);
          std::memcpy(Target.FValue, Work, DestSize);
          if (Target.FDataType == dtString) Target.FValue[DestSize > 0 ? DestSize - 1 : 0] = 0;
        }
      } else {
        ZeroTarget();
        Target.FIsNull = true;
      }
    }
    if (Target.FDataType == dtBoolean && Target.FValue && Target.FDataSize >= 2) {
      // Bytes read as a boolean can carry any 16-bit pattern; every non-zero one becomes 1, so
      // stored booleans can be compared directly.
      const std::uint16_t W = Load<std::uint16_t>(Target.FValue);
      Store<std::uint16_t>(Target.FValue, W == 0 ? 0 : 1);
    }
  } catch (...) {
    // Allocation failures: the target becomes NULL rather than raising.
    Target.FIsNull = true;
  }
}

namespace {

// The whole number a CAST to an integer type makes of Source (floats and
// BCD truncated, texts read); false when Source is no number or does not
// read as one (the conversion then decides).
bool CastSourceInteger(const TExpToken& Source, std::int64_t& V) {
  if (Source.FValue == nullptr) return false;
  const std::int32_t Size = std::min(Source.FDataSize, Source.FValueBufferSize);
  switch (Source.FDataType) {
    case dtSmallInt: case dtWord: case dtInteger: case dtLargeInt:
      if (Size < 8 && Source.FValueBufferSize < 8) return false;
      V = LoadInteger(Source.FDataType, Source.FValue);
      return true;
    case dtFloat:
      return Source.FValueBufferSize >= 8 && TruncToInt64(Load<double>(Source.FValue), V);
    case dtBCD:
      // A buffer shorter than a BCD value is refused, because loading it would read past its end.
      if (Source.FValueBufferSize < kBCDSize) return false;
      V = LoadBCDCurrency(Source.FValue) / kCurrencyScale;
      return true;
    case dtString:
      return Size > 0 && ParseInt64(LoadText(Source.FValue, static_cast<std::size_t>(Size)), V);
    default:
      return false;
  }
}

}  // namespace

// Differs from AssignTokenValue only for integer targets: a number outside the target's range
// becomes NULL instead of losing its high bits. 70000 cast to dtSmallInt is NULL, where plain
// assignment stores 4464.
void CastTokenValue(TExpToken& Target, const TExpToken& Source) {
  std::int64_t V;
  // The order of the tests matters: V is set only once CastSourceInteger returns true, and
  // FitsInteger must not see it before that.
  if (!Source.FIsNull && IsIntegerType(Target.FDataType) && CastSourceInteger(Source, V) &&
      !FitsInteger(Target.FDataType, V)) {
    Target.FIsNull = true;
    if (Target.FValue && Target.FDataSize > 0)
      std::memset(Target.FValue, 0,
                  static_cast<std::size_t>(std::min(Target.FDataSize, Target.FValueBufferSize)));
    return;
  }
  AssignTokenValue(Target, Source);
}

// ---- saturating conversion ------------------------------------------------

namespace {

// Truncates a float to 64 bits for CoerceNumericValue, raising the invalid
// operation error beyond the range.
std::int64_t CoerceTrunc(double X) {
  std::int64_t V;
  if (!TruncToInt64(X, V)) throw EInvalidOp();
  return V;
}

// The source as a 64-bit integer for the integer targets (floats and BCD
// truncated), or false for a type that is not numeric.
bool CoerceSourceInteger(std::uint8_t SrcType, const void* Src, std::int64_t& V) {
  if (IsIntegerType(SrcType)) {
    V = LoadInteger(SrcType, Src);
    return true;
  }
  if (SrcType == dtFloat) {
    // A float beyond 64 bits raises here and is not clamped; clamping starts only once the value
    // is a 64-bit integer.
    V = CoerceTrunc(Load<double>(Src));
    return true;
  }
  if (SrcType == dtBCD) {
    V = LoadBCDCurrency(Src) / kCurrencyScale;
    return true;
  }
  return false;
}

// Sets Overflow when it clamps but does not clear it; CoerceNumericValue resets the flag at its
// start.
std::int64_t Saturate(std::int64_t V, std::int64_t Lo, std::int64_t Hi, bool& Overflow) {
  if (V < Lo) {
    Overflow = true;
    return Lo;
  }
  if (V > Hi) {
    Overflow = true;
    return Hi;
  }
  return V;
}

}  // namespace

// Writes SrcValue to DestValue as DestType. Pairs it does not handle, equal types among them,
// return with DestValue untouched. EInvalidOp is raised before anything is stored.
void CoerceNumericValue(std::uint8_t SrcType, const void* SrcValue, std::uint8_t DestType,
                        bool& Overflow, void* DestValue) {
  Overflow = false;
  std::int64_t V = 0;
  switch (DestType) {
    case dtDate:
      if (SrcType == dtTimeStamp) {
        std::int64_t Ms;
        if (!RoundToInt64(Load<double>(SrcValue), Ms)) throw EInvalidOp();
        // Whole days are taken from the rounded milliseconds. A double can hold far more days than
        // 32 bits can count, so the day number is clamped as well.
        Store(DestValue, static_cast<std::int32_t>(
                             Saturate(Ms / 86400000, INT32_MIN, INT32_MAX, Overflow)));
      }
      return;
    case dtBoolean:
      if (IsIntegerType(SrcType))
        Store<std::uint16_t>(DestValue, LoadInteger(SrcType, SrcValue) != 0 ? 1 : 0);
      return;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt: {
      if (SrcType == dtBoolean) {
        StoreInteger(DestType, DestValue, Load<std::uint16_t>(SrcValue) != 0 ? 1 : 0);
        return;
      }
      if (SrcType == DestType || !CoerceSourceInteger(SrcType, SrcValue, V)) return;
      // 40000.7 is truncated to 40000 and clamped to 32767 with Overflow set; -5 into dtWord gives
      // 0. A dtLargeInt target needs no clamp because V already has its width.
      if (DestType == dtSmallInt) V = Saturate(V, INT16_MIN, INT16_MAX, Overflow);
      else if (DestType == dtInteger) V = Saturate(V, INT32_MIN, INT32_MAX, Overflow);
      else if (DestType == dtWord) V = Saturate(V, 0, UINT16_MAX, Overflow);
      StoreInteger(DestType, DestValue, V);
      return;
    }
    case dtFloat:
      if (IsIntegerType(SrcType))
        Store(DestValue, static_cast<double>(LoadInteger(SrcType, SrcValue)));
      else if (SrcType == dtBCD)
        Store(DestValue, static_cast<double>(LoadBCDCurrency(SrcValue)) / kCurrencyScale);
      return;
    case dtBCD: {
      Currency C;
      if (IsIntegerType(SrcType)) {
        if (!MulCurrencyScale(LoadInteger(SrcType, SrcValue), C)) throw EInvalidOp();
      } else if (SrcType == dtFloat) {
        if (!FloatToCurrency(Load<double>(SrcValue), C)) throw EInvalidOp();
      } else {
        return;
      }
      // Uses four decimals, the full precision of Currency, since no target scale is passed in.
      StoreBCD(DestValue, 4, C);
      return;
    }
    case dtTimeStamp:
      if (SrcType == dtDate)
        Store(DestValue, static_cast<double>(Load<std::int32_t>(SrcValue)) * kDayMSecs);
      return;
    default:
      return;
  }
}

// Types other than integers, floats and BCD give 0.0, so the result alone does not tell a zero
// from an unsupported type.
double ValueToFloat(std::uint8_t DataType, const void* Value) {
  if (IsIntegerType(DataType)) return static_cast<double>(LoadInteger(DataType, Value));
  if (DataType == dtFloat) return Load<double>(Value);
  if (DataType == dtBCD) return static_cast<double>(LoadBCDCurrency(Value)) / kCurrencyScale;
  return 0.0;
}

// Keeps the low 32 bits of a 64-bit value: 4294967297 gives 1. Floats and BCD are not converted
// and give 0.
std::int32_t ValueToInteger(std::uint8_t DataType, const void* Value) {
  if (IsIntegerType(DataType)) return static_cast<std::int32_t>(LoadInteger(DataType, Value));
  return 0;
}

// Gives 1, 0 or -1: each comparison counts as 0 or 1, and at most one of them holds.
std::int32_t IntSign(std::int32_t Value) { return (Value > 0) - (Value < 0); }

// Replaces the zero-terminated text in Buffer by its binary value, so Buffer must have room for 8
// bytes (float) or 34 bytes (BCD) however short the text is. Other types are left alone and count
// as success.
bool StrToValueWithSeparator(void* Buffer, std::uint8_t DataType, std::uint8_t Decimals,
                             char Separator) {
  if (DataType != dtFloat && DataType != dtBCD) return true;
  std::string Text(static_cast<const char*>(Buffer));
  try {
    if (DataType == dtFloat) {
      // The text is brought to a decimal point before parsing, whatever separator the caller's
      // text uses.
      std::replace(Text.begin(), Text.end(), Separator, '.');
      double V = AnsiStrToFloat(Text);
      const bool Ok = std::isfinite(V);
      Store(Buffer, Ok ? V : 0.0);
      return Ok;
    }
    Currency C = 0;
    const bool Ok = TextToCurrency(Text, Separator, C);
    // A failed read stores zero, so Buffer holds a proper value of the type and not leftover text.
    StoreBCD(Buffer, Decimals, Ok ? C : 0);
    return Ok;
  } catch (...) {
    if (DataType == dtFloat) Store(Buffer, 0.0);
    else StoreBCD(Buffer, Decimals, 0);
    return false;
  }
}

// The reverse step: replaces the binary value by its text, for which Buffer needs kValueTextSize
// bytes. On false Buffer still holds the binary value, as the text is stored last.
bool ValueToStrWithSeparator(void* Buffer, std::uint8_t DataType, char Separator) {
  if (DataType != dtFloat && DataType != dtBCD) return true;
  try {
    std::string Text;
    if (DataType == dtFloat) {
      const double V = Load<double>(Buffer);
      if (!std::isfinite(V)) return false;
      Text = FloatToAnsiStr(V);
      std::replace(Text.begin(), Text.end(), '.', Separator);
    } else {
      // General form: four decimals, trailing zeros (and a bare
      // separator) dropped.
      Text = CurrencyToFixedText(LoadBCDCurrency(Buffer), 4, Separator);
      while (!Text.empty() && Text.back() == '0') Text.pop_back();
      // The zero loop stops at the separator, which protects the zeros of the whole part:
      // "100.0000" becomes "100." and then "100", and "12.5000" becomes "12.5".
      if (!Text.empty() && Text.back() == Separator) Text.pop_back();
    }
    StoreText(Buffer, kValueTextSize, Text);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tarvel
