#pragma once
// TExpressionParser: expression text to a TExpToken tree.
//
// Two layers in one class: a tokenizer over the parser's own zero-terminated
// copy of the text (with line and column tracking, blanks and comments), and
// a recursive-descent parser of eight precedence levels, ParseExpression1
// (OR, the entry point) down to ParseExpression8 (primaries and built-in
// functions, ExpressionFunctions.cpp). The SQL engine shares one parser
// between its statement grammar and the expressions inside it, so the
// tokenizer, the token tests and the marks are public.
//
// Depth: a tree deeper than kMaxExpTreeDepth (ExpTree.h) is refused with
// "Expression too deep (more than 512 levels) in " + FErrorContext: a
// chain of operators as soon as it has that many, any other tree when
// ParseExpression1 or ParseExpression5 completes it. So a filter of 600
// comparisons joined by OR is a parse error, not a tree that no peer takes.
//
// Errors: every parse error is an ETarvelEngineError raised through
// GetDataEngine().RaiseError with FErrorCode, FErrorDBName, FErrorTableName,
// a message ending in FErrorContext, and the line and column of the offending
// token. After an error the caller discards the parser or calls
// SetExpression again. A level that fails frees the partial tree it holds;
// the caller receives no tree.
//
// Ownership: the returned tree belongs to the caller (free it with the tree
// routine). The parser never owns FOwner or FObjectContext.
// Threads: one parser is used by one thread at a time.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/EnumSet.h"
#include "engine/expr/ExpToken.h"
#include "engine/base/ErrorCodes.h"

namespace tarvel {

// What a parse permits; bit i is value i.
enum TParseModifiers : std::uint8_t {
  pmAllowAggregates = 0,      // SUM, COUNT, ... (else invalid at the name)
  pmAllowAllFields = 1,       // "*" and table.* as field tokens named "*"
  pmAllowExtPredicates = 2,   // LIKE, BETWEEN, IN, IS [NOT] NULL
  pmAllowParameters = 3,      // "?" parameter markers
  pmAllowSubSelects = 4,      // IN (SELECT ...)
  pmAllowTableQualifier = 5,  // name.name
};
using TParseOptions = TEnumSet<TParseModifiers>;

// Token codes of NextToken; any other code is the single character itself.
enum : std::uint8_t {
  tkEndOfText = 0,
  tkIdentifier = 1,
  tkBracketedName = 2,  // [...]
  tkString = 3,         // '...'
  tkQuotedName = 4,     // "..."
  tkCharCode = 5,       // # digits
  tkInteger = 6,
  tkDecimal = 7,
};

class TExpressionParser {
 public:
  // Owner: the object that created the parser (a statement of the SQL
  // engine, or a table cursor); sub-queries and parameters are attached to
  // it when it is a TQueryStatementServices.
  explicit TExpressionParser(TExpObject* Owner);
  ~TExpressionParser();
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  // Back to the state of a parser just made for Owner; the memory its
  // texts hold is kept for the next ones.
  void Renew(TExpObject* Owner);

  // ---- text ----------------------------------------------------------------
  void ClearExpression();
  // Copies the text up to its first zero byte and resets the scan. The caller
  // then calls NextToken once before parsing. LineOffset and ColumnOffset
  // are the line and column of the text's first character (1 and 1 for a
  // text of its own).
  void SetExpression(const std::string& ExpressionBuffer, std::int32_t LineOffset,
                     std::int32_t ColumnOffset);
  // The whole text.
  std::string Expression() const;

  // ---- tokenizer -------------------------------------------------------------
  std::uint8_t NextToken();
  std::uint8_t Token() const { return FToken; }
  std::string TokenLiteralString() const;      // current token's raw text
  std::string SaveTokenLiteralString() const;  // saved token start to scan position
  // The current token's value text: without delimiters and with doubled
  // quote characters made single for codes 2, 3 and 4; else the raw text.
  std::string TokenAsString() const;
  bool TokenIsSymbol() const;  // code 1, 2 or 4
  bool TokenIsString() const;  // code 3
  // A bare identifier (code 1) equal to Value ignoring case.
  bool CheckTokenSymbol(const char* Value) const;
  // A string literal whose value equals Value ignoring case.
  bool CheckTokenString(const char* Value) const;
  bool CheckToken(char Value) const { return FToken == static_cast<std::uint8_t>(Value); }
  bool SkipToken(char Value);
  void ErrorIfNotToken(char Value);
  void ErrorIfNotSkipToken(char Value);
  void ErrorIfNotSymbol(const char* Value);

  // ---- marks and positions ---------------------------------------------------
  void MarkStatement() { FStatementPtr = FTokenPtr; }
  // The statement mark as an offset into the text, and its restoration: a
  // statement that parses a nested statement (which marks its own start)
  // keeps its own mark around it.
  std::int32_t StatementMark() const { return FStatementPtr; }
  void SetStatementMark(std::int32_t Pos) { FStatementPtr = Pos; }
  // Statement mark to the end of the current token (the token included).
  std::string StatementThroughToken() const { return TextBetween(FStatementPtr, FPtr); }
  void MarkExpression() { FExpressionPtr = FTokenPtr; }
  std::string StatementAsString() const;   // statement mark to end of previous token
  std::string ExpressionAsString() const;  // the same from the expression mark, no CR/LF
  void MarkSaveToken();
  std::int32_t CurLine() const { return FCurLine; }
  std::int32_t CurSaveTokenLine() const { return FCurSaveTokenLine; }
  // The offsets come with the text (from a client, over the network): a
  // place beyond the 32-bit range is given as the range's end.
  std::int32_t CurColumn() const { return ColumnAt(FTokenPtr - FLinePtr); }
  std::int32_t CurSaveTokenColumn() const { return ColumnAt(FSaveTokenPtr - FSaveLinePtr); }

  // A new token with the saved token's text, line and column, and
  // FSourceObject = FObjectContext. The caller owns it. The token is of
  // kind Type with a value buffer for ValueSize bytes (TExpToken's
  // constructor): a literal's token is made at its value's size.
  TExpToken* GetNewExpToken(TExpTokenType Type = etNULL,
                            std::int32_t ValueSize = kMinConstValueBufferSize);

  // ---- errors ------------------------------------------------------------------
  [[noreturn]] void ExpectedTokenError(char ExpectedToken);
  [[noreturn]] void ExpectedExpressionError(const std::string& ExpectedExpression, bool Saved);
  [[noreturn]] void InvalidExpressionError(bool Saved);
  // A limit passed while parsing (a list that grew too long): Message, at
  // the current token, in the parser's context.
  [[noreturn]] void LimitError(const std::string& Message);
  // InvalidExpressionError (saved) when Token is a field token named "*".
  void ErrorIfAllFields(const TExpToken* Token);

  std::int32_t ColumnAt(std::int32_t InLine) const {
    const std::int64_t column = std::int64_t{InLine} + FColumnOffset;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(column, INT32_MIN, INT32_MAX));
  }

  // ---- grammar -------------------------------------------------------------------
  // Each parses one level at the current token, returns the tree (owned by
  // the caller) and leaves the first token after it current. None checks
  // that the text ends there.
  TExpToken* ParseExpression1(TParseOptions ParseOptions);  // OR
  TExpToken* ParseExpression2(TParseOptions ParseOptions);  // AND
  TExpToken* ParseExpression3(TParseOptions ParseOptions);  // NOT
  TExpToken* ParseExpression4(TParseOptions ParseOptions);  // comparisons, predicates
  TExpToken* ParseExpression5(TParseOptions ParseOptions);  // + - ||
  TExpToken* ParseExpression6(TParseOptions ParseOptions);  // * / MOD
  TExpToken* ParseExpression7(TParseOptions ParseOptions);  // unary + -
  TExpToken* ParseExpression8(TParseOptions ParseOptions);  // primaries
  // Reads an SQL data type name at the current token into FieldToken's
  // FDataType and FSubType; size, precision and scale become arguments 1
  // and 2 of FieldToken. False (nothing read) when no type name stands there
  // and IgnoreMissing is true.
  bool ParseDataTypeExpression(TExpToken* FieldToken, TParseOptions ParseOptions,
                               bool IgnoreMissing);

  // Frees a tree this parser built, also dropping its parameter tokens from
  // the owner statement's constant parameters. Null does nothing.
  void FreeParsedTree(TExpToken* Tokens);

  // ---- settings (written by the caller) -------------------------------------------
  TExpObject* FOwner = nullptr;
  TEngineErrorCode FErrorCode = TARVEL_INVALIDFILTER;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  TExpObject* FObjectContext = nullptr;

 private:
  friend class TParsedTree;

  char Char(std::int32_t Pos) const { return FExpression[static_cast<std::size_t>(Pos)]; }
  void SkipBlanksAndComments();
  void LineBreakAt(std::int32_t& Pos);  // Pos on CR or LF: past the break, line counted
  std::string TextBetween(std::int32_t From, std::int32_t To) const;
  // The same text in place (valid until the text is set again).
  std::string_view ViewBetween(std::int32_t From, std::int32_t To) const;
  [[noreturn]] void RaiseParseError(const std::string& Message, std::int32_t Line,
                                    std::int32_t Column);

  TExpToken* ParseSubSelect(TParseOptions ParseOptions);
  // Adds a newly parsed Argument to Parent's list (freeing it when the list
  // cannot grow).
  void AddParsedArgument(TExpToken* Parent, TExpToken* Argument);
  // The items of an IN list, up to the closing parenthesis, as Op's
  // arguments after its first (literals gathered in constant lists).
  void ParseInListItems(TExpToken* Op, TParseOptions ItemOptions);
  // The parse error of a tree deeper than kMaxExpTreeDepth (ExpTree.h).
  [[noreturn]] void TreeTooDeepError();
  // The parse error of nesting deeper than kMaxExpressionDepth.
  [[noreturn]] void NestingTooDeepError();
  // On entering one more level of nesting: NestingTooDeepError past
  // kMaxExpressionDepth, or sooner when the thread's stack is too short for
  // another level (a thread with a small stack, a sanitized build).
  void CheckNesting();
  void CheckTreeDepth(const TExpToken* Tree);
  TExpToken* ParseFieldName(TParseOptions ParseOptions);
  TExpToken* ParseFunction(TParseOptions ParseOptions, bool& Found);

  // Scan state; positions are offsets into FExpression, which always ends
  // with a zero byte (FSize counts it; 0 when no text is held).
  std::int32_t FSize = 0;
  std::string FExpression;
  std::int32_t FPtr = 0;           // scan position: just after the current token
  std::int32_t FTokenPtr = 0;      // start of the current token
  std::int32_t FSaveTokenPtr = 0;  // start of the saved token
  std::uint8_t FToken = 0;         // code of the current token
  std::int32_t FStringPtr = 0;     // quoted tokens: just after the closing delimiter
  std::int32_t FStatementPtr = 0;
  std::int32_t FExpressionPtr = 0;
  std::int32_t FLastPtr = 0;       // end of the previous token
  std::int32_t FCurLine = 0;
  std::int32_t FLinePtr = 0;
  std::int32_t FCurSaveTokenLine = 0;
  std::int32_t FSaveLinePtr = 0;
  std::int32_t FColumnOffset = 0;
  // Nesting of expressions (parentheses, arguments, sub-selects).
  std::int32_t FDepth = 0;
};

// Deepest nesting of expressions (parentheses, function arguments,
// sub-selects) a parse accepts; deeper text is a parse error that says so
// (NestingTooDeepError) rather than a stack overflow of the parser's own
// recursion.
constexpr std::int32_t kMaxExpressionDepth = 200;

}  // namespace tarvel
