#pragma once
// Registers the inventory layer's windows that others open by class name
// (the item lists, the offers window, the commission, cost, serial and
// worksheet windows) in the window registry, with the
// interfaces of app/shell/ui/ItemListWindows.h. The program's main calls
// it once.

namespace tarvel::inventory {
void RegisterInventoryWindows();
}
