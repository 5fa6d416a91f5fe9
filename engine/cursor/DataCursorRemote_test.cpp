#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/cursor/DataCursorRemote_testutil.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testing::TFakeRemoteSession;

// A cursor of a remote session: every operation is one request through the
// session's request seam, inside its request lock.
class RemoteCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    session.Requests.clear();
  }
  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
};

TEST_F(RemoteCursorTest, CreateSemaphoresHeaderAndFree) {
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42)}});
  auto cursor = std::make_unique<TDataCursor>(directory, false);
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_CREATECURSOR);
  EXPECT_EQ(session.Requests[0].Values, (std::vector<std::string>{TFakeRemoteSession::Int32(9)}));
  EXPECT_EQ(cursor->RemoteID(), 42);

  session.Replies.push_back({0, 0, {TFakeRemoteSession::Byte(1)}});
  EXPECT_TRUE(cursor->LockSemaphore(3));
  EXPECT_EQ(session.Requests[1].Code, REQUEST_LOCKSEMAPHORE);
  EXPECT_EQ(session.Requests[1].Values, (std::vector<std::string>{TFakeRemoteSession::Int32(42),
                                                                  TFakeRemoteSession::Int32(3)}));

  // A closed cursor's header comes from the server.
  TDataHeader header{};
  header.IndexPageSize = 8192;
  SetShortString(header.Description, 100, "Remota");
  std::string headerBytes(reinterpret_cast<const char*>(&header), sizeof(header));
  session.Replies.push_back({0, 0, {headerBytes, std::string("clave")}});
  cursor->SetTableName("Orders");
  std::string password;
  TDataHeader got{};
  cursor->GetDataHeader(got, password);
  EXPECT_EQ(session.Requests[2].Code, REQUEST_GETDATAHEADER);
  EXPECT_EQ(session.Requests[2].Values,
            (std::vector<std::string>{TFakeRemoteSession::Int32(42), std::string("Orders")}));
  const std::int32_t pageSize = got.IndexPageSize;
  EXPECT_EQ(pageSize, 8192);
  EXPECT_EQ(password, "clave");

  // A short header is an invalid reply, never a read past the parameter.
  session.Replies.push_back({0, 0, {std::string(100, 'x'), std::string()}});
  try {
    cursor->GetDataHeader(got, password);
    ADD_FAILURE() << "accepted a short header";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
  }

  // Freeing sends its request; a failure of it is swallowed.
  session.SendFailures = 5;
  cursor.reset();
  EXPECT_EQ(session.LockDepth, 0);
  EXPECT_EQ(session.UnpacksOutsideLock, 0);
}

// Open sends the table name and flags and takes the table's definitions,
// the cursor information and the index position from one reply; close
// sends its request; a damaged reply fails the open and leaves the cursor
// closed with the request lock given back.
TEST_F(RemoteCursorTest, OpenTakesTheServersTableAndCloseTellsIt) {
  const testutil::TServedKeysTable served;
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42)}});
  TDataCursor cursor(directory, false);
  cursor.SetTableName("Keys");
  const std::vector<std::string> reply = served.OpenReply(3, 2);
  session.Replies.push_back({0, 0, reply});
  const std::size_t before = session.Requests.size();
  cursor.OpenCursor(false, false);
  ASSERT_TRUE(cursor.IsOpen());
  ASSERT_EQ(session.Requests.size(), before + 1);
  EXPECT_EQ(session.Requests.back().Code, REQUEST_OPENCURSOR);
  EXPECT_EQ(session.Requests.back().Values,
            (std::vector<std::string>{TFakeRemoteSession::Int32(42), "Keys",
                                      TFakeRemoteSession::Byte(0), TFakeRemoteSession::Byte(0)}));
  EXPECT_EQ(cursor.FieldCount(), served.FieldCount);
  EXPECT_EQ(cursor.RecordSize(), served.RecordSize);
  EXPECT_EQ(cursor.IndexPos(), 2);
  EXPECT_EQ(cursor.RecordCount(), 3);
  EXPECT_EQ(session.LockDepth, 0);

  // A block read: the reply's count may not exceed the count asked for.
  std::vector<std::uint8_t> records(2 * served.RecordSize);
  std::vector<std::uint8_t> bookmarks(2 * served.KeySize);
  auto blockReply = [&](std::int32_t Count) {
    std::vector<std::string> values{TFakeRemoteSession::UInt16(TARVEL_EOF)};
    for (const std::string& value : served.CursorInfo(3, served.KeySize)) values.push_back(value);
    values.push_back(TFakeRemoteSession::Int32(Count));
    values.push_back(std::string(static_cast<std::size_t>(Count * served.RecordSize), 'r'));
    values.push_back(std::string(static_cast<std::size_t>(Count * served.KeySize), 'b'));
    return values;
  };
  session.Replies.push_back({0, 0, blockReply(1)});
  std::int32_t count = 2;
  EXPECT_EQ(cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()), TARVEL_EOF);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(records[0], 'r');
  EXPECT_EQ(session.Requests.back().Code, REQUEST_READFIRSTRECORDBLOCK);
  EXPECT_EQ(session.Requests.back().Values,
            (std::vector<std::string>{TFakeRemoteSession::Int32(42), TFakeRemoteSession::Int32(2)}));
  session.Replies.push_back({0, 0, blockReply(3)});
  count = 2;
  EXPECT_THROW(cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()),
               ETarvelEngineError);
  EXPECT_EQ(session.LockDepth, 0);

  session.Replies.push_back({0, 0, {}});
  cursor.CloseCursor(true);
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(session.Requests.back().Code, REQUEST_CLOSECURSOR);
  EXPECT_EQ(session.Requests.back().Values, (std::vector<std::string>{TFakeRemoteSession::Int32(42)}));

  // A field definition cut short: the open fails, the cursor stays closed.
  std::vector<std::string> damaged = reply;
  damaged[3].resize(damaged[3].size() - 1);
  session.Replies.push_back({0, 0, damaged});
  EXPECT_THROW(cursor.OpenCursor(false, false), ETarvelEngineError);
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(session.LockDepth, 0);
  // The same reply whole opens it again.
  session.Replies.clear();
  session.Replies.push_back({0, 0, reply});
  cursor.OpenCursor(false, false);
  EXPECT_TRUE(cursor.IsOpen());
  EXPECT_EQ(cursor.RecordSize(), served.RecordSize);
  session.SendFailures = 5;
}

TEST_F(RemoteCursorTest, NoRemoteCallMakesNoRequest) {
  TDataCursor cursor(directory, true);
  EXPECT_TRUE(session.Requests.empty());
  EXPECT_EQ(cursor.RemoteID(), 0);
  cursor.SetResultSet(true);  // a query result is not freed on the server
}

}  // namespace
}  // namespace tarvel
