#pragma once
// TVariant: a tagged value with the platform's variant type codes, as
// fields, parameters, Locate and Lookup exchange values.
//
// Codes (persisted in stored parameter data: do not change):
//   varEmpty 0 (unassigned), varNull 1, varSmallint 2, varInteger 3,
//   varSingle 4, varDouble 5, varCurrency 6 (value x 10,000), varDate 7
//   (days since 30 December 1899), varOleStr 8, varBoolean 11,
//   varShortInt 16, varByte 17, varWord 18, varLongWord 19, varInt64 20,
//   varString 256 (8-bit), varUString 258, and varArray 0x2000 or'ed with
//   varVariant 12 for an array of variants.
//
// Text is held as UTF-8 whatever the string code. Conversions:
//   - to integers: integers, booleans (true is -1), doubles and currency
//     rounded to the nearest (ties to even), dates as their day count,
//     text read as a number; out of range raises EConvertError;
//   - to double / currency / date: numbers, booleans, text (the settings'
//     decimal separator; a date text for dates);
//   - to text: integers in decimal, doubles FloatToStr, currency CurrToStr,
//     dates DateTimeToStr, booleans "True" / "False";
//   - to boolean: numbers (non-zero is true), text "True"/"False" in any
//     letter case or a number.
// Null and Empty do not convert to a value: EConvertError "Invalid variant
// type conversion" (callers test IsNull first). Arrays convert to nothing.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/data/ValueForms.h"

namespace tarvel::data {

enum TVarType : std::uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varBoolean = 11,
  varVariant = 12,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 256,
  varUString = 258,
  varArray = 0x2000,
};

class TVariant {
 public:
  TVariant() = default;  // Empty
  static TVariant Null();
  static TVariant FromInt(std::int32_t v) { return TVariant(varInteger, Store(std::int64_t{v})); }
  static TVariant FromSmallint(std::int16_t v) { return TVariant(varSmallint, Store(std::int64_t{v})); }
  static TVariant FromWord(std::uint16_t v) { return TVariant(varWord, Store(std::int64_t{v})); }
  static TVariant FromByte(std::uint8_t v) { return TVariant(varByte, Store(std::int64_t{v})); }
  static TVariant FromLongWord(std::uint32_t v) { return TVariant(varLongWord, Store(std::int64_t{v})); }
  static TVariant FromInt64(std::int64_t v) { return TVariant(varInt64, Store(v)); }
  static TVariant FromDouble(double v) { return TVariant(varDouble, Store(v)); }
  static TVariant FromSingle(float v) { return TVariant(varSingle, Store(static_cast<double>(v))); }
  static TVariant FromCurrency(Currency v) { return TVariant(varCurrency, Store(v)); }
  static TVariant FromDate(TDateTime v) { return TVariant(varDate, Store(v)); }
  static TVariant FromBool(bool v) { return TVariant(varBoolean, Store(std::int64_t{v ? 1 : 0})); }
  static TVariant FromString(std::string v, TVarType code = varUString) { return TVariant(code, Store(std::move(v))); }
  static TVariant FromArray(std::vector<TVariant> v) {
    return TVariant(static_cast<TVarType>(varArray | varVariant), Store(std::move(v)));
  }

  // Convenience constructors.
  TVariant(int v) : TVariant(FromInt(v)) {}
  TVariant(std::int64_t v) : TVariant(FromInt64(v)) {}
  TVariant(double v) : TVariant(FromDouble(v)) {}
  TVariant(bool v) : TVariant(FromBool(v)) {}
  TVariant(const char* v) : TVariant(FromString(v)) {}
  TVariant(std::string v) : TVariant(FromString(std::move(v))) {}

  std::uint16_t VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsEmptyOrNull() const { return FType == varEmpty || FType == varNull; }
  bool IsArray() const { return (FType & varArray) != 0; }
  bool IsString() const { return FType == varOleStr || FType == varString || FType == varUString; }
  bool IsOrdinal() const;

  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  std::string AsString() const;

  // Array access. REQUIRES: IsArray().
  int ArrayHighBound() const;
  const TVariant& operator[](int Index) const;
  const std::vector<TVariant>& Elements() const;

  // Equal kind-independent values: numbers compare as numbers, text as
  // text, Null equals Null. Used by Locate and the tests.
  friend bool operator==(const TVariant& A, const TVariant& B);

  // The name of a type code ("Integer", "String", ...), for messages.
  static std::string TypeName(std::uint16_t Code);

 private:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<TVariant>>;
  template <class T>
  static Storage Store(T v) {
    return Storage(std::move(v));
  }
  TVariant(TVarType t, Storage s) : FType(t), FValue(std::move(s)) {}
  [[noreturn]] void CastError(std::uint16_t To) const;

  std::uint16_t FType = varEmpty;
  Storage FValue;
};

}  // namespace tarvel::data
