#pragma once
// The value forms a field's buffer holds (the engine's record forms) and
// the conversions between them and the values fields show:
//
//   type                 buffer form
//   string, fixed char   Size + 1 bytes: Windows-1252 text ended by a zero
//   small int, word      16-bit signed / unsigned
//   integer, auto-inc    32-bit signed
//   large int            64-bit signed
//   boolean              16-bit word: 0 false, anything else true (1 written)
//   float, currency      IEEE double
//   BCD                  the 34-byte BCD record (TBCDValue)
//   date                 32-bit day number, 1 January 0001 = day 1
//   time                 32-bit milliseconds since midnight
//   date-time            IEEE double of milliseconds: day x 86,400,000 + time
//   bytes                Size raw bytes
//
// Currency is a 64-bit integer of value x 10,000; a date-time in memory is
// a double, days since 30 December 1899 with the time as the fraction.
//
// Pure functions, thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/BCD.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/ValueTypes.h"

namespace tarvel::data {

// The value forms and calendar routines are the engine's own (platform/os),
// shared so that a field converts exactly as the engine stores.
using tarvel::Currency;
using tarvel::kCurrencyScale;
using tarvel::TDateTime;
using tarvel::kMSecsPerDay;
using tarvel::kDateDelta;
using tarvel::TBCDValue;
using tarvel::TTimeStamp;
using tarvel::CurrToBCDValue;
using tarvel::TryBCDValueToCurr;
using tarvel::TryEncodeDate;
using tarvel::TryEncodeTime;
using tarvel::DecodeDate;
using tarvel::DecodeTime;
using tarvel::DateTimeToTimeStamp;
using tarvel::TimeStampToDateTime;
using tarvel::TimeStampToMSecs;
using tarvel::MSecsToTimeStamp;

// A double as currency, rounded to the nearest ten-thousandth, ties to
// even; false when not finite or outside the currency range.
bool TryDoubleToCurr(double Value, Currency& Result);
inline double CurrToDouble(Currency Value) { return static_cast<double>(Value) / kCurrencyScale; }

// UTF-8 text to the Windows-1252 bytes of a buffer; raises EConvertError
// (SNoWindows1252Form) when a character has no Windows-1252 form or the
// text is not UTF-8. Never substitutes '?'.
std::string ToBufferText(std::string_view Utf8);
// Windows-1252 bytes to UTF-8 (never fails).
std::string FromBufferText(std::string_view Cp1252);

}  // namespace tarvel::data
