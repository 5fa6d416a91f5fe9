// The central data module's system tables (data folder): users, profiles, fixed values, system parameters, payment methods, user flags.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Appends the layouts of the system tables to the caller's vector, from users and fixed values to
// the outbox and the geographic levels. Users and profiles go through one helper, so that a change
// to their common fields keeps both alike. The layouts have to keep the registry's rules: exactly
// one primary index, which has an empty name, and index fields that all exist in the same table.
// The three geographic levels are made in a loop and differ only in base name, so a field added
// there reaches all of them.
void AddSystemTables(std::vector<TTableLayout>& t) {
  // ---- the central data module's system tables (data folder)
  t.push_back(UsersTable("SUsuarios"));
  // Profiles: the same fields and indexes; the installation makes an empty
  // one in the data folder, where profile export starts.
  t.push_back(UsersTable("SPerfiles"));

  // Type and code together identify a row, so the same code may occur once under each type: ("A",
  // "100") and ("B", "100") can both exist, but a second ("A", "100") cannot. Stock quantities,
  // balances and bank reconciliation data share this one layout, so a reader needs the type as
  // well as the code to fetch the right row. The type leads the only index, which means that a
  // search by code alone gets no help from it. Quantities are floating-point fields, while costs
  // and balances are currency fields.
  t.push_back(Table("SFixed", TTableFolder::Data, true)
                  .S("FX_TIPO", 1, true)
                  .S("FX_CODIGO", 50, true)
                  .F("FX_COSTOS", ftBlob)
                  .F("FX_ESTADISTICA", ftBlob)
                  .Many(ftFloat, {"FX_EXISTENCIA", "FX_EXISTENCIADETALLADA", "FX_EXISTENCIAORDENCOMPRA",
                                  "FX_EXISTENCIAPEDIDO", "FX_EXISTENCIAAPARTADA", "FX_EXISTENCIAMINIMA",
                                  "FX_EXISTENCIAMAXIMA"})
                  .F("FX_DIASENTREGA", ftInteger)
                  .F("FX_COMPRASANO", ftFloat)
                  .Many(ftCurrency, {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO",
                                     "FX_SALDOMONEDAEXT", "FX_SALDO"})
                  .F("FX_ULTIMOCORTE", ftDate)
                  // a bank account's last reconciliation
                  .F("FX_LASTOPERATION", ftBlob)
                  .F("FX_VISIBLE", ftBoolean)
                  .I("", "FX_TIPO;FX_CODIGO", kPrimaryCI)
                  .L);

  {
    // This table is built in a named local instead of one expression inside push_back. The braces
    // end its life right after the push, so the short name cannot be picked up by the tables that
    // follow.
    Table s("SSistema", TTableFolder::Data);
    // The parameters are columns, not rows, so a new setting means a new field in this layout. A
    // list of names shares one type, and a text list must also give a width: the five names
    // followed by 2 become five fields of two characters each. Number and boolean lists give none,
    // because a size above zero is allowed for text fields only. With this many names a clash is
    // easy to miss: they must differ in more than letter case, so "NamePeriodo" could not be added
    // beside "NAMEPERIODO".
    s.S("DUMMYKEY", 10)
        .S("SERIECREADAPOR", 40)
        .Many(ftInteger, {"NO_FACTURA", "NO_DEVOLUCION", "NO_NOTASDEBITO", "NO_NOTAENTREGA",
                          "NO_CONSTANCIARETENCION", "NO_CONTROL", "NO_PRESUPUESTO", "NO_FACTURALOTE",
                          "NO_PEDIDO", "NO_APARTADO", "NO_ORDENCOMPRA", "NO_ORDENSERVICIO", "NO_DESCARGOS",
                          "NO_CARGOS"})
        .S("NO_ESTABLECIMIENTO", 7)
        .Many(ftString, {"NO_TIPOFACTURA", "NO_TIPONCREDITO", "NO_TIPONDEBITO", "NO_TIPONOTAENTREGA",
                         "NO_TIPORETENCION"},
              2)
        .Many(ftInteger, {"NO_RANGOFACTURAINIT", "NO_RANGOFACTURAFIN", "NO_RANGONCREDITOINI",
                          "NO_RANGONCREDITOFIN", "NO_RANGONDEBITOINI", "NO_RANGONDEBITOFIN",
                          "NO_RANGONENTREGAINI", "NO_RANGONENTREGAFIN", "NO_RANGORETENCIONINI",
                          "NO_RANGORETENCIONFIN", "NO_RANGODIAS"})
        .F("NO_IGUALARTRASLADOS", ftBoolean)
        .Many(ftString, {"NOMBRE_PRECIO1", "NOMBRE_PRECIO2", "NOMBRE_PRECIO3", "NOMBRE_PRECIO4",
                         "NOMBRE_PRECIO5", "NOMBRE_PRECIO6"},
              20)
        .S("MONEDA_DEFECTO", 10)
        .S("IDENTIDADFISCAL1", 20)
        .S("IDENTIDADFISCAL2", 20)
        .F("ACTIVAR_IMPUESTO1", ftBoolean)
        .S("IMPUESTO1", 20)
        .F("MTO_IMPUESTO1", ftCurrency)
        .F("MTO_IMPUESTO1P", ftBoolean)
        .F("CONTRIBUYENTE_ESPECIAL", ftBoolean)
        .F("UNASOLARETENCION", ftBoolean)
        .F("SUMARFLETEIMP1VENTAS", ftBoolean)
        .F("SUMARFLETEIMP1COMPRAS", ftBoolean)
        .F("ACTIVAR_IMPUESTO2", ftBoolean)
        .S("IMPUESTO2", 20)
        .F("MTO_IMPUESTO2", ftCurrency)
        .F("MTO_IMPUESTO2P", ftBoolean)
        .F("SUMARFLETEIMP2VENTAS", ftBoolean)
        .F("SUMARFLETEIMP2COMPRAS", ftBoolean)
        .F("UTILIDADENPORCENTAJE", ftBoolean)
        .F("DECIMALESXDEFECTO", ftSmallint)
        .F("DECIMALES_CANTIDAD", ftSmallint)
        .F("UTILIZARCTMOSVENTAS", ftBoolean)
        .F("COMISIONVENTASAFTERCANCEL", ftBoolean)
        .F("AJUSTEDETALLADO", ftBoolean)
        .F("SERIALESXDEPOSITO", ftBoolean)
        .Many(ftBoolean, {"AUTOCODECATEGORIA", "AUTOCODEINVENTARIO", "AUTOCODEZONA", "AUTOCODECLIENTE",
                          "AUTOCODEVENDEDOR", "AUTOCODEPROVEEDOR", "AUTOCODECONCEPTO", "AUTOCODEBENEFICIARIO",
                          "FILLCODECATEGORIA", "FILLCODEINVENTARIO", "FILLCODEZONA", "FILLCODECLIENTE",
                          "FILLCODEVENDEDOR", "FILLCODEPROVEEDOR", "FILLCODECONCEPTO", "FILLCODEBENEFICIARIO"})
        .Many(ftString, {"ESTADANO2000", "ESTADANO1999", "ESTADANO1998"}, 20)
        .S("NAMEPERIODO", 50)
        .F("FECHA_INICIOPERIODO", ftDate)
        .F("FECHA_FINALPERIODO", ftDate)
        .Many(ftString, {"NameGiros", "NameNDCliente", "AbreNDCliente", "NameNCCliente", "AbreNCCliente",
                         "NameNDProveedor", "AbreNDProveedor", "NameNCProveedor", "AbreNCProveedor",
                         "NameComision", "NameFleteVenta", "NameFleteCompra", "NameExistencia",
                         "NameClasificacion", "NameAutorizados", "NameMatrices"},
              40)
        .F("ACTIVAR_CODIGOUNICO", ftBoolean)
        .F("TIPOCOSTO", ftSmallint)
        .F("MontoFleteDefecto", ftFloat)
        .S("TIPO_PERSONAJURIDICA", 60)
        .F("DESCUENTOPRONTOPAGO", ftBlob)
        .F("TIPOSERIE", ftInteger)
        .F("DESCRIPCIONPERIODOS", ftBlob)
        .F("FACTURACION_ELECTRONICA", ftBoolean)
        .F("BLOCKAUTODROP", ftBoolean)
        .F("BUSQUEDA_ASTERISCO", ftBoolean)
        .F("ULTIMA_RECONVERSION", ftFloat)
        .F("DIAS_RECONVERSION", ftInteger)
        .S("REDONDEOVENTAS", 10)
        .F("TIPO_CALCULOUTILIDAD", ftSmallint)
        .S("UTILIZA_FACTOR", 10)
        .F("FORMATOFECHA", ftSmallint)
        .F("TIEMPOCHEQUEUSUARIOS", ftInteger)
        .F("BLOQUEODEUSUARIOS", ftInteger)
        .F("MODORETENCIONVENTA", ftSmallint)
        .F("MODO_IVA", ftSmallint)
        .F("IMP_DEBITOBANCARIO", ftFloat)
        .F("NO_USEESTADISTICAS", ftBoolean)
        // the operation classification of the system's own retentions (purchases, sales)
        .F("CLASIFICACION_RETENCION", ftInteger)
        .F("CLASIFICACION_RETENCION_CLIENT", ftInteger)
        .Many(ftString, {"ESTADO_NAME", "CIUDAD_NAME", "MUNICIPIO_NAME"}, 40)
        .Many(ftString, {"ESTADO_VALUE", "CIUDAD_VALUE", "MUNICIPIO_VALUE"}, 10)
        .I("", "DUMMYKEY", kPrimaryCI);
    // The push has to come after the whole chain, index included. The vector stores its own
    // element, so a field chained onto the local after this point would not reach the registered
    // layout.
    t.push_back(s.L);
  }

  // PG_CODE is generated on insert, so code that needs a new method's number can read it only
  // after the row is stored. The three PG_STRING fields have different widths, 6, 5 and 2
  // characters: a six-character text fits the sales field but neither of the others. The only
  // index is by number, so a list by description has to be sorted by its reader.
  t.push_back(Table("SFormasPago", TTableFolder::Data)
                  .F("PG_CODE", ftAutoInc)
                  .F("PG_ORIGENPAGO", ftInteger)
                  .S("PG_DESCRIPCION", 60)
                  .F("PG_MINIMO", ftCurrency)
                  .F("PG_MAXIMO", ftCurrency)
                  .Many(ftBoolean, {"PG_UNICO", "PG_USUARIO", "PG_PUNTOVENTA", "PG_TRANSACCIONES",
                                    "PG_CLAVEAUTORIZA"})
                  .S("PG_STRINGVENTAS", 6)
                  .S("PG_STRINGCOMPRAS", 5)
                  .S("PG_STRINGCUENTAS", 2)
                  .S("PG_MONEDA", 10)
                  .F("PG_MONEDATIPO", ftInteger)
                  .F("PG_MONEDAFACTOR", ftCurrency)
                  .F("PG_MONEDAMODO", ftInteger)
                  .S("PG_BANCODESTINO", 30)
                  .I("", "PG_CODE", kPrimary)
                  .L);

  // The petty-cash registers (the voucher templates of petty cash choose one).
  t.push_back(Table("SCajaMaestro", TTableFolder::Data)
                  .F("FMC_CODE", ftInteger)
                  .S("FMC_DESCRIPCION", 60)
                  .I("", "FMC_CODE", kPrimary)
                  .L);

  // The table has no fields outside its key, so the presence of a row is the whole information:
  // setting a flag inserts a row and clearing it deletes that row. Users "07" and "08" may both
  // hold type "AB" with code "X1", but each of them only once. The primary key leads with the user
  // and answers what one user has flagged; FU_INDEXTIPO leads with type and code, which brings
  // those two rows together and answers who flagged a given item.
  t.push_back(Table("SUsersFlag", TTableFolder::Data)
                  .S("FU_CODEUSER", 10, true)
                  .S("FU_TIPO", 2, true)
                  .S("FU_CODE", 30, true)
                  .I("", "FU_CODEUSER;FU_TIPO;FU_CODE", kPrimaryCI)
                  .I("FU_INDEXTIPO", "FU_TIPO;FU_CODE")
                  .L);

  // The text-message outbox: one row per message and phone, emptied by a
  // sender outside this program. FSMS_NUMERO only keys the rows.
  t.push_back(Table("SMensajeriaMov", TTableFolder::Data)
                  .F("FSMS_NUMERO", ftAutoInc)
                  .Many(ftInteger, {"FSMS_ORIGENMENSAJE", "FSMS_STATUSMENSAJE", "FSMS_CODEMENSAJE"})
                  .F("FSMS_FECHAMENSAJE", ftDate)
                  .F("FSMS_HORAMENSAJE", data::ftTime)
                  .S("FSMS_TEXTOMENSAJE", 120)
                  .S("FSMS_CODEBENEFICIARIO", 30)
                  .S("FSMS_TELEFONODESTINO", 30)
                  .S("FSMS_USUARIOMSG", 40)
                  .S("FSMS_EQUIPO", 16)
                  .I("", "FSMS_NUMERO", kPrimary)
                  .L);

  // The three levels of geographic locations; PADRE is the ID one level up.
  for (const char* level : {"k7UbicacionGeo01", "k7UbicacionGeo02", "k7UbicacionGeo03"})
    t.push_back(Table(level, TTableFolder::Data)
                    .F("ID", ftAutoInc)
                    .F("PADRE", ftInteger)
                    .S("UBICACION", 150)
                    .S("CODIGO", 3)
                    .I("", "ID", kPrimary)
                    .I("INDEX_PADRE", "PADRE")
                    .L);
}

}  // namespace tarvel::shell::layouts
