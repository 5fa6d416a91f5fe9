// The purchase side's information windows in the window registry.

#include "app/shell/ui/PurchaseWindows.h"

#include "app/records/ui/QuenzInfoBancosForm.h"
#include "app/records/ui/QuenzInfoOperacionesComprasForm.h"
#include "app/records/ui/QuenzInfoProveedoresForm.h"
#include "app/records/ui/RecordWindows.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::records {

// Each call pairs a window class with the interface it is registered under and the key constant it
// is filed by: the operations inquiry goes in as a document picker, while suppliers, banks and
// bank concepts go in as inquiry windows.
void RegisterPurchaseWindows() {
  shell::RegisterWindowOf<TQuenzInfoOperacionesComprasForm, shell::IDocumentPicker>(shell::kPurchasesInquiryClass);
  shell::RegisterWindowOf<TQuenzInfoProveedoresForm, shell::IInquiryWindow>(shell::kSuppliersWindowClass);
  shell::RegisterWindowOf<TQuenzInfoBancosForm, shell::IInquiryWindow>(shell::kBanksWindowClass);
  shell::RegisterWindowOf<TQuenzInfoConceptosForm, shell::IInquiryWindow>(shell::kBankConceptsWindowClass);
}

}  // namespace tarvel::records
