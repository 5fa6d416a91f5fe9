/*
 * Tests the data modules against a copy of the demo company: which tables each routine opens and
 * in what order, what the close routines leave open, optional and archived tables, post errors and
 * the calculated line cost. The fixture connects TSistemaFiles first, then builds the other
 * modules and hooks their tables so that each open adds a name to a shared list. Message dialogs
 * are caught in a second list, which several tests expect to stay empty.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/CursorOpenCount.h"
#include "platform/data/DBError.h"

namespace tarvel::shell {
namespace {

// The six data modules on a copy of the demo company, connected locally;
// each table component records when it opens.
class DataModulesTest : public testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    // The hook answers at once, so a message cannot stop the test run waiting for a user, and its
    // text is kept for the checks.
    SetMessageDialogHook([this](const std::string& Text, TMessageKind, unsigned) {
      messages.push_back(Text);
      return 1;
    });
    // The central module comes first and is connected before the others are built, since their
    // open routines go through it.
    sistema = std::make_unique<TSistemaFiles>(nullptr);
    sistema->Connect(true);
    inventario = std::make_unique<TInventarioFiles>(nullptr);
    bancos = std::make_unique<TBancosFiles>(nullptr);
    clientes = std::make_unique<TClientesFiles>(nullptr);
    proveedores = std::make_unique<TProveedoresFiles>(nullptr);
    trans = std::make_unique<TDataModuleTrans>(nullptr);
    // The tables of sistema itself are left out, so opened lists only the business modules'
    // tables. The cast skips components that are not tables.
    for (data::TComponent* m : std::vector<data::TComponent*>{inventario.get(), bancos.get(), clientes.get(),
                                                               proveedores.get(), trans.get()})
      for (int i = 0; i < m->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<TTarvelTable*>(m->Components(i)))
          t->AfterOpen = [this](data::TDataSet* D) { opened.push_back(D->Name()); };
  }
  void TearDown() override {
    // The modules go in reverse order of creation, with sistema last because their tables were
    // opened through it. The dialog hook stays until then, as it also catches messages raised
    // while they close, and must be removed before the fixture it points to is gone.
    trans.reset();
    proveedores.reset();
    clientes.reset();
    bancos.reset();
    inventario.reset();
    sistema.reset();
    SetMessageDialogHook(nullptr);
    DemoCompanyFixture::TearDown();
  }
  // Makes a table under a path text folder of the copy.
  void MakeTable(const std::string& Folder, const std::string& File, const TTableLayout& Layout) {
    // A database component of its own, local to this call, keeps the table making apart from the
    // databases sistema holds.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("Maker");
    database.SetDirectory(Base() + Folder);
    database.Open();
    CreateLayoutTable(*database.Handle(), File, Layout);
  }
  std::vector<std::string> OpenedBy(const std::function<void()>& Routine) {
    // Clearing first makes the result the opens of this one call, so an empty list means that it
    // opened nothing.
    opened.clear();
    Routine();
    return opened;
  }

  std::unique_ptr<TSistemaFiles> sistema;
  std::unique_ptr<TInventarioFiles> inventario;
  std::unique_ptr<TBancosFiles> bancos;
  std::unique_ptr<TClientesFiles> clientes;
  std::unique_ptr<TProveedoresFiles> proveedores;
  std::unique_ptr<TDataModuleTrans> trans;
  std::vector<std::string> opened;
  std::vector<std::string> messages;
};

using Names = std::vector<std::string>;

// Runs each open routine twice: the first call must open exactly the expected tables in order, and
// the second must leave the open tables alone.
TEST_F(DataModulesTest, EachOpenRoutineOpensItsTablesInCatalogueOrderAndASecondCallOpensNothing) {
  struct Case {
    const char* Routine;
    std::function<void()> Open;
    Names Expected;
  };
  // The TransOpenFiles case asks for assemblies yet expects five names, because the demo company
  // has no SEnsambles table.
  const Case cases[] = {
      {"InventarioOpenFiles", [&] { inventario->InventarioOpenFiles(); },
       {"FI_INVENTARIOS", "FD_CATEGORIAS", "FDP_DEPOSITO", "FTP_PROVEEDOR", "FT_INVDEPO", "FC_COMPUESTOS",
        "FS_SERIALES", "FL_INVLOTES", "FII_OFERTAS", "FDB_CODEBAR"}},
      {"InventarioConfigOpenFiles", [&] { inventario->InventarioConfigOpenFiles(); },
       {"FI_INVENTCONFIG", "FD_CATEGCONFIG", "FDP_DEPCONFIG"}},
      {"BancosOpenFiles", [&] { bancos->BancosOpenFiles(); },
       {"FB_BANCO", "FM_MONEDAS", "FBC_CONCEPTO", "FBB_BENEFICIA", "FBF_PAGOSFIJOS", "FIF_INSTITUCION",
        "FTB_TRANBANCOS", "FTB_TRANSCUENTAS", "F_FPAGOFLAG", "FB_IGTF"}},
      {"BancosConfigOpenFiles", [&] { bancos->BancosConfigOpenFiles(); },
       {"FB_BANCOCONFIG", "FM_MONEDASCONFIG", "FBC_CONCEPTOCONFIG", "FBB_BENEFICIACONFIG"}},
      {"ClientesOpenFiles", [&] { clientes->ClientesOpenFiles(true); },
       {"FC_CLIENTE", "FHC_HISTORICO", "FZ_ZONA", "FTJ_TARJETA", "FV_VENDEDORE", "FCA_AUTORIZADO", "FCV_CONVENIO",
        "FCF_CARGOSFIJO", "FCC_RETENCIONES", "FCC_CLIENTE", "FEC_EVENTUAL", "FC_DETALLE", "FV_COMISIONES"}},
      {"ClientesConfigOpenFiles", [&] { clientes->ClientesConfigOpenFiles(); },
       {"FC_CLIENTECONFIG", "FZ_ZONACONFIG", "FTJ_TARJETACONFIG", "FV_VENDEDORCONFIG", "FCA_AUTORIZACONFIG"}},
      {"ProveedoresOpenFiles", [&] { proveedores->ProveedoresOpenFiles(true); },
       {"FP_PROVEEDOR", "FCP_RETENCION", "FCP_PROVEEDORES", "FP_CTASCONTABLES", "FP_ORDENPAGO", "FP_DETORDENPAGO",
        "FP_ORDENPAGOCUENTAS", "FP_ORDENPAGORETENCION", "FP_RETENCIONESTIPO", "FP_RETENCIONESDETALLE",
        "FCP_OTRASRETENCIONES"}},
      {"ProveedoresConfigOpenFiles", [&] { proveedores->ProveedoresConfigOpenFiles(); }, {"FP_PROVEEDORCONFIG"}},
      {"TransOpenFiles", [&] { trans->TransOpenFiles(nullptr, true); },
       {"FTI_OPERACIONINV", "FTI_ITEMINV", "FTI_ITEMSCOMP", "FTI_ITEMSVTA", "FTI_PARTES"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Routine);
    // Each table is opened once: its field list comes from that open.
    const std::uint64_t opens = CursorOpenCount();
    EXPECT_EQ(OpenedBy(c.Open), c.Expected);
    // The cursor count runs on from earlier opens, so only the difference counts. For
    // InventarioOpenFiles it must be 10, one cursor per table; a separate open to read the field
    // list would make it larger.
    EXPECT_EQ(CursorOpenCount() - opens, c.Expected.size());
    EXPECT_EQ(OpenedBy(c.Open), Names{});
    // Still measured from before the first call, so an unchanged difference proves that the second
    // call opened no cursor, not even one that AfterOpen would miss.
    EXPECT_EQ(CursorOpenCount() - opens, c.Expected.size());
  }
  EXPECT_TRUE(messages.empty());
  // Every catalogue table of the demo company opened through the data folder's
  // main database or the configuration folder's database.
  EXPECT_EQ(inventario->FI_INVENTARIOS->DatabaseName(), "k7DBData");
  EXPECT_EQ(inventario->FT_INVDEPO->DatabaseName(), "k7DBData");
  EXPECT_EQ(inventario->FI_INVENTCONFIG->DatabaseName(), "k7DBConfig");
  EXPECT_EQ(inventario->FI_INVENTCONFIG->SessionName(), "k7Session");
}

// Each group is closed on its own; the checks look mostly at the first or last table of a group,
// which shows that the close routine reached that end of its list.
TEST_F(DataModulesTest, CloseRoutinesCloseTheirGroups) {
  inventario->InventarioOpenFiles();
  inventario->InventarioConfigOpenFiles();
  inventario->InventarioCloseFiles();
  EXPECT_FALSE(inventario->FDB_CODEBAR->Active());
  // The configuration tables must survive the closing of the data tables.
  EXPECT_TRUE(inventario->FDP_DEPCONFIG->Active());
  inventario->InventarioConfigCloseFiles();
  EXPECT_FALSE(inventario->FDP_DEPCONFIG->Active());

  bancos->InstitucionOpenFiles();
  EXPECT_TRUE(bancos->FIF_INSTITUCION->Active());
  // FIF_INSTITUCION also belongs to the BancosOpenFiles group, but its own routine must open it
  // without the rest.
  EXPECT_FALSE(bancos->FB_BANCO->Active());
  bancos->InstitucionCloseFiles();
  EXPECT_FALSE(bancos->FIF_INSTITUCION->Active());

  clientes->ClientesOpenFiles(true);
  clientes->ClientesCloseFiles();
  EXPECT_FALSE(clientes->FC_CLIENTE->Active());
  EXPECT_FALSE(clientes->FCC_CLIENTE->Active());
  EXPECT_TRUE(clientes->FV_COMISIONES->Active());  // until the module goes

  proveedores->ProveedoresOpenFiles(true);
  proveedores->ProveedoresCloseFiles();
  EXPECT_FALSE(proveedores->FCP_OTRASRETENCIONES->Active());
  EXPECT_FALSE(proveedores->FP_PROVEEDOR->Active());

  // The assemblies are not opened here, so TransCloseFiles also has to cope with closing tables
  // that were never open.
  trans->TransOpenFiles(nullptr, false);
  trans->TransCloseFiles();
  EXPECT_FALSE(trans->FTI_PARTES->Active());
}

TEST_F(DataModulesTest, OptionalTablesAreNotTouchedWithoutTheirFlag) {
  // Without their files a touch would stop the program.
  ::unlink(Native("Empre001\\Data\\SComisiones.dat").c_str());
  ::unlink(Native("Empre001\\Data\\SOtrasRetenciones.dat").c_str());
  // With the flag false, the last table of each group is left out and its deleted file must go
  // unnoticed.
  clientes->ClientesOpenFiles(false);
  proveedores->ProveedoresOpenFiles(false);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(sistema->TableMissing());
  EXPECT_FALSE(clientes->FV_COMISIONES->Active());
  EXPECT_FALSE(proveedores->FCP_OTRASRETENCIONES->Active());
  // These two tables stand just before the optional ones in the open order, so the routines did
  // run up to that point.
  EXPECT_TRUE(clientes->FC_DETALLE->Active());
  EXPECT_TRUE(proveedores->FP_RETENCIONESDETALLE->Active());
}

TEST_F(DataModulesTest, AnArchivedPeriodOpensItsPrefixedFilesOnTheBareFolder) {
  ::mkdir(Native("Empre001\\Historia\\P2023").c_str(), 0777);
  // The archive file has the layout of the plain table; only its name carries the prefix.
  MakeTable("Empre001\\Historia\\P2023\\", "HIST_Scuentasxcobrar.DAT", *FindTableLayout("Scuentasxcobrar"));
  // Both settings are changed after the modules were built, which works because the folder and
  // prefix are read at open time.
  FolderSettings().PrefijoHistoria = "HIST_";
  FolderSettings().DirectorioTablasHistoria = "Empre001\\Historia\\P2023\\";
  clientes->ClientesCxCOpenFiles();
  ASSERT_TRUE(clientes->FCC_CLIENTE->Active());
  EXPECT_EQ(clientes->FCC_CLIENTE->TableName(), "HIST_Scuentasxcobrar.DAT");
  // No session and a folder path as the database name show that the table was opened without a
  // database component.
  EXPECT_EQ(clientes->FCC_CLIENTE->SessionName(), "");
  EXPECT_EQ(clientes->FCC_CLIENTE->DatabaseName(), Base() + "Empre001\\Historia\\P2023\\");
  clientes->ClientesCxCCloseFiles();
  EXPECT_FALSE(clientes->FCC_CLIENTE->Active());
}

// Covers both conditions in turn: flag without files, files without flag, then both together.
TEST_F(DataModulesTest, AssembliesOpenOnlyWhereTheirTableExists) {
  EXPECT_EQ(OpenedBy([&] { trans->TransOpenFiles(nullptr, true); }),
            (Names{"FTI_OPERACIONINV", "FTI_ITEMINV", "FTI_ITEMSCOMP", "FTI_ITEMSVTA", "FTI_PARTES"}));
  // The tables must be closed between the rounds, since an open table is not opened again and
  // would be missing from the next list.
  trans->TransCloseFiles();
  TTableLayout assembly;
  assembly.Fields = {{"FTE_CODIGO", data::ftString, 20, true}};
  assembly.Indexes = {{"", "FTE_CODIGO", data::ixPrimary | data::ixUnique}};
  // The files go into the data folder, where the demo company's history folder setting also
  // points; otherwise the last round would not find them.
  for (const char* f : {"SEnsambles.DAT", "SEnsamblesOrden.DAT", "SEnsamblesDetalle.DAT", "SEnsambleSeriales.DAT"})
    MakeTable("Empre001\\Data\\", f, assembly);
  EXPECT_EQ(OpenedBy([&] { trans->TransOpenFiles(nullptr, false); }).size(), 5u);
  trans->TransCloseFiles();
  EXPECT_EQ(OpenedBy([&] { trans->TransOpenFiles(nullptr, true); }),
            (Names{"FTI_OPERACIONINV", "FTI_ITEMINV", "FTI_ITEMSCOMP", "FTI_ITEMSVTA", "FTI_PARTES", "FTE_ENSAMBLE",
                   "FTE_ENSAMBLEORDEN", "FTE_ENSAMBLEDETALLE", "FTE_ENSAMBLESERIAL"}));
  EXPECT_TRUE(messages.empty());
}

// A failed Post must do two things: take the table out of its edit and still let the exception
// reach the code that called Post.
TEST_F(DataModulesTest, APostErrorCancelsTheEditAndReachesTheCaller) {
  bancos->BancosOpenFiles();
  clientes->ClientesOpenFiles(false);
  inventario->InventarioOpenFiles();
  proveedores->ProveedoresOpenFiles(false);
  struct Case {
    TTarvelTable* Table;
    const char* KeyField;
  };
  // Covers tables from four modules, with the key field that has to be unique in each.
  const Case cases[] = {{bancos->FM_MONEDAS, "FM_CODE"},
                        {clientes->FTJ_TARJETA, "FTJ_CODIGO"},
                        {inventario->FDP_DEPOSITO, "FDP_CODIGO"},
                        {inventario->FI_INVENTARIOS, "FI_CODIGO"},
                        {proveedores->FP_PROVEEDOR, "FP_CODIGO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Table->Name());
    // The first pass stores a row with the key DUPLICADO; the second leaves another row with the
    // same key pending, so that the Post below fails on the duplicate.
    for (int i = 0; i < 2; ++i) {
      c.Table->Append();
      c.Table->FieldByName(c.KeyField)->SetAsString("DUPLICADO");
      if (i == 0) c.Table->Post();
    }
    EXPECT_ANY_THROW(c.Table->Post());
    // Without the cancel the table would still be in insert state, holding the rejected row.
    EXPECT_EQ(c.Table->State(), data::TDataSetState::dsBrowse);
  }
}

// Checks the calculated total on all three line tables, as they share one handler.
TEST_F(DataModulesTest, TheLineTotalCostIsCalculated) {
  trans->TransOpenFiles(nullptr, false);
  struct Case {
    int Type;
    double Quantity;
    double Cost;
    Currency Expected;
  };
  // Expected is in ten-thousandths: 25000 is 2.5. In the last case -20000 x 12500 = -250000000,
  // divided by 10000, gives -25000, so the sign of the quantity carries into the total.
  const Case cases[] = {
      {4, 3, 2.5, 25000},          // an adjustment: the cost itself
      {11, 3, 2.5, 75000},         // quantity x cost
      {6, 0.3333, 1.5, 5000},      // 0.49995 to four decimals, half to even
      {6, 0.3331, 1.5, 4996},      // 0.49965 rounds to 0.4996 (even)
      {13, -2, 1.25, -25000},
  };
  for (TTarvelTable* t : {trans->FTI_ITEMINV, trans->FTI_ITEMSVTA, trans->FTI_ITEMSCOMP}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(t->Name() + " " + std::to_string(c.Type) + " " + std::to_string(c.Quantity));
      t->Append();
      t->FieldByName("FDI_TIPOOPERACION")->SetAsInteger(c.Type);
      t->FieldByName("FDI_CANTIDAD")->SetAsFloat(c.Quantity);
      t->FieldByName("FDI_COSTOOPERACION")->SetAsFloat(c.Cost);
      t->Post();
      // The total is never set by the test; it is read after Post, from the values just stored.
      EXPECT_EQ(t->FieldByName("FDI_COSTOTOTAL")->AsCurrency(), c.Expected);
    }
  }
}

}  // namespace
}  // namespace tarvel::shell
