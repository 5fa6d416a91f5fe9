#pragma once
// The ways MD5Buffers can digest several messages side by side, one per
// instruction set, reachable one by one so that tests can check each path
// the processor has, not only the one MD5Buffers picks. Only MD5.cpp and
// its test include this.

#include <cstddef>
#include <cstdint>

#include "engine/base/EngineTypes.h"

namespace tarvel {

enum class TMD5LanePath {
  // One message after the other (any processor).
  Scalar,
  // Eight messages in two groups of four 32-bit lanes (SSE2, which every
  // x86-64 processor has).
  Sse2,
  // Eight messages in one 256-bit register (AVX2).
  Avx2,
  // Eight messages in one 256-bit register, each round's function one
  // three-input logic instruction and the rotations single instructions
  // (AVX-512 F and VL).
  Avx512,
};

// Whether this build and this processor (and its operating system) can run
// Path.
bool MD5LanePathAvailable(TMD5LanePath Path);
// The path MD5Buffers takes for runs of two messages or more.
TMD5LanePath MD5ChosenLanePath();
// MD5Buffers through Path, for any Count (a single message goes through the
// lanes too). REQUIRES: MD5LanePathAvailable(Path).
void MD5BuffersOnPath(TMD5LanePath Path, const std::uint8_t* const* Messages, std::size_t Count,
                      std::size_t Length, TMD5Digest* Digests);

}  // namespace tarvel
