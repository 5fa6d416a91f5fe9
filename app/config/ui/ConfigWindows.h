#pragma once
// Registers the configuration layer's windows that others open by class
// name in the window registry, each with the interfaces its opener uses.
// The program's main calls it once.

namespace tarvel::config {
void RegisterConfigWindows();
}
