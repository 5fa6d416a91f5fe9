#pragma once
// Program-wide settings of the shell that the common routines and the base
// form read. Each is written by the Part of the program that owns it (the
// log-in, the system parameters, the start-up folders); until then they
// hold their initial values.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace tarvel::shell {

using Currency = std::int64_t;  // value x 10,000

// The number, date and time formats in force are the process's one record
// (GetFormatSettings, platform/os/FormatSettings.h), which every layer
// reads. The shell sets it at start-up:
// the user's formats (a user in Spain: SpanishFormatSettings), with
// two-digit years in the century starting at 2000 as the base form's entry
// controller says. Call before the common routines' start-up
// (InitCommonRoutines) and before any window exists.
void InstallUserFormats();

// Settings of the common routines.
struct TCommonSettings {
  // Defined in the .cpp, so that the units that make, copy or destroy one
  // do not each compile these members (long with so many texts).
  TCommonSettings();
  TCommonSettings(const TCommonSettings&);
  TCommonSettings(TCommonSettings&&) noexcept;
  TCommonSettings& operator=(const TCommonSettings&);
  TCommonSettings& operator=(TCommonSettings&&) noexcept;
  ~TCommonSettings();

  int DefaultAmountDecimals = 2;    // DECIMALESXDEFECTO
  int DefaultQuantityDecimals = 2;  // DECIMALES_CANTIDAD
  int PercentageDecimals = 4;
  int ProfitCalculationMode = 0;    // TIPO_CALCULOUTILIDAD: 0 margin on price, 1 markup on cost
  double ReconversionFactor = 0;    // ULTIMA_RECONVERSION
  bool Tax1Active = true;           // ACTIVAR_IMPUESTO1
  double Tax1Value = 9;             // MTO_IMPUESTO1
  bool Tax1IsPercentage = true;     // MTO_IMPUESTO1P
  bool SimulationMode = false;
  std::string AccountCodeMask;      // '9' a digit position, anything else a separator
  // Today as "dd/mm/yyyy" (month first when so configured); at most 10
  // characters.
  std::string FallbackDateText;
};
TCommonSettings& CommonSettings();

// The logged-in user as the base form reads it.
struct TSessionUser {
  std::string UserCode;     // the user's code as text ("1" is the administrator)
  bool AllowSystem = false;
  bool Activar3D = false;
  bool HidePrinter = false;
};
TSessionUser& SessionUser();

// Folder settings: the program-wide path texts every table and file name
// is built from. Each folder ends in "\" once start-up has set it; the
// initial values are those before any company record is read. The
// "...Empresa" copies keep the company record's folders while the log-in or
// an archived period changes the working ones.
struct TFolderSettings {
  // Defined in the .cpp, so that the units that make, copy or destroy one
  // do not each compile these members (long with so many texts).
  TFolderSettings();
  TFolderSettings(const TFolderSettings&);
  TFolderSettings(TFolderSettings&&) noexcept;
  TFolderSettings& operator=(const TFolderSettings&);
  TFolderSettings& operator=(TFolderSettings&&) noexcept;
  ~TFolderSettings();

  std::string DirectorioBase;
  std::string DirectorioDatos = "Empre001\\Data\\";
  std::string DirectorioDatosSesion = "Empre001\\Data\\";
  std::string DirectorioDatosDefecto = "Empre001\\Data\\";  // never reassigned
  std::string DirectorioHistoria = "Empre001\\Historia\\";
  std::string DirectorioTablasHistoria = "Empre001\\Data\\";
  std::string PrefijoHistoria;  // "HIST_" while an archived period is open
  std::string DirectorioFormas = "Empre001\\UsersConfig\\";
  std::string DirectorioSistema = "Empre001\\FileConfig\\";
  std::string DirectorioPrograma;
  std::string DirectorioLocal = "Empre001\\Tmp\\";
  std::string DirectorioReportes = "Empre001\\Reports\\";
  std::string DirectorioFormatos = "EMPRE001\\ConfigR\\";
  std::string DirectorioContabilidad;
  std::string EmpresaActiva;
  std::string DirectorioManager;
  std::string DirectorioIconos = "EMPRE001\\Iconos\\";    // never reassigned
  std::string DirectorioAnulaciones = "Anulaciones\\";
  std::string DirectorioMetrics = "Metrics\\";
  std::string PrefijoEmpresa = "Empre";
  std::string DirectorioDatosEmpresa = "Empre001\\Data\\";
  std::string DirectorioHistoriaEmpresa = "Empre001\\Historia\\";
  std::string DirectorioFormasEmpresa = "Empre001\\UsersConfig\\";
  std::string DirectorioSistemaEmpresa = "Empre001\\FileConfig\\";
  std::string DirectorioLocalEmpresa = "Empre001\\Tmp\\";
  std::string DirectorioReportesEmpresa = "EMPRE001\\Reports\\";
  std::string DirectorioFormatosEmpresa = "EMPRE001\\ConfigR\\";
  std::string SufijoTabla;               // between some base names and the extension
  std::string ExtensionTabla = ".DAT";   // the table file extension (at most 4 characters)
  // The accounting package's location, set at log-in.
  std::string DirectorioContable;
  std::string CodigoEmpresaContable;
  std::string EmpresaContable;
};
TFolderSettings& FolderSettings();

// Message kinds (numbered as the standard-message table writes them) and
// the OK button of the message dialogs the routines show.
enum class TMessageKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };
enum : unsigned { kButtonOK = 1u << 2 };
// Shows a message dialog; the window layer installs it. Without one the
// message is not shown.
using TMessageDialogHook = std::function<int(const std::string& text, TMessageKind kind, unsigned buttons)>;
void SetMessageDialogHook(TMessageDialogHook hook);
int ShowMessageDialog(const std::string& text, TMessageKind kind, unsigned buttons);

}  // namespace tarvel::shell
