#include "app/shell/data/DataSettings.h"

#include "app/shell/core/ShellSettings.h"

namespace tarvel::shell {

TDataSettings& DataSettings() {
  static TDataSettings settings;
  return settings;
}

TCompanyHeader& CompanyHeader() {
  static TCompanyHeader header;
  return header;
}

std::string& FormatoCuentaContable() { return CommonSettings().AccountCodeMask; }

}  // namespace tarvel::shell
