// The database server on 127.0.0.1: handshakes with their log lines,
// sessions and reconnection, kept replies, time-outs, login limits, the
// dead-session sweep and the administrative requests.

#include "engine/server/DataServer.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <mutex>
#include <thread>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/database/DataSession.h"
#include "engine/server/ServerConfiguration_testutil.h"
#include "engine/server/ServerSocket.h"
#include "engine/server/RemoteSession.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// How long a test waits for the server (a thread of this process) to
// answer, close a connection or reach a state: generous, as a loaded
// machine may hold the server's threads back for seconds. Waits end as
// soon as the condition holds.
constexpr std::int32_t kPatienceMs = 30000;
// The same limit as kPatienceMs in the other unit: Receive counts plain milliseconds, while
// ClosedWithin and WaitFor take a chrono duration.
constexpr std::chrono::milliseconds kPatience{kPatienceMs};

// Every log record the server writes while a test runs.
struct TLogSink {
  // Guards Records. Server threads append through Write while the test thread reads, so a test
  // that walks Records itself has to take this lock first. It is not recursive: calling Has or
  // Clear with it held would deadlock.
  std::mutex Section;
  std::vector<TDataLogRecord> Records;
  // Static so that it can serve as a plain callback: SetUp registers it with the address of the
  // fixture's Log as Data, and the cast here must match that registration.
  static bool Write(void* Data, const TDataLogRecord& Record) {
    auto* self = static_cast<TLogSink*>(Data);
    std::lock_guard<std::mutex> lock(self->Section);
    self->Records.push_back(Record);
    return true;
  }
  // The record's text is length-prefixed: byte 0 holds the length and the characters follow from
  // byte 1. "Login" is stored as 5, 'L', 'o', 'g', 'i', 'n', so the string is built from the count
  // and not from a terminator.
  static std::string Text(const TDataLogRecord& R) {
    return std::string(reinterpret_cast<const char*>(R.Text + 1), R.Text[0]);
  }
  // True when an entry with Text (and, when given, Category) exists.
  bool Has(const std::string& Text, int EventType = -1) {
    // The lock covers the whole scan, because an append from a server thread may move the vector's
    // storage. The text must match in full, so "Login" does not find "Login denied". The second
    // argument is compared with the entry's EventType, and any negative value accepts every type.
    std::lock_guard<std::mutex> lock(Section);
    for (const auto& r : Records)
      if (TLogSink::Text(r) == Text && (EventType < 0 || r.EventType == EventType)) return true;
    return false;
  }
  // Tests call this between steps, so that a following Has can only be satisfied by an entry
  // written after this point.
  void Clear() {
    std::lock_guard<std::mutex> lock(Section);
    Records.clear();
  }
};

// A client that speaks frames directly, for the values a remote session
// never sends.
class TRawClient {
 public:
  // Source: the local address to connect from (any loopback address).
  explicit TRawClient(std::int32_t Port, const char* Source = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Source != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, Source, &local.sin_addr);
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(Port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // An EXPECT and not an ASSERT, since a constructor cannot use the returning form. Success only
    // means that the system queued the connection on the listening port. A connection the server
    // then refuses still gets past this line, and the refusal shows later through ClosedWithin or
    // Receive.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    Socket = std::make_unique<TDataClientSocket>(fd, "");
  }
  ~TRawClient() {
    // The cipher state is made on first use by TransportCipher, so a client that neither logged in
    // nor enciphered a frame has none to release.
    if (Cipher != nullptr) FreeCryptoData(Cipher);
  }

  // Packs one request with PackAll, closes the frame with its header values and sends it. The
  // values must be packed in the order and sizes the server unpacks, as the frame carries raw
  // bytes. Number stays 0 except where a test needs to tell requests apart. Encipher is only right
  // once the server has answered an encrypted connect.
  template <typename PackValues>
  void Send(std::uint16_t Code, PackValues PackAll, std::uint32_t Number = 0,
            bool Encipher = false) {
    Writer.BeginPack();
    PackAll(Writer);
    TFrameOptions options;
    options.Code = Code;
    options.PeerVersion = 43200;
    options.RequestNumber = Number;
    options.Cipher = Encipher ? TransportCipher() : nullptr;
    Writer.EndPack(options);
    // Copied before sending, because the Writer's buffer is used again by the next Send. A test
    // can so repeat a request byte for byte, its number included.
    LastFrame.assign(Writer.Frame().begin(), Writer.Frame().end());
    // A frame the server refuses may be cut off while it is being sent.
    const bool sent = SendFrame(*Socket, Writer.Frame());
    if (CheckSends) {
      // The ASSERT leaves only Send, not the test that called it. Tests that expect the server to
      // cut them off clear CheckSends, since a send that fails there is part of the expected
      // course.
      ASSERT_TRUE(sent);
    }
  }
  // Sends a frame that is already complete, with no packing and no change to LastFrame; used for
  // repeated requests and for frames built once and sent by several clients.
  void SendRaw(const std::vector<std::uint8_t>& Frame) { ASSERT_TRUE(SendFrame(*Socket, Frame)); }
  // The reply's result code; -1 when none came within the time.
  int Receive(std::int32_t Milliseconds = kPatienceMs, bool Decipher = false) {
    TReceiveOptions options;
    options.TimeOutMilliseconds = Milliseconds;
    options.OwnSignature = GetDataEngine().SignatureDigest();
    MD5String(TDataEngine::kDefaultSignature, options.DefaultSignature);
    // Each outcome other than a complete frame becomes -1, so a closed connection and a time-out
    // look alike to the caller. Where the difference matters, ClosedWithin is the one to ask.
    if (ReceiveFrame(*Socket, options, Reader.Buffer()) != TReceiveResult::Complete) return -1;
    // Leaves the Reader at the start of the reply's values, so the caller can go on with Unpack or
    // UnpackString in the order the server packed them. Decipher has to agree with how the
    // connection was set up, or the values come out as noise.
    Reader.BeginUnpack(Decipher ? TransportCipher() : nullptr);
    return Reader.Header().Code;
  }
  // True when the server closed the connection within the time.
  bool ClosedWithin(std::chrono::milliseconds Time = kPatience) {
    // Polls in steps of 50 ms. A socket whose peer has closed counts as readable, and the read
    // then gives 0 or an error, which is the sign looked for. Bytes of a late reply are read one
    // at a time and thrown away, so after this call the connection is of no further use for
    // Receive.
    const auto end = std::chrono::steady_clock::now() + Time;
    while (std::chrono::steady_clock::now() < end) {
      if (Socket->WaitForData(50)) {
        std::uint8_t byte;
        if (Socket->ReadSome(&byte, 1) <= 0) return true;
      }
    }
    return false;
  }
  // The connect request: version (8 bytes), encryption flag (1 byte), process text, thread tag (4
  // bytes). On result 0 the reply's first four bytes are the session ID, which is kept for a later
  // reconnection. On a refusal SessionID keeps its former value. The request and its reply travel
  // plain even when Encrypted is true.
  int Connect(Currency Version = 43200, bool Encrypted = false,
              const std::string& Process = "HOST1234", std::int32_t Thread = 77) {
    Send(REQUEST_CONNECTPARAMS, [&](TFrameWriter& W) {
      W.Pack(&Version, 8);
      // The flag is packed as one explicit byte, so its width on the wire does not depend on the
      // size of a bool.
      const std::uint8_t e = Encrypted ? 1 : 0;
      W.Pack(&e, 1);
      W.PackString(Process);
      W.Pack(&Thread, 4);
    });
    const int result = Receive();
    if (result == 0) Reader.Unpack(&SessionID, 4);
    return result;
  }
  // Like the connect request, but with the session ID between the version and the flag. The
  // defaults for Process and Thread equal those of Connect, so a test that passes only the ID
  // presents the values the session was made with. Nothing is taken from the reply but its code,
  // and this object's SessionID is left alone.
  int Reconnect(std::uint32_t ID, const std::string& Process = "HOST1234",
                std::int32_t Thread = 77, bool Encrypted = false) {
    Send(REQUEST_RECONNECT, [&](TFrameWriter& W) {
      const Currency version = 43200;
      W.Pack(&version, 8);
      W.Pack(&ID, 4);
      const std::uint8_t e = Encrypted ? 1 : 0;
      W.Pack(&e, 1);
      W.PackString(Process);
      W.Pack(&Thread, 4);
    });
    return Receive();
  }
  // Builds the login block: a length byte and the user name, a length byte and the password, then
  // zeros up to a multiple of 8. For a user of 3 and a password of 5 characters that is 3 + 5 + 2
  // = 10 bytes, rounded by (10 + 7) / 8 * 8 to 16. Each length must fit in one byte.
  int Login(const std::string& User, const std::string& Password, bool Encipher = false) {
    std::vector<std::uint8_t> block((User.size() + Password.size() + 2 + 7) / 8 * 8, 0);
    block[0] = static_cast<std::uint8_t>(User.size());
    std::memcpy(block.data() + 1, User.data(), User.size());
    block[1 + User.size()] = static_cast<std::uint8_t>(Password.size());
    std::memcpy(block.data() + 2 + User.size(), Password.data(), Password.size());
    // The block is enciphered in place on every connection, plain ones included, so the password
    // does not travel in clear. Encipher adds the enciphering of the whole frame, and of the
    // reply, on top of that.
    GetDataEngine().Encrypt(TransportCipher(), block.data(), static_cast<std::int32_t>(block.size()));
    Send(
        REQUEST_LOGIN,
        [&](TFrameWriter& W) {
          // The block's size goes ahead of it, so the server knows how many bytes to take before
          // deciphering them.
          const auto size = static_cast<std::int32_t>(block.size());
          W.Pack(&size, 4);
          W.Pack(block.data(), size);
        },
        0, Encipher);
    return Receive(kPatienceMs, Encipher);
  }
  // Made on first use and then kept for the client's life, as both the login block and enciphered
  // frames need it. Client and server must derive their state from the same key text. Start leaves
  // EncryptionPassword empty, which makes the server take the password of its configuration
  // settings, so a change there has to be followed here.
  void* TransportCipher() {
    if (Cipher == nullptr) {
      TMD5Digest digest;
      MD5String("plumbargine", digest);
      std::int32_t size = 0;
      GetDataEngine().CryptoInit(&digest, sizeof digest, Cipher, size);
    }
    return Cipher;
  }

  std::unique_ptr<TDataClientSocket> Socket;
  TFrameWriter Writer;
  TFrameReader Reader;
  // The last frame made by Send, whether or not the server accepted it.
  std::vector<std::uint8_t> LastFrame;
  // Stays 0 until a Connect succeeds; a client that came in through Reconnect does not fill it.
  std::uint32_t SessionID = 0;
  void* Cipher = nullptr;
  bool CheckSends = true;
};

// Gives each test a folder of its own, so one test's configuration file is not read by another.
// The result of mkdir is ignored because the root usually exists already.
std::string TempFolder() {
  const char* base = std::getenv("TARVEL_TEST_TMP");
  std::string root = base != nullptr ? base : "/tmp";
  ::mkdir(root.c_str(), 0700);
  // mkdtemp replaces the six X characters in place with a unique ending, so it needs this writable
  // copy of the pattern.
  std::string pattern = root + "/srvXXXXXX";
  return ::mkdtemp(pattern.data());
}

// Sends otherwise valid frames a byte at a time, one after another, until
// Stop or until the server closes.
void Trickle(TRawClient& Client, const std::atomic<bool>& Stop) {
  // A ping is used because the server does not answer it, so there are no replies for the caller
  // to drain. The frame is built once and its bytes are sent again and again.
  TFrameWriter w;
  w.BeginPack();
  TFrameOptions options;
  options.Code = REQUEST_PING;
  w.EndPack(options);
  while (!Stop) {
    for (std::uint8_t byte : w.Frame()) {
      // Stop is looked at before every byte, so a thread running this can be joined after about
      // one pause of 200 ms. A failed write means that the server has closed the connection.
      if (Stop || Client.Socket->WriteSome(&byte, 1) <= 0) return;
      std::this_thread::sleep_for(200ms);  // the pace of a slow peer, not a wait for anything
    }
  }
}

// Runs a real server inside the test process and talks to it over loopback sockets. A test calls
// Start once its limits are set, then uses either TRawClient for exact frames or Client for a
// whole remote session. The engine is one object for the process, so whatever a test hangs on it
// must be taken off again. Server threads work on their own time, hence a state that follows from
// a closed connection is waited for with WaitFor, not read at once.
class DataServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRemoteSessions();
    engine.IsServer = true;
    // Registered before any server exists, so that the entries written while a server starts are
    // caught as well.
    engine.SetServerLogEventCallback(&Log, &TLogSink::Write);
    folder = TempFolder();
  }
  void TearDown() override {
    // The server goes first: its end still writes log entries, such as the summed-up refusals, and
    // those need the callback and Log in place. Only then is the callback taken away, before Log
    // itself is destroyed.
    server.reset();
    engine.SetServerLogEventCallback(nullptr, nullptr);
    engine.IsServer = false;
  }
  // Port 0 makes each listener take a free port, so tests do not collide with a running server or
  // with each other; clients ask the server for the port it got. The configuration file lies in
  // the test's folder, so a second Start within one test finds what the first one stored.
  void Start(TServerLimits Limits = {}, bool EncryptedOnly = false) {
    TDataServerParams params;
    params.Name = "Central";
    params.Description = "Servidor central";
    params.MainAddress = "127.0.0.1";
    params.MainPort = 0;
    params.AdminAddress = "127.0.0.1";
    params.AdminPort = 0;
    params.MainThreadCacheSize = 2;
    params.EncryptedOnly = EncryptedOnly;
    params.ConfigFileName = folder + "/server.scf";
    params.Limits = Limits;
    server = std::make_unique<TDataServer>(params);
    // Building the server only reads the configuration and starts the timers. Until these two
    // calls no client can connect.
    server->StartMainServer();
    server->StartAdminServer();
  }
  // Makes a logged-in remote session through the engine, against the main or the administration
  // port. Encryption follows Admin because the administration port refuses plain connections. A
  // refusal comes out as an engine exception, so a test expecting one wraps the call in ErrorOf.
  std::unique_ptr<TRemoteDataSession> Client(bool Admin = false,
                                             const std::string& User = "Admin",
                                             const std::string& Password = "KRSolve") {
    TDataSession* s = nullptr;
    engine.StartDataSession(s);
    auto* remote = RemoteSessionOf(s);
    remote->SetIsRemote(true);
    remote->SetAddress("127.0.0.1");
    remote->SetPort(Admin ? server->AdminPort() : server->MainPort());
    remote->SetIsEncrypted(Admin);
    remote->SetUserName(User);
    remote->SetPassword(Password);
    remote->Connect();
    remote->Login();
    return std::unique_ptr<TRemoteDataSession>(remote);
  }
  // Engine sessions are freed by the engine.
  void Free(std::unique_ptr<TRemoteDataSession>& S) {
    if (!S) return;
    // The server may have closed the connection already, and a logout that fails for that reason
    // must not keep the session from being given back.
    try {
      S->Logout();
    } catch (...) {
    }
    // release() gives up the pointer without deleting, since the engine frees the session. A
    // client that has not been through Free would be deleted by its unique_ptr instead, so each
    // one made by Client needs this call.
    engine.CloseDataSession(S.release());
  }
  // Turns an engine exception into its code and the lack of one into 0, which lets tables hold 0
  // for success. Exceptions of other types pass through and fail the test.
  static int ErrorOf(const std::function<void()>& Action) {
    try {
      Action();
    } catch (const ETarvelEngineError& e) {
      return e.ErrorCode;
    }
    return 0;
  }
  bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Time = kPatience) {
    const auto end = std::chrono::steady_clock::now() + Time;
    while (std::chrono::steady_clock::now() < end) {
      if (Condition()) return true;
      std::this_thread::sleep_for(20ms);
    }
    // Asked once more after the deadline: the thread may have been held in its last pause until
    // past the end while the condition became true.
    return Condition();
  }

  // A reference to the process-wide engine. Its settings outlast the test, so what SetUp changes
  // TearDown puts back, and callbacks a test sets itself have to be cleared by that test.
  TDataEngine& engine = GetDataEngine();
  TLogSink Log;
  std::string folder;
  std::unique_ptr<TDataServer> server;
};

TEST_F(DataServerTest, TwoClientsLogInAndTheAdministrationListsBoth) {
  Start();
  auto a = Client();
  auto b = Client();
  auto admin = Client(true);
  // Three clients are logged in but two are counted: the administrative session is kept in a list
  // of its own.
  EXPECT_EQ(admin->GetRemoteSessionCount(), 2);
  EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 2);
  std::vector<std::int32_t> ids;
  // Session numbers start at 1 and follow the order of creation, which is why the IDs can be
  // compared with those of a and b in sequence. Number 3 lies past the end and gives false.
  for (std::int32_t n = 1; n <= 2; ++n) {
    TRemoteSessionInfo info;
    ASSERT_TRUE(admin->GetRemoteSessionInfo(n, info));
    EXPECT_EQ(info.UserName, "Admin");
    EXPECT_EQ(info.UserAddress, "127.0.0.1");
    ids.push_back(info.SessionID);
  }
  EXPECT_EQ(ids, (std::vector<std::int32_t>{a->RemoteID(), b->RemoteID()}));
  EXPECT_NE(ids[0], 0);
  EXPECT_NE(ids[0], ids[1]);
  TRemoteSessionInfo none;
  EXPECT_FALSE(admin->GetRemoteSessionInfo(3, none));
  EXPECT_EQ(admin->GetRemoteServerName(), "Central");
  EXPECT_EQ(admin->GetRemoteServerDescription(), "Servidor central");
  Free(a);
  // A logout removes the session altogether, where a cut connection would leave it counted as a
  // dead one. The connection's thread does this after the client has gone on, hence the wait.
  EXPECT_TRUE(WaitFor([&] { return server->GetServerSessionCount() == 1; }));
  Free(b);
  Free(admin);
}

TEST_F(DataServerTest, ConnectionHandshakeRowsGiveTheirCodeAndLogText) {
  Start();
  struct TRow {
    const char* Name;
    std::function<void()> Arrange;
    Currency Version;
    std::string Process;
    int Result;
    const char* Text;
    TLogEventType EventType;
  };
  TConfiguration& config = server->Config();
  // Changes only the connection limit and the blocked addresses. The other values are the same on
  // every call, so a row differs from its neighbour in one setting.
  auto setServer = [&](std::uint16_t MaxConnect, TNameList Blocked) {
    config.ModifyServer(false, MaxConnect, 300, 30, 43200, 64, config.TemporaryDirectory(), {"*"},
                        Blocked);
  };
  // The rows depend on their order, as a setting made by one Arrange stays for the next. The limit
  // of 0 lasts until the "blocked" row sets 100, and the block lasts until the separator row
  // empties the list; the rows after it rely on that. The versions mark the edges: 39999 and 50000
  // are refused, 40000 is accepted.
  const TRow rows[] = {
      {"version 3", [] {}, 39999, "HOST1", TARVEL_REMOTEVERSION,
       "Connection rejected, incorrect client version", leVersionMismatch},
      {"version 5", [] {}, 50000, "HOST1", TARVEL_REMOTEVERSION,
       "Connection rejected, incorrect client version", leVersionMismatch},
      {"max connections", [&] { setServer(0, {}); }, 43200, "HOST1", TARVEL_REMOTEMAXCONNECT,
       "Connection rejected, max connections reached", leMaxConnect},
      {"blocked", [&] { setServer(100, {"127.0.0.*"}); }, 43200, "HOST1",
       TARVEL_REMOTEADDRESSBLOCK, "Connection rejected, address is blocked", leAddressBlock},
      {"process with a separator", [&] { setServer(100, {}); }, 43200, "HOST\\..",
       TARVEL_REMOTEINVREQUEST, "Connection rejected, invalid client process", leNone},
      {"process with a wildcard", [] {}, 43200, "HOST*", TARVEL_REMOTEINVREQUEST,
       "Connection rejected, invalid client process", leNone},
      {"accepted", [] {}, 40000, "HOST1", 0, "Connection accepted", leConnect},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    row.Arrange();
    Log.Clear();
    // A fresh connection for each row, because the server closes one it has refused. Only the
    // accepted row's connection is left open, so the check for closing is skipped there.
    TRawClient client(server->MainPort());
    EXPECT_EQ(client.Connect(row.Version, false, row.Process), row.Result);
    EXPECT_TRUE(Log.Has(row.Text, row.EventType));
    if (row.Result != 0) {
      EXPECT_TRUE(client.ClosedWithin());
    }
  }
}

TEST_F(DataServerTest, EncryptedOnlyServerRefusesPlainConnections) {
  Start({}, true);
  TRawClient plain(server->MainPort());
  EXPECT_EQ(plain.Connect(43200, false), TARVEL_REMOTEENCRYPTREQ);
  EXPECT_TRUE(Log.Has("Connection rejected, encrypted connection required", leEncryptionMismatch));
  TRawClient enciphered(server->MainPort());
  // The flag is only a value in a plain request. The enciphering of frames begins after this
  // exchange, which is why the login that follows passes true for both directions.
  EXPECT_EQ(enciphered.Connect(43200, true), 0);
  // The login travels enciphered once the first reply went out.
  EXPECT_EQ(enciphered.Login("Admin", "KRSolve", true), 0);
}

TEST_F(DataServerTest, LoginRowsGiveTheirCodeAndLogText) {
  Start();
  TConfiguration& config = server->Config();
  // The last argument is the user's connection limit. One place is enough to show below that a
  // dead session gives way and a live one does not.
  ASSERT_TRUE(config.AddUser("Ana", "clave", "", false, 1));
  {
    TRawClient client(server->MainPort());
    ASSERT_EQ(client.Connect(), 0);
    config.ModifyServer(true, 100, 300, 30, 43200, 64, config.TemporaryDirectory(), {"*"}, {});
    EXPECT_EQ(client.Login("Ana", "clave"), TARVEL_REMOTENOLOGIN);
    EXPECT_TRUE(Log.Has("Login denied", leLoginDenied));
    config.ModifyServer(false, 100, 300, 30, 43200, 64, config.TemporaryDirectory(), {"*"}, {});
    // The failed attempts in this block stay on one connection and below the default of three
    // failures, so the right password can still be tried on it.
    EXPECT_EQ(client.Login("Ana", "otra"), TARVEL_REMOTEINVLOGIN);
    EXPECT_TRUE(Log.Has("Invalid login", leInvalidLogin));
    EXPECT_EQ(client.Login("Ana", "clave"), 0);
    EXPECT_TRUE(Log.Has("Login", leLogin));
  }
  // The end of that connection gave Ana's one connection back; a live one
  // takes it again.
  TRawClient first(server->MainPort());
  ASSERT_EQ(first.Connect(), 0);
  ASSERT_EQ(first.Login("Ana", "clave"), 0);
  TRawClient second(server->MainPort());
  ASSERT_EQ(second.Connect(), 0);
  Log.Clear();
  // The dropped session above stays as a dead one and fills Ana's only place. The first login
  // finds no room, removes that dead session and gets in. For the second login the place is held
  // by a live session, which is not removed, so it is refused.
  EXPECT_EQ(second.Login("Ana", "clave"), TARVEL_REMOTEMAXCONNECT);
  EXPECT_TRUE(Log.Has("Connection rejected, max user connections reached", leMaxConnect));
}

// A login on a connection already logged in is refused and does not count
// its user again: closing the connection gives every slot back.
TEST_F(DataServerTest, ASecondLoginOnOneConnectionIsRefusedAndCountsNothing) {
  Start();
  ASSERT_TRUE(server->Config().AddUser("Ana", "clave", "", false, 2));
  {
    TRawClient client(server->MainPort());
    ASSERT_EQ(client.Connect(), 0);
    ASSERT_EQ(client.Login("Ana", "clave"), 0);
    // Ten tries are more than the three failed logins a connection may make. That it still answers
    // shows that a repeated login is turned away as an invalid request and is not taken for a
    // wrong password.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(client.Login("Ana", "clave"), TARVEL_REMOTEINVREQUEST);
    client.Socket->Close();
    ASSERT_TRUE(WaitFor([&] { return server->GetServerConnectedSessionCount() == 0; }));
  }
  // Both slots are free again.
  TRawClient first(server->MainPort()), second(server->MainPort()), third(server->MainPort());
  ASSERT_EQ(first.Connect(), 0);
  EXPECT_EQ(first.Login("Ana", "clave"), 0);
  ASSERT_EQ(second.Connect(), 0);
  EXPECT_EQ(second.Login("Ana", "clave"), 0);
  ASSERT_EQ(third.Connect(), 0);
  EXPECT_EQ(third.Login("Ana", "clave"), TARVEL_REMOTEMAXCONNECT);
}

TEST_F(DataServerTest, RequestsBeforeConnectOrLoginAnswerInvalidRequest) {
  Start();
  TRawClient client(server->MainPort());
  // The same request is sent in three states: before the connect, after it, and after the login.
  // The refusals leave the connection open, so one client can walk through all three.
  client.Send(REQUEST_GETSERVERNAME, [](TFrameWriter&) {});
  EXPECT_EQ(client.Receive(), TARVEL_REMOTEINVREQUEST);
  ASSERT_EQ(client.Connect(), 0);
  client.Send(REQUEST_GETSERVERNAME, [](TFrameWriter&) {});
  EXPECT_EQ(client.Receive(), TARVEL_REMOTEINVREQUEST);
  // A ping gets no reply.
  client.Send(REQUEST_PING, [](TFrameWriter&) {});
  // Silence is the expected outcome, so the full time is spent on every run; a short limit
  // replaces the usual patience. A reply to the ping would also put the following answers out of
  // step.
  EXPECT_EQ(client.Receive(300), -1);
  ASSERT_EQ(client.Login("Admin", "KRSolve"), 0);
  client.Send(REQUEST_GETSERVERNAME, [](TFrameWriter&) {});
  ASSERT_EQ(client.Receive(), 0);
  std::string name;
  client.Reader.UnpackString(name);
  EXPECT_EQ(name, "Central");
  // A code nobody serves.
  client.Send(770, [](TFrameWriter&) {});
  EXPECT_EQ(client.Receive(), TARVEL_REMOTEINVREQUEST);
}

// A login block's size comes from a peer that is not logged in: a size
// beyond any login block is refused on both listeners before anything of
// that size is held.
TEST_F(DataServerTest, ALoginSizeBeyondAnyBlockIsRefusedWithoutHoldingIt) {
  Start();
  auto peakKiB = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is the peak resident size in KiB. It does not fall when memory is given back,
    // so even a buffer held for a moment shows in the difference. The server runs in this process,
    // so its memory is included.
    return usage.ru_maxrss;
  };
  const long before = peakKiB();
  for (const bool admin : {false, true}) {
    TRawClient client(admin ? server->AdminPort() : server->MainPort());
    ASSERT_EQ(client.Connect(43200, admin), 0);
    client.Send(
        REQUEST_LOGIN,
        [](TFrameWriter& W) {
          // Claims 2147483647 bytes, almost 2 GiB, while 16 bytes follow. A server that first
          // filled a buffer of the claimed size would go far past the 256 MiB allowed below.
          const std::int32_t size = 0x7FFFFFFF;
          W.Pack(&size, 4);
          const std::uint8_t block[16] = {};
          W.Pack(block, sizeof block);
        },
        0, admin);
    EXPECT_EQ(client.Receive(5000, admin), TARVEL_REMOTEINVLOGIN) << (admin ? "admin" : "main");
  }
  EXPECT_LT(peakKiB() - before, 256 * 1024);
}

TEST_F(DataServerTest, ThreeFailedLoginsCloseTheConnectionAndAnAddressPausesAfterTooMany) {
  TServerLimits limits;
  // The count goes 3 on the first connection and 2 on the second, which makes 5. The second has
  // not used up its own three failures, so it is still open when the address is paused and can
  // receive the different answer.
  limits.AddressFailureLimit = 5;
  Start(limits);
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Connect(), 0);
  EXPECT_EQ(client.Login("Admin", "x"), TARVEL_REMOTEINVLOGIN);
  EXPECT_EQ(client.Login("Admin", "y"), TARVEL_REMOTEINVLOGIN);
  EXPECT_EQ(client.Login("Admin", "z"), TARVEL_REMOTEINVLOGIN);
  EXPECT_TRUE(client.ClosedWithin());
  TRawClient again(server->MainPort());
  ASSERT_EQ(again.Connect(), 0);
  EXPECT_EQ(again.Login("Admin", "w"), TARVEL_REMOTEINVLOGIN);
  EXPECT_EQ(again.Login("Admin", "v"), TARVEL_REMOTEINVLOGIN);
  // Five failures from the address: even the right password is refused
  // now, as a paused address, not as a wrong password.
  Log.Clear();
  EXPECT_EQ(again.Login("Admin", "KRSolve"), TARVEL_REMOTEADDRESSBLOCK);
  EXPECT_TRUE(Log.Has("Login refused, address paused after failed logins", leAddressBlock));
}

TEST_F(DataServerTest, ReconnectionRowsAndTheSameSessionWithItsDatabases) {
  Start();
  std::uint32_t id = 0;
  std::uint32_t handle = 0;
  {
    TRawClient client(server->MainPort());
    ASSERT_EQ(client.Connect(), 0);
    id = client.SessionID;
    ASSERT_EQ(client.Login("Admin", "KRSolve"), 0);
    // The open request carries the database name and one flag byte, and its reply is a 4-byte
    // handle. The handle is kept outside the block, to be tried on the reconnected session.
    client.Send(REQUEST_OPENDATADIR, [](TFrameWriter& W) {
      W.PackString("memory");
      const std::uint8_t keep = 0;
      W.Pack(&keep, 1);
    });
    ASSERT_EQ(client.Receive(), 0);
    client.Reader.Unpack(&handle, 4);
  }
  // The cut connection leaves a dead session.
  ASSERT_TRUE(WaitFor([&] { return server->GetServerConnectedSessionCount() == 0; }));
  EXPECT_EQ(server->GetServerSessionCount(), 1);
  struct TRow {
    const char* Name;
    std::uint32_t ID;
    std::string Process;
    std::int32_t Thread;
  };
  // Each row differs from the real session in exactly one value, so a check that left out that
  // value would let its row through.
  const TRow refused[] = {
      {"unknown session", id + 1, "HOST1234", 77},
      {"another process", id, "HOST9999", 77},
      {"another thread tag", id, "HOST1234", 78},
  };
  for (const TRow& row : refused) {
    SCOPED_TRACE(row.Name);
    Log.Clear();
    TRawClient client(server->MainPort());
    EXPECT_EQ(client.Reconnect(row.ID, row.Process, row.Thread), TARVEL_REMOTECONNECT);
    EXPECT_TRUE(Log.Has("Re-connection rejected, session not found", leNoSession));
    // A refused reconnection ends its connection, so each row needs a new client. The dead session
    // itself is not harmed by these tries, as the accepted reconnection further down shows.
    EXPECT_TRUE(client.ClosedWithin());
  }
  {
    // The process text and thread tag travel in clear: another address
    // presenting them is refused too.
    Log.Clear();
    TRawClient other(server->MainPort(), "127.0.0.2");
    EXPECT_EQ(other.Reconnect(id), TARVEL_REMOTECONNECT);
    EXPECT_TRUE(Log.Has("Re-connection rejected, session not found", leNoSession));
  }
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Reconnect(id), 0);
  EXPECT_TRUE(Log.Has("Re-connection accepted", leReconnect));
  EXPECT_EQ(server->GetServerConnectedSessionCount(), 1);
  // The database opened before the cut is still open under its handle.
  client.Send(REQUEST_CLOSEDATADIR, [&](TFrameWriter& W) { W.Pack(&handle, 4); });
  // The first close succeeds only if the handle survived the cut. The second fails because the
  // handle is gone by then, which shows that the first one really closed the database.
  EXPECT_EQ(client.Receive(), 0);
  client.Send(REQUEST_CLOSEDATADIR, [&](TFrameWriter& W) { W.Pack(&handle, 4); });
  EXPECT_EQ(client.Receive(), TARVEL_REMOTEINVREQUEST);
}

TEST_F(DataServerTest, ARequestSentAgainAfterAReconnectionGetsTheKeptReplyAndRunsOnce) {
  Start();
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Connect(), 0);
  ASSERT_EQ(client.Login("Admin", "KRSolve"), 0);
  client.Send(
      REQUEST_OPENDATADIR,
      [](TFrameWriter& W) {
        W.PackString("Memory");
        const std::uint8_t keep = 0;
        W.Pack(&keep, 1);
      },
      41);
  // This copy keeps request number 41. The requests sent later use 42 and 43, so only the repeated
  // frame can be taken for one already answered.
  const std::vector<std::uint8_t> request = client.LastFrame;
  ASSERT_EQ(client.Receive(), 0);
  std::uint32_t handle = 0;
  client.Reader.Unpack(&handle, 4);
  const std::uint32_t id = client.SessionID;
  client.Socket->Close();
  ASSERT_TRUE(WaitFor([&] { return server->GetServerConnectedSessionCount() == 0; }));

  TRawClient again(server->MainPort());
  ASSERT_EQ(again.Reconnect(id), 0);
  again.SendRaw(request);
  ASSERT_EQ(again.Receive(), 0);
  std::uint32_t resent = 0;
  again.Reader.Unpack(&resent, 4);
  // Equal handles alone would not prove that the request ran once. The two closes complete the
  // proof: the first is accepted, and the second finds nothing left to close.
  EXPECT_EQ(resent, handle);
  // Opened once: one close frees it.
  again.Send(REQUEST_CLOSEDATADIR, [&](TFrameWriter& W) { W.Pack(&handle, 4); }, 42);
  EXPECT_EQ(again.Receive(), 0);
  again.Send(REQUEST_CLOSEDATADIR, [&](TFrameWriter& W) { W.Pack(&handle, 4); }, 43);
  EXPECT_EQ(again.Receive(), TARVEL_REMOTEINVREQUEST);
}

TEST_F(DataServerTest, IdleAndSlowConnectionsCloseWhileANormalClientIsServed) {
  TServerLimits limits;
  // Bounds the wait for a request and for a whole frame. At one byte each 200 ms the slow client
  // gets about 15 bytes across in that time, though no single gap between its bytes comes near the
  // limit.
  limits.TimeoutMilliseconds = 3000;
  Start(limits);
  TRawClient idle(server->MainPort());
  TRawClient slow(server->MainPort());
  std::atomic<bool> stop{false};
  // A server that waited for the whole frame would keep this connection
  // for ever.
  std::thread trickle([&] { Trickle(slow, stop); });
  auto normal = Client();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(normal->GetRemoteServerName(), "Central");
  // Served well before the hanging connections time out: they do not hold
  // the normal client back.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  EXPECT_TRUE(idle.ClosedWithin());
  EXPECT_TRUE(slow.ClosedWithin());
  stop = true;
  // Joined before the test ends, because the thread uses both slow and stop, which are locals of
  // this function.
  trickle.join();
  EXPECT_EQ(normal->GetRemoteServerName(), "Central");
  Free(normal);
}

TEST_F(DataServerTest, ConnectionsWithoutASessionAreLimited) {
  TServerLimits limits;
  limits.MaxPendingConnections = 2;
  Start(limits);
  TRawClient a(server->MainPort());
  TRawClient b(server->MainPort());
  // A finished connect does not yet mean that the server has taken the connection. Without this
  // wait the third client could arrive before the first two occupy the room.
  ASSERT_TRUE(WaitFor([&] { return server->MainListener().BusyThreadCount() == 2; }));
  TRawClient c(server->MainPort());
  // All three come from one address. That address already holds the most places itself, so the
  // newcomer may not displace one of its own and is closed at once.
  EXPECT_TRUE(c.ClosedWithin());
  EXPECT_TRUE(Log.Has("Connection refused, too many connections without a session", leMaxConnect));
  // A connection that logged in no longer counts.
  ASSERT_EQ(a.Connect(), 0);
  // The login takes this connection out of the room, leaving only b in it, so d finds the second
  // place free.
  ASSERT_EQ(a.Login("Admin", "KRSolve"), 0);
  TRawClient d(server->MainPort());
  EXPECT_EQ(d.Connect(), 0);
}

// Any value of the variable, even an empty one, switches the long forms on.
bool LongTests() { return std::getenv("TARVEL_LONG_TESTS") != nullptr; }

// Connections that never log in, silent, connected and pinging, or sending
// a byte at a time, from many addresses at once: none keeps a log-in out
// longer than the log-in time, and none takes a place of MaxConnections.
TEST_F(DataServerTest, ConnectionsThatNeverLogInKeepNoLogInOutPastTheLogInTime) {
  TServerLimits limits;
  limits.LoginTimeout = 2;
  Start(limits);
  TConfiguration& config = server->Config();
  // Only three sessions may be logged in. If a connection that has merely connected took one of
  // these places, the three clients below that send a connect request would keep the real log-in
  // out.
  config.ModifyServer(false, 3, 300, 30, 1, 64, config.TemporaryDirectory(), {"*"}, {});
  const int idle = LongTests() ? 200 : 40;
  const int slow = LongTests() ? 50 : 10;
  std::vector<std::unique_ptr<TRawClient>> attackers;
  std::atomic<bool> stop{false};
  std::vector<std::thread> trickles;
  for (int i = 0; i < idle + slow; ++i) {
    const std::string source = "127.0.0." + std::to_string(2 + i % 10);
    auto client = std::make_unique<TRawClient>(server->MainPort(), source.c_str());
    client->CheckSends = false;
    // Some take a session (and would hold a place of MaxConnections) and
    // ping; the others stay silent.
    if (i < 3) client->Connect();
    if (i >= idle) {
      // The plain pointer stays good after the unique_ptr has moved into the vector: the pointer's
      // owner changes, the object does not. The thread takes it by value because the local client
      // is empty once this round of the loop ends.
      TRawClient* self = client.get();
      trickles.emplace_back([&stop, self] { Trickle(*self, stop); });
    } else if (i < 3) {
      TRawClient* self = client.get();
      trickles.emplace_back([&stop, self] {
        while (!stop) {
          self->Send(REQUEST_PING, [](TFrameWriter&) {});
          std::this_thread::sleep_for(200ms);
        }
      });
    }
    attackers.push_back(std::move(client));
  }
  // A client that tries again until it is in.
  const auto start = std::chrono::steady_clock::now();
  bool in = false;
  std::unique_ptr<TRawClient> client;
  while (!in && std::chrono::steady_clock::now() - start < 15s) {
    // Each try needs a new connection, since the last one may have been refused or closed by the
    // server.
    client = std::make_unique<TRawClient>(server->MainPort());
    client->CheckSends = false;
    in = client->Connect() == 0 && client->Login("Admin", "KRSolve") == 0;
    if (!in) std::this_thread::sleep_for(100ms);
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  stop = true;
  // The threads write through the clients and read stop, so they must have ended before the
  // clients are examined and before either is destroyed.
  for (std::thread& t : trickles) t.join();
  EXPECT_TRUE(in);
  EXPECT_LT(waited, 2s + 2500ms);  // the log-in time, and a loaded machine's margin
  // Every one of them was closed by then.
  for (auto& attacker : attackers) EXPECT_TRUE(attacker->ClosedWithin(2s));
}

// Four addresses hold every connection without a session they may (and,
// in the long form, open them again whenever the server closes them): a
// fifth address still logs in, each time, and the administration port,
// which has a room of its own, too.
TEST_F(DataServerTest, AFewAddressesHoldingTheirAllowanceLockNoOtherAddressOut) {
  TServerLimits limits;
  // Both forms fill the room exactly with four addresses: by default 4 times 8 makes 32, and in
  // the short form 4 times 2 makes 8. A change to one of the two limits has to keep that relation,
  // or the wait below does not end in time.
  if (!LongTests()) {
    limits.MaxPendingConnections = 8;
    limits.MaxPendingPerAddress = 2;
  }
  Start(limits);
  const int perAddress = limits.MaxPendingPerAddress;
  std::mutex section;
  std::vector<std::pair<std::string, std::unique_ptr<TRawClient>>> held;
  for (int a = 2; a <= 5; ++a)
    for (int i = 0; i < perAddress; ++i) {
      const std::string source = "127.0.0." + std::to_string(a);
      held.emplace_back(source, std::make_unique<TRawClient>(server->MainPort(), source.c_str()));
    }
  ASSERT_TRUE(WaitFor([&] {
    return server->PendingConnections(TDataServer::prMain) == limits.MaxPendingConnections;
  }));
  // The holders open again what the server closes.
  std::atomic<bool> stop{false};
  std::thread reopen([&] {
    while (!stop) {
      {
        std::lock_guard<std::mutex> lock(section);
        for (auto& [source, client] : held) {
          std::uint8_t byte;
          // A wait of 0 only asks whether something is there now. Readable with nothing to read
          // means the server closed this one, and the holder then connects again from the same
          // address.
          if (client->Socket->WaitForData(0) && client->Socket->ReadSome(&byte, 1) <= 0)
            client = std::make_unique<TRawClient>(server->MainPort(), source.c_str());
        }
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  // In the long form 37 tries, two seconds apart, take over 70 seconds. That is well past the
  // default log-in time of 30, so the holders are also closed for their age and come back while
  // the tries go on.
  const int tries = LongTests() ? 37 : 5;
  int served = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < tries; ++i) {
    // The room is full, but this address holds none of it while each holder has several places. It
    // therefore takes the place of the oldest connection of the address with the most.
    TRawClient client(server->MainPort(), "127.0.0.6");
    client.CheckSends = false;
    const int connected = client.Connect();
    // The -3 stands for a login that was not tried, so the printed line tells it apart from the -1
    // of a missing reply.
    const int loggedIn = connected == 0 ? client.Login("Admin", "KRSolve") : -3;
    if (loggedIn == 0) ++served;
    else std::cout << "try " << i << ": connect " << connected << ", login " << loggedIn << "\n";
    // Ends the session in full, so the tries do not pile up as dead sessions counted against the
    // user's limit.
    client.Send(REQUEST_LOGOUT, [](TFrameWriter&) {});
    if (LongTests()) std::this_thread::sleep_for(2s);
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  std::cout << "log-ins served from a fifth address: " << served << " of " << tries << " in "
            << seconds.count() << " s\n";
  EXPECT_EQ(served, tries);
  EXPECT_EQ(ErrorOf([&] {
              auto admin = Client(true);
              Free(admin);
            }),
            0);
  stop = true;
  reopen.join();
  // No address ever held more than its allowance.
  for (int a = 2; a <= 5; ++a)
    EXPECT_LE(server->PendingConnections(TDataServer::prMain, "127.0.0." + std::to_string(a)),
              perAddress);
}

// A compressed request whose body inflates to far more than its kind can
// need, or than the server's inflation budget holds, fails with 15002 and
// leaves its connection serving; a small compressed request still passes.
TEST_F(DataServerTest, CompressedRequestsInflateOnlyToWhatTheirKindAndTheBudgetAllow) {
  TServerLimits limits;
  // Chosen to lie between the two requests: 40 MB goes past this budget, while 8 MB would fit in
  // it and is stopped by the 4 MB that its kind of request may need.
  limits.MaxInflatedBytes = 16 * 1024 * 1024;
  Start(limits);
  // One frame of each bomb, sent by every client: a BLOB write that
  // inflates to 40 MB (past the budget) and a password of 8 MB (past what
  // a password request may need).
  auto bomb = [](std::uint16_t Code, std::int32_t Size) {
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(Size), 0);
    TFrameWriter w;
    w.BeginPack();
    w.Pack(zeros.data(), Size);
    TFrameOptions options;
    options.Code = Code;
    options.Compression = 9;
    options.PeerVersion = 43200;
    w.EndPack(options);
    return std::vector<std::uint8_t>(w.Frame().begin(), w.Frame().end());
  };
  const std::vector<std::uint8_t> blob = bomb(REQUEST_PUTBLOB, 40 * 1024 * 1024);
  const std::vector<std::uint8_t> password = bomb(REQUEST_ADDPASSWORD, 8 * 1024 * 1024);
  // Makes sure the frame is small as it is sent. A large one could be stopped by the frame size
  // limit, and the test would then say nothing about inflating.
  ASSERT_LT(blob.size(), 100u * 1024);
  const int sessions = 8;
  std::vector<std::unique_ptr<TRawClient>> clients;
  for (int i = 0; i < sessions; ++i) {
    clients.push_back(std::make_unique<TRawClient>(server->MainPort()));
    ASSERT_EQ(clients.back()->Connect(), 0);
    ASSERT_EQ(clients.back()->Login("Admin", "KRSolve"), 0);
  }
  // The -2 marks a place that no thread has filled, as Receive itself can give -1. Each thread
  // writes only its own two places, for client 3 numbers 6 and 7, so no lock is needed.
  std::vector<int> results(sessions * 2, -2);
  std::vector<std::thread> threads;
  for (int i = 0; i < sessions; ++i)
    threads.emplace_back([&, i] {
      clients[i]->SendRaw(blob);
      results[i * 2] = clients[i]->Receive();
      clients[i]->SendRaw(password);
      results[i * 2 + 1] = clients[i]->Receive();
    });
  for (std::thread& t : threads) t.join();
  for (int result : results) EXPECT_EQ(result, TARVEL_UNCOMPRESS);
  // Every refused request must give back what it had reserved. A remainder here would shrink the
  // budget for all connections until the server ends.
  EXPECT_EQ(server->InflateBudget().Used(), 0);
  // Every connection serves on; a compressed password of a normal size
  // inflates.
  for (auto& client : clients) {
    client->Send(REQUEST_GETSERVERNAME, [](TFrameWriter&) {});
    EXPECT_EQ(client->Receive(), 0);
  }
  // The counterpart to the refusals: a compressed request of ordinary size has to get through
  // after them, which shows that compression as such still works and that the budget is usable
  // again.
  std::string text(4000, 'k');
  TFrameWriter w;
  w.BeginPack();
  w.PackString(text);
  TFrameOptions options;
  options.Code = REQUEST_ADDPASSWORD;
  options.Compression = 6;
  options.PeerVersion = 43200;
  w.EndPack(options);
  clients[0]->SendRaw(std::vector<std::uint8_t>(w.Frame().begin(), w.Frame().end()));
  EXPECT_EQ(clients[0]->Receive(), 0);
}

// The figure of the long form: the peak memory of this process (the
// server, and clients holding one 250 KB frame) while eight logged-in
// sessions each send a BLOB write that would inflate to 250 MB, with the
// default limits.
std::int64_t StatusKilobytes(const char* Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // rfind with position 0 tests whether the line begins with Field. The rest looks like "   1234
  // kB": atoll skips the blanks and stops at the unit, giving 1234. Field has to include the
  // colon.
  while (std::getline(status, line))
    if (line.rfind(Field, 0) == 0) return std::atoll(line.c_str() + std::strlen(Field));
  return -1;
}

TEST_F(DataServerTest, EightDecompressionBombSessionsKeepThePeakMemoryBounded) {
  if (!LongTests()) GTEST_SKIP() << "long form: TARVEL_LONG_TESTS=1";
  Start();
  std::vector<std::uint8_t> frame;
  {
    // In a block of its own so that the 250 MB source buffer and the writer are gone before the
    // starting figure is taken; only the compressed frame is kept.
    std::vector<std::uint8_t> zeros(250u * 1024 * 1024, 0);
    TFrameWriter w;
    w.BeginPack();
    w.Pack(zeros.data(), static_cast<std::int32_t>(zeros.size()));
    TFrameOptions options;
    options.Code = REQUEST_PUTBLOB;
    options.Compression = 9;
    options.PeerVersion = 43200;
    w.EndPack(options);
    frame.assign(w.Frame().begin(), w.Frame().end());
  }
  std::vector<std::unique_ptr<TRawClient>> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::make_unique<TRawClient>(server->MainPort()));
    ASSERT_EQ(clients.back()->Connect(), 0);
    ASSERT_EQ(clients.back()->Login("Admin", "KRSolve"), 0);
  }
  // The high-water mark starts again from here (Linux: "5" resets it).
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = StatusKilobytes("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  std::vector<int> results(8, -2);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      clients[i]->SendRaw(frame);
      // (One of them may inflate within the budget: its request then runs,
      // slowly under the sanitizers.)
      results[i] = clients[i]->Receive(300000);
    });
  for (std::thread& t : threads) t.join();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // Gives the server's threads a moment to let go of their buffers before the "after" figure is
  // read. The figures are printed, not checked.
  std::this_thread::sleep_for(1s);
  std::cout << "eight bomb sessions: " << frame.size() << " bytes each; resident before "
            << before / 1024 << " MB, peak " << StatusKilobytes("VmHWM:") / 1024
            << " MB, after " << StatusKilobytes("VmRSS:") / 1024 << " MB, " << ms.count()
            << " ms; results";
  for (int r : results) std::cout << " " << r;
  std::cout << "\n";
  // The first code is a request refused while it inflated. The second is one that fitted in the
  // budget, ran, and failed because its content is no proper BLOB write.
  for (int r : results) EXPECT_TRUE(r == TARVEL_UNCOMPRESS || r == TARVEL_REMOTEINVREQUEST) << r;
  EXPECT_EQ(server->InflateBudget().Used(), 0);
}

// Refusals repeated from one address, and connections that come and go
// without a session, are summed up in the log instead of one entry each.
TEST_F(DataServerTest, RepeatedRefusalsFromOneAddressAreSummedUpInTheLog) {
  TServerLimits limits;
  limits.MaxPendingConnections = 1;
  Start(limits);
  const std::string refused = "Connection refused, too many connections without a session";
  // Counts entries by the start of their text. The summing entry begins with the same words as the
  // single ones and goes on with " (", so it is included in the plain count and can also be
  // counted alone.
  auto entries = [&](const std::string& Prefix) {
    std::lock_guard<std::mutex> lock(Log.Section);
    return std::count_if(Log.Records.begin(), Log.Records.end(), [&](const TDataLogRecord& R) {
      return TLogSink::Text(R).rfind(Prefix, 0) == 0;
    });
  };
  {
    TRawClient holder(server->MainPort());
    ASSERT_TRUE(WaitFor([&] { return server->MainListener().BusyThreadCount() == 1; }));
    // The holder has the only place, so all 200 are refused: ten are logged singly, the rest are
    // only counted.
    for (int i = 0; i < 200; ++i) {
      TRawClient client(server->MainPort());
      EXPECT_TRUE(client.ClosedWithin());
    }
  }
  // The holder must be gone first, or the connections below would be refused instead of served and
  // closed.
  ASSERT_TRUE(WaitFor([&] { return server->MainListener().BusyThreadCount() == 0; }));
  for (int i = 0; i < 100; ++i) {
    TRawClient client(server->MainPort());
    client.Socket->Close();
    ASSERT_TRUE(WaitFor([&] { return server->MainListener().BusyThreadCount() == 0; }));
  }
  // (Which of the quick ones the server still held when the next came
  // varies: only the sums tell.)
  // The first ten of each are logged one by one.
  EXPECT_EQ(entries(refused), 10);
  EXPECT_EQ(entries("Connection closed"), 10);
  // Ending the server flushes the counters even though their 60 seconds are not over. Each of the
  // two texts then has 10 single entries and 1 sum.
  server.reset();
  // The sums are written at the latest when the server goes: 22 entries
  // for some three hundred events.
  EXPECT_EQ(entries(refused), 11);
  EXPECT_EQ(entries("Connection closed"), 11);
  EXPECT_EQ(entries(refused + " ("), 1);
  EXPECT_EQ(entries("Connection closed ("), 1);
  // Taken only after the last call of entries, which locks the same mutex. The limit of 30 leaves
  // room beside the 22 counted entries for those of the server's own start and stop.
  std::lock_guard<std::mutex> lock(Log.Section);
  EXPECT_LE(Log.Records.size(), 30u);
}

// The untempered outputs of a Mersenne Twister predict its next one.
std::uint32_t Untemper(std::uint32_t Y) {
  // Undoes the generator's four output steps in reverse order. The shift by 18 is its own inverse,
  // since doing it twice moves every bit out of the 32. So is the masked shift by 15: its mask has
  // no bit below 17, and 17 + 15 is already 32.
  Y ^= Y >> 18;
  Y ^= (Y << 15) & 0xefc60000u;
  std::uint32_t x = Y;
  // This step mixes low bits into higher ones, so it is solved bit by bit from below. The low 7
  // bits are right at the start and each round makes 7 more right; five rounds go past 32.
  for (int i = 0; i < 5; ++i) x = Y ^ ((x << 7) & 0x9d2c5680u);
  Y = x;
  // The same from the other end: the top 11 bits are right at the start, and each round adds 11.
  for (int i = 0; i < 3; ++i) x = Y ^ (x >> 11);
  return x;
}

// Takes 624 outputs in a row, oldest first. The generator's next state word depends only on words
// 0, 1 and 397 of those, so the other entries are not read.
std::uint32_t PredictNext(const std::vector<std::uint32_t>& Last624) {
  const std::uint32_t a = Untemper(Last624[0]), b = Untemper(Last624[1]),
                      m = Untemper(Last624[397]);
  // The top bit of one word is joined with the lower 31 of the next, shifted, and mixed with the
  // word 397 places on. The constant is added only when the lowest bit was set.
  const std::uint32_t y = (a & 0x80000000u) | (b & 0x7fffffffu);
  std::uint32_t next = m ^ (y >> 1) ^ ((y & 1) != 0 ? 0x9908b0dfu : 0);
  // The same four output steps that Untemper takes back, in the generator's own order, turn the
  // state word into the number a caller would see.
  next ^= next >> 11;
  next ^= (next << 7) & 0x9d2c5680u;
  next ^= (next << 15) & 0xefc60000u;
  next ^= next >> 18;
  return next;
}

// A client that saw many session IDs cannot tell the next one.
TEST_F(DataServerTest, SessionIDsCannotBeForetoldFromEarlierOnes) {
  // (The prediction works on a seeded generator.)
  std::mt19937 generator(12345);
  // A check of the predictor itself on a generator known to be predictable. Without it, a mistake
  // in the arithmetic would make the inequality at the end hold for no good reason.
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 624; ++i) seen.push_back(generator());
  ASSERT_EQ(PredictNext(seen), generator());

  TServerLimits limits;
  // All 625 connections come from one address in quick succession, and some may still be held when
  // the next arrives. The raised limits keep them from being refused.
  limits.MaxPendingConnections = limits.MaxPendingPerAddress = 1000;
  Start(limits);
  seen.clear();
  // The first 624 IDs feed the prediction, and the last one is what it is compared with.
  for (int i = 0; i < 625; ++i) {
    TRawClient client(server->MainPort());
    ASSERT_EQ(client.Connect(), 0);
    seen.push_back(client.SessionID);
  }
  const std::uint32_t last = seen.back();
  seen.pop_back();
  EXPECT_NE(PredictNext(seen), last);
}

TEST_F(DataServerTest, DeadSessionsExpireAndTakeTheirClientsMemoryTablesOnly) {
  TServerLimits limits;
  limits.DeadSessionTimerMilliseconds = 100;
  Start(limits);
  TConfiguration& config = server->Config();
  // The fifth argument is the age at which dead sessions expire, here one second. With the timer
  // at 100 ms the session goes shortly after that.
  config.ModifyServer(false, 100, 300, 30, 1, 64, config.TemporaryDirectory(), {"*"}, {});
  // Files of the host and of cached updates, and of the client.
  TBaseFile* file = nullptr;
  // The folder is made of the user's prefix and the process text. It has to match the default
  // process of Connect and the user logged in below, or the sweep would have no reason to touch
  // the file.
  const std::string client = ClientMemoryPrefix("Admin") + "HOST1234\\orders.dat";
  for (const std::string& name : {std::string("Memory\\own.dat"),
                                  std::string("Memory\\Temp\\cache.dat"), client}) {
    const std::int32_t h = engine.CreateFile(name, true, file, false, false);
    ASSERT_GT(h, 0);
    engine.CloseFile(file, true, h);
  }
  {
    TRawClient c(server->MainPort());
    ASSERT_EQ(c.Connect(), 0);
    ASSERT_EQ(c.Login("Admin", "KRSolve"), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return server->GetServerSessionCount() == 0; }));
  EXPECT_EQ(server->GetServerConnectedSessionCount(), 0);
  EXPECT_TRUE(Log.Has("Dead session removed", leDeadSession));
  EXPECT_FALSE(engine.FileExists(client, true, false));
  EXPECT_TRUE(engine.FileExists("Memory\\own.dat", true, false));
  EXPECT_TRUE(engine.FileExists("Memory\\Temp\\cache.dat", true, false));
  // In-memory files belong to the engine and outlast the server, so the two that had to survive
  // are removed here for the sake of later tests.
  engine.DeleteFile("Memory\\own.dat", true);
  engine.DeleteFile("Memory\\Temp\\cache.dat", true);
}

// One user who logs in and drops its connection again and again keeps at
// most its connection limit in dead sessions (its own oldest give way),
// and beyond the server's total its dead sessions go first: another
// user's dropped session stays for its reconnection.
TEST_F(DataServerTest, DeadSessionsCountAgainstTheirUsersLimitAndNeverPushOutAnothers) {
  TServerLimits limits;
  limits.DeadSessionTimerMilliseconds = 100;
  Start(limits);
  TConfiguration& config = server->Config();
  // The sixth argument lets the server keep two dead sessions in all. Each user may have three
  // connections, so the user's limit and the server's total can be seen at work separately.
  config.ModifyServer(false, 100, 300, 30, 0, 2, config.TemporaryDirectory(), {"*"}, {});
  ASSERT_TRUE(config.AddUser("Pepe", "clave1", "", false, 3));
  ASSERT_TRUE(config.AddUser("Ana", "clave2", "", false, 3));
  // Logs in, cuts the connection without a logout and waits until the server has noticed, so that
  // the next login meets a dead session and not a live one. It returns the session's ID for a
  // later reconnection.
  auto dropAfterLogin = [&](const std::string& User, const std::string& Password,
                            const std::string& Process) {
    TRawClient c(server->MainPort());
    EXPECT_EQ(c.Connect(43200, false, Process), 0);
    EXPECT_EQ(c.Login(User, Password), 0);
    c.Socket->Close();
    EXPECT_TRUE(WaitFor([&] { return server->GetServerConnectedSessionCount() == 0; }));
    return c.SessionID;
  };
  auto sessionsOf = [&](const std::string& User) {
    int count = 0;
    TServerSessionInfo info;
    for (std::int32_t n = 1; server->GetServerSessionInfo(n, info); ++n)
      if (info.UserName == User) ++count;
    return count;
  };
  for (int i = 0; i < 4; ++i) dropAfterLogin("Pepe", "clave1", "PEPE" + std::to_string(i));
  const std::uint32_t ana = dropAfterLogin("Ana", "clave2", "ANA1");
  // Pepe drops eight more sessions after Ana's one, which makes hers older than all of these. Were
  // the oldest session removed without regard to its user, hers would go early.
  for (int i = 4; i < 12; ++i) {
    dropAfterLogin("Pepe", "clave1", "PEPE" + std::to_string(i));
    EXPECT_LE(sessionsOf("Pepe"), 3);
  }
  // The sweep brings the dead sessions down to two: Pepe's.
  EXPECT_TRUE(WaitFor([&] { return server->GetServerSessionCount() <= 2; }));
  // With three dead sessions of Pepe and one of Ana, the total of 4 is two too many. Pepe holds
  // the most each time, with 3 and then 2, so both removals are his and one session of each
  // remains.
  EXPECT_EQ(sessionsOf("Ana"), 1);
  TRawClient again(server->MainPort());
  EXPECT_EQ(again.Reconnect(ana, "ANA1"), 0);
}

TEST_F(DataServerTest, AdministrativeRequestsWithTheirErrors) {
  Start();
  auto admin = Client(true);
  struct TRow {
    const char* Name;
    std::function<void()> Action;
    int Error;
  };
  // The rows build on each other: a duplicate needs the row that added the name before it. The
  // second spellings, such as "LUIS" or "ventas", show that names are compared without regard to
  // case. The blank database user is tried on an unknown database and still gets the error for the
  // user, so the user name is checked first.
  const TRow rows[] = {
      {"add user", [&] { admin->AddRemoteUser("Luis", "secreto", "Ventas", false, 5); }, 0},
      {"add user twice", [&] { admin->AddRemoteUser("LUIS", "x", "", false, 5); },
       TARVEL_REMOTEDUPUSER},
      {"add blank user", [&] { admin->AddRemoteUser("", "x", "", false, 5); },
       TARVEL_REMOTEINVUSER},
      {"modify unknown user", [&] { admin->ModifyRemoteUser("Nadie", "x", "", false, 5); },
       TARVEL_REMOTENOUSER},
      {"delete unknown user", [&] { admin->DeleteRemoteUser("Nadie"); }, TARVEL_REMOTENOUSER},
      {"add Memory", [&] { admin->AddRemoteDatabase("memory", "", folder); },
       TARVEL_REMOTEINVDB},
      {"add database", [&] { admin->AddRemoteDatabase("Ventas", "d", folder + "/ventas"); }, 0},
      {"add database twice", [&] { admin->AddRemoteDatabase("ventas", "d", folder); },
       TARVEL_REMOTEDUPDB},
      {"get unknown database",
       [&] {
         std::string d, p;
         admin->GetRemoteDatabase("Nada", d, p);
       },
       TARVEL_REMOTENODB},
      {"blank database user", [&] { admin->AddRemoteDatabaseUser("Nada", "", 1); },
       TARVEL_REMOTEINVDBUSER},
      {"user of unknown database", [&] { admin->AddRemoteDatabaseUser("Nada", "Luis", 1); },
       TARVEL_REMOTENODB},
      {"add database user", [&] { admin->AddRemoteDatabaseUser("Ventas", "Luis", 1); }, 0},
      {"add database user twice", [&] { admin->AddRemoteDatabaseUser("Ventas", "luis", 1); },
       TARVEL_REMOTEDUPDBUSER},
      {"unknown database user",
       [&] {
         std::uint32_t r = 0;
         admin->GetRemoteDatabaseUser("Ventas", "Pedro", r);
       },
       TARVEL_REMOTENODBUSER},
      {"add procedure", [&] { admin->AddRemoteProcedure("Cierre", "d"); }, 0},
      {"add procedure twice", [&] { admin->AddRemoteProcedure("cierre", "d"); }, 11301},
      {"blank procedure", [&] { admin->AddRemoteProcedure("", "d"); }, 11299},
      {"delete unknown procedure", [&] { admin->DeleteRemoteProcedure("Nada"); }, 11300},
      {"delete unknown event", [&] { admin->DeleteRemoteEvent("Nada"); }, 11306},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ErrorOf(row.Action), row.Error);
  }
  std::uint32_t rights = 0;
  admin->GetRemoteDatabaseUser("Ventas", "Luis", rights);
  EXPECT_EQ(rights, 1u);
  // An unknown event names itself in the client's message.
  try {
    admin->DeleteRemoteEvent("Cierre mensual");
    ADD_FAILURE();
  } catch (const ETarvelEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("Cierre mensual"), std::string::npos);
  }
  // Settings: a time-out below 60 is stored as 60.
  TRemoteConfig settings;
  std::vector<std::string> authorized, blocked;
  admin->GetRemoteConfig(settings, authorized, blocked);
  settings.ConnectTimeout = 10;
  admin->ModifyRemoteConfig(settings, authorized, blocked);
  TRemoteConfig read;
  // The lists are emptied so that what is compared below can only come from the second reading.
  authorized.clear();
  blocked.clear();
  admin->GetRemoteConfig(read, authorized, blocked);
  EXPECT_EQ(read.ConnectTimeout, 60);
  EXPECT_EQ(authorized, std::vector<std::string>{"*"});
  EXPECT_EQ(admin->GetRemoteMainPort(), server->MainPort());
  EXPECT_GE(admin->GetRemoteUpTime(), 0);
  Free(admin);
}

TEST_F(DataServerTest, PasswordsNeverLeaveTheServerAndAnEmptyOneIsKept) {
  Start();
  auto admin = Client(true);
  admin->AddRemoteUser("Luis", "secreto", "Ventas", false, 5);
  // The variables start with values other than the expected ones. The checks below therefore fail
  // if the call leaves one untouched, and an empty password must really have been sent as empty.
  std::string password = "?", description;
  bool isAdmin = true;
  std::uint16_t maxConnect = 0;
  admin->GetRemoteUser("Luis", password, description, isAdmin, maxConnect);
  EXPECT_EQ(password, "");
  EXPECT_EQ(description, "Ventas");
  EXPECT_FALSE(isAdmin);
  EXPECT_EQ(maxConnect, 5);
  // An empty password means that the stored one stays while the other settings change. The login
  // with the old password proves it; the next change, with a text, replaces it.
  admin->ModifyRemoteUser("Luis", "", "Compras", false, 6);
  EXPECT_TRUE(server->Config().LoginUser("Luis", "secreto"));
  admin->ModifyRemoteUser("Luis", "nuevo", "Compras", false, 6);
  EXPECT_TRUE(server->Config().LoginUser("Luis", "nuevo"));
  Free(admin);
}

TEST_F(DataServerTest, AUserDemotedWhileLoggedInLosesTheAdministration) {
  Start();
  server->Config().AddUser("Jefe", "clave", "", true, 5);
  auto admin = Client(true, "Jefe", "clave");
  std::vector<std::string> users;
  admin->GetRemoteUserNames(users);
  // The user added here and the default administrator.
  EXPECT_EQ(users.size(), 2u);
  // The change is made behind the back of a session that is logged in. Its next request is
  // refused, so the right is looked up for each request and not remembered from the login.
  server->Config().ModifyUser("Jefe", "clave", "", false, 5);
  EXPECT_EQ(ErrorOf([&] { admin->GetRemoteUserNames(users); }), TARVEL_REMOTENOTADMIN);
  server->Config().ModifyUser("Jefe", "clave", "", true, 5);
  // The same session works again as soon as the right is restored: the refusal neither closed it
  // nor marked it.
  EXPECT_EQ(ErrorOf([&] { admin->GetRemoteUserNames(users); }), 0);
  server->Config().DeleteUser("Jefe");
  EXPECT_EQ(ErrorOf([&] { admin->GetRemoteUserNames(users); }), TARVEL_REMOTENOTADMIN);
  Free(admin);
}

TEST_F(DataServerTest, AdministrativeHandshakeRows) {
  Start();
  server->Config().AddUser("Ana", "clave", "", false, 5);
  TRawClient plain(server->AdminPort());
  EXPECT_EQ(plain.Connect(43200, false), TARVEL_REMOTEENCRYPTREQ);
  EXPECT_TRUE(Log.Has("Admin connection rejected, encrypted connection required",
                      leEncryptionMismatch));
  TRawClient old(server->AdminPort());
  EXPECT_EQ(old.Connect(30000, true), TARVEL_REMOTEVERSION);
  TRawClient client(server->AdminPort());
  ASSERT_EQ(client.Connect(43200, true), 0);
  EXPECT_TRUE(Log.Has("Admin connection accepted", leConnect));
  // The password is right, but the user is no administrator. The answer names that reason, while
  // the log records it as an invalid login. The connection stays open and is used for a proper
  // login below.
  EXPECT_EQ(client.Login("Ana", "clave", true), TARVEL_REMOTENOTADMIN);
  EXPECT_TRUE(Log.Has("Invalid admin login", leInvalidLogin));
  client.Send(REQUEST_GETUSERNAMES, [](TFrameWriter&) {}, 0, true);
  EXPECT_EQ(client.Receive(kPatienceMs, true), TARVEL_REMOTEINVREQUEST);
  EXPECT_EQ(client.Login("Admin", "KRSolve", true), 0);
  EXPECT_TRUE(Log.Has("Admin login", leLogin));
  client.Send(1171, [](TFrameWriter&) {}, 0, true);
  EXPECT_EQ(client.Receive(kPatienceMs, true), TARVEL_REMOTEINVREQUEST);
}

TEST_F(DataServerTest, SessionRequestsOfTheDataConnection) {
  Start();
  server->Config().AddUser("Ana", "clave", "", false, 5);
  bool dir = false;
  server->Config().AddDatabase("Ventas", "", folder + "/ventas", dir);
  server->Config().AddDatabase("Compras", "", folder + "/compras", dir);
  server->Config().AddDatabaseUser("Ventas", "Ana", 1);
  auto ana = Client(false, "Ana", "clave");
  std::vector<std::string> names;
  ana->GetRemoteDatabaseNames(names);
  // Compras exists but Ana was given no rights to it, so it is left out of the list. Opening it
  // below gives the same error as a name that does not exist.
  EXPECT_EQ(names, std::vector<std::string>{"Ventas"});
  // A plain user may change only its own password, and another's name is answered as if unknown.
  // The next line shows that its own name is accepted in any case of letters.
  EXPECT_EQ(ErrorOf([&] { ana->ModifyRemoteUserPassword("Admin", "x"); }), TARVEL_REMOTENOUSER);
  EXPECT_EQ(ErrorOf([&] { ana->ModifyRemoteUserPassword("ana", "nueva"); }), 0);
  EXPECT_TRUE(server->Config().LoginUser("Ana", "nueva"));
  TDataDirectory* directory = nullptr;
  EXPECT_EQ(ErrorOf([&] { directory = ana->OpenDataDirectory("Compras", "", false, false, true); }),
            TARVEL_REMOTENODB);
  EXPECT_EQ(ErrorOf([&] { directory = ana->OpenDataDirectory("Ventas", "", false, false, true); }),
            0);
  ASSERT_NE(directory, nullptr);
  ana->CloseDataDirectory(directory, false);
  Free(ana);
}

// A frame as a client sends it.
template <typename PackValues>
std::vector<std::uint8_t> BuildFrame(std::uint16_t Code, PackValues PackAll) {
  // Does the work of Send without a connection, so the finished bytes can be handed to code that
  // may not use the library, such as a forked child.
  TFrameWriter writer;
  writer.BeginPack();
  PackAll(writer);
  TFrameOptions options;
  options.Code = Code;
  options.PeerVersion = 43200;
  writer.EndPack(options);
  return {writer.Frame().begin(), writer.Frame().end()};
}

TEST_F(DataServerTest, AClientKilledWhileSendingALargeFrameLeavesADeadSessionTheSweepRemoves) {
  TServerLimits limits;
  limits.DeadSessionTimerMilliseconds = 100;
  Start(limits);
  TConfiguration& config = server->Config();
  config.ModifyServer(false, 100, 300, 30, 2, 64, config.TemporaryDirectory(), {"*"}, {});
  // Every frame is made before the fork: the child only writes bytes.
  const auto connect = BuildFrame(REQUEST_CONNECTPARAMS, [](TFrameWriter& W) {
    const Currency version = 43200;
    W.Pack(&version, 8);
    const std::uint8_t plain = 0;
    W.Pack(&plain, 1);
    W.PackString("HOST1234");
    const std::int32_t thread = 77;
    W.Pack(&thread, 4);
  });
  // Needed only for its cipher state. It sends no connect request, so it does not show among the
  // sessions counted below.
  TRawClient cipherSource(server->MainPort());
  std::vector<std::uint8_t> block(16, 0);
  // The login block written out by hand: length 5 and the name fill bytes 0 to 5, length 7 and the
  // password fill bytes 6 to 13, and two zeros complete the 16.
  block[0] = 5;
  std::memcpy(block.data() + 1, "Admin", 5);
  block[6] = 7;
  std::memcpy(block.data() + 7, "KRSolve", 7);
  engine.Encrypt(cipherSource.TransportCipher(), block.data(), 16);
  const auto login = BuildFrame(REQUEST_LOGIN, [&](TFrameWriter& W) {
    const std::int32_t size = 16;
    W.Pack(&size, 4);
    W.Pack(block.data(), 16);
  });
  std::vector<std::uint8_t> large(4 << 20, 'x');
  const auto big = BuildFrame(REQUEST_ADDPASSWORD, [&](TFrameWriter& W) {
    W.Pack(large.data(), static_cast<std::int32_t>(large.size()));
  });
  const std::int32_t port = server->MainPort();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A child forked from a process with several threads has only the calling one, and locks the
    // others held stay locked. So only direct system calls are used here, with no allocation and
    // no test macros; _exit also skips the clean-up of objects that belong to the parent.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) ::_exit(1);
    std::uint8_t reply[256];
    // Waits for each reply before going on, then sends only half of the 4 MB frame. The server is
    // left in the middle of a frame when the child is killed.
    if (::write(fd, connect.data(), connect.size()) < 0 || ::read(fd, reply, sizeof reply) <= 0 ||
        ::write(fd, login.data(), login.size()) < 0 || ::read(fd, reply, sizeof reply) <= 0 ||
        ::write(fd, big.data(), big.size() / 2) < 0)
      ::_exit(1);
    // Keeps the socket open without sending more, so that the connection ends through the kill and
    // not earlier.
    for (;;) ::pause();
  }
  ASSERT_TRUE(WaitFor([&] {
    TServerSessionInfo info;
    return server->GetServerSessionInfo(1, info) && info.UserName == "Admin";
  }));
  EXPECT_EQ(server->GetServerSessionCount(), 1);
  EXPECT_EQ(server->GetServerConnectedSessionCount(), 1);
  std::this_thread::sleep_for(200ms);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Dead at once, removed after its expiry.
  ASSERT_TRUE(WaitFor([&] { return server->GetServerConnectedSessionCount() == 0; }));
  // The expiry is set to two seconds, which leaves time to see the session dead but still listed
  // before the sweep takes it.
  EXPECT_EQ(server->GetServerSessionCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return server->GetServerSessionCount() == 0; }));
  EXPECT_EQ(server->GetServerConnectedSessionCount(), 0);
  EXPECT_TRUE(Log.Has("Dead session removed", leDeadSession));
}

TEST_F(DataServerTest, ANonEngineErrorReachesTheClientAs11279WithAReferenceOnly) {
  Start();
  // Throws an ordinary exception from inside the server's handling of a connection, standing for
  // an error whose text could hold details of the host.
  engine.SetServerConnectCallback(nullptr, [](void*, bool, const std::string&,
                                              TServerUserData&) -> bool {
    throw std::runtime_error("disk of the audit trail is full at /secret/path");
  });
  TRawClient client(server->MainPort());
  EXPECT_EQ(client.Connect(), TARVEL_REMOTEUNKNOWN);
  // Removed at once, since the callback belongs to the engine and would break the connections of
  // every later test.
  engine.SetServerConnectCallback(nullptr, nullptr);
  // An error reply carries a run of strings. All are read in order to reach the sixth, which holds
  // the message.
  std::string texts[8];
  for (auto& text : texts) client.Reader.UnpackString(text);
  EXPECT_EQ(texts[5].rfind("Internal server error, reference ", 0), 0u) << texts[5];
  EXPECT_EQ(texts[5].find("secret"), std::string::npos);
  // What follows the fixed words is the reference. Finding the same one in the log beside the full
  // text shows that a report from a client can be traced to its cause.
  const std::string reference = texts[5].substr(std::strlen("Internal server error, reference "));
  EXPECT_TRUE(Log.Has("Engine error [disk of the audit trail is full at /secret/path] reference " +
                      reference));
  // The failed connection left no session behind.
  EXPECT_EQ(server->GetServerSessionCount(), 0);
}

TEST_F(DataServerTest, AReconnectionTakesTheSessionFromAConnectionStillServingIt) {
  Start();
  TRawClient first(server->MainPort());
  ASSERT_EQ(first.Connect(), 0);
  ASSERT_EQ(first.Login("Admin", "KRSolve"), 0);
  TRawClient second(server->MainPort());
  // The first connection is still open here. The session moves to the new one, so both counters
  // stay at 1; they would differ if it were copied or counted again.
  EXPECT_EQ(second.Reconnect(first.SessionID), 0);
  EXPECT_TRUE(first.ClosedWithin());
  EXPECT_EQ(server->GetServerSessionCount(), 1);
  EXPECT_EQ(server->GetServerConnectedSessionCount(), 1);
  second.Send(REQUEST_GETSERVERNAME, [](TFrameWriter&) {});
  EXPECT_EQ(second.Receive(), 0);
}

TEST_F(DataServerTest, TheEngineFacadeAdministersTheRunningServer) {
  Start();
  // Kept because the engine owns the server after the next line and the fixture's pointer is
  // empty. It must not be used once the engine has let the server go at the end.
  TDataServer* raw = server.get();
  engine.SetServer(std::move(server));
  TRawClient client(raw->MainPort());
  ASSERT_EQ(client.Connect(), 0);
  ASSERT_EQ(client.Login("Admin", "KRSolve"), 0);
  EXPECT_EQ(engine.GetServerSessionCount(), 1);
  EXPECT_EQ(engine.GetServerConnectedSessionCount(), 1);
  EXPECT_GE(engine.GetServerUpTime(), 0);
  EXPECT_EQ(engine.GetServerMemoryUsage(), 0);
  TServerSessionInfo info;
  ASSERT_TRUE(engine.GetServerSessionInfo(1, info));
  EXPECT_EQ(static_cast<std::uint32_t>(info.SessionID), client.SessionID);
  // Disconnecting keeps the logged-in session as a dead one; a second
  // disconnect changes no counter.
  EXPECT_TRUE(engine.DisconnectServerSession(info.SessionID));
  EXPECT_TRUE(client.ClosedWithin());
  EXPECT_EQ(engine.GetServerSessionCount(), 1);
  EXPECT_EQ(engine.GetServerConnectedSessionCount(), 0);
  EXPECT_TRUE(engine.DisconnectServerSession(info.SessionID));
  EXPECT_EQ(engine.GetServerSessionCount(), 1);
  EXPECT_EQ(engine.GetServerConnectedSessionCount(), 0);
  EXPECT_TRUE(engine.RemoveServerSession(info.SessionID));
  // The first removal took the session off the list, so the same ID is no longer found.
  EXPECT_FALSE(engine.RemoveServerSession(info.SessionID));
  EXPECT_EQ(engine.GetServerSessionCount(), 0);
  const std::string port = std::to_string(raw->MainPort());
  EXPECT_TRUE(Log.Has("Starting server on address 127.0.0.1 and port " + port, leServerStart));
  engine.StopMainServer();
  // A stopped main server has no running time and reports -1; starting it again makes the value
  // count from zero once more.
  EXPECT_EQ(engine.GetServerUpTime(), -1);
  EXPECT_EQ(engine.GetServerConnectedSessionCount(), 0);
  EXPECT_TRUE(Log.Has("Stopping server on address 127.0.0.1 and port " + port, leServerStop));
  engine.StartMainServer();
  EXPECT_GE(engine.GetServerUpTime(), 0);
  // Makes the engine give up the server while Log can still take its last entries. TearDown finds
  // nothing to destroy here.
  engine.SetServer(nullptr);
}

TEST_F(DataServerTest, FramesAreSmallBeforeTheLoginAndBoundedAfterIt) {
  TServerLimits limits;
  limits.MaxFrameSize = 256 * 1024;
  Start(limits);
  // Three sizes around two limits: 102400 bytes exceed the 65536 allowed before the login and fit
  // in the 262144 allowed after it, while the 307200 used at the end exceed both.
  std::vector<std::uint8_t> body(100 * 1024, 'p');
  auto addPassword = [&](TRawClient& Client) {
    Client.Send(REQUEST_ADDPASSWORD, [&](TFrameWriter& W) {
      W.Pack(body.data(), static_cast<std::int32_t>(body.size()));
    });
  };
  {
    TRawClient client(server->MainPort());
    ASSERT_EQ(client.Connect(), 0);
    // The server may close while the frame is still being sent, so a failed send is no error here.
    client.CheckSends = false;
    addPassword(client);
    EXPECT_TRUE(client.ClosedWithin());
  }
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Connect(), 0);
  ASSERT_EQ(client.Login("Admin", "KRSolve"), 0);
  addPassword(client);
  EXPECT_EQ(client.Receive(), 0);
  // The lambda refers to body and does not copy it, so the next call sends the new size.
  body.resize(300 * 1024);
  client.CheckSends = false;
  addPassword(client);
  EXPECT_TRUE(client.ClosedWithin());
}

TEST_F(DataServerTest, FailedReconnectionsAreNoFailedLogins) {
  TServerLimits limits;
  // As low as the number of refused reconnections below. If they counted as failed logins, the
  // address would be paused and the right password refused.
  limits.AddressFailureLimit = 3;
  Start(limits);
  for (int i = 0; i < 3; ++i) {
    TRawClient client(server->MainPort());
    EXPECT_EQ(client.Reconnect(12345), TARVEL_REMOTECONNECT);
  }
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Connect(), 0);
  EXPECT_EQ(client.Login("Admin", "KRSolve"), 0);
}

TEST_F(DataServerTest, DeletingAllMemoryTablesTakesOnlyThisUsersTablesOfItsOwnComputer) {
  Start();
  server->Config().AddUser("Ana", "clave", "", false, 5);
  const std::string admin = ClientMemoryPrefix("Admin");
  const std::string ana = ClientMemoryPrefix("Ana");
  const struct {
    std::string Name;
    bool Deleted;
  } files[] = {
      {admin + "HOSTA1234\\t.dat", true},  {admin + "HOSTA999\\u.idx", true},
      {ana + "HOSTA1234\\v.dat", false},   {admin + "HOSTB1\\w.dat", false},
      {"Memory\\own.dat", false},
  };
  TBaseFile* file = nullptr;
  for (const auto& f : files) {
    const std::int32_t h = engine.CreateFile(f.Name, true, file, false, false);
    ASSERT_GT(h, 0);
    engine.CloseFile(file, true, h);
  }
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Connect(43200, false, "HOSTA1234"), 0);
  ASSERT_EQ(client.Login("Admin", "KRSolve"), 0);
  // Another computer's name removes nothing.
  client.Send(REQUEST_DELALLMEMTABLES, [](TFrameWriter& W) { W.PackString("HOSTB"); });
  // Asking for a computer other than the connection's own is answered with success and simply does
  // nothing, so the files have to be looked at to see the difference.
  ASSERT_EQ(client.Receive(), 0);
  for (const auto& f : files) EXPECT_TRUE(engine.FileExists(f.Name, true, false)) << f.Name;
  client.Send(REQUEST_DELALLMEMTABLES, [](TFrameWriter& W) { W.PackString("hosta"); });
  ASSERT_EQ(client.Receive(), 0);
  for (const auto& f : files) {
    EXPECT_EQ(engine.FileExists(f.Name, true, false), !f.Deleted) << f.Name;
    engine.DeleteFile(f.Name, true);
  }
}

TEST_F(DataServerTest, TheListenerKeepsItsThreadCacheSizeOfIdleThreads) {
  Start();  // a thread cache of 2 on the main listener
  {
    std::vector<std::unique_ptr<TRawClient>> clients;
    // Four connections against a cache of two: all are served, and when they end two threads are
    // kept and the other two finish.
    for (int i = 0; i < 4; ++i) {
      clients.push_back(std::make_unique<TRawClient>(server->MainPort()));
      ASSERT_EQ(clients.back()->Connect(), 0);
    }
    EXPECT_EQ(server->MainListener().BusyThreadCount(), 4);
  }
  ASSERT_TRUE(WaitFor([&] { return server->MainListener().BusyThreadCount() == 0; }));
  EXPECT_EQ(server->MainListener().IdleThreadCount(), 2);
  // An idle thread serves the next connection.
  TRawClient next(server->MainPort());
  EXPECT_EQ(next.Connect(), 0);
  // One idle thread fewer means that the new connection took a kept thread. Had a new one been
  // started for it, there would still be two.
  EXPECT_EQ(server->MainListener().IdleThreadCount(), 1);
}

// The nice value of each thread of this process, by thread ID.
std::map<int, int> ThreadNiceValues() {
  std::map<int, int> values;
  // Linux lists each thread of the process as a folder named after its ID, and nice values are
  // held by thread, so the process's single value would not do.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the thread's name in parentheses, which may itself contain blanks or
    // parentheses. Counting fields is only reliable from behind the last closing one.
    const std::size_t close = text.rfind(')');
    // A thread may end between the listing and the reading, and its text is then empty; it is left
    // out.
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Fields from the state (3rd) on; the nice value is the 19th.
    for (int i = 3; i <= 19 && fields >> field; ++i)
      if (i == 19) values[std::stoi(entry.path().filename().string())] = std::stoi(field);
  }
  return values;
}

TEST_F(DataServerTest, ConnectionThreadsRunOneStepBelowTheStartingThread) {
  const int own = ThreadNiceValues().at(static_cast<int>(::gettid()));
  // 19 is the lowest priority Linux has, so from there a further step down could not be seen.
  if (own >= 19) GTEST_SKIP() << "already at the lowest priority";
  Start();  // a thread cache of 2 on the main listener
  TRawClient client(server->MainPort());
  ASSERT_EQ(client.Connect(), 0);
  ASSERT_TRUE(WaitFor([&] { return server->MainListener().BusyThreadCount() == 1; }));
  int lowered = 0;
  for (const auto& [thread, nice] : ThreadNiceValues()) {
    if (nice == own + 1) ++lowered;
    // No thread may be lowered twice, for instance one that goes back to the cache and is used
    // again.
    EXPECT_LE(nice, own + 1) << thread;
  }
  // The serving thread and the idle ones; the listener and timers are not
  // lowered.
  EXPECT_EQ(lowered, server->MainListener().BusyThreadCount() +
                         server->MainListener().IdleThreadCount() +
                         server->AdminListener().BusyThreadCount() +
                         server->AdminListener().IdleThreadCount());
  EXPECT_GE(lowered, 1);
}

struct TEventRuns {
  // Atomic because the timer's thread counts while the test thread reads.
  std::atomic<int> Count{0};
  static bool Run(void* Data, const std::string& Name, bool& Completed) {
    if (Name == "Cada") ++static_cast<TEventRuns*>(Data)->Count;
    Completed = false;  // due again at the next check
    return true;
  }
};

// The scheduled events are checked on the server's timer: an event due and
// never completed runs again at each check.
TEST_F(DataServerTest, TheScheduledEventsTimerChecksOnItsInterval) {
  TEventRuns runs;
  GetDataEngine().SetServerScheduledEventCallback(&runs, &TEventRuns::Run);
  TServerLimits limits;
  limits.ScheduledEventTimerMilliseconds = 100;
  Start(limits);
  TEventSettings event;
  event.RunType = rtOnce;
  // The event is allowed on each day and month over a long span and at any time of day, so only
  // the timer's interval decides when it runs.
  event.StartDate = testutil::At(2000, 1, 1);
  event.EndDate = testutil::At(2099, 12, 31);
  event.StartTime = testutil::At(1899, 12, 30, 0, 0);
  event.EndTime = testutil::At(1899, 12, 30, 23, 59, 59);
  event.Days.fill(true);
  event.Months.fill(true);
  ASSERT_TRUE(server->Config().AddEvent("Cada", event));
  EXPECT_TRUE(WaitFor([&] { return runs.Count >= 3; }));
  // The server ends before the callback is cleared and before runs goes away, so no check can
  // still be calling into it.
  server.reset();
  GetDataEngine().SetServerScheduledEventCallback(nullptr, nullptr);
  // With the default interval of a minute, no check comes within a second.
  TEventRuns none;
  GetDataEngine().SetServerScheduledEventCallback(&none, &TEventRuns::Run);
  Start();  // the event is kept in the configuration file
  // One second is ten times the short interval used above and a sixtieth of the default one.
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(none.Count, 0);
  server.reset();
  GetDataEngine().SetServerScheduledEventCallback(nullptr, nullptr);
}

TEST(ServerSessionPaths, ClientMemoryFoldersNeverMeetOtherUsersOrTheHost) {
  EXPECT_EQ(ClientMemoryPrefix("ana"), ClientMemoryPrefix("ANA"));
  EXPECT_NE(ClientMemoryPrefix("ana"), ClientMemoryPrefix("an"));
  // Each character of the upper-cased name becomes two hexadecimal digits between tildes: 'A' is
  // 41 and '*' is 2A. No character of a user name can then act as a separator or wildcard in a
  // path, and the closing tilde keeps "an" from being the beginning of "ana".
  EXPECT_EQ(ClientMemoryPrefix("A*"), "~412A~");
  const struct {
    const char* Process;
    bool Valid;
  } rows[] = {{"HOST1234", true}, {"", true},      {"a\\b", false}, {"a/b", false},
              {"C:x", false},     {"a*", false},   {"a?", false},   {"a~b", false}};
  // The process text becomes part of a folder name that is later used in a deletion mask, so
  // separators, wildcards and the tilde that bounds the user's part are refused. An empty text is
  // allowed.
  for (const auto& row : rows) EXPECT_EQ(ValidClientProcess(row.Process), row.Valid) << row.Process;
}

}  // namespace
}  // namespace tarvel
