#pragma once
// Internal to engine/cursor: the shapes of condition an index can serve,
// shared by the filter optimizer (which decides a node's level) and the
// bitmap builder (which walks the index for it), so that both always agree.
//
//   F op C           etBINARY comparison or etCOMPARE, F a field of the
//                    cursor (or UPPER/LOWER of one when the node is
//                    case-insensitive), C a constant
//   F [NOT] IN (C, ...), F [NOT] BETWEEN C AND C
//
// A constant serves as a key only when it holds a value of the field's own
// type (or NULL): folding leaves a constant in its computed type, marked
// invalid, when converting it would change the comparison (Qty < 7.5 on an
// integer field), and such a condition is evaluated record by record.

#include "engine/base/DataTypes.h"
#include "engine/expr/ExpToken.h"

namespace tarvel::filtercond {

// The field an operand names: the field token itself, or with
// CaseInsensitive the field under UPPER/LOWER; null otherwise.
inline TExpToken* OperandField(TExpToken* Operand, bool CaseInsensitive) {
  if (Operand == nullptr) return nullptr;
  if (Operand->FTokenType == etFIELD) return Operand->FFieldNumber > 0 ? Operand : nullptr;
  if (CaseInsensitive && IsCaseFunctionOfField(Operand)) {
    TExpToken* field = Operand->GetArgumentExpToken(0);
    return field->FFieldNumber > 0 ? field : nullptr;
  }
  return nullptr;
}

inline bool IsCaseFunctionOperand(const TExpToken* Operand) {
  return Operand != nullptr && Operand->FTokenType != etFIELD && IsCaseFunctionOfField(Operand);
}

inline bool KeyConstant(const TExpToken* Constant, const TExpToken* Field) {
  if (Constant == nullptr || Constant->FTokenType != etCONST) return false;
  if (Field->FDataType == dtBlob || Field->FDataType == dtUnknown) return false;
  if (Constant->FIsNull) return true;
  return !Constant->FInvalidValue && Constant->FDataType == Field->FDataType &&
         Constant->FValue != nullptr;
}

inline bool IsComparison(TExpOperator Operator) {
  return Operator == eoEQ || Operator == eoNE || Operator == eoGT || Operator == eoLT ||
         Operator == eoGE || Operator == eoLE;
}

}  // namespace tarvel::filtercond
