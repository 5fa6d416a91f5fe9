#pragma once
// Steps of SELECT preparation and result generation shared by
// QueryPrepare.cpp and QueryResult.cpp (internal to the SQL layer).

#include <cstddef>
#include <string>

#include "engine/sql/DataQuery.h"

namespace tarvel {

class TQueryPlan;

// The name of result column Field at Position (0-based): its correlation
// name (last 60 characters), else the calculation's prefix and the field
// name, else the fixed expression name; "_" and a counter appended while
// it equals "RecordID", "RecordHash" or an earlier column's name.
std::string MakeResultName(const TDataQuery& Query, const TResultField& Field,
                           std::size_t Position);
// The directory and (closed) cursor of the result: a temporary table in
// the session's private directory, or the INTO table. NameWhenMade: a
// temporary result is left unnamed for CreateResultTable, which takes a
// kept result's name or tests for a free one only when it makes a table.
void LocateResultTable(TDataQuery& Query, bool NameWhenMade = false);
// The temporary indexes of a canned result: the groups' keys, the rows'
// digests for DISTINCT, and the digests a set operation matches rows by.
inline constexpr const char* kGroupByIndexName = "GroupBy";
inline constexpr const char* kDistinctIndexName = "Distinct";
inline constexpr const char* kMergeIndexName = "Merge";
// Creates (replacing) and opens the canned result table: the result
// columns, then hidden bookkeeping fields ("Sys__Avg__Count" + n for each
// AVG, "Sys__StdDev__Count" + n and "Sys__StdDev__Sum" + n for each
// STDDEV, setting the columns' FCountNum and FSumNum, and one
// "Sys__Intersect__Mark" + n last when a set operation is an INTERSECT);
// the primary index in result order, "GroupBy" for grouped results of
// several rows and "Distinct" for DISTINCT.
void CreateResultTable(TDataQuery& Query);
// Whether a value of Column (a column of a result's rows) goes into the
// target's column Into by copying its flag and bytes: both of one type and
// size, stored as its bytes as they are (not a string, trimmed and cased,
// nor a boolean, made 0 or 1, nor a BLOB), Into neither computed nor a
// system field, and the target without computed fields (which every stored
// value works out again). Storing the value writes those bytes and the
// flag 1, or blanks the column for a blank value, as PutCheckedField would.
bool CopiesStoredBytes(const TDataCursor& Target, const TFieldDefinition& Column,
                       const TFieldDefinition& Into);
// Fills the emptied canned result table of an executed SELECT: the rows,
// groups or DISTINCT rows of its source tables, then its set operations
// and TOP. False when the progress callback aborted (the rows stored so
// far stay).
bool GenerateResultRows(TDataQuery& Query);
// The column mapping of a live result on the base table's cursor.
void InstallLiveMapping(TDataQuery& Query);

// ---- source tables and joins (also for UPDATE and DELETE) ------------------
// Each source table in list order gets its join order (from 1) and is
// opened, live when the query wants a live result; the first table's
// locale becomes the query's unless the statement set one.
void OpenSourceTables(TDataQuery& Query);
// Each source table's current-row buffer.
void InitializeRecordBuffers(TDataQuery& Query);
// A condition-less join from each source table to the next.
void AddCartesianJoins(TDataQuery& Query);
// Each JOIN clause, verified, becomes a join of its kind from the table it
// names before its target.
void AddJoinExpressions(TDataQuery& Query);
// Every table under a RIGHT OUTER JOIN becomes the root of its joins.
void ResolveRightOuterJoins(TDataQuery& Query);
void RerootJoins(TDataQuery& Query, TJoinType Kind, TSourceTable* T);
// Comparisons of columns of two tables ANDed at the top of the WHERE
// clause become inner joins.
void ExtractJoins(TDataQuery& Query);
// Single-table parts of inner join conditions move into the WHERE clause.
void ReduceJoins(TDataQuery& Query);
void SortSourceTables(TDataQuery& Query);
void NumberSourceTables(TDataQuery& Query);
// A table targeted by a typed join loses its condition-less joins; two
// typed joins on one target are an error.
void RemoveRedundantJoins(TDataQuery& Query);
// Each table learns the join that targets it (whose condition its
// candidate rows must pass).
void SettleJoins(TDataQuery& Query);
// Makes the smallest inner-joined table the driver while the joins stay in
// order (not with NOJOINOPTIMIZE); true when the order changed.
bool OptimizeJoins(TDataQuery& Query);
// The WHERE, join and join scan conditions verified again (the types of
// bound parameters may have changed).
void VerifyConditionsAgain(TDataQuery& Query);

// ---- per execution of a joined reading (SELECT's canned result, UPDATE, DELETE) ----
// Before each execution: the join scan plan lines are due again, no table
// is at its end, and the filters placed by the last execution are dropped.
void ResetJoins(TDataQuery& Query);
// "Tables Involved": the source tables in list order.
void WritePlanTables(TDataQuery& Query, TQueryPlan& Plan);
// The WHERE conditions in two passes. First pass: conditions on one table
// that no outer join may leave blank and that the filter optimizer serves
// (wholly or in part) from an index become filters on that table's cursor
// before any join; the conditions it cannot serve wait for the second
// pass. A SELECT tests the conditions not placed as filters on each
// combined row, UPDATE and DELETE the whole WHERE; with a plan, each
// placed condition's lines.
void ApplyWhereFilters(TDataQuery& Query, TQueryPlan* Plan);
// A live result's WHERE, in one pass: every condition becomes a filter on
// the base cursor; a condition without columns is decided at once, a false
// one leaving the cursor no row.
void ApplyLiveWhereFilters(TDataQuery& Query, TQueryPlan* Plan);
// Join Ordering (the attempt to let a smaller table drive).
void OrderJoins(TDataQuery& Query, TQueryPlan* Plan);
// Second pass, after the join order is settled: without joins, a waiting
// condition is tested on each row; with joins it becomes a filter unless
// its estimated cost is above that of the filters placed so far, when it
// is tested on each combined row instead.
void ApplyUnoptimizedWhereFilters(TDataQuery& Query, TQueryPlan* Plan);
// A condition left to the row test placed after all as an active filter
// on Table's cursor, its bitmap built at once (no plan lines); false when
// the filter optimizer takes no filter for it.
bool PlaceRowConditionAsFilter(TDataQuery& Query, TExpToken* Condition, TSourceTable& Table);
// Scan Expression Execution and, for a SELECT, Join Execution.
void WriteScanPlan(TDataQuery& Query, TQueryPlan* Plan);

}  // namespace tarvel
