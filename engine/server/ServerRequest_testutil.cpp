/*
 * Runs a data server inside the test process and talks to it over a loopback socket. A request
 * goes from TValues through the frame writer to the socket; ReceiveNext loads the answer into the
 * frame reader, from which Next and its relatives take the values in order. Each receive reuses
 * that one reader, so a reply has to be read before the next call. The server switches the shared
 * engine to server mode for its lifetime, so tests should not keep two of them at once.
 */
#include "engine/server/ServerRequest_testutil.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/server/RemoteSession.h"

namespace tarvel::testing {

// ---- server ---------------------------------------------------------------------------

TTestDataServer::TTestDataServer(const TServerLimits& Limits) {
  InstallRemoteSessions();
  // Set before the server is constructed and cleared by the destructor after it is gone.
  GetDataEngine().IsServer = true;
  TDataServerParams params;
  params.Name = "Central";
  params.Description = "Servidor de pruebas";
  params.MainAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port, so test processes running side by side don't collide;
  // Port() tells which one it became.
  params.MainPort = 0;
  params.AdminAddress = "127.0.0.1";
  params.AdminPort = 0;
  params.MainThreadCacheSize = 2;
  params.ConfigFileName = FConfigFolder.Native() + "/server.scf";
  params.Limits = Limits;
  FServer = std::make_unique<TDataServer>(params);
  bool directoryError = false;
  // Registered before the server starts listening, so the first client already finds "Ventas".
  FServer->Config().AddDatabase("Ventas", "", FFolder.PathText(), directoryError);
  FServer->StartMainServer();
}

TTestDataServer::~TTestDataServer() {
  // Reset by hand: left to the member's own destruction, the server would still be running after
  // the flag below was cleared.
  FServer.reset();
  GetDataEngine().IsServer = false;
}

void TTestDataServer::AddUser(const std::string& Name, const std::string& Password,
                              std::int32_t Rights) {
  // The user has to exist before rights on the database are given to it.
  FServer->Config().AddUser(Name, Password, "", false, 10);
  FServer->Config().AddDatabaseUser("Ventas", Name, Rights);
}

// ---- values ---------------------------------------------------------------------------

TValues& TValues::Raw(const void* Data, std::size_t Size) {
  const auto* bytes = static_cast<const std::uint8_t*>(Data);
  // Copies the bytes, so U32 and the others may pass the address of their own parameter. Numbers
  // go in with the machine's byte order, and a size of 0 adds an empty value.
  FItems.emplace_back(bytes, bytes + Size);
  return *this;
}

TValues& TValues::List(const std::vector<std::string>& V) {
  // {"a", "bc"} becomes three values: the count 2, "a" and "bc".
  I32(static_cast<std::int32_t>(V.size()));
  for (const std::string& s : V) Str(s);
  return *this;
}

// ---- client ---------------------------------------------------------------------------

TRequestClient::TRequestClient(std::int32_t Port, Currency Version) : FVersion(Version) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(Port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  // A fatal ASSERT can't be used in a constructor, so a failed connection is recorded and
  // construction goes on.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
  FSocket = std::make_unique<TDataClientSocket>(fd, "");
}

TRequestClient::~TRequestClient() {
  if (FCipher != nullptr) FreeCryptoData(FCipher);
}

// Made on first use and then kept, so repeated logins share one cipher; the destructor frees it if
// it was ever made.
void* TRequestClient::TransportCipher() {
  if (FCipher == nullptr) {
    TMD5Digest digest;
    MD5String("plumbargine", digest);
    std::int32_t size = 0;
    GetDataEngine().CryptoInit(&digest, sizeof digest, FCipher, size);
  }
  return FCipher;
}

// The frame stays in the writer after sending, where LastFrame can fetch it for SendFrameAgain.
bool TRequestClient::Post(std::uint16_t Code, const TValues& Values) {
  FWriter.BeginPack();
  for (const TBytes& value : Values.Items())
    FWriter.Pack(value.data(), static_cast<std::int32_t>(value.size()));
  TFrameOptions options;
  options.Code = Code;
  options.PeerVersion = FVersion;
  options.RequestNumber = RequestNumber;
  FWriter.EndPack(options);
  return SendFrame(*FSocket, FWriter.Frame());
}

// Builds the frame as Post does, but from plain byte values whose widths are not checked, then
// waits for the answer.
int TRequestClient::CallRaw(std::uint16_t Code, const std::vector<TBytes>& Values,
                            std::int32_t Milliseconds) {
  FWriter.BeginPack();
  for (const TBytes& value : Values)
    FWriter.Pack(value.data(), static_cast<std::int32_t>(value.size()));
  TFrameOptions options;
  options.Code = Code;
  options.PeerVersion = FVersion;
  options.RequestNumber = RequestNumber;
  FWriter.EndPack(options);
  // A failed send also gives -1, so a caller can't tell it from a reply that didn't come.
  if (!SendFrame(*FSocket, FWriter.Frame())) return -1;
  return ReceiveNext(Milliseconds);
}

int TRequestClient::ReceiveNext(std::int32_t Milliseconds) {
  TReceiveOptions receive;
  receive.TimeOutMilliseconds = Milliseconds;
  receive.OwnSignature = GetDataEngine().SignatureDigest();
  MD5String(TDataEngine::kDefaultSignature, receive.DefaultSignature);
  if (ReceiveFrame(*FSocket, receive, FReader.Buffer()) != TReceiveResult::Complete) return -1;
  FReader.BeginUnpack(nullptr, 64 * 1024 * 1024);
  // For a reply, the header's code field holds the result: 0 on success, otherwise an error code.
  return FReader.Header().Code;
}

int TRequestClient::Call(std::uint16_t Code, const TValues& Values, std::int32_t Milliseconds) {
  return CallRaw(Code, Values.Items(), Milliseconds);
}

int TRequestClient::Connect(const std::string& Process) {
  const int result = Call(REQUEST_CONNECTPARAMS,
                          TValues().I64(FVersion).Bool(false).Str(Process).I32(77));
  // Read only on success. An error reply stays untouched, so ErrorText can still read it from the
  // start.
  if (result == 0) SessionID = NextAs<std::uint32_t>();
  return result;
}

int TRequestClient::Login(const std::string& User, const std::string& Password) {
  // Two length bytes and both texts, rounded up to a multiple of 8 and filled with zeros. A name
  // of 5 and a password of 7 characters need 14 bytes: (14 + 7) / 8 * 8 = 16.
  TBytes block((User.size() + Password.size() + 2 + 7) / 8 * 8, 0);
  block[0] = static_cast<std::uint8_t>(User.size());
  std::memcpy(block.data() + 1, User.data(), User.size());
  // With a name of 5 characters, byte 0 holds 5, bytes 1 to 5 the name, byte 6 the password's
  // length, and the password starts at byte 7. Each length has one byte, so neither text may
  // exceed 255 characters.
  block[1 + User.size()] = static_cast<std::uint8_t>(Password.size());
  std::memcpy(block.data() + 2 + User.size(), Password.data(), Password.size());
  // Enciphers the block in place, so this must follow the last write to it.
  GetDataEngine().Encrypt(TransportCipher(), block.data(), static_cast<std::int32_t>(block.size()));
  return Call(REQUEST_LOGIN, TValues().I32(static_cast<std::int32_t>(block.size())).Bytes(block));
}

int TRequestClient::Reconnect(std::uint32_t ID, const std::string& Process) {
  // Sends the same values as Connect with the session's ID after the version. SessionID is not
  // changed here.
  return Call(REQUEST_RECONNECT,
              TValues().I64(FVersion).U32(ID).Bool(false).Str(Process).I32(77));
}

// Passes by the writer, so LastFrame still returns the frame built last. The answer has to be
// fetched with ReceiveNext.
bool TRequestClient::SendFrameAgain(const TBytes& Frame) { return SendFrame(*FSocket, Frame); }

TBytes TRequestClient::LastFrame() const {
  return TBytes(FWriter.Frame().begin(), FWriter.Frame().end());
}

void TRequestClient::Start(const std::string& User, const std::string& Password) {
  // ASSERT_EQ leaves Start at once, so no login is tried after a failed handshake.
  ASSERT_EQ(Connect(), 0);
  ASSERT_EQ(Login(User, Password), 0);
}

TBytes TRequestClient::Next() {
  const std::span<const std::uint8_t> view = FReader.UnpackView();
  // Copied out of the reader, so the value stays valid when a later reply replaces the buffer.
  return TBytes(view.begin(), view.end());
}

std::string TRequestClient::NextString() {
  std::string text;
  FReader.UnpackString(text);
  return text;
}

std::int32_t TRequestClient::Remaining() const { return FReader.RemainingSize(); }

TCursorInfo TRequestClient::NextCursorInfo() {
  // The reads follow the order of the values in the reply and can't be rearranged. The bookmark
  // has no fixed width, so it is taken with Next and doesn't touch LastSizeMismatch.
  TCursorInfo info;
  info.RecordNumber = NextAs<std::int32_t>();
  info.PhysicalRecordNumber = NextAs<std::int32_t>();
  info.RecordCount = NextAs<std::int32_t>();
  info.PhysicalRecordsUsed = NextAs<std::int32_t>();
  info.LastAutoIncID = NextAs<std::int32_t>();
  info.LastUpdated = NextAs<double>();
  info.TotalRecordCount = NextAs<std::int32_t>();
  info.Bookmark = Next();
  info.Bof = NextBool();
  info.Eof = NextBool();
  return info;
}

// The error reply: user, database, table, field, index, message, ...
std::string TRequestClient::ErrorText() {
  // Skips the five texts before the message, so it must be called before anything else has been
  // read from the reply.
  for (int i = 0; i < 5; ++i) Next();
  return NextString();
}

std::uint32_t TRequestClient::OpenDatabase(const std::string& Name) {
  TValues values;
  values.Str(Name);
  // The flag is sent only from this version on; a client of an earlier one sends the name alone.
  if (FVersion >= kVersionKeepTablesOpen) values.Bool(false);
  EXPECT_EQ(Call(REQUEST_OPENDATADIR, values), 0);
  return NextAs<std::uint32_t>();
}

std::uint32_t TRequestClient::CreateCursor(std::uint32_t Database) {
  EXPECT_EQ(Call(REQUEST_CREATECURSOR, TValues().U32(Database)), 0);
  return NextAs<std::uint32_t>();
}

std::uint32_t TRequestClient::OpenTable(std::uint32_t Database, const std::string& Table,
                                        bool Exclusive, bool ReadOnly) {
  // The handle is taken from the first reply before OPENCURSOR's answer replaces it in the reader.
  const std::uint32_t cursor = CreateCursor(Database);
  EXPECT_EQ(Call(REQUEST_OPENCURSOR,
                 TValues().U32(cursor).Str(Table).Bool(Exclusive).Bool(ReadOnly)),
            0);
  return cursor;
}

TCreateTableParams ClientesParams() {
  TCreateTableParams params = testutil::KeyTableParams({});
  params.FieldDefinitions.push_back(testutil::MakeField(kNotesField, "Notes", dtBlob, stMemo));
  // Runs after the memo field is added, so that the layout covers it as well.
  testutil::LayoutFields(params.FieldDefinitions);
  return params;
}

}  // namespace tarvel::testing
