#pragma once
// Registers the configuration layer's windows that others open by class
// name in the window registry. The program's main calls it once; the
// layer's windows opened by name so far are all on the list of windows not
// yet built (app/shell/ui/WindowCatalogue.h), so it registers none yet.

namespace tarvel::config {
void RegisterConfigWindows();
}
