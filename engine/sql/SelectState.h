#pragma once
// Execution state of a SELECT that lives between its executions: the
// values of an IN sub-select's result and the answer of its last test, and
// the WHERE conditions left to the row test (QueryResult.cpp).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/DataQuery.h"

namespace tarvel {

struct TDataQuery::TSelectState {
  // The sub-select's result values, each as its type's comparison key
  // (SubSelectValueKey), read once per execution of the outer statement.
  bool ValuesRead = false;
  std::set<std::string> Values;
  std::set<std::string> CaseInsensitiveValues;
  // Rows of the sub-select's result equal to the value tested last.
  std::int64_t MatchCount = 0;
  // The conjuncts of the WHERE clause not placed as cursor filters in this
  // execution: each combined row is tested against them.
  bool RowConditionsSet = false;
  std::vector<TExpToken*> RowConditions;
  // One-table conditions the filter optimizer cannot serve from an index,
  // held from the first pass over the WHERE conditions to the second, with
  // the table each names.
  std::vector<std::pair<TExpToken*, TSourceTable*>> UnoptimizedConditions;
};

}  // namespace tarvel
