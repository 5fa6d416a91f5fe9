#include "app/inventory/ui/InventoryWindows.h"

#include "app/inventory/ui/QuenzCostosForm.h"
#include "app/inventory/ui/QuenzCostosLoteForm.h"
#include "app/inventory/ui/QuenzExistenciasForm.h"
#include "app/inventory/ui/QuenzOfertasPromocionesForm.h"
#include "app/inventory/ui/SustitutosForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::inventory {

void RegisterInventoryWindows() {
  shell::RegisterWindowOf<TSustitutosForm, shell::IItemListWindow>(shell::kItemListClass);
  shell::RegisterWindowOf<TQuenzOfertasPromocionesForm, shell::IOffersWindow>(shell::kOffersClass);
  shell::RegisterWindowOf<TQuenzCostosForm, shell::ILineCostsWindow, shell::IItemCostsWindow>(shell::kCostsWindowClass);
  shell::RegisterWindowOf<TQuenzCostosLoteForm, shell::ILotCostsWindow>(shell::kLotCostsWindowClass);
  shell::RegisterWindowOf<TQuenzExistenciasForm, shell::IStockWindow>(shell::kStockWindowClass);
}

}  // namespace tarvel::inventory
