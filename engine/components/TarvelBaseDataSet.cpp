/*
 * Appends converted field definitions to a dataset's list, setting their properties inside one
 * update bracket.
 */
#include "engine/components/TarvelBaseDataSet.h"

namespace tarvel {

void TTarvelBaseDataSet::AddFieldDefinition(const TConvertedFieldDef& Definition) {
  if (Definition.DataType == data::ftUnknown) return;
  data::TFieldDef* def = FieldDefs().AddFieldDef();
  FieldDefs().BeginUpdate();
  try {
    def->SetName(Definition.FieldName);
    def->SetDataType(Definition.DataType);
    def->SetSize(Definition.Size);
    def->SetRequired(Definition.DataType == data::ftAutoInc ? false : Definition.Required);
    def->SetFieldNo(Definition.FieldNo);
  } catch (...) {
    // Keeps BeginUpdate and EndUpdate paired when a setter throws; the exception still reaches the
    // caller.
    FieldDefs().EndUpdate();
    throw;
  }
  FieldDefs().EndUpdate();
}

}  // namespace tarvel
