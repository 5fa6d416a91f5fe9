/*
 * Walks an expression tree depth first, checks that operand types fit their operators and
 * functions, and writes result types, sizes and decimals into the tokens. VerifyExpression starts
 * the walk, and VerifyExpToken passes a token by its kind to a method that verifies the operands
 * first and then derives its own type from theirs. The tree changes on the way: text constants
 * facing dates or times become such values, and numbers or booleans in logical positions become
 * comparisons with TRUE. Flags, callbacks and the current depth are shared members, so callbacks
 * must be set before VerifyExpression. A failure raises an engine error.
 */
#include "engine/expr/ExpressionVerifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/expr/StatementMemory.h"
#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpTree.h"
#include "engine/base/AnsiLiterals.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/DateRoutines.h"

namespace tarvel {

using namespace typesets;

namespace {

// Bounds the length argument of a CAST to text or bytes. Plain text of 512 characters takes 513
// bytes with its terminator, the same figure as kLongestColumnTextSize, so the two constants have
// to move together.
constexpr std::int32_t kMaxLengthArgument = 512;
// The value size of the longest text a result column holds (512 characters
// and the terminator).
constexpr std::int32_t kLongestColumnTextSize = 513;
// The refusal message in VerifyDataTypeToken spells out this 4 in its text, so a changed limit
// needs a changed message too.
constexpr std::uint8_t kMaxScale = 4;

// Sets all four properties at once, so nothing from the parser or an earlier step stays behind.
// The size goes through SetDataSize because FValue must have room for that many bytes before a
// value is written into it, as ConvertTextConstant does.
void SetResult(TExpToken* T, std::uint8_t Type, std::uint8_t SubType, std::int32_t Size,
               std::uint8_t Decimals) {
  T->FDataType = Type;
  T->FSubType = SubType;
  T->SetDataSize(Size);
  T->FDataDecimals = Decimals;
}

void SetResultFrom(TExpToken* T, const TExpToken* From) {
  SetResult(T, From->FDataType, From->FSubType, From->FDataSize, From->FDataDecimals);
}

// Size of a binary operator's value by its result type (0: unknown).
std::int32_t ResultSizeOf(std::uint8_t Type, std::int32_t LeftSize, std::int32_t RightSize) {
  switch (Type) {
    case dtString: return std::max(LeftSize, RightSize);
    case dtDate: case dtInteger: case dtTime: return 4;
    case dtBlob: case dtFloat: case dtTimeStamp: case dtLargeInt: return 8;
    case dtBoolean: case dtSmallInt: case dtWord: return 2;
    case dtBCD: return 34;
    // A negative size tells VerifyBinary to leave the token's own size alone, for instance when
    // the result type is unknown.
    default: return -1;
  }
}

bool IsStringOrBlob(const TExpToken* T) {
  return T->FDataType == dtString || T->FDataType == dtBlob;
}

// Memos follow the string rules in the checks below, while other blobs are kept apart from them.
bool IsMemo(const TExpToken* T) { return T->FDataType == dtBlob && T->FSubType == stMemo; }

// The string rule: StringSet when the right operand is a string, else
// StringOrMemoSet.
const TTypeClass& StringRule(const TExpToken* Right) {
  // The set depends on the actual right operand: a string is measured against StringSet, anything
  // else, a number included, against StringOrMemoSet. An error message describes whichever set was
  // chosen.
  return Right->FDataType == dtString ? StringSet() : StringOrMemoSet();
}

// Reads with memcpy because FValue is a plain byte buffer. Another type, or a token without a
// value, gives 0: the length checks refuse that as below 1, but a scale of 0 is accepted.
std::int64_t IntegerValue(const TExpToken* T) {
  if (!T->FValue) return 0;
  switch (T->FDataType) {
    case dtSmallInt: { std::int16_t V; std::memcpy(&V, T->FValue, 2); return V; }
    case dtWord: { std::uint16_t V; std::memcpy(&V, T->FValue, 2); return V; }
    case dtInteger: { std::int32_t V; std::memcpy(&V, T->FValue, 4); return V; }
    case dtLargeInt: { std::int64_t V; std::memcpy(&V, T->FValue, 8); return V; }
    default: return 0;
  }
}

// Cuts at the first zero byte within FDataSize, or takes the whole size when there is none. The
// text 'Ana' with size 4 gives three characters; a token without a value or with size 0 gives an
// empty string.
std::string ValueText(const TExpToken* T) {
  if (!T->FValue || T->FDataSize <= 0) return {};
  const char* P = reinterpret_cast<const char*>(T->FValue);
  const void* Zero = std::memchr(P, 0, static_cast<std::size_t>(T->FDataSize));
  return std::string(P, Zero ? static_cast<const char*>(Zero) : P + T->FDataSize);
}

// Writes the stored form of Text as Type (2, 10 or 11) into T's value and
// gives T that type; false when the text is no such value.
bool ConvertTextConstant(TExpToken* T, const std::string& Text, std::uint8_t Type) {
  std::uint8_t Work[64] = {};
  // Work is zero filled and the text must be shorter than it, so a terminator remains: 63
  // characters fit, 64 are refused. The conversion runs in this copy, so a failed attempt leaves T
  // as it was and another type can be tried.
  if (Text.size() >= sizeof Work) return false;
  std::memcpy(Work, Text.data(), Text.size());
  if (!AnsiStrToDateTimeField(Work, sizeof Work, Type)) return false;
  const std::int32_t Size = Type == dtTimeStamp ? 8 : 4;
  T->FDataType = Type;
  T->FSubType = stNone;
  // The size is set before the copy so that the value has its 4 or 8 bytes; the old text may have
  // been held in a buffer of another length.
  T->SetDataSize(Size);
  T->FDataDecimals = 0;
  std::memcpy(T->FValue, Work, static_cast<std::size_t>(Size));
  return true;
}

}  // namespace

TExpressionVerifier::TExpressionVerifier(void* Owner) : FOwner(Owner) {}

// Returns a used verifier to a starting state for another owner. Callbacks and error context are
// dropped too and must be set again before the next VerifyExpression; without a field callback
// VerifyField leaves fields as they came.
void TExpressionVerifier::Renew(void* Owner) {
  FOwner = Owner;
  FErrorCode = TARVEL_INVALIDFILTER;
  FErrorDBName.clear();
  FErrorTableName.clear();
  FErrorContext.clear();
  FFieldClientData = nullptr;
  FFieldCallback = nullptr;
  FSourceTableCallback = nullptr;
  FTransformBooleans = false;
  FAllowUnknownTypes = false;
  FDepth = 0;
}

void TExpressionVerifier::SetFieldCallback(void* ClientData, pVerifyFieldCallback FieldCallback) {
  FFieldClientData = ClientData;
  FFieldCallback = FieldCallback;
}

// Tokens are rewritten in place, so the caller's root pointer stays valid even when the root
// itself turns into a comparison, as with the filter Active. A null tree is accepted and does
// nothing.
void TExpressionVerifier::VerifyExpression(TExpToken* Expression, bool TransformBooleans,
                                           bool AllowUnknownTypes) {
  FTransformBooleans = TransformBooleans;
  FAllowUnknownTypes = AllowUnknownTypes;
  FDepth = 0;
  if (Expression) VerifyExpToken(Expression, nullptr);
}

// ---- errors -----------------------------------------------------------------------

void TExpressionVerifier::GeneralError(std::int32_t Line, std::int32_t Column,
                                       const std::string& ErrorMessage) {
  // The checks rely on this call not returning, since several of them use a pointer straight after
  // reporting it as null. The context is appended here, so the messages passed in are written
  // without it.
  GetDataEngine().RaiseError(FErrorCode, {}, {}, FErrorDBName, FErrorTableName, {}, {},
                             ErrorMessage + " in " + FErrorContext, {}, {}, Line, Column);
}

void TExpressionVerifier::GeneralError(TExpToken* ExpToken, const std::string& ErrorMessage) {
  // The position comes from the token that LastExpTokenInText picks, not from the one passed in,
  // with 0 and 0 when there is none. ExpectedTypesError and its neighbours use the token's own
  // position instead.
  const TExpToken* At = LastExpTokenInText(ExpToken);
  GeneralError(At ? At->FLine : 0, At ? At->FColumn : 0, ErrorMessage);
}

void TExpressionVerifier::ExpectedTypesError(TExpToken* ExpToken,
                                             const TDataTypeSet& ExpectedDataTypes,
                                             const TSubTypeSet& ExpectedSubTypes) {
  GeneralError(ExpToken->FLine, ExpToken->FColumn,
               "Expected " + DescribeDataTypes(ExpectedDataTypes, ExpectedSubTypes) +
                   " but instead found " + ExpToken->FTokenLiteral);
}

// The tests compare this wording in full, for the parser's refusal as well as for this one, so the
// two texts must stay equal.
void TExpressionVerifier::TreeTooDeepError(TExpToken* ExpToken) {
  GeneralError(ExpToken->FLine, ExpToken->FColumn,
               "Expression too deep (more than " + std::to_string(kMaxExpTreeDepth) +
                   " levels)");
}

void TExpressionVerifier::ExpectedExpressionError(TExpToken* ExpToken,
                                                  const std::string& ExpectedExpression) {
  GeneralError(ExpToken->FLine, ExpToken->FColumn,
               "Expected " + ExpectedExpression + " but instead found " + ExpToken->FTokenLiteral);
}

void TExpressionVerifier::ExpectedTokenTypesError(TExpToken* ExpToken,
                                                  TExpTokenTypeSet ExpectedTokenTypes) {
  GeneralError(ExpToken->FLine, ExpToken->FColumn,
               "Expected " + DescribeTokenTypes(ExpectedTokenTypes) + " but instead found " +
                   ExpToken->FTokenLiteral);
}

// ---- checks -------------------------------------------------------------------------

void TExpressionVerifier::CheckTypes(TExpToken* ExpToken, const TDataTypeSet& ValidDataTypes,
                                     const TSubTypeSet& ValidSubTypes, bool AllowUnknownTypes) {
  // An untyped token passes only where the caller allows it. Otherwise data type and subtype must
  // both be in their sets, so a blob of the wrong subtype fails even though its data type fits.
  if (AllowUnknownTypes && ExpToken->FDataType == dtUnknown) return;
  if (ValidDataTypes.Contains(ExpToken->FDataType) && ValidSubTypes.Contains(ExpToken->FSubType))
    return;
  ExpectedTypesError(ExpToken, ValidDataTypes, ValidSubTypes);
}

void TExpressionVerifier::CheckBlobTypes(TExpToken* T, bool A) { CheckTypes(T, BlobSet(), A); }
void TExpressionVerifier::CheckStringNumericDateTimeTypes(TExpToken* T, bool A) {
  CheckTypes(T, StringNumericDateTimeSet(), A);
}
void TExpressionVerifier::CheckBooleanTypes(TExpToken* T, bool A) {
  CheckTypes(T, BooleanLikeSet(), A);
}
void TExpressionVerifier::CheckNumericTypes(TExpToken* T, bool A) { CheckTypes(T, NumericSet(), A); }
void TExpressionVerifier::CheckNumericDateTimeTypes(TExpToken* T, bool A) {
  CheckTypes(T, NumericDateTimeSet(), A);
}
void TExpressionVerifier::CheckIntegerTypes(TExpToken* T, bool A) { CheckTypes(T, IntegerSet(), A); }
void TExpressionVerifier::CheckDateTimeTypes(TExpToken* T, bool A) {
  CheckTypes(T, DateTimeSet(), A);
}
void TExpressionVerifier::CheckStringTypes(TExpToken* T, bool A) {
  // A string is held to StringSet and anything else must be a memo, so numbers and other blobs are
  // refused.
  CheckTypes(T, T->FDataType == dtString ? StringSet() : MemoSet(), A);
}

void TExpressionVerifier::CheckUnaryTypes(TExpOperator Operator, TExpToken* LeftExpToken,
                                          bool AllowUnknownTypes) {
  // With the boolean transformation on, the operand of NOT has already been rewritten: NOT Active
  // arrives here as NOT (Active = TRUE). Operators other than NOT, minus and plus pass unchecked.
  if (Operator == eoNOT) CheckTypes(LeftExpToken, BooleanSet(), AllowUnknownTypes);
  else if (Operator == eoMINUS || Operator == eoPLUS)
    CheckTypes(LeftExpToken, NumericSet(), AllowUnknownTypes);
}

void TExpressionVerifier::CheckBinaryTypes(TExpOperator Operator, TExpToken* L, TExpToken* R,
                                           bool Allow) {
  // In these sets the first list holds data type codes and the second subtype codes, and an
  // operand needs a match in both. kOrderLeft and kAddLeft judge the left operand; the other four
  // serve as the right operand's set for one kind of left type.
  static const TTypeClass kOrderLeft{TCodeSet{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18},
                                     TCodeSet{0, 21, 22, 29, 31, 50}};
  static const TTypeClass kAddLeft{TCodeSet{1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 18},
                                   TCodeSet{0, 21, 22, 29, 31, 50}};
  static const TTypeClass kAddToInteger{TCodeSet{2, 5, 6, 7, 8, 10, 11, 12, 18},
                                        TCodeSet{0, 21, 29}};
  static const TTypeClass kSubFromDate{TCodeSet{2, 5, 6, 12, 18}, TCodeSet{0, 29}};
  static const TTypeClass kSubFromTime{TCodeSet{5, 6, 10, 12, 18}, TCodeSet{0, 29}};
  static const TTypeClass kSubFromStamp{TCodeSet{2, 5, 6, 10, 11, 12, 18}, TCodeSet{0, 29}};
  const std::uint8_t LT = L->FDataType;
  // Stays null when the left type selects no rule, as with an allowed untyped NULL on the left,
  // and the right operand then goes unchecked.
  const TTypeClass* Right = nullptr;
  switch (Operator) {
    case eoEQ:
    case eoNE:
      CheckTypes(L, AnySet(), Allow);
      switch (LT) {
        case dtString: Right = &StringRule(R); break;
        case dtDate: case dtTimeStamp: Right = &DateOrTimestampSet(); break;
        case dtBlob: Right = IsMemo(L) ? &StringRule(R) : &EmptySet(); break;
        case dtBoolean: Right = &BooleanLikeSet(); break;
        case dtSmallInt: case dtInteger: case dtWord: case dtLargeInt:
          Right = &NumericOrBooleanSet();
          break;
        case dtFloat: case dtBCD: Right = &NumericSet(); break;
        case dtBytes: case dtVarBytes: Right = &BytesSet(); break;
        case dtTime: Right = &TimeSet(); break;
        default: break;
      }
      break;
    case eoGT: case eoLT: case eoGE: case eoLE:
      CheckTypes(L, kOrderLeft, Allow);
      if (LT == dtString || IsMemo(L)) Right = &StringRule(R);
      else if (LT == dtBlob) Right = &EmptySet();
      else if (LT == dtDate || LT == dtTimeStamp) Right = &DateOrTimestampSet();
      else if (IsNumericDataType(LT)) Right = &NumericSet();
      else if (LT == dtTime) Right = &TimeSet();
      break;
    case eoAND:
    case eoOR:
      CheckTypes(L, BooleanSet(), Allow);
      if (LT == dtBoolean) Right = &BooleanSet();
      break;
    case eoADD:
      CheckTypes(L, kAddLeft, Allow);
      if (LT == dtString || IsMemo(L)) Right = &StringRule(R);
      else if (LT == dtBlob) Right = &EmptySet();
      else if (LT == dtDate || LT == dtTime || LT == dtTimeStamp) Right = &IntegerSet();
      else if (IsIntegerDataType(LT)) Right = &kAddToInteger;
      else if (LT == dtFloat || LT == dtBCD) Right = &NumericSet();
      break;
    // VerifyBinary has already converted a text constant beside a date, so Day - '2020-01-01' is
    // judged here as a date minus a date. Adding is stricter: after a date, eoADD takes the
    // integer set, which fits Day + 1.
    case eoSUB:
      CheckTypes(L, NumericDateTimeSet(), Allow);
      if (IsNumericDataType(LT)) Right = &NumericSet();
      else if (LT == dtDate) Right = &kSubFromDate;
      else if (LT == dtTime) Right = &kSubFromTime;
      else if (LT == dtTimeStamp) Right = &kSubFromStamp;
      break;
    case eoMUL:
    case eoDIV:
      CheckTypes(L, NumericSet(), Allow);
      if (IsNumericDataType(LT)) Right = &NumericSet();
      break;
    case eoMOD:
      CheckTypes(L, IntegerSet(), Allow);
      if (IsIntegerDataType(LT)) Right = &IntegerSet();
      break;
    default:
      break;
  }
  if (Right) CheckTypes(R, *Right, Allow);
}

// Judges values that may stand in for each other, such as neighbours in COALESCE, or a custom
// function's parameter and its argument. It differs from the eoEQ rule for blobs that are not
// memos: they are matched with BlobSet here, but with EmptySet in a comparison.
void TExpressionVerifier::CheckArgumentTypes(TExpToken* L, TExpToken* R, bool Allow) {
  CheckTypes(L, AnySet(), Allow);
  const TTypeClass* Right = nullptr;
  switch (L->FDataType) {
    case dtString: Right = &StringRule(R); break;
    case dtDate: case dtTimeStamp: Right = &DateOrTimestampSet(); break;
    case dtBlob:
      if (IsMemo(L)) Right = R->FDataType == dtString ? &StringSet() : &MemoSet();
      else Right = &BlobSet();
      break;
    case dtBoolean: Right = &BooleanLikeSet(); break;
    case dtSmallInt: case dtInteger: case dtWord: case dtLargeInt:
      Right = &NumericOrBooleanSet();
      break;
    case dtFloat: case dtBCD: Right = &NumericSet(); break;
    case dtBytes: case dtVarBytes: Right = &BytesSet(); break;
    case dtTime: Right = &TimeSet(); break;
    default: break;
  }
  if (Right) CheckTypes(R, *Right, Allow);
}

void TExpressionVerifier::CheckCastTypes(TExpToken* Source, TExpToken* Dest, bool Allow) {
  static const TTypeClass kToDate{TCodeSet{1, 2, 9, 11, 15}, TCodeSet{0, 31}};
  static const TTypeClass kToNumber{TCodeSet{1, 4, 5, 6, 7, 8, 9, 12, 15, 18},
                                    TCodeSet{0, 21, 29, 31}};
  static const TTypeClass kToTime{TCodeSet{1, 9, 10, 11, 15}, TCodeSet{0, 31}};
  static const TTypeClass kToStamp{TCodeSet{1, 2, 9, 10, 11, 15}, TCodeSet{0, 31}};
  // A WIDECHAR target is a valid CAST target although wide strings are in
  // no operand set.
  const TSubTypeSet DestSubTypes =
      Dest->FDataType == dtString ? AnySet().SubTypes.With(stWideChar) : AnySet().SubTypes;
  // Dest is the CAST call itself, whose FDataType already holds the target type. The target is
  // checked first because it selects the set for the source; string, blob and bytes targets put no
  // limit on the source.
  CheckTypes(Dest, AnySet().DataTypes, DestSubTypes, Allow);
  switch (Dest->FDataType) {
    case dtDate: CheckTypes(Source, kToDate, Allow); break;
    case dtBoolean: case dtSmallInt: case dtInteger: case dtFloat: case dtBCD: case dtWord:
    case dtLargeInt:
      CheckTypes(Source, kToNumber, Allow);
      break;
    case dtTime: CheckTypes(Source, kToTime, Allow); break;
    case dtTimeStamp: CheckTypes(Source, kToStamp, Allow); break;
    default: break;
  }
}

void TExpressionVerifier::CheckFieldTokenType(TExpToken* T) {
  if (T->FTokenType != etFIELD) ExpectedTokenTypesError(T, {etFIELD});
}

void TExpressionVerifier::CheckConstantTokenType(TExpToken* T) {
  if (T->FTokenType != etCONST) ExpectedTokenTypesError(T, {etCONST});
}

void TExpressionVerifier::CheckFieldConstantTokenType(TExpToken* T) {
  if (T->FTokenType != etFIELD && T->FTokenType != etCONST)
    ExpectedTokenTypesError(T, {etFIELD, etCONST});
}

// ---- literals and data type tokens ---------------------------------------------------

void TExpressionVerifier::VerifyDateTimeLiteral(TExpToken* LeftToken, TExpToken* RightToken) {
  // Acts only when the left side is a date, time or timestamp and the right side a text constant.
  // Callers therefore call it twice with the operands swapped, and whichever side holds the text
  // is converted. The second call then finds no text left and changes nothing.
  const std::uint8_t LT = LeftToken->FDataType;
  if (LT != dtDate && LT != dtTime && LT != dtTimeStamp) return;
  if (RightToken->FTokenType != etCONST || RightToken->FDataType != dtString) return;
  // A text that cannot be read as the left side's type is an error and is not compared as text.
  if (!ConvertTextConstant(RightToken, ValueText(RightToken), LT))
    ExpectedTypesError(RightToken, DateTimeSet().DataTypes, DateTimeSet().SubTypes);
  // The constant takes over the other side's size and decimals, so both operands describe their
  // values alike.
  RightToken->SetDataSize(LeftToken->FDataSize);
  RightToken->FDataDecimals = LeftToken->FDataDecimals;
}

void TExpressionVerifier::VerifyConstantList(TExpToken* T, std::int32_t Index, TExpToken* Value) {
  TExpToken* List = T->GetArgumentExpToken(Index);
  if (!ConstantListWellFormed(*List)) ExpectedExpressionError(List, "expression");
  const std::uint8_t VT = Value->FDataType;
  // Only texts facing a date or time make a new list necessary; other lists go straight to the
  // type check at the end.
  if ((VT == dtDate || VT == dtTime || VT == dtTimeStamp) && List->FDataType == dtString) {
    // Texts compared with a date or time are read as such, each as the
    // literal it is.
    TConstantListBuilder Converted;
    TConstantListReader Reader(*List);
    TExpToken Item;
    Item.FLine = List->FLine;
    Item.FColumn = List->FColumn;
    Item.FSourceObject = List->FSourceObject;
    // Each text is converted on its own, so a bad one is reported with its own literal at the
    // list's position. The old list stays in T during the loop, so an error part way leaves the
    // tree whole for its owner to free.
    while (Reader.Next(Item)) {
      Item.FTokenLiteral = Reader.Literal();
      VerifyDateTimeLiteral(Value, &Item);
      Converted.Add(Item);
    }
    TExpToken* Replacement = Converted.Take();
    Replacement->FUpperExpToken = T;
    // The new list enters the tree before the old one is freed, so T at no time points at a freed
    // token.
    T->SetArgumentExpToken(Index, Replacement);
    FreeExpTokens(List);
    List = Replacement;
  }
  TExpToken Item;
  Item.FTokenLiteral = List->FTokenLiteral;
  Item.FLine = List->FLine;
  Item.FColumn = List->FColumn;
  // The items of one list share a type, so the first stands for all of them in the check. It also
  // serves as the left side for VerifyDateTimeLiteral, which converts a text constant on the
  // value's side when the list holds dates or times.
  TConstantListReader(*List).Next(Item);
  VerifyDateTimeLiteral(&Item, Value);
  CheckBinaryTypes(eoEQ, Value, &Item, FAllowUnknownTypes);
}

void TExpressionVerifier::ConvertExtractArgument(TExpToken* Arg) {
  const std::string Text = ValueText(Arg);
  // The first type that can read the text wins, in the order date, time, timestamp. A text
  // accepted as a date is not tried as a timestamp, so a changed order could change the resulting
  // type.
  if (ConvertTextConstant(Arg, Text, dtDate) || ConvertTextConstant(Arg, Text, dtTime) ||
      ConvertTextConstant(Arg, Text, dtTimeStamp))
    return;
  ExpectedTypesError(Arg, DateTimeSet().DataTypes, DateTimeSet().SubTypes);
}

std::int64_t TExpressionVerifier::SizeArgumentValue(TExpToken* Arg) {
  // Passes false, so an untyped NULL is refused as a length or scale even when the walk allows
  // unknown types.
  CheckIntegerTypes(Arg, false);
  return IntegerValue(Arg);
}

void TExpressionVerifier::LengthError(TExpToken* T) {
  GeneralError(T, "Length argument must be greater than 0 and less than or equal to " +
                      std::to_string(kMaxLengthArgument));
}

void TExpressionVerifier::VerifyDataTypeToken(TExpToken* T) {
  // The arguments are told apart by position: the value, the size and the scale. Each may be
  // absent, and the cases below fall back accordingly.
  TExpToken* Value = T->GetArgumentExpToken(0);
  TExpToken* Size = T->GetArgumentExpToken(1);
  TExpToken* Scale = T->GetArgumentExpToken(2);
  switch (T->FDataType) {
    case dtString:
      if (T->FSubType == stGUID) {
        T->SetDataSize(39);
      } else if (Size) {
        const std::int64_t N = SizeArgumentValue(Size);
        // Wide text of 20 characters is sized 41 and plain text 21. The limit applies to 2 * N for
        // wide text, so 256 characters is the longest accepted there, against 512 for plain text.
        if (T->FSubType == stWideChar) {
          // Two bytes a character and the terminator, as a wide field.
          if (N < 1 || 2 * N > kMaxLengthArgument) LengthError(T);
          T->SetDataSize(static_cast<std::int32_t>(2 * N + 1));
        } else {
          if (N < 1 || N > kMaxLengthArgument) LengthError(T);
          T->SetDataSize(static_cast<std::int32_t>(N + 1));
        }
      } else {
        // Without a length the target takes the value's own size, or 10 when there is no value
        // argument.
        T->SetDataSize(Value ? Value->FDataSize : 10);
      }
      break;
    case dtDate:
    case dtTime:
      T->SetDataSize(4);
      break;
    case dtBlob:
      if (Value) T->SetDataSize(Value->FDataSize);
      break;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      T->SetDataSize(2);
      break;
    case dtInteger:
      T->SetDataSize(4);
      break;
    case dtFloat:
    case dtTimeStamp:
    case dtLargeInt:
      // Size and scale do not change the 8 bytes; they are read only for the integer check that
      // SizeArgumentValue makes.
      if (Size) SizeArgumentValue(Size);
      if (Scale) SizeArgumentValue(Scale);
      T->SetDataSize(8);
      break;
    case dtBCD:
      T->SetDataSize(34);
      if (Size) SizeArgumentValue(Size);
      // The scale counts only when both arguments are present and must lie from 0 to 4. Otherwise
      // FDataDecimals keeps what the token already had.
      if (Size && Scale) {
        const std::int64_t D = SizeArgumentValue(Scale);
        if (D < 0 || D > kMaxScale)
          GeneralError(Scale,
                       "Scale argument must be an integer less than or equal to 4 but greater "
                       "than or equal to 0");
        T->FDataDecimals = static_cast<std::uint8_t>(D);
      }
      break;
    case dtBytes:
    case dtVarBytes: {
      const std::int64_t N = Size ? SizeArgumentValue(Size) : Value ? Value->FDataSize : 10;
      // Bytes carry no terminator, so a length of 16 gives size 16 where plain text would get 17.
      // The limit also applies to a size taken over from the value.
      if (N < 1 || N > kMaxLengthArgument) LengthError(T);
      T->SetDataSize(static_cast<std::int32_t>(N));
      break;
    }
    default:
      break;
  }
}

// ---- boolean transformation and unification -------------------------------------------

void TExpressionVerifier::TransformBooleanToken(TExpToken* T) {
  // Decides by T's data type, so callers must have set that type before they call. Types other
  // than booleans and integers return unchanged, and a float operand of AND is left for
  // CheckBinaryTypes to judge.
  if (!FTransformBooleans) return;
  switch (T->FDataType) {
    case dtBoolean: case dtSmallInt: case dtInteger: case dtWord: case dtLargeInt: break;
    default: return;
  }
  // A logical position is the root or an operand of NOT, AND or OR. Elsewhere the value is used as
  // it stands: Qty in Qty > 5 has a comparison as parent and is not rewritten.
  const TExpToken* Parent = T->FUpperExpToken;
  if (Parent && Parent->FTokenOperator != eoNOT && Parent->FTokenOperator != eoAND &&
      Parent->FTokenOperator != eoOR)
    return;
  // T and everything below it move one level down, below the new
  // comparison: T's subtree then reaches FDepth + its own depth.
  if (FDepth + ExpTreeDepth(T) > kMaxExpTreeDepth) TreeTooDeepError(T);
  // A lone field at level 512 would reach 512 + 1 = 513 and has been refused by now, while T was
  // still unchanged. From here Left becomes the old T, with position, parameter and function
  // definition set by hand after Copy.
  auto Left = std::make_unique<TExpToken>();
  Left->Copy(*T);
  Left->FLine = T->FLine;
  Left->FColumn = T->FColumn;
  Left->FParamExpToken = T->FParamExpToken;
  Left->FFunctionDefinition = T->FFunctionDefinition;
  Left->FUpperExpToken = T;
  auto True = std::make_unique<TExpToken>();
  True->FTokenLiteral = "TRUE";
  True->FTokenType = etCONST;
  True->FDataType = dtBoolean;
  True->SetDataSize(2);
  True->FValue[0] = 1;
  True->FLine = T->FLine;
  True->FColumn = T->FColumn;
  True->FUpperExpToken = T;
  // The children now belong to the copy; nothing below can fail.
  for (TExpToken* A : Left->FArgumentExpTokens)
    if (A) A->FUpperExpToken = Left.get();
  if (Left->FLeftExpToken) Left->FLeftExpToken->FUpperExpToken = Left.get();
  if (Left->FRightExpToken) Left->FRightExpToken->FUpperExpToken = Left.get();
  // T keeps its address and its place under its parent, so pointers to it stay valid but now
  // denote the comparison: Active becomes Active = TRUE. Its arguments, parameter and function
  // definition are cleared because they go on in Left.
  T->FTokenLiteral = "=";
  T->FTokenType = etBINARY;
  T->FTokenOperator = eoEQ;
  T->FArgumentExpTokens.clear();
  T->FParamExpToken = nullptr;
  T->FFunctionDefinition = nullptr;
  T->FIsNull = false;
  T->FDataType = dtBoolean;
  T->FSubType = stNone;
  T->FDataDecimals = 0;
  T->SetDataSize(2);
  T->FLeftExpToken = Left.release();
  T->FRightExpToken = True.release();
}

void TExpressionVerifier::UnifyArgumentTypes(const std::string& Name, std::int32_t FirstIndex,
                                             std::int32_t EndIndex, TExpToken* T) {
  // FirstIndex is included and EndIndex is not. IF passes 1 and 3 to skip its condition, NULLIF
  // passes 0 and 2 to leave out its work slot.
  TExpToken* First = T->GetArgumentExpToken(FirstIndex);
  if (!First) ExpectedExpressionError(T, "expression");
  // An absent argument counts like a NULL here. If nothing but NULLs were given, there would be no
  // value to take a result type from.
  bool AnyValue = false;
  for (std::int32_t I = FirstIndex; I < EndIndex; ++I) {
    TExpToken* A = T->GetArgumentExpToken(I);
    if (A && !A->FIsNull) AnyValue = true;
  }
  if (!AnyValue)
    GeneralError(First, "At least one of the " + Name +
                            " expression arguments must be a non-NULL value");
  // Neighbours are compared in pairs, with the date conversion run both ways because the text may
  // stand before the date. Unknown types are allowed here whatever the walk's own setting, so a
  // NULL may stand among the values.
  for (std::int32_t I = FirstIndex; I + 1 < EndIndex; ++I) {
    TExpToken* Earlier = T->GetArgumentExpToken(I);
    TExpToken* Later = T->GetArgumentExpToken(I + 1);
    if (!Earlier || !Later) continue;
    VerifyDateTimeLiteral(Earlier, Later);
    VerifyDateTimeLiteral(Later, Earlier);
    CheckArgumentTypes(Earlier, Later, true);
  }
  // The result starts as the first argument's type and moves to an argument with a larger size or
  // more decimals. In IF(Active THEN Qty ELSE Price) the 4-byte integer gives way to the 8-byte
  // float; on equal figures the earlier argument stays.
  SetResultFrom(T, First);
  for (std::int32_t I = FirstIndex; I < EndIndex; ++I) {
    TExpToken* A = T->GetArgumentExpToken(I);
    if (A && (A->FDataSize > T->FDataSize || A->FDataDecimals > T->FDataDecimals))
      SetResultFrom(T, A);
  }
  // Must stay the last step: T may become a comparison with TRUE here, and a type or argument set
  // on it afterwards would change the comparison and not the call.
  TransformBooleanToken(T);
}

// ---- the walk ---------------------------------------------------------------------------

TExpToken* TExpressionVerifier::VerifyArg(TExpToken* T, std::int32_t Index) {
  TExpToken* A = T->GetArgumentExpToken(Index);
  if (!A) ExpectedExpressionError(T, "expression");
  VerifyExpToken(A, T);
  // The pointer is still right after the walk, because a rewritten argument keeps its address; its
  // type and operator may be new.
  return A;
}

// An absent argument is returned as null and is no error, so callers test the result before using
// it.
TExpToken* TExpressionVerifier::VerifyOptionalArg(TExpToken* T, std::int32_t Index) {
  TExpToken* A = T->GetArgumentExpToken(Index);
  if (A) VerifyExpToken(A, T);
  return A;
}

void TExpressionVerifier::VerifyExpToken(TExpToken* T, TExpToken* UpperExpToken) {
  // The level of T (the root is 1), kept for the boolean transformation.
  struct TLevel {
    // The destructor lowers the depth on each way out, exceptions included, so the next sibling
    // starts from the same level.
    std::int32_t& Depth;
    explicit TLevel(std::int32_t& D) : Depth(D) { ++Depth; }
    ~TLevel() { --Depth; }
  } Level(FDepth);
  // Tested before the operands are visited, so a chain of 100,000 tokens is refused at level 513
  // and the recursion goes no deeper. The parent link set next is what TransformBooleanToken reads
  // to recognise a logical position.
  if (FDepth > kMaxExpTreeDepth) TreeTooDeepError(T);
  T->FUpperExpToken = UpperExpToken;
  switch (T->FTokenType) {
    case etUNARY: VerifyUnary(T); break;
    case etBINARY: VerifyBinary(T); break;
    case etEXTBINARY: VerifyExtBinary(T); break;
    case etFIELD: VerifyField(T); break;
    // A constant already has its type, but one in a logical position still needs rewriting: a
    // filter of just 1 becomes 1 = TRUE.
    case etCONST: TransformBooleanToken(T); break;
    case etFUNC: VerifyFunction(T); break;
    default: break;  // etCOMPARE, etTUPLE, etNULL
  }
}

void TExpressionVerifier::VerifyUnary(TExpToken* T) {
  TExpToken* X = T->FLeftExpToken;
  if (!X) ExpectedExpressionError(T, "expression");
  VerifyExpToken(X, T);
  CheckUnaryTypes(T->FTokenOperator, X, FAllowUnknownTypes);
  // NOT forces the boolean type, since an allowed operand may be untyped, but keeps the operand's
  // size and decimals. Other operators take over the operand's type whole.
  if (T->FTokenOperator == eoNOT) SetResult(T, dtBoolean, stNone, X->FDataSize, X->FDataDecimals);
  else SetResultFrom(T, X);
}

void TExpressionVerifier::VerifyBinary(TExpToken* T) {
  TExpToken* L = T->FLeftExpToken;
  TExpToken* R = T->FRightExpToken;
  if (!L || !R) ExpectedExpressionError(T, "expression");
  VerifyExpToken(L, T);
  VerifyExpToken(R, T);
  // Either operand may have been rewritten in place: read them again.
  L = T->FLeftExpToken;
  R = T->FRightExpToken;
  // Must come before the type check and the result type, or Day >= '2020-01-01' would be judged as
  // a date against a string.
  VerifyDateTimeLiteral(L, R);
  VerifyDateTimeLiteral(R, L);
  const TExpOperator Op = T->FTokenOperator;
  CheckBinaryTypes(Op, L, R, FAllowUnknownTypes);
  const std::uint8_t Type = GetBinaryResultType(Op, L->FDataType, R->FDataType);
  const std::uint8_t SubType =
      GetBinaryResultSubType(Op, L->FDataType, L->FSubType, R->FDataType, R->FSubType);
  T->FDataType = Type;
  T->FSubType = SubType;
  if (Op == eoADD && IsStringOrBlob(L) && IsStringOrBlob(R)) {
    // Both sizes count a terminator and the joined text needs one: 'abc' (4) plus 'de' (3) gives
    // 6. The return matters, because ResultSizeOf would put the larger operand's size in its
    // place.
    T->SetDataSize(L->FDataSize + R->FDataSize - 1);
    T->FDataDecimals = 0;
    return;
  }
  const std::int32_t Size = ResultSizeOf(Type, L->FDataSize, R->FDataSize);
  if (Size >= 0) T->SetDataSize(Size);
  // Only a BCD result carries decimals, the larger count of the two: operands with 2 and 0
  // decimals give 2.
  T->FDataDecimals = Type == dtBCD ? std::max(L->FDataDecimals, R->FDataDecimals) : 0;
}

void TExpressionVerifier::VerifyExtBinary(TExpToken* T) {
  switch (T->FTokenOperator) {
    case eoLIKE:
    case eoNOTLIKE: {
      TExpToken* Value = VerifyArg(T, 0);
      TExpToken* Pattern = VerifyArg(T, 1);
      TExpToken* Escape = VerifyOptionalArg(T, 2);
      CheckStringTypes(Value, FAllowUnknownTypes);
      CheckStringTypes(Pattern, FAllowUnknownTypes);
      if (Escape) CheckStringTypes(Escape, FAllowUnknownTypes);
      break;
    }
    case eoIN:
    case eoNOTIN:
    case eoBETWEEN:
    case eoNOTBETWEEN:
    case eoSUBIN:
    case eoNOTSUBIN: {
      VerifyArg(T, 0);
      const std::int32_t Count = T->ArgumentCount();
      // A sub-select form needs the value and at least one operand after it.
      if ((T->FTokenOperator == eoSUBIN || T->FTokenOperator == eoNOTSUBIN) && Count < 2)
        ExpectedExpressionError(T, "expression");
      for (std::int32_t I = 1; I < Count; ++I) {
        TExpToken* Operand = VerifyArg(T, I);
        // Each operand is checked against the value as an equality, the bounds of BETWEEN
        // included. The value can change on the way: in '2020-01-02' IN (Day) the text becomes a
        // date, and later operands are then compared with a date.
        TExpToken* Value = T->GetArgumentExpToken(0);
        if (IsConstantList(Operand)) {
          VerifyConstantList(T, I, Value);
          continue;
        }
        VerifyDateTimeLiteral(Value, Operand);
        VerifyDateTimeLiteral(Operand, Value);
        CheckBinaryTypes(eoEQ, Value, Operand, FAllowUnknownTypes);
      }
      break;
    }
    default:
      break;
  }
  SetResult(T, dtBoolean, stNone, 2, 0);
}

void TExpressionVerifier::VerifyField(TExpToken* T) {
  if (T->FFieldName == "*" || !FFieldCallback) return;
  // The callback must fill in the field's type, subtype, size and decimals; false means it does
  // not know the field. The transformation has to follow it, since it decides by the data type
  // just written.
  if (!FFieldCallback(FFieldClientData, T)) ExpectedTokenTypesError(T, {etFIELD});
  TransformBooleanToken(T);
}

void TExpressionVerifier::VerifyCustomFunction(TExpToken* T) {
  const TFunctionDefinition* Definition =
      GetDataEngine().GetFunctionDefinitionByName(T->FTokenLiteral);
  if (!Definition) return;
  // The smaller of the declared count and the array's length keeps the index into ParamDefinitions
  // in bounds. Arguments past it are still verified but matched with no parameter type.
  const std::int32_t Declared =
      std::min<std::int32_t>(Definition->ParamCount, std::size(Definition->ParamDefinitions));
  for (std::int32_t I = 0; I < T->ArgumentCount(); ++I) {
    TExpToken* Arg = VerifyArg(T, I);
    if (I >= Declared) continue;
    // A temporary token plays the declared parameter, so that CheckArgumentTypes can take it as
    // the left operand. It carries the argument's literal and position so that an error about it
    // still points into the expression's text.
    TExpToken Work;
    Work.FTokenLiteral = Arg->FTokenLiteral;
    Work.FDataType = Definition->ParamDefinitions[I][0];
    Work.FSubType = Definition->ParamDefinitions[I][1];
    Work.FLine = Arg->FLine;
    Work.FColumn = Arg->FColumn;
    CheckArgumentTypes(&Work, Arg, FAllowUnknownTypes);
  }
  TransformBooleanToken(T);
}

// The cases verify arguments first, because fields have no type until then, next check them, and
// write the result type after that. Where a case ends in UnifyArgumentTypes or
// TransformBooleanToken, T may come out as a comparison, so nothing may be set on it afterwards.
void TExpressionVerifier::VerifyFunction(TExpToken* T) {
  const bool Allow = FAllowUnknownTypes;
  const TExpOperator Op = T->FTokenOperator;
  switch (Op) {
    case eoSUM:
    case eoRUNSUM:
    case eoAVG: {
      TExpToken* A = VerifyArg(T, 0);
      CheckTypes(A, Op == eoAVG ? NumericDateTimeSet() : NumericSet(), Allow);
      // Integer results are one step wider than their items: two 16-bit values of 30000 add up to
      // 60000, which needs the 32-bit type. Large integers, floats and BCD keep their type, and an
      // untyped argument gives a float.
      if (A->FDataType == dtSmallInt || A->FDataType == dtWord) SetResult(T, dtInteger, 0, 4, 0);
      else if (A->FDataType == dtInteger) SetResult(T, dtLargeInt, 0, 8, 0);
      else if (A->FDataType != dtUnknown) SetResultFrom(T, A);
      else SetResult(T, dtFloat, 0, 8, 0);
      break;
    }
    case eoCOUNT:
      VerifyArg(T, 0);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    case eoMIN:
    case eoMAX: {
      TExpToken* A = VerifyArg(T, 0);
      CheckStringNumericDateTimeTypes(A, Allow);
      if (A->FDataType == dtUnknown) {
        SetResult(T, dtFloat, 0, 8, 0);
      } else {
        SetResultFrom(T, A);
        // The result is a computed value, so it does not take over the column's autoincrement
        // subtype.
        if (T->FSubType == stAutoInc) T->FSubType = stNone;
      }
      break;
    }
    case eoSTDDEV:
      CheckNumericTypes(VerifyArg(T, 0), Allow);
      SetResult(T, dtFloat, 0, 8, 0);
      break;
    case eoLIST: {
      TExpToken* A = VerifyArg(T, 0);
      TExpToken* Separator = VerifyOptionalArg(T, 1);
      CheckStringTypes(A, Allow);
      if (Separator) CheckStringTypes(Separator, Allow);
      T->FDataType = dtBlob;
      T->FSubType = stMemo;
      break;
    }
    case eoUPPER:
    case eoLOWER:
    case eoSUBSTRING:
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT:
    case eoREPLACE:
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH: {
      // The text argument and the arguments around it.
      TExpToken* Text = nullptr;
      // The position of the text differs: argument 2 for REPLACE, argument 1 for the TRIM forms,
      // which take their characters first, and argument 0 for the rest. The result type and size
      // below come from this token, so a wrong index would size the result by the wrong argument.
      if (Op == eoUPPER || Op == eoLOWER) {
        Text = VerifyArg(T, 0);
        CheckStringTypes(Text, Allow);
      } else if (Op == eoSUBSTRING) {
        Text = VerifyArg(T, 0);
        TExpToken* Start = VerifyArg(T, 1);
        TExpToken* Length = VerifyOptionalArg(T, 2);
        CheckStringTypes(Text, Allow);
        CheckIntegerTypes(Start, Allow);
        if (Length) CheckIntegerTypes(Length, Allow);
      } else if (Op == eoREPLACE) {
        TExpToken* A = VerifyArg(T, 0);
        TExpToken* B = VerifyArg(T, 1);
        Text = VerifyArg(T, 2);
        CheckStringTypes(A, Allow);
        CheckStringTypes(B, Allow);
        CheckStringTypes(Text, Allow);
      } else if (Op == eoTRIMLEADING || Op == eoTRIMTRAILING || Op == eoTRIMBOTH) {
        TExpToken* Chars = VerifyArg(T, 0);
        Text = VerifyArg(T, 1);
        CheckStringTypes(Chars, Allow);
        CheckStringTypes(Text, Allow);
      } else {  // LEFT, RIGHT, REPEAT
        Text = VerifyArg(T, 0);
        TExpToken* Count = VerifyArg(T, 1);
        CheckStringTypes(Text, Allow);
        CheckIntegerTypes(Count, Allow);
      }
      if (Text->FDataType == dtBlob) SetResult(T, dtBlob, stMemo, Text->FDataSize, 0);
      else SetResult(T, Text->FDataType, Text->FSubType, Text->FDataSize, 0);
      if (Op == eoREPEAT) {
        const TExpToken* Count = T->GetArgumentExpToken(1);
        // Only a constant count is known at this point. It replaces the size copied from the text
        // above, which has room for one copy only.
        if (Count->FTokenType == etCONST && !Count->FIsNull) {
          // A constant count sizes the value. Past the longest text REPEAT
          // builds, a constant text is refused here; another keeps its own
          // size and the evaluator grows the buffer as the value needs.
          const std::int64_t N = std::max<std::int64_t>(IntegerValue(Count), 0);
          const std::int64_t Length = std::int64_t{Text->FDataSize} - 1;
          // The text 'abc' has size 4 and Length 3, so a count of 5 gives 3 * 5 + 1 = 16, and a
          // negative count, taken as 0, gives 1. Comparing N with Longest / Length keeps a huge
          // count from overflowing the product, and the test for Length 0 comes first to avoid
          // dividing by zero.
          const std::int64_t Longest = LongestRepeatedText();
          if (Length == 0 || (Length > 0 && N <= Longest / Length))
            T->SetDataSize(static_cast<std::int32_t>(Length * N + 1));
          else if (Length > 0 && Text->FTokenType == etCONST)
            GeneralError(T, "The result of REPEAT is too large (more than " +
                                std::to_string(Longest) + " characters)");
        } else if (Count->FTokenType != etCONST && T->FDataType == dtString) {
          // A count known only row by row: room for the longest text a
          // column holds (as a constant count past it gets), not for one
          // copy of the text.
          T->SetDataSize(std::max(T->FDataSize, kLongestColumnTextSize));
        }
      }
      break;
    }
    case eoPOS:
    case eoOCCURS:
      CheckStringTypes(VerifyArg(T, 0), Allow);
      CheckStringTypes(VerifyArg(T, 1), Allow);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    case eoLENGTH:
      CheckStringTypes(VerifyArg(T, 0), Allow);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    case eoCONCAT: {
      TExpToken* A = VerifyArg(T, 0);
      TExpToken* B = VerifyArg(T, 1);
      CheckStringTypes(A, Allow);
      CheckStringTypes(B, Allow);
      // Follows the + operator in VerifyBinary, including the one terminator taken off the summed
      // sizes, so both ways of joining texts get the same type and size.
      SetResult(T, GetBinaryResultType(eoADD, A->FDataType, B->FDataType),
                GetBinaryResultSubType(eoADD, A->FDataType, A->FSubType, B->FDataType,
                                       B->FSubType),
                A->FDataSize + B->FDataSize - 1, 0);
      break;
    }
    case eoCAST: {
      TExpToken* Value = VerifyArg(T, 0);
      // A NULL constant has no source type to judge, so CAST of NULL skips the type checks and
      // goes straight to the sizing of the target.
      if (!(Value->FTokenType == etCONST && Value->FIsNull))
        CheckCastTypes(Value, T, FAllowUnknownTypes);
      VerifyDataTypeToken(T);
      TransformBooleanToken(T);
      break;
    }
    case eoEXTRACTYEAR: case eoEXTRACTMONTH: case eoEXTRACTWEEK: case eoEXTRACTDAY:
    case eoEXTRACTDAYOFWEEK: case eoEXTRACTDAYOFYEAR: case eoEXTRACTHOUR:
    case eoEXTRACTMINUTE: case eoEXTRACTSECOND: case eoEXTRACTMSECOND: {
      TExpToken* A = VerifyArg(T, 0);
      // Converted before the check, because CheckDateTimeTypes takes no strings.
      if (A->FDataType == dtString) ConvertExtractArgument(A);
      CheckDateTimeTypes(A, Allow);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    }
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS:
    case eoMSECSSECS: case eoMSECSMSECS:
      CheckNumericTypes(VerifyArg(T, 0), Allow);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    case eoIF:
    case eoIFNULL: {
      TExpToken* Condition = VerifyArg(T, 0);
      VerifyArg(T, 1);
      VerifyArg(T, 2);
      // The condition has IF as its parent, where TransformBooleanToken rewrites nothing, so it is
      // checked against BooleanLikeSet and not against the BooleanSet that AND and OR use. The
      // first argument of IFNULL may have any type that verifies.
      if (Op == eoIF) CheckBooleanTypes(Condition, Allow);
      UnifyArgumentTypes(Op == eoIF ? "IF" : "IFNULL", 1, 3, T);
      break;
    }
    case eoCOALESCE:
      if (T->ArgumentCount() == 0) ExpectedExpressionError(T, "expression");
      for (std::int32_t I = 0; I < T->ArgumentCount(); ++I) VerifyArg(T, I);
      UnifyArgumentTypes("COALESCE", 0, T->ArgumentCount(), T);
      break;
    case eoNULLIF: {
      VerifyArg(T, 0);
      VerifyArg(T, 1);
      // The evaluator's work slot for the comparison, attached before the
      // unification: its boolean transformation moves the whole call, slot
      // included, under the new comparison.
      TExpToken* Slot = T->GetArgumentExpToken(2);
      if (!Slot) {
        auto New = std::make_unique<TExpToken>();
        // New holds the token until the argument list has taken it, and release then leaves it to
        // T, so it is not lost if storing it throws. When the tree is verified again the existing
        // slot is found and reused.
        T->SetArgumentExpToken(2, New.get());
        Slot = New.release();
      }
      Slot->FUpperExpToken = T;
      Slot->FDataType = dtBoolean;
      Slot->SetDataSize(2);
      UnifyArgumentTypes("NULLIF", 0, 2, T);
      break;
    }
    case eoCASE: {
      VerifyArg(T, 0);
      TExpToken* Results = VerifyArg(T, 1);
      // The branch results were unified when this token was verified, so the CASE takes one type
      // for all its branches.
      SetResultFrom(T, Results);
      break;
    }
    case eoCASEOPTION:
      // As with IF, the parent is no logical operator, so the conditions are not rewritten and are
      // checked against the boolean-like set.
      for (std::int32_t I = 0; I < T->ArgumentCount(); ++I)
        CheckBooleanTypes(VerifyArg(T, I), Allow);
      break;
    case eoCASERESULT:
      if (T->ArgumentCount() == 0) ExpectedExpressionError(T, "expression");
      for (std::int32_t I = 0; I < T->ArgumentCount(); ++I) VerifyArg(T, I);
      UnifyArgumentTypes("CASE..THEN", 0, T->ArgumentCount(), T);
      break;
    case eoABS: {
      TExpToken* A = VerifyArg(T, 0);
      CheckNumericTypes(A, Allow);
      SetResultFrom(T, A);
      break;
    }
    case eoROUND:
    case eoTRUNCATE: {
      TExpToken* A = VerifyArg(T, 0);
      TExpToken* Digits = VerifyOptionalArg(T, 1);
      CheckNumericTypes(A, Allow);
      if (Digits) CheckIntegerTypes(Digits, Allow);
      SetResultFrom(T, A);
      break;
    }
    case eoMOD: {
      TExpToken* A = VerifyArg(T, 0);
      TExpToken* B = VerifyArg(T, 1);
      CheckIntegerTypes(A, Allow);
      CheckIntegerTypes(B, Allow);
      // Uses the operator's own result rule, so both spellings of MOD get the same type. A type
      // outside the integer ones, possible with an untyped operand, keeps the token's present
      // size.
      const std::uint8_t Type = GetBinaryResultType(eoMOD, A->FDataType, B->FDataType);
      const std::int32_t Size = Type == dtSmallInt || Type == dtWord ? 2
                                : Type == dtInteger                  ? 4
                                : Type == dtLargeInt                 ? 8
                                                                     : T->FDataSize;
      SetResult(T, Type,
                GetBinaryResultSubType(eoMOD, A->FDataType, A->FSubType, B->FDataType,
                                       B->FSubType),
                Size, 0);
      break;
    }
    case eoACOS: case eoASIN: case eoATAN: case eoCOS: case eoCOT: case eoDEGREES: case eoEXP:
    case eoLOG: case eoLOG10: case eoRADIANS: case eoSIN: case eoSQRT: case eoTAN:
      CheckNumericTypes(VerifyArg(T, 0), Allow);
      SetResult(T, dtFloat, 0, 8, 0);
      break;
    case eoATAN2:
    case eoPOWER:
      CheckNumericTypes(VerifyArg(T, 0), Allow);
      CheckNumericTypes(VerifyArg(T, 1), Allow);
      SetResult(T, dtFloat, 0, 8, 0);
      break;
    case eoCEILING:
    case eoFLOOR:
      CheckNumericTypes(VerifyArg(T, 0), Allow);
      SetResult(T, dtLargeInt, 0, 8, 0);
      break;
    case eoPI:
      SetResult(T, dtFloat, 0, 8, 0);
      break;
    case eoRAND:
      if (TExpToken* Range = VerifyOptionalArg(T, 0)) CheckIntegerTypes(Range, Allow);
      SetResult(T, dtFloat, 0, 8, 0);
      break;
    case eoSIGN:
      CheckNumericTypes(VerifyArg(T, 0), Allow);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: {
      TExpToken* Words = VerifyArg(T, 0);
      TExpToken* Field = VerifyArg(T, 1);
      CheckStringTypes(Words, Allow);
      CheckStringTypes(Field, Allow);
      // A computed text is refused even when its type fits: the second argument has to be a field
      // token itself.
      CheckFieldTokenType(Field);
      if (Op == eoTEXTSEARCH) {
        // The type must be written first, because TransformBooleanToken decides by it; as a filter
        // of its own the call then becomes a comparison with TRUE.
        SetResult(T, dtBoolean, 0, 2, 0);
        TransformBooleanToken(T);
      } else {
        SetResult(T, dtInteger, 0, 4, 0);
      }
      break;
    }
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: {
      TExpToken* Table = VerifyArg(T, 0);
      CheckStringTypes(Table, Allow);
      CheckConstantTokenType(Table);
      // Called only while the token has no data source, so one that is already attached is kept.
      // The callback receives the same client data as the field callback.
      if (FSourceTableCallback && !T->FDataSource)
        FSourceTableCallback(FFieldClientData, T);
      SetResult(T, dtInteger, 0, 4, 0);
      break;
    }
    case eoCUSTOMFUNC:
      VerifyCustomFunction(T);
      break;
    default:
      // CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_GUID and the
      // sub-select EXISTS forms carry their types from the parser.
      break;
  }
}

}  // namespace tarvel
