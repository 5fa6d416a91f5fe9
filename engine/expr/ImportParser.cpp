/*
 * Cuts delimited text into tokens in one forward pass without copying it. NextToken leaves the
 * current token between FTokenPtr and FPtr, and the text readers, the comparisons and the error
 * raisers work from that range until the next call. Quoted values go through ReadQuoted, which
 * also sets FStringPtr for TokenAsString. Lines are not counted by the scan itself: the caller has
 * to call IncLine after a line end, or the reported line and column go stale.
 */
#include "engine/expr/ImportParser.h"

#include <string>

#include "engine/base/DataEngine.h"

namespace tarvel {

namespace {

// Upper case of one Windows-1252 character (letters of the code page only).
unsigned char UpperChar1252(unsigned char C) {
  if (C >= 'a' && C <= 'z') return static_cast<unsigned char>(C - 32);
  // These letters sit 32 above their capitals, as 0xE9 does above 0xC9. 0xF7 is the division sign,
  // and subtracting 32 would turn it into the multiplication sign.
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return static_cast<unsigned char>(C - 32);
  // The capitals of these letters are not 32 below them.
  switch (C) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return C;
  }
}

bool SameTextIgnoringCase(const std::string& A, const std::string& B) {
  // Folding maps one byte to one byte, so texts of different length cannot match.
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (UpperChar1252(static_cast<unsigned char>(A[I])) !=
        UpperChar1252(static_cast<unsigned char>(B[I])))
      return false;
  }
  return true;
}

// Makes each doubled Quote single.
std::string Undouble(const char* Begin, const char* End, char Quote) {
  std::string Result;
  Result.reserve(static_cast<std::size_t>(End - Begin));
  for (const char* P = Begin; P < End; ++P) {
    Result.push_back(*P);
    // Skips the second quote of a pair, so three quotes in a row become two and four also become
    // two.
    if (*P == Quote && P + 1 < End && P[1] == Quote) ++P;
  }
  return Result;
}

}  // namespace

TImportParser::TImportParser(void* Owner) : FOwner(Owner) {}

TImportParser::~TImportParser() {
  FExpression = FPtr = FTokenPtr = FStringPtr = FLinePtr = nullptr;
}

void TImportParser::SetExpression(const char* ExpressionBuffer) {
  // Static, because the scan pointers keep pointing at it after the return.
  static const char kEmpty[] = "";
  FExpression = ExpressionBuffer ? ExpressionBuffer : kEmpty;
  FPtr = FTokenPtr = FStringPtr = FLinePtr = FExpression;
  FToken = tkEnd;
  FCurLine = 1;
}

void TImportParser::ReadQuoted(char Quote, std::uint8_t Code) {
  const char* P = FPtr + 1;
  for (;;) {
    // Tested before the quote, so a value left open ends here instead of running into the next
    // line.
    if (*P == '\0' || *P == '\r' || *P == '\n') {
      // The error shows the token up to the character before the end.
      FPtr = P - 1;
      ExpectedTokenError(Quote);
    }
    if (*P == Quote) {
      // Reading P[1] stays inside the text: *P is a quote, so at worst the next byte is the
      // terminating zero.
      if (P[1] == Quote) {
        P += 2;
        continue;
      }
      ++P;
      break;
    }
    ++P;
  }
  FPtr = P;
  // One past the closing quote; TokenAsString finds the end of the value from it.
  FStringPtr = P;
  FToken = Code;
}

bool TImportParser::IsUsableFieldDelimiter(char Delimiter) {
  // NextToken returns the delimiter's own byte as the token code, so a delimiter of 1 could not be
  // told from an unquoted value.
  switch (Delimiter) {
    case '\0': case '\n': case '\r':            // the end and the line ends
    case static_cast<char>(tkValue):               // token codes
    case static_cast<char>(tkSingleQuoted):
    case static_cast<char>(tkDoubleQuoted):
    case ' ':                                      // skipped before every token
    case '\'': case '"':                           // open quoted values
      return false;
    default:
      return true;
  }
}

std::uint8_t TImportParser::NextToken() {
  // Checked on every call, since the field is public and may change between calls. Nothing has
  // been scanned yet, so the error carries the previous token's column.
  if (!IsUsableFieldDelimiter(FFieldDelimiter))
    InvalidError("Invalid field delimiter (character " +
                 std::to_string(static_cast<unsigned char>(FFieldDelimiter)) + ")");
  if (!FPtr) SetExpression(nullptr);
  while (*FPtr == ' ') ++FPtr;
  // Set after the blanks are skipped, so the column and the raw text begin at the token itself.
  FTokenPtr = FPtr;
  const char C = *FPtr;
  if (C == '\'') {
    ReadQuoted('\'', tkSingleQuoted);
  } else if (C == '"') {
    ReadQuoted('"', tkDoubleQuoted);
  } else if (IsStopChar(C)) {
    // The zero byte is not stepped over, so further calls keep returning the end token.
    if (C != '\0') ++FPtr;
    FToken = static_cast<std::uint8_t>(C);
  } else {
    while (!IsStopChar(*FPtr)) ++FPtr;
    // The value runs to the next stop character, so it keeps trailing blanks and any quotes after
    // its first character.
    FToken = tkValue;
  }
  return FToken;
}

void TImportParser::IncLine() {
  ++FCurLine;
  // The new line starts at the scan position, so this must run before the next token is read; for
  // a CR LF pair that means once, after the line feed.
  FLinePtr = FPtr;
}

std::string TImportParser::TokenLiteralString() const {
  if (!FTokenPtr || !FPtr || FPtr < FTokenPtr) return {};
  return std::string(FTokenPtr, FPtr);
}

std::string TImportParser::TokenAsString() const {
  if (!FTokenPtr || !FPtr || FPtr < FTokenPtr) return {};
  if (FToken == tkSingleQuoted || FToken == tkDoubleQuoted) {
    const char Quote = FToken == tkSingleQuoted ? '\'' : '"';
    // Between the opening quote and the closing one just before FStringPtr.
    return Undouble(FTokenPtr + 1, FStringPtr - 1, Quote);
  }
  // Two passes, one for each kind of quote: O''Brien is settled by the first, x""y by the second.
  const std::string Single = Undouble(FTokenPtr, FPtr, '\'');
  return Undouble(Single.data(), Single.data() + Single.size(), '"');
}

bool TImportParser::CheckTokenSymbol(const std::string& Value) const {
  // Compares the raw text, so doubled quotes still count as two here, unlike in CheckTokenString.
  return FToken == tkValue && SameTextIgnoringCase(TokenLiteralString(), Value);
}

bool TImportParser::CheckTokenString(const std::string& Value) const {
  return (FToken == tkSingleQuoted || FToken == tkDoubleQuoted) &&
         SameTextIgnoringCase(TokenAsString(), Value);
}

std::int32_t TImportParser::CurColumn() const {
  if (!FTokenPtr || !FLinePtr) return 1;
  // Counts bytes from 1: in "ab,cd" the value cd starts at offset 3 and is in column 4.
  return static_cast<std::int32_t>(FTokenPtr - FLinePtr) + 1;
}

void TImportParser::RaiseAt(const std::string& Message) const {
  GetDataEngine().RaiseError(FErrorCode, {}, {}, FErrorDBName, FErrorTableName, {}, {},
                             Message + " in " + FErrorContext, {}, {}, FCurLine, CurColumn());
}

void TImportParser::ExpectedTokenError(char ExpectedToken) const {
  // The token's first character picks the wording: at the end of the text or a line end there is
  // nothing worth quoting, so the message says "Missing".
  const char First = FTokenPtr ? *FTokenPtr : '\0';
  if (First == '\0' || First == '\r' || First == '\n')
    RaiseAt(std::string("Missing ") + ExpectedToken);
  RaiseAt(std::string("Expected ") + ExpectedToken + " but instead found " +
          TokenLiteralString());
}

void TImportParser::ExpectedExpressionError(const std::string& ExpectedExpression) const {
  // Only the end of the text counts as missing here; a line-end token is quoted as found.
  if (!FTokenPtr || *FTokenPtr == '\0') RaiseAt("Missing " + ExpectedExpression);
  RaiseAt("Expected " + ExpectedExpression + " but instead found " + TokenLiteralString());
}

void TImportParser::InvalidExpressionError() const {
  // Two blanks before "in": the message proper ends in a blank.
  RaiseAt("Invalid expression " + TokenLiteralString() + " found ");
}

void TImportParser::InvalidError(const std::string& InvalidMessage) const {
  RaiseAt(InvalidMessage);
}

}  // namespace tarvel
