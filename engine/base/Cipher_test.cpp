#include "engine/base/Cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "engine/base/Blowfish.h"
#include "engine/base/DataEngine.h"
#include "engine/base/KeptSchedules.h"

namespace tarvel {
namespace {

struct CipherFixture : testing::Test {
  TDataEngine Engine;
  void* State = nullptr;

  void SetUp() override {
    const std::uint8_t key[16] = {0x5E, 0x11, 0xA0, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::int32_t bytes = 0;
    Engine.CryptoInit(key, 16, State, bytes);
    ASSERT_EQ(bytes, 4184);
  }
  void TearDown() override { FreeCryptoData(State); }

  static std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return v;
  }
};

TEST_F(CipherFixture, StateStartsWithZeroVectorsAndTheKeySchedule) {
  const auto* s = static_cast<const TBlowfishState*>(State);
  const std::uint8_t zero[8] = {};
  EXPECT_EQ(0, std::memcmp(s->InitVector, zero, 8));
  EXPECT_EQ(0, std::memcmp(s->Chain, zero, 8));
  TBlowfishState expected;
  const std::uint8_t key[16] = {0x5E, 0x11, 0xA0, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  BlowfishInit(expected, key, 16, nullptr);
  EXPECT_EQ(0, std::memcmp(s, &expected, sizeof expected));
}

TEST_F(CipherFixture, WholeBlocksAreChainedAndTheTailIsLeftAsItIs) {
  for (std::int32_t size : {0, 7, 8, 13, 16, 64, 67}) {
    SCOPED_TRACE(size);
    const auto plain = Bytes(static_cast<std::size_t>(size));
    auto data = plain;
    Engine.Encrypt(State, data.data(), size);
    const std::size_t whole = static_cast<std::size_t>(size / 8 * 8);
    // The tail is untouched; every whole block changed.
    EXPECT_TRUE(std::equal(data.begin() + whole, data.end(), plain.begin() + whole));
    for (std::size_t b = 0; b < whole; b += 8) {
      EXPECT_NE(0, std::memcmp(&data[b], &plain[b], 8)) << b;
    }
    // Blowfish CBC from the zero vector, block by block.
    TBlowfishState reference = *static_cast<TBlowfishState*>(State);
    auto expected = plain;
    for (std::size_t b = 0; b < whole; b += 8) BlowfishEncryptCBC(reference, &expected[b], &expected[b]);
    EXPECT_EQ(data, expected);

    Engine.Decrypt(State, data.data(), size);
    EXPECT_EQ(data, plain);
  }
}

TEST_F(CipherFixture, EveryBufferStartsANewChain) {
  std::vector<std::uint8_t> a(16, 0x41), b(16, 0x41);
  Engine.Encrypt(State, a.data(), 16);
  Engine.Encrypt(State, b.data(), 16);
  EXPECT_EQ(a, b);
  // Within one buffer equal plain blocks give different cipher blocks.
  EXPECT_NE(0, std::memcmp(a.data(), a.data() + 8, 8));
}

// Each part must read as the whole buffer's decipherment reads there; parts
// that touch take their chain from cipher text an earlier part holds.
TEST_F(CipherFixture, PartsDecipherAsTheWholeBufferDoes) {
  struct Case {
    const char* Name;
    std::vector<TCipherPart> Parts;
  };
  const Case cases[] = {
      {"first block", {{0, 8}}},
      {"a middle block", {{40, 8}}},
      {"the last block", {{120, 8}}},
      {"two apart", {{0, 24}, {96, 16}}},
      {"adjacent", {{0, 64}, {64, 8}}},
      {"unaligned, widened to blocks", {{3, 6}, {61, 2}}},
      {"past the last whole block", {{112, 40}}},
  };
  const auto plain = Bytes(131);
  auto cipher = plain;
  Engine.Encrypt(State, cipher.data(), 131);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto data = cipher;
    Engine.DecryptParts(State, data.data(), 131, c.Parts);
    for (const TCipherPart& part : c.Parts) {
      const std::size_t from = static_cast<std::size_t>(part.Offset);
      const std::size_t to = std::min<std::size_t>(from + part.Size, 128);
      EXPECT_TRUE(std::equal(data.begin() + from, data.begin() + to, plain.begin() + from))
          << part.Offset;
    }
    // The tail was never enciphered and stays as it is.
    EXPECT_TRUE(std::equal(data.begin() + 128, data.end(), plain.begin() + 128));
    // The chain starts again from the vector afterwards.
    auto again = cipher;
    Engine.Decrypt(State, again.data(), 131);
    EXPECT_EQ(again, plain);
  }
}

struct CallbackLog {
  int Encrypts = 0, Decrypts = 0, Resets = 0;
  int RaiseAt = -1;
};

bool CountEncrypt(TClientData d, void*, void* block) {
  auto* log = static_cast<CallbackLog*>(d);
  if (log->Encrypts++ == log->RaiseAt) throw std::runtime_error("block failed");
  static_cast<std::uint8_t*>(block)[0] ^= 0xFF;
  return true;
}
bool CountDecrypt(TClientData d, void*, void* block) {
  static_cast<CallbackLog*>(d)->Decrypts++;
  static_cast<std::uint8_t*>(block)[0] ^= 0xFF;
  return true;
}
bool CountReset(TClientData d, void*) {
  static_cast<CallbackLog*>(d)->Resets++;
  return true;
}
bool FakeInit(TClientData, const void*, std::int32_t KeyLen, void*& out, std::int32_t& bytes) {
  out = NewCryptoData(3);
  bytes = 3 + KeyLen;
  return true;
}

TEST_F(CipherFixture, CallbacksReplaceTheCipherAndResetRunsAfterARaise) {
  CallbackLog log;
  Engine.SetEncryptBlockCallback(&log, CountEncrypt);
  Engine.SetDecryptBlockCallback(&log, CountDecrypt);
  Engine.SetCryptoResetCallback(&log, CountReset);
  Engine.SetCryptoInitCallback(nullptr, FakeInit);

  void* data = nullptr;
  std::int32_t bytes = 0;
  Engine.CryptoInit("k", 1, data, bytes);
  EXPECT_EQ(bytes, 4);
  // What is wiped at the end is what the callback made, not what it says.
  EXPECT_EQ(CryptoDataSize(data), 3u);

  auto buf = Bytes(20);
  Engine.Encrypt(data, buf.data(), 20);
  EXPECT_EQ(log.Encrypts, 2);
  EXPECT_EQ(log.Resets, 1);
  Engine.Decrypt(data, buf.data(), 20);
  EXPECT_EQ(log.Decrypts, 2);
  EXPECT_EQ(log.Resets, 2);
  EXPECT_EQ(buf, Bytes(20));

  // Parts through callbacks: their chain is their own, so every block is
  // deciphered.
  Engine.Encrypt(data, buf.data(), 20);
  const TCipherPart part[] = {{8, 8}};
  Engine.DecryptParts(data, buf.data(), 20, part);
  EXPECT_EQ(log.Decrypts, 4);
  EXPECT_EQ(log.Resets, 4);
  EXPECT_EQ(buf, Bytes(20));

  log.RaiseAt = 5;  // the second block of the next buffer
  EXPECT_THROW(Engine.Encrypt(data, buf.data(), 24), std::runtime_error);
  EXPECT_EQ(log.Resets, 5);
  FreeCryptoData(data);
  EXPECT_EQ(data, nullptr);
}

// A state records the size it was made with, so that freeing it wipes all
// of it: the built-in cipher's whole schedule, and any size a callback asks
// for. Every byte is the caller's to use (the sanitized build checks the
// writes below).
TEST_F(CipherFixture, StatesRecordTheSizeTheyWereMadeWith) {
  EXPECT_EQ(CryptoDataSize(State), sizeof(TBlowfishState));
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17},
                                 sizeof(TBlowfishState), std::size_t{100000}}) {
    SCOPED_TRACE(size);
    void* data = NewCryptoData(size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(CryptoDataSize(data), size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignof(std::max_align_t), 0u);
    auto* bytes = static_cast<std::uint8_t*>(data);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; }));
    std::memset(data, 0x5A, size);
    EXPECT_EQ(CryptoDataSize(data), size);
    FreeCryptoData(data);
    EXPECT_EQ(data, nullptr);
  }
  void* none = nullptr;
  FreeCryptoData(none);
  EXPECT_EQ(none, nullptr);
}

TEST(CipherWipe, ZeroesTheRangeAndNothingElse) {
  std::uint8_t buffer[64];
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
    SCOPED_TRACE(size);
    std::memset(buffer, 0xAA, sizeof buffer);
    WipeBytes(buffer + 8, size);
    for (std::size_t i = 0; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], i >= 8 && i < 8 + size ? 0 : 0xAA) << i;
  }
}

// Each thread keeps the schedules of its last keys: a kept one must serve
// only its own key bytes (not a key of the same length, not a prefix, not a
// longer key that starts alike), and each state handed out is the caller's
// own.
TEST(CipherKeySchedules, KeysTakenInTurnEachGetTheirOwnSchedule) {
  const std::uint8_t a[16] = {0x5E, 0x11, 0xA0, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::uint8_t b[16];
  std::memcpy(b, a, 16);
  b[15] ^= 0x80;
  std::uint8_t longKey[100];
  for (int i = 0; i < 100; ++i) longKey[i] = static_cast<std::uint8_t>(i * 13 + 5);
  struct TKey {
    const char* Name;
    const std::uint8_t* Bytes;
    std::int32_t Length;
  };
  const TKey keys[] = {
      {"a", a, 16},
      {"b (a's length, last byte differs)", b, 16},
      {"a", a, 16},
      {"a's first 15 bytes", a, 15},
      {"b", b, 16},
      {"no key", nullptr, 0},
      {"a", a, 16},
      {"a", a, 16},
      {"no key (length 0)", a, 0},
      {"a's first 15 bytes", a, 15},
      {"b", b, 16},
      {"a", a, 16},
      {"a key longer than a kept one", longKey, 100},
      {"a", a, 16},
      {"a key longer than a kept one", longKey, 100},
  };
  TDataEngine engine;
  for (const TKey& key : keys) {
    SCOPED_TRACE(key.Name);
    void* data = nullptr;
    std::int32_t bytes = 0;
    engine.CryptoInit(key.Bytes, key.Length, data, bytes);
    TBlowfishState expected;
    BlowfishInit(expected, key.Bytes, key.Length, nullptr);
    EXPECT_EQ(0, std::memcmp(data, &expected, sizeof expected));
    // A block through the state moves its chain on; the next state of the
    // same key starts from the zero vector all the same.
    std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    engine.EncryptBlock(data, block);
    FreeCryptoData(data);
  }
}

// A kept schedule deciphers what its key does: no key byte or schedule may
// stay in the cache's memory once another key took its place or the cache
// is gone. The cache lives in storage of the test's own, read after the
// cache's end (nothing freed is read).
TEST(CipherKeySchedules, ReplacedAndDroppedKeysAndSchedulesAreWiped) {
  const std::uint8_t a[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                              0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xA0};
  const std::uint8_t b[16] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
                              0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xB0};
  // Shorter than a: what a's entry held past its bytes must go too.
  const std::uint8_t c[4] = {0xC1, 0xC2, 0xC3, 0xC4};
  alignas(TKeptSchedules) std::uint8_t storage[sizeof(TKeptSchedules)];
  auto holds = [&](const void* Bytes, std::size_t Size) {
    const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
    return std::search(storage, storage + sizeof storage, bytes, bytes + Size) !=
           storage + sizeof storage;
  };
  auto* kept = new (storage) TKeptSchedules;
  TBlowfishState stateA, stateB, stateC;
  kept->Schedule(stateA, a, 16);
  kept->Schedule(stateB, b, 16);
  ASSERT_TRUE(holds(a, 16));
  ASSERT_TRUE(holds(stateA.P, sizeof stateA.P));

  kept->Schedule(stateC, c, 4);  // takes a's entry
  EXPECT_FALSE(holds(a + 4, 12));
  EXPECT_FALSE(holds(stateA.P, sizeof stateA.P));
  EXPECT_TRUE(holds(b, 16));
  EXPECT_TRUE(holds(stateC.P, sizeof stateC.P));

  kept->~TKeptSchedules();
  EXPECT_FALSE(holds(b, 16));
  EXPECT_FALSE(holds(c, 4));
  EXPECT_FALSE(holds(stateB.P, sizeof stateB.P));
  EXPECT_FALSE(holds(stateB.S[0], sizeof stateB.S[0]));
  EXPECT_FALSE(holds(stateC.P, sizeof stateC.P));
  EXPECT_FALSE(holds(stateC.S[3], sizeof stateC.S[3]));
}

}  // namespace
}  // namespace tarvel
