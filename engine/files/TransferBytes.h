#pragma once
// TTransferBytes: a growable run of bytes whose resize leaves the bytes it
// adds uninitialised instead of zeroing them. For transfer buffers that are
// written whole before they are read (a run of blocks assembled for one
// write, a read filled by the file and cleared past what it gave): zeroing
// them first would only be overwritten.
//
// It answers the few calls of std::vector its users make (data, size,
// capacity, resize, clear, swap). It is not a std::vector with an allocator
// that default-initialises: such a vector still walks every byte it adds or
// drops through the allocator's construct and destroy, a loop per byte that
// unoptimised builds pay on every resize. Here a resize touches no byte,
// and a growth copies the kept bytes with one memcpy.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace tarvel {

class TTransferBytes {
 public:
  TTransferBytes() = default;
  TTransferBytes(TTransferBytes&& Other) noexcept { swap(Other); }
  TTransferBytes& operator=(TTransferBytes&& Other) noexcept {
    TTransferBytes(std::move(Other)).swap(*this);
    return *this;
  }
  TTransferBytes(const TTransferBytes&) = delete;
  TTransferBytes& operator=(const TTransferBytes&) = delete;

  // Null while nothing was ever held.
  std::uint8_t* data() noexcept { return FBytes.get(); }
  const std::uint8_t* data() const noexcept { return FBytes.get(); }
  std::size_t size() const noexcept { return FSize; }
  std::size_t capacity() const noexcept { return FCapacity; }
  bool empty() const noexcept { return FSize == 0; }

  // The first min(size(), Count) bytes keep their values; bytes past them
  // hold whatever the memory held. The capacity grows at least twofold, so
  // that a run of appends costs linear time; it never shrinks (swap with an
  // empty one to free it).
  void resize(std::size_t Count) {
    if (Count > FCapacity) Grow(std::max(Count, 2 * FCapacity));
    FSize = Count;
  }
  // Keeps the capacity.
  void clear() noexcept { FSize = 0; }

  void swap(TTransferBytes& Other) noexcept {
    std::swap(FBytes, Other.FBytes);
    std::swap(FSize, Other.FSize);
    std::swap(FCapacity, Other.FCapacity);
  }

 private:
  void Grow(std::size_t Capacity) {
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(Capacity);
    if (FSize > 0) std::memcpy(bytes.get(), FBytes.get(), FSize);
    FBytes = std::move(bytes);
    FCapacity = Capacity;
  }

  std::unique_ptr<std::uint8_t[]> FBytes;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace tarvel
