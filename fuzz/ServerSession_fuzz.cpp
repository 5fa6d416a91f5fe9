// A logged-in session's request stream: requests of any content to the data
// listener's dispatcher after a real connection, login and the opening of a
// database, a cursor on its table and a statement.
//
// Input: byte 0 holds two flags (bit 0: log in as a user holding read
// rights only, else as the administrator; bit 1: number the requests);
// then items of a 2-byte request code, a 2-byte body length and the body
// (cut to what is left). A body is the packed values themselves; a 4-byte
// value of 1, 2 or 3 is replaced by the handle of the database, the cursor
// or the statement, so that the requests reach live objects.
//
// Checked for any input, as in DispatchHarness.h: only well-formed frames
// come back, no exception leaves the handler, no hang, no sanitizer
// finding.

#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/server/DataServer.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ServerSocket.h"
#include "engine/server/ServerThread.h"
#include "fuzz/DispatchHarness.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;

namespace {

using TValue = std::vector<std::uint8_t>;

template <typename T>
TValue Fixed(T Value) {
  TValue v(sizeof Value);
  std::memcpy(v.data(), &Value, sizeof Value);
  return v;
}

TValue Text(const std::string& S) { return TValue(S.begin(), S.end()); }

// One end of the connection, sending requests and reading their replies in
// step (before the random stream starts).
class TPeer {
 public:
  explicit TPeer(TDataClientSocket& Socket) : FSocket(Socket) {
    TMD5Digest digest;
    MD5String("plumbargine", digest);
    std::int32_t size = 0;
    GetDataEngine().CryptoInit(&digest, sizeof digest, FCipher, size);
  }
  ~TPeer() { FreeCryptoData(FCipher); }
  void* Cipher() const { return FCipher; }

  // The reply's result code, -1 when none came.
  int Call(std::uint16_t Code, const std::vector<TValue>& Values) {
    TFrameWriter writer;
    writer.BeginPack();
    for (const TValue& v : Values) writer.Pack(v.data(), static_cast<std::int32_t>(v.size()));
    TFrameOptions options;
    options.Code = Code;
    options.PeerVersion = 43200;
    writer.EndPack(options);
    if (!SendFrame(FSocket, writer.Frame())) return -1;
    TReceiveOptions receive;
    receive.TimeOutMilliseconds = 5000;
    receive.OwnSignature = GetDataEngine().SignatureDigest();
    MD5String(TDataEngine::kDefaultSignature, receive.DefaultSignature);
    if (ReceiveFrame(FSocket, receive, FReader.Buffer()) != TReceiveResult::Complete) return -1;
    FReader.BeginUnpack(nullptr);
    return FReader.Header().Code;
  }
  std::uint32_t NextHandle() {
    std::uint32_t handle = 0;
    FReader.Unpack(&handle, 4);
    return handle;
  }
  std::int32_t Login(const std::string& User, const std::string& Password) {
    TValue block((User.size() + Password.size() + 2 + 7) / 8 * 8, 0);
    block[0] = static_cast<std::uint8_t>(User.size());
    std::memcpy(block.data() + 1, User.data(), User.size());
    block[1 + User.size()] = static_cast<std::uint8_t>(Password.size());
    std::memcpy(block.data() + 2 + User.size(), Password.data(), Password.size());
    GetDataEngine().Encrypt(FCipher, block.data(), static_cast<std::int32_t>(block.size()));
    return Call(REQUEST_LOGIN, {Fixed(static_cast<std::int32_t>(block.size())), block});
  }
  // PREPARESTMT and EXECUTESTMT of Sql: the first error, or 0.
  int RunSql(std::uint32_t Statement, const std::string& Sql) {
    int code = Call(REQUEST_PREPARESTMT, {Fixed(Statement), Fixed(static_cast<std::int32_t>(Sql.size())),
                                          Text(Sql), Fixed<std::uint8_t>(0), Fixed<std::int32_t>(-1),
                                          Fixed<std::int32_t>(1), Fixed<std::int32_t>(1)});
    if (code != 0) return code;
    return Call(REQUEST_EXECUTESTMT, {Fixed(Statement), Fixed<std::uint16_t>(0), Fixed<std::uint8_t>(0),
                                      Fixed<std::uint8_t>(0), Fixed<std::uint8_t>(0),
                                      Fixed<std::uint8_t>(0)});
  }

 private:
  TDataClientSocket& FSocket;
  TFrameReader FReader;
  void* FCipher = nullptr;
};

const std::string& DatabaseFolder() {
  static const std::string folder = [] {
    const std::string path = fuzz::ScratchFolder() + "/ventas";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Replaces each 4-byte value of 1 to 3 with the handle it stands for.
std::vector<std::uint8_t> WithHandles(const std::uint8_t* Body, std::size_t Size,
                                      const std::uint32_t (&Handles)[4]) {
  std::vector<std::uint8_t> out(Body, Body + Size);
  std::size_t pos = 0;
  while (pos + 4 <= Size) {
    std::int32_t length = 0;
    std::memcpy(&length, Body + pos, 4);
    if (length < 0 || static_cast<std::size_t>(length) > Size - pos - 4) break;
    if (length == 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, Body + pos + 4, 4);
      if (value >= 1 && value <= 3) std::memcpy(out.data() + pos + 4, &Handles[value], 4);
    }
    pos += 4 + static_cast<std::size_t>(length);
  }
  return out;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareEngine();
  GetDataEngine().IsServer = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  // The shared server's configuration gets its database and its reader
  // once; an input that changed the file (the configuration is written
  // through) gets the first one back afterwards.
  const std::string configFile = fuzz::ScratchFolder() + "/session.scf";
  TDataServer& server = fuzz::SharedServer(fuzz::DispatchServerParams(configFile));
  static std::string configured;
  if (configured.empty()) {
    TConfiguration& config = server.Config();
    bool directoryError = false;
    config.AddDatabase("Ventas", "", DatabaseFolder(), directoryError);
    config.AddUser("Lector", "clave", "", false, 10);
    config.AddDatabaseUser("Ventas", "Lector", 1);  // read only
    configured = ReadFile(configFile);
    if (configured.empty()) fuzz::Finding("the configuration was not written");
  }

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  auto serverEnd = std::make_unique<TDataClientSocket>(pair[0], "127.0.0.1");
  auto clientEnd = std::make_unique<TDataClientSocket>(pair[1], "");
  TServerThread& handler = fuzz::SharedHandler<TServerThread>();
  std::thread serving([&] {
    try {
      handler.Serve(*serverEnd);
    } catch (...) {
      fuzz::Finding("an exception left the connection handler");
    }
    serverEnd->Close();
  });

  // The real start of a session: connect, log in, open what the requests
  // then name. The table is made by the administrator when it is missing
  // (an earlier input may have dropped it).
  const bool reader = (Data[0] & 1) != 0;
  TPeer peer(*clientEnd);
  std::uint32_t handles[4] = {};
  bool started =
      peer.Call(REQUEST_CONNECTPARAMS, {Fixed<Currency>(43200), Fixed<std::uint8_t>(0),
                                        Text("FUZZHOST1"), Fixed<std::int32_t>(1)}) == 0 &&
      peer.Login(reader ? "Lector" : "Admin", reader ? "clave" : "KRSolve") == 0 &&
      peer.Call(REQUEST_OPENDATADIR, {Text("Ventas"), Fixed<std::uint8_t>(0)}) == 0;
  if (started) {
    handles[1] = peer.NextHandle();
    started = peer.Call(REQUEST_CREATESTMT, {Fixed(handles[1])}) == 0;
  }
  if (started) {
    handles[3] = peer.NextHandle();
    if (!reader)
      peer.RunSql(handles[3],
                  "CREATE TABLE Clientes (Name VARCHAR(20), Value INTEGER, "
                  "Notes MEMO)");
    started = peer.Call(REQUEST_CREATECURSOR, {Fixed(handles[1])}) == 0;
  }
  if (started) {
    handles[2] = peer.NextHandle();
    peer.Call(REQUEST_OPENCURSOR, {Fixed(handles[2]), Text("Clientes"), Fixed<std::uint8_t>(0),
                                   Fixed<std::uint8_t>(0)});
  }

  // Replies are drained while the random requests go out.
  std::thread draining([&] {
    TReceiveOptions options;
    options.TimeOutMilliseconds = 5000;
    options.OwnSignature = GetDataEngine().SignatureDigest();
    MD5String(TDataEngine::kDefaultSignature, options.DefaultSignature);
    std::vector<std::uint8_t> frame;
    for (;;) {
      if (ReceiveFrame(*clientEnd, options, frame) == TReceiveResult::Complete) continue;
      std::uint8_t byte;
      if (clientEnd->IsOpen() && clientEnd->WaitForData(0) && clientEnd->ReadSome(&byte, 1) > 0)
        fuzz::Finding("the server sent something that is not a frame");
      break;
    }
  });
  const bool numbered = (Data[0] & 2) != 0;
  std::uint32_t number = 0;
  std::size_t pos = 1;
  while (started && pos + 4 <= Size) {
    std::uint16_t code = 0, length = 0;
    std::memcpy(&code, Data + pos, 2);
    std::memcpy(&length, Data + pos + 2, 2);
    pos += 4;
    const std::size_t n = std::min<std::size_t>(length, Size - pos);
    std::vector<std::uint8_t> body = WithHandles(Data + pos, n, handles);
    body = fuzz::ConfineFolders(code, body.data(), body.size());
    pos += n;
    TFrameWriter writer;
    writer.BeginPack();
    writer.PackRaw({body.data(), body.size()});
    TFrameOptions options;
    options.Code = code;
    options.PeerVersion = 43200;
    options.RequestNumber = numbered ? ++number : 0;
    writer.EndPack(options);
    if (!SendFrame(*clientEnd, writer.Frame())) break;
  }
  ::shutdown(pair[1], SHUT_WR);
  serving.join();
  draining.join();
  fuzz::ResetServer(false);
  if (ReadFile(configFile) != configured) {
    std::ofstream(configFile, std::ios::binary | std::ios::trunc) << configured;
    if (fuzz::RaisesEngineError([&] { server.Config().ReadFromFile(); }))
      fuzz::Finding("the configuration cannot be read again");
  }
  return 0;
}
