#pragma once
// Test helpers for the data requests: a database server on 127.0.0.1
// (ports chosen by the system) with a database "Ventas" on a fresh folder,
// and a client that sends request frames exactly as a client of a given
// engine version builds them and reads the reply's values one by one.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/DataServer.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ServerSocket.h"

namespace tarvel::testing {

using TBytes = std::vector<std::uint8_t>;

// Rights bits of a database entry (bit n: right n).
constexpr std::int32_t kRightRead = 1 << 0;
constexpr std::int32_t kRightInsert = 1 << 1;
constexpr std::int32_t kRightUpdate = 1 << 2;
constexpr std::int32_t kRightDelete = 1 << 3;
constexpr std::int32_t kRightCreate = 1 << 4;
constexpr std::int32_t kAllRights = 2047;

// The server with its database "Ventas" on Folder(); the administrator
// "Admin"/"KRSolve" holds every right. The engine runs in server mode
// while it lives.
class TTestDataServer {
 public:
  explicit TTestDataServer(const TServerLimits& Limits = {});
  ~TTestDataServer();
  TTestDataServer(const TTestDataServer&) = delete;
  TTestDataServer& operator=(const TTestDataServer&) = delete;

  TDataServer& Server() { return *FServer; }
  std::int32_t Port() const { return FServer->MainPort(); }
  const testutil::TTableFolder& Folder() const { return FFolder; }
  // A user (not an administrator) holding Rights on "Ventas".
  void AddUser(const std::string& Name, const std::string& Password, std::int32_t Rights);

 private:
  testutil::TTableFolder FFolder;
  testutil::TTableFolder FConfigFolder;
  std::unique_ptr<TDataServer> FServer;
};

// Request values, each packed with its length, in the order added.
class TValues {
 public:
  TValues& U8(std::uint8_t V) { return Raw(&V, 1); }
  TValues& Bool(bool V) { return U8(V ? 1 : 0); }
  TValues& U16(std::uint16_t V) { return Raw(&V, 2); }
  TValues& I32(std::int32_t V) { return Raw(&V, 4); }
  TValues& U32(std::uint32_t V) { return Raw(&V, 4); }
  TValues& I64(std::int64_t V) { return Raw(&V, 8); }
  TValues& Str(const std::string& V) { return Raw(V.data(), V.size()); }
  TValues& Bytes(const TBytes& V) { return Raw(V.data(), V.size()); }
  TValues& Raw(const void* Data, std::size_t Size);
  // Strings in the list form: count (4), then each string.
  TValues& List(const std::vector<std::string>& V);
  const std::vector<TBytes>& Items() const { return FItems; }

 private:
  std::vector<TBytes> FItems;
};

// What a cursor info block carries.
struct TCursorInfo {
  std::int32_t RecordNumber = 0;
  std::int32_t PhysicalRecordNumber = 0;
  std::int32_t RecordCount = 0;
  std::int32_t PhysicalRecordsUsed = 0;
  std::int32_t LastAutoIncID = 0;
  double LastUpdated = 0;
  std::int32_t TotalRecordCount = 0;
  TBytes Bookmark;
  bool Bof = false;
  bool Eof = false;
};

class TRequestClient {
 public:
  // Connected to Port; nothing sent yet.
  TRequestClient(std::int32_t Port, Currency Version = kRemoteEngineVersion);
  ~TRequestClient();

  Currency Version() const { return FVersion; }
  // The handshake and the login (the login block enciphered with the
  // default transport key); result codes.
  int Connect(const std::string& Process = "HOST1");
  int Login(const std::string& User = "Admin", const std::string& Password = "KRSolve");
  // The re-connection handshake to session ID on this (new) connection.
  int Reconnect(std::uint32_t ID, const std::string& Process = "HOST1");
  // Sends a frame as it stands (one sent before, say).
  bool SendFrameAgain(const TBytes& Frame);
  // The last frame sent.
  TBytes LastFrame() const;
  // Connect and Login, expecting both to succeed.
  void Start(const std::string& User = "Admin", const std::string& Password = "KRSolve");

  // Sends a request of Code with Values and waits for its reply: the
  // result code, -1 when none came in time.
  int Call(std::uint16_t Code, const TValues& Values, std::int32_t Milliseconds = 30000);
  // Sends raw value bytes (tests that cut or stretch a value).
  int CallRaw(std::uint16_t Code, const std::vector<TBytes>& Values,
              std::int32_t Milliseconds = 30000);

  // Sends a request without waiting for anything.
  bool Post(std::uint16_t Code, const TValues& Values);
  // Waits for the next frame from the server (a callback, or the reply of
  // the request in progress): its result code, -1 when none came in time
  // or the connection closed.
  int ReceiveNext(std::int32_t Milliseconds = 30000);

  // ---- the reply's values, in order (15002 raised past the end) ---------------
  TBytes Next();
  template <typename T>
  T NextAs() {
    const TBytes value = Next();
    T result{};
    if (value.size() == sizeof result) std::memcpy(&result, value.data(), sizeof result);
    else LastSizeMismatch = true;
    return result;
  }
  std::string NextString();
  bool NextBool() { return NextAs<std::uint8_t>() != 0; }
  TCursorInfo NextCursorInfo();
  // Values left unread in the reply.
  std::int32_t Remaining() const;
  // The error reply's message (after Call answered an error code).
  std::string ErrorText();

  // ---- common steps (each expects success) ---------------------------------------
  std::uint32_t OpenDatabase(const std::string& Name = "Ventas");
  std::uint32_t CreateCursor(std::uint32_t Database);
  // CREATECURSOR and OPENCURSOR; the reply is left to read (static block
  // when first, cursor info, index position).
  std::uint32_t OpenTable(std::uint32_t Database, const std::string& Table,
                          bool Exclusive = false, bool ReadOnly = false);

  // The session ID of the connection reply.
  std::uint32_t SessionID = 0;
  // The request number the next requests carry (0: none).
  std::uint32_t RequestNumber = 0;
  // Set when a NextAs value had another width than asked.
  bool LastSizeMismatch = false;

 private:
  void* TransportCipher();

  Currency FVersion;
  std::unique_ptr<TDataClientSocket> FSocket;
  TFrameWriter FWriter;
  TFrameReader FReader;
  void* FCipher = nullptr;
};

// "Clientes": Name (string 20), Value (integer), Notes (memo); the automatic
// primary index and "ByName" (position 1).
TCreateTableParams ClientesParams();
// The field number of its Notes.
constexpr std::uint16_t kNotesField = 3;

}  // namespace tarvel::testing
