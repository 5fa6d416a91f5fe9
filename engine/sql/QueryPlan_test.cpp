// Plan texts: the layout line by line.

#include <gtest/gtest.h>

#include "engine/expr/ExpTree.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TSqlTestDatabase;
using Lines = std::vector<std::string>;

// Both rulers are exactly 80 characters, the default wrap width. A ruler of dashes consists
// entirely of break characters, so one column more would bring the wrap rules into play; at 80 it
// fits and the expected entries hold it whole. Equals signs frame a statement, dashes frame a
// sub-query or merge query.
const std::string kEquals(80, '=');
const std::string kDashes(80, '-');

// Checks WrapPlanText on its own, without a statement. In each expected value the break character
// stays at the end of the first piece, so removing the CR LF pairs gives back the input unchanged.
TEST(PlanText, WrapsAtEightyColumnsAfterBreakCharacters) {
  std::string words;
  // Numbers are padded to two digits so that every word has six characters: 6 for the first and 7
  // for each of the other 19 with its blank, 139 in all. Eleven words end at column 76 and their
  // following blank at 77; word12 would end at 83, so the break falls after 77.
  for (int i = 1; i <= 20; ++i) words += (i > 1 ? " word" : "word") + std::string(i < 10 ? "0" : "") + std::to_string(i);
  ASSERT_EQ(words.size(), 139u);
  // The first line keeps its breaking blank; the second starts at the next word.
  EXPECT_EQ(WrapPlanText(words), words.substr(0, 77) + "\r\n" + words.substr(77));
  EXPECT_EQ(WrapPlanText("short text"), "short text");
  // Commas and hyphens break too.
  const std::string list = std::string(75, 'a') + ",bbbbbbbbbb";
  // The comma is column 76 and the ten letters after it would reach 86, so the second piece starts
  // right after the comma.
  EXPECT_EQ(WrapPlanText(list), std::string(75, 'a') + ",\r\nbbbbbbbbbb");
  const std::string hyphen = std::string(78, 'a') + "-bbbb";
  // The hyphen is column 79, still within the limit, while the whole text has 83 characters.
  EXPECT_EQ(WrapPlanText(hyphen), std::string(78, 'a') + "-\r\nbbbb");
  // A quoted text is never broken inside: the line breaks before it.
  const std::string inside = std::string(40, 'x') + " " + std::string(40, 'y');
  // The blank between the x and y runs lies within the first 80 columns but is inside the quotes,
  // so the last usable break is the blank after the equals sign. The second piece is then 85
  // characters long and stays that way: its only blank outside the quotes is at column 84, too
  // late to help.
  EXPECT_EQ(WrapPlanText("a = '" + inside + "' b"), "a = \r\n'" + inside + "' b");
  // A line without any break character stays whole.
  EXPECT_EQ(WrapPlanText(std::string(100, 'z')), std::string(100, 'z'));
}

// Runs a statement from start to end, so header, footer and the returned text are checked
// together. The trailing blanks and line break of the source must not show up in the plan's copy
// of the statement.
TEST(PlanText, HeaderAndFooterOfATransactionStatement) {
  TSqlTestDatabase db(true);
  auto start = db.Prepare("START TRANSACTION  \r\n");
  TDataCursor* result = nullptr;
  std::string text;
  start->ExecuteStatement(result, 0, nullptr, nullptr, true, text);
  const Lines& plan = start->Plan();
  // Six header entries (ruler, title, ruler, blank, text, blank) and three footer entries (ruler,
  // count line, ruler). The seventh entry compared below is therefore already the footer's first
  // ruler.
  ASSERT_EQ(plan.size(), 9u);
  const Lines head(plan.begin(), plan.begin() + 7);
  EXPECT_EQ(head, (Lines{kEquals,
                         "START TRANSACTION SQL statement plan (Tarvel SQL engine version 1.00)",
                         kEquals, "", "START TRANSACTION", "", kEquals}));
  // The elapsed time differs from run to run, so only the fixed start (25 characters) and the
  // fixed end of the count line are compared.
  EXPECT_EQ(plan[7].substr(0, 25), ">>>>> 0 rows affected in ");
  EXPECT_EQ(plan[7].substr(plan[7].size() - 8), " seconds");
  EXPECT_EQ(plan[8], kEquals);
  std::string joined;
  for (const std::string& line : plan) joined += line + "\r\n";
  // The returned text is the plan list with CR LF after every entry, the last one included.
  EXPECT_EQ(text, joined);

  // Without a plan request nothing is written and the text is empty.
  auto commit = db.Prepare("COMMIT");
  // The same text variable is passed again while it still holds the first plan, so the empty
  // result below shows that the call clears it and does not merely leave it alone.
  commit->ExecuteStatement(result, 0, nullptr, nullptr, false, text);
  EXPECT_TRUE(commit->Plan().empty());
  EXPECT_EQ(text, "");
}

// Calls Header directly, so no table has to exist or be opened. Entry 4 of a header is the
// statement text, the place where a password could appear.
TEST(PlanText, PasswordsNeverReachThePlan) {
  TSqlTestDatabase db;
  auto s = db.Prepare(
      "CREATE TABLE t (a INTEGER, PRIMARY KEY (a) ENCRYPTED WITH 'se''cret' USER MAJOR "
      "VERSION 2)");
  TQueryPlan plan(*s);
  plan.Header(*s->DataQuery());
  // The doubled quote belongs to the literal, so masking must run on to the real closing quote;
  // stopping at the first one would leave the rest of the password in the text. Masking also comes
  // before wrapping: with the mask in place the first piece ends with the blank at column 80.
  EXPECT_EQ(s->Plan()[4],
            "CREATE TABLE t (a INTEGER, PRIMARY KEY (a) ENCRYPTED WITH '********' USER MAJOR "
            "\r\nVERSION 2)");
  auto q = db.Parse(
      "SELECT a FROM t WHERE a IN (SELECT b FROM u ENCRYPTED WITH 'pw2') ENCRYPTED WITH 'pw1'");
  TQueryPlan selectPlan(*q);
  selectPlan.Header(*q->DataQuery());
  // The outer text contains the sub-query's password as well as its own, so both must be masked in
  // the first block and the inner one again in the second.
  selectPlan.Header(*q->DataQuery()->FSubQueries[0]);
  for (const std::string& line : q->Plan()) {
    EXPECT_EQ(line.find("pw1"), std::string::npos) << line;
    EXPECT_EQ(line.find("pw2"), std::string::npos) << line;
  }
  // The outer header fills entries 0 to 5, so the sub-query's block starts at 6: its title is
  // entry 6 + 1 = 7 and its text entry 6 + 4 = 10. The mask has eight asterisks for a
  // three-character password, so its length says nothing about the original.
  EXPECT_EQ(q->Plan()[10], "SELECT b FROM u ENCRYPTED WITH '********'");
  EXPECT_EQ(q->Plan()[7], "Sub-query");
}

// A merge query is headed by the operator that joins it, ALL included, with no engine version. Its
// footer is just a ruler and an empty entry: rows and time are not reported for it.
TEST(PlanText, SubQueryAndMergeQueryBlocks) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT a FROM t UNION ALL SELECT b FROM u  ");
  TQueryPlan plan(*s);
  plan.Header(*s->DataQuery()->FMergeQueries[0]);
  plan.Footer(*s->DataQuery()->FMergeQueries[0]);
  EXPECT_EQ(s->Plan(),
            (Lines{kDashes, "UNION ALL query", kDashes, "", "SELECT b FROM u", "", kDashes, ""}));
}

// The parsed statement only supplies the list that the plan writes to; table names, counts and
// index come from the arguments and need not match its text. The same holds for the tests of
// canned results and of the WHERE sections.
TEST(PlanText, SectionsOfASelect) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT a FROM t");
  TQueryPlan plan(*s);
  plan.TablesInvolved({{"customer", "c", false, 1200}, {"orders", "o", true, 35}});
  plan.LiveResultSet({TPlanIndexOrder::Secondary, "ByName", "customer"});
  EXPECT_EQ(s->Plan(), (Lines{"Tables Involved", "---------------", "",
                              "customer (c) table opened shared, has 1200 rows",
                              "orders (o) table opened exclusive, has 35 rows", "",
                              "Result Set Generation", "---------------------", "",
                              "Result set will be live", "",
                              "Result set will consist of one or more rows", "",
                              "Result set will be ordered by the secondary index ByName for the "
                              "table customer",
                              ""}));
}

// Uses a fresh statement for each case, because entries accumulate in the statement's list and
// each comparison covers the whole of it.
TEST(PlanText, CannedResultSets) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT a FROM t");
  TQueryPlan plan(*s);
  TPlanCannedResult grouped;
  grouped.Grouped = true;
  grouped.GroupColumns = {"Region", "City"};
  grouped.HasHaving = true;
  grouped.HavingText = "Count Of * > 1";
  // Ordered is left false here, and the closing paragraph then names the grouping's temporary
  // index as the source of the order.
  plan.CannedResultSet(grouped);
  EXPECT_EQ(s->Plan(),
            (Lines{"Result Set Generation", "---------------------", "", "Result set will be canned",
                   "", "Result set will consist of one or more grouped rows", "",
                   "Result set will be grouped by the following column(s) using a temporary index:",
                   "", "Region", "City", "", "The expression:", "", "Count Of * > 1", "",
                   "will be applied to each grouped row in the result set after the result set is "
                   "\r\ngenerated",
                   "", "Result set will be ordered by the temporary index created for the grouping",
                   ""}));

  auto t = db.Parse("SELECT a FROM t");
  TQueryPlan distinct(*t);
  TPlanCannedResult d;
  d.Distinct = true;
  d.Ordered = true;
  d.OrderCaseInsensitive = true;
  d.OrderColumns = {{"Name", false}, {"Total", true}};
  d.HasMergeQueries = true;
  // With Distinct set, a paragraph on removing duplicates comes before the ordering. The
  // Descending flag selects the suffix, so Name gets ASC and Total gets DESC, and the merge
  // paragraph comes last.
  distinct.CannedResultSet(d);
  EXPECT_EQ(t->Plan(),
            (Lines{"Result Set Generation", "---------------------", "", "Result set will be canned",
                   "", "Result set will consist of one or more distinct rows", "",
                   "Duplicate result set rows will be removed using a temporary index on all of the "
                   "\r\nresult set columns",
                   "",
                   "Result set will be ordered by the following column(s) using a case-insensitive "
                   "\r\ntemporary index:",
                   "", "Name ASC", "Total DESC", "",
                   "Result set will be merged with another result set by the UNION, INTERSECT, or "
                   "\r\nEXCEPT operations, and any distinct merging will use a temporary index",
                   ""}));

  auto u = db.Parse("SELECT a FROM t");
  TQueryPlan single(*u);
  TPlanCannedResult one;
  // SingleGroupedRow takes precedence over Grouped: although both are set, the text speaks of one
  // grouped row and the paragraph on grouping columns is left out.
  one.SingleGroupedRow = true;
  one.Grouped = true;
  one.Ordered = true;
  // An existing index replaces the list of order columns, which stays unfilled here. For a primary
  // index the sentence gives the table alone.
  one.OrderedByExistingIndex = true;
  one.ExistingIndex = {TPlanIndexOrder::Primary, "", "orders"};
  single.CannedResultSet(one);
  EXPECT_EQ(u->Plan(), (Lines{"Result Set Generation", "---------------------", "",
                              "Result set will be canned", "",
                              "Result set will consist of one grouped row", "",
                              "Result set will be ordered by the primary index for the table orders",
                              ""}));
}

TEST(PlanText, WhereJoinAndScanSections) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT a FROM t");
  TQueryPlan plan(*s);
  // The remainder of the NOT note, from "optimized due" on, is 81 characters. It runs one past the
  // limit and is still expected as a single piece.
  plan.WhereHeader(true, true);
  // Rewritten changes only the opening words, from "is" to "has been rewritten and is"; the
  // sub-query call below passes false and shows the short form. The numbers are rows covered
  // first, then cost in bytes.
  plan.FilterCondition("c.Region = 'West'", true, olFull, 120, 4096, "customer", "c");
  plan.OuterJoinCondition("o.Total > 10", "orders", "o");
  plan.ScanCondition("UPPER(c.Name) LIKE 'A%'", olNone, "customer", "c");
  plan.ScanExpression("o.Total > c.Limit");
  // The flag selects both the statement about costs and the advice: false tells how to add the
  // clause, true how to remove it. Advice and statement are adjacent entries with no empty one
  // between them.
  plan.JoinExecution(false);
  plan.JoinExecution(true);
  plan.SubQueryExecution("c.ID IN (SELECT ID FROM orders)", false, olPartial, 12);
  EXPECT_EQ(
      s->Plan(),
      (Lines{"WHERE Clause Execution", "----------------------", "",
             "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show "
             "\r\nzero (0) for any I/O costs",
             "",
             // A break with one character left is not made (the routine's way).
             "NOTE: Using a NOT operator will force an optimized condition to be partially-"
             "\r\noptimized due to the need for an additional record scan to remove deleted "
             "records",
             "", "The expression:", "", "c.Region = 'West'", "",
             "has been rewritten and is OPTIMIZED, covers 120 rows or index keys, costs 4096 "
             "\r\nbytes, and will be applied to the customer table (c) before any joins",
             "", "The expression:", "", "o.Total > 10", "",
             "will be applied to each candidate row in the result set as the result set is "
             "\r\ngenerated due to the orders table (o) being the target of an OUTER join",
             "", "The expression:", "", "UPPER(c.Name) LIKE 'A%'", "",
             "is UN-OPTIMIZED and will be applied to each candidate row in the customer table "
             "\r\n(c) as the result set is generated",
             "", "Scan Expression Execution", "-------------------------", "", "The expression:",
             "", "o.Total > c.Limit", "",
             "is UN-OPTIMIZED and will be applied to each candidate row in the result set as "
             "\r\nthe result set is generated",
             "", "Join Execution", "--------------", "",
             "Costs ARE NOT being taken into account when executing this join",
             "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
             "\r\noptimizer to consider costs when optimizing this join",
             "", "Join Execution", "--------------", "",
             "Costs ARE being taken into account when executing this join",
             "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force "
             "\r\nthe optimizer to stop considering costs when optimizing this join",
             "", "Sub-Query Execution", "-------------------", "", "The expression:", "",
             "c.ID IN (SELECT ID FROM orders)", "",
             "is PARTIALLY-OPTIMIZED and is estimated to cost 12 bytes per candidate row", ""}));
}

// The trailing NOJOINOPTIMIZE must be read as a clause and not as an alias of items; the
// description below shows items under its own name.
TEST(PlanText, JoinOrdering) {
  TSqlTestDatabase db;
  auto s = db.Parse(
      "SELECT * FROM customer c JOIN orders o ON c.ID = o.CustID, items NOJOINOPTIMIZE");
  TDataQuery& q = *s->DataQuery();
  // Preparation makes the joins of the source tables; here they are laid
  // out by hand: an inner join with its condition and a cartesian join.
  TSourceTable& customer = *q.FSourceTables[0];
  TSourceTable& orders = *q.FSourceTables[1];
  TSourceTable& items = *q.FSourceTables[2];
  // A join hangs on the table it starts from and points to its target. The condition is copied, so
  // the query keeps its own tokens beside those given to the join.
  customer.FJoins.push_back(std::make_unique<TJoin>(
      &customer, jtInner, CopyExpTokens(q.FJoinExpressions[0]->FJoinTokens), &orders));
  // The comma in the FROM clause has no condition, hence the null expression. Hanging this join on
  // orders and not on customer makes a chain, which the description follows from the driver table
  // to items.
  orders.FJoins.push_back(std::make_unique<TJoin>(&orders, jtNone, nullptr, &items));
  // The description comes back unwrapped: its sentence on the INNER JOIN is 88 characters long.
  // Wrapping happens only when it is written as an entry.
  const std::string description = TQueryPlan::JoinOrderText(q);
  EXPECT_EQ(description,
            "The driver table is the customer table (c)\r\n\r\nThe customer table (c) is joined to "
            "the orders table (o) with the INNER JOIN expression:\r\n\r\nc.ID = o.CustID\r\n\r\n"
            "The orders table (o) is joined to the items table (items) with a CARTESIAN JOIN");
  TQueryPlan plan(*s);
  // The parsed flag is true here, so no notice of an optimizing attempt follows the order, and the
  // next call gives the reason instead. The later call with false writes the notice and the
  // advice.
  plan.JoinOrdering("The driver table is the customer table (c)", q.FNoJoinOptimizations);
  plan.JoinsNotAttempted(q.FNoJoinOptimizations);
  plan.JoinOrdering("The driver table is the orders table (o)", false);
  plan.OptimizedJoinOrdering("The driver table is the items table (items)");
  plan.JoinsAlreadyOptimal();
  EXPECT_EQ(s->Plan(),
            (Lines{"Join Ordering", "-------------", "", "The driver table is the customer table (c)",
                   "",
                   "The joins have not been attempted to be optimized due to the inclusion of the "
                   "\r\nNOJOINOPTIMIZE clause",
                   "", "Join Ordering", "-------------", "",
                   "The driver table is the orders table (o)", "",
                   "Optimizer will attempt to re-order the joins to a more optimal order",
                   "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the "
                   "\r\noptimizer to leave the joins in their declared order",
                   "", "Optimized Join Ordering", "-----------------------", "",
                   "The driver table is the items table (items)", "",
                   "The joins are already in optimal order and cannot be optimized any further",
                   ""}));
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// Runs a joined UPDATE on real tables, so the sections appear in the order and with the numbers
// that execution gives them, not with values passed in by hand.
TEST(PlanText, UpdateWithAnOuterJoin) {
  TSqlTestDatabase db(true);
  for (const auto& r : db.RunScript(
           "CREATE TABLE orders (id INTEGER, cust INTEGER, total INTEGER, PRIMARY KEY (id));"
           "CREATE TABLE customer (id INTEGER, region VARCHAR(5));"
           "INSERT INTO orders VALUES (1, 1, 10); INSERT INTO orders VALUES (2, 2, 20);"
           "INSERT INTO customer VALUES (1, 'N')"))
    ASSERT_EQ(r.Error, "") << r.Statement;
  // Order 2 has no matching customer, so its region is null and it alone is updated. The region
  // test must wait for the join: filtering customer first would drop customer 1, leave order 1
  // unmatched too, and make the count 2.
  auto s = db.Prepare(
      "UPDATE orders SET total = 0 FROM orders LEFT OUTER JOIN customer c "
      "ON orders.cust = c.id WHERE orders.id >= 1 AND c.region IS NULL");
  TDataCursor* result = nullptr;
  std::string text;
  s->ExecuteStatement(result, 0, nullptr, nullptr, true, text);
  // Header (six entries) and footer (three) around the sections of the
  // joined reading; no Join Execution section, but the join's filter
  // paragraph.
  const Lines& plan = s->Plan();
  // Six header entries, 46 in the sections and three in the footer. The size is asserted first
  // because the slices and indexes below depend on it.
  ASSERT_EQ(plan.size(), 55u);
  EXPECT_EQ(plan[1], "UPDATE SQL statement plan (Tarvel SQL engine version 1.00)");
  // The whole join description is one entry with line breaks inside it, its long sentence wrapped
  // after "LEFT". The blank after NULL is part of the expression text as the plan prints it. The
  // orders condition is on the primary key and reads OPTIMIZED; the join compares columns without
  // a key and reads UN-OPTIMIZED, here without a cost.
  EXPECT_EQ(
      Lines(plan.begin() + 6, plan.end() - 3),
      (Lines{"Tables Involved", "---------------", "",
             "orders (orders) table opened shared, has 2 rows",
             "customer (c) table opened shared, has 1 rows", "",
             "WHERE Clause Execution", "----------------------", "", "The expression:", "",
             "orders.id >= 1", "",
             "is OPTIMIZED, covers 2 rows or index keys, costs 14 bytes, and will be applied "
             "\r\nto the orders table (orders) before any joins",
             "", "The expression:", "", "c.region IS NULL ", "",
             "will be applied to each candidate row in the result set as the result set is "
             "\r\ngenerated due to the customer table (c) being the target of an OUTER join",
             "", "Join Ordering", "-------------", "",
             "The driver table is the orders table (orders)\r\n\r\nThe orders table (orders) "
             "is joined to the customer table (c) with the LEFT \r\nOUTER JOIN expression:"
             "\r\n\r\norders.cust = c.id",
             "", "Optimizer will attempt to re-order the joins to a more optimal order",
             "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the "
             "\r\noptimizer to leave the joins in their declared order",
             "", "The joins are already in optimal order and cannot be optimized any further", "",
             "Scan Expression Execution", "-------------------------", "", "The expression:", "",
             "orders.id >= 1 AND c.region IS NULL ", "",
             "is UN-OPTIMIZED and will be applied to each candidate row in the result set as "
             "\r\nthe result set is generated",
             "", "The expression:", "", "orders.cust = c.id", "", "is UN-OPTIMIZED", ""}));
  // The count line is the entry before the closing ruler. Both orders pass the id condition, so a
  // count of 1 also confirms that the region test was applied after the join.
  EXPECT_EQ(plan[plan.size() - 2].substr(0, 25), ">>>>> 1 rows affected in ");
}

}  // namespace
}  // namespace tarvel
