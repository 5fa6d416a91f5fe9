/*
 * Turns field text into fixed-point amounts and dates and back, and judges the keys typed into
 * number and date fields. The functions keep no state of their own: text, limits and formats come
 * in as arguments, and a verdict, a new text or nullopt goes back for the caller to apply. A
 * number field passes through NumberEnterText, then NumberKeyPress and NumberChangedText for each
 * key, then NumberExit, with ReadNumber and FormatNumber underneath. Date fields run the same
 * course with DateKeyPress and DateExit on top of ReadDate. The limits live in two value objects,
 * whose setters adjust them to one another.
 */
#include "platform/entry/EntryRules.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/os/Clock.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel::entry {

namespace {

constexpr Currency kCurrMax = std::numeric_limits<Currency>::max();
constexpr Currency kCurrMin = std::numeric_limits<Currency>::min();

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

int CurrentYear() { return os::GetLocalTime().Year; }

// The value when Text reads as a number, else nullopt.
std::optional<Currency> Read(const std::string& text, const TFormatSettings& f) {
  // ReadNumber leaves its output alone on failure, so the optional is what separates a text that
  // reads as 0 from one that does not read.
  Currency v = 0;
  if (!ReadNumber(text, f.DecimalSeparator, v)) return std::nullopt;
  return v;
}

}  // namespace

// ---- Numbers ----

Currency RoundToDecimals(Currency value, int decimals) {
  // Currency holds four decimals, so from four on there is nothing to round; below that the unit
  // is 10 to the power of 4 - decimals, for example 100 for two decimals.
  if (decimals >= 4) return value;
  if (decimals < 0) decimals = 0;
  Currency unit = 1;
  for (int i = decimals; i < 4; ++i) unit *= 10;
  // Division truncates toward zero and the remainder takes the sign of the value, so both signs
  // need a test of their own. With unit 100, 12350 gives q 123 and r 50, which rounds up to 12400;
  // -12350 gives -123 and -50, which rounds down to -12400.
  Currency q = value / unit;
  const Currency r = value % unit;
  if (r * 2 >= unit) ++q;
  else if (-r * 2 >= unit) --q;
  // The largest values keep their last whole unit when rounding up would
  // leave the range.
  __int128 result = static_cast<__int128>(q) * unit;
  // The product is formed in 128 bits so that it can be compared before narrowing.
  // 9223372036854775800 at no decimals rounds up to 9223372036854780000, past the range, and comes
  // back as 9223372036854770000 instead.
  if (result > kCurrMax) return (kCurrMax / unit) * unit;
  if (result < kCurrMin) return (kCurrMin / unit) * unit;
  return static_cast<Currency>(result);
}

void TQuenzNumberObject::SetMinValor(Currency value) {
  // Clamping comes before rounding. The maximum is already a multiple of the rounding unit, so
  // rounding a value at or below it cannot push the minimum past it.
  if (value > FMaxValor) value = FMaxValor;
  FMinValor = RoundToDecimals(value, FDecimales);
  if (FMinValor > FActValor) FActValor = FMinValor;
}

void TQuenzNumberObject::SetMaxValor(Currency value) {
  if (value < FMinValor) value = FMinValor;
  FMaxValor = RoundToDecimals(value, FDecimales);
  if (FMaxValor < FActValor) FActValor = FMaxValor;
}

// Clamps first and rounds second; as both limits are already rounded to FDecimales, the rounded
// result still lies between them.
void TQuenzNumberObject::SetActValor(Currency value) { FActValor = RoundToDecimals(Clamp(value), FDecimales); }

void TQuenzNumberObject::SetDecimales(int decimals) {
  // Going to more decimals does not bring back digits that an earlier rounding dropped: 1.24
  // rounded to none is 1, and stays 1 when two decimals are set again.
  FDecimales = decimals;
  FMinValor = RoundToDecimals(FMinValor, decimals);
  FMaxValor = RoundToDecimals(FMaxValor, decimals);
  FActValor = RoundToDecimals(FActValor, decimals);
}

Currency TQuenzNumberObject::Clamp(Currency value) const {
  if (value < FMinValor) return FMinValor;
  if (value > FMaxValor) return FMaxValor;
  return value;
}

// Walks the text once, from the sign through the whole digits and the separator to the decimals,
// and succeeds only when the walk ends at the end of the text. Blanks, '%' and thousands
// separators therefore make it fail, and callers strip them first where they may occur. The output
// is written on success alone.
bool ReadNumber(const std::string& text, char decimalSeparator, Currency& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  __int128 whole = 0;
  int digits = 0;
  bool saturated = false;
  for (; i < text.size() && IsDigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    // Once the whole part passes the range its value no longer matters, but the loop goes on so
    // that the remaining digits are still consumed and checked. Stopping the arithmetic here also
    // keeps a very long text from overflowing the 128-bit total.
    if (!saturated) {
      whole = whole * 10 + (text[i] - '0');
      if (whole > static_cast<__int128>(kCurrMax)) saturated = true;
    }
  }
  __int128 fraction = 0;
  int fractionDigits = 0;
  if (i < text.size() && text[i] == decimalSeparator) {
    ++i;
    for (; i < text.size() && IsDigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
      // Digits past the fourth are consumed without being used, so "1.23456" reads as 12345, cut
      // and not rounded.
      if (fractionDigits < 4) {
        fraction = fraction * 10 + (text[i] - '0');
        ++fractionDigits;
      }
    }
  }
  // Digits of both parts share one counter, so "12." and ".5" read while ".", "-" and the empty
  // text do not.
  if (i != text.size() || digits == 0) return false;
  // Scales short decimals up to four places: ".5" has fraction 5 after one digit and becomes 5000.
  for (; fractionDigits < 4; ++fractionDigits) fraction *= 10;
  // One past the maximum is enough to trigger the clamp below; negated, it is exactly the smallest
  // Currency value.
  __int128 total = saturated ? static_cast<__int128>(kCurrMax) + 1 : whole * 10000 + fraction;
  if (negative) total = -total;
  if (total > kCurrMax) value = kCurrMax;
  else if (total < kCurrMin) value = kCurrMin;
  else value = static_cast<Currency>(total);
  return true;
}

std::string FormatNumber(Currency value, int decimals, bool thousands, const TFormatSettings& f) {
  if (decimals < 0) decimals = 0;
  // Rounding comes before the sign and the digits are taken, so -0.4 at no decimals becomes 0 and
  // shows without a minus.
  const Currency rounded = RoundToDecimals(value, decimals);
  const bool negative = rounded < 0;
  // The negation is done in 128 bits because the smallest Currency value has no positive
  // counterpart in 64.
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-static_cast<__int128>(rounded))
                                         : static_cast<unsigned __int128>(rounded);
  const auto whole = static_cast<unsigned long long>(magnitude / 10000);
  auto fraction = static_cast<unsigned>(magnitude % 10000);
  std::string digits = std::to_string(whole);
  std::string out;
  if (thousands) {
    const int n = static_cast<int>(digits.size());
    for (int k = 0; k < n; ++k) {
      // A separator goes in wherever the number of digits still to come is a multiple of three:
      // for "1234567" that is before k = 1 (six left) and k = 4 (three left). The k > 0 test keeps
      // one from leading a text such as "123".
      if (k > 0 && (n - k) % 3 == 0) out += f.ThousandSeparator;
      out += digits[static_cast<std::size_t>(k)];
    }
  } else {
    out = digits;
  }
  if (decimals > 0) {
    out += f.DecimalSeparator;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", fraction);
    std::string frac = buf;
    // The fraction is always four digits wide here, padded with leading zeros so that 0.05 does
    // not turn into 0.5. As the value is already rounded, the substring drops nothing but zeros;
    // places past the fourth are filled with zeros.
    if (decimals <= 4) out += frac.substr(0, static_cast<std::size_t>(decimals));
    else out += frac + std::string(static_cast<std::size_t>(decimals - 4), '0');
  }
  bool zero = rounded == 0;
  return (negative && !zero ? "-" : "") + out;
}

TKeyVerdict NumberKeyPress(const std::string& text, char32_t key, const TQuenzNumberObject& o, TPorcent porcent,
                           const TFormatSettings& f) {
  return NumberKeyPress(text, text.size(), 0, key, o, porcent, f);
}

TKeyVerdict NumberKeyPress(const std::string& text, std::size_t selStart, std::size_t selLength, char32_t key,
                           const TQuenzNumberObject& o, TPorcent porcent, const TFormatSettings& f) {
  // Cuts the selection back to the text, since substr throws when its start lies past the end.
  selStart = std::min(selStart, text.size());
  selLength = std::min(selLength, text.size() - selStart);
  // What stays of the text when the key replaces the selection, and the
  // text the key makes.
  const std::string kept = text.substr(0, selStart) + text.substr(selStart + selLength);
  const char32_t dec = static_cast<unsigned char>(f.DecimalSeparator);
  const bool accepted = key == 8 || key == ' ' || IsDigit(key) || (key == '%' && porcent != TPorcent::Numero) ||
                        (key == '-' && o.MinValor() < 0) ||
                        (key == dec && o.Decimales() > 0 && o.TipoDato == TDato::Reales);
  if (!accepted) return TKeyVerdict::Refuse;
  // Looks at what stays beside the selection, so a separator typed over a selected "1.5" is
  // accepted although the old text had one.
  if ((key == dec || key == '%' || key == '-') && Contains(kept, static_cast<char>(key))) return TKeyVerdict::Refuse;
  if (key == '-' && !kept.empty()) return TKeyVerdict::Refuse;
  if (key == ' ') {
    // Tries out one "000" and then a second. With a maximum of 1000, "99" grows to "99000", which
    // the change rule turns into "1000"; "1000000" is then too large, so the blank itself is
    // dropped. With room left, as for "5" under the default maximum, the blank goes in as well.
    const std::string grown = NumberChangedText(text + "000", o, f);
    auto further = Read(grown + "000", f);
    return further && *further > o.MaxValor() ? TKeyVerdict::AppendThousandsOnly : TKeyVerdict::AppendThousands;
  }
  if (IsDigit(key) || key == '-' || key == dec) {
    const std::string typed = text.substr(0, selStart) + static_cast<char>(key) + text.substr(selStart + selLength);
    auto v = Read(typed, f);
    // A text that does not read, such as a lone "-" or one with '%' inside, passes here, and
    // NumberChangedText applies the maximum once it reads. With a maximum of 100, "50%" plus '0'
    // is accepted as "50%0" and then becomes "100%". The minimum is not tested, because "1" must
    // be possible on the way to "15" when the minimum is 10.
    if (v && *v > o.MaxValor()) return TKeyVerdict::Refuse;
  }
  return TKeyVerdict::Accept;
}

std::string NumberChangedText(const std::string& text, const TQuenzNumberObject& o, const TFormatSettings& f) {
  std::string t = text;
  const std::size_t pct = t.find('%');
  // A '%' that is already last is left alone; one with text after it moves, so "1%2" becomes
  // "12%".
  if (pct != std::string::npos && pct + 1 != t.size()) {
    t.erase(pct, 1);
    t += '%';
  }
  const std::size_t sep = t.find(f.DecimalSeparator);
  if (sep != std::string::npos) {
    std::size_t i = sep + 1;
    int kept = 0;
    while (i < t.size()) {
      if (IsDigit(static_cast<unsigned char>(t[i]))) {
        if (kept >= o.Decimales()) {
          // Erasing brings the next character to position i, so the index must not advance. Other
          // characters are stepped over, which keeps the '%' in "1.239%" when it is cut to
          // "1.23%".
          t.erase(i, 1);
          continue;
        }
        ++kept;
      }
      ++i;
    }
  }
  const bool percent = !t.empty() && t.back() == '%';
  auto v = Read(percent ? t.substr(0, t.size() - 1) : t, f);
  if (v && *v > o.MaxValor()) {
    Currency max = o.MaxValor();
    // The limit as plain text: decimals only as far as they are used.
    int decimals = 4;
    while (decimals > 0 && RoundToDecimals(max, decimals - 1) == max) --decimals;
    t = FormatNumber(max, decimals, false, f) + (percent ? "%" : "");
  }
  return t;
}

std::string NumberEnterText(const std::string& text, const TFormatSettings& f) {
  std::string out;
  for (char c : text) {
    // Dropping the thousands separators is what lets NumberKeyPress and NumberChangedText read the
    // text and hold it to the maximum while it is edited.
    if (IsDigit(static_cast<unsigned char>(c)) || c == '-' || c == '%' || c == f.DecimalSeparator) out += c;
  }
  return out;
}

std::optional<std::string> NumberInitText(Currency value, const TQuenzNumberObject& o, TPorcent porcent,
                                          bool hideSeparator, bool hadPercent, const TFormatSettings& f) {
  // Entero overrides Decimales, so 12.5 shows as "13". The value is not clamped here; it is shown
  // as given.
  const int decimals = o.TipoDato == TDato::Reales ? o.Decimales() : 0;
  if (decimals < 0 || decimals > 18) return std::nullopt;
  std::string t = FormatNumber(value, decimals, !hideSeparator, f);
  if (porcent == TPorcent::Porcentaje || hadPercent) t += '%';
  return t;
}

std::string NumberPorcentText(const std::string& text, TPorcent porcent) {
  std::string t = text;
  // Ambos matches neither branch and leaves the text as it is.
  if (porcent == TPorcent::Porcentaje) {
    if (!Contains(t, '%')) t += '%';
  } else if (porcent == TPorcent::Numero) {
    std::string out;
    for (char c : t)
      if (c != '%') out += c;
    t = out;
  }
  return t;
}

std::optional<TNumberExit> NumberExit(const std::string& text, const TQuenzNumberObject& o, TPorcent porcent,
                                      bool hideSeparator, const TFormatSettings& f) {
  std::string t = text;
  bool percent = false;
  if (!t.empty() && t.back() == '%') {
    percent = true;
    t.pop_back();
  }
  // An emptied field, or one holding just '%', counts as zero and then still goes through the
  // minimum.
  if (t.empty()) t = "0";
  std::string digits;
  for (char c : t) {
    // Removes what typing or display may have left in the text, such as the blank in "5000 " or
    // thousands separators. A lone "-" survives this and fails to read, which gives nullopt.
    if (IsDigit(static_cast<unsigned char>(c)) || c == '-' || c == f.DecimalSeparator) digits += c;
  }
  auto v = Read(digits, f);
  if (!v) return std::nullopt;
  Currency value = *v;
  if (value < o.MinValor()) value = o.MinValor();
  if (o.Decimales() < 0 || o.Decimales() > 18) return std::nullopt;
  // A whole-number field shows no decimals.
  const int decimals = o.TipoDato == TDato::Entero ? 0 : o.Decimales();
  TNumberExit out;
  out.Value = RoundToDecimals(value, decimals);
  // FormatNumber rounds the same value to the same decimals as the line above, so Text and Value
  // agree.
  out.Text = FormatNumber(value, decimals, !hideSeparator, f);
  if (percent || porcent == TPorcent::Porcentaje) out.Text += '%';
  return out;
}

std::optional<Currency> NumberPasteValue(const std::string& clipboard, const TQuenzNumberObject& o,
                                         const TFormatSettings& f) {
  std::string t;
  for (char c : clipboard)
    if (c != f.ThousandSeparator) t += c;
  // Blanks around the number are no part of it.
  const std::size_t b = t.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  t = t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
  auto v = Read(t, f);
  if (!v) return std::nullopt;
  return o.Clamp(*v);
}

// ---- Dates ----

namespace {

bool ValidDate(const TDateParts& d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.Year < 1 || d.Year > 9999 || d.Month < 1 || d.Month > 12 || d.Day < 1) return false;
  const bool leap = (d.Year % 4 == 0 && d.Year % 100 != 0) || d.Year % 400 == 0;
  const int limit = days[d.Month - 1] + (d.Month == 2 && leap ? 1 : 0);
  return d.Day <= limit;
}

// The order of day, month and year in the format: "DMY", "MDY" or "YMD".
std::string FieldOrder(const std::string& format) {
  std::string order;
  for (char c : format) {
    char k = 0;
    if (c == 'd' || c == 'D') k = 'D';
    else if (c == 'm' || c == 'M') k = 'M';
    else if (c == 'y' || c == 'Y') k = 'Y';
    // Each letter counts at its first appearance, so "dd/MM/yyyy" gives "DMY". A format without
    // all three falls back to day, month, year, which guarantees callers three fields to index.
    if (k && !Contains(order, k)) order += k;
  }
  return order.size() == 3 ? order : "DMY";
}

}  // namespace

bool ReadDate(const std::string& text, const TFormatSettings& f, TDateParts& date) {
  std::string t = text;
  const std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  t = t.substr(b, t.find_last_not_of(' ') - b + 1);
  int parts[3] = {0, 0, 0};
  int lengths[3] = {0, 0, 0};
  int count = 0;
  for (std::size_t i = 0; i < t.size();) {
    // Reached with text left over after three parts, so "1/2/3/4" is refused before the arrays are
    // overrun.
    if (count == 3) return false;
    int value = 0, len = 0;
    while (i < t.size() && IsDigit(static_cast<unsigned char>(t[i]))) {
      if (len >= 4) return false;
      value = value * 10 + (t[i] - '0');
      ++len;
      ++i;
    }
    if (len == 0) return false;
    parts[count] = value;
    lengths[count] = len;
    ++count;
    if (i < t.size()) {
      // A separator must have something after it, which refuses "15/"; an empty part as in
      // "15//26" fails on its zero length in the next round.
      if (t[i] != f.DateSeparator || i + 1 == t.size()) return false;
      ++i;
    }
  }
  if (count < 2) return false;
  const std::string order = FieldOrder(f.ShortDateFormat);
  TDateParts d;
  int yearLength = 4;
  if (count == 2) {
    std::string dm;
    // Leaves out the year and keeps the other two in order, so "03/15" under "MM/dd/yyyy" is month
    // 3, day 15.
    for (char k : order)
      if (k != 'Y') dm += k;
    (dm[0] == 'D' ? d.Day : d.Month) = parts[0];
    (dm[1] == 'D' ? d.Day : d.Month) = parts[1];
    d.Year = CurrentYear();
  } else {
    for (int k = 0; k < 3; ++k) {
      if (order[static_cast<std::size_t>(k)] == 'D') d.Day = parts[k];
      else if (order[static_cast<std::size_t>(k)] == 'M') d.Month = parts[k];
      else {
        d.Year = parts[k];
        yearLength = lengths[k];
      }
    }
    // The typed length decides, not the value: "26" is completed by FullYear, while "0026" stands
    // for year 26.
    if (yearLength <= 2) d.Year = FullYear(d.Year, f, CurrentYear());
  }
  // Runs after the year is filled in, so "29/02" without a year is valid in leap years only. The
  // output stays untouched on failure.
  if (!ValidDate(d)) return false;
  date = d;
  return true;
}

double DateSerial(const TDateParts& d) {
  // Days from 1 January of year 1 (proleptic Gregorian), then moved to the
  // day count starting 30 December 1899.
  auto daysBefore = [](int y, int m, int day) {
    static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long yy = y - 1;
    // The quotients count the leap days of the years before y, and the line after adds the one of
    // y itself once February is over. For 1 January 1900 this gives 693595, for 30 December 1899
    // it gives 693593, hence serial 2. The month must be 1 to 12, as it indexes the table.
    long n = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + day - 1;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (leap && m > 2) ++n;
    return n;
  };
  return static_cast<double>(daysBefore(d.Year, d.Month, d.Day) - daysBefore(1899, 12, 30));
}

std::string FormatDate(const TDateParts& d, const TFormatSettings& f) {
  const std::string order = FieldOrder(f.ShortDateFormat);
  std::string out;
  char buf[8];
  for (char k : order) {
    if (!out.empty()) out += f.DateSeparator;
    // Takes just the order from the format and fixes the widths, so a short typed year comes out
    // with four digits.
    if (k == 'D') std::snprintf(buf, sizeof buf, "%02d", d.Day);
    else if (k == 'M') std::snprintf(buf, sizeof buf, "%02d", d.Month);
    else std::snprintf(buf, sizeof buf, "%04d", d.Year);
    out += buf;
  }
  return out;
}

int DateTextLength(const TFormatSettings& f) { return static_cast<int>(f.ShortDateFormat.size()); }

std::optional<double> TQuenzDateObject::Serial(const std::string& text) const {
  TDateParts d;
  // An empty text fails to read as well, which is how an unset limit comes to mean no limit.
  if (!ReadDate(text, *FFormats, d)) return std::nullopt;
  return DateSerial(d);
}

void TQuenzDateObject::SetMinFecha(const std::string& value) {
  auto v = Serial(value);
  if (!v) {
    FMinFecha.clear();
    return;
  }
  auto max = Serial(FMaxFecha);
  FMinFecha = max && *v > *max ? FMaxFecha : value;
  // Read again because the stored minimum may now be the maximum's text. ActFecha moves only if it
  // holds a date; an empty one stays empty.
  auto min = Serial(FMinFecha);
  auto act = Serial(FActFecha);
  if (act && min && *min > *act) FActFecha = FMinFecha;
}

void TQuenzDateObject::SetMaxFecha(const std::string& value) {
  auto v = Serial(value);
  if (!v) {
    FMaxFecha.clear();
    return;
  }
  auto min = Serial(FMinFecha);
  FMaxFecha = min && *v < *min ? FMinFecha : value;
  auto act = Serial(FActFecha);
  if (act && *v < *act) FActFecha = value;
}

void TQuenzDateObject::SetActFecha(const std::string& value) {
  auto min = Serial(FMinFecha);
  auto max = Serial(FMaxFecha);
  auto v = Serial(value);
  std::string t = v ? value : std::string();
  if (t.empty()) {
    // Without a readable date the minimum steps in only when both limits are set; otherwise
    // ActFecha ends up empty.
    if (min && max) t = FMinFecha;
    FActFecha = t;
    return;
  }
  if (min && *v < *min) t = FMinFecha;
  else if (max && *v > *max) t = FMaxFecha;
  FActFecha = t;
}

TKeyVerdict DateKeyPress(const std::string& text, int selLength, char32_t key, const TFormatSettings& f) {
  // Comes before the length test, so Backspace still works in a full field.
  if (key == 8) return TKeyVerdict::Accept;
  if (!IsDigit(key)) return TKeyVerdict::Refuse;
  const int length = static_cast<int>(text.size());
  if (length >= DateTextLength(f)) return selLength > 0 ? TKeyVerdict::ClearFirst : TKeyVerdict::Refuse;
  // Typing "1503" shows the effect: "15" has two characters and no separator, so '0' brings one
  // along and gives "15/0". At five characters, "15/03", the next digit does the same before the
  // year.
  if ((length == 2 && !Contains(text, f.DateSeparator)) || length == 5) return TKeyVerdict::SeparatorFirst;
  return TKeyVerdict::Accept;
}

std::string DateExit(const std::string& text, const TQuenzDateObject& o, const TFormatSettings& f) {
  TDateParts d;
  std::string t;
  std::optional<double> value;
  if (ReadDate(text, f, d)) {
    t = FormatDate(d, f);
    value = DateSerial(d);
  }
  TDateParts limit;
  // An unreadable text counts as lying before the minimum. The limit is written through
  // FormatDate, so it appears in full width even if it was set in a shorter form.
  if (ReadDate(o.MinFecha(), f, limit) && (!value || *value < DateSerial(limit))) return FormatDate(limit, f);
  if (value && ReadDate(o.MaxFecha(), f, limit) && *value > DateSerial(limit)) return FormatDate(limit, f);
  return t;
}

std::optional<std::string> DatePasteText(const std::string& clipboard, const TFormatSettings& f) {
  TDateParts d;
  // The date is read as a check only; the clipboard text goes back as it came, not reformatted.
  if (!ReadDate(clipboard, f, d)) return std::nullopt;
  return clipboard;
}

std::optional<std::string> DatePasteResult(const std::string& text, int selStart, int selLength,
                                           const std::string& clipboard, const TFormatSettings& f) {
  auto pasted = DatePasteText(clipboard, f);
  if (!pasted) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // Must precede the substr calls, which need a selection that lies within the text.
  if (selStart < 0 || selLength < 0 || selStart + selLength > length) return std::nullopt;
  std::string result;
  if (length >= DateTextLength(f)) {
    if (selLength == 0) return std::nullopt;
    // Any selection in a full text replaces all of it, even if just the month was selected.
    result = *pasted;
  } else {
    result = text.substr(0, static_cast<std::size_t>(selStart)) + *pasted +
             text.substr(static_cast<std::size_t>(selStart + selLength));
  }
  if (static_cast<int>(result.size()) > DateTextLength(f)) return std::nullopt;
  return result;
}

// ---- Text ----

std::string FillCeroText(const std::string& text, bool fillCero, int maxLength) {
  if (!fillCero || maxLength <= 0 || text.empty()) return text;
  int chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars >= maxLength) return text;
  return std::string(static_cast<std::size_t>(maxLength - chars), '0') + text;
}

}  // namespace tarvel::entry
