#pragma once
// TInventarioFiles (global InventarioFiles()): the inventory tables.
//
// InventarioOpenFiles opens, in this order, Sinventario+sfx, Scategoria+sfx,
// Sdepositos, Sprovinvent (data), PrefijoHistoria+SinvDep+sfx (history),
// Scompuesto, Sseriales+sfx, Sinvlote+sfx, SInvOferta, SCodeBar (data);
// InventarioConfigOpenFiles the three configuration tables. An open table
// is left alone, so an open routine may run twice. FPR_PRESENTA is bound
// and opened by the windows that use it.

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

class TInventarioFiles : public data::TComponent {
 public:
  explicit TInventarioFiles(data::TComponent* AOwner);
  ~TInventarioFiles() override;  // InventarioFilesDestroy
  std::string ClassName() const override { return "TInventarioFiles"; }

  TTarvelTable *FI_INVENTARIOS, *FD_CATEGORIAS, *FDP_DEPOSITO, *FTP_PROVEEDOR, *FT_INVDEPO, *FC_COMPUESTOS,
      *FS_SERIALES, *FL_INVLOTES, *FII_OFERTAS, *FDB_CODEBAR;
  TTarvelTable *FI_INVENTCONFIG, *FD_CATEGCONFIG, *FDP_DEPCONFIG;
  TTarvelTable* FPR_PRESENTA;

  void InventarioOpenFiles();
  void InventarioCloseFiles();
  void InventarioConfigOpenFiles();
  void InventarioConfigCloseFiles();

  // Post errors: the edit is cancelled, the error goes on to the caller.
  void FD_CATEGORIASPostError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
  void FI_INVENTARIOSPostError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
  void FII_OFERTASAfterPost(data::TDataSet*) {}
};

TInventarioFiles* InventarioFiles();

}  // namespace tarvel::shell
