// TDataCursor: the current index (key-definition loading and index choice)
// and the position counts. Key building, comparison and the B-tree search
// belong here too (key search work); this file starts with what opening a
// cursor needs.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

void TDataCursor::LoadIndexKeyDefinition() {
  FIndexName.clear();
  FKeySize = 0;
  FKeyFieldCount = 0;
  FKeyFields.fill(0);
  FKeyCompressionType = icNone;
  FKeyDescending = FKeyUnique = FKeyCaseInsensitive = false;
  FKeyFieldDefinitions.fill(nullptr);
  FKeyDescendingFields.fill(false);
  FNoKeyStatistics = false;
  if (FIndexPos == kNoIndexPos) return;
  if (FIndexPos >= kIndexDefinitionCount) RaiseCursorError(TARVEL_OUTOFRANGE);
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(FIndexPos);
  const std::string name = GetShortString(definition.IndexName, kMaxIndexNameLength);
  // A stored definition is trusted only within the limits of the format.
  if (definition.KeyFieldCount > kMaxKeyFields || definition.KeySize > kMaxComputedKeySize)
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, name.empty() ? "Primary" : name);
  FIndexName = name;
  FKeySize = definition.KeySize;
  FKeyFieldCount = definition.KeyFieldCount;
  FKeyCompressionType = definition.KeyCompressionType;
  FKeyDescending = definition.KeyDescending != 0;
  FKeyUnique = definition.KeyUnique != 0;
  FKeyCaseInsensitive = definition.KeyCaseInsensitive != 0;
  FNoKeyStatistics = definition.NoKeyStatistics != 0;
  for (std::int32_t i = 0; i < kMaxKeyFields; ++i) {
    FKeyFields[i] = definition.KeyFields[i];
    FKeyDescendingFields[i] = definition.KeyDescendingFields[i] != 0;
  }
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i) {
    const std::uint16_t number = FKeyFields[i];
    TFieldDefinition* field = nullptr;
    if (number == kKeyFieldRecordID || number == kKeyFieldRecordHash) {
      field = FDataTable->GetFieldDefinitionByPos(number);
    } else {
      for (const auto& candidate : FFieldDefinitions)
        if (candidate->FieldNum == number) {
          field = candidate.get();
          break;
        }
    }
    if (field == nullptr)
      RaiseCursorError(TARVEL_INDEXCORRUPT, std::to_string(number),
                       name.empty() ? "Primary" : name);
    FKeyFieldDefinitions[i] = field;
  }
}

void TDataCursor::InternalSetIndexPos(std::uint8_t Value) {
  if (Value == FIndexPos) return;
  FIndexPos = Value;
  LoadIndexKeyDefinition();
  if (FIndexPos == kNoIndexPos) FFiltersInEffect = true;
}

// ---- the current key ---------------------------------------------------------------------------

const std::uint8_t* TDataCursor::GetCurrentKey() {
  if (!FCurrentPage || FCurrentPage->NumberOfKeys() == 0 || FCurKeyCounter < 1 ||
      FCurKeyCounter > FCurrentPage->NumberOfKeys())
    return nullptr;
  return FCurrentPage->GetKey(FCurKeyCounter);
}

std::int32_t TDataCursor::CompareIntegers(std::int32_t A, std::int32_t B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}

// ---- single steps between neighbouring keys ----------------------------------------------------
// Page is held by the caller; a step onto a sibling gives the old page back
// and holds the sibling instead (Page null after a restart).

bool TDataCursor::NextKey(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                          std::int32_t& KeyCounter) {
  Moved = false;
  Restart = false;
  if (KeyCounter < Page->NumberOfKeys()) {
    ++KeyCounter;
  } else if (!GetRightPage(Page, Restart, KeyCounter)) {
    return false;
  }
  ++SequenceNumber;
  Moved = true;
  return true;
}

bool TDataCursor::PriorKey(TPage*& Page, std::int32_t& SequenceNumber, bool& Moved, bool& Restart,
                           std::int32_t& KeyCounter) {
  Moved = false;
  Restart = false;
  if (KeyCounter > 1) {
    --KeyCounter;
  } else if (!GetLeftPage(Page, Restart, KeyCounter)) {
    return false;
  }
  --SequenceNumber;
  Moved = true;
  return true;
}

// ---- positions and counts ----------------------------------------------------------------

std::int32_t TDataCursor::RecordNumber() {
  if (IsRemote()) return FSequenceNumber;
  if (RecordCount() == 0) return 0;
  return FSequenceNumber > 0 ? FSequenceNumber - FBeginSequenceNumber + 1 : 0;
}

std::int32_t TDataCursor::PhysicalRecordNumber() {
  if (IsRemote()) return FCurRecordNumber;
  if (RecordCount() == 0) return 0;
  if (IsPhysicalNavigation()) return FCurRecordNumber;
  if (!FCurrentPage || FCurrentPage->NumberOfKeys() == 0) return 0;
  if (FCurKeyCounter < 1 || FCurKeyCounter > FCurrentPage->NumberOfKeys()) return 0;
  return FCurrentPage->GetRecordNumber(FCurKeyCounter);
}

std::int32_t TDataCursor::RecordCount() {
  if (IsRemote()) return FRecordCount;
  if (FFiltersInEffect) return FFilterRecordCount;
  if (FBeginSequenceNumber <= 0 || FEndSequenceNumber <= 0) return 0;
  return FEndSequenceNumber - FBeginSequenceNumber + 1;
}

std::int32_t TDataCursor::TotalRecordCount() const { return FDataTable->RecordCount(); }
void TDataCursor::SetTotalRecordCount(std::int32_t Value) { FDataTable->SetRecordCount(Value); }
void TDataCursor::IncRecordCount() { FDataTable->IncRecordCount(); }
void TDataCursor::DecRecordCount() { FDataTable->DecRecordCount(); }
bool TDataCursor::InTransaction() const { return FDataTable->InTransaction(); }

}  // namespace tarvel
