#pragma once
// Test helpers for table cursors: the definitions of a table with one field
// of every type and three indexes, its creation through a cursor, and
// records written straight through a cursor's record access.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"

namespace tarvel::testutil {

// Field positions of the every-type table.
enum TEveryTypeField : std::uint16_t {
  fName = 1, fCode, fWide, fGuid, fBorn, fNotes, fActive, fSmall, fNumber, fCounter, fRatio,
  fPrice, fAmount, fRaw, fAt, fStamp, fCount, fBlob, fVar, fBig,
  kEveryTypeFieldCount = fBig
};

// Fields numbered 1..20 in the order above, not yet laid out.
std::vector<TFieldDefinition> EveryTypeFields();
// Primary index on Number (unique), "ByName" on Name, "ByBorn" on Born.
TIndexDefinitions EveryTypeIndexes();

// Creates Name through a closed, exclusive cursor of Directory (closed
// again afterwards). Password empty: not encrypted.
void CreateEveryTypeTable(TDataDirectory& Directory, const std::string& Name,
                          const std::string& Password = {}, const std::string& Description = "every type",
                          std::int32_t IndexPageSize = 4096, std::int32_t BlobBlockSize = 512);

// Appends a record through Cursor's record access: a free record, status
// 0, a new record ID, Fill(record buffer) to put the fields, counted and
// flushed under the table's write lock. Answers the record number.
template <typename FillFields>
std::int32_t WriteRecord(TDataCursor& Cursor, FillFields Fill) {
  Cursor.WriteLockTable();
  TRecord* record = nullptr;
  Cursor.GetFreeRecord(record);
  const std::int32_t number = record->Number();
  std::uint8_t* buffer = record->Buffer();
  std::fill(buffer, buffer + record->Size(), std::uint8_t{0});
  TDataCursor::PutRecordStatus(kRecordInUse, buffer);
  TDataCursor::PutRecordNo(number, buffer);
  TDataCursor::PutRecordID(Cursor.NextRecordID(), buffer);
  Fill(buffer);
  record->SetIsDirty(true);
  Cursor.PutRecord(record);
  Cursor.IncRecordCount();
  Cursor.FlushBuffers(true, false, false, false, false);
  Cursor.WriteUnlockTable();
  return number;
}

// Names of the files in a native folder, sorted.
std::vector<std::string> FolderFiles(const std::string& NativeFolder);

}  // namespace tarvel::testutil
