/*
 * Holds the lifetime and look-up side of a query: it takes ownership of nested queries, tears the
 * whole tree down, and finds result columns and source tables by name or expression. Nested
 * queries are destroyed recursively, as their owning lists are emptied. Session, directory and
 * error calls are passed on to the owning statement. The look-ups return pointers to objects the
 * query still owns, so these are valid only while the query keeps them.
 */
#include "engine/sql/DataQuery.h"

#include <array>

#include "engine/base/DataEngine.h"
#include "engine/base/TextRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SelectState.h"

namespace tarvel {

namespace {

// Destroys the last element first. The order in which vector's own clear() destroys elements is
// not specified by the standard, so this loop fixes it.
template <class T>
void ClearBackwards(std::vector<T>& List) {
  while (!List.empty()) List.pop_back();
}

}  // namespace

TDataQuery::TDataQuery(TQueryStatement* Owner) : FQueryStatement(Owner) {}

TDataQuery::~TDataQuery() {
  FFields.reset();
  FTransactionTables.reset();
  FStopWords.clear();
  // The joins of all source tables go before the first table is freed, so no table is destroyed
  // while another still holds joins.
  for (auto& table : FSourceTables) ClearBackwards(table->FJoins);
  ClearBackwards(FSourceTables);
  ClearBackwards(FExtraTables);
  FLastSmallestTable.clear();
  ClearBackwards(FJoinExpressions);
  CloseResultTable();
  ClearBackwards(FResultFields);
  ClearBackwards(FHiddenResultFields);
  ClearBackwards(FUpdateFields);
  ClearBackwards(FUpdateValues);
  ClearBackwards(FCreateFields);
  ClearBackwards(FCreateIndexes);
  FCreateTextIndex.reset();
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  ClearBackwards(FOrderByFields);
  ClearBackwards(FGroupByFields);
  // The expression trees are raw pointers, which no member destructor would free.
  FreeExpTokens(FWhereExpressionTokens);
  FreeExpTokens(FHavingExpressionTokens);
  FreeExpTokens(FScanExpressionTokens);
  FreeExpTokens(FTempScanExpressionTokens);
  ClearBackwards(FSubQueries);
  ClearBackwards(FMergeQueries);
}

void TDataQuery::AddSubQuery(std::unique_ptr<TDataQueryServices> NewSubQuery) {
  // Every query of a statement is a TDataQuery (TQueryStatement::CreateDataQuery).
  auto* query = dynamic_cast<TDataQuery*>(NewSubQuery.get());
  if (query == nullptr) return;
  // Ownership is given up only after the cast succeeded. On the early return above, the argument
  // still owns the object and frees it.
  NewSubQuery.release();
  AddSubQuery(std::unique_ptr<TDataQuery>(query));
}

void TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> NewSubQuery) {
  FSubQueries.push_back(std::move(NewSubQuery));
}

void TDataQuery::AddMergeQuery(std::unique_ptr<TDataQuery> NewMergeQuery) {
  FMergeQueries.push_back(std::move(NewMergeQuery));
}

// Needs a statement, as FQueryStatement is not tested here. The method is declared noreturn, so
// the statement's ExecuteError must throw.
void TDataQuery::ExecuteError(const std::string& ErrorMessage) const {
  FQueryStatement->ExecuteError(ErrorMessage);
}

TDataDirectory* TDataQuery::DataDirectory() const {
  return FQueryStatement != nullptr ? FQueryStatement->DataDirectory() : nullptr;
}

TDataSession* TDataQuery::DataSession() const {
  return FQueryStatement != nullptr ? FQueryStatement->DataSession() : nullptr;
}

bool TDataQuery::GeneratePlan() const {
  return FQueryStatement != nullptr && FQueryStatement->GeneratePlan();
}

void TDataQuery::CheckRights(TDataDirectory* Directory) const {
  const std::uint8_t right = QueryTypeRight(FQueryType);
  if (right == kNoRight) return;
  if (TDataSession* session = DataSession()) session->DoCheckRights(Directory, right);
}

// The first match in list order wins; ResultNum is 0 when there is none. With an alias, only alias
// plus field name can match. Without one, the result name matches too, even for a calculated
// column: if such a column has field name Price and result name Total, and AnyColumn is false,
// Total finds it but Price does not.
TResultField* TDataQuery::FindResultField(const std::string& AliasName,
                                          const std::string& FieldName, bool AnyColumn,
                                          std::uint16_t& ResultNum) const {
  ResultNum = 0;
  for (const auto& field : FResultFields) {
    const bool counts = AnyColumn || field->FCalculationType == rcNone;
    bool match;
    if (!AliasName.empty())
      match = counts && CompareTextInsensitive(field->FAliasName, AliasName) == 0 &&
              CompareTextInsensitive(field->FFieldName, FieldName) == 0;
    else
      match = (counts && CompareTextInsensitive(field->FFieldName, FieldName) == 0) ||
              CompareTextInsensitive(field->FResultName, FieldName) == 0;
    if (match) {
      ResultNum = field->FResultNum;
      return field.get();
    }
  }
  return nullptr;
}

TResultField* TDataQuery::FindResultFieldByExpression(const TExpToken* Token) const {
  for (const auto& field : FResultFields)
    if (ExpTokensEqual(field->FExpressionTokens, Token)) return field.get();
  return nullptr;
}

TSourceTable* TDataQuery::FindSourceTable(const std::string& AliasName) const {
  // Must come first, since front() on an empty vector is undefined.
  if (FSourceTables.empty()) return nullptr;
  if (AliasName.empty()) return FSourceTables.front().get();
  for (const auto& table : FSourceTables)
    if (CompareTextInsensitive(table->AliasName(), AliasName) == 0) return table.get();
  return nullptr;
}

// Visits every slot rather than trusting FFieldCount, so a partly built list is freed too. Nulling
// each slot makes a second call harmless, such as the destructor's.
void TDataQuery::FreeFieldDefinitions() {
  for (auto& definition : FFieldDefinitions) {
    delete definition;
    definition = nullptr;
  }
  FFieldCount = 0;
}

void TDataQuery::FreeIndexDefinitions() {
  // Only the table statements make index definitions: the slots of every
  // other statement are all empty, seen at once.
  static constexpr std::array<TIndexDefinition*, kQueryIndexSlots> kNoDefinitions{};
  // Compares the slot pointers themselves, not FIndexCount, which does not cover the full-text
  // definition in slot 31.
  if (FIndexDefinitions != kNoDefinitions) {
    for (auto& definition : FIndexDefinitions) {
      delete definition;
      definition = nullptr;
    }
  }
  FIndexCount = 0;
}

}  // namespace tarvel
