/*
 * Creates small name and value tables whose index properties the caller chooses, and gives short
 * ways to fill them, switch index, read fields and build search keys. MakeKeyTable turns a shape
 * into definitions through KeyTableParams, then fills the table through a cursor of its own that
 * ends with the call; the other helpers work on a cursor the caller has open.
 */
#include "engine/cursor/DataCursorKeys_testutil.h"

#include <vector>

#include "engine/files/DataFile.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel::testutil {

TCreateTableParams KeyTableParams(const TKeyTableShape& KeyTable) {
  TCreateTableParams params;
  params.LocaleID = KeyTable.LocaleID;
  params.FieldDefinitions.push_back(MakeField(1, "Name", dtString, 0, 20));
  params.FieldDefinitions.push_back(MakeField(2, "Value", dtInteger));
  LayoutFields(params.FieldDefinitions);
  TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = kKeyFieldRecordID;
  primary.KeySize = kAutoPrimaryKeySize;
  primary.KeyUnique = 1;
  TIndexDefinition& byName = params.IndexDefinitions[1];
  SetShortString(byName.IndexName, kMaxIndexNameLength, "ByName");
  byName.KeyFieldCount = 1;
  byName.KeyFields[0] = 1;
  byName.KeyDescending = KeyTable.Descending ? 1 : 0;
  // CompareKeys takes the direction from this per-field flag, not from KeyDescending, so both are
  // set together.
  byName.KeyDescendingFields[0] = KeyTable.Descending ? 1 : 0;
  byName.KeyUnique = KeyTable.Unique ? 1 : 0;
  byName.KeyCaseInsensitive = KeyTable.CaseInsensitive ? 1 : 0;
  byName.KeyCompressionType = KeyTable.Compression;
  // Name takes 22 bytes with its not-null flag. A non-unique key adds 4 for the record ID, giving
  // 26; GetKeyValues raises TARVEL_INDEXCORRUPT if the size is too small for these parts.
  byName.KeySize = static_cast<std::uint16_t>(21 + 1 + (KeyTable.Unique ? 0 : 4));
  params.IndexCount = 1;
  if (KeyTable.ValueIndex) {
    TIndexDefinition& byValue = params.IndexDefinitions[2];
    SetShortString(byValue.IndexName, kMaxIndexNameLength, "ByValue");
    byValue.KeyFieldCount = 1;
    byValue.KeyFields[0] = 2;
    byValue.KeyUnique = 1;
    // One flag byte and a 4-byte integer; the index is unique, so no record ID follows.
    byValue.KeySize = 5;
    params.IndexCount = 2;
  }
  TIndexDefinition& text = params.IndexDefinitions[kTextIndexPos];
  SetShortString(text.IndexName, kMaxFieldNameLength, kTextIndexName);
  text.KeySize = kTextIndexKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = 1;
  params.IndexPageSize = 1024;
  params.Description = "keys";
  return params;
}

void MakeKeyTable(TSessionOnFolder& Session, const std::string& Name, const TKeyTableShape& Shape,
                  const std::vector<TNameValue>& Rows) {
  Session.Close(Session.Create(Name, KeyTableParams(Shape)));
  TDataCursor cursor(&Session.Directory(), false);
  cursor.SetTableName(Name);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  for (const TNameValue& row : Rows) AppendNameValue(cursor, row.Name, row.Value);
}

// The steps of the cursor's index-position switch: the filters-in-effect
// flag follows the position (physical order counts as a filter) and the
// range and filter bitmaps are rebuilt for it, so that physical order walks
// the records in use.
void UseIndex(TDataCursor& Cursor, std::uint8_t IndexPos) {
  Cursor.CheckForChanges();
  Cursor.InternalSetIndexPos(IndexPos);
  // InternalSetIndexPos can only turn the flag on, for kNoIndexPos, so going back to a real index
  // needs this call to work it out again.
  Cursor.UpdateFiltersInEffect();
  Cursor.RefreshRangeAndFilters();
  Cursor.ReadUnlockTable();
  Cursor.SetToBegin();
}

// An empty Name is passed as a pointer to an empty string, not as the null pointer PutItem uses
// for NULL.
void AppendNameValue(TDataCursor& Cursor, const std::string& Name, std::int32_t Value) {
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.InitRecord(buffer.data());
  Cursor.PutField(1, buffer.data(), Name.c_str(), false, false);
  Cursor.PutField(2, buffer.data(), &Value, false, false);
  Cursor.AppendRecord(buffer.data(), true, true, false, false, false);
}

// A NULL name and an empty one both come back as an empty string.
std::string NameOf(TDataCursor& Cursor, const std::uint8_t* RecordBuffer) {
  char name[64] = {};
  bool blank = false;
  Cursor.GetField(1, RecordBuffer, name, blank);
  return blank ? std::string() : std::string(name);
}

std::int32_t ValueOf(TDataCursor& Cursor, const std::uint8_t* RecordBuffer) {
  std::int32_t value = 0;
  bool blank = false;
  Cursor.GetField(2, RecordBuffer, &value, blank);
  return value;
}

// Changes the buffer alone; the caller still has to store the record.
void SetValue(TDataCursor& Cursor, std::uint8_t* RecordBuffer, std::int32_t Value) {
  Cursor.PutField(2, RecordBuffer, &Value, false, false);
}

// Builds the key through a scratch record, so it follows the cursor's current index, including
// upper-casing. Key must have room for KeySize bytes. In a non-unique index the last 4 bytes come
// from the scratch record's ID, not from a stored row, so a search by name should compare only the
// bytes before them.
void NameKey(TDataCursor& Cursor, const std::string& Name, std::uint8_t* Key) {
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.InitRecord(buffer.data());
  Cursor.PutField(1, buffer.data(), Name.c_str(), false, false);
  Cursor.GetKeyValues(buffer.data(), Key);
}

// Codes not listed count as real failures, so a new lock error has to be added here to be
// accepted.
bool IsConcurrencyRefusal(TEngineErrorCode Code) {
  switch (Code) {
    case TARVEL_KEYORRECDELETED:
    case TARVEL_RECLOCKFAILED:
    case TARVEL_LOCKED:
    case TARVEL_READLOCK:
    case TARVEL_WRITELOCK:
    case TARVEL_TRANSLOCK:
    case TARVEL_LOCKREADLOCK:
    case TARVEL_LOCKWRITELOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace tarvel::testutil
