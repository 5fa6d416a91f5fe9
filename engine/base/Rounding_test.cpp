#include "engine/base/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel {
namespace {

struct FloatCase {
  std::uint8_t Decimals;
  double Value;
  double Rounded;
  double Truncated;
};

TEST(RoundingTest, FloatTable) {
  const FloatCase cases[] = {
      {0, 0.0, 0.0, 0.0},
      {0, 2.5, 3.0, 2.0},
      {0, -2.5, -3.0, -2.0},
      {0, 2.4999, 2.0, 2.0},
      {1, 0.25, 0.3, 0.2},
      {1, -0.25, -0.3, -0.2},
      {2, 1.234, 1.23, 1.23},
      {2, -1.236, -1.24, -1.23},
      {2, 1.005, 1.0, 1.0},  // the division rule, not a decimal rounding
      {3, 123.4566, 123.457, 123.456},
      {30, 1.5, 1.5, 1.5},   // more than 20 decimals count as 20
      // Computed in the 80-bit real: a value that is already rounded comes
      // back exactly, and a half just above the double's value carries.
      {2, 3.0, 3.0, 3.0},
      {2, 99.995, 100.0, 99.99},
      {2, 99.99, 99.99, 99.99},
      {2, -99.995, -100.0, -99.99},
      {1, 1.45, 1.4, 1.4},  // the double is a little below 1.45
      {2, 123.456, 123.46, 123.45},
      {4, 0.0001, 0.0001, 0.0001},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Decimals) << " " << c.Value);
    EXPECT_EQ(c.Rounded, RoundFloat(c.Decimals, c.Value));
    EXPECT_EQ(c.Truncated, TruncateFloat(c.Decimals, c.Value));
  }
}

// Rounding a value that already has D decimals gives it back exactly: the
// double nearest to k / 10^D, for every k of a wide range and D up to 6.
// Rounding twice gives the first result again.
TEST(RoundingTest, RoundFloatKeepsRoundedValues) {
  for (int d = 0; d <= 6; ++d) {
    double p = 1;
    for (int i = 0; i < d; ++i) p *= 10;
    int failures = 0;
    for (long k = -300000; k <= 300000 && failures < 5; ++k) {
      const double v = static_cast<double>(k) / p;  // correctly rounded
      if (RoundFloat(static_cast<std::uint8_t>(d), v) != v) {
        ++failures;
        ADD_FAILURE() << "ROUND(" << v << ", " << d << ") = "
                      << RoundFloat(static_cast<std::uint8_t>(d), v);
      }
      const double once = RoundFloat(static_cast<std::uint8_t>(d), v * 1.37);
      if (RoundFloat(static_cast<std::uint8_t>(d), once) != once) {
        ++failures;
        ADD_FAILURE() << "ROUND twice of " << v * 1.37 << ", " << d;
      }
    }
  }
}

TEST(RoundingTest, RoundFloatDividesByPowerOfTenth) {
  // 1.005 / 0.01 is just below 100.5, so the half does not carry.
  const double q = IntPowerFloat(2, 0.1);
  EXPECT_LT(1.005 / q, 100.5);
  EXPECT_LT(RoundFloat(2, 1.005), 1.005);
}

TEST(RoundingTest, IntPowerFloat) {
  EXPECT_EQ(1.0, IntPowerFloat(0, 0.0));
  EXPECT_EQ(1.0, IntPowerFloat(0, 7.0));
  EXPECT_EQ(7.0, IntPowerFloat(1, 7.0));
  EXPECT_EQ(0.0, IntPowerFloat(5, 0.0));
  EXPECT_EQ(1024.0, IntPowerFloat(10, 2.0));
  EXPECT_EQ(-8.0, IntPowerFloat(3, -2.0));
}

struct CurrCase {
  std::uint8_t Decimals;
  Currency Value;  // scaled
  Currency Rounded;
  Currency Truncated;
};

TEST(RoundingTest, CurrencyTable) {
  const CurrCase cases[] = {
      {0, 0, 0, 0},
      {2, 23450, 23500, 23400},      // 2.345 -> 2.35 / 2.34
      {2, -23450, -23500, -23400},   // -2.345 -> -2.35 / -2.34
      {2, 23449, 23400, 23400},
      {0, 25000, 30000, 20000},      // 2.5
      {0, -25000, -30000, -20000},
      {0, 4999, 0, 0},
      {1, 12500, 13000, 12000},      // 1.25
      {1, 12499, 12000, 12000},
      {3, 12345, 12350, 12340},
      {4, 12345, 12345, 12345},
      {9, 12345, 12345, 12345},      // more than 4 decimals count as 4
      {3, -1, 0, 0},
      {3, -5, -10, 0},
  };
  for (const CurrCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Decimals) << " " << c.Value);
    EXPECT_EQ(c.Rounded, RoundCurr(c.Decimals, c.Value));
    EXPECT_EQ(c.Truncated, TruncateCurr(c.Decimals, c.Value));
  }
}

TEST(RoundingTest, CurrencyAtTheEndsOfItsRange) {
  const Currency max = std::numeric_limits<Currency>::max();
  const Currency min = std::numeric_limits<Currency>::min();
  EXPECT_EQ(max, RoundCurr(0, max));  // would round past the end: held there
  EXPECT_EQ(min, RoundCurr(0, min));
  EXPECT_EQ(max / 10000 * 10000, TruncateCurr(0, max));
  EXPECT_EQ(max / 100 * 100, TruncateCurr(2, max));
  EXPECT_EQ(min / 100 * 100, TruncateCurr(2, min));
  EXPECT_EQ(9223372036854775700, RoundCurr(2, max - 100));  // ...477.5707
  EXPECT_EQ(9223372036854775800, RoundCurr(2, max - 57));  // ...477.5750
}

TEST(RoundingTest, CurrPowerAndIntCurr) {
  EXPECT_EQ(10000, CurrPower(0, 0));
  EXPECT_EQ(25000, CurrPower(1, 25000));
  EXPECT_EQ(0, CurrPower(3, 0));
  EXPECT_EQ(1000000, CurrPower(2, 100000));  // 10^2
  EXPECT_EQ(100, CurrPower(2, 1000));         // 0.1^2
  EXPECT_EQ(1, CurrPower(4, 1000));           // 0.0001
  EXPECT_EQ(0, CurrPower(5, 1000));           // below a ten-thousandth
  EXPECT_EQ(std::numeric_limits<Currency>::max(), CurrPower(40, 100000));
  EXPECT_EQ(20000, IntCurr(29999));
  EXPECT_EQ(-20000, IntCurr(-29999));
}

}  // namespace
}  // namespace tarvel
