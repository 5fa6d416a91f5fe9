/*
 * Holds one shared pointer that clears itself when its form dies.
 */
#include "app/shell/ui/ClientWindows.h"

namespace tarvel::shell {

QPointer<ui::TForm>& ComisionesVencidasForm() {
  static QPointer<ui::TForm> form;
  return form;
}

}  // namespace tarvel::shell
