#pragma once
// Ownership helper for the cipher states that TDataEngine::CryptoInit hands
// out (the operations themselves are members of TDataEngine), and the
// byte range a partial decipherment asks for.
//
// A cipher state is a heap block of bytes allocated with
// `new std::uint8_t[]`. An installed crypto-init callback must allocate the
// state it returns the same way, since every owner frees states with
// FreeCryptoData.

#include <cstdint>

namespace tarvel {

// Bytes [Offset, Offset + Size) of a buffer enciphered as one unit (see
// TDataEngine::DecryptParts).
struct TCipherPart {
  std::int32_t Offset = 0;
  std::int32_t Size = 0;
};

// Frees a cipher state made by CryptoInit and sets Data to null; a null
// Data is allowed and does nothing.
void FreeCryptoData(void*& Data);

}  // namespace tarvel
