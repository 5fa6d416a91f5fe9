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
// uses the processor's own instruction where there is one. The version is
// chosen at the first count, not by the loader: a loader-time choice runs
// before the library's relocations are done, which some builds (clang with
// sanitizers) do not survive.
// Inlined into both versions below, so that in the one built for the
// instruction the counts compile to it.
[[gnu::always_inline]] inline std::int64_t CountSetBitsBody(const std::uint32_t* Words,
                                                           std::int32_t Count) {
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

std::int64_t CountSetBitsPlain(const std::uint32_t* Words, std::int32_t Count) {
  return CountSetBitsBody(Words, Count);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) std::int64_t CountSetBitsPopcnt(const std::uint32_t* Words,
                                                                   std::int32_t Count) {
  return CountSetBitsBody(Words, Count);
}
#endif

using TCountSetBits = std::int64_t (*)(const std::uint32_t*, std::int32_t);

TCountSetBits ChooseCountSetBits() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) return CountSetBitsPopcnt;
#endif
  return CountSetBitsPlain;
}

std::int64_t CountSetBits(const std::uint32_t* Words, std::int32_t Count) {
  static const TCountSetBits count = ChooseCountSetBits();
  return count(Words, Count);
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
  const std::int32_t edgeBits = Value % 32;
  const std::int64_t allocatedBits =
      edgeBits != 0 ? (static_cast<std::int64_t>(Value / 32) * 32 + 32) : Value;
  // The words are had before anything changes: a failed allocation leaves
  // the bitmap as it was.
  const std::int64_t needed = allocatedBits / 8;
  if (Value != 0 && needed > FBitmapSize) {
    const std::int64_t words = needed / 4;
    std::unique_ptr<std::uint32_t[]> grown(new std::uint32_t[words]());
    // Only the window can hold set bits.
    if (FLowWord < FHighWord)
      std::copy(FBitmap.get() + FLowWord, FBitmap.get() + FHighWord, grown.get() + FLowWord);
    FBitmap = std::move(grown);
    FBitmapSize = needed;
  }
  const std::int32_t oldWords = FNumOfWords;
  FBitCount = Value;
  FEdgeBits = edgeBits;
  FAllocatedBits = allocatedBits;
  FNumOfWords = static_cast<std::int32_t>(FAllocatedBits / 32);

  if (Value == 0) {
    FBitmap.reset();
    FBitmapSize = 0;
    FLowWord = FHighWord = 0;
    return;
  }
  // Shrinking: clear what lies above the new count up to the old count, so
  // the invariant holds (bits above the old count were clear already).
  if (FNumOfWords < oldWords) {
    const std::int32_t from = std::max(FNumOfWords, FLowWord);
    if (from < FHighWord) std::fill(FBitmap.get() + from, FBitmap.get() + FHighWord, 0u);
    FHighWord = std::min(FHighWord, FNumOfWords);
    if (FLowWord >= FHighWord) FLowWord = FHighWord = 0;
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
  Include(static_cast<std::int32_t>(n / 32));
}

void TDataBitmap::ClearBit(std::int32_t Value) {
  if (Value < 1 || Value > FBitCount) return;
  const std::uint32_t n = static_cast<std::uint32_t>(Value - 1);
  FBitmap[n / 32] &= ~(1u << (n % 32));
}

std::int32_t TDataBitmap::TotalBitsSet() const {
  // Words outside the window are clear.
  if (FLowWord >= FHighWord) return 0;
  return static_cast<std::int32_t>(CountSetBits(FBitmap.get() + FLowWord, FHighWord - FLowWord));
}

// The searches walk a word at a time: the starting word is masked to the
// bits still to be looked at, empty words are skipped whole, and a word that
// holds the wanted bit is resolved with bit operations.

bool TDataBitmap::NextBitsSet(std::int32_t& Value, std::int32_t NumBits) const {
  if (Value < 0 || NumBits < 1) return false;
  const std::int64_t start = static_cast<std::int64_t>(Value) + 1;
  if (start > FBitCount) return false;
  // Words before and after the window are clear.
  const std::int64_t index =
      std::max<std::int64_t>(start - 1, static_cast<std::int64_t>(FLowWord) * 32);
  if (index >= static_cast<std::int64_t>(FHighWord) * 32) return false;
  return FindSetBitUp(index, FHighWord, NumBits, [&](std::int32_t i) { return FBitmap[i]; },
                      Value);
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
  // Words after and before the window are clear.
  const std::int64_t index =
      std::min<std::int64_t>(start - 1, static_cast<std::int64_t>(FHighWord) * 32 - 1);
  if (index < static_cast<std::int64_t>(FLowWord) * 32) return false;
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
    if (--w < FLowWord) return false;
    word = FBitmap[w];
  }
}

template <typename Op>
void TDataBitmap::Merge(const TDataBitmap& Source, Op op) {
  // Words of Source outside its window are clear: they leave these as
  // they are.
  const std::int32_t low = Source.FLowWord;
  const std::int32_t high = std::min({Source.FHighWord, FNumOfWords, Source.FNumOfWords});
  if (low >= high) return;
  for (std::int32_t w = low; w < high; ++w) FBitmap[w] = op(FBitmap[w], Source.FBitmap[w]);
  Include(low);
  Include(high - 1);
  MaskEdge();
}

void TDataBitmap::AndBits(const TDataBitmap& Source) {
  // Only the words of both windows can stay set (missing words of Source
  // count as clear); the rest of this window is cleared.
  const std::int32_t low = std::max(FLowWord, Source.FLowWord);
  const std::int32_t high = std::min({FHighWord, Source.FHighWord, Source.FNumOfWords});
  if (low >= high) {
    ClearBits();
    return;
  }
  std::fill(FBitmap.get() + FLowWord, FBitmap.get() + low, 0u);
  for (std::int32_t w = low; w < high; ++w) FBitmap[w] &= Source.FBitmap[w];
  std::fill(FBitmap.get() + high, FBitmap.get() + FHighWord, 0u);
  FLowWord = low;
  FHighWord = high;
  MaskEdge();
}

void TDataBitmap::OrBits(const TDataBitmap& Source) {
  Merge(Source, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

void TDataBitmap::XorBits(const TDataBitmap& Source) {
  Merge(Source, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

// The word loops read the bounds into locals first: a store to a word
// could otherwise be taken to change FNumOfWords (both are 32-bit
// integers), which keeps the compiler from filling whole vectors.

void TDataBitmap::NotBits() {
  std::uint32_t* const words = FBitmap.get();
  const std::int32_t count = FNumOfWords;
  for (std::int32_t w = 0; w < count; ++w) words[w] = ~words[w];
  FLowWord = 0;
  FHighWord = FNumOfWords;
  MaskEdge();
}

void TDataBitmap::ClearBits() {
  if (FLowWord < FHighWord) std::fill(FBitmap.get() + FLowWord, FBitmap.get() + FHighWord, 0u);
  FLowWord = FHighWord = 0;
}

void TDataBitmap::SetBits() {
  if (FNumOfWords > 0) std::fill_n(FBitmap.get(), FNumOfWords, kFullWord);
  FLowWord = 0;
  FHighWord = FNumOfWords;
  MaskEdge();
}

void TDataBitmap::Assign(const TDataBitmap& Source) {
  if (&Source == this) return;
  SetBitCount(Source.FBitCount);
  ClearBits();
  // Both now have the same words; Source's outside its window are clear.
  if (Source.FLowWord < Source.FHighWord) {
    std::copy(Source.FBitmap.get() + Source.FLowWord, Source.FBitmap.get() + Source.FHighWord,
              FBitmap.get() + Source.FLowWord);
    FLowWord = Source.FLowWord;
    FHighWord = Source.FHighWord;
  }
}

}  // namespace tarvel
