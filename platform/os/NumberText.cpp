#include "platform/os/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvel {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool EqualsNoCase(const std::string& A, const char* B) {
  std::size_t i = 0;
  for (; i < A.size() && B[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(A[i])) !=
        std::toupper(static_cast<unsigned char>(B[i])))
      return false;
  }
  return i == A.size() && B[i] == '\0';
}

std::string TrimBlanks(const std::string& Text) {
  std::size_t b = 0, e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return Text.substr(b, e - b);
}

// Parses into a magnitude (unsigned 64-bit) and a sign; decimal values up
// to Limit, hexadecimal ones up to HexLimit (hex texts are two's complement
// bit patterns, as the platform reads them).
bool ParseInteger(const std::string& Text, std::uint64_t Limit, std::uint64_t HexLimit,
                  bool& Negative, std::uint64_t& Magnitude, bool& Hex) {
  std::size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  Negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Negative = Text[i++] == '-';
  Hex = false;
  if (i < Text.size() && Text[i] == '$') {
    Hex = true;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    Hex = true;
    i += 2;
  }
  if (i >= Text.size()) return false;
  Magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int d = Hex ? HexValue(Text[i]) : (IsDigit(Text[i]) ? Text[i] - '0' : -1);
    if (d < 0) return false;
    const std::uint64_t base = Hex ? 16 : 10;
    const std::uint64_t limit = Hex ? HexLimit : Limit;
    if (Magnitude > (limit - static_cast<std::uint64_t>(d)) / base) return false;
    Magnitude = Magnitude * base + static_cast<std::uint64_t>(d);
  }
  return true;
}

// The decimal digits and the decimal exponent of a float or currency text:
// value = Digits x 10^Exponent. Leading zeros are dropped from Digits.
struct TDecimalText {
  bool Negative = false;
  std::string Digits;
  std::int64_t Exponent = 0;
};

bool ParseDecimal(const std::string& Source, char Separator, TDecimalText& Out) {
  const std::string text = TrimBlanks(Source);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) Out.Negative = text[i++] == '-';
  bool anyDigit = false, seenSeparator = false;
  std::int64_t fractionDigits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      if (!(Out.Digits.empty() && c == '0')) Out.Digits += c;
      if (seenSeparator) ++fractionDigits;
      if (Out.Digits.size() > 400) return false;
    } else if (c == Separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return false;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negExp) exponent = -exponent;
  }
  if (i != text.size()) return false;
  Out.Exponent = exponent - fractionDigits;
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& Text, std::int32_t& Value) {
  bool negative, hex;
  std::uint64_t magnitude;
  if (!ParseInteger(Text, 2147483648ull, 0xFFFFFFFFull, negative, magnitude, hex)) return false;
  std::int64_t v;
  if (hex) {
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return false;
  } else {
    v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (v > std::numeric_limits<std::int32_t>::max()) return false;
  }
  Value = static_cast<std::int32_t>(v);
  return true;
}

bool TryStrToInt64(const std::string& Text, std::int64_t& Value) {
  bool negative, hex;
  std::uint64_t magnitude;
  if (!ParseInteger(Text, 9223372036854775808ull, 0xFFFFFFFFFFFFFFFFull, negative, magnitude,
                    hex))
    return false;
  if (hex) {
    const auto bits = static_cast<std::int64_t>(magnitude);
    if (negative && bits == std::numeric_limits<std::int64_t>::min()) return false;
    Value = negative ? -bits : bits;
    return true;
  }
  if (!negative && magnitude > 9223372036854775807ull) return false;
  Value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string FloatToStrGeneral(double Value, char DecimalSeparator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  std::string text(buf, res.ptr);
  for (char& c : text)
    if (c == 'e') c = 'E';
  // Exponent: no "+" and no leading zeros ("1E+20" -> "1E20", "1E-05" -> "1E-5").
  const std::size_t e = text.find('E');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      negative = exponent[0] == '-';
      exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    text = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  if (text == "-0") text = "0";
  for (char& c : text)
    if (c == '.') c = DecimalSeparator;
  return text;
}

namespace {
template <class T>
std::string FixedOrScientific(T Value, int Digits, std::chars_format Form) {
  if (std::isnan(Value)) return "nan";
  if (std::isinf(Value)) return Value < 0 ? "-inf" : "inf";
  if (Digits < 0) Digits = 0;
  if (Digits > 18) Digits = 18;
  char buf[5000];
  const auto res = std::to_chars(buf, buf + sizeof buf, Value, Form, Digits);
  return std::string(buf, res.ptr);
}
}  // namespace

std::string FixedDigitsText(double Value, int Digits) {
  return FixedOrScientific(Value, Digits, std::chars_format::fixed);
}
std::string FixedDigitsText(long double Value, int Digits) {
  return FixedOrScientific(Value, Digits, std::chars_format::fixed);
}
std::string ScientificDigitsText(double Value, int Digits) {
  return FixedOrScientific(Value, Digits, std::chars_format::scientific);
}

bool TryStrToFloat(const std::string& Text, double& Value, char DecimalSeparator) {
  const std::string trimmed = TrimBlanks(Text);
  if (EqualsNoCase(trimmed, "NAN")) {
    Value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (EqualsNoCase(trimmed, "INF") || EqualsNoCase(trimmed, "+INF")) {
    Value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualsNoCase(trimmed, "-INF")) {
    Value = -std::numeric_limits<double>::infinity();
    return true;
  }
  TDecimalText dec;
  if (!ParseDecimal(Text, DecimalSeparator, dec)) return false;
  if (dec.Digits.empty()) {
    Value = dec.Negative ? -0.0 : 0.0;
    return true;
  }
  if (dec.Exponent > 100000 || dec.Exponent < -100000) return false;
  const std::string canonical = (dec.Negative ? "-" : "") + dec.Digits + "e" +
                                std::to_string(dec.Exponent);
  double v = 0;
  const auto res = std::from_chars(canonical.data(), canonical.data() + canonical.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is refused.
    if (dec.Exponent + static_cast<std::int64_t>(dec.Digits.size()) < 0) {
      Value = dec.Negative ? -0.0 : 0.0;
      return true;
    }
    // The 15-digit text of the largest doubles lies just above the range:
    // such a text still reads as the largest double.
    long double wide = 0;
    const auto wres =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), wide);
    const long double top = std::numeric_limits<double>::max();
    if (wres.ec == std::errc() && std::fabs(wide) <= top * (1 + 1e-14L)) {
      Value = dec.Negative ? -std::numeric_limits<double>::max()
                           : std::numeric_limits<double>::max();
      return true;
    }
    return false;
  }
  if (res.ec != std::errc() || res.ptr != canonical.data() + canonical.size()) return false;
  if (std::isinf(v)) return false;
  Value = v;
  return true;
}

std::string CurrToStrGeneral(Currency Value, char DecimalSeparator) {
  const bool negative = Value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
  std::string text = std::to_string(magnitude / kCurrencyScale);
  std::uint64_t fraction = magnitude % kCurrencyScale;
  if (fraction != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(fraction));
    std::string digits = buf;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    text += DecimalSeparator;
    text += digits;
  }
  return negative ? "-" + text : text;
}

bool TryStrToCurr(const std::string& Text, Currency& Value, char DecimalSeparator) {
  TDecimalText dec;
  if (!ParseDecimal(Text, DecimalSeparator, dec)) return false;
  if (dec.Digits.empty()) {
    Value = 0;
    return true;
  }
  // Scale by 10^4: the value in ten-thousandths is Digits x 10^(Exponent + 4).
  std::int64_t shift = dec.Exponent + 4;
  std::string digits = dec.Digits;
  if (shift > 0) {
    if (shift + static_cast<std::int64_t>(digits.size()) > 20) return false;
    digits.append(static_cast<std::size_t>(shift), '0');
    shift = 0;
  }
  std::string whole = digits;
  bool roundUp = false;
  if (shift < 0) {
    const std::size_t cut = static_cast<std::size_t>(-shift);
    if (cut >= digits.size() + 1) {
      // Below half of the last unit: zero (the first dropped digit is an
      // implied 0).
      whole.clear();
    } else {
      whole = digits.substr(0, digits.size() - cut);
      const std::string dropped = digits.substr(digits.size() - cut);
      const char first = dropped[0];
      const bool restNonZero = dropped.find_first_not_of('0', 1) != std::string::npos;
      const int lastKept = whole.empty() ? 0 : whole.back() - '0';
      roundUp = first > '5' || (first == '5' && (restNonZero || (lastKept % 2) == 1));
    }
  }
  if (whole.size() > 19) return false;
  std::uint64_t magnitude = 0;
  for (char c : whole) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  if (roundUp) ++magnitude;
  const std::uint64_t limit = dec.Negative ? 9223372036854775808ull : 9223372036854775807ull;
  if (magnitude > limit) return false;
  Value = dec.Negative ? static_cast<Currency>(0 - magnitude) : static_cast<Currency>(magnitude);
  return true;
}

namespace {

// Where the parts of an amount text go: 'c' stands for the currency
// string, 'n' for the number; other characters stand for themselves.
struct TAmountLayout {
  const char* Parts;
  std::size_t Fixed;         // count of the characters that stand for themselves
  std::size_t FixedBefore;   // those of them before the number
  bool CurrencyBefore;       // the currency string before the number
  // The characters that stand for themselves before and after the number,
  // in order: the whole text but the number when the currency string is
  // empty (as in listings).
  char Before[2];
  char After[2];
};

constexpr TAmountLayout MakeLayout(const char* Parts) {
  TAmountLayout l{Parts, 0, 0, false, {}, {}};
  bool before = true;
  for (const char* p = Parts; *p != '\0'; ++p) {
    if (*p == 'n') {
      before = false;
    } else if (*p == 'c') {
      l.CurrencyBefore = before;
    } else {
      if (before)
        l.Before[l.FixedBefore++] = *p;
      else
        l.After[l.Fixed - l.FixedBefore] = *p;
      ++l.Fixed;
    }
  }
  return l;
}

constexpr TAmountLayout kPositiveLayouts[4] = {MakeLayout("cn"), MakeLayout("nc"), MakeLayout("c n"),
                                               MakeLayout("n c")};
constexpr TAmountLayout kNegativeLayouts[16] = {
    MakeLayout("(cn)"),  MakeLayout("-cn"),  MakeLayout("c-n"),  MakeLayout("cn-"),
    MakeLayout("(nc)"),  MakeLayout("-nc"),  MakeLayout("n-c"),  MakeLayout("nc-"),
    MakeLayout("-n c"),  MakeLayout("-c n"), MakeLayout("n c-"), MakeLayout("c n-"),
    MakeLayout("c -n"),  MakeLayout("n- c"), MakeLayout("(c n)"), MakeLayout("(n c)")};

const TAmountLayout& AmountLayout(bool Negative, const TFormatSettings& S) {
  if (!Negative) return kPositiveLayouts[S.CurrencyFormat >= 0 && S.CurrencyFormat < 4 ? S.CurrencyFormat : 0];
  return kNegativeLayouts[S.NegCurrFormat >= 0 && S.NegCurrFormat < 16 ? S.NegCurrFormat : 0];
}

// Where the number of Layout begins in its text.
std::size_t NumberOffset(const TAmountLayout& Layout, const std::string& CurrencyString) {
  return Layout.FixedBefore + (Layout.CurrencyBefore ? CurrencyString.size() : 0);
}

// Writes Layout from Out but for the number, whose NumberLength
// characters are stepped over. Out has room for the whole text.
void PutAmountLayout(const TAmountLayout& Layout, const std::string& CurrencyString, std::size_t NumberLength,
                     char* Out) {
  for (const char* p = Layout.Parts; *p != '\0'; ++p) {
    if (*p == 'c')
      Out = std::copy(CurrencyString.begin(), CurrencyString.end(), Out);
    else if (*p == 'n')
      Out += NumberLength;
    else
      *Out++ = *p;
  }
}

constexpr std::uint64_t kPowersOfTen[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// Count of decimal digits of Value (one for zero).
int DecimalDigits(std::uint64_t Value) {
  // bit_width x log10(2) (1233 / 4096) is the digit count or one less.
  const int guess = static_cast<int>((static_cast<unsigned>(std::bit_width(Value)) * 1233u) >> 12);
  const int digits = guess + (Value >= kPowersOfTen[guess] ? 1 : 0);
  return digits > 0 ? digits : 1;
}

// "000" to "999": digits are written a group of three at a time.
constexpr auto kThreeDigits = [] {
  std::array<char, 3000> t{};
  for (int i = 0; i < 1000; ++i) {
    t[3 * i] = static_cast<char>('0' + i / 100);
    t[3 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    t[3 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Writes the last Count (1 to 3) digits of Value (below 1,000) from Out.
void PutDigits(std::uint64_t Value, int Count, char* Out) {
  const char* const digits = &kThreeDigits[3 * Value + static_cast<std::uint64_t>(3 - Count)];
  for (int i = 0; i < Count; ++i) Out[i] = digits[i];
}

// Whole digits grouped by threes, then the decimals.
std::string GroupedNumber(const std::string& Whole, const std::string& Decimals, const TFormatSettings& S) {
  std::string out;
  const std::size_t n = Whole.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out += S.ThousandSeparator;
    out += Whole[k];
  }
  if (!Decimals.empty()) out += S.DecimalSeparator + Decimals;
  return out;
}

}  // namespace

std::to_chars_result FormatCurrencyText(Currency Value, int Digits, const TFormatSettings& Settings, char* First,
                                        char* Last) {
  const int decimals = Digits < 0 ? 0 : Digits > 4 ? 4 : Digits;
  // The magnitude with half a unit added fits in 64 bits (at most 2^63 + 5,000).
  std::uint64_t magnitude =
      Value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
  const std::uint64_t unit = kPowersOfTen[4 - decimals];
  magnitude = (magnitude + unit / 2) / unit;  // half away from zero, in units of the last decimal shown
  // The number: the whole digits (at least one) grouped by threes, then
  // the decimal separator and the decimals.
  const int digits = DecimalDigits(magnitude);
  int whole = digits > decimals ? digits - decimals : 1;
  const std::size_t numberLength =
      static_cast<std::size_t>(whole + (whole - 1) / 3 + (decimals > 0 ? decimals + 1 : 0));
  const TAmountLayout& layout = AmountLayout(Value < 0 && magnitude != 0, Settings);
  const std::size_t length = layout.Fixed + Settings.CurrencyString.size() + numberLength;
  if (length > static_cast<std::size_t>(Last - First)) return {Last, std::errc::value_too_large};
  char* at = First + NumberOffset(layout, Settings.CurrencyString) + numberLength;
  // Written from the last character: the decimals, their separator, then
  // the whole digits by groups of three with a separator before each.
  if (decimals > 0) {
    const std::uint64_t rest = magnitude / kPowersOfTen[decimals];
    std::uint64_t fraction = magnitude - rest * kPowersOfTen[decimals];
    magnitude = rest;
    if (decimals == 4) {
      *--at = static_cast<char>('0' + static_cast<int>(fraction % 10));
      fraction /= 10;
    }
    // Three digits end where the decimals end; those before the decimals
    // (one or two when fewer are shown) are written over by the separator
    // and the whole digits that follow.
    std::memcpy(at - 3, &kThreeDigits[3 * fraction], 3);
    at -= decimals < 4 ? decimals : 3;
    *--at = Settings.DecimalSeparator;
  }
  for (; whole > 3; whole -= 3) {
    const std::uint64_t rest = magnitude / 1000;
    at -= 3;
    std::memcpy(at, &kThreeDigits[3 * (magnitude - rest * 1000)], 3);
    *--at = Settings.ThousandSeparator;
    magnitude = rest;
  }
  PutDigits(magnitude, whole, at - whole);
  if (Settings.CurrencyString.empty()) {  // as listings show amounts: a walk of the layout's parts costs more
    for (std::size_t i = 0; i < layout.FixedBefore; ++i) First[i] = layout.Before[i];
    char* const after = First + layout.FixedBefore + numberLength;
    for (std::size_t i = 0; i < layout.Fixed - layout.FixedBefore; ++i) after[i] = layout.After[i];
  } else {
    PutAmountLayout(layout, Settings.CurrencyString, numberLength, First);
  }
  return {First + length, std::errc()};
}

std::string FormatCurrencyText(Currency Value, int Digits, const TFormatSettings& Settings) {
  const std::size_t room = kCurrencyTextRoom + Settings.CurrencyString.size();
  char buffer[64];
  if (room <= sizeof buffer) {
    const auto written = FormatCurrencyText(Value, Digits, Settings, buffer, buffer + sizeof buffer);
    return std::string(buffer, written.ptr);
  }
  std::string text(room, '\0');
  const auto written = FormatCurrencyText(Value, Digits, Settings, text.data(), text.data() + room);
  text.resize(static_cast<std::size_t>(written.ptr - text.data()));
  return text;
}

std::string FormatCurrencyText(double Value, int Digits, const TFormatSettings& Settings) {
  if (Digits < 0) Digits = 0;
  // Within the currency range the exact form rounds as amounts round.
  if (Digits <= 4 && std::fabs(Value) < 9e14) {
    return FormatCurrencyText(static_cast<Currency>(std::llround(Value * 10000.0)), Digits, Settings);
  }
  if (Digits > 18) Digits = 18;
  const std::string text = FixedDigitsText(Value < 0 ? -Value : Value, Digits);
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string decimals = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  const bool negative = Value < 0 && text.find_first_not_of("0.") != std::string::npos;
  const std::string number = GroupedNumber(whole, decimals, Settings);
  const TAmountLayout& layout = AmountLayout(negative, Settings);
  std::string out(layout.Fixed + Settings.CurrencyString.size() + number.size(), '\0');
  PutAmountLayout(layout, Settings.CurrencyString, number.size(), out.data());
  std::copy(number.begin(), number.end(), out.begin() + static_cast<std::ptrdiff_t>(NumberOffset(layout, Settings.CurrencyString)));
  return out;
}

}  // namespace tarvel
