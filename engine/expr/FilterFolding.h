#pragma once
// Folding of filter expressions: the compiled form a filter evaluates for
// each record and the filter optimizer examines for indexes.
//
// FoldExpTokens copies a verified tree; in the copy every sub-expression
// that references no field is computed once and replaced by a constant,
// constants compared with a value take that value's type when that keeps
// the comparison's truth for every value (see EvaluateToConstToken), and
// string equality tests
// against a pattern with trailing wildcards become partial-length compares
// (etCOMPARE with FPartialLength), which an index range can serve:
//
//   Name = 'Smi*'        ->  Name = 'Smi'  (etCOMPARE, FPartialLength 3)
//   Name LIKE 'ab%'      ->  Name = 'ab'   (etCOMPARE, FPartialLength 2)
//   Name = '*'           ->  TRUE = TRUE   (always true, NULL names too)
//   Name = 'abc', CaseInsensitive -> etCOMPARE with FCaseInsensitive
//
// The SQL engine folds with NoPartialMatch set and CaseInsensitive off, so
// that "*" has no special meaning in SQL.
//
// Clock and random functions without field arguments keep the value they
// had when the filter was folded.
//
// Errors: errors of the evaluation of constant sub-expressions (engine
// errors, the floating-point errors of FloatErrors.h) propagate; the
// partly built copy is freed before they leave FoldExpTokens.
//
// Threads: a folding uses only the trees it is given.

#include <cstdint>

#include "engine/expr/BuiltinFunctions.h"
#include "engine/expr/ExpToken.h"

namespace tarvel {

// The folded copy of Tokens (null for null or for a token kind that has no
// folded form). The input tree keeps its shape (the values computed for
// its field-free parts are left in its tokens); the caller owns and frees
// both trees (FreeExpTokens).
TExpToken* FoldExpTokens(TExpToken* Tokens, TClientData ClientData,
                         pEvaluateFieldCallback FieldCallback, bool NoPartialMatch,
                         bool CaseInsensitive, std::int32_t LocaleID);

// A new constant token (owned by the caller) holding the value of
// Expression, evaluated with the given record, in the type of Reference:
// a string result, or one of Reference's type, is kept as it is; a NULL
// takes Reference's type, size and decimals. Any other value is converted
// to Reference's type, size and decimals (CoerceNumericValue) only when a
// comparison of any value of that type with the converted constant answers
// as with the computed one: the conversion is exact (no fraction cut off,
// nothing saturated, no float or currency rounding) and both compare by
// number (an integer compared with TRUE compares by truth). Otherwise the
// constant keeps the computed value and type and FInvalidValue is set:
// Qty < 7.5 stays a comparison with the float 7.5 and SmallField >
// -100000 one with the integer -100000, so folding never changes which
// records a filter selects; such a constant cannot serve as an index key.
// Never raises for the conversion (a float beyond the 64-bit range simply
// keeps its type).
TExpToken* EvaluateToConstToken(const TExpToken& Reference, TExpToken& Expression,
                                std::uint8_t* RecordData, TClientData ClientData,
                                pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

// Evaluates Expression and gives Constant (an etCONST token) the value of
// EvaluateToConstToken(Constant, Expression, ...): value bytes, NULL and
// invalid flags, type, size and decimals, as CopyValue would copy them.
// A value kept in its own type is copied straight in, with no token made:
// a join sets its bound constants so for every joining row.
void EvaluateIntoConstToken(TExpToken& Constant, TExpToken& Expression, std::uint8_t* RecordData,
                            TClientData ClientData, pEvaluateFieldCallback FieldCallback,
                            std::int32_t LocaleID);

// Whether Pattern (zero-terminated) is a prefix pattern: its wildcards
// Wildcard that are not escaped by Escape (0: no escape character) form
// one run at its end, or it is made only of wildcards. An escaped wildcard
// among its first two characters disqualifies it; an empty pattern is no
// prefix pattern. REQUIRES: Pattern is not null.
bool IsPrefixPattern(const char* Pattern, char Wildcard, char Escape);

}  // namespace tarvel
