#pragma once
// TTarvelBaseDataSet: the dataset every dataset of the engine descends
// from. It holds the engine cursor (Handle; not owned here: the branches
// below say who makes and frees it) and adds two operations its branches
// share: the record buffer of the active record as the engine sees it,
// and adding one field definition converted from the engine's.

#include <cstdint>

#include "engine/components/ComponentRoutines.h"
#include "platform/data/DataSet.h"
#include "platform/data/Streams.h"

namespace tarvel {

class TDataCursor;

class TTarvelBaseDataSet : public data::TDataSet {
 public:
  explicit TTarvelBaseDataSet(data::TComponent* AOwner) : TDataSet(AOwner) {}
  std::string ClassName() const override { return "TTarvelBaseDataSet"; }

  TDataCursor* Handle() const { return FHandle; }
  // The engine record buffer of the active record (the state decides which
  // one); false when there is none.
  virtual bool GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) = 0;
  // Appends one field definition: nothing for ftUnknown; Required is always
  // false for ftAutoInc. The engine's further values are not kept here.
  virtual void AddFieldDefinition(const TConvertedFieldDef& Definition);
  // The field class the dataset makes for a type (nullptr: none).
  virtual data::TFieldClass GetFieldClass(data::TFieldType Type) const { return data::FieldClassOf(Type); }

 protected:
  friend class TTarvelBlobStream;  // reports a failing field-change event
  TDataCursor* FHandle = nullptr;
};

}  // namespace tarvel
