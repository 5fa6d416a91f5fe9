/*
 * Runs the tokenizer over short literal texts and compares token codes, values, positions and
 * error messages. Scan turns a whole text into a list of code and value pairs, which the
 * table-like tests compare at once. Tests of lines, columns and errors step with NextToken
 * instead, because Scan never calls IncLine. Raised captures the engine error so that its separate
 * fields can be checked.
 */
#include "engine/expr/ImportParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

struct Tok {
  int code;
  std::string value;
  friend bool operator==(const Tok&, const Tok&) = default;
};

std::vector<Tok> Scan(TImportParser& P, const char* Text) {
  P.SetExpression(Text);
  std::vector<Tok> Out;
  for (;;) {
    const int Code = P.NextToken();
    // The end token is stored before the loop stops, so expected lists finish with {0, ""}.
    Out.push_back({Code, P.TokenAsString()});
    if (Code == 0) break;
  }
  return Out;
}

// GoogleTest builds a new fixture for each test, so a delimiter changed in one test does not reach
// another. The context set here is why expected messages end in "in import data".
class ImportParserTest : public ::testing::Test {
 protected:
  ImportParserTest() {
    P.FFieldDelimiter = ',';
    P.FErrorCode = TARVEL_IMPORTERROR;
    P.FErrorTableName = "Orders";
    P.FErrorContext = "import data";
  }
  TImportParser P;
};

TEST_F(ImportParserTest, CutsALineIntoValuesDelimitersAndLineEnd) {
  // Blanks before a token vanish, including the one between the closing quote and the comma, while
  // the blank after "two words" belongs to the unquoted value and stays.
  const char* Text = "  12,'it''s' ,\"say \"\"hi\"\"\",two words \r\n";
  const std::vector<Tok> Expected = {
      {1, "12"},          {',', ","}, {3, "it's"}, {',', ","}, {4, "say \"hi\""},
      {',', ","},         {1, "two words "},       {13, "\r"}, {10, "\n"},
      {0, ""}};
  EXPECT_EQ(Scan(P, Text), Expected);
}

// Every byte value as the field delimiter: one that cannot be told from a
// token code, a quote, a skipped blank or a line end is refused with the
// import error; every other one cuts a line into its values.
TEST_F(ImportParserTest, EveryByteAsFieldDelimiter) {
  // The length is given because the first byte is zero; without it the string would be empty.
  const std::string Refused("\0\1\3\4\n\r '\"", 9);
  for (int Code = 0; Code < 256; ++Code) {
    SCOPED_TRACE(Code);
    const char D = static_cast<char>(Code);
    P.FFieldDelimiter = D;
    // The value must differ from the delimiter, so 'x' gives way to 'y' when x itself is the
    // delimiter.
    const char V = D == 'x' ? 'y' : 'x';
    // For ';' this is x;'x';"x" and a CR LF, one value of each kind.
    const std::string Text = std::string(1, V) + D + "'" + V + "'" + D + "\"" + V + "\"\r\n";
    if (Refused.find(D) != std::string::npos) {
      // The delimiter is checked before any text is read, so even the zero byte, which cuts this
      // text short, gives the same error.
      P.SetExpression(Text.c_str());
      try {
        P.NextToken();
        ADD_FAILURE() << "accepted";
      } catch (const ETarvelEngineError& E) {
        EXPECT_EQ(E.ErrorCode, TARVEL_IMPORTERROR);
        EXPECT_NE(std::string(E.what()).find("field delimiter"), std::string::npos) << E.what();
      }
      continue;
    }
    const std::string Value(1, V), Delimiter(1, D);
    // Codes run from 0 to 255, but char may be signed: without the cast, byte 0xE9 would be
    // expected as -23 rather than 233.
    const std::vector<Tok> Expected = {{1, Value}, {static_cast<std::uint8_t>(D), Delimiter},
                                       {3, Value}, {static_cast<std::uint8_t>(D), Delimiter},
                                       {4, Value}, {13, "\r"}, {10, "\n"}, {0, ""}};
    EXPECT_EQ(Scan(P, Text.c_str()), Expected);
  }
}

TEST_F(ImportParserTest, TokenShapes) {
  struct Case {
    const char* text;
    std::vector<Tok> tokens;
  };
  // An empty quoted value has code 3 and so differs from the end of the text, although both read
  // as an empty string.
  const Case Cases[] = {
      // two delimiters in a row show no empty value between them
      {"a,,b", {{1, "a"}, {',', ","}, {',', ","}, {1, "b"}, {0, ""}}},
      // doubled single quotes inside an unquoted value read as one
      {"O''Brien", {{1, "O'Brien"}, {0, ""}}},
      {"x\"\"y", {{1, "x\"y"}, {0, ""}}},
      // a tab belongs to the neighbouring unquoted value
      {"a\t,\tb", {{1, "a\t"}, {',', ","}, {1, "\tb"}, {0, ""}}},
      // text right after a closing quote is the next token
      {"'ab'cd", {{3, "ab"}, {1, "cd"}, {0, ""}}},
      {"''", {{3, ""}, {0, ""}}},
      {"", {{0, ""}}},
  };
  for (const Case& C : Cases) EXPECT_EQ(Scan(P, C.text), C.tokens) << C.text;
}

TEST_F(ImportParserTest, OtherDelimiter) {
  P.FFieldDelimiter = ';';
  // With ';' set, the comma is an ordinary character and 1,5 stays one value.
  EXPECT_EQ(Scan(P, "1,5;2"), (std::vector<Tok>{{1, "1,5"}, {';', ";"}, {1, "2"}, {0, ""}}));
}

TEST_F(ImportParserTest, EndOfTextTokenRepeats) {
  P.SetExpression("a");
  EXPECT_EQ(P.NextToken(), 1);
  EXPECT_EQ(P.NextToken(), 0);
  // The scan stays on the zero byte, so reading past the end is harmless and repeatable.
  EXPECT_EQ(P.NextToken(), 0);
}

TEST_F(ImportParserTest, LinesAndColumns) {
  P.SetExpression("ab,cd\r\nef");
  P.NextToken();
  EXPECT_EQ(P.CurLine(), 1);
  EXPECT_EQ(P.CurColumn(), 1);
  P.NextToken();
  P.NextToken();
  // The third token, cd, starts at offset 3, which makes column 4.
  EXPECT_EQ(P.CurColumn(), 4);
  EXPECT_EQ(P.NextToken(), 13);
  EXPECT_EQ(P.NextToken(), 10);
  P.IncLine();
  EXPECT_EQ(P.NextToken(), 1);
  EXPECT_EQ(P.TokenAsString(), "ef");
  EXPECT_EQ(P.CurLine(), 2);
  EXPECT_EQ(P.CurColumn(), 1);
}

TEST_F(ImportParserTest, CheckTokenForms) {
  P.SetExpression("true,'Yes'");
  P.NextToken();
  // The same word matches only through the check for its own form: the symbol check wants an
  // unquoted value, the string check a quoted one.
  EXPECT_TRUE(P.CheckTokenSymbol("TRUE"));
  EXPECT_FALSE(P.CheckTokenString("TRUE"));
  P.NextToken();
  EXPECT_TRUE(P.CheckToken(','));
  P.NextToken();
  EXPECT_TRUE(P.CheckTokenString("yes"));
  EXPECT_FALSE(P.CheckTokenSymbol("yes"));
}

// Runs F and returns the raised engine error.
template <typename F>
ETarvelEngineError Raised(F&& Fn) {
  try {
    Fn();
  } catch (const ETarvelEngineError& E) {
    return E;
  }
  ADD_FAILURE() << "no engine error raised";
  // ADD_FAILURE does not leave the function and there is no error to return, so a throw ends the
  // test.
  throw std::logic_error("no error");
}

TEST_F(ImportParserTest, UnterminatedQuoteStopsAtLineEnd) {
  P.SetExpression("x\n'abc\nmore'");
  P.NextToken();
  P.NextToken();
  P.IncLine();
  // The scan meets the line feed after abc; the quote after "more" is on the next line and does
  // not close the value.
  const ETarvelEngineError E = Raised([&] { P.NextToken(); });
  EXPECT_EQ(E.ErrorCode, TARVEL_IMPORTERROR);
  // The raw text ends one character before the stopping point, hence 'ab and not 'abc.
  EXPECT_EQ(E.ErrorMessage, "Expected ' but instead found 'ab in import data");
  EXPECT_EQ(E.ErrorTableName, "Orders");
  EXPECT_EQ(E.ErrorLine, 2);
  EXPECT_EQ(E.ErrorColumn, 1);
}

TEST_F(ImportParserTest, UnterminatedDoubleQuoteAtEndOfText) {
  P.SetExpression("1,\"ab");
  P.NextToken();
  P.NextToken();
  const ETarvelEngineError E = Raised([&] { P.NextToken(); });
  EXPECT_EQ(E.ErrorMessage, "Expected \" but instead found \"a in import data");
  // The opening quote is at offset 2, after the 1 and the comma.
  EXPECT_EQ(E.ErrorColumn, 3);
}

TEST_F(ImportParserTest, ErrorMessages) {
  P.SetExpression("abc,");
  P.NextToken();
  // Raising does not move the scan, so abc stays the current token for all four errors.
  EXPECT_EQ(Raised([&] { P.ExpectedTokenError(','); }).ErrorMessage,
            "Expected , but instead found abc in import data");
  EXPECT_EQ(Raised([&] { P.ExpectedExpressionError("a date"); }).ErrorMessage,
            "Expected a date but instead found abc in import data");
  EXPECT_EQ(Raised([&] { P.InvalidExpressionError(); }).ErrorMessage,
            "Invalid expression abc found  in import data");
  EXPECT_EQ(Raised([&] { P.InvalidError("Too many values"); }).ErrorMessage,
            "Too many values in import data");
  // Steps over the comma; the next call reaches the end, where the wording changes to "Missing".
  P.NextToken();
  P.NextToken();  // end of text
  EXPECT_EQ(Raised([&] { P.ExpectedTokenError(','); }).ErrorMessage,
            "Missing , in import data");
  EXPECT_EQ(Raised([&] { P.ExpectedExpressionError("a value"); }).ErrorMessage,
            "Missing a value in import data");
}

}  // namespace
}  // namespace tarvel
