/*
 * Turns engine path texts into backslash form and answers questions about the folder they name
 * through the os layer. ForceDirectoriesText calls itself for the parent first, and asks
 * DirectoryExistsText both before creating a folder and after a failed attempt.
 */
#include "engine/server/ServerPaths.h"

#include <cerrno>

#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/PathText.h"

namespace tarvel {

std::string AbsolutePathText(const std::string& Path) {
  const std::string path = ForwardToBackSlashes(Path);
  if (path.empty()) return GetCurrentDirName();
  if (path[0] == '\\' || path.find(':') != std::string::npos) return path;
  return AddTrailingBackslash(GetCurrentDirName()) + path;
}

bool DirectoryExistsText(const std::string& Path) {
  const std::string path = StripTrailingBackslashes(ForwardToBackSlashes(Path));
  if (path.empty()) return false;
  // The look-up of the native path stats the folder on its way: its answer
  // serves, without a second stat of the same path.
  const int saved = errno;
  std::string native;
  os::TFileAttributes attributes;
  const bool folder = os::GetPathTextAttributes(path, native, attributes) && attributes.IsFolder;
  // A probe for a missing folder leaves the caller's errno as it was.
  errno = saved;
  return folder;
}

bool ForceDirectoriesText(const std::string& Path) {
  const std::string path = StripTrailingBackslashes(ForwardToBackSlashes(Path));
  if (path.empty()) return false;
  if (DirectoryExistsText(path)) return true;
  const std::size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = path.substr(0, slash);
    // "C:\Data\Logs" first makes "C:\Data", whose own parent "C:" is a bare drive and is left
    // alone.
    if (parent.back() != ':' && !ForceDirectoriesText(parent)) return false;
  }
  // Creation also fails when another thread has just made the folder, which still counts as
  // success.
  return os::CreateFolder(os::NativePath(path)) || DirectoryExistsText(path);
}

}  // namespace tarvel
