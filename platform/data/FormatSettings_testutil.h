#pragma once
// The formats of a Spanish user, as the shell sets them at start-up: the
// dataset tests' texts ("0,1", "31/12/2023", "12,50 €") are written in them.

#include "platform/data/FormatSettings.h"

namespace tarvel::data::test {

inline TFormatSettings SpanishFormats() {
  TFormatSettings s;
  s.DecimalSeparator = ',';
  s.ThousandSeparator = '.';
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/mm/yyyy";
  s.LongTimeFormat = "hh:nn:ss";
  s.ShortTimeFormat = "hh:nn";
  s.CurrencyString = "\x80";  // the euro sign in Windows-1252
  s.CurrencyDecimals = 2;
  s.LocaleName = "es_ES";
  return s;
}

}  // namespace tarvel::data::test
