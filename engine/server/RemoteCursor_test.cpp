/*
 * Checks a cursor end to end over a remote session whose server runs in the test process. The
 * fixture first creates the table "Keys" in the server's folder through a separate session, then
 * connects, logs in and opens "Ventas". The test appends rows through a cursor on that directory
 * and reads them back through the same cursor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/RemoteSession.h"
#include "engine/server/ServerRequest_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

class RemoteCursorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner block closes the table and destroys the maker session before the remote session
      // starts.
      TSessionOnFolder maker(server.Folder());
      TKeyTableShape shape;
      shape.ValueIndex = true;
      maker.Close(maker.Create("Keys", KeyTableParams(shape)));
    }
    TDataSession* s = nullptr;
    GetDataEngine().StartDataSession(s);
    session = RemoteSessionOf(s);
    session->SetIsRemote(true);
    session->SetAddress("127.0.0.1");
    session->SetPort(server.Port());
    session->SetUserName("Admin");
    session->SetPassword("KRSolve");
    session->Connect();
    session->Login();
    directory = session->OpenDataDirectory("Ventas", "", false, false, true);
  }
  void TearDown() override {
    // A Logout that throws must not keep the session from being closed below.
    try {
      session->Logout();
    } catch (...) {
    }
    GetDataEngine().CloseDataSession(session);
  }
  testing::TTestDataServer server;
  TRemoteDataSession* session = nullptr;
  TDataDirectory* directory = nullptr;
};

TEST_F(RemoteCursorEndToEnd, Smoke) {
  TDataCursor cursor(directory, false);
  cursor.SetTableName("Keys");
  cursor.OpenCursor(false, false);
  for (int i = 0; i < 10; ++i) AppendNameValue(cursor, "N" + std::to_string(i), i);
  cursor.SetToBegin();
  std::vector<std::uint8_t> record(cursor.RecordSize());
  int n = 0;
  // A result of 0 means a record was delivered. The values must come back as 0 to 9 in the order
  // appended, and the count after the loop catches a scan that ends early.
  while (cursor.GetNextRecord(record.data()) == 0) {
    EXPECT_EQ(ValueOf(cursor, record.data()), n);
    ++n;
  }
  EXPECT_EQ(n, 10);
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
