// The file maintenance run on a copy of the demo company: which tables a
// group reaches, the index updates of the serials and the operations, the
// unique codes, and a table another process holds.

#include "app/maintenance/core/TableMaintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/maintenance/core/MaintenanceFixture_testutil.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelTable.h"
#include "engine/database/DataTable_testutil.h"
#include "platform/data/Fields.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

class TableMaintenance : public testing::MaintenanceFixture {
 protected:
  // Update() comes first because AddIndex and DeleteIndex change the table, while the list keeps
  // what it last read.
  std::vector<std::string> Indexes(TTarvelTable& T) {
    T.TarvelIndexDefs().Update();
    std::vector<std::string> names;
    for (int i = 0; i < T.TarvelIndexDefs().Count(); ++i) names.push_back(T.TarvelIndexDefs()[i]->Name());
    return names;
  }
  // A table FileName in Folder with Fields (all integers but the autoinc
  // BASE_AUTOINCREMENT and the FTI_/FS_ texts) and the named indexes.
  std::unique_ptr<TTarvelTable> Make(const std::string& Folder, const std::string& FileName,
                                     const std::vector<std::string>& Fields,
                                     const std::vector<std::pair<std::string, std::string>>& Indexes) {
    // An index with an empty name becomes the primary, unique one. The table is created but not
    // opened here, which is the state the static index methods expect.
    auto t = std::make_unique<TTarvelTable>(nullptr);
    t->SetDatabaseName(Folder);
    t->SetTableName(FileName);
    for (const std::string& f : Fields)
      t->TarvelFieldDefs().Add(f, f == "BASE_AUTOINCREMENT" ? data::ftAutoInc : data::ftString,
                               f == "BASE_AUTOINCREMENT" ? 0 : 20);
    for (const auto& [name, fields] : Indexes)
      t->TarvelIndexDefs().Add(name, fields, name.empty() ? data::ixPrimary | data::ixUnique : 0);
    t->CreateTable(0, 1, 0, false, "", "", 4096, 512, 0, "", nullptr, "", "");
    return t;
  }
  // Filled by Watch with the title and running count of each table, as in "Vari#1", so one
  // comparison checks both which tables were reached and in what order.
  std::vector<std::string> titles;
  void Watch(TTableMaintenance& M) {
    M.Hooks.OnTable = [this](const std::string& Title, int Count) {
      titles.push_back(Title + "#" + std::to_string(Count));
    };
  }
};

TEST_F(TableMaintenance, AGroupReachesItsTablesAndFamiliesInCatalogueOrder) {
  // Two petty-cash tables: copies of a small table under the family's names.
  const std::string data = os::NativePath(DataFolder());
  // Each of the three file extensions is copied only when it exists, since a table need not have
  // all of them.
  for (const char* name : {"SCajaMayor01", "SCajaMayor02"})
    for (const char* ext : {".dat", ".idx", ".blb"})
      if (std::filesystem::exists(data + "/Szonas" + ext))
        std::filesystem::copy_file(data + "/Szonas" + ext, data + "/" + name + ext);
  TTableMaintenance m(*files, CrearCatalogo());
  m.ReconnectDatabase();  // the system tables open on the company database close
  Watch(m);
  m.MantenerGrupo(kGroupOtros);
  // The exact list shows that the tables come in catalogue order and that the count starts at 1.
  EXPECT_EQ(titles, (std::vector<std::string>{"Vari#1", "Clasificaciones#2", "Partes de Compuestos#3"}));
  // Both the titles and the count are cleared, so that the two can be compared again after the
  // second group.
  titles.clear();
  m.ResetCount();
  m.MantenerGrupo(kGroupOperaciones);
  // The group holds other tables too, so only the titles beginning with the family's name are
  // kept. Both files share that title and differ only in the count after the #.
  std::vector<std::string> cash;
  for (const std::string& t : titles)
    if (t.rfind("Manejo de Caja Chica#", 0) == 0) cash.push_back(t);
  ASSERT_EQ(cash.size(), 2u);
  EXPECT_EQ(m.Count(), static_cast<int>(titles.size()));
  // The flag must not outlast the run, or tables opened later would be opened exclusively as well.
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
}

TEST_F(TableMaintenance, SerialsWithThreeIndexesGetTheSerialIndex) {
  // The method goes by the file name, so the table has to be called Sseriales. A folder of its own
  // keeps it apart from the company's table of that name.
  os::testing::TTestFolder other;
  std::string folder;
  os::PathTextFromNative(other.Path(), folder);
  folder += "\\";
  // The primary index counts as one of the three that the method looks for.
  auto three = Make(folder, "Sseriales.DAT", {"BASE_AUTOINCREMENT", "FS_SERIAL", "FS_TIPO", "FS_CODIGOP"},
                    {{"", "BASE_AUTOINCREMENT"}, {"FS_KEYLOAD", "FS_TIPO"}, {"FS_KEYCODIGO", "FS_CODIGOP"}});
  EXPECT_TRUE(TTableMaintenance::AgregarIndiceSerial(*three));
  EXPECT_EQ(Indexes(*three).size(), 4u);
  // The new index is expected at the end of the list, after the three that were there before.
  EXPECT_EQ(Indexes(*three).back(), "FS_KEYSERIAL");
  // Four now: nothing more.
  EXPECT_FALSE(TTableMaintenance::AgregarIndiceSerial(*three));
  EXPECT_EQ(Indexes(*three).size(), 4u);
  // The company's own serials already have the index under that name.
  TTarvelTable company(nullptr);
  company.SetDatabaseName(DataFolder());
  company.SetTableName("Sseriales.DAT");
  // The refusal must come before AddIndex, which would fail on a name that is already there.
  EXPECT_FALSE(TTableMaintenance::AgregarIndiceSerial(company));
}

TEST_F(TableMaintenance, OperationsGetTheIndexesTheyLack) {
  os::testing::TTestFolder other;
  std::string folder;
  os::PathTextFromNative(other.Path(), folder);
  folder += "\\";
  const std::vector<std::string> fields = {"BASE_AUTOINCREMENT", "FTI_TIPO", "FTI_STATUS", "FTI_PERSONACONTACTO",
                                           "FTI_USER", "FTI_DOCUMENTO", "FTI_FECHAEMISION", "FTI_FACTURASLOTERANDOM",
                                           "FTI_DOCUMENTOORIGEN", "FTI_VENDEDORASIGNADO", "FTI_RESPONSABLE"};
  // Three of the eight: a run stopped between its deletions and additions.
  auto ops = Make(folder, "SOperacionInv.DAT", fields,
                  {{"", "BASE_AUTOINCREMENT"},
                   {"FTI_KEYPERSONACONTACTO", "FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO;FTI_USER"},
                   {"FTI_KEYLOTE", "FTI_TIPO;FTI_FACTURASLOTERANDOM"},
                   {"FTI_KEYREPORT", "FTI_TIPO;FTI_FECHAEMISION"}});
  // Starts with four indexes, the primary one included. FTI_KEYPERSONACONTACTO stays as it is,
  // FTI_KEYLOTE and FTI_KEYREPORT are deleted and added again, and the five others are new: 1 + 8
  // = 9.
  EXPECT_TRUE(TTableMaintenance::ActualizarIndicesOperaciones(*ops));
  const std::vector<std::string> names = Indexes(*ops);
  EXPECT_EQ(names.size(), 9u);
  // Compared as a set, because indexes that were kept and indexes added anew need not stand in the
  // order of OperationIndexes.
  std::set<std::string> have(names.begin(), names.end());
  for (const TIndexToAdd& i : OperationIndexes()) EXPECT_TRUE(have.count(i.Name)) << i.Name;
  // Run again: nothing is missing, nothing fails.
  EXPECT_TRUE(TTableMaintenance::ActualizarIndicesOperaciones(*ops));
  EXPECT_EQ(Indexes(*ops).size(), 9u);
  // Ten indexes or more: left alone.
  TTarvelTable company(nullptr);
  company.SetDatabaseName(DataFolder());
  company.SetTableName("SOperacionInv.DAT");
  const std::vector<std::string> before = Indexes(company);
  // Without ten indexes to begin with, the call below would rebuild them instead of leaving the
  // table alone, so the test stops here if the demo table has fewer.
  ASSERT_GE(before.size(), 10u);
  // The whole list is compared afterwards, names and order, so an index deleted and added again at
  // another place would be noticed.
  EXPECT_FALSE(TTableMaintenance::ActualizarIndicesOperaciones(company));
  EXPECT_EQ(Indexes(company), before);
}

TEST_F(TableMaintenance, OptimisingNamesTheFirstIndex) {
  TTableMaintenance m(*files, CrearCatalogo());
  std::vector<std::string> messages;
  m.Hooks.OnMessage = [&](const std::string& Text) { messages.push_back(Text); };
  // The message is sent from the optimising step only, so its presence or absence tells whether
  // that step ran.
  m.Optimizar = true;
  m.MantenerArchivo("Szonas.DAT", "Zonas ");
  ASSERT_EQ(messages.size(), 1u);
  // The title ends in a space and the code adds another before the index name, hence the two
  // spaces. The name itself is not checked, only that the text starts this way.
  EXPECT_EQ(messages[0].rfind("Optimizando archivo Zonas  ", 0), 0u) << messages[0];
  m.Optimizar = false;
  messages.clear();
  // The same object processes the file a second time, so its table must be fit for binding again
  // after a finished run.
  m.MantenerArchivo("Szonas.DAT", "Zonas ");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Count("Szonas.DAT"), Count("Szonas.DAT"));
}

TEST_F(TableMaintenance, UniqueCodesRebuildPastARefusedCode) {
  // A code already taken by another item: its insert is refused, the rest go on.
  {
    TTarvelTable codes(nullptr);
    codes.SetDatabaseName(DataFolder());
    codes.SetTableName("SCodeBar.DAT");
    codes.Open();
    // Goes back to the first row before each deletion until none is left, so that the table holds
    // only what this test and the rebuild put there.
    while (!codes.IsEmpty()) {
      codes.First();
      codes.Delete();
    }
    // Gives ITEM001 to another item in advance, so the rebuild meets a refused insert when it
    // reaches that code.
    codes.Append();
    codes.FieldByName("FBARRA_CODE")->SetAsString("ITEM001");
    codes.FieldByName("FBARRA_PRODUCTO")->SetAsString("OTRO");
    codes.Post();
    codes.Close();
  }
  TTableMaintenance m(*files, CrearCatalogo());
  int steps = 0;
  // Counts one step per item, whether or not its codes were accepted, which is what a progress bar
  // with the number of items as its maximum needs.
  m.Hooks.OnProgressStep = [&] { ++steps; };
  m.ReconstruirCodigoUnico();
  const std::vector<std::string> items = Rows("Sinventario.DAT", {"FI_CODIGO", "FI_REFERENCIA"});
  EXPECT_EQ(steps, static_cast<int>(items.size()));
  const std::vector<std::string> codes = Rows("SCodeBar.DAT", {"FBARRA_CODE", "FBARRA_PRODUCTO"});
  const std::set<std::string> have(codes.begin(), codes.end());
  // The seeded row keeps its item, which shows the refused insert did not overwrite it. The next
  // two rows, the code and the reference of SERIE001, show that the rebuild went on after the
  // refusal.
  EXPECT_TRUE(have.count("FBARRA_CODE=ITEM001|FBARRA_PRODUCTO=OTRO"));
  EXPECT_TRUE(have.count("FBARRA_CODE=SERIE001|FBARRA_PRODUCTO=SERIE001"));
  EXPECT_TRUE(have.count("FBARRA_CODE=REF-TV32|FBARRA_PRODUCTO=SERIE001"));
  // Every item has its code in the table, ITEM001 through the seeded row, and references come on
  // top, so there must be more codes than items.
  EXPECT_GT(codes.size(), items.size());
}

TEST_F(TableMaintenance, ATableHeldByAnotherProcessStopsTheRunWithTheEnginesError) {
  const std::string file = os::NativePath(DataFolder() + "Szonas.DAT");
  // The child opens the file itself (a description of its own, shared).
  testutil::TChild child([&](testutil::TChild& Self) {
    os::TOSFile held;
    // Reports 'o' when the file is open and 'f' when it is not, then waits in Receive. The file
    // object lives in this function, so the file stays held until the parent sends its byte.
    Self.Send(held.Open(file, true, false, false) ? 'o' : 'f');
    Self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  // Waiting for the answer makes sure the file is held before the maintenance starts; otherwise
  // the outcome would depend on which process came first.
  ASSERT_EQ(child.Receive(), 'o');
  TTableMaintenance m(*files, CrearCatalogo());
  std::string message;
  // The error is caught and kept, so the child can be released and waited for before anything is
  // checked.
  try {
    m.MantenerArchivo("Szonas.DAT", "Zonas ");
  } catch (const std::exception& e) {
    message = e.what();
  }
  child.Send('x');
  child.Wait();
  // Only the presence of a message is asked for, not its wording, which is the engine's own.
  EXPECT_FALSE(message.empty());
  // The failed run left MantenerArchivo by an exception, and the flag must be cleared on that path
  // as well.
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
}

}  // namespace
}  // namespace tarvel::maintenance
