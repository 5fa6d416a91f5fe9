#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectory_testutil.h"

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

TEST_F(RemoteCursorTest, NoRemoteCallMakesNoRequest) {
  TDataCursor cursor(directory, true);
  EXPECT_TRUE(session.Requests.empty());
  EXPECT_EQ(cursor.RemoteID(), 0);
  cursor.SetResultSet(true);  // a query result is not freed on the server
}

}  // namespace
}  // namespace tarvel
