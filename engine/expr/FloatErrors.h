#pragma once
// Floating-point errors of the expression functions and operators.
//
// C++ has no floating-point traps: the routines that must fail on a domain
// or range error test their operands and results and throw these. They
// propagate out of the evaluation like the platform's floating-point
// exceptions did (the caller sees them as the evaluation's failure).
//
//   EInvalidOp  (ValueConversion.h) a domain error: the square root of a
//               negative number, a negative base to a fractional power, a
//               value that is not a number, a conversion beyond range.
//   EOverflow   a finite computation whose result is beyond the double
//               range.

#include <exception>

#include "engine/expr/ValueConversion.h"

namespace tarvel {

class EOverflow : public std::exception {
 public:
  const char* what() const noexcept override { return "Floating point overflow"; }
};

// Returns Value, or throws EOverflow when it is infinite and EInvalidOp
// when it is not a number.
double CheckFloatResult(double Value);

}  // namespace tarvel
