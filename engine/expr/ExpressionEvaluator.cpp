// The tree walk of EvaluateExpTokens and the predicates that take an
// argument list (contract in ExpressionEvaluator.h).

#include "engine/expr/ExpressionEvaluator.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/expr/ConstantList.h"
#include "engine/expr/SubSelectServices.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/Wildcard.h"

namespace tarvel {

namespace {

// The inputs that stay the same during one evaluation, passed by reference down the recursion. The
// pointers are borrowed from the caller.
struct TEvaluatorRun {
  std::uint8_t* RecordData;
  void* ClientData;
  pEvaluateFieldCallback FieldCallback;
  std::int32_t LocaleID;
};

// Because of noreturn, callers carry on as if the failed case were excluded, so RaiseError must
// leave by an exception and not return.
[[noreturn]] void EvaluatorRaiseInternalError(const std::string& Detail) {
  GetDataEngine().RaiseError(TARVEL_SQLPARSE, {}, {}, {}, {}, {}, {},
                             "Internal error: " + Detail, {}, {}, 0, 0);
}

// Kept out of line so that building the message does not weigh on Operand, which runs for operands
// throughout the walk.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseMissingOperand(const TExpToken& T) {
  EvaluatorRaiseInternalError("Operand of \"" + T.FTokenLiteral + "\" specified illegally");
}

// The operand a token needs; a tree without it cannot be evaluated.
TExpToken& Operand(const TExpToken& T, TExpToken* Operand) {
  if (Operand == nullptr) RaiseMissingOperand(T);
  return *Operand;
}

TExpToken& Argument(const TExpToken& T, std::int32_t Index) {
  return Operand(T, T.GetArgumentExpToken(Index));
}

std::int16_t Word(const TExpToken& T) {
  std::int16_t Value = 0;
  // A missing or too short buffer reads as 0, which the predicates take as false. The copy avoids
  // assuming that the buffer is aligned for a 16-bit value.
  if (T.FValue != nullptr && T.FValueBufferSize >= 2) std::memcpy(&Value, T.FValue, 2);
  return Value;
}

void SetWord(TExpToken& T, std::int16_t Value) {
  // An existing buffer of at least two bytes is reused, so repeated evaluations need no new
  // allocation here.
  if (T.FValue == nullptr || T.FValueBufferSize < 2) T.AllocateValueBuffer(2);
  std::memcpy(T.FValue, &Value, 2);
}

// The word of a predicate, inverted for its NOT form, then normalised.
void FinishPredicate(TExpToken& T, bool Negated) {
  std::int16_t Value = Word(T);
  // Any nonzero word counts as true: for a NOT form, 0 becomes -1 and everything else becomes 0.
  if (Negated) Value = Value == 0 ? -1 : 0;
  SetWord(T, NormalizeBoolean(Value));
}

bool IsText(std::uint8_t DataType) { return DataType == dtString || DataType == dtBlob; }

// Declared ahead because the routines below evaluate their operands through it, while it
// dispatches to them.
void Evaluate(TExpToken& T, const TEvaluatorRun& E);

void EvaluateLike(TExpToken& T, const TEvaluatorRun& E) {
  TExpToken& Value = Argument(T, 0);
  TExpToken& Pattern = Argument(T, 1);
  Evaluate(Value, E);
  Evaluate(Pattern, E);
  char Escape = 0;
  // The escape argument is optional. Without it, or with an empty buffer, Escape stays 0; of a
  // longer text only the first byte is used.
  if (TExpToken* EscapeToken = T.GetArgumentExpToken(2)) {
    Evaluate(*EscapeToken, E);
    if (EscapeToken->FValue != nullptr && EscapeToken->FValueBufferSize > 0)
      Escape = static_cast<char>(EscapeToken->FValue[0]);
  }
  bool Match = false;
  // A null value or pattern counts as no match, so LIKE starts from 0 and NOT LIKE turns that into
  // -1.
  if (!Value.FIsNull && !Pattern.FIsNull) {
    // Two scratch strings are needed because both texts must stay alive until the match is done.
    std::string ValueScratch, PatternScratch;
    std::size_t Length = 0;
    const char* Text = LikeText(Value, ValueScratch, Length);
    Match = StrMatchesLike(E.LocaleID, Text, LikeText(Pattern, PatternScratch, Length), Escape);
  }
  SetWord(T, Match ? -1 : 0);
  FinishPredicate(T, T.FTokenOperator == eoNOTLIKE);
}

void EvaluateIn(TExpToken& T, const TEvaluatorRun& E) {
  TExpToken& Value = Argument(T, 0);
  Evaluate(Value, E);
  bool Found = false;
  // Argument 0 is the tested value, so the items start at 1. The loop ends at the first match: for
  // 2 IN (1, 2, 3) the 3 is not looked at.
  for (std::int32_t I = 1; I < T.ArgumentCount() && !Found; ++I) {
    TExpToken& Item = Argument(T, I);
    // A packed constant list is read item by item into a scratch token, with no Evaluate call for
    // its entries.
    if (IsConstantList(&Item)) {
      TConstantListReader Reader(Item);
      TExpToken& Listed = ConstantListScratchItem();
      while (!Found && Reader.Next(Listed)) {
        EvaluateBinaryOperator(eoEQ, Value, Listed, E.LocaleID, T);
        Found = Word(T) != 0;
      }
      continue;
    }
    Evaluate(Item, E);
    // The comparison writes its result into T itself, so after the loop T holds the last
    // comparison, which FinishPredicate then negates if needed.
    EvaluateBinaryOperator(eoEQ, Value, Item, E.LocaleID, T);
    Found = Word(T) != 0;
  }
  FinishPredicate(T, T.FTokenOperator == eoNOTIN);
}

void EvaluateBetween(TExpToken& T, const TEvaluatorRun& E) {
  TExpToken& Value = Argument(T, 0);
  TExpToken& Low = Argument(T, 1);
  TExpToken& High = Argument(T, 2);
  Evaluate(Value, E);
  Evaluate(Low, E);
  Evaluate(High, E);
  EvaluateBinaryOperator(eoGE, Value, Low, E.LocaleID, T);
  // T already holds the result of the lower bound, and the upper one overwrites it only if that
  // passed. For 7 BETWEEN 1 AND 5 the first gives true and the second false; for 0 the first false
  // simply stays.
  if (Word(T) != 0) EvaluateBinaryOperator(eoLE, Value, High, E.LocaleID, T);
  FinishPredicate(T, T.FTokenOperator == eoNOTBETWEEN);
}

void EvaluateSubSelectIn(TExpToken& T) {
  TExpToken& SubSelect = Argument(T, 1);
  TSubSelectQueryServices* Query =
      SubSelect.FSourceObject != nullptr ? SubSelect.FSourceObject->SubSelectQuery() : nullptr;
  if (Query == nullptr)
    EvaluatorRaiseInternalError("Sub-select \"" + SubSelect.FTokenLiteral + "\" specified illegally");
  // The query receives the whole predicate token and applies the tested value itself; argument 0
  // is not evaluated here. A nonzero record count afterwards means the value was found.
  Query->BuildSubSelectFilter(&T);
  const bool Found = Query->ResultTableRecordCount() != 0;
  SetWord(T, Found ? -1 : 0);
  FinishPredicate(T, T.FTokenOperator == eoNOTSUBIN);
}

void EvaluateField(TExpToken& T, const TEvaluatorRun& E) {
  // Cleared before the callback runs, so a null flag from the previous record cannot linger.
  T.FIsNull = false;
  // A callback is demanded only when a field is reached, so trees without fields can be evaluated
  // without one.
  if (E.FieldCallback == nullptr)
    EvaluatorRaiseInternalError("Column \"" + T.FFieldName + "\" specified illegally");
  E.FieldCallback(E.ClientData, E.RecordData, &T);
}

void EvaluateBinary(TExpToken& T, const TEvaluatorRun& E) {
  T.FIsNull = false;
  TExpToken& Left = Operand(T, T.FLeftExpToken);
  TExpToken& Right = Operand(T, T.FRightExpToken);
  Evaluate(Left, E);
  if (T.FTokenOperator == eoAND || T.FTokenOperator == eoOR) {
    const std::int16_t LeftWord = Word(Left);
    // True when the left side settles the result: AND with a zero word, or OR with a nonzero one.
    // The right operand is then not evaluated, so its callbacks and errors do not occur.
    if ((T.FTokenOperator == eoAND) == (LeftWord == 0)) {
      SetWord(T, LeftWord);
      if (T.FDataType == dtBoolean) SetWord(T, NormalizeBoolean(LeftWord));
      return;
    }
    Evaluate(Right, E);
  } else {
    Evaluate(Right, E);
    if (T.FTokenOperator == eoADD && IsText(Left.FDataType) && IsText(Right.FDataType)) {
      // Each size counts its text's zero; a size below 1 counts as 1.
      T.SetDataSize(std::max(Left.FDataSize, 1) + std::max(Right.FDataSize, 1) - 1);
      T.FDataDecimals = 0;
    }
  }
  EvaluateBinaryOperator(T.FTokenOperator, Left, Right, E.LocaleID, T);
}

void EvaluateCompare(TExpToken& T, const TEvaluatorRun& E) {
  T.FIsNull = false;
  TExpToken& Left = Operand(T, T.FLeftExpToken);
  TExpToken& Right = Operand(T, T.FRightExpToken);
  Evaluate(Left, E);
  Evaluate(Right, E);
  // The left operand's type alone selects text comparison. CompareStringTokens takes the right
  // operand before the left, the reverse of EvaluateBinaryOperator.
  if (IsText(Left.FDataType))
    CompareStringTokens(T.FTokenOperator, static_cast<std::uint16_t>(T.FPartialLength),
                        T.FCaseInsensitive, E.LocaleID, T, Right, Left);
  else
    EvaluateBinaryOperator(T.FTokenOperator, Left, Right, E.LocaleID, T);
}

void EvaluateExtBinary(TExpToken& T, const TEvaluatorRun& E) {
  T.FIsNull = false;
  switch (T.FTokenOperator) {
    case eoLIKE: case eoNOTLIKE: return EvaluateLike(T, E);
    case eoIN: case eoNOTIN: return EvaluateIn(T, E);
    case eoBETWEEN: case eoNOTBETWEEN: return EvaluateBetween(T, E);
    case eoSUBIN: case eoNOTSUBIN: return EvaluateSubSelectIn(T);
    default: return;
  }
}

void Evaluate(TExpToken& T, const TEvaluatorRun& E) {
  // Results and flags are stored in the tokens themselves, so one tree must not be evaluated by
  // two threads at once.
  T.FInvalidValue = false;
  switch (T.FTokenType) {
    case etFIELD: return EvaluateField(T, E);
    case etUNARY: {
      T.FIsNull = false;
      TExpToken& X = Operand(T, T.FLeftExpToken);
      Evaluate(X, E);
      return EvaluateUnaryOperator(T.FTokenOperator, X, T);
    }
    case etBINARY: return EvaluateBinary(T, E);
    case etCOMPARE: return EvaluateCompare(T, E);
    case etEXTBINARY: return EvaluateExtBinary(T, E);
    case etFUNC:
      T.FIsNull = false;
      // These tokens keep the value they already hold; nothing is computed for them during the
      // walk.
      if (T.FTokenOperator == eoSUBEXISTS || T.FTokenOperator == eoNOTSUBEXISTS) return;
      return EvaluateFunction(&T, E.RecordData, E.ClientData, E.FieldCallback, E.LocaleID);
    case etNULL: case etCONST: case etTUPLE: default:
      return;
  }
}

}  // namespace

// (See TextOf of the operators: a text filling its span without a zero is
// copied.)
const char* LikeTextInPlace(const TExpToken& T, std::size_t& Length) {
  Length = 0;
  if (T.FValue == nullptr || T.FValueBufferSize <= 0) return "";
  const char* Text = reinterpret_cast<const char*>(T.FValue);
  const void* Zero = std::memchr(Text, 0, static_cast<std::size_t>(T.FValueBufferSize));
  // Null tells the caller that the text needs a copy, as distinct from the empty text returned
  // when there is no buffer.
  if (Zero == nullptr) return nullptr;
  Length = static_cast<std::size_t>(static_cast<const char*>(Zero) - Text);
  return Text;
}

const char* LikeText(const TExpToken& T, std::string& Scratch, std::size_t& Length) {
  if (const char* Text = LikeTextInPlace(T, Length)) return Text;
  // Reached only with a non-empty buffer, since a missing one has already returned an empty text.
  // The result then points into Scratch, which must outlive its use and stay unchanged.
  Scratch.assign(reinterpret_cast<const char*>(T.FValue),
                 static_cast<std::size_t>(T.FValueBufferSize));
  Length = Scratch.size();
  return Scratch.c_str();
}

void EvaluateExpTokens(TExpToken* Tokens, std::uint8_t* RecordData, TClientData ClientData,
                       pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  // An empty tree is left alone without an error; otherwise the result is found in the root token
  // after the call.
  if (Tokens == nullptr) return;
  const TEvaluatorRun E{RecordData, ClientData, FieldCallback, LocaleID};
  Evaluate(*Tokens, E);
}

}  // namespace tarvel
