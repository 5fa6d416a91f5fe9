// The geometry check the program walk runs on each window
// (WindowGeometry_testutil.h), on small windows of each kind of fault, and
// the form resources' texts.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/QuenzSistema/windows/WindowGeometry_testutil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program::testing {
namespace {

// Builds a named child at a fixed place. The parent owns it, so the window of each case deletes
// its whole tree. The name matters, as reports and exception tables know controls by object name.
template <class T>
T* Add(QWidget* parent, const char* name, QRect geometry) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

// Gathers the reports in the order the check makes them. The class is the fixed text
// "TFixtureForm", which no exception table lists, so only an entry for "*" could silence a fault
// here.
std::vector<std::string> Failures(QWidget& window) {
  std::vector<std::string> out;
  CheckWindowGeometry(window, "TFixtureForm", [&](const std::string& text) { out.push_back(text); });
  return out;
}

// One window and its outcome. Build fills a bare window instead of holding one, so widgets exist
// only while their case runs. Expected needs one text per failure, since the counts are compared
// first.
struct TGeometryCase {
  const char* Name;
  std::function<void(QWidget& window)> Build;
  // A text every failure holds, in order; none: the window passes.
  std::vector<const char*> Expected;
};

class WindowGeometry : public ::testing::Test {
 protected:
  // A QWidget can't be made before the application object. The tests further down that work on
  // plain text use TEST and go without it.
  void SetUp() override { ui::testing::EnsureApplication(); }
};

TEST_F(WindowGeometry, ReportsEachFaultAndPassesWhatAUserSeesWhole) {
  const std::vector<TGeometryCase> cases = {
      {"a tidy window", [](QWidget& w) {
         Add<QLabel>(&w, "Label1", {8, 8, 200, 20})->setText(QStringLiteral("Nombre"));
         Add<QPushButton>(&w, "B_Aceptar", {8, 40, 90, 25})->setText(QStringLiteral("&Aceptar"));
         auto* group = Add<QGroupBox>(&w, "GroupBox1", {8, 80, 300, 100});
         group->setTitle(QStringLiteral("Inventario"));
         Add<QCheckBox>(group, "Ajustes", {8, 20, 200, 20})->setText(QStringLiteral("Ajustes"));
       }, {}},
      {"the window runs off the screen", [](QWidget& w) { w.setGeometry(100, 191, 400, 5000); },
       {"geometry: TFixtureForm: the window (400x5024 at 100,167, frame included) runs off the screen"}},
      {"a window whose title bar would be above the screen", [](QWidget& w) { w.setGeometry(100, 10, 400, 300); },
       {"geometry: TFixtureForm: the window (400x324 at 100,-14, frame included) runs off the screen"}},
      {"a check box outside its group", [](QWidget& w) {
         auto* group = Add<QGroupBox>(&w, "Inventario", {8, 8, 200, 100});
         // 150 + 100 = 250 passes the group's 200. The two-letter caption fits, so the place is
         // the one fault.
         Add<QCheckBox>(group, "Ajustes", {150, 20, 100, 20})->setText(QStringLiteral("Aj"));
       }, {"Inventario/Ajustes (100x20 at 150,20) lies outside its parent's 200x100"}},
      {"two siblings over each other", [](QWidget& w) {
         Add<QRadioButton>(&w, "Procesadas", {8, 8, 72, 20})->setText(QStringLiteral("P"));
         // The first button ends at 8 + 72 = 80 and this one starts at 70, so they share 10
         // columns.
         Add<QRadioButton>(&w, "Pendientes", {70, 8, 72, 20})->setText(QStringLiteral("P"));
       }, {"Procesadas (72x20 at 8,8) and Pendientes (72x20 at 70,8) overlap"}},
      {"a label cut short", [](QWidget& w) {
         // A label with no frame, margin or indent has its full width for text, hence the 20
         // pixels in the report.
         Add<QLabel>(&w, "Label1", {8, 8, 20, 20})->setText(QStringLiteral("Notas de entrega Proveedores"));
       }, {"Label1 shows \"Notas de entrega Proveedores\" in 20 pixels of the"}},
      {"a check box cut short", [](QWidget& w) {
         Add<QCheckBox>(&w, "Descargos", {8, 8, 40, 20})->setText(QStringLiteral("Descargos"));
       }, {"Descargos shows \"Descargos\""}},
      {"a button cut short", [](QWidget& w) {
         // The room is 20 - 4 = 16 pixels, and the report gives the caption without its mnemonic
         // mark.
         Add<QPushButton>(&w, "B_Buscar", {8, 8, 20, 25})->setText(QStringLiteral("&Búsqueda"));
       }, {"B_Buscar shows \"Búsqueda\""}},
      {"a group box's title cut short", [](QWidget& w) {
         Add<QGroupBox>(&w, "GroupBox1", {8, 8, 30, 60})->setTitle(QStringLiteral("Persona Natural Inscrita"));
       }, {"GroupBox1 shows \"Persona Natural Inscrita\""}},
      {"an unfilled placeholder", [](QWidget& w) {
         Add<QLabel>(&w, "Label1", {8, 8, 200, 20})->setText(QStringLiteral("{266}"));
       }, {"Label1 shows the unfilled placeholder in \"{266}\""}},
      {"a hidden control outside the window", [](QWidget& w) {
         // It lies at 900 in a window 400 wide, but hidden controls are left out before they are
         // checked.
         Add<QLabel>(&w, "Label1", {900, 8, 200, 20})->hide();
       }, {}},
      {"content larger than its scroll box scrolls", [](QWidget& w) {
         auto* scroll = Add<QScrollArea>(&w, "BackScroll", {0, 0, 200, 100});
         auto* content = new QWidget;
         content->setObjectName(QStringLiteral("GridPanel"));
         content->resize(500, 800);
         scroll->setWidget(content);
         // Ends at 720, far below the 100-pixel view but inside the content's 800, so it passes.
         // Label2 ends at 790 + 20 = 810 and is reported.
         Add<QLabel>(content, "Label1", {8, 700, 200, 20})->setText(QStringLiteral("Total"));
         Add<QLabel>(content, "Label2", {8, 790, 200, 20})->setText(QStringLiteral("Saldo"));
       }, {"BackScroll/qt_scrollarea_viewport/GridPanel/Label2 (200x20 at 8,790) lies outside its parent's 500x800"}},
      {"a page's controls are checked", [](QWidget& w) {
         auto* tabs = Add<QTabWidget>(&w, "Paginas", {0, 0, 300, 200});
         auto* page = new QWidget;
         page->setObjectName(QStringLiteral("Ofertas"));
         tabs->addTab(page, QStringLiteral("Ofertas"));
         // The walk gets here through the tab widget's inner stack. The expected text starts at
         // the page's name, so the stack's name plays no part.
         Add<QLabel>(page, "Label1", {8, 8, 10, 20})->setText(QStringLiteral("Descuento"));
       }, {"Ofertas/Label1 shows \"Descuento\""}},
      {"a bevel and a shape behind the controls over them", [](QWidget& w) {
         // A plain QFrame without children counts as a drawing, so the label over it is no
         // overlap.
         auto* bevel = Add<QFrame>(&w, "Bevel1", {8, 8, 300, 100});
         bevel->setFrameShape(QFrame::Box);
         Add<QLabel>(&w, "Label1", {20, 20, 200, 20})->setText(QStringLiteral("Versión"));
         Add<ui::TShape>(&w, "ShapeNit", {6, 120, 270, 28});
         Add<QLineEdit>(&w, "NitEdit", {120, 123, 150, 22});
       }, {}},
      {"the system menu's button over a bar's empty corner", [](QWidget& w) {
         auto* bar = Add<QFrame>(&w, "CoolBar1", {0, 0, 400, 30});
         // With this child the bar is no mere drawing any more, so the result rests on what lies
         // under the system button: this one ends at 54, that one starts at 382.
         Add<QToolButton>(bar, "B_Anterior", {4, 4, 50, 22})->setText(QStringLiteral("<"));
         Add<QToolButton>(&w, "SystemMenuButton", {382, 0, 18, 18});
       }, {}},
      {"the system menu's button over a bar's button", [](QWidget& w) {
         auto* bar = Add<QFrame>(&w, "CoolBar1", {0, 0, 400, 30});
         // Ends at 340 + 50 = 390, so 8 of its columns lie under the system button. The report
         // names the bar, because overlaps are judged between siblings.
         Add<QToolButton>(bar, "B_Salir", {340, 4, 50, 22})->setText(QStringLiteral("Salir"));
         Add<QToolButton>(&w, "SystemMenuButton", {382, 0, 18, 18});
       }, {"CoolBar1 (400x30 at 0,0) and SystemMenuButton (18x18 at 382,0) overlap"}},
      {"the system menu's button over a menu bar's empty end", [](QWidget& w) {
         auto* bar = Add<QFrame>(&w, "CoolBar1", {0, 0, 400, 30});
         auto* menus = Add<QMenuBar>(bar, "MainMenu", {0, 0, 400, 22});
         menus->addMenu(QStringLiteral("&Archivo"));
         Add<QToolButton>(&w, "SystemMenuButton", {382, 0, 18, 18});
       }, {}},
      {"a picker's button shows its glyph for its dots", [](QWidget& w) {
         auto* b = Add<QPushButton>(&w, "DetalleCategoria006", {8, 8, 28, 22});
         b->setText(QStringLiteral("..."));
         // Without an icon the dots would be measured as a caption.
         b->setIcon(w.style()->standardIcon(QStyle::SP_ArrowDown));
       }, {}},
      {"a combo box's own parts are its own", [](QWidget& w) {
         auto* combo = Add<QComboBox>(&w, "Moneda", {8, 8, 120, 22});
         // An editable combo box holds a line edit of its own, which the walk must not reach.
         combo->setEditable(true);
       }, {}},
  };
  for (const TGeometryCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The window is never shown. Visibility is asked relative to it, so children count unless they
    // were hidden explicitly.
    QWidget window;
    window.setObjectName(QStringLiteral("FixtureForm"));
    // A top of 40 leaves room for the 24 pixels of title bar the check adds above; the cases about
    // the screen move the window themselves.
    window.setGeometry(10, 40, 400, 300);
    c.Build(window);
    const std::vector<std::string> got = Failures(window);
    // Stops at a wrong count, because the loop below indexes Expected by failure.
    ASSERT_EQ(got.size(), c.Expected.size()) << (got.empty() ? std::string() : got.front());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rfind(kGeometryPrefix, 0), 0u) << got[i];
      // A part of the text is enough, which keeps the screen's size and the font's widths out of
      // the expected texts.
      EXPECT_NE(got[i].find(c.Expected[i]), std::string::npos) << got[i];
    }
  }
}

TEST_F(WindowGeometry, TheExceptionTablesGiveAReasonForEachEntry) {
  for (const auto* table : {&ScrolledWindows(), &DeliberateOverlaps(), &ShortControls(), &KnownGeometryFailures()})
    for (const auto& [key, reason] : *table) {
      EXPECT_FALSE(key.empty());
      EXPECT_GE(reason.size(), 12u) << key << ": the reason in words";
    }
  // A key with the wrong number of bars would never equal a looked-up key, and its entry would
  // silently do nothing.
  for (const auto& [key, reason] : DeliberateOverlaps())
    EXPECT_EQ(std::count(key.begin(), key.end(), '|'), 2) << key << ": <class>|<name>|<name>";
  for (const auto& [key, reason] : ShortControls())
    EXPECT_EQ(std::count(key.begin(), key.end(), '|'), 1) << key << ": <class>|<name>";
}

// A known failure is matched by its class and a control named in the
// text as a whole part of a control's name.
TEST(WindowGeometryKnown, AKnownFailureIsMatchedByClassAndWholeControlName) {
  // One key is limited to a control. The other has no bar and so takes every failure of its class.
  const std::map<std::string, std::string> known = {
      {"TQuenzSelectReportesVentasForm|GroupMonedas", "the currency group narrower than its boxes"},
      {"TQuenzCostosForm", "every failure of the costs window"}};
  // The X variants miss a match by one letter, once in the control's name and once in the class.
  // The last text lacks the geometry prefix.
  const struct {
    const char* Text;
    bool Known;
  } cases[] = {
      {"geometry: TQuenzSelectReportesVentasForm: PanelBack/GroupMonedas/ComboMonedas (200x24 at 70,18) lies "
       "outside its parent's 200x110",
       true},
      {"geometry: TQuenzSelectReportesVentasForm: PanelBack/GroupMonedasX/ComboMonedas (200x24 at 70,18) lies "
       "outside its parent's 200x110",
       false},
      {"geometry: TQuenzSelectReportesVentasFormX: PanelBack/GroupMonedas/ComboMonedas (200x24 at 70,18) lies "
       "outside its parent's 200x110",
       false},
      {"geometry: TQuenzCostosForm: B_Aceptar001 (90x25 at 128,394) lies outside its parent's 560x378", true},
      {"an exception left the action", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!KnownGeometryFailure(c.Text, known).empty(), c.Known) << c.Text;
}

TEST(WindowGeometryForms, UnfilledPlaceholdersAreFoundByLine) {
  EXPECT_EQ(UnfilledPlaceholders("<a>{266}</a>\n<b>{x}</b>\n<c>{310}{12}</c>"),
            (std::vector<std::string>{"1: {266}", "3: {310}", "3: {12}"}));
  EXPECT_TRUE(UnfilledPlaceholders("<string>{Nombre}</string> { 12 }").empty());
}

TEST(WindowGeometryForms, NoFormResourceHoldsAnUnfilledPlaceholder) {
  const QDir forms(QStringLiteral(FORMS_SOURCE_DIR));
  const QStringList files = forms.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
  // A wrong directory would list nothing, and the loop would pass without having read a form.
  ASSERT_FALSE(files.isEmpty()) << FORMS_SOURCE_DIR;
  for (const QString& name : files) {
    QFile file(forms.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    // ADD_FAILURE lets the loop go on, so one run lists the placeholders of all the forms it
    // reads.
    for (const std::string& found : UnfilledPlaceholders(file.readAll().toStdString()))
      ADD_FAILURE() << name.toStdString() << " line " << found;
  }
}

}  // namespace
}  // namespace tarvel::program::testing
