#pragma once
// TLocaleSettings: the number, currency, date and time formats of a locale.
//
// The same record as the process-wide formats (TFormatSettings,
// FormatSettings.h). TDataEngine::GetDefaultLocaleSettings gives a locale's
// own formats (never a user's overrides); Get/SetLocaleSettings copy the
// process-wide formats out and in.

#include <cstdint>

#include "platform/os/FormatSettings.h"

namespace tarvel {

using TLocaleSettings = TFormatSettings;

// The formats of a locale: the defaults of TFormatSettings for 0; for any
// other ID the host's values for the locale, each value that cannot be read
// (or has no Windows-1252 form) replaced by its default: currency "$",
// separators ',' and '.', 2 currency decimals, date separator '/', short
// date "M/d/yyyy", long date "dddd, MMMM dd, yyyy", time separator ':',
// "AM"/"PM", English month and day names. The time formats are built from
// the locale's hour style: "hh" or "h" (leading zero or not), then ":mm"
// (":mm:ss" for the long form), then " AMPM" when the locale uses the
// 12-hour clock. TwoDigitYearCenturyWindow keeps its default.
// Thread-safe.
TLocaleSettings DefaultLocaleSettings(std::int32_t LocaleID);

}  // namespace tarvel
