#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/expr/BuiltinFunctions.h"
#include "engine/expr/CursorServices.h"
#include "engine/expr/FunctionEval_testutil.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/FieldDefinition.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// What the custom function saw of one call.
struct TParam {
  std::string Name;
  std::uint8_t DataType = 0, SubType = 0;
  std::uint16_t DataSize = 0, Offset = 0;
  std::uint8_t HasValue = 0;
  std::string Text;  // a text value, or the bytes behind a BLOB reference
};

struct TCall {
  std::string Name;
  std::uint16_t ParamCount = 0;
  std::int32_t DefinitionsHigh = 0;
  std::uint8_t ResultType = 0;
  std::vector<TParam> Params;
};

std::vector<TCall> Calls;

bool DefineFunctions(TClientData, std::uint16_t& FunctionCount, TFunctionDefinition** Definitions,
                     std::int32_t) {
  auto Define = [&](int Pos, const char* Name, std::uint8_t Type, std::uint8_t Params,
                    std::uint8_t ParamType) {
    auto* D = new TFunctionDefinition{};
    D->FunctionName[0] = static_cast<std::uint8_t>(std::strlen(Name));
    std::memcpy(D->FunctionName + 1, Name, std::strlen(Name));
    D->ResultType = Type;
    D->ParamCount = Params;
    for (int i = 0; i < Params && i < 64; ++i) D->ParamDefinitions[i][0] = ParamType;
    Definitions[Pos] = D;
  };
  Define(0, "JOINED", dtString, 3, dtString);
  Define(1, "FAILS", dtInteger, 1, dtString);
  Define(2, "MANY", dtInteger, 64, dtString);
  Define(3, "HUGE", dtInteger, 130, dtString);
  Define(4, "NONE", dtInteger, 1, dtString);
  FunctionCount = 5;
  return true;
}

// Decodes the definitions and the parameter record, then answers: JOINED
// the texts of its parameters joined by "|", MANY and HUGE the count of
// parameters, FAILS raises, NONE returns no result.
bool CallFunction(TClientData, const std::string& Name, std::uint16_t ParamCount,
                  const void* const* Definitions, std::int32_t DefinitionsHigh,
                  const void* ParamValues, std::uint8_t ResultType, std::uint8_t,
                  std::int32_t& ResultSize, void*& ResultBuffer) {
  TCall Call{Name, ParamCount, DefinitionsHigh, ResultType, {}};
  const auto* Record = static_cast<const std::uint8_t*>(ParamValues);
  for (std::uint16_t i = 0; i < ParamCount; ++i) {
    const auto& D = *static_cast<const TFieldDefinition*>(Definitions[i]);
    TParam P;
    P.Name.assign(reinterpret_cast<const char*>(D.FieldName + 1), D.FieldName[0]);
    P.DataType = D.DataType;
    P.SubType = D.SubType;
    P.DataSize = D.DataSize;
    P.Offset = D.Offset;
    P.HasValue = Record[D.Offset];
    const std::uint8_t* Value = Record + D.Offset + 1;
    if (D.DataType == dtBlob) {
      std::int32_t Length = 0;
      const char* Address = nullptr;
      std::memcpy(&Length, Value, 4);
      std::memcpy(&Address, Value + 4, sizeof(Address));
      // A long text's length counts its terminating zero.
      P.Text.assign(Address, strnlen(Address, static_cast<std::size_t>(Length)));
    } else {
      P.Text.assign(reinterpret_cast<const char*>(Value),
                    strnlen(reinterpret_cast<const char*>(Value), D.DataSize));
    }
    Call.Params.push_back(P);
  }
  for (std::int32_t i = ParamCount; i <= DefinitionsHigh; ++i) EXPECT_EQ(Definitions[i], nullptr);
  Calls.push_back(Call);
  if (Name == "FAILS") throw std::runtime_error("the function failed");
  if (Name == "NONE") return true;
  if (Name == "JOINED") {
    std::string Joined;
    for (const TParam& P : Call.Params) Joined += (Joined.empty() ? "" : "|") + P.Text;
    ResultSize = static_cast<std::int32_t>(Joined.size()) + 1;
    ResultBuffer = std::malloc(static_cast<std::size_t>(ResultSize));
    std::memcpy(ResultBuffer, Joined.c_str(), static_cast<std::size_t>(ResultSize));
  } else {
    ResultSize = 4;
    ResultBuffer = std::malloc(4);
    const std::int32_t Count = ParamCount;
    std::memcpy(ResultBuffer, &Count, 4);
  }
  return true;
}

class CustomFunctionCall : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls.clear();
    GetDataEngine().SetGetCustomFunctionsCallback(nullptr, &DefineFunctions);
    GetDataEngine().LoadFunctionDefinitions();
    GetDataEngine().SetCustomFunctionCallback(nullptr, &CallFunction);
  }
  void TearDown() override {
    GetDataEngine().SetCustomFunctionCallback(nullptr, nullptr);
    GetDataEngine().FreeFunctionDefinitions();
    GetDataEngine().SetGetCustomFunctionsCallback(nullptr, nullptr);
  }
};

TEST_F(CustomFunctionCall, ParameterRecordAndDefinitions) {
  TTree T = ParseVerified("joined(Name, 'ab  ', Code)");
  ASSERT_TRUE(T);
  TRow Row;
  Row.Str("Name", "Smith  ");
  const TExpToken& R = EvaluateRow(T, Row);
  ASSERT_EQ(Calls.size(), 1u);
  const TCall& C = Calls[0];
  EXPECT_EQ(C.Name, "JOINED");  // upper-cased
  EXPECT_EQ(C.ParamCount, 3);
  EXPECT_EQ(C.DefinitionsHigh, 1023);
  EXPECT_EQ(C.ResultType, dtString);
  ASSERT_EQ(C.Params.size(), 3u);
  // A field argument is named after its table (here its alias, none) and
  // field; any other after its position.
  EXPECT_EQ(C.Params[0].Name, "_Name_1");
  EXPECT_EQ(C.Params[1].Name, "Param_2");
  EXPECT_EQ(C.Params[2].Name, "_Code_3");
  // Texts lose their trailing blanks; NULL has no value.
  EXPECT_EQ(C.Params[0].Text, "Smith");
  EXPECT_EQ(C.Params[0].HasValue, 1);
  EXPECT_EQ(C.Params[1].Text, "ab");
  EXPECT_EQ(C.Params[1].HasValue, 1);
  EXPECT_EQ(C.Params[2].HasValue, 0);
  // Entries follow each other: has-value byte, then DataSize bytes.
  EXPECT_EQ(C.Params[0].Offset, 0);
  EXPECT_EQ(C.Params[0].DataSize, 8);  // the value's size: "Smith  " and its zero
  EXPECT_EQ(C.Params[1].Offset, 9);
  EXPECT_EQ(C.Params[2].Offset, 9 + C.Params[1].DataSize + 1);
  EXPECT_FALSE(R.FIsNull);
  EXPECT_EQ(TextValue(R), "Smith|ab|");
}

TEST_F(CustomFunctionCall, BlanksAndEmptyTexts) {
  TTree T = ParseVerified("JOINED(Fixed, '   ', Name)");
  ASSERT_TRUE(T);
  TRow Row;
  Row.Str("Fixed", "ab   ").Str("Name", "x");
  EvaluateRow(T, Row);
  ASSERT_EQ(Calls.size(), 1u);
  const TCall& C = Calls[0];
  EXPECT_EQ(C.Params[0].SubType, stFixedChar);
  EXPECT_EQ(C.Params[0].Text, "ab   ");  // a fixed-length text keeps its blanks
  EXPECT_EQ(C.Params[0].HasValue, 1);
  EXPECT_EQ(C.Params[1].Text, "");  // blanks only: empty, no value
  EXPECT_EQ(C.Params[1].HasValue, 0);
}

class TNamedCursor : public TDataCursorServices {
 public:
  bool TextSearch(std::uint16_t, const std::string&, const char*, std::int32_t, const void*,
                  std::int32_t) override {
    return false;
  }
  std::int32_t TextOccurs(std::uint16_t, const std::string&, const char*, std::int32_t, const void*,
                          std::int32_t) override {
    return 0;
  }
  std::int32_t LastAutoIncID() override { return 0; }
  std::string TableName() const override {
    return "AVeryLongTableNameThatTakesMostOfTheSixtyCharactersAllowed";
  }
};

TEST_F(CustomFunctionCall, FieldParametersAreNamedAfterTheirCursorsTable) {
  TNamedCursor Cursor;
  TTree T = ParseVerified("JOINED(Name, Code, 'x')");
  ASSERT_TRUE(T);
  TRow Row;
  Row.Source = &Cursor;
  Row.Str("Name", "a");
  EvaluateRow(T, Row);
  ASSERT_EQ(Calls.size(), 1u);
  const std::string Full = Cursor.TableName() + "_Name_1";
  EXPECT_EQ(Calls[0].Params[0].Name, Full.substr(0, 60));
}

TEST_F(CustomFunctionCall, FailureAndNoResultGiveNull) {
  TRow Row;
  TTree Fails = ParseVerified("FAILS('a')");
  ASSERT_TRUE(Fails);
  const TExpToken& R = EvaluateRow(Fails, Row);
  EXPECT_TRUE(R.FIsNull);
  EXPECT_EQ(Calls.size(), 1u);
  TTree None = ParseVerified("NONE('a')");
  EXPECT_TRUE(EvaluateRow(None, Row).FIsNull);
  // Without the function callback there is no result either.
  GetDataEngine().SetCustomFunctionCallback(nullptr, nullptr);
  TTree Joined = ParseVerified("JOINED('a', 'b', 'c')");
  EXPECT_TRUE(EvaluateRow(Joined, Row).FIsNull);
}

std::string ManyArguments(const std::string& Function, int Count, int Length, char First) {
  std::string Text = Function + "(";
  for (int i = 0; i < Count; ++i) {
    Text += (i > 0 ? ", " : "");
    Text += "REPEAT('" + std::string(1, static_cast<char>(First + i % 20)) + "' FOR " +
            std::to_string(Length) + ")";
  }
  return Text + ")";
}

// 64 parameters of texts of every length around the 512-character limit:
// the longer ones travel as BLOB references, the others in the record,
// which is sized for all of them (ASan checks every byte the function
// reads).
TEST_F(CustomFunctionCall, ManyLongTextParameters) {
  std::string Text = "MANY(";
  std::vector<std::string> Expected;
  for (int i = 0; i < 64; ++i) {
    const int Length = 500 + i % 4 * 6 + (i % 3) * 3;  // 500 .. 527
    const std::string Value(static_cast<std::size_t>(Length), static_cast<char>('a' + i % 26));
    Expected.push_back(Value);
    Text += (i > 0 ? ", " : "") + std::string("REPEAT('") + Value[0] + "' FOR " +
            std::to_string(Length) + ")";
  }
  Text += ")";
  TTree T = ParseVerified(Text);
  ASSERT_TRUE(T);
  TRow Row;
  const TExpToken& R = EvaluateRow(T, Row);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(ValueAs<std::int32_t>(R), 64);
  const TCall& C = Calls[0];
  ASSERT_EQ(C.Params.size(), 64u);
  std::uint32_t Offset = 0;
  for (int i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    const TParam& P = C.Params[static_cast<std::size_t>(i)];
    EXPECT_EQ(P.Offset, Offset);
    EXPECT_EQ(P.Text, Expected[static_cast<std::size_t>(i)]);
    EXPECT_EQ(P.HasValue, 1);
    if (Expected[static_cast<std::size_t>(i)].size() > 512) {
      EXPECT_EQ(P.DataType, dtBlob);
      EXPECT_EQ(P.SubType, stMemo);
      EXPECT_EQ(P.DataSize, kParamBlobRefSize);
    } else {
      EXPECT_EQ(P.DataType, dtString);
    }
    Offset += P.DataSize + 1u;
  }
}

// A record whose entries do not fit 16-bit offsets cannot be described to
// the function: no call, NULL.
TEST_F(CustomFunctionCall, RecordBeyondSixteenBitOffsetsIsNotPassed) {
  TTree T = ParseVerified(ManyArguments("HUGE", 130, 512, 'a'));
  ASSERT_TRUE(T);
  TRow Row;
  EXPECT_TRUE(EvaluateRow(T, Row).FIsNull);
  EXPECT_TRUE(Calls.empty());
  // With texts beyond 512 characters the same count fits (BLOB references).
  TTree Refs = ParseVerified(ManyArguments("HUGE", 130, 600, 'a'));
  ASSERT_TRUE(Refs);
  EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(Refs, Row)), 130);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Params[129].Text, std::string(600, 'a' + 129 % 20));
}

}  // namespace
}  // namespace tarvel
