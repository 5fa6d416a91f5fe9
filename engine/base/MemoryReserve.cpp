#include "engine/base/MemoryReserve.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"

namespace tarvel {

namespace {
std::mutex gMemoryReserveLock;
std::unique_ptr<char[]> gMemoryReserve;   // guarded by gMemoryReserveLock
std::atomic<bool> gMemoryReserveHeld{false};  // read without the lock: a hint
}  // namespace

void KeepMemoryReserve() {
  // The usual case (the reserve is held) costs one load: record reads pass
  // here.
  if (gMemoryReserveHeld.load(std::memory_order_acquire)) return;
  std::lock_guard guard(gMemoryReserveLock);
  if (!gMemoryReserve) gMemoryReserve.reset(new (std::nothrow) char[kMemoryReserveSize]);
  gMemoryReserveHeld.store(gMemoryReserve != nullptr, std::memory_order_release);
}

void RaiseOutOfMemory() {
  {
    std::lock_guard guard(gMemoryReserveLock);
    gMemoryReserve.reset();
    gMemoryReserveHeld.store(false, std::memory_order_release);
  }
  GetDataEngine().RaiseError(TARVEL_OSENOMEM);
}

}  // namespace tarvel
