/*
 * Runs hand-built expression trees through EvaluateExpTokens and checks the value, the null flag
 * and how often fields were read. Small builders give tokens the type and size the evaluator
 * expects to find already set, since no verifier runs here. The fixture passes its in-memory
 * record as the client data, and the fake callback copies field values from it into the field
 * tokens while counting calls; those counts prove that a short-circuit really skipped an operand.
 * The sub-select tests put a stub in place of the query, and the locale tests use constants alone,
 * so they need no record.
 */
#include "engine/expr/ExpressionEvaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/expr/ExpTreeBuilder_testutil.h"
#include "engine/expr/SubSelectServices.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// A record of named fields held in memory; counts the callback's calls per
// field.
struct TFakeRecord {
  // Text is stored with its zero terminator, so Bytes.size() is also the data size the callback
  // reports for strings.
  struct TFieldValue {
    std::vector<std::uint8_t> Bytes;
    bool IsNull = false;
  };
  std::map<std::string, TFieldValue> Fields;
  // Counts add up over repeated runs until a test clears the map. Looking up a field that was not
  // read inserts it with 0, so a test can expect 0 directly.
  std::map<std::string, int> Calls;

  void SetInt(const std::string& Name, std::int32_t V) {
    Fields[Name].Bytes.assign(reinterpret_cast<std::uint8_t*>(&V),
                              reinterpret_cast<std::uint8_t*>(&V) + 4);
    Fields[Name].IsNull = false;
  }
  // An empty text is stored as a single zero byte and marked NULL, in line with the rule that an
  // empty string is NULL. "Ana" becomes four bytes.
  void SetText(const std::string& Name, const std::string& S) {
    Fields[Name].Bytes.assign(S.begin(), S.end());
    Fields[Name].Bytes.push_back(0);
    Fields[Name].IsNull = S.empty();
  }
  void SetNull(const std::string& Name) {
    Fields[Name].Bytes.assign(4, 0);
    Fields[Name].IsNull = true;
  }
  int TotalCalls() const {
    int N = 0;
    for (const auto& [Name, Count] : Calls) N += Count;
    return N;
  }
};

// Stands in for the cursor or SQL engine: ClientData is the fixture's record. A field the test did
// not set makes at() throw, so a misspelt name fails the test instead of reading as NULL.
bool FakeFieldCallback(TClientData ClientData, std::uint8_t* /*RecordData*/, TExpToken* Field) {
  auto* Record = static_cast<TFakeRecord*>(ClientData);
  ++Record->Calls[Field->FFieldName];
  const auto& Value = Record->Fields.at(Field->FFieldName);
  // The size is set before FValue is used, so the copy below goes to the buffer that belongs to
  // the new size. Fixed-size types keep the size their builder gave them.
  if (Field->FDataType == dtString || Field->FDataType == dtBlob)
    Field->SetDataSize(static_cast<std::int32_t>(Value.Bytes.size()));
  // Clears what an earlier evaluation left, so a shorter value is not followed by old bytes.
  std::memset(Field->FValue, 0, 8);
  std::memcpy(Field->FValue, Value.Bytes.data(), Value.Bytes.size());
  Field->FIsNull = Value.IsNull;
  return true;
}

// Typed tokens as the verifier leaves them.
TExpToken* IntField(const std::string& Name) { return Field(Name, dtInteger, 4); }
// A declared size of 21 leaves room for 20 characters and the zero byte; the callback replaces it
// with the actual size at evaluation.
TExpToken* TextField(const std::string& Name) { return Field(Name, dtString, 21); }
// Returns the same token so that calls can be nested inside the tree expression.
TExpToken* Typed(TExpToken* T, std::uint8_t Type, std::int32_t Size) {
  T->FDataType = Type;
  T->SetDataSize(Size);
  return T;
}
// Conditions are typed as two-byte booleans, which is the word WordValue reads back.
TExpToken* Cmp(TExpOperator Op, TExpToken* L, TExpToken* R) {
  return Typed(Binary(Op, "cmp", L, R), dtBoolean, 2);
}
TExpToken* Logic(TExpOperator Op, TExpToken* L, TExpToken* R) {
  return Typed(Binary(Op, Op == eoAND ? "AND" : "OR", L, R), dtBoolean, 2);
}
// Args are the predicate's operands in order: the tested value first, then the items, the bounds,
// or the pattern and its optional escape character.
TExpToken* Pred(TExpOperator Op, std::initializer_list<TExpToken*> Args) {
  return Typed(Ext(Op, "pred", Args), dtBoolean, 2);
}
// A NULL constant has no type of its own, so it is given that of the operand it is compared with.
TExpToken* TypedNull(std::uint8_t Type, std::int32_t Size) {
  return Typed(NullConst(), Type, Size);
}

// Copies the bytes rather than casting the pointer, which avoids any assumption about the buffer's
// alignment.
std::int16_t WordValue(const TExpToken& T) {
  std::int16_t W;
  std::memcpy(&W, T.FValue, 2);
  return W;
}

class EvaluatorTest : public ::testing::Test {
 protected:
  // Evaluates the tree and returns the root's word.
  std::int16_t Run(TExpToken* Tree) {
    // The record buffer can be null because the fake callback ignores it; locale 0 selects byte
    // order.
    EvaluateExpTokens(Tree, nullptr, &FRecord, &FakeFieldCallback, 0);
    return WordValue(*Tree);
  }
  TFakeRecord FRecord;
};

// ---- short-circuits -------------------------------------------------------------------

TEST_F(EvaluatorTest, AndOrSkipTheRightOperand) {
  FRecord.SetInt("A", 0);
  FRecord.SetInt("B", 1);
  struct Case {
    TExpOperator Op;
    std::int32_t A;
    std::int16_t Expected;
    int BCalls;
  };
  // B holds 1 throughout, so its comparison is true whenever it is reached. With AND and A = 0 the
  // left side is false and B is not read (0 calls); with OR and A = 0 the right side decides,
  // giving 1 after one call.
  const Case Cases[] = {
      {eoAND, 0, 0, 0}, {eoAND, 1, 1, 1}, {eoOR, 1, 1, 0}, {eoOR, 0, 1, 1},
  };
  for (const Case& C : Cases) {
    FRecord.SetInt("A", C.A);
    FRecord.Calls.clear();
    TTree T(Logic(C.Op, Cmp(eoEQ, IntField("A"), IntConst(1)),
                  Cmp(eoEQ, IntField("B"), IntConst(1))));
    EXPECT_EQ(Run(T.get()), C.Expected) << int(C.Op) << " " << C.A;
    EXPECT_EQ(FRecord.Calls["A"], 1);
    EXPECT_EQ(FRecord.Calls["B"], C.BCalls) << int(C.Op) << " " << C.A;
  }
}

TEST_F(EvaluatorTest, InStopsAtTheFirstEqualItem) {
  FRecord.SetInt("X", 2);
  FRecord.SetInt("I1", 1);
  FRecord.SetInt("I2", 2);
  FRecord.SetInt("I3", 3);
  // X = 2 differs from I1 and equals I2, so I3 must stay unread.
  TTree T(Pred(eoIN, {IntField("X"), IntField("I1"), IntField("I2"), IntField("I3")}));
  EXPECT_EQ(Run(T.get()), 1);
  EXPECT_EQ(FRecord.Calls["I1"], 1);
  EXPECT_EQ(FRecord.Calls["I2"], 1);
  EXPECT_EQ(FRecord.Calls["I3"], 0);
  // With no equal item the whole list is walked. The counts were not cleared, so the single call
  // now seen for I3 comes from this run.
  FRecord.SetInt("X", 4);
  EXPECT_EQ(Run(T.get()), 0);
  EXPECT_EQ(FRecord.Calls["I3"], 1);
}

TEST_F(EvaluatorTest, BetweenSkipsTheUpperBoundComparisonOnly) {
  FRecord.SetInt("X", 0);
  // Both bounds are inclusive: 0 fails the lower bound, 5 equals the upper one and passes, and 6
  // fails it. Three runs give three reads of X, so the value is fetched once per run although it
  // may be compared twice.
  TTree T(Pred(eoBETWEEN, {IntField("X"), IntConst(1), IntConst(5)}));
  EXPECT_EQ(Run(T.get()), 0);
  FRecord.SetInt("X", 5);
  EXPECT_EQ(Run(T.get()), 1);
  FRecord.SetInt("X", 6);
  EXPECT_EQ(Run(T.get()), 0);
  EXPECT_EQ(FRecord.Calls["X"], 3);
}

// ---- predicates and NULL ----------------------------------------------------------------

TEST_F(EvaluatorTest, PredicatesWithNullTruthTable) {
  FRecord.SetNull("X");
  FRecord.SetText("Name", "");
  FRecord.SetText("Alpha", "Abc");
  struct Case {
    const char* Name;
    TExpToken* Tree;
    std::int16_t Expected;
  };
  // The expected values follow two-valued logic: NULL equals NULL and sorts before any value, so
  // NULL < 'B' is 1 and NULL BETWEEN 1 AND 5 fails at the lower bound. LIKE on a NULL text is 0,
  // and each NOT form is the plain inverse. With ESCAPE '!', the pattern 'A!%' asks for a literal
  // percent sign, while an unescaped underscore stays a wildcard.
  const Case Cases[] = {
      {"NULL IN (1, NULL)", Pred(eoIN, {IntField("X"), IntConst(1), TypedNull(dtInteger, 4)}), 1},
      {"NULL NOT IN (1, NULL)",
       Pred(eoNOTIN, {IntField("X"), IntConst(1), TypedNull(dtInteger, 4)}), 0},
      {"NULL IN (1, 2)", Pred(eoIN, {IntField("X"), IntConst(1), IntConst(2)}), 0},
      {"NULL NOT IN (1, 2)", Pred(eoNOTIN, {IntField("X"), IntConst(1), IntConst(2)}), 1},
      {"NULL LIKE 'A%'", Pred(eoLIKE, {TextField("Name"), StrConst("A%")}), 0},
      {"NULL NOT LIKE 'A%'", Pred(eoNOTLIKE, {TextField("Name"), StrConst("A%")}), 1},
      {"'Abc' LIKE 'A%'", Pred(eoLIKE, {TextField("Alpha"), StrConst("A%")}), 1},
      {"'Abc' NOT LIKE 'A%'", Pred(eoNOTLIKE, {TextField("Alpha"), StrConst("A%")}), 0},
      {"'Abc' LIKE 'A!%' ESCAPE '!'",
       Pred(eoLIKE, {TextField("Alpha"), StrConst("A!%"), StrConst("!")}), 0},
      {"'Abc' LIKE 'A_c' ESCAPE '!'",
       Pred(eoLIKE, {TextField("Alpha"), StrConst("A_c"), StrConst("!")}), 1},
      {"NULL BETWEEN 1 AND 5", Pred(eoBETWEEN, {IntField("X"), IntConst(1), IntConst(5)}), 0},
      {"NULL NOT BETWEEN 1 AND 5",
       Pred(eoNOTBETWEEN, {IntField("X"), IntConst(1), IntConst(5)}), 1},
      {"NOT (NULL BETWEEN 1 AND 5)",
       Typed(Unary(eoNOT, "NOT", Pred(eoBETWEEN, {IntField("X"), IntConst(1), IntConst(5)})),
             dtBoolean, 2),
       1},
      {"NULL BETWEEN NULL AND NULL",
       Pred(eoBETWEEN, {IntField("X"), TypedNull(dtInteger, 4), TypedNull(dtInteger, 4)}), 1},
      {"Name < 'B' with Name NULL", Cmp(eoLT, TextField("Name"), StrConst("B")), 1},
      {"Name = 'B' with Name NULL", Cmp(eoEQ, TextField("Name"), StrConst("B")), 0},
      {"X = NULL with X NULL", Cmp(eoEQ, IntField("X"), TypedNull(dtInteger, 4)), 1},
      {"X > NULL with X NULL", Cmp(eoGT, IntField("X"), TypedNull(dtInteger, 4)), 0},
  };
  for (const Case& C : Cases) {
    TTree T(C.Tree);
    EXPECT_EQ(Run(T.get()), C.Expected) << C.Name;
    // Predicates yield 0 or 1 even for NULL operands, so their own flag must stay clear.
    EXPECT_FALSE(T->FIsNull) << C.Name;
  }
}

TEST_F(EvaluatorTest, InWithNoItemsLeavesTheWord) {
  FRecord.SetInt("X", 1);
  TTree T(Pred(eoIN, {IntField("X")}));
  // With no items nothing writes the word, so the result is what the token held before. Storing
  // zero first makes that value definite.
  T->FValue[0] = 0;
  EXPECT_EQ(Run(T.get()), 0);
  TTree N(Pred(eoNOTIN, {IntField("X")}));
  EXPECT_EQ(Run(N.get()), 1);
}

// ---- field references and damaged trees ------------------------------------------------

TEST_F(EvaluatorTest, FieldWithoutCallbackNamesTheColumn) {
  TTree T(Cmp(eoEQ, TextField("Name"), StrConst("x")));
  try {
    // The callback is missing while the tree holds a field. Reaching the next line means no error
    // was raised, which has to be reported as a failure.
    EvaluateExpTokens(T.get(), nullptr, nullptr, nullptr, 0);
    ADD_FAILURE() << "no error";
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorCode, TARVEL_SQLPARSE);
    EXPECT_EQ(E.ErrorMessage, "Internal error: Column \"Name\" specified illegally");
  }
}

TEST_F(EvaluatorTest, MissingOperandsRaiseInsteadOfCrashing) {
  std::vector<TExpToken*> Trees = {
      Cmp(eoEQ, IntConst(1), nullptr),
      Typed(Unary(eoMINUS, "-", nullptr), dtInteger, 4),
      Pred(eoBETWEEN, {IntConst(1), IntConst(2)}),
      Pred(eoLIKE, {StrConst("a")}),
      Pred(eoIN, {}),
      Pred(eoSUBIN, {IntConst(1)}),
  };
  // An argument list with a hole in it.
  TExpToken* Holed = Pred(eoIN, {IntConst(1)});
  // Argument 0 exists and argument 2 is set, which leaves argument 1 empty in the middle of the
  // list.
  Holed->SetArgumentExpToken(2, IntConst(1));
  Trees.push_back(Holed);
  for (TExpToken* Tree : Trees) {
    TTree T(Tree);
    EXPECT_THROW(Run(T.get()), ETarvelEngineError) << T->FTokenLiteral;
  }
}

TEST_F(EvaluatorTest, SameTreeTwiceGivesIndependentResults) {
  TTree T(Typed(Binary(eoADD, "+", IntField("A"), IntConst(1)), dtInteger, 4));
  FRecord.SetInt("A", 1);
  EvaluateExpTokens(T.get(), nullptr, &FRecord, &FakeFieldCallback, 0);
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(T->FValue), 2);
  FRecord.SetNull("A");
  EvaluateExpTokens(T.get(), nullptr, &FRecord, &FakeFieldCallback, 0);
  // The NULL operand makes the sum NULL; the next run with 41 must give 42 with the flag cleared
  // again, so nothing carries over from this step.
  EXPECT_TRUE(T->FIsNull);
  FRecord.SetInt("A", 41);
  EvaluateExpTokens(T.get(), nullptr, &FRecord, &FakeFieldCallback, 0);
  EXPECT_FALSE(T->FIsNull) << "each evaluation clears the flag first";
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(T->FValue), 42);
}

TEST_F(EvaluatorTest, ShortCircuitedAndStoresOne) {
  FRecord.SetInt("A", 7);
  // A non-comparison left operand whose word is 7: OR keeps the left word,
  // normalised.
  TTree T(Logic(eoOR, Typed(IntField("A"), dtBoolean, 2), Cmp(eoEQ, IntConst(1), IntConst(1))));
  T->FLeftExpToken->FDataType = dtBoolean;
  // The word 7 counts as true, which ends the OR at the left operand; the stored result is 1 and
  // not 7.
  EXPECT_EQ(Run(T.get()), 1);
  EXPECT_EQ(FRecord.Calls["A"], 1);
}

// ---- concatenation and compare tokens ---------------------------------------------------

TEST_F(EvaluatorTest, ConcatenationSizesTheResult) {
  FRecord.SetText("First", "Ana");
  FRecord.SetText("Last", "");
  TTree T(Typed(Binary(eoADD, "+", TextField("First"), TextField("Last")), dtString, 41));
  EvaluateExpTokens(T.get(), nullptr, &FRecord, &FakeFieldCallback, 0);
  // "Ana" takes 4 bytes with its terminator and the empty text 1; joined they share one
  // terminator, so the size drops from the declared 41 to 4.
  EXPECT_EQ(T->FDataSize, 4 + 1 - 1);
  EXPECT_STREQ(reinterpret_cast<char*>(T->FValue), "Ana");
  // One NULL side counts as empty text and does not make the result NULL.
  EXPECT_FALSE(T->FIsNull);
}

TEST_F(EvaluatorTest, CompareTokenUsesPartialLengthAndCase) {
  FRecord.SetText("Name", "ABX");
  TTree T(Cmp(eoEQ, TextField("Name"), StrConst("abc")));
  T->FTokenType = etCOMPARE;
  T->FCaseInsensitive = true;
  T->FPartialLength = 2;
  // Two characters are compared without regard to case: "AB" against "ab" is equal.
  EXPECT_EQ(Run(T.get()), 1);
  // Zero means the whole text, so the third characters X and c now decide.
  T->FPartialLength = 0;
  EXPECT_EQ(Run(T.get()), 0);
  // A non-text compare token goes through the binary operators.
  FRecord.SetInt("A", 3);
  TTree N(Cmp(eoGT, IntField("A"), IntConst(2)));
  N->FTokenType = etCOMPARE;
  EXPECT_EQ(Run(N.get()), 1);
}

// ---- sub-selects and EXISTS ------------------------------------------------------------

class TFakeSubQuery : public TExpObject, public TSubSelectQueryServices {
 public:
  // The stub is both the token's source object and the query service, so it can hand out itself.
  TSubSelectQueryServices* SubSelectQuery() override { return this; }
  void BuildSubSelectFilter(TExpToken* InToken) override {
    ++FBuilds;
    FLastToken = InToken;
  }
  // The row count is the whole answer: any row means the value was found.
  std::int64_t ResultTableRecordCount() override { return FCount; }
  int FBuilds = 0;
  TExpToken* FLastToken = nullptr;
  std::int64_t FCount = 0;
};

TEST_F(EvaluatorTest, SubSelectInAsksTheQuery) {
  TFakeSubQuery Query;
  FRecord.SetInt("X", 1);
  for (TExpOperator Op : {eoSUBIN, eoNOTSUBIN}) {
    TExpToken* Sub = Field("SELECT", dtInteger, 4);
    Sub->FSourceObject = &Query;
    TTree T(Pred(Op, {IntField("X"), Sub}));
    for (std::int64_t Count : {0, 3}) {
      Query.FCount = Count;
      // Three rows make IN true and NOT IN false; zero rows give the opposite.
      const bool Expected = (Count != 0) == (Op == eoSUBIN);
      EXPECT_EQ(Run(T.get()), Expected ? 1 : 0) << int(Op) << " " << Count;
      // The query receives the IN token itself, through which it can reach both the value and the
      // sub-select.
      EXPECT_EQ(Query.FLastToken, T.get());
    }
  }
  // Two operators times two counts: the filter is built anew for each evaluation.
  EXPECT_EQ(Query.FBuilds, 4);
  EXPECT_EQ(FRecord.Calls["X"], 0) << "the SQL engine evaluates the value itself";
}

TEST_F(EvaluatorTest, ExistsTokenIsLeftToTheSqlEngine) {
  TTree T(Typed(Func(eoSUBEXISTS, "EXISTS", {IntField("X")}), dtBoolean, 2));
  // Presets the answer and a NULL flag. The evaluator must keep the word, clear the flag and leave
  // the argument alone; FRecord has no field X, so a callback would throw.
  T->FValue[0] = 1;
  T->FIsNull = true;
  EXPECT_EQ(Run(T.get()), 1);
  EXPECT_FALSE(T->FIsNull);
  EXPECT_EQ(FRecord.TotalCalls(), 0);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

using namespace tarvel::testing;

TEST(EvaluatorLocale, ComparisonsAndLikeUseTheGivenLocale) {
  constexpr std::int32_t kSpanish = 0x0C0A;
  const std::string Accented = "Ana\xE9";  // "Ana" followed by e acute
  for (std::int32_t Locale : {0, kSpanish}) {
    TTree Eq(Typed(Binary(eoEQ, "=", StrConst(Accented), StrConst("Anae")), dtBoolean, 2));
    EvaluateExpTokens(Eq.get(), nullptr, nullptr, nullptr, Locale);
    EXPECT_EQ(WordValue(*Eq), Locale == 0 ? 0 : 1) << "accents count only in byte order";
    TTree Like(Pred(eoLIKE, {StrConst(Accented), StrConst("Ana_")}));
    EvaluateExpTokens(Like.get(), nullptr, nullptr, nullptr, Locale);
    EXPECT_EQ(WordValue(*Like), 1);
    // Here the pattern's letter e must match the accented last character, which holds under the
    // locale but not in byte order. The underscore pattern above matches either way because it
    // accepts any character.
    TTree LikeE(Pred(eoLIKE, {StrConst(Accented), StrConst("%e")}));
    EvaluateExpTokens(LikeE.get(), nullptr, nullptr, nullptr, Locale);
    EXPECT_EQ(WordValue(*LikeE), Locale == 0 ? 0 : 1);
  }
}

}  // namespace
}  // namespace tarvel
