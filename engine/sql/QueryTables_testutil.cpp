/*
 * Makes and fills tables through cursor calls instead of SQL, and turns records back into text
 * that tests can compare with literals. A column's place in the caller's list, counted from 1,
 * becomes its field number, and the cells of inserted rows follow the same numbering. For reading,
 * RunSelect prepares and executes a statement and passes its cursor to CursorRows, which walks the
 * records and has CellText convert each visible column. The in-memory fixture shares one database
 * across the process, so it must empty that database when it ends.
 */
#include "engine/sql/QueryTables_testutil.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/database/DataDirectory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel::testing {

void CreateTestTable(TDataDirectory& Directory, const std::string& Name,
                     const std::vector<TTestColumn>& Columns, std::uint16_t PrimaryKeyField,
                     const std::vector<std::pair<std::string, std::uint16_t>>& SecondaryIndexes) {
  std::vector<TFieldDefinition> fields;
  for (std::size_t i = 0; i < Columns.size(); ++i)
    fields.push_back(testutil::MakeField(static_cast<std::uint16_t>(i + 1), Columns[i].Name,
                               Columns[i].DataType, 0, Columns[i].Length));
  TIndexDefinitions indexes{};
  // With 0 the slot stays zeroed, with no key fields, which asks for the automatic primary index.
  if (PrimaryKeyField != 0) {
    indexes[0].KeyFieldCount = 1;
    indexes[0].KeyFields[0] = PrimaryKeyField;
    indexes[0].KeyUnique = 1;
  }
  std::uint8_t count = 0;
  for (const auto& [indexName, field] : SecondaryIndexes) {
    // Slot 0 belongs to the primary index, so count is raised before use: two secondary indexes
    // fill slots 1 and 2 and leave count at 2. The count given to CreateTable therefore leaves out
    // the primary one.
    TIndexDefinition& index = indexes[++count];
    SetShortString(index.IndexName, kMaxIndexNameLength, indexName);
    index.KeyFieldCount = 1;
    index.KeyFields[0] = field;
  }
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Name);
  cursor.SetExclusive(true);
  cursor.CreateTable(0, 1, 0, false, {}, {}, 4096, 512, -1, TTextIndexParams{}, true,
                     static_cast<std::uint16_t>(fields.size()), fields.data(), count,
                     indexes.data(), false);
}

namespace {

// Appends Rows on cursor (open on the table).
void AppendRows(TDataCursor& cursor, const std::vector<TTestRow>& Rows) {
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  for (const TTestRow& row : Rows) {
    // One buffer serves all rows, so it is wiped first; otherwise a cell skipped below could keep
    // the value of the row before.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    cursor.InitRecord(buffer.data());
    // A row may be shorter than the table: the missing cells stay as InitRecord left them, just
    // like cells without a value.
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!row[i]) continue;
      const auto number = static_cast<std::uint16_t>(i + 1);
      const TFieldDefinition& definition = *cursor.GetFieldDefinition(number);
      const std::string& text = *row[i];
      // PutField gets only an address, so each case first makes a variable of the exact width the
      // column type stores. Text that is no number makes the std::sto functions throw, which ends
      // in the rollback of InsertTestRows.
      switch (definition.DataType) {
        case dtInteger: {
          const std::int32_t value = std::stoi(text);
          cursor.PutField(number, buffer.data(), &value, false, false);
          break;
        }
        case dtLargeInt: {
          const std::int64_t value = std::stoll(text);
          cursor.PutField(number, buffer.data(), &value, false, false);
          break;
        }
        case dtFloat: {
          const double value = std::stod(text);
          cursor.PutField(number, buffer.data(), &value, false, false);
          break;
        }
        case dtBoolean: {
          // Only the exact text "True" gives 1; "true" or "1" would be stored as 0.
          const std::uint16_t value = text == "True" ? 1 : 0;
          cursor.PutField(number, buffer.data(), &value, false, false);
          break;
        }
        // Passes the text itself, which suits string columns. Another numeric type needs a case of
        // its own.
        default:
          cursor.PutField(number, buffer.data(), text.c_str(), false, false);
          break;
      }
    }
    cursor.AppendRecord(buffer.data(), false, true, false, false, false);
  }
}

}  // namespace

void InsertTestRows(TDataDirectory& Directory, const std::string& Name,
                    const std::vector<TTestRow>& Rows) {
  // The rows go in as one transaction (unless the caller has one open): a
  // commit per row would cost more than the rest of most tests, and the
  // table ends the same.
  const bool ownTransaction = !Directory.InTransaction();
  if (ownTransaction) Directory.StartTransaction(false, nullptr);
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Name);
  try {
    cursor.OpenCursor(false, false);
    AppendRows(cursor, Rows);
  } catch (...) {
    // Undoes only a transaction begun here. One that the caller opened stays open, and the
    // exception tells the caller to deal with it.
    if (ownTransaction) Directory.RollbackTransaction(false);
    throw;
  }
  if (ownTransaction) Directory.CommitTransaction(false, true, false);
  cursor.CloseCursor(false);
}

std::string CellText(TDataCursor& Cursor, std::uint16_t FieldNum, std::uint8_t* Buffer) {
  const TFieldDefinition& definition = *Cursor.GetFieldDefinition(FieldNum);
  // BLOBs are fetched in their own way: a first GetField without a destination only asks whether
  // the cell is blank, then the BLOB is opened to learn its size, read and freed. An empty BLOB
  // gives "", not "NULL".
  if (definition.DataType == dtBlob) {
    bool blank = false;
    Cursor.GetField(FieldNum, Buffer, nullptr, blank);
    if (blank) return "NULL";
    std::int32_t size = 0, actual = 0;
    Cursor.OpenBlob(FieldNum, Buffer, 1, false, false, size, false);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) Cursor.GetBlob(FieldNum, Buffer, 0, bytes.data(), size, actual, false);
    Cursor.FreeBlob(FieldNum, Buffer, false, false);
    return bytes;
  }
  // At least 65 bytes, and one more than the widest value: a DataSize of 20 gives 65, one of 100
  // gives 101. The extra zero byte ends a string that fills its column, which the dtString case
  // relies on.
  std::vector<std::uint8_t> value(std::max<std::size_t>(definition.DataSize, 64) + 1, 0);
  bool blank = false;
  Cursor.GetField(FieldNum, Buffer, value.data(), blank);
  if (blank) return "NULL";
  char text[64];
  switch (definition.DataType) {
    case dtSmallInt: {
      std::int16_t v;
      std::memcpy(&v, value.data(), 2);
      return std::to_string(v);
    }
    case dtWord: {
      std::uint16_t v;
      std::memcpy(&v, value.data(), 2);
      return std::to_string(v);
    }
    case dtBoolean: {
      std::uint16_t v;
      std::memcpy(&v, value.data(), 2);
      return v != 0 ? "1" : "0";
    }
    // Dates and times come out as the stored integer, not in calendar or clock form.
    case dtInteger: case dtDate: case dtTime: {
      std::int32_t v;
      std::memcpy(&v, value.data(), 4);
      return std::to_string(v);
    }
    case dtLargeInt: {
      std::int64_t v;
      std::memcpy(&v, value.data(), 8);
      return std::to_string(v);
    }
    case dtFloat: case dtTimeStamp: {
      double v;
      std::memcpy(&v, value.data(), 8);
      // Ten significant digits: 1.5 prints as 1.5, but 12345678901 as 1.23456789e+10, so expected
      // texts must allow for the rounding.
      std::snprintf(text, sizeof(text), "%.10g", v);
      return text;
    }
    case dtString:
      return std::string(reinterpret_cast<const char*>(value.data()));
    // A type without a case gives a marker instead of an error, so a test sees it as a mismatch.
    default:
      return "?";
  }
}

std::vector<std::vector<std::string>> CursorRows(TDataCursor& Cursor) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(buffer.data()) == 0) {
    std::vector<std::string> row;
    for (std::uint16_t f = 1; f <= Cursor.FieldCount(); ++f) {
      // Goes by position, for the order of the columns, but passes on the field number, which is
      // what CellText expects. The two differ in an altered table.
      const TFieldDefinition* definition = Cursor.GetFieldDefinitionByPos(f);
      if (definition == nullptr || definition->Hidden != 0) continue;
      row.push_back(CellText(Cursor, definition->FieldNum, buffer.data()));
    }
    rows.push_back(std::move(row));
  }
  // Leaves the cursor at the start again, so a caller can read the same rows once more.
  Cursor.SetToBegin();
  return rows;
}

TMemoryTestDatabase::TMemoryTestDatabase() : FSession(&GetDataEngine()) {
  TDataEngine& engine = GetDataEngine();
  // The engine is shared by all fixtures of the process, so only the first one initializes it.
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  FSession.SetPrivateDirectory(TDataDirectory::kMemoryName);
  FDirectory = FSession.OpenDataDirectory(TDataDirectory::kMemoryName, "", false, false, true);
}

TMemoryTestDatabase::~TMemoryTestDatabase() {
  if (FDirectory == nullptr) return;
  // The in-memory database outlives the session: the tables a test made
  // go with it, so that the next test of the process starts empty.
  std::vector<std::string> tables;
  FDirectory->ListTableNames(tables, false);
  for (const std::string& table : tables) {
    try {
      FDirectory->DeleteDataTable(table);
    } catch (const ETarvelEngineError& e) {
      // Reported rather than thrown, because an exception that leaves a destructor ends the
      // program. The loop also goes on to the remaining tables.
      ADD_FAILURE() << "table " << table << " left in memory: " << e.EngineMessage;
    }
  }
  FSession.CloseDataDirectory(FDirectory, true);
}

TSelectOutcome RunSelect(TDataDirectory& Directory, const std::string& Sql, bool WantLive,
                         bool WantPlan) {
  TSelectOutcome outcome;
  // The statement is kept in the outcome next to the cursor it produced, so that a caller can go
  // on using both after this function returns.
  outcome.Statement = std::make_unique<TQueryStatement>(&Directory);
  outcome.Statement->SetWantLiveResult(WantLive);
  outcome.Statement->SetMaxNumOfRows(-1);
  outcome.Statement->PrepareStatement(Sql, 1, 1);
  TDataCursor* cursor = nullptr;
  outcome.Statement->ExecuteStatement(cursor, 0, nullptr, nullptr, WantPlan, outcome.Plan);
  outcome.Live = outcome.Statement->IsLiveResult();
  outcome.Result = cursor;
  // A statement that yields no cursor leaves Rows and ColumnNames empty.
  if (cursor != nullptr) {
    outcome.Rows = CursorRows(*cursor);
    for (std::uint16_t f = 1; f <= cursor->FieldCount(); ++f) {
      const TFieldDefinition* definition = cursor->GetFieldDefinitionByPos(f);
      // Must skip the same columns as CursorRows, so that ColumnNames[i] names the cell at i in
      // every row.
      if (definition == nullptr || definition->Hidden != 0) continue;
      outcome.ColumnNames.push_back(GetShortString(definition->FieldName, kMaxFieldNameLength));
    }
  }
  return outcome;
}

}  // namespace tarvel::testing
