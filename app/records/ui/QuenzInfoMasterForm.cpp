/*
 * Runs an information window over one data table: opens the table groups it needs, binds a private
 * table, loads the layout, shows the list and puts everything back. RunInquiry drives the
 * sequence, while derived windows supply the tables, file, layout number and caption through
 * virtual methods. PrepareKept and ShowKept split the work for a window that is kept: the first
 * binds and initialises, the second clears the chosen key, refreshes and shows. A RunInquiry call
 * that only loads the layout must be followed by EndInquiry.
 */
#include "app/records/ui/QuenzInfoMasterForm.h"

#include <QAction>
#include <QMenu>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

TQuenzInfoMasterForm::TQuenzInfoMasterForm(QWidget* owner) : TQuenzInquiryForm(owner) {}

TQuenzInfoMasterForm::~TQuenzInfoMasterForm() { UnloadInfoLayout(); }

void TQuenzInfoMasterForm::RunInquiry(QObject*, bool Show, const std::string& TitleSuffix, const std::string&) {
  UnloadInfoLayout();
  FSavedIndex = CurrentIndexNumber();
  if (UsesBanks()) {
    // Each flag is taken before its group is opened, so a group that was already open is left open
    // by EndInquiry.
    BancosOpenedHere = !shell::BancosFiles()->FM_MONEDAS->Active();
    if (BancosOpenedHere) shell::BancosFiles()->BancosOpenFiles();
  }
  shell::TInventarioFiles* inventario = shell::InventarioFiles();
  InventarioOpenedHere = !ModuleTable()->Active();
  if (InventarioOpenedHere) inventario->InventarioOpenFiles();
  ConfigOpenedHere = !ConfigTable()->Active();
  if (ConfigOpenedHere) inventario->InventarioConfigOpenFiles();
  if (!Show) {
    LoadLayout();
    return;
  }
  // Declared after the layout-only return, so that path leaves the groups open for its caller.
  // From here the destructor runs on the empty-table return, at the normal end and when an
  // exception unwinds. Errors while unfiltering are swallowed so that EndInquiry still runs.
  struct TAtEnd {
    TQuenzInfoMasterForm* Form;
    ~TAtEnd() {
      try {
        if (Form->Table != nullptr && Form->Table->Active()) {
          Form->Table->SetFiltered(false);
          Form->Table->Refresh();
        }
      } catch (...) {
      }
      Form->EndInquiry();
    }
  } atEnd{this};
  BindTables(TitleSuffix);
  Table->First();
  if (Table->Eof()) {
    ShowStandardMessage(9);
    return;
  }
  LoadLayout();
  if (InitForm(this)) ShowList();
}

void TQuenzInfoMasterForm::BindTables(const std::string& TitleSuffix) {
  BindListedTable();
  WindowTitle = CaptionText(TitleSuffix);
  Table->SetFilterText(FFilterText);
  // The filter is switched on only for a non-empty text; with an empty one the whole table is
  // listed.
  Table->SetFiltered(!FFilterText.empty());
}

void TQuenzInfoMasterForm::BindListedTable() {
  MasterTable = ModuleTable();
  OwnTable = std::make_unique<TTarvelTable>(nullptr);
  OwnTable->SetName("Table");
  shell::OpenDataTable(OwnTable.get(), ModuleFile(), ModuleFileSuffixed());
  Table = OwnTable.get();
}

bool TQuenzInfoMasterForm::PrepareKept(const std::string& TitleSuffix) {
  BindTables(TitleSuffix);
  return InitForm(this);
}

std::string TQuenzInfoMasterForm::ShowKept() {
  FSelectedKey.clear();
  RefreshList();
  ShowModal();
  return FSelectedKey;
}

void TQuenzInfoMasterForm::ShowList() {
  RefreshList();
  ShowModal();
}

void TQuenzInfoMasterForm::LoadLayout() {
  LoadInfoLayout(LayoutNumber(), ConfigTable(), LayoutSuffixed() ? shell::FolderSettings().SufijoTabla : "", this);
  LayoutLoaded();
}

QAction* TQuenzInfoMasterForm::MenuItem(int Tag) const {
  for (QAction* a : ToolMenu->actions())
    if (ui::TagOf(a) == Tag) return a;
  return nullptr;
}

std::string TQuenzInfoMasterForm::Field(const char* Name) const { return Table->FieldByName(Name)->AsString(); }

void TQuenzInfoMasterForm::EndInquiry() {
  if (OwnTable) OwnTable->Close();
  CurrentIndexNumber() = FSavedIndex;
  UnloadInfoLayout();
  shell::TInventarioFiles* inventario = shell::InventarioFiles();
  if (ConfigOpenedHere) inventario->InventarioConfigCloseFiles();
  if (InventarioOpenedHere) inventario->InventarioCloseFiles();
  if (BancosOpenedHere) shell::BancosFiles()->BancosCloseFiles();
  // Cleared so that a second call does not close groups that someone else has opened since.
  BancosOpenedHere = InventarioOpenedHere = ConfigOpenedHere = false;
}

}  // namespace tarvel::records

#include "moc_QuenzInfoMasterForm.cpp"
