/*
 * Decides, without touching a screen, how a report is named, where it is exported and whether it
 * runs. The functions keep no state between calls and share one fixed format table.
 * RunSelectedReport turns the request's Tag and Format into a mode with OutputModeOf and reaches
 * the window and the library through the caller's hooks.
 */
#include "app/reports/core/ReportSelection.h"

#include <cstdio>

namespace tarvel::reports {

namespace {

// The position is the format index used by ExportFileName and OutputModeOf, so row i must keep
// Mode 2 + i and the viewer must stay at kViewerFormat.
constexpr std::array<TExportFormat, kExportFormatCount> kFormats{{
    {"Ascii", 2, ".TXT"},
    {"Documento", 3, ".Doc"},
    {"Excel", 4, ".Xml"},
    {"Html", 5, ".Html"},
    {"Pdf", 6, ".Pdf"},
    {"k7 Visor", 7, ""},
    {"Texto - Solo Datos", 8, ".TXT"},
}};

std::string::size_type NameStart(const std::string& Path) {
  const auto slash = Path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

}  // namespace

const std::array<TExportFormat, kExportFormatCount>& ExportFormats() { return kFormats; }

std::string ExportFileName(const std::string& Path, int Format) {
  // The search starts at the file name, so a dot in a folder does not count, while a trailing dot
  // as in "Ventas." does and leaves the path unchanged.
  if (Path.find('.', NameStart(Path)) != std::string::npos) return Path;
  if (Format < 0 || Format >= kExportFormatCount) return Path;
  return Path + kFormats[Format].Extension;
}

std::string ExportNamePart(const std::string& Typed) { return Trimmed(Typed.substr(NameStart(Typed))); }

std::string ExportTargetPath(int Format, const std::string& Name, const std::string& LocalFolder,
                             const std::string& ReportsFolder) {
  if (Format == kViewerFormat) return LocalFolder + Name + ".MTF";
  return ReportsFolder + Name;
}

int OutputModeOf(int Tag, int Format) {
  switch (Tag) {
    case 0:
    case 1:
      return Tag;
    case 2:
      return 2 + Format;
    default:
      return -1;
  }
}

std::string EmailListFileName(const std::string& MetricsFolder, int List, const std::string& UserCode) {
  char digits[16];
  // Pads with zeros to at least three digits: 1 gives "001", 1000 stays "1000".
  std::snprintf(digits, sizeof digits, "%3.3d", List);
  return MetricsFolder + "EmailList" + digits + UserCode + ".k7";
}

TExportButtonsPlace CentreExportButtons(int PanelWidth, int AcceptWidth, int CancelWidth) {
  // A panel of 300 with two buttons of 80 leaves 135, so accept goes to 67 and cancel to 67 + 80 +
  // 3 = 150.
  const int free = PanelWidth - (AcceptWidth + CancelWidth + 5);
  TExportButtonsPlace place;
  place.AcceptLeft = free / 2;  // C++ division rounds toward zero
  place.CancelLeft = place.AcceptLeft + AcceptWidth + 3;
  return place;
}

bool LettersOnlyKey(char32_t Key) { return Key == 8 || (Key >= 'A' && Key <= 'Z') || (Key >= 'a' && Key <= 'z'); }

bool RunSelectedReport(const TReportRunRequest& Request, const TReportRunHooks& Hooks) {
  if (!Hooks.PrinterInstalled()) {
    Hooks.StandardMessage(93);
    return false;
  }
  if (!Hooks.ExtraChecks()) return false;
  if (!Hooks.PanelEnabled()) return false;
  Hooks.SetPanelEnabled(false);
  // The destructor enables the panel on every way out below, including the unknown Tag's return
  // and an exception from RunLibrary.
  struct TEnableAgain {
    const TReportRunHooks& Hooks;
    ~TEnableAgain() { Hooks.SetPanelEnabled(true); }
  } enableAgain{Hooks};
  const int mode = OutputModeOf(Request.Tag, Request.Format);
  if (mode < 0) return false;
  Hooks.RunLibrary(Request.Library, Request.Fill, Request.Report, mode, Request.Flag);
  return true;
}

}  // namespace tarvel::reports
