/*
 * Implements the checked double-to-currency conversion and the text conversions between UTF-8 and
 * Windows-1252 buffers, leaving the character mapping to the os code page routines.
 */
#include "platform/data/ValueForms.h"

#include <cmath>

#include "platform/data/DBError.h"
#include "platform/os/CodePage.h"

namespace tarvel::data {

bool TryDoubleToCurr(double Value, Currency& Result) {
  if (!std::isfinite(Value)) return false;
  const double scaled = Value * kCurrencyScale;
  // The literal is 2^63 as a double, so what passes fits the 64-bit cast.
  if (std::fabs(scaled) >= 9.2233720368547758e18) return false;
  Result = static_cast<Currency>(std::nearbyint(scaled));  // default rounding: ties to even
  return true;
}

std::string ToBufferText(std::string_view Utf8) {
  std::string out;
  if (!os::Utf8ToCp1252(Utf8, out)) throw EConvertError(FormatMessage(SNoWindows1252Form, {Utf8}));
  return out;
}

std::string FromBufferText(std::string_view Cp1252) { return os::Cp1252ToUtf8(Cp1252); }

}  // namespace tarvel::data
