#include "app/shell/data/DataSettings.h"

#include "app/shell/core/ShellSettings.h"

namespace tarvel::shell {

TDataSettings& DataSettings() {
  static TDataSettings settings;
  return settings;
}

std::string& FormatoCuentaContable() { return CommonSettings().AccountCodeMask; }

}  // namespace tarvel::shell
