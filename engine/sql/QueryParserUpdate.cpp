// The parsers of INSERT, UPDATE and DELETE.

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// Turns the token stream of a data-changing statement into the query's model: source tables,
// target fields, new values, an optional sub-query and the commit options. The three statement
// methods share one parser and consume tokens strictly from left to right, so the order of their
// calls is the grammar itself. Targets and values go into two parallel lists, which UPDATE fills
// pair by pair. INSERT may leave a single * field beside several values, so list lengths need not
// match there.
const TParseOptions kUpdateFieldOptions{pmAllowTableQualifier};
const TParseOptions kInsertValueOptions{pmAllowExtPredicates, pmAllowParameters};
const TParseOptions kUpdateValueOptions{pmAllowExtPredicates, pmAllowParameters,
                                        pmAllowTableQualifier};

}  // namespace

// Fills the field from the parsed token: t.b gives alias t, name b and literal t.b. The token's
// type is checked before its parts are copied, because those parts mean a column only on a field
// token.
void TDataQuery::ParseUpdateField(TUpdateField& Field) {
  auto& p = Parser();
  // The mark has to come before the parse, as ExpressionAsString later returns the source text
  // read since then.
  p.MarkExpression();
  Field.FExpressionTokens = p.ParseExpression8(kUpdateFieldOptions);
  Verifier().CheckFieldTokenType(Field.FExpressionTokens);
  Field.FExpressionLiteral = p.ExpressionAsString();
  Field.FAliasName = Field.FExpressionTokens->FSourceAlias;
  Field.FFieldName = Field.FExpressionTokens->FFieldName;
}

// Options come from the caller because the statements differ: an UPDATE value may name a table, as
// in b = t.c + ?, while INSERT values are parsed without that option.
void TDataQuery::ParseUpdateValue(TUpdateValue& Value, TParseOptions Options) {
  auto& p = Parser();
  p.MarkExpression();
  Value.FExpressionTokens = p.ParseExpression1(Options);
  Value.FExpressionLiteral = p.ExpressionAsString();
}

// Leaves the token untouched when the clause is absent, so callers can call it unconditionally.
// COMMIT INTERVAL 100 FLUSH sets the interval to 100 and both flags; COMMIT FLUSH sets the flush
// flag alone; a bare COMMIT is refused.
void TDataQuery::ParseCommitOptions() {
  if (!IsSymbol("COMMIT")) return;
  Next();
  if (IsSymbol("INTERVAL")) {
    Next();
    // An interval of 0 rows would never commit; it is refused here.
    FCommitInterval = ParseInteger(INT32_MAX, true);
    FCommitIntervalSet = true;
    if (IsSymbol("FLUSH")) {
      FCommitFlush = true;
      Next();
    }
  } else if (IsSymbol("FLUSH")) {
    FCommitFlush = true;
    Next();
  } else {
    Expected("INTERVAL and/or FLUSH");
  }
}

// Stands in for a column list that the statement did not write, so later code finds a field entry
// in either case.
void TDataQuery::AddAllColumnsUpdateField() {
  auto& p = Parser();
  auto field = std::make_unique<TUpdateField>(this);
  // Marking the current token gives the made-up star a place in the statement: for INSERT INTO t
  // VALUES (1, 'a') that is column 15, where VALUES begins.
  p.MarkSaveToken();
  TExpToken* star = p.GetNewExpToken();
  field->FExpressionTokens = star;
  star->FTokenType = etFIELD;
  star->FFieldName = "*";
  star->FTokenLiteral = "*";
  field->FFieldName = "*";
  field->FExpressionLiteral = "*";
  FUpdateFields.push_back(std::move(field));
}

void TDataQuery::ParseInsert() {
  auto& p = Parser();
  FWantLiveResult = true;
  if (!IsSymbol("INTO")) Expected("INTO");
  Next();
  TSourceTable& table = AddSourceTable();
  table.SetTableName(ParseTableName());
  // The listed words may directly follow the table name, so they must not be taken for a
  // correlation name.
  ParseCorrelationName(table, {"EXCLUSIVE", "VALUES", "SELECT"});
  CheckDuplicateAlias(table);

  // An opening parenthesis may start a column list or a whole SELECT. The flag remembers the
  // second case, so that the closing parenthesis is demanded after the sub-query.
  bool selectInParentheses = false;
  if (p.SkipToken('(')) {
    if (IsSymbol("SELECT")) {
      AddAllColumnsUpdateField();
      selectInParentheses = true;
    } else {
      do {
        FUpdateFields.push_back(std::make_unique<TUpdateField>(this));
        ParseUpdateField(*FUpdateFields.back());
      } while (p.SkipToken(','));
      p.ErrorIfNotSkipToken(')');
    }
  } else {
    AddAllColumnsUpdateField();
  }

  if (!selectInParentheses && IsSymbol("VALUES")) {
    Next();
    p.ErrorIfNotSkipToken('(');
    // Room for a row of a few columns at once, not grown value by value.
    FUpdateValues.reserve(std::max<std::size_t>(FUpdateFields.size(), 8));
    do {
      FUpdateValues.push_back(std::make_unique<TUpdateValue>(this));
      ParseUpdateValue(*FUpdateValues.back(), kInsertValueOptions);
    } while (p.SkipToken(','));
    p.ErrorIfNotSkipToken(')');
  } else {
    if (!IsSymbol("SELECT")) Expected("VALUES or SELECT");
    // The sub-query has to stop before COMMIT, because that clause belongs to the INSERT and is
    // read below.
    ParseSubQuery(stInsertSelect);
    if (selectInParentheses) p.ErrorIfNotSkipToken(')');
  }
  ParseCommitOptions();
  ParseEndOfStatement();
}

// Each pass of the SET loop adds one field and one value, so entry i of one list belongs to entry
// i of the other.
void TDataQuery::ParseUpdate() {
  auto& p = Parser();
  FWantLiveResult = true;
  if (!p.TokenIsSymbol()) Expected("table name");
  TSourceTable& table = AddSourceTable();
  table.SetTableName(ParseTableName());
  ParseCorrelationName(table, {"EXCLUSIVE", "SET"});
  if (!IsSymbol("SET")) Expected("SET");
  Next();
  do {
    FUpdateFields.push_back(std::make_unique<TUpdateField>(this));
    ParseUpdateField(*FUpdateFields.back());
    if (!p.CheckToken('=')) Expected("=");
    Next();
    FUpdateValues.push_back(std::make_unique<TUpdateValue>(this));
    ParseUpdateValue(*FUpdateValues.back(), kUpdateValueOptions);
  } while (p.SkipToken(','));

  if (IsSymbol("FROM")) {
    Next();
    // Counts parentheses opened and still waiting to be closed. It runs on across the
    // comma-separated references and must be back at 0 after the last one.
    std::int32_t open = 0;
    bool first = true;
    for (;;) {
      open += SkipOpenParentheses();
      // The first reference adds no source table but reuses the UPDATE's own. So UPDATE t AS x ...
      // FROM t x, u JOIN v yields three tables, not four.
      TSourceTable* reference = &table;
      if (first) {
        // The first reference names the UPDATE's own table again.
        p.MarkSaveToken();
        const std::string name = ParseTableName();
        if (CompareTextInsensitive(ExtractTableName(ForwardToBackSlashes(name),
                                                    GetDataEngine().DataExtension),
                                   table.TableName()) != 0)
          p.ExpectedExpressionError("UPDATE table name", true);
        std::string alias;
        // After AS a symbol is taken as the alias whatever it is; without AS, a word that can
        // start the next clause is not.
        bool hasAlias = false;
        if (IsSymbol("AS")) {
          Next();
          if (!p.TokenIsSymbol()) Expected("table correlation name");
          hasAlias = true;
        } else if (p.TokenIsSymbol() &&
                   !IsAnySymbol({"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT",
                                 "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS", "FULL"})) {
          hasAlias = true;
        }
        if (hasAlias) {
          // The repeated table may omit its alias, but one that is written must match the
          // UPDATE's, ignoring case.
          if (CompareTextInsensitive(p.TokenAsString(), table.AliasName()) != 0)
            Expected("UPDATE table correlation name");
          Next();
        }
        if (IsSymbol("EXCLUSIVE")) {
          table.FExclusive = true;
          Next();
        }
      } else {
        TSourceTable& other = AddSourceTable();
        other.SetTableName(ParseTableName());
        ParseCorrelationName(other, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE",
                                     "COMMIT", "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS", "FULL"});
        reference = &other;
      }
      CheckDuplicateAlias(*reference);
      ParseJoins(open);
      first = false;
      if (!p.SkipToken(',')) break;
      FJoinedResult = true;
    }
    if (open > 0) p.ExpectedTokenError(')');
  }
  // The trailing clauses are accepted in this order only, as each has one fixed place in the
  // sequence.
  ParseWhere();
  ParseCommitOptions();
  ParseNoJoinOptimize();
  ParseJoinOptimizeCosts();
  ParseEndOfStatement();
}

// Unlike UPDATE, there is no repeated target: each reference becomes a new source table, and the
// first one is the table that rows are deleted from.
void TDataQuery::ParseDelete() {
  auto& p = Parser();
  FWantLiveResult = true;
  if (!IsSymbol("FROM")) Expected("FROM");
  Next();
  std::int32_t open = 0;
  for (;;) {
    open += SkipOpenParentheses();
    TSourceTable& table = AddSourceTable();
    table.SetTableName(ParseTableName());
    ParseCorrelationName(table, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT",
                                 "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS", "FULL"});
    CheckDuplicateAlias(table);
    ParseJoins(open);
    if (!p.SkipToken(',')) break;
    // A comma between references makes a join even when no JOIN keyword is written.
    FJoinedResult = true;
  }
  if (open > 0) p.ExpectedTokenError(')');
  ParseWhere();
  ParseCommitOptions();
  ParseNoJoinOptimize();
  ParseJoinOptimizeCosts();
  ParseEndOfStatement();
}

}  // namespace tarvel
