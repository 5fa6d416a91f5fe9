#pragma once
// The 34-byte BCD field value and its conversions to and from Currency.
//
// Layout of a BCD value (embedded in records: do not change):
//
//   Offset Width Member             Meaning
//   0      1     Precision          number of digits; 0 means no value (reads as 0)
//   1      1     SignSpecialPlaces  bit 7 the sign (1 negative), bits 0-5 the
//                                   number of digits after the decimal point
//   2      32    Fraction           the digits, two per byte, most significant
//                                   first (high nibble first); Precision digits
//                                   are used, the last Places of them decimals
//
// CurrToBCDValue always writes Precision 32: 32 - Places integer digits
// (leading zeros) followed by Places decimal digits, the rest of Fraction zero.

#include <cstdint>

#include "platform/os/ValueTypes.h"

namespace tarvel {

#pragma pack(push, 1)
struct TBCDValue {
  std::uint8_t Precision;
  std::uint8_t SignSpecialPlaces;
  std::uint8_t Fraction[32];
};
#pragma pack(pop)
static_assert(sizeof(TBCDValue) == 34);

constexpr std::uint8_t kBCDSignBit = 0x80;
constexpr std::uint8_t kBCDPlacesMask = 0x3F;
// The precision CurrToBCDValue writes.
constexpr std::uint8_t kBCDPrecision = 32;
// The most decimals CurrToBCDValue writes: 32 digits minus the 15 integer
// digits of the largest currency value.
constexpr std::uint8_t kBCDMaxPlaces = 17;

// Fills BCD with the value C with Decimals digits after the point. With
// fewer than four decimals the value is rounded to the nearest, ties to the
// even neighbour; decimals above 17 count as 17.
void CurrToBCDValue(std::uint8_t Decimals, TBCDValue& BCD, Currency Value);

// The currency value of a BCD: 0 when Precision is 0; digits beyond the
// fourth decimal are rounded to the nearest, ties to even. False (Result
// untouched) for a damaged value: more than 64 digits, more decimals than
// digits, a nibble above 9, or a value outside the currency range.
bool TryBCDValueToCurr(const TBCDValue& BCD, Currency& Result);
// The same over the 34 raw bytes of a record or a value buffer.
bool TryBCDValueToCurr(const void* BCD, Currency& Result);

// A 64-bit integer whose last decimal digit gives the number of decimal
// places of the digits before it: 12342 is 12.34 and -52 is -0.05. Digits
// beyond the fourth decimal are rounded to the nearest, ties to even. False
// (Result untouched) for a value outside the currency range.
bool TryScaledIntToCurr(std::int64_t Value, Currency& Result);

}  // namespace tarvel
