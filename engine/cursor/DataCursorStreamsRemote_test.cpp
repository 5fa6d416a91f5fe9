// The remote forms of streams, import and export: one request each through
// the session's request seam, with the values the server's version takes,
// and a stream reply that is shorter than it says is refused.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectory_testutil.h"

namespace tarvel {
namespace {

using testing::TFakeRemoteSession;
using TValues = std::vector<std::string>;

// Keeps one fake session, directory and cursor per test. Replies are scripted before the call that
// consumes them, and what the cursor sent is then read back from the session's Requests.
class RemoteMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    // This reply must be queued before the constructor runs; its 42 is the cursor ID that
    // Position() later expects at the head of each request.
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42)}});
    cursor = std::make_unique<TDataCursor>(directory, false);
    // Drops the requests made while opening, so that the tests can count and index from zero.
    session.Requests.clear();
  }
  // The cursor information after most replies: sequence, record, count,
  // bookmark, BOF, EOF.
  static TValues CursorInfo() {
    return {TFakeRemoteSession::Int32(1), TFakeRemoteSession::Int32(2),
            TFakeRemoteSession::Int32(3), std::string(), TFakeRemoteSession::Byte(0),
            TFakeRemoteSession::Byte(0)};
  }
  // Head is taken by value, so the tail is appended to a copy and the caller's list stays as it
  // was.
  static TValues With(TValues Head, const TValues& Tail) {
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
  }
  // The cursor's ID and its empty position block.
  static TValues Position() {
    return {TFakeRemoteSession::Int32(42), std::string(), TFakeRemoteSession::Byte(0),
            TFakeRemoteSession::Byte(0)};
  }

  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
  // Declared after session so that it is destroyed first, while the session it was opened through
  // still exists.
  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(RemoteMoves, StreamsCarryModeAndFlagsAsTheServerVersionTakesThem) {
  using F = TFakeRemoteSession;
  struct TCase {
    Currency Version;
    TValues Save;  // after the position block
    TValues Load;  // after the position block
  };
  // At 43200 both requests carry the mode byte 2. At 41600 saving sends just its flag, and loading
  // sends size, bytes and the first flag, without the mode or the last flag.
  const TCase cases[] = {
      {43200, {F::Byte(2), F::Byte(1)},
       {F::Int32(3), "xyz", F::Byte(2), F::Byte(0), F::Byte(1)}},
      {41600, {F::Byte(1)}, {F::Int32(3), "xyz", F::Byte(0)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    session.SetRemoteEngineVersion(c.Version);
    session.Requests.clear();
    // The stream comes first, as its size 5 and then its bytes, with the cursor information behind
    // it.
    session.Replies.push_back({0, 0, With({F::Int32(5), "abcde"}, CursorInfo())});
    std::vector<std::uint8_t> stream;
    cursor->SaveToStream(stream, 2, true);
    EXPECT_EQ(std::string(stream.begin(), stream.end()), "abcde");
    ASSERT_EQ(session.Requests.size(), 1u);
    EXPECT_EQ(session.Requests[0].Code, REQUEST_SAVETOSTREAM);
    EXPECT_EQ(session.Requests[0].Values, With(Position(), c.Save));

    session.Replies.push_back({0, 0, CursorInfo()});
    const std::string bytes = "xyz";
    cursor->LoadFromStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), 3, 2, false, true);
    // Requests is not cleared between saving and loading, so the load is the second entry.
    ASSERT_EQ(session.Requests.size(), 2u);
    EXPECT_EQ(session.Requests[1].Code, REQUEST_LOADFROMSTREAM);
    EXPECT_EQ(session.Requests[1].Values, With(Position(), c.Load));
  }
  // A reply whose stream is shorter than its size is refused.
  session.Replies.push_back({0, 0, With({F::Int32(10), "abc"}, CursorInfo())});
  std::vector<std::uint8_t> stream;
  // The reply announces 10 bytes but holds 3. ADD_FAILURE does not end the test, so the lock
  // checks below run either way.
  try {
    cursor->SaveToStream(stream, 0, false);
    ADD_FAILURE() << "accepted a short stream";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
  }
  // Checked after the exception, so the lock must also be released when unpacking fails.
  EXPECT_EQ(session.LockDepth, 0);
  EXPECT_EQ(session.UnpacksOutsideLock, 0);
}

TEST_F(RemoteMoves, ImportAndExportSendTheirSettingsAndAnswerZero) {
  using F = TFakeRemoteSession;
  TFieldDefinition definition{};
  definition.FieldNum = 3;
  definition.DataType = dtString;
  TFieldDefinition* fields[] = {&definition, nullptr};
  const std::string bytes(reinterpret_cast<const char*>(&definition), sizeof(definition));
  // Stands for the null second entry of fields, which is expected on the wire as a
  // value-initialised definition of full size.
  const TFieldDefinition empty{};
  const std::string noBytes(reinterpret_cast<const char*>(&empty), sizeof(empty));
  // Both calls take the same arguments and must send the same values; the request code alone tells
  // them apart.
  for (std::uint16_t code : {REQUEST_IMPORTTABLE, REQUEST_EXPORTTABLE}) {
    SCOPED_TRACE(code);
    session.Requests.clear();
    session.Replies.push_back({0, 0, CursorInfo()});
    const std::int32_t result =
        code == REQUEST_IMPORTTABLE
            ? cursor->ImportTable("datos.txt", ';', 2, fields, "dd/mm/yyyy", "hh:mm", ',', true, true)
            : cursor->ExportTable("datos.txt", ';', 2, fields, "dd/mm/yyyy", "hh:mm", ',', true, true);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(session.Requests.size(), 1u);
    EXPECT_EQ(session.Requests[0].Code, code);
    // The field count 2 precedes the two raw definitions; separators travel as 16-bit values and
    // the flags as single bytes.
    EXPECT_EQ(session.Requests[0].Values,
              With(Position(), {"datos.txt", F::UInt16(';'), F::UInt16(2), bytes, noBytes,
                                "dd/mm/yyyy", "hh:mm", F::UInt16(','), F::Byte(1), F::Byte(1)}));
  }
}

}  // namespace
}  // namespace tarvel
