// TDataCursor: the current index (key-definition loading and index choice),
// the keys of that index (building, comparison, padding of partial keys),
// the single steps between neighbouring keys and the position counts. The
// descents over the B-tree are in DataCursorSearch.cpp.
//
// Key of a record for index positions 0 to 30 (KeySize bytes):
//
//   per key field   1 byte not-null flag (1 value, 0 null), then the field's
//                   key bytes (GetFieldKeySize: DataSize, 8 for BCD) as
//                   FieldToKey writes them; strings upper-cased for a
//                   case-insensitive index; the record ID (-1) is never null
//   non-unique      4 bytes: the record ID as an integer key, so that equal
//                   field values keep record-ID order
//
// Comparison goes field by field: bytes for a table without a locale (and
// for non-string fields), the locale's collation for string fields; a
// descending field reverses its result. Bytes past the fields (the record
// ID) compare ascending.

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/KeyEncoding.h"
#include "engine/base/LocaleCompare.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/KeyBytes.h"

namespace tarvel {

void TDataCursor::LoadIndexKeyDefinition() {
  // Only the first FKeyFieldCount field definitions are ever set: the rest
  // are null already.
  std::fill_n(FKeyFieldDefinitions.begin(), std::min<std::int32_t>(FKeyFieldCount, kMaxKeyFields),
              nullptr);
  FIndexName.clear();
  FKeySize = 0;
  FKeyFieldCount = 0;
  FKeyCompressionType = icNone;
  FKeyDescending = FKeyUnique = FKeyCaseInsensitive = false;
  FNoKeyStatistics = false;
  FKeyBytewise = true;
  // The key's fields and flags are all taken from the definition below;
  // without one they are cleared.
  // With memset: a fill loop is not turned into one in instrumented
  // builds, and this runs at every change of index.
  auto clearKeyFields = [this] {
    std::memset(FKeyFields.data(), 0, sizeof(FKeyFields));
    std::memset(FKeyDescendingFields.data(), 0, sizeof(FKeyDescendingFields));
  };
  if (FIndexPos == kNoIndexPos) {
    clearKeyFields();
    return;
  }
  if (FIndexPos >= kIndexDefinitionCount) {
    clearKeyFields();
    RaiseCursorError(TARVEL_OUTOFRANGE);
  }
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(FIndexPos);
  std::string name;
  try {
    name = GetShortString(definition.IndexName, kMaxIndexNameLength);
    // A stored definition is trusted only within the limits of the format.
    if (definition.KeyFieldCount > kMaxKeyFields || definition.KeySize > kMaxComputedKeySize)
      RaiseCursorError(TARVEL_INDEXCORRUPT, {}, name.empty() ? "Primary" : name);
  } catch (...) {
    clearKeyFields();
    throw;
  }
  FIndexName = name;
  FKeySize = definition.KeySize;
  FKeyFieldCount = definition.KeyFieldCount;
  FKeyCompressionType = definition.KeyCompressionType;
  FKeyDescending = definition.KeyDescending != 0;
  FKeyUnique = definition.KeyUnique != 0;
  FKeyCaseInsensitive = definition.KeyCaseInsensitive != 0;
  FNoKeyStatistics = definition.NoKeyStatistics != 0;
  static_assert(sizeof(definition.KeyFields) == sizeof(FKeyFields));
  std::memcpy(FKeyFields.data(), definition.KeyFields, sizeof(FKeyFields));
  // Only the key's own fields are read (every reader stops at
  // FKeyFieldCount); the flags past them are cleared with one fill. This
  // runs at every change of index (each append and each record a
  // verification checks goes through every index), and a loop over all
  // 128 flags cost more than the rest of the load in instrumented builds.
  // Through plain pointers: unoptimised builds would make two calls per
  // flag for std::array's operator[].
  bool* descending = FKeyDescendingFields.data();
  const std::uint8_t* stored = definition.KeyDescendingFields;
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i) descending[i] = stored[i] != 0;
  std::memset(descending + FKeyFieldCount, 0, kMaxKeyFields - FKeyFieldCount);
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i) {
    const std::uint16_t number = FKeyFields[i];
    TFieldDefinition* field = nullptr;
    if (number == kKeyFieldRecordID || number == kKeyFieldRecordHash) {
      field = FDataTable->GetFieldDefinitionByPos(number);
    } else {
      // Keys are made of the table's own fields: a field mapping renumbers
      // the cursor's fields, never the index's.
      field = FDataTable->GetFieldDefinitionByNumber(number);
    }
    if (field == nullptr)
      RaiseCursorError(TARVEL_INDEXCORRUPT, std::to_string(number),
                       name.empty() ? "Primary" : name);
    FKeyFieldDefinitions[i] = field;
  }
  // Keys that compare as plain bytes: no descending field, and no string
  // field under a locale.
  FKeyBytewise = true;
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i)
    if (FKeyDescendingFields[i] ||
        (FLocaleID != 0 && FKeyFieldDefinitions[i]->DataType == dtString))
      FKeyBytewise = false;
  if (FIndexPos == kTextIndexPos && FLocaleID != 0) FKeyBytewise = false;
}

void TDataCursor::InternalSetIndexPos(std::uint8_t Value) {
  if (Value == FIndexPos) return;
  FIndexPos = Value;
  LoadIndexKeyDefinition();
  if (FIndexPos == kNoIndexPos) FFiltersInEffect = true;
}

// ---- building and comparing keys -------------------------------------------------------------

void TDataCursor::GetKeyValues(const std::uint8_t* RecordBuffer, std::uint8_t* KeyBuffer) {
  std::memset(KeyBuffer, 0, FKeySize);
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i) {
    const TFieldDefinition& field = *FKeyFieldDefinitions[i];
    const std::int32_t bytes = GetFieldKeySize(field);
    if (offset + 1 + bytes > FKeySize) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    std::uint8_t* dest = KeyBuffer + offset;
    if (FKeyFields[i] == kKeyFieldRecordID || FKeyFields[i] == kKeyFieldRecordHash) {
      dest[0] = 1;
      FieldToKey(field, RecordBuffer + field.Offset, dest, FLocaleID, false);
    } else {
      if (field.Offset + 1 + field.DataSize > FRecordSize)
        RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
      dest[0] = RecordBuffer[field.Offset] != 0 ? 1 : 0;
      FieldToKey(field, RecordBuffer + field.Offset + 1, dest, FLocaleID,
                 FKeyCaseInsensitive && field.DataType == dtString);
    }
    offset += bytes + 1;
  }
  if (!FKeyUnique) {
    if (offset + 4 > FKeySize) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    IntegerToKey(GetRecordID(RecordBuffer), KeyBuffer + offset);
  }
}

namespace {

int CompareUnsigned(const std::uint8_t* Left, const std::uint8_t* Right, std::int32_t Count) {
  return CompareKeyBytes(Left, Right, Count);
}

}  // namespace

std::int32_t TDataCursor::CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2,
                                      std::int32_t CompareLength) {
  if (FIndexPos == kTextIndexPos) {
    int r = CompareUnsigned(Key1, Key2, 3);
    if (r != 0) return r;
    r = LocaleCompareStr(FLocaleID, reinterpret_cast<const char*>(Key1 + 3),
                         reinterpret_cast<const char*>(Key2 + 3), false, 61);
    if (r != 0) return r;
    return CompareUnsigned(Key1 + 64, Key2 + 64, 4);
  }
  if (FKeyBytewise) return CompareUnsigned(Key1, Key2, CompareLength);
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < FKeyFieldCount && offset < CompareLength; ++i) {
    const TFieldDefinition& field = *FKeyFieldDefinitions[i];
    const std::int32_t bytes = GetFieldKeySize(field);
    const std::int32_t n = std::min(bytes + 1, CompareLength - offset);
    const bool descending = FKeyDescendingFields[i];
    int r = 0;
    if (FLocaleID != 0 && field.DataType == dtString) {
      r = CompareUnsigned(Key1 + offset, Key2 + offset, 1);
      if (r == 0 && n > 1) {
        // The slot may be filled to its end (a cut search text): the
        // comparison stops at the slot's end.
        const auto chars = static_cast<std::uint16_t>(std::min(bytes, CompareLength - offset - 1));
        char left[kMaxKeyBufferSize + 1];
        char right[kMaxKeyBufferSize + 1];
        std::memcpy(left, Key1 + offset + 1, chars);
        std::memcpy(right, Key2 + offset + 1, chars);
        left[chars] = right[chars] = 0;
        r = LocaleCompareStr(FLocaleID, left, right, false, chars);
      }
    } else {
      r = CompareUnsigned(Key1 + offset, Key2 + offset, n);
    }
    if (r != 0) return descending ? -r : r;
    offset += bytes + 1;
  }
  if (offset < CompareLength) return CompareUnsigned(Key1 + offset, Key2 + offset, CompareLength - offset);
  return 0;
}

bool TDataCursor::CompareCurrentRecordToKey(const std::uint8_t* KeyBuffer,
                                            std::int32_t CompareLength) {
  TKeyBuffer key;
  GetKeyValues(FCurrentRecord->Buffer(), key.data());
  return CompareKeys(key.data(), KeyBuffer, CompareLength) == 0;
}

// Fills the key from byte Length to its end with the lowest (Maximum false)
// or highest key bytes in index order.
static void PadKey(TDataCursor& Cursor, std::uint8_t* Key, std::int32_t Length, bool Maximum,
                   const std::array<std::uint8_t, 256>* CharMap,
                   const std::array<bool, kMaxKeyFields>& Descending) {
  const std::uint8_t low = CharMap ? (*CharMap)[0] : 0;
  const std::uint8_t high = CharMap ? (*CharMap)[255] : 255;
  const std::int32_t keySize = Cursor.KeySize();
  if (Length < 0) Length = 0;
  if (Cursor.IndexPos() == kTextIndexPos) {
    if (Length + 2 <= 64) {
      const std::int32_t from = Length == 0 ? 3 : 3 + (Length - 1);
      for (std::int32_t i = from; i <= 63; ++i) Key[i] = Maximum ? high : low;
    }
    for (std::int32_t i = 64; i < keySize; ++i) Key[i] = Maximum ? 255 : 0;
    return;
  }
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < Cursor.KeyFieldCount(); ++i) {
    const TFieldDefinition& field = *Cursor.KeyFieldDefinitions()[i];
    const std::int32_t bytes = GetFieldKeySize(field);
    const std::int32_t end = offset + bytes + 1;
    if (end > keySize) break;
    if (end > Length) {
      const bool isString = field.DataType == dtString;
      // The minimum is low for an ascending field, high for a descending
      // one; the maximum the opposite. A field filled whole gets the fill
      // in its not-null byte too.
      const bool fillHigh = Descending[i] != Maximum;
      const std::uint8_t fill = isString ? (fillHigh ? high : low) : (fillHigh ? 255 : 0);
      const std::int32_t from = std::max(Length, offset);
      for (std::int32_t b = from; b < end; ++b) Key[b] = fill;
    }
    offset = end;
  }
  for (std::int32_t b = std::max(offset, Length); b < keySize; ++b) Key[b] = Maximum ? 255 : 0;
}

void TDataCursor::PadKeyMinimum(std::uint8_t* Key, std::int32_t Length) {
  PadKey(*this, Key, Length, false, FCharMap, FKeyDescendingFields);
}

void TDataCursor::PadKeyMaximum(std::uint8_t* Key, std::int32_t Length) {
  PadKey(*this, Key, Length, true, FCharMap, FKeyDescendingFields);
}

bool TDataCursor::FindFilterKey(const std::uint8_t* KeyBuffer, std::int32_t& Index) {
  std::int32_t lo = 0;
  std::int32_t hi = static_cast<std::int32_t>(FFilterKeys.size()) - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t r = CompareKeys(FFilterKeys[mid].data(), KeyBuffer, FKeySize);
    if (r == 0) {
      Index = mid;
      return true;
    }
    if (r < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  Index = lo;
  return false;
}

std::int32_t TDataCursor::CountConsecutiveRecords(TPage* Page, std::int32_t Count,
                                                  std::int32_t KeyCounter, bool Forward) {
  const std::int32_t keys = Page->NumberOfKeys();
  if (KeyCounter < 1 || KeyCounter > keys || Count < 1) return 0;
  std::int32_t result = 1;
  std::int32_t last = Page->GetRecordNumber(KeyCounter);
  for (std::int32_t i = KeyCounter + (Forward ? 1 : -1); result < Count && i >= 1 && i <= keys;
       i += Forward ? 1 : -1) {
    const std::int32_t number = Page->GetRecordNumber(i);
    if (number != last + (Forward ? 1 : -1)) break;
    last = number;
    ++result;
  }
  return result;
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

// The numbers of a local cursor, from its own state.
std::int32_t TDataCursor::LocalRecordCount() const {
  if (FFiltersInEffect) return FFilterRecordCount;
  if (FBeginSequenceNumber <= 0 || FEndSequenceNumber <= 0) return 0;
  return FEndSequenceNumber - FBeginSequenceNumber + 1;
}

std::int32_t TDataCursor::LocalRecordNumber(std::int32_t Count) const {
  if (Count == 0) return 0;
  return FSequenceNumber > 0 ? FSequenceNumber - FBeginSequenceNumber + 1 : 0;
}

std::int32_t TDataCursor::LocalPhysicalRecordNumber(std::int32_t Count) const {
  if (Count == 0) return 0;
  if (IsPhysicalNavigation()) return FCurRecordNumber;
  if (!FCurrentPage || FCurrentPage->NumberOfKeys() == 0) return 0;
  if (FCurKeyCounter < 1 || FCurKeyCounter > FCurrentPage->NumberOfKeys()) return 0;
  return FCurrentPage->GetRecordNumber(FCurKeyCounter);
}

std::int32_t TDataCursor::RecordNumber() {
  if (IsRemote()) return FSequenceNumber;
  return LocalRecordNumber(LocalRecordCount());
}

std::int32_t TDataCursor::PhysicalRecordNumber() {
  if (IsRemote()) return FCurRecordNumber;
  return LocalPhysicalRecordNumber(LocalRecordCount());
}

std::int32_t TDataCursor::RecordCount() {
  if (IsRemote()) return FRecordCount;
  return LocalRecordCount();
}

TDataCursor::TPositionNumbers TDataCursor::PositionNumbers() {
  if (IsRemote()) return {FSequenceNumber, FCurRecordNumber, FRecordCount};
  const std::int32_t count = LocalRecordCount();
  return {LocalRecordNumber(count), LocalPhysicalRecordNumber(count), count};
}

std::int32_t TDataCursor::TotalRecordCount() const { return FDataTable->RecordCount(); }
void TDataCursor::SetTotalRecordCount(std::int32_t Value) { FDataTable->SetRecordCount(Value); }
void TDataCursor::IncRecordCount() { FDataTable->IncRecordCount(); }
void TDataCursor::DecRecordCount() { FDataTable->DecRecordCount(); }
bool TDataCursor::InTransaction() const { return FDataTable->InTransaction(); }

}  // namespace tarvel
