#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/server/RemoteSession.h"
#include "platform/data/DBError.h"
#include "platform/data/DataLinks.h"
#include "platform/data/DataSet.h"
#include "platform/data/Strings.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

// "Todo": Number (integer, primary index), Name (string 20, index
// "ByName"), Ratio (float), Born (date, index "ByBorn").
void CreateTodo(TDataDirectory& Directory) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName("Todo");
  cursor.SetExclusive(true);
  std::vector<TFieldDefinition> fields = {
      testutil::MakeField(1, "Number", dtInteger), testutil::MakeField(2, "Name", dtString, stNone, 20),
      testutil::MakeField(3, "Ratio", dtFloat), testutil::MakeField(4, "Born", dtDate)};
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = 1;
  SetShortString(indexes[1].IndexName, kMaxIndexNameLength, "ByName");
  indexes[1].KeyFields[0] = 2;
  SetShortString(indexes[2].IndexName, kMaxIndexNameLength, "ByBorn");
  indexes[2].KeyFields[0] = 4;
  cursor.CreateTable(0, 1, 0, false, "", "todo", 4096, 512, 0, TTextIndexParams{}, false,
                     static_cast<std::uint16_t>(fields.size()), fields.data(), 2, indexes.data(), false);
}

using testutil::MessageOf;

// A session "S" with a database "Datos" over a test folder holding the
// every-type table "Todo" (primary index on Number, "ByName", "ByBorn"),
// and a table component on it.
class TableTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  void SetUp() override {
    kind = std::make_unique<testing::TKindComponents>(GetParam());
    session = &kind->Session();
    database = &kind->Database();
    CreateTodo(*database->Handle());
    table = std::make_unique<TTarvelTable>(nullptr);
    table->SetSessionName("S");
    table->SetDatabaseName("Datos");
    table->SetTableName("Todo");
  }
  void TearDown() override {
    table.reset();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  void Add(int Number, const std::string& Name) {
    table->Append();
    table->FieldByName("Number")->SetAsInteger(Number);
    table->FieldByName("Name")->SetAsString(Name);
    table->Post();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (table->First(); !table->Eof(); table->Next()) names.push_back(table->FieldByName("Name")->AsString());
    return names;
  }
  std::unique_ptr<testing::TKindComponents> kind;
  TTarvelSession* session = nullptr;
  TTarvelDatabase* database = nullptr;  // owned by the session
  std::unique_ptr<TTarvelTable> table;
};

TEST_P(TableTest, TableNameSplitsAPathIntoTheDatabaseName) {
  struct Case {
    const char* Written;
    const char* DatabaseName;
    const char* TableName;
  };
  const Case cases[] = {
      {"Clientes", "Datos", "Clientes"},
      {"C:/Datos/Clientes.DAT", "C:\\Datos\\", "Clientes.DAT"},
      {"Empre001\\Data\\Art", "Empre001\\Data\\", "Art"},
      {"A:Art", "A:", "Art"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    TTarvelTable t(nullptr);
    t.SetDatabaseName("Datos");
    t.SetTableName(c.Written);
    EXPECT_EQ(t.DatabaseName(), c.DatabaseName);
    EXPECT_EQ(t.TableName(), c.TableName);
  }
  TTarvelTable t(nullptr);
  t.SetDatabaseName("x/y");
  EXPECT_EQ(t.DatabaseName(), "x\\y");
  EXPECT_EQ(MessageOf([&] { t.Open(); }), "Missing table name");
}

TEST_P(TableTest, OpensEditsAndChoosesItsIndex) {
  table->Open();
  Add(3, "Carmen");
  Add(1, "Beatriz");
  Add(2, "Alba");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beatriz", "Alba", "Carmen"}));
  table->SetIndexName("ByName");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alba", "Beatriz", "Carmen"}));
  EXPECT_TRUE(table->FieldByName("Name")->IsIndexField());
  EXPECT_FALSE(table->FieldByName("Number")->IsIndexField());

  EXPECT_THROW(table->SetIndexName("NoExiste"), std::exception);
  EXPECT_EQ(table->IndexName(), "ByName");
  EXPECT_TRUE(table->Active());

  table->SetIndexFieldNames("Number");
  EXPECT_EQ(table->IndexFieldNames(), "Number");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beatriz", "Alba", "Carmen"}));
  EXPECT_EQ(MessageOf([&] { table->SetIndexFieldNames("Ratio"); }), "No index for fields 'Ratio'");
  table->Close();
  EXPECT_EQ(table->Database(), nullptr);  // the last use let the database go
}

TEST_P(TableTest, InformationComesFromAClosedTableWithoutOpeningIt) {
  data::TStringList names;
  table->GetIndexNames(names);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(names[1], "ByName");
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(table->Database(), nullptr);
  TTarvelFieldDefs& defs = table->TarvelFieldDefs();
  ASSERT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs.Find("Name")->Size(), 20);
  EXPECT_EQ(defs.Find("Name")->DataType(), data::ftString);
  EXPECT_EQ(defs.Find("Born")->FieldNo(), 4);
  EXPECT_EQ(table->FieldDefs().Count(), 4);
  EXPECT_EQ(table->TarvelIndexDefs().Find("ByName")->Fields(), "Name");
  EXPECT_EQ(table->TarvelIndexDefs().Find("")->Options() & data::ixPrimary, data::ixPrimary);
}

TEST_P(TableTest, UseFlagsHoldTheDatabaseUntilTheLastIsCleared) {
  EXPECT_FALSE(table->SetUseFlag(3, true));
  EXPECT_TRUE(table->SetUseFlag(3, true));
  ASSERT_NE(table->Database(), nullptr);
  EXPECT_EQ(table->DBHandle(), database->Handle());
  table->SetUseFlag(5, true);
  EXPECT_FALSE(table->SetUseFlag(16, true));
  EXPECT_FALSE(table->UseFlag(16));
  table->SetUseFlag(3, false);
  EXPECT_EQ(table->Database(), database);
  EXPECT_EQ(MessageOf([&] { table->SetDatabaseName("Otra"); }),
            "Cannot perform this operation on an open database");
  table->SetUseFlag(5, false);
  EXPECT_EQ(table->Database(), nullptr);
  EXPECT_EQ(table->DBSession(), session);
  TTarvelTable loose(nullptr);
  EXPECT_EQ(loose.DBSession(), GetDefaultEngineSession());
}

TEST_P(TableTest, AKeyViolationReachesOnPostError) {
  table->Open();
  Add(1, "Uno");
  int code = 0;
  table->OnPostError = [&](data::TDataSet*, data::EDatabaseError& e, data::TDataAction& action) {
    auto* engine = dynamic_cast<EEngineDataSetError*>(&e);
    code = engine == nullptr ? -1 : engine->ErrorCode;
    action = data::TDataAction::daAbort;
  };
  EXPECT_THROW(Add(1, "Otro"), data::EAbort);
  EXPECT_EQ(code, 9729);  // key violation
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 1);
}

// Four records: 1 Beatriz, 2 alba, 3 Carmen, 4 Alberto.
class TableSearchTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    table->Open();
    Add(1, "Beatriz");
    Add(2, "alba");
    Add(3, "Carmen");
    Add(4, "Alberto");
  }
  void TearDown() override {
    GetEngineInstance()->SetFilterRecordCounts(true);
    TableTest::TearDown();
  }
};

TEST_P(TableSearchTest, ExpressionAndEventFiltersAndTheirCounts) {
  table->First();
  table->Next();
  table->SetFilterText("Number >= 3");  // unfiltered: nothing moves
  EXPECT_EQ(table->FieldByName("Number")->AsInteger(), 2);
  table->SetFiltered(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Carmen", "Alberto"}));
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(table->FilterRecordCount(), 2);
  GetEngineInstance()->SetFilterRecordCounts(false);
  EXPECT_EQ(table->RecordCount(), 4);  // the table's total
  EXPECT_EQ(table->FilterRecordCount(), 2);
  GetEngineInstance()->SetFilterRecordCounts(true);

  table->SetOnFilterRecord([](data::TDataSet* d, bool& Accept) {
    Accept = d->FieldByName("Name")->AsString().rfind("A", 0) == 0;
  });
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alberto"}));
  table->SetFilterText("");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alberto"}));
  table->SetFiltered(false);
  EXPECT_EQ(Names().size(), 4u);
}

// A handler that fails hides its records instead of showing them all.
TEST_P(TableSearchTest, AFailingFilterHandlerRejectsTheRecord) {
  table->SetOnFilterRecord([](data::TDataSet* d, bool& Accept) {
    if (d->FieldByName("Number")->AsInteger() % 2 == 0) throw std::runtime_error("fallo");
    Accept = true;
  });
  table->SetFiltered(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beatriz", "Carmen"}));
}

// The program's word search: a handler whose answer depends on the record
// alone is asked about each record once, however many reads the list then
// makes, until another user changes the table; over a server the records
// reach it in batches, not one round trip each. A handler whose answers
// may change is asked again at the reads (strict change detection, as the
// program's sessions read). The reads themselves ask again about the
// records they land on, which pass: the rejections count the passes over
// the table.
TEST_P(TableTest, ARecordBoundFilterHandlerIsAskedOncePerRecordUntilTheTableChanges) {
  constexpr int kRecords = 299;
  constexpr int kRejected = kRecords - kRecords / 7;
  table->Open();
  for (int n = 1; n <= kRecords; ++n) Add(n, "N" + std::to_string(n));
  session->SetStrictChangeDetection(true);
  int responses = 0;
  session->OnRemoteTrace = [&](TTarvelSession*, const TDataTraceRecord& Trace) {
    if (Trace.EventType == teRequest && Trace.RemoteRequestID == REQUEST_CALLBACKRESPONSE) ++responses;
  };
  TRemoteDataSession* remote = kind->IsRemote() ? RemoteSessionOf(session->Handle()) : nullptr;
  if (remote != nullptr) remote->SetTracing(true);
  int rejected = 0;
  table->SetOnFilterRecord([&](data::TDataSet* d, bool& Accept) {
    Accept = d->FieldByName("Number")->AsInteger() % 7 == 0;
    if (!Accept) ++rejected;
  });
  // What the list does after the search: the rows, then the count.
  auto read = [&] {
    const int shown = static_cast<int>(Names().size());
    EXPECT_EQ(table->RecordCount(), shown);
    return shown;
  };

  table->SetFilterRecordBound(true);
  table->SetFiltered(true);
  EXPECT_EQ(read(), kRecords / 7);
  EXPECT_EQ(read(), kRecords / 7);
  EXPECT_EQ(rejected, kRejected);
  // Over the server: the 299 records in batches of 256 (2 round trips),
  // then one for each record the reads land on (about 45 a read); one
  // record a round trip would take 299 for the pass alone.
  if (remote != nullptr) {
    EXPECT_LT(responses, kRecords / 2);
  }

  // Another user changes a record: the next read asks about every record again.
  {
    testing::TKindComponents other(*kind, "S2", "Datos2");
    TTarvelTable writer(nullptr);
    writer.SetSessionName("S2");
    writer.SetDatabaseName("Datos2");
    writer.SetTableName("Todo");
    writer.Open();
    ASSERT_TRUE(writer.Locate("Number", data::TVariant::FromInt64(1), 0));
    writer.Edit();
    writer.FieldByName("Number")->SetAsInteger(kRecords + 2);  // 301 = 7 x 43
    writer.Post();
  }
  rejected = 0;
  EXPECT_EQ(read(), kRecords / 7 + 1);
  EXPECT_EQ(rejected, kRejected - 1);

  // Answers that may change: asked again at the reads.
  table->SetFilterRecordBound(false);
  rejected = 0;
  read();
  EXPECT_GT(rejected, 2 * kRejected);
  if (remote != nullptr) remote->SetTracing(false);
}

// The information window's word search over a server: strict change
// detection switched on in the open session, a filter handler, a few rows
// of a read-ahead block read, then the filter switched off. The server's
// cursor stood at the end of the block; putting it back on the row shown
// asked the handler about that row before the server had read the rest of
// the request (the filter's handle), which then failed with 15002.
TEST_P(TableTest, AFilterSwitchedOffInsideAReadAheadBlockWithStrictDetection) {
  constexpr int kRecords = 60;
  table->Open();
  for (int n = 1; n <= kRecords; ++n) Add(n, "N" + std::to_string(n));
  session->SetStrictChangeDetection(true);
  table->SetRemoteReadSize(20);
  table->SetOnFilterRecord([](data::TDataSet* d, bool& Accept) {
    Accept = d->FieldByName("Number")->AsInteger() % 2 == 0;
  });
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "record-bound" : "unbound");
    table->SetFilterRecordBound(bound);
    table->SetFiltered(true);
    EXPECT_EQ(table->RecordCount(), kRecords / 2);
    table->First();
    for (int i = 0; i < 4; ++i) table->Next();
    EXPECT_EQ(table->FieldByName("Number")->AsInteger(), 10);
    EXPECT_NO_THROW(table->SetFiltered(false));
    EXPECT_EQ(table->RecordCount(), kRecords);
    EXPECT_EQ(table->FieldByName("Number")->AsInteger(), 1);
  }
}

TEST_P(TableSearchTest, LocateAndLookup) {
  struct Case {
    const char* Fields;
    data::TVariant Values;
    std::uint8_t Options;
    int Found;  // Number, 0: none
  };
  const Case cases[] = {
      {"Name", data::TVariant::FromString("Carmen"), 0, 3},
      {"Name", data::TVariant::FromString("carmen"), 0, 0},
      {"Name", data::TVariant::FromString("carmen"), data::loCaseInsensitive, 3},
      {"Name", data::TVariant::FromString("Alb"), data::loPartialKey, 4},
      {"Name", data::TVariant::FromString("alb"), data::loPartialKey | data::loCaseInsensitive, 2},
      {"Number", data::TVariant::FromInt64(2), 0, 2},
      {"Number;Name", data::TVariant::FromArray({data::TVariant::FromInt64(1), data::TVariant::FromString("Beatriz")}), 0, 1},
      {"Number;Name", data::TVariant::FromArray({data::TVariant::FromInt64(1), data::TVariant::FromString("Carmen")}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Fields) + " " + std::to_string(c.Options));
    table->First();
    EXPECT_EQ(table->Locate(c.Fields, c.Values, c.Options), c.Found != 0);
    if (c.Found != 0) {
      EXPECT_EQ(table->FieldByName("Number")->AsInteger(), c.Found);
    }
  }
  table->First();
  EXPECT_EQ(table->Lookup("Number", data::TVariant::FromInt64(3), "Name").AsString(), "Carmen");
  EXPECT_TRUE(table->Lookup("Number", data::TVariant::FromInt64(9), "Name").IsNull());
  EXPECT_EQ(table->FieldByName("Number")->AsInteger(), 1);  // the position stays

  std::string many = "Number";
  for (int i = 0; i < 128; ++i) many += ";Number";
  EXPECT_EQ(MessageOf([&] { table->Locate(many, data::TVariant::FromInt64(1), 0); }), "Too many fields for locate");
  EXPECT_EQ(MessageOf([&] { table->Locate("", data::TVariant::FromInt64(1), 0); }), "No fields specified for locate");
}

TEST_P(TableTest, InformationReadersWorkOnAClosedAndAnOpenTable) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) table->Open();
    EXPECT_EQ(table->IndexPageSize(), 4096);
    EXPECT_EQ(table->BlobBlockSize(), 512);
    EXPECT_EQ(table->UserMajorVersion(), 1);
    EXPECT_EQ(table->UserMinorVersion(), 0);
    EXPECT_EQ(table->Description(), "todo");
    EXPECT_FALSE(table->Encrypted());
    EXPECT_EQ(table->Password(), "");
    EXPECT_EQ(table->LastAutoIncValue(), 0);
    EXPECT_EQ(table->LocaleID(), 0);
    EXPECT_EQ(table->VersionNum(), "4.00");
    EXPECT_EQ(table->TextIndexFields(), "");
    EXPECT_NE(table->TextIndexSpaceChars().find(' '), std::string::npos);
    EXPECT_EQ(table->TextIndexIncludeChars().find(' '), std::string::npos);
    EXPECT_GE(table->TextIndexStopWords().Count(), 0);
    EXPECT_TRUE(table->Exists());
    EXPECT_EQ(table->Active(), open);
    if (!open) {
      EXPECT_EQ(table->Database(), nullptr);  // used and let go
      EXPECT_EQ(MessageOf([&] { table->PhysicalRecordCount(); }), MessageOf([&] { table->TableSize(); }));
      EXPECT_THROW(table->FullTableName(), data::EDatabaseError);
    }
  }
  Add(1, "Uno");
  Add(2, "Dos");
  EXPECT_EQ(table->PhysicalRecordCount(), 2);
  EXPECT_GT(table->TableSize(), 0);
  // Remote: the server's name of the database stands for the folder.
  EXPECT_EQ(table->FullTableName(), (kind->IsRemote() ? kind->RemoteName() : kind->Folder().PathText()) + "\\Todo");
  table->Close();
  table->SetTableName("NoEsta");
  EXPECT_FALSE(table->Exists());
  table->SetTableName("");
  EXPECT_FALSE(table->Exists());
}

TEST_P(TableTest, DefinitionsEditedByHandAreMarkedForStoring) {
  table->Open();
  data::TStringList names;
  table->GetIndexNames(names);
  EXPECT_EQ(table->TarvelFieldDefs().Count(), 4);
  EXPECT_FALSE(table->StoreDefs());  // read from the table
  table->Close();
  table->TarvelFieldDefs()[1]->SetRequired(true);
  EXPECT_TRUE(table->StoreDefs());
  table->SetStoreDefs(false);
  table->TarvelIndexDefs().Find("ByName")->SetOptions(data::ixUnique);
  EXPECT_TRUE(table->StoreDefs());
}

TEST_P(TableTest, ReadOnlyTableRefusesEditing) {
  table->SetReadOnly(true);
  table->Open();
  EXPECT_FALSE(table->CanModify());
  EXPECT_THROW(table->Append(), std::exception);
  EXPECT_THROW(table->SetReadOnly(false), data::EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableTest, testing::kBothSessionKinds, testing::SessionKindName);
INSTANTIATE_TEST_SUITE_P(Kinds, TableSearchTest, testing::kBothSessionKinds, testing::SessionKindName);

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// Remote reading: a page of the dataset's buffers arrives in one request,
// and RemoteReadSize sets how many records a plain scan asks for at once.
class TableRemoteReadTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    table->Open();
    database->StartTransaction();
    for (int n = 1; n <= 100; ++n) Add(n, "N" + std::to_string(n));
    database->Commit();
  }
  std::uint32_t Requests() { return RemoteSessionOf(session->Handle())->NextRequestNumber(); }
};

// Filling the buffers (First, Last) reads a page of twenty records in one
// request although RemoteReadSize is 1; stepping past the page reads one.
TEST_P(TableRemoteReadTest, APageOfTheBuffersArrivesInOneRequest) {
  data::TDataSource source(nullptr);
  source.SetDataSet(table.get());
  data::TDataLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(20);
  ASSERT_EQ(table->RemoteReadSize(), 1);
  struct Case {
    const char* Name;
    std::function<void()> Move;
    int Number;  // the record reached
    std::uint32_t Requests;
  };
  const Case cases[] = {
      {"Last", [&] { table->Last(); }, 100, 2},    // to the end, then the page before it
      {"First", [&] { table->First(); }, 1, 2},    // to the start, then the page after it
      {"Next in the page", [&] { link.MoveBy(19); }, 20, 0},
      {"Next past the page", [&] { table->Next(); }, 21, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::uint32_t before = Requests();
    c.Move();
    EXPECT_EQ(table->FieldByName("Number")->AsInteger(), c.Number);
    EXPECT_EQ(link.RecordCount(), 20);
    EXPECT_EQ(Requests() - before, c.Requests);
  }
  link.SetDataSource(nullptr);
}

TEST_P(TableRemoteReadTest, ARaisedReadSizeCutsTheRequestsOfAScan) {
  struct Case {
    int ReadSize;
    std::uint32_t MaxRequests;
  };
  for (const Case c : {Case{1, 200}, Case{10, 13}, Case{50, 4}}) {
    SCOPED_TRACE(c.ReadSize);
    table->SetRemoteReadSize(c.ReadSize);
    table->First();
    const std::uint32_t before = Requests();
    int count = 1;
    while (table->Next(), !table->Eof()) ++count;
    EXPECT_EQ(count, 100);
    const std::uint32_t sent = Requests() - before;
    EXPECT_LE(sent, c.MaxRequests);
    if (c.ReadSize == 1) { EXPECT_GE(sent, 99u); }
  }
}

INSTANTIATE_TEST_SUITE_P(Remote, TableRemoteReadTest, ::testing::Values(testing::TSessionKind::Remote),
                         testing::SessionKindName);

// A record left in edit while the server is stopped and started again:
// the restarted server no longer has the session, so the edit can only be
// dropped here. Cancel and Close finish without the server, and the table
// is left browsing or closed; a save refused first changes nothing of that.
TEST(TableServerRestartTest, AnEditTheRestartedServerNoLongerHasIsDroppedLocally) {
  struct Case {
    const char* Name;
    bool SaveFirst;    // Post, refused, before leaving the edit
    bool CloseAtOnce;  // Close in edit (it cancels) instead of Cancel
  };
  const Case cases[] = {
      {"cancel", false, false},
      {"save refused, then cancel", true, false},
      {"close in edit", false, true},
      {"save refused, then close", true, true},
  };
  // Each case has a session of its own, so that each finds the session
  // lost by itself; one restart serves them all.
  testing::TTestServerHost host;
  std::vector<std::unique_ptr<testing::TKindComponents>> kinds;
  std::vector<std::unique_ptr<TTarvelTable>> tables;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "S" + std::to_string(i);
    kinds.push_back(std::make_unique<testing::TKindComponents>(testing::TSessionKind::Remote, name,
                                                               name + "Datos", &host));
    CreateTodo(*kinds.back()->Database().Handle());
    tables.push_back(std::make_unique<TTarvelTable>(nullptr));
    TTarvelTable& table = *tables.back();
    table.SetSessionName(name);
    table.SetDatabaseName(name + "Datos");
    table.SetTableName("Todo");
    table.Open();
    table.Append();
    table.FieldByName("Number")->SetAsInteger(1);
    table.FieldByName("Name")->SetAsString("Alba");
    table.Post();
    table.Edit();
    table.FieldByName("Name")->SetAsString("Beatriz");
  }

  host.Kill();
  host.Restart();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    TTarvelTable& table = *tables[i];
    if (c.SaveFirst) {
      const std::string refusal = MessageOf([&] { table.Post(); });
      EXPECT_NE(refusal.find("# 11280"), std::string::npos) << refusal;
      EXPECT_EQ(table.State(), data::TDataSetState::dsEdit);
    }
    if (!c.CloseAtOnce) {
      EXPECT_EQ(MessageOf([&] { table.Cancel(); }), "(no error)");
      EXPECT_EQ(table.State(), data::TDataSetState::dsBrowse);
    }
    EXPECT_EQ(MessageOf([&] { table.Close(); }), "(no error)");
    EXPECT_FALSE(table.Active());
  }
  tables.clear();
  kinds.clear();
  GetEngineInstance()->SetActive(false);
}

}  // namespace
}  // namespace tarvel
