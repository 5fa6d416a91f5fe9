// The built-in directory hooks: the engine's own table, lock file,
// transaction and file services.

#include "engine/storage/DataDirectoryHooks.h"

#include <atomic>

#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataEngine.h"

namespace tarvel {

namespace {

TDataDirectoryHooks gBuiltInHooks;
std::atomic<TDataDirectoryHooks*> gHooks{&gBuiltInHooks};

}  // namespace

// The shared open table is built by its own unit; until a unit supplies it
// through these hooks a directory cannot hold tables.
std::unique_ptr<TDirectoryTable> TDataDirectoryHooks::NewDataTable(TDataDirectory* Owner) {
  GetDataEngine().RaiseError(TARVEL_OSENOENT, {}, {},
                             Owner != nullptr ? Owner->ProperDataDirectoryName() : std::string(),
                             {}, {}, {}, {}, {}, {}, 0, 0);
}

std::unique_ptr<TDirectoryLockFile> TDataDirectoryHooks::NewDataDirectoryLocks(
    TDataDirectory* /*Owner*/) {
  return nullptr;
}

void TDataDirectoryHooks::RollbackTransaction(TDataDirectory* Directory) {
  if (Directory != nullptr) Directory->SetInTransaction(false);
}

bool TDataDirectoryHooks::FileExists(const std::string& Name, bool IsMemory, bool IsHidden) {
  return GetDataEngine().FileExists(Name, IsMemory, IsHidden);
}

void TDataDirectoryHooks::GetFileNames(bool IsMemory, const std::string& DirMask,
                                       std::vector<std::string>& List) {
  GetDataEngine().GetFileNames(IsMemory, DirMask, false, false, List);
}

TDataDirectoryHooks& GetDataDirectoryHooks() { return *gHooks.load(); }

TDataDirectoryHooks* SetDataDirectoryHooks(TDataDirectoryHooks* Hooks) {
  return gHooks.exchange(Hooks != nullptr ? Hooks : &gBuiltInHooks);
}

}  // namespace tarvel
