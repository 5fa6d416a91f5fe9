#pragma once
// Comparison of key bytes as unsigned bytes, in the order of memcmp, for
// the short keys of the B-tree (most under 16 bytes): eight, then four
// bytes at a time read as big-endian numbers, then single bytes.

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvel {

static_assert(std::endian::native == std::endian::little);

// -1, 0 or 1 as Left's first Count bytes order before, equal to or after
// Right's. Count 0 or below: 0.
inline int CompareKeyBytes(const std::uint8_t* Left, const std::uint8_t* Right,
                           std::int32_t Count) {
  while (Count >= 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, Left, 8);
    std::memcpy(&b, Right, 8);
    if (a != b) return __builtin_bswap64(a) < __builtin_bswap64(b) ? -1 : 1;
    Left += 8;
    Right += 8;
    Count -= 8;
  }
  if (Count >= 4) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, Left, 4);
    std::memcpy(&b, Right, 4);
    if (a != b) return __builtin_bswap32(a) < __builtin_bswap32(b) ? -1 : 1;
    Left += 4;
    Right += 4;
    Count -= 4;
  }
  for (std::int32_t i = 0; i < Count; ++i)
    if (Left[i] != Right[i]) return Left[i] < Right[i] ? -1 : 1;
  return 0;
}

}  // namespace tarvel
