#pragma once
// The rules of the number, date and text entry controls, without a screen:
// their value objects with limits and decimals, what each typed key does,
// what the text becomes when it changes, when the field is entered and
// left, and what a paste takes. The widgets of platform/ui call these with
// their text and apply the verdicts.
//
// Amounts are Currency values (value x 10,000). Texts are 8-bit or UTF-8;
// the separators are single bytes. Dates are day counts with day 0 =
// 30 December 1899.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/FormatSettings.h"

namespace tarvel::entry {

using Currency = std::int64_t;  // value x 10,000

// The formats the rules follow are those of a TFormatSettings: the
// controls pass the process's one record (GetFormatSettings); tests pass
// their own. Used: DecimalSeparator, ThousandSeparator, DateSeparator,
// ShortDateFormat (the order of day, month and year, and the length of a
// date text) and the two-digit-year rule (FullYear, DateTimeFormat.h).
using tarvel::TFormatSettings;

// ---- Numbers ----

enum class TDato { Entero, Reales };
enum class TPorcent { Numero, Porcentaje, Ambos };

// The largest Currency value with two decimals: 922337203685477.58.
inline constexpr Currency kMaxValorDefault = 9223372036854775800LL;

// Rounds V to D decimals (half away from zero); D of 4 or more keeps V.
Currency RoundToDecimals(Currency value, int decimals);

// The limits, initial value and decimals of a number edit. Assigning one
// object to another copies the fields.
class TQuenzNumberObject {
 public:
  TDato TipoDato = TDato::Reales;
  bool NNegative = false;  // kept and copied; nothing depends on it

  Currency MinValor() const { return FMinValor; }
  Currency MaxValor() const { return FMaxValor; }
  Currency ActValor() const { return FActValor; }
  int Decimales() const { return FDecimales; }
  // A minimum above the maximum becomes the maximum; ActValor follows a
  // minimum above it.
  void SetMinValor(Currency value);
  // A maximum below the minimum becomes the minimum; ActValor follows a
  // maximum below it.
  void SetMaxValor(Currency value);
  // Clamped into MinValor .. MaxValor.
  void SetActValor(Currency value);
  // Stores D and re-rounds the three values.
  void SetDecimales(int decimals);
  // V clamped into MinValor .. MaxValor.
  Currency Clamp(Currency value) const;

 private:
  Currency FMinValor = 0;
  Currency FMaxValor = kMaxValorDefault;
  Currency FActValor = 0;
  int FDecimales = 2;
};

// Reads a number text: an optional '-', digits, an optional decimal
// separator and digits (at least one digit in all); decimals past the
// fourth are cut. False when the text does not read as a number. A number
// beyond the Currency range reads as the largest (or smallest) value.
bool ReadNumber(const std::string& text, char decimalSeparator, Currency& value);
// The text with D decimals, thousands separators when Thousands says so.
std::string FormatNumber(Currency value, int decimals, bool thousands, const TFormatSettings& f);

// What a typed key does.
enum class TKeyVerdict {
  Refuse,           // the key is dropped
  Accept,           // the key goes in as typed
  AppendThousands,  // "000" is appended, then the key goes in
  AppendThousandsOnly,  // "000" is appended and the key is dropped
  ClearFirst,       // the text is cleared, then the key goes in
  SeparatorFirst,   // the date separator is appended, then the key goes in
};

// The key press of a number edit with Text shown. Key is a character
// (8 for Backspace). A character goes where it is typed: it replaces the
// SelLength bytes of Text from SelStart (the caret when nothing is
// selected), and the text it makes is what is checked, so that every
// prefix of a number in range can be typed whatever the field showed
// (entering a field selects its whole text): a digit, '-' or the decimal
// separator is refused when that text reads as a number above MaxValor;
// '-', '%' and the separator are refused when the text left beside the
// selection has one already, and '-' unless nothing is left. The blank
// works on the whole text (it appends "000" at the end).
TKeyVerdict NumberKeyPress(const std::string& text, std::size_t selStart, std::size_t selLength, char32_t key,
                           const TQuenzNumberObject& o, TPorcent porcent, const TFormatSettings& f);
// The same with the caret at the end of Text and nothing selected.
TKeyVerdict NumberKeyPress(const std::string& text, char32_t key, const TQuenzNumberObject& o,
                           TPorcent porcent, const TFormatSettings& f);
// The text after a change: a '%' inside moves to the end, decimals past
// Decimales are cut, a value above MaxValor becomes MaxValor.
std::string NumberChangedText(const std::string& text, const TQuenzNumberObject& o, const TFormatSettings& f);
// Entering the field: only digits, '-', '%' and the decimal separator stay.
std::string NumberEnterText(const std::string& text, const TFormatSettings& f);
// The text shown for a value set from code (InitText); nullopt when it
// cannot be shown.
std::optional<std::string> NumberInitText(Currency value, const TQuenzNumberObject& o, TPorcent porcent,
                                          bool hideSeparator, bool hadPercent, const TFormatSettings& f);
// The text of Porcent := P.
std::string NumberPorcentText(const std::string& text, TPorcent porcent);
// Leaving the field: the value and text; nullopt when something failed
// (the control then shows 0).
struct TNumberExit {
  Currency Value = 0;
  std::string Text;
};
std::optional<TNumberExit> NumberExit(const std::string& text, const TQuenzNumberObject& o, TPorcent porcent,
                                      bool hideSeparator, const TFormatSettings& f);
// The value a clipboard text gives a number edit: read without thousands
// separators and clamped; nullopt when it does not read.
std::optional<Currency> NumberPasteValue(const std::string& clipboard, const TQuenzNumberObject& o,
                                         const TFormatSettings& f);

// ---- Dates ----

struct TDateParts {
  int Year = 0, Month = 0, Day = 0;
};
// Reads a date in the short date format. Day and month in the format's
// order; a text without a year takes the current year (the local clock's);
// two-digit years go by FullYear. False when it is not a valid Gregorian
// date.
bool ReadDate(const std::string& text, const TFormatSettings& f, TDateParts& date);
// The day count of a date.
double DateSerial(const TDateParts& date);
// The date in the short date format, four-digit year.
std::string FormatDate(const TDateParts& date, const TFormatSettings& f);
// The length of the short date format's text ("dd/MM/yyyy": 10).
int DateTextLength(const TFormatSettings& f);

// The limits of a date edit, as texts; empty or invalid text: no limit.
// The object reads the dates in Formats, which must outlive it (the
// process's record by default).
class TQuenzDateObject {
 public:
  explicit TQuenzDateObject(const TFormatSettings& formats = GetFormatSettings()) : FFormats(&formats) {}
  explicit TQuenzDateObject(const TFormatSettings&&) = delete;
  const std::string& MinFecha() const { return FMinFecha; }
  const std::string& MaxFecha() const { return FMaxFecha; }
  const std::string& ActFecha() const { return FActFecha; }
  void SetMinFecha(const std::string& value);
  void SetMaxFecha(const std::string& value);
  void SetActFecha(const std::string& value);
  void SetFormats(const TFormatSettings& formats) { FFormats = &formats; }

 private:
  std::optional<double> Serial(const std::string& text) const;
  const TFormatSettings* FFormats;
  std::string FMinFecha, FMaxFecha, FActFecha;
};

// The key press of a date edit with Text shown and SelLength characters
// selected.
TKeyVerdict DateKeyPress(const std::string& text, int selLength, char32_t key, const TFormatSettings& f);
// Leaving the field: an invalid text is cleared, a valid one is written
// whole; a date before a valid MinFecha (and an empty text) becomes
// MinFecha, a date after a valid MaxFecha becomes MaxFecha.
std::string DateExit(const std::string& text, const TQuenzDateObject& o, const TFormatSettings& f);
// The text a clipboard text gives a date edit; nullopt when it is no date.
std::optional<std::string> DatePasteText(const std::string& clipboard, const TFormatSettings& f);
// The text of a date edit after pasting Clipboard over the selection
// (SelStart, SelLength, in characters of Text), under the limits of
// typing: a paste that is no date, a paste into a full text with nothing
// selected, and a paste that would make the text longer than a date text
// are refused (nullopt); with a selection in a full text the text is
// cleared first, as a typed digit clears it.
std::optional<std::string> DatePasteResult(const std::string& text, int selStart, int selLength,
                                           const std::string& clipboard, const TFormatSettings& f);

// ---- Text ----

// Leaving a text edit with FillCero: a non-empty text is padded with
// leading '0' to MaxLength (counted in characters).
std::string FillCeroText(const std::string& text, bool fillCero, int maxLength);

}  // namespace tarvel::entry
