/*
 * Keeps one label record, created on first use and changed through the returned reference.
 */
#include "app/shell/core/FiscalLabels.h"

namespace tarvel::shell {

TFiscalLabels& FiscalLabels() {
  static TFiscalLabels labels;
  return labels;
}

}  // namespace tarvel::shell
