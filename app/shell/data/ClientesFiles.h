#pragma once
// TClientesFiles (global ClientesFiles()): the client, seller, card, zone
// and receivables tables.
//
// ClientesOpenFiles(WithCommissions) opens, in this order, Sclientes,
// SHistoricoCliente, Szonas, Starjetas, Svendedores, Sautorizados,
// Sconvenios, Scargosfijos (data), PrefijoHistoria+SRetencioncliente,
// PrefijoHistoria+Scuentasxcobrar (history), SclientesEventuales,
// SClientesDetalle and, only WithCommissions, SComisiones (data).
// ClientesCloseFiles closes that group but SComisiones, which stays open
// until the module is destroyed. ClientesConfigOpenFiles opens the five
// configuration tables; ClientesCxCOpenFiles the receivables alone.

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

class TClientesFiles : public data::TComponent {
 public:
  explicit TClientesFiles(data::TComponent* AOwner);
  ~TClientesFiles() override;  // ClientesFilesDestroy
  std::string ClassName() const override { return "TClientesFiles"; }

  TTarvelTable *FC_CLIENTE, *FHC_HISTORICO, *FZ_ZONA, *FTJ_TARJETA, *FV_VENDEDORE, *FCA_AUTORIZADO, *FCV_CONVENIO,
      *FCF_CARGOSFIJO, *FCC_RETENCIONES, *FCC_CLIENTE, *FEC_EVENTUAL, *FC_DETALLE, *FV_COMISIONES;
  TTarvelTable *FC_CLIENTECONFIG, *FZ_ZONACONFIG, *FTJ_TARJETACONFIG, *FV_VENDEDORCONFIG, *FCA_AUTORIZACONFIG;
  TTarvelTable *FTC_TRANSACCIONE, *FCL_CLASIFICA, *FC_PLANILLA, *FC_PLANILLADETALLE, *FC_GUIA, *FC_GUIADETALLE,
      *FC_GUIAPRODUCTOS;

  void ClientesOpenFiles(bool WithCommissions);
  void ClientesCloseFiles();
  void ClientesConfigOpenFiles();
  void ClientesConfigCloseFiles();
  void ClientesCxCOpenFiles();
  void ClientesCxCCloseFiles();

  void FTJ_TARJETAPostError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
};

TClientesFiles* ClientesFiles();

}  // namespace tarvel::shell
