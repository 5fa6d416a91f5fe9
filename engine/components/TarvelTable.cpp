#include "engine/components/TarvelTable.h"

namespace tarvel {

TTarvelTable::TTarvelTable(data::TComponent* AOwner)
    : TTarvelBaseDataSet(AOwner),
      FTarvelFieldDefs(std::make_unique<TTarvelFieldDefs>(this)),
      FTarvelIndexDefs(std::make_unique<TTarvelIndexDefs>(this)) {}

TTarvelTable::~TTarvelTable() { DestroyDataSet(); }

void TTarvelTable::AddFieldDefinition(const TConvertedFieldDef& Definition) {
  TTarvelBaseDataSet::AddFieldDefinition(Definition);
  if (Definition.DataType == data::ftUnknown) return;
  FTarvelFieldDefs->Add(Definition.FieldNo, Definition.FieldName, Definition.DataType, Definition.Size,
                        Definition.DataType == data::ftAutoInc ? false : Definition.Required, Definition.Default,
                        Definition.Minimum, Definition.Maximum, Definition.Description,
                        static_cast<TFieldCharCase>(Definition.CharCase), Definition.Compression);
}

bool TTarvelTable::GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) {
  RecordBuffer = nullptr;
  return false;
}

bool TTarvelTable::GetFieldData(const data::TField*, void*) { return false; }

void TTarvelTable::SetFieldData(data::TField* Field, const void*) { CheckFieldWrite(Field); }

void TTarvelTable::InternalOpen() { data::DatabaseError("Cannot open a table without a cursor", this); }

}  // namespace tarvel
