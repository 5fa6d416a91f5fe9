#pragma once
// Format: a format text with directives filled from a list of arguments,
// in the platform's directive language, for the about box, the system
// information window and printouts.
//
// A directive is "%" [index ":"] ["-"] [width] ["." precision] type:
//   d  an integer; precision is the least number of digits (zeros added).
//   s  a text; precision is the most characters taken.
//   f  a real in fixed notation with precision decimals (default 2).
//   n  as f, with the thousands separator between groups of three digits.
//   p  a pointer (an address) as upper-case hexadecimal digits, two per
//      byte of an address.
// Letters are taken in either case ("%N" is "%n"). "%%" is one '%'. The
// width pads on the left with blanks ("-": on the right); an index picks
// the argument and the following directives go on from it. "*" for width
// or precision takes the next (integer) argument. Reals are rounded half
// away from zero at the precision.
//
// Separators come from the process's format record (FormatSettings.h);
// the format text, the text arguments and the result are UTF-8, and
// widths and precisions count characters.
//
// A directive whose argument is missing or of another kind, or a format
// text that ends inside a directive, throws std::invalid_argument with the
// message "Format '<format>' invalid or incompatible with argument".

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/os/FormatSettings.h"

namespace tarvel::os {

// One argument: an integer, a real, a text or an address.
struct TFormatArg {
  std::variant<std::int64_t, double, std::string, const void*> Value;
  TFormatArg(int v) : Value(std::int64_t{v}) {}
  TFormatArg(long v) : Value(std::int64_t{v}) {}
  TFormatArg(long long v) : Value(std::int64_t{v}) {}
  TFormatArg(unsigned v) : Value(std::int64_t{v}) {}
  TFormatArg(unsigned long v) : Value(static_cast<std::int64_t>(v)) {}
  TFormatArg(unsigned long long v) : Value(static_cast<std::int64_t>(v)) {}
  TFormatArg(double v) : Value(v) {}
  TFormatArg(const char* v) : Value(std::string(v)) {}
  TFormatArg(std::string v) : Value(std::move(v)) {}
  TFormatArg(const void* v) : Value(v) {}
};

std::string Format(const std::string& format, const std::vector<TFormatArg>& args);
std::string Format(const std::string& format, const std::vector<TFormatArg>& args, const TFormatSettings& settings);

}  // namespace tarvel::os
