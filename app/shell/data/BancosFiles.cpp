/*
 * Holds the bank-related tables in one data module and opens and closes them in groups. The
 * constructor creates the table objects, attaches a shared post-error handler to some of them and
 * registers the module as the global instance if there is none. The open methods then bind tables
 * to the data or configuration files through the shared helpers, so a table must be opened through
 * its group before use. The destructor closes the groups and withdraws the registration.
 */
#include "app/shell/data/BancosFiles.h"

#include "app/shell/data/DataModuleSupport.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {
namespace {
// Not owning: the first module constructed sets it and that module's destructor clears it, so
// BancosFiles() is null before and after.
TBancosFiles* GBancosFiles = nullptr;
}

TBancosFiles* BancosFiles() { return GBancosFiles; }

TBancosFiles::TBancosFiles(data::TComponent* AOwner) : TComponent(AOwner) {
  SetName("BancosFiles");
  FB_BANCO = MakeModuleTable(this, "FB_BANCO", "Sbancos");
  FM_MONEDAS = MakeModuleTable(this, "FM_MONEDAS", "Smoneda");
  FBC_CONCEPTO = MakeModuleTable(this, "FBC_CONCEPTO", "Sconceptos");
  FBB_BENEFICIA = MakeModuleTable(this, "FBB_BENEFICIA", "Sbeneficiario");
  FBF_PAGOSFIJOS = MakeModuleTable(this, "FBF_PAGOSFIJOS", "Spagosfijos");
  FIF_INSTITUCION = MakeModuleTable(this, "FIF_INSTITUCION", "SInstitucion");
  FTB_TRANBANCOS = MakeModuleTable(this, "FTB_TRANBANCOS", "Stransbanco");
  FTB_TRANSCUENTAS = MakeModuleTable(this, "FTB_TRANSCUENTAS", "STransCuentas");
  F_FPAGOFLAG = MakeModuleTable(this, "F_FPAGOFLAG", "SFormasPagoFlag");
  FB_IGTF = MakeModuleTable(this, "FB_IGTF", "SIGTF");
  FB_BANCOCONFIG = MakeModuleTable(this, "FB_BANCOCONFIG", "Sbancosconfig");
  FM_MONEDASCONFIG = MakeModuleTable(this, "FM_MONEDASCONFIG", "Smonedaconfig");
  FBC_CONCEPTOCONFIG = MakeModuleTable(this, "FBC_CONCEPTOCONFIG", "Sconceptosconfig");
  FBB_BENEFICIACONFIG = MakeModuleTable(this, "FBB_BENEFICIACONFIG", "Sbeneficiarioconfig");
  // The tables from here on are made without a table name; the open methods below leave them
  // alone.
  FCA_CALENDAR = MakeModuleTable(this, "FCA_CALENDAR");
  DbAuxiliarContab = MakeModuleTable(this, "DbAuxiliarContab");
  DbCuentasContab = MakeModuleTable(this, "DbCuentasContab");
  FInstitucion = MakeModuleTable(this, "FInstitucion");
  // Only these tables cancel on a failed post. The transaction, payment flag, SIGTF and
  // configuration tables keep their default handling. The handler captures this, so the tables
  // must not post after the module is gone.
  for (TTarvelTable* t :
       {FM_MONEDAS, FB_BANCO, FBC_CONCEPTO, FBB_BENEFICIA, FBF_PAGOSFIJOS, FIF_INSTITUCION, FCA_CALENDAR})
    t->OnPostError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
      FM_MONEDASPostError(D, E, A);
    };
  // A second module leaves the first one registered.
  if (GBancosFiles == nullptr) GBancosFiles = this;
}

TBancosFiles::~TBancosFiles() {
  // Closing may raise, and an exception leaving a destructor would end the program, so it is
  // swallowed here.
  try {
    BancosCloseFiles();
    BancosConfigCloseFiles();
  } catch (...) {
  }
  // Tested so that destroying a second module does not unregister the first.
  if (GBancosFiles == this) GBancosFiles = nullptr;
}

void TBancosFiles::BancosOpenFiles() {
  OpenDataTable(FB_BANCO, "Sbancos");
  OpenDataTable(FM_MONEDAS, "Smoneda");
  OpenDataTable(FBC_CONCEPTO, "Sconceptos");
  OpenDataTable(FBB_BENEFICIA, "Sbeneficiario");
  OpenDataTable(FBF_PAGOSFIJOS, "Spagosfijos");
  OpenDataTable(FIF_INSTITUCION, "SInstitucion");
  OpenDataTable(FTB_TRANBANCOS, "Stransbanco");
  OpenDataTable(FTB_TRANSCUENTAS, "STransCuentas");
  OpenDataTable(F_FPAGOFLAG, "SFormasPagoFlag");
  OpenDataTable(FB_IGTF, "SIGTF");
}

// Includes FIF_INSTITUCION, even when it was opened through InstitucionOpenFiles.
void TBancosFiles::BancosCloseFiles() {
  for (TTarvelTable* t : {FB_BANCO, FM_MONEDAS, FBC_CONCEPTO, FBB_BENEFICIA, FBF_PAGOSFIJOS, FIF_INSTITUCION,
                          FTB_TRANBANCOS, FTB_TRANSCUENTAS, F_FPAGOFLAG, FB_IGTF})
    t->Close();
}

void TBancosFiles::BancosConfigOpenFiles() {
  OpenConfigTable(FB_BANCOCONFIG, "Sbancosconfig");
  OpenConfigTable(FM_MONEDASCONFIG, "Smonedaconfig");
  OpenConfigTable(FBC_CONCEPTOCONFIG, "Sconceptosconfig");
  OpenConfigTable(FBB_BENEFICIACONFIG, "Sbeneficiarioconfig");
}

void TBancosFiles::BancosConfigCloseFiles() {
  for (TTarvelTable* t : {FB_BANCOCONFIG, FM_MONEDASCONFIG, FBC_CONCEPTOCONFIG, FBB_BENEFICIACONFIG}) t->Close();
}

// Uses the same table object as BancosOpenFiles, so InstitucionCloseFiles also closes it for code
// working with the whole group.
void TBancosFiles::InstitucionOpenFiles() { OpenDataTable(FIF_INSTITUCION, "SInstitucion"); }
void TBancosFiles::InstitucionCloseFiles() { FIF_INSTITUCION->Close(); }

void TBancosFiles::FM_MONEDASPostError(data::TDataSet* DataSet, data::EDatabaseError&, data::TDataAction&) {
  // Drops the rejected edit or insert, so the dataset does not stay in edit state with the bad
  // record. The error and the action are left as they came.
  DataSet->Cancel();
}

}  // namespace tarvel::shell
