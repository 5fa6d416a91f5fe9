#include "engine/base/DataBitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarvel {

namespace {

constexpr std::uint32_t kFullWord = 0xFFFFFFFFu;

// Position (0..31) of the k-th lowest set bit of word (k from 1).
// REQUIRES: popcount(word) >= k.
int NthLowestSetBit(std::uint32_t word, std::int32_t k) {
  for (std::int32_t i = 1; i < k; ++i) word &= word - 1;
  return std::countr_zero(word);
}

// Position (0..31) of the k-th highest set bit of word (k from 1).
// REQUIRES: popcount(word) >= k.
int NthHighestSetBit(std::uint32_t word, std::int32_t k) {
  for (std::int32_t i = 1; i < k; ++i) word &= ~(0x80000000u >> std::countl_zero(word));
  return 31 - std::countl_zero(word);
}

// The NumBits-th set bit of WordAt (0) .. WordAt (NumWords - 1) at or after
// the 0-based bit Index; its 1-based number goes to Value.
// REQUIRES: 0 <= Index < NumWords x 32, NumBits >= 1.
template <typename TWordAt>
bool FindSetBitUp(std::int64_t Index, std::int32_t NumWords, std::int32_t NumBits,
                  TWordAt WordAt, std::int32_t& Value) {
  std::int32_t w = static_cast<std::int32_t>(Index / 32);
  std::uint32_t word = WordAt(w) & (kFullWord << (Index % 32));
  std::int32_t remaining = NumBits;
  if (NumBits == 1) {
    // The next set bit alone: no counting.
    while (word == 0) {
      if (++w >= NumWords) return false;
      word = WordAt(w);
    }
    Value = w * 32 + std::countr_zero(word) + 1;
    return true;
  }
  for (;;) {
    if (word != 0) {
      const std::int32_t count = word == kFullWord ? 32 : std::popcount(word);
      if (count >= remaining) {
        Value = w * 32 + NthLowestSetBit(word, remaining) + 1;
        return true;
      }
      remaining -= count;
    }
    if (++w >= NumWords) return false;
    word = WordAt(w);
  }
}

// The set bits of Words[0] .. Words[Count - 1], two words at a time. A
// filter's count is taken again after every change to it, so the count
// uses the processor's own instruction where there is one (the version is
// chosen once, as the library is loaded).
__attribute__((target_clones("popcnt", "default"))) std::int64_t CountSetBits(
    const std::uint32_t* Words, std::int32_t Count) {
  std::int64_t total = 0;
  std::int32_t w = 0;
  for (; w + 1 < Count; w += 2) {
    std::uint64_t pair = 0;
    std::memcpy(&pair, Words + w, sizeof(pair));
    total += std::popcount(pair);
  }
  if (w < Count) total += std::popcount(Words[w]);
  return total;
}

}  // namespace

std::uint32_t TDataBitmap::EdgeMask() const {
  return FEdgeBits == 0 ? kFullWord : ((1u << FEdgeBits) - 1u);
}

void TDataBitmap::MaskEdge() {
  if (FNumOfWords > 0) FBitmap[FNumOfWords - 1] &= EdgeMask();
}

void TDataBitmap::SetBitCount(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FBitCount) return;
  const std::int32_t oldWords = FNumOfWords;
  FBitCount = Value;
  FEdgeBits = Value % 32;
  FAllocatedBits = FEdgeBits != 0 ? (static_cast<std::int64_t>(Value / 32) * 32 + 32) : Value;
  FNumOfWords = static_cast<std::int32_t>(FAllocatedBits / 32);

  if (Value == 0) {
    FBitmap.reset();
    FBitmapSize = 0;
    return;
  }
  const std::int64_t needed = FAllocatedBits / 8;
  if (needed > FBitmapSize) {
    const std::int64_t words = needed / 4;
    std::unique_ptr<std::uint32_t[]> grown(new std::uint32_t[words]());
    if (FBitmapSize > 0) std::memcpy(grown.get(), FBitmap.get(), FBitmapSize);
    FBitmap = std::move(grown);
    FBitmapSize = needed;
  }
  // Shrinking: clear what lies above the new count up to the old count, so
  // the invariant holds (bits above the old count were clear already).
  if (FNumOfWords < oldWords) {
    std::fill(FBitmap.get() + FNumOfWords, FBitmap.get() + oldWords, 0u);
  }
  MaskEdge();
}

bool TDataBitmap::BitSet(std::int32_t Value) const {
  if (Value < 1 || Value > FBitCount) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(Value - 1);
  return (FBitmap[n / 32] >> (n % 32)) & 1u;
}

void TDataBitmap::SetBit(std::int32_t Value) {
  if (Value < 1 || Value > FBitCount) return;
  const std::uint32_t n = static_cast<std::uint32_t>(Value - 1);
  FBitmap[n / 32] |= 1u << (n % 32);
}

void TDataBitmap::ClearBit(std::int32_t Value) {
  if (Value < 1 || Value > FBitCount) return;
  const std::uint32_t n = static_cast<std::uint32_t>(Value - 1);
  FBitmap[n / 32] &= ~(1u << (n % 32));
}

std::int32_t TDataBitmap::TotalBitsSet() const {
  return static_cast<std::int32_t>(CountSetBits(FBitmap.get(), FNumOfWords));
}

// The searches walk a word at a time: the starting word is masked to the
// bits still to be looked at, empty words are skipped whole, and a word that
// holds the wanted bit is resolved with bit operations.

bool TDataBitmap::NextBitsSet(std::int32_t& Value, std::int32_t NumBits) const {
  if (Value < 0 || NumBits < 1) return false;
  const std::int64_t start = static_cast<std::int64_t>(Value) + 1;
  if (start > FBitCount) return false;
  return FindSetBitUp(start - 1, FNumOfWords, NumBits,
                      [&](std::int32_t i) { return FBitmap[i]; }, Value);
}

bool TDataBitmap::NextBitsClear(std::int32_t& Value, std::int32_t NumBits) const {
  if (Value < 0 || NumBits < 1) return false;
  const std::int64_t start = static_cast<std::int64_t>(Value) + 1;
  if (start > FBitCount) return false;
  const std::int32_t last = FNumOfWords - 1;
  // Clear bits as set bits of the inverted word, limited to 1..BitCount.
  auto inverted = [&](std::int32_t i) {
    std::uint32_t bits = ~FBitmap[i];
    if (i == last) bits &= EdgeMask();
    return bits;
  };
  return FindSetBitUp(start - 1, FNumOfWords, NumBits, inverted, Value);
}

bool TDataBitmap::PriorBitsSet(std::int32_t& Value, std::int32_t NumBits) const {
  if (NumBits < 1) return false;
  std::int64_t start = static_cast<std::int64_t>(Value) - 1;
  if (start < 1) return false;
  if (start > FBitCount) start = FBitCount;
  if (start < 1) return false;
  std::int64_t index = start - 1;
  std::int32_t w = static_cast<std::int32_t>(index / 32);
  const int topBit = static_cast<int>(index % 32);
  std::uint32_t word = FBitmap[w] & (topBit == 31 ? kFullWord : ((1u << (topBit + 1)) - 1u));
  std::int32_t remaining = NumBits;
  for (;;) {
    if (word != 0) {
      const std::int32_t count = word == kFullWord ? 32 : std::popcount(word);
      if (count >= remaining) {
        Value = w * 32 + NthHighestSetBit(word, remaining) + 1;
        return true;
      }
      remaining -= count;
    }
    if (--w < 0) return false;
    word = FBitmap[w];
  }
}

template <typename Op>
void TDataBitmap::Combine(const TDataBitmap& Source, Op op, bool clearMissing) {
  const std::int32_t common = std::min(FNumOfWords, Source.FNumOfWords);
  for (std::int32_t w = 0; w < common; ++w) FBitmap[w] = op(FBitmap[w], Source.FBitmap[w]);
  if (clearMissing && common < FNumOfWords) {
    std::fill(FBitmap.get() + common, FBitmap.get() + FNumOfWords, 0u);
  }
  MaskEdge();
}

void TDataBitmap::AndBits(const TDataBitmap& Source) {
  Combine(Source, [](std::uint32_t a, std::uint32_t b) { return a & b; }, true);
}

void TDataBitmap::OrBits(const TDataBitmap& Source) {
  Combine(Source, [](std::uint32_t a, std::uint32_t b) { return a | b; }, false);
}

void TDataBitmap::XorBits(const TDataBitmap& Source) {
  Combine(Source, [](std::uint32_t a, std::uint32_t b) { return a ^ b; }, false);
}

void TDataBitmap::NotBits() {
  for (std::int32_t w = 0; w < FNumOfWords; ++w) FBitmap[w] = ~FBitmap[w];
  MaskEdge();
}

void TDataBitmap::ClearBits() {
  if (FBitmapSize > 0) std::memset(FBitmap.get(), 0, FBitmapSize);
}

void TDataBitmap::SetBits() {
  for (std::int32_t w = 0; w < FNumOfWords; ++w) FBitmap[w] = kFullWord;
  MaskEdge();
}

void TDataBitmap::Assign(const TDataBitmap& Source) {
  if (&Source == this) return;
  SetBitCount(Source.FBitCount);
  const std::int64_t bytes = std::min(FBitmapSize, Source.FBitmapSize);
  if (bytes > 0) std::memcpy(FBitmap.get(), Source.FBitmap.get(), bytes);
}

}  // namespace tarvel
