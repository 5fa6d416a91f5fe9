#include "engine/base/MD5.h"
#include "engine/base/MD5Lanes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

struct DigestCase {
  const char* text;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr DigestCase kRfc1321Suite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(MD5, Rfc1321SuiteThroughStringAndBuffer) {
  for (const auto& c : kRfc1321Suite) {
    SCOPED_TRACE(c.text);
    TMD5Digest fromString, fromBuffer;
    MD5String(c.text, fromString);
    const std::string text = c.text;
    MD5Buffer(text.data(), text.size(), fromBuffer);
    EXPECT_EQ(MD5Print(fromString), c.digest);
    EXPECT_TRUE(MD5Match(fromString, fromBuffer));
  }
}

// Feeding the same bytes in pieces of every size must give the one-shot
// digest: this crosses the 64-byte block boundary and the 56-byte padding
// limit in every way.
TEST(MD5, PiecewiseUpdatesMatchOneShot) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  for (std::size_t total : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    TMD5Digest expected;
    MD5Buffer(data.data(), total, expected);
    for (std::size_t piece = 1; piece <= 70; ++piece) {
      TMD5Context context;
      MD5Init(context);
      for (std::size_t pos = 0; pos < total; pos += piece)
        MD5Update(context, data.data() + pos, std::min(piece, total - pos));
      TMD5Digest got;
      MD5Final(got, context);
      ASSERT_TRUE(MD5Match(got, expected)) << "total " << total << " piece " << piece;
    }
  }
}

TEST(MD5, FinalZeroesTheContext) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, "abc", 3);
  TMD5Digest digest;
  MD5Final(digest, context);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
  for (std::size_t i = 0; i < sizeof(context); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(MD5, DigestIntegersAreTheLittleEndianOutputBytes) {
  TMD5Digest digest;
  MD5String("abc", digest);
  // 90 01 50 98 ... : the first byte of the output is the low byte of A.
  EXPECT_EQ(digest.A, 0x98500190u);
  std::uint8_t bytes[16];
  MD5DigestToBytes(digest, bytes);
  EXPECT_EQ(bytes[0], 0x90);
  EXPECT_EQ(bytes[15], 0x72);
  EXPECT_TRUE(MD5Match(MD5DigestFromBytes(bytes), digest));
}

TEST(MD5, MatchComparesAllFourIntegers) {
  TMD5Digest a, b;
  MD5String("abc", a);
  for (auto word : {&TMD5Digest::A, &TMD5Digest::B, &TMD5Digest::C, &TMD5Digest::D}) {
    b = a;
    b.*word ^= 1;
    EXPECT_FALSE(MD5Match(a, b));
  }
}

TEST(MD5, TextBytesAreHashedAsEightBitCharacters) {
  // A Windows-1252 text with bytes above 127 and an embedded zero.
  const std::string text("\xE9t\xE9\0x", 5);
  TMD5Digest fromString, fromBuffer;
  MD5String(text, fromString);
  const unsigned char raw[] = {0xE9, 't', 0xE9, 0, 'x'};
  MD5Buffer(raw, sizeof(raw), fromBuffer);
  EXPECT_TRUE(MD5Match(fromString, fromBuffer));
}

// Messages digested side by side give each the digest it has alone: any
// number of messages (lanes filled, partly filled, and those left over),
// lengths around the block and padding edges, every message different.
TEST(MD5, ManyMessagesAtOnceMatchOneAtATime) {
  for (std::size_t length : {0u, 1u, 25u, 55u, 56u, 57u, 63u, 64u, 65u, 96u, 119u, 120u, 128u, 200u}) {
    for (std::size_t count = 0; count <= 19; ++count) {
      std::vector<std::vector<std::uint8_t>> messages(count);
      std::vector<const std::uint8_t*> pointers;
      for (std::size_t m = 0; m < count; ++m) {
        for (std::size_t i = 0; i < length; ++i)
          messages[m].push_back(static_cast<std::uint8_t>(i * 31 + m * 17 + length));
        messages[m].push_back(0);  // room for a pointer at a zero length
        pointers.push_back(messages[m].data());
      }
      std::vector<TMD5Digest> got(count + 1);
      MD5Buffers(pointers.data(), count, length, got.data());
      for (std::size_t m = 0; m < count; ++m) {
        TMD5Digest expected;
        MD5Buffer(messages[m].data(), length, expected);
        ASSERT_EQ(MD5Print(got[m]), MD5Print(expected))
            << "length " << length << " count " << count << " message " << m;
      }
      // Nothing is written past the last digest.
      EXPECT_EQ(got[count], TMD5Digest{});
    }
  }
}

// Each way of digesting messages side by side, called directly (MD5Buffers
// takes only the widest one the processor has), gives every message the
// digest it has alone: every count from one lane to past two full groups,
// lengths around the 16-byte rows, the padding limit and the block edges,
// each message different and at its own alignment, in an allocation of its
// own exact size (the address sanitizer catches a read past either end).
// A path this processor lacks is skipped, never run.
class MD5LanePaths : public testing::TestWithParam<TMD5LanePath> {};

TEST_P(MD5LanePaths, EveryCountAndLengthMatchesOneAtATime) {
  if (!MD5LanePathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  constexpr std::size_t kLengths[] = {0,  1,  2,  15, 16, 17,  31,  47,  48,  55,
                                      56, 57, 63, 64, 65, 100, 119, 120, 128, 200};
  for (const std::size_t length : kLengths) {
    for (std::size_t count = 1; count <= 17; ++count) {
      std::vector<std::vector<std::uint8_t>> storage(count);
      std::vector<const std::uint8_t*> messages;
      for (std::size_t m = 0; m < count; ++m) {
        const std::size_t offset = m % 4;  // 0, 1, 2 and 3 bytes past an allocation's start
        storage[m].resize(offset + length);
        for (std::size_t i = 0; i < length; ++i)
          storage[m][offset + i] = static_cast<std::uint8_t>(i * 31 + m * 17 + length + 1);
        messages.push_back(storage[m].data() + offset);
      }
      std::vector<TMD5Digest> got(count + 1);
      const TMD5Digest untouched{1, 2, 3, 4};
      got[count] = untouched;
      MD5BuffersOnPath(GetParam(), messages.data(), count, length, got.data());
      for (std::size_t m = 0; m < count; ++m) {
        TMD5Digest expected;
        MD5Buffer(messages[m], length, expected);
        ASSERT_EQ(MD5Print(got[m]), MD5Print(expected))
            << "length " << length << " count " << count << " message " << m;
      }
      ASSERT_EQ(got[count], untouched) << "length " << length << " count " << count;
    }
  }
}

std::string LanePathName(const testing::TestParamInfo<TMD5LanePath>& Info) {
  constexpr const char* kNames[] = {"Scalar", "Sse2", "Avx2", "Avx512"};
  return kNames[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(MD5, MD5LanePaths,
                         testing::Values(TMD5LanePath::Scalar, TMD5LanePath::Sse2,
                                         TMD5LanePath::Avx2, TMD5LanePath::Avx512),
                         LanePathName);

}  // namespace
}  // namespace tarvel
