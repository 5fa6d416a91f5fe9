/*
 * Runs SQL text on two engines behind one interface and feeds the result values to a checksum in a
 * common form. Each adapter opens its database in a given folder, executes one statement at a
 * time, reads the rows by value type into the checksum and returns the number of rows changed.
 * Open must come before Execute; Close may be repeated and is also called by the destructors.
 * Failures leave both adapters as std::runtime_error.
 */
#include "bench/sql_vs_sqlite/EngineAdapters.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/PathRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ValueConversion.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/PathText.h"

namespace tarvel::sqlbench {
namespace {

std::string PathText(const std::filesystem::path& Folder) {
  std::string text;
  if (!os::PathTextFromNative(Folder.string(), text))
    throw std::runtime_error("no path text for " + Folder.string());
  return text;
}

// ---- this engine ---------------------------------------------------------------------

class TOurEngine final : public TEngineAdapter {
 public:
  TOurEngine() : FSession(&GetDataEngine()) {}
  // The session is a member and is destroyed after this body, so the directories are closed while
  // it still exists.
  ~TOurEngine() override { Close(); }

  const char* Name() const override { return "ours"; }

  void Open(const std::string& Folder) override {
    const std::filesystem::path data = std::filesystem::path(Folder) / "data";
    const std::filesystem::path temporary = std::filesystem::path(Folder) / "private";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(temporary);
    // Canned results are made in the session's private directory: the
    // in-memory database unless TARVEL_SQL_BENCH_RESULTS=disk asks for a
    // folder beside the data. Either is held open for the whole run, so that
    // each statement finds it in the session's list instead of opening it
    // (lock file, leftovers check) anew. Shared tables are not kept open: a
    // kept table cannot be opened exclusively (CREATE INDEX, ALTER, DROP of
    // the chain's own tables).
    if (const char* where = std::getenv("TARVEL_SQL_BENCH_RESULTS");
        where != nullptr && std::string(where) == "disk")
      FSession.SetPrivateDirectory(PathText(temporary));
    else
      FSession.SetPrivateDirectory(TDataDirectory::kMemoryName);
    FDirectory = FSession.OpenDataDirectory("Bench", PathText(data), false, false, true);
    // TARVEL_SQL_BENCH_KEEP_OPEN=1 keeps the shared tables open between
    // statements; statements that open a table exclusively run with the
    // tables given back.
    if (const char* keep = std::getenv("TARVEL_SQL_BENCH_KEEP_OPEN"); keep != nullptr && *keep == '1')
      FKeepOpen = true;
    FDirectory->SetKeepTablesOpen(FKeepOpen);
    // The session is asked for its private directory instead of testing the environment again, so
    // this branch follows whatever was set above.
    if (IsMemoryDatabase(FSession.PrivateDirectory())) {
      std::string path;
      FSession.DoGetPath(TDataDirectory::kMemoryName, path);
      FPrivate = FSession.OpenDataDirectory(TDataDirectory::kMemoryName, path, false, false, true);
    } else {
      FPrivate = FSession.OpenDataDirectory({}, FSession.PrivateDirectory(), false, false, false);
    }
  }

  // Directories are closed through the session that opened them. Setting the pointers to null
  // makes a second call, such as the one from the destructor, do nothing.
  void Close() override {
    if (FPrivate != nullptr) FSession.CloseDataDirectory(FPrivate, true);
    FPrivate = nullptr;
    if (FDirectory != nullptr) FSession.CloseDataDirectory(FDirectory, true);
    FDirectory = nullptr;
  }

  std::int64_t Execute(const std::string& Sql, TStatementChecksum& Rows) override {
    try {
      // The match is on the exact upper-case start of the text: "CREATE INDEX i2a ..." qualifies,
      // while "CREATE TABLE ..." or a leading space does not. Without FKeepOpen there is nothing
      // to switch off, and so nothing to switch back on.
      const bool exclusive = FKeepOpen && (Sql.rfind("CREATE INDEX", 0) == 0 ||
                                           Sql.rfind("DROP", 0) == 0 || Sql.rfind("ALTER", 0) == 0);
      if (exclusive) FDirectory->SetKeepTablesOpen(false);
      // Turns keeping on again on every way out, exceptions included. It is declared before the
      // statement and so destroyed after it, which means the setting returns only once the
      // statement object is gone.
      struct TKeepAgain {
        TDataDirectory* Directory;
        bool On;
        ~TKeepAgain() {
          if (On) Directory->SetKeepTablesOpen(true);
        }
      } again{FDirectory, exclusive};
      TQueryStatement statement(FDirectory);
      statement.SetMaxNumOfRows(-1);
      statement.PrepareStatement(Sql);
      TDataCursor* result = nullptr;
      std::string plan;
      // The plan is requested only when a trace is attached, so ordinary timed runs do not ask for
      // it.
      statement.ExecuteStatement(result, 0, nullptr, nullptr, Rows.Trace() != nullptr, plan);
      if (Rows.Trace() != nullptr) *Rows.Trace() += plan + "\n";
      if (result != nullptr) ReadRows(*result, Rows);
      return statement.RowsAffected();
    } catch (const ETarvelEngineError& e) {
      // Callers are promised std::runtime_error, so the engine's own exception type is translated
      // here. The runtime errors thrown by ReadRows pass through unchanged.
      throw std::runtime_error(e.EngineMessage);
    }
  }

 private:
  // What reading a value needs from a field definition, collected once per result so that the row
  // loop does not look definitions up again.
  struct TColumn {
    std::uint16_t FieldNum;
    std::uint8_t DataType;
    std::uint16_t DataSize;
    std::uint8_t DataDecimals;
  };

  static void ReadRows(TDataCursor& Cursor, TStatementChecksum& Rows) {
    std::vector<TColumn> columns;
    // ConvertDataValue writes its text over the value in this same buffer, so the buffer must hold
    // at least the conversion work area even when all fields are small. A wider field enlarges it.
    std::size_t widest = kConvertWorkAreaSize;
    for (std::uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
      const TFieldDefinition& field = *Cursor.GetFieldDefinitionByPos(i);
      // The result's hidden bookkeeping fields are no columns of the result.
      if (field.Hidden != 0) continue;
      columns.push_back({field.FieldNum, field.DataType, field.DataSize, field.DataDecimals});
      widest = std::max<std::size_t>(widest, field.DataSize);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(Cursor.RecordSize()) + 1, 0);
    std::vector<std::uint8_t> value(widest + 1, 0);
    Cursor.SetToBegin();
    // The cursor is placed before the first record, so the first call fetches that record; any
    // non-zero return ends the reading.
    while (Cursor.GetNextRecord(row.data()) == 0) {
      for (const TColumn& column : columns) Value(Cursor, column, row.data(), value.data(), Rows);
      Rows.EndRow();
    }
  }

  // Passes one field to the checksum by its type. A blank field counts as NULL whatever its type,
  // and this is tested before the buffer is interpreted.
  static void Value(TDataCursor& Cursor, const TColumn& Column, const std::uint8_t* Row,
                    std::uint8_t* Value, TStatementChecksum& Rows) {
    bool blank = false;
    // Only the blank flag is fetched, with no buffer for the content: a NULL BLOB still takes part
    // in the checksum, and one with content stops the run.
    if (Column.DataType == dtBlob) {
      Cursor.GetField(Column.FieldNum, Row, nullptr, blank);
      if (blank) return Rows.Null();
      throw std::runtime_error("BLOB results are not compared");
    }
    Cursor.GetField(Column.FieldNum, Row, Value, blank);
    if (blank) return Rows.Null();
    switch (Column.DataType) {
      // The width and sign of the local variable must follow the field type. The same two bytes FF
      // FF read here give -1, but as dtWord give 65535. Copying with memcpy avoids reading a
      // number through a byte pointer.
      case dtSmallInt: {
        std::int16_t v;
        std::memcpy(&v, Value, sizeof(v));
        return Rows.Integer(v);
      }
      case dtWord: case dtBoolean: {
        std::uint16_t v;
        std::memcpy(&v, Value, sizeof(v));
        return Rows.Integer(v);
      }
      case dtInteger: {
        std::int32_t v;
        std::memcpy(&v, Value, sizeof(v));
        return Rows.Integer(v);
      }
      case dtLargeInt: {
        std::int64_t v;
        std::memcpy(&v, Value, sizeof(v));
        return Rows.Integer(v);
      }
      case dtFloat: {
        double v;
        std::memcpy(&v, Value, sizeof(v));
        return Rows.Real(v);
      }
      case dtString:
        // The text ends at the first zero byte, since no length is passed along.
        return Rows.Text(reinterpret_cast<const char*>(Value));
      default:
        break;
    }
    // Decimals, dates and the rest: their text; numbers as reals.
    if (!ConvertDataValue(Column.DataType, Column.DataSize, Column.DataDecimals, dtString,
                          kConvertWorkAreaSize, 0, Value))
      throw std::runtime_error("result value without a text form");
    const char* text = reinterpret_cast<const char*>(Value);
    // A decimal is hashed by value and not by its written digits: "12.50" becomes 12.5, and "3.00"
    // becomes 3, which hashes like the integer 3.
    if (Column.DataType == dtBCD) return Rows.Real(std::strtod(text, nullptr));
    Rows.Text(text);
  }

  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  bool FKeepOpen = false;
  TDataDirectory* FPrivate = nullptr;
};

// ---- SQLite ------------------------------------------------------------------------------

class TSqliteEngine final : public TEngineAdapter {
 public:
  explicit TSqliteEngine(std::int64_t CacheKiB) : FCacheKiB(CacheKiB) {}
  ~TSqliteEngine() override { Close(); }

  const char* Name() const override { return "SQLite"; }

  void Open(const std::string& Folder) override {
    const std::string file = (std::filesystem::path(Folder) / "bench.db").string();
    // SQLite can hand back a handle even when opening fails. It stays in FDatabase, so the
    // destructor's Close releases it.
    if (sqlite3_open_v2(file.c_str(), &FDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("SQLite cannot open " + file);
    TStatementChecksum ignored;
    Execute("PRAGMA synchronous=OFF", ignored);
    // A negative cache_size is a size in KiB, a positive one a number of pages: FCacheKiB of 2000
    // sends -2000, about 2 MB.
    Execute("PRAGMA cache_size=-" + std::to_string(FCacheKiB), ignored);
  }

  void Close() override {
    if (FDatabase != nullptr) sqlite3_close(FDatabase);
    FDatabase = nullptr;
  }

  std::int64_t Execute(const std::string& Sql, TStatementChecksum& Rows) override {
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in Sql is compiled, and the unused rest is not reported, so callers
    // pass one statement at a time.
    if (sqlite3_prepare_v2(FDatabase, Sql.c_str(), static_cast<int>(Sql.size()), &statement,
                           nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(FDatabase));
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      const int count = sqlite3_column_count(statement);
      for (int i = 0; i < count; ++i) {
        // SQLite types values and not columns, so the type is asked again for each value in each
        // row.
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER: Rows.Integer(sqlite3_column_int64(statement, i)); break;
          case SQLITE_FLOAT: Rows.Real(sqlite3_column_double(statement, i)); break;
          case SQLITE_NULL: Rows.Null(); break;
          case SQLITE_TEXT:
            // The braces evaluate from left to right, so the text is fetched first and the byte
            // count then refers to that UTF-8 form. An explicit length also keeps embedded zero
            // bytes.
            Rows.Text({reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, i))});
            break;
          default:
            sqlite3_finalize(statement);
            throw std::runtime_error("BLOB results are not compared");
        }
      }
      Rows.EndRow();
    }
    // Finalized before the result is checked, so the failing path releases the statement too. The
    // connection still holds the error message afterwards.
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDatabase));
    // SQLite leaves this count untouched by a SELECT, which would therefore return the number from
    // an earlier change.
    return sqlite3_changes(FDatabase);
  }

 private:
  std::int64_t FCacheKiB;
  sqlite3* FDatabase = nullptr;
};

}  // namespace

std::unique_ptr<TEngineAdapter> MakeOurEngine() { return std::make_unique<TOurEngine>(); }

std::unique_ptr<TEngineAdapter> MakeSqliteEngine(std::int64_t CacheKiB) {
  return std::make_unique<TSqliteEngine>(CacheKiB);
}

}  // namespace tarvel::sqlbench
