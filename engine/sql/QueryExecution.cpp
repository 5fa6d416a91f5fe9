#include "engine/base/OSRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

void TDataQuery::PrepareQuery() {
  for (auto& query : FSubQueries) query->PrepareQuery();
  for (auto& query : FMergeQueries) query->PrepareQuery();
  switch (FQueryType) {
    case qtSelect:
      PrepareSelect();
      break;
    case qtCreateTable:
      BuildCreateTableDefinitions();
      break;
    default:
      break;
  }
}

bool TDataQuery::ExecuteQuery(TDataCursor*& ResultSet) {
  ResultSet = nullptr;
  const bool transaction = FQueryType == qtStartTransaction || FQueryType == qtRollback ||
                           FQueryType == qtCommit;
  if (FQueryType == qtSelect) {
    const std::uint32_t start = GetTicks();
    TQueryPlan plan(*FQueryStatement);
    const bool planned = GeneratePlan();
    if (planned) plan.Header(*this);
    for (auto& query : FSubQueries) {
      TDataCursor* ignored = nullptr;
      if (!query->ExecuteQuery(ignored)) return false;
    }
    for (auto& query : FMergeQueries) {
      TDataCursor* ignored = nullptr;
      if (!query->ExecuteQuery(ignored)) return false;
    }
    const bool completed = ExecuteSelect(ResultSet);
    const std::uint32_t now = GetTicks();
    FExecutionTime = now > start ? TicksElapsed(start, now) / 1000.0 : 0;
    if (planned) plan.Footer(*this);
    return completed;
  }
  if (!transaction)
    ExecuteError(QueryTypeToStr(FQueryType) +
                 " statements are not available in this version of the engine");
  const std::uint32_t start = GetTicks();
  TQueryPlan plan(*FQueryStatement);
  const bool planned = GeneratePlan();
  if (planned) plan.Header(*this);
  FRowsAffected = 0;
  TDataDirectory* directory = DataDirectory();
  const std::string name = FQueryStatement->ProperDataDirectoryName();
  switch (FQueryType) {
    case qtStartTransaction:
      if (directory->InTransaction())
        ExecuteError("Transaction already in progress for " + name + " database");
      directory->StartTransaction(false, FTransactionTables.get());
      break;
    case qtRollback:
      if (!directory->InTransaction())
        ExecuteError("No transaction in progress for " + name + " database");
      directory->RollbackTransaction(false);
      break;
    case qtCommit:
      if (!directory->InTransaction())
        ExecuteError("No transaction in progress for " + name + " database");
      directory->CommitTransaction(FCommitFlush, true, false);
      break;
    default:
      break;
  }
  const std::uint32_t now = GetTicks();
  FExecutionTime = now > start ? TicksElapsed(start, now) / 1000.0 : 0;
  if (planned) plan.Footer(*this);
  FIsOpen = true;
  return true;
}

}  // namespace tarvel
