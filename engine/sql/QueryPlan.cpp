/*
 * Builds the readable text of a query plan: each section method turns facts handed in by the
 * caller, or read from a TDataQuery, into English sentences and passes them to the statement
 * through Line. The class keeps no text of its own, so the plan's layout is simply the order in
 * which the sections are called, with Header before them and Footer after. Two routines return
 * text instead of writing it: WrapPlanText folds long text at column limits, and JoinOrderText
 * describes the driver table and its joins.
 */
#include "engine/sql/QueryPlan.h"

#include "engine/base/TextRoutines.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

const std::string kDoubleRule(80, '=');
const std::string kSingleRule(80, '-');
// Ends the current line and leaves one empty line after it; JoinOrderText uses it because it
// builds one string rather than calling Line.
const std::string kTwoBreaks = "\r\n\r\n";

// Characters after which a line may end. The break character stays at the end of the line it
// closes, so a comma or hyphen is not carried to the next one.
bool IsWrapBreak(char c) { return c == '\r' || c == '\n' || c == ' ' || c == ',' || c == '-'; }
bool IsWrapQuote(char c) { return c == '\'' || c == '"'; }

// Cuts blanks and control characters from the end only. Without the cast to unsigned char, bytes
// above 127 could compare as negative and be cut as well. A text of blanks alone becomes empty.
std::string TrimTrailing(const std::string& Text) {
  std::size_t end = Text.size();
  while (end > 0 && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  return Text.substr(0, end);
}

std::string TableAndAlias(const std::string& TableName, const std::string& AliasName) {
  return TableName + " table (" + AliasName + ")";
}

std::string OrderLine(const TPlanIndexOrder& Order) {
  switch (Order.Kind) {
    case TPlanIndexOrder::Physical:
      return "Result set will be in physical record order for the table " + Order.TableName;
    case TPlanIndexOrder::Primary:
      return "Result set will be ordered by the primary index for the table " + Order.TableName;
    case TPlanIndexOrder::Secondary:
      return "Result set will be ordered by the secondary index " + Order.IndexName +
             " for the table " + Order.TableName;
  }
  // Reached only when Kind holds none of the three values above; the caller then gets an empty
  // text.
  return {};
}

}  // namespace

// Positions are 1-based as in the routine this follows; Pos runs ahead of
// the character just examined.
std::string WrapPlanText(const std::string& Text, std::int32_t MaxColumn) {
  // A text shorter than a line stays as it is: the walk below breaks only
  // past MaxColumn columns, and keeps the text's own line breaks.
  if (static_cast<std::int64_t>(Text.size()) < MaxColumn) return Text;
  // The walk copies Text piece by piece and only ever inserts CRLFs. With MaxColumn 10, "aaaa bbbb
  // cccc" reaches the second space at position 10, column becomes 11, and the piece from 1 to 10
  // is written with a CRLF; "cccc" follows as the remainder.
  const auto length = static_cast<std::int32_t>(Text.size());
  auto at = [&](std::int32_t p) { return Text[static_cast<std::size_t>(p - 1)]; };
  // The bound check makes a carriage return in the last position count as no line break, and keeps
  // at() inside the text.
  auto crlfAt = [&](std::int32_t p) { return p + 1 <= length && at(p) == '\r' && at(p + 1) == '\n'; };
  std::string result;
  // column is where the next character will stand, linePos the first position not yet copied to
  // result, and breakPos the last position where the line may end, 0 while there is none.
  std::int32_t column = 1, pos = 1, linePos = 1, breakPos = 0;
  char quote = ' ';
  bool existingBreak = false;
  while (pos <= length) {
    const char current = at(pos);
    if (current == '\r') {
      // Line breaks inside quotes are passed over as ordinary text, so a quoted string is never
      // split.
      if (quote == ' ') {
        existingBreak = crlfAt(pos);
        if (existingBreak) {
          // Steps onto the line feed, so that both characters of the pair are copied with the line
          // they end.
          pos += 1;
          breakPos = pos;
        }
      }
    } else if (IsWrapBreak(current)) {
      if (quote == ' ') breakPos = pos;
    } else if (IsWrapQuote(current)) {
      // Only the character that opened a quote closes it: in 'say "x"' the double quotes are plain
      // text. A doubled quote closes and at once reopens, which leaves the state as it was.
      if (current == quote)
        quote = ' ';
      else if (quote == ' ')
        quote = current;
    }
    ++pos;
    ++column;
    // An existing CRLF always ends the line; otherwise the line must be too long and have a break
    // point beyond its start. A long word without one therefore runs past MaxColumn, and an
    // overlong quoted string is dealt with only once its quote closes.
    if (!IsWrapQuote(quote) && (existingBreak || (column > MaxColumn && breakPos > linePos))) {
      // The characters after the break already belong to the new line. With MaxColumn 8 and "aaaa
      // bbbb cccc", the limit is passed at pos 9 with breakPos 5, so three characters are carried
      // over and column becomes 4.
      column = pos - breakPos;
      result += Text.substr(static_cast<std::size_t>(linePos - 1),
                            static_cast<std::size_t>(breakPos - linePos + 1));
      // Moves only the reading position past further break characters. linePos does not follow, so
      // they are still copied with the next piece. After a closing quote they are left to the main
      // loop, which can take them as break points.
      if (!IsWrapQuote(current)) {
        while (pos <= length) {
          if (IsWrapBreak(at(pos)))
            ++pos;
          else if (crlfAt(pos))
            pos += 2;
          else
            break;
        }
      }
      // An existing break brought its own CRLF with the copied piece, so a second one would add an
      // empty line.
      if (!existingBreak && pos < length) result += "\r\n";
      // Puts breakPos level with linePos, which makes the test above fail until a new break point
      // is found on the new line.
      ++breakPos;
      linePos = breakPos;
      existingBreak = false;
    }
  }
  // Copies what follows the last break, including all the text after a quote that never closes.
  if (linePos - 1 < length) result += Text.substr(static_cast<std::size_t>(linePos - 1));
  return result;
}

void TQueryPlan::Line(const std::string& Text) { FStatement.AddPlanLine(Text); }

// The statement text passes through MaskSecrets before it is written, so the plan shows the masked
// form and not FStatementText itself.
void TQueryPlan::Header(const TDataQuery& Query) {
  const std::string text =
      TrimTrailing(FStatement.MaskSecrets(Query.FStatementText, Query.FStatementStart));
  // The sub-select test comes first: a query that is both a sub-select and part of a merge is
  // headed "Sub-query". Footer tests the same two fields, and the two must agree for the rules to
  // match.
  if (Query.FSubSelectType != stNotSubSelect) {
    Line(kSingleRule);
    Line("Sub-query");
    Line(kSingleRule);
  } else if (Query.FMergeType != mtNone) {
    Line(kSingleRule);
    Line(MergeTypeToStr(Query.FMergeType) + " query");
    Line(kSingleRule);
  } else {
    Line(kDoubleRule);
    Line(QueryTypeToStr(Query.FQueryType) + " SQL statement plan (Tarvel SQL engine version " +
         kSqlEngineVersionText + ")");
    Line(kDoubleRule);
  }
  Line();
  Line(text);
  Line();
}

// Sub-queries and merged queries end with a rule only; row count and time are given for the
// outermost statement. Both are read from Query at this moment, so they must be set before the
// call.
void TQueryPlan::Footer(const TDataQuery& Query) {
  if (Query.FSubSelectType != stNotSubSelect || Query.FMergeType != mtNone) {
    Line(kSingleRule);
    Line();
    return;
  }
  Line(kDoubleRule);
  Line(">>>>> " + IntToText(Query.FRowsAffected) + " rows affected in " +
       FloatToPlainText(Query.FExecutionTime) + " seconds");
  Line(kDoubleRule);
}

void TQueryPlan::TablesInvolved(const std::vector<TPlanTable>& Tables) {
  Line("Tables Involved");
  Line("---------------");
  Line();
  for (const TPlanTable& table : Tables)
    Line(table.TableName + " (" + table.AliasName + ") table opened " +
         (table.Exclusive ? "exclusive" : "shared") + ", has " +
         LargeIntToText(table.RecordCount) + " rows");
  Line();
}

void TQueryPlan::LiveResultSet(const TPlanIndexOrder& Order) {
  Line("Result Set Generation");
  Line("---------------------");
  Line();
  Line("Result set will be live");
  Line();
  Line("Result set will consist of one or more rows");
  Line();
  Line(OrderLine(Order));
  Line();
}

// The row descriptions exclude one another and the first that applies wins: single grouped row,
// grouped, distinct, plain. A result both Grouped and Distinct is thus described as grouped only.
void TQueryPlan::CannedResultSet(const TPlanCannedResult& Result) {
  Line("Result Set Generation");
  Line("---------------------");
  Line();
  Line("Result set will be canned");
  Line();
  if (Result.SingleGroupedRow) {
    Line("Result set will consist of one grouped row");
    Line();
  } else if (Result.Grouped) {
    Line("Result set will consist of one or more grouped rows");
    Line();
    Line("Result set will be grouped by the following column(s) using a temporary index:");
    Line();
    for (const std::string& column : Result.GroupColumns) Line(column);
    Line();
    // HAVING is reported only in this branch, so it does not appear for a single grouped row.
    if (Result.HasHaving) {
      Line("The expression:");
      Line();
      Line(Result.HavingText);
      Line();
      Line(
          "will be applied to each grouped row in the result set after the result set is "
          "generated");
      Line();
    }
  } else if (Result.Distinct) {
    Line("Result set will consist of one or more distinct rows");
    Line();
    Line(
        "Duplicate result set rows will be removed using a temporary index on all of the "
        "result set columns");
    Line();
  } else {
    Line("Result set will consist of one or more rows");
    Line();
  }
  if (Result.Ordered) {
    if (Result.OrderedByExistingIndex) {
      Line(OrderLine(Result.ExistingIndex));
      Line();
    } else {
      // The std::string is needed: a literal and the result of the conditional are both character
      // pointers, which cannot be added.
      Line(std::string("Result set will be ordered by the following column(s) using a ") +
           (Result.OrderCaseInsensitive ? "case-insensitive" : "case-sensitive") +
           " temporary index:");
      Line();
      for (const auto& column : Result.OrderColumns)
        Line(column.Name + " " + (column.Descending ? "DESC" : "ASC"));
      Line();
    }
  } else if (Result.Grouped && !Result.SingleGroupedRow) {
    // Without an ORDER BY the grouping's own temporary index decides the order. A single grouped
    // row has no order to report.
    Line("Result set will be ordered by the temporary index created for the grouping");
    Line();
  }
  if (Result.HasMergeQueries) {
    Line(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
        "operations, and any distinct merging will use a temporary index");
    Line();
  }
}

// Opens the WHERE section once; the condition methods that follow write no heading. The notes
// stand ahead of the figures they qualify, such as a cost of 0 from FilterCondition for an
// optimized TEXTSEARCH().
void TQueryPlan::WhereHeader(bool HasTextSearch, bool HasNot) {
  Line("WHERE Clause Execution");
  Line("----------------------");
  Line();
  if (HasTextSearch) {
    Line(
        "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
        "for any I/O costs");
    Line();
  }
  if (HasNot) {
    Line(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
        "due to the need for an additional record scan to remove deleted records");
    Line();
  }
}

// Covered counts rows or index keys while Cost is in bytes, so the two figures are not comparable.
// Both are printed as given.
void TQueryPlan::FilterCondition(const std::string& Expression, bool Rewritten,
                                 TOptimizeLevel Level, std::int64_t Covered, std::int64_t Cost,
                                 const std::string& TableName, const std::string& AliasName) {
  Line("The expression:");
  Line();
  Line(Expression);
  Line();
  Line(std::string(Rewritten ? "has been rewritten and is " : "is ") + OptimizeLevelToStr(Level) +
       ", covers " + LargeIntToText(Covered) + " rows or index keys, costs " +
       LargeIntToText(Cost) + " bytes, and will be applied to the " +
       TableAndAlias(TableName, AliasName) + " before any joins");
  Line();
}

// Takes no optimize level or cost, since such a condition is tested on the rows as they are
// generated and not used to filter the table before the joins.
void TQueryPlan::OuterJoinCondition(const std::string& Expression, const std::string& TableName,
                                    const std::string& AliasName) {
  Line("The expression:");
  Line();
  Line(Expression);
  Line();
  Line(
      "will be applied to each candidate row in the result set as the result set is generated "
      "due to the " +
      TableAndAlias(TableName, AliasName) + " being the target of an OUTER join");
  Line();
}

void TQueryPlan::ScanCondition(const std::string& Expression, TOptimizeLevel Level,
                               const std::string& TableName, const std::string& AliasName) {
  Line("The expression:");
  Line();
  Line(Expression);
  Line();
  Line("is " + OptimizeLevelToStr(Level) + " and will be applied to each candidate row in the " +
       TableAndAlias(TableName, AliasName) + " as the result set is generated");
  Line();
}

void TQueryPlan::JoinOrdering(const std::string& JoinDescription, bool NoJoinOptimize) {
  Line("Join Ordering");
  Line("-------------");
  Line();
  Line(JoinDescription);
  Line();
  // With NOJOINOPTIMIZE the declared order stands, so nothing is announced here; JoinsNotAttempted
  // gives the reason when called with the same flag.
  if (!NoJoinOptimize) {
    Line("Optimizer will attempt to re-order the joins to a more optimal order");
    Line(
        "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to "
        "leave the joins in their declared order");
    Line();
  }
}

void TQueryPlan::OptimizedJoinOrdering(const std::string& JoinDescription) {
  Line("Optimized Join Ordering");
  Line("-----------------------");
  Line();
  Line(JoinDescription);
  Line();
}

void TQueryPlan::JoinsAlreadyOptimal() {
  Line("The joins are already in optimal order and cannot be optimized any further");
  Line();
}

// Without the clause this writes the same sentence as JoinsAlreadyOptimal, so a caller needs only
// one of the two.
void TQueryPlan::JoinsNotAttempted(bool NoJoinOptimize) {
  if (NoJoinOptimize)
    Line(
        "The joins have not been attempted to be optimized due to the inclusion of the "
        "NOJOINOPTIMIZE clause");
  else
    Line("The joins are already in optimal order and cannot be optimized any further");
  Line();
}

void TQueryPlan::ScanExpression(const std::string& Expression) {
  Line("Scan Expression Execution");
  Line("-------------------------");
  Line();
  Line("The expression:");
  Line();
  Line(Expression);
  Line();
  Line(
      "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the "
      "result set is generated");
  Line();
}

void TQueryPlan::JoinExecution(bool JoinOptimizeCosts) {
  Line("Join Execution");
  Line("--------------");
  Line();
  if (JoinOptimizeCosts) {
    Line("Costs ARE being taken into account when executing this join");
    Line(
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
        "optimizer to stop considering costs when optimizing this join");
  } else {
    Line("Costs ARE NOT being taken into account when executing this join");
    Line(
        "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
        "optimizer to consider costs when optimizing this join");
  }
  Line();
}

// Repeats the notes of WhereHeader because this section can be written without it. Level is always
// shown, the cost only when WithCost is set; Cost is otherwise ignored.
void TQueryPlan::JoinFilterCondition(const std::string& Expression, bool HasTextSearch,
                                     bool HasNot, bool Rewritten, TOptimizeLevel Level,
                                     bool WithCost, std::int64_t Cost) {
  if (HasTextSearch) {
    Line(
        "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
        "for any I/O costs");
    Line();
  }
  if (HasNot) {
    Line(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
        "due to the need for an additional record scan to remove deleted records");
    Line();
  }
  Line("The expression:");
  Line();
  Line(Expression);
  Line();
  // Built up whole before it is written, because each call of Line hands over a separate line and
  // the cost belongs to the same sentence.
  std::string text = std::string(Rewritten ? "has been rewritten and is " : "is ") +
                     OptimizeLevelToStr(Level);
  if (WithCost)
    text += " and is estimated to cost " + LargeIntToText(Cost) + " bytes per candidate row";
  Line(text);
  Line();
}

// Writes its own heading on each call, so several sub-query conditions give several complete
// sections.
void TQueryPlan::SubQueryExecution(const std::string& Expression, bool Rewritten,
                                   TOptimizeLevel Level, std::int64_t Cost) {
  Line("Sub-Query Execution");
  Line("-------------------");
  Line();
  Line("The expression:");
  Line();
  Line(Expression);
  Line();
  Line(std::string(Rewritten ? "has been rewritten and is " : "is ") + OptimizeLevelToStr(Level) +
       " and is estimated to cost " + LargeIntToText(Cost) + " bytes per candidate row");
  Line();
}

// Returns the description as one string with embedded line breaks, in the form the Description
// arguments of JoinOrdering and OptimizedJoinOrdering take. It reads the tables and joins as they
// stand, so calls before and after a reordering give different texts.
std::string TQueryPlan::JoinOrderText(const TDataQuery& Query) {
  const TSourceTable* driver = Query.MasterSourceTable();
  if (driver == nullptr) return {};
  std::string text = "The driver table is the " + TableAndAlias(driver->FTableName, driver->FAliasName);
  // Tables come in their current order and each join under the table that holds it. Every join
  // must have its target set, as it is used without a check.
  for (const auto& table : Query.FSourceTables) {
    for (const auto& join : table->FJoins) {
      text += kTwoBreaks;
      const TSourceTable* target = join->FTargetTable;
      const std::string joined = "The " + TableAndAlias(table->FTableName, table->FAliasName) +
                                 " is joined to the " +
                                 TableAndAlias(target->FTableName, target->FAliasName) + " with ";
      // These conditions are kept on the target table and not on the join, so they are fetched
      // through the target and joined to the join's own expression below.
      const std::string scan =
          target->FJoinScanTokens != nullptr ? ExpTokensToText(target->FJoinScanTokens) : "";
      // A join of type jtNone has no expression to show, so only its kind is named.
      if (join->FJoinType == jtNone) {
        text += joined + "a " + JoinTypeToStr(jtNone);
      } else if (join->FJoinTokens != nullptr) {
        text += joined + "the " + JoinTypeToStr(join->FJoinType) + " expression:" + kTwoBreaks +
                ExpTokensToText(join->FJoinTokens);
        // With a join expression X and a scan condition Y the text reads "X AND Y"; the branch
        // below covers a join that has Y alone.
        if (!scan.empty()) text += " AND " + scan;
      } else if (!scan.empty()) {
        text += joined + "the " + JoinTypeToStr(join->FJoinType) + " expression:" + kTwoBreaks +
                scan;
      }
    }
  }
  return text;
}

}  // namespace tarvel
