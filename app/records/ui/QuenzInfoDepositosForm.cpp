/*
 * Binds the inherited information window to the warehouses' data table and field configuration,
 * both taken from InventarioFiles, and builds its caption from the menu's title for warehouses
 * followed by the suffix the caller passes.
 */
#include "app/records/ui/QuenzInfoDepositosForm.h"

#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/data/InventarioFiles.h"

namespace tarvel::records {

TQuenzInfoDepositosForm::TQuenzInfoDepositosForm(QWidget* owner) : TQuenzInfoMasterForm(owner) {}

TTarvelTable* TQuenzInfoDepositosForm::ModuleTable() { return shell::InventarioFiles()->FDP_DEPOSITO; }
TTarvelTable* TQuenzInfoDepositosForm::ConfigTable() { return shell::InventarioFiles()->FDP_DEPCONFIG; }

std::string TQuenzInfoDepositosForm::CaptionText(const std::string& TitleSuffix) {
  return TQuenzInfoGroupForm::MenuTitle("Menu_Depositos", "&Depositos") + TitleSuffix;
}

}  // namespace tarvel::records

#include "moc_QuenzInfoDepositosForm.cpp"
