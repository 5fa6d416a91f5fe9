// Cursor, record and database requests of the data connection, sent over
// 127.0.0.1 as clients of each version build them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerRequest_testutil.h"
#include "engine/server/ServerSession.h"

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

// Fixture that runs a real server on a folder of its own and looks at the same table files from
// two sides. A TRequestClient sends requests over the connection and reads each reply value by
// value, in order; a local session opened directly on the server's folder supplies the expected
// values and shows what a request really left in the tables. A test that skips or misreads one
// reply value shifts the reads after it, which is why many tests end by checking that Remaining()
// is 0.
class CursorRequestsTest : public ::testing::Test {
 protected:
  // The server comes first because the local session opens the folder it provides. Both tables are
  // created and closed before a cursor opens "Clientes" to fill it; "Otra" stays empty. Value
  // equals the order of insertion, so reading Value from a record tells which one it is. The
  // filling cursor ends with this method, so no local cursor is open when a test begins.
  void SetUp() override {
    server = std::make_unique<TTestDataServer>();
    local = std::make_unique<testutil::TSessionOnFolder>(server->Folder());
    local->Close(local->Create("Clientes", ClientesParams()));
    local->Close(local->Create("Otra", ClientesParams()));
    auto cursor = LocalCursor("Clientes");
    for (std::int32_t i = 1; i <= kRows; ++i) testutil::AppendNameValue(*cursor, Name(i), i);
  }
  // The local session works on the server's folder, so it is released before the server.
  void TearDown() override {
    local.reset();
    server.reset();
  }
  // Adding 100 gives the names used here three digits, so text order and numeric order agree: 7
  // gives "N107", and the rows run from "N101" to "N120". FindAnswersTheRecordOnlyWhenAskedTo
  // relies on this when it expects record number 7 in the name order.
  static std::string Name(std::int32_t I) { return "N" + std::to_string(100 + I); }
  // A cursor of the test's own local session on the server's folder.
  std::unique_ptr<TDataCursor> LocalCursor(const std::string& Table) {
    // Opened through the local session, not through a request, so what it reads is independent of
    // the reply code under test. Each call gives a separate cursor at its opening position, and
    // the caller owns it. The fixture's local session has to outlive it.
    auto cursor = std::make_unique<TDataCursor>(&local->Directory(), false);
    cursor->SetTableName(Table);
    cursor->OpenCursor(false, false);
    return cursor;
  }
  // Connects as a client of the given version and starts its session before returning, so callers
  // can send database requests at once. The version decides which values the replies carry, such
  // as the password in the static block from 41600 on.
  std::unique_ptr<TRequestClient> Client(Currency Version = kRemoteEngineVersion,
                                         const std::string& User = "Admin",
                                         const std::string& Password = "KRSolve") {
    auto client = std::make_unique<TRequestClient>(server->Port(), Version);
    client->Start(User, Password);
    return client;
  }
  // Skips the reply of OPENCURSOR up to and including the cursor info.
  static TCursorInfo SkipOpenReply(TRequestClient& C, bool First, std::int32_t FieldCount,
                                   std::int32_t IndexCount) {
    // The static block comes only with the first cursor a session opens on a table, so the caller
    // has to say which case it is. The count is two flags and the data header (3), the password
    // from 41600 on, the field definitions, the index header (1), the definitions at positions 0
    // to IndexCount, the text index and the BLOB header. With 3 fields and 1 index that is 3 + 1 +
    // 3 + 1 + 2 + 1 + 1 = 12 values, or 11 for an older client.
    if (First) {
      const std::int32_t values = 3 + (C.Version() >= 41600 ? 1 : 0) + FieldCount + 1 +
                                  (IndexCount + 1) + 1 + 1;
      for (std::int32_t i = 0; i < values; ++i) C.Next();
    }
    // The info is kept because its bookmark and its Bof and Eof flags form the position block of
    // the next request. The index position behind it is read as well, so that the reply is used
    // up.
    TCursorInfo info = C.NextCursorInfo();
    C.Next();  // index position
    return info;
  }
  // Position block values for a cursor that is where the client last saw it.
  static TValues& Position(TValues& V, const TCursorInfo& Info) {
    // Appends to V itself and returns the same object, so a call such as Position(append,
    // info).Bytes(record) goes on building append. Info should be the one from the latest reply
    // that counts as shown to the client; an older one sends the server cursor back to that older
    // place.
    return V.Bytes(Info.Bookmark).Bool(Info.Bof).Bool(Info.Eof);
  }
  // The table's record count as the server cursor sees it.
  static std::int32_t TotalOnServer(TRequestClient& C, std::uint32_t Cursor) {
    // Moves the server cursor to the beginning as a side effect, so a position block kept from
    // before no longer says where the cursor is. The total is taken from the info in the reply. A
    // failed call is recorded but does not end the test, since this is an EXPECT.
    EXPECT_EQ(C.Call(REQUEST_SETTOBEGIN, TValues().U32(Cursor)), 0);
    return C.NextCursorInfo().TotalRecordCount;
  }
  // Record bytes carry no layout of their own, so a local cursor on "Clientes" is opened to find
  // the Value field in them. The argument must therefore be a whole record of that table, or of
  // one created with the same parameters.
  std::int32_t ValueOfRecord(const TBytes& Record) {
    auto cursor = LocalCursor("Clientes");
    return testutil::ValueOf(*cursor, Record.data());
  }

  static constexpr std::int32_t kRows = 20;
  std::unique_ptr<TTestDataServer> server;
  std::unique_ptr<testutil::TSessionOnFolder> local;
};

// ---- opening, and the static table info per client version ------------------------------

TEST_F(CursorRequestsTest, TheFirstCursorOfATableGetsTheStaticBlockWithTheValuesOfTheTable) {
  // The expected blocks are read once from the table files through a local cursor and then
  // compared with what a client of each version receives. The reference cursor is never moved, so
  // its record numbers remain those of a freshly opened cursor, which the info checks below depend
  // on.
  auto reference = LocalCursor("Clientes");
  TDataHeader header{};
  std::string password;
  reference->GetDataHeader(header, password);
  TIndexHeader indexHeader{};
  reference->GetIndexHeader(indexHeader);
  TBlobHeader blobHeader{};
  reference->GetBlobHeader(blobHeader);
  // Copies N raw bytes of a structure into the type the replies are read as, so that a definition
  // can be compared byte for byte, unused bytes included.
  auto bytesOf = [](const void* P, std::size_t N) {
    const auto* b = static_cast<const std::uint8_t*>(P);
    return TBytes(b, b + N);
  };
  // Password tells whether the static block for that version holds a password value. The versions
  // on both sides of the change are listed: 41500 without it and 41600 with it.
  struct TRow {
    Currency Version;
    bool Password;
  };
  const TRow rows[] = {{40300, false}, {40500, false}, {40600, false}, {41000, false},
                       {41100, false}, {41500, false}, {41600, true},  {41700, true},
                       {42400, true},  {43200, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Version);
    auto c = Client(row.Version);
    const std::uint32_t db = c->OpenDatabase();
    const std::uint32_t first = c->CreateCursor(db);
    ASSERT_EQ(c->Call(REQUEST_OPENCURSOR, TValues().U32(first).Str("Clientes").Bool(false).Bool(false)), 0);
    EXPECT_FALSE(c->NextBool());  // read-only
    EXPECT_FALSE(c->NextBool());  // marked read-only
    const TBytes gotHeader = c->Next();
    EXPECT_EQ(gotHeader.size(), 512u);
    // The update stamps may move between the two reads; the layout and
    // field count may not.
    TDataHeader wire{};
    // The size check above is an EXPECT and lets the test go on after a mismatch, so the copy is
    // limited to the bytes that arrived and to 512.
    std::memcpy(&wire, gotHeader.data(), std::min<std::size_t>(gotHeader.size(), 512));
    EXPECT_EQ(int{wire.FieldCount}, int{header.FieldCount});
    EXPECT_EQ(int{wire.BlobFieldCount}, int{header.BlobFieldCount});
    // The value is part of the block even though this table was created without a password. Left
    // unread, it would be taken for the first field definition and shift the checks below by one.
    if (row.Password) {
      EXPECT_EQ(c->NextString(), "");
    }
    // Field positions start at 1, so the loop runs up to and including FieldCount. Each definition
    // is a 768-byte value of its own, compared whole with the local one.
    for (int i = 1; i <= int{header.FieldCount}; ++i)
      EXPECT_EQ(c->Next(), bytesOf(reference->GetPhysicalFieldDefinitionByPos(static_cast<std::uint16_t>(i)), 768)) << i;
    EXPECT_EQ(c->Next().size(), 512u);  // index header
    // IndexCount does not count the entry at position 0, so the bound is inclusive: with one
    // index, positions 0 and 1 are sent. The text index has its own position, kTextIndexPos, and
    // follows as a separate value.
    for (std::uint8_t i = 0; i <= indexHeader.IndexCount; ++i)
      EXPECT_EQ(c->Next(), bytesOf(&reference->GetIndexDefinition(i), 768)) << int(i);
    EXPECT_EQ(c->Next(), bytesOf(&reference->GetIndexDefinition(kTextIndexPos), 768));
    EXPECT_EQ(c->Next(), bytesOf(&blobHeader, 512));
    const TCursorInfo info = c->NextCursorInfo();
    EXPECT_FALSE(c->LastSizeMismatch);
    // Both cursors have just been opened on the same unchanged table, so even the physical
    // position and the update stamp have to agree. Bof is true and Eof false because the table has
    // rows and the cursor stands before the first read.
    EXPECT_EQ(info.RecordNumber, reference->RecordNumber());
    EXPECT_EQ(info.PhysicalRecordNumber, reference->PhysicalRecordNumber());
    EXPECT_EQ(info.RecordCount, kRows);
    EXPECT_EQ(info.TotalRecordCount, kRows);
    EXPECT_EQ(info.PhysicalRecordsUsed, kRows);
    EXPECT_EQ(info.LastUpdated, reference->LastUpdated());
    EXPECT_EQ(info.Bookmark.size(), reference->BookmarkSize());
    EXPECT_TRUE(info.Bof);
    EXPECT_FALSE(info.Eof);
    EXPECT_EQ(c->NextAs<std::uint8_t>(), reference->IndexPos());
    EXPECT_EQ(c->Remaining(), 0);

    // The second cursor of the table in this session: no static block.
    const std::uint32_t second = c->CreateCursor(db);
    ASSERT_EQ(c->Call(REQUEST_OPENCURSOR, TValues().U32(second).Str("Clientes").Bool(false).Bool(false)), 0);
    // With no static block, the cursor info is the first value of the reply and the index position
    // the last. Had the block been sent again, NextCursorInfo would be reading from the two flags
    // and the header.
    const TCursorInfo again = c->NextCursorInfo();
    EXPECT_EQ(again.RecordCount, kRows);
    c->Next();
    EXPECT_EQ(c->Remaining(), 0);
  }
}

// First checks the read-only flag of the open reply for a user with and one without a write right,
// then sends the write requests as the reading user. The requests are complete and name a live
// cursor, so the refusal comes from the rights. The table is read locally at the end to show that
// none of them had an effect.
TEST_F(CursorRequestsTest, AUserWithReadOnlySeesTheTableReadOnlyAndMayNotWrite) {
  server->AddUser("Lector", "uno", testing::kRightRead);
  server->AddUser("Escritor", "dos", testing::kRightRead | testing::kRightInsert);
  struct TRow {
    const char* User;
    const char* Password;
    bool ReadOnly;
  };
  // The insert right alone is enough for the table not to be reported as read-only. The second
  // flag, marked read-only, concerns the table and stays false for both users.
  for (const TRow& row : {TRow{"Lector", "uno", true}, TRow{"Escritor", "dos", false}}) {
    SCOPED_TRACE(row.User);
    auto c = Client(kRemoteEngineVersion, row.User, row.Password);
    const std::uint32_t db = c->OpenDatabase();
    c->OpenTable(db, "Clientes");
    EXPECT_EQ(c->NextBool(), row.ReadOnly);
    EXPECT_FALSE(c->NextBool());
  }
  auto c = Client(kRemoteEngineVersion, "Lector", "uno");
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  // From here on this cursor hides the fixture member of the same name. LocalCursor itself still
  // uses the member, the local session.
  auto local = LocalCursor("Clientes");
  TBytes record(local->RecordSize());
  local->InitRecord(record.data());
  TValues append;
  // An append request is the handle, the position block, the record, a flag and the number of BLOB
  // buffers that follow, here 0. The modify request below has one flag more, and the delete
  // request ends after its single flag with no BLOB list.
  append.U32(cursor);
  Position(append, info).Bytes(record).Bool(false).I32(0);
  EXPECT_EQ(c->Call(REQUEST_APPENDRECORD, append), TARVEL_REMOTENOTAUTH);
  TValues modify;
  modify.U32(cursor);
  Position(modify, info).Bytes(record).Bool(true).Bool(false).I32(0);
  EXPECT_EQ(c->Call(REQUEST_MODIFYRECORD, modify), TARVEL_REMOTENOTAUTH);
  TValues remove;
  remove.U32(cursor);
  Position(remove, info).Bytes(record).Bool(false);
  EXPECT_EQ(c->Call(REQUEST_DELETERECORD, remove), TARVEL_REMOTENOTAUTH);
  // The block requests write under the same rights.
  ASSERT_EQ(c->Call(REQUEST_READFIRSTRECORDBLOCK, TValues().U32(cursor).I32(kRows)), 0);
  c->Next();
  c->NextCursorInfo();
  // The number of records read is needed again as the count of the delete request, whose two byte
  // values must hold that many records and bookmarks. The ASSERT on it also keeps the slices taken
  // further down inside the buffers.
  const auto read = c->NextAs<std::int32_t>();
  ASSERT_EQ(read, kRows);
  const TBytes records = c->Next();
  const TBytes bookmarks = c->Next();
  EXPECT_EQ(c->Call(REQUEST_DELETERECORDBLOCK,
                    TValues().U32(cursor).I32(read).Bytes(records).Bytes(bookmarks)),
            TARVEL_REMOTENOTAUTH);
  // Builds the slots of a field-value list: one flag byte followed by the field's data. That is 1
  // + DataSize bytes for the name, 1 + 4 for the integer and 1 + 8 for the memo. The integer is
  // flagged as set but left at 0, a Value no row of the table has, so a record written from this
  // block could be recognised.
  TBytes name(1 + local->GetFieldDefinitionByPos(1)->DataSize, 0);
  name[0] = 1;
  std::memcpy(name.data() + 1, "Bloque", 6);
  TBytes value(5, 0);
  value[0] = 1;
  TBytes memo(9, 0);
  // Adding and updating take the same values: one record, its bookmark, the slots and the memo's
  // bytes. Record and bookmark are cut from the first entry of the block read above, so an update
  // that went through would hit an existing row.
  for (const std::uint16_t code : {REQUEST_ADDRECORDBLOCK, REQUEST_UPDATERECORDBLOCK}) {
    SCOPED_TRACE(code);
    TValues block;
    block.U32(cursor).Bytes(TBytes(records.begin(), records.begin() + local->RecordSize()));
    block.Bytes(TBytes(bookmarks.begin(), bookmarks.begin() + info.Bookmark.size()));
    block.Bytes(name).Bytes(value).Bytes(memo).Str("");
    EXPECT_EQ(c->Call(code, block), TARVEL_REMOTENOTAUTH);
  }
  // The cursor was opened before the requests, so it is refreshed before its count is used. The
  // count shows that no row was added or deleted; an update would leave it unchanged, which is why
  // the rows are searched for Value 0 as well.
  local->Refresh();
  EXPECT_EQ(local->TotalRecordCount(), kRows);
  local->SetToBegin();
  std::int32_t blank = 0;  // the block's records carry Value 0
  while (local->GetNextRecord(record.data()) == 0)
    if (testutil::ValueOf(*local, record.data()) == 0) ++blank;
  EXPECT_EQ(blank, 0);
}

// ---- handles --------------------------------------------------------------------------------

TEST_F(CursorRequestsTest, HandlesThatNameNoLiveCursorOfThisSessionGive11308) {
  // Two sessions are open at the same time so that a handle that is live in one can be tried in
  // the other. The cursor on "Otra" is freed before the table of cases is built, which makes its
  // handle one that used to be valid.
  auto a = Client();
  auto b = Client();
  const std::uint32_t dbA = a->OpenDatabase();
  const std::uint32_t cursorA = a->OpenTable(dbA, "Clientes");
  const std::uint32_t freed = a->OpenTable(dbA, "Otra");
  ASSERT_EQ(a->Call(REQUEST_FREECURSOR, TValues().U32(freed)), 0);
  // B's own table holds only its database, so A's cursor handle names
  // nothing there.
  b->OpenDatabase();
  struct TRow {
    const char* Name;
    TRequestClient* Client;
    std::uint32_t Handle;
  };
  const TRow rows[] = {
      {"freed cursor", a.get(), freed},
      {"cursor of another session", b.get(), cursorA},
      {"database handle as a cursor", a.get(), dbA},
      {"zero", a.get(), 0},
      {"never given", a.get(), 0x7fff1234},
  };
  // Both a request that uses the cursor and the one that frees it are tried, since each has to
  // look the handle up. A database handle fails too: the lookup goes by kind as well as by number.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Client->Call(REQUEST_SETTOBEGIN, TValues().U32(row.Handle)),
              TARVEL_REMOTEINVREQUEST);
    EXPECT_EQ(row.Client->Call(REQUEST_FREECURSOR, TValues().U32(row.Handle)),
              TARVEL_REMOTEINVREQUEST);
  }
  // A cursor never opened has no table to work on.
  const std::uint32_t closed = a->CreateCursor(dbA);
  // These requests carry the handle and nothing else, although several of them, GETNEXTRECORD for
  // one, take more values. The expected code is that of an invalid request, not TARVEL_UNCOMPRESS,
  // so the cursor's closed state has to be noticed before the remaining values are read.
  for (const std::uint16_t code :
       {REQUEST_SETTOBEGIN, REQUEST_SETTOEND, REQUEST_FLUSHBUFFERS, REQUEST_FLUSHOSBUFFERS,
        REQUEST_LOCKTABLE, REQUEST_UNLOCKTABLE, REQUEST_GETNEXTRECORD, REQUEST_CANCELRECORD,
        REQUEST_READFIRSTRECORDBLOCK, REQUEST_ADDRECORDBLOCK, REQUEST_LOCKSEMAPHORE}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(a->Call(code, TValues().U32(closed)), TARVEL_REMOTEINVREQUEST);
  }
  // Two requests do accept a cursor that was never opened: closing it succeeds without doing
  // anything, and its table size is 0.
  EXPECT_EQ(a->Call(REQUEST_CLOSECURSOR, TValues().U32(closed)), 0);
  EXPECT_EQ(a->Call(REQUEST_TABLESIZE, TValues().U32(closed)), 0);
  EXPECT_EQ(a->NextAs<std::int64_t>(), 0);
  // A cursor whose database was closed went with it.
  ASSERT_EQ(a->Call(REQUEST_CLOSEDATADIR, TValues().U32(dbA)), 0);
  EXPECT_EQ(a->Call(REQUEST_SETTOBEGIN, TValues().U32(cursorA)), TARVEL_REMOTEINVREQUEST);
  // The source cursor of SETTOCURSOR is checked like the cursor itself.
  const std::uint32_t db = a->OpenDatabase();
  // The database was closed above and its cursors with it, so this is again the session's first
  // cursor on the table and the static block is sent once more.
  const std::uint32_t cursor = a->OpenTable(db, "Clientes");
  const TCursorInfo info = SkipOpenReply(*a, true, 3, 1);
  TValues toCursor;
  // The request holds the cursor with its position block, then the source with its own. Everything
  // but the source handle is valid, so the error can only come from that one.
  toCursor.U32(cursor);
  Position(toCursor, info).U32(freed);
  Position(toCursor, info);
  EXPECT_EQ(a->Call(REQUEST_SETTOCURSOR, toCursor), TARVEL_REMOTEINVREQUEST);
}

// A statement's result and source cursors are freed with their statement:
// FREECURSOR on one of them would free it twice.
TEST_F(CursorRequestsTest, FreeCursorLeavesTheCursorsOfStatementsAlone) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  // The two marks are tried one at a time, on a new cursor each, because either of them alone has
  // to be enough to refuse the request.
  for (const bool result : {true, false}) {
    SCOPED_TRACE(result ? "result cursor" : "source cursor");
    const std::uint32_t cursor = c->OpenTable(db, "Clientes");
    {
      // The test reaches into the server's own objects from its own thread, so it holds the
      // session lock while it finds the cursor and marks it. The lookup asks for a handle of kind
      // Cursor, which is what makes the cast fit.
      server->Server().LockServerSessions();
      TServerSession* session = server->Server().FindServerSession(c->SessionID);
      auto* object = session != nullptr ? static_cast<TDataCursor*>(
                                              session->Handles().Find(cursor, THandleKind::Cursor))
                                        : nullptr;
      if (object != nullptr) {
        if (result) object->SetResultSet(true);
        else object->SetSourceTable(true);
      }
      // Unlocked before the ASSERT, because a failed ASSERT returns from the test at once and
      // would leave the server's sessions locked.
      server->Server().UnlockServerSessions();
      ASSERT_NE(object, nullptr);
    }
    // After the refusal, the same handle still has to work; that shows that the cursor was left
    // alive and not freed behind an error code.
    EXPECT_EQ(c->Call(REQUEST_FREECURSOR, TValues().U32(cursor)), TARVEL_REMOTEINVREQUEST);
    EXPECT_EQ(c->Call(REQUEST_SETTOBEGIN, TValues().U32(cursor)), 0);
  }
}

// ---- reply layouts ------------------------------------------------------------------------

// Widths in a reply layout: a fixed width, or one of these.
constexpr int kAnyWidth = -1;  // a text or a list
// The markers are negative so that they cannot be mistaken for a width in bytes, 0 included.
constexpr int kInfo = -2;      // a whole cursor info block
// N records or N bookmarks of the cursor's sizes.
constexpr int Records(int N) { return -100 - N; }
// Widths that depend on the table are encoded by count: Records(2) is -102 and Bookmarks(3) is
// -1003. The test gets the count back by subtracting from the zero entry: -100 - (-102) = 2.
// Values down to -999 mean records and those from -1000 down mean bookmarks, so a record count has
// to stay below 900.
constexpr int Bookmarks(int N) { return -1000 - N; }
constexpr int kRecord = Records(1);

// Every cursor request's reply, value by value, for the oldest and the
// newest client (these layouts do not change with the version).
TEST_F(CursorRequestsTest, EachRequestRepliesTheValuesOfItsLayout) {
  for (const Currency version : {Currency{40300}, kRemoteEngineVersion}) {
    SCOPED_TRACE(version);
    auto c = Client(version);
    const std::uint32_t db = c->OpenDatabase();
    // Two cursors are needed because "set to cursor" takes a source. The first open brings the
    // static block, the second does not, hence the different arguments to SkipOpenReply.
    const std::uint32_t source = c->OpenTable(db, "Clientes");
    const TCursorInfo start = SkipOpenReply(*c, true, 3, 1);
    const std::uint32_t cursor = c->OpenTable(db, "Clientes");
    SkipOpenReply(*c, false, 3, 1);
    auto local = LocalCursor("Clientes");
    const int recordSize = local->RecordSize();
    const int bookmarkSize = static_cast<int>(start.Bookmark.size());
    // A zero-filled record of the right width. The requests that use it do not ask for a lock, so
    // its contents are not compared with the stored record; just the width has to match.
    const TBytes record(static_cast<std::size_t>(recordSize));
    const TBytes bookmark(start.Bookmark);
    // The position block of a cursor on record 5 of the primary order.
    ASSERT_EQ(c->Call(REQUEST_SETTORECNO, TValues().U32(source).I32(5)), 0);
    // The info of the source cursor on record 5 serves for both cursors, since they stand on the
    // same record of the same order. Record 5 has enough neighbours for the requests below that
    // read two records back or ahead.
    const TCursorInfo on5 = c->NextCursorInfo();
    ASSERT_EQ(c->Call(REQUEST_SETTORECNO, TValues().U32(cursor).I32(5)), 0);
    // Unlike Position, this takes and returns a copy, so calls can be nested. For "set to cursor"
    // the inner call adds the cursor's block, U32 adds the source handle and the outer call adds
    // the source's block.
    auto pos = [&](TValues V) { return V.Bytes(on5.Bookmark).Bool(false).Bool(false); };
    // Field lists travel as a fixed array of 128 two-byte entries, 256 bytes in all, whatever the
    // number of fields in use. The count sent before it is 1, so the entry that matters is the
    // first, field 2.
    std::array<std::uint16_t, 128> fields{};
    fields[0] = 2;
    struct TRow {
      const char* Name;
      std::uint16_t Code;
      TValues Values;
      std::vector<int> Layout;
    };
    // The rows run in order on one cursor, and some need the row before: unlock follows lock,
    // "next block" and "prior block" continue from the block read last, and commit ends the
    // transaction just started. "close" comes after the rows that use the open cursor; those
    // behind it work on the database handle. The block counts are small enough to be filled from
    // 20 rows, otherwise the replies would be shorter. Only the request of "start transaction"
    // varies with the version, by its table count.
    const TRow rows[] = {
        {"set to begin", REQUEST_SETTOBEGIN, TValues().U32(cursor), {kInfo}},
        {"set to end", REQUEST_SETTOEND, TValues().U32(cursor), {kInfo}},
        {"set to record number", REQUEST_SETTORECNO, TValues().U32(cursor).I32(5), {kInfo}},
        {"set to cursor", REQUEST_SETTOCURSOR,
         pos(pos(TValues().U32(cursor)).U32(source)), {kInfo}},
        {"refresh", REQUEST_REFRESH, pos(TValues().U32(cursor)), {kInfo}},
        {"set to bookmark", REQUEST_SETTOBOOKMARK,
         TValues().U32(cursor).Bytes(on5.Bookmark).Bool(false).Bool(false), {1, kInfo}},
        {"get current record", REQUEST_GETCURRECORD,
         pos(TValues().U32(cursor)).Bytes(record).Bool(false), {2, kInfo, kRecord}},
        {"clone current record", REQUEST_CLONECURRECORD, pos(TValues().U32(cursor)),
         {2, kInfo, kRecord}},
        {"next record", REQUEST_GETNEXTRECORD, pos(TValues().U32(cursor)).I32(1),
         {2, kInfo, kRecord}},
        {"prior records", REQUEST_GETPRIORRECORD, pos(TValues().U32(cursor)).I32(2),
         {2, kInfo, kRecord, 2, kInfo, kRecord}},
        {"locate with record", REQUEST_LOCATE,
         pos(TValues().U32(cursor)).U16(1).Raw(fields.data(), 256).Bytes(record).Bool(false)
             .U16(0).Bool(true),
         {1, kInfo, kRecord}},
        {"locate without record", REQUEST_LOCATE,
         pos(TValues().U32(cursor)).U16(1).Raw(fields.data(), 256).Bytes(record).Bool(false)
             .U16(0).Bool(false),
         {1, kInfo}},
        {"reset range", REQUEST_RESETRANGE, pos(TValues().U32(cursor)), {kInfo}},
        {"cancel record", REQUEST_CANCELRECORD, TValues().U32(cursor), {}},
        {"flush buffers", REQUEST_FLUSHBUFFERS,
         TValues().U32(cursor).Bool(true).Bool(true).Bool(true).Bool(true).Bool(true), {}},
        {"flush OS buffers", REQUEST_FLUSHOSBUFFERS, TValues().U32(cursor), {}},
        {"lock table", REQUEST_LOCKTABLE, TValues().U32(cursor), {kInfo}},
        {"unlock table", REQUEST_UNLOCKTABLE, TValues().U32(cursor), {}},
        {"lock semaphore", REQUEST_LOCKSEMAPHORE, TValues().U32(cursor).I32(3), {1}},
        {"unlock semaphore", REQUEST_UNLOCKSEMAPHORE, TValues().U32(cursor).I32(3), {1}},
        {"data header", REQUEST_GETDATAHEADER, TValues().U32(cursor).Str("Clientes"),
         {512, 0}},
        {"table size", REQUEST_TABLESIZE, TValues().U32(cursor), {8}},
        {"first block", REQUEST_READFIRSTRECORDBLOCK, TValues().U32(cursor).I32(2),
         {2, kInfo, 4, Records(2), Bookmarks(2)}},
        {"next block", REQUEST_READNEXTRECORDBLOCK, TValues().U32(cursor).I32(2),
         {2, kInfo, 4, Records(2), Bookmarks(2)}},
        {"prior block", REQUEST_READPRIORRECORDBLOCK, TValues().U32(cursor).I32(1),
         {2, kInfo, 4, Records(1), Bookmarks(1)}},
        {"last block", REQUEST_READLASTRECORDBLOCK, TValues().U32(cursor).I32(3),
         {2, kInfo, 4, Records(3), Bookmarks(3)}},
        {"absolute block", REQUEST_READABSOLUTERECORDBLOCK, TValues().U32(cursor).I32(4).I32(2),
         {2, kInfo, 4, Records(2), Bookmarks(2)}},
        {"bookmark block", REQUEST_READBOOKMARKRECORDBLOCK,
         TValues().U32(cursor).I32(0).Bytes(on5.Bookmark).Bool(false).I32(2),
         {2, kInfo, 4, Records(2), Bookmarks(2)}},
        {"refresh block", REQUEST_REFRESHRECORDBLOCK,
         TValues().U32(cursor).I32(1).Bytes(record).Bytes(on5.Bookmark),
         {kInfo, Records(1), Bookmarks(1)}},
        {"delete block of none", REQUEST_DELETERECORDBLOCK, TValues().U32(cursor).I32(0).Raw("", 0).Raw("", 0),
         {kInfo, 4, 0}},
        {"close", REQUEST_CLOSECURSOR, TValues().U32(cursor), {}},
        {"create", REQUEST_CREATECURSOR, TValues().U32(db), {4}},
        {"table exists", REQUEST_TABLEEXISTS, TValues().U32(db).Str("Clientes"), {1}},
        {"start transaction", REQUEST_STARTTRANS,
         version >= 40600 ? TValues().U32(db).I32(0) : TValues().U32(db), {}},
        {"commit", REQUEST_COMMITTRANS, TValues().U32(db).Bool(true).Bool(false), {}},
        {"table names", REQUEST_GETTABLENAMES, TValues().U32(db), {4, kAnyWidth, kAnyWidth}},
    };
    for (const TRow& row : rows) {
      SCOPED_TRACE(row.Name);
      ASSERT_EQ(c->Call(row.Code, row.Values), 0) << c->ErrorText();
      std::vector<int> expected, got;
      // Turns the short layout into the width of every single value. "prior records", for
      // instance, becomes twice a 2, the ten widths of a cursor info and a record, 24 values in
      // all.
      for (int width : row.Layout) {
        if (width == kInfo) {
          for (int w : {4, 4, 4, 4, 4, 8, 4, bookmarkSize, 1, 1}) expected.push_back(w);
        } else if (width <= Bookmarks(0)) {
          // Bookmarks are tested before records because their markers lie below those of the
          // records and would satisfy that condition too.
          expected.push_back((Bookmarks(0) - width) * bookmarkSize);
        } else if (width <= Records(0)) {
          expected.push_back((Records(0) - width) * recordSize);
        } else {
          expected.push_back(width);
        }
      }
      while (c->Remaining() > 0) got.push_back(static_cast<int>(c->Next().size()));
      // Where the layout allows any width, the received one is overwritten with the marker, so the
      // comparison ignores its size but still demands that the value exists. Both sizes limit the
      // loop; a reply with too few or too many values is then caught by the comparison of the
      // whole lists.
      for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i)
        if (expected[i] == kAnyWidth) got[i] = kAnyWidth;
      EXPECT_EQ(got, expected);
    }
  }
}

// ---- reading -----------------------------------------------------------------------------------

TEST_F(CursorRequestsTest, ReadAheadStopsAtTheEndAndTheNextPositionBlockPutsTheCursorBack) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  // Read all but three records one at a time.
  TBytes record;
  // Each turn sends back the info of the previous reply, as a client that shows one record at a
  // time would. The first block says Bof, so the first read gives record 1, and after 17 turns the
  // cursor is on record 17.
  for (std::int32_t i = 1; i <= kRows - 3; ++i) {
    TValues next;
    next.U32(cursor);
    Position(next, info).I32(1);
    ASSERT_EQ(c->Call(REQUEST_GETNEXTRECORD, next), 0);
    ASSERT_EQ(c->NextAs<std::uint16_t>(), 0);
    info = c->NextCursorInfo();
    record = c->Next();
    ASSERT_EQ(c->Remaining(), 0);
  }
  EXPECT_EQ(ValueOfRecord(record), kRows - 3);
  // A copy of the position the client is showing. The read-ahead below moves the server cursor to
  // the end, and this copy is later used to bring it back.
  const TCursorInfo shown = info;
  TValues ahead;
  ahead.U32(cursor);
  // Ten records are asked for but three are left. The reply holds an entry for records 18, 19 and
  // 20 and a fourth that reports the end, and then stops instead of repeating the end for the
  // other six.
  Position(ahead, shown).I32(10);
  ASSERT_EQ(c->Call(REQUEST_GETNEXTRECORD, ahead), 0);
  for (std::int32_t i = kRows - 2; i <= kRows; ++i) {
    EXPECT_EQ(c->NextAs<std::uint16_t>(), 0);
    c->NextCursorInfo();
    EXPECT_EQ(ValueOfRecord(c->Next()), i);
  }
  // The end is the result of one entry, not of the request, whose own code was 0. That entry still
  // carries an info and a record value, so the record has to be read before Remaining() can be 0.
  EXPECT_EQ(c->NextAs<std::uint16_t>(), TARVEL_EOF);
  EXPECT_TRUE(c->NextCursorInfo().Eof);
  c->Next();
  EXPECT_EQ(c->Remaining(), 0);
  // The client still shows record kRows - 3: its position block puts the
  // server cursor back there.
  TValues current;
  // No lock is asked for, so the record sent here may be zeros of the right width. The position
  // block is what decides which record comes back.
  current.U32(cursor);
  Position(current, shown).Bytes(TBytes(record.size())).Bool(false);
  ASSERT_EQ(c->Call(REQUEST_GETCURRECORD, current), 0);
  EXPECT_EQ(c->NextAs<std::uint16_t>(), 0);
  c->NextCursorInfo();
  EXPECT_EQ(ValueOfRecord(c->Next()), kRows - 3);
  // No records asked for: an empty reply.
  TValues none;
  none.U32(cursor);
  Position(none, shown).I32(0);
  ASSERT_EQ(c->Call(REQUEST_GETNEXTRECORD, none), 0);
  EXPECT_EQ(c->Remaining(), 0);
}

TEST_F(CursorRequestsTest, RecordBlocksAnswerTheRecordsActuallyRead) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  const std::size_t bookmarkSize = info.Bookmark.size();
  struct TRow {
    const char* Name;
    std::uint16_t Code;
    TValues Values;
    std::int32_t Count;
    std::int32_t FirstValue;
  };
  // The rows depend on their order. "next 5" starts at 6 because "first 5" has just read 1 to 5,
  // and "prior 3" starts at 14 because "last 4" began at 17. The first row asks for more than the
  // table has and gets the 20 there are. FirstValue also shows that blocks read backwards are
  // still sent in ascending order.
  const TRow rows[] = {
      {"first 50 of 20", REQUEST_READFIRSTRECORDBLOCK, TValues().U32(cursor).I32(50), 20, 1},
      {"first 5", REQUEST_READFIRSTRECORDBLOCK, TValues().U32(cursor).I32(5), 5, 1},
      {"next 5", REQUEST_READNEXTRECORDBLOCK, TValues().U32(cursor).I32(5), 5, 6},
      {"last 4", REQUEST_READLASTRECORDBLOCK, TValues().U32(cursor).I32(4), 4, 17},
      {"prior 3", REQUEST_READPRIORRECORDBLOCK, TValues().U32(cursor).I32(3), 3, 14},
      {"absolute at 10", REQUEST_READABSOLUTERECORDBLOCK, TValues().U32(cursor).I32(10).I32(2), 2,
       10},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    ASSERT_EQ(c->Call(row.Code, row.Values), 0);
    c->Next();  // result
    c->NextCursorInfo();
    const auto count = c->NextAs<std::int32_t>();
    EXPECT_EQ(count, row.Count);
    const TBytes records = c->Next();
    const TBytes bookmarks = c->Next();
    EXPECT_EQ(c->Remaining(), 0);
    auto local = LocalCursor("Clientes");
    // The records arrive as one value with no separators, so its size has to be count times the
    // record size. The ASSERT ends the test before the slice below could reach past a shorter
    // buffer.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(count) * local->RecordSize());
    EXPECT_EQ(bookmarks.size(), static_cast<std::size_t>(count) * bookmarkSize);
    if (count > 0) {
      EXPECT_EQ(ValueOfRecord(TBytes(records.begin(), records.begin() + local->RecordSize())),
                row.FirstValue);
    }
  }
  // Counts that cannot fit a frame are refused before anything is made.
  EXPECT_EQ(c->Call(REQUEST_READFIRSTRECORDBLOCK, TValues().U32(cursor).I32(-1)),
            TARVEL_UNCOMPRESS);
  EXPECT_EQ(c->Call(REQUEST_READFIRSTRECORDBLOCK, TValues().U32(cursor).I32(0x7fffffff)),
            TARVEL_UNCOMPRESS);
}

TEST_F(CursorRequestsTest, FindAnswersTheRecordOnlyWhenAskedTo) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  TValues index;
  // The index is changed on both sides, on the server cursor by request and on the local cursor
  // directly, so that the key built locally has the layout and size the server cursor expects.
  index.U32(cursor);
  Position(index, info).Str("ByName");
  ASSERT_EQ(c->Call(REQUEST_SETINDEXNAME, index), 0);
  // The old info belongs to the primary order. The searches below have to send a position in the
  // new one, so it is replaced by the info of this reply.
  info = c->NextCursorInfo();
  auto local = LocalCursor("Clientes");
  local->SetIndexName("ByName");
  std::array<std::uint8_t, kMaxKeyBufferSize> key{};
  testutil::NameKey(*local, Name(7), key.data());
  // The buffer has room for the largest key, but the server takes a key of exactly the width of
  // the active index, so only the first KeySize() bytes are sent.
  const TBytes keyBytes(key.begin(), key.begin() + local->KeySize());
  // Both rounds send the same position block, so the second starts from the same place although
  // the first has moved the server cursor. The last flag adds a record value to the reply; without
  // it the reply ends after the info.
  for (const bool returnRecord : {false, true}) {
    SCOPED_TRACE(returnRecord);
    TValues find;
    find.U32(cursor);
    Position(find, info).Bytes(keyBytes).I32(1).Bool(false).U16(0).Bool(returnRecord);
    ASSERT_EQ(c->Call(REQUEST_FIND, find), 0);
    EXPECT_TRUE(c->NextBool());
    const TCursorInfo found = c->NextCursorInfo();
    EXPECT_EQ(found.RecordNumber, 7);
    if (returnRecord) {
      EXPECT_EQ(ValueOfRecord(c->Next()), 7);
    }
    EXPECT_EQ(c->Remaining(), 0);
  }
}

// A record, bookmark or key of another width than the cursor's is refused.
TEST_F(CursorRequestsTest, FixedWidthValuesMustHaveTheirWidth) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  auto local = LocalCursor("Clientes");
  const TBytes record(local->RecordSize());
  // The wrong widths are one byte below and one byte above the right one, the closest cases on
  // either side.
  TBytes shortRecord(record.size() - 1), longRecord(record.size() + 1);
  TBytes shortBookmark(info.Bookmark.begin(), info.Bookmark.end() - 1);
  TBytes longBookmark = info.Bookmark;
  longBookmark.push_back(0);
  struct TRow {
    const char* Name;
    std::uint16_t Code;
    TValues Values;
  };
  // Handle and order of values are right in these rows and one width is wrong in each. "short
  // flag" sends a flag of no bytes, and the last row a two-byte number where four are expected.
  // The shared result tells a malformed value apart from a bad handle, which gives
  // TARVEL_REMOTEINVREQUEST.
  const TRow rows[] = {
      {"short record", REQUEST_GETCURRECORD,
       TValues().U32(cursor).Bytes(info.Bookmark).Bool(true).Bool(false).Bytes(shortRecord).Bool(false)},
      {"long record", REQUEST_GETCURRECORD,
       TValues().U32(cursor).Bytes(info.Bookmark).Bool(true).Bool(false).Bytes(longRecord).Bool(false)},
      {"short position bookmark", REQUEST_REFRESH,
       TValues().U32(cursor).Bytes(shortBookmark).Bool(true).Bool(false)},
      {"long position bookmark", REQUEST_REFRESH,
       TValues().U32(cursor).Bytes(longBookmark).Bool(true).Bool(false)},
      {"short bookmark", REQUEST_SETTOBOOKMARK,
       TValues().U32(cursor).Bytes(shortBookmark).Bool(false).Bool(false)},
      {"short flag", REQUEST_SETTOBOOKMARK,
       TValues().U32(cursor).Bytes(info.Bookmark).Bool(false).Raw("", 0)},
      {"key of another width", REQUEST_FIND,
       TValues().U32(cursor).Bytes(info.Bookmark).Bool(true).Bool(false).Bytes(TBytes(3)).I32(1)
           .Bool(false).U16(0).Bool(false)},
      {"record number of two bytes", REQUEST_SETTORECNO, TValues().U32(cursor).U16(3)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(c->Call(row.Code, row.Values), TARVEL_UNCOMPRESS);
  }
}

// ---- writing -------------------------------------------------------------------------------

TEST_F(CursorRequestsTest, RecordsAppendedModifiedAndDeletedThroughTheirRequests) {
  // One record goes through append, read, lock, modify, read and delete. The info of each step's
  // reply becomes the position block of the next, so the steps cannot be reordered without
  // breaking those after them.
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  auto local = LocalCursor("Clientes");
  // The local cursor is used here to lay out the record bytes: field 1 is the name and field 2 the
  // integer Value. 500 lies outside the 1 to 20 of the existing rows, so the new record can be
  // told from them.
  TBytes record(local->RecordSize());
  local->InitRecord(record.data());
  local->PutField(1, record.data(), "Nuevo", false, false);
  const std::int32_t value = 500;
  local->PutField(2, record.data(), &value, false, false);
  TValues append;
  append.U32(cursor);
  Position(append, info).Bytes(record).Bool(true).I32(0);
  ASSERT_EQ(c->Call(REQUEST_APPENDRECORD, append), 0);
  info = c->NextCursorInfo();
  EXPECT_EQ(info.RecordCount, kRows + 1);
  EXPECT_EQ(info.TotalRecordCount, kRows + 1);
  EXPECT_EQ(c->Remaining(), 0);

  // The record is read back after the append because the stored bytes are not those that were
  // sent: further down, the original bytes are refused as a stale copy. Locking and modifying need
  // the stored ones.
  TValues current;
  current.U32(cursor);
  Position(current, info).Bytes(record).Bool(false);
  ASSERT_EQ(c->Call(REQUEST_GETCURRECORD, current), 0);
  ASSERT_EQ(c->NextAs<std::uint16_t>(), 0);
  info = c->NextCursorInfo();
  TBytes stored = c->Next();
  EXPECT_EQ(ValueOfRecord(stored), 500);
  // Locking compares the client's copy with the record: a stale copy is
  // refused with the engine's error, the current one is locked.
  TValues stale;
  stale.U32(cursor);
  Position(stale, info).Bytes(record).Bool(true);
  EXPECT_EQ(c->Call(REQUEST_GETCURRECORD, stale), TARVEL_KEYORRECDELETED);
  TValues lock;
  lock.U32(cursor);
  Position(lock, info).Bytes(stored).Bool(true);
  ASSERT_EQ(c->Call(REQUEST_GETCURRECORD, lock), 0);
  EXPECT_EQ(c->NextAs<std::uint16_t>(), 0);
  // The change is made in the bytes as the server returned them, so the rest of the record stays
  // as stored and Value alone goes from 500 to 501.
  const std::int32_t changed = 501;
  local->PutField(2, stored.data(), &changed, false, false);
  TValues modify;
  modify.U32(cursor);
  Position(modify, info).Bytes(stored).Bool(true).Bool(true).I32(0);
  ASSERT_EQ(c->Call(REQUEST_MODIFYRECORD, modify), 0);
  info = c->NextCursorInfo();
  // Reading again gives the record as it is after the change. The delete below sends these bytes,
  // not the ones prepared for the modify.
  TValues reread;
  reread.U32(cursor);
  Position(reread, info).Bytes(stored).Bool(false);
  ASSERT_EQ(c->Call(REQUEST_GETCURRECORD, reread), 0);
  ASSERT_EQ(c->NextAs<std::uint16_t>(), 0);
  info = c->NextCursorInfo();
  stored = c->Next();
  EXPECT_EQ(ValueOfRecord(stored), 501);

  TValues remove;
  remove.U32(cursor);
  Position(remove, info).Bytes(stored).Bool(true);
  ASSERT_EQ(c->Call(REQUEST_DELETERECORD, remove), 0);
  EXPECT_EQ(c->NextCursorInfo().TotalRecordCount, kRows);
  // Checks the files through the local cursor, apart from what the server reports. A set is used,
  // so 20 entries mean 20 different values, and neither the appended nor the modified value may be
  // among them.
  local->SetToBegin();
  std::set<std::int32_t> values;
  while (local->GetNextRecord(record.data()) == 0) values.insert(testutil::ValueOf(*local, record.data()));
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(values.count(500) + values.count(501), 0u);
}

// BLOB buffers are named by the handles the cursor gave them; any other
// value, an address included, names none.
TEST_F(CursorRequestsTest, ABlobBufferListNamingNoBufferOfTheCursorGives11308) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  auto local = LocalCursor("Clientes");
  TBytes record(local->RecordSize());
  local->InitRecord(record.data());
  // The list holds one entry: the handle, a flag, the length 3 and three bytes of data. Its form
  // is correct, so the refusal is due to the handle. No BLOB was opened on this cursor, which is
  // why even a small number such as 1 names nothing.
  for (const std::int32_t handle : {1, -1, 0, 0x12345678}) {
    SCOPED_TRACE(handle);
    TValues append;
    append.U32(cursor);
    Position(append, info).Bytes(record).Bool(false).I32(1).I32(handle).Bool(false).I32(3)
        .Str("abc");
    EXPECT_EQ(c->Call(REQUEST_APPENDRECORD, append), TARVEL_REMOTEINVREQUEST);
  }
  // The append must fail as a whole: a record stored without its memo would show up as a 21st row.
  local->Refresh();
  EXPECT_EQ(local->TotalRecordCount(), kRows);
}

// The field-value list: each field's slot, a memo's bytes as the value
// after its slot. Bytes 5 to 8 of the slot are the client's and ignored.
TEST_F(CursorRequestsTest, AddRecordBlockStoresTheMemoSentAfterItsSlot) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  auto local = LocalCursor("Clientes");
  struct TRow {
    const char* Name;
    std::string Memo;
    std::int32_t Value;
  };
  // The values lie above 600 so that the reading loop at the end can pass over the fixture's own
  // rows. The empty memo is a case of its own because its slot is flagged as not set while its
  // value is still sent.
  const TRow rows[] = {{"memo", "Cliente preferente", 601}, {"empty memo", "", 602}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TBytes name(1 + local->GetFieldDefinitionByPos(1)->DataSize, 0);
    name[0] = 1;
    std::memcpy(name.data() + 1, "Bloque", 6);
    TBytes value(5, 0);
    value[0] = 1;
    std::memcpy(value.data() + 1, &row.Value, 4);
    // The memo's slot has a flag in byte 0, the length in bytes 1 to 4 and the ignored part in
    // bytes 5 to 8. "Cliente preferente" gives flag 1 and length 18. The arbitrary number in the
    // last four bytes would do harm if it were ever used.
    TBytes slot(9, 0);
    slot[0] = row.Memo.empty() ? 0 : 1;
    const auto size = static_cast<std::int32_t>(row.Memo.size());
    std::memcpy(slot.data() + 1, &size, 4);
    const std::uint32_t address = 0xDEADBEEF;
    std::memcpy(slot.data() + 5, &address, 4);
    TValues add;
    // The record is sent as zeros of the right width, since its contents come from the slots. The
    // memo's bytes follow as the last value, also when there are none, so the number of values
    // stays the same.
    add.U32(cursor).Bytes(TBytes(local->RecordSize())).Bytes(info.Bookmark);
    add.Bytes(name).Bytes(value).Bytes(slot).Str(row.Memo);
    ASSERT_EQ(c->Call(REQUEST_ADDRECORDBLOCK, add), 0);
    c->NextCursorInfo();
    // The reply is the info, the number of records added, the record and its bookmark, in the same
    // arrangement as a block that was read.
    EXPECT_EQ(c->NextAs<std::int32_t>(), 1);
    const TBytes slotRecord = c->Next();
    EXPECT_EQ(slotRecord.size(), local->RecordSize());
    EXPECT_EQ(c->Next().size(), info.Bookmark.size());
    EXPECT_EQ(c->Remaining(), 0);
  }
  local->Refresh();
  local->SetToBegin();
  TBytes record(local->RecordSize());
  std::map<std::int32_t, std::string> memos;
  while (local->GetNextRecord(record.data()) == 0) {
    const std::int32_t v = testutil::ValueOf(*local, record.data());
    if (v < 600) continue;
    // OpenBlob supplies the size, so it has to come before the buffer is made and filled; FreeBlob
    // then releases the memo before the next record is read into the same buffer. With size 0
    // there is nothing to fetch and the text stays empty.
    std::int32_t size = 0;
    local->OpenBlob(kNotesField, record.data(), 1, false, true, size, false);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::int32_t actual = 0;
    if (size > 0) local->GetBlob(kNotesField, record.data(), 0, text.data(), size, actual, false);
    local->FreeBlob(kNotesField, record.data(), false, true);
    memos[v] = text;
  }
  EXPECT_EQ(memos, (std::map<std::int32_t, std::string>{{601, "Cliente preferente"}, {602, ""}}));
}

// ---- database requests -----------------------------------------------------------------------

TEST_F(CursorRequestsTest, TransactionsCoverTheTablesEachClientVersionNames) {
  struct TRow {
    const char* Name;
    Currency Version;
    std::vector<std::string> Tables;  // sent only from 4.06 on
    bool OtraRolledBack;
  };
  // An empty list and a request with no list both mean every table. The third row is the one that
  // tells them apart from a real list: "Otra" is not named, so its append is outside the
  // transaction.
  const TRow rows[] = {
      {"4.05: every table", 40500, {}, true},
      {"4.06, count 0: every table", 40600, {}, true},
      {"4.06, list", 40600, {"Clientes"}, false},
      {"4.24, list", 42400, {"Clientes", "Otra"}, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    auto c = Client(row.Version);
    const std::uint32_t db = c->OpenDatabase();
    TValues start;
    start.U32(db);
    // A client before 40600 sends the database handle alone. From then on a count follows, even if
    // it is 0.
    if (row.Version >= 40600) start.List(row.Tables);
    ASSERT_EQ(c->Call(REQUEST_STARTTRANS, start), 0);
    // Appends an empty record; answers the cursor, left open.
    auto appendTo = [&](const std::string& Table) {
      const std::uint32_t cursor = c->OpenTable(db, Table);
      const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
      auto local = LocalCursor(Table);
      TBytes record(local->RecordSize());
      local->InitRecord(record.data());
      TValues append;
      append.U32(cursor);
      Position(append, info).Bytes(record).Bool(true).I32(0);
      EXPECT_EQ(c->Call(REQUEST_APPENDRECORD, append), 0);
      return cursor;
    };
    const std::uint32_t clientes = appendTo("Clientes");
    const std::uint32_t otra = appendTo("Otra");
    ASSERT_EQ(c->Call(REQUEST_ROLLBACKTRANS, TValues().U32(db)), 0);
    EXPECT_EQ(TotalOnServer(*c, clientes), kRows);
    // "Clientes" is covered in all four rows and returns to 20. "Otra" was empty, so it holds 0
    // records if its append was rolled back and 1 if it was not.
    EXPECT_EQ(TotalOnServer(*c, otra), row.OtraRolledBack ? 0 : 1);
    // Leave "Otra" empty for the next row.
    auto emptied = LocalCursor("Otra");
    // Deletes through the local session, outside the client's. Without it, the record that stays
    // in the "4.06, list" row would raise the total expected in the next one. "Clientes" needs no
    // such step, since its append is undone in every row.
    emptied->SetToBegin();
    TBytes record(emptied->RecordSize());
    while (emptied->GetNextRecord(record.data()) == 0) emptied->DeleteRecord(record.data(), false);
  }
}

TEST_F(CursorRequestsTest, CommitEndsTheTransactionWhateverReleaseLocksSays) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  // Starts a transaction on every table, the list being empty, and commits it with the two flags
  // reversed from those in the layout test. If the commit left it open, the append below would
  // belong to it and be undone by the rollback.
  ASSERT_EQ(c->Call(REQUEST_STARTTRANS, TValues().U32(db).I32(0)), 0);
  ASSERT_EQ(c->Call(REQUEST_COMMITTRANS, TValues().U32(db).Bool(false).Bool(true)), 0);
  // Out of the transaction, an append stays after a rollback request.
  const std::uint32_t cursor = c->OpenTable(db, "Otra");
  const TCursorInfo info = SkipOpenReply(*c, true, 3, 1);
  auto local = LocalCursor("Otra");
  TBytes record(local->RecordSize());
  local->InitRecord(record.data());
  TValues append;
  append.U32(cursor);
  Position(append, info).Bytes(record).Bool(false).I32(0);
  ASSERT_EQ(c->Call(REQUEST_APPENDRECORD, append), 0);
  EXPECT_EQ(c->NextCursorInfo().TotalRecordCount, 1);
  // The result is not checked, as no transaction is open at this point. What counts is the total
  // afterwards: 1 if the append was final.
  c->Call(REQUEST_ROLLBACKTRANS, TValues().U32(db));
  EXPECT_EQ(TotalOnServer(*c, cursor), 1);
}

TEST_F(CursorRequestsTest, TableNamesAndExistence) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  ASSERT_EQ(c->Call(REQUEST_GETTABLENAMES, TValues().U32(db)), 0);
  EXPECT_EQ(c->NextAs<std::int32_t>(), 2);
  // The names are compared as a set, so the test does not depend on the order in which the server
  // lists them. The count comes first in the reply and each name is a value of its own.
  std::set<std::string> names{c->NextString(), c->NextString()};
  EXPECT_EQ(names, (std::set<std::string>{"Clientes", "Otra"}));
  for (const auto& [name, exists] :
       std::vector<std::pair<std::string, bool>>{{"Clientes", true}, {"Nada", false}}) {
    ASSERT_EQ(c->Call(REQUEST_TABLEEXISTS, TValues().U32(db).Str(name)), 0);
    EXPECT_EQ(c->NextBool(), exists) << name;
  }
  EXPECT_EQ(c->Call(REQUEST_GETFILTEROPTIMIZELEVEL, TValues().U32(db)), TARVEL_REMOTEINVREQUEST);
}

// The progress and log callbacks a backup or restore installs on the
// database name the thread that served it; they go when the request ends,
// so a later operation that reports progress sends the client nothing.
TEST_F(CursorRequestsTest, BackupAndRestoreLeaveNoCallbacksOnTheDatabase) {
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  TServerSessionInfo info;
  // The client is the only session of this server, so its entry gives the ID with which the
  // session is found again below.
  ASSERT_TRUE(server->Server().GetServerSessionInfo(1, info));
  struct TRow {
    const char* Name;
    std::uint16_t Code;
    TValues Values;
  };
  // The restore reads the file written by the backup, so the rows cannot change places. The last
  // two flags ask for both kinds of callback, without which there would be nothing to clean up.
  const TRow rows[] = {
      {"backup", REQUEST_BACKUP,
       TValues().U32(db).Str("copia.bkp").Str("Copia").U8(0).List({"Clientes"}).Bool(true).Bool(
           true)},
      {"restore", REQUEST_RESTORE,
       TValues().U32(db).Str("copia.bkp").List({"Clientes"}).Bool(true).Bool(true)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    int code = c->Call(row.Code, row.Values);
    int frames = 0;
    // Code 11284 marks a callback frame sent ahead of the reply, so frames are taken until another
    // code arrives, which is that of the request. The later check for more than 0 frames makes
    // sure callbacks were really installed; otherwise the test would pass without testing
    // anything.
    for (; code == 11284; ++frames) code = c->ReceiveNext();
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(c->NextBool());
    EXPECT_GT(frames, 0);
    // The database reports progress and a log line outside any request.
    {
      TDataServer& data = server->Server();
      // The session is looked up and its databases are used from the test's thread, so the
      // sessions stay locked meanwhile. Had a callback been left behind, these two calls would
      // send frames to the client.
      data.LockServerSessions();
      TServerSession* session = data.FindServerSession(info.SessionID);
      ASSERT_NE(session, nullptr);
      for (const auto& directory : session->DataSession()->DataDirectoryList()) {
        directory->DoSteppedProgress("Clientes.dat", 50);
        directory->DoLog("Línea suelta");
      }
      data.UnlockServerSessions();
    }
    // No callback frame came before the reply of the next request.
    ASSERT_EQ(c->Call(REQUEST_GETSERVERNAME, TValues()), 0);
    // A stray frame would have been waiting in front of this reply, and the call above would have
    // returned its code instead of 0.
    EXPECT_EQ(c->NextString(), "Central");
  }
}

// Backups: rights first, callbacks as asked before the reply, files only
// where the session's files may be (others refused with 11013).
TEST_F(CursorRequestsTest, BackupInformationAndRestoreOfATable) {
  server->AddUser("Lector", "uno", testing::kRightRead);
  {
    auto reader = Client(kRemoteEngineVersion, "Lector", "uno");
    const std::uint32_t db = reader->OpenDatabase();
    // The requests carry the database handle and none of their other values. The answer is still
    // the missing right, so rights have to be checked before the rest is read.
    for (const std::uint16_t code : {REQUEST_BACKUP, REQUEST_BACKUPINFO, REQUEST_RESTORE}) {
      SCOPED_TRACE(code);
      EXPECT_EQ(reader->Call(code, TValues().U32(db)), TARVEL_REMOTENOTAUTH);
    }
  }
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  // Answers 1 or 0 for the flag in a successful reply and otherwise the error code, so callers
  // compare with 1 for success. Post sends without reading the reply, and the frames are then
  // received one by one. Callbacks are asked for only if a list is given, which then collects the
  // type at the start of each frame.
  auto backup = [&](const std::string& Name, std::vector<int>* Callbacks) {
    TValues v;
    v.U32(db).Str(Name).Str("Copia de prueba").U8(0).List({"Clientes"});
    v.Bool(Callbacks != nullptr).Bool(Callbacks != nullptr);
    EXPECT_TRUE(c->Post(REQUEST_BACKUP, v));
    int code = c->ReceiveNext();
    while (code == 11284) {
      if (Callbacks != nullptr) Callbacks->push_back(c->NextAs<std::uint16_t>());
      code = c->ReceiveNext();
    }
    return code == 0 ? (c->NextBool() ? 1 : 0) : code;
  };
  std::vector<int> callbacks;
  ASSERT_EQ(backup("copia.bkp", &callbacks), 1);
  EXPECT_TRUE(std::filesystem::exists(server->Folder().File("copia.bkp")));
  EXPECT_NE(std::find(callbacks.begin(), callbacks.end(), 5), callbacks.end());  // log lines
  // Types 4 and 5 are the ones a backup may send; any other would mean that the frame was read
  // wrongly or belongs to something else.
  EXPECT_TRUE(std::all_of(callbacks.begin(), callbacks.end(), [](int T) { return T == 4 || T == 5; }));
  callbacks.clear();
  ASSERT_EQ(backup("copia2.bkp", nullptr), 1);

  // The reply gives a success flag, the description passed to the backup, a number above 0, the
  // count of tables and then their names.
  ASSERT_EQ(c->Call(REQUEST_BACKUPINFO, TValues().U32(db).Str("copia.bkp")), 0);
  EXPECT_TRUE(c->NextBool());
  EXPECT_EQ(c->NextString(), "Copia de prueba");
  EXPECT_GT(c->NextAs<double>(), 0.0);
  EXPECT_EQ(c->NextAs<std::int32_t>(), 1);
  EXPECT_EQ(c->NextString(), "Clientes");

  // Names outside the session's folders, or of table files, are refused.
  const std::string outside = server->Folder().Native() + "_copias";
  std::filesystem::create_directories(outside);
  for (const std::string& name :
       {std::string("..\\") + std::filesystem::path(outside).filename().string() + "\\x.bkp",
        outside + "/x.bkp", std::string("Otra.dat")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(backup(name, nullptr), TARVEL_OSEACCES);
    EXPECT_EQ(c->Call(REQUEST_BACKUPINFO, TValues().U32(db).Str(name)), TARVEL_OSEACCES);
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  std::filesystem::remove_all(outside);

  // A record deleted after the backup comes back with the restore.
  {
    // The cursor lives in this block so that it is gone before the restore replaces the table. It
    // deletes the first record, which leaves 19.
    auto local = LocalCursor("Clientes");
    TBytes record(local->RecordSize());
    local->SetToBegin();
    ASSERT_EQ(local->GetNextRecord(record.data()), 0);
    local->DeleteRecord(record.data(), false);
  }
  // No callbacks are asked for, so the first frame is already the reply and Call can read it
  // directly. The client has no cursor on the table yet; it is opened afterwards, and its total of
  // 20 shows that the deleted record is back.
  ASSERT_EQ(c->Call(REQUEST_RESTORE, TValues().U32(db).Str("copia.bkp").List({"Clientes"})
                                         .Bool(false).Bool(false)),
            0);
  EXPECT_TRUE(c->NextBool());
  const std::uint32_t cursor = c->OpenTable(db, "Clientes");
  EXPECT_EQ(SkipOpenReply(*c, true, 3, 1).TotalRecordCount, kRows);
  (void)cursor;
}

// A table name carrying a path stays inside the cursor's database.
TEST_F(CursorRequestsTest, TableNamesWithPathsMustStayInsideTheDatabase) {
  namespace fs = std::filesystem;
  // The outside folder receives a real table file, so the names below would lead to something if
  // they were followed. The link "enlace" lies inside the database folder but points out of it.
  const std::string outside = server->Folder().Native() + "_fuera";
  fs::create_directories(outside);
  fs::copy_file(server->Folder().File("Clientes.dat"), outside + "/Robada.dat");
  fs::create_symlink(outside, server->Folder().File("enlace"));
  auto c = Client();
  const std::uint32_t db = c->OpenDatabase();
  struct TRow {
    std::string Name;
    int Result;
    bool Exists;
  };
  const std::string absolute = outside + "/Robada";
  // Covers the parent folder, an absolute path, a path from the root, one with a drive letter and
  // one through the link. The link case contains nothing suspicious in its text, so it is refused
  // only if the path is resolved first. "Clientes" shows that a plain name still works.
  const TRow rows[] = {
      {"..\\" + fs::path(outside).filename().string() + "\\Robada", TARVEL_REMOTEINVREQUEST, false},
      {absolute, TARVEL_REMOTEINVREQUEST, false},
      {"\\tmp\\Robada", TARVEL_REMOTEINVREQUEST, false},
      {"C:\\Robada", TARVEL_REMOTEINVREQUEST, false},
      {"enlace\\Robada", TARVEL_REMOTEINVREQUEST, false},
      {"Clientes", 0, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    ASSERT_EQ(c->Call(REQUEST_TABLEEXISTS, TValues().U32(db).Str(row.Name)), row.Result);
    // The flag is in the reply only when the request succeeded; after an error there is no value
    // to read.
    if (row.Result == 0) {
      EXPECT_EQ(c->NextBool(), row.Exists);
    }
    // The same name goes through the other two requests that take one, each time with a new
    // cursor. The cursor for GETDATAHEADER is never opened, so the table is found by the name in
    // the request alone.
    const std::uint32_t cursor = c->CreateCursor(db);
    EXPECT_EQ(c->Call(REQUEST_OPENCURSOR, TValues().U32(cursor).Str(row.Name).Bool(false).Bool(true)),
              row.Result);
    EXPECT_EQ(c->Call(REQUEST_GETDATAHEADER, TValues().U32(c->CreateCursor(db)).Str(row.Name)),
              row.Result);
  }
  fs::remove_all(outside);
}

// The table password goes back only to the session that gave it.
TEST_F(CursorRequestsTest, TheTablePasswordTravelsOnlyToTheSessionThatGaveIt) {
  // The local session needs the password as well, since it creates the encrypted table itself.
  local->Session().AddPassword("clave1");
  TCreateTableParams params = ClientesParams();
  params.Encrypted = true;
  params.Password = "clave1";
  local->Close(local->Create("Secreta", params));
  struct TRow {
    Currency Version;
    bool PasswordInStaticBlock;
  };
  // Versions on both sides of 41600 are covered. The static block carries the password from that
  // version on, whereas the reply of GETDATAHEADER has the value for every version tried.
  for (const TRow& row : {TRow{43200, true}, TRow{41600, true}, TRow{41500, false}}) {
    SCOPED_TRACE(row.Version);
    auto c = Client(row.Version);
    // The password is given to the session before the table is opened, and the client sends it
    // again for each version because each connection has a session of its own.
    ASSERT_EQ(c->Call(REQUEST_ADDPASSWORD, TValues().Str("clave1")), 0);
    const std::uint32_t db = c->OpenDatabase();
    const std::uint32_t cursor = c->OpenTable(db, "Secreta");
    // The two flags and the data header come before the password in the static block. The rest of
    // the open reply is not read; the next Call starts with its own reply.
    c->Next();
    c->Next();
    c->Next();
    if (row.PasswordInStaticBlock) {
      EXPECT_EQ(c->NextString(), "clave1");
    }
    ASSERT_EQ(c->Call(REQUEST_GETDATAHEADER, TValues().U32(cursor).Str("Secreta")), 0);
    EXPECT_EQ(c->Next().size(), 512u);
    EXPECT_EQ(c->NextString(), "clave1");
    // Once the session no longer holds it, it travels no more.
    ASSERT_EQ(c->Call(REQUEST_DELPASSWORD, TValues().Str("clave1")), 0);
    ASSERT_EQ(c->Call(REQUEST_GETDATAHEADER, TValues().U32(cursor).Str("Secreta")), 0);
    // The reply keeps its layout of header and password, so the header is still read first. The
    // cursor is still open at this point: what decides is whether the session holds the password
    // now, not whether it did when the table was opened.
    c->Next();
    EXPECT_EQ(c->NextString(), "");
  }
}

TEST_F(CursorRequestsTest, LocksSemaphoresAndTableFacts) {
  auto a = Client();
  auto b = Client();
  // b is refused below after its lock retries: two, 10 ms apart, instead of
  // the session's 15 x 100 ms (flush, strict detection, protocol and progress
  // stay the session's own).
  ASSERT_EQ(b->Call(REQUEST_SESSIONPARAMS, TValues().Bool(false).Bool(false).U8(2).U16(10).U8(0).U16(20)), 0);
  const std::uint32_t dbA = a->OpenDatabase();
  const std::uint32_t dbB = b->OpenDatabase();
  const std::uint32_t ca = a->OpenTable(dbA, "Clientes");
  SkipOpenReply(*a, true, 3, 1);
  const std::uint32_t cb = b->OpenTable(dbB, "Clientes");
  SkipOpenReply(*b, true, 3, 1);
  // A semaphore held by another session is not an error: the request answers 0 and the flag says
  // whether it was obtained. After a releases number 7, the same request from b succeeds.
  ASSERT_EQ(a->Call(REQUEST_LOCKSEMAPHORE, TValues().U32(ca).I32(7)), 0);
  EXPECT_TRUE(a->NextBool());
  ASSERT_EQ(b->Call(REQUEST_LOCKSEMAPHORE, TValues().U32(cb).I32(7)), 0);
  EXPECT_FALSE(b->NextBool());
  ASSERT_EQ(a->Call(REQUEST_UNLOCKSEMAPHORE, TValues().U32(ca).I32(7)), 0);
  EXPECT_TRUE(a->NextBool());
  ASSERT_EQ(b->Call(REQUEST_LOCKSEMAPHORE, TValues().U32(cb).I32(7)), 0);
  EXPECT_TRUE(b->NextBool());

  // A record locked through GETCURRECORD is unlocked by its number, once.
  ASSERT_EQ(a->Call(REQUEST_SETTORECNO, TValues().U32(ca).I32(4)), 0);
  const TCursorInfo on4 = a->NextCursorInfo();
  // Reads record 4 from the same position each time and answers its bytes, or nothing if the
  // server refused, so the caller can test a lock by looking for an empty result.
  auto read = [&](const TBytes& Record, bool LockIt) {
    TValues v;
    v.U32(ca);
    Position(v, on4).Bytes(Record).Bool(LockIt);
    const int result = a->Call(REQUEST_GETCURRECORD, v);
    if (result != 0) return TBytes{};
    a->Next();
    a->NextCursorInfo();
    return a->Next();
  };
  // The first read, without a lock, only fetches the current bytes. The second sends them back
  // with the lock flag, because a lock is granted only if the client's copy matches the stored
  // record.
  const TBytes copy = read(TBytes(LocalCursor("Clientes")->RecordSize()), false);
  ASSERT_FALSE(read(copy, true).empty());
  TValues unlock;
  unlock.U32(ca);
  // The record is named by its physical number, which does not depend on the index in use. Sending
  // the same request again must fail, as the first has already removed the lock.
  Position(unlock, on4).I32(on4.PhysicalRecordNumber);
  EXPECT_EQ(a->Call(REQUEST_UNLOCKRECORD, unlock), 0);
  EXPECT_NE(a->Call(REQUEST_UNLOCKRECORD, unlock), 0);

  ASSERT_EQ(a->Call(REQUEST_LOCKTABLE, TValues().U32(ca)), 0);
  EXPECT_EQ(a->NextCursorInfo().RecordCount, kRows);
  // b fails while a holds the table and succeeds after a has unlocked it, so the refusal came from
  // the lock. b then keeps the table lock until the end of the test.
  EXPECT_NE(b->Call(REQUEST_LOCKTABLE, TValues().U32(cb)), 0);
  ASSERT_EQ(a->Call(REQUEST_UNLOCKTABLE, TValues().U32(ca)), 0);
  EXPECT_EQ(b->Call(REQUEST_LOCKTABLE, TValues().U32(cb)), 0);

  ASSERT_EQ(a->Call(REQUEST_TABLESIZE, TValues().U32(ca)), 0);
  namespace fs = std::filesystem;
  // The size reported for a table is the sum of its data, index and BLOB files, so the expected
  // number is taken from the file system.
  std::int64_t files = 0;
  for (const char* ext : {".dat", ".idx", ".blb"})
    files += static_cast<std::int64_t>(fs::file_size(server->Folder().File(std::string("Clientes") + ext)));
  EXPECT_EQ(a->NextAs<std::int64_t>(), files);
  EXPECT_EQ(a->Call(REQUEST_FLUSHBUFFERS,
                    TValues().U32(ca).Bool(true).Bool(false).Bool(true).Bool(true).Bool(true)),
            0);
  EXPECT_EQ(a->Call(REQUEST_FLUSHOSBUFFERS, TValues().U32(ca)), 0);
  EXPECT_EQ(a->Call(REQUEST_CLOSECURSOR, TValues().U32(ca)), 0);
  // A closed cursor opens again under the same handle.
  ASSERT_EQ(a->Call(REQUEST_OPENCURSOR, TValues().U32(ca).Str("Otra").Bool(false).Bool(false)), 0);
}

}  // namespace
}  // namespace tarvel
