/*
 * Runs the demo company maker on real files and reads the results back through the engine's own
 * tables. The first tests check a new company, a second run over it, and the upgrade of tables
 * made from an earlier layout. The later ones check how prepared folders are shared between test
 * programs: one maker builds a template, the others reuse it, and a maker that throws or is killed
 * must leave no half-made result under the final name. Those tests share state through
 * TARVEL_TEST_TMP, which is moved to a private folder for the fixture's life. Tables opened by the
 * small helpers use the default session, while tests that need a database handle open a named
 * session.
 */
#include "app/shell/data/DemoCompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::shell {
namespace {

// The native path of a file whose name may differ in letter case.
std::string Actual(const std::string& Path) {
  std::string text;
  os::PathTextFromNative(Path, text);
  return os::NativePath(text);
}
// A file that cannot be opened reads as an empty string, just like an empty file, so equal results
// do not prove that the file exists.
std::string Bytes(const std::string& Path) {
  std::ifstream in(Actual(Path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DemoCompanyTest : public ::testing::Test {
 protected:
  // The maker activates the engine when needed, so it is switched off again after each test.
  // TearDown runs before the members are destroyed, so the engine is inactive by the time the
  // folder object goes.
  void TearDown() override { GetEngineInstance()->SetActive(false); }
  // A table of the demo opened on its folder in the default session.
  std::unique_ptr<TTarvelTable> Open(const std::string& Folder, const std::string& File) {
    // No session name is set and the folder's path itself serves as the database name, so no
    // database component is needed. An empty Folder means the company's root, where the company
    // file lies.
    auto t = std::make_unique<TTarvelTable>(nullptr);
    std::string text;
    os::PathTextFromNative(folder.Path() + "/" + Folder, text);
    t->SetDatabaseName(text);
    t->SetTableName(File);
    t->Open();
    return t;
  }
  os::testing::TTestFolder folder;
};

TEST_F(DemoCompanyTest, MakesTheCompanyFileItsTablesAndFirstRows) {
  TDemoReport report = MakeDemoCompany(folder.Path());
  EXPECT_FALSE(report.TablesCreated.empty());
  EXPECT_TRUE(report.FieldsAdded.empty());
  // The order in which tables receive rows is no part of the expectation. The sort is by byte
  // value, so capitals come before small letters: "SClientesDetalle.DAT" precedes
  // "Sautorizados.DAT", and "SinvDep.DAT" precedes "Sinventario.DAT". A new name must go into the
  // list at its place in that order.
  std::sort(report.RowsWritten.begin(), report.RowsWritten.end());
  EXPECT_EQ(report.RowsWritten,
            (std::vector<std::string>{
                "SClientesDetalle.DAT", "SCodeBar.DAT", "SEmpresas.DAT", "SFixed.DAT", "SHistoricoCliente.DAT",
                "SInvOferta.DAT", "SSistema.DAT", "SSistemaconfig.DAT", "SUsersFlag.DAT", "SUsuarios.DAT",
                "Sautorizados.DAT", "Sautorizadosconfig.DAT", "Sbancos.DAT", "Sbancosconfig.DAT",
                "Sbeneficiarioconfig.DAT", "Scargosfijos.DAT", "Scategoria.DAT", "Scategoriaconfig.DAT",
                "Sclientes.DAT", "Sclientesconfig.DAT", "Scompuesto.DAT", "Sconceptosconfig.DAT",
                "Sconvenios.DAT", "Scuentasxcobrar.DAT", "Sdepositos.DAT", "Sdepositosconfig.DAT",
                "SinvDep.DAT", "Sinventario.DAT", "Sinventarioconfig.DAT", "Sinvlote.DAT", "Smoneda.DAT",
                "Smonedaconfig.DAT", "Sproveedorconfig.DAT", "Sprovinvent.DAT", "Sseriales.DAT",
                "Starjetas.DAT", "Starjetasconfig.DAT", "Stransbanco.DAT", "Svendedores.DAT",
                "Svendedoresconfig.DAT", "Szonas.DAT", "Szonasconfig.DAT"}));

  auto company = Open("", "SEmpresas.DAT");
  ASSERT_EQ(company->RecordCount(), 1);
  TCompanyRecord r;
  ReadCompanyRecord(*company, r);
  EXPECT_EQ(r.DirDatos, "Empre001\\Data\\");
  EXPECT_FALSE(r.TipoConexion);
  company.reset();

  auto users = Open("Empre001/Data", "SUsuarios.DAT");
  ASSERT_EQ(users->RecordCount(), 1);
  EXPECT_EQ(users->FieldByName("Code")->AsInteger(), 1);
  EXPECT_EQ(users->FieldByName("Nombre")->AsString(), DemoUserName());
  // The stored key must differ from the plain word and yet give it back when unscrambled, hence
  // the two checks.
  EXPECT_EQ(UnscrambleStoredKey(users->FieldByName("Clave")->AsString()), "DEMO");
  EXPECT_NE(users->FieldByName("Clave")->AsString(), "DEMO");
  EXPECT_EQ(users->FieldByName("Horario")->AsString(), std::string(201, '1'));
  EXPECT_EQ(users->FieldByName("Jornada")->AsString(), "1111111");
  EXPECT_EQ(users->FieldByName("ArrayPrecios")->AsString(), "111111");
  EXPECT_TRUE(users->FieldByName("AccesoUsuario")->AsBoolean());
  EXPECT_TRUE(users->FieldByName("AccesoAdm")->AsBoolean());
  // The difference of two date values is a number of days. Fifty years are 50 * 365 = 18250 days
  // plus the leap days among them, at most 13, so 18263 is the upper bound.
  const double days = users->FieldByName("FechaCaduca")->AsDateTime() - users->FieldByName("FechaCreación")->AsDateTime();
  EXPECT_GE(days, 50 * 365);
  EXPECT_LE(days, 50 * 365 + 13);
  // The administrative menu's list: every item of the pruned menu shown.
  const std::string list = ReadBlob(*users, "NameMenuADM");
  TMenuPermissionArray lines{};
  ParseMenuList(list, lines);
  // The array has a fixed size, so the used entries are counted. With 203 of them the last one is
  // at index 202.
  ASSERT_EQ(UsedMenuEntries(lines), 203);
  EXPECT_EQ(lines.front(), (MenuPermissionEntry{"&Mantenimiento", 1}));
  EXPECT_EQ(lines[202], (MenuPermissionEntry{"Con&sultar anulaciones de Compras", 1}));
  for (int i = 0; i < 203; ++i) EXPECT_EQ(lines[i].Enabled, 1) << lines[i].Caption;
  // The raw text is searched here, because the parsed entries no longer show the encoding or the
  // line ends. Each line is the caption followed directly by its enabled digit. The literal is
  // split after \xE9 because a hex escape takes every hex digit that follows, and the "d" of
  // "dito" would be read as part of it.
  EXPECT_NE(list.find("&Tarjetas de cr\xE9" "dito1\r\n"), std::string::npos) << "Windows-1252, CR LF";
  TMenuDataModule menus;
  // A fresh menu is pruned in the same way before the stored lines are applied, so that its items
  // correspond to the list. Each visible item adds 1 to the count, which must then equal the
  // number of lines.
  menus.PruneBranchMenus(0);
  ApplyMenuLines(menus.AdminMenu, lines);
  int shown = 0;
  menus.AdminMenu.Walk([&](TMenuItem& item) { shown += item.Visible(); });
  EXPECT_EQ(shown, 203);
  users.reset();

  auto system = Open("Empre001/Data", "SSistema.DAT");
  ASSERT_EQ(system->RecordCount(), 1);
  EXPECT_EQ(system->FieldByName("DUMMYKEY")->AsString(), "");
  EXPECT_EQ(system->FieldByName("NOMBRE_PRECIO3")->AsString(), "Precio 3 :");
  EXPECT_EQ(system->FieldByName("MONEDA_DEFECTO")->AsString(), "BS");
  EXPECT_EQ(system->FieldByName("NameNDCliente")->AsString(), "Notas de Débito");
  EXPECT_EQ(system->FieldByName("DECIMALESXDEFECTO")->AsInteger(), 2);
  EXPECT_TRUE(system->FieldByName("ACTIVAR_IMPUESTO1")->AsBoolean());
  EXPECT_EQ(system->FieldByName("MTO_IMPUESTO1")->AsFloat(), 9.0);
}

// The next two start from a copy of a company the maker made.
class DemoCompanyAgainTest : public testing::DemoCompanyFixture {
 protected:
  // Database "D" of Session (named Name) on the copy's data folder, open.
  TTarvelDatabase* OpenDataFolder(TTarvelSession& Session, const std::string& Name) {
    // The session gets its name first, since tables reach this database through that name together
    // with "D". The database is created with Session as its owner: callers do not delete it and
    // use the pointer only while Session lives.
    Session.SetSessionName(Name);
    auto* database = new TTarvelDatabase(&Session);
    database->SetDatabaseName("D");
    std::string text;
    os::PathTextFromNative(folder / "Empre001/Data", text);
    database->SetDirectory(text);
    database->Open();
    return database;
  }
  std::unique_ptr<TTarvelTable> Open(const std::string& Folder, const std::string& File) {
    auto t = std::make_unique<TTarvelTable>(nullptr);
    std::string text;
    os::PathTextFromNative(folder.Path() + "/" + Folder, text);
    t->SetDatabaseName(text);
    t->SetTableName(File);
    t->Open();
    return t;
  }
};

// Two proofs are combined: the report must name no change, and the bytes of a sample of files must
// be the same. The bytes would also reveal a rewrite that the report does not mention.
TEST_F(DemoCompanyAgainTest, ASecondRunChangesNoFile) {
  std::map<std::string, std::string> before;
  const char* files[] = {"SEmpresas.DAT", "Empre001/Data/SUsuarios.DAT", "Empre001/Data/SSistema.DAT",
                         "Empre001/Data/Smoneda.DAT", "Empre001/Data/Sclientes.DAT",
                         "Empre001/FileConfig/SSistemaconfig.DAT"};
  for (const char* f : files) before[f] = Bytes(folder / f);
  TDemoReport again = MakeDemoCompany(folder.Path());
  EXPECT_TRUE(again.TablesCreated.empty());
  EXPECT_TRUE(again.FieldsAdded.empty());
  EXPECT_TRUE(again.FieldsChanged.empty());
  EXPECT_TRUE(again.IndexesChanged.empty());
  EXPECT_TRUE(again.Refused.empty());
  EXPECT_TRUE(again.RowsWritten.empty());
  for (const char* f : files) EXPECT_EQ(Bytes(folder / f), before[f]) << f;
}

TEST_F(DemoCompanyAgainTest, AFieldMissingFromAFileIsAddedAndTheRowsKept) {
  // An older SSistema without TIPOSERIE and DESCRIPCIONPERIODOS.
  const TTableLayout* full = FindTableLayout("SSistema");
  // The registry's layout is copied before fields are taken out. MakeDemoCompany later compares
  // the file with the registry, which must therefore stay complete.
  TTableLayout older = *full;
  older.Fields.erase(std::remove_if(older.Fields.begin(), older.Fields.end(),
                                    [](const TFieldLayout& f) {
                                      return f.Name == "TIPOSERIE" || f.Name == "DESCRIPCIONPERIODOS";
                                    }),
                     older.Fields.end());
  {
    // Replace the demo's SSistema by the older structure with two rows.
    TTarvelSession session(nullptr);
    // The session and the table of this block are destroyed at its end, before MakeDemoCompany
    // works on the same file from a session of its own.
    TTarvelDatabase* database = OpenDataFolder(session, "Older");
    // The data file must be there, so its removal is asserted. The results for the index and blob
    // files are ignored, since the new table only needs them to be absent.
    ASSERT_EQ(::unlink(Actual(folder / "Empre001/Data/SSistema.DAT").c_str()), 0);
    ::unlink(Actual(folder / "Empre001/Data/SSistema.IDX").c_str());
    ::unlink(Actual(folder / "Empre001/Data/SSistema.BLB").c_str());
    CreateLayoutTable(*database->Handle(), "SSistema.DAT", older);
    TTarvelTable t(nullptr);
    t.SetSessionName("Older");
    t.SetDatabaseName("D");
    t.SetTableName("SSistema.DAT");
    t.Open();
    // The row with the empty key gets invoice number 5, because key[0] is then the terminating
    // zero. The row "B" gets 77. The different numbers show later that each row kept its own
    // values.
    for (const char* key : {"", "B"}) {
      t.Append();
      t.FieldByName("DUMMYKEY")->SetAsString(key);
      t.FieldByName("NO_FACTURA")->SetAsInteger(key[0] ? 77 : 5);
      t.Post();
    }
    EXPECT_EQ(t.FindField("TIPOSERIE"), nullptr);
  }
  TDemoReport report = MakeDemoCompany(folder.Path());
  // Sorted because the report's order is not fixed by this test. An entry is the file name, a dot
  // and the field, so the name holds two dots.
  std::sort(report.FieldsAdded.begin(), report.FieldsAdded.end());
  EXPECT_EQ(report.FieldsAdded,
            (std::vector<std::string>{"SSistema.DAT.DESCRIPCIONPERIODOS", "SSistema.DAT.TIPOSERIE"}));
  // The table already holds two rows, so its writer is not run, even though the new fields are
  // without a value.
  EXPECT_TRUE(report.RowsWritten.empty());
  auto t = Open("Empre001/Data", "SSistema.DAT");
  ASSERT_EQ(t->RecordCount(), 2);
  ASSERT_NE(t->FindField("TIPOSERIE"), nullptr);
  t->First();
  EXPECT_EQ(t->FieldByName("NO_FACTURA")->AsInteger(), 5);
  // An added field is null in the rows that were there before; no initial value is filled in.
  EXPECT_TRUE(t->FieldByName("TIPOSERIE")->IsNull());
  t->Next();
  EXPECT_EQ(t->FieldByName("DUMMYKEY")->AsString(), "B");
  EXPECT_EQ(t->FieldByName("NO_FACTURA")->AsInteger(), 77);
}


// A table made by an earlier layout is brought up to a later one: fields
// added, widened where every value fits, indexes added, the rows kept; a
// change that would lose values is named and not made.
TEST_F(DemoCompanyAgainTest, ALaterLayoutWidensFieldsAndAddsIndexesButRefusesLosses) {
  // Both layouts carry the same base name, so they stand for one table at two points in time.
  auto layout = [](std::vector<TFieldLayout> Fields, std::vector<TIndexLayout> Indexes) {
    TTableLayout l;
    l.BaseName = "Prueba";
    l.Fields = std::move(Fields);
    l.Indexes = std::move(Indexes);
    return l;
  };
  const TIndexLayout primary{"", "CODIGO", static_cast<std::uint8_t>(data::ixPrimary | data::ixCaseInsensitive)};
  const TTableLayout earlier = layout({{"CODIGO", data::ftString, 10}, {"NOMBRE", data::ftString, 10},
                                       {"NUMERO", data::ftSmallint}, {"MONTO", data::ftString, 10}},
                                      {primary});
  // One field for each outcome: CODIGO is unchanged and must appear in no list, NOMBRE grows from
  // 10 to 30, NUMERO goes from a small to a full integer, MONTO would turn from text into a
  // number, and EXTRA is new. The index PorNombre is new as well.
  const TTableLayout later =
      layout({{"CODIGO", data::ftString, 10}, {"NOMBRE", data::ftString, 30}, {"NUMERO", data::ftInteger},
              {"MONTO", data::ftFloat}, {"EXTRA", data::ftString, 5}},
             {primary, {"PorNombre", "NOMBRE", 0}});
  TTarvelSession session(nullptr);
  TTarvelDatabase* database = OpenDataFolder(session, "Later");
  CreateLayoutTable(*database->Handle(), "Prueba.DAT", earlier);
  {
    TTarvelTable t(nullptr);
    t.SetSessionName("Later");
    t.SetDatabaseName("D");
    t.SetTableName("Prueba.DAT");
    t.Open();
    // Names run against the codes: row 1 is "C1", "Nombre 2", 300 and row 2 is "C2", "Nombre 1",
    // 600. Ordering by name thus gives a different first row than ordering by code, which shows
    // later that the new index is really in use.
    for (int i : {1, 2}) {
      t.Append();
      t.FieldByName("CODIGO")->SetAsString("C" + std::to_string(i));
      t.FieldByName("NOMBRE")->SetAsString("Nombre " + std::to_string(3 - i));
      t.FieldByName("NUMERO")->SetAsInteger(300 * i);
      t.FieldByName("MONTO")->SetAsString("1,5");
      t.Post();
    }
  }
  // The table object of the block above is already gone here, so the file is not held open while
  // its structure changes.
  const TLayoutUpgrade upgrade = AddMissingLayoutFields(*database->Handle(), "Prueba.DAT", later);
  EXPECT_EQ(upgrade.FieldsAdded, std::vector<std::string>{"EXTRA"});
  EXPECT_EQ(upgrade.FieldsChanged, (std::vector<std::string>{"NOMBRE", "NUMERO"}));
  EXPECT_EQ(upgrade.IndexesChanged, std::vector<std::string>{"PorNombre"});
  // A refused field does not stop the others: the remaining changes of the same call are still
  // made.
  EXPECT_EQ(upgrade.Refused, std::vector<std::string>{"MONTO"});
  {
    TTarvelTable t(nullptr);
    t.SetSessionName("Later");
    t.SetDatabaseName("D");
    t.SetTableName("Prueba.DAT");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("NOMBRE")->Size(), 30);
    EXPECT_EQ(t.FieldByName("MONTO")->DataType(), data::ftString) << "left as it was";
    // Under this index "Nombre 1" comes first, so the first row is C2 with 600. By code it would
    // have been C1.
    t.SetIndexName("PorNombre");
    t.First();
    EXPECT_EQ(t.FieldByName("CODIGO")->AsString(), "C2");
    EXPECT_EQ(t.FieldByName("NOMBRE")->AsString(), "Nombre 1");
    EXPECT_EQ(t.FieldByName("NUMERO")->AsInteger(), 600);
    EXPECT_EQ(t.FieldByName("MONTO")->AsString(), "1,5");
    EXPECT_TRUE(t.FieldByName("EXTRA")->IsNull());
  }
  // Once up to date, nothing more to do.
  const TLayoutUpgrade again = AddMissingLayoutFields(*database->Handle(), "Prueba.DAT", later);
  EXPECT_TRUE(again.FieldsAdded.empty() && again.FieldsChanged.empty() && again.IndexesChanged.empty());
  // The refusal comes back on each call, because MONTO in the file still differs from the layout.
  EXPECT_EQ(again.Refused, std::vector<std::string>{"MONTO"});
}

// TARVEL_TEST_TMP pointed at a folder for the object's life, then put back
// as it was (or unset).
class TTestTmpAt {
 public:
  explicit TTestTmpAt(const std::string& Folder) {
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("TARVEL_TEST_TMP")) FOld = old;
    ::setenv("TARVEL_TEST_TMP", Folder.c_str(), 1);
  }
  ~TTestTmpAt() {
    if (FOld)
      ::setenv("TARVEL_TEST_TMP", FOld->c_str(), 1);
    else
      ::unsetenv("TARVEL_TEST_TMP");
  }
  // A copy would restore the variable a second time, possibly while the other object still needs
  // it moved.
  TTestTmpAt(const TTestTmpAt&) = delete;
  TTestTmpAt& operator=(const TTestTmpAt&) = delete;

 private:
  // Empty when the variable was not set at all, which is different from a variable set to an empty
  // text. The destructor relies on this to choose between setting and unsetting.
  std::optional<std::string> FOld;
};

// A company copy whose clients' codes a test writes and reads.
class ClientCodesFixture : public testing::DemoCompanyFixture {
 protected:
  // Only the code is filled in. The table is opened and closed within the call, so nothing stays
  // open on the folder when a fixture empties or replaces it.
  void AddClient(const std::string& Code) {
    TTarvelTable t(nullptr);
    std::string text;
    os::PathTextFromNative(folder / "Empre001/Data", text);
    t.SetDatabaseName(text);
    t.SetTableName("Sclientes.DAT");
    t.Open();
    t.Append();
    t.FieldByName("FC_CODIGO")->SetAsString(Code);
    t.Post();
    t.Close();
  }
  std::vector<std::string> Clients() {
    std::vector<std::string> codes;
    TTarvelTable t(nullptr);
    std::string text;
    os::PathTextFromNative(folder / "Empre001/Data", text);
    t.SetDatabaseName(text);
    t.SetTableName("Sclientes.DAT");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) codes.push_back(t.FieldByName("FC_CODIGO")->AsString());
    t.Close();
    return codes;
  }
  // Compares the exact text, letter case included, and gives 0 for a code that is not there.
  int CountOf(const std::string& Code) {
    const std::vector<std::string> codes = Clients();
    return static_cast<int>(std::count(codes.begin(), codes.end(), Code));
  }
};

// A fixture whose preparation (a client row) is written once per build of
// the program: every case starts from the prepared row without what an
// earlier case of the fixture wrote, and writes a row of its own for the
// later cases to miss.
class PreparedCompanyTest : public ClientCodesFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // Static, so that all cases of this program share one prepared company. A fresh object would
    // act as a new program, which is what SharedPreparationTest makes use of.
    static testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared, [this] { DemoCompanyFixture::SetUp(); },
        [this] {
          ++Preparations();
          AddClient("PREPARED");
        },
        [this] { FFinished = true; });
  }
  // GoogleTest builds a new fixture object for each case, so the count must live outside the
  // object.
  static int& Preparations() {
    static int count = 0;
    return count;
  }
  bool FFinished = false;
};

// The count may be 0 when another program of the same build has already made the prepared company.
// The finishing step, by contrast, runs in each case, whether or not the preparation did. The loop
// also looks for the case's own code, which must be absent until AddClient writes it, so the cases
// pass in any order.
TEST_P(PreparedCompanyTest, StartsFromThePreparedRowAloneAndKeepsItsOwnRowToItself) {
  EXPECT_LE(Preparations(), 1) << "made by the first program of the build that needs it";
  EXPECT_TRUE(FFinished);
  EXPECT_EQ(CountOf("PREPARED"), 1);
  for (const char* other : {"CASE-A", "CASE-B", "CASE-C"}) EXPECT_EQ(CountOf(other), 0) << other;
  AddClient(GetParam());
  EXPECT_EQ(CountOf(GetParam()), 1);
}

// The test's loop names these same codes; a value added here belongs there too.
INSTANTIATE_TEST_SUITE_P(Cases, PreparedCompanyTest, ::testing::Values("CASE-A", "CASE-B", "CASE-C"));

// The prepared company as programs of one build find it: in a templates
// folder of the test's own (TARVEL_TEST_TMP points there while the fixture
// lives; the demo company's template stays where it was), each round a new
// program (a fresh TPreparedCompany).
class SharedPreparationTest : public ClientCodesFixture {
 protected:
  // The order of the members matters. The template's name is found while the variable still has
  // its old value, then the folder is made, then the variable is pointed at it. Destruction runs
  // the other way, so the variable is restored before the folder object goes.
  struct TRoot {
    std::string DemoCompanyTemplateName = testing::DemoCompanyTemplateName();  // found before the move
    os::testing::TTestFolder Folder;
    TTestTmpAt Moved{Folder.Path()};
  };
  // Left empty so that the base class does not prepare the copy by itself. The test calls that
  // set-up through SetUpPrepared, once for each round.
  void SetUp() override {}
  // The templates (and work folders) made from the demo company in the
  // templates folder.
  std::vector<std::string> Templates() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.Folder.Path()))
      if (e.path().filename().string().starts_with(root.DemoCompanyTemplateName))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The copy's folder emptied, as a new test finds it.
  void Empty() {
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) std::filesystem::remove_all(e.path());
  }
  TRoot root;
};

// TearDown is called by hand after each round to end that "program", and GoogleTest calls it once
// more at the end, so it has to bear being repeated.
TEST_F(SharedPreparationTest, MadeOnceReplacingEarlierBuildsAndNotSharedWhenThePreparationFails) {
  int preparations = 0;
  const auto prepare = [&] {
    ++preparations;
    AddClient("PREPARED");
  };
  // A preparation that throws leaves nothing behind; the next program makes it.
  {
    // The throwing preparation does not touch the counter, so the first successful round still
    // brings it to exactly 1.
    testing::TPreparedCompany prepared;
    EXPECT_THROW(SetUpPrepared(
                     prepared, [this] { DemoCompanyFixture::SetUp(); },
                     [] { throw std::runtime_error("preparation"); }),
                 std::runtime_error);
    DemoCompanyFixture::TearDown();
    Empty();
    EXPECT_TRUE(prepared.Folder.empty());
    EXPECT_EQ(Templates(), std::vector<std::string>{});
  }
  const std::string prefix = root.DemoCompanyTemplateName + "-prepared-";
  // What an earlier build of the program made for this suite goes when the
  // template is made; another suite's stays.
  const std::string earlier = prefix + "123-SharedPreparationTest", other = prefix + "123-Other-SharedPreparationTest";
  for (const std::string& name : {earlier, other}) std::filesystem::create_directories(root.Folder / name);
  std::filesystem::path first;
  for (const char* program : {"FIRST", "SECOND", "THIRD"}) {
    SCOPED_TRACE(program);
    testing::TPreparedCompany prepared;
    SetUpPrepared(prepared, [this] { DemoCompanyFixture::SetUp(); }, prepare);
    // A fatal failure inside a called function only leaves that function, so it is checked here
    // before the round goes on.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(preparations, 1) << "made once";
    // The first round sets the folder; the later rounds must find the same one, without preparing
    // again.
    if (first.empty()) first = prepared.Folder;
    EXPECT_EQ(prepared.Folder, first);
    EXPECT_EQ(first.filename().string().substr(0, prefix.size()), prefix);
    std::vector<std::string> expected{other, first.filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Templates(), expected) << "the earlier build's gone, no work folder left";
    EXPECT_EQ(CountOf("PREPARED"), 1);
    // Each round adds its own row only after this check. The third round would therefore show rows
    // of the first two if they had been written into the template and not into the copy.
    for (const char* other : {"FIRST", "SECOND"}) EXPECT_EQ(CountOf(other), 0) << other;
    AddClient(program);
    DemoCompanyFixture::TearDown();
    Empty();
  }
}

// A shared template made under a test folder of its own (TARVEL_TEST_TMP
// points there for the test's length).
class SharedTemplateTest : public ::testing::Test {
 protected:
  // Makes the template "probe": notes the maker in "makers" beside it,
  // writes "part", takes a while (or dies there with Die), then writes
  // "whole".
  void MakeProbe(const std::filesystem::path& Work, bool Die = false) {
    std::filesystem::create_directories(Work);
    // The file lies beside the work folder, so it survives when that folder is removed. Append
    // mode lets several processes add their lines without overwriting each other's.
    const int fd = ::open((root / "makers").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      const std::string line = std::to_string(::getpid()) + "\n";
      (void)!::write(fd, line.data(), line.size());
      ::close(fd);
    }
    // The temporary stream is closed at the end of the statement, so "part" is on file before the
    // process may be killed. SIGKILL cannot be caught, so no destructor or handler gets to clean
    // up.
    std::ofstream(Work / "part") << "part";
    if (Die) ::kill(::getpid(), SIGKILL);
    // The pause keeps the template incomplete long enough for other processes to arrive meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(Work / "whole") << "whole";
  }
  // Runs Child in a child process and returns its id. With Start (a
  // pipe), Child runs once every holder of the pipe's write end closed it.
  static int InChild(const std::function<int()>& Child, const int* Start = nullptr) {
    // The child first closes its own copy of the write end; otherwise the pipe would never reach
    // its end and the read would wait forever. It leaves through _exit, so the destructors and
    // test report inherited from the parent do not run in it, and the parent's folder stays. An
    // exception gives exit code 2, as distinct from the 1 that Child itself may return.
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 2;
      try {
        if (Start != nullptr) {
          ::close(Start[1]);
          char c;
          (void)!::read(Start[0], &c, 1);  // returns at EOF
        }
        code = Child();
      } catch (...) {
      }
      ::_exit(code);
    }
    return static_cast<int>(pid);
  }
  static int Wait(int Pid) {
    int status = 0;
    ::waitpid(Pid, &status, 0);
    // This is the raw status; callers take it apart with the WIF... macros to tell an exit code
    // from a signal.
    return status;
  }
  std::vector<std::string> Makers() {
    std::vector<std::string> lines;
    std::ifstream in(root / "makers");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // What the template folder holds, by file name.
  std::map<std::string, std::string> Probe() {
    // Throws when the template folder does not exist, which fails the test.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(root / "probe"))
      files[e.path().filename().string()] = Bytes(e.path().string());
    return files;
  }
  // Must stay before the next member, which takes its path; the variable is then also restored
  // before this folder object is destroyed.
  os::testing::TTestFolder root;
  TTestTmpAt moved{root.Path()};
};

TEST_F(SharedTemplateTest, ProgramsStartingTogetherWaitForOneMaker) {
  // The pipe serves as a starting signal. All four children wait on it until the parent closes its
  // write end below, so they ask for the template at nearly the same time.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<int> children;
  for (int i = 0; i < 4; ++i)
    children.push_back(InChild(
        [&] {
          const std::filesystem::path made =
              testing::SharedTestTemplate("probe", [&](const std::filesystem::path& Work) { MakeProbe(Work); });
          return made == std::filesystem::path(root.Path()) / "probe" && Bytes((made / "whole").string()) == "whole"
                     ? 0
                     : 1;
        },
        start));
  ::close(start[0]);
  ::close(start[1]);
  // Each child exits with 0 only if it got the expected path and "whole" was complete when the
  // call returned, so a child that did not wait for the maker shows up here.
  for (int pid : children) {
    const int status = Wait(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(Makers().size(), 1u);
  EXPECT_EQ(Probe(), (std::map<std::string, std::string>{{"part", "part"}, {"whole", "whole"}}));
}

TEST_F(SharedTemplateTest, ATemplateMadeBeforeTheSourcesChangedIsNotUsed) {
  const auto make = [&] {
    return testing::SharedTestTemplate("probe", [&](const std::filesystem::path& Work) { MakeProbe(Work); });
  };
  const std::filesystem::path folder(root.Path());
  // With a stamp file in the folder, its text without the line end becomes part of the template's
  // name: "a1" gives "probe-sa1". Without one, as in the other tests, the name is plain "probe".
  root.WriteFile("sources.stamp", "a1\n");
  EXPECT_EQ(make(), folder / "probe-sa1");
  // The second call with the same stamp finds the template ready, so the number of makers stays at
  // 1. Only the changed stamp brings it to 2.
  EXPECT_EQ(make(), folder / "probe-sa1");
  EXPECT_EQ(Makers().size(), 1u);
  root.WriteFile("sources.stamp", "b2\n");
  EXPECT_EQ(make(), folder / "probe-sb2");
  EXPECT_EQ(Makers().size(), 2u);
}

TEST_F(SharedTemplateTest, AMakerThatThrowsLeavesNoFolderAndTheNextMakesItWhole) {
  EXPECT_THROW(testing::SharedTestTemplate("probe",
                                           [&](const std::filesystem::path& Work) {
                                             MakeProbe(Work);
                                             throw std::runtime_error("made halfway");
                                           }),
               std::runtime_error);
  // The whole folder is listed, so a work folder left under whatever name would be noticed too.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(root.Path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"makers"}) << "neither the template nor its work folder";

  EXPECT_EQ(testing::SharedTestTemplate("probe", [&](const std::filesystem::path& Work) { MakeProbe(Work); }),
            std::filesystem::path(root.Path()) / "probe");
  EXPECT_EQ(Makers().size(), 2u);
  EXPECT_EQ(Probe(), (std::map<std::string, std::string>{{"part", "part"}, {"whole", "whole"}}));
}

TEST_F(SharedTemplateTest, AMakerThatDiesLeavesNoFolderAndTheNextMakesItWhole) {
  // The maker must run in a child process, since the signal would otherwise end the test program
  // itself.
  const int status = Wait(InChild([&] {
    testing::SharedTestTemplate("probe", [&](const std::filesystem::path& Work) { MakeProbe(Work, true); });
    return 0;
  }));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // The files were written in a work folder, so a maker killed midway has not produced anything
  // under the final name.
  EXPECT_FALSE(std::filesystem::exists(root / "probe"));

  const std::filesystem::path made =
      testing::SharedTestTemplate("probe", [&](const std::filesystem::path& Work) { MakeProbe(Work); });
  EXPECT_EQ(made, std::filesystem::path(root.Path()) / "probe");
  // One line comes from the killed child and one from this process, which shows that the second
  // call really made the template anew.
  EXPECT_EQ(Makers().size(), 2u);
  EXPECT_EQ(Probe(), (std::map<std::string, std::string>{{"part", "part"}, {"whole", "whole"}}));
}

}  // namespace

}  // namespace tarvel::shell
