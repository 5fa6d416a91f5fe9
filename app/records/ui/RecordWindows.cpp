/*
 * Fills the shell's window registry with the record windows, so that other code can create them by
 * class name and reach them through shell interfaces. One entry point registers a first group
 * itself and then runs the item and purchase groups. Windows with a form class of their own are
 * registered by type, while the list windows share one form class and differ by the row found
 * under their class name.
 */
#include "app/records/ui/RecordWindows.h"

#include "app/records/ui/ImageLoadForm.h"
#include "app/records/ui/QuenzConfigInfoForm.h"
#include "app/records/ui/QuenzInfoCategoriaForm.h"
#include "app/records/ui/QuenzInfoDepositosForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoOperacionesComprasForm.h"
#include "app/records/ui/QuenzInfoOperacionesVentasForm.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::records {

namespace {

// Registers the list window of the row ClassName: the one window class
// made with that row.
template <class... Contracts>
void RegisterListWindow(const char* ClassName) {
  // The registry receives bare type ids, so this check is what ties them to the form: an interface
  // the form doesn't derive from stops the build.
  static_assert((std::is_base_of_v<Contracts, TQuenzInfoGroupForm> && ...), "the window lacks an interface it registers");
  const TListWindowRow& row = ListWindowRow(ClassName);
  // The creator runs later and captures the row by reference, not as a copy, so the row must
  // outlive the registration.
  shell::RegisterWindow(ClassName, [&row](QWidget* owner) -> ui::TForm* {
    return ui::TForm::Create<TQuenzInfoGroupForm>(owner, row);
  });
  shell::RegisterWindowContracts(ClassName, {std::type_index(typeid(Contracts))...});
}

}  // namespace

void RegisterRecordWindows() {
  shell::RegisterWindowOf<TQuenzInfoForm, shell::IInfoPicker>(shell::kInfoPickerClass);
  shell::RegisterWindowOf<TImageLoadForm, shell::IPictureEditor>(shell::kPictureEditorClass);
  shell::RegisterWindowOf<TQuenzInfoOperacionesVentasForm, shell::IDocumentPicker>(shell::kSalesInquiryClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kClientsWindowClass);
  // Both interfaces sit on the shared form class, so the other list windows derive from them too;
  // what differs per name is the set registered here.
  RegisterListWindow<shell::IInquiryWindow, shell::IAuthorisedPersonsWindow>(shell::kAuthorisedPersonsWindowClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kSellersWindowClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kZonesWindowClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kCardsWindowClass);
  RegisterItemWindows();
  RegisterPurchaseWindows();
}

void RegisterItemWindows() {
  using namespace shell;
  RegisterWindowOf<TQuenzInfoInventarioForm, IInquiryWindow, IKeptPicker, IItemsWindow>(kItemsWindowClass);
  RegisterWindowOf<TQuenzInfoInventarioCategoriasForm, IInquiryWindow, IKeptPicker, IItemsOfCategoryWindow>(
      kItemsOfCategoryClass);
  RegisterWindowOf<TQuenzInfoDepositosForm, IInquiryWindow, IKeptPicker>(kWarehousesWindowClass);
  RegisterWindowOf<TQuenzInfoCategoriaForm, IInquiryWindow, IKeptPicker>(kCategoriesWindowClass);
  // No interface is listed, so this name is registered with its form alone.
  RegisterWindowOf<TQuenzConfigInfoForm>(kItemsLayoutEditorClass);
}

void RegisterPurchaseWindows() {
  shell::RegisterWindowOf<TQuenzInfoOperacionesComprasForm, shell::IDocumentPicker>(shell::kPurchasesInquiryClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kSuppliersWindowClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kBanksWindowClass);
  RegisterListWindow<shell::IInquiryWindow>(shell::kBankConceptsWindowClass);
}

}  // namespace tarvel::records
