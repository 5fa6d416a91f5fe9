/*
 * Runs SQL scripts against a test database and turns what comes back into plain text that tests
 * can compare. A script is cut into statements, and each gets its own query statement that is
 * prepared, executed and, if it yields a cursor, read row by row through the field-to-text
 * conversion. Engine errors are caught per statement and stored in its result, so later statements
 * still run. The database object opens its directory through its own session on the shared engine,
 * which must be initialized first, and closes it before deleting a folder it made.
 */
#include "engine/sql/SqlScript_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ValueConversion.h"
#include "platform/os/PathText.h"

namespace tarvel::testing {

// Quoted text, bracketed names and comments are copied whole, so a semicolon inside them does not
// split. For example, "SELECT 'a;b'; ; DROP TABLE t" gives "SELECT 'a;b'" and "DROP TABLE t"; the
// blank piece between them trims to nothing and is dropped.
std::vector<std::string> SplitSqlScript(const std::string& Script) {
  std::vector<std::string> statements;
  std::string current;
  auto flush = [&]() {
    const std::string text = TrimText(current);
    if (!text.empty()) statements.push_back(text);
    current.clear();
  };
  for (std::size_t i = 0; i < Script.size(); ++i) {
    const char c = Script[i];
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      current += c;
      for (++i; i < Script.size(); ++i) {
        current += Script[i];
        if (Script[i] == close) {
          // A doubled quote stands for one quote character inside the text, so 'it''s' stays a
          // single literal. Brackets have no such escape: the first ] ends the name.
          if (close != ']' && i + 1 < Script.size() && Script[i + 1] == close) {
            current += Script[++i];
            continue;
          }
          break;
        }
      }
    } else if (c == '-' && i + 1 < Script.size() && Script[i + 1] == '-') {
      while (i < Script.size() && Script[i] != '\n') current += Script[i++];
      // The loop stopped on the newline, which the outer ++i will skip, so it is added here.
      // Without it the next line would become part of the comment.
      if (i < Script.size()) current += '\n';
    } else if (c == '/' && i + 1 < Script.size() && Script[i + 1] == '*') {
      const std::size_t end = Script.find("*/", i + 2);
      // An unclosed comment runs to the end of the script.
      const std::size_t stop = end == std::string::npos ? Script.size() : end + 2;
      current += Script.substr(i, stop - i);
      // One short of the stop, because the outer loop's ++i still follows.
      i = stop - 1;
    } else if (c == ';') {
      flush();
    } else {
      current += c;
    }
  }
  // The last statement may lack its semicolon.
  flush();
  return statements;
}

// Row must hold a record already read from Cursor. A blank field gives "NULL", while an empty BLOB
// gives an empty string.
std::string FieldText(TDataCursor& Cursor, std::uint16_t FieldNum, std::uint8_t* Row) {
  const TFieldDefinition& field = *Cursor.GetFieldDefinition(FieldNum);
  bool blank = false;
  if (field.DataType == dtBlob) {
    // With no value buffer the call serves only to set the blank flag, so a blank BLOB is never
    // opened.
    Cursor.GetField(FieldNum, Row, nullptr, blank);
    if (blank) return "NULL";
    std::int32_t size = 0;
    Cursor.OpenBlob(FieldNum, Row, 1, false, false, size, false);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::int32_t actual = 0;
    if (size > 0) Cursor.GetBlob(FieldNum, Row, 0, bytes.data(), size, actual, false);
    Cursor.FreeBlob(FieldNum, Row, false, false);
    // Keeps just the bytes reported as read; actual stays 0 when the BLOB is empty and GetBlob is
    // skipped.
    bytes.resize(static_cast<std::size_t>(actual));
    return bytes;
  }
  // The conversion to text happens in place, so the buffer must fit the larger of the raw value
  // and the conversion work area. The extra zero byte ends a string that fills its field.
  std::vector<std::uint8_t> value(std::max<std::size_t>(field.DataSize, kConvertWorkAreaSize) + 1,
                                  0);
  Cursor.GetField(FieldNum, Row, value.data(), blank);
  if (blank) return "NULL";
  // Strings are already text and skip the conversion; a value that cannot be converted shows as
  // "?".
  if (field.DataType != dtString &&
      !ConvertDataValue(field.DataType, field.DataSize, field.DataDecimals, dtString,
                        kConvertWorkAreaSize, 0, value.data()))
    return "?";
  return std::string(reinterpret_cast<const char*>(value.data()));
}

std::vector<std::vector<std::string>> ReadRows(TDataCursor& Cursor) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(Cursor.RecordSize()) + 1, 0);
  Cursor.SetToBegin();
  // A result of 0 means a record was read; any other value ends the loop.
  while (Cursor.GetNextRecord(row.data()) == 0) {
    std::vector<std::string> values;
    // Positions count from 1. The definition found by position supplies the FieldNum that the
    // value is fetched by, as the two numberings may differ.
    for (std::uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
      const TFieldDefinition* definition = Cursor.GetFieldDefinitionByPos(i);
      if (definition->Hidden != 0) continue;
      values.push_back(FieldText(Cursor, definition->FieldNum, row.data()));
    }
    rows.push_back(std::move(values));
  }
  return rows;
}

TSqlTestDatabase::TSqlTestDatabase(bool OnDisk) : FSession(&GetDataEngine()) {
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  if (!OnDisk) {
    // FHooks is declared before FSession, so the hooks are destroyed after the session.
    FHooks = std::make_unique<TFakeHooks>();
    FDirectory = FSession.OpenDataDirectory("Memory", "", false, false, true);
    return;
  }
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::filesystem::path base = root != nullptr ? root : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::string pattern = (base / "sql-XXXXXX").string();
  // mkdtemp replaces the X characters in pattern itself, so afterwards it holds the name of the
  // new folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  FFolder = pattern;
  std::string pathText;
  if (!os::PathTextFromNative(FFolder, pathText)) throw std::runtime_error("no path text");
  FPathText = pathText;
  FDirectory = FSession.OpenDataDirectory("Sales", pathText, false, false, true);
}

// FFolder stays empty here, which keeps this object's destructor from deleting the folder. Other
// must outlive it.
TSqlTestDatabase::TSqlTestDatabase(const TSqlTestDatabase& Other) : FSession(&GetDataEngine()) {
  FPathText = Other.FPathText;
  FDirectory = FSession.OpenDataDirectory("Sales", FPathText, false, false, true);
}

TSqlTestDatabase::~TSqlTestDatabase() {
  // The directory is closed before its folder is removed.
  if (FDirectory != nullptr) FSession.CloseDataDirectory(FDirectory, true);
  FDirectory = nullptr;
  if (!FFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
}

// Adds a backslash only where the folder text does not already end in one.
std::string TSqlTestDatabase::FilePathText(const std::string& Name) const {
  std::string folder = FPathText;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + Name;
}

std::string TSqlTestDatabase::NativeFile(const std::string& Name) const {
  return (std::filesystem::path(FFolder) / Name).string();
}

std::unique_ptr<TQueryStatement> TSqlTestDatabase::Prepare(const std::string& Sql) {
  auto statement = std::make_unique<TQueryStatement>(FDirectory);
  statement->PrepareStatement(Sql, 1, 1);
  return statement;
}

std::unique_ptr<TQueryStatement> TSqlTestDatabase::Parse(const std::string& Sql) {
  auto statement = std::make_unique<TQueryStatement>(FDirectory);
  statement->ParseStatement(Sql, 1, 1);
  return statement;
}

// Only engine errors become text; other exceptions pass through to the test.
std::string TSqlTestDatabase::PrepareError(const std::string& Sql) {
  try {
    Prepare(Sql);
  } catch (const ETarvelEngineError& e) {
    return e.EngineMessage;
  }
  return {};
}

std::vector<std::vector<std::string>> TSqlTestDatabase::TableRows(const std::string& TableName) {
  TDataCursor cursor(FDirectory, false);
  cursor.SetTableName(TableName);
  cursor.SetSourceTable(true);
  cursor.OpenCursor(false, false);
  std::vector<std::vector<std::string>> rows;
  try {
    rows = ReadRows(cursor);
  } catch (...) {
    // The cursor is closed on the failure path too, before the exception goes on.
    cursor.CloseCursor(true);
    throw;
  }
  cursor.CloseCursor(true);
  return rows;
}

std::vector<TScriptResult> TSqlTestDatabase::RunScript(const std::string& Script) {
  return RunSqlScript(*FDirectory, Script);
}

std::vector<TScriptResult> RunSqlScript(TDataDirectory& Directory, const std::string& Script) {
  std::vector<TScriptResult> results;
  for (const std::string& text : SplitSqlScript(Script)) {
    TScriptResult result;
    result.Statement = text;
    try {
      auto statement = std::make_unique<TQueryStatement>(&Directory);
      // Every row of a SELECT.
      statement->SetMaxNumOfRows(-1);
      // The callback gets the address of result.Log as its client data. The statement is destroyed
      // at the end of the try block, before result is moved into results, so that address holds
      // for the statement's whole life.
      statement->SetLogCallback(&result.Log, [](TClientData Lines, const std::string& Line) {
        static_cast<std::vector<std::string>*>(Lines)->push_back(Line);
        return true;
      });
      statement->PrepareStatement(text, 1, 1);
      // Recorded between prepare and execute: a statement that fails to prepare keeps qtNone, one
      // that fails while executing keeps its real type.
      result.StatementType = statement->StatementType();
      TDataCursor* cursor = nullptr;
      std::string plan;
      statement->ExecuteStatement(cursor, 0, nullptr, nullptr, false, plan);
      result.RowsAffected = statement->RowsAffected();
      // The rows are copied out while the statement still exists. The cursor remains null for a
      // statement without a result set.
      if (cursor != nullptr) result.Rows = ReadRows(*cursor);
    } catch (const ETarvelEngineError& e) {
      result.Error = e.EngineMessage;
      result.ErrorCode = e.ErrorCode;
      result.ErrorMessage = e.ErrorMessage;
    }
    results.push_back(std::move(result));
  }
  return results;
}

std::vector<TScriptResult> RunAll(TSqlTestDatabase& Db, const std::string& Script) {
  auto results = Db.RunScript(Script);
  // EXPECT_EQ does not stop the test, so each failing statement is reported with its text.
  for (const TScriptResult& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  return results;
}

// Compares as text, column by column, so "10" sorts before "9".
std::vector<std::vector<std::string>> Sorted(std::vector<std::vector<std::string>> Rows) {
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// A variable that is set but does not start with a number gives 0, not Default.
std::int64_t EnvNumber(const char* Name, std::int64_t Default) {
  const char* value = std::getenv(Name);
  return value != nullptr ? std::atoll(value) : Default;
}

}  // namespace tarvel::testing
