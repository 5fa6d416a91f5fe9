#pragma once
// Runs a window's event handler and hands any exception that leaves it to
// the application's one catch point (ui::TApplication::HandleException):
// the program-wide handler once the main window has installed it
// (Application()->OnException), the application's default display before.
// Handlers connected to Qt signals run through RunHandler so that nothing
// travels through Qt's signal code.
//
// Without an application object (logic run without windows): an
// ErrorMessages shows its message in an error dialog; any other exception
// the error dialog "Se ha presentado un error durante la ejecución del
// programa : " + a line break + "Error : " + its message.

#include <exception>
#include <functional>

namespace tarvel::shell {

using TExceptionHandler = std::function<void(std::exception_ptr)>;
// Sets the application's OnException (an empty handler restores the
// default display).
void SetProgramExceptionHandler(TExceptionHandler Handler);
void RunHandler(const std::function<void()>& Handler);

}  // namespace tarvel::shell
