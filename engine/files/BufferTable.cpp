#include "engine/files/BufferTable.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace tarvel {

namespace {
constexpr std::size_t kMinSlots = 16;
}  // namespace

bool TBufferTable::Insert(std::unique_ptr<TBuffer>& Buffer) {
  const std::int32_t number = Buffer->Number();
  if ((FCount + 1) * 2 > FSlots.size()) Rehash(std::max(kMinSlots, FSlots.size() * 2));
  const std::size_t home = Home(number);
  std::size_t i = home;
  while (FSlots[i].Number != 0) {
    if (FSlots[i].Number == number) return false;
    i = (i + 1) & FMask;
  }
  FSlots[i].Number = number;
  FSlots[i].Home = static_cast<std::uint32_t>(home);
  FSlots[i].Buffer = std::move(Buffer);
  FMaxDisplacement = std::max(FMaxDisplacement, (i - home) & FMask);
  ++FCount;
  ++FInsertions;
  return true;
}

std::unique_ptr<TBuffer> TBufferTable::Extract(const TBuffer* Buffer) {
  if (FCount == 0 || Buffer == nullptr) return nullptr;
  const std::int32_t number = Buffer->Number();
  std::size_t i = Home(number);
  while (FSlots[i].Number != number) {
    if (FSlots[i].Number == 0) return nullptr;
    i = (i + 1) & FMask;
  }
  if (FSlots[i].Buffer.get() != Buffer) return nullptr;
  std::unique_ptr<TBuffer> owned = std::move(FSlots[i].Buffer);
  FSlots[i].Number = 0;
  --FCount;
  // Backward shift: every later entry of the probe run whose home does not
  // lie cyclically in (hole, its place] moves into the hole.
  std::size_t hole = i;
  for (std::size_t j = (i + 1) & FMask; FSlots[j].Number != 0; j = (j + 1) & FMask) {
    // Filling the hole would put the entry at j, and every later one,
    // further from its home than any entry lies: the rest of the run
    // stays where it is. Without this a removal would walk the whole run
    // of occupied slots, which block numbers taken in order make long.
    if (((j - hole) & FMask) > FMaxDisplacement) break;
    const std::size_t home = FSlots[j].Home;
    // An entry in its home slot stays: the usual case, a run of block
    // numbers holds its home slots side by side.
    if (home == j) continue;
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    FSlots[hole].Number = FSlots[j].Number;
    FSlots[hole].Home = FSlots[j].Home;
    FSlots[hole].Buffer = std::move(FSlots[j].Buffer);
    FSlots[j].Number = 0;
    hole = j;
  }
  // A table that held many more buffers than it holds now (a transaction's
  // changes, written) shrinks back, so that probes stay on a few cache
  // lines. Without the memory for it, it stays as it is.
  if (FSlots.size() > kMinSlots && FCount * 8 < FSlots.size()) {
    try {
      Rehash(std::max(kMinSlots, std::bit_ceil(std::max<std::size_t>(FCount, 1) * 4)));
    } catch (const std::bad_alloc&) {
    }
  }
  return owned;
}

void TBufferTable::Clear() {
  for (TSlot& slot : FSlots) {
    slot.Number = 0;
    slot.Buffer.reset();
  }
  FCount = 0;
  FMaxDisplacement = 0;
  // The slots go too: the next insertion makes the smallest table again.
  std::vector<TSlot>().swap(FSlots);
  FMask = 0;
  FShift = 64;
}

void TBufferTable::Reserve(std::size_t Count) {
  if (Count * 2 <= FSlots.size()) return;
  Rehash(std::max(kMinSlots, std::bit_ceil(Count * 2)));
}

void TBufferTable::Rehash(std::size_t SlotCount) {
  std::vector<TSlot> slots(SlotCount);  // may raise bad_alloc; nothing changed yet
  std::swap(slots, FSlots);
  FMask = SlotCount - 1;
  // The run part of a home takes the bits above the run's own.
  FShift = 64 - std::max(std::countr_zero(SlotCount) - kRunBits, 1);
  FMaxDisplacement = 0;
  for (TSlot& slot : slots) {
    if (slot.Number == 0) continue;
    const std::size_t home = Home(slot.Number);
    std::size_t i = home;
    while (FSlots[i].Number != 0) i = (i + 1) & FMask;
    FMaxDisplacement = std::max(FMaxDisplacement, (i - home) & FMask);
    FSlots[i].Number = slot.Number;
    FSlots[i].Home = static_cast<std::uint32_t>(home);
    FSlots[i].Buffer = std::move(slot.Buffer);
  }
}

}  // namespace tarvel
