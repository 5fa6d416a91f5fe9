#pragma once
// Test helpers for BLOB and full-text work: a table with an integer, a
// text-indexed string, a text-indexed memo and a picture BLOB, cursors on
// it, and record steps that write and read the BLOBs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel::testutil {

enum TBlobTableField : std::uint16_t { bfId = 1, bfName, bfNotes, bfPicture };

struct TBlobTableShape {
  // Compression level of the memo (the picture is never compressed).
  std::uint8_t Compression = 0;
  bool Encrypted = false;
  std::int32_t BlockSize = 512;
  std::int32_t LocaleID = 0;
};

// A folder and a session holding the table "Blobs" (its password added
// to the session when encrypted).
class TBlobTable {
 public:
  explicit TBlobTable(const TBlobTableShape& Shape);
  // An open, shared cursor on the table, in primary-index order before the
  // first record.
  std::unique_ptr<TDataCursor> Open();
  TSessionOnFolder& Session() { return FSession; }

 private:
  TTableFolder FFolder;
  TSessionOnFolder FSession;
};

using TBytes = std::vector<std::uint8_t>;

// Opens the BLOB field of Record for writing as an engine BLOB, replaces its
// content by Bytes (truncating first).
void SetBlob(TDataCursor& Cursor, std::uint8_t* Record, std::uint16_t Field, const TBytes& Bytes);
// The whole BLOB of the field of Record (opened for reading, freed again).
TBytes GetBlobBytes(TDataCursor& Cursor, std::uint8_t* Record, std::uint16_t Field);
// Appends a record with Id, Name (null when empty) and the memo's bytes.
void AppendBlobRecord(TDataCursor& Cursor, std::int32_t Id, const std::string& Name,
                      const TBytes& Notes);
// Positions on the record with Id (walking the primary index) and copies it
// into Record; false when there is none.
bool FindById(TDataCursor& Cursor, std::int32_t Id, std::uint8_t* Record);
std::int32_t IdOf(TDataCursor& Cursor, const std::uint8_t* Record);
// The 4-byte value of a BLOB field (block number or negated handle).
std::int32_t BlobFieldValue(TDataCursor& Cursor, const std::uint8_t* Record, std::uint16_t Field);
TBytes Text(const std::string& S);

}  // namespace tarvel::testutil
