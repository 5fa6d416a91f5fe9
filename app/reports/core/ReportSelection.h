#pragma once
// The rules of the report selection windows that need no screen: the
// export formats, the export file and target names, the address list
// file, the layout of the export panel's buttons, the name key filter and
// the run's order (TReportRun). The windows (app/reports/ui/
// QuenzSelectReportesForm.h) call these; so do their tests.
//
// Threads: main thread only (the run drives the library loader).

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvel::reports {

// ---- export formats ----------------------------------------------------------------------------

struct TExportFormat {
  const char* Item;       // the drop-down's text
  int Mode;               // the library's output mode (2 + index)
  const char* Extension;  // added to a name without one ("" for the viewer file)
};
inline constexpr int kExportFormatCount = 7;
inline constexpr int kViewerFormat = 5;  // "k7 Visor": the local folder, ".MTF"
const std::array<TExportFormat, kExportFormatCount>& ExportFormats();

// Path unchanged when its file name has an extension; else with the
// format's extension (format 5 and unknown formats add nothing).
std::string ExportFileName(const std::string& Path, int Format);

// The file-name part of what the user typed as export name (the part
// after the last "\" or "/"), trimmed.
std::string ExportNamePart(const std::string& Typed);

// Where the library writes the export of Name: the local folder with
// ".MTF" for format 5, else the reports folder. Folders are path texts
// ending in "\".
std::string ExportTargetPath(int Format, const std::string& Name, const std::string& LocalFolder,
                             const std::string& ReportsFolder);

// The output mode of a run button's Tag (0 preview, 1 printer, 2 export
// in Format); -1 for any other Tag (nothing runs).
int OutputModeOf(int Tag, int Format);

inline constexpr const char* kExportWarning =
    "La exportación de Reportes muy extensos a formatos Excel o Html\rpuede tomar bastante tiempo, por lo que el "
    "computador pudiera  \rparecer que está sin actividad, sin embargo, espere mientras la\rexportación se completa.";
inline constexpr const char* kExportCreated = "El archivo ha sido creado en el directorio ";
inline constexpr const char* kMailSent = "Mensaje de correo enviado a la bandeja de salida.";
inline constexpr const char* kMailFailed = "No fue posible enviar mensaje de correo.";

// ---- address list ------------------------------------------------------------------------------

// The list every report window uses.
inline constexpr int kReportEmailList = 1;
// Metrics folder path text + "EmailList" + the list as three digits + the
// user's code + ".k7".
std::string EmailListFileName(const std::string& MetricsFolder, int List, const std::string& UserCode);

// ---- export panel ------------------------------------------------------------------------------

struct TExportButtonsPlace {
  int AcceptLeft = 0, CancelLeft = 0;
};
// The accept and cancel buttons centred in a panel PanelWidth wide once the
// e-mail controls are hidden.
TExportButtonsPlace CentreExportButtons(int PanelWidth, int AcceptWidth, int CancelWidth);

// The export name filter of the windows that take letters only: Backspace
// and "A" to "Z", "a" to "z".
bool LettersOnlyKey(char32_t Key);

// ---- the run -----------------------------------------------------------------------------------

// What one run needs of its window. Every hook is required.
struct TReportRunHooks {
  std::function<bool()> PrinterInstalled;
  std::function<void(int Number)> StandardMessage;
  // Checks of the window after the printer's and before the panel is
  // disabled (the inventory window: an empty items table); false stops.
  std::function<bool()> ExtraChecks = [] { return true; };
  // Whether PanelBack is enabled, and enabling it.
  std::function<bool()> PanelEnabled;
  std::function<void(bool)> SetPanelEnabled;
  // The library run (RunReportLibrary): load, Fill, RunReport, release.
  std::function<void(const std::string& Library, const std::function<void(std::uint8_t*)>& Fill, std::int32_t Report,
                     std::int32_t Mode, std::int32_t Flag)>
      RunLibrary;
};

struct TReportRunRequest {
  std::string Library;
  std::int32_t Report = 0;
  std::int32_t Flag = 0;
  int Tag = 0;     // the sender's Tag
  int Format = 0;  // the export format (Tag 2)
  std::function<void(std::uint8_t*)> Fill;
};

// One run: printer check (standard message 93), the window's checks, a
// run in progress (the panel disabled) stops; the panel disabled; the
// library run for the Tag's output mode (none for an unknown Tag); the
// panel enabled again whatever happened (failures propagate). True when
// the library ran.
bool RunSelectedReport(const TReportRunRequest& Request, const TReportRunHooks& Hooks);

}  // namespace tarvel::reports
