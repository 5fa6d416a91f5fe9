// TDataCursor: the checks of a table's structure before it is created or
// changed, the field mapping of query results, and renumbering.
//
// Definitions are handed in as arrays: field definitions numbered 1..count
// (index 0..count-1) in the order of the new table; index definitions at
// positions 0 (primary) to IndexCount (secondary, at most 30) and 31 (full
// text). Key fields of definitions handed to the checks are field numbers
// (65535 RecordID, 65534 RecordHash), ended by the first 0; the stored form
// holds field positions (MapKeyFieldsToPositions).
//
// Key size of an index: the sum over its key fields of 1 + the field's key
// size (GetFieldKeySize), 5 for RecordID and 17 for RecordHash, plus 4 (the
// record ID ending every key) when the index is not unique.
//
// The checks raise at the first problem and normalise the definitions in
// place (names trimmed and cut to 60, lengths, sizes, offsets); what they
// normalised before the problem stays normalised.

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

namespace {

// Held against the trimmed password, so blanks at either end do not count towards the 128.
constexpr std::int32_t kMaxPasswordLength = 128;
// These two sizes are whole: the byte that is added to the key size of a table field is not added
// to them.
constexpr std::uint16_t kRecordIDKeySize = 5;
constexpr std::uint16_t kRecordHashKeySize = 17;

// Serves for index names as well as field names: IndexLabel and the duplicate check of index names
// read through it.
std::string DefinitionName(const std::uint8_t* Name) {
  return GetShortString(Name, kMaxFieldNameLength);
}

// Trims and cuts a stored name in place; answers the result.
std::string NormaliseName(std::uint8_t* Name) {
  // The trimmed text is written back into the definition, so later reads of it, such as duplicate
  // checks and error labels, see the name without its outer blanks.
  std::string name = TrimText(GetShortString(Name, kMaxFieldNameLength));
  if (name.size() > kMaxFieldNameLength) name.resize(kMaxFieldNameLength);
  SetShortString(Name, kMaxFieldNameLength, name);
  return name;
}

// Ignores case, so "Name" and "NAME" count as one name.
bool SameName(const std::string& A, const std::string& B) {
  return CompareTextInsensitive(A, B) == 0;
}

// Answers the first definition bearing the number, or null when there is none, which callers must
// handle. The pointer leads into the caller's array and lives no longer than that array.
const TFieldDefinition* FindByNumber(const TFieldDefinition* Definitions, std::uint16_t Count,
                                     std::uint16_t FieldNum) {
  for (std::uint16_t i = 0; i < Count; ++i)
    if (Definitions[i].FieldNum == FieldNum) return &Definitions[i];
  return nullptr;
}

// The primary index needs a fixed label here because its stored name is emptied by
// VerifyIndexDefinitions, and an error would otherwise show no name.
std::string IndexLabel(std::int32_t Position, const TIndexDefinition& Definition) {
  if (Position == kPrimaryIndexPos) return "Primary";
  if (Position == kTextIndexPos) return kTextIndexName;
  return DefinitionName(Definition.IndexName);
}

// Turns a primary definition without key fields into one over RecordID alone. KeyUnique is not
// touched here; both callers set it to 1 themselves before the call.
void MakeAutomaticPrimary(TIndexDefinition& Primary) {
  Primary.KeyDescending = 0;
  Primary.KeyCaseInsensitive = 0;
  Primary.KeyFieldCount = 1;
  // Clearing the whole array drops entries left behind a leading 0, so the walk over the key
  // fields finds no gap in it afterwards.
  std::memset(Primary.KeyFields, 0, sizeof(Primary.KeyFields));
  Primary.KeyFields[0] = kKeyFieldRecordID;
  Primary.KeySize = kAutoPrimaryKeySize;
  std::memset(Primary.KeyDescendingFields, 0, sizeof(Primary.KeyDescendingFields));
  Primary.KeyCompressionType = icNone;
  Primary.NoKeyStatistics = 0;
}

}  // namespace

// Runs the cheap checks of single values first, then the fields, then the indexes. That order
// matters: the index count must be known to fit before the index array is walked, and the index
// checks use field sizes that the field checks fill in.
void TDataCursor::VerifyTableStructure(std::int32_t NewLocaleID, bool NewEncrypted,
                                       const std::string& NewPassword,
                                       std::int32_t NewIndexPageSize,
                                       std::int32_t NewBlobBlockSize, std::uint16_t NewFieldCount,
                                       TFieldDefinition* NewFieldDefinitions,
                                       std::uint8_t NewIndexCount,
                                       TIndexDefinition* NewIndexDefinitions,
                                       bool AllowExpressionFields) {
  // Without encryption the password is not looked at. With it, a password of blanks only is
  // refused as empty, since the trimmed text is judged.
  if (NewEncrypted) {
    const std::string password = TrimText(NewPassword);
    if (password.empty() || password.size() > kMaxPasswordLength)
      RaiseCursorError(TARVEL_INVALIDPASSWORD);
  }
  // Locale 0 is accepted without asking the engine.
  if (NewLocaleID != 0 && !GetDataEngine().IsValidLocale(NewLocaleID))
    RaiseCursorError(TARVEL_CANNOTLOADLDDRV);
  if (NewFieldCount == 0 || NewFieldCount > kMaxFieldCount) RaiseCursorError(TARVEL_FLDLIMIT);
  // A count of 31 must stop here: position 31 belongs to the full-text index, and the later loop
  // over 0..NewIndexCount would treat it as a secondary index.
  if (NewIndexPageSize < kMinIndexPageSize || NewIndexPageSize > kMaxIndexPageSize ||
      NewIndexCount > kMaxSecondaryIndexes)
    RaiseCursorError(TARVEL_INDEXLIMIT);
  if (NewBlobBlockSize < kMinBlobBlockSize || NewBlobBlockSize > kMaxBlobBlockSize)
    RaiseCursorError(TARVEL_BLOBLIMIT);
  VerifyFieldDefinitions(true, NewFieldCount, NewFieldDefinitions, AllowExpressionFields);
  VerifyIndexDefinitions(NewIndexPageSize, NewIndexDefinitions, NewIndexCount,
                         NewFieldDefinitions, NewFieldCount);
}

// Normalises and checks one field after the other, so an error names the first field with a
// problem. With LayOutOffsets false the offsets handed in are kept, as SetFieldMapping needs; the
// other values are completed either way. AllowExpressionFields lets computed fields pass.
void TDataCursor::VerifyFieldDefinitions(bool LayOutOffsets, std::uint16_t NewFieldCount,
                                         TFieldDefinition* NewFieldDefinitions,
                                         bool AllowExpressionFields) {
  // Runs on as int32 over the stored fields, starting right behind the record header.
  std::int32_t offset = kRecordHeaderSize;
  for (std::uint16_t i = 0; i < NewFieldCount; ++i) {
    TFieldDefinition& field = NewFieldDefinitions[i];
    const std::string name = NormaliseName(field.FieldName);
    // RecordID and RecordHash are refused as names in any case, because they name the system
    // fields.
    bool badName = name.empty() || SameName(name, "RecordID") || SameName(name, "RecordHash") ||
                   !IsIdentStartChar(name[0]);
    // Looks at later fields too, not just earlier ones, so of two equal names the first field is
    // reported. Later names are not normalised yet, hence the trim before comparing.
    for (std::uint16_t j = 0; j < NewFieldCount && !badName; ++j)
      if (j != i && SameName(TrimText(DefinitionName(NewFieldDefinitions[j].FieldName)), name))
        badName = true;
    if (badName) RaiseCursorError(TARVEL_INVALIDFIELDNAME, name);

    // Field numbers must be unique, as key fields refer to fields by number and FindByNumber stops
    // at the first match. The two system field numbers are exempt and may repeat.
    for (std::uint16_t j = 0; j < NewFieldCount; ++j)
      if (j != i && field.FieldNum != kRecordIDFieldNum && field.FieldNum != kRecordHashFieldNum &&
          NewFieldDefinitions[j].FieldNum == field.FieldNum)
        RaiseCursorError(TARVEL_INVALIDFLDTYPE, name);
    if (field.DataType == dtUnknown) RaiseCursorError(TARVEL_INVALIDFLDTYPE, name);

    if (field.DataType == dtString || field.DataType == dtBytes || field.DataType == dtVarBytes) {
      // The limit is 512, or 256 for the wide subtype; both limits themselves are allowed, so 512
      // passes and 513 is refused.
      const std::uint16_t most = field.SubType == stWideChar ? 256 : 512;
      if (field.Length < 1 || field.Length > most) RaiseCursorError(TARVEL_INVALIDFLDTYPE, name);
    } else {
      // A length given for a type that has none is dropped silently rather than refused: an
      // integer field with Length 9 ends up with 0.
      field.Length = 0;
    }

    // The three texts must each suit the field's data type; "doce" as the default of an integer
    // field is refused.
    for (const std::uint8_t* text : {field.Default, field.Minimum, field.Maximum})
      if (!IsValidDefaultValue(GetShortString(text, kMaxDescriptionLength), field.DataType))
        RaiseCursorError(TARVEL_INVALIDVCHKSTRUCT, name);

    // Compression 0 suits any type; a value other than 0 passes for a BLOB field when it is below
    // 10.
    const bool badCompression =
        field.Compression != 0 && !(field.DataType == dtBlob && field.Compression < 10);
    if (badCompression || (field.ExpressionField != 0 && !AllowExpressionFields))
      RaiseCursorError(TARVEL_INVALIDFLDTYPE, name);

    // Length and Decimals are settled before the sizes are worked out, and the sizes before the
    // offset below, which adds up DataSize.
    if (field.DataType != dtBCD) field.Decimals = 0;
    SetFieldDataSize(field);
    SetFieldDataDecimals(field);

    // Computed fields take no room in the stored record; their offsets are given later, behind it,
    // by the two mapping methods. A stored field takes DataSize + 1 bytes: after an integer of 4
    // bytes at offset 25 the next field starts at 30.
    if (field.ExpressionField == 0) {
      if (LayOutOffsets) field.Offset = static_cast<std::uint16_t>(offset);
      offset += field.DataSize + 1;
    }
  }
}

// Checks positions 0 to NewIndexCount and then the full-text definition at 31, so the array must
// reach that far even when few indexes are in use. The fields must have been through
// VerifyFieldDefinitions, because the key sizes build on what it fills in.
void TDataCursor::VerifyIndexDefinitions(std::int32_t NewIndexPageSize,
                                         TIndexDefinition* NewIndexDefinitions,
                                         std::uint8_t NewIndexCount,
                                         TFieldDefinition* NewFieldDefinitions,
                                         std::uint16_t NewFieldCount) {
  // A key may take up to a third of what the page holds beside its header; a page of 1024 bytes
  // allows 337.
  const std::int32_t pageLimit = (NewIndexPageSize - kPageHeaderSize) / 3;
  // Walks the key fields of one definition: a 0 ends the list, a later
  // non-zero entry is an error; answers the summed key size and the count.
  auto walkKeyFields = [&](std::int32_t Position, TIndexDefinition& Definition,
                           bool TextIndex, std::int32_t& KeySize, std::int32_t& Count) {
    KeySize = 0;
    Count = 0;
    // The index's name as errors give it (made only for an error).
    auto label = [&] { return IndexLabel(Position, Definition); };
    // The walk goes on to the end of the array after the first 0, so that a number behind a gap is
    // noticed: entries 3, 0, 5 raise an error naming 5.
    bool ended = false;
    for (std::int32_t k = 0; k < kMaxKeyFields; ++k) {
      const std::uint16_t number = Definition.KeyFields[k];
      if (number == 0) {
        ended = true;
        continue;
      }
      if (ended) RaiseCursorError(TARVEL_INVALIDIDXDESC, std::to_string(number), label());
      ++Count;
      // In the full-text index the two system numbers have no special meaning; they go through the
      // field lookup like other numbers.
      if (!TextIndex && number == kKeyFieldRecordID) {
        KeySize += kRecordIDKeySize;
        continue;
      }
      if (!TextIndex && number == kKeyFieldRecordHash) {
        KeySize += kRecordHashKeySize;
        continue;
      }
      const TFieldDefinition* field = FindByNumber(NewFieldDefinitions, NewFieldCount, number);
      if (field == nullptr)
        RaiseCursorError(TARVEL_INVALIDIDXDESC, std::to_string(number), label());
      // Full-text keys can cover string fields and memo BLOBs. Nothing is added to KeySize for
      // them, as that index has a fixed key size.
      if (TextIndex) {
        const bool indexable = field->DataType == dtString ||
                               (field->DataType == dtBlob && field->SubType == stMemo);
        if (!indexable)
          RaiseCursorError(TARVEL_SEARCHCOLREQD, DefinitionName(field->FieldName), label());
      } else {
        // For ordinary indexes it is the other way round with BLOBs: none is accepted, memo or
        // not.
        if (field->DataType == dtBlob)
          RaiseCursorError(TARVEL_SEARCHCOLREQD, DefinitionName(field->FieldName), label());
        KeySize += GetFieldKeySize(*field) + 1;
      }
    }
  };

  // The bound is inclusive because position 0 is the primary index and NewIndexCount counts the
  // secondary ones.
  for (std::int32_t position = 0; position <= NewIndexCount; ++position) {
    TIndexDefinition& definition = NewIndexDefinitions[position];
    if (position > 0) {
      const std::string name = NormaliseName(definition.IndexName);
      if (name.empty() || !IsIdentStartChar(name[0]))
        RaiseCursorError(TARVEL_INVALIDINDEXNAME, {}, name);
      // Comparing with earlier positions suffices, since their names are already normalised. Of
      // two equal names the later one is therefore reported, unlike with field names.
      for (std::int32_t other = 1; other < position; ++other)
        if (SameName(DefinitionName(NewIndexDefinitions[other].IndexName), name))
          RaiseCursorError(TARVEL_INDEXEXISTS, {}, name);
    } else {
      // The primary index carries no name and is made unique whatever the caller set, so the 4
      // bytes below are not added to its key.
      SetShortString(definition.IndexName, kMaxIndexNameLength, {});
      definition.KeyUnique = 1;
      // An empty key list is allowed for the primary index alone; it becomes a key over RecordID.
      if (definition.KeyFields[0] == 0) MakeAutomaticPrimary(definition);
    }
    std::int32_t keySize = 0;
    std::int32_t count = 0;
    walkKeyFields(position, definition, false, keySize, count);
    // A size below 1 means a secondary index without key fields. The upper limits are held against
    // the sum of the key fields, before the 4 bytes for non-unique keys are added.
    if (keySize < 1 || keySize > kMaxComputedKeySize || keySize > pageLimit)
      RaiseCursorError(TARVEL_INVALIDKEY, {}, IndexLabel(position, definition));
    if (definition.KeyUnique == 0) keySize += 4;
    // Both are worked out from the key list; what the caller put there is overwritten. A
    // non-unique index over one integer gets 1 + 4 + 4 = 9.
    definition.KeyFieldCount = static_cast<std::uint8_t>(count);
    definition.KeySize = static_cast<std::uint16_t>(keySize);
  }

  // The full-text definition is completed even when no field is indexed: name, key size,
  // compression, statistics and uniqueness are fixed here, and an empty key list passes with a
  // count of 0.
  TIndexDefinition& text = NewIndexDefinitions[kTextIndexPos];
  SetShortString(text.IndexName, kMaxIndexNameLength, kTextIndexName);
  text.KeySize = kTextIndexKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = 1;
  text.KeyUnique = 0;
  // Needed for the call only; the size stays 0 and is not used.
  std::int32_t textSize = 0;
  std::int32_t textCount = 0;
  walkKeyFields(kTextIndexPos, text, true, textSize, textCount);
  text.KeyFieldCount = static_cast<std::uint8_t>(textCount);
}

// Picks a page size from the largest key among the primary and secondary indexes. It works on
// copies, so the definitions may be unchecked and are left as they were. The full-text index is
// not considered.
std::int32_t TDataCursor::GetMaxPageSize(std::uint16_t NewFieldCount,
                                         TFieldDefinition* NewFieldDefinitions,
                                         TIndexDefinition* NewIndexDefinitions,
                                         std::uint8_t NewIndexCount) {
  std::int32_t largest = 0;
  // The count may not have been checked yet; the clamp keeps the loop off the full-text definition
  // at position 31.
  const std::int32_t last = std::min<std::int32_t>(NewIndexCount, kMaxSecondaryIndexes);
  for (std::int32_t position = 0; position <= last; ++position) {
    TIndexDefinition definition = NewIndexDefinitions[position];
    if (position == 0) {
      // Same completion of the primary index as in VerifyIndexDefinitions, so both arrive at the
      // same key size.
      definition.KeyUnique = 1;
      if (definition.KeyFields[0] == 0) MakeAutomaticPrimary(definition);
    }
    std::int32_t size = 0;
    for (std::int32_t k = 0; k < kMaxKeyFields && definition.KeyFields[k] != 0; ++k) {
      const std::uint16_t number = definition.KeyFields[k];
      if (number == kKeyFieldRecordID) size += kRecordIDKeySize;
      else if (number == kKeyFieldRecordHash) size += kRecordHashKeySize;
      // An unknown number counts nothing: the checks refuse it before a
      // table is made.
      else if (const TFieldDefinition* found =
                   FindByNumber(NewFieldDefinitions, NewFieldCount, number)) {
        // The key field sized as the table will have it.
        TFieldDefinition field = *found;
        // The definition may come straight from the caller with a DataSize that is unset or out of
        // date, so it is worked out again on the copy.
        SetFieldDataSize(field);
        size += GetFieldKeySize(field) + 1;
      }
    }
    // Unlike the limit check in VerifyIndexDefinitions, the largest key is taken with the record
    // ID included.
    if (definition.KeyUnique == 0) size += 4;
    largest = std::max(largest, size);
  }
  // Keys up to 256 bytes get 4096, up to 512 get 8192, larger ones 16384. A string key of 300
  // characters counts 302 and so gets 8192.
  if (largest <= 256) return 4096;
  if (largest <= 512) return 8192;
  return 16384;
}

// Compares what is listed here and nothing else: a new name or a moved offset alone does not count
// as a change. A new length shows through DataSize, so both definitions need their sizes filled
// in.
bool TDataCursor::FieldDefinitionChanged(const TFieldDefinition& OldDefinition,
                                         const TFieldDefinition& NewDefinition) {
  if (OldDefinition.FieldNum != NewDefinition.FieldNum ||
      OldDefinition.DataType != NewDefinition.DataType ||
      OldDefinition.DataSize != NewDefinition.DataSize ||
      OldDefinition.DataDecimals != NewDefinition.DataDecimals ||
      OldDefinition.Required != NewDefinition.Required ||
      OldDefinition.CharCase != NewDefinition.CharCase ||
      OldDefinition.Compression != NewDefinition.Compression)
    return true;
  // A plain integer becoming an auto-increment field counts as a change; the subtype is not
  // compared in other cases.
  if (NewDefinition.DataType == dtInteger && NewDefinition.SubType == stAutoInc &&
      OldDefinition.SubType == stNone)
    return true;
  auto text = [](const std::uint8_t* Field) { return GetShortString(Field, kMaxDescriptionLength); };
  return !SameName(text(OldDefinition.Default), text(NewDefinition.Default)) ||
         !SameName(text(OldDefinition.Minimum), text(NewDefinition.Minimum)) ||
         !SameName(text(OldDefinition.Maximum), text(NewDefinition.Maximum));
}

// The two definitions are in different forms: the old one holds field positions of the current
// table, the new one field numbers. KeySize and KeyFieldCount of the new one must already be
// worked out by VerifyIndexDefinitions, or the first comparison reports a change.
bool TDataCursor::IndexDefinitionChanged(const TIndexDefinition& OldDefinition,
                                         const TIndexDefinition& NewDefinition,
                                         TFieldDefinition* NewFieldDefinitions,
                                         std::uint16_t NewFieldCount) {
  if (OldDefinition.KeySize != NewDefinition.KeySize ||
      OldDefinition.KeyFieldCount != NewDefinition.KeyFieldCount ||
      OldDefinition.KeyCaseInsensitive != NewDefinition.KeyCaseInsensitive ||
      OldDefinition.KeyUnique != NewDefinition.KeyUnique ||
      OldDefinition.KeyCompressionType != NewDefinition.KeyCompressionType ||
      OldDefinition.NoKeyStatistics != NewDefinition.NoKeyStatistics)
    return true;
  // One count serves both lists, as unequal counts have already been answered above.
  const std::int32_t count = std::min<std::int32_t>(OldDefinition.KeyFieldCount, kMaxKeyFields);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint16_t oldEntry = OldDefinition.KeyFields[k];
    const std::uint16_t newEntry = NewDefinition.KeyFields[k];
    if (OldDefinition.KeyDescendingFields[k] != NewDefinition.KeyDescendingFields[k]) return true;
    const bool oldSystem = oldEntry == kKeyFieldRecordID || oldEntry == kKeyFieldRecordHash;
    const bool newSystem = newEntry == kKeyFieldRecordID || newEntry == kKeyFieldRecordHash;
    // System entries are the same in both forms and are compared directly, without a field lookup.
    if (oldSystem || newSystem) {
      if (oldEntry != newEntry) return true;
      continue;
    }
    // An old entry 3 and a new entry 7 mean the same field when the field at position 3 of the
    // table has number 7.
    const TFieldDefinition* current = FDataTable->GetFieldDefinitionByPos(oldEntry);
    const TFieldDefinition* changed = FindByNumber(NewFieldDefinitions, NewFieldCount, newEntry);
    if (changed == nullptr) RaiseCursorError(TARVEL_OUTOFRANGE, std::to_string(newEntry));
    if (current == nullptr || current->FieldNum != changed->FieldNum) return true;
    // Keys are made from field values, so a changed key field makes the index count as changed
    // though its own definition is the same.
    if (FieldDefinitionChanged(*current, *changed)) return true;
  }
  return false;
}

// Turns the field numbers of a key list into positions, in place, using the table's current field
// definitions. An entry that matches no field, such as RecordID, stays as it is. The list must
// still hold numbers; positions would be taken for numbers.
void TDataCursor::MapKeyFieldsToPositions(TIndexDefinition& IndexDefinition) {
  const std::uint16_t fields = FDataTable->FieldCount();
  for (std::int32_t k = 0; k < kMaxKeyFields && IndexDefinition.KeyFields[k] != 0; ++k) {
    for (std::uint16_t position = 1; position <= fields; ++position) {
      const TFieldDefinition* field = FDataTable->GetFieldDefinitionByPos(position);
      if (field != nullptr && field->FieldNum == IndexDefinition.KeyFields[k]) {
        IndexDefinition.KeyFields[k] = position;
        // Needed for the right result, not just for speed. With numbers 2 and 1 at positions 1 and
        // 2, entry 2 becomes 1; going on, it would match number 1 at position 2 and become 2.
        break;
      }
    }
  }
}

// Makes each field's number equal to its position. Index definitions go first, because mapping
// them needs the old numbers still in the fields: with field 7 at position 3, entry 7 becomes 3,
// and then the field itself gets number 3.
void TDataCursor::RenumberFields() {
  const std::int32_t last = FDataTable->IndexCount();
  for (std::int32_t position = 0; position <= kTextIndexPos; ++position) {
    // Skips the unused positions between the last secondary index and the full-text index.
    if (position > last && position != kTextIndexPos) continue;
    TIndexDefinition definition = FDataTable->GetIndexDefinition(static_cast<std::uint8_t>(position));
    MapKeyFieldsToPositions(definition);
    UpdateIndexDefinition(static_cast<std::uint8_t>(position), definition);
  }
  const std::uint16_t fields = FDataTable->FieldCount();
  for (std::uint16_t position = 1; position <= fields; ++position) {
    TFieldDefinition definition = *FDataTable->GetFieldDefinitionByPos(position);
    definition.FieldNum = position;
    UpdatePhysicalFieldDefinitionByPos(position, definition);
  }
}

void TDataCursor::SetIndexDefinition(std::uint8_t CurIndexPos, const TIndexDefinition& Buffer) {
  FDataTable->SetIndexDefinition(CurIndexPos, Buffer);
  // The cursor keeps key information loaded from the active index, which must be loaded again when
  // that definition is replaced.
  if (CurIndexPos == FIndexPos) LoadIndexKeyDefinition();
}

void TDataCursor::UpdateIndexDefinition(std::uint8_t CurIndexPos, const TIndexDefinition& Buffer) {
  FDataTable->UpdateIndexDefinition(CurIndexPos, Buffer);
  if (CurIndexPos == FIndexPos) LoadIndexKeyDefinition();
}

// ---- field mapping ----------------------------------------------------------------------------
// Computed values follow the stored record in the cursor's buffers.

void TDataCursor::SetFieldMapping(std::uint16_t NewFieldCount,
                                  TFieldDefinition* NewFieldDefinitions) {
  // Checked before the old mapping is dropped, so a refused definition leaves it in place. Offsets
  // are kept, since mapped fields point into the stored record, and computed fields are allowed.
  VerifyFieldDefinitions(false, NewFieldCount, NewFieldDefinitions, true);
  // Held over FreeFieldDefinitions and put back, so that computed values are laid out behind the
  // record size in force before the call.
  const std::uint16_t recordSize = FRecordSize;
  FreeFieldDefinitions();
  FRecordSize = recordSize;
  FFieldCount = NewFieldCount;
  FHasExpressionFields = false;
  for (std::uint16_t i = 0; i < NewFieldCount; ++i) {
    TFieldDefinitionCopy copy = NewFieldDefinition(NewFieldDefinitions[i]);
    NoteFieldDefinition(*copy);
    if (copy->ExpressionField != 0) {
      // Added up as int32 so that a sum above 65535 is caught before it is narrowed to 16 bits.
      if (std::int32_t{FRecordSize} + copy->DataSize + 1 > 0xFFFF)
        RaiseCursorError(TARVEL_RECTOOBIG);
      // With a record of 40 bytes, a computed integer of 4 bytes gets offset 40 and the record
      // size becomes 45, where the next computed value starts.
      copy->Offset = FRecordSize;
      FRecordSize = static_cast<std::uint16_t>(FRecordSize + copy->DataSize + 1);
      FHasExpressionFields = true;
    }
    FFieldDefinitions.push_back(std::move(copy));
  }
  FFieldsMapped = true;
  // Waits until the last computed value is placed, when FRecordSize is final.
  GrowRecordBuffers();
  // The key's definitions pointed into the list just replaced.
  if (FDataTable != nullptr) LoadIndexKeyDefinition();
}

// Once a mapping is set, the cursor's own list describes the query result, so a field number is
// looked up in the table's definitions instead. System fields go through GetFieldDefinition in
// either case.
TFieldDefinition* TDataCursor::FilterFieldDefinition(std::uint16_t FieldNum) {
  if (FFieldsMapped && FieldNum != kRecordIDFieldNum && FieldNum != kRecordHashFieldNum)
    return FDataTable->GetFieldDefinitionByNumber(FieldNum);
  return GetFieldDefinition(FieldNum);
}

// Computed values follow the stored record: the cursor's own records make
// room for them.
void TDataCursor::GrowRecordBuffers() {
  // Records not made yet are skipped, and a buffer that is already large enough is left alone;
  // none is made smaller.
  for (TRecord* record : {FCurrentRecord.get(), FLastRecord.get(), FScratchRecord.get(),
                          FHashRecord.get()})
    if (record != nullptr && record->BufferSize() < FRecordSize) record->SetSize(FRecordSize);
}

// Answers the count after adding, so the first expression gets 1 and 0 is never given out.
std::uint32_t TDataCursor::AddFieldExpression(TExpToken* Tokens) {
  FFieldExpressions.push_back(Tokens);
  return static_cast<std::uint32_t>(FFieldExpressions.size());
}

// Completes the cursor's existing field list: places computed fields behind the stored record and
// notes for each field where it comes from.
void TDataCursor::SetDefaultFieldMapping() {
  const bool serverSession = DataSession() != nullptr && DataSession()->IsServer();
  // On a server session the origin is the database's name, otherwise its directory, cut to what
  // the definition can hold. A missing session counts as not being a server.
  const std::string databaseOrigin =
      (serverSession ? FDataDirectory->Name() : FDataDirectory->Directory()).substr(0, kMaxOriginLength);
  // Starts from the table's own record size, so computed room from an earlier call is not counted
  // twice.
  FRecordSize = static_cast<std::uint16_t>(FDataTable->RecordSize());
  for (auto& definition : FFieldDefinitions) {
    if (definition->ExpressionField != 0) {
      if (std::int32_t{FRecordSize} + definition->DataSize + 1 > 0xFFFF)
        RaiseCursorError(TARVEL_RECTOOBIG);
      definition->Offset = FRecordSize;
      FRecordSize = static_cast<std::uint16_t>(FRecordSize + definition->DataSize + 1);
      FHasExpressionFields = true;
    }
    // For field Name of table T the origin reads "T.Name", cut like the database origin.
    const std::string origin = FTableName + "." + DefinitionName(definition->FieldName);
    SetShortString(definition->FieldOrigin, kMaxOriginLength, origin.substr(0, kMaxOriginLength));
    definition->OriginFieldNum = definition->FieldNum;
    SetShortString(definition->FieldDatabaseOrigin, kMaxOriginLength, databaseOrigin);
  }
  GrowRecordBuffers();
}

}  // namespace tarvel
