// The statistics window on the demo company: texts and decimals of the
// grid, the period labels, the editing right, clearing, the arrow keys, the
// period editor in value mode, the projection window, the printout and the
// charts.

#include "app/reports/ui/QuenzEstad.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QFileDialog>
#include <QRegularExpression>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/PrintEstadistics.h"
#include "app/reports/ui/QuenzGraphics.h"
#include "app/reports/ui/QuenzModEst.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/ReportsFixture_testutil.h"
#include "app/reports/ui/SelectGrafico.h"
#include "platform/os/CodePage.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Chart.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using shell::StatisticsIndex;

// Fixture that makes the window through the shell's factory and drives it with clicks, keys and
// answers queued for the modal windows it opens. The figures travel as one flat array of 3 years
// by 17 rows by the number of columns, addressed through StatisticsIndex, whose first argument is
// the index of the last column: 3 for the four columns of kTitles. Open has to run before W, Click
// or ClickHeading, because these reach into the window that Open made.
class StatisticsWindowTest : public testing::ReportsFixture {
 protected:
  // Fixes the separators, the default decimals, the year titles and the month names, so that
  // expected texts such as "1,234.50" do not depend on the machine. A test that needs other
  // settings changes them after this and before the action that reads them.
  void SetUp() override {
    ReportsFixture::SetUp();
    RegisterReportWindows();
    // The format settings are shared beyond this fixture, so the copy is taken before the
    // separators change and TearDown writes it back.
    FSavedFormat = GetFormatSettings();
    GetFormatSettings().ThousandSeparator = ',';
    GetFormatSettings().DecimalSeparator = '.';
    shell::CommonSettings().DefaultAmountDecimals = 2;
    shell::CommonSettings().DefaultQuantityDecimals = 0;
    auto& s = shell::SessionSettings();
    s.TitulosAnos = {"Año 2026", "Año 2025", "Año 2024"};
    s.ModificaEstadistica = true;
    s.NombrePeriodo.clear();
    const char* months[12] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                              "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    s.DescripcionPeriodos = {};
    // The label block holds three runs of twelve months. They start out with the same names, so a
    // test can replace single labels and see which run a tab reads.
    for (int y = 0; y < 3; ++y)
      for (int m = 0; m < 12; ++m) SetPeriodLabel(y * 12 + m, months[m]);
    shell::SessionUser().HidePrinter = true;
  }
  // Answers left over by a failed test are dropped first, so that they cannot answer a window of
  // the next one. The preview and the window go before the format settings and the base fixture
  // are put back, since both windows were made under them.
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    if (Preview_Form()) Preview_Form()->Free();
    window.Form.reset();
    GetFormatSettings() = FSavedFormat;
    ReportsFixture::TearDown();
  }
  // Writes one label as the session stores it: a length byte followed by CP1252 characters, in a
  // slot of kPeriodLabelSize bytes. "Enero" becomes the byte 5 and five letters. CP1252 uses one
  // byte for a character, so the length also counts accented letters as one.
  static void SetPeriodLabel(int i, const std::string& text) {
    auto& t = shell::SessionSettings().DescripcionPeriodos;
    std::string bytes;
    ASSERT_TRUE(os::Utf8ToCp1252(text, bytes));
    std::uint8_t* p = t.data() + static_cast<std::size_t>(i) * shell::kPeriodLabelSize;
    // The whole slot is zeroed first, so a short text leaves no tail of a longer one, and an empty
    // text leaves length 0.
    std::fill(p, p + shell::kPeriodLabelSize, 0);
    p[0] = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p + 1);
  }
  // The window made as an opener makes it.
  void Open(const std::vector<std::string>& titles, const std::vector<double>& values, bool editable = true,
            bool whole = false) {
    // The assignment replaces the window of an earlier Open, which lets a test open one window
    // after another in a loop.
    window = shell::MakeWindowAs<shell::IStatisticsWindow>(shell::kStatisticsWindowClass, nullptr);
    ASSERT_TRUE(window);
    shell::TStatisticsSettings s;
    s.CurrencyCaption = "Bolívares.";
    s.Title = "C0001 Cliente Uno";
    s.Editable = editable;
    s.FCantidadEntera = whole;
    // An index, not a count: four titles give 3.
    s.LastColumn = static_cast<int>(titles.size()) - 1;
    s.ColumnTitles = titles;
    s.Values = values;
    // Pads short input with zeros to the full size, so a test may pass {} for an empty grid.
    s.Values.resize(3 * 17 * titles.size());
    window.Window->InitColumnas(s);
  }
  // The cast is unchecked. It holds because Open asks the factory for kStatisticsWindowClass, and
  // it needs a window that is still open.
  TQuenzEstad& W() { return *static_cast<TQuenzEstad*>(window.Form.get()); }
  // Clicks the tool-bar button Name of the window, shown as its opener
  // shows it.
  void Click(const char* Name) {
    W().show();
    ui::testing::ClickControl(W(), QLatin1String(Name));
  }
  // Clicks the heading of column Section.
  void ClickHeading(int Section) {
    W().show();
    // The header is a scroll area, whose mouse events arrive at its viewport, so the click goes
    // there and not to the header itself.
    QTest::mouseClick(W().Titulos->viewport(), Qt::LeftButton, Qt::NoModifier, W().Titulos->SectionCentre(Section));
  }
  // Builds the flat array from (year, row, column, value) entries and leaves the other cells at
  // zero. Year 0 is the first tab, rows 0 to 11 are the months and row 16 is the current period.
  static std::vector<double> Values(int columns, std::initializer_list<std::tuple<int, int, int, double>> cells) {
    std::vector<double> v(3 * 17 * static_cast<std::size_t>(columns));
    for (const auto& [y, r, c, value] : cells) v[StatisticsIndex(columns - 1, y, r, c)] = value;
    return v;
  }

  // Owns the window under test: Form is the widget, Window the interface that openers use.
  shell::TMadeWindow<shell::IStatisticsWindow> window;
  TFormatSettings FSavedFormat;
};

// The last character of a title chooses the column's format: $ is money and gets the currency
// caption, # is a quantity and ? a count without decimals. The mark itself is taken off the
// caption. "Saldo" has no mark and is shown without decimals too.
const std::vector<std::string> kTitles = {"Ventas $", "Unidades #", "No. Facturas ?", "Saldo"};

// The total of column 0 is 1234.5 + 10.25 + 5 = 1249.75, where the 5 sits in row 12, below
// December. The average divides by twelve whatever the number of filled months: 1249.75 / 12 =
// 104.15 and 2.5 / 12 = 0.208. With whole quantities the same 2.5 shows as 3 and its average as 0.
TEST_F(StatisticsWindowTest, CellTextsFollowEachColumnsDecimalsAndTotalsCountRowTwelve) {
  shell::CommonSettings().DefaultQuantityDecimals = 3;
  const auto v = Values(4, {{0, 0, 0, 1234.5}, {0, 1, 0, 10.25}, {0, 12, 0, 5},  // row 12 counted
                            {0, 0, 1, 2.5},    {0, 0, 2, 7},     {0, 0, 3, 99.4}, {0, 16, 3, 3}});
  struct {
    bool Whole;
    std::vector<std::string> Row0, Total, Average;
  } cases[] = {
      {false, {"1,234.50", "2.500", "7", "99"}, {"1,249.75", "2.500", "7", "99"}, {"104.15", "0.208", "1", "8"}},
      {true, {"1,234.50", "3", "7", "99"}, {"1,249.75", "3", "7", "99"}, {"104.15", "0", "1", "8"}},
  };
  // The same values are opened twice, so only the whole-quantity flag can make the difference, and
  // it touches column 1 alone.
  for (const auto& c : cases) {
    Open(kTitles, v, true, c.Whole);
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(W().CellShown(0, col), c.Row0[static_cast<std::size_t>(col)]) << col << c.Whole;
      EXPECT_EQ(W().CellShown(kRowTotal, col), c.Total[static_cast<std::size_t>(col)]) << col << c.Whole;
      EXPECT_EQ(W().CellShown(kRowAverage, col), c.Average[static_cast<std::size_t>(col)]) << col << c.Whole;
    }
    EXPECT_EQ(W().CellShown(kRowSeparator, 0), "");
    EXPECT_EQ(W().CellShown(kRowCurrent, 3), "3");
    // "Ventas $" keeps the blank before its mark and gains " Bolívares.", hence the two blanks.
    // "Unidades #" keeps its trailing blank.
    EXPECT_EQ(W().Captions(), (std::vector<std::string>{"Ventas  Bolívares.", "Unidades ", "No. Facturas ", "Saldo"}));
    // The actions of PM1 follow the columns, and the quantity column's action carries the tag that
    // tells it from the money column's 0.
    EXPECT_EQ(ui::TagOf(W().PM1->actions()[1]), kQuantityTag);
    EXPECT_EQ(ui::TagOf(W().PM1->actions()[0]), 0);
    EXPECT_EQ(W().windowTitle(), "ESTADISTICAS C0001 Cliente Uno");
  }
  // The values come back as they were given (totals included).
  auto back = W().Values();
  EXPECT_EQ(back[StatisticsIndex(3, 0, 0, 0)], 1234.5);
  // The window writes the total it computed into its own array, so an opener reading Values finds
  // 1249.75 in a row it had passed as zero.
  EXPECT_EQ(back[StatisticsIndex(3, 0, kRowTotal, 0)], 1249.75);
  ui::testing::SaveWindowPicture(W(), QStringLiteral("QuenzEstad_grid"));
}

// The label block runs from the oldest year to the newest while the tabs run the other way: tab 0
// reads from index 24, tab 1 from 12 and tab 2 from 0. Changing the tab has to reload the month
// labels, and the current period's name stays the same on the three tabs.
TEST_F(StatisticsWindowTest, EachTabTakesItsYearsPeriodLabelsAndTheCurrentPeriodName) {
  SetPeriodLabel(24, "Ene-26");
  SetPeriodLabel(25, "");  // an empty label stays empty
  SetPeriodLabel(12, "Ene-25");
  // Longer than the twenty characters a grid label keeps; tab 2 is expected to show "Un texto de
  // más de v".
  SetPeriodLabel(0, "Un texto de más de veinte letras");
  shell::SessionSettings().NombrePeriodo = "Periodo de cierre de marzo";
  Open(kTitles, Values(4, {{1, 0, 0, 8}}));
  // A reference, so the loop sees the labels as each change of tab has just rewritten them.
  const auto& labels = shell::SessionSettings().EtiquetasEstadistica;
  struct {
    int Tab;
    std::string January, February;
  } cases[] = {{0, "Ene-26", ""}, {1, "Ene-25", "Febrero"}, {2, "Un texto de más de v", "Febrero"}};
  for (const auto& c : cases) {
    W().TabControl1->setCurrentIndex(c.Tab);
    EXPECT_EQ(W().FAnoVisible, c.Tab);
    EXPECT_EQ(labels[0], c.January) << c.Tab;
    EXPECT_EQ(labels[1], c.February) << c.Tab;
    // Entry 16 belongs to the current period and takes NombrePeriodo, also cut to twenty
    // characters.
    EXPECT_EQ(labels[16], "Periodo de cierre de");
    EXPECT_EQ(W().B_Proyeccion->isEnabled(), c.Tab == 0);
  }
  // The 8 was stored under year 1, so it shows up only if the grid follows the tab as well as the
  // labels do.
  W().TabControl1->setCurrentIndex(1);
  EXPECT_EQ(W().CellShown(0, 0), "8.00");
  EXPECT_EQ(W().TabControl1->tabText(2), "Año 2024");
}

// Both conditions are needed: the opener's flag and the user's right. The cases take away one at a
// time, and the headings and the clear button have to follow together.
TEST_F(StatisticsWindowTest, EditingNeedsTheOpenersFlagAndTheUsersRight) {
  struct {
    bool Editable, Right, Buttons;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    // Set before Open, so that the window finds the right already in place when it is made.
    shell::SessionSettings().ModificaEstadistica = c.Right;
    Open(kTitles, {}, c.Editable);
    EXPECT_EQ(W().HeadingsClickable(), c.Buttons);
    EXPECT_EQ(W().Titulos->sectionsClickable(), c.Buttons);
    EXPECT_EQ(W().Titulos->SectionClickable(0), c.Buttons);
    EXPECT_EQ(W().ButtonVisible(W().ButtonClean), c.Buttons);
    // A click on a flat heading opens nothing (a window would find no
    // answer queued).
    if (c.Buttons) ui::testing::AnswerNextModal(ui::mrCancel);
    ClickHeading(0);
    // For an editable window this proves that the click used up the queued cancel, so the editor
    // did open.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
}

// FPosiciones holds the left edge of each column and, last, the right edge of the grid. Narrowing
// column 1 from 120 to 90 leaves its own edge at 120 and pulls the later ones left by 30: 240
// becomes 210, 360 becomes 330 and 480 becomes 450. The list takes the new total width.
TEST_F(StatisticsWindowTest, DraggingAHeadingMovesTheColumnsAfterIt) {
  Open(kTitles, {});
  EXPECT_EQ(W().FPosiciones, (std::vector<int>{5, 120, 240, 360, 480}));
  W().Titulos->resizeSection(1, 90);
  EXPECT_EQ(W().FPosiciones, (std::vector<int>{5, 120, 210, 330, 450}));
  EXPECT_EQ(W().FAnchoColumnas, 450.0);
  EXPECT_EQ(W().ListItems->width(), 450);
}

// The three figures lie in different years, rows and columns, so a clearing limited to the year in
// view would leave some behind. Answering no must keep them.
TEST_F(StatisticsWindowTest, ClearingZeroesAllThreeYearsAfterTheQuestion) {
  const auto v = Values(4, {{0, 0, 0, 1}, {1, 5, 2, 2}, {2, 16, 3, 3}});
  Open(kTitles, v);
  // The answer is queued before the click, because the click does not return until the question
  // has been closed.
  ui::testing::AnswerNextModal(ui::mrNo);
  Click("ButtonClean");
  EXPECT_EQ(W().Values()[StatisticsIndex(3, 2, 16, 3)], 3.0);
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrYes);
  Click("ButtonClean");
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  EXPECT_EQ(ui::testing::ShownMessages().back().Text,
            "Las estadísticas actuales serán eliminadas, confirme su selección ? ");
  // ASSERT ends the test at the first wrong cell instead of reporting up to 3 x 17 x 4 = 204 of
  // them.
  for (double x : W().Values()) ASSERT_EQ(x, 0.0);
  EXPECT_EQ(W().CellShown(0, 0), "0.00");
}

// Rows 12 and 15 are blank, so Down from 11 lands on 13 and Up from 16 on 14. At the ends the
// selection wraps between 0 and 16.
TEST_F(StatisticsWindowTest, ArrowKeysSkipTheBlankRowsAndWrap) {
  Open(kTitles, {});
  W().show();
  W().ListItems->setFocus();
  // Focus arrives through the event loop, and key handling depends on it; the assertion below
  // stops the test early if it was not given.
  ui::testing::ProcessEvents();
  ASSERT_TRUE(W().ListItems->hasFocus());
  struct {
    int From;
    Qt::Key Key;
    int To;
  } cases[] = {{0, Qt::Key_Up, 16}, {16, Qt::Key_Down, 0}, {11, Qt::Key_Down, 13}, {16, Qt::Key_Up, 14}};
  for (const auto& c : cases) {
    W().SetSelectedRow(c.From);
    QTest::keyClick(W().ListItems, c.Key);
    EXPECT_EQ(W().SelectedRow(), c.To) << c.From;
    // The list of month names is a separate control, which must stay on the same row as the
    // figures.
    EXPECT_EQ(W().ListMesesEstad->ItemIndex, c.To);
  }
}

// Opens the editor from two headings on the second tab, so an edit has to land in year 1 of the
// clicked column. The editor has thirteen boxes: 0 to 11 are the months and 12 is the current
// period, stored in row 16.
TEST_F(StatisticsWindowTest, ThePeriodEditorEditsOneColumnOfTheYearInView) {
  Open(kTitles, Values(4, {{1, 0, 1, 4}, {1, 16, 1, 6}, {1, 2, 0, 12.5}}), true, true);
  W().TabControl1->setCurrentIndex(1);
  // A quantity column of whole numbers: the editor shows no decimals.
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& e = dynamic_cast<TQuenzModEst&>(w);
    EXPECT_EQ(e.windowTitle(), "Unidades ");
    EXPECT_TRUE(e.FEntero);
    EXPECT_EQ(e.NumberEdits[0]->QuenzNumberObject().Decimales(), 0);
    // InitText gives the number in ten-thousandths, so 4 reads as 40000 and the 12.5 further down
    // as 125000.
    EXPECT_EQ(e.NumberEdits[0]->InitText(), 40000);
    EXPECT_EQ(e.NumberEdits[12]->InitText(), 60000);
    EXPECT_EQ(e.findChild<QLabel*>("LabelPeriodo1")->text(), "Enero");
    e.NumberEdits[0]->setText("7");
    e.NumberEdits[12]->setText("9");
    return ui::mrOk;
  });
  ClickHeading(1);
  auto v = W().Values();
  EXPECT_EQ(v[StatisticsIndex(3, 1, 0, 1)], 7.0);
  // Box 12 went to row 16, past the rows between December and the current period.
  EXPECT_EQ(v[StatisticsIndex(3, 1, 16, 1)], 9.0);
  EXPECT_EQ(W().CellShown(0, 1), "7");
  // Money: amount decimals; a bad text stores the months before it.
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& e = dynamic_cast<TQuenzModEst&>(w);
    EXPECT_FALSE(e.FEntero);
    EXPECT_EQ(e.FDecimales, 2);
    EXPECT_EQ(e.NumberEdits[2]->InitText(), 125000);
    // The thousands separator is accepted on input: the text is stored as 1500.25.
    e.NumberEdits[0]->setText("1,500.25");
    e.NumberEdits[1]->setText("3");
    // Not a number. The boxes are stored in order, so January and February are kept while March
    // stays at 12.5.
    e.NumberEdits[2]->setText("x9");
    return ui::mrOk;
  });
  ui::testing::ClearShownMessages();
  // Answers are used in the order they were queued: the first serves the editor, this one the
  // message about the bad text.
  ui::testing::AnswerNextModal(ui::mrOk);
  ClickHeading(0);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Ventas  Bolívares. : 1");
  // Both answers were used, so the message did appear after the editor.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  v = W().Values();
  EXPECT_EQ(v[StatisticsIndex(3, 1, 0, 0)], 1500.25);
  EXPECT_EQ(v[StatisticsIndex(3, 1, 1, 0)], 3.0);
  EXPECT_EQ(v[StatisticsIndex(3, 1, 2, 0)], 12.5);
  // Cancel changes nothing.
  ui::testing::AnswerNextModal([&](QWidget& w) {
    dynamic_cast<TQuenzModEst&>(w).NumberEdits[0]->setText("5");
    ui::testing::SaveWindowPicture(w, QStringLiteral("QuenzModEst_values"));
    return ui::mrCancel;
  });
  ClickHeading(0);
  EXPECT_EQ(W().Values()[StatisticsIndex(3, 1, 0, 0)], 1500.25);
}

// The projection is a second window of the same class, fed with fitted values of the current year.
// It has one tab, no editing and no button for a further projection. The current period's 4 comes
// out as 0.00, and a column with a single filled month keeps its figure.
TEST_F(StatisticsWindowTest, TheProjectionWindowShowsTheFittedCurrentYearOnly) {
  Open(kTitles, Values(4, {{0, 0, 0, 10}, {0, 2, 0, 30}, {0, 16, 0, 4}, {0, 3, 1, 50}, {1, 0, 0, 77}}));
  // Set inside the callback, so the test fails if the button opened nothing and the checks there
  // never ran.
  bool shown = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& p = dynamic_cast<TQuenzEstad&>(w);
    shown = true;
    // ProjectionWindow must point to the very window that is being shown.
    EXPECT_EQ(&p, TQuenzEstad::ProjectionWindow().data());
    EXPECT_EQ(p.windowTitle(), "PROYECCIONES C0001 Cliente Uno");
    EXPECT_TRUE(p.FProyeccion);
    EXPECT_FALSE(p.FModificable);
    EXPECT_EQ(p.TabControl1->count(), 1);
    EXPECT_FALSE(p.ButtonVisible(p.B_Proyeccion));
    EXPECT_FALSE(p.ButtonVisible(p.ButtonClean));
    EXPECT_EQ(p.CellShown(0, 0), "5.00");
    EXPECT_EQ(p.CellShown(1, 0), "0.00");
    EXPECT_EQ(p.CellShown(kRowCurrent, 0), "0.00");
    EXPECT_EQ(p.CellShown(3, 1), "50");  // one month: kept
    ui::testing::SaveWindowPicture(p, QStringLiteral("QuenzEstad_projection"));
    return ui::mrCancel;
  });
  Click("B_Proyeccion");
  EXPECT_TRUE(shown);
  EXPECT_EQ(W().Values()[StatisticsIndex(3, 0, 0, 0)], 10.0);  // the opener's values stay
}

// ---- printout ---------------------------------------------------------------------------------

TEST_F(StatisticsWindowTest, ThePrintoutKeepsMoneysCentsAndPrintsWholeNumbersWithoutDecimals) {
  // Opened with whole quantities. The money column is expected to total 1234.56 + 0.45 = 1,235.01,
  // without the 9.99 of the current period, which has a line of its own.
  Open({"Ventas $", "Unidades #", "Kilos #"},
       Values(3, {{0, 0, 0, 1234.56}, {0, 1, 0, 0.45}, {0, 16, 0, 9.99}, {0, 0, 1, 3}, {0, 0, 2, 2.5}}), true, true);
  shell::CommonSettings().DefaultQuantityDecimals = 0;
  Click("B_Imprimir");
  ASSERT_TRUE(Preview_Form());
  // The preview's caption adds the title of the year in view to the window's caption.
  EXPECT_EQ(Preview_Form()->Caption(), W().windowTitle() + " Año 2026");
  ui::TQuickRep* r = Preview_Form()->Report();
  ASSERT_TRUE(r);
  // The texts of the pages are gathered into one list, so the checks do not depend on where the
  // report places them.
  QStringList texts;
  for (const auto& page : r->Pages())
    for (const auto& item : page.Items) texts << item.Text;
  for (const QString& want : {QString("Enero"), QString("Diciembre"), QString("Mes Actual"),
                              QString("Total Enero-Diciembre Ventas  Bolívares."), QString("1,234.56"),
                              QString("0.45"), QString("1,235.01"), QString("9.99"),
                              QString("Total Enero-Diciembre Unidades "), QString("3")})
    EXPECT_TRUE(texts.contains(want)) << want.toStdString() << "\n" << texts.join("|").toStdString();
  // Quantities of whole numbers print no decimals (2.5 rounds half away).
  EXPECT_FALSE(texts.contains("2.50"));
  EXPECT_FALSE(texts.contains("2.5"));
  ui::testing::SaveWindowPicture(*Preview_Form(), QStringLiteral("PrintEstadistics_preview"));

  // Prints the previewed report to a PDF, to see that the texts reach the file as well as the
  // preview.
  Preview_Form()->PrintReport();
  const QString pdf = ui::TPrinters::LastPdfFile();
  ASSERT_TRUE(pdf.startsWith(PdfFolder())) << pdf.toStdString();
  // Without the text extractor the rest cannot be checked. A failure already recorded above still
  // counts.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  auto text = ui::testing::PdfText(pdf, true);
  ASSERT_TRUE(text);
  for (const char* want : {"Estadisticas", "Enero", "Julio", "Total Enero-Diciembre Ventas", "1,234.56", "1,235.01"})
    EXPECT_TRUE(ui::testing::HasWords(*text, QString::fromUtf8(want))) << want << "\n" << text->toStdString();
}

// Calls the print handler directly with twelve months of 0.25. A quantity month prints with one
// decimal as 0.3, but the total is 3.00 and not 12 x 0.3 = 3.60, so the sum uses the unrounded
// figures. The whole-number column shows the same: months of 0 and a total of 3.
TEST_F(StatisticsWindowTest, QuantityMonthsTakeTheQuantityDecimalsAndTheirTotalTheAmountDecimals) {
  shell::CommonSettings().DefaultQuantityDecimals = 1;
  ui::TFormPtr<TPrintEstadistics> p(ui::TForm::Create<TPrintEstadistics>(nullptr));
  p->FNumColumnas = 3;
  p->FValores = {std::vector<double>(13, 0.25), std::vector<double>(13, 0.25), std::vector<double>(13, 0.25)};
  p->FTitulos = {"Unidades", "Ventas", "Entero"};
  p->FEnteros = {false, false, true};
  p->FMonedas = {false, true, false};
  struct {
    int Statistic;
    QString Month, Total;
  } cases[] = {{0, "0.3", "3.00"}, {1, "0.25", "3.00"}, {2, "0", "3"}};
  for (const auto& c : cases) {
    // FActual counts statistics from 1, while the arrays count from 0.
    p->FActual = c.Statistic + 1;
    p->FTotal = 0;
    QString month, total, current;
    // The months are printed before the total, in report order, after FTotal was set back to zero
    // for this statistic.
    for (int m = 0; m < 12; ++m) p->DataDiciembrePrint(m, month);
    p->DataDiciembrePrint(13, total);
    EXPECT_EQ(month, c.Month) << c.Statistic;
    EXPECT_EQ(total, c.Total) << c.Statistic;
  }
}

// ---- charts -----------------------------------------------------------------------------------

class ChartTest : public StatisticsWindowTest {
 protected:
  // Runs the chart parameters of the window; Setup prepares them, then
  // "&Ejecutar" runs and Chart sees the chart window.
  void RunChart(const std::function<void(TSelectGrafico&)>& Setup,
                const std::function<void(TQuenzGraphics&)>& Chart) {
    // Tells a chart that was checked from one that never opened; without it, the checks in Chart
    // could be skipped unnoticed.
    bool charted = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto& s = dynamic_cast<TSelectGrafico&>(w);
      Setup(s);
      // Queued from inside the first window, just before the button that opens the second, because
      // the chart window runs while the parameter window is still open. The references captured
      // here stay valid, since Click returns after both have closed.
      ui::testing::AnswerNextModal([&](QWidget& g) {
        charted = true;
        Chart(dynamic_cast<TQuenzGraphics&>(g));
        return ui::mrCancel;
      });
      ui::testing::ClickControl(s, "B_Ejecutar001");
      return ui::mrCancel;
    });
    Click("B_Graficos");
    EXPECT_TRUE(charted) << "no chart window";
    // An answer left here would be taken by the next modal window and hide the real fault.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
  // The values of series i. Series 0 is the first operation; the maximum, minimum and average
  // lines come after the operations.
  std::vector<double> Line(TQuenzGraphics& g, int i) { return g.ChartSource->Series(i)->YValues; }
};

// One column and four months go through the six chart types, and the zero of March must stay as a
// point: {5, 3, 0, 7}. The 2 stored under the second year must not appear.
TEST_F(ChartTest, EachChartTypeBuildsItsSeriesAndAPicture) {
  Open(kTitles, Values(4, {{0, 0, 0, 5}, {0, 1, 0, 3}, {0, 2, 0, 0}, {0, 3, 0, 7}, {1, 0, 0, 2}}));
  RunChart(
      [](TSelectGrafico& s) {
        EXPECT_EQ(s.windowTitle(), "C0001 Cliente Uno");
        EXPECT_EQ(s.ListMeses->count(), 13);
        EXPECT_EQ(s.ListOperaciones->count(), 4);
        EXPECT_EQ(s.ListOperaciones->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(s.ListOperaciones->item(1)->checkState(), Qt::Unchecked);
        // Leaves Enero to Abril out of the thirteen entries, which are twelve months and the
        // current period.
        for (int m = 4; m < 13; ++m) s.ListMeses->item(m)->setCheckState(Qt::Unchecked);
        ui::testing::SaveWindowPicture(s, QStringLiteral("SelectGrafico"));
      },
      [&](TQuenzGraphics& g) {
        EXPECT_EQ(g.windowTitle(), "C0001 Cliente Uno");
        ASSERT_EQ(g.ChartSource->SeriesCount(), 1);
        // With one operation the title names that column and the year, and the window's title
        // moves to the foot.
        EXPECT_EQ(g.ChartSource->Title, (QStringList{"Ventas  Bolívares.", "Año 2026"}));
        EXPECT_EQ(g.ChartSource->Foot, (QStringList{"C0001 Cliente Uno", "Escala 1:1"}));
        EXPECT_EQ(g.ChartSource->Series(0)->Labels, (QStringList{"Enero", "Febrero", "Marzo", "Abril"}));
        EXPECT_TRUE(g.DbColores->isChecked());
        EXPECT_FALSE(g.Db_Distribucion->isEnabled());
        EXPECT_TRUE(g.Torta1->isVisible());
        const char* names[] = {"Barra", "BarraHorizontal", "Area", "Torta", "Linea", "Puntos"};
        // The order matters: position t must equal both the page that the type shows in PageProp
        // and the type's own number, which is compared with csPie below.
        QAction* const types[] = {g.Barra1, g.BarrasHorizontales1, g.Area1, g.Torta1, g.Linea1, g.Puntos1};
        for (int t = 0; t < 6; ++t) {
          types[t]->trigger();
          EXPECT_EQ(g.PageProp->currentIndex(), t);
          ASSERT_EQ(g.ChartSource->SeriesCount(), 1) << t;
          EXPECT_EQ(Line(g, 0), (std::vector<double>{5, 3, 0, 7})) << t;
          // A pie has no axis to draw an average along, so its menu item goes away for that type
          // and returns for the next.
          EXPECT_EQ(g.Incluirpromedio1->isVisible(), t != csPie) << t;
          EXPECT_EQ(g.Abreviartitulos1->isEnabled(), t != csPie) << t;
          ui::testing::SaveWindowPicture(g, QStringLiteral("QuenzGraphics_") + names[t]);
        }
      });
}

// The lines are constant series with one value for each point: maximum 7, minimum 0 and average (5
// + 3 + 0 + 7) / 4 = 3.75, the zero month counted. They survive a change of style or of title
// length, but not a change of chart type.
TEST_F(ChartTest, StatisticLinesComeAndGoWithTheChartType) {
  Open(kTitles, Values(4, {{0, 0, 0, 5}, {0, 1, 0, 3}, {0, 2, 0, 0}, {0, 3, 0, 7}}));
  RunChart([](TSelectGrafico& s) { for (int m = 4; m < 13; ++m) s.ListMeses->item(m)->setCheckState(Qt::Unchecked); },
           [&](TQuenzGraphics& g) {
             g.Incluirmximo1->trigger();
             g.Incluirmnimo1->trigger();
             g.Incluirpromedio1->trigger();
             // One data series and three lines, in the order in which the menu items were
             // triggered.
             ASSERT_EQ(g.ChartSource->SeriesCount(), 4);
             EXPECT_EQ(g.FLineasStat, 3);
             EXPECT_EQ(Line(g, 1), std::vector<double>(4, 7.0));
             EXPECT_EQ(Line(g, 2), std::vector<double>(4, 0.0));
             EXPECT_EQ(Line(g, 3), std::vector<double>(4, 3.75));
             EXPECT_EQ(g.ChartSource->Series(1)->Title, "Máximo.              7.00");
             EXPECT_FALSE(g.Incluirmximo1->isVisible());
             // The separator goes once the three menu items are hidden, or it would stand alone in
             // the menu.
             EXPECT_FALSE(g.RayaStat->isVisible());
             // A style change leaves the lines alone.
             ui::testing::ChooseItem(g, "DB_Diseno", g.DB_Diseno->itemText(2));
             // The pattern chosen in the box goes to the data series; the lines keep their solid
             // brush.
             EXPECT_EQ(g.ChartSource->Series(0)->BarBrush, Qt::HorPattern);
             EXPECT_EQ(g.ChartSource->Series(1)->BarBrush, Qt::SolidPattern);
             ui::testing::SaveWindowPicture(g, QStringLiteral("QuenzGraphics_lines"));
             // "Abreviar titulos" rebuilds with the lines that were there.
             g.Abreviartitulos1->trigger();
             // The option starts switched on, so the first trigger turns it off.
             EXPECT_FALSE(g.Parameters->FAbreviar);
             ASSERT_EQ(g.ChartSource->SeriesCount(), 4);
             EXPECT_EQ(g.ChartSource->Series(0)->Labels.front(), "Enero");
             EXPECT_EQ(g.FLineasStat, 3);
             EXPECT_FALSE(g.Incluirpromedio1->isVisible());
             // A type change removes them.
             g.Linea1->trigger();
             EXPECT_EQ(g.ChartSource->SeriesCount(), 1);
             // The counter and the menu items must return together with the removal, or the lines
             // could not be added again.
             EXPECT_EQ(g.FLineasStat, 0);
             EXPECT_TRUE(g.Incluirmximo1->isVisible());
             EXPECT_TRUE(g.RayaStat->isVisible());
             g.Torta1->trigger();
             EXPECT_FALSE(g.Incluirmximo1->isVisible());
           });
}

// A refused entry falls back to a fixed value and not to the one before it: after 40, typing 0
// gives 15. The two boxes differ: 0 is refused by Porcent3D, but is what QuenzNumberEdit1 makes of
// a text that is no number. The cases share one window and run in order.
TEST_F(ChartTest, ThePercentBoxesKeepTheirRanges) {
  Open(kTitles, Values(4, {{0, 0, 0, 5}, {0, 1, 0, 3}}));
  RunChart([](TSelectGrafico&) {},
           [&](TQuenzGraphics& g) {
             struct {
               QLineEdit* Edit;
               QString Typed, Shown;
               int Value;
             } cases[] = {{g.Porcent3D, "40", "40", 40},        {g.Porcent3D, "0", "15", 15},
                          {g.Porcent3D, "x", "15", 15},         {g.QuenzNumberEdit1, "20", "20", 20},
                          {g.QuenzNumberEdit1, "150", "15", 15}, {g.QuenzNumberEdit1, "x", "0", 0}};
             for (const auto& c : cases) {
               c.Edit->setFocus(Qt::OtherFocusReason);
               c.Edit->selectAll();
               QTest::keyClicks(c.Edit, c.Typed);
               // Tab leaves the box, and the typed text is checked and applied at that point.
               QTest::keyClick(c.Edit, Qt::Key_Tab);
               EXPECT_EQ(c.Edit->text(), c.Shown) << c.Typed.toStdString();
               // The shown text is not enough: the percentage must also have reached the chart or
               // its series.
               const int value = c.Edit == g.Porcent3D ? g.ChartSource->Chart3DPercent
                                                       : g.ChartSource->Series(0)->OtherSlicePercent;
               EXPECT_EQ(value, c.Value) << c.Typed.toStdString();
             }
           });
}

// A maximum that started its search at zero would give 0 here. The right answer is the largest of
// the points, -3.
TEST_F(ChartTest, AllNegativePointsGiveAMaximumAtTheLargest) {
  Open(kTitles, Values(4, {{0, 0, 0, -5}, {0, 1, 0, -3}, {0, 2, 0, -8}}));
  RunChart([](TSelectGrafico& s) { for (int m = 3; m < 13; ++m) s.ListMeses->item(m)->setCheckState(Qt::Unchecked); },
           [&](TQuenzGraphics& g) {
             EXPECT_EQ(Line(g, 0), (std::vector<double>{-5, -3, -8}));
             g.Incluirmximo1->trigger();
             EXPECT_EQ(Line(g, 1), std::vector<double>(3, -3.0));
           });
}

TEST_F(ChartTest, NothingChosenInAGroupGivesParametrosIncompletos) {
  Open(kTitles, {});
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& s = dynamic_cast<TSelectGrafico&>(w);
    // The first operation is the one ticked at the start, so this leaves the group empty.
    s.ListOperaciones->item(0)->setCheckState(Qt::Unchecked);
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(s, "B_Ejecutar001");  // a chart window would find no answer queued
    EXPECT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, "Parámetros incompletos");
    // The chart window must not even have been made, since the choices are checked first.
    EXPECT_FALSE(TSelectGrafico::Graphics());
    return ui::mrCancel;
  });
  Click("B_Graficos");
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << "no chart parameters";
}

// Several operations and several months use up the two directions of a chart, so the year becomes
// a single choice: the radio buttons replace the check boxes. The values sit in year 1, and each
// operation becomes a series.
TEST_F(ChartTest, TwoOperationsAndTwoMonthsChartOneYearByTheRadioButtons) {
  Open(kTitles, Values(4, {{1, 0, 0, 11}, {1, 1, 0, 12}, {1, 0, 1, 21}, {1, 1, 1, 22}}));
  RunChart(
      [](TSelectGrafico& s) {
        for (int m = 2; m < 13; ++m) s.ListMeses->item(m)->setCheckState(Qt::Unchecked);
        s.ListOperaciones->item(1)->setCheckState(Qt::Checked);
        EXPECT_TRUE(s.GroupAnosCheck->isHidden());
        EXPECT_FALSE(s.GroupAnosBottom->isHidden());
        EXPECT_EQ(s.FNumAnos, 1);
        // Selects the second year, as the title "Año 2025" and the values 11 and 12 show.
        s.Radio1999->setChecked(true);
      },
      [&](TQuenzGraphics& g) {
        ASSERT_EQ(g.ChartSource->SeriesCount(), 2);
        // With two operations no single column can name the chart, so the window's title takes the
        // first line.
        EXPECT_EQ(g.ChartSource->Title, (QStringList{"C0001 Cliente Uno", "Año 2025"}));
        EXPECT_EQ(Line(g, 0), (std::vector<double>{11, 12}));
        EXPECT_EQ(Line(g, 1), (std::vector<double>{21, 22}));
        // The distribution choice needs more than one series; with a single one it was disabled
        // and the colour box was ticked.
        EXPECT_TRUE(g.Db_Distribucion->isEnabled());
        EXPECT_FALSE(g.DbColores->isChecked());
      });
}

TEST_F(ChartTest, PrintingGivesALandscapePageAndSavingATwiceSizeBitmap) {
  Open(kTitles, Values(4, {{0, 0, 0, 5}, {0, 1, 0, 3}}));
  RunChart([](TSelectGrafico&) {},
           [&](TQuenzGraphics& g) {
             g.resize(600, 600);
             g.ChartSource->resize(500, 300);
             // Without the printer set-up right the chart goes at once to
             // the current printer ("Archivo PDF" here).
             shell::SessionSettings().PrinterSetup = false;
             // Remembered so that a file left by an earlier print is not taken for the new one.
             const QString before = ui::TPrinters::LastPdfFile();
             g.Imprimir1->trigger();
             const QString pdf = ui::TPrinters::LastPdfFile();
             EXPECT_NE(pdf, before);
             ASSERT_TRUE(pdf.startsWith(PdfFolder())) << pdf.toStdString();
             ASSERT_TRUE(QFile::exists(pdf));
             // A condition and not a skip, so the bitmap checks below still run without the text
             // extractor.
             if (ui::testing::HavePdfToText()) {
               auto text = ui::testing::PdfText(pdf, true);
               ASSERT_TRUE(text);
               EXPECT_TRUE(ui::testing::HasWords(*text, "Escala 1:1")) << text->toStdString();
               EXPECT_TRUE(ui::testing::HasWords(*text, "Año 2026")) << text->toStdString();
             }
             if (auto boxes = ui::testing::PdfWordBoxes(pdf)) {
               // A landscape page is wider than high.
               const QRegularExpression page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
               const auto m = page.match(*boxes);
               ASSERT_TRUE(m.hasMatch()) << boxes->left(400).toStdString();
               EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
             }
             const QString bmp = PdfFolder() + "/chart.Bmp";
             ui::testing::AnswerNextModal([&](QWidget& d) {
               auto& dialog = dynamic_cast<QFileDialog&>(d);
               // The name typed into the dialog's name box, then "Guardar".
               auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
               EXPECT_TRUE(name);
               if (name) name->setText(bmp);
               // QFileDialog makes accept protected, while the base class has it public. The
               // virtual call still runs the file dialog's own version.
               static_cast<QDialog&>(dialog).accept();
               return static_cast<int>(QDialog::Accepted);
             });
             g.Exportar1->trigger();
             QImage saved(bmp, "BMP");
             ASSERT_FALSE(saved.isNull());
             // Compared with the chart's present size, so the check holds if the layout changed
             // it. A chart of 500 by 300 gives a picture of 1000 by 600.
             EXPECT_EQ(saved.size(), g.ChartSource->size() * 2);
             // The chart fills the picture: its bottom-right quarter is not blank.
             const QImage quarter = saved.copy(saved.width() / 2, saved.height() / 2, saved.width() / 2,
                                               saved.height() / 2);
             // Counts non-white pixels, looking at one in four in each direction. A chart drawn at
             // its normal size in the corner of the doubled picture would leave this quarter
             // white.
             int coloured = 0;
             for (int y = 0; y < quarter.height(); y += 4)
               for (int x = 0; x < quarter.width(); x += 4)
                 if (quarter.pixel(x, y) != qRgb(255, 255, 255)) ++coloured;
             EXPECT_GT(coloured, 100);
           });
}

// The demo company's statistics have no month labels, only the current
// period's name: the chart keeps a point, and a bar, for each of the 13
// entries, and the period's name whole (not its first three characters).
TEST_F(ChartTest, EmptyMonthLabelsKeepABarEachAndThePeriodsNameWhole) {
  // Index 24 starts the labels of the newest year, the one the chart opens with.
  for (int m = 0; m < 12; ++m) SetPeriodLabel(24 + m, "");
  shell::SessionSettings().NombrePeriodo = "2026";
  std::vector<double> expected;
  std::initializer_list<std::tuple<int, int, int, double>> cells = {
      {0, 0, 0, 1},  {0, 1, 0, 2},  {0, 2, 0, 3},  {0, 3, 0, 4},  {0, 4, 0, 5},  {0, 5, 0, 6},   {0, 6, 0, 7},
      {0, 7, 0, 8},  {0, 8, 0, 9},  {0, 9, 0, 10}, {0, 10, 0, 11}, {0, 11, 0, 12}, {0, 16, 0, 99}};
  // The cells are listed in row order with row 16 last, so the 99 of the current period becomes
  // the thirteenth point.
  for (const auto& [y, r, c, v] : cells) expected.push_back(v);
  Open(kTitles, Values(4, cells));
  RunChart([](TSelectGrafico&) {},
           [&](TQuenzGraphics& g) {
             ASSERT_EQ(g.ChartSource->SeriesCount(), 1);
             const QStringList labels = g.ChartSource->Series(0)->Labels;
             ASSERT_EQ(labels.size(), 13);
             EXPECT_EQ(labels.back(), "2026");
             EXPECT_EQ(Line(g, 0), expected);
             // As drawn: 13 categories, each bar at its own point.
             QChart* chart = g.ChartSource->Drawing();
             QBarCategoryAxis* axis = nullptr;
             for (QAbstractAxis* a : chart->axes(Qt::Horizontal))
               if (auto* c = qobject_cast<QBarCategoryAxis*>(a)) axis = c;
             ASSERT_NE(axis, nullptr);
             // A category axis drops repeated categories, so twelve equal blank labels would
             // shrink it and move the last bar to another place.
             EXPECT_EQ(axis->count(), 13);
             // The drawn text may carry zero-width spaces, which are taken out before it is
             // compared.
             EXPECT_EQ(axis->categories().back().remove(QChar(0x200B)), "2026");
             QAbstractBarSeries* bars = nullptr;
             for (QAbstractSeries* series : chart->series())
               if (auto* b = qobject_cast<QAbstractBarSeries*>(series)) bars = b;
             ASSERT_NE(bars, nullptr);
             std::vector<double> drawn(13, 0.0);
             // Adds up the bar sets position by position, so the result is the same whether one
             // set holds the thirteen bars or several sets share them with zeros in between.
             for (QBarSet* set : bars->barSets())
               for (int i = 0; i < set->count() && i < 13; ++i) drawn[static_cast<std::size_t>(i)] += set->at(i);
             EXPECT_EQ(drawn, expected) << "the current period's bar shows its own value";
             ui::testing::SaveWindowPicture(g, QStringLiteral("QuenzGraphics_periodos"));
           });
}

}  // namespace
}  // namespace tarvel::reports
