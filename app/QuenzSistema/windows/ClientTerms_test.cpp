// A client's commercial terms as the program opens them: the clients
// window, made through the program's own registry, runs its detail actions
// for price agreements and automatic charges on the demo company, and the
// windows the program registered for them open modally.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/inventory/ui/QuenzCargoAutomatico.h"
#include "app/inventory/ui/QuenzConvenioPrecios.h"
#include "app/inventory/ui/k7FormasPagoClienteForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/UiTypes.h"

namespace tarvel::program {
namespace {

using ui::testing::Find;

// RunAction drives two nested modal windows, the clients list and whatever its detail action
// opens, and passes the second to the test's callback.
class ClientTermsProgramTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterProgramWindows();
  }
  // Opens the clients window, chooses Client and runs its detail action
  // Tag; Answer meets the window that action opens (nullptr when none).
  void RunAction(const std::string& Client, int Tag, const std::function<void(QWidget*)>& Answer) {
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kClientsWindowClass, nullptr);
    ASSERT_TRUE(made);
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* list = dynamic_cast<records::TQuenzInfoForm*>(&w);
      if (list == nullptr) return ui::mrCancel;
      testing::SelectRow(*list, Client);
      // Stays null unless the inner handler runs, which is how RunAction tells afterwards whether
      // the action opened a window. It is only compared with null once that window has closed.
      QWidget* opened = nullptr;
      ui::testing::AnswerNextModal([&](QWidget& shown) {
        opened = &shown;
        // An ASSERT that fails inside Answer leaves just that callback; the window is still closed
        // with mrOk and the run continues.
        Answer(&shown);
        return ui::mrOk;
      });
      EXPECT_TRUE(testing::ChooseDetail(*list, Tag)) << Tag;
      // With no window opened, the inner handler is still waiting. It is removed because it refers
      // to locals of this call and would otherwise answer a later modal; Answer then gets nullptr
      // so that the test can check the absence.
      if (opened == nullptr) {
        ui::testing::ClearModalAnswers();
        Answer(nullptr);
      }
      // Reached only when the list had the expected type, so the check after OpenInquiry catches a
      // handler that never ran or cancelled early.
      ran = true;
      return ui::mrCancel;
    });
    made.Window->OpenInquiry(true, "");
    EXPECT_TRUE(ran);
  }
};

TEST_F(ClientTermsProgramTest, TheClientsWindowOpensTheAgreementsAndTheCharges) {
  for (const char* name : {shell::kPriceAgreementsClass, shell::kFixedChargesClass})
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;

  // A QPointer becomes null when its object is destroyed. It is declared outside the callback so
  // that it can be examined after the agreements window has closed.
  QPointer<inventory::Tk7FormasPagoClienteForm> exclusions;
  RunAction("CL0001", 13, [&](QWidget* w) {
    auto* agreements = dynamic_cast<inventory::TQuenzConvenioPrecios*>(w);
    ASSERT_NE(agreements, nullptr) << (w ? w->metaObject()->className() : "none");
    EXPECT_EQ(agreements->Caption(), "Convenio de Precios y Descuentos Comercial Andes");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(*agreements, "ListSustitutos")->Count(), 5);
    exclusions = agreements->FormasPagoCliente();
    EXPECT_FALSE(exclusions.isNull());
    ui::testing::SaveWindowPicture(*w, "ProgramaConvenioPrecios");
  });
  // The exclusions form existed while the agreements window was open and must be gone with it.
  EXPECT_TRUE(exclusions.isNull());

  RunAction("CL0001", 11, [&](QWidget* w) {
    auto* charges = dynamic_cast<inventory::TQuenzCargoAutomatico*>(w);
    // Also fails when no window opened, since a dynamic_cast of nullptr gives nullptr.
    ASSERT_NE(charges, nullptr);
    EXPECT_EQ(charges->Caption(), "Cargos Fijos Comercial Andes");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(*charges, "ListSustitutos")->Count(), 4);
    EXPECT_EQ(Find<QComboBox>(*charges, "FrecuenciaCorte")->currentText(), "Mensual");
    auto* lastCut = Find<ui::TQuenzDateEdit>(*charges, "UltimoCorte");
    // Looks for the year alone, so the check does not depend on how the control orders day and
    // month.
    EXPECT_TRUE(lastCut->text().contains("2026")) << lastCut->text().toStdString();
    ui::testing::SaveWindowPicture(*w, "ProgramaCargoAutomatico");
  });

  // Empties the record of messages first, so that the count of one below belongs to this action
  // alone.
  ui::testing::ClearShownMessages();
  // CL0002 takes the path without a window: the callback receives nullptr, and the action reports
  // by message instead.
  RunAction("CL0002", 11, [&](QWidget* w) {
    EXPECT_EQ(dynamic_cast<inventory::TQuenzCargoAutomatico*>(w), nullptr) << "no window without charges";
  });
  // ASSERT rather than EXPECT, because the next line reads element 0.
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No existen operaciones registradas.");
}

}  // namespace
}  // namespace tarvel::program
