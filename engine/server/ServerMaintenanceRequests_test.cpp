// Table maintenance, index, BLOB and filter requests of the data
// connection, and the callbacks the server sends while they run, over
// 127.0.0.1 as clients of each version build them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/OSRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpPacking.h"
#include "engine/cursor/OldTable_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/server/ServerRequest_testutil.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"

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

// How long a test waits for the server's threads to reach a state: generous,
// as a loaded machine may hold them back for seconds; the wait ends as soon
// as the condition holds.
constexpr std::int32_t kRequestPatienceMs = 30000;

// Checks Condition every 10 ms until it holds (true) or kRequestPatienceMs have
// passed (false).
bool Eventually(const std::function<bool()>& Condition) {
  // The deadline is fixed once from the steady clock, so a change of the system time neither cuts
  // the wait short nor stretches it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestPatienceMs);
  while (!Condition()) {
    // The condition is tested before the deadline is looked at, so one that already holds returns
    // without sleeping, even on a late machine. After the last sleep it gets one more test before
    // false is returned.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The values of REQUEST_CREATETABLE for Params; FieldCount and IndexCount
// other than -1 replace the counts sent (with that many blank definitions).
TValues CreateValues(std::uint32_t Cursor, const std::string& Name, const TCreateTableParams& P,
                     std::int32_t StopWordCount, bool SkipExistsCheck,
                     std::int32_t FieldCount = -1, std::int32_t IndexCount = -1) {
  // The order of the calls is the order in which the values go out, and the server reads them by
  // place. A value added, dropped or moved here shifts the ones behind it.
  TValues v;
  v.U32(Cursor).Str(Name).Bool(false).I32(P.LocaleID).U16(0).U16(0).Bool(false).Str("").Str("");
  v.I32(P.IndexPageSize).I32(P.BlobBlockSize).I32(0);
  // The count goes out even when no words follow. With -1 or 0 the loop adds nothing and the count
  // alone tells the two cases apart; with 2 the words are "palabra0" and "palabra1".
  v.I32(StopWordCount);
  for (std::int32_t i = 0; i < StopWordCount; ++i) v.Str("palabra" + std::to_string(i));
  v.Str("").Str("");
  v.Bool(SkipExistsCheck);
  if (FieldCount < 0) {
    v.U16(static_cast<std::uint16_t>(P.FieldDefinitions.size()));
    for (const auto& field : P.FieldDefinitions) v.Raw(&field, sizeof field);
  } else {
    v.U16(static_cast<std::uint16_t>(FieldCount));
    // As many blanks are sent as the count announces, so a request with 1025 fields is complete. A
    // refusal then comes from the count itself and not from a request that ends too soon.
    const TFieldDefinition blank{};
    for (std::int32_t i = 0; i < FieldCount; ++i) v.Raw(&blank, sizeof blank);
  }
  const std::int32_t indexes = IndexCount < 0 ? P.IndexCount : IndexCount;
  v.U8(static_cast<std::uint8_t>(indexes));
  // One definition more than the count goes out, because the loop runs up to and including it:
  // with a count of 0 one definition is still sent, with 30 there are 31.
  for (std::int32_t i = 0; i <= indexes; ++i) {
    // Past the end of the array the first definition is sent again. The tests ask for more indexes
    // than a table may have, and the loop must not read beyond IndexDefinitions.
    const TIndexDefinition& index = i < kIndexDefinitionCount ? P.IndexDefinitions[i]
                                                              : P.IndexDefinitions[0];
    v.Raw(&index, sizeof index);
  }
  // The text index definition travels after the counted ones and is not part of their count.
  v.Raw(&P.IndexDefinitions[kTextIndexPos], sizeof(TIndexDefinition));
  return v;
}

// Runs a server on a test folder and, beside it, a local engine session on that same folder. The
// tests send requests through the server and then use the local session to look at the table files
// directly, so a result is checked by a path that does not go through the reply. A test begins
// with the table "Clientes" holding kRows records. Cursors of both sides open the same files, so
// one left open keeps an exclusive opening on the other side from succeeding.
class MaintenanceRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer({}); }
  // Tests call this again when they need other limits, or an untouched table for their next row.
  // Clients connected to the previous server are of no use afterwards, so a new one is made after
  // the call.
  void StartServer(const TServerLimits& Limits) {
    // The local session works in the server's folder, so it is let go before the server that holds
    // the folder.
    local.reset();
    server.reset();
    server = std::make_unique<TTestDataServer>(Limits);
    local = std::make_unique<testutil::TSessionOnFolder>(server->Folder());
    local->Close(local->Create("Clientes", ClientesParams()));
    auto cursor = LocalCursor("Clientes");
    // The rows run from "N101" with Value 1 to "N120" with Value 20. Filters on even values and on
    // Value > 10, and the appended duplicates, count on these numbers.
    for (std::int32_t i = 1; i <= kRows; ++i) testutil::AppendNameValue(*cursor, Name(i), i);
    // SkipOpenReply needs this size to find the end of a reply. It is taken from "Clientes" and
    // used for the other tables opened through Open as well, which are made from the same
    // ClientesParams.
    bookmarkSize = cursor->BookmarkSize();
  }
  // Repeats the order of StartServer: first the session that uses the folder, then its holder.
  void TearDown() override {
    local.reset();
    server.reset();
  }
  static std::string Name(std::int32_t I) { return "N" + std::to_string(100 + I); }
  // The cursor shares the table and keeps it open for as long as the returned pointer lives. Used
  // as a temporary, as in LocalCursor("Nueva")->FieldCount(), it closes at the end of the
  // statement; a named one has to be reset before something needs the table exclusively.
  std::unique_ptr<TDataCursor> LocalCursor(const std::string& Table) {
    auto cursor = std::make_unique<TDataCursor>(&local->Directory(), false);
    cursor->SetTableName(Table);
    cursor->OpenCursor(false, false);
    return cursor;
  }
  // Version is written as a number scaled by ten thousand, so 40600 is 4.06 and 43100 is 4.31. The
  // tests that pass an older one must also build their values as that version does.
  std::unique_ptr<TRequestClient> Client(Currency Version = kRemoteEngineVersion,
                                         const std::string& User = "Admin",
                                         const std::string& Password = "KRSolve") {
    auto client = std::make_unique<TRequestClient>(server->Port(), Version);
    client->Start(User, Password);
    return client;
  }
  // OPENCURSOR's reply up to and including the cursor info (whatever comes
  // before it: the cursor info and the index position end the reply).
  TCursorInfo SkipOpenReply(TRequestClient& C) {
    // The fixed sizes add up to 79 bytes (44 + 20 + 8 + 4 + 3) and the bookmark comes on top, as
    // its size depends on the table. Values are dropped until no more than that is left, which is
    // where the cursor info begins. If the layout of the cursor info changes, this sum has to
    // change with it, or reading starts at the wrong value.
    const std::int32_t tail = 11 * 4 + 5 * 4 + 8 + 4 + bookmarkSize + 3;
    while (C.Remaining() > tail) C.Next();
    TCursorInfo info = C.NextCursorInfo();
    C.Next();  // index position
    return info;
  }
  // Opens "Clientes" (or Table) on the server: the cursor handle and where
  // the cursor stands.
  std::uint32_t Open(TRequestClient& C, std::uint32_t Database, TCursorInfo& Info,
                     const std::string& Table = "Clientes", bool Exclusive = false) {
    const std::uint32_t cursor = C.OpenTable(Database, Table, Exclusive);
    // The info carries the bookmark and the Bof and Eof flags that Position later puts into
    // requests on this cursor, so it has to be kept with the handle.
    Info = SkipOpenReply(C);
    return cursor;
  }
  // Ends the client's session at once (its cursors with it).
  void Logout(std::unique_ptr<TRequestClient>& C) {
    // Posted and not called, as no reply is waited for. The pointer is then emptied, so the test
    // cannot go on using the client by mistake.
    C->Post(REQUEST_LOGOUT, TValues());
    C.reset();
    // Until the session has gone with its cursors: the table opens
    // exclusively again.
    EXPECT_TRUE(Eventually([&] {
      // Opening exclusively throws while another cursor has the table, and the exception is turned
      // into false so that Eventually tries again. This counts the test's own cursors too: one
      // from LocalCursor("Clientes") that is still alive makes the wait run out, whatever the
      // server does.
      try {
        TDataCursor cursor(&local->Directory(), false);
        cursor.SetTableName("Clientes");
        cursor.SetExclusive(true);
        cursor.OpenCursor(false, false);
        return true;
      } catch (const ETarvelEngineError&) {
        return false;
      }
    })) << "the session's cursors are still open";
  }
  // PREPARESTMT and EXECUTESTMT of Sql on Statement: the first error, or 0.
  static int RunSql(TRequestClient& C, std::uint32_t Statement, const std::string& Sql) {
    // The length of the statement goes ahead of its text and is counted in bytes.
    TValues prepare;
    prepare.U32(Statement).I32(static_cast<std::int32_t>(Sql.size())).Str(Sql).Bool(false)
        .I32(-1).I32(1).I32(1);
    // If preparing fails, its code is returned and nothing is executed, so the caller cannot tell
    // from the number alone which of the two steps refused.
    const int code = C.Call(REQUEST_PREPARESTMT, prepare);
    if (code != 0) return code;
    return C.Call(REQUEST_EXECUTESTMT,
                  TValues().U32(Statement).U16(0).Bool(false).Bool(false).Bool(false).Bool(false));
  }
  // The position block belongs directly behind the cursor handle. The reference that comes back
  // lets further values be chained on; when V is a temporary it lives until the end of the
  // statement, so a caller that wants to keep the result copies it into a TValues of its own.
  static TValues& Position(TValues& V, const TCursorInfo& Info) {
    return V.Bytes(Info.Bookmark).Bool(Info.Bof).Bool(Info.Eof);
  }
  bool LocalTableExists(const std::string& Name) {
    // Looks at the data file alone, so it says that a table was made and not that it can be
    // opened.
    return std::filesystem::exists(server->Folder().File(Name + ".dat"));
  }
  // Opens a cursor of its own for the count, so the number comes from the table as it stands on
  // disk and not from what the server reported.
  std::int32_t LocalRecordCount(const std::string& Table) {
    auto cursor = LocalCursor(Table);
    return cursor->TotalRecordCount();
  }
  bool LocalVerifies(const std::string& Table) {
    TDataCursor cursor(&local->Directory(), false);
    cursor.SetTableName(Table);
    // The check takes the table exclusively. The server's cursors on it must be gone first, which
    // is why tests that opened the table call Logout before this.
    cursor.SetExclusive(true);
    return cursor.RepairTable(true, false, false, false, false, false);
  }

  // The expected numbers rest on this value: half of the rows have an even Value, ten of them
  // exceed 10, and the first five even ones are 2, 4, 6, 8 and 10. Changing it means going through
  // those expectations.
  static constexpr std::int32_t kRows = 20;
  std::unique_ptr<TTestDataServer> server;
  // Declared after the server, so that it is also destroyed before it when TearDown has not
  // emptied both.
  std::unique_ptr<testutil::TSessionOnFolder> local;
  std::int32_t bookmarkSize = 0;
};

// ---- creating tables -------------------------------------------------------------------------

TEST_F(MaintenanceRequestsTest, CreateMakesTheTableAndAnExistingNameNeedsTheCheckSkipped) {
  auto c = Client();
  const std::uint32_t cursor = c->CreateCursor(c->OpenDatabase());
  const TCreateTableParams params = ClientesParams();
  ASSERT_EQ(c->Call(REQUEST_CREATETABLE, CreateValues(cursor, "Nueva", params, -1, false)), 0);
  EXPECT_EQ(c->Remaining(), 0);
  ASSERT_TRUE(LocalTableExists("Nueva"));
  // Opened through the local session, so the table is shown to be usable from its files and not
  // just reported as made.
  EXPECT_EQ(LocalCursor("Nueva")->FieldCount(), 3);
  // The table from the first request is what makes the identical second one fail. With the last
  // flag set the check is left out, and creating over the same name succeeds.
  EXPECT_EQ(c->Call(REQUEST_CREATETABLE, CreateValues(cursor, "Nueva", params, -1, false)),
            TARVEL_TABLEEXISTS);
  EXPECT_EQ(c->Call(REQUEST_CREATETABLE, CreateValues(cursor, "Nueva", params, -1, true)), 0);
}

// The lock file setting of the host: a path names one file that every
// database folder uses, a bare name a file in each folder.
TEST_F(MaintenanceRequestsTest, ALockFileSettingThatIsAPathIsOneFileABareNameOneInEachFolder) {
  // Puts the engine's setting back in its destructor. The setting outlives the test, and an ASSERT
  // that fails returns from the test body at once, so a plain assignment at the end could be
  // skipped.
  struct TLockFileName {
    std::string Saved = GetDataEngine().LockFileName;
    ~TLockFileName() { GetDataEngine().LockFileName = Saved; }
  } restore;
  // Two folders beside the server's own: one becomes the database "Compras", the other holds no
  // database and is where the lock file given as a path has to appear.
  testutil::TTableFolder compras, locks;
  bool directoryError = false;
  ASSERT_TRUE(server->Server().Config().AddDatabase("Compras", "", compras.PathText(),
                                                    directoryError));
  struct TRow {
    std::string LockFile;
    std::string Table;
    std::string Expected;  // where the lock file of "Compras" lies
  };
  // The rows have tables of their own, so the second row does not run into tables made by the
  // first.
  const TRow rows[] = {
      {locks.Native() + "/tarvel.lck", "PorRuta", locks.File("tarvel.lck")},
      {"otro.lck", "PorNombre", compras.File("otro.lck")},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.LockFile);
    // Set before the client of this row connects, so its databases are opened under the new
    // setting.
    GetDataEngine().LockFileName = row.LockFile;
    auto c = Client();
    // Both databases create a table under the same setting. For the path this makes the two
    // folders share one lock file outside of both; for the bare name the file is looked for in the
    // folder of "Compras".
    for (const char* database : {"Ventas", "Compras"}) {
      SCOPED_TRACE(database);
      const std::uint32_t cursor = c->CreateCursor(c->OpenDatabase(database));
      EXPECT_EQ(c->Call(REQUEST_CREATETABLE,
                        CreateValues(cursor, row.Table, ClientesParams(), -1, false)),
                0);
    }
    EXPECT_TRUE(std::filesystem::exists(compras.File(row.Table + ".dat")));
    EXPECT_TRUE(std::filesystem::exists(row.Expected));
  }
  // The path's lock file was never made inside a folder.
  EXPECT_FALSE(std::filesystem::exists(compras.File("tarvel.lck")));
}

// Three tables differ in nothing but the stop word count sent when they were made, and their words
// are then asked back from the server. This separates a count of -1, which stands for the engine's
// default words, from a count of 0, which gives a table without stop words.
TEST_F(MaintenanceRequestsTest, StopWordCountMinusOneGivesTheDefaultWordsAndAListItsOwn) {
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  const std::uint32_t cursor = c->CreateCursor(database);
  const TCreateTableParams params = ClientesParams();
  ASSERT_EQ(c->Call(REQUEST_CREATETABLE, CreateValues(cursor, "Defecto", params, -1, false)), 0);
  ASSERT_EQ(c->Call(REQUEST_CREATETABLE, CreateValues(cursor, "Ninguna", params, 0, false)), 0);
  ASSERT_EQ(c->Call(REQUEST_CREATETABLE, CreateValues(cursor, "Dos", params, 2, false)), 0);
  // The expected words come from the engine and not from a list written here, so the test stays
  // right when the defaults change. The list must not be empty, or the rows for -1 and 0 would
  // expect the same thing.
  std::vector<std::string> defaults;
  TCharSet space, include;
  GetDataEngine().GetDefaultTextIndexParams(defaults, space, include);
  ASSERT_FALSE(defaults.empty());
  struct TRow {
    const char* Table;
    std::vector<std::string> Words;
  };
  const TRow rows[] = {{"Defecto", defaults}, {"Ninguna", {}}, {"Dos", {"palabra0", "palabra1"}}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Table);
    TCursorInfo info;
    const std::uint32_t opened = Open(*c, database, info, row.Table);
    ASSERT_EQ(c->Call(REQUEST_TEXTINDEXPARAMS, TValues().U32(opened)), 0);
    // The reply starts with the number of words, which says how many strings to read before the
    // two that close it.
    const auto count = c->NextAs<std::int32_t>();
    std::vector<std::string> words;
    for (std::int32_t i = 0; i < count; ++i) words.push_back(c->NextString());
    // Both lists are sorted before they are compared, so the order in which the server returns the
    // words does not matter.
    std::sort(words.begin(), words.end());
    std::vector<std::string> expected = row.Words;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words, expected);
    // The two strings behind the words are read and dropped, so that the check for zero remaining
    // bytes can show that the reply holds nothing else.
    c->NextString();
    c->NextString();
    EXPECT_EQ(c->Remaining(), 0);
  }
}

TEST_F(MaintenanceRequestsTest, DefinitionListsPastTheirLimitsAreRefusedAsInvalidRequests) {
  auto c = Client();
  const std::uint32_t cursor = c->CreateCursor(c->OpenDatabase());
  const TCreateTableParams params = ClientesParams();
  // A count of -1 keeps the one from ClientesParams, so a row goes past one limit at a time. The
  // pairs 1024/1025 and 30/31 stand on both sides of a limit, and 65535 is the largest number the
  // 16-bit field count can carry.
  struct TRow {
    std::int32_t Fields;
    std::int32_t Indexes;
    bool Refused;
  };
  // Blank definitions fail the structure check when they get that far;
  // past the limits the request never gets there.
  const TRow rows[] = {{1024, -1, false}, {1025, -1, true}, {-1, 30, false}, {-1, 31, true},
                       {65535, -1, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.Fields) + "/" + ::testing::PrintToString(row.Indexes));
    const int result = c->Call(REQUEST_CREATETABLE,
                               CreateValues(cursor, "Grande", params, -1, false, row.Fields,
                                            row.Indexes));
    // A row within the limits needs both checks: the code must differ from an invalid request,
    // which shows the counts were accepted, and must not be 0, as the definitions are still no
    // usable table. So "Grande" is not made by any row.
    if (row.Refused) {
      EXPECT_EQ(result, TARVEL_REMOTEINVREQUEST);
    } else {
      EXPECT_NE(result, TARVEL_REMOTEINVREQUEST);
      EXPECT_NE(result, 0);
    }
  }
  EXPECT_FALSE(LocalTableExists("Grande"));
}

// ---- rights ------------------------------------------------------------------------------------

TEST_F(MaintenanceRequestsTest, AReadOnlyUserIsRefusedEachChangeBeforeItsParametersAreRead) {
  // The read right is enough to log in, open the database and open the table below, so the
  // refusals that follow concern the changes alone.
  server->AddUser("Lector", "clave", testing::kRightRead);
  auto c = Client(kRemoteEngineVersion, "Lector", "clave");
  const std::uint32_t database = c->OpenDatabase();
  TCursorInfo info;
  const std::uint32_t cursor = Open(*c, database, info);
  // Only the handle: the right is checked before anything else is read.
  const std::uint16_t codes[] = {
      REQUEST_CREATETABLE,    REQUEST_ALTERTABLE,      REQUEST_REPAIRTABLE,
      REQUEST_UPGRADETABLE,   REQUEST_EMPTYTABLE,      REQUEST_DELETETABLE,
      REQUEST_RENAMETABLE,    REQUEST_OPTIMIZETABLE,   REQUEST_COPYTABLE,
      REQUEST_IMPORTTABLE,    REQUEST_LOADFROMSTREAM,  REQUEST_ADDPRIMARYINDEX,
      REQUEST_ADDSECONDARYINDEX, REQUEST_DELETEINDEX,  REQUEST_DELETEALLINDEXES};
  for (const std::uint16_t code : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(c->Call(code, TValues().U32(cursor)), TARVEL_REMOTENOTAUTH);
  }
  // Emptying and deleting the table were among the refused requests, so the full count and the
  // data file show that no change was carried out before the refusal.
  EXPECT_EQ(LocalRecordCount("Clientes"), kRows);
  EXPECT_TRUE(LocalTableExists("Clientes"));
}

TEST_F(MaintenanceRequestsTest, ACopyNeedsCreateOnTheDestinationAndDropToReplaceATable) {
  testutil::TTableFolder other;
  bool directoryError = false;
  server->Server().Config().AddDatabase("Compras", "", other.PathText(), directoryError);
  // This gives Ana all rights on the database she copies from. What decides a row is then her
  // rights on "Compras" alone.
  server->AddUser("Ana", "clave", testing::kAllRights);
  TConfiguration& config = server->Server().Config();
  struct TRow {
    std::int32_t Rights;  // on "Compras"
    bool Existing;
    int Result;
  };
  const std::int32_t create = testing::kRightRead | testing::kRightCreate;
  // The rows climb step by step: reading is too little to copy, creating is enough for a new name,
  // creating is too little when the name exists, and with the bit 1 << 6 added the existing table
  // may be replaced.
  const TRow rows[] = {{testing::kRightRead, false, TARVEL_REMOTENOTAUTH},
                       {create, false, 0},
                       {create, true, TARVEL_REMOTENOTAUTH},
                       {create | (1 << 6), true, 0}};
  int n = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(n);
    // The names run from "Copia0" to "Copia3", so a copy made by one row does not count as an
    // existing table for the next.
    const std::string target = "Copia" + std::to_string(n++);
    // The user is taken out and put back with the rights of this row, and the client logs in only
    // afterwards, so its session works under the new rights.
    config.DeleteDatabaseUser("Compras", "Ana");
    config.AddDatabaseUser("Compras", "Ana", row.Rights);
    if (row.Existing) {
      // The table to be replaced is made through a separate session that ends with this block, so
      // that nothing holds its files when the copy comes.
      testutil::TSessionOnFolder there(other);
      there.Close(there.Create(target, ClientesParams()));
    }
    auto c = Client(kRemoteEngineVersion, "Ana", "clave");
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
    EXPECT_EQ(c->Call(REQUEST_COPYTABLE,
                      TValues().U32(cursor).Str("Compras").Str(target).Bool(true).Bool(false)),
              row.Result);
    // The file must be there if the copy went through or if it lay there before: a refused copy
    // makes no new table and does not take away the old one.
    EXPECT_EQ(std::filesystem::exists(other.File(target + ".dat")),
              row.Result == 0 || row.Existing);
  }
}

// ---- callbacks ---------------------------------------------------------------------------------

// The callback frames that arrive before the reply of the request in hand.
struct TCallbacks {
  // The types are kept in the order of arrival. The tests count type 4 as progress and type 5 as
  // log lines.
  std::vector<std::uint16_t> Types;
  std::vector<std::string> Lines;
  // Stays -1 until a reply has been read, so a result of 0 can only come from the request's own
  // reply.
  int Result = -1;
};

// Reads frames until the reply: non-waiting callbacks are recorded.
TCallbacks Collect(TRequestClient& C, int First) {
  TCallbacks seen;
  int code = First;
  // First is what Call returned: a callback that arrived ahead of the reply, or the reply's code
  // itself, in which case the loop does not run. These callbacks want no answer, so the next frame
  // is simply received; questions such as a filter's need REQUEST_CALLBACKRESPONSE and cannot be
  // read with this function.
  while (code == kResultCallback) {
    const auto type = C.NextAs<std::uint16_t>();
    seen.Types.push_back(type);
    // Only a log line's text is read out. What other callbacks carry is left in the frame, and
    // receiving the next one moves past it.
    if (type == 5) seen.Lines.push_back(C.NextString());
    code = C.ReceiveNext();
  }
  seen.Result = code;
  return seen;
}

// A repair is asked for with progress and log lines switched on together and one at a time.
// Comparing the counts with the flags checks both directions: what was asked for has to arrive,
// and what was not asked for must stay away.
TEST_F(MaintenanceRequestsTest, RepairSendsSteppedProgressAndLogLinesBeforeItsReply) {
  auto c = Client();
  const std::uint32_t cursor = c->CreateCursor(c->OpenDatabase());
  struct TRow {
    bool Progress, Log;
  };
  for (const TRow row : {TRow{true, true}, TRow{false, true}, TRow{true, false}}) {
    SCOPED_TRACE(::testing::PrintToString(row.Progress) + ::testing::PrintToString(row.Log));
    // The cursor was created but not opened. The request names the table itself.
    const int first = c->Call(REQUEST_REPAIRTABLE, TValues()
                                                       .U32(cursor)
                                                       .Str("Clientes")
                                                       .Bool(true)
                                                       .Bool(false)
                                                       .Bool(row.Progress)
                                                       .Bool(row.Log)
                                                       .Bool(false));
    const TCallbacks seen = Collect(*c, first);
    ASSERT_EQ(seen.Result, 0);
    EXPECT_TRUE(c->NextBool());  // a clean table
    const auto steps = std::count(seen.Types.begin(), seen.Types.end(), 4);
    const auto lines = std::count(seen.Types.begin(), seen.Types.end(), 5);
    EXPECT_EQ(steps > 0, row.Progress);
    EXPECT_EQ(lines > 0, row.Log);
    // Progress and log lines together must make up the whole list, so a callback of another type
    // would fail the test here.
    EXPECT_EQ(static_cast<std::size_t>(steps + lines), seen.Types.size());
  }
}

// An upgrade of a table of an older format sends its stepped progress and
// its log lines (the log as the engine writes it) before its reply, each
// only when asked for; the table then opens and verifies clean.
TEST_F(MaintenanceRequestsTest, UpgradeSendsSteppedProgressAndLogLinesBeforeItsReply) {
  auto c = Client();
  const std::uint32_t cursor = c->CreateCursor(c->OpenDatabase());
  struct TRow {
    bool Progress, Log;
  };
  for (const TRow row : {TRow{true, true}, TRow{false, true}, TRow{true, false}}) {
    SCOPED_TRACE(::testing::PrintToString(row.Progress) + ::testing::PrintToString(row.Log));
    // A fresh table in the older format is written for each row, as the upgrade of the row before
    // has turned its table into the current format. The 40 records are the ones the log line below
    // counts.
    testutil::TOldTable{3, 40}.Write(server->Folder().Native());
    const int first = c->Call(
        REQUEST_UPGRADETABLE,
        TValues().U32(cursor).Str("Old").Bool(row.Progress).Bool(row.Log));
    const TCallbacks seen = Collect(*c, first);
    ASSERT_EQ(seen.Result, 0) << c->ErrorText();
    const auto steps = std::count(seen.Types.begin(), seen.Types.end(), 4);
    const auto lines = std::count(seen.Types.begin(), seen.Types.end(), 5);
    EXPECT_EQ(steps > 0, row.Progress);
    EXPECT_EQ(lines > 0, row.Log);
    EXPECT_EQ(static_cast<std::size_t>(steps + lines), seen.Types.size());
    if (row.Log) {
      ASSERT_FALSE(seen.Lines.empty());
      // Searching backwards from position 0 can only match at the start of the line, so this is a
      // test for the beginning. The rest of the line is the time of the run and cannot be
      // compared.
      EXPECT_EQ(seen.Lines.front().rfind("Upgrade of table Old to version 4.00 started at ", 0), 0u);
      EXPECT_NE(std::find(seen.Lines.begin(), seen.Lines.end(),
                          "40 records of Old upgraded to latest table version 4.00"),
                seen.Lines.end());
    }
    EXPECT_TRUE(LocalVerifies("Old"));
    // Takes away the upgraded table and the files with the other three endings, so that the next
    // row starts without anything left from this one. Removing a name that does not exist is no
    // error.
    for (const char* ext : {".dat", ".idx", ".blb", ".dup", ".iup", ".bup"})
      std::filesystem::remove(server->Folder().Native() + "/Old" + ext);
  }
}

// Appends rows whose Value repeats an existing one.
void AppendDuplicates(TDataCursor& Cursor, std::int32_t Count) {
  // Gives "D1" the Value 1, "D2" the Value 2 and so on. For all of them to clash with rows of
  // "Clientes", Count may not be greater than kRows.
  for (std::int32_t i = 1; i <= Count; ++i) testutil::AppendNameValue(Cursor, "D" + std::to_string(i), i);
}

// Builds a unique index on field 2, the Value that AppendDuplicates repeats, so adding it to such
// a table runs into key violations. Everything not set here is zero, as the definition is
// value-initialized.
TIndexDefinition UniqueByValue() {
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, "ByValue");
  index.KeyFieldCount = 1;
  index.KeyFields[0] = 2;
  index.KeyUnique = 1;
  return index;
}

// Adding a unique index to a table with repeated values makes the server ask the client what to do
// about the records that cannot stay. The test follows how the two parts of the answer, whether to
// go on and whether to stop asking, decide the number of questions and the records left.
TEST_F(MaintenanceRequestsTest, ADataLostQuestionIsAnsweredByTheClient) {
  struct TRow {
    bool Continue, StopAsking;
    int Questions;
    std::int32_t Records;
  };
  // Three records repeat a Value of the table. Not going on leaves the
  // table without the index and with every record.
  const TRow rows[] = {{true, true, 1, kRows}, {true, false, 3, kRows}, {false, false, 1, kRows + 3}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.Continue) + ::testing::PrintToString(row.StopAsking));
    // A row may drop records and add the index, so the next one needs a new server with a new
    // table.
    StartServer({});
    // The local cursor is a temporary and closes with this statement. It has to, as the client
    // opens the table exclusively a few lines on.
    AppendDuplicates(*LocalCursor("Clientes"), 3);
    auto c = Client();
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info, "Clientes", true);
    TValues values;
    values.U32(cursor);
    Position(values, info);
    const TIndexDefinition index = UniqueByValue();
    // The last flag asks for the data-lost questions. The test of client versions further down
    // sends it as false, and only from 4.25 on.
    values.Raw(&index, sizeof index).Bool(false).Bool(true);
    int code = c->Call(REQUEST_ADDSECONDARYINDEX, values);
    int questions = 0;
    while (code == kResultCallback) {
      ASSERT_EQ(c->NextAs<std::uint16_t>(), 6);
      EXPECT_EQ(c->NextAs<std::uint8_t>(), dlKeyViolation);
      c->NextString();
      ++questions;
      // The answer is sent like a request, but what comes back belongs to the waiting
      // ADDSECONDARYINDEX: either its next question or its final reply. That is why the code of
      // this call drives the loop.
      code = c->Call(REQUEST_CALLBACKRESPONSE,
                     TValues().Bool(row.Continue).Bool(row.StopAsking));
    }
    EXPECT_EQ(questions, row.Questions);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(c->NextCursorInfo().TotalRecordCount, row.Records);
    // The client holds the table exclusively, so its session must be gone before the local cursors
    // below can open it.
    Logout(c);
    EXPECT_EQ(LocalRecordCount("Clientes"), row.Records);
    EXPECT_EQ(LocalCursor("Clientes")->FindIndexPos("ByValue", true) >= 0, row.Continue);
  }
}

TEST_F(MaintenanceRequestsTest, AClientThatNeverAnswersIsDroppedAtTheTimeOutAndTheTableStaysWhole) {
  TServerLimits limits;
  // Short, so that the test does not wait long, yet well above the time the setup requests need
  // between each other.
  limits.TimeoutMilliseconds = 700;
  StartServer(limits);
  // Three duplicates are what makes the server ask, and the question is then left open on purpose.
  AppendDuplicates(*LocalCursor("Clientes"), 3);
  auto c = Client();
  TCursorInfo info;
  const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info, "Clientes", true);
  TValues values;
  values.U32(cursor);
  Position(values, info);
  const TIndexDefinition index = UniqueByValue();
  values.Raw(&index, sizeof index).Bool(false).Bool(true);
  // The index is now half way: the server waits for an answer in the middle of the request while
  // the client holds the table exclusively.
  ASSERT_EQ(c->Call(REQUEST_ADDSECONDARYINDEX, values), kResultCallback);
  const auto start = std::chrono::steady_clock::now();
  // No answer: the server gives up at its time-out and closes, long
  // before this wait would end by itself.
  EXPECT_EQ(c->ReceiveNext(kRequestPatienceMs), -1);
  // The wait must end within 20 of its 30 seconds. Otherwise the -1 above could just mean that the
  // client's own patience had run out and not that the server had closed the connection.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kRequestPatienceMs * 2 / 3));
  c.reset();
  // The dead session is removed (with its cursor); the table is whole.
  TDataServer& data = server->Server();
  // The session stays on the server after its connection is gone and would keep the table
  // exclusively open. Looking it up and removing it are tried together until both succeed, as the
  // server's thread may still be ending.
  ASSERT_TRUE(Eventually([&] {
    TServerSessionInfo session;
    return data.GetServerSessionInfo(1, session) && data.RemoveServerSession(session.SessionID);
  }));
  // All 23 records are there and the index is not, so giving up undid the addition as a whole.
  EXPECT_EQ(LocalRecordCount("Clientes"), kRows + 3);
  EXPECT_TRUE(LocalVerifies("Clientes"));
  EXPECT_EQ(LocalCursor("Clientes")->FindIndexPos("ByValue", true), -1);
}

// Answers each record test of a callback filter: the record passes when
// its Value is even. Returns the reply's result code.
int AnswerFilter(TRequestClient& C, int Code, TDataCursor& Reference, int* Asked = nullptr) {
  while (Code == kResultCallback) {
    // A filter question of type 1 holds the record and then a number, which is read past here. The
    // test of batches below collects those numbers to tell the records apart.
    EXPECT_EQ(C.NextAs<std::uint16_t>(), 1);
    const TBytes record = C.Next();
    C.NextAs<std::int32_t>();
    if (Asked != nullptr) ++*Asked;
    // Reference is used for the layout alone: it finds the Value inside the bytes that came over
    // the connection. It must be an open cursor on a table with the same fields, and its own
    // position is of no matter.
    const bool even = testutil::ValueOf(Reference, record.data()) % 2 == 0;
    // Sending the answer also receives what follows it, either the question about the next record
    // or the reply that ends the request.
    Code = C.Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(even));
  }
  return Code;
}

TEST_F(MaintenanceRequestsTest, ACallbackFilterIsDecidedByTheClient) {
  auto reference = LocalCursor("Clientes");
  auto c = Client();
  TCursorInfo info;
  const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
  // Adding the filter only yields a handle. No record is asked about until the filter is
  // activated.
  ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, TValues().U32(cursor).Bool(false).Bool(false)), 0);
  const auto filter = c->NextAs<std::uint32_t>();
  EXPECT_NE(filter, 0u);
  int asked = 0;
  const int code = AnswerFilter(
      *c, c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(cursor), info).U32(filter)),
      *reference, &asked);
  ASSERT_EQ(code, 0);
  // At least, and not exactly, kRows, as a record may be asked about again once the cursor lands
  // on it.
  EXPECT_GE(asked, kRows);
  // The execution time comes ahead of the cursor info and has to be read to get to it.
  c->NextAs<double>();
  EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows / 2);
}

// A client that asks for batches (bit 1 of the flags byte after the
// options) is asked about up to 256 records a frame (callback type 9) and
// answers with one byte each; a request without the byte keeps one record
// a frame (type 1). Either way the same records pass, and the record the
// cursor then stands on is asked about once more, alone.
TEST_F(MaintenanceRequestsTest, ACallbackFilterAsksABatchingClientAboutManyRecordsAFrame) {
  auto reference = LocalCursor("Clientes");
  struct TRow {
    const char* Name;
    int Flags;  // -1: no flags byte
    int Batches, Singles;
  };
  // One record a frame makes 21 questions: the 20 rows and the record the cursor ends on. In
  // batches the 20 rows fit into one frame, as they are fewer than 256, so one batch and one
  // single question remain. The record-bound flag does not change these counts.
  const TRow rows[] = {{"no flags byte", -1, 0, kRows + 1},
                       {"no batches", 0, 0, kRows + 1},
                       {"batches", kCallbackFilterBatches, 1, 1},
                       {"batches, record-bound", kCallbackFilterBatches | kCallbackFilterRecordBound, 1, 1}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    auto c = Client();
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
    TValues add;
    add.U32(cursor).Bool(false).Bool(false);
    // For -1 the byte is left out altogether instead of being sent as 0, so the request ends where
    // one without flags does.
    if (row.Flags >= 0) add.U8(static_cast<std::uint8_t>(row.Flags));
    ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, add), 0);
    const auto filter = c->NextAs<std::uint32_t>();
    int code = c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(cursor), info).U32(filter));
    int batches = 0, singles = 0;
    std::set<std::int32_t> numbers;
    while (code == kResultCallback) {
      const auto type = c->NextAs<std::uint16_t>();
      ASSERT_TRUE(type == 1 || type == 9) << type;
      // A batch starts with its 16-bit number of records, followed by a record and its number for
      // each. A single question has no such count, so it is taken as 1 and the same loop reads
      // both.
      const int count = type == 9 ? c->NextAs<std::uint16_t>() : 1;
      ++(type == 9 ? batches : singles);
      TBytes answers;
      for (int i = 0; i < count; ++i) {
        const TBytes record = c->Next();
        numbers.insert(c->NextAs<std::int32_t>());
        // The answers must stand in the order of the records, as nothing but the place ties a byte
        // to its record. A single question is answered by the same path with a block of one byte.
        answers.push_back(testutil::ValueOf(*reference, record.data()) % 2 == 0 ? 1 : 0);
      }
      EXPECT_EQ(c->Remaining(), 0);
      code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bytes(answers));
    }
    ASSERT_EQ(code, 0);
    EXPECT_EQ(batches, row.Batches);
    EXPECT_EQ(singles, row.Singles);
    // The set keeps a number once, so the record that is asked about twice does not count double.
    // What is left shows that the whole table was asked about, however the frames were cut.
    EXPECT_EQ(static_cast<int>(numbers.size()), kRows);
    c->NextAs<double>();
    EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows / 2);
  }
}

// Two filter activations of one session are nested: the second starts while the first waits for an
// answer, and ends before it. The test answers the questions in the reverse order of the requests
// and checks that neither reply has taken up bytes of the other.
TEST_F(MaintenanceRequestsTest, ARequestSentWhileACallbackWaitsIsServedAndTheFirstReplyStaysWhole) {
  auto reference = LocalCursor("Clientes");
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  TCursorInfo infoA, infoB;
  const std::uint32_t a = Open(*c, database, infoA);
  const std::uint32_t b = Open(*c, database, infoB);
  std::uint32_t filters[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER,
                      TValues().U32(i == 0 ? a : b).Bool(false).Bool(false)),
              0);
    filters[i] = c->NextAs<std::uint32_t>();
  }
  // A's activation asks about its first record; meanwhile B is activated,
  // which asks questions of its own, answered before A's.
  ASSERT_EQ(c->Call(REQUEST_ACTIVATEFILTER,
                    Position(TValues().U32(a), infoA).U32(filters[0])),
            kResultCallback);
  ASSERT_EQ(c->NextAs<std::uint16_t>(), 1);
  // Kept as a copy, because the answer to this question is given only after many other frames have
  // been read.
  const TBytes firstRecord = c->Next();
  c->NextAs<std::int32_t>();
  // A plain request that has nothing to do with cursors is served in the middle of the wait and
  // gets its own reply.
  ASSERT_EQ(c->Call(REQUEST_GETSERVERNAME, TValues()), 0);
  EXPECT_EQ(c->NextString(), "Central");
  // B: every record passes.
  int code = c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(b), infoB).U32(filters[1]));
  while (code == kResultCallback) {
    ASSERT_EQ(c->NextAs<std::uint16_t>(), 1);
    code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(true));
  }
  ASSERT_EQ(code, 0);
  c->NextAs<double>();
  // The two filters are answered by different rules, all records for B and the even ones for A, so
  // mixing them up would show in the counts of 20 and 10.
  EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows);
  EXPECT_EQ(c->Remaining(), 0);
  // Now A's first question, then the rest.
  const bool even = testutil::ValueOf(*reference, firstRecord.data()) % 2 == 0;
  // The first answer is given by hand from the kept record, and the questions that follow go
  // through the usual loop.
  code = AnswerFilter(*c, c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(even)), *reference);
  ASSERT_EQ(code, 0);
  c->NextAs<double>();
  EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows / 2);
  EXPECT_EQ(c->Remaining(), 0);
}

// After a read-ahead the server cursor stands past the record the client
// shows; the next request's position block puts it back, and with a
// callback filter that move asks the client about the record it lands on
// (under strict change detection, switched on in the open session, about
// every record first) before the handler has read the request's later
// values: the filter handle, the records to read. Those values are read
// after the answers as if nothing had come between (before, the callbacks'
// frames took the request's place and the request failed with 15002).
TEST_F(MaintenanceRequestsTest, ARequestWhosePositionAsksTheClientKeepsItsLaterValues) {
  auto reference = LocalCursor("Clientes");
  struct TRow {
    const char* Name;
    std::uint16_t Code;
    bool Strict;
  };
  // The two requests differ in the value behind their position block, a filter handle or a number
  // of records, and both run with and without strict change detection.
  const TRow rows[] = {{"filter off", REQUEST_DEACTIVATEFILTER, false},
                       {"filter off, strict", REQUEST_DEACTIVATEFILTER, true},
                       {"next record", REQUEST_GETNEXTRECORD, false},
                       {"next record, strict", REQUEST_GETNEXTRECORD, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    auto c = Client();
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
    ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, TValues().U32(cursor).Bool(false).Bool(false)), 0);
    const auto filter = c->NextAs<std::uint32_t>();
    ASSERT_EQ(AnswerFilter(*c, c->Call(REQUEST_ACTIVATEFILTER,
                                       Position(TValues().U32(cursor), info).U32(filter)),
                           *reference),
              0);
    c->NextAs<double>();
    info = c->NextCursorInfo();
    // Sent after the filter is active, so the strict setting comes into force in a session that
    // already has its cursor and filter. Each row has its own client, so the setting does not
    // carry over.
    ASSERT_EQ(c->Call(REQUEST_SESSIONPARAMS,
                      TValues().Bool(false).Bool(row.Strict).U8(0).U16(0).U8(0).U16(0)),
              0);
    // Five records ahead; the client shows the first.
    ASSERT_EQ(AnswerFilter(*c, c->Call(REQUEST_GETNEXTRECORD,
                                       Position(TValues().U32(cursor), info).I32(5)),
                           *reference),
              0);
    std::vector<std::int32_t> read;
    TCursorInfo shown;
    for (int i = 0; i < 5; ++i) {
      // The reply repeats a group of three for each record read: a result, the cursor info at that
      // record and the record's bytes.
      ASSERT_EQ(c->NextAs<std::uint16_t>(), 0);
      const TCursorInfo at = c->NextCursorInfo();
      // The position of the record with Value 2. Using it in the next request is what makes the
      // server move back from Value 10.
      if (i == 0) shown = at;
      read.push_back(testutil::ValueOf(*reference, c->Next().data()));
    }
    ASSERT_EQ(read, (std::vector<std::int32_t>{2, 4, 6, 8, 10}));

    TValues request = Position(TValues().U32(cursor), shown);
    // This value is read by the handler only after the move to the position, and so after the
    // questions that the move brings about.
    if (row.Code == REQUEST_DEACTIVATEFILTER) request.U32(filter);
    else request.I32(1);
    int asked = 0;
    const int code = AnswerFilter(*c, c->Call(row.Code, request), *reference, &asked);
    EXPECT_EQ(code, 0);
    // The values below exist only in a successful reply. Going on to the next row keeps the other
    // cases running.
    if (code != 0) continue;
    // Moving back asks about one record at the least, the one landed on. Under strict change
    // detection the whole table is asked about, so 20 is the lower bound.
    EXPECT_GE(asked, row.Strict ? kRows : 1);
    if (row.Code == REQUEST_DEACTIVATEFILTER) {
      const TCursorInfo after = c->NextCursorInfo();
      EXPECT_EQ(after.RecordCount, kRows);
      // With the filter off the full count is back and the cursor has stayed on the record shown,
      // not on the one it had read ahead to.
      EXPECT_EQ(after.Bookmark, shown.Bookmark);
    } else {
      ASSERT_EQ(c->NextAs<std::uint16_t>(), 0);
      c->NextCursorInfo();
      // The next even value after 2. Reading on from where the server stood, at 10, would have
      // given 12.
      EXPECT_EQ(testutil::ValueOf(*reference, c->Next().data()), 4);
    }
    EXPECT_EQ(c->Remaining(), 0);
  }
}

// While A's filter activation waits on the client, a nested request that
// would free or close A, its filter or its database is refused and changes
// nothing: A's activation then finishes and A goes on working. Another
// cursor is not held back.
TEST_F(MaintenanceRequestsTest, ACursorWaitingOnACallbackCannotBeFreedOrClosedUnderIt) {
  auto reference = LocalCursor("Clientes");
  struct TRow {
    const char* Name;
    std::uint16_t Code;
    // The nested request's values, from the database, A, A's position, A's
    // filter and the other cursor B.
    std::function<TValues(std::uint32_t, std::uint32_t, const TCursorInfo&, std::uint32_t,
                          std::uint32_t)>
        Values;
    int Result;
  };
  // The number 11308 is the code that other tests name TARVEL_REMOTEINVREQUEST. The rows expecting
  // 0 are the counterpart: they touch another cursor or merely read, and must get through during
  // the same wait.
  const TRow rows[] = {
      {"free the cursor", REQUEST_FREECURSOR,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A); }, 11308},
      {"close the cursor", REQUEST_CLOSECURSOR,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A); }, 11308},
      {"close the database", REQUEST_CLOSEDATADIR,
       [](auto D, auto, const auto&, auto, auto) { return TValues().U32(D); }, 11308},
      {"drop the filter", REQUEST_DROPFILTER,
       [](auto, auto A, const auto& I, auto F, auto) {
         // The lambda's deduced return type is a plain TValues even though U32 returns a
         // reference, so the values are copied out before the local v goes away.
         TValues v;
         v.U32(A);
         Position(v, I);
         return v.U32(F);
       },
       11308},
      {"free another cursor", REQUEST_FREECURSOR,
       [](auto, auto, const auto&, auto, auto B) { return TValues().U32(B); }, 0},
      // Requests that would move or change A under its waiting operation.
      {"set to the beginning", REQUEST_SETTOBEGIN,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A); }, 11308},
      {"set to the end", REQUEST_SETTOEND,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A); }, 11308},
      {"set to a record number", REQUEST_SETTORECNO,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A).I32(3); }, 11308},
      {"read the next record", REQUEST_GETNEXTRECORD,
       [](auto, auto A, const auto& I, auto, auto) {
         TValues v;
         v.U32(A);
         Position(v, I);
         return v.U32(1).Bool(false);
       },
       11308},
      {"deactivate the filter", REQUEST_DEACTIVATEFILTER,
       [](auto, auto A, const auto& I, auto F, auto) {
         TValues v;
         v.U32(A);
         Position(v, I);
         return v.U32(F);
       },
       11308},
      {"add another filter", REQUEST_ADDCALLBACKFILTER,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A).Bool(false).Bool(false); },
       11308},
      {"reset the range", REQUEST_RESETRANGE,
       [](auto, auto A, const auto& I, auto, auto) {
         TValues v;
         v.U32(A);
         return Position(v, I);
       },
       11308},
      // Reading its table's size leaves it alone.
      {"its table's size", REQUEST_TABLESIZE,
       [](auto, auto A, const auto&, auto, auto) { return TValues().U32(A); }, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    auto c = Client();
    const std::uint32_t database = c->OpenDatabase();
    TCursorInfo info;
    const std::uint32_t a = Open(*c, database, info);
    // Created but not opened. It is there for the row that frees another cursor.
    const std::uint32_t b = c->CreateCursor(database);
    ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, TValues().U32(a).Bool(false).Bool(false)), 0);
    const auto filter = c->NextAs<std::uint32_t>();
    // Leaves A in the middle of its activation, waiting for the answer to its first question, when
    // the nested request arrives.
    ASSERT_EQ(c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(a), info).U32(filter)),
              kResultCallback);
    ASSERT_EQ(c->NextAs<std::uint16_t>(), 1);
    const TBytes firstRecord = c->Next();
    c->NextAs<std::int32_t>();
    // The reply to the nested request comes back at once, whether it is refused or served. It does
    // not use up the question that is waiting.
    EXPECT_EQ(c->Call(row.Code, row.Values(database, a, info, filter, b)), row.Result);
    // A's first question is still the one waiting; then the rest.
    const bool even = testutil::ValueOf(*reference, firstRecord.data()) % 2 == 0;
    ASSERT_EQ(AnswerFilter(*c, c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(even)), *reference),
              0);
    c->NextAs<double>();
    EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows / 2);
    // A, its filter and its database are whole.
    ASSERT_EQ(AnswerFilter(*c, c->Call(REQUEST_SETTOBEGIN, TValues().U32(a)), *reference), 0);
    EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows / 2);
    TValues drop;
    drop.U32(a);
    Position(drop, info);
    // Dropping the filter brings the count from 10 back to 20, so the handle still named a working
    // filter after the refused request.
    ASSERT_EQ(AnswerFilter(*c, c->Call(REQUEST_DROPFILTER, drop.U32(filter)), *reference), 0);
    EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows);
    // The same frees and closes that were refused during the wait must succeed now. The cursor
    // goes first and its database after it.
    EXPECT_EQ(c->Call(REQUEST_FREECURSOR, TValues().U32(a)), 0);
    EXPECT_EQ(c->Call(REQUEST_CLOSEDATADIR, TValues().U32(database)), 0);
  }
}

// A log-out sent while a filter activation waits on the client ends the
// session only once the waiting request has unwound: the activation ends
// on the callback's default answer and the server session goes away with
// the connection, freed after nothing of it is in use any more.
TEST_F(MaintenanceRequestsTest, ALogoutWhileACallbackWaitsEndsTheSessionAfterTheRequest) {
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  TCursorInfo info;
  const std::uint32_t a = Open(*c, database, info);
  ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, TValues().U32(a).Bool(false).Bool(false)), 0);
  const auto filter = c->NextAs<std::uint32_t>();
  ASSERT_EQ(c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(a), info).U32(filter)),
            kResultCallback);
  // The session is still counted while its request waits, which gives the drop to 0 further down
  // its meaning.
  ASSERT_EQ(server->Server().GetServerSessionCount(), 1);
  // Posted in place of the expected answer, so the activation has no answer from the client to go
  // on with.
  ASSERT_TRUE(c->Post(REQUEST_LOGOUT, TValues()));
  // Nothing more comes: the connection closes.
  EXPECT_EQ(c->ReceiveNext(kRequestPatienceMs), -1);
  // The closed connection and the removal of the session are separate events on the server's side,
  // so the count is waited for and not read once.
  EXPECT_TRUE(Eventually([&] { return server->Server().GetServerSessionCount() == 0; }));
  // The server goes on serving.
  auto other = Client();
  TCursorInfo otherInfo;
  Open(*other, other->OpenDatabase(), otherInfo);
  // A new session sees all 20 records, as the filter was part of the session that ended.
  EXPECT_EQ(otherInfo.RecordCount, kRows);
}

// ---- handles of other cursors ------------------------------------------------------------------

TEST_F(MaintenanceRequestsTest, FilterAndBlobHandlesOfAnotherCursorAreInvalid) {
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  TCursorInfo infoA, infoB;
  // Both cursors belong to one session and stand on the same table, so a refusal below cannot come
  // from a strange session or a different layout, but only from the pairing of cursor and handle.
  const std::uint32_t a = Open(*c, database, infoA);
  const std::uint32_t b = Open(*c, database, infoB);
  ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, TValues().U32(a).Bool(false).Bool(false)), 0);
  const auto filter = c->NextAs<std::uint32_t>();
  for (const std::uint16_t code :
       {REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER, REQUEST_DROPFILTER}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(c->Call(code, Position(TValues().U32(b), infoB).U32(filter)),
              TARVEL_REMOTEINVREQUEST);
  }
  // A BLOB opened through A: its record names a buffer of A only.
  ASSERT_EQ(c->Call(REQUEST_GETNEXTRECORD, Position(TValues().U32(a), infoA).U32(1).Bool(false)),
            0);
  c->NextAs<std::int32_t>();
  c->NextCursorInfo();
  // The requests on BLOBs send the whole record, as the record is where the server finds which
  // buffer is meant.
  TBytes record = c->Next();
  ASSERT_EQ(c->Call(REQUEST_OPENBLOB,
                    TValues().U32(a).U16(kNotesField).Bytes(record).U8(2).Bool(false)),
            0);
  // Opening the BLOB returns the record again, now naming the buffer that was opened. This version
  // has to be used from here on instead of the one that was read from the table.
  record = c->Next();
  EXPECT_EQ(c->NextAs<std::int32_t>(), 0);
  EXPECT_EQ(c->Next().size(), 0u);
  EXPECT_EQ(c->Call(REQUEST_GETBLOBSIZE, TValues().U32(a).U16(kNotesField).Bytes(record).Bool(false)),
            0);
  EXPECT_EQ(c->NextAs<std::int32_t>(), 0);
  // The tail is what follows the cursor, field and record, and it differs from request to request.
  // The common part is put in front in the loop, with B as the cursor.
  struct TRow {
    std::uint16_t Code;
    TValues Tail;
  };
  const TRow rows[] = {
      {REQUEST_GETBLOBSIZE, TValues().Bool(false)},
      {REQUEST_GETBLOB, TValues().I32(0).I32(10).Bool(false)},
      {REQUEST_PUTBLOB, TValues().I32(0).I32(3).Str("abc").Bool(false)},
      {REQUEST_TRUNCATEBLOB, TValues().I32(0).Bool(false)},
      {REQUEST_FREEBLOB, TValues().Bool(false)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Code);
    // Taken apart into single values so that the row's own values can be appended behind the
    // common ones before they are sent as one request.
    std::vector<TBytes> values = TValues().U32(b).U16(kNotesField).Bytes(record).Items();
    for (const TBytes& v : row.Tail.Items()) values.push_back(v);
    EXPECT_EQ(c->CallRaw(row.Code, values), TARVEL_REMOTEINVREQUEST);
  }
  // Through A the same buffer works.
  ASSERT_EQ(c->Call(REQUEST_PUTBLOB,
                    TValues().U32(a).U16(kNotesField).Bytes(record).I32(0).I32(3).Str("abc").Bool(
                        false)),
            0);
  // Writing returns the record as well, and the later requests go on with what came back.
  record = c->Next();
  ASSERT_EQ(c->Call(REQUEST_GETBLOB,
                    TValues().U32(a).U16(kNotesField).Bytes(record).I32(0).I32(100).Bool(false)),
            0);
  // Of the 100 bytes asked for, the 3 that exist are returned. The count in front of the bytes
  // states the true number.
  EXPECT_EQ(c->NextAs<std::int32_t>(), 3);
  const TBytes bytes = c->Next();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
  EXPECT_EQ(c->Call(REQUEST_FREEBLOB, TValues().U32(a).U16(kNotesField).Bytes(record).Bool(false)),
            0);
}

// ---- frame buffers ------------------------------------------------------------------------------

// A 1 MB BLOB written and read back grows the connection's request and reply
// buffers: they stay while requests keep coming (the small ones after it
// get exactly their bytes), and go back to a chunk each once the
// connection has been idle for the server's idle time.
TEST_F(MaintenanceRequestsTest, FrameBuffersStayWhileBusyAndShrinkOnceIdle) {
  TServerLimits limits;
  // Long enough for the requests of the test to follow one another without a pause of this length,
  // as the grown size is measured between them.
  limits.FrameBufferIdleMilliseconds = 3000;
  StartServer(limits);
  auto c = Client();
  TCursorInfo info;
  const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
  ASSERT_EQ(c->Call(REQUEST_GETNEXTRECORD, Position(TValues().U32(cursor), info).U32(1).Bool(false)),
            0);
  c->NextAs<std::int32_t>();
  c->NextCursorInfo();
  TBytes record = c->Next();
  ASSERT_EQ(c->Call(REQUEST_OPENBLOB,
                    TValues().U32(cursor).U16(kNotesField).Bytes(record).U8(2).Bool(false)),
            0);
  record = c->Next();
  constexpr std::int32_t kBig = 1 << 20;
  TBytes blob(kBig);
  // A plain i * 7 would repeat after 256 bytes and hide a read from the wrong place. Adding i /
  // 251 shifts the pattern as it goes: byte 0 is 0, while byte 256 is 1792 + 1 and so 1.
  for (std::int32_t i = 0; i < kBig; ++i) blob[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  ASSERT_EQ(c->Call(REQUEST_PUTBLOB, TValues().U32(cursor).U16(kNotesField).Bytes(record).I32(0)
                                         .I32(kBig).Bytes(blob).Bool(false)),
            0);
  record = c->Next();
  // Reads a part of the BLOB and compares the count, the length and the bytes with what was
  // written at that offset. It uses the current record, so it can run only after the write has
  // returned one.
  auto read = [&](std::int32_t Offset, std::int32_t Count) {
    EXPECT_EQ(c->Call(REQUEST_GETBLOB, TValues().U32(cursor).U16(kNotesField).Bytes(record)
                                           .I32(Offset).I32(Count).Bool(false)),
              0);
    EXPECT_EQ(c->NextAs<std::int32_t>(), Count);
    const TBytes got = c->Next();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), blob.begin() + Offset, blob.begin() + Offset + Count) &&
                got.size() == static_cast<std::size_t>(Count))
        << "at " << Offset;
  };
  read(0, kBig);
  // Small replies now leave from buffers that have just held a megabyte. The offsets cover the
  // start, the inside and the last ten bytes of the BLOB, and leftovers of the large reply would
  // show in the length or the bytes.
  for (const std::int32_t offset : {0, 777, kBig - 10}) read(offset, 10);
  TBaseThread* thread = server->Server().FindServerSession(c->SessionID)->Thread();
  ASSERT_NE(thread, nullptr);
  // Has to be measured before the idle time has passed, so no wait may be put between the reads
  // above and this line.
  EXPECT_GT(thread->FrameBufferBytes(), static_cast<std::size_t>(kBig));
  EXPECT_TRUE(Eventually([&] {
    // Two chunks, one for the request buffer and one for the reply buffer. No request is sent
    // during the wait, as that would count as use and keep the buffers large.
    return thread->FrameBufferBytes() <= 2 * static_cast<std::size_t>(kFrameChunkSize);
  })) << thread->FrameBufferBytes() << " bytes stay";
  for (const std::int32_t offset : {123456, 0}) read(offset, 10);
  // After small reads the whole BLOB is read once more, so the buffers must be able to grow again
  // after they have shrunk.
  read(0, kBig);
  EXPECT_EQ(c->Call(REQUEST_FREEBLOB, TValues().U32(cursor).U16(kNotesField).Bytes(record).Bool(false)),
            0);
}

// ---- client file names -------------------------------------------------------------------------

// The check for free memory to give back runs at every connection's end;
// the resident size it reads costs a file read, so it is read once a second
// at most (a return reads it again after the purge), and read again once a
// second has passed.
TEST(FreeMemoryReturn, TheResidentSizeIsReadAtMostOnceASecond) {
  const std::uint32_t start = GetTicks();
  // The counter belongs to the class and not to one thread, so the test works with differences and
  // not with its absolute value.
  const std::uint64_t before = TBaseThread::ResidentReads();
  for (int i = 0; i < 2000; ++i) TBaseThread::ReturnFreeMemoryIfMuch();
  const std::uint64_t reads = TBaseThread::ResidentReads() - before;
  const std::uint32_t seconds = TicksElapsed(start, GetTicks()) / 1000;
  // The bound allows two reads a second, the check and the one after a purge. If the 2000 calls
  // finish within the first second it is 2; if they take 1.5 seconds it is 4, so a slow machine
  // does not fail the test.
  EXPECT_LE(reads, 2 * (1 + seconds));
  // A little longer than the one second during which the last reading is still used.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::uint64_t due = TBaseThread::ResidentReads();
  TBaseThread::ReturnFreeMemoryIfMuch();
  EXPECT_GE(TBaseThread::ResidentReads(), due + 1);
}

TEST_F(MaintenanceRequestsTest, ExportAndImportFileNamesStayInsideTheSessionsFolders) {
  const std::string folder = server->Folder().Native();
  testutil::TTableFolder outside;
  ::symlink(outside.Native().c_str(), (folder + "/fuera").c_str());
  ::symlink((outside.Native() + "/robado.txt").c_str(), (folder + "/enlace.txt").c_str());
  auto c = Client();
  TCursorInfo info;
  const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
  // Exports and imports take the same values, so one function serves both and the two requests are
  // tried with exactly the same file name.
  auto transfer = [&](std::uint16_t Code, const std::string& File) {
    TValues values;
    values.U32(cursor);
    Position(values, info);
    values.Str(File).U16(',').U16(0).Str("yyyy-mm-dd").Str("hh:mm:ss").U16('.').Bool(true).Bool(
        false);
    return c->Call(Code, values);
  };
  struct TRow {
    std::string File;
    bool Allowed;
  };
  // The allowed names are a bare one and a full path into the database folder. The others leave
  // the folder by steps upwards or a full path, name files of the table itself, pass through a
  // link, or are empty.
  const TRow rows[] = {
      {"salida.txt", true},
      {folder + "/otra.txt", true},
      {"../salida.txt", false},
      {"sub/../../salida.txt", false},
      {outside.Native() + "/salida.txt", false},
      {"/tmp/salida.txt", false},
      {"Clientes.dat", false},
      {"Clientes.idx", false},
      {"Clientes.blb", false},
      {"fuera/salida.txt", false},
      {"enlace.txt", false},
      {"", false},
  };
  // Follows the size of the table, as an allowed import puts the exported rows in again: 20
  // becomes 40 with the first file and 80 with the second.
  std::int32_t records = kRows;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.File);
    const int exported = transfer(REQUEST_EXPORTTABLE, row.File);
    EXPECT_EQ(exported, row.Allowed ? 0 : TARVEL_EXPORTERROR);
    if (row.Allowed) {
      // A bare name is placed in the database folder, so the test looks for it there; a full path
      // is used as it is.
      const std::string path =
          row.File.front() == '/' ? row.File : folder + "/" + row.File;
      std::ifstream in(path);
      std::string line;
      int lines = 0;
      while (std::getline(in, line)) ++lines;
      // One line per record and one for the field names: 21 lines for the first export, 41 for the
      // second.
      EXPECT_EQ(lines, records + 1);
      c->NextCursorInfo();
    }
    // The import is tried with the refused names too, so reading from such a place is checked as
    // well as writing to it.
    const int imported = transfer(REQUEST_IMPORTTABLE, row.File);
    EXPECT_EQ(imported, row.Allowed ? 0 : TARVEL_IMPORTERROR);
    if (row.Allowed) {
      records *= 2;
      EXPECT_EQ(c->NextCursorInfo().TotalRecordCount, records);
    }
  }
  // Ends the client's cursor, as the verification further down takes the table exclusively.
  Logout(c);
  EXPECT_FALSE(std::filesystem::exists(outside.File("salida.txt")));
  EXPECT_FALSE(std::filesystem::exists(outside.File("robado.txt")));
  EXPECT_TRUE(LocalVerifies("Clientes"));
  // Each allowed import doubled the table.
  EXPECT_EQ(LocalRecordCount("Clientes"), kRows * 4);
}

// An export never writes over the engine's own files, nor through a link
// planted in the database folder, whoever asks and whether by request or by
// SQL; writing a file at all needs the right to create one.
TEST_F(MaintenanceRequestsTest, ExportsNeverReachEngineFilesAndNeedTheCreateRight) {
  // A second table is the target, so its files stay still during the test and can be compared byte
  // by byte, while "Clientes" is only read.
  local->Close(local->Create("Otra", ClientesParams()));
  const std::string folder = server->Folder().Native();
  testutil::TTableFolder outside;
  const std::string victim = outside.File("victima.txt");
  // The stream is a temporary and is closed at the end of the statement, so the text is on disk
  // before the first hash is taken.
  std::ofstream(victim) << "intacto";
  ::symlink(victim.c_str(), (folder + "/enlace.txt").c_str());
  std::ofstream(folder + "/tarvel.lck") << "";
  const std::vector<std::string> targets = {"Otra.dat", "Otra.idx", "Otra.blb", "tarvel.lck",
                                            "enlace.txt"};
  // (The lock file is the engine's own: it changes as tables open, but
  // never holds exported rows.)
  const auto contents = [&] {
    std::string all;
    for (const std::string& file :
         {folder + "/Otra.dat", folder + "/Otra.idx", folder + "/Otra.blb", victim}) {
      std::ifstream in(file, std::ios::binary);
      all += file + ":" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    }
    return std::hash<std::string>{}(all);
  };
  const auto lockFileHasRows = [&] {
    std::ifstream in(folder + "/tarvel.lck", std::ios::binary);
    // "N101" is the name in the first row of "Clientes" and stands for exported rows in general.
    return std::string(std::istreambuf_iterator<char>(in), {}).find("N101") != std::string::npos;
  };
  const std::size_t before = contents();
  server->AddUser("Lector", "clave1", testing::kRightRead);
  server->AddUser("Creador", "clave2", testing::kRightRead | testing::kRightCreate);
  struct TUser {
    const char* Name;
    const char* Password;
    bool MayExport;
  };
  const TUser users[] = {
      {"Admin", "KRSolve", true}, {"Lector", "clave1", false}, {"Creador", "clave2", true}};
  for (const TUser& user : users) {
    SCOPED_TRACE(user.Name);
    auto c = Client(kRemoteEngineVersion, user.Name, user.Password);
    const std::uint32_t database = c->OpenDatabase();
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, database, info);
    ASSERT_EQ(c->Call(REQUEST_CREATESTMT, TValues().U32(database)), 0);
    const auto statement = c->NextAs<std::uint32_t>();
    // The statement names the file with the folder's PathText and a backslash, while the request
    // passes the bare name. The two ways reach the same file by different spellings.
    const auto bySql = [&](const std::string& File) {
      return RunSql(*c, statement, "EXPORT TABLE Clientes TO \"" +
                                       server->Folder().PathText() + "\\" + File + "\"");
    };
    const auto byRequest = [&](const std::string& File) {
      TValues values;
      values.U32(cursor);
      Position(values, info);
      values.Str(File).U16(',').U16(0).Str("").Str("").U16('.').Bool(false).Bool(false);
      return c->Call(REQUEST_EXPORTTABLE, values);
    };
    for (const std::string& target : targets) {
      SCOPED_TRACE(target);
      // No particular code is expected, since the user without the create right may be refused for
      // another reason than the two who have it.
      EXPECT_NE(bySql(target), 0);
      EXPECT_NE(byRequest(target), 0);
    }
    // The user's name is part of the file name, so a file made by an earlier user cannot make the
    // existence checks below succeed.
    const std::string name = std::string("salida") + user.Name;
    EXPECT_EQ(bySql(name + "1.txt") == 0, user.MayExport);
    EXPECT_EQ(byRequest(name + "2.txt") == 0, user.MayExport);
    EXPECT_EQ(std::filesystem::exists(folder + "/" + name + "1.txt"), user.MayExport);
    EXPECT_EQ(std::filesystem::exists(folder + "/" + name + "2.txt"), user.MayExport);
  }
  // Compared once after all users and both ways have been tried, so the hash covers the whole set
  // of refused exports.
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(lockFileHasRows());
  EXPECT_TRUE(LocalVerifies("Otra"));
}

// A user who may create in "Ventas" but only read "Compras" exports a table
// of "Ventas" onto a file in the folder of "Compras": refused, by request
// and by SQL, as the same export through "Compras" is; the file stays.
TEST_F(MaintenanceRequestsTest, AnExportIntoAFolderTheUserMayOnlyReadIsRefused) {
  testutil::TTableFolder compras;
  bool directoryError = false;
  TConfiguration& config = server->Server().Config();
  ASSERT_TRUE(config.AddDatabase("Compras", "", compras.PathText(), directoryError));
  // This gives the rights on "Ventas". Those on "Compras" are added separately on the next line
  // and do not include creating.
  server->AddUser("Creador", "clave2", testing::kRightRead | testing::kRightCreate);
  ASSERT_TRUE(config.AddDatabaseUser("Compras", "Creador", testing::kRightRead));
  const std::string target = compras.File("pedidos.txt");
  std::ofstream(target) << "pedidos de Compras";
  auto c = Client(kRemoteEngineVersion, "Creador", "clave2");
  const std::uint32_t ventas = c->OpenDatabase("Ventas");
  // The user can open "Compras", so the refusals below are about writing into its folder and not
  // about reaching the database.
  ASSERT_NE(c->OpenDatabase("Compras"), 0u);
  TCursorInfo info;
  const std::uint32_t cursor = Open(*c, ventas, info);
  TValues values;
  values.U32(cursor);
  Position(values, info);
  // The file is given by its full path, which is the only way a cursor of "Ventas" can name a
  // place in the other folder.
  values.Str(target).U16(',').U16(0).Str("").Str("").U16('.').Bool(false).Bool(false);
  EXPECT_EQ(c->Call(REQUEST_EXPORTTABLE, values), TARVEL_REMOTENOTAUTH);
  ASSERT_EQ(c->Call(REQUEST_CREATESTMT, TValues().U32(ventas)), 0);
  const auto statement = c->NextAs<std::uint32_t>();
  EXPECT_EQ(RunSql(*c, statement, "EXPORT TABLE Clientes TO \"" + compras.PathText() +
                                      "\\pedidos.txt\""),
            TARVEL_REMOTENOTAUTH);
  std::ifstream in(target);
  // The old text is compared in full, so a file that was emptied or written anew would be noticed.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pedidos de Compras");
  // Into the folder of "Ventas" it goes.
  EXPECT_EQ(RunSql(*c, statement, "EXPORT TABLE Clientes TO \"" +
                                      server->Folder().PathText() + "\\propio.txt\""),
            0);
}

// Table files planted in a database folder as symbolic links to another
// folder's table are not followed, by cursor nor by SQL.
TEST_F(MaintenanceRequestsTest, ATableWhoseFilesArePlantedLinksIsRefused) {
  testutil::TTableFolder outside;
  {
    // The session and its cursor end with this block, so the files are finished and closed before
    // they are linked and hashed.
    testutil::TSessionOnFolder other(outside);
    other.Close(other.Create("Fuera", ClientesParams()));
    TDataCursor cursor(&other.Directory(), false);
    cursor.SetTableName("Fuera");
    cursor.OpenCursor(false, false);
    testutil::AppendNameValue(cursor, "Secreto", 7);
  }
  const std::string folder = server->Folder().Native();
  for (const char* extension : {".dat", ".idx", ".blb"})
    ASSERT_EQ(::symlink(outside.File(std::string("Fuera") + extension).c_str(),
                        (folder + "/link" + extension).c_str()),
              0);
  // Reads through the outside names and not through the links, so the result does not depend on
  // how the links are treated.
  const auto outsideFiles = [&] {
    std::string all;
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      std::ifstream in(outside.File(std::string("Fuera") + extension), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return std::hash<std::string>{}(all);
  };
  const std::size_t before = outsideFiles();
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  const std::uint32_t cursor = c->CreateCursor(database);
  // The cursor is opened directly and not through Open, as that reads a successful reply, and here
  // a refusal is what counts.
  EXPECT_NE(c->Call(REQUEST_OPENCURSOR, TValues().U32(cursor).Str("link").Bool(false).Bool(false)),
            0);
  ASSERT_EQ(c->Call(REQUEST_CREATESTMT, TValues().U32(database)), 0);
  const auto statement = c->NextAs<std::uint32_t>();
  // One reading statement and three that would change the table, so both directions are covered.
  // The hash at the end shows that the changes did not reach the linked files.
  for (const char* sql : {"SELECT * FROM link", "INSERT INTO link (Name, Value) VALUES ('X', 1)",
                          "DELETE FROM link", "EMPTY TABLE link"}) {
    SCOPED_TRACE(sql);
    EXPECT_NE(RunSql(*c, statement, sql), 0);
  }
  Logout(c);
  EXPECT_EQ(outsideFiles(), before);
}

TEST_F(MaintenanceRequestsTest, EachSessionHasAPrivateFolderOfItsOwnThatOthersCannotReach) {
  auto a = Client();
  auto b = Client();
  auto folderOf = [&](TRequestClient& C) {
    TDataServer& data = server->Server();
    // The list of sessions stays locked while the session is looked up and its folder read, so it
    // cannot be removed in between. The name is copied out before the lock is given back.
    data.LockServerSessions();
    TServerSession* session = data.FindServerSession(C.SessionID);
    // A session that is not found gives an empty name, which the check on folderA then reports.
    const std::string folder = session != nullptr ? session->PrivateFolder() : "";
    data.UnlockServerSessions();
    return folder;
  };
  const std::string folderA = folderOf(*a);
  const std::string folderB = folderOf(*b);
  ASSERT_FALSE(folderA.empty());
  ASSERT_NE(folderA, folderB);
  EXPECT_TRUE(std::filesystem::is_directory(folderA));
  // All permission bits are compared and not just the owner's, so a folder that lets the group or
  // others in fails here.
  EXPECT_EQ(std::filesystem::status(folderA).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  TCursorInfo info;
  const std::uint32_t cursor = Open(*a, a->OpenDatabase(), info);
  auto exportTo = [&](const std::string& File) {
    TValues values;
    values.U32(cursor);
    Position(values, info);
    values.Str(File).U16(',').U16(0).Str("").Str("").U16('.').Bool(false).Bool(false);
    return a->Call(REQUEST_EXPORTTABLE, values);
  };
  EXPECT_EQ(exportTo(folderA + "/propio.txt"), 0);
  EXPECT_TRUE(std::filesystem::exists(folderA + "/propio.txt"));
  // The folder belongs to a live session of the same server, yet the export is refused like one
  // into any foreign place.
  EXPECT_EQ(exportTo(folderB + "/ajeno.txt"), TARVEL_EXPORTERROR);
  EXPECT_FALSE(std::filesystem::exists(folderB + "/ajeno.txt"));
  Logout(a);
  // The folder goes with its session.
  EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(folderA); }));
  EXPECT_TRUE(std::filesystem::exists(folderB));
}

TEST_F(MaintenanceRequestsTest, ASessionsFolderReplacesWhateverAnEarlierOneLeftUnderItsName) {
  // A fixed number, so that sessions made one after another arrive at the same folder name. The
  // sessions are built directly, without a connection.
  const std::uint32_t id = 0x5E55A11D;
  std::string folder;
  {
    // This first session serves to learn the name. It removes its folder when it ends, which
    // leaves the name free for what the loop puts there.
    TServerSession first(&server->Server(), id);
    folder = first.PrivateFolder();
  }
  ASSERT_FALSE(folder.empty());
  ASSERT_FALSE(std::filesystem::exists(folder));
  // A directory and a plain file have to be cleared away differently, so both kinds of leftovers
  // are tried under the name.
  for (const bool leftFolder : {true, false}) {
    SCOPED_TRACE(leftFolder ? "a folder with a file" : "a plain file");
    if (leftFolder) {
      std::filesystem::create_directory(folder);
      std::ofstream(folder + "/viejo.txt") << "x";
    } else {
      std::ofstream(folder) << "x";
    }
    {
      TServerSession session(&server->Server(), id);
      EXPECT_EQ(session.PrivateFolder(), folder);
      EXPECT_TRUE(std::filesystem::is_directory(folder));
      // Empty means that "viejo.txt" is gone, so the old directory was not simply taken over.
      EXPECT_TRUE(std::filesystem::is_empty(folder));
      EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
    }
    // The session removes its folder here too, which also clears the name for the second round.
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
}

TEST_F(MaintenanceRequestsTest, BackupFileNamesStayInsideTheSessionsFolders) {
  const std::string folder = server->Folder().Native();
  // The test folder's parent is shared: a copy left there by an earlier
  // run must not count as one this run let out.
  std::filesystem::remove(folder + "/../copia.bkp");
  testutil::TTableFolder outside;
  ::symlink((outside.Native() + "/robada.bkp").c_str(), (folder + "/enlace.bkp").c_str());
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  auto backup = [&](const std::string& Name) {
    return c->Call(REQUEST_BACKUP, TValues()
                                       .U32(database)
                                       .Str(Name)
                                       .Str("Copia diaria")
                                       .U8(0)
                                       .List({"Clientes"})
                                       .Bool(false)
                                       .Bool(false));
  };
  struct TRow {
    std::string Name;
    bool Allowed;
  };
  const TRow rows[] = {{"copia.bkp", true},         {"../copia.bkp", false},
                       {"/tmp/copia.bkp", false},    {outside.Native() + "/c.bkp", false},
                       {"Clientes.dat", false},      {"Clientes.idx", false},
                       {"enlace.bkp", false}};
  // Making, describing and restoring a backup take the file name in separate requests, so a row
  // sends the same name through all three and expects the same judgement.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const int made = backup(row.Name);
    EXPECT_EQ(made, row.Allowed ? 0 : TARVEL_OSEACCES);
    // The result code and this flag are separate: 0 means the request was carried out, the flag
    // that the backup was made. The failing backup in the next test returns 0 together with false.
    if (row.Allowed) { EXPECT_TRUE(c->NextBool()); }
    const int info = c->Call(REQUEST_BACKUPINFO, TValues().U32(database).Str(row.Name));
    EXPECT_EQ(info, row.Allowed ? 0 : TARVEL_OSEACCES);
    if (row.Allowed) {
      EXPECT_TRUE(c->NextBool());
      EXPECT_EQ(c->NextString(), "Copia diaria");
      c->NextAs<double>();
      // The number of tables goes ahead of their names, so a single name follows.
      EXPECT_EQ(c->NextAs<std::int32_t>(), 1);
      EXPECT_EQ(c->NextString(), "Clientes");
    }
    const int restored = c->Call(
        REQUEST_RESTORE,
        TValues().U32(database).Str(row.Name).List({"Clientes"}).Bool(false).Bool(false));
    EXPECT_EQ(restored, row.Allowed ? 0 : TARVEL_OSEACCES);
    if (row.Allowed) { EXPECT_TRUE(c->NextBool()); }
  }
  EXPECT_TRUE(std::filesystem::exists(folder + "/copia.bkp"));
  EXPECT_FALSE(std::filesystem::exists(outside.File("robada.bkp")));
  EXPECT_FALSE(std::filesystem::exists(outside.File("c.bkp")));
  EXPECT_FALSE(std::filesystem::exists(server->Folder().Native() + "/../copia.bkp"));
  Logout(c);
  // The table was restored from the backup, so the count shows that its 20 records came back once
  // and were not added to those present.
  EXPECT_EQ(LocalRecordCount("Clientes"), kRows);
}

// A link put in place of a backup file after its name was checked (the
// hook runs between the check and the opening) leads nowhere: the backup,
// its information and the restore are refused, and nothing outside the
// session's folders is written or read.
TEST_F(MaintenanceRequestsTest, ALinkPlacedAfterTheCheckIsNotFollowedByBackups) {
  const std::string folder = server->Folder().Native();
  testutil::TTableFolder outside;
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  // Kept for three uses: to make the true backup and for the two rows that write. Its name stays
  // the same, so the hook acts on the same path throughout.
  const TValues backup = TValues()
                             .U32(database)
                             .Str("carrera.bkp")
                             .Str("Copia diaria")
                             .U8(0)
                             .List({"Clientes"})
                             .Bool(false)
                             .Bool(false);
  // A true backup outside, for the reading requests to be led to.
  ASSERT_EQ(c->Call(REQUEST_BACKUP, backup), 0);
  ASSERT_TRUE(c->NextBool());
  // The copy serves as a valid backup outside the folder. If a reading request followed the link
  // it would find something to read and succeed, so a refusal cannot be put down to a damaged
  // file.
  std::filesystem::copy_file(folder + "/carrera.bkp", outside.File("ajena.bkp"));
  std::filesystem::remove(folder + "/carrera.bkp");
  struct TRow {
    const char* Name;
    std::uint16_t Code;
    TValues Values;
    std::string Target;  // where the link leads
  };
  const TRow rows[] = {
      {"backup", REQUEST_BACKUP, backup, outside.File("robada.bkp")},
      {"backup over a file", REQUEST_BACKUP, backup, outside.File("ajena.bkp")},
      {"information", REQUEST_BACKUPINFO, TValues().U32(database).Str("carrera.bkp"),
       outside.File("ajena.bkp")},
      {"restore", REQUEST_RESTORE,
       TValues().U32(database).Str("carrera.bkp").List({"Clientes"}).Bool(false).Bool(false),
       outside.File("ajena.bkp")},
  };
  const auto outsideSize = std::filesystem::file_size(outside.File("ajena.bkp"));
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The hook runs while the client waits in Call, and it holds the row by reference, so it must
    // be taken out again before the next row begins. It replaces the file, if there is one, with a
    // link to this row's target.
    TServerThread::SetFileCheckedHook([&](const std::string& Path) {
      std::filesystem::remove(Path);
      ASSERT_EQ(::symlink(row.Target.c_str(), Path.c_str()), 0);
    });
    EXPECT_EQ(c->Call(row.Code, row.Values), TARVEL_OSEACCES);
    TServerThread::SetFileCheckedHook(nullptr);
    // The link itself has to be still there, so the refused request neither replaced it nor
    // removed it.
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/carrera.bkp"));
    std::filesystem::remove(folder + "/carrera.bkp");
  }
  EXPECT_FALSE(std::filesystem::exists(outside.File("robada.bkp")));
  // A backup written through the link would have emptied or replaced this file, which the size
  // would show.
  EXPECT_EQ(std::filesystem::file_size(outside.File("ajena.bkp")), outsideSize);
  // A backup that fails is removed; a missing one is only missing.
  EXPECT_EQ(c->Call(REQUEST_BACKUP, TValues()
                                        .U32(database)
                                        .Str("fallida.bkp")
                                        .Str("")
                                        .U8(0)
                                        .List({"NoExiste"})
                                        .Bool(false)
                                        .Bool(false)),
            0);
  EXPECT_FALSE(c->NextBool());
  EXPECT_FALSE(std::filesystem::exists(folder + "/fallida.bkp"));
  // For a file that does not exist the request succeeds and says no, unlike the access error that
  // a link or a foreign path gets.
  EXPECT_EQ(c->Call(REQUEST_BACKUPINFO, TValues().U32(database).Str("fallida.bkp")), 0);
  EXPECT_FALSE(c->NextBool());
  Logout(c);
  EXPECT_EQ(LocalRecordCount("Clientes"), kRows);
}

TEST_F(MaintenanceRequestsTest, APasswordAskedByTheServerIsGivenWithAddPasswordBeforeTheAnswer) {
  TCreateTableParams params = ClientesParams();
  // A table with a password makes opening it a matter of rights, and the server asks the client
  // when no fitting password is known.
  params.Encrypted = true;
  params.Password = "clave";
  local->Close(local->Create("Cifrada", params));
  auto c = Client();
  const std::uint32_t database = c->OpenDatabase();
  struct TRow {
    const char* Password;
    bool Answer;
    int Asked;
    int Result;
  };
  // A wrong password is asked for again (answered "none" the second time).
  const TRow rows[] = {{"mala", true, 2, TARVEL_NOTSUFFTABLERIGHTS},
                       {nullptr, false, 1, TARVEL_NOTSUFFTABLERIGHTS},
                       {"clave", true, 1, 0}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Password != nullptr ? row.Password : "none");
    const std::uint32_t cursor = c->CreateCursor(database);
    int code = c->Call(REQUEST_OPENCURSOR, TValues().U32(cursor).Str("Cifrada").Bool(false).Bool(
                                               false));
    int asked = 0;
    // The limit of five ends the loop if the server keeps asking, so the test would fail on the
    // count and not hang.
    while (code == kResultCallback && asked < 5) {
      ASSERT_EQ(c->NextAs<std::uint16_t>(), 0);
      ++asked;
      if (row.Password != nullptr) {
        // A request of its own, sent while the question waits. It only hands over the password;
        // the opening goes on after the answer that follows.
        ASSERT_EQ(c->Call(REQUEST_ADDPASSWORD, TValues().Str(row.Password)), 0);
        EXPECT_EQ(c->Remaining(), 0);
      }
      // Only the first question is answered with the row's answer. With "mala" the server asks
      // again after the first yes, gets a no, and refuses the opening, which makes the two
      // questions of that row.
      code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(row.Answer && asked == 1));
    }
    EXPECT_EQ(asked, row.Asked);
    EXPECT_EQ(code, row.Result);
  }
}

// ---- values per client version -----------------------------------------------------------------

TEST_F(MaintenanceRequestsTest, FilterAndIndexRequestsCarryTheValuesOfTheClientsVersion) {
  struct TRow {
    Currency Version;
    bool SpareFilterByte;   // before 4.11
    bool ExecutionTime;     // from 4.06
    bool IndexDataLost;     // from 4.25
  };
  // The versions stand on both sides of each change: 4.05 and 4.06 for the time, 4.10 and 4.11 for
  // the spare byte, 4.24 and 4.25 for the index flag.
  const TRow rows[] = {{40500, true, false, false},
                       {40600, true, true, false},
                       {41000, true, true, false},
                       {41100, false, true, false},
                       {42400, false, true, false},
                       {42500, false, true, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Version);
    auto c = Client(row.Version);
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info, "Clientes", true);
    TValues add;
    add.U32(cursor).Bool(false);
    // The values are read by place, so a byte sent to a version that does not expect it, or left
    // out for one that does, would turn the rest of the request into something else.
    if (row.SpareFilterByte) add.Bool(true);
    add.Bool(false);
    ASSERT_EQ(c->Call(REQUEST_ADDCALLBACKFILTER, add), 0);
    const auto filter = c->NextAs<std::uint32_t>();
    EXPECT_EQ(c->Remaining(), 0);
    int code = c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(cursor), info).U32(filter));
    while (code == kResultCallback) code = c->Call(REQUEST_CALLBACKRESPONSE, TValues().Bool(true));
    ASSERT_EQ(code, 0);
    if (row.ExecutionTime) { EXPECT_GE(c->NextAs<double>(), 0.0); }
    // The info is taken anew from each reply here, as the next request has to start from the
    // position the cursor has now.
    info = c->NextCursorInfo();
    EXPECT_EQ(c->Remaining(), 0);
    ASSERT_EQ(c->Call(REQUEST_DROPFILTER, Position(TValues().U32(cursor), info).U32(filter)), 0);
    info = c->NextCursorInfo();
    TValues index;
    index.U32(cursor);
    Position(index, info);
    TIndexDefinition byValue = UniqueByValue();
    index.Raw(&byValue, sizeof byValue).Bool(false);
    if (row.IndexDataLost) index.Bool(false);
    ASSERT_EQ(c->Call(REQUEST_ADDSECONDARYINDEX, index), 0);
    info = c->NextCursorInfo();
    EXPECT_EQ(c->Remaining(), 0);
    // The server is the same for all rows, so the index is taken away again; otherwise the next
    // row would add one whose name exists.
    ASSERT_EQ(c->Call(REQUEST_DELETEINDEX, Position(TValues().U32(cursor), info).Str("ByValue")),
              0);
    c->NextCursorInfo();
    Logout(c);
  }
}

TEST_F(MaintenanceRequestsTest, AnExpressionFilterTravelsAsATokenBufferOfTheClientsNumbering) {
  struct TRow {
    Currency Version;
    bool OldNumbering;     // 4.05 and older
    bool SpareFilterByte;  // before 4.11
  };
  const TRow rows[] = {{40500, true, true}, {41000, false, true}, {41100, false, false}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Version);
    // The tree as a client builds it from "Value > 10".
    auto reference = LocalCursor("Clientes");
    // Hides the fixture's session of the same name within the loop. It points to a filter that the
    // reference cursor keeps.
    TFilter* local = nullptr;
    reference->AddFilter(nullptr, "Value > 10", nullptr, false, nullptr, false, false, false, false,
                         local);
    // For a client of 4.05 the tokens are renumbered in place, copied, and then numbered back. The
    // filter is still the local engine's own and has to be in its numbering again when the cursor
    // lets it go.
    if (row.OldNumbering) DowngradeExpTokenTypes(local->FilterTokens());
    std::vector<std::uint8_t> tokens;
    const std::int32_t size = CopyExpTokensToBuffer(local->FilterTokens(), tokens);
    if (row.OldNumbering) UpgradeExpTokenTypes(local->FilterTokens());
    // The copy returns the number of bytes in use. Cutting the buffer to it makes the bytes sent
    // agree with the size sent before them.
    tokens.resize(static_cast<std::size_t>(size));
    // Closed once the tokens are taken (its filter with it), so that the
    // logout below can see the table free again.
    reference.reset();
    auto c = Client(row.Version);
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
    TValues add;
    add.U32(cursor).I32(size).Bytes(tokens).Bool(true).Bool(false);
    // The same extra byte as in a callback filter's request, sent to versions before 4.11.
    if (row.SpareFilterByte) add.Bool(false);
    add.Bool(false);
    ASSERT_EQ(c->Call(REQUEST_ADDEXPRFILTER, add), 0) << c->ErrorText();
    const auto filter = c->NextAs<std::uint32_t>();
    EXPECT_NE(filter, 0u);
    EXPECT_LE(c->NextAs<std::uint8_t>(), 2);
    EXPECT_EQ(c->Remaining(), 0);
    ASSERT_EQ(c->Call(REQUEST_ACTIVATEFILTER, Position(TValues().U32(cursor), info).U32(filter)),
              0);
    if (row.Version >= 40600) c->NextAs<double>();
    // Values 11 to 20 pass, which is 10 of the 20 rows. No question is expected here, as the
    // server evaluates the tokens itself.
    EXPECT_EQ(c->NextCursorInfo().RecordCount, kRows - 10);
    EXPECT_EQ(c->Remaining(), 0);
    Logout(c);
  }
}

TEST_F(MaintenanceRequestsTest, StreamsCarryTheirModeFromVersion417) {
  for (const Currency version : {Currency{41600}, Currency{41700}}) {
    SCOPED_TRACE(version);
    const bool modes = version >= 41700;
    auto c = Client(version);
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
    TValues save;
    save.U32(cursor);
    Position(save, info);
    if (modes) save.U8(0);
    save.Bool(false);
    ASSERT_EQ(c->Call(REQUEST_SAVETOSTREAM, save), 0);
    const auto size = c->NextAs<std::int32_t>();
    const TBytes stream = c->Next();
    EXPECT_EQ(static_cast<std::int32_t>(stream.size()), size);
    info = c->NextCursorInfo();
    EXPECT_EQ(c->Remaining(), 0);
    // Read from the table instead of taken as kRows, because the table is not made anew between
    // the versions: the first round goes from 20 to 40, the second from 40 to 80.
    const std::int32_t before = info.TotalRecordCount;
    TValues load;
    load.U32(cursor);
    Position(load, info);
    load.I32(size).Bytes(stream);
    if (modes) load.U8(0);
    load.Bool(false);
    // From 4.17 on a request to load has two values more than before, the mode and a second flag,
    // and the mode stands between the stream and the flags.
    if (modes) load.Bool(false);
    ASSERT_EQ(c->Call(REQUEST_LOADFROMSTREAM, load), 0);
    EXPECT_EQ(c->NextCursorInfo().TotalRecordCount, before * 2);
    Logout(c);
  }
}

// A change stream whose record 1 was changed meanwhile in the table meets
// a cache error. Its callback carries, to clients of 4.32 and after the
// values every client reads, the memo of the change and the memo of the
// table's record; a client of 4.31 gets the frame as it always was.
TEST_F(MaintenanceRequestsTest, ACacheErrorCarriesTheBlobsOnlyToClientsThatReadThem) {
  // The count is 1 type, 2 records, number, operation and retrying, which makes 6, then 8 texts
  // and the line and column, which makes 16.
  constexpr std::size_t kOldValues = 16;  // type, 2 records, number, operation, retrying, 8 texts, line, column
  std::vector<TBytes> older;
  // The older version must come first, as its values are kept and the newer client's frame is
  // compared with them.
  for (const Currency version : {Currency{43100}, kRemoteEngineVersion}) {
    SCOPED_TRACE(version);
    // Both versions need the same table and the same conflict, or the frames could not be compared
    // byte by byte.
    StartServer({});
    std::vector<std::uint8_t> stream;
    {
      auto table = LocalCursor("Clientes");
      std::vector<std::uint8_t> record(table->RecordSize());
      // Puts the cursor on its first record and reads that record into the shared buffer. It is
      // called again before each change, as the buffer otherwise still holds what the last change
      // left in it.
      auto first = [&](TDataCursor& Cursor) {
        Cursor.SetToBegin();
        ASSERT_EQ(Cursor.GetNextRecord(record.data()), 0);
        ASSERT_EQ(Cursor.GetCurrentRecord(record.data(), true), 0);
      };
      first(*table);
      testutil::SetBlob(*table, record.data(), kNotesField, testutil::Text("vieja"));
      table->ModifyRecord(record.data(), true, true, false);
      // The cached cursor starts from the table as it is now, with the note "vieja". The change
      // made in it is therefore based on that state.
      TDataCursor* cache = table->GetCachedUpdatesCursor();
      first(*cache);
      testutil::SetBlob(*cache, record.data(), kNotesField, testutil::Text("nueva nota"));
      cache->ModifyRecord(record.data(), true, true, false);
      cache->SaveToStream(stream, 2, false);
      first(*table);
      // Changes the table's record after the stream has been saved. The stream's change expects
      // the former Value, and this is what makes loading it run into the conflict.
      testutil::SetValue(*table, record.data(), 999);
      table->ModifyRecord(record.data(), true, true, false);
    }
    auto c = Client(version);
    TCursorInfo info;
    const std::uint32_t cursor = Open(*c, c->OpenDatabase(), info);
    TValues load;
    load.U32(cursor);
    Position(load, info);
    // The mode 2 is the one the stream was saved with above.
    load.I32(static_cast<std::int32_t>(stream.size())).Bytes(stream).U8(2).Bool(false).Bool(true);
    ASSERT_EQ(c->Call(REQUEST_LOADFROMSTREAM, load), kResultCallback);
    // Reads the frame value by value to its end without knowing how many there are, since the
    // number is exactly what differs between the versions.
    std::vector<TBytes> values;
    while (c->Remaining() > 0) values.push_back(c->Next());
    ASSERT_EQ(c->Call(REQUEST_CALLBACKRESPONSE, TValues().U8(3)), 0);  // skip
    c->NextCursorInfo();
    Logout(c);
    ASSERT_GE(values.size(), kOldValues);
    auto number = [&](std::size_t I) {
      std::int64_t n = 0;
      // Copies at most 8 bytes into a zeroed number, so values of 1, 2 or 4 bytes can be read by
      // one function. This relies on the low byte coming first, as on the machines the frames are
      // built for.
      std::memcpy(&n, values[I].data(), std::min<std::size_t>(values[I].size(), 8));
      return n;
    };
    EXPECT_EQ(values[0].size(), 2u);
    EXPECT_EQ(number(0), 8);
    EXPECT_EQ(values[1].size(), static_cast<std::size_t>(LocalCursor("Clientes")->RecordSize()));
    if (version < kRemoteEngineVersion) {
      EXPECT_EQ(values.size(), kOldValues);
      // Kept for the comparison in the second round, which is the one that goes past this branch.
      older = values;
      continue;
    }
    // The values every client reads come first, byte for byte as a 4.31
    // client had them; then one entry per BLOB field.
    ASSERT_EQ(values.size(), kOldValues + 6);
    EXPECT_TRUE(std::equal(older.begin(), older.end(), values.begin()));
    auto text = [&](std::size_t I) { return std::string(values[I].begin(), values[I].end()); };
    const std::vector<std::size_t> widths{values[kOldValues].size(), values[kOldValues + 1].size(),
                                          values[kOldValues + 2].size(), values[kOldValues + 4].size()};
    // The widths are checked apart from the numbers, because number() would read a value of the
    // wrong width just as well. The two texts are left out, as their lengths follow from the
    // values before them.
    EXPECT_EQ(widths, (std::vector<std::size_t>{2, 2, 4, 4}));
    EXPECT_EQ(number(kOldValues), 1);
    EXPECT_EQ(number(kOldValues + 1), kNotesField);
    // The length of "nueva nota", the memo of the change; the 5 further down is that of "vieja",
    // the memo in the table.
    EXPECT_EQ(number(kOldValues + 2), 10);
    EXPECT_EQ(text(kOldValues + 3), "nueva nota");
    EXPECT_EQ(number(kOldValues + 4), 5);
    EXPECT_EQ(text(kOldValues + 5), "vieja");
  }
}

// ---- the reply saved around a callback ---------------------------------------------------------

// A thread that only builds replies: what each finished reply held.
class TReplyProbe : public TBaseThread {
 public:
  // Built without a connection, so a reply can be put together and finished on the test's own
  // thread. The declarations that follow make the packing methods public here so that the test can
  // call them.
  TReplyProbe() : TBaseThread(nullptr) {}
  using TBaseThread::BeginPack;
  using TBaseThread::EndPack;
  using TBaseThread::PackString;
  using TBaseThread::RestoreReply;
  using TBaseThread::SaveReply;
  using TBaseThread::SetResultCode;
  using TBaseThread::ResultCode;
  std::vector<std::uint8_t> LastBody;

 protected:
  void KeepReplyBody(std::span<const std::uint8_t> Body) override {
    // Copied, as the span only refers to bytes that belong to the thread.
    LastBody.assign(Body.begin(), Body.end());
  }
};

// A callback puts its own frame where a half-built reply stands, and callbacks can be nested, so
// the replies set aside have to come back like a stack. The test saves twice, restores twice, and
// checks the result code at each step and the bytes at the end.
TEST(ReplySaving, NestedSavesRestoreInTheReverseOrder) {
  TReplyProbe probe;
  probe.SetResultCode(0);
  probe.BeginPack();
  probe.PackString("outer");
  probe.SaveReply();
  probe.SetResultCode(kResultCallback);
  probe.BeginPack();
  probe.PackString("inner");
  probe.SaveReply();
  probe.SetResultCode(7);
  probe.BeginPack();
  probe.PackString("callback");
  // Drops the frame with "callback" and the code 7 and brings back the one that was saved last,
  // the "inner" one.
  probe.RestoreReply();
  EXPECT_EQ(probe.ResultCode(), kResultCallback);
  probe.RestoreReply();
  EXPECT_EQ(probe.ResultCode(), 0);
  // Added after both restores, so it must continue the outermost reply just behind "outer", as if
  // nothing had been built in between.
  probe.PackString("end");
  probe.EndPack();
  // The expected bytes come from a plain writer that was given just "outer" and "end". Anything
  // kept from the two inner frames would make the bodies differ.
  TFrameWriter expected;
  expected.BeginPack();
  expected.PackString("outer");
  expected.PackString("end");
  const auto body = expected.PlainBody();
  EXPECT_EQ(probe.LastBody, std::vector<std::uint8_t>(body.begin(), body.end()));
}

// ---- stale handles -----------------------------------------------------------------------------

// The handles a session held (cursor, filter, statement, and the BLOB
// requests that go through a cursor) name nothing once their objects are
// gone, nor in any other session: each request is refused with 11308 and
// the table keeps its records.
TEST_F(MaintenanceRequestsTest, StaleHandlesAndHandlesOfOtherSessionsNameNothing) {
  struct THeld {
    std::uint32_t Database = 0, Cursor = 0, Filter = 0, Statement = 0;
    TCursorInfo Info;
  };
  // Opens one object of every kind to be tried and notes the handles. A later step then makes them
  // stale, or another session tries them.
  const auto hold = [&](TRequestClient& C) {
    THeld held;
    const std::uint32_t database = held.Database = C.OpenDatabase();
    held.Cursor = Open(C, database, held.Info);
    EXPECT_EQ(C.Call(REQUEST_ADDCALLBACKFILTER,
                     TValues().U32(held.Cursor).Bool(false).Bool(false)), 0);
    held.Filter = C.NextAs<std::uint32_t>();
    EXPECT_EQ(C.Call(REQUEST_CREATESTMT, TValues().U32(database)), 0);
    held.Statement = C.NextAs<std::uint32_t>();
    return held;
  };
  // Every kind named by User: each must be refused.
  const auto probe = [&](TRequestClient& User, const THeld& Held, std::uint32_t OwnCursor,
                         const TCursorInfo& OwnInfo) {
    EXPECT_EQ(User.Call(REQUEST_EMPTYTABLE, TValues().U32(Held.Cursor)), TARVEL_REMOTEINVREQUEST);
    EXPECT_EQ(User.Call(REQUEST_SETTOBEGIN, TValues().U32(Held.Cursor)), TARVEL_REMOTEINVREQUEST);
    // The 64 zero bytes stand in the record's place. The refusal is expected for the cursor
    // handle, so no real record is needed.
    EXPECT_EQ(User.Call(REQUEST_GETBLOBSIZE, TValues().U32(Held.Cursor).U16(kNotesField)
                                                  .Bytes(TBytes(64)).Bool(false)),
              TARVEL_REMOTEINVREQUEST);
    EXPECT_EQ(User.Call(REQUEST_FREESTMT, TValues().U32(Held.Statement)), TARVEL_REMOTEINVREQUEST);
    EXPECT_EQ(User.Call(REQUEST_FREECURSOR, TValues().U32(Held.Cursor)), TARVEL_REMOTEINVREQUEST);
    if (OwnCursor != 0) {
      TValues own;
      Position(own.U32(OwnCursor), OwnInfo);
      EXPECT_EQ(User.Call(REQUEST_DROPFILTER, own.U32(Held.Filter)), TARVEL_REMOTEINVREQUEST);
    }
    // Emptying the table was among the requests, so the count shows that it took no effect through
    // the stale handle.
    EXPECT_EQ(LocalRecordCount("Clientes"), kRows);
  };

  {
    SCOPED_TRACE("after CLOSEDATADIR");
    auto a = Client();
    const THeld held = hold(*a);
    // Only the database is closed by the request. The cursor, the filter and the statement held on
    // it have to go along with it.
    ASSERT_EQ(a->Call(REQUEST_CLOSEDATADIR, TValues().U32(held.Database)), 0);
    // The handles went with their objects.
    server->Server().LockServerSessions();
    TServerSession* session = server->Server().FindServerSession(a->SessionID);
    // If the session is not found, 99 makes the check for zero handles fail instead of passing by
    // accident.
    const std::size_t left = session != nullptr ? session->Handles().Count() : 99;
    server->Server().UnlockServerSessions();
    EXPECT_EQ(left, 0u);
    TCursorInfo info;
    // The same session opens the database and table again before the old handles are tried, so new
    // objects exist that an old handle could wrongly be taken for.
    const std::uint32_t own = Open(*a, a->OpenDatabase(), info);
    probe(*a, held, own, info);
    Logout(a);
  }
  {
    SCOPED_TRACE("after logout");
    auto a = Client();
    const THeld held = hold(*a);
    // Waits until the session's cursors are gone, so the handles are stale for certain when the
    // second client tries them.
    Logout(a);
    auto b = Client();
    TCursorInfo info;
    const std::uint32_t own = Open(*b, b->OpenDatabase(), info);
    probe(*b, held, own, info);
  }
  {
    SCOPED_TRACE("across two sessions");
    auto a = Client();
    const THeld held = hold(*a);
    auto b = Client();
    TCursorInfo info;
    const std::uint32_t own = Open(*b, b->OpenDatabase(), info);
    // Here the handles are still valid, but in the other session. The refusals show that a handle
    // is looked up in the session that names it.
    probe(*b, held, own, info);
    // A's own handles still work.
    EXPECT_EQ(a->Call(REQUEST_SETTOBEGIN, TValues().U32(held.Cursor)), 0);
  }
}

}  // namespace
}  // namespace tarvel
