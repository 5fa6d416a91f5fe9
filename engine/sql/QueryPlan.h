#pragma once
// The query plan: a readable account of an execution, written into the
// statement's Plan list when the caller asks for one (GeneratePlan).
//
// Each write adds one entry. A text is wrapped at 80 columns by
// WrapPlanText; "+ blank" below means the line is followed by an empty
// entry. The sections and their order:
//   canned SELECT: header; sub-query and merge-query blocks; Tables Involved;
//     Result Set Generation; WHERE Clause Execution (pass 1); Join Ordering;
//     the conditions of pass 0; Scan Expression Execution; Join Execution;
//     join filter, join scan and Sub-Query Execution paragraphs; footer.
//   live SELECT: header; Tables Involved; Result Set Generation; WHERE
//     Clause Execution (one pass); footer.
//   UPDATE, DELETE: header; sub-query blocks; Tables Involved; WHERE (pass
//     1); Join Ordering; pass 0; Scan Expression Execution; join paragraphs;
//     footer.
//   INSERT: header; the block of its SELECT; Tables Involved (with a
//     SELECT); footer.
//   every other statement: header and footer.
// A password given in the statement text never appears in a plan: the
// header shows the text with every password literal masked.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/SqlTypes.h"

namespace tarvel {

class TQueryStatement;
class TDataQuery;

// The header line's name of the engine version.
constexpr const char* kSqlEngineVersionText = "1.00";

// Text wrapped at MaxColumn columns in the manner of the run-time word-wrap
// routine: a line is broken after the last carriage return / line feed,
// space, comma or hyphen that keeps it within MaxColumn (never inside a
// quoted text), the pieces joined by CR LF; an existing CR LF breaks too.
std::string WrapPlanText(const std::string& Text, std::int32_t MaxColumn = 80);

// One table of "Tables Involved".
struct TPlanTable {
  std::string TableName;
  std::string AliasName;
  bool Exclusive = false;
  std::int64_t RecordCount = 0;
};

// The order a result has by an existing index.
struct TPlanIndexOrder {
  enum TKind : std::uint8_t { Physical, Primary, Secondary } Kind = Physical;
  std::string IndexName;  // Secondary
  std::string TableName;
};

// What Result Set Generation says of a canned result.
struct TPlanCannedResult {
  bool SingleGroupedRow = false;
  bool Grouped = false;
  std::vector<std::string> GroupColumns;  // key fields of the "GroupBy" index
  bool HasHaving = false;
  std::string HavingText;
  bool Distinct = false;
  bool Ordered = false;
  bool OrderedByExistingIndex = false;
  TPlanIndexOrder ExistingIndex;
  bool OrderCaseInsensitive = false;
  struct TColumn {
    std::string Name;
    bool Descending = false;
  };
  std::vector<TColumn> OrderColumns;  // without the record identifier and digest
  bool HasMergeQueries = false;
};

class TQueryPlan {
 public:
  explicit TQueryPlan(TQueryStatement& Statement) : FStatement(Statement) {}

  // One entry (wrapped); no text: an empty entry.
  void Line(const std::string& Text = {});

  void Header(const TDataQuery& Query);
  void Footer(const TDataQuery& Query);
  void TablesInvolved(const std::vector<TPlanTable>& Tables);
  void LiveResultSet(const TPlanIndexOrder& Order);
  void CannedResultSet(const TPlanCannedResult& Result);
  // "WHERE Clause Execution" with its NOTE lines.
  void WhereHeader(bool HasTextSearch, bool HasNot);
  // A condition applied as a filter before any joins.
  void FilterCondition(const std::string& Expression, bool Rewritten, TOptimizeLevel Level,
                       std::int64_t Covered, std::int64_t Cost, const std::string& TableName,
                       const std::string& AliasName);
  // A condition on the target of an OUTER join.
  void OuterJoinCondition(const std::string& Expression, const std::string& TableName,
                          const std::string& AliasName);
  // A condition evaluated for each candidate row of a table.
  void ScanCondition(const std::string& Expression, TOptimizeLevel Level,
                     const std::string& TableName, const std::string& AliasName);
  // "Join Ordering" with the declared order; the attempt notice unless
  // NOJOINOPTIMIZE.
  void JoinOrdering(const std::string& JoinDescription, bool NoJoinOptimize);
  void OptimizedJoinOrdering(const std::string& JoinDescription);
  void JoinsAlreadyOptimal();
  void JoinsNotAttempted(bool NoJoinOptimize);
  void ScanExpression(const std::string& Expression);
  void JoinExecution(bool JoinOptimizeCosts);
  // A join condition as a filter on its target's cursor, with the NOTE
  // lines of a TEXTSEARCH() or NOT in it; WithCost adds the estimated cost.
  void JoinFilterCondition(const std::string& Expression, bool HasTextSearch, bool HasNot,
                           bool Rewritten, TOptimizeLevel Level, bool WithCost,
                           std::int64_t Cost);
  void SubQueryExecution(const std::string& Expression, bool Rewritten, TOptimizeLevel Level,
                         std::int64_t Cost);

  // The join description of a query's source tables in list order.
  static std::string JoinOrderText(const TDataQuery& Query);

 private:
  TQueryStatement& FStatement;
};

}  // namespace tarvel
