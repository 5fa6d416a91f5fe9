// The replies of refused requests on the data connection: no session, not
// logged in, an unknown code, a body too short, a handle that names no
// live object of the session (or one of another kind, or a closed cursor),
// a count out of bounds, a missing right, an unknown database. Each reply
// is compared whole: its result code and every value of its body.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/server/ServerRequest_testutil.h"

namespace tarvel {
namespace {

using testing::ClientesParams;
using testing::TBytes;
using testing::TRequestClient;
using testing::TTestDataServer;
using testing::TValues;

// A reply as text: its result code, then each value of the body in hex
// (an empty value as "-").
std::string RenderReply(int Result, TRequestClient& Client) {
  // Reads the reply to its end, so nothing is left in the client for a later read. Result 11294
  // with the values "Compras" and "" gives "11294 436f6d70726173 -".
  std::string text = std::to_string(Result);
  while (Client.Remaining() > 0) {
    const TBytes value = Client.Next();
    text += ' ';
    if (value.empty()) text += '-';
    for (std::uint8_t byte : value) {
      // Two hex digits and the terminating zero that snprintf writes.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      text += hex;
    }
  }
  return text;
}

// The objects a case may name: handles of this connection's session.
struct THandles {
  // The handles stay 0 in the cases that start without a login; the bodies of those cases don't
  // use them.
  std::uint32_t Database = 0;
  std::uint32_t ClosedCursor = 0;
  std::uint32_t OpenCursor = 0;
};

// How far the connection gets before the refused request: None sends nothing first, Connected
// makes the handshake alone, Admin and Reader also log in and open the objects of THandles.
enum class TStart { None, Connected, Admin, Reader };

struct TRefusalCase {
  const char* Name;
  TStart Start;
  std::uint16_t Code;
  // A function and not a ready list, because the table of cases is built once while the handles
  // differ for each connection and are known only after it has opened its objects.
  std::function<std::vector<TBytes>(const THandles&)> Body;
  // The whole expected reply in the form RenderReply gives, so an extra or missing value fails the
  // comparison too.
  const char* Reply;
  // The error lines logged for it (ErrorsLogged), "" for none.
  std::string Logged;
};

// Returns a copy: Items() is a reference into V, which in the cases is a temporary that is gone
// when the lambda returns.
std::vector<TBytes> Values(const TValues& V) { return V.Items(); }

// Must stay a number the server does not hand out in this test, or the "unknown handle" cases
// would reach a live object.
constexpr std::uint32_t kUnknownHandle = 0x7ffffff0;

// The error lines of the refusals (the user is the administrator).
constexpr const char* kInvalidLogged =
    "Admin Engine error [TARVEL Engine Error # 11308 An invalid or unknown request was made to "
    "the database server at '']";
// Expected where the body itself is at fault: a value that is missing, one of the wrong width, or
// a negative count.
constexpr const char* kDamagedLogged =
    "Admin Engine error [TARVEL Engine Error # 15002 Error uncompressing data]";

// The one logged line with another user than the administrator, since the rights cases log in as
// the reader.
constexpr const char* kNoRightLogged =
    "Lector Engine error [TARVEL Engine Error # 11288 The user 'Lector' is not authorized to "
    "perform this operation with the database 'Ventas' on the database server at '']";

// An error reply with an empty context: eight empty texts, line and column 0.
#define EMPTY_ERROR(code) #code " - - - - - - - - 00000000 00000000"

// Each row gives the name, the start, the request code, the body, the reply and the logged lines.
// EMPTY_ERROR joins literals, so EMPTY_ERROR(11308) is "11308", eight "-" and two zero integers of
// four bytes. A new row with an Admin start is run twice by the test, so its request must be
// refused the same way both times.
const std::vector<TRefusalCase>& Cases() {
  static const std::vector<TRefusalCase> cases = {
      // No client version yet: no line and column.
      {"no session", TStart::None, REQUEST_GETDBNAMES,
       [](const THandles&) { return Values(TValues()); }, "11308 - - - - - - - -",
       ""},
      {"not logged in", TStart::Connected, REQUEST_GETDBNAMES,
       [](const THandles&) { return Values(TValues()); }, EMPTY_ERROR(11308), ""},
      {"unknown request code", TStart::Admin, 9999,
       [](const THandles&) { return Values(TValues()); }, EMPTY_ERROR(11308), ""},
      {"block read, empty body", TStart::Admin, REQUEST_READNEXTRECORDBLOCK,
       [](const THandles&) { return Values(TValues()); }, EMPTY_ERROR(15002), kDamagedLogged},
      {"block read, handle of 2 bytes", TStart::Admin, REQUEST_READNEXTRECORDBLOCK,
       [](const THandles&) { return Values(TValues().U16(1).I32(1)); }, EMPTY_ERROR(15002), kDamagedLogged},
      {"block read, unknown handle", TStart::Admin, REQUEST_READNEXTRECORDBLOCK,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle).I32(1)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"block read, handle 0", TStart::Admin, REQUEST_READFIRSTRECORDBLOCK,
       [](const THandles&) { return Values(TValues().U32(0).I32(1)); }, EMPTY_ERROR(11308), kInvalidLogged},
      {"block read, database handle", TStart::Admin, REQUEST_READLASTRECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.Database).I32(1)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"block read, closed cursor", TStart::Admin, REQUEST_READPRIORRECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.ClosedCursor).I32(1)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"block read, negative count", TStart::Admin, REQUEST_READNEXTRECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.OpenCursor).I32(-1)); },
       EMPTY_ERROR(15002), kDamagedLogged},
      {"block read, count missing", TStart::Admin, REQUEST_READNEXTRECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.OpenCursor)); },
       EMPTY_ERROR(15002), kDamagedLogged},
      {"absolute block read, unknown handle", TStart::Admin, REQUEST_READABSOLUTERECORDBLOCK,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle).I32(1).I32(1)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"block refresh, unknown handle", TStart::Admin, REQUEST_REFRESHRECORDBLOCK,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle).I32(0)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"block add, closed cursor", TStart::Admin, REQUEST_ADDRECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.ClosedCursor)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"set to begin, unknown handle", TStart::Admin, REQUEST_SETTOBEGIN,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"current record, closed cursor", TStart::Admin, REQUEST_GETCURRECORD,
       [](const THandles& H) { return Values(TValues().U32(H.ClosedCursor)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"table size, database handle", TStart::Admin, REQUEST_TABLESIZE,
       [](const THandles& H) { return Values(TValues().U32(H.Database)); }, EMPTY_ERROR(11308), kInvalidLogged},
      {"open cursor, unknown handle", TStart::Admin, REQUEST_OPENCURSOR,
       [](const THandles&) {
         // The values after the handle are well formed, which leaves the handle as the only reason
         // to refuse.
         return Values(TValues().U32(kUnknownHandle).Str("Clientes").Bool(false).Bool(false));
       },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"create cursor, cursor handle", TStart::Admin, REQUEST_CREATECURSOR,
       [](const THandles& H) { return Values(TValues().U32(H.OpenCursor)); }, EMPTY_ERROR(11308), kInvalidLogged},
      {"close database, unknown handle", TStart::Admin, REQUEST_CLOSEDATADIR,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"open BLOB, unknown handle", TStart::Admin, REQUEST_OPENBLOB,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"free cursor, database handle", TStart::Admin, REQUEST_FREECURSOR,
       [](const THandles& H) { return Values(TValues().U32(H.Database)); }, EMPTY_ERROR(11308),
       kInvalidLogged},
      {"create statement, cursor handle", TStart::Admin, REQUEST_CREATESTMT,
       [](const THandles& H) { return Values(TValues().U32(H.OpenCursor)); }, EMPTY_ERROR(11308),
       kInvalidLogged},
      {"prepare statement, handle of 8 bytes", TStart::Admin, REQUEST_PREPARESTMT,
       [](const THandles&) { return Values(TValues().I64(1)); }, EMPTY_ERROR(15002),
       kDamagedLogged},
      {"free statement, unknown handle", TStart::Admin, REQUEST_FREESTMT,
       [](const THandles&) { return Values(TValues().U32(kUnknownHandle)); },
       EMPTY_ERROR(11308), kInvalidLogged},
      {"unknown database", TStart::Admin, REQUEST_OPENDATADIR,
       [](const THandles&) { return Values(TValues().Str("Compras").Bool(false)); },
       "11294 - 436f6d70726173 - - - - - - 00000000 00000000",
       "Admin Engine error [TARVEL Engine Error # 11294 The database 'Compras' does not exist on "
       "the database server at '']"},
      {"block add without the insert right", TStart::Reader, REQUEST_ADDRECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.OpenCursor)); },
       "11288 4c6563746f72 56656e746173 - - - - - - 00000000 00000000", kNoRightLogged},
      {"block update without the update right", TStart::Reader, REQUEST_UPDATERECORDBLOCK,
       [](const THandles& H) { return Values(TValues().U32(H.OpenCursor)); },
       "11288 4c6563746f72 56656e746173 - - - - - - 00000000 00000000", kNoRightLogged},
  };
  return cases;
}

// Holds one server with the table "Clientes" and a user who may only read, and collects the log
// records the engine reports. The callback may run on another thread than the test body, so both
// sides take logSection before they touch the log.
class ServerRefusalsTest : public ::testing::Test {
 protected:
  // The table is made by a local session directly on the server's folder and closed again before a
  // client connects. The callback comes last, so records logged by the earlier steps don't enter
  // the log.
  void SetUp() override {
    server = std::make_unique<TTestDataServer>();
    testutil::TSessionOnFolder local(server->Folder());
    local.Close(local.Create("Clientes", ClientesParams()));
    server->AddUser("Lector", "Leer1", testing::kRightRead);
    // The engine hands this pointer back to Note as Self, which is how a static function finds its
    // fixture.
    GetDataEngine().SetServerLogEventCallback(this, &Note);
  }
  void TearDown() override {
    // Taken off before the server goes, so that records logged while it shuts down don't reach a
    // fixture that is being torn down.
    GetDataEngine().SetServerLogEventCallback(nullptr, nullptr);
    server.reset();
  }
  // A log record's text: its length byte, then its characters.
  static std::string ShortText(const std::uint8_t* Text) {
    // The bytes 05 41 64 6d 69 6e give "Admin". The text needs no terminating zero, as the first
    // byte alone sets its length.
    return std::string(reinterpret_cast<const char*>(Text + 1), Text[0]);
  }
  // The error lines the server logged since the last call: each as its
  // user and text.
  std::string ErrorsLogged() {
    std::lock_guard<std::mutex> lock(logSection);
    std::string texts;
    for (const TDataLogRecord& record : log) {
      // Records of other categories are dropped here, so the expected texts don't depend on them.
      if (record.Category != lcError) continue;
      // Two errors would read "first|second", so a refusal logged twice does not match a single
      // expected line.
      if (!texts.empty()) texts += '|';
      texts += ShortText(record.ClientUser) + " " + ShortText(record.Text);
    }
    // Emptied under the same lock as the reading: a record that arrives meanwhile waits and is
    // kept for the next call.
    log.clear();
    return texts;
  }
  static bool Note(void* Self, const TDataLogRecord& Record) {
    auto* test = static_cast<ServerRefusalsTest*>(Self);
    std::lock_guard<std::mutex> lock(test->logSection);
    // Stores a copy, as the reference need not outlive the callback.
    test->log.push_back(Record);
    return true;
  }
  std::mutex logSection;
  std::vector<TDataLogRecord> log;
  std::unique_ptr<TTestDataServer> server;
};

// Every case has a connection of its own, so handles and errors of one case can't affect the next,
// while the server and its log are shared by all of them.
TEST_F(ServerRefusalsTest, RefusedRequestsGetTheirErrorReplies) {
  for (const TRefusalCase& test : Cases()) {
    SCOPED_TRACE(test.Name);
    TRequestClient client(server->Port());
    THandles handles;
    if (test.Start == TStart::Connected) {
      // Makes the handshake without a login, which is the state the "not logged in" case needs.
      ASSERT_EQ(client.Connect(), 0);
    }
    if (test.Start == TStart::Admin) client.Start();
    if (test.Start == TStart::Reader) client.Start("Lector", "Leer1");
    if (test.Start == TStart::Admin || test.Start == TStart::Reader) {
      // The order matters: both cursors are created in the database opened first. ClosedCursor
      // gets a handle but no table, so it names a live object that can't serve record requests.
      // OpenTable leaves its reply unread, and the next call replaces it.
      handles.Database = client.OpenDatabase();
      handles.ClosedCursor = client.CreateCursor(handles.Database);
      handles.OpenCursor = client.OpenTable(handles.Database, "Clientes");
    }
    // Throws away what the preparation logged, so that the later comparison covers the refused
    // request alone.
    ErrorsLogged();
    // CallRaw sends the values with the widths the case gave them, which is what lets a handle of
    // 2 or 8 bytes reach the server.
    const int result = client.CallRaw(test.Code, test.Body(handles));
    EXPECT_EQ(RenderReply(result, client), test.Reply);
    EXPECT_EQ(ErrorsLogged(), test.Logged);
    // The second round opens databases as the administrator, so the other starts end here.
    if (test.Start != TStart::Admin) continue;
    // The same refusal right after an error that carried a context (a
    // database's name) keeps nothing of that context.
    ASSERT_EQ(client.Call(REQUEST_OPENDATADIR, TValues().Str("Compras").Bool(false)), 11294);
    // The error provoked just above logs a line of its own about "Compras", which must not count
    // for the repeated request.
    ErrorsLogged();
    // With a context left over, the first text of the reply would be 436f6d70726173 instead of
    // "-".
    const int again = client.CallRaw(test.Code, test.Body(handles));
    EXPECT_EQ(RenderReply(again, client), test.Reply) << "after an error with a context";
    EXPECT_EQ(ErrorsLogged(), test.Logged) << "after an error with a context";
    // The connection still serves its next request.
    if (test.Start == TStart::Admin || test.Start == TStart::Reader) {
      // Needs neither a handle nor values, so it succeeds whenever the session itself is still
      // usable.
      EXPECT_EQ(client.Call(REQUEST_GETSERVERNAME, TValues()), 0);
    }
  }
}

}  // namespace
}  // namespace tarvel
