/*
 * Joins the folder settings as they stand, adding no delimiter between them, so a nonempty setting
 * must already end in a backslash for the file test to look in the right folder.
 */
#include "app/shell/data/AccountingInstalled.h"

#include "app/shell/core/ShellSettings.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {

std::string AccountingDataFolder() {
  const TFolderSettings& f = FolderSettings();
  return f.DirectorioContable + f.EmpresaContable + "DATA\\";
}

bool AccountingInstalled() {
  return os::FileExists(os::NativePathFromUtf8(AccountingDataFolder() + "k7CCuentas" + FolderSettings().ExtensionTabla));
}

}  // namespace tarvel::shell
