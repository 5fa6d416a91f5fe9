#pragma once
// SQL tests as scripts: a database (an in-memory one, or a disk folder under
// the test temporary folder) with a session, and a runner that prepares and
// executes each statement of a script and records what came of it.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/database/DataSession.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel::testing {

// What one statement of a script gave.
struct TScriptResult {
  std::string Statement;  // its text, trimmed
  TQueryType StatementType = qtNone;
  // The engine's message of the error that stopped it (prepare or
  // execute), empty when it ran. Error is the engine error code.
  std::string Error;
  std::uint16_t ErrorCode = 0;
  // The error's own message context (what the operation named).
  std::string ErrorMessage;
  std::int32_t RowsAffected = 0;
  // The result rows of a SELECT, each column as text.
  std::vector<std::vector<std::string>> Rows;
  // The lines the statement's log callback received (table maintenance).
  std::vector<std::string> Log;
};

// Every row of a cursor from its beginning, each visible field (in the cursor's
// field order) as text: blank "NULL", BLOBs their bytes, other types their
// text conversion.
std::vector<std::vector<std::string>> ReadRows(TDataCursor& Cursor);

// Splits a script at the ";" that end its statements (outside quotes,
// brackets and comments); empty statements are dropped.
std::vector<std::string> SplitSqlScript(const std::string& Script);

// Prepares and executes each statement of Script in turn on Directory (of a
// local or a remote session); a failing statement records its error and the
// script goes on.
std::vector<TScriptResult> RunSqlScript(TDataDirectory& Directory, const std::string& Script);

// A parameter block of the form the statement reads: per parameter a
// presence byte and the value at the definition's offset.
struct TParameterBlock {
  std::vector<TFieldDefinition> Definitions;
  std::vector<std::uint8_t> Buffer;

  void Add(std::uint8_t DataType, std::uint8_t SubType, std::uint16_t DataSize, bool Present,
           const void* Value, std::size_t ValueSize) {
    TFieldDefinition d{};
    d.DataType = DataType;
    d.SubType = SubType;
    d.DataSize = DataSize;
    d.Offset = static_cast<std::uint16_t>(Buffer.size());
    Definitions.push_back(d);
    Buffer.resize(Buffer.size() + DataSize + 1u, 0);
    Buffer[d.Offset] = Present ? 1 : 0;
    if (ValueSize > 0) std::memcpy(&Buffer[d.Offset + 1u], Value, ValueSize);
  }
  // A BLOB names its bytes by their index in LongValues.
  void AddBlob(std::uint8_t SubType, const std::string& Bytes, bool Present = true) {
    std::uint8_t reference[8];
    const auto length = static_cast<std::uint32_t>(Bytes.size());
    const auto index = static_cast<std::uint32_t>(LongValues.size());
    LongValues.push_back(Bytes);
    std::memcpy(reference, &length, 4);
    std::memcpy(reference + 4, &index, 4);
    Add(dtBlob, SubType, sizeof(reference), Present, reference, sizeof(reference));
  }
  std::vector<std::string> LongValues;
  std::vector<const TFieldDefinition*> Pointers() const {
    std::vector<const TFieldDefinition*> p;
    for (const auto& d : Definitions) p.push_back(&d);
    return p;
  }
};

// A session with one database directory: "Memory" (with the directory
// layer's fake tables and locks), or a folder of its own under the test
// temporary folder (OnDisk).
class TSqlTestDatabase {
 public:
  explicit TSqlTestDatabase(bool OnDisk = false);
  // A second session on the folder of an on-disk database (as another
  // process or user would open it); the folder stays Other's.
  explicit TSqlTestDatabase(const TSqlTestDatabase& Other);
  ~TSqlTestDatabase();

  TDataDirectory& Directory() { return *FDirectory; }
  TDataSession& Session() { return FSession; }
  // The path text of an on-disk database's folder, and the path text and
  // native path of a file Name in it.
  const std::string& PathText() const { return FPathText; }
  std::string FilePathText(const std::string& Name) const;
  std::string NativeFile(const std::string& Name) const;

  // A prepared statement (raises what PrepareStatement raises).
  std::unique_ptr<TQueryStatement> Prepare(const std::string& Sql);
  // A statement whose text is parsed only (TQueryStatement::ParseStatement):
  // the model without the tables.
  std::unique_ptr<TQueryStatement> Parse(const std::string& Sql);
  // The engine message of the error preparing Sql raises; empty when it
  // prepares.
  std::string PrepareError(const std::string& Sql);
  // Every row of a table of the directory, in physical order (ReadRows).
  std::vector<std::vector<std::string>> TableRows(const std::string& TableName);
  // Prepares and executes each statement of Script in turn; a failing
  // statement records its error and the script goes on.
  std::vector<TScriptResult> RunScript(const std::string& Script);

 private:
  std::unique_ptr<TFakeHooks> FHooks;
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::string FFolder;
  std::string FPathText;
};

// Runs Script on Db and expects every statement of it to succeed.
std::vector<TScriptResult> RunAll(TSqlTestDatabase& Db, const std::string& Script);
// Rows in ascending order, for comparing results whose order is not given.
std::vector<std::vector<std::string>> Sorted(std::vector<std::vector<std::string>> Rows);
// The number environment variable Name holds, Default when it is not set.
std::int64_t EnvNumber(const char* Name, std::int64_t Default);

}  // namespace tarvel::testing
