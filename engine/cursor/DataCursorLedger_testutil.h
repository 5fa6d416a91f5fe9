#pragma once
// Test helpers for moving records in and out of tables: "ledger" tables
// with one field of every stored data type but BLOBs (optionally a memo at
// the end and a hidden field), records put by typed values, and a row
// snapshot that compares records exactly (NULL or the stored bytes).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"

namespace tarvel::testutil {

enum TLedgerField : std::uint16_t {
  lName = 1, lCode, lGuid, lBorn, lActive, lSmall, lNumber, lCounter, lRatio, lPrice, lAmount,
  lRaw, lAt, lStamp, lCount, lVar, lBig,
  kLedgerFieldCount = lBig
};

struct TLedgerShape {
  // A field "Secret" (integer, hidden) after the others.
  bool Hidden = false;
  // A memo "Notes" after the others.
  bool Memo = false;
};

// Primary index on Number (unique), "ByName" on Name.
void CreateLedgerTable(TDataDirectory& Directory, const std::string& Name,
                       const TLedgerShape& Shape = {});

// One record's values; an empty optional text leaves the field NULL.
struct TLedgerRow {
  const char* Name = nullptr;
  const char* Code = nullptr;
  const char* Guid = nullptr;
  std::int32_t BornYear = 0;  // 0: NULL
  std::int32_t BornMonth = 1;
  std::int32_t BornDay = 1;
  int Active = -1;  // -1: NULL
  bool HasSmall = false;
  std::int16_t Small = 0;
  std::int32_t Number = 0;  // always set
  bool HasCounter = false;
  std::int32_t Counter = 0;
  bool HasRatio = false;
  double Ratio = 0;
  bool HasPrice = false;
  double Price = 0;
  bool HasAmount = false;
  Currency Amount = 0;  // x 10,000
  const char* Raw = nullptr;  // up to 8 bytes of text
  std::int32_t AtMSecs = -1;  // -1: NULL
  bool HasStamp = false;
  std::int32_t StampYear = 2000, StampMonth = 1, StampDay = 1;
  std::int32_t StampMSecs = 0;
  bool HasCount = false;
  std::uint16_t Count = 0;
  const char* Var = nullptr;
  bool HasBig = false;
  std::int64_t Big = 0;
};

// Three rows: one with every field set (Spanish text with quotes and
// delimiters in it), one with only Number set, one with edge values.
std::vector<TLedgerRow> LedgerSamples();

// Fills a cleared record buffer of Cursor (a ledger table) with Row.
void PutLedgerRow(TDataCursor& Cursor, std::uint8_t* Record, const TLedgerRow& Row);
// Appends Row through AppendRecord.
void AppendLedgerRow(TDataCursor& Cursor, const TLedgerRow& Row);

// A record as texts, one per field of the cursor: "-" for NULL, else the
// stored bytes in hex (strings up to their end).
std::vector<std::string> RowOf(TDataCursor& Cursor, const std::uint8_t* Record);
// Every record of the cursor's current view, in order.
std::vector<std::vector<std::string>> RowsOf(TDataCursor& Cursor);
// The integer field Number of a record.
std::int32_t NumberOf(TDataCursor& Cursor, const std::uint8_t* Record);

}  // namespace tarvel::testutil
