// The purchase report window in the program: the suppliers window's tool
// item opens it through the program's registry for the chosen supplier.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class PurchaseReportsProgramTest : public testing::ProgramWindowsFixture {};

// Two windows run nested: the first handler chooses the supplier and the tool entry, the second
// inspects the report window that the entry opens.
TEST_F(PurchaseReportsProgramTest, TheSuppliersWindowOpensTheTransactionsReportForItsSupplier) {
  EXPECT_EQ(shell::FindPendingWindow(shell::kPurchaseReportsClass), nullptr);
  auto suppliers = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kSuppliersWindowClass, nullptr);
  ASSERT_TRUE(suppliers);
  // Set only after the cast to the report form succeeds, so another window or a message appearing
  // instead does not count as opened.
  bool opened = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto* list = dynamic_cast<records::TQuenzInfoForm*>(&w);
    if (list == nullptr) return ui::mrCancel;
    testing::SelectRow(*list, "P0002");
    ui::testing::AnswerNextModal([&](QWidget& shown) {
      auto* form = dynamic_cast<reports::TQuenzSelectReportesComprasForm*>(&shown);
      EXPECT_NE(form, nullptr) << shown.metaObject()->className();
      if (form == nullptr) return ui::mrCancel;
      opened = true;
      // The tool entry, not the test, has put the window in this group.
      EXPECT_EQ(form->FGrupoReporte, 3);
      // The trailing space belongs to the caption and is compared too.
      EXPECT_EQ(form->windowTitle().toStdString(), "Transacciones de Compras ");
      // The supplier box is looked up in the separate filter form that the window gives through
      // Filtro().
      EXPECT_EQ(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditProveedor")->text(), "P0002");
      EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditProveedor")->isEnabled());
      // The box and its button are both disabled, so the supplier can be changed neither by typing
      // nor by picking.
      EXPECT_FALSE(ui::testing::Find<QPushButton>(*form->Filtro(), "DetallarProveedor006")->isEnabled());
      ui::testing::SaveWindowPicture(shown, QStringLiteral("QuenzSistema_reporte_compras_proveedor"));
      return ui::mrCancel;
    });
    // Entry 12 is chosen by number; the call comes back once the nested window has closed.
    EXPECT_TRUE(testing::ChooseDetail(*list, 12)) << "no purchase transactions entry";
    return ui::mrCancel;
  });
  suppliers.Window->OpenInquiry(true, "");
  EXPECT_TRUE(opened);
  EXPECT_FALSE(reports::QuenzFiltroVentasForm()) << "the filter goes with the window";
  // A handler whose window never appeared would still be queued here, so zero shows that both were
  // used.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::program
