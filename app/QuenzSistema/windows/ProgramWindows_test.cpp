// The program's own registry against every class the dispatcher and the
// openers name: each is registered with the interface its opener casts
// to, or on the list of windows not yet built, never both.

#include "app/QuenzSistema/windows/ProgramWindows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"

namespace tarvel::program {
namespace {

// Compares the lists in both directions: each named window against the registry and the pending
// list, then each pending entry against the names. Moving a built window back to the pending list
// would satisfy both loops, so the fixed list at the end catches that. The checks are EXPECTs, so
// one run reports every class that fails.
TEST(ProgramWindows, EveryNamedWindowIsRegisteredWithItsInterfaceOrListedAsNotYetBuilt) {
  RegisterProgramWindows();
  // Gathered for the second loop; a class named by several openers counts once.
  std::set<std::string> named;
  for (const shell::TNamedWindow& w : shell::NamedWindows()) {
    named.insert(w.ClassName);
    const bool registered = shell::IsWindowRegistered(w.ClassName);
    const bool pending = shell::FindPendingWindow(w.ClassName) != nullptr;
    // Exactly one of the two must hold. Both true fails as "is built but still listed"; both false
    // fails as "is missing".
    EXPECT_NE(registered, pending) << w.ClassName << (registered ? " is built but still listed" : " is missing");
    if (registered) {
      // Asked only of registered classes, since a pending one has no window to test yet.
      EXPECT_TRUE(shell::WindowFulfils(w.ClassName, w.Contract)) << w.ClassName;
    }
  }
  // The first loop walks only named windows, so a pending entry whose last opener was removed
  // would go unnoticed without this pass.
  for (const shell::TPendingWindow& w : shell::PendingWindows()) {
    EXPECT_TRUE(named.count(w.ClassName)) << w.ClassName << " is listed but nobody opens it";
    // The std::string makes this a comparison of text; two character pointers would be compared by
    // address.
    EXPECT_NE(std::string(w.Caption), "") << w.ClassName;
  }
  // The windows built so far.
  for (const char* built : {shell::kCompanyFileClass, shell::kInfoPickerClass, shell::kPictureEditorClass,
                            shell::kRecordPrintoutClass, shell::kUsersClass, shell::kSalesInquiryClass, shell::kSmsOutboxClass,
                            shell::kBackupClass, shell::kRestoreClass, shell::kClientsWindowClass,
                            shell::kAuthorisedPersonsWindowClass, shell::kSellersWindowClass, shell::kZonesWindowClass,
                            shell::kCardsWindowClass, shell::kSystemParametersClass, shell::kDatabaseConfigClass,
                            shell::kDiscountScaleClass, shell::kCostsWindowClass, shell::kLotCostsWindowClass,
                            shell::kStockWindowClass, shell::kCategoryReportsClass,
                            shell::kInventoryReportsClass, shell::kPurchasesInquiryClass,
                            shell::kSuppliersWindowClass, shell::kBanksWindowClass, shell::kBankConceptsWindowClass,
                            shell::kSalesReportsClass, shell::kPurchaseReportsClass, shell::kClientReportsClass})
    EXPECT_TRUE(shell::IsWindowRegistered(built)) << built;
}

}  // namespace
}  // namespace tarvel::program
