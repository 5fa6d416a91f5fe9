/*
 * Builds the constant sets of operand types, puts such sets into words, and works out the data
 * type and sub type of a binary operator's result. The two result functions ask private tables,
 * written as branches on bare type codes, first with the operands as given and then with a swap,
 * and read 0 as no answer. The type codes are listed separately in the sets, the name table, the
 * predicates and the result tables, so a new type must be entered in each of them. The only static
 * data is constant.
 */
#include "engine/expr/VerifierTypes.h"

#include <vector>

#include "engine/base/DataTypes.h"

namespace tarvel {

namespace typesets {

// Each set is a function-local static, built on the first call and shared by reference afterwards,
// so its use does not depend on the initialization order of other source files.
#define TARVEL_TYPE_SET(Name, Types, Subs)   \
  const TTypeClass& Name() {                 \
    static const TTypeClass Set{Types, Subs}; \
    return Set;                              \
  }
// The parentheses of L(...) keep a list's commas inside one macro argument, which bare braces
// would not do. L() gives a set with no codes.
#define L(...) TCodeSet{__VA_ARGS__}

TARVEL_TYPE_SET(AnySet, L(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18),
                L(0, 21, 22, 26, 29, 31, 50))
TARVEL_TYPE_SET(NumericSet, L(5, 6, 7, 8, 12, 18), L(0, 21, 29))
TARVEL_TYPE_SET(IntegerSet, L(5, 6, 12, 18), L(0, 29))
TARVEL_TYPE_SET(BooleanLikeSet, L(4, 5, 6, 12, 18), L(0, 29))
TARVEL_TYPE_SET(NumericOrBooleanSet, L(4, 5, 6, 7, 8, 12, 18), L(0, 21, 29))
TARVEL_TYPE_SET(BooleanSet, L(4), L(0))
TARVEL_TYPE_SET(StringSet, L(1), L(0, 31, 50))
TARVEL_TYPE_SET(StringOrMemoSet, L(1, 3), L(0, 22, 31, 50))
TARVEL_TYPE_SET(MemoSet, L(3), L(22))
TARVEL_TYPE_SET(BlobSet, L(3), L(0, 22, 26))
TARVEL_TYPE_SET(DateOrTimestampSet, L(2, 11), L(0))
TARVEL_TYPE_SET(TimeSet, L(10), L(0))
TARVEL_TYPE_SET(DateTimeSet, L(2, 10, 11), L(0))
TARVEL_TYPE_SET(BytesSet, L(9, 15), L(0))
TARVEL_TYPE_SET(StringNumericDateTimeSet, L(1, 2, 5, 6, 7, 8, 10, 11, 12, 18),
                L(0, 21, 29, 31, 50))
TARVEL_TYPE_SET(NumericDateTimeSet, L(2, 5, 6, 7, 8, 10, 11, 12, 18), L(0, 21, 29))
TARVEL_TYPE_SET(EmptySet, L(), L())

#undef L
#undef TARVEL_TYPE_SET

}  // namespace typesets

bool IsNumericDataType(std::uint8_t Type) {
  // Also decides which operands can carry money in LookUpResultSubType, so this list has to agree
  // with NumericSet and the tables below.
  return Type == dtSmallInt || Type == dtInteger || Type == dtFloat || Type == dtBCD ||
         Type == dtWord || Type == dtLargeInt;
}

bool IsIntegerDataType(std::uint8_t Type) {
  return Type == dtSmallInt || Type == dtInteger || Type == dtWord || Type == dtLargeInt;
}

namespace {

// Joins names with ", ", the last separator becoming ", or " when there are
// two or more.
std::string JoinWithOr(const std::vector<std::string>& Names) {
  std::string S;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    if (I) S += (I + 1 == Names.size()) ? ", or " : ", ";
    S += Names[I];
  }
  return S;
}

}  // namespace

std::string DescribeDataTypes(const TDataTypeSet& DataTypes, const TSubTypeSet& SubTypes) {
  struct TName {
    std::uint8_t Type;
    int SubType;  // -1: any sub type
    const char* Name;
  };
  // Names come out in table order, whatever order a set was written in. Types with several rows,
  // such as dtFloat, can add one name for each sub type present.
  static const TName kNames[] = {
      {dtString, stFixedChar, "FixedChar"}, {dtString, stGUID, "GUID"},
      {dtString, stNone, "String"},         {dtBytes, -1, "Bytes"},
      {dtVarBytes, -1, "VarBytes"},         {dtBoolean, -1, "Boolean"},
      {dtSmallInt, -1, "SmallInt"},         {dtWord, -1, "Word"},
      {dtInteger, stAutoInc, "AutoInc"},    {dtInteger, stNone, "Integer"},
      {dtLargeInt, -1, "LargeInt"},         {dtFloat, stMoney, "Currency"},
      {dtFloat, stNone, "Float"},           {dtBCD, -1, "BCD"},
      {dtDate, -1, "Date"},                 {dtTime, -1, "Time"},
      {dtTimeStamp, -1, "Timestamp"},       {dtBlob, stMemo, "Memo"},
      {dtBlob, stGraphic, "Graphic"},       {dtBlob, stNone, "BLOB"},
  };
  std::vector<std::string> Types;
  for (const TName& N : kNames) {
    if (!DataTypes.Contains(N.Type)) continue;
    // The test for a negative value comes first because -1 cast to uint8_t would look up code 255.
    if (N.SubType >= 0 && !SubTypes.Contains(static_cast<std::uint8_t>(N.SubType))) continue;
    Types.push_back(N.Name);
  }
  // NULL stands outside the joined list: BooleanSet gives "NULL, Boolean expression", and an empty
  // set gives "NULL expression".
  std::string S = "NULL";
  if (!Types.empty()) S += ", " + JoinWithOr(Types);
  return S + " expression";
}

std::string DescribeTokenTypes(TExpTokenTypeSet TokenTypes) {
  static const std::pair<TExpTokenType, const char*> kNames[] = {
      {etUNARY, "unary operator"},
      {etBINARY, "binary operator"},
      {etCOMPARE, "compare operator"},
      {etEXTBINARY, "extended binary operator"},
      {etFIELD, "column name"},
      {etCONST, "constant value"},
      {etFUNC, "function name"},
  };
  std::vector<std::string> Names;
  // Kinds without a row in the table are passed over, so a set holding none of these gives an
  // empty string.
  for (const auto& [Kind, Name] : kNames)
    if (TokenTypes.Contains(Kind)) Names.push_back(Name);
  return JoinWithOr(Names);
}

namespace {

bool In(std::uint8_t T, std::initializer_list<int> Codes) {
  for (int C : Codes)
    if (T == C) return true;
  return false;
}

// The result of two numbers under subtraction and multiplication; 0 when
// the pair is not listed.
std::uint8_t NumericResultType(std::uint8_t L, std::uint8_t R) {
  // The results rank 6, 18, 8, 7, and the higher one wins: 5 with 12 gives 6, 18 with 8 gives 8,
  // and 8 with 7 gives 7.
  if (In(L, {5, 6, 12})) {
    if (In(R, {5, 6, 12})) return 6;
    if (In(R, {7, 8, 18})) return R;
    return 0;
  }
  if (L == 18) {
    if (In(R, {5, 6, 12, 18})) return 18;
    if (In(R, {7, 8})) return R;
    return 0;
  }
  if (L == 7) return In(R, {5, 6, 7, 8, 12, 18}) ? 7 : 0;
  if (L == 8) return In(R, {5, 6, 8, 12, 18}) ? 8 : R == 7 ? 7 : 0;
  return 0;
}

// One direction of the result table; 0 when the pair is not listed.
std::uint8_t LookUpResultType(TExpOperator Op, std::uint8_t L, std::uint8_t R) {
  const auto Numeric = {5, 6, 7, 8, 12, 18};
  switch (Op) {
    case eoADD:
      if (L == 1) return R == 1 ? 1 : R == 3 ? 3 : 0;
      if (L == 2) return In(R, {5, 6, 12, 18}) ? 2 : 0;
      if (L == 3) return In(R, {1, 3}) ? 3 : 0;
      if (In(L, {5, 6, 12})) {
        if (R == 2) return 2;
        if (In(R, {5, 6, 12})) return 6;
        if (In(R, {7, 8, 10, 11, 18})) return R;
        return 0;
      }
      if (L == 18) {
        if (R == 2) return 2;
        if (In(R, {5, 6, 12, 18})) return 18;
        if (In(R, {7, 8, 10, 11})) return R;
        return 0;
      }
      if (L == 7) return In(R, Numeric) ? 7 : 0;
      if (L == 8) return In(R, {5, 6, 8, 12, 18}) ? 8 : R == 7 ? 7 : 0;
      if (L == 10) return In(R, {5, 6, 12, 18}) ? 10 : 0;
      if (L == 11) return In(R, {5, 6, 12, 18}) ? 11 : 0;
      return 0;
    case eoSUB:
      // Taking like from like leaves a difference, not another date or time: 2 - 2 and 10 - 10
      // give 6, and 11 - 11 gives 7. Taking away an integer keeps the left type.
      if (L == 2) return R == 2 ? 6 : In(R, {5, 6, 12, 18}) ? 2 : 0;
      if (L == 10) return In(R, {5, 6, 12, 18}) ? 10 : R == 10 ? 6 : 0;
      if (L == 11) return In(R, {2, 10, 11}) ? 7 : In(R, {5, 6, 12, 18}) ? 11 : 0;
      return NumericResultType(L, R);
    case eoMUL:
      return NumericResultType(L, R);
    case eoDIV:
      // Two integers divide to 7, not to an integer type; a right operand of 8 gives 8.
      if (In(L, {5, 6, 12, 18})) return In(R, {5, 6, 7, 12, 18}) ? 7 : R == 8 ? 8 : 0;
      if (L == 7) return In(R, Numeric) ? 7 : 0;
      if (L == 8) return In(R, {5, 6, 8, 12, 18}) ? 8 : R == 7 ? 7 : 0;
      return 0;
    case eoMOD:
      // Only integer types have a remainder; 7 or 8 on either side gives 0.
      if (In(L, {5, 6, 12})) return In(R, {5, 6, 12}) ? 6 : R == 18 ? 18 : 0;
      if (L == 18) return In(R, {5, 6, 12, 18}) ? 18 : 0;
      return 0;
    default:
      return 0;
  }
}

std::uint8_t LookUpResultSubType(TExpOperator Op, std::uint8_t LT, std::uint8_t LS,
                                 std::uint8_t RT, std::uint8_t RS) {
  // Money on the left needs a numeric right type, while money on the right needs a left operand
  // with no sub type.
  const bool Money = (LS == stNone && RS == stMoney) || (LS == stMoney && IsNumericDataType(RT));
  switch (Op) {
    case eoADD:
      // Comes before the money rule, so a sum with a blob on the left, or a string plus a blob, is
      // a memo whatever the sub types are.
      if ((LT == dtString && RT == dtBlob) || LT == dtBlob) return stMemo;
      return Money ? stMoney : stNone;
    case eoMUL:
      return Money ? stMoney : stNone;
    case eoSUB:
    case eoDIV:
      return (LS == stMoney && IsNumericDataType(RT)) ? stMoney : stNone;
    default:
      return stNone;
  }
}

}  // namespace

std::uint8_t GetBinaryResultType(TExpOperator Operator, std::uint8_t LeftType,
                                 std::uint8_t RightType) {
  switch (Operator) {
    // These operators give a boolean without a look at the operand types, so a result here does
    // not show that the operands fit.
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE: case eoAND: case eoOR:
      return dtBoolean;
    default:
      break;
  }
  if (std::uint8_t T = LookUpResultType(Operator, LeftType, RightType)) return T;
  // Matters only for subtraction, the one table that is not symmetric: 2 with 11 is not listed,
  // but 11 with 2 gives 7.
  return LookUpResultType(Operator, RightType, LeftType);
}

std::uint8_t GetBinaryResultSubType(TExpOperator Operator, std::uint8_t LeftType,
                                    std::uint8_t LeftSubType, std::uint8_t RightType,
                                    std::uint8_t RightSubType) {
  if (std::uint8_t S =
          LookUpResultSubType(Operator, LeftType, LeftSubType, RightType, RightSubType))
    return S;
  // Only the sub types trade places; the data types stay. With a numeric right type, a plain left
  // operand minus a money one gives stNone at first, then stMoney here. This fall-through needs
  // stNone to be 0.
  return LookUpResultSubType(Operator, LeftType, RightSubType, RightType, LeftSubType);
}

}  // namespace tarvel
