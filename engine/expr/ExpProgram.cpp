// The layout and the steps of TExpProgram (contract in ExpProgram.h). Each
// step does for its token what the tree walk (ExpressionEvaluator.cpp)
// does there, with the operators of ExpressionOperators.cpp; the typed
// comparisons repeat, for their pairs of types only, what
// EvaluateComparison does.

#include "engine/expr/ExpProgram.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/DataTypes.h"
#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpressionOperators.h"

namespace tarvel {

namespace {

// Subtrees deeper than this are left to the tree walk (the layout recurses).
constexpr int kMaxDepth = 256;

// Both kinds count as text, so a string can be ordered against a blob by the text comparison.
bool ProgramIsText(std::uint8_t DataType) { return DataType == dtString || DataType == dtBlob; }
// Dates and times are not counted here although IntOf reads them as integers. OrderOf pairs each
// of them only with its own type, so a date against an integer stays with the general operator.
bool IsInt(std::uint8_t T) {
  return T == dtSmallInt || T == dtInteger || T == dtWord || T == dtLargeInt;
}

// A token kind the walk only marks valid (constants, NULL, parameters and
// kinds it does not know).
bool IsConstantKind(TExpTokenType Kind) {
  // A kind missing from this list falls into the default and is taken for a constant, so a step
  // would clear its invalid-value flag and read whatever its buffer holds. A new kind that has to
  // be computed belongs in the list.
  switch (Kind) {
    case etUNARY: case etBINARY: case etCOMPARE: case etEXTBINARY: case etFIELD: case etFUNC:
      return false;
    default:
      return true;
  }
}

// Reads as the operators read: zeros when the buffer is missing or narrower.
template <class V>
V ProgramLoad(const TExpToken& T) {
  // A buffer that is too narrow is not read in part: a 4-byte load from a 2-byte buffer gives 0.
  // The copy through memcpy also spares the buffer any alignment demand.
  V Value{};
  if (T.FValue != nullptr && T.FValueBufferSize >= static_cast<std::int32_t>(sizeof(V)))
    std::memcpy(&Value, T.FValue, sizeof(V));
  return Value;
}

// A token without a buffer reads as 0 and so counts as false in the logic steps.
std::int16_t ProgramWord(const TExpToken& T) { return ProgramLoad<std::int16_t>(T); }

// The buffer is kept when it already holds 2 bytes, so repeated evaluations do not allocate again.
// A larger buffer keeps its bytes past the second.
void ProgramSetWord(TExpToken& T, std::int16_t Value) {
  if (T.FValue == nullptr || T.FValueBufferSize < 2) T.AllocateValueBuffer(2);
  std::memcpy(T.FValue, &Value, 2);
}

// A truth value as the operators leave it: -1 or 0, normalised to 1 or 0
// when the token is a boolean.
void SetTruth(TExpToken& T, bool Value) {
  // True is stored as 1 in a boolean token and as -1 in a token of another type; false is 0 in
  // both. Code that reads the word should test it against 0, not against one of the true values.
  ProgramSetWord(T, Value ? (T.FDataType == dtBoolean ? 1 : -1) : 0);
}

// An integer operand widened as the operators widen it.
std::int64_t IntOf(const TExpToken& T, std::uint8_t DataType) {
  // The width and the sign follow the type: the bytes FF FF are -1 as a small integer but 65535 as
  // a word. The default reads 4 bytes, so a type with another width needs a case of its own.
  switch (DataType) {
    case dtSmallInt: return ProgramLoad<std::int16_t>(T);
    case dtWord: return ProgramLoad<std::uint16_t>(T);
    case dtLargeInt: return ProgramLoad<std::int64_t>(T);
    default: return ProgramLoad<std::int32_t>(T);  // integer, date, time
  }
}

// Used for pairs that mix an integer with a float. Where long double is wider than double, large
// 64-bit integers keep digits that a double would round away.
long double NumberOf(const TExpToken& T, std::uint8_t DataType) {
  if (DataType == dtFloat || DataType == dtTimeStamp) return static_cast<long double>(ProgramLoad<double>(T));
  return static_cast<long double>(IntOf(T, DataType));
}

template <class V>
int Order(V Left, V Right) {
  // Uses nothing but the less-than test, so two values of which neither is less give 0. That
  // includes a NaN against a number, which therefore orders as equal.
  return Left < Right ? -1 : (Right < Left ? 1 : 0);
}

// Turns an order of -1, 0 or 1 into the answer for one operator: -1 passes eoNE, eoLT and eoLE. Op
// has to be one of the six comparisons with its high bit already masked off, because any other
// value is answered as eoLE.
bool TestOrder(std::uint8_t Op, int Order) {
  switch (Op) {
    case eoEQ: return Order == 0;
    case eoNE: return Order != 0;
    case eoGT: return Order > 0;
    case eoLT: return Order < 0;
    case eoGE: return Order >= 0;
    default: return Order <= 0;  // eoLE
  }
}

}  // namespace

// The arguments of one Evaluate call, bundled so that the step cases can evaluate operands without
// passing them along. It owns nothing and lives on the stack of that call.
struct TExpProgram::TEvaluation {
  std::uint8_t* RecordData;
  TClientData ClientData;
  pEvaluateFieldCallback FieldCallback;
  std::int32_t LocaleID;

  // Evaluates the whole subtree under T. The layout must therefore not also push steps for T's
  // operands, or they would be evaluated twice.
  void Walk(TExpToken& T) const {
    EvaluateExpTokens(&T, RecordData, ClientData, FieldCallback, LocaleID);
  }

  // An operand evaluated inside the step that uses it.
  void Operand(TExpToken& T, TOperandKind Kind) const {
    // An okDone operand matches neither branch and is left alone, since earlier steps have already
    // put its value and flags in place.
    if (Kind == okField) {
      if (FieldCallback == nullptr) return Walk(T);  // raises the walk's error
      // The flags are cleared before the callback, so what the callback sets for this record
      // stands and nothing is left over from the previous one.
      T.FInvalidValue = false;
      T.FIsNull = false;
      FieldCallback(ClientData, RecordData, &T);
    } else if (Kind == okConstant) {
      // The null flag is left as it is, so that a NULL constant or parameter stays null.
      T.FInvalidValue = false;
    }
  }
};

// ---- layout -------------------------------------------------------------------------------

TExpProgram::TExpProgram(TExpToken* Root) : FRoot(Root) {
  if (Root != nullptr) Add(*Root, 0);
}

// For an operand that is neither a field nor a constant, its steps are pushed before this returns.
// The caller must therefore push its own step afterwards, or it would read an operand not yet
// evaluated.
TExpProgram::TOperandKind TExpProgram::AddOperand(TExpToken& T, int Depth) {
  if (T.FTokenType == etFIELD) return okField;
  if (IsConstantKind(T.FTokenType)) return okConstant;
  Add(T, Depth);
  return okDone;
}

// How a comparison of these types orders its values: texts, or numbers
// (EvaluateComparison's pairs without a BCD or a date meeting a time
// stamp); orNone for every other pair.
TExpProgram::TOrder TExpProgram::OrderOf(std::uint8_t L, std::uint8_t R) {
  // The tests run from narrow to wide, and the first match wins. Two floats are taken as orDouble
  // before the mixed rule could claim them; a small integer with a float gets orExtended; a date
  // with a time gets orNone.
  if (ProgramIsText(L) && ProgramIsText(R)) return orText;
  if ((IsInt(L) && IsInt(R)) || (L == R && (L == dtDate || L == dtTime))) return orInteger;
  if (L == R && (L == dtFloat || L == dtTimeStamp)) return orDouble;
  if ((IsInt(L) || L == dtFloat) && (IsInt(R) || R == dtFloat)) return orExtended;
  return orNone;
}

// BETWEEN with its three arguments, LIKE with its value and pattern (and
// escape character), IN whose items are fields and constants; the walk for
// the others (and for missing arguments, where it raises).
void TExpProgram::AddExtBinary(TStep& S, int Depth) {
  TExpToken& T = *S.T;
  // A null item is not a leaf here, which sends an IN with a missing item to the walk.
  const auto IsLeaf = [](const TExpToken* A) {
    return A != nullptr && (A->FTokenType == etFIELD || IsConstantKind(A->FTokenType));
  };
  // S arrives as skWalk, so pushing it unchanged hands the whole token to the walk. Each such exit
  // has to come before the first operand is laid out, otherwise the operand's steps would run and
  // the walk would evaluate it again.
  switch (T.FTokenOperator) {
    case eoBETWEEN: case eoNOTBETWEEN: {
      TExpToken* Arguments[3] = {T.GetArgumentExpToken(0), T.GetArgumentExpToken(1),
                                 T.GetArgumentExpToken(2)};
      if (Arguments[0] == nullptr || Arguments[1] == nullptr || Arguments[2] == nullptr)
        return Push(S);
      AddArguments(S, Arguments, 3, Depth);
      S.Kind = skBetween;
      return Push(S);
    }
    case eoLIKE: case eoNOTLIKE: {
      TExpToken* Arguments[3] = {T.GetArgumentExpToken(0), T.GetArgumentExpToken(1),
                                 T.GetArgumentExpToken(2)};
      if (Arguments[0] == nullptr || Arguments[1] == nullptr) return Push(S);
      AddArguments(S, Arguments, Arguments[2] != nullptr ? 3 : 2, Depth);
      S.Kind = skLike;
      // Each LIKE step gets a pattern slot of its own, so two LIKEs in one filter do not displace
      // each other's prepared pattern. An index is stored because the vector may move its elements
      // as it grows.
      S.Jump = static_cast<std::uint32_t>(FLikePatterns.size());
      FLikePatterns.emplace_back();
      return Push(S);
    }
    case eoIN: case eoNOTIN: {
      TExpToken* Value = T.GetArgumentExpToken(0);
      if (Value == nullptr) return Push(S);
      // Items are evaluated one by one until a match. An item with steps of its own would run
      // before the IN on each record, even when an earlier item matches, so a single such item
      // leaves the whole IN to the walk.
      for (std::int32_t I = 1; I < T.ArgumentCount(); ++I)
        if (!IsLeaf(T.GetArgumentExpToken(I))) return Push(S);
      S.Kind = skIn;
      S.Left = Value;
      S.LeftKind = AddOperand(*Value, Depth + 1);
      return Push(S);
    }
    default:
      return Push(S);
  }
}

// The first Count arguments must not be null; AddExtBinary checks this before calling.
void TExpProgram::AddArguments(TStep& S, TExpToken* const* Arguments, int Count, int Depth) {
  const auto IsLeaf = [](const TExpToken* A) {
    return A->FTokenType == etFIELD || IsConstantKind(A->FTokenType);
  };
  // Counts back over the trailing leaves. For a field, a sum and a constant, FirstFused ends at 2:
  // the field gets its own step, the sum its steps, and the constant is left to S. Leaving the
  // field to S too would evaluate it after the sum and change the order of the callbacks.
  int FirstFused = Count;
  while (FirstFused > 0 && IsLeaf(Arguments[FirstFused - 1])) --FirstFused;
  TOperandKind Kinds[3] = {okDone, okDone, okDone};
  for (int I = 0; I < Count; ++I) {
    if (I >= FirstFused)
      Kinds[I] = Arguments[I]->FTokenType == etFIELD ? okField : okConstant;
    else
      Add(*Arguments[I], Depth + 1);
  }
  S.Left = Arguments[0];
  S.Right = Arguments[1];
  S.Extra = Count > 2 ? Arguments[2] : nullptr;
  S.LeftKind = Kinds[0];
  S.RightKind = Kinds[1];
  S.ExtraKind = Kinds[2];
}

// Both operands of a step, evaluated left first: a field or constant on the
// left is left to the step only when the right one is one too (else the
// right's steps would come first).
void TExpProgram::AddOperands(TStep& S, int Depth) {
  // With a field on the left and a product on the right, the field gets a skOperand step ahead of
  // the product's steps. With the product on the left and the field on the right, the product's
  // steps come first and the field is left to S.
  const bool RightIsLeaf = S.Right->FTokenType == etFIELD || IsConstantKind(S.Right->FTokenType);
  if (RightIsLeaf) {
    S.LeftKind = AddOperand(*S.Left, Depth + 1);
  } else {
    Add(*S.Left, Depth + 1);
    S.LeftKind = okDone;
  }
  S.RightKind = AddOperand(*S.Right, Depth + 1);
}

void TExpProgram::Add(TExpToken& T, int Depth) {
  // A new step is skWalk until a case below sets another kind, so each early Push leaves the token
  // and its operands to the walk.
  TStep S;
  S.T = &T;
  S.Left = T.FLeftExpToken;
  S.Right = T.FRightExpToken;
  const bool HasOperands = S.Left != nullptr && S.Right != nullptr;
  // The root has depth 0, so tokens down to depth 256 are laid out and one at 257 becomes a single
  // walk step for its subtree. The test comes before any operand is added, which bounds the
  // recursion.
  if (Depth > kMaxDepth) return Push(S);
  switch (T.FTokenType) {
    case etFIELD:
      S.Kind = skOperand;
      S.LeftKind = okField;
      return Push(S);
    case etUNARY:
      if (S.Left == nullptr) return Push(S);  // the walk raises
      S.LeftKind = AddOperand(*S.Left, Depth + 1);
      S.Kind = skUnary;
      return Push(S);
    case etCOMPARE:
      if (!HasOperands) return Push(S);
      AddOperands(S, Depth);
      S.Kind = skCompareToken;
      return Push(S);
    case etBINARY: {
      if (!HasOperands) return Push(S);
      const std::uint8_t Op = T.FTokenOperator;
      // The layout is the left operand's steps, skLogic, the right operand's steps, skLogicEnd. A
      // leaf on the left is left to skLogic and a leaf on the right to skLogicEnd, so a right-hand
      // field is not fetched when the left side decides.
      if (Op == eoAND || Op == eoOR) {
        S.LeftKind = AddOperand(*S.Left, Depth + 1);
        S.Kind = skLogic;
        // Remembered as an index, because pushing the right operand's steps may reallocate FSteps.
        const std::size_t Logic = FSteps.size();
        Push(S);
        TStep End = S;
        End.Kind = skLogicEnd;
        End.LeftKind = okDone;
        // This pushes the right operand's steps and so has to run before End is pushed.
        End.RightKind = AddOperand(*S.Right, Depth + 1);
        Push(End);
        // The target is known only now. For an AND of two fields at the root, skLogic is step 0,
        // skLogicEnd is step 1 and Jump is 2, one past the last step, which ends the loop in
        // Evaluate.
        FSteps[Logic].Jump = static_cast<std::uint32_t>(FSteps.size());
        return;
      }
      AddOperands(S, Depth);
      S.Kind = skBinary;
      // The high bit is masked off for this test alone; the token keeps its full operator, which
      // is what the general operator receives.
      if ((Op & 0x7F) >= eoEQ && (Op & 0x7F) <= eoLE) {
        // The types seen at layout are kept so that Evaluate can tell when a token has another
        // type at run time and the chosen order no longer applies.
        S.LeftType = S.Left->FDataType;
        S.RightType = S.Right->FDataType;
        S.Order = OrderOf(S.LeftType, S.RightType);
        if (S.Order != orNone) S.Kind = skCompare;
      }
      return Push(S);
    }
    case etEXTBINARY:
      return AddExtBinary(S, Depth);
    case etFUNC:
      return Push(S);
    default:
      S.Kind = skOperand;
      S.LeftKind = okConstant;
      return Push(S);
  }
}

// ---- evaluation ---------------------------------------------------------------------------

// The comparison of two non-text values of the types the step was made for
// (EvaluateComparison for those pairs: the NULL rules, then the order).
bool TExpProgram::CompareTyped(TOrder Kind, std::uint8_t Op, const TExpToken& L,
                               const TExpToken& R, std::int32_t LocaleID) {
  // Texts are ordered without regard to their null flags.
  if (Kind == orText && Op >= eoGT) return TestOrder(Op, CompareTextTokens(L, R, LocaleID));
  // Two nulls count as equal, so eoEQ, eoGE and eoLE hold. With one null, eoNE alone holds: null
  // against 5 is false for eoLT and for eoGT alike. Texts get here only with an operator below
  // eoGT.
  if (L.FIsNull || R.FIsNull) {
    const bool Both = L.FIsNull && R.FIsNull;
    switch (Op) {
      case eoEQ: case eoGE: case eoLE: return Both;
      case eoNE: return !Both;
      default: return false;
    }
  }
  int Result;
  switch (Kind) {
    case orInteger:
      // Both sides are widened to 64 bits with their own sign, so a small integer -1 orders below
      // a word 65535.
      Result = Order(IntOf(L, L.FDataType), IntOf(R, R.FDataType));
      break;
    case orDouble:
      Result = Order(ProgramLoad<double>(L), ProgramLoad<double>(R));
      break;
    case orText:
      Result = CompareTextTokens(L, R, LocaleID);
      break;
    default:  // orExtended
      Result = Order(NumberOf(L, L.FDataType), NumberOf(R, R.FDataType));
      break;
  }
  return TestOrder(Op, Result);
}

void TExpProgram::CompareInto(TExpToken& T, std::uint8_t Op, TExpToken& L, TExpToken& R,
                              std::int32_t LocaleID) {
  // The order is worked out on each call rather than kept in the step, because one BETWEEN or IN
  // compares its value with several tokens whose types may differ.
  const TOrder Kind = OrderOf(L.FDataType, R.FDataType);
  if (Kind == orNone)
    EvaluateBinaryOperator(static_cast<TExpOperator>(Op), L, R, LocaleID, T);
  else
    SetTruth(T, CompareTyped(Kind, Op, L, R, LocaleID));
}

namespace {

// The end of a predicate of the walk: its word, inverted for the NOT form,
// then normalised.
void ProgramFinishPredicate(TExpToken& T, bool Negated) {
  // The word may be 1, -1 or whatever the general operator left, so it is inverted by a test
  // against 0; flipping the bits of 1 would give -2, which is still true. A LIKE that is 0 because
  // an operand is null thus becomes true in its NOT form.
  std::int16_t Value = ProgramWord(T);
  if (Negated) Value = Value == 0 ? -1 : 0;
  ProgramSetWord(T, NormalizeBoolean(Value));
}

bool MatchPrepared(TLikePattern& Prepared, const char* Text, std::size_t TextLength,
                   const char* Pattern, std::size_t PatternLength, char Escape,
                   std::int32_t LocaleID) {
  // Taking the pattern apart is skipped while the locale, the pattern's text and the escape
  // character all stay the same. A pattern read from a field is prepared again when its text
  // changes between records.
  if (!Prepared.Holds(LocaleID, Pattern, PatternLength, Escape))
    Prepared.Prepare(LocaleID, Pattern, PatternLength, Escape);
  return Prepared.Matches(Text, TextLength);
}

// An operand filling its buffer without a zero byte, matched in a copy.
[[gnu::noinline, gnu::cold]] bool MatchCopies(TLikePattern& Prepared, const TExpToken& Value,
                                             const TExpToken& Pattern, char Escape,
                                             std::int32_t LocaleID) {
  // The scratch strings belong to this frame so that text placed in them lasts until the match is
  // done.
  std::string ValueScratch, PatternScratch;
  std::size_t TextLength = 0, PatternLength = 0;
  const char* Text = LikeText(Value, ValueScratch, TextLength);
  const char* PatternText = LikeText(Pattern, PatternScratch, PatternLength);
  return MatchPrepared(Prepared, Text, TextLength, PatternText, PatternLength, Escape, LocaleID);
}

// The match of a LIKE step, the pattern taken apart again when it reads
// differently (the operands' texts as LikeText has them).
bool MatchLike(TLikePattern& Prepared, const TExpToken& Value, const TExpToken& Pattern,
               char Escape, std::int32_t LocaleID) {
  std::size_t TextLength = 0, PatternLength = 0;
  const char* Text = LikeTextInPlace(Value, TextLength);
  const char* PatternText = LikeTextInPlace(Pattern, PatternLength);
  // One operand that cannot be used in place is enough to send both through the copying path.
  if (Text == nullptr || PatternText == nullptr)
    return MatchCopies(Prepared, Value, Pattern, Escape, LocaleID);
  return MatchPrepared(Prepared, Text, TextLength, PatternText, PatternLength, Escape, LocaleID);
}

}  // namespace

void TExpProgram::Evaluate(std::uint8_t* RecordData, TClientData ClientData,
                           pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) const {
  const TEvaluation E{RecordData, ClientData, FieldCallback, LocaleID};
  const TStep* const Begin = FSteps.data();
  const TStep* const End = Begin + FSteps.size();
  // S is a plain pointer so that skLogic can move it forward. Jumps go forward only, so the loop
  // always ends.
  for (const TStep* S = Begin; S < End; ++S) {
    TExpToken& T = *S->T;
    switch (S->Kind) {
      case skWalk:
        E.Walk(T);
        break;
      case skOperand:
        E.Operand(T, S->LeftKind);
        break;
      case skCompare: {
        TExpToken& L = *S->Left;
        TExpToken& R = *S->Right;
        E.Operand(L, S->LeftKind);
        E.Operand(R, S->RightKind);
        // T's flags are cleared after its operands are evaluated and before the operator runs, so
        // that flags the operator sets on T survive.
        T.FInvalidValue = false;
        T.FIsNull = false;
        const std::uint8_t Op = T.FTokenOperator & 0x7F;
        // The typed path reads the buffers by the types found at layout, so a changed type or an
        // operator outside the six comparisons goes to the general operator, with its high bit
        // intact.
        if (L.FDataType != S->LeftType || R.FDataType != S->RightType || Op < eoEQ || Op > eoLE) {
          EvaluateBinaryOperator(T.FTokenOperator, L, R, LocaleID, T);
          break;
        }
        SetTruth(T, CompareTyped(S->Order, Op, L, R, LocaleID));
        break;
      }
      case skBinary: {
        TExpToken& L = *S->Left;
        TExpToken& R = *S->Right;
        E.Operand(L, S->LeftKind);
        E.Operand(R, S->RightKind);
        T.FInvalidValue = false;
        T.FIsNull = false;
        // The result's size is set before the operator writes the joined text. Sizes 11 and 21
        // give 31, and two sizes of 0 give 1. It is worked out on each evaluation because operand
        // sizes are read at run time.
        if (T.FTokenOperator == eoADD && ProgramIsText(L.FDataType) && ProgramIsText(R.FDataType)) {
          T.SetDataSize(std::max(L.FDataSize, 1) + std::max(R.FDataSize, 1) - 1);
          T.FDataDecimals = 0;
        }
        EvaluateBinaryOperator(T.FTokenOperator, L, R, LocaleID, T);
        break;
      }
      case skCompareToken: {
        TExpToken& L = *S->Left;
        TExpToken& R = *S->Right;
        E.Operand(L, S->LeftKind);
        E.Operand(R, S->RightKind);
        T.FInvalidValue = false;
        T.FIsNull = false;
        // The left operand's type alone picks the text comparison. Mind the argument order:
        // CompareStringTokens takes T, then R, then L, while EvaluateBinaryOperator takes L and R
        // first and T last.
        if (ProgramIsText(L.FDataType))
          CompareStringTokens(T.FTokenOperator, static_cast<std::uint16_t>(T.FPartialLength),
                              T.FCaseInsensitive, LocaleID, T, R, L);
        else
          EvaluateBinaryOperator(T.FTokenOperator, L, R, LocaleID, T);
        break;
      }
      case skUnary:
        E.Operand(*S->Left, S->LeftKind);
        T.FInvalidValue = false;
        T.FIsNull = false;
        EvaluateUnaryOperator(T.FTokenOperator, *S->Left, T);
        break;
      case skLogic: {
        E.Operand(*S->Left, S->LeftKind);
        T.FInvalidValue = false;
        T.FIsNull = false;
        const std::int16_t LeftWord = ProgramWord(*S->Left);
        // True when the left word settles the result: 0 for an AND, anything else for an OR. The
        // left operand's null flag is not consulted. Otherwise T's value is left for skLogicEnd to
        // write.
        if ((T.FTokenOperator == eoAND) == (LeftWord == 0)) {
          // The left word becomes the result as it stands, normalised for a boolean token only. A
          // non-boolean OR can thus hold a true word other than -1.
          ProgramSetWord(T, T.FDataType == dtBoolean ? NormalizeBoolean(LeftWord) : LeftWord);
          // A Jump of 2 puts S on step 1, and the loop's increment then brings it to step 2.
          S = Begin + S->Jump - 1;  // the loop steps past the AND / OR
        }
        break;
      }
      case skBetween: {
        TExpToken& Value = *S->Left;
        E.Operand(Value, S->LeftKind);
        E.Operand(*S->Right, S->RightKind);
        E.Operand(*S->Extra, S->ExtraKind);
        T.FInvalidValue = false;
        T.FIsNull = false;
        // T's word holds the lower test first and is then overwritten by the upper one. For 7
        // between 5 and 10 both run; for 3 the first gives 0 and the upper comparison is skipped,
        // though both bounds were already evaluated.
        CompareInto(T, eoGE, Value, *S->Right, LocaleID);
        if (ProgramWord(T) != 0) CompareInto(T, eoLE, Value, *S->Extra, LocaleID);
        ProgramFinishPredicate(T, T.FTokenOperator == eoNOTBETWEEN);
        break;
      }
      case skIn: {
        TExpToken& Value = *S->Left;
        E.Operand(Value, S->LeftKind);
        T.FInvalidValue = false;
        T.FIsNull = false;
        const std::int32_t Count = T.ArgumentCount();
        bool Found = false;
        // Argument 0 is the value, so items start at 1. The loop stops at the first match, and
        // fields listed after it are not fetched.
        for (std::int32_t I = 1; I < Count && !Found; ++I) {
          TExpToken& Item = *T.FArgumentExpTokens[static_cast<std::size_t>(I)];
          // A single argument may stand for many constants. They are read one at a time into one
          // scratch token that each Next overwrites, so Listed must not be kept past its
          // comparison.
          if (IsConstantList(&Item)) {
            TConstantListReader Reader(Item);
            TExpToken& Listed = ConstantListScratchItem();
            while (!Found && Reader.Next(Listed)) {
              CompareInto(T, eoEQ, Value, Listed, LocaleID);
              Found = ProgramWord(T) != 0;
            }
            continue;
          }
          // The layout admitted only fields and constants as items, so what is not a field here
          // can be handled as a constant.
          E.Operand(Item, Item.FTokenType == etFIELD ? okField : okConstant);
          CompareInto(T, eoEQ, Value, Item, LocaleID);
          Found = ProgramWord(T) != 0;
        }
        ProgramFinishPredicate(T, T.FTokenOperator == eoNOTIN);
        break;
      }
      case skLike: {
        TExpToken& Value = *S->Left;
        TExpToken& Pattern = *S->Right;
        E.Operand(Value, S->LeftKind);
        E.Operand(Pattern, S->RightKind);
        char Escape = 0;
        // The escape is the first byte of its token's buffer. It stays 0 when there is no escape
        // argument or its buffer is empty.
        if (TExpToken* EscapeToken = S->Extra) {
          E.Operand(*EscapeToken, S->ExtraKind);
          if (EscapeToken->FValue != nullptr && EscapeToken->FValueBufferSize > 0)
            Escape = static_cast<char>(EscapeToken->FValue[0]);
        }
        T.FInvalidValue = false;
        T.FIsNull = false;
        // A null value or pattern gives no match, and the prepared pattern is then left untouched.
        const bool Match = !Value.FIsNull && !Pattern.FIsNull &&
                           MatchLike(FLikePatterns[S->Jump], Value, Pattern, Escape, LocaleID);
        ProgramSetWord(T, Match ? -1 : 0);
        ProgramFinishPredicate(T, T.FTokenOperator == eoNOTLIKE);
        break;
      }
      case skLogicEnd: {
        // Reached only when the left operand did not settle the result. T's flags were already
        // cleared by skLogic.
        E.Operand(*S->Right, S->RightKind);
        // The left word is still in its token from before the right operand's steps ran, and it is
        // read again here.
        const bool L = ProgramWord(*S->Left) != 0, R = ProgramWord(*S->Right) != 0;
        SetTruth(T, T.FTokenOperator == eoAND ? L && R : L || R);
        break;
      }
    }
  }
}

bool TExpProgram::Passes(std::uint8_t* RecordData, TClientData ClientData,
                         pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) const {
  // A program without a root has no steps and no word to read, so no record passes it.
  if (FRoot == nullptr) return false;
  Evaluate(RecordData, ClientData, FieldCallback, LocaleID);
  // The answer rests on the root's word alone; its null flag is not looked at.
  return NormalizeBoolean(ProgramWord(*FRoot)) != 0;
}

}  // namespace tarvel
