// The inventory's tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Describes the tables for items, categories, warehouses, stock, serials, lots, offers and unique
// codes, appending a layout for each to the caller's vector. The item code ties them together and
// is 50 characters wide in each table that holds it, so its width must be changed in all of them
// at once. Tables given a third argument of true take the company's suffix in their file name:
// with a suffix of "01" and the extension ".DAT", Sinventario becomes "Sinventario01.DAT". SinvDep
// alone lies in the history folder. Most layouts are one chain; that of the categories is put
// together in steps.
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
                  .F("FI_EXISTDECIMAL", ftBoolean)
                  .Many(ftString, {"FI_SUSTITUTO1", "FI_SUSTITUTO2", "FI_SUSTITUTO3", "FI_SUSTITUTO4", "FI_SUSTITUTO5"},
                        50)
                  .F("FI_OFERTAS", ftBoolean)
                  .F("FI_VENCIMIENTOS", ftBoolean)
                  .F("FI_DEPOSITOS", ftBoolean)
                  .S("FI_REFERENCIA", 50)
                  .S("FI_MONEDA", 10)
                  .F("FI_STATUS", ftBoolean)
                  .S("FI_MARCA", 60)
                  .S("FI_UNIDAD", 40)
                  .S("FI_VENDEDORFIJO", 30)
                  .S("FI_DESCRIPCIONDETALLADA", 200)
                  .I("", "FI_CODIGO", kPrimaryCI)
                  .I("FI_KEYDESCRIPCION", "FI_DESCRIPCION", ixCaseInsensitive)
                  // the items of a category, by description and by code
                  .I("FI_KEYCAT_DESCRIPCION", "FI_CATEGORIA;FI_DESCRIPCION", ixCaseInsensitive)
                  .I("FI_KEYCAT_CODIGO", "FI_CATEGORIA;FI_CODIGO", ixCaseInsensitive)
                  .I("FI_KEYREFERENCIA", "FI_REFERENCIA", ixCaseInsensitive)
                  .L);
  {
    // The categories carry their commissions, profits and discounts
    // (FD_INDEXPORCENT marks the percentages and the active discounts). A
    // category whose FD_MANEJOINVENTARIO is 2 keeps a size/colour matrix:
    // the count and title of each axis and its values, one text line each.
    // FD_STATUS is active, FD_CLASIFICACION the kind of its items (0
    // products, 1 services, 2 composites, 3 assembled).
    TTableLayout categories = Table("Scategoria", TTableFolder::Data, true)
                                  .S("FD_CODIGO", 30, true)
                                  .S("FD_DESCRIPCION", 100)
                                  .F("FD_MANEJOINVENTARIO", ftSmallint)
                                  .Many(ftInteger, {"FD_TALLAS_EJEX", "FD_TALLAS_EJEY"})
                                  .Many(ftString, {"FD_TALLAS_DESCRX", "FD_TALLAS_DESCRY"}, 30)
                                  .Many(ftBlob, {"FD_DETALLE_EJEX", "FD_DETALLE_EJEY"})
                                  .F("FD_STATUS", ftBoolean)
                                  .F("FD_CLASIFICACION", ftSmallint)
                                  .I("", "FD_CODIGO", kPrimaryCI)
                                  .L;
    // The chain above ended with .L, so categories is a plain layout without the builder's
    // methods, and the index is added to its vector directly. The three values fill TIndexLayout
    // by position: name, fields, options. The first two are both strings, so swapping them would
    // still compile. Being appended, this index comes after the primary one, which stays at
    // Indexes[0].
    categories.Indexes.push_back({"FD_KEYDESCRIPCION", "FD_DESCRIPCION", ixCaseInsensitive});
    // A scratch builder, used only to collect fields with the same short calls. Its empty name and
    // its folder do not matter, because its layout is never pushed: only its field list is taken
    // over below. Pushing extra.L itself would register a table without a name.
    Table extra("", TTableFolder::Data);
    // The result of this chain is not kept; the fields are read from extra.L afterwards. That
    // works because each call changes extra itself and hands it on, not a copy. The 26 money
    // fields are 14 commissions, 6 profits and 6 discounts, all served by the one integer
    // FD_INDEXPORCENT, so an amount has to be read together with that marker. The commissions
    // mirror the FV_ fields of Svendedores in names and order. The three booleans at the end have
    // counterparts in Sinventario: FI_SERIALES, FI_OFERTAS and FI_DEPOSITOS.
    extra.F("FD_INDEXPORCENT", ftInteger)
        .Many(ftCurrency, {"FD_COMISIONVTA1", "FD_COMISIONVTA2", "FD_COMISIONVTA3", "FD_COMISIONVTA4", "FD_COMISIONVTA5",
                      "FD_COMISIONVTA6", "FD_COMISIONVTAMIN", "FD_COMISIONCOB1", "FD_COMISIONCOB2",
                      "FD_COMISIONCOB3", "FD_COMISIONCOB4", "FD_COMISIONCOB5", "FD_COMISIONCOB6",
                      "FD_COMISIONCOBMIN", "FD_PORCENTAJEUTILIDAD1", "FD_PORCENTAJEUTILIDAD2",
                      "FD_PORCENTAJEUTILIDAD3", "FD_PORCENTAJEUTILIDAD4", "FD_PORCENTAJEUTILIDAD5",
                      "FD_PORCENTAJEUTILIDAD6", "FD_PORCENTAJEDESCUENTO1", "FD_PORCENTAJEDESCUENTO2",
                      "FD_PORCENTAJEDESCUENTO3", "FD_PORCENTAJEDESCUENTO4", "FD_PORCENTAJEDESCUENTO5",
                      "FD_PORCENTAJEDESCUENTO6"})
        .F("FD_TOLERANCIA", ftBlob)
        .F("FD_SERIALES", ftBoolean)
        .F("FD_OFERTAS", ftBoolean)
        .F("FD_DEPOSITOS", ftBoolean);
    // Appending keeps the order of both lists: the 11 fields of the first chain come first, then
    // the 31 collected in extra, 42 in all. FD_INDEXPORCENT thus lands at position 11, counted
    // from 0, and FD_DEPOSITOS at 41. The fields are copied, and the source is a different vector,
    // so growing the target cannot disturb the range being read. Names are not checked for
    // duplicates: a field listed in both places would appear twice, and FindField would return the
    // first, with the type and size given there.
    categories.Fields.insert(categories.Fields.end(), extra.L.Fields.begin(), extra.L.Fields.end());
    // The push has to come after the index and the extra fields are in place, since the vector
    // keeps its own object and later changes to categories would not reach it. Moving avoids
    // copying the 42 fields with their names; categories must not be read after this, and the
    // block ends here so that it cannot be.
    t.push_back(std::move(categories));
  }
  // FDP_CODIGO has the width of FT_CODIGODEPOSITO in SinvDep and of FS_DEPOSITO in Sseriales, 30,
  // so a warehouse code fits wherever it is stored. SinvDep uses the text "-1" for stock of no
  // warehouse, so a real warehouse with that code could not be told apart from it there. The
  // description index passes no options, so it does not ask for case to be ignored as the index of
  // Scategoria does; a search through it should use the letter case that was stored.
  t.push_back(Table("Sdepositos", TTableFolder::Data)
                  .S("FDP_CODIGO", 30, true)
                  .S("FDP_DESCRIPCION", 100)
                  .F("FDP_STATUS", ftBoolean)
                  .S("FDP_RESPONSABLE", 60)
                  .I("", "FDP_CODIGO", kPrimaryCI)
                  .I("FDP_KEYDESCRIPCION", "FDP_DESCRIPCION")
                  .L);
  // The items bought from each supplier: one row per supplier and item,
  // with its last purchase.
  t.push_back(Table("Sprovinvent", TTableFolder::Data)
                  .S("FTP_CODEPRODUCTO", 50, true)
                  .S("FTP_CODPROVEEDOR", 30, true)
                  .F("FTP_TIPO", ftInteger)
                  .F("FTP_FECHACOMPRA", ftDate)
                  .S("FTP_DOCUMENTO", 30)
                  .F("FTP_ULTCANTIDAD", ftFloat)
                  .F("FTP_ULTCOSTO", ftCurrency)
                  .S("FTP_MONEDAOP", 10)
                  .F("FTP_FACTORCAMBIO", ftCurrency)
                  .S("FTP_REFERENCIA", 60)
                  .I("", "FTP_CODEPRODUCTO;FTP_CODPROVEEDOR", kPrimaryCI)
                  .I("FTP_KEYLOAD", "FTP_CODPROVEEDOR;FTP_CODEPRODUCTO", ixCaseInsensitive)
                  // an item's purchases, by date
                  .I("FTP_KEYPRODUCTO", "FTP_CODEPRODUCTO;FTP_FECHACOMPRA", ixCaseInsensitive)
                  .L);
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
                  .S("FT_PUESTO", 30)
                  .F("FT_EXISTENCIAORDENCOMPRA", ftFloat)
                  .I("", "FT_TIPO;FT_CODIGOPRODUCTO;FT_CODIGODEPOSITO;FT_LOTE;FT_LOTEAUTOINCREMENT", kPrimaryCI)
                  .L);
  // The parts of composite items (FC_TIPO 1), one row per part line.
  t.push_back(Table("Scompuesto", TTableFolder::Data)
                  .F("FC_AUTOINCREMENT", ftAutoInc)
                  .S("FC_CODIGOC", 50)
                  .S("FC_CODIGOP", 50)
                  .F("FC_TIPO", ftInteger)
                  .F("FC_NOL", ftInteger)
                  .F("FC_CANTIDAD", ftCurrency)
                  .F("FC_LASTCOSTO", ftCurrency)
                  .Many(ftBoolean, {"FC_USASERIALES", "FC_USATALLAS", "FC_USALOTES"})
                  .F("FC_CLASIFICACION", ftInteger)
                  .F("FC_VISIBLE", ftBoolean)
                  .I("", "FC_AUTOINCREMENT", kPrimary)
                  .I("FI_KEYPARTE", "FC_CODIGOC;FC_CODIGOP")
                  .L);
  // The primary key ends in the automatic number, so it is unique whatever the serial is: one
  // serial of an item can have several records, and no index here forbids a duplicate. Code that
  // needs a serial to be unique must search FS_KEYSERIAL first. Because FS_TIPO leads the key,
  // changing a row's kind moves it to another range: item A's rows 3 and 8 of kind 2 are read
  // together, and row 3 leaves that range once its kind changes. FS_SERIAL holds the serial
  // itself, while FS_SERIALNUMBER is the line number that FS_KEYLOAD searches by, together with
  // the operation.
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
                  .S("FS_DEPOSITO", 30)
                  .F("FS_FECHACOMPRA", ftDate)
                  .F("FS_FECHAVENTA", ftDate)
                  // an item's serials of one kind (2: held in stock), in entry order
                  .I("", "FS_TIPO;FS_CODIGOP;FS_AUTOINCREMENT", kPrimary)
                  // the serials of one document line: its line number, its operation
                  .I("FS_KEYLOAD", "FS_SERIALNUMBER;FS_OPERACIONAUTOINCREMENT")
                  // every record of one serial (FS_CLASE 9 for item serials)
                  .I("FS_KEYSERIAL", "FS_CLASE;FS_CODIGOP;FS_SERIAL", ixCaseInsensitive)
                  .L);
  // The lots of items (FL_TIPO 3), one row per lot.
  t.push_back(Table("Sinvlote", TTableFolder::Data, true)
                  .S("FL_CODIGO", 50)
                  .F("FL_TIPO", ftInteger)
                  .F("FL_VISIBLE", ftBoolean)
                  .S("FL_LOTE", 42)
                  .F("FL_VENCIMIENTO", ftDate)
                  .Many(ftCurrency, {"FL_COSTO", "FL_COSTOIMPORTADO"})
                  .F("FL_RANDOM", ftInteger)
                  .F("FL_STATUS", ftBoolean)
                  .F("FL_UTILIDAD", ftCurrency)
                  .F("FL_PORCENTUTILIDAD", ftBoolean)
                  .F("FL_UTILIDADIMPORTADO", ftCurrency)
                  .F("FL_PORCENTUTILIDADIMP", ftBoolean)
                  .Many(ftCurrency, {"FL_PRECIOSINIMPUESTO", "FL_MONTOIMPUESTO1", "FL_MONTOIMPUESTO2", "FL_PRECIO",
                                     "FL_PRECIOIMPORTADO"})
                  .F("FL_TIPOROUND", ftInteger)
                  .I("", "FL_CODIGO;FL_TIPO;FL_LOTE;FL_RANDOM", kPrimaryCI)
                  .I("FL_KEYLOAD", "FL_TIPO;FL_CODIGO")
                  .L);
  // Offers and presentations of items (FO_TIPO 8) and of other kinds.
  t.push_back(Table("SInvOferta", TTableFolder::Data)
                  .F("FO_AUTOINCREMENT", ftAutoInc)
                  .S("FO_PRODUCTO", 50)
                  .F("FO_TIPO", ftInteger)
                  .F("FO_VISIBLE", ftBoolean)
                  .F("FO_LINEA", ftInteger)
                  .S("FO_DESCRIPCION", 50)
                  .Many(ftInteger, {"FO_TIPOPRECIO", "FO_TIPOOFERTA", "FO_CODE"})
                  .F("FO_PRECIODESC", ftCurrency)
                  .F("FO_PORCENTCHAR", ftBoolean)
                  .Many(ftCurrency, {"FO_MTOIMPUESTO1", "FO_MTOIMPUESTO2", "FO_MTOTOTAL"})
                  .F("FO_TIPOROUND", ftInteger)
                  .F("FO_UNDDESCARGA", ftCurrency)
                  .Many(data::ftDate, {"FO_FECHAINICIO", "FO_FECHAFINAL"})
                  .F("FO_HORAINICIO", data::ftTime)
                  .F("FO_INICIOPM", ftInteger)
                  .F("FO_HORAFINAL", data::ftTime)
                  .F("FO_FINALPM", ftInteger)
                  .F("FO_DIASSEMANAOFERTA", ftInteger)
                  .Many(ftFloat, {"FO_CANTIDADLIMITADA", "FO_CANTIDADVENDIDA"})
                  .Many(ftBoolean, {"FO_STATUS", "FO_UNICAOFERTAPRESENTACION", "FO_UNICOPUNTOVENTA"})
                  .F("FO_COMISION", ftCurrency)
                  .F("FO_COMISIONPORCENT", ftBoolean)
                  .S("FO_CODIGOUNICO", 30)
                  .F("FO_FACTORPRECIO", ftFloat)
                  .I("", "FO_AUTOINCREMENT", kPrimary)
                  .I("FO_KEYLOAD", "FO_PRODUCTO;FO_DESCRIPCION")
                  .L);
  // Unique codes: an item's own (FBARRA_TIPO 0), its offers' and
  // presentations' (above 0), and those of its lots and matrix cells
  // (FBARRA_LOTETALLA the lot or the cell's label).
  t.push_back(Table("SCodeBar", TTableFolder::Data)
                  .S("FBARRA_CODE", 30, true)
                  .S("FBARRA_PRODUCTO", 50)
                  .F("FBARRA_TIPO", ftInteger)
                  .S("FBARRA_LOTETALLA", 50)
                  .I("", "FBARRA_CODE", kPrimaryCI)
                  .I("KEY_PRODUCTO", "FBARRA_PRODUCTO", ixCaseInsensitive)
                  .L);
}

}  // namespace tarvel::shell::layouts
