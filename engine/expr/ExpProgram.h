#pragma once
// TExpProgram: a verified (for filters, folded) expression tree turned once
// into a flat sequence of typed steps, so that evaluating it for each record
// costs less than walking the tree.
//
// Evaluate has exactly the effect of EvaluateExpTokens on the tree: every
// token the tree walk would evaluate is evaluated, in the same order, and
// receives the same value, null flag, size and invalid-value flag; tokens
// the walk's short-circuits skip are skipped; the field callback is called
// for the same fields in the same order; the same errors are raised. So the
// result is read from the root as ExpressionEvaluator.h says.
//
// How: the tree is laid out in evaluation order (operands before the
// token that uses them; the short-circuits of AND and OR become forward
// jumps). Field and constant operands are handled inside the step that
// uses them. Comparisons between integers, dates, times, floats and
// time stamps whose operand types are known from the verifier get a step
// of their own that compares the values directly; every step checks the
// operand types it was made for and, when they differ at run time, applies
// the general operator instead. A LIKE keeps its pattern taken apart
// (TLikePattern) from one evaluation to the next, as long as the pattern
// reads the same. Kinds without a step of their own (functions, IN with
// sub-selects, ...) are evaluated by the tree walk from their token, which
// is the same thing the walk does there.
//
// The one difference from the walk: when an evaluation raises, the null
// and invalid-value flags of the tokens enclosing the failing one may not
// have been cleared yet (the walk clears them before evaluating their
// operands, a step when it completes them). Values are meaningless after
// an error in both.
//
// Lifetime: the program refers to the tree's tokens. The tree must outlive
// the program and keep its shape and its tokens' kinds, operators and
// types; values may change between evaluations (parameters, constants
// written by folding), since every step reads them from the tokens.
//
// Threads: like the tree, a program is evaluated by one thread at a time.

#include <cstdint>
#include <vector>

#include "engine/base/Wildcard.h"
#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpressionEvaluator.h"

namespace tarvel {

class TExpProgram {
 public:
  // Lays out the tree rooted at Root (null: a program that does nothing).
  explicit TExpProgram(TExpToken* Root);

  TExpToken* Root() const { return FRoot; }
  // The number of steps (one per token the program handles apart).
  std::size_t StepCount() const { return FSteps.size(); }

  // EvaluateExpTokens(Root(), RecordData, ClientData, FieldCallback,
  // LocaleID), faster.
  void Evaluate(std::uint8_t* RecordData, TClientData ClientData,
                pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) const;

  // Evaluates and answers whether a filter passes: the root's word,
  // normalised, is not 0.
  bool Passes(std::uint8_t* RecordData, TClientData ClientData,
              pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) const;

 private:
  // What a step does with its token T (see ExpProgram.cpp).
  enum TStepKind : std::uint8_t {
    skWalk,           // T and its operands by the tree walk
    skOperand,        // T alone, a field or a constant
    skCompare,        // a comparison with a typed form (Order)
    skBinary,         // any other etBINARY but AND and OR
    skCompareToken,   // etCOMPARE
    skUnary,          // etUNARY
    skLogic,          // AND / OR after the left operand: may jump to Jump
    skLogicEnd,       // AND / OR after the right operand
    skBetween,        // [NOT] BETWEEN after its three arguments
    skIn,             // [NOT] IN of fields and constants after its value
    skLike,           // [NOT] LIKE after its value, pattern and escape
  };
  // An operand the step evaluates itself before its own work, or one that
  // earlier steps have evaluated (okDone).
  enum TOperandKind : std::uint8_t { okDone, okField, okConstant };
  // How a typed comparison orders its operands' values.
  enum TOrder : std::uint8_t { orNone, orInteger, orDouble, orExtended, orText };
  struct TStep {
    TStepKind Kind = skWalk;
    TOperandKind LeftKind = okDone, RightKind = okDone, ExtraKind = okDone;
    TOrder Order = orNone;
    // The operand types a typed comparison was made for.
    std::uint8_t LeftType = 0, RightType = 0;
    // skLogic: the index of the step after the AND / OR; skLike: the
    // index of its pattern in FLikePatterns.
    std::uint32_t Jump = 0;
    TExpToken* T = nullptr;
    TExpToken* Left = nullptr;
    TExpToken* Right = nullptr;
    // skBetween: the upper bound (Left is the value, Right the lower bound);
    // skLike: the escape character, or null (Left is the value, Right the
    // pattern).
    TExpToken* Extra = nullptr;
  };
  struct TEvaluation;

  void Add(TExpToken& T, int Depth);
  TOperandKind AddOperand(TExpToken& T, int Depth);
  void AddOperands(TStep& S, int Depth);
  void Push(const TStep& Step) { FSteps.push_back(Step); }
  void AddExtBinary(TStep& S, int Depth);
  // The two or three arguments of a BETWEEN or LIKE step S, in order, as
  // its Left, Right and Extra: the leaves after the last argument that
  // needs steps of its own are left to the step (their kinds in S), the
  // others get their steps before it.
  void AddArguments(TStep& S, TExpToken* const* Arguments, int Count, int Depth);
  static TOrder OrderOf(std::uint8_t LeftType, std::uint8_t RightType);
  static bool CompareTyped(TOrder Order, std::uint8_t Op, const TExpToken& L,
                           const TExpToken& R, std::int32_t LocaleID);
  // Op of L and R into T: typed when their types allow, else the general
  // operator.
  static void CompareInto(TExpToken& T, std::uint8_t Op, TExpToken& L, TExpToken& R,
                          std::int32_t LocaleID);

  TExpToken* FRoot;
  std::vector<TStep> FSteps;
  // The patterns of the LIKE steps, as last prepared.
  mutable std::vector<TLikePattern> FLikePatterns;
};

}  // namespace tarvel
