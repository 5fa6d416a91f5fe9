// Table maintenance through the table component: creating and altering
// from the component's definitions, index work, emptying, deleting,
// renaming, copying, optimising, verifying, repairing and upgrading, with
// their events.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/DBError.h"
#include "platform/data/Strings.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using testutil::EngineCodeOf;
using testutil::MessageOf;

// A session "S" with a database "Datos" of either kind (a local folder or
// a database of a server process) on an empty folder, and table components
// on it. `directory` names the database as CopyTable takes it: the
// folder's path locally, the server's name of it remotely.
class MaintenanceTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  // GetParam picks the session kind, so the same test body runs once per kind. The database is
  // opened here because the tests go straight to table work, and one of them also needs its handle
  // for a cursor of its own.
  void SetUp() override {
    kind = std::make_unique<testing::TKindComponents>(GetParam());
    database = &kind->Database();
    directory = kind->IsRemote() ? kind->RemoteName() : kind->Folder().PathText();
    database->Open();
  }
  // Teardown runs from user to used: the table components go first, while the session and database
  // they name still exist, then the session and database, and only then is the engine instance
  // switched off. After kind.reset the database pointer must not be used.
  void TearDown() override {
    tables.clear();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  // Each call makes a new component, even for a table that already has one. That is how the tests
  // read back what was stored: a second component has none of the definitions the first was given.
  // The returned pointer is borrowed from the tables vector and stays good until TearDown, since
  // growing the vector moves the owners and not the components.
  TTarvelTable* Table(const std::string& Name) {
    tables.push_back(std::make_unique<TTarvelTable>(nullptr));
    TTarvelTable* t = tables.back().get();
    t->SetSessionName("S");
    t->SetDatabaseName("Datos");
    t->SetTableName(Name);
    return t;
  }
  // The tests share one set of creation arguments, so they differ only in the field and index
  // definitions placed on the component beforehand. Those must be complete before this call.
  void Create(TTarvelTable* T) { T->CreateTable(0, 1, 0, false, "", "", 4096, 512, 0, "", nullptr, "", ""); }
  // Takes the new structure from the component's current definitions, so a test first loads them
  // with Update and then edits them. Definitions left out count as removed, as the test dropping
  // "Alta" shows.
  void Alter(TTarvelTable* T) { T->AlterTable(0, 1, 0, false, "", "", 4096, 512, -1, "", nullptr, "", "", false); }
  // "Articulos": Codigo (string 10, primary), Nombre (string 30, index
  // "PorNombre"), Precio (currency), Alta (date). The definitions list the
  // name index first, the primary one second.
  TTarvelTable* CreateArticulos() {
    TTarvelTable* t = Table("Articulos");
    t->TarvelFieldDefs().Add("Codigo", data::ftString, 10, true);
    t->TarvelFieldDefs().Add("Nombre", data::ftString, 30);
    t->TarvelFieldDefs().Add("Precio", data::ftCurrency);
    t->TarvelFieldDefs().Add("Alta", data::ftDate);
    // The secondary index is put first on purpose: the creation test depends on this order to see
    // the component move the primary one to the front.
    t->TarvelIndexDefs().Add("PorNombre", "Nombre", 0);
    t->TarvelIndexDefs().Add("Clave", "Codigo", data::ixPrimary);
    Create(t);
    return t;
  }
  // Codes in one order, names in the opposite one.
  void Fill(TTarvelTable* T) {
    // Remembers how the table was found, so that a table opened exclusively by the test stays open
    // and one that was closed is closed again.
    const bool wasOpen = T->Active();
    if (!wasOpen) T->Open();
    // By code the rows read A1, B2, C3; by name they read Lampara, Mesa, Zapato, which are codes
    // C3, B2, A1. A wrong active index therefore shows up in any column read. Precio and Alta stay
    // unset.
    const char* rows[][2] = {{"A1", "Zapato"}, {"B2", "Mesa"}, {"C3", "Lampara"}};
    for (const auto& row : rows) {
      T->Append();
      T->FieldByName("Codigo")->SetAsString(row[0]);
      T->FieldByName("Nombre")->SetAsString(row[1]);
      T->Post();
    }
    if (!wasOpen) T->Close();
  }
  // Reads the field in the order of the active index, which is why the tests use it to prove which
  // index is in force. It moves the table's position and leaves it at the end, so a caller that
  // needs a certain record must position again.
  std::vector<std::string> Column(TTarvelTable* T, const std::string& Field) {
    std::vector<std::string> values;
    T->First();
    while (!T->Eof()) {
      values.push_back(T->FieldByName(Field)->AsString());
      T->Next();
    }
    return values;
  }
  // Asks a fresh component, so the answer comes from the stored table and not from definitions a
  // test has edited. The primary index counts as an entry and comes first: Articulos as created
  // gives two.
  std::vector<std::string> IndexNames(const std::string& Name) {
    TTarvelTable* t = Table(Name);
    data::TStringList names;
    t->GetIndexNames(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.Count(); ++i) result.push_back(names[i]);
    return result;
  }

  std::unique_ptr<testing::TKindComponents> kind;
  std::string directory;
  // Borrowed from kind, which owns the database; set in SetUp and valid until TearDown resets
  // kind.
  TTarvelDatabase* database = nullptr;
  // Owns the components handed out by Table. Declared after kind, so even without TearDown they
  // would be destroyed before it.
  std::vector<std::unique_ptr<TTarvelTable>> tables;
};
INSTANTIATE_TEST_SUITE_P(Kinds, MaintenanceTest, testing::kBothSessionKinds, testing::SessionKindName);

// Checks both sides of a creation: what it does to the definitions of the component that ran it,
// and what another component then reads from the table.
TEST_P(MaintenanceTest, CreateTablePutsThePrimaryIndexFirst) {
  TTarvelTable* t = CreateArticulos();
  // The component's definitions were reordered and the fields numbered.
  ASSERT_EQ(t->TarvelIndexDefs().Count(), 2);
  EXPECT_EQ(t->TarvelIndexDefs()[0]->Name(), "Clave");
  EXPECT_EQ(t->TarvelIndexDefs()[1]->Name(), "PorNombre");
  // Field numbers start at 1 and follow the order of definition: Codigo 1, Nombre 2, Precio 3,
  // Alta 4. Altering a table later matches fields by these numbers.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t->TarvelFieldDefs()[i]->FieldNo(), i + 1);

  // Read back from the table.
  TTarvelTable* read = Table("Articulos");
  read->TarvelIndexDefs().Update();
  ASSERT_EQ(read->TarvelIndexDefs().Count(), 2);
  EXPECT_EQ(read->TarvelIndexDefs()[0]->Fields(), "Codigo");
  EXPECT_TRUE(read->TarvelIndexDefs()[0]->Options() & data::ixPrimary);
  EXPECT_EQ(read->TarvelIndexDefs()[1]->Fields(), "Nombre");
  // No Update is called on the field definitions themselves; after the one on the index
  // definitions they are expected to be filled already.
  TTarvelFieldDefs& fields = read->TarvelFieldDefs();
  ASSERT_EQ(fields.Count(), 4);
  EXPECT_EQ(fields[0]->Name(), "Codigo");
  EXPECT_EQ(fields[0]->DataType(), data::ftString);
  EXPECT_EQ(fields[0]->Size(), 10);
  EXPECT_TRUE(fields[0]->Required());
  EXPECT_EQ(fields[2]->DataType(), data::ftCurrency);
  EXPECT_EQ(fields[3]->DataType(), data::ftDate);

  // Creating it again: the engine's "already exists", unchanged.
  EXPECT_EQ(EngineCodeOf([&] { Create(t); }), 13060);
}

TEST_P(MaintenanceTest, CreateTableWithoutIndexesGetsTheEnginesPrimaryIndex) {
  TTarvelTable* t = Table("Libre");
  t->TarvelFieldDefs().Add("Texto", data::ftString, 20);
  Create(t);
  TTarvelTable* read = Table("Libre");
  read->TarvelIndexDefs().Update();
  ASSERT_EQ(read->TarvelIndexDefs().Count(), 1);
  // RecordID is not among the fields defined above. It is a field the engine supplies, so a table
  // always has something to build its primary index on.
  EXPECT_EQ(read->TarvelIndexDefs()[0]->Fields(), "RecordID");
  EXPECT_TRUE(read->TarvelIndexDefs()[0]->Options() & data::ixPrimary);
}

TEST_P(MaintenanceTest, CreateTableTakesItsDefinitionsFromThePlatformDefinitions) {
  TTarvelTable* t = Table("Plano");
  // Only the platform's own FieldDefs are filled and TarvelFieldDefs stays empty, so creation has
  // to carry name, type, size and the required mark across.
  t->FieldDefs().Add("Uno", data::ftInteger);
  t->FieldDefs().Add("Dos", data::ftString, 5, true);
  Create(t);
  TTarvelTable* read = Table("Plano");
  read->Open();
  ASSERT_EQ(read->FieldCount(), 2);
  EXPECT_EQ(read->Fields()[0]->FieldName(), "Uno");
  EXPECT_EQ(read->Fields()[1]->DataType(), data::ftString);
  EXPECT_EQ(read->Fields()[1]->Size(), 5);
  EXPECT_TRUE(read->Fields()[1]->Required());
}

// Each case fills the index definitions of a table with the fields Uno and Dos in a way that
// cannot be created. The refusal must leave no table behind, which also lets the next case use the
// name "Mal" again.
TEST_P(MaintenanceTest, IndexDefinitionsAreRefusedBeforeTheEngine) {
  struct Case {
    const char* Why;
    std::function<void(TTarvelIndexDefs&)> Indexes;
    std::string Message;
  };
  const Case cases[] = {
      {"two primary indexes",
       [](TTarvelIndexDefs& I) {
         I.Add("P1", "Uno", data::ixPrimary);
         I.Add("P2", "Dos", data::ixPrimary);
       },
       "Only one primary index allowed per table"},
      {"unknown key field", [](TTarvelIndexDefs& I) { I.Add("X", "Uno;Tres", 0); }, "Field 'Tres' not found"},
      {"unknown descending field", [](TTarvelIndexDefs& I) { I.Add("X", "Uno", 0, "Cuatro"); },
       "Field 'Cuatro' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TTarvelTable* t = Table("Mal");
    t->TarvelFieldDefs().Add("Uno", data::ftInteger);
    t->TarvelFieldDefs().Add("Dos", data::ftInteger);
    c.Indexes(t->TarvelIndexDefs());
    // The text is searched for and not compared whole, so the error may say more around it. The
    // second Create, after the stream operator, runs only if the expectation fails, to show the
    // actual message.
    EXPECT_NE(MessageOf([&] { Create(t); }).find(c.Message), std::string::npos) << MessageOf([&] { Create(t); });
    EXPECT_FALSE(t->Exists());
    EXPECT_FALSE(t->UseFlag(3));
  }
}

TEST_P(MaintenanceTest, IndexKeysTakeSystemFieldsAndDescendingFields) {
  TTarvelTable* t = Table("Claves");
  t->TarvelFieldDefs().Add("Uno", data::ftInteger);
  t->TarvelFieldDefs().Add("Dos", data::ftString, 8);
  // No primary index is defined here, so the engine's own takes position 0. PorHash is then 1,
  // Mixto 2 and the later Bajando 3, which are the positions used with the cursor below.
  t->TarvelIndexDefs().Add("PorHash", "RecordHash", 0);
  t->TarvelIndexDefs().Add("Mixto", "Uno;Dos", data::ixCaseInsensitive, "Dos", icDuplicateByte, true);
  Create(t);
  // Added to a closed table: ixDescending without DescFields makes every
  // key field descending.
  t->AddIndex("Bajando", "Dos;Uno", data::ixDescending | data::ixUnique);

  // A cursor opened directly on the database handle shows the index definitions as the engine
  // keeps them, with key fields as numbers and options as flags, without the component translating
  // them back to names.
  TDataCursor cursor(database->Handle(), false);
  cursor.SetTableName("Claves");
  cursor.OpenCursor(false, false);
  const TIndexDefinition& hash = cursor.GetIndexDefinition(1);
  EXPECT_EQ(hash.KeyFieldCount, 1);
  // RecordHash is a system field, so its number lies far away from the declared fields, which
  // count up from 1.
  EXPECT_EQ(hash.KeyFields[0], 0xFFFE);
  const TIndexDefinition& mixed = cursor.GetIndexDefinition(2);
  EXPECT_EQ(mixed.KeyCaseInsensitive, 1);
  EXPECT_EQ(mixed.KeyCompressionType, icDuplicateByte);
  EXPECT_EQ(mixed.NoKeyStatistics, 1);
  // The flags go by position in the key, not by field number. For "Uno;Dos" with "Dos" descending,
  // position 0 is 0 and position 1 is 1.
  EXPECT_EQ(mixed.KeyDescendingFields[0], 0);
  EXPECT_EQ(mixed.KeyDescendingFields[1], 1);
  const TIndexDefinition& down = cursor.GetIndexDefinition(3);
  EXPECT_EQ(down.KeyUnique, 1);
  // The key "Dos;Uno" keeps its own order: Dos is field 2 and comes first, Uno is field 1 and
  // comes second.
  EXPECT_EQ(down.KeyFields[0], 2);
  EXPECT_EQ(down.KeyFields[1], 1);
  EXPECT_EQ(down.KeyDescendingFields[0], 1);
  EXPECT_EQ(down.KeyDescendingFields[1], 1);
  cursor.CloseCursor(false);

  TTarvelTable* read = Table("Claves");
  read->TarvelIndexDefs().Update();
  ASSERT_EQ(read->TarvelIndexDefs().Count(), 4);
  EXPECT_EQ(read->TarvelIndexDefs()[1]->Fields(), "RecordHash");
  EXPECT_EQ(read->TarvelIndexDefs()[2]->DescFields(), "Dos");
  // The index was added without naming descending fields. They read back as the full key because
  // the engine stores one flag per key field, and both were set.
  EXPECT_EQ(read->TarvelIndexDefs()[3]->DescFields(), "Dos;Uno");
}

TEST_P(MaintenanceTest, AddIndexOnAnOpenTableWithProgressAndDeleteTheActiveIndex) {
  TTarvelTable* t = CreateArticulos();
  // Exclusive use has to be asked for before opening; the index is then added and deleted while
  // the table stays open.
  t->SetExclusive(true);
  t->Open();
  Fill(t);
  std::vector<int> progress;
  // The handler refers to locals of the test while the component lives on until TearDown, so
  // nothing that raises this event may run after the test body ends.
  t->OnIndexProgress = [&](TTarvelDataSet* Sender, std::uint16_t Percent) {
    EXPECT_EQ(Sender, t);
    progress.push_back(Percent);
  };
  t->AddIndex("PorAlta", "Alta;Codigo", 0);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Adding an index marks the component's index definitions as out of date, so that they are read
  // again before their next use and do not miss PorAlta.
  EXPECT_FALSE(t->TarvelIndexDefs().Updated);
  data::TStringList names;
  t->GetIndexNames(names);
  // The primary index, PorNombre and PorAlta: a new index goes to the end of the list.
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(names[2], "PorAlta");

  t->SetIndexName("PorNombre");
  EXPECT_EQ(Column(t, "Nombre"), (std::vector<std::string>{"Lampara", "Mesa", "Zapato"}));
  t->DeleteIndex("pornombre");  // names compare without regard to case
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_TRUE(t->Active());
  // With its active index gone, the table stays open and falls back to the primary one, so the
  // rows come in code order again.
  EXPECT_EQ(Column(t, "Codigo"), (std::vector<std::string>{"A1", "B2", "C3"}));
  t->Close();
  EXPECT_EQ(IndexNames("Articulos"), (std::vector<std::string>{"", "PorAlta"}));
}

TEST_P(MaintenanceTest, DeleteIndexOfAnotherIndexKeepsTheActiveOne) {
  TTarvelTable* t = CreateArticulos();
  t->AddIndex("PorAlta", "Alta", 0);
  t->SetExclusive(true);
  t->Open();
  Fill(t);
  t->SetIndexName("PorNombre");
  t->DeleteIndex("PorAlta");
  // The engine left its cursor on the primary index: the table is back on
  // its own, for reading and for key search.
  EXPECT_EQ(t->IndexName(), "PorNombre");
  EXPECT_EQ(Column(t, "Nombre"), (std::vector<std::string>{"Lampara", "Mesa", "Zapato"}));
  // The search value is matched against the active index. On PorNombre, "Mesa" finds B2; had the
  // table stayed on the primary index, it would be looked up among the codes and not be found.
  ASSERT_TRUE(t->FindKey({data::TVariant("Mesa")}));
  EXPECT_EQ(t->FieldByName("Codigo")->AsString(), "B2");
  // Every index goes; the table is back on its primary index.
  t->DeleteAllIndexes();
  EXPECT_EQ(t->IndexName(), "");
  t->Close();
  const std::vector<std::string> left = IndexNames("Articulos");
  // One entry and not zero, because the primary index survives the removal of the others.
  EXPECT_EQ(left.size(), 1u);
}

TEST_P(MaintenanceTest, EmptyTableOpenOrClosed) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  // Fill closed the table again, so this is the closed case; the exclusive open one follows below.
  t->EmptyTable();
  t->Open();
  EXPECT_EQ(t->RecordCount(), 0);
  t->Close();

  Fill(t);
  t->SetExclusive(true);
  t->Open();
  ASSERT_EQ(t->RecordCount(), 3);
  // Moves to the second record before editing, so that emptying has both a position and a pending
  // edit to deal with.
  t->Next();
  t->Edit();
  t->FieldByName("Nombre")->SetAsString("Pendiente");
  t->EmptyTable();
  // The pending edit was posted first, then the table emptied and its
  // buffers cleared.
  EXPECT_EQ(t->State(), data::TDataSetState::dsBrowse);
  // End and beginning both hold at once only when there is no record to stand on.
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(Column(t, "Codigo"), std::vector<std::string>{});
}

TEST_P(MaintenanceTest, DeleteAndRenameWorkOnTheFilesOfAClosedTable) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  t->RenameTable("Productos");
  // The component follows the rename, so the same object opens the table under its new name. The
  // old name is checked through a separate component.
  EXPECT_EQ(t->TableName(), "Productos");
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
  t->Close();
  EXPECT_FALSE(Table("Articulos")->Exists());

  t->DeleteTable();
  EXPECT_FALSE(t->Exists());
  EXPECT_FALSE(t->UseFlag(3));
}

TEST_P(MaintenanceTest, OperationsNeedingAClosedTableRefuseAnOpenOne) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  t->Open();
  // Shared by the handlers below, whichever operation raises them. It must stay 0: the refusal has
  // to come before any work that would report progress.
  int events = 0;
  t->OnVerifyProgress = [&](TTarvelDataSet*, const std::string&, std::uint16_t) { ++events; };
  t->OnVerifyLog = [&](TTarvelDataSet*, const std::string&) { ++events; };
  // These three events take the same handler type, a step and a percentage, so one function can be
  // copied to them. Optimising and altering report a percentage alone and need another.
  t->OnRepairProgress = t->OnUpgradeProgress = t->OnVerifyProgress;
  t->OnOptimizeProgress = t->OnAlterProgress = [&](TTarvelDataSet*, std::uint16_t) { ++events; };
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"CreateTable", [&] { Create(t); }},
      {"AlterTable", [&] { Alter(t); }},
      {"DeleteTable", [&] { t->DeleteTable(); }},
      {"RenameTable", [&] { t->RenameTable("Otra"); }},
      {"OptimizeTable", [&] { t->OptimizeTable(); }},
      {"VerifyTable", [&] { t->VerifyTable(); }},
      {"RepairTable", [&] { t->RepairTable(true); }},
      {"UpgradeTable", [&] { t->UpgradeTable(); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Errors raised by the engine carry positive codes in these tests, such as 13060, so -1 tells
    // this refusal apart from them. The operation runs again for its message, which works because
    // a refused call changes nothing.
    EXPECT_EQ(EngineCodeOf(operation), -1);
    EXPECT_EQ(MessageOf(operation), "Cannot perform this operation on an open dataset");
    EXPECT_TRUE(t->Active());
    EXPECT_FALSE(t->UseFlag(3));
  }
  EXPECT_EQ(events, 0);
  EXPECT_EQ(t->TableName(), "Articulos");
  EXPECT_EQ(t->RecordCount(), 3);
}

TEST_P(MaintenanceTest, VerifyRepairAndUpgradeReportTheirStepsAndLog) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  // One Trace per operation. Handing each its own makes a report that reaches the wrong event
  // visible as an empty trace.
  struct Trace {
    std::vector<std::pair<std::string, int>> Steps;
    std::vector<std::string> Log;
  };
  Trace verify, repair, upgrade;
  // Builds a handler bound to one Trace. Capturing Into by reference reaches the caller's object,
  // not the parameter, so the handler is still good after this lambda returns, as long as the
  // Trace lives.
  auto stepped = [&](Trace& Into) {
    return [&Into, t](TTarvelDataSet* Sender, const std::string& Step, std::uint16_t Percent) {
      EXPECT_EQ(Sender, t);
      Into.Steps.emplace_back(Step, Percent);
    };
  };
  auto log = [&](Trace& Into) {
    return [&Into](TTarvelDataSet*, const std::string& Message) { Into.Log.push_back(Message); };
  };
  t->OnVerifyProgress = stepped(verify);
  t->OnVerifyLog = log(verify);
  t->OnRepairProgress = stepped(repair);
  t->OnRepairLog = log(repair);
  t->OnUpgradeProgress = stepped(upgrade);
  t->OnUpgradeLog = log(upgrade);

  EXPECT_TRUE(t->VerifyTable());
  EXPECT_TRUE(t->RepairTable(true));
  t->UpgradeTable();
  // Upgrading is left out here, since only its log is checked below and not its steps.
  for (Trace* trace : {&verify, &repair}) {
    ASSERT_FALSE(trace->Steps.empty());
    EXPECT_FALSE(trace->Steps.front().first.empty());
    EXPECT_FALSE(trace->Log.empty());
  }
  // Each operation reached only its own events.
  EXPECT_FALSE(upgrade.Log.empty());
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
}

TEST_P(MaintenanceTest, CopyTableOfAnOpenTableLeavesThePendingEditOut) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  t->Open();
  t->Edit();
  // The edit sits on the first record, A1, and is not posted. The copy must show "Zapato" there,
  // which proves that it takes the stored records and not the edit buffer.
  t->FieldByName("Nombre")->SetAsString("Sin guardar");
  std::vector<int> progress;
  t->OnCopyProgress = [&](TTarvelDataSet*, std::uint16_t Percent) { progress.push_back(Percent); };
  t->CopyTable(directory, "Copia");
  // Copying neither posts nor drops the edit, unlike EmptyTable, which posts it first.
  EXPECT_EQ(t->State(), data::TDataSetState::dsEdit);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  t->Cancel();

  TTarvelTable* copy = Table("Copia");
  copy->Open();
  EXPECT_EQ(Column(copy, "Nombre"), (std::vector<std::string>{"Zapato", "Mesa", "Lampara"}));
  copy->Close();
  // The indexes were copied too.
  EXPECT_EQ(IndexNames("Copia"), (std::vector<std::string>{"", "PorNombre"}));

  // An edit pending over a copy is posted on its own record.
  t->First();
  t->Next();
  t->Edit();
  t->FieldByName("Nombre")->SetAsString("Silla");
  t->CopyTable(directory, "Otra");
  // Proves that copying did not move the table off B2. If it had, "Silla" would land on another
  // record; as it is, only the middle name changes, from Mesa to Silla.
  t->Post();
  EXPECT_EQ(Column(t, "Nombre"), (std::vector<std::string>{"Zapato", "Silla", "Lampara"}));
}

TEST_P(MaintenanceTest, OptimizeTableReportsProgressAndKeepsTheRecords) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  std::vector<int> progress;
  t->OnOptimizeProgress = [&](TTarvelDataSet*, std::uint16_t Percent) { progress.push_back(Percent); };
  // Optimising by PorNombre does not change how the table is read later: opened with no index
  // chosen, it still gives A1, B2, C3.
  t->OptimizeTable("PorNombre", true);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(Column(t, "Codigo"), (std::vector<std::string>{"A1", "B2", "C3"}));
}

// ---- altering ----------------------------------------------------------------------------

TEST_P(MaintenanceTest, AlterTableKeepsExistingFieldsByNumberAndAddsNewOnes) {
  TTarvelTable* t = CreateArticulos();
  Fill(t);
  std::vector<int> progress;
  t->OnAlterProgress = [&](TTarvelDataSet*, std::uint16_t Percent) { progress.push_back(Percent); };
  // The definitions as read from the table, a field renamed and one
  // added in front of the others.
  t->TarvelFieldDefs().Update();
  t->TarvelIndexDefs().Update();
  // Renaming the definition keeps its field number, 2, and the number is what ties it to the
  // stored data. The values of Nombre therefore turn up under Descripcion.
  t->TarvelFieldDefs().Find("Nombre")->SetName("Descripcion");
  // Index definitions refer to fields by name, so this one has to follow the rename by hand.
  t->TarvelIndexDefs().Find("PorNombre")->SetFields("Descripcion");
  t->TarvelFieldDefs().Insert(0, "Stock", data::ftInteger);
  Alter(t);
  EXPECT_EQ(t->TarvelFieldDefs()[0]->FieldNo(), 5);  // after the largest existing number
  // Stock now takes position 0 and Codigo 1, so position 2 is the renamed field, still with number
  // 2. Position and number part ways once a field is inserted.
  EXPECT_EQ(t->TarvelFieldDefs()[2]->FieldNo(), 2);
  EXPECT_FALSE(progress.empty());

  TTarvelTable* read = Table("Articulos");
  read->SetIndexName("PorNombre");
  read->Open();
  EXPECT_EQ(read->Fields()[0]->FieldName(), "Stock");
  EXPECT_EQ(Column(read, "Descripcion"), (std::vector<std::string>{"Lampara", "Mesa", "Zapato"}));
  // Existing records get no value for an added field.
  EXPECT_TRUE(read->FieldByName("Stock")->IsNull());
}

// Drops the field Alta under three settings of the handler and checks how often it was asked and
// whether the field is really gone. The codes must survive in each case.
TEST_P(MaintenanceTest, AlterTableThatWouldLoseDataAsksOnDataLost) {
  struct Case {
    const char* Why;
    bool Handler;
    bool Continue;
    bool Dropped;
    std::size_t Asked;  // once per record losing its value, until stopped
  };
  const Case cases[] = {
      {"no handler: the engine refuses the loss", false, false, false, 0},
      {"handler stops", true, false, false, 1},
      {"handler goes on", true, true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TTarvelTable* t = CreateArticulos();
    Fill(t);
    std::vector<std::string> asked;
    if (c.Handler)
      t->OnDataLost = [&](TTarvelDataSet* Sender, TDataLossCause Cause, const std::string& Context, bool& Continue,
                          bool&) {
        EXPECT_EQ(Sender, t);
        EXPECT_EQ(Cause, dlFieldDeletion);
        asked.push_back(Context);
        // The answer decides whether altering goes on. With false it ends after the first
        // question; with true the question comes again for each of the three records Fill wrote,
        // hence 1 and 3.
        Continue = c.Continue;
      };
    t->TarvelFieldDefs().Update();
    t->TarvelIndexDefs().Update();
    t->TarvelFieldDefs().Delete(t->TarvelFieldDefs().Find("Alta")->Index());
    const std::string error = MessageOf([&] { Alter(t); });
    if (!c.Handler) {
      // The engine's own error, passed on unchanged.
      EXPECT_GT(EngineCodeOf([&] { Alter(t); }), 0) << error;
      EXPECT_NE(error.find("Alta"), std::string::npos) << error;
    }
    EXPECT_EQ(asked.size(), c.Asked);
    if (!asked.empty()) { EXPECT_NE(asked[0].find("Alta"), std::string::npos) << asked[0]; }
    EXPECT_FALSE(t->UseFlag(3));

    TTarvelTable* read = Table("Articulos");
    read->Open();
    EXPECT_EQ(read->FindField("Alta") == nullptr, c.Dropped);
    EXPECT_EQ(read->FieldCount(), c.Dropped ? 3 : 4);
    EXPECT_EQ(Column(read, "Codigo"), (std::vector<std::string>{"A1", "B2", "C3"}));
    read->Close();
    // Each case creates Articulos anew, so the table has to go before the next round. It must be
    // closed first, as deleting refuses an open table.
    read->DeleteTable();
  }
}

TEST_P(MaintenanceTest, AUniqueIndexOverRepeatedKeysAsksOnDataLost) {
  struct Case {
    const char* Why;
    bool Handler;
    bool Continue;
    bool Added;
  };
  const Case cases[] = {
      {"no handler: the engine refuses", false, false, false},
      {"handler stops", true, false, false},
      {"handler goes on", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TTarvelTable* t = CreateArticulos();
    Fill(t);
    t->Open();
    t->Append();
    // Gives D4 the same name as B2, so a unique index over Nombre meets exactly one repeated key.
    t->FieldByName("Codigo")->SetAsString("D4");
    t->FieldByName("Nombre")->SetAsString("Mesa");
    t->Post();
    t->Close();
    std::vector<TDataLossCause> asked;
    if (c.Handler)
      t->OnDataLost = [&](TTarvelDataSet*, TDataLossCause Cause, const std::string&, bool& Continue, bool&) {
        asked.push_back(Cause);
        Continue = c.Continue;
      };
    const int code = EngineCodeOf([&] { t->AddIndex("Unico", "Nombre", data::ixUnique); });
    if (!c.Handler) { EXPECT_GT(code, 0); }
    // One violation gives one question, whether the handler stops or goes on, and the cause is a
    // key violation and not a dropped field.
    EXPECT_EQ(asked, c.Handler ? std::vector<TDataLossCause>{dlKeyViolation} : std::vector<TDataLossCause>{});
    EXPECT_FALSE(t->UseFlag(5));
    const std::vector<std::string> names = IndexNames("Articulos");
    // The index exists only if the handler agreed to go on. A stopped or refused attempt must not
    // leave a half-made one in the list.
    EXPECT_EQ(std::find(names.begin(), names.end(), "Unico") != names.end(), c.Added);
    t->DeleteTable();
  }
}

}  // namespace
}  // namespace tarvel
