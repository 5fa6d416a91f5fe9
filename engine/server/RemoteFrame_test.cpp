// The frame codec: byte-exact frames for the compression choice, padding,
// encipherment and request numbers; damaged frames on reading; the chunked
// receive's checks of the signature and the total size.

#include "engine/server/RemoteFrame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "engine/base/Compression.h"
#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/server/ServerSocket.h"

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(std::int32_t Total, std::uint8_t CodeByte, std::uint16_t Code, std::int32_t Body) {
  Bytes h(27);
  TFrameHeader header;
  header.Signature = GetDataEngine().SignatureDigest();
  header.TotalSize = Total;
  header.Compression = CodeByte;
  header.Code = Code;
  header.BodySize = Body;
  header.Write(h.data());
  return h;
}

// A body of one value holding N-4 bytes 'a','b',... (N >= 4).
Bytes BodyOf(std::int32_t N) {
  Bytes body(static_cast<std::size_t>(N));
  const std::int32_t n = N - 4;
  std::memcpy(body.data(), &n, 4);
  for (std::int32_t i = 0; i < n; ++i) body[static_cast<std::size_t>(4 + i)] = 'a' + i % 26;
  return body;
}

Bytes Build(const Bytes& Body, const TFrameOptions& Options) {
  TFrameWriter w;
  w.BeginPack();
  if (!Body.empty()) w.Pack(Body.data() + 4, static_cast<std::int32_t>(Body.size() - 4));
  w.EndPack(Options);
  return Bytes(w.Frame().begin(), w.Frame().end());
}

Bytes Zlib(const Bytes& Body, int Level) {
  Bytes out;
  EXPECT_TRUE(ZlibCompress(Body.data(), static_cast<std::int32_t>(Body.size()), Level, out));
  return out;
}

Bytes Pad(Bytes Frame, std::size_t Total) {
  Frame.resize(Total, 0);
  return Frame;
}

Bytes Cat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

struct TCipher {
  void* Data = nullptr;
  std::int32_t Size = 0;
  explicit TCipher(const std::string& Password) {
    TMD5Digest digest;
    MD5String(Password, digest);
    GetDataEngine().CryptoInit(&digest, 16, Data, Size);
  }
  ~TCipher() { FreeCryptoData(Data); }
};

TEST(RemoteFrameTest, FramesAreBuiltByteForByte) {
  const Bytes body16 = BodyOf(16), body17 = BodyOf(17), body1024 = BodyOf(1024),
              body1025 = BodyOf(1025), body500 = BodyOf(500);
  auto frameOf = [](const Bytes& Body, std::uint8_t CodeByte, const Bytes& Sent) {
    const auto used = 27 + Sent.size();
    const auto total = static_cast<std::int32_t>((used + 7) / 8 * 8);
    return Pad(Cat(Header(total, CodeByte, 900, static_cast<std::int32_t>(Sent.size())), Sent),
               static_cast<std::size_t>(total));
    (void)Body;
  };
  struct Case {
    const char* Name;
    Bytes Body;
    std::uint8_t Level;
    Currency Peer;
    Bytes Expected;
  };
  const Case cases[] = {
      {"empty request, compression 0", {}, 0, kRemoteEngineVersion,
       Pad(Header(32, 0, 900, 0), 32)},
      {"16 bytes at level 6: plain, code 60", body16, 6, kRemoteEngineVersion,
       frameOf(body16, 60, body16)},
      {"17 bytes at level 6: level 1, code 61", body17, 6, kRemoteEngineVersion,
       frameOf(body17, 61, Zlib(body17, 1))},
      {"1024 bytes at level 6: level 1, code 61", body1024, 6, kRemoteEngineVersion,
       frameOf(body1024, 61, Zlib(body1024, 1))},
      {"1025 bytes at level 6: level 6, code 6", body1025, 6, kRemoteEngineVersion,
       frameOf(body1025, 6, Zlib(body1025, 6))},
      {"peer 4.10: 16 bytes at the configured level", body16, 6, 41000,
       frameOf(body16, 6, Zlib(body16, 6))},
      {"peer 4.10: 500 bytes at the configured level", body500, 6, 41000,
       frameOf(body500, 6, Zlib(body500, 6))},
      {"before the peer's version is known", body17, 3, 0, frameOf(body17, 3, Zlib(body17, 3))},
  };
  for (const Case& c : cases) {
    TFrameOptions options;
    options.Code = 900;
    options.Compression = c.Level;
    options.PeerVersion = c.Peer;
    EXPECT_EQ(Build(c.Body, options), c.Expected) << c.Name;
  }
}

// Values packed together (PackValues) or written in place (BeginValue,
// EndValue) give the frame Pack gives value by value, whatever lies in
// the room a value in place did not use; a value past its room raises.
TEST(RemoteFrameTest, ValuesPackedTogetherOrInPlaceGiveTheSameFrame) {
  const Bytes big(70000, 'q');  // grows the buffer past one chunk
  const std::vector<Bytes> values{{1, 2, 3, 4}, {}, {9}, big, {5, 6, 7, 8, 9, 10, 11, 12}, {7, 8},
                                  {1, 2, 3}};
  TFrameOptions options;
  options.Code = 250;
  auto finish = [&](TFrameWriter& Writer) {
    Writer.EndPack(options);
    return Bytes(Writer.Frame().begin(), Writer.Frame().end());
  };
  TFrameWriter oneByOne;
  oneByOne.BeginPack();
  for (const Bytes& value : values) oneByOne.Pack(value.data(), static_cast<std::int32_t>(value.size()));
  const Bytes expected = finish(oneByOne);

  TFrameWriter together;
  together.BeginPack();
  together.Pack(values[0].data(), 4);
  together.PackValues({values[1], values[2], values[3]});
  together.PackValues({values[4], values[5], values[6]});
  EXPECT_EQ(finish(together), expected);

  TFrameWriter inPlace;
  inPlace.BeginPack();
  for (const Bytes& value : values) {
    const auto size = static_cast<std::int32_t>(value.size());
    std::uint8_t* room = inPlace.BeginValue(size + 100);
    std::memset(room, 0xEE, static_cast<std::size_t>(size) + 100);
    if (size > 0) std::memcpy(room, value.data(), value.size());
    inPlace.EndValue(size);
  }
  EXPECT_EQ(finish(inPlace), expected);

  TFrameWriter past;
  past.BeginPack();
  past.BeginValue(4);
  EXPECT_THROW(past.EndValue(5), ETarvelEngineError);
}

TEST(RemoteFrameTest, ServerCompressesAtTheConfiguredLevelWithTheChosenCode) {
  const Bytes body = BodyOf(500);
  TFrameOptions options;
  options.Code = 0;
  options.Compression = 6;
  options.PeerVersion = kRemoteEngineVersion;
  options.CompressAtChosenLevel = false;
  const Bytes frame = Build(body, options);
  EXPECT_EQ(frame[20], 61);
  const Bytes sent = Zlib(body, 6);
  EXPECT_EQ(Bytes(frame.begin() + 27, frame.begin() + 27 + static_cast<long>(sent.size())), sent);
}

TEST(RemoteFrameTest, EncipheredFramesLeaveNoBodyByteInClear) {
  TCipher cipher("plumbargine");
  auto encipher = [&](Bytes Plain) {
    GetDataEngine().Encrypt(cipher.Data, Plain.data() + 20,
                            static_cast<std::int32_t>(Plain.size() - 20));
    return Plain;
  };
  TFrameOptions options;
  options.Code = 1090;
  options.Cipher = cipher.Data;

  // 32 bytes: bytes 20..27 enciphered, 28..31 as they were.
  const Bytes empty = Build({}, options);
  const Bytes plainEmpty = Pad(Header(32, 0, 1090, 0), 32);
  EXPECT_EQ(empty, encipher(plainEmpty));
  EXPECT_NE(Bytes(empty.begin() + 20, empty.begin() + 28),
            Bytes(plainEmpty.begin() + 20, plainEmpty.begin() + 28));

  // One empty value ends at byte 30, inside the clear tail of a 32-byte
  // frame: the frame grows to 40.
  const Bytes body = BodyOf(4);
  const Bytes frame = Build(body, options);
  ASSERT_EQ(frame.size(), 40u);
  EXPECT_EQ(frame, encipher(Pad(Cat(Header(40, 0, 1090, 4), body), 40)));

  // Plain frames keep the short form.
  options.Cipher = nullptr;
  EXPECT_EQ(Build(body, options).size(), 32u);
}

TEST(RemoteFrameTest, RequestNumbersTravelInThePadding) {
  TFrameOptions options;
  options.Code = 850;
  options.RequestNumber = 0x01020304;
  const Bytes empty = Build({}, options);
  EXPECT_EQ(empty, Cat(Header(32, 0, 850, 0), Bytes{kRequestNumberMarker, 4, 3, 2, 1}));

  // Padding of 1 byte gets one more block.
  const Bytes frame = Build(BodyOf(4), options);
  ASSERT_EQ(frame.size(), 40u);
  EXPECT_EQ(Bytes(frame.end() - 5, frame.end()), (Bytes{kRequestNumberMarker, 4, 3, 2, 1}));

  TFrameReader reader;
  reader.Buffer() = frame;
  reader.BeginUnpack(nullptr);
  EXPECT_EQ(reader.RequestNumber(), 0x01020304u);
  reader.Buffer() = Build(BodyOf(4), TFrameOptions{});
  reader.BeginUnpack(nullptr);
  EXPECT_EQ(reader.RequestNumber(), 0u);
}

// Builds a frame, then reads it back.
TFrameReader RoundTrip(const std::vector<std::string>& Values, std::uint8_t Level, void* Cipher) {
  TFrameWriter w;
  w.BeginPack();
  for (const auto& v : Values) w.PackString(v);
  TFrameOptions options;
  options.Code = 7;
  options.Compression = Level;
  options.PeerVersion = kRemoteEngineVersion;
  options.Cipher = Cipher;
  options.RequestNumber = 9;
  w.EndPack(options);
  TFrameReader r;
  r.Buffer().assign(w.Frame().begin(), w.Frame().end());
  r.BeginUnpack(Cipher);
  return r;
}

TEST(RemoteFrameTest, ReadingGivesBackWhatWasPacked) {
  TCipher cipher("otra clave");
  const std::vector<std::string> values = {"", "Señor", std::string(3000, 'x'), "fin"};
  for (std::uint8_t level : {0, 1, 6, 9}) {
    for (void* c : {static_cast<void*>(nullptr), cipher.Data}) {
      TFrameReader r = RoundTrip(values, level, c);
      EXPECT_EQ(r.Header().Code, 7);
      EXPECT_EQ(r.SenderCompression(), level);
      EXPECT_EQ(r.RequestNumber(), 9u);
      for (const auto& v : values) {
        std::string text = "old";
        r.UnpackString(text);
        EXPECT_EQ(text, v);
      }
      EXPECT_EQ(r.RemainingSize(), 0);
    }
  }
}

// A reader that forgets its frame keeps the buffer's storage for the next
// one (a server thread's request buffer between connections), but none of
// the frame: its bytes, header and request number are gone.
TEST(RemoteFrameTest, AForgottenFrameLeavesItsStorageAndNothingElse) {
  TFrameReader r = RoundTrip({std::string(3000, 'x'), "fin"}, 0, nullptr);
  const std::size_t capacity = r.Buffer().capacity();
  ASSERT_GT(capacity, 3000u);
  r.Forget();
  EXPECT_TRUE(r.Buffer().empty());
  EXPECT_EQ(r.Buffer().capacity(), capacity);
  EXPECT_EQ(r.Header().Code, 0);
  EXPECT_EQ(r.Header().TotalSize, 0);
  EXPECT_EQ(r.RequestNumber(), 0u);
  r.Clear();
  EXPECT_EQ(r.Buffer().capacity(), 0u);
}

void ExpectUncompressError(const std::function<void()>& Body, const char* What) {
  try {
    Body();
    ADD_FAILURE() << What << ": no error";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_UNCOMPRESS) << What;
  }
}

TEST(RemoteFrameTest, DamagedValuesRaiseAndCopyNothing) {
  // One value of 2 bytes: body 6, logical size 33, frame 40 (7 bytes of
  // padding that could hold a longer value).
  auto frameWithLength = [](std::int32_t Declared) {
    TFrameWriter w;
    w.BeginPack();
    w.Pack("ab", 2);
    w.EndPack(TFrameOptions{});
    Bytes frame(w.Frame().begin(), w.Frame().end());
    std::memcpy(frame.data() + 27, &Declared, 4);
    return frame;
  };
  struct Case {
    const char* Name;
    std::int32_t Declared;
    std::int32_t Destination;
  };
  const Case cases[] = {
      {"one byte past the logical size", 3, 16},
      {"negative length", -1, 16},
      {"longer than the destination", 2, 1},
  };
  for (const Case& c : cases) {
    TFrameReader r;
    r.Buffer() = frameWithLength(c.Declared);
    ASSERT_EQ(r.Buffer().size(), 40u);
    r.BeginUnpack(nullptr);
    char destination[16] = {'z', 'z', 'z'};
    ExpectUncompressError([&] { r.Unpack(destination, c.Destination); }, c.Name);
    EXPECT_EQ(destination[0], 'z') << c.Name;
    r.BeginUnpack(nullptr);
    std::string text = "kept";
    if (c.Declared != 2) {
      ExpectUncompressError([&] { r.UnpackString(text); }, c.Name);
      EXPECT_EQ(text, "kept");
    }
  }
  // A length field that itself runs past the logical size.
  TFrameReader r;
  r.Buffer() = frameWithLength(2);
  r.BeginUnpack(nullptr);
  r.SkipUnpack();
  ExpectUncompressError([&] { r.SkipUnpack(); }, "length past the end");
}

TEST(RemoteFrameTest, DamagedHeadersAndBodiesRaise) {
  const Bytes body = BodyOf(2000);
  TFrameOptions options;
  options.Compression = 9;
  options.PeerVersion = kRemoteEngineVersion;
  const Bytes good = Build(body, options);

  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    std::int32_t MaxBody;
  };
  const Case cases[] = {
      {"body size past the frame",
       [](Bytes& f) {
         const std::int32_t n = static_cast<std::int32_t>(f.size());
         std::memcpy(f.data() + 23, &n, 4);
       },
       kDefaultMaxFrameSize},
      {"negative body size",
       [](Bytes& f) {
         const std::int32_t n = -8;
         std::memcpy(f.data() + 23, &n, 4);
       },
       kDefaultMaxFrameSize},
      {"damaged compressed body", [](Bytes& f) { f[30] ^= 0xFF; }, kDefaultMaxFrameSize},
      {"inflates past the maximum", [](Bytes&) {}, 1999},
      {"shorter than a header", [](Bytes& f) { f.resize(20); }, kDefaultMaxFrameSize},
  };
  for (const Case& c : cases) {
    TFrameReader r;
    r.Buffer() = good;
    c.Damage(r.Buffer());
    ExpectUncompressError([&] { r.BeginUnpack(nullptr, c.MaxBody); }, c.Name);
  }
  TFrameReader r;
  r.Buffer() = good;
  r.BeginUnpack(nullptr, 2000);
  EXPECT_EQ(r.Header().BodySize, 2000);
}

// A channel over bytes queued in memory; each read hands out at most Step
// bytes. Without data it is closed (readable, reads give 0) unless it was
// made to stay silent. It counts its waits, reads and timed reads (a wait
// and a read in one call, as a socket does them).
class TMemoryChannel : public TFrameChannel {
 public:
  explicit TMemoryChannel(Bytes Data, std::int32_t Step = 1 << 20)
      : FData(Data.begin(), Data.end()), FStep(Step), FSilent(Data.empty()) {}
  bool WaitForData(std::int32_t) override {
    ++Waits;
    return !FSilent;
  }
  std::int64_t ReadSome(void* Buffer, std::int32_t Size) override {
    ++Reads;
    return Take(Buffer, Size);
  }
  std::int64_t ReadSomeWithin(void* Buffer, std::int32_t Size, std::int32_t) override {
    ++TimedReads;
    if (FSilent) return kNothingInTime;
    return Take(Buffer, Size);
  }
  std::int64_t WriteSome(const void* Buffer, std::int32_t Size) override {
    const auto* b = static_cast<const std::uint8_t*>(Buffer);
    Written.insert(Written.end(), b, b + Size);
    return std::min(Size, FStep);
  }
  bool IsOpen() const override { return true; }
  Bytes Written;
  int Reads = 0;
  int Waits = 0;
  int TimedReads = 0;

 private:
  std::int64_t Take(void* Buffer, std::int32_t Size) {
    const auto n = std::min<std::size_t>({FData.size(), static_cast<std::size_t>(Size),
                                          static_cast<std::size_t>(FStep)});
    for (std::size_t i = 0; i < n; ++i) {
      static_cast<std::uint8_t*>(Buffer)[i] = FData.front();
      FData.pop_front();
    }
    return static_cast<std::int64_t>(n);
  }

  std::deque<std::uint8_t> FData;
  std::int32_t FStep;
  bool FSilent;
};

TEST(RemoteFrameTest, ReceiveChecksSignatureAndTotalSize) {
  TFrameOptions options;
  options.Code = 5;
  const Bytes good = Build(BodyOf(100), options);
  TReceiveOptions receive;
  receive.OwnSignature = GetDataEngine().SignatureDigest();
  MD5String(TDataEngine::kDefaultSignature, receive.DefaultSignature);

  auto withTotal = [&](std::int32_t Total) {
    Bytes f = good;
    std::memcpy(f.data() + 16, &Total, 4);
    return f;
  };
  Bytes foreign = good;
  foreign[3] ^= 1;
  struct Case {
    const char* Name;
    Bytes Data;
    std::int32_t Max;
    TReceiveResult Expected;
  };
  const Case cases[] = {
      {"complete in 7-byte reads", good, kDefaultMaxFrameSize, TReceiveResult::Complete},
      {"nothing arrives", {}, kDefaultMaxFrameSize, TReceiveResult::TimeOut},
      {"foreign signature", foreign, kDefaultMaxFrameSize, TReceiveResult::Failure},
      {"total below 32", withTotal(24), kDefaultMaxFrameSize, TReceiveResult::Failure},
      {"total not a multiple of 8", withTotal(140), kDefaultMaxFrameSize,
       TReceiveResult::Failure},
      {"total above the maximum", good, 120, TReceiveResult::Failure},
      {"connection closed early", Bytes(good.begin(), good.end() - 1), kDefaultMaxFrameSize,
       TReceiveResult::Failure},
      {"short signature", Bytes(good.begin(), good.begin() + 10), kDefaultMaxFrameSize,
       TReceiveResult::Failure},
  };
  for (const Case& c : cases) {
    TMemoryChannel channel(c.Data, 7);
    receive.MaxFrameSize = c.Max;
    Bytes buffer;
    EXPECT_EQ(ReceiveFrame(channel, receive, buffer), c.Expected) << c.Name;
    if (c.Expected == TReceiveResult::Complete) {
      EXPECT_EQ(buffer, good);
    }
  }
  // The default signature is accepted as well as the receiver's own.
  Bytes defaultSigned = good;
  std::memcpy(defaultSigned.data(), &receive.DefaultSignature, 16);
  receive.OwnSignature = TMD5Digest{};
  receive.MaxFrameSize = kDefaultMaxFrameSize;
  TMemoryChannel channel(defaultSigned);
  Bytes buffer;
  EXPECT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Complete);
}

// A header that declares the largest frame, followed by a few bytes: the
// receiver holds about what came, not what was declared.
TEST(RemoteFrameTest, TheBufferGrowsWithTheBytesThatCameNotWithTheDeclaredSize) {
  TReceiveOptions receive;
  receive.OwnSignature = GetDataEngine().SignatureDigest();
  receive.DefaultSignature = DefaultSignatureDigest();
  Bytes frame = Build(BodyOf(100), TFrameOptions{});
  const std::int32_t declared = kDefaultMaxFrameSize;
  std::memcpy(frame.data() + 16, &declared, 4);
  frame.resize(frame.size() + 5000, 0);
  TMemoryChannel channel(frame, 4096);
  Bytes buffer;
  EXPECT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Failure);
  EXPECT_LT(buffer.capacity(), 256u * 1024);
}

// Frames that follow one another on a connection are each received whole
// and in order, however the bytes arrive; bytes read past a frame wait for
// the next receive. A small frame that arrived whole takes one call on the
// channel (its wait and its read together), with or without a time limit
// for the whole frame.
TEST(RemoteFrameTest, FramesBackToBackAreReceivedInOrder) {
  TReceiveOptions receive;
  receive.OwnSignature = GetDataEngine().SignatureDigest();
  receive.DefaultSignature = DefaultSignatureDigest();
  std::vector<Bytes> frames;
  for (const std::int32_t body : {4, 100, 3000, 5000, 70000, 200000, 12}) {
    TFrameOptions options;
    options.Code = static_cast<std::uint16_t>(body % 1000);
    frames.push_back(Build(BodyOf(body), options));
  }
  Bytes all;
  for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
  for (const std::int32_t step : {1 << 20, 65536, 4096, 7}) {
    TMemoryChannel channel(all, step);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      Bytes buffer;
      ASSERT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Complete)
          << "step " << step << " frame " << i;
      EXPECT_EQ(buffer, frames[i]) << "step " << step << " frame " << i;
    }
  }
  // One buffer for all of them, as a connection keeps it: each frame is
  // exactly what came, also after a larger one.
  for (const std::int32_t step : {65536, 4096}) {
    TMemoryChannel channel(all, step);
    Bytes buffer;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Complete)
          << "step " << step << " frame " << i;
      EXPECT_EQ(buffer, frames[i]) << "step " << step << " frame " << i;
    }
  }
  for (const std::int32_t wholeFrame : {0, 5000}) {
    receive.WholeFrameMilliseconds = wholeFrame;
    for (const std::int32_t body : {4, 100, 3000, 60000}) {
      TMemoryChannel channel(Build(BodyOf(body), TFrameOptions{}));
      Bytes buffer;
      ASSERT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Complete);
      EXPECT_EQ(channel.TimedReads, 1) << body << " bytes, whole-frame limit " << wholeFrame;
      EXPECT_EQ(channel.Reads + channel.Waits, 0)
          << body << " bytes, whole-frame limit " << wholeFrame;
    }
  }
  // A wait before the receive (a server connection's idle wait) reads what
  // came: the receive takes it from there, with no call of its own.
  const Bytes frame = Build(BodyOf(100), TFrameOptions{});
  TMemoryChannel channel(frame);
  ASSERT_TRUE(channel.WaitForReceived(1000));
  Bytes buffer;
  ASSERT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Complete);
  EXPECT_EQ(buffer, frame);
  EXPECT_EQ(channel.TimedReads, 1);
  EXPECT_EQ(channel.Reads + channel.Waits, 0);
  // The connection's end is answered as readable and then read as the end.
  EXPECT_TRUE(channel.WaitForReceived(1000));
  EXPECT_EQ(ReceiveFrame(channel, receive, buffer), TReceiveResult::Failure);
}

// The two ends of a local stream connection: the receiving end is a
// server connection's socket, the sending end a bare descriptor.
struct TSocketPair {
  std::unique_ptr<TDataClientSocket> Receiver;
  int Sender = -1;
  TSocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    Receiver = std::make_unique<TDataClientSocket>(fds[0], "local");
    Sender = fds[1];
  }
  ~TSocketPair() { CloseSender(); }
  void CloseSender() {
    if (Sender >= 0) ::close(Sender);
    Sender = -1;
  }
  void Send(const std::uint8_t* Bytes, std::size_t Size) const {
    std::size_t sent = 0;
    while (sent < Size) {
      const ssize_t n = ::send(Sender, Bytes + sent, Size - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
};

// A socket's timed read waits for its time and no longer, does not wait at
// 0, tells a closed connection from a time-out, and leaves no time-out on
// the untimed reads that follow.
TEST(RemoteFrameTest, SocketReadsWaitForTheirTimeOnly) {
  using namespace std::chrono;
  TSocketPair pair;
  ASSERT_TRUE(pair.Receiver);
  TDataClientSocket& socket = *pair.Receiver;
  std::uint8_t buffer[64];

  auto start = steady_clock::now();
  EXPECT_EQ(socket.ReadSomeWithin(buffer, 64, 50), TFrameChannel::kNothingInTime);
  EXPECT_GE(steady_clock::now() - start, milliseconds(40));
  EXPECT_EQ(socket.ReadSomeWithin(buffer, 64, 0), TFrameChannel::kNothingInTime);

  const std::uint8_t five[5] = {1, 2, 3, 4, 5};
  pair.Send(five, 3);
  EXPECT_EQ(socket.ReadSomeWithin(buffer, 64, 0), 3);
  pair.Send(five, 5);
  EXPECT_EQ(socket.ReadSomeWithin(buffer, 64, 50), 5);
  EXPECT_EQ(std::memcmp(buffer, five, 5), 0);

  // The 50 ms time-out stays on the socket; an untimed read still waits
  // for bytes that come later than that.
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(200));
    pair.Send(five, 5);
  });
  EXPECT_EQ(socket.ReadSome(buffer, 64), 5);
  late.join();

  pair.CloseSender();
  EXPECT_EQ(socket.ReadSomeWithin(buffer, 64, 1000), 0);
}

// Frames sent back to back over a real connection, in pieces of every size
// with pauses between some, are received whole and in order, with and
// without a time limit for the whole frame.
TEST(RemoteFrameTest, FramesOverASocketArriveWholeAndInOrder) {
  TReceiveOptions receive;
  receive.OwnSignature = GetDataEngine().SignatureDigest();
  receive.DefaultSignature = DefaultSignatureDigest();
  receive.TimeOutMilliseconds = 10000;
  std::vector<Bytes> frames;
  for (const std::int32_t body : {4, 100, 3000, 5000, 70000, 200000, 12, 40}) {
    TFrameOptions options;
    options.Code = static_cast<std::uint16_t>(body % 1000);
    options.RequestNumber = static_cast<std::uint32_t>(body);
    frames.push_back(Build(BodyOf(body), options));
  }
  Bytes all;
  for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
  const std::size_t pieces[] = {1, 7, 16, 3, 4096, 65539, 20, 131072};
  for (const std::int32_t wholeFrame : {0, 10000}) {
    receive.WholeFrameMilliseconds = wholeFrame;
    TSocketPair pair;
    ASSERT_TRUE(pair.Receiver);
    std::thread sender([&] {
      std::size_t at = 0;
      for (std::size_t i = 0; at < all.size(); ++i) {
        const std::size_t n = std::min(pieces[i % std::size(pieces)], all.size() - at);
        pair.Send(all.data() + at, n);
        at += n;
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    for (std::size_t i = 0; i < frames.size(); ++i) {
      Bytes buffer;
      ASSERT_EQ(ReceiveFrame(*pair.Receiver, receive, buffer), TReceiveResult::Complete)
          << "whole-frame limit " << wholeFrame << " frame " << i;
      EXPECT_EQ(buffer, frames[i]) << "whole-frame limit " << wholeFrame << " frame " << i;
    }
    sender.join();
    // Nothing more comes: a time-out, then the closed connection a failure.
    receive.TimeOutMilliseconds = 30;
    Bytes buffer;
    EXPECT_EQ(ReceiveFrame(*pair.Receiver, receive, buffer), TReceiveResult::TimeOut);
    pair.CloseSender();
    EXPECT_EQ(ReceiveFrame(*pair.Receiver, receive, buffer), TReceiveResult::Failure);
    receive.TimeOutMilliseconds = 10000;
  }
}

TEST(RemoteFrameTest, SendGoesInPiecesOfAtMost64KiB) {
  const Bytes frame = Build(BodyOf(200000), TFrameOptions{});
  TMemoryChannel channel({}, 1 << 20);
  std::vector<std::int32_t> progress;
  ASSERT_TRUE(SendFrame(channel, frame, [&](std::int32_t n) { progress.push_back(n); }));
  EXPECT_EQ(channel.Written, frame);
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[0], 65536);
  EXPECT_EQ(progress.back(), static_cast<std::int32_t>(frame.size()));
}

}  // namespace
}  // namespace tarvel
