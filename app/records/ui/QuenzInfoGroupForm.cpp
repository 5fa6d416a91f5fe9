#include "app/records/ui/QuenzInfoGroupForm.h"

#include <QAction>
#include <QMenu>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

TQuenzInfoGroupForm::TQuenzInfoGroupForm(QWidget* owner) : TQuenzInquiryForm(owner) {}

TQuenzInfoGroupForm::~TQuenzInfoGroupForm() { UnloadInfoLayout(); }

std::string TQuenzInfoGroupForm::MenuTitle(const char* ItemName, const std::string& Fallback, bool Upper) {
  std::string caption = Fallback;
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(ItemName)) caption = item->Caption();
  return shell::MenuCaptionToTitle(caption, Upper, U'&');
}

void TQuenzInfoGroupForm::RunInquiry(QObject*, bool Show, const std::string& TitleSuffix, const std::string&) {
  UnloadInfoLayout();
  SavedIndexNumber = CurrentIndexNumber();
  OpenTableGroups();
  if (!Show) {
    LoadLayout();
    return;
  }
  struct TAtEnd {
    TQuenzInfoGroupForm* Form;
    ~TAtEnd() {
      try {
        if (Form->OwnTable && Form->OwnTable->Active()) {
          Form->OwnTable->SetFiltered(false);
          Form->OwnTable->Refresh();
        }
      } catch (...) {
      }
      Form->EndInquiry();
    }
  } atEnd{this};
  MasterTable = ModuleTable();
  OwnTable = std::make_unique<TTarvelTable>(nullptr);
  OwnTable->SetName("Table");
  shell::OpenDataTable(OwnTable.get(), ModuleFile());
  Table = OwnTable.get();
  WindowTitle = CaptionText(TitleSuffix);
  if (AppliesFilter()) {
    OwnTable->SetFilterText(FFilterText);
    OwnTable->SetFiltered(!FFilterText.empty());
  }
  PrepareListedTable();
  OwnTable->First();
  if (OwnTable->Eof()) {
    ShowStandardMessage(9);
    return;
  }
  LoadLayout();
  if (InitForm(this)) ShowList();
}

void TQuenzInfoGroupForm::OpenTableGroups() {
  shell::TClientesFiles* clientes = shell::ClientesFiles();
  ClientesOpenedHere = !ModuleTable()->Active();
  if (ClientesOpenedHere) clientes->ClientesOpenFiles(false);
  ConfigOpenedHere = !ConfigTable()->Active();
  if (ConfigOpenedHere) clientes->ClientesConfigOpenFiles();
  if (UsesInventory()) {
    shell::TInventarioFiles* inventario = shell::InventarioFiles();
    InventarioOpenedHere = !inventario->FI_INVENTARIOS->Active();
    if (InventarioOpenedHere) inventario->InventarioOpenFiles();
  }
}

void TQuenzInfoGroupForm::CloseTableGroups() {
  shell::TClientesFiles* clientes = shell::ClientesFiles();
  if (ClientesOpenedHere) clientes->ClientesCloseFiles();
  if (ConfigOpenedHere) clientes->ClientesConfigCloseFiles();
  if (InventarioOpenedHere) shell::InventarioFiles()->InventarioCloseFiles();
}

void TQuenzInfoGroupForm::ShowList() {
  RefreshList();
  ShowModal();
}

void TQuenzInfoGroupForm::LoadLayout() {
  LoadInfoLayout(LayoutNumber(), ConfigTable(), "", this);
  LayoutLoaded();
}

QAction* TQuenzInfoGroupForm::MenuItem(int Tag) const {
  for (QAction* a : ToolMenu->actions())
    if (ui::TagOf(a) == Tag) return a;
  return nullptr;
}

std::string TQuenzInfoGroupForm::Field(const char* Name) const { return Table->FieldByName(Name)->AsString(); }

void TQuenzInfoGroupForm::EndInquiry() {
  if (OwnTable) OwnTable->Close();
  CurrentIndexNumber() = SavedIndexNumber;
  UnloadInfoLayout();
  CloseTableGroups();
  ClientesOpenedHere = ConfigOpenedHere = InventarioOpenedHere = false;
}

void TQuenzInfoGroupForm::ShowStatementReport(int Entity, const std::string& Code) {
  ShowMade<shell::IClientReportSelection>(shell::kClientReportsClass, [&](auto& w, ui::TForm&) {
    w.CreateReporte(1, Entity);
    w.SetPresetCode(Code);
    w.SetOpenedFromList(true);
    return true;
  });
}

void TQuenzInfoGroupForm::ShowDiscountScale(int HelpContext, const char* Field) {
  ShowMade<shell::IDiscountScaleWindow>(shell::kDiscountScaleClass, [&](auto& w, ui::TForm& f) {
    f.SetHelpContext(HelpContext);
    w.SetReadOnly(true);
    w.CargarEscala(Table, Field);
    return true;
  });
}

}  // namespace tarvel::records

#include "moc_QuenzInfoGroupForm.cpp"
