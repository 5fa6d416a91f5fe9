#pragma once
// The process-wide number, date and time formats ("the user's formats").
//
// One record per process, read by the routines that format or read values
// in the user's conventions (FormatDateTime, the Is...Str tests, the ANSI
// float readers that swap decimal separators) in the engine and in the
// dataset layer, whose field texts follow it (the shell sets the user's
// formats at start-up). Its texts are Windows-1252; the dataset layer
// converts them at its UTF-8 surface. The locale unit copies these
// formats out and in when a table's own locale formats must be in force for
// a while; such callers serialise through the engine's locale lock.
//
// Threads: reads take no lock. Writers hold TDataEngine::LockLocale and
// restore the previous record before releasing it.
//
// The same record holds one locale's own formats (TLocaleSettings,
// LocaleSettings.h). The defaults below are those of locale 0, the
// engine's standard formats.

#include <array>
#include <cstdint>
#include <string>

namespace tarvel {

struct TFormatSettings {
  // Defined in the .cpp, so that the units that make, copy or destroy one
  // do not each compile these members (long with so many texts).
  TFormatSettings();
  TFormatSettings(const TFormatSettings&);
  TFormatSettings(TFormatSettings&&) noexcept;
  TFormatSettings& operator=(const TFormatSettings&);
  TFormatSettings& operator=(TFormatSettings&&) noexcept;
  ~TFormatSettings();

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
  // Two-digit years are placed in the century window ending this many years
  // before the current year (0: the current century). A process setting,
  // not a locale's: the locale routines neither set nor replace it.
  std::int32_t TwoDigitYearCenturyWindow = 50;
  // When above 0, two-digit years belong to the hundred years starting at
  // this year instead (2000: 00 to 99 are 2000 to 2099), whatever today's
  // date. The program sets it for its date entries (the entry controller's
  // century); the engine's standard formats leave it at 0. A process
  // setting like the window. FullYear (DateTimeFormat.h) applies the two.
  std::int32_t TwoDigitYearEpoch = 0;
  // The user's language as an ICU locale name: the linguistic order of the
  // dataset layer's text comparisons and sorted string lists. A process
  // setting like the window above: the locale routines leave it alone.
  std::string LocaleName = "es_ES";
};

// The process's current formats. Starts with the engine's standard
// formats (those of locale 0). The one record of the process: the engine,
// the dataset layer, the entry controls and the shell all read this one;
// none keeps a copy.
TFormatSettings& GetFormatSettings();

// The formats of a user in Spain (es_ES): ',' decimals, '.' thousands,
// day-first dates with '/', the euro after the amount ("1.234,50 \x80",
// "-1.234,50 \x80"), Spanish month and day names. The shell installs them
// as the user's formats at start-up.
TFormatSettings SpanishFormatSettings();

}  // namespace tarvel
