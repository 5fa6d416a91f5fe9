#pragma once
// Execution state of a SELECT that lives between its executions: the
// values of an IN sub-select's result and the answer of its last test, and
// the WHERE conditions left to the row test (QueryResult.cpp).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/sql/DataQuery.h"

namespace tarvel {

struct TDataQuery::TSelectState {
  // Hashes every key, however few (the library's own string hash compares
  // small sets key by key).
  struct TKeyHash {
    std::size_t operator()(const std::string& Key) const noexcept {
      return std::hash<std::string_view>()(Key);
    }
  };

  // The sub-select's result values, each as its type's comparison key
  // (SubSelectValueKey), read once per execution of the outer statement.
  bool ValuesRead = false;
  std::unordered_set<std::string, TKeyHash> Values;
  std::unordered_set<std::string, TKeyHash> CaseInsensitiveValues;
  // The same values as numbers when the column's key is its value's bytes
  // and they fit in 8 (NumberKeys): the bytes, zero-extended. A value of
  // the column's own type is looked up here without making its key.
  bool NumberKeys = false;
  std::unordered_set<std::uint64_t> NumberValues;
  // The value being tested and its key, kept from one test to the next.
  std::vector<std::uint8_t> TestedValue;
  std::string TestedKey;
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
