/*
 * Builds a small BLOB table in its own folder and moves records and BLOB bytes in and out of it
 * through cursors. The constructor creates the table once, and each Open call then gives a
 * separate cursor on it. The record helpers share a caller-owned buffer of RecordSize bytes, and
 * BLOB changes go through that buffer before the record is appended or modified.
 */
#include "engine/cursor/DataCursorBlobs_testutil.h"

#include <cstring>

#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel::testutil {

TBlobTable::TBlobTable(const TBlobTableShape& Shape) : FSession(FFolder) {
  // Added before the table is created with the same password.
  if (Shape.Encrypted) FSession.Session().AddPassword("secreto");
  std::vector<TFieldDefinition> fields = {
      MakeField(bfId, "Id", dtInteger), MakeField(bfName, "Name", dtString, stNone, 40),
      MakeField(bfNotes, "Notes", dtBlob, stMemo), MakeField(bfPicture, "Picture", dtBlob, stGraphic)};
  // Field numbers start at 1 but the vector at 0, so bfNotes (3) is element 2.
  fields[bfNotes - 1].Compression = Shape.Compression;
  TIndexDefinitions indexes{};
  // The key fields at the text position name the columns to be text-indexed.
  indexes[kTextIndexPos].KeyFields[0] = bfName;
  indexes[kTextIndexPos].KeyFields[1] = bfNotes;
  TDataCursor maker(&FSession.Directory(), false);
  maker.SetTableName("Blobs");
  maker.SetExclusive(true);
  maker.CreateTable(Shape.LocaleID, 1, 0, Shape.Encrypted, Shape.Encrypted ? "secreto" : "", "blobs",
                    1024, Shape.BlockSize, 0, TTextIndexParams{}, false,
                    static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(),
                    false);
}

std::unique_ptr<TDataCursor> TBlobTable::Open() {
  auto cursor = std::make_unique<TDataCursor>(&FSession.Directory(), false);
  cursor->SetTableName("Blobs");
  cursor->OpenCursor(false, false);
  UseIndex(*cursor, 0);
  return cursor;
}

// Leaves the BLOB open: the caller still has to append or modify the record, as AppendBlobRecord
// does.
void SetBlob(TDataCursor& Cursor, std::uint8_t* Record, std::uint16_t Field, const TBytes& Bytes) {
  std::int32_t size = 0;
  Cursor.OpenBlob(Field, Record, 2, false, true, size, false);
  Cursor.TruncateBlob(Field, Record, 0, false);
  Cursor.PutBlob(Field, Record, 0, Bytes.data(), static_cast<std::int32_t>(Bytes.size()), false);
}

TBytes GetBlobBytes(TDataCursor& Cursor, std::uint8_t* Record, std::uint16_t Field) {
  std::int32_t size = 0;
  Cursor.OpenBlob(Field, Record, 1, false, true, size, false);
  // The size reported by OpenBlob sets the buffer; the count actually read trims it below.
  TBytes bytes(static_cast<std::size_t>(size));
  std::int32_t actual = 0;
  Cursor.GetBlob(Field, Record, 0, bytes.data(), size, actual, false);
  Cursor.FreeBlob(Field, Record, false, true);
  bytes.resize(static_cast<std::size_t>(actual));
  return bytes;
}

void AppendBlobRecord(TDataCursor& Cursor, std::int32_t Id, const std::string& Name,
                      const TBytes& Notes) {
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  Cursor.PutField(bfId, record.data(), &Id, false, false);
  Cursor.PutField(bfName, record.data(), Name.empty() ? nullptr : Name.c_str(), false, false);
  // With empty Notes the memo stays as InitRecord left it.
  if (!Notes.empty()) SetBlob(Cursor, record.data(), bfNotes, Notes);
  Cursor.AppendRecord(record.data(), true, true, false, false, false);
}

// A linear walk in the cursor's current order, so Record may hold another record's bytes when the
// result is false.
bool FindById(TDataCursor& Cursor, std::int32_t Id, std::uint8_t* Record) {
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Record) == 0)
    if (IdOf(Cursor, Record) == Id) return true;
  return false;
}

std::int32_t IdOf(TDataCursor& Cursor, const std::uint8_t* Record) {
  std::int32_t id = 0;
  bool blank = false;
  Cursor.GetField(bfId, Record, &id, blank);
  return id;
}

// Reads the field's raw value without opening the BLOB.
std::int32_t BlobFieldValue(TDataCursor& Cursor, const std::uint8_t* Record, std::uint16_t Field) {
  std::int32_t value = 0;
  bool blank = false;
  Cursor.GetField(Field, Record, &value, blank);
  return value;
}

// Copies the bytes without a terminator: "abc" gives 3.
TBytes Text(const std::string& S) { return TBytes(S.begin(), S.end()); }

}  // namespace tarvel::testutil
