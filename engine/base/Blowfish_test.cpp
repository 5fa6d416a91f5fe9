/*
 * Checks the Blowfish routines against published vectors, against the openssl command and against
 * their own inverse. The fixed vectors pin down byte order and key schedule, which a round trip
 * alone would not, since an error made alike in both directions cancels out. The CBC tests
 * encipher in place, and those that read the data back reset the state first. The openssl
 * comparison needs an external program and a writable directory, and skips itself when the command
 * fails.
 */
#include "engine/base/Blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel {
namespace {

// Testing i + 1 < size keeps an empty string from underflowing and drops an odd last digit.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Digits are upper case, high half of the byte first, because results are compared as text with
// the expected strings.
std::string ToHex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Published Blowfish test vectors (E. Young's set; 8-byte keys).
struct EcbCase {
  const char* Key;
  const char* Plain;
  const char* Cipher;
};

const EcbCase kEcbCases[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
};

TEST(Blowfish, PublishedVectorsEncipherAndDecipher) {
  for (const auto& c : kEcbCases) {
    SCOPED_TRACE(c.Key);
    auto key = FromHex(c.Key);
    auto plain = FromHex(c.Plain);
    TBlowfishState state;
    BlowfishInit(state, key.data(), static_cast<std::int32_t>(key.size()), nullptr);
    std::uint8_t out[8];
    BlowfishEncipher(state, plain.data(), out);
    EXPECT_EQ(ToHex(out, 8), c.Cipher);
    // Input and output are the same buffer here, so this also covers deciphering in place.
    BlowfishDecipher(state, out, out);
    EXPECT_EQ(ToHex(out, 8), c.Plain);
  }
}

// The published CBC vector: 16-byte key, initial vector FEDCBA9876543210.
TEST(Blowfish, PublishedCbcVectorWithInitialVector) {
  auto key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  auto iv = FromHex("FEDCBA9876543210");
  // The text has 28 characters; the other 4 bytes of the array are zero. They fill the fourth
  // block and also end the string that is compared after deciphering.
  std::uint8_t data[32] = "7654321 Now is the time for ";
  TBlowfishState state;
  BlowfishInit(state, key.data(), 16, iv.data());
  for (int i = 0; i < 32; i += 8) BlowfishEncryptCBC(state, data + i, data + i);
  EXPECT_EQ(ToHex(data, 32),
            "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

  // Chain now holds the last cipher block. Without the reset the first block would decipher
  // wrongly, while the later ones would still come out right, as each chains from the cipher block
  // before it.
  BlowfishReset(state);
  for (int i = 0; i < 32; i += 8) BlowfishDecryptCBC(state, data + i, data + i);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "7654321 Now is the time for ");
}

TEST(Blowfish, KeyBytesWrapCyclically) {
  // A key of 4 bytes repeated is the same key as those 4 bytes alone, since
  // the schedule takes key bytes cyclically.
  const std::uint8_t shortKey[4] = {1, 2, 3, 4};
  const std::uint8_t longKey[8] = {1, 2, 3, 4, 1, 2, 3, 4};
  TBlowfishState a, b;
  BlowfishInit(a, shortKey, 4, nullptr);
  BlowfishInit(b, longKey, 8, nullptr);
  // Comparing raw bytes works because the struct has no padding (8 + 8 + 4096 + 72 = 4184) and
  // BlowfishInit writes every field.
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

// Only the round trip is checked, with no expected cipher text: a null key of length 0 must still
// produce a working schedule.
TEST(Blowfish, EmptyKeyIsAcceptedAndUsable) {
  TBlowfishState a;
  BlowfishInit(a, nullptr, 0, nullptr);
  std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BlowfishEncryptCBC(a, block, block);
  BlowfishReset(a);
  BlowfishDecryptCBC(a, block, block);
  const std::uint8_t expect[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, std::memcmp(block, expect, 8));
}

TEST(Blowfish, CbcChainsEqualBlocksToDifferentCipherBlocks) {
  const std::uint8_t key[16] = {9, 8, 7};
  TBlowfishState state;
  BlowfishInit(state, key, 16, nullptr);
  std::uint8_t data[16] = {};
  BlowfishEncryptCBC(state, data, data);
  BlowfishEncryptCBC(state, data + 8, data + 8);
  // Both plain blocks are zero, but the second is XORed with the first cipher block before it is
  // enciphered.
  EXPECT_NE(0, std::memcmp(data, data + 8, 8));
  // Without a chain (initial vector zero, reset) the first block is the
  // plain block enciphered.
  std::uint8_t zero[8] = {};
  // BlowfishEncipher does not look at Chain, so the two chained blocks above do not affect this
  // result.
  BlowfishEncipher(state, zero, zero);
  EXPECT_EQ(0, std::memcmp(zero, data, 8));
}

// A whole buffer chained with a zero starting vector equals the reference
// implementation of OpenSSL (its Blowfish lives in the legacy provider).
// Skipped when openssl or its legacy provider is not available.
TEST(Blowfish, CbcBufferMatchesOpenSsl) {
  namespace fs = std::filesystem;
  const char* tmpRoot = std::getenv("TARVEL_TEST_TMP");
  // The random suffix keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::path(tmpRoot ? tmpRoot : "/tmp") /
                 ("blowfish_openssl_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // The destructor removes the directory on every return from the test, including the skip and a
  // failed ASSERT. The error_code overload reports a failed removal without throwing.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } cleanup{dir};

  // A fixed seed gives the same key and data in each run, so a mismatch can be reproduced.
  std::mt19937 rng(42);
  // 4160 bytes are 520 whole blocks; with -nopad openssl accepts only a multiple of the block
  // size.
  std::vector<std::uint8_t> key(16), plain(4096 + 64);
  for (auto& b : key) b = static_cast<std::uint8_t>(rng());
  for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
  {
    // The enclosing braces close the stream, so the data is flushed before openssl opens the file.
    std::ofstream f(dir / "plain.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  }
  // openssl fills the short -iv 0 up with zeros, which matches the null InitVector below. The
  // 16-byte key has the length bf-cbc uses by default, and -nopad keeps the output as long as the
  // input.
  std::string cmd = "openssl enc -bf-cbc -nopad -iv 0 -K " + ToHex(key.data(), key.size()) +
                    " -provider legacy -provider default -in '" + (dir / "plain.bin").string() +
                    "' -out '" + (dir / "cipher.bin").string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl with the legacy provider is not available";
  std::vector<std::uint8_t> expected;
  os::ReadWholeFile((dir / "cipher.bin").string(), expected, os::DefaultFileSystem());
  // ASSERT ends the test here, as a short or unread cipher file would make the comparison below
  // meaningless.
  ASSERT_EQ(expected.size(), plain.size());

  TBlowfishState state;
  BlowfishInit(state, key.data(), 16, nullptr);
  std::vector<std::uint8_t> data = plain;
  for (std::size_t i = 0; i < data.size(); i += 8) BlowfishEncryptCBC(state, &data[i], &data[i]);
  EXPECT_EQ(data, expected);

  BlowfishReset(state);
  for (std::size_t i = 0; i < data.size(); i += 8) BlowfishDecryptCBC(state, &data[i], &data[i]);
  EXPECT_EQ(data, plain);
}

}  // namespace
}  // namespace tarvel
