#include "app/records/ui/RecordWindows.h"

#include "app/records/ui/ImageLoadForm.h"
#include "app/records/ui/QuenzConfigInfoForm.h"
#include "app/records/ui/QuenzInfoAutorizadosForm.h"
#include "app/records/ui/QuenzInfoBancosForm.h"
#include "app/records/ui/QuenzInfoCategoriaForm.h"
#include "app/records/ui/QuenzInfoClientesForm.h"
#include "app/records/ui/QuenzInfoDepositosForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoOperacionesComprasForm.h"
#include "app/records/ui/QuenzInfoOperacionesVentasForm.h"
#include "app/records/ui/QuenzInfoProveedoresForm.h"
#include "app/records/ui/QuenzInfoVendedoresForm.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::records {

void RegisterRecordWindows() {
  shell::RegisterWindowOf<TQuenzInfoForm, shell::IInfoPicker>(shell::kInfoPickerClass);
  shell::RegisterWindowOf<TImageLoadForm, shell::IPictureEditor>(shell::kPictureEditorClass);
  shell::RegisterWindowOf<TQuenzInfoOperacionesVentasForm, shell::IDocumentPicker>(shell::kSalesInquiryClass);
  shell::RegisterWindowOf<TQuenzInfoClientesForm, shell::IInquiryWindow>(shell::kClientsWindowClass);
  shell::RegisterWindowOf<TQuenzInfoAutorizadosForm, shell::IInquiryWindow, shell::IAuthorisedPersonsWindow>(
      shell::kAuthorisedPersonsWindowClass);
  shell::RegisterWindowOf<TQuenzInfoVendedoresForm, shell::IInquiryWindow>(shell::kSellersWindowClass);
  shell::RegisterWindowOf<TQuenzInfoZonasForm, shell::IInquiryWindow>(shell::kZonesWindowClass);
  shell::RegisterWindowOf<TQuenzInfoTarjetasForm, shell::IInquiryWindow>(shell::kCardsWindowClass);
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
  RegisterWindowOf<TQuenzConfigInfoForm>(kItemsLayoutEditorClass);
}

void RegisterPurchaseWindows() {
  shell::RegisterWindowOf<TQuenzInfoOperacionesComprasForm, shell::IDocumentPicker>(shell::kPurchasesInquiryClass);
  shell::RegisterWindowOf<TQuenzInfoProveedoresForm, shell::IInquiryWindow>(shell::kSuppliersWindowClass);
  shell::RegisterWindowOf<TQuenzInfoBancosForm, shell::IInquiryWindow>(shell::kBanksWindowClass);
  shell::RegisterWindowOf<TQuenzInfoConceptosForm, shell::IInquiryWindow>(shell::kBankConceptsWindowClass);
}

}  // namespace tarvel::records
