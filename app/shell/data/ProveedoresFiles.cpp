/*
 * Creates the table components for suppliers, payables, payment orders and retentions, and opens
 * and closes them in two independent groups: the working tables and the single supplier
 * configuration table. Building the module opens nothing; a caller asks for each group when it
 * needs it. The first module built is also reachable through a global pointer until it is
 * destroyed.
 */
#include "app/shell/data/ProveedoresFiles.h"

#include "app/shell/data/DataModuleSupport.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {
namespace {
TProveedoresFiles* GProveedoresFiles = nullptr;
}

// Null before the first module is built and after that one is destroyed, so callers must check the
// result.
TProveedoresFiles* ProveedoresFiles() { return GProveedoresFiles; }

TProveedoresFiles::TProveedoresFiles(data::TComponent* AOwner) : TComponent(AOwner) {
  SetName("ProveedoresFiles");
  FP_PROVEEDOR = MakeModuleTable(this, "FP_PROVEEDOR", "Sproveedor");
  FCP_RETENCION = MakeModuleTable(this, "FCP_RETENCION", "SRetencionProveedor");
  FCP_PROVEEDORES = MakeModuleTable(this, "FCP_PROVEEDORES", "Scuentasxpagar");
  FP_CTASCONTABLES = MakeModuleTable(this, "FP_CTASCONTABLES", "SAdmCuentas");
  FP_ORDENPAGO = MakeModuleTable(this, "FP_ORDENPAGO", "SOrdenesPago");
  FP_DETORDENPAGO = MakeModuleTable(this, "FP_DETORDENPAGO", "SOrdenPagoDetalle");
  FP_ORDENPAGOCUENTAS = MakeModuleTable(this, "FP_ORDENPAGOCUENTAS", "SOrdenPagoCuentas");
  FP_ORDENPAGORETENCION = MakeModuleTable(this, "FP_ORDENPAGORETENCION", "SOrdenPagoRetencion");
  FP_RETENCIONESTIPO = MakeModuleTable(this, "FP_RETENCIONESTIPO", "STipoRetencion");
  FP_RETENCIONESDETALLE = MakeModuleTable(this, "FP_RETENCIONESDETALLE", "STipoRetencionDetalle");
  FCP_OTRASRETENCIONES = MakeModuleTable(this, "FCP_OTRASRETENCIONES", "SOtrasRetenciones");
  FP_PROVEEDORCONFIG = MakeModuleTable(this, "FP_PROVEEDORCONFIG", "Sproveedorconfig");
  FP_RETEIVA = MakeModuleTable(this, "FP_RETEIVA");
  SRI_FGASTOS = MakeModuleTable(this, "SRI_FGASTOS");
  SRI_FIVAS = MakeModuleTable(this, "SRI_FIVAS");
  SRI_AGENTERET = MakeModuleTable(this, "SRI_AGENTERET");
  SRI_FRETENIDO = MakeModuleTable(this, "SRI_FRETENIDO");
  SRI_FReteiva = MakeModuleTable(this, "SRI_FReteiva");
  SRI_FSUSTENTO = MakeModuleTable(this, "SRI_FSUSTENTO");
  SRI_FFORMASPAGO = MakeModuleTable(this, "SRI_FFORMASPAGO");
  SRI_FTIPOCOMPROBANTE = MakeModuleTable(this, "SRI_FTIPOCOMPROBANTE");
  SRI_FICES = MakeModuleTable(this, "SRI_FICES");
  // These six tables share one handler for failed posts. The lambda holds this, so the tables must
  // not post after the module is gone; it also reorders the arguments, as the method takes the
  // action before the error.
  for (TTarvelTable* t : {FP_PROVEEDOR, FCP_PROVEEDORES, FP_ORDENPAGO, FP_DETORDENPAGO, FP_ORDENPAGOCUENTAS,
                          FP_ORDENPAGORETENCION})
    t->OnPostError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
      FP_PROVEEDORPostError(D, E, A);
    };
  // Only the first instance registers. A second one works on its own tables but is not reachable
  // through ProveedoresFiles(), even after the first is destroyed.
  if (GProveedoresFiles == nullptr) GProveedoresFiles = this;
}

TProveedoresFiles::~TProveedoresFiles() {
  // An exception leaving a destructor would end the program, so failures while closing are
  // swallowed and the global pointer is still cleared below.
  try {
    ProveedoresCloseFiles();
    ProveedoresConfigCloseFiles();
  } catch (...) {
  }
  if (GProveedoresFiles == this) GProveedoresFiles = nullptr;
}

// FCP_RETENCION, FCP_PROVEEDORES and FP_CTASCONTABLES go through OpenHistoryTable, the others
// through OpenDataTable. FCP_OTRASRETENCIONES is opened only on request, so code that reads it
// must pass true.
void TProveedoresFiles::ProveedoresOpenFiles(bool WithOtherRetentions) {
  OpenDataTable(FP_PROVEEDOR, "Sproveedor");
  OpenHistoryTable(FCP_RETENCION, "SRetencionProveedor");
  OpenHistoryTable(FCP_PROVEEDORES, "Scuentasxpagar");
  OpenHistoryTable(FP_CTASCONTABLES, "SAdmCuentas");
  OpenDataTable(FP_ORDENPAGO, "SOrdenesPago");
  OpenDataTable(FP_DETORDENPAGO, "SOrdenPagoDetalle");
  OpenDataTable(FP_ORDENPAGOCUENTAS, "SOrdenPagoCuentas");
  OpenDataTable(FP_ORDENPAGORETENCION, "SOrdenPagoRetencion");
  OpenDataTable(FP_RETENCIONESTIPO, "STipoRetencion");
  OpenDataTable(FP_RETENCIONESDETALLE, "STipoRetencionDetalle");
  if (WithOtherRetentions) OpenDataTable(FCP_OTRASRETENCIONES, "SOtrasRetenciones");
}

// Closes the optional table too, whether or not it was opened, so callers need not remember the
// flag they passed. The configuration table is left as it is.
void TProveedoresFiles::ProveedoresCloseFiles() {
  for (TTarvelTable* t : {FP_PROVEEDOR, FCP_RETENCION, FCP_PROVEEDORES, FP_CTASCONTABLES, FP_ORDENPAGO,
                          FP_DETORDENPAGO, FP_ORDENPAGOCUENTAS, FP_ORDENPAGORETENCION, FP_RETENCIONESTIPO,
                          FP_RETENCIONESDETALLE, FCP_OTRASRETENCIONES, FP_RETEIVA})
    t->Close();
}

void TProveedoresFiles::ProveedoresConfigOpenFiles() { OpenConfigTable(FP_PROVEEDORCONFIG, "Sproveedorconfig"); }
void TProveedoresFiles::ProveedoresConfigCloseFiles() { FP_PROVEEDORCONFIG->Close(); }

// Cancel drops the pending changes, so the record does not stay in edit state after a failed post.
// The error and the action are left untouched, so what happens next follows the action already set
// by the caller.
void TProveedoresFiles::FP_PROVEEDORPostError(data::TDataSet* DataSet, data::EDatabaseError&, data::TDataAction&) {
  DataSet->Cancel();
}

}  // namespace tarvel::shell
