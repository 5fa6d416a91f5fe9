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
// Errors: most failures give NULL (see each function in the .cpp); the
// square root of a negative number, a negative base to a fractional power
// and float results beyond the double range throw the floating-point errors
// of FloatErrors.h (EInvalidOp, EOverflow); errors of the field callback, of text search and of the
// evaluation of arguments propagate. A custom function's errors never
// propagate (its result is then NULL).
//
// Threads: one tree is evaluated by one thread at a time.

#include <cstdint>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/storage/DataEngine.h"

namespace tarvel {

// EXTRACT (eoEXTRACTYEAR .. eoEXTRACTMSECOND, by Result.FTokenOperator) of
// the date, time or timestamp in Operand, already evaluated; the 32-bit
// result goes to Result (NULL for a NULL operand).
void EvaluateExtractFunction(const TExpToken& Operand, TExpToken& Result);

// The call of an application's custom function (eoCUSTOMFUNC) through
// TDataEngine::CustomFunction. Parameter record layout in the .cpp.
void EvaluateCustomFunction(TExpToken& Token, std::uint8_t* RecordData, TClientData ClientData,
                            pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

// "SUM", "RUNSUM", "AVG", "STDDEV", "MIN", "MAX", "COUNT", "LIST" (any
// case) to their operators; eoNOTDEFINED for any other name.
TExpOperator AggregateOperatorOfName(const std::string& Name);

}  // namespace tarvel
