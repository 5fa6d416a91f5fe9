// The inventory's tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

void AddInventoryTables(std::vector<TTableLayout>& t) {
  // ---- inventory
  t.push_back(Table("Sinventario", TTableFolder::Data, true)
                  .S("FI_CODIGO", 50, true)
                  .S("FI_DESCRIPCION", 100)
                  .S("FI_CATEGORIA", 30)
                  .F("FI_CLASIFICACION", ftSmallint)
                  .F("FI_MANEJOINVENTARIO", ftSmallint)
                  .F("FI_SERIALES", ftBoolean)
                  .F("FI_CAPACIDAD", ftFloat)
                  .I("", "FI_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Scategoria", "FD_", TTableFolder::Data, true));
  t.push_back(Table("Sdepositos", TTableFolder::Data)
                  .S("FDP_CODIGO", 30, true)
                  .S("FDP_DESCRIPCION", 100)
                  .F("FDP_STATUS", ftBoolean)
                  .I("", "FDP_CODIGO", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Sprovinvent", "FTP_"));
  // Stock rows have FT_TIPO 4; the warehouse is its code as text ("-1" for
  // an item's row of no warehouse).
  t.push_back(Table("SinvDep", TTableFolder::History, true)
                  .F("FT_TIPO", ftSmallint, true)
                  .S("FT_CODIGOPRODUCTO", 50)
                  .S("FT_CODIGODEPOSITO", 30)
                  .S("FT_LOTE", 42)
                  .F("FT_LOTEAUTOINCREMENT", ftInteger)
                  .F("FT_EXISTENCIA", ftFloat)
                  .F("FT_EXISTENCIADETALLADA", ftFloat)
                  .F("FT_VISIBLE", ftBoolean)
                  .F("FT_EXISTENCIAPEDIDO", ftFloat)
                  .F("FT_EXISTENCIAAPARTADA", ftFloat)
                  .I("", "FT_TIPO;FT_CODIGOPRODUCTO;FT_CODIGODEPOSITO;FT_LOTE;FT_LOTEAUTOINCREMENT", kPrimaryCI)
                  .L);
  t.push_back(CodeTable("Scompuesto", "FC_"));
  t.push_back(Table("Sseriales", TTableFolder::Data, true)
                  .F("FS_AUTOINCREMENT", ftAutoInc)
                  .S("FS_CODIGOP", 50)
                  .S("FS_SERIAL", 50)
                  .F("FS_TIPO", ftSmallint)
                  .F("FS_TIPOOPERACION", ftInteger)
                  .F("FS_RANDOMITEM", ftInteger)
                  .F("FS_OPERACIONAUTOINCREMENT", ftInteger)
                  .S("FS_DOCUMENTOVENTA", 20)
                  .S("FS_CLIENTE", 30)
                  .F("FS_PRECIOVENTA", ftCurrency)
                  .F("FS_VISIBLE", ftBoolean)
                  .F("FS_SERIALNUMBER", ftInteger)
                  .F("FS_CLASE", ftSmallint)
                  .I("", "FS_AUTOINCREMENT", kPrimary)
                  // the serials of one document line: its line number, its operation
                  .I("FS_KEYLOAD", "FS_SERIALNUMBER;FS_OPERACIONAUTOINCREMENT")
                  // every record of one serial (FS_CLASE 9 for item serials)
                  .I("FS_KEYSERIAL", "FS_CLASE;FS_CODIGOP;FS_SERIAL", ixCaseInsensitive)
                  .L);
  t.push_back(CodeTable("Sinvlote", "FL_", TTableFolder::Data, true));
  t.push_back(CodeTable("SInvOferta", "FO_"));
  t.push_back(CodeTable("SCodeBar", "FDB_"));
}

}  // namespace tarvel::shell::layouts
