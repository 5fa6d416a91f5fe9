/*
 * Binds the banks module's account table to the chart file and looks up codes in it. LookUpAccount
 * opens the chart only when it is closed and then closes it again, also on an error.
 */
#include "app/maintenance/core/AccountingAccess.h"

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

namespace {
constexpr const char* kChartFile = "k7CCuentas.DAT";
}

void OpenChart() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  TTarvelTable* chart = shell::BancosFiles()->DbCuentasContab;
  // The table may still be open on another file, and a dataset must be closed before it is bound
  // anew.
  chart->Close();
  files->OpenTable(chart, kChartFile, AccountingDataFolder(), files->k7DataBaseI, true);
}

void CloseChart() { shell::BancosFiles()->DbCuentasContab->Close(); }

TAccountLookUp LookUpAccount(const std::string& Code) {
  TAccountLookUp found;
  if (Code.empty() || !shell::AccountingInstalled()) return found;
  TTarvelTable* chart = shell::BancosFiles()->DbCuentasContab;
  // A chart the caller had open stays open, though its current record moves.
  const bool opened = !chart->Active();
  if (opened) OpenChart();
  try {
    if (chart->Locate("CODIGO", data::TVariant::FromString(Code), 0) &&
        chart->FieldByName("CODIGO")->AsString() == Code) {
      found.Found = true;
      found.Movimiento = chart->FieldByName("MOVIMIENTO")->AsBoolean();
      found.Descripcion = chart->FieldByName("DESCRIPCION")->AsString();
    }
  } catch (...) {
    if (opened) CloseChart();
    throw;
  }
  if (opened) CloseChart();
  return found;
}

}  // namespace tarvel::maintenance
