// TDataCursor: field values in record buffers, field definitions, and
// bookmarks.
//
// Field value in a record buffer (the record layout is TRecord's): a
// stored field occupies 1 + DataSize bytes at its Offset, a flag byte (1
// value present, 0 NULL) and the value bytes. A BLOB field's first four
// value bytes hold its first block number, or, while open in this cursor,
// the negated handle of its BLOB buffer. The system fields RecordID (field
// number 65535) and RecordHash (65534) have no flag byte; their values lie
// at offsets 5 and 9.
//
// Every definition is checked against the record before a value moves:
// the field's bytes must lie inside the record (a damaged definition of a
// table opened without header checks gives 8962, never an access outside
// the buffer).
//
// Bookmark: in index order the current key (KeySize bytes; non-unique keys
// end with the record ID, so a bookmark names one record); in physical
// order the 4-byte physical record number. An empty bookmark is all zeros.

#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpToken.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// Goes by the field number alone, so a definition from the table and one from the cursor's own
// list are judged alike.
bool IsSystemField(const TFieldDefinition& Definition) {
  return Definition.FieldNum == kRecordIDFieldNum || Definition.FieldNum == kRecordHashFieldNum;
}

}  // namespace

// ---- definitions ---------------------------------------------------------------------------

const TFieldDefinition& TDataCursor::CheckedField(const TFieldDefinition* Definition,
                                                  std::int32_t Size) const {
  // A lookup may answer null, as GetPhysicalFieldDefinitionForFieldName does for a column with no
  // origin; that becomes an out-of-range error before anything is dereferenced.
  if (Definition == nullptr) RaiseCursorError(TARVEL_OUTOFRANGE);
  // The sums below are made in 64 bits, so large numbers in a damaged definition cannot wrap round
  // and seem to fit.
  const std::int64_t offset = Definition->Offset;
  const std::int64_t dataSize = Definition->DataSize;
  bool fits;
  if (IsSystemField(*Definition)) {
    fits = offset >= 1 && offset + dataSize <= kRecordHeaderSize;
  } else {
    // A BLOB must have at least 8 value bytes, though the readers and writers here touch only the
    // first 4. The + 1 below is the flag byte: in a 100-byte record a 4-byte field can start at 95
    // at the latest, since 95 + 1 + 4 = 100.
    const std::int64_t valueBytes = Definition->DataType == dtBlob ? 8 : dataSize;
    fits = offset >= kRecordHeaderSize && dataSize >= valueBytes &&
           offset + 1 + dataSize <= Size;
  }
  if (!fits)
    RaiseCursorError(TARVEL_FILECORRUPT,
                     GetShortString(Definition->FieldName, kMaxFieldNameLength));
  return *Definition;
}

// The meaning of the argument depends on the cursor's state: while a local cursor is altering its
// structure it is matched against FieldNum, otherwise it is a 1-based position in the cursor's
// list.
TFieldDefinition* TDataCursor::GetFieldDefinition(std::uint16_t FieldNum) {
  if (!IsRemote() && FAlteringStructure) return GetFieldDefinitionByNumber(FieldNum);
  return GetFieldDefinitionByPos(FieldNum);
}

// Makes the same choice as GetFieldDefinition but among the table's own definitions, for buffers
// laid out as the table's records.
TFieldDefinition* TDataCursor::GetPhysicalFieldDefinition(std::uint16_t FieldNum) {
  if (FAlteringStructure && !IsRemote()) return FDataTable->GetFieldDefinitionByNumber(FieldNum);
  return FDataTable->GetFieldDefinitionByPos(FieldNum);
}

TFieldDefinition* TDataCursor::GetFieldDefinitionByPos(std::uint16_t FieldIndex) {
  if (FieldIndex == kRecordIDFieldNum || FieldIndex == kRecordHashFieldNum)
    return FDataTable->GetFieldDefinitionByPos(FieldIndex);
  // Positions count from 1, so position 1 is element 0 and 0 is refused. Both the count and the
  // list's real length are tested, so the index stays inside the list even if the two differ.
  if (FieldIndex < 1 || FieldIndex > FFieldCount || FieldIndex > FFieldDefinitions.size())
    RaiseCursorError(TARVEL_OUTOFRANGE, std::to_string(FieldIndex));
  return FFieldDefinitions[FieldIndex - 1].get();
}

// A search, because during a change of structure a field's number need not match its place in the
// list. The system fields are answered by the table.
TFieldDefinition* TDataCursor::GetFieldDefinitionByNumber(std::uint16_t FieldNum) {
  if (FieldNum == kRecordIDFieldNum || FieldNum == kRecordHashFieldNum)
    return FDataTable->GetFieldDefinitionByPos(FieldNum);
  for (std::size_t i = 0; i < FFieldDefinitions.size(); ++i)
    if (FFieldDefinitions[i]->FieldNum == FieldNum) {
      // The stored position is brought up to date on the way out: a field found at i = 2 leaves
      // with FieldPos 3. A lookup by number or name therefore writes to the definition.
      FFieldDefinitions[i]->FieldPos = static_cast<std::uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  RaiseCursorError(TARVEL_OUTOFRANGE, std::to_string(FieldNum));
}

// Letter case is ignored and the first match wins. An unknown name raises an error, so a caller
// unsure of the name asks FieldExists first, as ResolveFilterField does.
TFieldDefinition* TDataCursor::GetFieldDefinitionByName(const std::string& NameOfField) {
  for (std::size_t i = 0; i < FFieldDefinitions.size(); ++i)
    if (CompareTextInsensitive(GetShortString(FFieldDefinitions[i]->FieldName, kMaxFieldNameLength),
                               NameOfField) == 0) {
      FFieldDefinitions[i]->FieldPos = static_cast<std::uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  RaiseCursorError(TARVEL_OUTOFRANGE, NameOfField);
}

bool TDataCursor::FieldExists(const std::string& NameOfField) {
  for (const auto& definition : FFieldDefinitions)
    if (CompareTextInsensitive(GetShortString(definition->FieldName, kMaxFieldNameLength),
                               NameOfField) == 0)
      return true;
  return false;
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByPos(std::uint16_t FieldIndex) {
  return FDataTable->GetFieldDefinitionByPos(FieldIndex);
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByNumber(std::uint16_t FieldNum) {
  return FDataTable->GetFieldDefinitionByNumber(FieldNum);
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByName(const std::string& NameOfField) {
  return FDataTable->GetFieldDefinitionByName(NameOfField);
}

std::uint16_t TDataCursor::GetPhysicalFieldNumber(const std::string& NameOfField) {
  return FDataTable->GetFieldNumber(NameOfField);
}

// Goes from a column of the cursor to the table's field behind it. An unknown name raises an
// error, while a known column with no origin gives null, which the caller has to expect.
TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionForFieldName(
    const std::string& NameOfField) {
  const TFieldDefinition* definition = GetFieldDefinitionByName(NameOfField);
  if (definition->OriginFieldNum == 0) return nullptr;
  return GetPhysicalFieldDefinition(definition->OriginFieldNum);
}

void TDataCursor::UpdateFieldDefinitionByPos(std::uint16_t FieldIndex,
                                             const TFieldDefinition& Buffer) {
  // Unlike the lookup by position, there is no way round this check for the system fields. The new
  // definition is copied into the existing object, so pointers handed out earlier stay valid and
  // see the change.
  if (FieldIndex < 1 || FieldIndex > FFieldCount || FieldIndex > FFieldDefinitions.size())
    RaiseCursorError(TARVEL_OUTOFRANGE, std::to_string(FieldIndex));
  *FFieldDefinitions[FieldIndex - 1] = Buffer;
}

void TDataCursor::UpdatePhysicalFieldDefinitionByPos(std::uint16_t FieldIndex,
                                                     const TFieldDefinition& Buffer) {
  FDataTable->UpdateFieldDefinitionByPos(FieldIndex, Buffer);
}

const TIndexDefinition& TDataCursor::GetIndexDefinition(std::uint8_t CurIndexPos) const {
  return FDataTable->GetIndexDefinition(CurIndexPos);
}

// ---- values ----------------------------------------------------------------------------------

void TDataCursor::ReadFieldValue(const TFieldDefinition& Definition,
                                 const std::uint8_t* RecordBuffer, bool& IsBlank,
                                 void* FieldBuffer) const {
  // A system field is never blank, and its value starts at Offset itself, with no flag byte to
  // step over.
  if (IsSystemField(Definition)) {
    IsBlank = false;
    if (FieldBuffer != nullptr)
      std::memcpy(FieldBuffer, RecordBuffer + Definition.Offset, Definition.DataSize);
    return;
  }
  IsBlank = RecordBuffer[Definition.Offset] == 0;
  // With no buffer only the NULL flag is asked for; EvaluateFieldCallback uses this to learn
  // whether a value exists before it sizes the token.
  if (FieldBuffer == nullptr) return;
  // The caller's buffer must hold this many bytes. They are copied even when the field is NULL, so
  // IsBlank decides whether they mean anything.
  const std::size_t bytes = Definition.DataType == dtBlob ? 4 : Definition.DataSize;
  std::memcpy(FieldBuffer, RecordBuffer + Definition.Offset + 1, bytes);
}

// A null FieldBuffer stores NULL. The definition must have passed CheckedField, since the writes
// below rely on its offset and size without testing them again.
void TDataCursor::WriteFieldValue(const TFieldDefinition& Definition, std::uint8_t* RecordBuffer,
                                  const void* FieldBuffer, bool WriteToExpressions,
                                  bool BlobEmpty) {
  // Writes to system fields, and to computed fields without WriteToExpressions, are dropped
  // silently; the caller gets no error.
  if (IsSystemField(Definition)) return;
  const bool computed = Definition.ExpressionField != 0;
  if (computed && !WriteToExpressions) return;
  std::uint8_t* flag = RecordBuffer + Definition.Offset;
  std::uint8_t* value = flag + 1;
  const std::size_t size = Definition.DataSize;
  if (FieldBuffer != nullptr) {
    switch (Definition.DataType) {
      case dtString: {
        // Clearing the whole field first leaves no tail of a longer earlier text behind the new
        // one.
        std::memset(value, 0, size);
        if (size > 0) {
          const char* text = static_cast<const char*>(FieldBuffer);
          // One byte is kept for the terminating zero. With DataSize 11, a longer text is cut to
          // 10 characters, and "ab  " is trimmed to "ab" followed by nine zeros.
          std::size_t length = strnlen(text, size - 1);
          // Text of nothing but spaces shrinks to length 0 here and so ends up flagged NULL; a
          // fixed-length field keeps its spaces and counts as having a value.
          if (Definition.SubType != stFixedChar)
            while (length > 0 && text[length - 1] == ' ') --length;
          std::memcpy(value, text, length);
          char* stored = reinterpret_cast<char*>(value);
          // Case is changed in the record after the copy, so the caller's text stays as it was.
          if (Definition.CharCase == 1) LocaleLowerCase(FLocaleID, stored, length);
          else if (Definition.CharCase == 2) LocaleUpperCase(FLocaleID, stored, length);
        }
        *flag = size > 0 && value[0] != 0 ? 1 : 0;
        break;
      }
      case dtBlob: {
        std::int32_t blockOrHandle = 0;
        std::memcpy(&blockOrHandle, FieldBuffer, 4);
        std::memcpy(value, &blockOrHandle, 4);
        // Only an open BLOB's handle, which is negative, settles the flag, by BlobEmpty. Storing a
        // block number leaves the flag as it stands.
        if (blockOrHandle < 0) *flag = BlobEmpty ? 0 : 1;
        break;
      }
      case dtBoolean: {
        // The caller passes a 16-bit word whatever the field's size, and any non-zero word is
        // stored as 1.
        std::uint16_t word = 0;
        std::memcpy(&word, FieldBuffer, sizeof(word));
        word = word == 0 ? 0 : 1;
        std::memset(value, 0, size);
        std::memcpy(value, &word, std::min<std::size_t>(size, sizeof(word)));
        *flag = 1;
        break;
      }
      default:
        // Copied as raw bytes: the caller's buffer must hold at least DataSize of them.
        std::memcpy(value, FieldBuffer, size);
        *flag = 1;
        break;
    }
  } else {
    // A BLOB set to NULL keeps its value bytes, so the block number or handle is still in the
    // record; other types are zeroed.
    if (Definition.DataType != dtBlob) std::memset(value, 0, size);
    *flag = 0;
  }
  // Computed fields may depend on the value just stored. A write to a computed field itself does
  // not start the calculation, which could replace what was just put there.
  if (!computed) CalculateExpressionFields(RecordBuffer);
}

// The buffer must have the cursor's record layout, as the definition is checked against
// FRecordSize. GetPhysicalField is the counterpart for the table's layout; the two kinds of buffer
// are not interchangeable where the layouts differ.
void TDataCursor::GetField(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                           void* FieldBuffer, bool& IsBlank) {
  ReadFieldValue(CheckedField(GetFieldDefinition(FieldNum), FRecordSize), RecordBuffer, IsBlank,
                 FieldBuffer);
}

void TDataCursor::PutField(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                           const void* FieldBuffer, bool WriteToExpressions, bool BlobEmpty) {
  WriteFieldValue(CheckedFieldForPut(FieldNum), RecordBuffer, FieldBuffer, WriteToExpressions,
                  BlobEmpty);
}

// The lookup and check are finished before WriteFieldValue starts, so a bad field number or
// definition leaves the record buffer unchanged.
const TFieldDefinition& TDataCursor::CheckedFieldForPut(std::uint16_t FieldNum) {
  return CheckedField(GetFieldDefinition(FieldNum), FRecordSize);
}

void TDataCursor::GetPhysicalField(std::uint16_t FieldNum, const std::uint8_t* RecordBuffer,
                                   void* FieldBuffer, bool& IsBlank) {
  ReadFieldValue(CheckedField(GetPhysicalFieldDefinition(FieldNum), FDataTable->RecordSize()),
                 RecordBuffer, IsBlank, FieldBuffer);
}

// For callers that already hold a definition: it skips the lookup but not the check.
void TDataCursor::GetPhysicalField(const TFieldDefinition& Definition,
                                   const std::uint8_t* RecordBuffer, void* FieldBuffer,
                                   bool& IsBlank) const {
  ReadFieldValue(CheckedField(&Definition, FDataTable->RecordSize()), RecordBuffer, IsBlank,
                 FieldBuffer);
}

void TDataCursor::PutPhysicalField(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                                   const void* FieldBuffer, bool BlobEmpty) {
  // WriteToExpressions is passed as false, so a computed field of the table cannot be set this
  // way.
  WriteFieldValue(CheckedField(GetPhysicalFieldDefinition(FieldNum), FDataTable->RecordSize()),
                  RecordBuffer, FieldBuffer, false, BlobEmpty);
}

// The field reader of computed fields and filters. A string's size is its
// length plus one; a memo becomes text with a terminating zero.
bool TDataCursor::EvaluateFieldCallback(TClientData ClientData, std::uint8_t* RecordBuffer,
                                        TExpToken* FieldToken) {
  auto* cursor = static_cast<TDataCursor*>(ClientData);
  // A call that arrives while this cursor is already reading a field returns true at once and
  // leaves the token's value as it was.
  if (cursor->FCalculatingFields) return true;
  cursor->FCalculatingFields = true;
  try {
    // The token's number is looked up among the table's fields, which is why ResolveFilterField
    // stores the origin's number in it when the cursor maps its fields.
    const TFieldDefinition& field = cursor->CheckedField(
        cursor->GetPhysicalFieldDefinition(FieldToken->FFieldNumber),
        cursor->FDataTable->RecordSize());
    bool isBlank = false;
    cursor->ReadFieldValue(field, RecordBuffer, isBlank, nullptr);
    if (field.DataType == dtBlob) {
      if (isBlank) {
        if (field.SubType == stMemo) {
          // A NULL memo still gives a valid empty text, one zero byte, while other NULL BLOBs give
          // size 0. FIsNull tells NULL from empty.
          FieldToken->SetDataSize(1);
          FieldToken->FValue[0] = 0;
        } else {
          FieldToken->SetDataSize(0);
        }
      } else {
        std::int32_t size = 0;
        cursor->OpenBlob(FieldToken->FFieldNumber, RecordBuffer, 1, true, true, size, true);
        try {
          const bool memo = field.SubType == stMemo;
          // The size comes from OpenBlob, and the token must be sized before GetBlob fills it. A
          // memo of 10 bytes gets 11, with the zero at FValue[10].
          FieldToken->SetDataSize(size + (memo ? 1 : 0));
          std::int32_t actual = 0;
          if (size > 0)
            cursor->GetBlob(FieldToken->FFieldNumber, RecordBuffer, 0, FieldToken->FValue, size,
                            actual, true);
          if (memo) FieldToken->FValue[size] = 0;
        } catch (...) {
          // The BLOB opened above is freed on both ways out, with the same record buffer and
          // arguments; otherwise a failed read would leave it open.
          cursor->FreeBlob(FieldToken->FFieldNumber, RecordBuffer, true, true);
          throw;
        }
        cursor->FreeBlob(FieldToken->FFieldNumber, RecordBuffer, true, true);
      }
    } else if (field.DataType == dtString) {
      const char* text = reinterpret_cast<const char*>(RecordBuffer + field.Offset + 1);
      // The search stops at the field's end, so a stored text without a terminating zero is not
      // read beyond its field. "abc" gives length 3 and data size 4.
      const std::size_t length = strnlen(text, field.DataSize);
      FieldToken->SetDataSize(static_cast<std::int32_t>(length) + 1);
      std::memcpy(FieldToken->FValue, text, length);
      FieldToken->FValue[length] = 0;
    } else {
      // The token is only enlarged here; a buffer already big enough is used again.
      if (FieldToken->ValueBufferSize() < field.DataSize) FieldToken->SetDataSize(field.DataSize);
      cursor->ReadFieldValue(field, RecordBuffer, isBlank, FieldToken->FValue);
    }
    FieldToken->FIsNull = isBlank;
  } catch (...) {
    // Without this reset, the guard at the top would make each later call return with no value
    // read.
    cursor->FCalculatingFields = false;
    throw;
  }
  cursor->FCalculatingFields = false;
  return true;
}

// ---- bookmarks -------------------------------------------------------------------------------

std::uint16_t TDataCursor::BookmarkSize() const {
  // The size follows the current order, so a bookmark must be used in the order it was taken in,
  // and buffers must be sized anew after a change of index.
  return IsPhysicalNavigation() ? 4 : FKeySize;
}

void TDataCursor::GetBookmark(std::uint8_t* BookmarkBuffer) {
  if (IsPhysicalNavigation()) {
    std::memcpy(BookmarkBuffer, &FCurRecordNumber, 4);
    return;
  }
  if (IsRemote()) {
    std::memcpy(BookmarkBuffer, FBookmarkBuffer.data(),
                std::min<std::size_t>(FKeySize, FBookmarkBuffer.size()));
    return;
  }
  // With no current key the bookmark is filled with zeros, the same form ClearBookmark gives.
  const std::uint8_t* key = GetCurrentKey();
  if (key != nullptr) std::memcpy(BookmarkBuffer, key, FKeySize);
  else std::memset(BookmarkBuffer, 0, FKeySize);
}

void TDataCursor::ClearBookmark(std::uint8_t* BookmarkBuffer) const {
  std::memset(BookmarkBuffer, 0, BookmarkSize());
}

std::int32_t TDataCursor::CompareBookmarks(const std::uint8_t* FirstBuffer,
                                           const std::uint8_t* SecondBuffer) {
  if (!IsPhysicalNavigation()) return CompareKeys(FirstBuffer, SecondBuffer, FKeySize);
  // Copied out because the buffers need not be aligned, and compared as numbers because byte order
  // would mislead: little-endian 256 begins with 00 and would sort before 1.
  std::int32_t first = 0, second = 0;
  std::memcpy(&first, FirstBuffer, 4);
  std::memcpy(&second, SecondBuffer, 4);
  return CompareIntegers(first, second);
}

// With NearSet the answer is true whenever the move raises no error, even if it ended on another
// record. Without it, the answer is true only if the cursor stands on the very record named.
bool TDataCursor::SetToBookmark(const std::uint8_t* BookmarkBuffer, bool NearSet,
                                bool SuppressChangeDetection) {
  if (IsRemote()) {
    std::uint8_t answer = 0;
    RemoteCall(
        *this, REQUEST_SETTOBOOKMARK,
        [&] {
          Pack(&FRemoteID, 4);
          Pack(BookmarkBuffer, BookmarkSize());
          std::uint8_t flag = NearSet ? 1 : 0;
          Pack(&flag, 1);
          flag = SuppressChangeDetection ? 1 : 0;
          Pack(&flag, 1);
        },
        [&] {
          // The answer byte comes before the cursor's new state in the reply, so it must be
          // unpacked first.
          if (Unpack(&answer, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          UnpackCursorInfo();
        });
    return answer != 0;
  }
  bool result = false;
  try {
    // The table's read lock is held from this check to the end of the move, so both the normal and
    // the error path release it.
    if (!SuppressChangeDetection) CheckForChanges();
    if (IsPhysicalNavigation()) {
      std::int32_t number = 0;
      std::memcpy(&number, BookmarkBuffer, 4);
      SetToPhysicalRecordNumber(number);
    } else {
      SetToKey(BookmarkBuffer, true, NearSet);
    }
    RefreshCurrentRecord(1);
    VerifyCurrentRecord(1);
    MarkGapFrom(BookmarkBuffer);
    if (NearSet) {
      result = true;
    } else {
      // The place reached is read back as a bookmark and compared with the one asked for. Standing
      // before the first or after the last record counts as not found.
      std::array<std::uint8_t, kMaxBookmarkBufferSize> reached{};
      GetBookmark(reached.data());
      result = !(FBOF || FEOF) && CompareBookmarks(reached.data(), BookmarkBuffer) == 0;
    }
  } catch (...) {
    ReadUnlockTable();
    throw;
  }
  ReadUnlockTable();
  return result;
}

// Brings the cursor back to the given place once, while FServerSynched is false; later calls
// return at once until that flag is cleared again.
void TDataCursor::VerifyBookmarkPosition(const std::uint8_t* BookmarkBuffer, bool WasBOF,
                                         bool WasEOF) {
  if (FServerSynched) return;
  // The given flags are set before any move, so they last only if the position already matches;
  // otherwise SetToBookmark works out its own.
  FBOF = WasBOF;
  FEOF = WasEOF;
  std::array<std::uint8_t, kMaxBookmarkBufferSize> own{};
  GetBookmark(own.data());
  if (std::memcmp(own.data(), BookmarkBuffer, BookmarkSize()) != 0) {
    try {
      // A near move is asked for, so a record that has since gone leaves the cursor close to its
      // old place.
      SetToBookmark(BookmarkBuffer, true, false);
    } catch (...) {
      // Set on failure too, so that the next call does not repeat the failed move.
      FServerSynched = true;
      throw;
    }
  }
  FServerSynched = true;
}

}  // namespace tarvel
