/*
 * Runs a TTarvelDataSet on an engine table through a small subclass that supplies the cursor, and
 * checks navigation, editing, record locks, bookmarks and copying on append. SetUp creates the
 * table, fills it through a bare cursor and only then opens the dataset; TearDown takes these
 * apart in reverse. Tests that need a competing user open another dataset over Second(), because a
 * lock conflict shows only from a different session. Each test starts from the same five records.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDataSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/data/DBError.h"

namespace tarvel {
namespace {

using data::TBookmark;
using data::TVariant;

using testutil::MessageOf;

// A cursor dataset over the table "Blobs" (Id, Name, Notes, Picture) of a
// database directory, in record-ID order.
class TCursorDataSet : public TTarvelDataSet {
 public:
  explicit TCursorDataSet(TDataDirectory* Directory) : TTarvelDataSet(nullptr), FDirectory(Directory) {}
  // Runs the teardown while this class is still whole: once the base destructor has begun, virtual
  // calls no longer reach the overrides made here.
  ~TCursorDataSet() override { DestroyDataSet(); }

 protected:
  // The caller takes ownership of the opened cursor. Until release() the unique_ptr holds it, so
  // an exception from OpenCursor leaks nothing. Without a directory the answer is null, which Open
  // reports as "Error creating table handle".
  TDataCursor* CreateCursorHandle() override {
    if (FDirectory == nullptr) return nullptr;
    auto cursor = std::make_unique<TDataCursor>(FDirectory, false);
    cursor->SetTableName("Blobs");
    cursor->OpenCursor(false, false);
    return cursor.release();
  }

 private:
  TDataDirectory* FDirectory;
};

void CreateBlobs(TDataDirectory& Directory) {
  using namespace testutil;
  std::vector<TFieldDefinition> fields = {
      MakeField(bfId, "Id", dtInteger), MakeField(bfName, "Name", dtString, stNone, 40),
      MakeField(bfNotes, "Notes", dtBlob, stMemo), MakeField(bfPicture, "Picture", dtBlob, stGraphic)};
  TIndexDefinitions indexes{};
  TDataCursor maker(&Directory, false);
  maker.SetTableName("Blobs");
  maker.SetExclusive(true);
  maker.CreateTable(0, 1, 0, false, "", "blobs", 1024, 512, 0, TTextIndexParams{}, false,
                    static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(), false);
}

// Five records 1 .. 5 named N1 .. N5, on a local or a remote session;
// Second() is another session on the same database.
class CursorDataSetTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  void SetUp() override {
    kind = std::make_unique<testing::TKindComponents>(GetParam());
    CreateBlobs(*Directory());
    {
      // Lives only in this block, so the filling cursor is gone before the dataset opens its own
      // on the same table.
      TDataCursor cursor(Directory(), false);
      cursor.SetTableName("Blobs");
      cursor.OpenCursor(false, false);
      for (int id = 1; id <= 5; ++id) testutil::AppendBlobRecord(cursor, id, "N" + std::to_string(id), {});
    }
    data = std::make_unique<TCursorDataSet>(Directory());
    // Attached before Open, so a scroll during opening would count too; a test that checks the
    // number sets it to zero first.
    data->AfterScroll = [this](data::TDataSet*) { ++scrolls; };
    data->Open();
  }
  // The order matters: the dataset's cursor works on a directory that belongs to kind, and second
  // was built from kind, so both go before it. The engine instance is no member of the fixture and
  // has to be deactivated by hand.
  void TearDown() override {
    data.reset();
    second.reset();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  TDataDirectory* Directory() { return kind->Database().Handle(); }
  TDataDirectory* Second() {
    // Made on first use and then kept, so repeated calls in one test answer the same session.
    if (!second) second = std::make_unique<testing::TKindComponents>(*kind, "S2", "Datos2");
    return second->Database().Handle();
  }
  // Leaves the dataset at its end, not where it stood before; callers have to position it again.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (data->First(); !data->Eof(); data->Next()) ids.push_back(data->FieldByName("Id")->AsInteger());
    return ids;
  }
  std::unique_ptr<testing::TKindComponents> kind, second;
  std::unique_ptr<TCursorDataSet> data;
  int scrolls = 0;
};

TEST_P(CursorDataSetTest, ADataSetWithoutACursorDoesNotOpen) {
  TCursorDataSet none(nullptr);
  EXPECT_EQ(MessageOf([&] { none.Open(); }), "Error creating table handle");
  EXPECT_FALSE(none.Active());
}

TEST_P(CursorDataSetTest, ReadsEveryRecordInOrderWithItsNumber) {
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(data->RecordCount(), 5);
  data->Next();  // past the end: no exception
  EXPECT_TRUE(data->Eof());
  data->Last();
  EXPECT_EQ(data->FieldByName("Id")->AsInteger(), 5);
  EXPECT_EQ(data->RecNo(), 5);
  data->Prior();
  EXPECT_EQ(data->RecNo(), 4);
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "N4");
  // SetUp passed {} for the blobs, so the field reads as null.
  EXPECT_EQ(data->FieldByName("Notes")->IsNull(), true);
}

TEST_P(CursorDataSetTest, SetRecNoScrollsOnlyToAnotherRecord) {
  data->First();
  scrolls = 0;
  // The dataset already stands on record 1, so nothing fires. Going from 1 to 3 then fires once,
  // not once for each record passed.
  data->SetRecNo(1);
  EXPECT_EQ(scrolls, 0);
  data->SetRecNo(3);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(data->FieldByName("Id")->AsInteger(), 3);
}

TEST_P(CursorDataSetTest, EditsPostThroughTheCursor) {
  data->First();
  data->Next();
  EXPECT_EQ(MessageOf([&] { data->FieldByName("Name")->SetAsString("X"); }),
            "Table is not in edit or insert mode");
  data->Edit();
  data->FieldByName("Name")->SetAsString("Cambiado");
  // While the edit is pending, the old value still reads "N2"; this also shows that the refused
  // write above changed nothing.
  EXPECT_EQ(data->FieldByName("Name")->OldValue().AsString(), "N2");
  data->Post();
  data->Append();
  data->FieldByName("Id")->SetAsInteger(6);
  data->FieldByName("Name")->SetAsString("Nuevo");
  data->Post();
  data->First();
  data->Delete();
  // Reopening makes the checks read what reached the table through a new cursor. From 1 .. 5,
  // record 2 was renamed, 6 added and 1 deleted, which leaves 2 .. 6, again five records.
  data->Close();
  data->Open();
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 4, 5, 6}));
  data->First();
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "Cambiado");
  data->Last();
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "Nuevo");
  EXPECT_EQ(data->RecordCount(), 5);
}

TEST_P(CursorDataSetTest, CancelDropsTheEditAndTheLock) {
  data->First();
  data->Edit();
  data->FieldByName("Name")->SetAsString("Nunca");
  data->Cancel();
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "N1");
  TCursorDataSet other(Second());
  other.Open();
  other.First();
  other.Edit();  // not refused: the first dataset's lock is gone
  other.Cancel();
  other.Close();
}

// Insert starts on the current record; Append goes to the last record
// first, so that is the one it copies.
// A record another dataset is editing: the engine's code reaches
// OnEditError, whose action decides (retry after the lock is gone).
TEST_P(CursorDataSetTest, EngineErrorsReachTheErrorEvents) {
  data->First();
  data->Edit();
  TCursorDataSet other(Second());
  other.Open();
  other.First();
  std::vector<int> codes;
  other.OnEditError = [&](data::TDataSet*, data::EDatabaseError& e, data::TDataAction& action) {
    // An error of another class is noted as -1, so the check of the code fails instead of a null
    // pointer being followed.
    auto* engine = dynamic_cast<EEngineDataSetError*>(&e);
    codes.push_back(engine == nullptr ? -1 : engine->ErrorCode);
    // Only the first call frees the record and asks for a retry. A second failure would leave the
    // action as it came in and show up as a second code.
    if (codes.size() == 1) {
      data->Cancel();  // lets the record go
      action = data::TDataAction::daRetry;
    }
  };
  other.Edit();
  // Has to be an ASSERT: with no code collected, codes[0] below would read past an empty vector.
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], 10258);  // the record is locked by another session
  EXPECT_EQ(other.State(), data::TDataSetState::dsEdit);

  other.Cancel();
  other.Close();
}

TEST_P(CursorDataSetTest, CopyOnAppendStartsWithTheRecordTheCursorStandsOn) {
  struct Case {
    bool Copy, Append;
    const char* Name;
  };
  // Each case starts on record 2. With copying on, Insert takes "N2" from there and Append takes
  // "N5" from the last record; with copying off, both start empty.
  const Case cases[] = {{false, false, ""}, {false, true, ""}, {true, false, "N2"}, {true, true, "N5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Copy) + std::to_string(c.Append));
    data->SetCopyOnAppend(c.Copy);
    data->First();
    data->Next();
    if (c.Append)
      data->Append();
    else
      data->Insert();
    EXPECT_EQ(data->FieldByName("Name")->AsString(), c.Name);
    // Drops the new record, so the next case again finds just N1 .. N5.
    data->Cancel();
  }
}

TEST_P(CursorDataSetTest, BookmarksReturnAndCompare) {
  data->First();
  data->Next();
  TBookmark second = data->GetBookmark();
  data->Next();
  data->Next();
  TBookmark fourth = data->GetBookmark();
  data->GotoBookmark(second);
  EXPECT_EQ(data->FieldByName("Id")->AsInteger(), 2);
  // A null bookmark sorts after a real one, and two nulls are equal.
  EXPECT_EQ(data->CompareBookmarks(&second, nullptr), -1);
  EXPECT_EQ(data->CompareBookmarks(nullptr, &second), 1);
  EXPECT_EQ(data->CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_EQ(data->CompareBookmarks(&second, &fourth), -1);
  EXPECT_EQ(data->CompareBookmarks(&fourth, &second), 1);
  EXPECT_EQ(data->CompareBookmarks(&second, &second), 0);
  // GotoBookmark last put the dataset on record 2, yet this check leaves the handle on record 4,
  // so code that uses the handle directly afterwards can't assume it stands on the current record.
  EXPECT_TRUE(data->BookmarkValid(fourth));
  EXPECT_EQ(data->Handle()->RecordNumber(), 4);  // the cursor was moved there
}

TEST_P(CursorDataSetTest, LocateRefusesBlobFields) {
  EXPECT_EQ(MessageOf([&] { data->Locate("Notes", TVariant::FromString("x"), 0); }),
            "Blob field 'Notes' not allowed in locate or lookup");
}

TEST_P(CursorDataSetTest, RemoteReadSizeIgnoresValuesBelowOne) {
  EXPECT_EQ(data->RemoteReadSize(), 1);
  // Zero is dropped without an error and the former 1 stays; an accepted value such as 50 reaches
  // the open cursor at once.
  data->SetRemoteReadSize(0);
  EXPECT_EQ(data->RemoteReadSize(), 1);
  data->SetRemoteReadSize(50);
  EXPECT_EQ(data->Handle()->RecordsToRead(), 50);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CursorDataSetTest, testing::kBothSessionKinds, testing::SessionKindName);

}  // namespace
}  // namespace tarvel
