#pragma once
// TBancosFiles (global BancosFiles()): the bank, currency, concept,
// beneficiary and institution tables.
//
// BancosOpenFiles opens, in this order, Sbancos, Smoneda, Sconceptos,
// Sbeneficiario, Spagosfijos, SInstitucion, Stransbanco, STransCuentas,
// SFormasPagoFlag and SIGTF (data); BancosConfigOpenFiles the four
// configuration tables; InstitucionOpenFiles SInstitucion alone.
// FCA_CALENDAR, DbAuxiliarContab, DbCuentasContab and FInstitucion are
// bound and opened by the windows that use them.

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

class TBancosFiles : public data::TComponent {
 public:
  explicit TBancosFiles(data::TComponent* AOwner);
  ~TBancosFiles() override;  // BancosFilesDestroy
  std::string ClassName() const override { return "TBancosFiles"; }

  TTarvelTable *FB_BANCO, *FM_MONEDAS, *FBC_CONCEPTO, *FBB_BENEFICIA, *FBF_PAGOSFIJOS, *FIF_INSTITUCION,
      *FTB_TRANBANCOS, *FTB_TRANSCUENTAS, *F_FPAGOFLAG, *FB_IGTF;
  TTarvelTable *FB_BANCOCONFIG, *FM_MONEDASCONFIG, *FBC_CONCEPTOCONFIG, *FBB_BENEFICIACONFIG;
  TTarvelTable *FCA_CALENDAR, *DbAuxiliarContab, *DbCuentasContab, *FInstitucion;

  void BancosOpenFiles();
  void BancosCloseFiles();
  void BancosConfigOpenFiles();
  void BancosConfigCloseFiles();
  void InstitucionOpenFiles();
  void InstitucionCloseFiles();

  void FM_MONEDASPostError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
};

TBancosFiles* BancosFiles();

}  // namespace tarvel::shell
