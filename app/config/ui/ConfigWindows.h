#pragma once
// Registers the configuration layer's windows that others open by class
// name in the window registry: the users window ("TUsersMainForm"), the
// text-message outbox, the system parameters editor (the main window's
// dispatcher), the user-defined fields window (the company file window) and
// the discount scale editor (the client and supplier windows); and the
// taxpayer lookup as the base form's Ctrl+R window. The program's main
// calls it once. Each window is registered with the interfaces its
// opener uses.

namespace tarvel::config {
void RegisterConfigWindows();
}
