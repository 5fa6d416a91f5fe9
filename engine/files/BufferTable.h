#pragma once
// TBufferTable: the cached buffers of a buffered file, found by block number.
//
// An open-addressing hash table (linear probing, deletion by backward shift)
// that owns its buffers. Finding, adding and removing a buffer cost the same
// whatever the number of cached buffers, and nothing is allocated per buffer:
// a buffer taken out as a victim and put back under another number only
// moves between slots. The slots are kept at most half full and, past the
// smallest table, at least an eighth full: a removal that leaves fewer
// shrinks the table, and Clear lets every slot go.
//
// Each slot holds the block number beside the buffer, so that a probe never
// touches the buffer's memory, and the number's home slot, so that the
// backward shift of a removal, which passes every later slot of the probe
// run, reads where each entry belongs instead of hashing its number again.
// Block numbers are at least 1; 0 marks an empty slot.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/files/Buffer.h"

namespace tarvel {

class TBufferTable {
 public:
  std::size_t Size() const { return FCount; }
  bool Empty() const { return FCount == 0; }
  // Buffers added so far (Insert answering true): unchanged, no number
  // has come into the table since it was last read.
  std::uint64_t Insertions() const { return FInsertions; }

  // The buffer of block Number, or null.
  TBuffer* Find(std::int32_t Number) const {
    if (FCount == 0) return nullptr;
    for (std::size_t i = Home(Number);; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (slot.Number == Number) return slot.Buffer.get();
      if (slot.Number == 0) return nullptr;
    }
  }

  // Adds Buffer under its Number. False, with Buffer left to the caller,
  // when a buffer of that number is already held.
  // REQUIRES: Buffer->Number() >= 1.
  bool Insert(std::unique_ptr<TBuffer>& Buffer);

  // Takes Buffer out and hands back its ownership; null when Buffer is not
  // held under its Number.
  std::unique_ptr<TBuffer> Extract(const TBuffer* Buffer);

  // Calls Visit(std::unique_ptr<TBuffer>&) for every held buffer, in no
  // particular order. Visit may move the buffer out; the table must then be
  // cleared (Clear) before any other use.
  template <typename F>
  void ForEachOwned(F&& Visit) {
    for (TSlot& slot : FSlots)
      if (slot.Number != 0) Visit(slot.Buffer);
  }
  // Calls Visit(const TBuffer*, Number) for every slot in use, in no
  // particular order.
  template <typename F>
  void ForEach(F&& Visit) const {
    for (const TSlot& slot : FSlots)
      if (slot.Number != 0) Visit(static_cast<const TBuffer*>(slot.Buffer.get()), slot.Number);
  }

  // What a ForEach costs: the slots it passes.
  std::size_t SlotCount() const { return FSlots.size(); }

  // Frees every held buffer (those moved out by ForEach are not touched).
  void Clear();

  // Makes room for Count buffers without rehashing. May raise bad_alloc.
  void Reserve(std::size_t Count);

 private:
  struct TSlot {
    std::int32_t Number = 0;
    std::uint32_t Home = 0;  // Home(Number) while Number is not 0
    std::unique_ptr<TBuffer> Buffer;
  };

  // Runs of kRunLength consecutive block numbers keep consecutive slots, so
  // that a walk through the file in block order stays on the same cache
  // lines; the runs themselves are spread by Fibonacci hashing.
  static constexpr int kRunBits = 4;
  std::size_t Home(std::int32_t Number) const {
    const auto n = static_cast<std::uint32_t>(Number);
    const std::uint64_t run = (static_cast<std::uint64_t>(n >> kRunBits) * 0x9E3779B97F4A7C15ull) >> FShift;
    return static_cast<std::size_t>((run << kRunBits) | (n & ((1u << kRunBits) - 1))) & FMask;
  }
  void Rehash(std::size_t SlotCount);

  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
  int FShift = 64;
  std::size_t FCount = 0;
  std::uint64_t FInsertions = 0;
  // No entry lies further than this past its home slot (an upper bound:
  // set by insertions and rehashes, not lowered by removals). A removal's
  // backward shift stops where the next entry would have to lie further
  // than this from its home to fill the hole.
  std::size_t FMaxDisplacement = 0;
};

}  // namespace tarvel
