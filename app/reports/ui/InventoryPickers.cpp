#include "app/reports/ui/InventoryPickers.h"

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::reports {

std::string MenuTitleOf(const char* ItemName, const std::string& Fallback) {
  return records::TQuenzInfoGroupForm::MenuTitle(ItemName, Fallback);
}

std::string CaptionTitle(const QString& Caption) { return shell::MenuCaptionToTitle(Caption.toStdString(), false, U'&'); }

bool TableHasRecords(const std::string& Base, bool History) {
  try {
    TTarvelTable t(nullptr);
    if (History)
      shell::OpenHistoryTable(&t, Base, true);
    else
      shell::OpenDataTable(&t, Base);
    t.First();
    const bool any = !t.Eof();
    t.Close();
    return any;
  } catch (...) {
    return false;
  }
}

TInventoryListPicker::TInventoryListPicker(QWidget* owner, TInventoryList List)
    : records::TQuenzInfoGroupForm(owner), FList(List) {}

TTarvelTable* TInventoryListPicker::ModuleTable() {
  shell::TInventarioFiles* files = shell::InventarioFiles();
  switch (FList) {
    case TInventoryList::Categories: return files->FD_CATEGORIAS;
    case TInventoryList::Items: return files->FI_INVENTARIOS;
    case TInventoryList::Warehouses: return files->FDP_DEPOSITO;
  }
  return nullptr;
}

std::string TInventoryListPicker::ModuleFile() {
  switch (FList) {
    case TInventoryList::Categories: return "Scategoria";
    case TInventoryList::Items: return "Sinventario";
    case TInventoryList::Warehouses: return "Sdepositos";
  }
  return {};
}

TTarvelTable* TInventoryListPicker::ConfigTable() {
  shell::TInventarioFiles* files = shell::InventarioFiles();
  switch (FList) {
    case TInventoryList::Categories: return files->FD_CATEGCONFIG;
    case TInventoryList::Items: return files->FI_INVENTCONFIG;
    case TInventoryList::Warehouses: return files->FDP_DEPCONFIG;
  }
  return nullptr;
}

int TInventoryListPicker::LayoutNumber() { return static_cast<int>(FList); }

std::string TInventoryListPicker::CaptionText(const std::string& TitleSuffix) {
  switch (FList) {
    case TInventoryList::Categories: return MenuTitle("Menu_Categorias", "De&partamentos") + TitleSuffix;
    case TInventoryList::Items: return MenuTitle("Menu_Inventario", "&Inventario") + TitleSuffix;
    case TInventoryList::Warehouses: return MenuTitle("Menu_Depositos", "&Depositos") + TitleSuffix;
  }
  return TitleSuffix;
}

void TInventoryListPicker::RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix,
                                      const std::string& Extra) {
  shell::TInventarioFiles* files = shell::InventarioFiles();
  FInventoryOpenedHere = FInventoryOpenedHere || !files->FI_INVENTARIOS->Active();
  if (!files->FI_INVENTARIOS->Active()) files->InventarioOpenFiles();
  FConfigOpenedHere = FConfigOpenedHere || !ConfigTable()->Active();
  if (!ConfigTable()->Active()) files->InventarioConfigOpenFiles();
  records::TQuenzInfoGroupForm::RunInquiry(Instance, Show, TitleSuffix, Extra);
}

void TInventoryListPicker::EndInquiry() {
  records::TQuenzInfoGroupForm::EndInquiry();
  shell::TInventarioFiles* files = shell::InventarioFiles();
  if (FConfigOpenedHere) files->InventarioConfigCloseFiles();
  if (FInventoryOpenedHere) files->InventarioCloseFiles();
  FConfigOpenedHere = FInventoryOpenedHere = false;
}

bool TInventoryListPicker::ListEmpty() {
  TTarvelTable* table = ModuleTable();
  if (!table || !table->Active()) return true;
  table->First();
  return table->Eof();
}

}  // namespace tarvel::reports
