// The costs and prices window, the costs by lot and the stock window on the
// demo company, local and through a server process.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/inventory/ui/ItemListFixture_testutil.h"
#include "app/inventory/ui/QuenzCostosForm.h"
#include "app/inventory/ui/QuenzCostosLoteForm.h"
#include "app/inventory/ui/QuenzExistenciasForm.h"
#include "app/inventory/ui/SustitutosForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/data/DemoStock.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::inventory {
namespace {

using ui::testing::Find;

namespace RC = shell::RegCostos;
namespace RN = shell::RegNivelPrecio;
// Currency counts in ten-thousandths, so 125 * kCostUnit is 125.00 and a factor of 4.5 is written
// 45000.
constexpr Currency kCostUnit = 10000;

// Builds each window from a prepared record, runs it modally and checks it from inside the modal
// loop. The settings, captions and user in SetUp are shared globals, so a test changes them before
// it builds the window that should see them.
class CostWindowsTest : public testing::ItemListFixture {
 protected:
  // The base SetUp must come first: it installs the user formats that TodayText writes the date
  // with, and opens the tables that Costs and Lots read.
  void SetUp() override {
    ItemListFixture::SetUp();
    // The captions are global and differ between tests, so they are kept here for TearDown to put
    // back.
    captions = shell::LabelCaptions();
    shell::CommonSettings().DefaultAmountDecimals = 2;
    shell::CommonSettings().DefaultQuantityDecimals = 2;
    // With mode 0 the tests expect profit as a share of the price: cost 100 and price 125 give 25
    // / 125 = 20%.
    shell::CommonSettings().ProfitCalculationMode = 0;
    shell::CommonSettings().Tax1Active = true;
    shell::CommonSettings().Tax1Value = 12;
    shell::CommonSettings().Tax1IsPercentage = true;
    shell::DataSettings().ActivarImpuesto2 = false;
    shell::SessionUser().UserCode = "1";
    shell::SessionSettings().FechaTrabajo = TodayText(2010);
    // One named level gives one page in the costs window; tests that need more pages name more
    // levels before calling Costs.
    shell::LabelCaptions() = {"Precio 1", "", "", "", "", ""};
    ui::testing::ClearShownMessages();
  }
  void TearDown() override {
    shell::LabelCaptions() = captions;
    ItemListFixture::TearDown();
  }
  // June 15 of the year as text in the current short date format, the form in which FechaTrabajo
  // holds the work date. Only the year matters to the tests here.
  static std::string TodayText(int Year) {
    TDateTime d = 0;
    TryEncodeDate(Year, 6, 15, d);
    return FormatDateTime(GetFormatSettings().ShortDateFormat, d);
  }
  // Lets expected values be written with a point whatever the user's format: with a decimal comma
  // "20.00%" becomes "20,00%". Every point is replaced, so the text must not hold points of
  // another kind.
  static QString Num(const char* Text) {
    QString t = QString::fromLatin1(Text);
    t.replace(QLatin1Char('.'), QChar(GetFormatSettings().DecimalSeparator));
    return t;
  }
  template <class Form>
  int Run(Form& Window, const std::function<void()>& Work) {
    // RunModal answers the window with mrNone, which leaves it open, so Work must close it itself
    // by setting a modal result or clicking its accept button.
    return RunModal(Window, Work);
  }
  // Runs Window, answering OK to the message box its activation shows.
  int RunAnsweringAMessage(ui::TForm& Window, const std::function<void()>& Work) {
    // Answers are used in the order the modals open. The window opens first and takes this one;
    // the message box raised by its activation takes the mrOk queued below. Swapping the two would
    // close the window and run Work on the box.
    ui::testing::AnswerNextModal([&](QWidget&) {
      Window.activateWindow();
      // Waiting for activation gives the window the chance to raise its message before Work looks
      // at the result.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
      Work();
      return ui::mrNone;
    });
    ui::testing::AnswerNextModal(ui::mrOk);
    return Window.ShowModal();
  }
  // The suffix keeps the picture of the server run from replacing the one of the local run.
  void Picture(QWidget& Window, const QString& Name) { SavePicture(Window, Name + (Remote() ? "Remoto" : "")); }
  // Checks that viewing changed nothing: the table files hold the same bytes as after SetUp, and
  // the shared lot and warehouse tables are left with no range, filter or chosen index that a
  // later user of them would inherit.
  void ExpectTablesUntouched() {
    EXPECT_EQ(TableFiles(), filesAtStart);
    for (TTarvelTable* t : {inventario->FL_INVLOTES, inventario->FT_INVDEPO}) {
      EXPECT_FALSE(t->Ranged()) << t->Name();
      EXPECT_FALSE(t->Filtered()) << t->Name();
      EXPECT_EQ(t->Filter(), "") << t->Name();
      EXPECT_EQ(t->IndexName(), "") << t->Name();
    }
  }
  // The buffer starts zeroed and the code is set after the read, so the record names its item even
  // when the read supplies no code, as may happen with an item that has no stored costs.
  shell::TRegCostosBuffer ItemRecord(const std::string& Code) {
    shell::TRegCostosBuffer r{};
    shell::ReadItemCosts(*files->FX_FIXED, Code, r.data());
    shell::SetCodigo(r.data(), Code);
    return r;
  }
  // A record of tax 12% whose level 1 (price 125, stored tax 10, total 140)
  // disagrees with itself and level 3 (price 200, tax 24, total 224) agrees.
  static shell::TRegCostosBuffer StaleRecord() {
    shell::TRegCostosBuffer r{};
    shell::SetCurrency(r.data(), RC::CostoPromedio, 100 * kCostUnit);
    shell::SetCurrency(r.data(), RC::CostoActual, 100 * kCostUnit);
    // The tax is stored as the plain number 12; the flag set next is what makes it a percentage
    // rather than an amount.
    shell::SetCurrency(r.data(), RC::MontoImpuesto1, 12 * kCostUnit);
    shell::SetFlag(r.data(), RC::Impuesto1Porcentaje, true);
    shell::SetFlag(r.data(), RC::Impuesto1Activo, true);
    // Level 1 is wrong twice: 12% of 125 is 15, not 10, and 125 + 10 is 135, not 140. Level 3
    // holds, as 12% of 200 is 24 and 200 + 24 is 224.
    const struct {
      int Level;
      Currency Price, Tax, Total;
    } levels[] = {{1, 125 * kCostUnit, 10 * kCostUnit, 140 * kCostUnit}, {3, 200 * kCostUnit, 24 * kCostUnit, 224 * kCostUnit}};
    for (const auto& l : levels) {
      // Levels count from 1 in the record but from 0 in the window's Levels array, so record level
      // 3 is Levels[2] in the tests.
      std::uint8_t* p = r.data() + RC::Level(l.Level);
      shell::SetCurrency(p, RN::SinImpuesto, l.Price);
      shell::SetCurrency(p, RN::Impuesto1, l.Tax);
      shell::SetCurrency(p, RN::Total, l.Total);
      // Both levels get the same rounding, so a test can tell a recomputed level, which loses it,
      // from an agreeing one, which keeps it.
      p[RN::TipoRedondeo] = 3;
    }
    return r;
  }
  // A costs window loaded and configured but not yet shown. Its values can already be read at this
  // point, which the redenomination test relies on.
  ui::TFormPtr<TQuenzCostosForm> Costs(const shell::TRegCostosBuffer& Record, shell::TItemCostsSettings Settings = {}) {
    ui::TFormPtr<TQuenzCostosForm> f(ui::TForm::Create<TQuenzCostosForm>(nullptr));
    f->LoadCostos(inventario->FI_INVENTARIOS, Record.data());
    // Replaces whatever caption the caller put in Settings.
    Settings.Caption = "Costos y Precios Prueba";
    f->SetItemCosts(Settings);
    return f;
  }
  // A lot costs window over the demo lot item, whose two lots are B-100 and BL-200. It is also
  // handed to the stock window as its prepared source of lot prices.
  ui::TFormPtr<TQuenzCostosLoteForm> Lots(const shell::TLotCostsSettings& Settings = {}) {
    ui::TFormPtr<TQuenzCostosLoteForm> f(ui::TForm::Create<TQuenzCostosLoteForm>(nullptr));
    const auto record = ItemRecord(shell::kStockDemoLotItem);
    f->LoadLotes(record.data(), inventario->FI_INVENTARIOS, 0, shell::kStockDemoLotItem, *inventario->FL_INVLOTES);
    f->SetLotCosts(Settings);
    return f;
  }
  static void ClickRow(ui::TOwnerDrawList& List, int Index) {
    // ItemRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // widget around it.
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, List.ItemRect(Index).center());
  }

  // The global level captions as they were before the test.
  std::array<std::string, 6> captions;
};

INSTANTIATE_TEST_SUITE_P(Kinds, CostWindowsTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// ---- costs and prices

TEST_P(CostWindowsTest, CostsTwoNamedLevelsAStaleLevelRecomputedAndLevelThreesProfitOnPageTwo) {
  // Only levels 1 and 3 have names, so the window has two pages, and the colon of "Mayor:" is
  // dropped from the tab.
  shell::LabelCaptions() = {"Precio 1", "", "Mayor:", "", "", ""};
  auto f = Costs(StaleRecord());
  Run(*f, [&] {
    ASSERT_EQ(Find<QTabWidget>(*f, "PageControl1")->count(), 2);
    EXPECT_EQ(Find<QTabWidget>(*f, "PageControl1")->tabText(0), "Precio 1");
    EXPECT_EQ(Find<QTabWidget>(*f, "PageControl1")->tabText(1), "Mayor");
    const auto& l1 = f->Levels[0];
    EXPECT_EQ(l1.Impuesto1->InitText(), 15 * kCostUnit);  // 12% of 125
    // The recomputed total 125 + 15 equals the stored 140, so the tax and the rounding are what
    // show that the level was recomputed.
    EXPECT_EQ(l1.Total->InitText(), 140 * kCostUnit);
    EXPECT_EQ(l1.TipoRedondeo->currentText(), "Sin Redondeo");
    // Levels keeps a place for unnamed levels too: level 3 is at index 2 although its page is the
    // second.
    EXPECT_EQ(f->Levels[2].TipoRedondeo->currentIndex(), 3);  // agreeing level kept
    EXPECT_TRUE(Find<ui::TQuenzNumberEdit>(*f, "MontoImpuesto1")->text().contains('%'));
    EXPECT_FALSE(l1.Impuesto1->isEnabled());
    EXPECT_EQ(Find<QLabel>(*f, "LUtilidadPromedio")->text(), Num("20.00%"));  // (125 - 100) / 125
    Picture(*f, "CostosPagina1");
    // The profit label follows the current page: the cost stays 100 while the price goes from 125
    // to 200, giving (200 - 100) / 200 = 50%.
    Find<QTabWidget>(*f, "PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(Find<QLabel>(*f, "LUtilidadPromedio")->text(), Num("50.00%"));  // level 3's price 200
    Picture(*f, "CostosPagina2");
    f->SetModalResult(ui::mrOk);
  });
  ExpectTablesUntouched();
}

TEST_P(CostWindowsTest, CostsWithoutActiveTaxHideTheTaxRowsAndShrink) {
  // The taxed window is run first, while the tax is still active, because its height after being
  // shown is the measure for the smaller one below.
  auto taxed = Costs(StaleRecord());
  Run(*taxed, [&] { taxed->SetModalResult(ui::mrOk); });
  // The record still says that the tax is active. This mismatch with the setting makes the window
  // recompute the level to 125 without tax instead of keeping the stored 140.
  shell::CommonSettings().Tax1Active = false;
  auto f = Costs(StaleRecord());
  Run(*f, [&] {
    EXPECT_FALSE(Find<QGroupBox>(*f, "GroupBoxImpuestos")->isVisible());
    EXPECT_FALSE(f->Levels[0].SinImpuesto->isVisible());
    EXPECT_FALSE(f->Levels[0].Impuesto1->isVisible());
    EXPECT_TRUE(f->Levels[0].Total->isVisible());
    EXPECT_EQ(f->Levels[0].Total->InitText(), 125 * kCostUnit);  // the tax switch changed: recomputed
    EXPECT_LT(Find<QTabWidget>(*f, "PageControl1")->height(), Find<QTabWidget>(*taxed, "PageControl1")->height());
    Picture(*f, "CostosSinImpuestos");
    f->SetModalResult(ui::mrOk);
  });
}

TEST_P(CostWindowsTest, CostsOfADocumentLineWithALotShowPriceOneWithExpiryAndLot) {
  // Three levels are named on purpose: a document line must still show a single page, that of
  // price 1.
  shell::LabelCaptions() = {"Precio 1", "Precio 2", "Mayor:", "", "", ""};
  auto record = StaleRecord();
  shell::SetDouble(record.data(), RC::Vencimiento, 46753);
  shell::SetLote(record.data(), "L-7");
  ui::TFormPtr<TQuenzCostosForm> f(ui::TForm::Create<TQuenzCostosForm>(nullptr));
  shell::TLineCosts line;
  line.ConLote = true;
  // The record travels as a byte string. The explicit size is needed because the record holds zero
  // bytes, at which a plain C string would end.
  line.CostRecord.assign(reinterpret_cast<const char*>(record.data()), record.size());
  line.Items = inventario->FI_INVENTARIOS;
  // Takes the place of both LoadCostos and SetItemCosts: the record, the item table and the lot
  // switch all come in the one structure.
  f->SetDocumentLineCosts(line);
  Run(*f, [&] {
    EXPECT_EQ(f->windowTitle(), "Costos y Precios en moneda nacional");
    ASSERT_EQ(Find<QTabWidget>(*f, "PageControl1")->count(), 1);
    EXPECT_EQ(Find<QTabWidget>(*f, "PageControl1")->tabText(0), "Precio 1");
    EXPECT_TRUE(Find<ui::TQuenzDateEdit>(*f, "EditVencimiento")->isVisible());
    EXPECT_FALSE(Find<ui::TQuenzDateEdit>(*f, "EditVencimiento")->text().isEmpty());
    EXPECT_EQ(Find<QLineEdit>(*f, "EditLote")->text(), "L-7");
    EXPECT_FALSE(Find<QCheckBox>(*f, "CheckPercibido")->isVisible());
    EXPECT_EQ(Find<QLabel>(*f, "Label_NuevoCosto")->text(), "Costo Operación : ");
    Picture(*f, "CostosLineaConLote");
    f->SetModalResult(ui::mrOk);
  });
}

TEST_P(CostWindowsTest, CostsCloseIsRefusedWhileTheImportPanelShowsAndAPerceivedTaxStillCloses) {
  shell::SessionSettings().FlagMonedas = true;
  shell::SessionSettings().MonedaDefecto = "BS";
  auto record = StaleRecord();
  // Marks the tax as perceived, so that closing with "Aceptar" at the end shows that this mark
  // raises no message in a window that only displays.
  shell::SetFlag(record.data(), RC::Percibido, true);
  shell::TItemCostsSettings s;
  s.MonedaExtranjera = true;
  s.FactorMoneda = 45000;
  s.DescripcionMoneda = "Dólar";
  auto f = Costs(record, s);
  const int result = Run(*f, [&] {
    ASSERT_TRUE(Find<QPushButton>(*f, "B_Importacion019")->isVisible());
    QTest::mouseClick(Find<QPushButton>(*f, "B_Importacion019"), Qt::LeftButton);
    EXPECT_TRUE(Find<QFrame>(*f, "PanelImportado")->isVisible());
    // The pages are locked while the panel is open, so the user has to leave the panel before
    // going on with the window.
    EXPECT_FALSE(Find<QTabWidget>(*f, "PageControl1")->isEnabled());
    EXPECT_EQ(Find<QLabel>(*f, "LabelMoneda")->text(), "Dólar");
    EXPECT_EQ(Find<QLabel>(*f, "FactorMoneda")->text(), Num("4.5"));
    EXPECT_FALSE(Find<QPushButton>(*f, "B_Recalculo021")->isEnabled());
    Picture(*f, "CostosImportacion");
    // Closing is refused while the panel is open: the result falls back to mrNone and the modal
    // loop goes on. Accepting the panel first is what lets the later "Aceptar" end the window with
    // mrOk.
    f->SetModalResult(ui::mrOk);
    EXPECT_EQ(f->ModalResult(), ui::mrNone);
    QTest::mouseClick(Find<QPushButton>(*f, "B_ImportadoAceptar001"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(*f, "B_Aceptar001"), Qt::LeftButton);
  });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_TRUE(ui::testing::ShownMessages().empty());  // view only: no perceived-tax error
}

// With six price levels and a foreign currency "Aceptar" stands on the
// page, inside the window, and the import panel opens wholly inside it.
TEST_P(CostWindowsTest, CostsWithSixLevelsHoldAceptarAndTheImportPanelInsideTheWindow) {
  shell::LabelCaptions() = {"Precio 1", "Precio 2", "Precio 3", "Precio 4", "Precio 5", "Precio 6"};
  shell::SessionSettings().FlagMonedas = true;
  shell::SessionSettings().MonedaDefecto = "BS";
  shell::TItemCostsSettings s;
  s.MonedaExtranjera = true;
  s.FactorMoneda = 45000;
  s.DescripcionMoneda = "Dólar";
  auto f = Costs(StaleRecord(), s);
  // Maps the widget's rectangle into window coordinates and asks for it to lie wholly within the
  // window. The window must be an ancestor of the widget, as mapTo requires, and the answer counts
  // only once the window is shown and laid out.
  auto inside = [&](QWidget* w) {
    return QRect(QPoint(0, 0), f->size()).contains(QRect(w->mapTo(f.get(), QPoint(0, 0)), w->size()));
  };
  const int result = Run(*f, [&] {
    EXPECT_TRUE(inside(Find<QPushButton>(*f, "B_Aceptar001")))
        << Find<QPushButton>(*f, "B_Aceptar001")->mapTo(f.get(), QPoint(0, 0)).y() << " in " << f->height();
    EXPECT_TRUE(
        Find<QTabWidget>(*f, "PageControl1")->currentWidget()->isAncestorOf(Find<QPushButton>(*f, "B_Aceptar001")));
    QTest::mouseClick(Find<QPushButton>(*f, "B_Importacion019"), Qt::LeftButton);
    ASSERT_TRUE(Find<QFrame>(*f, "PanelImportado")->isVisible());
    EXPECT_TRUE(inside(Find<QFrame>(*f, "PanelImportado")))
        << Find<QFrame>(*f, "PanelImportado")->height() << " high at " << Find<QFrame>(*f, "PanelImportado")->y()
        << " in " << f->height();
    // Asks whether the sixth level's entry shows within the panel itself, so the entry for the
    // last level is there and not merely created.
    EXPECT_TRUE(f->Levels[5].Importado->isVisibleTo(Find<QFrame>(*f, "PanelImportado")));
    Picture(*f, "CostosSeisNiveles");
    QTest::mouseClick(Find<QPushButton>(*f, "B_ImportadoAceptar001"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(*f, "B_Aceptar001"), Qt::LeftButton);
  });
  EXPECT_EQ(result, ui::mrOk);
}

TEST_P(CostWindowsTest, CostsPartsButtonShowsThePreparedPartsAt620By336) {
  ui::TFormPtr<TSustitutosForm> parts(ui::TForm::Create<TSustitutosForm>(nullptr));
  parts->Configure(shell::PreparedPartsSettings(shell::kDemoComposite));
  // LoadParts may show a message, so an answer is kept ready for it. If it is not used,
  // ClearModalAnswers drops it; otherwise it would answer the costs window, the next modal to
  // open.
  ui::testing::AnswerNextModal(ui::mrOk);
  parts->LoadParts();
  ui::testing::ClearModalAnswers();
  shell::TItemCostsSettings s;
  s.Clasificacion = 2;
  // The costs window gets a plain pointer while the test keeps ownership. Since parts is declared
  // before f, it is destroyed after it.
  s.Parts = parts.get();
  auto f = Costs(ItemRecord(shell::kDemoComposite), s);
  Run(*f, [&] {
    ASSERT_TRUE(Find<QPushButton>(*f, "B_Compuesto020")->isVisible());
    EXPECT_TRUE(Find<ui::TQuenzNumberEdit>(*f, "CostoPromedio")->isReadOnly());
    // Queued while the costs window is already running, so it is taken by the parts window that
    // the click below opens on top of it.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      EXPECT_EQ(&w, parts.get());
      EXPECT_EQ(w.width(), 620);
      // A maximum equal to the width means that the user cannot widen the window.
      EXPECT_EQ(w.maximumWidth(), 620);
      EXPECT_EQ(w.windowTitle(), "Partes del compuesto");
      EXPECT_EQ(parts->FilledRowCount(), 3);
      return ui::mrOk;
    });
    QTest::mouseClick(Find<QPushButton>(*f, "B_Compuesto020"), Qt::LeftButton);
    f->SetModalResult(ui::mrOk);
  });
  ExpectTablesUntouched();
}

TEST_P(CostWindowsTest, CostsRedenominatedTotalOnlyBefore2008AndValuesReadableWhenUnshown) {
  shell::CommonSettings().ReconversionFactor = 1000;
  struct Case {
    int Year;
    bool Shown;
  };
  for (const Case c : {Case{2007, true}, Case{2008, false}}) {
    // The work date, not the clock of the machine, decides whether the redenominated total shows,
    // so it is set before the window is built.
    shell::SessionSettings().FechaTrabajo = TodayText(c.Year);
    shell::TItemCostsSettings s;
    auto f = Costs(StaleRecord(), s);
    EXPECT_EQ(f->CostoPromedioValue(), 100 * kCostUnit);  // prepared, not shown
    Run(*f, [&] {
      EXPECT_EQ(f->Levels[0].TotalFuerte->isVisible(), c.Shown) << c.Year;
      // 140.00 / 1000 is 0.14, or 1400 ten-thousandths. The value is worked out in both years;
      // only its visibility depends on the date.
      EXPECT_EQ(f->Levels[0].TotalFuerte->InitText(), 1400);  // 140 / 1000
      if (c.Shown) Picture(*f, "CostosBolivarFuerte");
      f->SetModalResult(ui::mrOk);
    });
  }
}

// ---- costs by lot

TEST_P(CostWindowsTest, LotsListedClickedReadOnlyWithTheMarginOfAnAmountProfit) {
  // The window only displays: the list can be used to choose a lot, but the include and save
  // buttons and the entries stay disabled, before and after a click.
  auto f = Lots();
  Run(*f, [&] {
    ASSERT_EQ(Find<ui::TOwnerDrawList>(*f, "ListLotes")->Count(), 2);
    EXPECT_TRUE(Find<ui::TOwnerDrawList>(*f, "ListLotes")->isEnabled());
    EXPECT_EQ(Find<QTabWidget>(*f, "PageControl1")->count(), 1);
    EXPECT_EQ(Find<QTabWidget>(*f, "PageControl1")->tabText(0), "Precio 1");
    EXPECT_FALSE(Find<QPushButton>(*f, "B_Incluir009")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*f, "B_Grabar012")->isEnabled());
    EXPECT_FALSE(Find<ui::TQuenzNumberEdit>(*f, "CostoActual")->isEnabled());
    ClickRow(*Find<ui::TOwnerDrawList>(*f, "ListLotes"), 0);
    EXPECT_EQ(Find<QLineEdit>(*f, "NLote")->text(), "B-100");
    // The page is recomputed as 100 plus 12% of 100, which also sets the rounding back to the
    // first choice.
    EXPECT_EQ(f->Pages[0].Total->InitText(), 112 * kCostUnit);  // stored 120, recomputed
    EXPECT_EQ(f->Pages[0].TipoRedondeo->currentIndex(), 0);
    // The profit of this lot is an amount, not a percentage, so the label gives its share of the
    // price: (100 - 80) / 100 = 20%.
    EXPECT_EQ(Find<QLabel>(*f, "Label_PorcentUt1")->text(), Num("20.00%"));  // 20 on 100 at cost 80
    EXPECT_EQ(f->CostCellText(0).trimmed(), Num("80.00"));
    Picture(*f, "CostosLote");
    ClickRow(*Find<ui::TOwnerDrawList>(*f, "ListLotes"), 1);
    EXPECT_EQ(Find<QLineEdit>(*f, "NLote")->text(), "BL-200");
    EXPECT_FALSE(f->Pages[0].SinImpuesto->isEnabled());
    f->SetModalResult(ui::mrOk);
  });
  Currency price = 0, cost = 0;
  // Asked after the window has closed, with the other lot: the figures are found by lot and do not
  // depend on the window being open.
  f->GetLotCostAndPrice("BL-200", 202, price, cost);
  EXPECT_EQ(price, 50 * kCostUnit);
  EXPECT_EQ(cost, 40 * kCostUnit);
  ExpectTablesUntouched();
}

TEST_P(CostWindowsTest, LotsPageTitlesHiddenCostsAndTheReadOnlyImportPanel) {
  struct Case {
    std::array<std::string, 6> Names;
    QString Title;
  };
  // Without any name the page is titled "Precio"; otherwise the first name found is used without
  // its colon. The title alone changes, as the first page shows the price 100 in both cases.
  for (const Case& c : {Case{{"", "", "", "", "", ""}, "Precio"}, Case{{"", "", "Mayor:", "", "", ""}, "Mayor"}}) {
    shell::LabelCaptions() = c.Names;
    auto f = Lots();
    Run(*f, [&] {
      EXPECT_EQ(Find<QTabWidget>(*f, "PageControl1")->tabText(0), c.Title);
      ClickRow(*Find<ui::TOwnerDrawList>(*f, "ListLotes"), 0);
      EXPECT_EQ(f->Pages[0].SinImpuesto->InitText(), 100 * kCostUnit);
      f->SetModalResult(ui::mrOk);
    });
  }
  shell::SessionSettings().FlagMonedas = true;
  shell::SessionSettings().MonedaDefecto = "BS";
  shell::TLotCostsSettings s;
  // Hiding the costs must cover both places that would reveal them: the cost cells of the list and
  // the profit entry of the page.
  s.HideCosts = true;
  s.ForeignCurrency = true;
  s.CurrencyName = "Dólar";
  auto f = Lots(s);
  Run(*f, [&] {
    EXPECT_EQ(f->CostCellText(0), "No Disponible");
    EXPECT_EQ(f->CostCellText(1), "No Disponible");
    EXPECT_FALSE(f->Pages[0].Utilidad->isVisible());
    ASSERT_TRUE(Find<QToolButton>(*f, "B_Importado019")->isVisible());
    QTest::mouseClick(Find<QToolButton>(*f, "B_Importado019"), Qt::LeftButton);
    EXPECT_TRUE(Find<QFrame>(*f, "PanelImportado")->isVisible());
    EXPECT_FALSE(Find<ui::TQuenzNumberEdit>(*f, "ImportadoPrecio1")->isEnabled());
    // The list header is hidden while the import panel is open and must come back when the panel
    // is accepted.
    EXPECT_FALSE(Find<ui::TInfoHeader>(*f, "HeaderControl1")->isVisible());
    Picture(*f, "CostosLoteImportacion");
    QTest::mouseClick(Find<QPushButton>(*f, "BImportadoAceptar001"), Qt::LeftButton);
    EXPECT_TRUE(Find<ui::TInfoHeader>(*f, "HeaderControl1")->isVisible());
    f->SetModalResult(ui::mrOk);
  });
}

// ---- stock

class StockWindowTest : public CostWindowsTest {
 protected:
  // A stock window with its settings and the prepared windows it takes costs and lot prices from;
  // nullptr stands for one the test does without. The caller keeps those windows and must let them
  // outlive this one.
  ui::TFormPtr<TQuenzExistenciasForm> Stock(const shell::TStockSettings& Settings,
                                            const shell::IItemCostsWindow* CostsWindow,
                                            const shell::ILotCostsWindow* LotsWindow) {
    ui::TFormPtr<TQuenzExistenciasForm> f(ui::TForm::Create<TQuenzExistenciasForm>(nullptr));
    f->SetStock(Settings);
    f->SetPreparedWindows(CostsWindow, LotsWindow);
    return f;
  }
  // The texts of one column from top to bottom, trimmed because the cells may carry padding that
  // the expected texts leave out.
  static std::vector<QString> Column(TQuenzExistenciasForm& f, int Column) {
    std::vector<QString> out;
    for (int i = 0; i < Find<ui::TOwnerDrawList>(f, "ListProductos")->Count(); ++i)
      out.push_back(f.ColumnText(i, Column).trimmed());
    return out;
  }
};

INSTANTIATE_TEST_SUITE_P(Kinds, StockWindowTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

TEST_P(StockWindowTest, WarehousesWithoutStockOrHiddenFromTheUserAreNotListedAndTheCostTotal) {
  // The cost total comes from this prepared window, which is never shown here; the same one serves
  // both users.
  auto costs = Costs(ItemRecord(shell::kDemoWarehouseItem));
  shell::TStockSettings s;
  s.ItemCode = shell::kDemoWarehouseItem;
  s.ByWarehouse = true;
  s.Capacity = 8;
  s.DetailedStock = true;
  s.Minima = 10000;
  s.Height = shell::StockWindowHeight(true, 0);
  s.Caption = shell::StockCaption("Existencia:", true, "Depositos", "Pintura blanca galón");
  struct Case {
    std::string User;
    std::vector<QString> Warehouses;
    QString Cost;
  };
  // 10 at 5.00 and 4 loose of a package of 8: 52.50; with warehouse 73 (6 more).
  for (const Case& c : {Case{"1", {"Depósito Central"}, Num("52.50")},
                        Case{"2", {"Depósito Central", "Depósito Sur"}, Num("82.50")}}) {
    // The user decides which warehouses are listed, and hidden stock stays out of the total as
    // well: user 1 gets 50.00 + 5.00 * 4 / 8 = 52.50, and user 2 gets 6 * 5.00 = 30.00 more.
    shell::SessionUser().UserCode = c.User;
    auto f = Stock(s, costs.get(), nullptr);
    Run(*f, [&] {
      // The title is the caption in capitals, accented letters included.
      EXPECT_EQ(f->windowTitle(), "EXISTENCIA POR DEPOSITOS PINTURA BLANCA GALÓN");
      EXPECT_EQ(Column(*f, 0), c.Warehouses);
      EXPECT_EQ(Column(*f, 2)[0], "Pasillo 3");
      EXPECT_EQ(Column(*f, 3)[0], "Activo");
      EXPECT_EQ(Find<QLabel>(*f, "LabelCosto")->text(), c.Cost);
      EXPECT_TRUE(Find<ui::TQuenzNumberEdit>(*f, "E_Detallado")->isVisible());
      EXPECT_FALSE(Find<ui::TQuenzNumberEdit>(*f, "E_Minima")->isEnabled());
      Picture(*f, QString::fromStdString("ExistenciasDepositos" + c.User));
      f->SetModalResult(ui::mrOk);
    });
  }
  ExpectTablesUntouched();
}

TEST_P(StockWindowTest, LotsByTheirPriceTypeAheadAndASecondActivationKeepsTheRows) {
  // Replaces the running time, so the two-second life of the typed search text is tested without
  // waiting.
  ui::testing::TTestClock clock;
  auto lots = Lots();
  shell::TStockSettings s;
  s.ItemCode = shell::kStockDemoLotItem;
  s.ItemDescription = "Jarabe para la tos 120 ml";
  s.StockMode = 1;
  s.Height = shell::StockWindowHeight(false, 1);
  auto f = Stock(s, nullptr, lots.get());
  Run(*f, [&] {
    EXPECT_EQ(Column(*f, 0), (std::vector<QString>{"B-100", "BL-200"}));
    // The prices come from the prepared lot window and are those before tax: 100.00 for B-100, not
    // the total of 112.00.
    EXPECT_EQ(Column(*f, 2), (std::vector<QString>{Num("100.00"), Num("50.00")}));
    EXPECT_EQ(Find<ui::TInfoHeader>(*f, "HeaderControl1")->Text(0), "Lote");
    // The row pointers are kept so that the check below proves the very same row objects remain,
    // not just equal ones.
    const std::vector<const TExistencia*> first = f->Rows();
    f->ListKey(U'B');
    EXPECT_EQ(Find<ui::TOwnerDrawList>(*f, "ListProductos")->ItemIndex(), 0);
    // At 1.5 seconds the search text is still alive, so the L extends it to "BL" and the selection
    // moves from B-100 to BL-200.
    clock.Advance(1500);
    f->ListKey(U'L');
    EXPECT_EQ(f->SearchText(), "BL");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(*f, "ListProductos")->ItemIndex(), 1);
    // The text expires only 0.5 seconds after the L, so the time runs from the first key and a
    // later key does not renew it.
    clock.Advance(500);  // 2 seconds after "B"
    EXPECT_EQ(f->SearchText(), "");
    Picture(*f, "ExistenciasLotes");
    ui::testing::ClearShownMessages();
    f->LoadRows(Find<ui::TOwnerDrawList>(*f, "ListProductos")->isEnabled());  // what a later activation does
    EXPECT_EQ(f->Rows(), first);
    f->SetModalResult(ui::mrOk);
  });
  ExpectTablesUntouched();
}

TEST_P(StockWindowTest, ALotItemWithoutLotsAndAMatrixWithoutAxesShowOneEmptyRow) {
  shell::TStockSettings s;
  s.ItemCode = "SINLOTES";
  s.StockMode = 1;
  // A lot window loaded for an item without lots, so the stock window has a source to ask but gets
  // nothing from it.
  ui::TFormPtr<TQuenzCostosLoteForm> none(ui::TForm::Create<TQuenzCostosLoteForm>(nullptr));
  const auto record = ItemRecord("SINLOTES");
  none->LoadLotes(record.data(), nullptr, 0, "SINLOTES", *inventario->FL_INVLOTES);
  auto f = Stock(s, nullptr, none.get());
  RunAnsweringAMessage(*f, [&] {
    ui::testing::ProcessEvents();  // the window active again after the message
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, kLotsMissingMessage);
    EXPECT_EQ(Find<ui::TOwnerDrawList>(*f, "ListProductos")->Count(), 1);
    EXPECT_FALSE(Find<ui::TOwnerDrawList>(*f, "ListProductos")->isEnabled());
    f->SetModalResult(ui::mrOk);
  });
  // Without this the count of one message below would include the message of the first window.
  ui::testing::ClearShownMessages();
  // Matrix mode with no axes set, which the window answers with a message and a disabled list.
  s.StockMode = 2;
  auto g = Stock(s, nullptr, nullptr);
  RunAnsweringAMessage(*g, [&] {
    ui::testing::ProcessEvents();
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_TRUE(ui::testing::ShownMessages().back().Text.startsWith(
        "La matriz del inventario no ha sido configurada. Seleccione la opción de "));
    EXPECT_FALSE(Find<ui::TOwnerDrawList>(*g, "ListProductos")->isEnabled());
    g->SetModalResult(ui::mrOk);
  });
}

TEST_P(StockWindowTest, AMatrixItemLooksUpSixCellsPerWarehouse) {
  shell::SessionUser().UserCode = "2";
  shell::TStockSettings s;
  s.ItemCode = shell::kStockDemoMatrixItem;
  s.StockMode = 2;
  s.ByWarehouse = true;
  // Two sizes by three colours make six cells a warehouse. The colour changes fastest: row 0 is
  // S/Rojo, row 5 is M/Azul, and row 6 begins the next warehouse.
  s.Axes = shell::MatrixAxes(2, 3, "Talla", "Color", shell::DemoSizes(), shell::DemoColours());
  auto f = Stock(s, nullptr, nullptr);
  Run(*f, [&] {
    // The cells are looked up in every warehouse of the table, while the list holds 12 rows, two
    // warehouses of six cells. The count guards against extra lookups, which matter most through a
    // server.
    EXPECT_EQ(f->FindKeyCalls(), 6 * inventario->FDP_DEPOSITO->RecordCount());  // 6 cells a warehouse
    ASSERT_EQ(Find<ui::TOwnerDrawList>(*f, "ListProductos")->Count(), 12);
    EXPECT_EQ(Find<ui::TInfoHeader>(*f, "HeaderControl1")->Text(3), "Talla/Color");
    EXPECT_EQ(f->ColumnText(0, 3), "S/Rojo");
    EXPECT_EQ(f->ColumnText(5, 3), "M/Azul");
    EXPECT_EQ(f->ColumnText(11, 0), "Depósito Norte");
    EXPECT_EQ(f->ColumnText(11, 1).trimmed(), Num("12.00"));
    Picture(*f, "ExistenciasMatriz");
    f->SetModalResult(ui::mrOk);
  });
  // Not kept by warehouse: one row with the item's description and status.
  shell::TStockSettings plain;
  plain.ItemCode = "ITEM002";
  plain.ItemDescription = "Arroz integral 1 Kg";
  plain.ItemActive = false;
  auto g = Stock(plain, nullptr, nullptr);
  Run(*g, [&] {
    ASSERT_EQ(Find<ui::TOwnerDrawList>(*g, "ListProductos")->Count(), 1);
    EXPECT_TRUE(Find<ui::TOwnerDrawList>(*g, "ListProductos")->isEnabled());
    EXPECT_EQ(g->ColumnText(0, 0), "Arroz integral 1 Kg");
    EXPECT_EQ(g->ColumnText(0, 3), "Inactivo");
    EXPECT_EQ(Find<QLabel>(*g, "LabelItems")->isVisible(), false);
    Picture(*g, "ExistenciasSinDeposito");
    g->SetModalResult(ui::mrOk);
  });
}

}  // namespace
}  // namespace tarvel::inventory
