// The commission, range-table, profit-and-discount and bank windows on the
// demo company, made through the window registry as their openers make
// them, locally and through a database server.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/inventory/ui/InventoryWindows.h"
#include "app/inventory/ui/ItemListFixture_testutil.h"
#include "app/inventory/ui/QuenzBancosSaldosForm.h"
#include "app/inventory/ui/QuenzComisionCategoria.h"
#include "app/inventory/ui/QuenzComisionesVolumenForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DemoCommissions.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/ArrayEditor.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::inventory {
namespace {

using ui::testing::Find;

using data::TVariant;

// Opens the bank and client files, registers the windows and keeps a byte copy of the tables for
// each test. The tests that must not write compare that copy with the files at their end. The two
// mask tests post records of their own, so they leave the comparison out.
class CommissionWindowsTest : public testing::ItemListFixture {
 protected:
  void SetUp() override {
    ItemListFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is tested here
    // before the files are opened.
    if (HasFatalFailure()) return;
    shell::CommonSettings().DefaultAmountDecimals = 2;
    // The captions are shared state that tests blank or rename, so they are copied before the loop
    // replaces them and put back in TearDown.
    savedLabels = shell::LabelCaptions();
    // Captions count from 1 and the array from 0, so index 5 holds "Precio 6 :". The tooltips
    // checked below quote the same names without the colon.
    for (int n = 1; n <= 6; ++n)
      shell::LabelCaptions()[static_cast<std::size_t>(n - 1)] = "Precio " + std::to_string(n) + " :";
    shell::SessionUser().Activar3D = false;
    bancos = std::make_unique<shell::TBancosFiles>(nullptr);
    bancos->BancosOpenFiles();
    clientes = std::make_unique<shell::TClientesFiles>(nullptr);
    clientes->ClientesOpenFiles(false);
    // The tests make their windows by class constant, so registration has to come before the first
    // MakeWindowAs.
    RegisterInventoryWindows();
    // Taken last, so that whatever opening the files does to them is already part of the reference
    // bytes.
    filesAtStart = Files();
  }
  // Releases things in the reverse order of SetUp: the shared overdue table, the captions, the
  // client files, then the bank files, and the base fixture last. The overdue table needs an
  // explicit delete because MakeCommissions releases it from its owner; delete accepts null when a
  // test made none.
  void TearDown() override {
    delete shell::ComisionesVencidasForm().data();
    shell::ComisionesVencidasForm() = nullptr;
    shell::LabelCaptions() = savedLabels;
    clientes.reset();
    bancos.reset();
    ItemListFixture::TearDown();
  }

  // The bytes of the tables these windows read.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> bytes;
    const std::filesystem::path data = Native(shell::FolderSettings().DirectorioDatos);
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      // rfind from position 0 can match only at the start of the name, so this is a prefix test.
      // It takes in each file that begins with the table's name, whatever its extension.
      for (const char* base : {"Svendedores", "Scategoria", "Starjetas", "Sbancos", "SFixed", "Stransbanco"})
        if (name.rfind(base, 0) == 0) {
          // Binary mode keeps the bytes as they are on disk, without newline conversion.
          std::ifstream in(entry.path(), std::ios::binary);
          std::ostringstream all;
          all << in.rdbuf();
          bytes[name] = all.str();
        }
    }
    return bytes;
  }

  // Moves the table's own cursor to the record and returns the same table, not a copy. A second
  // call on that table therefore moves the record an earlier caller was reading. A missing code
  // fails the test but still returns the table.
  static TTarvelTable* At(TTarvelTable* Table, const std::string& Code) {
    EXPECT_TRUE(Table->FindKey({TVariant(Code)})) << Code;
    return Table;
  }
  TTarvelTable* Seller(const std::string& Code) { return At(clientes->FV_VENDEDORE, Code); }
  TTarvelTable* Category(const std::string& Code) { return At(inventario->FD_CATEGORIAS, Code); }

  // Shows Form modally and runs Work on it once it is active.
  template <class Form>
  void Show(Form& F, const std::function<void(Form&)>& Work) {
    // The references captured by Work stay valid because the call returns after the window has
    // closed. Each Work in these tests ends by clicking an accept button, which is what closes it.
    RunModal(F, [&] { Work(F); });
  }
  // The suffix gives the remote run its own picture names, so the two session kinds don't
  // overwrite each other's.
  void Picture(QWidget& W, const QString& Name) { SavePicture(W, Name + (Remote() ? "Remoto" : "")); }

  // A range table window made through the registry.
  shell::TMadeWindow<shell::ICommissionTable> MakeTable() {
    auto made = shell::MakeWindowAs<shell::ICommissionTable>(shell::kCommissionTableClass, nullptr);
    // ASSERT_TRUE returns without a value and can't be used in a function that returns one. The
    // failure is recorded here, and a caller that must stop tests the result again.
    EXPECT_TRUE(made);
    return made;
  }
  // The presentation for overdue documents. Whole ranges give the limits the picture "####" in
  // place of the one with decimals. The header text set here is replaced by "% Comisión" when the
  // percentage box is shown and checked, as the Vencidos case below expects.
  static shell::TRangeTablePresentation OverduePresentation() {
    shell::TRangeTablePresentation p;
    p.WholeRanges = true;
    p.TabCaption = "Días";
    p.TabHint = "Disminuir la comisión en función de los días posteriores al vencimiento";
    p.HeaderSection3 = "% Retención";
    return p;
  }
  // The commission window and the shared overdue table, as the sellers and
  // categories windows make them.
  shell::TMadeWindow<shell::ICategoryCommissions> MakeCommissions() {
    // The overdue table has to exist before LoadComisiones runs, because loading a seller or
    // category also fills this shared table.
    auto overdue = MakeTable();
    overdue.Window->SetPresentation(OverduePresentation());
    // release() gives up ownership to the shared pointer, so the form outlives the local variable.
    // From here the test must delete it: the loops do so at the end of each turn, and TearDown
    // deletes one that is left.
    shell::ComisionesVencidasForm() = overdue.Form.release();
    auto made = shell::MakeWindowAs<shell::ICategoryCommissions>(shell::kCategoryCommissionsClass, nullptr);
    EXPECT_TRUE(made);
    // Only the commission window is made read-only here. The collections test checks that the
    // overdue table it opens is read-only too.
    made.Window->SetReadOnly(true);
    return made;
  }
  // Valid only while a table from MakeCommissions is alive, since the result of the cast is
  // dereferenced without a test.
  TQuenzComisionesVolumenForm& Overdue() {
    return *qobject_cast<TQuenzComisionesVolumenForm*>(shell::ComisionesVencidasForm().data());
  }

  std::unique_ptr<shell::TBancosFiles> bancos;
  std::unique_ptr<shell::TClientesFiles> clientes;
  std::map<std::string, std::string> filesAtStart;
  std::array<std::string, 6> savedLabels;
};

// Runs each TEST_P once for each session kind; Remote() tells a test which one it is in.
INSTANTIATE_TEST_SUITE_P(Kinds, CommissionWindowsTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// Reads as many rows as the editor has, so comparing the result with a vector of kRangeRows values
// also checks the row count.
std::vector<double> Column(const ui::TOvcArrayEditor& A) {
  std::vector<double> v;
  for (int r = 0; r < A.rowCount(); ++r) v.push_back(A.Value(r));
  return v;
}

// ---- range tables ----------------------------------------------------------------------------

TEST_P(CommissionWindowsTest, RangeTablesShowTheFirstTableReadOnly) {
  // One table field and what the window must show for it. The three value lists give just the
  // leading rows and are filled up with zeros before the comparison. Table and Code are kept apart
  // because several cases share one table, whose cursor must be moved again for each.
  struct TCase {
    const char* Name;
    TTarvelTable* Table;
    const char* Code;
    const char* Field;
    shell::TRangeTablePresentation Presentation;
    QString Header;
    bool PercentBox;
    std::vector<double> Desde, Hasta, Result;  // the first rows; the rest zeros
    QString RangePicture;
  };
  shell::TRangeTablePresentation card;
  card.TabCaption = "Retención I.S.L.R.";
  card.TabHint = "Tabla de Retención de I.S.L.R.";
  card.HeaderSection3 = "% Retención";
  card.HidePercentCheck = true;
  card.ResultHint = "Indique % de retención";
  const QString amounts = QStringLiteral("###,###,###,###.##");
  const TCase cases[] = {
      // An empty BLOB: fifteen rows of zeros and the currency's header.
      {"Cero", clientes->FV_VENDEDORE, "V02", "FV_TABLACOMVOLUMEN", {}, "Bolívares. Comisión", true, {}, {}, {},
       amounts},
      {"Volumen", clientes->FV_VENDEDORE, "V01", "FV_TABLACOMVOLUMEN", {}, "% Comisión", true,
       {0, 10000.01, 50000.01}, {10000, 50000, 999999}, {1, 2.5, 4}, amounts},
      // A 40-byte BLOB: its first row, the rest zeros.
      {"Utilidad", clientes->FV_VENDEDORE, "V01", "FV_TABLAUTILIDAD", {}, "Bolívares. Comisión", true, {0}, {500},
       {12.34}, amounts},
      // A card keeps "% Retención" although its results are amounts.
      {"Tarjeta", clientes->FTJ_TARJETA, "TJ01", "FTJ_TABLADEIMPUESTO", card, "% Retención", false, {0, 1000.01},
       {1000, 5000}, {1, 2}, amounts},
      // Overdue documents: whole days; Rangos2 (1 to 999, 99) never shows.
      // The box shows, so the header follows it.
      {"Vencidos", clientes->FV_VENDEDORE, "V01", "FV_TOLERANCIA", OverduePresentation(), "% Comisión", true,
       {1, 31}, {30, 60}, {10, 25.5}, QStringLiteral("####")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto made = MakeTable();
    ASSERT_TRUE(made);
    // The interface covers what openers need. The checks on editors and results need the form
    // class itself.
    auto& f = *dynamic_cast<TQuenzComisionesVolumenForm*>(made.Form.get());
    // Presentation and read-only state are set before the load, in the order the helper for the
    // overdue table also follows.
    made.Window->SetPresentation(c.Presentation);
    made.Window->SetReadOnly(true);
    made.Window->LoadTabla(At(c.Table, c.Code), c.Field);
    Show<TQuenzComisionesVolumenForm>(f, [&](TQuenzComisionesVolumenForm& w) {
      // Section 3 is the heading over the results. With the percentage box shown, it reads "%
      // Comisión" or "Bolívares. Comisión" according to the loaded table; with the box hidden, the
      // presentation's own text stays.
      EXPECT_EQ(Find<ui::THeaderControl>(w, "HeaderControl1")->SectionText(3), c.Header);
      EXPECT_EQ(Find<QCheckBox>(w, "CheckPorcentaje")->isVisible(), c.PercentBox);
      EXPECT_FALSE(Find<QCheckBox>(w, "CheckUtilidad")->isVisible());
      EXPECT_FALSE(Find<QPushButton>(w, "B_Vencidos018")->isVisible());
      EXPECT_FALSE(Find<QPushButton>(w, "B_Clean010")->isVisible());
      EXPECT_EQ(Find<QTabWidget>(w, "TabControl1")->currentIndex(), 0);
      for (auto [editor, expected] : {std::pair{Find<ui::TOvcArrayEditor>(w, "ArrayDesde"), &c.Desde},
                                      std::pair{Find<ui::TOvcArrayEditor>(w, "ArrayHasta"), &c.Hasta},
                                      std::pair{Find<ui::TOvcArrayEditor>(w, "ArrayResult"), &c.Result}}) {
        std::vector<double> all = *expected;
        // Pads the expected rows to the full table. For Volumen, the limits 10000, 50000 and
        // 999999 are followed by twelve zeros, so a stray value in a later row fails the
        // comparison as well.
        all.resize(shell::kRangeRows, 0.0);
        EXPECT_EQ(Column(*editor), all) << editor->objectName().toStdString();
        EXPECT_FALSE(editor->isEnabled()) << editor->objectName().toStdString();
      }
      EXPECT_EQ(Find<ui::TOvcArrayEditor>(w, "ArrayDesde")->Picture(), c.RangePicture);
      EXPECT_EQ(Find<ui::TOvcArrayEditor>(w, "ArrayHasta")->Picture(), c.RangePicture);
      EXPECT_EQ(Find<ui::TOvcArrayEditor>(w, "ArrayResult")->Picture(), amounts);
      EXPECT_FALSE(Find<QCheckBox>(w, "CheckPorcentaje")->isEnabled());
      EXPECT_EQ(Find<QListWidget>(w, "ConstArray")->count(), shell::kRangeRows);
      // One handler serves several controls and answers according to the one passed in. For the
      // constant list it gives the dash between the limits, here in the last row; for an editor,
      // as in the next check, it gives that row's formatted value.
      EXPECT_EQ(w.ArrayDesdeGetItem(Find<QListWidget>(w, "ConstArray"), 14), "        -");
      EXPECT_EQ(w.ArrayDesdeGetItem(Find<ui::TOvcArrayEditor>(w, "ArrayHasta"), 0),
                Find<ui::TOvcArrayEditor>(w, "ArrayHasta")->FormatValue(c.Hasta.empty() ? 0 : c.Hasta[0]));
      if (!c.Presentation.TabCaption.empty()) {
        EXPECT_EQ(Find<QTabWidget>(w, "TabControl1")->tabText(0).toStdString(), c.Presentation.TabCaption);
        EXPECT_EQ(Find<QTabWidget>(w, "TabControl1")->toolTip().toStdString(), c.Presentation.TabHint);
      } else {
        EXPECT_EQ(Find<QTabWidget>(w, "TabControl1")->tabText(0), "Ventas");
      }
      if (!c.Presentation.ResultHint.empty()) {
        EXPECT_EQ(Find<ui::TOvcArrayEditor>(w, "ArrayResult")->toolTip(), "Indique % de retención");
      }
      // A typed key changes nothing.
      QTest::keyClick(Find<ui::TOvcArrayEditor>(w, "ArrayHasta"), Qt::Key_5);
      // An empty list in the case stands for a first row of zero.
      EXPECT_EQ(Find<ui::TOvcArrayEditor>(w, "ArrayHasta")->Value(0), c.Hasta.empty() ? 0 : c.Hasta[0]);
      Picture(w, QString("Tabla") + c.Name);
      QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar001"), Qt::LeftButton);
    });
    // Shows that the accept button closed the window, so the checks inside ran to their end.
    EXPECT_EQ(f.ModalResult(), ui::mrOk);
  }
  EXPECT_EQ(Files(), filesAtStart);
}

// ---- commissions -----------------------------------------------------------------------------

// Whether each entry's text ends in "%".
std::vector<bool> Percentages(const std::array<ui::TQuenzNumberEdit*, 7>& Entries) {
  // Judges by the displayed text, so it tests both that the mask reached the entry and that the
  // entry shows it.
  std::vector<bool> p;
  for (auto* e : Entries) p.push_back(e->text().endsWith('%'));
  return p;
}

TEST_P(CommissionWindowsTest, CommissionsOfSellerAndCategoryShowTheSameLayout) {
  std::vector<std::vector<entry::Currency>> values;
  // The prefix is the letter in which the two tables' field names differ, as in FV_INDEXPORCENT
  // and FD_INDEXPORCENT. The two records lie in different tables, so both cursors can be placed
  // before the loop starts.
  for (const auto& [table, prefix] : {std::pair{Seller("V01"), "V"}, std::pair{Category("CAT01"), "D"}}) {
    SCOPED_TRACE(prefix);
    auto made = MakeCommissions();
    auto& f = *dynamic_cast<TQuenzComisionCategoria*>(made.Form.get());
    made.Window->LoadComisiones(table, prefix);
    made.Window->ShowSalesPage(true);
    // prefix is a structured binding, which C++17 doesn't let a lambda capture by name, so it is
    // copied into a variable of its own.
    Show<TQuenzComisionCategoria>(f, [&, prefix = prefix](TQuenzComisionCategoria& w) {
      // Bits 18, 24 and 25.
      EXPECT_EQ(Percentages(w.Ventas), (std::vector<bool>{true, false, false, false, false, false, true}));
      EXPECT_EQ(Percentages(w.Cobros), (std::vector<bool>{true, false, false, false, false, false, false}));
      std::vector<entry::Currency> v;
      // Sales go in first and collections after them, so index 6 is the last sales entry and index
      // 8 is 7 + 1, the second collection entry. The value checks after the loop depend on this
      // order.
      for (auto* e : w.Ventas) v.push_back(e->InitText());
      for (auto* e : w.Cobros) v.push_back(e->InitText());
      values.push_back(v);
      // With six named levels the third row is at 75 and the offers row at 192. The test with
      // unnamed levels expects the offers row at 75, in the place of the third.
      EXPECT_EQ(w.Ventas[2]->y(), 75);
      EXPECT_EQ(w.Ventas[6]->y(), 192);
      EXPECT_EQ(w.Ventas[0]->toolTip(), "Indique comisiones (Bolívares. o %) para Precio 1 ");
      EXPECT_EQ(w.LabelsV[0]->text(), "Precio 1 :");
      EXPECT_FALSE(Find<QGroupBox>(w, "GroupBox1")->isEnabled());
      EXPECT_FALSE(Find<QGroupBox>(w, "GroupBox2")->isEnabled());
      EXPECT_EQ(w.height(), 358);
      EXPECT_EQ(Find<QGroupBox>(w, "GroupBox1")->height(), 228);
      // The button keeps a gap of 10 below the group box, which is 228 high.
      EXPECT_EQ(Find<QPushButton>(w, "B_Aceptar001")->y(), Find<QGroupBox>(w, "GroupBox1")->y() + 228 + 10);
      // The categories window hides the collections page.
      EXPECT_TRUE(Find<QTabWidget>(w, "PageControl1")
                      ->isTabVisible(Find<QTabWidget>(w, "PageControl1")->indexOf(Find<QWidget>(w, "TabSheet1"))));
      EXPECT_FALSE(Find<QTabWidget>(w, "PageControl1")
                       ->isTabVisible(Find<QTabWidget>(w, "PageControl1")->indexOf(Find<QWidget>(w, "TabSheet2"))));
      // Nothing here loads the overdue table directly. Its checked box shows that LoadComisiones
      // filled it from the same record.
      EXPECT_TRUE(Find<QCheckBox>(Overdue(), "CheckPorcentaje")->isChecked());
      Picture(w, QString("Comisiones") + prefix);
      QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar001"), Qt::LeftButton);
    });
    // The next turn's MakeCommissions overwrites the shared pointer without deleting what it held,
    // so this turn's table has to go first.
    delete shell::ComisionesVencidasForm().data();
  }
  // Stops here if a window never ran its checks, because the lines below index both entries.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], values[1]);
  // Currency values are whole numbers of ten-thousandths, so 1.50 is 15000.
  EXPECT_EQ(values[0][0], 15000);   // 1.50
  EXPECT_EQ(values[0][6], 7500);    // 0.75
  EXPECT_EQ(values[0][8], 152500);  // 15.25
  EXPECT_EQ(Files(), filesAtStart);
}

// Each mask is written to the seller's record and read back through the window. 0xFFFC0000 sets
// bits 18 to 31 and marks all fourteen entries; 0x3FFFF sets bits 0 to 17 and marks none of them.
TEST_P(CommissionWindowsTest, MasksMarkTheirEntriesAsPercentages) {
  struct TCase {
    std::uint32_t Mask;
    std::vector<bool> Ventas, Cobros;
  };
  const std::vector<bool> none(7, false), all(7, true);
  const TCase cases[] = {
      {1U << 18, {true, false, false, false, false, false, false}, none},
      {0, none, none},
      {0xFFFC0000U, all, all},
      {0x3FFFFU, none, none},  // the profit and discount bits only
      {1U << 31, none, {false, false, false, false, false, false, true}},
  };
  TTarvelTable* sellers = Seller("V02");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    sellers->Edit();
    // The field takes a signed integer, and the cast keeps the bit pattern. Bit 31 alone is stored
    // as -2147483648 and must still mark the last collection entry.
    sellers->FieldByName("FV_INDEXPORCENT")->SetAsInteger(static_cast<std::int32_t>(c.Mask));
    sellers->Post();
    auto made = MakeCommissions();
    made.Window->LoadComisiones(sellers, "V");
    auto& f = *dynamic_cast<TQuenzComisionCategoria*>(made.Form.get());
    // The window is never shown: loading alone sets the entries' texts.
    EXPECT_EQ(Percentages(f.Ventas), c.Ventas);
    EXPECT_EQ(Percentages(f.Cobros), c.Cobros);
    delete shell::ComisionesVencidasForm().data();
  }
}

TEST_P(CommissionWindowsTest, UnnamedLevelsMoveTheOffersRowUpAndEmptyOverdueTableStaysZero) {
  // Blanks levels 3 to 6, at indices 2 to 5, before the window is made. TearDown restores the
  // captions.
  for (std::size_t i = 2; i < 6; ++i) shell::LabelCaptions()[i] = "";
  auto made = MakeCommissions();
  auto& f = *dynamic_cast<TQuenzComisionCategoria*>(made.Form.get());
  made.Window->LoadComisiones(Seller("V02"), "V");
  made.Window->ShowSalesPage(true);
  Show<TQuenzComisionCategoria>(f, [&](TQuenzComisionCategoria& w) {
    EXPECT_EQ(w.Ventas[1]->y(), 45);
    // The offers row takes the place of the first hidden row, 75 instead of 192. The window keeps
    // its height of 358, unlike the profit window, which shrinks.
    EXPECT_EQ(w.Ventas[6]->y(), 75);
    for (std::size_t i = 2; i < 6; ++i) EXPECT_FALSE(w.Ventas[i]->isVisible()) << i;
    EXPECT_EQ(w.height(), 358);
    Picture(w, "ComisionesDosNiveles");
    QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar001"), Qt::LeftButton);
  });
  // V02's "_TOLERANCIA" is empty: the overdue table is zeros, unchecked.
  EXPECT_FALSE(Find<QCheckBox>(Overdue(), "CheckPorcentaje")->isChecked());
  // Looks at the table's stored ranges directly, as this form is never shown here.
  for (double v : Overdue().FRangos1.Resultado) EXPECT_EQ(v, 0.0);
  for (double v : Overdue().FRangos1.Hasta) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(Files(), filesAtStart);
}

TEST_P(CommissionWindowsTest, CollectionsPageOpensTheOverdueTableReadOnly) {
  auto made = MakeCommissions();
  auto& f = *dynamic_cast<TQuenzComisionCategoria*>(made.Form.get());
  made.Window->LoadComisiones(Seller("V01"), "V");
  made.Window->ShowSalesPage(false);
  // The checks on the second window sit in a callback. Without this flag the test would pass even
  // if the button opened nothing.
  bool shown = false;
  Show<TQuenzComisionCategoria>(f, [&](TQuenzComisionCategoria& w) {
    EXPECT_FALSE(Find<QTabWidget>(w, "PageControl1")
                     ->isTabVisible(Find<QTabWidget>(w, "PageControl1")->indexOf(Find<QWidget>(w, "TabSheet1"))));
    EXPECT_EQ(Find<QTabWidget>(w, "PageControl1")->currentWidget(), Find<QWidget>(w, "TabSheet2"));
    EXPECT_TRUE(w.Cobros[0]->isVisible());
    EXPECT_TRUE(w.Cobros[1]->isVisible());
    // Just the first two collection entries are shown. The shapes are numbered from 1, so
    // ShapeCobros3 belongs to Cobros[2] and is hidden with it.
    EXPECT_FALSE(w.Cobros[2]->isVisible());
    EXPECT_FALSE(w.findChild<QWidget*>("ShapeCobros3")->isVisible());
    EXPECT_TRUE(w.findChild<QWidget*>("ShapeCobros2")->isVisible());
    EXPECT_EQ(Find<QPushButton>(w, "B_Vencidos018")->text(), "&Tabla ");
    Picture(w, "ComisionesCobranzas");
    // The answer must be in place before the click, because the click doesn't return until the
    // table window has closed.
    ui::testing::AnswerNextModal([&](QWidget& table) {
      auto& t = dynamic_cast<TQuenzComisionesVolumenForm&>(table);
      shown = true;
      EXPECT_TRUE(t.FReadOnly);
      EXPECT_FALSE(Find<ui::TOvcArrayEditor>(t, "ArrayHasta")->isEnabled());
      EXPECT_FALSE(Find<ui::TOvcArrayEditor>(t, "ArrayResult")->isEnabled());
      // Row 1 is the second range of V01's overdue table, 31 to 60, the same record the Vencidos
      // case reads.
      EXPECT_EQ(Column(*Find<ui::TOvcArrayEditor>(t, "ArrayHasta"))[1], 60);
      EXPECT_EQ(Find<ui::TOvcArrayEditor>(t, "ArrayHasta")->Picture(), "####");
      EXPECT_EQ(Find<ui::THeaderControl>(t, "HeaderControl1")->SectionText(3), "% Comisión");
      Picture(t, "ComisionesVencidas");
      return ui::mrOk;
    });
    QTest::mouseClick(Find<QPushButton>(w, "B_Vencidos018"), Qt::LeftButton);
    // This page has an accept button of its own; the sales page uses B_Aceptar001.
    QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar002"), Qt::LeftButton);
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(Files(), filesAtStart);
}

// ---- profit and discount ---------------------------------------------------------------------

TEST_P(CommissionWindowsTest, ProfitAndDiscountFollowTheMask) {
  // The mask holds three groups of six bits: profits in bits 0 to 5, discounts in 6 to 11 and
  // active levels in 12 to 17. So 4095 marks both kinds as percentages with no level active,
  // 0x3F000 only activates the levels, and 0x3F marks the profits alone.
  struct TCase {
    std::uint32_t Mask;
    bool ProfitPercent, DiscountPercent, Active;
  };
  TTarvelTable* categories = Category("CAT02");
  for (const TCase& c : {TCase{4095, true, true, false}, TCase{0x3F000, false, false, true},
                         TCase{0x3F, true, false, false}}) {
    SCOPED_TRACE(c.Mask);
    categories->Edit();
    categories->FieldByName("FD_INDEXPORCENT")->SetAsInteger(static_cast<std::int32_t>(c.Mask));
    // Field names count levels from 1 and the arrays from 0, so UTILIDAD2 must appear in
    // Utilidad[1]. 123400 is 12.34.
    categories->FieldByName("FD_PORCENTAJEUTILIDAD2")->SetAsCurrency(123400);
    categories->Post();
    auto made = shell::MakeWindowAs<shell::IProfitDiscount>(shell::kProfitDiscountClass, nullptr);
    ASSERT_TRUE(made);
    // A cast to a reference throws if the registry made another class, so no null test is needed.
    auto& f = dynamic_cast<TQuenzUtilidadDescuento&>(*made.Form);
    made.Window->SetReadOnly(true);
    made.Window->LoadPorcentajes(categories);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(f.Utilidad[i]->text().endsWith('%'), c.ProfitPercent) << i;
      EXPECT_EQ(f.Descuento[i]->text().endsWith('%'), c.DiscountPercent) << i;
      EXPECT_EQ(f.CheckBox[i]->isChecked(), c.Active) << i;
    }
    EXPECT_EQ(f.Utilidad[1]->InitText(), 123400);
    EXPECT_EQ(f.HelpContext(), 11500);
  }
}

TEST_P(CommissionWindowsTest, ProfitWindowShrinksForUnconfiguredLevels) {
  struct TCase {
    int Levels;
    const char* Name;
  };
  for (const TCase& c : {TCase{6, "UtilidadDescuento"}, TCase{2, "UtilidadDescuentoDosNiveles"}}) {
    SCOPED_TRACE(c.Levels);
    // Sets all six captions on each turn, so that no turn depends on what the one before it left.
    for (std::size_t i = 0; i < 6; ++i)
      shell::LabelCaptions()[i] = static_cast<int>(i) < c.Levels ? "Precio " + std::to_string(i + 1) + " :" : "";
    auto made = shell::MakeWindowAs<shell::IProfitDiscount>(shell::kProfitDiscountClass, nullptr);
    ASSERT_TRUE(made);
    auto& f = dynamic_cast<TQuenzUtilidadDescuento&>(*made.Form);
    made.Window->SetReadOnly(true);
    made.Window->LoadPorcentajes(Category("CAT01"));
    Show<TQuenzUtilidadDescuento>(f, [&](TQuenzUtilidadDescuento& w) {
      // Each level without a name takes away one row, an entry's height plus a gap of 5. Six
      // levels remove nothing. Two levels remove four rows, 4 * height + 20, the figure checked
      // against FRemovedHeight below.
      const int removed = (6 - c.Levels) * (w.Utilidad[0]->height() + 5);
      EXPECT_EQ(w.height(), 322 - removed);
      EXPECT_EQ(Find<QGroupBox>(w, "GroupBox1")->height(), 217 - removed);
      EXPECT_EQ(Find<QGroupBox>(w, "GroupBox2")->height(), 217 - removed);
      EXPECT_EQ(Find<QPushButton>(w, "B_Aceptar001")->y(), Find<QGroupBox>(w, "GroupBox1")->y() + 217 - removed + 10);
      // Rows are taken away from the bottom, so the second row stays where it is with two levels
      // as with six.
      EXPECT_EQ(w.Utilidad[1]->y(), 54);
      EXPECT_EQ(w.CheckBox[1]->y(), 55);
      EXPECT_EQ(w.Utilidad[2]->isVisible(), c.Levels > 2);
      EXPECT_EQ(w.CheckBox[5]->isVisible(), c.Levels > 5);
      EXPECT_FALSE(Find<QGroupBox>(w, "GroupBox1")->isEnabled());
      // CAT01: profits are percentages, discounts amounts, levels 1 and 2 active.
      EXPECT_TRUE(w.Utilidad[0]->text().endsWith('%'));
      EXPECT_FALSE(w.Descuento[0]->text().endsWith('%'));
      EXPECT_TRUE(w.CheckBox[1]->isChecked());
      EXPECT_FALSE(w.CheckBox[2]->isChecked());
      EXPECT_EQ(w.Utilidad[0]->toolTip(), "Indique utilidad (Bolívares. o %) para Precio 1 ");
      EXPECT_EQ(w.Descuento[1]->toolTip(), "Indique descuento (Bolívares. o %) para Precio 2 ");
      Picture(w, c.Name);
      QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar001"), Qt::LeftButton);
    });
    if (c.Levels == 2) {
      EXPECT_EQ(f.FRemovedHeight, 4 * f.Utilidad[0]->height() + 20);
    }
  }
  EXPECT_EQ(Files(), filesAtStart);
}

// ---- bank balances ---------------------------------------------------------------------------

TEST_P(CommissionWindowsTest, BalancesShowTheRecordAndTheLastReconciliation) {
  // The same account is opened as two users, because the right to change the transit and deferred
  // amounts depends on the user code.
  for (const char* user : {"1", "7"}) {
    SCOPED_TRACE(user);
    // Set before the window is made, so that the window meets the right user from the start.
    shell::SessionUser().UserCode = user;
    auto made = shell::MakeWindowAs<shell::IBankBalances>(shell::kBankBalancesClass, nullptr);
    ASSERT_TRUE(made);
    auto& f = dynamic_cast<TQuenzBancosSaldosForm&>(*made.Form);
    made.Window->SetBalancesReadOnly(true);
    ASSERT_TRUE(made.Window->LoadAccount(shell::kDemoAccount20));
    EXPECT_EQ(f.FAccount, shell::kDemoAccount20);
    Show<TQuenzBancosSaldosForm>(f, [&](TQuenzBancosSaldosForm& w) {
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_SaldoAnterior")->InitText(), 20005000);
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_Transito")->InitText(), 3005000);
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_Diferido")->InitText(), 1502000);
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_SaldoActual")->InitText(), 246913400);
      // The demo figures agree: 24,691.34 less the deferred 150.20 gives 24,541.14 available.
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_SaldoDisponible")->InitText(), 245411400);
      const char d = GetFormatSettings().DecimalSeparator, t = GetFormatSettings().ThousandSeparator;
      // Builds the text a label must show: commas become the session's thousands separator, the
      // cents follow the decimal separator, and spaces on the left fill it to 20 characters.
      // "2,000" and "50" make 8 characters, so 12 spaces go in front. The text must not exceed 20
      // characters, or the unsigned subtraction would wrap.
      auto money = [&](const std::string& Whole, const std::string& Cents) {
        std::string s = Whole;
        for (char& ch : s)
          if (ch == ',') ch = t;
        s += d + Cents;
        return QString::fromStdString(std::string(20 - s.size(), ' ') + s);
      };
      EXPECT_EQ(Find<QLabel>(w, "Label_Saldo")->text(), money("2,000", "50"));
      EXPECT_EQ(Find<QLabel>(w, "Label_SaldoFinal")->text(), money("17,530", "86"));
      // The count is right-aligned in five characters, then comes " x " and the amount in its 20.
      EXPECT_EQ(Find<QLabel>(w, "Label_Cheques")->text(), "   24 x " + money("8,642", "18"));
      EXPECT_EQ(Find<QLabel>(w, "Label_NotasD")->text(), "    3 x " + money("45", "50"));
      EXPECT_EQ(Find<QLabel>(w, "Label_Depositos")->text(), "   14 x " + money("19,753", "08"));
      EXPECT_EQ(Find<QLabel>(w, "Label_NotasCr")->text(), "    1 x " + money("10", "00"));
      EXPECT_FALSE(Find<QLabel>(w, "Label_Fecha")->text().isEmpty());
      EXPECT_FALSE(Find<QGroupBox>(w, "GroupBox2")->isEnabled());
      // Read-only locks the balances group. The other group and the button that lists the last
      // transactions stay usable, as listing changes no balance.
      EXPECT_TRUE(Find<QGroupBox>(w, "GroupBox1")->isEnabled());
      EXPECT_TRUE(Find<QPushButton>(w, "B_Ultima006")->isEnabled());
      EXPECT_FALSE(Find<ui::TQuenzDateEdit>(w, "Edit_UltimaConcilacion")->isEnabled());
      EXPECT_FALSE(Find<QPushButton>(w, "B_Recalcular022")->isVisible());
      // The group box is disabled, so isEnabled would be false for both users. isEnabledTo leaves
      // the group's state out and tells whether the entry itself was disabled; only user 1 has it
      // enabled.
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_Transito")->isEnabledTo(Find<QGroupBox>(w, "GroupBox2")),
                std::string(user) == "1");
      EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_Diferido")->isEnabledTo(Find<QGroupBox>(w, "GroupBox2")),
                std::string(user) == "1");
      EXPECT_EQ(w.HelpContext(), 50500);
      Picture(w, "BancosSaldos");
      QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar001"), Qt::LeftButton);
    });
  }
  // The first account has no reconciliation: its labels stay empty... 
  auto made = shell::MakeWindowAs<shell::IBankBalances>(shell::kBankBalancesClass, nullptr);
  ASSERT_TRUE(made.Window->LoadAccount(shell::kDemoAccountEmpty));
  auto& f = dynamic_cast<TQuenzBancosSaldosForm&>(*made.Form);
  EXPECT_TRUE(Find<QLabel>(f, "Label_Fecha")->text().isEmpty());
  // The cheques label is still filled, with an amount that ends in zero cents; it is the date
  // label that stays empty.
  EXPECT_TRUE(Find<QLabel>(f, "Label_Cheques")->text().endsWith(QString(GetFormatSettings().DecimalSeparator) + "00"));
  // ...and an account without its statistics record loads nothing.
  auto none = shell::MakeWindowAs<shell::IBankBalances>(shell::kBankBalancesClass, nullptr);
  EXPECT_FALSE(none.Window->LoadAccount(shell::kDemoAccountWithoutRecord));
  EXPECT_TRUE(Find<QLabel>(*none.Form, "Label_Saldo")->text().isEmpty());
  EXPECT_EQ(Files(), filesAtStart);
}

TEST_P(CommissionWindowsTest, GlanceListsTheLastTwentyTransactions) {
  // The window lists from this shared table, so the test can look at its index, range and records
  // while the list is open.
  TTarvelTable* transactions = bancos->FTB_TRANBANCOS;
  struct TCase {
    const char* Account;
    int Listed;
    const char* First;  // the first listed document; nullptr: message 9
  };
  for (const TCase& c : {TCase{shell::kDemoAccount20, 20, "INICIO"}, TCase{shell::kDemoAccount25, 20, "DOC-1006"},
                         TCase{shell::kDemoAccountEmpty, 0, nullptr}}) {
    SCOPED_TRACE(c.Account);
    auto made = shell::MakeWindowAs<shell::IBankBalances>(shell::kBankBalancesClass, nullptr);
    ASSERT_TRUE(made.Window->LoadAccount(c.Account));
    auto& f = dynamic_cast<TQuenzBancosSaldosForm&>(*made.Form);
    // Stays at -1 if the list never opens, so the count check after the click fails instead of
    // passing unseen.
    int listed = -1;
    std::string first, last;
    // Messages gather over the turns of the loop, and the checks below count just this turn's.
    ui::testing::ClearShownMessages();
    if (c.First != nullptr) {
      // An account with transactions opens the list, and an empty one opens a message box. Either
      // is modal, so its answer is set before the click.
      ui::testing::AnswerNextModal([&](QWidget& w) {
        auto& list = dynamic_cast<records::TQuenzInfoForm&>(w);
        EXPECT_EQ(list.WindowTitle, "Ultimas 20 transacciones");
        EXPECT_FALSE(Find<QFrame>(list, "CoolBar1")->isVisible());
        EXPECT_EQ(list.ColumnCount, 7);
        EXPECT_EQ(transactions->IndexName(), "FTB_KEYORDEN");
        // The range in force while the list is open limits the count and the first and last record
        // to the listed transactions. These must be read here, because the window drops the range
        // when the list closes.
        listed = transactions->RecordCount();
        transactions->First();
        first = transactions->FieldByName("FTB_DOCUMENTO")->AsString();
        transactions->Last();
        last = transactions->FieldByName("FTB_DOCUMENTO")->AsString();
        EXPECT_EQ(list.RowTexts.at(0).at(0), "DP");
        Picture(list, QString("BancosVistazo") + QString::number(listed));
        return ui::mrOk;
      });
    } else {
      ui::testing::AnswerNextModal(ui::mrOk);
    }
    f.Show();
    ui::testing::ClickControl(f, "B_Ultima006");
    if (c.First != nullptr) {
      EXPECT_EQ(listed, c.Listed);
      EXPECT_EQ(first, c.First);
      // The pointer comparison works because Account was copied from that same constant. The
      // account with 25 transactions lists DOC-1006 to DOC-1025, which is 20 documents; the other
      // ends at DOC-1020.
      EXPECT_EQ(last, std::string("DOC-") + std::to_string(1000 + (c.Account == shell::kDemoAccount20 ? 20 : 25)));
      EXPECT_TRUE(ui::testing::ShownMessages().empty());
    } else {
      ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
      EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
    }
    // Back on its index, without a range.
    EXPECT_EQ(transactions->IndexName(), "");
    EXPECT_FALSE(transactions->Ranged());
  }
  EXPECT_EQ(Files(), filesAtStart);
}

// ---- print formats ---------------------------------------------------------------------------

TEST_P(CommissionWindowsTest, FormatsShowTheAccountsNamesReadOnly) {
  auto made = shell::MakeWindowAs<shell::IBankFormats>(shell::kBankFormatsClass, nullptr);
  ASSERT_TRUE(made);
  auto& f = dynamic_cast<TQuenzBancosFormatosForm&>(*made.Form);
  // Checked before the load, so that the number found later is known to come from the record.
  EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "Edit_Cheque")->InitText(), 0);
  made.Window->SetReadOnly(true);
  // The names are given in the order cheques, debits, credits. None is given for deposits, so that
  // box must stay empty.
  ASSERT_TRUE(made.Window->LoadAccount(shell::kDemoAccount25, {"CHEQUE01.FRM", "NDEBITO.FRM", "NCREDITO.FRM"}));
  Show<TQuenzBancosFormatosForm>(f, [&](TQuenzBancosFormatosForm& w) {
    // Disabling the back panel is what makes the form read-only; the accept button still works and
    // closes it.
    EXPECT_FALSE(Find<QFrame>(w, "PanelBack")->isEnabled());
    // 10030000 is the number 1003 in ten-thousandths.
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(w, "Edit_Cheque")->InitText(), 10030000);
    EXPECT_EQ(Find<QComboBox>(w, "Formato_Cheques")->currentText(), "CHEQUE01.FRM");
    EXPECT_EQ(Find<QComboBox>(w, "Formato_Debitos")->currentText(), "NDEBITO.FRM");
    EXPECT_EQ(Find<QComboBox>(w, "Formato_Creditos")->currentText(), "NCREDITO.FRM");
    EXPECT_EQ(Find<QComboBox>(w, "Formato_Depositos")->count(), 0);
    EXPECT_EQ(w.HelpContext(), 50750);
    Picture(w, "BancosFormatos");
    QTest::mouseClick(Find<QPushButton>(w, "B_Aceptar001"), Qt::LeftButton);
  });
  EXPECT_EQ(f.ModalResult(), ui::mrOk);
  auto none = shell::MakeWindowAs<shell::IBankFormats>(shell::kBankFormatsClass, nullptr);
  EXPECT_FALSE(none.Window->LoadAccount(shell::kDemoAccountWithoutRecord, {"A", "B", "C"}));
  // The three names must not reach the boxes when the account has no record, so a failed load
  // leaves the form as it was made.
  EXPECT_EQ(Find<QComboBox>(*none.Form, "Formato_Cheques")->count(), 0);
  EXPECT_EQ(Files(), filesAtStart);
}

}  // namespace
}  // namespace tarvel::inventory
