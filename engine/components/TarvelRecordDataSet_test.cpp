/*
 * Checks a one-record data set that works directly on record buffers held by the caller. The
 * fixture puts two records in a blob table, copies them into two byte buffers and binds those to
 * the object under test, so each test can compare what the fields report with what the buffers
 * hold. Edits are made through fields and read back from the raw bytes through the cursor. Later
 * tests bind again, to pick up another index or another record.
 */
#include "engine/components/TarvelRecordDataSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/base/MD5.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"

namespace tarvel {
namespace {

using data::TDataSetState;
using testutil::bfId;
using testutil::bfName;
using testutil::bfNotes;

// The blob table with two records; `record` holds record 2 ("Beta", a
// memo) and `old` the same record with the name "Alfa".
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cursor = table.Open();
    testutil::AppendBlobRecord(*cursor, 1, "Alfa", {});
    testutil::AppendBlobRecord(*cursor, 2, "Beta", testutil::Text("nota larga"));
    record.resize(cursor->RecordSize());
    old.resize(cursor->RecordSize());
    ASSERT_TRUE(testutil::FindById(*cursor, 1, old.data()));
    ASSERT_TRUE(testutil::FindById(*cursor, 2, record.data()));
    shown.BindRecord(cursor.get(), 7, record.data(), old.data(), false);
  }
  std::string NameIn(std::vector<std::uint8_t>& Buffer) {
    char text[64] = {};
    bool blank = false;
    cursor->GetField(bfName, Buffer.data(), text, blank);
    return text;
  }
  // Members are destroyed in reverse order, so the bound record goes first, then the buffers it
  // was given, the cursor and finally the table. Keep this order when adding members.
  testutil::TBlobTable table{testutil::TBlobTableShape{}};
  std::unique_ptr<TDataCursor> cursor;
  std::vector<std::uint8_t> record, old;
  TTarvelRecord shown;
};

TEST_F(RecordTest, ShowsExactlyOneRecord) {
  TTarvelRecordDataSet& data = shown.RecordDataSet();
  ASSERT_TRUE(data.Active());
  EXPECT_EQ(shown.GetFieldValue("Id").AsInteger(), 2);
  EXPECT_EQ(shown.FieldByName("Name")->AsString(), "Beta");
  EXPECT_EQ(shown.RecNo(), 7);
  EXPECT_EQ(data.RecordCount(), 1);
  EXPECT_EQ(shown.RecordSize(), cursor->RecordSize());
  // The second pass shows that First makes the record current again after the walk has run past
  // both ends.
  for (int pass = 0; pass < 2; ++pass) {
    data.First();
    EXPECT_FALSE(data.Eof());
    EXPECT_EQ(data.FieldByName("Id")->AsInteger(), 2);
    data.Next();
    EXPECT_TRUE(data.Eof());
    data.Last();
    EXPECT_FALSE(data.Bof());
    data.Prior();
    EXPECT_TRUE(data.Bof());
  }
  EXPECT_EQ(shown.RecordID(), TDataCursor::GetRecordID(record.data()));
  EXPECT_EQ(shown.RecordHash(), MD5Print(TDataCursor::GetRecordHash(record.data())));
  EXPECT_EQ(shown.RecordHash().size(), 32u);
}

TEST_F(RecordTest, WritesGoStraightIntoTheBufferOnlyWhileEditing) {
  data::TField* name = shown.FieldByName("Name");
  // Either outcome passes, an exception or a silent refusal; what counts is that the buffer still
  // reads "Beta".
  try {
    name->SetAsString("Gamma");  // browse state: nothing changes
  } catch (const std::exception&) {
  }
  EXPECT_EQ(NameIn(record), "Beta");
  EXPECT_FALSE(shown.IsEditing());

  shown.BeginEdit();
  EXPECT_TRUE(shown.IsEditing());
  shown.SetFieldValue("Name", data::TVariant::FromString("Delta"));
  EXPECT_EQ(NameIn(record), "Delta");
  shown.EndEdit();
  EXPECT_FALSE(shown.IsEditing());

  shown.BeginEdit();
  name->SetAsString("Eta");
  shown.RecordDataSet().Cancel();  // the buffer keeps the value
  EXPECT_EQ(NameIn(record), "Eta");
}

TEST_F(RecordTest, OldValuesComeFromTheOldBufferAndCannotBeWritten) {
  data::TField* name = shown.FieldByName("Name");
  EXPECT_EQ(name->OldValue().AsString(), "Alfa");
  // The write is expected to be dropped without an exception, leaving both the old and the current
  // buffer as they were.
  shown.RecordDataSet().SetStateFieldValue(TDataSetState::dsOldValue, name, data::TVariant::FromString("X"));
  EXPECT_EQ(NameIn(old), "Alfa");
  EXPECT_EQ(name->AsString(), "Beta");
}

TEST_F(RecordTest, KeyFieldsFollowTheActiveIndexWhenOpened) {
  // The automatic primary index keys on the record ID, which is no field.
  EXPECT_FALSE(shown.FieldByName("Id")->IsIndexField());
  EXPECT_FALSE(shown.FieldByName("Name")->IsIndexField());
  // The key flags are checked after a close and a new bind, since they are worked out on opening.
  testutil::UseIndex(*cursor, kTextIndexPos);
  shown.RecordDataSet().Close();
  shown.BindRecord(cursor.get(), 7, record.data(), old.data(), false);
  EXPECT_FALSE(shown.FieldByName("Id")->IsIndexField());
  EXPECT_TRUE(shown.FieldByName("Name")->IsIndexField());
  EXPECT_TRUE(shown.FieldByName("Notes")->IsIndexField());
}

TEST_F(RecordTest, BlobDataIsReadWholeAndAnEmptyBlobLeavesTheBufferAlone) {
  std::vector<std::uint8_t> bytes;
  // The result is the byte length: "nota larga" has 4 + 1 + 5 = 10 characters.
  EXPECT_EQ(shown.GetBlobFieldData(bfNotes, bytes), 10);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "nota larga");

  std::vector<std::uint8_t> untouched = {9, 9};
  // Record 1 has an empty memo and is bound here without an old buffer. The two 9s would show up
  // any clearing or resizing of the output.
  shown.BindRecord(cursor.get(), 1, old.data(), nullptr, false);
  EXPECT_EQ(shown.GetFieldValue("Name").AsString(), "Alfa");
  EXPECT_EQ(shown.GetBlobFieldData(bfNotes, untouched), 0);
  EXPECT_EQ(untouched, (std::vector<std::uint8_t>{9, 9}));
}

}  // namespace
}  // namespace tarvel
