/*
 * Checks that TExpProgram, an expression laid out once from a token tree, gives the same outcome
 * as EvaluateExpTokens, which walks the tree. Both write their results into the tokens they
 * evaluate, so the comparisons parse the same text into twin trees and give one to each. The first
 * test runs a table of expressions over a set of records and compares token state, fields read and
 * errors. The later tests cover what a program may keep between evaluations and what it must read
 * anew: constants, LIKE patterns, escape characters, locales and field types. Fields get their
 * values from a callback, so a test can feed a token whatever bytes or type it needs.
 */
#include "engine/expr/ExpProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/BCD.h"
#include "engine/base/ConvertError.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/Wildcard.h"
#include "engine/expr/FilterFolding.h"
#include "engine/expr/FloatErrors.h"
#include "engine/expr/FunctionEval_testutil.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// Every token of a tree in a fixed order (operands, then arguments).
void Collect(TExpToken* T, std::vector<TExpToken*>& Out) {
  // Leaves and one-operand tokens have null operands, and these add nothing to the list. A token
  // comes before its operands, so "Qty > 10" gives the operator, Qty, 10. Twin trees thus pair up
  // index by index.
  if (T == nullptr) return;
  Out.push_back(T);
  Collect(T->FLeftExpToken, Out);
  Collect(T->FRightExpToken, Out);
  for (TExpToken* A : T->FArgumentExpTokens) Collect(A, Out);
}

// What an evaluation raised ("" when nothing).
std::string Failure(const std::function<void()>& Body) {
  // Turns an error into text so that two evaluations can be compared with one string check. An
  // exception of another type is not caught here and fails the test that called.
  try {
    Body();
  } catch (const ETarvelEngineError& E) {
    // Code and message both count: the program has to report the same error with the same details,
    // not just fail as well.
    return "engine error " + std::to_string(E.ErrorCode) + ": " + E.ErrorMessage;
  } catch (const EInvalidOp&) {
    return "invalid operation";
  } catch (const EOverflow&) {
    return "overflow";
  } catch (const EConvertError& E) {
    return std::string("conversion: ") + E.what();
  }
  return "";
}

// The two trees hold the same state in every token: values (the whole
// buffer), null and invalid flags, types and sizes.
void ExpectSameTokens(TExpToken* Walked, TExpToken* Run, const std::string& Where) {
  std::vector<TExpToken*> A, B;
  Collect(Walked, A);
  Collect(Run, B);
  // Must come before the loop, which indexes B by the size of A. A failed ASSERT leaves only this
  // helper; the calling test goes on with its next record.
  ASSERT_EQ(A.size(), B.size()) << Where;
  for (std::size_t I = 0; I < A.size(); ++I) {
    const TExpToken& X = *A[I];
    const TExpToken& Y = *B[I];
    SCOPED_TRACE(Where + ", token " + std::to_string(I) + " '" + X.FTokenLiteral + X.FFieldName +
                 "'");
    EXPECT_EQ(X.FIsNull, Y.FIsNull);
    EXPECT_EQ(X.FInvalidValue, Y.FInvalidValue);
    EXPECT_EQ(X.FDataType, Y.FDataType);
    EXPECT_EQ(X.FDataSize, Y.FDataSize);
    EXPECT_EQ(X.FDataDecimals, Y.FDataDecimals);
    // An ASSERT, because the memcmp below reads X's size from both buffers and would run past the
    // end of a smaller Y.
    ASSERT_EQ(X.FValueBufferSize, Y.FValueBufferSize);
    // A buffer of size 0 has a null FValue, which memcmp must not get. The comparison covers bytes
    // beyond the current value too, so leftovers of an earlier record must match, and it tells
    // -0.0 from 0.0.
    if (X.FValueBufferSize > 0) {
      EXPECT_EQ(std::memcmp(X.FValue, Y.FValue, static_cast<std::size_t>(X.FValueBufferSize)), 0)
          << "values differ";
    }
  }
}

// Records where types meet their limits, texts that collations order
// differently, and one record of NULLs.
std::vector<TRow> Rows() {
  TBCDValue Ten, Tiny, Minus;
  CurrToBCDValue(2, Ten, 100000);
  CurrToBCDValue(4, Tiny, 1);
  CurrToBCDValue(2, Minus, -25000);
  // A field that a record does not set reads as NULL, so the partly filled records also mix NULLs
  // with values inside one expression.
  std::vector<TRow> R(9);
  R[0].Str("Name", "Smith").Str("Code", "C1").Set<std::int32_t>("Qty", 7)
      .Set<std::int16_t>("Small", -32768).Set<std::uint16_t>("W", 0)
      .Set<std::int64_t>("Big", INT64_MAX).Set<double>("Price", 2.5).Set("Amount", Ten)
      .Set<std::int16_t>("Active", 1).Set<std::int32_t>("OrderDate", DayNumber(2024, 2, 29))
      .Set<std::int32_t>("Start", 3600000)
      .Set<double>("Stamp", DayNumber(2024, 2, 29) * 86400000.0 + 1000);
  // Differs from R[0] in the case of Name and Code only, for the collations. Big is 2^53 + 1,
  // which a double would round to 9007199254740992; "Big > 9007199254740992" therefore holds only
  // when the comparison does not go through a double.
  R[1].Str("Name", "smith").Str("Code", "c1").Set<std::int32_t>("Qty", 0)
      .Set<std::int16_t>("Small", 32767).Set<std::uint16_t>("W", 65535)
      .Set<std::int64_t>("Big", 9007199254740993).Set<double>("Price", -0.0)
      .Set("Amount", Tiny).Set<std::int16_t>("Active", 0)
      .Set<std::int32_t>("OrderDate", DayNumber(1899, 12, 30)).Set<std::int32_t>("Start", 0)
      .Set<double>("Stamp", DayNumber(2024, 2, 29) * 86400000.0);
  // The blanks at the end of Fixed meet the constant 'ab', which has none. Name is two characters
  // long, the length that the pattern '_u' asks for.
  R[2].Str("Name", "\xD1u").Str("Fixed", "ab   ").Set<std::int32_t>("Qty", INT32_MIN)
      .Set<std::int64_t>("Big", INT64_MIN).Set<double>("Price", 1e300)
      .Set("Amount", Minus).Set<std::int32_t>("OrderDate", DayNumber(2024, 3, 1));
  // Small, W, Big and Price all hold 7, so comparisons across types meet equal values here. Start
  // is the last millisecond of a day, 86400000 - 1.
  R[3].Str("Name", "Nube").Str("Notes", "memo text").Set<std::int32_t>("Qty", 2147483647)
      .Set<std::int16_t>("Small", 7).Set<std::uint16_t>("W", 7).Set<std::int64_t>("Big", 7)
      .Set<double>("Price", 7.0).Set<std::int32_t>("Start", 86399999);
  // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
  // the b, a and c of "baco" would become part of the escape.
  R[4].Str("Name", "\xC1" "baco").Str("Code", "abeja").Set<std::int32_t>("Qty", -8)
      .Set<double>("Price", 7.5).Set<std::int16_t>("Active", 1);
  // Qty 10 and Price 500.0 sit exactly on the limits used in kCases, where > and >= (or < and <=)
  // part ways.
  R[5].Str("Name", "M").Set<std::int32_t>("Qty", 10).Set<double>("Price", 500.0)
      .Set<std::int64_t>("Big", 10).Set<std::int32_t>("OrderDate", DayNumber(2020, 1, 1));
  // 0.1 + 0.2 is 0.30000000000000004 as a double, just off the 0.3 of "Price = 0.3". Name is
  // exactly the prefix in 'Smi*', with nothing left for the star.
  R[6].Str("Name", "Smi").Str("Code", "SMI").Set<std::int32_t>("Qty", 11)
      .Set<double>("Price", 0.1 + 0.2);
  // Equal as doubles, not as the extended reals the operators compare.
  R[8].Set<std::int64_t>("Big", 9007199254740993).Set<double>("Price", 9007199254740992.0)
      .Set<std::int16_t>("Active", 0).Set<std::int32_t>("Qty", 3);
  // R[7]: every field NULL.
  return R;
}

struct TCase {
  const char* Text;
  bool Filter;  // verified as a filter (booleans transformed)
};

// No expected results are listed, since the tree walk supplies them; a new case needs only its
// text and flag. Each runs with 4 foldings, 3 locales and 9 records, 108 evaluations on either
// side. An expression may fail, as "Qty / 0" can, provided that both sides fail alike.
const TCase kCases[] = {
    // Typed comparisons: each pair of types, each operator.
    {"Qty > 10", true}, {"Qty >= 10", true}, {"Qty < 10", true}, {"Qty <= 10", true},
    {"Qty = 7", true}, {"Qty <> 7", true}, {"Small < W", true}, {"W >= Small", true},
    {"Big = Qty", true}, {"Big > 9007199254740992", true}, {"Small = -32768", true},
    {"Price < 500.0", true}, {"Price = 0.3", true}, {"Price >= Qty", true},
    {"Qty < Price", true}, {"Big <> Price", true}, {"Big > Price", true}, {"Price >= Big", true}, {"Price = -0.0", true},
    {"Qty < 7.5", true}, {"Small > -100000", true}, {"W = 65535.5", true},
    {"OrderDate >= '2020-01-01'", true}, {"OrderDate = '2024-02-29'", true},
    {"OrderDate < OrderDate", true}, {"Start > '00:30'", true}, {"Start <= Start", true},
    {"Stamp > '2024-02-29 00:00:00'", true}, {"Stamp = Stamp", true},
    {"OrderDate = Stamp", true}, {"Stamp >= OrderDate", true},
    {"Amount > 5", true}, {"Amount = Amount", true}, {"Amount < Price", true},
    {"Active = TRUE", true}, {"Active <> Qty", true}, {"Qty = TRUE", true},
    // Texts, collations, case, prefixes.
    {"Name >= 'M'", true}, {"Name < 'n'", true}, {"Name = 'Smith'", true},
    {"Name <> Code", true}, {"Name > Code", true}, {"Code = 'c1'", true},
    {"Name = 'Smi*'", true}, {"Name LIKE 'Sm%'", true}, {"Name NOT LIKE '_u'", true},
    {"Name LIKE '%mi%'", true}, {"Name NOT LIKE '%i%'", true}, {"Name LIKE 'S%h'", true},
    {"Name LIKE '%'", true}, {"Name LIKE '%%'", true}, {"Name LIKE 'Smith'", true},
    {"Notes LIKE '%text'", true}, {"Code LIKE Name", true}, {"Name LIKE Code + '%'", true},
    {"UPPER(Name) LIKE '%MI%'", true}, {"Name LIKE '%!%' ESCAPE '!'", true},
    {"Name LIKE 'Sm_th' ESCAPE Code", true}, {"Name LIKE NULL", true},
    {"Name LIKE '%u' OR Name LIKE '%e'", true},
    {"UPPER(Name) = 'SMITH'", true}, {"Fixed = 'ab'", true}, {"Notes = 'memo text'", true},
    {"Notes > 'a'", true}, {"Name <= Name", true}, {"Code < Name", true}, {"Name >= Code", true},
    {"Fixed > 'ab'", true}, {"Notes <> Name", true}, {"Name = '*'", true}, {"Name <> '*'", true},
    // NULL tests and logic with short-circuits.
    {"Name IS NULL", true}, {"Qty IS NOT NULL", true}, {"Qty = NULL", true},
    {"NOT (Qty > 10)", true}, {"Qty > 10 AND Price < 500.0 AND Name >= 'M' AND "
                                "OrderDate >= '2020-01-01' AND Qty <> 7", true},
    {"Qty > 10 OR Price < 500.0 OR Name >= 'M'", true},
    {"(Qty > 0 AND Price > 1) OR (Name = 'Nube' AND NOT Active)", true},
    {"Active AND Qty", true}, {"Active OR Small", true}, {"NOT Qty", true},
    {"Qty AND (Small OR Big)", true}, {"Active AND Active", false},
    {"Active OR Active", false}, {"NOT Active", false}, {"Active AND (Active OR Active)", false},
    // Sets and ranges.
    {"Qty IN (7, 10, 11)", true}, {"Qty NOT IN (7.5, 0)", true},
    {"Name IN ('Smith', 'Nube')", true}, {"Qty BETWEEN 0 AND 10", true},
    {"Price NOT BETWEEN 1 AND 7.5", true}, {"OrderDate BETWEEN '2024-01-01' AND '2024-12-31'", true},
    {"Qty + 1 BETWEEN Small AND 11", true}, {"Qty BETWEEN Small + 1 AND Big", true},
    {"Qty BETWEEN -8 AND Qty * 2", true}, {"Name BETWEEN 'A' AND 'N'", true},
    {"Name NOT BETWEEN Code AND 'Z'", true}, {"Amount BETWEEN 0 AND Price", true},
    {"Stamp BETWEEN OrderDate AND OrderDate + 1", true}, {"Big BETWEEN Price AND Price", true},
    {"Qty IN (Small, Big, 11)", true}, {"Qty IN (NULL, 7)", true}, {"Price IN (7, 7.5, Qty)", true},
    {"Name NOT IN ('smith', Code)", true}, {"Qty IN (Small + 1, 7)", true},
    {"Amount IN (10, Qty)", true}, {"OrderDate IN ('2024-02-29', '2020-01-01')", true},
    // Values: arithmetic, concatenation, NULLs, errors, functions.
    {"Qty + 1", false}, {"Qty - Small * 2", false}, {"-Qty", false}, {"+Price", false},
    {"Price / Qty", false}, {"Qty / 0", false}, {"Qty MOD 3", false}, {"Big * Big", false},
    {"Amount * 3 + Qty", false}, {"Amount / Price", false}, {"-Amount", false},
    {"Price * 1e300", false}, {"Name + Code", false}, {"Name + ' ' + Code", false},
    {"OrderDate + 1", false}, {"Stamp - OrderDate", false}, {"Start + 1000", false},
    {"Qty + 1 > Price * 2", true}, {"(Qty + 1) * 2 = Small", true},
    {"IF(Qty > 7 THEN 'big' ELSE 'small')", false}, {"COALESCE(Name, Code, 'none')", false},
    {"SUBSTRING(Name FROM 2 FOR 3) = 'mit'", true}, {"LENGTH(Name) > 3", true},
    {"ABS(Qty) >= 8", true}, {"CAST(Qty AS VARCHAR(12)) = '7'", true},
};

// The program and the tree walk, on twin trees of each expression, each
// folding and each locale, record by record: the same tokens evaluated to
// the same state, the same fields read in the same order, the same errors.
TEST(TExpProgram, EvaluatesEveryTokenAsTheTreeWalk) {
  const std::vector<TRow> Records = Rows();
  const std::int32_t Locales[] = {0, 0x0407, 0x0C0A};
  // Unscoped, so that std::to_string can print the folding as a number, 0 to 3, in the failure
  // text.
  enum TFolding { fNone, fFilter, fCaseInsensitive, fSQL };
  for (const TCase& C : kCases) {
    for (TFolding Folding : {fNone, fFilter, fCaseInsensitive, fSQL}) {
      // Parsed twice on purpose: with one shared tree the second evaluation would overwrite the
      // state left by the first, and the comparison would check the tree against itself.
      TTree WalkSource = ParseVerified(C.Text, C.Filter, true);
      TTree RunSource = ParseVerified(C.Text, C.Filter, true);
      ASSERT_TRUE(WalkSource && RunSource) << C.Text;
      TTree WalkFolded, RunFolded;
      if (Folding != fNone) {
        TRow None;
        // The flags are set one at a time: fFilter folds with both off, fCaseInsensitive and fSQL
        // with just their own on.
        const bool NoPartialMatch = Folding == fSQL;
        const bool CaseInsensitive = Folding == fCaseInsensitive;
        WalkFolded.reset(FoldExpTokens(WalkSource.get(), &None, &RowFieldCallback,
                                       NoPartialMatch, CaseInsensitive, 0));
        RunFolded.reset(FoldExpTokens(RunSource.get(), &None, &RowFieldCallback, NoPartialMatch,
                                      CaseInsensitive, 0));
        ASSERT_TRUE(WalkFolded && RunFolded) << C.Text;
      }
      TExpToken* Walked = Folding == fNone ? WalkSource.get() : WalkFolded.get();
      TExpToken* Run = Folding == fNone ? RunSource.get() : RunFolded.get();
      // Made once per tree, outside the locale and record loops. The 27 evaluations that follow
      // share it, so anything kept from one record or locale that wrongly reached the next would
      // show as a difference from the walk.
      const TExpProgram Program(Run);
      for (std::int32_t Locale : Locales) {
        for (std::size_t R = 0; R < Records.size(); ++R) {
          const std::string Where = std::string(C.Text) + ", folding " +
                                    std::to_string(Folding) + ", locale " +
                                    std::to_string(Locale) + ", record " + std::to_string(R);
          // Fresh copies for each side, so that neither list of calls holds reads of the other
          // side or of an earlier evaluation.
          TRow WalkRow = Records[R], RunRow = Records[R];
          const std::string WalkError = Failure(
              [&] { EvaluateExpTokens(Walked, nullptr, &WalkRow, &RowFieldCallback, Locale); });
          const std::string RunError =
              Failure([&] { Program.Evaluate(nullptr, &RunRow, &RowFieldCallback, Locale); });
          EXPECT_EQ(RunError, WalkError) << Where;
          // Checked after errors as well. A field that one side reads and the other skips in a
          // short-circuit shows up here even when the results agree.
          EXPECT_EQ(RunRow.Calls, WalkRow.Calls) << Where;
          // After an error the enclosing tokens' flags may differ (ExpProgram.h).
          if (WalkError.empty()) ExpectSameTokens(Walked, Run, Where);
        }
      }
    }
  }
}

// A program reads its constants from the tokens at every evaluation: a
// constant changed after the layout (a parameter given a new value) counts.
TEST(TExpProgram, ConstantsChangedAfterTheLayoutCount) {
  TTree Tree = ParseVerified("Qty > 5 AND Price < 2.75", true);
  ASSERT_TRUE(Tree);
  const TExpProgram Program(Tree.get());
  // 7 > 5 and 2.5 < 2.75 both hold at first. Price keeps passing throughout, so a later change of
  // the result can come only from the constant of the left comparison.
  TRow Row;
  Row.Set<std::int32_t>("Qty", 7).Set<double>("Price", 2.5);
  EXPECT_TRUE(Program.Passes(nullptr, &Row, &RowFieldCallback, 0));
  TExpToken* Five = Tree->FLeftExpToken->FRightExpToken;
  // Makes sure that the path through the tree led to the constant before its bytes are
  // overwritten.
  ASSERT_EQ(Five->FTokenType, etCONST);
  const std::int32_t Nine = 9;
  std::memcpy(Five->FValue, &Nine, sizeof Nine);
  EXPECT_FALSE(Program.Passes(nullptr, &Row, &RowFieldCallback, 0));
  Five->FIsNull = true;  // Qty > NULL: never true
  std::memcpy(Five->FValue, &Nine, sizeof Nine);
  EXPECT_FALSE(Program.Passes(nullptr, &Row, &RowFieldCallback, 0));
}

// A LIKE keeps its pattern taken apart between evaluations only while the
// pattern token reads the same: a pattern or an escape character changed
// after the layout (a parameter given a new value) is taken apart anew.
TEST(TExpProgram, APatternChangedAfterTheLayoutCounts) {
  TTree Tree = ParseVerified("Name LIKE '%mi%' ESCAPE '!'", true);
  ASSERT_TRUE(Tree);
  const TExpProgram Program(Tree.get());
  // The LIKE is the root token here, with the pattern as argument 1 and the escape character as
  // argument 2.
  TExpToken* Pattern = Tree->GetArgumentExpToken(1);
  TExpToken* Escape = Tree->GetArgumentExpToken(2);
  ASSERT_TRUE(Pattern != nullptr && Escape != nullptr);
  ASSERT_EQ(Pattern->FTokenType, etCONST);
  const auto SetText = [](TExpToken* Token, const char* Text) {
    // Strictly less, to leave room for the zero byte. The buffer is not cleared, so a shorter text
    // leaves old bytes behind its end: "%m" written over "%xy%" is followed by a zero and a stale
    // "%".
    ASSERT_LT(std::strlen(Text), static_cast<std::size_t>(Token->FValueBufferSize));
    std::memcpy(Token->FValue, Text, std::strlen(Text) + 1);
  };
  TRow Row;
  Row.Str("Name", "Smith");
  // The order of the steps matters, because each is judged against what the one before left in the
  // program. The second repeats the first, so a kept pattern may be used again; later ones change
  // the pattern, only the escape character or only the locale; the last returns to the first
  // pattern.
  struct TStep {
    const char* Pattern;
    // In "S#m_th" the escape alone decides. With "!" the "#" is an ordinary character that Smith
    // lacks; with "#" it makes the m literal, and "_" then matches the i.
    const char* Escape;
    // "%m\xEDth" runs with locale 0, then 0x0C0A, then 0 again. The accented letter matches the
    // plain i only under 0x0C0A, so a match result or pattern tied to the earlier locale would
    // fail here.
    std::int32_t Locale;
    bool Expected;
  } Steps[] = {
      {"%mi%", "!", 0, true},          {"%mi%", "!", 0, true},
      {"%xy%", "!", 0, false},         {"%m", "!", 0, false},
      {"%th", "!", 0, true},           {"Sm_th", "!", 0, true},
      {"Sm!_th", "!", 0, false},       {"S#m_th", "!", 0, false},
      {"S#m_th", "#", 0, true},        {"%TH", "!", 0, false},
      {"%m\xEDth", "!", 0, false},     {"%m\xEDth", "!", 0x0C0A, true},
      {"%m\xEDth", "!", 0, false},     {"%mi%", "!", 0, true},
  };
  for (const TStep& Step : Steps) {
    SetText(Pattern, Step.Pattern);
    SetText(Escape, Step.Escape);
    SCOPED_TRACE(std::string(Step.Pattern) + " ESCAPE " + Step.Escape);
    EXPECT_EQ(Program.Passes(nullptr, &Row, &RowFieldCallback, Step.Locale), Step.Expected);
    // Asks the matching function directly with the same texts. If this fails too, the expected
    // value or the matcher is at issue; if only the check above fails, it is the program.
    EXPECT_EQ(StrMatchesLike(Step.Locale, "Smith", Step.Pattern, Step.Escape[0]), Step.Expected);
  }
}

// A LIKE value that fills its buffer without a zero byte is matched whole
// (LikeText copies it), by the program as by the walk.
TEST(TExpProgram, ALikeValueFillingItsBufferMatchesAsTheWalk) {
  const auto Filled = [](void*, std::uint8_t*, TExpToken* Field) {
    std::memset(Field->FValue, 'a', static_cast<std::size_t>(Field->FValueBufferSize));
    // The single b in the very last byte shows whether the whole buffer was matched: '%b' holds
    // only if that byte is seen, '%a' only if it is lost.
    Field->FValue[Field->FValueBufferSize - 1] = 'b';
    Field->FIsNull = false;
    return true;
  };
  for (const char* Text : {"Name LIKE '%b'", "Name LIKE '%a'", "Name LIKE 'a%ab'",
                           "Name LIKE '_%b'", "Name NOT LIKE '%aab%'"}) {
    TTree Walked = ParseVerified(Text, true);
    TTree Run = ParseVerified(Text, true);
    ASSERT_TRUE(Walked && Run) << Text;
    const TExpProgram Program(Run.get());
    EvaluateExpTokens(Walked.get(), nullptr, nullptr, Filled, 0);
    Program.Evaluate(nullptr, nullptr, Filled, 0);
    EXPECT_EQ(ValueAs<std::int16_t>(*Run), ValueAs<std::int16_t>(*Walked)) << Text;
  }
}

// A field whose type at evaluation differs from the verified one (a step
// made for integers meeting a float) is compared by the general operator,
// as the walk compares it.
TEST(TExpProgram, ATypeChangedAtEvaluationUsesTheGeneralOperator) {
  for (bool UseProgram : {false, true}) {
    // Parsed anew for each pass, since the callback changes the type of the field token in the
    // tree and that change would stay for the next pass.
    TTree Tree = ParseVerified("Qty > 7", true);
    ASSERT_TRUE(Tree);
    const TExpProgram Program(Tree.get());
    const auto AsFloat = [](void*, std::uint8_t*, TExpToken* Field) {
      Field->FDataType = dtFloat;
      // 7.5 tells the ways of comparing apart. As a float it is greater than 7; cut to an integer
      // it is 7 and is not. Read as a 32-bit integer on a little-endian machine, its first four
      // bytes are 0, which also fails.
      const double Value = 7.5;
      std::memcpy(Field->FValue, &Value, sizeof Value);
      Field->FIsNull = false;
      return true;
    };
    if (UseProgram)
      EXPECT_TRUE(Program.Passes(nullptr, nullptr, AsFloat, 0));
    else
      EvaluateExpTokens(Tree.get(), nullptr, nullptr, AsFloat, 0);
    EXPECT_EQ(ValueAs<std::int16_t>(*Tree), 1) << UseProgram;
  }
}

// No field callback: the walk's error, raised when the field is reached.
TEST(TExpProgram, AFieldWithoutCallbackRaisesTheWalksError) {
  TTree Walked = ParseVerified("Qty > 1 OR Name = 'x'", true);
  TTree Run = ParseVerified("Qty > 1 OR Name = 'x'", true);
  const TExpProgram Program(Run.get());
  const std::string Expected =
      Failure([&] { EvaluateExpTokens(Walked.get(), nullptr, nullptr, nullptr, 0); });
  // Shows that the walk really failed, so the next check cannot pass by comparing two empty texts,
  // and that it failed at Qty, the first field reached.
  EXPECT_NE(Expected.find("Qty"), std::string::npos) << Expected;
  EXPECT_EQ(Failure([&] { Program.Evaluate(nullptr, nullptr, nullptr, 0); }), Expected);
  // A program may be made from no tree at all; it then passes no record and raises no error, even
  // without a callback.
  const TExpProgram Empty(nullptr);
  EXPECT_FALSE(Empty.Passes(nullptr, nullptr, nullptr, 0));
}

}  // namespace
}  // namespace tarvel
