/*
 * Holds the shell's program-wide settings, each a single object made on first use and shared by
 * reference, and passes message dialogs on to whatever hook the window layer has installed.
 */
#include "app/shell/core/ShellSettings.h"

#include "platform/os/FormatSettings.h"

namespace tarvel::shell {
TCommonSettings::TCommonSettings() = default;
TCommonSettings::TCommonSettings(const TCommonSettings&) = default;
TCommonSettings::TCommonSettings(TCommonSettings&&) noexcept = default;
TCommonSettings& TCommonSettings::operator=(const TCommonSettings&) = default;
TCommonSettings& TCommonSettings::operator=(TCommonSettings&&) noexcept = default;
TCommonSettings::~TCommonSettings() = default;

TFolderSettings::TFolderSettings() = default;
TFolderSettings::TFolderSettings(const TFolderSettings&) = default;
TFolderSettings::TFolderSettings(TFolderSettings&&) noexcept = default;
TFolderSettings& TFolderSettings::operator=(const TFolderSettings&) = default;
TFolderSettings& TFolderSettings::operator=(TFolderSettings&&) noexcept = default;
TFolderSettings::~TFolderSettings() = default;

namespace {
TMessageDialogHook GHook;
}

void InstallUserFormats() {
  TFormatSettings& f = GetFormatSettings();
  f = SpanishFormatSettings();
  // Must follow the assignment above, which replaces the whole record and would overwrite the
  // epoch.
  f.TwoDigitYearEpoch = 2000;
}
TCommonSettings& CommonSettings() {
  static TCommonSettings settings;
  return settings;
}
TSessionUser& SessionUser() {
  static TSessionUser user;
  return user;
}
TFolderSettings& FolderSettings() {
  static TFolderSettings folders;
  return folders;
}

void SetMessageDialogHook(TMessageDialogHook hook) { GHook = std::move(hook); }
int ShowMessageDialog(const std::string& text, TMessageKind kind, unsigned buttons) {
  // Calling an empty std::function would throw, so without a hook the answer is 0. Passing an
  // empty hook to SetMessageDialogHook returns to this state.
  return GHook ? GHook(text, kind, buttons) : 0;
}

}  // namespace tarvel::shell
