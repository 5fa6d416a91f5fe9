#include "platform/data/FormatSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/data/DBError.h"
#include "platform/os/CodePage.h"
#include "platform/os/Collation.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel::data {

namespace {

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

int AnsiCompareText(std::string_view A, std::string_view B) {
  return os::CollateUtf8(FormatSettings().LocaleName, A, B, true);
}

int AnsiCompareStr(std::string_view A, std::string_view B) {
  return os::CollateUtf8(FormatSettings().LocaleName, A, B, false);
}

bool AnsiSameText(std::string_view A, std::string_view B) { return AnsiCompareText(A, B) == 0; }

std::string IntToStr(long long Value) { return std::to_string(Value); }

bool TryStrToInt64(std::string_view Text, long long& Value) {
  const std::string t(Trim(Text));
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end != t.c_str() + t.size()) return false;
  Value = v;
  return true;
}

long long StrToInt64(std::string_view Text) {
  long long v;
  if (!TryStrToInt64(Text, v)) throw EConvertError(FormatMessage(SNotAnInteger, {Text}));
  return v;
}

int StrToInt(std::string_view Text) {
  long long v;
  if (!TryStrToInt64(Text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError(FormatMessage(SNotAnInteger, {Text}));
  return static_cast<int>(v);
}

std::string FloatToStr(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", Value);
  std::string s(buf);
  // Exponent as E+20 -> E20, E-05 -> E-5.
  const auto e = s.find('E');
  std::string mant = s.substr(0, e), exp;
  if (e != std::string::npos) {
    std::string x = s.substr(e + 1);
    const bool neg = x[0] == '-';
    x.erase(0, 1);
    while (x.size() > 1 && x[0] == '0') x.erase(0, 1);
    exp = std::string("E") + (neg ? "-" : "") + x;
  }
  if (mant.find('.') != std::string::npos) {
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
  }
  for (char& c : mant)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return mant + exp;
}

bool TryStrToFloat(std::string_view Text, double& Value) {
  std::string t(Trim(Text));
  if (t.empty()) return false;
  const char sep = FormatSettings().DecimalSeparator;
  for (char& c : t) {
    if (c == sep)
      c = '.';
    else if (c == '.' && sep != '.')
      return false;
    else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'))
      return false;
  }
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

double StrToFloat(std::string_view Text) {
  double v;
  if (!TryStrToFloat(Text, v)) throw EConvertError(FormatMessage(SNotAFloat, {Text}));
  return v;
}

std::string FloatToStrFixed(double Value, int Digits) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", Digits, Value);
  std::string s(buf);
  for (char& c : s)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return s;
}

std::string CurrToStrFixed(Currency Value, int Digits) {
  if (Digits < 0) Digits = 0;
  if (Digits > 4) Digits = 4;
  // Round to Digits decimals, ties away from zero (as a displayed amount).
  __int128 v = Value;
  __int128 unit = 1;
  for (int i = Digits; i < 4; ++i) unit *= 10;
  const bool neg = v < 0;
  if (neg) v = -v;
  v = (v + unit / 2) / unit;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  while (static_cast<int>(digits.size()) <= Digits) digits.insert(0, "0");
  std::string out = digits.substr(0, digits.size() - Digits);
  if (Digits > 0) out += FormatSettings().DecimalSeparator + digits.substr(digits.size() - Digits);
  if (neg && out.find_first_not_of("0,.") != std::string::npos) out.insert(0, "-");
  return out;
}

std::string CurrToStr(Currency Value) {
  std::string s = CurrToStrFixed(Value, 4);
  const char sep = FormatSettings().DecimalSeparator;
  while (s.back() == '0') s.pop_back();
  if (s.back() == sep) s.pop_back();
  return s;
}

bool TryStrToCurr(std::string_view Text, Currency& Value) {
  const std::string_view t = Trim(Text);
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  __int128 v = 0;
  int places = 0, digits = 0;
  bool point = false, sticky = false;
  int roundDigit = -1;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == FormatSettings().DecimalSeparator && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    if (!point || places < 4) {
      v = v * 10 + (c - '0');
      if (point) ++places;
      if (v > static_cast<__int128>(std::numeric_limits<Currency>::max()) * 10) return false;
    } else if (roundDigit < 0) {
      roundDigit = c - '0';
    } else if (c != '0') {
      sticky = true;
    }
  }
  if (digits == 0) return false;
  for (; places < 4; ++places) v *= 10;
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || v % 2 != 0))) ++v;
  if (neg) v = -v;
  if (v < std::numeric_limits<Currency>::min() || v > std::numeric_limits<Currency>::max()) return false;
  Value = static_cast<Currency>(v);
  return true;
}

Currency StrToCurr(std::string_view Text) {
  Currency v;
  if (!TryStrToCurr(Text, v)) throw EConvertError(FormatMessage(SNotAFloat, {Text}));
  return v;
}

// Dates and times: the process's one formatter and readers (platform/os),
// with texts converted between UTF-8 and the Windows-1252 of the formats.

namespace {

// Formats with a format already in Windows-1252 (those of the record).
std::string FormatWith(const std::string& Format, TDateTime Value) {
  return FromBufferText(tarvel::FormatDateTime(Format, Value, GetFormatSettings()));
}

}  // namespace

std::string FormatDateTime(std::string_view Format, TDateTime Value) {
  return FormatWith(ToBufferText(Format), Value);
}

std::string DateToStr(TDateTime Value) { return FormatWith(FormatSettings().ShortDateFormat, Value); }
std::string TimeToStr(TDateTime Value) { return FormatWith(FormatSettings().LongTimeFormat, Value); }
std::string DateTimeToStr(TDateTime Value) { return FormatWith("c", Value); }

namespace {

// Reads Text with one of the platform readers; false for text with no
// Windows-1252 form (no date of the formats can hold it).
template <typename Reader>
bool ReadDateText(std::string_view Text, TDateTime& Value, Reader Read) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Text, bytes)) return false;
  return Read(bytes, Value, GetFormatSettings());
}

}  // namespace

bool TryStrToDate(std::string_view Text, TDateTime& Value) {
  return ReadDateText(Text, Value, [](const std::string& T, TDateTime& V, const TFormatSettings& S) {
    return tarvel::TryStrToDate(T, V, S);
  });
}

TDateTime StrToDate(std::string_view Text) {
  TDateTime v;
  if (!TryStrToDate(Text, v)) throw EConvertError(FormatMessage(SNotADate, {Text}));
  return v;
}

bool TryStrToTime(std::string_view Text, TDateTime& Value) {
  return ReadDateText(Text, Value, [](const std::string& T, TDateTime& V, const TFormatSettings& S) {
    return tarvel::TryStrToTime(T, V, S);
  });
}

TDateTime StrToTime(std::string_view Text) {
  TDateTime v;
  if (!TryStrToTime(Text, v)) throw EConvertError(FormatMessage(SNotATime, {Text}));
  return v;
}

bool TryStrToDateTime(std::string_view Text, TDateTime& Value) {
  return ReadDateText(Text, Value, [](const std::string& T, TDateTime& V, const TFormatSettings& S) {
    return tarvel::TryStrToDateTime(T, V, S);
  });
}

TDateTime StrToDateTime(std::string_view Text) {
  TDateTime v;
  if (!TryStrToDateTime(Text, v)) throw EConvertError(FormatMessage(SNotADateTime, {Text}));
  return v;
}

}  // namespace tarvel::data
