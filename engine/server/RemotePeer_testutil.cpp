// The scripted database server of the client tests.

#include "engine/server/RemotePeer_testutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"

namespace tarvel::testing {

namespace {

// Plays a database server's part over loopback TCP, building and reading its frames with the codec
// the client uses. The listener's constructor binds a port and starts a thread, which accepts
// connections one after another, wraps each in a link and runs the script at that connection's
// index. A script reads requests and answers them through its link, and what it reads is also
// appended to a log that the test's thread copies under a mutex. Scripts run in turn on that one
// thread, so one that stalls holds back later connections and the listener's destructor.
class TFdChannel : public TFrameChannel {
 public:
  explicit TFdChannel(int Handle) : FHandle(Handle) {}
  bool WaitForData(std::int32_t Milliseconds) override {
    pollfd p{FHandle, POLLIN, 0};
    // A time-out (0) and an error (-1) both count as no data; a hang-up counts as ready, and the
    // recv after it reports the end.
    return ::poll(&p, 1, Milliseconds) > 0;
  }
  std::int64_t ReadSome(void* Buffer, std::int32_t Size) override {
    return ::recv(FHandle, Buffer, static_cast<std::size_t>(Size), 0);
  }
  std::int64_t WriteSome(const void* Buffer, std::int32_t Size) override {
    // Without MSG_NOSIGNAL, writing to a connection the client has dropped would raise SIGPIPE and
    // end the test process.
    return ::send(FHandle, Buffer, static_cast<std::size_t>(Size), MSG_NOSIGNAL);
  }
  bool IsOpen() const override { return FHandle >= 0; }

 private:
  int FHandle;
};

}  // namespace

// The builders copy a value's bytes as they lie in memory: on a little-endian host I32(77) is 4D
// 00 00 00.
std::string I32(std::int32_t Value) { return std::string(reinterpret_cast<char*>(&Value), 4); }
std::string U16(std::uint16_t Value) { return std::string(reinterpret_cast<char*>(&Value), 2); }
std::string U8(std::uint8_t Value) { return std::string(reinterpret_cast<char*>(&Value), 1); }
std::string I64(std::int64_t Value) { return std::string(reinterpret_cast<char*>(&Value), 8); }
std::string Dbl(double Value) { return std::string(reinterpret_cast<char*>(&Value), 8); }

// ---- link ------------------------------------------------------------------------------------

TPeerLink::~TPeerLink() {
  Close();
  FreeCryptoData(FCipher);
}

// The client exchanges its connection parameters without a cipher, so a script for an encrypted
// session calls this after AnswerConnect.
void TPeerLink::Encipher(const std::string& Password) {
  TMD5Digest digest;
  MD5String(Password, digest);
  std::int32_t size = 0;
  GetDataEngine().CryptoInit(&digest, 16, FCipher, size);
}

std::optional<TRecordedRequest> TPeerLink::Read(int Milliseconds) {
  if (FHandle < 0) return std::nullopt;
  TFdChannel channel(FHandle);
  TReceiveOptions options;
  options.TimeOutMilliseconds = Milliseconds;
  options.OwnSignature = GetDataEngine().SignatureDigest();
  MD5String(TDataEngine::kDefaultSignature, options.DefaultSignature);
  TFrameReader reader;
  // A time-out, a closed connection and a failed read all come back as no request.
  if (ReceiveFrame(channel, options, reader.Buffer()) != TReceiveResult::Complete)
    return std::nullopt;
  TRecordedRequest request;
  // Copied before BeginUnpack is given the cipher, so that the record keeps the bytes as they were
  // received.
  request.Frame = reader.Buffer();
  reader.BeginUnpack(FCipher);
  request.Code = reader.Header().Code;
  request.CodeByte = reader.Header().Compression;
  request.RequestNumber = reader.RequestNumber();
  while (reader.RemainingSize() > 0) {
    auto view = reader.UnpackView();
    request.Values.emplace_back(reinterpret_cast<const char*>(view.data()), view.size());
  }
  // Log and LogLock must be set together, as the lock is used whenever Log is set.
  if (Log != nullptr) {
    std::lock_guard<std::mutex> lock(*LogLock);
    Log->push_back(request);
  }
  return request;
}

int TPeerLink::Expect(std::uint16_t Code, int Milliseconds) {
  auto r = Read(Milliseconds);
  if (!r) return -1;
  // A request with another code also gives -1, and it is consumed and logged all the same.
  return r->Code == Code ? r->Code : -1;
}

std::vector<std::uint8_t> TPeerLink::BuildReply(std::uint16_t ResultCode,
                                                const std::vector<std::string>& Values) {
  TFrameWriter w;
  w.BeginPack();
  for (const auto& v : Values) w.PackString(v);
  TFrameOptions options;
  options.Code = ResultCode;
  options.CompressAtChosenLevel = false;
  options.Cipher = FCipher;
  w.EndPack(options);
  return std::vector<std::uint8_t>(w.Frame().begin(), w.Frame().end());
}

void TPeerLink::Reply(std::uint16_t ResultCode, const std::vector<std::string>& Values) {
  SendRaw(BuildReply(ResultCode, Values));
}

void TPeerLink::SendRaw(const std::vector<std::uint8_t>& Bytes) {
  if (FHandle < 0) return;
  TFdChannel channel(FHandle);
  SendFrame(channel, Bytes);
}

void TPeerLink::Close() {
  if (FHandle >= 0) {
    ::shutdown(FHandle, SHUT_RDWR);
    ::close(FHandle);
    // The -1 turns later reads and sends into no-ops and lets the destructor close again.
    FHandle = -1;
  }
}

void AnswerConnect(TPeerLink& Link, Currency Version, std::int32_t SessionID, std::int32_t Build) {
  auto r = Link.Read();
  if (!r || r->Code != 0) return;
  std::vector<std::string> values = {I32(SessionID), I64(Version)};
  // The client reads a build number only from this version on; sent to it for an older one, the
  // build would be taken for the edition text.
  if (Version >= kVersionBuildNumber) values.push_back(I32(Build));
  values.push_back("Edición de pruebas");
  Link.Reply(0, values);
}

void AnswerLogin(TPeerLink& Link) {
  auto r = Link.Read();
  if (!r || r->Code != 20) return;
  Link.Reply(0);
}

// ---- listener ------------------------------------------------------------------------------------

TScriptedPeer::TScriptedPeer(std::vector<TScript> Scripts) : FScripts(std::move(Scripts)) {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(FListen, 8);
  socklen_t length = sizeof address;
  ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
  // Port 0 above leaves the choice to the system, so the number is known only after bind. It is
  // stored before the thread starts.
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

TScriptedPeer::~TScriptedPeer() {
  FStop = true;
  // Run polls FListen, so the socket is closed only after the join.
  if (FThread.joinable()) FThread.join();
  ::close(FListen);
}

void TScriptedPeer::Run() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    // The 20 ms limit bounds how long a set FStop goes unnoticed between connections.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int handle = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle < 0) continue;
    const int index = FAccepted++;
    TPeerLink link(handle);
    link.Log = &FLog;
    link.LogLock = &FLogLock;
    if (index < static_cast<int>(FScripts.size())) {
      // An exception leaving the thread would end the process; a script that throws still counts
      // as finished, so WaitDone does not wait for it in vain.
      try {
        FScripts[static_cast<std::size_t>(index)](link);
      } catch (...) {
      }
      ++FFinished;
    }
  }
}

std::vector<TRecordedRequest> TScriptedPeer::Requests() {
  std::lock_guard<std::mutex> lock(FLogLock);
  return FLog;
}

std::vector<std::uint16_t> TScriptedPeer::Codes() {
  std::vector<std::uint16_t> codes;
  for (const auto& r : Requests()) codes.push_back(r.Code);
  return codes;
}

bool TScriptedPeer::WaitDone(int Milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  // A script whose connection was not made keeps the count short, and the wait then ends in false
  // at the time limit.
  while (FFinished < static_cast<int>(FScripts.size())) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tarvel::testing
