#pragma once
// The engine's answer to running out of memory.
//
// An allocation that fails raises std::bad_alloc. The engine's public entry
// points that may allocate without bound (preparing and running statements,
// adding and activating cursor filters) catch it once the work has unwound
// and raise the engine's memory error (TARVEL_OSENOMEM, 11016) instead, so
// the caller sees the one exception type the engine raises.
//
// Making that error needs memory of its own (its texts): a reserve of
// kMemoryReserveSize bytes is held while such calls run and given back just
// before the error is raised. The next such call takes it again.
//
// Threads: both routines may be called from any thread.

#include <cstddef>

namespace tarvel {

constexpr std::size_t kMemoryReserveSize = 64 * 1024;

// Takes the reserve when it is not held (and goes on without it when even
// that fails).
void KeepMemoryReserve();

// Gives the reserve back and raises TARVEL_OSENOMEM through the engine.
[[noreturn]] void RaiseOutOfMemory();

}  // namespace tarvel
