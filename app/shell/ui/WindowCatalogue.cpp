/*
 * Holds the table that pairs the window classes opened by name with the interface their openers
 * cast to, and the list of windows still pending, which is empty now. Both lists are built on the
 * first call and kept until the program ends, so the references returned, and a pointer found by
 * FindPendingWindow, stay valid. A check can walk NamedWindows() and put each pair to
 * WindowFulfils, then look up in the pending list those that fail. Names are compared as plain
 * strings, so a row must spell its class exactly as it was registered, capitals included.
 */
#include "app/shell/ui/WindowCatalogue.h"

#include <typeinfo>

#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/ItemListWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/SerialWindows.h"
#include "app/shell/ui/WindowContracts.h"
#include "platform/ui/Form.h"

namespace tarvel::shell {

// The rows form a vector and not a map, because one class may stand in several of them:
// kCostsWindowClass is listed with ILineCostsWindow and again with IItemCostsWindow, as it is
// opened through either. Each row is a demand of its own, so such a class has to be registered
// with both interfaces.
const std::vector<TNamedWindow>& NamedWindows() {
  static const std::vector<TNamedWindow> windows = [] {
    // Marks the windows used as a plain form. WindowFulfils accepts this type for any registered
    // class, so these rows ask for the registration alone.
    const std::type_index form = typeid(ui::TForm);
    // To add a window, give its class name and the very interface the opener casts to. Types are
    // compared for equality, so a class registered with an interface derived from the one listed
    // here does not match. typeid needs the interface's full definition, so the header that
    // defines it has to be included above.
    return std::vector<TNamedWindow>{
        // the dispatcher
        {kCompanyFileClass, form},
        {kSystemParametersClass, typeid(IPreparedWindow)},
        {kInstitutionsClass, typeid(ITitledWindow)},
        {kClassificationsClass, form},
        {kRetentionTypesClass, form},
        {kLocationsClass, form},
        {kBackupClass, form},
        {kRestoreClass, form},
        {kUsersClass, form},
        {kPaymentMethodsClass, typeid(ILoadTagWindow)},
        {kReindexClass, typeid(IModeWindow)},
        {kBankHistoryClass, form},
        {kSerialHistoryClass, form},
        {kVoucherTemplatesClass, typeid(IAccountingWindow)},
        {kVoucherDetailsClass, form},
        {kThirdPartiesClass, typeid(IAccountingWindow)},
        {kVoidingClass, form},
        {kVoidedInquiryClass, typeid(IVoidedInquiry)},
        {kControlNumbersClass, typeid(IDateRangeWindow)},
        {kPriceExchangeClass, form},
        // the voucher template window's "A&uditoria" menu
        {"TQuenzConsolidaDocumentosForm", form},
        // the company file window
        {kInfoPickerClass, typeid(IInfoPicker)},
        {kPictureEditorClass, typeid(IPictureEditor)},
        {kDatabaseConfigClass, form},
        // the record editors and the information windows
        {kStatisticsWindowClass, typeid(IStatisticsWindow)},
        {kRecordPrintoutClass, typeid(IRecordPrintout)},
        {kPeriodChooserClass, typeid(IPeriodChooser)},
        {kSmsOutboxClass, typeid(ISmsOutbox)},
        {kBankReportsClass, typeid(IBankReportSelection)},
        {kAccountsWindowClass, typeid(IAccountsWindow)},
        // the items window and the operation-items window
        {kItemListClass, typeid(IItemListWindow)},
        {kOffersClass, typeid(IOffersWindow)},
        // the operation inquiries and the windows of a document line
        {kSalesInquiryClass, typeid(IDocumentPicker)},
        {kSerialsWindowClass, typeid(ILineSerialsWindow)},
        {kCostsWindowClass, typeid(ILineCostsWindow)},
        {kCostsWindowClass, typeid(IItemCostsWindow)},
        {kLotCostsWindowClass, typeid(ILotCostsWindow)},
        {kStockWindowClass, typeid(IStockWindow)},
        {kItemWorksheetClass, typeid(ILineWorksheetWindow)},
        // the items, categories and purchases windows
        {kMatrixWindowClass, typeid(IMatrixWindow)},
        {kUniqueCodesClass, typeid(IUniqueCodesWindow)},
        {kPurchaseWorksheetClass, typeid(IPurchaseWorksheetWindow)},
        // the client side's information windows and what they open
        {kClientsWindowClass, typeid(IInquiryWindow)},
        {kAuthorisedPersonsWindowClass, typeid(IAuthorisedPersonsWindow)},
        {kSellersWindowClass, typeid(IInquiryWindow)},
        {kZonesWindowClass, typeid(IInquiryWindow)},
        {kCardsWindowClass, typeid(IInquiryWindow)},
        {kClientReportsClass, typeid(IClientReportSelection)},
        {kSalesReportsClass, typeid(ISalesReportSelection)},
        {kPriceAgreementsClass, typeid(IPriceAgreements)},
        {kFixedChargesClass, typeid(IFixedCharges)},
        {kMovementHistoryClass, typeid(IMovementHistory)},
        {kCommissionTableClass, typeid(ICommissionTable)},
        {kCategoryCommissionsClass, typeid(ICategoryCommissions)},
        {kDiscountScaleClass, typeid(IDiscountScaleWindow)},
        // the categories and bank accounts windows
        {kProfitDiscountClass, typeid(IProfitDiscount)},
        {kBankBalancesClass, typeid(IBankBalances)},
        {kBankFormatsClass, typeid(IBankFormats)},
        // the item side's information windows
        {kItemsWindowClass, typeid(IKeptPicker)},
        {kItemsOfCategoryClass, typeid(IItemsOfCategoryWindow)},
        {kWarehousesWindowClass, typeid(IInquiryWindow)},
        {kCategoriesWindowClass, typeid(IKeptPicker)},
        {kItemsLayoutEditorClass, form},
        // the inventory side's lists (categories, items, warehouses)
        {kCategoryReportsClass, typeid(ICategoryReportSelection)},
        {kInventoryReportsClass, typeid(IInventoryReportSelection)},
        // the purchase side's information windows and what they open
        {kPurchasesInquiryClass, typeid(IDocumentPicker)},
        {kSuppliersWindowClass, typeid(IInquiryWindow)},
        {kBanksWindowClass, typeid(IInquiryWindow)},
        {kBankConceptsWindowClass, typeid(IInquiryWindow)},
        {kPurchaseReportsClass, typeid(IPurchaseReportSelection)},
    };
  }();
  return windows;
}

// While this list is empty, FindPendingWindow gives nullptr for every name, so each class in
// NamedWindows() has to be registered. A row holds bare char pointers, so its texts must live as
// long as the list; string literals do.
const std::vector<TPendingWindow>& PendingWindows() {
  static const std::vector<TPendingWindow> windows = {
  };
  return windows;
}

// Walks the list from the start and returns the first row with that name, so a second row for the
// same class would go unseen. The comparison is by content, not by pointer. The result points into
// the static list and must not be freed.
const TPendingWindow* FindPendingWindow(const std::string& ClassName) {
  for (const TPendingWindow& w : PendingWindows())
    if (ClassName == w.ClassName) return &w;
  return nullptr;
}

}  // namespace tarvel::shell
