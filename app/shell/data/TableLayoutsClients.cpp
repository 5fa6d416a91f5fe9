// The clients' tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Describes the tables kept about clients and the people who deal with them, appending one layout
// each to the caller's vector. Tables such as Sclientes and Svendedores are keyed by their own
// text code, while detail tables such as SHistoricoCliente and Sconvenios are keyed by an
// automatic number and reach a client's rows through a second index. MakeLayouts calls this after
// the bank tables and before the supplier ones. The lookup map later keeps pointers into the
// finished vector, so layouts may be added only during this building step.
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
                  .S("FC_COBRADOR", 30)
                  .S("FC_MONEDA", 10)
                  .S("FC_MONEDACONVENIO", 10)
                  .S("FC_MONEDACARGOSFIJO", 10)
                  .F("FC_PRECIODEFECTO", ftInteger)
                  .F("FC_FRECUENCIA", ftInteger)
                  .F("FC_DESCUENTOPRONTOPAGO", ftBlob)
                  .Many(ftString, {"FC_MSGTEXTO1", "FC_MSGTEXTO2", "FC_MSGTEXTO3", "FC_MSGTEXTO4", "FC_MSGTEXTO5"}, 20)
                  // client type: 0 taxpayer, 1 final consumer, 2 export, 3 exempt
                  .F("FC_CLASIFICACION", ftInteger)
                  .F("FC_FECHAINICIO", ftDate)
                  .S("FC_CONTACTO", 60)
                  .S("FC_DIRECCION1", 250)
                  .S("FC_NIT", 20)
                  .I("", "FC_CODIGO", kPrimaryCI)
                  .I("FC_KEYDESCRIPCION", "FC_DESCRIPCION", ixCaseInsensitive)
                  .I("FC_KEYZONA", "FC_ZONA", ixCaseInsensitive)
                  .I("FC_KEYDIASCREDITO", "FC_DIASCREDITO")
                  .I("FC_KEYLIMITE", "FC_LIMITECREDITO")
                  .I("FC_KEYFECHA", "FC_FECHAINGRESO")
                  .L);
  // What each client bought, a row per item and sale; FHC_KEYLOAD leads
  // with the client.
  t.push_back(Table("SHistoricoCliente", TTableFolder::Data)
                  .F("FHC_AUTOINCREMENT", ftAutoInc)
                  .S("FHC_CODIGO", 30, true)
                  .S("FHC_CODEPRODUCTO", 50)
                  .F("FHC_FECHAVENTA", ftDateTime)
                  .S("FHC_DOCUMENTO", 20)
                  .F("FHC_ULTCANTIDAD", ftFloat)
                  .Many(ftCurrency, {"FHC_PRECIOSINIMPUESTO", "FHC_PRECIOCONIMPUESTO", "FHC_DESCUENTO",
                                     "FHC_FACTORCAMBIO"})
                  .S("FHC_OFERTADESCRIPCION", 100)
                  .F("FHC_MONEDAOP", ftInteger)
                  .I("", "FHC_AUTOINCREMENT", kPrimary)
                  .I("FHC_KEYLOAD", "FHC_CODIGO;FHC_CODEPRODUCTO", ixCaseInsensitive)
                  .L);
  // The name Szonas also stands in the list of AddConfigurationTables, which makes Szonasconfig
  // from it. The two are joined by spelling alone, so a rename here must be repeated there. In
  // Sclientes, FC_KEYZONA gives an index over FC_ZONA, for reading the clients zone by zone.
  t.push_back(CodeTable("Szonas", "FZ_"));
  // There is no index on the description here, unlike Sclientes, so an ordered list by
  // FTJ_DESCRIPCION has to be sorted by the reader. FTJ_TABLADEIMPUESTO is a blob: the layout
  // promises only that the field exists, and the code that reads and writes it must agree on what
  // is inside.
  t.push_back(Table("Starjetas", TTableFolder::Data)
                  .S("FTJ_CODIGO", 30, true)
                  .S("FTJ_DESCRIPCION", 100)
                  .F("FTJ_RETENCION", ftCurrency)
                  .F("FTJ_TABLADEIMPUESTO", ftBlob)
                  .I("", "FTJ_CODIGO", kPrimaryCI)
                  .L);
  // There are 14 commission fields, six numbered ones and a minimum for each of the VTA and COB
  // groups (7 + 7), and the single integer FV_INDEXPORCENT serves them all. An amount therefore
  // cannot be read alone: the marker decides whether 5 means five percent or a sum of five.
  // Scategoria has the same 14 under the prefix FD_, so a commission added to one probably
  // concerns the other. FV_CODIGO has the width of FC_VENDEDOR and FI_VENDEDORFIJO, 30.
  t.push_back(Table("Svendedores", TTableFolder::Data)
                  .S("FV_CODIGO", 30, true)
                  .S("FV_DESCRIPCION", 100)
                  .Many(ftString, {"FV_MSGTEXTO1", "FV_MSGTEXTO2", "FV_MSGTEXTO3", "FV_MSGTEXTO4", "FV_MSGTEXTO5"}, 20)
                  .Many(ftBlob, {"FV_TABLACOMVOLUMEN", "FV_TABLAUTILIDAD", "FV_TOLERANCIA"})
                  // the commissions; FV_INDEXPORCENT marks the percentages
                  .F("FV_INDEXPORCENT", ftInteger)
                  .Many(ftCurrency, {"FV_COMISIONVTA1", "FV_COMISIONVTA2", "FV_COMISIONVTA3", "FV_COMISIONVTA4",
                                     "FV_COMISIONVTA5", "FV_COMISIONVTA6", "FV_COMISIONVTAMIN", "FV_COMISIONCOB1",
                                     "FV_COMISIONCOB2", "FV_COMISIONCOB3", "FV_COMISIONCOB4", "FV_COMISIONCOB5",
                                     "FV_COMISIONCOB6", "FV_COMISIONCOBMIN"})
                  .I("", "FV_CODIGO", kPrimaryCI)
                  .L);
  // The persons who may buy for a client; FCA_KEYCLIENTE leads with the
  // client.
  t.push_back(Table("Sautorizados", TTableFolder::Data)
                  .S("FCA_CODIGO", 30, true)
                  .S("FCA_CODIGOCLIENTE", 30)
                  .S("FCA_DESCRIPCION", 100)
                  .S("FCA_CEDULA", 20)
                  .I("", "FCA_CODIGO", kPrimaryCI)
                  .I("FCA_KEYCLIENTE", "FCA_CODIGOCLIENTE;FCA_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // A client's price and discount agreements (FCV_TIPO 0 category, 1
  // item, 2 general); FCV_KEYCODE leads with the client.
  t.push_back(Table("Sconvenios", TTableFolder::Data)
                  .F("FCV_AUTOINCREMENT", ftAutoInc)
                  .S("FCV_CLIENTE", 30, true)
                  .F("FCV_TIPO", ftInteger)
                  .S("FCV_DPTOPRODUCTO", 50)
                  .F("FCV_PORCPRECIO1", ftCurrency)
                  .F("FCV_ESPORCENT", ftBoolean)
                  .F("FCV_PRECIODESCUENTO", ftInteger)
                  .F("FCV_FECHAFIN", ftDate)
                  .F("FCV_VISIBLE", ftBoolean)
                  .F("FCV_LINEA", ftInteger)
                  .I("", "FCV_AUTOINCREMENT", kPrimary)
                  .I("FCV_KEYCODE", "FCV_CLIENTE;FCV_DPTOPRODUCTO", ixCaseInsensitive)
                  .L);
  // A client's automatic charges; FCF_KEYLOAD leads with the kind and the
  // client.
  t.push_back(Table("Scargosfijos", TTableFolder::Data)
                  .F("FCF_AUTOINCREMENT", ftAutoInc)
                  .F("FCF_TIPO", ftInteger)
                  .S("FCF_CLIENTE", 30, true)
                  .F("FCF_VISIBLE", ftBoolean)
                  .S("FCF_CODIGOPRODUCTO", 50)
                  .F("FCF_STATUS", ftBoolean)
                  .Many(ftInteger, {"FCF_CUOTAS", "FCF_CUOTASAPLICADAS"})
                  .F("FCF_CANTIDAD", ftCurrency)
                  .F("FCF_PRECIO", ftInteger)
                  .F("FCF_DESCUENTO", ftFloat)
                  .S("FCF_AUTORIZADO", 30)
                  .F("FCF_LINEA", ftInteger)
                  .I("", "FCF_AUTOINCREMENT", kPrimary)
                  .I("FCF_KEYLOAD", "FCF_TIPO;FCF_CLIENTE;FCF_CODIGOPRODUCTO", ixCaseInsensitive)
                  .L);
  // RetentionTable supplies the columns from the base name and the prefix. FCC_ is used again for
  // Scuentasxcobrar just below, so code holding rows of both tables must keep track of which one a
  // field name refers to.
  t.push_back(RetentionTable("SRetencioncliente", "FCC_"));
  {
    // The receivables' primary index leads with the client.
    TTableLayout receivables = AccountsTable("Scuentasxcobrar", "FCC_");
    // Only the field list of the index changes; its name and options stay as AccountsTable set
    // them. This relies on the helper putting the primary index first, since Indexes[0] is taken
    // without a check. With the new key, row 1 of client B and rows 2 and 5 of client A are
    // ordered A 2, A 5, B 1, so one client's rows form a single range. Both names must be fields
    // the helper creates under the prefix FCC_.
    receivables.Indexes[0].Fields = "FCC_RESPONSABLE;FCC_AUTOINCREMENT";
    // Moving hands the strings and vectors over instead of copying them, and the local layout is
    // not used again. Any further change to the receivables has to come before this line, because
    // the registry holds its own object from here on.
    t.push_back(std::move(receivables));
  }
  // Unlike Sclientes, this table is not named in the list of AddConfigurationTables, so the
  // registry gets no matching config table for it. Its prefix FEC_ keeps its field names apart
  // from the FC_ names of Sclientes.
  t.push_back(CodeTable("SclientesEventuales", "FEC_"));
  // Per client: its summary row (FCH_TIPO 1) and its returned cheques
  // (FCH_TIPO 0).
  t.push_back(Table("SClientesDetalle", TTableFolder::Data)
                  .S("FCH_CLIENTE", 30, true)
                  .F("FCH_TIPO", ftInteger)
                  .F("FCH_AUTOINCREMENT", ftAutoInc)
                  .Many(ftCurrency, {"FCH_MAXVENTA", "FCH_MAXCREDITO"})
                  .F("FCH_FECHA", ftDate)
                  .F("FCH_MONTO", ftCurrency)
                  .S("FCH_DOCUMENTO", 20)
                  .F("FCH_FECHAPAGO", ftDate)
                  .F("FCH_MONTOPAGO", ftCurrency)
                  .S("FCH_DOCPAGO", 20)
                  .F("FCH_ORIGEN", ftInteger)
                  .S("FCH_NOTADEBITO", 20)
                  .S("FCH_DETALLE", 100)
                  .I("", "FCH_CLIENTE;FCH_TIPO;FCH_AUTOINCREMENT", kPrimaryCI)
                  .L);
  // FV_ is the prefix of Svendedores as well, so the two tables can have field names in common.
  // Look a field up through the layout of the table at hand, not by its prefix.
  t.push_back(CodeTable("SComisiones", "FV_"));
}

}  // namespace tarvel::shell::layouts
