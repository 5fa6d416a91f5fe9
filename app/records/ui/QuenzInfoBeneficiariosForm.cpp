/*
 * Browses the beneficiaries on a table object owned by the window, with the bank module's table as
 * its master. A shown run opens whatever bank groups are closed, loads the layout and runs
 * modally, while a local guard ends the inquiry on every way out. A run that is not shown stops
 * once the layout is loaded and leaves the ending to its caller. The detail buttons hand fields of
 * the chosen row to the report and accounts windows.
 */
#include "app/records/ui/QuenzInfoBeneficiariosForm.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "app/records/core/LayoutReader.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

TQuenzInfoBeneficiariosForm::TQuenzInfoBeneficiariosForm(QWidget* owner) : TQuenzInfoForm(owner) {}

// Covers the run with Show false, which loads a layout without reaching EndInquiry.
TQuenzInfoBeneficiariosForm::~TQuenzInfoBeneficiariosForm() { UnloadInfoLayout(); }

QPointer<TQuenzInfoBeneficiariosForm>& TQuenzInfoBeneficiariosForm::Instance() {
  static QPointer<TQuenzInfoBeneficiariosForm> instance;
  return instance;
}

void TQuenzInfoBeneficiariosForm::FormCreate() {
  TQuenzInfoForm::FormCreate();
  StatisticsType = "7";
  StatisticsCodeField = "FBB_CODIGO";
}

std::string TQuenzInfoBeneficiariosForm::StatisticsColumnTitle(int Column) {
  switch (Column) {
    case 0: return "No. Operaciones ";
    case 1: return "Total Débitos $";
    case 2: return "Total Créditos $ ";
    case 3: return "Saldo Mes $";
    default: return "Estadistica";
  }
}

void TQuenzInfoBeneficiariosForm::RunInquiry(QObject* Given, bool Show, const std::string& TitleSuffix,
                                             const std::string&) {
  // When Given is null or of another class the cast yields null, and the instance stays as it was.
  if (auto* form = qobject_cast<TQuenzInfoBeneficiariosForm*>(Given)) Instance() = form;
  UnloadInfoLayout();
  SavedIndexNumber = CurrentIndexNumber();
  shell::TBancosFiles* bancos = shell::BancosFiles();
  // Both flags are read before their group is opened; EndInquiry closes only what they mark.
  BancosOpenedHere = !bancos->FBB_BENEFICIA->Active();
  if (BancosOpenedHere) bancos->BancosOpenFiles();
  BancosConfigOpenedHere = !bancos->FBB_BENEFICIACONFIG->Active();
  if (BancosConfigOpenedHere) bancos->BancosConfigOpenFiles();
  // This return comes before the guard exists. Groups opened above stay open and the index number
  // stays unrestored until EndInquiry is called.
  if (!Show) {
    LoadLayout();
    return;
  }
  // From here on every exit, by return or by exception, clears the filter and then ends the
  // inquiry. Errors from the table are swallowed, since an exception leaving a destructor would
  // terminate the program.
  struct TAtEnd {
    TQuenzInfoBeneficiariosForm* Form;
    ~TAtEnd() {
      try {
        if (Form->Table && Form->Table->Active()) {
          Form->Table->SetFiltered(false);
          Form->Table->Refresh();
        }
      } catch (...) {
      }
      Form->EndInquiry();
    }
  } atEnd{this};
  MasterTable = bancos->FBB_BENEFICIA;
  // A table of its own keeps the browsing position and filter away from FBB_BENEFICIA. OwnTable
  // holds the object; Table only points to it.
  OwnTable = std::make_unique<TTarvelTable>(nullptr);
  OwnTable->SetName("Table");
  shell::OpenDataTable(OwnTable.get(), "Sbeneficiario");
  Table = OwnTable.get();
  // This text is used when the menu module or the menu item is missing.
  std::string caption = "B&eneficiarios";
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Menu_Beneficiarios")) caption = item->Caption();
  WindowTitle = shell::MenuCaptionToTitle(caption, false, U'&') + TitleSuffix;
  // With no beneficiaries the user gets a message instead of an empty list, and the guard still
  // closes everything.
  if (Table->RecordCount() == 0) {
    ShowStandardMessage(9);
    return;
  }
  LoadLayout();
  if (InitForm(this)) {
    RefreshList();
    ShowModal();
  }
}

void TQuenzInfoBeneficiariosForm::LoadLayout() {
  // The layout's widget argument is the registered instance if there is one, otherwise this
  // window.
  LoadInfoLayout(11, shell::BancosFiles()->FBB_BENEFICIACONFIG, "",
                 Instance() ? static_cast<QWidget*>(Instance().data()) : this);
}

void TQuenzInfoBeneficiariosForm::ItemsButtonClick(QObject* Sender) {
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  switch (ui::TagOf(Sender)) {
    case 9: {
      auto reports = shell::MakeWindowAs<shell::IBankReportSelection>(shell::kBankReportsClass, this);
      if (!reports) return;
      reports.Window->CreateReporte(1);
      reports.Window->SetPresetCode(Table->FieldByName("FBB_CODIGO")->AsString());
      // The report kind is 1, as for the bank accounts; this extra call is what sets the
      // beneficiary case apart.
      reports.Window->SetBeneficiaryMode(1);
      reports.Form->ShowModal();
      break;
    }
    case 10:
      ShowStatistics({.LastColumn = 3, .Mode = 0});
      break;
    case 11: {
      auto accounts = shell::MakeWindowAs<shell::IAccountsWindow>(shell::kAccountsWindowClass, this);
      if (!accounts) return;
      accounts.Window->SetModeFlags(1, 1);
      accounts.Window->SetBancosCuenta(Table->FieldByName("FBB_CUENTA")->AsString());
      accounts.Window->SetBancosConceptos(Table->FieldByName("FBB_CONCEPTO")->AsString());
      accounts.Form->ShowModal();
      break;
    }
    default:
      break;
  }
}

void TQuenzInfoBeneficiariosForm::EndInquiry() {
  // The table is closed but not destroyed, so Table does not dangle after the inquiry.
  if (OwnTable) OwnTable->Close();
  // The registered instance may be a different window of this class; its browse table is closed as
  // well.
  if (Instance() && Instance() != this && Instance()->OwnTable) Instance()->OwnTable->Close();
  CurrentIndexNumber() = SavedIndexNumber;
  UnloadInfoLayout();
  shell::TBancosFiles* bancos = shell::BancosFiles();
  if (BancosOpenedHere) bancos->BancosCloseFiles();
  if (BancosConfigOpenedHere) bancos->BancosConfigCloseFiles();
  // With the flags cleared, a repeated call leaves the bank groups alone.
  BancosOpenedHere = BancosConfigOpenedHere = false;
}

}  // namespace tarvel::records

#include "moc_QuenzInfoBeneficiariosForm.cpp"
