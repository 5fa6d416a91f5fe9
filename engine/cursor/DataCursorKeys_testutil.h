#pragma once
// Test helpers for cursors: a table with a name and a value field and a
// secondary index on the name, and record helpers over it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel::testutil {

// "Name" (string of 20) and "Value" (integer); the automatic primary index
// and the secondary index "ByName" on Name at position 1; 1,024-byte pages.
struct TKeyTableShape {
  std::uint8_t Compression = icNone;
  bool Descending = false;
  bool Unique = false;
  bool CaseInsensitive = false;
  std::int32_t LocaleID = 0;
  // A second secondary index "ByValue" (unique, on Value) at position 2.
  bool ValueIndex = false;
};
TCreateTableParams KeyTableParams(const TKeyTableShape& KeyTable);

// One record of a key table: its name and its value.
struct TNameValue {
  std::string Name;
  std::int32_t Value = 0;
};
// Creates table Name of that shape in Session's folder and appends Rows, in
// order, through an exclusive cursor.
void MakeKeyTable(TSessionOnFolder& Session, const std::string& Name, const TKeyTableShape& Shape,
                  const std::vector<TNameValue>& Rows);

// Makes index position IndexPos current and places the cursor before the
// first record.
void UseIndex(TDataCursor& Cursor, std::uint8_t IndexPos);
// Appends a record with Name and Value (a NULL name when Name is null).
void AppendNameValue(TDataCursor& Cursor, const std::string& Name, std::int32_t Value);
std::string NameOf(TDataCursor& Cursor, const std::uint8_t* RecordBuffer);
std::int32_t ValueOf(TDataCursor& Cursor, const std::uint8_t* RecordBuffer);
void SetValue(TDataCursor& Cursor, std::uint8_t* RecordBuffer, std::int32_t Value);
// The key of the current index for a record holding Name (record ID 0).
void NameKey(TDataCursor& Cursor, const std::string& Name, std::uint8_t* Key);

// The refusals that concurrent editing may answer: the record was changed
// or deleted by another process, or a lock could not be had in time.
bool IsConcurrencyRefusal(TEngineErrorCode Code);

}  // namespace tarvel::testutil
