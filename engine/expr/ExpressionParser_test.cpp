/*
 * Checks the expression parser by feeding it text and comparing the tokens, rendered trees, error
 * messages and positions it gives with expected ones. Parse sets the text, reads the first token,
 * which the grammar needs before it is entered, and wraps the tree in a pointer that frees it
 * through the same parser. Render and Fail build on Parse: one turns the outcome into a string,
 * the other into a ParseFailure. Two derived fixtures extend this, one loading custom functions
 * into the global engine, the other making a fake statement the parser's owner and a fake query
 * its object context. The last tests run random text through the same path.
 */
#include "engine/expr/ExpressionParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "engine/expr/ExpText.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionParser_testutil.h"
#include "engine/expr/QueryServices.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

// With this empty set the grammar still takes operators, literals, plain column names and scalar
// functions, but LIKE, SUM, "*", "?", a sub-select or T.Name is a parse error.
const TParseOptions kNone{};
// Holds every value of TParseModifiers; a modifier added to the enum has to be added here too, or
// the tests that use kAll will not cover it.
const TParseOptions kAll{pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                         pmAllowParameters, pmAllowSubSelects, pmAllowTableQualifier};
// Predicates alone, so that "x IN (1)" parses while "x IN (SELECT a FROM t)" is refused at SELECT.
const TParseOptions kExt{pmAllowExtPredicates};

// ---- fakes of the SQL engine's statement and query objects -----------------

class FakeQuery : public TDataQueryServices {
 public:
  // The query reads from the same parser as the expression around it and does not own it. Whatever
  // token ParseQuery leaves current is therefore the one the outer expression goes on from.
  explicit FakeQuery(TExpressionParser* Parser) : FParser(Parser) {}
  // Takes ownership, so a sub-query lives as long as its parent query, even when the parse that
  // created it fails later.
  void AddSubQuery(std::unique_ptr<TDataQueryServices> q) override {
    SubQueries.push_back(std::move(q));
  }
  void SetWantLiveResult(bool v) override { WantLiveResult = v; }
  void SetSubSelectType(TSubSelectType v) override { SubSelectType = v; }
  // Reads tokens up to the ")" that closes the sub-select; the word BAD
  // stands for a syntax error of the statement grammar.
  void ParseQuery(TDataQueryServices* CallingQuery) override {
    // Calling and ContextWhileParsing are recorded before a token is consumed, so a test can still
    // see who called and which object context was in force after the parser has put the old
    // context back.
    Calling = CallingQuery;
    ContextWhileParsing = FParser->FObjectContext;
    // Marks the current token as the start of the statement, which is where the text taken at the
    // end of this method begins.
    FParser->MarkStatement();
    int depth = 0;
    // Code 0 is the end of the text. The loop then ends without an error of its own, and the
    // expression parser reports the missing ")" when it looks for it.
    while (FParser->Token() != 0) {
      // ExpectedExpressionError does not return: it throws out of the loop, so Text stays empty.
      // Passing false places the error at the current token, the word BAD itself.
      if (FParser->CheckTokenSymbol("BAD")) FParser->ExpectedExpressionError("FROM", false);
      if (FParser->CheckToken('(')) ++depth;
      if (FParser->CheckToken(')')) {
        // A ")" at depth 0 closes the sub-select and stays current for the caller to consume. In
        // "SELECT a FROM t WHERE b IN (1, 2))" the "(" raises depth to 1, the first ")" lowers it
        // to 0, and the second one stops the loop.
        if (depth == 0) break;
        --depth;
      }
      FParser->NextToken();
    }
    // StatementAsString ends with the previous token, so the closing ")" that is current here is
    // not part of the text.
    Text = FParser->StatementAsString();
  }
  std::string StatementText() const override { return Text; }

  TExpressionParser* FParser;
  std::vector<std::unique_ptr<TDataQueryServices>> SubQueries;
  bool WantLiveResult = false;
  TSubSelectType SubSelectType = TSubSelectType::stNotSubSelect;
  TDataQueryServices* Calling = nullptr;
  TExpObject* ContextWhileParsing = nullptr;
  std::string Text;
};

class FakeStatement : public TQueryStatementServices {
 public:
  // Returns the vector itself rather than a copy: the parser adds parameter tokens to it and takes
  // them out again when their tree is freed, and the tests watch Params for both.
  std::vector<TExpToken*>& ConstantParameters() override { return Params; }
  // The new query gets this statement's Parser, so that pointer must be set before a text with a
  // sub-select is parsed. The caller owns the query until it is handed to AddSubQuery.
  std::unique_ptr<TDataQueryServices> CreateDataQuery() override {
    ++Created;
    return std::make_unique<FakeQuery>(Parser);
  }
  TExpressionParser* Parser = nullptr;
  std::vector<TExpToken*> Params;
  int Created = 0;
};

// ---- fixture ------------------------------------------------------------------

struct ParseFailure {
  // Stays 0 when the text parsed without an error, so a test can tell the two outcomes apart by
  // the code as well as by the message.
  TEngineErrorCode Code = 0;
  std::string Message;
  std::int32_t Line = 0, Column = 0;
};

class ExpressionParserTest : public ::testing::Test {
 protected:
  // The parser starts with no owner and no object context. The error settings made here are what
  // the messages, codes and table names expected by the tests refer to; a test that calls Renew
  // loses them.
  ExpressionParserTest() : FParser(nullptr) {
    FParser.FErrorCode = TARVEL_INVALIDFILTER;
    FParser.FErrorContext = "filter expression";
    FParser.FErrorTableName = "cust";
  }

  // Frees through the parser instead of plain delete, because FreeParsedTree also drops the tree's
  // parameter tokens from the owner statement. The parser must outlive the tree; FParser does,
  // being a fixture member while the trees are locals of the tests.
  struct TreeDeleter {
    TExpressionParser* Parser;
    void operator()(TExpToken* t) const { Parser->FreeParsedTree(t); }
  };
  using Tree = std::unique_ptr<TExpToken, TreeDeleter>;

  // SetExpression only resets the scan, so NextToken has to run once before ParseExpression1 finds
  // a current token. Nothing here checks that the text ends where the tree does; the parser stays
  // on the first token it did not use, and callers look at that.
  Tree Parse(const std::string& text, TParseOptions options) {
    FParser.SetExpression(text, 1, 1);
    FParser.NextToken();
    return Tree(FParser.ParseExpression1(options), TreeDeleter{&FParser});
  }

  // The tree of a text that must be parsed whole.
  std::string Render(const std::string& text, TParseOptions options) {
    // All three outcomes become strings, so one comparison covers them. "a = b = c" gives "stopped
    // at =", because a comparison takes one operator and the second "=" is left current.
    try {
      Tree t = Parse(text, options);
      if (FParser.Token() != 0) return "stopped at " + FParser.TokenLiteralString();
      return RenderTree(t.get());
    } catch (const ETarvelEngineError& e) {
      return "error: " + e.ErrorMessage;
    }
  }

  // A text that parses, even only in part, is reported with Code 0 and a message of "parsed: "
  // plus the tree. A test that expects an error then fails with the unexpected tree in its output.
  ParseFailure Fail(const std::string& text, TParseOptions options) {
    ParseFailure f;
    try {
      Tree t = Parse(text, options);
      f.Message = "parsed: " + RenderTree(t.get());
    } catch (const ETarvelEngineError& e) {
      f.Code = e.ErrorCode;
      f.Message = e.ErrorMessage;
      f.Line = e.ErrorLine;
      f.Column = e.ErrorColumn;
    }
    return f;
  }

  struct RenderCase {
    const char* text;
    const char* tree;
  };
  void CheckRenders(TParseOptions options, const std::vector<RenderCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Render(c.text, options), c.tree) << c.text;
  }

  TExpressionParser FParser;
};

// ---- tokenizer -------------------------------------------------------------------

TEST_F(ExpressionParserTest, TokenizerCodesAndPositions) {
  // One text and its full token list; a token missing, split or placed differently changes the
  // joined string.
  struct Case {
    const char* text;
    const char* tokens;  // code:literal@line:column ...
  };
  const Case cases[] = {
      {"abc_1$@! x\xE9y", "1:abc_1$@!@1:1 1:x\xE9y@1:10"},
      {"12 1.5 1e5 1E+5 1.2.3", "6:12@1:1 7:1.5@1:4 7:1e5@1:8 7:1E+5@1:12 7:1.2.3@1:17"},
      {"1+2 1-e", "6:1@1:1 43:+@1:2 6:2@1:3 6:1@1:5 45:-@1:6 1:e@1:7"},
      {".5e-3 . 5", "7:.5e-3@1:1 46:.@1:7 6:5@1:9"},
      {"#65 # 'a''b' \"q\"\"x\" [n m]", "5:#65@1:1 5:#@1:5 3:'a''b'@1:7 4:\"q\"\"x\"@1:14 2:[n m]@1:21"},
      {"a\r\nb\rc\nd", "1:a@1:1 1:b@2:1 1:c@3:1 1:d@4:1"},
      {"a -- note\n  b", "1:a@1:1 1:b@2:3"},
      {"a /* one\ntwo */ b", "1:a@1:1 1:b@2:8"},
      {"a/**/--\n/* x */b", "1:a@1:1 1:b@2:8"},
      {"x\xFFy", "1:x@1:1 255:\xFF@1:2 1:y@1:3"},
      {"<>=?|", "60:<@1:1 62:>@1:2 61:=@1:3 63:?@1:4 124:|@1:5"},
      {"'a''' \"\"\"\" 'x\xE9''y'  '\"' \"'\"",
       "3:'a'''@1:1 4:\"\"\"\"@1:7 3:'x\xE9''y'@1:12 3:'\"'@1:21 4:\"'\"@1:25"},
      {"\t a\x01\x1F b \x7F", "1:a@1:3 1:b@1:7 127:\x7F@1:9"},
      {"'abcdefghijklmnopqrstuvwxyz' x", "3:'abcdefghijklmnopqrstuvwxyz'@1:1 1:x@1:30"},
      {"'abcdefghij''klmnop''' \"abcdefghijk\"\"lmn\" y",
       "3:'abcdefghij''klmnop'''@1:1 4:\"abcdefghijk\"\"lmn\"@1:24 1:y@1:43"},
      {"'abcdefghij\"klmn' \"abcdefghij'klmn\"",
       "3:'abcdefghij\"klmn'@1:1 4:\"abcdefghij'klmn\"@1:19"},
  };
  for (const auto& c : cases) {
    FParser.SetExpression(c.text, 1, 1);
    std::string got;
    // The loop condition also makes the first NextToken call that SetExpression asks for. Line and
    // column are read while the token is current, since they describe its start.
    while (FParser.NextToken() != 0) {
      if (!got.empty()) got += ' ';
      got += std::to_string(FParser.Token()) + ":" + FParser.TokenLiteralString() + "@" +
             std::to_string(FParser.CurLine()) + ":" + std::to_string(FParser.CurColumn());
    }
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST_F(ExpressionParserTest, TokenValuesAndTests) {
  // One text with a token of each quoting style and a bare word, stepped through token by token.
  FParser.SetExpression("'it''s' [a \"\" b ''] \"x\"\"y\" Select", 1, 1);
  FParser.NextToken();
  EXPECT_EQ(FParser.TokenAsString(), "it's");
  EXPECT_TRUE(FParser.TokenIsString());
  // The comparison is with the value, after the doubled quote has become one, and not with the raw
  // text 'it''s'.
  EXPECT_TRUE(FParser.CheckTokenString("IT'S"));
  FParser.NextToken();
  // Inside brackets both kinds of doubled quote are made single, so the two pairs in [a "" b '']
  // each shrink to one character.
  EXPECT_EQ(FParser.TokenAsString(), "a \" b '");
  EXPECT_TRUE(FParser.TokenIsSymbol());
  FParser.NextToken();
  EXPECT_EQ(FParser.TokenAsString(), "x\"y");
  EXPECT_FALSE(FParser.CheckTokenSymbol("x\"y"));  // quoted names are never keywords
  FParser.NextToken();
  EXPECT_TRUE(FParser.CheckTokenSymbol("SELECT"));
  EXPECT_EQ(FParser.NextToken(), 0);
  EXPECT_EQ(FParser.NextToken(), 0);  // stays at the end
}

// A word is a keyword asked about when it is a bare word equal to it with
// letters of either case (Latin-1 and the Windows letters of the
// character set included), nothing more and nothing less.
TEST_F(ExpressionParserTest, KeywordTestsIgnoreCaseOnly) {
  struct Case {
    const char* Text;
    const char* Word;
    bool Same;
  };
  // The rows with bytes above 127 show that case is not one fixed bit. \x9A and \x8A are a pair 16
  // apart, while \xF7 and \xD7 are 32 apart, like a letter and its capital, yet must differ. "["
  // is the character right after "Z", which catches a letter range that runs one too far. The
  // empty word must match nothing.
  const Case cases[] = {
      {"insert", "INSERT", true},     {"INSERT", "insert", true},
      {"Into", "INTO", true},         {"INTOX", "INTO", false},
      {"INT", "INTO", false},         {"INTO", "", false},
      {"a\xF1o", "A\xD1O", true},     {"A\xD1O", "a\xF1o", true},
      {"a\xF1o", "ANO", false},       {"\xFE\xE0", "\xDE\xC0", true},
      {"\x9A\x9C\x9E", "\x8A\x8C\x8E", true}, {"a\xF7", "A\xD7", false},
      {"a_1$", "A_1$", true},         {"a_1$", "A_1", false},
      {"z", "Z", true},               {"z", "[", false},
  };
  for (const Case& c : cases) {
    FParser.SetExpression(c.Text, 1, 1);
    FParser.NextToken();
    EXPECT_EQ(FParser.CheckTokenSymbol(c.Word), c.Same) << c.Text << " " << c.Word;
  }
  // Every one-letter word against every one-character keyword: the same
  // when the two upper-case alike.
  for (int b = 1; b < 256; ++b) {
    // The leading x lets bytes that cannot start an identifier, such as digits, be tried as its
    // second character. Zero is left out because it would end the text.
    const char text[] = {'x', static_cast<char>(b), '\0'};
    FParser.SetExpression(text, 1, 1);
    // Skips the bytes that do not continue an identifier. For a blank, the token is just "x",
    // which differs from the two-character text, so there is no word to compare.
    if (FParser.NextToken() != tkIdentifier || FParser.TokenLiteralString() != text) continue;
    for (int w = 1; w < 256; ++w) {
      const char word[] = {'X', static_cast<char>(w), '\0'};
      // ASSERT stops at the first mismatch; with up to 255 times 255 pairs, EXPECT could flood the
      // output.
      ASSERT_EQ(FParser.CheckTokenSymbol(word),
                ExpUpperChar(static_cast<char>(b)) == ExpUpperChar(static_cast<char>(w)))
          << b << " " << w;
    }
  }
}

// The text of an expression leaves out its line breaks, in a short text
// and in a long one alike.
TEST_F(ExpressionParserTest, ExpressionTextLeavesOutLineBreaks) {
  struct Case {
    const char* Text;
    const char* Expected;
  };
  // Only the CR and LF bytes go; the blanks around them stay. "a +\r\n\r\n 'x'" loses four bytes
  // and keeps the blank before the quote, giving "a + 'x'".
  const Case cases[] = {
      {"a\nb", "ab"},
      {"abc + d", "abc + d"},
      {"a +\r\n\r\n 'x'", "a + 'x'"},
      {"abcdefgh + ijklmnop", "abcdefgh + ijklmnop"},
      {"abcdefgh +\r ijklmnop\n - q", "abcdefgh + ijklmnop - q"},
      {"'a very long string literal' + b", "'a very long string literal' + b"},
  };
  for (const Case& c : cases) {
    FParser.SetExpression(c.Text, 1, 1);
    FParser.NextToken();
    // The mark takes the start of the current token, so it has to follow the first NextToken.
    FParser.MarkExpression();
    // Runs on to the end of the text. ExpressionAsString stops at the end of the previous token,
    // which is the last real one only once the end of the text is current.
    while (FParser.NextToken() != 0) {
    }
    EXPECT_EQ(FParser.ExpressionAsString(), c.Expected) << c.Text;
  }
}

TEST_F(ExpressionParserTest, OffsetsAndMarks) {
  // Line and column offsets place a statement inside a larger script; the
  // column offset applies to the first line only.
  FParser.SetExpression("a = b\r\n  AND c", 7, 12);
  // Makes "a" current, so that both marks below fall on offset 0, the start of the text.
  FParser.NextToken();
  FParser.MarkStatement();
  FParser.MarkExpression();
  FParser.NextToken();
  FParser.NextToken();
  EXPECT_EQ(FParser.CurLine(), 7);
  // b stands 4 characters after the start of the text, and 4 + 12 is 16.
  EXPECT_EQ(FParser.CurColumn(), 16);
  FParser.NextToken();
  EXPECT_EQ(FParser.CurLine(), 8);
  // AND stands 2 characters into its own line, which gives column 3 whatever the column offset
  // was.
  EXPECT_EQ(FParser.CurColumn(), 3);
  // Two more steps, to c and then to the end of the text, so that c counts as the previous token
  // and is part of both marked texts.
  FParser.NextToken();
  FParser.NextToken();
  EXPECT_EQ(FParser.StatementAsString(), "a = b\r\n  AND c");
  // Unlike the statement text above, this one drops the CR and LF. The two blanks that began the
  // second line remain.
  EXPECT_EQ(FParser.ExpressionAsString(), "a = b  AND c");
  EXPECT_EQ(FParser.Expression(), "a = b\r\n  AND c");
  // After clearing, the parser must still be usable: the text reads as empty and NextToken reports
  // its end at once.
  FParser.ClearExpression();
  EXPECT_EQ(FParser.Expression(), "");
  EXPECT_EQ(FParser.NextToken(), 0);
}

// The offsets arrive with a client's statement: offsets at the ends of the
// 32-bit range give places at those ends, not an overflow.
TEST_F(ExpressionParserTest, OffsetsAtTheEndsOfTheRangeStayThere) {
  // Line and Column are the offsets given to SetExpression; FirstColumn is the expected column of
  // b on the first line, SecondLine the expected line of AND.
  struct TCase {
    std::int32_t Line, Column, FirstColumn, SecondLine;
  };
  // b lies 4 characters in. At INT32_MAX the sum would pass the range and is held at its end; at
  // INT32_MIN it is simply INT32_MIN + 4; and INT32_MAX - 5 + 4 gives INT32_MAX - 1, just inside.
  // The line after the break follows the same rule: INT32_MAX stays, INT32_MAX - 1 becomes
  // INT32_MAX.
  for (const TCase& c : {TCase{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                         TCase{INT32_MIN, INT32_MIN, INT32_MIN + 4, INT32_MIN + 1},
                         TCase{INT32_MAX - 1, INT32_MAX - 5, INT32_MAX - 1, INT32_MAX}}) {
    FParser.SetExpression("a = b\r\n  AND c", c.Line, c.Column);
    FParser.NextToken();
    FParser.NextToken();
    FParser.NextToken();
    EXPECT_EQ(FParser.CurLine(), c.Line);
    EXPECT_EQ(FParser.CurColumn(), c.FirstColumn);
    // Saves the current token, so that the saved column, which is computed from its own pair of
    // positions, is held to the range as well.
    FParser.MarkSaveToken();
    EXPECT_EQ(FParser.CurSaveTokenColumn(), c.FirstColumn);
    FParser.NextToken();
    EXPECT_EQ(FParser.CurLine(), c.SecondLine);
    EXPECT_EQ(FParser.CurColumn(), 3);
  }
}

// A renewed parser is as a new one for its new owner, whatever the text,
// offsets, marks, settings and error of its previous use.
TEST_F(ExpressionParserTest, RenewedParserIsAsANewOne) {
  FParser.FErrorDBName = "db";
  FakeStatement context;
  FParser.FObjectContext = &context;
  // This text fails on its second line with two parentheses still open, so the parser is left in
  // the middle of its nesting when it is renewed.
  EXPECT_NE(Fail("(a +\r\n  (b * ", kNone).Code, 0);
  FParser.SetExpression("x = y\r\n AND z", 7, 12);
  for (int i = 0; i < 4; ++i) FParser.NextToken();
  FParser.MarkSaveToken();
  FParser.MarkStatement();

  FakeStatement statement;
  TExpObject* const newOwner = &statement;
  FParser.Renew(newOwner);
  // A second parser that is never given a text serves as the model, so the checks compare with
  // what the constructor sets instead of repeating its values here.
  const TExpressionParser fresh(newOwner);
  EXPECT_EQ(FParser.FOwner, newOwner);
  EXPECT_EQ(FParser.FErrorCode, fresh.FErrorCode);
  EXPECT_EQ(FParser.FErrorDBName, "");
  EXPECT_EQ(FParser.FErrorTableName, "");
  EXPECT_EQ(FParser.FErrorContext, "");
  EXPECT_EQ(FParser.FObjectContext, nullptr);
  EXPECT_EQ(FParser.Expression(), fresh.Expression());
  EXPECT_EQ(FParser.Token(), fresh.Token());
  EXPECT_EQ(FParser.StatementMark(), fresh.StatementMark());
  EXPECT_EQ(FParser.CurLine(), fresh.CurLine());
  EXPECT_EQ(FParser.CurColumn(), fresh.CurColumn());
  EXPECT_EQ(FParser.CurSaveTokenLine(), fresh.CurSaveTokenLine());
  EXPECT_EQ(FParser.CurSaveTokenColumn(), fresh.CurSaveTokenColumn());

  // And it parses as a new one does.
  TExpressionParser other(newOwner);
  // The same text goes through a parser that was never used before, and the renewed one must build
  // the same tree. The tree is declared after its parser and so is destroyed before it, as its
  // deleter requires.
  other.SetExpression("(a + 1) * b", 1, 1);
  other.NextToken();
  const Tree expected(other.ParseExpression1(kNone), TreeDeleter{&other});
  EXPECT_EQ(Render("(a + 1) * b", kNone), RenderTree(expected.get()));
}

TEST_F(ExpressionParserTest, NewTokenTakesSavedPosition) {
  Tree t = Parse("a = b", kNone);
  EXPECT_EQ(t->FTokenLiteral, "=");
  // An operator's token is placed at the operator, not at the start of its left operand: in "a =
  // b" that is column 3.
  EXPECT_EQ(t->FColumn, 3);
  EXPECT_EQ(t->FRightExpToken->FLine, 1);
  EXPECT_EQ(t->FRightExpToken->FColumn, 5);
  Tree u = Parse("a = 1 AND\n   bb > 2", kNone);
  EXPECT_EQ(u->FRightExpToken->FLeftExpToken->FLine, 2);
  EXPECT_EQ(u->FRightExpToken->FLeftExpToken->FColumn, 4);
  EXPECT_EQ(u->FRightExpToken->FTokenLiteral, ">");
}

// ---- trees ------------------------------------------------------------------------

TEST_F(ExpressionParserTest, PrecedenceAndOperators) {
  // The rendered parentheses show which level took each operator. In "-2 * 3" the sign is applied
  // before the product, and in "NOT a = 1 AND b" NOT covers the comparison but not the AND. Bounds
  // of BETWEEN are parsed below the AND level, so in "x BETWEEN 1 AND 5 AND y" the first AND parts
  // the bounds and the second joins y. A NOT with nothing after it is a column name, hence
  // NOT([NOT]).
  const std::vector<RenderCase> cases = {
      {"Price > 10 AND Qty < 5 OR Flag", "((([Price] GT 10) AND ([Qty] LT 5)) OR [Flag])"},
      {"a OR b AND c", "([a] OR ([b] AND [c]))"},
      {"a - b - c", "(([a] SUB [b]) SUB [c])"},
      {"-2 * 3", "(MINUS(2) MUL 3)"},
      {"a + b * c / d MOD e", "([a] ADD ((([b] MUL [c]) DIV [d]) MOD [e]))"},
      {"(a + b) * c", "(([a] ADD [b]) MUL [c])"},
      {"+a", "PLUS([a])"},
      {"NOT a = 1 AND b", "(NOT(([a] EQ 1)) AND [b])"},
      {"NOT NOT", "NOT([NOT])"},
      {"a < > b", "([a] NE [b])"},
      {"a >< b", "([a] NE [b])"},
      {"a<>b", "([a] NE [b])"},
      {"a <= b", "([a] LE [b])"},
      {"a >= b", "([a] GE [b])"},
      {"a > b", "([a] GT [b])"},
      {"a < -1", "([a] LT MINUS(1))"},
      {"Name || 'x'", "([Name] ADD 'x')"},
      {"a | | b", "([a] ADD [b])"},
      {"a = b + 1", "([a] EQ ([b] ADD 1))"},
      {"a /* c\n */ = -- x\n b", "([a] EQ [b])"},
      {"x LIKE 'A%'", "LIKE([x], 'A%')"},
      {"x LIKE 'A!%' ESCAPE '!'", "LIKE([x], 'A!%', '!')"},
      {"x NOT LIKE 'a' || b", "NOTLIKE([x], ('a' ADD [b]))"},
      {"x BETWEEN 1 AND 5 AND y", "(BETWEEN([x], 1, 5) AND [y])"},
      {"x NOT BETWEEN a - 1 AND a + 1", "NOTBETWEEN([x], ([a] SUB 1), ([a] ADD 1))"},
      {"x IN (1, 2, 3)", "IN([x], 1, 2, 3)"},
      {"x NOT IN ('a')", "NOTIN([x], 'a')"},
      {"x IS NULL", "([x] EQ NULL)"},
      {"x IS NOT NULL OR y", "(([x] NE NULL) OR [y])"},
      {"IF(x LIKE 'a' THEN 1 ELSE 2)", "IF(LIKE([x], 'a'), 1, 2)"},
  };
  CheckRenders(kExt, cases);
  // a = b = c stops after a = b with "=" current.
  Tree t = Parse("a = b = c", kAll);
  // The rest of the text is neither an error nor lost; a caller that wants the whole text used
  // must check the current token, as Render does.
  EXPECT_EQ(RenderTree(t.get()), "([a] EQ [b])");
  EXPECT_TRUE(FParser.CheckToken('='));
}

TEST_F(ExpressionParserTest, OperatorLiteralsAndTypes) {
  Tree t = Parse("x IS NOT  NULL", kExt);
  // The literal is the raw text from IS to NULL with its blanks kept, since it is cut from the
  // source and not put together from keywords.
  EXPECT_EQ(t->FTokenLiteral, "IS NOT  NULL");
  EXPECT_EQ(t->FDataType, dtBoolean);
  // The right operand is made by the parser for IS NULL and has no text of its own, unlike a NULL
  // written as a literal. It is recognised by FIsNull.
  EXPECT_EQ(t->FRightExpToken->FTokenLiteral, "");
  EXPECT_TRUE(t->FRightExpToken->FIsNull);
  // The new tree is parsed before the old one is released, so a tree must be freeable while the
  // parser already holds another text.
  t = Parse("x NOT  LIKE 'a'", kExt);
  EXPECT_EQ(t->FTokenLiteral, "NOT  LIKE");
  EXPECT_EQ(t->FTokenType, etEXTBINARY);
  t = Parse("a < = b", kNone);
  EXPECT_EQ(t->FTokenLiteral, "< =");
  t = Parse("a || b", kNone);
  EXPECT_EQ(t->FTokenLiteral, "||");
  t = Parse("-LENGTH(s)", kNone);
  // The sign's token has text that runs on through the first token of its operand, and its type is
  // the operand's: LENGTH gives an integer.
  EXPECT_EQ(t->FTokenLiteral, "-LENGTH");
  EXPECT_EQ(t->FDataType, dtInteger);
  t = Parse("'a' + b", kNone);
  EXPECT_EQ(t->FDataType, dtString);  // from the left operand
  // The left operand decides here too: the integer 2 sets the type although the right side is a
  // string.
  t = Parse("2 * 'a'", kNone);
  EXPECT_EQ(t->FDataType, dtInteger);
}

TEST_F(ExpressionParserTest, Literals) {
  // An empty string literal becomes a null value. Of the six quotes in "''''''" the outer two are
  // delimiters and the inner four make two quotes. Whole numbers take the smallest type that holds
  // them: 2147483647 is an integer, 2147483648 a large one (L), and 12345678901234567890, past the
  // 64-bit range, a float (F). Leading zeros do not count, so thirteen digits can still be the
  // integer 12.
  const std::vector<RenderCase> cases = {
      {"''", "NULL"},
      {"' '", "' '"},
      {"'it''s'", "'it's'"},
      {"'''x'''", "''x''"},  // doubled quotes at both ends
      {"''''''", "''''"},
      {"#65", "'A'"},
      {"#0065", "'A'"},
      {"0", "0"},
      {"000000012", "12"},
      {"999999999", "999999999"},
      {"1000000000", "1000000000"},
      {"0000000000012", "12"},
      {"2147483647", "2147483647"},
      {"2147483648", "2147483648L"},
      {"9223372036854775807", "9223372036854775807L"},
      {"12345678901234567890", "1.23457e+19F"},
      {"1.5", "1.5F"},
      {".5", "0.5F"},
      {"1e3", "1000F"},
      {"TRUE", "TRUE"},
      {"false", "FALSE"},
      {"Null", "NULL"},
  };
  CheckRenders(kNone, cases);
  Tree t = Parse("#65", kNone);
  EXPECT_EQ(t->DataSize(), 3);
  t = Parse("'abc'", kNone);
  // One more than the three characters of the value; the quotes are not counted, though the
  // literal text below keeps them.
  EXPECT_EQ(t->DataSize(), 4);
  EXPECT_EQ(t->FTokenLiteral, "'abc'");
  t = Parse("TRUE", kNone);
  EXPECT_EQ(t->DataSize(), 2);
  t = Parse("NULL", kNone);
  // NULL as a literal has no data type, so code that reads FDataType must be ready for 0.
  EXPECT_EQ(t->FDataType, 0);
}

TEST_F(ExpressionParserTest, FieldNames) {
  // Blanks at both ends of a bracketed name are trimmed, those inside are kept. A table qualifier
  // loses its folder and a .DAT extension, so "c:\data\cust.DAT" becomes cust, but other dots
  // belong to the name: [cust.idx] stays cust.idx.
  const std::vector<RenderCase> cases = {
      {"[First Name]", "[First Name]"},
      {"[ First Name\t]", "[First Name]"},
      {"\"Left\" + [Right]", "([Left] ADD [Right])"},
      {"T.Name", "T.[Name]"},
      {"T.[Full Name]", "T.[Full Name]"},
      {"\"c:\\data\\cust.DAT\".Name", "cust.[Name]"},
      {"[cust.idx].x", "cust.idx.[x]"},
      {"T.*", "T.[*]"},
      {"*", "[*]"},
      {"COUNT(*)", "COUNT([*])"},
      {"COUNT(T.*)", "COUNT(T.[*])"},
  };
  CheckRenders(kAll, cases);
  Tree t = Parse("T . Name", kAll);
  // The literal runs from the table name to the column name as written, with the blanks around the
  // dot.
  EXPECT_EQ(t->FTokenLiteral, "T . Name");
}

// A word is a function only when it is one of the names whole, in any
// letter case; words that share a function's first letter or length, or
// are one with a letter more or less, are columns.
TEST_F(ExpressionParserTest, FunctionNamesAgainstColumnNames) {
  // Function names are looked up for bare words, so [SUM] and "count" are columns, as is a name
  // that follows a table qualifier (T.sum). PI and CURRENT_DATE are functions even without
  // parentheses.
  const std::vector<RenderCase> cases = {
      {"sum(a)", "SUM([a])"},
      {"Sum(a)", "SUM([a])"},
      {"sUm(a)", "SUM([a])"},
      {"count(*)", "COUNT([*])"},
      {"current_date", "CURDATE()"},
      {"pi()", "PI()"},
      {"truE", "TRUE"},
      {"sun", "[sun]"},
      {"SUN", "[SUN]"},
      {"su", "[su]"},
      {"summ", "[summ]"},
      {"c", "[c]"},
      {"b + a", "([b] ADD [a])"},
      {"MAXIMUM", "[MAXIMUM]"},
      {"xsum", "[xsum]"},
      {"[SUM]", "[SUM]"},
      {"\"count\"", "[count]"},
      {"T.sum", "T.[sum]"},
  };
  CheckRenders(kAll, cases);
}

TEST_F(ExpressionParserTest, BuiltInFunctionSyntax) {
  // Spellings that mean the same must give the same tree: LCASE renders as LOWER, POSITION as POS,
  // and the keyword form "LEFT(s FOR 2)" equals "LEFT(s, 2)". ALLTRIM, LTRIM and RTRIM become the
  // TRIM functions with a blank supplied as first argument. For CAST only the value, size and
  // scale show here; the type lives in the token's own fields, which PresetTypesAndSizes checks.
  const std::vector<RenderCase> cases = {
      {"LOWER(a)", "LOWER([a])"},
      {"lcase(a || 'x')", "LOWER(([a] ADD 'x'))"},
      {"UPPER(a)", "UPPER([a])"},
      {"UCASE(a)", "UPPER([a])"},
      {"LEFT(s FOR 2)", "LEFT([s], 2)"},
      {"LEFT(s, 2)", "LEFT([s], 2)"},
      {"RIGHT(s FOR 2)", "RIGHT([s], 2)"},
      {"REPEAT('-', 3)", "REPEAT('-', 3)"},
      {"CONCAT(a WITH b)", "CONCAT([a], [b])"},
      {"CONCAT(a, b)", "CONCAT([a], [b])"},
      {"LENGTH(s)", "LENGTH([s])"},
      {"SUBSTRING(Name FROM 2)", "SUBSTRING([Name], 2)"},
      {"SUBSTRING(Name, 2, 3)", "SUBSTRING([Name], 2, 3)"},
      {"SUBSTRING(Name FROM 2 FOR 3)", "SUBSTRING([Name], 2, 3)"},
      {"REPLACE('a' WITH 'b' IN s)", "REPLACE('a', 'b', [s])"},
      {"REPLACE('a', 'b', s)", "REPLACE('a', 'b', [s])"},
      {"POS('a' IN s)", "POS('a', [s])"},
      {"POSITION('a', s)", "POS('a', [s])"},
      {"OCCURS('a' IN s)", "OCCURS('a', [s])"},
      {"CAST(x AS INTEGER)", "CAST([x])"},
      {"CAST(x + 1, VARCHAR(20))", "CAST(([x] ADD 1), 20)"},
      {"CAST(x AS DECIMAL(10, 2))", "CAST([x], 10, 2)"},
      {"CAST(x AS DECIMAL)", "CAST([x])"},
      {"TRIM(LEADING ' ' FROM s)", "TRIMLEADING(' ', [s])"},
      {"TRIM(TRAILING 'x', s)", "TRIMTRAILING('x', [s])"},
      {"TRIM(BOTH '-' FROM s)", "TRIMBOTH('-', [s])"},
      {"ALLTRIM(s)", "TRIMBOTH(' ', [s])"},
      {"LTRIM(s)", "TRIMLEADING(' ', [s])"},
      {"RTRIM(s)", "TRIMTRAILING(' ', [s])"},
      {"EXTRACT(YEAR FROM d)", "EXTRACTYEAR([d])"},
      {"EXTRACT(MONTH, d)", "EXTRACTMONTH([d])"},
      {"EXTRACT(WEEK FROM d)", "EXTRACTWEEK([d])"},
      {"EXTRACT(DAY FROM d)", "EXTRACTDAY([d])"},
      {"EXTRACT(DAYOFWEEK FROM d)", "EXTRACTDAYOFWEEK([d])"},
      {"EXTRACT(DAYOFYEAR FROM d)", "EXTRACTDAYOFYEAR([d])"},
      {"EXTRACT(HOUR FROM d)", "EXTRACTHOUR([d])"},
      {"EXTRACT(MINUTE FROM d)", "EXTRACTMINUTE([d])"},
      {"EXTRACT(SECOND FROM d)", "EXTRACTSECOND([d])"},
      {"EXTRACT(MSECOND FROM d)", "EXTRACTMSECOND([d])"},
      {"YEARSFROMMSECS(m)", "MSECSYEARS([m])"},
      {"DAYSFROMMSECS(m)", "MSECSDAYS([m])"},
      {"HOURSFROMMSECS(m)", "MSECSHOURS([m])"},
      {"MINSFROMMSECS(m)", "MSECSMINS([m])"},
      {"SECSFROMMSECS(m)", "MSECSSECS([m])"},
      {"MSECSFROMMSECS(m)", "MSECSMSECS([m])"},
      {"ABS(-x)", "ABS(MINUS([x]))"},
      {"ROUND(Price, 2)", "ROUND([Price], 2)"},
      {"ROUND(Price TO 2)", "ROUND([Price], 2)"},
      {"ROUND(Price)", "ROUND([Price])"},
      {"MOD(a, 2)", "MOD([a], 2)"},
      {"ACOS(x)", "ACOS([x])"},
      {"ASIN(x)", "ASIN([x])"},
      {"ATAN(x)", "ATAN([x])"},
      {"ATAN2(y, x)", "ATAN2([y], [x])"},
      {"CEILING(x)", "CEILING([x])"},
      {"CEIL(x)", "CEILING([x])"},
      {"COS(x)", "COS([x])"},
      {"COT(x)", "COT([x])"},
      {"DEGREES(x)", "DEGREES([x])"},
      {"EXP(x)", "EXP([x])"},
      {"FLOOR(x)", "FLOOR([x])"},
      {"LOG(x)", "LOG([x])"},
      {"LOG10(x)", "LOG10([x])"},
      {"PI", "PI()"},
      {"PI()", "PI()"},
      {"POWER(x TO 2)", "POWER([x], 2)"},
      {"RADIANS(x)", "RADIANS([x])"},
      {"RAND", "RAND()"},
      {"RAND()", "RAND()"},
      {"RAND(RANGE 10)", "RAND(10)"},
      {"RAND(5)", "RAND(5)"},
      {"SIGN(x)", "SIGN([x])"},
      {"SIN(x)", "SIN([x])"},
      {"SQRT(x)", "SQRT([x])"},
      {"TAN(x)", "TAN([x])"},
      {"TRUNCATE(x TO 1)", "TRUNCATE([x], 1)"},
      {"TRUNC(x)", "TRUNCATE([x])"},
      {"IF(a = 1 THEN 'x' ELSE 'y')", "IF(([a] EQ 1), 'x', 'y')"},
      {"IF(a, 1, 2)", "IF([a], 1, 2)"},
      {"IFNULL(a THEN 0 ELSE 1)", "IFNULL([a], 0, 1)"},
      {"NULLIF(a, 0)", "NULLIF([a], 0)"},
      {"COALESCE(a, b OR c, 0)", "COALESCE([a], ([b] OR [c]), 0)"},
      {"COALESCE(a)", "COALESCE([a])"},
      {"TEXTSEARCH('w' IN Notes)", "TEXTSEARCH('w', [Notes])"},
      {"TEXTOCCURS('w', Notes)", "TEXTOCCURS('w', [Notes])"},
      {"LASTAUTOINC('cust')", "LASTAUTOINC('cust')"},
      {"IDENT_CURRENT(cust)", "IDENTCURRENT([cust])"},
      {"CURRENT_DATE", "CURDATE()"},
      {"CURRENT_DATE()", "CURDATE()"},
      {"CURRENT_TIME", "CURTIME()"},
      {"CURRENT_TIMESTAMP()", "CURTIMESTAMP()"},
      {"CURRENT_GUID", "CURGUID()"},
      {"SUM(Amount)", "SUM([Amount])"},
      {"RUNSUM(Amount)", "RUNSUM([Amount])"},
      {"AVG(a)", "AVG([a])"},
      {"STDDEV(a)", "STDDEV([a])"},
      {"MIN(a)", "MIN([a])"},
      {"MAX(a) + 1", "(MAX([a]) ADD 1)"},
      {"LIST(Name)", "LIST([Name])"},
      {"LIST(Name, '; ')", "LIST([Name], '; ')"},
      {"[Left] + 1", "([Left] ADD 1)"},
  };
  CheckRenders(kAll, cases);
}

TEST_F(ExpressionParserTest, PresetTypesAndSizes) {
  struct Case {
    const char* text;
    std::uint8_t type, subType;
    std::int32_t size;
  };
  // A type or size of 0 means that parsing alone did not set it, as for ABS. The CAST rows all
  // have size 0, because a length such as the 3 of VARCHAR(3) becomes an argument of the token.
  // INT IDENTITY must read both words and ends up with the same type and sub type as AUTOINC.
  const Case cases[] = {
      {"UPPER(a)", dtString, 0, 0},        {"LENGTH(a)", dtInteger, 0, 4},
      {"EXTRACT(DAY FROM d)", dtInteger, 0, 4}, {"ABS(a)", 0, 0, 0},
      {"CEILING(a)", dtLargeInt, 0, 8},    {"PI", dtFloat, 0, 8},
      {"SIGN(a)", dtInteger, 0, 4},        {"TEXTSEARCH('a' IN b)", dtBoolean, 0, 0},
      {"TEXTOCCURS('a' IN b)", dtWord, 0, 0}, {"CURRENT_DATE", dtDate, 0, 4},
      {"CURRENT_TIME", dtTime, 0, 4},      {"CURRENT_TIMESTAMP", dtTimeStamp, 0, 8},
      {"CURRENT_GUID", dtString, 0, 39},   {"LASTAUTOINC(t)", dtInteger, 0, 4},
      {"CAST(x AS SMALLINT)", dtSmallInt, 0, 0}, {"CAST(x AS WORD)", dtWord, 0, 0},
      {"CAST(x AS INTEGER)", dtInteger, 0, 0}, {"CAST(x AS INT IDENTITY)", dtInteger, stAutoInc, 0},
      {"CAST(x AS LARGEINT)", dtLargeInt, 0, 0}, {"CAST(x AS AUTOINC)", dtInteger, stAutoInc, 0},
      {"CAST(x AS NUMERIC(5,1))", dtBCD, 0, 0}, {"CAST(x AS FLOAT)", dtFloat, 0, 0},
      {"CAST(x AS MONEY)", dtFloat, stMoney, 0}, {"CAST(x AS CHARACTER(3))", dtString, stFixedChar, 0},
      {"CAST(x AS CHAR(3))", dtString, stFixedChar, 0}, {"CAST(x AS VARCHAR(3))", dtString, 0, 0},
      {"CAST(x AS WIDECHAR(3))", dtString, stWideChar, 0}, {"CAST(x AS GUID)", dtString, stGUID, 0},
      {"CAST(x AS BYTES(3))", dtBytes, 0, 0}, {"CAST(x AS BINARY(3))", dtBytes, 0, 0},
      {"CAST(x AS VARBYTES(3))", dtVarBytes, 0, 0}, {"CAST(x AS VARBINARY(3))", dtVarBytes, 0, 0},
      {"CAST(x AS DATE)", dtDate, 0, 0},   {"CAST(x AS TIME)", dtTime, 0, 0},
      {"CAST(x AS TIMESTAMP)", dtTimeStamp, 0, 0}, {"CAST(x AS BOOLEAN)", dtBoolean, 0, 0},
      {"CAST(x AS BOOL)", dtBoolean, 0, 0}, {"CAST(x AS BIT)", dtBoolean, 0, 0},
      {"CAST(x AS BLOB)", dtBlob, 0, 0},   {"CAST(x AS LONGVARBINARY)", dtBlob, 0, 0},
      {"CAST(x AS LONGVARCHAR)", dtBlob, stMemo, 0}, {"CAST(x AS MEMO)", dtBlob, stMemo, 0},
      {"CAST(x AS GRAPHIC)", dtBlob, stGraphic, 0},
  };
  for (const auto& c : cases) {
    Tree t = Parse(c.text, kAll);
    EXPECT_EQ(t->FTokenType, etFUNC) << c.text;
    EXPECT_EQ(t->FDataType, c.type) << c.text;
    EXPECT_EQ(t->FSubType, c.subType) << c.text;
    EXPECT_EQ(t->DataSize(), c.size) << c.text;
    // Makes sure that the function used up the whole text, down to its last ")".
    EXPECT_EQ(FParser.Token(), 0) << c.text;
  }
}

TEST_F(ExpressionParserTest, DataTypeNamesForColumnDefinitions) {
  FParser.SetExpression("VARCHAR(40) NOT NULL", 1, 1);
  FParser.NextToken();
  TExpToken column;
  // A value that no type here uses, so that the 0 found afterwards must have been written by the
  // VARCHAR branch.
  column.FSubType = 99;
  ASSERT_TRUE(FParser.ParseDataTypeExpression(&column, kAll, false));
  EXPECT_EQ(column.FDataType, dtString);
  EXPECT_EQ(column.FSubType, 0);
  ASSERT_EQ(column.ArgumentCount(), 2);
  // Argument 0 is the place of the value that CAST converts. A column definition has none, so that
  // slot stays null and the size still lands in slot 1; code that walks these arguments must
  // accept the null.
  EXPECT_EQ(column.GetArgumentExpToken(0), nullptr);
  EXPECT_EQ(RenderTree(column.GetArgumentExpToken(1)), "40");
  EXPECT_TRUE(FParser.CheckTokenSymbol("NOT"));
  // column is a local object and cannot be passed to FreeParsedTree itself, so the size token it
  // refers to is freed by hand.
  FParser.FreeParsedTree(column.GetArgumentExpToken(1));

  // Sub types stay as they were unless the name sets one.
  FParser.SetExpression("DATE", 1, 1);
  FParser.NextToken();
  TExpToken date;
  date.FSubType = 7;
  ASSERT_TRUE(FParser.ParseDataTypeExpression(&date, kAll, false));
  EXPECT_EQ(date.FSubType, 7);

  FParser.SetExpression("PRIMARY KEY", 1, 1);
  FParser.NextToken();
  TExpToken none;
  // With IgnoreMissing true, a word that is no type name is not an error and is not consumed:
  // PRIMARY stays current, and the column grammar can go on with it.
  EXPECT_FALSE(FParser.ParseDataTypeExpression(&none, kAll, true));
  EXPECT_TRUE(FParser.CheckTokenSymbol("PRIMARY"));
  EXPECT_EQ(none.FDataType, 0);
}

TEST_F(ExpressionParserTest, CaseForms) {
  Tree t = Parse("CASE Status WHEN 1 THEN 'A' WHEN 2 THEN 'B' END", kAll);
  // "CASE Status WHEN 1" is rewritten as the condition Status = 1, so both forms of CASE end up as
  // a list of conditions and a list of results. Without ELSE a NULL result is added, which makes
  // the results one longer than the conditions: here 3 against 2.
  EXPECT_EQ(RenderTree(t.get()),
            "CASE(CASEOPTION(([Status] EQ 1), ([Status] EQ 2)), CASERESULT('A', 'B', NULL))");
  // Each condition holds its own copy of the operand.
  TExpToken* c0 = t->GetArgumentExpToken(0)->GetArgumentExpToken(0);
  TExpToken* c1 = t->GetArgumentExpToken(0)->GetArgumentExpToken(1);
  // The copies must be separate tokens: a node shared by two conditions would be freed twice with
  // the tree.
  EXPECT_NE(c0->FLeftExpToken, c1->FLeftExpToken);
  // The comparison is made by the parser, yet it carries "=" as its literal although no such sign
  // is in the text.
  EXPECT_EQ(c0->FTokenLiteral, "=");
  EXPECT_EQ(t->GetArgumentExpToken(1)->GetArgumentExpToken(2)->FTokenLiteral, "NULL");
  EXPECT_EQ(t->FTokenLiteral, "CASE");

  // Here each WHEN holds a full condition and nothing is rewritten. CASE is a primary, so the "+
  // 1" after END applies to its result.
  EXPECT_EQ(Render("CASE WHEN a > 1 THEN 1 WHEN b THEN 2 ELSE 0 END + 1", kAll),
            "(CASE(CASEOPTION(([a] GT 1), [b]), CASERESULT(1, 2, 0)) ADD 1)");
  // Both the operand and the WHEN value may be whole expressions: a + b is compared with c * 2 as
  // one unit on each side.
  EXPECT_EQ(Render("CASE a + b WHEN c * 2 THEN UPPER(d) ELSE NULL END", kAll),
            "CASE(CASEOPTION((([a] ADD [b]) EQ ([c] MUL 2))), CASERESULT(UPPER([d]), NULL))");
}

// ---- errors --------------------------------------------------------------------

TEST_F(ExpressionParserTest, ErrorMessagesAndPositions) {
  // line and column are the place of the offending token, which for a text that ended too soon is
  // one past its last character.
  struct Case {
    TParseOptions options;
    const char* text;
    const char* message;  // without the " in filter expression" ending
    std::int32_t line, column;
  };
  const Case cases[] = {
      {kNone, "a | 'x'", "Expected | but instead found 'x'", 1, 5},
      {kNone, "'abc", "Expected ' but instead found 'ab", 1, 1},
      {kNone, "a = \"abc", "Expected \" but instead found \"ab", 1, 5},
      {kNone, "'abc\r\n'", "Expected ' but instead found 'ab", 1, 1},
      {kNone, "[abc", "Expected ] but instead found [ab", 1, 1},
      {kNone, "'abcdefghijklmnop", "Expected ' but instead found 'abcdefghijklmno", 1, 1},
      {kNone, "x + 'abcdefghijkl\r\nmnop'", "Expected ' but instead found 'abcdefghijk", 1, 5},
      {kNone, "\"abcdefghij\"\"kl\nm\"", "Expected \" but instead found \"abcdefghij\"\"k", 1, 1},
      {kNone, "'abcdefghij''klmnopq", "Expected ' but instead found 'abcdefghij''klmnop", 1, 1},
      {kNone, "'abcdefghijkl\rmn'", "Expected ' but instead found 'abcdefghijk", 1, 1},
      {kNone, "a AND", "Missing expression", 1, 6},
      {kNone, "a = ", "Missing expression", 1, 5},
      {kNone, "a = 1 AND\n  b =", "Missing expression", 2, 6},
      {kNone, "a = )", "Expected expression but instead found )", 1, 5},
      {kNone, "x LIKE 'A%'", "Invalid expression LIKE found ", 1, 3},
      {kNone, "x BETWEEN 1 AND 2", "Invalid expression BETWEEN found ", 1, 3},
      {kNone, "x IN (1)", "Invalid expression IN found ", 1, 3},
      {kNone, "x NOT LIKE 'a'", "Invalid expression NOT LIKE found ", 1, 3},
      {kNone, "x NOT  IN (1)", "Invalid expression NOT  IN found ", 1, 3},
      {kNone, "x IS NULL", "Invalid expression IS found ", 1, 3},
      {kExt, "x IS 5", "Expected NULL or NOT but instead found 5", 1, 6},
      {kExt, "x IS NOT 5", "Expected NULL but instead found 5", 1, 10},
      {kExt, "x IS", "Missing NULL or NOT", 1, 5},
      {kExt, "x NOT 5", "Expected expression but instead found 5", 1, 7},
      {kExt, "x BETWEEN 1 OR 2", "Expected AND but instead found OR", 1, 13},
      {kExt, "x IN 1", "Expected ( but instead found 1", 1, 6},
      {kExt, "x IN (1, 2", "Missing ) in", 1, 11},
      {kExt, "x IN (SELECT a FROM t)", "Invalid expression SELECT found ", 1, 7},
      {kNone, "SUM(Amount)", "Invalid expression SUM found ", 1, 1},
      {kNone, "Left + 1", "Expected ( but instead found +", 1, 6},
      {kNone, "#256", "Expected character constant but instead found #256", 1, 1},
      {kNone, "#", "Expected character constant but instead found #", 1, 1},
      {kNone, "1e", "Expected numeric expression but instead found 1e", 1, 1},
      {kNone, "1.2.3", "Expected numeric expression but instead found 1.2.3", 1, 1},
      {kNone, "1e999", "Expected numeric expression but instead found 1e999", 1, 1},
      {kNone, "ROUND(Price, -2)", "Expected expression but instead found -", 1, 14},
      {kNone, "SUBSTRING(Name 2)", "Expected FROM or , but instead found 2", 1, 16},
      {kNone, "CAST(x AS CHAR)", "Expected ( but instead found )", 1, 15},
      {kNone, "CAST(x AS FLOAT(10))", "Expected , but instead found )", 1, 19},
      {kNone, "CAST(x AS FOO)", "Expected SQL data type but instead found FOO", 1, 11},
      {kNone, "CAST(x 1)", "Expected AS or , but instead found 1", 1, 8},
      {kNone, "LEFT(a 2)", "Expected FOR or , but instead found 2", 1, 8},
      {kNone, "REPEAT(a 2)", "Expected FOR or , but instead found 2", 1, 10},
      {kNone, "CONCAT(a b)", "Expected WITH or , but instead found b", 1, 10},
      {kNone, "POS(a b)", "Expected IN or , but instead found b", 1, 7},
      {kNone, "REPLACE(a WITH b c)", "Expected IN or , but instead found c", 1, 18},
      {kNone, "REPLACE(a b)", "Expected WITH or , but instead found b", 1, 11},
      {kNone, "TEXTSEARCH(a b)", "Expected IN or , but instead found b", 1, 14},
      {kNone, "POWER(a b)", "Expected TO or , but instead found b", 1, 9},
      {kNone, "IF(a b)", "Expected THEN or , but instead found b", 1, 6},
      {kNone, "IFNULL(a THEN b c)", "Expected ELSE or , but instead found c", 1, 17},
      {kNone, "NULLIF(a b)", "Expected , but instead found b", 1, 10},
      {kNone, "MOD(a b)", "Expected , but instead found b", 1, 7},
      {kNone, "TRIM(a)", "Expected LEADING, TRAILING, or BOTH but instead found a", 1, 6},
      {kNone, "TRIM(LEADING 'a' \"FROM\" s)", "Expected FROM or , but instead found \"FROM\"", 1, 18},
      {kNone, "EXTRACT(CENTURY FROM d)",
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND "
       "but instead found CENTURY",
       1, 9},
      {kNone, "EXTRACT(YEAR d)", "Expected FROM or , but instead found d", 1, 14},
      {kNone, "UPPER a", "Expected ( but instead found a", 1, 7},
      {kNone, "UPPER(a", "Missing ) in", 1, 8},
      {kNone, "UPPER(a = 1)", "Expected ) but instead found =", 1, 9},
      {kNone, "CASE x THEN 1 END", "Expected WHEN but instead found THEN", 1, 8},
      {kNone, "CASE WHEN a 1 END", "Expected THEN but instead found 1", 1, 13},
      {kNone, "CASE WHEN a THEN 1", "Missing END", 1, 19},
      {kNone, "(a + 1", "Missing ) in", 1, 7},
      {kNone, "?", "Invalid expression ? found ", 1, 1},
      {kNone, "*", "Invalid expression * found ", 1, 1},
      {kAll, "* + 1", "Invalid expression * + found ", 1, 1},
      {kAll, "UPPER(*)", "Invalid expression * found ", 1, 7},
      {kNone, "T.Name", "Invalid expression . found ", 1, 2},
      {kAll, "T.'x'", "Expected identifier but instead found 'x'", 1, 3},
      {TParseOptions{pmAllowTableQualifier}, "T.*", "Invalid expression * found ", 1, 3},
      {kNone, "a /* open", "Missing / in", 1, 10},
      {kNone, "a = b /* one\n two", "Missing / in", 2, 5},
      {kNone, "a \x01= \x02", "Missing expression", 1, 7},
  };
  for (const auto& c : cases) {
    const ParseFailure f = Fail(c.text, c.options);
    std::string expected = c.message;
    // Rows may end in " in" or leave it out: "Missing ) in" is taken as it is, "Missing END" gets
    // the word added. The size test comes first because size() - 3 would wrap around for a shorter
    // message.
    if (expected.size() < 3 || expected.compare(expected.size() - 3, 3, " in") != 0)
      expected += " in";
    expected += " filter expression";
    EXPECT_EQ(f.Message, expected) << c.text;
    EXPECT_EQ(f.Line, c.line) << c.text;
    EXPECT_EQ(f.Column, c.column) << c.text;
    EXPECT_EQ(f.Code, TARVEL_INVALIDFILTER) << c.text;
  }
}

TEST_F(ExpressionParserTest, ErrorCarriesCallerContext) {
  // These settings are written straight into the parser and must reach the exception unchanged;
  // the table name checked below is the one the fixture set.
  FParser.FErrorCode = TARVEL_SQLPARSE;
  FParser.FErrorContext = "SQL statement";
  FParser.FErrorDBName = "Sales";
  FParser.SetExpression("a AND", 3, 7);
  FParser.NextToken();
  try {
    FParser.ParseExpression1(kAll);
    FAIL() << "no error";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_SQLPARSE);
    EXPECT_EQ(e.ErrorMessage, "Missing expression in SQL statement");
    EXPECT_EQ(e.ErrorDatabaseName, "Sales");
    EXPECT_EQ(e.ErrorTableName, "cust");
    EXPECT_EQ(e.ErrorLine, 3);
    // The text ends 5 characters in, and 5 + 7 is 12. The line is the offset 3 itself, as no line
    // break was passed.
    EXPECT_EQ(e.ErrorColumn, 12);
  }
}

TEST_F(ExpressionParserTest, NestingTooDeepIsAnErrorNotACrash) {
  // Far more levels than the limit, so the parser has to refuse the text while descending, before
  // its own recursion uses up the stack.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  const ParseFailure f = Fail(deep, kAll);
  const std::string tooDeep =
      "Expression nested too deeply (more than 200 levels of parentheses, functions or "
      "sub-queries) in filter expression";
  EXPECT_EQ(f.Message, tooDeep);
  // Nesting within the limit parses.
  const std::string ok = std::string(150, '(') + "1" + std::string(150, ')');
  EXPECT_EQ(Render(ok, kAll), "1");
  // Function arguments nest as parentheses do.
  std::string calls;
  // Each call nests its argument one level deeper, so functions must run into the same limit and
  // the same message as parentheses.
  for (int i = 0; i < 5000; ++i) calls += "UPPER(";
  const ParseFailure g = Fail(calls + "a" + std::string(5000, ')'), kAll);
  EXPECT_EQ(g.Message, tooDeep);
  // One level past the limit is refused; the limit itself parses.
  EXPECT_EQ(Fail(std::string(201, '(') + "1" + std::string(201, ')'), kAll).Message, tooDeep);
  // The innermost expression counts as a level as well: 199 parentheses and the literal inside
  // make exactly 200.
  EXPECT_EQ(Render(std::string(199, '(') + "1" + std::string(199, ')'), kAll), "1");
}

// A literal that a "," or ")" follows is read as the whole expression at
// once; any other literal goes through every level. Either way the tree,
// the token positions and the token the parse stops at are the same.
TEST_F(ExpressionParserTest, LiteralBeforeACommaOrParenthesisParsesAsAnywhere) {
  struct Case {
    const char* text;
    const char* tree;
    char stop;  // the token the expression ends at
    std::int32_t stopLine, stopColumn;
  };
  const Case cases[] = {
      {"1, 2", "1", ',', 1, 2},
      {"'it''s' )", "'it's'", ')', 1, 9},
      {"2.5\r\n  , x", "2.5F", ',', 2, 3},
      {"2147483648)", "2147483648L", ')', 1, 11},
      {"'' ,", "NULL", ',', 1, 4},
      {"1 /* note */ , 2", "1", ',', 1, 14},
      {"1 -- note\n, 2", "1", ',', 2, 1},
      {"1 + 2, 3", "(1 ADD 2)", ',', 1, 6},
      {"'a' = 'b')", "('a' EQ 'b')", ')', 1, 10},
      {"1 AND 2)", "(1 AND 2)", ')', 1, 8},
  };
  for (const Case& c : cases) {
    // The parse stops in front of the rest of the text, so the current token and its place can be
    // compared after the tree.
    Tree t = Parse(c.text, kAll);
    EXPECT_EQ(RenderTree(t.get()), c.tree) << c.text;
    EXPECT_EQ(FParser.Token(), static_cast<std::uint8_t>(c.stop)) << c.text;
    EXPECT_EQ(FParser.CurLine(), c.stopLine) << c.text;
    EXPECT_EQ(FParser.CurColumn(), c.stopColumn) << c.text;
  }
  // The literal keeps its own text and position.
  Tree t = Parse("  'abc' , 1", kAll);
  EXPECT_EQ(t->FTokenLiteral, "'abc'");
  EXPECT_EQ(t->FLine, 1);
  // The token keeps its own start, after the two leading blanks, although the parser has by then
  // moved on to the comma.
  EXPECT_EQ(t->FColumn, 3);
  EXPECT_EQ(t->DataSize(), 4);
  // Inside parentheses and argument lists the literal counts one level of
  // nesting, as any operand does: 200 levels around it are one too many.
  const std::string tooDeep =
      "Expression nested too deeply (more than 200 levels of parentheses, functions or "
      "sub-queries) in filter expression";
  EXPECT_EQ(Fail(std::string(200, '(') + "1" + std::string(200, ')'), kAll).Message, tooDeep);
  EXPECT_EQ(Fail(std::string(200, '(') + "a" + std::string(200, ')'), kAll).Message, tooDeep);
  std::string calls;
  for (int i = 0; i < 200; ++i) calls += "UPPER(";
  EXPECT_EQ(Fail(calls + "'x'" + std::string(200, ')'), kAll).Message, tooDeep);
  EXPECT_EQ(Fail(calls + "x" + std::string(200, ')'), kAll).Message, tooDeep);
  // Cuts off one "UPPER(", which is 6 characters, leaving 199 calls. With the literal that makes
  // 200 levels, the most that is accepted.
  calls.resize(calls.size() - 6);
  // rfind with start position 0 can match only at the beginning, so this asks whether the message
  // starts with "parsed: " without comparing 199 nested calls.
  EXPECT_EQ(Fail(calls + "'x'" + std::string(199, ')'), kAll).Message.rfind("parsed: ", 0), 0u);
  EXPECT_EQ(Fail(std::string(199, '(') + "1" + std::string(199, ')'), kAll).Message, "parsed: 1");
}

// Operator chains are as deep as they are long: one depth limit for every
// tree, refused while the chain grows, at the operator that passes it.
TEST_F(ExpressionParserTest, ChainsDeeperThanTheLimitAreRefused) {
  // Gives one more operand than operators: chain("+", 2) is "a+a+a".
  auto chain = [](const char* op, int operators) {
    std::string text = "a";
    for (int i = 0; i < operators; ++i) text += std::string(op) + "a";
    return text;
  };
  // 511 operators: 512 levels.
  for (const char* op : {" OR ", " AND ", "+", "-", "*", "/", " MOD ", "||"}) {
    // The loop covers the operators of the OR, AND, additive and multiplicative levels, because
    // each of these levels grows a chain of its own and needs its own depth check.
    SCOPED_TRACE(op);
    Tree t = Parse(chain(op, 511), kAll);
    // These operators group to the left, so each new one puts the whole tree so far one level
    // lower. 511 operators above the first operand make 512 levels, the last depth allowed.
    EXPECT_EQ(ExpTreeDepth(t.get()), 512);
    const ParseFailure f = Fail(chain(op, 512), kAll);
    EXPECT_EQ(f.Code, TARVEL_INVALIDFILTER);
    EXPECT_EQ(f.Message, "Expression too deep (more than 512 levels) in filter expression");
    EXPECT_EQ(f.Line, 1);
    // A much longer chain gives the very same message, since it is refused at the operator that
    // passes the limit and the rest is not read.
    const ParseFailure g = Fail(chain(op, 10000), kAll);
    EXPECT_EQ(g.Message, f.Message);
  }
  // The operand of CASE is copied for each WHEN, so it has to be refused for its depth before that
  // happens.
  const ParseFailure c = Fail("CASE " + chain("+", 10000) + " WHEN 1 THEN 2 END", kAll);
  EXPECT_EQ(c.Message, "Expression too deep (more than 512 levels) in filter expression");
  // A comparison above a chain adds its level.
  EXPECT_EQ(Fail(chain("+", 511) + " = 1", kAll).Message,
            "Expression too deep (more than 512 levels) in filter expression");
}

// ---- custom functions ------------------------------------------------------------

bool DefineParserFunctions(TClientData, std::uint16_t& FunctionCount,
                           TFunctionDefinition** Definitions, std::int32_t) {
  // Fills one definition. The braces set all its fields to zero first, so the parts not written
  // below are not left undefined.
  auto define = [&](int pos, const char* name, std::uint8_t type, std::uint8_t sub,
                    std::uint8_t params) {
    auto* d = new TFunctionDefinition{};
    // The name is stored with its length in byte 0 and the characters from byte 1 on, without a
    // terminating zero. "MYFUNC" gives 6 and then its six letters.
    d->FunctionName[0] = static_cast<std::uint8_t>(std::strlen(name));
    std::memcpy(d->FunctionName + 1, name, std::strlen(name));
    d->ResultType = type;
    d->ResultSubType = sub;
    d->ParamCount = params;
    Definitions[pos] = d;
  };
  // The three rows differ in what the parser must take from them: a string result with two
  // arguments, a timestamp with none, and a GUID, whose size depends on the sub type.
  define(0, "MYFUNC", dtString, 0, 2);
  define(1, "NOW2", dtTimeStamp, 0, 0);
  define(2, "GUIDOF", dtString, stGUID, 1);
  // Must equal the number of entries filled above, at positions 0 to 2; an entry left unset must
  // not be counted.
  FunctionCount = 3;
  return true;
}

class CustomFunctionTest : public ExpressionParserTest {
 protected:
  void SetUp() override {
    // The callback has to be set before LoadFunctionDefinitions, which obtains the definitions
    // through it.
    GetDataEngine().SetGetCustomFunctionsCallback(nullptr, &DefineParserFunctions);
    GetDataEngine().LoadFunctionDefinitions();
  }
  void TearDown() override {
    // The definitions belong to the global engine, not to this fixture. Left there, names such as
    // NOW2 would still be functions in the tests that run afterwards.
    GetDataEngine().FreeFunctionDefinitions();
    GetDataEngine().SetGetCustomFunctionsCallback(nullptr, nullptr);
  }
};

TEST_F(CustomFunctionTest, CustomFunctionsTakeTheirDefinition) {
  // Arguments are whole expressions, so a comparison is accepted inside the parentheses just as it
  // is at the top.
  Tree t = Parse("myfunc(a, 1 + 2 = 3)", kAll);
  EXPECT_EQ(RenderTree(t.get()), "CUSTOMFUNC([a], ((1 ADD 2) EQ 3))");
  EXPECT_EQ(t->FTokenLiteral, "myfunc");
  EXPECT_EQ(t->FDataType, dtString);
  EXPECT_EQ(t->DataSize(), 513);
  // Parsing takes type, sub type and size from the definition but leaves this link null, so code
  // that runs on a fresh tree cannot rely on it.
  EXPECT_EQ(t->FFunctionDefinition, nullptr);
  t = Parse("NOW2()", kAll);
  EXPECT_EQ(t->FDataType, dtTimeStamp);
  EXPECT_EQ(t->DataSize(), 8);
  t = Parse("GUIDOF(x)", kAll);
  // The same string type as MYFUNC but 39 instead of 513, because the sub type stGUID sets a fixed
  // size.
  EXPECT_EQ(t->DataSize(), 39);
  EXPECT_EQ(t->FSubType, stGUID);
  // Keywords come before custom functions; unknown names are fields.
  EXPECT_EQ(Render("NOW3", kAll), "[NOW3]");

  struct Case {
    const char* text;
    const char* message;
  };
  // The number of arguments is enforced by what must follow each one: after the first of two a
  // ",", after the last a ")". Parentheses are required even for NOW2, which takes no argument,
  // unlike the built-in CURRENT_DATE.
  const Case errors[] = {
      {"MYFUNC(a)", "Expected , but instead found ) in filter expression"},
      {"MYFUNC(a, b, c)", "Expected ) but instead found , in filter expression"},
      {"NOW2", "Missing ( in filter expression"},
      {"MYFUNC", "Missing ( in filter expression"},
  };
  for (const auto& e : errors) EXPECT_EQ(Fail(e.text, kAll).Message, e.message) << e.text;
}

// ---- parameters and sub-selects through the statement hooks ---------------------

class StatementParseTest : public ExpressionParserTest {
 protected:
  // Wires the objects together: the statement owns the parse and receives the parameters, the
  // query is the context that tokens point to and that takes the sub-queries. The base fixture,
  // and with it FParser, is built first, so its address can be handed out here.
  StatementParseTest() : FQuery(&FParser) {
    FStatement.Parser = &FParser;
    FParser.FOwner = &FStatement;
    FParser.FObjectContext = &FQuery;
    FParser.FErrorCode = TARVEL_SQLPARSE;
    FParser.FErrorContext = "SQL statement";
  }
  FakeStatement FStatement;
  FakeQuery FQuery;
};

TEST_F(StatementParseTest, ParametersAreNumberedInTextOrder) {
  Tree t = Parse("a = ? AND b BETWEEN ? AND UPPER(?)", kAll);
  ASSERT_EQ(FStatement.Params.size(), 3u);
  // The order in Params has to match the order of the markers in the text, whatever their place in
  // the tree: the right side of "=", then the lower bound, then a function argument within the
  // upper bound.
  EXPECT_EQ(FStatement.Params[0], t->FLeftExpToken->FRightExpToken);
  // Argument 0 of BETWEEN is the tested value, so the bounds are arguments 1 and 2.
  EXPECT_EQ(FStatement.Params[1], t->FRightExpToken->GetArgumentExpToken(1));
  EXPECT_EQ(FStatement.Params[2], t->FRightExpToken->GetArgumentExpToken(2)->GetArgumentExpToken(0));
  EXPECT_TRUE(FStatement.Params[0]->FIsNull);
  EXPECT_EQ(FStatement.Params[0]->FTokenType, etCONST);
  EXPECT_EQ(FStatement.Params[0]->FSourceObject, &FQuery);
  // Freeing the tree must also empty Params, which would otherwise keep pointers to deleted
  // tokens.
  t.reset();
  EXPECT_TRUE(FStatement.Params.empty());
}

// A failed parse frees its partial tree; the statement must not keep
// references to the parameter tokens freed with it.
TEST_F(StatementParseTest, FailedParseDropsItsParameters) {
  FStatement.Params.push_back(nullptr);  // an entry of an earlier parse stays
  // Both markers are already in Params when the operand after the last AND turns out to be
  // missing. The two are taken out again and the size falls from 3 back to 1.
  const ParseFailure f = Fail("a = ? AND b = ? AND", kAll);
  EXPECT_EQ(f.Message, "Missing expression in SQL statement");
  ASSERT_EQ(FStatement.Params.size(), 1u);
  EXPECT_EQ(FStatement.Params[0], nullptr);
}

TEST_F(StatementParseTest, SubSelectGoesThroughTheQueryHooks) {
  Tree t = Parse("x NOT IN (SELECT a FROM t WHERE b IN (1, 2)) AND y", kAll);
  ASSERT_EQ(FQuery.SubQueries.size(), 1u);
  // The cast holds because the fake statement's CreateDataQuery makes nothing but FakeQuery
  // objects.
  auto* sub = static_cast<FakeQuery*>(FQuery.SubQueries[0].get());
  // The sub-select's own "(1, 2)" must not end it early; the ")" after the list closes the inner
  // pair and the next one the sub-select, so AND y belongs to the outer expression.
  EXPECT_EQ(RenderTree(t.get()),
            "(NOTSUBIN([x], {SELECT a FROM t WHERE b IN (1, 2)}) AND [y])");
  TExpToken* in = t->FLeftExpToken;
  EXPECT_EQ(in->FTokenType, etEXTBINARY);
  EXPECT_EQ(in->FTokenLiteral, "NOT IN");
  // Argument 0 is x, so the sub-select stands second. It is a field token whose source object is
  // the sub-query, which FQuery owns, not the tree.
  TExpToken* select = in->GetArgumentExpToken(1);
  EXPECT_EQ(select->FTokenType, etFIELD);
  EXPECT_EQ(select->FSourceObject, sub);
  EXPECT_EQ(select->FTokenLiteral, "SELECT a FROM t WHERE b IN (1, 2)");
  EXPECT_TRUE(sub->WantLiveResult);
  EXPECT_EQ(sub->SubSelectType, TSubSelectType::stSubSelect);
  EXPECT_EQ(sub->Calling, &FQuery);
  // While the sub-select is parsed the object context is the sub-query itself, so names inside it
  // belong to it; afterwards the outer query is the context again.
  EXPECT_EQ(sub->ContextWhileParsing, sub);
  EXPECT_EQ(FParser.FObjectContext, &FQuery);
  EXPECT_EQ(FStatement.Created, 1);
}

TEST_F(StatementParseTest, SubSelectFailureRestoresTheContext) {
  const ParseFailure f = Fail("x IN (SELECT a BAD t)", kAll);
  EXPECT_EQ(f.Message, "Expected FROM but instead found BAD in SQL statement");
  EXPECT_EQ(f.Column, 16);
  // The error passes through the parser as an exception, so the context has to be restored on that
  // path too. Otherwise later tokens would be tied to the sub-query.
  EXPECT_EQ(FParser.FObjectContext, &FQuery);
  // The sub-query stays with its parent query, which owns it.
  EXPECT_EQ(FQuery.SubQueries.size(), 1u);

  // The fake query stops at the end of the text without complaint, and the missing ")" is then
  // reported by the expression parser.
  const ParseFailure g = Fail("x IN (SELECT a FROM t", kAll);
  EXPECT_EQ(g.Message, "Missing ) in SQL statement");
  const ParseFailure h = Fail("x IN (SELECT a FROM t)", kAll - pmAllowSubSelects);
  // Two blanks stand before "in" because the found part of this message is empty.
  EXPECT_EQ(h.Message, "Invalid expression SELECT found  in SQL statement");
}

// ---- fuzz ---------------------------------------------------------------------------

// Random text from fragments of the language and random bytes.
std::string RandomText(std::mt19937& rng) {
  static const char* const kFragments[] = {
      "a", "Name", "[x y]", "\"q\"", "'s'", "''", "'", "\"", "[", "]", "#65", "#", "12",
      "1.5", "1e", ".5", "(", ")", ",", ".", "*", "?", "+", "-", "/", "|", "||", "=", "<",
      ">", "AND", "OR", "NOT", "LIKE", "ESCAPE", "BETWEEN", "IN", "IS", "NULL", "SELECT",
      "CASE", "WHEN", "THEN", "ELSE", "END", "CAST", "AS", "CHAR", "DECIMAL", "FROM", "FOR",
      "TRIM", "LEADING", "EXTRACT", "YEAR", "SUBSTRING", "IF", "COUNT", "SUM", "MOD", "PI",
      "RAND", "RANGE", "ROUND", "TO", "T.", "--", "/*", "*/", "\n", "\r", " ", "\t", "\x01",
      "\xFF", "\xE9"};
  const auto count = sizeof(kFragments) / sizeof(kFragments[0]);
  std::string text;
  // Between 0 and 23 pieces; 0 gives an empty text, which must fail as cleanly as any other.
  const int pieces = static_cast<int>(rng() % 24);
  for (int p = 0; p < pieces; ++p) {
    // About one piece in eight is a random byte from 1 to 255. Zero is excluded because
    // SetExpression copies the text only up to the first zero byte.
    if (rng() % 8 == 0)
      text += static_cast<char>(1 + rng() % 255);
    else
      text += kFragments[rng() % count];
    // A blank follows in about half the cases, so fragments both stand alone and run together:
    // "1e" and "12" can become the number 1e12.
    if (rng() % 2) text += ' ';
  }
  return text;
}

// Every parse of random text either returns a tree or raises the parse
// error with a position, and ASan sees no fault; the statement keeps no
// parameter of a failed parse and the object context is always restored.
TEST_F(StatementParseTest, RandomTextNeverFaults) {
  // The fixed seed makes each run use the same texts, so a failure can be repeated. The text and
  // the options draw from one generator, and changing the order or number of draws changes all
  // later texts.
  std::mt19937 rng(12345);
  int parsed = 0, failed = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = RandomText(rng);
    const TParseOptions options(rng() % 2 ? kAll : kExt);
    // Starts each round with an empty list, so the check after a failure speaks only of the text
    // just parsed.
    FStatement.Params.clear();
    try {
      Tree t = Parse(text, options);
      ++parsed;
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_SQLPARSE);
      // The text is set with offsets 1 and 1, so a smaller line or column would mean a position
      // that was never filled in.
      EXPECT_GE(e.ErrorLine, 1);
      EXPECT_GE(e.ErrorColumn, 1);
      EXPECT_TRUE(FStatement.Params.empty()) << text;
      ++failed;
    }
    EXPECT_EQ(FParser.FObjectContext, &FQuery);
  }
  // Both outcomes must have occurred, or the checks inside the loop would have proved nothing
  // about one of them.
  EXPECT_GT(parsed, 0);
  EXPECT_GT(failed, 0);
}

TEST_F(ExpressionParserTest, RandomFilterTextNeverFaults) {
  std::mt19937 rng(777);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = RandomText(rng);
    try {
      // The parser here has neither an owner nor an object context, so with kAll a "?" or a
      // sub-select must also cope without a statement behind it. Only the engine's own error is
      // caught; any other exception fails the test.
      Tree t = Parse(text, rng() % 2 ? kAll : kNone);
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_INVALIDFILTER);
    }
  }
}

}  // namespace
}  // namespace tarvel
