#pragma once
// Numbers as text in the plain forms the engine writes and reads:
// integers in decimal (readers also take "$" or "0x" hexadecimal), floats
// in the general form with up to 15 significant digits, and currency
// values with up to four decimals. The decimal separator is a parameter so
// that the same code serves the ANSI form ('.') and the user's form (the
// engine's and the dataset layer's field texts).
// No thousands separators are written or accepted, except by the
// currency format at the end. All routines are pure.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/FormatSettings.h"
#include "platform/os/ValueTypes.h"

namespace tarvel {

// Integers: optional leading blanks, an optional sign, then decimal digits
// or "$" / "0x" followed by hexadecimal digits; nothing after the digits.
// False on any other text or when the value does not fit.
bool TryStrToInt(const std::string& Text, std::int32_t& Value);
bool TryStrToInt64(const std::string& Text, std::int64_t& Value);

// Floats. The writer gives the shortest general form of at most 15
// significant digits: "1.5", "-0.001", "1E20", "1.5E-7"; "NAN", "INF",
// "-INF" for values that are not finite. The reader takes blanks around
// the number, an optional sign, digits with at most one decimal separator,
// an optional exponent ("E" or "e", optional sign, digits), and the three
// words above in either case; a finite text out of range is refused.
std::string FloatToStrGeneral(double Value, char DecimalSeparator);
bool TryStrToFloat(const std::string& Text, double& Value, char DecimalSeparator);

// Value with Digits decimals (at most 18) and a point: what "%.*f" writes
// under the C locale, whatever locale the process runs under. Long enough
// for every finite double; "nan", "inf", "-inf" otherwise.
std::string FixedDigitsText(double Value, int Digits);
std::string FixedDigitsText(long double Value, int Digits);
// Value in scientific form with Digits decimals ("1.25e+03"), as "%.*e"
// writes it under the C locale.
std::string ScientificDigitsText(double Value, int Digits);

// Currency (value x 10,000): the writer gives the digits with up to four
// decimals and no trailing zeros ("12.5", "-0.0001", "100"). The reader
// takes the float syntax; digits beyond the fourth decimal are rounded
// half to even; values beyond the currency range are refused.
std::string CurrToStrGeneral(Currency Value, char DecimalSeparator);
bool TryStrToCurr(const std::string& Text, Currency& Value, char DecimalSeparator);

// An amount as the user's currency format shows it: Digits decimals
// (0 to 4 for Currency; rounded half away from zero), ThousandSeparator
// between groups of three, DecimalSeparator, and CurrencyString placed by
// CurrencyFormat (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") or, when the amount
// shown is negative, by NegCurrFormat (0 "($1)", 1 "-$1", 2 "$-1",
// 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1",
// 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)").
// Texts in the record's code page (Windows-1252).
std::string FormatCurrencyText(Currency Value, int Digits, const TFormatSettings& Settings);
std::string FormatCurrencyText(double Value, int Digits, const TFormatSettings& Settings);

// The same text of a Currency value written into [First, Last), for
// callers that keep their own buffer: on success ptr is the end of the
// text (no terminating zero); when the text does not fit, ec is
// value_too_large, ptr is Last and nothing is written.
// kCurrencyTextRoom characters plus the currency string's length hold any
// Currency value in any format.
inline constexpr std::size_t kCurrencyTextRoom = 27;
std::to_chars_result FormatCurrencyText(Currency Value, int Digits, const TFormatSettings& Settings, char* First,
                                        char* Last);

}  // namespace tarvel
