/*
 * Gives numbers a byte form that memcmp sorts by value, and compares and measures such keys. Each
 * encoder first adjusts the bits so that unsigned order equals value order, then StoreBigEndian
 * puts the heaviest byte in front, where memcmp looks first.
 */
#include "engine/base/KeyEncoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarvel {

namespace {

// Writes the Bytes low bytes of Value most significant first.
void StoreBigEndian(std::uint64_t Value, int Bytes, void* Dest) {
  auto* d = static_cast<std::uint8_t*>(Dest);
  // Fills from the last byte back, so 0x1234 becomes 12 34 on any machine.
  for (int i = Bytes - 1; i >= 0; --i) {
    d[i] = static_cast<std::uint8_t>(Value);
    Value >>= 8;
  }
}

constexpr int kMaxCompressionCount = 254;

}  // namespace

// The flip moves -1 from FFFFFFFF to 7FFFFFFF, just below 0 at 80000000.
void IntegerToKey(std::int32_t Value, void* Dest) {
  StoreBigEndian(static_cast<std::uint32_t>(Value) ^ 0x80000000u, 4, Dest);
}

void SmallIntToKey(std::int16_t Value, void* Dest) {
  StoreBigEndian(static_cast<std::uint16_t>(Value) ^ 0x8000u, 2, Dest);
}

void WordToKey(std::uint16_t Value, void* Dest) { StoreBigEndian(Value, 2, Dest); }

void LargeIntToKey(void* Dest, std::int64_t Value) {
  StoreBigEndian(static_cast<std::uint64_t>(Value) ^ 0x8000000000000000ull, 8, Dest);
}

void CurrToKey(void* Dest, Currency Value) { LargeIntToKey(Dest, Value); }

void FloatToKey(void* Dest, double Value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(Value);
  // The second test catches NaN, whose key then sorts above infinity.
  if (Value >= 0 || Value != Value) {
    // Also -0.0, which compares equal to 0: it must get the key of +0.0.
    if (Value == 0) bits = 0;
    bits |= 0x8000000000000000ull;
  } else {
    // A larger magnitude has larger bits, so inverting them puts -2 below -1.
    bits = ~bits;
  }
  StoreBigEndian(bits, 8, Dest);
}

int CompareBytes(const void* Left, const void* Right, std::uint16_t Count, bool Descending) {
  if (Left == nullptr) return 1;
  if (Right == nullptr) return -1;
  int r = std::memcmp(Left, Right, Count);
  if (r == 0) return 0;
  // memcmp promises only a sign, not 1 or -1.
  r = r > 0 ? 1 : -1;
  return Descending ? -r : r;
}

int CountEqualPrefix(const void* Left, const void* Right, int Count) {
  const auto* l = static_cast<const std::uint8_t*>(Left);
  const auto* r = static_cast<const std::uint8_t*>(Right);
  const int limit = std::min(Count, kMaxCompressionCount);
  int n = 0;
  while (n < limit && l[n] == r[n]) ++n;
  return n;
}

int CountTrailingZeros(const void* LastByte, int Count) {
  const auto* p = static_cast<const std::uint8_t*>(LastByte);
  const int limit = std::min(Count, kMaxCompressionCount);
  int n = 0;
  while (n < limit && *(p - n) == 0) ++n;
  return n;
}

}  // namespace tarvel
