#pragma once
// TImportParser: the tokenizer of delimited table text.
//
// The table import drives it value by value over the zero-terminated text
// of a delimited file: it cuts the text into values (unquoted, in single
// quotes or in double quotes), field delimiters and line ends, undoes quote
// doubling, counts lines and raises import errors that carry the line and
// column of the offending token. It has no grammar of its own: the caller
// decides what a line must hold.
//
// Token codes (NextToken's result, kept in FToken):
//   0                  end of text (the zero byte)
//   1                  an unquoted value
//   3                  a value in single quotes
//   4                  a value in double quotes
//   10, 13             a line feed or a carriage return (one character)
//   FFieldDelimiter    the field delimiter
// Stop characters: the zero byte, line feed, carriage return and the field
// delimiter. Only the space is skipped before a token; tabs and other
// control characters belong to values. A quoted value cannot span lines.
//
// Ownership: the parser does not copy the text; the caller keeps it alive
// and zero-terminated for as long as the parser scans it.
// Threads: one parser belongs to one thread.

#include <cstdint>
#include <string>

#include "engine/base/ErrorCodes.h"

namespace tarvel {

class TImportParser {
 public:
  static constexpr std::uint8_t tkEnd = 0;
  static constexpr std::uint8_t tkValue = 1;
  static constexpr std::uint8_t tkSingleQuoted = 3;
  static constexpr std::uint8_t tkDoubleQuoted = 4;
  static constexpr std::uint8_t tkLineFeed = 10;
  static constexpr std::uint8_t tkCarriageReturn = 13;

  explicit TImportParser(void* Owner = nullptr);
  TImportParser(const TImportParser&) = delete;
  TImportParser& operator=(const TImportParser&) = delete;
  ~TImportParser();

  // Starts scanning ExpressionBuffer (zero-terminated; null is taken as an
  // empty text): current token 0, line 1, line start at the text's start.
  void SetExpression(const char* ExpressionBuffer);
  // Reads the next token, stores its code in FToken and returns it.
  // Raises ExpectedTokenError for a quoted value that meets the end of the
  // text or a line end before its closing quote, and InvalidError ("Invalid
  // field delimiter ...") when FFieldDelimiter is not usable.
  std::uint8_t NextToken();
  // Whether Delimiter can separate values: not the zero byte, a line end,
  // a token code (1, 3, 4), the space (skipped before every token) or a
  // quote character (either opens a quoted value).
  static bool IsUsableFieldDelimiter(char Delimiter);
  // Called by the caller after it consumed a line end: the line count grows
  // and the line starts at the scan position.
  void IncLine();

  // The raw text of the current token.
  std::string TokenLiteralString() const;
  // The value text of the current token: quotes removed and doubled quotes
  // made single (for unquoted tokens both kinds of doubling are undone).
  std::string TokenAsString() const;

  bool CheckToken(char Value) const { return FToken == static_cast<std::uint8_t>(Value); }
  // An unquoted value equal to Value ignoring case.
  bool CheckTokenSymbol(const std::string& Value) const;
  // A quoted value (code 3 or 4) equal to Value ignoring case.
  bool CheckTokenString(const std::string& Value) const;

  std::int32_t CurLine() const { return FCurLine; }
  std::int32_t CurColumn() const;
  const char* TokenPtr() const { return FTokenPtr; }
  std::uint8_t Token() const { return FToken; }

  // Errors, raised through the engine with FErrorCode, FErrorDBName,
  // FErrorTableName, the current line and the current token's column.
  [[noreturn]] void ExpectedTokenError(char ExpectedToken) const;
  [[noreturn]] void ExpectedExpressionError(const std::string& ExpectedExpression) const;
  [[noreturn]] void InvalidExpressionError() const;
  [[noreturn]] void InvalidError(const std::string& InvalidMessage) const;

  void* FOwner = nullptr;
  char FFieldDelimiter = ',';
  TEngineErrorCode FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;

 private:
  bool IsStopChar(char C) const {
    return C == '\0' || C == '\n' || C == '\r' || C == FFieldDelimiter;
  }
  void ReadQuoted(char Quote, std::uint8_t Code);
  [[noreturn]] void RaiseAt(const std::string& Message) const;

  const char* FExpression = nullptr;
  const char* FPtr = nullptr;
  const char* FTokenPtr = nullptr;
  std::uint8_t FToken = 0;
  const char* FStringPtr = nullptr;
  std::int32_t FCurLine = 0;
  const char* FLinePtr = nullptr;
};

}  // namespace tarvel
