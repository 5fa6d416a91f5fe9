/*
 * Checks that the conversions to Currency refuse damaged or oversized input without touching the
 * caller's result, and that Currency values survive a trip through BCD unchanged. The failure
 * tests preset the result to a marker, so a write on a failing path shows up.
 */
#include "platform/os/BCD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace tarvel {
namespace {

TBCDValue Zero() {
  TBCDValue b;
  std::memset(&b, 0, sizeof(b));
  return b;
}

TEST(BCDTryTest, DamagedValuesReportFailureAndLeaveTheResult) {
  struct Case {
    const char* What;
    std::uint8_t Precision, Places;
    std::uint8_t Fill;  // the first 16 bytes of Fraction
  };
  const Case cases[] = {
      {"more digits than the fraction holds", 65, 0, 0},
      {"more decimals than digits", 4, 5, 0},
      {"a nibble above 9", 2, 0, 0x1A},
      {"beyond the currency range", 32, 0, 0x99},
      {"everything set", 255, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TBCDValue b = Zero();
    b.Precision = c.Precision;
    b.SignSpecialPlaces = c.Places;
    // Sixteen bytes hold 32 digits, so the case with precision 32 reads a 9 at every position.
    std::memset(b.Fraction, c.Fill, 16);
    Currency result = 77;
    EXPECT_FALSE(TryBCDValueToCurr(b, result));
    EXPECT_FALSE(TryBCDValueToCurr(static_cast<const void*>(&b), result));
    EXPECT_EQ(result, 77);
  }
}

TEST(BCDTryTest, EveryCurrencyEndRoundTrips) {
  for (Currency c : {std::numeric_limits<Currency>::max(), std::numeric_limits<Currency>::min(),
                     Currency{0}, Currency{-1}, Currency{123456789}}) {
    SCOPED_TRACE(c);
    TBCDValue b;
    // Four decimals match the scale of Currency, so nothing is rounded and even the extremes must
    // come back exactly.
    CurrToBCDValue(4, b, c);
    Currency back = 0;
    ASSERT_TRUE(TryBCDValueToCurr(b, back));
    EXPECT_EQ(back, c);
  }
  Currency result = 5;
  EXPECT_TRUE(TryBCDValueToCurr(Zero(), result));
  EXPECT_EQ(result, 0);
}

TEST(BCDTryTest, ScaledIntegersOutsideTheRangeFail) {
  Currency result = 9;
  EXPECT_TRUE(TryScaledIntToCurr(12342, result));
  EXPECT_EQ(result, 123400);
  result = 9;
  // The last digit 0 means no decimals; the remaining 10^17 times 10000 no longer fits 64 bits.
  EXPECT_FALSE(TryScaledIntToCurr(1000000000000000000LL, result));
  EXPECT_EQ(result, 9);
}

}  // namespace
}  // namespace tarvel
