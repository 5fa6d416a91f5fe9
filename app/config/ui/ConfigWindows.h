#pragma once
// Registers the configuration layer's windows that others open by class
// name in the window registry (the users window, "TUsersMainForm", and
// the text-message outbox), and the taxpayer lookup as the base form's
// Ctrl+R window. The program's main calls it once.

namespace tarvel::config {
void RegisterConfigWindows();
}
