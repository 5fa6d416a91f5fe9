// Frame packing, unpacking, compression, encipherment and the chunked wire
// transfer shared by both ends of the server protocol.

#include "engine/server/RemoteFrame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"

namespace tarvel {

namespace {

// Stores the low byte first, whatever the host's byte order, and needs no alignment: 300 becomes
// 2C 01 00 00.
void PutInt32(std::uint8_t* Bytes, std::int32_t Value) {
  const auto v = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reverses PutInt32. Four bytes of FF give -1, so a length read from a frame can be negative and
// callers have to check for that.
std::int32_t GetInt32(const std::uint8_t* Bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Bytes[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

[[noreturn]] void RaiseUncompress() { GetDataEngine().RaiseError(TARVEL_UNCOMPRESS); }

// The signature (16 bytes) and the total size (4 bytes) stay in plain form, because ReceiveFrame
// reads both before anything is deciphered.
constexpr std::int32_t kEncipherFrom = 20;

// A read of at least this many bytes bypasses the channel's receive buffer
// when that is empty.
constexpr std::int32_t kDirectReadSize = 4096;

}  // namespace

// ---- header ------------------------------------------------------------------------------

void TFrameHeader::Write(std::uint8_t* Bytes) const {
  // Fields go out one by one at fixed offsets, so padding inside the struct cannot reach the wire.
  // The body size starts at the odd offset 23, which the bytewise PutInt32 allows.
  std::memcpy(Bytes, &Signature, 16);
  PutInt32(Bytes + 16, TotalSize);
  Bytes[20] = Compression;
  Bytes[21] = static_cast<std::uint8_t>(Code & 0xFF);
  Bytes[22] = static_cast<std::uint8_t>(Code >> 8);
  PutInt32(Bytes + 23, BodySize);
}

TFrameHeader TFrameHeader::Read(const std::uint8_t* Bytes) {
  TFrameHeader h;
  std::memcpy(&h.Signature, Bytes, 16);
  h.TotalSize = GetInt32(Bytes + 16);
  h.Compression = Bytes[20];
  h.Code = static_cast<std::uint16_t>(Bytes[21] | (Bytes[22] << 8));
  h.BodySize = GetInt32(Bytes + 23);
  return h;
}

// Rounds Size up to whole chunks, so one byte more than a chunk takes two chunks. Without
// MayShrink the buffer keeps at least its present size, and bytes already in it stay as they were.
void ResizeFrameBuffer(std::vector<std::uint8_t>& Buffer, std::int64_t Size, bool MayShrink) {
  if (Size <= 0) {
    // Swapping with an empty vector gives the storage back, where clear() would keep the capacity.
    if (MayShrink) std::vector<std::uint8_t>().swap(Buffer);
    return;
  }
  const std::int64_t wanted = (Size + kFrameChunkSize - 1) / kFrameChunkSize * kFrameChunkSize;
  const auto current = static_cast<std::int64_t>(Buffer.size());
  if (wanted > current || (MayShrink && wanted < current)) {
    Buffer.resize(static_cast<std::size_t>(wanted), 0);
    if (wanted < current) Buffer.shrink_to_fit();
  }
}

// ---- writer ------------------------------------------------------------------------------

TFrameWriter::TFrameWriter() { ResizeFrameBuffer(FBuffer, kFrameChunkSize, false); }

// Starts a new frame over the old one. The header's room is skipped here and filled by EndPack,
// when the sizes are known.
void TFrameWriter::BeginPack() {
  FPackPos = kFrameHeaderSize;
  FBodySize = 0;
  ResizeFrameBuffer(FBuffer, kFrameHeaderSize, false);
}

// Appends one value as a 4-byte length and its bytes, so a 5-byte value moves the position by 9. A
// size of 0 or less packs an empty value, and Buffer is then not read.
void TFrameWriter::Pack(const void* Buffer, std::int32_t Size) {
  if (Size < 0) Size = 0;
  // Summed in 64 bits, so a huge Size is caught by the check below instead of wrapping around.
  const std::int64_t end = std::int64_t{FPackPos} + 4 + Size;
  // Room for the value and for the padding EndPack may add.
  if (end + 24 > INT32_MAX) GetDataEngine().RaiseError(TARVEL_COMPRESS);
  ResizeFrameBuffer(FBuffer, end + 24, false);
  PutInt32(FBuffer.data() + FPackPos, Size);
  if (Size > 0) std::memcpy(FBuffer.data() + FPackPos + 4, Buffer, static_cast<std::size_t>(Size));
  FPackPos = static_cast<std::int32_t>(end);
  FBodySize += 4 + Size;
}

// Lets the caller write a value straight into the frame when its final size is not known yet. The
// pointer holds until the buffer is next resized, so nothing else may be packed before EndValue,
// which writes the length and moves the position.
std::uint8_t* TFrameWriter::BeginValue(std::int32_t MaxSize) {
  if (MaxSize < 0) MaxSize = 0;
  const std::int64_t end = std::int64_t{FPackPos} + 4 + MaxSize;
  if (end + 24 > INT32_MAX) GetDataEngine().RaiseError(TARVEL_COMPRESS);
  ResizeFrameBuffer(FBuffer, end + 24, false);
  FValueRoom = MaxSize;
  return FBuffer.data() + FPackPos + 4;
}

// Size may be less than the room asked for, and the next value then follows directly after the
// bytes used. The room is cleared afterwards, so a second call with a positive size raises.
void TFrameWriter::EndValue(std::int32_t Size) {
  if (Size < 0 || Size > FValueRoom) GetDataEngine().RaiseError(TARVEL_COMPRESS);
  FValueRoom = 0;
  PutInt32(FBuffer.data() + FPackPos, Size);
  FPackPos += 4 + Size;
  FBodySize += 4 + Size;
}

// Gives the same bytes as one Pack per value but checks and resizes once. Values of 4 and 8 bytes
// add 4+4 and 4+8, 20 bytes in all.
void TFrameWriter::PackValues(std::initializer_list<std::span<const std::uint8_t>> Values) {
  std::int64_t end = FPackPos;
  for (const auto& value : Values) end += 4 + static_cast<std::int64_t>(value.size());
  if (end + 24 > INT32_MAX) GetDataEngine().RaiseError(TARVEL_COMPRESS);
  ResizeFrameBuffer(FBuffer, end + 24, false);
  std::uint8_t* out = FBuffer.data() + FPackPos;
  for (const auto& value : Values) {
    PutInt32(out, static_cast<std::int32_t>(value.size()));
    // The fixed-size values that make up most of what is packed together
    // (a cursor's information, once per record of a read-ahead reply) are
    // copied inline, not through a call to the library's copy.
    switch (value.size()) {
      case 0:
        break;
      case 1:
        out[4] = value[0];
        break;
      case 2:
        std::memcpy(out + 4, value.data(), 2);
        break;
      case 4:
        std::memcpy(out + 4, value.data(), 4);
        break;
      case 8:
        std::memcpy(out + 4, value.data(), 8);
        break;
      default:
        std::memcpy(out + 4, value.data(), value.size());
    }
    out += 4 + value.size();
  }
  FBodySize += static_cast<std::int32_t>(end - FPackPos);
  FPackPos = static_cast<std::int32_t>(end);
}

// Appends bytes without a length in front. For the reader to unpack them they must already be laid
// out as length and value pairs.
void TFrameWriter::PackRaw(std::span<const std::uint8_t> Values) {
  const std::int64_t end = std::int64_t{FPackPos} + static_cast<std::int64_t>(Values.size());
  if (end + 24 > INT32_MAX) GetDataEngine().RaiseError(TARVEL_COMPRESS);
  ResizeFrameBuffer(FBuffer, end + 24, false);
  if (!Values.empty()) std::memcpy(FBuffer.data() + FPackPos, Values.data(), Values.size());
  FPackPos = static_cast<std::int32_t>(end);
  FBodySize += static_cast<std::int32_t>(Values.size());
}

void TFrameWriter::PackString(const std::string& Text) {
  Pack(Text.data(), static_cast<std::int32_t>(Text.size()));
}

// Picks the level from the body's size when the peer's version knows this scheme. With 6
// configured, a 10-byte body gets 0, a 500-byte body 1 and a 5000-byte body 6. An older peer gets
// the configured level whatever the size.
std::uint8_t TFrameWriter::ChooseLevel(std::uint8_t Configured, Currency PeerVersion,
                                       std::int32_t BodySize) {
  if (Configured == 0 || PeerVersion < kVersionSizedCompression) return Configured;
  if (BodySize <= 16) return 0;
  if (BodySize <= 1024) return 1;
  return Configured;
}

// Finishes the frame in a fixed order: compress the body, pad and add the request number, write
// the header, encipher. The header needs the final sizes, and enciphering covers the header's
// tail, so it has to come last. Afterwards FBodySize is the size as sent, not the size packed.
void TFrameWriter::EndPack(const TFrameOptions& Options) {
  TDataEngine& engine = GetDataEngine();
  const std::uint8_t configured = Options.Compression;
  const std::uint8_t level = ChooseLevel(configured, Options.PeerVersion, FBodySize);
  if (level != 0) {
    void* out = nullptr;
    std::int32_t outBytes = 0;
    // The header below records the chosen level even when the body is compressed at the configured
    // one. The reader only needs to know whether the body is compressed, as a zlib stream inflates
    // without being told its level.
    engine.Compress(FBuffer.data() + kFrameHeaderSize, FBodySize,
                    Options.CompressAtChosenLevel ? level : configured, out, outBytes);
    ResizeFrameBuffer(FBuffer, std::int64_t{kFrameHeaderSize} + outBytes + 24, false);
    std::memcpy(FBuffer.data() + kFrameHeaderSize, out, static_cast<std::size_t>(outBytes));
    FreeBuffer(out);
    FBodySize = outBytes;
  }
  const std::int32_t used = kFrameHeaderSize + FBodySize;
  // Rounds up to a multiple of 8, which ReceiveFrame demands: 43 bytes used make a frame of 48.
  std::int32_t total = (used + 7) / 8 * 8;
  if (Options.RequestNumber != 0) {
    while (total - used < kRequestNumberSize) total += 8;
  }
  // An enciphered frame has at least 4 bytes after its body. With 45 used, the total of 48 leaves
  // 3, so it becomes 56; with 44 used it stays 48.
  if (Options.Cipher != nullptr && used > total - 4) total += 8;
  ResizeFrameBuffer(FBuffer, total, false);
  // The buffer still holds bytes of earlier content. Left there, one of them could pass for the
  // request number's marker in BeginUnpack.
  std::memset(FBuffer.data() + used, 0, static_cast<std::size_t>(total - used));
  if (Options.RequestNumber != 0) {
    FBuffer[static_cast<std::size_t>(total - kRequestNumberSize)] = kRequestNumberMarker;
    PutInt32(FBuffer.data() + total - 4, static_cast<std::int32_t>(Options.RequestNumber));
  }

  FHeader.Signature = engine.SignatureDigest();
  FHeader.TotalSize = total;
  // A level that differs from the configured one is sent together with it: level 1 with 6
  // configured gives 61, and level 0 gives 60. An equal level is sent as it is. The reader splits
  // the two again by 10.
  FHeader.Compression =
      level == configured ? level : static_cast<std::uint8_t>(level + 10 * configured);
  FHeader.Code = Options.Code;
  FHeader.BodySize = FBodySize;
  FHeader.Write(FBuffer.data());
  if (Options.Cipher != nullptr)
    engine.Encrypt(Options.Cipher, FBuffer.data() + kEncipherFrom, total - kEncipherFrom);
}

// ---- reader ------------------------------------------------------------------------------

bool TInflateBudget::Take(std::int64_t Bytes) {
  std::int64_t used = FUsed.load();
  do {
    if (used + Bytes > FLimit) return false;
  } while (!FUsed.compare_exchange_weak(used, used + Bytes));
  return true;
}

// Must get back exactly what Take granted, or the shared count drifts for every reader on this
// budget.
void TInflateBudget::Give(std::int64_t Bytes) { FUsed.fetch_sub(Bytes); }

// The charge stays with Other. Copying it too would give the same bytes back twice.
TFrameReader::TFrameReader(const TFrameReader& Other)
    : FBuffer(Other.FBuffer),
      FHeader(Other.FHeader),
      FUnpackPos(Other.FUnpackPos),
      FRequestNumber(Other.FRequestNumber),
      FOverInflated(Other.FOverInflated) {}

TFrameReader& TFrameReader::operator=(const TFrameReader& Other) {
  if (this == &Other) return *this;
  // This reader's own charge goes back before its body is replaced; the new body is held
  // uncharged, as in the copy constructor.
  ReleaseInflated();
  FBuffer = Other.FBuffer;
  FHeader = Other.FHeader;
  FUnpackPos = Other.FUnpackPos;
  FRequestNumber = Other.FRequestNumber;
  FOverInflated = Other.FOverInflated;
  return *this;
}

// The charge moves with the buffer, and Other is cleared of it so that just one of the two gives
// it back.
TFrameReader::TFrameReader(TFrameReader&& Other) noexcept
    : FBuffer(std::move(Other.FBuffer)),
      FHeader(Other.FHeader),
      FUnpackPos(Other.FUnpackPos),
      FRequestNumber(Other.FRequestNumber),
      FBudget(Other.FBudget),
      FCharged(Other.FCharged),
      FOverInflated(Other.FOverInflated) {
  Other.FBudget = nullptr;
  Other.FCharged = 0;
}

TFrameReader& TFrameReader::operator=(TFrameReader&& Other) noexcept {
  if (this == &Other) return *this;
  ReleaseInflated();
  FBuffer = std::move(Other.FBuffer);
  FHeader = Other.FHeader;
  FUnpackPos = Other.FUnpackPos;
  FRequestNumber = Other.FRequestNumber;
  FBudget = Other.FBudget;
  FCharged = Other.FCharged;
  FOverInflated = Other.FOverInflated;
  Other.FBudget = nullptr;
  Other.FCharged = 0;
  return *this;
}

// Can be called again without harm: the first call clears the budget and the charge, so a second
// one gives nothing back.
void TFrameReader::ReleaseInflated() {
  if (FBudget != nullptr && FCharged > 0) FBudget->Give(FCharged);
  FBudget = nullptr;
  FCharged = 0;
}

namespace {

// Inflates the zlib stream Packed into Frame after its first
// kFrameHeaderSize bytes (which stay), growing Frame by doubling within
// MaxOut; every growth is charged to Budget first (Charged: what Frame's
// body holds charged). False when the stream is damaged (TooLarge false) or
// would pass MaxOut or the budget (TooLarge true).
bool InflateInto(const std::vector<std::uint8_t>& Packed, std::vector<std::uint8_t>& Frame,
                 std::int64_t MaxOut, TInflateBudget* Budget, std::int64_t& Charged,
                 bool& TooLarge) {
  TooLarge = false;
  z_stream z{};
  if (Packed.empty() || inflateInit(&z) != Z_OK) return false;
  // Frees zlib's state on every return below. It is set up after inflateInit has succeeded, so a
  // failed start is not ended.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  // Charges only the difference to what is already charged, and does so before resizing, so memory
  // is not taken for a refused growth.
  auto grow = [&](std::int64_t Body) {
    if (Budget != nullptr) {
      if (!Budget->Take(Body - Charged)) return false;
      Charged = Body;
    }
    Frame.resize(static_cast<std::size_t>(kFrameHeaderSize + Body));
    return true;
  };
  // Starts with four times the packed size, at least 256 and at most MaxOut: 100 packed bytes
  // start with 400, 10 with 256. The floor of 1 gives inflate some room even when MaxOut is 0.
  std::int64_t body = std::min<std::int64_t>(
      std::max<std::int64_t>(static_cast<std::int64_t>(Packed.size()) * 4, 256),
      std::max<std::int64_t>(MaxOut, 1));
  if (!grow(body)) {
    TooLarge = true;
    return false;
  }
  z.next_in = const_cast<Bytef*>(Packed.data());
  z.avail_in = static_cast<uInt>(Packed.size());
  std::int64_t produced = 0;
  for (;;) {
    // Set anew on each pass, since growing Frame may have moved its storage.
    z.next_out = Frame.data() + kFrameHeaderSize + produced;
    z.avail_out = static_cast<uInt>(body - produced);
    const int rc = inflate(&z, Z_NO_FLUSH);
    produced = body - z.avail_out;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR means no progress was possible, not that the data is bad. With the output full
    // it calls for more room; with room left the test below ends it.
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    if (z.avail_out > 0) {
      // Room left but no progress possible: the input ended early.
      if (z.avail_in == 0 || rc == Z_BUF_ERROR) return false;
      continue;
    }
    // The output is full and the stream has not ended. Room doubles up to the limit, so 400 with a
    // MaxOut of 1000 goes to 800 and then 1000, and the next time it is full the frame counts as
    // too large.
    if (body >= MaxOut) {
      TooLarge = true;
      return false;
    }
    body = std::min<std::int64_t>(body * 2, MaxOut);
    if (!grow(body)) {
      TooLarge = true;
      return false;
    }
  }
  Frame.resize(static_cast<std::size_t>(kFrameHeaderSize + produced));
  // Gives back the room that was not needed: 800 charged and 500 produced returns 300.
  if (Budget != nullptr && Charged > produced) {
    Budget->Give(Charged - produced);
    Charged = produced;
  }
  return true;
}

}  // namespace

// Limits just the body size and leaves the other limits at their defaults.
void TFrameReader::BeginUnpack(void* Cipher, std::int32_t MaxBodySize) {
  TInflateLimits limits;
  limits.MaxBodySize = MaxBodySize;
  BeginUnpack(Cipher, limits);
}

// Turns a received frame into a readable body in place, and must run before the unpack calls. It
// runs once per frame: deciphering changes the buffer, and inflating replaces the packed bytes.
// Damaged sizes or a body over its limits raise TARVEL_UNCOMPRESS, and FOverInflated tells the
// second case apart.
void TFrameReader::BeginUnpack(void* Cipher, const TInflateLimits& Limits) {
  ReleaseInflated();
  FOverInflated = false;
  const std::int32_t MaxBodySize = Limits.MaxBodySize;
  FUnpackPos = kFrameHeaderSize;
  FRequestNumber = 0;
  const auto received = static_cast<std::int64_t>(FBuffer.size());
  if (received < kFrameHeaderSize) RaiseUncompress();
  TDataEngine& engine = GetDataEngine();
  if (Cipher != nullptr) {
    const std::int32_t declared = GetInt32(FBuffer.data() + 16);
    // The total size is readable before deciphering. The smaller of it and the bytes received
    // keeps the decipher step inside both the frame and the buffer.
    const std::int64_t total = std::min<std::int64_t>(declared, received);
    if (total > kEncipherFrom)
      engine.Decrypt(Cipher, FBuffer.data() + kEncipherFrom,
                     static_cast<std::int32_t>(total - kEncipherFrom));
  }
  FHeader = TFrameHeader::Read(FBuffer.data());
  if (FHeader.BodySize < 0 || kFrameHeaderSize + std::int64_t{FHeader.BodySize} > received)
    RaiseUncompress();
  const std::int64_t used = kFrameHeaderSize + std::int64_t{FHeader.BodySize};
  const std::int64_t frameEnd = std::min<std::int64_t>(FHeader.TotalSize, received);
  // Looks in the padding behind the body as sent. This has to happen before inflating, which drops
  // the padding and changes BodySize. Without a marker the number stays 0.
  if (frameEnd - used >= kRequestNumberSize &&
      FBuffer[static_cast<std::size_t>(frameEnd - kRequestNumberSize)] == kRequestNumberMarker)
    FRequestNumber = static_cast<std::uint32_t>(GetInt32(FBuffer.data() + frameEnd - 4));

  const std::uint8_t code = FHeader.Compression;
  // Undoes EndPack's pairing: 61 gives level 1, 60 gives 0 (not compressed), and 6 stays 6.
  const std::uint8_t level = code < 10 ? code : code % 10;
  if (level != 0) {
    std::int64_t limit = std::max(0, MaxBodySize);
    // The limit for the frame's code can lower the general one but not raise it.
    if (Limits.ForCode) limit = std::min<std::int64_t>(limit, std::max(0, Limits.ForCode(FHeader.Code)));
    limit = std::min<std::int64_t>(limit, INT32_MAX - kFrameHeaderSize);
    // The body inflates in place of the frame: only the packed bytes are
    // held besides it.
    const std::vector<std::uint8_t> packed(
        FBuffer.begin() + kFrameHeaderSize,
        FBuffer.begin() + kFrameHeaderSize + FHeader.BodySize);
    // Keeps the header and drops the packed body, which was copied just above.
    FBuffer.resize(kFrameHeaderSize);
    FBudget = Limits.Budget;
    bool tooLarge = false;
    if (!InflateInto(packed, FBuffer, limit, FBudget, FCharged, tooLarge)) {
      // Nothing of it is kept.
      std::vector<std::uint8_t>().swap(FBuffer);
      ReleaseInflated();
      FOverInflated = tooLarge;
      RaiseUncompress();
    }
    FHeader.BodySize = static_cast<std::int32_t>(FBuffer.size() - kFrameHeaderSize);
  }
  // From here the total leaves out the padding, so the unpack calls stop at the body's end and do
  // not read padding as a value.
  FHeader.TotalSize = kFrameHeaderSize + FHeader.BodySize;
}

// Also frees the storage, while Forget keeps the buffer's capacity for the next frame.
void TFrameReader::Clear() {
  Forget();
  std::vector<std::uint8_t>().swap(FBuffer);
}

void TFrameReader::Forget() {
  ReleaseInflated();
  FBuffer.clear();
  FHeader = {};
  FUnpackPos = kFrameHeaderSize;
  FRequestNumber = 0;
}

// The level the sender has configured, not the one used for this body: both 61 and 6 give 6.
std::uint8_t TFrameReader::SenderCompression() const {
  const std::uint8_t code = FHeader.Compression;
  return code < 10 ? code : static_cast<std::uint8_t>(code / 10);
}

// Returns the next value's length without moving on, after checking that the length field and the
// value both lie within the body. Sums are in 64 bits, so a large length cannot wrap past the
// check.
std::int32_t TFrameReader::NextLength() {
  if (std::int64_t{FUnpackPos} + 4 > FHeader.TotalSize) RaiseUncompress();
  const std::int32_t n = GetInt32(FBuffer.data() + FUnpackPos);
  if (n < 0 || std::int64_t{FUnpackPos} + 4 + n > FHeader.TotalSize) RaiseUncompress();
  return n;
}

// A value larger than the buffer raises before the position moves. A smaller one leaves the rest
// of Buffer untouched, so callers need the returned size.
std::int32_t TFrameReader::Unpack(void* Buffer, std::int32_t BufferSize) {
  const std::int32_t n = NextLength();
  if (n > BufferSize) RaiseUncompress();
  if (n > 0) std::memcpy(Buffer, FBuffer.data() + FUnpackPos + 4, static_cast<std::size_t>(n));
  FUnpackPos += 4 + n;
  return n;
}

// Returns false instead of raising when the next value is absent or of another size. The position
// then stays put, and the caller can still read the value another way.
bool TFrameReader::TryUnpackExact(void* Buffer, std::int32_t Size) {
  if (std::int64_t{FUnpackPos} + 4 > FHeader.TotalSize) return false;
  const std::int32_t n = GetInt32(FBuffer.data() + FUnpackPos);
  if (n != Size || std::int64_t{FUnpackPos} + 4 + n > FHeader.TotalSize) return false;
  if (n > 0) std::memcpy(Buffer, FBuffer.data() + FUnpackPos + 4, static_cast<std::size_t>(n));
  FUnpackPos += 4 + n;
  return true;
}

void TFrameReader::UnpackString(std::string& Text) {
  const std::int32_t n = NextLength();
  Text.assign(reinterpret_cast<const char*>(FBuffer.data() + FUnpackPos + 4),
              static_cast<std::size_t>(n));
  FUnpackPos += 4 + n;
}

std::int32_t TFrameReader::SkipUnpack() {
  const std::int32_t n = NextLength();
  FUnpackPos += 4 + n;
  return n;
}

// Points into the frame's own buffer without copying, so the view ends when the buffer is changed,
// cleared or reused.
std::span<const std::uint8_t> TFrameReader::UnpackView() {
  const std::int32_t n = NextLength();
  std::span<const std::uint8_t> view(FBuffer.data() + FUnpackPos + 4, static_cast<std::size_t>(n));
  FUnpackPos += 4 + n;
  return view;
}

// ---- the wire ------------------------------------------------------------------------------

const TMD5Digest& DefaultSignatureDigest() {
  // Computed on the first call; the language makes this initialization happen once even when
  // threads race for it.
  static const TMD5Digest digest = [] {
    TMD5Digest d;
    MD5String(TDataEngine::kDefaultSignature, d);
    return d;
  }();
  return digest;
}



namespace {
// The receive buffer of the last channel this thread let go, for the next
// one it reads through: a thread that serves one connection after another
// (a server's pool thread, a client that reconnects) takes no new one. At
// most one chunk per thread, freed when the thread ends.
thread_local std::unique_ptr<std::uint8_t[]> tSpareReceived;
}  // namespace

TFrameChannel::~TFrameChannel() {
  // Keeps the buffer for this thread if it has no spare yet; otherwise the buffer is freed with
  // the channel.
  if (FReceived && !tSpareReceived) tSpareReceived = std::move(FReceived);
}

// kNothingInTime means the wait ran out, which callers must tell apart from the other results of 0
// or less that mean the connection ended or failed.
std::int64_t TFrameChannel::ReadSomeWithin(void* Buffer, std::int32_t Size,
                                           std::int32_t Milliseconds) {
  if (!WaitForData(Milliseconds)) return kNothingInTime;
  return ReadSome(Buffer, Size);
}

void TFrameChannel::TakeReceiveBuffer() {
  if (FReceived) return;
  FReceived = std::move(tSpareReceived);
  // Plain new[] leaves the bytes unset; readers stay below FReceivedEnd, so they do not see them.
  if (!FReceived) FReceived.reset(new std::uint8_t[static_cast<std::size_t>(kFrameChunkSize)]);
}

// True means a read will not have to wait, which includes a connection that has ended. Bytes
// already buffered answer at once, without touching the connection.
bool TFrameChannel::WaitForReceived(std::int32_t Milliseconds) {
  if (FReceivedPos < FReceivedEnd) return true;
  // The wait reads what came (one call), for the receive that follows.
  FReceivedPos = FReceivedEnd = 0;
  TakeReceiveBuffer();
  const std::int64_t n = ReadSomeWithin(FReceived.get(), kFrameChunkSize, Milliseconds);
  if (n == kNothingInTime) return false;
  // A connection that ended is found ended again by the next read.
  if (n > 0) FReceivedEnd = static_cast<std::size_t>(n);
  return true;
}

// May return fewer bytes than asked, so callers loop. With 100 bytes buffered and 5000 wanted it
// returns those 100, and the next call finds the buffer empty and reads directly.
std::int64_t TFrameChannel::ReadReceived(void* Buffer, std::int32_t Size) {
  if (Size <= 0) return 0;
  if (FReceivedPos == FReceivedEnd) {
    FReceivedPos = FReceivedEnd = 0;
    // A large piece goes straight to its destination.
    if (Size >= kDirectReadSize) return ReadSome(Buffer, Size);
    TakeReceiveBuffer();
    const std::int64_t n = ReadSome(FReceived.get(), kFrameChunkSize);
    if (n <= 0) return n;
    FReceivedEnd = static_cast<std::size_t>(n);
  }
  const std::size_t count = std::min(FReceivedEnd - FReceivedPos, static_cast<std::size_t>(Size));
  std::memcpy(Buffer, FReceived.get() + FReceivedPos, count);
  FReceivedPos += count;
  return static_cast<std::int64_t>(count);
}

// Waits only when nothing is buffered. The wait covers a single read, not the whole of Size.
std::int64_t TFrameChannel::ReadReceivedWithin(void* Buffer, std::int32_t Size,
                                               std::int32_t Milliseconds) {
  if (Size <= 0) return 0;
  if (FReceivedPos == FReceivedEnd) {
    FReceivedPos = FReceivedEnd = 0;
    if (Size >= kDirectReadSize) return ReadSomeWithin(Buffer, Size, Milliseconds);
    TakeReceiveBuffer();
    const std::int64_t n = ReadSomeWithin(FReceived.get(), kFrameChunkSize, Milliseconds);
    if (n <= 0) return n;
    FReceivedEnd = static_cast<std::size_t>(n);
  }
  return ReadReceived(Buffer, Size);
}

// Takes in one frame: signature, total size, then the rest. Buffer ends up with the frame as sent,
// still enciphered and compressed, for TFrameReader::BeginUnpack. On any result but Complete its
// content is not a usable frame.
TReceiveResult ReceiveFrame(TFrameChannel& Channel, const TReceiveOptions& Options,
                            std::vector<std::uint8_t>& Buffer) {
  // With a whole-frame limit every read waits only for the time left.
  const bool timed = Options.WholeFrameMilliseconds > 0;
  std::uint32_t firstByte = 0;
  auto timeLeft = [&]() -> std::int32_t {
    // Counts from the frame's first bytes, not from the start of the wait, so an idle connection
    // does not use up the frame's time.
    const std::uint32_t spent = TicksElapsed(firstByte, GetTicks());
    const auto limit = static_cast<std::uint32_t>(Options.WholeFrameMilliseconds);
    return spent >= limit ? 0 : static_cast<std::int32_t>(limit - spent);
  };
  bool timedOut = false;
  // Reads Count bytes. With a whole-frame limit each read waits at most the
  // time left; without, the first waits at most FirstWait milliseconds
  // (less than 0: as long as it takes) and the others as long as it takes.
  // A timed wait and its read are one call on the channel.
  auto readExactly = [&](std::uint8_t* Into, std::int32_t Count, std::int32_t FirstWait) {
    std::int32_t got = 0;
    bool first = true;
    while (got < Count) {
      std::int64_t n = 0;
      if (timed || (first && FirstWait >= 0)) {
        std::int32_t wait = FirstWait;
        if (timed) {
          wait = timeLeft();
          if (wait == 0) {
            timedOut = true;
            return false;
          }
        }
        n = Channel.ReadReceivedWithin(Into + got, Count - got, wait);
        if (n == TFrameChannel::kNothingInTime) {
          timedOut = true;
          return false;
        }
      } else {
        n = Channel.ReadReceived(Into + got, Count - got);
      }
      first = false;
      if (n <= 0) return false;
      got += static_cast<std::int32_t>(n);
    }
    return true;
  };
  auto failed = [&] { return timedOut ? TReceiveResult::TimeOut : TReceiveResult::Failure; };
  auto report = [&](std::int32_t Bytes) {
    if (Options.Progress) Options.Progress(Bytes);
  };

  std::uint8_t head[20];
  // The wait for the frame and its first read are one call.
  {
    const std::int64_t n = Channel.ReadReceivedWithin(head, 16, Options.TimeOutMilliseconds);
    if (n == TFrameChannel::kNothingInTime) return TReceiveResult::TimeOut;
    firstByte = GetTicks();
    report(0);
    if (n <= 0) return TReceiveResult::Failure;
    // The first read may bring only part of the signature. The -1 sets no wait of its own, so the
    // rest is limited just by the whole-frame time, if there is one.
    if (n < 16 && !readExactly(head + n, static_cast<std::int32_t>(16 - n), -1)) return failed();
  }
  TMD5Digest digest;
  std::memcpy(&digest, head, 16);
  if (!(digest == Options.OwnSignature) && !(digest == Options.DefaultSignature))
    return TReceiveResult::Failure;
  if (!readExactly(head + 16, 4, Options.TimeOutMilliseconds)) return failed();
  const std::int32_t total = GetInt32(head + 16);
  // The size is checked before any of the body is read. Frames are padded to multiples of 8, so
  // another size cannot come from EndPack.
  if (total < kMinFrameSize || total % 8 != 0 || total > Options.MaxFrameSize)
    return TReceiveResult::Failure;

  // The buffer grows with the bytes as they come, never ahead to the size
  // the header declares: a peer that declares much and sends little makes
  // the receiver hold no more than it sent (besides what the buffer held).
  // The frame is written over the buffer's old bytes, which are not looked
  // at, and the buffer is cut to the frame's size once it is in: a reply as
  // large as the last one takes no zero-filling of its storage first.
  if (Buffer.size() < 20) Buffer.resize(20);
  std::memcpy(Buffer.data(), head, 20);
  std::int32_t got = 20;
  report(got);
  while (got < total) {
    if (!Channel.IsOpen()) return TReceiveResult::Failure;
    if (Options.KeepGoing && !Options.KeepGoing()) return TReceiveResult::Failure;
    // Waits in steps of at most a second, so that a closed channel or a KeepGoing that says stop
    // is noticed while the peer is silent. A step without data is no failure; the loop just checks
    // again.
    std::int32_t wait = 1000;
    if (timed) {
      const std::int32_t left = timeLeft();
      if (left == 0) return TReceiveResult::TimeOut;
      wait = std::min(left, 1000);
    }
    // Asks for at most one chunk, which bounds how far the buffer runs ahead of the bytes
    // received.
    const std::int32_t want = std::min(total - got, kFrameChunkSize);
    const std::size_t room = static_cast<std::size_t>(got) + static_cast<std::size_t>(want);
    if (Buffer.size() < room) Buffer.resize(room);
    const std::int64_t n = Channel.ReadReceivedWithin(Buffer.data() + got, want, wait);
    if (n == TFrameChannel::kNothingInTime) continue;
    if (n <= 0) return TReceiveResult::Failure;
    got += static_cast<std::int32_t>(n);
    report(got);
  }
  Buffer.resize(static_cast<std::size_t>(total));
  return TReceiveResult::Complete;
}

// Writes the frame in pieces of at most a chunk and carries on after partial writes. Progress gets
// the running total, not the size of the last piece. False can mean that part of the frame has
// already gone out.
bool SendFrame(TFrameChannel& Channel, std::span<const std::uint8_t> Frame,
               const std::function<void(std::int32_t)>& Progress) {
  const auto total = static_cast<std::int32_t>(Frame.size());
  std::int32_t sent = 0;
  while (sent < total) {
    if (!Channel.IsOpen()) return false;
    const std::int64_t n =
        Channel.WriteSome(Frame.data() + sent, std::min(total - sent, kFrameChunkSize));
    if (n <= 0) return false;
    sent += static_cast<std::int32_t>(n);
    if (Progress) Progress(sent);
  }
  return true;
}

}  // namespace tarvel
