// The client and supplier report window and the purchase report window
// driven by keys in the running program: the whole program in this process,
// offscreen, on a copy of the demo company, logged in; this program's menu
// has no client or supplier list, so the list windows are opened as their
// openers do, and from there the tool menu item opens the report window.
// In the report window the user tabs to the boxes, types, presses Enter to
// move on, Space on a button to run the preview, and Escape to leave.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/ClientReportBlock.h"
#include "app/reports/core/DemoClientReports.h"
#include "app/reports/core/DemoPurchaseReports.h"
#include "app/reports/core/PurchaseReportBlock.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesClientesForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class ReportWindowsByKeysTest : public testing::ProgramSessionFixture {
 protected:
  void SetUp() override {
    ProgramSessionFixture::SetUp();
    suite::RecordedLibraryCalls().clear();
  }
  // The suppliers the purchase rows name, when the company has none.
  static void AddSuppliers() {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sproveedor");
    t.First();
    const bool any = !t.Eof();
    for (const auto& [code, name] : {std::pair{"P0001", "Proveedor Alfa"}, std::pair{"P0002", "Bravo Suministros"}}) {
      if (any) break;
      t.Append();
      t.FieldByName("FP_CODIGO")->SetAsString(code);
      t.FieldByName("FP_DESCRIPCION")->SetAsString(name);
      t.Post();
    }
    t.Close();
  }
  // Tab until Target has the focus (at most 60 presses).
  static bool TabTo(QWidget& Window, QWidget* Target) {
    for (int i = 0; i < 60 && QApplication::focusWidget() != Target; ++i) {
      QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &Window;
      QTest::keyClick(focused, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == Target;
  }
  // Empties the focused box by keys and types Text.
  static void Retype(const QString& Text) {
    QWidget* box = QApplication::focusWidget();
    QTest::keyClick(box, Qt::Key_End);
    for (int i = 0; i < 20; ++i) QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, Text);
  }
  // One step of a key script: tab to a box, retype its text, press a key
  // on the focused box and see where the focus went (each part when given).
  struct TKeyStep {
    QWidget* TabTo = nullptr;
    QString Text;
    Qt::Key Key = Qt::Key_unknown;
    QWidget* FocusAfter = nullptr;
  };
  static void RunKeys(QWidget& Window, std::initializer_list<TKeyStep> Steps) {
    for (const TKeyStep& step : Steps) {
      if (step.TabTo) {
        ASSERT_TRUE(TabTo(Window, step.TabTo)) << step.TabTo->objectName().toStdString();
      }
      if (!step.Text.isEmpty()) Retype(step.Text);
      if (step.Key != Qt::Key_unknown)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Window, step.Key);
      if (step.FocusAfter) {
        EXPECT_EQ(QApplication::focusWidget(), step.FocusAfter);
      }
    }
  }
  // Tabs to the preview button and presses Space; the preview is saved as
  // Picture and closed. The block the library received (empty: none ran).
  std::vector<std::uint8_t> PreviewBySpace(QWidget& Window, QPushButton* Preview, const QString& Picture,
                                           const char* Library, std::uintptr_t Report) {
    if (!TabTo(Window, Preview)) return {};
    bool previewed = false;
    ui::testing::AnswerNextModal([&](QWidget& preview) {
      previewed = true;
      EXPECT_EQ(preview.objectName().toStdString(), suite::kListingPreviewName)
          << "the report's preview, not a message: " << preview.metaObject()->className();
      SavePicture(preview, Picture);
      return ui::mrCancel;
    });
    QTest::keyClick(Preview, Qt::Key_Space);
    EXPECT_TRUE(previewed);
    if (suite::RecordedLibraryCalls().empty()) return {};
    const suite::TLibraryCall& call = suite::RecordedLibraryCalls().back();
    EXPECT_EQ(call.Library, Library);
    EXPECT_EQ(call.Arguments[1], Report);
    return call.Block;
  }
  // Opens the list window ClassName, chooses its first row and its tool
  // menu item Tag; Session runs on the report window it opens.
  void FromListToolItem(const char* ClassName, int Tag, std::string& ChosenCode,
                        const std::function<void(QWidget&)>& Session) {
    auto list = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, program->MainForm());
    ASSERT_TRUE(list);
    bool opened = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* info = dynamic_cast<records::TQuenzInfoForm*>(&w);
      EXPECT_NE(info, nullptr) << w.metaObject()->className();
      if (info == nullptr) return ui::mrCancel;
      // Enter in the empty search box lists every row.
      info->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(info));
      QLineEdit* search = ui::testing::Find<QComboBox>(*info, "TextSearch")->lineEdit();
      search->setFocus();
      QTest::keyClick(search, Qt::Key_Return);
      EXPECT_FALSE(info->RowKeys.empty()) << "the list shows no record";
      if (info->RowKeys.empty()) return ui::mrCancel;
      info->ListItems->setFocus();
      info->ListItems->setCurrentRow(0);
      ChosenCode = info->RowKeys[0];
      QAction* item = nullptr;
      for (QAction* a : info->ToolMenu->actions())
        if (ui::TagOf(a) == Tag) item = a;
      EXPECT_NE(item, nullptr) << "tool item " << Tag;
      if (item == nullptr) return ui::mrCancel;
      ui::testing::AnswerNextModal([&](QWidget& shown) {
        opened = true;
        ui::testing::ProcessEvents();
        Session(shown);
        return ui::mrNone;
      });
      item->trigger();
      return ui::mrCancel;
    });
    list.Window->OpenInquiry(true, "");
    EXPECT_TRUE(opened);
  }
};

TEST_F(ReportWindowsByKeysTest, ThePurchaseWindowFromASupplierByKeys) {
  StartAndLogIn();
  AddSuppliers();
  shell::testing::RunDemoWriters(reports::PurchaseReportDemoWriters());
  shell::testing::RunDemoWriters(reports::PurchasePaymentDemoWriters());
  std::string supplier;
  bool closed = false;
  FromListToolItem(shell::kSuppliersWindowClass, 12, supplier, [&](QWidget& w) {
    auto* form = dynamic_cast<reports::TQuenzSelectReportesComprasForm*>(&w);
    ASSERT_NE(form, nullptr) << w.metaObject()->className();
    SavePicture(*form, "QuenzSistema_compras_por_teclado");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditProveedor")->text().toStdString(), supplier);
    // The dates by keys, Enter moving from one box to the next; pending
    // documents too: tab to the box, Space checks it.
    ASSERT_NO_FATAL_FAILURE(RunKeys(*form, {{ui::testing::Find<QLineEdit>(*form, "FechaDesde"), "14/06/2010", Qt::Key_Return, ui::testing::Find<QLineEdit>(*form, "FechaHasta")},
                                            {nullptr, "16/06/2010"},
                                            {ui::testing::Find<QCheckBox>(*form, "CheckPendientes"), {}, Qt::Key_Space}}));
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckPendientes")->isChecked());
    // "&Preliminar" by Space on the button: the preview of report 3.
    std::vector<std::uint8_t> block =
        PreviewBySpace(*form, ui::testing::Find<QPushButton>(*form, "B_Pantalla003"),
                       "QuenzSistema_compras_por_teclado_preliminar", "K7DLL04", 3);
    ASSERT_FALSE(block.empty());
    const suite::TRegDllData data(block.data());
    EXPECT_EQ(data.ReadText(reports::PurchasesBlock::Desde), "14/06/2010");
    EXPECT_EQ(data.ReadText(reports::PurchasesBlock::Hasta), "16/06/2010");
    EXPECT_EQ(data.ReadText(reports::PurchasesBlock::Proveedor), supplier);
    const std::string status = data.ReadText(reports::PurchasesBlock::Status);  // transit, pending, processed, voided
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status.substr(1, 2), "11");
    // Escape leaves the window.
    RunKeys(*form, {{nullptr, {}, Qt::Key_Escape}});
    closed = form->ModalResult() == ui::mrCancel;
  });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(reports::QuenzFiltroVentasForm()) << "the filter goes with the window";
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

TEST_F(ReportWindowsByKeysTest, TheClientStatementFromAClientByKeys) {
  StartAndLogIn();
  shell::testing::RunDemoWriters(reports::ClientReportDemoWriters());
  std::string client;
  bool closed = false;
  FromListToolItem(shell::kClientsWindowClass, 9, client, [&](QWidget& w) {
    auto* form = dynamic_cast<reports::TQuenzSelectReportesClientesForm*>(&w);
    ASSERT_NE(form, nullptr) << w.metaObject()->className();
    SavePicture(*form, "QuenzSistema_estado_cuenta_por_teclado");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text().toStdString(), client);
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form, "EditDesde")->isEnabled()) << "the range is the client's";
    // A box of the options by Tab and Space.
    QCheckBox* box = nullptr;
    for (QCheckBox* b : {ui::testing::Find<QCheckBox>(*form, "CheckPagos"), ui::testing::Find<QCheckBox>(*form, "CheckAutorizados"), ui::testing::Find<QCheckBox>(*form, "CheckCargosAutomaticos")})
      if (!box && b->isVisibleTo(form) && b->isEnabled()) box = b;
    ASSERT_NE(box, nullptr);
    const bool was = box->isChecked();
    ASSERT_NO_FATAL_FAILURE(RunKeys(*form, {{box, {}, Qt::Key_Space}}));
    EXPECT_NE(box->isChecked(), was);
    std::vector<std::uint8_t> block =
        PreviewBySpace(*form, ui::testing::Find<QPushButton>(*form, "B_Pantalla003"),
                       "QuenzSistema_estado_cuenta_por_teclado_preliminar", "K7DLL06", 1);
    ASSERT_FALSE(block.empty());
    const suite::TRegDllData data(block.data());
    EXPECT_EQ(data.ReadText(reports::ClientBlock::Desde), client);
    RunKeys(*form, {{nullptr, {}, Qt::Key_Escape}});
    closed = form->ModalResult() == ui::mrCancel;
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::program
