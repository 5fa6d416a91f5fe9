// Preparation of INSERT, UPDATE and DELETE, and the reading of the rows
// UPDATE and DELETE change.
//
// The source tables are opened as SELECT opens them. UPDATE and DELETE join
// them as SELECT does (a condition-less join from each table to the next,
// the JOIN clauses of every kind, RIGHT OUTER joins turned round, WHERE
// comparisons of two tables as inner joins) with the changed table, the
// first one, as the driver, and read their combined rows through the
// source tables' joined reading; the rest of the WHERE condition is tested
// on each combined row. The assigned columns are bound to the changed table
// and their values verified.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

TSourceTable* FindTableForField(const TDataQuery& Query, const std::string& AliasName,
                                const std::string& FieldName, std::uint16_t& FieldNum) {
  return Query.FindSourceTableForField(AliasName, FieldName, FieldNum, false);
}

void PrepareUpdateFields(TDataQuery& Query, bool AllowStar) {
  TExpressionVerifier& verifier = *Query.QueryStatement()->ExpressionVerifier();
  TSourceTable& target = *Query.MasterSourceTable();
  TDataCursor& cursor = *target.FDataCursor;
  // Field takes column Number of the target, described by Definition (its
  // name too, unless Field has it already), and its token is bound to it
  // without looking its name up again.
  auto bind = [&](TUpdateField& Field, std::uint16_t Number, const TFieldDefinition& Definition,
                  bool NameSet) {
    Field.FSourceTable = &target;
    Field.FAliasName = target.AliasName();
    if (!NameSet) Field.FFieldName = GetShortString(Definition.FieldName, kMaxFieldNameLength);
    Field.FFieldNum = Number;
    Field.FDataType = Definition.DataType;
    Field.FSubType = Definition.SubType;
    Field.FDataSize = Definition.DataSize;
    Field.FDataDecimals = Definition.DataDecimals;
    if (TExpToken* token = Field.FExpressionTokens) TDataQuery::BindTableField(token, target, Number);
    if (Definition.DataType == dtBlob) Query.FHasBlobFields = true;
  };
  // A "*" stands for every column of the table: its fields take the
  // columns' numbers by position (as TSourceTable::FindField numbers them)
  // and are bound as they are made; a column given by name is looked up
  // below.
  const bool star = std::any_of(Query.FUpdateFields.begin(), Query.FUpdateFields.end(),
                                [](const auto& field) { return field->FFieldName == "*"; });
  if (star) {
    std::vector<std::unique_ptr<TUpdateField>> fields;
    fields.reserve(Query.FUpdateFields.size() + cursor.PhysicalFieldCount());
    for (auto& field : Query.FUpdateFields) {
      if (field->FFieldName != "*") {
        fields.push_back(std::move(field));
        continue;
      }
      if (!AllowStar) verifier.ExpectedTokenTypesError(field->FExpressionTokens, {etFIELD});
      const std::int32_t line = field->FExpressionTokens ? field->FExpressionTokens->FLine : 0;
      const std::int32_t column = field->FExpressionTokens ? field->FExpressionTokens->FColumn : 0;
      for (std::uint16_t i = 1; i <= cursor.PhysicalFieldCount(); ++i) {
        const TFieldDefinition& definition = *cursor.GetPhysicalFieldDefinitionByPos(i);
        if (definition.Hidden != 0) continue;
        // No column token: VerifyUpdateValues checks the value against
        // the column's type through a token bound in turn to each.
        auto added = std::make_unique<TUpdateField>(&Query);
        added->FFieldName = GetShortString(definition.FieldName, kMaxFieldNameLength);
        added->FLine = line;
        added->FColumn = column;
        added->FExpressionLiteral = added->FFieldName;
        // Bound now when column i by number is the column at position i,
        // as it is unless the numbers have gaps; else looked up below.
        if (cursor.GetPhysicalFieldDefinition(i) == &definition) bind(*added, i, definition, true);
        else added->FFieldNum = i;
        fields.push_back(std::move(added));
      }
    }
    Query.FUpdateFields = std::move(fields);
  }
  for (const auto& owned : Query.FUpdateFields) {
    TUpdateField* field = owned.get();
    // The parser leaves every field unbound: one bound already is a column
    // of the "*", bound as it was made.
    if (field->FSourceTable != nullptr) continue;
    std::uint16_t number = field->FFieldNum;
    TSourceTable* table =
        number != 0 ? &target
                    : FindTableForField(Query, field->FAliasName, field->FFieldName, number);
    if (table == nullptr) verifier.ExpectedTokenTypesError(field->FExpressionTokens, {etFIELD});
    if (table != &target) {
      const TExpToken* at = field->FExpressionTokens;
      verifier.GeneralError(at ? at->FLine : 0, at ? at->FColumn : 0,
                            "Only columns from the table being updated can be assigned a value");
    }
    bind(*field, number, *cursor.GetPhysicalFieldDefinition(number), false);
  }
  const std::size_t columns = Query.FUpdateFields.size();
  const std::size_t values = Query.FUpdateValues.size();
  if (columns != values && columns > 0) {
    const TUpdateField& field =
        values > columns ? *Query.FUpdateFields.back() : *Query.FUpdateFields[values];
    const TExpToken* at = field.FExpressionTokens;
    verifier.GeneralError(at ? at->FLine : field.FLine, at ? at->FColumn : field.FColumn,
                          "The number of columns must match match the number of values");
  }
}

void AddInsertSelectValues(TDataQuery& Query) {
  TDataQuery& select = *Query.FSubQueries.front();
  for (const auto& column : select.FResultFields) {
    if (column->FIsHidden) continue;
    auto value = std::make_unique<TUpdateValue>(&Query);
    value->FExpressionLiteral = column->FExpressionLiteral;
    if (select.FLiveResult) {
      value->FExpressionTokens = CopyExpTokens(column->FExpressionTokens);
    } else {
      auto* token = new TExpToken;
      token->FTokenType = etFIELD;
      token->FSourceAlias = column->FAliasName;
      token->FFieldName = column->FResultName;
      token->FFieldNumber = column->FResultNum;
      token->FDataType = column->FResultDataType;
      token->FSubType = column->FResultSubType;
      token->SetDataSize(column->FResultDataSize);
      token->FDataDecimals = column->FResultDataDecimals;
      if (column->FExpressionTokens != nullptr) {
        token->FLine = column->FExpressionTokens->FLine;
        token->FColumn = column->FExpressionTokens->FColumn;
      }
      value->FExpressionTokens = token;
    }
    Query.FUpdateValues.push_back(std::move(value));
  }
}

// UPDATE and DELETE: the joins of the source tables below the changed
// table (which stays the driver), the WHERE condition verified, the right
// to change the table checked, and the assigned columns of an UPDATE.
void PrepareJoinedChange(TDataQuery& Query) {
  OpenSourceTables(Query);
  InitializeRecordBuffers(Query);
  TSourceTable* target = Query.MasterSourceTable();
  AddCartesianJoins(Query);
  AddJoinExpressions(Query);
  ResolveRightOuterJoins(Query);
  if (Query.FWhereExpressionTokens != nullptr) {
    TExpressionVerifier& verifier = *Query.QueryStatement()->ExpressionVerifier();
    verifier.SetFieldCallback(&Query, &TDataQuery::BindSourceField);
    verifier.VerifyExpression(Query.FWhereExpressionTokens, true, true);
    verifier.CheckBooleanTypes(Query.FWhereExpressionTokens, false);
    Query.FHasScanExpressions = true;
    ExtractJoins(Query);
  }
  SortSourceTables(Query);
  NumberSourceTables(Query);
  // Turning a RIGHT OUTER join round puts its target in front of the
  // tables it is chained to; the changed table must stay in front.
  if (Query.MasterSourceTable() != target)
    Query.QueryStatement()->ExpressionVerifier()->GeneralError(
        target->FLine, target->FColumn,
        target->TableName() + " table cannot be the target of a RIGHT OUTER JOIN");
  Query.CheckRights(target->FDataDirectory);
  RemoveRedundantJoins(Query);
  ReduceJoins(Query);
  if (Query.FQueryType == qtUpdate) {
    PrepareUpdateFields(Query, false);
    Query.VerifyUpdateValues(true);
  }
  SettleJoins(Query);
}

}  // namespace

// ---- preparation ----------------------------------------------------------------------------------------

void TDataQuery::PrepareInsert() {
  OpenSourceTables(*this);
  InitializeRecordBuffers(*this);
  CheckRights(MasterSourceTable()->FDataDirectory);
  if (!FSubQueries.empty() && FSubQueries.front()->FSubSelectType == stInsertSelect)
    AddInsertSelectValues(*this);
  PrepareUpdateFields(*this, true);
  VerifyUpdateValues(true);
}

void TDataQuery::PrepareUpdate() { PrepareJoinedChange(*this); }

void TDataQuery::PrepareDelete() { PrepareJoinedChange(*this); }

void TDataQuery::VerifyUpdateValues(bool AllowUnknownTypes) {
  TExpressionVerifier& verifier = *FQueryStatement->ExpressionVerifier();
  const bool insertSelect =
      FQueryType == qtInsert && !FSubQueries.empty() &&
      FSubQueries.front()->FSubSelectType == stInsertSelect;
  // The column token of the columns of a "*", made at the first and bound
  // to each in turn as its own token would be.
  std::unique_ptr<TExpToken> starColumn;
  for (std::size_t i = 0; i < FUpdateValues.size() && i < FUpdateFields.size(); ++i) {
    TExpToken* value = FUpdateValues[i]->FExpressionTokens;
    const TUpdateField& field = *FUpdateFields[i];
    TExpToken* column = field.FExpressionTokens;
    if (value == nullptr) continue;
    if (column == nullptr && field.FSourceTable != nullptr) {
      if (!starColumn) {
        starColumn = std::make_unique<TExpToken>();
        starColumn->FTokenType = etFIELD;
      }
      column = starColumn.get();
      column->FFieldName = field.FFieldName;
      column->FLine = field.FLine;
      column->FColumn = field.FColumn;
      if (!BindTableField(column, *field.FSourceTable, field.FFieldNum)) column = nullptr;
    }
    if (!insertSelect) {
      if (FQueryType == qtInsert)
        verifier.SetFieldCallback(nullptr, nullptr);
      else
        verifier.SetFieldCallback(this, &TDataQuery::BindSourceField);
      verifier.VerifyExpression(value, false, AllowUnknownTypes);
    }
    if (column != nullptr) {
      verifier.VerifyDateTimeLiteral(column, value);
      verifier.CheckArgumentTypes(column, value, AllowUnknownTypes);
    }
  }
}

// ---- execution ------------------------------------------------------------------------------------------

void TDataQuery::RefreshSourceTables() {
  for (auto& table : FSourceTables)
    if (table->FDataCursor != nullptr) table->FDataCursor->Refresh();
}

void TDataQuery::RefreshExtraTables() {
  for (auto& table : FExtraTables) {
    if (table->FDataCursor == nullptr)
      ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    table->FDataCursor->Refresh();
  }
}

bool TDataQuery::FirstRow() {
  if (FSourceTables.empty()) return false;
  return MasterSourceTable()->FirstRecordRead(jtNone);
}

bool TDataQuery::NextRow() {
  if (FSourceTables.empty()) return false;
  return MasterSourceTable()->NextRecordRead();
}

bool TDataQuery::RefreshRow() {
  if (FSourceTables.empty()) return false;
  return MasterSourceTable()->RefreshRecordRead();
}

}  // namespace tarvel
