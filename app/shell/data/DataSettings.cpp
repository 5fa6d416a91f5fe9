/*
 * Keeps the single program-wide TDataSettings and TCompanyHeader, which callers read and change
 * through the returned references.
 */
#include "app/shell/data/DataSettings.h"

#include "app/shell/core/ShellSettings.h"

namespace tarvel::shell {

TDataSettings::TDataSettings() = default;
TDataSettings::TDataSettings(const TDataSettings&) = default;
TDataSettings::TDataSettings(TDataSettings&&) noexcept = default;
TDataSettings& TDataSettings::operator=(const TDataSettings&) = default;
TDataSettings& TDataSettings::operator=(TDataSettings&&) noexcept = default;
TDataSettings::~TDataSettings() = default;

TCompanyHeader::TCompanyHeader() = default;
TCompanyHeader::TCompanyHeader(const TCompanyHeader&) = default;
TCompanyHeader::TCompanyHeader(TCompanyHeader&&) noexcept = default;
TCompanyHeader& TCompanyHeader::operator=(const TCompanyHeader&) = default;
TCompanyHeader& TCompanyHeader::operator=(TCompanyHeader&&) noexcept = default;
TCompanyHeader::~TCompanyHeader() = default;

TDataSettings& DataSettings() {
  // Built on the first call, so the initial values are in place whenever a caller first asks.
  static TDataSettings settings;
  return settings;
}

TCompanyHeader& CompanyHeader() {
  static TCompanyHeader header;
  return header;
}

// Returns the mask string itself, not a copy: emptying it here also empties what FormatAccountCode
// reads.
std::string& FormatoCuentaContable() { return CommonSettings().AccountCodeMask; }

}  // namespace tarvel::shell
