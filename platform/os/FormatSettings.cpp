/*
 * Holds the process's single format record and builds the Spanish one, which takes effect only
 * where a caller passes or installs it.
 */
#include "platform/os/FormatSettings.h"

namespace tarvel {

TFormatSettings::TFormatSettings() = default;
TFormatSettings::TFormatSettings(const TFormatSettings&) = default;
TFormatSettings::TFormatSettings(TFormatSettings&&) noexcept = default;
TFormatSettings& TFormatSettings::operator=(const TFormatSettings&) = default;
TFormatSettings& TFormatSettings::operator=(TFormatSettings&&) noexcept = default;
TFormatSettings::~TFormatSettings() = default;

TFormatSettings& GetFormatSettings() {
  // Built once, on the first call, even when several threads make that call together.
  static TFormatSettings settings;
  return settings;
}

TFormatSettings SpanishFormatSettings() {
  // Fields not set below keep their defaults, such as the century window of 50, so assigning the
  // whole record elsewhere overwrites those too.
  TFormatSettings s;
  s.CurrencyString = "\x80";  // the euro sign in Windows-1252
  s.CurrencyFormat = 3;         // "1 \x80"
  s.NegCurrFormat = 8;          // "-1 \x80"
  s.ThousandSeparator = '.';
  s.DecimalSeparator = ',';
  s.CurrencyDecimals = 2;
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/mm/yyyy";
  s.LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
  s.TimeSeparator = ':';
  s.ShortTimeFormat = "hh:nn";
  s.LongTimeFormat = "hh:nn:ss";
  s.ShortMonthNames = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
  s.LongMonthNames = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                      "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  // The text is split after \xE1 because a hex escape takes in every hex digit that follows, and b
  // is one.
  s.ShortDayNames = {"dom", "lun", "mar", "mi\xE9", "jue", "vie", "s\xE1" "b"};
  s.LongDayNames = {"domingo", "lunes", "martes", "mi\xE9rcoles", "jueves", "viernes", "s\xE1" "bado"};
  s.LocaleName = "es_ES";
  return s;
}

}  // namespace tarvel
