// Folding of filter expressions (contract in FilterFolding.h).

#include "engine/expr/FilterFolding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/expr/ValueConversion.h"
#include "engine/base/DataTypes.h"

namespace tarvel {

namespace {

struct TFreeTree {
  void operator()(TExpToken* T) const { FreeExpTokens(T); }
};
// Owns a (partly built) folded sub-tree; frees it whole on failure.
using TOwned = std::unique_ptr<TExpToken, TFreeTree>;

bool IsComparison(TExpOperator Op) { return Op >= eoEQ && Op <= eoLE; }

bool HasFields(const TExpToken* T) { return ExpTokensReferenceFields(T); }

// A copy of T's attributes and value without operands or arguments.
TOwned CopyToken(const TExpToken& T) {
  TOwned C(new TExpToken());
  C->Copy(T);
  C->FLeftExpToken = C->FRightExpToken = nullptr;
  C->FArgumentExpTokens.clear();
  return C;
}

// Hangs Child under Parent (its parent reference included) and gives it up.
TExpToken* Attach(TExpToken& Parent, TOwned Child) {
  if (Child) Child->FUpperExpToken = &Parent;
  return Child.release();
}

// Appends Child to Parent's arguments. The list grows first, while Child is
// still owned here: running out of memory frees it instead of losing it.
void AddOwnedArgument(TExpToken& Parent, TOwned Child) {
  std::vector<TExpToken*>& List = Parent.FArgumentExpTokens;
  if (List.size() == List.capacity()) List.reserve(std::max<std::size_t>(4, List.capacity() * 2));
  List.push_back(Attach(Parent, std::move(Child)));
}

std::string ConstText(const TExpToken& T) {
  if (T.FValue == nullptr || T.FIsNull) return {};
  return std::string(reinterpret_cast<const char*>(T.FValue),
                     strnlen(reinterpret_cast<const char*>(T.FValue),
                             static_cast<std::size_t>(T.FValueBufferSize)));
}

// Cuts a string constant's value to Text.
void SetConstText(TExpToken& T, const std::string& Text) {
  T.SetDataSize(static_cast<std::int32_t>(Text.size()) + 1);
  std::memcpy(T.FValue, Text.data(), Text.size());
  T.FValue[Text.size()] = 0;
}

bool IsStringConst(const TExpToken* T) {
  return T != nullptr && T->FTokenType == etCONST && T->FDataType == dtString;
}

// The form of a pattern made only of wildcards: a NULL test of the left
// operand (T's right operand becomes a NULL constant). Every value matches
// such a pattern and NULL matches none, as the evaluator has it for LIKE, so
// an equality (or LIKE) becomes IS NOT NULL and its negation IS NULL.
void MakeNullTest(TExpToken& T) {
  T.FTokenType = etBINARY;
  T.FTokenOperator = T.FTokenOperator == eoEQ ? eoNE : eoEQ;
  T.FPartialLength = 0;
  T.FCaseInsensitive = false;
  TExpToken* Null = T.FRightExpToken;
  Null->FTokenType = etCONST;
  Null->FInvalidValue = false;
  SetConstText(*Null, std::string());
  Null->FIsNull = true;
}

// Whether Left and Right are UPPER/LOWER calls with the same operator, Left
// of exactly one field.
bool SameCaseFunction(const TExpToken* Left, const TExpToken* Right) {
  return IsCaseFunctionOfField(Left) && IsCaseFunctionToken(Right) &&
         Right->FTokenOperator == Left->FTokenOperator;
}

class TFolding {
 public:
  TFolding(TClientData ClientData, pEvaluateFieldCallback FieldCallback, bool NoPartialMatch,
           bool CaseInsensitive, std::int32_t LocaleID)
      : FClientData(ClientData),
        FFieldCallback(FieldCallback),
        FNoPartialMatch(NoPartialMatch),
        FCaseInsensitive(CaseInsensitive),
        FLocaleID(LocaleID) {}

  TOwned Fold(TExpToken* T) {
    if (T == nullptr) return nullptr;
    switch (T->FTokenType) {
      case etUNARY:
        if (!HasFields(T->FLeftExpToken)) return Const(*T, *T);
        {
          TOwned C = CopyToken(*T);
          C->FLeftExpToken = Attach(*C, Fold(T->FLeftExpToken));
          return C;
        }
      case etBINARY:
        return IsComparison(T->FTokenOperator) ? FoldComparison(*T) : FoldBinary(*T);
      case etEXTBINARY:
        return FoldExtBinary(*T);
      case etFIELD:
      case etCONST:
      case etTUPLE:
        return CopyToken(*T);
      case etFUNC:
        return FoldFunction(*T);
      default:
        return nullptr;
    }
  }

  // An operand: folded when it references fields, else computed into a
  // constant of Reference's type.
  TOwned Operand(TExpToken* X, const TExpToken& Reference) {
    if (X == nullptr) return nullptr;
    if (HasFields(X)) return Fold(X);
    return Const(Reference, *X);
  }

  TOwned Const(const TExpToken& Reference, TExpToken& X) {
    return TOwned(
        EvaluateToConstToken(Reference, X, nullptr, FClientData, FFieldCallback, FLocaleID));
  }

 private:
  TOwned FoldBinary(TExpToken& T) {
    TOwned C = CopyToken(T);
    if (T.FLeftExpToken) C->FLeftExpToken = Attach(*C, Operand(T.FLeftExpToken, *T.FLeftExpToken));
    if (T.FRightExpToken)
      C->FRightExpToken = Attach(*C, Operand(T.FRightExpToken, *T.FRightExpToken));
    return C;
  }

  TOwned FoldComparison(TExpToken& T) {
    TOwned C = CopyToken(T);
    if (SameCaseFunction(T.FLeftExpToken, T.FRightExpToken)) C->FCaseInsensitive = true;
    C->FLeftExpToken = Attach(*C, Fold(T.FLeftExpToken));
    if (T.FRightExpToken != nullptr) {
      C->FRightExpToken =
          Attach(*C, T.FLeftExpToken != nullptr ? Operand(T.FRightExpToken, *T.FLeftExpToken)
                                                : Fold(T.FRightExpToken));
    }
    TExpToken* Right = C->FRightExpToken;
    if ((C->FTokenOperator == eoEQ || C->FTokenOperator == eoNE) && IsStringConst(Right)) {
      const std::string Value = ConstText(*Right);
      const bool Prefix = IsPrefixPattern(Value.c_str(), '*', 0);
      if (FCaseInsensitive || Prefix) {
        C->FTokenType = etCOMPARE;
        C->FCaseInsensitive = FCaseInsensitive;
      }
      if (Prefix && !FNoPartialMatch) {
        std::size_t Length = Value.size();
        while (Length > 0 && Value[Length - 1] == '*') --Length;
        if (Length == 0) {
          MakeNullTest(*C);
        } else {
          C->FPartialLength = static_cast<std::int32_t>(Length);
          SetConstText(*Right, Value.substr(0, Length));
        }
        return C;
      }
    }
    C->FPartialLength = 0;
    return C;
  }

  TOwned FoldExtBinary(TExpToken& T) {
    TOwned C = CopyToken(T);
    TExpToken* Arg0 = T.GetArgumentExpToken(0);
    switch (T.FTokenOperator) {
      case eoLIKE:
      case eoNOTLIKE:
        return FoldLike(T, std::move(C));
      case eoIN:
      case eoNOTIN:
      case eoBETWEEN:
      case eoNOTBETWEEN: {
        bool SameCase = IsCaseFunctionOfField(Arg0) && T.ArgumentCount() > 1;
        for (std::int32_t i = 1; i < T.ArgumentCount() && SameCase; ++i)
          SameCase = SameCaseFunction(Arg0, T.GetArgumentExpToken(i));
        if (SameCase) C->FCaseInsensitive = true;
        AddOwnedArgument(*C, Fold(Arg0));
        for (std::int32_t i = 1; i < T.ArgumentCount(); ++i) {
          TExpToken* A = T.GetArgumentExpToken(i);
          if (Arg0 != nullptr && IsConstantList(A)) FoldConstantList(*C, *A, *Arg0);
          else AddOwnedArgument(*C, Arg0 != nullptr ? Operand(A, *Arg0) : Fold(A));
        }
        return C;
      }
      case eoSUBIN:
      case eoNOTSUBIN:
        for (std::int32_t i = 0; i < T.ArgumentCount(); ++i)
          AddOwnedArgument(*C, Fold(T.GetArgumentExpToken(i)));
        return C;
      default:
        return C;
    }
  }

  // Each item of List as a constant of Reference's type where that is exact
  // (as a single item would be), appended to C's arguments in lists again:
  // items that keep their own type go into lists of their own.
  void FoldConstantList(TExpToken& C, const TExpToken& List, const TExpToken& Reference) {
    TConstantListBuilder Run;
    auto CloseRun = [&] {
      if (!Run.Empty()) AddOwnedArgument(C, TOwned(Run.Take()));
    };
    TConstantListReader Reader(List);
    TExpToken Item;
    while (Reader.Next(Item)) {
      TOwned Converted = Const(Reference, Item);
      if (!IsListableConstant(Converted.get())) {
        CloseRun();
        AddOwnedArgument(C, std::move(Converted));
        continue;
      }
      if (!Run.Accepts(*Converted)) CloseRun();
      Run.Add(*Converted);
    }
    CloseRun();
  }

  TOwned FoldLike(TExpToken& T, TOwned C) {
    TExpToken* Arg0 = T.GetArgumentExpToken(0);
    TExpToken* Arg1 = T.GetArgumentExpToken(1);
    TExpToken* Arg2 = T.GetArgumentExpToken(2);
    if (SameCaseFunction(Arg0, Arg1)) C->FCaseInsensitive = true;
    AddOwnedArgument(*C, Fold(Arg0));
    AddOwnedArgument(*C, Arg0 != nullptr ? Operand(Arg1, *Arg0) : Fold(Arg1));
    if (Arg2 != nullptr) AddOwnedArgument(*C, Fold(Arg2));

    // The escape character: the first of the folded escape's value. An
    // escape that is not a constant has no value yet: no rewrite.
    char Escape = 0;
    if (Arg2 != nullptr) {
      const TExpToken* E = C->GetArgumentExpToken(2);
      if (E == nullptr || E->FTokenType != etCONST) return C;
      const std::string Text = ConstText(*E);
      Escape = Text.empty() ? 0 : Text[0];
    }
    TExpToken* Pattern = C->GetArgumentExpToken(1);
    if (C->GetArgumentExpToken(0) == nullptr || !IsStringConst(Pattern)) return C;
    const std::string Value = ConstText(*Pattern);
    if (Value.find('_') != std::string::npos || !IsPrefixPattern(Value.c_str(), '%', Escape))
      return C;

    // The pattern's characters: an escaped character stands for itself;
    // the trailing run of unescaped wildcards goes.
    std::string Plain;
    std::vector<bool> Wild;
    for (std::size_t i = 0; i < Value.size(); ++i) {
      if (Escape != 0 && Value[i] == Escape && i + 1 < Value.size()) {
        Plain += Value[++i];
        Wild.push_back(false);
      } else {
        Plain += Value[i];
        Wild.push_back(Value[i] == '%');
      }
    }
    std::size_t Length = Plain.size();
    while (Length > 0 && Wild[Length - 1]) --Length;

    // LIKE becomes a compare: argument 0 the left operand, the pattern the
    // right; the escape is dropped.
    C->FTokenType = etCOMPARE;
    C->FTokenOperator = T.FTokenOperator == eoLIKE ? eoEQ : eoNE;
    C->FLeftExpToken = C->FArgumentExpTokens[0];
    C->FRightExpToken = C->FArgumentExpTokens[1];
    if (C->FArgumentExpTokens.size() > 2) FreeExpTokens(C->FArgumentExpTokens[2]);
    C->FArgumentExpTokens.clear();
    if (Length == 0) {
      MakeNullTest(*C);
    } else {
      C->FPartialLength = static_cast<std::int32_t>(Length);
      SetConstText(*C->FRightExpToken, Plain.substr(0, Length));
    }
    return C;
  }

  TOwned FoldFunction(TExpToken& T) {
    TOwned C = CopyToken(T);
    // CASE needs both of its containers with their lists: they are folded
    // element by element even when one of them references no field.
    const bool Case = T.FTokenOperator == eoCASE;
    for (std::int32_t i = 0; i < T.ArgumentCount(); ++i) {
      TExpToken* A = T.GetArgumentExpToken(i);
      TOwned Folded = A == nullptr ? nullptr : (Case ? Fold(A) : Operand(A, *A));
      AddOwnedArgument(*C, std::move(Folded));
    }
    return C;
  }

  TClientData FClientData;
  pEvaluateFieldCallback FFieldCallback;
  bool FNoPartialMatch;
  bool FCaseInsensitive;
  std::int32_t FLocaleID;
};

}  // namespace

TExpToken* FoldExpTokens(TExpToken* Tokens, TClientData ClientData,
                         pEvaluateFieldCallback FieldCallback, bool NoPartialMatch,
                         bool CaseInsensitive, std::int32_t LocaleID) {
  TFolding Folding(ClientData, FieldCallback, NoPartialMatch, CaseInsensitive, LocaleID);
  return Folding.Fold(Tokens).release();
}

namespace {

// Whether a comparison of a value of type Reference with Constant gives
// the same truth as with Converted (Constant in type Reference) for every
// value: the two constants are equal under the comparison of the operators,
// and the pair (Reference, Constant) compares by number as the pair
// (Reference, Reference) does. An integer compared with a boolean compares
// by truth, never by number.
bool SameComparisons(const TExpToken& Reference, const TExpToken& Constant,
                     const TExpToken& Converted) {
  const std::uint8_t R = Reference.FDataType, K = Constant.FDataType;
  const bool IntegerR = R == dtSmallInt || R == dtInteger || R == dtWord || R == dtLargeInt;
  if (IntegerR && K == dtBoolean) return false;
  TExpToken Equal;
  Equal.FDataType = dtBoolean;
  Equal.SetDataSize(2);
  TExpToken& Left = const_cast<TExpToken&>(Converted);
  TExpToken& Right = const_cast<TExpToken&>(Constant);
  EvaluateBinaryOperator(eoEQ, Left, Right, 0, Equal);
  std::int16_t Word = 0;
  std::memcpy(&Word, Equal.FValue, 2);
  return Word != 0;
}

}  // namespace

namespace {

// EvaluateToConstToken's constant for Expression's value as it stands.
TExpToken* ConstTokenOfValue(const TExpToken& Reference, const TExpToken& Expression) {
  TOwned C(new TExpToken());
  C->FTokenType = etCONST;
  C->CopyValue(Expression);
  if (C->FDataType == dtString || C->FDataType == Reference.FDataType) return C.release();
  if (C->FIsNull) {
    if (Reference.FDataSize > 0) C->SetDataSize(Reference.FDataSize);
    C->FDataType = Reference.FDataType;
    C->FSubType = Reference.FSubType;
    C->FDataDecimals = Reference.FDataDecimals;
    C->FInvalidValue = false;
    return C.release();
  }
  // The value in Reference's type, kept only when every comparison with it
  // answers as with the computed value; otherwise the constant keeps its
  // own type (the comparison then runs as unfolded) and is marked.
  bool Overflow = false;
  std::uint8_t Work[34] = {};
  std::uint8_t Source[34] = {};
  if (C->FValue != nullptr)
    std::memcpy(Source, C->FValue,
                static_cast<std::size_t>(std::min<std::int32_t>(C->FValueBufferSize, 34)));
  try {
    CoerceNumericValue(C->FDataType, Source, Reference.FDataType, Overflow, Work);
  } catch (const EInvalidOp&) {
    Overflow = true;  // beyond the target's range
  }
  TOwned Converted(new TExpToken());
  Converted->FTokenType = etCONST;
  Converted->FDataType = Reference.FDataType;
  Converted->FSubType = Reference.FSubType;
  Converted->FDataDecimals = Reference.FDataDecimals;
  // (An untyped reference has no size: the constant keeps its buffer.)
  if (Reference.FDataSize > 0) Converted->SetDataSize(Reference.FDataSize);
  std::memcpy(Converted->FValue, Work,
              static_cast<std::size_t>(std::clamp(Reference.FDataSize, 0, 34)));
  if (Overflow || !SameComparisons(Reference, *C, *Converted)) {
    C->FInvalidValue = true;
    return C.release();
  }
  return Converted.release();
}

}  // namespace

TExpToken* EvaluateToConstToken(const TExpToken& Reference, TExpToken& Expression,
                                std::uint8_t* RecordData, TClientData ClientData,
                                pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  EvaluateExpTokens(&Expression, RecordData, ClientData, FieldCallback, LocaleID);
  return ConstTokenOfValue(Reference, Expression);
}

void EvaluateIntoConstToken(TExpToken& Constant, TExpToken& Expression, std::uint8_t* RecordData,
                            TClientData ClientData, pEvaluateFieldCallback FieldCallback,
                            std::int32_t LocaleID) {
  EvaluateExpTokens(&Expression, RecordData, ClientData, FieldCallback, LocaleID);
  if (Expression.FDataType != dtString && Expression.FDataType != Constant.FDataType) {
    TOwned value(ConstTokenOfValue(Constant, Expression));
    Constant.CopyValue(*value);
    return;
  }
  // The value is kept as it is: the constant's buffer gets Expression's
  // bytes and, past them, the zeros a constant made for the value would
  // have there.
  Constant.CopyValue(Expression);
  const std::int32_t copied = Expression.FValue != nullptr ? Expression.FValueBufferSize : 0;
  if (Constant.FValue != nullptr && Constant.FValueBufferSize > copied)
    std::memset(Constant.FValue + copied, 0,
                static_cast<std::size_t>(Constant.FValueBufferSize - copied));
}

}  // namespace tarvel
