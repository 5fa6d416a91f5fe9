#pragma once
// The field configuration tables: one per master table with one row per
// master field (FS_CAMPO ... FS_LOOKUPINDEX), found with FindKey on the
// field name over the table's primary index. The record editor and the
// information window's layout module read them here.
//
// The tables lie in the system configuration folder; the data modules open
// them. Every routine below works on an open table component and moves its
// position.

#include <optional>
#include <string>

#include "app/records/core/LayoutReader.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::records {

struct TFieldConfigRow {
  std::string Campo;    // FS_CAMPO
  std::string Titulo;   // FS_TITULO
  std::string Mensaje;  // FS_MENSAJE
  std::string Tipo;     // FS_TIPO: "Alfanumerico", "AutoIncrementado", "Booleano", "Fecha", "Grafico", "Memo", "Numerico"
  bool Modificable = false;
  int Longitud = 0;
  int Decimal = 0;
  bool Fijo = false;
  bool InfoTitle = false;
  bool EditPresenta = false;
  bool Edit = false;
  bool TruncPresenta = false;
  TLookupSettings Lookup;  // the five FS_LOOKUP* texts
};

// The file name of master table Master's configuration table: Master (+
// SufijoTabla for "Sinventario" and "Scategoria") + "config" + ExtensionTabla.
std::string FieldConfigFileName(const std::string& Master);

// The row of FieldName; nullopt when the table has none.
std::optional<TFieldConfigRow> FindFieldConfig(TTarvelTable& Config, const std::string& FieldName);

// The look-up settings of a field: the row's five FS_LOOKUP* texts;
// nullopt without a row. The field has a look-up when HasLookup().
std::optional<TLookupSettings> FieldLookupSettings(TTarvelTable& Config, const std::string& FieldName);

// Whether the field's value is part of the record's description
// (FS_INFOTITLE); false without a row.
bool FieldDescriptionFlag(TTarvelTable& Config, const std::string& FieldName);

// Whether the field may be changed: always without a row and while a
// record is included; while an existing record is edited, FS_EDIT.
bool FieldEditable(TTarvelTable& Config, const std::string& FieldName, bool EditingExisting);

// The environment of the layout steps for a window whose configuration
// table is Config (nullptr: no look-ups): field look-ups from Config, the
// fiscal person file DirectorioBase + DirectorioDatos +
// "FISCAL\SPersRetencion.TXT" when it exists, the amount decimals and the
// user's decimal separator.
TLayoutEnvironment MakeLayoutEnvironment(TTarvelTable* Config);

}  // namespace tarvel::records
