// BLOB files (".blb") of any content: open, header check, verification and
// repair, then every block read. The first input byte chooses the block
// size the data header gives (bits 0-1) and encryption (bit 2).
#include <algorithm>

#include "engine/files/Block.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TableHeaderChecks.h"

using namespace tarvel;
using namespace tarvel::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 1) return 0;
  static constexpr std::int32_t kBlockSizes[] = {512, 1024, 4096, 64};
  const std::string base = "FuzzBlob\\table";
  // The first byte only steers the run, so the file gets the rest; a one-byte input makes an empty
  // file.
  PutMemoryFile(base + ".blb", Bytes + 1, Size - 1);
  {
    // The owner lives in this inner scope so that it is destroyed before DropMemoryFile removes
    // the file.
    TFuzzTableOwner owner(base);
    const bool encrypted = (Bytes[0] & 4) != 0;
    std::uint8_t digest[16] = {};
    if (encrypted) owner.EncipheredDigest(digest);
    // A first byte of 6 gives index 2, so 4096-byte blocks, with bit 2 set for encryption.
    owner.Data->UpdateHeader(0, 0, 0, encrypted, digest, {}, 4096, kBlockSizes[Bytes[0] & 3], 0);
    TBlobFile& blob = *owner.Blob;
    if (!RaisesEngineError([&] { blob.OpenFile(); })) {
      const bool sound = CheckAndRepair(blob, owner, [&] { blob.WriteHeader(false); });
      if (sound) {
        // The cap of 64 bounds the work per input, whatever block count the file leads to.
        const std::int32_t blocks = std::min(blob.IOBlocksUsed(), 64);
        for (std::int32_t n = 1; n <= blocks; ++n) {
          // Each block has its own guard, so an engine error in one does not end the loop.
          RaisesEngineError([&] {
            TBuffer* buffer = nullptr;
            if (!blob.GetBuffer(nullptr, 0, n, true, TBufferedFile::kDirectionForward, buffer))
              return;
            auto* block = static_cast<TBlock*>(buffer);
            std::uint8_t data[65536];
            // The length is passed in 16 bits: 65536 would wrap to 0, and a negative capacity
            // becomes 0.
            const std::int32_t want = std::clamp(block->Capacity(), 0, 65535);
            block->GetBlockData(0, static_cast<std::uint16_t>(want), data);
            blob.PutBuffer(buffer);
          });
        }
      }
    }
  }
  DropMemoryFile(base + ".blb");
  return 0;
}
