#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelBlobStream.h"

#include <gtest/gtest.h>

#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelTable.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelRecordDataSet.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "platform/data/DBError.h"
#include "platform/data/DataLinks.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using data::TBlobField;
using data::TBlobStreamMode;
using data::TSeekOrigin;
using testutil::Text;

using testutil::MessageOf;

// A cursor dataset over the blob table (Id, Name, Notes, Picture).
class TBlobDataSet : public TTarvelDataSet {
 public:
  explicit TBlobDataSet(testutil::TBlobTable* Table) : TTarvelDataSet(nullptr), FTable(Table) {}
  ~TBlobDataSet() override { DestroyDataSet(); }
  int Handled = 0;

 protected:
  TDataCursor* CreateCursorHandle() override { return FTable->Open().release(); }
  void InternalHandleException() override { ++Handled; }

 private:
  testutil::TBlobTable* FTable;
};

std::string ReadAll(data::TStream& Stream) {
  Stream.SetPosition(0);
  return Stream.ReadAll();
}

// Records 1 (Notes "abcdef") and 2 (no notes) of a table made below the
// components, for the cases about the dataset rather than the table: a
// field of another kind, a record dataset bound to the table's own cursor,
// and cached updates held in the dataset.
class BlobStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      auto cursor = table.Open();
      testutil::AppendBlobRecord(*cursor, 1, "uno", Text("abcdef"));
      testutil::AppendBlobRecord(*cursor, 2, "dos", {});
    }
    data = std::make_unique<TBlobDataSet>(&table);
    data->Open();
    data->First();
  }
  void TearDown() override {
    if (data) data->Close();
  }
  TBlobField* Notes() { return static_cast<TBlobField*>(data->FieldByName("Notes")); }
  std::unique_ptr<TTarvelBlobStream> Stream(TBlobStreamMode Mode, TBlobField* Field = nullptr) {
    return std::make_unique<TTarvelBlobStream>(Field != nullptr ? Field : Notes(), Mode);
  }
  std::size_t OpenBlobs() { return data->Handle()->BlobBuffers().size(); }
  // The memo of record Id as the table has it (a fresh dataset).
  std::string Stored(int Id) {
    TBlobDataSet other(&table);
    other.Open();
    other.Locate("Id", data::TVariant::FromInt(Id), 0);
    std::string bytes = ReadAll(*other.CreateBlobStream(other.FieldByName("Notes"), TBlobStreamMode::bmRead));
    other.Close();
    return bytes;
  }

  testutil::TBlobTable table{testutil::TBlobTableShape{}};
  std::unique_ptr<TBlobDataSet> data;
};

// A table component counting the listener failures it reports.
class TWatchedTable : public TTarvelTable {
 public:
  TWatchedTable() : TTarvelTable(nullptr) {}
  int Handled = 0;

 protected:
  void InternalHandleException() override { ++Handled; }
};

// The same records as a table of a database "Datos" of a session "S" of
// either kind (a local folder or a database of a server process): records
// 1 (Notes "abcdef") and 2 (no notes).
class BlobStreamKindTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  void SetUp() override {
    kind = testing::TKindComponents::OnFreshClientEngine(GetParam());
    kind->Database().Execute("CREATE TABLE Blobs (Id INTEGER, Notes MEMO, Picture GRAPHIC, PRIMARY KEY (Id))");
    kind->Database().Execute(
        "INSERT INTO Blobs VALUES (1, 'abcdef', NULL); INSERT INTO Blobs VALUES (2, NULL, NULL)");
    data = std::make_unique<TWatchedTable>();
    Bind(*data);
    data->Open();
    data->First();
  }
  void TearDown() override {
    if (data) data->Close();
    data.reset();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  static void Bind(TTarvelTable& Table) {
    Table.SetSessionName("S");
    Table.SetDatabaseName("Datos");
    Table.SetTableName("Blobs");
  }
  TBlobField* Notes() { return static_cast<TBlobField*>(data->FieldByName("Notes")); }
  std::unique_ptr<TTarvelBlobStream> Stream(TBlobStreamMode Mode) {
    return std::make_unique<TTarvelBlobStream>(Notes(), Mode);
  }
  std::size_t OpenBlobs() { return data->Handle()->BlobBuffers().size(); }
  // The memo of record Id as the table has it (a fresh dataset).
  std::string Stored(int Id) {
    TTarvelTable other(nullptr);
    Bind(other);
    other.Open();
    EXPECT_TRUE(other.Locate("Id", data::TVariant::FromInt(Id), 0));
    std::string bytes = ReadAll(*other.CreateBlobStream(other.FieldByName("Notes"), TBlobStreamMode::bmRead));
    other.Close();
    return bytes;
  }

  std::unique_ptr<testing::TKindComponents> kind;
  std::unique_ptr<TWatchedTable> data;
};
INSTANTIATE_TEST_SUITE_P(Kinds, BlobStreamKindTest, testing::kBothSessionKinds, testing::SessionKindName);

TEST_P(BlobStreamKindTest, EachModeStartsFromWhatItShould) {
  struct Case {
    TBlobStreamMode Mode;
    const char* Written;  // written at position 0 (nullptr: nothing)
    std::int32_t SizeAtOnce;
    const char* After;
  };
  const Case cases[] = {
      {TBlobStreamMode::bmRead, nullptr, 6, "abcdef"},
      {TBlobStreamMode::bmWrite, nullptr, 0, ""},
      {TBlobStreamMode::bmWrite, "XY", 0, "XY"},
      {TBlobStreamMode::bmReadWrite, "XY", 6, "XYcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    if (c.Mode != TBlobStreamMode::bmRead) data->Edit();
    {
      auto s = Stream(c.Mode);
      EXPECT_TRUE(s->Opened());
      EXPECT_EQ(s->GetBlobSize(), c.SizeAtOnce);
      if (c.Written != nullptr) { EXPECT_EQ(s->Write(c.Written, 2), 2); }
      EXPECT_EQ(ReadAll(*s), c.After);
    }
    if (c.Mode != TBlobStreamMode::bmRead) data->Cancel();
    EXPECT_EQ(Stored(1), "abcdef");  // nothing reaches the table before a post
  }
}

TEST_P(BlobStreamKindTest, SeekTruncateAndSizeWorkOnTheBlob) {
  data->Edit();
  {
    auto s = Stream(TBlobStreamMode::bmWrite);
    EXPECT_EQ(s->Write("0123456789", 10), 10);
    EXPECT_EQ(s->Seek(0, TSeekOrigin::soFromEnd), 10);
    EXPECT_EQ(s->Seek(-3, TSeekOrigin::soFromCurrent), 7);
    EXPECT_EQ(s->Seek(4, TSeekOrigin::soFromBeginning), 4);
    s->Truncate();
    EXPECT_EQ(s->GetBlobSize(), 4);
    // Reading past the end gives nothing; writing past it fills with zeros.
    EXPECT_EQ(s->Seek(20, TSeekOrigin::soFromBeginning), 20);
    char byte = 0;
    EXPECT_EQ(s->Read(&byte, 1), 0);
    EXPECT_EQ(s->Position(), 20);
    s->Seek(6, TSeekOrigin::soFromBeginning);
    EXPECT_EQ(s->Write("Z", 1), 1);
    EXPECT_EQ(ReadAll(*s), std::string("0123\0\0Z", 7));
    s->SetSize(9);  // grows with zeros
    EXPECT_EQ(ReadAll(*s), std::string("0123\0\0Z\0\0", 9));
    s->SetSize(2);
    EXPECT_EQ(ReadAll(*s), "01");
  }
  data->Post();
  EXPECT_EQ(Stored(1), "01");
}

// Clearing a memo or BLOB field empties its BLOB: the record is stored
// with the field null, whether the field is reached as a BLOB field or as
// any field.
TEST_P(BlobStreamKindTest, ClearingABlobFieldStoresItNull) {
  data->Edit();
  data::TField* field = Notes();
  field->Clear();
  EXPECT_TRUE(Notes()->IsNull());
  EXPECT_TRUE(Notes()->Modified);
  data->Post();
  EXPECT_EQ(Stored(1), "");
  TTarvelTable other(nullptr);
  Bind(other);
  other.Open();
  ASSERT_TRUE(other.Locate("Id", data::TVariant::FromInt(1), 0));
  EXPECT_TRUE(other.FieldByName("Notes")->IsNull());
  other.Close();
  EXPECT_EQ(OpenBlobs(), 0u);
}

TEST_P(BlobStreamKindTest, AStreamThatChangesNothingLeavesTheFieldUnmodified) {
  data->Edit();
  {
    auto s = Stream(TBlobStreamMode::bmReadWrite);
    s->SetSize(6);  // the size it has
    EXPECT_FALSE(s->Modified());
  }
  EXPECT_FALSE(Notes()->Modified);
  EXPECT_EQ(OpenBlobs(), 0u);
  data->Cancel();
}

TEST_P(BlobStreamKindTest, WriteModesAreRefusedWhereTheRecordCannotChange) {
  EXPECT_EQ(MessageOf([&] { Stream(TBlobStreamMode::bmWrite); }), "Table is not in edit or insert mode");
  EXPECT_EQ(MessageOf([&] { Stream(TBlobStreamMode::bmReadWrite); }), "Table is not in edit or insert mode");
  EXPECT_EQ(OpenBlobs(), 0u);
  data->Edit();
  Notes()->SetReadOnly(true);
  EXPECT_EQ(MessageOf([&] { Stream(TBlobStreamMode::bmWrite); }), "Field 'Notes' cannot be modified");
  EXPECT_EQ(MessageOf([&] { Stream(TBlobStreamMode::bmRead); }), "(no error)");
  data->Cancel();
  EXPECT_EQ(Stored(1), "abcdef");
}

TEST_P(BlobStreamKindTest, PositionsOutsideTheBlob) {
  data->Edit();
  auto s = Stream(TBlobStreamMode::bmReadWrite);
  char bytes[8] = {};
  // Reading outside the BLOB gives nothing; more than 32 bits' worth reads
  // what there is.
  for (std::int64_t position : {std::int64_t{-1}, std::int64_t{6}, std::int64_t{1} << 32}) {
    s->Seek(position, TSeekOrigin::soFromBeginning);
    EXPECT_EQ(s->Read(bytes, 1), 0) << position;
  }
  s->Seek(0, TSeekOrigin::soFromBeginning);
  EXPECT_EQ(s->Read(bytes, std::int64_t{1} << 32), 6);
  // Writing there is refused by the engine.
  for (std::int64_t position : {std::int64_t{-1}, std::int64_t{1} << 32}) {
    s->Seek(position, TSeekOrigin::soFromBeginning);
    try {
      s->Write("x", 1);
      ADD_FAILURE() << "written at " << position;
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, 9998);
    }
  }
  EXPECT_EQ(ReadAll(*s), "abcdef");
  s.reset();
  data->Cancel();
}

TEST_P(BlobStreamKindTest, AReadingStreamWritesNothing) {
  data->Edit();
  {
    auto s = Stream(TBlobStreamMode::bmRead);
    EXPECT_EQ(s->Write("XY", 2), 0);
    EXPECT_THROW(s->WriteBuffer("XY", 2), data::EStreamError);
    s->Truncate();
    s->SetSize(1);
    EXPECT_EQ(ReadAll(*s), "abcdef");
    EXPECT_FALSE(s->Modified());
  }
  EXPECT_FALSE(Notes()->Modified);
  EXPECT_EQ(OpenBlobs(), 0u);
  data->Cancel();
}

TEST_P(BlobStreamKindTest, WithoutAnActiveRecordTheStreamIsUnbound) {
  // An empty dataset, and a persistent field of a closed dataset.
  while (!data->IsEmpty()) data->Delete();
  data->Close();
  auto* picture = new TBlobField(data.get(), data::ftGraphic);
  picture->SetFieldName("Picture");
  picture->SetDataSet(data.get());
  data->Open();
  ASSERT_TRUE(data->IsEmpty());
  data->Close();
  for (bool open : {true, false}) {
    SCOPED_TRACE(open);
    if (open) data->Open();
    TTarvelBlobStream s(picture, TBlobStreamMode::bmRead);
    EXPECT_FALSE(s.Opened());
    char byte = 'x';
    EXPECT_EQ(s.Read(&byte, 1), 0);
    EXPECT_EQ(s.Write("ab", 2), 0);
    EXPECT_EQ(s.Seek(5, TSeekOrigin::soFromBeginning), 0);
    EXPECT_EQ(s.GetBlobSize(), 0);
    s.Truncate();
    EXPECT_FALSE(s.Modified());
    if (open) data->Close();
  }
}

TEST_F(BlobStreamTest, AFieldOfAnotherKindOfDataSetIsRefused) {
  data::TStringField* name = static_cast<data::TStringField*>(data->FieldByName("Name"));
  EXPECT_THROW(data->CreateBlobStream(name, TBlobStreamMode::bmRead), data::EInvalidCast);
  TBlobField loose(nullptr);  // no dataset at all
  EXPECT_THROW(TTarvelBlobStream(&loose, TBlobStreamMode::bmRead), data::EInvalidCast);
}

// The BLOB's use follows the streams: a reading stream gives it back, a
// writing one leaves it open on the record until Post or Cancel; a second
// stream in the same edit neither opens nor checks again.
TEST_P(BlobStreamKindTest, TheBlobStaysOpenFromTheFirstChangeToThePostOrCancel) {
  for (bool post : {true, false}) {
    SCOPED_TRACE(post);
    data->Locate("Id", data::TVariant::FromInt(1), 0);
    { auto s = Stream(TBlobStreamMode::bmRead); EXPECT_EQ(OpenBlobs(), 1u); }
    EXPECT_EQ(OpenBlobs(), 0u);
    data->Edit();
    { auto s = Stream(TBlobStreamMode::bmReadWrite); }
    EXPECT_EQ(OpenBlobs(), 0u);  // it only looked
    {
      auto s = Stream(TBlobStreamMode::bmWrite);
      s->Write("nuevo", 5);
    }
    EXPECT_TRUE(Notes()->Modified);
    EXPECT_EQ(OpenBlobs(), 1u);
    Notes()->SetReadOnly(true);  // not checked again
    {
      auto s = Stream(TBlobStreamMode::bmReadWrite);
      EXPECT_EQ(OpenBlobs(), 1u);
      s->Seek(0, TSeekOrigin::soFromEnd);
      s->Write("!", 1);
      EXPECT_EQ(ReadAll(*s), "nuevo!");
    }
    Notes()->SetReadOnly(false);
    EXPECT_EQ(OpenBlobs(), 1u);
    if (post)
      data->Post();
    else
      data->Cancel();
    EXPECT_FALSE(Notes()->Modified);
    EXPECT_EQ(OpenBlobs(), 0u);
    EXPECT_EQ(Stored(1), post ? "nuevo!" : "abcdef");
    EXPECT_EQ(Notes()->AsString(), post ? "nuevo!" : "abcdef");
    // The next record's BLOB opens on its own again.
    data->Locate("Id", data::TVariant::FromInt(2), 0);
    data->Edit();
    { auto s = Stream(TBlobStreamMode::bmWrite); s->Write("dos", 3); }
    data->Post();
    EXPECT_EQ(Stored(2), "dos");
    EXPECT_EQ(Stored(1), post ? "nuevo!" : "abcdef");
    // Back to the first contents for the next round.
    data->Locate("Id", data::TVariant::FromInt(1), 0);
    data->Edit();
    Notes()->SetAsString("abcdef");
    data->Post();
  }
}

// Links and calculated fields see the change when the stream goes; a
// failing listener is reported through the dataset, not raised.
class TChangeWatcher : public data::TDataLink {
 public:
  std::vector<data::TField*> Changed;
  bool Fail = false;

 protected:
  void RecordChanged(data::TField* Field) override {
    if (Field == nullptr) return;
    Changed.push_back(Field);
    if (Fail) throw data::EDatabaseError("no");
  }
};

TEST_P(BlobStreamKindTest, TheFieldChangeIsAnnouncedWhenAChangingStreamGoes) {
  data::TDataSource source(nullptr);
  source.SetDataSet(data.get());
  TChangeWatcher watcher;
  watcher.SetDataSource(&source);
  data->Edit();
  { auto s = Stream(TBlobStreamMode::bmReadWrite); char b; s->Read(&b, 1); }
  EXPECT_TRUE(watcher.Changed.empty());
  { auto s = Stream(TBlobStreamMode::bmReadWrite); s->Write("q", 1); }
  EXPECT_EQ(watcher.Changed, std::vector<data::TField*>{Notes()});
  EXPECT_TRUE(data->Modified());
  watcher.Fail = true;
  EXPECT_NO_THROW({ auto s = Stream(TBlobStreamMode::bmReadWrite); s->Write("r", 1); });
  EXPECT_EQ(data->Handled, 1);
  data->Cancel();
  watcher.SetDataSource(nullptr);
}

// A record dataset (a record handed to a handler) writes only while it is
// being edited; outside an edit a write stream reads.
TEST_F(BlobStreamTest, ARecordDataSetWritesOnlyWhileEditing) {
  auto cursor = table.Open();
  std::vector<std::uint8_t> record(cursor->RecordSize()), old(cursor->RecordSize());
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  TTarvelRecord shown;
  shown.BindRecord(cursor.get(), 1, record.data(), old.data(), false);
  auto* notes = static_cast<TBlobField*>(shown.FieldByName("Notes"));
  {
    auto s = shown.CreateBlobStream(notes, TBlobStreamMode::bmWrite);  // no error: it reads
    EXPECT_EQ(ReadAll(*s), "abcdef");
    s->SetPosition(0);
    EXPECT_EQ(s->Write("XY", 2), 0);
    EXPECT_EQ(ReadAll(*s), "abcdef");
  }
  EXPECT_FALSE(notes->Modified);
  EXPECT_EQ(cursor->BlobBuffers().size(), 0u);
  shown.BeginEdit();
  {
    auto s = shown.CreateBlobStream(notes, TBlobStreamMode::bmWrite);
    s->Write("XY", 2);
    EXPECT_EQ(ReadAll(*s), "XY");
  }
  EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), testutil::bfNotes), Text("XY"));
  shown.RecordDataSet().Cancel();
}

// Cached updates carry BLOBs: held in the copy, applied with the record,
// and shown to the error handler with the BLOBs of both records in
// conflict, the change's and the table's current one, also through a
// server: a memo of many blocks, a BLOB of more than 1 MB, a NULL memo.
TEST_P(BlobStreamKindTest, CachedUpdatesCarryTheBlobs) {
  // BLOBs are no part of the record hash that tells a change: the table
  // gets a name for the other user below to change.
  data->Close();
  kind->Database().Execute("ALTER TABLE Blobs ADD Nombre VARCHAR(20)");
  data->Open();
  data->BeginCachedUpdates();
  data->Locate("Id", data::TVariant::FromInt(2), 0);
  data->Edit();
  Notes()->SetAsString("en la copia");
  data->Post();
  EXPECT_EQ(Stored(2), "");
  data->ApplyCachedUpdates();
  EXPECT_EQ(Stored(2), "en la copia");

  // Bytes of every value, so that a piece out of place shows.
  auto pattern = [](std::size_t Size, unsigned Seed) {
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i) bytes[i] = static_cast<char>((i * 31 + Seed + i / 251) & 0xFF);
    return bytes;
  };
  auto picture = [](data::TDataSet& DataSet) { return static_cast<TBlobField*>(DataSet.FieldByName("Picture")); };
  const std::string big = pattern(1536 * 1024 + 7, 1);      // the change's picture of record 1
  const std::string theirs = pattern(3000, 2);              // record 1's picture now
  std::string longMemo;                                     // the change's memo of record 2
  for (int i = 0; longMemo.size() < 20000; ++i) longMemo += "linea " + std::to_string(i) + "\r\n";

  struct TSeen {
    std::int32_t Id;
    std::string Notes, OldNotes;
    bool NotesNull, OldNotesNull;
    std::string Picture, OldPicture;
  };
  std::vector<TSeen> seen;
  std::string changed;
  data->OnCachedUpdateError = [&](TTarvelDataSet*, TTarvelRecord& Record, const std::exception&, TUpdateType,
                                  data::TUpdateAction& Action) {
    data::TField* notes = Record.FieldByName("Notes");
    data::TField* pictureField = Record.FieldByName("Picture");
    auto text = [](const data::TVariant& Value) { return Value.IsNull() ? std::string() : Value.AsString(); };
    seen.push_back({Record.FieldByName("Id")->AsInteger(), notes->AsString(), text(notes->OldValue()),
                    notes->IsNull(), notes->OldValue().IsNull(),
                    static_cast<TBlobField*>(pictureField)->AsBytes(), text(pictureField->OldValue())});
    // The handler may change the record's BLOB for the call, as any value.
    if (seen.back().Id == 1) {
      Record.CreateBlobStream(notes, TBlobStreamMode::bmWrite)->WriteBuffer("cambiado", 8);
      changed = notes->AsString();
    }
    Action = data::TUpdateAction::uaSkip;
  };
  data->BeginCachedUpdates();
  data->Locate("Id", data::TVariant::FromInt(1), 0);
  data->Edit();
  Notes()->SetAsString("mio");
  picture(*data)->SetAsBytes(big);
  data->Post();
  data->Locate("Id", data::TVariant::FromInt(2), 0);
  data->Edit();
  Notes()->SetAsString(longMemo);
  data->Post();
  {
    // Another user changes both records meanwhile: record 2 loses its memo.
    TTarvelTable other(nullptr);
    Bind(other);
    other.Open();
    ASSERT_TRUE(other.Locate("Id", data::TVariant::FromInt(1), 0));
    other.Edit();
    other.FieldByName("Nombre")->SetAsString("otro");
    picture(other)->SetAsBytes(theirs);
    other.Post();
    ASSERT_TRUE(other.Locate("Id", data::TVariant::FromInt(2), 0));
    other.Edit();
    other.FieldByName("Nombre")->SetAsString("otro");
    other.FieldByName("Notes")->SetAsString("");  // an empty memo is NULL
    picture(other)->SetAsBytes("otro");
    other.Post();
    other.Close();
  }
  data->ApplyCachedUpdates();
  ASSERT_EQ(seen.size(), 2u);
  std::sort(seen.begin(), seen.end(), [](const TSeen& A, const TSeen& B) { return A.Id < B.Id; });
  EXPECT_EQ(seen[0].Id, 1);
  EXPECT_EQ(seen[0].Notes, "mio");
  EXPECT_EQ(seen[0].OldNotes, "abcdef");
  EXPECT_FALSE(seen[0].NotesNull);
  EXPECT_FALSE(seen[0].OldNotesNull);
  EXPECT_TRUE(seen[0].Picture == big) << seen[0].Picture.size() << " bytes";
  EXPECT_TRUE(seen[0].OldPicture == theirs) << seen[0].OldPicture.size() << " bytes";
  EXPECT_EQ(changed, "cambiado");
  EXPECT_EQ(seen[1].Id, 2);
  EXPECT_TRUE(seen[1].Notes == longMemo) << seen[1].Notes.size() << " bytes";
  EXPECT_EQ(seen[1].OldNotes, "");
  EXPECT_FALSE(seen[1].NotesNull);
  EXPECT_TRUE(seen[1].OldNotesNull);
  EXPECT_EQ(seen[1].Picture, "");
  EXPECT_EQ(seen[1].OldPicture, "otro");
  // Both skipped: the table keeps the other user's values.
  EXPECT_EQ(Stored(1), "abcdef");
  EXPECT_EQ(Stored(2), "");
  EXPECT_EQ(OpenBlobs(), 0u);
}

// Queries and tables over a session "S" and a database "Datos" of either
// kind (a local folder or a database of a server process).
class BlobQueryTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  void SetUp() override {
    kind = testing::TKindComponents::OnFreshClientEngine(GetParam());
    database = &kind->Database();
  }
  void TearDown() override {
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  std::unique_ptr<TTarvelQuery> NewQuery() {
    auto q = std::make_unique<TTarvelQuery>(nullptr);
    q->SetSessionName("S");
    q->SetDatabaseName("Datos");
    return q;
  }
  std::vector<std::string> Rows(const std::string& Sql) {
    auto q = NewQuery();
    q->SQL().SetText(Sql);
    q->Open();
    std::vector<std::string> rows;
    for (q->First(); !q->Eof(); q->Next()) rows.push_back(q->Fields()[0]->AsString());
    return rows;
  }

  std::unique_ptr<testing::TKindComponents> kind;
  TTarvelDatabase* database = nullptr;  // owned by the session
};
INSTANTIATE_TEST_SUITE_P(Kinds, BlobQueryTest, testing::kBothSessionKinds, testing::SessionKindName);

// Memo and BLOB values of a result, live or canned, read and written
// through the fields.
TEST_P(BlobQueryTest, MemosAndBlobsOfAResultReadAndWrite) {
  database->Execute("CREATE TABLE Notas (Id INTEGER, Texto MEMO, Datos BLOB, PRIMARY KEY (Id))");
  database->Execute("INSERT INTO Notas VALUES (1, 'primera nota', NULL); INSERT INTO Notas VALUES (2, NULL, NULL)");
  for (const char* sql : {"SELECT * FROM Notas", "SELECT Id, Texto, Datos FROM Notas ORDER BY Id DESC"}) {
    SCOPED_TRACE(sql);
    auto q = NewQuery();
    q->SQL().SetText(sql);
    q->Open();
    std::vector<std::string> texts;
    for (q->First(); !q->Eof(); q->Next()) texts.push_back(q->FieldByName("Texto")->AsString());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"", "primera nota"}));
  }
  auto q = NewQuery();
  q->SetRequestLive(true);
  q->SQL().SetText("SELECT * FROM Notas WHERE Id = 2");
  q->Open();
  ASSERT_TRUE(q->ResultIsLive());
  q->Edit();
  q->FieldByName("Texto")->SetAsString("segunda");
  static_cast<data::TBlobField*>(q->FieldByName("Datos"))->SetAsBytes(std::string("\0\1\2", 3));
  q->Post();
  q->Close();
  EXPECT_EQ(Rows("SELECT Texto FROM Notas WHERE Id = 2"), (std::vector<std::string>{"segunda"}));
  q->Open();
  EXPECT_EQ(static_cast<data::TBlobField*>(q->FieldByName("Datos"))->AsBytes(), std::string("\0\1\2", 3));
  q->Close();
}

// A stream on a table's memo: written in pieces at positions, kept by
// Post, thrown away by Cancel, and read back whole.
TEST_P(BlobQueryTest, AStreamOnATableWritesPiecesThatPostKeepsAndCancelDrops) {
  database->Execute("CREATE TABLE Notas (Id INTEGER, Texto MEMO, PRIMARY KEY (Id))");
  database->Execute("INSERT INTO Notas VALUES (1, 'abcdef')");
  TTarvelTable t(nullptr);
  t.SetSessionName("S");
  t.SetDatabaseName("Datos");
  t.SetTableName("Notas");
  t.Open();
  data::TField* texto = t.FieldByName("Texto");
  auto read = [&] {
    auto s = t.CreateBlobStream(t.FieldByName("Texto"), TBlobStreamMode::bmRead);
    std::string bytes(static_cast<std::size_t>(s->Size()), '\0');
    s->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  };
  t.Edit();
  {
    auto s = t.CreateBlobStream(texto, TBlobStreamMode::bmReadWrite);
    s->SetPosition(2);
    s->WriteBuffer("XY", 2);
    s->SetPosition(8);
    s->WriteBuffer("Z", 1);
  }
  EXPECT_EQ(read(), std::string("abXYef\0\0Z", 9));
  t.Post();
  t.Edit();
  {
    auto s = t.CreateBlobStream(texto, TBlobStreamMode::bmWrite);
    s->WriteBuffer("nada", 4);
  }
  t.Cancel();
  EXPECT_EQ(read(), std::string("abXYef\0\0Z", 9));
  t.Close();
  t.Open();
  EXPECT_EQ(read(), std::string("abXYef\0\0Z", 9));
  EXPECT_EQ(t.Handle()->BlobBuffers().size(), 0u);
}

}  // namespace
}  // namespace tarvel
