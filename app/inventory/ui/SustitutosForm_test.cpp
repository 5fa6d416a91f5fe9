/*
 * Drives the window that lists an item's substitutes or a composite's parts, once for each session
 * kind. A test configures the window with one of the shell's settings, loads rows through
 * LoadSustitutos, LoadParts or LoadPartLines, and reads back row texts, quantity and cost cells,
 * labels and column positions. Checks of visibility run while the window is shown, mostly inside
 * Run. The fixture keeps the window and the helpers that click, read rows and add composites, and
 * some tests end by comparing the table files with the snapshot in filesAtStart to show that
 * nothing was written.
 */
#include "app/inventory/ui/SustitutosForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <functional>

#include "app/inventory/ui/ItemListFixture_testutil.h"
#include "app/shell/core/CommonRoutines.h"
#include "platform/ui/Controls.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::inventory {
namespace {

using ui::testing::Find;

using data::TVariant;

// Owns one window per test on top of the item-list fixture, which supplies the tables, the
// snapshot of the files and the session kind.
class SustitutosFormTest : public testing::ItemListFixture {
 protected:
  // The base goes first because it supplies the data the window works on. Both decimal settings
  // are fixed at 2 so that expected texts such as 1.50 and 37.00 do not depend on defaults.
  void SetUp() override {
    ItemListFixture::SetUp();
    shell::CommonSettings().DefaultQuantityDecimals = 2;
    shell::CommonSettings().DefaultAmountDecimals = 2;
    form.reset(ui::TForm::Create<TSustitutosForm>(nullptr));
  }
  // Reverse order of SetUp: the window is destroyed while the fixture's data still exists.
  void TearDown() override {
    form.reset();
    ItemListFixture::TearDown();
  }
  // A number text in the program's formats ("1.50" with its separator).
  static QString Num(const char* Text) {
    // Takes the dot as the decimal mark and swaps in the current separator, so the expected texts
    // hold under either regional format.
    QString t = QString::fromLatin1(Text);
    t.replace(QLatin1Char('.'), QChar(GetFormatSettings().DecimalSeparator));
    return t;
  }
  // Shows the window modally; Work runs on it once shown.
  int Run(const std::function<void(TSustitutosForm&)>& Work) {
    // The result is the window's modal result. Work runs in a lambda, so a failing ASSERT in it
    // leaves only that lambda, and the test goes on after Run.
    return RunModal(*form, [&] { Work(*form); });
  }
  // The suffix keeps the pictures of the two session kinds apart, so one run does not overwrite
  // the other's.
  void Picture(const QString& Name) { SavePicture(*form, Name + (Remote() ? "Remoto" : "")); }
  std::vector<std::string> Texts() {
    // Reads the rows as the list holds them, so an empty load gives one blank text and not an
    // empty vector; FilledRowCount is what tells the two apart.
    std::vector<std::string> out;
    for (int i = 0; i < Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->Count(); ++i)
      out.push_back(Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->Text(i).toStdString());
    return out;
  }
  void ClickRow(int Index, bool Double = false) {
    // ItemRect gives viewport coordinates, and a scrolling Qt widget takes its mouse events on the
    // viewport, so the click is sent there and not to the list itself. Index must be an existing
    // row.
    const QPoint at = Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->ItemRect(Index).center();
    QWidget* v = Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->viewport();
    if (Double) QTest::mouseDClick(v, Qt::LeftButton, {}, at);
    else QTest::mouseClick(v, Qt::LeftButton, {}, at);
  }
  // Adds rows to Scompuesto for composite Code: (part, line, quantity,
  // stored cost).
  struct TPartRow {
    // A code that no item has is allowed; KIT003 uses one on purpose.
    const char* Part;
    int Line;
    // Both are raw Currency values in ten-thousandths: 100000 is a quantity of 10 and 5000 a cost
    // of 0.50.
    Currency Quantity, Stored;
  };
  // Each row is appended and posted to the shared composites table, so call this before the parts
  // are loaded.
  void AddComposite(const std::string& Code, std::initializer_list<TPartRow> Rows) {
    TTarvelTable& t = *inventario->FC_COMPUESTOS;
    for (const TPartRow& r : Rows) {
      t.Append();
      t.FieldByName("FC_CODIGOC")->SetAsString(Code);
      t.FieldByName("FC_CODIGOP")->SetAsString(r.Part);
      t.FieldByName("FC_TIPO")->SetAsInteger(1);
      t.FieldByName("FC_NOL")->SetAsInteger(r.Line);
      t.FieldByName("FC_CANTIDAD")->SetAsCurrency(r.Quantity);
      t.FieldByName("FC_LASTCOSTO")->SetAsCurrency(r.Stored);
      t.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
      t.Post();
    }
    // Adding rows changes the table files, so the snapshot is taken again; otherwise a later
    // comparison would report these rows as changes made by the window.
    filesAtStart = TableFiles();
  }
  // Prepares the parts list as the items window does; the count of
  // messages its load showed.
  std::size_t PrepareParts(const std::string& Code) {
    // The settings come before LoadParts, which works under them. A test that wants another
    // presentation calls Configure again afterwards.
    form->Configure(shell::PreparedPartsSettings(Code));
    form->SetHelpContext(shell::kItemPartsHelpContext);
    // Messages left from earlier steps would be counted in the result, so the record is emptied
    // just before the load.
    ui::testing::ClearShownMessages();
    // Loading may show the changed-cost message, which is modal; the answer queued here lets the
    // load go on without a user.
    ui::testing::AnswerNextModal(ui::mrOk);
    form->LoadParts();
    // When no message came, the queued answer is still waiting and would answer some later modal
    // window, so it is dropped.
    ui::testing::ClearModalAnswers();
    return ui::testing::ShownMessages().size();
  }

  // Created in SetUp and released in TearDown; a test may reset it to start again with a fresh
  // window.
  ui::TFormPtr<TSustitutosForm> form;
};

INSTANTIATE_TEST_SUITE_P(Kinds, SustitutosFormTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

TEST_P(SustitutosFormTest, SubstitutesShowOnlyTheListAndACentredExitThatEnterAndDoubleClickLeaveAlone) {
  TTarvelTable& items = *inventario->FI_INVENTARIOS;
  // LoadSustitutos is handed the table itself, so the table must stand on the wanted item first.
  // The ASSERT stops the test when the item is absent, before another record's substitutes are
  // loaded.
  ASSERT_TRUE(items.FindKey({TVariant(shell::kDemoItemWithLists)}));
  form->Configure(shell::SubstitutesSettings("Arroz blanco 1 Kg", "Código", "Descripción"));
  form->LoadSustitutos(items);
  EXPECT_EQ(form->FilledRowCount(), 2);
  EXPECT_EQ(form->Caption(), "Sustitutos Arroz blanco 1 Kg");
  const int result = Run([&](TSustitutosForm& f) {
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], ItemRowText(1, "ITEM002", "Arroz integral 1 Kg"));
    // A substitute whose code has no item keeps its row and shows the not-available description.
    // Its number is 3 although it is the second row, so the number is not the row's position.
    EXPECT_EQ(texts[1], ItemRowText(3, shell::kDemoUnknownItem, kDescripcionNoDisponible));
    EXPECT_TRUE(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->isEnabled());
    // isVisible is false for any widget whose window is not shown, so this check means something
    // only while the window runs.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             Find<QLineEdit>(f, "EditDesde"), Find<QToolButton>(f, "B_InfoInv006"), Find<QLabel>(f, "Label1"),
             Find<ui::TShape>(f, "Shape4"), Find<QPushButton>(f, "B_Incluir009"), Find<QPushButton>(f, "B_Borrar010"),
             Find<QLabel>(f, "LabelCosto"), Find<QLabel>(f, "LabelCostoMonto"), Find<QFrame>(f, "PanelEdit")})
      EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(Find<QPushButton>(f, "B_Salir016")->isVisible());
    // Centring uses whole-number division, so an odd difference in widths rounds down by half a
    // pixel.
    EXPECT_EQ(Find<QPushButton>(f, "B_Salir016")->x(),
              (Find<QFrame>(f, "Panel1")->width() - Find<QPushButton>(f, "B_Salir016")->width()) / 2);
    Find<ui::TOwnerDrawList>(f, "ListSustitutos")->setFocus();
    // The list is enabled and focused, so the click, Enter and the double click do reach it; the
    // lines after them check that no editor opens and that the rows stay the same.
    ClickRow(0);
    QTest::keyClick(Find<ui::TOwnerDrawList>(f, "ListSustitutos"), Qt::Key_Return);
    ClickRow(1, true);
    EXPECT_FALSE(Find<QFrame>(f, "PanelEdit")->isVisible());
    EXPECT_FALSE(f.Editing());
    EXPECT_EQ(Texts(), texts);
    // Clears the selection so that the picture shows the rows without a highlight.
    Find<ui::TOwnerDrawList>(f, "ListSustitutos")->SetItemIndex(-1);
    Picture("Sustitutos");
    QTest::mouseClick(Find<QPushButton>(f, "B_Salir016"), Qt::LeftButton);
  });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_EQ(form->TablaInventario->Tag(), kTablaInventarioTag);
  EXPECT_EQ(TableFiles(), filesAtStart);
  ExpectSharedTablesPlain();
}

TEST_P(SustitutosFormTest, AnEmptyListShowsOneDisabledRowAndATotalOfNought) {
  form->Configure(shell::CompositePartsSettings("SINPARTES", false, true, "Código", "Descripción"));
  EXPECT_EQ(PrepareParts("SINPARTES"), 0u);
  EXPECT_EQ(form->FilledRowCount(), 0);
  Run([&](TSustitutosForm& f) {
    ASSERT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Count(), 1);
    // The single row is a blank filler, which is why FilledRowCount is 0 while the list's Count is
    // 1.
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Text(0), "");
    EXPECT_FALSE(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->isEnabled());
    EXPECT_TRUE(Find<QLabel>(f, "LabelCostoMonto")->isVisible());
    EXPECT_EQ(Find<QLabel>(f, "LabelCostoMonto")->text().trimmed(), Num("0.00"));
    EXPECT_EQ(f.QuantityCellText(0), "");
    Picture("PartesVacio");
  });
}

TEST_P(SustitutosFormTest, PartsOfTheDemoCompositeWithQuantitiesStoredCostsAndTheChangedCostMessage) {
  ASSERT_EQ(PrepareParts(shell::kDemoComposite), 1u);
  // Index 0 exists because the ASSERT above has already required exactly one message.
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text.toStdString(), kMessageCostsChanged);
  EXPECT_EQ(form->HelpContext(), shell::kItemPartsHelpContext);
  // Configured again without loading: the three rows stay, and only the presentation changes.
  form->Configure(shell::CompositePartsSettings(shell::kDemoComposite, false, true, "Código", "Descripción"));
  EXPECT_EQ(form->width(), 620);
  EXPECT_EQ(Find<ui::TInfoHeader>(*form, "HeaderControl1")->Width(1), 250);
  Run([&](TSustitutosForm& f) {
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    // A row text starts with a six-digit number followed by the code, so the first 13 characters
    // cover 6 digits and the 7 letters of ITEM003.
    EXPECT_EQ(texts[0].substr(0, 13), "000001ITEM003");
    EXPECT_EQ(texts[1].substr(0, 13), "000002ITEM004");
    EXPECT_EQ(texts[2].substr(0, 13), "000003ITEM002");
    EXPECT_EQ(f.QuantityCellText(0), "10");     // whole units
    EXPECT_EQ(f.QuantityCellText(2), Num("1.50"));   // with decimals
    EXPECT_EQ(f.CostCellText(0), Num("0.50"));       // the stored cost
    EXPECT_TRUE(Find<QLabel>(f, "LabelCosto")->isVisible());
    EXPECT_EQ(Find<QLabel>(f, "LabelCostoMonto")->text().trimmed(), Num("37.00"));
    EXPECT_EQ(Find<QLabel>(f, "LabelCostoMonto")->x() + Find<QLabel>(f, "LabelCostoMonto")->width(),
              Find<QFrame>(f, "Panel1")->width() - 7);
    EXPECT_EQ(Find<QLabel>(f, "LabelCosto")->x() + Find<QLabel>(f, "LabelCosto")->width(),
              Find<QLabel>(f, "LabelCostoMonto")->x() - 5);
    // Painting the window brings ColumnLines up to date, so grab comes before they are read.
    f.grab();
    // The second line lies one section further right: 146 + 250 = 396, with the 250 checked above
    // as the width of section 1.
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->ColumnLines, (std::vector<int>{146, 396, 477}));
    Picture("PartesCompuesto");
  });
  EXPECT_EQ(TableFiles(), filesAtStart);
  ExpectSharedTablesPlain();

  // Without costs: every cost cell reads "No Disponible", no total.
  form->Configure(shell::CompositePartsSettings(shell::kDemoComposite, true, true, "Código", "Descripción"));
  Run([&](TSustitutosForm& f) {
    EXPECT_EQ(f.CostCellText(0), "No Disponible");
    EXPECT_EQ(f.CostCellText(2), "No Disponible");
    EXPECT_FALSE(Find<QLabel>(f, "LabelCosto")->isVisible());
    EXPECT_FALSE(Find<QLabel>(f, "LabelCostoMonto")->isVisible());
    Picture("PartesSinCostos");
  });
}

TEST_P(SustitutosFormTest, TheCostMessageComesOnceAndNotWhenChangesCancelOut) {
  // ITEM003 costs 0.10 more now, ITEM004 0.05 less: 10 x 0.10 = 20 x 0.05.
  AddComposite("KIT002", {{"ITEM003", 1, 100000, 5000}, {"ITEM004", 2, 200000, 3000}});
  EXPECT_EQ(PrepareParts("KIT002"), 0u);
  EXPECT_EQ(form->FilledRowCount(), 2);
  // A part no item has: no description, current cost 0.
  AddComposite("KIT003", {{"NOHAY", 1, 10000, 10000}});
  // A new window, so the row read below can only belong to KIT003.
  form.reset(ui::TForm::Create<TSustitutosForm>(nullptr));
  EXPECT_EQ(PrepareParts("KIT003"), 1u);
  EXPECT_EQ(RowDescriptionText(Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->Text(0).toStdString()),
            shell::PadBlanks(kDescripcionNoDisponible, 60));
  ExpectSharedTablesPlain();
}

TEST_P(SustitutosFormTest, PartsOfAnOperationShowQuantitiesOnly) {
  form->Configure(shell::OperationPartsSettings());
  // The lines are given directly as code and raw quantity, without a composite in the tables:
  // 30000 shows as 3 and 15000 as 1.50.
  form->LoadPartLines({{"ITEM003", 30000}, {"ITEM002", 15000}, {"NOHAY", 10000}});
  form->ApplyWindowKeyBindings();
  Run([&](TSustitutosForm& f) {
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    // These rows are numbered from 0 by position, unlike the substitutes, whose numbers start at
    // 1.
    EXPECT_EQ(texts[0], ItemRowText(0, "ITEM003", "Tornillo de 1/4 pulgada"));
    EXPECT_EQ(texts[2], ItemRowText(2, "NOHAY", kDescripcionNoDisponible));
    EXPECT_EQ(f.QuantityCellText(0), "3");
    EXPECT_EQ(f.QuantityCellText(1), Num("1.50"));
    EXPECT_FALSE(Find<QLabel>(f, "LabelCosto")->isVisible());
    EXPECT_EQ(Find<ui::TInfoHeader>(f, "HeaderControl1")->Text(0), "Item");
    EXPECT_EQ(Find<ui::TInfoHeader>(f, "HeaderControl1")->Width(1), 392);
    EXPECT_EQ(f.Caption(), "Partes del compuesto.");
    f.grab();
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->ColumnLines, (std::vector<int>{146, 540}));
    Picture("PartesOperacion");
  });
  EXPECT_EQ(TableFiles(), filesAtStart);
}

TEST_P(SustitutosFormTest, TheWindowRefusesToCloseWhileTheQuantityEditorShows) {
  form->Configure(shell::OperationPartsSettings());
  form->LoadPartLines({{"ITEM003", 30000}});
  // Shown without a modal loop, because the test itself calls Close and looks at the window
  // afterwards.
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The panel is made visible directly; its mere visibility is enough to block closing.
  Find<QFrame>(*form, "PanelEdit")->setVisible(true);
  form->Close();
  EXPECT_TRUE(form->isVisible());
  // Down in the list puts the editor away; then the window closes.
  Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->setFocus();
  QTest::keyClick(Find<ui::TOwnerDrawList>(*form, "ListSustitutos"), Qt::Key_Down);
  EXPECT_FALSE(Find<QFrame>(*form, "PanelEdit")->isVisible());
  form->Close();
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace tarvel::inventory
