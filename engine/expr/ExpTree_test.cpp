/*
 * Checks the tree routines on small hand-built trees, one routine or group of related routines per
 * test. TTree variables own the trees, while plain pointers kept beside them identify single
 * tokens and stay valid as long as the owner lives. Tests with many cases run a table through one
 * loop that takes ownership of each row's tokens.
 */
#include "engine/expr/ExpTree.h"

#include <gtest/gtest.h>

#include "engine/expr/ExpTreeBuilder_testutil.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

TEST(ExpTree, CopyIsDeepAndEqual) {
  TTree Src(Binary(eoAND, "AND", Binary(eoGT, ">", Field("a", dtInteger, 4), IntConst(5)),
                   Func(eoUPPER, "UPPER", {Field("Name", dtString, 11)})));
  TTree Copy(CopyExpTokens(Src.get()));
  ASSERT_TRUE(Copy);
  EXPECT_TRUE(ExpTokensEqual(Src.get(), Copy.get()));
  // Equality alone would also hold for shared children, so the pointers are compared as well.
  EXPECT_NE(Copy->FLeftExpToken, Src->FLeftExpToken);
  EXPECT_NE(Copy->FRightExpToken->FArgumentExpTokens[0],
            Src->FRightExpToken->FArgumentExpTokens[0]);
  // Changing the copy leaves the source alone.
  std::int32_t Six = 6;
  // The path leads from AND to > and on to the constant 5. Turning it into 6 must break equality,
  // which it could not do if both trees shared one value buffer.
  std::memcpy(Copy->FLeftExpToken->FRightExpToken->FValue, &Six, 4);
  EXPECT_FALSE(ExpTokensEqual(Src.get(), Copy.get()));
  EXPECT_EQ(CopyExpTokens(nullptr), nullptr);
}

TEST(ExpTree, Equality) {
  struct Case {
    const char* Name;
    TExpToken* A;
    TExpToken* B;
    bool Equal;
  };
  // The rows hold unowned tokens until the loop wraps them, so the loop uses EXPECT rather than
  // ASSERT: leaving early would leak the remaining rows.
  const Case Cases[] = {
      {"different argument counts",
       Func(eoSUBSTRING, "SUBSTRING", {Field("a"), IntConst(1)}),
       Func(eoSUBSTRING, "SUBSTRING", {Field("a"), IntConst(1), IntConst(2)}), false},
      {"field name case", Binary(eoEQ, "=", Field("abc"), IntConst(1)),
       Binary(eoEQ, "=", Field("ABC"), IntConst(1)), true},
      {"left operand missing on one side", Unary(eoNOT, "NOT", BoolConst(true)),
       NewToken(etUNARY, eoNOT, "NOT"), false},
      {"null argument against a token",
       WithArgs(NewToken(etFUNC, eoCOALESCE, "COALESCE"), {nullptr, IntConst(1)}),
       Func(eoCOALESCE, "COALESCE", {IntConst(2), IntConst(1)}), false},
      {"null arguments on both sides",
       WithArgs(NewToken(etFUNC, eoCOALESCE, "COALESCE"), {nullptr}),
       WithArgs(NewToken(etFUNC, eoCOALESCE, "COALESCE"), {nullptr}), true},
      {"different operator", Binary(eoLT, "<", Field("a"), IntConst(1)),
       Binary(eoLE, "<=", Field("a"), IntConst(1)), false},
  };
  for (const Case& C : Cases) {
    // Both sides become owned before the comparison and are freed at the end of each round.
    TTree A(C.A), B(C.B);
    EXPECT_EQ(ExpTokensEqual(A.get(), B.get()), C.Equal) << C.Name;
  }
  // Null against null is equal, but null against a token is not; the table covers the same rule
  // for children and arguments.
  EXPECT_TRUE(ExpTokensEqual(nullptr, nullptr));
  TTree One(IntConst(1));
  EXPECT_FALSE(ExpTokensEqual(One.get(), nullptr));
}

TEST(ExpTree, FreeClearsTheVariable) {
  TExpToken* T = Binary(eoADD, "+", IntConst(1), IntConst(2));
  FreeExpTokens(T);
  EXPECT_EQ(T, nullptr);
  // A second call on the cleared variable checks that freeing null does nothing.
  FreeExpTokens(T);
}

TEST(ExpTree, FindFirstFieldAndLastInText) {
  TExpToken* Name = Field("Name");
  // The only field sits inside a function on the right, so the search has to get past the constant
  // and into an argument list.
  TTree T(Binary(eoADD, "+", IntConst(5), Func(eoUPPER, "UPPER", {Name})));
  EXPECT_EQ(FindFirstFieldToken(T.get()), Name);
  TTree NoField(Unary(eoMINUS, "-5", IntConst(5)));
  EXPECT_EQ(FindFirstFieldToken(NoField.get()), nullptr);

  TExpToken* A = At(Field("a"), 1, 1);
  TExpToken* B = At(IntConst(2), 1, 5);
  // The positions are those of the text a + 2: columns 1, 3 and 5.
  TTree Sum(At(Binary(eoADD, "+", A, B), 1, 3));
  EXPECT_EQ(LastExpTokenInText(Sum.get()), B);
  // The right operand stands before the left one (a flipped comparison).
  FlipCompareExpToken(*Sum);
  EXPECT_EQ(LastExpTokenInText(Sum.get()), B);
  // The argument at column 9 stands after the function at column 3, yet the function is expected,
  // because the search does not enter argument lists. NOT only passes the question down to its
  // operand.
  TExpToken* F = At(Func(eoUPPER, "UPPER", {At(Field("x"), 2, 9)}), 2, 3);
  TTree Not(Unary(eoNOT, "NOT", F));
  EXPECT_EQ(LastExpTokenInText(Not.get()), F);
}

TEST(ExpTree, Predicates) {
  // Amount lies inside SUM, so this tree has a field but no field outside an aggregate. The next
  // tree adds Price outside SUM, which reverses that answer.
  TTree SumTimes2(Binary(eoMUL, "*", Func(eoSUM, "SUM", {Field("Amount")}), IntConst(2)));
  TTree SumPlusPrice(Binary(eoADD, "+", Func(eoSUM, "SUM", {Field("Amount")}), Field("Price")));
  EXPECT_FALSE(ExpTokensReferenceNonAggregateFields(SumTimes2.get()));
  EXPECT_TRUE(ExpTokensReferenceNonAggregateFields(SumPlusPrice.get()));
  EXPECT_TRUE(ExpTokensReferenceFields(SumTimes2.get()));
  EXPECT_TRUE(ExpTokensContainAggregates(SumTimes2.get()));
  EXPECT_TRUE(ExpTokensContainConstants(SumTimes2.get()));
  EXPECT_FALSE(ExpTokensContainConstants(SumPlusPrice.get()));

  // NOT answers for itself without looking into its operand.
  TTree NotNot(Binary(eoAND, "AND", Field("a"), Unary(eoNOT, "NOT", Field("b"))));
  EXPECT_TRUE(ExpTokensContainNot(NotNot.get()));
  EXPECT_FALSE(ExpTokensContainNot(SumTimes2.get()));

  // Compare tokens are not looked into for aggregates.
  TTree Cmp(Binary(eoEQ, "=", Func(eoMAX, "MAX", {Field("a")}), IntConst(1)));
  EXPECT_TRUE(ExpTokensContainAggregates(Cmp.get()));
  // Only the token type changes, so the different answer shows that etCOMPARE is what closes the
  // walk to MAX.
  Cmp->FTokenType = etCOMPARE;
  EXPECT_FALSE(ExpTokensContainAggregates(Cmp.get()));

  TTree Search(Binary(eoAND, "AND", Field("a"),
                      Func(eoTEXTSEARCH, "TEXTSEARCH", {StrConst("w"), Field("Notes")})));
  EXPECT_TRUE(ExpTokensContainTextSearch(Search.get()));
  // The walk does reach the function MAX here and rejects it by its operator.
  EXPECT_FALSE(ExpTokensContainTextSearch(Cmp.get()));
}

TEST(ExpTree, FlipAndMirror) {
  TTree T(Binary(eoGE, ">=", Field("a"), IntConst(5)));
  T->FTokenLiteral = ">=";
  // a >= 5 must become 5 <= a, so the operator and both operands are checked.
  FlipCompareExpToken(*T);
  EXPECT_EQ(T->FTokenOperator, eoLE);
  EXPECT_EQ(T->FLeftExpToken->FTokenType, etCONST);
  EXPECT_EQ(T->FRightExpToken->FFieldName, "a");
  const std::pair<TExpOperator, TExpOperator> Mirrors[] = {
      {eoGT, eoLT}, {eoLT, eoGT}, {eoGE, eoLE}, {eoLE, eoGE},
      {eoEQ, eoEQ}, {eoNE, eoNE}, {eoADD, eoADD}};
  for (auto [From, To] : Mirrors) {
    // The operator is overwritten each round, which keeps the pairs independent of one another.
    // The last three must come back unchanged.
    T->FTokenOperator = From;
    MirrorCompareOperator(*T);
    EXPECT_EQ(T->FTokenOperator, To);
  }
}

TEST(ExpTree, SwapPositions) {
  TExpToken* A = Field("a");
  TExpToken* B = Field("b");
  TExpToken* C = Field("c");
  TExpToken* Inner = Binary(eoAND, "AND", A, B);
  TTree Root(Binary(eoAND, "AND", Inner, C));
  // Binary does not fill in parent links, and SwapExpTokenPositions does nothing without them.
  A->FUpperExpToken = B->FUpperExpToken = Inner;
  Inner->FUpperExpToken = C->FUpperExpToken = Root.get();
  // The tokens have different parents: (a AND b) AND c becomes (c AND b) AND a. Child links and
  // parent links are checked separately, since the routine updates both.
  SwapExpTokenPositions(*A, *C);
  EXPECT_EQ(Inner->FLeftExpToken, C);
  EXPECT_EQ(Root->FRightExpToken, A);
  EXPECT_EQ(A->FUpperExpToken, Root.get());
  EXPECT_EQ(C->FUpperExpToken, Inner);
  // Same parent: its two links are exchanged.
  SwapExpTokenPositions(*C, *B);
  EXPECT_EQ(Inner->FLeftExpToken, B);
  EXPECT_EQ(Inner->FRightExpToken, C);
}

TEST(ExpTree, AndChainsToTheLeft) {
  TExpToken* Tokens = nullptr;
  TExpToken* X = Field("x");
  AndExpTokens(Tokens, X);
  // The first call adds no AND token; it hands the very same token back as the tree.
  EXPECT_EQ(Tokens, X);
  AndExpTokens(Tokens, Field("y"));
  AndExpTokens(Tokens, Field("z"));
  // Ownership is taken after the last call because each further AND replaces the root, and an
  // earlier owner would hold an inner token.
  TTree Owner(Tokens);
  EXPECT_EQ(ExpTokensToText(Tokens), "x AND y AND z");
  ASSERT_EQ(Tokens->FTokenOperator, eoAND);
  EXPECT_EQ(Tokens->FRightExpToken->FFieldName, "z");
  EXPECT_EQ(Tokens->FLeftExpToken->FTokenOperator, eoAND);
  // x is two levels down on the left, which the text alone cannot show because it prints no
  // grouping.
  EXPECT_EQ(Tokens->FLeftExpToken->FLeftExpToken, X);
  EXPECT_EQ(Tokens->FDataType, dtBoolean);
}

TEST(ExpTree, Text) {
  struct Case {
    TExpToken* Tree;
    const char* Text;
  };
  // Built ahead of the table because CAST prints the type of its own token, which Func does not
  // set. Size 11 includes the closing zero and so prints as VARCHAR(10).
  TExpToken* Cast = Func(eoCAST, "CAST", {Field("x")});
  Cast->FDataType = dtString;
  Cast->FSubType = 0;
  Cast->SetDataSize(11);
  const Case Cases[] = {
      {Ext(eoIN, "IN", {Field("x"), IntConst(1), IntConst(2)}), "x IN (1 , 2)"},
      {Ext(eoNOTIN, "NOT IN", {Field("x"), IntConst(1)}), "x NOT IN (1)"},
      {Func(eoEXTRACTYEAR, "EXTRACT", {Field("d")}), "EXTRACT(YEAR,d)"},
      {Func(eoEXTRACTMSECOND, "EXTRACT", {Field("d")}), "EXTRACT(MSECOND,d)"},
      {Ext(eoBETWEEN, "BETWEEN", {Field("x"), IntConst(1), IntConst(5)}),
       "x BETWEEN 1 AND 5"},
      {Ext(eoLIKE, "LIKE", {Field("n"), StrConst("a%"), StrConst("\\")}),
       "n LIKE 'a%' '\\'"},
      {Func(eoTRIMLEADING, "TRIM", {StrConst(" "), Field("s")}), "TRIM(LEADING ' ',s)"},
      {Cast, "CAST(x,VARCHAR(10))"},
      {Func(eoSUBSTRING, "SUBSTRING", {Field("s"), IntConst(2), IntConst(3)}),
       "SUBSTRING(s,2,3)"},
      {Func(eoPI, "PI", {}), "PI()"},
      {Unary(eoNOT, "NOT", Field("b")), "NOT b"},
      {Unary(eoMINUS, "-a", Field("a")), "-a"},
      {Binary(eoOR, "OR", Binary(eoEQ, "=", Field("a"), IntConst(1)), Field("b")),
       "a = 1 OR b"},
  };
  // Each tree is freed at the end of its round, also when its text does not match.
  for (const Case& C : Cases) {
    TTree T(C.Tree);
    EXPECT_EQ(ExpTokensToText(T.get()), C.Text);
  }
  EXPECT_EQ(ExpTokensToText(nullptr), "");
}

}  // namespace
}  // namespace tarvel
