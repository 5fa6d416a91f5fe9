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

TQuenzInfoBeneficiariosForm::~TQuenzInfoBeneficiariosForm() {
  LayoutControls = nullptr;
  LayoutModule.reset();
}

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
  if (auto* form = qobject_cast<TQuenzInfoBeneficiariosForm*>(Given)) Instance() = form;
  LayoutControls = nullptr;
  LayoutModule.reset();
  SavedIndexNumber = CurrentIndexNumber();
  shell::TBancosFiles* bancos = shell::BancosFiles();
  BancosOpenedHere = !bancos->FBB_BENEFICIA->Active();
  if (BancosOpenedHere) bancos->BancosOpenFiles();
  BancosConfigOpenedHere = !bancos->FBB_BENEFICIACONFIG->Active();
  if (BancosConfigOpenedHere) bancos->BancosConfigOpenFiles();
  if (!Show) {
    LoadLayout();
    return;
  }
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
  OwnTable = std::make_unique<TTarvelTable>(nullptr);
  OwnTable->SetName("Table");
  shell::OpenDataTable(OwnTable.get(), "Sbeneficiario");
  Table = OwnTable.get();
  std::string caption = "B&eneficiarios";
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Menu_Beneficiarios")) caption = item->Caption();
  WindowTitle = shell::MenuCaptionToTitle(caption, false, U'&') + TitleSuffix;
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
  try {
    LayoutModule = std::make_unique<TLoadModule>();
    LayoutModule->Reset();
    LayoutModule->ConfigTable = shell::BancosFiles()->FBB_BENEFICIACONFIG;
    LayoutModule->Window = Instance() ? static_cast<QWidget*>(Instance().data()) : this;
    const shell::TFolderSettings& f = shell::FolderSettings();
    std::int32_t user = 0;
    try {
      user = std::stoi(shell::SessionUser().UserCode);
    } catch (...) {
    }
    LayoutModule->FileName = ChooseLayoutFile(f.DirectorioBase + f.DirectorioFormas, 11, user, "");
    LayoutModule->Load();
    if (QToolBar* palette = LayoutModule->Palette()) {
      for (QToolButton* button : palette->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (!button->isEnabled()) continue;
        QAction* item = ToolMenu->addAction(button->text());
        ui::SetTag(item, ui::TagOf(button));
      }
    }
    if (LayoutModule->Loaded()) LayoutControls = &LayoutModule->Controls();
  } catch (...) {
    LayoutControls = nullptr;
    ShowStandardMessage(34);
  }
}

void TQuenzInfoBeneficiariosForm::ItemsButtonClick(QObject* Sender) {
  if (Table == nullptr) return;
  SelectedIndexName = Table->IndexName();
  const int row = ListItems->currentRow();
  const std::string key = row >= 0 && row < static_cast<int>(RowKeys.size()) ? RowKeys[row] : std::string();
  struct TRestore {
    TTarvelTable* Table;
    std::string Index;
    ~TRestore() {
      try {
        Table->SetIndexName(Index);
      } catch (...) {
      }
    }
  } restore{Table, SelectedIndexName};
  Table->SetIndexName("");
  if (key.empty() || !Table->FindKey({data::TVariant(key)})) return;
  switch (ui::TagOf(Sender)) {
    case 9: {
      auto reports = shell::MakeWindowAs<shell::IBankReportSelection>(shell::kBankReportsClass, this);
      if (!reports) return;
      reports.Window->CreateReporte(1);
      reports.Window->SetPresetCode(Table->FieldByName("FBB_CODIGO")->AsString());
      reports.Window->SetBeneficiaryMode(1);
      reports.Form->ShowModal();
      break;
    }
    case 10:
      ShowStatistics(3, 0);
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
  if (OwnTable) OwnTable->Close();
  if (Instance() && Instance() != this && Instance()->OwnTable) Instance()->OwnTable->Close();
  CurrentIndexNumber() = SavedIndexNumber;
  LayoutControls = nullptr;
  if (LayoutModule) LayoutModule->Unload();
  LayoutModule.reset();
  shell::TBancosFiles* bancos = shell::BancosFiles();
  if (BancosOpenedHere) bancos->BancosCloseFiles();
  if (BancosConfigOpenedHere) bancos->BancosConfigCloseFiles();
  BancosOpenedHere = BancosConfigOpenedHere = false;
}

}  // namespace tarvel::records
