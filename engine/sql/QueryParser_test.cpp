// Statements of every kind and clause parse into the statement model.

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TSqlTestDatabase;

// Checks the statement model against a list of SQL texts, each paired with the statement kind it
// must yield and a function that inspects the parsed query. The cases sit in three arrays, for
// selecting, for changing data, and for tables, indexes and transactions. One parameterized test
// runs them: it builds a fresh database, gets the statement, compares its kind and hands its query
// to the case's function. Two helpers flatten tables and result columns into short strings, so
// that a whole list can be compared at once. To cover new syntax, add an entry to the fitting
// array.
struct TModelCase {
  const char* Sql;
  // Besides being the expected kind, this picks the route in the test: qtCreateTable goes through
  // Prepare, the other kinds through Parse.
  TQueryType Kind;
  std::function<void(const TDataQuery&)> Check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the SQL for a case
// instead of the raw bytes of the struct.
void PrintTo(const TModelCase& c, std::ostream* os) { *os << c.Sql; }

// Writes a table as name/alias in the order of FSourceTables. A table without a correlation name
// has its own name as alias, so t gives t/t and t AS x gives t/x.
std::vector<std::string> TableNames(const TDataQuery& q) {
  std::vector<std::string> names;
  for (const auto& t : q.FSourceTables) names.push_back(t->FTableName + "/" + t->FAliasName);
  return names;
}

// Writes a column as alias.field=result. The separators stay when a part is missing: t.b AS bb
// gives t.b=bb, a plain a gives .a=a, and a star gives .*= because it has no result name.
std::vector<std::string> ResultNames(const TDataQuery& q) {
  std::vector<std::string> names;
  for (const auto& f : q.FResultFields)
    names.push_back(f->FAliasName + "." + f->FFieldName + "=" + f->FResultName);
  return names;
}

const TModelCase kSelectCases[] = {
    {"select * from Customer", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_EQ(ResultNames(q), (std::vector<std::string>{".*="}));
       EXPECT_TRUE(q.FSelectAllColumns);
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"Customer/Customer"}));
       // Output order counts from 1, although the vector index counts from 0.
       EXPECT_EQ(q.FSourceTables[0]->FOutputOrder, 1);
       EXPECT_EQ(q.FSourceTables[0]->FLine, 1);
       // Columns count from 1: the text before Customer, "select * from ", has 14 characters, so
       // the name starts at 15.
       EXPECT_EQ(q.FSourceTables[0]->FColumn, 15);
       EXPECT_EQ(q.FStatementText, "select * from Customer");
       EXPECT_FALSE(q.FJoinedResult);
     }},
    {"SELECT * FROM Customer; any 'unterminated text /* after the end", qtSelect,
     [](const TDataQuery& q) { EXPECT_EQ(q.FStatementText, "SELECT * FROM Customer;"); }},
    {"SELECT ALL DISTINCT a, t.b AS bb, c cc, t.* FROM t", qtSelect,
     [](const TDataQuery& q) {
       // ALL and DISTINCT may both be written, and DISTINCT then decides.
       EXPECT_TRUE(q.FDistinctResult);
       EXPECT_EQ(ResultNames(q),
                 (std::vector<std::string>{".a=a", "t.b=bb", ".c=cc", "t.*="}));
       // Tells a result name taken from the column from one the statement wrote: a is named
       // automatically, while bb was given with AS.
       EXPECT_TRUE(q.FResultFields[0]->FAutoResultName);
       EXPECT_FALSE(q.FResultFields[1]->FAutoResultName);
       // The literal ends before AS, so it holds the expression without its result name.
       EXPECT_EQ(q.FResultFields[1]->FExpressionLiteral, "t.b");
       // A star beside other columns does not count as selecting all columns; the next case shows
       // that t.* alone does.
       EXPECT_FALSE(q.FSelectAllColumns);
       EXPECT_FALSE(q.FHasExpressions);
     }},
    {"SELECT t.* FROM t", qtSelect,
     [](const TDataQuery& q) { EXPECT_TRUE(q.FSelectAllColumns); }},
    {"SELECT COUNT(*) FROM t", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_FALSE(q.FSelectAllColumns);  // an aggregate, not the star column
       EXPECT_EQ(q.FResultFields[0]->FCalculationType, rcCount);
       // COUNT(*) keeps the star as its field name, so the calculation type is what tells it from
       // a real star column.
       EXPECT_EQ(q.FResultFields[0]->FFieldName, "*");
       EXPECT_FALSE(q.FResultFields[0]->FIsExpression);
     }},
    {"SELECT * FROM a, b b2 WHERE a.x = b2.x", qtSelect,
     [](const TDataQuery& q) {
       // A correlation name needs no AS, so b b2 is table b with alias b2.
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"a/a", "b/b2"}));
       EXPECT_EQ(q.FSourceTables[1]->FOutputOrder, 2);
       // The comma between the tables is enough to mark the result as joined.
       EXPECT_TRUE(q.FJoinedResult);
       EXPECT_TRUE(q.FHasWhereExpression);
       ASSERT_NE(q.FWhereExpressionTokens, nullptr);
       EXPECT_EQ(q.FWhereExpressionTokens->FTokenOperator, eoEQ);
       // Tokens point back to the query they were parsed for, which matters once sub-selects have
       // tokens of their own.
       EXPECT_EQ(q.FWhereExpressionTokens->FSourceObject, &q);
     }},
    {"SELECT a.x FROM a INNER JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y "
     "RIGHT JOIN d AS dd EXCLUSIVE ON c.z = dd.z JOIN e ON 1 = 1",
     qtSelect,
     [](const TDataQuery& q) {
       // Tables are listed in reading order, whichever kind of join brings them in.
       EXPECT_EQ(TableNames(q),
                 (std::vector<std::string>{"a/a", "b/b", "c/c", "d/dd", "e/e"}));
       ASSERT_EQ(q.FJoinExpressions.size(), 4u);
       EXPECT_EQ(q.FJoinExpressions[0]->FJoinType, jtInner);
       EXPECT_EQ(q.FJoinExpressions[1]->FJoinType, jtLeftOuter);
       EXPECT_EQ(q.FJoinExpressions[2]->FJoinType, jtRightOuter);
       // JOIN without a kind means an inner join.
       EXPECT_EQ(q.FJoinExpressions[3]->FJoinType, jtInner);
       // A join's target is the table written to its right. The first table has no join, so join 2
       // targets table 3, which is d.
       EXPECT_EQ(q.FJoinExpressions[2]->FTargetTable, q.FSourceTables[3].get());
       EXPECT_TRUE(q.FSourceTables[3]->FExclusive);
       // The condition is turned back into text from its tokens, so this checks the tree and not a
       // copy of the source.
       EXPECT_EQ(ExpTokensToText(q.FJoinExpressions[0]->FJoinTokens), "a.x = b.x");
       EXPECT_TRUE(q.FJoinedResult);
     }},
    {"SELECT * FROM (a JOIN b ON a.x = b.x)", qtSelect,
     [](const TDataQuery& q) { EXPECT_EQ(q.FJoinExpressions.size(), 1u); }},
    {"SELECT * FROM ((a JOIN b ON a.x = b.x) JOIN c ON b.y = c.y)", qtSelect,
     [](const TDataQuery& q) { EXPECT_EQ(q.FJoinExpressions.size(), 2u); }},
    {"SELECT a, COUNT(*) AS n FROM t GROUP BY a, 1 HAVING COUNT(*) > 1 "
     "ORDER BY 2 DESC, t.a ASCENDING, a DESCENDING NOCASE",
     qtSelect,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FGroupedResult);
       ASSERT_EQ(q.FGroupByFields.size(), 2u);
       // A grouping column given by name fills FFieldName, while one given by position, like the 1
       // here, fills FFieldNum.
       EXPECT_EQ(q.FGroupByFields[0]->FFieldName, "a");
       EXPECT_EQ(q.FGroupByFields[1]->FFieldNum, 1);
       EXPECT_TRUE(q.FHasHavingExpression);
       EXPECT_TRUE(q.FHavingResult);
       EXPECT_TRUE(q.FOrderedResult);
       // The order was written by the statement; the flag is for an order that the parser adds by
       // itself, as in the IN sub-select below.
       EXPECT_FALSE(q.FAutoOrderedResult);
       ASSERT_EQ(q.FOrderByFields.size(), 3u);
       EXPECT_EQ(q.FOrderByFields[0]->FFieldNum, 2);
       EXPECT_TRUE(q.FOrderByFields[0]->FDescending);
       // The literal of a sort column includes its direction word as written, so it is 2 DESC and
       // not just 2.
       EXPECT_EQ(q.FOrderByFields[0]->FExpressionLiteral, "2 DESC");
       EXPECT_EQ(q.FOrderByFields[1]->FAliasName, "t");
       EXPECT_FALSE(q.FOrderByFields[1]->FDescending);
       EXPECT_EQ(q.FOrderByFields[1]->FExpressionLiteral, "t.a ASCENDING");
       EXPECT_TRUE(q.FOrderByFields[2]->FDescending);
       // NOCASE stands after the last sort column but is kept on the query, so it is not a
       // property of that one column.
       EXPECT_TRUE(q.FOrderByCaseInsensitive);
       const TResultField& n = *q.FResultFields[1];
       EXPECT_EQ(n.FCalculationType, rcCount);
       EXPECT_EQ(n.FResultName, "n");
       EXPECT_FALSE(n.FAutoResultName);
     }},
    {"SELECT SUM(a) + 1, 2 * MAX(b) - MIN(c) FROM t", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FHasAggregateCalcs);
       EXPECT_TRUE(q.FHasExpressions);
       EXPECT_TRUE(q.FResultFields[0]->FIsAggregateExpression);
       EXPECT_TRUE(q.FResultFields[0]->FIsExpression);
       EXPECT_EQ(q.FResultFields[0]->FExpressionLiteral, "SUM(a) + 1");
       // Aggregate calls inside larger expressions become hidden result columns, in reading order.
       // The two visible columns hold SUM, MAX and MIN, which makes three hidden ones.
       ASSERT_EQ(q.FHiddenResultFields.size(), 3u);
       const TResultField& sum = *q.FHiddenResultFields[0];
       EXPECT_TRUE(sum.FIsHidden);
       EXPECT_EQ(sum.FCalculationType, rcSum);
       EXPECT_EQ(sum.FFieldName, "a");
       // A hidden column is named by the text of its call.
       EXPECT_EQ(sum.FResultName, "SUM(a)");
       EXPECT_EQ(q.FHiddenResultFields[1]->FCalculationType, rcMax);
       EXPECT_EQ(q.FHiddenResultFields[2]->FCalculationType, rcMin);
       // The call in the column's tree refers to its hidden column.
       EXPECT_EQ(q.FResultFields[0]->FExpressionTokens->FLeftExpToken->FDataSource, &sum);
     }},
    {"SELECT AVG(a), STDDEV(b), RUNSUM(c), LIST(d, '; '), LIST(e), SUM(a * 2) x FROM t",
     qtSelect,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FHasAvgs);
       EXPECT_TRUE(q.FHasStdDevs);
       EXPECT_TRUE(q.FHasRunSums);
       EXPECT_EQ(q.FResultFields[0]->FCalculationType, rcAvg);
       EXPECT_EQ(q.FResultFields[1]->FCalculationType, rcStdDev);
       EXPECT_EQ(q.FResultFields[2]->FCalculationType, rcRunSum);
       EXPECT_EQ(q.FResultFields[3]->FCalculationType, rcList);
       // LIST takes its separator from the second argument; LIST(e) has none and falls back to a
       // comma.
       EXPECT_EQ(q.FResultFields[3]->FListSeparator, "; ");
       EXPECT_EQ(q.FResultFields[4]->FListSeparator, ",");
       EXPECT_EQ(q.FResultFields[3]->FResultName, "");  // named by preparation
       // SUM(a * 2) counts as an expression because its argument is computed, whereas an aggregate
       // of a plain column or star, like COUNT(*) above, does not.
       EXPECT_TRUE(q.FResultFields[5]->FIsExpression);
       EXPECT_EQ(q.FResultFields[5]->FResultName, "x");
       EXPECT_TRUE(q.FHasExpressions);
     }},
    {"SELECT UPPER(a) FROM t", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FResultFields[0]->FIsExpression);
       EXPECT_EQ(q.FResultFields[0]->FExpressionLiteral, "UPPER(a)");
       EXPECT_TRUE(q.FHasExpressions);
       // An ordinary function makes an expression but no aggregate, so the two flags are
       // independent.
       EXPECT_FALSE(q.FHasAggregateCalcs);
     }},
    {"SELECT a INTO [new table] FROM t", qtSelect,
     [](const TDataQuery& q) {
       // The brackets only quote the name, which lets it contain a space, and are not part of the
       // result.
       EXPECT_EQ(q.FResultTableName, "new table");
       // Writing the result INTO a table rules out a live result.
       EXPECT_FALSE(q.FWantLiveResult);
     }},
    {"SELECT a INTO db\\result FROM t", qtSelect,
     [](const TDataQuery& q) { EXPECT_EQ(q.FResultTableName, "db\\result"); }},
    {"SELECT @@IDENTITY", qtSelect,
     [](const TDataQuery& q) {
       // This form has no FROM and no result columns; the flag alone carries its meaning.
       EXPECT_TRUE(q.FIdentityOnly);
       EXPECT_TRUE(q.FResultFields.empty());
     }},
    {"SELECT a FROM t UNION SELECT a FROM u TOP 5", qtSelect,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FMergeQueries.size(), 1u);
       const TDataQuery& m = *q.FMergeQueries[0];
       EXPECT_EQ(m.FMergeType, mtUnion);
       // Without an ORDER BY before it, TOP belongs to the SELECT it directly follows, here the
       // merged one.
       EXPECT_EQ(m.FTopRows, 5);
       // The value -1 means that no TOP was written.
       EXPECT_EQ(q.FTopRows, -1);
       EXPECT_TRUE(m.FWantLiveResult);
       EXPECT_EQ(m.FParentQuery, &q);
       // A merged query's text begins at its own SELECT, while the outer query's text spans the
       // whole statement.
       EXPECT_EQ(m.FStatementText, "SELECT a FROM u TOP 5");
       EXPECT_EQ(TableNames(m), (std::vector<std::string>{"u/u"}));
       EXPECT_EQ(q.FStatementText, "SELECT a FROM t UNION SELECT a FROM u TOP 5");
     }},
    {"SELECT a FROM t UNION ALL SELECT b FROM u INTERSECT DISTINCT SELECT c FROM v "
     "EXCEPT ALL (SELECT d FROM w WHERE d > 0) UNION DISTINCT SELECT e FROM x "
     "INTERSECT ALL SELECT f FROM y EXCEPT SELECT g FROM z ORDER BY 1 TOP 3",
     qtSelect,
     [](const TDataQuery& q) {
       // Merged queries form one flat list on the first SELECT instead of nesting in each other.
       ASSERT_EQ(q.FMergeQueries.size(), 6u);
       // DISTINCT is the default spelled out: UNION DISTINCT gives mtUnion and INTERSECT DISTINCT
       // gives mtIntersect, just as a plain EXCEPT gives mtExcept.
       const TMergeType types[] = {mtUnionAll, mtIntersect, mtExceptAll,
                                   mtUnion,    mtIntersectAll, mtExcept};
       for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(q.FMergeQueries[i]->FMergeType, types[i]);
       // Index 2 is the EXCEPT ALL branch, the one written in parentheses and with a WHERE.
       EXPECT_TRUE(q.FMergeQueries[2]->FUsingParentheses);
       EXPECT_TRUE(q.FMergeQueries[2]->FHasWhereExpression);
       EXPECT_TRUE(q.FOrderedResult);
       EXPECT_EQ(q.FOrderByFields.size(), 1u);
       // Once an ORDER BY follows the last branch, it and the TOP behind it apply to the merged
       // result. So the first query gets 3, and the last branch, index 5, keeps -1.
       EXPECT_EQ(q.FTopRows, 3);
       EXPECT_FALSE(q.FMergeQueries[5]->FOrderedResult);
       EXPECT_EQ(q.FMergeQueries[5]->FTopRows, -1);
     }},
    {"(SELECT a FROM t)", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FUsingParentheses);
       // The text starts at SELECT, behind the opening parenthesis, and runs to the end, so the
       // closing one is part of it.
       EXPECT_EQ(q.FStatementText, "SELECT a FROM t)");
     }},
    {"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = 1) AND a NOT IN (SELECT d FROM v "
     "ORDER BY d DESC)",
     qtSelect,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FSubQueries.size(), 2u);
       const TDataQuery& s = *q.FSubQueries[0];
       EXPECT_EQ(s.FSubSelectType, stSubSelect);
       EXPECT_EQ(s.FParentQuery, &q);
       EXPECT_TRUE(s.FWantLiveResult);
       EXPECT_TRUE(s.FOrderedResult);
       // A sub-select for IN that writes no ORDER BY is given one on its first column, with field
       // number 1 and literal 1, and is marked as automatically ordered.
       EXPECT_TRUE(s.FAutoOrderedResult);
       ASSERT_EQ(s.FOrderByFields.size(), 1u);
       EXPECT_EQ(s.FOrderByFields[0]->FFieldNum, 1);
       EXPECT_EQ(s.FOrderByFields[0]->FExpressionLiteral, "1");
       EXPECT_EQ(s.FStatementText, "SELECT b FROM u WHERE c = 1");
       // AND is the root of the tree, so IN is its left operand and NOT IN its right one.
       const TExpToken* in = q.FWhereExpressionTokens->FLeftExpToken;
       EXPECT_EQ(in->FTokenOperator, eoSUBIN);
       // The sub-select is argument 1 of the IN token. That argument links to the sub-query's
       // object and carries its text as literal.
       EXPECT_EQ(in->GetArgumentExpToken(1)->FSourceObject, &s);
       EXPECT_EQ(in->GetArgumentExpToken(1)->FTokenLiteral, s.FStatementText);
       // Tokens inside the sub-select belong to the sub-query, not to the outer one.
       EXPECT_EQ(s.FWhereExpressionTokens->FSourceObject, &s);
       const TDataQuery& d = *q.FSubQueries[1];
       // Here the sub-select wrote its own ORDER BY, so it is kept with its descending direction
       // and nothing is added.
       EXPECT_FALSE(d.FAutoOrderedResult);
       EXPECT_TRUE(d.FOrderByFields[0]->FDescending);
       EXPECT_EQ(q.FWhereExpressionTokens->FRightExpToken->FTokenOperator, eoNOTSUBIN);
       // The outer statement keeps its own text around the sub-selects.
       EXPECT_EQ(q.FStatementText.substr(0, 17), "SELECT a FROM t W");
     }},
    {"SELECT a FROM t x EXCLUSIVE TOP 10 LOCALE CODE 0 ENCRYPTED WITH 'pw' NOJOINOPTIMIZE "
     "JOINOPTIMIZECOSTS",
     qtSelect,
     [](const TDataQuery& q) {
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"t/x"}));
       EXPECT_TRUE(q.FSourceTables[0]->FExclusive);
       EXPECT_EQ(q.FTopRows, 10);
       // Code 0 is a legal locale, so the number cannot show whether the clause was written; this
       // flag does.
       EXPECT_TRUE(q.FLocaleIDSet);
       EXPECT_EQ(q.FLocaleID, 0);
       EXPECT_TRUE(q.FEncrypted);
       EXPECT_TRUE(q.FEncryptedSet);
       EXPECT_EQ(q.FEncryptionPassword, "pw");
       EXPECT_TRUE(q.FNoJoinOptimizations);
       EXPECT_TRUE(q.FJoinOptimizeCosts);
     }},
    {"SELECT a FROM t ENCRYPTED WITH ''", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_FALSE(q.FEncrypted);
       EXPECT_TRUE(q.FEncryptedSet);
     }},
    {"SELECT a FROM t LOCALE [ANSI Standard]", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FLocaleIDSet);
       // The locale given by name resolves to the same ID as LOCALE CODE 0.
       EXPECT_EQ(q.FLocaleID, 0);
     }},
    {"SELECT a FROM db\\orders o, [c:\\data\\lines.dat], Memory\\temp", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_EQ(TableNames(q),
                 (std::vector<std::string>{"orders/o", "lines/lines", "temp/temp"}));
       // The part before the last backslash becomes the directory. The doubled backslashes are C++
       // escapes for single ones in the SQL.
       EXPECT_EQ(q.FSourceTables[0]->FDirectoryName, "db");
       EXPECT_EQ(q.FSourceTables[1]->FDirectoryName, "c:\\data");
       EXPECT_EQ(q.FSourceTables[2]->FDirectoryName, "Memory");
     }},
    {"SELECT a FROM plain, [lines.DAT] l, [v1.old]", qtSelect,
     [](const TDataQuery& q) {
       // Bare or with an extension, a name takes the statement's directory.
       EXPECT_EQ(TableNames(q),
                 (std::vector<std::string>{"plain/plain", "lines/l", "v1.old/v1.old"}));
       ASSERT_EQ(q.FSourceTables.size(), 3u);
       const std::string& own = q.FSourceTables[1]->FDirectoryName;
       // The directory depends on the test database, so the case checks that it is filled and then
       // compares the other tables with it, not with a fixed path.
       EXPECT_FALSE(own.empty());
       EXPECT_EQ(q.FSourceTables[0]->FDirectoryName, own);
       EXPECT_EQ(q.FSourceTables[2]->FDirectoryName, own);
     }},
    {"SELECT /* a comment */ a -- another\r\n FROM \"my table\" WHERE a = 'it''s'", qtSelect,
     [](const TDataQuery& q) {
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"my table/my table"}));
       // The carriage return and line feed count as one line break, and comments are skipped while
       // positions still advance. FROM and its two surrounding spaces fill columns 1 to 6, so the
       // quoted name starts at 7.
       EXPECT_EQ(q.FSourceTables[0]->FLine, 2);
       EXPECT_EQ(q.FSourceTables[0]->FColumn, 7);
     }},
};

const TModelCase kChangeCases[] = {
    {"INSERT INTO t VALUES (1, 'a')", qtInsert,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FWantLiveResult);
       ASSERT_EQ(q.FUpdateFields.size(), 1u);
       // With no column list a single star field takes its place, even though two values follow.
       EXPECT_EQ(q.FUpdateFields[0]->FFieldName, "*");
       EXPECT_EQ(q.FUpdateFields[0]->FExpressionTokens->FFieldName, "*");
       // The star was not in the text, so it takes the position of VALUES: "INSERT INTO t " is 14
       // characters long.
       EXPECT_EQ(q.FUpdateFields[0]->FExpressionTokens->FColumn, 15);
       ASSERT_EQ(q.FUpdateValues.size(), 2u);
       // A value's literal is source text, so the quotes stay.
       EXPECT_EQ(q.FUpdateValues[1]->FExpressionLiteral, "'a'");
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"t/t"}));
     }},
    {"INSERT INTO t (a, t.b) VALUES (?, ? + 1)", qtInsert,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FUpdateFields.size(), 2u);
       EXPECT_EQ(q.FUpdateFields[1]->FFieldName, "b");
       // The qualifier goes to the alias, the column to the field name, and the literal keeps
       // both.
       EXPECT_EQ(q.FUpdateFields[1]->FAliasName, "t");
       EXPECT_EQ(q.FUpdateFields[1]->FExpressionLiteral, "t.b");
       EXPECT_EQ(q.FUpdateValues.size(), 2u);
     }},
    {"INSERT INTO t SELECT * FROM u COMMIT INTERVAL 100 FLUSH", qtInsert,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FSubQueries.size(), 1u);
       const TDataQuery& s = *q.FSubQueries[0];
       EXPECT_EQ(s.FSubSelectType, stInsertSelect);
       EXPECT_EQ(TableNames(s), (std::vector<std::string>{"u/u"}));
       // The automatic order added for IN sub-selects is not added for INSERT.
       EXPECT_FALSE(s.FOrderedResult);
       // The COMMIT clause follows the inner SELECT but belongs to the INSERT.
       EXPECT_EQ(q.FCommitInterval, 100);
       EXPECT_TRUE(q.FCommitIntervalSet);
       EXPECT_TRUE(q.FCommitFlush);
       EXPECT_EQ(q.FUpdateFields[0]->FFieldName, "*");
     }},
    {"INSERT INTO t AS x EXCLUSIVE (SELECT a FROM u UNION SELECT b FROM v) COMMIT FLUSH",
     qtInsert,
     [](const TDataQuery& q) {
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"t/x"}));
       EXPECT_TRUE(q.FSourceTables[0]->FExclusive);
       // The UNION stays inside the parentheses and so hangs on the sub-query, not on the INSERT.
       EXPECT_EQ(q.FSubQueries[0]->FMergeQueries.size(), 1u);
       EXPECT_TRUE(q.FCommitFlush);
       // FLUSH alone requests no interval, and the flag shows that.
       EXPECT_FALSE(q.FCommitIntervalSet);
     }},
    {"UPDATE t SET a = 1, b = t.c + ? WHERE d = ?", qtUpdate,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FWantLiveResult);
       ASSERT_EQ(q.FUpdateFields.size(), 2u);
       ASSERT_EQ(q.FUpdateValues.size(), 2u);
       // The value may name the table and contain a parameter; the literal shows that the whole
       // expression was taken up to WHERE.
       EXPECT_EQ(q.FUpdateValues[1]->FExpressionLiteral, "t.c + ?");
       EXPECT_TRUE(q.FHasWhereExpression);
     }},
    {"UPDATE t AS x EXCLUSIVE SET a = 1 FROM t x, u JOIN v ON u.k = v.k WHERE x.k = u.k COMMIT "
     "INTERVAL 5 FLUSH NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
     qtUpdate,
     [](const TDataQuery& q) {
       // FROM repeats the UPDATE's table under the same alias, which adds no second entry for t.
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"t/x", "u/u", "v/v"}));
       EXPECT_TRUE(q.FSourceTables[0]->FExclusive);
       EXPECT_TRUE(q.FJoinedResult);
       EXPECT_EQ(q.FCommitInterval, 5);
       EXPECT_TRUE(q.FCommitFlush);
       EXPECT_TRUE(q.FNoJoinOptimizations);
       EXPECT_TRUE(q.FJoinOptimizeCosts);
     }},
    {"UPDATE t SET a = 1 FROM t EXCLUSIVE COMMIT FLUSH", qtUpdate,
     [](const TDataQuery& q) {
       EXPECT_EQ(q.FSourceTables.size(), 1u);
       // EXCLUSIVE is accepted after the repeated table too and is set on the UPDATE's own table.
       EXPECT_TRUE(q.FSourceTables[0]->FExclusive);
       EXPECT_TRUE(q.FCommitFlush);
       EXPECT_FALSE(q.FCommitIntervalSet);
     }},
    {"DELETE FROM t, u WHERE t.x = u.x", qtDelete,
     [](const TDataQuery& q) {
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"t/t", "u/u"}));
       EXPECT_TRUE(q.FJoinedResult);
       // The first table listed is the master, the one whose rows the DELETE removes; u only takes
       // part in the join.
       EXPECT_EQ(q.MasterSourceTable()->FTableName, "t");
     }},
    {"DELETE FROM t AS a EXCLUSIVE LEFT JOIN u ON a.x = u.x WHERE a.x = 1 COMMIT INTERVAL 10 "
     "NOJOINOPTIMIZE JOINOPTIMIZECOSTS;",
     qtDelete,
     [](const TDataQuery& q) {
       EXPECT_EQ(TableNames(q), (std::vector<std::string>{"t/a", "u/u"}));
       EXPECT_EQ(q.FJoinExpressions[0]->FJoinType, jtLeftOuter);
       EXPECT_EQ(q.FCommitInterval, 10);
       EXPECT_TRUE(q.FNoJoinOptimizations);
       EXPECT_TRUE(q.FJoinOptimizeCosts);
       // The closing semicolon is part of the statement text.
       EXPECT_EQ(q.FStatementText.back(), ';');
     }},
};

const TModelCase kTableCases[] = {
    {"CREATE TABLE t (a INTEGER, b VARCHAR(20) NOT NULL DEFAULT 'x', PRIMARY KEY (a) "
     "DESCRIPTION 'Test' INDEX PAGE SIZE 8192)",
     qtCreateTable,
     [](const TDataQuery& q) {
       EXPECT_EQ(q.FResultTableName, "t");
       ASSERT_EQ(q.FCreateFields.size(), 2u);
       const TCreateField& b = *q.FCreateFields[1];
       EXPECT_EQ(b.FFieldName, "b");
       EXPECT_EQ(b.FDataType, dtString);
       EXPECT_EQ(b.FLength, 20);
       EXPECT_TRUE(b.FRequired);
       // The flag pair separates the setting from its presence: FRequired holds the value,
       // FRequiredSet says that the statement mentioned it.
       EXPECT_TRUE(b.FRequiredSet);
       EXPECT_EQ(b.FDefaultValue, "x");
       EXPECT_TRUE(b.FDefaultValueSet);
       // A primary key becomes an index entry; it is not stored on the column.
       ASSERT_EQ(q.FCreateIndexes.size(), 1u);
       EXPECT_TRUE(q.FCreateIndexes[0]->FPrimaryKey);
       EXPECT_EQ(q.FCreateIndexes[0]->FIndexName, "");
       EXPECT_EQ(q.FCreateIndexes[0]->FFieldsList[0]->FFieldName, "a");
       EXPECT_EQ(q.FDescription, "Test");
       EXPECT_TRUE(q.FDescriptionSet);
       EXPECT_EQ(q.FIndexPageSize, 8192);
       EXPECT_TRUE(q.FIndexPageSizeSet);
     }},
    {"CREATE TABLE t (a INTEGER,)", qtCreateTable,
     [](const TDataQuery& q) { EXPECT_EQ(q.FCreateFields.size(), 1u); }},
    {"CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER UNIQUE)", qtCreateTable,
     [](const TDataQuery& q) {
       // Constraints written on a column make index entries just like those written separately, in
       // the order of the columns.
       ASSERT_EQ(q.FCreateIndexes.size(), 2u);
       EXPECT_EQ(q.FCreateIndexes[0]->FIndexName, "");
       // UNIQUE was not written for the primary key, so the flag stays false; FUnique reflects the
       // keyword alone.
       EXPECT_FALSE(q.FCreateIndexes[0]->FUnique);
       EXPECT_EQ(q.FCreateIndexes[0]->FFieldsList[0]->FFieldName, "a");
       // The index takes the position of its constraint: PRIMARY starts at column 27, behind
       // "CREATE TABLE t (a INTEGER ".
       EXPECT_EQ(q.FCreateIndexes[0]->FColumn, 27);
       // A UNIQUE written on a column gives an index named after that column.
       EXPECT_EQ(q.FCreateIndexes[1]->FIndexName, "b");
       EXPECT_TRUE(q.FCreateIndexes[1]->FUnique);
       EXPECT_FALSE(q.FCreateIndexes[1]->FPrimaryKey);
       EXPECT_EQ(q.FCreateIndexes[1]->FFieldsList[0]->FFieldName, "b");
       // The key field is the column's name token without its type arguments.
       EXPECT_EQ(q.FCreateIndexes[1]->FFieldsList[0]->FExpressionTokens->ArgumentCount(), 0);
     }},
    {"CREATE TABLE IF NOT EXISTS \"my table\" (a AUTOINC DESCRIPTION 'Id' NULLABLE, "
     "b DECIMAL(10,2) MIN -5 MAXIMUM 100.5 CHARCASE UPPER COMPRESS 6, "
     "c CHAR(3) DEFAULT CURRENT_DATE MINIMUM 'a' MAX 'z' CHARCASE LOWER, d MEMO COMPRESS 9, "
     "e BYTES(8) CHARCASE NOCHANGE, f WIDECHAR(4), g BOOLEAN DEFAULT TRUE, "
     "CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY (a DESC, c ASC) COMPRESS FULL NOKEYSTATS "
     "TEXT INDEX (c, d) STOP WORDS 'a the  of' SPACE CHARS ' -' + '.' INCLUDE CHARS '#' "
     "DESCRIPTION 'D' INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 1024 LOCALE CODE 0 "
     "ENCRYPTED WITH 'secret' USER MINOR VERSION 3 USER MAJOR VERSION 2 LAST AUTOINC 100)",
     qtCreateTable,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FOnlyIfNotExists);
       EXPECT_EQ(q.FResultTableName, "my table");
       ASSERT_EQ(q.FCreateFields.size(), 7u);
       const TCreateField& a = *q.FCreateFields[0];
       EXPECT_EQ(a.FDataType, dtInteger);
       // AUTOINC is no data type of its own but an integer with a subtype.
       EXPECT_EQ(a.FSubType, stAutoInc);
       EXPECT_EQ(a.FDescription, "Id");
       // NULLABLE counts as mentioning the setting, with the value false.
       EXPECT_TRUE(a.FRequiredSet);
       EXPECT_FALSE(a.FRequired);
       const TCreateField& b = *q.FCreateFields[1];
       EXPECT_EQ(b.FDataType, dtBCD);
       EXPECT_EQ(b.FDecimals, 2);
       // Limits are kept as text with their sign; the short and the long keywords, MIN and
       // MAXIMUM, are both accepted.
       EXPECT_EQ(b.FMinimumValue, "-5");
       EXPECT_EQ(b.FMaximumValue, "100.5");
       EXPECT_EQ(b.FCharCase, ccUpper);
       EXPECT_EQ(b.FCompression, 6);
       const TCreateField& c = *q.FCreateFields[2];
       EXPECT_EQ(c.FSubType, stFixedChar);
       EXPECT_EQ(c.FLength, 3);
       // CURRENT_DATE is stored as a word and not evaluated, while the quoted limits 'a' and 'z'
       // lose their quotes.
       EXPECT_EQ(c.FDefaultValue, "CURRENT_DATE");
       EXPECT_EQ(c.FMinimumValue, "a");
       EXPECT_EQ(c.FMaximumValue, "z");
       EXPECT_EQ(c.FCharCase, ccLower);
       EXPECT_EQ(q.FCreateFields[3]->FSubType, stMemo);
       EXPECT_EQ(q.FCreateFields[3]->FCompression, 9);
       EXPECT_EQ(q.FCreateFields[4]->FDataType, dtBytes);
       EXPECT_EQ(q.FCreateFields[4]->FLength, 8);
       // NOCHANGE is also an explicit choice, so the flag is set for it.
       EXPECT_TRUE(q.FCreateFields[4]->FCharCaseSet);
       EXPECT_EQ(q.FCreateFields[5]->FLength, 8);  // two bytes a character
       EXPECT_EQ(q.FCreateFields[6]->FDefaultValue, "TRUE");
       ASSERT_EQ(q.FCreateIndexes.size(), 1u);
       const TCreateIndex& pk = *q.FCreateIndexes[0];
       EXPECT_TRUE(pk.FUnique);
       EXPECT_TRUE(pk.FCaseInsensitive);
       // COMPRESS behind an index takes a named level, whereas behind a column it takes a number,
       // as in COMPRESS 6.
       EXPECT_EQ(pk.FCompressionLevel, icFull);
       EXPECT_TRUE(pk.FNoKeyStats);
       ASSERT_EQ(pk.FFieldsList.size(), 2u);
       EXPECT_TRUE(pk.FFieldsList[0]->FDescending);
       EXPECT_EQ(pk.FFieldsList[0]->FExpressionLiteral, "a DESC");
       EXPECT_FALSE(pk.FFieldsList[1]->FDescending);
       // The text index has its own pointer and is not counted in FCreateIndexes, which still
       // holds one entry.
       ASSERT_NE(q.FCreateTextIndex, nullptr);
       EXPECT_FALSE(q.FCreateTextIndex->FTextIndex);
       EXPECT_EQ(q.FCreateTextIndex->FFieldsList.size(), 2u);
       // The string is split at blanks, and the two blanks before "of" do not produce an empty
       // word.
       EXPECT_EQ(q.FStopWords, (std::vector<std::string>{"a", "the", "of"}));
       EXPECT_TRUE(q.FStopWordsSet);
       EXPECT_TRUE(q.FSpaceChars.test(' '));
       EXPECT_TRUE(q.FSpaceChars.test('-'));
       EXPECT_TRUE(q.FSpaceChars.test('.'));
       // The strings joined by + form one set: blank and hyphen from the first, the full stop from
       // the second.
       EXPECT_EQ(q.FSpaceChars.count(), 3u);
       EXPECT_TRUE(q.FIncludeChars.test('#'));
       EXPECT_TRUE(q.FIncludeCharsSet);
       EXPECT_EQ(q.FBlobBlockSize, 1024);
       EXPECT_TRUE(q.FBlobBlockSizeSet);
       EXPECT_TRUE(q.FLocaleIDSet);
       EXPECT_TRUE(q.FEncrypted);
       EXPECT_EQ(q.FEncryptionPassword, "secret");
       // The minor version is written before the major one here, so the two clauses may come in
       // this order too.
       EXPECT_EQ(q.FUserMajorVersion, 2);
       EXPECT_EQ(q.FUserMinorVersion, 3);
       EXPECT_TRUE(q.FUserMajorVersionSet);
       EXPECT_TRUE(q.FUserMinorVersionSet);
       EXPECT_EQ(q.FLastAutoInc, 100);
       EXPECT_TRUE(q.FStructureAltered);
     }},
    {"CREATE TABLE t (a INTEGER DEFAULT -5, b TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
     "c GUID DEFAULT CURRENT_GUID, d TIME DEFAULT CURRENT_TIME, e FLOAT DEFAULT +1.5, "
     "f BOOLEAN DEFAULT FALSE, g INTEGER DEFAULT 7)",
     qtCreateTable,
     [](const TDataQuery& q) {
       // Defaults are kept as text whatever the column type, with signs and keywords as written.
       // The array follows the column order a to g.
       const char* values[] = {"-5", "CURRENT_TIMESTAMP", "CURRENT_GUID", "CURRENT_TIME",
                               "+1.5", "FALSE", "7"};
       for (std::size_t i = 0; i < 7; ++i)
         EXPECT_EQ(q.FCreateFields[i]->FDefaultValue, values[i]);
     }},
    {"ALTER TABLE t REDEFINE a b VARCHAR(30)", qtAlterTable,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FCreateFields.size(), 1u);
       const TCreateField& f = *q.FCreateFields[0];
       EXPECT_TRUE(f.FRedefineField);
       EXPECT_EQ(f.FFieldName, "a");
       // A second name before the type renames the column. In the next case VARCHAR follows
       // directly and is read as the type, not as a new name.
       EXPECT_EQ(f.FNewFieldName, "b");
       EXPECT_EQ(f.FDataType, dtString);
       EXPECT_EQ(f.FLength, 30);
       ASSERT_NE(f.FNewExpressionTokens, nullptr);
     }},
    {"ALTER TABLE t REDEFINE a VARCHAR(30)", qtAlterTable,
     [](const TDataQuery& q) {
       EXPECT_EQ(q.FCreateFields[0]->FNewFieldName, "");
       EXPECT_EQ(q.FCreateFields[0]->FLength, 30);
     }},
    {"ALTER TABLE t ADD c INTEGER NOT NULL DESCRIPTION 'x'", qtAlterTable,
     [](const TDataQuery& q) {
       const TCreateField& f = *q.FCreateFields[0];
       EXPECT_TRUE(f.FAddField);
       EXPECT_TRUE(f.FRequired);
       // At the end of an ADD the DESCRIPTION goes to the table, not to the new column, unlike in
       // the column list of CREATE TABLE.
       EXPECT_FALSE(f.FDescriptionSet);
       EXPECT_EQ(q.FDescription, "x");
       EXPECT_TRUE(q.FDescriptionSet);
     }},
    {"ALTER TABLE t DESCRIPTION 'New'", qtAlterTable,
     [](const TDataQuery& q) {
       // An ALTER TABLE may change table settings alone and then has no column or index actions.
       EXPECT_TRUE(q.FCreateFields.empty());
       EXPECT_TRUE(q.FCreateIndexes.empty());
       EXPECT_EQ(q.FDescription, "New");
     }},
    {"ALTER TABLE t DROP PRIMARY KEY", qtAlterTable,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FCreateIndexes.size(), 1u);
       // Dropping the key is recorded as an index entry with a drop mark, so the action can be
       // carried out later.
       EXPECT_TRUE(q.FCreateIndexes[0]->FDropIndex);
     }},
    {"ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS c INTEGER AT 1 DEFAULT 0, "
     "REDEFINE COLUMN IF EXISTS d AT 2 CHARCASE UPPER, DROP COLUMN IF EXISTS e, "
     "ADD CONSTRAINT k PRIMARY KEY (c) COMPRESS DUPBYTE, REDEFINE UNIQUE PRIMARY KEY (c) "
     "COMPRESS TRAILBYTE, DROP CONSTRAINT k PRIMARY KEY, ADD f INTEGER "
     "USER MAJOR VERSION 4 LAST AUTOINC 0 NOBACKUP",
     qtAlterTable,
     [](const TDataQuery& q) {
       // This is the table's own IF EXISTS; the columns carry separate flags for theirs.
       EXPECT_TRUE(q.FOnlyIfExists);
       // Column and index actions go to separate lists, each in reading order. That gives c, d, e,
       // f here and three key actions below, although the statement mixes them.
       ASSERT_EQ(q.FCreateFields.size(), 4u);
       EXPECT_TRUE(q.FCreateFields[0]->FOnlyIfNotExists);
       EXPECT_EQ(q.FCreateFields[0]->FAtPos, 1);
       EXPECT_EQ(q.FCreateFields[0]->FDefaultValue, "0");
       EXPECT_TRUE(q.FCreateFields[1]->FRedefineField);
       EXPECT_TRUE(q.FCreateFields[1]->FOnlyIfExists);
       EXPECT_EQ(q.FCreateFields[1]->FAtPos, 2);
       EXPECT_EQ(q.FCreateFields[1]->FCharCase, ccUpper);
       EXPECT_TRUE(q.FCreateFields[2]->FDropField);
       EXPECT_TRUE(q.FCreateFields[2]->FOnlyIfExists);
       EXPECT_EQ(q.FCreateFields[2]->FFieldName, "e");
       EXPECT_EQ(q.FCreateFields[3]->FFieldName, "f");
       ASSERT_EQ(q.FCreateIndexes.size(), 3u);
       EXPECT_TRUE(q.FCreateIndexes[0]->FAddIndex);
       EXPECT_EQ(q.FCreateIndexes[0]->FCompressionLevel, icDuplicateByte);
       EXPECT_TRUE(q.FCreateIndexes[1]->FRedefineIndex);
       EXPECT_TRUE(q.FCreateIndexes[1]->FUnique);
       EXPECT_EQ(q.FCreateIndexes[1]->FCompressionLevel, icTrailingByte);
       EXPECT_TRUE(q.FCreateIndexes[2]->FDropIndex);
       EXPECT_EQ(q.FUserMajorVersion, 4);
       // Zero is an accepted last value.
       EXPECT_EQ(q.FLastAutoInc, 0);
       EXPECT_TRUE(q.FNoBackups);
     }},
    {"EMPTY TABLE IF EXISTS t", qtEmptyTable,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FOnlyIfExists);
       EXPECT_EQ(q.FResultTableName, "t");
     }},
    {"OPTIMIZE TABLE t ON idx NOBACKUP", qtOptimizeTable,
     [](const TDataQuery& q) {
       EXPECT_EQ(q.FResultIndexName, "idx");
       EXPECT_TRUE(q.FNoBackups);
     }},
    {"OPTIMIZE TABLE t", qtOptimizeTable,
     [](const TDataQuery& q) { EXPECT_EQ(q.FResultIndexName, ""); }},
    {"EXPORT TABLE t EXCLUSIVE TO [out.txt] DELIMITER '|' WITH HEADERS COLUMNS (a, [b c]) "
     "DATE 'dd/mm/yyyy' TIME 'hh:mm' DECIMAL ','",
     qtExportTable,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FResultExclusive);
       EXPECT_EQ(q.FResultFile, "out.txt");
       EXPECT_EQ(q.FDelimiter, '|');
       EXPECT_TRUE(q.FHeaders);
       // The pointer is null when no COLUMNS clause is written, so it is asserted before the list
       // is read.
       ASSERT_NE(q.FFields, nullptr);
       EXPECT_EQ(*q.FFields, (std::vector<std::string>{"a", "b c"}));
       EXPECT_EQ(q.FDateFormat, "dd/mm/yyyy");
       EXPECT_EQ(q.FTimeFormat, "hh:mm");
       EXPECT_EQ(q.FDecSeparator, ',');
     }},
    {"EXPORT TABLE t TO \"out.txt\"", qtExportTable,
     [](const TDataQuery& q) {
       EXPECT_EQ(q.FResultFile, "out.txt");
       // From here on the checks show what applies when a clause is left out: a comma as
       // delimiter, no headers, and the default date, time and decimal formats.
       EXPECT_EQ(q.FDelimiter, ',');
       EXPECT_FALSE(q.FHeaders);
       EXPECT_EQ(q.FFields, nullptr);
       EXPECT_EQ(q.FDateFormat, "yyyy-mm-dd");
       EXPECT_EQ(q.FTimeFormat, "hh:mm:ss.zzz ampm");
       EXPECT_EQ(q.FDecSeparator, '.');
     }},
    {"IMPORT TABLE IF EXISTS t FROM infile DELIMITER #9", qtImportTable,
     [](const TDataQuery& q) {
       EXPECT_EQ(q.FResultFile, "infile");
       // A delimiter may be given by character code, and #9 is the tab.
       EXPECT_EQ(q.FDelimiter, '\t');
       EXPECT_TRUE(q.FOnlyIfExists);
     }},
    {"VERIFY TABLE t", qtVerifyTable,
     [](const TDataQuery& q) { EXPECT_EQ(q.FResultTableName, "t"); }},
    {"REPAIR TABLE t FORCEINDEXREBUILD", qtRepairTable,
     [](const TDataQuery& q) { EXPECT_TRUE(q.FForceIndexRebuild); }},
    {"UPGRADE TABLE IF EXISTS t;", qtUpgradeTable,
     [](const TDataQuery& q) { EXPECT_TRUE(q.FOnlyIfExists); }},
    {"DROP TABLE IF EXISTS t", qtDropTable,
     [](const TDataQuery& q) { EXPECT_TRUE(q.FOnlyIfExists); }},
    {"RENAME TABLE t TO db\\u", qtRenameTable,
     [](const TDataQuery& q) { EXPECT_EQ(q.FNewResultTableName, "db\\u"); }},
    {"CREATE UNIQUE NOCASE INDEX i ON t (a DESC) COMPRESS FULL", qtCreateIndex,
     [](const TDataQuery& q) {
       ASSERT_EQ(q.FCreateIndexes.size(), 1u);
       const TCreateIndex& i = *q.FCreateIndexes[0];
       EXPECT_EQ(i.FIndexName, "i");
       // UNIQUE and NOCASE both reach the index entry, which is the place to read them from.
       EXPECT_TRUE(i.FUnique);
       EXPECT_TRUE(i.FCaseInsensitive);
       EXPECT_TRUE(i.FFieldsList[0]->FDescending);
       EXPECT_EQ(i.FCompressionLevel, icFull);
       EXPECT_EQ(q.FResultTableName, "t");
       EXPECT_TRUE(q.FUniqueIndex);
       EXPECT_FALSE(q.FNoCaseIndex);  // the dispatcher read UNIQUE only
     }},
    {"CREATE NOCASE INDEX i ON t (a)", qtCreateIndex,
     [](const TDataQuery& q) {
       EXPECT_FALSE(q.FCreateIndexes[0]->FUnique);
       EXPECT_TRUE(q.FCreateIndexes[0]->FCaseInsensitive);
     }},
    {"CREATE INDEX IF NOT EXISTS i ON t (a, b ASCENDING, c DESCENDING) NOKEYSTATS", qtCreateIndex,
     [](const TDataQuery& q) {
       EXPECT_TRUE(q.FOnlyIfNotExists);
       const TCreateIndex& i = *q.FCreateIndexes[0];
       EXPECT_EQ(i.FFieldsList.size(), 3u);
       EXPECT_TRUE(i.FFieldsList[2]->FDescending);
       EXPECT_TRUE(i.FNoKeyStats);
       // The flags are off unless their keyword is written.
       EXPECT_FALSE(i.FUnique);
     }},
    {"DROP INDEX t.i", qtDropIndex,
     [](const TDataQuery& q) {
       // The name before the dot is the table, the one after it the index.
       EXPECT_EQ(q.FResultTableName, "t");
       EXPECT_EQ(q.FResultIndexName, "i");
     }},
    {"DROP INDEX IF EXISTS t.i", qtDropIndex,
     [](const TDataQuery& q) { EXPECT_TRUE(q.FOnlyIfExists); }},
    {"DROP INDEX t", qtDropIndex,
     [](const TDataQuery& q) { EXPECT_EQ(q.FResultIndexName, ""); }},
    {"START TRANSACTION WITH a, db\\b", qtStartTransaction,
     [](const TDataQuery& q) {
       // Null means that no WITH list was given, as the next case shows, so the pointer is
       // asserted before it is read.
       ASSERT_NE(q.FTransactionTables, nullptr);
       EXPECT_EQ(*q.FTransactionTables, (std::vector<std::string>{"a", "db\\b"}));
     }},
    {"START TRANSACTION", qtStartTransaction,
     [](const TDataQuery& q) { EXPECT_EQ(q.FTransactionTables, nullptr); }},
    {"ROLLBACK WORK", qtRollback, [](const TDataQuery&) {}},
    {"ROLLBACK", qtRollback, [](const TDataQuery&) {}},
    {"COMMIT WORK FLUSH", qtCommit, [](const TDataQuery& q) { EXPECT_TRUE(q.FCommitFlush); }},
    {"COMMIT;", qtCommit, [](const TDataQuery& q) { EXPECT_FALSE(q.FCommitFlush); }},
};

// Empty on purpose: it names the suite and fixes the parameter type, so that one test body can
// serve the three arrays.
class StatementModel : public ::testing::TestWithParam<TModelCase> {};

// Runs one case from start to end with its own database, so no case can depend on what another
// left behind.
TEST_P(StatementModel, ParsesIntoTheModel) {
  TSqlTestDatabase db;
  const TModelCase& c = GetParam();
  // Declared outside the try block because the case's function reads the query through this
  // statement afterwards.
  std::unique_ptr<TQueryStatement> s;
  try {
    // Statements that work on existing tables are parsed only: their
    // preparation opens the tables.
    s = c.Kind != qtCreateTable ? db.Parse(c.Sql) : db.Prepare(c.Sql);
  } catch (const ETarvelEngineError& e) {
    // FAIL leaves the test at once, so a null statement is never used below; the message names the
    // SQL and the engine's reason.
    FAIL() << c.Sql << ": " << e.EngineMessage;
  }
  EXPECT_EQ(s->StatementType(), c.Kind) << c.Sql;
  // Adds the SQL to failures reported inside the case's function, whose own line would not tell
  // which statement was run. A failed ASSERT there leaves just that function.
  SCOPED_TRACE(c.Sql);
  c.Check(*s->DataQuery());
}

// The prefix starts the test name and the array position ends it, as in
// Select/StatementModel.ParsesIntoTheModel/0. Inserting a case in the middle therefore renumbers
// the ones behind it.
INSTANTIATE_TEST_SUITE_P(Select, StatementModel, ::testing::ValuesIn(kSelectCases));
INSTANTIATE_TEST_SUITE_P(DataChanging, StatementModel, ::testing::ValuesIn(kChangeCases));
INSTANTIATE_TEST_SUITE_P(TablesIndexesTransactions, StatementModel,
                         ::testing::ValuesIn(kTableCases));

}  // namespace
}  // namespace tarvel
