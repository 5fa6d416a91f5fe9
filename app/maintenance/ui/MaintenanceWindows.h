#pragma once
// Registers the windows of data maintenance and exchange with the shell's
// registry (the program's main calls it once).

namespace tarvel::maintenance {

void RegisterMaintenanceWindows();

}  // namespace tarvel::maintenance
