#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorRemote_testutil.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {
namespace {

using testing::TFakeRemoteSession;
using Values = std::vector<std::string>;

Values Concat(Values First, const Values& Second) {
  First.insert(First.end(), Second.begin(), Second.end());
  return First;
}

// A remote cursor open on the served key table, on the value index: ranges,
// filters, Find, Locate and index changes are each one request that starts
// with the cursor's position, and every reply is checked whole before the
// cursor takes it.
class RemoteRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42)}});
    cursor = std::make_unique<TDataCursor>(directory, false);
    cursor->SetTableName("Keys");
    session.Replies.push_back({0, 0, served.OpenReply(3, 2)});
    cursor->OpenCursor(false, false);
    session.Requests.clear();
  }
  void TearDown() override {
    session.SendFailures = 5;  // the close and free requests fail quietly
    cursor.reset();
    EXPECT_EQ(session.LockDepth, 0);
  }
  // The position block of a cursor before the first record with a zero
  // bookmark of BookmarkSize bytes.
  Values Position(std::int32_t BookmarkSize) const {
    return {TFakeRemoteSession::Int32(42), std::string(static_cast<std::size_t>(BookmarkSize), '\0'),
            TFakeRemoteSession::Byte(1), TFakeRemoteSession::Byte(0)};
  }
  Values Info(std::int32_t Count, std::int32_t BookmarkSize) const {
    return served.CursorInfo(Count, BookmarkSize);
  }
  // Runs Call against Reply and expects the invalid-request error with the
  // request lock given back.
  template <typename Call>
  void ExpectRefused(const Values& Reply, Call&& Operation) {
    session.Replies.push_back({0, 0, Reply});
    try {
      Operation();
      ADD_FAILURE() << "a damaged reply was taken";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
    }
    EXPECT_EQ(session.LockDepth, 0);
    session.Replies.clear();
  }

  const testutil::TServedKeysTable served;
  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(RemoteRangesTest, IndexSwitchAndRangesSendTheirKeysAsGiven) {
  session.Replies.push_back({0, 0, Info(3, served.NameKeySize)});
  cursor->SetIndexName("ByName");
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_SETINDEXNAME);
  EXPECT_EQ(session.Requests[0].Values, Concat(Position(served.KeySize), {"ByName"}));
  EXPECT_EQ(cursor->IndexPos(), 1);

  // The keys go as given, unpadded: the server pads partial ends itself.
  std::vector<std::uint8_t> low(served.NameKeySize, 'a'), high(served.NameKeySize, 'm');
  session.Replies.push_back({0, 0, Info(2, served.NameKeySize)});
  cursor->SetRange(true, low.data(), 1, high.data(), 0);
  EXPECT_EQ(session.Requests[1].Code, REQUEST_SETRANGE);
  const std::string lowKey(low.begin(), low.end()), highKey(high.begin(), high.end());
  EXPECT_EQ(session.Requests[1].Values,
            Concat(Position(served.NameKeySize),
                   {lowKey, TFakeRemoteSession::Int32(1), highKey, TFakeRemoteSession::Int32(0)}));
  EXPECT_EQ(cursor->RecordCount(), 2);

  // Without an end, the key is zeros.
  session.Replies.push_back({0, 0, Info(3, served.NameKeySize)});
  cursor->SetRange(true, low.data(), 1, nullptr, 0);
  EXPECT_EQ(session.Requests[2].Values[6], std::string(served.NameKeySize, '\0'));

  session.Replies.push_back({0, 0, Info(3, served.NameKeySize)});
  cursor->ResetRange();
  EXPECT_EQ(session.Requests[3].Code, REQUEST_RESETRANGE);
  EXPECT_EQ(session.Requests[3].Values, Position(served.NameKeySize));
  EXPECT_EQ(cursor->RecordCount(), 3);

  // A reply whose EOF flag is missing is refused.
  Values cut = Info(3, served.NameKeySize);
  cut.back().clear();
  ExpectRefused(cut, [&] { cursor->ResetRange(); });
  ExpectRefused(cut, [&] { cursor->SetRange(true, low.data(), 1, high.data(), 1); });
  ExpectRefused(cut, [&] { cursor->SetIndexName("ByValue"); });
}

TEST_F(RemoteRangesTest, FiltersAreAddedSwitchedAndDroppedByTheirServerID) {
  session.SetRemoteEngineVersion(42500);
  TFilter* filter = nullptr;
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(7), TFakeRemoteSession::Byte(olFull)}});
  cursor->AddFilter(0, "Value > 2", nullptr, false, nullptr, false, true, false, false, filter);
  ASSERT_NE(filter, nullptr);
  ASSERT_EQ(session.Requests.size(), 1u);
  const TFakeRemoteSession::TRequest& add = session.Requests[0];
  EXPECT_EQ(add.Code, REQUEST_ADDEXPRFILTER);
  // Cursor, token size, tokens, free-tokens, use-existing, costs.
  ASSERT_EQ(add.Values.size(), 6u);
  EXPECT_EQ(add.Values[0], TFakeRemoteSession::Int32(42));
  std::int32_t size = 0;
  std::memcpy(&size, add.Values[1].data(), 4);
  EXPECT_EQ(static_cast<std::size_t>(size), add.Values[2].size());
  EXPECT_GT(size, 0);
  EXPECT_EQ(add.Values[3], TFakeRemoteSession::Byte(1));
  EXPECT_EQ(add.Values[4], TFakeRemoteSession::Byte(0));
  EXPECT_EQ(add.Values[5], TFakeRemoteSession::Byte(1));
  EXPECT_EQ(filter->RemoteID(), 7);
  EXPECT_EQ(filter->OptimizeLevel(), olFull);

  // Activation brings the server's execution time before the cursor
  // information.
  const double seconds = 0.25;
  session.Replies.push_back(
      {0, 0, Concat({std::string(reinterpret_cast<const char*>(&seconds), 8)}, Info(1, served.KeySize))});
  cursor->ActivateFilter(filter);
  EXPECT_EQ(session.Requests[1].Code, REQUEST_ACTIVATEFILTER);
  EXPECT_EQ(session.Requests[1].Values, Concat(Position(served.KeySize), {TFakeRemoteSession::Int32(7)}));
  EXPECT_EQ(cursor->RecordCount(), 1);
  ExpectRefused(Info(1, served.KeySize), [&] { cursor->ActivateFilter(filter); });

  session.Replies.push_back({0, 0, Info(3, served.KeySize)});
  cursor->DeactivateFilter(filter);
  EXPECT_EQ(session.Requests.back().Code, REQUEST_DEACTIVATEFILTER);
  EXPECT_EQ(session.Requests.back().Values,
            Concat(Position(served.KeySize), {TFakeRemoteSession::Int32(7)}));

  session.Replies.push_back({0, 0, Info(3, served.KeySize)});
  cursor->DropFilter(filter, false);
  EXPECT_EQ(session.Requests.back().Code, REQUEST_DROPFILTER);
  EXPECT_EQ(session.Requests.back().Values,
            Concat(Position(served.KeySize), {TFakeRemoteSession::Int32(7)}));

  // An optimisation level the engine does not have is an invalid reply, and
  // the filter is not kept.
  TFilter* second = nullptr;
  ExpectRefused({TFakeRemoteSession::Int32(8), TFakeRemoteSession::Byte(olFull + 1)}, [&] {
    cursor->AddFilter(0, "Value > 1", nullptr, false, nullptr, false, true, false, false, second);
  });
  EXPECT_EQ(second, nullptr);
}

TEST_F(RemoteRangesTest, OldServersGetThePaddingByteOfTheirFilterRequest) {
  session.SetRemoteEngineVersion(40500);
  TFilter* filter = nullptr;
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(3), TFakeRemoteSession::Byte(olNone)}});
  cursor->AddFilter(0, "Value > 2", nullptr, false, nullptr, true, false, false, false, filter);
  ASSERT_EQ(session.Requests.size(), 1u);
  const Values& values = session.Requests[0].Values;
  ASSERT_EQ(values.size(), 7u);
  EXPECT_EQ(values[4], TFakeRemoteSession::Byte(1));  // use existing
  EXPECT_EQ(values[5], TFakeRemoteSession::Byte(0));  // the old server's extra byte
  EXPECT_EQ(values[6], TFakeRemoteSession::Byte(0));  // costs

  // An old server's activation reply has no execution time.
  session.Replies.push_back({0, 0, Info(2, served.KeySize)});
  cursor->ActivateFilter(filter);
  EXPECT_EQ(cursor->RecordCount(), 2);
}

// Find and Locate send the key (or record) with their options and take the
// found flag, the cursor information and, when asked, the found record,
// which must arrive whole.
TEST_F(RemoteRangesTest, FindAndLocateTakeTheFoundRecordWhole) {
  std::vector<std::uint8_t> key(served.KeySize, 0);
  key[0] = 1;
  std::vector<std::uint8_t> record(served.RecordSize, 0);
  const std::string served_record(static_cast<std::size_t>(served.RecordSize), 'r');

  session.Replies.push_back(
      {0, 0, Concat(Concat({TFakeRemoteSession::Byte(1)}, Info(3, served.KeySize)), {served_record})});
  EXPECT_TRUE(cursor->Find(true, key.data(), 1, true, 0, record.data()));
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_FIND);
  EXPECT_EQ(session.Requests[0].Values,
            Concat(Position(served.KeySize),
                   {std::string(key.begin(), key.end()), TFakeRemoteSession::Int32(1),
                    TFakeRemoteSession::Byte(1), TFakeRemoteSession::UInt16(0),
                    TFakeRemoteSession::Byte(1)}));
  EXPECT_EQ(std::string(record.begin(), record.end()), served_record);

  // Not found, no record asked for.
  session.Replies.push_back({0, 0, Concat({TFakeRemoteSession::Byte(0)}, Info(3, served.KeySize))});
  EXPECT_FALSE(cursor->Find(true, key.data(), 1, false, 2, nullptr));
  EXPECT_EQ(session.Requests[1].Values.back(), TFakeRemoteSession::Byte(0));
  EXPECT_EQ(session.Requests[1].Values[session.Requests[1].Values.size() - 2],
            TFakeRemoteSession::UInt16(2));

  std::array<std::uint16_t, kMaxKeyFields> fields{};
  fields[0] = 2;
  session.Replies.push_back(
      {0, 0, Concat(Concat({TFakeRemoteSession::Byte(1)}, Info(3, served.KeySize)), {served_record})});
  std::vector<std::uint8_t> found(served.RecordSize, 0);
  EXPECT_TRUE(cursor->Locate(1, fields, record.data(), true, 3, found.data()));
  EXPECT_EQ(session.Requests[2].Code, REQUEST_LOCATE);
  const std::string fieldBytes(reinterpret_cast<const char*>(fields.data()),
                               sizeof(std::uint16_t) * kMaxKeyFields);
  EXPECT_EQ(session.Requests[2].Values,
            Concat(Position(served.KeySize),
                   {TFakeRemoteSession::UInt16(1), fieldBytes, served_record,
                    TFakeRemoteSession::Byte(1), TFakeRemoteSession::UInt16(3),
                    TFakeRemoteSession::Byte(1)}));
  EXPECT_EQ(std::string(found.begin(), found.end()), served_record);

  // A found record one byte short, or a missing found flag, is refused.
  const Values shortRecord = Concat(Concat({TFakeRemoteSession::Byte(1)}, Info(3, served.KeySize)),
                                    {served_record.substr(1)});
  ExpectRefused(shortRecord, [&] { cursor->Find(true, key.data(), 1, true, 0, record.data()); });
  ExpectRefused(shortRecord,
                [&] { cursor->Locate(1, fields, record.data(), false, 0, found.data()); });
  ExpectRefused(Concat({std::string()}, Info(3, served.KeySize)),
                [&] { cursor->Find(true, key.data(), 1, true, 0, nullptr); });
}

// Adding an index sends its definition; the cursor takes it into its own
// table description once the server has built it. Deleting one leaves the
// cursor on the primary index.
TEST_F(RemoteRangesTest, IndexesAddedAndDeletedThroughTheServer) {
  // Index changes need the table exclusively.
  session.Replies.push_back({0, 0, {}});
  cursor->CloseCursor(true);
  cursor->SetExclusive(true);
  session.Replies.push_back({0, 0, served.OpenReply(3, 2)});
  cursor->OpenCursor(false, false);
  session.Requests.clear();
  const std::uint8_t before = cursor->IndexCount();
  TIndexDefinition definition{};
  SetShortString(definition.IndexName, kMaxIndexNameLength, "ByNameValue");
  definition.KeyFieldCount = 2;
  definition.KeyFields[0] = 1;
  definition.KeyFields[1] = 2;
  session.Replies.push_back({0, 0, Info(3, served.KeySize)});
  cursor->AddSecondaryIndex(definition, false, true, false);
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_ADDSECONDARYINDEX);
  const Values& add = session.Requests[0].Values;
  ASSERT_EQ(add.size(), Position(0).size() + 2);  // no data-lost byte for an old server
  EXPECT_EQ(add[4], std::string(reinterpret_cast<const char*>(&definition), sizeof(definition)));
  EXPECT_EQ(add[5], TFakeRemoteSession::Byte(1));
  EXPECT_EQ(cursor->IndexCount(), before + 1);
  EXPECT_TRUE(cursor->IndexExists("ByNameValue"));

  session.Replies.push_back({0, 0, Info(3, 4)});
  cursor->DeleteIndex("ByNameValue");
  EXPECT_EQ(session.Requests[1].Code, REQUEST_DELETEINDEX);
  EXPECT_EQ(session.Requests[1].Values, Concat(Position(served.KeySize), {"ByNameValue"}));
  EXPECT_EQ(cursor->IndexCount(), before);
  EXPECT_FALSE(cursor->IndexExists("ByNameValue"));
  EXPECT_EQ(cursor->IndexPos(), kPrimaryIndexPos);
}

}  // namespace
}  // namespace tarvel
