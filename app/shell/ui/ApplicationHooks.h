#pragma once
// What the session windows ask of the running program: to end, to beep,
// and which window is the main one. The program installs the hooks when
// it starts; tests install their own to watch the requests.
//
// Threads: main thread only.

#include <QPointer>
#include <functional>

#include "platform/ui/Form.h"

namespace tarvel::shell {

struct TApplicationHooks {
  // The program's main window (the one whose closing ends the program).
  QPointer<ui::TForm> MainForm;
  // Asks the application to end once the current event is handled. Unset:
  // the Qt event loop is asked to quit.
  std::function<void()> OnTerminate;
  // The exclamation beep. Unset: the platform's beep.
  std::function<void()> OnBeep;
};
TApplicationHooks& ApplicationHooks();

void TerminateApplication();
void BeepExclamation();

}  // namespace tarvel::shell
