#pragma once
// Blowfish block cipher (64-bit blocks, 16 rounds) with cipher-block chaining.
//
// Enciphers the units of encrypted tables, the client/server transport and
// the server configuration file. Blocks are read and written as two
// big-endian 32-bit halves, left half first, so results agree with every
// other standard Blowfish implementation.
//
// Threads: a state carries the chaining value; one state must not be used
// by two threads at once (its owner serialises its use). The routines keep
// no other state.

#include <cstddef>
#include <cstdint>

namespace tarvel {

constexpr int kBlowfishBlockSize = 8;
constexpr int kBlowfishRounds = 16;

// Cipher state, 4,184 bytes, as CryptoInit hands it out:
//
//   offset  size   content
//   0       8      initial vector (8 zero bytes as the engine makes it)
//   8       8      chaining value (the previous cipher block)
//   16      4096   the four S-boxes, 256 32-bit entries each, in order
//   4112    72     the P-array, 18 32-bit entries
//
// The state lives only in memory; entries are in native byte order.
struct TBlowfishState {
  std::uint8_t InitVector[kBlowfishBlockSize];
  std::uint8_t Chain[kBlowfishBlockSize];
  std::uint32_t S[4][256];
  std::uint32_t P[kBlowfishRounds + 2];
};
static_assert(sizeof(TBlowfishState) == 4184);
static_assert(offsetof(TBlowfishState, S) == 16);
static_assert(offsetof(TBlowfishState, P) == 4112);

// The Blowfish key schedule on State with KeyLen bytes of Key (the standard
// schedule: key bytes are taken cyclically, so keys beyond 72 bytes add
// nothing). A null Key or a KeyLen of 0 or less keys with no bytes at all
// (the starting tables are used unchanged before the schedule's
// encipherings). The initial vector and the chaining value are set from the
// 8 bytes of InitVector, or to zero when InitVector is null.
void BlowfishInit(TBlowfishState& State, const void* Key, std::int32_t KeyLen,
                  const void* InitVector);

// One 8-byte block through the 16 rounds. InBlock and OutBlock may be the
// same buffer.
void BlowfishEncipher(const TBlowfishState& State, const void* InBlock, void* OutBlock);
void BlowfishDecipher(const TBlowfishState& State, const void* InBlock, void* OutBlock);

// CBC: the block XOR the chaining value is enciphered; the result is the
// output and the new chaining value. InBlock may equal OutBlock.
void BlowfishEncryptCBC(TBlowfishState& State, const void* InBlock, void* OutBlock);
// CBC: the cipher block is deciphered and XORed with the chaining value; the
// cipher block becomes the new chaining value. InBlock may equal OutBlock.
void BlowfishDecryptCBC(TBlowfishState& State, const void* InBlock, void* OutBlock);

// The chaining value becomes the initial vector again.
void BlowfishReset(TBlowfishState& State);

}  // namespace tarvel
