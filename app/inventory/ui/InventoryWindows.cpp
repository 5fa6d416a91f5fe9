/*
 * Binds the inventory forms to the shell's class-name constants and to the interfaces through
 * which callers use them. RegisterInventoryWindows is the only function visible outside; it
 * registers the item, cost and stock windows itself and leaves two related groups to local
 * helpers. In each call the form type comes first, then the interfaces it is offered under, and
 * the class name is the argument. A form must therefore implement every interface listed with it.
 */
#include "app/inventory/ui/InventoryWindows.h"

#include "app/inventory/ui/QuenzBancosSaldosForm.h"
#include "app/inventory/ui/QuenzCargoAutomatico.h"
#include "app/inventory/ui/QuenzConvenioPrecios.h"
#include "app/inventory/ui/QuenzCodigoUnicoForm.h"
#include "app/inventory/ui/QuenzComisionCategoria.h"
#include "app/inventory/ui/QuenzComisionesVolumenForm.h"
#include "app/inventory/ui/QuenzCostosForm.h"
#include "app/inventory/ui/QuenzCostosLoteForm.h"
#include "app/inventory/ui/QuenzExistenciasForm.h"
#include "app/inventory/ui/QuenzOfertasPromocionesForm.h"
#include "app/inventory/ui/QuenzPlanillaImportacionForm.h"
#include "app/inventory/ui/QuenzPlanillaImportacionItemsForm.h"
#include "app/inventory/ui/QuenzSerialesForm.h"
#include "app/inventory/ui/SelectMatriz.h"
#include "app/inventory/ui/SustitutosForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::inventory {

namespace {
// The commission, range-table, profit-and-discount and bank balance and
// format windows (ClientWindows.h, CategoryBankWindows.h).
void RegisterCommissionWindows() {
  shell::RegisterWindowOf<TQuenzComisionesVolumenForm, shell::ICommissionTable>(shell::kCommissionTableClass);
  shell::RegisterWindowOf<TQuenzComisionCategoria, shell::ICategoryCommissions>(shell::kCategoryCommissionsClass);
  // The form's header does not carry its name; several forms here are declared in the header of a
  // related window.
  shell::RegisterWindowOf<TQuenzUtilidadDescuento, shell::IProfitDiscount>(shell::kProfitDiscountClass);
  shell::RegisterWindowOf<TQuenzBancosSaldosForm, shell::IBankBalances>(shell::kBankBalancesClass);
  shell::RegisterWindowOf<TQuenzBancosFormatosForm, shell::IBankFormats>(shell::kBankFormatsClass);
}

// The serial, matrix, unique-code and import-worksheet windows.
void RegisterSerialWindows() {
  // One form offered under two interfaces with a single class name, so both kinds of caller reach
  // the same window class.
  shell::RegisterWindowOf<TQuenzSerialesForm, shell::ISerialsWindow, shell::ILineSerialsWindow>(
      shell::kSerialsWindowClass);
  shell::RegisterWindowOf<TSelectMatriz, shell::IMatrixWindow>(shell::kMatrixWindowClass);
  shell::RegisterWindowOf<TQuenzCodigoUnicoForm, shell::IUniqueCodesWindow>(shell::kUniqueCodesClass);
  shell::RegisterWindowOf<TQuenzPlanillaImportacionForm, shell::IPurchaseWorksheetWindow>(
      shell::kPurchaseWorksheetClass);
  shell::RegisterWindowOf<TQuenzPlanillaImportacionItemsForm, shell::ILineWorksheetWindow>(
      shell::kItemWorksheetClass);
}
}  // namespace

// Fills the registry; a window has to be registered before anyone can open it by its class name.
void RegisterInventoryWindows() {
  shell::RegisterWindowOf<TSustitutosForm, shell::IItemListWindow>(shell::kItemListClass);
  shell::RegisterWindowOf<TQuenzOfertasPromocionesForm, shell::IOffersWindow>(shell::kOffersClass);
  shell::RegisterWindowOf<TQuenzConvenioPrecios, shell::IPriceAgreements>(shell::kPriceAgreementsClass);
  shell::RegisterWindowOf<TQuenzCargoAutomatico, shell::IFixedCharges>(shell::kFixedChargesClass);
  RegisterCommissionWindows();
  RegisterSerialWindows();
  // Serves document lines and items alike, hence the two interfaces.
  shell::RegisterWindowOf<TQuenzCostosForm, shell::ILineCostsWindow, shell::IItemCostsWindow>(shell::kCostsWindowClass);
  shell::RegisterWindowOf<TQuenzCostosLoteForm, shell::ILotCostsWindow>(shell::kLotCostsWindowClass);
  shell::RegisterWindowOf<TQuenzExistenciasForm, shell::IStockWindow>(shell::kStockWindowClass);
}

}  // namespace tarvel::inventory
