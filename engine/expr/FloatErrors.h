#pragma once
// Floating-point errors of expression evaluation.
//
// The host has no floating-point traps, so the expression layer checks
// results explicitly and raises these itself. They are the math errors the
// callers of the evaluator see: filters, computed fields and SQL statements
// let them propagate like any error of an evaluation. EInvalidOp (an
// invalid operation: a result that is not a number, or a value beyond the
// range of the integer or currency it is stored as) is declared beside the
// value conversions (ValueConversion.h).

#include <exception>

namespace tarvel {

// A float result beyond the range of a double.
class EOverflow : public std::exception {
 public:
  const char* what() const noexcept override { return "Floating point overflow"; }
};

}  // namespace tarvel
