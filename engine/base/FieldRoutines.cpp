/*
 * Sizes fields, turns field values into index key bytes and checks default texts, each by a switch
 * on the definition's type code. SetFieldDataSize has to run before GetFieldKeySize and
 * FieldToKey, because both read the stored DataSize and never derive it from Length again.
 * FieldToKey picks the way a value is loaded from memory and leaves the byte order to the
 * KeyEncoding routines, while IsValidDefaultValue leaves parsing to the Try functions and adds the
 * keywords and ranges.
 */
#include "engine/base/FieldRoutines.h"

#include <cstring>

#include "engine/base/AnsiLiterals.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "engine/base/KeyEncoding.h"
#include "engine/base/LocaleCompare.h"
#include "platform/os/NumberText.h"

namespace tarvel {

namespace {

constexpr std::int32_t kBCDKeySize = 8;

// Copies the bytes out, since Value may point at any offset of a packed record and a cast pointer
// could be misaligned.
template <typename T>
T LoadValue(const void* Value) {
  T v;
  std::memcpy(&v, Value, sizeof(v));
  return v;
}

// Folds only Text, so Upper must already be in capitals.
bool SameTextAscii(const std::string& Text, const char* Upper) {
  std::size_t i = 0;
  for (; i < Text.size() && Upper[i] != 0; ++i) {
    char c = Text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != Upper[i]) return false;
  }
  // Both must end together, or "CURRENT" would pass for "CURRENT_DATE".
  return i == Text.size() && Upper[i] == 0;
}

// Parses in 64 bits first, so 70000 is read whole and then refused by the range instead of
// wrapping into it.
bool IsIntegerInRange(const std::string& Text, std::int64_t Low, std::int64_t High) {
  std::int64_t v;
  return TryStrToInt64(Text, v) && v >= Low && v <= High;
}

}  // namespace

void SetFieldDataSize(TFieldDefinition& FieldDefinition) {
  TFieldDefinition& f = FieldDefinition;
  switch (f.DataType) {
    case dtString:
      f.DataSize = static_cast<std::uint16_t>(
          f.SubType == stWideChar ? 2 * f.Length + 1 : f.Length + 1);
      break;
    case dtDate:
    case dtInteger:
    case dtTime:
      f.DataSize = 4;
      break;
    case dtBlob:
    case dtFloat:
    case dtTimeStamp:
    case dtLargeInt:
      f.DataSize = 8;
      break;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      f.DataSize = 2;
      break;
    case dtBCD:
      f.DataSize = 34;
      break;
    default:
      // A type with no case of its own takes its declared length as it is: type 13 with Length 7
      // stores 7 bytes.
      f.DataSize = f.Length;
      break;
  }
}

void SetFieldDataDecimals(TFieldDefinition& FieldDefinition) {
  FieldDefinition.DataDecimals = FieldDefinition.Decimals;
}

std::int32_t GetDefaultDataSize(std::uint8_t DataType, std::uint8_t SubType) {
  switch (DataType) {
    case dtString:
      if (SubType == stWideChar) return 256;
      if (SubType == stGUID) return 39;
      return 513;
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
      return 513;
    case dtDate:
    case dtInteger:
    case dtTime:
      return 4;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtFloat:
    case dtTimeStamp:
    case dtLargeInt:
      return 8;
    case dtBCD:
      return 34;
    default:
      return 0;
  }
}

// Must agree with what FieldToKey writes: a BCD value goes into the key as a 64-bit currency
// number, not as its 34 stored bytes.
std::int32_t GetFieldKeySize(const TFieldDefinition& FieldDefinition) {
  return FieldDefinition.DataType == dtBCD ? kBCDKeySize : FieldDefinition.DataSize;
}

void FieldToKey(const TFieldDefinition& FieldDefinition, const void* Value, void* KeyBuffer,
                std::int32_t LocaleID, bool CaseInsensitive) {
  auto* key = static_cast<std::uint8_t*>(KeyBuffer) + 1;
  const std::size_t dataSize = FieldDefinition.DataSize;
  switch (FieldDefinition.DataType) {
    case dtString: {
      const char* text = static_cast<const char*>(Value);
      std::size_t count = strnlen(text, dataSize);
      // In a 6-byte slot "abc" counts 3 and the terminator makes it 4, while "abcdefgh" stops at 6
      // with no room for one.
      if (count < dataSize) ++count;  // the terminator
      std::memcpy(key, text, count);
      // Upper-cases the copy in the key, so the caller's value keeps its case.
      if (CaseInsensitive) LocaleUpperCase(LocaleID, reinterpret_cast<char*>(key), count);
      break;
    }
    case dtDate:
    case dtInteger:
    case dtTime:
      IntegerToKey(LoadValue<std::int32_t>(Value), key);
      break;
    case dtBoolean:
    case dtWord:
      WordToKey(LoadValue<std::uint16_t>(Value), key);
      break;
    case dtSmallInt:
      SmallIntToKey(LoadValue<std::int16_t>(Value), key);
      break;
    case dtFloat:
    case dtTimeStamp:
      FloatToKey(key, LoadValue<double>(Value));
      break;
    case dtBCD:
      CurrToKey(key, BCDValueToCurr(Value));
      break;
    case dtLargeInt:
      LargeIntToKey(key, LoadValue<std::int64_t>(Value));
      break;
    default:
      // Copies the full size, so a zero byte inside the value does not end it as it would a
      // string.
      std::memcpy(key, Value, dataSize);
      break;
  }
}

bool IsValidDefaultValue(const std::string& Text, std::uint8_t DataType) {
  if (DataType == dtString || DataType == dtBytes || DataType == dtVarBytes) return true;
  // Comes before the switch, so an empty text passes even for a BLOB, which refuses every other
  // text.
  if (Text.empty()) return true;
  TDateTime dateTime;
  switch (DataType) {
    case dtDate:
      return SameTextAscii(Text, "CURRENT_DATE") || TryAnsiStrToDate(Text, dateTime);
    case dtBlob:
      return false;
    case dtBoolean: {
      bool b;
      return TryAnsiStrToBoolean(Text, b);
    }
    case dtSmallInt:
      return IsIntegerInRange(Text, -32768, 32767);
    case dtInteger: {
      std::int32_t v;
      return TryStrToInt(Text, v);
    }
    case dtFloat: {
      double d;
      return TryAnsiStrToFloat(Text, d);
    }
    case dtBCD: {
      Currency c;
      return TryAnsiStrToCurr(Text, c);
    }
    case dtTime:
      return SameTextAscii(Text, "CURRENT_TIME") || TryAnsiStrToTime(Text, dateTime);
    case dtTimeStamp:
      return SameTextAscii(Text, "CURRENT_TIMESTAMP") || SameTextAscii(Text, "CURRENT_DATE") ||
             SameTextAscii(Text, "CURRENT_TIME") || TryAnsiStrToDateTime(Text, dateTime);
    case dtWord:
      return IsIntegerInRange(Text, 0, 65535);
    case dtLargeInt: {
      std::int64_t v;
      return TryStrToInt64(Text, v);
    }
    default:
      return true;
  }
}

}  // namespace tarvel
