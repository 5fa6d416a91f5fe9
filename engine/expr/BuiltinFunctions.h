#pragma once
// The built-in scalar functions of the expression language: what the
// evaluator computes for a function token (etFUNC).
//
// EvaluateFunction (declared in ExpressionEvaluator.h, defined with these
// functions) is the evaluator's one dispatch point for etFUNC tokens: the
// evaluator clears the token's FIsNull and calls it; the
// function evaluates its own arguments (through EvaluateExpTokens, with the
// same record, client data, callback and locale) as each function needs -
// IF, IFNULL, COALESCE and CASE evaluate only the branch they choose - and
// leaves its result in the token's value buffer, FIsNull and, for texts
// and custom results, FDataSize.
//
// The token must have passed the verifier, which sets the types and sizes
// the functions rely on. Values have the record representation described
// in ValueConversion.h.
//
// Errors: most failures give NULL (ACOS, ASIN, COT, EXP, LOG, LOG10 out of
// their domain, failed conversions of CAST and the conditional functions, a
// custom function's own errors). These throw the floating-point errors of
// FloatErrors.h: SQRT of a negative number, POWER of a negative base to a
// fractional exponent, CEILING, FLOOR and the millisecond functions beyond
// the 64-bit range (EInvalidOp), float results beyond the double range
// (EOverflow). A text result longer than 2^31 - 2 bytes (REPEAT, REPLACE,
// CONCAT) raises 9482 TARVEL_INTERNALLIMIT. Errors of the field callback,
// of text search and of the evaluation of arguments propagate.
//
// Text results are sized by the text they hold: LEFT and RIGHT with a
// count beyond the text give the whole text in a buffer of its size, and
// REPEAT's size is the repeated text's length plus one.
//
// Text search (TEXTSEARCH, TEXTOCCURS) asks the cursor behind the field
// argument's FDataSource (CursorServices.h) with the field's value: a
// string up to its terminator, a memo without its terminating zero, other
// BLOBs all their bytes.
//
// Threads: one tree is evaluated by one thread at a time.

#include <cstdint>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/base/DataEngine.h"

namespace tarvel {

// EXTRACT (eoEXTRACTYEAR .. eoEXTRACTMSECOND, by Result.FTokenOperator) of
// the date, time or timestamp in Operand, already evaluated; the 32-bit
// result goes to Result (NULL for a NULL operand).
void EvaluateExtractFunction(const TExpToken& Operand, TExpToken& Result);

// The call of an application's custom function (eoCUSTOMFUNC) through
// TDataEngine::CustomFunction: the first ParamCount arguments (ParamCount of
// the function's definition) are evaluated and laid out in a parameter
// record (layout in the .cpp) sized for all of them; the function's result
// buffer, a std::malloc block it hands over, is copied into the token and
// freed. The token is NULL when the function is unknown, when the call has
// fewer arguments than the definition has parameters, when the record
// cannot be described with 16-bit offsets, when no result comes back, and
// when the function raises (its error goes no further).
void EvaluateCustomFunction(TExpToken& Token, std::uint8_t* RecordData, TClientData ClientData,
                            pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

// "SUM", "RUNSUM", "AVG", "STDDEV", "MIN", "MAX", "COUNT", "LIST" (any
// case) to their operators; eoNOTDEFINED for any other name.
TExpOperator AggregateOperatorOfName(const std::string& Name);

}  // namespace tarvel
