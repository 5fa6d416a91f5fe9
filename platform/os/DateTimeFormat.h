#pragma once
// Date-time texts in the user's formats (TFormatSettings).
//
// FormatDateTime understands these format letters (either case):
//   d dd        day of the month without / with a leading zero
//   ddd dddd    short / long day name; ddddd the short date format,
//               dddddd the long date format
//   m mm        month number (minutes when they follow an hour letter)
//   mmm mmmm    short / long month name
//   yy yyyy     two-digit / four-digit year (y and yy, yyy and more)
//   h hh        hour (12-hour when the format holds am/pm, a/p or ampm)
//   n nn        minutes;  s ss  seconds;  z zzz  milliseconds
//   t tt        short / long time format;  c  short date + long time
//   am/pm a/p   the letters, keeping the case written in the format
//   ampm        TimeAMString / TimePMString
//   / :         DateSeparator / TimeSeparator
//   '..' ".."   literal text
// Every other character is copied.
//
// The readers accept the user's short date order (from ShortDateFormat),
// DateSeparator and TimeSeparator, as a person types them.

#include <string>

#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"

namespace tarvel {

std::string FormatDateTime(const std::string& Format, TDateTime Value,
                           const TFormatSettings& Settings);
std::string FormatDateTime(const std::string& Format, TDateTime Value);

// Dates: two or three numbers separated by DateSeparator in the order of
// ShortDateFormat (two numbers: the current year); two-digit years placed
// by FullYear. Times: hours, optional minutes, seconds and
// milliseconds (after "."), separated by TimeSeparator, optionally
// followed by TimeAMString / TimePMString or AM / PM. Date-times: a date,
// optionally followed by a blank and a time. Leading and trailing blanks
// are allowed. False when the text is not such a value.
bool TryStrToDate(const std::string& Text, TDateTime& Result, const TFormatSettings& Settings);
bool TryStrToTime(const std::string& Text, TDateTime& Result, const TFormatSettings& Settings);
bool TryStrToDateTime(const std::string& Text, TDateTime& Result,
                      const TFormatSettings& Settings);

// Places a year written with at most two digits in the window given by
// Window and the current year CurrentYearValue.
int ExpandTwoDigitYear(int Year, int Window, int CurrentYearValue);

// The one rule for a year typed with at most two digits: in the century
// starting at Settings.TwoDigitYearEpoch when that is set, else in the
// window of TwoDigitYearCenturyWindow around CurrentYearValue. Every
// reader of typed dates (the readers above, the entry controls, the
// shell's date completion) places two-digit years through it.
int FullYear(int Year, const TFormatSettings& Settings, int CurrentYearValue);

}  // namespace tarvel
