/*
 * Ties five window classes to the interfaces and class constants the shell makes them by, so an
 * opener needs just the shell's contract and not the form's header.
 */
#include "app/inventory/ui/CommissionWindows.h"

#include "app/inventory/ui/QuenzBancosSaldosForm.h"
#include "app/inventory/ui/QuenzComisionCategoria.h"
#include "app/inventory/ui/QuenzComisionesVolumenForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::inventory {

// Run this before MakeWindowAs asks for one of these class constants.
void RegisterCommissionWindows() {
  shell::RegisterWindowOf<TQuenzComisionesVolumenForm, shell::ICommissionTable>(shell::kCommissionTableClass);
  shell::RegisterWindowOf<TQuenzComisionCategoria, shell::ICategoryCommissions>(shell::kCategoryCommissionsClass);
  shell::RegisterWindowOf<TQuenzUtilidadDescuento, shell::IProfitDiscount>(shell::kProfitDiscountClass);
  shell::RegisterWindowOf<TQuenzBancosSaldosForm, shell::IBankBalances>(shell::kBankBalancesClass);
  shell::RegisterWindowOf<TQuenzBancosFormatosForm, shell::IBankFormats>(shell::kBankFormatsClass);
}

}  // namespace tarvel::inventory
