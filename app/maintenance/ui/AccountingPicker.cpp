/*
 * Finds out whether the accounting package is there and lets the user choose or type one of its
 * accounts. Choosing runs a registered picker window over the chart, then, if asked, looks the
 * code up; typing goes straight to the lookup. Both refuse group accounts with the same message
 * and write the description only on success.
 */
#include "app/maintenance/ui/AccountingPicker.h"

#include "app/maintenance/core/AccountingAccess.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/MessageDialog.h"

namespace tarvel::maintenance {

bool ContabilidadInstalada(bool WithMessage) {
  if (shell::AccountingInstalled()) return true;
  if (WithMessage)
    ui::MessageDlg(std::string("No existe una contabilidad instalada."), ui::TMsgDlgType::mtInformation, ui::mbOK);
  return false;
}

void ShowAccountingMessage(int Entry) {
  const shell::TStandardMessage entry = shell::StandardMessage(Entry);
  ui::MessageDlg(entry.Text, static_cast<ui::TMsgDlgType>(entry.Kind), ui::mbOK, 0);
}

std::string ElegirCuenta(QWidget* Owner, bool Check, std::string* Description) {
  if (!shell::AccountingInstalled()) {
    ShowAccountingMessage(9);
    return {};
  }
  TTarvelTable* chart = shell::BancosFiles()->DbCuentasContab;
  OpenChart();
  // Its destructor closes the chart on each return below, including the early ones.
  struct TCloseChartAtEnd {
    ~TCloseChartAtEnd() { CloseChart(); }
  } closeAtEnd;
  if (chart->IsEmpty()) {
    ShowAccountingMessage(9);
    return {};
  }
  auto made = shell::MakeWindowAs<shell::IInfoPicker>(shell::kInfoPickerClass, Owner);
  // With no picker to be made, the result is empty and no message appears.
  if (!made) return {};
  const std::string mask = shell::SistemaFiles()->GetAccountFormat();
  made.Window->SetTitle("INFORMACION DE CUENTAS");
  made.Window->SetTables(chart, chart);
  made.Window->SetSearchMode(100);
  made.Window->SetInitialSearchText(mask);
  made.Window->SetCodeMask(mask);
  made.Window->InitForm();
  made.Window->ReloadFromFirst();
  made.Form->ShowModal();
  // The key must be read before the form is destroyed, as Window refers to that same object. The
  // modal result is ignored; an empty key means nothing was chosen.
  const std::string code = made.Window->SelectedKey();
  made.Form.reset();
  if (code.empty() || !Check) return code;
  const TAccountLookUp found = LookUpAccount(code);
  if (!found.Found || !found.Movimiento) {
    ShowAccountingMessage(113);
    return {};
  }
  if (Description) *Description = found.Descripcion;
  return code;
}

bool ValidarCuenta(const std::string& Code, std::string& Description) {
  const TAccountLookUp found = LookUpAccount(Code);
  if (!found.Found) return false;
  if (!found.Movimiento) {
    ShowAccountingMessage(113);
    return false;
  }
  Description = found.Descripcion;
  return true;
}

}  // namespace tarvel::maintenance
