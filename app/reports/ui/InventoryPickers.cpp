#include "app/reports/ui/InventoryPickers.h"

#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/RecordServices.h"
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

std::unique_ptr<TKeptInfoList> TKeptInfoList::Make(const char* ClassName, QWidget* Owner) {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, Owner);
  if (!made) return nullptr;
  std::unique_ptr<TKeptInfoList> list(new TKeptInfoList);
  list->FInquiry = made.Window;
  list->FKept = dynamic_cast<shell::IKeptPicker*>(made.Form.get());
  list->FInfo = dynamic_cast<records::TQuenzInfoForm*>(made.Form.get());
  if (list->FKept == nullptr || list->FInfo == nullptr) return nullptr;
  list->FForm = made.Form.release();
  try {
    list->FKept->SetHideDetails(true);
    list->FInquiry->OpenInquiry(false, "");
  } catch (...) {
    list->FInquiry = nullptr;
    return nullptr;
  }
  return list;
}

TKeptInfoList::~TKeptInfoList() {
  if (!FForm) return;
  try {
    if (FInquiry != nullptr) FInquiry->CloseInquiry();
  } catch (...) {
  }
  ui::TFormFree()(FForm.data());
}

std::string TKeptInfoList::FieldTitle(const std::string& FieldName, int Kind) const {
  return FForm ? FInquiry->FieldTitle(FieldName, Kind) : std::string();
}

std::string TKeptInfoList::Pick() {
  if (!FForm) return {};
  if (!FPrepared) {
    if (!FKept->PrepareKept("")) return {};
    FPrepared = true;
  }
  TTarvelTable* table = FInfo->Table;
  bool empty = table == nullptr || !table->Active();
  if (!empty) {
    table->First();
    empty = table->Eof();
  }
  if (empty) {
    FInfo->ShowStandardMessage(9);
    return {};
  }
  return FKept->ShowKept();
}

}  // namespace tarvel::reports
