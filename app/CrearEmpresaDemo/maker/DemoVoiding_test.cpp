// A user voids the demo's invoice of the day: the period the joined demo
// sets (read as the log-in reads it) lets the voiding through, and the
// line's units go back to the warehouse's stock and the open period's
// statistics give them back.

#include <gtest/gtest.h>

#include "app/CrearEmpresaDemo/maker/DemoJoins.h"
#include "app/maintenance/core/DocumentVoiding.h"
#include "app/maintenance/core/DocumentVoiding_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel::demo {
namespace {

class DemoVoidingTest : public maintenance::testing::VoidingFixture {
 protected:
  void SetUp() override {
    VoidingFixture::SetUp();
    JoinDemoCompany(folder.Path(), tarvel::Today());
    // The period as the log-in takes it from the parameters' main row.
    auto p = Open("SSistema.DAT");
    ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
    auto& s = shell::SessionSettings();
    s.FechaInicioPeriodo = FormatDateTime(s.FormatoFecha, p->FieldByName("FECHA_INICIOPERIODO")->AsDateTime());
    s.FechaFinPeriodo = FormatDateTime(s.FormatoFecha, p->FieldByName("FECHA_FINALPERIODO")->AsDateTime());
  }
  // The internal number of the invoice Number (0: none).
  int Invoice(const std::string& Number) {
    auto h = Open("SOperacionInv.DAT");
    for (h->First(); !h->Eof(); h->Next())
      if (h->FieldByName("FTI_TIPO")->AsInteger() == 11 && h->FieldByName("FTI_DOCUMENTO")->AsString() == Number)
        return h->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    return 0;
  }
};

TEST_F(DemoVoidingTest, TheInvoiceOfTheDayIsVoidedAndItsUnitsComeBack) {
  const int invoice = Invoice(kDemoCurrentInvoice);
  ASSERT_NE(invoice, 0);
  const double before = StockOf("ITEM01", "1");
  ASSERT_GE(before, 0);
  // The open period's statistics hold the invoice: the voiding takes its
  // two units and its one invoice back out of them, to no less than 0.
  const double units = CurrentStat("B", "ITEM01", 3), invoices = CurrentStat("9", "CL0001", 0);
  EXPECT_EQ(Void(maintenance::kVoidSale, invoice).Outcome, maintenance::TVoidOutcome::Done);
  EXPECT_EQ(StockOf("ITEM01", "1"), before + 2);
  EXPECT_EQ(CurrentStat("B", "ITEM01", 3), units - 2);
  EXPECT_EQ(CurrentStat("9", "CL0001", 0), invoices - 1);
  EXPECT_GE(units - 2, 0);
  EXPECT_GE(invoices - 1, 0);
}

}  // namespace
}  // namespace tarvel::demo
