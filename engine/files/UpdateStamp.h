#pragma once
// The update stamp of the data, BLOB and index file headers.

#include <cstdint>

namespace tarvel {

// The stamp after one more header write or stamp update: +1, wrapping past
// the largest value as an unsigned count does.
inline std::int32_t StampPlusOne(std::int32_t Value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Value) + 1u);
}

}  // namespace tarvel
