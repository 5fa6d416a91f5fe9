/*
 * Reads single rows of a master table's field configuration and turns them into plain structures,
 * flags and look-up settings. Each reader first places the table on the field's row with FindKey
 * and then reads from that current row, so a row that isn't found needs an answer of its own.
 * MakeLayoutEnvironment joins these look-ups with the folder, decimal and separator settings that
 * the layout reader needs.
 */
#include "app/records/core/FieldConfig.h"

#include "app/shell/core/ShellSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {
namespace {

std::string Text(TTarvelTable& t, const char* name) { return t.FieldByName(name)->AsString(); }
// A field without a value counts as false, so a flag that was not filled in turns its feature off.
bool Flag(TTarvelTable& t, const char* name) {
  data::TField* f = t.FieldByName(name);
  return !f->IsNull() && f->AsBoolean();
}
// A field without a value counts as 0.
int Number(TTarvelTable& t, const char* name) {
  data::TField* f = t.FieldByName(name);
  return f->IsNull() ? 0 : f->AsInteger();
}

}  // namespace

std::string FieldConfigFileName(const std::string& Master) {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  // The suffix goes between the master's name and "config". With an extension of ".DAT",
  // "Sclientes" gives "Sclientesconfig.DAT", whatever the suffix is.
  const bool suffixed = Master == "Sinventario" || Master == "Scategoria";
  return Master + (suffixed ? folders.SufijoTabla : std::string()) + "config" + folders.ExtensionTabla;
}

std::optional<TFieldConfigRow> FindFieldConfig(TTarvelTable& Config, const std::string& FieldName) {
  // The helpers read from the current row, so the key has to be found before the first of them is
  // called.
  if (!Config.FindKey({data::TVariant(FieldName)})) return std::nullopt;
  TFieldConfigRow row;
  row.Campo = Text(Config, "FS_CAMPO");
  row.Titulo = Text(Config, "FS_TITULO");
  row.Mensaje = Text(Config, "FS_MENSAJE");
  row.Tipo = Text(Config, "FS_TIPO");
  row.Modificable = Flag(Config, "FS_MODIFICABLE");
  row.Longitud = Number(Config, "FS_LONGITUD");
  row.Decimal = Number(Config, "FS_DECIMAL");
  row.Fijo = Flag(Config, "FS_FIJO");
  row.InfoTitle = Flag(Config, "FS_INFOTITLE");
  row.EditPresenta = Flag(Config, "FS_EDITPRESENTA");
  row.Edit = Flag(Config, "FS_EDIT");
  row.TruncPresenta = Flag(Config, "FS_TRUNCPRESENTA");
  row.Lookup.File = Text(Config, "FS_LOOKUPFILE");
  row.Lookup.Field = Text(Config, "FS_LOOKUPFIELD");
  row.Lookup.Order = Text(Config, "FS_LOOKUPORDER");
  row.Lookup.Filter = Text(Config, "FS_LOOKUPFILTER");
  row.Lookup.Index = Text(Config, "FS_LOOKUPINDEX");
  return row;
}

std::optional<TLookupSettings> FieldLookupSettings(TTarvelTable& Config, const std::string& FieldName) {
  // A row with empty look-up texts still gives a result. Callers have to ask HasLookup() and not
  // just whether a value came back.
  if (!Config.FindKey({data::TVariant(FieldName)})) return std::nullopt;
  TLookupSettings s;
  s.File = Text(Config, "FS_LOOKUPFILE");
  s.Field = Text(Config, "FS_LOOKUPFIELD");
  s.Order = Text(Config, "FS_LOOKUPORDER");
  s.Filter = Text(Config, "FS_LOOKUPFILTER");
  s.Index = Text(Config, "FS_LOOKUPINDEX");
  return s;
}

bool FieldDescriptionFlag(TTarvelTable& Config, const std::string& FieldName) {
  if (!Config.FindKey({data::TVariant(FieldName)})) return false;
  return Flag(Config, "FS_INFOTITLE");
}

bool FieldEditable(TTarvelTable& Config, const std::string& FieldName, bool EditingExisting) {
  // Asked before the search, so while a record is included the table is not read and keeps its
  // position.
  if (!EditingExisting) return true;
  if (!Config.FindKey({data::TVariant(FieldName)})) return true;
  return Flag(Config, "FS_EDIT");
}

TLayoutEnvironment MakeLayoutEnvironment(TTarvelTable* Config) {
  TLayoutEnvironment env;
  // The closure keeps the bare pointer, so the table must stay open for as long as the environment
  // is used, and each look-up moves its position. With no table, FieldLookup is left unset.
  if (Config != nullptr)
    env.FieldLookup = [Config](const std::string& field) { return FieldLookupSettings(*Config, field); };
  const shell::TFolderSettings& folders = shell::FolderSettings();
  env.FiscalPersonLines =
      ReadTextLines(folders.DirectorioBase + folders.DirectorioDatos + "FISCAL\\SPersRetencion.TXT");
  env.AmountDecimals = shell::CommonSettings().DefaultAmountDecimals;
  env.DecimalSeparator = GetFormatSettings().DecimalSeparator;
  return env;
}

}  // namespace tarvel::records
