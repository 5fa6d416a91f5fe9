/*
 * Tests the list of custom functions that an engine instance owns and what the data engine holds
 * of it after a start. A typical case fills the list while the engine is stopped, calls
 * SetActive(true) and reads the definition records back from the data engine by position or by
 * name. The list is checked at the start, so a bad definition shows up as an error of SetActive,
 * not of CreateFunction. The instance and the data engine are shared between tests, which is why
 * the fixture stops and empties them around each one.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "platform/data/DBError.h"

namespace tarvel {
namespace {

using namespace data;

using testutil::MessageOf;

// The process's Functions, emptied before and after each test, with the
// engine stopped.
class FunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetDefaultEngine();
    // Stopping comes before Clear, since the list refuses changes while the engine is active.
    instance().SetActive(false);
    instance().Functions().Clear();
  }
  void TearDown() override {
    instance().SetActive(false);
    instance().Functions().Clear();
    // The data engine holds definition records of its own, apart from the instance's list, so
    // clearing the list is not enough.
    GetDataEngine().FreeFunctionDefinitions();
  }
  TTarvelEngineInstance& instance() { return *GetEngineInstance(); }
  TTarvelFunctions& functions() { return instance().Functions(); }
};

// The engine's definitions after a start, by position.
std::vector<TFunctionDefinition> EngineDefinitions() {
  std::vector<TFunctionDefinition> result;
  TDataEngine& engine = GetDataEngine();
  // Positions start at 1, and position 1 is the first function created. The records are copied, so
  // the vector does not depend on how long the engine keeps its own.
  for (std::uint16_t i = 1; i <= engine.FunctionCount(); ++i)
    result.push_back(*engine.GetFunctionDefinitionByPos(i));
  return result;
}

// The name is a length-prefixed string: byte 0 holds the length and the text starts at byte 1. For
// "Doble" byte 0 is 5.
std::string NameOf(const TFunctionDefinition& Definition) {
  return std::string(reinterpret_cast<const char*>(Definition.FunctionName + 1),
                     Definition.FunctionName[0]);
}

TEST_F(FunctionsTest, EveryChangeIsRefusedWhileTheEngineRunsAndReadingIsNot) {
  TTarvelFunction* f = functions().CreateFunction(ftInteger, "Doble");
  f->Params().CreateFunctionParam(ftInteger);
  // This list has no owner. Its one function serves as the source for the Assign cases below.
  TTarvelFunctions other(nullptr);
  other.CreateFunction(ftString, "Otra");
  instance().SetActive(true);

  // Each entry is run against the active engine and must fail with the same message. The lambdas
  // capture locals by reference, so the table must not outlive this test.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"CreateFunction", [&] { functions().CreateFunction(ftFloat, "Nueva"); }},
      {"Name", [&] { f->SetName("Triple"); }},
      {"ResultType", [&] { f->SetResultType(ftFloat); }},
      {"Params", [&] { f->SetParams(other.Items(0)->Params()); }},
      {"function Assign", [&] { f->Assign(*other.Items(0)); }},
      {"list Assign", [&] { functions().Assign(other); }},
      {"CreateFunctionParam", [&] { f->Params().CreateFunctionParam(ftString); }},
      {"param DataType", [&] { f->Params().Items(0)->SetDataType(ftSmallint); }},
      {"params Assign", [&] { f->Params().Assign(other.Items(0)->Params()); }},
      {"param Assign", [&] { f->Params().Items(0)->Assign(*other.Items(0)->Params().Add()); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    EXPECT_EQ(MessageOf(change), "Cannot perform this operation when the engine is active");
  }
  // Nothing changed, and writing the held values is no change.
  ASSERT_EQ(functions().Count(), 1);
  EXPECT_EQ(f->Name(), "Doble");
  EXPECT_EQ(f->ResultType(), ftInteger);
  ASSERT_EQ(f->Params().Count(), 1);
  EXPECT_EQ(f->Params().Items(0)->DataType(), ftInteger);
  f->SetName("Doble");
  f->SetResultType(ftInteger);
  f->Params().Items(0)->SetDataType(ftInteger);
  // The lookup ignores case and is still allowed while the engine runs.
  EXPECT_EQ(functions().FindFunction("DOBLE"), f);
}

// The engine's data type and subtype for each kind of result and
// parameter: the BLOB kinds are all type 3.
struct TypeCase {
  TFieldType Type;
  std::uint8_t DataType, SubType;
};

class FunctionTypes : public FunctionsTest, public ::testing::WithParamInterface<TypeCase> {};

// The type under test is used twice, as the result and as the second parameter, so one start
// covers both. The ftInteger parameter in front puts it at index 1, which also shows that the
// pairs keep their positions.
TEST_P(FunctionTypes, ReachTheEngineAsItsTypeAndSubtype) {
  const TypeCase c = GetParam();
  TTarvelFunction* f = functions().CreateFunction(c.Type, "F");
  f->Params().CreateFunctionParam(ftInteger);
  f->Params().CreateFunctionParam(c.Type);
  instance().SetActive(true);
  const std::vector<TFunctionDefinition> defs = EngineDefinitions();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].ResultType, c.DataType);
  EXPECT_EQ(defs[0].ResultSubType, c.SubType);
  EXPECT_EQ(defs[0].ParamDefinitions[1][0], c.DataType);
  EXPECT_EQ(defs[0].ParamDefinitions[1][1], c.SubType);
}

// Some field types share an engine type and differ by subtype: ftString and ftFixedChar are both
// 1, with subtypes 0 and 31, and ftInteger and ftAutoInc are both 6, with 0 and 29. ftMemo and
// ftFmtMemo get the same pair, 3 and 22, so the record alone cannot tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FunctionTypes,
    ::testing::Values(TypeCase{ftMemo, 3, 22}, TypeCase{ftGraphic, 3, 26}, TypeCase{ftBlob, 3, 0},
                      TypeCase{ftFmtMemo, 3, 22}, TypeCase{ftParadoxOle, 3, 0},
                      TypeCase{ftTypedBinary, 3, 0}, TypeCase{ftString, 1, 0},
                      TypeCase{ftFixedChar, 1, 31}, TypeCase{ftInteger, 6, 0},
                      TypeCase{ftAutoInc, 6, 29}, TypeCase{ftCurrency, 7, 21},
                      TypeCase{ftBCD, 8, 0}, TypeCase{ftDateTime, 11, 0},
                      TypeCase{ftLargeint, 18, 0}, TypeCase{ftBoolean, 4, 0}));

TEST_F(FunctionsTest, TheDefinitionRecordHoldsNameCountAndPairsInOrder) {
  // Longer than the 128 characters a record's name holds, so the second definition shows the cut.
  const std::string longName(140, 'n');
  TTarvelFunction* a = functions().CreateFunction(ftFloat, "Año");
  a->Params().CreateFunctionParam(ftString);
  a->Params().CreateFunctionParam(ftDate);
  a->Params().CreateFunctionParam(ftWord);
  functions().CreateFunction(ftInteger, longName);
  instance().SetActive(true);

  const std::vector<TFunctionDefinition> defs = EngineDefinitions();
  ASSERT_EQ(defs.size(), 2u);
  // The list holds UTF-8, where the ñ takes two bytes (C3 B1); the record holds one byte for it,
  // F1.
  EXPECT_EQ(NameOf(defs[0]), "A\xF1o");  // 8-bit text
  EXPECT_EQ(defs[0].ResultType, 7);
  EXPECT_EQ(defs[0].ParamCount, 3);
  // A type byte and a subtype byte for each parameter: ftString is 1, 0, ftDate is 2, 0 and ftWord
  // is 12, 0.
  const std::uint8_t pairs[] = {1, 0, 2, 0, 12, 0};
  EXPECT_EQ(std::memcmp(defs[0].ParamDefinitions, pairs, sizeof(pairs)), 0);
  // The record has room for 64 pairs, and those after the last parameter must be zero.
  for (int j = 3; j < 64; ++j) {
    EXPECT_EQ(defs[0].ParamDefinitions[j][0], 0) << j;
    EXPECT_EQ(defs[0].ParamDefinitions[j][1], 0) << j;
  }
  EXPECT_EQ(NameOf(defs[1]), longName.substr(0, 128));
  EXPECT_EQ(defs[1].ParamCount, 0);
  // The engine's own lookup takes the 8-bit name and ignores case too.
  EXPECT_NE(GetDataEngine().GetFunctionDefinitionByName("a\xF1o"), nullptr);
}

// Definitions the engine cannot take stop its start with a clear error;
// the engine stays stopped and holds no definition.
struct RefusalCase {
  // Also the suffix of the generated test name, so it must be unique in the list and made of
  // letters, digits or underscores.
  const char* Name;
  std::function<void(TTarvelFunctions&)> Define;
  // The whole error text, compared exactly.
  std::string Message;
};

class FunctionRefusals : public FunctionsTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FunctionRefusals, StopTheEngineStart) {
  const RefusalCase& c = GetParam();
  // A valid function goes in first. The count of 0 below then shows that one bad entry keeps the
  // good ones out as well.
  functions().CreateFunction(ftInteger, "Buena");
  c.Define(functions());
  EXPECT_EQ(MessageOf([&] { instance().SetActive(true); }), c.Message);
  EXPECT_FALSE(instance().Active());
  EXPECT_EQ(GetDataEngine().FunctionCount(), 0);
  EXPECT_EQ(GetDataEngine().GetFunctionDefinitionByPos(1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, FunctionRefusals,
    ::testing::Values(
        RefusalCase{"NoResultType", [](TTarvelFunctions& f) { f.CreateFunction(ftUnknown, "Nada"); },
                    "No function result type for function 'Nada'"},
        RefusalCase{"ResultTypeWithoutEngineType",
                    [](TTarvelFunctions& f) { f.CreateFunction(ftVariant, "Var"); },
                    "No function result type for function 'Var'"},
        RefusalCase{"UnknownParameter",
                    [](TTarvelFunctions& f) {
                      // The first parameter is valid, so the check has to reach the second one to
                      // fail.
                      TTarvelFunction* g = f.CreateFunction(ftInteger, "Mala");
                      g->Params().CreateFunctionParam(ftInteger);
                      g->Params().CreateFunctionParam(ftUnknown);
                    },
                    "Function parameter data type missing for function 'Mala'"},
        RefusalCase{"SixtyFiveParameters",
                    [](TTarvelFunctions& f) {
                      TTarvelFunction* g = f.CreateFunction(ftInteger, "Larga");
                      for (int i = 0; i < 65; ++i) g->Params().CreateFunctionParam(ftInteger);
                    },
                    "Too many parameters for function 'Larga' (65): a function has at most 64"},
        RefusalCase{"ThousandAndTwentyFourFunctions",
                    [](TTarvelFunctions& f) {
                      // These are 1023 functions, F1 to F1023. Together with "Buena" from the test
                      // body they make 1024, one over the limit.
                      for (int i = 1; i < 1024; ++i)
                        f.CreateFunction(ftInteger, "F" + std::to_string(i));
                    },
                    "Too many custom functions (1024): the engine holds at most 1023"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FunctionsTest, TheLimitsThemselvesAreAccepted) {
  // The names run from F0 to F1022, so finding "f1022" at the end proves that the last one
  // arrived.
  for (int i = 0; i < 1023; ++i) functions().CreateFunction(ftInteger, "F" + std::to_string(i));
  TTarvelFunction* wide = functions().Items(0);
  for (int i = 0; i < 64; ++i) wide->Params().CreateFunctionParam(ftSmallint);
  instance().SetActive(true);
  ASSERT_EQ(GetDataEngine().FunctionCount(), 1023);
  EXPECT_EQ(GetDataEngine().GetFunctionDefinitionByPos(1)->ParamCount, 64);
  // Index 63 is the 64th and last parameter; 5 is the engine type of ftSmallint.
  EXPECT_EQ(GetDataEngine().GetFunctionDefinitionByPos(1)->ParamDefinitions[63][0], 5);
  EXPECT_NE(GetDataEngine().GetFunctionDefinitionByName("f1022"), nullptr);
}

// Items resolves an entry to the first one with its name, so while the names match, the second
// entry can be reached only through the pointer that CreateFunction returned. Its setters and
// ResultType follow the same reference.
TEST_F(FunctionsTest, EntriesOfOneNameShareTheFirstOnesNameAndResultType) {
  TTarvelFunction* first = functions().CreateFunction(ftInteger, "Suma");
  TTarvelFunction* second = functions().CreateFunction(ftFloat, "SUMA");
  EXPECT_EQ(functions().Items(0), first);
  EXPECT_EQ(functions().Items(1), first);
  EXPECT_EQ(functions().FindFunction("suma"), first);
  EXPECT_EQ(functions().FunctionByName("sUMA"), first);
  // The second one's result type was written into the first.
  EXPECT_EQ(first->ResultType(), ftFloat);
  EXPECT_EQ(second->ResultType(), ftFloat);
  second->SetResultType(ftString);
  EXPECT_EQ(first->ResultType(), ftString);
  // Renaming through the second renames the first; the second keeps its
  // own name and now stands alone.
  second->SetName("Total");
  EXPECT_EQ(first->Name(), "Total");
  EXPECT_EQ(functions().FindFunction("total"), first);
  EXPECT_EQ(functions().FindFunction("suma"), second);
  EXPECT_EQ(functions().Items(1), second);

  // An unknown name is an error for FunctionByName, while FindFunction answers with a null
  // pointer.
  EXPECT_EQ(MessageOf([&] { functions().FunctionByName("Resta"); }),
            "Function 'Resta' not found");
  EXPECT_EQ(functions().FindFunction("Resta"), nullptr);
}

TEST_F(FunctionsTest, AListChangeForgetsTheReferences) {
  functions().CreateFunction(ftInteger, "A");
  TTarvelFunction* copy = functions().CreateFunction(ftInteger, "A");
  // Reading the second entry here makes it resolve to the first, which is the state the deletion
  // has to undo.
  EXPECT_EQ(functions().Items(1), functions().Items(0));
  // This removes the function that the copy refers to. If the reference outlived the change, the
  // calls below would reach a deleted object.
  functions().Delete(0);
  EXPECT_EQ(functions().Items(0), copy);
  copy->SetResultType(ftBoolean);
  EXPECT_EQ(copy->ResultType(), ftBoolean);
}

TEST_F(FunctionsTest, CopiesAndComparisons) {
  TTarvelFunctions source(nullptr);
  TTarvelFunction* f = source.CreateFunction(ftString, "Nombre");
  f->Params().CreateFunctionParam(ftInteger);
  f->Params().CreateFunctionParam(ftMemo);
  source.CreateFunction(ftDate, "Fecha");

  functions().Assign(source);
  ASSERT_EQ(functions().Count(), 2);
  EXPECT_TRUE(functions().IsEqual(source));
  EXPECT_TRUE(functions().Items(0)->Params().IsEqual(f->Params()));
  EXPECT_EQ(functions().Items(1)->ResultType(), ftDate);

  // Names compare with case, parameters not at all.
  functions().Items(0)->Params().Items(1)->SetDataType(ftBlob);
  EXPECT_TRUE(functions().IsEqual(source));
  EXPECT_FALSE(functions().Items(0)->Params().IsEqual(f->Params()));
  functions().Items(1)->SetName("FECHA");
  EXPECT_FALSE(functions().IsEqual(source));
  functions().Items(1)->SetName("Fecha");
  // The name is put back first, so the result type is the one remaining difference between the
  // lists.
  functions().Items(1)->SetResultType(ftTime);
  EXPECT_FALSE(functions().IsEqual(source));
  source.CreateFunction(ftTime, "Hora");
  EXPECT_FALSE(functions().IsEqual(source));

  // A function copied alone brings its result type, name and parameters.
  TTarvelFunction* g = functions().CreateFunction(ftUnknown, "");
  g->Assign(*f);
  EXPECT_EQ(g->Name(), "Nombre");
  EXPECT_EQ(g->ResultType(), ftString);
  EXPECT_EQ(g->Params().Count(), 2);
  // Anything else is the platform's assignment error.
  EXPECT_THROW(g->Assign(*f->Params().Items(0)), EConvertError);
  EXPECT_THROW(f->Params().Items(0)->Assign(*g), EConvertError);
}

}  // namespace
}  // namespace tarvel
