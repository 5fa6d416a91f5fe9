// Filters and computed expressions from text: parsed, verified and evaluated
// against a record, as a cursor's filter is.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"

namespace tarvel {
namespace {

struct TColumn {
  std::uint8_t DataType;
  std::int32_t Size;
  std::uint8_t Decimals;
  std::vector<std::uint8_t> Value;
  bool IsNull;
};

// One record: Name 'Ana', Empty (NULL string), Qty 7, Missing (NULL
// integer), Price 2.5, Amount 10.00 (BCD), Day 2020-01-02, Active TRUE.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddText("Name", "Ana");
    AddText("Empty", "");
    AddNumber("Qty", dtInteger, std::int32_t{7});
    AddNumber("Missing", dtInteger, std::int32_t{0}, true);
    AddNumber("Price", dtFloat, 2.5);
    AddNumber("Day", dtDate, std::int32_t{737426});
    AddNumber("Active", dtBoolean, std::int16_t{1});
    TBCDValue BCD;
    CurrToBCDValue(2, BCD, 100000);
    AddNumber("Amount", dtBCD, BCD);
    FColumns["Amount"].Decimals = 2;
  }

  void AddText(const std::string& Name, const std::string& Text) {
    std::vector<std::uint8_t> Bytes(Text.begin(), Text.end());
    Bytes.push_back(0);
    FColumns[Name] = {dtString, 21, 0, Bytes, Text.empty()};
  }
  template <class V>
  void AddNumber(const std::string& Name, std::uint8_t Type, const V& Value, bool IsNull = false) {
    std::vector<std::uint8_t> Bytes(sizeof(V));
    std::memcpy(Bytes.data(), &Value, sizeof(V));
    FColumns[Name] = {Type, static_cast<std::int32_t>(sizeof(V)), 0, Bytes, IsNull};
  }

  static bool Verify(void* ClientData, TExpToken* Field) {
    auto& Columns = static_cast<PipelineTest*>(ClientData)->FColumns;
    const auto It = Columns.find(Field->FFieldName);
    if (It == Columns.end()) return false;
    Field->FDataType = It->second.DataType;
    Field->FSubType = 0;
    Field->SetDataSize(It->second.Size);
    Field->FDataDecimals = It->second.Decimals;
    return true;
  }
  static bool Read(TClientData ClientData, std::uint8_t* /*RecordData*/, TExpToken* Field) {
    const TColumn& C = static_cast<PipelineTest*>(ClientData)->FColumns.at(Field->FFieldName);
    std::memset(Field->FValue, 0, static_cast<std::size_t>(C.Size));
    std::memcpy(Field->FValue, C.Value.data(), C.Value.size());
    if (C.DataType == dtString) Field->SetDataSize(static_cast<std::int32_t>(C.Value.size()));
    Field->FIsNull = C.IsNull;
    return true;
  }

  // The tree of Text, verified as a filter is (booleans transformed,
  // untyped NULLs allowed).
  TExpToken* Prepare(const std::string& Text) {
    TExpressionParser Parser(nullptr);
    Parser.SetExpression(Text, 1, 1);
    Parser.NextToken();
    TExpToken* Root = Parser.ParseExpression1(TParseOptions{pmAllowExtPredicates});
    TExpressionVerifier Verifier(nullptr);
    Verifier.SetFieldCallback(this, &Verify);
    try {
      Verifier.VerifyExpression(Root, true, true);
    } catch (...) {
      FreeExpTokens(Root);
      throw;
    }
    return Root;
  }

  // Whether the record passes the filter Text.
  bool Passes(const std::string& Text) {
    TExpToken* Root = Prepare(Text);
    EvaluateExpTokens(Root, nullptr, this, &Read, 0);
    std::int16_t Word;
    std::memcpy(&Word, Root->FValue, 2);
    FreeExpTokens(Root);
    return NormalizeBoolean(Word) != 0;
  }

  std::map<std::string, TColumn> FColumns;
};

TEST_F(PipelineTest, FiltersOnOneRecord) {
  struct Case {
    const char* Filter;
    bool Expected;
  };
  const Case Cases[] = {
      {"Qty > 5 AND Name = 'Ana'", true},
      {"Qty > 7 OR Name = 'Bob'", false},
      {"Name NOT LIKE 'A%'", false},
      {"Empty NOT LIKE 'A%'", true},
      {"Empty LIKE 'A%'", false},
      {"Empty < 'B'", true},
      {"Empty = 'B'", false},
      {"Empty IS NULL", true},
      {"Name IS NOT NULL", true},
      {"Missing IS NULL", true},
      {"Missing = Missing", true},
      {"Missing <> 1", true},
      {"Missing > 0", false},
      {"Missing IN (1, NULL)", true},
      {"Missing NOT IN (1, NULL)", false},
      {"Missing BETWEEN 1 AND 5", false},
      {"NOT (Missing BETWEEN 1 AND 5)", true},
      {"Qty IN (1, 7, 9)", true},
      {"Qty NOT BETWEEN 1 AND 6", true},
      {"Day >= '2020-01-01'", true},
      {"Day - '2020-01-01' = 1", true},
      {"Day + 1 = '2020-01-03'", true},
      {"Active", true},
      {"NOT Active", false},
      {"Price * 2 = 5", true},
      {"Qty / 2 = 3.5", true},
      {"Qty MOD 2 = 1", true},
      {"Amount / 4 = 2.5", true},
      {"Amount / 3 > 3.33325 AND Amount / 3 < 3.33335", true},
      {"Amount * Amount = 100", true},
      {"Amount > Price", true},
      {"Name + Empty = 'Ana'", true},
      {"Missing + 1 IS NULL", true},
      {"Qty / 0 IS NULL", true},
      // Conditional functions at boolean positions (transformed into
      // comparisons with TRUE).
      {"NULLIF(Qty, 0)", true},
      {"NULLIF(Qty, 7)", false},
      {"NULLIF(Qty, 7) OR Active", true},
      {"NOT NULLIF(Qty, 7)", true},
      {"IF(Active THEN Qty ELSE 0)", true},
      {"COALESCE(Missing, 0) OR NOT Active", false},
      {"CAST(Price AS BOOLEAN)", true},
  };
  for (const Case& C : Cases) {
    bool Got = false;
    try {
      Got = Passes(C.Filter);
    } catch (const std::exception& E) {
      ADD_FAILURE() << C.Filter << ": " << E.what();
      continue;
    }
    EXPECT_EQ(Got, C.Expected) << C.Filter;
  }
}

}  // namespace
}  // namespace tarvel
