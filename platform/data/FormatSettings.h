#pragma once
// Number and date texts of field values, variants and parameters in the
// process-wide formats (TFormatSettings, platform/os/FormatSettings.h: the
// one record the engine uses too; the shell sets the user's formats once at
// start-up, before any dataset opens).
//
// Texts here are UTF-8; the format record holds Windows-1252 (separators,
// names, currency string), converted at this surface.
//
// Date-time formats are those of FormatDateTime (platform/os/
// DateTimeFormat.h): d, dd, ddd, dddd (day), m, mm (month, or minutes
// right after an hour), mmm, mmmm (month names), yy, yyyy (year), h, hh
// (hour), n, nn (minute), s, ss (second), z, zzz (milliseconds), am/pm,
// a/p, ampm, c, t, tt, "/" (DateSeparator), ":" (TimeSeparator) and text in
// double or single quotes; any other character stands for itself.
//
// The settings are read without locking: change them only while no other
// thread formats (start-up).

#include <string>
#include <string_view>

#include "platform/data/ValueForms.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::data {

using tarvel::TFormatSettings;

// The settings in force: the process's one record (GetFormatSettings), by
// another name; no copy.
inline TFormatSettings& FormatSettings() { return GetFormatSettings(); }

// Numbers. Texts use the decimal separator of the settings; conversion
// from text also accepts surrounding blanks. Floats and currency values are
// written and read by the platform's number texts (platform/os/
// NumberText.h), as the engine writes and reads them; a float text must
// give a finite value. Failures raise EConvertError with SNotAnInteger /
// SNotAFloat.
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
// date separator (day and month alone: the current year); a year of one or
// two digits is placed by the record's rule (FullYear, platform/os/
// DateTimeFormat.h).
TDateTime StrToDate(std::string_view Text);
bool TryStrToDate(std::string_view Text, TDateTime& Value);
// h:n[:s[.z]], or an hour with TimeAMString / TimePMString (AM / PM).
TDateTime StrToTime(std::string_view Text);
bool TryStrToTime(std::string_view Text, TDateTime& Value);
// A date, optionally followed by a blank and a time.
TDateTime StrToDateTime(std::string_view Text);
bool TryStrToDateTime(std::string_view Text, TDateTime& Value);

}  // namespace tarvel::data
