/*
 * Holds the program's single TShellDialogs, built on the first call.
 */
#include "app/shell/ui/ShellDialogs.h"

namespace tarvel::shell {

TShellDialogs& ShellDialogs() {
  static TShellDialogs dialogs;
  return dialogs;
}

}  // namespace tarvel::shell
