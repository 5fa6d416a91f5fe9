// The suppliers' tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Appends the layouts of the suppliers, their accounts and payment orders, and the retention types
// with their rates. Some are written out field by field, while others come from shared helpers
// that take a base name and a prefix. The retention tables form a chain: a type owns rate rows
// through its number, and a rate row points to a classification through FRETD_CODECLASIFICA.
void AddSupplierTables(std::vector<TTableLayout>& t) {
  // ---- suppliers
  t.push_back(Table("Sproveedor", TTableFolder::Data)
                  .S("FP_CODIGO", 30, true)
                  .S("FP_DESCRIPCION", 100)
                  // the prompt-payment discount scale (488 bytes)
                  .F("FP_DESCUENTOPRONTOPAGO", ftBlob)
                  // phones for text messages
                  .Many(ftString, {"FP_MSGTEXTO1", "FP_MSGTEXTO2", "FP_MSGTEXTO3", "FP_MSGTEXTO4", "FP_MSGTEXTO5"}, 30)
                  // supplier type: 0 national, 1 foreign
                  .F("FP_CLASIFICACION", ftInteger)
                  .S("FP_RIF", 20)
                  .F("FP_FECHAINICIO", ftDate)
                  .S("FP_CONTACTO", 60)
                  .S("FP_DIRECCION1", 250)
                  .S("FP_TELEFONO", 40)
                  .S("FP_NIT", 20)
                  .I("", "FP_CODIGO", kPrimaryCI)
                  .I("FP_KEYDESCRIPCION", "FP_DESCRIPCION", ixCaseInsensitive)
                  .L);
  t.push_back(RetentionTable("SRetencionProveedor", "FCP_"));
  t.push_back(AccountsTable("Scuentasxpagar", "FCP_"));
  // The folder is passed explicitly here. The other CodeTable calls in this function leave it to
  // the helper's default argument, so dropping it would let that default decide where this table
  // belongs.
  t.push_back(CodeTable("SAdmCuentas", "FP_", TTableFolder::History));
  t.push_back(CodeTable("SOrdenesPago", "FP_"));
  t.push_back(CodeTable("SOrdenPagoDetalle", "FP_"));
  t.push_back(CodeTable("SOrdenPagoCuentas", "FP_"));
  t.push_back(CodeTable("SOrdenPagoRetencion", "FP_"));
  // Retention types and their rate rows per person type (0..3).
  t.push_back(Table("STipoRetencion", TTableFolder::Data)
                  .F("FRET_CODIGO", ftAutoInc)
                  .S("FRET_DESCRIPCION", 100)
                  .S("FRET_CTAVTAS", 25)
                  .S("FRET_CTACOMPRAS", 25)
                  .F("FRET_CORRELATIVO", ftInteger)
                  .F("FRET_ACTIVARCORRELATIVO", ftBoolean)
                  .F("FRET_CORRELATIVOCXP", ftInteger)
                  .F("FRET_ACTIVARCORRELATIVOCXP", ftBoolean)
                  .S("FRET_FORMATOIMPRESION", 100)
                  .S("FRET_FORMATOIMPRESIONCXP", 100)
                  .F("FRET_READONLY", ftBoolean)
                  .I("", "FRET_CODIGO", kPrimary)
                  .I("FRET_KEYDESCRIPCION", "FRET_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // FRETD_CODIGO is a plain integer because it repeats the number that FRET_CODIGO generated, so
  // the type has to be stored before its rates. The key allows one row per type and person: type 5
  // can have (5,0), (5,1), (5,2) and (5,3), but not a second (5,2).
  t.push_back(Table("STipoRetencionDetalle", TTableFolder::Data)
                  .F("FRETD_CODIGO", ftInteger, true)
                  .F("FRETD_PERSONA", ftInteger, true)
                  .Many(ftFloat, {"FRETD_PORCENTAJE", "FRETD_BASE", "FRETD_MAYORQUE", "FRETD_SUSTRAENDO"})
                  .F("FRETD_TIPOSUSTRAENDO", ftInteger)
                  .F("FRETD_CODECLASIFICA", ftInteger)
                  .S("FRETD_REFERENCIA", 10)
                  .F("FRETD_TABLARETENCION", ftBlob)
                  .I("", "FRETD_CODIGO;FRETD_PERSONA", kPrimary)
                  .L);
  // Operation classifications the rate rows name.
  t.push_back(Table("Sclasificacion", TTableFolder::Data)
                  .F("FCL_CODIGO", ftAutoInc, true)
                  .S("FCL_NOMBRE", 40)
                  .F("FCL_DESCRIPCION", ftMemo)
                  .F("FCL_TIPO", ftInteger)
                  .I("", "FCL_CODIGO", kPrimary)
                  .I("FCL_KEYNOMBRE", "FCL_NOMBRE", ixCaseInsensitive)
                  .L);
  // The prefix is "FCP_" here, where the CodeTable calls above pass "FP_"; RetentionTable and
  // AccountsTable are also given "FCP_".
  t.push_back(CodeTable("SOtrasRetenciones", "FCP_"));
}

}  // namespace tarvel::shell::layouts
