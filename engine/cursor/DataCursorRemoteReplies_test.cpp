// How a remote cursor reads its replies: read-ahead served from the local
// copy, callbacks answered while waiting, values longer than their
// destination refused, and the open reply's static block recognised from
// the reply itself.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorRemote_testutil.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testing::TFakeRemoteSession;
using testutil::ErrorOf;
using Values = std::vector<std::string>;

class RemoteRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    cursor = Open();
    session.Requests.clear();
  }
  void TearDown() override {
    session.SendFailures = 10;  // the close and free requests fail quietly
    second.reset();
    cursor.reset();
    EXPECT_EQ(session.LockDepth, 0);
  }
  std::unique_ptr<TDataCursor> Open(const Values& Reply = {}) {
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42)}});
    auto c = std::make_unique<TDataCursor>(directory, false);
    c->SetTableName("Keys");
    session.Replies.push_back({0, 0, Reply.empty() ? served.OpenReply(3, 0) : Reply});
    c->OpenCursor(false, false);
    return c;
  }
  // One record of a next or prior reply: result, cursor information and
  // the record (its first byte Tag).
  void AddRecord(Values& Reply, std::uint16_t Result, char Tag) const {
    Reply.push_back(TFakeRemoteSession::UInt16(Result));
    for (const std::string& v : served.CursorInfo(3, served.KeySize, false, Result != 0)) Reply.push_back(v);
    Reply.push_back(std::string(static_cast<std::size_t>(served.RecordSize), Tag));
  }

  const testutil::TServedKeysTable served;
  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> cursor, second;
};

// Next asks for FRecordsToRead records once and serves them from the copy;
// prior after next asks again; a flush keeps the copy.
TEST_F(RemoteRepliesTest, ReadAheadIsServedFromTheLocalCopy) {
  cursor->SetRecordsToRead(3);
  Values reply;
  AddRecord(reply, 0, 'a');
  AddRecord(reply, 0, 'b');
  AddRecord(reply, 0, 'c');
  session.Replies.push_back({0, 0, reply});
  std::vector<std::uint8_t> record(served.RecordSize);
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(record[0], 'a');
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_GETNEXTRECORD);
  EXPECT_EQ(session.Requests[0].Values.back(), TFakeRemoteSession::Int32(3));
  session.Replies.push_back({0, 0, {}});
  cursor->FlushBuffers(false, false, true, false, false);
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(record[0], 'b');
  EXPECT_EQ(session.Requests.size(), 2u);  // the flush only

  Values prior;
  AddRecord(prior, 0, 'p');
  session.Replies.push_back({0, 0, prior});
  ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(record[0], 'p');
  ASSERT_EQ(session.Requests.size(), 3u);
  EXPECT_EQ(session.Requests[2].Code, REQUEST_GETPRIORRECORD);

  // An end result: the record entry skipped and the buffer cleared.
  Values end;
  AddRecord(end, TARVEL_EOF, 'z');
  session.Replies.push_back({0, 0, end});
  EXPECT_EQ(cursor->GetNextRecord(record.data()), TARVEL_EOF);
  EXPECT_EQ(record[0], 0);
  EXPECT_TRUE(cursor->IsEOF());
}

// Each record of a read-ahead reply brings its own position: its number,
// its bookmark (one shorter than the last leaves zeros after it, not the
// last one's bytes) and the end flags.
TEST_F(RemoteRepliesTest, EachReadAheadRecordBringsItsOwnPosition) {
  cursor->SetRecordsToRead(4);
  const auto keySize = static_cast<std::size_t>(served.KeySize);
  ASSERT_GE(keySize, 3u);
  struct TStep {
    std::uint16_t Result;
    std::int32_t Sequence;
    std::string Bookmark;
    char Tag;
  };
  const std::vector<TStep> steps{{0, 7, std::string(keySize, 'A'), 'a'},
                                 {0, 8, "BB", 'b'},
                                 {0, 9, std::string(keySize, 'C'), 'c'},
                                 {TARVEL_EOF, 10, "", 'z'}};
  Values reply;
  for (const TStep& step : steps) {
    reply.push_back(TFakeRemoteSession::UInt16(step.Result));
    Values info = served.CursorInfo(3, 0, false, step.Result != 0);
    info[0] = TFakeRemoteSession::Int32(step.Sequence);
    info[7] = step.Bookmark;
    reply.insert(reply.end(), info.begin(), info.end());
    reply.push_back(std::string(static_cast<std::size_t>(served.RecordSize), step.Tag));
  }
  session.Replies.push_back({0, 0, reply});
  std::vector<std::uint8_t> record(served.RecordSize);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Sequence);
    EXPECT_EQ(cursor->GetNextRecord(record.data()), step.Result);
    EXPECT_EQ(record[0], step.Result == 0 ? step.Tag : 0);
    EXPECT_EQ(cursor->RecordNumber(), step.Sequence);
    EXPECT_EQ(cursor->IsEOF(), step.Result != 0);
    std::string bookmark(cursor->BookmarkSize(), '\xEE');
    cursor->GetBookmark(reinterpret_cast<std::uint8_t*>(bookmark.data()));
    std::string expected = step.Bookmark;
    expected.resize(bookmark.size(), '\0');
    EXPECT_EQ(bookmark, expected);
  }
  EXPECT_EQ(session.Requests.size(), 1u);
}

// A damaged position in a read-ahead reply raises (a value longer than its
// place 15002, a cursor value shorter 11308, a table value shorter or a
// negative count of records used 15002) and the cursor keeps the position
// it had.
TEST_F(RemoteRepliesTest, ADamagedReadAheadPositionLeavesTheCursorWhereItWas) {
  struct TCase {
    std::size_t Value;  // which value of the cursor information
    std::string Bytes;
    TEngineErrorCode Error;
  };
  const std::vector<TCase> cases{
      {0, TFakeRemoteSession::Int32(5) + "x", TARVEL_UNCOMPRESS},
      {1, "xy", TARVEL_REMOTEINVREQUEST},
      {3, "xy", TARVEL_UNCOMPRESS},
      {3, TFakeRemoteSession::Int32(-1), TARVEL_UNCOMPRESS},
      {5, std::string(9, 'x'), TARVEL_UNCOMPRESS},
      {7, std::string(static_cast<std::size_t>(kMaxBookmarkBufferSize) + 1, 'x'), TARVEL_UNCOMPRESS},
      {8, "", TARVEL_REMOTEINVREQUEST},
      {9, "xy", TARVEL_UNCOMPRESS},
  };
  // The position before each read: the first record, a bookmark of 'K's.
  Values start = served.CursorInfo(3, served.KeySize, false, false);
  start[7] = std::string(static_cast<std::size_t>(served.KeySize), 'K');
  std::vector<std::uint8_t> record(served.RecordSize);
  std::vector<std::uint8_t> bookmark(served.KeySize), expected(served.KeySize, 'K');
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    session.Replies.push_back({0, 0, start});
    cursor->SetToBegin();
    Values reply{TFakeRemoteSession::UInt16(0)};
    Values info = served.CursorInfo(3, served.KeySize, false, true);
    info[0] = TFakeRemoteSession::Int32(6);
    info[c.Value] = c.Bytes;
    reply.insert(reply.end(), info.begin(), info.end());
    reply.push_back(std::string(static_cast<std::size_t>(served.RecordSize), 'r'));
    session.Replies.push_back({0, 0, reply});
    EXPECT_EQ(ErrorOf([&] { cursor->GetNextRecord(record.data()); }), c.Error);
    EXPECT_EQ(cursor->RecordNumber(), 1);
    EXPECT_FALSE(cursor->IsBOF());
    EXPECT_FALSE(cursor->IsEOF());
    cursor->GetBookmark(bookmark.data());
    EXPECT_EQ(bookmark, expected);
    EXPECT_EQ(session.LockDepth, 0);
    session.Replies.clear();
  }
}

// A value longer than its destination raises 15002 and nothing is copied:
// a record, a bookmark longer than 4,107 bytes, a record in the local copy.
TEST_F(RemoteRepliesTest, AValueLongerThanItsDestinationIsRefused) {
  std::vector<std::uint8_t> record(served.RecordSize, 'k');
  struct TCase {
    const char* Name;
    std::function<Values()> Reply;
    std::function<std::uint16_t()> Call;
  };
  const std::vector<TCase> cases{
      {"record",
       [&] {
         Values v{TFakeRemoteSession::UInt16(0)};
         for (const std::string& i : served.CursorInfo(3, served.KeySize)) v.push_back(i);
         v.push_back(std::string(static_cast<std::size_t>(served.RecordSize + 1), 'x'));
         return v;
       },
       [&] { return cursor->GetCurrentRecord(record.data(), false); }},
      {"bookmark",
       [&] {
         Values v{TFakeRemoteSession::UInt16(0)};
         for (const std::string& i : served.CursorInfo(3, kMaxBookmarkBufferSize + 1)) v.push_back(i);
         v.push_back(std::string(static_cast<std::size_t>(served.RecordSize), 'x'));
         return v;
       },
       [&] { return cursor->GetCurrentRecord(record.data(), false); }},
      {"read-ahead record",
       [&] {
         Values v{TFakeRemoteSession::UInt16(0)};
         for (const std::string& i : served.CursorInfo(3, served.KeySize)) v.push_back(i);
         v.push_back(std::string(static_cast<std::size_t>(served.RecordSize + 8), 'x'));
         return v;
       },
       [&] { return cursor->GetNextRecord(record.data()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    session.Replies.push_back({0, 0, c.Reply()});
    EXPECT_EQ(ErrorOf([&] { c.Call(); }), TARVEL_UNCOMPRESS);
    EXPECT_EQ(record, std::vector<std::uint8_t>(served.RecordSize, 'k'));
    EXPECT_EQ(session.LockDepth, 0);
    session.Replies.clear();
  }
}

// The second cursor of a table gets the static block when the server's
// count says it is the first (for instance after a close that failed on
// the way), and the first cursor of a table may get none: the client
// reads what the reply holds.
TEST_F(RemoteRepliesTest, TheOpenReplySaysWhetherItHoldsTheStaticBlock) {
  EXPECT_EQ(cursor->DataTable()->ClientUseCount(), 1);
  second = Open(served.OpenReply(3, 2));
  EXPECT_EQ(second->IndexPos(), 2);
  EXPECT_EQ(second->RecordCount(), 3);
  EXPECT_EQ(second->FieldCount(), served.FieldCount);
  second.reset();
  // Without the block, straight to the cursor information.
  Values bare = served.CursorInfo(3, served.KeySize);
  bare.push_back(TFakeRemoteSession::Byte(1));
  second = Open(bare);
  EXPECT_EQ(second->IndexPos(), 1);
  EXPECT_EQ(second->FieldCount(), served.FieldCount);
}

struct TSeen {
  std::vector<std::string> Steps, Lines;
  std::vector<std::uint16_t> Percents;
  std::string Context;
  std::int32_t FilterRecord = 0;
};
bool OnStep(TClientData D, const std::string& Step, std::uint16_t) {
  static_cast<TSeen*>(D)->Steps.push_back(Step);
  return true;
}
bool OnLog(TClientData D, const std::string& Line) {
  static_cast<TSeen*>(D)->Lines.push_back(Line);
  return true;
}
bool OnProgress(TClientData D, std::uint16_t Percent) {
  static_cast<TSeen*>(D)->Percents.push_back(Percent);
  return true;
}
bool OnDataLost(TClientData D, TDataLossCause, const std::string& Context, bool& Continue,
                bool& StopAsking) {
  static_cast<TSeen*>(D)->Context = Context;
  Continue = true;
  StopAsking = true;
  return true;
}

// While waiting, progress, stepped progress and log callbacks reach the
// cursor's own callbacks (not its directory's); a data-lost question gets
// the cursor's Continue and StopAsking back in one response.
TEST_F(RemoteRepliesTest, CallbacksWhileWaitingReachTheCursor) {
  TSeen seen, directorySeen;
  cursor->SetSteppedProgressCallback(&seen, &OnStep);
  cursor->SetLogCallback(&seen, &OnLog);
  cursor->SetProgressCallback(&seen, &OnProgress);
  cursor->SetDataLostCallback(&seen, &OnDataLost);
  directory->SetSteppedProgressCallback(&directorySeen, &OnStep);
  directory->SetLogCallback(&directorySeen, &OnLog);
  session.Requests.clear();
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 4, {"Indices", TFakeRemoteSession::UInt16(50)}});
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 5, {"Registro 3"}});
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 2, {TFakeRemoteSession::UInt16(40)}});
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 6,
                             {TFakeRemoteSession::Byte(1), "clave 7", TFakeRemoteSession::Byte(0),
                              TFakeRemoteSession::Byte(0)}});
  session.Replies.push_back({0, 0, served.CursorInfo(3, served.KeySize)});
  cursor->SetToEnd();
  EXPECT_EQ(seen.Steps, std::vector<std::string>{"Indices"});
  EXPECT_EQ(seen.Lines, std::vector<std::string>{"Registro 3"});
  EXPECT_EQ(seen.Percents, std::vector<std::uint16_t>{40});
  EXPECT_EQ(seen.Context, "clave 7");
  EXPECT_TRUE(directorySeen.Steps.empty());
  EXPECT_TRUE(directorySeen.Lines.empty());
  ASSERT_EQ(session.Requests.size(), 2u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_SETTOEND);
  EXPECT_EQ(session.Requests[1].Code, REQUEST_CALLBACKRESPONSE);
  EXPECT_EQ(session.Requests[1].Values,
            (Values{TFakeRemoteSession::Byte(1), TFakeRemoteSession::Byte(1)}));
}

bool SecondRecordOnly(TClientData D, std::int32_t, std::uint8_t*, std::int32_t RecordNum) {
  static_cast<TSeen*>(D)->FilterRecord = RecordNum;
  return RecordNum == 2;
}

// A filter callback is answered by the cursor's callback filter; without
// one the answer is false.
TEST_F(RemoteRepliesTest, AFilterCallbackIsAnsweredByTheCallbackFilter) {
  std::vector<std::uint8_t> record(served.RecordSize);
  const std::string rec(static_cast<std::size_t>(served.RecordSize), 'r');
  Values reply;
  AddRecord(reply, 0, 'a');
  for (bool withFilter : {false, true}) {
    SCOPED_TRACE(withFilter);
    TSeen seen;
    if (withFilter) {
      session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(5)}});
      TFilter* filter = nullptr;
      cursor->AddFilter(&seen, "", nullptr, false, &SecondRecordOnly, false, false, false, false,
                        filter);
    }
    // A new positioning: the next read asks the server.
    session.Replies.push_back({0, 0, served.CursorInfo(3, served.KeySize)});
    cursor->SetToBegin();
    session.Requests.clear();
    session.Replies.push_back({TARVEL_REMOTECALLBACK, 1, {rec, TFakeRemoteSession::Int32(2)}});
    session.Replies.push_back({0, 0, reply});
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(session.Requests.size(), 2u);
    EXPECT_EQ(session.Requests[1].Code, REQUEST_CALLBACKRESPONSE);
    EXPECT_EQ(session.Requests[1].Values, Values{TFakeRemoteSession::Byte(withFilter ? 1 : 0)});
    EXPECT_EQ(seen.FilterRecord, withFilter ? 2 : 0);
  }
}

struct TCacheSeen {
  std::int32_t RecordNumber = 0;
  std::uint8_t Operation = 0;
  char FirstByte = 0;
  int Calls = 0;
};

bool SkipOnCacheError(TClientData D, std::int32_t RecordNumber, std::uint16_t, void* Record, void*,
                      const std::exception&, std::uint8_t OperationType, bool,
                      std::uint8_t& Response) {
  auto* seen = static_cast<TCacheSeen*>(D);
  ++seen->Calls;
  seen->RecordNumber = RecordNumber;
  seen->Operation = OperationType;
  seen->FirstByte = *static_cast<char*>(Record);
  Response = 3;  // skip the record
  return true;
}

// A cache error is answered by the cursor's cache-error callback with the
// records, number and operation the server sent; without a callback the
// answer is 0.
TEST_F(RemoteRepliesTest, ACacheErrorIsAnsweredByTheCacheErrorCallback) {
  const std::string rec(static_cast<std::size_t>(served.RecordSize), 'n');
  const std::string old(static_cast<std::size_t>(served.RecordSize), 'o');
  for (bool withCallback : {false, true}) {
    SCOPED_TRACE(withCallback);
    TCacheSeen seen;
    cursor->SetCacheErrorCallback(withCallback ? &seen : nullptr,
                                  withCallback ? &SkipOnCacheError : nullptr);
    session.Requests.clear();
    session.Replies.push_back({TARVEL_REMOTECALLBACK, 8,
                               {rec, old, TFakeRemoteSession::Int32(12), TFakeRemoteSession::Byte(1)}});
    session.Replies.push_back({0, 0, served.CursorInfo(3, served.KeySize)});
    cursor->SetToEnd();
    ASSERT_EQ(session.Requests.size(), 2u);
    EXPECT_EQ(session.Requests[1].Code, REQUEST_CALLBACKRESPONSE);
    EXPECT_EQ(session.Requests[1].Values, Values{TFakeRemoteSession::Byte(withCallback ? 3 : 0)});
    EXPECT_EQ(seen.Calls, withCallback ? 1 : 0);
    if (withCallback) {
      EXPECT_EQ(seen.RecordNumber, 12);
      EXPECT_EQ(seen.Operation, 1);
      EXPECT_EQ(seen.FirstByte, 'n');
    }
  }
}

bool FailingProgress(TClientData, std::uint16_t) { throw std::runtime_error("stop"); }

// A failing application callback does not abandon the request: the server
// gets its answers, the reply is read, and the failure is raised after.
TEST_F(RemoteRepliesTest, AFailingCallbackIsRaisedAfterTheReply) {
  cursor->SetProgressCallback(nullptr, &FailingProgress);
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 2, {TFakeRemoteSession::UInt16(10)}});
  session.Replies.push_back({0, 0, served.CursorInfo(3, served.KeySize)});
  EXPECT_THROW(cursor->SetToEnd(), std::runtime_error);
  EXPECT_TRUE(session.Replies.empty());
  EXPECT_EQ(session.Reconnects, 0);
  EXPECT_EQ(session.LockDepth, 0);
}

// A lost connection is retried once after reconnecting; a declined
// reconnection ends the request with 11276.
TEST_F(RemoteRepliesTest, ALostConnectionIsRetriedOnce) {
  session.SendFailures = 1;
  session.Replies.push_back({0, 0, served.CursorInfo(3, served.KeySize)});
  cursor->SetToEnd();
  EXPECT_EQ(session.Reconnects, 1);
  session.SendFailures = 1;
  session.DeclineReconnect = true;
  EXPECT_EQ(ErrorOf([&] { cursor->SetToEnd(); }), TARVEL_REMOTECOMMLOST);
  EXPECT_EQ(session.LockDepth, 0);
  session.DeclineReconnect = false;
}

}  // namespace
}  // namespace tarvel
