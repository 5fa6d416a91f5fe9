#pragma once
// zlib compression of memory buffers.
//
// TDataEngine::Compress and TDataEngine::Decompress (members of the engine
// object, implemented in CompressionEngine.cpp) use these routines unless the
// application installed its own callbacks. Their output buffers are heap
// blocks of bytes allocated with `new std::uint8_t[]`; the caller frees them
// with FreeBuffer. An installed compress or decompress callback must
// allocate its output the same way.
//
// Threads: the routines keep no state; any thread may call them.

#include <cstdint>
#include <vector>

namespace tarvel {

// Frees an output buffer of Compress or Decompress and sets Buffer to null;
// a null Buffer is allowed and does nothing.
void FreeBuffer(void*& Buffer);

// Compresses InBytes bytes of InBuffer at Level (0..9) into one zlib stream
// (RFC 1950) in Out, sized to the stream. Returns false, with Out empty,
// when zlib refuses (bad level, negative size, no memory).
bool ZlibCompress(const void* InBuffer, std::int32_t InBytes, int Level,
                  std::vector<std::uint8_t>& Out);

// Inflates the one zlib stream at the start of the InBytes bytes of InBuffer
// into Out, sized to the inflated bytes. The output buffer starts from a
// guess and doubles as needed. Returns false, with Out empty, when the bytes
// are not a complete zlib stream (damaged, truncated) or the inflated data
// would exceed MaxOutBytes. Bytes after the end of the stream are ignored.
bool ZlibDecompress(const void* InBuffer, std::int32_t InBytes, std::vector<std::uint8_t>& Out,
                    std::int64_t MaxOutBytes = INT32_MAX);

}  // namespace tarvel
