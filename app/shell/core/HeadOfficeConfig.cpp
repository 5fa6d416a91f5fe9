/*
 * Keeps the head-office record in memory and fills it from its file, whose path follows the
 * current folder settings.
 */
#include "app/shell/core/HeadOfficeConfig.h"

#include <fstream>

#include "app/shell/core/ShellSettings.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {

THeadOfficeConfig& HeadOfficeConfig() {
  static THeadOfficeConfig record{};
  return record;
}

void ClearHeadOfficeConfig() { HeadOfficeConfig().fill(0); }

std::string HeadOfficeConfigPath() {
  const TFolderSettings& f = FolderSettings();
  return f.DirectorioBase + f.DirectorioDatos + "Sucursales\\REGISTRO\\k7MatConfig.CFG";
}

bool HeadOfficeConfigExists() { return os::FileExists(os::NativePathFromUtf8(HeadOfficeConfigPath())); }

bool ReadHeadOfficeConfig() {
  std::ifstream in(os::NativePathFromUtf8(HeadOfficeConfigPath()), std::ios::binary);
  if (!in) return false;
  THeadOfficeConfig& record = HeadOfficeConfig();
  // Bytes past the end of a shorter file keep their old values, so ClearHeadOfficeConfig must run
  // first for them to be zero.
  in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
  // A short read sets eof and fail but not bad, so it still counts as read.
  return !in.bad();
}

}  // namespace tarvel::shell
