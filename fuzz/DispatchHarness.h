#pragma once
// Feeds requests to one connection handler of the database server (the
// data or the administrative dispatcher) over a socket pair, as a client
// would send them.
//
// Input: byte 0 holds two flags (bit 0: log in first, with the default
// administrator; bit 1: number the requests); then items of a 2-byte
// request code, a 2-byte body length and the body (cut to what is left).
// Each item goes out as a well-formed frame (the right signature, padding,
// and the transport cipher where the connection uses it), so the bytes
// reach the dispatcher and its handlers rather than the frame checks.
//
// Checked for any input: nothing but the handler's own replies comes back,
// each a frame the receive checks accept; no exception leaves the handler;
// no hang (the server's time-outs are a few hundred milliseconds); no
// sanitizer finding.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"
#include "engine/base/ErrorCodes.h"
#include "engine/server/DataServer.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ServerSocket.h"
#include "fuzz/FuzzSupport.h"

namespace tarvel::fuzz {

// The folder every path of a request that makes folders is moved into.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char name[] = "/tmp/tarvel-fuzz-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made != nullptr ? made : "/tmp/tarvel-fuzz");
  }();
  return folder;
}

// Requests that create folders at the path they carry (a database's path,
// the server's temporary folder) get that path inside ScratchFolder(): the
// value at index PathItem of the body is replaced by the scratch folder
// and the path's letters and digits. A body too short to hold that value
// goes unchanged (the server refuses it before it makes anything).
inline std::vector<std::uint8_t> ConfineFolders(std::uint16_t Code, const std::uint8_t* Body,
                                                std::size_t Size) {
  int pathItem = -1;
  if (Code == REQUEST_ADDDB || Code == REQUEST_MODIFYDB) pathItem = 2;
  if (Code == REQUEST_MODIFYCONFIG) pathItem = 6;
  std::vector<std::uint8_t> out(Body, Body + Size);
  if (pathItem < 0) return out;
  std::size_t pos = 0;
  for (int item = 0; pos + 4 <= Size; ++item) {
    std::int32_t length = 0;
    std::memcpy(&length, Body + pos, 4);
    if (length < 0 || static_cast<std::size_t>(length) > Size - pos - 4) break;
    if (item == pathItem) {
      std::string path = ScratchFolder() + "/";
      for (std::int32_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(Body[pos + 4 + static_cast<std::size_t>(i)]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) path += c;
      }
      // An empty path stays empty (no folder is made for it).
      if (length == 0) path.clear();
      std::vector<std::uint8_t> confined(Body, Body + pos);
      const auto newLength = static_cast<std::int32_t>(path.size());
      const auto* l = reinterpret_cast<const std::uint8_t*>(&newLength);
      confined.insert(confined.end(), l, l + 4);
      confined.insert(confined.end(), path.begin(), path.end());
      const std::size_t rest = pos + 4 + static_cast<std::size_t>(length);
      confined.insert(confined.end(), Body + rest, Body + Size);
      return confined;
    }
    pos += 4 + static_cast<std::size_t>(length);
  }
  return out;
}

template <class THandler>
void RunDispatch(const std::uint8_t* Data, std::size_t Size, bool Enciphered) {
  if (Size == 0) return;
  TDataEngine& engine = GetDataEngine();
  TDataServerParams params;
  params.Name = "Fuzz";
  params.ConfigFileName = "/nonexistent-fuzz-folder/fuzz.scf";
  params.Limits.TimeoutMilliseconds = 300;
  params.Limits.DeadSessionTimerMilliseconds = 600000;
  TDataServer server(params);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  auto serverEnd = std::make_unique<TDataClientSocket>(pair[0], "127.0.0.1");
  auto clientEnd = std::make_unique<TDataClientSocket>(pair[1], "");
  THandler handler(&server);
  std::thread serving([&] {
    try {
      handler.Serve(*serverEnd);
    } catch (...) {
      Finding("an exception left the connection handler");
    }
    serverEnd->Close();
  });
  // Replies are drained while requests go out, so neither side blocks.
  std::thread draining([&] {
    TReceiveOptions options;
    options.TimeOutMilliseconds = 5000;
    options.OwnSignature = engine.SignatureDigest();
    MD5String(TDataEngine::kDefaultSignature, options.DefaultSignature);
    std::vector<std::uint8_t> frame;
    for (;;) {
      const TReceiveResult result = ReceiveFrame(*clientEnd, options, frame);
      if (result == TReceiveResult::Complete) continue;
      // The end of the connection, or bytes that are no frame.
      std::uint8_t byte;
      if (clientEnd->IsOpen() && clientEnd->WaitForData(0) && clientEnd->ReadSome(&byte, 1) > 0)
        Finding("the server sent something that is not a frame");
      break;
    }
  });

  TMD5Digest digest;
  MD5String("plumbargine", digest);
  void* cipher = nullptr;
  std::int32_t cipherSize = 0;
  engine.CryptoInit(&digest, sizeof digest, cipher, cipherSize);
  bool first = true;
  std::uint32_t number = 0;
  const bool numbered = (Data[0] & 2) != 0;
  auto send = [&](std::uint16_t Code, const std::uint8_t* Body, std::size_t BodySize,
                  bool Raw) {
    TFrameWriter writer;
    writer.BeginPack();
    if (Raw)
      writer.PackRaw({Body, BodySize});
    else
      writer.Pack(Body, static_cast<std::int32_t>(BodySize));
    TFrameOptions options;
    options.Code = Code;
    options.PeerVersion = 43200;
    options.Cipher = Enciphered && !first ? cipher : nullptr;
    options.RequestNumber = numbered ? ++number : 0;
    writer.EndPack(options);
    first = false;
    SendFrame(*clientEnd, writer.Frame());
  };
  if ((Data[0] & 1) != 0) {
    std::vector<std::uint8_t> connect;
    auto put = [&](const void* Bytes, std::int32_t Count) {
      const auto* b = static_cast<const std::uint8_t*>(Bytes);
      connect.insert(connect.end(), reinterpret_cast<const std::uint8_t*>(&Count),
                     reinterpret_cast<const std::uint8_t*>(&Count) + 4);
      connect.insert(connect.end(), b, b + Count);
    };
    const Currency version = 43200;
    const std::uint8_t encrypted = Enciphered ? 1 : 0;
    const std::int32_t thread = 1;
    put(&version, 8);
    put(&encrypted, 1);
    put("FUZZHOST1", 9);
    put(&thread, 4);
    send(REQUEST_CONNECTPARAMS, connect.data(), connect.size(), true);
    std::uint8_t block[16] = {5, 'A', 'd', 'm', 'i', 'n', 7, 'K', 'R', 'S', 'o', 'l', 'v', 'e'};
    engine.Encrypt(cipher, block, 16);
    std::vector<std::uint8_t> login;
    auto putInt = [&](std::int32_t Value) {
      login.insert(login.end(), reinterpret_cast<const std::uint8_t*>(&Value),
                   reinterpret_cast<const std::uint8_t*>(&Value) + 4);
    };
    putInt(4);
    putInt(16);
    putInt(16);
    login.insert(login.end(), block, block + 16);
    send(REQUEST_LOGIN, login.data(), login.size(), true);
  }
  std::size_t pos = 1;
  while (pos + 4 <= Size) {
    std::uint16_t code = 0, length = 0;
    std::memcpy(&code, Data + pos, 2);
    std::memcpy(&length, Data + pos + 2, 2);
    pos += 4;
    const std::size_t n = std::min<std::size_t>(length, Size - pos);
    // The body is the packed values themselves: lengths come from the input.
    const std::vector<std::uint8_t> body = ConfineFolders(code, Data + pos, n);
    send(code, body.data(), body.size(), true);
    pos += n;
  }
  ::shutdown(pair[1], SHUT_WR);
  serving.join();
  draining.join();
  FreeCryptoData(cipher);
}

}  // namespace tarvel::fuzz
