#pragma once
// TFieldDefinition: the 768-byte definition of one table field.
//
// The same layout serves in memory and on disk (the data file keeps
// FieldCount of them from offset 512). Only the members marked "stored" are
// written; the other bytes of the 768 are written as zero. All integers are
// little-endian. Embedded in the on-disk data structures: do not change.
//
//   Offset Width Member               Stored  Meaning
//   0      2     FieldNum             yes     1-based; system fields 65535 (-1), 65534 (-2)
//   2      61    FieldName            yes     length byte + up to 60 characters
//   63     101   Description          yes     length byte + up to 100 characters
//   164    1     DataType             yes     TDataTypeCode
//   165    1     SubType              yes     TDataSubTypeCode
//   166    2     Length               yes     declared length (strings, bytes)
//   168    1     Decimals             yes     declared decimals (BCD)
//   169    2     DataSize             yes     bytes of the stored value
//   171    1     DataDecimals         yes     decimals of the stored value
//   172    2     Offset               yes     position of the field's flag byte in a record
//   174    1     Required             yes     Boolean
//   175    1     CharCase             yes     0 unchanged, 1 lower, 2 upper
//   176    101   Minimum              yes     text, length byte + up to 100 characters
//   277    101   Maximum              yes     text
//   378    101   Default              yes     text (an expression)
//   479    1     Compression          yes     BLOB compression level, 0 none
//   480    1     ExpressionField      no      computed field, takes no room in records
//   481    4     ExpressionTokens     no      run-time handle of the parsed expression
//   485    1     Hidden               yes     Boolean
//   486    101   FieldOrigin          no      query result: table "." field
//   587    2     OriginFieldNum       no
//   589    2     FieldPos             no      position in the table, set by look-ups
//   591    101   FieldDatabaseOrigin  no
//   692    76    EmptySpace           no      reserved

#include <cstddef>
#include <cstdint>

namespace tarvel {

#pragma pack(push, 1)
struct TFieldDefinition {
  std::uint16_t FieldNum;
  std::uint8_t FieldName[61];
  std::uint8_t Description[101];
  std::uint8_t DataType;
  std::uint8_t SubType;
  std::uint16_t Length;
  std::uint8_t Decimals;
  std::uint16_t DataSize;
  std::uint8_t DataDecimals;
  std::uint16_t Offset;
  std::uint8_t Required;
  std::uint8_t CharCase;
  std::uint8_t Minimum[101];
  std::uint8_t Maximum[101];
  std::uint8_t Default[101];
  std::uint8_t Compression;
  std::uint8_t ExpressionField;
  // Run-time only: a 32-bit handle of the parsed expression, never a pointer.
  std::uint32_t ExpressionTokens;
  std::uint8_t Hidden;
  std::uint8_t FieldOrigin[101];
  std::uint16_t OriginFieldNum;
  std::uint16_t FieldPos;
  std::uint8_t FieldDatabaseOrigin[101];
  std::uint8_t EmptySpace[76];
};
#pragma pack(pop)

static_assert(sizeof(TFieldDefinition) == 768);
static_assert(offsetof(TFieldDefinition, DataType) == 164);
static_assert(offsetof(TFieldDefinition, DataSize) == 169);
static_assert(offsetof(TFieldDefinition, Offset) == 172);
static_assert(offsetof(TFieldDefinition, Default) == 378);
static_assert(offsetof(TFieldDefinition, ExpressionTokens) == 481);
static_assert(offsetof(TFieldDefinition, Hidden) == 485);
static_assert(offsetof(TFieldDefinition, FieldPos) == 589);
static_assert(offsetof(TFieldDefinition, EmptySpace) == 692);

}  // namespace tarvel
