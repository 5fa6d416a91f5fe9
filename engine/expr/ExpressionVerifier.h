#pragma once
// TExpressionVerifier: makes a parsed expression tree ready for evaluation.
//
// One bottom-up walk over a TExpToken tree: field tokens are resolved to
// their types through the field callback; the operand types of every
// operator and function are checked against fixed type sets
// (VerifierTypes.h); every token gets its data type, sub type, value size
// and decimals; string constants compared with dates, times and timestamps
// are converted to those types; CAST gets its target type's size; and, on
// request, boolean terms are rewritten into explicit comparisons with TRUE
// (Active AND NOT Closed is evaluated as (Active = TRUE) AND NOT (Closed =
// TRUE)). The table cursor runs it on filters, the SQL engine on the
// expressions of statements and also calls its individual checks.
//
// Depth: a tree deeper than kMaxExpTreeDepth (ExpTree.h), or a boolean
// transformation that would make it deeper, is a verification error
// ("Expression too deep (more than 512 levels)").
//
// Errors: every verification error is an ETarvelEngineError with
// FErrorCode, FErrorDBName, FErrorTableName, a message ending in
// " in " + FErrorContext, and the line and column of the token at fault.
// The walk stops at the first error and leaves the tree as far as it got
// (the caller frees it).
//
// Ownership: the verifier owns nothing of the tree; tokens it adds (the
// TRUE comparison of the boolean transformation, the work slot of NULLIF)
// belong to the tree. Threads: one verifier and its tree are used by one
// thread at a time.

#include <cstdint>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/VerifierTypes.h"
#include "engine/base/ErrorCodes.h"

namespace tarvel {

// Resolves a field token: fills in its FFieldNumber, FDataType, FSubType,
// DataSize and FDataDecimals (and may clear FSourceAlias); false when the
// name is unknown.
using pVerifyFieldCallback = bool (*)(void* ClientData, TExpToken* FieldToken);

// Lays down the source table of LASTAUTOINC and IDENT_CURRENT in SQL use:
// called for such a token while it has no FDataSource, with the field
// client data (the query object). The SQL engine installs it.
using pVerifySourceTableCallback = void (*)(void* ClientData, TExpToken* FunctionToken);

class TExpressionVerifier {
 public:
  explicit TExpressionVerifier(void* Owner = nullptr);
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  // Back to the state of a verifier just made for Owner; the memory its
  // texts hold is kept for the next ones.
  void Renew(void* Owner);

  void SetFieldCallback(void* ClientData, pVerifyFieldCallback FieldCallback);

  // Verifies the whole tree in place. The root may be rewritten in place by
  // the boolean transformation (the token object stays the same). Filters
  // pass true and true. REQUIRES: Expression is not null.
  void VerifyExpression(TExpToken* Expression, bool TransformBooleans, bool AllowUnknownTypes);

  // ---- checks ----------------------------------------------------------------
  // Passes when AllowUnknownTypes and the token's type is 0, or when its
  // type and sub type are in the sets; else ExpectedTypesError.
  void CheckTypes(TExpToken* ExpToken, const TDataTypeSet& ValidDataTypes,
                  const TSubTypeSet& ValidSubTypes, bool AllowUnknownTypes);
  void CheckTypes(TExpToken* ExpToken, const TTypeClass& Valid, bool AllowUnknownTypes) {
    CheckTypes(ExpToken, Valid.DataTypes, Valid.SubTypes, AllowUnknownTypes);
  }
  void CheckBlobTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckStringNumericDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckBooleanTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckNumericTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckNumericDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckIntegerTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  // StringSet for a string token, MemoSet for any other.
  void CheckStringTypes(TExpToken* ExpToken, bool AllowUnknownTypes);

  void CheckUnaryTypes(TExpOperator Operator, TExpToken* LeftExpToken, bool AllowUnknownTypes);
  // Argument Index of the IN token T, a constant list, against Value (the
  // first argument): texts read as dates or times where Value is one, the
  // items' type checked once.
  void VerifyConstantList(TExpToken* T, std::int32_t Index, TExpToken* Value);
  void CheckBinaryTypes(TExpOperator Operator, TExpToken* LeftExpToken,
                        TExpToken* RightExpToken, bool AllowUnknownTypes);
  // Compatibility of two values that must share a type.
  void CheckArgumentTypes(TExpToken* LeftExpToken, TExpToken* RightExpToken,
                          bool AllowUnknownTypes);
  void CheckCastTypes(TExpToken* SourceToken, TExpToken* DestToken, bool AllowUnknownTypes);

  void CheckFieldTokenType(TExpToken* ExpToken);
  void CheckConstantTokenType(TExpToken* ExpToken);
  void CheckFieldConstantTokenType(TExpToken* ExpToken);

  // Completes a token that carries a target data type (a CAST, or an SQL
  // column definition) from its size arguments: argument 1 the size or
  // precision, argument 2 the scale. A WIDECHAR(n) gets 2 x n + 1 bytes.
  void VerifyDataTypeToken(TExpToken* ExpToken);
  // Converts RightToken, a string constant compared with LeftToken of type
  // date, time or timestamp, into that type; does nothing otherwise.
  void VerifyDateTimeLiteral(TExpToken* LeftToken, TExpToken* RightToken);

  // ---- errors ------------------------------------------------------------------
  [[noreturn]] void ExpectedTypesError(TExpToken* ExpToken, const TDataTypeSet& ExpectedDataTypes,
                                       const TSubTypeSet& ExpectedSubTypes);
  [[noreturn]] void ExpectedExpressionError(TExpToken* ExpToken,
                                            const std::string& ExpectedExpression);
  [[noreturn]] void ExpectedTokenTypesError(TExpToken* ExpToken,
                                            TExpTokenTypeSet ExpectedTokenTypes);
  [[noreturn]] void GeneralError(std::int32_t Line, std::int32_t Column,
                                 const std::string& ErrorMessage);
  // At the token of ExpToken's expression that stands last in the text.
  [[noreturn]] void GeneralError(TExpToken* ExpToken, const std::string& ErrorMessage);

  // ---- settings ----------------------------------------------------------------
  void* FOwner = nullptr;
  TEngineErrorCode FErrorCode = TARVEL_INVALIDFILTER;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  void* FFieldClientData = nullptr;
  pVerifyFieldCallback FFieldCallback = nullptr;
  pVerifySourceTableCallback FSourceTableCallback = nullptr;

 private:
  void VerifyExpToken(TExpToken* ExpToken, TExpToken* UpperExpToken);
  void VerifyUnary(TExpToken* T);
  void VerifyBinary(TExpToken* T);
  void VerifyExtBinary(TExpToken* T);
  void VerifyField(TExpToken* T);
  void VerifyFunction(TExpToken* T);
  void VerifyCustomFunction(TExpToken* T);
  // Verifies argument Index of T (raising when it is missing) and returns it.
  TExpToken* VerifyArg(TExpToken* T, std::int32_t Index);
  // Verifies argument Index when present; null otherwise.
  TExpToken* VerifyOptionalArg(TExpToken* T, std::int32_t Index);
  void ConvertExtractArgument(TExpToken* Arg);
  void UnifyArgumentTypes(const std::string& Name, std::int32_t FirstIndex,
                          std::int32_t EndIndex, TExpToken* T);
  void TransformBooleanToken(TExpToken* T);
  // The integer value of a size or scale argument (checked integer type).
  std::int64_t SizeArgumentValue(TExpToken* Arg);
  [[noreturn]] void LengthError(TExpToken* T);
  // "Expression too deep (more than 512 levels)" at T.
  [[noreturn]] void TreeTooDeepError(TExpToken* T);

  bool FTransformBooleans = false;
  bool FAllowUnknownTypes = false;
  // Level of the token being verified (the root is 1).
  std::int32_t FDepth = 0;
};

}  // namespace tarvel
