// The blocks the data requests share, written by a connection handler for
// clients of each version (no socket: the reply body is taken as it is
// finished).

#include "engine/server/ServerDataBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursorRemote_testutil.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTreeBuilder_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/server/ServerRequest_testutil.h"
#include "engine/server/ServerThread.h"

namespace tarvel {
namespace {

using testing::TBytes;

// A connection handler whose replies are kept instead of sent.
class TBlockProbe : public TServerThread {
 public:
  using TServerThread::TServerThread;
  template <typename Write>
  std::vector<TBytes> Reply(Currency Version, Write WriteBlock) {
    // Set before the block is written, because the pack methods choose their layout by it.
    FClientVersion = Version;
    BeginPack();
    WriteBlock(*this);
    // Finishing the reply hands the body to KeepReplyBody, which fills FBody for the loop below.
    EndPack();
    std::vector<TBytes> values;
    std::size_t at = 0;
    // Each value is a 4-byte length followed by that many bytes. A body of 02 00 00 00 05 00 gives
    // one value of two bytes and moves at to 6, where the loop ends.
    while (at + 4 <= FBody.size()) {
      std::int32_t n = 0;
      std::memcpy(&n, FBody.data() + at, 4);
      values.emplace_back(FBody.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          FBody.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
      at += 4 + static_cast<std::size_t>(n);
    }
    return values;
  }
  using TServerThread::PackResultSetFields;
  using TServerThread::PackResultSetInfo;
  using TServerThread::PackTokenBuffer;

 protected:
  void KeepReplyBody(std::span<const std::uint8_t> Body) override {
    // Copies the bytes, as a span owns nothing, and replaces the former body, so each Reply sees
    // its own values only.
    FBody.assign(Body.begin(), Body.end());
  }

 private:
  TBytes FBody;
};

class DataBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<testing::TTestDataServer>();
    local = std::make_unique<testutil::TSessionOnFolder>(server->Folder());
    // Created and closed at once: the tests need the table on disk and open their own cursors on
    // it.
    local->Close(local->Create("Clientes", testutil::KeyTableParams({})));
    // The probe keeps to the server it is given, so the server must exist first and go last.
    probe = std::make_unique<TBlockProbe>(&server->Server());
  }
  void TearDown() override {
    // The reverse of SetUp: the probe and the local session both depend on the server and its
    // folder.
    probe.reset();
    local.reset();
    server.reset();
  }
  std::unique_ptr<testing::TTestDataServer> server;
  std::unique_ptr<testutil::TSessionOnFolder> local;
  std::unique_ptr<TBlockProbe> probe;
};

TExpToken* SampleTree() {
  using namespace testing;
  // Stands for Value > 3 AND Name LIKE "N1%". It has both shapes of node, operands on the left and
  // right and operands in an argument list, so both paths of packing are used. The caller takes
  // over the new tree.
  return Binary(eoAND, "AND", Binary(eoGT, ">", Field("Value", dtInteger, 4), IntConst(3)),
                Ext(eoLIKE, "LIKE", {Field("Name", dtString, 21), StrConst("N1%")}));
}

// The kinds of a tree in pre-order (left, right, then arguments).
void KindsOf(const TExpToken* T, std::vector<int>& Kinds) {
  // Lets leaves be visited without a test at each call; an empty tree gives an empty list.
  if (T == nullptr) return;
  Kinds.push_back(T->FTokenType);
  KindsOf(T->FLeftExpToken, Kinds);
  KindsOf(T->FRightExpToken, Kinds);
  for (const TExpToken* a : T->FArgumentExpTokens) KindsOf(a, Kinds);
}

// 4.05 and older read the old kind numbers, later clients the current
// ones; the server's own tree keeps the current numbering either way.
TEST_F(DataBlocksTest, TokenBuffersAreRenumberedOnTheWireForClientsUpTo405) {
  testing::TTree tree(SampleTree());
  std::vector<int> kinds;
  KindsOf(tree.get(), kinds);
  // In visiting order: AND, then > with its field and constant, then LIKE with its field and
  // constant. LIKE keeps its operands as arguments, but they still follow it.
  const std::vector<int> current = {etBINARY, etBINARY, etFIELD, etCONST, etEXTBINARY, etFIELD,
                                    etCONST};
  ASSERT_EQ(kinds, current);
  struct TRow {
    Currency Version;
    bool Old;
  };
  // 40500 and 40600 lie on either side of the change; the others show that it holds further away
  // from it.
  for (const TRow& row : {TRow{40300, true}, TRow{40500, true}, TRow{40600, false},
                          TRow{41100, false}, TRow{43200, false}}) {
    SCOPED_TRACE(row.Version);
    const auto values = probe->Reply(row.Version, [&](TBlockProbe& P) { P.PackTokenBuffer(tree.get()); });
    // One value for the size and one for the packed tree.
    ASSERT_EQ(values.size(), 2u);
    std::int32_t size = 0;
    std::memcpy(&size, values[0].data(), 4);
    EXPECT_EQ(static_cast<std::size_t>(size), values[1].size());
    // Read as the client of that version reads it.
    TExpToken* read = nullptr;
    // Told which numbering the bytes have, the reader ends up with current numbers for every row.
    CopyExpTokensFromBuffer(values[1], read, row.Old);
    testing::TTree got(read);
    std::vector<int> gotKinds;
    KindsOf(got.get(), gotKinds);
    EXPECT_EQ(gotKinds, current);
    // And the raw kind of the root's left operand's left operand (a field).
    std::vector<int> after;
    // Read again after each reply: a tree left with old numbers would fail here, and would spoil
    // the next row too.
    KindsOf(tree.get(), after);
    EXPECT_EQ(after, current);
  }
  // The two numberings differ on the wire.
  const auto oldBytes = probe->Reply(40500, [&](TBlockProbe& P) { P.PackTokenBuffer(tree.get()); });
  const auto newBytes = probe->Reply(40600, [&](TBlockProbe& P) { P.PackTokenBuffer(tree.get()); });
  // Index 1 is the tree itself; index 0 holds only its size.
  EXPECT_NE(oldBytes[1], newBytes[1]);
  TExpToken* misread = nullptr;
  // Old bytes read as current ones may raise an error or give other kinds. Either outcome proves
  // that the numbering matters, so the test accepts both.
  const bool refused = testutil::ErrorOf([&] { CopyExpTokensFromBuffer(oldBytes[1], misread, false); }) != 0;
  testing::TTree misreadTree(misread);
  std::vector<int> misreadKinds;
  KindsOf(misreadTree.get(), misreadKinds);
  EXPECT_TRUE(refused || misreadKinds != current);
}

TEST_F(DataBlocksTest, ResultSetInfoAndFieldsWithAComputedField) {
  TDataCursor cursor(&local->Directory(), false);
  cursor.SetTableName("Clientes");
  // Temporary and ResultSet are set and the other two flags are not, so the expected bytes after
  // the name are 0, 1, 1, 0.
  cursor.SetTemporary(true);
  cursor.OpenCursor(false, false);
  cursor.SetResultSet(true);
  const auto info = probe->Reply(43200, [&](TBlockProbe& P) { P.PackResultSetInfo(77, &cursor); });
  const std::vector<TBytes> expected = {testutil::Param(std::uint32_t{77}),
                                        TBytes{'C', 'l', 'i', 'e', 'n', 't', 'e', 's'},
                                        {0},
                                        {1},
                                        {1},
                                        {0}};
  EXPECT_EQ(info, expected);

  // Field 2 becomes computed: its definition is followed by its tree.
  TFieldDefinition* computed = cursor.GetFieldDefinition(2);
  computed->ExpressionField = 1;
  // The cursor takes the tree, and the definition keeps the reference by which FieldExpression
  // finds it again.
  computed->ExpressionTokens = cursor.AddFieldExpression(SampleTree());
  for (const Currency version : {Currency{40500}, Currency{40600}}) {
    SCOPED_TRACE(version);
    const auto fields = probe->Reply(version, [&](TBlockProbe& P) { P.PackResultSetFields(&cursor); });
    // The count, two definitions, then size and tree of field 2: 1 + 2 + 2 = 5. So index 2 is the
    // computed field's definition and index 4 its tree.
    ASSERT_EQ(fields.size(), 1u + 2u + 2u);
    EXPECT_EQ(fields[0], testutil::Param(std::uint16_t{2}));
    const auto* first = reinterpret_cast<const std::uint8_t*>(cursor.GetFieldDefinition(1));
    // The definition travels as its raw 768 bytes, so the comparison covers the whole structure.
    EXPECT_EQ(fields[1], TBytes(first, first + 768));
    EXPECT_EQ(fields[2].size(), 768u);
    TExpToken* read = nullptr;
    CopyExpTokensFromBuffer(fields[4], read, version <= 40500);
    testing::TTree got(read);
    std::vector<int> kinds;
    KindsOf(got.get(), kinds);
    EXPECT_EQ(kinds.size(), 7u);
    // Third in pre-order, after AND and >, comes the field Value.
    EXPECT_EQ(kinds[2], etFIELD);
  }
  computed->ExpressionField = 0;
}

// What the server sends of a result's fields is what a remote cursor
// takes: the definitions become its field list, a computed field's tree
// (renumbered for a 4.05 server) belongs to the cursor.
TEST_F(DataBlocksTest, AResultsFieldsAreTakenByTheRemoteCursor) {
  TDataCursor cursor(&local->Directory(), false);
  cursor.SetTableName("Clientes");
  cursor.OpenCursor(false, false);
  TFieldDefinition* computed = cursor.GetFieldDefinition(2);
  computed->ExpressionField = 1;
  computed->ExpressionTokens = cursor.AddFieldExpression(SampleTree());
  using R = testing::TFakeRemoteSession;
  // One version from each side of the numbering change; the remote cursor must arrive at the same
  // tree for both.
  for (const Currency version : {Currency{40500}, Currency{43200}}) {
    SCOPED_TRACE(version);
    const auto fields = probe->Reply(version, [&](TBlockProbe& P) { P.PackResultSetFields(&cursor); });
    const testutil::TServedKeysTable served;
    R session;
    // Replies are queued before the calls that use them up, in the same order; moving one would
    // hand a call the wrong answer.
    session.Replies.push_back({0, 0, {R::Int32(9), R::Byte(0)}});
    TDataDirectory* directory = session.OpenDataDirectory("Ventas", "", false, false, true);
    session.Replies.push_back({0, 0, {R::Int32(42)}});
    TDataCursor remote(directory, false);
    remote.SetTableName("Keys");
    session.Replies.push_back({0, 0, served.OpenReply(3, 0)});
    remote.OpenCursor(false, false);
    // The remote cursor has only this to tell which token numbers the reply uses, so it must match
    // the version the probe wrote for.
    session.SetRemoteEngineVersion(version);
    std::vector<std::string> values;
    for (const TBytes& v : fields) values.emplace_back(v.begin(), v.end());
    // The probe's values go in untouched, so the server's writer and the client's reader are
    // tested against each other and not against a layout written by hand.
    session.Replies.push_back({0, 0, values});
    std::uint16_t callbackType = 0;
    // Takes in the queued reply, which UnpackResultSetFields then reads value by value.
    session.Receive(callbackType);
    remote.StartRemoteRequest();
    remote.UnpackResultSetFields();
    remote.EndRemoteRequest();
    ASSERT_EQ(remote.FieldCount(), 2);
    const TFieldDefinition* got = remote.GetFieldDefinition(2);
    ASSERT_NE(got->ExpressionField, 0);
    TExpToken* tree = remote.FieldExpression(got->ExpressionTokens);
    ASSERT_NE(tree, nullptr);
    std::vector<int> kinds;
    KindsOf(tree, kinds);
    EXPECT_EQ(kinds, (std::vector<int>{etBINARY, etBINARY, etFIELD, etCONST, etEXTBINARY, etFIELD,
                                       etCONST}));
    // The computed value follows the stored record.
    EXPECT_EQ(remote.RecordSize(), served.RecordSize + got->DataSize + 1);
    // Comes last, as the remote cursor and its session are destroyed at the end of this round with
    // no replies left for them.
    session.SendFailures = 5;
  }
  computed->ExpressionField = 0;
}

}  // namespace
}  // namespace tarvel
