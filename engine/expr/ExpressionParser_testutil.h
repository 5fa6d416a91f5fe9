#pragma once
// Test helpers: a compact text of an expression tree.
//
//   field          [Name] or Alias.[Name]; a sub-select {its text}
//   constant       'text', 123, 123L (64-bit), 1.5F (float), TRUE, FALSE, NULL
//   unary          NAME(operand)
//   binary         (left NAME right)
//   others         NAME(arg, arg, ...) with nil for a null argument
// NAME is the operator's name without its "eo" prefix.

#include <string>

#include "engine/expr/ExpToken.h"

namespace tarvel {

std::string OperatorName(TExpOperator Operator);
std::string RenderTree(const TExpToken* Tokens);

}  // namespace tarvel
