// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of 16 steps.

#include "engine/base/MD5.h"

#include <algorithm>
#include <cstring>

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

// One step: the round's function F of b, c, d, the message word X[g], the
// constant T[i]; then the four words turn one place.
template <typename TFunction>
inline void Step(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                 TFunction F, std::uint32_t Word, int i) {
  const std::uint32_t next = b + RotateLeft(a + F(b, c, d) + kSine[i] + Word, kShift[i]);
  a = d;
  d = c;
  c = b;
  b = next;
}

// The four rounds, each a loop of fixed function that the compiler unrolls.
void Transform(std::uint32_t (&State)[4], const std::uint8_t* Block) {
  std::uint32_t X[16];
  for (int i = 0; i < 16; ++i) X[i] = LoadLE32(Block + 4 * i);
  std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  auto f1 = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); };
  auto f2 = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); };
  auto f3 = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
  auto f4 = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); };
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) Step(a, b, c, d, f1, X[i], i);
#pragma GCC unroll 16
  for (int i = 16; i < 32; ++i) Step(a, b, c, d, f2, X[(5 * i + 1) % 16], i);
#pragma GCC unroll 16
  for (int i = 32; i < 48; ++i) Step(a, b, c, d, f3, X[(3 * i + 5) % 16], i);
#pragma GCC unroll 16
  for (int i = 48; i < 64; ++i) Step(a, b, c, d, f4, X[(7 * i) % 16], i);
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
}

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
