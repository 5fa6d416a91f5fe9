/*
 * Turns what a user types in a search window into key ranges, word filters or an SQL statement,
 * and turns field values into the texts, widths and layout details of the result grid. For a word
 * filter, ParseFilterWords prepares the words once and FilterAccepts tests them against texts that
 * ComparableFieldText made for a record. Number and currency cells each round in their own way,
 * then share NumberText for signs, separators and padding. No state is kept here, though float
 * fields are written with the process-wide decimal separator.
 */
#include "app/records/core/SearchRules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/records/core/TextRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Utf8.h"
#include "platform/os/CodePage.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/NumberText.h"

namespace tarvel::records {
namespace {

std::string SearchTrimmed(std::string_view text) { return shell::Utf8::Trim(std::string(text)); }

std::string WithoutAsterisks(std::string_view text) {
  std::string result;
  for (char c : text)
    if (c != '*') result += c;
  return result;
}

// Digits of an unsigned decimal text grouped by three with Separator.
std::string GroupThousands(const std::string& digits, char separator) {
  std::string result;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A separator goes in where the digits left are a multiple of three: "1234567" gets one before
    // the 2 and one before the 5. A null separator turns grouping off.
    if (i > 0 && (n - i) % 3 == 0 && separator != '\0') result += separator;
    result += digits[i];
  }
  return result;
}

// Pads with blanks on the left, counting bytes; a text already that long is returned whole, never
// cut.
std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Integer and fraction digits of |value| rounded half away from zero at
// Decimals, from its 15 significant decimal digits.
std::pair<std::string, std::string> DecimalDigits(double value, int decimals) {
  // Rounding works on decimal digits because many decimal fractions have no exact double: 2.675 is
  // stored slightly below its value, but its 15 digits read 2.67500000000000 and give 2.68 at two
  // decimals.
  const std::string text = ScientificDigitsText(std::fabs(value), 14);
  const char* buffer = text.c_str();
  // d.dddddddddddddde±x
  std::string mantissa;
  for (const char* p = buffer; *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  // Digits with the decimal point after position exponent + 1.
  int point = exponent + 1;
  std::string digits = mantissa;
  // A value below 1 needs leading zeros so that one digit stands before the point: 0.05 has
  // exponent -2 and point -1, gets two zeros, and becomes "005..." with the point after the first
  // digit.
  if (point <= 0) {
    digits = std::string(-point + 1, '0') + digits;
    point = 1;
  }
  // Guarantees that the digit after the last one kept exists, since the next line reads it.
  if (static_cast<int>(digits.size()) < point + decimals + 1) digits.resize(point + decimals + 1, '0');
  const bool up = digits[point + decimals] >= '5';
  digits.resize(point + decimals);
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    // Carries through nines from the right. 9.99 at one decimal keeps "99", which turns into "00"
    // with i at -1.
    for (; i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
    // The carry left the first digit, so a 1 goes in front and the point moves along: "00" becomes
    // "100" with point 2, which is 10.0.
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    }
  }
  std::string whole = digits.substr(0, point);
  // Drops leading zeros but keeps the last digit. For a text of zeros the search finds nothing,
  // and the minimum limits the erase to size - 1.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  return {whole, digits.substr(point)};
}

std::string NumberText(bool negative, const std::string& whole, const std::string& fraction,
                       const TFormatSettings& settings) {
  // A value that rounds to zero loses its sign: -0.004 at two decimals shows no minus.
  bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string text = (negative && !zero ? "-" : "") + GroupThousands(whole, settings.ThousandSeparator);
  if (!fraction.empty()) text += settings.DecimalSeparator + fraction;
  // The separators are single characters of the Windows code page, so the text is converted to
  // UTF-8 before it is padded.
  return RightAligned(os::Cp1252ToUtf8(text), 100);
}

// Returns the first control bound to the field, or null. The pointer leads into the caller's
// vector and holds only while that vector is unchanged.
const TLayoutControl* FindControl(const std::vector<TLayoutControl>& controls, const std::string& field) {
  for (const TLayoutControl& c : controls)
    if (c.Values.FieldName == field) return &c;
  return nullptr;
}

}  // namespace

TTextRange StringSearchRange(std::string_view Text) {
  TTextRange range;
  range.Low = UpperText(Text);
  std::u32string chars = shell::Utf8::Decode(range.Low);
  char32_t first = chars.empty() ? 0 : chars[0];
  // High is the single character after the first one of Low: "casa" gives "CASA" to "D". An empty
  // text gives an empty Low and the character with code 1.
  range.High = shell::Utf8::Encode(std::u32string(1, static_cast<char32_t>((first & 0xFF) + 1)));
  return range;
}

std::optional<std::pair<std::int32_t, std::int32_t>> IntegerSearchRange(std::string_view Text) {
  std::int32_t value = 0;
  if (!TryStrToInt(std::string(Text), value)) return std::nullopt;
  // The typed number is the lower end and the range is open upwards, so a search for 50 starts at
  // 50 and runs on to the larger values.
  return std::make_pair(value, INT32_MAX);
}

std::optional<std::pair<double, double>> NumberSearchRange(std::string_view Text, char DecimalSeparator) {
  double value = 0;
  if (!TryStrToFloat(std::string(Text), value, DecimalSeparator)) return std::nullopt;
  // The upper end moves with the value: 5 gives 5 to 100000000000004.
  return std::make_pair(value, value + 99999999999999.0);
}

std::optional<std::pair<TDateTime, TDateTime>> DateSearchRange(std::string_view Text,
                                                               const TFormatSettings& Settings) {
  std::string engineText;
  // The date reader takes code page text; a character that has no place there means the text is no
  // date, and there is no range.
  if (!os::Utf8ToCp1252(Text, engineText)) return std::nullopt;
  TDateTime low = 0, high = 0;
  if (!TryStrToDate(engineText, low, Settings)) return std::nullopt;
  const std::string sep(1, Settings.DateSeparator);
  // The upper end is written with the current separator so that the same settings can read it. If
  // they cannot, there is no range at all.
  if (!TryStrToDate("31" + sep + "12" + sep + "6000", high, Settings)) return std::nullopt;
  return std::make_pair(low, high);
}

TWordFilter ParseFilterWords(std::string_view FilterText) {
  TWordFilter filter;
  // One double comma anywhere switches the whole filter to "all words"; it does not join just its
  // two neighbours. "a,,b" gives the words A and B, as the empty part between the commas is
  // skipped.
  filter.AllWords = FilterText.find(",,") != std::string_view::npos;
  std::size_t pos = 0;
  // Reaching pos == size is allowed, so the part after a final comma is looked at too; the last
  // part then sets pos past the end and stops the loop. Words after the fifth are ignored.
  while (pos <= FilterText.size() && filter.Words.size() < 5) {
    std::size_t end = FilterText.find(',', pos);
    if (end == std::string_view::npos) end = FilterText.size();
    std::string_view part = FilterText.substr(pos, end - pos);
    if (!SearchTrimmed(part).empty()) filter.Words.push_back(UpperText(WithoutAsterisks(part)));
    pos = end + 1;
  }
  return filter;
}

bool FilterAccepts(const TWordFilter& Filter, const std::vector<std::string>& FieldTexts) {
  // Without words nothing is accepted, so a caller that wants all records for an empty filter must
  // not ask here.
  if (Filter.Words.empty()) return false;
  for (const std::string& text : FieldTexts) {
    if (Filter.AllWords) {
      // All words must be found in the same field; words spread over two fields of a record do not
      // count. The comparison is exact, which is why words and string fields both go through
      // UpperText.
      if (std::all_of(Filter.Words.begin(), Filter.Words.end(),
                      [&](const std::string& w) { return text.find(w) != std::string::npos; }))
        return true;
    } else {
      for (const std::string& w : Filter.Words)
        if (text.find(w) != std::string::npos) return true;
    }
  }
  return false;
}

std::string ComparableFieldText(const data::TField& Field, const std::string& Previous) {
  using namespace data;
  switch (Field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return UpperText(Field.AsString());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      // Null becomes an empty text and not "0", so a search for 0 does not find records without a
      // value.
      return Field.IsNull() ? std::string() : std::to_string(Field.AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return Field.IsNull() ? std::string()
                            : os::Cp1252ToUtf8(FloatToStrGeneral(Field.AsFloat(), GetFormatSettings().DecimalSeparator));
    case ftDate:
    case ftTime:
    case ftDateTime:
      return Field.AsString();
    case ftMemo:
    case ftFmtMemo:
      // Memo contents take no part in the filter.
      return std::string();
    default:
      // A type not handled above hands back the caller's Previous text, so what the caller passes
      // decides the outcome for such a field.
      return Previous;
  }
}

// Builds one LIKE condition per word over the joined fields. Fields A and B with the text
// "pan,,sal" give conditions on upper(A+B) for PAN and SAL joined by AND; a single comma would
// give OR. An empty search text leaves out the Where part and selects all rows.
std::optional<std::string> SqlSearchStatement(const std::string& TableName, const std::vector<std::string>& FieldLines,
                                              std::string_view SearchText,
                                              const std::function<bool(const std::string&)>& IsField) {
  if (FieldLines.empty()) return std::nullopt;
  std::string expression;
  for (const std::string& line : FieldLines) {
    std::string name = SearchTrimmed(line);
    // Names go into the statement unquoted, so each must be confirmed by IsField; one unknown or
    // blank name, or a missing IsField, cancels the whole statement.
    if (name.empty() || !IsField || !IsField(name)) return std::nullopt;
    if (!expression.empty()) expression += "+";
    expression += name;
  }
  std::string where;
  const std::string text = WithoutAsterisks(SearchTrimmed(SearchText));
  if (!text.empty()) {
    where = " Where ";
    std::size_t pos = 0;
    while (pos <= text.size()) {
      std::size_t end = text.find(',', pos);
      const bool last = end == std::string::npos;
      if (last) end = text.size();
      std::string word = text.substr(pos, end - pos);
      std::string connector;
      std::size_t next = end + 1;
      if (!last) {
        // The second comma is consumed here; otherwise it would be taken as the end of an empty
        // word.
        if (next < text.size() && text[next] == ',') {
          connector = " AND ";
          ++next;
        } else {
          connector = " OR ";
        }
      }
      if (!word.empty()) {
        std::string literal;
        for (char c : UpperText(word)) {
          literal += c;
          // Doubles a quote, as SQL requires inside a literal: o'b is searched as O''B.
          if (c == '\'') literal += '\'';
        }
        where += " (upper(" + expression + ") LIKE '%" + literal + "%' )";
        // A comma that ends the text adds no connector, so "pan," gives one condition and no
        // dangling OR.
        if (!last && next < text.size()) where += connector;
      }
      if (last) break;
      pos = next;
    }
  }
  return "Select * " + std::string(" from ") + TableName + where + " Order By " + FieldLines.front();
}

std::string ApplyCodeMask(std::string_view Mask, std::string_view Value) {
  std::u32string mask = shell::Utf8::Decode(std::string(Mask));
  std::u32string value = shell::Utf8::Decode(std::string(Value));
  for (std::size_t p = 1; p <= mask.size(); ++p) {
    // A 9 in the mask stands for a character of the value; others are inserted at their place.
    // "99-999" turns "12345" into "12-345", while "12" stays as it is because it has no third
    // character. Insertions shift the rest, so mask and result positions stay equal. The value
    // must come without the mask's characters, or they appear twice.
    if (mask[p - 1] != U'9' && value.size() >= p) value.insert(value.begin() + (p - 1), mask[p - 1]);
  }
  return shell::Utf8::Encode(value);
}

std::string IntegerCellText(std::int64_t Value) {
  const unsigned long long magnitude =
      Value < 0 ? 0ULL - static_cast<unsigned long long>(Value) : static_cast<unsigned long long>(Value);
  const std::string digits = std::to_string(magnitude);
  // Zeros fill up to 100 digits, so comparing the texts of two values that are not negative gives
  // their numeric order. A minus sign comes on top of the 100.
  std::string text = std::string(digits.size() < 100 ? 100 - digits.size() : 0, '0') + digits;
  return Value < 0 ? "-" + text : text;
}

std::string NumberCellText(double Value, int Decimals, const TFormatSettings& Settings) {
  // Infinity and NaN have no decimal digits for DecimalDigits to split, so they are written
  // directly.
  if (!std::isfinite(Value)) return RightAligned(os::Cp1252ToUtf8(FloatToStrGeneral(Value, '.')), 100);
  auto [whole, fraction] = DecimalDigits(Value, std::clamp(Decimals, 0, 18));
  return NumberText(Value < 0, whole, fraction, Settings);
}

std::string CurrencyCellText(Currency Value, int Decimals, const TFormatSettings& Settings) {
  Decimals = std::clamp(Decimals, 0, 4);
  unsigned long long magnitude =
      Value < 0 ? static_cast<unsigned long long>(-(Value + 1)) + 1ULL : static_cast<unsigned long long>(Value);
  unsigned long long scale = 1;
  for (int i = Decimals; i < 4; ++i) scale *= 10;
  // Rounds half away from zero in whole numbers. 12.3456 is 123456; at two decimals scale is 100,
  // the quotient 1234 and the remainder 56, so it becomes 1235 and shows 12 and 35. At four
  // decimals scale is 1 and nothing is rounded.
  unsigned long long rounded = magnitude / scale + (magnitude % scale * 2 >= scale ? 1 : 0);
  unsigned long long unit = 1;
  for (int i = 0; i < Decimals; ++i) unit *= 10;
  std::string fraction;
  if (Decimals > 0) {
    fraction = std::to_string(rounded % unit);
    // Restores the zeros lost in the conversion: 12.05 leaves 5, which must read "05".
    fraction = std::string(Decimals - fraction.size(), '0') + fraction;
  }
  return NumberText(Value < 0, std::to_string(rounded / unit), fraction, Settings);
}

std::string MemoToLine(std::string_view Text) {
  std::string result;
  for (char c : Text) {
    // A CR LF pair becomes one hyphen, "a\r\nb" giving "a-b"; an LF alone disappears without a
    // mark.
    if (c == '\r') result += '-';
    else if (c != '\n') result += c;
  }
  return result;
}

// Numbers and dates are kept wide enough for their title, while the remaining types use Size and
// ignore it. Size or its replacement, FieldSize times FontSize, therefore matters only in the
// default case.
int ColumnWidth(data::TFieldType Type, const std::string& Label, int Size, int FieldSize, int FontSize,
                const TTextMeasure& Measure) {
  using namespace data;
  const int label = Measure.Active(Label) + 20;
  if (Size <= 0) Size = FieldSize * FontSize;
  switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return label;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return std::max(label, Measure.Active("999,999,999,999,999.99") + 20);
    case ftDate:
    case ftTime:
      // The choice compares widths in the Active measure, but the sample's returned width comes
      // from the Form measure.
      return Measure.Active("99/99/9999") + 20 >= label ? Measure.Form("99/99/1999") + 20 : label;
    case ftDateTime:
      return Measure.Active("99/99/9999 00:00:00 A.M.") + 20 >= label ? Measure.Form("99/99/1999 ") + 20 : label;
    default:
      return Size;
  }
}

std::string LayoutFieldInfo(const std::vector<TLayoutControl>& Controls, const std::string& FieldName, int Kind,
                            int FontSize, const TTextMeasure& Measure) {
  const TLayoutControl* c = FindControl(Controls, FieldName);
  // Must return before the lambdas below run, as they use c without a check. A field without a
  // control still gets a usable width and length.
  if (c == nullptr) {
    switch (Kind) {
      case 1: return "0";
      case 3: return "40";
      default: return std::string();
    }
  }
  // The label's text wins over the control's own title. Kind 2 does not use this and leaves the
  // title part empty when there is no label.
  auto labelText = [&] {
    return c->LabelText.empty() ? c->Title : shell::StripTrailingColon(c->LabelText);
  };
  auto width = [&]() -> int {
    switch (c->Kind) {
      case ckTextEdit: return FontSize * c->MaxLength();
      case ckChoiceList:
      case ckOptionGroup:
      case ckLookup: return c->Values.Width;
      case ckMemo: return FontSize * 40;
      // A check box is as wide as its caption, or as its name when it has no caption.
      case ckCheckBox: return Measure.Active(c->TextProperty("Caption").value_or(c->Values.Name));
      default: return 0;
    }
  };
  switch (Kind) {
    case 0: return labelText();
    case 1: return std::to_string(width());
    case 2: {
      switch (c->Kind) {
        case ckTextEdit: case ckChoiceList: case ckOptionGroup: case ckLookup: case ckMemo: case ckCheckBox: break;
        default: return std::string();
      }
      char number[32];
      // Zero-filled to five digits, 80 giving "00080". SmsPhoneListText skips exactly five
      // characters to reach the title, so the two must change together, and the width must stay
      // below 100000.
      std::snprintf(number, sizeof number, "%5.5d", width());
      return number + (c->LabelText.empty() ? std::string() : shell::StripTrailingColon(c->LabelText));
    }
    case 3:
      return c->Kind == ckTextEdit || c->Kind == ckLookup || c->Kind == ckChoiceList ? std::to_string(c->MaxLength())
                                                                                     : "0";
    case 4:
      return c->Kind == ckNumberEdit && c->Tag() == 10000 ? c->Values.Name : std::string();
    default:
      return std::string();
  }
}

}  // namespace tarvel::records
