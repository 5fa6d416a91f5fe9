/*
 * Builds timers that fire once for each time they are enabled; disabling comes before Run, so Run
 * may enable the timer again.
 */
#include "app/config/ui/FormBuilding.h"

#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {

ui::TTimer* OneShotTimer(QObject* Owner, int Ms, std::function<void()> Run) {
  auto* timer = new ui::TTimer(Owner);
  timer->setObjectName(QStringLiteral("TimerLoad"));
  timer->SetEnabled(false);
  timer->SetInterval(Ms);
  timer->OnTimer = [timer, Run = std::move(Run)] {
    timer->SetEnabled(false);
    shell::RunHandler(Run);
  };
  return timer;
}

}  // namespace tarvel::config
