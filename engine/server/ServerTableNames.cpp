// Table names of remote clients (see ServerTableNames.h).

#include "engine/server/ServerTableNames.h"

#include <filesystem>
#include <system_error>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectory.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

// File lies below Folder (both real, absolute paths).
bool LiesIn(const std::filesystem::path& File, const std::filesystem::path& Folder) {
  // Walks both paths part by part, so a folder /data/db is not taken to hold /data/db2/t, as a
  // plain text prefix would have it. For /data/db/t the loop uses up the folder's parts and stops
  // at "t", which gives true; the folder itself leaves nothing over and gives false.
  auto file = File.begin();
  for (const std::filesystem::path& part : Folder) {
    if (part.empty()) continue;  // a trailing separator
    if (file == File.end() || *file != part) return false;
    ++file;
  }
  return file != File.end();
}

}  // namespace

bool TableNameStaysInDirectory(TDataDirectory* Directory, const std::string& TableName) {
  if (TableName.find_first_of("\\/") == std::string::npos) return true;
  if (Directory == nullptr || Directory->InMemory()) return false;
  // An empty name has already returned at the delimiter test, so front() has a character to read.
  if (TableName.front() == '\\' || TableName.front() == '/' ||
      TableName.find(':') != std::string::npos)
    return false;
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(os::NativePath(Directory->Directory()), error);
  if (error || !folder.is_absolute()) return false;
  const std::string file = Directory->Directory() + TableName + GetDataEngine().DataExtension;
  // Resolved the same way as the folder, since LiesIn compares parts literally.
  const std::filesystem::path real = std::filesystem::weakly_canonical(os::NativePath(file), error);
  if (error) return false;
  return LiesIn(real, folder);
}

}  // namespace tarvel
