#include "engine/base/Rounding.h"

#include <cmath>
#include <limits>

#include "platform/os/Int128.h"

namespace tarvel {

namespace {

constexpr std::uint8_t kMaxFloatDecimals = 20;
constexpr std::uint8_t kMaxCurrDecimals = 4;

constexpr Int128 kCurrMin = std::numeric_limits<Currency>::min();
constexpr Int128 kCurrMax = std::numeric_limits<Currency>::max();

Currency ClampToCurrency(Int128 V) {
  if (V < kCurrMin) return std::numeric_limits<Currency>::min();
  if (V > kCurrMax) return std::numeric_limits<Currency>::max();
  return static_cast<Currency>(V);
}

// IntPowerFloat in the 80-bit real; 10^D is exact in it for D <= 27.
long double IntPowerExtended(std::uint8_t Exponent, long double Base) {
  long double a = 1.0L;
  for (int i = 0; i < Exponent; ++i) a *= Base;
  return a;
}

}  // namespace

double IntPowerFloat(std::uint8_t Exponent, double Base) {
  if (Exponent == 0) return 1.0;
  if (Base == 0.0 || Exponent == 1) return Base;
  double a = 1.0;
  for (int i = 0; i < Exponent; ++i) a *= Base;
  return a;
}

double TruncateFloat(std::uint8_t Decimals, double Value) {
  if (Value == 0.0) return 0.0;
  const std::uint8_t d = Decimals > kMaxFloatDecimals ? kMaxFloatDecimals : Decimals;
  if (d == 0) return std::trunc(Value);
  const double p = IntPowerFloat(d, 10.0);
  return std::trunc(Value * p) / p;
}

double RoundFloat(std::uint8_t Decimals, double Value) {
  if (Value == 0.0) return 0.0;
  const std::uint8_t d = Decimals > kMaxFloatDecimals ? kMaxFloatDecimals : Decimals;
  const long double x = Value;
  const long double half = Value > 0 ? 0.5L : -0.5L;
  if (d == 0) return static_cast<double>(std::trunc(x + half));
  const long double q = IntPowerExtended(d, 0.1L);
  const long double units = std::trunc(x / q + half);
  // The whole number of units of 10^-D is scaled back by a division by the
  // exact 10^D. While both are exact doubles that division in double gives
  // the double nearest to the decimal (the one its text reads as); beyond,
  // the 80-bit quotient is rounded once more.
  constexpr long double kExactInDouble = 9007199254740992.0L;  // 2^53
  if (d <= 22 && std::fabs(units) < kExactInDouble)
    return static_cast<double>(units) / IntPowerFloat(d, 10.0);
  return static_cast<double>(units / IntPowerExtended(d, 10.0L));
}

Currency IntCurr(Currency Value) { return (Value / kCurrencyScale) * kCurrencyScale; }

Currency CurrPower(std::uint8_t Exponent, Currency Base) {
  if (Exponent == 0) return kCurrencyScale;
  if (Base == 0 || Exponent == 1) return Base;
  Int128 a = kCurrencyScale;
  for (int i = 0; i < Exponent; ++i) {
    a = DivideRoundEven(static_cast<Int128>(Base) * a, kCurrencyScale);
    // Once outside the range the result stays there; hold it at the end.
    if (a < kCurrMin || a > kCurrMax) return ClampToCurrency(a);
  }
  return static_cast<Currency>(a);
}

Currency TruncateCurr(std::uint8_t Decimals, Currency Value) {
  if (Value == 0) return 0;
  const std::uint8_t d = Decimals > kMaxCurrDecimals ? kMaxCurrDecimals : Decimals;
  if (d == 0) return IntCurr(Value);
  // P = 10^D as a currency; E = Trunc (C x P / 10^8) is the value x 10^D cut
  // toward zero; the result E / P x 10^8 is exact because D <= 4.
  const Int128 p = CurrPower(d, 10 * kCurrencyScale);
  const Int128 e = static_cast<Int128>(Value) * p / 100000000;
  return ClampToCurrency(e * 100000000 / p);
}

Currency RoundCurr(std::uint8_t Decimals, Currency Value) {
  if (Value == 0) return 0;
  const std::uint8_t d = Decimals > kMaxCurrDecimals ? kMaxCurrDecimals : Decimals;
  const Int128 c = Value;
  const Int128 halfUnit = Value > 0 ? 5000 : -5000;
  if (d == 0) {
    const Int128 e = c + halfUnit;
    return ClampToCurrency((e / kCurrencyScale) * kCurrencyScale);
  }
  // F = 0.1^D as a currency (scaled 10^(4-D)); E = (C / F + 0.5) x 10,000 is
  // the value x 10^D plus a half, scaled; G = IntCurr (E); result F x G.
  const Int128 f = PowerOf10(kMaxCurrDecimals - d);
  const Int128 e = c * kCurrencyScale / f + halfUnit;
  const Int128 g = (e / kCurrencyScale) * kCurrencyScale;
  return ClampToCurrency(f * g / kCurrencyScale);
}

}  // namespace tarvel
