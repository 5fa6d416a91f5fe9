#pragma once
// Small value types shared by the whole engine.

#include <cstdint>
#include <cstring>

#include "platform/os/ValueTypes.h"

namespace tarvel {

// A 16-byte MD5 digest kept as four 32-bit integers; stored little-endian
// as 16 bytes in headers.
struct TMD5Digest {
  std::uint32_t A = 0, B = 0, C = 0, D = 0;
  friend bool operator==(const TMD5Digest&, const TMD5Digest&) = default;
};
static_assert(sizeof(TMD5Digest) == 16);

}  // namespace tarvel
