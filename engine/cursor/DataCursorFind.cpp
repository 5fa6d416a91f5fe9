// TDataCursor: Find (a key of the current index: all fields, the first
// fields, or a prefix of a string field, exactly or to the nearest key) and
// Locate (the first record whose listed fields hold given values: through
// an index led by those fields when there is one, else through a temporary
// filter that builds on the cursor's own filters).

#include <cstring>
#include <memory>

#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpTree.h"

namespace tarvel {

using cursorcalls::LocalRead;
using cursorcalls::RemoteCall;

namespace {

// The reply of a remote Find or Locate: the found flag, the cursor
// information and, when one was asked for, the found record whole.
bool UnpackFoundReply(TDataCursor& Cursor, std::uint8_t* NewRecordBuffer) {
  // The reply is read strictly in the order flag, cursor information, record. The cursor
  // information sits between the other two, so it has to be unpacked even when the flag is 0 or no
  // record was wanted.
  std::uint8_t found = 0;
  if (Cursor.Unpack(&found, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  Cursor.UnpackCursorInfo();
  const std::int32_t size = Cursor.RecordSize();
  // The record bytes are in the reply only if the request's wanted flag was 1. Find and Locate set
  // that flag by the same null test on NewRecordBuffer, which keeps the request and this read in
  // step. A short read raises an error rather than leaving a half-filled record to be used.
  if (NewRecordBuffer != nullptr && Cursor.Unpack(NewRecordBuffer, size) != size)
    GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return found != 0;
}

}  // namespace

// ---- Find -----------------------------------------------------------------------------------------

bool TDataCursor::SearchCurrentIndex(std::uint8_t* Key, std::int32_t SearchFieldCount,
                                     bool IsSoftSeek, std::uint16_t PartialLength,
                                     std::int32_t& CompareLength) {
  // Positions the cursor in the current index and tells whether the key matched. CompareLength
  // returns how many key bytes were significant, so that the caller can test the record itself
  // over the same length.
  bool result;
  // A search is partial when it names fewer fields than the key has, when the index is not unique,
  // or when it gives just a string prefix. With a unique index of three fields, counts 1 and 2 are
  // partial, while 0 and 3 without a prefix go to the whole-key branch below.
  const bool partial = (SearchFieldCount >= 1 && SearchFieldCount <= FKeyFieldCount - 1) ||
                       !FKeyUnique || (SearchFieldCount == 0 && PartialLength > 0);
  if (partial) {
    // For a non-unique index a count of 0 without a prefix means all key fields. The search still
    // goes through the prefix comparison, because equal field values can occur in several entries.
    const std::int32_t fields =
        (!FKeyUnique && SearchFieldCount == 0 && PartialLength == 0) ? FKeyFieldCount
                                                                      : SearchFieldCount;
    // A prefix adds one byte more than its characters: with PartialLength 2, three bytes are
    // compared after those of the whole fields. The cap in the next step keeps the comparison
    // inside the key.
    CompareLength = KeyLengthOfFields(fields) + (PartialLength > 0 ? PartialLength + 1 : 0);
    CompareLength = std::min<std::int32_t>(CompareLength, FKeySize);
    // The bytes after CompareLength are set to their minimum before the search, so that the
    // nearest-key seek lands on the first of all entries sharing the leading bytes and not
    // somewhere among them.
    PadKeyMinimum(Key, CompareLength);
    SetToKey(Key, true, false);
    const std::uint8_t* current = GetCurrentKey();
    // The seek above is always soft, so landing somewhere proves nothing; only equality over the
    // leading CompareLength bytes counts as found. IsSoftSeek has no influence in this branch, and
    // the cursor stays at the nearest key even when the result is false.
    result = RecordCount() > 0 && current != nullptr &&
             CompareKeys(current, Key, CompareLength) == 0;
  } else {
    CompareLength = FKeySize;
    result = SetToKey(Key, IsSoftSeek, false);
  }
  RefreshCurrentRecord(1);
  VerifyCurrentRecord(1);
  // A key beyond the last entry leaves the cursor at the end, so it is moved back to the last
  // record. The result was settled before this move and is not changed by it: a soft seek past the
  // last key lands on the last record and still returns false.
  if (FEOF) {
    MoveToLast();
    RefreshCurrentRecord(2);
    VerifyCurrentRecord(2);
  }
  return result;
}

// Buffer holds a ready key when KeyProvided is true, otherwise a record from which the key of the
// current index is built. The return value tells whether the key matched, not whether the cursor
// moved: a soft seek that lands on a neighbour returns false.
bool TDataCursor::Find(bool KeyProvided, const std::uint8_t* Buffer,
                       std::int32_t SearchFieldCount, bool IsSoftSeek,
                       std::uint16_t PartialLength, std::uint8_t* NewRecordBuffer) {
  if (Buffer == nullptr) return false;
  TKeyBuffer key{};
  if (IsRemote()) {
    if (KeyProvided) std::memcpy(key.data(), Buffer, FKeySize);
    else GetKeyValues(Buffer, key.data());
    bool result = false;
    // The key is built on this side and sent as bytes. The order and widths packed here are the
    // request's format, so a change has to be made on the receiving side as well.
    RemoteCall(
        *this, REQUEST_FIND,
        [&] {
          PackPositionBlock();
          Pack(key.data(), FKeySize);
          Pack(&SearchFieldCount, 4);
          const std::uint8_t soft = IsSoftSeek ? 1 : 0;
          Pack(&soft, 1);
          Pack(&PartialLength, 2);
          const std::uint8_t wanted = NewRecordBuffer != nullptr ? 1 : 0;
          Pack(&wanted, 1);
        },
        [&] { result = UnpackFoundReply(*this, NewRecordBuffer); });
    return result;
  }
  return LocalRead(*this, [&] {
    if (KeyProvided) std::memcpy(key.data(), Buffer, FKeySize);
    else GetKeyValues(Buffer, key.data());
    std::int32_t compareLength = 0;
    bool result = SearchCurrentIndex(key.data(), SearchFieldCount, IsSoftSeek, PartialLength,
                                     compareLength);
    // For an exact search the index entry alone is not enough: the record that was read is
    // compared with the key again, over the length the search used. A soft seek skips this.
    if (result && !IsSoftSeek) result = CompareCurrentRecordToKey(key.data(), compareLength);
    // The record is copied whether or not the key matched, so after a soft seek the caller
    // receives the neighbour the cursor landed on. ExactFind and LocateByIndex copy only on
    // success.
    if (NewRecordBuffer != nullptr)
      std::memcpy(NewRecordBuffer, FCurrentRecord->Buffer(), FRecordSize);
    return result;
  });
}

// A whole-key search with no nearest-key fallback. It has no remote branch and does not enter
// LocalRead itself, unlike Find. When the key is absent, NewRecordBuffer is left untouched.
bool TDataCursor::ExactFind(const std::uint8_t* Buffer, std::uint8_t* NewRecordBuffer) {
  if (Buffer == nullptr) return false;
  // GetKeyValues fills the key's bytes; nothing reads past them.
  TKeyBuffer key;
  GetKeyValues(Buffer, key.data());
  if (!DescendToExactKey(key.data())) return false;
  RefreshCurrentRecord(0);
  if (NewRecordBuffer != nullptr)
    std::memcpy(NewRecordBuffer, FCurrentRecord->Buffer(), FRecordSize);
  return true;
}

// Seeks softly with the key of a record, using all fields or just the first SearchFieldCount.
// Counts outside 1 to FKeyFieldCount - 1 mean the whole key, whether or not the index is unique.
bool TDataCursor::CompareFind(const std::uint8_t* Buffer, std::int32_t SearchFieldCount) {
  if (Buffer == nullptr) return false;
  TKeyBuffer key{};
  GetKeyValues(Buffer, key.data());
  bool result;
  if (SearchFieldCount >= 1 && SearchFieldCount <= FKeyFieldCount - 1) {
    const std::int32_t length = KeyLengthOfFields(SearchFieldCount);
    PadKeyMinimum(key.data(), length);
    SetToKey(key.data(), true, false);
    const std::uint8_t* current = GetCurrentKey();
    // Accepts a landed key that is equal to or lower than the wanted one over the compared fields,
    // where SearchCurrentIndex demands equality.
    result = RecordCount() > 0 && current != nullptr &&
             CompareKeys(current, key.data(), length) <= 0;
  } else {
    result = SetToKey(key.data(), true, false);
  }
  // The result is already taken, so moving back from the end changes the position but not the
  // answer.
  if (FEOF) MoveToLast();
  RefreshCurrentRecord(0);
  return result;
}

// ---- Locate ----------------------------------------------------------------------------------------

bool TDataCursor::CompareIndexDefinitions(const TIndexDefinition& First,
                                          const TIndexDefinition& Second, bool PartialFieldsMatch,
                                          bool DescendingFieldsMatch) {
  // The length of First is counted from its KeyFields, which end at the first zero or at
  // kMaxKeyFields; its KeyFieldCount is not consulted. Second is measured by its KeyFieldCount.
  std::int32_t count = 0;
  bool hasString = false;
  while (count < kMaxKeyFields && First.KeyFields[count] != 0) {
    for (const auto& field : FFieldDefinitions)
      if (field->FieldNum == First.KeyFields[count] && field->DataType == dtString)
        hasString = true;
    ++count;
  }
  // With PartialFieldsMatch, First may be a leading part of Second: (Grp) matches an index on
  // (Grp, Qty). Without it both must have the same number of fields.
  if (!PartialFieldsMatch && count != Second.KeyFieldCount) return false;
  if (DescendingFieldsMatch && First.KeyDescending != Second.KeyDescending) return false;
  // Case sensitivity matters only if one of the compared fields is a string, so a search on
  // numbers alone can use an index with either setting.
  if (hasString && (First.KeyCaseInsensitive != 0) != (Second.KeyCaseInsensitive != 0))
    return false;
  if (count > Second.KeyFieldCount) return false;
  // Fields are compared position by position, so (Qty, Grp) does not match an index on (Grp, Qty).
  for (std::int32_t i = 0; i < count; ++i) {
    if (First.KeyFields[i] != Second.KeyFields[i]) return false;
    if (DescendingFieldsMatch && First.KeyDescendingFields[i] != Second.KeyDescendingFields[i])
      return false;
  }
  return true;
}

// Describes the wanted fields as an index definition and returns the first position whose index is
// led by them in the same order. AvailableIndexPos is written only on success.
bool TDataCursor::IndexAvailableForFields(std::uint16_t NumberOfFields,
                                          const std::array<std::uint16_t, kMaxKeyFields>& Fields,
                                          bool IsCaseInsensitive, bool MatchDescending,
                                          std::uint8_t& AvailableIndexPos) {
  auto scratch = std::make_unique<TIndexDefinition>();
  // The zeros matter: CompareIndexDefinitions takes the first zero field number as the end of the
  // list. The descending flags stay zero too, so with MatchDescending only ascending fields can
  // match.
  std::memset(scratch.get(), 0, sizeof(TIndexDefinition));
  const std::int32_t count = std::min<std::int32_t>(NumberOfFields, kMaxKeyFields);
  scratch->KeyFieldCount = static_cast<std::uint8_t>(count);
  for (std::int32_t i = 0; i < count; ++i) scratch->KeyFields[i] = Fields[i];
  scratch->KeyCaseInsensitive = IsCaseInsensitive ? 1 : 0;
  // Both 0 and IndexCount() are valid positions, hence the inclusive bound.
  for (std::int32_t pos = 0; pos <= IndexCount(); ++pos) {
    if (CompareIndexDefinitions(*scratch, GetIndexDefinition(static_cast<std::uint8_t>(pos)), true,
                                MatchDescending)) {
      AvailableIndexPos = static_cast<std::uint8_t>(pos);
      return true;
    }
  }
  return false;
}

// Searches in the index at IndexPos, then restores the previous index and moves to the found
// record there. When nothing is found the index is restored but the position is not; Locate
// returns to its bookmark for that.
bool TDataCursor::LocateByIndex(std::uint8_t IndexPos, const std::uint8_t* RecordBuffer,
                                std::int32_t SearchFieldCount, bool IsSoftSeek,
                                std::uint16_t PartialLength, std::uint8_t* NewRecordBuffer) {
  const std::uint8_t saved = FIndexPos;
  InternalSetIndexPos(IndexPos);
  TKeyBuffer key{};
  std::int32_t compareLength = FKeySize;
  bool found = false;
  // Must run after the saved index is back, because GetKeyValues and FKeySize then refer to that
  // index. If the index did not change, the cursor is already in place and the record is just
  // checked against the search key. Otherwise the found record's own key in the restored index is
  // built and sought, and the record landed on must match that whole key.
  auto reposition = [&] {
    if (saved == IndexPos) return CompareCurrentRecordToKey(key.data(), compareLength);
    TKeyBuffer current{};
    GetKeyValues(FCurrentRecord->Buffer(), current.data());
    SetToKey(current.data(), true, false);
    return CompareCurrentRecordToKey(current.data(), FKeySize);
  };
  try {
    GetKeyValues(RecordBuffer, key.data());
    found = SearchCurrentIndex(key.data(), SearchFieldCount, IsSoftSeek, PartialLength,
                               compareLength);
  } catch (...) {
    InternalSetIndexPos(saved);
    // When both flags are set there is no current record to take a key from, so only the index is
    // restored.
    if (!(FBOF && FEOF)) reposition();
    throw;
  }
  InternalSetIndexPos(saved);
  if (!found) return false;
  const bool result = reposition();
  if (result && NewRecordBuffer != nullptr)
    std::memcpy(NewRecordBuffer, FCurrentRecord->Buffer(), FRecordSize);
  return result;
}

// Finds the first record in the current order that passes a temporary filter of the form field =
// value AND field = value, one comparison per listed field. It needs no suitable index, and ranges
// and filters already on the cursor keep applying.
bool TDataCursor::LocateByFilter(std::uint16_t NumberOfFields,
                                 const std::array<std::uint16_t, kMaxKeyFields>& Fields,
                                 const std::uint8_t* RecordBuffer, bool IsCaseInsensitive,
                                 std::uint16_t LastPartialLength, std::uint8_t* NewRecordBuffer) {
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  GetBookmark(bookmark.data());
  const bool wasBOF = FBOF;
  const bool wasEOF = FEOF;
  TExpToken* tree = nullptr;
  try {
    const std::int32_t count = std::min<std::int32_t>(NumberOfFields, kMaxKeyFields);
    for (std::int32_t i = 0; i < count; ++i) {
      const TFieldDefinition& field = *GetFieldDefinition(Fields[i]);
      auto compare = std::make_unique<TExpToken>();
      compare->FTokenType = etCOMPARE;
      compare->FTokenOperator = eoEQ;
      compare->FDataType = dtBoolean;
      compare->SetDataSize(2);
      compare->FCaseInsensitive = IsCaseInsensitive;
      auto left = std::make_unique<TExpToken>();
      left->FTokenType = etFIELD;
      left->FTokenOperator = eoFIELD;
      left->FFieldName = GetShortString(field.FieldName, kMaxFieldNameLength);
      // When fields are mapped and the field has an origin number, the expression refers to that
      // number instead of the cursor's own.
      left->FFieldNumber = FFieldsMapped && field.OriginFieldNum != 0 ? field.OriginFieldNum
                                                                      : field.FieldNum;
      left->FDataType = field.DataType;
      left->FSubType = field.SubType;
      left->SetDataSize(field.DataSize);
      left->FDataDecimals = field.DataDecimals;
      auto right = std::make_unique<TExpToken>();
      right->FTokenType = etCONST;
      right->FTokenOperator = eoCONST;
      right->FDataType = field.DataType;
      right->FSubType = field.SubType;
      right->SetDataSize(field.DataSize);
      right->FDataDecimals = field.DataDecimals;
      // A field takes one null-flag byte and then DataSize bytes. At offset 10 with size 20 it
      // needs 31 bytes of record; a definition reaching further is reported before anything is
      // read.
      if (field.Offset + 1 + field.DataSize > FRecordSize) RaiseCursorError(TARVEL_FILECORRUPT);
      right->FIsNull = RecordBuffer[field.Offset] == 0;
      if (!right->FIsNull) {
        std::memcpy(right->FValue, RecordBuffer + field.Offset + 1, field.DataSize);
        if (field.DataType == dtString) {
          const auto* text = reinterpret_cast<const char*>(right->FValue);
          // A string constant is cut to its text plus a closing zero: "abc" in a 20-byte field
          // gets size 4. A field filled to the end without a zero gets DataSize + 1, so the
          // terminator does not overwrite its last character.
          right->SetDataSize(static_cast<std::int32_t>(strnlen(text, field.DataSize)) + 1);
          right->FValue[right->DataSize() - 1] = 0;
        }
      }
      // Only the last listed field may be compared by prefix, and only if it is a string; the
      // fields before it must match whole.
      if (i == count - 1 && field.DataType == dtString) compare->FPartialLength = LastPartialLength;
      // The children pass to the comparison token and that token then passes to the tree, so each
      // token has one owner at a time. If a step before this throws, the unique pointers free the
      // unfinished tokens and the handler below frees the tree joined so far.
      compare->FLeftExpToken = left.release();
      compare->FRightExpToken = right.release();
      compare->FLeftExpToken->FUpperExpToken = compare.get();
      compare->FRightExpToken->FUpperExpToken = compare.get();
      AndExpTokens(tree, compare.release());
    }
  } catch (...) {
    FreeExpTokens(tree);
    throw;
  }
  TFilter* filter = nullptr;
  try {
    AddFilter(nullptr, std::string(), tree, true, nullptr, true, true, IsCaseInsensitive, false,
              filter);
  } catch (...) {
    FreeExpTokens(tree);
    throw;
  }
  bool found = false;
  try {
    ActivateFilter(filter);
    if (RecordCount() > 0) {
      MoveToFirst();
      FBOF = FEOF = false;
      RefreshCurrentRecord(1);
      VerifyCurrentRecord(1);
      // Asked again because refreshing and verifying can leave the cursor without a record, even
      // though the count was above zero before the move.
      if (RecordCount() > 0 && !(FBOF && FEOF)) {
        found = true;
        if (NewRecordBuffer != nullptr)
          std::memcpy(NewRecordBuffer, FCurrentRecord->Buffer(), FRecordSize);
      }
    }
  } catch (...) {
    DropFilter(filter, false);
    throw;
  }
  // The filter has to go before the return to the bookmark: the record the cursor started from
  // usually does not meet the search condition and would be hidden by it.
  DropFilter(filter, false);
  if (!found) ReturnToBookmark(bookmark.data(), wasBOF, wasEOF);
  return found;
}

void TDataCursor::ReturnToBookmark(const std::uint8_t* Bookmark, bool WasBOF, bool WasEOF) {
  // The search may have emptied the position; the bookmark's neighbour
  // is found as from the position the search started at.
  FBOF = WasBOF;
  FEOF = WasEOF;
  SetToBookmark(Bookmark, true, true);
}

// Chooses between an index search and a filter search; both report the first match and leave the
// cursor where it was when there is none. A null RecordBuffer returns false without moving.
bool TDataCursor::Locate(std::uint16_t NumberOfFields,
                         const std::array<std::uint16_t, kMaxKeyFields>& Fields,
                         const std::uint8_t* RecordBuffer, bool IsCaseInsensitive,
                         std::uint16_t LastPartialLength, std::uint8_t* NewRecordBuffer) {
  if (RecordBuffer == nullptr) return false;
  if (IsRemote()) {
    bool result = false;
    RemoteCall(
        *this, REQUEST_LOCATE,
        [&] {
          PackPositionBlock();
          Pack(&NumberOfFields, 2);
          // The whole field array is sent, at its fixed size, whatever NumberOfFields says.
          Pack(Fields.data(), static_cast<std::int32_t>(sizeof(std::uint16_t) * kMaxKeyFields));
          Pack(RecordBuffer, FRecordSize);
          const std::uint8_t ci = IsCaseInsensitive ? 1 : 0;
          Pack(&ci, 1);
          Pack(&LastPartialLength, 2);
          const std::uint8_t wanted = NewRecordBuffer != nullptr ? 1 : 0;
          Pack(&wanted, 1);
        },
        [&] { result = UnpackFoundReply(*this, NewRecordBuffer); });
    return result;
  }
  return LocalRead(*this, [&] {
    std::uint8_t pos = 0;
    // Sort direction is ignored, since it does not affect a search for equal values. While a range
    // is in effect only the current index may be used, because the range belongs to that index;
    // otherwise the filter does the search within the range.
    if (IndexAvailableForFields(NumberOfFields, Fields, IsCaseInsensitive, false, pos) &&
        (!FRangeInEffect || pos == FIndexPos)) {
      std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
      GetBookmark(bookmark.data());
      const bool wasBOF = FBOF;
      const bool wasEOF = FEOF;
      // With a prefix length the last field is taken out of the whole-field count: two fields and
      // a length of 3 search for the first field whole plus three characters of the second. For a
      // single field the count becomes 0, which SearchCurrentIndex takes as a prefix search
      // because the length is above zero.
      const bool found =
          LastPartialLength > 0
              ? LocateByIndex(pos, RecordBuffer, NumberOfFields - 1, true, LastPartialLength,
                              NewRecordBuffer)
              : LocateByIndex(pos, RecordBuffer, NumberOfFields, false, 0, NewRecordBuffer);
      if (!found) ReturnToBookmark(bookmark.data(), wasBOF, wasEOF);
      return found;
    }
    return LocateByFilter(NumberOfFields, Fields, RecordBuffer, IsCaseInsensitive,
                          LastPartialLength, NewRecordBuffer);
  });
}

}  // namespace tarvel
