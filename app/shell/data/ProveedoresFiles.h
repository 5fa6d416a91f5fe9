#pragma once
// TProveedoresFiles (global ProveedoresFiles()): the supplier, payables,
// payment-order and retention tables.
//
// ProveedoresOpenFiles(WithOtherRetentions) opens, in this order,
// Sproveedor (data), PrefijoHistoria+SRetencionProveedor,
// PrefijoHistoria+Scuentasxpagar, PrefijoHistoria+SAdmCuentas (history),
// SOrdenesPago, SOrdenPagoDetalle, SOrdenPagoCuentas, SOrdenPagoRetencion,
// STipoRetencion, STipoRetencionDetalle and, only WithOtherRetentions,
// SOtrasRetenciones (data). ProveedoresCloseFiles closes those eleven and
// FP_RETEIVA. FP_PROVEEDOR opens with the exclusive-open setting like every
// table (its own design-time setting does not count).

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

class TProveedoresFiles : public data::TComponent {
 public:
  explicit TProveedoresFiles(data::TComponent* AOwner);
  ~TProveedoresFiles() override;  // ProveedoresFilesDestroy
  std::string ClassName() const override { return "TProveedoresFiles"; }

  TTarvelTable *FP_PROVEEDOR, *FCP_RETENCION, *FCP_PROVEEDORES, *FP_CTASCONTABLES, *FP_ORDENPAGO, *FP_DETORDENPAGO,
      *FP_ORDENPAGOCUENTAS, *FP_ORDENPAGORETENCION, *FP_RETENCIONESTIPO, *FP_RETENCIONESDETALLE,
      *FCP_OTRASRETENCIONES;
  TTarvelTable* FP_PROVEEDORCONFIG;
  TTarvelTable* FP_RETEIVA;
  // The withholding-report tables, bound by their windows.
  TTarvelTable *SRI_FGASTOS, *SRI_FIVAS, *SRI_AGENTERET, *SRI_FRETENIDO, *SRI_FReteiva, *SRI_FSUSTENTO,
      *SRI_FFORMASPAGO, *SRI_FTIPOCOMPROBANTE, *SRI_FICES;

  void ProveedoresOpenFiles(bool WithOtherRetentions);
  void ProveedoresCloseFiles();
  void ProveedoresConfigOpenFiles();
  void ProveedoresConfigCloseFiles();

  void FP_PROVEEDORPostError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
};

TProveedoresFiles* ProveedoresFiles();

}  // namespace tarvel::shell
