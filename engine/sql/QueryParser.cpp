// The statement dispatcher, the error conventions shared by every statement
// parser, the SELECT grammar with its sub-queries and set operations, and
// the clause parsers INSERT, UPDATE, DELETE and the table statements reuse.

#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "platform/os/NumberText.h"
#include "engine/base/TextRoutines.h"
#include "engine/expr/ExpText.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/ParsedTree.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// Parse permissions of each context.
const TParseOptions kSelectColumnOptions{pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                                         pmAllowTableQualifier};
// Serves the result name written after a SELECT column, with or without AS. Parameters,
// sub-selects and aggregates are left out, so such a name cannot be a computed value;
// CheckFieldTokenType then refuses whatever is not a plain column token.
const TParseOptions kCorrelationOptions{pmAllowTableQualifier};
// Without pmAllowSubSelects a join condition cannot hold IN (SELECT ...); the parser stops at the
// inner SELECT. Parameters are permitted here, as they are in WHERE.
const TParseOptions kJoinOptions{pmAllowExtPredicates, pmAllowParameters, pmAllowTableQualifier};
const TParseOptions kWhereOptions{pmAllowExtPredicates, pmAllowParameters, pmAllowSubSelects,
                                  pmAllowTableQualifier};
// Aggregates are permitted here and not in WHERE. Parameters and sub-selects are not, so HAVING
// SUM(a) > ? is refused at the question mark.
const TParseOptions kHavingOptions{pmAllowAggregates, pmAllowExtPredicates,
                                   pmAllowTableQualifier};
// Used for the items of GROUP BY and ORDER BY. ParseExpression8 reads just one item, so in ORDER
// BY a + 1 the item is a, and the + is left over for the end-of-statement check to refuse.
const TParseOptions kItemOptions{pmAllowTableQualifier};

// The integer value of a verified integer constant token.
std::int64_t IntegerConstantValue(const TExpToken* Token) {
  // A constant without a value counts as 0, which the GROUP BY and ORDER BY parsers store as field
  // number 0, the same as for a position that is out of range.
  if (Token->FValue == nullptr) return 0;
  // FValue is a raw byte buffer, so the data type decides how many bytes are copied. The default
  // branch reads four bytes; callers run CheckIntegerTypes first so that no other kind of value
  // reaches it.
  switch (Token->FDataType) {
    case dtSmallInt: {
      std::int16_t v;
      std::memcpy(&v, Token->FValue, 2);
      return v;
    }
    // Read as unsigned: 40000 stays 40000 here, where a signed 16-bit read would give -25536 and
    // the position would be dropped as negative.
    case dtWord: {
      std::uint16_t v;
      std::memcpy(&v, Token->FValue, 2);
      return v;
    }
    case dtLargeInt: {
      std::int64_t v;
      std::memcpy(&v, Token->FValue, 8);
      return v;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, Token->FValue, 4);
      return v;
    }
  }
}

// Keeps the parser's object context on a nested query while it is parsed.
class TObjectContextGuard {
 public:
  // The old context is saved in the initializer list, before the body overwrites it. Guards can
  // therefore nest, one for each query being parsed inside another.
  TObjectContextGuard(TExpressionParser& Parser, TExpObject* Context)
      : FParser(Parser), FSaved(Parser.FObjectContext) {
    FParser.FObjectContext = Context;
  }
  // Restoring in the destructor also covers a parse error thrown out of the nested query, so the
  // parser is not left pointing at that query.
  ~TObjectContextGuard() { FParser.FObjectContext = FSaved; }
  TObjectContextGuard(const TObjectContextGuard&) = delete;
  TObjectContextGuard& operator=(const TObjectContextGuard&) = delete;

 private:
  TExpressionParser& FParser;
  TExpObject* FSaved;
};

}  // namespace

// ---- helpers ------------------------------------------------------------------------------

TExpressionParser& TDataQuery::Parser() const { return *FQueryStatement->ExpressionParser(); }
TExpressionVerifier& TDataQuery::Verifier() const {
  return *FQueryStatement->ExpressionVerifier();
}
// Callers go on as if this did not return: the error ends the parse by exception. At the end of
// the text the message reads "Missing ..." instead of "Expected ... but instead found ...".
void TDataQuery::Expected(const std::string& What) const {
  Parser().ExpectedExpressionError(What, false);
}
void TDataQuery::Invalid() const { Parser().InvalidExpressionError(false); }
bool TDataQuery::IsSymbol(const char* Word) const { return Parser().CheckTokenSymbol(Word); }
bool TDataQuery::IsAnySymbol(std::initializer_list<const char*> Words) const {
  for (const char* w : Words)
    if (Parser().CheckTokenSymbol(w)) return true;
  return false;
}
void TDataQuery::Next() const { Parser().NextToken(); }

// Reads an integer and steps past it. A token of another kind gives "Expected Integer"; an integer
// that does not fit 32 bits, exceeds MaxValue, or is 0 where NonZero is set gives "Invalid
// expression". Both are raised before Next, so the position reported is that of the offending
// token. TOP 99999999999, for example, fails in TryStrToInt.
std::int32_t TDataQuery::ParseInteger(std::int64_t MaxValue, bool NonZero) {
  auto& p = Parser();
  if (p.Token() != tkInteger) Expected("Integer");
  std::int32_t value = 0;
  if (!TryStrToInt(p.TokenLiteralString(), value) || value > MaxValue || (NonZero && value == 0))
    Invalid();
  Next();
  return value;
}

// Sets the phrase that closes later error messages, for example "create table" becomes "CREATE
// TABLE SQL statement". Parser and verifier each hold a copy, because either may raise the error
// and both must name the statement the same way.
void TDataQuery::SetContext(const std::string& Keywords) const {
  // Written over the parser's text: its memory serves statement after
  // statement (TQueryStatement keeps the parser), as does the verifier's.
  std::string& context = Parser().FErrorContext;
  context.assign(Keywords);
  for (char& c : context) c = ExpUpperChar(c);
  context += " SQL statement";
  Verifier().FErrorContext = context;
}

// ---- dispatcher ---------------------------------------------------------------------------

void TDataQuery::ParseQuery(TDataQueryServices* CallingQuery) {
  // The cast gives null for a null caller and for a caller that is not a TDataQuery; the statement
  // is then parsed as one without a parent.
  ParseQuery(dynamic_cast<TDataQuery*>(CallingQuery));
}

// Reads one statement, starting with its first word as the current token. The leading keywords
// pick FQueryType, the clause parser for that type reads the rest, and the statement's text is
// kept at the end. Sub-queries and merge queries come through here recursively on the same shared
// parser, which is why the statement mark is saved on entry.
void TDataQuery::ParseQuery(TDataQuery* CallingQuery) {
  // An open query is left untouched: neither its parent nor the parser's position changes.
  if (FIsOpen) return;
  FParentQuery = CallingQuery;
  auto& p = Parser();
  // The enclosing statement's mark, restored when this statement is read.
  const std::int32_t enclosingMark = p.StatementMark();
  FSemicolonEnd = false;

  if (p.CheckToken('(')) {
    Next();
    // Marked after the parenthesis is skipped, so the statement's text and its error context begin
    // at SELECT and not at "(".
    p.MarkStatement();
    p.MarkExpression();
    // Tells ParseSelect to demand the closing parenthesis once the query's own clauses are read.
    FUsingParentheses = true;
    if (!IsSymbol("SELECT")) Expected("SELECT");
    FQueryType = qtSelect;
  } else {
    p.MarkStatement();
    p.MarkExpression();
    struct TSingleWord {
      const char* Word;
      TQueryType Kind;
    };
    static constexpr TSingleWord kSingle[] = {
        {"SELECT", qtSelect}, {"INSERT", qtInsert},     {"UPDATE", qtUpdate},
        {"DELETE", qtDelete}, {"ROLLBACK", qtRollback}, {"COMMIT", qtCommit},
    };
    // Words that must be followed by TABLE. Once such a word matches, the parser has moved on and
    // cannot go back, so a different second word is an error at once and no other statement kind
    // is tried.
    static constexpr TSingleWord kTableWord[] = {
        {"ALTER", qtAlterTable},     {"EMPTY", qtEmptyTable},   {"OPTIMIZE", qtOptimizeTable},
        {"EXPORT", qtExportTable},   {"IMPORT", qtImportTable}, {"VERIFY", qtVerifyTable},
        {"REPAIR", qtRepairTable},   {"UPGRADE", qtUpgradeTable}, {"RENAME", qtRenameTable},
    };
    FQueryType = qtNone;
    for (const auto& w : kSingle) {
      if (IsSymbol(w.Word)) {
        FQueryType = w.Kind;
        break;
      }
    }
    if (FQueryType == qtNone) {
      for (const auto& w : kTableWord) {
        if (IsSymbol(w.Word)) {
          Next();
          if (!IsSymbol("TABLE")) Expected("TABLE");
          FQueryType = w.Kind;
          break;
        }
      }
    }
    if (FQueryType == qtNone) {
      if (IsSymbol("CREATE")) {
        Next();
        if (IsSymbol("TABLE")) {
          FQueryType = qtCreateTable;
        } else if (IsSymbol("INDEX")) {
          FQueryType = qtCreateIndex;
        } else if (IsSymbol("UNIQUE")) {
          // Only UNIQUE or NOCASE is consumed here; the INDEX after it is left to
          // ParseCreateIndex. That is why "create unique i ON t (a)" complains about a missing
          // INDEX with the context "CREATE UNIQUE SQL statement".
          FQueryType = qtCreateIndex;
          FUniqueIndex = true;
        } else if (IsSymbol("NOCASE")) {
          FQueryType = qtCreateIndex;
          FNoCaseIndex = true;
        } else {
          Expected("TABLE, INDEX, UNIQUE, or NOCASE");
        }
      } else if (IsSymbol("DROP")) {
        Next();
        if (IsSymbol("TABLE"))
          FQueryType = qtDropTable;
        else if (IsSymbol("INDEX"))
          FQueryType = qtDropIndex;
        else
          Expected("TABLE or INDEX");
      } else if (IsSymbol("START")) {
        Next();
        if (!IsSymbol("TRANSACTION")) Expected("TRANSACTION");
        FQueryType = qtStartTransaction;
      } else {
        Expected(
            "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, "
            "EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT");
      }
    }
    // A merge query is a SELECT like the query it follows.
    if (FMergeType != mtNone && FQueryType != qtSelect) Expected("SELECT");
  }
  FStatementStart = p.StatementMark();
  // Stepping past the last keyword completes the marked text, for example CREATE TABLE, which then
  // becomes the error context. Errors raised earlier still carry the context that was set before,
  // so UNION INSERT is reported "in SELECT SQL statement".
  Next();
  SetContext(p.ExpressionAsString());

  // The default branch takes the types without a case of their own: EMPTY, OPTIMIZE, VERIFY,
  // REPAIR, UPGRADE, RENAME and DROP TABLE. A new statement type without a case would land there
  // as well.
  switch (FQueryType) {
    case qtSelect: ParseSelect(); break;
    case qtInsert: ParseInsert(); break;
    case qtUpdate: ParseUpdate(); break;
    case qtDelete: ParseDelete(); break;
    case qtCreateTable: ParseCreateTable(); break;
    case qtAlterTable: ParseAlterTable(); break;
    case qtExportTable:
    case qtImportTable: ParseExportImportTable(); break;
    case qtCreateIndex: ParseCreateIndex(); break;
    case qtDropIndex: ParseDropIndex(); break;
    case qtStartTransaction: ParseStartTransaction(); break;
    case qtRollback: ParseRollback(); break;
    case qtCommit: ParseCommit(); break;
    default: ParseTableStatement(); break;
  }
  // ParseEndOfStatement leaves a ";" as the current token, so the text has to be taken through
  // that token to include it. Otherwise the text ends where the parser now stands.
  FStatementText = FSemicolonEnd ? p.StatementThroughToken() : p.StatementAsString();
  // This must follow the line above, which measures from this statement's own mark. With the old
  // mark back, an enclosing statement again collects its text from its own beginning.
  p.SetStatementMark(enclosingMark);
}

void TDataQuery::ParseEndOfStatement() {
  auto& p = Parser();
  // The ";" ends the text as far as the statement is concerned: nothing
  // after it is read, not even its next token.
  if (p.CheckToken(';')) {
    FSemicolonEnd = true;
    return;
  }
  if (p.Token() == tkEndOfText) return;
  Expected("end of statement");
}

// Accepts a name or two names joined by a backslash, and returns both parts with the backslash as
// one string. The name is copied before Next, since TokenAsString reads the current token.
std::string TDataQuery::ParseTableName() {
  auto& p = Parser();
  if (!p.TokenIsSymbol()) Expected("table name");
  std::string name = p.TokenAsString();
  Next();
  if (p.CheckToken('\\')) {
    Next();
    if (!p.TokenIsSymbol()) Expected("table name");
    name += "\\" + p.TokenAsString();
    Next();
  }
  return name;
}

// Counts the parentheses opened before a table name. ParseFromList adds them up and ParseJoins
// takes them off again as it meets the closing ones.
std::int32_t TDataQuery::SkipOpenParentheses() {
  std::int32_t count = 0;
  while (Parser().SkipToken('(')) ++count;
  return count;
}

// Call this before reading the table's name: the line and column stored are those of the current
// token, and CheckDuplicateAlias reports them later. Output order counts from 1. The reference
// returned stays good while the vector grows, because the vector holds pointers and the table
// itself does not move.
TSourceTable& TDataQuery::AddSourceTable() {
  auto table = std::make_unique<TSourceTable>(this);
  table->FOutputOrder = static_cast<std::uint16_t>(FSourceTables.size() + 1);
  table->FLine = Parser().CurLine();
  table->FColumn = Parser().CurColumn();
  FSourceTables.push_back(std::move(table));
  return *FSourceTables.back();
}

// Keywords are symbols to the parser as well, so StopWords lists those that may follow the table
// here; without them FROM a WHERE ... would give the table the name WHERE. After AS the list is
// not consulted and any symbol is taken.
void TDataQuery::ParseCorrelationName(TSourceTable& Table,
                                      std::initializer_list<const char*> StopWords) {
  auto& p = Parser();
  if (IsSymbol("AS")) {
    Next();
    if (!p.TokenIsSymbol()) Expected("table correlation name");
    Table.SetAliasName(p.TokenAsString());
    Next();
  } else if (p.TokenIsSymbol() && !IsAnySymbol(StopWords)) {
    Table.SetAliasName(p.TokenAsString());
    Next();
  }
  if (IsSymbol("EXCLUSIVE")) {
    Table.FExclusive = true;
    Next();
  }
}

// Compares without regard to case. The error is placed at the earlier of the two tables: FROM a x,
// b x is reported at column 15, where a stands, not at b.
void TDataQuery::CheckDuplicateAlias(const TSourceTable& Table) const {
  for (const auto& other : FSourceTables) {
    if (other.get() == &Table) continue;
    if (CompareTextInsensitive(other->AliasName(), Table.AliasName()) == 0)
      Verifier().GeneralError(other->FLine, other->FColumn,
                              "Duplicate table or table correlation name " + Table.AliasName());
  }
}

// ---- SELECT -----------------------------------------------------------------------------------

void TDataQuery::ParseSelect() {
  // The order of the calls below is the grammar: each optional clause parser returns without
  // reading when its keyword is not current, so a clause written out of order is left over and
  // refused later.
  auto& p = Parser();
  // The two @ signs arrive as separate tokens. SELECT @@IDENTITY is a whole statement by itself,
  // so it returns before a FROM is demanded.
  if (p.CheckToken('@')) {
    Next();
    if (!p.CheckToken('@')) Expected("@");
    Next();
    if (!IsSymbol("IDENTITY")) Expected("IDENTITY");
    Next();
    FIdentityOnly = true;
    ParseEndOfStatement();
    return;
  }
  if (IsSymbol("ALL")) Next();
  if (IsSymbol("DISTINCT")) {
    FDistinctResult = true;
    Next();
  }
  do {
    // Counted as the list is read: a list far past the limit is refused at
    // its first column too many, not after all of it is parsed.
    if (FResultFields.size() >= static_cast<std::size_t>(kMaxQueryFieldDefinitions))
      p.LimitError("Maximum number of columns (1024) exceeded");
    FResultFields.push_back(std::make_unique<TResultField>(this));
    ParseSelectColumn(*FResultFields.back());
  } while (p.SkipToken(','));
  // The calculation type is tested too, because a lone aggregate over a field named * also leaves
  // FFieldName as * and must not count as selecting the columns themselves.
  FSelectAllColumns = FResultFields.size() == 1 && FResultFields[0]->FFieldName == "*" &&
                      FResultFields[0]->FCalculationType == rcNone;
  ParseSelectInto();
  if (!IsSymbol("FROM")) Expected("FROM");
  Next();
  // For INSERT ... SELECT, COMMIT joins the stop words, because a COMMIT clause there belongs to
  // the INSERT and must not become a table's correlation name.
  ParseFromList(FSubSelectType == stInsertSelect);
  ParseWhere();
  ParseGroupBy();
  ParseHaving();
  // An ORDER BY after the last merged query orders the combined result, so a merge query leaves it
  // for the first query to read. TOP is read by the merge query itself: in A UNION B TOP 5 it
  // limits B, while in A UNION B ORDER BY 1 TOP 5 it belongs to the whole.
  if (FMergeType == mtNone) ParseOrderBy();
  ParseTop();
  ParseLocale();
  ParseEncryption();
  ParseNoJoinOptimize();
  ParseJoinOptimizeCosts();
  // Closed before the merge queries are looked for, so that (SELECT ...) UNION (SELECT ...) can be
  // read.
  if (FUsingParentheses) p.ErrorIfNotSkipToken(')');
  if (FMergeType != mtNone) return;
  // A written ORDER BY ends the query, and a UNION after it is refused as "Expected end of
  // statement". The automatic order of a sub-select does not count as written, so merging stays
  // possible.
  if (!FOrderedResult || FAutoOrderedResult) {
    ParseMergeQueries();
    if (!FMergeQueries.empty()) {
      ParseOrderBy();
      ParseTop();
      ParseLocale();
      ParseEncryption();
      ParseNoJoinOptimize();
      ParseJoinOptimizeCosts();
    }
  }
  // A nested SELECT is followed by the rest of its enclosing statement, so just the outermost one
  // checks for the end. Merge queries have already returned above.
  if (FSubSelectType == stNotSubSelect) ParseEndOfStatement();
}

void TDataQuery::ParseSelectColumn(TResultField& Field) {
  auto& p = Parser();
  p.MarkExpression();
  Field.FExpressionTokens = p.ParseExpression1(kSelectColumnOptions);
  // Taken before the result name is read, so the column's literal text does not include AS and the
  // name.
  const std::string text = p.ExpressionAsString();
  bool correlation = false;
  if (IsSymbol("AS")) {
    Next();
    Field.FResultExpressionTokens = p.ParseExpression8(kCorrelationOptions);
    correlation = true;
  } else if (p.TokenIsSymbol() && !IsAnySymbol({"INTO", "FROM"})) {
    // Any symbol except INTO and FROM counts as the result name. A misspelt FROM is therefore
    // taken as a name: SELECT a FRM t complains about t, not about FRM.
    Field.FResultExpressionTokens = p.ParseExpression8(kCorrelationOptions);
    correlation = true;
  }

  TExpToken* e = Field.FExpressionTokens;
  // True when the whole column is one aggregate call, such as SUM(a). SUM(a) + 1 is false here and
  // takes the branch that moves its aggregates into hidden columns.
  const bool singleAggregate = e->FTokenType == etFUNC && IsAggregateOperator(e->FTokenOperator);
  if (e->FTokenType == etFIELD) {
    Field.FIsExpression = false;
    Field.FExpressionLiteral = text;
    Field.FAliasName = e->FSourceAlias;
    Field.SetFieldName(e->FFieldName);
  } else if (!singleAggregate && ExpTokensContainAggregates(e)) {
    ExtractAggregates(e);
    Field.FIsExpression = true;
    Field.FIsAggregateExpression = true;
    Field.FExpressionLiteral = text;
    FHasExpressions = true;
    FHasAggregateCalcs = true;
  } else if (singleAggregate) {
    SetAggregateCalculation(Field, e, text);
  } else {
    Field.FIsExpression = true;
    Field.FExpressionLiteral = text;
    FHasExpressions = true;
  }
  // Done last because SetAggregateCalculation may clear FResultName; set earlier, the name written
  // for SUM(a) AS total would be lost.
  if (correlation) {
    Verifier().CheckFieldTokenType(Field.FResultExpressionTokens);
    Field.FResultName = Field.FResultExpressionTokens->FFieldName;
    Field.FAutoResultName = false;
  }
}

void TDataQuery::SetAggregateCalculation(TResultField& Field, TExpToken* Call,
                                         const std::string& Text) {
  TExpToken* argument = Call->GetArgumentExpToken(0);
  // Reported at the outer call: SELECT SUM(MAX(a)) gives column 8, where SUM starts.
  if (argument != nullptr && ExpTokensContainAggregates(argument))
    Verifier().GeneralError(Call->FLine, Call->FColumn, "Invalid nesting of aggregate functions");
  switch (Call->FTokenOperator) {
    case eoSUM: Field.FCalculationType = rcSum; break;
    case eoRUNSUM:
      Field.FCalculationType = rcRunSum;
      FHasRunSums = true;
      break;
    case eoCOUNT: Field.FCalculationType = rcCount; break;
    case eoMIN: Field.FCalculationType = rcMin; break;
    case eoMAX: Field.FCalculationType = rcMax; break;
    case eoAVG:
      Field.FCalculationType = rcAvg;
      FHasAvgs = true;
      break;
    case eoSTDDEV:
      Field.FCalculationType = rcStdDev;
      FHasStdDevs = true;
      break;
    case eoLIST: {
      Field.FCalculationType = rcList;
      Field.FListSeparator = ",";
      if (TExpToken* separator = Call->GetArgumentExpToken(1)) {
        // The separator is a value of its own, computed once now.
        TExpToken* value = CopyExpTokens(separator);
        // The copy belongs to this block and is freed on both paths, after normal use and before
        // an error is passed on. Evaluating a copy leaves the tokens of the call itself unchanged.
        // A null separator becomes an empty string, not the default comma, and strnlen stops at
        // the buffer's size if no terminator is found.
        try {
          Verifier().VerifyExpression(value, false, false);
          EvaluateExpTokens(value, nullptr, nullptr, nullptr, FLocaleID);
          Field.FListSeparator =
              (value->FIsNull || value->FValue == nullptr)
                  ? std::string()
                  : std::string(reinterpret_cast<const char*>(value->FValue),
                                strnlen(reinterpret_cast<const char*>(value->FValue),
                                        static_cast<std::size_t>(value->ValueBufferSize())));
        } catch (...) {
          FreeExpTokens(value);
          throw;
        }
        FreeExpTokens(value);
      }
      break;
    }
    default: break;
  }
  Field.FExpressionLiteral = Text;
  if (argument != nullptr) {
    // SUM(a) reads the column directly, so alias and field name are copied from the argument.
    // SUM(a * 2) needs its argument computed first and is marked as an expression.
    if (argument->FTokenType == etFIELD) {
      Field.FIsExpression = false;
      Field.FAliasName = argument->FSourceAlias;
      Field.SetFieldName(argument->FFieldName);
      Field.FResultName.clear();
    } else {
      Field.FIsExpression = true;
      FHasExpressions = true;
    }
  }
}

// Walks an expression that mixes aggregates with other terms and gives each aggregate call a
// hidden result column. The walk does not enter an aggregate's arguments, so a column reached here
// lies outside them, has no single value for a group, and is an error: in SUM(a) + b, that is b.
// Constants need nothing.
void TDataQuery::ExtractAggregates(TExpToken* Token) {
  if (Token == nullptr) return;
  switch (Token->FTokenType) {
    case etUNARY:
      ExtractAggregates(Token->FLeftExpToken);
      break;
    case etBINARY:
    case etCOMPARE:
      ExtractAggregates(Token->FLeftExpToken);
      ExtractAggregates(Token->FRightExpToken);
      break;
    case etEXTBINARY:
      for (TExpToken* a : Token->FArgumentExpTokens) ExtractAggregates(a);
      break;
    case etFIELD:
      Verifier().GeneralError(Token->FLine, Token->FColumn,
                              "Invalid use of non-aggregated column in expression");
    case etFUNC:
      if (IsAggregateOperator(Token->FTokenOperator)) {
        auto hidden = std::make_unique<TResultField>(this);
        hidden->FExpressionTokens = CopyExpTokens(Token);
        // The copy is given the place of the original call, since SetAggregateCalculation reports
        // a wrong nesting at the line and column of the token it receives.
        hidden->FExpressionTokens->FLine = Token->FLine;
        hidden->FExpressionTokens->FColumn = Token->FColumn;
        hidden->FIsHidden = true;
        const std::string name = ExpTokensToText(Token);
        SetAggregateCalculation(*hidden, hidden->FExpressionTokens, name);
        // Set after SetAggregateCalculation, which clears the name when the argument is a plain
        // column.
        hidden->FResultName = name;
        // Ties the call in the visible expression to the hidden column that computes it. The
        // pointer survives the move below, as only ownership changes hands. Equal calls are not
        // shared: SUM(a) + SUM(a) makes two hidden columns.
        Token->FDataSource = hidden.get();
        FHiddenResultFields.push_back(std::move(hidden));
      } else {
        for (TExpToken* a : Token->FArgumentExpTokens) ExtractAggregates(a);
      }
      break;
    default:
      break;
  }
}

void TDataQuery::ParseSelectInto() {
  if (!IsSymbol("INTO")) return;
  // Only the statement's own query may name a result table.
  if (FQueryStatement->DataQuery() != this) Invalid();
  Next();
  FWantLiveResult = false;
  FResultTableName = ParseTableName();
}

// The count of open parentheses lives outside the loop, so it carries over the commas between
// table references. Every comma marks the result as joined, just as a JOIN does.
void TDataQuery::ParseFromList(bool InsertSelect) {
  auto& p = Parser();
  std::int32_t open = 0;
  for (;;) {
    open += SkipOpenParentheses();
    TSourceTable& table = AddSourceTable();
    table.SetTableName(ParseTableName());
    // FULL ends a table reference too: taken as a correlation name it would
    // turn a FULL JOIN silently into an inner join.
    if (InsertSelect)
      ParseCorrelationName(table, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE",
                                   "ORDER", "GROUP", "HAVING", "TOP", "RANGE", "ENCRYPTED",
                                   "LOCALE", "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS", "UNION",
                                   "INTERSECT", "EXCEPT", "FULL", "COMMIT"});
    else
      ParseCorrelationName(table, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE",
                                   "ORDER", "GROUP", "HAVING", "TOP", "RANGE", "ENCRYPTED",
                                   "LOCALE", "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS", "UNION",
                                   "INTERSECT", "EXCEPT", "FULL"});
    CheckDuplicateAlias(table);
    ParseJoins(open);
    if (!p.SkipToken(',')) break;
    FJoinedResult = true;
  }
  if (open > 0) p.ExpectedTokenError(')');
}

// Reads the joins that follow one table. OpenParentheses is shared with ParseFromList and falls by
// one for each ")" found after a condition: ((a JOIN b ON ...) JOIN c ON ...) starts at 2, is 1
// after the first condition and 0 after the second.
void TDataQuery::ParseJoins(std::int32_t& OpenParentheses) {
  auto& p = Parser();
  bool joined = false;
  while (IsAnySymbol({"JOIN", "INNER", "LEFT", "RIGHT"})) {
    TJoinType joinType = jtInner;
    if (IsSymbol("INNER")) {
      Next();
    } else if (IsSymbol("LEFT") || IsSymbol("RIGHT")) {
      joinType = IsSymbol("LEFT") ? jtLeftOuter : jtRightOuter;
      Next();
      if (IsSymbol("OUTER")) Next();
    }
    if (!IsSymbol("JOIN")) Expected("JOIN");
    Next();
    joined = true;
    FJoinedResult = true;
    TSourceTable& table = AddSourceTable();
    table.SetTableName(ParseTableName());
    // ON has to follow, so just EXCLUSIVE and ON are kept from being names. In a JOIN b WHERE a.x
    // = b.x, WHERE becomes the name of b and the error appears at the a after it.
    ParseCorrelationName(table, {"EXCLUSIVE", "ON"});
    CheckDuplicateAlias(table);
    if (!IsSymbol("ON")) Expected("ON");
    Next();
    TExpToken* condition = p.ParseExpression1(kJoinOptions);
    FJoinExpressions.push_back(
        std::make_unique<TJoinExpression>(this, joinType, condition, &table));
    while (OpenParentheses > 0 && p.SkipToken(')')) --OpenParentheses;
  }
  // FULL does not start the loop above, so it is caught here, after the first table as well as
  // after a completed join.
  if (IsSymbol("FULL")) Invalid();
  if (joined && OpenParentheses > 0) p.ExpectedTokenError(')');
}

void TDataQuery::ParseWhere() {
  if (!IsSymbol("WHERE")) return;
  Next();
  FHasWhereExpression = true;
  FWhereExpressionTokens = Parser().ParseExpression1(kWhereOptions);
}

void TDataQuery::ParseGroupBy() {
  auto& p = Parser();
  if (!IsSymbol("GROUP")) return;
  Next();
  if (!IsSymbol("BY")) Expected("BY");
  Next();
  FGroupedResult = true;
  do {
    if (FGroupByFields.size() >= static_cast<std::size_t>(kMaxQueryFieldDefinitions))
      p.LimitError("Maximum number of GROUP BY columns (1024) exceeded");
    FGroupByFields.push_back(std::make_unique<TGroupByField>(this));
    TGroupByField& item = *FGroupByFields.back();
    p.MarkExpression();
    item.FExpressionTokens = p.ParseExpression8(kItemOptions);
    item.FExpressionLiteral = p.ExpressionAsString();
    TExpToken* t = item.FExpressionTokens;
    Verifier().CheckFieldConstantTokenType(t);
    if (t->FTokenType == etFIELD) {
      item.FAliasName = t->FSourceAlias;
      item.FFieldName = t->FFieldName;
    } else {
      // Checked before the value is read, because IntegerConstantValue trusts the data type to
      // tell how wide the stored value is.
      Verifier().CheckIntegerTypes(t, false);
      const std::int64_t v = IntegerConstantValue(t);
      // A position no column can have stays 0, which preparation refuses.
      item.FFieldNum = (v > 0 && v <= 65535) ? static_cast<std::uint16_t>(v) : 0;
    }
  } while (p.SkipToken(','));
}

void TDataQuery::ParseHaving() {
  if (!IsSymbol("HAVING")) return;
  Next();
  FHasHavingExpression = true;
  FHavingResult = true;
  FHavingExpressionTokens = Parser().ParseExpression1(kHavingOptions);
}

void TDataQuery::ParseOrderBy() {
  auto& p = Parser();
  if (!IsSymbol("ORDER")) {
    // ParseSelect calls this a second time after merge queries; the test of FOrderedResult keeps
    // that call from adding a second automatic item.
    if (FSubSelectType == stSubSelect && !FOrderedResult) AddAutoOrderBy();
    return;
  }
  Next();
  if (!IsSymbol("BY")) Expected("BY");
  Next();
  // A written ORDER BY replaces the automatic one of a sub-select.
  if (FAutoOrderedResult) {
    FOrderByFields.clear();
    FAutoOrderedResult = false;
  }
  FOrderedResult = true;
  do {
    if (FOrderByFields.size() >= static_cast<std::size_t>(kMaxQueryFieldDefinitions))
      p.LimitError("Maximum number of ORDER BY columns (1024) exceeded");
    FOrderByFields.push_back(std::make_unique<TOrderByField>(this));
    TOrderByField& item = *FOrderByFields.back();
    p.MarkExpression();
    item.FExpressionTokens = p.ParseExpression8(kItemOptions);
    if (IsSymbol("ASC") || IsSymbol("ASCENDING")) {
      Next();
    } else if (IsSymbol("DESC") || IsSymbol("DESCENDING")) {
      item.FDescending = true;
      Next();
    }
    // Taken after the direction word, so the literal of an item reads "a DESC", unlike a GROUP BY
    // item, which has no such word.
    item.FExpressionLiteral = p.ExpressionAsString();
    TExpToken* t = item.FExpressionTokens;
    Verifier().CheckFieldConstantTokenType(t);
    if (t->FTokenType == etFIELD) {
      item.FAliasName = t->FSourceAlias;
      item.FFieldName = t->FFieldName;
    } else {
      Verifier().CheckIntegerTypes(t, false);
      const std::int64_t v = IntegerConstantValue(t);
      item.FFieldNum = (v > 0 && v <= 65535) ? static_cast<std::uint16_t>(v) : 0;
    }
  } while (p.SkipToken(','));
  // Stands once after the whole list and applies to the ordering as a whole, not to a single item.
  if (IsSymbol("NOCASE")) {
    FOrderByCaseInsensitive = true;
    Next();
  }
}

// Builds by hand what parsing ORDER BY 1 would give: a constant integer token and field number 1.
// FAutoOrderedResult tells it apart from a written one, so merge queries stay allowed and a later
// ORDER BY can replace it.
void TDataQuery::AddAutoOrderBy() {
  FOrderedResult = true;
  FAutoOrderedResult = true;
  FOrderByCaseInsensitive = false;
  auto item = std::make_unique<TOrderByField>(this);
  item->FExpressionLiteral = "1";
  auto* one = new TExpToken();
  item->FExpressionTokens = one;
  one->FTokenType = etCONST;
  one->FTokenLiteral = "1";
  one->FSourceObject = this;
  one->FDataType = dtInteger;
  // The size is set before the copy below writes four bytes through FValue.
  one->SetDataSize(4);
  const std::int32_t value = 1;
  std::memcpy(one->FValue, &value, 4);
  item->FFieldNum = 1;
  FOrderByFields.push_back(std::move(item));
}

void TDataQuery::ParseTop() {
  if (!IsSymbol("TOP")) return;
  Next();
  FTopRows = ParseInteger();
}

void TDataQuery::ParseLocale() {
  auto& p = Parser();
  if (!IsSymbol("LOCALE")) return;
  Next();
  TDataEngine& engine = GetDataEngine();
  if (IsSymbol("CODE")) {
    Next();
    std::int32_t id = 0;
    // The tests run from left to right, so the engine is asked about the code only after the text
    // has become a number.
    if (p.Token() != tkInteger || !TryStrToInt(p.TokenLiteralString(), id) ||
        !engine.IsValidLocale(id))
      Expected("locale code");
    FLocaleID = id;
  } else {
    if (!p.TokenIsSymbol() || !engine.IsValidLocaleConstant(p.TokenAsString()))
      Expected("locale constant");
    FLocaleID = engine.ConvertLocaleConstantToID(p.TokenAsString());
  }
  Next();
  FLocaleIDSet = true;
}

void TDataQuery::ParseEncryption() {
  auto& p = Parser();
  if (!IsSymbol("ENCRYPTED")) return;
  Next();
  if (!IsSymbol("WITH")) Expected("WITH");
  Next();
  if (!p.TokenIsString()) Expected("String");
  FEncryptionPassword = p.TokenAsString();
  // An empty string leaves FEncrypted false, while FEncryptedSet still records that the clause was
  // written.
  FEncrypted = !FEncryptionPassword.empty();
  FEncryptedSet = true;
  // The password's place in the text, so that no plan ever shows it.
  FQueryStatement->AddSecretToken();
  // Kept after AddSecretToken, which has to see the password as the current token.
  Next();
}

void TDataQuery::ParseNoJoinOptimize() {
  if (!IsSymbol("NOJOINOPTIMIZE")) return;
  Next();
  FNoJoinOptimizations = true;
}

void TDataQuery::ParseJoinOptimizeCosts() {
  if (!IsSymbol("JOINOPTIMIZECOSTS")) return;
  Next();
  FJoinOptimizeCosts = true;
}

// Reads the chain flat: a merge query does not look for merges of its own, so in A UNION B EXCEPT
// C this loop picks up EXCEPT once B is read, and both B and C become merge queries of A.
void TDataQuery::ParseMergeQueries() {
  while (IsAnySymbol({"UNION", "INTERSECT", "EXCEPT"})) {
    // Counted as they are read, as the column lists are.
    if (FMergeQueries.size() >= static_cast<std::size_t>(kMaxMergeQueries))
      Parser().LimitError("Maximum number of UNION, INTERSECT or EXCEPT queries (" +
                          std::to_string(kMaxMergeQueries) + ") exceeded");
    TMergeType type = IsSymbol("UNION") ? mtUnion : IsSymbol("INTERSECT") ? mtIntersect : mtExcept;
    Next();
    if (IsSymbol("ALL")) {
      // Relies on the order of TMergeType: the ALL form of each merge must come directly after its
      // plain form. DISTINCT changes nothing, as the plain form is the default.
      type = static_cast<TMergeType>(type + 1);
      Next();
    } else if (IsSymbol("DISTINCT")) {
      Next();
    }
    auto query = std::make_unique<TDataQuery>(FQueryStatement);
    query->FWantLiveResult = true;
    query->FMergeType = type;
    TDataQuery* merge = query.get();
    // Handed over before it is parsed, so the query already has its owner if parsing throws. From
    // here on only the raw pointer may be used, as the unique pointer has been moved from.
    AddMergeQuery(std::move(query));
    TObjectContextGuard context(Parser(), merge);
    merge->ParseQuery(this);
  }
}

// Sub-selects of INSERT ... SELECT (the expression parser makes those of IN).
TDataQuery& TDataQuery::ParseSubQuery(TSubSelectType SubSelectType) {
  // FSubSelectType must be set before ParseQuery runs: ParseSelect reads it to choose the stop
  // words of the FROM list and to leave the end of the statement to the caller. The query belongs
  // to this one, so the reference returned is valid as long as this query keeps it.
  auto query = std::make_unique<TDataQuery>(FQueryStatement);
  query->FWantLiveResult = true;
  query->FSubSelectType = SubSelectType;
  TDataQuery* sub = query.get();
  AddSubQuery(std::move(query));
  TObjectContextGuard context(Parser(), sub);
  sub->ParseQuery(this);
  return *sub;
}

}  // namespace tarvel
