#include "engine/sql/SqlScript_testutil.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "platform/os/PathText.h"

namespace tarvel::testing {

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
          if (close != ']' && i + 1 < Script.size() && Script[i + 1] == close) {
            current += Script[++i];
            continue;
          }
          break;
        }
      }
    } else if (c == '-' && i + 1 < Script.size() && Script[i + 1] == '-') {
      while (i < Script.size() && Script[i] != '\n') current += Script[i++];
      if (i < Script.size()) current += '\n';
    } else if (c == '/' && i + 1 < Script.size() && Script[i + 1] == '*') {
      const std::size_t end = Script.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? Script.size() : end + 2;
      current += Script.substr(i, stop - i);
      i = stop - 1;
    } else if (c == ';') {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return statements;
}

TSqlTestDatabase::TSqlTestDatabase(bool OnDisk) : FSession(&GetDataEngine()) {
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  if (!OnDisk) {
    FHooks = std::make_unique<TFakeHooks>();
    FDirectory = FSession.OpenDataDirectory("Memory", "", false, false, true);
    return;
  }
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::filesystem::path base = root != nullptr ? root : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::string pattern = (base / "sql-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  FFolder = pattern;
  std::string pathText;
  if (!os::PathTextFromNative(FFolder, pathText)) throw std::runtime_error("no path text");
  FDirectory = FSession.OpenDataDirectory("Sales", pathText, false, false, true);
}

TSqlTestDatabase::~TSqlTestDatabase() {
  if (FDirectory != nullptr) FSession.CloseDataDirectory(FDirectory, true);
  FDirectory = nullptr;
  if (!FFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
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

std::string TSqlTestDatabase::PrepareError(const std::string& Sql) {
  try {
    Prepare(Sql);
  } catch (const ETarvelEngineError& e) {
    return e.EngineMessage;
  }
  return {};
}

std::vector<TScriptResult> TSqlTestDatabase::RunScript(const std::string& Script) {
  std::vector<TScriptResult> results;
  for (const std::string& text : SplitSqlScript(Script)) {
    TScriptResult result;
    result.Statement = text;
    try {
      auto statement = std::make_unique<TQueryStatement>(FDirectory);
      statement->PrepareStatement(text, 1, 1);
      result.StatementType = statement->StatementType();
      TDataCursor* cursor = nullptr;
      std::string plan;
      statement->ExecuteStatement(cursor, 0, nullptr, nullptr, false, plan);
      result.RowsAffected = statement->RowsAffected();
      // Rows of a SELECT come with the result cursor.
    } catch (const ETarvelEngineError& e) {
      result.Error = e.EngineMessage;
      result.ErrorCode = e.ErrorCode;
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace tarvel::testing
