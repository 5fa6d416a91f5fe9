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

// Number, date and time formats in force (the platform's format settings).
struct TShellFormats {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  std::string CurrencyString = "$";
  // Negative currency form, 0 "($1)" to 15 "(1 $)".
  int NegCurrFormat = 0;
  char DateSeparator = '/';
  std::string ShortDateFormat = "dd/MM/yyyy";
  std::string ShortTimeFormat = "hh:mm";
  std::string LongTimeFormat = "hh:mm:ss";
  // Two-digit years are placed in the hundred years that start this many
  // years before the current year (0: the current century).
  int TwoDigitYearCenturyWindow = 50;
};
TShellFormats& ShellFormats();

// Settings of the common routines.
struct TCommonSettings {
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

// Folder settings (path texts ending in "\").
struct TFolderSettings {
  std::string DirectorioBase;
  std::string DirectorioDatos;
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
