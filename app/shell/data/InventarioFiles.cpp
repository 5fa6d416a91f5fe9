/*
 * Creates the inventory table components, opens and closes them in two groups, data and
 * configuration, and wires their error events. The constructor ties each component to a base table
 * name where it has one; real names are settled when a group is opened. The first module built
 * becomes the one InventarioFiles() returns. A failed post ends in one of two handlers, both of
 * which cancel the pending edit. Destruction closes both groups before the global pointer is
 * withdrawn.
 */
#include "app/shell/data/InventarioFiles.h"

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {
namespace {
TInventarioFiles* GInventarioFiles = nullptr;
}

TInventarioFiles* InventarioFiles() { return GInventarioFiles; }

TInventarioFiles::TInventarioFiles(data::TComponent* AOwner) : TComponent(AOwner) {
  SetName("InventarioFiles");
  FI_INVENTARIOS = MakeModuleTable(this, "FI_INVENTARIOS", "Sinventario");
  FD_CATEGORIAS = MakeModuleTable(this, "FD_CATEGORIAS", "Scategoria");
  FDP_DEPOSITO = MakeModuleTable(this, "FDP_DEPOSITO", "Sdepositos");
  FTP_PROVEEDOR = MakeModuleTable(this, "FTP_PROVEEDOR", "Sprovinvent");
  FT_INVDEPO = MakeModuleTable(this, "FT_INVDEPO", "SinvDep");
  FC_COMPUESTOS = MakeModuleTable(this, "FC_COMPUESTOS", "Scompuesto");
  FS_SERIALES = MakeModuleTable(this, "FS_SERIALES", "Sseriales");
  FL_INVLOTES = MakeModuleTable(this, "FL_INVLOTES", "Sinvlote");
  FII_OFERTAS = MakeModuleTable(this, "FII_OFERTAS", "SInvOferta");
  FDB_CODEBAR = MakeModuleTable(this, "FDB_CODEBAR", "SCodeBar");
  FI_INVENTCONFIG = MakeModuleTable(this, "FI_INVENTCONFIG", "Sinventarioconfig");
  FD_CATEGCONFIG = MakeModuleTable(this, "FD_CATEGCONFIG", "Scategoriaconfig");
  FDP_DEPCONFIG = MakeModuleTable(this, "FDP_DEPCONFIG", "Sdepositosconfig");
  // Made without a base name, because the windows that use this table bind it themselves.
  FPR_PRESENTA = MakeModuleTable(this, "FPR_PRESENTA");

  for (TTarvelTable* t : {FD_CATEGORIAS, FDP_DEPOSITO, FTP_PROVEEDOR, FL_INVLOTES, FT_INVDEPO, FS_SERIALES,
                          FII_OFERTAS, FPR_PRESENTA, FDP_DEPCONFIG})
    t->OnPostError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
      FD_CATEGORIASPostError(D, E, A);
    };
  for (TTarvelTable* t : {FI_INVENTARIOS, FC_COMPUESTOS})
    t->OnPostError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
      FI_INVENTARIOSPostError(D, E, A);
    };
  FII_OFERTAS->AfterPost = [this](data::TDataSet* D) { FII_OFERTASAfterPost(D); };
  // A second module built while the first is alive does not replace it as the global one.
  if (GInventarioFiles == nullptr) GInventarioFiles = this;
}

TInventarioFiles::~TInventarioFiles() {
  // An exception leaving a destructor would end the program, so errors while closing are
  // swallowed.
  try {
    InventarioCloseFiles();
    InventarioConfigCloseFiles();
  } catch (...) {
  }
  // Only the registered module clears the pointer; destroying another one leaves InventarioFiles()
  // valid.
  if (GInventarioFiles == this) GInventarioFiles = nullptr;
}

void TInventarioFiles::InventarioOpenFiles() {
  // Here true marks a table whose name takes the folder's suffix; the names without it are shared
  // by every suffix.
  OpenDataTable(FI_INVENTARIOS, "Sinventario", true);
  OpenDataTable(FD_CATEGORIAS, "Scategoria", true);
  OpenDataTable(FDP_DEPOSITO, "Sdepositos");
  OpenDataTable(FTP_PROVEEDOR, "Sprovinvent");
  OpenHistoryTable(FT_INVDEPO, "SinvDep", true);
  OpenDataTable(FC_COMPUESTOS, "Scompuesto");
  OpenDataTable(FS_SERIALES, "Sseriales", true);
  OpenDataTable(FL_INVLOTES, "Sinvlote", true);
  OpenDataTable(FII_OFERTAS, "SInvOferta");
  OpenDataTable(FDB_CODEBAR, "SCodeBar");
}

void TInventarioFiles::InventarioCloseFiles() {
  for (TTarvelTable* t : {FI_INVENTARIOS, FD_CATEGORIAS, FDP_DEPOSITO, FTP_PROVEEDOR, FT_INVDEPO, FC_COMPUESTOS,
                          FS_SERIALES, FL_INVLOTES, FII_OFERTAS, FDB_CODEBAR})
    t->Close();
}

void TInventarioFiles::InventarioConfigOpenFiles() {
  // The suffix goes before "config": with "01" the first name is "Sinventario01config".
  // Sdepositosconfig takes none.
  const std::string& sfx = FolderSettings().SufijoTabla;
  OpenConfigTable(FI_INVENTCONFIG, "Sinventario" + sfx + "config");
  OpenConfigTable(FD_CATEGCONFIG, "Scategoria" + sfx + "config");
  OpenConfigTable(FDP_DEPCONFIG, "Sdepositosconfig");
}

void TInventarioFiles::InventarioConfigCloseFiles() {
  for (TTarvelTable* t : {FI_INVENTCONFIG, FD_CATEGCONFIG, FDP_DEPCONFIG}) t->Close();
}

void TInventarioFiles::FD_CATEGORIASPostError(data::TDataSet* DataSet, data::EDatabaseError&, data::TDataAction&) {
  // Leaves the table out of edit state; Action is not changed, so the error still reaches the
  // caller that posted.
  DataSet->Cancel();
}
void TInventarioFiles::FI_INVENTARIOSPostError(data::TDataSet* DataSet, data::EDatabaseError&, data::TDataAction&) {
  DataSet->Cancel();
}

}  // namespace tarvel::shell
