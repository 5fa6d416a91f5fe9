#pragma once
// Data type codes and sub types of table fields, as stored in field
// definitions (byte 164 and 165 of a 768-byte field definition).
// Embedded in the on-disk data structures: do not change.

#include <cstdint>

namespace tarvel {

enum TDataTypeCode : std::uint8_t {
  dtUnknown = 0,
  dtString = 1,      // VARCHAR(n), CHAR(n), WIDECHAR(n), GUID
  dtDate = 2,        // 32-bit day number, 1 January of year 1 = day 1
  dtBlob = 3,        // BLOB, MEMO, GRAPHIC
  dtBoolean = 4,     // 16-bit word 0 or 1
  dtSmallInt = 5,    // 16-bit signed
  dtInteger = 6,     // 32-bit signed, AUTOINC
  dtFloat = 7,       // double, MONEY
  dtBCD = 8,         // 34-byte BCD record, DECIMAL(0,n)
  dtBytes = 9,       // BYTES(n), record hash
  dtTime = 10,       // 32-bit milliseconds since midnight
  dtTimeStamp = 11,  // double: date x 86,400,000 + time
  dtWord = 12,       // 16-bit unsigned
  dtVarBytes = 15,   // VARBYTES(n)
  dtLargeInt = 18,   // 64-bit signed
};

enum TDataSubTypeCode : std::uint8_t {
  stNone = 0,
  stMoney = 21,       // dtFloat
  stMemo = 22,        // dtBlob
  stGraphic = 26,     // dtBlob
  stAutoInc = 29,     // dtInteger
  stFixedChar = 31,   // dtString, trailing blanks kept
  stWideChar = 32,    // dtString, two bytes a character
  stGUID = 50,        // dtString
  stRecordHash = 100, // dtBytes
};

}  // namespace tarvel
