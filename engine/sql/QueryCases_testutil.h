#pragma once
// SQL case tables shared by the tests that run them on a local session and
// those that run them through a database server: the tables each table of
// cases reads (as data, made through a cursor or with SQL statements) and
// the cases with the rows each must give.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "engine/sql/QueryTables_testutil.h"

namespace tarvel::testing {

using TCaseRows = std::vector<std::vector<std::string>>;

// A table of a fixture: as CreateTestTable and InsertTestRows take it.
struct TCaseTable {
  std::string Name;
  std::vector<TTestColumn> Columns;
  std::uint16_t PrimaryKeyField = 0;
  std::vector<std::pair<std::string, std::uint16_t>> Indexes;
  std::vector<TTestRow> Rows;
};

// One SELECT and the rows it gives (CursorRows' text of each cell).
struct TRowsCase {
  const char* Sql;
  TCaseRows Expected;
};

// Makes the tables through cursors (CreateTestTable, InsertTestRows).
void CreateCaseTables(TDataDirectory& Directory, const std::vector<TCaseTable>& Tables);
// Makes the same tables with CREATE TABLE, CREATE INDEX and INSERT
// statements.
void CreateCaseTablesBySql(TDataDirectory& Directory, const std::vector<TCaseTable>& Tables);
// The statements CreateCaseTablesBySql runs, as one script.
std::string CaseTablesScript(const std::vector<TCaseTable>& Tables);

// "Items" (Id, Name, Qty, Price; primary key Id, index ByName).
const std::vector<TCaseTable>& ClauseTables();
// Plain clauses, grouping, aggregates, DISTINCT, TOP, sub-selects, set
// operations and joins over ClauseTables.
const std::vector<TRowsCase>& ClauseCases();

// "Items" with a boolean column Active, and "Samples" (Grp, F, N).
const std::vector<TCaseTable>& EdgeTables();
// Aggregates and conditions at their edges over EdgeTables.
const std::vector<TRowsCase>& EdgeCases();

// "Samples" as in EdgeTables, and "Scores" (Id, Score, Name; primary key
// Id) in an order that makes a kept top row give way.
const std::vector<TCaseTable>& CannedTables();
// TOP with ORDER BY, DISTINCT, GROUP BY and UNION over CannedTables.
const std::vector<TRowsCase>& TopCases();
// Set operations over grouped rows, ALL forms and chains over CannedTables.
const std::vector<TRowsCase>& SetOperationCases();

}  // namespace tarvel::testing
