#pragma once
// Type sets and type rules of the expression verifier.
//
// TDataTypeSet and TSubTypeSet are 256-bit sets of data type and sub type
// codes. The named sets are the operand classes every check is written in;
// the result rules give the data type and sub type of a binary operator.
// Wide strings (sub type 32) are in no named set, so a wide-string operand
// fails every check that names sub types.

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/expr/ExpToken.h"

namespace tarvel {

class TCodeSet {
 public:
  TCodeSet() = default;
  TCodeSet(std::initializer_list<int> Codes) {
    for (int C : Codes) FBits.set(static_cast<std::size_t>(C & 0xFF));
  }
  bool Contains(std::uint8_t Code) const { return FBits.test(Code); }
  TCodeSet With(std::uint8_t Code) const {
    TCodeSet R = *this;
    R.FBits.set(Code);
    return R;
  }
  bool Empty() const { return FBits.none(); }

 private:
  std::bitset<256> FBits;
};

using TDataTypeSet = TCodeSet;
using TSubTypeSet = TCodeSet;

// A pair of sets an operand must fall in.
struct TTypeClass {
  TDataTypeSet DataTypes;
  TSubTypeSet SubTypes;
};

namespace typesets {
const TTypeClass& AnySet();
const TTypeClass& NumericSet();
const TTypeClass& IntegerSet();
const TTypeClass& BooleanLikeSet();
const TTypeClass& NumericOrBooleanSet();
const TTypeClass& BooleanSet();
const TTypeClass& StringSet();
const TTypeClass& StringOrMemoSet();
const TTypeClass& MemoSet();
const TTypeClass& BlobSet();
const TTypeClass& DateOrTimestampSet();
const TTypeClass& TimeSet();
const TTypeClass& DateTimeSet();
const TTypeClass& BytesSet();
const TTypeClass& StringNumericDateTimeSet();
const TTypeClass& NumericDateTimeSet();
const TTypeClass& EmptySet();
}  // namespace typesets

// Whether Type is one of the numeric types 5, 6, 7, 8, 12, 18.
bool IsNumericDataType(std::uint8_t Type);
// Whether Type is one of the integer types 5, 6, 12, 18.
bool IsIntegerDataType(std::uint8_t Type);

// "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression".
std::string DescribeDataTypes(const TDataTypeSet& DataTypes, const TSubTypeSet& SubTypes);
// "column name, or constant value".
std::string DescribeTokenTypes(TExpTokenTypeSet TokenTypes);

// Result data type of a binary operator: 4 for comparisons, AND and OR;
// else the operator's table for (left, right), then for (right, left);
// 0 when neither gives a type.
std::uint8_t GetBinaryResultType(TExpOperator Operator, std::uint8_t LeftType,
                                 std::uint8_t RightType);
// Result sub type of a binary operator (money and memo results).
std::uint8_t GetBinaryResultSubType(TExpOperator Operator, std::uint8_t LeftType,
                                    std::uint8_t LeftSubType, std::uint8_t RightType,
                                    std::uint8_t RightSubType);

}  // namespace tarvel
