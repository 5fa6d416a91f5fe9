#pragma once
// Every window class the program opens by name (the main window's
// dispatcher and the windows that open other subsystems' windows) with the
// interface it must fulfil, and the list of those not yet built with the
// caption to name them by. The program's test checks each named class is
// registered with its interface or on the list; a window that lands takes
// its class off the list.
//
// Threads: main thread only.

#include <string>
#include <typeindex>
#include <vector>

namespace tarvel::shell {

struct TNamedWindow {
  std::string ClassName;
  // The interface the opener casts to; typeid(ui::TForm) when it uses
  // the form alone.
  std::type_index Contract;
};

// The windows the dispatcher and the openers name, in no special order.
const std::vector<TNamedWindow>& NamedWindows();

struct TPendingWindow {
  const char* ClassName;
  const char* Caption;  // the window's own caption, Spanish
};

// The windows not yet built.
const std::vector<TPendingWindow>& PendingWindows();
// The entry of ClassName on that list, nullptr when it is not there.
const TPendingWindow* FindPendingWindow(const std::string& ClassName);

}  // namespace tarvel::shell
