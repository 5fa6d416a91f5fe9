#include "app/config/ui/ConfigWindows.h"

#include "app/config/ui/UsersMainForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::config {

void RegisterConfigWindows() { shell::RegisterWindowOf<TUsersMainForm>(shell::kUsersClass); }

}  // namespace tarvel::config
