/*
 * Converts tagged values between whole-number, real, currency, date, text and boolean forms, and
 * compares them. The code in FType decides which alternative of FValue is held, so the conversions
 * test it before std::get: integers, booleans and currency share the 64-bit alternative, floats
 * and dates the double. A conversion with no rule for the held type ends in CastError, which
 * raises EConvertError; equality builds on the same conversions but turns that exception into
 * false.
 */
#include "platform/data/Variant.h"

#include <cmath>
#include <limits>

#include "platform/data/Component.h"
#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"

namespace tarvel::data {

TVariant TVariant::Null() { return TVariant(varNull, Storage()); }

bool TVariant::IsOrdinal() const {
  switch (FType) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varBoolean:
      return true;
    default:
      return false;
  }
}

std::string TVariant::TypeName(std::uint16_t Code) {
  // Strips the array bit and names the element type by recursion: 0x200C gives "Array Variant".
  if (Code & varArray) return "Array " + TypeName(Code & ~varArray);
  switch (Code) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varUString: return "UnicodeString";
    default: return "Unknown";
  }
}

// Names the held and the wanted type in the message, such as "(Null to Int64)". It never returns,
// which is why the conversions can end with it and have no return statement after it.
void TVariant::CastError(std::uint16_t To) const {
  throw EConvertError(std::string(SInvalidVarCast) + " (" + TypeName(FType) + " to " + TypeName(To) + ")");
}

std::int64_t TVariant::AsInt64() const {
  if (FType == varBoolean) return std::get<std::int64_t>(FValue) ? -1 : 0;
  if (IsOrdinal() || FType == varCurrency) {
    const std::int64_t v = std::get<std::int64_t>(FValue);
    if (FType != varCurrency) return v;
    // Currency to a whole number: nearest, ties to even.
    std::int64_t q = v / kCurrencyScale, r = v % kCurrencyScale;
    // Division truncates toward zero, so the remainder has the value's sign and the step goes away
    // from zero. 25000 (2.5) gives q = 2, an exact tie with q even, and stays 2; 35000 gives 4,
    // and -15000 gives -2.
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > kCurrencyScale || (twice == kCurrencyScale && q % 2 != 0)) q += r < 0 ? -1 : 1;
    return q;
  }
  if (FType == varDouble || FType == varSingle || FType == varDate) {
    const double d = std::nearbyint(std::get<double>(FValue));
    // The bounds are not symmetric: -2^63 fits an int64 and is accepted, 2^63 does not and is
    // refused. The test must come before the cast, which is undefined for NaN or a value out of
    // range.
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) CastError(varInt64);
    return static_cast<std::int64_t>(d);
  }
  if (IsString()) {
    long long v;
    // Trying the integer reading first keeps digits a double would lose above 2^53. Text such as
    // "2.5" falls through to the double branch and is rounded there to 2.
    if (TryStrToInt64(std::get<std::string>(FValue), v)) return v;
    double d;
    if (TryStrToFloat(std::get<std::string>(FValue), d)) return TVariant::FromDouble(d).AsInt64();
    throw EConvertError(FormatMessage(SNotAnInteger, {std::get<std::string>(FValue)}));
  }
  CastError(varInt64);
}

std::int32_t TVariant::AsInteger() const {
  const std::int64_t v = AsInt64();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    CastError(varInteger);
  return static_cast<std::int32_t>(v);
}

double TVariant::AsDouble() const {
  if (FType == varDouble || FType == varSingle || FType == varDate) return std::get<double>(FValue);
  if (FType == varCurrency) return CurrToDouble(std::get<std::int64_t>(FValue));
  if (IsOrdinal()) return static_cast<double>(AsInt64());
  if (IsString()) return StrToFloat(std::get<std::string>(FValue));
  CastError(varDouble);
}

Currency TVariant::AsCurrency() const {
  if (FType == varCurrency) return std::get<std::int64_t>(FValue);
  if (IsOrdinal()) {
    const std::int64_t v = AsInt64();
    // Bounding by the limit divided by 10,000 keeps the multiplication below from overflowing. A
    // boolean true arrives as -1 and so becomes -10000.
    if (v > std::numeric_limits<Currency>::max() / kCurrencyScale ||
        v < std::numeric_limits<Currency>::min() / kCurrencyScale)
      CastError(varCurrency);
    return v * kCurrencyScale;
  }
  if (FType == varDouble || FType == varSingle || FType == varDate) {
    Currency c;
    if (!TryDoubleToCurr(std::get<double>(FValue), c)) CastError(varCurrency);
    return c;
  }
  if (IsString()) return StrToCurr(std::get<std::string>(FValue));
  CastError(varCurrency);
}

TDateTime TVariant::AsDateTime() const {
  if (FType == varDate || FType == varDouble || FType == varSingle) return std::get<double>(FValue);
  // A plain number is taken as a count of days, with its fraction as the time of day.
  if (FType == varCurrency || IsOrdinal()) return AsDouble();
  if (IsString()) {
    const std::string& s = std::get<std::string>(FValue);
    TDateTime d;
    // Text holding only a time is accepted as a second try, after the date-time reading has
    // failed.
    if (TryStrToDateTime(s, d) || TryStrToTime(s, d)) return d;
    throw EConvertError(FormatMessage(SNotADateTime, {s}));
  }
  CastError(varDate);
}

bool TVariant::AsBoolean() const {
  if (FType == varBoolean) return std::get<std::int64_t>(FValue) != 0;
  if (IsOrdinal() || FType == varCurrency) return std::get<std::int64_t>(FValue) != 0;
  if (FType == varDouble || FType == varSingle || FType == varDate) return std::get<double>(FValue) != 0;
  if (IsString()) {
    const std::string& s = std::get<std::string>(FValue);
    if (SameText(s, "True")) return true;
    if (SameText(s, "False")) return false;
    // Text that is neither word must read as a number: "0" is false and "2" is true, while other
    // text raises instead of counting as false.
    double d;
    if (TryStrToFloat(s, d)) return d != 0;
    throw EConvertError(std::string(SInvalidVarCast) + " ('" + s + "' to Boolean)");
  }
  CastError(varBoolean);
}

std::string TVariant::AsString() const {
  if (IsString()) return std::get<std::string>(FValue);
  // This test has to precede IsOrdinal, which also accepts booleans and would give "1" or "0".
  if (FType == varBoolean) return std::get<std::int64_t>(FValue) ? "True" : "False";
  if (FType == varCurrency) return CurrToStr(std::get<std::int64_t>(FValue));
  if (IsOrdinal()) return std::to_string(std::get<std::int64_t>(FValue));
  if (FType == varDouble || FType == varSingle) return FloatToStr(std::get<double>(FValue));
  if (FType == varDate) return DateTimeToStr(std::get<double>(FValue));
  CastError(varUString);
}

// An empty array gives -1, so a loop from 0 to the high bound runs no turns.
int TVariant::ArrayHighBound() const { return static_cast<int>(Elements().size()) - 1; }

// The reference points into this variant, so it is valid only while the variant lives and is not
// assigned to.
const std::vector<TVariant>& TVariant::Elements() const {
  if (!IsArray()) CastError(varArray | varVariant);
  return std::get<std::vector<TVariant>>(FValue);
}

const TVariant& TVariant::operator[](int Index) const {
  const auto& e = Elements();
  if (Index < 0 || Index >= static_cast<int>(e.size())) DatabaseErrorFmt(SListIndexError, {std::to_string(Index)});
  return e[Index];
}

bool operator==(const TVariant& A, const TVariant& B) {
  // Null and Empty are told apart here: each equals only its own kind, and neither equals a value.
  if (A.IsEmptyOrNull() || B.IsEmptyOrNull()) return A.FType == B.FType;
  if (A.IsArray() || B.IsArray()) {
    if (!A.IsArray() || !B.IsArray()) return false;
    // The vectors compare by length and then element by element through this same operator, so
    // nested arrays and Null elements follow the same rules.
    return A.Elements() == B.Elements();
  }
  if (A.IsString() && B.IsString()) return A.AsString() == B.AsString();
  try {
    // Text against a number compares the number's text form: "5" equals the integer 5, but "5.0"
    // does not.
    if (A.IsString() || B.IsString()) return A.AsString() == B.AsString();
    // Whole numbers compare as 64-bit integers (any of them may lie beyond
    // the currency range); a whole number and a currency compare exactly as
    // ten-thousandths in 128 bits; currencies compare as they are held.
    if (A.IsOrdinal() && B.IsOrdinal()) return A.AsInt64() == B.AsInt64();
    if ((A.IsOrdinal() || A.FType == varCurrency) && (B.IsOrdinal() || B.FType == varCurrency)) {
      const auto scaled = [](const TVariant& V) {
        const __int128 v = std::get<std::int64_t>(V.FValue);
        // A boolean is stored as 1 but counts as -1, matching AsInt64, so true equals the currency
        // -10000. Scaling any int64 by 10,000 can pass 64 bits, hence the wider type.
        return V.FType == varCurrency ? v : (V.FType == varBoolean ? (v ? -1 : 0) : v) * kCurrencyScale;
      };
      return scaled(A) == scaled(B);
    }
    // A double against a whole number: exact, without rounding the integer
    // through a double (2^63 - 1 is not 2^63). Against a currency: as
    // doubles, the form the currency converts to.
    const auto isReal = [](const TVariant& V) {
      return V.FType == varDouble || V.FType == varSingle || V.FType == varDate;
    };
    if ((isReal(A) && B.IsOrdinal()) || (A.IsOrdinal() && isReal(B))) {
      const double d = std::get<double>(isReal(A) ? A.FValue : B.FValue);
      const std::int64_t i = isReal(A) ? B.AsInt64() : A.AsInt64();
      // A fraction, an infinity or NaN can equal no whole number. The range test also protects the
      // cast below, since 2^63 as a double has no int64 form.
      if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return false;
      return static_cast<std::int64_t>(d) == i;
    }
    // Left here are two reals, or a real and a currency. A single was widened when stored, so 0.1
    // as a single differs from 0.1 as a double.
    return A.AsDouble() == B.AsDouble();
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace tarvel::data
