#pragma once
// TTransferBytes: a byte vector whose resize leaves the bytes it adds
// uninitialised instead of zeroing them. For transfer buffers that are
// written whole before they are read (a run of blocks assembled for one
// write, a read filled by the file and cleared past what it gave): zeroing
// them first would only be overwritten.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvel {

// std::allocator whose value-initialising construct default-initialises
// (a byte keeps whatever the memory held); construction from arguments is
// unchanged.
template <typename T>
struct TDefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() noexcept = default;
  template <typename U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* At) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(At)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* At, TArgs&&... Args) {
    ::new (static_cast<void*>(At)) U(std::forward<TArgs>(Args)...);
  }
};

using TTransferBytes = std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>>;

}  // namespace tarvel
