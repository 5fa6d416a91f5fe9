#pragma once
// The request and reply frames of the database server protocol, shared by
// the remote client session and the server's connection threads.
//
// A frame is a 27-byte header, a body and padding up to a multiple of 8
// bytes. All integers are little-endian. Embedded in the wire protocol: do
// not change.
//
//   Offset Width Field          Meaning
//   0      16    Signature      MD5 digest of the sender's engine signature
//   16     4     TotalSize      signed: bytes of the whole frame, a multiple of 8
//   20     1     Compression    code byte: L when L == C, else L + 10 * C
//   21     2     Code           request code, or the reply's result code
//   23     4     BodySize       signed: bytes of the body as sent
//   27     n     body           values: 4-byte signed length, then its bytes
//   27+n   ...   padding        ignored by receivers
//
// C is the sender's configured compression level, L the level the body was
// compressed at (0 = plain). Towards a peer of at least 4.11 and with C not 0,
// L is 0 for a body of at most 16 bytes, 1 for at most 1,024 bytes, else C.
//
// Transport encipherment (an encrypted connection that is not being set
// up) covers bytes 20 .. TotalSize-1 in whole 8-byte blocks; the last 4
// bytes of every frame fall outside the last block and travel in clear. A
// writer therefore never lets the body reach into those 4 bytes: such a
// frame gets one more 8-byte block of padding.
//
// Request numbers: a client may number its requests. The number travels in
// the last 5 bytes of the padding: a marker byte (kRequestNumberMarker) and
// the 4-byte number. A frame whose padding is shorter than 5 bytes gets one
// more 8-byte block. Receivers that do not know the number ignore it with
// the rest of the padding; a server uses it to recognise a request that a
// reconnected client sent again.
//
// Reading checks every length against the frame: a value whose length is
// negative, runs past the logical size (27 + the plain body size; padding
// does not count) or is longer than the caller's destination raises 15002
// and copies nothing.
//
// Threads: a writer or reader belongs to one thread at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "platform/os/ValueTypes.h"

namespace tarvel {

constexpr std::int32_t kFrameHeaderSize = 27;
// The smallest possible frame: a header and 5 bytes of padding.
constexpr std::int32_t kMinFrameSize = 32;
// Sockets send and receive at most this many bytes per call; frame buffers
// grow and shrink in steps of this size.
constexpr std::int32_t kFrameChunkSize = 65536;
// The largest frame a receiver accepts unless told otherwise, and the
// largest plain body a compressed one may inflate to.
constexpr std::int32_t kDefaultMaxFrameSize = 256 * 1024 * 1024;
constexpr std::uint8_t kRequestNumberMarker = 0xA5;
constexpr std::int32_t kRequestNumberSize = 5;

// Engine versions as they travel (the version times 10,000).
constexpr Currency kRemoteEngineVersion = 43200;  // 4.32, what both ends send
constexpr Currency kVersionErrorPosition = 40900;  // line and column in errors; max connections
constexpr Currency kVersionSizedCompression = 41100;
constexpr Currency kVersionKeepTablesOpen = 41700;
constexpr Currency kVersionMemoryTables = 42000;
constexpr Currency kVersionBuildNumber = 42300;

// The result code of a server callback reply.
constexpr std::uint16_t kResultCallback = 11284;

struct TFrameHeader {
  TMD5Digest Signature{};
  std::int32_t TotalSize = 0;
  std::uint8_t Compression = 0;
  std::uint16_t Code = 0;
  std::int32_t BodySize = 0;

  void Write(std::uint8_t* Bytes) const;
  static TFrameHeader Read(const std::uint8_t* Bytes);
};

// Grows (keeping contents, zero-filling the new part) or, when MayShrink,
// shrinks Buffer to Size rounded up to a multiple of kFrameChunkSize; size 0
// frees it.
void ResizeFrameBuffer(std::vector<std::uint8_t>& Buffer, std::int64_t Size, bool MayShrink);

// How EndPack finishes a frame.
struct TFrameOptions {
  std::uint16_t Code = 0;
  // The sender's configured level C (0..9).
  std::uint8_t Compression = 0;
  // The other side's version (0 before it is known).
  Currency PeerVersion = 0;
  // The client compresses at the chosen level L, the server at C.
  bool CompressAtChosenLevel = true;
  // The transport cipher state, or null for a plain frame.
  void* Cipher = nullptr;
  // 0 = not numbered.
  std::uint32_t RequestNumber = 0;
};

// Builds one frame. BeginPack starts the body; Pack and PackString append
// values; EndPack compresses, fills the header, pads and enciphers.
class TFrameWriter {
 public:
  TFrameWriter();
  void BeginPack();
  void Pack(const void* Buffer, std::int32_t Size);
  void PackString(const std::string& Text);
  // A value written in place: BeginValue makes room for at most MaxSize
  // bytes and answers where they go; EndValue appends the value with the
  // Size bytes the caller wrote there (as Pack would have).
  std::uint8_t* BeginValue(std::int32_t MaxSize);
  void EndValue(std::int32_t Size);
  // Appends each of Values as Pack does, in order, growing the buffer once.
  void PackValues(std::initializer_list<std::span<const std::uint8_t>> Values);
  // Appends bytes that are already a sequence of packed values (a body
  // kept from an earlier frame).
  void PackRaw(std::span<const std::uint8_t> Values);
  // The plain body packed so far (valid until EndPack or the next Pack).
  std::span<const std::uint8_t> PlainBody() const {
    return {FBuffer.data() + kFrameHeaderSize, static_cast<std::size_t>(FBodySize)};
  }
  // Raises 15001 when compression fails.
  void EndPack(const TFrameOptions& Options);

  // The finished frame (valid after EndPack until the next BeginPack).
  std::span<const std::uint8_t> Frame() const {
    return {FBuffer.data(), static_cast<std::size_t>(FHeader.TotalSize)};
  }
  const TFrameHeader& Header() const { return FHeader; }
  std::int32_t BodySize() const { return FBodySize; }
  std::vector<std::uint8_t>& Buffer() { return FBuffer; }
  const std::vector<std::uint8_t>& Buffer() const { return FBuffer; }
  void SetHeader(const TFrameHeader& Value) { FHeader = Value; }

  // The level L chosen for a body of BodySize bytes.
  static std::uint8_t ChooseLevel(std::uint8_t Configured, Currency PeerVersion,
                                  std::int32_t BodySize);

 private:
  std::vector<std::uint8_t> FBuffer;
  std::int32_t FPackPos = kFrameHeaderSize;
  std::int32_t FBodySize = 0;
  // The room the last BeginValue made.
  std::int32_t FValueRoom = 0;
  TFrameHeader FHeader;
};

// The bytes the inflated bodies of received frames may hold at once, all
// readers that share it together (a server's connections). Thread-safe.
class TInflateBudget {
 public:
  explicit TInflateBudget(std::int64_t Limit) : FLimit(Limit) {}
  // Takes Bytes more; false (taking nothing) when they would pass the limit.
  bool Take(std::int64_t Bytes);
  void Give(std::int64_t Bytes);
  std::int64_t Used() const { return FUsed.load(); }

 private:
  const std::int64_t FLimit;
  std::atomic<std::int64_t> FUsed{0};
};

// What a reader may inflate a compressed body to: at most MaxBodySize, at
// most what ForCode allows the frame's code (when given), and only while
// Budget (when given) has room; the body's bytes stay charged to Budget
// until the reader lets them go (ReleaseInflated, the next frame, Clear).
struct TInflateLimits {
  std::int32_t MaxBodySize = kDefaultMaxFrameSize;
  std::function<std::int32_t(std::uint16_t Code)> ForCode;
  TInflateBudget* Budget = nullptr;
};

// Reads one received frame. The caller fills Buffer() with the frame's
// TotalSize bytes, then calls BeginUnpack.
class TFrameReader {
 public:
  TFrameReader() = default;
  ~TFrameReader() { ReleaseInflated(); }
  // A copy holds no charge of its own; a move takes the charge along.
  TFrameReader(const TFrameReader& Other);
  TFrameReader& operator=(const TFrameReader& Other);
  TFrameReader(TFrameReader&& Other) noexcept;
  TFrameReader& operator=(TFrameReader&& Other) noexcept;

  std::vector<std::uint8_t>& Buffer() { return FBuffer; }
  const std::vector<std::uint8_t>& Buffer() const { return FBuffer; }
  // Deciphers (when Cipher is not null), takes the header and the request
  // number, and inflates a compressed body. Raises 15002 when the header
  // does not fit the received bytes, or the body does not inflate within
  // MaxBodySize bytes.
  void BeginUnpack(void* Cipher, std::int32_t MaxBodySize = kDefaultMaxFrameSize);
  void BeginUnpack(void* Cipher, const TInflateLimits& Limits);
  // The last BeginUnpack failed because the body would inflate past its
  // limits (not because it was damaged); its memory is given back.
  bool OverInflated() const { return FOverInflated; }
  // Gives the inflated body's bytes back to the budget they were charged to.
  void ReleaseInflated();
  // Copies the next value into Buffer and answers its byte count.
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize);
  // The next value when it is exactly Size bytes, without raising: false
  // (nothing read) where Unpack would raise 15002 or answer another size.
  bool TryUnpackExact(void* Buffer, std::int32_t Size);
  void UnpackString(std::string& Text);
  // Steps over the next value and answers its byte count.
  std::int32_t SkipUnpack();
  // The next value's bytes (for callers that copy them themselves).
  std::span<const std::uint8_t> UnpackView();
  std::int32_t RemainingSize() const { return FHeader.TotalSize - FUnpackPos; }
  // Forgets the frame and frees the buffer.
  void Clear();
  // Forgets the frame; the buffer keeps its storage (none of the frame's
  // bytes) for the next one.
  void Forget();

  // The header after BeginUnpack: TotalSize is the logical size (27 + plain
  // body) and BodySize the plain body size.
  const TFrameHeader& Header() const { return FHeader; }
  // The sender's configured level: the code byte below 10, else its tens.
  std::uint8_t SenderCompression() const;
  // The request number carried in the padding, 0 when none.
  std::uint32_t RequestNumber() const { return FRequestNumber; }

 private:
  // The next value's length, checked against the logical size.
  std::int32_t NextLength();

  std::vector<std::uint8_t> FBuffer;
  TFrameHeader FHeader;
  std::int32_t FUnpackPos = kFrameHeaderSize;
  std::uint32_t FRequestNumber = 0;
  TInflateBudget* FBudget = nullptr;
  std::int64_t FCharged = 0;
  bool FOverInflated = false;
};

// ---- the wire ----------------------------------------------------------------------------

enum class TReceiveResult { Complete, TimeOut, Failure };

// What ReceiveFrame needs of a connection. Raises nothing: the socket layer's
// errors are answered as failures.
class TFrameChannel {
 public:
  // Leaves the receive buffer to the next channel this thread reads
  // through (see ReadReceived).
  virtual ~TFrameChannel();
  // True when data can be read within Milliseconds.
  virtual bool WaitForData(std::int32_t Milliseconds) = 0;
  // Reads at most Size bytes; 0 or less when the connection closed or failed.
  virtual std::int64_t ReadSome(void* Buffer, std::int32_t Size) = 0;
  // Writes at most Size bytes; 0 or less on failure.
  virtual std::int64_t WriteSome(const void* Buffer, std::int32_t Size) = 0;
  virtual bool IsOpen() const = 0;
  // What ReadSomeWithin answers when nothing came in time.
  static constexpr std::int64_t kNothingInTime = -2;
  // Waits at most Milliseconds (0: does not wait) for data and reads at
  // most Size bytes of it: the bytes read, 0 or -1 when the connection
  // closed or failed, kNothingInTime. The default waits, then reads;
  // a socket does both in one call.
  virtual std::int64_t ReadSomeWithin(void* Buffer, std::int32_t Size, std::int32_t Milliseconds);

  // What ReceiveFrame reads through: the bytes come from the channel's
  // receive buffer, which is filled by reads of up to kFrameChunkSize bytes,
  // so that a frame's header and a small body take one read between them
  // (bytes of a following frame stay buffered for the next receive).
  // WaitForReceived answers true at once while bytes are buffered; else its
  // wait reads what comes into the buffer (one call on the channel), and it
  // answers true also when the connection ended (the next read tells).
  bool WaitForReceived(std::int32_t Milliseconds);
  std::int64_t ReadReceived(void* Buffer, std::int32_t Size);
  // ReadReceived that waits at most Milliseconds for the first byte, in
  // one call on the channel (ReadSomeWithin) when nothing is buffered.
  // Answers as ReadSomeWithin.
  std::int64_t ReadReceivedWithin(void* Buffer, std::int32_t Size, std::int32_t Milliseconds);

 protected:
  // Forgets buffered bytes (a connection closed or opened anew).
  void DropReceived() {
    FReceivedPos = 0;
    FReceivedEnd = 0;
  }

 private:
  // One chunk, taken at the first buffered read from what the last channel
  // this thread let go left (else made), uninitialised: a channel lives for
  // one connection, and making and zeroing a chunk for each cost more than
  // the reads of most connections. Only the bytes a read brought in are
  // looked at.
  // Takes the receive buffer (see FReceived) when the channel has none.
  void TakeReceiveBuffer();

  std::unique_ptr<std::uint8_t[]> FReceived;
  std::size_t FReceivedPos = 0;
  std::size_t FReceivedEnd = 0;
};

struct TReceiveOptions {
  std::int32_t TimeOutMilliseconds = 300 * 1000;
  // The receiver's own signature digest and the default signature's digest.
  TMD5Digest OwnSignature{};
  TMD5Digest DefaultSignature{};
  std::int32_t MaxFrameSize = kDefaultMaxFrameSize;
  // Called after the first wait succeeds with 0, then with the bytes in
  // after each read (the 20 bytes of signature and size included).
  std::function<void(std::int32_t)> Progress;
  // Asked before each body read; false abandons the frame (a failure).
  std::function<bool()> KeepGoing;
  // When not 0: the whole frame must be in within this many milliseconds of
  // its first byte, else the result is a time-out (a server's guard against
  // senders that trickle bytes). 0: only the first two waits are timed.
  std::int32_t WholeFrameMilliseconds = 0;
};

// The digest of the engine's default signature (worked out once).
const TMD5Digest& DefaultSignatureDigest();

// Receives one frame into Buffer (exactly TotalSize bytes). Without
// WholeFrameMilliseconds only the waits for the signature and the size are
// timed and a slow body is waited for as long as the connection stays open. A foreign signature, a short read, a
// total size below 32, not a multiple of 8 or above MaxFrameSize, or a
// connection closed early is a failure. The frame is written over what
// Buffer held; after a failure or a time-out its bytes mean nothing.
TReceiveResult ReceiveFrame(TFrameChannel& Channel, const TReceiveOptions& Options,
                            std::vector<std::uint8_t>& Buffer);

// Sends Frame in pieces of at most kFrameChunkSize bytes; Progress is called
// with the bytes sent after each piece. False when the connection failed.
bool SendFrame(TFrameChannel& Channel, std::span<const std::uint8_t> Frame,
               const std::function<void(std::int32_t)>& Progress = {});

}  // namespace tarvel
