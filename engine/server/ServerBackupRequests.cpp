// Backup and restore requests: backup files are files of the server, named
// by the client and checked like every file a client names (inside one of
// the session's open database folders or its private folder, no link, no
// table file). A refused name is the operation's own failure: a backup or
// restore answers false, a backup description is answered empty.

#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/database/DataDirectory.h"
#include "engine/server/ServerThread.h"

namespace tarvel {

std::string TServerThread::BackupFileName(const std::string& Name, TDataDirectory* Directory) {
  try {
    return CheckClientFileName(Name, Directory, TARVEL_REMOTEINVREQUEST, {});
  } catch (const ETarvelEngineError&) {
    Log(lcWarning, leNone, "Backup file refused: " + Name);
    return {};
  }
}

bool TServerThread::WithDirectoryCallbacks(TDataDirectory* Directory, bool SendProgress,
                                           bool SendLog, const std::function<bool()>& Operation) {
  // The callbacks name this thread: they never outlive the request.
  struct TRemove {
    TDataDirectory* Directory;
    ~TRemove() {
      Directory->SetSteppedProgressCallback(nullptr, nullptr);
      Directory->SetLogCallback(nullptr, nullptr);
    }
  } remove{Directory};
  if (SendProgress) Directory->SetSteppedProgressCallback(this, &SteppedProgressCallback);
  if (SendLog) Directory->SetLogCallback(this, &LogCallback);
  return Operation();
}

void TServerThread::HandleBackup() {
  TDataDirectory* directory = DirectoryOf(UnpackFixed<std::uint32_t>());
  CheckBackupRight(SessionUserName(), directory);
  const std::string name = UnpackString();
  const std::string description = UnpackString();
  const auto compression = UnpackFixed<std::uint8_t>();
  const std::vector<std::string> tables = UnpackList();
  const bool sendProgress = UnpackBool();
  const bool sendLog = UnpackBool();
  for (const std::string& table : tables) CheckedTableName(directory, table);
  const std::string file = BackupFileName(name, directory);
  const bool result = !file.empty() &&
                      WithDirectoryCallbacks(directory, sendProgress, sendLog, [&] {
                        return directory->Backup(file, description, compression, tables, false,
                                                 false);
                      });
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

void TServerThread::HandleBackupInfo() {
  TDataDirectory* directory = DirectoryOf(UnpackFixed<std::uint32_t>());
  CheckRestoreRight(SessionUserName(), directory);
  const std::string file = BackupFileName(UnpackString(), directory);
  std::string description;
  TDateTime when = 0;
  std::vector<std::string> tables;
  const bool result = !file.empty() && directory->BackupInfo(file, description, when, tables);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  PackString(description);
  PackFixed<double>(when);
  PackList(tables);
  EndPack();
}

void TServerThread::HandleRestore() {
  TDataDirectory* directory = DirectoryOf(UnpackFixed<std::uint32_t>());
  CheckRestoreRight(SessionUserName(), directory);
  const std::string name = UnpackString();
  const std::vector<std::string> tables = UnpackList();
  const bool sendProgress = UnpackBool();
  const bool sendLog = UnpackBool();
  for (const std::string& table : tables) CheckedTableName(directory, table);
  const std::string file = BackupFileName(name, directory);
  const bool result =
      !file.empty() && WithDirectoryCallbacks(directory, sendProgress, sendLog, [&] {
        return directory->Restore(file, tables, false, false);
      });
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

}  // namespace tarvel
