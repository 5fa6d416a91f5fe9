// The operations' tables (history-prefixed).

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

void AddOperationTables(std::vector<TTableLayout>& t) {
  // ---- operations (history-prefixed; the assembly tables lie in the
  // history folder without the prefix and are made by the assembly module)
  t.push_back(Table("SOperacionInv", TTableFolder::History)
                  .F("FTI_AUTOINCREMENT", ftAutoInc)
                  .F("FTI_TIPO", ftInteger)
                  .F("FTI_UNO", ftSmallint)
                  .S("FTI_DOCUMENTO", 20)
                  .S("FTI_DOCUMENTOORIGEN", 20)
                  .S("FTI_SERIE", 10)
                  .F("FTI_FECHAEMISION", ftDate)
                  .S("FTI_RESPONSABLE", 30)
                  .S("FTI_PERSONACONTACTO", 60)
                  .F("FTI_TOTALNETO", ftCurrency)
                  .F("FTI_FACTORCAMBIO", ftFloat)
                  .F("FTI_SALDOOPERACION", ftCurrency)
                  .S("FTI_NUMEROCONTROL", 20)
                  .F("FTI_STATUS", ftSmallint)
                  .S("FTI_USUARIO", 10)
                  .F("FTI_FORMADEPAGO", ftBlob)
                  .I("", "FTI_AUTOINCREMENT", kPrimary)
                  .I("FTI_KEYDOCUMENTO", "FTI_TIPO;FTI_UNO;FTI_DOCUMENTO")
                  .I("FTI_KEYORIGEN", "FTI_TIPO;FTI_UNO;FTI_DOCUMENTOORIGEN")
                  .L);
  t.push_back(LinesTable("SDetalleInv"));
  t.push_back(LinesTable("SDetalleCompra"));
  t.push_back(LinesTable("SDetalleVenta"));
  t.push_back(Table("SDetallePartes", TTableFolder::History)
                  .F("FDC_AUTOINCOPERACION", ftInteger)
                  .S("FDC_SERIAL", 50)
                  .S("FDC_CODEPARTE", 50)
                  .S("FDC_CODEPRODUCTO", 50)
                  .F("FDC_CANTIDAD", ftFloat)
                  .F("FDC_COSTOOPERACION", ftCurrency)
                  .I("", "FDC_AUTOINCOPERACION;FDC_SERIAL;FDC_CODEPARTE", kPrimaryCI)
                  .L);
}

}  // namespace tarvel::shell::layouts
