// Compression of memory buffers with zlib.

#include "engine/base/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>

namespace tarvel {

void FreeBuffer(void*& Buffer) {
  delete[] static_cast<std::uint8_t*>(Buffer);
  Buffer = nullptr;
}

namespace {

// The deflate streams of a thread, one per level, reset for each buffer
// instead of made and ended. Making a stream allocates about 270 KB of
// tables; freed, that memory went back to the system and came again as
// fresh pages, which on a server compressing every reply cost far more
// than compressing a short reply (a keyed seek with compression took 26
// times as long as without). A reset stream writes the same bytes as a
// new one.
class TDeflateStreams {
 public:
  TDeflateStreams() = default;
  TDeflateStreams(const TDeflateStreams&) = delete;
  TDeflateStreams& operator=(const TDeflateStreams&) = delete;
  ~TDeflateStreams() {
    for (auto& stream : FStreams)
      if (stream) deflateEnd(stream.get());
  }

  // A stream at Level ready for a new buffer, or null when zlib has no
  // memory for one.
  z_stream* Ready(int Level) {
    std::unique_ptr<z_stream>& stream = FStreams[static_cast<std::size_t>(Level)];
    if (stream) {
      if (deflateReset(stream.get()) == Z_OK) return stream.get();
      deflateEnd(stream.get());
      stream.reset();
    }
    auto fresh = std::make_unique<z_stream>();
    if (deflateInit(fresh.get(), Level) != Z_OK) return nullptr;
    stream = std::move(fresh);
    return stream.get();
  }

 private:
  std::array<std::unique_ptr<z_stream>, 10> FStreams;
};

thread_local TDeflateStreams tDeflateStreams;

}  // namespace

bool ZlibCompress(const void* InBuffer, std::int32_t InBytes, int Level,
                  std::vector<std::uint8_t>& Out) {
  Out.clear();
  if (InBytes < 0 || (InBuffer == nullptr && InBytes > 0) || Level < 0 || Level > 9) return false;
  z_stream* z = tDeflateStreams.Ready(Level);
  if (z == nullptr) return false;
  // compressBound's room takes the whole stream in one call.
  Out.resize(compressBound(static_cast<uLong>(InBytes)));
  static const Bytef kNothing = 0;
  z->next_in = InBytes > 0 ? const_cast<Bytef*>(static_cast<const Bytef*>(InBuffer))
                           : const_cast<Bytef*>(&kNothing);
  z->avail_in = static_cast<uInt>(InBytes);
  z->next_out = Out.data();
  z->avail_out = static_cast<uInt>(Out.size());
  const int rc = deflate(z, Z_FINISH);
  const uLong written = z->total_out;
  z->next_in = nullptr;
  z->next_out = nullptr;
  if (rc != Z_STREAM_END) {
    Out.clear();
    return false;
  }
  Out.resize(written);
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
