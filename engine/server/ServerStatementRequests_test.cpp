// SQL statement and server procedure requests of the data connection, over
// 127.0.0.1 as clients of each version build them, and the masking of
// passwords in the SQL text the server logs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/server/ServerRequest_testutil.h"
#include "engine/server/ServerThread.h"
#include "engine/sql/SqlTypes.h"

namespace tarvel {
namespace {

using testing::ClientesParams;
using testing::kNotesField;
using testing::TBytes;
using testing::TCursorInfo;
using testing::TRequestClient;
using testing::TTestDataServer;
using testing::TValues;
using testutil::LayoutFields;
using testutil::MakeField;

// Drives a running test server with requests packed value by value and reads each reply in the
// order its values arrive, result code first. The fixture fills one table through a local session
// on the server's own folder; a statement test then creates a statement, prepares it and executes
// it, and several reread the table through a local cursor to see what was really stored. An
// execution may return a callback code in place of its result, and the client must answer until a
// final code comes. The log sink and the doubling procedure hang on the process-wide engine as a
// data pointer and a static function, so both are unhooked before the server goes. Two tests need
// no server and check the masking functions against tables of text.
TEST(PasswordMasking, EncryptedWithClausesLoseTheirPassword) {
  struct TRow {
    const char* Text;
    const char* Masked;
  };
  // The mask has eight asterisks whatever the password's length, so the length does not show
  // either. A doubled quote stays inside the literal, a double-quoted password comes back in
  // single quotes, and an unquoted one is masked without quotes up to the closing parenthesis.
  // NOTENCRYPTED shows that the keyword must be a whole word, and the last row that masking goes
  // on after the first clause.
  const TRow rows[] = {
      {"CREATE TABLE t (a INTEGER) ENCRYPTED WITH 'secreto'",
       "CREATE TABLE t (a INTEGER) ENCRYPTED WITH '********'"},
      {"alter table t encrypted\n  with \"se''c\" description 'x'",
       "alter table t encrypted\n  with '********' description 'x'"},
      {"ALTER TABLE t ENCRYPTED WITH 'it''s' USER MAJOR VERSION 2",
       "ALTER TABLE t ENCRYPTED WITH '********' USER MAJOR VERSION 2"},
      // Unclosed: everything after the quote goes.
      {"CREATE TABLE t ENCRYPTED WITH 'abierto", "CREATE TABLE t ENCRYPTED WITH '********'"},
      {"SELECT * FROM t", "SELECT * FROM t"},
      {"SELECT 'ENCRYPTED' FROM t", "SELECT 'ENCRYPTED' FROM t"},
      {"SELECT NOTENCRYPTED WITH 'x'", "SELECT NOTENCRYPTED WITH 'x'"},
      {"CREATE TABLE t (a INTEGER, ENCRYPTED WITH secreto)",
       "CREATE TABLE t (a INTEGER, ENCRYPTED WITH ********)"},
      {"x ENCRYPTED WITH 'a' y ENCRYPTED WITH 'b'",
       "x ENCRYPTED WITH '********' y ENCRYPTED WITH '********'"},
  };
  for (const TRow& row : rows) EXPECT_EQ(MaskPasswordClauses(row.Text), row.Masked) << row.Text;
}

// Every log record the server writes.
struct TLogTexts {
  // Guards Texts, which server threads append to while the test thread reads it through Joined.
  std::mutex Section;
  std::vector<std::string> Texts;
  // Static so that it can be registered as a plain function; Data carries the object, and must be
  // the TLogTexts given at registration.
  static bool Write(void* Data, const TDataLogRecord& Record) {
    auto* self = static_cast<TLogTexts*>(Data);
    std::lock_guard<std::mutex> lock(self->Section);
    // The text is length-prefixed, with no reliance on a terminator: the bytes 3, a, b, c give
    // "abc".
    self->Texts.emplace_back(reinterpret_cast<const char*>(Record.Text + 1), Record.Text[0]);
    return true;
  }
  // Builds a copy under the lock, so the caller can search it while records keep arriving. The
  // line break after each record keeps the end of one and the start of the next from forming a
  // false match.
  std::string Joined() {
    std::lock_guard<std::mutex> lock(Section);
    std::string all;
    for (const auto& t : Texts) all += t + "\n";
    return all;
  }
};

// Gives each test its own server, folder and filled table, so changes made by one test cannot
// alter the counts another expects.
class StatementRequestsTest : public ::testing::Test {
 protected:
  // The server comes first because the local session works in its folder. The table is closed
  // after its creation and opened again by name through LocalCursor for filling.
  void SetUp() override {
    server = std::make_unique<TTestDataServer>();
    local = std::make_unique<testutil::TSessionOnFolder>(server->Folder());
    local->Close(local->Create("Clientes", ClientesParams()));
    auto cursor = LocalCursor();
    // Row i holds the name N(100 + i) and the value i, from N101 with 1 to N120 with 20. The
    // expected results rest on this: Value > 15 finds 5 rows, and all the values add up to 210.
    for (std::int32_t i = 1; i <= kRows; ++i)
      testutil::AppendNameValue(*cursor, "N" + std::to_string(100 + i), i);
  }
  // Undoes SetUp in reverse. The engine outlives the fixture, so its pointers to test objects are
  // cleared first; the local session goes before the server whose folder it uses.
  void TearDown() override {
    GetDataEngine().SetServerLogEventCallback(nullptr, nullptr);
    GetDataEngine().SetServerProcedureCallback(nullptr, nullptr);
    local.reset();
    server.reset();
  }
  // Reads the table without passing through the connection under test, so the checks see what was
  // stored and not what a reply claimed. The cursor comes back open and belongs to the caller, but
  // it uses the directory of the local session and must not outlive it.
  std::unique_ptr<TDataCursor> LocalCursor() {
    auto cursor = std::make_unique<TDataCursor>(&local->Directory(), false);
    cursor->SetTableName("Clientes");
    cursor->OpenCursor(false, false);
    return cursor;
  }
  // Connects and logs in, but opens no database. Version also steers Prepare and Execute, which
  // pack different values for older clients.
  std::unique_ptr<TRequestClient> Client(Currency Version = kRemoteEngineVersion,
                                         const std::string& User = "Admin",
                                         const std::string& Password = "KRSolve") {
    auto client = std::make_unique<TRequestClient>(server->Port(), Version);
    client->Start(User, Password);
    return client;
  }
  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value; after a
  // failure the test goes on with whatever was read. The number returned is the handle that later
  // requests send as their first value.
  static std::uint32_t CreateStatement(TRequestClient& C, std::uint32_t Database) {
    EXPECT_EQ(C.Call(REQUEST_CREATESTMT, TValues().U32(Database)), 0);
    return C.NextAs<std::uint32_t>();
  }
  // PREPARESTMT as a client of C's version sends it: the result code.
  static int Prepare(TRequestClient& C, std::uint32_t Statement, const std::string& Sql,
                     bool WantLive = false) {
    TValues v;
    // The length goes as its own integer ahead of the text.
    v.U32(Statement).I32(static_cast<std::int32_t>(Sql.size())).Str(Sql).Bool(WantLive).I32(-1);
    // Clients from 40900 on send two more integers, so the tests for 40300 to 40600 exercise the
    // shorter request.
    if (C.Version() >= 40900) v.I32(1).I32(1);
    return C.Call(REQUEST_PREPARESTMT, v);
  }
  // EXECUTESTMT with the parameter block Parameters (its values already
  // packed) and the Want flags.
  static int Execute(TRequestClient& C, std::uint32_t Statement, const TValues& Parameters,
                     bool WantProgress = false) {
    // The request is one flat list: the statement, then the parameter block, then the flags. The
    // block's items are copied over as they are, since they are already packed, and CallRaw sends
    // the finished list.
    std::vector<TBytes> values = TValues().U32(Statement).Items();
    for (const TBytes& v : Parameters.Items()) values.push_back(v);
    TValues tail;
    // From 41100 on, one more flag stands before WantProgress. Its place matters, because the
    // values are told apart by their order.
    if (C.Version() >= 41100) tail.Bool(false);
    tail.Bool(WantProgress).Bool(false).Bool(false);
    for (const TBytes& v : tail.Items()) values.push_back(v);
    return C.CallRaw(REQUEST_EXECUTESTMT, values);
  }
  // An empty block is still a block: its 16-bit count of 0 has to be sent, or the flags would
  // stand where the count belongs.
  static TValues NoParameters() { return TValues().U16(0); }

  static constexpr std::int32_t kRows = 20;
  // Written by the server's threads while they run: it outlives them.
  TLogTexts serverLog;
  // Members are destroyed in reverse order, so local goes first, then server, and serverLog last.
  // Moving serverLog below this line would break that.
  std::unique_ptr<TTestDataServer> server;
  std::unique_ptr<testutil::TSessionOnFolder> local;
};

TEST_F(StatementRequestsTest, PrepareOfAnUpdateRepliesItsFlagsAndTableAndTheCountFrom404) {
  for (const Currency version : {Currency{40300}, Currency{40400}, Currency{kRemoteEngineVersion}}) {
    SCOPED_TRACE(version);
    auto c = Client(version);
    const std::uint32_t statement = CreateStatement(*c, c->OpenDatabase());
    ASSERT_EQ(Prepare(*c, statement, "UPDATE Clientes SET Value = ? WHERE Value > ?"), 0);
    EXPECT_EQ(c->NextAs<std::uint8_t>(), qtUpdate);
    // The three flags are read only to move on to the values behind them.
    c->NextBool();
    c->NextBool();
    c->NextBool();
    // The count is that of the question marks, here 2. A 40300 client gets none, and reading one
    // there would take the table name for a number.
    if (version > 40300) { EXPECT_EQ(c->NextAs<std::int32_t>(), 2); }
    EXPECT_EQ(c->NextString(), "Clientes");
    // Shows that the reply ends here, so an extra value sent to an old client would be noticed.
    EXPECT_EQ(c->Remaining(), 0);
    EXPECT_FALSE(c->LastSizeMismatch);
  }
}

TEST_F(StatementRequestsTest, AnUpdateWithProgressWaitsForEachAnswerAndAnInsertWithoutSendsNone) {
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  const std::uint32_t update = CreateStatement(*c, database);
  ASSERT_EQ(Prepare(*c, update, "UPDATE Clientes SET Value = Value + 100"), 0);
  int code = Execute(*c, update, NoParameters(), true);
  int asked = 0;
  // Each question carries a 16-bit 3, a second 16-bit number and a flag. Answering false lets the
  // UPDATE go on, and the reply to that answer is either the next question or the final result.
  while (code == kResultCallback) {
    ASSERT_EQ(c->NextAs<std::uint16_t>(), 3);
    c->NextAs<std::uint16_t>();
    EXPECT_FALSE(c->NextBool());
    ++asked;
    code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(false));
  }
  ASSERT_EQ(code, 0);
  // Without this, a server that never asked would pass, since the loop would simply not run.
  EXPECT_GT(asked, 0);
  c->NextAs<double>();
  EXPECT_EQ(c->NextAs<std::int32_t>(), kRows);
  EXPECT_EQ(c->Remaining(), 0);
  const std::uint32_t insert = CreateStatement(*c, database);
  ASSERT_EQ(Prepare(*c, insert, "INSERT INTO Clientes (Name, Value) VALUES ('X', 1)"), 0);
  // No progress was wanted, so the final code must come at once; a callback code would fail here.
  EXPECT_EQ(Execute(*c, insert, NoParameters(), false), 0);
  c->NextAs<double>();
  EXPECT_EQ(c->NextAs<std::int32_t>(), 1);
}

// An UPDATE that served a nested request during its progress callback, its
// reply lost with the connection and the same frame sent again after the
// re-connection: the kept reply answers it, and the UPDATE ran once.
TEST_F(StatementRequestsTest, AnUpdateSentAgainAfterANestedRequestRunsOnce) {
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  const std::uint32_t update = CreateStatement(*c, database);
  ASSERT_EQ(Prepare(*c, update, "UPDATE Clientes SET Value = Value + 100 WHERE Value = 1"), 0);
  // Gives the UPDATE a number of its own, which the repeated frame will carry too. It is set back
  // to 0 before the nested request, so that one does not go out under 501.
  c->RequestNumber = 501;
  int code = Execute(*c, update, NoParameters(), true);
  // Must be taken now, as the requests below have frames of their own.
  const TBytes frame = c->LastFrame();
  c->RequestNumber = 0;
  ASSERT_EQ(code, kResultCallback);
  // Sent while the UPDATE's question is still unanswered, so the server has to serve it inside the
  // waiting request.
  ASSERT_EQ(c->Call(REQUEST_GETSERVERNAME, TValues()), 0);
  EXPECT_EQ(c->NextString(), "Central");
  // (The reply to the nested request came; the callback still waits.)
  do {
    code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(false));
  } while (code == kResultCallback);
  ASSERT_EQ(code, 0);
  // The session number is needed to reconnect and would be gone with the client.
  const std::uint32_t id = c->SessionID;
  c.reset();
  auto again = std::make_unique<TRequestClient>(server->Port());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The server notices the lost connection in its own time. Polling every 10 ms, for at most 30
  // seconds, keeps the re-connection from overtaking it.
  while (server->Server().GetServerConnectedSessionCount() != 0 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(again->Reconnect(id), 0);
  ASSERT_TRUE(again->SendFrameAgain(frame));
  // The first sending of this frame was answered with kResultCallback; this one gets the final 0
  // without a question.
  EXPECT_EQ(again->ReceiveNext(), 0);
  auto cursor = LocalCursor();
  TBytes record(cursor->RecordSize());
  std::vector<std::int32_t> values;
  while (cursor->GetNextRecord(record.data()) == 0)
    values.push_back(testutil::ValueOf(*cursor, record.data()));
  // Only the row with value 1 matched, so it alone became 101; the others still hold 2 to 20.
  EXPECT_EQ(std::count(values.begin(), values.end(), 101), 1);
  EXPECT_EQ(std::count(values.begin(), values.end(), 201), 0);
}

// An UPDATE whose connection is lost while its progress callback waits is
// given up (the server answers the callback itself with "abort"): the
// same frame sent again after the re-connection is told so, never that
// it ran.
TEST_F(StatementRequestsTest, AnUpdateGivenUpWhenItsConnectionWasLostIsReportedCancelled) {
  auto c = Client();
  const std::uint32_t update = CreateStatement(*c, c->OpenDatabase());
  ASSERT_EQ(Prepare(*c, update, "UPDATE Clientes SET Value = Value + 100"), 0);
  c->RequestNumber = 601;
  // The question is left unanswered on purpose: the client is dropped while the UPDATE still waits
  // for it.
  ASSERT_EQ(Execute(*c, update, NoParameters(), true), kResultCallback);
  const TBytes frame = c->LastFrame();
  const std::uint32_t id = c->SessionID;
  c.reset();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reconnect only once the server counts no connected session, or the old connection might still
  // hold this one.
  while (server->Server().GetServerConnectedSessionCount() != 0 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto again = std::make_unique<TRequestClient>(server->Port());
  ASSERT_EQ(again->Reconnect(id), 0);
  ASSERT_TRUE(again->SendFrameAgain(frame));
  EXPECT_EQ(again->ReceiveNext(), TARVEL_SQLEXEC);
  EXPECT_NE(again->ErrorText().find("cancelled"), std::string::npos) << again->ErrorText();
  // Nothing changed.
  auto cursor = LocalCursor();
  TBytes record(cursor->RecordSize());
  std::int32_t sum = 0;
  while (cursor->GetNextRecord(record.data()) == 0) sum += testutil::ValueOf(*cursor, record.data());
  // The original values add up to 20 * 21 / 2 = 210. A single row left changed would add 100, so
  // this also catches an UPDATE that was only partly undone.
  EXPECT_EQ(sum, kRows * (kRows + 1) / 2);
}

// While an UPDATE waits on its progress callback, its statement may not be
// freed, prepared again or run again by a nested request; another
// statement is served. The UPDATE then finishes whole.
TEST_F(StatementRequestsTest, AStatementWaitingOnACallbackIsNotFreedOrRunUnderIt) {
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  const std::uint32_t update = CreateStatement(*c, database);
  const std::uint32_t other = CreateStatement(*c, database);
  ASSERT_EQ(Prepare(*c, update, "UPDATE Clientes SET Value = Value + 100"), 0);
  int code = Execute(*c, update, NoParameters(), true);
  ASSERT_EQ(code, kResultCallback);
  // Freeing, preparing and executing are tried in turn on the busy statement, and each must give
  // the same refusal. The DELETE would empty the table if it were prepared and run.
  EXPECT_EQ(c->Call(REQUEST_FREESTMT, TValues().U32(update)), TARVEL_REMOTEINVREQUEST);
  EXPECT_EQ(Prepare(*c, update, "DELETE FROM Clientes"), TARVEL_REMOTEINVREQUEST);
  EXPECT_EQ(Execute(*c, update, NoParameters(), false), TARVEL_REMOTEINVREQUEST);
  EXPECT_EQ(Prepare(*c, other, "SELECT COUNT(*) FROM Clientes"), 0);
  EXPECT_EQ(c->Call(REQUEST_FREESTMT, TValues().U32(other)), 0);
  // The UPDATE's first question is still the one waiting.
  code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(false));
  // The three refusals and the two served requests did not use up the question: the answer above
  // still reaches the UPDATE, which goes on from there.
  while (code == kResultCallback) {
    ASSERT_EQ(c->NextAs<std::uint16_t>(), 3);
    code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(false));
  }
  ASSERT_EQ(code, 0);
  c->NextAs<double>();
  EXPECT_EQ(c->NextAs<std::int32_t>(), kRows);
  // The same request that was refused above succeeds once the UPDATE has finished, so the refusal
  // lasted only as long as the wait.
  EXPECT_EQ(c->Call(REQUEST_FREESTMT, TValues().U32(update)), 0);
  EXPECT_EQ(LocalCursor()->RecordCount(), kRows);
}

TEST_F(StatementRequestsTest, SelectResultsAreDescribedAndReadThroughTheirCursorUnderTheirRights) {
  server->AddUser("Lector", "clave", testing::kRightRead);
  struct TRow {
    const char* Sql;
    bool WantLive;
    bool Live;
    bool AllColumns;
    std::int32_t Rows;
    bool MayAppend;  // a read-only user: only on a canned result
  };
  // Values run from 1 to 20, so Value > 5 leaves 15 rows and Value > 15 leaves 5. The first two
  // results are live and stand on the table itself, so the user's missing right to append applies;
  // the third is a canned result.
  const TRow rows[] = {{"SELECT * FROM Clientes", true, true, true, kRows, false},
                       {"SELECT Name, Value FROM Clientes WHERE Value > 5", true, true, false,
                        kRows - 5, false},
                       {"SELECT Name FROM Clientes WHERE Value > 15", false, false, false, 5, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Sql);
    auto c = Client(kRemoteEngineVersion, "Lector", "clave");
    const std::uint32_t database = c->OpenDatabase();
    const std::uint32_t statement = CreateStatement(*c, database);
    ASSERT_EQ(Prepare(*c, statement, row.Sql, row.WantLive), 0) << c->ErrorText();
    EXPECT_EQ(c->NextAs<std::uint8_t>(), qtSelect);
    EXPECT_EQ(c->NextBool(), row.Live);
    c->NextBool();
    EXPECT_EQ(c->NextBool(), row.AllColumns);
    c->NextAs<std::int32_t>();
    // Only a live result names its database and handle here. Reading them for a canned one would
    // swallow the cursor handle that follows.
    if (row.Live) {
      EXPECT_EQ(c->NextString(), "Ventas");
      EXPECT_EQ(c->NextAs<std::uint32_t>(), database);
    }
    const auto cursor = c->NextAs<std::uint32_t>();
    EXPECT_NE(cursor, 0u);
    c->NextString();
    // (The rest of the description is the shared blocks' business.)
    ASSERT_EQ(Execute(*c, statement, NoParameters()), 0) << c->ErrorText();
    c->NextAs<double>();
    c->NextAs<std::int32_t>();
    const TCursorInfo info = c->NextCursorInfo();
    EXPECT_EQ(info.RecordCount, row.Rows);
    EXPECT_EQ(c->Remaining(), 0);
    ASSERT_EQ(c->Call(REQUEST_SETTOBEGIN, TValues().U32(cursor)), 0);
    const TCursorInfo start = c->NextCursorInfo();
    // The client sends its own position with the request: the bookmark and the two end flags come
    // from the reply just before, here the one to REQUEST_SETTOBEGIN.
    ASSERT_EQ(c->Call(REQUEST_GETNEXTRECORD,
                      TValues().U32(cursor).Bytes(start.Bookmark).Bool(start.Bof).Bool(start.Eof)
                          .U32(1).Bool(false)),
              0);
    EXPECT_EQ(c->NextAs<std::int32_t>(), 0);
    const TCursorInfo at = c->NextCursorInfo();
    const TBytes record = c->Next();
    // Sends the record just read back as a new one, so its layout is sure to fit and the rights
    // are what decides.
    const int append = c->Call(REQUEST_APPENDRECORD, TValues()
                                                         .U32(cursor)
                                                         .Bytes(at.Bookmark)
                                                         .Bool(at.Bof)
                                                         .Bool(at.Eof)
                                                         .Bytes(record)
                                                         .Bool(false)
                                                         .I32(0));
    // For the canned result any code but the rights refusal will do; this test does not ask
    // whether the append works.
    if (row.MayAppend)
      EXPECT_NE(append, TARVEL_REMOTENOTAUTH);
    else
      EXPECT_EQ(append, TARVEL_REMOTENOTAUTH);
  }
  // Counts the table itself after all three rows: an append let through on the canned result did
  // not reach it.
  EXPECT_EQ(LocalCursor()->TotalRecordCount(), kRows);
}

TEST_F(StatementRequestsTest, SavingAResultNeedsCreateAndDropToReplaceATable) {
  struct TRow {
    std::int32_t Rights;
    const char* Table;
    int Result;
  };
  const std::int32_t create = testing::kRightRead | testing::kRightCreate;
  // Each row adds to the rights or changes the target. With the same rights "Nueva" may be created
  // but "Clientes", which exists, may not be replaced; the one extra bit of the last row lifts
  // that.
  const TRow rows[] = {{testing::kRightRead, "Nueva", TARVEL_REMOTENOTAUTH},
                       {create, "Nueva", 0},
                       {create, "Clientes", TARVEL_REMOTENOTAUTH},
                       {create | (1 << 6), "Clientes", 0}};
  int n = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(n);
    // A user for each row, U0 to U3, keeps the rights of one row from counting in the next.
    const std::string user = "U" + std::to_string(n++);
    server->AddUser(user, "clave", row.Rights);
    auto c = Client(kRemoteEngineVersion, user, "clave");
    const std::uint32_t statement = CreateStatement(*c, c->OpenDatabase());
    ASSERT_EQ(Prepare(*c, statement, "SELECT Name, Value FROM Clientes WHERE Value > 15"), 0);
    ASSERT_EQ(Execute(*c, statement, NoParameters()), 0);
    const int result = c->Call(REQUEST_SAVERESULT,
                               TValues().U32(statement).Str("Ventas").Str(row.Table).Bool(false));
    // (The rights let the request reach the statement's own saving.)
    if (row.Result == 0)
      EXPECT_NE(result, TARVEL_REMOTENOTAUTH);
    else
      EXPECT_EQ(result, row.Result);
    c->Call(REQUEST_FREESTMT, TValues().U32(statement));
  }
  // All 20 records are still there after the four rows, the one with the right to replace
  // included.
  EXPECT_EQ(LocalCursor()->TotalRecordCount(), kRows);
}

// A parameter definition of the block: its type and size (offsets are the
// server's business).
TFieldDefinition Parameter(std::uint8_t DataType, std::uint16_t DataSize) {
  // Fields not set by the caller go out as zero, Offset among them.
  TFieldDefinition definition{};
  definition.DataType = DataType;
  definition.DataSize = DataSize;
  return definition;
}

TEST_F(StatementRequestsTest, ParametersIncludingABlobReachTheStatement) {
  auto c = Client();
  const std::uint32_t statement = CreateStatement(*c, c->OpenDatabase());
  ASSERT_EQ(Prepare(*c, statement, "INSERT INTO Clientes (Name, Value, Notes) VALUES (?, ?, ?)"),
            0);
  TFieldDefinition definitions[] = {Parameter(dtString, 21), Parameter(dtInteger, 4),
                                    Parameter(dtBlob, 8)};
  definitions[2].SubType = stMemo;
  TValues block;
  block.U16(3);
  // The definitions follow the count as raw structures, all of them before the first value.
  for (const auto& d : definitions) block.Raw(&d, sizeof d);
  // A slot is one byte longer than its DataSize: a leading byte, 1 here, and then the data. That
  // makes 21 + 1 = 22 bytes for the string, 4 + 1 = 5 for the integer and 8 + 1 = 9 for the BLOB.
  TBytes name(22, 0);
  name[0] = 1;
  std::memcpy(name.data() + 1, "Nuevo", 5);
  TBytes value(5, 0);
  value[0] = 1;
  const std::int32_t number = 777;
  std::memcpy(value.data() + 1, &number, 4);
  const std::string notes = "una nota larga";
  TBytes blob(9, 0);
  blob[0] = 1;
  const auto length = static_cast<std::int32_t>(notes.size());
  // Bytes 1 to 4 of the BLOB slot hold the length, here 14; the content itself travels as a
  // separate value after the slots.
  std::memcpy(blob.data() + 1, &length, 4);
  // Bytes 5 to 8 would be an address on the client: never used.
  std::memset(blob.data() + 5, 0x7F, 4);
  block.Bytes(name).Bytes(value).Bytes(blob).Str(notes);
  ASSERT_EQ(Execute(*c, statement, block), 0) << c->ErrorText();
  c->NextAs<double>();
  EXPECT_EQ(c->NextAs<std::int32_t>(), 1);
  auto cursor = LocalCursor();
  EXPECT_EQ(cursor->TotalRecordCount(), kRows + 1);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  // The new record is the last one, so stepping back once from the end reaches it.
  cursor->SetToEnd();
  ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(testutil::ValueOf(*cursor, record.data()), 777);
  std::int32_t size = 0;
  // Opening the BLOB fills in size, which the buffer below is made from, so this has to come
  // before GetBlob; FreeBlob then ends the use.
  cursor->OpenBlob(3, record.data(), 1, false, false, size, false);
  std::string read(static_cast<std::size_t>(size), '\0');
  std::int32_t actual = 0;
  cursor->GetBlob(3, record.data(), 0, read.data(), size, actual, false);
  cursor->FreeBlob(3, record.data(), false, false);
  EXPECT_EQ(read, notes);
}

TEST_F(StatementRequestsTest, ParameterBlocksPastTheirLimitsAreRefused) {
  auto c = Client();
  const std::uint32_t statement = CreateStatement(*c, c->OpenDatabase());
  ASSERT_EQ(Prepare(*c, statement, "UPDATE Clientes SET Value = Value"), 0);
  struct TRow {
    std::int32_t Count;
    std::uint8_t DataType;
    std::uint16_t DataSize;
    bool Refused;
  };
  // The first two rows stand on either side of the limit: 1023 parameters pass and 1024 do not.
  // 65535 is the largest count that fits the 16-bit field.
  const TRow rows[] = {{1023, dtInteger, 4, false},
                       {1024, dtInteger, 4, true},
                       {65535, dtInteger, 4, true},
                       {1, dtBlob, 4, true},  // a BLOB slot has its 8 bytes
                       {1, dtInteger, 60000, true}};  // more value than arrived
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Count);
    TValues block;
    block.U16(static_cast<std::uint16_t>(row.Count));
    const TFieldDefinition definition = Parameter(row.DataType, row.DataSize);
    for (std::int32_t i = 0; i < row.Count; ++i) block.Raw(&definition, sizeof definition);
    // The row of 60000 sends only 5 bytes, so its definition promises far more than the slot
    // holds. The other rows send the full DataSize + 1, which leaves the count or the type as the
    // sole ground for refusal.
    const TBytes slot(row.DataSize == 60000 ? 5 : row.DataSize + 1, 0);
    for (std::int32_t i = 0; i < row.Count; ++i) block.Bytes(slot);
    const int result = Execute(*c, statement, block);
    if (row.Refused)
      EXPECT_EQ(result, TARVEL_REMOTEINVREQUEST);
    else
      EXPECT_EQ(result, 0);
  }
}

TEST_F(StatementRequestsTest, StartTransactionRepliesItsTableListFrom406) {
  struct TRow {
    Currency Version;
    const char* Sql;
    std::vector<std::string> Tables;
    bool Listed;
  };
  // A 40600 client gets a count even when no table was named, so the first row expects a list of 0
  // and not a missing one. The 40500 client gets nothing after the two numbers.
  const TRow rows[] = {{40600, "START TRANSACTION", {}, true},
                       {40600, "START TRANSACTION WITH Clientes", {"Clientes"}, true},
                       {40500, "START TRANSACTION WITH Clientes", {}, false}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Sql);
    auto c = Client(row.Version);
    const std::uint32_t statement = CreateStatement(*c, c->OpenDatabase());
    ASSERT_EQ(Prepare(*c, statement, row.Sql), 0);
    ASSERT_EQ(Execute(*c, statement, NoParameters()), 0) << c->ErrorText();
    c->NextAs<double>();
    c->NextAs<std::int32_t>();
    if (row.Listed) {
      const auto count = c->NextAs<std::int32_t>();
      std::vector<std::string> tables;
      for (std::int32_t i = 0; i < count; ++i) tables.push_back(c->NextString());
      EXPECT_EQ(tables, row.Tables);
    }
    // For the 40500 client this is the real check: a list sent to it would be left over here.
    EXPECT_EQ(c->Remaining(), 0);
    // (The next client's transaction would wait for this one.)
    ASSERT_EQ(Prepare(*c, statement, "ROLLBACK"), 0);
    ASSERT_EQ(Execute(*c, statement, NoParameters()), 0);
  }
}

TEST_F(StatementRequestsTest, AFailingPrepareIsLoggedWithItsPasswordMasked) {
  // The fixture's sink: the server's threads log until TearDown stops them.
  TLogTexts& log = serverLog;
  // Set before the client connects, so records from its whole session reach the sink.
  GetDataEngine().SetServerLogEventCallback(&log, &TLogTexts::Write);
  auto c = Client();
  const std::uint32_t statement = CreateStatement(*c, c->OpenDatabase());
  // The trailing MAL makes the parse fail after the password was read, which brings the statement
  // into the log.
  EXPECT_EQ(Prepare(*c, statement, "CREATE TABLE z (a INTEGER) ENCRYPTED WITH 'secreto' MAL"),
            TARVEL_SQLPARSE);
  const std::string all = log.Joined();
  EXPECT_NE(all.find("ENCRYPTED WITH '********'"), std::string::npos) << all;
  EXPECT_EQ(all.find("secreto"), std::string::npos) << all;
  // The error the client reads is masked as well, wherever it quotes the
  // statement.
  for (const char* sql : {"CREATE TABLE z (a INTEGER, ENCRYPTED WITH 'secreto' MAL)",
                          "CREATE TABLE z (a INTEGER, ENCRYPTED WITH 'secreto'' MAL)",
                          "CREATE TABLE z (a INTEGER, ENCRYPTED WITH 'secreto",
                          "CREATE TABLE z (a INTEGER, ENCRYPTED WITH secreto)",
                          "CREATE TABLE z (a INTEGER, ENCRYPTED WITH 'secreto') MAL"}) {
    SCOPED_TRACE(sql);
    // The same statement handle is used throughout; a failed prepare leaves it fit for the next
    // one.
    EXPECT_EQ(Prepare(*c, statement, sql), TARVEL_SQLPARSE);
    const std::string error = c->ErrorText();
    EXPECT_EQ(error.find("secreto"), std::string::npos) << error;
  }
  // Looks through the whole log again, now with the records of the five failures above.
  EXPECT_EQ(log.Joined().find("secreto"), std::string::npos) << log.Joined();
}

TEST(StatementSecrets, AreMaskedWhereverTheErrorQuotesThem) {
  struct TRow {
    const char* Message;
    const char* Sql;
    const char* Masked;
  };
  // An error may quote the password as typed (it''s) or as read (it's), so both forms are masked.
  // A message cut short, with 'secret for secreto, is masked too. An empty password masks nothing,
  // and neither does the word secreto when the SQL has no such clause.
  const TRow rows[] = {
      {"Expected end of statement but found 'secreto' at line 1",
       "CREATE TABLE t (a INTEGER) ENCRYPTED WITH 'secreto' MAL",
       "Expected end of statement but found '********' at line 1"},
      {"Near ENCRYPTED WITH 'secreto' MAL", "ALTER TABLE t ENCRYPTED WITH 'secreto' MAL",
       "Near ENCRYPTED WITH '********' MAL"},
      {"Unknown token it's", "ALTER TABLE t ENCRYPTED WITH 'it''s' X", "Unknown token ********"},
      {"Unknown token it''s", "ALTER TABLE t ENCRYPTED WITH 'it''s' X", "Unknown token ********"},
      {"Literal not closed: abierto", "CREATE TABLE t ENCRYPTED WITH 'abierto",
       "Literal not closed: ********"},
      {"Table t not found", "ALTER TABLE t ENCRYPTED WITH '' X", "Table t not found"},
      {"Column secreto not found", "SELECT secreto FROM t", "Column secreto not found"},
      {"Expected ' but instead found 'secret in CREATE TABLE",
       "CREATE TABLE t (a INTEGER, ENCRYPTED WITH 'secreto", "Expected ' but instead found '******** in CREATE TABLE"},
      {"Expected String but instead found secreto in CREATE TABLE",
       "CREATE TABLE t (a INTEGER, ENCRYPTED WITH secreto)",
       "Expected String but instead found ******** in CREATE TABLE"},
      {"Expected ) but instead found MAL in CREATE TABLE",
       "CREATE TABLE t (a INTEGER, ENCRYPTED WITH 'secreto' MAL)",
       "Expected ) but instead found MAL in CREATE TABLE"},
  };
  for (const TRow& row : rows)
    EXPECT_EQ(MaskStatementSecrets(row.Message, row.Sql), row.Masked) << row.Sql;
}

// The procedure of the tests: its output is its input with every integer
// doubled.
struct TDoubler {
  // Definitions and Values hold the output. Args receives pointers into them that are read after
  // Run has returned, so they cannot be locals of Run.
  std::vector<TFieldDefinition> Definitions;
  std::vector<std::uint8_t> Values;
  int Calls = 0;
  static bool Run(void* Data, TDataSession*, const std::string& Name, TServerProcedureArgs& Args) {
    auto* self = static_cast<TDoubler*>(Data);
    // Counted before the name is checked, so a call for another procedure would show up too.
    ++self->Calls;
    if (Name != "Doblar") return false;
    const auto* in = static_cast<const TFieldDefinition*>(Args.ParamDefinitions);
    self->Definitions.assign(in, in + Args.ParamCount);
    std::size_t size = 0;
    // The size needed is the end of the furthest slot, its leading byte included: offset 0 with
    // DataSize 4 gives 5.
    for (const auto& d : self->Definitions) size = std::max<std::size_t>(size, d.Offset + d.DataSize + 1u);
    const auto* values = static_cast<const std::uint8_t*>(Args.ParamValues);
    self->Values.assign(values, values + size);
    for (const auto& d : self->Definitions) {
      if (d.DataType != dtInteger) continue;
      std::int32_t v = 0;
      // The number starts one byte into its slot and may be unaligned, so it is copied out and
      // back, not read through a pointer.
      std::memcpy(&v, self->Values.data() + d.Offset + 1, 4);
      v *= 2;
      std::memcpy(self->Values.data() + d.Offset + 1, &v, 4);
    }
    Args.ResultParamCount = Args.ParamCount;
    Args.ResultParamDefinitions = self->Definitions.data();
    Args.ResultParamValues = self->Values.data();
    return true;
  }
};

TEST_F(StatementRequestsTest, AProcedureRunsOnlyForUsersAllowedToRunIt) {
  TDoubler doubler;
  GetDataEngine().SetServerProcedureCallback(&doubler, &TDoubler::Run);
  TConfiguration& config = server->Server().Config();
  config.AddProcedure("Doblar", "");
  server->AddUser("Ana", "clave", testing::kAllRights);
  server->AddUser("Luis", "clave", testing::kAllRights);
  // Both users have kAllRights, and only Ana is entered for the procedure; Luis shows that the
  // general rights do not grant it. prExecute is a bit position, hence the shift.
  config.AddProcedureUser("Doblar", "Ana", 1 << prExecute);
  TValues call;
  call.Str("Doblar").U16(1);
  const TFieldDefinition definition = Parameter(dtInteger, 4);
  call.Raw(&definition, sizeof definition);
  TBytes slot(5, 0);
  slot[0] = 1;
  const std::int32_t input = 21;
  std::memcpy(slot.data() + 1, &input, 4);
  call.Bytes(slot);
  {
    auto luis = Client(kRemoteEngineVersion, "Luis", "clave");
    // The same code answers for a procedure Luis may not run and for one that does not exist, so
    // the reply does not tell him which names are real.
    EXPECT_EQ(luis->Call(REQUEST_PROCEDURE, call), 11300);
    TValues missing;
    missing.Str("Ninguno").U16(0);
    EXPECT_EQ(luis->Call(REQUEST_PROCEDURE, missing), 11300);
  }
  // The refusals came before the callback: the procedure was never entered.
  EXPECT_EQ(doubler.Calls, 0);
  auto ana = Client(kRemoteEngineVersion, "Ana", "clave");
  ASSERT_EQ(ana->Call(REQUEST_PROCEDURE, call), 0);
  EXPECT_EQ(ana->NextAs<std::uint16_t>(), 1);
  // The reply has the shape of the request: the count, the definition, which is skipped here, and
  // then the value slot.
  ana->Next();
  const TBytes output = ana->Next();
  // Stops the test on a short slot, as the copy below reads bytes 1 to 4.
  ASSERT_EQ(output.size(), 5u);
  std::int32_t doubled = 0;
  std::memcpy(&doubled, output.data() + 1, 4);
  EXPECT_EQ(doubled, 42);
  EXPECT_EQ(ana->Remaining(), 0);
}

}  // namespace
}  // namespace tarvel
