#pragma once
// EvaluateExpTokens: computes the value of a verified expression tree for
// one record. The one evaluator behind record filters, computed fields, the
// folding of filter expressions and every expression of an SQL statement.
//
// The tree must have passed the verifier, which sets FDataType, FSubType,
// FDataSize and FDataDecimals on every token; the evaluator trusts them.
// It keeps no state outside the tree: each token receives its result in its
// own value buffer (FValue), null flag (FIsNull) and, for strings and BLOBs,
// FDataSize; a parent reads its operands' results from the operand tokens.
// A token that a step does not write keeps its previous value (constants,
// and an IN with no items). Values have the representation of a record
// buffer (ValueConversion.h); an empty string is NULL.
//
// Reading the result:
//   - a filter or condition: NormalizeBoolean of the root's word; non-zero
//     passes. Comparisons and predicates never yield NULL, so the null flag
//     is not consulted;
//   - a computed field or select expression: the root's value, FIsNull and
//     FDataSize.
//
// Short-circuits: eoAND stops at a false left operand, eoOR at a true one,
// IN at the first equal item, BETWEEN after a failed lower bound; operands
// not reached are not evaluated (their field callbacks are not called).
//
// Errors: a field token without a field callback raises 11949
// TARVEL_SQLPARSE ("Internal error: Column "<name>" specified illegally");
// a token without the operands its kind needs raises 11949 as well. The
// operators' float errors (ExpressionOperators.h), and every error raised by
// the field callback, the SQL engine or a function step, propagate. Tokens
// evaluated so far keep their new values.
//
// Threads: one tree is evaluated by one thread at a time; distinct trees may
// be evaluated in parallel. The evaluator takes no locks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/base/DataEngine.h"

namespace tarvel {

// Supplies a field's value: leaves it in FieldToken's value buffer in the
// record representation, sets FIsNull, and for strings and BLOBs sets the
// size (SetDataSize: string length plus one; a memo its length plus one with
// a zero byte after the text). The result is ignored. The cursor reads the
// field from RecordData by FFieldNumber; the SQL engine from the current row
// of a source table.
using pEvaluateFieldCallback = bool (*)(TClientData ClientData, std::uint8_t* RecordData,
                                        TExpToken* FieldToken);

// Evaluates the tree rooted at Tokens; the values are left in the tokens.
// LocaleID is the locale of every string compare, case change and LIKE
// match (0: byte order). A null Tokens does nothing.
void EvaluateExpTokens(TExpToken* Tokens, std::uint8_t* RecordData, TClientData ClientData,
                       pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

// A text operand of LIKE as the match reads it, zero-terminated: the
// token's value up to its first zero byte, or, when the value fills its
// buffer without one, a copy of the whole buffer in Scratch; "" for a token
// without a value buffer. Length receives the text's length.
const char* LikeText(const TExpToken& T, std::string& Scratch, std::size_t& Length);
// LikeText where it needs no copy; null (Length 0) where it does.
const char* LikeTextInPlace(const TExpToken& T, std::size_t& Length);

// The function step of an etFUNC token: the built-in scalar functions,
// CAST, the per-row step of aggregates and custom functions, by
// FTokenOperator. Evaluates the arguments it needs through
// EvaluateExpTokens with the same inputs. The evaluator clears the token's
// FIsNull and FInvalidValue before the call, and does not call it for
// eoSUBEXISTS / eoNOTSUBEXISTS (the SQL engine answers EXISTS). Implemented
// with the built-in functions (BuiltinFunctions.h).
void EvaluateFunction(TExpToken* Token, std::uint8_t* RecordData, TClientData ClientData,
                      pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

}  // namespace tarvel
