#pragma once
// Routines on field definitions: stored sizes, key sizes, field values as
// key bytes, and the check of default, minimum and maximum texts.
//
// Sizes by data type (DataSize of a field definition; GetDefaultDataSize is
// the value size of a type when no definition exists):
//
//   type                      SetFieldDataSize          GetDefaultDataSize
//   1 string                  Length + 1                513
//     sub type 32 (wide)      2 x Length + 1            256
//     sub type 50 (GUID)      Length + 1                39
//   2 date, 6 integer, 10 time  4                       4
//   3 BLOB                    8                         513
//   7 float, 11 timestamp,    8                         8
//     18 largeint
//   4 boolean, 5 smallint,    2                         2
//     12 word
//   8 BCD                     34                        34
//   9 bytes, 15 varbytes      Length                    513
//   any other type            Length                    0
//
// All routines are stateless and thread-safe.

#include <cstdint>
#include <string>

#include "engine/base/FieldDefinition.h"

namespace tarvel {

void SetFieldDataSize(TFieldDefinition& FieldDefinition);
void SetFieldDataDecimals(TFieldDefinition& FieldDefinition);
std::int32_t GetDefaultDataSize(std::uint8_t DataType, std::uint8_t SubType);

// Bytes of the field inside an index key: 8 for BCD, else DataSize.
std::int32_t GetFieldKeySize(const TFieldDefinition& FieldDefinition);

// Writes the field's value (the DataSize bytes at Value) as key bytes at
// KeyBuffer + 1; the byte at KeyBuffer is the key's not-null byte, written by
// the caller. Strings are copied up to and including their terminator, but
// never more than the field's DataSize bytes (a longer text, such as a
// search constant, is cut to the key slot without terminator); with
// CaseInsensitive the copy is upper-cased under LocaleID. The rest of a
// string's slot is left as the caller prepared it. Other types use the
// encoders of KeyEncoding.h; a BCD value becomes the 8-byte key of its
// currency value (a damaged BCD raises 8962 TARVEL_FILECORRUPT).
// REQUIRES: KeyBuffer has 1 + GetFieldKeySize bytes; Value has DataSize
// readable bytes, or for strings a terminated text.
void FieldToKey(const TFieldDefinition& FieldDefinition, const void* Value, void* KeyBuffer,
                std::int32_t LocaleID, bool CaseInsensitive);

// Whether a default, minimum or maximum text suits a data type: always for
// strings, bytes and varbytes and for an empty text; never for a BLOB;
// otherwise the text must read as a value of the type (ANSI forms for dates,
// times, timestamps, floats and currency; "CURRENT_DATE", "CURRENT_TIME" and
// "CURRENT_TIMESTAMP" in any case where they fit; integers in the type's
// range). Types without a rule accept any text.
bool IsValidDefaultValue(const std::string& Text, std::uint8_t DataType);

}  // namespace tarvel
