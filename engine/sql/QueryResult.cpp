// SELECT results: the live column mapping, the canned result table and
// its indexes, the execution frame of a SELECT (plan, WHERE filters, join
// order) and IN sub-selects. The rows of a canned result are generated in
// QueryResultRows.cpp.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <typeinfo>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/expr/FilterFolding.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ValueConversion.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryItems.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SelectState.h"

namespace tarvel {

namespace {

constexpr std::size_t kMaxOrderKeyFields = 127;

TSourceTable* ResultTableOfToken(const TExpToken* Token) {
  if (Token == nullptr || Token->FDataSource == nullptr) return nullptr;
  // Read for every column of every row: no class derives from TSourceTable,
  // so its exact type answers what a dynamic_cast would.
  auto* object = static_cast<TExpObject*>(Token->FDataSource);
  if (typeid(*object) != typeid(TSourceTable)) return nullptr;
  return static_cast<TSourceTable*>(object);
}

bool BooleanValue(const TExpToken* Token) {
  std::uint16_t word = 0;
  std::memcpy(&word, Token->FValue, sizeof(word));
  return word != 0;
}

// A column's Size bytes copied into a token's value (at least one byte:
// a value of none is a zero byte). The common sizes of numbers are copied
// without a call.
void CopyColumnValue(std::uint8_t* Value, const std::uint8_t* Stored, std::int32_t Size) {
  switch (Size) {
    case 0: Value[0] = 0; break;
    case 2: std::memcpy(Value, Stored, 2); break;
    case 4: std::memcpy(Value, Stored, 4); break;
    case 8: std::memcpy(Value, Stored, 8); break;
    default: std::memcpy(Value, Stored, static_cast<std::size_t>(Size)); break;
  }
}

// A string value read into Token: its size becomes its length plus one.
void SizeStringValue(TExpToken& Token) {
  Token.SetDataSize(static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(Token.FValue),
                                                      static_cast<std::size_t>(Token.FDataSize))) +
                    1);
}

std::string DirectoryPart(const std::string& Name) {
  const std::size_t slash = Name.find_last_of('\\');
  return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

}  // namespace

// ---- field readers ------------------------------------------------------------------------------

bool TDataQuery::ReadSourceField(TClientData, std::uint8_t*, TExpToken* FieldToken) {
  TSourceTable* table = ResultTableOfToken(FieldToken);
  if (table == nullptr || table->FDataCursor == nullptr || table->FCurRecordBuffer.empty()) {
    FieldToken->FIsNull = true;
    return true;
  }
  std::uint8_t* row = table->FCurRecordBuffer.data();
  const TSourceTable::TColumnRead& column = table->ColumnRead(FieldToken->FFieldNumber);
  if (column.Direct) {
    const std::int32_t size = column.DataSize;
    FieldToken->SetDataSize(std::max<std::int32_t>(size, 1));
    CopyColumnValue(FieldToken->FValue, row + column.Offset + (column.System ? 0 : 1), size);
    if (column.String) SizeStringValue(*FieldToken);
    FieldToken->FIsNull = !column.System && row[column.Offset] == 0;
    return true;
  }
  TDataCursor& cursor = *table->FDataCursor;
  const TFieldDefinition* definition =
      cursor.GetPhysicalFieldDefinitionByNumber(FieldToken->FFieldNumber);
  if (definition == nullptr) {
    FieldToken->FIsNull = true;
    return true;
  }
  bool blank = false;
  if (definition->DataType == dtBlob) {
    const bool memo = definition->SubType == stMemo;
    cursor.GetPhysicalField(FieldToken->FFieldNumber, row, nullptr, blank);
    if (blank) {
      FieldToken->SetDataSize(memo ? 1 : 0);
      if (memo) FieldToken->FValue[0] = 0;
      FieldToken->FIsNull = true;
      return true;
    }
    std::int32_t size = 0;
    cursor.OpenBlob(FieldToken->FFieldNumber, row, 1, true, false, size, false);
    FieldToken->SetDataSize(memo ? size + 1 : size);
    std::int32_t actual = 0;
    if (size > 0) cursor.GetBlob(FieldToken->FFieldNumber, row, 0, FieldToken->FValue, size, actual, true);
    if (memo) FieldToken->FValue[size] = 0;
    cursor.FreeBlob(FieldToken->FFieldNumber, row, true, false);
    FieldToken->FIsNull = false;
    return true;
  }
  FieldToken->SetDataSize(std::max<std::int32_t>(definition->DataSize, 1));
  std::memset(FieldToken->FValue, 0, static_cast<std::size_t>(FieldToken->FDataSize));
  // The search by number has just set the definition's position: when
  // that is its number, the definition is also the one reading by number
  // takes (GetPhysicalFieldDefinition), and is not looked up again.
  if (definition->FieldPos == FieldToken->FFieldNumber)
    cursor.GetPhysicalField(*definition, row, FieldToken->FValue, blank);
  else
    cursor.GetPhysicalField(FieldToken->FFieldNumber, row, FieldToken->FValue, blank);
  if (definition->DataType == dtString) SizeStringValue(*FieldToken);
  FieldToken->FIsNull = blank;
  return true;
}

// ---- result table ----------------------------------------------------------------------------------

void LocateResultTable(TDataQuery& Query, bool NameWhenMade) {
  TDataSession* session = Query.DataSession();
  TDataDirectory* own = Query.DataDirectory();
  const std::string name = ForwardToBackSlashes(Query.FResultTableName);
  const std::string& extension = GetDataEngine().DataExtension;
  std::string tableName;
  if (name.empty()) {
    const std::string privateDirectory = session->PrivateDirectory();
    if (IsMemoryDatabase(privateDirectory)) {
      std::string resolved;
      session->DoGetPath(TDataDirectory::kMemoryName, resolved);
      Query.FResultDataDirectory =
          session->OpenDataDirectory(TDataDirectory::kMemoryName, resolved, false, false, true);
    } else {
      Query.FResultDataDirectory =
          session->OpenDataDirectory({}, privateDirectory, false, false, false);
    }
    if (!NameWhenMade)
      tableName = ExtractTableName(Query.FResultDataDirectory->GetTempDataTableName(), extension);
  } else if (IsPathName(name)) {
    const std::string path = DirectoryPart(name);
    if (session->IsServer()) {
      const std::string database = StripBackslashes(path);
      std::string resolved;
      session->DoGetPath(database, resolved);
      Query.FResultDataDirectory =
          session->OpenDataDirectory(database, resolved, false, false, true);
      std::uint32_t rights = 0;
      session->DoGetRights(database, rights);
      Query.FResultDataDirectory->SetServerRights(static_cast<std::int32_t>(rights));
      Query.CheckRights(Query.FResultDataDirectory);
    } else if (IsMemoryDatabase(path)) {
      std::string resolved;
      session->DoGetPath(TDataDirectory::kMemoryName, resolved);
      Query.FResultDataDirectory =
          session->OpenDataDirectory(TDataDirectory::kMemoryName, resolved, false, false, true);
    } else {
      Query.FResultDataDirectory =
          session->OpenDataDirectory({}, LocalTableFolder(path, own), false, false, false);
    }
    tableName = ExtractTableName(name, extension);
  } else {
    Query.FResultDataDirectory =
        session->OpenDataDirectory(own->Name(), own->Directory(), own->KeepTablesOpen(), false, true);
    if (session->IsServer()) Query.CheckRights(Query.FResultDataDirectory);
    tableName = ExtractTableName(name, extension);
  }
  // In the server, SELECT ... INTO makes a table in the INTO table's
  // database, and replaces one that is there: both need their rights.
  if (session->IsServer() && !name.empty() && Query.FQueryType == qtSelect) {
    session->DoCheckRights(Query.FResultDataDirectory, drCreate);
    if (Query.FResultDataDirectory->DataTableExists(tableName, false, false))
      session->DoCheckRights(Query.FResultDataDirectory, drDelete);
  }
  Query.FResultTable = new TDataCursor(Query.FResultDataDirectory, false);
  if (!tableName.empty()) Query.FResultTable->SetTableName(tableName);
  if (name.empty() && !tableName.empty())
    Query.FResultTable->SetErrorTableName("query (" + tableName + ")");
  else if (name.empty())
    Query.FResultTable->SetUnnamedResultLabel("query");
}

void TDataQuery::CloseResultTable() {
  if (FResultTable != nullptr && !FInPlaceResult) {
    try {
      if (FResultTable->IsOpen()) FResultTable->CloseCursor(true);
    } catch (...) {
      // Closing a result never fails the statement's release.
    }
    delete FResultTable;
  }
  FResultTable = nullptr;
  if (FResultDataDirectory != nullptr) {
    if (TDataSession* session = FResultDataDirectory->DataSession())
      session->CloseDataDirectory(FResultDataDirectory, false);
    FResultDataDirectory = nullptr;
  }
}

namespace {

void SetOrigin(TDataQuery& Query, TFieldDefinition& Definition, const TSourceTable& Table,
               const std::string& FieldName, std::uint16_t FieldNum) {
  const std::string origin = Table.FTableName + "." + FieldName;
  SetShortString(Definition.FieldOrigin, kMaxOriginLength, origin.substr(0, kMaxOriginLength));
  Definition.OriginFieldNum = FieldNum;
  TDataSession* session = Query.DataSession();
  const std::string database =
      session != nullptr && session->IsServer() && Table.FDataDirectory != nullptr
          ? Table.FDataDirectory->Name()
          : (Table.FDataDirectory != nullptr ? Table.FDataDirectory->Directory() : std::string());
  SetShortString(Definition.FieldDatabaseOrigin, kMaxOriginLength,
                 database.substr(0, kMaxOriginLength));
}

void SetResultType(TFieldDefinition& Definition, const TResultField& Field) {
  Definition.DataType = Field.FResultDataType;
  Definition.SubType = Field.FResultSubType;
  Definition.Length = 0;
  Definition.Decimals = 0;
  if (Field.FResultDataType == dtString)
    Definition.Length = static_cast<std::uint16_t>(Field.FResultDataSize - 1);
  else if (Field.FResultDataType == dtBytes || Field.FResultDataType == dtVarBytes)
    Definition.Length = Field.FResultDataSize;
  else if (Field.FResultDataType == dtBCD)
    Definition.Decimals = Field.FResultDataDecimals;
  if (Definition.SubType == stAutoInc) Definition.SubType = stNone;
}

}  // namespace

void InstallLiveMapping(TDataQuery& Query) {
  std::vector<TFieldDefinition> definitions;
  TDataCursor& base = *Query.MasterSourceTable()->FDataCursor;
  for (auto& field : Query.FResultFields) {
    if (field->FIsExpression) {
      // A computed field of the cursor: it evaluates its own copy of the
      // column's tree on each row it reads.
      TFieldDefinition definition{};
      SetResultType(definition, *field);
      definition.FieldNum = field->FResultNum;
      SetShortString(definition.FieldName, kMaxFieldNameLength, field->FResultName);
      definition.Hidden = field->FIsHidden ? 1 : 0;
      definition.ExpressionField = 1;
      definition.ExpressionTokens = base.AddFieldExpression(CopyExpTokens(field->FExpressionTokens));
      definitions.push_back(definition);
      continue;
    }
    TDataCursor& cursor = *field->FSourceTable->FDataCursor;
    TFieldDefinition definition = *cursor.GetPhysicalFieldDefinitionByNumber(field->FFieldNum);
    const std::string sourceName = GetShortString(definition.FieldName, kMaxFieldNameLength);
    SetShortString(definition.FieldName, kMaxFieldNameLength, field->FResultName);
    definition.FieldNum = field->FResultNum;
    SetOrigin(Query, definition, *field->FSourceTable, sourceName, field->FFieldNum);
    definitions.push_back(definition);
  }
  Query.MasterSourceTable()->FDataCursor->SetFieldMapping(
      static_cast<std::uint16_t>(definitions.size()), definitions.data());
}

namespace {

// A hidden bookkeeping field of a canned result, named with its own number.
TFieldDefinition BookkeepingField(const char* Name, std::uint16_t Number, std::uint8_t DataType) {
  TFieldDefinition definition{};
  definition.FieldNum = Number;
  SetShortString(definition.FieldName, kMaxFieldNameLength, Name + std::to_string(Number));
  definition.DataType = DataType;
  definition.Hidden = 1;
  return definition;
}

}  // namespace

void CreateResultTable(TDataQuery& Query) {
  std::vector<TFieldDefinition> fields;
  fields.reserve(Query.FResultFields.size() + 2);
  // Table creation reads the primary index, the secondary ones and the
  // full-text slot only: those start zero, the free positions between them
  // are left as they are (a result has at most two secondary indexes).
  TIndexDefinitions indexes;
  for (std::int32_t i = 0; i <= 2; ++i) indexes[i] = TIndexDefinition{};
  indexes[kTextIndexPos] = TIndexDefinition{};
  if (Query.FIdentityOnly) {
    TFieldDefinition identity{};
    identity.FieldNum = 1;
    SetShortString(identity.FieldName, kMaxFieldNameLength, "Identity");
    identity.DataType = dtInteger;
    fields.push_back(identity);
  } else {
    for (auto& field : Query.FResultFields) {
      TFieldDefinition definition{};
      const bool plain = !field->FIsExpression && field->FCalculationType == rcNone &&
                         field->FSourceTable != nullptr;
      if (plain) {
        definition = *field->FSourceTable->FDataCursor->GetPhysicalFieldDefinitionByNumber(
            field->FFieldNum);
        SetOrigin(Query, definition, *field->FSourceTable,
                  GetShortString(definition.FieldName, kMaxFieldNameLength), field->FFieldNum);
        if (definition.SubType == stAutoInc) definition.SubType = stNone;
      } else {
        SetResultType(definition, *field);
      }
      definition.FieldNum = field->FResultNum;
      SetShortString(definition.FieldName, kMaxFieldNameLength, field->FResultName);
      definition.Hidden = field->FIsHidden ? 1 : 0;
      definition.Required = 0;
      definition.CharCase = 0;
      SetShortString(definition.Minimum, 100, "");
      SetShortString(definition.Maximum, 100, "");
      SetShortString(definition.Default, 100, "");
      definition.Compression = 0;
      definition.ExpressionField = 0;
      definition.ExpressionTokens = 0;
      definition.Offset = 0;
      fields.push_back(definition);
    }
    // The running state of the aggregates, after the result columns: the
    // count of each AVG, the count and the plain sum of each STDDEV, and
    // the mark of the rows an INTERSECT found.
    for (auto& field : Query.FResultFields) {
      if (field->FCalculationType == rcAvg) {
        field->FCountNum = static_cast<std::uint16_t>(fields.size() + 1);
        fields.push_back(BookkeepingField("Sys__Avg__Count", field->FCountNum, dtInteger));
      } else if (field->FCalculationType == rcStdDev) {
        field->FCountNum = static_cast<std::uint16_t>(fields.size() + 1);
        fields.push_back(BookkeepingField("Sys__StdDev__Count", field->FCountNum, dtInteger));
        field->FSumNum = static_cast<std::uint16_t>(fields.size() + 1);
        fields.push_back(BookkeepingField("Sys__StdDev__Sum", field->FSumNum, dtFloat));
      }
    }
    const bool intersect =
        std::any_of(Query.FMergeQueries.begin(), Query.FMergeQueries.end(), [](auto& Merge) {
          return Merge->FMergeType == mtIntersect || Merge->FMergeType == mtIntersectAll;
        });
    if (intersect)
      fields.push_back(BookkeepingField("Sys__Intersect__Mark",
                                        static_cast<std::uint16_t>(fields.size() + 1), dtBoolean));
  }
  TIndexDefinition& primary = indexes[0];
  primary.KeyUnique = 1;
  primary.KeyCompressionType = icFull;
  std::size_t count = 0;
  const bool grouped = Query.FGroupedResult && !Query.FSingleRowResult && !Query.FIdentityOnly;
  std::uint8_t secondary = 0;
  if (grouped) {
    TIndexDefinition& groupBy = indexes[++secondary];
    SetShortString(groupBy.IndexName, kMaxIndexNameLength, kGroupByIndexName);
    groupBy.KeyCompressionType = icFull;
    for (auto& item : Query.FGroupByFields) {
      if (groupBy.KeyFieldCount >= kMaxOrderKeyFields + 1) break;
      groupBy.KeyFields[groupBy.KeyFieldCount++] = item->FFieldNum;
    }
  }
  if (Query.FDistinctResult && !Query.FIdentityOnly) {
    TIndexDefinition& distinct = indexes[++secondary];
    SetShortString(distinct.IndexName, kMaxIndexNameLength, kDistinctIndexName);
    distinct.KeyCompressionType = icDuplicateByte;
    distinct.KeyFields[0] = kKeyFieldRecordHash;
    distinct.KeyFieldCount = 1;
  }
  if (Query.FOrderedResult && !Query.FOrderByFields.empty()) {
    bool allDescending = true;
    for (auto& item : Query.FOrderByFields) {
      if (count >= kMaxOrderKeyFields) break;
      primary.KeyFields[count] = item->FFieldNum;
      primary.KeyDescendingFields[count] = item->FDescending ? 1 : 0;
      if (!item->FDescending) allDescending = false;
      ++count;
    }
    primary.KeyCaseInsensitive = Query.FOrderByCaseInsensitive ? 1 : 0;
    primary.KeyDescending = allDescending ? 1 : 0;
  } else if (grouped) {
    // The groups in their own order, one row each.
    const TIndexDefinition& groupBy = indexes[1];
    for (std::size_t k = 0; k < groupBy.KeyFieldCount && count < kMaxOrderKeyFields; ++k)
      primary.KeyFields[count++] = groupBy.KeyFields[k];
  } else if (TSourceTable* base = Query.MasterSourceTable(); base != nullptr && !Query.FIdentityOnly) {
    const TIndexDefinition& basePrimary = base->FDataCursor->GetIndexDefinition(0);
    for (std::size_t k = 0; k < basePrimary.KeyFieldCount && count < kMaxOrderKeyFields; ++k) {
      for (auto& field : Query.FResultFields) {
        if (field->FIsExpression || field->FCalculationType != rcNone ||
            field->FSourceTable != base || field->FFieldNum != basePrimary.KeyFields[k] ||
            field->FResultDataType == dtBlob)
          continue;
        primary.KeyFields[count] = field->FResultNum;
        primary.KeyDescendingFields[count] = basePrimary.KeyDescendingFields[k];
        ++count;
        break;
      }
    }
    primary.KeyDescending = basePrimary.KeyDescending;
  }
  primary.KeyFields[count++] = kKeyFieldRecordID;
  primary.KeyFieldCount = static_cast<std::uint8_t>(count);
  SetShortString(indexes[kTextIndexPos].IndexName, kMaxIndexNameLength, kTextIndexName);
  indexes[kTextIndexPos].KeyCompressionType = icFull;
  indexes[kTextIndexPos].NoKeyStatistics = 1;

  TDataCursor& cursor = *Query.FResultTable;
  std::int32_t blockSize = Query.FBlobBlockSize;
  for (auto& table : Query.FSourceTables)
    blockSize = std::max(blockSize, table->FDataCursor->BlobBlockSize());
  cursor.SetExclusive(true);
  cursor.SetResultSet(true);
  cursor.SetSuppressTriggers(true);
  cursor.SetTemporary(Query.FResultTableName.empty());
  const auto fieldCount = static_cast<std::uint16_t>(fields.size());
  const std::int32_t pageSize =
      cursor.GetMaxPageSize(fieldCount, fields.data(), indexes.data(), secondary);
  TDataSession* session = Query.DataSession();
  const bool addPassword = Query.FEncrypted && !session->CheckForPassword(Query.FEncryptionPassword);
  if (addPassword) session->AddPassword(Query.FEncryptionPassword);
  try {
    cursor.CreateTable(Query.FLocaleID, Query.FUserMajorVersion, Query.FUserMinorVersion,
                       Query.FEncrypted, Query.FEncryptionPassword, Query.FDescription, pageSize,
                       blockSize, -1, TTextIndexParams{}, true, fieldCount, fields.data(),
                       secondary, indexes.data(), true);
  } catch (...) {
    if (addPassword) session->DeletePassword(Query.FEncryptionPassword);
    throw;
  }
  if (addPassword) session->DeletePassword(Query.FEncryptionPassword);
  Query.FResultEmpty = true;
  // A temporary result may be one its directory kept from an earlier
  // statement, under that table's own name.
  if (Query.FResultTableName.empty())
    cursor.SetErrorTableName("query (" + cursor.TableName() + ")");
}

// ---- execution ---------------------------------------------------------------------------------------

void ResetJoins(TDataQuery& Query) {
  for (auto& table : Query.FSourceTables) {
    table->FEndOfTable = false;
    table->FDataCursor->DropAllFilters();
    // The joins' filters went with the cursor's: each is built anew.
    for (auto& join : table->FJoins) join->ForgetJoinFilter();
  }
  Query.FWhereCostSet = false;
  Query.FTotalWhereCost = 0;
}

void WritePlanTables(TDataQuery& Query, TQueryPlan& Plan) {
  std::vector<TPlanTable> tables;
  for (auto& table : Query.FSourceTables)
    tables.push_back({table->FTableName, table->AliasName(), table->FExclusive,
                      table->FDataCursor->TotalRecordCount()});
  Plan.TablesInvolved(tables);
}

namespace {

TPlanIndexOrder IndexOrder(TDataQuery& Query, std::uint8_t Position) {
  TPlanIndexOrder order;
  TSourceTable* base = Query.MasterSourceTable();
  order.TableName = base != nullptr ? base->FTableName : std::string();
  if (Position == kNoIndexPos) {
    order.Kind = TPlanIndexOrder::Physical;
  } else if (Position == 0) {
    order.Kind = TPlanIndexOrder::Primary;
  } else {
    order.Kind = TPlanIndexOrder::Secondary;
    order.IndexName = GetShortString(base->FDataCursor->GetIndexDefinition(Position).IndexName,
                                     kMaxIndexNameLength);
  }
  return order;
}

void WriteCannedPlan(TDataQuery& Query, TQueryPlan& Plan) {
  WritePlanTables(Query, Plan);
  TPlanCannedResult canned;
  canned.SingleGroupedRow = Query.FSingleRowResult;
  canned.Grouped = Query.FGroupedResult && !Query.FSingleRowResult;
  for (auto& item : Query.FGroupByFields)
    if (item->FFieldNum >= 1 && item->FFieldNum <= Query.FResultFields.size())
      canned.GroupColumns.push_back(Query.FResultFields[item->FFieldNum - 1]->FResultName);
  canned.HasHaving = Query.FHavingExpressionTokens != nullptr;
  if (canned.HasHaving) canned.HavingText = ExpTokensToText(Query.FHavingExpressionTokens);
  canned.Distinct = Query.FDistinctResult;
  canned.Ordered = Query.FOrderedResult;
  canned.OrderedByExistingIndex = Query.FOrderByExistingIndex;
  if (canned.OrderedByExistingIndex) canned.ExistingIndex = IndexOrder(Query, Query.FOrderByIndexPos);
  canned.OrderCaseInsensitive = Query.FOrderByCaseInsensitive;
  for (auto& item : Query.FOrderByFields)
    if (item->FFieldNum >= 1 && item->FFieldNum <= Query.FResultFields.size())
      canned.OrderColumns.push_back(
          {Query.FResultFields[item->FFieldNum - 1]->FResultName, item->FDescending});
  canned.HasMergeQueries = !Query.FMergeQueries.empty();
  Plan.CannedResultSet(canned);
}

// The conjuncts of an AND tree.
void Conjuncts(TExpToken* Token, std::vector<TExpToken*>& Into) {
  if (Token == nullptr) return;
  if (Token->FTokenType == etBINARY && Token->FTokenOperator == eoAND) {
    Conjuncts(Token->FLeftExpToken, Into);
    Conjuncts(Token->FRightExpToken, Into);
    return;
  }
  Into.push_back(Token);
}

// No outer join may leave the table's row blank.
bool UnderOuterJoin(const TSourceTable& Table) {
  for (const TJoin* join = Table.FJoinedBy; join != nullptr; join = join->FSourceTable->FJoinedBy)
    if (join->FJoinType == jtLeftOuter || join->FJoinType == jtRightOuter) return true;
  return false;
}

}  // namespace

namespace {

std::int64_t FilterCost(const TFilter& Filter) {
  const TExpToken* tokens = Filter.FilterTokens();
  return tokens != nullptr ? tokens->FOptimizeCost : 0;
}

// Whether a condition holds an AND, OR or NOT: the cursor orders and
// reads the parts of such a condition by their costs.
bool HasLogicalOperators(const TExpToken* Token) {
  if (Token == nullptr) return false;
  if ((Token->FTokenType == etBINARY &&
       (Token->FTokenOperator == eoAND || Token->FTokenOperator == eoOR)) ||
      (Token->FTokenType == etUNARY && Token->FTokenOperator == eoNOT))
    return true;
  if (Token->FTokenType == etBINARY || Token->FTokenType == etUNARY)
    return HasLogicalOperators(Token->FLeftExpToken) ||
           HasLogicalOperators(Token->FRightExpToken);
  return false;
}

// A folded copy of Condition added as a filter on Table's cursor, not yet
// active; null when the condition does not fold. Its costs (an estimate
// that counts the index keys in its ranges) are calculated when the plan
// shows them, when joins are ordered by them or when the cursor orders the
// condition's parts by them; a single comparison of one table without a
// plan uses none of them.
TFilter* AddWhereFilter(TDataQuery& Query, TExpToken* Condition, TSourceTable& Table,
                        bool Planned) {
  // The folded copy is ours until the filter holds it: a damaged index
  // that raises while the filter is costed must not lose it.
  TOwnedExpTokens folded(FoldExpTokens(Condition, &Query, &TDataQuery::ReadSourceField, true, false,
                                  Query.FLocaleID));
  if (!folded) return nullptr;
  const bool costs =
      Planned || Query.FSourceTables.size() > 1 || HasLogicalOperators(folded.get());
  TFilter* filter = nullptr;
  Table.FDataCursor->AddFilter(nullptr, {}, folded.get(), true, nullptr, false, costs, false,
                               false, filter);
  folded.release();
  return filter;
}

// Activates a placed WHERE filter, counts its cost and writes its lines.
void KeepWhereFilter(TDataQuery& Query, TQueryPlan* Plan, TExpToken* Condition, TFilter* Filter,
                     TSourceTable& Table) {
  Table.FDataCursor->ActivateFilter(Filter);
  const std::int64_t cost = FilterCost(*Filter);
  Query.FTotalWhereCost += cost;
  Query.FWhereCostSet = true;
  if (Plan != nullptr) {
    const TExpToken* tokens = Filter->FilterTokens();
    Plan->FilterCondition(ExpTokensToText(Condition), Filter->Rewritten(), Filter->OptimizeLevel(),
                          tokens != nullptr ? tokens->FOptimizeCount : 0, cost, Table.FTableName,
                          Table.AliasName());
  }
}

}  // namespace

void ApplyWhereFilters(TDataQuery& Query, TQueryPlan* Plan) {
  std::vector<TExpToken*> conditions;
  Conjuncts(Query.FWhereExpressionTokens, conditions);
  if (!Query.FSelectState) Query.FSelectState = std::make_unique<TDataQuery::TSelectState>();
  std::vector<TExpToken*>& rest = Query.FSelectState->RowConditions;
  rest.clear();
  Query.FSelectState->UnoptimizedConditions.clear();
  // UPDATE and DELETE test their whole WHERE condition on each row.
  Query.FSelectState->RowConditionsSet = Query.FQueryType == qtSelect;
  if (conditions.empty()) return;
  const bool hasTextSearch = ExpTokensContainTextSearch(Query.FWhereExpressionTokens);
  const bool hasNot = ExpTokensContainNot(Query.FWhereExpressionTokens);
  if (Plan != nullptr) Plan->WhereHeader(hasTextSearch, hasNot);
  for (TExpToken* condition : conditions) {
    std::string aliases;
    if (!ExpTokensReferenceFields(condition) || ExpTokensContainAggregates(condition) ||
        Query.GetExpressionTables(aliases, condition) || aliases.empty() ||
        aliases.find(';') != std::string::npos) {
      rest.push_back(condition);
      continue;
    }
    TSourceTable* table = Query.FindSourceTable(aliases);
    if (table == nullptr || UnderOuterJoin(*table)) {
      if (Plan != nullptr && table != nullptr)
        Plan->OuterJoinCondition(ExpTokensToText(condition), table->FTableName, table->AliasName());
      rest.push_back(condition);
      continue;
    }
    // The optimizer's level is the filter's own (the filter turns and
    // folds its tree); a filter no index serves waits for the second pass.
    // A result answered from the cursor's record count needs every
    // condition as a filter.
    TFilter* filter = AddWhereFilter(Query, condition, *table, Plan != nullptr);
    if (filter == nullptr) {
      rest.push_back(condition);
      continue;
    }
    if (filter->OptimizeLevel() == olNone && !Query.FSimpleFunctionResult && !Query.FLiveResult) {
      table->FDataCursor->DropFilter(filter, false);
      Query.FSelectState->UnoptimizedConditions.emplace_back(condition, table);
      continue;
    }
    KeepWhereFilter(Query, Plan, condition, filter, *table);
  }
}

void ApplyLiveWhereFilters(TDataQuery& Query, TQueryPlan* Plan) {
  ApplyWhereFilters(Query, Plan);
  // A live result is the base cursor as its filters leave it: nothing may
  // be left to test row by row. A condition without columns is decided
  // here, and a false one leaves no row.
  TSourceTable& base = *Query.MasterSourceTable();
  for (TExpToken* condition : Query.FSelectState->RowConditions) {
    if (ExpTokensReferenceFields(condition))
      Query.ExecuteError("Internal error: table filter error");
    EvaluateExpTokens(condition, nullptr, &Query, &TDataQuery::ReadSourceField, Query.FLocaleID);
    if (condition->FIsNull || !BooleanValue(condition)) {
      TOwnedExpTokens none(new TExpToken());
      none->FTokenType = etCONST;
      none->FDataType = dtBoolean;
      none->SetDataSize(2);
      std::memset(none->FValue, 0, 2);
      TFilter* filter = nullptr;
      base.FDataCursor->AddFilter(nullptr, {}, none.get(), true, nullptr, false, true, false,
                                  false, filter);
      none.release();
      KeepWhereFilter(Query, Plan, condition, filter, base);
      break;
    }
  }
  Query.FSelectState->RowConditions.clear();
}

void ApplyUnoptimizedWhereFilters(TDataQuery& Query, TQueryPlan* Plan) {
  if (!Query.FSelectState) return;
  auto waiting = std::move(Query.FSelectState->UnoptimizedConditions);
  Query.FSelectState->UnoptimizedConditions.clear();
  std::vector<TExpToken*>& rest = Query.FSelectState->RowConditions;
  const bool joined = Query.FSourceTables.size() > 1;
  for (auto [condition, table] : waiting) {
    if (!joined) {
      rest.push_back(condition);
      continue;
    }
    TFilter* filter = AddWhereFilter(Query, condition, *table, Plan != nullptr);
    if (filter == nullptr) {
      rest.push_back(condition);
      continue;
    }
    // Reading every record for a filter that costs more than the indexed
    // filters already placed would outweigh what it saves the joins.
    if (Query.FWhereCostSet && FilterCost(*filter) > Query.FTotalWhereCost) {
      table->FDataCursor->DropFilter(filter, false);
      rest.push_back(condition);
      continue;
    }
    KeepWhereFilter(Query, Plan, condition, filter, *table);
  }
}

bool PlaceRowConditionAsFilter(TDataQuery& Query, TExpToken* Condition, TSourceTable& Table) {
  TFilter* filter = AddWhereFilter(Query, Condition, Table, false);
  if (filter == nullptr) return false;
  Table.FDataCursor->ActivateFilter(filter);
  return true;
}

void OrderJoins(TDataQuery& Query, TQueryPlan* Plan) {
  const bool joined = Query.FSourceTables.size() > 1;
  if (joined && !Query.FOrderByExistingIndex) {
    if (Plan != nullptr)
      Plan->JoinOrdering(TQueryPlan::JoinOrderText(Query), Query.FNoJoinOptimizations);
    const bool changed = OptimizeJoins(Query);
    if (Plan != nullptr) {
      if (Query.FNoJoinOptimizations) Plan->JoinsNotAttempted(true);
      else if (changed) Plan->OptimizedJoinOrdering(TQueryPlan::JoinOrderText(Query));
      else Plan->JoinsAlreadyOptimal();
    }
  }
}

void WriteScanPlan(TDataQuery& Query, TQueryPlan* Plan) {
  if (Plan == nullptr) return;
  const bool joined = Query.FSourceTables.size() > 1;
  std::vector<TExpToken*> rest;
  if (Query.FSelectState && Query.FSelectState->RowConditionsSet)
    rest = Query.FSelectState->RowConditions;
  else if (Query.FWhereExpressionTokens != nullptr)
    rest.push_back(Query.FWhereExpressionTokens);
  if (!rest.empty()) {
    // The conditions as one AND tree for its text (the AND nodes are
    // this text's own).
    TExpToken* all = nullptr;
    std::vector<TExpToken*> shells;
    for (TExpToken* condition : rest) {
      TExpToken* before = all;
      AndExpTokens(all, condition);
      if (before != nullptr) shells.push_back(all);
    }
    Plan->ScanExpression(ExpTokensToText(all));
    for (TExpToken* shell : shells) {
      shell->FLeftExpToken = nullptr;
      shell->FRightExpToken = nullptr;
      delete shell;
    }
  }
  if (joined && Query.FQueryType == qtSelect) Plan->JoinExecution(Query.FJoinOptimizeCosts);
}

namespace {

// The read scopes of a SELECT's source tables (TDataCursor::BeginReadScope)
// from its first reading to its end: the filters, the positioning and the
// rows of one execution take and drop each table's read lock once.
class TSelectReadScopes {
 public:
  explicit TSelectReadScopes(TDataQuery& Query) {
    for (const auto& table : Query.FSourceTables) {
      TDataCursor* cursor = table->FDataCursor;
      if (cursor != nullptr && cursor->BeginReadScope()) FCursors.push_back(cursor);
    }
  }
  ~TSelectReadScopes() {
    for (auto it = FCursors.rbegin(); it != FCursors.rend(); ++it) {
      try {
        (*it)->EndReadScope();
      } catch (...) {
        // The statement's own outcome stands; a lock left behind goes
        // with its table's handle.
      }
    }
  }
  TSelectReadScopes(const TSelectReadScopes&) = delete;
  TSelectReadScopes& operator=(const TSelectReadScopes&) = delete;

 private:
  std::vector<TDataCursor*> FCursors;
};

}  // namespace

bool TDataQuery::ExecuteSelect(TDataCursor*& ResultSet) {
  ResultSet = nullptr;
  TSelectReadScopes readScopes(*this);
  if (FSelectState) {
    FSelectState->ValuesRead = false;
    FSelectState->Values.clear();
    FSelectState->CaseInsensitiveValues.clear();
    FSelectState->NumberValues.clear();
  }
  for (auto& table : FSourceTables) {
    table->FEndOfTable = false;
    table->FRecordsRead = 0;
    table->FDataCursor->Refresh();
  }
  for (auto& table : FExtraTables)
    if (table->FDataCursor == nullptr)
      ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    else
      table->FDataCursor->Refresh();
  TQueryPlan plan(*FQueryStatement);
  const bool planned = GeneratePlan();
  if (FLiveResult) {
    if (FQueryStatement->ParametersCount() > 0) VerifyConditionsAgain(*this);
    ResetJoins(*this);
    if (planned) {
      WritePlanTables(*this, plan);
      plan.LiveResultSet(IndexOrder(*this, FResultTable->IndexPos()));
    }
    if (FWhereExpressionTokens != nullptr) ApplyLiveWhereFilters(*this, planned ? &plan : nullptr);
    FResultTable->SetToBegin();
    FRowsAffected = FResultTable->RecordCount();
    ResultSet = FResultTable;
    FIsOpen = true;
    return true;
  }
  if (FQueryStatement->ParametersCount() > 0) VerifyConditionsAgain(*this);
  if (planned && !FIdentityOnly) WriteCannedPlan(*this, plan);
  if (!FIdentityOnly) {
    // Ordered by an existing index, the driver is read in that index.
    if (FOrderByExistingIndex) MasterSourceTable()->FDataCursor->SetIndexPos(FOrderByIndexPos);
    ResetJoins(*this);
    TQueryPlan* planLines = planned ? &plan : nullptr;
    ApplyWhereFilters(*this, planLines);
    OrderJoins(*this, planLines);
    ApplyUnoptimizedWhereFilters(*this, planLines);
    WriteScanPlan(*this, planLines);
  }
  // A TOP result ordered first by a column that leads an index reads the
  // driver in that index and stops once the rows it kept cannot change.
  // Conditions served by an index are read through their own filter
  // instead: the leading index would walk every key for few rows.
  FReadInLeadingIndex =
      !FIdentityOnly && FOrderByLeadingIndex && FMaxNumOfRows < 0 && !FWhereCostSet;
  TDataCursor* leadingDriver = nullptr;
  std::uint8_t driverIndex = 0;
  if (FReadInLeadingIndex) {
    leadingDriver = MasterSourceTable()->FDataCursor;
    driverIndex = leadingDriver->IndexPos();
    leadingDriver->SetIndexPos(FOrderByLeadingIndexPos);
  }
  TDataCursor& result = *FResultTable;
  bool completed = false;
  // The joined rows kept while the rows were generated go with its end.
  struct TKeptRowsDrop {
    TDataQuery& Query;
    ~TKeptRowsDrop() {
      for (auto& table : Query.FSourceTables)
        for (auto& join : table->FJoins) join->DropKeptRows();
    }
  } keptRowsDrop{*this};
  try {
    result.DropAllFilters();
    // A result filled before (an earlier execution, whole or failed part
    // way) is emptied; one just made holds nothing, and emptying it again
    // would only truncate and rewrite its files.
    if (!FResultEmpty) result.EmptyTable();
    FResultEmpty = false;
    completed = GenerateResultRows(*this);
  } catch (...) {
    if (leadingDriver != nullptr) leadingDriver->SetIndexPos(driverIndex);
    throw;
  }
  if (leadingDriver != nullptr) leadingDriver->SetIndexPos(driverIndex);
  result.ForceRefresh();
  result.InternalSetIndexPos(0);
  result.UpdateRangeSequenceNumbers();
  result.SetToBegin();
  FRowsAffected = result.RecordCount();
  ResultSet = FResultTable;
  FIsOpen = true;
  return completed;
}

// ---- IN sub-selects ----------------------------------------------------------------------------------

namespace {

// The comparison key of a value of a column's type, into Key.
void ValueKey(std::uint8_t DataType, const std::uint8_t* Value, std::size_t Size,
              bool CaseInsensitive, std::string& Key) {
  if (DataType == dtString) {
    Key.assign(1, 'S');
    Key.append(reinterpret_cast<const char*>(Value),
               strnlen(reinterpret_cast<const char*>(Value), Size));
    if (CaseInsensitive)
      for (std::size_t i = 1; i < Key.size(); ++i)
        Key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(Key[i])));
    return;
  }
  if (DataType == dtFloat || DataType == dtTimeStamp) {
    double d = 0;
    std::memcpy(&d, Value, 8);
    if (d == 0) d = 0;  // -0 and 0 are equal
    Key.assign(1, 'F');
    Key.append(reinterpret_cast<const char*>(&d), 8);
    return;
  }
  Key.assign(1, 'V');
  Key.append(reinterpret_cast<const char*>(Value), Size);
}

const char kNullKey[] = "N";

// Whether a value of the type has the key 'V' and its first Size bytes
// (ValueKey), Size fitting in a number.
bool HasNumberKey(std::uint8_t DataType, std::size_t Size) {
  return DataType != dtString && DataType != dtFloat && DataType != dtTimeStamp && Size >= 1 &&
         Size <= sizeof(std::uint64_t);
}

// The first Size bytes of Value, zero-extended: equal for two values
// exactly when their 'V' keys are.
std::uint64_t NumberKey(const std::uint8_t* Value, std::size_t Size) {
  std::uint64_t number = 0;
  std::memcpy(&number, Value, Size);
  return number;
}

}  // namespace

void TDataQuery::ReadSubSelectValues() {
  if (!FSelectState) FSelectState = std::make_unique<TSelectState>();
  TSelectState& state = *FSelectState;
  if (FResultFields.empty() || FResultTable == nullptr)
    ExecuteError("Internal error: sub-query has no result");
  const TResultField& column = *FResultFields.front();
  TDataCursor& result = *FResultTable;
  const TFieldDefinition* definition = result.GetFieldDefinition(column.FResultNum);
  if (definition == nullptr) ExecuteError("Internal error: sub-query has no result");
  if (!state.ValuesRead) {
    state.Values.clear();
    state.CaseInsensitiveValues.clear();
    state.NumberValues.clear();
    state.NumberKeys = HasNumberKey(definition->DataType, definition->DataSize);
    std::vector<std::uint8_t> buffer(result.RecordSize(), 0);
    std::vector<std::uint8_t> value(std::max<std::size_t>(definition->DataSize, 64) + 1, 0);
    result.SetToBegin();
    while (result.GetNextRecord(buffer.data()) == 0) {
      if (TDataCursor::GetRecordStatus(buffer.data()) != kRecordInUse) continue;
      std::fill(value.begin(), value.end(), std::uint8_t{0});
      bool blank = false;
      result.GetField(column.FResultNum, buffer.data(), value.data(), blank);
      if (blank) {
        state.Values.insert(kNullKey);
        state.CaseInsensitiveValues.insert(kNullKey);
        continue;
      }
      if (state.NumberKeys) state.NumberValues.insert(NumberKey(value.data(), definition->DataSize));
      std::string key;
      ValueKey(definition->DataType, value.data(), definition->DataSize, false, key);
      state.Values.insert(key);
      ValueKey(definition->DataType, value.data(), definition->DataSize, true, key);
      state.CaseInsensitiveValues.insert(std::move(key));
    }
    result.SetToBegin();
    state.ValuesRead = true;
  }
}

void TDataQuery::BuildSubSelectFilter(TExpToken* InToken) {
  ReadSubSelectValues();
  TSelectState& state = *FSelectState;
  const TResultField& column = *FResultFields.front();
  const TFieldDefinition* definition = FResultTable->GetFieldDefinition(column.FResultNum);
  TExpToken* outer = InToken->GetArgumentExpToken(0);
  state.MatchCount = 0;
  if (outer == nullptr) return;
  TDataQuery* outerQuery = FParentQuery != nullptr ? FParentQuery : this;
  EvaluateExpTokens(outer, nullptr, outerQuery, &TDataQuery::ReadSourceField, outerQuery->FLocaleID);
  if (outer->FIsNull) {
    state.MatchCount = state.Values.count(kNullKey) != 0 ? 1 : 0;
    return;
  }
  // A value of the column's own type is taken as it is (no conversion);
  // its key, the same in both sets, is its bytes.
  if (state.NumberKeys && outer->FDataType == definition->DataType && outer->FValue != nullptr) {
    const std::size_t size = std::min<std::size_t>(
        definition->DataSize, static_cast<std::size_t>(std::max(outer->FDataSize, 0)));
    state.MatchCount = state.NumberValues.count(NumberKey(outer->FValue, size)) != 0 ? 1 : 0;
    return;
  }
  const bool caseInsensitive = IsCaseFunctionOfField(outer) &&
                               IsCaseFunctionOfField(column.FExpressionTokens) &&
                               outer->FTokenOperator == column.FExpressionTokens->FTokenOperator;
  std::vector<std::uint8_t>& value = state.TestedValue;
  value.assign(
      std::max<std::size_t>({static_cast<std::size_t>(definition->DataSize),
                             static_cast<std::size_t>(std::max(outer->FDataSize, 0)), 64}) + 1,
      0);
  std::memcpy(value.data(), outer->FValue, static_cast<std::size_t>(std::max(outer->FDataSize, 0)));
  if (outer->FDataType != definition->DataType &&
      !ConvertDataValue(outer->FDataType, static_cast<std::uint16_t>(outer->FDataSize),
                        outer->FDataDecimals, definition->DataType, definition->DataSize,
                        definition->DataDecimals, value.data()))
    return;
  ValueKey(definition->DataType, value.data(), definition->DataSize, caseInsensitive,
           state.TestedKey);
  const auto& values = caseInsensitive ? state.CaseInsensitiveValues : state.Values;
  state.MatchCount = values.count(state.TestedKey) != 0 ? 1 : 0;
}

std::int64_t TDataQuery::ResultTableRecordCount() {
  return FSelectState ? FSelectState->MatchCount : 0;
}

}  // namespace tarvel
