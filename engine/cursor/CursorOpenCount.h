#pragma once
// The number of times a cursor of this process went to open its table
// (TDataCursor::OpenCursor on a closed cursor, local or remote, whether the
// open then succeeds or not). It only grows; callers compare two readings,
// e.g. to see how many table opens a piece of work costs.
//
// Threads: any thread; the count is atomic.

#include <cstdint>

namespace tarvel {

std::uint64_t CursorOpenCount();

}  // namespace tarvel
