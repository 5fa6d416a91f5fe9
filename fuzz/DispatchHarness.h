#pragma once
// Feeds requests to one connection handler of the database server (the
// data or the administrative dispatcher) over a socket pair, as a client
// would send them. The inputs of a process share one server and one
// handler of each kind; each input is one connection, served in the
// fuzzing thread once all its requests are written, and what it leaves in
// the server (sessions, changed configuration) goes before the next.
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
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <span>
#include <string>
#include <vector>
#include <thread>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ServerAdministration.h"
#include "engine/server/DataServer.h"
#include "engine/base/SafeObject.h"
#include "engine/server/BaseThread.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerSocket.h"
#include "fuzz/FuzzSupport.h"

namespace tarvel::fuzz {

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

// The server the inputs of this process share, built on first use with
// Params (a server starts two timer threads and reads its configuration:
// too slow to do for every input). ResetServer puts back what an input may
// have changed.
struct TSharedServer {
  TDataServer* Server = nullptr;
  // The connection handlers of the server, one of each kind, used for one
  // connection after the other as a listener's pool threads are (a
  // handler's buffers are large: made once).
  std::map<std::type_index, std::unique_ptr<TConnectionHandler>> Handlers;
};

inline TSharedServer& Shared() {
  static TSharedServer shared;
  return shared;
}

inline TDataServer& SharedServer(const TDataServerParams& Params) {
  TSharedServer& shared = Shared();
  if (shared.Server == nullptr) shared.Server = new TDataServer(Params);
  return *shared.Server;
}

template <class THandler>
THandler& SharedHandler() {
  TSharedServer& shared = Shared();
  std::unique_ptr<TConnectionHandler>& handler = shared.Handlers[std::type_index(typeid(THandler))];
  if (!handler) handler = std::make_unique<THandler>(shared.Server);
  return static_cast<THandler&>(*handler);
}

// A connection handler that notes every session its connections held (a
// connection may make several: each connect or reconnect request takes
// one), so that the sessions an input leaves can all go.
template <class THandler>
class TNotingHandler : public THandler {
 public:
  using THandler::THandler;
  std::vector<std::uint32_t> SessionIDs;

 protected:
  void HandleReceive(std::uint16_t RequestCode, bool Callback) override {
    try {
      THandler::HandleReceive(RequestCode, Callback);
    } catch (...) {
      Note();
      throw;
    }
    Note();
  }

 private:
  void Note() {
    TBaseSession* session = this->Session();
    if (session == nullptr || !TSafeObject::IsObject(session)) return;
    if (std::find(SessionIDs.begin(), SessionIDs.end(), session->ID()) == SessionIDs.end())
      SessionIDs.push_back(session->ID());
  }
};

// The administrative sessions a handler's connection made go (the server
// keeps a logged-in one for a reconnection under its user); sessions
// already gone, and those of the data listener, are left alone.
template <class THandler>
void ForgetAdminSessions(TNotingHandler<THandler>& Handler) {
  Handler.SetSession(nullptr);
  TDataServer* server = Shared().Server;
  if (server != nullptr)
    for (std::uint32_t id : Handler.SessionIDs) {
      if (server->GetAdminSessionCount() == 0) break;
      server->RemoveAdminSession(id);
    }
  Handler.SessionIDs.clear();
}

// What one input leaves in the shared server goes: its sessions (kept for
// a reconnection once their connection ends), the clients' in-memory
// tables, and the configuration it may have changed (read again from its
// file, the defaults when there is none). A server still holding
// administrative sessions (kept under their user after a log-in; the
// server lists them to nobody) is built anew at the next input.
// ReadConfiguration false: the caller puts the configuration back itself.
inline void ResetServer(bool ReadConfiguration = true) {
  TDataServer*& server = Shared().Server;
  if (server == nullptr) return;
  for (;;) {
    TServerSessionInfo info;
    if (!server->GetServerSessionInfo(1, info)) break;
    if (!server->RemoveServerSession(info.SessionID)) Finding("a session of an ended connection stays");
  }
  // The clients' in-memory files go, found by one look over the in-memory
  // files (a file still in use stays, as the dead-session sweep leaves
  // it). With no session left that sweep would delete the same tables, but
  // it matches every in-memory file against a mask per table file
  // extension: a sixth of an input's time. Any other file a client left
  // there goes too, so that the next input starts without it.
  std::vector<std::string> clientFiles;
  TDataEngine& engine = GetDataEngine();
  engine.GetFileNames(true, std::string(kClientMemoryMask) + "\\*", true, true, clientFiles);
  for (const std::string& name : clientFiles) engine.DeleteFile(name, true);
  if (server->GetAdminSessionCount() > 0) {
    Shared().Handlers.clear();
    delete server;
    server = nullptr;
    return;
  }
  if (ReadConfiguration && RaisesEngineError([&] { server->Config().ReadFromFile(); }))
    Finding("the server's configuration cannot be read again");
}

// The parameters of the dispatch targets' server: short time-outs, and no
// pause of the client's address after failed log-ins (the inputs share
// the server and must not change each other's answers).
inline TDataServerParams DispatchServerParams(const std::string& ConfigFileName) {
  TDataServerParams params;
  params.Name = "Fuzz";
  params.ConfigFileName = ConfigFileName;
  params.Limits.TimeoutMilliseconds = 300;
  params.Limits.DeadSessionTimerMilliseconds = 600000;
  params.Limits.AddressFailureLimit = 0;
  return params;
}

// One connection of a client to a handler, run in the calling thread:
// the client's requests are all written first (the socket holds them),
// then the handler serves them to their end, then the replies are read.
// No thread is started: on a busy machine a hand-over between threads
// costs more than a whole request.
class TLoopback {
 public:
  TLoopback() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Finding("no socket pair");
    // Room for the requests and the replies; a reply that does not fit
    // waits this long, then the server takes the connection as lost.
    const int room = 4 << 20;
    const timeval wait{0, 500000};
    for (int fd : pair) {
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    Server = std::make_unique<TDataClientSocket>(pair[0], "127.0.0.1");
    Client = std::make_unique<TDataClientSocket>(pair[1], "");
    FClientHandle = pair[1];
  }

  // Adds one frame to the requests unless they already fill the socket's
  // room. They go out together when Serve starts: the same bytes as a
  // send per frame, in one system call instead of one per request.
  bool Send(std::span<const std::uint8_t> Frame) {
    if (FRequests.size() + Frame.size() > kMostRequestBytes) {
      FFull = true;
      return false;
    }
    if (FFull) return false;
    FRequests.insert(FRequests.end(), Frame.begin(), Frame.end());
    return true;
  }

  // Serves what was sent, then reads every reply (each must be a frame the
  // receive checks accept).
  template <class THandler>
  std::vector<std::vector<std::uint8_t>> Serve(TDataServer& Server_) {
    if (!FRequests.empty() && !SendFrame(*Client, FRequests)) Finding("the requests cannot be sent");
    FRequests.clear();
    ::shutdown(FClientHandle, SHUT_WR);
    try {
      (void)Server_;
      TNotingHandler<THandler>& handler = SharedHandler<TNotingHandler<THandler>>();
      handler.SessionIDs.clear();
      handler.Serve(*Server);
    } catch (...) {
      Finding("an exception left the connection handler");
    }
    Server->Close();
    // The server's end goes now: its receive buffer is the thread's spare
    // one again, which the client's end then reads its replies through (a
    // new buffer for each input took 3% of the dispatch target's time).
    Server.reset();
    TReceiveOptions options;
    options.TimeOutMilliseconds = 5000;
    options.OwnSignature = GetDataEngine().SignatureDigest();
    MD5String(TDataEngine::kDefaultSignature, options.DefaultSignature);
    std::vector<std::vector<std::uint8_t>> replies;
    static std::vector<std::uint8_t> frame;
    while (ReceiveFrame(*Client, options, frame) == TReceiveResult::Complete)
      if (KeepReplies) replies.push_back(frame);
    // The end of the connection, or bytes that are no frame.
    std::uint8_t byte;
    if (Client->IsOpen() && Client->WaitForData(0) && Client->ReadSome(&byte, 1) > 0)
      Finding("the server sent something that is not a frame");
    return replies;
  }

  std::unique_ptr<TDataClientSocket> Server;
  std::unique_ptr<TDataClientSocket> Client;
  // Serve answers the replies read only when this is set.
  bool KeepReplies = false;

 private:
  static constexpr std::size_t kMostRequestBytes = 1 << 20;
  // The request frames not sent yet (kept between inputs for its room).
  static inline std::vector<std::uint8_t> FRequests;
  bool FFull = false;
  int FClientHandle = -1;
};

template <class THandler>
void RunDispatch(const std::uint8_t* Data, std::size_t Size, bool Enciphered) {
  if (Size == 0) return;
  TDataEngine& engine = GetDataEngine();
  // A configuration file that can be neither read nor written (its folder
  // is a device): every input starts from the defaults, and a change an
  // input makes is undone by its failed write. (A missing folder did the
  // same, but finding that it is missing took a listing of the root folder
  // at every re-read, for a letter-case match: a twentieth of an input.)
  TDataServer& server = SharedServer(DispatchServerParams("/dev/null/fuzz.scf"));
  TLoopback connection;

  // The transport cipher's key schedule, made once (each use starts its
  // chain afresh).
  static void* const cipher = [&engine] {
    TMD5Digest digest;
    MD5String("plumbargine", digest);
    void* made = nullptr;
    std::int32_t cipherSize = 0;
    engine.CryptoInit(&digest, sizeof digest, made, cipherSize);
    return made;
  }();
  bool first = true;
  std::uint32_t number = 0;
  const bool numbered = (Data[0] & 2) != 0;
  auto send = [&](std::uint16_t Code, const std::uint8_t* Body, std::size_t BodySize,
                  bool Raw) {
    static TFrameWriter writer;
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
    connection.Send(writer.Frame());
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
  connection.Serve<THandler>(server);
  ForgetAdminSessions(SharedHandler<TNotingHandler<THandler>>());
  ResetServer();
}

}  // namespace tarvel::fuzz
