#pragma once
// Runs a window's event handler and hands any exception that leaves it to
// the program-wide exception handler (installed by the main window). Qt
// does not carry exceptions out of its signal handlers, so every handler
// of a window runs through RunHandler.
//
// Without an installed handler: an ErrorMessages shows its message in an
// error dialog; any other exception the error dialog "Se ha presentado un
// error durante la ejecución del programa : " + a line break + "Error : "
// + its message.

#include <exception>
#include <functional>

namespace tarvel::shell {

using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetProgramExceptionHandler(TExceptionHandler Handler);
void RunHandler(const std::function<void()>& Handler);

}  // namespace tarvel::shell
