// The client and supplier report window in the program: the clients and
// the suppliers windows' tool item opens it through the program's registry
// with the statement of the chosen record.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/QuenzFiltroClientesForm.h"
#include "app/reports/ui/QuenzSelectReportesClientesForm.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// The two handlers nest: the outer one answers the list window, and from inside it the inner one
// answers the report window opened over it.
class ClientReportsProgramTest : public testing::ProgramWindowsFixture {
 protected:
  // Opens the list window ClassName, chooses Key and its statement item.
  void OpenStatement(const char* ClassName, const std::string& Key, const std::string& Caption) {
    auto list = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, nullptr);
    // A failed ASSERT returns from OpenStatement only; the test body goes on with its next call.
    ASSERT_TRUE(list);
    bool opened = false;
    // Registered before OpenInquiry, because that call runs the window modally and the handler has
    // to be waiting by then.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* info = dynamic_cast<records::TQuenzInfoForm*>(&w);
      // An unexpected window is cancelled so that the run ends; opened then stays false and the
      // check after OpenInquiry fails.
      if (info == nullptr) return ui::mrCancel;
      testing::SelectRow(*info, Key);
      // Must be in place before ChooseDetail, which opens the report window.
      ui::testing::AnswerNextModal([&](QWidget& shown) {
        auto* form = dynamic_cast<reports::TQuenzSelectReportesClientesForm*>(&shown);
        // EXPECT with an explicit return, since ASSERT needs a void function and this lambda
        // returns a modal result.
        EXPECT_NE(form, nullptr) << shown.metaObject()->className();
        if (form == nullptr) return ui::mrCancel;
        opened = true;
        EXPECT_EQ(form->FGrupoReporte, 1);
        EXPECT_EQ(form->windowTitle().toStdString(), Caption);
        // The statement is tied to the chosen record: its key, for instance P0002, fills the start
        // of the range and the field is locked.
        EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text().toStdString(), Key);
        EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form, "EditDesde")->isEnabled());
        EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckConsolida")->isEnabled());
        EXPECT_TRUE(reports::QuenzFiltroClientesForm());
        ui::testing::SaveWindowPicture(shown, QString::fromStdString("QuenzSistema_reporte_" + Key));
        return ui::mrCancel;
      });
      EXPECT_TRUE(testing::ChooseDetail(*info, 9)) << "no statement entry";
      return ui::mrCancel;
    });
    list.Window->OpenInquiry(true, "");
    EXPECT_TRUE(opened) << ClassName;
    EXPECT_FALSE(reports::QuenzFiltroClientesForm()) << "the filter goes with the window";
    // Zero shows that both handlers were used, so none is left over for the next OpenStatement
    // call.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
};

TEST_F(ClientReportsProgramTest, TheClientsAndSuppliersWindowsOpenTheStatementOfTheirRecord) {
  EXPECT_EQ(shell::FindPendingWindow(shell::kClientReportsClass), nullptr);
  // Captions are compared exactly, trailing space included: suppliers read CUENTAS, clients
  // CUENTA.
  OpenStatement(shell::kSuppliersWindowClass, "P0002", "ESTADO DE CUENTAS ");
  OpenStatement(shell::kClientsWindowClass, "CL0001", "ESTADO DE CUENTA ");
}

}  // namespace
}  // namespace tarvel::program
