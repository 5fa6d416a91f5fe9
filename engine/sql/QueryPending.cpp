// Preparation and row reading of INSERT, UPDATE and DELETE.
//
// The source tables are opened as SELECT opens them and read as nested
// loops in text order (the first table, the one changed, outermost); every
// JOIN ... ON condition and the WHERE condition are evaluated row by row as
// one scan expression (INNER and CROSS semantics; an OUTER join is refused
// with an execution error). The assigned columns are bound to the target
// and their values verified.

#include <algorithm>
#include <cstring>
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

constexpr std::uint16_t kEndOfTable = 8706;

TSourceTable* FindTableForField(const TDataQuery& Query, const std::string& AliasName,
                                const std::string& FieldName, std::uint16_t& FieldNum) {
  return Query.FindSourceTableForField(AliasName, FieldName, FieldNum, false);
}

// The source tables opened in text order (each numbered in its join
// order), the first table's locale taken unless the statement set one, and
// their current-row buffers.
void OpenChangedStatementTables(TDataQuery& Query) {
  std::uint16_t order = 0;
  for (auto& table : Query.FSourceTables) {
    table->FJoinOrder = ++order;
    table->Open(Query.FWantLiveResult);
  }
  if (!Query.FLocaleIDSet && !Query.FSourceTables.empty())
    Query.FLocaleID = Query.FSourceTables.front()->FDataCursor->LocaleID();
  for (auto& table : Query.FSourceTables) table->InitializeCurRecordBuffer();
}

// One-table reading: the next record in use; false at the end.
bool ReadNext(TSourceTable& Table) {
  TDataCursor& cursor = *Table.FDataCursor;
  Table.FEndOfTable = false;
  for (;;) {
    const std::uint16_t result = cursor.GetNextRecord(Table.FCurRecordBuffer.data());
    if (result == kEndOfTable) {
      Table.FEndOfTable = true;
      return false;
    }
    if (result != 0) cursor.CheckError(result, {});
    if (TDataCursor::GetRecordStatus(Table.FCurRecordBuffer.data()) == 0) return true;
  }
}

// Tables before position From hold current rows; table From is positioned
// (before its first record, or on its current one). Reads on like nested
// loops; false when the outermost table is exhausted.
bool FillFrom(TDataQuery& Query, std::size_t From) {
  auto& tables = Query.FSourceTables;
  std::size_t i = From;
  while (i < tables.size()) {
    if (ReadNext(*tables[i])) {
      ++i;
      if (i < tables.size()) tables[i]->FDataCursor->SetToBegin();
      continue;
    }
    if (i == 0) return false;
    --i;
  }
  return true;
}

void PrepareUpdateFields(TDataQuery& Query, bool AllowStar) {
  TExpressionVerifier& verifier = *Query.QueryStatement()->ExpressionVerifier();
  TSourceTable& target = *Query.MasterSourceTable();
  TDataCursor& cursor = *target.FDataCursor;
  std::vector<std::unique_ptr<TUpdateField>> fields;
  for (auto& field : Query.FUpdateFields) {
    if (field->FFieldName == "*") {
      if (!AllowStar) verifier.ExpectedTokenTypesError(field->FExpressionTokens, {etFIELD});
      const std::int32_t line = field->FExpressionTokens ? field->FExpressionTokens->FLine : 0;
      const std::int32_t column = field->FExpressionTokens ? field->FExpressionTokens->FColumn : 0;
      for (std::uint16_t i = 1; i <= cursor.PhysicalFieldCount(); ++i) {
        const TFieldDefinition& definition = *cursor.GetPhysicalFieldDefinitionByPos(i);
        if (definition.Hidden != 0) continue;
        auto added = std::make_unique<TUpdateField>(&Query);
        added->FFieldName = GetShortString(definition.FieldName, kMaxFieldNameLength);
        auto* token = new TExpToken;
        token->FTokenType = etFIELD;
        token->FFieldName = added->FFieldName;
        token->FLine = line;
        token->FColumn = column;
        added->FExpressionTokens = token;
        added->FExpressionLiteral = added->FFieldName;
        fields.push_back(std::move(added));
      }
      continue;
    }
    fields.push_back(std::move(field));
  }
  Query.FUpdateFields = std::move(fields);
  for (auto& field : Query.FUpdateFields) {
    std::uint16_t number = 0;
    TSourceTable* table = FindTableForField(Query, field->FAliasName, field->FFieldName, number);
    if (table == nullptr) verifier.ExpectedTokenTypesError(field->FExpressionTokens, {etFIELD});
    if (table != &target) {
      const TExpToken* at = field->FExpressionTokens;
      verifier.GeneralError(at ? at->FLine : 0, at ? at->FColumn : 0,
                            "Only columns from the table being updated can be assigned a value");
    }
    const TFieldDefinition& definition = *cursor.GetPhysicalFieldDefinition(number);
    field->FSourceTable = table;
    field->FAliasName = table->AliasName();
    field->FFieldName = GetShortString(definition.FieldName, kMaxFieldNameLength);
    field->FFieldNum = number;
    field->FDataType = definition.DataType;
    field->FSubType = definition.SubType;
    field->FDataSize = definition.DataSize;
    field->FDataDecimals = definition.DataDecimals;
    if (TExpToken* token = field->FExpressionTokens) TDataQuery::BindSourceField(&Query, token);
    if (definition.DataType == dtBlob) Query.FHasBlobFields = true;
  }
  const std::size_t columns = Query.FUpdateFields.size();
  const std::size_t values = Query.FUpdateValues.size();
  if (columns != values && columns > 0) {
    const TExpToken* at = values > columns ? Query.FUpdateFields.back()->FExpressionTokens
                                           : Query.FUpdateFields[values]->FExpressionTokens;
    verifier.GeneralError(at ? at->FLine : 0, at ? at->FColumn : 0,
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

// Every JOIN ... ON condition and the WHERE condition as one scan
// expression, verified over the source tables.
void BuildScanExpression(TDataQuery& Query) {
  for (const auto& join : Query.FJoinExpressions) {
    if (join->FJoinType == jtLeftOuter || join->FJoinType == jtRightOuter ||
        join->FJoinType == jtFullOuter)
      Query.ExecuteError(std::string("OUTER joins in ") + QueryTypeToStr(Query.FQueryType) +
                         " statements are not available in this version of the engine");
    if (join->FJoinTokens != nullptr)
      AndExpTokens(Query.FScanExpressionTokens, CopyExpTokens(join->FJoinTokens));
  }
  if (Query.FWhereExpressionTokens != nullptr)
    AndExpTokens(Query.FScanExpressionTokens, CopyExpTokens(Query.FWhereExpressionTokens));
  Query.FHasScanExpressions = Query.FScanExpressionTokens != nullptr;
  Query.FJoinedResult = Query.FSourceTables.size() > 1;
  Query.ReverifyConditions();
}

}  // namespace

// ---- preparation ----------------------------------------------------------------------------------------

void TDataQuery::PrepareInsert() {
  OpenChangedStatementTables(*this);
  CheckRights(MasterSourceTable()->FDataDirectory);
  if (!FSubQueries.empty() && FSubQueries.front()->FSubSelectType == stInsertSelect)
    AddInsertSelectValues(*this);
  PrepareUpdateFields(*this, true);
  VerifyUpdateValues(true);
}

void TDataQuery::PrepareUpdate() {
  OpenChangedStatementTables(*this);
  CheckRights(MasterSourceTable()->FDataDirectory);
  PrepareUpdateFields(*this, false);
  VerifyUpdateValues(false);
  BuildScanExpression(*this);
}

void TDataQuery::PrepareDelete() {
  OpenChangedStatementTables(*this);
  CheckRights(MasterSourceTable()->FDataDirectory);
  BuildScanExpression(*this);
}

void TDataQuery::VerifyUpdateValues(bool AllowUnknownTypes) {
  TExpressionVerifier& verifier = *FQueryStatement->ExpressionVerifier();
  const bool insertSelect =
      FQueryType == qtInsert && !FSubQueries.empty() &&
      FSubQueries.front()->FSubSelectType == stInsertSelect;
  for (std::size_t i = 0; i < FUpdateValues.size() && i < FUpdateFields.size(); ++i) {
    TExpToken* value = FUpdateValues[i]->FExpressionTokens;
    TExpToken* column = FUpdateFields[i]->FExpressionTokens;
    if (value == nullptr) continue;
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

void TDataQuery::ReverifyConditions() {
  TExpressionVerifier& verifier = *FQueryStatement->ExpressionVerifier();
  verifier.SetFieldCallback(this, &TDataQuery::BindSourceField);
  for (TExpToken* tokens : {FScanExpressionTokens, FTempScanExpressionTokens}) {
    if (tokens == nullptr) continue;
    verifier.VerifyExpression(tokens, true, true);
    verifier.CheckBooleanTypes(tokens, true);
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
  FSourceTables.front()->FDataCursor->SetToBegin();
  return FillFrom(*this, 0);
}

bool TDataQuery::NextRow() {
  if (FSourceTables.empty()) return false;
  return FillFrom(*this, FSourceTables.size() - 1);
}

bool TDataQuery::RefreshRow() {
  if (FSourceTables.empty()) return false;
  if (!ReadNext(*FSourceTables.front())) return false;
  if (FSourceTables.size() == 1) return true;
  FSourceTables[1]->FDataCursor->SetToBegin();
  return FillFrom(*this, 1);
}

}  // namespace tarvel
