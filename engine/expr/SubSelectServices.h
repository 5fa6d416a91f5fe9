#pragma once
// What the evaluator uses of the SQL engine's sub-queries for
// "value IN (SELECT ...)".
//
// The SQL engine's TDataQuery implements this interface beside
// TDataQueryServices (QueryServices.h). The sub-select field token of an
// IN predicate (argument 1 of an eoSUBIN / eoNOTSUBIN token) refers to its
// query through FSourceObject; the evaluator finds the interface there with
// TExpObject::SubSelectQuery.

#include <cstdint>

#include "engine/expr/ExpObject.h"

namespace tarvel {

class TExpToken;

class TSubSelectQueryServices {
 public:
  virtual ~TSubSelectQueryServices() = default;
  // BuildSubSelectFilter: makes the sub-query's result table show only the
  // rows equal to the current value of the IN token's argument 0; the SQL
  // engine evaluates that argument itself. InToken is the eoSUBIN /
  // eoNOTSUBIN token. May raise engine errors.
  virtual void BuildSubSelectFilter(TExpToken* InToken) = 0;
  // RecordCount of the sub-query's ResultTable under that filter.
  virtual std::int64_t ResultTableRecordCount() = 0;
};

}  // namespace tarvel
