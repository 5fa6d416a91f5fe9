/*
 * Frees the expression trees owned by a statement's clause objects, turns a table name as written
 * into a table name and a directory name, and keeps the sorted list of correlation names.
 * SetTableName splits off a path and resolves it through LocalTableFolder in a local session,
 * while a name without a path takes its directory from SetOwnDirectoryName. Names can change only
 * until the table has a cursor. The alias list must be sorted before it is searched.
 */
#include "engine/sql/QueryItems.h"

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/DataQuery.h"

namespace tarvel {

TResultField::~TResultField() {
  // The two trees are freed separately, so they must not share tokens.
  FreeExpTokens(FExpressionTokens);
  FreeExpTokens(FResultExpressionTokens);
}

void TResultField::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  // Only the first name is taken over: setting "a" and then "b" leaves the result name "a".
  if (FResultName.empty() && Value != "*") FResultName = Value;
}

TUpdateField::~TUpdateField() { FreeExpTokens(FExpressionTokens); }
TUpdateValue::~TUpdateValue() { FreeExpTokens(FExpressionTokens); }

TCreateField::~TCreateField() {
  FreeExpTokens(FExpressionTokens);
  FreeExpTokens(FNewExpressionTokens);
}

TCreateIndexField::~TCreateIndexField() { FreeExpTokens(FExpressionTokens); }
TOrderByField::~TOrderByField() { FreeExpTokens(FExpressionTokens); }
TGroupByField::~TGroupByField() { FreeExpTokens(FExpressionTokens); }
TJoinExpression::~TJoinExpression() { FreeExpTokens(FJoinTokens); }
TJoin::~TJoin() { FreeExpTokens(FJoinTokens); }

std::string LocalTableFolder(const std::string& Path, const TDataDirectory* Own) {
  // A colon anywhere counts as a drive. With the database in "C:\db", "sub\" becomes "C:\db\sub",
  // while "\sub\" stays outside it as "\sub".
  const bool rooted = (!Path.empty() && Path[0] == '\\') || Path.find(':') != std::string::npos;
  if (rooted || Own == nullptr || Own->InMemory() || Own->Directory().empty())
    return RemoveTrailingBackslash(Path);
  return RemoveTrailingBackslash(AddTrailingBackslash(Own->Directory()) + Path);
}

void TSourceTable::SetTableName(const std::string& Value) {
  if (FDataCursor != nullptr) return;
  TDataDirectory* directory = FDataQuery != nullptr ? FDataQuery->DataDirectory() : nullptr;
  // A bare name (no folder, drive or extension) is the table's name as it
  // stands, in the statement's own directory.
  if (Value.find_first_of("/\\:.") == std::string::npos) {
    if (Value == FTableName) return;
    FTableName = Value;
    SetOwnDirectoryName(directory);
    if (FAliasName.empty()) FAliasName = FTableName;
    return;
  }
  const std::string name = ForwardToBackSlashes(Value);
  if (name == FTableName) return;
  const std::string& extension = GetDataEngine().DataExtension;
  if (IsPathName(name)) {
    FTableName = ExtractTableName(name, extension);
    const std::size_t slash = name.find_last_of('\\');
    // The path keeps its last "\": "sub\t" gives the path "sub\" and the table name "t".
    const std::string path = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    if (GetDataEngine().IsServer)
      FDirectoryName = StripBackslashes(path);
    else if (IsMemoryDatabase(path))
      FDirectoryName = TDataDirectory::kMemoryName;
    else
      FDirectoryName = LocalTableFolder(path, directory);
  } else {
    // Reached by a name that has a dot, say, but no path; it still goes to the statement's own
    // directory.
    FTableName = ExtractTableName(name, extension);
    SetOwnDirectoryName(directory);
  }
  if (FAliasName.empty()) FAliasName = FTableName;
}

void TSourceTable::SetOwnDirectoryName(const TDataDirectory* Directory) {
  if (Directory == nullptr)
    FDirectoryName.clear();
  else if (GetDataEngine().IsServer)
    FDirectoryName = Directory->Name();
  else if (Directory->InMemory())
    FDirectoryName = TDataDirectory::kMemoryName;
  else
    FDirectoryName = Directory->Directory();
}

void TSourceTable::SetAliasName(const std::string& Value) {
  if (FDataCursor != nullptr || Value == FAliasName) return;
  FAliasName = Value;
}

void TSourceAliasStringList::Sort() {
  // A stable sort leaves names that differ only in case in the order they were added.
  std::stable_sort(FItems.begin(), FItems.end(), [](const std::string& A, const std::string& B) {
    return CompareTextInsensitive(A, B) < 0;
  });
}

bool TSourceAliasStringList::Find(const std::string& S, std::int32_t& Index) const {
  std::int32_t low = 0;
  std::int32_t high = static_cast<std::int32_t>(FItems.size()) - 1;
  bool found = false;
  while (low <= high) {
    const std::int32_t middle = (low + high) / 2;
    const int c = CompareTextInsensitive(FItems[static_cast<std::size_t>(middle)], S);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      // Searching "B" in A, b, B, c hits index 1 first, goes on left, finds A smaller and ends
      // with low at 1. An empty list skips the loop and gives index 0 and false.
      if (c == 0) found = true;  // keep looking left for the first equal one
    }
  }
  Index = low;
  return found;
}

}  // namespace tarvel
