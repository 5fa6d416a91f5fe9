/*
 * Reads the text of an editor control as the value of a database field. FieldValueOfText lets text
 * types through unchanged, turns a blank into null and hands the rest to a reader chosen by the
 * field type. A reader that cannot use the whole text returns nullopt, which is passed on as a
 * refusal. Nothing is kept between calls.
 */
#include "app/records/core/ValueConversion.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/shell/core/Utf8.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/NumberText.h"

namespace tarvel::records {

namespace {

// std::from_chars takes a leading '-' but no '+', so a plus is skipped first. Stopping before the
// end refuses "4,5", and a number past 64 bits comes back as an error code.
std::optional<std::int64_t> ReadWhole(const std::string& t) {
  std::int64_t v = 0;
  const char* begin = t.data() + (!t.empty() && t[0] == '+');
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(begin, end, v);
  if (t.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

std::optional<double> ReadReal(std::string t, char separator) {
  for (char& c : t) {
    if (c == separator) {
      c = '.';
    } else if (c == '.' && separator != '.') {
      return std::nullopt;  // a thousands mark or a foreign separator is no number here
    }
  }
  double v = 0;
  if (!TryStrToFloat(t, v, '.') || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A decimal text as Currency (value x 10,000), rounded half to even past
// four decimals; nullopt when it is no such number or out of range.
std::optional<Currency> ParseAmountText(const std::string& t, char separator) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // 128 bits leave room for one more digit before the range check below and for the padding to
  // four decimals after the loop.
  __int128 units = 0;
  int decimals = 0;
  bool digits = false, point = false;
  int roundDigit = -1;
  bool sticky = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    // Only the first separator is taken here; a second one fails the digit test below and refuses
    // the text.
    if (c == separator && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    if (!point || decimals < 4) {
      units = units * 10 + (c - '0');
      if (point) ++decimals;
      if (units > static_cast<__int128>(INT64_MAX) * 10) return std::nullopt;
    } else if (roundDigit < 0) {
      roundDigit = c - '0';
    } else if (c != '0') {
      sticky = true;
    }
  }
  if (!digits) return std::nullopt;
  // Brings the number to ten-thousandths: "12,5" arrives as 125 with one decimal and becomes
  // 125000.
  for (; decimals < 4; ++decimals) units *= 10;
  // roundDigit is the fifth decimal, and sticky tells whether a later one is not zero. An exact
  // half rounds up only from an odd count: 0,00015 goes from 1 to 2, while 0,00005 stays 0.
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || (units % 2) != 0))) ++units;
  if (units > INT64_MAX) return std::nullopt;
  const auto v = static_cast<std::int64_t>(units);
  return negative ? -v : v;
}

}  // namespace

std::string NumberFieldText(std::string_view Text, char DecimalSeparator) {
  std::string out;
  for (char c : Text)
    if (c == '-' || c == DecimalSeparator || (c >= '0' && c <= '9')) out += c;
  return out;
}

bool HasPercentMark(std::string_view Text) { return Text.find('%') != std::string_view::npos; }

std::optional<data::TVariant> FieldValueOfText(data::TFieldType Type, const std::string& Text,
                                               const TFormatSettings& Formats) {
  using namespace data;
  const std::string t = shell::Utf8::Trim(Text);
  // Text types return before the blank check and use Text, not t, so outer blanks are kept and an
  // empty text stays a text instead of becoming null.
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
      return TVariant(Text);
    default: break;
  }
  if (t.empty()) return TVariant::Null();
  switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc: {
      // Read as 64 bits and then checked against the field's own range, so "40000" is refused for
      // ftSmallint instead of wrapping.
      const auto v = ReadWhole(t);
      if (!v) return std::nullopt;
      if (Type == ftSmallint && (*v < INT16_MIN || *v > INT16_MAX)) return std::nullopt;
      if (Type == ftWord && (*v < 0 || *v > UINT16_MAX)) return std::nullopt;
      if ((Type == ftInteger || Type == ftAutoInc) && (*v < INT32_MIN || *v > INT32_MAX)) return std::nullopt;
      return TVariant::FromInt64(*v);
    }
    case ftBoolean:
      if (t == "1" || t == "0") return TVariant(t == "1");
      return std::nullopt;
    case ftFloat: {
      const auto v = ReadReal(t, Formats.DecimalSeparator);
      if (!v) return std::nullopt;
      return TVariant::FromDouble(*v);
    }
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      // Amounts are read digit by digit, not through a double, so "0,1" is exactly 1000 units.
      const auto v = ParseAmountText(t, Formats.DecimalSeparator);
      if (!v) return std::nullopt;
      return TVariant::FromCurrency(*v);
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      TDateTime dt = 0;
      const bool ok = Type == ftDate   ? TryStrToDate(t, dt, Formats)
                      : Type == ftTime ? TryStrToTime(t, dt, Formats)
                                       : TryStrToDateTime(t, dt, Formats);
      if (!ok) return std::nullopt;
      return TVariant::FromDate(dt);
    }
    default: return std::nullopt;
  }
}

std::string InvalidValueMessage(const std::string& LabelText, const std::string& Title) {
  return "El campo " + (LabelText.empty() ? Title : LabelText) + " debe contener un dato válido.";
}

}  // namespace tarvel::records
