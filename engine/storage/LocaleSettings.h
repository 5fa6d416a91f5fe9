#pragma once
// TLocaleSettings: the number, currency, date and time formats of a locale.
//
// TDataEngine::GetDefaultLocaleSettings gives a locale's own formats (never
// a user's overrides); Get/SetLocaleSettings copy the process-wide formats
// out and in. The defaults below are those of locale 0, the engine's
// standard formats.

#include <array>
#include <cstdint>
#include <string>

namespace tarvel {

struct TLocaleSettings {
  std::string CurrencyString;
  // Position of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  std::int32_t CurrencyFormat = 0;
  // Negative currency form, 0 "($1)" to 15 "(1 $)" in the host's numbering.
  std::int32_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  std::int32_t CurrencyDecimals = 2;
  char DateSeparator = '-';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm dd, yyyy";
  char TimeSeparator = ':';
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:mm";
  std::string LongTimeFormat = "hh:mm:ss";
  // January first.
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
};

// The formats of a locale: the defaults above for 0; for any other ID the
// host's values for the locale, each value that cannot be read (or has no
// Windows-1252 form) replaced by its default: currency "$", separators ','
// and '.', 2 currency decimals, date separator '/', short date "M/d/yyyy",
// long date "dddd, MMMM dd, yyyy", time separator ':', "AM"/"PM", English
// month and day names. The time formats are built from the locale's hour
// style: "hh" or "h" (leading zero or not), then ":mm" (":mm:ss" for the
// long form), then " AMPM" when the locale uses the 12-hour clock.
// Thread-safe.
TLocaleSettings DefaultLocaleSettings(std::int32_t LocaleID);

}  // namespace tarvel
