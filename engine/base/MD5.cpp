// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of 16 steps.

#include "engine/base/MD5.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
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

#if defined(__SSE2__)
// ---- several messages side by side -------------------------------------------------------
//
// Lane k of each 128-bit vector holds the word of message k: a group of four
// messages takes each step at once. Groups groups interleave their steps, so
// that one group's step fills the time another's waits for its previous
// result.

template <int S>
inline __m128i RotateLeftLanes(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, S), _mm_srli_epi32(x, 32 - S));
}

// The message word step i adds (RFC 1321's X[k] of the step).
constexpr int WordOfStep(int i) {
  return i < 16 ? i : i < 32 ? (5 * i + 1) % 16 : i < 48 ? (3 * i + 5) % 16 : (7 * i) % 16;
}

template <int Groups>
struct TLaneState {
  __m128i A[Groups], B[Groups], C[Groups], D[Groups];
};

// Step I of every group. The round functions are the scalar ones: F as
// d ^ (b & (c ^ d)), G as (b & d) + (c & ~d) (the two never share a set
// bit), H, and I as c ^ (b | ~d); what does not depend on b is added first.
template <int I, int Groups>
inline void LaneStep(TLaneState<Groups>& S, const __m128i (&X)[Groups][16]) {
  const __m128i t = _mm_set1_epi32(static_cast<int>(kSine[I]));
  for (int g = 0; g < Groups; ++g) {
    const __m128i b = S.B[g], c = S.C[g], d = S.D[g];
    __m128i sum = _mm_add_epi32(S.A[g], _mm_add_epi32(X[g][WordOfStep(I)], t));
    if constexpr (I < 16) {
      sum = _mm_add_epi32(sum, _mm_xor_si128(d, _mm_and_si128(b, _mm_xor_si128(c, d))));
    } else if constexpr (I < 32) {
      sum = _mm_add_epi32(sum, _mm_andnot_si128(d, c));
      sum = _mm_add_epi32(sum, _mm_and_si128(b, d));
    } else if constexpr (I < 48) {
      sum = _mm_add_epi32(sum, _mm_xor_si128(b, _mm_xor_si128(c, d)));
    } else {
      sum = _mm_add_epi32(sum, _mm_xor_si128(c, _mm_or_si128(b, _mm_xor_si128(d, _mm_set1_epi32(-1)))));
    }
    S.A[g] = d;
    S.D[g] = c;
    S.C[g] = b;
    S.B[g] = _mm_add_epi32(b, RotateLeftLanes<kShift[I]>(sum));
  }
}

// One 64-byte block of each lane: Blocks[4 * g + k] is lane k of group g.
template <int Groups>
inline void LaneTransform(TLaneState<Groups>& S, const std::uint8_t* const* Blocks) {
  __m128i X[Groups][16];
  for (int g = 0; g < Groups; ++g) {
    for (int q = 0; q < 4; ++q) {
      // Four words of each of the four lanes, turned into one vector per word.
      const auto* p0 = reinterpret_cast<const __m128i*>(Blocks[4 * g] + 16 * q);
      const auto* p1 = reinterpret_cast<const __m128i*>(Blocks[4 * g + 1] + 16 * q);
      const auto* p2 = reinterpret_cast<const __m128i*>(Blocks[4 * g + 2] + 16 * q);
      const auto* p3 = reinterpret_cast<const __m128i*>(Blocks[4 * g + 3] + 16 * q);
      const __m128i r0 = _mm_loadu_si128(p0), r1 = _mm_loadu_si128(p1);
      const __m128i r2 = _mm_loadu_si128(p2), r3 = _mm_loadu_si128(p3);
      const __m128i low01 = _mm_unpacklo_epi32(r0, r1), low23 = _mm_unpacklo_epi32(r2, r3);
      const __m128i high01 = _mm_unpackhi_epi32(r0, r1), high23 = _mm_unpackhi_epi32(r2, r3);
      X[g][4 * q] = _mm_unpacklo_epi64(low01, low23);
      X[g][4 * q + 1] = _mm_unpackhi_epi64(low01, low23);
      X[g][4 * q + 2] = _mm_unpacklo_epi64(high01, high23);
      X[g][4 * q + 3] = _mm_unpackhi_epi64(high01, high23);
    }
  }
  const TLaneState<Groups> before = S;
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (LaneStep<I, Groups>(S, X), ...);
  }(std::make_integer_sequence<int, 64>{});
  for (int g = 0; g < Groups; ++g) {
    S.A[g] = _mm_add_epi32(S.A[g], before.A[g]);
    S.B[g] = _mm_add_epi32(S.B[g], before.B[g]);
    S.C[g] = _mm_add_epi32(S.C[g], before.C[g]);
    S.D[g] = _mm_add_epi32(S.D[g], before.D[g]);
  }
}

// The digests of Count (1 to 4 x Groups) messages of Length bytes; lanes
// beyond Count repeat the last message and are dropped.
template <int Groups>
void DigestLanes(const std::uint8_t* const* Messages, std::size_t Count, std::size_t Length,
                 TMD5Digest* Digests) {
  constexpr std::size_t kLanes = 4 * Groups;
  const std::uint8_t* messages[kLanes];
  for (std::size_t k = 0; k < kLanes; ++k) messages[k] = Messages[std::min(k, Count - 1)];
  TLaneState<Groups> S;
  for (int g = 0; g < Groups; ++g) {
    S.A[g] = _mm_set1_epi32(0x67452301);
    S.B[g] = _mm_set1_epi32(static_cast<int>(0xefcdab89));
    S.C[g] = _mm_set1_epi32(static_cast<int>(0x98badcfe));
    S.D[g] = _mm_set1_epi32(0x10325476);
  }
  const std::uint8_t* blocks[kLanes];
  const std::size_t whole = Length / 64;
  for (std::size_t n = 0; n < whole; ++n) {
    for (std::size_t k = 0; k < kLanes; ++k) blocks[k] = messages[k] + 64 * n;
    LaneTransform<Groups>(S, blocks);
  }
  // The last bytes, the padding and the bit count (modulo 2^64, low byte
  // first), as MD5Final adds them: one block, or two when fewer than 9
  // bytes of the last one are free.
  const std::size_t rest = Length % 64;
  const std::size_t tailBlocks = rest < 56 ? 1 : 2;
  const std::uint64_t bits = static_cast<std::uint64_t>(Length) << 3;
  std::uint8_t tail[kLanes][128];
  for (std::size_t k = 0; k < kLanes; ++k) {
    std::uint8_t* block = tail[k];
    if (rest > 0) std::memcpy(block, messages[k] + 64 * whole, rest);
    block[rest] = 0x80;
    std::memset(block + rest + 1, 0, 64 * tailBlocks - rest - 1 - 8);
    StoreLE32(block + 64 * tailBlocks - 8, static_cast<std::uint32_t>(bits));
    StoreLE32(block + 64 * tailBlocks - 4, static_cast<std::uint32_t>(bits >> 32));
  }
  for (std::size_t n = 0; n < tailBlocks; ++n) {
    for (std::size_t k = 0; k < kLanes; ++k) blocks[k] = tail[k] + 64 * n;
    LaneTransform<Groups>(S, blocks);
  }
  for (int g = 0; g < Groups; ++g) {
    std::uint32_t a[4], b[4], c[4], d[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), S.A[g]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), S.B[g]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c), S.C[g]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), S.D[g]);
    for (std::size_t k = 0; k < 4 && 4 * g + k < Count; ++k) {
      TMD5Digest& digest = Digests[4 * g + k];
      digest.A = a[k];
      digest.B = b[k];
      digest.C = c[k];
      digest.D = d[k];
    }
  }
}
#endif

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
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, Data, Count);
  MD5Final(Digest, context);
}

void MD5Buffers(const std::uint8_t* const* Messages, std::size_t Count, std::size_t Length,
                TMD5Digest* Digests) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; Count - i >= 8; i += 8) DigestLanes<2>(Messages + i, 8, Length, Digests + i);
  // Two or more left: one group of four lanes takes them in about the time
  // one digest takes alone.
  if (Count - i >= 5) {
    DigestLanes<2>(Messages + i, Count - i, Length, Digests + i);
    i = Count;
  } else if (Count - i >= 2) {
    DigestLanes<1>(Messages + i, Count - i, Length, Digests + i);
    i = Count;
  }
#endif
  for (; i < Count; ++i) MD5Buffer(Messages[i], Length, Digests[i]);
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
