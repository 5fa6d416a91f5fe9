/*
 * Holds the customer-related tables in one data module, with groups for data, configuration and
 * the single table Scuentasxcobrar. The constructor creates the table objects, hooks up the shared
 * post-error handler and registers the first module as the global instance. The open methods
 * choose a helper by kind of table: data, history or configuration. The destructor closes the data
 * and configuration groups before it withdraws the registration.
 */
#include "app/shell/data/ClientesFiles.h"

#include "app/shell/data/DataModuleSupport.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {
namespace {
// Set by the first module constructed and cleared by that same module, so ClientesFiles() can be
// null and callers depend on a live module.
TClientesFiles* GClientesFiles = nullptr;
}

TClientesFiles* ClientesFiles() { return GClientesFiles; }

TClientesFiles::TClientesFiles(data::TComponent* AOwner) : TComponent(AOwner) {
  SetName("ClientesFiles");
  FC_CLIENTE = MakeModuleTable(this, "FC_CLIENTE", "Sclientes");
  FHC_HISTORICO = MakeModuleTable(this, "FHC_HISTORICO", "SHistoricoCliente");
  FZ_ZONA = MakeModuleTable(this, "FZ_ZONA", "Szonas");
  FTJ_TARJETA = MakeModuleTable(this, "FTJ_TARJETA", "Starjetas");
  FV_VENDEDORE = MakeModuleTable(this, "FV_VENDEDORE", "Svendedores");
  FCA_AUTORIZADO = MakeModuleTable(this, "FCA_AUTORIZADO", "Sautorizados");
  FCV_CONVENIO = MakeModuleTable(this, "FCV_CONVENIO", "Sconvenios");
  FCF_CARGOSFIJO = MakeModuleTable(this, "FCF_CARGOSFIJO", "Scargosfijos");
  FCC_RETENCIONES = MakeModuleTable(this, "FCC_RETENCIONES", "SRetencioncliente");
  FCC_CLIENTE = MakeModuleTable(this, "FCC_CLIENTE", "Scuentasxcobrar");
  FEC_EVENTUAL = MakeModuleTable(this, "FEC_EVENTUAL", "SclientesEventuales");
  FC_DETALLE = MakeModuleTable(this, "FC_DETALLE", "SClientesDetalle");
  FV_COMISIONES = MakeModuleTable(this, "FV_COMISIONES", "SComisiones");
  FC_CLIENTECONFIG = MakeModuleTable(this, "FC_CLIENTECONFIG", "Sclientesconfig");
  FZ_ZONACONFIG = MakeModuleTable(this, "FZ_ZONACONFIG", "Szonasconfig");
  FTJ_TARJETACONFIG = MakeModuleTable(this, "FTJ_TARJETACONFIG", "Starjetasconfig");
  FV_VENDEDORCONFIG = MakeModuleTable(this, "FV_VENDEDORCONFIG", "Svendedoresconfig");
  FCA_AUTORIZACONFIG = MakeModuleTable(this, "FCA_AUTORIZACONFIG", "Sautorizadosconfig");
  // The tables from here to FC_GUIAPRODUCTOS get no table name, and none of the open methods below
  // binds them.
  FTC_TRANSACCIONE = MakeModuleTable(this, "FTC_TRANSACCIONE");
  FCL_CLASIFICA = MakeModuleTable(this, "FCL_CLASIFICA");
  FC_PLANILLA = MakeModuleTable(this, "FC_PLANILLA");
  FC_PLANILLADETALLE = MakeModuleTable(this, "FC_PLANILLADETALLE");
  FC_GUIA = MakeModuleTable(this, "FC_GUIA");
  FC_GUIADETALLE = MakeModuleTable(this, "FC_GUIADETALLE");
  FC_GUIAPRODUCTOS = MakeModuleTable(this, "FC_GUIAPRODUCTOS");
  // Covers the tables made without a name as well, so the handler is in place before they are
  // bound. FHC_HISTORICO, FCV_CONVENIO, FCC_RETENCIONES, FEC_EVENTUAL, FV_COMISIONES and the
  // configuration tables are not in the list and keep their default handling of a failed post.
  for (TTarvelTable* t : {FC_CLIENTE, FTC_TRANSACCIONE, FCC_CLIENTE, FCA_AUTORIZADO, FCF_CARGOSFIJO, FTJ_TARJETA,
                          FZ_ZONA, FV_VENDEDORE, FCL_CLASIFICA, FC_DETALLE, FC_PLANILLA, FC_PLANILLADETALLE, FC_GUIA,
                          FC_GUIADETALLE, FC_GUIAPRODUCTOS})
    t->OnPostError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
      FTJ_TARJETAPostError(D, E, A);
    };
  // A later module works with its own tables but is not the one ClientesFiles() returns.
  if (GClientesFiles == nullptr) GClientesFiles = this;
}

TClientesFiles::~TClientesFiles() {
  // Errors from closing stop here, because a destructor that lets one out would end the program.
  try {
    ClientesCloseFiles();
    ClientesConfigCloseFiles();
  } catch (...) {
  }
  // When the registered module goes, the pointer becomes null even if another module still exists;
  // no other one takes its place.
  if (GClientesFiles == this) GClientesFiles = nullptr;
}

void TClientesFiles::ClientesOpenFiles(bool WithCommissions) {
  OpenDataTable(FC_CLIENTE, "Sclientes");
  OpenDataTable(FHC_HISTORICO, "SHistoricoCliente");
  OpenDataTable(FZ_ZONA, "Szonas");
  OpenDataTable(FTJ_TARJETA, "Starjetas");
  OpenDataTable(FV_VENDEDORE, "Svendedores");
  OpenDataTable(FCA_AUTORIZADO, "Sautorizados");
  OpenDataTable(FCV_CONVENIO, "Sconvenios");
  OpenDataTable(FCF_CARGOSFIJO, "Scargosfijos");
  // This table and Scuentasxcobrar go through the history helper, unlike the rest of the group.
  // ClientesCxCOpenFiles uses the same helper for Scuentasxcobrar, and the two calls must stay
  // alike so that both ways of opening reach the same table.
  OpenHistoryTable(FCC_RETENCIONES, "SRetencioncliente");
  OpenHistoryTable(FCC_CLIENTE, "Scuentasxcobrar");
  OpenDataTable(FEC_EVENTUAL, "SclientesEventuales");
  OpenDataTable(FC_DETALLE, "SClientesDetalle");
  // Opened last and only on request; with WithCommissions false, FV_COMISIONES is left as it was.
  if (WithCommissions) OpenDataTable(FV_COMISIONES, "SComisiones");
}

// Takes FCC_CLIENTE along, so a caller that opened it through ClientesCxCOpenFiles finds it closed
// afterwards.
void TClientesFiles::ClientesCloseFiles() {
  for (TTarvelTable* t : {FC_CLIENTE, FHC_HISTORICO, FZ_ZONA, FTJ_TARJETA, FV_VENDEDORE, FCA_AUTORIZADO,
                          FCV_CONVENIO, FCF_CARGOSFIJO, FCC_RETENCIONES, FCC_CLIENTE, FEC_EVENTUAL, FC_DETALLE})
    t->Close();
}

// Independent of ClientesOpenFiles: the configuration tables are separate objects, so either group
// can be open without the other.
void TClientesFiles::ClientesConfigOpenFiles() {
  OpenConfigTable(FC_CLIENTECONFIG, "Sclientesconfig");
  OpenConfigTable(FZ_ZONACONFIG, "Szonasconfig");
  OpenConfigTable(FTJ_TARJETACONFIG, "Starjetasconfig");
  OpenConfigTable(FV_VENDEDORCONFIG, "Svendedoresconfig");
  OpenConfigTable(FCA_AUTORIZACONFIG, "Sautorizadosconfig");
}

void TClientesFiles::ClientesConfigCloseFiles() {
  for (TTarvelTable* t : {FC_CLIENTECONFIG, FZ_ZONACONFIG, FTJ_TARJETACONFIG, FV_VENDEDORCONFIG, FCA_AUTORIZACONFIG})
    t->Close();
}

// Opens Scuentasxcobrar alone, on the table object the full group uses, so closing it here closes
// it for that group too.
void TClientesFiles::ClientesCxCOpenFiles() { OpenHistoryTable(FCC_CLIENTE, "Scuentasxcobrar"); }
void TClientesFiles::ClientesCxCCloseFiles() { FCC_CLIENTE->Close(); }

void TClientesFiles::FTJ_TARJETAPostError(data::TDataSet* DataSet, data::EDatabaseError&, data::TDataAction&) {
  // Cancels the pending edit or insert on whichever table raised the error, not just FTJ_TARJETA.
  // Without it the dataset would stay in edit state with the rejected record. Error and action
  // pass through unchanged.
  DataSet->Cancel();
}

}  // namespace tarvel::shell
