#pragma once
// The persistent fields of a data module's table component, made from the
// table's entry in the registry (TableLayouts.h): one field object of the
// type's class per registry field, owned by Owner (the data module). A
// table with persistent fields reaches only those fields, and opening a
// file that lacks one raises the dataset's "Field '%s' not found".

#include <string>

#include "platform/data/Component.h"
#include "platform/data/Fields.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// REQUIRES: the table is closed; BaseName names a registry entry
// (std::invalid_argument otherwise).
void CreateLayoutFields(TTarvelTable& Table, const std::string& BaseName, data::TComponent* Owner);

// Opens the table with the user-defined fields of a master table
// ("ZZCAMPO_" + three digits, added to the file by the administrator)
// beside the persistent fields made from the registry: for each such field
// of the table's file that the table has no field for, a persistent field
// of its type and size, owned by the table's owner. The field list is read
// from the open table; only when a field is added is the table closed and
// opened again. Nothing is added to a table without persistent fields (it
// reaches every field of its file anyway). Raises what Open raises.
// REQUIRES: the table is closed, its database and name set.
void OpenWithUserDefinedFields(TTarvelTable& Table);
inline constexpr const char* kUserFieldPrefix = "ZZCAMPO_";

// Adds a calculated field (no room in the record) of Type to the closed
// Table.
data::TField* CreateCalculatedField(TTarvelTable& Table, const std::string& Name, data::TFieldType Type,
                                    data::TComponent* Owner);

}  // namespace tarvel::shell
