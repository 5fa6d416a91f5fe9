#pragma once
// Index key encoding: field values as byte strings whose unsigned byte order
// (memcmp) equals the order of the values, and the byte counters that index
// pages use to compress keys.
//
// Key bytes (a value's bytes in memory are little-endian; "flip" inverts the
// most significant bit of the first key byte):
//
//   encoder          input                     key bytes
//   IntegerToKey     signed 32-bit             4, most significant first, flip
//   SmallIntToKey    signed 16-bit             2, most significant first, flip
//   WordToKey        unsigned 16-bit           2, most significant first
//   LargeIntToKey    signed 64-bit             8, most significant first, flip
//   CurrToKey        currency (value x 10,000) 8, most significant first, flip
//   FloatToKey       IEEE 754 double           8, most significant first; a value
//                                              >= 0 (also -0) gets its top bit set,
//                                              a value < 0 has every byte inverted
//
// So -1 as an integer is 7F FF FF FF and 1 is 80 00 00 01; 0.0 and -0.0 are
// both 80 00 00 00 00 00 00 00. Keys are persisted in index files: do not
// change these encodings.
//
// All routines are stateless and thread-safe. Dest must have room for the
// key bytes of its encoder.

#include <cstdint>

#include "engine/base/EngineTypes.h"

namespace tarvel {

void IntegerToKey(std::int32_t Value, void* Dest);
void SmallIntToKey(std::int16_t Value, void* Dest);
void WordToKey(std::uint16_t Value, void* Dest);
void LargeIntToKey(void* Dest, std::int64_t Value);
void CurrToKey(void* Dest, Currency Value);
void FloatToKey(void* Dest, double Value);

// Compares the first Count bytes as unsigned bytes: 0 when equal, else 1
// when Left's first differing byte is greater and -1 when smaller, both
// negated when Descending. A null Left compares greater (1), also against a
// null Right; a null Right against a non-null Left compares smaller (-1).
int CompareBytes(const void* Left, const void* Right, std::uint16_t Count, bool Descending);

// The number of leading bytes equal in Left and Right, at most Count and at
// most 254 (the count is stored in one byte of a compressed index page).
int CountEqualPrefix(const void* Left, const void* Right, int Count);

// The number of zero bytes ending at LastByte and going backwards, at most
// Count and at most 254. REQUIRES: the Count bytes before and including
// LastByte are readable.
int CountTrailingZeros(const void* LastByte, int Count);

}  // namespace tarvel
