#pragma once
// The program's window registry: every window layer's makers, registered
// once by the program's main (no layer registers itself on loading).

namespace tarvel::program {
void RegisterProgramWindows();
}
