// TDataCursor: the full-text index kept in step with the records, the word
// tests behind the expression functions TEXTSEARCH and text occurrences,
// and the key byte helpers of the filter optimizer.
//
// Key layout: DataCursor.h (full-text search group). One key per distinct
// word (under the table's locale, case-insensitive) per indexed field per
// record; stop words get no key. A modification removes the keys of the
// words that left a field and adds those of the words that came in; words
// in both stay untouched. When the record ID changes, every old key is
// removed under the old ID and every word is added under the new one.

#include <algorithm>
#include <cstring>

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/KeyEncoding.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/TextIndex.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

namespace {

// The text-index filter's result, freed with the object when it is a copy.
class TFilteredText {
 public:
  // The filter hands back its result through FOut and FBytes. The const_cast is there because the
  // filter takes an untyped pointer, while Text belongs to the caller and has to outlive this
  // object.
  TFilteredText(const std::string& TableName, const std::string& FieldName, const char* Text,
                std::int32_t Length)
      : FIn(const_cast<char*>(Text)) {
    GetDataEngine().TextIndexFilter(TableName, FieldName, FIn, Length, FOut, FBytes);
  }
  ~TFilteredText() {
    // FOut equal to FIn means the text came back in the caller's own memory, which must not be
    // freed here. A different pointer is a buffer this object owns.
    if (FOut != FIn) FreeBuffer(FOut);
  }
  // Copying is ruled out because two objects holding the same FOut would both free it.
  TFilteredText(const TFilteredText&) = delete;
  TFilteredText& operator=(const TFilteredText&) = delete;
  // The pointer dies with the object, so a word list has to be built while the object is in scope.
  // Read it together with Length() and do not count on a terminating zero.
  const char* Text() const { return static_cast<const char*>(FOut); }
  std::int32_t Length() const { return FBytes; }

 private:
  void* FIn;
  void* FOut = nullptr;
  std::int32_t FBytes = 0;
};

std::string TextSearchFieldNameOf(const TFieldDefinition& Field) {
  return GetShortString(Field.FieldName, kMaxFieldNameLength);
}

// The indexed fields: the full-text index's key fields up to the first 0.
template <typename Visit>
void ForEachTextField(const TIndexDefinition& Definition, Visit Each) {
  // The visits follow the order of the key fields. With KeyFields of 3, 5, 0, 7 the visitor sees 3
  // and 5 and the 7 is never reached. The bound on i covers a definition whose entries are all in
  // use and so has no closing 0.
  for (std::int32_t i = 0; i < kMaxKeyFields && Definition.KeyFields[i] != 0; ++i)
    Each(Definition.KeyFields[i]);
}

}  // namespace

// ForEachTextField has no early exit, so the result is accumulated with "or": once true it stays
// true through the remaining visits.
bool TDataCursor::FieldIsTextIndexed(std::uint16_t FieldNum) {
  bool found = false;
  ForEachTextField(FDataTable->GetIndexDefinition(kTextIndexPos),
                   [&](std::uint16_t Number) { found = found || Number == FieldNum; });
  return found;
}

// Splits a text with the table's separator and include characters. GetTextIndexParams runs first
// because the lines after it read the locale and the two character sets from the cursor. The list
// gets its locale before it is filled, so lookups such as IndexOf follow the table's locale. Text
// is passed on as it is; callers that want the text-index filter applied run TFilteredText first.
void TDataCursor::BuildWordList(const std::string& TableName, const std::string& FieldName,
                                bool IncludeWildcards, bool CountOccurrences,
                                TLocaleStringList& List, std::int32_t TextSize, const char* Text) {
  GetTextIndexParams();
  List.SetLocaleID(FLocaleID);
  GetDataEngine().BuildWordList(TableName, FieldName, Text, TextSize, List, FTextSpaceChars,
                                FTextIncludeChars, CountOccurrences, IncludeWildcards);
}

// ---- keys of one field -----------------------------------------------------------------------

std::uint16_t TDataCursor::TextKeyFieldNumber(const TFieldDefinition& Field) const {
  // Insertions, deletions and updates all take the key's field number from here. If one of them
  // chose differently, keys written by one path would not be found by another.
  return FAlteringStructure ? Field.FieldPos : Field.FieldNum;
}

// Bytes 0 to 2 hold the constant 1 and the field number, the word starts at byte 3, and the record
// ID starts at byte 64. For field 2, word "casa" and ID 7, bytes 3 to 6 hold "CASA", the rest up
// to byte 63 stays zero, and the ID 7 follows.
void TDataCursor::MakeTextKey(std::uint16_t FieldNum, const std::string& Word,
                              std::int32_t RecordID, std::uint8_t* Key) {
  // The callers reuse one buffer for a whole word list. Without the clearing, the tail of a longer
  // word would stay behind a shorter one and the key would match nothing.
  std::memset(Key, 0, kTextIndexKeySize);
  Key[0] = 1;
  WordToKey(FieldNum, Key + 1);
  // Longer words are cut, so two words that agree up to the limit give the same key for the same
  // field and record.
  std::memcpy(Key + 3, Word.data(), std::min<std::size_t>(Word.size(), kMaxTextIndexWordLength));
  // Upper-casing makes "Casa" and "CASA" the same key. The 61 bytes run from 3 to 63 and end just
  // before the record ID, which must not be altered.
  LocaleUpperCase(FLocaleID, reinterpret_cast<char*>(Key + 3), 61);
  IntegerToKey(RecordID, Key + 64);
}

// Runs the text through the filter, splits the result into words, and drops stop words if asked.
// Insertion asks for that; deletion does not, so that it can also reach keys of words that are
// stop words today. Words is emptied first, so earlier contents are lost.
void TDataCursor::IndexWords(const std::string& FieldName, const char* Text, std::int32_t Length,
                             bool SkipStopWords, std::vector<std::string>& Words) {
  Words.clear();
  TFilteredText filtered(FTableName, FieldName, Text, Length);
  TLocaleStringList list;
  BuildWordList(FTableName, FieldName, false, false, list, filtered.Length(), filtered.Text());
  const TLocaleStringList& stopWords = TextStopWords();
  for (std::int32_t i = 0; i < list.Count(); ++i)
    if (!SkipStopWords || stopWords.IndexOf(list[i]) < 0) Words.push_back(list[i]);
}

// The record ID becomes part of the key, while the record number is what InsertKey stores the key
// for. The text index must already be the current one, which the callers arrange with
// InternalSetIndexPos.
void TDataCursor::InsertTextWords(const TFieldDefinition& Field, std::int32_t RecordNumber,
                                  std::int32_t RecordID, const char* Text, std::int32_t Length) {
  std::vector<std::string> words;
  IndexWords(TextSearchFieldNameOf(Field), Text, Length, true, words);
  TKeyBuffer key{};
  for (const std::string& word : words) {
    MakeTextKey(TextKeyFieldNumber(Field), word, RecordID, key.data());
    InsertKey(key.data(), RecordNumber);
  }
}

// No record number is needed, since field, word and record ID together make up the key. The text
// must be the one that was indexed; words of a later text would leave the old keys behind.
void TDataCursor::DeleteTextWords(const TFieldDefinition& Field, std::int32_t RecordID,
                                  const char* Text, std::int32_t Length) {
  std::vector<std::string> words;
  IndexWords(TextSearchFieldNameOf(Field), Text, Length, false, words);
  TKeyBuffer key{};
  for (const std::string& word : words) {
    MakeTextKey(TextKeyFieldNumber(Field), word, RecordID, key.data());
    // A listed word need not have a key, a stop word being the plain case, so the key is looked up
    // before it is deleted.
    if (FindKey(key.data())) InternalDeleteKey(key.data());
  }
}

// Compares the two word lists and touches just the difference. With the same record ID, "casa
// mesa" changed to "mesa luz" deletes CASA, inserts LUZ and leaves MESA alone. The result is true
// if at least one key was deleted or inserted. An empty text on either side turns the call into a
// pure insertion or a pure removal.
bool TDataCursor::UpdateTextWords(const TFieldDefinition& Field, std::int32_t RecordNumber,
                                  std::int32_t OldRecordID, std::int32_t NewRecordID,
                                  const char* OldText, std::int32_t OldLength,
                                  const char* NewText, std::int32_t NewLength) {
  const std::string name = TextSearchFieldNameOf(Field);
  TLocaleStringList oldWords;
  TLocaleStringList newWords;
  {
    // The block ends the life of the filtered text as soon as its words are listed, before the
    // second text is filtered.
    TFilteredText filtered(FTableName, name, OldText, OldLength);
    BuildWordList(FTableName, name, false, false, oldWords, filtered.Length(), filtered.Text());
  }
  {
    TFilteredText filtered(FTableName, name, NewText, NewLength);
    BuildWordList(FTableName, name, false, false, newWords, filtered.Length(), filtered.Text());
  }
  // Words in both lists keep their keys, unless the keys must move to a
  // new record ID.
  std::vector<bool> keepOld(static_cast<std::size_t>(oldWords.Count()), false);
  // One flag per list position. If the record IDs differ, both vectors stay all false, so the
  // loops below treat each word as gone and as new.
  std::vector<bool> keepNew(static_cast<std::size_t>(newWords.Count()), false);
  if (OldRecordID == NewRecordID) {
    for (std::int32_t i = 0; i < oldWords.Count(); ++i) {
      // IndexOf compares under the list's locale. A match marks both positions, so the word is
      // neither deleted nor inserted again.
      const std::int32_t j = newWords.IndexOf(oldWords[i]);
      if (j >= 0) keepOld[i] = keepNew[j] = true;
    }
  }
  const TLocaleStringList& stopWords = TextStopWords();
  const std::uint16_t number = TextKeyFieldNumber(Field);
  bool changed = false;
  TKeyBuffer key{};
  // Old keys carry the old record ID. A stop word is looked up too: the
  // stop-word list may have changed since the key was made.
  for (std::int32_t i = 0; i < oldWords.Count(); ++i) {
    // The deletions come before the insertions. Should an old and a new word give the same key
    // bytes, for instance after being cut, the reverse order would delete the key just inserted.
    if (keepOld[i]) continue;
    MakeTextKey(number, oldWords[i], OldRecordID, key.data());
    if (FindKey(key.data())) {
      InternalDeleteKey(key.data());
      changed = true;
    }
  }
  for (std::int32_t i = 0; i < newWords.Count(); ++i) {
    // A kept word already has its key, and a stop word gets none. Neither counts as a change.
    if (keepNew[i] || stopWords.IndexOf(newWords[i]) >= 0) continue;
    MakeTextKey(number, newWords[i], NewRecordID, key.data());
    InsertKey(key.data(), RecordNumber);
    changed = true;
  }
  return changed;
}

bool TDataCursor::BlobBelongsToField(const TBlobBuffer& Buffer,
                                     const TFieldDefinition& Field) const {
  // A buffer without a field definition belongs to no field. In a result set the buffer may carry
  // the number of the field its column came from, so either number is accepted there.
  const TFieldDefinition* own = Buffer.FieldDefinition();
  if (own == nullptr) return false;
  if (FResultSet) return own->OriginFieldNum == Field.FieldNum || own->FieldNum == Field.FieldNum;
  return own->FieldNum == Field.FieldNum;
}

// ---- keys of a record ------------------------------------------------------------------------

namespace {

// The text starts one byte after the field's null flag: with Offset 10 the flag is byte 10 and the
// text begins at byte 11. The search for the terminator stops at DataSize, so a value that fills
// the field is not read past its end. The returned pointer points into RecordBuffer.
const char* StringValue(const TFieldDefinition& Field, const std::uint8_t* RecordBuffer,
                        std::int32_t& Length) {
  const char* text = reinterpret_cast<const char*>(RecordBuffer + Field.Offset + 1);
  Length = static_cast<std::int32_t>(strnlen(text, Field.DataSize));
  return text;
}

bool IsNull(const TFieldDefinition& Field, const std::uint8_t* RecordBuffer) {
  return RecordBuffer[Field.Offset] == 0;
}

const char* BlobText(const std::uint8_t* Bytes) { return reinterpret_cast<const char*>(Bytes); }

}  // namespace

// Adds the keys of a new record. Strings are read from the record itself, memos from the open blob
// buffers. The cursor is left on the text index, so a caller that needs another index has to
// select it again.
void TDataCursor::AddTextIndexKeys(const std::uint8_t* RecordBuffer, std::int32_t RecordNumber) {
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(kTextIndexPos);
  // With no indexed field there is nothing to do, and the current index is left as it was.
  if (definition.KeyFields[0] == 0) return;
  InternalSetIndexPos(kTextIndexPos);
  const std::int32_t id = GetRecordID(RecordBuffer);
  ForEachTextField(definition, [&](std::uint16_t Number) {
    const TFieldDefinition& field = CheckedField(GetFieldDefinitionByNumber(Number), FRecordSize);
    if (field.DataType == dtString) {
      if (IsNull(field, RecordBuffer)) return;
      std::int32_t length = 0;
      const char* text = StringValue(field, RecordBuffer, length);
      InsertTextWords(field, RecordNumber, id, text, length);
    } else if (field.DataType == dtBlob) {
      // Just the dirty buffers are looked at; their current contents are the text the record will
      // hold.
      for (const auto& buffer : FBlobBuffers)
        if (buffer->IsDirty() && BlobBelongsToField(*buffer, field))
          InsertTextWords(field, RecordNumber, id, BlobText(buffer->Buffer()), buffer->Size());
    }
  });
}

// Brings the keys from the old record image to the new one and tells whether a key changed. Both
// images are needed, for the texts and for the two record IDs. As with the other key methods, the
// text index stays selected afterwards.
bool TDataCursor::UpdateTextIndexKeys(const std::uint8_t* NewRecordBuffer,
                                      const std::uint8_t* OldRecordBuffer,
                                      std::int32_t RecordNumber) {
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(kTextIndexPos);
  if (definition.KeyFields[0] == 0) return false;
  InternalSetIndexPos(kTextIndexPos);
  const std::int32_t oldID = GetRecordID(OldRecordBuffer);
  const std::int32_t newID = GetRecordID(NewRecordBuffer);
  bool changed = false;
  ForEachTextField(definition, [&](std::uint16_t Number) {
    TFieldDefinition* found = GetFieldDefinitionByNumber(Number);
    const TFieldDefinition& field = CheckedField(found, FRecordSize);
    if (field.DataType == dtString) {
      const bool oldNull = IsNull(field, OldRecordBuffer);
      const bool newNull = IsNull(field, NewRecordBuffer);
      if (oldNull && newNull) return;
      std::int32_t oldLength = 0;
      std::int32_t newLength = 0;
      // A null value is treated as an empty text with length 0. Going from null to "sol" therefore
      // only adds keys, and going from "sol" to null only removes them.
      const char* oldText = oldNull ? "" : StringValue(field, OldRecordBuffer, oldLength);
      const char* newText = newNull ? "" : StringValue(field, NewRecordBuffer, newLength);
      if (UpdateTextWords(field, RecordNumber, oldID, newID, oldText, oldLength, newText,
                          newLength))
        changed = true;
    } else if (field.DataType == dtBlob) {
      bool dirty = false;
      for (const auto& buffer : FBlobBuffers) {
        if (!buffer->IsDirty() || !BlobBelongsToField(*buffer, field)) continue;
        dirty = true;
        // A dirty buffer keeps the earlier text beside the current one, so both sides of the
        // comparison come from it.
        if (UpdateTextWords(field, RecordNumber, oldID, newID, BlobText(buffer->OldBuffer()),
                            buffer->OldSize(), BlobText(buffer->Buffer()), buffer->Size()))
          changed = true;
      }
      // Nothing is left to do if a dirty buffer was handled above, if the ID is the same and the
      // existing keys still fit, or if the old memo was null and had no words.
      if (dirty || oldID == newID || IsNull(field, OldRecordBuffer)) return;
      // An unchanged memo of a record whose ID changed: its words move to
      // the new ID.
      const std::uint16_t position = FAlteringStructure ? Number : found->FieldPos;
      // OpenBlob takes a writable record and the old record is const, so the memo is opened
      // through a copy.
      std::vector<std::uint8_t> copy(OldRecordBuffer, OldRecordBuffer + FRecordSize);
      std::int32_t size = 0;
      OpenBlob(position, copy.data(), 1, false, true, size, true);
      try {
        const TBlobBuffer& buffer = OpenBlobBuffer(position, copy.data(), false);
        // The same text is passed as old and new. Because the record IDs differ here,
        // UpdateTextWords keeps no word: it deletes the keys under oldID and inserts them under
        // newID.
        if (UpdateTextWords(field, RecordNumber, oldID, newID, BlobText(buffer.Buffer()),
                            buffer.Size(), BlobText(buffer.Buffer()), buffer.Size()))
          changed = true;
      } catch (...) {
        // The opened memo has to be released on the error path as well as on the normal one below.
        FreeBlob(position, copy.data(), false, true);
        throw;
      }
      FreeBlob(position, copy.data(), false, true);
    }
  });
  return changed;
}

// Removes the keys of a record. The record number is not used, since the record ID inside the key
// identifies it.
void TDataCursor::DeleteTextIndexKeys(const std::uint8_t* RecordBuffer, std::int32_t) {
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(kTextIndexPos);
  if (definition.KeyFields[0] == 0) return;
  InternalSetIndexPos(kTextIndexPos);
  const std::int32_t id = GetRecordID(RecordBuffer);
  ForEachTextField(definition, [&](std::uint16_t Number) {
    const TFieldDefinition& field = CheckedField(GetFieldDefinitionByNumber(Number), FRecordSize);
    if (field.DataType == dtString) {
      if (IsNull(field, RecordBuffer)) return;
      std::int32_t length = 0;
      const char* text = StringValue(field, RecordBuffer, length);
      DeleteTextWords(field, id, text, length);
    } else if (field.DataType == dtBlob) {
      // The old contents are split, not the current ones, because the index was built from the old
      // text and pending edits have no keys yet.
      for (const auto& buffer : FBlobBuffers)
        if (buffer->IsDirty() && BlobBelongsToField(*buffer, field))
          DeleteTextWords(field, id, BlobText(buffer->OldBuffer()), buffer->OldSize());
    }
  });
}

// Indexes a record from what is stored, for building the index rather than following an edit.
// Field definitions and record size come from FDataTable, and memos are opened here instead of
// being taken from dirty buffers. RecordBuffer is not const because opening a memo works on it.
void TDataCursor::BuildTextIndexKeys(std::uint8_t* RecordBuffer, std::int32_t RecordNumber) {
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(kTextIndexPos);
  if (definition.KeyFields[0] == 0) return;
  InternalSetIndexPos(kTextIndexPos);
  const std::int32_t id = GetRecordID(RecordBuffer);
  const std::int32_t recordSize = FDataTable->RecordSize();
  ForEachTextField(definition, [&](std::uint16_t Number) {
    TFieldDefinition* found = FDataTable->GetFieldDefinitionByNumber(Number);
    const TFieldDefinition& field = CheckedField(found, recordSize);
    if (field.DataType == dtString) {
      if (IsNull(field, RecordBuffer)) return;
      std::int32_t length = 0;
      const char* text = StringValue(field, RecordBuffer, length);
      InsertTextWords(field, RecordNumber, id, text, length);
    } else if (field.DataType == dtBlob) {
      const std::uint16_t position = Number;
      std::int32_t size = 0;
      OpenBlob(position, RecordBuffer, 2, true, true, size, false);
      try {
        // A null memo yields no words, but it still passes through the FreeBlob below, which pairs
        // with the OpenBlob above.
        if (!IsNull(field, RecordBuffer)) {
          const TBlobBuffer& buffer = OpenBlobBuffer(position, RecordBuffer, true);
          InsertTextWords(field, RecordNumber, id, BlobText(buffer.Buffer()), buffer.Size());
        }
      } catch (...) {
        FreeBlob(position, RecordBuffer, true, true);
        throw;
      }
      FreeBlob(position, RecordBuffer, true, true);
    }
  });
}

// ---- word tests --------------------------------------------------------------------------------

bool TDataCursor::WordMatches(const TLocaleStringList& Values, const std::string& Word,
                              std::int32_t* Count) {
  // A trailing star asks for a prefix. "ca*" against casa, caballo and coche matches the first
  // two. Without Count the first match decides; with Count the loop goes on and sums the number
  // kept with each matching word, so the list must have been built with CountOccurrences.
  if (!Word.empty() && Word.back() == '*') {
    const std::string prefix = Word.substr(0, Word.size() - 1);
    bool any = false;
    for (std::int32_t i = 0; i < Values.Count(); ++i) {
      // The comparison is limited to the length of the prefix. A lone "*" leaves an empty prefix,
      // which matches whatever words there are and fails only on an empty list.
      if (!prefix.empty() &&
          LocaleCompareStr(FLocaleID, Values[i].c_str(), prefix.c_str(), true,
                           static_cast<std::uint16_t>(prefix.size())) != 0)
        continue;
      any = true;
      if (Count == nullptr) return true;
      *Count += static_cast<std::int32_t>(Values.Objects(i));
    }
    return any;
  }
  // A stop word has no key in the index, so it counts as found here; otherwise a search containing
  // one could never succeed. Count is left unchanged.
  if (TextStopWords().IndexOf(Word) >= 0) return true;
  const std::int32_t i = Values.IndexOf(Word);
  if (i < 0) return false;
  if (Count != nullptr) *Count += static_cast<std::int32_t>(Values.Objects(i));
  return true;
}

// True if all search words are found, so a search text without words is true for any value. The
// search text keeps its wildcards and is not filtered; the field value is filtered and split
// without wildcards.
bool TDataCursor::TextSearch(std::uint16_t, const std::string& FieldName, const char* SearchText,
                             std::int32_t SearchLength, const void* FieldValue,
                             std::int32_t ValueLength) {
  TLocaleStringList search;
  BuildWordList(FTableName, FieldName, true, false, search, SearchLength, SearchText);
  TLocaleStringList values;
  {
    TFilteredText filtered(FTableName, FieldName, static_cast<const char*>(FieldValue),
                           ValueLength);
    BuildWordList(FTableName, FieldName, false, false, values, filtered.Length(),
                  filtered.Text());
  }
  for (std::int32_t i = 0; i < search.Count(); ++i)
    if (!WordMatches(values, search[i], nullptr)) return false;
  return true;
}

// Adds up the occurrences of the search words. Unlike TextSearch it does not need all of them:
// "gato perro" against "gato" gives 1.
std::int32_t TDataCursor::TextOccurs(std::uint16_t, const std::string& FieldName,
                                     const char* SearchText, std::int32_t SearchLength,
                                     const void* FieldValue, std::int32_t ValueLength) {
  TLocaleStringList search;
  BuildWordList(FTableName, FieldName, true, false, search, SearchLength, SearchText);
  TLocaleStringList values;
  {
    TFilteredText filtered(FTableName, FieldName, static_cast<const char*>(FieldValue),
                           ValueLength);
    // Here occurrences are counted while splitting, which is where the numbers summed by
    // WordMatches come from.
    BuildWordList(FTableName, FieldName, false, true, values, filtered.Length(),
                  filtered.Text());
  }
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < search.Count(); ++i) {
    const std::string& word = search[i];
    // Stop words contribute nothing. A word ending in a star is a prefix and is not checked
    // against the stop-word list.
    if (word.empty() || word.back() != '*') {
      if (TextStopWords().IndexOf(word) >= 0) continue;
    }
    WordMatches(values, word, &total);
  }
  return total;
}

// ---- key byte helpers ----------------------------------------------------------------------------

std::uint8_t TDataCursor::KeyFieldDataTypeAt(std::uint16_t BytePos) const {
  if (FIndexPos == kTextIndexPos) {
    if (BytePos <= 3) return 12;
    if (BytePos <= 63) return 1;
    if (BytePos <= 67) return 6;
    return 0;
  }
  // In the other indexes a key field takes one byte more than its GetFieldKeySize. With sizes 4
  // and 20, bytes 0 to 4 belong to the first field and 5 to 25 to the second. A position at or
  // past FKeySize gives 0.
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < FKeyFieldCount && FKeyFieldDefinitions[i] != nullptr; ++i) {
    const std::int32_t bytes = 1 + GetFieldKeySize(*FKeyFieldDefinitions[i]);
    if (BytePos < offset + bytes) return BytePos < FKeySize ? FKeyFieldDefinitions[i]->DataType : 0;
    offset += bytes;
  }
  return 0;
}

bool TDataCursor::KeyFieldDescendingAt(std::uint16_t BytePos) const {
  if (FIndexPos == kTextIndexPos) return false;
  // The walk must step through the fields exactly as KeyFieldDataTypeAt does, or type and
  // direction would be reported for different fields.
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < FKeyFieldCount && FKeyFieldDefinitions[i] != nullptr; ++i) {
    const std::int32_t bytes = 1 + GetFieldKeySize(*FKeyFieldDefinitions[i]);
    if (BytePos < offset + bytes) return BytePos < FKeySize && FKeyDescendingFields[i];
    offset += bytes;
  }
  return false;
}

namespace {

// Used when the cursor has no character map: position and byte value are then the same. The table
// is built on the first call and shared afterwards.
const std::array<std::uint8_t, 256>& IdentityMap() {
  static const std::array<std::uint8_t, 256> map = [] {
    std::array<std::uint8_t, 256> m{};
    for (int i = 0; i < 256; ++i) m[i] = static_cast<std::uint8_t>(i);
    return m;
  }();
  return map;
}

}  // namespace

// Finds the position of a byte in the character map by searching it from the start. With the
// identity map the position of 'A' is 65. A byte that is not in the map gives 0, the same as the
// first entry.
std::int32_t TDataCursor::LocaleCharIndex(char C) const {
  const auto& map = FCharMap != nullptr ? *FCharMap : IdentityMap();
  for (std::int32_t i = 0; i < 256; ++i)
    if (map[i] == static_cast<std::uint8_t>(C)) return i;
  return 0;
}

bool TDataCursor::IsLowestLocaleChar(char C) const {
  const auto& map = FCharMap != nullptr ? *FCharMap : IdentityMap();
  // Equality is decided by the locale, so a character that collates like the first entry also
  // counts as lowest, even if its byte differs.
  return LocaleCompareChar(FLocaleID, C, static_cast<char>(map[0])) == 0;
}

bool TDataCursor::IsHighestLocaleChar(char C) const {
  const auto& map = FCharMap != nullptr ? *FCharMap : IdentityMap();
  return LocaleCompareChar(FLocaleID, C, static_cast<char>(map[255])) == 0;
}

// Steps down from C and skips characters that collate the same as C. If positions 10 and 11
// collate alike and C is at 11, the result comes from position 9 or lower. From position 0 there
// is nothing lower, and the clamp returns the first entry, so the result need not sort before C.
char TDataCursor::PriorLocaleChar(char C) const {
  const auto& map = FCharMap != nullptr ? *FCharMap : IdentityMap();
  std::int32_t i = LocaleCharIndex(C) - 1;
  for (; i > 0; --i)
    if (LocaleCompareChar(FLocaleID, static_cast<char>(map[i]), C) != 0) break;
  return static_cast<char>(map[std::max(i, 0)]);
}

// Mirrors PriorLocaleChar upwards. The loop ends at 255 without comparing, so for a character at
// the top the last entry is returned and need not sort after C.
char TDataCursor::NextLocaleChar(char C) const {
  const auto& map = FCharMap != nullptr ? *FCharMap : IdentityMap();
  std::int32_t i = LocaleCharIndex(C) + 1;
  for (; i < 255; ++i)
    if (LocaleCompareChar(FLocaleID, static_cast<char>(map[i]), C) != 0) break;
  return static_cast<char>(map[std::min(i, 255)]);
}

}  // namespace tarvel
