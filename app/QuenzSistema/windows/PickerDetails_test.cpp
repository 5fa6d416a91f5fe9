// Lists opened as pickers by other windows: the report filters' "..."
// buttons open a list window to choose one record, and that list offers no
// "Detalle" menu (from which another report window, and another filter,
// would open inside the pick).

#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class PickerDetailsTest : public testing::ProgramWindowsFixture {};

// Whether List shows its "Detalle" button.
bool OffersDetails(QWidget& List) {
  auto* details = List.findChild<QToolButton*>(QStringLiteral("DetalleButton"));
  return details != nullptr && details->isVisibleTo(&List);
}

// Runs Report (made through the registry, already set up), clicks its
// "Filtrar" button, in the filter the picker button Picker, and records
// whether the list that opens offers "Detalle".
void PickerOfFilter(ui::TForm& Report, const char* Picker, bool& Opened, bool& Offered) {
  ui::testing::AnswerNextModal([&, Picker](QWidget& w) {
    ui::testing::AnswerNextModal([&, Picker](QWidget& filter) {
      ui::testing::AnswerNextModal([&](QWidget& list) {
        Opened = dynamic_cast<records::TQuenzInfoForm*>(&list) != nullptr;
        ui::testing::ProcessEvents();
        Offered = OffersDetails(list);
        return ui::mrCancel;
      });
      auto* button = filter.findChild<QPushButton*>(QString::fromLatin1(Picker));
      EXPECT_NE(button, nullptr) << Picker;
      if (button) button->click();
      return ui::mrCancel;
    });
    w.findChild<QPushButton*>(QStringLiteral("B_Filtros007"))->click();
    return ui::mrCancel;
  });
  Report.ShowModal();
}

TEST_F(PickerDetailsTest, ThePickersOfTheReportFiltersOfferNoDetails) {
  const struct {
    const char* Report;
    const char* Picker;
  } cases[] = {
      {shell::kSalesReportsClass, "DetalleTarjetas006"},      // cards
      {shell::kSalesReportsClass, "DetalleVendedor006"},      // sellers
      {shell::kSalesReportsClass, "DetallarCliente006"},      // clients
      {shell::kInventoryReportsClass, "Detalle_Depositos"},   // warehouses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Picker);
    ui::TFormPtr<ui::TForm> report;
    if (std::string(c.Report) == shell::kSalesReportsClass) {
      auto made = shell::MakeWindowAs<shell::ISalesReportSelection>(c.Report, nullptr);
      ASSERT_TRUE(made);
      made.Window->CreateReporte(2);
      report = std::move(made.Form);
    } else {
      auto made = shell::MakeWindowAs<shell::IInventoryReportSelection>(c.Report, nullptr);
      ASSERT_TRUE(made);
      made.Window->CreateReporte(shell::kInventoryOperationsReport);
      report = std::move(made.Form);
    }
    bool opened = false, offered = true;
    PickerOfFilter(*report, c.Picker, opened, offered);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(offered);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
}

}  // namespace
}  // namespace tarvel::program
