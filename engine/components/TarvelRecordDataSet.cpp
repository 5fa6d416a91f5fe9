/*
 * Presents a single engine record, held in a caller's buffer, through the general dataset
 * interface, so handlers can read and edit it by field. TTarvelRecord binds the cursor and buffers
 * to its inner dataset and then opens or refreshes it; opening builds the fields and loads the
 * index data from the cursor. Field and BLOB access then picks the active buffer and passes it to
 * the cursor with the field number, in physical or logical numbering as chosen at binding.
 * Navigation merely moves a small position counter around the one record.
 */
#include "engine/components/TarvelRecordDataSet.h"

#include <algorithm>

#include "engine/base/MD5.h"
#include "engine/components/TarvelBlobStream.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

using data::TDataSetState;
using data::TGetMode;
using data::TGetResult;

// Runs here rather than in the base destructor, because virtual calls made from there would no
// longer reach this class's overrides.
TTarvelRecordDataSet::~TTarvelRecordDataSet() { DestroyDataSet(); }

void TTarvelRecordDataSet::SetCursorHandle(TDataCursor* Cursor, bool PhysicalFields) {
  FHandle = Cursor;
  FPhysicalFields = PhysicalFields;
}

// The ID is read from the buffer itself, so no cursor is needed; without a buffer the answer is 0.
std::int32_t TTarvelRecordDataSet::RecordID() const {
  return FRecordBuffer == nullptr ? 0 : TDataCursor::GetRecordID(FRecordBuffer);
}

std::string TTarvelRecordDataSet::RecordHash() const {
  return FRecordBuffer == nullptr ? std::string() : MD5Print(TDataCursor::GetRecordHash(FRecordBuffer));
}

void TTarvelRecordDataSet::InternalInitFieldDefs() {
  ClearFieldDefinitions();
  if (FHandle == nullptr) return;
  const std::uint16_t count = FPhysicalFields ? FHandle->PhysicalFieldCount() : FHandle->FieldCount();
  // Field numbers start at 1, so the loop includes count. Hidden fields are skipped, which can
  // leave fewer definitions than count.
  for (std::uint16_t i = 1; i <= count; ++i) {
    const TFieldDefinition* def =
        FPhysicalFields ? FHandle->GetPhysicalFieldDefinition(i) : FHandle->GetFieldDefinition(i);
    if (def->Hidden) continue;
    AddFieldDefinition(ConvertFieldDefinition(*def));
  }
}

void TTarvelRecordDataSet::InternalOpen() {
  if (FHandle == nullptr) return;
  // Marks the definitions as stale before Update, since the cursor or the physical flag may have
  // changed since they were last built.
  FieldDefs().Updated = false;
  FieldDefs().Update();
  GetIndexInfo();
  // Default fields must exist before BindFields can bind them; InternalClose undoes the two steps
  // in reverse order.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FPosition = 0;
}

void TTarvelRecordDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldMap.fill(0);
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  FKeySize = 0;
}

void TTarvelRecordDataSet::GetIndexInfo() {
  FIndexFieldMap.fill(0);
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  FKeySize = 0;
  if (FHandle == nullptr) return;
  // Position 255 has no definition of its own here, so definition 0 is used in its place.
  const std::uint8_t position = FHandle->IndexPos() == 255 ? 0 : FHandle->IndexPos();
  const TIndexDefinition& def = FHandle->GetIndexDefinition(position);
  FCaseInsIndex = def.KeyCaseInsensitive != 0;
  // The cap keeps the search in GetIsIndexField inside the 128-entry map. The copy below takes the
  // whole key array, so only the first FIndexFieldCount entries count as key fields.
  FIndexFieldCount = std::min<int>(def.KeyFieldCount, 128);
  std::copy(std::begin(def.KeyFields), std::end(def.KeyFields), FIndexFieldMap.begin());
  FKeySize = def.KeySize;
}

// Neither the buffer nor the check flag is used, as the record is already in place and only
// FPosition moves. From 0, gmNext gives 1 and grOK, and a second gmNext gives 2 and grEOF; gmPrior
// then returns to 1 with grOK, and once more to 0 with grBOF.
TGetResult TTarvelRecordDataSet::GetRecord(data::TRecordBuffer, TGetMode GetMode, bool) {
  if (FHandle == nullptr) return TGetResult::grError;
  switch (GetMode) {
    case TGetMode::gmCurrent:
      return FPosition == 1 ? TGetResult::grOK : (FPosition > 1 ? TGetResult::grEOF : TGetResult::grBOF);
    case TGetMode::gmNext:
      ++FPosition;
      return FPosition <= 1 ? TGetResult::grOK : TGetResult::grEOF;
    case TGetMode::gmPrior:
      --FPosition;
      return FPosition >= 1 ? TGetResult::grOK : TGetResult::grBOF;
  }
  return TGetResult::grError;
}

int TTarvelRecordDataSet::GetRecordSize() { return FHandle == nullptr ? 0 : FHandle->RecordSize(); }

// The result is true even when the chosen pointer is null, so callers must test the pointer and
// not the result.
bool TTarvelRecordDataSet::GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) {
  RecordBuffer = State() == TDataSetState::dsOldValue ? FOldRecordBuffer : FRecordBuffer;
  return true;
}

bool TTarvelRecordDataSet::GetFieldData(const data::TField* Field, void* Buffer) {
  std::uint8_t* record = nullptr;
  GetActiveRecordBuffer(record);
  if (FHandle == nullptr || record == nullptr || Field->FieldNo() <= 0) return false;
  // Starts as blank, so a field reads as null unless the cursor reports a value. The method
  // returns false for a blank field as well as for a missing cursor or buffer.
  bool isBlank = true;
  const auto number = static_cast<std::uint16_t>(Field->FieldNo());
  if (FPhysicalFields)
    FHandle->GetPhysicalField(number, record, Buffer, isBlank);
  else
    FHandle->GetField(number, record, Buffer, isBlank);
  return !isBlank;
}

void TTarvelRecordDataSet::SetFieldData(data::TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && state != TDataSetState::dsSetKey)
    return;
  if (Field->FieldNo() > 0 && FHandle != nullptr && FRecordBuffer != nullptr) {
    const auto number = static_cast<std::uint16_t>(Field->FieldNo());
    if (FPhysicalFields)
      FHandle->PutPhysicalField(number, FRecordBuffer, Buffer, false);
    else
      FHandle->PutField(number, FRecordBuffer, Buffer, false, false);
  }
  // Sent even when nothing was written, for example for a field whose number is 0 or less, so
  // listeners still learn of the change.
  DataEvent(data::TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

void TTarvelRecordDataSet::SetStateFieldValue(TDataSetState State, data::TField* Field,
                                              const data::TVariant& Value) {
  if (State == TDataSetState::dsOldValue) return;
  TTarvelBaseDataSet::SetStateFieldValue(State, Field, Value);
}

bool TTarvelRecordDataSet::GetIsIndexField(const data::TField* Field) const {
  const int number = Field->FieldNo();
  if (number <= 0) return false;
  // Searches only the key fields in use: with a count of 2, entries 0 and 1 are compared and the
  // rest of the map is ignored.
  return std::find(FIndexFieldMap.begin(), FIndexFieldMap.begin() + FIndexFieldCount,
                   static_cast<std::uint16_t>(number)) != FIndexFieldMap.begin() + FIndexFieldCount;
}

std::int32_t TTarvelRecordDataSet::GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Buffer) {
  std::uint8_t* record = nullptr;
  GetActiveRecordBuffer(record);
  if (FHandle == nullptr || record == nullptr) return 0;
  const auto number = static_cast<std::uint16_t>(FieldNo);
  std::int32_t size = 0;
  // Opening the BLOB also yields its size, which decides how far the buffer must grow. It stays
  // outside the try block, so the handler frees only a BLOB whose opening succeeded.
  FHandle->OpenBlob(number, record, 1, FPhysicalFields, false, size, false);
  try {
    if (size > 0) {
      // The buffer only grows: a 100-byte vector stays at 100 bytes for a 40-byte BLOB, so callers
      // must go by the returned size, not Buffer.size().
      if (Buffer.size() < static_cast<std::size_t>(size)) Buffer.resize(static_cast<std::size_t>(size));
      std::int32_t actual = 0;
      FHandle->GetBlob(number, record, 0, Buffer.data(), size, actual, FPhysicalFields);
    }
  } catch (...) {
    // Frees the BLOB before passing the exception on, so a failed read does not leave it open on
    // the record.
    FHandle->FreeBlob(number, record, FPhysicalFields, false);
    throw;
  }
  FHandle->FreeBlob(number, record, FPhysicalFields, false);
  return size;
}

std::unique_ptr<data::TStream> TTarvelRecordDataSet::CreateBlobStream(data::TField* Field,
                                                                      data::TBlobStreamMode Mode) {
  // The cast gives null for a null field as well as for one of another type, so both end in
  // EInvalidCast.
  auto* blob = dynamic_cast<data::TBlobField*>(Field);
  if (blob == nullptr) throw data::EInvalidCast();
  return std::make_unique<TTarvelBlobStream>(blob, Mode);
}

void TTarvelRecordDataSet::CloseBlob(data::TField* Field) {
  std::uint8_t* record = nullptr;
  GetActiveRecordBuffer(record);
  if (FHandle == nullptr || record == nullptr || Field->FieldNo() <= 0) return;
  const auto number = static_cast<std::uint16_t>(Field->FieldNo());
  // Frees only when the record holds a valid handle, so calling this for a field whose BLOB was
  // never opened does nothing.
  if (FHandle->ValidBlobHandle(number, record, false)) FHandle->FreeBlob(number, record, false, false);
}

// ---- TTarvelRecord ---------------------------------------------------------------------

TTarvelRecord::TTarvelRecord() : FRecordDataSet(std::make_unique<TTarvelRecordDataSet>(nullptr)) {}

TTarvelRecord::~TTarvelRecord() = default;

int TTarvelRecord::RecordSize() const {
  TDataCursor* cursor = FRecordDataSet->Handle();
  return cursor == nullptr ? 0 : cursor->RecordSize();
}

data::TVariant TTarvelRecord::GetFieldValue(const std::string& FieldName) const {
  return FRecordDataSet->FieldValues(FieldName);
}

void TTarvelRecord::SetFieldValue(const std::string& FieldName, const data::TVariant& Value) {
  FRecordDataSet->SetFieldValues(FieldName, Value);
}

void TTarvelRecord::BindRecord(TDataCursor* Cursor, int RecordNumber, std::uint8_t* RecordBuffer,
                               std::uint8_t* OldRecordBuffer, bool PhysicalFields) {
  // Everything is set before Open or Refresh, because InternalOpen builds fields from the cursor
  // and AllocRecordBuffer hands out the bound buffer.
  FRecordDataSet->SetCursorHandle(Cursor, PhysicalFields);
  FRecordDataSet->SetRecordNumber(RecordNumber);
  FRecordDataSet->SetRecordBuffer(RecordBuffer);
  FRecordDataSet->SetOldRecordBuffer(OldRecordBuffer);
  if (FRecordDataSet->Active())
    FRecordDataSet->Refresh();
  else
    FRecordDataSet->Open();
}

void TTarvelRecord::EndEdit() {
  // Only dsEdit is ended here, so a call without a preceding BeginEdit is harmless.
  if (FRecordDataSet->State() != data::TDataSetState::dsEdit) return;
  if (FRecordDataSet->Modified())
    FRecordDataSet->Post();
  else
    FRecordDataSet->Cancel();
}

}  // namespace tarvel
