#pragma once
// The fixed starting tables of the Blowfish key schedule (hexadecimal digits
// of pi). Read-only; shared by every thread.

#include <cstdint>

namespace tarvel {

extern const std::uint32_t kBlowfishInitP[18];
extern const std::uint32_t kBlowfishInitS[4][256];

}  // namespace tarvel
