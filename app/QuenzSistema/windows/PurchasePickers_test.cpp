// The purchase side's windows as the program's openers make them: through
// the program's registry, by their interfaces, on the demo company's
// purchases, suppliers, bank accounts and concepts.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/maintenance/ui/QuenzCuentasContablesForm.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoOperacionesForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// Pick plays the opener and the user at once: it makes the window by class name, queues the user's
// actions, runs the window modally and reads back the key. Comparing that key with the one asked
// for tests the whole way from registry to answer.
class PurchasePickersTest : public testing::ProgramWindowsFixture {
 protected:
  // Opens ClassName as a picker, chooses the row Key and answers what the
  // opener reads back.
  std::string Pick(const char* ClassName, const std::string& Key, const QString& Picture) {
    // On failure Pick returns a text that matches no expected key, so the comparison in the test
    // shows the reason.
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, nullptr);
    if (!made) return "<not made>";
    // Queued before OpenInquiry, because that call returns only when the window has closed. The
    // handler runs inside it, so the captured references are still alive.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* list = dynamic_cast<records::TQuenzInfoForm*>(&w);
      // Some other window, such as a message, is cancelled; the key comparison then fails in the
      // test.
      if (list == nullptr) return ui::mrCancel;
      testing::SelectRow(*list, Key);
      ui::testing::SaveWindowPicture(w, Picture);
      // The picture comes first because the double click makes the choice.
      testing::DoubleClickCurrentRow(*list);
      return ui::mrOk;
    });
    made.Window->OpenInquiry(true, "");
    // Read after the modal run but while made still holds the window that keeps the answer.
    return made.Window->ChosenKey();
  }
};

TEST_F(PurchasePickersTest, SuppliersAccountsAndConceptsAnswerTheChosenKey) {
  EXPECT_EQ(Pick(shell::kSuppliersWindowClass, "P0002", "PickerProveedores"), "P0002");
  EXPECT_EQ(Pick(shell::kBanksWindowClass, "0134-002", "PickerBancos"), "0134-002");
  EXPECT_EQ(Pick(shell::kBankConceptsWindowClass, "CB01", "PickerConceptos"), "CB01");
  // the tables the pickers opened are closed again
  EXPECT_FALSE(shell::ProveedoresFiles()->FP_PROVEEDOR->Active());
  EXPECT_FALSE(shell::BancosFiles()->FB_BANCO->Active());
}

// Unlike the pickers above, this one is set up through a settings struct and answers with a
// document's fields instead of a single key.
TEST_F(PurchasePickersTest, AnOpenerPicksAPurchaseThroughTheRegistry) {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kPurchasesInquiryClass, nullptr);
  ASSERT_TRUE(made);
  shell::TDocumentPickerSettings settings;
  settings.Title = "Información de Compras";
  settings.InitialKind = 6;
  settings.AllowedKinds = {6, 7};
  // Kinds 6 and 7 are both allowed, but only 6 starts checked.
  settings.CheckedKinds = {6};
  settings.HiddenKindItems = {"Title_Transferencia", "Title_OrdenServicio", "Title_Ajuste"};
  // Must precede RunPicker, which shows the window and does not return until it is closed.
  made.Window->SetPickerSettings(settings);
  ui::testing::AnswerNextModal([](QWidget& window) {
    // The caption expected here is not the Title given above, so the window does not simply show
    // that text. The double space is part of the comparison.
    EXPECT_EQ(window.windowTitle().toStdString(), "Información de Compra de Mercancia  Procesadas");
    auto* list = ui::testing::Find<QListWidget>(window, QStringLiteral("ListItems"));
    auto* form = dynamic_cast<records::TQuenzInfoOperacionesForm*>(&window);
    // RowKeys and OperationRows are indexed by list row. A row with an empty key is passed over
    // before its operation is looked at, and a failed cast leaves the loop unentered.
    for (int i = 0; form && i < list->count(); ++i)
      if (!form->RowKeys[i].empty() && form->OperationRows[i].Document == "CP000002") list->setCurrentRow(i);
    // Qt gives -1 when a list has no current row.
    EXPECT_GE(list->currentRow(), 0);
    ui::testing::SaveWindowPicture(window, "PurchasePicker");
    // Emitting the signal runs the window's connected slots within this call, with no need to work
    // out where the item is drawn.
    emit list->itemDoubleClicked(list->currentItem());
    return ui::mrOk;
  });
  made.Window->RunPicker();
  const auto picked = made.Window->PickedDocument();
  // An ASSERT, because the lines below dereference the result, which is empty when nothing was
  // picked.
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Document, "CP000002");
  // On a purchase the Client field carries the supplier's code.
  EXPECT_EQ(picked->Client, "P0001");
  EXPECT_EQ(picked->Kind, 6);
  EXPECT_EQ(picked->Status, 1);
}

// The accounts and concepts window as the bank accounts window opens it:
// through the registry, read only, with the account's ten fields.
TEST_F(PurchasePickersTest, TheBanksWindowShowsAnAccountsTenFieldsReadOnly) {
  auto banks = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kBanksWindowClass, nullptr);
  ASSERT_TRUE(banks);
  std::vector<std::string> shown;
  // Starts true and is and-ed with each box, so a single enabled box turns it false for good. If
  // no box were reached it would stay true, but shown would then be empty and its comparison would
  // fail.
  bool readOnly = true;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto* list = dynamic_cast<records::TQuenzInfoGroupForm*>(&w);
    if (list == nullptr) return ui::mrCancel;
    testing::SelectRow(*list, "0102-001");
    // Queued from inside the first handler, when the bank list has already taken its own answer,
    // so this one goes to the window that ChooseDetail opens.
    ui::testing::AnswerNextModal([&](QWidget& accounts) {
      auto* form = dynamic_cast<maintenance::TQuenzCuentasContablesForm*>(&accounts);
      EXPECT_NE(form, nullptr);
      if (form == nullptr) return ui::mrCancel;
      // The order matters: it is the order of the expected values below, five account boxes and
      // then five concept boxes.
      for (QLineEdit* e : {ui::testing::Find<QLineEdit>(*form, "EditBancosCuenta"),
                           ui::testing::Find<QLineEdit>(*form, "EditDebitoCuenta"),
                           ui::testing::Find<QLineEdit>(*form, "EditComisionesCuenta"),
                           ui::testing::Find<QLineEdit>(*form, "EditComisionesRetencion"),
                           ui::testing::Find<QLineEdit>(*form, "EditCuentaCaja"),
                           ui::testing::Find<QLineEdit>(*form, "EditBancosConceptos"),
                           ui::testing::Find<QLineEdit>(*form, "EditDebitoConceptos"),
                           ui::testing::Find<QLineEdit>(*form, "EditComisionesConceptos"),
                           ui::testing::Find<QLineEdit>(*form, "EditRetencionesConceptos"),
                           ui::testing::Find<QLineEdit>(*form, "EditCajaChicaConceptos")}) {
        shown.push_back(e->text().toStdString());
        // In Qt, isEnabled is also false when a parent widget is disabled.
        readOnly = readOnly && !e->isEnabled();
      }
      ui::testing::SaveWindowPicture(accounts, QStringLiteral("TQuenzCuentasContablesForm_bancos"));
      return ui::mrOk;
    });
    // Returns after the accounts window has closed, so shown is filled by then.
    EXPECT_TRUE(testing::ChooseDetail(*list, 13)) << "no accounts entry";
    return ui::mrCancel;
  });
  banks.Window->OpenInquiry(true, "");
  // CB02 comes twice because the debit and the commission concept boxes both hold it.
  EXPECT_EQ(shown, (std::vector<std::string>{"1.1.02.001", "6.1.05.001", "6.1.05.002", "2.1.03.004", "1.1.01.002",
                                             "CB01", "CB02", "CB02", "CB03", "CB04"}));
  EXPECT_TRUE(readOnly);
}

}  // namespace
}  // namespace tarvel::program
