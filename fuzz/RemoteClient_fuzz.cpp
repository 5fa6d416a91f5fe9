// The client's side of the database server protocol: a remote session and
// a remote cursor reading replies of any content from a fake server. The
// replies are record blocks of the cursor's reads and the server's
// callbacks to the client (filter questions one by one and in batches,
// progress, stepped progress, log lines, data-loss questions, cache
// errors with their records and BLOBs), as they arrive in the middle of a
// request.
//
// The fake server lives in the fuzzing thread: it listens on 127.0.0.1,
// and the session's send callback (called once a request is out) answers
// each request by writing reply frames to the connection. Once per
// process a real server is started and the fake one, as a proxy in
// between, records what the real one answers to the opening of the
// table's cursor (and to the adding of a callback filter); every input
// then opens a cursor anew on those recorded replies, followed by the
// input's own replies, and reads it.
//
// Checked for any input: the client connects to the fake server again
// (unless the machine has no port or descriptor to give: then it waits and
// tries again); only engine errors leave the session and the cursor (a
// lost connection is one); no hang; no sanitizer finding; a record a read
// gives is copied into the record buffer only.
//
// Input: byte 0: the reads (bits 0-1: forwards, backwards from the end,
// forwards after a move to the beginning, a record count), whether a
// callback filter is set first (bit 2), the records asked for at once
// (bits 3-4: 1, 3, 10, 40), and a peer of an older version once the
// cursor is open (bit 5); then the replies: a 2-byte result code, a 2-byte
// body length and the body, itself a sequence of values (a 4-byte length
// and the bytes), sent as a well-formed frame.
//
// TARVEL_FUZZ_SEED_FOLDER set: the first input writes, into that folder,
// inputs made of what the real server answered to the reads (the seeds).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/server/DataServer.h"
#include "engine/server/DataSocket.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/RemoteSession.h"
#include "engine/server/ServerSocket.h"
#include "engine/sql/QueryStatement.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/PathText.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

constexpr int kRows = 30;
constexpr std::int32_t kRecordsAtOnce[] = {1, 3, 10, 40};

TReceiveOptions FrameOptions() {
  TReceiveOptions options;
  options.TimeOutMilliseconds = 5000;
  options.OwnSignature = GetDataEngine().SignatureDigest();
  options.DefaultSignature = DefaultSignatureDigest();
  return options;
}

// The fake server's end of the connections.
struct TPeer {
  int Listen = -1;
  std::int32_t Port = 0;
  int Handle = -1;  // of Connection
  std::unique_ptr<TDataClientSocket> Connection;
  // The first request of a new connection is the reconnection: answered
  // with success.
  bool Fresh = false;
  // Proxy: every request goes to the real server and its reply, recorded,
  // comes back.
  std::unique_ptr<TDataClientSocket> Upstream;
  std::vector<std::vector<std::uint8_t>> Recorded;
  // Fake: the frames of this input, all written at the first request after
  // the reconnection; then the connection's sending half is shut, so that a
  // client waiting for more finds the end at once (and a connection made
  // again gets nothing more).
  std::vector<std::vector<std::uint8_t>> Queue;
  std::vector<std::uint8_t> Request;
};

TPeer gPeer;

void ListenOnLoopback() {
  gPeer.Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (gPeer.Listen < 0 || ::bind(gPeer.Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(gPeer.Listen, 8) != 0 ||
      ::getsockname(gPeer.Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Finding("no listener for the fake server");
  gPeer.Port = ntohs(address.sin_port);
}

int ConnectTo(std::int32_t Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(Port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = 0;
  if (fd < 0 || !ConnectBlocking(fd, reinterpret_cast<sockaddr*>(&address), sizeof address, error))
    Finding("cannot reach the real server");
  return fd;
}

void DropConnection() {
  gPeer.Connection.reset();
  gPeer.Handle = -1;
}

// Takes the connection the client made since the last request, if any:
// the newest one (a connection an earlier input's client made and gave up
// may still wait to be taken; it is closed).
void AcceptPending() {
  int fd = -1;
  for (pollfd wait{gPeer.Listen, POLLIN, 0}; ::poll(&wait, 1, 0) > 0; wait.revents = 0) {
    const int next = ::accept4(gPeer.Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (next < 0) break;
    if (fd >= 0) ::close(fd);
    fd = next;
  }
  if (fd < 0) return;
  // Room for every reply of an input; each frame goes out at once (small
  // frames one after the other would otherwise wait for the client's
  // acknowledgement).
  const int room = 4 << 20, noDelay = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  DropConnection();
  gPeer.Connection = std::make_unique<TDataClientSocket>(fd, "127.0.0.1");
  gPeer.Handle = fd;
  gPeer.Fresh = true;
}

std::vector<std::uint8_t> ReplyFrame(std::uint16_t Code, std::span<const std::uint8_t> Body) {
  static TFrameWriter writer;  // its buffer is large: made once
  writer.BeginPack();
  writer.PackRaw(Body);
  TFrameOptions options;
  options.Code = Code;
  options.PeerVersion = kRemoteEngineVersion;
  writer.EndPack(options);
  const auto frame = writer.Frame();
  return {frame.begin(), frame.end()};
}

// The session's send callback: a request is out; the fake server answers.
bool Answer(TClientData, std::int32_t, std::uint16_t PercentDone) {
  if (PercentDone != 100) return true;
  AcceptPending();
  if (!gPeer.Connection) return true;
  TDataClientSocket& connection = *gPeer.Connection;
  if (ReceiveFrame(connection, FrameOptions(), gPeer.Request) != TReceiveResult::Complete) return true;
  if (gPeer.Upstream) {
    std::vector<std::uint8_t> reply;
    if (!SendFrame(*gPeer.Upstream, gPeer.Request) ||
        ReceiveFrame(*gPeer.Upstream, FrameOptions(), reply) != TReceiveResult::Complete)
      Finding("the real server did not answer");
    gPeer.Recorded.push_back(reply);
    SendFrame(connection, reply);
    return true;
  }
  if (gPeer.Fresh) {
    gPeer.Fresh = false;
    SendFrame(connection, ReplyFrame(0, {}));
    return true;
  }
  for (const auto& frame : gPeer.Queue)
    if (!SendFrame(connection, frame)) break;
  gPeer.Queue.clear();
  ::shutdown(gPeer.Handle, SHUT_WR);
  return true;
}

// ---- the client's callbacks: they look at what they are given ----------------------------

std::uint16_t gRecordSize = 0;

bool FilterAnswer(TClientData, std::int32_t RecordSize, std::uint8_t* Record, std::int32_t) {
  if (RecordSize != gRecordSize) Finding("a filter question with another record size");
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i < RecordSize; ++i) sum += Record[i];
  return sum % 2 == 0;
}

bool Progress(TClientData, std::uint16_t) { return true; }
bool SteppedProgress(TClientData, const std::string&, std::uint16_t) { return true; }
bool LogLine(TClientData, const std::string&) { return true; }
bool DataLost(TClientData, TDataLossCause, const std::string&, bool& Continue, bool& StopAsking) {
  Continue = true;
  StopAsking = false;
  return true;
}
bool CacheError(TClientData, std::int32_t, std::uint16_t RecordSize, void* Record, void* OldRecord,
                const std::exception& E, std::uint8_t, bool, std::uint8_t& Response) {
  if (RecordSize != gRecordSize) Finding("a cache error with another record size");
  std::uint32_t sum = static_cast<std::uint32_t>(std::strlen(E.what()));
  for (std::uint16_t i = 0; i < RecordSize; ++i)
    sum += static_cast<std::uint8_t*>(Record)[i] + static_cast<std::uint8_t*>(OldRecord)[i];
  Response = static_cast<std::uint8_t>(sum % 4);
  return true;
}

// ---- the shared state: the real server's answers, recorded once ---------------------------

struct TClient {
  TRemoteDataSession* Session = nullptr;
  TDataDirectory* Directory = nullptr;
  // What the real server answered to the opening of a cursor, and then to
  // the adding of a callback filter.
  std::vector<std::vector<std::uint8_t>> OpenReplies, FilterReplies;
  // Seeds: an input byte 0 and the replies the real server gave to it.
  std::vector<std::pair<std::uint8_t, std::vector<std::vector<std::uint8_t>>>> Seeds;
};

void RunSql(TDataDirectory* Directory, const std::string& Sql) {
  auto statement = std::make_unique<TQueryStatement>(Directory);
  statement->PrepareStatement(Sql, 1, 1);
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
}

std::string MakeDatabase() {
  const std::string folder = ScratchFolder() + "/ventas";
  std::filesystem::create_directories(folder);
  std::string text;
  if (!os::PathTextFromNative(folder, text)) Finding("no path text");
  TDataSession session(&GetDataEngine());
  TDataDirectory* directory = session.OpenDataDirectory("Ventas", text, false, false, true);
  std::vector<std::string> sql = {"CREATE TABLE t (a INTEGER, b VARCHAR(20), c MEMO, PRIMARY KEY (a))",
                                  "CREATE INDEX ByB ON t (b)"};
  for (int i = 1; i <= kRows; ++i)
    sql.push_back("INSERT INTO t VALUES (" + std::to_string(i * 7 % 101) + ", 'nombre " + std::to_string(i) + "', '" +
                  std::string(static_cast<std::size_t>(i * 13 % 200), static_cast<char>('a' + i % 26)) + "')");
  for (const std::string& s : sql)
    if (EngineErrorOf([&] { RunSql(directory, s); }) != "") Finding("cannot run " + s);
  session.CloseDataDirectory(directory, true);
  return text;
}

// One input's reads (byte 0 as described at the top). Only engine errors
// may leave it.
void Reads(TClient& Client, std::uint8_t Mode, bool Recorded);

TClient& Shared() {
  static TClient client = [] {
    TClient c;
    PrepareEngine();
    InstallRemoteSessions();
    const std::string database = MakeDatabase();
    ListenOnLoopback();
    GetDataEngine().IsServer = true;
    TDataServerParams params;
    params.Name = "Fuzz";
    params.MainAddress = "127.0.0.1";
    params.MainPort = 0;
    params.AdminAddress = "127.0.0.1";
    params.AdminPort = 0;
    params.ConfigFileName = ScratchFolder() + "/server.scf";
    auto server = std::make_unique<TDataServer>(params);
    bool directoryError = false;
    server->Config().AddDatabase("Ventas", "", database, directoryError);
    server->StartMainServer();
    gPeer.Upstream = std::make_unique<TDataClientSocket>(ConnectTo(server->MainPort()), "127.0.0.1");

    TDataSession* session = nullptr;
    GetDataEngine().StartDataSession(session);
    c.Session = RemoteSessionOf(session);
    if (c.Session == nullptr) Finding("no remote session");
    c.Session->SetIsRemote(true);
    c.Session->SetAddress("127.0.0.1");
    c.Session->SetPort(gPeer.Port);
    c.Session->SetTimeOut(5);
    c.Session->SetUserName("Admin");
    c.Session->SetPassword("KRSolve");
    c.Session->SetSendCallback(nullptr, &Answer);
    if (EngineErrorOf([&] {
          c.Session->Connect();
          c.Session->Login();
          c.Directory = c.Session->OpenDataDirectory("Ventas", "", false, false, true);
        }) != "")
      Finding("the real server refused the client");
    // The recordings: the opening alone, with a callback filter, and the
    // seeds' reads.
    {
      gPeer.Recorded.clear();
      TDataCursor cursor(c.Directory, false);
      cursor.SetTableName("t");
      cursor.OpenCursor(false, false);
      c.OpenReplies = gPeer.Recorded;
      gRecordSize = cursor.RecordSize();
      gPeer.Recorded.clear();
      TFilter* filter = nullptr;
      cursor.AddFilter(nullptr, "", nullptr, false, &FilterAnswer, false, false, false, false, filter, true);
      c.FilterReplies = gPeer.Recorded;
    }
    for (std::uint8_t mode : {0x00, 0x08, 0x10, 0x19, 0x01, 0x0A, 0x03, 0x0C}) {
      gPeer.Recorded.clear();
      Reads(c, mode, true);
      std::vector<std::vector<std::uint8_t>> replies(gPeer.Recorded.begin(), gPeer.Recorded.end());
      const std::size_t skip = c.OpenReplies.size() + ((mode & 4) != 0 ? c.FilterReplies.size() : 0);
      if (replies.size() < skip) Finding("the recorded reads lost their opening");
      replies.erase(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(skip));
      c.Seeds.emplace_back(mode, std::move(replies));
    }
    // From here on the fake server answers alone.
    gPeer.Upstream.reset();
    DropConnection();
    c.Session->Disconnect();
    server.reset();
    GetDataEngine().IsServer = false;
    return c;
  }();
  return client;
}

void Reads(TClient& Client, std::uint8_t Mode, bool Recorded) {
  RaisesEngineError([&] {
    TDataCursor cursor(Client.Directory, false);
    cursor.SetTableName("t");
    cursor.OpenCursor(false, false);
    if (cursor.RecordSize() != gRecordSize) Finding("the recorded opening gave another record size");
    if ((Mode & 4) != 0) {
      TFilter* filter = nullptr;
      cursor.AddFilter(nullptr, "", nullptr, false, &FilterAnswer, false, false, false, false, filter, true);
    }
    cursor.SetProgressCallback(nullptr, &Progress);
    cursor.SetSteppedProgressCallback(nullptr, &SteppedProgress);
    cursor.SetLogCallback(nullptr, &LogLine);
    cursor.SetDataLostCallback(nullptr, &DataLost);
    cursor.SetCacheErrorCallback(nullptr, &CacheError);
    cursor.SetRecordsToRead(kRecordsAtOnce[(Mode >> 3) & 3]);
    const Currency version = Client.Session->RemoteEngineVersion();
    if (!Recorded && (Mode & 0x20) != 0) Client.Session->SetRemoteEngineVersion(40800);
    struct TRestore {
      TRemoteDataSession* Session;
      Currency Version;
      ~TRestore() { Session->SetRemoteEngineVersion(Version); }
    } restore{Client.Session, version};
    // One guard byte after the record: a read writes the record only.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(gRecordSize) + 1, 0);
    auto guard = [&] {
      if (record.back() != 0) Finding("a read wrote past the record");
    };
    switch (Mode & 3) {
      case 0:
        for (int i = 0; i <= kRows && cursor.GetNextRecord(record.data()) == 0; ++i) guard();
        break;
      case 1:
        cursor.SetToEnd();
        for (int i = 0; i <= kRows && cursor.GetPriorRecord(record.data()) == 0; ++i) guard();
        break;
      case 2:
        cursor.GetNextRecord(record.data());
        cursor.GetNextRecord(record.data());
        cursor.SetToBegin();
        for (int i = 0; i <= kRows && cursor.GetNextRecord(record.data()) == 0; ++i) guard();
        break;
      default:
        (void)cursor.RecordCount();
        cursor.GetNextRecord(record.data());
        break;
    }
    guard();
  });
}

// Whether the machine, not the program, kept the client from connecting:
// no local port, descriptor or buffer was to be had (held by other
// processes, say).
bool MachineRefused(const ETarvelEngineError& E) {
  if (E.ErrorCode != TARVEL_REMOTECONNECT) return false;
  switch (E.SocketErrorCode) {
    case EADDRNOTAVAIL:
    case EAGAIN:
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

// The client connects to the fake server again. Its refusal is a finding,
// but for the machine's lack of a resource: then the client tries again a
// while later, and when the machine stays out of it, the input is not
// run (false).
bool Reconnect(TClient& Client) {
  constexpr int kAttempts = 200, kPauseMilliseconds = 25;
  for (int attempt = 1;; ++attempt) {
    try {
      Client.Session->Reconnect();
      return true;
    } catch (const ETarvelEngineError& e) {
      const std::string error = std::to_string(e.ErrorCode) + " (socket error " + std::to_string(e.SocketErrorCode) +
                                ": " + std::strerror(e.SocketErrorCode) + ")";
      if (!MachineRefused(e)) Finding("the fake server's reconnection was refused: " + error);
      if (attempt == kAttempts) {
        std::fprintf(stderr, "The machine gave no connection for %d s (%s): the input is not run.\n",
                     kAttempts * kPauseMilliseconds / 1000, error.c_str());
        return false;
      }
    } catch (const std::exception& e) {
      Finding(std::string("an exception other than an engine error: ") + e.what());
    }
    ::usleep(kPauseMilliseconds * 1000);
  }
}

// A body of packed values.
struct TBody {
  std::vector<std::uint8_t> Bytes;
  TBody& Raw(const void* Data, std::size_t Size) {
    const auto length = static_cast<std::int32_t>(Size);
    Bytes.insert(Bytes.end(), reinterpret_cast<const std::uint8_t*>(&length),
                 reinterpret_cast<const std::uint8_t*>(&length) + 4);
    Bytes.insert(Bytes.end(), static_cast<const std::uint8_t*>(Data), static_cast<const std::uint8_t*>(Data) + Size);
    return *this;
  }
  template <typename T>
  TBody& Of(T Value) {
    return Raw(&Value, sizeof Value);
  }
  TBody& Text(const std::string& Value) { return Raw(Value.data(), Value.size()); }
};

void PutItem(std::vector<std::uint8_t>& Input, std::uint16_t Code, const std::vector<std::uint8_t>& Body) {
  const auto size = static_cast<std::uint16_t>(std::min<std::size_t>(Body.size(), 65535));
  Input.insert(Input.end(), reinterpret_cast<const std::uint8_t*>(&Code),
               reinterpret_cast<const std::uint8_t*>(&Code) + 2);
  Input.insert(Input.end(), reinterpret_cast<const std::uint8_t*>(&size),
               reinterpret_cast<const std::uint8_t*>(&size) + 2);
  Input.insert(Input.end(), Body.begin(), Body.begin() + size);
}

// The server's callbacks, one of each kind, before the replies of a read.
std::vector<std::vector<std::uint8_t>> CallbackBodies() {
  const std::vector<std::uint8_t> record(gRecordSize, 0x41);
  std::vector<std::vector<std::uint8_t>> bodies;
  bodies.push_back(TBody().Of<std::uint16_t>(1).Raw(record.data(), record.size()).Of<std::int32_t>(3).Bytes);
  bodies.push_back(TBody().Of<std::uint16_t>(2).Of<std::uint16_t>(40).Bytes);
  bodies.push_back(TBody().Of<std::uint16_t>(4).Text("Indice").Of<std::uint16_t>(60).Bytes);
  bodies.push_back(TBody().Of<std::uint16_t>(5).Text("linea del registro").Bytes);
  bodies.push_back(
      TBody().Of<std::uint16_t>(6).Of<std::uint8_t>(1).Text("t").Of<std::uint8_t>(1).Of<std::uint8_t>(0).Bytes);
  TBody batch;
  batch.Of<std::uint16_t>(9).Of<std::uint16_t>(2);
  for (std::int32_t n : {1, 2}) batch.Raw(record.data(), record.size()).Of<std::int32_t>(n);
  bodies.push_back(batch.Bytes);
  TBody cache;
  cache.Of<std::uint16_t>(8).Raw(record.data(), record.size()).Raw(record.data(), record.size());
  cache.Of<std::int32_t>(4).Of<std::uint8_t>(1).Of<std::uint8_t>(0);
  cache.Text("t");
  for (int i = 0; i < 7; ++i) cache.Text("");
  cache.Of<std::int32_t>(0).Of<std::int32_t>(0);
  cache.Of<std::uint16_t>(1).Of<std::uint16_t>(3).Text("nota nueva").Text("nota vieja");
  bodies.push_back(cache.Bytes);
  return bodies;
}

void WriteSeeds(const TClient& Client, const std::string& Folder) {
  std::filesystem::create_directories(Folder);
  {
    // Every callback in the middle of a read, a filter set.
    std::vector<std::uint8_t> input{0x04};
    for (const auto& body : CallbackBodies()) PutItem(input, kResultCallback, body);
    std::ofstream(Folder + "/callbacks", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  for (const auto& [mode, replies] : Client.Seeds) {
    std::vector<std::uint8_t> input{mode};
    for (const auto& frame : replies) {
      TFrameReader reader;
      reader.Buffer() = frame;
      reader.BeginUnpack(nullptr);
      std::vector<std::uint8_t> body;
      while (reader.RemainingSize() > 0) {
        const auto value = reader.UnpackView();
        const auto length = static_cast<std::int32_t>(value.size());
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(&length),
                    reinterpret_cast<const std::uint8_t*>(&length) + 4);
        body.insert(body.end(), value.begin(), value.end());
      }
      PutItem(input, reader.Header().Code, body);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/reads-%02x", mode);
    std::ofstream(Folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  TClient& client = Shared();
  static bool seedsWritten = false;
  if (!seedsWritten) {
    seedsWritten = true;
    if (const char* folder = std::getenv("TARVEL_FUZZ_SEED_FOLDER"); folder != nullptr && *folder != 0)
      WriteSeeds(client, folder);
  }
  const std::uint8_t mode = Data[0];
  gPeer.Queue = client.OpenReplies;
  if ((mode & 4) != 0) gPeer.Queue.insert(gPeer.Queue.end(), client.FilterReplies.begin(), client.FilterReplies.end());
  std::size_t pos = 1;
  while (pos + 4 <= Size) {
    std::uint16_t code = 0, length = 0;
    std::memcpy(&code, Data + pos, 2);
    std::memcpy(&length, Data + pos + 2, 2);
    pos += 4;
    const std::size_t n = std::min<std::size_t>(length, Size - pos);
    gPeer.Queue.push_back(ReplyFrame(code, {Data + pos, n}));
    pos += n;
  }
  // A new connection for each input: nothing of the last one's replies is
  // left to read.
  DropConnection();
  client.Session->Disconnect();
  if (!Reconnect(client)) return 0;
  Reads(client, mode, false);
  return 0;
}
