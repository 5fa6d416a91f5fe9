#include "engine/expr/FilterFolding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/ExpressionParser_testutil.h"
#include "engine/expr/FloatErrors.h"
#include "engine/expr/FunctionEval_testutil.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// The text of a folded tree: RenderTree's forms, with a compare shown as
// (left EQ/n right) for a partial length n and a trailing "ci" when it
// ignores case, 16-bit constants as 123S and saturated constants marked "!".
std::string Render(const TExpToken* T) {
  if (T == nullptr) return "nil";
  switch (T->FTokenType) {
    case etCONST: {
      std::string S;
      if (!T->FIsNull && T->FDataType == dtSmallInt) {
        std::int16_t V;
        std::memcpy(&V, T->FValue, 2);
        S = std::to_string(V) + "S";
      } else {
        S = RenderTree(T);
      }
      return T->FInvalidValue ? S + "!" : S;
    }
    case etUNARY:
      return OperatorName(T->FTokenOperator) + "(" + Render(T->FLeftExpToken) + ")";
    case etBINARY:
    case etCOMPARE: {
      std::string Op = OperatorName(T->FTokenOperator);
      if (T->FTokenType == etCOMPARE) {
        Op += "/" + std::to_string(T->FPartialLength);
        if (T->FCaseInsensitive) Op += "ci";
      } else if (T->FCaseInsensitive) {
        Op += "ci";
      }
      return "(" + Render(T->FLeftExpToken) + " " + Op + " " + Render(T->FRightExpToken) + ")";
    }
    case etFIELD:
      return RenderTree(T);
    default: {
      std::string S = OperatorName(T->FTokenOperator) + (T->FCaseInsensitive ? "ci(" : "(");
      for (std::size_t i = 0; i < T->FArgumentExpTokens.size(); ++i)
        S += (i > 0 ? ", " : "") + Render(T->FArgumentExpTokens[i]);
      return S + ")";
    }
  }
}

struct TFolded {
  TTree Source;
  TTree Folded;
};

TFolded Fold(const std::string& Text, bool NoPartialMatch = false, bool CaseInsensitive = false) {
  TFolded F{ParseVerified(Text), nullptr};
  if (!F.Source) return F;
  TRow Row;
  F.Folded.reset(FoldExpTokens(F.Source.get(), &Row, &RowFieldCallback, NoPartialMatch,
                               CaseInsensitive, 0));
  EXPECT_TRUE(Row.Calls.empty()) << "folding asked for a field value";
  return F;
}

struct TShapeCase {
  const char* Expression;
  const char* Folded;
  bool NoPartialMatch = false;
  bool CaseInsensitive = false;
};

TEST(FoldExpTokens, TreeShapes) {
  const TShapeCase Cases[] = {
      // Trailing "*" in an equality: a partial compare, unless "*" is plain.
      {"Name = 'Smi*'", "([Name] EQ/3 'Smi')"},
      {"Name = 'Smi***'", "([Name] EQ/3 'Smi')"},
      {"Name <> 'Smi*'", "([Name] NE/3 'Smi')"},
      {"Name = 'Smi*'", "([Name] EQ/0 'Smi*')", true},
      {"Name = 'S*i*'", "([Name] EQ 'S*i*')"},
      {"Name > 'Smi*'", "([Name] GT 'Smi*')"},
      // Only wildcards: a NULL test (IS NOT NULL; IS NULL for <>).
      {"Name = '*'", "([Name] NE NULL)"},
      {"Name <> '**'", "([Name] EQ NULL)"},
      {"Name LIKE '%'", "([Name] NE NULL)"},
      {"Name NOT LIKE '%%'", "([Name] EQ NULL)"},
      {"Code LIKE '%' ESCAPE '\\'", "([Code] NE NULL)"},
      // Case-insensitive equality tests only.
      {"Name = 'abc'", "([Name] EQ/0ci 'abc')", false, true},
      {"Name = 'ab*'", "([Name] EQ/2ci 'ab')", false, true},
      {"Name > 'abc'", "([Name] GT 'abc')", false, true},
      {"Name = 'abc'", "([Name] EQ 'abc')"},
      // LIKE with a prefix pattern becomes a partial compare.
      {"Name LIKE 'ab%'", "([Name] EQ/2 'ab')"},
      {"Name NOT LIKE 'ab%%'", "([Name] NE/2 'ab')"},
      {"Name LIKE 'a_c%'", "LIKE([Name], 'a_c%')"},
      {"Name LIKE 'a%c'", "LIKE([Name], 'a%c')"},
      {"Name LIKE 'abc'", "LIKE([Name], 'abc')"},
      {"Name LIKE 'A\\%B%' ESCAPE '\\'", "([Name] EQ/3 'A%B')"},
      {"Name LIKE 'A\\%%' ESCAPE '\\'", "([Name] EQ/2 'A%')"},
      {"Name LIKE '\\%' ESCAPE '\\'", "LIKE([Name], '\\%', '\\')"},
      {"Name LIKE Code", "LIKE([Name], [Code])"},
      {"UPPER(Name) LIKE UPPER('ab%')", "(UPPER([Name]) EQ/2ci 'AB')"},
      // Field-free operands are computed in the other side's type when
      // that keeps every comparison's truth; otherwise they keep their own
      // type and are marked.
      {"Qty > 10 + 5", "([Qty] GT 15)"},
      {"-5 < Qty", "(-5 LT [Qty])"},
      {"Small = 100", "([Small] EQ 100S)"},
      {"Small = 100000", "([Small] EQ 100000!)"},
      {"Small = -100000", "([Small] EQ -100000!)"},
      {"Qty = 3.7", "([Qty] EQ 3.7F!)"},
      {"Qty = 3.0", "([Qty] EQ 3)"},
      {"Qty IN (1, 2.5)", "IN([Qty], 1, 2.5F!)"},
      {"Qty NOT BETWEEN 1 + 1 AND 2 * 5", "NOTBETWEEN([Qty], 2, 10)"},
      {"UPPER(Name) = UPPER('abc')", "(UPPER([Name]) EQci 'ABC')"},
      {"UPPER(Name) IN (UPPER('a'), UPPER('b'))", "INci(UPPER([Name]), 'A', 'B')"},
      {"UPPER(Name) IN (UPPER('a'), 'b')", "IN(UPPER([Name]), 'A', 'b')"},
      // Arithmetic and logic keep their shape with constant operands.
      {"Qty * (2 + 3) > 1 AND NOT (1 = 2)", "((([Qty] MUL 5) GT 1) AND TRUE)"},
      {"LENGTH(Name) = LENGTH('abc')", "(LENGTH([Name]) EQ 3)"},
      {"SUBSTRING(Name FROM 1 + 1 FOR 2) = 'mi'", "(SUBSTRING([Name], 2, 2) EQ 'mi')"},
  };
  for (const TShapeCase& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TFolded F = Fold(C.Expression, C.NoPartialMatch, C.CaseInsensitive);
    ASSERT_TRUE(F.Folded);
    EXPECT_EQ(Render(F.Folded.get()), C.Folded);
  }
}

// The folded tree means what the source meant, record by record.
TEST(FoldExpTokens, FoldedFiltersSelectTheSameRecords) {
  const char* Filters[] = {
      "Qty > 10 + 5 AND Name <> 'x'",
      "LENGTH(Name) = 5 OR Qty < 2 * 3",
      "IF(Qty > 3 THEN 'a' ELSE 'b') = 'a'",
      "Qty IN (1, 7, 2 * 4)",
      "Qty BETWEEN 1 + 1 AND 10",
      "UPPER(Name) = UPPER('smith')",
      "Name LIKE 'Sm%'",
      "Name NOT LIKE 'Sm%'",
      "CASE WHEN Qty = 7 THEN 'a' ELSE 'b' END = 'a'",
      "CASE WHEN 1 = 2 THEN Name WHEN Qty > 5 THEN 'big' ELSE UPPER('small') END = 'big'",
      "CASE WHEN Qty < 0 THEN 'neg' ELSE Name END = 'Smith'",
      "CASE WHEN 1 = 1 THEN Name ELSE 'x' END = 'Smith'",
      "COALESCE(Code, Name, 'x' + 'y') = 'xy'",
      "Price > POWER(2 TO 3) - 0.5",
      "Small = 100000",
      "Small < 100000",
      "Qty = 7.5",
  };
  TRow Rows[4];
  Rows[0].Str("Name", "Smith").Set<std::int32_t>("Qty", 7).Set<double>("Price", 9.0);
  Rows[1].Str("Name", "Jones").Set<std::int32_t>("Qty", 1).Set<double>("Price", 7.0);
  Rows[2].Set<std::int32_t>("Qty", 8).Set<std::int16_t>("Small", 32767);
  Rows[3].Str("Name", "smith").Str("Code", "C1").Set<std::int32_t>("Qty", 20);
  for (const char* Filter : Filters) {
    SCOPED_TRACE(Filter);
    TFolded F = Fold(Filter);
    ASSERT_TRUE(F.Folded);
    for (TRow& Row : Rows) {
      const std::int16_t Expected = ValueAs<std::int16_t>(EvaluateRow(F.Source, Row));
      const std::int16_t Actual = ValueAs<std::int16_t>(EvaluateRow(F.Folded, Row));
      EXPECT_EQ(Actual != 0, Expected != 0) << Render(F.Folded.get());
    }
  }
}

// Folding never changes a filter's result: a constant that is fractional,
// out of the other side's range or of another kind of value (TRUE against
// an integer) keeps its own type, and every filter selects, row by row,
// what it selects unfolded. Filters are verified as filters are, with the
// boolean transformation.
TEST(FoldExpTokens, FoldingNeverChangesAFiltersResult) {
  const char* Filters[] = {
      "Qty < 7.5", "Qty <= 7.5", "Qty > 7.5", "Qty >= 6.9", "Qty = 7.7", "Qty <> 7.7",
      "Qty = 7.0", "Qty > -2147483649", "Qty < 2147483648", "Qty = 4294967303",
      "Small > -100000", "Small < 100000", "Small = 100000", "Small <> -100000",
      "Small >= -32768.5", "Small <= 32767.5",
      "W > -1", "W < 65536", "W = 65535.5", "W <= -0.5", "W >= 0.5",
      "Big = 1e30", "Big < 1e30", "Big > -1e30", "Big = 9007199254740993",
      "Big = 9007199254740992.0", "Big >= 9.3e18",
      "Price = 1", "Price < 3", "Price > 2.4",
      "Amount / 3 > 3.33327", "Amount / 3 < 3.33335", "Amount = 10.001",
      "Amount > 9.99995", "Amount = 10", "Amount < 10.00001", "Amount = 0.3",
      "Qty", "NOT Qty", "Qty AND Active", "Small OR Qty", "Qty = TRUE", "Small = FALSE",
      "Big <> TRUE", "W = FALSE",
      "Active = 2", "Active = 0", "Active <> 7",
      "Qty IN (7.5, 8)", "Qty IN (6.9, 7)", "Qty NOT IN (7.2, 0.5)",
      "Qty BETWEEN 6.5 AND 7.5", "Qty NOT BETWEEN 7.2 AND 9",
      "Small BETWEEN -100000 AND 100000", "Small NOT BETWEEN -100000 AND -40000",
      "W IN (-1, 65536, 65535)",
  };
  TBCDValue Ten, Small;
  CurrToBCDValue(2, Ten, 100000);
  CurrToBCDValue(2, Small, 3000);
  std::vector<TRow> Rows(5);
  Rows[0].Set<std::int32_t>("Qty", 7).Set<std::int16_t>("Small", -32768)
      .Set<std::uint16_t>("W", 0).Set<std::int64_t>("Big", INT64_MAX)
      .Set<double>("Price", 2.5).Set("Amount", Ten).Set<std::int16_t>("Active", 1);
  Rows[1].Set<std::int32_t>("Qty", 0).Set<std::int16_t>("Small", 32767)
      .Set<std::uint16_t>("W", 65535).Set<std::int64_t>("Big", 9007199254740993)
      .Set<double>("Price", 1.0).Set("Amount", Small).Set<std::int16_t>("Active", 0);
  Rows[2].Set<std::int32_t>("Qty", -8).Set<std::int16_t>("Small", 0)
      .Set<std::int64_t>("Big", 0).Set<double>("Price", 3.0);
  Rows[3].Set<std::int32_t>("Qty", 8).Set<std::int16_t>("Small", -1)
      .Set<std::uint16_t>("W", 1).Set<std::int64_t>("Big", 9007199254740992)
      .Set("Amount", Ten);
  Rows[4].Set<std::int32_t>("Qty", INT32_MIN).Set<std::int64_t>("Big", INT64_MIN);
  for (const char* Filter : Filters) {
    SCOPED_TRACE(Filter);
    TTree Source = ParseVerified(Filter, true);
    ASSERT_TRUE(Source);
    TRow Empty;
    TTree Folded(FoldExpTokens(Source.get(), &Empty, &RowFieldCallback, false, false, 0));
    ASSERT_TRUE(Folded);
    for (std::size_t I = 0; I < Rows.size(); ++I) {
      const bool Expected = ValueAs<std::int16_t>(EvaluateRow(Source, Rows[I])) != 0;
      const bool Actual = ValueAs<std::int16_t>(EvaluateRow(Folded, Rows[I])) != 0;
      EXPECT_EQ(Actual, Expected) << "row " << I << ": " << Render(Folded.get());
    }
  }
}

// A pattern made only of wildcards matches every value and no NULL: folding
// gives what the evaluator gives for LIKE, and the same for "=" and "<>".
TEST(FoldExpTokens, WildcardOnlyPatternsAreNullTests) {
  struct Case {
    const char* Expression;
    std::int16_t ForNull;
    std::int16_t ForValue;
  } Cases[] = {
      {"Name = '*'", 0, 1},         {"Name <> '*'", 1, 0},
      {"Name LIKE '%'", 0, 1},      {"Name NOT LIKE '%'", 1, 0},
      {"Code LIKE '%%'", 0, 1},     {"UPPER(Name) LIKE UPPER('%')", 0, 1},
  };
  TRow Null, Value;
  Value.Str("Name", "abc").Str("Code", "x");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TFolded F = Fold(C.Expression);
    ASSERT_TRUE(F.Folded);
    EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Folded, Null)), C.ForNull);
    EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Folded, Value)), C.ForValue);
    if (std::string(C.Expression).find("LIKE") != std::string::npos) {
      EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Source, Null)), C.ForNull);
      EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Source, Value)), C.ForValue);
    }
  }
}

TEST(FoldExpTokens, PartialCompareMatchesPrefixes) {
  TFolded F = Fold("Name = 'Smi*'");
  TRow Row;
  Row.Str("Name", "Smith");
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Folded, Row)), 1);
  Row.Str("Name", "Smart");
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Folded, Row)), 0);
  TFolded Ci = Fold("Name = 'smi*'", false, true);
  Row.Str("Name", "SMITH");
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(Ci.Folded, Row)), 1);
}

TEST(FoldExpTokens, ClockValuesAreTakenOnce) {
  TFolded F = Fold("Stamp > CURRENT_TIMESTAMP");
  ASSERT_TRUE(F.Folded);
  const TExpToken* Constant = F.Folded->FRightExpToken;
  ASSERT_EQ(Constant->FTokenType, etCONST);
  const double Compiled = ValueAs<double>(*Constant);
  EXPECT_GT(Compiled, 0.0);
  TRow Row;
  Row.Set<double>("Stamp", Compiled + 1);
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(F.Folded, Row)), 1);
  EXPECT_EQ(ValueAs<double>(*F.Folded->FRightExpToken), Compiled);
}

// A field-free sub-expression that fails fails the folding; the partly
// built copy is freed (ASan reports a leak otherwise) and the source stays.
TEST(FoldExpTokens, EvaluationErrorsPropagate) {
  for (const char* Filter : {"Qty > SQRT(-1)", "Qty = 1 AND Price > SQRT(0 - 4)",
                             "Qty IN (1, 2, POWER(10 TO 400))"}) {
    SCOPED_TRACE(Filter);
    TTree Source = ParseVerified(Filter);
    ASSERT_TRUE(Source);
    TRow Row;
    EXPECT_ANY_THROW(FoldExpTokens(Source.get(), &Row, &RowFieldCallback, false, false, 0));
  }
  TTree Source = ParseVerified("Qty > SQRT(-1)");
  TRow Row;
  EXPECT_THROW(FoldExpTokens(Source.get(), &Row, &RowFieldCallback, false, false, 0), EInvalidOp);
  // A float constant beyond the 64-bit range keeps its type.
  TTree Huge = ParseVerified("Big = 1e30");
  ASSERT_TRUE(Huge);
  TTree Folded(FoldExpTokens(Huge.get(), &Row, &RowFieldCallback, false, false, 0));
  ASSERT_TRUE(Folded);
  EXPECT_EQ(Render(Folded.get()), "([Big] EQ 1e+30F!)");
}

TEST(EvaluateToConstToken, TakesTheReferencesTypeWhenExact) {
  TTree Reference = ParseVerified("Small");
  TTree Expression = ParseVerified("30000 + 1");
  TRow Row;
  TTree C(EvaluateToConstToken(*Reference, *Expression, nullptr, &Row, &RowFieldCallback, 0));
  EXPECT_EQ(C->FTokenType, etCONST);
  EXPECT_EQ(C->FDataType, dtSmallInt);
  EXPECT_EQ(C->FDataSize, 2);
  EXPECT_EQ(ValueAs<std::int16_t>(*C), 30001);
  EXPECT_FALSE(C->FInvalidValue);
  // Beyond the reference's range: the value and its own type, marked.
  TTree Beyond = ParseVerified("40000 + 1");
  TTree B(EvaluateToConstToken(*Reference, *Beyond, nullptr, &Row, &RowFieldCallback, 0));
  EXPECT_EQ(B->FDataType, dtInteger);
  EXPECT_EQ(ValueAs<std::int32_t>(*B), 40001);
  EXPECT_TRUE(B->FInvalidValue);
  // A string stays a string; a NULL takes the type without a value.
  TTree Text = ParseVerified("'abc'");
  TTree S(EvaluateToConstToken(*Reference, *Text, nullptr, &Row, &RowFieldCallback, 0));
  EXPECT_EQ(S->FDataType, dtString);
  EXPECT_EQ(TextValue(*S), "abc");
  TTree Null = ParseVerified("Code");
  TTree N(EvaluateToConstToken(*Reference, *Null, nullptr, &Row, &RowFieldCallback, 0));
  EXPECT_TRUE(N->FIsNull);
  EXPECT_FALSE(N->FInvalidValue);
}

// EvaluateIntoConstToken sets a bound constant, row after row, exactly as
// copying in the constant EvaluateToConstToken makes for it: every
// attribute and every byte of the value buffer.
TEST(EvaluateIntoConstToken, GivesTheValueOfEvaluateToConstToken) {
  struct TCase {
    const char* Reference;
    const char* Expression;
    std::vector<TRow> Rows;
  };
  const std::vector<TCase> cases = {
      // Same type: copied straight in.
      {"Qty", "Qty + 0", {TRow().Set<std::int32_t>("Qty", 7), TRow().Set<std::int32_t>("Qty", -3)}},
      {"Qty", "Qty",
       {TRow().Set<std::int32_t>("Qty", 12), TRow(), TRow().Set<std::int32_t>("Qty", 5)}},
      // Strings, longer then shorter.
      {"Name", "Code", {TRow().Str("Code", "abcdefghi"), TRow().Str("Code", "ab"), TRow()}},
      // Converted into the reference's type, or kept and marked when that
      // would change a comparison; NULL takes the reference's type.
      {"Small", "Qty",
       {TRow().Set<std::int32_t>("Qty", 5), TRow().Set<std::int32_t>("Qty", 40000), TRow(),
        TRow().Set<std::int32_t>("Qty", -2)}},
      {"Qty", "Price",
       {TRow().Set<double>("Price", 7.5), TRow().Set<double>("Price", 8.0), TRow()}},
      {"Big", "Small", {TRow().Set<std::int16_t>("Small", 9), TRow()}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Reference) + " <- " + c.Expression);
    TTree Reference = ParseVerified(c.Reference);
    TTree Expression = ParseVerified(c.Expression);
    ASSERT_TRUE(Reference && Expression);
    TRow First = c.Rows.front();
    // Two constants as a join builds them, bound to the first row.
    auto bound = [&] {
      return TTree(
          EvaluateToConstToken(*Reference, *Expression, nullptr, &First, &RowFieldCallback, 0));
    };
    TTree Into = bound();
    TTree Copied = bound();
    for (std::size_t r = 0; r < c.Rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      TRow Row = c.Rows[r];
      EvaluateIntoConstToken(*Into, *Expression, nullptr, &Row, &RowFieldCallback, 0);
      TTree Value(EvaluateToConstToken(*Copied, *Expression, nullptr, &Row, &RowFieldCallback, 0));
      Copied->CopyValue(*Value);
      EXPECT_EQ(Into->FTokenType, etCONST);
      EXPECT_EQ(Into->FIsNull, Copied->FIsNull);
      EXPECT_EQ(Into->FInvalidValue, Copied->FInvalidValue);
      EXPECT_EQ(Into->FDataType, Copied->FDataType);
      EXPECT_EQ(Into->FSubType, Copied->FSubType);
      EXPECT_EQ(Into->FDataSize, Copied->FDataSize);
      EXPECT_EQ(Into->FDataDecimals, Copied->FDataDecimals);
      ASSERT_EQ(Into->FValueBufferSize, Copied->FValueBufferSize);
      ASSERT_EQ(Into->FValue == nullptr, Copied->FValue == nullptr);
      auto bytes = [](const TExpToken& T) {
        if (T.FValue == nullptr) return std::vector<std::uint8_t>();
        return std::vector<std::uint8_t>(T.FValue, T.FValue + T.FValueBufferSize);
      };
      EXPECT_EQ(bytes(*Into), bytes(*Copied));
    }
  }
}

}  // namespace
}  // namespace tarvel
