/*
 * Builds a locale's number, currency, date and time settings from ICU. DefaultLocaleSettings fills
 * a record with fallbacks, turns the locale ID into an ICU name and passes both to three readers.
 * Each reader opens ICU formatters and asks them for patterns and symbols; a text that cannot be
 * read or converted leaves the fallback in place. The readers share only the record and write
 * separate fields, so their order is free.
 */
#include "engine/base/LocaleSettings.h"

#include <memory>

#include <unicode/udat.h>
#include <unicode/unum.h>

#include "engine/base/LocaleServices.h"

namespace tarvel {

namespace {

// Capacity, in UTF-16 units, of each buffer handed to ICU. ICU reports a longer text as a failure
// and returns the length it needed, so status and length are both tested before a buffer is read.
constexpr std::int32_t kBufferChars = 256;

// Lets a unique_ptr close the ICU handle on each return path, early ones included; a null handle
// is never passed to it.
struct TNumberFormatCloser {
  void operator()(UNumberFormat* f) const { unum_close(f); }
};
struct TDateFormatCloser {
  void operator()(UDateFormat* f) const { udat_close(f); }
};
using TNumberFormatPtr = std::unique_ptr<UNumberFormat, TNumberFormatCloser>;
using TDateFormatPtr = std::unique_ptr<UDateFormat, TDateFormatCloser>;

// Keeps Target unless the UTF-16 text is readable and has a Windows-1252 form.
void AssignText(std::string& Target, const char16_t* Text, std::int32_t Length,
                UErrorCode Status) {
  // Converted into a local first, so Target changes only once the whole text has a Windows-1252
  // form.
  std::string value;
  if (U_FAILURE(Status) || Length <= 0 || Length > kBufferChars) return;
  if (UnicodeToCp1252(Text, Length, value)) Target = value;
}

// A separator character: a space-like separator the code page lacks (such as
// a narrow no-break space) becomes the no-break space.
void AssignChar(char& Target, const char16_t* Text, std::int32_t Length, UErrorCode Status) {
  if (U_FAILURE(Status) || Length != 1) return;
  std::uint8_t c;
  if (UnicodeToCp1252(Text[0], c)) {
    Target = static_cast<char>(c);
  } else if (Text[0] == 0x202F || Text[0] == 0x2009 || Text[0] == 0x2007) {
    Target = static_cast<char>(0xA0);
  }
}

std::u16string NumberSymbol(const UNumberFormat* Format, UNumberFormatSymbol Symbol,
                            UErrorCode& Status) {
  char16_t buffer[kBufferChars];
  const std::int32_t length =
      unum_getSymbol(Format, Symbol, reinterpret_cast<UChar*>(buffer), kBufferChars, &Status);
  if (U_FAILURE(Status) || length < 0 || length > kBufferChars) return {};
  return std::u16string(buffer, length);
}

std::u16string DatePattern(const UDateFormat* Format, UErrorCode& Status) {
  char16_t buffer[kBufferChars];
  // False asks for ICU's standard pattern letters instead of localized ones; ConvertDatePattern
  // and FindSeparator know only a-z and A-Z.
  const std::int32_t length =
      udat_toPattern(Format, false, reinterpret_cast<UChar*>(buffer), kBufferChars, &Status);
  if (U_FAILURE(Status) || length < 0 || length > kBufferChars) return {};
  return std::u16string(buffer, length);
}

bool IsPatternLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An ICU date pattern in the host's date format notation: years as "yyyy"
// (or "yy"), months "M".."MMMM", days "d"/"dd", weekdays "ddd"/"dddd";
// quoted text is kept quoted; other fields (eras...) are left out.
bool ConvertDatePattern(const std::u16string& Pattern, std::string& Result) {
  // Walks the pattern once, taking a quoted text, one other character or a run of equal letters at
  // a time. For example "EEEE, d MMMM y" gives "dddd, d MMMM yyyy", and "dd.MM.yy" comes out
  // unchanged.
  std::u16string out;
  for (std::size_t i = 0; i < Pattern.size();) {
    const char16_t c = Pattern[i];
    if (c == '\'') {
      std::size_t j = i + 1;
      std::u16string literal;
      while (j < Pattern.size()) {
        if (Pattern[j] == '\'') {
          if (j + 1 < Pattern.size() && Pattern[j + 1] == '\'') {
            literal += u'\'';
            j += 2;
            continue;
          }
          break;
        }
        literal += Pattern[j++];
      }
      // Steps past the closing quote. When the quote is never closed, j stops at the end of the
      // pattern and i lands one beyond it, which ends the outer loop.
      i = j + 1;
      if (literal == u"'") {
        out += u"''";
      } else if (!literal.empty()) {
        out += u'\'' + literal + u'\'';
      }
      continue;
    }
    if (!IsPatternLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < Pattern.size() && Pattern[i + run] == c) ++run;
    i += run;
    switch (c) {
      case 'y': case 'Y': case 'u':
        out += run == 2 ? u"yy" : u"yyyy";
        break;
      case 'M': case 'L':
        out += run == 1 ? u"M" : run == 2 ? u"MM" : run == 3 ? u"MMM" : u"MMMM";
        break;
      case 'd':
        out += run == 1 ? u"d" : u"dd";
        break;
      case 'E': case 'c': case 'e':
        // One or two letters c or e ask ICU for a weekday number, not a name, so they are dropped;
        // E is a name at any length.
        if (c != 'E' && run < 3) break;
        out += run <= 3 ? u"ddd" : u"dddd";
        break;
      default:
        break;
    }
  }
  // Blanks and punctuation left at either end by a field left out.
  auto isFiller = [](char16_t c) { return c == ' ' || c == ',' || c == 0xA0; };
  while (!out.empty() && isFiller(out.back())) out.pop_back();
  // Only the two ends are trimmed. "EEEE, d MMMM y G" loses its era and would otherwise end in a
  // blank.
  std::size_t start = 0;
  while (start < out.size() && isFiller(out[start])) ++start;
  out.erase(0, start);
  if (out.empty()) return false;
  return UnicodeToCp1252(out.data(), static_cast<std::int32_t>(out.size()), Result);
}

// The first separator between two fields of a pattern (outside quotes).
bool FindSeparator(const std::u16string& Pattern, char16_t& Separator) {
  // Punctuation before the first field is passed over. "dd.MM.yy" gives '.', while "HH 'h' mm" has
  // only blanks and quoted text between its fields and gives none.
  bool quoted = false, seenField = false;
  for (char16_t c : Pattern) {
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (IsPatternLetter(c)) {
      seenField = true;
    } else if (seenField && c != ' ' && c != 0xA0 && c != 0x202F) {
      Separator = c;
      return true;
    }
  }
  // Separator is left unwritten here, so callers may read it only after a true result.
  return false;
}

void ReadNumberFormats(const char* ICUName, TLocaleSettings& S) {
  UErrorCode status = U_ZERO_ERROR;
  TNumberFormatPtr currency(unum_open(UNUM_CURRENCY, nullptr, 0, ICUName, nullptr, &status));
  if (U_FAILURE(status) || !currency) return;

  std::u16string symbol = NumberSymbol(currency.get(), UNUM_CURRENCY_SYMBOL, status);
  AssignText(S.CurrencyString, symbol.data(), static_cast<std::int32_t>(symbol.size()), status);

  // ICU calls return at once when the status passed in already holds a failure, so it is cleared
  // before each read; otherwise one unreadable symbol would block those after it.
  status = U_ZERO_ERROR;
  std::u16string decimal = NumberSymbol(currency.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL, status);
  AssignChar(S.DecimalSeparator, decimal.data(), static_cast<std::int32_t>(decimal.size()),
             status);
  status = U_ZERO_ERROR;
  std::u16string grouping = NumberSymbol(currency.get(), UNUM_GROUPING_SEPARATOR_SYMBOL, status);
  AssignChar(S.ThousandSeparator, grouping.data(), static_cast<std::int32_t>(grouping.size()),
             status);

  const std::int32_t digits = unum_getAttribute(currency.get(), UNUM_MAX_FRACTION_DIGITS);
  if (digits >= 0 && digits <= 9) S.CurrencyDecimals = digits;

  // Currency position from the positive pattern: where the currency sign
  // (U+00A4) stands and whether a space separates it from the number.
  status = U_ZERO_ERROR;
  char16_t buffer[kBufferChars];
  const std::int32_t length = unum_toPattern(currency.get(), false,
                                             reinterpret_cast<UChar*>(buffer), kBufferChars,
                                             &status);
  // Set before the pattern is checked: an unreadable pattern, or one without a currency sign or
  // digit, leaves both at 0 instead of the values S came with.
  S.CurrencyFormat = 0;
  S.NegCurrFormat = 0;
  if (U_FAILURE(status) || length <= 0 || length > kBufferChars) return;
  std::u16string pattern(buffer, length);
  const std::size_t semicolon = pattern.find(u';');
  const std::u16string positive = pattern.substr(0, semicolon);
  const std::size_t sign = positive.find(u'\u00A4');
  const std::size_t firstDigit = positive.find_first_of(u"#0");
  if (sign == std::u16string::npos || firstDigit == std::u16string::npos) return;
  const bool prefix = sign < firstDigit;
  auto isSpace = [](char16_t c) { return c == ' ' || c == 0xA0 || c == 0x202F; };
  // Only the character next to the sign on the number's side counts. In "#,##0.00 ¤" the sign
  // comes last with a blank before it, so the format is 3; "¤#,##0.00" gives 0.
  const bool spaced = prefix ? (sign + 1 < positive.size() && isSpace(positive[sign + 1]))
                             : (sign > 0 && isSpace(positive[sign - 1]));
  S.CurrencyFormat = prefix ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
  const bool parentheses =
      semicolon != std::u16string::npos && pattern.find(u'(', semicolon) != std::u16string::npos;
  if (parentheses) {
    // Indexed by the CurrencyFormat just stored, as kMinus is below: sign first, sign last, then
    // the same two with a space.
    static constexpr std::int32_t kParen[4] = {0, 4, 14, 15};
    S.NegCurrFormat = kParen[S.CurrencyFormat];
  } else {
    // A minus sign before everything: -$1, -1$, -$ 1, -1 $.
    static constexpr std::int32_t kMinus[4] = {1, 5, 9, 8};
    // With CurrencyFormat 3, the sign last after a space, this picks 8, the -1 $ form.
    S.NegCurrFormat = kMinus[S.CurrencyFormat];
  }
}

void ReadDateFormats(const char* ICUName, TLocaleSettings& S) {
  UErrorCode status = U_ZERO_ERROR;
  TDateFormatPtr shortDate(
      udat_open(UDAT_NONE, UDAT_SHORT, ICUName, nullptr, -1, nullptr, -1, &status));
  if (U_SUCCESS(status) && shortDate) {
    const std::u16string pattern = DatePattern(shortDate.get(), status);
    std::string converted;
    if (U_SUCCESS(status) && ConvertDatePattern(pattern, converted))
      S.ShortDateFormat = converted;
    // Searched in ICU's own pattern, so the separator can be set even when the conversion above
    // failed. A failed read gives an empty pattern, in which nothing is found.
    char16_t separator;
    if (FindSeparator(pattern, separator)) AssignChar(S.DateSeparator, &separator, 1, status);
  }
  status = U_ZERO_ERROR;
  TDateFormatPtr longDate(
      udat_open(UDAT_NONE, UDAT_FULL, ICUName, nullptr, -1, nullptr, -1, &status));
  if (U_SUCCESS(status) && longDate) {
    const std::u16string pattern = DatePattern(longDate.get(), status);
    std::string converted;
    if (U_SUCCESS(status) && ConvertDatePattern(pattern, converted)) S.LongDateFormat = converted;
    // Month and day names from the same formatter.
    char16_t buffer[kBufferChars];
    // Standalone names are the forms used outside a date, which differ from those inside one in
    // languages that inflect month names. ICU counts months from 0, so m needs no shift.
    for (int m = 0; m < 12; ++m) {
      status = U_ZERO_ERROR;
      std::int32_t n = udat_getSymbols(longDate.get(), UDAT_STANDALONE_MONTHS, m,
                                       reinterpret_cast<UChar*>(buffer), kBufferChars, &status);
      AssignText(S.LongMonthNames[m], buffer, n, status);
      status = U_ZERO_ERROR;
      n = udat_getSymbols(longDate.get(), UDAT_STANDALONE_SHORT_MONTHS, m,
                          reinterpret_cast<UChar*>(buffer), kBufferChars, &status);
      AssignText(S.ShortMonthNames[m], buffer, n, status);
    }
    // Entry 0 of the name arrays is Sunday, so d + 1 runs from 1 to 7.
    for (int d = 0; d < 7; ++d) {
      // ICU numbers the weekdays from 1 (Sunday).
      status = U_ZERO_ERROR;
      std::int32_t n = udat_getSymbols(longDate.get(), UDAT_STANDALONE_WEEKDAYS, d + 1,
                                       reinterpret_cast<UChar*>(buffer), kBufferChars, &status);
      AssignText(S.LongDayNames[d], buffer, n, status);
      status = U_ZERO_ERROR;
      n = udat_getSymbols(longDate.get(), UDAT_STANDALONE_SHORT_WEEKDAYS, d + 1,
                          reinterpret_cast<UChar*>(buffer), kBufferChars, &status);
      AssignText(S.ShortDayNames[d], buffer, n, status);
    }
  }
}

void ReadTimeFormats(const char* ICUName, TLocaleSettings& S) {
  UErrorCode status = U_ZERO_ERROR;
  TDateFormatPtr shortTime(
      udat_open(UDAT_SHORT, UDAT_NONE, ICUName, nullptr, -1, nullptr, -1, &status));
  // Both stay false when the formatter or its pattern cannot be read, which gives "h:mm" and
  // "h:mm:ss".
  bool leadingZero = false, twelveHour = false;
  if (U_SUCCESS(status) && shortTime) {
    const std::u16string pattern = DatePattern(shortTime.get(), status);
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char16_t c = pattern[i];
      if (c == '\'') quoted = !quoted;
      if (quoted) continue;
      // The first hour letter outside quotes decides both flags; h and K are ICU's 12-hour
      // letters, H and k the 24-hour ones. "h:mm a" ends as "h:mm AMPM", and "HH:mm" as "hh:mm".
      if (c == 'h' || c == 'H' || c == 'k' || c == 'K') {
        twelveHour = c == 'h' || c == 'K';
        leadingZero = i + 1 < pattern.size() && pattern[i + 1] == c;
        break;
      }
    }
    char16_t separator;
    if (FindSeparator(pattern, separator)) AssignChar(S.TimeSeparator, &separator, 1, status);
    char16_t buffer[kBufferChars];
    status = U_ZERO_ERROR;
    std::int32_t n = udat_getSymbols(shortTime.get(), UDAT_AM_PMS, 0,
                                     reinterpret_cast<UChar*>(buffer), kBufferChars, &status);
    AssignText(S.TimeAMString, buffer, n, status);
    status = U_ZERO_ERROR;
    n = udat_getSymbols(shortTime.get(), UDAT_AM_PMS, 1, reinterpret_cast<UChar*>(buffer),
                        kBufferChars, &status);
    AssignText(S.TimePMString, buffer, n, status);
  }
  // The colon is fixed in the format texts; the locale's own separator goes to TimeSeparator only.
  // "H.mm" gives "h:mm" with '.' as TimeSeparator.
  const std::string hour = leadingZero ? "hh" : "h";
  const std::string suffix = twelveHour ? " AMPM" : "";
  S.ShortTimeFormat = hour + ":mm" + suffix;
  S.LongTimeFormat = hour + ":mm:ss" + suffix;
}

}  // namespace

TLocaleSettings DefaultLocaleSettings(std::int32_t LocaleID) {
  TLocaleSettings settings;
  if (LocaleID == 0) return settings;
  // The defaults for values the host cannot give.
  settings.CurrencyString = "$";
  settings.DateSeparator = '/';
  settings.ShortDateFormat = "M/d/yyyy";
  settings.LongDateFormat = "dddd, MMMM dd, yyyy";
  std::string icuName;
  // Without an ICU name no reader runs, so the time formats are set here; on the other path
  // ReadTimeFormats assigns both even when ICU gives it nothing.
  if (!LocaleIDToICUName(LocaleID, icuName)) {
    settings.ShortTimeFormat = "h:mm";
    settings.LongTimeFormat = "h:mm:ss";
    return settings;
  }
  ReadNumberFormats(icuName.c_str(), settings);
  ReadDateFormats(icuName.c_str(), settings);
  ReadTimeFormats(icuName.c_str(), settings);
  return settings;
}

}  // namespace tarvel
