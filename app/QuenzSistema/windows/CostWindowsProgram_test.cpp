// The costs, lot costs and stock windows as the items window opens them in
// the program: made through the program's own registry and their typed
// interfaces, on the demo company (its actions "costs" and "stock").

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DemoStock.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// Shows the item costs window and the stock window on the demo company, each made by class name
// and filled through its typed interface before it is shown. A cost record built by Record feeds
// both the costs window and the lot costs window. The lot costs window is loaded but not shown:
// the stock window receives it as a prepared window and lists its lots. SetUp replaces the
// program-wide price captions and TearDown puts them back.
class CostWindowsProgramTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterProgramWindows();
    // Opens the inventory files only if this table isn't active yet, so files that are already
    // open are not opened twice.
    if (!inventario->FT_INVDEPO->Active()) inventario->InventarioOpenFiles();
    // The captions are shared by the whole process, so the old ones are kept for TearDown;
    // otherwise later tests would see these.
    captions = shell::LabelCaptions();
    shell::LabelCaptions() = {"Precio 1", "", "", "", "", ""};
  }
  void TearDown() override {
    shell::LabelCaptions() = captions;
    ServicesFixture::TearDown();
  }
  shell::TRegCostosBuffer Record(const std::string& Code) {
    // The buffer starts zeroed. The code is written after the read, so the record carries Code
    // whatever the read left in that field.
    shell::TRegCostosBuffer r{};
    shell::ReadItemCosts(*sistema->FX_FIXED, Code, r.data());
    shell::SetCodigo(r.data(), Code);
    return r;
  }
  std::array<std::string, 6> captions;
};

TEST_F(CostWindowsProgramTest, TheCostsActionShowsTheItemsCostsAndTheStockActionReadsThePreparedLots) {
  // Costs of a plain item, shown.
  auto costs = shell::MakeWindowAs<shell::IItemCostsWindow>(shell::kCostsWindowClass, nullptr);
  ASSERT_TRUE(costs);
  const auto record = Record(shell::kDemoWarehouseItem);
  costs.Window->LoadCostos(inventario->FI_INVENTARIOS, record.data());
  shell::TItemCostsSettings settings;
  settings.Caption = "Costos y Precios Pintura blanca galón";
  costs.Window->SetItemCosts(settings);
  ui::testing::AnswerNextModal([&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), "Costos y Precios Pintura blanca galón");
    ui::testing::SaveWindowPicture(w, "ProgramaCostos");
    return ui::mrOk;
  });
  EXPECT_EQ(costs.Form->ShowModal(), ui::mrOk);

  // Stock of the lot item: the lot costs window prepared, not shown.
  auto lots = shell::MakeWindowAs<shell::ILotCostsWindow>(shell::kLotCostsWindowClass, nullptr);
  ASSERT_TRUE(lots);
  const auto lotRecord = Record(shell::kStockDemoLotItem);
  lots.Window->LoadLotes(lotRecord.data(), inventario->FI_INVENTARIOS, 0, shell::kStockDemoLotItem,
                         *inventario->FL_INVLOTES);
  // The same two lots are expected again below as the two rows of the stock window's list.
  ASSERT_EQ(lots.Window->ListedLots().size(), 2u);
  auto stock = shell::MakeWindowAs<shell::IStockWindow>(shell::kStockWindowClass, nullptr);
  ASSERT_TRUE(stock);
  shell::TStockSettings s;
  s.ItemCode = shell::kStockDemoLotItem;
  s.ItemDescription = "Jarabe para la tos 120 ml";
  s.StockMode = 1;
  s.Height = shell::StockWindowHeight(false, 1);
  s.Caption = shell::StockCaption("Existencia:", false, "Depositos", s.ItemDescription);
  stock.Window->SetStock(s);
  // Only a plain pointer is passed; this test still owns the lot costs window. It is declared
  // before the stock window and so is destroyed after it, which keeps the pointer valid while the
  // stock window exists.
  stock.Window->SetPreparedWindows(nullptr, lots.Window);
  ui::testing::AnswerNextModal([&](QWidget& w) {
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* list = ui::testing::Find<ui::TOwnerDrawList>(w, "ListProductos");
    EXPECT_NE(list, nullptr);
    // An ASSERT can't be used in a lambda that returns a value, so the null case is reported by
    // EXPECT_NE and then stepped over.
    if (list != nullptr) {
      EXPECT_EQ(list->Count(), 2);
    }
    // The title is all capitals and has no colon: "Existencia:" and "Jarabe para la tos 120 ml"
    // become "EXISTENCIA JARABE PARA LA TOS 120 ML", and "Depositos" does not appear in it.
    EXPECT_EQ(w.windowTitle(), "EXISTENCIA JARABE PARA LA TOS 120 ML");
    ui::testing::SaveWindowPicture(w, "ProgramaExistenciasLotes");
    return ui::mrOk;
  });
  EXPECT_EQ(stock.Form->ShowModal(), ui::mrOk);
}

}  // namespace
}  // namespace tarvel::program
