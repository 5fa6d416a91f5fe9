#include "app/config/ui/ConfigWindows.h"

namespace tarvel::config {

void RegisterConfigWindows() {}

}  // namespace tarvel::config
