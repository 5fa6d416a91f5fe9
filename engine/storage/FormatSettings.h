#pragma once
// The process-wide number, date and time formats ("the user's formats").
//
// One record per process, read by the routines that format or read values
// in the user's conventions (FormatDateTime, the Is...Str tests, the ANSI
// float readers that swap decimal separators). The locale unit copies these
// formats out and in when a table's own locale formats must be in force for
// a while; such callers serialise through the engine's locale lock.
//
// Threads: reads take no lock. Writers hold TDataEngine::LockLocale and
// restore the previous record before releasing it.

#include <array>
#include <cstdint>
#include <string>

namespace tarvel {

struct TFormatSettings {
  std::string CurrencyString;
  std::int32_t CurrencyFormat = 0;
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
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  // Two-digit years are placed in the century window ending this many years
  // before the current year (0: the current century).
  std::int32_t TwoDigitYearCenturyWindow = 50;
};

// The process's current formats. Starts with the engine's standard
// formats (those of locale 0).
TFormatSettings& GetFormatSettings();

}  // namespace tarvel
