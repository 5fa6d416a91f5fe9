/*
 * Ends the program or sounds a beep through one shared set of replaceable hooks, and falls back to
 * Qt where a hook is empty.
 */
#include "app/shell/ui/ApplicationHooks.h"

#include <QApplication>

namespace tarvel::shell {

TApplicationHooks& ApplicationHooks() {
  static TApplicationHooks hooks;
  return hooks;
}

void TerminateApplication() {
  if (ApplicationHooks().OnTerminate) ApplicationHooks().OnTerminate();
  else QCoreApplication::quit();
}

void BeepExclamation() {
  if (ApplicationHooks().OnBeep) ApplicationHooks().OnBeep();
  else QApplication::beep();
}

}  // namespace tarvel::shell
