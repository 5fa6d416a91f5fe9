// Request and reply frames of any content, as a connection receives them:
// the receive checks, then the reader (plain or deciphered). Reading never
// raises anything but an engine error, never reads past the frame, and
// stepping over the values ends exactly at the logical size.
#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"
#include "engine/server/RemoteFrame.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

class TBytesChannel : public TFrameChannel {
 public:
  TBytesChannel(const std::uint8_t* Bytes, std::size_t Size) : FBytes(Bytes), FSize(Size) {}
  bool WaitForData(std::int32_t) override { return true; }
  std::int64_t ReadSome(void* Buffer, std::int32_t Size) override {
    const std::size_t n = std::min<std::size_t>(FSize - FPos, static_cast<std::size_t>(Size));
    if (n == 0) return 0;
    std::memcpy(Buffer, FBytes + FPos, n);
    FPos += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t WriteSome(const void*, std::int32_t Size) override { return Size; }
  bool IsOpen() const override { return true; }

 private:
  const std::uint8_t* FBytes;
  std::size_t FSize;
  std::size_t FPos = 0;
};

void* gCipher = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  TMD5Digest digest;
  MD5String("plumbargine", digest);
  std::int32_t size = 0;
  GetDataEngine().CryptoInit(&digest, 16, gCipher, size);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 1) return 0;
  // The first byte chooses the cipher; the signature is put in place so
  // that the fuzzer reaches the rest of the frame.
  const bool enciphered = (Bytes[0] & 1) != 0;
  TBytes frame(Bytes + 1, Bytes + Size);
  const TMD5Digest own = GetDataEngine().SignatureDigest();
  if (frame.size() >= 16) std::memcpy(frame.data(), &own, 16);

  TBytesChannel channel(frame.data(), frame.size());
  TReceiveOptions options;
  options.OwnSignature = own;
  options.MaxFrameSize = 1 << 20;
  TFrameReader reader;
  if (ReceiveFrame(channel, options, reader.Buffer()) != TReceiveResult::Complete) return 0;
  const std::size_t received = reader.Buffer().size();
  if (received % 8 != 0 || received < 32) Finding("a frame of a bad size was received");
  RaisesEngineError([&] {
    reader.BeginUnpack(enciphered ? gCipher : nullptr, 1 << 20);
    const std::int32_t logical = reader.Header().TotalSize;
    if (static_cast<std::size_t>(logical) > reader.Buffer().size())
      Finding("the logical size runs past the buffer");
    while (reader.RemainingSize() > 0) {
      const auto value = reader.UnpackView();
      if (value.data() + value.size() > reader.Buffer().data() + logical)
        Finding("a value runs past the logical size");
    }
    if (reader.RemainingSize() != 0) Finding("stepping over the values passed the end");
  });
  return 0;
}
