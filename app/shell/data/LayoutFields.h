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

// Adds a calculated field (no room in the record) of Type to the closed
// Table.
data::TField* CreateCalculatedField(TTarvelTable& Table, const std::string& Name, data::TFieldType Type,
                                    data::TComponent* Owner);

}  // namespace tarvel::shell
