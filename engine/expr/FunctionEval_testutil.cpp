/*
 * Takes tests from an expression text to a computed value. ParseOnly builds the tree,
 * ParseVerified also has it verified against a fixed table of fields, and EvaluateRow computes it
 * over one TRow. Field names are resolved through LookUpField, and values are fetched through
 * RowFieldCallback, which logs each request in the row. The callback goes by the data type that
 * LookUpField stored in the token, so a tree with fields has to be verified before it is
 * evaluated.
 */
#include "engine/expr/FunctionEval_testutil.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel::testing {

namespace {

struct TFieldType {
  std::uint8_t Type, SubType;
  // For strings this counts the terminating zero, so the 20 characters of Name give 21.
  std::int32_t Size;
  std::uint8_t Decimals = 0;
};

const std::map<std::string, TFieldType>& Fields() {
  static const std::map<std::string, TFieldType> F = {
      {"Name", {dtString, 0, 21}},          {"Code", {dtString, 0, 11}},
      {"Fixed", {dtString, stFixedChar, 6}}, {"Notes", {dtBlob, stMemo, 8}},
      {"Qty", {dtInteger, 0, 4}},           {"Small", {dtSmallInt, 0, 2}},
      {"Big", {dtLargeInt, 0, 8}},          {"W", {dtWord, 0, 2}},
      {"Price", {dtFloat, 0, 8}},           {"Amount", {dtBCD, 0, 34, 2}},
      {"OrderDate", {dtDate, 0, 4}},        {"Start", {dtTime, 0, 4}},
      {"Stamp", {dtTimeStamp, 0, 8}},       {"Active", {dtBoolean, 0, 2}},
  };
  return F;
}

bool LookUpField(void*, TExpToken* Token) {
  auto It = Fields().find(Token->FFieldName);
  if (It == Fields().end()) return false;
  Token->FDataType = It->second.Type;
  Token->FSubType = It->second.SubType;
  Token->SetDataSize(It->second.Size);
  Token->FDataDecimals = It->second.Decimals;
  // The number is the position in the map's name order, not in the list above: Active is 1, Amount
  // 2, Big 3. Adding a field renumbers those that sort after it.
  Token->FFieldNumber = static_cast<std::uint16_t>(std::distance(Fields().begin(), It) + 1);
  return true;
}

const TParseOptions kAll{pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                         pmAllowParameters, pmAllowTableQualifier};

}  // namespace

TTree ParseOnly(const std::string& Text) {
  TExpressionParser Parser(nullptr);
  Parser.FErrorContext = "filter expression";
  try {
    Parser.SetExpression(Text, 1, 1);
    // Loads the first token, which ParseExpression1 starts from.
    Parser.NextToken();
    TTree T(Parser.ParseExpression1(kAll));
    // Leftover text fails the test but does not stop it; the tree is still returned.
    EXPECT_EQ(Parser.Token(), 0) << "text left over in " << Text;
    return T;
  } catch (const ETarvelEngineError& E) {
    ADD_FAILURE() << Text << ": " << E.ErrorMessage;
    return nullptr;
  }
}

TTree ParseVerified(const std::string& Text, bool TransformBooleans, bool AllowNulls) {
  TTree T = ParseOnly(Text);
  if (!T) return T;
  TExpressionVerifier V(nullptr);
  V.FErrorCode = TARVEL_INVALIDFILTER;
  V.FErrorContext = "filter expression";
  V.SetFieldCallback(nullptr, &LookUpField);
  try {
    V.VerifyExpression(T.get(), TransformBooleans, AllowNulls);
  } catch (const ETarvelEngineError& E) {
    ADD_FAILURE() << Text << ": " << E.ErrorMessage;
    return nullptr;
  }
  return T;
}

bool RowFieldCallback(void* ClientData, std::uint8_t*, TExpToken* FieldToken) {
  auto& Row = *static_cast<TRow*>(ClientData);
  // Logged before the lookup, so requests for NULL fields count too.
  Row.Calls.push_back(FieldToken->FFieldName);
  if (Row.Source != nullptr && FieldToken->FDataSource == nullptr)
    FieldToken->FDataSource = Row.Source;
  auto It = Row.Values.find(FieldToken->FFieldName);
  if (It == Row.Values.end()) {
    // A NULL text or memo shrinks to one byte, the terminating zero; the value bytes are cleared
    // up to 34 at most.
    FieldToken->FIsNull = true;
    if (FieldToken->FDataType == dtString || FieldToken->FDataType == dtBlob)
      FieldToken->SetDataSize(1);
    std::memset(FieldToken->FValue, 0,
                static_cast<std::size_t>(std::min(FieldToken->FValueBufferSize, 34)));
    return true;
  }
  const std::vector<std::uint8_t>& Bytes = It->second;
  if (FieldToken->FDataType == dtString || FieldToken->FDataType == dtBlob)
    FieldToken->SetDataSize(static_cast<std::int32_t>(Bytes.size()));
  // The copy is as long as the stored bytes, so Set must be given a type of the field's width,
  // such as a 32-bit integer for Qty.
  std::memcpy(FieldToken->FValue, Bytes.data(), Bytes.size());
  FieldToken->FIsNull = false;
  return true;
}

TExpToken& EvaluateRow(TTree& Tree, TRow& Row, std::int32_t LocaleID) {
  EvaluateExpTokens(Tree.get(), nullptr, &Row, &RowFieldCallback, LocaleID);
  return *Tree;
}

std::string TextValue(const TExpToken& T) {
  if (T.FValue == nullptr) return {};
  // Stops at the zero byte or at the buffer's end, whichever comes first.
  return std::string(reinterpret_cast<const char*>(T.FValue),
                     strnlen(reinterpret_cast<const char*>(T.FValue),
                             static_cast<std::size_t>(T.FValueBufferSize)));
}

std::int32_t DayNumber(int Year, int Month, int Day) {
  using namespace std::chrono;
  // Dates before 1970 count negative from the epoch: 31 December 1969 is -1 and gives 719,162.
  const sys_days D = year_month_day{year{Year}, month{static_cast<unsigned>(Month)},
                                    day{static_cast<unsigned>(Day)}};
  // 1 January 1970 is day 719,163.
  return static_cast<std::int32_t>(D.time_since_epoch().count()) + 719163;
}

}  // namespace tarvel::testing
