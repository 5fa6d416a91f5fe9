#pragma once
// Folder routines over path texts (see platform/os/PathText.h): whether a
// folder exists, and creating one with its missing parents.

#include <string>

namespace tarvel::shell {

// True when the path text (UTF-8) names an existing folder. An empty text
// names nothing.
bool ExisteDirectorio(const std::string& Folder);
// Creates the folder named by the path text with every missing parent.
// Raises ErrorHandles with the system's reason when it cannot; an existing
// folder is left as it is.
void CrearDirectorios(const std::string& Folder);

}  // namespace tarvel::shell
