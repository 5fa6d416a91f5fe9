// The commission and range-table windows as the program's sellers and cards
// windows open them, and the bank and profit windows through the program's
// registry and their interfaces, on the demo company.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/data/DemoCommissions.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// Drives the commission, range-table, bank and profit windows on the demo company and saves
// pictures of them along the way. The first test reaches its windows from the sellers and cards
// lists, through RunAction, which nests one prepared modal answer inside another: the outer one
// acts on the list, the inner one on the window its detail action shows. The second test makes the
// windows by class name, loads them through their interfaces and only then shows them. An answer
// has to be queued before the call that shows its window, because that call returns only after the
// window has closed.
class CommissionProgramTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterProgramWindows();
  }
  // Runs the detail action Tag of List's chosen row Key; Check sees the
  // window the action shows.
  static void RunAction(records::TQuenzInfoForm& List, const std::string& Key, int Tag,
                        const std::function<void(QWidget&)>& Check) {
    // This answer runs while RunInquiry below is showing the list. The inner answer is queued from
    // inside it, so that it goes to the window the detail action opens and not to the list.
    ui::testing::AnswerNextModal([&](QWidget&) {
      testing::SelectRow(List, Key);
      // Check runs only if the action really shows a window. Without this flag an action that
      // opened nothing would skip the expectations in Check and the test would still pass.
      bool shown = false;
      ui::testing::AnswerNextModal([&](QWidget& w) {
        shown = true;
        Check(w);
        return ui::mrOk;
      });
      EXPECT_TRUE(testing::ChooseDetail(List, Tag)) << Tag;
      EXPECT_TRUE(shown) << Tag;
      return ui::mrCancel;
    });
    // Blocks until the outer answer returns, so the locals and parameters that the lambdas hold by
    // reference are still alive when they run.
    List.RunInquiry(&List, true, "", "");
  }
};

TEST_F(CommissionProgramTest, SellersAndCardsOpenTheRealWindows) {
  // Each class must be registered and no longer be listed as pending; the name in the message
  // tells which one failed.
  for (const char* name : {shell::kCommissionTableClass, shell::kCategoryCommissionsClass,
                           shell::kProfitDiscountClass, shell::kBankBalancesClass, shell::kBankFormatsClass}) {
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;
    EXPECT_TRUE(shell::IsWindowRegistered(name)) << name;
  }
  ui::TFormPtr<records::TQuenzInfoGroupForm> sellers(ui::TForm::Create<records::TQuenzInfoGroupForm>(
      nullptr, records::ListWindowRow(shell::kSellersWindowClass)));
  RunAction(*sellers, "V01", 10, [](QWidget& w) {
    auto* tabs = w.findChild<QTabWidget*>("PageControl1");
    // ASSERT_NE is allowed here because the lambda returns void. A failure leaves only this
    // lambda; RunAction still closes the window with mrOk.
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(w.windowTitle().endsWith(" Vendedor Uno"));
    EXPECT_EQ(dynamic_cast<ui::TForm&>(w).HelpContext(), 30500);
    ASSERT_NE(shell::ComisionesVencidasForm(), nullptr);
    EXPECT_EQ(shell::ComisionesVencidasForm()->windowTitle(), "Documentos Vencidos Vendedor Uno");
    ui::testing::SaveWindowPicture(w, "ProgramaComisionesVendedor");
  });
  // The overdue documents form was there while the commission window was open and must be gone
  // once that window has closed.
  EXPECT_EQ(shell::ComisionesVencidasForm(), nullptr);
  RunAction(*sellers, "V01", 12, [](QWidget& w) {
    EXPECT_EQ(dynamic_cast<ui::TForm&>(w).HelpContext(), 31000);
    EXPECT_EQ(w.findChild<QTabWidget*>("TabControl1")->tabText(0), "Ventas");
    ui::testing::SaveWindowPicture(w, "ProgramaComisionesVolumen");
  });
  ui::TFormPtr<records::TQuenzInfoGroupForm> cards(ui::TForm::Create<records::TQuenzInfoGroupForm>(
      nullptr, records::ListWindowRow(shell::kCardsWindowClass)));
  RunAction(*cards, "TJ01", 9, [](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), "Tabla para retención I.S.L.R. Visa");
    EXPECT_EQ(w.findChild<QTabWidget*>("TabControl1")->tabText(0), "Retención I.S.L.R.");
    ui::testing::SaveWindowPicture(w, "ProgramaRetencionTarjeta");
  });
}

TEST_F(CommissionProgramTest, BankAndProfitWindowsThroughTheirInterfaces) {
  auto balances = shell::MakeWindowAs<shell::IBankBalances>(shell::kBankBalancesClass, nullptr);
  ASSERT_TRUE(balances);
  balances.Window->SetBalancesReadOnly(true);
  ASSERT_TRUE(balances.Window->LoadAccount(shell::kDemoAccount25));
  ui::testing::AnswerNextModal([](QWidget& w) {
    EXPECT_FALSE(w.findChild<QLabel*>("Label_Cheques")->text().isEmpty());
    ui::testing::SaveWindowPicture(w, "ProgramaBancosSaldos");
    return ui::mrOk;
  });
  EXPECT_EQ(balances.Form->ShowModal(), ui::mrOk);
  // A second, fresh window, so that the refusal can't be mixed up with the account loaded above.
  // LoadAccount answers false for an account without a record, and the window is never shown.
  auto missing = shell::MakeWindowAs<shell::IBankBalances>(shell::kBankBalancesClass, nullptr);
  EXPECT_FALSE(missing.Window->LoadAccount(shell::kDemoAccountWithoutRecord));

  auto formats = shell::MakeWindowAs<shell::IBankFormats>(shell::kBankFormatsClass, nullptr);
  ASSERT_TRUE(formats);
  formats.Window->SetReadOnly(true);
  // The three format names go in together with the account, before ShowModal, so the picture shows
  // the loaded window.
  ASSERT_TRUE(formats.Window->LoadAccount(shell::kDemoAccount20, {"CHEQUE01.FRM", "NDEBITO.FRM", "NCREDITO.FRM"}));
  ui::testing::AnswerNextModal([](QWidget& w) {
    ui::testing::SaveWindowPicture(w, "ProgramaBancosFormatos");
    return ui::mrOk;
  });
  EXPECT_EQ(formats.Form->ShowModal(), ui::mrOk);

  inventario->InventarioOpenFiles();
  TTarvelTable* categories = inventario->FD_CATEGORIAS;
  // LoadPorcentajes below gets the table and no key, so the table has to stand on CAT01 before the
  // call.
  ASSERT_TRUE(categories->FindKey({data::TVariant("CAT01")}));
  auto profit = shell::MakeWindowAs<shell::IProfitDiscount>(shell::kProfitDiscountClass, nullptr);
  ASSERT_TRUE(profit);
  profit.Window->SetReadOnly(true);
  profit.Window->LoadPorcentajes(categories);
  ui::testing::AnswerNextModal([](QWidget& w) {
    ui::testing::SaveWindowPicture(w, "ProgramaUtilidadDescuento");
    return ui::mrOk;
  });
  EXPECT_EQ(profit.Form->ShowModal(), ui::mrOk);
}

}  // namespace
}  // namespace tarvel::program
