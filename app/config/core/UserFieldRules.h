#pragma once
// Rules of the user-defined fields of the master tables that need no
// window: the twelve tables, the data types offered and the field each
// adds, the next free field name, and which files of the local folder are
// stale copies of the authorised persons' work table.
//
// Thread-safe (plain values).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/Fields.h"

namespace tarvel::config {

// One master table of the window's list, in list order.
struct TUserFieldTable {
  const char* MenuItem;     // the menu item whose caption names it ("": the authorised persons' name setting)
  const char* MenuCaption;  // that item's caption as the menus declare it
  const char* Base;         // master table base name
  bool Suffixed;            // + SufijoTabla
  const char* ConfigComponent;  // the field configuration table's component
  const char* Companion;        // also restructured ("" none)
};
const std::vector<TUserFieldTable>& UserFieldTables();

// The list entry of a caption: without '&', letters a to z in capitals,
// followed by a blank.
std::string UserFieldListEntry(const std::string& Caption);

// A data type offered and the field it adds.
struct TUserFieldType {
  const char* Text;
  data::TFieldType Type;
  int Size;
};
// "Alfanumerico" (text of 60), "AutoIncrementado", "Booleano", "Fecha"
// (date and time), "Grafico", "Memo", "Numerico" (BCD of size 6).
const std::vector<TUserFieldType>& UserFieldTypes();
// The type of Text; the first one ("Alfanumerico") for an unknown text.
const TUserFieldType& UserFieldTypeOf(const std::string& Text);

// "ZZCAMPO_" + the first number from 1 on, written "%3.3d", whose name
// Taken does not answer true for.
std::string NextUserFieldName(const std::function<bool(const std::string&)>& Taken);

// Whether the file FileName of the local folder is a stale copy of the
// authorised persons' work table "SAuto" to delete: its name starts with
// "SAuto" (letter case ignored) but it is no file of the authorised
// persons table "Sautorizados" (which starts so too) and, when the local
// folder is the data folder, no file of "SAuto" itself (any extension).
bool IsStaleAutoCopy(const std::string& FileName, bool LocalIsDataFolder);

}  // namespace tarvel::config
