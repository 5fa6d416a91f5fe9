/*
 * Gives the program its shared money, rounding, text and date routines. Money is an integer count
 * of ten-thousandths, and most rounding here works on decimal digits written as text, so the
 * formatting and reading routines must agree on the decimal separator. TruncDecimals feeds
 * RoundDecimals, which feeds DivideRound2, while RoundCurrency cuts the text of CurrToStr and
 * reads it back with StrToCurr. Separators, default decimals and the fallback date come from
 * process-wide settings, which InitCommonRoutines prepares and which should be in place before the
 * other routines run.
 */
#include "app/shell/core/CommonRoutines.h"

#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/Utf8.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

// One money unit in Currency's integer scale: 1.25 is held as 12500.
constexpr Currency kUnit = 10000;

// ICU maps whole characters, so accented letters and ñ change too, which a byte-wise toupper would
// not do in UTF-8.
std::string Upper(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale("es")).toUTF8String(out);
  return out;
}

// X in fixed notation with Decimals decimals, rounded half away from zero on
// its decimal digits, with the current decimal separator.
std::string FormatFixedHalfUp(double x, int decimals) {
  // Infinity and NaN have no digits to round. Decimals must lie between 0 and 19, because 20 are
  // written and the first dropped one is read.
  if (!std::isfinite(x)) throw EConvertError("not a valid floating point value");
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, 20);
  if (r.ec != std::errc()) throw EConvertError("not a valid floating point value");
  std::string digits(buf, r.ptr);
  auto dot = digits.find('.');
  std::string intPart = digits.substr(0, dot);
  std::string frac = digits.substr(dot + 1);
  // Only the first dropped digit decides. 0.125 to two decimals gives 0.13, but 1.005 is stored as
  // 1.00499... and gives 1.00.
  bool up = frac[static_cast<std::size_t>(decimals)] >= '5';
  std::string kept = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0; --i) {
      if (kept[static_cast<std::size_t>(i)] == '9') {
        kept[static_cast<std::size_t>(i)] = '0';
      } else {
        ++kept[static_cast<std::size_t>(i)];
        break;
      }
    }
    // A carry out of the first digit lengthens the number: 9.96 to one decimal keeps "99", turns
    // it into "00" and becomes "100", that is 10.0.
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  std::size_t intLen = kept.size() - static_cast<std::size_t>(decimals);
  std::string out = kept.substr(0, intLen);
  if (decimals > 0) out += GetFormatSettings().DecimalSeparator + kept.substr(intLen);
  // A result of zero gets no minus sign: -0.001 to two decimals is 0.00.
  bool zero = kept.find_first_not_of('0') == std::string::npos;
  if (std::signbit(x) && !zero) out.insert(out.begin(), '-');
  return out;
}

// Reads a real written with the current decimal separator (blanks around
// it allowed, a separator with no digits after it too).
double StrToFloat(const std::string& text) {
  std::string t = Utf8::Trim(text);
  for (char& c : t) {
    if (c == GetFormatSettings().DecimalSeparator) c = '.';
  }
  // from_chars takes no leading plus, so it is removed here. A lone separator becomes empty text
  // and is refused below.
  if (!t.empty() && t.back() == '.') t.pop_back();
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The end pointer must reach the end of the text, otherwise "12x" would be read as 12.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    throw EConvertError("'" + text + "' is not a valid floating point value");
  }
  return v;
}

}  // namespace

// ---- Currency conversions ----

Currency CurrFromReal(double value) {
  long double scaled = static_cast<long double>(value) * kUnit;
  // Checked before the cast, because converting a real outside the integer's range is undefined.
  if (!std::isfinite(value) || std::fabs(scaled) >= 9.2233720368547758e18L) {
    throw EConvertError("value out of the range of money amounts");
  }
  // Under the default rounding mode ties go to the even neighbour: 0.03125 scales to 312.5 and is
  // kept as 312, that is 0.0312.
  return static_cast<Currency>(std::nearbyintl(scaled));
}

double CurrToReal(Currency value) { return static_cast<double>(value) / kUnit; }

std::string CurrToStr(Currency value) {
  bool negative = value < 0;
  // The magnitude is unsigned because the lowest Currency value has no positive counterpart.
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string out = std::to_string(magnitude / kUnit);
  unsigned frac = static_cast<unsigned>(magnitude % kUnit);
  // Trailing zeros are dropped and a whole amount has no separator at all: 12500 gives 1.25 and
  // 50000 gives 5. RoundCurrency relies on this.
  if (frac != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u", frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += GetFormatSettings().DecimalSeparator + f;
  }
  return negative ? "-" + out : out;
}

Currency StrToCurr(const std::string& text) {
  std::string t = Utf8::Trim(text);
  bool negative = false;
  std::size_t i = 0;
  // One sign may stand directly before the digits. Thousand separators are not accepted;
  // CleanNumberText can remove them first.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  std::string intDigits, fracDigits;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') intDigits += t[i++];
  if (i < t.size() && t[i] == GetFormatSettings().DecimalSeparator) {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') fracDigits += t[i++];
  }
  if (i != t.size() || (intDigits.empty() && fracDigits.empty()) || intDigits.size() > 15) {
    throw EConvertError("'" + text + "' is not a valid money amount");
  }
  long long whole = intDigits.empty() ? 0 : std::stoll(intDigits);
  // Padding gives the fraction its place value: "5" becomes 5000 ten-thousandths.
  std::string f4 = (fracDigits + "0000").substr(0, 4);
  long long value = whole * kUnit + std::stoll(f4);
  if (fracDigits.size() > 4) {
    // Half to even on the digits beyond the fourth.
    std::string rest = fracDigits.substr(4);
    bool above = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    bool tie = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
    // 1.00005 is a tie on the even value 10000 and stays there, while 1.00015 is a tie on 10001
    // and goes up to 10002.
    if (above || (tie && (value % 2) != 0)) ++value;
  }
  return negative ? -value : value;
}

// ---- Rounding and arithmetic ----

double TruncDecimals(int n, double x) {
  // Rounding to five decimals first hides binary noise: 1.15 is stored as 1.14999..., becomes
  // "1.15000" and is cut to 1.15 instead of 1.14. With n = 0 the text ends in the separator, which
  // StrToFloat accepts. A negative n cuts nothing.
  std::string s = Utf8::Trim(FormatFixedHalfUp(x, 5));
  auto sep = s.find(GetFormatSettings().DecimalSeparator);
  if (sep != std::string::npos && n >= 0) s = s.substr(0, sep + 1 + static_cast<std::size_t>(n));
  return StrToFloat(s);
}

Currency RoundDecimals(int n, double x) {
  double t = TruncDecimals(n, x);
  double scale = std::pow(10.0, n);
  // Isolates the decimal after the last one kept, as a fraction of one. For 2.345 and n = 2 it is
  // (2.345 - 2.34) * 100 = 0.5, so the result is 2.35. Going through Currency absorbs the small
  // binary error of the subtraction, which could otherwise leave it just under the half.
  Currency d = CurrFromReal((TruncDecimals(n + 1, x) - t) * scale);
  if (d >= kUnit / 2) return CurrFromReal(t + 1.0 / scale);
  if (d <= -kUnit / 2) return CurrFromReal(t - 1.0 / scale);
  return CurrFromReal(t);
}

// The divisor is the first argument: DivideRound2(3, 10) gives 3.33. A zero divisor, or a quotient
// too large for money, gives 0 rather than an exception.
Currency DivideRound2(double divisor, double dividend) {
  if (divisor == 0) return 0;
  double q = dividend / divisor;
  if (!std::isfinite(q)) return 0;
  try {
    return RoundDecimals(2, q);
  } catch (const EConvertError&) {
    return 0;
  }
}

Currency RoundCurrency(int mode, int decimals, bool halfUp, Currency value) {
  // Zero decimals means "use the default" for modes 0 and 1. To cut to whole units in those modes,
  // pass a negative number.
  if (decimals == 0) {
    if (mode == 0) decimals = CommonSettings().DefaultQuantityDecimals;
    else if (mode == 1) decimals = CommonSettings().DefaultAmountDecimals;
  }
  if (decimals < 0) decimals = -1;
  try {
    std::string s = CurrToStr(value);
    auto p = s.find(GetFormatSettings().DecimalSeparator);
    // No separator means a whole amount, so there is nothing to cut.
    if (p == std::string::npos) return value;
    std::size_t keep = p + 1 + static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
    std::string t = s.substr(0, keep);
    Currency cut = StrToCurr(t);
    // Rounding up applies to two or three decimals only; with other counts the extra digits are
    // just cut. 1.235 to two decimals is cut to 1.23 and, as the next digit is 5, becomes 1.24.
    if (halfUp && (decimals == 2 || decimals == 3) && keep < s.size() && s[keep] >= '5') {
      Currency unit = decimals == 2 ? 100 : 10;
      // The sign is taken from value, not from cut: -0.005 is cut to 0, yet must become -0.01.
      return value < 0 ? cut - unit : cut + unit;
    }
    return cut;
  } catch (const EConvertError&) {
    return value;
  }
}

bool CompareReals(int op, double x, double y) {
  // Equality uses a fixed tolerance, while the order tests below compare amounts rounded to the
  // default decimals. With two decimals, 1.001 and 1.002 are different for op 1, yet both >= and
  // <= hold between them. An op outside 0 to 5 answers true.
  if (op == 0) return std::fabs(x - y) <= 0.00001;
  if (op == 1) return std::fabs(x - y) > 0.00001;
  if (op < 2 || op > 5) return true;
  Currency a = RoundCurrency(1, 0, true, CurrFromReal(x));
  Currency b = RoundCurrency(1, 0, true, CurrFromReal(y));
  switch (op) {
    case 2: return a > b;
    case 3: return a >= b;
    case 4: return a < b;
    default: return a <= b;
  }
}

double MaxReal(double x, double y) { return x > y ? x : y; }

double SafeDivide(double x, double y) {
  if (y == 0) return 0;
  double q = x / y;
  // An overflowing quotient or a NaN operand also gives 0, so callers get a finite number.
  return std::isfinite(q) ? q : 0;
}

double FactorOrDefault(double x) {
  // The configured factor wins when positive; x is only the substitute.
  double factor = CommonSettings().ReconversionFactor;
  return factor > 0 ? factor : x;
}

double CalcPricePercent(int mode, double cost, double price, double percent) {
  // Setting 0 takes the percentage on the price, setting 1 on the cost. With cost 80 and 20
  // percent, mode 0 gives a price of 100 or 96. With cost 80 and price 100, mode 1 gives 20 or 25
  // percent. With price 100 and 20 percent, mode 2 gives a cost of 80 or about 83.33.
  const int m = CommonSettings().ProfitCalculationMode;
  if (m != 0 && m != 1) return 0;
  switch (mode) {
    case 0:
      return m == 0 ? SafeDivide(cost, (100 - percent) / 100) : cost + cost * percent / 100;
    case 1: {
      if (cost == 0 && price == 0) return 0;
      double p = m == 0 ? 100 - SafeDivide(cost, price) * 100 : (SafeDivide(price, cost) - 1) * 100;
      // PercentageDecimals of 0 makes RoundCurrency fall back on the default amount decimals.
      return CurrToReal(RoundCurrency(1, CommonSettings().PercentageDecimals, true, CurrFromReal(p)));
    }
    case 2:
      return m == 0 ? price - price * percent / 100 : SafeDivide(price, percent / 100 + 1);
    default: return 0;
  }
}

Currency NetOfTax(Currency amount) {
  const auto& s = CommonSettings();
  if (!s.Tax1Active) return amount;
  double a = CurrToReal(amount);
  // Takes the tax out of an amount that includes it: at 16 percent, 116 / 1.16 = 100. A fixed tax
  // is simply subtracted.
  return CurrFromReal(s.Tax1IsPercentage ? a / (1 + s.Tax1Value / 100) : a - s.Tax1Value);
}

int RandomBetween(int low, int range) {
  // The result lies above low and below range, and is not negative: low 3 and range 6 give 4 or 5.
  // Without this check the redraw loop could run for ever.
  if (range < 1 || low >= range - 1) throw std::invalid_argument("RandomBetween: no number lies between the bounds");
  static std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> draw(0, range - 1);
  int r;
  do {
    r = draw(engine);
  } while (r <= low);
  return r;
}

// ---- Checks ----

bool CheckSimulationMode() {
  // True means the caller may go on; in simulation mode the user is told why not.
  if (!CommonSettings().SimulationMode) return true;
  ShowMessageDialog("Proceso de simulación activado, operación no disponible.", TMessageKind::Confirmation,
                    kButtonOK);
  return false;
}

bool CheckFiscalId(bool, const std::string&, const std::string&) { return true; }

bool ImagesFolderExists() {
  const auto& f = FolderSettings();
  std::string path = os::NativePathFromUtf8(f.DirectorioBase + f.DirectorioDatos + "IMAGENES\\");
  struct stat st {};
  // A plain file with the folder's name does not count.
  return os::FileSystem().Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- Text ----

std::string RightChars(const std::string& text, int n) {
  // Counts characters, not bytes, so an accented letter is not split.
  std::u32string t = Utf8::Decode(text);
  if (n <= 0) return std::string();
  if (static_cast<std::size_t>(n) >= t.size()) return text;
  return Utf8::Encode(t.substr(t.size() - static_cast<std::size_t>(n)));
}

std::string TrimChars(const std::string& text, bool strip, char32_t ch) {
  std::u32string t = Utf8::Decode(Utf8::Trim(text));
  // Without strip only the ends are trimmed. With it, ch and the inner blanks go as well; a ch of
  // 0 removes blanks only.
  if (strip) {
    std::u32string out;
    for (char32_t c : t) {
      if (ch != 0 && c == ch) continue;
      out += c;
    }
    std::u32string noBlanks;
    for (char32_t c : out) {
      if (c != U' ') noBlanks += c;
    }
    t = noBlanks;
  }
  return Utf8::Encode(t);
}

std::string ReplicateChar(char32_t ch, int n) {
  if (n <= 0) return std::string();
  if (n > 255) n = 255;
  return Utf8::Encode(std::u32string(static_cast<std::size_t>(n), ch));
}

std::string PadBlanks(const std::string& text, int n) {
  // A width outside 0 to 255 gives empty text. The resize below also cuts text longer than n.
  if (n >= 256 || n < 0) n = 0;
  std::u32string t = Utf8::Decode(text);
  t.resize(static_cast<std::size_t>(n), U' ');
  return Utf8::Encode(t);
}

std::string StripTrailingColon(const std::string& text) {
  if (!text.empty() && text.back() == ':') return text.substr(0, text.size() - 1);
  return text;
}

// Also returns the text in upper case. Comparing bytes is enough, as '*' cannot occur inside a
// multi-byte UTF-8 character.
std::string StripAsterisks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '*') out += c;
  }
  return Upper(out);
}

std::string MenuCaptionToTitle(const std::string& text, bool upper, char32_t ch) {
  std::u32string t = Utf8::Decode(text);
  auto p = t.find(ch);
  // Only the first ch is removed, and a blank is added at the end: "&Ejecutar" with '&' and upper
  // gives "EJECUTAR ".
  if (p != std::u32string::npos) t.erase(p, 1);
  std::string out = Utf8::Encode(t);
  if (upper) out = Upper(out);
  return out + " ";
}

std::string ExtractField(int n, const std::string& text, char32_t sep) {
  std::u32string t = Utf8::Decode(text);
  std::size_t start = 0;
  for (int field = 1; field < n; ++field) {
    auto p = t.find(sep, start);
    // Fields count from 1. Past the last field the search stops there, so field 5 of "a;b;c" is
    // "c", not empty text.
    if (p == std::u32string::npos) break;
    start = p + 1;
  }
  auto end = t.find(sep, start);
  return Utf8::Encode(t.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start));
}

std::string FormatAccountCode(const std::string& code, bool apply) {
  const std::string& mask = CommonSettings().AccountCodeMask;
  if (!apply || mask.empty()) return code;
  std::u32string m = Utf8::Decode(mask);
  std::u32string c = Utf8::Decode(code);
  for (std::size_t i = 1; i <= m.size(); ++i) {
    // Each mask character other than 9 is inserted at its own position, once the code reaches that
    // far. With the mask "9.9.99", "1234" becomes "1.234" and then "1.2.34", while "1" stays "1"
    // with no trailing point.
    if (m[i - 1] != U'9' && c.size() >= i) c.insert(i - 1, 1, m[i - 1]);
  }
  return Utf8::Encode(c);
}

void FixedFieldName(int index, std::string& out) {
  static const char* const kNames[] = {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO",
                                       "FX_SALDOMONEDAEXT",  "FX_SALDO",            "FX_EXISTENCIA",
                                       "FX_ULTIMOCORTE"};
  // For another index out keeps what the caller had in it.
  if (index >= 0 && index <= 6) out = kNames[index];
}

std::string CleanNumberText(const std::string& text, int mode) {
  const auto& f = GetFormatSettings();
  std::string t = text;
  if (Utf8::Trim(t).empty() && (mode == 1 || mode == 2)) t = "0";
  // The record keeps the currency string in Windows-1252; the text is UTF-8.
  const std::string currency = os::Cp1252ToUtf8(f.CurrencyString);
  if (!currency.empty()) {
    auto p = t.find(currency);
    if (p != std::string::npos) t.erase(p, currency.size());
  }
  if (auto p = t.find('%'); p != std::string::npos) t.erase(p, 1);
  // Must come after the currency text is removed and before blanks become zeros: "12 $" leaves "12
  // ", which would otherwise turn into "120".
  t = Utf8::Trim(t);
  for (char& c : t) {
    if (c == ' ') c = '0';
  }
  std::string noThousands;
  for (char c : t) {
    if (c != f.ThousandSeparator) noThousands += c;
  }
  t = noThousands;
  // NegCurrFormat tells how the system writes negative money. The aim is a leading minus:
  // parentheses turn "(12)" into "-12", and the default branch moves the minus of "12-" to the
  // front. In formats 5, 8 and 9 it already stands first.
  switch (f.NegCurrFormat) {
    case 0:
    case 4:
    case 14:
    case 15:
      if (t.find('(') != std::string::npos) {
        std::string out = "-";
        for (char c : t) {
          if (c != '(' && c != ')') out += c;
        }
        t = out;
      }
      break;
    case 12: {
      auto p = t.find('-');
      if (p != std::string::npos && p > 0) t = Utf8::Trim(t.substr(1));
      break;
    }
    case 5:
    case 8:
    case 9: break;
    default:
      if (f.NegCurrFormat >= 16) break;
      if (auto p = t.find('-'); p != std::string::npos) {
        t.erase(p, 1);
        t.insert(t.begin(), '-');
      }
      break;
  }
  return t;
}

std::string DigitKeyScramble(int multiplier, const std::string& text, double key) {
  // The fraction of key is dropped, and the range check below protects the cast to an integer.
  double whole = std::trunc(key);
  if (!std::isfinite(whole) || std::fabs(whole) >= 9.2233720368547758e18) {
    throw std::out_of_range("DigitKeyScramble: key out of range");
  }
  std::string digits = std::to_string(static_cast<long long>(whole));
  while (digits.size() < text.size()) digits += digits;
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    int value = digits[i] - '0';
    // Adds multiplier times the matching key digit to each byte, repeating the digits as needed:
    // "ABC" with key 12 and multiplier 1 uses 1, 2, 1 and gives "BDD". The same key with the
    // multiplier negated restores the text. The sum works on bytes, so the result need not be
    // valid UTF-8.
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) + multiplier * value);
  }
  return out;
}

// ---- Dates ----

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string FormatDateDigits(const std::string& text) {
  std::u32string t = Utf8::Decode(text);
  // Eight characters are taken as ddmmyyyy without checking that they are digits: "31122024"
  // becomes 31/12/2024 with '/' as separator. Other lengths are cut or padded to eight.
  if (t.size() == 8) {
    const char32_t sep = static_cast<unsigned char>(GetFormatSettings().DateSeparator);
    return Utf8::Encode(t.substr(0, 2) + sep + t.substr(2, 2) + sep + t.substr(4, 4));
  }
  return PadBlanks(text, 8);
}

bool TryStrToDate(const std::string& text, int& year, int& month, int& day) {
  // The process's one date reader: the record's order and separator, and
  // its rule for two-digit years.
  TDateTime value = 0;
  // On failure year, month and day keep their former values.
  if (!tarvel::TryStrToDate(Utf8::Trim(text), value, GetFormatSettings())) return false;
  DecodeDate(value, year, month, day);
  return true;
}

void NormalizeDateText(std::string& text, bool raiseOnError, bool storeResult, bool keepEmpty) {
  const std::string fallback = CommonSettings().FallbackDateText;
  const char32_t sep = static_cast<unsigned char>(GetFormatSettings().DateSeparator);
  const std::u32string fb = Utf8::Decode(fallback);
  auto last = [&](std::size_t n) { return fb.size() >= n ? fb.substr(fb.size() - n) : fb; };
  auto chars = [&](std::size_t from1, std::size_t count) {
    return from1 - 1 < fb.size() ? fb.substr(from1 - 1, count) : std::u32string();
  };
  const std::u32string in = Utf8::Decode(text);
  std::u32string t = in;
  // Text without a separator is completed from the fallback date. With 05/03/2024 as fallback, "7"
  // gives 07/03/2024, "154" gives 15/04/2024 and "1512" gives 15/12/2024. Lengths 5 and 7 keep
  // only the day and month typed. Eight digits pass through here and get their separators from
  // FormatDateDigits below.
  if (in.find(sep) == std::u32string::npos) {
    switch (in.size()) {
      case 1: t = U"0" + in + last(8); break;
      case 2: t = in + last(8); break;
      case 3: t = in.substr(0, 2) + sep + U"0" + in.substr(2, 1) + last(5); break;
      case 4: t = in.substr(0, 2) + sep + in.substr(2, 2) + last(5); break;
      case 5:
      case 7: t = in.substr(0, 2) + sep + in.substr(2, 2) + last(5); break;
      case 6: {
        // ddmmyy: the fallback date's separator, then the two-digit year
        // placed by the process's one rule (the century of the entry
        // controller's epoch), as the date edits place it.
        std::u32string century = chars(7, 2);
        const std::u32string yy = in.substr(4, 2);
        if (yy[0] >= U'0' && yy[0] <= U'9' && yy[1] >= U'0' && yy[1] <= U'9') {
          const int full = FullYear((yy[0] - U'0') * 10 + (yy[1] - U'0'), GetFormatSettings(),
                                    os::GetLocalTime().Year);
          century = Utf8::Decode(std::to_string(full / 100));
        }
        t = in.substr(0, 2) + sep + in.substr(2, 2) + chars(6, 1) + century + yy;
        break;
      }
      default: break;
    }
  }
  if (in.empty() && keepEmpty) return;
  std::string completed = Utf8::Encode(t);
  if (t.find(sep) == std::u32string::npos) completed = FormatDateDigits(text);
  int y, m, d;
  if (TryStrToDate(completed, y, m, d)) {
    // Without storeResult a valid entry is only checked and stays as typed.
    if (storeResult) text = completed;
    return;
  }
  // An invalid entry is replaced whatever storeResult says, and before the throw, so a caller that
  // catches the error already holds the fallback date.
  text = fallback;
  if (raiseOnError) throw ErrorMessages("Fecha inválida.");
}

double CheckDateDigits(const std::string& text) {
  std::string t;
  for (char c : text) {
    if (c != GetFormatSettings().DateSeparator) t += c;
  }
  // The digits are read as ddmmyyyy whatever the configured date order. -1 marks an invalid date.
  if (t.size() != 8) return -1;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
  }
  const int day = std::stoi(t.substr(0, 2));
  const int month = std::stoi(t.substr(2, 2));
  const int year = std::stoi(t.substr(4, 4));
  if (day == 0 || day > 31 || month == 0 || month > 12) return -1;
  if (month == 2 && day > 29) return -1;
  if ((month == 4 || month == 6 || month == 9 || month == 11) && day == 31) return -1;
  if (month == 2 && day == 29 && !IsLeapYear(year)) return -1;
  // Builds a running day number, meant for differences between dates. The month term treats
  // February as having 30 days, so later months take back 1 or 2. 29/02/2024 gives 61 + 738870 +
  // 29 = 738960 and 01/03/2024 gives 91 + 738870 + 1 - 1 = 738961, one day later.
  double n = std::trunc(month * 30.57) + std::trunc(year * 365.25 - 395.25) + day;
  if (month > 2) n -= (year % 4 == 0) ? 1 : 2;
  return n;
}

// ---- Start-up ----

void InitCommonRoutines() {
  auto& f = GetFormatSettings();
  const std::string sep(1, f.DateSeparator);
  // Fixes the order day, month, year, which the digit-only date routines above also assume.
  f.ShortDateFormat = "dd" + sep + "MM" + sep + "yyyy";
  f.ShortTimeFormat = "hh:mm AMPM";
  f.LongTimeFormat = "hh:mm:ss AMPM";
  os::TSystemTime now = os::GetLocalTime();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", now.Day, now.Month, now.Year);
  // The fallback is the date at the moment of this call; nothing here renews it after midnight.
  CommonSettings().FallbackDateText = std::string(buf).substr(0, 10);
  // With equal separators CleanNumberText would remove the decimal separator along with the
  // thousands, so both are reset to distinct ones.
  if (f.DecimalSeparator == f.ThousandSeparator) {
    f.DecimalSeparator = '.';
    f.ThousandSeparator = ',';
  }
}

}  // namespace tarvel::shell
