// The field configuration tables (system configuration folder), the company file (program folder) and the tables no installation makes.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

// Describes the tables that close the registry: a config table for each of a list of base names,
// the file of companies in the program folder, and tables that the program knows but does not
// install. MakeLayouts calls this last, so the order here is the order in which the registry ends.
// Tables of the last group call NotInstalled, which has to stand before .L, because .L leaves the
// builder and yields the plain layout. Dropping that call would offer the accounting package's
// tables for creation along with the program's own.
void AddConfigurationTables(std::vector<TTableLayout>& t) {
  // ---- field configuration tables (system configuration folder)
  for (const char* m : {"SSistema", "Sinventario", "Scategoria", "Sdepositos", "Sclientes", "Szonas", "Starjetas",
                        "Svendedores", "Sautorizados", "Sbancos", "Smoneda", "Sconceptos", "Sbeneficiario",
                        "Sproveedor"}) {
    // The base name is the table's name with "config" added: "Sclientes" gives "Sclientesconfig",
    // which FindTableLayout finds in any letter case. The std::string is needed because m is a
    // plain pointer, and two C strings cannot be joined with +. Nothing compares the list with the
    // tables registered elsewhere, so a misspelt entry would quietly register a table under the
    // wrong name. A table left out of the list simply has no config layout.
    t.push_back(FieldConfigTable(std::string(m) + "config"));
  }

  // ---- the company file (program folder)
  t.push_back(Table("SEmpresas", TTableFolder::Program)
                  .S("FE_CODIGO", 10, true)
                  .S("FE_DESCRIPCION", 100)
                  .S("FE_SIGLAS", 20)
                  .S("FE_NIT", 20)
                  .S("FE_RIF", 20)
                  .F("FE_DIRECCION1", ftMemo)
                  .F("FE_DIRECCION2", ftMemo)
                  .S("FE_TELEFONO", 40)
                  .S("FE_TELEFAX", 40)
                  .S("FE_EMAIL", 40)
                  .S("FE_WEBSITE", 40)
                  .S("FE_REPRESENTANTE", 80)
                  .S("FE_RIFREPRESENTANTE", 20)
                  .F("FE_STATUS", ftBoolean)
                  .F("FE_LOGO", ftGraphic)
                  .F("FE_LOGOREPORTE", ftBoolean)
                  .S("FE_DIREMPRESA", 250)
                  .Many(ftString, {"FE_DIRLOCAL", "FE_DIRDATOS", "FE_DIRHISTORIA", "FE_DIRFORMAS", "FE_DIRSISTEMA",
                                   "FE_DIRFORMATOS", "FE_DIRREPORTES", "FE_DIRCONTABILIDAD", "FE_EMPRESAACTIVA",
                                   "FE_DIRMANAGER"},
                        250)
                  .F("FE_TIPOCONEXION", ftBoolean)
                  .S("FE_HOSTNAME", 80)
                  .S("FE_MAINIP", 40)
                  .F("FE_MAINPORT", ftInteger)
                  .S("FE_ADMINIP", 40)
                  .F("FE_ADMINPORT", ftInteger)
                  .F("FE_TIMEOUT", ftInteger)
                  .F("FE_ACTIVEPING", ftBoolean)
                  .F("FE_PINGINTERVAL", ftInteger)
                  .F("FE_COMPRESSION", ftInteger)
                  .S("FE_USERBD", 20)
                  .S("FE_PASSWORDBD", 255)
                  .S("FE_USERADM", 20)
                  .S("FE_PASSWORDADM", 255)
                  .I("", "FE_CODIGO", kPrimaryCI)
                  .I("FE_KEYDESCRIPCION", "FE_DESCRIPCION", ixCaseInsensitive)
                  .L);

  // ---- tables no installation makes
  t.push_back(Table("k7AuditDepositos", TTableFolder::Data)
                  .F("FAU_AUTOINCREMENT", ftAutoInc)
                  .S("FAU_MODULO", 60)
                  .F("FAU_LINEA", ftInteger)
                  .F("FAU_VALORDEPOSITO", ftFloat)
                  .F("FAU_TIPOINCIDENCIA", ftInteger)
                  .F("FAU_TIPOOPERCION", ftInteger)
                  .I("", "FAU_AUTOINCREMENT", kPrimary)
                  .NotInstalled()
                  .L);
  // The accounting package's company file (its "DataSistema\" folder).
  t.push_back(Table("k7CEmpresas", TTableFolder::Accounting)
                  .S("CODIGO", 30, true)
                  .S("DESCRIPCION", 70)
                  .S("CONTACTO", 40)
                  .F("FECHACREACION", ftDate)
                  .S("SIGLAS", 40)
                  .S("NIT", 20)
                  .S("RIF", 20)
                  .S("TELEFONO", 40)
                  .S("TELEFAX", 40)
                  .S("EMAIL", 40)
                  .S("WEBSITE", 40)
                  .S("UBICACION", 60)
                  .S("DIRDATOS", 250)
                  .S("FORMATO_CUENTA", 40)
                  .S("SEPARADOR", 2)
                  .I("", "CODIGO", kPrimaryCI)
                  .NotInstalled()
                  .L);
  // The accounting package's tables of a company (its "DATA\" folder):
  // only the fields this program reads or writes.
  t.push_back(Table("k7CCuentas", TTableFolder::Accounting)
                  .S("CODIGO", 30, true)
                  .S("DESCRIPCION", 60)
                  .F("MOVIMIENTO", ftBoolean)
                  .I("", "CODIGO", kPrimaryCI)
                  .NotInstalled()
                  .L);
  // The description is required as well as the code, whereas the other accounting tables here
  // require the code alone; a row written to this table must fill both. CODIGO is 30 characters,
  // the width of FTB_CENTROCOSTO in Stransbanco, which holds a cost centre of the accounting
  // package.
  t.push_back(Table("k7CCostos", TTableFolder::Accounting)
                  .S("CODIGO", 30, true)
                  .S("DESCRIPCION", 40, true)
                  .S("CGRUPO", 30)
                  .F("MOVIMIENTO", ftBoolean)
                  .I("", "CODIGO", kPrimaryCI)
                  .NotInstalled()
                  .L);
  // The accounting tables have no field prefix: CODIGO and DESCRIPCION occur in each of them, so a
  // field name means something only together with its table. The widths differ too. DESCRIPCION is
  // 60 here, 40 in k7CCostos and 100 in k7CAuxiliares, and a text that fits one may be too long
  // for another.
  t.push_back(Table("k7CDocumentos", TTableFolder::Accounting)
                  .S("CODIGO", 30, true)
                  .S("DESCRIPCION", 60)
                  .I("", "CODIGO", kPrimaryCI)
                  .NotInstalled()
                  .L);
  // The widths of the code (30), description (100), contact (60), RIF and NIT (20 each) equal
  // those of the matching fields in Sclientes, but TELEFONOS takes 60 characters where FC_TELEFONO
  // takes 40, so a value read from here may not fit there. The sizes describe a file that another
  // program makes: changing one here changes what this program expects, not the file itself. This
  // is the last entry of the whole registry.
  t.push_back(Table("k7CAuxiliares", TTableFolder::Accounting)
                  .S("CODIGO", 30, true)
                  .S("DESCRIPCION", 100)
                  .F("APERTURA", ftDate)
                  .S("CONTACTO", 60)
                  .S("DIRECCION", 250)
                  .S("TELEFONOS", 60)
                  .S("RIF", 20)
                  .S("NIT", 20)
                  .F("TIPO", ftInteger)
                  .F("STATUS", ftBoolean)
                  .I("", "CODIGO", kPrimaryCI)
                  .NotInstalled()
                  .L);
}

}  // namespace tarvel::shell::layouts
