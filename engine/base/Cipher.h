#pragma once
// Ownership helper for the cipher states that TDataEngine::CryptoInit hands
// out (the operations themselves are members of TDataEngine), and the
// byte range a partial decipherment asks for.
//
// A cipher state is a heap block that NewCryptoData makes: its size is
// recorded just before it, so that FreeCryptoData can wipe all of it (a
// key schedule is as secret as the key it comes from) before giving it
// back, whoever made it. An installed crypto-init callback must make the
// state it returns with NewCryptoData, since every owner frees states with
// FreeCryptoData; the byte count it reports is not what is wiped.

#include <cstddef>
#include <cstdint>

namespace tarvel {

// Bytes [Offset, Offset + Size) of a buffer enciphered as one unit (see
// TDataEngine::DecryptParts).
struct TCipherPart {
  std::int32_t Offset = 0;
  std::int32_t Size = 0;
};

// A cipher state of Size bytes, zeroed, aligned for any type.
void* NewCryptoData(std::size_t Size);

// The size NewCryptoData made Data with.
std::size_t CryptoDataSize(const void* Data);

// Wipes and frees a cipher state made by NewCryptoData (by CryptoInit or its
// callback) and sets Data to null; a null Data is allowed and does nothing.
void FreeCryptoData(void*& Data);

// Zeroes Size bytes at Bytes with stores the compiler keeps even when the
// bytes are not read again (memory about to be freed or left behind).
void WipeBytes(void* Bytes, std::size_t Size);

}  // namespace tarvel
