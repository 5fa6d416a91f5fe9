#pragma once
// Registers the shell's windows that others open by class name (the
// company file window) in the window registry. The program's main calls it
// once, before the first window opens.

namespace tarvel::shell {
void RegisterShellWindows();
}
