#pragma once
// Registers the report layer's windows that others open by class name (the
// record printout, the statistics, the archived-period chooser, the
// movement history and the report selection windows) in the window
// registry. The program's main calls it once.

namespace tarvel::reports {
void RegisterReportWindows();
}
