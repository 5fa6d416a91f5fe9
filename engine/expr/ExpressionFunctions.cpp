// The primary level of the expression parser: literals, names, parameters,
// parenthesised expressions, aggregates, built-in functions and special
// forms, custom functions; and the SQL data type names.

#include <charconv>
#include <cstring>
#include <vector>

#include "engine/expr/ExpText.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ParsedTree.h"
#include "engine/expr/QueryServices.h"
#include "engine/base/AnsiLiterals.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/PathRoutines.h"

namespace tarvel {

namespace {

// Argument syntax of a built-in function. L1 is a whole expression, L5 an
// additive expression, L8 one primary.
enum class TForm : std::uint8_t {
  Unary,          // (x L5)
  Count,          // (x L5), "*" allowed
  List,           // (x L5 [, separator L5])
  // "SEP|," means that the separator word and a comma are interchangeable, as skipSeparator in
  // ParseFunction accepts them.
  TwoSep,         // (a L5 SEP|, b L5)
  TwoComma,       // (a L5 , b L5)
  Search,         // (words L5 IN|, field L8)
  OptionalTo,     // (x L5 [TO|, digits L8])
  Substring,      // (s L5 FROM|, start L5 [FOR|, length L5])
  Replace,        // (a L5 WITH|, b L5 IN|, c L5)
  Cast,           // (x L1 AS|, data type)
  Trim,           // (LEADING|TRAILING|BOTH c L8 FROM|, s L5)
  TrimBlank,      // (s L5), a one-blank constant first
  Extract,        // (part FROM|, x L5)
  NoArguments,    // nothing, or ()
  Rand,           // nothing, or ( [RANGE] [n L5] )
  If,             // (c L1 THEN|, a L1 ELSE|, b L1)
  NullIf,         // (a L1 , b L1)
  Case,           // CASE ... END
  Coalesce,       // (a L1 [, b L1 ...])
  Table,          // (table L8)
  // The last three forms produce constants, not calls; they take no parentheses.
  True,
  False,
  Null,
};

// One row drives ParseFunction: Name is matched against the current word, Operator and the presets
// go into the new token, and Form selects the branch that reads the arguments. Names must be upper
// case, because the lookup compares their first letter with the word's upper-cased one. Rows with
// the same Operator are synonyms, such as LOWER and LCASE. A preset of 0 leaves the token's type
// or size as it was created.
struct TFunctionSyntax {
  const char* Name;
  TExpOperator Operator;
  TForm Form;
  const char* Separator;       // TwoSep, Search: the separator word
  const char* SeparatorError;  // the missing-separator text
  std::uint8_t DataType;       // preset data type, 0 for none
  std::int32_t DataSize;       // preset size, 0 for none
};

// Error texts name both accepted forms of a separator, the word and the comma.
constexpr const char* kForError = "FOR or ,";
constexpr const char* kWithError = "WITH or ,";
constexpr const char* kFromError = "FROM or ,";
constexpr const char* kInError = "IN or ,";

// Aggregates: tested first, need pmAllowAggregates.
constexpr TFunctionSyntax kAggregates[] = {
    {"SUM", eoSUM, TForm::Unary, nullptr, nullptr, 0, 0},
    {"RUNSUM", eoRUNSUM, TForm::Unary, nullptr, nullptr, 0, 0},
    {"AVG", eoAVG, TForm::Unary, nullptr, nullptr, 0, 0},
    {"STDDEV", eoSTDDEV, TForm::Unary, nullptr, nullptr, 0, 0},
    {"MIN", eoMIN, TForm::Unary, nullptr, nullptr, 0, 0},
    {"MAX", eoMAX, TForm::Unary, nullptr, nullptr, 0, 0},
    {"COUNT", eoCOUNT, TForm::Count, nullptr, nullptr, 0, 0},
    {"LIST", eoLIST, TForm::List, nullptr, nullptr, 0, 0},
};

// Scalar functions and special forms, in the order they are tested.
constexpr TFunctionSyntax kFunctions[] = {
    {"LOWER", eoLOWER, TForm::Unary, nullptr, nullptr, dtString, 0},
    {"LCASE", eoLOWER, TForm::Unary, nullptr, nullptr, dtString, 0},
    {"UPPER", eoUPPER, TForm::Unary, nullptr, nullptr, dtString, 0},
    {"UCASE", eoUPPER, TForm::Unary, nullptr, nullptr, dtString, 0},
    {"LEFT", eoLEFT, TForm::TwoSep, "FOR", kForError, dtString, 0},
    {"RIGHT", eoRIGHT, TForm::TwoSep, "FOR", kForError, dtString, 0},
    {"REPEAT", eoREPEAT, TForm::TwoSep, "FOR", kForError, dtString, 0},
    {"CONCAT", eoCONCAT, TForm::TwoSep, "WITH", kWithError, dtString, 0},
    {"LENGTH", eoLENGTH, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"SUBSTRING", eoSUBSTRING, TForm::Substring, nullptr, nullptr, dtString, 0},
    {"REPLACE", eoREPLACE, TForm::Replace, nullptr, nullptr, dtString, 0},
    {"POS", eoPOS, TForm::TwoSep, "IN", kInError, dtInteger, 4},
    {"POSITION", eoPOS, TForm::TwoSep, "IN", kInError, dtInteger, 4},
    {"OCCURS", eoOCCURS, TForm::TwoSep, "IN", kInError, dtInteger, 4},
    {"CAST", eoCAST, TForm::Cast, nullptr, nullptr, 0, 0},
    {"TRIM", eoTRIMBOTH, TForm::Trim, nullptr, nullptr, dtString, 0},
    {"ALLTRIM", eoTRIMBOTH, TForm::TrimBlank, nullptr, nullptr, dtString, 0},
    {"LTRIM", eoTRIMLEADING, TForm::TrimBlank, nullptr, nullptr, dtString, 0},
    {"RTRIM", eoTRIMTRAILING, TForm::TrimBlank, nullptr, nullptr, dtString, 0},
    {"EXTRACT", eoEXTRACTYEAR, TForm::Extract, nullptr, nullptr, dtInteger, 4},
    {"YEARSFROMMSECS", eoMSECSYEARS, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"DAYSFROMMSECS", eoMSECSDAYS, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"HOURSFROMMSECS", eoMSECSHOURS, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"MINSFROMMSECS", eoMSECSMINS, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"SECSFROMMSECS", eoMSECSSECS, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"MSECSFROMMSECS", eoMSECSMSECS, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"ABS", eoABS, TForm::Unary, nullptr, nullptr, 0, 0},
    {"ROUND", eoROUND, TForm::OptionalTo, nullptr, nullptr, 0, 0},
    {"MOD", eoMOD, TForm::TwoComma, nullptr, nullptr, 0, 0},
    {"ACOS", eoACOS, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"ASIN", eoASIN, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"ATAN", eoATAN, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"ATAN2", eoATAN2, TForm::TwoComma, nullptr, nullptr, dtFloat, 8},
    {"CEILING", eoCEILING, TForm::Unary, nullptr, nullptr, dtLargeInt, 8},
    {"CEIL", eoCEILING, TForm::Unary, nullptr, nullptr, dtLargeInt, 8},
    {"COS", eoCOS, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"COT", eoCOT, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"DEGREES", eoDEGREES, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"EXP", eoEXP, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"FLOOR", eoFLOOR, TForm::Unary, nullptr, nullptr, dtLargeInt, 8},
    {"LOG", eoLOG, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"LOG10", eoLOG10, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"PI", eoPI, TForm::NoArguments, nullptr, nullptr, dtFloat, 8},
    {"POWER", eoPOWER, TForm::TwoSep, "TO", "TO or ,", dtFloat, 8},
    {"RADIANS", eoRADIANS, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"RAND", eoRAND, TForm::Rand, nullptr, nullptr, dtFloat, 8},
    {"SIGN", eoSIGN, TForm::Unary, nullptr, nullptr, dtInteger, 4},
    {"SIN", eoSIN, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"SQRT", eoSQRT, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"TAN", eoTAN, TForm::Unary, nullptr, nullptr, dtFloat, 8},
    {"TRUNCATE", eoTRUNCATE, TForm::OptionalTo, nullptr, nullptr, 0, 0},
    {"TRUNC", eoTRUNCATE, TForm::OptionalTo, nullptr, nullptr, 0, 0},
    {"IF", eoIF, TForm::If, nullptr, nullptr, 0, 0},
    {"IFNULL", eoIFNULL, TForm::If, nullptr, nullptr, 0, 0},
    {"NULLIF", eoNULLIF, TForm::NullIf, nullptr, nullptr, 0, 0},
    {"CASE", eoCASE, TForm::Case, nullptr, nullptr, 0, 0},
    {"COALESCE", eoCOALESCE, TForm::Coalesce, nullptr, nullptr, 0, 0},
    {"TEXTSEARCH", eoTEXTSEARCH, TForm::Search, "IN", kInError, dtBoolean, 0},
    {"TEXTOCCURS", eoTEXTOCCURS, TForm::Search, "IN", kInError, dtWord, 0},
    {"LASTAUTOINC", eoLASTAUTOINC, TForm::Table, nullptr, nullptr, dtInteger, 4},
    {"IDENT_CURRENT", eoIDENTCURRENT, TForm::Table, nullptr, nullptr, dtInteger, 4},
    {"CURRENT_DATE", eoCURDATE, TForm::NoArguments, nullptr, nullptr, dtDate, 4},
    {"CURRENT_TIME", eoCURTIME, TForm::NoArguments, nullptr, nullptr, dtTime, 4},
    {"CURRENT_TIMESTAMP", eoCURTIMESTAMP, TForm::NoArguments, nullptr, nullptr, dtTimeStamp, 8},
    {"CURRENT_GUID", eoCURGUID, TForm::NoArguments, nullptr, nullptr, dtString, 39},
    {"TRUE", eoNOTDEFINED, TForm::True, nullptr, nullptr, 0, 0},
    {"FALSE", eoNOTDEFINED, TForm::False, nullptr, nullptr, 0, 0},
    {"NULL", eoNOTDEFINED, TForm::Null, nullptr, nullptr, 0, 0},
};

// Maps the word after EXTRACT( to the operator that replaces the one preset in the function table.
struct TExtractPart {
  const char* Name;
  TExpOperator Operator;
};
constexpr TExtractPart kExtractParts[] = {
    {"YEAR", eoEXTRACTYEAR},         {"MONTH", eoEXTRACTMONTH},
    {"WEEK", eoEXTRACTWEEK},         {"DAY", eoEXTRACTDAY},
    {"DAYOFWEEK", eoEXTRACTDAYOFWEEK}, {"DAYOFYEAR", eoEXTRACTDAYOFYEAR},
    {"HOUR", eoEXTRACTHOUR},         {"MINUTE", eoEXTRACTMINUTE},
    {"SECOND", eoEXTRACTSECOND},     {"MSECOND", eoEXTRACTMSECOND},
};

// SQL data type names, in the order they are tested.
enum class TSizeForm : std::uint8_t { None, Required, PrecisionScale };
// Sub types are stored in a byte, so -1 cannot be mistaken for one of them.
constexpr int kKeepSubType = -1;
// One row of the type lookup in ParseDataTypeExpression. Size tells whether a parenthesised size
// must follow, may follow as a precision and scale pair, or is not read at all.
struct TDataTypeName {
  const char* Name;
  std::uint8_t DataType;
  int SubType;  // kKeepSubType: unchanged
  TSizeForm Size;
  bool Identity;  // IDENTITY may follow (sub type autoincrement)
};
constexpr TDataTypeName kDataTypeNames[] = {
    {"SMALLINT", dtSmallInt, kKeepSubType, TSizeForm::None, false},
    {"WORD", dtWord, kKeepSubType, TSizeForm::None, false},
    {"INTEGER", dtInteger, kKeepSubType, TSizeForm::None, true},
    {"INT", dtInteger, kKeepSubType, TSizeForm::None, true},
    {"LARGEINT", dtLargeInt, kKeepSubType, TSizeForm::None, false},
    {"AUTOINC", dtInteger, stAutoInc, TSizeForm::None, false},
    {"DECIMAL", dtBCD, kKeepSubType, TSizeForm::PrecisionScale, false},
    {"NUMERIC", dtBCD, kKeepSubType, TSizeForm::PrecisionScale, false},
    {"FLOAT", dtFloat, kKeepSubType, TSizeForm::PrecisionScale, false},
    {"MONEY", dtFloat, stMoney, TSizeForm::None, false},
    {"CHARACTER", dtString, stFixedChar, TSizeForm::Required, false},
    {"CHAR", dtString, stFixedChar, TSizeForm::Required, false},
    {"VARCHAR", dtString, stNone, TSizeForm::Required, false},
    {"WIDECHAR", dtString, stWideChar, TSizeForm::Required, false},
    {"GUID", dtString, stGUID, TSizeForm::None, false},
    {"BYTES", dtBytes, kKeepSubType, TSizeForm::Required, false},
    {"BINARY", dtBytes, kKeepSubType, TSizeForm::Required, false},
    {"VARBYTES", dtVarBytes, kKeepSubType, TSizeForm::Required, false},
    {"VARBINARY", dtVarBytes, kKeepSubType, TSizeForm::Required, false},
    {"DATE", dtDate, kKeepSubType, TSizeForm::None, false},
    {"TIME", dtTime, kKeepSubType, TSizeForm::None, false},
    {"TIMESTAMP", dtTimeStamp, kKeepSubType, TSizeForm::None, false},
    {"BOOLEAN", dtBoolean, kKeepSubType, TSizeForm::None, false},
    {"BOOL", dtBoolean, kKeepSubType, TSizeForm::None, false},
    {"BIT", dtBoolean, kKeepSubType, TSizeForm::None, false},
    {"BLOB", dtBlob, stNone, TSizeForm::None, false},
    {"LONGVARBINARY", dtBlob, stNone, TSizeForm::None, false},
    {"LONGVARCHAR", dtBlob, stMemo, TSizeForm::None, false},
    {"MEMO", dtBlob, stMemo, TSizeForm::None, false},
    {"GRAPHIC", dtBlob, stGraphic, TSizeForm::None, false},
};

// The table qualifier of a field: without folder and without the data file
// extension.
std::string TableNameOf(const std::string& Name) {
  // GetDataEngine supplies the extension to strip, so the result follows the engine's current
  // setting.
  return ExtractTableName(TrimText(Name), GetDataEngine().DataExtension);
}

// Value must point to at least Size bytes. The size is set before the copy so that FValue is the
// buffer for that size; the null flag is left to the caller.
void SetValue(TExpToken* Token, std::uint8_t DataType, const void* Value, std::int32_t Size) {
  Token->FDataType = DataType;
  Token->SetDataSize(Size);
  std::memcpy(Token->FValue, Value, static_cast<std::size_t>(Size));
}

// The size includes the terminator that c_str() supplies: "Ana" is stored as 4 bytes. FIsNull is
// not touched, so a caller that can pass an empty text has to set it.
void SetStringValue(TExpToken* Token, const std::string& Text) {
  Token->FDataType = dtString;
  Token->SetDataSize(static_cast<std::int32_t>(Text.size()) + 1);
  std::memcpy(Token->FValue, Text.c_str(), Text.size() + 1);
}

}  // namespace

// Parses one primary and leaves the current token just behind it. A plain word is tried as a
// function first and becomes a field name if no function has that name. New tokens are held in a
// TParsedTree until they are complete and are released to the caller on return.
TExpToken* TExpressionParser::ParseExpression8(TParseOptions ParseOptions) {
  // The permission for "*" holds for this position alone and is not passed into parentheses.
  const TParseOptions argOptions = ParseOptions - pmAllowAllFields;
  switch (FToken) {
    // Built-in names win over columns here. A column called LEFT or COUNT has to be written quoted
    // or bracketed, since those two token kinds go straight to ParseFieldName.
    case tkIdentifier: {
      bool found = false;
      TExpToken* function = ParseFunction(ParseOptions, found);
      if (found) return function;
      return ParseFieldName(ParseOptions);
    }
    case tkBracketedName:
    case tkQuotedName:
      return ParseFieldName(ParseOptions);
    // The token spans both quotes, so the text lies between FTokenPtr + 1 and FPtr - 1. The view
    // must be used before NextToken moves these positions.
    case tkString: {
      MarkSaveToken();
      // Without a quote inside, the text is the literal's bytes as they
      // stand (TokenAsString would only copy them).
      if (const std::string_view bytes = ViewBetween(FTokenPtr + 1, FPtr - 1);
          bytes.find('\'') == std::string_view::npos) {
        const auto size = static_cast<std::int32_t>(bytes.size()) + 1;
        TParsedTree token(*this, GetNewExpToken(etCONST, size));
        token->FDataType = dtString;
        token->SetDataSize(size);
        if (!bytes.empty()) std::memcpy(token->FValue, bytes.data(), bytes.size());
        token->FValue[bytes.size()] = 0;
        // An empty literal is NULL, as everywhere in the engine's values; the slower path below
        // sets the same flag.
        token->FIsNull = bytes.empty();
        NextToken();
        return token.release();
      }
      // A quote inside the literal means its source text and its value differ, so the value is
      // taken from TokenAsString.
      const std::string text = TokenAsString();
      TParsedTree token(*this,
                        GetNewExpToken(etCONST, static_cast<std::int32_t>(text.size()) + 1));
      SetStringValue(token.get(), text);
      token->FIsNull = text.empty();
      NextToken();
      return token.release();
    }
    // A character given by its code: the first character of the token is dropped and the rest must
    // be a decimal number from 0 to 255. "65" gives the byte 65, while "300", "65x" and an empty
    // rest all end with code -1 and raise the error.
    case tkCharCode: {
      const std::string digits = TokenLiteralString().substr(1);
      int code = -1;
      if (!digits.empty()) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
        if (ec != std::errc() || end != digits.data() + digits.size() || code > 255) code = -1;
      }
      if (code < 0) ExpectedExpressionError("character constant", false);
      MarkSaveToken();
      TParsedTree token(*this, GetNewExpToken(etCONST));
      token->FDataType = dtString;
      token->SetDataSize(3);
      token->FValue[0] = static_cast<std::uint8_t>(code);
      token->FValue[1] = 0;
      token->FValue[2] = 0;
      NextToken();
      return token.release();
    }
    // Picks the narrowest type that holds the literal: INTEGER, then LARGEINT, then FLOAT.
    // 2147483647 is an INTEGER, 2147483648 no longer fits 32 bits and becomes a LARGEINT, and an
    // integer beyond 64 bits ends as a FLOAT. A decimal literal goes directly to FLOAT.
    case tkInteger:
    case tkDecimal: {
      const std::string_view text = ViewBetween(FTokenPtr, FPtr);
      const char* first = text.data();
      const char* last = first + text.size();
      MarkSaveToken();
      TParsedTree token(*this, GetNewExpToken(etCONST));
      std::int32_t i32;
      std::int64_t i64;
      double f;
      // A conversion counts only if it used the whole token; stopping early or overflowing makes
      // the next wider type take over.
      auto whole = [&](std::from_chars_result r) { return r.ec == std::errc() && r.ptr == last; };
      // An integer of up to nine digits (the token holds digits only) is
      // an INTEGER whatever its digits: summed here at once.
      if (FToken == tkInteger && text.size() <= 9) {
        // Nine digits reach at most 999999999, below the 32-bit limit, so the sum cannot overflow.
        i32 = 0;
        for (const char d : text) i32 = i32 * 10 + (d - '0');
        SetValue(token.get(), dtInteger, &i32, 4);
      } else if (FToken == tkInteger && whole(std::from_chars(first, last, i32)))
        SetValue(token.get(), dtInteger, &i32, 4);
      else if (FToken == tkInteger && whole(std::from_chars(first, last, i64)))
        SetValue(token.get(), dtLargeInt, &i64, 8);
      else if (TryAnsiStrToFloat(std::string(text), f))
        SetValue(token.get(), dtFloat, &f, 8);
      else
        ExpectedExpressionError("numeric expression", false);
      NextToken();
      return token.release();
    }
    // The parentheses leave no token of their own: the inner tree is returned as it is, and the
    // grouping survives in the tree's shape.
    case '(': {
      NextToken();
      TParsedTree inner(*this, ParseExpression1(argOptions));
      ErrorIfNotSkipToken(')');
      return inner.release();
    }
    // "*" is a field token named "*", accepted only where the caller granted it, for example
    // directly inside COUNT( ).
    case '*': {
      if (!ParseOptions.Contains(pmAllowAllFields)) InvalidExpressionError(false);
      MarkSaveToken();
      TParsedTree token(*this, GetNewExpToken());
      token->FTokenType = etFIELD;
      token->FFieldName = "*";
      NextToken();
      return token.release();
    }
    // A parameter starts as a NULL constant without a type. If the owner is a statement, the
    // token's address is appended to its parameter list, so the list follows the order in which
    // the markers are parsed; the tree keeps ownership.
    case '?': {
      if (!ParseOptions.Contains(pmAllowParameters)) InvalidExpressionError(false);
      MarkSaveToken();
      TParsedTree token(*this, GetNewExpToken());
      token->FTokenType = etCONST;
      token->FIsNull = true;
      if (auto* statement = dynamic_cast<TQueryStatementServices*>(FOwner))
        statement->ConstantParameters().push_back(token.get());
      NextToken();
      return token.release();
    }
    default:
      ExpectedExpressionError("expression", false);
  }
}

// Reads a name or a qualified name. For Orders.Total the first part is stored as the field name at
// first, and once the dot is seen it moves to FSourceAlias while Total becomes FFieldName. Without
// a dot FSourceAlias is not set here.
TExpToken* TExpressionParser::ParseFieldName(TParseOptions ParseOptions) {
  MarkSaveToken();
  TParsedTree token(*this, GetNewExpToken());
  token->FTokenType = etFIELD;
  const std::string first = TokenAsString();
  token->FFieldName = TrimText(first);
  NextToken();
  if (CheckToken('.')) {
    if (!ParseOptions.Contains(pmAllowTableQualifier)) InvalidExpressionError(false);
    NextToken();
    std::string second;
    if (TokenIsSymbol()) {
      second = TrimText(TokenAsString());
    } else if (CheckToken('*')) {
      // A qualified "*" needs both permissions: the qualifier was checked at the dot, and the star
      // is checked here.
      if (!ParseOptions.Contains(pmAllowAllFields)) InvalidExpressionError(false);
      second = "*";
    } else {
      ExpectedExpressionError("identifier", false);
    }
    // Has to run before NextToken, while the second part is still the current token, so that the
    // literal covers the qualified name from the position marked at the start.
    token->FTokenLiteral = SaveTokenLiteralString();
    token->FSourceAlias = TableNameOf(TrimText(first));
    token->FFieldName = second;
    NextToken();
  }
  return token.release();
}

// Tries the current word as an aggregate, then as a built-in function, then as a custom function.
// If none matches, Found stays false, null is returned and no token has been consumed, so the
// caller can still read the word as a field name. Once Found is true the word is committed, and a
// syntax problem raises an error instead of falling back.
TExpToken* TExpressionParser::ParseFunction(TParseOptions ParseOptions, bool& Found) {
  Found = false;
  const TFunctionSyntax* syntax = nullptr;
  // Only a word names a function. The tables' names are upper-case words:
  // one whose first letter is not the word's own upper-cased first letter
  // is passed over without comparing the rest (most words are columns).
  if (FToken == tkIdentifier && FPtr > FTokenPtr) {
    const std::string_view word =
        std::string_view(FExpression)
            .substr(static_cast<std::size_t>(FTokenPtr), static_cast<std::size_t>(FPtr - FTokenPtr));
    const char first = ExpUpperChar(word.front());
    auto named = [&](const TFunctionSyntax& s) {
      return s.Name[0] == first && ExpSameText(word, s.Name);
    };
    for (const auto& s : kAggregates) {
      if (named(s)) {
        // The name alone triggers this check: where aggregates are not allowed, a bare SUM is an
        // error and does not fall back to a column.
        if (!ParseOptions.Contains(pmAllowAggregates)) InvalidExpressionError(false);
        syntax = &s;
        break;
      }
    }
    if (syntax == nullptr) {
      for (const auto& s : kFunctions) {
        if (named(s)) {
          syntax = &s;
          break;
        }
      }
    }
  }
  // Arguments lose the permission for "*"; the COUNT form grants it again for its own argument.
  const TParseOptions args = ParseOptions - pmAllowAllFields;

  if (syntax == nullptr) {
    // A custom function of the engine, else a field name.
    TFunctionDefinition* definition =
        GetDataEngine().GetFunctionDefinitionByName(TokenLiteralString());
    // Nothing has been consumed or allocated yet, so returning null here has no side effects.
    if (definition == nullptr) return nullptr;
    Found = true;
    MarkSaveToken();
    TParsedTree token(*this, GetNewExpToken());
    token->FTokenType = etFUNC;
    token->FTokenOperator = eoCUSTOMFUNC;
    token->FDataType = definition->ResultType;
    token->FSubType = definition->ResultSubType;
    // The definition carries a type but no size, so the default size for that type is used.
    token->SetDataSize(GetDefaultDataSize(definition->ResultType, definition->ResultSubType));
    const int paramCount = definition->ParamCount;
    NextToken();
    ErrorIfNotSkipToken('(');
    // The definition fixes the number of arguments: with ParamCount 2 exactly one comma is
    // required, and with 0 the empty parentheses are still needed.
    for (int i = 0; i < paramCount; ++i) {
      if (i > 0) ErrorIfNotSkipToken(',');
      AddParsedArgument(token.get(), ParseExpression1(args));
    }
    ErrorIfNotSkipToken(')');
    return token.release();
  }

  Found = true;
  MarkSaveToken();
  TParsedTree token(*this, GetNewExpToken());
  token->FTokenType = etFUNC;
  token->FTokenOperator = syntax->Operator;
  // Presets are written only when the row has them. ABS, for instance, has none, because its type
  // depends on the argument.
  if (syntax->DataType != 0) token->FDataType = syntax->DataType;
  if (syntax->DataSize != 0) token->SetDataSize(syntax->DataSize);
  NextToken();

  auto add = [&](TExpToken* argument) { AddParsedArgument(token.get(), argument); };
  // Consumes the separator if it is there and reports whether it was. A null word leaves the comma
  // as the only choice.
  auto skipSeparator = [&](const char* word) {
    if ((word != nullptr && CheckTokenSymbol(word)) || CheckToken(',')) {
      NextToken();
      return true;
    }
    return false;
  };
  auto requireSeparator = [&](const char* word, const char* error) {
    if (!skipSeparator(word)) ExpectedExpressionError(error, false);
  };

  // This first switch handles the forms that can stand without parentheses, and those cases
  // return. The others fall out through default to the common argument list below.
  switch (syntax->Form) {
    case TForm::True:
    case TForm::False: {
      // The token was set up as a function call above, so its kind has to be changed to a
      // constant.
      token->FTokenType = etCONST;
      const std::uint16_t value = syntax->Form == TForm::True ? 1 : 0;
      SetValue(token.get(), dtBoolean, &value, 2);
      return token.release();
    }
    // The constant gets no data type here; only its null flag says what it is.
    case TForm::Null:
      token->FTokenType = etCONST;
      token->FIsNull = true;
      return token.release();
    // CURRENT_DATE and CURRENT_DATE() are both accepted and give the same token.
    case TForm::NoArguments:
      if (SkipToken('(')) ErrorIfNotSkipToken(')');
      return token.release();
    // RAND, RAND(), RAND(10) and RAND(RANGE 10) all parse. RANGE is a filler word that leaves no
    // trace in the tree, so the last two give the same result.
    case TForm::Rand:
      if (SkipToken('(')) {
        if (CheckTokenSymbol("RANGE")) NextToken();
        if (!CheckToken(')')) add(ParseExpression5(args));
        ErrorIfNotSkipToken(')');
      }
      return token.release();
    case TForm::Case: {
      // Argument 0 holds the conditions, argument 1 the results (one more
      // than the conditions: the ELSE result or a NULL constant).
      TExpToken* options = GetNewExpToken();
      // The list is attached to the CASE token before it is filled, so an error in a later branch
      // finds it already owned by the tree. The same holds for the results list.
      add(options);
      options->FTokenLiteral.clear();
      options->FTokenType = etFUNC;
      options->FTokenOperator = eoCASEOPTION;
      TExpToken* results = GetNewExpToken();
      add(results);
      results->FTokenLiteral.clear();
      results->FTokenType = etFUNC;
      results->FTokenOperator = eoCASERESULT;
      // Set only for the form with an operand. CASE A WHEN 1 THEN 'x' WHEN 2 THEN 'y' END yields
      // the conditions A = 1 and A = 2 and the results 'x', 'y' and NULL, so both forms of CASE
      // end up as the same kind of tree.
      TParsedTree operand(*this);
      if (!CheckTokenSymbol("WHEN")) operand.reset(ParseExpression1(args));
      // At least one WHEN is required; without this check the loop below could run zero times and
      // leave an empty condition list.
      if (!CheckTokenSymbol("WHEN")) ExpectedExpressionError("WHEN", false);
      while (CheckTokenSymbol("WHEN")) {
        NextToken();
        if (operand) {
          MarkSaveToken();
          TExpToken* equal = GetNewExpToken();
          // Attached while still incomplete, so that the right side parsed below is added to a
          // token the tree already owns.
          AddParsedArgument(options, equal);
          equal->FTokenLiteral = "=";
          equal->FTokenType = etBINARY;
          equal->FTokenOperator = eoEQ;
          equal->FDataType = dtBoolean;
          // Each comparison gets its own copy because a token has one parent and stores its result
          // in itself. The parsed operand serves as the template and does not become part of the
          // result.
          equal->FLeftExpToken = CopyExpTokens(operand.get());
          equal->FRightExpToken = ParseExpression1(args);
        } else {
          AddParsedArgument(options, ParseExpression1(args));
        }
        // CASE takes its keywords literally; unlike IF, it does not accept a comma in place of
        // THEN or ELSE.
        if (!CheckTokenSymbol("THEN")) ExpectedExpressionError("THEN", false);
        NextToken();
        AddParsedArgument(results, ParseExpression1(args));
      }
      if (CheckTokenSymbol("ELSE")) {
        NextToken();
        AddParsedArgument(results, ParseExpression1(args));
      } else {
        // Adding an explicit NULL keeps the rule that there is one more result than conditions, so
        // the last result can be taken when no condition holds, with or without an ELSE.
        TExpToken* null = GetNewExpToken();
        AddParsedArgument(results, null);
        null->FTokenLiteral = "NULL";
        null->FTokenType = etCONST;
        null->FIsNull = true;
      }
      if (!CheckTokenSymbol("END")) ExpectedExpressionError("END", false);
      NextToken();
      return token.release();
    }
    default:
      break;
  }

  // Every other form is a parenthesised argument list.
  ErrorIfNotSkipToken('(');
  // The cases add arguments in a fixed order, which is the layout known to EvaluateFunction for
  // the operator. Most read additive expressions (L5), which end before words such as IN or FROM,
  // leaving those words to be read as separators.
  switch (syntax->Form) {
    case TForm::Unary:
      add(ParseExpression5(args));
      break;
    case TForm::Count:
      // Starts from ParseOptions and not from args, because args has just lost the permission that
      // COUNT(*) needs.
      add(ParseExpression5(ParseOptions + pmAllowAllFields));
      break;
    case TForm::List:
      add(ParseExpression5(args));
      // The separator of LIST is optional; when it is absent the token has one argument.
      if (SkipToken(',')) add(ParseExpression5(args));
      break;
    case TForm::TwoSep:
      add(ParseExpression5(args));
      // For POS('a' IN Name) the row supplies IN as the word, and POS('a', Name) gives the same
      // two arguments.
      requireSeparator(syntax->Separator, syntax->SeparatorError);
      add(ParseExpression5(args));
      break;
    case TForm::TwoComma:
      add(ParseExpression5(args));
      ErrorIfNotSkipToken(',');
      add(ParseExpression5(args));
      break;
    case TForm::Search:
      add(ParseExpression5(args));
      requireSeparator(syntax->Separator, syntax->SeparatorError);
      // The field side is a single primary, so a sum or a concatenation is not accepted there
      // without parentheses.
      add(ParseExpression8(args));
      break;
    case TForm::OptionalTo:
      add(ParseExpression5(args));
      // ROUND(x), ROUND(x TO 2) and ROUND(x, 2) are all valid. The digits are one primary, which
      // has no sign of its own, so a negative count has to be written in parentheses.
      if (skipSeparator("TO")) add(ParseExpression8(args));
      break;
    case TForm::Substring:
      add(ParseExpression5(args));
      requireSeparator("FROM", kFromError);
      add(ParseExpression5(args));
      // SUBSTRING(s FROM 2 FOR 3) gives the arguments s, 2 and 3; without the FOR part there are
      // only two.
      if (skipSeparator("FOR")) add(ParseExpression5(args));
      break;
    case TForm::Replace:
      add(ParseExpression5(args));
      requireSeparator("WITH", kWithError);
      add(ParseExpression5(args));
      // The arguments are stored in written order, so for REPLACE(a WITH b IN c) the text to work
      // on is argument 2.
      requireSeparator("IN", kInError);
      add(ParseExpression5(args));
      break;
    case TForm::Cast:
      add(ParseExpression1(args));
      requireSeparator("AS", "AS or ,");
      // The target type goes into the CAST token itself. The value is argument 0, and a size
      // follows it: CAST(x AS VARCHAR(20)) has 20 as argument 1. The type's own closing
      // parenthesis is consumed there and the one of CAST at the end of this method.
      ParseDataTypeExpression(token.get(), args, false);
      break;
    case TForm::Trim:
      // One of the three words is mandatory and replaces the operator from the table. The
      // character to trim then becomes argument 0 and the text argument 1.
      if (CheckTokenSymbol("LEADING"))
        token->FTokenOperator = eoTRIMLEADING;
      else if (CheckTokenSymbol("TRAILING"))
        token->FTokenOperator = eoTRIMTRAILING;
      else if (CheckTokenSymbol("BOTH"))
        token->FTokenOperator = eoTRIMBOTH;
      else
        ExpectedExpressionError("LEADING, TRAILING, or BOTH", false);
      NextToken();
      add(ParseExpression8(args));
      requireSeparator("FROM", kFromError);
      add(ParseExpression5(args));
      break;
    // Builds the argument layout of TRIM, with a blank as argument 0 and the text as argument 1.
    // LTRIM(s) therefore gives the same operator and arguments as TRIM(LEADING ' ' FROM s).
    case TForm::TrimBlank: {
      TExpToken* blank = GetNewExpToken();
      add(blank);
      blank->FTokenLiteral = " ";
      blank->FTokenType = etCONST;
      // The null flag needs no attention here because the text is not empty.
      SetStringValue(blank, " ");
      add(ParseExpression5(args));
      break;
    }
    // The part is a keyword and not an argument: EXTRACT(MONTH FROM d) becomes the month operator
    // with d as its single argument.
    case TForm::Extract: {
      const TExtractPart* part = nullptr;
      for (const auto& p : kExtractParts)
        if (CheckTokenSymbol(p.Name)) part = &p;
      if (part == nullptr)
        ExpectedExpressionError(
            "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND",
            false);
      token->FTokenOperator = part->Operator;
      NextToken();
      requireSeparator("FROM", kFromError);
      add(ParseExpression5(args));
      break;
    }
    case TForm::If: {
      // IF additionally admits the extended predicates in its operands, while IFNULL parses with
      // the options it was given. Both take three arguments in the order condition or tested
      // value, THEN result, ELSE result.
      const TParseOptions ifArgs =
          syntax->Operator == eoIF ? args + pmAllowExtPredicates : args;
      add(ParseExpression1(ifArgs));
      requireSeparator("THEN", "THEN or ,");
      add(ParseExpression1(ifArgs));
      requireSeparator("ELSE", "ELSE or ,");
      add(ParseExpression1(ifArgs));
      break;
    }
    case TForm::NullIf:
      add(ParseExpression1(args));
      // This form has no separator word, so the comma is the only choice.
      if (!SkipToken(',')) ExpectedExpressionError(",", false);
      add(ParseExpression1(args));
      break;
    case TForm::Coalesce:
      // One argument is enough; further ones are read for as long as a comma follows.
      add(ParseExpression1(args));
      while (SkipToken(',')) add(ParseExpression1(args));
      break;
    case TForm::Table:
      // The table is read as an ordinary primary, so what arrives may be a string constant or a
      // field token.
      add(ParseExpression8(args));
      break;
    default:
      break;
  }
  // Closes the list for all forms of the second switch; any surplus argument is reported here as a
  // missing parenthesis.
  ErrorIfNotSkipToken(')');
  return token.release();
}

// Reads an SQL type name with its optional or required size and stores the result in FieldToken:
// the type and sub type directly, the sizes as arguments 1 and 2. Argument 0 is not touched, as
// CAST keeps its value there. The size expressions are only parsed; their values are not examined
// or turned into a data size here.
bool TExpressionParser::ParseDataTypeExpression(TExpToken* FieldToken, TParseOptions ParseOptions,
                                                bool IgnoreMissing) {
  const TDataTypeName* type = nullptr;
  for (const auto& t : kDataTypeNames) {
    if (CheckTokenSymbol(t.Name)) {
      type = &t;
      break;
    }
  }
  if (type == nullptr) {
    // With IgnoreMissing, an unknown word returns false before anything was consumed or changed,
    // so the caller can go on with the same token.
    if (IgnoreMissing) return false;
    ExpectedExpressionError("SQL data type", false);
  }
  const TParseOptions args = ParseOptions - pmAllowAllFields;
  FieldToken->FDataType = type->DataType;
  // Types without a sub type of their own leave the token's present one in place; VARCHAR, by
  // contrast, resets it to stNone.
  if (type->SubType != kKeepSubType) FieldToken->FSubType = static_cast<std::uint8_t>(type->SubType);
  NextToken();
  // INTEGER IDENTITY ends up with the same type and sub type as AUTOINC. The word is tested only
  // after INTEGER and INT; after another type it stays unread for the caller.
  if (type->Identity && CheckTokenSymbol("IDENTITY")) {
    FieldToken->FSubType = stAutoInc;
    NextToken();
  }
  switch (type->Size) {
    case TSizeForm::None:
      break;
    // VARCHAR without a size is an error. The size is one primary, normally an integer literal.
    case TSizeForm::Required:
      ErrorIfNotSkipToken('(');
      FieldToken->SetArgumentExpToken(1, ParseExpression8(args));
      ErrorIfNotSkipToken(')');
      break;
    // DECIMAL alone is accepted, as is DECIMAL(10,2), which stores 10 as argument 1 and 2 as
    // argument 2. Once the parenthesis is open both numbers are required.
    case TSizeForm::PrecisionScale:
      if (SkipToken('(')) {
        FieldToken->SetArgumentExpToken(1, ParseExpression8(args));
        ErrorIfNotSkipToken(',');
        FieldToken->SetArgumentExpToken(2, ParseExpression8(args));
        ErrorIfNotSkipToken(')');
      }
      break;
  }
  return true;
}

}  // namespace tarvel
