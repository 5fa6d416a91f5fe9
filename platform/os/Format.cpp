/*
 * Expands a format text in one scan from left to right, copying plain characters and replacing
 * each directive with its converted argument. A single argument position is shared by the
 * directives, by "*" and by an explicit index, so the order in which the parts of a directive are
 * read decides which argument each one gets. Each conversion first yields unpadded text, and the
 * width is applied to it at the end. Any mismatch leaves through one exception, without a partial
 * result.
 */
#include "platform/os/Format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/NumberText.h"

namespace tarvel::os {
namespace {

[[noreturn]] void Invalid(const std::string& format) {
  throw std::invalid_argument("Format '" + format + "' invalid or incompatible with argument");
}

// Number of UTF-8 characters (continuation bytes not counted).
std::size_t CharCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first N characters of S.
std::string FirstChars(const std::string& s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // The cut falls on the first byte of the character after the last one kept, so a multi-byte
      // character is never split.
      if (chars == n) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

// The settings hold a separator as one Windows-1252 byte, which may need several bytes in UTF-8:
// 0xA0 becomes C2 A0.
std::string Separator(char c) { return Cp1252ToUtf8(std::string_view(&c, 1)); }

// Value rounded half away from zero at Decimals, as fixed digits.
std::string Fixed(double value, int decimals, const TFormatSettings& fs, bool thousands) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  if (decimals > 18) decimals = 18;
  const double scale = std::pow(10.0, decimals);
  double scaled = value * scale;
  // Rounding here settles ties before the digits are made: 2.5 at 0 decimals becomes 3, and -2.5
  // becomes -3. From 2^53 on a double has no fraction left, so such values are passed on as they
  // are.
  if (std::fabs(scaled) < 9007199254740992.0) value = std::round(scaled) / scale;
  std::string digits = FixedDigitsText(value, decimals);
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  std::string whole = digits, frac;
  if (auto dot = digits.find('.'); dot != std::string::npos) {
    whole = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  // "-0" and "-0.00" are written without the sign.
  if (negative && whole.find_first_not_of('0') == std::string::npos &&
      frac.find_first_not_of('0') == std::string::npos)
    negative = false;
  std::string out;
  if (thousands && fs.ThousandSeparator != '\0') {
    const std::string sep = Separator(fs.ThousandSeparator);
    for (std::size_t i = 0; i < whole.size(); ++i) {
      // Counts the digits still to come: in 1234567 the separator goes before positions 1 and 4,
      // giving 1,234,567. The test i > 0 keeps 123456 from starting with one.
      if (i > 0 && (whole.size() - i) % 3 == 0) out += sep;
      out += whole[i];
    }
  } else {
    out = whole;
  }
  if (!frac.empty()) out += Separator(fs.DecimalSeparator) + frac;
  return negative ? "-" + out : out;
}

}  // namespace

std::string Format(const std::string& format, const std::vector<TFormatArg>& args) {
  return Format(format, args, GetFormatSettings());
}

std::string Format(const std::string& format, const std::vector<TFormatArg>& args, const TFormatSettings& fs) {
  // Index of the argument to be taken next; it may point past the end, so it is checked before
  // each use.
  std::size_t next = 0;
  std::string out;
  auto takeInt = [&]() -> std::int64_t {
    if (next >= args.size() || !std::holds_alternative<std::int64_t>(args[next].Value)) Invalid(format);
    return std::get<std::int64_t>(args[next++].Value);
  };
  // Reads digits or "*" at i and tells whether there was a number; without one, value is 0. A
  // negative "*" argument acts as if the width or precision had not been given.
  auto number = [&](std::size_t& i, int& value) -> bool {
    if (i < format.size() && format[i] == '*') {
      ++i;
      value = static_cast<int>(takeInt());
      return true;
    }
    bool any = false;
    value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // Further digits are consumed but no longer added once the value reaches 100000, so a long
      // run cannot overflow the int.
      if (value < 100000) value = value * 10 + (format[i] - '0');
      ++i;
      any = true;
    }
    return any;
  };
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    ++i;
    if (i >= format.size()) Invalid(format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"]
    int width = -1, precision = -1, n = 0;
    bool left = false;
    std::size_t save = i;
    // Digits may be an index or a width, and only a ":" after them tells. In "%5d" none follows,
    // so i goes back and the 5 is read again as the width. "*" is kept out because going back
    // would not return the argument it takes.
    if (i < format.size() && format[i] != '*' && number(i, n) && i < format.size() && format[i] == ':') {
      // Indexes count from 0: "%1:s %0:s" writes the second argument, then the first.
      next = static_cast<std::size_t>(n);
      ++i;
    } else {
      i = save;
    }
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    if (number(i, n)) width = n;
    if (i < format.size() && format[i] == '.') {
      ++i;
      // The result is not needed: "%.f" has no digits and gets precision 0, not the default of 2.
      number(i, n);
      precision = n;
    }
    if (i >= format.size()) Invalid(format);
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    if (next >= args.size()) Invalid(format);
    // Taken after any "*" arguments: "%*d" with 5 and 42 uses 5 as the width and writes 42.
    const auto& arg = args[next++].Value;
    std::string text;
    switch (type) {
      case 'd': {
        if (!std::holds_alternative<std::int64_t>(arg)) Invalid(format);
        const std::int64_t v = std::get<std::int64_t>(arg);
        // Negating as unsigned also works for the lowest 64-bit integer, whose magnitude does not
        // fit the signed type.
        const unsigned long long magnitude =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        std::string digits = std::to_string(magnitude);
        // The sign is not counted as a digit: "%.4d" with -42 gives -0042.
        if (precision > 0 && static_cast<int>(digits.size()) < precision)
          digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        text = v < 0 ? "-" + digits : digits;
        break;
      }
      case 's':
        if (!std::holds_alternative<std::string>(arg)) Invalid(format);
        text = std::get<std::string>(arg);
        if (precision >= 0) text = FirstChars(text, static_cast<std::size_t>(precision));
        break;
      case 'f':
      case 'n': {
        double v;
        // An integer argument is not converted: "%f" with the int 3 throws.
        if (std::holds_alternative<double>(arg)) v = std::get<double>(arg);
        else Invalid(format);
        text = Fixed(v, precision < 0 ? 2 : precision, fs, type == 'n');
        break;
      }
      case 'p': {
        if (!std::holds_alternative<const void*>(arg)) Invalid(format);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(std::get<const void*>(arg))));
        text = buf;
        break;
      }
      default:
        Invalid(format);
    }
    const std::size_t chars = CharCount(text);
    // The width is a minimum; longer text is left whole.
    if (width > 0 && chars < static_cast<std::size_t>(width)) {
      const std::string pad(static_cast<std::size_t>(width) - chars, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace tarvel::os
