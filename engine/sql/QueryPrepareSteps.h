#pragma once
// Steps of SELECT preparation and result generation shared by
// QueryPrepare.cpp and QueryResult.cpp (internal to the SQL layer).

#include <cstddef>
#include <string>

#include "engine/sql/DataQuery.h"

namespace tarvel {

// The name of result column Field at Position (0-based): its correlation
// name (last 60 characters), else the calculation's prefix and the field
// name, else the fixed expression name; "_" and a counter appended while
// it equals "RecordID", "RecordHash" or an earlier column's name.
std::string MakeResultName(const TDataQuery& Query, const TResultField& Field,
                           std::size_t Position);
// The directory and (closed) cursor of the result: a temporary table in
// the session's private directory, or the INTO table.
void LocateResultTable(TDataQuery& Query);
// Creates (replacing) and opens the canned result table.
void CreateResultTable(TDataQuery& Query);
// The column mapping of a live result on the base table's cursor.
void InstallLiveMapping(TDataQuery& Query);

}  // namespace tarvel
