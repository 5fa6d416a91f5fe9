/*
 * Builds and parses the fixed text forms of dates, times, booleans, floats and currency. Each
 * reader is a pair: the Try form parses and answers true or false, and the raising form wraps it
 * and hands the whole original text to RaiseConvertError. Dates and times are split by hand into
 * small integers, with the calendar and clock ranges left to TryEncodeDate and TryEncodeTime; the
 * date-time reader picks between the two or combines them. Floats and currency are delegated to
 * the platform number routines.
 */
#include "engine/base/AnsiLiterals.h"

#include <cmath>
#include <cstdio>

#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"

namespace tarvel {

namespace {

// A plain decimal integer: an optional sign and 1..9 digits.
bool ReadDecimal(const std::string& Text, int& Value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  // Nine digits keep v at 999999999 or less, so the int below cannot overflow. An empty text and a
  // lone sign fail here too.
  if (i >= Text.size() || Text.size() - i > 9) return false;
  int v = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return false;
    v = v * 10 + (Text[i] - '0');
  }
  Value = negative ? -v : v;
  return true;
}

std::string Pad(int Value, int Width) {
  // The width is a minimum, so longer values are not cut; 16 bytes hold an int of up to ten digits
  // with its sign.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", Width, Value);
  return buf;
}

// Only A is folded to upper case, so B must be passed in capitals. Both texts have to end
// together: "TRU" and "TRUE " do not match "TRUE".
bool EqualsNoCase(const std::string& A, const char* B) {
  std::size_t i = 0;
  for (; i < A.size() && B[i] != '\0'; ++i) {
    char a = A[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != B[i]) return false;
  }
  return i == A.size() && B[i] == '\0';
}

}  // namespace

std::string DateToAnsiStr(TDateTime Value) {
  int year, month, day;
  DecodeDate(Value, year, month, day);
  return Pad(year, 4) + "-" + Pad(month, 2) + "-" + Pad(day, 2);
}

std::string TimeToAnsiStr(TDateTime Value, bool MilitaryTime) {
  int hour, min, sec, msec;
  DecodeTime(Value, hour, min, sec, msec);
  bool afternoon = false;
  if (!MilitaryTime) {
    // Hour 13 becomes 1 PM; 12 becomes 0 here and is turned back into 12 PM by the next step,
    // which also writes midnight as 12 AM.
    if (hour >= 12) {
      afternoon = true;
      hour -= 12;
    }
    if (hour == 0) hour = 12;
  }
  std::string text = Pad(hour, 2) + ":" + Pad(min, 2);
  if (sec != 0) {
    text += ":" + Pad(sec, 2);
    if (msec != 0) text += "." + std::to_string(msec);
  }
  if (!MilitaryTime) text += afternoon ? " PM" : " AM";
  return text;
}

std::string DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime) {
  return DateToAnsiStr(Value) + " " + TimeToAnsiStr(Value, MilitaryTime);
}

bool TryAnsiStrToDate(const std::string& Text, TDateTime& Value) {
  // A leading dash leaves the year empty and is refused. "2024--01" fails the same way, with an
  // empty month.
  const std::size_t dash1 = Text.find('-');
  if (dash1 == std::string::npos) return false;
  const std::size_t dash2 = Text.find('-', dash1 + 1);
  if (dash2 == std::string::npos) return false;
  int year, month, day;
  if (!ReadDecimal(Text.substr(0, dash1), year) ||
      !ReadDecimal(Text.substr(dash1 + 1, dash2 - dash1 - 1), month) ||
      !ReadDecimal(Text.substr(dash2 + 1), day))
    return false;
  return TryEncodeDate(year, month, day, Value);
}

bool TryAnsiStrToTime(const std::string& Text, TDateTime& Value) {
  std::string text = Text;
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  int marker = -1;  // -1 none, 0 morning, 12 afternoon
  // The marker may stand anywhere, so "am 3:04" is read as well as "3:04 am". Only one occurrence
  // is removed; a second one stays in the digits and makes ReadDecimal fail.
  std::size_t at = text.find("AM");
  if (at != std::string::npos) {
    marker = 0;
  } else if ((at = text.find("PM")) != std::string::npos) {
    marker = 12;
  }
  if (marker >= 0) text.erase(at, 2);
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  // Trimming has to follow the removal of the marker: "01:05 PM" leaves "01:05 ", whose trailing
  // blank ReadDecimal would refuse.
  text = text.substr(b, e - b);

  const std::size_t colon1 = text.find(':');
  if (colon1 == std::string::npos) return false;
  int hour, min, sec = 0, msec = 0;
  if (!ReadDecimal(text.substr(0, colon1), hour)) return false;
  const std::string rest = text.substr(colon1 + 1);
  const std::size_t colon2 = rest.find(':');
  if (colon2 == std::string::npos) {
    if (!ReadDecimal(rest, min)) return false;
  } else {
    if (!ReadDecimal(rest.substr(0, colon2), min)) return false;
    const std::string seconds = rest.substr(colon2 + 1);
    const std::size_t dot = seconds.find('.');
    if (dot == std::string::npos) {
      if (!ReadDecimal(seconds, sec)) return false;
    } else if (!ReadDecimal(seconds.substr(0, dot), sec) ||
               !ReadDecimal(seconds.substr(dot + 1), msec)) {
      return false;
    }
  }
  // 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13. "13:00 PM" turns into hour 25, which
  // TryEncodeTime refuses.
  if (marker == 0 && hour == 12) hour = 0;
  if (marker == 12 && hour != 12) hour += 12;
  return TryEncodeTime(hour, min, sec, msec, Value);
}

bool TryAnsiStrToDateTime(const std::string& Text, TDateTime& Value) {
  // The first blank decides the form: what precedes it must be a date, so "10:30 AM" alone is
  // refused here. Later blanks belong to the time, as in "2024-03-07 01:05 PM".
  const std::size_t blank = Text.find(' ');
  if (blank != std::string::npos) {
    TDateTime date, time;
    if (!TryAnsiStrToDate(Text.substr(0, blank), date) ||
        !TryAnsiStrToTime(Text.substr(blank + 1), time))
      return false;
    // The parts are composed, not added, because a date before day zero is negative and its time
    // has to move the value further from zero.
    Value = ComposeDateTime(date, time);
    return true;
  }
  if (Text.find(':') != std::string::npos) return TryAnsiStrToTime(Text, Value);
  return TryAnsiStrToDate(Text, Value);
}

TDateTime AnsiStrToDate(const std::string& Text) {
  TDateTime value;
  // value has no initial content, so the return below relies on RaiseConvertError not coming back.
  if (!TryAnsiStrToDate(Text, value)) RaiseConvertError(SInvalidDate, Text);
  return value;
}

TDateTime AnsiStrToTime(const std::string& Text) {
  TDateTime value;
  if (!TryAnsiStrToTime(Text, value)) RaiseConvertError(SInvalidTime, Text);
  return value;
}

TDateTime AnsiStrToDateTime(const std::string& Text) {
  TDateTime value;
  if (!TryAnsiStrToDateTime(Text, value)) RaiseConvertError(SInvalidDateTime, Text);
  return value;
}

std::string BooleanToAnsiStr(bool Value) { return Value ? "True" : "False"; }

// Value is left untouched when the text is neither word; blanks around a word are not trimmed.
bool TryAnsiStrToBoolean(const std::string& Text, bool& Value) {
  if (EqualsNoCase(Text, "TRUE")) {
    Value = true;
    return true;
  }
  if (EqualsNoCase(Text, "FALSE")) {
    Value = false;
    return true;
  }
  return false;
}

bool AnsiStrToBoolean(const std::string& Text) {
  bool value;
  if (!TryAnsiStrToBoolean(Text, value)) RaiseConvertError(SInvalidBoolean, Text);
  return value;
}

std::string FloatToAnsiStr(double Value) { return FloatToStrGeneral(Value, '.'); }

bool TryAnsiStrToFloat(const std::string& Text, double& Value) {
  // The text is read in the user's form: every "." becomes the user's
  // decimal separator first.
  const char separator = GetFormatSettings().DecimalSeparator;
  std::string text = Text;
  for (char& c : text)
    if (c == '.') c = separator;
  // The separator passed here must be the one the loop wrote, which is why it is read once into a
  // local.
  return TryStrToFloat(text, Value, separator);
}

double AnsiStrToFloat(const std::string& Text) {
  double value;
  if (!TryAnsiStrToFloat(Text, value)) RaiseConvertError(SInvalidFloat, Text);
  return value;
}

std::string CurrToAnsiStr(Currency Value) { return CurrToStrGeneral(Value, '.'); }

// Uses the same separator exchange as TryAnsiStrToFloat, but reads straight into a Currency
// instead of passing through a double.
bool TryAnsiStrToCurr(const std::string& Text, Currency& Value) {
  const char separator = GetFormatSettings().DecimalSeparator;
  std::string text = Text;
  for (char& c : text)
    if (c == '.') c = separator;
  return TryStrToCurr(text, Value, separator);
}

Currency AnsiStrToCurr(const std::string& Text) {
  Currency value;
  // Currency has no message of its own and reports the floating point one.
  if (!TryAnsiStrToCurr(Text, value)) RaiseConvertError(SInvalidFloat, Text);
  return value;
}

}  // namespace tarvel
