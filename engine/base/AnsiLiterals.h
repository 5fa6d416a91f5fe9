#pragma once
// The ANSI text forms of values: one fixed form, independent of the user's
// formats, used by expression literals, CAST, delimited text import and
// export, default values and the dataset layer.
//
//   date       yyyy-mm-dd            year padded to 4 digits, month and day
//                                    to 2 (readers take 1 or more digits)
//   time       hh:mm[:ss[.z]] AM|PM  12-hour clock unless MilitaryTime;
//                                    seconds only when not 0, milliseconds
//                                    (unpadded: 5 ms is ".5") only when the
//                                    seconds are written
//   date-time  date, one blank, time
//   boolean    True / False          (readers ignore case)
//   float      general form, "." as decimal separator, 15 digits at most
//   currency   up to four decimals, "." as decimal separator
//
// Readers raise EConvertError (ConvertError.h) with the whole input text
// quoted in the message. All routines are thread-safe; the float and
// currency readers consult the user's decimal separator (FormatSettings).

#include <string>

#include "engine/base/ConvertError.h"
#include "engine/base/EngineTypes.h"

namespace tarvel {

std::string DateToAnsiStr(TDateTime Value);
std::string TimeToAnsiStr(TDateTime Value, bool MilitaryTime);
std::string DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime);

// Whole days.
TDateTime AnsiStrToDate(const std::string& Text);
// The fraction of a day.
TDateTime AnsiStrToTime(const std::string& Text);
// A date and a time separated by a blank, a time alone (the text holds
// ":" but no blank) or a date alone.
TDateTime AnsiStrToDateTime(const std::string& Text);

std::string BooleanToAnsiStr(bool Value);
bool AnsiStrToBoolean(const std::string& Text);

std::string FloatToAnsiStr(double Value);
double AnsiStrToFloat(const std::string& Text);
std::string CurrToAnsiStr(Currency Value);
Currency AnsiStrToCurr(const std::string& Text);

// Non-raising forms for the validity tests: false instead of the error.
bool TryAnsiStrToDate(const std::string& Text, TDateTime& Value);
bool TryAnsiStrToTime(const std::string& Text, TDateTime& Value);
bool TryAnsiStrToDateTime(const std::string& Text, TDateTime& Value);
bool TryAnsiStrToBoolean(const std::string& Text, bool& Value);
bool TryAnsiStrToFloat(const std::string& Text, double& Value);
bool TryAnsiStrToCurr(const std::string& Text, Currency& Value);

}  // namespace tarvel
