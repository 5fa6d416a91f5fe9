// Compression of memory buffers with zlib.

#include "engine/base/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tarvel {

void FreeBuffer(void*& Buffer) {
  delete[] static_cast<std::uint8_t*>(Buffer);
  Buffer = nullptr;
}

bool ZlibCompress(const void* InBuffer, std::int32_t InBytes, int Level,
                  std::vector<std::uint8_t>& Out) {
  Out.clear();
  if (InBytes < 0 || (InBuffer == nullptr && InBytes > 0) || Level < 0 || Level > 9) return false;
  uLongf outLen = compressBound(static_cast<uLong>(InBytes));
  Out.resize(outLen);
  static const Bytef kNothing = 0;
  const Bytef* in = InBytes > 0 ? static_cast<const Bytef*>(InBuffer) : &kNothing;
  if (compress2(Out.data(), &outLen, in, static_cast<uLong>(InBytes), Level) != Z_OK) {
    Out.clear();
    return false;
  }
  Out.resize(outLen);
  return true;
}

bool ZlibDecompress(const void* InBuffer, std::int32_t InBytes, std::vector<std::uint8_t>& Out,
                    std::int64_t MaxOutBytes) {
  Out.clear();
  if (InBytes <= 0 || InBuffer == nullptr || MaxOutBytes < 0) return false;

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  // First guess: four times the input, at least 256 bytes.
  std::int64_t size = std::min<std::int64_t>(
      std::max<std::int64_t>(std::int64_t{InBytes} * 4, 256), std::max<std::int64_t>(MaxOutBytes, 1));
  Out.resize(static_cast<std::size_t>(size));
  z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(InBuffer));
  z.avail_in = static_cast<uInt>(InBytes);
  z.next_out = Out.data();
  z.avail_out = static_cast<uInt>(Out.size());

  for (;;) {
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      Out.clear();
      return false;
    }
    if (z.avail_out > 0) {
      // Output room left but no progress possible: the input ended early.
      if (z.avail_in == 0 || rc == Z_BUF_ERROR) {
        Out.clear();
        return false;
      }
      continue;
    }
    // Output full: grow (doubling) within the limit.
    std::int64_t used = static_cast<std::int64_t>(Out.size());
    if (used >= MaxOutBytes) {
      Out.clear();
      return false;
    }
    std::int64_t grown = std::min<std::int64_t>(used * 2, MaxOutBytes);
    Out.resize(static_cast<std::size_t>(grown));
    z.next_out = Out.data() + used;
    z.avail_out = static_cast<uInt>(grown - used);
  }
  Out.resize(z.total_out);
  return true;
}

}  // namespace tarvel
