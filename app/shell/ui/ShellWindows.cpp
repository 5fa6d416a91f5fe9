/*
 * Registers TConfigMainForm under kCompanyFileClass, so openers need only the name.
 */
#include "app/shell/ui/ShellWindows.h"

#include "app/shell/ui/ConfigMainForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::shell {

void RegisterShellWindows() { RegisterWindowOf<TConfigMainForm>(kCompanyFileClass); }

}  // namespace tarvel::shell
