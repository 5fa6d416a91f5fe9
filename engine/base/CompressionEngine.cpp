// The engine object's Compress and Decompress operations: zlib unless the
// application installed its own callbacks.

#include <cstring>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"

namespace tarvel {
namespace {

// Copies Bytes into a new heap block of exactly their size.
void* NewBlockFrom(const std::vector<std::uint8_t>& Bytes) {
  // An empty result still gets a block, since new with size 0 returns a non-null pointer that must
  // be freed; the copy is skipped because an empty vector may give a null data pointer.
  auto* block = new std::uint8_t[Bytes.size()];
  if (!Bytes.empty()) std::memcpy(block, Bytes.data(), Bytes.size());
  return block;
}

}  // namespace

void TDataEngine::SetCompressCallback(TClientData ClientData, pCompressCallback Callback) {
  FCompress = {ClientData, Callback};
}

void TDataEngine::SetDecompressCallback(TClientData ClientData, pDecompressCallback Callback) {
  FDecompress = {ClientData, Callback};
}

void TDataEngine::Compress(const void* InBuffer, std::int32_t InBytes, std::uint8_t Level,
                           void*& OutBuffer, std::int32_t& OutBytes) {
  // Cleared before any work, so a refusal by zlib leaves the caller with null and 0.
  OutBuffer = nullptr;
  OutBytes = 0;
  bool ok = false;
  try {
    if (FCompress) {
      FCompress.Callback_(FCompress.ClientData, InBuffer, InBytes, Level, OutBuffer, OutBytes);
      return;
    }
    std::vector<std::uint8_t> out;
    // A stream can be longer than its input, and OutBytes has only 32 bits.
    if (ZlibCompress(InBuffer, InBytes, Level, out) && out.size() <= INT32_MAX) {
      OutBuffer = NewBlockFrom(out);
      OutBytes = static_cast<std::int32_t>(out.size());
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  // Raised outside the try block, whose catch (...) would otherwise swallow the engine error.
  if (!ok) RaiseError(TARVEL_COMPRESS);
}

void TDataEngine::Decompress(const void* InBuffer, std::int32_t InBytes, void*& OutBuffer,
                             std::int32_t& OutBytes, std::int64_t MaxOutBytes) {
  OutBuffer = nullptr;
  OutBytes = 0;
  bool ok = false;
  try {
    if (FDecompress) {
      FDecompress.Callback_(FDecompress.ClientData, InBuffer, InBytes, OutBuffer, OutBytes);
      // The callback is not told the limit, so its answer is measured afterwards; a block over the
      // limit is freed here and ok stays false, which leads to the error below.
      if (OutBytes <= MaxOutBytes) return;
      FreeBuffer(OutBuffer);
      OutBytes = 0;
    } else {
      std::vector<std::uint8_t> out;
      if (ZlibDecompress(InBuffer, InBytes, out, MaxOutBytes)) {
        OutBuffer = NewBlockFrom(out);
        OutBytes = static_cast<std::int32_t>(out.size());
        ok = true;
      }
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) RaiseError(TARVEL_UNCOMPRESS);
}

}  // namespace tarvel
