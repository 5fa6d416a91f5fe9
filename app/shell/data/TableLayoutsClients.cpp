// The clients' tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

void AddClientTables(std::vector<TTableLayout>& t) {
  // ---- clients
  t.push_back(Table("Sclientes", TTableFolder::Data)
                  .S("FC_CODIGO", 30, true)
                  .S("FC_DESCRIPCION", 100)
                  .S("FC_RIF", 20)
                  .S("FC_DIRECCION", 100)
                  .S("FC_TELEFONO", 40)
                  .S("FC_ZONA", 30)
                  .S("FC_VENDEDOR", 30)
                  .F("FC_TIPOCLIENTE", ftSmallint)
                  .F("FC_DIASCREDITO", ftInteger)
                  .F("FC_LIMITECREDITO", ftCurrency)
                  .F("FC_FECHAINGRESO", ftDate)
                  .F("FC_STATUS", ftBoolean)
                  .F("FC_NOTAS", ftMemo)
                  .I("", "FC_CODIGO", kPrimaryCI)
                  .I("FC_KEYDESCRIPCION", "FC_DESCRIPCION", ixCaseInsensitive)
                  .I("FC_KEYZONA", "FC_ZONA", ixCaseInsensitive)
                  .I("FC_KEYDIASCREDITO", "FC_DIASCREDITO")
                  .I("FC_KEYLIMITE", "FC_LIMITECREDITO")
                  .I("FC_KEYFECHA", "FC_FECHAINGRESO")
                  .L);
  t.push_back(CodeTable("SHistoricoCliente", "FHC_"));
  t.push_back(CodeTable("Szonas", "FZ_"));
  t.push_back(Table("Starjetas", TTableFolder::Data)
                  .S("FTJ_CODIGO", 30, true)
                  .S("FTJ_DESCRIPCION", 100)
                  .F("FTJ_RETENCION", ftCurrency)
                  .F("FTJ_TABLADEIMPUESTO", ftBlob)
                  .I("", "FTJ_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Svendedores", "FV_"));
  t.push_back(CodeTable("Sautorizados", "FCA_"));
  t.push_back(CodeTable("Sconvenios", "FCV_"));
  t.push_back(CodeTable("Scargosfijos", "FCF_"));
  t.push_back(CodeTable("SRetencioncliente", "FCC_", TTableFolder::History));
  t.push_back(AccountsTable("Scuentasxcobrar", "FCC_"));
  t.push_back(CodeTable("SclientesEventuales", "FEC_"));
  t.push_back(CodeTable("SClientesDetalle", "FC_"));
  t.push_back(CodeTable("SComisiones", "FV_"));
}

}  // namespace tarvel::shell::layouts
