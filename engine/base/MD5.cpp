// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of 16 steps.

#include "engine/base/MD5.h"
#include "engine/base/MD5Lanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel {

namespace {

inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// Per-step shift amounts and the sine-derived constants T[i] of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// The four rounds of 16 steps. A step adds the round's function of b, c,
// d, the message word X[g] and the constant T[i] to a, turns it left and
// adds b; then the four words turn one place. The steps are written in the
// loops themselves rather than as a function taking the round's function:
// unoptimised builds (where every append still hashes its record) would
// otherwise make three calls per step; optimised builds unroll the loops
// all the same.
void Transform(std::uint32_t (&State)[4], const std::uint8_t* Block) {
  std::uint32_t X[16];
  for (int i = 0; i < 16; ++i) X[i] = LoadLE32(Block + 4 * i);
  std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t sum = a + (d ^ (b & (c ^ d))) + kSine[i] + X[i];
    a = d;
    d = c;
    c = b;
    b += RotateLeft(sum, kShift[i]);
  }
#pragma GCC unroll 16
  for (int i = 16; i < 32; ++i) {
    const std::uint32_t sum = a + (c ^ (d & (b ^ c))) + kSine[i] + X[(5 * i + 1) % 16];
    a = d;
    d = c;
    c = b;
    b += RotateLeft(sum, kShift[i]);
  }
#pragma GCC unroll 16
  for (int i = 32; i < 48; ++i) {
    const std::uint32_t sum = a + (b ^ c ^ d) + kSine[i] + X[(3 * i + 5) % 16];
    a = d;
    d = c;
    c = b;
    b += RotateLeft(sum, kShift[i]);
  }
#pragma GCC unroll 16
  for (int i = 48; i < 64; ++i) {
    const std::uint32_t sum = a + (c ^ (b | ~d)) + kSine[i] + X[(7 * i) % 16];
    a = d;
    d = c;
    c = b;
    b += RotateLeft(sum, kShift[i]);
  }
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
}

// ---- several messages side by side ---------------------------------------------------------

// The message word step i adds (RFC 1321's X[k] of the step).
constexpr int WordOfStep(int i) {
  return i < 16 ? i : i < 32 ? (5 * i + 1) % 16 : i < 48 ? (3 * i + 5) % 16 : (7 * i) % 16;
}

#if defined(__SSE2__)
#define TARVEL_MD5_LANES 1

// The 16 bytes from End - Ragged to End (1 <= Ragged <= 15, the message's
// last bytes) followed by 0x80 and zeroes, as the first row of the padding.
// When the message has 16 bytes or more (CanReadBack) they are the last 16
// bytes of the message shifted down; otherwise they are copied.
inline __m128i EndRowShifted(const std::uint8_t* End, std::size_t Ragged, bool CanReadBack) {
  if (!CanReadBack) {
    std::uint8_t row[16] = {};
    std::memcpy(row, End - Ragged, Ragged);
    row[Ragged] = 0x80;
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  }
  std::uint64_t low, high;
  std::memcpy(&low, End - 16, 8);
  std::memcpy(&high, End - 8, 8);
  unsigned __int128 bytes = (static_cast<unsigned __int128>(high) << 64) | low;
  bytes >>= 8 * (16 - Ragged);
  bytes |= static_cast<unsigned __int128>(0x80) << (8 * Ragged);
  return _mm_set_epi64x(static_cast<long long>(bytes >> 64), static_cast<long long>(bytes));
}

namespace sse2 {
#define TARVEL_MD5_TARGET

// Eight lanes as two groups of four SSE2 words, each operation done on both
// groups one after the other: one group's step fills the time the other's
// waits for its previous result.
struct TOps {
  struct V {
    __m128i L, H;
  };
  static constexpr std::size_t kLanes = 8;
  static constexpr bool kTernary = false;

  static V Splat(std::uint32_t W) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(W));
    return {v, v};
  }
  static V LoadConstant(const std::uint32_t (&W)[kLanes]) {
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(W)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(W + 4))};
  }
  // An empty instruction that takes and gives X: the compiler cannot split
  // the sum that made it.
  static void KeepWhole(V& X) { asm("" : "+x"(X.L), "+x"(X.H)); }
  static V Add(V X, V Y) { return {_mm_add_epi32(X.L, Y.L), _mm_add_epi32(X.H, Y.H)}; }
  static V Sub(V X, V Y) { return {_mm_sub_epi32(X.L, Y.L), _mm_sub_epi32(X.H, Y.H)}; }
  static V And(V X, V Y) { return {_mm_and_si128(X.L, Y.L), _mm_and_si128(X.H, Y.H)}; }
  // ~X & Y.
  static V AndNot(V X, V Y) { return {_mm_andnot_si128(X.L, Y.L), _mm_andnot_si128(X.H, Y.H)}; }
  static V Xor(V X, V Y) { return {_mm_xor_si128(X.L, Y.L), _mm_xor_si128(X.H, Y.H)}; }
  template <int S>
  static V RotateLeft(V X) {
    return {_mm_or_si128(_mm_slli_epi32(X.L, S), _mm_srli_epi32(X.L, 32 - S)),
            _mm_or_si128(_mm_slli_epi32(X.H, S), _mm_srli_epi32(X.H, 32 - S))};
  }
  template <int Table>
  static V Ternary(V, V, V);
  static V UnpackLo32(V X, V Y) {
    return {_mm_unpacklo_epi32(X.L, Y.L), _mm_unpacklo_epi32(X.H, Y.H)};
  }
  static V UnpackHi32(V X, V Y) {
    return {_mm_unpackhi_epi32(X.L, Y.L), _mm_unpackhi_epi32(X.H, Y.H)};
  }
  static V UnpackLo64(V X, V Y) {
    return {_mm_unpacklo_epi64(X.L, Y.L), _mm_unpacklo_epi64(X.H, Y.H)};
  }
  static V UnpackHi64(V X, V Y) {
    return {_mm_unpackhi_epi64(X.L, Y.L), _mm_unpackhi_epi64(X.H, Y.H)};
  }
  // Row k (16 bytes of lane k) in the first group, row k + 4 in the second.
  static V FromRows(const __m128i (&Rows)[kLanes], std::size_t K) { return {Rows[K], Rows[K + 4]}; }
  static void ToRows(V X, __m128i (&Rows)[kLanes], std::size_t K) {
    Rows[K] = X.L;
    Rows[K + 4] = X.H;
  }
  static __m128i EndRow(const std::uint8_t* Row, std::size_t Ragged, bool CanReadBack) {
    return EndRowShifted(Row + Ragged, Ragged, CanReadBack);
  }
};

#include "engine/base/MD5LaneRounds.inc"
#undef TARVEL_MD5_TARGET
}  // namespace sse2

namespace sse2quad {
#define TARVEL_MD5_TARGET

// Four lanes in one SSE2 register, for runs of two to four messages.
struct TOps {
  using V = __m128i;
  static constexpr std::size_t kLanes = 4;
  static constexpr bool kTernary = false;

  static V Splat(std::uint32_t W) { return _mm_set1_epi32(static_cast<int>(W)); }
  static V LoadConstant(const std::uint32_t (&W)[kLanes]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(W));
  }
  static void KeepWhole(V& X) { asm("" : "+x"(X)); }
  static V Add(V X, V Y) { return _mm_add_epi32(X, Y); }
  static V Sub(V X, V Y) { return _mm_sub_epi32(X, Y); }
  static V And(V X, V Y) { return _mm_and_si128(X, Y); }
  static V AndNot(V X, V Y) { return _mm_andnot_si128(X, Y); }
  static V Xor(V X, V Y) { return _mm_xor_si128(X, Y); }
  template <int S>
  static V RotateLeft(V X) {
    return _mm_or_si128(_mm_slli_epi32(X, S), _mm_srli_epi32(X, 32 - S));
  }
  template <int Table>
  static V Ternary(V, V, V);
  static V UnpackLo32(V X, V Y) { return _mm_unpacklo_epi32(X, Y); }
  static V UnpackHi32(V X, V Y) { return _mm_unpackhi_epi32(X, Y); }
  static V UnpackLo64(V X, V Y) { return _mm_unpacklo_epi64(X, Y); }
  static V UnpackHi64(V X, V Y) { return _mm_unpackhi_epi64(X, Y); }
  static V FromRows(const __m128i (&Rows)[kLanes], std::size_t K) { return Rows[K]; }
  static void ToRows(V X, __m128i (&Rows)[kLanes], std::size_t K) { Rows[K] = X; }
  static __m128i EndRow(const std::uint8_t* Row, std::size_t Ragged, bool CanReadBack) {
    return EndRowShifted(Row + Ragged, Ragged, CanReadBack);
  }
};

#include "engine/base/MD5LaneRounds.inc"
#undef TARVEL_MD5_TARGET
}  // namespace sse2quad

void DigestSse2(const std::uint8_t* const* Messages, std::size_t Count, std::size_t Length,
                TMD5Digest* Digests) {
  std::size_t i = 0;
  for (; Count - i >= 8; i += 8) sse2::DigestGroup(Messages + i, 8, Length, Digests + i);
  // Four or fewer left: one group of four takes them in about the time one
  // digest takes alone.
  if (Count - i > 4)
    sse2::DigestGroup(Messages + i, Count - i, Length, Digests + i);
  else if (i < Count)
    sse2quad::DigestGroup(Messages + i, Count - i, Length, Digests + i);
}
#endif  // __SSE2__

#if defined(TARVEL_MD5_LANES) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVEL_MD5_WIDE 1

// The pshufb controls and the 0x80 of EndRowShuffled: reading 16 bytes at
// 16 - Ragged gives, for position i, the byte 16 - Ragged + i of the last
// 16 (i < Ragged) or zero, and 0x80 at Ragged.
alignas(32) constexpr std::uint8_t kEndShuffle[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
alignas(32) constexpr std::uint8_t kEndMark[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0x80};

// EndRowShifted with one byte shuffle (AVX2 implies SSSE3).
__attribute__((target("avx2"))) inline __m128i EndRowShuffled(const std::uint8_t* Row,
                                                               std::size_t Ragged,
                                                               bool CanReadBack) {
  if (!CanReadBack) return EndRowShifted(Row + Ragged, Ragged, false);
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + Ragged - 16));
  const auto* control = reinterpret_cast<const __m128i*>(kEndShuffle + 16 - Ragged);
  const auto* mark = reinterpret_cast<const __m128i*>(kEndMark + 16 - Ragged);
  return _mm_or_si128(_mm_shuffle_epi8(last, _mm_loadu_si128(control)), _mm_loadu_si128(mark));
}

// The 256-bit operations the AVX2 and AVX-512 paths share; AVX-512 replaces
// the round functions and the rotation.
#define TARVEL_MD5_WIDE_OPS(TARGET)                                                             \
  using V = __m256i;                                                                           \
  static constexpr std::size_t kLanes = 8;                                                     \
  TARGET static V Splat(std::uint32_t W) { return _mm256_set1_epi32(static_cast<int>(W)); }   \
  TARGET static V LoadConstant(const std::uint32_t (&W)[kLanes]) {                             \
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(W));                             \
  }                                                                                            \
  TARGET static void KeepWhole(V& X) { asm("" : "+v"(X)); }                                   \
  TARGET static V Add(V X, V Y) { return _mm256_add_epi32(X, Y); }                             \
  TARGET static V Sub(V X, V Y) { return _mm256_sub_epi32(X, Y); }                             \
  TARGET static V And(V X, V Y) { return _mm256_and_si256(X, Y); }                             \
  TARGET static V AndNot(V X, V Y) { return _mm256_andnot_si256(X, Y); }                       \
  TARGET static V Xor(V X, V Y) { return _mm256_xor_si256(X, Y); }                             \
  TARGET static V UnpackLo32(V X, V Y) { return _mm256_unpacklo_epi32(X, Y); }                 \
  TARGET static V UnpackHi32(V X, V Y) { return _mm256_unpackhi_epi32(X, Y); }                 \
  TARGET static V UnpackLo64(V X, V Y) { return _mm256_unpacklo_epi64(X, Y); }                 \
  TARGET static V UnpackHi64(V X, V Y) { return _mm256_unpackhi_epi64(X, Y); }                 \
  /* Row k (lane k) in the low half, row k + 4 in the high half. */                            \
  TARGET static V FromRows(const __m128i (&Rows)[kLanes], std::size_t K) {                     \
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Rows[K]), Rows[K + 4], 1);           \
  }                                                                                            \
  TARGET static void ToRows(V X, __m128i (&Rows)[kLanes], std::size_t K) {                     \
    Rows[K] = _mm256_castsi256_si128(X);                                                       \
    Rows[K + 4] = _mm256_extracti128_si256(X, 1);                                              \
  }                                                                                            \
  TARGET static __m128i EndRow(const std::uint8_t* Row, std::size_t Ragged, bool CanReadBack) { \
    return EndRowShuffled(Row, Ragged, CanReadBack);                                           \
  }

namespace avx2 {
#define TARVEL_MD5_TARGET __attribute__((target("avx2")))

struct TOps {
  TARVEL_MD5_WIDE_OPS(TARVEL_MD5_TARGET)
  static constexpr bool kTernary = false;
  template <int S>
  TARVEL_MD5_TARGET static V RotateLeft(V X) {
    return _mm256_or_si256(_mm256_slli_epi32(X, S), _mm256_srli_epi32(X, 32 - S));
  }
  template <int Table>
  static V Ternary(V, V, V);
};

#include "engine/base/MD5LaneRounds.inc"
#undef TARVEL_MD5_TARGET
}  // namespace avx2

namespace avx512 {
#define TARVEL_MD5_TARGET __attribute__((target("avx2,avx512f,avx512vl")))

struct TOps {
  TARVEL_MD5_WIDE_OPS(TARVEL_MD5_TARGET)
  static constexpr bool kTernary = true;
  template <int S>
  TARVEL_MD5_TARGET static V RotateLeft(V X) {
    return _mm256_rol_epi32(X, S);
  }
  // The bit function whose truth table is Table (bit 4b + 2c + d).
  template <int Table>
  TARVEL_MD5_TARGET static V Ternary(V B, V C, V D) {
    return _mm256_ternarylogic_epi32(B, C, D, Table);
  }
};

#include "engine/base/MD5LaneRounds.inc"
#undef TARVEL_MD5_TARGET
}  // namespace avx512

#undef TARVEL_MD5_WIDE_OPS
#endif  // x86-64

}  // namespace

void MD5Init(TMD5Context& Context) {
  std::memset(&Context, 0, sizeof(Context));
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
}

void MD5Update(TMD5Context& Context, const void* Input, std::size_t Length) {
  if (Length == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(Input);
  std::size_t used = (Context.Count[0] >> 3) & 0x3F;
  // The bit count is kept modulo 2^64, as RFC 1321 asks.
  const std::uint64_t bits = (std::uint64_t(Context.Count[1]) << 32 | Context.Count[0]) +
                             (std::uint64_t(Length) << 3);
  Context.Count[0] = std::uint32_t(bits);
  Context.Count[1] = std::uint32_t(bits >> 32);

  std::size_t pos = 0;
  if (used > 0) {
    const std::size_t take = std::min<std::size_t>(64 - used, Length);
    std::memcpy(Context.Buffer + used, in, take);
    pos = take;
    if (used + take < 64) return;
    Transform(Context.State, Context.Buffer);
  }
  for (; pos + 64 <= Length; pos += 64) Transform(Context.State, in + pos);
  if (pos < Length) std::memcpy(Context.Buffer, in + pos, Length - pos);
}

void MD5Final(TMD5Digest& Digest, TMD5Context& Context) {
  std::uint8_t length[8];
  StoreLE32(length, Context.Count[0]);
  StoreLE32(length + 4, Context.Count[1]);
  const std::size_t used = (Context.Count[0] >> 3) & 0x3F;
  const std::size_t padLen = used < 56 ? 56 - used : 120 - used;
  static constexpr std::uint8_t kPadding[64] = {0x80};
  MD5Update(Context, kPadding, padLen);
  MD5Update(Context, length, 8);
  Digest.A = Context.State[0];
  Digest.B = Context.State[1];
  Digest.C = Context.State[2];
  Digest.D = Context.State[3];
  std::memset(&Context, 0, sizeof(Context));
}

void MD5Buffer(const void* Data, std::size_t Count, TMD5Digest& Digest) {
  // What MD5Init, MD5Update and MD5Final do, without the context: the whole
  // blocks straight from Data, then the last bytes, the padding and the bit
  // count (modulo 2^64) in one block, or two when fewer than 9 bytes of the
  // last are free.
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* in = static_cast<const std::uint8_t*>(Data);
  const std::size_t whole = Count / 64, rest = Count % 64;
  for (std::size_t n = 0; n < whole; ++n) Transform(state, in + 64 * n);
  std::uint8_t last[128] = {};
  if (rest > 0) std::memcpy(last, in + 64 * whole, rest);
  last[rest] = 0x80;
  const std::size_t end = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(Count) << 3;
  StoreLE32(last + end - 8, static_cast<std::uint32_t>(bits));
  StoreLE32(last + end - 4, static_cast<std::uint32_t>(bits >> 32));
  Transform(state, last);
  if (end == 128) Transform(state, last + 64);
  Digest.A = state[0];
  Digest.B = state[1];
  Digest.C = state[2];
  Digest.D = state[3];
  // The message's last bytes (a password's, say) do not stay on the stack,
  // as MD5Final's zeroed context does not keep them either; the empty
  // instruction that may read the block keeps the compiler from dropping
  // the clearing.
  std::memset(last, 0, sizeof(last));
  asm volatile("" : : "r"(last) : "memory");
}

bool MD5LanePathAvailable(TMD5LanePath Path) {
  switch (Path) {
    case TMD5LanePath::Scalar: return true;
#if defined(TARVEL_MD5_LANES)
    case TMD5LanePath::Sse2: return true;
#endif
#if defined(TARVEL_MD5_WIDE)
    case TMD5LanePath::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case TMD5LanePath::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vl");
#endif
    default: return false;
  }
}

TMD5LanePath MD5ChosenLanePath() {
  for (const TMD5LanePath path : {TMD5LanePath::Avx512, TMD5LanePath::Avx2, TMD5LanePath::Sse2})
    if (MD5LanePathAvailable(path)) return path;
  return TMD5LanePath::Scalar;
}

void MD5BuffersOnPath(TMD5LanePath Path, const std::uint8_t* const* Messages, std::size_t Count,
                      std::size_t Length, TMD5Digest* Digests) {
  switch (Path) {
#if defined(TARVEL_MD5_LANES)
    case TMD5LanePath::Sse2: return DigestSse2(Messages, Count, Length, Digests);
#endif
#if defined(TARVEL_MD5_WIDE)
    case TMD5LanePath::Avx2: return avx2::DigestAll(Messages, Count, Length, Digests);
    case TMD5LanePath::Avx512: return avx512::DigestAll(Messages, Count, Length, Digests);
#endif
    default:
      for (std::size_t i = 0; i < Count; ++i) MD5Buffer(Messages[i], Length, Digests[i]);
  }
}

namespace {

using TDigestMany = void (*)(const std::uint8_t* const*, std::size_t, std::size_t, TMD5Digest*);

TDigestMany ChooseDigestMany() {
  switch (MD5ChosenLanePath()) {
#if defined(TARVEL_MD5_LANES)
    case TMD5LanePath::Sse2: return DigestSse2;
#endif
#if defined(TARVEL_MD5_WIDE)
    case TMD5LanePath::Avx2: return avx2::DigestAll;
    case TMD5LanePath::Avx512: return avx512::DigestAll;
#endif
    default: return nullptr;
  }
}

}  // namespace

void MD5Buffers(const std::uint8_t* const* Messages, std::size_t Count, std::size_t Length,
                TMD5Digest* Digests) {
  static const TDigestMany digestMany = ChooseDigestMany();
  // A single message goes through the scalar rounds: a lane path would take
  // as many instructions for it as for a full group.
  if (Count >= 2 && digestMany != nullptr) return digestMany(Messages, Count, Length, Digests);
  for (std::size_t i = 0; i < Count; ++i) MD5Buffer(Messages[i], Length, Digests[i]);
}

void MD5String(const std::string& Text, TMD5Digest& Digest) {
  MD5Buffer(Text.data(), Text.size(), Digest);
}

void MD5DigestToBytes(const TMD5Digest& Digest, std::uint8_t (&Bytes)[16]) {
  StoreLE32(Bytes, Digest.A);
  StoreLE32(Bytes + 4, Digest.B);
  StoreLE32(Bytes + 8, Digest.C);
  StoreLE32(Bytes + 12, Digest.D);
}

TMD5Digest MD5DigestFromBytes(const std::uint8_t* Bytes) {
  TMD5Digest d;
  d.A = LoadLE32(Bytes);
  d.B = LoadLE32(Bytes + 4);
  d.C = LoadLE32(Bytes + 8);
  d.D = LoadLE32(Bytes + 12);
  return d;
}

std::string MD5Print(const TMD5Digest& Digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint8_t bytes[16];
  MD5DigestToBytes(Digest, bytes);
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

bool MD5Match(const TMD5Digest& Digest1, const TMD5Digest& Digest2) { return Digest1 == Digest2; }

}  // namespace tarvel
