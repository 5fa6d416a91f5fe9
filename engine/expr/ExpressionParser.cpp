#include "engine/expr/ExpressionParser.h"
#include "engine/expr/StatementMemory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <pthread.h>
#include <vector>

#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpText.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ParsedTree.h"
#include "engine/expr/QueryServices.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"

namespace tarvel {

namespace {

bool IsLetter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 128 && b <= 254);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters a word goes on with: letters, digits, "!", "$" and "@".
constexpr auto kIdentChars = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[static_cast<std::size_t>(b)] = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                         b == '_' || (b >= 128 && b <= 254) ||
                                         (b >= '0' && b <= '9') || b == '!' || b == '$' ||
                                         b == '@';
  return table;
}();
bool ParserIsIdentChar(char c) { return kIdentChars[static_cast<unsigned char>(c)]; }

// The characters that stop the reading of a quoted token delimited by
// Quote: the quote itself and the ends of the text and of the line.
template <char Quote>
constexpr auto kQuotedStops = [] {
  std::array<bool, 256> table{};
  table[0] = table['\r'] = table['\n'] = true;
  table[static_cast<unsigned char>(Quote)] = true;
  return table;
}();

// Each character as ExpUpperChar gives it (ExpText.cpp; the tests compare
// the two for every character), looked up without a call.
constexpr auto kUpperChars = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int upper = b;
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) upper = b - 32;
    if (b == 0x9A) upper = 0x8A;
    if (b == 0x9C) upper = 0x8C;
    if (b == 0x9E) upper = 0x8E;
    if (b == 0xFF) upper = 0x9F;
    table[static_cast<std::size_t>(b)] = static_cast<char>(upper);
  }
  return table;
}();
char FoldedChar(char c) { return kUpperChars[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 1 && b <= 32;
}

// Text with each doubled quote character (of the kinds in Quotes) made single.
std::string Undouble(std::string_view s, const char* Quotes) {
  std::string r;
  r.reserve(s.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    // Only a character followed by itself can be a doubled quote.
    if (s[i + 1] != s[i] || std::strchr(Quotes, s[i]) == nullptr) continue;
    r.append(s, from, i + 1 - from);
    from = ++i + 1;
  }
  r.append(s, from);
  return r;
}

// The lowest address this thread's stack may use (0 when unknown), looked
// up once per thread.
std::uintptr_t ParserStackFloor() {
  // Constant-initialised: one thread-local look-up without a guard test.
  struct TFloor {
    std::uintptr_t Low;
    bool Known;
  };
  constinit thread_local TFloor floor{};
  if (!floor.Known) {
    std::uintptr_t low = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* address = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attributes, &address, &size) == 0)
        low = reinterpret_cast<std::uintptr_t>(address);
      pthread_attr_destroy(&attributes);
    }
    floor = {low, true};
  }
  return floor.Low;
}

// Stack a nesting level must leave free below itself: room for the levels
// down to the next check and for raising the parse error, in any build
// (unoptimised, sanitized frames are several times the optimised ones).
constexpr std::uintptr_t kParserStackReserve = 64 * 1024;

// Whether the stack left to this thread is too short for one more level of
// nesting. The frame address is the thread's real stack also where a
// sanitizer keeps locals elsewhere.
bool ParserStackIsShort() {
  const std::uintptr_t floor = ParserStackFloor();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return floor != 0 && here > floor && here - floor < kParserStackReserve;
}

// The most memory a renewed parser keeps for its next text.
constexpr std::size_t kKeptTextCapacity = 64 * 1024;

// Keeps the nesting depth of whole expressions.
class TDepthGuard {
 public:
  explicit TDepthGuard(std::int32_t& Depth) : FDepth(Depth) { ++FDepth; }
  ~TDepthGuard() { --FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  std::int32_t& FDepth;
};

}  // namespace

TExpressionParser::TExpressionParser(TExpObject* Owner) : FOwner(Owner) { ClearExpression(); }

TExpressionParser::~TExpressionParser() = default;

void TExpressionParser::Renew(TExpObject* Owner) {
  FOwner = Owner;
  FErrorCode = TARVEL_INVALIDFILTER;
  FErrorDBName.clear();
  FErrorTableName.clear();
  FErrorContext.clear();
  FObjectContext = nullptr;
  // The text of a long script is not kept for statements of a few lines.
  if (FExpression.capacity() > kKeptTextCapacity) std::string().swap(FExpression);
  ClearExpression();
  FCurSaveTokenLine = 0;
  FColumnOffset = 0;
  FDepth = 0;
}

void TExpressionParser::ClearExpression() {
  FExpression.assign(1, '\0');
  FSize = 0;
  FPtr = FTokenPtr = FSaveTokenPtr = FStringPtr = 0;
  FStatementPtr = FExpressionPtr = FLastPtr = 0;
  FToken = tkEndOfText;
  FLinePtr = FSaveLinePtr = 0;
  FCurLine = 0;
}

void TExpressionParser::SetExpression(const std::string& ExpressionBuffer,
                                      std::int32_t LineOffset, std::int32_t ColumnOffset) {
  ClearExpression();
  const std::size_t len = std::strlen(ExpressionBuffer.c_str());
  // Room for the closing zero first: appending it to a text assigned at its
  // own size would copy the whole text once more.
  FExpression.clear();
  FExpression.reserve(len + 1);
  FExpression.assign(ExpressionBuffer.data(), len);
  FExpression.push_back('\0');
  FSize = static_cast<std::int32_t>(len + 1);
  FPtr = FTokenPtr = FStringPtr = FLinePtr = 0;
  FSaveTokenPtr = FStatementPtr = FExpressionPtr = FLastPtr = FSaveLinePtr = 0;
  FToken = tkEndOfText;
  FCurLine = FCurSaveTokenLine = LineOffset;
  FColumnOffset = ColumnOffset;
}

std::string TExpressionParser::Expression() const {
  return FSize > 0 ? FExpression.substr(0, static_cast<std::size_t>(FSize - 1)) : std::string();
}

std::string TExpressionParser::TextBetween(std::int32_t From, std::int32_t To) const {
  return std::string(ViewBetween(From, To));
}

std::string_view TExpressionParser::ViewBetween(std::int32_t From, std::int32_t To) const {
  if (To <= From) return {};
  return std::string_view(FExpression)
      .substr(static_cast<std::size_t>(From), static_cast<std::size_t>(To - From));
}

// ---- tokenizer ----------------------------------------------------------------

void TExpressionParser::LineBreakAt(std::int32_t& Pos) {
  if (Char(Pos) == '\r' && Char(Pos + 1) == '\n')
    Pos += 2;
  else
    Pos += 1;
  if (FCurLine < INT32_MAX) ++FCurLine;
  FLinePtr = Pos;
  FColumnOffset = 1;
}

// Blanks are the bytes 1 to 32; "--" comments run to the end of the line
// (the break is left to blank skipping), "/*" comments to the next "*/".
void TExpressionParser::SkipBlanksAndComments() {
  for (;;) {
    const char c = Char(FPtr);
    if (IsBlank(c)) {
      if (c == '\r' || c == '\n')
        LineBreakAt(FPtr);
      else
        ++FPtr;
    } else if (c == '-' && Char(FPtr + 1) == '-') {
      FPtr += 2;
      while (Char(FPtr) != '\0' && Char(FPtr) != '\r' && Char(FPtr) != '\n') ++FPtr;
    } else if (c == '/' && Char(FPtr + 1) == '*') {
      FPtr += 2;
      for (;;) {
        const char d = Char(FPtr);
        if (d == '\0') {
          FTokenPtr = FPtr;  // the error is reported at the end of the text
          FToken = tkEndOfText;
          ExpectedTokenError('/');
        }
        if (d == '*' && Char(FPtr + 1) == '/') {
          FPtr += 2;
          break;
        }
        if (d == '\r' || d == '\n')
          LineBreakAt(FPtr);
        else
          ++FPtr;
      }
    } else {
      return;
    }
  }
}

std::uint8_t TExpressionParser::NextToken() {
  FLastPtr = FPtr;
  // Plain spaces between tokens are passed here; line breaks, other blanks
  // and comments by SkipBlanksAndComments.
  const char* text = FExpression.data();
  std::int32_t pos = FPtr;
  while (text[pos] == ' ') ++pos;
  FPtr = pos;
  if (IsBlank(text[pos]) || text[pos] == '-' || text[pos] == '/') {
    SkipBlanksAndComments();
    pos = FPtr;
  }
  FTokenPtr = pos;
  // The token is read from a local position, stored once it ends (or
  // before an error reports it).
  const char c = text[pos];
  if (c == '\0') {
    FToken = tkEndOfText;
  } else if (IsLetter(c)) {
    ++pos;
    while (ParserIsIdentChar(text[pos])) ++pos;
    FToken = tkIdentifier;
  } else if (c == '#') {
    ++pos;
    while (IsDigit(text[pos])) ++pos;
    FToken = tkCharCode;
  } else if (c == '\'' || c == '"') {
    ++pos;
    const auto& stops = c == '\'' ? kQuotedStops<'\''> : kQuotedStops<'"'>;
    for (;;) {
      while (!stops[static_cast<unsigned char>(text[pos])]) ++pos;
      const char d = text[pos];
      if (d == '\0' || d == '\r' || d == '\n') {
        if (pos - 1 > FTokenPtr) --pos;  // the character before that end
        FPtr = pos;
        FToken = (c == '\'') ? tkString : tkQuotedName;
        ExpectedTokenError(c);
      }
      ++pos;
      if (d == c) {
        if (text[pos] != c) break;
        ++pos;  // a doubled quote stands for one
      }
    }
    FStringPtr = pos;
    FToken = (c == '\'') ? tkString : tkQuotedName;
  } else if (c == '[') {
    ++pos;
    while (text[pos] != ']' && text[pos] != '\0') ++pos;
    if (text[pos] == '\0') {
      if (pos - 1 > FTokenPtr) --pos;
      FPtr = pos;
      FToken = tkBracketedName;
      ExpectedTokenError(']');
    }
    ++pos;
    FStringPtr = pos;
    FToken = tkBracketedName;
  } else if (IsDigit(c)) {
    FToken = tkInteger;
    while (IsDigit(text[pos])) ++pos;
    for (;;) {
      const char d = text[pos];
      const char prev = text[pos - 1];
      if (IsDigit(d) || d == '.' || d == 'E' || d == 'e' ||
          ((d == '+' || d == '-') && (prev == 'E' || prev == 'e'))) {
        ++pos;
        FToken = tkDecimal;
      } else {
        break;
      }
    }
  } else if (c == '.' && IsDigit(text[pos + 1])) {
    ++pos;
    for (;;) {
      const char d = text[pos];
      const char prev = text[pos - 1];
      if (IsDigit(d) || d == 'E' || d == 'e' ||
          ((d == '+' || d == '-') && (prev == 'E' || prev == 'e')))
        ++pos;
      else
        break;
    }
    FToken = tkDecimal;
  } else {
    ++pos;
    FToken = static_cast<std::uint8_t>(c);
  }
  FPtr = pos;
  return FToken;
}

std::string TExpressionParser::TokenLiteralString() const { return TextBetween(FTokenPtr, FPtr); }

std::string TExpressionParser::SaveTokenLiteralString() const {
  return TextBetween(FSaveTokenPtr, FPtr);
}

std::string TExpressionParser::TokenAsString() const {
  switch (FToken) {
    case tkString:
      return Undouble(ViewBetween(FTokenPtr + 1, FPtr - 1), "'");
    case tkBracketedName:
    case tkQuotedName:
      return Undouble(ViewBetween(FTokenPtr + 1, FPtr - 1), "\"'");
    default:
      return TokenLiteralString();
  }
}

bool TExpressionParser::TokenIsSymbol() const {
  return FToken == tkIdentifier || FToken == tkBracketedName || FToken == tkQuotedName;
}

bool TExpressionParser::TokenIsString() const { return FToken == tkString; }

bool TExpressionParser::CheckTokenSymbol(const char* Value) const {
  if (FToken != tkIdentifier) return false;
  // Compared as ExpSameText compares, without measuring Value first: most
  // words asked about differ from the token at their first character. A
  // token's characters are never zero, so Value ending first is a
  // difference.
  const char* token = FExpression.data() + FTokenPtr;
  const std::int32_t length = FPtr - FTokenPtr;
  for (std::int32_t i = 0; i < length; ++i) {
    const char v = Value[i];
    if (token[i] == v) continue;
    if (v == '\0' || FoldedChar(token[i]) != FoldedChar(v)) return false;
  }
  return Value[length] == '\0';
}

bool TExpressionParser::CheckTokenString(const char* Value) const {
  return FToken == tkString && ExpSameText(TokenAsString(), Value);
}

bool TExpressionParser::SkipToken(char Value) {
  if (!CheckToken(Value)) return false;
  NextToken();
  return true;
}

void TExpressionParser::ErrorIfNotToken(char Value) {
  if (!CheckToken(Value)) ExpectedTokenError(Value);
}

void TExpressionParser::ErrorIfNotSkipToken(char Value) {
  ErrorIfNotToken(Value);
  NextToken();
}

void TExpressionParser::ErrorIfNotSymbol(const char* Value) {
  if (!CheckTokenSymbol(Value)) ExpectedExpressionError(Value, false);
}

// ---- marks -------------------------------------------------------------------------

std::string TExpressionParser::StatementAsString() const {
  return TextBetween(FStatementPtr, FLastPtr);
}

std::string TExpressionParser::ExpressionAsString() const {
  const std::string_view s = ViewBetween(FExpressionPtr, FLastPtr);
  // A short text (most items of a list) is looked through at once; a
  // longer one is searched for each break.
  const bool plain =
      s.size() <= 16 ? std::none_of(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; })
                     : s.find('\n') == std::string_view::npos && s.find('\r') == std::string_view::npos;
  if (plain) return std::string(s);
  std::string r;
  r.reserve(s.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    r.append(s, from, i - from);
    from = i + 1;
  }
  r.append(s, from);
  return r;
}

void TExpressionParser::MarkSaveToken() {
  FSaveTokenPtr = FTokenPtr;
  FCurSaveTokenLine = FCurLine;
  FSaveLinePtr = FLinePtr;
}

TExpToken* TExpressionParser::GetNewExpToken(TExpTokenType Type, std::int32_t ValueSize) {
  // Every item of every list is made here: a statement stops growing at its
  // memory limit as it is read.
  if (TStatementMemory::Exceeded())
    RaiseParseError("Maximum statement memory (" + std::to_string(TStatementMemory::Limit()) +
                        " bytes) exceeded in " + FErrorContext,
                    CurLine(), CurColumn());
  auto t = std::make_unique<TExpToken>(Type, ValueSize);
  t->FTokenLiteral = ViewBetween(FSaveTokenPtr, FPtr);  // may run out of memory
  t->FLine = CurSaveTokenLine();
  t->FColumn = CurSaveTokenColumn();
  t->FSourceObject = FObjectContext;
  return t.release();
}

void TExpressionParser::AddParsedArgument(TExpToken* Parent, TExpToken* Argument) {
  // Argument is already out of its guard: when the list cannot grow, it is
  // freed here, not lost.
  try {
    Parent->AddArgumentExpToken(Argument);
  } catch (const std::bad_alloc&) {
    FreeParsedTree(Argument);
    throw;
  }
}

void TExpressionParser::ParseInListItems(TExpToken* Op, TParseOptions ItemOptions) {
  // Runs of literals of one type go into constant lists as they are read:
  // each literal's token is freed at once, so a long list costs its packed
  // values, not a token per item.
  TConstantListBuilder run;
  auto closeRun = [&] {
    if (!run.Empty()) AddParsedArgument(Op, run.Take());
  };
  do {
    TExpToken* item = ParseExpression5(ItemOptions);
    if (!IsListableConstant(item)) {
      closeRun();
      AddParsedArgument(Op, item);
      continue;
    }
    TParsedTree owned(*this, item);
    if (!run.Accepts(*item)) closeRun();
    run.Add(*item);
  } while (SkipToken(','));
  closeRun();
}

void TExpressionParser::FreeParsedTree(TExpToken* Tokens) {
  if (Tokens == nullptr) return;
  // Nothing here allocates: this runs while an out-of-memory error unwinds.
  // The tokens still to free form a list linked through their parent field,
  // as in FreeExpTokens; each leaves the statement's parameter list when it
  // is one.
  std::vector<TExpToken*>* params = nullptr;
  if (auto* statement = dynamic_cast<TQueryStatementServices*>(FOwner))
    params = &statement->ConstantParameters();
  TExpToken* pending = Tokens;
  pending->FUpperExpToken = nullptr;
  auto push = [&pending](TExpToken* Child) {
    if (Child == nullptr) return;
    Child->FUpperExpToken = pending;
    pending = Child;
  };
  while (pending != nullptr) {
    TExpToken* t = pending;
    pending = t->FUpperExpToken;
    push(t->FLeftExpToken);
    push(t->FRightExpToken);
    for (TExpToken* a : t->FArgumentExpTokens) push(a);
    if (params != nullptr)
      for (auto it = params->begin(); it != params->end();)
        it = (*it == t) ? params->erase(it) : it + 1;
    delete t;
  }
}

// ---- errors ---------------------------------------------------------------------------

void TExpressionParser::RaiseParseError(const std::string& Message, std::int32_t Line,
                                        std::int32_t Column) {
  GetDataEngine().RaiseError(FErrorCode, {}, {}, FErrorDBName, FErrorTableName, {}, {}, Message,
                             {}, {}, Line, Column);
}

void TExpressionParser::LimitError(const std::string& Message) {
  RaiseParseError(Message + " in " + FErrorContext, CurLine(), CurColumn());
}

void TExpressionParser::ExpectedTokenError(char ExpectedToken) {
  const char c = Char(FTokenPtr);
  const std::string expected(1, ExpectedToken);
  if (c == '\0' || c == '\r' || c == '\n')
    RaiseParseError("Missing " + expected + " in " + FErrorContext, CurLine(), CurColumn());
  RaiseParseError("Expected " + expected + " but instead found " + TokenLiteralString() + " in " +
                      FErrorContext,
                  CurLine(), CurColumn());
}

void TExpressionParser::ExpectedExpressionError(const std::string& ExpectedExpression,
                                                bool Saved) {
  const std::int32_t start = Saved ? FSaveTokenPtr : FTokenPtr;
  const std::int32_t line = Saved ? CurSaveTokenLine() : CurLine();
  const std::int32_t column = Saved ? CurSaveTokenColumn() : CurColumn();
  if (Char(start) == '\0')
    RaiseParseError("Missing " + ExpectedExpression + " in " + FErrorContext, line, column);
  const std::string text = Saved ? SaveTokenLiteralString() : TokenLiteralString();
  RaiseParseError("Expected " + ExpectedExpression + " but instead found " + text + " in " +
                      FErrorContext,
                  line, column);
}

void TExpressionParser::InvalidExpressionError(bool Saved) {
  const std::string text = Saved ? SaveTokenLiteralString() : TokenLiteralString();
  RaiseParseError("Invalid expression " + text + " found " + " in " + FErrorContext,
                  Saved ? CurSaveTokenLine() : CurLine(),
                  Saved ? CurSaveTokenColumn() : CurColumn());
}

void TExpressionParser::ErrorIfAllFields(const TExpToken* Token) {
  if (Token != nullptr && Token->FTokenType == etFIELD && Token->FFieldName == "*")
    InvalidExpressionError(true);
}

// ---- precedence levels -------------------------------------------------------------

namespace {

// Makes Op (already holding Left) a binary operator with the given kind.
void SetOperator(TExpToken* Op, TExpTokenType Type, TExpOperator Operator) {
  Op->FTokenType = Type;
  Op->FTokenOperator = Operator;
}

}  // namespace

void TExpressionParser::TreeTooDeepError() {
  RaiseParseError("Expression too deep (more than " + std::to_string(kMaxExpTreeDepth) +
                      " levels) in " + FErrorContext,
                  CurLine(), CurColumn());
}

void TExpressionParser::NestingTooDeepError() {
  RaiseParseError("Expression nested too deeply (more than " +
                      std::to_string(kMaxExpressionDepth) +
                      " levels of parentheses, functions or sub-queries) in " + FErrorContext,
                  CurLine(), CurColumn());
}

void TExpressionParser::CheckNesting() {
  if (FDepth > kMaxExpressionDepth || ParserStackIsShort()) NestingTooDeepError();
}

void TExpressionParser::CheckTreeDepth(const TExpToken* Tree) {
  if (ExpTreeDepth(Tree) > kMaxExpTreeDepth) TreeTooDeepError();
}

TExpToken* TExpressionParser::ParseExpression1(TParseOptions ParseOptions) {
  // A literal that a "," or ")" follows (an item of a VALUES or IN list, a
  // function argument) is the whole expression: no level between this one
  // and ParseExpression8 finds an operator, so it is read there at once,
  // with the nesting check ParseExpression5 makes on the way.
  if (FToken == tkInteger || FToken == tkDecimal || FToken == tkString) {
    std::int32_t after = FPtr;
    while (IsBlank(Char(after))) ++after;
    if (Char(after) == ',' || Char(after) == ')') {
      TDepthGuard depth(FDepth);
      CheckNesting();
      return ParseExpression8(ParseOptions);
    }
  }
  TParsedTree left(*this, ParseExpression2(ParseOptions));
  // A chain of operators is as deep as it is long: refused as it grows.
  std::int32_t chain = 0;
  while (CheckTokenSymbol("OR")) {
    if (++chain >= kMaxExpTreeDepth) TreeTooDeepError();
    ErrorIfAllFields(left.get());
    MarkSaveToken();
    TParsedTree op(*this, GetNewExpToken());
    SetOperator(op.get(), etBINARY, eoOR);
    op->FDataType = dtBoolean;
    op->FLeftExpToken = left.release();
    NextToken();
    op->FRightExpToken = ParseExpression2(ParseOptions - pmAllowAllFields);
    left.reset(op.release());
  }
  CheckTreeDepth(left.get());
  return left.release();
}

TExpToken* TExpressionParser::ParseExpression2(TParseOptions ParseOptions) {
  TParsedTree left(*this, ParseExpression3(ParseOptions));
  std::int32_t chain = 0;
  while (CheckTokenSymbol("AND")) {
    if (++chain >= kMaxExpTreeDepth) TreeTooDeepError();
    ErrorIfAllFields(left.get());
    MarkSaveToken();
    TParsedTree op(*this, GetNewExpToken());
    SetOperator(op.get(), etBINARY, eoAND);
    op->FDataType = dtBoolean;
    op->FLeftExpToken = left.release();
    NextToken();
    op->FRightExpToken = ParseExpression3(ParseOptions - pmAllowAllFields);
    left.reset(op.release());
  }
  return left.release();
}

TExpToken* TExpressionParser::ParseExpression3(TParseOptions ParseOptions) {
  if (!CheckTokenSymbol("NOT")) return ParseExpression4(ParseOptions);
  MarkSaveToken();
  TParsedTree op(*this, GetNewExpToken());
  SetOperator(op.get(), etUNARY, eoNOT);
  op->FDataType = dtBoolean;
  NextToken();
  op->FLeftExpToken = ParseExpression4(ParseOptions - pmAllowAllFields);
  return op.release();
}

TExpToken* TExpressionParser::ParseExpression4(TParseOptions ParseOptions) {
  TParsedTree left(*this, ParseExpression5(ParseOptions));
  const TParseOptions operandOptions = ParseOptions - pmAllowAllFields;
  const bool ext = ParseOptions.Contains(pmAllowExtPredicates);

  // A comparison: "=" or one of "<", ">" optionally followed by a second
  // character token ("<>", "><", "<=", ">=").
  if (CheckToken('=') || CheckToken('<') || CheckToken('>')) {
    ErrorIfAllFields(left.get());
    const char first = static_cast<char>(FToken);
    MarkSaveToken();
    TParsedTree op(*this, GetNewExpToken());
    SetOperator(op.get(), etBINARY, eoEQ);
    op->FDataType = dtBoolean;
    NextToken();
    if (first == '<') {
      op->FTokenOperator = eoLT;
      if (CheckToken('>') || CheckToken('=')) {
        op->FTokenOperator = CheckToken('>') ? eoNE : eoLE;
        op->FTokenLiteral = SaveTokenLiteralString();
        NextToken();
      }
    } else if (first == '>') {
      op->FTokenOperator = eoGT;
      if (CheckToken('<') || CheckToken('=')) {
        op->FTokenOperator = CheckToken('<') ? eoNE : eoGE;
        op->FTokenLiteral = SaveTokenLiteralString();
        NextToken();
      }
    }
    op->FLeftExpToken = left.release();
    op->FRightExpToken = ParseExpression5(operandOptions);
    return op.release();
  }

  // LIKE, BETWEEN, IN and their NOT forms.
  bool negated = false;
  const bool plainPredicate =
      CheckTokenSymbol("LIKE") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN");
  if (plainPredicate && !ext) InvalidExpressionError(false);
  if (CheckTokenSymbol("NOT")) {
    ErrorIfAllFields(left.get());
    MarkSaveToken();
    NextToken();
    if (!(CheckTokenSymbol("LIKE") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN")))
      ExpectedExpressionError("expression", false);
    if (!ext) InvalidExpressionError(true);
    negated = true;
  } else if (plainPredicate) {
    ErrorIfAllFields(left.get());
    MarkSaveToken();
  }
  if (negated || plainPredicate) {
    TParsedTree op(*this, GetNewExpToken());
    op->FTokenType = etEXTBINARY;
    op->FDataType = dtBoolean;
    AddParsedArgument(op.get(), left.release());
    if (CheckTokenSymbol("LIKE")) {
      op->FTokenOperator = negated ? eoNOTLIKE : eoLIKE;
      NextToken();
      AddParsedArgument(op.get(), ParseExpression5(operandOptions));
      if (CheckTokenSymbol("ESCAPE")) {
        NextToken();
        AddParsedArgument(op.get(), ParseExpression8(operandOptions));
      }
    } else if (CheckTokenSymbol("BETWEEN")) {
      op->FTokenOperator = negated ? eoNOTBETWEEN : eoBETWEEN;
      NextToken();
      AddParsedArgument(op.get(), ParseExpression5(operandOptions));
      ErrorIfNotSymbol("AND");
      NextToken();
      AddParsedArgument(op.get(), ParseExpression5(operandOptions));
    } else {
      op->FTokenOperator = negated ? eoNOTIN : eoIN;
      NextToken();
      ErrorIfNotSkipToken('(');
      if (CheckTokenSymbol("SELECT")) {
        op->FTokenOperator = negated ? eoNOTSUBIN : eoSUBIN;
        AddParsedArgument(op.get(), ParseSubSelect(ParseOptions));
      } else {
        ParseInListItems(op.get(), operandOptions);
      }
      ErrorIfNotSkipToken(')');
    }
    return op.release();
  }

  // IS NULL, IS NOT NULL.
  if (CheckTokenSymbol("IS")) {
    ErrorIfAllFields(left.get());
    MarkSaveToken();
    if (!ext) InvalidExpressionError(true);
    NextToken();
    TExpOperator oper = eoEQ;
    if (CheckTokenSymbol("NOT")) {
      NextToken();
      if (!CheckTokenSymbol("NULL")) ExpectedExpressionError("NULL", false);
      oper = eoNE;
    } else if (!CheckTokenSymbol("NULL")) {
      ExpectedExpressionError("NULL or NOT", false);
    }
    TParsedTree op(*this, GetNewExpToken());
    SetOperator(op.get(), etBINARY, oper);
    op->FDataType = dtBoolean;
    op->FLeftExpToken = left.release();
    TExpToken* null = GetNewExpToken();
    op->FRightExpToken = null;
    null->FTokenLiteral.clear();
    null->FTokenType = etCONST;
    null->FIsNull = true;
    NextToken();
    return op.release();
  }
  return left.release();
}

TExpToken* TExpressionParser::ParseSubSelect(TParseOptions ParseOptions) {
  if (!ParseOptions.Contains(pmAllowSubSelects)) InvalidExpressionError(false);
  auto* statement = dynamic_cast<TQueryStatementServices*>(FOwner);
  auto* context = dynamic_cast<TDataQueryServices*>(FObjectContext);
  // Without a statement and an enclosing query there is nothing that could
  // own or run the sub-query.
  if (statement == nullptr || context == nullptr) InvalidExpressionError(false);
  MarkSaveToken();
  TParsedTree token(*this, GetNewExpToken());
  token->FTokenType = etFIELD;
  std::unique_ptr<TDataQueryServices> created = statement->CreateDataQuery();
  TDataQueryServices* query = created.get();
  context->AddSubQuery(std::move(created));
  token->FSourceObject = query;
  query->SetWantLiveResult(true);
  query->SetSubSelectType(TSubSelectType::stSubSelect);
  TExpObject* saved = FObjectContext;
  FObjectContext = query;
  try {
    TDepthGuard depth(FDepth);
    CheckNesting();
    query->ParseQuery(context);
  } catch (...) {
    FObjectContext = saved;
    throw;
  }
  FObjectContext = saved;
  token->FTokenLiteral = query->StatementText();
  return token.release();
}

TExpToken* TExpressionParser::ParseExpression5(TParseOptions ParseOptions) {
  // Every nesting (parentheses, function arguments) passes here once.
  TDepthGuard depth(FDepth);
  CheckNesting();
  TParsedTree left(*this, ParseExpression6(ParseOptions));
  std::int32_t chain = 0;
  for (;;) {
    TExpOperator oper;
    if (CheckToken('+'))
      oper = eoADD;
    else if (CheckToken('-'))
      oper = eoSUB;
    else if (CheckToken('|'))
      oper = eoADD;
    else
      break;
    if (++chain >= kMaxExpTreeDepth) TreeTooDeepError();
    ErrorIfAllFields(left.get());
    MarkSaveToken();
    if (CheckToken('|')) {
      NextToken();
      ErrorIfNotToken('|');
    }
    TParsedTree op(*this, GetNewExpToken());
    SetOperator(op.get(), etBINARY, oper);
    op->FDataType = left->FDataType;
    op->FLeftExpToken = left.release();
    NextToken();
    op->FRightExpToken = ParseExpression6(ParseOptions - pmAllowAllFields);
    left.reset(op.release());
  }
  CheckTreeDepth(left.get());
  return left.release();
}

TExpToken* TExpressionParser::ParseExpression6(TParseOptions ParseOptions) {
  TParsedTree left(*this, ParseExpression7(ParseOptions));
  std::int32_t chain = 0;
  for (;;) {
    TExpOperator oper;
    if (CheckToken('*'))
      oper = eoMUL;
    else if (CheckToken('/'))
      oper = eoDIV;
    else if (CheckTokenSymbol("MOD"))
      oper = eoMOD;
    else
      break;
    if (++chain >= kMaxExpTreeDepth) TreeTooDeepError();
    ErrorIfAllFields(left.get());
    MarkSaveToken();
    TParsedTree op(*this, GetNewExpToken());
    SetOperator(op.get(), etBINARY, oper);
    op->FDataType = left->FDataType;
    op->FLeftExpToken = left.release();
    NextToken();
    op->FRightExpToken = ParseExpression7(ParseOptions - pmAllowAllFields);
    left.reset(op.release());
  }
  return left.release();
}

TExpToken* TExpressionParser::ParseExpression7(TParseOptions ParseOptions) {
  if (!CheckToken('+') && !CheckToken('-')) return ParseExpression8(ParseOptions);
  const char sign = static_cast<char>(FToken);
  MarkSaveToken();
  TParsedTree op(*this, GetNewExpToken());
  SetOperator(op.get(), etUNARY, sign == '-' ? eoMINUS : eoPLUS);
  NextToken();
  op->FLeftExpToken = ParseExpression8(ParseOptions - pmAllowAllFields);
  op->FDataType = op->FLeftExpToken->FDataType;
  op->FTokenLiteral = std::string(1, sign) + op->FLeftExpToken->FTokenLiteral;
  return op.release();
}

}  // namespace tarvel
