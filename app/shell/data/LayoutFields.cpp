/*
 * Builds field objects for a table component, either from its registry layout, from extra columns
 * found in its file, or as a calculated field. Each routine creates the field, names it and sets
 * its size or kind before attaching it, which needs a closed table.
 */
#include "app/shell/data/LayoutFields.h"

#include <stdexcept>
#include <vector>

#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {

void CreateLayoutFields(TTarvelTable& Table, const std::string& BaseName, data::TComponent* Owner) {
  const TTableLayout* layout = FindTableLayout(BaseName);
  if (layout == nullptr) throw std::invalid_argument("No table layout for " + BaseName);
  for (const TFieldLayout& f : layout->Fields) {
    data::TField* field = data::CreateFieldOfType(f.Type, Owner);
    if (field == nullptr) throw std::invalid_argument("No field class for " + f.Name);
    field->SetFieldName(f.Name);
    // Only texts carry a length; the other types have their size fixed by their field class.
    if (f.Type == data::ftString) field->SetSize(f.Size);
    field->SetDataSet(&Table);
  }
}

void OpenWithUserDefinedFields(TTarvelTable& Table) {
  // Must be asked before Open, which creates fields itself when the table has none.
  const bool persistent = !Table.DefaultFields() && Table.FieldCount() > 0;
  Table.Open();
  if (!persistent) return;
  // The open read the file's field definitions through its own cursor.
  const data::TFieldDefs& defs = Table.FieldDefs();
  const std::string prefix = kUserFieldPrefix;
  std::vector<data::TField*> added;
  for (int i = 0; i < defs.Count(); ++i) {
    const data::TFieldDef* d = defs[i];
    // The prefix is matched with its letter case: "ZZCAMPO_001" qualifies, "zzcampo_001" does not.
    // A column that already has a field is skipped, so no name is added twice.
    if (d->Name().compare(0, prefix.size(), prefix) != 0 || Table.FindField(d->Name()) != nullptr) continue;
    data::TField* field = data::CreateFieldOfType(d->DataType(), Table.Owner());
    if (field == nullptr) continue;  // a kind no field class holds: the editor cannot show it either
    field->SetFieldName(d->Name());
    if (d->DataType() == data::ftString) field->SetSize(d->Size());
    added.push_back(field);
  }
  if (added.empty()) return;
  // Fields join a closed table only.
  Table.Close();
  for (data::TField* field : added) field->SetDataSet(&Table);
  Table.Open();
}

data::TField* CreateCalculatedField(TTarvelTable& Table, const std::string& Name, data::TFieldType Type,
                                    data::TComponent* Owner) {
  data::TField* field = data::CreateFieldOfType(Type, Owner);
  field->SetFieldName(Name);
  field->SetFieldKind(data::TFieldKind::fkCalculated);
  field->SetDataSet(&Table);
  return field;
}

}  // namespace tarvel::shell
