// The list windows' rows: the registry makes each list window class as the
// one list window with its own row, under the interfaces its openers ask.

#include <gtest/gtest.h>

#include <set>

#include "app/records/ui/ListLayout.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::records {
namespace {

class ListWindowRowsTest : public testing::ServicesFixture {};

TEST_F(ListWindowRowsTest, EachRegisteredListWindowIsMadeWithItsOwnRow) {
  std::set<std::string> names;
  for (const TListWindowRow& row : ListWindowRows()) {
    SCOPED_TRACE(row.ClassName);
    EXPECT_TRUE(names.insert(row.ClassName).second) << "one row per class";
    EXPECT_EQ(&ListWindowRow(row.ClassName), &row);
    // Statistics: one title per entry the window hands over.
    if (!row.Actions.empty()) {
      EXPECT_FALSE(row.StatisticsTitles.empty());
    }
    // The beneficiaries list is made by its users directly.
    if (std::string(row.ClassName) == kBeneficiariesListClass) continue;
    EXPECT_TRUE(shell::WindowFulfils(row.ClassName, typeid(shell::IInquiryWindow)));
    ui::TFormPtr<ui::TForm> made(shell::MakeWindow(row.ClassName, nullptr));
    auto* list = dynamic_cast<TQuenzInfoGroupForm*>(made.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(&list->Row(), &row);
    EXPECT_STREQ(list->ClassName(), row.ClassName);
    EXPECT_EQ(list->StatisticsType, row.StatisticsType);
  }
  const std::set<std::string> expected{shell::kClientsWindowClass, shell::kAuthorisedPersonsWindowClass,
                                       shell::kSellersWindowClass,   shell::kZonesWindowClass,
                                       shell::kCardsWindowClass,     shell::kSuppliersWindowClass,
                                       shell::kBanksWindowClass,     shell::kBankConceptsWindowClass,
                                       kBeneficiariesListClass};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(shell::WindowFulfils(shell::kAuthorisedPersonsWindowClass, typeid(shell::IAuthorisedPersonsWindow)));
  EXPECT_THROW(ListWindowRow("TQuenzInfoInventarioForm"), std::logic_error);
}

}  // namespace
}  // namespace tarvel::records
