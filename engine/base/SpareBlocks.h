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
// blocks a thread still keeps are freed when it ends; a block given back
// after that (by another thread-local object's end) is freed at once.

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
    if (Size == sizeof(TOwner) && kept.Count < Keep && kept.State != kEnded) {
      if (kept.State == kNoReleaser) MakeReleaser(kept);
      kept.Blocks[kept.Count++] = Block;
      return;
    }
    ::operator delete(Block);
  }

 private:
  // Constant-initialised and trivially destructible, so that a thread
  // reaches its blocks with one thread-local look-up and no guard test. The
  // blocks still kept when the thread ends are freed by a releaser, made
  // when the thread keeps its first block; past it nothing more is kept.
  enum : unsigned char { kNoReleaser, kReleaser, kEnded };
  struct TKept {
    void* Blocks[Keep];
    std::size_t Count;
    unsigned char State;
  };
  struct TReleaser {
    ~TReleaser() {
      TKept& kept = Kept();
      kept.State = kEnded;
      while (kept.Count > 0) ::operator delete(kept.Blocks[--kept.Count]);
    }
  };
  // Out of line: inlined, the compiler would look the address up again at
  // every use of it.
  [[gnu::noinline]] static TKept& Kept() {
    constinit thread_local TKept kept{};
    return kept;
  }
  [[gnu::noinline]] static void MakeReleaser(TKept& Own) {
    thread_local TReleaser releaser;
    Own.State = kReleaser;
  }
};

}  // namespace tarvel
