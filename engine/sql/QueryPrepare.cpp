// Preparation of a SELECT: tables opened, columns bound, typed and named,
// the clause rules checked, live or canned result decided, joins settled.
//
// Every check raises through the statement's expression verifier (engine
// error 11949) at the position of the offending token.
//
// Joins: comparisons of two tables' columns ANDed at the top of the WHERE
// clause become inner joins, and the one-table parts of inner join
// conditions move into the WHERE clause. At each execution the WHERE
// conditions on one table that an index serves become filters on its
// cursor (QueryResult.cpp), the smallest inner-joined table may become the
// driver when the join filters' optimization levels stay as good, the other
// one-table conditions become filters when they cost no more than those
// already placed (joined reading only), and each join's condition is
// a filter on its target's cursor re-bound to the joining row
// (SourceTable.cpp). What is left of the WHERE clause is tested on each
// combined row.

#include <array>
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// One limit for result, ORDER BY, GROUP BY and DISTINCT columns. Item [kMaxColumns], counted from
// 0, is the first one too many, so the error points at the 1025th.
constexpr std::size_t kMaxColumns = 1024;
// Ceiling for recorded column sizes, and also the size a string column gets when its own size is 0
// or 1 (TypeColumn).
constexpr std::uint16_t kMaxResultSize = 513;
constexpr std::uint16_t kMaxBytesSize = 512;
// Longer names lose characters at the front, so the end of a name is what survives.
constexpr std::size_t kMaxResultNameLength = 60;

TExpressionVerifier& VerifierOf(const TDataQuery& Query) {
  return *Query.FQueryStatement->ExpressionVerifier();
}

// A null token reports at position 0, 0. Both verifier calls have to throw: the function is
// declared as not returning, and after the first call Token would still be null for the second.
[[noreturn]] void GeneralErrorAt(const TDataQuery& Query, TExpToken* Token,
                                 const std::string& Message) {
  TExpressionVerifier& verifier = VerifierOf(Query);
  if (Token == nullptr) verifier.GeneralError(0, 0, Message);
  verifier.GeneralError(Token, Message);
}

// BindTableField stores the table as a TExpObject*, so the pointer is read back through that type
// before the dynamic cast. An unbound token, or one whose object is not a source table, gives
// null.
TSourceTable* TableOfToken(const TExpToken* Token) {
  if (Token == nullptr || Token->FDataSource == nullptr) return nullptr;
  return dynamic_cast<TSourceTable*>(static_cast<TExpObject*>(Token->FDataSource));
}

std::string CalculationPrefix(TResultCalculation Calculation) {
  switch (Calculation) {
    case rcSum: return "Sum Of ";
    case rcRunSum: return "Running Sum Of ";
    case rcMin: return "Min Of ";
    case rcMax: return "Max Of ";
    case rcAvg: return "Average Of ";
    case rcStdDev: return "StdDev Of ";
    case rcCount: return "Count Of ";
    case rcList: return "List Of ";
    default: return {};
  }
}

std::string ExpressionName(TResultCalculation Calculation) {
  switch (Calculation) {
    case rcSum: return "Sum Of Expr";
    case rcRunSum: return "Running Sum Of Expr";
    case rcMin: return "Min Of Expr";
    case rcMax: return "Max Of Expr";
    case rcAvg: return "Average Of Expr";
    case rcStdDev: return "StdDev Of Expr";
    case rcCount: return "Count Of Expr";
    case rcList: return "List of Expr";
    default: return "Expression";
  }
}

// Returns a shorter text unchanged, otherwise its last Count characters. A Count of 0 gives an
// empty string.
std::string LastCharacters(const std::string& Text, std::size_t Count) {
  return Text.size() <= Count ? Text : Text.substr(Text.size() - Count);
}

bool IsAggregateColumn(const TResultField& Field) { return Field.FCalculationType != rcNone; }

}  // namespace

// ---- result column names ------------------------------------------------------------------

std::string MakeResultName(const TDataQuery& Query, const TResultField& Field,
                           std::size_t Position) {
  // Three sources in order of preference: a name written in the statement, then the field name
  // with the aggregate's prefix, then a fixed name for expressions. A SUM over the plain column
  // Amount becomes "Sum Of Amount", a SUM over a calculation "Sum Of Expr".
  std::string base;
  if (!Field.FAutoResultName && !Field.FResultName.empty())
    base = LastCharacters(Field.FResultName, kMaxResultNameLength);
  else if (!Field.FIsExpression && !Field.FFieldName.empty())
    base = CalculationPrefix(Field.FCalculationType) + Field.FFieldName;
  else
    base = ExpressionName(Field.FCalculationType);
  // The prefix can push a long field name over the limit, so the assembled name is cut once more.
  base = LastCharacters(base, kMaxResultNameLength);
  // Two names are reserved, and comparison ignores case. Only columns before Position are looked
  // at, so callers must name the columns from first to last, each name stored before the next is
  // made.
  auto taken = [&](const std::string& Name) {
    if (CompareTextInsensitive(Name, "RecordID") == 0 ||
        CompareTextInsensitive(Name, "RecordHash") == 0)
      return true;
    for (std::size_t i = 0; i < Position && i < Query.FResultFields.size(); ++i)
      if (CompareTextInsensitive(Query.FResultFields[i]->FResultName, Name) == 0) return true;
    return false;
  };
  std::string name = base;
  // Each try starts again from base, so suffixes do not pile up. Three columns called Total end as
  // Total, Total_1 and Total_2.
  for (std::int32_t n = 1; taken(name); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // Room for the suffix comes off the front of the base: with "_1" a base of 60 characters keeps
    // its last 58, and the name is again 60 long.
    const std::size_t room =
        kMaxResultNameLength > suffix.size() ? kMaxResultNameLength - suffix.size() : 0;
    name = LastCharacters(base, room) + suffix;
  }
  return name;
}

// ---- field callbacks ----------------------------------------------------------------------------

bool TDataQuery::BindSourceField(void* ClientData, TExpToken* FieldToken) {
  // The client is the query under verification, while the token's own source object is the query
  // it was written in. The two differ for a token of a nested query, and the lookup must then run
  // against the tables of the token's query. A token without a query falls back to the client.
  auto* verified = static_cast<TDataQuery*>(ClientData);
  auto* owner = dynamic_cast<TDataQuery*>(FieldToken->FSourceObject);
  if (owner == nullptr) owner = verified;
  if (owner != verified && owner->FSubSelectType == stSubSelect) {
    // The column of an IN sub-select: its single result column.
    if (owner->FResultFields.empty()) return false;
    const TResultField& column = *owner->FResultFields.front();
    // A null data source marks the field number as that of a result column. With a table set, the
    // same number would mean a field of that table.
    FieldToken->FDataSource = nullptr;
    FieldToken->FFieldNumber = column.FResultNum;
    FieldToken->FDataType = column.FResultDataType;
    FieldToken->FSubType = column.FResultSubType;
    FieldToken->SetDataSize(column.FResultDataSize);
    FieldToken->FDataDecimals = column.FResultDataDecimals;
    return true;
  }
  std::uint16_t number = 0;
  TSourceTable* table =
      owner->FindSourceTableForField(FieldToken->FSourceAlias, FieldToken->FFieldName, number,
                                     false);
  // A missing table and a field number of 0 both count as a column that could not be bound.
  if (table == nullptr || number == 0) return false;
  return BindTableField(FieldToken, *table, number);
}

bool TDataQuery::BindTableField(TExpToken* FieldToken, TSourceTable& Table, std::uint16_t Number) {
  // The type comes from the cursor's physical definition for this number, so the table must be
  // open before any column is bound.
  const TFieldDefinition* definition =
      Table.FDataCursor->GetPhysicalFieldDefinitionByNumber(Number);
  if (definition == nullptr) return false;
  FieldToken->FDataSource = static_cast<TExpObject*>(&Table);
  // A column written without a correlation name carries its table's name from here on.
  FieldToken->FSourceAlias = Table.AliasName();
  FieldToken->FFieldNumber = Number;
  FieldToken->FDataType = definition->DataType;
  FieldToken->FSubType = definition->SubType;
  FieldToken->SetDataSize(definition->DataSize);
  FieldToken->FDataDecimals = definition->DataDecimals;
  return true;
}

namespace {

// Verifies Tree with Callback (client: Query).
void VerifyTree(TDataQuery& Query, TExpToken* Tree, pVerifyFieldCallback Callback,
                bool TransformBooleans, bool AllowUnknownTypes) {
  // An absent tree is accepted, so callers can pass optional conditions without a test of their
  // own.
  if (Tree == nullptr) return;
  TExpressionVerifier& verifier = VerifierOf(Query);
  // The verifier belongs to the statement and is shared by the steps, which bind columns in
  // different ways. The callback is therefore set again before each tree.
  verifier.SetFieldCallback(&Query, Callback);
  verifier.VerifyExpression(Tree, TransformBooleans, AllowUnknownTypes);
}

// A condition (WHERE, HAVING, JOIN): verified and of boolean type.
void VerifyCondition(TDataQuery& Query, TExpToken*& Tree, pVerifyFieldCallback Callback) {
  // Types must be bound before the boolean check can judge the tree, hence the order of the two
  // calls.
  VerifyTree(Query, Tree, Callback, true, true);
  VerifierOf(Query).CheckBooleanTypes(Tree, false);
}

// HAVING: binds only the columns inside aggregate calls.
bool BindHavingArgumentField(void* ClientData, TExpToken* FieldToken) {
  // Climbs from the column towards the root. In SUM(Qty) > 10 the column Qty finds SUM above it
  // and is bound to its table field.
  for (const TExpToken* upper = FieldToken->FUpperExpToken; upper != nullptr;
       upper = upper->FUpperExpToken)
    if (upper->FTokenType == etFUNC && IsAggregateOperator(upper->FTokenOperator))
      return TDataQuery::BindSourceField(ClientData, FieldToken);
  // A column outside an aggregate is accepted unbound. A later pass binds it to a result column
  // with BindHavingResultField.
  return true;
}

// HAVING: a column stands for the result column of that name.
bool BindHavingResultField(void* ClientData, TExpToken* FieldToken) {
  auto* query = static_cast<TDataQuery*>(ClientData);
  if (FieldToken->FDataSource == nullptr && FieldToken->FFieldNumber != 0 &&
      FieldToken->FDataType != 0)
    return true;  // already a result column (PrepareHaving)
  std::uint16_t number = 0;
  TResultField* column =
      query->FindResultField(FieldToken->FSourceAlias, FieldToken->FFieldName, true, number);
  if (column == nullptr) return false;
  // As in BindSourceField, a null source together with a number means a result column. The number
  // is its 1-based place in the result, not the number of a table field.
  FieldToken->FDataSource = nullptr;
  FieldToken->FFieldNumber = column->FResultNum;
  FieldToken->FSourceAlias = column->FAliasName;
  FieldToken->FDataType = column->FResultDataType;
  FieldToken->FSubType = column->FResultSubType;
  FieldToken->SetDataSize(column->FResultDataSize);
  FieldToken->FDataDecimals = column->FResultDataDecimals;
  return true;
}

// Turns Token into a reference to result column Column (its arguments freed).
void MakeResultReference(TExpToken* Token, const TResultField& Column) {
  // The token is changed in place, so the parent's pointer to it stays valid. Column must already
  // be typed and numbered, because its values are copied here and later changes to it do not reach
  // the token.
  for (TExpToken*& argument : Token->FArgumentExpTokens) FreeExpTokens(argument);
  Token->FArgumentExpTokens.clear();
  FreeExpTokens(Token->FLeftExpToken);
  FreeExpTokens(Token->FRightExpToken);
  Token->FTokenType = etFIELD;
  Token->FTokenOperator = eoFIELD;
  Token->FFieldName = Column.FResultName;
  // The name is now that of a result column, so a table's correlation name no longer fits it.
  Token->FSourceAlias.clear();
  Token->FDataSource = nullptr;
  Token->FFieldNumber = Column.FResultNum;
  Token->FDataType = Column.FResultDataType;
  Token->FSubType = Column.FResultSubType;
  Token->SetDataSize(Column.FResultDataSize);
  Token->FDataDecimals = Column.FResultDataDecimals;
}

// Every aggregate call of an aggregate expression (its data source set to
// the hidden column by the parser) becomes a reference to that column.
void ReplaceAggregateCalls(TExpToken* Token) {
  if (Token == nullptr) return;
  // The data source here is the hidden TResultField, not a table. An aggregate call without one is
  // left as it is and only its operands are searched.
  if (Token->FTokenType == etFUNC && IsAggregateOperator(Token->FTokenOperator) &&
      Token->FDataSource != nullptr) {
    const auto* hidden = static_cast<const TResultField*>(Token->FDataSource);
    MakeResultReference(Token, *hidden);
    // The call's arguments have just been freed, so there is nothing below it left to visit.
    return;
  }
  ReplaceAggregateCalls(Token->FLeftExpToken);
  ReplaceAggregateCalls(Token->FRightExpToken);
  for (TExpToken* argument : Token->FArgumentExpTokens) ReplaceAggregateCalls(argument);
}

// HAVING: every aggregate call must equal a result column's expression.
void PrepareHavingCalls(TDataQuery& Query, TExpToken* Token) {
  if (Token == nullptr) return;
  if (Token->FTokenType == etFUNC && IsAggregateOperator(Token->FTokenOperator)) {
    // The call's own columns were bound by the first HAVING pass. HAVING SUM(Qty) > 10 needs a
    // result column that computes SUM(Qty); without one there is no value to test and the
    // statement is refused.
    TResultField* column = Query.FindResultFieldByExpression(Token);
    if (column == nullptr)
      GeneralErrorAt(Query, Token, "Expression in HAVING clause not found in source columns");
    MakeResultReference(Token, *column);
    return;
  }
  PrepareHavingCalls(Query, Token->FLeftExpToken);
  PrepareHavingCalls(Query, Token->FRightExpToken);
  for (TExpToken* argument : Token->FArgumentExpTokens) PrepareHavingCalls(Query, argument);
}

}  // namespace

// ---- tables ---------------------------------------------------------------------------------------

void OpenSourceTables(TDataQuery& Query) {
  // Numbers run from 1 in the order of the list. The checks on JOIN clauses compare these numbers
  // to tell which table comes earlier.
  std::uint16_t order = 1;
  for (auto& table : Query.FSourceTables) {
    table->FJoinOrder = order++;
    table->Open(Query.FWantLiveResult);
  }
  // Without a locale of its own the query takes that of its first table, which is why this waits
  // until the tables are open.
  if (!Query.FLocaleIDSet && !Query.FSourceTables.empty())
    Query.FLocaleID = Query.FSourceTables.front()->FDataCursor->LocaleID();
}

void InitializeRecordBuffers(TDataQuery& Query) {
  // Needed only when rows are copied into a result: PrepareSelect returns earlier when the result
  // is live.
  for (auto& table : Query.FSourceTables) table->InitializeCurRecordBuffer();
}

// ---- result columns ---------------------------------------------------------------------------------

namespace {

// Builds one result column for each field that is not hidden, each with a field token of its own,
// so that later steps treat it like a column written out in the statement.
void AddTableResultFields(TDataQuery& Query, TSourceTable& Table, const TExpToken* Star,
                          std::vector<std::unique_ptr<TResultField>>& Into) {
  TDataCursor& cursor = *Table.FDataCursor;
  // Walks by position, while the definition's own field number is what gets stored. The two can
  // differ, and binding uses the number.
  for (std::uint16_t position = 1; position <= cursor.PhysicalFieldCount(); ++position) {
    const TFieldDefinition* definition = cursor.GetPhysicalFieldDefinitionByPos(position);
    if (definition == nullptr || definition->Hidden != 0) continue;
    auto field = std::make_unique<TResultField>(&Query);
    const std::string name = GetShortString(definition->FieldName, kMaxFieldNameLength);
    field->FSourceTable = &Table;
    field->FAliasName = Table.AliasName();
    field->FFieldName = name;
    field->FFieldNum = definition->FieldNum;
    field->FExpressionLiteral = name;
    field->FDataType = definition->DataType;
    field->FSubType = definition->SubType;
    field->FDataSize = definition->DataSize;
    field->FDataDecimals = definition->DataDecimals;
    auto* token = new TExpToken();
    token->FTokenType = etFIELD;
    token->FTokenOperator = eoFIELD;
    token->FFieldName = name;
    token->FSourceAlias = Table.AliasName();
    // Names this query as the token's owner, so BindSourceField looks the column up among this
    // query's tables.
    token->FSourceObject = &Query;
    if (Star != nullptr) {
      // Errors about an expanded column point at the star, the only text the statement has for it.
      token->FLine = Star->FLine;
      token->FColumn = Star->FColumn;
    }
    field->FExpressionTokens = token;
    Into.push_back(std::move(field));
  }
}

// Builds a new list, because one star can turn into many columns. Other entries are moved over in
// their order, so hidden columns appended before this call stay behind the visible ones.
void ExpandStars(TDataQuery& Query) {
  std::vector<std::unique_ptr<TResultField>> expanded;
  for (auto& field : Query.FResultFields) {
    // COUNT(*) also has "*" as its field name, but its calculation type is set, so it passes
    // through unexpanded.
    if (field->FFieldName != "*" || field->FCalculationType != rcNone) {
      expanded.push_back(std::move(field));
      continue;
    }
    // A star stands for several columns, so it cannot be given one result name.
    if (!field->FAutoResultName || field->FResultExpressionTokens != nullptr)
      GeneralErrorAt(Query, field->FResultExpressionTokens != nullptr
                                ? field->FResultExpressionTokens
                                : field->FExpressionTokens,
                     "Invalid use of column correlation name " + field->FResultName);
    if (!field->FAliasName.empty()) {
      TSourceTable* table = Query.FindSourceTable(field->FAliasName);
      // This call must throw: the next line dereferences the table.
      if (table == nullptr) VerifierOf(Query).ExpectedTokenTypesError(field->FExpressionTokens, {etFIELD});
      AddTableResultFields(Query, *table, field->FExpressionTokens, expanded);
    } else {
      std::vector<TSourceTable*> ordered;
      for (auto& table : Query.FSourceTables) ordered.push_back(table.get());
      // A bare star follows FOutputOrder and not the list order. The sort is stable, so tables
      // with equal values keep their list order.
      std::stable_sort(ordered.begin(), ordered.end(), [](TSourceTable* A, TSourceTable* B) {
        return A->FOutputOrder < B->FOutputOrder;
      });
      for (TSourceTable* table : ordered)
        AddTableResultFields(Query, *table, field->FExpressionTokens, expanded);
    }
  }
  Query.FResultFields = std::move(expanded);
}

// Fills two sets of type data. FDataType and its companions describe the value read,
// FResultDataType and its companions the value delivered. For COUNT(Name) the first set is that of
// Name, the second that of the call. For anything but an aggregate call both come from the same
// token.
void TypeColumn(TDataQuery& Query, TResultField& Field) {
  TExpToken* token = Field.FExpressionTokens;
  if (token == nullptr) return;
  // An expression over aggregates refers to the hidden columns computing them.
  VerifyTree(Query, token,
             Field.FIsAggregateExpression ? &BindHavingResultField : &TDataQuery::BindSourceField,
             false, true);
  const bool aggregateCall = token->FTokenType == etFUNC && IsAggregateOperator(token->FTokenOperator) &&
                             Field.FCalculationType != rcNone;
  if (aggregateCall) {
    const TExpToken* argument = token->GetArgumentExpToken(0);
    // COUNT without an argument has no input to describe, so the input type stays as it was.
    if (argument != nullptr) {
      Field.FDataType = argument->FDataType;
      Field.FSubType = argument->FSubType;
      Field.FDataDecimals = argument->FDataDecimals;
      // The clamp comes before the cast to 16 bits. A size of 70000 becomes 513; the bare cast
      // would wrap it to 4464.
      Field.FDataSize = static_cast<std::uint16_t>(
          std::min<std::int32_t>(argument->FDataSize, kMaxResultSize));
    }
  } else {
    Field.FDataType = token->FDataType;
    Field.FSubType = token->FSubType;
    Field.FDataDecimals = token->FDataDecimals;
    Field.FDataSize =
        static_cast<std::uint16_t>(std::min<std::int32_t>(token->FDataSize, kMaxResultSize));
  }
  Field.FResultDataType = token->FDataType;
  Field.FResultSubType = token->FSubType;
  Field.FResultDataDecimals = token->FDataDecimals;
  Field.FResultDataSize =
      static_cast<std::uint16_t>(std::min<std::int32_t>(token->FDataSize, kMaxResultSize));
  // The expression flag matters for CanBeLiveResult, which refuses a live result when a BLOB is
  // computed. Plain BLOB columns do not set it.
  if (Field.FResultDataType == dtBlob) {
    Query.FHasBlobFields = true;
    if (Field.FIsExpression) Query.FHasBlobExpressions = true;
  }
  switch (Field.FResultDataType) {
    case dtString:
      // A size of 0 or 1 is taken as no known length and becomes 513, for plain columns and
      // expressions alike.
      if (Field.FResultDataSize <= 1) Field.FResultDataSize = kMaxResultSize;
      break;
    case dtBytes:
    case dtVarBytes:
      // Byte columns are refused and not cut when too long: 600 raises the error, 512 passes, and
      // 0 becomes 512.
      if (token->FDataSize > kMaxBytesSize)
        GeneralErrorAt(Query, token,
                       "Maximum field size (512) exceeded for column expression " +
                           Field.FExpressionLiteral);
      if (Field.FResultDataSize == 0) Field.FResultDataSize = kMaxBytesSize;
      break;
    case dtBlob:
      break;
    default:
      // Verification ran with unknown types allowed, so an untyped constant such as a bare NULL
      // gets this far and is refused here.
      if (token->FTokenType == etCONST && token->FIsNull && token->FDataType == 0)
        GeneralErrorAt(Query, token, "Invalid column expression");
      if (Field.FResultDataType == 0) GeneralErrorAt(Query, token, "Invalid column expression");
      break;
  }
}

}  // namespace

// The order of the steps matters. Stars are expanded before columns are counted and numbered;
// plain and hidden columns are typed, numbered and named before aggregate expressions are turned
// into references to them; the checks on the finished list come last.
void PrepareResultFields(TDataQuery& Query) {
  // Moving the unique pointers leaves the column objects at their addresses. The pointers to
  // hidden columns that the parser put into aggregate calls therefore stay valid.
  for (auto& hidden : Query.FHiddenResultFields) Query.FResultFields.push_back(std::move(hidden));
  Query.FHiddenResultFields.clear();
  ExpandStars(Query);
  // Counted after expansion and with the hidden columns, so a short column list with a star can
  // still exceed the limit.
  if (Query.FResultFields.size() > kMaxColumns)
    GeneralErrorAt(Query, Query.FResultFields[kMaxColumns]->FExpressionTokens,
                   "Maximum number of columns (1024) exceeded");
  // Aggregate expressions refer to their hidden columns: type those first.
  for (auto& field : Query.FResultFields)
    if (!field->FIsAggregateExpression) TypeColumn(Query, *field);
  // Numbers are 1-based and follow the final order. They have to be set before MakeResultReference
  // copies them into tokens.
  for (std::size_t i = 0; i < Query.FResultFields.size(); ++i) {
    TResultField& field = *Query.FResultFields[i];
    field.FResultNum = static_cast<std::uint16_t>(i + 1);
  }
  for (std::size_t i = 0; i < Query.FResultFields.size(); ++i) {
    TResultField& field = *Query.FResultFields[i];
    TExpToken* token = field.FExpressionTokens;
    if (IsAggregateColumn(field)) {
      Query.FContainsCalcFields = true;
      const TExpToken* argument = token != nullptr ? token->GetArgumentExpToken(0) : nullptr;
      if (field.FCalculationType == rcCount &&
          (argument == nullptr || (argument->FTokenType == etFIELD && argument->FFieldName == "*"))) {
        // COUNT(*) has no input column. It is tied to a table and that table's first field, so
        // that it has a source like other columns.
        field.FCountAll = true;
        TSourceTable* table = Query.FindSourceTable(argument != nullptr ? argument->FSourceAlias : "");
        if (table != nullptr) {
          field.FSourceTable = table;
          field.FAliasName = table->AliasName();
          table->FindFirstFieldName(field.FFieldNum);
        }
        field.FFieldName = "*";
        // No longer an expression, so with the field name "*" MakeResultName gives it the name
        // "Count Of *".
        field.FIsExpression = false;
      } else if (!field.FIsExpression && argument != nullptr) {
        // The argument was bound when the column was typed. Its table and field number are what
        // IsSimpleFunctionResult later uses to look for an index for MIN or MAX.
        field.FSourceTable = TableOfToken(argument);
        field.FFieldNum = argument->FFieldNumber;
        if (field.FSourceTable != nullptr) field.FAliasName = field.FSourceTable->AliasName();
      }
    } else {
      // An expression that uses no column outside an aggregate does not count as a row value.
      // SELECT COUNT(*), 5 therefore still has only calculated columns and yields a single row.
      if (!field.FIsExpression || ExpTokensReferenceNonAggregateFields(token))
        Query.FContainsNonCalcFields = true;
      if (!field.FIsExpression && token != nullptr) {
        field.FSourceTable = TableOfToken(token);
        field.FFieldNum = token->FFieldNumber;
        // A plain column must come from a table of its query. One that was bound to something
        // else, such as a sub-select's result column, is refused, and the next line needs the
        // table.
        if (field.FSourceTable == nullptr)
          VerifierOf(Query).ExpectedTokenTypesError(token, {etFIELD});
        field.FAliasName = field.FSourceTable->AliasName();
      }
    }
    // Named inside the loop, once the field name and expression flag are final and all earlier
    // columns have their names to compare with.
    field.FResultName = MakeResultName(Query, field, i);
  }
  // By now the hidden columns are typed, numbered and named. SUM(A) / COUNT(*) turns into a
  // division of two result columns, and only then can the expression's own type be found.
  if (Query.FHasAggregateCalcs) {
    for (auto& field : Query.FResultFields) {
      if (!field->FIsAggregateExpression) continue;
      ReplaceAggregateCalls(field->FExpressionTokens);
      TypeColumn(Query, *field);
    }
  }
  // Without groups, a row value beside an aggregate has no single row to come from. The error is
  // placed at the first aggregate in the list.
  if (Query.FContainsCalcFields && Query.FContainsNonCalcFields && !Query.FGroupedResult) {
    for (auto& field : Query.FResultFields)
      if (IsAggregateColumn(*field) || field->FIsAggregateExpression)
        GeneralErrorAt(Query, field->FExpressionTokens,
                       "Invalid use of aggregate function(s), the necessary GROUP BY clause is "
                       "missing");
  }
  // Hidden columns serve calculations and are not delivered, so they do not count towards the one
  // column an IN sub-query may have.
  std::size_t visible = 0;
  for (auto& field : Query.FResultFields)
    if (!field->FIsHidden) ++visible;
  if (Query.FSubSelectType == stSubSelect && visible > 1)
    GeneralErrorAt(Query, Query.FResultFields[1]->FExpressionTokens,
                   "The number of columns in an IN sub-query cannot be more than 1");
  // Compares result types, so the merged queries must have been through their own column
  // preparation before this query gets here. Columns are paired by position among the visible
  // ones; names play no part.
  for (auto& merge : Query.FMergeQueries) {
    std::vector<TResultField*> theirs;
    for (auto& field : merge->FResultFields)
      if (!field->FIsHidden) theirs.push_back(field.get());
    std::vector<TResultField*> ours;
    for (auto& field : Query.FResultFields)
      if (!field->FIsHidden) ours.push_back(field.get());
    if (theirs.size() != ours.size()) {
      // Points at the first surplus column when the other query has more, else at its last one.
      // With 2 columns here and 3 there, the error lands on theirs[2], the third. An empty list
      // falls back to position 0, 0.
      TResultField* at = theirs.size() > ours.size() ? theirs[ours.size()]
                                                     : (theirs.empty() ? nullptr : theirs.back());
      GeneralErrorAt(Query, at != nullptr ? at->FExpressionTokens : nullptr,
                     "The number of columns in queries involved in a UNION, INTERSECT, or "
                     "EXCEPT operation must match");
    }
    // Without ALL, rows have to be compared with each other, which is ruled out for BLOB columns
    // below.
    const bool all = merge->FMergeType == mtUnionAll || merge->FMergeType == mtIntersectAll ||
                     merge->FMergeType == mtExceptAll;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (!all && (ours[i]->FResultDataType == dtBlob || theirs[i]->FResultDataType == dtBlob))
        GeneralErrorAt(Query, theirs[i]->FExpressionTokens,
                       "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the "
                       "ALL clause on queries containing BLOB columns");
      // Two bare tokens stand in for the columns, so the verifier's rules for the operands of an
      // expression also decide whether two columns may be merged. Only the right one carries a
      // position, which makes the error point into the merged query.
      TExpToken left, right;
      left.FDataType = ours[i]->FResultDataType;
      left.FSubType = ours[i]->FResultSubType;
      right.FDataType = theirs[i]->FResultDataType;
      right.FSubType = theirs[i]->FResultSubType;
      const TExpToken* at = theirs[i]->FExpressionTokens;
      if (at != nullptr) {
        right.FLine = at->FLine;
        right.FColumn = at->FColumn;
        right.FTokenLiteral = at->FTokenLiteral;
      }
      VerifierOf(Query).CheckArgumentTypes(&left, &right, false);
      // One BLOB in a pair requires the other side to pass the BLOB check as well, so both are
      // tested.
      if (left.FDataType == dtBlob || right.FDataType == dtBlob) {
        VerifierOf(Query).CheckBlobTypes(&left, false);
        VerifierOf(Query).CheckBlobTypes(&right, false);
      }
    }
  }
}

// ---- ORDER BY, GROUP BY, DISTINCT ------------------------------------------------------------------

namespace {

// Ties each ORDER BY or GROUP BY item to a result column. After it returns, FFieldNum in every
// item is a valid 1-based result column number, on which FindOrderByIndex depends.
template <class TItem>
void CheckItems(TDataQuery& Query, std::vector<std::unique_ptr<TItem>>& Items, const char* Clause,
                bool AggregatesMatchByName) {
  if (Items.size() > kMaxColumns)
    GeneralErrorAt(Query, Items[kMaxColumns]->FExpressionTokens,
                   std::string("Maximum number of ") + Clause + " columns (1024) exceeded");
  TExpressionVerifier& verifier = VerifierOf(Query);
  for (auto& item : Items) {
    TResultField* column = nullptr;
    // A constant in the clause is a column number, as in ORDER BY 2. Other items are looked up by
    // name.
    const bool byNumber = item->FExpressionTokens != nullptr &&
                          item->FExpressionTokens->FTokenType == etCONST;
    if (byNumber) {
      // With three result columns, 0 and 4 are both refused. The test has to come before the
      // subtraction and the element access below.
      if (item->FFieldNum < 1 || item->FFieldNum > Query.FResultFields.size())
        verifier.ExpectedExpressionError(item->FExpressionTokens, "column number");
      column = Query.FResultFields[item->FFieldNum - 1].get();
      if (column->FResultDataType == dtBlob)
        GeneralErrorAt(Query, item->FExpressionTokens,
                       std::string("Invalid ") + Clause + " BLOB column number");
    } else {
      std::uint16_t number = 0;
      column = Query.FindResultField(item->FAliasName, item->FFieldName, AggregatesMatchByName,
                                     number);
      if (column == nullptr) verifier.ExpectedExpressionError(item->FExpressionTokens, "column name");
      // From here an item given by name looks like one given by number.
      item->FFieldNum = column->FResultNum;
      if (column->FResultDataType == dtBlob)
        GeneralErrorAt(Query, item->FExpressionTokens,
                       std::string("Invalid ") + Clause + " BLOB column name");
    }
  }
}

}  // namespace

void CheckOrderBy(TDataQuery& Query) { CheckItems(Query, Query.FOrderByFields, "ORDER BY", false); }
void CheckGroupBy(TDataQuery& Query) { CheckItems(Query, Query.FGroupByFields, "GROUP BY", false); }

void CheckDistinct(TDataQuery& Query) {
  if (Query.FResultFields.size() > kMaxColumns)
    GeneralErrorAt(Query, Query.FResultFields[kMaxColumns]->FExpressionTokens,
                   "Maximum number of DISTINCT columns (1024) exceeded");
  // Hidden columns are included, so a BLOB in one of them is refused too.
  for (auto& field : Query.FResultFields)
    if (field->FResultDataType == dtBlob)
      GeneralErrorAt(Query, field->FExpressionTokens, "Invalid DISTINCT BLOB column");
}

// The first index of the base table whose key starts with the ORDER BY
// columns' fields in their order, with equal descending flags (unless the
// order is the automatic one of a sub-select) and equal case handling.
void FindOrderByIndex(TDataQuery& Query) {
  // All outcomes are cleared first, so a query prepared again does not keep an index found the
  // time before.
  Query.FOrderByContainsExpressions = false;
  Query.FOrderByIndexPos = 0;
  Query.FOrderByExistingIndex = false;
  Query.FOrderByLeadingIndex = false;
  Query.FOrderByLeadingIndexPos = 0;
  if (!Query.FOrderedResult || Query.FOrderByFields.empty()) return;
  std::vector<std::uint16_t> fields;
  std::vector<bool> descending;
  for (auto& item : Query.FOrderByFields) {
    // FFieldNum is a result column number, set or checked by CheckOrderBy, which therefore has to
    // run first.
    const TResultField* column =
        item->FFieldNum >= 1 && item->FFieldNum <= Query.FResultFields.size()
            ? Query.FResultFields[item->FFieldNum - 1].get()
            : nullptr;
    // An index of the base table can only give the order of its own plain fields. One computed
    // column, or one from another table, ends the search, and the flag also rules out a live
    // result.
    if (column == nullptr || column->FIsExpression || column->FCalculationType != rcNone ||
        column->FSourceTable != Query.MasterSourceTable()) {
      Query.FOrderByContainsExpressions = true;
      return;
    }
    fields.push_back(column->FFieldNum);
    descending.push_back(item->FDescending);
  }
  // Merged rows do not come from one table, so no single index can deliver their order.
  if (!Query.FMergeQueries.empty() || Query.MasterSourceTable() == nullptr) return;
  TDataCursor& cursor = *Query.MasterSourceTable()->FDataCursor;
  const bool matchDescending = !Query.FAutoOrderedResult;
  // Position 0 is tried besides the IndexCount() others, lowest position first. The counter is
  // wider than the 8-bit position, so the loop would end even with 255 as the last position.
  for (std::uint16_t position = 0; position <= cursor.IndexCount(); ++position) {
    const TIndexDefinition& index = cursor.GetIndexDefinition(static_cast<std::uint8_t>(position));
    // Extra key fields do no harm: ORDER BY A, B is served by an index on A, B, C, but not by one
    // on A alone.
    if (index.KeyFieldCount < fields.size()) continue;
    bool match = true;
    bool hasString = false;
    for (std::size_t i = 0; i < fields.size() && match; ++i) {
      if (index.KeyFields[i] != fields[i]) match = false;
      if (matchDescending && (index.KeyDescendingFields[i] != 0) != descending[i]) match = false;
      const TFieldDefinition* definition =
          cursor.GetPhysicalFieldDefinitionByNumber(index.KeyFields[i]);
      // Case handling only affects strings. An index on numbers and dates alone fits whatever its
      // case setting is.
      if (definition != nullptr && definition->DataType == dtString) hasString = true;
    }
    if (match && hasString && (index.KeyCaseInsensitive != 0) != Query.FOrderByCaseInsensitive)
      match = false;
    if (match) {
      Query.FOrderByExistingIndex = true;
      Query.FOrderByIndexPos = static_cast<std::uint8_t>(position);
      return;
    }
  }
  // Else the first index that leads with the first ORDER BY column: a TOP
  // result reads in it and refines the order within equal keys.
  if (!matchDescending) return;
  // For ORDER BY City, Name an index on City alone qualifies here. Direction and case handling of
  // that first field must still agree, or the rows would arrive in the wrong order from the start.
  for (std::uint16_t position = 0; position <= cursor.IndexCount(); ++position) {
    const TIndexDefinition& index = cursor.GetIndexDefinition(static_cast<std::uint8_t>(position));
    if (index.KeyFieldCount < 1 || index.KeyFields[0] != fields[0] ||
        (index.KeyDescendingFields[0] != 0) != descending[0])
      continue;
    const TFieldDefinition* definition = cursor.GetPhysicalFieldDefinitionByNumber(fields[0]);
    if (definition == nullptr) continue;
    if (definition->DataType == dtString &&
        (index.KeyCaseInsensitive != 0) != Query.FOrderByCaseInsensitive)
      continue;
    // Kept apart from FOrderByExistingIndex because the rows still need sorting within equal first
    // keys. PrepareSelect clears this flag again for queries that cannot profit from it.
    Query.FOrderByLeadingIndex = true;
    Query.FOrderByLeadingIndexPos = static_cast<std::uint8_t>(position);
    return;
  }
}

// Tells whether one aggregate might be answered without reading every row. COUNT(*) qualifies
// without an index; MIN and MAX need one, and its position is stored in FSimpleFunctionIndexPos.
// The WHERE clause is not looked at here.
bool IsSimpleFunctionResult(TDataQuery& Query) {
  if (!Query.FSubQueries.empty() || Query.FSourceTables.size() != 1 ||
      Query.FResultFields.size() != 1)
    return false;
  const TResultField& field = *Query.FResultFields.front();
  if (field.FCalculationType == rcCount && field.FCountAll) return true;
  if (field.FCalculationType != rcMin && field.FCalculationType != rcMax) return false;
  // MIN or MAX of a plain column that leads an index of its table.
  if (field.FIsExpression || field.FSourceTable == nullptr || field.FExpressionTokens == nullptr)
    return false;
  const TExpToken* argument = field.FExpressionTokens->GetArgumentExpToken(0);
  if (argument == nullptr || argument->FTokenType != etFIELD) return false;
  // Only the first element is used, as the field count passed below is 1.
  std::array<std::uint16_t, kMaxKeyFields> fields{};
  fields[0] = field.FFieldNum;
  return field.FSourceTable->FDataCursor->IndexAvailableForFields(1, fields, false, false,
                                                                  Query.FSimpleFunctionIndexPos);
}

// A live result is the base table's own cursor, so whatever needs rows to be computed, combined,
// sorted or cut off rules it out. It relies on flags set by PrepareResultFields and
// FindOrderByIndex and must run after both.
bool CanBeLiveResult(TDataQuery& Query) {
  if (!Query.FWantLiveResult || !Query.FResultTableName.empty()) return false;
  if (Query.FDistinctResult || Query.FJoinedResult || Query.FSourceTables.size() != 1 ||
      Query.FGroupedResult || Query.FHavingResult)
    return false;
  // The cursor can be ordered only by an index that exists, and it has to match the whole ORDER
  // BY.
  if (Query.FOrderedResult && (!Query.FOrderByExistingIndex || Query.FOrderByContainsExpressions))
    return false;
  // An FTopRows of -1 stands for a query without TOP.
  if (Query.FHasBlobExpressions || Query.FTopRows != -1) return false;
  if (!Query.FMergeQueries.empty() || !Query.FSubQueries.empty()) return false;
  // WHERE conditions become filters of the base cursor and expression
  // columns its computed fields.
  bool expressions = false;
  // One aggregate refuses the live result at once. Expression columns are only noted, because they
  // matter for IN sub-selects alone.
  for (auto& field : Query.FResultFields) {
    if (field->FCalculationType != rcNone || field->FIsAggregateExpression) return false;
    if (field->FIsExpression) expressions = true;
  }
  if (Query.FSubSelectType == stSubSelect) return !expressions;
  // The SELECT of an INSERT is read live unless it reads the INSERT's own
  // target table.
  if (Query.FSubSelectType == stInsertSelect) {
    // A live read of the target could meet rows that the INSERT has just added. Directory and
    // table name are both compared without regard to case, since a table of the same name
    // elsewhere is harmless.
    const TSourceTable* target =
        Query.FParentQuery != nullptr ? Query.FParentQuery->MasterSourceTable() : nullptr;
    // Without a known target the two tables cannot be compared, so the rows are copied.
    if (target == nullptr) return false;
    for (const auto& table : Query.FSourceTables)
      if (CompareTextInsensitive(table->FDirectoryName, target->FDirectoryName) == 0 &&
          CompareTextInsensitive(table->FTableName, target->FTableName) == 0)
        return false;
    return true;
  }
  return Query.FSubSelectType == stNotSubSelect && Query.FParentQuery == nullptr;
}

// ---- joins -------------------------------------------------------------------------------------------

namespace {

bool IsComparison(const TExpToken* Token) {
  if (Token == nullptr || (Token->FTokenType != etBINARY && Token->FTokenType != etCOMPARE))
    return false;
  switch (Token->FTokenOperator) {
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE: return true;
    default: return false;
  }
}

// Looks at the first column only. A side that mixes columns of several tables is represented by
// the table of its first one.
TSourceTable* FieldTable(TExpToken* Side) { return TableOfToken(FindFirstFieldToken(Side)); }

// Sub-selects and aggregates stay where they were written.
bool FilterCannotEvaluateInWhere(const TExpToken* Token) {
  // Searches the whole tree, so a sub-select or aggregate nested deep inside a condition also
  // keeps it in place.
  if (Token == nullptr) return false;
  if (Token->FTokenOperator == eoSUBIN || Token->FTokenOperator == eoNOTSUBIN) return true;
  if (Token->FTokenType == etFUNC && IsAggregateOperator(Token->FTokenOperator)) return true;
  if (FilterCannotEvaluateInWhere(Token->FLeftExpToken) ||
      FilterCannotEvaluateInWhere(Token->FRightExpToken))
    return true;
  for (const TExpToken* argument : Token->FArgumentExpTokens)
    if (FilterCannotEvaluateInWhere(argument)) return true;
  return false;
}

// The joining table of a JOIN condition whose target is Target.
TSourceTable* FindJoinSourceTable(TExpToken* Token, TSourceTable* Target) {
  // Besides finding the table, this may turn comparisons round so that the joining table stands on
  // the left. For target C, the condition C.x = A.x becomes A.x = C.x.
  if (Token == nullptr) return nullptr;
  if (Token->FTokenType == etBINARY &&
      (Token->FTokenOperator == eoAND || Token->FTokenOperator == eoOR)) {
    TSourceTable* left = FindJoinSourceTable(Token->FLeftExpToken, Target);
    TSourceTable* right = FindJoinSourceTable(Token->FRightExpToken, Target);
    // With several joining tables the later one is taken, since the target can be read only when
    // all of them have a row. For target C, A.x = C.x AND B.y = C.y gives B when the order is A,
    // B, C.
    if (left != nullptr && right != nullptr) return left->FJoinOrder >= right->FJoinOrder ? left : right;
    return left != nullptr ? left : right;
  }
  if (Token->FTokenType == etUNARY && Token->FTokenOperator == eoNOT)
    return FindJoinSourceTable(Token->FLeftExpToken, Target);
  if (IsComparison(Token)) {
    const bool leftField = ExpTokensReferenceFields(Token->FLeftExpToken);
    const bool rightField = ExpTokensReferenceFields(Token->FRightExpToken);
    TSourceTable* left = leftField ? FieldTable(Token->FLeftExpToken) : nullptr;
    TSourceTable* right = rightField ? FieldTable(Token->FRightExpToken) : nullptr;
    if (leftField && rightField) {
      if (left != nullptr && left != Target) return left;
      if (right != nullptr && right != Target) {
        FlipJoinComparison(*Token);
        return right;
      }
      // Both sides belong to the target, so this part names no joining table. Another part of the
      // condition may still do so.
      return nullptr;
    }
    // At most one side has columns. A comparison such as B.y = 5 yields B, unless B is the target
    // itself.
    TSourceTable* side = leftField ? left : right;
    return side != Target ? side : nullptr;
  }
  if (Token->FTokenType == etEXTBINARY || Token->FTokenType == etFUNC) {
    for (TExpToken* argument : Token->FArgumentExpTokens) {
      // Each argument is judged by its first column, and the first argument from another table
      // decides.
      TSourceTable* table = FieldTable(argument);
      if (table != nullptr && table != Target) return table;
    }
  }
  return nullptr;
}

// Every column token refers to a table at or before Target in join order.
bool ReferencesPriorTables(TExpToken* Token, const TSourceTable* Target) {
  if (Token == nullptr) return true;
  if (Token->FTokenType == etFIELD && Token->FFieldName != "*") {
    const TSourceTable* table = TableOfToken(Token);
    // Columns of the target itself are allowed. A column not bound to a table passes, as it has no
    // place in the order.
    if (table != nullptr && table->FJoinOrder > Target->FJoinOrder) return false;
  }
  if (!ReferencesPriorTables(Token->FLeftExpToken, Target)) return false;
  if (!ReferencesPriorTables(Token->FRightExpToken, Target)) return false;
  for (TExpToken* argument : Token->FArgumentExpTokens)
    if (!ReferencesPriorTables(argument, Target)) return false;
  return true;
}

// Finds the table whose join of this kind points at Target, and optionally that join. Kinds are
// looked up one at a time, so a null result may only mean that the table is joined in another way.
TSourceTable* JoinerOf(TDataQuery& Query, const TSourceTable* Target, TJoinType Kind,
                       TJoin** Found = nullptr) {
  for (auto& table : Query.FSourceTables)
    for (auto& join : table->FJoins)
      if (join->FJoinType == Kind && join->FTargetTable == Target) {
        if (Found != nullptr) *Found = join.get();
        return table.get();
      }
  return nullptr;
}

// Climbs through inner joins and tests each table on the way. If A left outer joins B and B inner
// joins C, then C counts as under the left outer join, because it is blank whenever B is.
bool IsUnderJoin(TDataQuery& Query, const TSourceTable* Table, TJoinType Kind) {
  for (const TSourceTable* t = Table; t != nullptr; t = JoinerOf(Query, t, jtInner))
    if (JoinerOf(Query, t, Kind) != nullptr) return true;
  return false;
}

TSourceTable* RootOf(TDataQuery& Query, TSourceTable* Table) {
  TSourceTable* current = Table;
  // The climb is limited by the number of tables, so joins forming a circle cannot keep it
  // running.
  for (std::size_t guard = 0; guard <= Query.FSourceTables.size(); ++guard) {
    TSourceTable* up = JoinerOf(Query, current, jtInner);
    if (up == nullptr) up = JoinerOf(Query, current, jtLeftOuter);
    if (up == nullptr) up = JoinerOf(Query, current, jtRightOuter);
    if (up == nullptr) return current;
    current = up;
  }
  return current;
}

// Callers index the list with the result, so a table that is not found must raise and not return a
// number.
std::size_t PositionOf(TDataQuery& Query, const TSourceTable* Table) {
  for (std::size_t i = 0; i < Query.FSourceTables.size(); ++i)
    if (Query.FSourceTables[i].get() == Table) return i;
  Query.ExecuteError("Internal error: join optimization error");
}

}  // namespace

// Must follow every change to the list order, because the join checks compare FJoinOrder and not
// positions in the list.
void NumberSourceTables(TDataQuery& Query) {
  std::uint16_t order = 1;
  for (auto& table : Query.FSourceTables) table->FJoinOrder = order++;
}

void SortSourceTables(TDataQuery& Query) {
  // Two tables can share a number for a while after ExtractJoin has moved one. The stable sort
  // leaves such a pair in its present order.
  std::stable_sort(Query.FSourceTables.begin(), Query.FSourceTables.end(),
                   [](const std::unique_ptr<TSourceTable>& A, const std::unique_ptr<TSourceTable>& B) {
                     return A->FJoinOrder < B->FJoinOrder;
                   });
}

// Makes T the root by turning every join on the path above it. With A joining B and B joining C, a
// call for C first turns A-B, giving the list B, A, C, and then B-C, giving C, B, A.
void RerootJoins(TDataQuery& Query, TJoinType Kind, TSourceTable* T) {
  TJoin* join = nullptr;
  TSourceTable* joiner = JoinerOf(Query, T, Kind, &join);
  // A right outer path may continue upwards through inner joins, and either kind through joins
  // without a condition. A left outer join is not followed, so the path ends below it.
  if (joiner == nullptr && Kind == jtRightOuter) joiner = JoinerOf(Query, T, jtInner, &join);
  if (joiner == nullptr) joiner = JoinerOf(Query, T, jtNone, &join);
  if (joiner == nullptr) return;
  // The tables above are turned first, so the joiner is already the root of its tree when its join
  // to T is reversed.
  RerootJoins(Query, Kind, joiner);
  // Take the join out of the joiner's list and turn it round.
  std::unique_ptr<TJoin> moved;
  // Searched only now because the recursive call may have inserted a join into this list. The
  // TJoin object itself does not move, so the pointer found earlier still identifies it.
  for (auto it = joiner->FJoins.begin(); it != joiner->FJoins.end(); ++it)
    if (it->get() == join) {
      moved = std::move(*it);
      joiner->FJoins.erase(it);
      break;
    }
  if (!moved) Query.ExecuteError("Internal error: join optimization error");
  // Counts the joiner's joins as they were before the removal above. This decides how the list is
  // rearranged below.
  const std::size_t joinerJoinCount = joiner->FJoins.size() + 1;
  moved->FSourceTable = T;
  moved->FTargetTable = joiner;
  // Source and target have changed places, so the sides of the comparisons must change with them.
  moved->FlipJoinTokens();
  // A RIGHT OUTER JOIN B keeps all rows of B, which is the same as B LEFT OUTER JOIN A.
  if (moved->FJoinType == jtRightOuter) moved->FJoinType = jtLeftOuter;
  const std::int32_t position = T->GetJoinPosition(moved.get());
  T->FJoins.insert(T->FJoins.begin() + position, std::move(moved));
  const std::size_t joinerPos = PositionOf(Query, joiner);
  const std::size_t tPos = PositionOf(Query, T);
  // When the joiner has other joins too, T is put directly in front of it and the rest of the
  // order is kept. With only this one join the two tables simply trade places.
  if (joinerJoinCount > 1) {
    auto owned = std::move(Query.FSourceTables[tPos]);
    Query.FSourceTables.erase(Query.FSourceTables.begin() + static_cast<std::ptrdiff_t>(tPos));
    // The erase may have shifted the joiner, so its position is looked up again.
    const std::size_t at = PositionOf(Query, joiner);
    Query.FSourceTables.insert(Query.FSourceTables.begin() + static_cast<std::ptrdiff_t>(at),
                               std::move(owned));
  } else {
    std::swap(Query.FSourceTables[joinerPos], Query.FSourceTables[tPos]);
  }
}

// Chains the tables, each to the next, without conditions: FROM A, B, C gives A-B and B-C. This
// leaves no table unjoined, and RemoveRedundantJoins later drops the links replaced by real joins.
void AddCartesianJoins(TDataQuery& Query) {
  for (std::size_t i = 0; i + 1 < Query.FSourceTables.size(); ++i)
    Query.FSourceTables[i]->FJoins.push_back(std::make_unique<TJoin>(
        Query.FSourceTables[i].get(), jtNone, nullptr, Query.FSourceTables[i + 1].get()));
}

void AddJoinExpressions(TDataQuery& Query) {
  for (auto& expression : Query.FJoinExpressions) {
    TSourceTable* target = expression->FTargetTable;
    // The joining table is found through the tables bound to the columns, so verification has to
    // come first.
    VerifyCondition(Query, expression->FJoinTokens, &TDataQuery::BindSourceField);
    TSourceTable* source = FindJoinSourceTable(expression->FJoinTokens, target);
    if (source == nullptr)
      GeneralErrorAt(Query, expression->FJoinTokens,
                     "JOIN clause expression for table " + target->AliasName() + " is invalid");
    // A condition can be tested only when all its tables have a row. In A JOIN B ON A.x = C.x,
    // with C named later, the reference to C is refused. The numbers compared are still those of
    // the written order.
    if (source->FJoinOrder >= target->FJoinOrder ||
        !ReferencesPriorTables(expression->FJoinTokens, target))
      GeneralErrorAt(Query, expression->FJoinTokens,
                     "Table correlation name " + source->AliasName() +
                         " in JOIN clause expression is invalid");
    TExpToken* condition = expression->FJoinTokens;
    // The condition passes to the join, so the expression gives up its pointer first and two
    // owners never hold the same tree.
    expression->FJoinTokens = nullptr;
    source->AddJoin(expression->FJoinType, condition, target);
  }
}

namespace {

// The conjuncts of an AND tree, the AND nodes themselves in Shells.
void SplitConjuncts(TExpToken* Token, std::vector<TExpToken*>& Into,
                    std::vector<TExpToken*>& Shells) {
  // Works from left to right: (a AND b) AND c gives a, b, c and two shells. Nothing is unlinked
  // yet, so a caller that changes nothing can go on using the tree.
  if (Token == nullptr) return;
  if (Token->FTokenType == etBINARY && Token->FTokenOperator == eoAND) {
    Shells.push_back(Token);
    SplitConjuncts(Token->FLeftExpToken, Into, Shells);
    SplitConjuncts(Token->FRightExpToken, Into, Shells);
    return;
  }
  Into.push_back(Token);
}

// Frees the AND nodes of a split tree, not their operands.
void FreeShells(std::vector<TExpToken*>& Shells) {
  for (TExpToken*& shell : Shells) {
    // FreeExpTokens frees what hangs below a token. Without unlinking first, the conjuncts still
    // in use would go with the AND node.
    shell->FLeftExpToken = nullptr;
    shell->FRightExpToken = nullptr;
    FreeExpTokens(shell);
  }
  Shells.clear();
}

void CollectFields(TExpToken* Token, std::vector<TExpToken*>& Into) {
  if (Token == nullptr) return;
  if (Token->FTokenType == etFIELD) Into.push_back(Token);
  CollectFields(Token->FLeftExpToken, Into);
  CollectFields(Token->FRightExpToken, Into);
  for (TExpToken* argument : Token->FArgumentExpTokens) CollectFields(argument, Into);
}

// The one source table of this query a column expression refers to (null
// when it refers to none, to several, or to a table of another query).
TSourceTable* SingleTable(TDataQuery& Query, TExpToken* Side) {
  std::string aliases;
  // Several tables come back as one text with semicolons between them, so a semicolon means that
  // the side is not from a single table.
  if (Query.GetExpressionTables(aliases, Side) || aliases.empty() ||
      aliases.find(';') != std::string::npos)
    return nullptr;
  TSourceTable* table = Query.FindSourceTable(aliases);
  std::vector<TExpToken*> fields;
  CollectFields(Side, fields);
  // A table of an outer query can have the same correlation name. Comparing the bound table
  // objects tells them apart where the name cannot.
  for (TExpToken* field : fields)
    if (TableOfToken(field) != table) return nullptr;
  return table;
}

// B is the target of one of A's typed joins, or is reached from one.
bool Reaches(const TSourceTable* A, const TSourceTable* B, std::size_t Depth = 0) {
  // Ends the search should the joins form a circle.
  if (Depth > 64) return false;
  for (const auto& join : A->FJoins) {
    if (join->FJoinType == jtNone) continue;
    if (join->FTargetTable == B || Reaches(join->FTargetTable, B, Depth + 1)) return true;
  }
  return false;
}

bool IsTypedJoinTarget(TDataQuery& Query, const TSourceTable* Table) {
  for (auto& table : Query.FSourceTables)
    for (auto& join : table->FJoins)
      if (join->FJoinType != jtNone && join->FTargetTable == Table) return true;
  return false;
}

// Whether a comparison of two columns of different tables at the top of
// the WHERE clause became a join (taking the comparison).
bool ExtractJoin(TDataQuery& Query, TExpToken* Token) {
  // A return of true means the token now belongs to a join and must not be used in the WHERE
  // clause again. On false it stays with the caller, possibly with its sides exchanged but the
  // meaning unchanged.
  if (!IsComparison(Token)) return false;
  TExpToken* left = Token->FLeftExpToken;
  TExpToken* right = Token->FRightExpToken;
  if (!ExpTokensReferenceFields(left) || !ExpTokensReferenceFields(right)) return false;
  // A side holding a constant (a column plus a number) stays a row test.
  if (ExpTokensContainConstants(left) || ExpTokensContainConstants(right)) return false;
  if (FilterCannotEvaluateInWhere(Token)) return false;
  TSourceTable* joining = SingleTable(Query, left);
  TSourceTable* target = SingleTable(Query, right);
  if (joining == nullptr || target == nullptr || joining == target) return false;
  // The earlier table does the joining, so B.x = A.x is handled as A.x = B.x.
  if (target->FJoinOrder < joining->FJoinOrder) {
    FlipJoinComparison(*Token);
    std::swap(joining, target);
  }
  // A second comparison between the same two tables adds to the existing join and does not create
  // another.
  if (TJoin* join = joining->GetJoin(jtInner, target)) {
    join->AddJoinTokens(jtInner, Token);
    return true;
  }
  // Put into the outer join's condition, the comparison would decide which rows are matched and
  // not which are kept. As a row test it drops the unmatched ones, as a WHERE clause must.
  if (joining->IsJoinedTo(jtLeftOuter, target) || target->IsJoinedTo(jtLeftOuter, joining))
    return false;
  // The two tables may already be joined in the other direction, and the comparison then follows
  // that direction.
  if (TJoin* join = target->GetJoin(jtInner, joining)) {
    FlipJoinComparison(*Token);
    join->AddJoinTokens(jtInner, Token);
    return true;
  }
  // A table an outer join may leave blank keeps the comparison as a row
  // test: it cannot also be the target of an inner join.
  if (JoinerOf(Query, target, jtInner) == nullptr) {
    if (IsTypedJoinTarget(Query, target)) return false;
    joining->AddJoin(jtInner, Token, target);
    Query.FJoinedResult = true;
    return true;
  }
  // Placing the joining table below the target would close a circle if it already leads there, and
  // would give it a second joiner if it has one.
  if (Reaches(joining, target) || IsTypedJoinTarget(Query, joining)) return false;
  // The table an UPDATE or DELETE changes stays the driver.
  if ((Query.FQueryType == qtUpdate || Query.FQueryType == qtDelete) &&
      joining == Query.FSourceTables.front().get())
    return false;
  // The target is joined already: the joining table joins below it.
  FlipJoinComparison(*Token);
  // For FROM A, B, C WHERE A.x = C.x AND B.y = C.y, the first comparison joins A to C. The second
  // finds C taken, so B joins below C and the reading order becomes A, C, B.
  target->AddJoin(jtInner, Token, joining);
  // B gets the number 4 after C's 3, and tables joined below it move up too. The list itself is
  // sorted only later, in PrepareSelect.
  joining->FJoinOrder = static_cast<std::uint16_t>(target->FJoinOrder + 1);
  joining->BumpJoinOrders();
  Query.FJoinedResult = true;
  return true;
}

}  // namespace

// Comparisons of columns of two tables ANDed at the top of the WHERE
// clause become inner joins; everything else stays in the WHERE clause,
// whose rest is tested on each combined row.
void ExtractJoins(TDataQuery& Query) {
  // One table has nothing to join, so the call made for a live result ends here.
  if (Query.FWhereExpressionTokens == nullptr || Query.FSourceTables.size() < 2) return;
  std::vector<TExpToken*> conjuncts, shells;
  SplitConjuncts(Query.FWhereExpressionTokens, conjuncts, shells);
  std::vector<TExpToken*> kept;
  for (TExpToken* conjunct : conjuncts)
    if (!ExtractJoin(Query, conjunct)) kept.push_back(conjunct);
  // Nothing was taken, so the tree with its AND nodes is still whole and stays in place.
  if (kept.size() == conjuncts.size()) return;
  FreeShells(shells);
  Query.FWhereExpressionTokens = nullptr;
  // AND is rebuilt in the original order from the remaining conditions. If every one became a
  // join, the clause stays null and the flag below is cleared.
  for (TExpToken* conjunct : kept) AndExpTokens(Query.FWhereExpressionTokens, conjunct);
  Query.FHasWhereExpression = Query.FWhereExpressionTokens != nullptr;
  // The rebuilt tree has new AND nodes, so it is verified again.
  if (Query.FWhereExpressionTokens != nullptr)
    VerifyCondition(Query, Query.FWhereExpressionTokens, &TDataQuery::BindSourceField);
}

// The parts of an inner join's condition that refer to one table (and
// compare no two columns) move into the WHERE clause, where they become
// filters applied before any join; a join under a left outer join keeps
// them.
void ReduceJoins(TDataQuery& Query) {
  for (auto& table : Query.FSourceTables) {
    for (auto& join : table->FJoins) {
      if (join->FJoinType != jtInner || join->FJoinTokens == nullptr) continue;
      // Below an outer join the condition decides which rows are matched. If B inner joins C ON
      // B.x = C.x AND C.z = 1 under A LEFT OUTER JOIN, testing C.z = 1 in the WHERE clause would
      // drop the rows of A without a match.
      if (IsUnderJoin(Query, table.get(), jtLeftOuter) ||
          IsUnderJoin(Query, table.get(), jtRightOuter))
        continue;
      std::vector<TExpToken*> conjuncts, shells;
      SplitConjuncts(join->FJoinTokens, conjuncts, shells);
      std::vector<TExpToken*> kept, moved;
      for (TExpToken* conjunct : conjuncts) {
        std::string aliases;
        // With A JOIN B ON A.x = B.x AND B.y > 5, the second part moves and the first one stays,
        // as it refers to two tables.
        const bool single = ExpTokensReferenceFields(conjunct) &&
                            !Query.ContainsJoinCondition(conjunct) &&
                            !Query.GetExpressionTables(aliases, conjunct) && !aliases.empty() &&
                            aliases.find(';') == std::string::npos &&
                            !FilterCannotEvaluateInWhere(conjunct);
        (single ? moved : kept).push_back(conjunct);
      }
      // Nothing moves, so the split tree is left intact. The AND nodes may be freed only after
      // this test.
      if (moved.empty()) continue;
      FreeShells(shells);
      // Stays null if every part moves. The inner join then has no condition of its own, and the
      // WHERE clause does the selecting.
      join->FJoinTokens = nullptr;
      for (TExpToken* conjunct : kept) AndExpTokens(join->FJoinTokens, conjunct);
      for (TExpToken* conjunct : moved) AndExpTokens(Query.FWhereExpressionTokens, conjunct);
      Query.FHasWhereExpression = true;
      VerifyCondition(Query, Query.FWhereExpressionTokens, &TDataQuery::BindSourceField);
      if (join->FJoinTokens != nullptr)
        VerifyCondition(Query, join->FJoinTokens, &TDataQuery::BindSourceField);
    }
  }
}

void ResolveRightOuterJoins(TDataQuery& Query) {
  // Each pass turns one path and then starts over, since the lists being walked have changed. The
  // number of passes is limited, so the loop ends in any case.
  for (std::size_t pass = 0; pass <= Query.FSourceTables.size() * 2; ++pass) {
    TSourceTable* found = nullptr;
    for (auto& table : Query.FSourceTables)
      if (IsUnderJoin(Query, table.get(), jtRightOuter)) {
        found = table.get();
        break;
      }
    if (found == nullptr) return;
    // The table under the right outer join becomes the root of its tree.
    TSourceTable* target = found;
    // The table found may hang below the right outer join through inner joins. The climb reaches
    // the direct target, which is the one to become the root.
    while (JoinerOf(Query, target, jtRightOuter) == nullptr) {
      TSourceTable* up = JoinerOf(Query, target, jtInner);
      if (up == nullptr) break;
      target = up;
    }
    // The table being changed must keep driving, and turning this tree would take that place from
    // it.
    if ((Query.FQueryType == qtUpdate || Query.FQueryType == qtDelete) &&
        RootOf(Query, target) == Query.FSourceTables.front().get())
      VerifierOf(Query).GeneralError(target->FLine, target->FColumn,
                                     target->TableName() +
                                         " table cannot be the target of a RIGHT OUTER JOIN");
    RerootJoins(Query, jtRightOuter, target);
    NumberSourceTables(Query);
  }
}

void RemoveRedundantJoins(TDataQuery& Query) {
  for (auto& table : Query.FSourceTables) {
    // Runs backwards, so removing an entry does not shift the ones still to be visited.
    for (std::size_t i = table->FJoins.size(); i-- > 0;) {
      TJoin& join = *table->FJoins[i];
      bool other = false;
      for (auto& t : Query.FSourceTables)
        for (auto& j : t->FJoins)
          if (j.get() != &join && j->FJoinType != jtNone && j->FTargetTable == join.FTargetTable)
            other = true;
      // A table can be positioned by one joining row only, so two joins with a type on the same
      // target are an error.
      if (other && join.FJoinType != jtNone)
        GeneralErrorAt(Query, join.FJoinTokens,
                       "Table correlation name " + join.FTargetTable->AliasName() +
                           " is the target of multiple join conditions in the WHERE or JOIN "
                           "clause");
      // Drops a link without condition when a real join reaches the same table, or when it points
      // at the first table, which drives and has no joiner. The list must be sorted before this,
      // or the wrong table would count as first.
      if ((other && join.FJoinType == jtNone) ||
          (join.FJoinType == jtNone && join.FTargetTable == Query.FSourceTables.front().get()))
        table->FJoins.erase(table->FJoins.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Each table learns the join that targets it.
void SettleJoins(TDataQuery& Query) {
  // Cleared first, because turning or removing joins can leave pointers to joins that no longer
  // target the table.
  for (auto& table : Query.FSourceTables) table->FJoinedBy = nullptr;
  for (auto& table : Query.FSourceTables)
    for (auto& join : table->FJoins) {
      join->FTargetTable->FJoinedBy = join.get();
      if (join->FJoinType != jtNone) Query.FJoinedResult = true;
    }
  // Tables listed without any condition are still combined row by row, so they count as joined
  // too.
  if (Query.FSourceTables.size() > 1) Query.FJoinedResult = true;
}

namespace {

// Every join condition refers only to tables read before its target.
bool JoinsInOrder(TDataQuery& Query) {
  std::function<bool(TExpToken*, std::uint16_t)> upTo = [&](TExpToken* Token, std::uint16_t Order) {
    if (Token == nullptr) return true;
    if (Token->FTokenType == etFIELD) {
      const TSourceTable* table = TableOfToken(Token);
      // The limit is the target's own number, so the condition may use the target and the tables
      // before it. A column not bound to a table passes.
      if (table != nullptr && table->FJoinOrder > Order) return false;
    }
    if (!upTo(Token->FLeftExpToken, Order) || !upTo(Token->FRightExpToken, Order)) return false;
    for (TExpToken* argument : Token->FArgumentExpTokens)
      if (!upTo(argument, Order)) return false;
    return true;
  };
  for (auto& table : Query.FSourceTables)
    for (auto& join : table->FJoins)
      if (!upTo(join->FJoinTokens, join->FTargetTable->FJoinOrder)) return false;
  return true;
}

// The smallest table that may drive instead of the driver: an inner-join
// target whose joiner is not under a left outer join, not tried yet, with
// fewer rows than the driver (the earlier on equal counts). The table an
// UPDATE or DELETE changes always drives: a promoted table would take its
// place.
TSourceTable* SmallestTable(TDataQuery& Query) {
  if (Query.FNoJoinOptimizations) return nullptr;
  if (Query.FQueryType == qtUpdate || Query.FQueryType == qtDelete) return nullptr;
  // Join scan conditions on any table rule out a change of driver altogether.
  for (auto& table : Query.FSourceTables)
    if (table->FJoinScanTokens != nullptr) return nullptr;
  TSourceTable* driver = Query.MasterSourceTable();
  TSourceTable* best = nullptr;
  std::int32_t bestCount = 0;
  for (auto& table : Query.FSourceTables) {
    TSourceTable* joiner = JoinerOf(Query, table.get(), jtInner);
    // Moving such a table to the front would mean turning a left outer join, which RerootJoins
    // does not do.
    if (joiner == nullptr || IsUnderJoin(Query, joiner, jtLeftOuter)) continue;
    if (std::find(Query.FLastSmallestTable.begin(), Query.FLastSmallestTable.end(), table.get()) !=
        Query.FLastSmallestTable.end())
      continue;
    const std::int32_t count = table->FDataCursor->RecordCount();
    // The strict comparison keeps the earlier of two equal tables.
    if (best == nullptr || count < bestCount) {
      best = table.get();
      bestCount = count;
    }
  }
  // The gain must be real: with 500 rows in the driver, a candidate with 40 is taken and one with
  // 500 is not.
  if (best == nullptr || bestCount >= driver->FDataCursor->RecordCount()) return nullptr;
  return best;
}

}  // namespace

void VerifyConditionsAgain(TDataQuery& Query) {
  // Only binding and typing are repeated. VerifyCondition has already transformed the booleans of
  // the WHERE and join trees, so that option is off.
  VerifyTree(Query, Query.FWhereExpressionTokens, &TDataQuery::BindSourceField, false, true);
  for (auto& table : Query.FSourceTables) {
    for (auto& join : table->FJoins)
      VerifyTree(Query, join->FJoinTokens, &TDataQuery::BindSourceField, false, true);
    VerifyTree(Query, table->FJoinScanTokens, &TDataQuery::BindSourceField, false, true);
  }
}

namespace {

// The levels of every join condition's filter combined by the AND rule;
// each join keeps its own.
TOptimizeLevel CombinedJoinLevel(TDataQuery& Query) {
  // Starts at full, the level that also remains when no join has a condition.
  TOptimizeLevel level = olFull;
  for (auto& table : Query.FSourceTables)
    for (auto& join : table->FJoins) {
      if (join->FJoinTokens == nullptr) continue;
      // Each call overwrites the level stored in the join, so those values describe the join order
      // tried last.
      join->FJoinOptimizeLevel = join->GetConditionOptimizeLevel();
      level = TDataCursor::EvaluateAndOptimizeLevels(level, join->FJoinOptimizeLevel);
    }
  return level;
}

// A full level must stay full and a partial one must not fall to none.
bool LevelKept(TOptimizeLevel Before, TOptimizeLevel After) {
  if (Before == olFull) return After == olFull;
  if (Before == olPartial) return After != olNone;
  return true;
}

}  // namespace

// Tries one smaller table after another as driver and keeps each that does not worsen the joins.
// Returns whether the order changed. It works on joins that have already been prepared.
bool OptimizeJoins(TDataQuery& Query) {
  Query.FLastSmallestTable.clear();
  bool changed = false;
  TOptimizeLevel level = CombinedJoinLevel(Query);
  for (std::size_t round = 0; round < Query.FSourceTables.size(); ++round) {
    TSourceTable* candidate = SmallestTable(Query);
    if (candidate == nullptr) break;
    TSourceTable* driver = Query.MasterSourceTable();
    RerootJoins(Query, jtInner, candidate);
    NumberSourceTables(Query);
    // Remembered whether or not it succeeds, so that a table is tried only once.
    Query.FLastSmallestTable.push_back(candidate);
    // An order in which some condition needs a table not yet read cannot be used, so it gets the
    // lowest level without being measured.
    const TOptimizeLevel after =
        JoinsInOrder(Query) ? CombinedJoinLevel(Query) : olNone;
    // The order is tested again because LevelKept accepts anything when the earlier level was
    // none, even the olNone that stands for an unusable order.
    if (JoinsInOrder(Query) && Query.MasterSourceTable() == candidate &&
        LevelKept(level, after)) {
      changed = true;
      // The next candidate has to match the level just reached, which may be better than the one
      // at the start.
      level = after;
    } else {
      // Making the old driver the root again turns the same path back.
      RerootJoins(Query, jtInner, driver);
      NumberSourceTables(Query);
    }
  }
  // Joins may have been turned and turned back, so the links from tables to their joins are
  // renewed in both cases.
  SettleJoins(Query);
  return changed;
}

// ---- SELECT ------------------------------------------------------------------------------------------

void TDataQuery::PrepareSelect() {
  // Here only the result table is set up; no source table is opened and no clause is checked.
  if (FIdentityOnly) {
    LocateResultTable(*this, true);
    CreateResultTable(*this);
    return;
  }
  // Columns are bound against open cursors, so the tables come first, and every later step needs
  // typed and numbered result columns.
  OpenSourceTables(*this);
  PrepareResultFields(*this);
  if (FDistinctResult && FGroupedResult) {
    // DISTINCT is dropped only when the groups are told apart by result
    // columns; otherwise it removes duplicate rows after the grouping.
    bool allShown = true;
    // SELECT DISTINCT City with GROUP BY City already has one row for each city. If only COUNT(*)
    // is shown, two cities can give equal rows, so DISTINCT must stay.
    for (auto& item : FGroupByFields) {
      std::uint16_t number = 0;
      const bool byNumber = item->FExpressionTokens != nullptr &&
                            item->FExpressionTokens->FTokenType == etCONST;
      // CheckGroupBy has not run yet, so a number out of range is possible. It counts as not shown
      // here and raises its error later.
      const TResultField* column =
          byNumber ? (item->FFieldNum >= 1 && item->FFieldNum <= FResultFields.size()
                          ? FResultFields[item->FFieldNum - 1].get()
                          : nullptr)
                   : FindResultField(item->FAliasName, item->FFieldName, false, number);
      if (column == nullptr || column->FIsHidden) allShown = false;
    }
    if (allShown) FDistinctResult = false;
  }
  if (!FGroupedResult) {
    if (FHavingResult)
      GeneralErrorAt(*this, FHavingExpressionTokens,
                     "A GROUP BY clause must exist in order to use the HAVING clause");
    // Aggregates alone, without GROUP BY, treat the whole input as one group. The grouped flag is
    // then set as well, and the single-row flag tells later steps that there are no GROUP BY items
    // to check.
    FSingleRowResult = FContainsCalcFields && !FContainsNonCalcFields;
    if (FSingleRowResult) FGroupedResult = true;
    FSimpleFunctionResult = IsSimpleFunctionResult(*this);
  }
  // FindOrderByIndex reads the column numbers this check fills in. It is called even without ORDER
  // BY, because it also clears old results.
  if (FOrderedResult) CheckOrderBy(*this);
  FindOrderByIndex(*this);
  if (CanBeLiveResult(*this)) {
    FInPlaceResult = true;
    FLiveResult = true;
    if (FWhereExpressionTokens != nullptr) {
      VerifyCondition(*this, FWhereExpressionTokens, &TDataQuery::BindSourceField);
      ExtractJoins(*this);
    }
    TSourceTable& base = *MasterSourceTable();
    if (FSubSelectType == stNotSubSelect && FParentQuery == nullptr) {
      TDataCursor& cursor = *base.FDataCursor;
      // The result keeps its base table in use as a client of its own: the
      // close of a cursor that is both a source and a result gives the
      // count back.
      if (cursor.SourceTable() && !cursor.ResultSet() && cursor.DataTable() != nullptr)
        cursor.DataTable()->IncClientUseCount();
      // Set after the test above, so a cursor already marked as a result is not counted a second
      // time.
      cursor.SetResultSet(true);
    }
    InstallLiveMapping(*this);
    // The result is the base table's cursor itself: moving or filtering one moves or filters the
    // other.
    FResultTable = base.FDataCursor;
    // An IN sub-select is read without an index position of its own. An ordered result uses the
    // index found for it, any other uses position 0.
    const std::uint8_t position =
        FSubSelectType == stSubSelect ? kNoIndexPos : (FOrderedResult ? FOrderByIndexPos : 0);
    FResultTable->InternalSetIndexPos(position);
    FResultTable->UpdateRangeSequenceNumbers();
    FResultTable->SetToBegin();
    return;
  }
  FLiveResult = false;
  FInPlaceResult = false;
  // From here on rows are copied, and both live flags are cleared for the steps that follow.
  InitializeRecordBuffers(*this);
  // Links without conditions come first, then the JOIN clauses. Right outer joins are turned into
  // left ones before the WHERE clause is read, so ExtractJoin has to look out for left outer joins
  // only.
  AddCartesianJoins(*this);
  AddJoinExpressions(*this);
  ResolveRightOuterJoins(*this);
  // When every row is copied anyway, reading in index order saves nothing. With TOP it allows
  // reading to stop early.
  if (FTopRows == -1) FOrderByExistingIndex = false;
  // Reading in an index led by the first ORDER BY column can stop early only
  // for plain rows of one table kept to TOP.
  if (FTopRows == -1 || FOrderByExistingIndex || FSourceTables.size() != 1 || FGroupedResult ||
      FDistinctResult || FHavingResult || FSubSelectType != stNotSubSelect || FIdentityOnly)
    FOrderByLeadingIndex = false;
  if (FWhereExpressionTokens != nullptr) {
    VerifyCondition(*this, FWhereExpressionTokens, &TDataQuery::BindSourceField);
    FHasScanExpressions = true;
    ExtractJoins(*this);
  }
  // Three passes: columns inside aggregate calls are bound to tables, each call is replaced by the
  // result column that computes it, then the remaining columns are bound to result columns. In
  // HAVING SUM(Qty) > 10 AND City = 'X', Qty goes first, then SUM, then City.
  if (FHavingExpressionTokens != nullptr) {
    VerifyTree(*this, FHavingExpressionTokens, &BindHavingArgumentField, false, true);
    PrepareHavingCalls(*this, FHavingExpressionTokens);
    VerifyCondition(*this, FHavingExpressionTokens, &BindHavingResultField);
  }
  // ExtractJoin changes join numbers without moving tables and can leave gaps. Sorting and
  // numbering again makes list and numbers agree before the steps below rely on the first table.
  SortSourceTables(*this);
  NumberSourceTables(*this);
  RemoveRedundantJoins(*this);
  ReduceJoins(*this);
  // A single-row result is marked as grouped but has no GROUP BY items, so it skips that check.
  if (FGroupedResult && !FSingleRowResult) {
    CheckGroupBy(*this);
  } else if (FDistinctResult) {
    CheckDistinct(*this);
  }
  if (FGroupedResult && FDistinctResult) CheckDistinct(*this);
  // Comes after the last step that adds, turns or removes joins, so each table ends up pointing at
  // its final join.
  SettleJoins(*this);
  LocateResultTable(*this, true);
  CreateResultTable(*this);
}

}  // namespace tarvel
