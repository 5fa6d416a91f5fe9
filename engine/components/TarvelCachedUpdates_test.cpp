// Cached updates of the cursor datasets (held, applied, cancelled; the view
// set aside meanwhile; the error handler's answers), the update object link
// and the provider operations.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelRecordDataSet.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/components/ComponentKind_testutil.h"
#include "platform/data/DBError.h"
#include "platform/data/DataLinks.h"
#include "platform/data/Params.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using data::TUpdateAction;
using data::TVariant;

using testutil::MessageOf;

// A session "S" and a database "Datos" with:
//   "Art": Number (primary key), Name, index "I1" on Name; 10 Diez,
//          20 Veinte, 30 Treinta, 40 Cuarenta.
//   "Lin": Number, Linea (primary key on both), Texto; two lines for 10,
//          one for 20.
class CachedUpdatesTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  // Each test starts from the same records on a fresh engine, once per session kind. One Execute
  // takes the whole script, and "Art" is opened only after it has run, so art sees the index and
  // all four records.
  void SetUp() override {
    kind = testing::TKindComponents::OnFreshClientEngine(GetParam());
    database = &kind->Database();
    database->Execute("CREATE TABLE Art (Number INTEGER, Name VARCHAR(20), PRIMARY KEY (Number));"
                      "CREATE INDEX I1 ON Art (Name);"
                      "INSERT INTO Art VALUES (10, 'Diez'); INSERT INTO Art VALUES (20, 'Veinte');"
                      "INSERT INTO Art VALUES (30, 'Treinta'); INSERT INTO Art VALUES (40, 'Cuarenta');"
                      "CREATE TABLE Lin (Number INTEGER, Linea INTEGER, Texto VARCHAR(20), PRIMARY KEY (Number, Linea));"
                      "INSERT INTO Lin VALUES (10, 1, 'a'); INSERT INTO Lin VALUES (10, 2, 'b');"
                      "INSERT INTO Lin VALUES (20, 1, 'c')");
    art = Open("Art");
  }
  // The tables go first, while the session and database they were opened through still exist; then
  // the components, and the engine instance last. After the clear, art and every pointer Open
  // returned are dangling.
  void TearDown() override {
    tables.clear();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  // The returned pointer stays owned by the tables vector. It remains valid when later calls make
  // the vector grow, because the elements are unique_ptrs and the components themselves do not
  // move. The newest table is at the back, which is what the pop_back calls in the tests rely on.
  TTarvelTable* Open(const std::string& Name) {
    tables.push_back(std::make_unique<TTarvelTable>(nullptr));
    TTarvelTable* t = tables.back().get();
    t->SetSessionName("S");
    t->SetDatabaseName("Datos");
    t->SetTableName(Name);
    t->Open();
    return t;
  }
  // "number:name" of every record the table shows, in its order.
  static std::vector<std::string> Rows(TTarvelTable* Table) {
    // Walks the table with its own position, so the table is left at its end afterwards; a test
    // that goes on with a certain record has to locate it again. It shows what the component sees,
    // including changes still held in its copy and any filter or range in force.
    std::vector<std::string> rows;
    for (Table->First(); !Table->Eof(); Table->Next())
      rows.push_back(Table->Fields()[0]->AsString() + ":" + Table->Fields()[1]->AsString());
    return rows;
  }
  // The records as the table has them (another component).
  std::vector<std::string> Stored() {
    // A component opened just for this call has no copy, filter or range of its own, so it tells
    // what really reached the table. Comparing it with Rows(art) separates held changes from
    // applied ones.
    TTarvelTable other(nullptr);
    other.SetSessionName("S");
    other.SetDatabaseName("Datos");
    other.SetTableName("Art");
    other.Open();
    return Rows(&other);
  }
  // Finds the record by number and posts the new name; on a caching table the post goes to the
  // copy. A failed ASSERT here returns from this helper only, so the calling test carries on with
  // the name unchanged.
  void SetName(TTarvelTable* Table, int Number, const std::string& Name) {
    ASSERT_TRUE(Table->Locate("Number", TVariant::FromInt(Number), 0));
    Table->Edit();
    Table->FieldByName("Name")->SetAsString(Name);
    Table->Post();
  }
  // Appending says nothing about where the record shows up: the order is that of the key, so a 5
  // added after 40 comes out first in Rows.
  void Add(TTarvelTable* Table, int Number, const std::string& Name) {
    Table->Append();
    Table->FieldByName("Number")->SetAsInteger(Number);
    Table->FieldByName("Name")->SetAsString(Name);
    Table->Post();
  }

  std::unique_ptr<testing::TKindComponents> kind;
  TTarvelDatabase* database = nullptr;  // owned by the session
  // Owns every table that Open made, art being the first. A test may pop the back entry to destroy
  // its latest table, but must leave the front one alone.
  std::vector<std::unique_ptr<TTarvelTable>> tables;
  TTarvelTable* art = nullptr;
  // Has to match the inserts in SetUp, in key order. Tests that run several rounds put the table
  // back to this before the next one.
  const std::vector<std::string> original{"10:Diez", "20:Veinte", "30:Treinta", "40:Cuarenta"};
};

INSTANTIATE_TEST_SUITE_P(Kinds, CachedUpdatesTest, testing::kBothSessionKinds, testing::SessionKindName);

TEST_P(CachedUpdatesTest, BeginNeedsAnOpenDataSetAndHappensOnce) {
  TTarvelTable closed(nullptr);
  EXPECT_EQ(MessageOf([&] { closed.BeginCachedUpdates(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_FALSE(closed.CachingUpdates());
  // The table's own cursor, remembered to show that caching puts another cursor in its place and
  // that cancelling brings back this same one rather than opening a new one.
  TDataCursor* own = art->Handle();
  art->BeginCachedUpdates();
  EXPECT_TRUE(art->CachingUpdates());
  TDataCursor* cache = art->Handle();
  EXPECT_NE(cache, own);
  SetName(art, 20, "Cambiado");
  art->BeginCachedUpdates();  // nothing: the change stays
  EXPECT_EQ(art->Handle(), cache);
  EXPECT_EQ(Rows(art)[1], "20:Cambiado");
  art->CancelCachedUpdates();
  EXPECT_EQ(art->Handle(), own);
  art->CancelCachedUpdates();  // not caching: nothing
  // With caching already over, applying does nothing either: no error, and the records stay as
  // they were.
  art->ApplyCachedUpdates();
  EXPECT_EQ(Rows(art), original);
}

TEST_P(CachedUpdatesTest, ChangesAreHeldUntilAppliedAndDroppedByCancel) {
  // The applying round comes first and changes the table, so it has to undo its work; the
  // cancelling round then starts from the original four records as well.
  for (bool apply : {true, false}) {
    SCOPED_TRACE(apply);
    art->BeginCachedUpdates();
    SetName(art, 20, "VEINTE");
    Add(art, 50, "Cincuenta");
    ASSERT_TRUE(art->Locate("Number", TVariant::FromInt(10), 0));
    art->Delete();
    // From 10, 20, 30, 40: record 20 is renamed, 50 is added and 10 deleted, which leaves 20, 30,
    // 40, 50. The same list serves for the copy before the apply and for the table after it.
    const std::vector<std::string> cached{"20:VEINTE", "30:Treinta", "40:Cuarenta", "50:Cincuenta"};
    EXPECT_EQ(Rows(art), cached);
    EXPECT_EQ(Stored(), original);  // nothing reached the table yet
    if (apply) {
      art->ApplyCachedUpdates();
      EXPECT_EQ(Stored(), cached);
      EXPECT_EQ(Rows(art), cached);
      // Back as it was for the next round.
      SetName(art, 20, "Veinte");
      ASSERT_TRUE(art->Locate("Number", TVariant::FromInt(50), 0));
      art->Delete();
      Add(art, 10, "Diez");
    } else {
      art->CancelCachedUpdates();
      EXPECT_EQ(Rows(art), original);
    }
    EXPECT_FALSE(art->CachingUpdates());
    EXPECT_EQ(Stored(), original);
  }
}

TEST_P(CachedUpdatesTest, CancelShowsWhatOthersWroteMeanwhile) {
  art->BeginCachedUpdates();
  TTarvelTable* other = Open("Art");
  SetName(other, 30, "Otro");
  // Both writes come after the copy was made: "Otro" goes straight to the table, "Mio" only to
  // art's copy. Cancelling therefore loses "Mio" and brings "Otro" into sight.
  SetName(art, 20, "Mio");
  EXPECT_EQ(Rows(art)[2], "30:Treinta");  // the copy does not follow the table
  art->CancelCachedUpdates();
  EXPECT_EQ(Rows(art), (std::vector<std::string>{"10:Diez", "20:Veinte", "30:Otro", "40:Cuarenta"}));
}

// Filters, ranges and the handler filter set before caching are out of
// force while caching (the copy holds the records they let through, and a
// record added outside them stays in sight), and back in force after
// Apply or Cancel.
TEST_P(CachedUpdatesTest, TheViewIsSetAsideWhileCaching) {
  struct Case {
    const char* Name;
    std::function<void()> Set;
  };
  // Three ways to the same view: "above 15" as text, the same test as a handler, and the range 20
  // to 40 each leave out record 10 alone. One expected list can then serve every case.
  const Case cases[] = {
      {"filter text", [&] {
         art->SetFilterText("Number > 15");
         art->SetFiltered(true);
       }},
      {"filter handler", [&] {
         art->SetOnFilterRecord([](data::TDataSet* D, bool& Accept) {
           Accept = D->FieldByName("Number")->AsInteger() > 15;
         });
         art->SetFiltered(true);
       }},
      {"range", [&] { art->SetRange({TVariant::FromInt(20)}, {TVariant::FromInt(40)}); }},
  };
  const std::vector<std::string> restricted{"20:Veinte", "30:Treinta", "40:Cuarenta"};
  for (const Case& c : cases) {
    for (bool apply : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (apply ? " apply" : " cancel"));
      // Set anew in each round, because the end of the round switches every kind of restriction
      // off.
      c.Set();
      // Taken from the dataset rather than written into the case, since the cases differ: only the
      // first has a filter text, and the range leaves Filtered as it was.
      const std::string text = art->Filter();
      const bool filtered = art->Filtered();
      EXPECT_EQ(Rows(art), restricted);
      art->BeginCachedUpdates();
      EXPECT_FALSE(art->Filtered());
      EXPECT_EQ(art->Filter(), "");
      EXPECT_FALSE(art->Ranged());
      // Number 5 lies outside all three restrictions. While caching it is in sight; once the view
      // is back in force it is hidden, even when it was applied.
      Add(art, 5, "Cinco");
      EXPECT_EQ(Rows(art), (std::vector<std::string>{"5:Cinco", "20:Veinte", "30:Treinta", "40:Cuarenta"}));
      if (apply)
        art->ApplyCachedUpdates();
      else
        art->CancelCachedUpdates();
      EXPECT_EQ(Rows(art), restricted);
      EXPECT_EQ(art->Filter(), text);
      EXPECT_EQ(art->Filtered(), filtered);
      // Counted through a component without the view: after an apply the hidden record 5 is in the
      // table, making five; after a cancel there are still four.
      EXPECT_EQ(Stored().size(), apply ? 5u : 4u);
      // Switching the view off still works.
      art->SetFiltered(false);
      art->SetOnFilterRecord(nullptr);
      art->SetFilterText("");
      art->CancelRange();
      if (apply) {
        // With the view off the applied record shows, first by its key, so First and Delete remove
        // exactly that one and the next round starts with four.
        EXPECT_EQ(Rows(art)[0], "5:Cinco");
        art->First();
        art->Delete();
      }
      EXPECT_EQ(Rows(art), original);
    }
  }
}

TEST_P(CachedUpdatesTest, TheMasterLinkIsSetAsideWhileCaching) {
  TTarvelTable* lin = Open("Lin");
  data::TDataSource source(nullptr);
  source.SetDataSet(art);
  lin->SetMasterSource(&source);
  lin->SetMasterFields("Number");
  art->First();
  EXPECT_EQ(lin->RecordCount(), 2);
  for (bool apply : {true, false}) {
    SCOPED_TRACE(apply);
    lin->BeginCachedUpdates();
    EXPECT_EQ(lin->RecordCount(), 2);  // the copy of the lines of 10
    EXPECT_EQ(lin->MasterSource(), nullptr);
    EXPECT_FALSE(lin->Ranged());
    // The master moves from 10 to 20 while the detail still shows the two lines of 10. Once
    // caching ends the link is back and the detail shows the single line of 20.
    art->Next();  // the detail does not follow meanwhile
    EXPECT_EQ(lin->RecordCount(), 2);
    if (apply)
      lin->ApplyCachedUpdates();
    else
      lin->CancelCachedUpdates();
    EXPECT_EQ(lin->MasterSource(), &source);
    EXPECT_EQ(lin->MasterFields(), "Number");
    EXPECT_EQ(lin->RecordCount(), 1);  // the master's record now: 20
    // Puts the master on 10 again, which shows that the detail follows once more and gives the
    // second round the same start.
    art->First();
    EXPECT_EQ(lin->RecordCount(), 2);
  }
  // The data source is local to this test while lin lives until TearDown, so the link is cut
  // before the source goes.
  lin->SetMasterSource(nullptr);
}

TEST_P(CachedUpdatesTest, RefreshRebuildsTheCopyFromTheTable) {
  art->SetFilterText("Number < 35");
  art->SetFiltered(true);
  art->BeginCachedUpdates();
  // This change is held only in the copy, and the refresh below drops it: 20 is "Veinte" again,
  // while "Otro", written to the table itself, appears. Caching goes on, and the filter under 35
  // still decides what is copied, so 40 stays out.
  SetName(art, 20, "Mio");
  TTarvelTable* other = Open("Art");
  SetName(other, 30, "Otro");
  art->Refresh();  // the copy again of what the table's view lets through
  EXPECT_TRUE(art->CachingUpdates());
  EXPECT_EQ(Rows(art), (std::vector<std::string>{"10:Diez", "20:Veinte", "30:Otro"}));
  art->Close();  // ends caching; the filter settings are the dataset's again
  EXPECT_FALSE(art->CachingUpdates());
  EXPECT_TRUE(art->Filtered());
  EXPECT_EQ(art->Filter(), "Number < 35");
  // Opening again reads the table itself: "Mio" is not there, so closing while caching applied
  // nothing.
  art->Open();
  EXPECT_EQ(Rows(art), (std::vector<std::string>{"10:Diez", "20:Veinte", "30:Otro"}));
}

// The table's information comes from the table itself, not from the copy.
TEST_P(CachedUpdatesTest, TableInformationWhileCachingIsTheTables) {
  database->Execute("CREATE TABLE Sec (a INTEGER, PRIMARY KEY (a) ENCRYPTED WITH 'clave')");
  kind->Session().AddPassword("clave");
  TTarvelTable* sec = Open("Sec");
  sec->BeginCachedUpdates();
  EXPECT_TRUE(sec->Encrypted());
  EXPECT_EQ(sec->Password(), "clave");
  sec->CancelCachedUpdates();
}

// Needs no session, as the mapping is a static function. Skip and applied give the same response,
// 3, so the engine cannot tell them apart; the cases of the next test agree, with the same outcome
// for both.
TEST(UpdateActionToResponse, AnswersTheEngine) {
  const std::pair<TUpdateAction, int> cases[] = {{TUpdateAction::uaFail, 0},
                                                 {TUpdateAction::uaAbort, 1},
                                                 {TUpdateAction::uaRetry, 2},
                                                 {TUpdateAction::uaSkip, 3},
                                                 {TUpdateAction::uaApplied, 3}};
  for (auto [action, response] : cases)
    EXPECT_EQ(TTarvelDataSet::UpdateActionToResponse(action), response) << static_cast<int>(action);
}

// A record changed by another user while it was cached fails on apply
// (8708); the handler decides.
TEST_P(CachedUpdatesTest, TheErrorHandlerDecidesAboutAFailingRecord) {
  // The number of Answers is also the number of calls expected for the one failing record.
  struct Case {
    std::vector<TUpdateAction> Answers;  // per call
    const char* Raised;                  // "" none, "abort", "engine"
    const char* Name20;                  // record 20 afterwards
    const char* Name40;                  // record 40 (applied after 20) afterwards
  };
  // Record 20 keeps the other user's name in every case, since no answer forces the change
  // through. A bare retry meets the same conflict and asks again, hence its second answer. After
  // skip or applied the apply goes on to record 40; abort and fail stop before it.
  const Case cases[] = {
      {{TUpdateAction::uaSkip}, "", "Otro", "C40"},
      {{TUpdateAction::uaApplied}, "", "Otro", "C40"},
      {{TUpdateAction::uaRetry, TUpdateAction::uaSkip}, "", "Otro", "C40"},
      {{TUpdateAction::uaAbort}, "abort", "Otro", "Cuarenta"},
      {{TUpdateAction::uaFail}, "engine", "Otro", "Cuarenta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Answers[0]));
    std::vector<std::string> seen;
    std::vector<TUpdateType> types;
    std::size_t call = 0;
    // Set anew in each round, because it refers to variables that live only for that round.
    art->OnCachedUpdateError = [&](TTarvelDataSet* Sender, TTarvelRecord& Record, const std::exception& E,
                                   TUpdateType Type, TUpdateAction& Action) {
      EXPECT_EQ(Sender, art);
      // The answer is preset to fail, so a handler that leaves it alone lets the error end the
      // apply.
      EXPECT_EQ(Action, TUpdateAction::uaFail);
      // A server's question carries the error's texts, not its code.
      auto* engine = dynamic_cast<const ETarvelEngineError*>(&E);
      EXPECT_EQ(engine == nullptr ? 0 : engine->ErrorCode, kind->IsRemote() ? 11284 : 8708);
      seen.push_back(Record.GetFieldValue("Name").AsString());
      types.push_back(Type);
      // Answers are taken in turn and the last one repeats: with retry and skip, call 0 gets retry
      // and calls 1, 2 and so on get skip. Without the limit an unexpected extra call would read
      // past the end of the vector.
      Action = c.Answers[std::min(call++, c.Answers.size() - 1)];
    };
    art->BeginCachedUpdates();
    SetName(art, 20, "C20");
    SetName(art, 40, "C40");
    TTarvelTable* other = Open("Art");
    SetName(other, 20, "Otro");
    std::string raised;
    try {
      art->ApplyCachedUpdates();
    } catch (const tarvel::EAbort&) {
      raised = "abort";
    } catch (const ETarvelEngineError& e) {
      // The error that leaves the apply has code 8708 for both session kinds, unlike the one the
      // handler is shown.
      raised = e.ErrorCode == 8708 ? "engine" : "other engine error";
    }
    EXPECT_EQ(raised, c.Raised);
    // Caching ends however the apply went, also when it raised.
    EXPECT_FALSE(art->CachingUpdates());
    EXPECT_EQ(seen, std::vector<std::string>(c.Answers.size(), "C20"));
    EXPECT_EQ(types, std::vector<TUpdateType>(c.Answers.size(), TUpdateType::utUpdate));
    const std::vector<std::string> rows = Stored();
    EXPECT_EQ(rows[1], std::string("20:") + c.Name20);
    EXPECT_EQ(rows[3], std::string("40:") + c.Name40);
    // Back as it was.
    SetName(art, 20, "Veinte");
    SetName(art, 40, "Cuarenta");
    // Destroys the second table of this round, leaving art alone in the vector.
    tables.pop_back();
  }
}

// The handler changes the record and has it tried again: an insert that
// met a key another user took goes in under another key.
TEST_P(CachedUpdatesTest, TheHandlerCanMendTheRecordAndRetry) {
  // A server asks about a failing record with a copy of it and takes back
  // only the answer: a remote handler's changes stay on the client.
  if (kind->IsRemote()) GTEST_SKIP() << "a server takes back only the handler's answer";
  int calls = 0;
  // Mends the key and answers retry whatever happens, so the apply ends only because 55 is free; a
  // key that was taken would bring the same question again.
  art->OnCachedUpdateError = [&](TTarvelDataSet*, TTarvelRecord& Record, const std::exception&, TUpdateType Type,
                                 TUpdateAction& Action) {
    ++calls;
    EXPECT_EQ(Type, TUpdateType::utInsert);
    Record.SetFieldValue("Number", TVariant::FromInt(55));
    Action = TUpdateAction::uaRetry;
  };
  art->BeginCachedUpdates();
  Add(art, 50, "Mio");
  // Goes straight to the table and takes key 50 first, so the insert held in art's copy fails when
  // applied.
  Add(Open("Art"), 50, "Otro");
  art->ApplyCachedUpdates();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"10:Diez", "20:Veinte", "30:Treinta", "40:Cuarenta", "50:Otro",
                                                "55:Mio"}));
}

TEST_P(CachedUpdatesTest, WithoutAHandlerAFailingRecordEndsTheApplyWithItsError) {
  art->BeginCachedUpdates();
  SetName(art, 20, "C20");
  SetName(Open("Art"), 20, "Otro");
  // Without a handler the outcome is that of the answer uaFail: the engine error reaches the
  // caller, caching is over and art shows the table's own records again.
  try {
    art->ApplyCachedUpdates();
    ADD_FAILURE() << "applied";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, 8708);
  }
  EXPECT_FALSE(art->CachingUpdates());
  EXPECT_EQ(Rows(art)[1], "20:Otro");
}

// ---- update object

class TTestUpdateObject : public TTarvelDataSetUpdateObject {
 public:
  TTestUpdateObject() : TTarvelDataSetUpdateObject(nullptr) {}
  data::TDataSet* GetDataSet() const override { return FDataSet; }
  // Only stores the pointer. The linking and unlinking the test checks is done by the dataset's
  // SetUpdateObject, which calls this one.
  void SetDataSet(data::TDataSet* Value) override { FDataSet = Value; }
  void ApplyUpdate(data::TUpdateKind) override {}

 private:
  // The dataset served, not owned; it must be reset when that dataset is destroyed, as the end of
  // the test checks.
  data::TDataSet* FDataSet = nullptr;
};

TEST_P(CachedUpdatesTest, AnUpdateObjectServesOneDataSet) {
  TTestUpdateObject first, second;
  TTarvelTable* other = Open("Art");
  art->SetUpdateObject(&first);
  EXPECT_EQ(first.GetDataSet(), art);
  other->SetUpdateObject(&first);  // taken away from art
  EXPECT_EQ(art->UpdateObject(), nullptr);
  EXPECT_EQ(first.GetDataSet(), other);
  other->SetUpdateObject(&second);
  // Giving the dataset another object releases the former one, so no object goes on pointing at a
  // dataset that no longer uses it.
  EXPECT_EQ(first.GetDataSet(), nullptr);
  EXPECT_EQ(second.GetDataSet(), other);
  // An object that serves another dataset by now is left alone.
  art->SetUpdateObject(&first);
  // Changed behind art's back: art still holds the object, but the object no longer names art.
  first.SetDataSet(nullptr);
  art->SetUpdateObject(nullptr);
  EXPECT_EQ(first.GetDataSet(), nullptr);
  tables.pop_back();  // destroying the dataset lets its object go
  EXPECT_EQ(second.GetDataSet(), nullptr);
}

// ---- provider operations

TEST_P(CachedUpdatesTest, UpdateExceptionsCarryTheEngineCode) {
  std::exception_ptr engineError;
  try {
    art->Locate("Number", TVariant::FromInt(10), 0);
    art->Edit();
    Open("Art")->Locate("Number", TVariant::FromInt(10), 0);
    // The same record is already being edited through art, so this second edit is expected to
    // raise; the ASSERT below checks that it did.
    tables.back()->Edit();
  } catch (...) {
    engineError = std::current_exception();
  }
  art->Cancel();
  ASSERT_TRUE(engineError);
  // The dataset's own edit error wraps the engine's; raise an engine error directly.
  try {
    RaiseEngineError(8708);
  } catch (...) {
    engineError = std::current_exception();
  }
  // Stands for the error before this one: its code 77 has to come back as PreviousError of the new
  // error.
  data::EUpdateError previous("antes", "", 77, 0, nullptr);
  auto error = art->PSGetUpdateException(engineError, &previous);
  EXPECT_EQ(error->ErrorCode, 8708);
  EXPECT_EQ(error->PreviousError, 77);
  EXPECT_EQ(error->Context, "");
  EXPECT_NE(std::string(error->what()).find("8708"), std::string::npos);
  // The original exception is kept whole and can be raised again with its own type.
  EXPECT_THROW(std::rethrow_exception(error->OriginalException), ETarvelEngineError);

  // An exception from outside the engine has no engine code, so ErrorCode is 0, and its text is
  // taken as it is; with no earlier error PreviousError is 0 too.
  auto plain = art->PSGetUpdateException(std::make_exception_ptr(std::runtime_error("otra")), nullptr);
  EXPECT_EQ(plain->ErrorCode, 0);
  EXPECT_EQ(plain->PreviousError, 0);
  EXPECT_STREQ(plain->what(), "otra");
  EXPECT_THROW(std::rethrow_exception(plain->OriginalException), std::runtime_error);
}

TEST_P(CachedUpdatesTest, UpdateRecordAsksTheHandler) {
  // With no handler set nobody has applied the record, so the answer is false. With one, uaApplied
  // gives true and uaSkip gives false.
  EXPECT_FALSE(art->PSUpdateRecord(data::TUpdateKind::ukModify, art));
  std::vector<data::TUpdateKind> kinds;
  TUpdateAction answer = TUpdateAction::uaApplied;
  art->OnUpdateRecord = [&](data::TDataSet* Delta, data::TUpdateKind Kind, TUpdateAction& Action) {
    EXPECT_EQ(Delta, art);
    EXPECT_EQ(Action, TUpdateAction::uaFail);
    kinds.push_back(Kind);
    Action = answer;
  };
  EXPECT_TRUE(art->PSUpdateRecord(data::TUpdateKind::ukInsert, art));
  answer = TUpdateAction::uaSkip;
  EXPECT_FALSE(art->PSUpdateRecord(data::TUpdateKind::ukDelete, art));
  EXPECT_EQ(kinds, (std::vector<data::TUpdateKind>{data::TUpdateKind::ukInsert, data::TUpdateKind::ukDelete}));
  EXPECT_TRUE(art->PSIsSQLSupported());
  EXPECT_FALSE(art->PSIsSQLBased());
  EXPECT_EQ(art->PSGetQuoteChar(), "\"");
}

TEST_P(CachedUpdatesTest, ProviderTransactionsHoldTheDatabase) {
  EXPECT_FALSE(art->PSInTransaction());
  // Committing has to come first: it writes "Guardado", and the second round then proves its
  // rollback by finding that name still there instead of "Perdido".
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    int events = 0;
    // One counter serves both events, so either of them firing would show.
    database->OnCommit = database->OnRollback = [&](TTarvelDatabase*) { ++events; };
    art->PSStartTransaction();
    EXPECT_TRUE(art->UseFlag(6));
    EXPECT_TRUE(art->PSInTransaction());
    EXPECT_TRUE(database->InTransaction());
    SetName(art, 10, commit ? "Guardado" : "Perdido");
    art->PSEndTransaction(commit);
    EXPECT_FALSE(art->UseFlag(6));
    EXPECT_FALSE(database->InTransaction());
    EXPECT_EQ(events, 0);  // no transaction events
    EXPECT_EQ(Stored()[0], "10:Guardado");
    // The handlers refer to the counter of this round and are removed before it goes.
    database->OnCommit = database->OnRollback = nullptr;
  }
  // The fixture sets up session "S" and no session of this name, so the question about a
  // transaction raises a database error instead of answering false.
  TTarvelTable nowhere(nullptr);
  nowhere.SetSessionName("Ninguna");
  EXPECT_THROW(nowhere.PSInTransaction(), data::EDatabaseError);
}

TEST_P(CachedUpdatesTest, ExecuteStatementLeavesUseFlagSixAsItFoundIt) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    // The flag is tried both clear and already set: a call that simply cleared it at its end would
    // pass the first round and fail the second.
    if (held) art->SetUseFlag(6, true);
    // Records 30 and 40 are above 25, hence 2. The second round counts 2 again although 40 is
    // already called "X".
    EXPECT_EQ(art->PSExecuteStatement("UPDATE Art SET Name = 'X' WHERE Number > 25", nullptr), 2);
    EXPECT_EQ(art->UseFlag(6), held);
    data::TParams params;
    params.CreateParam(data::ftInteger, "N", data::TParamType::ptInput)->SetAsInteger(30);
    EXPECT_EQ(art->PSExecuteStatement("UPDATE Art SET Name = 'Y' WHERE Number = :N", &params), 1);
    EXPECT_EQ(art->UseFlag(6), held);
    std::unique_ptr<data::TDataSet> result;
    // Uses the same parameter, 30. Record 30 is now "Y" and 40 is "X", so ordering by name gives
    // X, Y. The result comes back as an open query that the caller owns.
    art->PSExecuteStatement("SELECT Name FROM Art WHERE Number >= :N ORDER BY Name", &params, &result);
    ASSERT_NE(dynamic_cast<TTarvelQuery*>(result.get()), nullptr);
    ASSERT_TRUE(result->Active());
    std::vector<std::string> names;
    for (result->First(); !result->Eof(); result->Next()) names.push_back(result->Fields()[0]->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"X", "Y"}));
    result.reset();
    EXPECT_EQ(art->UseFlag(6), held);
    // The table does not exist, so the statement raises; the flag has to be as before on this way
    // out too.
    EXPECT_THROW(art->PSExecuteStatement("UPDATE Nada SET X = 1", nullptr), ETarvelEngineError);
    EXPECT_EQ(art->UseFlag(6), held);
    if (held) art->SetUseFlag(6, false);
  }
}

}  // namespace
}  // namespace tarvel
