#pragma once
// The common routines of every window: money and quantity arithmetic with
// a fixed number of decimals, tolerant comparison of reals, the price and
// percentage calculator of the pricing windows, text helpers, completion
// and checking of typed dates, cleaning of formatted number text, and the
// reversible digit-key scrambler of stored keys.
//
// Money and quantities are Currency values (value x 10,000). Texts are
// UTF-8 and counted in characters; the scrambler works on raw bytes. The
// routines read the settings of ShellSettings.h (decimals, profit mode,
// tax 1, formats, fallback date).

#include <string>

#include "app/shell/core/ShellSettings.h"

namespace tarvel::shell {

// ---- Currency conversions (the platform's) ----
// A real as Currency, rounded half to even at four decimals. Throws
// EConvertError when the value is not finite or out of range.
Currency CurrFromReal(double value);
double CurrToReal(Currency value);
// Up to four decimals, no trailing zeros, the current decimal separator.
std::string CurrToStr(Currency value);
// Reads a decimal text with the current separator; more than four decimals
// are rounded half to even. Throws EConvertError.
Currency StrToCurr(const std::string& text);

// ---- Rounding and arithmetic ----
// X written with five decimals (rounded there, half away from zero), cut N
// characters after the decimal separator and read back.
double TruncDecimals(int n, double x);
// Rounds half away from zero at N decimals, deciding by the text of X.
Currency RoundDecimals(int n, double x);
// RoundDecimals(2, Dividend / Divisor); 0 when the division fails.
Currency DivideRound2(double divisor, double dividend);
// Cuts Value to Decimals (0: by Mode, 0 quantity and 1 amount decimals;
// negative: no decimals) and, with HalfUp and 2 or 3 decimals, rounds half
// up away from zero. Value unchanged when a conversion fails.
Currency RoundCurrency(int mode, int decimals, bool halfUp, Currency value);
// Op 0 equal within 0.00001, 1 different, 2 >, 3 >=, 4 <, 5 <= (these four
// after rounding both to the default amount decimals); other Ops true.
bool CompareReals(int op, double x, double y);
double MaxReal(double x, double y);
// X / Y; 0 when Y is 0 or the division fails.
double SafeDivide(double x, double y);
// The reconversion factor when above 0, else X.
double FactorOrDefault(double x);
// Mode 0 sale price, 1 percentage, 2 cost, by the profit calculation mode.
double CalcPricePercent(int mode, double cost, double price, double percent);
// Amount without tax 1 (as configured).
Currency NetOfTax(Currency amount);
// A random whole number in Low + 1 .. Range - 1.
// REQUIRES: Low < Range - 1 (std::invalid_argument otherwise: no number
// could be drawn).
int RandomBetween(int low, int range);

// ---- Checks ----
// False (after telling the user) while the simulation mode is on.
bool CheckSimulationMode();
// The check of a fiscal registry number: accepts every value.
bool CheckFiscalId(bool strict, const std::string& label, const std::string& value);
// True when DirectorioBase + DirectorioDatos + "IMAGENES\" exists.
bool ImagesFolderExists();

// ---- Text ----
std::string RightChars(const std::string& text, int n);
std::string TrimChars(const std::string& text, bool strip, char32_t ch);
std::string ReplicateChar(char32_t ch, int n);
std::string PadBlanks(const std::string& text, int n);
std::string StripTrailingColon(const std::string& text);
std::string StripAsterisks(const std::string& text);
std::string MenuCaptionToTitle(const std::string& text, bool upper, char32_t ch);
std::string ExtractField(int n, const std::string& text, char32_t sep);
std::string FormatAccountCode(const std::string& code, bool apply);
// Sets Out to the name of balance field Index (0..6); other values leave
// Out unchanged.
void FixedFieldName(int index, std::string& out);
template <class T>
T* SameComponent(T* c) {
  return c;
}
// A formatted number back to plain digits (Mode 1 or 2: empty gives "0").
std::string CleanNumberText(const std::string& text, int mode);
// Adds Multiplier x digit i of Key's integer part (repeated) to byte i of
// Text, modulo 256: 1 scrambles, 255 undoes. Throws std::out_of_range when
// Key has no 64-bit integer part.
std::string DigitKeyScramble(int multiplier, const std::string& text, double key);

// ---- Dates ----
// Eight characters (ddmmyyyy) become dd/mm/yyyy; anything else is padded or
// cut to 8 characters.
std::string FormatDateDigits(const std::string& text);
// Reads a date text in the short date format (day, month, year in its
// order); false when it is not a valid Gregorian date.
bool TryStrToDate(const std::string& text, int& year, int& month, int& day);
// Completes a partly typed date from the fallback date text and checks it;
// see the .cpp for the completion table. On failure Text becomes the
// fallback date and, with RaiseOnError, ErrorMessages "Fecha inválida." is
// thrown.
void NormalizeDateText(std::string& text, bool raiseOnError, bool storeResult, bool keepEmpty);
// A day number of a ddmmyyyy text (separators ignored) for ordering and
// differences; -1 when it is not a valid date.
double CheckDateDigits(const std::string& text);
bool IsLeapYear(int year);

// The start-up of the routines: date and time formats, the fallback date
// (today), and sound separators.
void InitCommonRoutines();

}  // namespace tarvel::shell
