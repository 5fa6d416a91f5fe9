// The built-in directory hooks: the engine's own table, lock file,
// transaction and file services.

#include "engine/database/DataDirectoryHooks.h"

#include <atomic>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataTable.h"
#include "platform/os/FileOps.h"

namespace tarvel {

namespace {

TDataDirectoryHooks gBuiltInHooks;
std::atomic<TDataDirectoryHooks*> gHooks{&gBuiltInHooks};

}  // namespace

std::unique_ptr<TDirectoryTable> TDataDirectoryHooks::NewDataTable(TDataDirectory* Owner) {
  return std::make_unique<TDataTable>(Owner);
}

std::unique_ptr<TDirectoryLockFile> TDataDirectoryHooks::NewDataDirectoryLocks(
    TDataDirectory* Owner) {
  return std::make_unique<TDataDirectoryLocks>(Owner);
}

void TDataDirectoryHooks::RollbackTransaction(TDataDirectory* Directory) {
  if (Directory != nullptr) Directory->RollbackTransaction(true);
}

bool TDataDirectoryHooks::FileExists(const std::string& Name, bool IsMemory, bool IsHidden) {
  return GetDataEngine().FileExists(Name, IsMemory, IsHidden);
}

// A disk mask whose folder part holds a wildcard ("C:\Data\Sales*\*.dat")
// is listed folder by folder: every folder matching the folder part, in
// name order, contributes the files matching the last part.
void TDataDirectoryHooks::GetFileNames(bool IsMemory, const std::string& DirMask,
                                       std::vector<std::string>& List) {
  std::size_t slash = DirMask.rfind('\\');
  bool wildFolder = slash != std::string::npos &&
                    DirMask.find_first_of("*?") < slash;
  if (IsMemory || !wildFolder) {
    GetDataEngine().GetFileNames(IsMemory, DirMask, false, false, List);
    return;
  }
  List.clear();
  std::string folderMask = DirMask.substr(0, slash);
  std::string fileMask = DirMask.substr(slash + 1);
  std::size_t parentEnd = folderMask.rfind('\\');
  std::string parent = parentEnd == std::string::npos ? std::string()
                                                      : folderMask.substr(0, parentEnd + 1);
  if (folderMask.find_first_of("*?") < parent.size()) return;  // one wild level only
  std::vector<os::TFoundFile> folders;
  if (!os::FindFiles(folderMask, folders)) return;
  for (const os::TFoundFile& folder : folders) {
    if (!folder.Attributes.IsFolder) continue;
    std::vector<std::string> names;
    GetDataEngine().GetFileNames(false, parent + folder.Name + "\\" + fileMask, false, false,
                                 names);
    List.insert(List.end(), names.begin(), names.end());
  }
}

TDataDirectoryHooks& GetDataDirectoryHooks() { return *gHooks.load(); }

TDataDirectoryHooks* SetDataDirectoryHooks(TDataDirectoryHooks* Hooks) {
  return gHooks.exchange(Hooks != nullptr ? Hooks : &gBuiltInHooks);
}

}  // namespace tarvel
