// Report windows opened inside one another's filter: a list's detail
// action reached from a picker of the filter opens a second report window
// of the same kind while the first one's filter is shown modally. The
// second window makes, shows and frees a filter of its own; the first
// filter stays whole and is the program-wide one again once the second
// window is gone.

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <functional>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/reports/ui/QuenzSelectReportesVentasForm.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class NestedReportFiltersTest : public testing::ProgramWindowsFixture {};

// Makes a report window as a list's detail action does, through the
// registry, and returns it unshown.
using TReportMaker = std::function<ui::TFormPtr<ui::TForm>()>;

ui::TFormPtr<ui::TForm> SalesReportOfCard() {
  auto made = shell::MakeWindowAs<shell::ISalesReportSelection>(shell::kSalesReportsClass, nullptr);
  if (!made) return {};
  made.Window->CreateReporte(0);
  made.Window->SetCard("VISA", "Visa");
  made.Window->SetOpenedFromList(true);
  return std::move(made.Form);
}

ui::TFormPtr<ui::TForm> PurchaseReportOfSupplier() {
  auto made = shell::MakeWindowAs<shell::IPurchaseReportSelection>(shell::kPurchaseReportsClass, nullptr);
  if (!made) return {};
  made.Window->CreateReporte(3);
  made.Window->SetSupplierCode("P0002");
  made.Window->SetOpenedFromList(true);
  return std::move(made.Form);
}

TEST_F(NestedReportFiltersTest, AReportOpenedFromAnotherReportsFilterLeavesThatFilterWhole) {
  const struct {
    const char* Name;
    TReportMaker Make;
  } cases[] = {{"sales", SalesReportOfCard}, {"purchases", PurchaseReportOfSupplier}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ui::TFormPtr<ui::TForm> outer = c.Make();
    ASSERT_TRUE(outer);
    bool innerFilterShown = false, outerFilterKept = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* filters = w.findChild<QPushButton*>(QStringLiteral("B_Filtros007"));
      EXPECT_NE(filters, nullptr);
      if (!filters) return ui::mrCancel;
      // the outer window's filter, shown modally
      ui::testing::AnswerNextModal([&](QWidget& outerFilter) {
        QPointer<QWidget> kept(&outerFilter);
        EXPECT_EQ(reports::QuenzFiltroVentasForm().data(), &outerFilter);
        // a second report window of the kind, as a picker's detail action opens it
        ui::TFormPtr<ui::TForm> inner = c.Make();
        EXPECT_TRUE(inner);
        if (!inner) return ui::mrCancel;
        ui::testing::AnswerNextModal([&](QWidget& innerWindow) {
          ui::testing::AnswerNextModal([&](QWidget& innerFilter) {
            innerFilterShown = &innerFilter != kept.data();
            return ui::mrOk;
          });
          innerWindow.findChild<QPushButton*>(QStringLiteral("B_Filtros007"))->click();
          return ui::mrCancel;
        });
        inner->ShowModal();
        inner.reset();
        ui::testing::ProcessEvents();
        outerFilterKept = !kept.isNull() && reports::QuenzFiltroVentasForm().data() == kept.data();
        return ui::mrOk;
      });
      filters->click();
      return ui::mrCancel;
    });
    outer->ShowModal();
    outer.reset();
    EXPECT_TRUE(innerFilterShown);
    EXPECT_TRUE(outerFilterKept);
    EXPECT_FALSE(reports::QuenzFiltroVentasForm()) << "the filters go with their windows";
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
}

}  // namespace
}  // namespace tarvel::program
