/*
 * Walks the visible controls of a window and reports, through a callback, those that lie outside
 * their parent, overlap a sibling, cut their caption short or show an unfilled placeholder.
 * CheckWindowGeometry first holds the window's frame against the screen, then TChecker goes down
 * the tree: Inside decides how a control's children are reached, Children checks one level and
 * calls Inside for the next. Three tables of exceptions silence a fault before it is reported.
 * KnownGeometryFailure instead reads a finished report, so the wording of the reports and its
 * parsing must change together.
 */
#include "app/QuenzSistema/windows/WindowGeometry_testutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace tarvel::program::testing {

namespace {

std::string Text(const QString& s) { return s.toStdString(); }

// Gives "100x20 at 150,20". In a report it stands in brackets after a blank, and that blank is
// what ends the control's name for KnownGeometryFailure.
std::string RectText(const QRect& r) {
  std::ostringstream out;
  out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
  return out.str();
}

// The name of a control: the object names from the window down.
std::string NameOf(const QWidget& Window, const QWidget& w) {
  // Builds the path from the control upwards, putting each parent in front, as in
  // "Inventario/Ajustes". A control without a name appears as its class in angle brackets. For the
  // window itself the loop does not run and the name is empty.
  std::string name;
  for (const QWidget* p = &w; p && p != &Window; p = p->parentWidget()) {
    QString own = p->objectName();
    if (own.isEmpty()) own = QStringLiteral("<") + QString::fromLatin1(p->metaObject()->className()) + QStringLiteral(">");
    name = Text(own) + (name.empty() ? "" : "/" + name);
  }
  return name;
}

// Controls that draw and place their own parts: their children are theirs,
// not the window's.
bool Opaque(const QWidget& w) {
  // Matching is by inheritance, so "QAbstractButton" covers check boxes, radio, push and tool
  // buttons. The control itself is still checked by its container; only its inside is skipped. The
  // names must be the full ones of the meta object, namespace included. QGroupBox is absent, since
  // the controls in a group belong to the window.
  static const char* const classes[] = {
      "QAbstractButton", "QComboBox",  "QAbstractSpinBox", "QLineEdit",     "QAbstractScrollArea",
      "QTabBar",         "QAbstractSlider", "QProgressBar", "QCalendarWidget", "QMenuBar",
      "QToolBar",        "QStatusBar", "QLabel",           "tarvel::ui::TDBNavigator", "tarvel::ui::TOvcSearchList",
      "tarvel::ui::TOvcCalculator", "tarvel::ui::TImage", "tarvel::ui::TOvcRotatedLabel", "tarvel::ui::TShape",
      "tarvel::ui::TEntryController"};
  for (const char* c : classes)
    if (w.inherits(c)) return true;
  return false;
}

// Containers that place their children themselves (pages fill them).
bool Manager(const QWidget& w) {
  return qobject_cast<const QStackedWidget*>(&w) || qobject_cast<const QTabWidget*>(&w) ||
         qobject_cast<const QToolBox*>(&w) || qobject_cast<const QSplitter*>(&w);
}

QString PlainText(const QString& text, bool mnemonics) {
  QString t = text;
  // Tags take no room on the screen, so rich text is reduced to what it shows before it is
  // measured.
  if (Qt::mightBeRichText(t)) t = QTextDocumentFragment::fromHtml(t).toPlainText();
  if (mnemonics) {
    // A doubled mark stands for a real "&". It is parked as a control character while the single
    // marks go, then put back: "A && &B" becomes "A & B". Removing the marks first would lose
    // both.
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QChar('&'));
    t.replace(QChar('\x01'), QChar('&'));
  }
  return t;
}

// Lines stand below each other, so the widest one decides. Only widths are compared; the height of
// several lines is not looked at.
int WidestLine(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QChar('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// The text a caption shows and the width it has for it; false when the
// control shows no caption of its own.
bool CaptionRoom(const QWidget& w, QString& text, int& room) {
  const QStyle* style = w.style();
  if (auto* label = qobject_cast<const QLabel*>(&w)) {
    // A wrapped label breaks its text to fit, so the width of one line says nothing about it.
    if (label->wordWrap() || label->text().isEmpty()) return false;
    // A label treats "&" as a mnemonic mark only when it has a buddy; otherwise the sign is shown
    // and must be counted.
    text = PlainText(label->text(), label->buddy() != nullptr);
    // contentsRect already leaves out the frame, while the margin is taken from both sides. A
    // negative indent means Qt picks one itself, so only a positive one is subtracted.
    int inner = label->contentsRect().width() - 2 * label->margin();
    if (label->indent() > 0) inner -= label->indent();
    room = inner;
    return true;
  }
  if (auto* check = qobject_cast<const QCheckBox*>(&w)) {
    text = PlainText(check->text(), true);
    // The style draws the indicator and a gap before the text, so the room depends on the style in
    // use and can fall below zero in a narrow box.
    room = check->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &w) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &w);
    if (!check->icon().isNull()) room -= check->iconSize().width() + 4;
    return !text.isEmpty();
  }
  if (auto* radio = qobject_cast<const QRadioButton*>(&w)) {
    text = PlainText(radio->text(), true);
    room = radio->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &w) -
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &w);
    if (!radio->icon().isNull()) room -= radio->iconSize().width() + 4;
    return !text.isEmpty();
  }
  if (auto* tool = qobject_cast<const QToolButton*>(&w)) {
    // Icon only is a tool button's default style, yet without an icon it shows its text. So both
    // conditions are needed to say that no caption is drawn.
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return false;
    text = PlainText(tool->text(), true);
    if (!tool->icon().isNull() && text == QStringLiteral("...")) return false;
    // Takes 2 pixels a side for the button's edge. The icon narrows the room only when it stands
    // beside the text, not above it.
    room = tool->width() - 4;
    if (!tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
      room -= tool->iconSize().width() + 4;
    return !text.isEmpty();
  }
  if (auto* button = qobject_cast<const QPushButton*>(&w)) {
    text = PlainText(button->text(), true);
    // A picker's button: its glyph stands for its "..." caption.
    if (!button->icon().isNull() && text == QStringLiteral("...")) return false;
    room = button->width() - 4;
    if (!button->icon().isNull()) room -= button->iconSize().width() + 4;
    // A button that opens a menu draws an arrow, which takes its room from the caption.
    if (button->menu()) room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &w);
    return !text.isEmpty();
  }
  if (auto* group = qobject_cast<const QGroupBox*>(&w)) {
    text = PlainText(group->title(), true);
    // Takes 12 pixels for the frame's ends beside the title: a box 30 wide leaves 18. A checkable
    // group loses the width of its indicator and a gap as well.
    room = group->width() - 12;
    if (group->isCheckable()) room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &w) + 4;
    return !text.isEmpty();
  }
  return false;
}

// The raw text for the placeholder search. It takes in more than CaptionRoom does: wrapped labels,
// entries, the current text of combo boxes and buttons whose icon replaces the caption.
QString ShownText(const QWidget& w) {
  if (auto* label = qobject_cast<const QLabel*>(&w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&w)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(&w)) return group->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(&w)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(&w)) return combo->currentText();
  return QString();
}

// Matches the exact key. "*" has no special meaning here; Overlap and Short look it up as a second
// key.
bool Listed(const std::map<std::string, std::string>& table, const std::string& key) { return table.count(key) > 0; }

// A shape is a drawing behind the controls placed over it (a panel's
// background, an entry's shadow).
// A plain frame with nothing inside (a bevel, a line) is such a drawing too.
bool Backdrop(const QWidget& w) {
  if (w.inherits("tarvel::ui::TShape")) return true;
  // The class name is compared exactly, because many controls, QLabel among them, inherit QFrame
  // and would pass as drawings under an inheritance test. A frame with a child is a panel, and its
  // overlaps count.
  return std::string(w.metaObject()->className()) == "QFrame" &&
         w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// The system menu's button sits in the strip at the window's top right
// corner; a control the window lays from its top edge (a bar, a panel)
// lies under it. It covers nothing when no control inside that one is
// under it.
bool CoversAControl(const QWidget& Button, const QWidget& Other) {
  // Both rectangles are brought to the window's coordinates, since the controls compared can sit
  // at different depths.
  const QRect button(Button.mapTo(Button.window(), QPoint(0, 0)), Button.size());
  for (const QWidget* w : Other.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(Button.window()) || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
    // A container is skipped because the recursive search also lists its children, which are
    // judged on their own. An opaque control is judged whole, whatever parts it has.
    if (!w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty() && !Opaque(*w)) continue;
    const QRect r(w->mapTo(Button.window(), QPoint(0, 0)), w->size());
    if (!r.intersects(button)) continue;
    // A tool bar: its buttons (looked at on their own), not its empty end.
    if (qobject_cast<const QToolBar*>(w)) continue;
    // A menu bar: its titles, not the empty end of the bar.
    if (auto* bar = qobject_cast<const QMenuBar*>(w)) {
      // Action rectangles are relative to the bar, so they are moved by the bar's place in the
      // window before the comparison.
      for (QAction* a : bar->actions())
        if (a->isVisible() && bar->actionGeometry(a).translated(r.topLeft()).intersects(button)) return true;
      continue;
    }
    return true;
  }
  return false;
}

// A class of "*" in a table's key stands for every class.
bool Overlap(const std::string& Class, const QWidget& a, const QWidget& b) {
  // Takes the bare object names, not paths, and tries both orders, so an entry may name its two
  // controls either way round.
  const std::string x = Text(a.objectName()), y = Text(b.objectName());
  for (const std::string& c : {Class, std::string("*")})
    if (Listed(DeliberateOverlaps(), c + "|" + x + "|" + y) || Listed(DeliberateOverlaps(), c + "|" + y + "|" + x))
      return true;
  return false;
}

// Silences the cut-short report alone; the control's place and its placeholders are still checked.
bool Short(const std::string& Class, const QWidget& w) {
  const std::string name = Text(w.objectName());
  return Listed(ShortControls(), Class + "|" + name) || Listed(ShortControls(), "*|" + name);
}

// A visible control of the window (not a window of its own, not empty).
bool Shown(const QWidget& Window, const QWidget& w) {
  // Asked relative to the window, this also works before the window is shown. Pages that a tab
  // widget keeps behind the current one are hidden, and so are left out.
  return !w.isWindow() && w.isVisibleTo(&Window) && w.width() > 0 && w.height() > 0;
}

// Holds references to the window, class and callback, so it must not outlive the call that made
// it.
struct TChecker {
  QWidget& Window;
  const std::string& Class;
  const std::function<void(const std::string&)>& Fail;

  // KnownGeometryFailure takes the class from between the prefix and the next ": ", so this layout
  // is fixed.
  void Report(const std::string& Text) { Fail(std::string(kGeometryPrefix) + Class + ": " + Text); }

  // Checks one control alone: its place, its caption, its placeholders. With placed false the
  // place is not compared with a parent, as for the window, whose geometry is relative to the
  // screen.
  void Control(QWidget& w, bool placed) {
    const std::string name = NameOf(Window, w);
    QWidget* parent = w.parentWidget();
    // Touching the parent's edge is allowed. A box at 150 that is 100 wide ends at 250 and is
    // reported in a parent of 200.
    if (placed && parent && !parent->rect().contains(w.geometry()))
      Report(name + " (" + RectText(w.geometry()) + ") lies outside its parent's " +
             std::to_string(parent->width()) + "x" + std::to_string(parent->height()));
    QString text;
    int room = 0;
    if (CaptionRoom(w, text, room) && !Short(Class, w)) {
      const int needed = WidestLine(w.fontMetrics(), text);
      // A caption exactly as wide as its room passes. The report shows a negative room as 0.
      if (needed > room)
        Report(name + " shows \"" + Text(text) + "\" in " + std::to_string(std::max(room, 0)) + " pixels of the " +
               std::to_string(needed) + " it needs");
    }
    // Braces around digits only, so "{266}" is found and "{x}" is not. It is static to be compiled
    // once for all controls.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
    if (const QString shown = ShownText(w); placeholder.match(shown).hasMatch())
      Report(name + " shows the unfilled placeholder in \"" + Text(shown) + "\"");
  }

  // The children of Container: each checked, siblings against each other,
  // then their own children.
  void Children(QWidget& Container, bool placed) {
    std::vector<QWidget*> shown;
    for (QObject* o : Container.children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || !Shown(Window, *w)) continue;
      // Qt gives such names to the parts it makes itself, which are not the window's to place.
      if (w->objectName().startsWith(QStringLiteral("qt_"))) continue;
      shown.push_back(w);
    }
    // All controls of a level are reported first, then its overlaps, then the levels below. The
    // tests compare reports by position and rely on this order.
    for (QWidget* w : shown) Control(*w, placed);
    if (placed) {
      for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
          // Neighbours that only touch share no pixel: one from 8 with width 72 ends before 80, so
          // a sibling at 80 is fine and one at 70 overlaps it by 10.
          const QRect common = shown[i]->geometry().intersected(shown[j]->geometry());
          if (common.isEmpty() || Overlap(Class, *shown[i], *shown[j])) continue;
          if (Backdrop(*shown[i]) || Backdrop(*shown[j])) continue;
          // The system button may be either of the two, depending on the order of the children, so
          // both ways are tried.
          if (shown[i]->objectName() == QStringLiteral("SystemMenuButton") && !CoversAControl(*shown[i], *shown[j])) continue;
          if (shown[j]->objectName() == QStringLiteral("SystemMenuButton") && !CoversAControl(*shown[j], *shown[i])) continue;
          Report(NameOf(Window, *shown[i]) + " (" + RectText(shown[i]->geometry()) + ") and " +
                 NameOf(Window, *shown[j]) + " (" + RectText(shown[j]->geometry()) + ") overlap");
        }
    }
    for (QWidget* w : shown) Inside(*w);
  }

  void Inside(QWidget& w) {
    // Must come before the Opaque test: QScrollArea inherits QAbstractScrollArea, which is on that
    // list, and its controls would otherwise never be checked.
    if (auto* scroll = qobject_cast<QScrollArea*>(&w)) {
      // The content scrolls: its controls against the content.
      if (QWidget* content = scroll->widget(); content && Shown(Window, *content)) Children(*content, true);
      // Children are held against the whole content, not the part in view, so a control further
      // down passes as long as the content is large enough to scroll to it.
      return;
    }
    if (Opaque(w)) return;
    if (Manager(w)) {
      // Pages fill the manager; the controls on each page are the window's.
      for (QObject* o : w.children()) {
        auto* page = qobject_cast<QWidget*>(o);
        if (!page || !Shown(Window, *page)) continue;
        // A tab widget keeps its pages one level deeper, in an inner stack. For a stacked widget
        // or a splitter the children are the pages themselves. The tab bar is opaque and drops out
        // here.
        if (qobject_cast<QStackedWidget*>(page)) {
          for (QObject* p : page->children())
            if (auto* sheet = qobject_cast<QWidget*>(p); sheet && Shown(Window, *sheet)) Children(*sheet, true);
        } else if (!Opaque(*page)) {
          // The page's own place is not checked, as the manager sets it; its controls are checked
          // against the page.
          Children(*page, true);
        }
      }
      return;
    }
    Children(w, true);
  }
};

}  // namespace

void CheckWindowGeometry(QWidget& Window, const std::string& Class, const std::function<void(const std::string&)>& Fail) {
  TChecker checker{Window, Class, Fail};
  // With no screen at all the frame check is skipped, and the controls are still checked.
  if (QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The test platform's frame has no title bar: a desktop's is taken as
    // kTitleBar pixels at least.
    constexpr int kTitleBar = 24;
    QRect frame = Window.frameGeometry();
    // Raises the top to leave at least 24 pixels of title bar. With a client top of 191 and no
    // frame above it the top becomes 167, and since the bottom stays, 5000 pixels grow to 5024. A
    // frame with 30 pixels above already is left as it is. A maximized or full-screen window fills
    // its screen, and the added strip would push it off.
    if (!(Window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      frame.setTop(frame.top() - std::max(0, kTitleBar - (Window.geometry().top() - frame.top())));
    // A listed class is excused from this one check; its controls are still examined.
    if (!area.contains(frame) && !Listed(ScrolledWindows(), Class))
      checker.Report("the window (" + RectText(frame) + ", frame included) runs off the screen of " +
                     std::to_string(area.width()) + "x" + std::to_string(area.height()));
  }
  // The window comes first on its own, then its contents, since Inside never checks the control it
  // is given.
  checker.Control(Window, false);
  checker.Inside(Window);
}

// Fits the check to the walk's signature. The class comes from the walk, not from the widget, and
// it must be spelt as in the tables below.
TWindowCheck WindowGeometryCheck() {
  return [](const TWalkWindow& Window, const TWalkFail& Fail) { CheckWindowGeometry(Window.Window, Window.Class, Fail); };
}

// Keyed by class alone, without "*". The table is static, so the reference returned stays valid
// for later callers.
const std::map<std::string, std::string>& ScrolledWindows() {
  static const std::map<std::string, std::string> table = {
  };
  return table;
}

// Keys are <class>|<name>|<name>, with "*" for any class and the names in either order. The names
// must equal the object names letter for letter, however odd they look. An entry silences the
// overlap of that one pair; other pairs of the same window, and the place and caption of both
// controls, are still checked.
const std::map<std::string, std::string>& DeliberateOverlaps() {
  static const std::map<std::string, std::string> table = {
      {"TImageLoadForm|ImageForm|LabelA",
       "the picture editor's rotated \"I m a g e n\" placeholder lies over the empty picture until one is loaded"},
      {"TQuenzConsolidarForm|ListaLineas|PanelCabecera",
       "the voucher template window opens each of its panels centred over the line list"},
      {"TQuenzConsolidarForm|ListaLineas|PanelLinea",
       "the voucher template window opens each of its panels centred over the line list"},
      {"TQuenzConsolidarForm|ListaLineas|PanelLista",
       "the voucher template window opens each of its panels centred over the line list"},
      {"TQuenzConsolidarForm|ListaLineas|PanelFechas",
       "the voucher template window opens each of its panels centred over the line list"},
      {"*|PanelBack|Panelmportacion",
       "a report window's export panel opens centred over its disabled option panel while the export is chosen"},
      {"TUsersMainForm|PanelNombre|PanelAvanzado",
       "the users window shows its advanced policy panel over the policies tab, 5 pixels from its top"},
      {"TUsersMainForm|PageTransacciones|PanelAvanzado",
       "the users window shows its advanced policy panel over the policies tab, 5 pixels from its top"},
      {"TUsersMainForm|PanelBasicos|PanelAvanzado",
       "the users window shows its advanced policy panel over the policies tab, 5 pixels from its top"},
      {"TQuenzFileMenuUsers|ImageCentro|TreeMenuConfig",
       "the menu form's decoration pictures lie under its tree, which covers them while it shows"},
      {"TQuenzFileMenuUsers|ImageDown|TreeMenuConfig",
       "the menu form's decoration pictures lie under its tree, which covers them while it shows"},
      {"TQuenzFileMenuUsers|ImageRight|TreeMenuConfig",
       "the menu form's decoration pictures lie under its tree, which covers them while it shows"},
      {"TQuenzCargoAutomatico|CargosArea|B_Salir016",
       "the charges window's own entries are laid over the item list's bottom panel, whose \"Salir\" button and "
       "totals show through them"},
      {"TQuenzCargoAutomatico|CargosArea|LabelCosto",
       "the charges window's own entries are laid over the item list's bottom panel, whose \"Salir\" button and "
       "totals show through them"},
      {"TQuenzCargoAutomatico|CargosArea|LabelCostoMonto",
       "the charges window's own entries are laid over the item list's bottom panel, whose \"Salir\" button and "
       "totals show through them"},
      {"TQuenzCargoAutomatico|ListSustitutos|PanelAvanzadoAuto",
       "the charges' advanced panel opens centred over the disabled list until it is accepted or cancelled"},
      {"TQuenzConvenioPrecios|ConvenioArea|B_Salir016",
       "the price agreement's own entries are laid over the item list's bottom panel, whose \"Salir\" button "
       "shows through them beside \"Formas Pago\""},
      {"TQuenzCostosForm|GroupBox2|PanelImportado",
       "the costs window's import panel opens centred over the disabled costs, pages and taxes until it is "
       "accepted"},
      {"TQuenzCostosForm|PageControl1|PanelImportado",
       "the costs window's import panel opens centred over the disabled costs, pages and taxes until it is "
       "accepted"},
      {"TQuenzCostosForm|GroupBoxImpuestos|PanelImportado",
       "the costs window's import panel opens centred over the disabled costs, pages and taxes until it is "
       "accepted"},
      {"TQuenzCostosLoteForm|ListLotes|PanelImportado",
       "the lot costs' import panel opens in place of the hidden header, over the lot list, while the pages are "
       "disabled"},
  };
  return table;
}

// Keys are <class>|<name>, again with "*" for any class. While the table is empty, each caption
// that is cut short gets reported.
const std::map<std::string, std::string>& ShortControls() {
  static const std::map<std::string, std::string> table = {
  };
  return table;
}

// Keys are <class>, or <class>|<name> to limit the entry to one control; "*" is not understood
// here. Unlike the other tables it silences nothing in the check: the report is still made, and
// the caller looks up its text.
const std::map<std::string, std::string>& KnownGeometryFailures() {
  static const std::map<std::string, std::string> table = {};
  return table;
}

std::string KnownGeometryFailure(const std::string& FailText) {
  return KnownGeometryFailure(FailText, KnownGeometryFailures());
}

// Returns the reason of the first matching entry, or an empty text when none matches or the text
// is no geometry report. Taking the table as a parameter lets the tests use their own.
std::string KnownGeometryFailure(const std::string& FailText, const std::map<std::string, std::string>& Known) {
  const std::string prefix = kGeometryPrefix;
  if (FailText.rfind(prefix, 0) != 0) return std::string();
  // The search starts after the prefix, which itself holds a ": ". What stands before the next one
  // is the class, compared whole, so a longer class with the same start does not match.
  const std::size_t colon = FailText.find(": ", prefix.size());
  if (colon == std::string::npos) return std::string();
  const std::string Class = FailText.substr(prefix.size(), colon - prefix.size());
  const std::string rest = FailText.substr(colon + 2);
  for (const auto& [key, reason] : Known) {
    const std::size_t bar = key.find('|');
    // Without a bar, find gives npos and substr returns the whole key, so both kinds of key are
    // compared here. The class-only key sorts before its longer ones in the map, so its reason
    // wins.
    if (key.substr(0, bar) != Class) continue;
    if (bar == std::string::npos) return reason;
    const std::string name = key.substr(bar + 1);
    // The control's name as a part of a control's name in the text.
    for (std::size_t at = rest.find(name); at != std::string::npos; at = rest.find(name, at + 1)) {
      // A name counts only between slashes, blanks or the text's ends: "GroupMonedas" is found in
      // "PanelBack/GroupMonedas/ComboMonedas" but not in "GroupMonedasX". The blank also admits
      // the second control of an overlap, which follows "and ". A failed try goes on to the next
      // occurrence.
      const bool before = at == 0 || rest[at - 1] == '/' || rest[at - 1] == ' ';
      const std::size_t end = at + name.size();
      const bool after = end == rest.size() || rest[end] == '/' || rest[end] == ' ';
      if (before && after) return reason;
    }
  }
  return std::string();
}

// Gives one "<line>: <placeholder>" entry per match, left to right, with lines counted from 1 and
// empty ones included. A placeholder broken over two lines is not found.
std::vector<std::string> UnfilledPlaceholders(const std::string& Text) {
  std::vector<std::string> found;
  static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
  std::istringstream in(Text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    auto it = placeholder.globalMatch(QString::fromStdString(line));
    while (it.hasNext()) found.push_back(std::to_string(number) + ": " + it.next().captured(0).toStdString());
  }
  return found;
}

// Writes a screen description for Qt's offscreen platform and returns the platform text that
// points to it. Qt reads the platform when the application object is made, so the text must be in
// place before that. Folder must exist, as the stream creates no directories. The size is part of
// the file name, so screens of different sizes can share a folder, and a repeated size replaces
// its file.
std::string OffscreenPlatform(const std::string& Folder, int Width, int Height) {
  const std::string file = Folder + "/offscreen-" + std::to_string(Width) + "x" + std::to_string(Height) + ".json";
  std::ofstream out(file, std::ios::trunc);
  // One screen at the origin, with a ratio of 1 and equal logical and base DPI, so sizes are not
  // scaled and the check's pixels are those of the forms.
  out << "{ \"screens\": [ { \"name\": \"Pantalla\", \"x\": 0, \"y\": 0, \"width\": " << Width
      << ", \"height\": " << Height << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n";
  return "offscreen:configfile=" + file;
}

}  // namespace tarvel::program::testing
