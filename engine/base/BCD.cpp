/*
 * Wraps the platform's Try conversions so that a failure raises: a BCD that does not convert is
 * reported as file corruption, a scaled integer out of range as a conversion error.
 */
#include "engine/base/BCD.h"

#include <string>

#include "engine/base/ConvertError.h"
#include "engine/base/DataEngine.h"

namespace tarvel {

Currency BCDValueToCurr(const TBCDValue& BCD) {
  Currency result;
  if (!TryBCDValueToCurr(BCD, result)) GetDataEngine().RaiseError(TARVEL_FILECORRUPT);
  return result;
}

Currency BCDValueToCurr(const void* BCD) {
  Currency result;
  if (!TryBCDValueToCurr(BCD, result)) GetDataEngine().RaiseError(TARVEL_FILECORRUPT);
  return result;
}

Currency ScaledIntToCurr(std::int64_t Value) {
  Currency result;
  if (!TryScaledIntToCurr(Value, result)) {
    // The value as the decimal text the conversion was asked to read.
    const bool negative = Value < 0;
    // The last digit of Value is the number of decimals and the rest are the digits: 12342 is
    // 12.34. Negating after the division or remainder keeps the smallest int64 from overflowing.
    const int places = static_cast<int>((negative ? -(Value % 10) : Value % 10));
    std::string digits = std::to_string(negative ? -(Value / 10) : Value / 10);
    if (static_cast<int>(digits.size()) < places) digits.insert(0, places - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - places);
    if (text.empty()) text = "0";
    if (places > 0) text += "." + digits.substr(digits.size() - places);
    if (negative) text.insert(0, "-");
    RaiseConvertError(SInvalidFloat, text);
  }
  return result;
}

}  // namespace tarvel
