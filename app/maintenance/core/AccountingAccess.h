#pragma once
// Where this program meets the accounting package's data: the package's
// company DATA folder (DirectorioContable + EmpresaContable + "DATA\", the
// accounting settings a log-in sets), the installed test (its accounts
// file exists) and the look-up of a typed account code in its chart.
//
// The chart is reached through the banks data module's DbCuentasContab,
// bound to "k7CCuentas.DAT" for one use and closed afterwards. Codes are
// stored and compared without the mask's separators.

#include <string>

#include "app/shell/data/AccountingInstalled.h"

namespace tarvel::maintenance {

// The package's company data folder and its installed test live in the
// shell's data layer (AccountingInstalled.h); these names stay for callers.
using shell::AccountingDataFolder;
inline bool AccountsFileExists() { return shell::AccountingInstalled(); }

struct TAccountLookUp {
  bool Found = false;
  bool Movimiento = false;
  std::string Descripcion;
};
// Exact key look-up of Code in the chart (nothing found for an empty code
// or a chart that cannot be opened).
TAccountLookUp LookUpAccount(const std::string& Code);

// Binds DbCuentasContab to the chart and opens it; CloseChart closes it.
// Raises the dataset's errors when the file cannot be opened.
void OpenChart();
void CloseChart();

}  // namespace tarvel::maintenance
