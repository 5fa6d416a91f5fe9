/*
 * Drives a closed remote cursor through optimize, copy, repair, upgrade and alter against a fake
 * session, and checks the request sent, the use of the reply and the release of the request lock.
 * Replies are queued before the call that consumes them, and requests pile up in the session until
 * a test clears them. Each test checks one or more successful exchanges, then queues a server
 * error for the same operation. Copy and repair are also given a damaged reply, and alter a
 * structure that is refused before sending.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorRemote_testutil.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {
namespace {

using testing::TFakeRemoteSession;
using Values = std::vector<std::string>;

// Copies the object's memory as it stands, so an expected value has the host's byte order and the
// structure's exact layout, padding included.
std::string Bytes(const void* Value, std::size_t Size) {
  return std::string(static_cast<const char*>(Value), Size);
}

// The maintenance operations of a remote cursor run on the server: each is
// one request naming the table, with its options, on a closed exclusive
// cursor; the server's failure is raised and the request lock given back.
class RemoteMaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replies must be queued in the order the calls below use them. The 42 in the second one comes
    // back as the first value of the requests the tests check.
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42)}});
    cursor = std::make_unique<TDataCursor>(directory, false);
    cursor->SetTableName("Keys");
    cursor->SetExclusive(true);
    // Drops the requests made during setup, so that OnlyRequest counts just those of the test
    // body.
    session.Requests.clear();
  }
  void TearDown() override {
    session.SendFailures = 5;  // the free request fails quietly
    // Destroyed here rather than with the fixture, so that the lock check below also covers the
    // cursor's own free request.
    cursor.reset();
    EXPECT_EQ(session.LockDepth, 0);
  }
  // The reference points into session.Requests and dies when that list is cleared or grows. A test
  // that has already sent something must clear the list before calling this again.
  const TFakeRemoteSession::TRequest& OnlyRequest() const {
    EXPECT_EQ(session.Requests.size(), 1u);
    return session.Requests.back();
  }
  // A reply carrying the server's error Code: raised as that error.
  template <typename Call>
  void ExpectServerError(Call&& Operation) {
    // The first member is the error code, 0 in the successful replies, and no values follow it.
    session.Replies.push_back({TARVEL_KEYVIOL, 0, {}});
    try {
      Operation();
      ADD_FAILURE() << "the server's error was not raised";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_KEYVIOL);
    }
    EXPECT_EQ(session.LockDepth, 0);
    // A reply that Operation did not consume would otherwise answer the next request.
    session.Replies.clear();
  }

  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(RemoteMaintenanceTest, OptimizeAndCopySendTheirOptions) {
  session.Replies.push_back({0, 0, {}});
  EXPECT_EQ(cursor->OptimizeTable("ByName", true, false), 0);
  EXPECT_EQ(OnlyRequest().Code, REQUEST_OPTIMIZETABLE);
  // The index name and both switches follow the table in argument order: true, false arrive as 1,
  // 0.
  EXPECT_EQ(OnlyRequest().Values,
            (Values{TFakeRemoteSession::Int32(42), "Keys", "ByName", TFakeRemoteSession::Byte(1),
                    TFakeRemoteSession::Byte(0)}));
  ExpectServerError([&] { cursor->OptimizeTable("", false, true); });

  // A copy answers with the information of the closed cursor: sequence
  // number, record number, count, bookmark, BOF and EOF.
  const Values info{TFakeRemoteSession::Int32(1), TFakeRemoteSession::Int32(0),
                    TFakeRemoteSession::Int32(0), std::string(), TFakeRemoteSession::Byte(1),
                    TFakeRemoteSession::Byte(0)};
  // The optimize requests above are still recorded, and OnlyRequest expects exactly one.
  session.Requests.clear();
  session.Replies.push_back({0, 0, info});
  cursor->CopyTable("Archive", "KeysCopy", true, true);
  EXPECT_EQ(OnlyRequest().Code, REQUEST_COPYTABLE);
  // The source name "Keys" is not sent here, unlike in the other operations: the values are 42,
  // the two texts as passed, and the two switches.
  EXPECT_EQ(OnlyRequest().Values,
            (Values{TFakeRemoteSession::Int32(42), "Archive", "KeysCopy", TFakeRemoteSession::Byte(1),
                    TFakeRemoteSession::Byte(1)}));
  Values cut = info;
  // Empties the EOF flag but keeps its place: the reply still has six values, and only the length
  // of the last one is wrong.
  cut.back().clear();
  session.Replies.push_back({0, 0, cut});
  try {
    cursor->CopyTable("Archive", "KeysCopy", false, false);
    ADD_FAILURE() << "a damaged reply was taken";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
  }
  // The error arises after the reply has arrived, so this covers the release of the lock on a path
  // other than a server error.
  EXPECT_EQ(session.LockDepth, 0);
  session.Replies.clear();
  ExpectServerError([&] { cursor->CopyTable("Archive", "KeysCopy", false, false); });
}

TEST_F(RemoteMaintenanceTest, RepairAnswersTheServersVerdict) {
  struct TCase {
    std::string Reply;
    bool Valid;
  };
  for (const TCase& c : {TCase{TFakeRemoteSession::Byte(1), true}, TCase{TFakeRemoteSession::Byte(0), false}}) {
    session.Requests.clear();
    session.Replies.push_back({0, 0, {c.Reply}});
    // Six switches are passed and five are sent: 1, 0, 1, 1, 0 are the first four and one of the
    // two trailing false ones. The result must follow the reply byte alone, as the arguments are
    // the same in both rounds.
    EXPECT_EQ(cursor->RepairTable(true, false, true, true, false, false), c.Valid);
    EXPECT_EQ(OnlyRequest().Code, REQUEST_REPAIRTABLE);
    // Verify only, fix BLOB signatures, progress, log, forced index rebuild.
    EXPECT_EQ(OnlyRequest().Values,
              (Values{TFakeRemoteSession::Int32(42), "Keys", TFakeRemoteSession::Byte(1),
                      TFakeRemoteSession::Byte(0), TFakeRemoteSession::Byte(1),
                      TFakeRemoteSession::Byte(1), TFakeRemoteSession::Byte(0)}));
  }
  // One value is present but has no bytes. It must raise an error, not be read as a verdict of
  // false.
  session.Replies.push_back({0, 0, {std::string()}});
  try {
    cursor->RepairTable(false, true, false, false, true, false);
    ADD_FAILURE() << "a reply without the verdict was taken";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
  }
  EXPECT_EQ(session.LockDepth, 0);
  session.Replies.clear();
  ExpectServerError([&] { cursor->RepairTable(true, false, false, false, false, false); });
}

TEST_F(RemoteMaintenanceTest, UpgradeSendsItsReportSwitches) {
  session.Replies.push_back({0, 0, {}});
  cursor->UpgradeTable(false, true);
  EXPECT_EQ(OnlyRequest().Code, REQUEST_UPGRADETABLE);
  EXPECT_EQ(OnlyRequest().Values, (Values{TFakeRemoteSession::Int32(42), "Keys",
                                          TFakeRemoteSession::Byte(0), TFakeRemoteSession::Byte(1)}));
  ExpectServerError([&] { cursor->UpgradeTable(true, true); });
}

// An alteration is checked here first and sent whole: the table's new
// attributes, full-text parameters, switches, and every field and index
// definition.
TEST_F(RemoteMaintenanceTest, AlterationSendsTheWholeNewStructure) {
  const testutil::TServedKeysTable served;
  // The new structure: the served table's fields and its two secondary
  // indexes.
  TFieldDefinition fields[2];
  // The served entries are raw structure images, so they are copied in bytewise: 3 and 4 are
  // fields, 6 to 9 index definitions.
  std::memcpy(&fields[0], served.Static[3].data(), sizeof(TFieldDefinition));
  std::memcpy(&fields[1], served.Static[4].data(), sizeof(TFieldDefinition));
  // Slots are fixed positions, not a packed list: the secondary indexes take 1 and 2, and slots
  // not filled below stay zero.
  TIndexDefinition indexes[kIndexDefinitionCount]{};
  std::memcpy(&indexes[0], served.Static[6].data(), sizeof(TIndexDefinition));
  std::memcpy(&indexes[1], served.Static[7].data(), sizeof(TIndexDefinition));
  std::memcpy(&indexes[2], served.Static[8].data(), sizeof(TIndexDefinition));
  std::memcpy(&indexes[kTextIndexPos], served.Static[9].data(), sizeof(TIndexDefinition));
  const std::vector<std::string> stopWords{"de", "la"};
  TTextIndexParams text;
  // Only a pointer is stored, so stopWords has to outlive each use of text.
  text.StopWords = &stopWords;

  session.Replies.push_back({0, 0, {}});
  cursor->AlterTable(3082, 2, 7, false, "", "Claves", 4096, 1024, -1, text, true, false, true, 2,
                     fields, 2, indexes);
  // Valid only until session.Requests is cleared further down, so all checks on it come before
  // that.
  const TFakeRemoteSession::TRequest& request = OnlyRequest();
  EXPECT_EQ(request.Code, REQUEST_ALTERTABLE);
  const std::int32_t locale = 3082, pageSize = 4096, blockSize = 1024, lastAutoInc = -1;
  const std::uint16_t major = 2, minor = 7;
  // The stop words go as a count followed by one value each: 2, "de", "la". That makes 14 values
  // in this leading part.
  Values expected{TFakeRemoteSession::Int32(42), "Keys", Bytes(&locale, 4), Bytes(&major, 2),
                  Bytes(&minor, 2), TFakeRemoteSession::Byte(0), "", "Claves",
                  Bytes(&pageSize, 4), Bytes(&blockSize, 4), Bytes(&lastAutoInc, 4),
                  TFakeRemoteSession::Int32(2), "de", "la"};
  // Up to the stop words; the two character sets follow as texts.
  ASSERT_GT(request.Values.size(), expected.size() + 2);
  EXPECT_EQ(Values(request.Values.begin(), request.Values.begin() + expected.size()), expected);
  // Starts at value 16, past the 14 compared above and the two character sets. The size assertion
  // before it stops the test if these iterators would pass the end.
  const Values tail(request.Values.begin() + expected.size() + 2, request.Values.end());
  const std::uint16_t fieldCount = 2;
  // The index count of 2 covers only the secondary indexes. Slot 0 and the kTextIndexPos slot are
  // sent as well, so four definitions follow it.
  EXPECT_EQ(tail, (Values{TFakeRemoteSession::Byte(1), TFakeRemoteSession::Byte(0),
                          TFakeRemoteSession::Byte(1), Bytes(&fieldCount, 2),
                          Bytes(&fields[0], sizeof(TFieldDefinition)),
                          Bytes(&fields[1], sizeof(TFieldDefinition)), TFakeRemoteSession::Byte(2),
                          Bytes(&indexes[0], sizeof(TIndexDefinition)),
                          Bytes(&indexes[1], sizeof(TIndexDefinition)),
                          Bytes(&indexes[2], sizeof(TIndexDefinition)),
                          Bytes(&indexes[kTextIndexPos], sizeof(TIndexDefinition))}));

  // A structure the engine refuses never reaches the server.
  session.Requests.clear();
  TIndexDefinition broken[kIndexDefinitionCount]{};
  std::memcpy(broken, indexes, sizeof(indexes));
  broken[1].KeyFields[0] = 9;  // no such field
  // No reply is queued, because the refusal has to come before anything is sent.
  EXPECT_THROW(cursor->AlterTable(3082, 2, 7, false, "", "Claves", 4096, 1024, -1, text, true,
                                  false, true, 2, fields, 2, broken),
               ETarvelEngineError);
  EXPECT_TRUE(session.Requests.empty());
  // The intact definitions go through the local check again, so the error raised here is the
  // server's.
  ExpectServerError([&] {
    cursor->AlterTable(3082, 2, 7, false, "", "Claves", 4096, 1024, -1, text, true, false, true, 2,
                       fields, 2, indexes);
  });
}

}  // namespace
}  // namespace tarvel
