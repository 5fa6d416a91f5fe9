#pragma once
// TDataBitmap: a bit set over record numbers 1..N kept in 32-bit words.
// Filters, ranges and the record and semaphore locks of a shared table are
// held in record bitmaps.
//
// Layout: bit n (n from 1) is bit (n - 1) mod 32 of word (n - 1) div 32, bit
// 0 being the lowest.
//
// Invariant: every bit above BitCount in the allocated storage is clear.
// Every operation keeps it; the searches and counts rely on it.
//
// Storage grows to exactly the words needed and never shrinks while the
// bitmap lives (so repeated resizing of filter bitmaps costs no copies),
// except that a BitCount of 0 releases it.
//
// Invariant: every word outside [FLowWord, FHighWord) is clear. The window
// may be wider than the set bits (a cleared bit does not narrow it), never
// narrower. The searches, counts, clears and combinations look at the
// window only, so a filter of a few records over a large table costs
// little more than its words.
//
// Bit numbers below 1 are ignored (`BitSet` answers false). Bit numbers above
// BitCount are the caller's to avoid; they are ignored as well, never
// written or read outside the storage.
//
// Threads: no lock of its own; the owner (cursor or shared table) guards it.

#include <cstdint>
#include <memory>

namespace tarvel {

class TDataBitmap {
 public:
  TDataBitmap() = default;
  ~TDataBitmap() = default;
  TDataBitmap(const TDataBitmap&) = delete;
  TDataBitmap& operator=(const TDataBitmap&) = delete;

  std::int32_t BitCount() const { return FBitCount; }
  // Changes N. Shrinking clears the bits above the new count; growing adds
  // clear bits. A negative Value is taken as 0.
  void SetBitCount(std::int32_t Value);

  bool BitSet(std::int32_t Value) const;
  void SetBit(std::int32_t Value);
  void ClearBit(std::int32_t Value);

  // Number of set bits among 1..BitCount.
  std::int32_t TotalBitsSet() const;

  // Moves Value to the NumBits-th set bit after Value (Value itself not
  // counted) among bits 1..BitCount; Value 0 starts before bit 1. False,
  // with Value unchanged, when Value + 1 is above BitCount, Value is
  // negative, NumBits is below 1 or fewer than NumBits set bits follow.
  bool NextBitSet(std::int32_t& Value) const {
    // A later bit of the word that holds bit Value + 1 is found here; the
    // words outside the window are clear, so only the window's are read.
    if (Value >= 0 && Value < FBitCount) {
      const std::int32_t w = Value / 32;
      if (w >= FLowWord && w < FHighWord) {
        const std::uint32_t word = FBitmap[w] & (~std::uint32_t{0} << (Value % 32));
        if (word != 0) {
          Value = w * 32 + __builtin_ctz(word) + 1;
          return true;
        }
      }
    }
    return NextBitsSet(Value, 1);
  }
  bool NextBitsSet(std::int32_t& Value, std::int32_t NumBits) const;
  // Moves Value to the NumBits-th set bit before Value; Value = BitCount + 1
  // starts after the last bit (a larger Value starts there too). False, with
  // Value unchanged, when Value - 1 is below 1, NumBits is below 1 or fewer
  // than NumBits set bits precede.
  bool PriorBitSet(std::int32_t& Value) const { return PriorBitsSet(Value, 1); }
  bool PriorBitsSet(std::int32_t& Value, std::int32_t NumBits) const;
  // As NextBitsSet, for clear bits among 1..BitCount.
  bool NextBitClear(std::int32_t& Value) const { return NextBitsClear(Value, 1); }
  bool NextBitsClear(std::int32_t& Value, std::int32_t NumBits) const;

  // Bitwise combinations with Source over bits 1..BitCount; the result is in
  // this bitmap. Source normally has the same BitCount. When Source has
  // fewer words, its missing words count as clear (AndBits clears those
  // words here; OrBits and XorBits leave them); bits of Source above this
  // BitCount are ignored.
  void AndBits(const TDataBitmap& Source);
  void OrBits(const TDataBitmap& Source);
  void XorBits(const TDataBitmap& Source);

  // Inverts bits 1..BitCount.
  void NotBits();
  // Clears every bit.
  void ClearBits();
  // Sets bits 1..BitCount.
  void SetBits();

  // Takes Source's BitCount, then copies Source's words (as many bytes as
  // the smaller of the two storages).
  void Assign(const TDataBitmap& Source);

  // Bytes of storage allocated (grows; 0 after BitCount 0).
  std::int64_t BitmapSize() const { return FBitmapSize; }
  // Words in use: AllocatedBits / 32.
  std::int32_t NumOfWords() const { return FNumOfWords; }
  // BitCount mod 32 (0 when the last word is full).
  std::int32_t EdgeBits() const { return FEdgeBits; }

 private:
  // Mask of the used bits of the last word (all ones when it is full).
  std::uint32_t EdgeMask() const;
  // Clears the bits above BitCount in the last used word.
  void MaskEdge();
  // Widens the window to hold word W.
  void Include(std::int32_t W) {
    if (FLowWord >= FHighWord) {
      FLowWord = W;
      FHighWord = W + 1;
    } else if (W < FLowWord) {
      FLowWord = W;
    } else if (W >= FHighWord) {
      FHighWord = W + 1;
    }
  }
  // Or and Xor: the words of Source's window are combined; the window takes
  // theirs in.
  template <typename Op>
  void Merge(const TDataBitmap& Source, Op op);

  std::unique_ptr<std::uint32_t[]> FBitmap;
  std::int64_t FBitmapSize = 0;     // bytes allocated
  std::int32_t FBitCount = 0;       // N
  std::int64_t FAllocatedBits = 0;  // N rounded up to a multiple of 32
  std::int32_t FEdgeBits = 0;       // N mod 32
  std::int32_t FNumOfWords = 0;     // FAllocatedBits / 32
  // The words that may hold set bits (empty when FLowWord >= FHighWord);
  // FHighWord <= FNumOfWords.
  std::int32_t FLowWord = 0;
  std::int32_t FHighWord = 0;
};

}  // namespace tarvel
