#pragma once
// Test tables for SQL queries: tables made and filled straight through a
// cursor, and SELECT results read back as text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {

struct TTestColumn {
  std::string Name;
  std::uint8_t DataType;      // dtInteger, dtString, dtFloat, dtBoolean, dtLargeInt
  std::uint16_t Length = 0;   // strings
};

// A cell: its text ("True"/"False" for booleans), or no value for NULL.
using TTestCell = std::optional<std::string>;
using TTestRow = std::vector<TTestCell>;

// Creates Name with Columns; the primary index is on the column numbered
// PrimaryKeyField (1-based; 0: the automatic one), and one secondary
// index per entry of SecondaryIndexes ("name" -> column number).
void CreateTestTable(TDataDirectory& Directory, const std::string& Name,
                     const std::vector<TTestColumn>& Columns, std::uint16_t PrimaryKeyField = 0,
                     const std::vector<std::pair<std::string, std::uint16_t>>& SecondaryIndexes = {});
void InsertTestRows(TDataDirectory& Directory, const std::string& Name,
                    const std::vector<TTestRow>& Rows);

// A cell of a row of a cursor as text: "NULL" when blank; integers in
// decimal; floats printed with %.10g; strings and BLOBs as they are;
// booleans 1/0.
std::string CellText(TDataCursor& Cursor, std::uint16_t FieldNum, std::uint8_t* Buffer);
// Every visible column of every row of Cursor from its beginning.
std::vector<std::vector<std::string>> CursorRows(TDataCursor& Cursor);

// A session whose database and private directory are the in-memory
// database: tables and query results live in memory. Its end deletes
// every table of the in-memory database (which outlives sessions).
class TMemoryTestDatabase {
 public:
  TMemoryTestDatabase();
  ~TMemoryTestDatabase();
  TDataDirectory& Directory() { return *FDirectory; }
  TDataSession& Session() { return FSession; }

 private:
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
};

// Prepares and executes a SELECT (no row limit); the result rows as text.
// Plan receives the plan when given.
struct TSelectOutcome {
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> ColumnNames;
  bool Live = false;
  std::string Plan;
  std::unique_ptr<TQueryStatement> Statement;
  TDataCursor* Result = nullptr;
};
TSelectOutcome RunSelect(TDataDirectory& Directory, const std::string& Sql, bool WantLive = false,
                         bool WantPlan = false);
inline TSelectOutcome RunSelect(TSqlTestDatabase& Database, const std::string& Sql,
                                bool WantLive = false, bool WantPlan = false) {
  return RunSelect(Database.Directory(), Sql, WantLive, WantPlan);
}

}  // namespace tarvel::testing
