/*
 * Checks and creates folders, converting the path text to its native form first.
 */
#include "app/shell/core/FolderRoutines.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/shell/core/Exceptions.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {

bool ExisteDirectorio(const std::string& Folder) {
  if (Folder.empty()) return false;
  return os::FolderExists(os::NativePathFromUtf8(Folder));
}

void CrearDirectorios(const std::string& Folder) {
  const std::string native = os::NativePathFromUtf8(Folder);
  std::error_code failed;
  std::filesystem::create_directories(native, failed);
  // A path can fail the folder check without an error having been reported; the ENOTDIR text then
  // supplies the reason.
  if (failed || !os::FolderExists(native))
    throw ErrorHandles("No se pudo crear el directorio " + Folder + " : " +
                       (failed ? failed.message() : std::string(std::strerror(ENOTDIR))));
}

}  // namespace tarvel::shell
