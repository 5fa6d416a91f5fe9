#pragma once
// Rounding and truncation of floats and currency values to a number of
// decimals, as the ROUND and TRUNCATE functions and the value checks use them.
//
// Floats: TruncateFloat cuts toward zero; RoundFloat rounds halves away from
// zero by the rule Int (X / 0.1^D + 0.5) x 0.1^D (the division by a power of
// 0.1, not a multiplication by a power of 10, decides the last bits of the
// result, so RoundFloat (2, 1.005) gives 1.00). Decimals above 20 count as 20.
// RoundFloat computes in the 80-bit real (long double) and gives the double
// nearest to the rounded decimal, so a value that already has D decimals
// comes back exactly (RoundFloat (2, 3.0) is 3.0) and the double nearest
// 99.995 (a little above it) rounds to 100.
//
// Currency values (value x 10,000 in 64 bits): TruncateCurr cuts toward zero,
// RoundCurr rounds halves away from zero (2.345 to 2 decimals is 2.35, -2.345
// is -2.35). Decimals above 4 count as 4. The arithmetic is exact; a result
// that would lie outside the currency range (only possible within half a unit
// of its ends) is held at the nearest end of the range.
//
// All routines are stateless and thread-safe.

#include <cstdint>

#include "engine/base/EngineTypes.h"

namespace tarvel {

double TruncateFloat(std::uint8_t Decimals, double Value);
double RoundFloat(std::uint8_t Decimals, double Value);
// Base multiplied by itself Exponent times; 1 for Exponent 0.
double IntPowerFloat(std::uint8_t Exponent, double Base);

Currency TruncateCurr(std::uint8_t Decimals, Currency Value);
Currency RoundCurr(std::uint8_t Decimals, Currency Value);
// Base (a currency) to the power Exponent, each step rounded to the nearest
// ten-thousandth (ties to even); 1 for Exponent 0.
Currency CurrPower(std::uint8_t Exponent, Currency Base);
// The value cut toward zero to a whole number.
Currency IntCurr(Currency Value);

}  // namespace tarvel
