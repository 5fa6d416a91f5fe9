// Key search, ranges, master-detail links, GotoCurrent and FindFirst ..
// FindLast of the table component.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/data/DBError.h"
#include "platform/data/Params.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using data::TVariant;
using Values = std::vector<TVariant>;

using testutil::MessageOf;

// Creates a table; Indexes: the key field numbers of each index, the
// first the primary one (empty: the engine's RecordID index), the others
// named "I1", "I2", ...
void CreateTable(TDataDirectory& Directory, const std::string& Name, std::vector<TFieldDefinition> Fields,
                 const std::vector<std::vector<std::uint16_t>>& Indexes) {
  // The cursor closes the table again when it goes out of scope at the end of the function, so the
  // fixture can open components on the new table straight afterwards.
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Name);
  cursor.SetExclusive(true);
  // Value-initialised, so the slots and key entries that the loops below don't reach stay zero.
  TIndexDefinitions indexes{};
  // Slot 0 is the primary index and gets no name. With {{1}, {2}}, as for "Art", slot 0 holds
  // field 1 and slot 1 holds field 2 under the name "I1".
  for (std::size_t i = 0; i < Indexes.size(); ++i) {
    if (i > 0) SetShortString(indexes[i].IndexName, kMaxIndexNameLength, "I" + std::to_string(i));
    // An empty inner list runs this loop zero times and leaves the slot without key fields, which
    // is how "Libre" gets its RecordID index.
    for (std::size_t k = 0; k < Indexes[i].size(); ++k) indexes[i].KeyFields[k] = Indexes[i][k];
  }
  // The engine takes the position of the last index, not a count, hence size() - 1. Indexes must
  // therefore hold at least one entry, even if that entry is an empty list.
  cursor.CreateTable(0, 1, 0, false, "", Name, 4096, 512, 0, TTextIndexParams{}, false,
                     static_cast<std::uint16_t>(Fields.size()), Fields.data(),
                     static_cast<std::uint8_t>(Indexes.size() - 1), indexes.data(), false);
}

// A session "S" and a database "Datos" over a test folder with:
//   "Art": Number (integer), Name (string 20); primary index Number, "I1"
//          on Name; records 10 Diez, 20 Veinte, 30 Treinta, 40 Cuarenta.
//   "Cab": Serie (string 3), Numero (integer); primary (Serie, Numero).
//   "Lin": Serie, Numero, Linea (integer), Texto (string 20); primary
//          (Serie, Numero, Linea).
//   "Libre": Texto (string 20), primary index on RecordID.
class TableKeysTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  // Order matters: the kind supplies the database, the tables are created through its handle, and
  // only then is a component opened on one of them.
  void SetUp() override {
    // The test parameter picks the session kind, so each test body runs unchanged against the
    // kinds listed at the end.
    kind = std::make_unique<testing::TKindComponents>(GetParam());
    database = &kind->Database();
    using testutil::MakeField;
    CreateTable(*database->Handle(), "Art",
                {MakeField(1, "Number", dtInteger), MakeField(2, "Name", dtString, stNone, 20)}, {{1}, {2}});
    CreateTable(*database->Handle(), "Cab",
                {MakeField(1, "Serie", dtString, stNone, 3), MakeField(2, "Numero", dtInteger)}, {{1, 2}});
    CreateTable(*database->Handle(), "Lin",
                {MakeField(1, "Serie", dtString, stNone, 3), MakeField(2, "Numero", dtInteger),
                 MakeField(3, "Linea", dtInteger), MakeField(4, "Texto", dtString, stNone, 20)},
                {{1, 2, 3}});
    // {{}} is one index without key fields, not an empty list of indexes; the latter would break
    // the size() - 1 in CreateTable.
    CreateTable(*database->Handle(), "Libre", {MakeField(1, "Texto", dtString, stNone, 20)}, {{}});
    art = Open("Art");
    // Inserted out of key order on purpose: 10, 20, 30, 40 in a later check then proves index
    // order rather than insertion order.
    for (auto [number, name] : std::vector<std::pair<int, const char*>>{
             {20, "Veinte"}, {10, "Diez"}, {40, "Cuarenta"}, {30, "Treinta"}}) {
      art->Append();
      art->FieldByName("Number")->SetAsInteger(number);
      art->FieldByName("Name")->SetAsString(name);
      art->Post();
    }
    // Tests start on the first record of the primary index, number 10.
    art->First();
  }
  // The components go first because they use the session and database that kind owns; the engine
  // is shut down last, once nothing uses it. The art pointer is dead after the clear.
  void TearDown() override {
    tables.clear();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  // Returns a pointer that stays valid until TearDown: tables owns the component, and growth of
  // the vector moves the unique_ptr, not the component.
  TTarvelTable* Open(const std::string& Name) {
    tables.push_back(std::make_unique<TTarvelTable>(nullptr));
    TTarvelTable* t = tables.back().get();
    t->SetSessionName("S");
    t->SetDatabaseName("Datos");
    t->SetTableName(Name);
    t->Open();
    return t;
  }
  int Number() { return art->FieldByName("Number")->AsInteger(); }
  // Walks the table from first to last in the current index order and leaves it at the end, so a
  // test that checks the position has to read Number() before calling this.
  std::vector<int> Numbers() {
    std::vector<int> numbers;
    for (art->First(); !art->Eof(); art->Next()) numbers.push_back(Number());
    return numbers;
  }
  std::unique_ptr<testing::TKindComponents> kind;
  TTarvelDatabase* database = nullptr;  // owned by kind's session
  // Declared after kind, so that even without TearDown the components would be destroyed before
  // the session they work in.
  std::vector<std::unique_ptr<TTarvelTable>> tables;
  TTarvelTable* art = nullptr;
};

TEST_P(TableKeysTest, FindKeyAndFindNearestLandOnTheRecordOfTheKey) {
  struct Case {
    const char* Index;
    Values Key;
    bool Nearest;
    bool Found;  // FindKey's answer
    int Lands;   // Number of the record current afterwards
  };
  // Keys are tried exactly and as nearest. 25 has no record: the exact search fails and stays on
  // 20, the nearest one goes on to 30. 5 lies before the first key and gives 10. The 64-bit 40
  // shows that the value's type need not match the integer field.
  const Case cases[] = {
      {"", {30}, false, true, 30},
      {"", {25}, false, false, 20},  // not found: the position stays
      {"", {25}, true, true, 30},
      {"", {5}, true, true, 10},
      {"", {std::int64_t{40}}, false, true, 40},
      {"I1", {"Diez"}, false, true, 10},
      {"I1", {"diez"}, false, false, 20},  // the index tells letter case apart
      {"I1", {"E"}, true, true, 30},        // Treinta, the first name at or after "E"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Index) + " " + c.Key[0].AsString() + (c.Nearest ? " nearest" : ""));
    art->SetIndexName(c.Index);
    // Puts the position on 20 before the search; none of the successful rows lands there, so a
    // miss that moved or a hit that didn't would show.
    ASSERT_TRUE(art->Locate("Number", 20, 0));
    int scrolls = 0;
    // Attached after the Locate, whose own scroll must not be counted. The handler refers to the
    // loop's local counter, so it's taken off again before the iteration ends.
    art->AfterScroll = [&](data::TDataSet*) { ++scrolls; };
    // The result of FindNearest isn't looked at; in these rows Found only sets the expected number
    // of scrolls.
    if (c.Nearest) {
      art->FindNearest(c.Key);
    } else {
      EXPECT_EQ(art->FindKey(c.Key), c.Found);
    }
    art->AfterScroll = nullptr;
    EXPECT_EQ(Number(), c.Lands);
    // A hit scrolls exactly once and a miss not at all, so data-aware listeners aren't told of a
    // move that didn't happen.
    EXPECT_EQ(scrolls, c.Found ? 1 : 0);
    EXPECT_EQ(art->State(), data::TDataSetState::dsBrowse);
  }
}

TEST_P(TableKeysTest, KeySearchRefusesWhatTheIndexCannotTake) {
  // Leaves 10 for 20, so the checks for 20 below show that a refused search neither moved nor went
  // back to the first record.
  art->FindKey({20});
  // The primary index of "Art" has one field, so the second value has no key field to go to.
  EXPECT_EQ(MessageOf([&] { art->FindKey({20, 1}); }), "Field index out of range");
  EXPECT_EQ(Number(), 20);
  EXPECT_EQ(art->State(), data::TDataSetState::dsBrowse);
  // The conversion fails while the key is being filled in; the dataset must still come back to
  // browse state on its old record.
  EXPECT_THROW(art->FindKey({"veinte"}), data::EConvertError);  // not a number
  EXPECT_EQ(art->State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(Number(), 20);
  // The count belongs to a key being edited, so asking for it in browse state is an error. The key
  // editing test reads it after SetKey.
  EXPECT_EQ(MessageOf([&] { art->KeyFieldCount(); }), "Table is not in edit or insert mode");
  // Index fields are counted from 0, which makes 1 the first position past a one-field index.
  EXPECT_EQ(MessageOf([&] { art->GetIndexField(1); }), "Field index out of range");
  EXPECT_EQ(art->GetIndexField(0), art->FieldByName("Number"));
  // In key state just the fields of the active index can be written. Name is the key of "I1", not
  // of the primary index in use here.
  art->SetKey();
  EXPECT_EQ(MessageOf([&] { art->FieldByName("Name")->SetAsString("x"); }),
            "Field 'Name' is not in the current index");
  // The refused assignment doesn't end the key state, so it's left explicitly.
  art->Cancel();

  TTarvelTable* libre = Open("Libre");
  // The RecordID index counts as one field although the table has no such field component; that's
  // why the search below fails with the field's name and not with an index out of range.
  EXPECT_EQ(libre->IndexFieldCount(), 1);
  EXPECT_EQ(MessageOf([&] { libre->FindKey({1}); }), "Cannot access index field 'RecordID'");
  EXPECT_EQ(libre->State(), data::TDataSetState::dsBrowse);
}

TEST_P(TableKeysTest, KeyEditingPostsKeepsAndCancelRestoresTheKey) {
  art->SetKey();
  EXPECT_EQ(art->State(), data::TDataSetState::dsSetKey);
  // In key state field writes go to the key buffer; record 10 stays as it is.
  art->FieldByName("Number")->SetAsInteger(40);
  EXPECT_EQ(art->FieldByName("Number")->AsInteger(), 40);  // read from the key buffer
  art->Post();
  EXPECT_EQ(art->State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(Number(), 10);  // the record shown is untouched

  art->EditKey();
  EXPECT_EQ(art->FieldByName("Number")->AsInteger(), 40);  // kept
  art->FieldByName("Number")->SetAsInteger(30);
  // Drops the 30 and brings back the 40 the buffer held when EditKey began; the GotoKey that
  // follows lands on 40 to prove it.
  art->Cancel();
  EXPECT_TRUE(art->GotoKey());  // still 40
  EXPECT_EQ(Number(), 40);

  art->SetKey();  // cleared
  EXPECT_TRUE(art->FieldByName("Number")->IsNull());
  art->FieldByName("Number")->SetAsInteger(30);
  // Says how many leading key fields the search compares, here the single one the index has.
  art->SetKeyFieldCount(1);
  EXPECT_EQ(art->KeyFieldCount(), 1);
  EXPECT_TRUE(art->GotoKey());  // leaves the key state by posting it
  EXPECT_EQ(Number(), 30);
  art->SetKey();
  art->FieldByName("Number")->SetAsInteger(35);
  // No record has 35, so the search goes on to the next key, 40.
  art->GotoNearest();
  EXPECT_EQ(Number(), 40);
}

TEST_P(TableKeysTest, RangesRestrictTheTableToTheirKeys) {
  struct Case {
    const char* Index;
    Values Start, End;
    std::vector<int> Shown;
  };
  // 21 to 29 lies between two records and gives an empty range, which must count 0 records and not
  // fail. On "I1" the range "D" to "U" leaves out Cuarenta, which sorts before "D", and Veinte,
  // which sorts after "U".
  const Case cases[] = {
      {"", {20}, {30}, {20, 30}},
      {"", {20}, {20}, {20}},
      {"", {21}, {29}, {}},
      {"", {}, {30}, {10, 20, 30}},  // no start values: from the first key
      {"I1", {"D"}, {"U"}, {10, 30}},  // Diez, Treinta
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    art->SetIndexName(c.Index);
    art->SetRange(c.Start, c.End);
    EXPECT_TRUE(art->Ranged());
    std::vector<int> shown = Numbers();
    // Numbers() follows the active index, by name under "I1"; sorting lets the expected lists be
    // written in number order whichever index is used.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.Shown);
    // The count has to be that of the range, not the table's 4.
    EXPECT_EQ(art->RecordCount(), static_cast<int>(c.Shown.size()));
    art->CancelRange();
    EXPECT_FALSE(art->Ranged());
    EXPECT_EQ(Numbers().size(), 4u);
  }
}

TEST_P(TableKeysTest, TheSameRangeTwiceDoesNotMoveAndAnIndexChangeRemovesIt) {
  art->SetRange({20}, {40});
  EXPECT_EQ(Number(), 20);
  art->Next();
  // Applying the range anew would go back to its first record, 20; staying on 30 is what tells the
  // two apart.
  art->SetRange({20}, {40});  // applied already: nothing happens
  EXPECT_EQ(Number(), 30);
  art->SetRange({30}, {40});  // another range: the first record of it
  EXPECT_EQ(Number(), 30);
  // Moves on to 40, so that the change back to the wider range has to jump visibly to 20.
  art->Next();
  EXPECT_EQ(Number(), 40);
  art->SetRange({20}, {40});
  EXPECT_EQ(Number(), 20);

  // A range is made of key values of one index and means nothing under another, so the change of
  // index drops it together with the buffers of the applied range.
  art->SetIndexName("I1");
  EXPECT_FALSE(art->Ranged());
  EXPECT_FALSE(art->KeyBuffer(kiCurRangeStart).Modified);
  EXPECT_EQ(art->RecordCount(), 4);
  // The range buffers were cleared: the same values apply again.
  art->SetIndexName("");
  // If the applied values were still remembered, this call would be taken for a repeat and do
  // nothing. 20 to 40 holds 3 of the 4 records.
  art->SetRange({20}, {40});
  EXPECT_TRUE(art->Ranged());
  EXPECT_EQ(art->RecordCount(), 3);
}

TEST_P(TableKeysTest, AnOpenRangeEndRunsToTheEndOfTheIndex) {
  // Only the start is given. The end buffer stays unmodified, and an unmodified end means no upper
  // limit: 30 and 40 remain.
  art->SetRangeStart();
  art->FieldByName("Number")->SetAsInteger(30);
  art->ApplyRange();
  EXPECT_EQ(Numbers(), (std::vector<int>{30, 40}));
  EXPECT_FALSE(art->KeyBuffer(kiRangeEnd).Modified);
  art->CancelRange();

  // The mirror case. That 10 shows up in the result proves CancelRange also cleared the earlier
  // start of 30.
  art->SetRangeEnd();
  art->FieldByName("Number")->SetAsInteger(20);
  art->ApplyRange();
  EXPECT_EQ(Numbers(), (std::vector<int>{10, 20}));
  art->EditRangeEnd();  // the end kept, moved on
  art->FieldByName("Number")->SetAsInteger(30);
  art->ApplyRange();
  EXPECT_EQ(Numbers(), (std::vector<int>{10, 20, 30}));
}

TEST_P(TableKeysTest, CancelRangeWithoutARangeKeepsTheRangeBuffers) {
  // The start is posted but not applied: the buffer is filled while the table isn't ranged yet.
  art->SetRangeStart();
  art->FieldByName("Number")->SetAsInteger(30);
  art->Post();
  // Moves from 10 to 20, so that a jump to the first record would be noticed.
  art->Next();
  int changes = 0;  // a resynchronisation tells the data sources
  data::TDataSource watcher(nullptr);
  watcher.SetDataSet(art);
  // Set after the watcher is attached, so that events from attaching it aren't counted, and the
  // watcher is detached again before anything else can add to the count.
  watcher.OnDataChange = [&](data::TDataSource*, data::TField*) { ++changes; };
  art->CancelRange();
  watcher.SetDataSet(nullptr);
  EXPECT_EQ(Number(), 20);
  EXPECT_TRUE(art->KeyBuffer(kiRangeStart).Modified);
  EXPECT_EQ(art->KeyBuffer(kiRangeStart).FieldCount, 0);  // set through the fields, not SetRange
  EXPECT_EQ(changes, 0);
  art->ApplyRange();  // the start set before applies now
  EXPECT_EQ(Numbers(), (std::vector<int>{30, 40}));
}

// The detail shows the lines of the master's current record and new lines
// take the master's two values before OnNewRecord runs.
TEST_P(TableKeysTest, MasterDetailOnTwoFields) {
  TTarvelTable* cab = Open("Cab");
  TTarvelTable* lin = Open("Lin");
  for (auto [serie, numero] : std::vector<std::pair<const char*, int>>{{"A", 1}, {"A", 2}, {"B", 1}}) {
    cab->Append();
    cab->FieldByName("Serie")->SetAsString(serie);
    cab->FieldByName("Numero")->SetAsInteger(numero);
    cab->Post();
    // Gives A1 one line, A2 two, and B1 three (1 + 2), six in all. The different counts tell the
    // masters apart in the checks below.
    for (int linea = 1; linea <= numero + (serie[0] == 'B' ? 2 : 0); ++linea) {
      lin->Append();
      lin->FieldByName("Serie")->SetAsString(serie);
      lin->FieldByName("Numero")->SetAsInteger(numero);
      lin->FieldByName("Linea")->SetAsInteger(linea);
      lin->Post();
    }
  }
  // A local object, while lin lives on until TearDown; the link has to be undone before the test
  // body ends.
  data::TDataSource source(nullptr);
  source.SetDataSet(cab);
  lin->SetMasterSource(&source);
  // The master fields feed Serie and Numero, the first two of the three key fields of the detail's
  // primary index; Linea stays open, so the range covers the lines of one document.
  lin->SetMasterFields("Serie;Numero");
  EXPECT_EQ(lin->GetDataSource(), &source);
  // lin already follows cab, so letting cab follow lin would close a loop. The refusal must come
  // before the link is made, since back is gone once the lambda is left.
  EXPECT_EQ(MessageOf([&] {
              data::TDataSource back(nullptr);
              back.SetDataSet(lin);
              cab->SetMasterSource(&back);
            }),
            "Circular data links are not allowed");

  struct Case {
    const char* Serie;
    int Numero;
    int Lines;
  };
  for (const Case& c : {Case{"A", 1, 1}, Case{"A", 2, 2}, Case{"B", 1, 3}}) {
    SCOPED_TRACE(std::string(c.Serie) + std::to_string(c.Numero));
    // Moving the master is enough: lin is ranged anew without a call on it.
    ASSERT_TRUE(cab->FindKey({c.Serie, c.Numero}));
    EXPECT_EQ(lin->RecordCount(), c.Lines);
    EXPECT_EQ(lin->FieldByName("Linea")->AsInteger(), 1);  // moved to the first line
    for (lin->First(); !lin->Eof(); lin->Next()) {
      EXPECT_EQ(lin->FieldByName("Serie")->AsString(), c.Serie);
      EXPECT_EQ(lin->FieldByName("Numero")->AsInteger(), c.Numero);
    }
  }

  std::string seen;
  // Reads the two fields inside the event, which proves the master's values are in place by then.
  // The last case left the master on B1.
  lin->OnNewRecord = [&](data::TDataSet* d) {
    seen = d->FieldByName("Serie")->AsString() + d->FieldByName("Numero")->AsString();
  };
  lin->Append();
  // Only Linea is assigned; Serie and Numero come from the link. The new line falls inside the
  // range and makes it 4.
  lin->FieldByName("Linea")->SetAsInteger(4);
  lin->Post();
  lin->OnNewRecord = nullptr;
  EXPECT_EQ(seen, "B1");
  EXPECT_EQ(lin->RecordCount(), 4);

  std::vector<data::TField*> masterFields, detailFields;
  // The two lists differ in length: the detail side has the whole index, including Linea, which
  // has no master field.
  lin->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 2u);
  EXPECT_EQ(masterFields[1], cab->FieldByName("Numero"));
  ASSERT_EQ(detailFields.size(), 3u);
  EXPECT_EQ(detailFields[2], lin->FieldByName("Linea"));

  // Reopened, the detail takes the master's range at once; closing the
  // master lets the detail show everything.
  lin->Close();
  lin->Open();
  EXPECT_EQ(lin->RecordCount(), 4);
  // Without an open master there's no range: 1 + 2 + 4 lines make 7.
  cab->Close();
  EXPECT_FALSE(lin->Ranged());
  EXPECT_EQ(lin->RecordCount(), 7);
  // source is destroyed at the end of this body, before TearDown closes lin.
  lin->SetMasterSource(nullptr);
}

TEST_P(TableKeysTest, GotoCurrentFollowsAnotherComponentOfTheSameTable) {
  TTarvelTable* other = Open("Art");
  // The other component sorts by name while art sorts by number, so the position has to be carried
  // over by record, not by a key of one index.
  other->SetIndexName("I1");
  ASSERT_TRUE(other->FindKey({"Treinta"}));
  art->GotoCurrent(other);
  EXPECT_EQ(Number(), 30);

  TTarvelTable* cab = Open("Cab");
  EXPECT_EQ(MessageOf([&] { art->GotoCurrent(cab); }), "Source and destination tables are incompatible");
  // The same table named with another case and with its data extension.
  TTarvelTable* named = Open("ART.dat");
  named->GotoCurrent(other);
  EXPECT_EQ(named->FieldByName("Number")->AsInteger(), 30);
  // A table named by its folder is reached through a local database only.
  if (kind->IsRemote()) return;
  // No database name is set: the folder in the table name takes its place. Both components are
  // locals and so are gone before TearDown resets the session.
  TTarvelTable byPath(nullptr);
  byPath.SetSessionName("S");
  std::string path;
  path = kind->Folder().PathText();
  byPath.SetTableName(path + "\\ART.dat");
  byPath.Open();
  // It's the same file, but reached by its folder and not through "Datos", and that counts as
  // another table.
  EXPECT_EQ(MessageOf([&] { art->GotoCurrent(&byPath); }), "Source and destination tables are incompatible");
  TTarvelTable byPath2(nullptr);
  byPath2.SetSessionName("S");
  byPath2.SetTableName(path + "\\Art");
  byPath2.Open();
  ASSERT_TRUE(byPath2.Locate("Number", 40, 0));
  // Both are named by folder here and differ only in letter case and extension, which doesn't keep
  // them apart.
  byPath.GotoCurrent(&byPath2);
  EXPECT_EQ(byPath.FieldByName("Number")->AsInteger(), 40);
}

// FindFirst .. FindLast search with the filter also while the table is
// unfiltered, landing on the exact record.
TEST_P(TableKeysTest, FindFirstToFindLastLandOnTheFilteredRecords) {
  art->SetFilterText("Number >= 20 and Number <= 30");
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
    art->SetFiltered(filtered);
    art->First();
    // The plain First() obeys the filter just when it's switched on, so the steps begin on 20 or
    // on 10.
    ASSERT_EQ(Number(), filtered ? 20 : 10);
    struct Step {
      const char* Name;
      std::function<bool()> Find;
      bool Found;
      int Lands;
    };
    // The starting record explains the first two rows: unfiltered, the search goes 10, 20, 30;
    // filtered, it starts on 20 and has run out one step earlier.
    const Step steps[] = {
        {"FindNext", [&] { return art->FindNext(); }, true, filtered ? 30 : 20},
        {"FindNext", [&] { return art->FindNext(); }, !filtered, 30},
        {"FindNext", [&] { return art->FindNext(); }, false, 30},
        {"FindPrior", [&] { return art->FindPrior(); }, true, 20},
        {"FindPrior", [&] { return art->FindPrior(); }, false, 20},
        {"FindLast", [&] { return art->FindLast(); }, true, 30},
        {"FindFirst", [&] { return art->FindFirst(); }, true, 20},
    };
    // The steps depend on one another: each starts from the record the one before left, and a
    // failed search leaves the position alone.
    for (const Step& s : steps) {
      SCOPED_TRACE(s.Name);
      EXPECT_EQ(s.Find(), s.Found);
      EXPECT_EQ(art->Found(), s.Found);
      EXPECT_EQ(Number(), s.Lands);
    }
    // The search applies the filter by itself but must not leave it switched on or off
    // differently, nor change the visible count.
    EXPECT_EQ(art->Filtered(), filtered);
    EXPECT_EQ(art->RecordCount(), filtered ? 2 : 4);
  }
  // From a record past every one that passes.
  art->SetFiltered(false);
  // 40 fails the filter and lies behind the matches: forward there's nothing and the position
  // stays, backward the first match is 30.
  art->Last();
  EXPECT_FALSE(art->FindNext());
  EXPECT_EQ(Number(), 40);
  EXPECT_TRUE(art->FindPrior());
  EXPECT_EQ(Number(), 30);
  art->First();
  EXPECT_FALSE(art->FindPrior());
  EXPECT_EQ(Number(), 10);
}

TEST_P(TableKeysTest, FilterOptimizeLevelFollowsTheIndexesTheFilterCanUse) {
  EXPECT_EQ(art->FilterOptimizeLevel(), TFilterOptimizeLevel::foNone);
  art->SetFilterText("Number >= 20");
  art->SetFiltered(true);
  // The one condition is on Number, the key of the primary index, so an index can answer the whole
  // filter.
  EXPECT_EQ(art->FilterOptimizeLevel(), TFilterOptimizeLevel::foFull);
  art->SetFilterText("Number >= 20 and UPPER(Name) = 'DIEZ'");
  // UPPER(Name) can't use "I1", which tells letter case apart; the Number part still uses the
  // primary index, hence partial.
  EXPECT_EQ(art->FilterOptimizeLevel(), TFilterOptimizeLevel::foPartial);
  art->Close();
  EXPECT_THROW(art->FilterOptimizeLevel(), data::EDatabaseError);
}

TEST_P(TableKeysTest, ProviderOperationsReadTheIndexesAndSetTheRange) {
  EXPECT_EQ(art->PSGetTableName(), "Art");
  // The argument selects by index option. No match gives a null pointer and not an empty list, and
  // with two flags joined one matching flag is enough.
  std::unique_ptr<data::TIndexDefs> primary = art->PSGetIndexDefs(data::ixPrimary);
  ASSERT_NE(primary, nullptr);
  ASSERT_EQ(primary->Count(), 1);
  EXPECT_EQ((*primary)[0]->Fields(), "Number");
  EXPECT_EQ(art->PSGetIndexDefs(data::ixDescending), nullptr);
  ASSERT_NE(art->PSGetIndexDefs(data::ixPrimary | data::ixDescending), nullptr);

  EXPECT_EQ(art->PSGetDefaultOrder()->Fields(), "Number");
  // The default order follows the active index, whereas the key fields remain those of the primary
  // one.
  art->SetIndexName("I1");
  EXPECT_EQ(art->PSGetDefaultOrder()->Fields(), "Name");
  EXPECT_EQ(art->PSGetKeyFields(), "Number");

  art->SetIndexName("");
  data::TParams params;
  // A parameter without a name is taken by position for the first index field, the named one below
  // by its field. Either way the value serves as both ends of the range, so one record is left.
  params.CreateParam(data::ftInteger, "", data::TParamType::ptInput)->SetAsInteger(20);
  art->PSSetParams(&params);
  EXPECT_EQ(Numbers(), (std::vector<int>{20}));
  params.Clear();
  params.CreateParam(data::ftInteger, "Number", data::TParamType::ptInput)->SetAsInteger(30);
  art->PSSetParams(&params);
  EXPECT_EQ(Numbers(), (std::vector<int>{30}));
  params.Clear();
  // An empty parameter list removes the range.
  art->PSSetParams(&params);
  EXPECT_FALSE(art->Ranged());
  EXPECT_EQ(Numbers().size(), 4u);

  TTarvelTable closed(nullptr);
  closed.PSSetCommandText("Otra");
  // An empty text is ignored, so the name set before stays.
  closed.PSSetCommandText("");
  EXPECT_EQ(closed.TableName(), "Otra");
}

// Every field type a table can hold (BLOBs aside) written through the
// table component and read back, from the record shown and after the table
// is reopened.
TEST_P(TableKeysTest, EveryFieldTypeIsWrittenAndReadBackExactly) {
  struct Case {
    const char* Name;
    std::uint8_t Type, SubType;
    std::uint16_t Length;
    data::TFieldType FieldType;
    TVariant Value;
  };
  // Values are picked to expose a lossy path: the limits of the 16- and 32-bit types, trailing
  // blanks, a 64-bit value one past 2^53 in size that a double can't hold, and 0.1 + 0.2, which
  // isn't the double 0.3. The byte string gives its length because it contains a zero byte. The
  // time is one second past noon.
  const Case cases[] = {
      {"Texto", dtString, stNone, 12, data::ftString, TVariant("Peña, Begoña")},
      {"Fijo", dtString, stFixedChar, 8, data::ftFixedChar, TVariant("AB  ")},
      {"Guid", dtString, stGUID, 38, data::ftGuid, TVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
      {"Fecha", dtDate, stNone, 0, data::ftDate, TVariant::FromDate(46000)},
      {"Hora", dtTime, stNone, 0, data::ftTime, TVariant::FromDate(0.5 + 1.0 / 86400)},
      {"Sello", dtTimeStamp, stNone, 0, data::ftDateTime, TVariant::FromDate(46000.75)},
      {"Si", dtBoolean, stNone, 0, data::ftBoolean, TVariant(true)},
      {"Corto", dtSmallInt, stNone, 0, data::ftSmallint, TVariant(-32768)},
      {"Palabra", dtWord, stNone, 0, data::ftWord, TVariant(65535)},
      {"Entero", dtInteger, stNone, 0, data::ftInteger, TVariant(-2147483647 - 1)},
      {"Grande", dtLargeInt, stNone, 0, data::ftLargeint, TVariant(std::int64_t{-9007199254740993})},
      {"Real", dtFloat, stNone, 0, data::ftFloat, TVariant(0.1 + 0.2)},
      {"Dinero", dtFloat, stMoney, 0, data::ftCurrency, TVariant::FromCurrency(Currency{123456789})},
      {"Decimal", dtBCD, stNone, 0, data::ftBCD, TVariant::FromCurrency(Currency{-1234500})},
      {"Bytes", dtBytes, stNone, 4, data::ftBytes, TVariant::FromString(std::string("\x01\x00\xFF\x7F", 4), data::varString)},
  };
  std::vector<TFieldDefinition> fields{testutil::MakeField(1, "Id", dtInteger, stAutoInc)};
  // Id already has number 1, so size() + 1 gives the cases 2, 3 and so on, without gaps.
  for (const Case& c : cases)
    fields.push_back(testutil::MakeField(static_cast<std::uint16_t>(fields.size() + 1), c.Name, c.Type, c.SubType, c.Length));
  // MakeField isn't given the decimals; without them the field's Size() of 2 checked at the end
  // would not hold.
  for (TFieldDefinition& f : fields)
    if (f.DataType == dtBCD) f.Decimals = 2;
  CreateTable(*database->Handle(), "Tipos", fields, {{1}});
  TTarvelTable* t = Open("Tipos");
  EXPECT_EQ(t->FieldByName("Id")->DataType(), data::ftAutoInc);
  // Id gets no value here; the 1 read back below is the engine's automatic one.
  t->Append();
  for (const Case& c : cases) t->FieldByName(c.Name)->SetValue(c.Value);
  t->Post();
  // The first pass reads the record as posted, the second what the table returns after reopening.
  // The loop reopens after both passes, so t is open for the rest of the test.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "shown" : "reopened");
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      data::TField* field = t->FieldByName(c.Name);
      EXPECT_EQ(field->DataType(), c.FieldType);
      EXPECT_TRUE(field->Value() == c.Value) << field->AsString();
    }
    t->Close();
    t->Open();
  }
  // The record image the application keeps of the active record is the
  // cursor's; a change by another component shows as a different image.
  std::uint8_t* image = nullptr;
  ASSERT_TRUE(t->GetActiveRecordBuffer(image));
  std::vector<std::uint8_t> fresh(t->Handle()->RecordSize());
  ASSERT_TRUE(t->GetCurrentRecord(fresh.data()));
  EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), image));
  TTarvelTable* other = Open("Tipos");
  // The table has a single record, so both components stand on it without a search.
  other->Edit();
  other->FieldByName("Entero")->SetAsInteger(5);
  other->Post();
  // Reads the record again through the cursor into fresh, while image still holds what t shows.
  ASSERT_TRUE(t->GetCurrentRecord(fresh.data()));
  EXPECT_FALSE(std::equal(fresh.begin(), fresh.end(), image));
  EXPECT_EQ(t->FieldByName("Entero")->AsInteger(), -2147483647 - 1);  // shown until refreshed
  t->Refresh();
  EXPECT_EQ(t->FieldByName("Entero")->AsInteger(), 5);

  EXPECT_EQ(t->FieldByName("Guid")->ClassName(), "TGuidField");
  EXPECT_EQ(t->FieldByName("Guid")->Size(), 38);
  EXPECT_EQ(t->FieldByName("Grande")->AsLargeInt(), -9007199254740993);
  EXPECT_EQ(t->FieldByName("Dinero")->AsCurrency(), Currency{123456789});
  EXPECT_EQ(t->FieldByName("Decimal")->Size(), 2);
  EXPECT_EQ(t->FieldByName("Decimal")->AsCurrency(), Currency{-1234500});
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableKeysTest, testing::kBothSessionKinds, testing::SessionKindName);

}  // namespace
}  // namespace tarvel
