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
#include "engine/expr/ConstantList.h"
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

// The items of an IN list (its arguments after the first) all serve as
// keys: each constant does, and each constant list holds values of the
// field's own type.
inline bool KeyInItems(const TExpToken* In, const TExpToken* Field) {
  if (In->ArgumentCount() < 2) return false;
  for (std::int32_t i = 1; i < In->ArgumentCount(); ++i) {
    const TExpToken* item = In->GetArgumentExpToken(i);
    if (IsConstantList(item)) {
      if (Field->FDataType == dtBlob || Field->FDataType == dtUnknown || item->FInvalidValue ||
          item->FDataType != Field->FDataType)
        return false;
    } else if (!KeyConstant(item, Field)) {
      return false;
    }
  }
  return true;
}

// Calls Visit with each item of an IN list as a constant token, the items
// of its constant lists one at a time (the token then lives until the next
// item).
template <class TVisit>
void ForEachInItem(const TExpToken* In, TVisit Visit) {
  TExpToken listed;
  for (std::int32_t i = 1; i < In->ArgumentCount(); ++i) {
    TExpToken* item = In->GetArgumentExpToken(i);
    if (!IsConstantList(item)) {
      Visit(item);
      continue;
    }
    TConstantListReader reader(*item);
    while (reader.Next(listed)) Visit(&listed);
  }
}

// A prefix compare of a text under a locale's collation: the collation
// orders texts by all their characters at once (letters first, then case
// and accents), so the texts that share a prefix with different case or
// accents lie between those that share it exactly, and no key range holds
// exactly the matching ones. Such a condition is evaluated record by record.
inline bool PrefixNeedsRecords(std::int32_t LocaleID, const TExpToken* Field,
                               std::int32_t PartialLength) {
  return LocaleID != 0 && Field->FDataType == dtString && PartialLength > 0;
}

inline bool IsComparison(TExpOperator Operator) {
  return Operator == eoEQ || Operator == eoNE || Operator == eoGT || Operator == eoLT ||
         Operator == eoGE || Operator == eoLE;
}

}  // namespace tarvel::filtercond
