#include "app/inventory/ui/InventoryWindows.h"

#include "app/inventory/ui/QuenzCargoAutomatico.h"
#include "app/inventory/ui/QuenzConvenioPrecios.h"
#include "app/inventory/ui/CommissionWindows.h"
#include "app/inventory/ui/QuenzOfertasPromocionesForm.h"
#include "app/inventory/ui/SustitutosForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::inventory {

void RegisterInventoryWindows() {
  shell::RegisterWindowOf<TSustitutosForm, shell::IItemListWindow>(shell::kItemListClass);
  shell::RegisterWindowOf<TQuenzOfertasPromocionesForm, shell::IOffersWindow>(shell::kOffersClass);
  shell::RegisterWindowOf<TQuenzConvenioPrecios, shell::IPriceAgreements>(shell::kPriceAgreementsClass);
  shell::RegisterWindowOf<TQuenzCargoAutomatico, shell::IFixedCharges>(shell::kFixedChargesClass);
  RegisterCommissionWindows();
}

}  // namespace tarvel::inventory
