// Files named by clients of server sessions.

#include "engine/sql/TransferFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/TextRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/database/DataSession.h"
#include "engine/database/TableSwap.h"
#include "engine/files/CommitJournal.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace fs = std::filesystem;

namespace {

// The folder's real path (symbolic links resolved), empty when it has none.
fs::path RealFolder(const std::string& Folder) {
  if (Folder.empty()) return {};
  std::error_code error;
  // weakly_canonical accepts a path whose last parts do not exist yet, so a folder or file still
  // to be created can also be resolved.
  fs::path real = fs::weakly_canonical(os::NativePath(Folder), error);
  if (error || !real.is_absolute()) return {};
  return real;
}

// File lies below Folder (both real, absolute paths).
bool LiesIn(const fs::path& File, const fs::path& Folder) {
  // Compares whole path parts, not characters, so /data/ab does not count as lying below /data/a.
  auto file = File.begin();
  for (const fs::path& part : Folder) {
    if (part.empty()) continue;  // a trailing separator
    if (file == File.end() || *file != part) return false;
    ++file;
  }
  // Something must remain after the folder's parts, so the folder itself is not below itself.
  return file != File.end();
}

}  // namespace

// Tells whether a name belongs to the engine's own files, by extension without regard to case, or
// by the full lock file name, which also covers a lock name without an extension.
bool EngineFileName(const fs::path& Path) {
  const TDataEngine& engine = GetDataEngine();
  const std::string extension = Path.extension().string();
  const std::string lockName = LockFileBaseName();
  const std::string lockExtension = fs::path(lockName).extension().string();
  for (const std::string& own :
       {engine.DataExtension, engine.IndexExtension, engine.BlobExtension,
        engine.DataBackupExtension, engine.IndexBackupExtension, engine.BlobBackupExtension,
        engine.DataUpgradeExtension, engine.IndexUpgradeExtension, engine.BlobUpgradeExtension,
        engine.DataTempExtension, engine.IndexTempExtension, engine.BlobTempExtension,
        std::string(TCommitJournal::kJournalExtension),
        std::string(TTableSwap::kJournalExtension), lockExtension})
    if (!own.empty() && CompareTextInsensitive(extension, own) == 0) return true;
  return CompareTextInsensitive(Path.filename().string(), lockName) == 0;
}

// Returns the real path when the file lies in the session's private folder or in one of its data
// directories, and an empty string otherwise.
std::string AllowedTransferFile(TDataSession* Session, const std::string& FileName,
                                const TDataDirectory* Directory,
                                std::vector<TDataDirectory*>* Holders) {
  if (Session == nullptr || FileName.empty()) return {};
  fs::path path(os::NativePath(FileName));
  // An in-memory directory has no folder to join, so a relative name stays relative and is refused
  // by the next check.
  if (path.is_relative() && Directory != nullptr && !Directory->InMemory())
    path = fs::path(os::NativePath(Directory->Directory())) / path;
  std::error_code error;
  if (!path.is_absolute() || fs::is_symlink(fs::symlink_status(path, error))) return {};
  const fs::path real = fs::weakly_canonical(path, error);
  if (error || EngineFileName(real)) return {};
  bool allowed = false;
  const fs::path privateFolder = RealFolder(Session->PrivateDirectory());
  if (!privateFolder.empty() && LiesIn(real, privateFolder)) allowed = true;
  // The loop goes on after a match because Holders must receive every directory that contains the
  // file: with /data and /data/sub both open, a file in the second lists both.
  for (const auto& directory : Session->DataDirectoryList()) {
    if (directory->InMemory()) continue;
    const fs::path realFolder = RealFolder(directory->Directory());
    if (realFolder.empty() || !LiesIn(real, realFolder)) continue;
    allowed = true;
    if (Holders != nullptr) Holders->push_back(directory.get());
  }
  return allowed ? real.string() : std::string();
}

THeldFile::THeldFile(const std::string& Path, bool Create, const std::function<void()>& Refuse,
                     const std::string& Missing) {
  // O_TRUNC is left out, so opening an existing file for writing does not empty it.
  const int flags = O_CLOEXEC | O_NOFOLLOW | (Create ? (O_WRONLY | O_CREAT) : O_RDONLY);
  FHandle = ::open(Path.c_str(), flags, 0600);
  struct stat info {};
  if (FHandle < 0) {
    // A missing file to be read is not refused: the object keeps a name but no handle.
    if (!Create && errno == ENOENT) {
      FName = Missing.empty() ? Path : Missing;
      return;
    }
    Refuse();
  }
  if (::fstat(FHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(FHandle);
    // If Refuse throws, the constructor has not finished and the destructor will not run, so the
    // handle is closed here.
    FHandle = -1;
    Refuse();
  }
  // Opening this name reaches the file already held, even if its path has since been renamed or
  // replaced.
  FName = "/proc/self/fd/" + std::to_string(FHandle);
}

THeldFile::~THeldFile() {
  if (FHandle >= 0) ::close(FHandle);
}

void THeldFile::RemoveIfStill(const std::string& Path) const {
  struct stat held {}, named {};
  // Device and inode numbers together identify a file, so the path is removed only while it still
  // names the held one.
  if (FHandle >= 0 && ::fstat(FHandle, &held) == 0 && ::lstat(Path.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlink(Path.c_str());
}

}  // namespace tarvel
