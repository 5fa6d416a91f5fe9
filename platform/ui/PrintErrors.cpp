/*
 * Splits a caught failure in two: the Spanish text goes back to the caller, the technical
 * explanation to the log.
 */
#include "platform/ui/PrintErrors.h"

#include <QtGlobal>

namespace tarvel::ui {

std::string PrintFailureText(const std::exception& Error) {
  if (const auto* e = dynamic_cast<const EPrintError*>(&Error)) {
    if (!e->Detail().empty()) qWarning("printing: %s (%s)", e->what(), e->Detail().c_str());
    return e->what();
  }
  qWarning("printing: %s", Error.what());
  return kPrintFailedText;
}

}  // namespace tarvel::ui
