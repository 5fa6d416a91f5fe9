#pragma once
// Registers the configuration layer's windows that others open by class
// name in the window registry (the users window, "TUsersMainForm"). The
// program's main calls it once.

namespace tarvel::config {
void RegisterConfigWindows();
}
