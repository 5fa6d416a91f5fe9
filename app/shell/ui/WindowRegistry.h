#pragma once
// The registry of window makers by class name. A window whose unit is
// built into the program registers its maker ("TQuenzInfoForm", ...); the
// windows that open another subsystem's window, and the main window's
// dispatcher, make it through here, so that no layer includes a higher
// one. Asking for a class that nobody registered shows the information
// dialog WindowNotAvailableText and makes nothing.
//
// Threads: main thread only.

#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui/Form.h"

namespace tarvel::shell {

using TWindowMaker = std::function<ui::TForm*(QWidget* owner)>;

inline constexpr const char* kWindowNotAvailable = "Esta ventana aún no está disponible en el sistema.";
inline constexpr const char* kWindowNotAvailableNamed = "Esta ventana aún no está disponible: ";

// The information text for a window that is not built yet: it names the
// window by its title ("Esta ventana aún no está disponible: Usuarios");
// kWindowNotAvailable for a class whose title is not known.
std::string WindowNotAvailableText(const std::string& ClassName);

// Registers (or replaces) the maker of ClassName; an empty maker removes it.
void RegisterWindow(const std::string& ClassName, TWindowMaker Maker);
bool IsWindowRegistered(const std::string& ClassName);
// A new window of ClassName owned by Owner (its FormCreate has run); with
// no maker registered, the information dialog WindowNotAvailableText and
// nullptr.
ui::TForm* MakeWindow(const std::string& ClassName, QWidget* Owner);

}  // namespace tarvel::shell
