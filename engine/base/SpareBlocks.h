#pragma once
// TSpareBlocks: a few freed memory blocks of one size kept by each thread
// for the next object of that size.
//
// Objects of a few kilobytes and more that every statement makes and frees
// again (a cursor is about 31 KiB) would each go to the allocator's slow
// path for large blocks, which also merges every small free block it holds
// first: the small allocations that follow then find no block of their
// size ready. A class routes its operator new and delete for its own size
// through Take and Give; other sizes (a derived class) go to the global
// operators.
//
// Threads: each thread has its own blocks; a block given back by another
// thread than the one that took it simply joins that thread's blocks. The
// blocks a thread still keeps are freed when it ends.

#include <cstddef>
#include <new>

namespace tarvel {

template <class TOwner, std::size_t Keep = 2>
class TSpareBlocks {
 public:
  // A block of Size bytes: a kept one of that size when there is one.
  static void* Take(std::size_t Size) {
    TKept& kept = Kept();
    if (Size == sizeof(TOwner) && kept.Count > 0) return kept.Blocks[--kept.Count];
    return ::operator new(Size);
  }
  // Keeps Block (of Size bytes) for the next Take, or frees it.
  static void Give(void* Block, std::size_t Size) noexcept {
    if (Block == nullptr) return;
    TKept& kept = Kept();
    if (Size == sizeof(TOwner) && kept.Count < Keep) {
      kept.Blocks[kept.Count++] = Block;
      return;
    }
    ::operator delete(Block);
  }

 private:
  struct TKept {
    void* Blocks[Keep] = {};
    std::size_t Count = 0;
    ~TKept() {
      while (Count > 0) ::operator delete(Blocks[--Count]);
    }
  };
  static TKept& Kept() {
    thread_local TKept kept;
    return kept;
  }
};

}  // namespace tarvel
