/*
 * Turns a key into round tables and runs 8-byte blocks through them, singly or chained.
 * BlowfishInit builds P and S by running EncipherHalves on the very tables it is rewriting; the
 * block routines here then only read them. The single-block pair converts bytes to two 32-bit
 * halves around the rounds, and the CBC pair adds the XOR with Chain, the one field that moves
 * from block to block. A state must be initialised before any other call, and its chain put back
 * to the start before a run of blocks is read back.
 */
#include "engine/base/Blowfish.h"

#include <cstring>

#include "engine/base/BlowfishTables.h"

namespace tarvel {
namespace {

// Each byte is widened to 32 unsigned bits before its shift, since a plain byte would promote to
// signed int and 0x80 << 24 does not fit there. Bytes 01 02 03 04 give 0x01020304 on any host, at
// any alignment.
std::uint32_t LoadBE(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void StoreBE(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Inlined also where the optimiser would not (a sanitised build): a call
// per round cost more than the round.
[[gnu::always_inline]] inline std::uint32_t F(const TBlowfishState& s, std::uint32_t x) {
  // x = 0x01020304 picks S[0][1], S[1][2], S[2][3] and S[3][4]. The sums wrap modulo 2^32, and the
  // order add, XOR, add is part of the cipher.
  return ((s.S[0][x >> 24] + s.S[1][(x >> 16) & 0xFF]) ^ s.S[2][(x >> 8) & 0xFF]) +
         s.S[3][x & 0xFF];
}

// The rounds have no branch of their own: a fuzzing build's coverage
// tracing of them found nothing and, tracing the sanitizer's check of each
// S-box address, took more time than the rounds (the checks themselves
// stay).
#if defined(__clang__)
#define TARVEL_ROUNDS_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define TARVEL_ROUNDS_UNTRACED
#endif

// The 16 rounds written out: the rounds alternate between the halves, each
// XORing F of the other half and the next P entry into one.
TARVEL_ROUNDS_UNTRACED void EncipherHalves(const TBlowfishState& s, std::uint32_t& l, std::uint32_t& r) {
  const std::uint32_t* const p = s.P;
  std::uint32_t a = l ^ p[0];
  std::uint32_t b = r;
  b ^= F(s, a) ^ p[1];
  a ^= F(s, b) ^ p[2];
  b ^= F(s, a) ^ p[3];
  a ^= F(s, b) ^ p[4];
  b ^= F(s, a) ^ p[5];
  a ^= F(s, b) ^ p[6];
  b ^= F(s, a) ^ p[7];
  a ^= F(s, b) ^ p[8];
  b ^= F(s, a) ^ p[9];
  a ^= F(s, b) ^ p[10];
  b ^= F(s, a) ^ p[11];
  a ^= F(s, b) ^ p[12];
  b ^= F(s, a) ^ p[13];
  a ^= F(s, b) ^ p[14];
  b ^= F(s, a) ^ p[15];
  a ^= F(s, b) ^ p[16];
  // No F here: p[17] only masks the half that leaves as l. Storing b in l and a in r is what lets
  // DecipherHalves start from the same positions.
  b ^= p[17];
  l = b;
  r = a;
}

// The same rounds with P taken from 17 down to 0. Each step XORs in the value that enciphering
// XORed in, which cancels it, so F itself needs no inverse.
TARVEL_ROUNDS_UNTRACED void DecipherHalves(const TBlowfishState& s, std::uint32_t& l, std::uint32_t& r) {
  const std::uint32_t* const p = s.P;
  std::uint32_t a = l ^ p[17];
  std::uint32_t b = r;
  b ^= F(s, a) ^ p[16];
  a ^= F(s, b) ^ p[15];
  b ^= F(s, a) ^ p[14];
  a ^= F(s, b) ^ p[13];
  b ^= F(s, a) ^ p[12];
  a ^= F(s, b) ^ p[11];
  b ^= F(s, a) ^ p[10];
  a ^= F(s, b) ^ p[9];
  b ^= F(s, a) ^ p[8];
  a ^= F(s, b) ^ p[7];
  b ^= F(s, a) ^ p[6];
  a ^= F(s, b) ^ p[5];
  b ^= F(s, a) ^ p[4];
  a ^= F(s, b) ^ p[3];
  b ^= F(s, a) ^ p[2];
  a ^= F(s, b) ^ p[1];
  b ^= p[0];
  l = b;
  r = a;
}

// XORs the 8 bytes of Mask into Block.
void XorBlock(std::uint8_t* Block, const std::uint8_t* Mask) {
  // Copying through locals avoids any alignment demand on the buffers; XOR works bit by bit, so
  // host byte order does not matter.
  std::uint64_t block, mask;
  std::memcpy(&block, Block, sizeof block);
  std::memcpy(&mask, Mask, sizeof mask);
  block ^= mask;
  std::memcpy(Block, &block, sizeof block);
}

}  // namespace

void BlowfishInit(TBlowfishState& State, const void* Key, std::int32_t KeyLen,
                  const void* InitVector) {
  std::memcpy(State.P, kBlowfishInitP, sizeof State.P);
  std::memcpy(State.S, kBlowfishInitS, sizeof State.S);

  const auto* key = static_cast<const std::uint8_t*>(Key);
  if (key != nullptr && KeyLen > 0) {
    // k runs on from one P entry to the next. A 3-byte key A B C gives ABCA, then BCAB; a 16-byte
    // key starts again at the fifth entry.
    std::int32_t k = 0;
    for (auto& p : State.P) {
      std::uint32_t data = 0;
      for (int b = 0; b < 4; ++b) {
        data = (data << 8) | key[k];
        if (++k >= KeyLen) k = 0;
      }
      p ^= data;
    }
  }

  // l and r carry over from each encipherment to the next, and from P into the S-boxes, while each
  // call already uses the entries replaced so far. The 9 + 4 * 128 = 521 calls therefore depend on
  // this exact order.
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < kBlowfishRounds + 2; i += 2) {
    EncipherHalves(State, l, r);
    State.P[i] = l;
    State.P[i + 1] = r;
  }
  for (auto& box : State.S) {
    for (int i = 0; i < 256; i += 2) {
      EncipherHalves(State, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }

  if (InitVector != nullptr) {
    std::memcpy(State.InitVector, InitVector, kBlowfishBlockSize);
  } else {
    std::memset(State.InitVector, 0, kBlowfishBlockSize);
  }
  std::memcpy(State.Chain, State.InitVector, kBlowfishBlockSize);
}

void BlowfishEncipher(const TBlowfishState& State, const void* InBlock, void* OutBlock) {
  const auto* in = static_cast<const std::uint8_t*>(InBlock);
  auto* out = static_cast<std::uint8_t*>(OutBlock);
  // Both halves are loaded before anything is stored, which is what allows InBlock and OutBlock to
  // be the same buffer.
  std::uint32_t l = LoadBE(in), r = LoadBE(in + 4);
  EncipherHalves(State, l, r);
  StoreBE(out, l);
  StoreBE(out + 4, r);
}

void BlowfishDecipher(const TBlowfishState& State, const void* InBlock, void* OutBlock) {
  const auto* in = static_cast<const std::uint8_t*>(InBlock);
  auto* out = static_cast<std::uint8_t*>(OutBlock);
  std::uint32_t l = LoadBE(in), r = LoadBE(in + 4);
  DecipherHalves(State, l, r);
  StoreBE(out, l);
  StoreBE(out + 4, r);
}

void BlowfishEncryptCBC(TBlowfishState& State, const void* InBlock, void* OutBlock) {
  std::uint8_t block[kBlowfishBlockSize];
  std::memcpy(block, InBlock, kBlowfishBlockSize);
  XorBlock(block, State.Chain);
  BlowfishEncipher(State, block, block);
  std::memcpy(State.Chain, block, kBlowfishBlockSize);
  std::memcpy(OutBlock, block, kBlowfishBlockSize);
}

void BlowfishDecryptCBC(TBlowfishState& State, const void* InBlock, void* OutBlock) {
  std::uint8_t cipher[kBlowfishBlockSize];
  std::uint8_t block[kBlowfishBlockSize];
  // Deciphering in place overwrites the input, so the cipher block is kept aside to become the
  // next chaining value.
  std::memcpy(cipher, InBlock, kBlowfishBlockSize);
  BlowfishDecipher(State, cipher, block);
  XorBlock(block, State.Chain);
  std::memcpy(State.Chain, cipher, kBlowfishBlockSize);
  std::memcpy(OutBlock, block, kBlowfishBlockSize);
}

// P and S stay as they are, so a new chain costs no new key schedule.
void BlowfishReset(TBlowfishState& State) {
  std::memcpy(State.Chain, State.InitVector, kBlowfishBlockSize);
}

}  // namespace tarvel
