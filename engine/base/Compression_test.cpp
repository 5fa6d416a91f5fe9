/*
 * Tests the zlib routines directly, then the engine object's Compress and Decompress on top of
 * them. Inputs come from a seeded generator, so each run sees the same bytes. Results are checked
 * by round trip, against zlib's own functions, or by the refusal and what it leaves in the
 * outputs. The engine tests own the blocks they receive and release them with FreeBuffer.
 */
#include "engine/base/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace tarvel {
namespace {

// Random bytes hardly compress, while letters drawn from a set of eight carry three bits each and
// pack to roughly three eighths of their size.
std::vector<std::uint8_t> Sample(std::size_t n, unsigned seed, bool compressible) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(compressible ? "abcdefgh"[rng() % 8] : rng());
  return v;
}

TEST(ZlibBuffers, RoundTripAcrossSizesAndLevels) {
  // Sizes around the first guess of the inflate buffer (4 x input, at least
  // 256) and far beyond it, so the growing buffer is exercised.
  for (std::size_t n : {0u, 1u, 255u, 256u, 257u, 1024u, 65536u, 300000u}) {
    for (int level : {0, 1, 6, 9}) {
      for (bool compressible : {true, false}) {
        SCOPED_TRACE(testing::Message() << n << " bytes, level " << level);
        auto in = Sample(n, static_cast<unsigned>(n + level), compressible);
        std::vector<std::uint8_t> packed, unpacked;
        // With n = 0 the data pointer may be null, which ZlibCompress accepts only together with a
        // size of 0.
        ASSERT_TRUE(ZlibCompress(in.data(), static_cast<std::int32_t>(in.size()), level, packed));
        ASSERT_TRUE(ZlibDecompress(packed.data(), static_cast<std::int32_t>(packed.size()), unpacked));
        EXPECT_EQ(unpacked, in);
      }
    }
  }
}

TEST(ZlibBuffers, StreamIsStockZlib) {
  auto in = Sample(100000, 7, true);
  std::vector<std::uint8_t> packed;
  ASSERT_TRUE(ZlibCompress(in.data(), static_cast<std::int32_t>(in.size()), 6, packed));
  std::vector<std::uint8_t> out(in.size());
  // uncompress takes the room available in outLen and leaves the count of bytes written there.
  uLongf outLen = out.size();
  ASSERT_EQ(Z_OK, uncompress(out.data(), &outLen, packed.data(), packed.size()));
  EXPECT_EQ(outLen, in.size());
  EXPECT_EQ(out, in);
}

TEST(ZlibBuffers, EachBufferIsTheStreamOfAFreshCompressor) {
  // One thread's compressor is kept between buffers: every buffer must come
  // out as compress2 makes it alone, whatever came before at any level.
  struct TCase {
    std::size_t Size;
    int Level;
    bool Compressible;
  };
  // Long and short buffers, levels and kinds of data alternate, so state left over from one buffer
  // would show in a later one; the 100000-byte case at level 6 comes back after other work at that
  // level.
  const TCase cases[] = {{100000, 6, true}, {40, 1, true},    {0, 6, true},      {300000, 9, false},
                         {70000, 6, true},  {17, 1, false},   {65536, 0, true},  {5000, 6, false},
                         {100000, 6, true}, {1024, 1, true},  {200000, 1, true}, {3, 9, true}};
  // By the second pass every level in the table has been used on this thread, so even the first
  // buffer of each level meets a kept stream.
  for (int pass = 0; pass < 2; ++pass) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Size << " bytes, level " << c.Level << ", pass " << pass);
      // The seed depends on size and level but not on the pass, so both passes compress the same
      // bytes.
      const auto in = Sample(c.Size, static_cast<unsigned>(c.Size * 3 + c.Level), c.Compressible);
      std::vector<std::uint8_t> packed;
      ASSERT_TRUE(ZlibCompress(in.data(), static_cast<std::int32_t>(in.size()), c.Level, packed));
      std::vector<std::uint8_t> alone(compressBound(in.size()));
      uLongf aloneSize = alone.size();
      static const Bytef kNothing = 0;
      // An empty vector may return a null pointer, so compress2 gets the address of a real byte to
      // read nothing from.
      ASSERT_EQ(Z_OK, compress2(alone.data(), &aloneSize, in.empty() ? &kNothing : in.data(),
                                in.size(), c.Level));
      alone.resize(aloneSize);
      EXPECT_EQ(packed, alone);
    }
  }
}

TEST(ZlibBuffers, RefusesBadArguments) {
  std::vector<std::uint8_t> out;
  const std::uint8_t b[1] = {1};
  EXPECT_FALSE(ZlibCompress(b, -1, 6, out));
  EXPECT_FALSE(ZlibCompress(b, 1, 10, out));
  // Even empty data packs to a stream with a header and a check value, so an input of 0 bytes
  // cannot be a complete one.
  EXPECT_FALSE(ZlibDecompress(b, 0, out));
  EXPECT_FALSE(ZlibDecompress(b, -5, out));
  EXPECT_FALSE(ZlibDecompress(nullptr, 4, out));
}

TEST(ZlibBuffers, RefusesDamagedAndTruncatedStreams) {
  auto in = Sample(50000, 3, true);
  std::vector<std::uint8_t> packed, out;
  ASSERT_TRUE(ZlibCompress(in.data(), static_cast<std::int32_t>(in.size()), 6, packed));

  // The first two bytes of a zlib stream, read as a big-endian number, must be a multiple of 31;
  // "he" is 0x6865 = 26725, which leaves 3, so inflate stops at the header.
  std::vector<std::uint8_t> notZlib = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_FALSE(ZlibDecompress(notZlib.data(), static_cast<std::int32_t>(notZlib.size()), out));
  EXPECT_TRUE(out.empty());

  // The cuts fall inside the header, right after it, in the middle of the data and one byte before
  // the end of the check value. In each case the input runs out before the end of the stream is
  // reported.
  for (std::size_t cut : {std::size_t{1}, std::size_t{2}, packed.size() / 2, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(ZlibDecompress(packed.data(), static_cast<std::int32_t>(cut), out));
  }

  auto damaged = packed;
  damaged[damaged.size() - 2] ^= 0xFF;  // the Adler-32 check value
  // The compressed data is intact and inflates in full; only the comparison with the stored check
  // value fails, and Out must not keep the inflated bytes.
  EXPECT_FALSE(ZlibDecompress(damaged.data(), static_cast<std::int32_t>(damaged.size()), out));
}

TEST(ZlibBuffers, OutputLimitIsEnforced) {
  // A megabyte of zeros packs to about a thousandth of its size, so the first guess of four times
  // the input is far too small and the output has to double several times, the last time capped at
  // the limit.
  std::vector<std::uint8_t> in(1 << 20, 0), packed, out;
  ASSERT_TRUE(ZlibCompress(in.data(), static_cast<std::int32_t>(in.size()), 9, packed));
  EXPECT_FALSE(ZlibDecompress(packed.data(), static_cast<std::int32_t>(packed.size()), out,
                              (1 << 20) - 1));
  // A limit equal to the inflated size passes: the limit is inclusive.
  EXPECT_TRUE(ZlibDecompress(packed.data(), static_cast<std::int32_t>(packed.size()), out, 1 << 20));
  EXPECT_EQ(out.size(), in.size());
}

TEST(ZlibBuffers, BytesAfterTheStreamAreIgnored) {
  auto in = Sample(1000, 9, true);
  std::vector<std::uint8_t> packed, out;
  ASSERT_TRUE(ZlibCompress(in.data(), 1000, 6, packed));
  packed.insert(packed.end(), {1, 2, 3, 4});
  // The size passed includes the four extra bytes; inflating ends at the stream's own end mark,
  // not at the end of the input.
  ASSERT_TRUE(ZlibDecompress(packed.data(), static_cast<std::int32_t>(packed.size()), out));
  EXPECT_EQ(out, in);
}

}  // namespace
}  // namespace tarvel

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

// Returns 0 when f raises nothing. Exceptions of other types pass through and fail the test, so a
// callback's own exception cannot be taken for an engine error.
TEngineErrorCode CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

TEST(EngineCompression, RoundTripAndErrors) {
  TDataEngine engine;
  auto in = Sample(70000, 5, true);
  void* packed = nullptr;
  std::int32_t packedBytes = 0;
  engine.Compress(in.data(), static_cast<std::int32_t>(in.size()), 6, packed, packedBytes);
  ASSERT_NE(packed, nullptr);
  void* out = nullptr;
  std::int32_t outBytes = 0;
  engine.Decompress(packed, packedBytes, out, outBytes);
  ASSERT_EQ(outBytes, 70000);
  EXPECT_EQ(0, std::memcmp(out, in.data(), in.size()));
  FreeBuffer(out);
  EXPECT_EQ(out, nullptr);

  // Plain letters are no zlib stream. The refusal leaves out null, so the next call can reuse it
  // without freeing anything.
  EXPECT_EQ(CodeOf([&] { engine.Decompress(in.data(), 100, out, outBytes); }), TARVEL_UNCOMPRESS);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CodeOf([&] { engine.Decompress(packed, packedBytes - 1, out, outBytes); }),
            TARVEL_UNCOMPRESS);
  // Level 12 fits the byte parameter but lies outside 0..9, so the refusal comes from
  // ZlibCompress.
  EXPECT_EQ(CodeOf([&] { engine.Compress(in.data(), 10, 12, out, outBytes); }), TARVEL_COMPRESS);
  FreeBuffer(packed);
}

// Throws a standard exception rather than an engine error, so the code seen by the test must come
// from the engine's translation.
bool RaisingCompress(TClientData, const void*, std::int32_t, std::uint8_t, void*&, std::int32_t&) {
  throw std::runtime_error("compress failed");
}
bool RaisingDecompress(TClientData, const void*, std::int32_t, void*&, std::int32_t&) {
  throw std::runtime_error("decompress failed");
}
// Counts its calls through the client data and copies the input unchanged. The block comes from
// new std::uint8_t[] because FreeBuffer releases it with delete[].
bool CopyingCompress(TClientData d, const void* in, std::int32_t n, std::uint8_t, void*& out,
                     std::int32_t& outBytes) {
  ++*static_cast<int*>(d);
  out = new std::uint8_t[static_cast<std::size_t>(n)];
  std::memcpy(out, in, static_cast<std::size_t>(n));
  outBytes = n;
  return true;
}

TEST(EngineCompression, CallbacksAnswerAndTheirExceptionsBecomeEngineErrors) {
  TDataEngine engine;
  int calls = 0;
  engine.SetCompressCallback(&calls, CopyingCompress);
  void* out = nullptr;
  std::int32_t outBytes = 0;
  engine.Compress("abc", 3, 6, out, outBytes);
  EXPECT_EQ(calls, 1);
  // Three bytes out for three in shows that zlib was bypassed: its header and check value alone
  // take six.
  EXPECT_EQ(outBytes, 3);
  FreeBuffer(out);

  engine.SetCompressCallback(nullptr, RaisingCompress);
  engine.SetDecompressCallback(nullptr, RaisingDecompress);
  EXPECT_EQ(CodeOf([&] { engine.Compress("abc", 3, 6, out, outBytes); }), TARVEL_COMPRESS);
  EXPECT_EQ(CodeOf([&] { engine.Decompress("abc", 3, out, outBytes); }), TARVEL_UNCOMPRESS);
}

// Answers with as many bytes as it was given, so a case sets its distance from the limit by the
// input count alone.
bool CopyingDecompress(TClientData, const void* in, std::int32_t n, void*& out, std::int32_t& outBytes) {
  out = new std::uint8_t[static_cast<std::size_t>(n)];
  std::memcpy(out, in, static_cast<std::size_t>(n));
  outBytes = n;
  return true;
}

// A limit on the inflated bytes: zlib stops at it, an installed callback's
// answer is checked against it; either way more than the limit is refused.
TEST(EngineCompression, DecompressRefusesMoreThanItsLimit) {
  const auto in = Sample(70000, 5, true);
  TDataEngine zlibEngine;
  void* packed = nullptr;
  std::int32_t packedBytes = 0;
  zlibEngine.Compress(in.data(), static_cast<std::int32_t>(in.size()), 6, packed, packedBytes);
  TDataEngine callbackEngine;
  callbackEngine.SetDecompressCallback(nullptr, CopyingDecompress);
  struct Case {
    const char* what;
    TDataEngine* engine;
    const void* bytes;
    std::int32_t count;
    std::int64_t limit;
    std::int32_t inflated;  // 0: refused
  };
  // 70000 letters pack to about 26000 bytes, and four times that is above each zlib limit here, so
  // the output buffer starts at the limit itself and a full buffer is refused without growing.
  const Case cases[] = {
      {"zlib, limit the inflated size", &zlibEngine, packed, packedBytes, 70000, 70000},
      {"zlib, limit one byte less", &zlibEngine, packed, packedBytes, 69999, 0},
      {"zlib, limit far below", &zlibEngine, packed, packedBytes, 256, 0},
      {"callback, limit its answer", &callbackEngine, "abcd", 4, 4, 4},
      {"callback, limit one byte less", &callbackEngine, "abcd", 4, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = nullptr;
    // Starts at -1 so that the 0 expected after a refusal must have been written by Decompress.
    std::int32_t outBytes = -1;
    const TEngineErrorCode code = CodeOf([&] { c.engine->Decompress(c.bytes, c.count, out, outBytes, c.limit); });
    EXPECT_EQ(code, c.inflated > 0 ? 0 : TARVEL_UNCOMPRESS);
    EXPECT_EQ(outBytes, c.inflated);
    EXPECT_EQ(out == nullptr, c.inflated == 0);
    // Refused cases arrive here with null, which FreeBuffer accepts.
    FreeBuffer(out);
  }
  FreeBuffer(packed);
}

}  // namespace
}  // namespace tarvel
