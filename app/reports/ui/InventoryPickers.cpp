/*
 * Tells inventory windows whether a table has records, reads the layouts of list windows, and lets
 * the user pick from a list window that is kept between picks. Within a TSetupReads scope the
 * first two answers are remembered and read once; without one each call reads again. A
 * TKeptInfoList reads its layout when made, but creates, opens and prepares its window only at the
 * first Pick.
 */
#include "app/reports/ui/InventoryPickers.h"

#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/reports/ui/SetupReads.h"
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

namespace {

// One look at the table (the question asked without a set-up scope).
bool ReadHasRecords(const std::string& Base, bool History) {
  // Any failure to open or read counts as no records, so callers cannot tell a missing table from
  // an empty one.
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

}  // namespace

bool TableHasRecords(const std::string& Base, bool History) {
  TSetupReads* reads = TSetupReads::Current();
  // The scope returns a pointer so that a remembered false differs from nothing remembered.
  if (reads)
    if (const bool* kept = reads->HasRecords(Base, History)) return *kept;
  const bool any = ReadHasRecords(Base, History);
  if (reads) reads->KeepHasRecords(Base, History, any);
  return any;
}

std::optional<records::TListLayout> ReadListLayout(const char* ClassName, QWidget* Owner) {
  if (!shell::IsWindowRegistered(ClassName)) {
    shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, Owner);  // shows the registry's message
    return std::nullopt;
  }
  TSetupReads* reads = TSetupReads::Current();
  if (reads)
    if (const records::TListLayout* kept = reads->Layout(ClassName)) return *kept;
  records::TListLayout layout = records::TListLayout::Read(ClassName);
  if (reads) reads->KeepLayout(ClassName, layout);
  return layout;
}

std::unique_ptr<TKeptInfoList> TKeptInfoList::Make(const char* ClassName, QWidget* Owner) {
  std::optional<records::TListLayout> layout = ReadListLayout(ClassName, Owner);
  if (!layout) return nullptr;
  std::unique_ptr<TKeptInfoList> list(new TKeptInfoList);
  list->FClassName = ClassName;
  list->FOwner = Owner;
  list->FLayout = std::move(*layout);
  return list;
}

bool TKeptInfoList::MakeWindow() {
  // The window is tried only once. After a failure each later Pick gives up here and returns an
  // empty code.
  if (FMade) return FForm != nullptr && FInquiry != nullptr;
  FMade = true;
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(FClassName, FOwner);
  if (!made) return false;
  FKept = dynamic_cast<shell::IKeptPicker*>(made.Form.get());
  FInfo = dynamic_cast<records::TQuenzInfoForm*>(made.Form.get());
  if (FKept == nullptr || FInfo == nullptr) return false;
  // Handed over before OpenInquiry, so the destructor frees the form even if opening throws.
  // FInquiry is then still null and no close is attempted.
  FForm = made.Form.release();
  try {
    FKept->SetHideDetails(true);
    made.Window->OpenInquiry(false, "");
    FInquiry = made.Window;
  } catch (...) {
    return false;
  }
  return true;
}

TKeptInfoList::~TKeptInfoList() {
  if (!FForm) return;
  // An exception leaving a destructor would end the program, and the form must still be freed.
  try {
    if (FInquiry != nullptr) FInquiry->CloseInquiry();
  } catch (...) {
  }
  ui::TFormFree()(FForm.data());
}

std::string TKeptInfoList::Pick() {
  if (!MakeWindow() || !FForm) return {};
  if (!FPrepared) {
    if (!FKept->PrepareKept("")) return {};
    FPrepared = true;
  }
  TTarvelTable* table = FInfo->Table;
  // Checked on every pick, since the table may have been emptied since the last one.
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
