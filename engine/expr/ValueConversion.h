#pragma once
// Conversion of values between the engine's data types.
//
// Values have the representation of a field value in a record buffer:
//   1 string     zero-terminated text, the size counting the zero
//   2 date       32-bit day number (1 January of year 1 is day 1)
//   3 BLOB       raw bytes (a memo zero-terminated)
//   4 boolean    16-bit word 0 or 1
//   5 / 6 / 18   16-, 32-, 64-bit signed integers
//   7 float      IEEE double
//   8 BCD        34-byte BCD record, converted through Currency
//   9 / 15       bytes, variable bytes (raw)
//   10 time      32-bit milliseconds since midnight
//   11 timestamp IEEE double of milliseconds: day x 86,400,000 + time
//   12 word      16-bit unsigned
// All numbers are little-endian. Text forms of dates, times, timestamps,
// booleans and floats are the engine's fixed ANSI forms ("yyyy-mm-dd",
// 24-hour "hh:mm[:ss[.zzz]]", "True"/"False", "." as decimal separator).
//
// ConvertDataValue is the one conversion routine behind CAST, the
// expression functions that assign a value to a token of another type,
// table alteration, text import, the SQL engine's result columns and the
// components. CoerceNumericValue is the saturating form used by the
// folding of filter expressions.
//
// Every routine here is stateless and may be used by several threads at
// once on distinct buffers.

#include <cstdint>
#include <stdexcept>

#include "engine/base/EngineTypes.h"

namespace tarvel {

class TExpToken;

// Size of the work area AssignTokenValue converts in: the longest value it
// converts through ConvertDataValue.
constexpr std::int32_t kConvertWorkAreaSize = 513;

// Reads a value of SrcType (SrcSize bytes) from Buffer and writes it back
// into Buffer as DestType (DestSize bytes). True when converted; false when
// the pair of types is not convertible or the value does not convert (a
// text that does not read, a float beyond the 64-bit range or not a
// number, a number beyond the currency range, a date or time out of the
// calendar). An integer target narrower than the value keeps its low bits
// (texts are read as 32-bit integers first for the 16- and 32-bit
// targets); CAST's range rule is CastTokenValue's. After false the
// buffer's content is undefined. Never raises.
// Text results are zero-terminated and cut to DestSize - 1 characters;
// texts are read up to their first zero byte within SrcSize.
// REQUIRES: Buffer holds at least max(SrcSize, DestSize) bytes, and at
// least the width of DestType for the fixed-width types (34 for BCD).
bool ConvertDataValue(std::uint8_t SrcType, std::uint16_t SrcSize, std::uint8_t SrcDecimals,
                      std::uint8_t DestType, std::uint16_t DestSize,
                      std::uint8_t DestDecimals, void* Buffer);

// Gives Target the value of Source in Target's data type, sub type, size
// and decimals. A NULL source, or a value that does not convert, makes
// Target NULL with a zero-filled value. Does not clear Target's FIsNull on
// success (the evaluator clears it when it starts the function token).
// Strings longer than the work area are cut to it. Never raises.
void AssignTokenValue(TExpToken& Target, const TExpToken& Source);

// CAST: AssignTokenValue, except that a number (an integer, a float or BCD
// truncated, a text read as a whole number) beyond the range of an integer
// target makes Target NULL with a zero-filled value instead of keeping its
// low bits: CAST(70000 AS SMALLINT) is NULL. Never raises.
void CastTokenValue(TExpToken& Target, const TExpToken& Source);

// Saturating conversion of numeric, boolean, date and timestamp values:
// Overflow tells that the value was cut to the target's range. Pairs
// outside its table write nothing. Raises the floating-point
// invalid-operation error (EInvalidOp) for a float beyond the 64-bit
// integer range (integer targets), a float or integer beyond the currency
// range (BCD target), and a float that is not a number.
// REQUIRES: DestValue holds the target type's width (34 for BCD).
void CoerceNumericValue(std::uint8_t SrcType, const void* SrcValue, std::uint8_t DestType,
                        bool& Overflow, void* DestValue);

// The value as a float: integers exactly, floats as they are, BCD as
// currency / 10,000; 0 for any other type.
double ValueToFloat(std::uint8_t DataType, const void* Value);
// The value as a 32-bit integer: 16-bit values widened, 32-bit unchanged,
// the low 32 bits of a 64-bit value; 0 for any other type.
std::int32_t ValueToInteger(std::uint8_t DataType, const void* Value);
// Writes V's low bits as integer type Type holds them (16-bit signed or
// unsigned, 32-bit, or 64-bit for any other type).
void StoreInteger(std::uint8_t Type, void* P, std::int64_t V);
// -1, 0 or 1 by the sign.
std::int32_t IntSign(std::int32_t Value);

// For DataType 7 and 8: reads the zero-terminated text in Buffer as a
// number whose decimal separator is Separator and writes the float
// (8 bytes) or the BCD with Decimals (34 bytes) into Buffer; false, and the
// value 0, when the text is no number. Other types: true, Buffer untouched.
// REQUIRES: Buffer holds a zero-terminated text and at least 34 bytes.
bool StrToValueWithSeparator(void* Buffer, std::uint8_t DataType, std::uint8_t Decimals,
                             char Separator);
// For DataType 7 and 8: replaces the value in Buffer by its zero-terminated
// text in the general format with Separator as decimal separator; false
// when formatting fails. Other types: true, Buffer untouched.
// REQUIRES: Buffer holds at least kValueTextSize bytes.
constexpr int kValueTextSize = 64;
bool ValueToStrWithSeparator(void* Buffer, std::uint8_t DataType, char Separator);

// The decimal separator of the user's number format (BCD values as text):
// that of the process's format settings.
char OSDecimalSeparator();

// The platform's floating-point invalid-operation error, raised by
// CoerceNumericValue. Callers inside the engine catch it or turn it into
// their own result; it is not an engine error.
class EInvalidOp : public std::runtime_error {
 public:
  EInvalidOp() : std::runtime_error("Invalid floating point operation") {}
};

}  // namespace tarvel
