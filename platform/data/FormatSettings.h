#pragma once
// Process-wide format settings that field texts, variants and string
// conversions follow (the shell sets them once at start-up, before any
// dataset opens), and the text conversions of numbers and dates.
//
// Formats use the tokens d, dd (day), m, mm (month), yy, yyyy
// (year), h, hh (hour), n, nn (minute), s, ss (second), z, zzz
// (milliseconds), "/" (DateSeparator), ":" (TimeSeparator) and text in
// double or single quotes; any other character stands for itself.
//
// The settings are read without locking: change them only while no other
// thread formats (start-up).

#include <string>
#include <string_view>

#include "platform/data/ValueForms.h"

namespace tarvel::data {

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string ShortTimeFormat = "hh:nn";
  std::string CurrencyString = "\u20AC";  // the euro sign
  int CurrencyDecimals = 2;
  // The user's locale (an ICU name): the linguistic order of sorted string
  // lists and AnsiCompareText / AnsiCompareStr.
  std::string LocaleName = "es_ES";
};

// The settings in force (defaults above: Spain).
TFormatSettings& FormatSettings();

// Numbers. Texts use the decimal separator of the settings; conversion
// from text also accepts surrounding blanks. Failures raise EConvertError
// with SNotAnInteger / SNotAFloat.
std::string IntToStr(long long Value);
long long StrToInt64(std::string_view Text);
int StrToInt(std::string_view Text);
bool TryStrToInt64(std::string_view Text, long long& Value);
// Shortest general form with up to 15 significant digits ("0,1", "1E20").
std::string FloatToStr(double Value);
double StrToFloat(std::string_view Text);
bool TryStrToFloat(std::string_view Text, double& Value);
// Fixed form with Digits decimals.
std::string FloatToStrFixed(double Value, int Digits);
// Exact currency texts: CurrToStr drops trailing zeros of the decimals;
// StrToCurr reads any number of decimals, rounding beyond the fourth to
// the nearest, ties to even.
std::string CurrToStr(Currency Value);
std::string CurrToStrFixed(Currency Value, int Digits);
Currency StrToCurr(std::string_view Text);
bool TryStrToCurr(std::string_view Text, Currency& Value);

// Linguistic comparison in the user's locale (LocaleName): negative, zero
// or positive. AnsiCompareText ignores letter case, AnsiCompareStr puts
// lower case first among texts otherwise equal. In Spanish "Ñu" sorts
// between "Nube" and "Oso".
int AnsiCompareText(std::string_view A, std::string_view B);
int AnsiCompareStr(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);

// Dates and times.
std::string FormatDateTime(std::string_view Format, TDateTime Value);
std::string DateToStr(TDateTime Value);
std::string TimeToStr(TDateTime Value);
// The short date, then the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime Value);
// Day, month and year in the order of ShortDateFormat, separated by the
// date separator; a two-digit year falls in 1950..2049.
TDateTime StrToDate(std::string_view Text);
bool TryStrToDate(std::string_view Text, TDateTime& Value);
// h:n[:s[.z]]
TDateTime StrToTime(std::string_view Text);
bool TryStrToTime(std::string_view Text, TDateTime& Value);
// A date, optionally followed by a blank and a time.
TDateTime StrToDateTime(std::string_view Text);
bool TryStrToDateTime(std::string_view Text, TDateTime& Value);

}  // namespace tarvel::data
