/*
 * Converts numbers, money, dates and times to and from text using the process-wide format
 * settings, and compares strings by the configured locale. The Try functions report bad input by
 * returning false, and the StrTo functions wrap them and throw EConvertError with the offending
 * text. Callers use UTF-8 throughout, but the date and time code of the platform layer works in
 * Windows-1252, so those texts are converted on the way in and out. Settings are read again on
 * each call, so a change applies from the next conversion.
 */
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
#include "platform/os/NumberText.h"

namespace tarvel::data {

namespace {

// The result is a view into the caller's text, so it must not outlive it. Only spaces and tabs are
// removed.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

// The final true makes the collation ignore case; AnsiCompareStr passes false.
int AnsiCompareText(std::string_view A, std::string_view B) {
  return os::CollateUtf8(FormatSettings().LocaleName, A, B, true);
}

int AnsiCompareStr(std::string_view A, std::string_view B) {
  return os::CollateUtf8(FormatSettings().LocaleName, A, B, false);
}

bool AnsiSameText(std::string_view A, std::string_view B) { return AnsiCompareText(A, B) == 0; }

std::string IntToStr(long long Value) { return std::to_string(Value); }

// Value is written only on success.
bool TryStrToInt64(std::string_view Text, long long& Value) {
  const std::string t(Trim(Text));
  if (t.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // The end check demands that the whole text was used: "12a" stops after two characters and is
  // refused.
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
  // Checks the range before narrowing: 2147483648 is a good 64-bit number but is refused here,
  // with the same message as text that is no number.
  if (!TryStrToInt64(Text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError(FormatMessage(SNotAnInteger, {Text}));
  return static_cast<int>(v);
}

std::string FloatToStr(double Value) {
  return FloatToStrGeneral(Value, FormatSettings().DecimalSeparator);
}

// The platform reader, finite values only (a field holds no NAN or INF).
bool TryStrToFloat(std::string_view Text, double& Value) {
  double v;
  // The tarvel:: qualifier is needed because the plain name would be looked up in this namespace
  // first and find the two-argument function being defined.
  if (!tarvel::TryStrToFloat(std::string(Text), v, FormatSettings().DecimalSeparator) ||
      !std::isfinite(v))
    return false;
  Value = v;
  return true;
}

double StrToFloat(std::string_view Text) {
  double v;
  if (!TryStrToFloat(Text, v)) throw EConvertError(FormatMessage(SNotAFloat, {Text}));
  return v;
}

std::string FloatToStrFixed(double Value, int Digits) {
  std::string s = tarvel::FixedDigitsText(Value, Digits);
  for (char& c : s)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return s;
}

// Works on the integer count of ten-thousandths, so no binary fraction is involved. For 123456789
// and two digits, unit is 100, (123456789 + 50) / 100 is 1234568, and the text splits into "12345"
// and "68". Digits outside 0 to 4 is clamped.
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
  // The padding above guarantees at least one digit before the separator: 5 with four digits
  // becomes "00005", then "0" and "0005".
  std::string out = digits.substr(0, digits.size() - Digits);
  if (Digits > 0) out += FormatSettings().DecimalSeparator + digits.substr(digits.size() - Digits);
  // An amount that rounds to zero loses its sign: -49 at two digits gives zero with two decimals,
  // not minus zero.
  if (neg && out.find_first_not_of("0,.") != std::string::npos) out.insert(0, "-");
  return out;
}

std::string CurrToStr(Currency Value) {
  return CurrToStrGeneral(Value, FormatSettings().DecimalSeparator);
}

bool TryStrToCurr(std::string_view Text, Currency& Value) {
  return tarvel::TryStrToCurr(std::string(Text), Value, FormatSettings().DecimalSeparator);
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
  // The formatter returns Windows-1252 bytes, which become UTF-8 here. A UTF-8 format must go
  // through FormatDateTime instead, which converts it first.
  return FromBufferText(tarvel::FormatDateTime(Format, Value, GetFormatSettings()));
}

}  // namespace

std::string FormatDateTime(std::string_view Format, TDateTime Value) {
  return FormatWith(ToBufferText(Format), Value);
}

std::string DateToStr(TDateTime Value) { return FormatWith(FormatSettings().ShortDateFormat, Value); }
std::string TimeToStr(TDateTime Value) { return FormatWith(FormatSettings().LongTimeFormat, Value); }
// "c" is the general date and time format. Being ASCII, it is the same in both encodings and needs
// no conversion.
std::string DateTimeToStr(TDateTime Value) { return FormatWith("c", Value); }

namespace {

// Reads Text with one of the platform readers; false for text with no
// Windows-1252 form (no date of the formats can hold it).
template <typename Reader>
bool ReadDateText(std::string_view Text, TDateTime& Value, Reader Read) {
  std::string bytes;
  // Fails before the reader is called, leaving Value as it was.
  if (!os::Utf8ToCp1252(Text, bytes)) return false;
  return Read(bytes, Value, GetFormatSettings());
}

}  // namespace

bool TryStrToDate(std::string_view Text, TDateTime& Value) {
  return ReadDateText(Text, Value, [](const std::string& T, TDateTime& V, const TFormatSettings& S) {
    return tarvel::TryStrToDate(T, V, S);
  });
}

// Text such as "31/02/2024", well formed but not a real day, ends here as an EConvertError.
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
