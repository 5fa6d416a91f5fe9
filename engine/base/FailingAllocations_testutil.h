#pragma once
// Out-of-memory injection for tests: replaces the program's operator new
// and delete. Include this header in exactly one source file of a test
// program.
//
// Armed with a count (gAllocationsBeforeFailure), operator new fails
// (std::bad_alloc) from that allocation on, as a process out of memory
// does, until memory is given back (the first operator delete), as when the
// unwinding frees what was built. Unarmed (-1), it is malloc and free.
// Allocations made with malloc directly are not counted.

#include <atomic>
#include <cstdlib>
#include <new>

namespace tarvel::testutil {

inline std::atomic<long> gAllocationsBeforeFailure{-1};  // -1: never fail
inline std::atomic<bool> gFailing{false};
inline std::atomic<long> gFailures{0};

inline void* CountedAllocation(std::size_t Size) {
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
  gFailing = false;
  std::free(p);
}

// Arms the hook: the allocation after Count more fails.
inline void FailAllocationsFrom(long Count) {
  gFailures = 0;
  gFailing = false;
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
