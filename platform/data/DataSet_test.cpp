/*
 * Exercises the shared dataset logic of TDataSet through TMemDataSet, a descendant that can be
 * told to fail an operation and whose records can be changed underneath the ring. The ring, state
 * and control tests hang a TRecordingLink on the dataset through a TDataSource, run operations and
 * compare the window, the state, the events and the calls the link noted. Records made by MakeSet
 * are numbered from 1 in order, so an Id shows at once which record is current. The later tests
 * build their own datasets and components for calculated fields, master and detail, loading and
 * ownership.
 */
#include "platform/data/DataSet.h"

#include <gtest/gtest.h>

#include "platform/data/DataLinks.h"
#include "platform/data/MemDataSet_testutil.h"

namespace tarvel::data::test {
namespace {

// A dataset of N records whose field "Id" holds 1..N and "Name" a text.
std::unique_ptr<TMemDataSet> MakeSet(int N) {
  auto d = std::make_unique<TMemDataSet>();
  d->FieldDefs().Add("Id", ftInteger);
  d->FieldDefs().Add("Name", ftString, 20);
  d->Open();
  for (int i = 1; i <= N; ++i) d->AppendRecord({TVariant(i), TVariant("R" + std::to_string(i))});
  // Appending leaves the last record current; First gives each test the same start, record 1 in
  // dsBrowse.
  d->First();
  return d;
}

// Both ends are included: Range(26, 30) gives five values. From greater than To gives an empty
// vector.
std::vector<std::int32_t> Range(int From, int To) {
  std::vector<std::int32_t> v;
  for (int i = From; i <= To; ++i) v.push_back(i);
  return v;
}

// ---- Buffer ring

class RingTest : public ::testing::TestWithParam<int> {};

// Walks 30 records in both directions and compares the whole window after nearly every move, so a
// buffer rotated wrongly shows even when the current record is right.
TEST_P(RingTest, NavigationLandsOnTheRightRecordWithTheRightWindow) {
  const int count = GetParam();
  auto d = MakeSet(30);
  TDataSource ds(nullptr);
  ds.SetDataSet(d.get());
  TRecordingLink link;
  // The ring takes the most buffers any link asks for. This is the only link, so its count becomes
  // the dataset's BufferCount, which the ASSERT below confirms.
  link.SetBufferCount(count);
  link.SetDataSource(&ds);
  ASSERT_EQ(d->BufferCount(), count);

  d->First();
  EXPECT_TRUE(d->Bof());
  EXPECT_EQ(d->Window(), Range(1, count));
  EXPECT_EQ(d->ActiveRecord(), 0);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 1);

  // Forward one by one to the last record: the window follows.
  for (int i = 2; i <= 30; ++i) {
    d->Next();
    EXPECT_EQ(d->FieldByName("Id")->AsInteger(), i);
    EXPECT_EQ(d->RecNo(), i);
    // The window stays at 1 until the current record passes its end, then the current record is
    // the last one in it. With 5 buffers, i = 3 gives max(1, -1) = 1 and the window 1..5; i = 7
    // gives the window 3..7.
    const int first = std::max(1, i - count + 1);
    EXPECT_EQ(d->Window(), Range(first, std::min(30, first + count - 1))) << "at " << i;
    EXPECT_EQ(link.ActiveRecord(), d->ActiveRecord());
  }
  // Standing on the last record is not yet Eof. Only a Next that finds no further record sets it,
  // and record 30 stays current.
  EXPECT_FALSE(d->Eof());
  d->Next();
  EXPECT_TRUE(d->Eof());
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 30);

  d->Last();
  // Last fills the ring backwards from the end: with 5 buffers the window is 26..30 and the
  // current record has the highest index, 4.
  EXPECT_EQ(d->Window(), Range(31 - count, 30));
  EXPECT_EQ(d->ActiveRecord(), count - 1);
  // Backwards by MoveBy: the window scrolls as needed.
  EXPECT_EQ(d->MoveBy(-10), -10);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 20);
  // Going back scrolls only as far as needed. With 20 buffers the window 11..30 already holds
  // record 20 and stays; with 5 it starts at 26, so it scrolls until 20 is its first record,
  // giving 20..24.
  const int first = std::min(31 - count, 20);
  EXPECT_EQ(d->Window(), Range(first, first + count - 1));
  // MoveBy returns the records really moved, not those asked for: from 20 only 19 lie before it.
  // Running into the start sets Bof.
  EXPECT_EQ(d->MoveBy(-100), -19);
  EXPECT_TRUE(d->Bof());
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 1);
  EXPECT_EQ(d->Window().front(), 1);
  EXPECT_EQ(d->MoveBy(12), 12);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 13);

  d->SetRecNo(25);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 25);
  EXPECT_EQ(d->RecordCount(), 30);
  link.SetDataSource(nullptr);
  d->Close();
}

TEST_P(RingTest, ResyncKeepsTheCurrentRecordOrItsNeighbour) {
  const int count = GetParam();
  auto d = MakeSet(30);
  TDataSource ds(nullptr);
  ds.SetDataSet(d.get());
  TRecordingLink link;
  link.SetBufferCount(count);
  link.SetDataSource(&ds);
  d->MoveBy(14);  // record 15
  // Depends on the buffer count: after 14 steps from record 1 the index is 0, 4 or 14 for 1, 5 or
  // 20 buffers.
  const int active = d->ActiveRecord();
  // Resync reads around the cursor: put it on the active record first, as
  // Refresh, Post and Delete do.
  auto resync = [&](std::uint8_t mode) {
    // Forgetting the cursor's position first makes UpdateCursorPos place it anew; otherwise the
    // cursor could still count as standing on the active buffer although the records have changed.
    d->CursorPosChanged();
    d->UpdateCursorPos();
    d->Resync(mode);
  };

  // A record inserted before the current one: the current one stays.
  d->UnderneathInsertBefore(3, 100);
  resync(0);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 15);
  EXPECT_EQ(d->ActiveRecord(), active);  // no rmCenter: the buffer index is kept
  // One record was put in before it, so Id 15 now has position 16. From here on Id and RecNo
  // differ by one.
  EXPECT_EQ(d->RecNo(), 16);

  // rmCenter puts it in the middle of the window.
  resync(rmCenter);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 15);
  // Integer division takes the lower middle for an even count: index 0, 2 and 9 for 1, 5 and 20
  // buffers.
  EXPECT_EQ(d->ActiveRecord(), (count - 1) / 2);

  // The current record removed underneath: its next neighbour becomes current.
  d->UnderneathRemove(d->RecNo());
  resync(0);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 16);

  // rmExact on a vanished record fails with "Record not found".
  d->UnderneathRemove(d->RecNo());
  EXPECT_THROW(resync(rmExact), EDatabaseError);

  // The last record removed: the prior neighbour becomes current.
  d->Last();
  d->UnderneathRemove(d->RecNo());
  resync(0);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 29);
  link.SetDataSource(nullptr);
}

// Each count is below the 30 records, so the ring has to scroll during the walk. A count above 30
// would break the expected windows, which take it that the ring can be filled completely.
INSTANTIATE_TEST_SUITE_P(BufferCounts, RingTest, ::testing::Values(1, 5, 20));

// ---- Operations from each state: new state, events, link events

struct Recorder {
  std::vector<std::string> Events;
  // Replaces whatever handlers the dataset had. Each handler adds its own name, so Events holds
  // the firing order as well as the set of events. The refresh events and OnCalcFields are not
  // recorded.
  void Attach(TDataSet& d) {
    auto add = [this](const char* name) { return [this, name](TDataSet*) { Events.push_back(name); }; };
    d.BeforeOpen = add("BeforeOpen");
    d.AfterOpen = add("AfterOpen");
    d.BeforeClose = add("BeforeClose");
    d.AfterClose = add("AfterClose");
    d.BeforeInsert = add("BeforeInsert");
    d.AfterInsert = add("AfterInsert");
    d.BeforeEdit = add("BeforeEdit");
    d.AfterEdit = add("AfterEdit");
    d.BeforePost = add("BeforePost");
    d.AfterPost = add("AfterPost");
    d.BeforeCancel = add("BeforeCancel");
    d.AfterCancel = add("AfterCancel");
    d.BeforeDelete = add("BeforeDelete");
    d.AfterDelete = add("AfterDelete");
    d.BeforeScroll = add("BeforeScroll");
    d.AfterScroll = add("AfterScroll");
    d.OnNewRecord = add("OnNewRecord");
  }
};

// One row of the table: Prepare brings a fresh dataset into From, Op runs, then To, Events and
// Link must match exactly, order and repetitions included.
struct OpCase {
  const char* Name;
  const char* From;  // "browse", "edit", "insert", "inactive"
  std::function<void(TMemDataSet&)> Op;
  TDataSetState To;
  std::vector<std::string> Events;
  std::vector<std::string> Link;
};

// "browse" needs no branch, as MakeSet already leaves that state; a misspelt name would therefore
// silently test browse too. The edit branch also writes a field, since CheckBrowseMode posts a
// pending edit only when it is modified and cancels it otherwise.
void Prepare(TMemDataSet& d, const std::string& from) {
  if (from == "inactive") d.Close();
  if (from == "edit") {
    d.Edit();
    d.FieldByName("Name")->SetAsString("changed");
  }
  if (from == "insert") d.Insert();
}

TEST(DataSetStates, EachOperationGivesItsStateEventsAndLinkEvents) {
  // The links hear UpdateState as ActiveChanged or EditingChanged, depending on what changed. In
  // "Next in edit posts" the calls of the post are nested in those of Next: the second UpdateData
  // and CheckBrowseMode, then EditingChanged and DataSetChanged, match the "Post edit" row, and
  // the scroll comes only after them. "Edit in edit" expects empty lists because a second Edit
  // does nothing.
  const std::vector<OpCase> cases = {
      {"Open", "inactive", [](TMemDataSet& d) { d.Open(); }, TDataSetState::dsBrowse,
       {"BeforeOpen", "AfterOpen", "AfterScroll"}, {"ActiveChanged"}},
      {"Close", "browse", [](TMemDataSet& d) { d.Close(); }, TDataSetState::dsInactive,
       {"BeforeClose", "AfterClose"}, {"ActiveChanged"}},
      {"Next", "browse", [](TMemDataSet& d) { d.Next(); }, TDataSetState::dsBrowse,
       {"BeforeScroll", "AfterScroll"}, {"CheckBrowseMode", "DataSetScrolled 1"}},
      {"Last", "browse", [](TMemDataSet& d) { d.Last(); }, TDataSetState::dsBrowse,
       {"BeforeScroll", "AfterScroll"}, {"CheckBrowseMode", "DataSetChanged"}},
      {"Edit", "browse", [](TMemDataSet& d) { d.Edit(); }, TDataSetState::dsEdit, {"BeforeEdit", "AfterEdit"},
       {"CheckBrowseMode", "EditingChanged", "RecordChanged"}},
      {"Insert", "browse", [](TMemDataSet& d) { d.Insert(); }, TDataSetState::dsInsert,
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"},
       {"CheckBrowseMode", "EditingChanged", "DataSetChanged"}},
      {"Append", "browse", [](TMemDataSet& d) { d.Append(); }, TDataSetState::dsInsert,
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"},
       {"CheckBrowseMode", "EditingChanged", "DataSetChanged"}},
      {"Delete", "browse", [](TMemDataSet& d) { d.Delete(); }, TDataSetState::dsBrowse,
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}, {"CheckBrowseMode", "DataSetChanged"}},
      {"Post edit", "edit", [](TMemDataSet& d) { d.Post(); }, TDataSetState::dsBrowse,
       {"BeforePost", "AfterPost"}, {"UpdateData", "CheckBrowseMode", "EditingChanged", "DataSetChanged"}},
      {"Cancel edit", "edit", [](TMemDataSet& d) { d.Cancel(); }, TDataSetState::dsBrowse,
       {"BeforeCancel", "AfterCancel"}, {"CheckBrowseMode", "EditingChanged", "DataSetChanged"}},
      {"Next in edit posts", "edit", [](TMemDataSet& d) { d.Next(); }, TDataSetState::dsBrowse,
       {"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"},
       {"CheckBrowseMode", "UpdateData", "UpdateData", "CheckBrowseMode", "EditingChanged", "DataSetChanged",
        "DataSetScrolled 1"}},
      {"Delete in insert cancels", "insert", [](TMemDataSet& d) { d.Delete(); }, TDataSetState::dsBrowse,
       {"BeforeCancel", "AfterCancel"}, {"CheckBrowseMode", "EditingChanged", "DataSetChanged"}},
      {"Edit in edit", "edit", [](TMemDataSet& d) { d.Edit(); }, TDataSetState::dsEdit, {}, {}},
      {"Field write", "edit", [](TMemDataSet& d) { d.FieldByName("Id")->SetAsInteger(7); }, TDataSetState::dsEdit,
       {}, {"RecordChanged Id"}},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = MakeSet(10);
    // Record 5 of 10 has neighbours on both sides, so Next and Last can move and Delete has a next
    // record to make current.
    d->SetRecNo(5);
    TDataSource ds(nullptr);
    ds.SetDataSet(d.get());
    TRecordingLink link;
    link.SetDataSource(&ds);
    Prepare(*d, c.From);
    // Attached only after Prepare, with the link's calls cleared as well, so that the events of
    // linking and of reaching the starting state do not mix with those of Op.
    Recorder rec;
    rec.Attach(*d);
    link.Calls.clear();
    c.Op(*d);
    EXPECT_EQ(d->State(), c.To);
    EXPECT_EQ(rec.Events, c.Events);
    EXPECT_EQ(link.Calls, c.Link);
    link.SetDataSource(nullptr);
  }
}

TEST(DataSetStates, PostInsertsAtTheCursorAndCancelRemovesTheNewRecord) {
  auto d = MakeSet(5);
  d->SetRecNo(3);
  d->Insert();
  d->FieldByName("Id")->SetAsInteger(99);
  d->Post();
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 99);
  // The new record takes position 3 and pushes the old record 3 to 4, so the order is now 1, 2,
  // 99, 3, 4, 5.
  EXPECT_EQ(d->RecNo(), 3);
  EXPECT_EQ(d->RecordCount(), 6);
  d->Append();
  // Append moves to the end before it starts the new record, so cancelling leaves the last record
  // current and not the 99 from which it began.
  d->Cancel();
  EXPECT_EQ(d->RecordCount(), 6);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 5);  // the last record
  d->First();
  d->Delete();
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 2);  // the next record becomes current
  EXPECT_EQ(d->RecordCount(), 5);
}

TEST(DataSetStates, ErrorEventsDecideWithTheirAction) {
  auto d = MakeSet(3);
  int calls = 0;
  d->OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& a) {
    ++calls;
    EXPECT_STREQ(e.what(), "Key violation");
    a = TDataAction::daRetry;
  };
  // The next two posts fail. The handler answers daRetry each time, so the operation runs three
  // times and the handler twice; the loop ends only because the failures run out.
  d->FailPost = 2;
  d->Edit();
  d->FieldByName("Id")->SetAsInteger(50);
  d->Post();  // retried twice, then posted
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(d->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 50);

  d->OnEditError = [](TDataSet*, EDatabaseError&, TDataAction& a) { a = TDataAction::daAbort; };
  d->FailEdit = 1;
  EXPECT_THROW(d->Edit(), EAbort);
  // The failure came before the state changed, so an aborted Edit leaves the dataset browsing.
  EXPECT_EQ(d->State(), TDataSetState::dsBrowse);

  d->OnDeleteError = nullptr;  // no handler: daFail
  d->FailDelete = 1;
  EXPECT_THROW(d->Delete(), EDatabaseError);
  EXPECT_EQ(d->RecordCount(), 3);
}

// A dataset that notes which BLOB fields it was told to let go of.
class TBlobClosingSet : public TMemDataSet {
 public:
  // Names of the fields in the order CloseBlob was called for them; the tests clear it between
  // steps.
  std::vector<std::string> Closed;

 protected:
  void CloseBlob(TField* Field) override { Closed.push_back(Field->FieldName()); }
};

// The BLOB fields a record's edit changed are let go of (and no longer
// marked modified) once the record is posted, cancelled or deleted; a
// failing post keeps them for the edit that goes on.
TEST(DataSetStates, PostCancelAndDeleteLetGoOfChangedBlobs) {
  struct Case {
    const char* Name;
    std::function<void(TBlobClosingSet&)> End;
  };
  const Case cases[] = {
      {"post", [](TBlobClosingSet& d) { d.Post(); }},
      {"cancel", [](TBlobClosingSet& d) { d.Cancel(); }},
      {"delete", [](TBlobClosingSet& d) {
         // The failed post left the dataset editing, and Delete is to start from browse. Cancel
         // already lets go of Memo, so the list is cleared and the field marked by hand to give
         // Delete something of its own to release.
         d.Cancel();
         d.Closed.clear();
         static_cast<TBlobField*>(d.FieldByName("Memo"))->Modified = true;
         d.Delete();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlobClosingSet d;
    d.FieldDefs().Add("Id", ftInteger);
    d.FieldDefs().Add("Memo", ftMemo);
    d.FieldDefs().Add("Blob", ftBlob);
    d.Open();
    d.AppendRecord({TVariant(1), TVariant("uno"), TVariant("x")});
    EXPECT_EQ(d.Closed, (std::vector<std::string>{"Memo", "Blob"}));  // both written by the append
    d.Closed.clear();
    d.First();
    d.Edit();
    d.FieldByName("Memo")->SetAsString("cambiado");
    auto* memo = static_cast<TBlobField*>(d.FieldByName("Memo"));
    EXPECT_TRUE(memo->Modified);
    // One failure only: the first Post throws, and the Post in the "post" case then succeeds on
    // the same edit.
    d.FailPost = 1;
    EXPECT_THROW(d.Post(), EDatabaseError);
    EXPECT_TRUE(memo->Modified);
    EXPECT_TRUE(d.Closed.empty());
    c.End(d);
    // Blob was not written in this edit, so it must not appear, although it has a value.
    EXPECT_EQ(d.Closed, std::vector<std::string>{"Memo"});
    EXPECT_FALSE(memo->Modified);
    // Closes while the derived part with its CloseBlob and Closed still exists, instead of leaving
    // that to a base destructor.
    d.Close();
  }
}

TEST(DataSetStates, RequiredFieldStopsAPost) {
  auto d = MakeSet(2);
  d->FieldByName("Name")->SetRequired(true);
  d->Append();
  d->FieldByName("Id")->SetAsInteger(3);
  try {
    d->Post();
    FAIL() << "posted without a required value";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Field 'Name' must have a value");
  }
  // The failed check leaves the new record open with the Id already entered, so filling in Name
  // and posting again is enough.
  EXPECT_EQ(d->State(), TDataSetState::dsInsert);
  d->FieldByName("Name")->SetAsString("ok");
  d->Post();
  EXPECT_EQ(d->RecordCount(), 3);
}

TEST(DataSetStates, WritingInBrowseStateAndOnReadOnlyFieldsIsRefused) {
  auto d = MakeSet(2);
  EXPECT_THROW(d->FieldByName("Id")->SetAsInteger(1), EDatabaseError);
  d->FieldByName("Id")->SetReadOnly(true);
  // Editing makes the state allow writes, so the refusal below can come only from the read-only
  // flag.
  d->Edit();
  try {
    d->FieldByName("Id")->SetAsInteger(1);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Field 'Id' cannot be modified");
  }
  // The two searches differ on an unknown name: FieldByName throws, FindField answers nullptr.
  EXPECT_THROW(d->FieldByName("Nope"), EDatabaseError);
  EXPECT_EQ(d->FindField("Nope"), nullptr);
}

TEST(DataSetControls, NestedDisableControlsHoldEventsUntilTheLastEnable) {
  auto d = MakeSet(10);
  TDataSource ds(nullptr);
  ds.SetDataSet(d.get());
  TRecordingLink link;
  link.SetDataSource(&ds);
  link.Calls.clear();
  d->DisableControls();
  d->DisableControls();
  d->Next();
  d->Edit();
  // The state is again the one in force when the controls were disabled, so the last
  // EnableControls has no state change to report and sends only DataSetChanged.
  d->Cancel();
  d->EnableControls();
  EXPECT_TRUE(link.Calls.empty());
  EXPECT_TRUE(d->ControlsDisabled());
  d->EnableControls();
  EXPECT_EQ(link.Calls, (std::vector<std::string>{"DataSetChanged"}));
  EXPECT_FALSE(d->ControlsDisabled());
  // A state change while disabled gives UpdateState first.
  link.Calls.clear();
  d->DisableControls();
  d->Edit();
  d->EnableControls();
  EXPECT_EQ(link.Calls, (std::vector<std::string>{"EditingChanged", "DataSetChanged"}));
  link.SetDataSource(nullptr);
}

TEST(DataSetFields, CalculatedAndLookupFieldsCompute) {
  // Declared before d, so it outlives the dataset whose lookup field points at it.
  TMemDataSet names;
  names.FieldDefs().Add("Code", ftInteger);
  names.FieldDefs().Add("Text", ftString, 30);
  names.Open();
  names.AppendRecord({TVariant(1), TVariant("Uno")});
  names.AppendRecord({TVariant(2), TVariant("Dos")});

  TMemDataSet d;
  d.FieldDefs().Add("Id", ftInteger);
  d.FieldDefs().Add("Code", ftInteger);
  // The fields are made by hand before opening and owned by d, which frees them. Only Id and Code
  // have definitions; Twice and CodeText hold no stored data.
  auto* id = new TIntegerField(&d);
  id->SetFieldName("Id");
  id->SetDataSet(&d);
  auto* code = new TIntegerField(&d);
  code->SetFieldName("Code");
  code->SetDataSet(&d);
  auto* twice = new TIntegerField(&d);
  twice->SetFieldName("Twice");
  twice->SetFieldKind(TFieldKind::fkCalculated);
  twice->SetDataSet(&d);
  auto* text = new TStringField(&d);
  text->SetFieldName("CodeText");
  text->SetSize(30);
  text->SetFieldKind(TFieldKind::fkLookup);
  text->SetLookupDataSet(&names);
  // The value of Code in d is searched in Code of names, and Text of the record found becomes the
  // value: Code 2 gives "Dos".
  text->KeyFields = "Code";
  text->LookupKeyFields = "Code";
  text->LookupResultField = "Text";
  text->SetDataSet(&d);
  // Runs in the temporary dsCalcFields state, which lets it write Twice although the dataset is
  // only browsing.
  d.OnCalcFields = [](TDataSet* ds) {
    ds->FieldByName("Twice")->SetAsInteger(ds->FieldByName("Id")->AsInteger() * 2);
  };
  d.Open();
  // Values go to the fields in order, so they fill Id and Code; the two computed fields get none.
  d.AppendRecord({TVariant(5), TVariant(2)});
  d.AppendRecord({TVariant(7), TVariant(1)});
  d.First();
  EXPECT_EQ(twice->AsInteger(), 10);
  EXPECT_EQ(text->AsString(), "Dos");
  d.Next();
  EXPECT_EQ(twice->AsInteger(), 14);
  EXPECT_EQ(text->AsString(), "Uno");
  // Recomputed while editing.
  d.Edit();
  code->SetAsInteger(2);
  id->SetAsInteger(8);
  EXPECT_EQ(twice->AsInteger(), 16);
  EXPECT_EQ(text->AsString(), "Dos");
  d.Cancel();
  // Cancel brings back Code 1, and the lookup value follows it without a further call.
  EXPECT_EQ(text->AsString(), "Uno");
  EXPECT_TRUE(names.Lookup("Code", TVariant(3), "Text").IsNull());
}

TEST(DataSetLinks, MasterDetailFollowsTheMaster) {
  TMemDataSet master;
  master.FieldDefs().Add("Id", ftInteger);
  master.Open();
  for (int i = 1; i <= 3; ++i) master.AppendRecord({TVariant(i)});
  TDataSource ms(nullptr);
  ms.SetDataSet(&master);

  TMemDataSet detail;
  detail.FieldDefs().Add("Line", ftInteger);
  detail.FieldDefs().Add("Owner", ftInteger);
  detail.Open();
  for (int i = 1; i <= 9; ++i) detail.AppendRecord({TVariant(i), TVariant((i - 1) % 3 + 1)});
  detail.DetailFields = "Owner";
  detail.SetMasterFields("Id");
  detail.SetMasterSource(&ms);

  master.First();
  EXPECT_EQ(detail.RecordCount(), 3);
  EXPECT_EQ(detail.FieldByName("Line")->AsInteger(), 1);
  master.Next();
  EXPECT_EQ(detail.FieldByName("Owner")->AsInteger(), 2);
  EXPECT_EQ(detail.FieldByName("Line")->AsInteger(), 2);
  detail.Last();
  EXPECT_EQ(detail.FieldByName("Line")->AsInteger(), 8);

  // While the master's controls are disabled the detail does not follow.
  master.DisableControls();
  master.Next();
  EXPECT_EQ(detail.FieldByName("Owner")->AsInteger(), 2);
  master.EnableControls();
  EXPECT_EQ(detail.FieldByName("Owner")->AsInteger(), 3);

  // A cycle is refused.
  TDataSource dsd(nullptr);
  dsd.SetDataSet(&detail);
  TMemDataSet other;
  // detail already follows ms, so making it the dataset of ms would let it be its own master.
  EXPECT_THROW(ms.SetDataSet(&detail), EDatabaseError);
  TMasterDataLink back(&master);
  try {
    // The same cycle one step longer: master would follow dsd, whose dataset detail already
    // follows master.
    back.SetDataSource(&dsd);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Circular data links are not allowed"), std::string::npos);
  }

  // The master closing disables the range.
  master.Close();
  EXPECT_EQ(detail.RecordCount(), 9);
  detail.SetMasterSource(nullptr);
}

TEST(DataSetSearch, LocateBookmarksAndFind) {
  auto d = MakeSet(10);
  EXPECT_TRUE(d->Locate("Name", TVariant("r7"), loCaseInsensitive));
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 7);
  // Without loCaseInsensitive "r7" does not match "R7", and a failed search leaves the current
  // record where it was.
  EXPECT_FALSE(d->Locate("Name", TVariant("r7"), 0));
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 7);
  const TBookmark b = d->GetBookmark();
  d->First();
  EXPECT_TRUE(d->BookmarkValid(b));
  d->GotoBookmark(b);
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 7);
  // A bookmark sorts before a null one, whichever side the null is on.
  EXPECT_EQ(d->CompareBookmarks(&b, nullptr), -1);
  EXPECT_EQ(d->CompareBookmarks(nullptr, &b), 1);
  EXPECT_EQ(d->Lookup("Id", TVariant(3), "Name").AsString(), "R3");
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 7);  // Lookup does not move

  d->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Id")->AsInteger() % 4 == 0; });
  // FindNext goes by the filter even while Filtered is off: from 7 the next Id divisible by 4 is
  // 8, and all 10 records stay visible.
  EXPECT_TRUE(d->FindNext());
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 8);
  EXPECT_FALSE(d->Filtered());
  EXPECT_EQ(d->RecordCount(), 10);
  d->SetFiltered(true);
  EXPECT_EQ(d->RecordCount(), 2);
  // Switching the filter on leaves 4 and 8 and moves to the first of them, although 8 was current.
  EXPECT_EQ(d->FieldByName("Id")->AsInteger(), 4);
}

TEST(DataSetComponents, LoadingScopeOpensInLoaded) {
  TComponent module(nullptr);
  TMemDataSet* d;
  {
    TLoadingScope scope;
    d = new TMemDataSet(&module);
    d->SetName("Tabla");
    d->FieldDefs().Add("Id", ftInteger);
    // During loading the request is only remembered; the end of the scope leads to Loaded, which
    // opens the dataset.
    d->SetActive(true);
    EXPECT_FALSE(d->Active());
    EXPECT_TRUE(d->IsLoading());
  }
  EXPECT_TRUE(d->Active());
  // Component names are found regardless of case.
  EXPECT_EQ(module.FindComponent("tabla"), d);
  // Default fields belong to the dataset and go with it.
  EXPECT_EQ(d->Fields().Count(), 1);
  delete d;
  EXPECT_EQ(module.ComponentCount(), 0);
}

// Counts the removals it is told of into Told.
class TRemovalCounter : public TComponent {
 public:
  // Keeps a reference to the caller's counter, which must outlive this component.
  TRemovalCounter(TComponent* AOwner, int& Told) : TComponent(AOwner), FTold(Told) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) ++FTold;
  }

 private:
  int& FTold;
};

TEST(DataSetComponents, AFreedOwnerTellsOnlyTheLinksOfEachComponentItFrees) {
  // A data source and its dataset freed with their owner, in both orders:
  // the one left never reaches the other once it is gone (ASan would say).
  for (bool sourceFirst : {true, false}) {
    auto module = std::make_unique<TComponent>(nullptr);
    TDataSource* source = sourceFirst ? new TDataSource(module.get()) : nullptr;
    auto* set = new TMemDataSet(module.get());
    // Components are freed last made first, so this order frees the source before the dataset, and
    // the other order the dataset before the source.
    if (!sourceFirst) source = new TDataSource(module.get());
    set->FieldDefs().Add("Id", ftInteger);
    source->SetDataSet(set);
    set->SetActive(true);
    module.reset();
  }
  // Freed one by one, every other component of the owner hears of each;
  // freed with the owner, a component nothing points at goes untold, so
  // that an owner of n components is freed in O(n), not O(n^2).
  constexpr int n = 300;
  for (bool withOwner : {false, true}) {
    int told = 0;
    auto module = std::make_unique<TComponent>(nullptr);
    new TRemovalCounter(module.get(), told);  // the first made, the last freed
    for (int i = 0; i < n; ++i) new TComponent(module.get());
    if (withOwner)
      module.reset();
    else
      while (module->ComponentCount() > 1) delete module->Components(module->ComponentCount() - 1);
    // Deleting from the end leaves the counter, at index 0, alive to hear of each of the 300
    // removals.
    EXPECT_EQ(told, withOwner ? 0 : n) << withOwner;
  }
}

TEST(DataSetStateValues, OldNewAndEditedValuesDuringAnEdit) {
  auto d = MakeSet(3);
  d->Next();
  TField* name = d->FieldByName("Name");
  d->Edit();
  name->SetAsString("Cambiado");
  EXPECT_EQ(name->OldValue(), TVariant("R2"));
  EXPECT_EQ(name->NewValue(), TVariant("Cambiado"));
  // Writes the value being edited through a temporary dsNewValue state; the check of State below
  // shows that dsEdit is in force again.
  name->SetNewValue(TVariant("Otra vez"));
  EXPECT_EQ(name->AsString(), "Otra vez");
  EXPECT_EQ(d->State(), TDataSetState::dsEdit);
  // The old record is not written.
  EXPECT_THROW(d->SetStateFieldValue(TDataSetState::dsOldValue, name, TVariant("x")), EDatabaseError);
  EXPECT_EQ(name->OldValue(), TVariant("R2"));
  // The state is restored even when the write throws.
  EXPECT_EQ(d->State(), TDataSetState::dsEdit);
  d->Post();
  EXPECT_EQ(name->AsString(), "Otra vez");
}

}  // namespace
}  // namespace tarvel::data::test
