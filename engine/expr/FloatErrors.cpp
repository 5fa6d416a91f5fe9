/*
 * Guards a computed double: finite values pass through unchanged, while NaN and infinity throw.
 */
#include "engine/expr/FloatErrors.h"

#include <cmath>

namespace tarvel {

double CheckFloatResult(double Value) {
  if (std::isnan(Value)) throw EInvalidOp();
  if (std::isinf(Value)) throw EOverflow();
  return Value;
}

}  // namespace tarvel
