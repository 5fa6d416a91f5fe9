#pragma once
// The operators of expressions, applied by the evaluator
// (ExpressionEvaluator.h) to tokens whose operands it has evaluated.
//
// Each routine reads its operands' values, null flags and data types from
// the operand tokens and writes the result token's value (and null flag
// where NULL can result). There is no promotion step: each accepted pair of
// operand types has its own case and computes the result directly in the
// result's representation. The verifier decides which pairs reach here and
// sets the result token's type; a pair outside the tables below leaves the
// result's value as it was.
//
// NULL rules of the comparisons and arithmetic (L and R the null flags):
//
//   operator              both NULL   one NULL   neither
//   eoEQ                  true        false      compare
//   eoNE                  false       true       compare
//   eoGT, eoLT            false       false      compare
//   eoGE, eoLE            true        false      compare
//   eoAND, eoOR           by the value words; null flags not read
//   eoADD .. eoDIV, eoMOD NULL        NULL       compute
//
// Exceptions: the ordering comparisons with a string or BLOB left operand,
// and eoADD with a string or BLOB operand, read no null flags (a NULL string
// acts as the empty text it stores). A comparison never yields NULL. An
// arithmetic NULL has its value zero-filled over the result's FDataSize,
// except the NULL of a division or modulo by zero, which only sets the flag.
//
// Numbers: BCD operands are used as currency (a 64-bit count of
// ten-thousandths); integers and floats combined with a currency are scaled
// by 10,000 first. Currency results are exact, rounded to whole
// ten-thousandths with ties to even, and stored as a BCD with four decimals.
// Mixed float arithmetic is done in long double and stored as a double.
// Integer results wrap (no overflow check).
//
// Errors: a float result beyond the double range raises EOverflow
// (FloatErrors.h); a float result that is not a number, or a currency result
// beyond the 64-bit currency range, raises EInvalidOp (ValueConversion.h).
// The result is then left as it was. A damaged BCD operand raises 8962
// TARVEL_FILECORRUPT. Division and modulo by zero give NULL.
//
// Every routine ends, also when it raises, by passing the result's word
// through NormalizeBoolean when the result's type is boolean.
//
// Stateless; the tokens are used by one thread at a time.

#include <cstdint>

#include "engine/expr/ExpToken.h"

namespace tarvel {

// 0 and 1 stay; any other word becomes 1.
std::int16_t NormalizeBoolean(std::int16_t Value);

// eoNOT (true when the operand's word is 0; the null flag is not read),
// eoMINUS and eoPLUS (a NULL operand makes Result NULL, its value
// untouched). Other operators leave Result unchanged.
void EvaluateUnaryOperator(TExpOperator Operator, const TExpToken& Operand, TExpToken& Result);

// Comparisons, eoAND, eoOR, eoADD, eoSUB, eoMUL, eoDIV and eoMOD; only the
// low 7 bits of Operator are used. For string concatenation (eoADD of two
// strings or BLOBs) the caller sizes Result beforehand (left FDataSize +
// right FDataSize - 1); the text written is cut to Result's buffer.
// The operands are only read.
void EvaluateBinaryOperator(TExpOperator Operator, TExpToken& Left, TExpToken& Right,
                            std::int32_t LocaleID, TExpToken& Result);

// The order (negative, zero, positive) of the texts of two string or BLOB
// operands under LocaleID, as the comparisons order them; the null flags
// are not read (a NULL text is the empty text it stores).
int CompareTextTokens(const TExpToken& Left, const TExpToken& Right, std::int32_t LocaleID);

// String equality of an etCOMPARE token (eoEQ, eoNE; other operators leave
// Result unchanged): NULL rules as for eoEQ / eoNE, an untyped operand is
// unequal, otherwise the texts compare under LocaleID, without regard to
// case when CaseInsensitive, and over only the first PartialLength
// characters of each when PartialLength is not 0.
// REQUIRES: Left is a string or BLOB.
void CompareStringTokens(TExpOperator Operator, std::uint16_t PartialLength,
                         bool CaseInsensitive, std::int32_t LocaleID, TExpToken& Result,
                         const TExpToken& Right, const TExpToken& Left);

}  // namespace tarvel
