// The cipher operations of the engine object: Blowfish in CBC mode unless
// the application installed its own callbacks.

#include "engine/base/Cipher.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/base/Blowfish.h"
#include "engine/base/DataEngine.h"
#include "engine/base/KeptSchedules.h"

namespace tarvel {
namespace {

TBlowfishState& StateOf(void* Data) {
  assert(Data != nullptr);
  return *static_cast<TBlowfishState*>(Data);
}

// Each thread keeps its own (no lock); a state handed out is a copy, with
// its own chain.
thread_local TKeptSchedules tKeptSchedules;

}  // namespace

TKeptSchedules::~TKeptSchedules() {
  for (TEntry& entry : FEntries) Wipe(entry);
}

void TKeptSchedules::Wipe(TEntry& Entry) { WipeBytes(&Entry, sizeof(Entry)); }

void TKeptSchedules::Schedule(TBlowfishState& State, const void* Key, std::int32_t KeyLen) {
  const auto* key = static_cast<const std::uint8_t*>(Key);
  const std::int32_t length = key != nullptr && KeyLen > 0 ? KeyLen : 0;
  for (TEntry& entry : FEntries) {
    if (entry.Made && entry.KeyLength == length &&
        (length == 0 || std::memcmp(entry.Key, key, static_cast<std::size_t>(length)) == 0)) {
      State = entry.State;
      return;
    }
  }
  BlowfishInit(State, key, length, nullptr);
  if (length > kMaxKeptKey) return;
  TEntry& entry = FEntries[FNext];
  FNext = (FNext + 1) % kKept;
  Wipe(entry);
  if (length > 0) std::memcpy(entry.Key, key, static_cast<std::size_t>(length));
  entry.KeyLength = length;
  entry.State = State;
  entry.Made = true;
}

namespace {

// Before each state: its size, in a header that keeps the state aligned as
// the allocation is.
constexpr std::size_t kCryptoHeader = alignof(std::max_align_t);
static_assert(kCryptoHeader >= sizeof(std::size_t));

std::byte* BlockOf(const void* Data) {
  return const_cast<std::byte*>(static_cast<const std::byte*>(Data)) - kCryptoHeader;
}

}  // namespace

void* NewCryptoData(std::size_t Size) {
  auto* block = static_cast<std::byte*>(::operator new(kCryptoHeader + Size));
  std::memcpy(block, &Size, sizeof Size);
  std::memset(block + kCryptoHeader, 0, Size);
  return block + kCryptoHeader;
}

std::size_t CryptoDataSize(const void* Data) {
  std::size_t size = 0;
  std::memcpy(&size, BlockOf(Data), sizeof size);
  return size;
}

void FreeCryptoData(void*& Data) {
  if (Data == nullptr) return;
  std::byte* const block = BlockOf(Data);
  WipeBytes(block, kCryptoHeader + CryptoDataSize(Data));
  ::operator delete(block);
  Data = nullptr;
}

void WipeBytes(void* Bytes, std::size_t Size) { explicit_bzero(Bytes, Size); }

void TDataEngine::SetCryptoInitCallback(TClientData ClientData, pCryptoInitCallback Callback) {
  FCryptoInit = {ClientData, Callback};
}

void TDataEngine::SetEncryptBlockCallback(TClientData ClientData,
                                          pEncryptBlockCallback Callback) {
  FEncryptBlock = {ClientData, Callback};
}

void TDataEngine::SetDecryptBlockCallback(TClientData ClientData,
                                          pDecryptBlockCallback Callback) {
  FDecryptBlock = {ClientData, Callback};
}

void TDataEngine::SetCryptoResetCallback(TClientData ClientData, pCryptoResetCallback Callback) {
  FCryptoReset = {ClientData, Callback};
}

void TDataEngine::CryptoInit(const void* Key, std::int32_t KeyLen, void*& OutData,
                             std::int32_t& OutDataBytes) {
  if (FCryptoInit) {
    FCryptoInit.Callback_(FCryptoInit.ClientData, Key, KeyLen, OutData, OutDataBytes);
    return;
  }
  void* const block = NewCryptoData(sizeof(TBlowfishState));
  auto* state = new (block) TBlowfishState{};
  tKeptSchedules.Schedule(*state, Key, KeyLen);
  OutData = block;
  OutDataBytes = static_cast<std::int32_t>(sizeof(TBlowfishState));
}

void TDataEngine::EncryptBlock(void* Data, void* BlockBuffer) {
  if (FEncryptBlock) {
    FEncryptBlock.Callback_(FEncryptBlock.ClientData, Data, BlockBuffer);
    return;
  }
  BlowfishEncryptCBC(StateOf(Data), BlockBuffer, BlockBuffer);
}

void TDataEngine::DecryptBlock(void* Data, void* BlockBuffer) {
  if (FDecryptBlock) {
    FDecryptBlock.Callback_(FDecryptBlock.ClientData, Data, BlockBuffer);
    return;
  }
  BlowfishDecryptCBC(StateOf(Data), BlockBuffer, BlockBuffer);
}

void TDataEngine::CryptoReset(void* Data) {
  if (FCryptoReset) {
    FCryptoReset.Callback_(FCryptoReset.ClientData, Data);
    return;
  }
  BlowfishReset(StateOf(Data));
}

// Whole blocks from the start of the buffer are chained through one CBC
// run (the built-in cipher's without a trip per block through the callback
// check); a tail shorter than a block stays as it is. The chain is reset at
// the end, also when a block operation raises, so every buffer starts from
// the initial vector and needs no state beyond the key to be read back.
void TDataEngine::Encrypt(void* Data, void* Buffer, std::int32_t BufferSize) {
  auto* bytes = static_cast<std::uint8_t*>(Buffer);
  const std::int32_t blocks = BufferSize / kBlowfishBlockSize;
  try {
    if (!FEncryptBlock) {
      TBlowfishState& state = StateOf(Data);
      for (std::int32_t i = 0; i < blocks; ++i) {
        std::uint8_t* const block = bytes + static_cast<std::size_t>(i) * kBlowfishBlockSize;
        BlowfishEncryptCBC(state, block, block);
      }
    } else {
      for (std::int32_t i = 0; i < blocks; ++i)
        EncryptBlock(Data, bytes + static_cast<std::size_t>(i) * kBlowfishBlockSize);
    }
  } catch (...) {
    CryptoReset(Data);
    throw;
  }
  CryptoReset(Data);
}

void TDataEngine::Decrypt(void* Data, void* Buffer, std::int32_t BufferSize) {
  auto* bytes = static_cast<std::uint8_t*>(Buffer);
  const std::int32_t blocks = BufferSize / kBlowfishBlockSize;
  try {
    if (!FDecryptBlock) {
      TBlowfishState& state = StateOf(Data);
      for (std::int32_t i = 0; i < blocks; ++i) {
        std::uint8_t* const block = bytes + static_cast<std::size_t>(i) * kBlowfishBlockSize;
        BlowfishDecryptCBC(state, block, block);
      }
    } else {
      for (std::int32_t i = 0; i < blocks; ++i)
        DecryptBlock(Data, bytes + static_cast<std::size_t>(i) * kBlowfishBlockSize);
    }
  } catch (...) {
    CryptoReset(Data);
    throw;
  }
  CryptoReset(Data);
}

// The parts are taken from the last to the first: a part's first block
// chains from the cipher block before it, which an earlier part may hold
// and must still hold as cipher text then. So the parts come in ascending
// order and do not share a block: a block of two parts would be deciphered
// twice.
void TDataEngine::DecryptParts(void* Data, void* Buffer, std::int32_t BufferSize,
                               std::span<const TCipherPart> Parts) {
  assert(std::adjacent_find(Parts.begin(), Parts.end(),
                            [](const TCipherPart& A, const TCipherPart& B) {
                              return A.Size > 0 && B.Size > 0 &&
                                     (A.Offset + A.Size + kBlowfishBlockSize - 1) /
                                             kBlowfishBlockSize >
                                         B.Offset / kBlowfishBlockSize;
                            }) == Parts.end());
  if (FDecryptBlock) {
    Decrypt(Data, Buffer, BufferSize);
    return;
  }
  auto* bytes = static_cast<std::uint8_t*>(Buffer);
  const std::int64_t blocks = BufferSize / kBlowfishBlockSize;
  TBlowfishState& state = StateOf(Data);
  for (auto part = Parts.rbegin(); part != Parts.rend(); ++part) {
    if (part->Size <= 0) continue;
    const std::int64_t first = std::max<std::int64_t>(part->Offset, 0) / kBlowfishBlockSize;
    const std::int64_t end =
        std::min<std::int64_t>((static_cast<std::int64_t>(part->Offset) + part->Size +
                                kBlowfishBlockSize - 1) / kBlowfishBlockSize,
                               blocks);
    if (first >= end) continue;
    if (first == 0) std::memcpy(state.Chain, state.InitVector, kBlowfishBlockSize);
    else std::memcpy(state.Chain, bytes + (first - 1) * kBlowfishBlockSize, kBlowfishBlockSize);
    for (std::int64_t i = first; i < end; ++i) {
      std::uint8_t* const block = bytes + i * kBlowfishBlockSize;
      BlowfishDecryptCBC(state, block, block);
    }
  }
  BlowfishReset(state);
}

}  // namespace tarvel
