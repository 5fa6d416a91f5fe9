// The execution frame every statement runs in, and the dispatch of
// preparation and execution by statement kind.

#include "engine/base/OSRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

// Nested queries are prepared first, each through this same method and so to any depth, before the
// preparation of the statement that contains them.
void TDataQuery::PrepareQuery() {
  for (auto& query : FSubQueries) query->PrepareQuery();
  for (auto& query : FMergeQueries) query->PrepareQuery();
  switch (FQueryType) {
    case qtSelect:
      PrepareSelect();
      break;
    case qtInsert:
      PrepareInsert();
      break;
    case qtUpdate:
      PrepareUpdate();
      break;
    case qtDelete:
      PrepareDelete();
      break;
    case qtCreateTable:
      PrepareCreateTable();
      break;
    case qtAlterTable:
      PrepareAlterTable();
      break;
    case qtCreateIndex:
      PrepareCreateIndex();
      break;
    case qtEmptyTable:
    case qtOptimizeTable:
    case qtExportTable:
    case qtImportTable:
    case qtVerifyTable:
    case qtRepairTable:
    case qtUpgradeTable:
    case qtDropTable:
    case qtRenameTable:
    case qtDropIndex:
      // These kinds have no preparation step of their own here beyond locating their result table.
      tarvel::LocateResultTable(*this);
      break;
    // Kinds not listed, such as qtCommit, get no preparation beyond that of their nested queries.
    default:
      break;
  }
}

bool TDataQuery::ExecuteQuery(TDataCursor*& ResultSet) {
  const std::uint32_t start = GetTicks();
  TQueryPlan plan(*FQueryStatement);
  const bool planned = GeneratePlan();
  if (planned) plan.Header(*this);

  // The nested queries run to their end before this statement does, and one returning false stops
  // it before its own dispatch.
  for (auto& query : FSubQueries) {
    TDataCursor* ignored = nullptr;
    if (!query->ExecuteQuery(ignored)) return false;
  }
  for (auto& query : FMergeQueries) {
    TDataCursor* ignored = nullptr;
    if (!query->ExecuteQuery(ignored)) return false;
  }

  ResultSet = nullptr;
  // Stays true for the kinds whose execution method returns no result.
  bool completed = true;
  switch (FQueryType) {
    case qtSelect:
      completed = ExecuteSelect(ResultSet);
      break;
    case qtInsert:
      // The first sub-query alone tells INSERT ... SELECT from INSERT VALUES; the emptiness test
      // must come first because front() on an empty list is undefined.
      if (FSubQueries.empty() || FSubQueries.front()->FSubSelectType != stInsertSelect)
        ExecuteInsertValues();
      else
        completed = ExecuteInsertSelect();
      break;
    case qtUpdate:
      completed = ExecuteUpdate();
      break;
    case qtDelete:
      completed = ExecuteDelete();
      break;
    case qtStartTransaction:
    case qtRollback:
    case qtCommit:
      ExecuteTransactionStatement();
      break;
    default:
      ExecuteTableStatement();
      break;
  }

  const std::uint32_t now = GetTicks();
  // Dividing by 1000.0 keeps the fraction, so 250 elapsed ticks give 0.25; an unchanged tick count
  // gives 0.
  FExecutionTime = now > start ? TicksElapsed(start, now) / 1000.0 : 0;
  // The footer follows the assignment of FExecutionTime, so it can read this run's time from the
  // query.
  if (planned) plan.Footer(*this);
  FIsOpen = true;
  return completed;
}

}  // namespace tarvel
