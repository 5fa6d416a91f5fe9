/*
 * Pins the exact bytes of each encoder, then checks on edge and random values that keys compare as
 * their values do, and last tries CompareBytes and the two counters at their limits.
 * ExpectKeyOrderMatchesValueOrder is the shared core: it takes the values and a small encoding
 * function, so one routine serves every type. The byte checks guard keys already stored in
 * indexes, which the order checks alone would not.
 */
#include "engine/base/KeyEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tarvel {
namespace {

// Takes ints so that the tests can write bytes without casts. Bytes not listed stay zero; the list
// may not be longer than N, as the loop does not check.
template <std::size_t N>
std::array<std::uint8_t, N> Bytes(std::initializer_list<int> list) {
  std::array<std::uint8_t, N> a{};
  std::size_t i = 0;
  for (int b : list) a[i++] = static_cast<std::uint8_t>(b);
  return a;
}

TEST(KeyEncodingTest, KnownKeyBytes) {
  // One buffer serves all encoders. The short ones write only its first 2 or 4 bytes and leave
  // older ones behind, so their checks compare just that many, while the 8-byte checks compare the
  // whole array.
  std::array<std::uint8_t, 8> k{};
  IntegerToKey(-1, k.data());
  EXPECT_EQ(0, std::memcmp(k.data(), Bytes<4>({0x7F, 0xFF, 0xFF, 0xFF}).data(), 4));
  IntegerToKey(1, k.data());
  EXPECT_EQ(0, std::memcmp(k.data(), Bytes<4>({0x80, 0, 0, 1}).data(), 4));
  SmallIntToKey(-2, k.data());
  EXPECT_EQ(0, std::memcmp(k.data(), Bytes<2>({0x7F, 0xFE}).data(), 2));
  WordToKey(0x1234, k.data());
  EXPECT_EQ(0, std::memcmp(k.data(), Bytes<2>({0x12, 0x34}).data(), 2));
  // Each byte differs, so a wrong byte order would show. Only the first one changes, from 01 to
  // 81, by the sign flip.
  LargeIntToKey(k.data(), 0x0102030405060708LL);
  EXPECT_EQ(k, Bytes<8>({0x81, 2, 3, 4, 5, 6, 7, 8}));
  // -10000 is the currency value -1, in memory FFFFFFFFFFFFD8F0; the flip changes just the leading
  // FF to 7F.
  CurrToKey(k.data(), -10000);
  EXPECT_EQ(k, Bytes<8>({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xF0}));
  FloatToKey(k.data(), 1.0);
  EXPECT_EQ(k, Bytes<8>({0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  // -1.0 is BF F0 and zeros, and inverting every byte gives 40 0F and FFs.
  FloatToKey(k.data(), -1.0);
  EXPECT_EQ(k, Bytes<8>({0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  FloatToKey(k.data(), 0.0);
  EXPECT_EQ(k, Bytes<8>({0x80, 0, 0, 0, 0, 0, 0, 0}));
  FloatToKey(k.data(), -0.0);
  EXPECT_EQ(k, Bytes<8>({0x80, 0, 0, 0, 0, 0, 0, 0}));
}

// Sorts values by value and checks that their keys, compared with
// CompareBytes, follow the same order ascending and the reverse descending.
template <typename T, std::size_t N, typename Encode>
void ExpectKeyOrderMatchesValueOrder(std::vector<T> values, Encode encode) {
  std::sort(values.begin(), values.end());
  std::vector<std::array<std::uint8_t, N>> keys(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) encode(values[i], keys[i].data());
  // Comparing neighbours is enough: byte order is transitive, so a sorted chain of keys orders
  // every pair.
  for (std::size_t i = 1; i < values.size(); ++i) {
    const int expected = values[i - 1] < values[i] ? -1 : 0;
    SCOPED_TRACE(testing::Message() << values[i - 1] << " vs " << values[i]);
    ASSERT_EQ(expected, CompareBytes(keys[i - 1].data(), keys[i].data(), N, false));
    ASSERT_EQ(-expected, CompareBytes(keys[i - 1].data(), keys[i].data(), N, true));
    // Swapping the operands must turn the sign round, which a comparison that returned a fixed
    // answer would fail.
    ASSERT_EQ(-expected, CompareBytes(keys[i].data(), keys[i - 1].data(), N, false));
  }
}

template <typename T>
std::vector<T> RandomIntegers(std::mt19937_64& rng, std::vector<T> edges) {
  // Draws from the full range of T, so both extremes can occur besides the given edges.
  std::uniform_int_distribution<T> all(std::numeric_limits<T>::min(),
                                       std::numeric_limits<T>::max());
  std::uniform_int_distribution<int> small(-300, 300);
  for (int i = 0; i < 2000; ++i) edges.push_back(all(rng));
  // Small values gather around the change of sign, where an encoder without the flip would go
  // wrong and where draws over 64 bits hardly ever fall.
  for (int i = 0; i < 500; ++i) {
    if (std::numeric_limits<T>::is_signed || small(rng) >= 0)
      edges.push_back(static_cast<T>(small(rng)));
  }
  return edges;
}

TEST(KeyEncodingTest, IntegerKeysSortAsValues) {
  std::mt19937_64 rng(42);
  ExpectKeyOrderMatchesValueOrder<std::int32_t, 4>(
      RandomIntegers<std::int32_t>(rng, {INT32_MIN, -1, 0, 1, INT32_MAX}),
      [](std::int32_t v, std::uint8_t* d) { IntegerToKey(v, d); });
  ExpectKeyOrderMatchesValueOrder<std::int16_t, 2>(
      RandomIntegers<std::int16_t>(rng, {INT16_MIN, -1, 0, 1, INT16_MAX}),
      [](std::int16_t v, std::uint8_t* d) { SmallIntToKey(v, d); });
  ExpectKeyOrderMatchesValueOrder<std::uint16_t, 2>(
      RandomIntegers<std::uint16_t>(rng, {0, 1, 0xFFFF}),
      [](std::uint16_t v, std::uint8_t* d) { WordToKey(v, d); });
  // The 64-bit encoders take Dest first and the narrower ones take it last; the lambdas even this
  // out for the shared check.
  ExpectKeyOrderMatchesValueOrder<std::int64_t, 8>(
      RandomIntegers<std::int64_t>(rng, {INT64_MIN, -1, 0, 1, INT64_MAX}),
      [](std::int64_t v, std::uint8_t* d) { LargeIntToKey(d, v); });
  ExpectKeyOrderMatchesValueOrder<Currency, 8>(
      RandomIntegers<Currency>(rng, {INT64_MIN, -10000, -1, 0, 1, 10000, INT64_MAX}),
      [](Currency v, std::uint8_t* d) { CurrToKey(d, v); });
}

TEST(KeyEncodingTest, FloatKeysSortAsValues) {
  std::mt19937_64 rng(7);
  // The list covers both infinities, the largest finite values and the tiniest subnormals, so the
  // order is tested where the exponent bits are all ones or all zeros.
  std::vector<double> values = {-std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::max(),
                                -1.5,
                                -std::numeric_limits<double>::denorm_min(),
                                0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                2.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity()};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  // Scaling by a random power of two spreads the magnitudes; plain draws from -1 to 1 would nearly
  // all have similar exponents.
  for (int i = 0; i < 3000; ++i) values.push_back(std::ldexp(unit(rng), exponent(rng)));
  // Rounding to eighths brings duplicates, and a small negative draw can round to -0.0, which must
  // tie with 0.0.
  for (int i = 0; i < 500; ++i) values.push_back(std::round(unit(rng) * 1000) / 8);
  ExpectKeyOrderMatchesValueOrder<double, 8>(values,
                                             [](double v, std::uint8_t* d) { FloatToKey(d, v); });
}

TEST(KeyEncodingTest, NegativeAndPositiveZeroShareOneKey) {
  std::array<std::uint8_t, 8> a{}, b{};
  FloatToKey(a.data(), -0.0);
  FloatToKey(b.data(), 0.0);
  EXPECT_EQ(0, CompareBytes(a.data(), b.data(), 8, false));
}

// A null Left wins before anything else is looked at, so Descending does not reverse it. A count
// of 0 compares no bytes and gives equal.
TEST(KeyEncodingTest, CompareBytesWithMissingOperands) {
  const std::uint8_t x[2] = {1, 2};
  EXPECT_EQ(1, CompareBytes(nullptr, nullptr, 2, false));
  EXPECT_EQ(1, CompareBytes(nullptr, x, 2, true));
  EXPECT_EQ(-1, CompareBytes(x, nullptr, 2, false));
  EXPECT_EQ(0, CompareBytes(x, x, 0, false));
}

// As signed chars 0x80 would be -128 and sort below 0x7F.
TEST(KeyEncodingTest, CompareBytesIsUnsigned) {
  const std::uint8_t low[1] = {0x7F}, high[1] = {0x80};
  EXPECT_EQ(-1, CompareBytes(low, high, 1, false));
  EXPECT_EQ(1, CompareBytes(low, high, 1, true));
}

TEST(KeyEncodingTest, CountersStopAt254) {
  std::vector<std::uint8_t> a(300, 0x41), b(300, 0x41);
  EXPECT_EQ(254, CountEqualPrefix(a.data(), b.data(), 300));
  EXPECT_EQ(10, CountEqualPrefix(a.data(), b.data(), 10));
  // With index 3 changed, the bytes at 0, 1 and 2 still match, hence 3.
  b[3] = 0x42;
  EXPECT_EQ(3, CountEqualPrefix(a.data(), b.data(), 300));

  std::vector<std::uint8_t> z(300, 0);
  EXPECT_EQ(254, CountTrailingZeros(&z[299], 300));
  EXPECT_EQ(5, CountTrailingZeros(&z[299], 5));
  // Going back from 299, the zeros at 299, 298 and 297 count before the 1 at 296 stops the run.
  // Starting on that 1 gives 0.
  z[296] = 1;
  EXPECT_EQ(3, CountTrailingZeros(&z[299], 300));
  EXPECT_EQ(0, CountTrailingZeros(&z[296], 300));
}

}  // namespace
}  // namespace tarvel
