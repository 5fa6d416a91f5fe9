// The banks' tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Describes the tables behind the bank accounts and appends one layout per table to the caller's
// vector; no file is opened or made here. Each Table chain gathers fields and indexes in the order
// written, and its L is the finished layout that push_back stores. MakeLayouts runs this step
// between the inventory and the client tables, once, when the registry is first asked for. Base
// names must differ from those of the other parts even when letter case is ignored, because
// FindTableLayout keeps only the first of names that fold alike.
void AddBankTables(std::vector<TTableLayout>& t) {
  // ---- banks
  t.push_back(Table("Sbancos", TTableFolder::Data)
                  .S("FB_NOCUENTA", 30, true)
                  .S("FB_DESCRIPCION", 100)
                  .S("FB_TELEFONOS", 60)
                  .F("FB_STATUS", ftBoolean)
                  .S("FB_MONEDA", 10)
                  // the names of the account's print formats
                  .Many(ftString, {"FB_FORMATOCHEQUES", "FB_FORMATOSNDEBITOS", "FB_FORMATOSNCREDITO"}, 60)
                  // its accounting accounts and concepts
                  .Many(ftString, {"FB_CUENTABANCO", "FB_CUENTADEBITO", "FB_CUENTACOMISION1", "FB_CUENTACOMISION2",
                                   "FB_CUENTACAJA", "FB_CONCEPTOBANCO", "FB_CONCEPTODEBITO", "FB_CONCEPTOCOMISION1",
                                   "FB_CONCEPTOCOMISION2", "FB_CONCEPTOCAJA"},
                        30)
                  .I("", "FB_NOCUENTA", kPrimaryCI)
                  .I("FB_KEYNOMBRE", "FB_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // FM_CODE is 10 characters wide, as are FB_MONEDA above and FTB_MONEDAORIGINAL below, and
  // FC_MONEDA and FI_MONEDA in the client and inventory parts. Keep these widths in step: a longer
  // code accepted here would not fit the others. FM_FACTOR is stored as a money amount, while
  // FTB_FACTORORIGINAL of a transaction is a float.
  t.push_back(Table("Smoneda", TTableFolder::Data)
                  .S("FM_CODE", 10, true)
                  .S("FM_DESCRIPCION", 60)
                  .S("FM_SIMBOLO", 10)
                  .F("FM_FACTOR", ftCurrency)
                  .I("", "FM_CODE", kPrimaryCI)
                  .I("FM_KEYDESCRIPCION", "FM_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // The widths pair up with Stransbanco: FBC_CODIGO and FTB_CODECONCEPTO take 30 characters,
  // FBC_DESCRIPCION and FTB_CONCEPTO take 100. A transaction thus has room for both the code and
  // its text. The description index is not flagged unique, so two concepts may carry the same
  // description; only the code tells them apart.
  t.push_back(Table("Sconceptos", TTableFolder::Data)
                  .S("FBC_CODIGO", 30, true)
                  .S("FBC_DESCRIPCION", 100)
                  .S("FBC_CATEGORIA", 30)
                  .F("FBC_TIPOCONCEPTO", ftSmallint)
                  .I("", "FBC_CODIGO", kPrimaryCI)
                  .I("FBC_KEYDESCRIPCION", "FBC_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // FBB_CODIGO and FBB_DESCRIPCION have the widths of FTB_CODEBENEFICIARIO (30) and
  // FTB_BENEFICIARIO (100) in Stransbanco, and FBB_CONCEPTO that of FBC_CODIGO above (30). Widen
  // one side and the other has to follow. Only the code is required, so a reader must expect the
  // account and the concept to be blank.
  t.push_back(Table("Sbeneficiario", TTableFolder::Data)
                  .S("FBB_CODIGO", 30, true)
                  .S("FBB_DESCRIPCION", 100)
                  .S("FBB_CUENTA", 30)
                  .S("FBB_CONCEPTO", 30)
                  .I("", "FBB_CODIGO", kPrimaryCI)
                  .I("FBB_KEYDESCRIPCION", "FBB_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // CodeTable gets just a base name and a field prefix, and its result is pushed as it is, without
  // .L, since it is already a layout. The columns are therefore decided in the helper: a change
  // there reaches each table made with it, such as SIGTF below and Szonas among the client tables.
  // A field that only this table needs has to be added to the returned layout before the push.
  t.push_back(CodeTable("Spagosfijos", "FBF_"));
  // Financial institutions; FIF_BANCOEQUIVALENTE names a Sbancos account.
  t.push_back(Table("SInstitucion", TTableFolder::Data)
                  .F("FIF_CODIGO", ftAutoInc)
                  .S("FIF_DESCRIPCION", 50)
                  .S("FIF_BANCOEQUIVALENTE", 50)
                  .F("FIF_COMISION", ftCurrency)
                  .S("FIF_TELEFONOS", 60)
                  .S("FIF_TELEFONOSCONFORMACION", 100)
                  .F("FIF_DIRECCION", ftMemo)
                  .S("FIF_WEBSITE", 60)
                  .S("FIF_EMAIL", 60)
                  .F("FIF_LOGO", ftGraphic)
                  .I("", "FIF_CODIGO", kPrimary)
                  .I("FIF_KEYDESCRIPCION", "FIF_DESCRIPCION", ixCaseInsensitive)
                  .L);
  // An account's transactions: FTB_TIPO 0 cheque, 1 debit note, 2 deposit,
  // 3 credit note, 4 bank debit, 5 transfer; FTB_STATUS "X" does not count;
  // FTB_DOCUMENTO "INICIO" is the opening balance; FTB_NUMEROCONCILIACION the
  // reconciliation that covered the row (0 none).
  t.push_back(Table("Stransbanco", TTableFolder::Data)
                  .S("FTB_BANCO", 30, true)
                  .F("BASE_AUTOINCREMENT", ftAutoInc)
                  .F("FTB_TIPO", ftInteger)
                  .F("FTB_FECHA", ftDate)
                  .F("FTB_FECHALIBERACION", ftDate)
                  .S("FTB_DOCUMENTO", 20)
                  .S("FTB_BENEFICIARIO", 100)
                  .F("FTB_MONTO", ftCurrency)
                  .S("FTB_CONCEPTO", 100)
                  .S("FTB_STATUS", 1)
                  .F("FTB_STATUSLIBERACION", ftBoolean)
                  .F("FTB_NUMEROCONCILIACION", ftInteger)
                  .F("FTB_FECHACONCILIACION", ftDate)
                  .S("FTB_CODEBENEFICIARIO", 30)
                  .S("FTB_CODECONCEPTO", 30)
                  .F("FTB_MEMODETALLE", ftMemo)
                  .F("FTB_FACTORORIGINAL", ftFloat)
                  .F("FTB_IMPUESTO", ftCurrency)
                  .F("FTB_ORIGENBENEFICIARIO", ftInteger)
                  .S("FTB_MONEDAORIGINAL", 10)
                  // who and what the transaction was made for: the supplier
                  // paid, the user who entered it, its classification
                  // (FCL_CODIGO) and the accounting package's cost centre
                  .S("FTB_CODEPROVEEDOR", 30)
                  .S("FTB_USUARIO", 10)
                  .F("FTB_CLASIFICACION", ftInteger)
                  .S("FTB_CENTROCOSTO", 30)
                  .I("", "FTB_BANCO;BASE_AUTOINCREMENT", kPrimaryCI)
                  .I("FTB_KEYORDEN", "FTB_BANCO;BASE_AUTOINCREMENT", ixCaseInsensitive)
                  .I("FTB_KEYDOCUMENTO", "FTB_BANCO;FTB_DOCUMENTO", ixCaseInsensitive)
                  .L);
  // Deferred entries of the accounts.
  t.push_back(Table("STransCuentas", TTableFolder::Data)
                  .F("FE_AUTOINCREMENT", ftAutoInc)
                  .F("FE_TIPO", ftInteger)
                  .S("FE_NOCUENTA", 30)
                  .F("FE_DIFERIDO", ftBoolean)
                  .F("FE_VISIBLE", ftBoolean)
                  .F("FE_MONTO", ftCurrency)
                  .F("FE_OPERACIONAUTOINC", ftInteger)
                  .I("", "FE_AUTOINCREMENT", kPrimary)
                  .I("FE_KEYDIFERIDO", "FE_TIPO;FE_NOCUENTA;FE_DIFERIDO", ixCaseInsensitive)
                  // a transaction's account lines: kind (0, 1), its BASE_AUTOINCREMENT
                  .I("FE_KEYDELETE", "FE_TIPO;FE_OPERACIONAUTOINC")
                  .L);
  // The reconciliations of the accounts; FAC_DIRDATOS is empty while the
  // reconciliation is live, its history folder (under DirectorioHistoria)
  // once its transactions were moved there.
  t.push_back(Table("SConciliacion", TTableFolder::Data)
                  .S("FAC_BANCO", 30, true)
                  .F("FAC_NOOPERACION", ftInteger)
                  .F("FAC_FECHA", ftDate)
                  .S("FAC_DESCRIPCION", 100)
                  .S("FAC_DIRDATOS", 255)
                  .I("", "FAC_BANCO;FAC_NOOPERACION", kPrimaryCI)
                  .L);
  // The primary index covers all five fields, so a row is nothing but its key: it can be present
  // or absent, and there is no other value in it to update. The order of the key matters for range
  // searches. Rows can be found by PG_TIPO alone, or by PG_TIPO and PG_CODE together, but not by
  // PG_CODIGO alone, which comes fourth.
  t.push_back(Table("SFormasPagoFlag", TTableFolder::Data)
                  .F("PG_TIPO", ftSmallint, true)
                  .F("PG_CODE", ftInteger)
                  .F("PG_ORIGENPAGO", ftInteger)
                  .S("PG_CODIGO", 30)
                  .S("PG_REFERENCIA", 30)
                  .I("", "PG_TIPO;PG_CODE;PG_ORIGENPAGO;PG_CODIGO;PG_REFERENCIA", kPrimaryCI)
                  .L);
  // The prefix FB_ is also that of Sbancos, so a field name starting with it does not tell which
  // of the two tables it belongs to. The registry copes with this because FindField searches the
  // fields of one layout only.
  t.push_back(CodeTable("SIGTF", "FB_"));
}

}  // namespace tarvel::shell::layouts
