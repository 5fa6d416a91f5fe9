// The operations' tables (history-prefixed).

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Appends the layouts of the operations header, its line tables, the cash closings and the parts
// rows to the caller's vector. The sequence of the header's indexes is a contract with the windows
// that address them by number: a search index at position n has its per-user variant at n + 4, so
// the date order is 2 and its variant 6. A new index therefore belongs at the end, since one put
// among the first nine would shift the numbers after it. Positions 9 to 12 are extra orders: by
// origin document, lot, type with date, and assigned seller.
void AddOperationTables(std::vector<TTableLayout>& t) {
  // ---- operations (history-prefixed; the assembly tables lie in the
  // history folder without the prefix and are made by the assembly module)
  // The header's indexes in the order the inquiry windows count them:
  // 0 primary, 1 to 4 the search indexes, 5 to 8 their per-user variants
  // (led by FTI_USER, names ending in "SHARE").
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
                  .F("FTI_FACTORCAMBIO", ftCurrency)
                  .F("FTI_SALDOOPERACION", ftCurrency)
                  .S("FTI_NUMEROCONTROL", 20)
                  .F("FTI_STATUS", ftInteger)
                  .S("FTI_USUARIO", 10)
                  .F("FTI_FORMADEPAGO", ftBlob)
                  .F("FTI_VISIBLE", ftBoolean)
                  .F("FTI_USER", ftInteger)
                  .F("FTI_FECHAVENCIDO", ftDate)
                  .S("FTI_VENDEDORASIGNADO", 30)
                  .F("FTI_MONEDA", ftInteger)
                  .F("FTI_MONEDAPAGO", ftInteger)
                  .F("FTI_TIENELOTES", ftBoolean)
                  .F("FTI_DEPOSITOSOURCE", ftInteger)
                  .F("FTI_DEPOSITODESTINO", ftInteger)
                  .S("FTI_FACTURASLOTERANDOM", 60)
                  .F("FTI_AUTORIZADOS", ftInteger)
                  .F("FTI_TOTALITEMS", ftInteger)
                  .F("FTI_TOTALITEMSINICIAL", ftInteger)
                  .Many(ftCurrency, {"FTI_TOTALCOSTO", "FTI_TOTALCOSTOREAL", "FTI_TOTALBRUTO", "FTI_TOTALPRECIO"})
                  .F("FTI_CLASIFICACION", ftInteger)
                  .S("FTI_DESCRIPCLASIFY", 40)
                  .S("FTI_CTOCOSTO", 20)
                  .S("FTI_PROPOSITO", 100)
                  .F("FTI_UPDATEITEMS", ftBoolean)
                  .S("FTI_AUTORIZADOPOR", 40)
                  .S("FTI_ORDENCOMPRA", 20)
                  .F("FTI_TIPOOPERACIONORIGEN", ftInteger)
                  .F("FTI_FROMCOMPUESTOS", ftBoolean)
                  .F("FTI_HORA", ftDateTime)
                  .S("FTI_MACHINENAME", 16)
                  // a purchase's general import worksheet (544 bytes)
                  .F("FTI_EXISTEPLANILLAIMPORTACION", ftBoolean)
                  .F("FTI_PLANILLAIMPORTACION", ftBlob)
                  .F("FTI_TOTALPAGINAS", ftInteger)
                  // the amounts and the zone the sales reports read
                  .F("FTI_DESCUENTOPARCIAL", ftCurrency)
                  .F("FTI_DESCUENTO1MONTO", ftCurrency)
                  .F("FTI_DESCUENTO2MONTO", ftCurrency)
                  .F("FTI_FLETEMONEDA", ftCurrency)
                  .F("FTI_IMPUESTO1MONTO", ftCurrency)
                  .F("FTI_IMPUESTO2MONTO", ftCurrency)
                  .F("FTI_BASEIMPONIBLE", ftCurrency)
                  .F("FTI_BASEIMPONIBLE2", ftCurrency)
                  .S("FTI_ZONAVENTA", 30)
                  // the voiding of documents: contact data, amounts, reason and blobs
                  .S("FTI_RIFCLIENTE", 20)
                  .S("FTI_NITCLIENTE", 20)
                  .S("FTI_TELEFONOCONTACTO", 30)
                  .F("FTI_DETALLECOMENTARIO", ftMemo)
                  .F("FTI_SALDOFINANCIAR", ftCurrency)
                  .F("FTI_DESCUENTO1PORCENT", ftCurrency)
                  .F("FTI_DESCUENTO2PORCENT", ftCurrency)
                  .F("FTI_COSTODEVENTA", ftCurrency)
                  .F("FTI_DETALLE", ftBlob)
                  .F("FTI_DIRECCIONDESPACHO", ftBlob)
                  .F("FTI_CREDICARD", ftBlob)
                  // the change given, the adjusting discount, the commission and the financing charges
                  .F("FTI_VUELTO", ftCurrency)
                  .F("FTI_DESCUENTOCUADRE", ftCurrency)
                  .F("FTI_COMISIONVENTA", ftCurrency)
                  .F("FTI_FINTERESES", ftCurrency)
                  .F("FTI_FMANEJO", ftCurrency)
                  .F("FTI_FINTEXTRAORDINARIA", ftCurrency)
                  .F("FTI_FCOBRANZA", ftCurrency)
                  .I("", "FTI_AUTOINCREMENT", kPrimary)
                  .I("FTI_KEYDOCUMENTO", "FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO", ixCaseInsensitive)
                  .I("FTI_KEYFECHA", "FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION")
                  .I("FTI_KEYPERSONACONTACTO", "FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO;FTI_USER", ixCaseInsensitive)
                  .I("FTI_KEYRESPONSABLE", "FTI_TIPO;FTI_STATUS;FTI_RESPONSABLE", ixCaseInsensitive)
                  .I("FTI_KEYDOCUMENTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO", ixCaseInsensitive)
                  .I("FTI_KEYFECHASHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION")
                  .I("FTI_KEYPERSONACONTACTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO",
                     ixCaseInsensitive)
                  .I("FTI_KEYRESPONSABLESHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_RESPONSABLE", ixCaseInsensitive)
                  .I("FTI_KEYORIGEN", "FTI_TIPO;FTI_UNO;FTI_DOCUMENTOORIGEN")
                  .I("FTI_KEYLOTE", "FTI_TIPO;FTI_FACTURASLOTERANDOM")
                  .I("FTI_KEYREPORT", "FTI_TIPO;FTI_FECHAEMISION")
                  .I("FTI_VENDEDOR", "FTI_VENDEDORASIGNADO;FTI_FECHAEMISION;FTI_TIPO;FTI_RESPONSABLE")
                  .L);
  // LinesTable gets nothing but the base name here, so the folder, fields and indexes of the three
  // line tables are settled in that helper. A column wanted in them has to be added there, and a
  // change to what the helper does for every name reaches all three tables at once.
  t.push_back(LinesTable("SDetalleInv"));
  // The base name must differ from every other layout's in more than letter case. Look-up by name
  // ignores case and returns the first match in registry order, so a second entry spelled
  // "sdetallecompra" would never be found by name.
  t.push_back(LinesTable("SDetalleCompra"));
  // The vector keeps the order of these calls, and a walk over the layouts meets the tables in
  // that order. Look-up by name does not depend on it as long as the base names stay distinct, so
  // a further line table can follow this one without disturbing the others.
  t.push_back(LinesTable("SDetalleVenta"));
  // The point-of-sale cash closings ("Cortes Z"), one record per closing.
  t.push_back(Table("SCierresCaja", TTableFolder::Data)
                  .F("FP_AUTOINCREMENT", ftAutoInc)
                  .F("FP_TIPOCIERRE", ftInteger)
                  .F("FP_FECHAINICIO", ftDate)
                  .F("FP_FECHAFINAL", ftDate)
                  .S("FP_MACHINENAME", 16)
                  .Many(ftCurrency, {"FP_MONTOBRUTO", "FP_MONTOFLETE", "FP_MONTODESCUENTO", "FP_MONTOGRAVABLE1",
                                     "FP_MONTOEXENTO1", "FP_MONTOIMPUESTO1", "FP_MONTOIMPUESTO2", "FP_MONTOEFECTIVO",
                                     "FP_MONTOCHEQUE", "FP_MONTOTDEBITO", "FP_MONTOTCREDITO", "FP_MONTOCESTA1",
                                     "FP_MONTOCESTA2", "FP_MONTOCESTA3", "FP_MONTOCESTA4", "FP_MONTOAPARTADOS"})
                  .I("", "FP_AUTOINCREMENT", kPrimary)
                  .L);
  // One row stands for one part of one serial in one operation, as the three-part primary key
  // says. The operation number is a plain integer, not an auto-increment, because it repeats over
  // many rows and the writer has to supply it. Product code and line are outside the key: with
  // operation 7, serial "A1" and part "P" already stored, a second such row clashes even if its
  // FDC_LINEA or FDC_CODEPRODUCTO differs. FDC_KEYLINEA starts with the same operation number, so
  // the rows of one operation can also be read in line order.
  t.push_back(Table("SDetallePartes", TTableFolder::History)
                  .F("FDC_AUTOINCOPERACION", ftInteger)
                  .S("FDC_SERIAL", 50)
                  .S("FDC_CODEPARTE", 50)
                  .S("FDC_CODEPRODUCTO", 50)
                  .F("FDC_CANTIDAD", ftFloat)
                  .F("FDC_COSTOOPERACION", ftCurrency)
                  .F("FDC_CANTIDADPRODUCTO", ftFloat)
                  .F("FDC_USASERIALES", ftBoolean)
                  .F("FDC_LINEA", ftInteger)
                  .I("", "FDC_AUTOINCOPERACION;FDC_SERIAL;FDC_CODEPARTE", kPrimaryCI)
                  .I("FDC_KEYLINEA", "FDC_AUTOINCOPERACION;FDC_LINEA")
                  .L);
}

}  // namespace tarvel::shell::layouts
