/*
 * Checks the BCD conversions in both directions: the bytes a currency turns into, rounding,
 * layouts other than the converter's own, and the error raised for damaged input. Values are built
 * by hand from Zero() or by CurrToBCDValue, then read back with BCDValueToCurr. Random input with
 * fixed seeds covers the wide ranges in a repeatable way. The last test covers integers that carry
 * their number of decimals in their final digit.
 */
#include "engine/base/BCD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "engine/base/ConvertError.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

// Tests start from this and set just the fields they need; the remaining digits and the sign stay
// zero.
TBCDValue Zero() {
  TBCDValue b;
  std::memset(&b, 0, sizeof(b));
  return b;
}

// The digits of a BCD as text, one character per digit.
std::string Digits(const TBCDValue& b) {
  std::string s;
  for (int k = 0; k < b.Precision; ++k) {
    // Each byte holds two digits with the earlier one in the high half, so even positions take the
    // upper four bits.
    const std::uint8_t byte = b.Fraction[k / 2];
    s += static_cast<char>('0' + ((k % 2 == 0) ? byte >> 4 : byte & 0x0F));
  }
  return s;
}

TEST(BCDTest, LayoutOfAConvertedCurrency) {
  TBCDValue b;
  CurrToBCDValue(2, b, -123456);  // -12.3456 to two decimals
  // The converter writes 32 digits aligned to the right, and the second byte holds the sign in
  // 0x80 and the decimals below it. -12.3456 rounds to -12.35, hence 28 zeros and "1235".
  EXPECT_EQ(32, b.Precision);
  EXPECT_EQ(0x80 | 2, b.SignSpecialPlaces);
  EXPECT_EQ(std::string(28, '0') + "1235", Digits(b));
  // The 32 digits fill 16 bytes; the other half of the fraction must be cleared and not keep stack
  // contents.
  for (int i = 16; i < 32; ++i) EXPECT_EQ(0, b.Fraction[i]);

  CurrToBCDValue(6, b, 15000);  // 1.5 with six decimals
  EXPECT_EQ(6, b.SignSpecialPlaces);
  EXPECT_EQ(std::string(25, '0') + "1500000", Digits(b));
  EXPECT_EQ(15000, BCDValueToCurr(b));
}

TEST(BCDTest, ZeroBytesAreZero) {
  EXPECT_EQ(0, BCDValueToCurr(Zero()));
  const std::uint8_t raw[34] = {};
  EXPECT_EQ(0, BCDValueToCurr(static_cast<const void*>(raw)));
}

TEST(BCDTest, RoundTripKeepsEveryCurrency) {
  std::mt19937_64 rng(3);
  std::vector<Currency> values = {0, 1, -1, 9999, -10000, std::numeric_limits<Currency>::max(),
                                  std::numeric_limits<Currency>::min()};
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<Currency>(rng()));
  for (Currency c : values) {
    // Four or more decimals lose nothing. With 17, the 32 digits leave exactly the 15 integer
    // digits the largest currency needs; 40 asks for more decimals than there are digits.
    for (std::uint8_t decimals : {4, 5, 17, 40}) {
      TBCDValue b;
      CurrToBCDValue(decimals, b, c);
      ASSERT_EQ(c, BCDValueToCurr(b)) << c << " with " << int(decimals);
    }
  }
}

TEST(BCDTest, FewerDecimalsRoundHalfToEven) {
  // To two decimals, 1.2350 ties and goes to the even 1.24, 1.2250 goes to 1.22, and 1.2251 is
  // above its tie and becomes 1.23.
  struct Case {
    std::uint8_t Decimals;
    Currency Value, Expected;
  } cases[] = {
      {2, 12350, 12400}, {2, 12250, 12200}, {2, -12250, -12200}, {2, 12251, 12300},
      {0, 25000, 20000}, {0, 35000, 40000}, {0, -5000, 0},       {3, 5, 0},
  };
  for (const Case& c : cases) {
    TBCDValue b;
    CurrToBCDValue(c.Decimals, b, c.Value);
    EXPECT_EQ(c.Expected, BCDValueToCurr(b)) << c.Value;
  }
  TBCDValue b;
  CurrToBCDValue(0, b, -4000);  // rounds to zero: no negative zero
  EXPECT_EQ(0, b.SignSpecialPlaces);
}

TEST(BCDTest, ReadsForeignLayouts) {
  // Left-aligned, short precision: 12.34 as four digits with two decimals.
  TBCDValue b = Zero();
  b.Precision = 4;
  b.SignSpecialPlaces = 2;
  b.Fraction[0] = 0x12;
  b.Fraction[1] = 0x34;
  EXPECT_EQ(123400, BCDValueToCurr(b));
  // Odd precision: 123 with no decimals; the unused nibble is ignored.
  b = Zero();
  b.Precision = 3;
  b.Fraction[0] = 0x12;
  b.Fraction[1] = 0x3F;
  EXPECT_EQ(1230000, BCDValueToCurr(b));
  // Six decimals round to four, ties to even.
  b = Zero();
  b.Precision = 6;
  b.SignSpecialPlaces = 6;
  b.Fraction[1] = 0x01;
  b.Fraction[2] = 0x25;  // 0.000125: 1.25 ten-thousandths
  EXPECT_EQ(1, BCDValueToCurr(b));
  b.Fraction[2] = 0x50;  // 0.000150: a tie, 1 is odd
  EXPECT_EQ(2, BCDValueToCurr(b));
  b.Fraction[1] = 0x02;  // 0.000250: a tie, 2 is even
  EXPECT_EQ(2, BCDValueToCurr(b));
  b.Fraction[2] = 0x51;  // 0.000251: above the tie
  EXPECT_EQ(3, BCDValueToCurr(b));
  b.SignSpecialPlaces = 0x80 | 6;
  EXPECT_EQ(-3, BCDValueToCurr(b));
  // 64 digits, 60 of them decimals: 1.5 followed by zeros.
  b = Zero();
  // The four integer digits fill the first two bytes (0001), so the decimals begin at the third
  // byte with 50.
  b.Precision = 64;
  b.SignSpecialPlaces = 60;
  b.Fraction[1] = 0x01;
  b.Fraction[2] = 0x50;
  EXPECT_EQ(15000, BCDValueToCurr(b));
}

TEST(BCDTest, DamagedValuesRaiseCorruption) {
  // Only the engine's error is caught; a different exception type escapes and fails the test.
  auto expectCorrupt = [](const TBCDValue& b) {
    try {
      BCDValueToCurr(b);
      ADD_FAILURE() << "no error";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(TARVEL_FILECORRUPT, e.ErrorCode);
    }
  };
  TBCDValue b = Zero();
  b.Precision = 65;  // more digits than the fraction holds
  expectCorrupt(b);
  b = Zero();
  b.Precision = 4;
  b.SignSpecialPlaces = 5;  // more decimals than digits
  expectCorrupt(b);
  b = Zero();
  b.Precision = 2;
  b.Fraction[0] = 0x1A;  // not a digit
  expectCorrupt(b);
  b = Zero();
  // The header is valid here, so the refusal has to come from the size of the number.
  b.Precision = 32;  // 32 integer digits: beyond the currency range
  std::memset(b.Fraction, 0x99, 16);
  expectCorrupt(b);
  b = Zero();
  b.Precision = 255;
  b.SignSpecialPlaces = 0xFF;
  expectCorrupt(b);
}

TEST(BCDTest, RandomBytesGiveAValueOrCorruption) {
  std::mt19937 rng(99);
  int values = 0;
  for (int i = 0; i < 20000; ++i) {
    std::uint8_t raw[34];
    for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
    // Mostly plausible headers, so that the digit checks are reached too.
    if (i % 2 == 0) {
      raw[0] %= 40;
      // The remainder keeps the decimals between 0 and the precision, which is at most 39, so the
      // sign bit is not disturbed.
      raw[1] = static_cast<std::uint8_t>((raw[1] & 0x80) | (raw[1] % (raw[0] + 1)));
      for (int k = 2; k < 34; ++k) {
        // Both halves of the byte are brought into 0..9, making every digit valid.
        raw[k] = static_cast<std::uint8_t>(((raw[k] >> 4) % 10) << 4 | (raw[k] & 0x0F) % 10);
      }
    }
    try {
      BCDValueToCurr(static_cast<const void*>(raw));
      ++values;
    } catch (const ETarvelEngineError& e) {
      ASSERT_EQ(TARVEL_FILECORRUPT, e.ErrorCode);
    }
  }
  // Without this the loop would also pass if every input were refused.
  EXPECT_GT(values, 1000);
}

TEST(BCDTest, ScaledIntToCurr) {
  // The final digit gives the decimals: 123454 is 1.2345, and 1234567 is 0.0123456, which is
  // 123.456 units and becomes 123. 1255 is 0.00125, a tie at 12.5 units that goes to 12.
  struct Case {
    std::int64_t Value;
    Currency Expected;
  } cases[] = {
      {12342, 123400}, {-52, -500}, {0, 0},       {4, 0},      {10, 10000},
      {123454, 12345}, {15, 0},     {1234567, 123}, {-1234567, -123},
      {1255, 12},      {1355, 14},  {-1355, -14},   // ties to even
      {std::numeric_limits<std::int64_t>::max(), 922337203685478},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Expected, ScaledIntToCurr(c.Value)) << c.Value;
  // This stands for 10^17 with no decimals, while a Currency ends near 9.2 * 10^14.
  EXPECT_THROW(ScaledIntToCurr(1000000000000000000LL), EConvertError);
  try {
    ScaledIntToCurr(-1234567890123456780LL);
  } catch (const EConvertError& e) {
    // The quoted number lacks the final 0 of the argument, since that digit is the count of
    // decimals.
    EXPECT_STREQ("'-123456789012345678' is not a valid floating point value", e.what());
  }
}

}  // namespace
}  // namespace tarvel
