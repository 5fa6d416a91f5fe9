#include "app/reports/ui/InventoryPickers.h"

#include <filesystem>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"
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

bool MenuItemVisible(const char* Name) {
  if (!shell::MenuDataModule()) return true;
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name);
  return item == nullptr || item->Visible();
}

std::string AccountingDataFile(const std::string& Name) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  return f.DirectorioContable + f.EmpresaContable + "DATA\\" + Name + ".DAT";
}

bool AccountingInstalled() {
  std::error_code error;
  return std::filesystem::exists(os::NativePathFromUtf8(AccountingDataFile("k7CCuentas")), error);
}

bool PickUser(QWidget* Owner, TPickedUser& User) {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (!files) return false;
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(Owner));
  list->WindowTitle = "INFORMACION DE USUARIOS";
  list->setWindowTitle(QString::fromStdString(list->WindowTitle));
  list->Table = files->F_USUARIOS;
  list->MasterTable = files->F_USUARIOS;
  if (!list->InitForm(list.get())) return false;
  list->ReloadFromFirst(true);
  list->ShowModal();
  const std::string key = list->SelectedKey();
  TTarvelTable* users = files->F_USUARIOS;
  if (key.empty() || !users->FindKey({data::TVariant::FromString(key)})) return false;
  User.Nombre = users->FieldByName("Nombre")->AsString();
  User.Descripcion = users->FieldByName("Descripcion")->AsString();
  User.Code = users->FieldByName("Code")->AsString();
  return true;
}

bool PickCostCentre(shell::TEForm* Owner, std::string& Code, std::string& Descripcion) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  TTarvelTable centres(nullptr);
  centres.SetDatabaseName(f.DirectorioContable + f.EmpresaContable + "DATA\\");
  centres.SetTableName("k7CCostos.DAT");
  centres.Open();
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(Owner));
  list->WindowTitle = "INFORMACION DE CENTROS DE COSTO";
  list->setWindowTitle(QString::fromStdString(list->WindowTitle));
  list->Table = &centres;
  list->MasterTable = &centres;
  list->MinColumnWidth = 200;
  centres.First();
  if (centres.Eof()) {
    Owner->ShowStandardMessage(9);
    return false;
  }
  if (!list->InitForm(list.get())) return false;
  list->ReloadFromFirst(true);
  list->ShowModal();
  const std::string key = list->SelectedKey();
  if (key.empty() || !centres.FindKey({data::TVariant::FromString(key)})) return false;
  Code = key.substr(0, 255);
  Descripcion = centres.FieldByName("DESCRIPCION")->AsString();
  return true;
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
