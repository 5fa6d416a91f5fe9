#pragma once
// Out-of-memory injection for tests: replaces the program's operator new
// and delete. Include this header in exactly one source file of a test
// program.
//
// Armed with a count (gAllocationsBeforeFailure), operator new fails
// (std::bad_alloc) from that allocation on, as a process out of memory
// does, until memory is given back (the first operator delete), as when the
// unwinding frees what was built. Unarmed (-1), it is malloc and free.
// Allocations made with malloc directly are not counted. Only the thread
// that armed the hook counts and fails: another thread of the program (the
// idle-table keeper, a server's threads) allocates and frees as usual, so
// that it neither takes the failure meant for the code under test nor
// ends the failing run with a release of its own.

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace tarvel::testutil {

inline std::atomic<long> gAllocationsBeforeFailure{-1};  // -1: never fail
inline std::atomic<bool> gFailing{false};
inline std::atomic<long> gFailures{0};
// The thread that armed the hook (FailAllocationsFrom).
inline std::atomic<std::thread::id> gFailingThread{};

inline bool OnFailingThread() {
  return gFailingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

inline void* CountedAllocation(std::size_t Size) {
  if ((!gFailing.load(std::memory_order_relaxed) &&
       gAllocationsBeforeFailure.load(std::memory_order_relaxed) < 0) ||
      !OnFailingThread()) {
    void* p = std::malloc(Size == 0 ? 1 : Size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  if (gFailing.load(std::memory_order_relaxed)) {
    ++gFailures;
    throw std::bad_alloc();
  }
  if (gAllocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
      gAllocationsBeforeFailure.fetch_sub(1) == 0) {
    gFailing = true;
    ++gFailures;
    throw std::bad_alloc();
  }
  void* p = std::malloc(Size == 0 ? 1 : Size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

inline void CountedFree(void* p) noexcept {
  if (p == nullptr) return;
  if (gFailing.load(std::memory_order_relaxed) && OnFailingThread()) gFailing = false;
  std::free(p);
}

// Arms the hook for the calling thread: its allocation after Count more
// fails.
inline void FailAllocationsFrom(long Count) {
  gFailures = 0;
  gFailing = false;
  gFailingThread = std::this_thread::get_id();
  gAllocationsBeforeFailure = Count;
}

// Disarms the hook; answers how many allocations failed since it was armed.
inline long StopFailingAllocations() {
  gAllocationsBeforeFailure = -1;
  gFailing = false;
  return gFailures.load();
}

}  // namespace tarvel::testutil

void* operator new(std::size_t Size) { return tarvel::testutil::CountedAllocation(Size); }
void* operator new[](std::size_t Size) { return tarvel::testutil::CountedAllocation(Size); }
void operator delete(void* p) noexcept { tarvel::testutil::CountedFree(p); }
void operator delete[](void* p) noexcept { tarvel::testutil::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { tarvel::testutil::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { tarvel::testutil::CountedFree(p); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return std::malloc(Size == 0 ? 1 : Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return std::malloc(Size == 0 ? 1 : Size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { tarvel::testutil::CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  tarvel::testutil::CountedFree(p);
}
