#pragma once
// The value forms a field's buffer holds (the engine's record forms) and
// the conversions between them and the values fields show:
//
//   type                 buffer form
//   string, fixed char   Size + 1 bytes: Windows-1252 text ended by a zero
//   small int, word      16-bit signed / unsigned
//   integer, auto-inc    32-bit signed
//   large int            64-bit signed
//   boolean              16-bit word: 0 false, anything else true (1 written)
//   float, currency      IEEE double
//   BCD                  the 34-byte BCD record (TBCDValue)
//   date                 32-bit day number, 1 January 0001 = day 1
//   time                 32-bit milliseconds since midnight
//   date-time            IEEE double of milliseconds: day x 86,400,000 + time
//   bytes                Size raw bytes
//
// Currency is a 64-bit integer of value x 10,000; a date-time in memory is
// a double, days since 30 December 1899 with the time as the fraction.
//
// Pure functions, thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::data {

using Currency = std::int64_t;
constexpr Currency kCurrencyScale = 10000;
using TDateTime = double;

constexpr std::int32_t kMSecsPerDay = 86400000;
// Day number of 30 December 1899 (the date-time 0).
constexpr std::int32_t kDateDelta = 693594;

#pragma pack(push, 1)
// Layout embedded in records: do not change.
//   0  Precision          number of digits; 0 means no value (reads as 0)
//   1  SignSpecialPlaces  bit 7 the sign, bits 0-5 the decimals
//   2  Fraction[32]       digits, two per byte, most significant first
struct TBCDValue {
  std::uint8_t Precision;
  std::uint8_t SignSpecialPlaces;
  std::uint8_t Fraction[32];
};
#pragma pack(pop)
static_assert(sizeof(TBCDValue) == 34);

struct TTimeStamp {
  std::int32_t Time = 0;  // milliseconds since midnight
  std::int32_t Date = 0;  // day number, 1 January 0001 = 1
};

// BCD with Decimals decimals (more than 17 count as 17; fewer than four
// round to the nearest, ties to even).
void CurrToBCDValue(std::uint8_t Decimals, TBCDValue& BCD, Currency Value);
// False for a damaged value (bad digit, too many digits, outside the
// currency range). Digits beyond the fourth decimal round ties to even.
bool TryBCDValueToCurr(const TBCDValue& BCD, Currency& Result);

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
TTimeStamp DateTimeToTimeStamp(TDateTime Value);
TDateTime TimeStampToDateTime(const TTimeStamp& Value);
double TimeStampToMSecs(const TTimeStamp& Value);
TTimeStamp MSecsToTimeStamp(double MSecs);

// A double as currency, rounded to the nearest ten-thousandth, ties to
// even; false when not finite or outside the currency range.
bool TryDoubleToCurr(double Value, Currency& Result);
inline double CurrToDouble(Currency Value) { return static_cast<double>(Value) / kCurrencyScale; }

// UTF-8 text to the Windows-1252 bytes of a buffer; raises EConvertError
// (SNoWindows1252Form) when a character has no Windows-1252 form or the
// text is not UTF-8. Never substitutes '?'.
std::string ToBufferText(std::string_view Utf8);
// Windows-1252 bytes to UTF-8 (never fails).
std::string FromBufferText(std::string_view Cp1252);

}  // namespace tarvel::data
