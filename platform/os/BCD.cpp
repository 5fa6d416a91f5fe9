#include "platform/os/BCD.h"

#include <cstring>
#include <limits>

#include "platform/os/Int128.h"

namespace tarvel {

namespace {

constexpr int kBCDMaxDigits = 64;  // two per byte of Fraction
constexpr int kCurrDecimals = 4;

// A scaled value with Places decimals as a currency (four decimals), rounded
// to the nearest, ties to even; false when outside the currency range.
bool ScaledToCurrency(Int128 Digits, int Places, Currency& Result) {
  Int128 v;
  if (Places <= kCurrDecimals) {
    v = Digits * PowerOf10(kCurrDecimals - Places);
  } else {
    v = DivideRoundEven(Digits, PowerOf10(Places - kCurrDecimals));
  }
  if (v < std::numeric_limits<Currency>::min() || v > std::numeric_limits<Currency>::max())
    return false;
  Result = static_cast<Currency>(v);
  return true;
}

}  // namespace

void CurrToBCDValue(std::uint8_t Decimals, TBCDValue& BCD, Currency Value) {
  std::memset(&BCD, 0, sizeof(BCD));
  const int places = Decimals > kBCDMaxPlaces ? kBCDMaxPlaces : Decimals;
  // The magnitude with `places` decimals.
  Int128 v = Value;
  if (places < kCurrDecimals) {
    v = DivideRoundEven(v, PowerOf10(kCurrDecimals - places));
  } else {
    v *= PowerOf10(places - kCurrDecimals);
  }
  const bool negative = v < 0;
  if (negative) v = -v;
  BCD.Precision = kBCDPrecision;
  BCD.SignSpecialPlaces = static_cast<std::uint8_t>(places) | (negative ? kBCDSignBit : 0);
  // Digits right-aligned in 32 nibbles: digit k (0 = most significant) sits
  // in byte k / 2, high nibble when k is even.
  for (int k = kBCDPrecision - 1; k >= 0 && v != 0; --k) {
    const auto digit = static_cast<std::uint8_t>(v % 10);
    v /= 10;
    BCD.Fraction[k / 2] |= (k % 2 == 0) ? static_cast<std::uint8_t>(digit << 4) : digit;
  }
}

bool TryBCDValueToCurr(const TBCDValue& BCD, Currency& Result) {
  const int precision = BCD.Precision;
  if (precision == 0) {
    Result = 0;
    return true;
  }
  const int places = BCD.SignSpecialPlaces & kBCDPlacesMask;
  if (precision > kBCDMaxDigits || places > precision) return false;
  const int intDigits = precision - places;
  // Whole part, the first four decimals, then the rounding digit and whether
  // any non-zero digit follows it (for ties to even).
  constexpr Int128 kIntLimit = PowerOf10(16);  // beyond any currency value
  Int128 v = 0;
  int roundDigit = 0;
  bool sticky = false;
  for (int k = 0; k < precision; ++k) {
    const std::uint8_t byte = BCD.Fraction[k / 2];
    const int digit = (k % 2 == 0) ? byte >> 4 : byte & 0x0F;
    if (digit > 9) return false;
    if (k < intDigits + kCurrDecimals) {
      v = v * 10 + digit;
      if (v > kIntLimit * kCurrencyScale) return false;
    } else if (k == intDigits + kCurrDecimals) {
      roundDigit = digit;
    } else if (digit != 0) {
      sticky = true;
    }
  }
  // Fewer than four decimals: scale up to four.
  for (int k = places; k < kCurrDecimals; ++k) v *= 10;
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || v % 2 != 0))) ++v;
  if (BCD.SignSpecialPlaces & kBCDSignBit) v = -v;
  if (v < std::numeric_limits<Currency>::min() || v > std::numeric_limits<Currency>::max())
    return false;
  Result = static_cast<Currency>(v);
  return true;
}

bool TryBCDValueToCurr(const void* BCD, Currency& Result) {
  TBCDValue value;
  std::memcpy(&value, BCD, sizeof(value));
  return TryBCDValueToCurr(value, Result);
}

bool TryScaledIntToCurr(std::int64_t Value, Currency& Result) {
  Int128 v = Value;
  const bool negative = v < 0;
  if (negative) v = -v;
  const int places = static_cast<int>(v % 10);
  v /= 10;
  if (negative) v = -v;
  return ScaledToCurrency(v, places, Result);
}

}  // namespace tarvel
