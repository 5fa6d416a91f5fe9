/*
 * Turns date-times into text by walking a format string letter by letter, and reads typed dates
 * and times back through a small scanner. The formatting entry points hand over to
 * AppendFormatted, which calls itself when a letter stands for another format held in the
 * settings. The readers run ScanDate and ScanTime over one TScanner, whose position carries on
 * from one to the next, and then insist that nothing but blanks is left. A reader that fails
 * leaves its Result as it was.
 */
#include "platform/os/DateTimeFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tarvel {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
char Upper(char C) { return static_cast<char>(std::toupper(static_cast<unsigned char>(C))); }

// The length is checked before each character is read, so a pattern that runs past the end of Text
// is simply no match.
bool StartsWithNoCase(const std::string& Text, std::size_t Pos, const char* What) {
  for (std::size_t i = 0; What[i] != '\0'; ++i) {
    if (Pos + i >= Text.size() || Upper(Text[Pos + i]) != Upper(What[i])) return false;
  }
  return true;
}

// Width is a minimum: Pad(7, 2) gives "07", while Pad(1234, 2) still gives all four digits.
std::string Pad(int Value, int Width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", Width, Value);
  return buf;
}

// True when the format from Pos on holds an am/pm, a/p or ampm marker
// outside quotes: hours then count on a 12-hour clock.
bool HasAmPm(const std::string& Format, std::size_t Pos) {
  // The quote character that opened the current literal, or 0 outside one. The other kind of quote
  // inside a literal is plain text.
  char quote = 0;
  for (std::size_t i = Pos; i < Format.size(); ++i) {
    const char c = Format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (StartsWithNoCase(Format, i, "am/pm") || StartsWithNoCase(Format, i, "a/p") ||
               StartsWithNoCase(Format, i, "ampm")) {
      return true;
    }
  }
  return false;
}

void AppendFormatted(std::string& Out, const std::string& Format, TDateTime Value,
                     const TFormatSettings& S, int Depth) {
  // Formats in the settings may name each other or themselves, for example a ShortDateFormat
  // holding "ddddd". The cap ends such a loop: the caller's format runs at depth 0 and nested ones
  // at 1 and 2.
  if (Depth > 2) return;
  int year, month, day, hour, min, sec, msec;
  DecodeDate(Value, year, month, day);
  DecodeTime(Value, hour, min, sec, msec);
  // The latest format letter in upper case. Separators and quoted text leave it alone, so the hour
  // letter is still remembered after the colon in "hh:mm".
  char last = 0;
  bool use12 = false;
  std::size_t i = 0;
  const std::size_t n = Format.size();
  // Measures the run of one letter in either case and moves i past it. Each case that uses it
  // therefore must not advance i again.
  auto count = [&](char c) {
    std::size_t k = i;
    while (k < n && Upper(Format[k]) == c) ++k;
    const std::size_t len = k - i;
    i = k;
    return len;
  };
  while (i < n) {
    const char starter = Format[i];
    char token = Upper(starter);
    if (std::isalpha(static_cast<unsigned char>(token))) {
      // In "hh:mm" the m run follows an hour and becomes minutes. In "hh:nn mm" the latest letter
      // is n, so the m run is the month again.
      if (token == 'M' && last == 'H') token = 'N';
      last = token;
    }
    switch (token) {
      case 'Y': {
        const std::size_t len = count('Y');
        Out += len <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      }
      case 'M': {
        const std::size_t len = count('M');
        // DecodeDate gives month 0 for a day outside the calendar. Names are left out then, since
        // month - 1 would index before the first name.
        if (month < 1) {
          if (len <= 2) Out += Pad(0, static_cast<int>(len));
        } else if (len == 1) {
          Out += std::to_string(month);
        } else if (len == 2) {
          Out += Pad(month, 2);
        } else if (len == 3) {
          Out += S.ShortMonthNames[month - 1];
        } else {
          Out += S.LongMonthNames[month - 1];
        }
        break;
      }
      case 'D': {
        const std::size_t len = count('D');
        if (len == 1) {
          Out += std::to_string(day);
        } else if (len == 2) {
          Out += Pad(day, 2);
        } else if (len == 3) {
          Out += S.ShortDayNames[DayOfWeek(Value) - 1];
        } else if (len == 4) {
          Out += S.LongDayNames[DayOfWeek(Value) - 1];
        } else if (len == 5) {
          AppendFormatted(Out, S.ShortDateFormat, Value, S, Depth + 1);
        } else {
          AppendFormatted(Out, S.LongDateFormat, Value, S, Depth + 1);
        }
        break;
      }
      case 'H': {
        const std::size_t start = i;
        const std::size_t len = count('H');
        // The search starts at the hour letters, so only a marker at or after them switches to the
        // 12-hour clock. With one, hour 13 shows as 1 and hour 0 as 12.
        use12 = HasAmPm(Format, start);
        int h = hour;
        if (use12) {
          h = hour % 12;
          if (h == 0) h = 12;
        }
        Out += len == 1 ? std::to_string(h) : Pad(h, 2);
        break;
      }
      case 'N': {
        // Counts the letter actually written, because this case is also reached by an m that was
        // turned into minutes.
        const std::size_t len = count(Upper(starter));
        Out += len == 1 ? std::to_string(min) : Pad(min, 2);
        break;
      }
      case 'S': {
        const std::size_t len = count('S');
        Out += len == 1 ? std::to_string(sec) : Pad(sec, 2);
        break;
      }
      case 'Z': {
        const std::size_t len = count('Z');
        Out += len == 1 ? std::to_string(msec) : Pad(msec, 3);
        break;
      }
      case 'T': {
        const std::size_t len = count('T');
        AppendFormatted(Out, len == 1 ? S.ShortTimeFormat : S.LongTimeFormat, Value, S,
                        Depth + 1);
        break;
      }
      case 'C': {
        count('C');
        AppendFormatted(Out, S.ShortDateFormat, Value, S, Depth + 1);
        // A value at exactly midnight shows the date alone, without the blank and the time.
        if (hour != 0 || min != 0 || sec != 0 || msec != 0) {
          Out += ' ';
          AppendFormatted(Out, S.LongTimeFormat, Value, S, Depth + 1);
        }
        break;
      }
      case 'A': {
        const bool pm = hour >= 12;
        if (StartsWithNoCase(Format, i, "am/pm")) {
          const char* text = pm ? "pm" : "am";
          // Keep the case the format used for the letters shown.
          const std::size_t at = pm ? i + 3 : i;
          for (int k = 0; k < 2; ++k)
            Out += std::isupper(static_cast<unsigned char>(Format[at + k]))
                       ? Upper(text[k])
                       : text[k];
          i += 5;
        } else if (StartsWithNoCase(Format, i, "a/p")) {
          // The letter shown also sets the case: in "a/p" the p stands two places after the a.
          const char c = pm ? Format[i + 2] : Format[i];
          Out += std::isupper(static_cast<unsigned char>(c)) ? (pm ? 'P' : 'A') : (pm ? 'p' : 'a');
          i += 3;
        } else if (StartsWithNoCase(Format, i, "ampm")) {
          Out += pm ? S.TimePMString : S.TimeAMString;
          i += 4;
        } else {
          Out += starter;
          ++i;
        }
        break;
      }
      case '/':
        Out += S.DateSeparator;
        ++i;
        break;
      case ':':
        Out += S.TimeSeparator;
        ++i;
        break;
      case '\'':
      case '"': {
        ++i;
        while (i < n && Format[i] != starter) Out += Format[i++];
        // A quote left open takes the rest of the format as literal text, and there is no closing
        // quote to step over.
        if (i < n) ++i;
        break;
      }
      default:
        Out += starter;
        ++i;
        break;
    }
  }
}

// ---- readers ----------------------------------------------------------------

struct TScanner {
  // A reference, so the text must outlive the scanner. The readers keep to this by scanning their
  // own parameter.
  const std::string& Text;
  std::size_t Pos = 0;

  void SkipBlanks() {
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  }
  bool AtEnd() const { return Pos >= Text.size(); }
  // Blanks are skipped even when the character does not match. This is why "31 / 12 / 2024" reads
  // like "31/12/2024".
  bool Char(char C) {
    SkipBlanks();
    if (Pos < Text.size() && Upper(Text[Pos]) == Upper(C)) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Word(const std::string& W) {
    SkipBlanks();
    // An empty word would match anywhere, so a marker left empty in the settings must count as
    // absent.
    if (W.empty() || !StartsWithNoCase(Text, Pos, W.c_str())) return false;
    Pos += W.size();
    return true;
  }
  // Up to 9 decimal digits; Digits receives how many were read.
  bool Number(int& Value, int& Digits) {
    SkipBlanks();
    Value = 0;
    Digits = 0;
    while (Pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Pos]))) {
      // Nine digits reach at most 999,999,999, which fits an int. A tenth digit fails the read
      // instead of overflowing.
      if (Digits == 9) return false;
      Value = Value * 10 + (Text[Pos] - '0');
      ++Digits;
      ++Pos;
    }
    return Digits > 0;
  }
};

enum class TDateOrder { MDY, DMY, YMD };

// The first d, m or y in the format decides the order: "yyyy-mm-dd" gives YMD and "M/d/yyyy" gives
// MDY. A format with none of them counts as MDY.
TDateOrder DateOrderOf(const std::string& Format) {
  for (char c : Format) {
    switch (Upper(c)) {
      case 'D': return TDateOrder::DMY;
      case 'M': return TDateOrder::MDY;
      case 'Y': return TDateOrder::YMD;
      default: break;
    }
  }
  return TDateOrder::MDY;
}

// Reads two or three numbers and assigns them by the order of the short date format. The scanner
// stops after the last number, so a time may follow; range checks are left to TryEncodeDate.
bool ScanDate(TScanner& S, TDateTime& Result, const TFormatSettings& F) {
  int n1, n2, n3 = 0, d1, d2, d3 = 0;
  if (!S.Number(n1, d1) || !S.Char(F.DateSeparator) || !S.Number(n2, d2)) return false;
  int year, month, day, yearDigits;
  int cy, cm, cd;
  DecodeDate(Today(), cy, cm, cd);
  const bool three = S.Char(F.DateSeparator);
  if (three && !S.Number(n3, d3)) return false;
  switch (DateOrderOf(F.ShortDateFormat)) {
    case TDateOrder::MDY:
      // The current year is given four digits, so the two-digit rule below does not touch it.
      month = n1; day = n2; year = three ? n3 : cy; yearDigits = three ? d3 : 4;
      break;
    case TDateOrder::DMY:
      day = n1; month = n2; year = three ? n3 : cy; yearDigits = three ? d3 : 4;
      break;
    default:
      if (three) {
        year = n1; month = n2; day = n3; yearDigits = d1;
      } else {
        year = cy; month = n1; day = n2; yearDigits = 4;
      }
      break;
  }
  // The digits typed decide, not the value: "24" is placed in a century, while "0024" stays the
  // year 24.
  if (yearDigits <= 2) year = FullYear(year, F, cy);
  return TryEncodeDate(year, month, day, Result);
}

bool ScanTime(TScanner& S, TDateTime& Result, const TFormatSettings& F) {
  int hour, min = 0, sec = 0, msec = 0, digits;
  if (!S.Number(hour, digits)) return false;
  bool hasMinutes = false;
  if (S.Char(F.TimeSeparator)) {
    if (!S.Number(min, digits)) return false;
    hasMinutes = true;
    if (S.Char(F.TimeSeparator)) {
      if (!S.Number(sec, digits)) return false;
      if (S.Char('.') && !S.Number(msec, digits)) return false;
    }
  }
  int offset = -1;  // -1: no marker, 0: morning, 12: afternoon
  // The marker from the settings is tried first, then the plain English one, so both are accepted
  // whatever the settings hold.
  if (S.Word(F.TimeAMString) || S.Word("AM")) {
    offset = 0;
  } else if (S.Word(F.TimePMString) || S.Word("PM")) {
    offset = 12;
  }
  // A lone number such as "13" is too vague to be a time; it needs minutes or a marker, as in "1
  // PM".
  if (!hasMinutes && offset < 0) return false;
  if (offset >= 0) {
    if (hour < 1 || hour > 12) return false;
    // Twelve is the first hour of its half day: 12 AM becomes 0 and 12 PM becomes 0 + 12 = 12.
    if (hour == 12) hour = 0;
    hour += offset;
  }
  return TryEncodeTime(hour, min, sec, msec, Result);
}

}  // namespace

std::string FormatDateTime(const std::string& Format, TDateTime Value,
                           const TFormatSettings& Settings) {
  std::string out;
  AppendFormatted(out, Format.empty() ? std::string("c") : Format, Value, Settings, 0);
  return out;
}

std::string FormatDateTime(const std::string& Format, TDateTime Value) {
  return FormatDateTime(Format, Value, GetFormatSettings());
}

bool TryStrToDate(const std::string& Text, TDateTime& Result, const TFormatSettings& Settings) {
  TScanner s{Text};
  TDateTime value;
  if (!ScanDate(s, value, Settings)) return false;
  s.SkipBlanks();
  if (!s.AtEnd()) return false;
  Result = value;
  return true;
}

bool TryStrToTime(const std::string& Text, TDateTime& Result, const TFormatSettings& Settings) {
  TScanner s{Text};
  TDateTime value;
  if (!ScanTime(s, value, Settings)) return false;
  s.SkipBlanks();
  if (!s.AtEnd()) return false;
  Result = value;
  return true;
}

bool TryStrToDateTime(const std::string& Text, TDateTime& Result,
                      const TFormatSettings& Settings) {
  TScanner s{Text};
  // Time stays 0 when the text ends after the date, which gives midnight.
  TDateTime date, time = 0;
  if (!ScanDate(s, date, Settings)) return false;
  s.SkipBlanks();
  if (!s.AtEnd() && !ScanTime(s, time, Settings)) return false;
  s.SkipBlanks();
  if (!s.AtEnd()) return false;
  Result = ComposeDateTime(date, time);
  return true;
}

// The window starts at CurrentYearValue - Window and spans 100 years. With window 50 in 2025 it
// starts at 1975: 75 gives 1975, while 74 gives 1974, which lies before the start and becomes
// 2074. Window 0 keeps the year in the current century.
int ExpandTwoDigitYear(int Year, int Window, int CurrentYearValue) {
  int result = Year + ((CurrentYearValue - Window) / 100) * 100;
  if (Window != 0 && result < CurrentYearValue - Window) result += 100;
  return result;
}

int FullYear(int Year, const TFormatSettings& Settings, int CurrentYearValue) {
  if (Settings.TwoDigitYearEpoch > 0) {
    const int epoch = Settings.TwoDigitYearEpoch;
    // With epoch 1950 the century base is 1900: 50 gives 1950, while 49 gives 1949, which lies
    // before the epoch and moves on to 2049.
    int result = epoch - epoch % 100 + Year;
    if (result < epoch) result += 100;
    return result;
  }
  return ExpandTwoDigitYear(Year, Settings.TwoDigitYearCenturyWindow, CurrentYearValue);
}

}  // namespace tarvel
