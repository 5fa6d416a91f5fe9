// The demo's voucher template run over the demo month's operations, as
// the preliminary voucher shows it: its debit and credit columns agree.

#include <gtest/gtest.h>

#include "app/maintenance/core/DemoTemplates.h"
#include "app/maintenance/core/DemoVoucherMonth.h"
#include "app/maintenance/core/MaintenanceFixture_testutil.h"
#include "app/maintenance/core/PreliminaryVoucher.h"
#include "app/maintenance/core/VoucherTemplateFile.h"

namespace tarvel::demo {
namespace {

class DemoVoucherTemplateTest : public maintenance::testing::MaintenanceFixture {
 protected:
  void SetUp() override {
    MaintenanceFixture::SetUp();
    maintenance::AddVoucherMonthDemoRows(DataFolder());
  }
};

// The month holds a cash sale partly financed with interest, management,
// extra-instalment and collection charges: the cash collected takes them
// in, so the template credits them too.
TEST_F(DemoVoucherTemplateTest, TheSalesTemplateBalancesForTheDemoMonth) {
  const maintenance::TPlantillaComprobante p = maintenance::DemoSalesTemplate();
  const maintenance::TPreliminaryResult r =
      maintenance::CalculatePreliminary(p, maintenance::kVoucherMonthFirst, maintenance::kVoucherMonthLast);
  ASSERT_FALSE(r.Cancelled);
  const maintenance::TPreliminaryTotals t = maintenance::PreliminaryTotals(p, r);
  EXPECT_GT(t.Debe, 0);
  EXPECT_EQ(t.Debe, t.Haber);
}

}  // namespace
}  // namespace tarvel::demo
