// Building the record editor's form from the screen layout file: sections,
// containers, controls by kind, labels, shadows, look-ups, property lines,
// tab order, tool bar and menus.

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/records/core/AcceleratorRules.h"
#include "app/records/core/FieldConfig.h"
#include "app/records/ui/ImageLoadForm.h"
#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/MenuBar.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/Timer.h"
#include "ui_QuenzMainFormFiles.h"

namespace tarvel::records {

namespace {

// Turns the layout file's lines into the window's controls and keeps them usable while it is
// shown. BuildForm drives the work: ReadLayoutFile passes lines to HandleControlLine, which makes
// a widget and its ControlList record, and to HandlePropertyLine, which changes whatever
// CurrentControl points at, so a control's property lines must follow its own line. The
// required-field check, tab order, tool bar state and menus come afterwards, because they read the
// finished ControlList and buttons. Handlers for the made widgets are kept in maps keyed by
// widget, and eventFilter runs the enter and exit ones from there.
QString BuildQ(const std::string& text) { return QString::fromStdString(text); }

bool IsSectionLine(const std::string& line) { return !line.empty() && line[0] == '['; }

// Reads the whole text as one integer: "-11" gives -11, while "12px" or an empty text throws.
// Inside a section line the exception ends in ReadSectionLine, which turns it into debug message
// 2.
int ReadInt(const std::string& text) {
  std::size_t used = 0;
  const long long v = std::stoll(text, &used);
  if (used != text.size()) throw std::invalid_argument("no integer: " + text);
  return static_cast<int>(v);
}

// Codes whose property line sets an ordinal property by name.
bool IsOrdinalCode(char code) {
  switch (code) {
    case '1': case '2': case '3': case '5': case '7': case '8':
    case 'F': case 'J': case 'L': case 'R': case 'K': case 'M': case 'N':
      return true;
    default:
      return false;
  }
}

// Turning the stop on also allows focus by click. Turning it off removes only the Tab bit, so a
// field that could be clicked into before can still be.
void SetTabStop(QWidget* w, bool on) {
  Qt::FocusPolicy policy = w->focusPolicy();
  if (on) {
    policy = static_cast<Qt::FocusPolicy>(policy | Qt::TabFocus | Qt::ClickFocus);
  } else {
    policy = static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus);
  }
  w->setFocusPolicy(policy);
}

// The layout's HelpContext value serves as the control's tab position in SetTabOrder; a control
// that never got one counts as 0.
int HelpContextOf(const QWidget* w) {
  const QVariant v = w->property("HelpContext");
  return v.isValid() ? v.toInt() : 0;
}

// The widget a container's children are placed on.
QWidget* PlacementOf(QWidget* container) {
  if (auto* box = qobject_cast<ui::TScrollBox*>(container)) return box->Content();
  return container;
}

bool HasAttachedLabel(std::int32_t kind) { return kind == ckTextEdit || kind == ckNumberEdit || kind == ckDateEdit; }
bool HasShadow(std::int32_t kind) {
  return kind == ckTextEdit || kind == ckNumberEdit || kind == ckDateEdit || kind == ckChoiceList || kind == ckMemo ||
         kind == ckLookup;
}

// The room a page control needs to show the whole of each page: its pages'
// controls, controls laid on the page control itself, the tabs and frame.
QSize PagesExtent(ui::TPageControl& Pages) {
  // Takes the largest page, not the sum, since one page shows at a time. With controls reaching
  // 400 across and 300 down and tabs 24 high, the result is 400 + 8 + 8 = 416 by 300 + 24 + 8 + 8
  // = 340.
  int w = 0, h = 0;
  for (int i = 0; i < Pages.count(); ++i) {
    const QRect r = Pages.widget(i) ? Pages.widget(i)->childrenRect() : QRect();
    if (r.isEmpty()) continue;
    // QRect::right() and bottom() give the last pixel inside the rectangle, so 1 is added to get
    // an extent.
    w = std::max(w, r.right() + 1);
    h = std::max(h, r.bottom() + 1);
  }
  constexpr int kFrame = 4, kMargin = 8;
  const int tabs = Pages.tabBar() ? Pages.tabBar()->sizeHint().height() : 0;
  QSize need(w + 2 * kFrame + kMargin, h + tabs + 2 * kFrame + kMargin);
  for (QWidget* c : Pages.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // The stacked widget and the tab bar are the page control's own parts. What remains are
    // controls that CreateControl laid straight on the page control because their line named no
    // page.
    if (c->isHidden() || c == Pages.tabBar() || qobject_cast<QStackedWidget*>(c)) continue;
    need = need.expandedTo(QSize(c->geometry().right() + 1 + kMargin, c->geometry().bottom() + 1 + kMargin));
  }
  return need;
}

}  // namespace

ui::TScrollBox* TQuenzMainFormFiles::TopScrollBox() const {
  // Searched from the newest entry back; an entry whose widget has been destroyed is a null
  // QPointer, fails the cast and is passed over.
  for (auto it = FClientAligned.rbegin(); it != FClientAligned.rend(); ++it)
    if (auto* box = qobject_cast<ui::TScrollBox*>(it->data())) return box;
  return nullptr;
}

void TQuenzMainFormFiles::FitScrollBoxes() {
  constexpr int kMargin = 8;
  // Must run after the layout is read, when the controls have their final places. Ranges only
  // grow: a layout range of 600 with a control ending at 700 becomes 708, and with one ending at
  // 300 it stays 600.
  for (const auto& c : FClientAligned) {
    auto* box = qobject_cast<ui::TScrollBox*>(c.data());
    QWidget* content = box ? box->Content() : nullptr;
    if (!content) continue;
    QSize need(box->HorzRange(), box->VertRange());  // the layout's own ranges stay the least
    for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (child->isHidden()) continue;
      auto* pages = qobject_cast<ui::TPageControl*>(child);
      // A page control that fills the content has the content's own size, so measuring its
      // geometry would add the margin again on each call. Its pages are measured instead.
      const bool filling = pages && std::find(FScrolledPages.begin(), FScrolledPages.end(), child) != FScrolledPages.end();
      need = need.expandedTo(filling ? PagesExtent(*pages)
                                     : QSize(child->geometry().right() + 1 + kMargin,
                                             child->geometry().bottom() + 1 + kMargin));
    }
    box->SetHorzRange(need.width());
    box->SetVertRange(need.height());
    // A scroll bar coming or going changes the view, not the box: the
    // content follows the view (eventFilter sees the view's resize, as
    // every event of the application: TForm).
    PlaceScrolledPages(content);
  }
}

void TQuenzMainFormFiles::PlaceScrolledPages(QWidget* Content) {
  for (const auto& p : FScrolledPages)
    if (p && p->parentWidget() == Content) p->setGeometry(Content->rect());
}

// ---- the build -------------------------------------------------------------------------------------

void TQuenzMainFormFiles::BuildForm() {
  // The controls of the layout file.
  ReadLayoutFile();
  // The ranges can be worked out only now, since property lines may still have moved or resized
  // controls up to the last layout line.
  FitScrollBoxes();
  // A text edit takes no more characters than its field stores: the table
  // would cut what goes beyond and keep a text nobody typed.
  for (TNewControl* c : ControlList) {
    // The field is looked for in the main table first and then, when the form uses it, in the
    // fixed table. Fields that are not text, or have no size, leave the edit's limit alone, and a
    // smaller limit already set by the layout is kept.
    auto* edit = qobject_cast<QLineEdit*>(c->Control.data());
    if (c->Kind != ckTextEdit || !edit) continue;
    data::TField* f = MainTable ? MainTable->FindField(c->FieldName) : nullptr;
    if (!f && UseFixedTable && FixedTable) f = FixedTable->FindField(c->FieldName);
    if (!f || f->Size() <= 0 ||
        (f->DataType() != data::ftString && f->DataType() != data::ftFixedChar && f->DataType() != data::ftWideString))
      continue;
    if (edit->maxLength() > f->Size()) edit->setMaxLength(f->Size());
  }
  // This only warns and hides the window; it does not stop the build, so the steps below still run
  // after a missing field is reported.
  CheckRequiredFields();
  SetTabOrder();
  // A tool bar wider than its buttons' room scrolls in its pager.
  if (ui->ToolBar1->width() < ToolButtonsWidth) {
    ui->ToolBar1->resize(std::max(ui->ToolBar1->width(), ui->ToolBar1->sizeHint().width()), ui->ToolBar1->height());
    ui->PageScroller1->setWidget(ui->ToolBar1);
    ui->PageScroller1->setVisible(true);
    Relayout();
  }
  // Has to come before BuildMenus, which copies each button's visibility, and the enabled state of
  // the standard ones, into the menu items.
  ResetToolBar();
  // A window of one record shows it and edits it at once.
  if (SingleRecordMode && MainTable) {
    RecordLocated = true;
    MainTable->First();
    MainTable->Next();
    ShowRecord(false, 0);
    EditRecord();
    MenuDetalles->SetVisible(false);
  }
  BuildMenus();
  // The fixed record's buffer, as long as its fields.
  if (UseFixedTable && FixedTable) {
    // The buffer's length is the sum of the DataSize of all the fixed table's fields, filled with
    // zeros: fields of 4, 30 and 8 bytes give 42.
    std::size_t size = 0;
    for (int i = 0; i < FixedTable->FieldCount(); ++i) size += FixedTable->Fields()[i]->DataSize();
    FixedBuffer.assign(size, 0);
  }
  FBuilt = true;
}

void TQuenzMainFormFiles::ReadLayoutFile() {
  const auto lines = ReadTextLines(LayoutFileName);
  // Without a readable file no control and no tool-bar button is made, and BuildForm goes on with
  // an empty ControlList.
  if (!lines) return;
  // The load watchdog: a layout that takes too long asks whether to give up.
  TimerLoad->OnTimer = [this] { TimerLoadTimer(); };
  TimerLoad->SetEnabled(true);
  // A destructor switches the timer off, so the watchdog also stops when a layout line throws and
  // the build is abandoned.
  struct TWatchdogOff {
    ui::TTimer* Timer;
    ~TWatchdogOff() { Timer->SetEnabled(false); }
  } watchdogOff{TimerLoad};

  FEnvironment = MakeLayoutEnvironment(ConfigTable && ConfigTable->Active() ? ConfigTable : nullptr);
  const std::size_t n = lines->size();
  // Sections are told apart by their order in the file, not by the text in the brackets: the first
  // heading opens section 0, the second section 1 and so on. Inserting or removing a heading
  // therefore shifts the meaning of everything after it.
  std::size_t i = 0;
  int section = 0;
  while (i < n) {
    if (!IsSectionLine((*lines)[i])) {
      ++i;
      continue;
    }
    ++i;
    if (section == 0) {
      // Section 0 gives a single line; whatever else stands before the next heading is skipped by
      // the test at the top of the loop.
      if (i < n && !IsSectionLine((*lines)[i])) ReadSectionLine(*lines, i, section, false);
    } else if (section <= 3) {
      if (section == 1) {
        // The window itself is the current control here, so the property lines of section 1 go
        // through SetWindowProperty. Sections 2 and 3 start with whatever control was made last.
        CurrentControl = this;
        CurrentKind = ckNone;
      }
      while (i < n && !IsSectionLine((*lines)[i])) ReadSectionLine(*lines, i, section, section >= 2);
    } else if (section == 4) {
      // The tool bar takes every line up to the end of the file, so nothing placed after section 4
      // is read as another section.
      ReadToolBar(*lines, i);
      i = n;
    }
    ++section;
  }
}

void TQuenzMainFormFiles::ReadSectionLine(const std::vector<std::string>& Lines, std::size_t& Next, int Section,
                                          bool Creating) {
  // Next moves past the line before it is handled, because an "H" property line reads its element
  // lines from there and moves Next further.
  const TLayoutLine line = SplitLayoutLine(Lines[Next++]);
  try {
    if (line.Kind == TLineKind::Control) {
      HandleControlLine(line, Creating);
    } else if (line.Kind == TLineKind::Property && Section > 0) {
      HandlePropertyLine(line, Lines, Next);
    }
  } catch (const shell::DebugMessages&) {
    // A debug message raised deeper down already carries its own number, such as 0 for a look-up
    // default, and passes through unchanged; any other exception becomes number 2.
    throw;
  } catch (...) {
    RaiseDebugMessage(2);
  }
}

// ---- control lines ---------------------------------------------------------------------------------

void TQuenzMainFormFiles::HandleControlLine(const TLayoutLine& Line, bool Creating) {
  // Makes the widget for one control line and adds its record to ControlList. Containers are
  // handled first and return early. For the rest the order matters: CurrentValues, CurrentLookup
  // and CurrentKind must be set before CreateControl, which reads them.
  const TControlLine control = ReadControlLine(Line);
  if (!Creating) {
    // Sections 0 and 1: the line only names the current control.
    FCurrentName = control.KeyName;
    return;
  }
  if (control.Container) {
    QWidget* made = nullptr;
    if (control.ClassName == "TScrollBox" || Line.Value == "TScrollBox") {
      auto* box = new ui::TScrollBox(this);
      box->setFrameShape(QFrame::NoFrame);
      FClientAligned.push_back(box);
      // From here on, controls that name no parent go into this box, and "$" and "@" lines set its
      // ranges until a page control becomes the current container.
      TopContainer = CurrentContainer = box;
      made = box;
    } else if (Line.Value == "TPageControl") {
      // The pages fill the scroll box they lie over, inside it, so that a
      // page taller or wider than the window scrolls with the box.
      ui::TScrollBox* host = TopScrollBox();
      auto* pages = new ui::TPageControl(host ? host->Content() : static_cast<QWidget*>(this));
      pages->SetTabStyle(2);  // flat buttons
      if (host) {
        // eventFilter places the pages again when the content resizes.
        FScrolledPages.push_back(pages);
      } else {
        FClientAligned.push_back(pages);
      }
      TopContainer = CurrentContainer = pages;
      made = pages;
    } else {
      // A tab sheet leaves CurrentContainer on the page control, so the next "TTabSheet" line adds
      // a sibling page. Without a page control the exception ends the build with debug message 2.
      auto* pages = qobject_cast<ui::TPageControl*>(CurrentContainer.data());
      if (!pages) throw std::runtime_error("a tab sheet needs a page control");
      auto* sheet = new ui::TTabSheet(pages);
      sheet->SetPageControl(pages);
      CurrentTabSheet = sheet;
      made = sheet;
    }
    if (!qobject_cast<ui::TTabSheet*>(made)) made->setVisible(true);  // a page shows when chosen
    FGenerated.push_back(made);
    // The new container is laid out at once, so that it has its client size before controls are
    // placed on it.
    Relayout();
    CurrentControl = made;
    CurrentKind = ckContainer;
    // Containers get a record as well, so that CurrentRecord finds one for their property lines.
    // Its field name stays empty, which keeps it out of the field checks.
    auto* record = new TNewControl;
    record->Control = made;
    record->Kind = ckContainer;
    record->Layout.ClassName = Line.Value;
    record->Layout.Kind = ckContainer;
    ControlList.push_back(record);
    return;
  }
  TControlKind kind = KindOfClass(control.ClassName, control.Values.EditStyle);
  if (kind == ckNone || kind == ckContainer) {
    ShowStandardMessage(10);
    // The line makes nothing; its property lines have no control to act on.
    CurrentControl = nullptr;
    CurrentKind = ckNone;
    return;
  }
  CurrentValues = control.Values;
  // Cleared for each line, so that a field without a look-up does not inherit the settings of the
  // one before it.
  CurrentLookup = TLookupSettings{};
  if (FEnvironment.FieldLookup) {
    if (auto lookup = FEnvironment.FieldLookup(control.Values.FieldName); lookup && lookup->HasLookup()) {
      // A look-up in the field's configuration overrides the class on the line: a field laid out
      // as a plain text edit still becomes a look-up combo.
      kind = ckLookup;
      CurrentLookup = *lookup;
    }
  }
  CurrentKind = kind;
  QWidget* parent = FindParent(control.Values.ParentName);
  // An empty or unknown parent name falls back to the top container, and to the window itself when
  // there is none. PlacementOf then swaps a scroll box for its content widget, so that the control
  // scrolls.
  if (!parent) parent = TopContainer ? TopContainer.data() : this;
  QWidget* made = CreateControl(PlacementOf(parent), control);
  auto* record = new TNewControl;
  record->Control = made;
  record->Kind = kind;
  record->FieldName = control.Values.FieldName;
  record->ShownLines = new TShownLines(this, std::max(1, control.Values.Width));
  record->Layout.ClassName = control.ClassName;
  record->Layout.Kind = kind;
  record->Layout.Values = control.Values;
  record->Layout.Lookup = CurrentLookup;
  ControlList.push_back(record);
  CurrentControl = made;
}

QWidget* TQuenzMainFormFiles::FindParent(const std::string& Name) const {
  if (Name.empty()) return nullptr;
  const QString name = BuildQ(Name);
  // Searched newest first, so when two generated components share a name, the one made last
  // becomes the parent. Widgets that came from the window resource are not in FGenerated and are
  // found by findChild.
  for (auto it = FGenerated.rbegin(); it != FGenerated.rend(); ++it) {
    if (auto* w = qobject_cast<QWidget*>(it->data()); w && w->objectName() == name) return w;
  }
  return findChild<QWidget*>(name);
}

QWidget* TQuenzMainFormFiles::CreateControl(QWidget* Parent, const TControlLine& Line) {
  const TLayoutValues& v = Line.Values;
  // The metrics are those of the window's font, because the control's own font may only be set by
  // a later "44" line.
  const QFontMetrics metrics(font());
  QWidget* c = nullptr;
  QWidget* placed = nullptr;  // the widget placed on Parent (the panel of a picture)
  switch (CurrentKind) {
    case ckTextEdit: {
      auto* e = new ui::TQuenzEdit(Parent);
      e->setFrame(true);
      // textChanged also fires when the program sets the text, so the link state of the label
      // follows a record being shown as well as typing. The handler does nothing until the edit
      // has its label.
      connect(e, &QLineEdit::textChanged, this, [this, e] { shell::RunHandler([this, e] { HyperlinkCheck(e); }); });
      if (!CodeField.empty() && v.FieldName == CodeField) FExitHandlers[e] = [this, e] { CodeFieldExit(e); };
      c = e;
      break;
    }
    case ckNumberEdit: c = new ui::TQuenzNumberEdit(Parent); break;
    case ckDateEdit: c = new ui::TQuenzDateEdit(Parent); break;
    case ckChoiceList: {
      auto* e = new ui::TwwDBComboBox(Parent);
      e->SetStyle(ui::csDropDownList);
      FExitHandlers[e] = [this, e] { wwDBComboBox1Exit(e); };
      c = e;
      break;
    }
    case ckOptionGroup: {
      auto* e = new ui::TQuenzRadioGroup(Parent);
      e->setTitle(BuildQ(v.Name));
      c = e;
      break;
    }
    case ckMemo: {
      auto* e = new ui::TMemoQuenz(Parent);
      e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      e->clear();
      const int lineHeight = std::max(1, metrics.height());
      // The line limit follows from the height on the layout line. A memo 100 high with lines of
      // 15 gives (100 - 5) / 15 = 6.33, cut to 6, less 1 = 5 lines. A later height property does
      // not change it.
      e->SetMaxLineas(static_cast<int>(std::trunc((v.Height - 5) / static_cast<double>(lineHeight))) - 1);
      FEnterHandlers[e] = [this, e] { Memo1Enter(e); };
      c = e;
      break;
    }
    case ckPicture: {
      // A picture is two widgets: the panel takes the layout's place on the parent, and the image
      // inside it becomes the named control held by the record. That is why ImagerDblClick
      // compares records with the image and not with the panel.
      auto* panel = new TPicturePanel(Parent);
      panel->setGeometry(v.Left, v.Top, v.Width, v.Height);
      panel->SetBorderWidth(3);
      panel->setFrameShadow(QFrame::Raised);
      panel->setWindowTitle(QStringLiteral("Imagen"));
      auto* layout = new QHBoxLayout(panel);
      layout->setContentsMargins(0, 0, 0, 0);
      auto* imager = new ui::TfcImager(panel);
      imager->SetDrawStyle(ui::TImage::dsStretch);
      imager->setToolTip(QStringLiteral("Doble click para editar la imagen"));
      imager->setProperty("ShowHint", true);
      layout->addWidget(imager);
      connect(imager, &ui::TImage::DoubleClicked, this,
              [this, imager] { shell::RunHandler([this, imager] { ImagerDblClick(imager); }); });
      panel->setVisible(true);
      FGenerated.push_back(panel);
      CurrentPicturePanel = panel;
      placed = panel;
      c = imager;
      break;
    }
    case ckRotatedLabel: c = new ui::TOvcRotatedLabel(Parent); break;
    case ckGroupBox: c = new TGroupBox(Parent); break;
    case ckCheckBox: c = new ui::TCheckBox(Parent); break;
    case ckLookup: {
      auto* e = new ui::TwwDBLookupCombo(Parent);
      e->SetStyle(ui::csDropDownList);
      e->SetShowMatchText(true);
      // Each look-up control gets a table of its own, so moving or filtering one does not disturb
      // another look-up on the same file. The filter is set further down, once the table is open.
      const bool empty = OpenLookupTable(CurrentLookup);
      e->SetLookupTable(LookupTable);
      e->SetLookupTableEmpty(empty);
      if (empty) e->SetDropDownWidth(-1);
      e->SetLookupField(BuildQ(CurrentLookup.Field));
      QStringList selected;
      for (const std::string& name : LookupDisplayFields(CurrentLookup.Order)) {
        data::TField* f = LookupTable && LookupTable->Active() ? LookupTable->FindField(name) : nullptr;
        // One entry per display field, with tabs between the parts: a field NAME of size 30 gives
        // "NAME", "30", an empty part and "F". LookupDefaultText and the not-in-list handler take
        // the first part of the first entry as the field to read, so the name must stay in front.
        selected << BuildQ(name) + '\t' + QString::number(f ? f->Size() : 0) + "\t\tF";
      }
      e->SetSelected(selected);
      if (!CurrentLookup.Filter.empty() && LookupTable) LookupTable->SetFilterText(CurrentLookup.Filter);
      connect(e, &ui::TwwDBLookupCombo::OnDropDown, this,
              [this, e] { shell::RunHandler([this, e] { wwDBLookupCombo1DropDown(e); }); });
      connect(e, &ui::TwwDBLookupCombo::OnCloseUp, this,
              [this, e](bool) { shell::RunHandler([this, e] { wwDBLookupCombo1CloseUp(e); }); });
      e->OnNotInList = [this, e](const QString& text, bool& accept) { wwDBLookupCombo1NotInList(e, text, accept); };
      FExitHandlers[e] = [this, e] { wwDBLookupCombo1Exit(e); };
      c = e;
      break;
    }
    default: throw std::logic_error("no control for this kind");
  }
  c->setObjectName(BuildQ(v.Name));
  ++GeneratedCount;
  // Pictures were placed through their panel above; every other kind gets its position here,
  // before its label and shadow are made from it.
  if (!placed) {
    placed = c;
    switch (CurrentKind) {
      case ckOptionGroup:
      case ckGroupBox:
        // Only placed: the platform's own size until a property line sets one.
        c->setGeometry(v.Left, v.Top, 185, 105);
        break;
      case ckRotatedLabel:
        c->move(v.Left, v.Top);
        c->adjustSize();
        break;
      default: c->setGeometry(v.Left, v.Top, v.Width, v.Height);
    }
  }
  // The parent is the page control itself when the line named no page. Raising the control keeps
  // it above the pages, which would otherwise cover it.
  if (qobject_cast<ui::TPageControl*>(Parent)) placed->raise();
  c->setVisible(true);
  placed->setVisible(true);
  if (CurrentKind != ckRotatedLabel) c->setEnabled(false);
  FGenerated.push_back(c);
  // The control's focus, move and resize events reach eventFilter without
  // a filter of its own: the window sees every event of the application
  // (TForm). A second filter would run the enter handlers and place the
  // attached label twice.
  if (HasAttachedLabel(CurrentKind)) MakeAttachedLabel(c);
  if (HasShadow(CurrentKind) && ShadowsOn) MakeShadow(c);
  return c;
}

// Expects the control to be placed already. The first offset sets the label to the left by the
// width of the sample word plus 1: with the word 45 wide, a field at 120, 40 gets its label at x =
// 120 - 46 = 74. A "C" line replaces both offsets.
void TQuenzMainFormFiles::MakeAttachedLabel(QWidget* Control) {
  auto* label = new QLabel(Control->parentWidget());
  label->setObjectName(Control->objectName() + "Label");
  TAttachedLabel& attached = FAttachedLabels[Control];
  attached.Label = label;
  attached.OffsetX = -(QFontMetrics(font()).horizontalAdvance(QStringLiteral("Etiqueta")) + kLabelGap);
  attached.OffsetY = kLabelOffsetY;
  label->adjustSize();
  label->installEventFilter(this);
  label->setVisible(true);
  FGenerated.push_back(label);
  PlaceAttachedLabel(Control);
}

void TQuenzMainFormFiles::PlaceAttachedLabel(QWidget* Control) {
  auto it = FAttachedLabels.find(Control);
  if (it == FAttachedLabels.end() || !it->second.Label) return;
  QLabel* label = it->second.Label;
  // OffsetY marks the label's bottom edge, measured from the control's top. With the control at
  // 40, an offset of 15 and a label 13 high, the label starts at 40 + 15 - 13 = 42 and ends at 55.
  label->move(Control->x() + it->second.OffsetX, Control->y() + it->second.OffsetY - label->height());
}

void TQuenzMainFormFiles::MakeShadow(QWidget* Control) {
  auto* shadow = new ui::TShape(Control->parentWidget());
  shadow->setObjectName(Control->objectName() + "A");
  // The position comes from the layout line and the size from the made control. A field of 100 by
  // 21 at 10, 20 gets a shadow at 13, 23, of which a 3-pixel strip shows at the right and the
  // bottom.
  shadow->setGeometry(CurrentValues.Left + kShadowOffset, CurrentValues.Top + kShadowOffset, Control->width(),
                      Control->height());
  QPalette p = shadow->palette();
  p.setColor(QPalette::Window, ui::platform_props::ColorOf(0x808080));
  p.setColor(QPalette::WindowText, ui::platform_props::ColorOf(0x808080));
  shadow->setPalette(p);
  shadow->setAutoFillBackground(true);
  ui::SetTag(shadow, ui::TagOf(Control));
  shadow->setVisible(true);
  // Works only between widgets of the same parent, which is why the shadow is created on the
  // control's parent. Without it the newer shadow would lie over the field.
  shadow->stackUnder(Control);
  FGenerated.push_back(shadow);
}

bool TQuenzMainFormFiles::OpenLookupTable(const TLookupSettings& Lookup) {
  auto table = std::make_unique<TTarvelTable>(nullptr);
  TTarvelTable* t = table.get();
  // The list takes ownership before the table is opened, so the table stays alive for the combo,
  // and is also kept when Open throws. LookupTable changes only after a successful opening.
  FLookupTables.push_back(std::move(table));
  t->SetTableName(Lookup.File + ".DAT");
  if (!Lookup.Index.empty()) t->SetIndexName(Lookup.Index);
  SetLookupDatabase(t);
  t->Open();
  LookupTable = t;
  return t->IsEmpty();
}

TNewControl* TQuenzMainFormFiles::CurrentRecord() const {
  // Without this test a null current control would match the record of a control already
  // destroyed, whose pointer is null too. For the window itself the search finds nothing, as it
  // has no record.
  if (!CurrentControl) return nullptr;
  for (auto it = ControlList.rbegin(); it != ControlList.rend(); ++it)
    if ((*it)->Control == CurrentControl) return *it;
  return nullptr;
}

// ---- property lines --------------------------------------------------------------------------------

void TQuenzMainFormFiles::SetWindowProperty(const std::string& Name, const QVariant& Value) {
  // These names are compared without regard to case and mapped to Qt calls; other names go to the
  // published properties. Width and ClientWidth do the same here, because resize takes the size
  // without the window frame.
  const QString name = BuildQ(Name);
  if (name.compare("Caption", Qt::CaseInsensitive) == 0) {
    SetCaption(Value.toString());
  } else if (name.compare("Width", Qt::CaseInsensitive) == 0) {
    resize(Value.toInt(), height());
  } else if (name.compare("Height", Qt::CaseInsensitive) == 0) {
    resize(width(), Value.toInt());
  } else if (name.compare("ClientWidth", Qt::CaseInsensitive) == 0) {
    resize(Value.toInt(), height());
  } else if (name.compare("ClientHeight", Qt::CaseInsensitive) == 0) {
    resize(width(), Value.toInt());
  } else if (name.compare("Left", Qt::CaseInsensitive) == 0) {
    move(Value.toInt(), y());
  } else if (name.compare("Top", Qt::CaseInsensitive) == 0) {
    move(x(), Value.toInt());
  } else {
    ui::SetPublishedProperty(this, Name.c_str(), Value);
  }
}

void TQuenzMainFormFiles::HandlePropertyLine(const TLayoutLine& Line, const std::vector<std::string>& Lines,
                                             std::size_t& Next) {
  // A line that made no control leaves CurrentControl null, so its property lines are passed over
  // until the next control line.
  if (!CurrentControl || Line.Key.empty()) return;
  QWidget* c = CurrentControl;
  const std::string& key = Line.Key;
  const std::string& value = Line.Value;
  const char code = key[0];
  const bool isWindow = c == this;
  TNewControl* record = isWindow ? nullptr : CurrentRecord();
  // The record's layout copy is brought up to date before the widget, and the "E" lines below read
  // their parsed numbers back from it. "H" is left out because ReadElements adds the elements to
  // the copy itself.
  if (record && code != 'H') ApplyLayoutProperty(record->Layout, Line, FEnvironment);
  auto setProperty = [&](const std::string& name, const QVariant& v) {
    if (isWindow) {
      SetWindowProperty(name, v);
    } else if (!ui::SetPublishedProperty(c, name.c_str(), v) && BuildQ(name).compare("Text", Qt::CaseInsensitive) == 0) {
      // The entry controls' text is Qt's own property.
      if (auto* e = qobject_cast<QLineEdit*>(c)) e->setText(v.toString());
    }
  };

  if (IsOrdinalCode(code)) {
    // The rest of the key after the code is the property's name: a key "1Left" with the value "40"
    // sets Left to 40.
    const int v = ReadInt(value);
    if (code == 'K') {
      // HandleControlLine gives page controls tab style 2. A value other than 0 on a "K" line puts
      // the style back to 0 before the property itself is set.
      if (auto* pages = qobject_cast<ui::TPageControl*>(c); pages && v != 0 && pages->TabStyle() != 0)
        pages->SetTabStyle(0);
    }
    setProperty(key.substr(1), v);
    // These properties can change the value the control starts with, so the default text is taken
    // again from the control's new state.
    if ((code == 'M' || code == 'N') && record) KeepDefaultText(*record);
    // Qt holds back move events of widgets not yet shown, and the build runs before the window
    // opens. The label is therefore placed here instead of waiting for eventFilter.
    if (record && FAttachedLabels.count(c)) PlaceAttachedLabel(c);
    return;
  }
  switch (code) {
    case '6':
      setProperty(key.substr(1), BuildQ(value));
      if (record) KeepDefaultText(*record);
      return;
    case 'D':
      setProperty(key.substr(1), BuildQ(value));
      return;
    case '9': {
      if (!record) return;
      if (HasAttachedLabel(record->Kind)) {
        if (QLabel* label = AttachedLabel(c)) {
          label->setText(BuildQ(value));
          // Only the width follows the text, plus 5 pixels of room. The height stays, because
          // PlaceAttachedLabel works from it, and the left edge does not move.
          label->resize(QFontMetrics(label->font()).horizontalAdvance(BuildQ(value)) + 5, label->height());
        }
        record->LabelText = value;
      } else if (record->Kind == ckChoiceList || record->Kind == ckLookup) {
        // Choice lists and look-ups have no label until their "C" line makes one, so for them this
        // line takes effect only after it.
        auto it = FChoiceLabels.find(c);
        if (it != FChoiceLabels.end() && it->second) {
          it->second->setText(BuildQ(value));
          it->second->adjustSize();
        }
      } else {
        record->LabelText = value;
      }
      return;
    }
    // "A" and "B" only store the offsets; the following "C" line applies them, so it has to come
    // last of the three.
    case 'A': LabelInfo.OffsetX = ReadInt(value); return;
    case 'B': LabelInfo.OffsetY = ReadInt(value); return;
    case 'C': {
      LabelInfo.Visible = ReadInt(value) != 0;
      if (!record) return;
      if (HasAttachedLabel(record->Kind)) {
        auto it = FAttachedLabels.find(c);
        if (it != FAttachedLabels.end() && it->second.Label) {
          it->second.OffsetX = LabelInfo.OffsetX;
          it->second.OffsetY = LabelInfo.OffsetY;
          it->second.Label->setVisible(LabelInfo.Visible);
          PlaceAttachedLabel(c);
        }
      } else if (record->Kind == ckChoiceList || record->Kind == ckLookup) {
        auto* label = new QLabel(QStringLiteral("Etiqueta"), c->parentWidget());
        label->adjustSize();
        // This label is placed once and is not in FAttachedLabels, so it does not follow the
        // control when a later property line moves it. Position lines have to come before "C" for
        // these kinds.
        label->move(c->x() + LabelInfo.OffsetX,
                    c->y() + LabelInfo.OffsetY - QFontMetrics(font()).height());
        label->setVisible(LabelInfo.Visible);
        FGenerated.push_back(label);
        FChoiceLabels[c] = label;
      }
      return;
    }
    case '4': {
      if (key.size() < 2) return;
      switch (key[1]) {
        case '1':
          // "41" to "44" work as a sequence: "41" starts from the control's present font, "42" and
          // "43" change the copy, and "44" is the one that gives it to the control. A control
          // without a "44" line keeps its font.
          CurrentFont = c->font();
          FCurrentFontColor = ReadInt(value);
          FFontTaken = true;
          return;
        case '2': {
          const int h = ReadInt(value);
          // The sign is dropped because Qt takes only positive pixel sizes: -11 gives 11 pixels.
          // Zero leaves the size as it was.
          if (h != 0) CurrentFont.setPixelSize(std::abs(h));
          return;
        }
        case '3': CurrentFont.setFamily(BuildQ(value)); return;
        case '4':
          // Four characters stand for bold, italic, underline and strike-out: "1010" is bold and
          // underlined. Characters missing at the end count as off.
          CurrentFont.setBold(value.size() > 0 && value[0] == '1');
          CurrentFont.setItalic(value.size() > 1 && value[1] == '1');
          CurrentFont.setUnderline(value.size() > 2 && value[2] == '1');
          CurrentFont.setStrikeOut(value.size() > 3 && value[3] == '1');
          setProperty("Font", CurrentFont);
          if (FFontTaken) setProperty("FontColor", FCurrentFontColor);
          return;
        default: return;
      }
    }
    case 'E': {
      // On any other kind of control the cast fails and the line changes nothing but the record's
      // layout copy.
      auto* e = qobject_cast<ui::TQuenzNumberEdit*>(c);
      if (!e || !record || key.size() < 2) return;
      const TLayoutControl& d = record->Layout;
      switch (key[1]) {
        case '1':
          e->SetTipoDato(d.TipoDato);
          return;
        case '2':
          // The layout copy holds limits in ten-thousandths, so 12500 becomes 1.25. A limit that
          // was not parsed leaves the edit's own.
          if (d.MinValue) e->SetMinValorReal(static_cast<double>(*d.MinValue) / 10000.0);
          return;
        case '3':
          if (d.MaxValue) e->SetMaxValorReal(static_cast<double>(*d.MaxValue) / 10000.0);
          return;
        case '4':
          // The decimals are set before the initial text, so the edit already has them when the
          // text arrives. "E5" keeps the same order by handing the edit its own initial text
          // again.
          if (d.Decimals) e->SetDecimales(*d.Decimals);
          if (d.Value) e->SetInitText(*d.Value);
          return;
        case '5':
          if (d.Decimals) e->SetDecimales(*d.Decimals);
          e->SetInitText(e->InitText());
          return;
        default: return;
      }
    }
    case 'G': {
      auto* e = qobject_cast<ui::TQuenzDateEdit*>(c);
      if (!e || key.size() < 2) return;
      switch (key[1]) {
        case '1': e->SetMinFecha(BuildQ(value)); return;
        case '2': e->SetMaxFecha(BuildQ(value)); return;
        case '3':
          e->SetActFecha(BuildQ(value));
          e->setText(BuildQ(value));
          return;
        default: return;
      }
    }
    case 'H': ReadElements(Lines, Next); return;
    case 'P': ui::SetTag(c, ReadInt(value)); return;
    case 'Q':
      if (record) record->Title = value;
      return;
    // The value is not looked at: shadows are on when the user's 3D setting is off. Shadows are
    // made together with their control, so the line affects only controls created after it.
    case '#': ShadowsOn = !shell::SessionUser().Activar3D; return;
    case '$':
    case '@': {
      // These act on the current container, not on the current control, and do nothing once a page
      // control has become the container. FitScrollBoxes later treats the ranges as minimums.
      auto* box = qobject_cast<ui::TScrollBox*>(CurrentContainer.data());
      if (!box) return;
      if (code == '$') {
        box->SetHorzRange(ReadInt(value));
      } else {
        box->SetVertRange(ReadInt(value));
      }
      return;
    }
    default: return;  // other codes are not used
  }
}

void TQuenzMainFormFiles::ReadElements(const std::vector<std::string>& Lines, std::size_t& Next) {
  QWidget* c = CurrentControl;
  TNewControl* record = CurrentRecord();
  if (auto* edit = qobject_cast<ui::TQuenzEdit*>(c)) edit->SetElementos(CurrentValues.ElementCount);
  // A refusal by the hook returns before any element line is read, so Next stays where it was.
  if (!AcceptLayoutItems(c, record ? record->FieldName : std::string())) return;
  const std::vector<std::string> elements = ReadElementLines(Lines, Next);
  QStringList items;
  for (const std::string& element : elements) {
    std::string text;
    // The translated text, not the one in the file, goes both to the control and to the record's
    // layout copy. The descendant's hook gets the control's name to tell lists apart.
    TranslateItem(element, c->objectName().toStdString(), text);
    items << BuildQ(text);
    if (record) record->Layout.Elements.push_back(text);
  }
  if (auto* group = qobject_cast<ui::TQuenzRadioGroup*>(c)) {
    // New items are added behind those already there, so several "H" lines for one control build
    // up one list. Only the combo also gets its first item chosen.
    group->SetItems(group->Items() + items);
  } else if (auto* combo = qobject_cast<ui::TwwDBComboBox*>(c)) {
    combo->SetItems(combo->Items() + items);
    combo->SetItemIndex(0);
  }
}

void TQuenzMainFormFiles::KeepDefaultText(TNewControl& Record) {
  QWidget* c = Record.Control;
  if (!c) return;
  // The default is kept as text whatever the kind: the edit's text, the item index ("2" for the
  // third item), or "1" and "0" for a check box. The static casts depend on Kind matching the
  // class CreateControl made.
  switch (Record.Kind) {
    case ckTextEdit:
    case ckNumberEdit:
    case ckDateEdit:
      if (auto* e = qobject_cast<QLineEdit*>(c)) Record.DefaultText = e->text().toStdString();
      break;
    case ckChoiceList:
      Record.DefaultText = std::to_string(static_cast<ui::TwwDBComboBox*>(c)->ItemIndex());
      break;
    case ckOptionGroup:
      Record.DefaultText = std::to_string(static_cast<ui::TQuenzRadioGroup*>(c)->ItemIndex());
      break;
    case ckCheckBox: Record.DefaultText = static_cast<ui::TCheckBox*>(c)->isChecked() ? "1" : "0"; break;
    case ckLookup:
      try {
        Record.DefaultText = LookupDefaultText(*static_cast<ui::TwwDBLookupCombo*>(c), Record.FieldName);
      } catch (const shell::DebugMessages&) {
        // A look-up failure is reported as number 0; ReadSectionLine lets that message through, so
        // it is not replaced by number 2.
        throw;
      } catch (...) {
        RaiseDebugMessage(0);
      }
      break;
    default: break;
  }
  Record.Layout.DefaultText = Record.DefaultText;
}

std::string TQuenzMainFormFiles::LookupDefaultText(ui::TwwDBLookupCombo& Combo, const std::string& FieldName) {
  auto* table = static_cast<TTarvelTable*>(Combo.LookupTable());
  // A closed or empty look-up table gives this Spanish notice as the default text instead of an
  // empty one.
  if (!table || !table->Active() || table->IsEmpty()) return "Archivo sin información.";
  table->First();
  static const char* const currencyFields[] = {"FI_MONEDA", "FC_MONEDA", "FP_MONEDA", "FB_MONEDA"};
  const std::string& currency = shell::SessionSettings().MonedaDefecto;
  // For the four currency fields the default is searched by the session's default currency instead
  // of the first record. This and First() move the cursor of the combo's own table.
  if (!currency.empty()) {
    for (const char* f : currencyFields) {
      if (FieldName == f) {
        table->FindKey({data::TVariant(currency)});
        break;
      }
    }
  }
  const QStringList selected = Combo.Selected();
  if (selected.isEmpty()) return {};
  return table->FieldByName(selected.first().section('\t', 0, 0).toStdString())->AsString();
}

// ---- required fields and tab order -----------------------------------------------------------------

void TQuenzMainFormFiles::CheckRequiredFields() {
  // Stops at the first required field without a control, so several missing fields are reported
  // one at a time. Auto-increment fields are exempt, since the table fills them itself.
  if (!MainTable || !MainTable->Active()) return;
  for (int i = 0; i < MainTable->FieldCount(); ++i) {
    data::TField* f = MainTable->Fields()[i];
    if (!f->Required() || f->DataType() == data::ftAutoInc || FindNewControl(f->FieldName())) continue;
    ui::MessageDlg(std::string("El campo ") + f->DisplayLabel() + " debe ser incluido en la " +
                       "forma. Este campo es obligatorio, seleccione la configuración " +
                       "de los usuarios para modificar la forma.",
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
    Hide();
    return;
  }
}

void TQuenzMainFormFiles::SetTabOrder() {
  for (TNewControl* r : ControlList) {
    try {
      r->InfoTitle = ConfigTable && ConfigTable->Active() && !r->FieldName.empty()
                         ? FieldDescriptionFlag(*ConfigTable, r->FieldName)
                         : false;
    } catch (...) {
      RaiseDebugMessage(7);
    }
    r->Layout.Kind = static_cast<TControlKind>(r->Kind);
    // All stops are cleared first, so a control whose HelpContext falls outside the range walked
    // below ends up without one.
    if (r->Control && r->Kind != ckPicture && r->Kind != ckRotatedLabel) SetTabStop(r->Control, false);
  }
  const int count = static_cast<int>(ControlList.size());
  std::vector<QWidget*> chain;
  // Walks the positions 0 to count - 1 and takes controls by their HelpContext, equal values in
  // creation order. Three controls with 2, 0 and 0 are chained as second, third, first.
  for (int i = 0; i < count; ++i) {
    for (TNewControl* r : ControlList) {
      QWidget* c = r->Control;
      if (!c || r->Kind == ckPicture || r->Kind == ckRotatedLabel || HelpContextOf(c) != i) continue;
      if (qobject_cast<ui::TQuenzRadioGroup*>(c) || qobject_cast<ui::TScrollBox*>(c) ||
          qobject_cast<ui::TTabSheet*>(c))
        continue;
      ui::platform_props::SetTabOrder(c, i);
      // A group box gets its order number but no stop of its own, so the Tab key goes on to the
      // fields.
      if (!qobject_cast<QGroupBox*>(c)) {
        SetTabStop(c, true);
        chain.push_back(c);
      }
    }
  }
  // Qt orders widgets pairwise, so the chain is linked from front to back; each call puts the
  // second widget after one already in place.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// ---- tool bar ----------------------------------------------------------------------------------------

TToolButton* TQuenzMainFormFiles::InsertToolButton(bool Divider) {
  auto* b = new TToolButton(ui->ToolBar1, Divider);
  if (!Divider) b->setFixedSize(27, 26);
  const QList<QAction*> actions = ui->ToolBar1->actions();
  // Each button goes in front of the ones already there, so the bar grows from right to left. The
  // action returned is kept because a tool bar shows and hides its widgets through their actions.
  QAction* holder = actions.isEmpty() ? ui->ToolBar1->addWidget(b) : ui->ToolBar1->insertWidget(actions.first(), b);
  FButtonActions[b] = holder;
  FGenerated.push_back(b);
  return b;
}

void TQuenzMainFormFiles::ReadToolBar(const std::vector<std::string>& Lines, std::size_t First) {
  // Buttons are numbered from the number of images down, so the image lists must be filled before
  // BuildForm. With 22 images "Salir" shows image 21, the file's last line becomes button 20 and
  // the line before it 19.
  const int imageCount = static_cast<int>(NormalImages.size());
  auto icon = [&](int index) { return index >= 0 && index < imageCount ? NormalImages[index] : QIcon(); };
  // The exit button first.
  TToolButton* exit = InsertToolButton(false);
  exit->setObjectName(QStringLiteral("B_Salida920"));
  exit->setText(QStringLiteral("Salir"));
  exit->setToolTip(QStringLiteral("Salir"));
  exit->SetImageIndex(imageCount - 1);
  exit->setIcon(icon(imageCount - 1));
  // The handler is stored in the map instead of directly in the connection, so that the menu item
  // BuildMenus makes for a button can run the same one.
  FButtonHandlers[exit] = [this, exit] { ToolButtonClose(exit); };
  connect(exit, &QToolButton::clicked, this, [this, exit] { shell::RunHandler(FButtonHandlers[exit]); });
  InsertToolButton(true);

  // The lines, last first.
  std::vector<std::string> lines;
  for (std::size_t i = First; i < Lines.size(); ++i)
    if (!Lines[i].empty()) lines.push_back(Lines[i]);
  bool nineSeen = false;
  int number = imageCount - 2;
  int position = 0;
  // Reading the lines backwards while inserting at the left leaves the buttons in the order of the
  // file, from left to right.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it, --number, ++position) {
    try {
      const std::string& line = *it;
      // Matches the fixed width of 27 given in InsertToolButton. Hidden buttons are counted too,
      // while "Salir" and the dividers are not; BuildForm compares the sum with the bar's width.
      ToolButtonsWidth += 27;
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos || eq + 1 >= line.size())
        throw std::invalid_argument("tool-bar line without its visibility character");
      // Read by position after the equals sign. In "X=1,0Imprimir" the "1" is the visibility, the
      // comma is not read, the "0" is the edit flag and the rest is the hint. A missing flag
      // becomes a blank, but a missing visibility character throws.
      const char visible = line[eq + 1];
      const char editFlag = eq + 3 < line.size() ? line[eq + 3] : ' ';
      const std::string hint = eq + 4 <= line.size() ? line.substr(eq + 4) : std::string();
      TToolButton* b = InsertToolButton(false);
      // The position counts from the last line, starting at 0, and the edit flag is the name's
      // last character: "Button31" is position 3 with flag "1". BuildMenus puts a "C" in front for
      // the menu item's name.
      b->setObjectName(QStringLiteral("Button") + QString::number(position) + QChar(editFlag));
      std::string caption;
      ButtonCaption(number, hint, caption);
      b->setText(BuildQ(caption));
      b->setToolTip(BuildQ(caption));
      b->setProperty("ShowHint", true);
      b->SetImageIndex(number);
      b->setIcon(icon(number));
      ui::SetTag(b, number);
      // Enabled: the standard buttons the mask allows, once button 9 is placed.
      const bool maskOn = number >= 0 && number + 1 <= 9 && kButtonMask[number] == '1';
      b->setEnabled(nineSeen && number <= 8 && maskOn);
      // Buttons past 8 are detail buttons.
      if (number > 8) {
        FButtonHandlers[b] = [this, b] { DetailButtonClick(b); };
      } else {
        FButtonHandlers[b] = [this, b] { StandardButton1Click(b); };
      }
      connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler(FButtonHandlers[b]); });
      bool shown;
      if (visible == '1') {
        shown = ButtonVisible(1, visible, number);
      } else {
        // Any character other than "1" asks the hook in both modes. The base hook refuses mode 0,
        // so such a button stays hidden unless a descendant accepts it there too.
        shown = ButtonVisible(0, visible, number) && ButtonVisible(1, visible, number);
      }
      SetToolButtonVisible(b, shown);
      // Saving is allowed while button 8 shows.
      if (number == 8) SaveAllowed = shown;
      // A divider after button 9.
      if (number == 9) {
        // The divider lands to the left of button 9, between the standard and the detail buttons.
        // BuildMenus uses it to decide which menu an item goes into.
        InsertToolButton(true);
        nineSeen = true;
      }
    } catch (const shell::DebugMessages&) {
      throw;
    } catch (...) {
      RaiseDebugMessage(1);
    }
  }
}

bool TQuenzMainFormFiles::ToolButtonVisible(TToolButton* Button) const {
  auto it = FButtonActions.find(Button);
  // The action is asked, not the button: a widget reports itself invisible until its window is
  // shown, and the menus are built before that. An unknown button counts as hidden.
  return it != FButtonActions.end() && it->second && it->second->isVisible();
}

void TQuenzMainFormFiles::SetToolButtonVisible(TToolButton* Button, bool Visible) {
  auto it = FButtonActions.find(Button);
  if (it != FButtonActions.end() && it->second) it->second->setVisible(Visible);
}

// ---- menus -------------------------------------------------------------------------------------------

void TQuenzMainFormFiles::BuildMenus() {
  auto captionsOf = [](const shell::TMenuItem& menu) {
    std::vector<std::string> captions;
    // The captions are collected again before each item is added, so WithAccelerator sees those
    // already in that menu when it chooses a letter.
    for (int i = 0; i < menu.Count(); ++i) captions.push_back(menu.Items(i).Caption());
    return captions;
  };
  std::vector<TToolButton*> buttons = ToolButtons();
  // "Salir" was inserted first and therefore stands last on the right. It is dropped here and
  // added by hand below, behind a separator.
  if (!buttons.empty()) buttons.pop_back();  // "Salir"
  bool afterDivider = false;
  for (TToolButton* b : buttons) {
    // Buttons left of the first divider go to the first menu, those after it to the detail menu.
    // The divider in front of "Salir" adds nothing, as no button follows it in the list.
    if (b->Divider()) {
      afterDivider = true;
      continue;
    }
    if (!ToolButtonVisible(b) || b->text().isEmpty()) continue;
    const std::string caption = b->text().toStdString();
    auto handler = [this, b](shell::TMenuItem&) { shell::RunHandler(FButtonHandlers[b]); };
    if (!afterDivider) {
      shell::TMenuItem& item = MenuArchivos->Add("", WithAccelerator(caption, captionsOf(*MenuArchivos)));
      // The enabled state is copied once here; afterwards button and item are separate, and a
      // change to one has to be carried over to the other.
      item.SetEnabled(b->isEnabled());
      item.SetTag(ui::TagOf(b));
      item.OnClick = handler;
    } else {
      shell::TMenuItem& item =
          MenuDetalles->Add("C" + b->objectName().toStdString(), WithAccelerator(caption, captionsOf(*MenuDetalles)));
      item.SetTag(ui::TagOf(b));
      item.OnClick = handler;
    }
  }
  MenuArchivos->Add("", "-");
  shell::TMenuItem& exit = MenuArchivos->Add("", WithAccelerator("Salir", captionsOf(*MenuArchivos)));
  exit.OnClick = [this](shell::TMenuItem&) { shell::RunHandler([this] { Close(); }); };
  MenuDetalles->SetVisible(MenuDetalles->Count() > 0);
  ui->MenuBar1->SetMenu(LocalMenu.get());
  ui->MenuBar1->Refresh();
}

// ---- handlers given to the generated controls --------------------------------------------------------

void TQuenzMainFormFiles::ToolButtonClose(QObject* Sender) { Close(); }

void TQuenzMainFormFiles::wwDBLookupCombo1DropDown(QObject* Sender) {
  if (auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(Sender)) {
    // The table is refreshed before the list is rebuilt from it, so that the list is made from its
    // present records.
    if (data::TDataSet* t = combo->LookupTable(); t && t->Active()) t->Refresh();
    combo->RefreshList();
  }
  FLookupDropped = true;
}

void TQuenzMainFormFiles::wwDBLookupCombo1CloseUp(QObject* Sender) { FLookupDropped = false; }

void TQuenzMainFormFiles::wwDBLookupCombo1NotInList(QObject* Sender, const QString& Text, bool& Accept) {
  auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(Sender);
  // Each early return leaves Accept as the caller set it; only when the table has records is the
  // typed text replaced and refused.
  if (!combo || !combo->LookupTable() || combo->Selected().isEmpty()) return;
  data::TDataSet* t = combo->LookupTable();
  if (!t->Active() || t->IsEmpty()) return;
  data::TField* f = t->FindField(combo->Selected().first().section('\t', 0, 0).toStdString());
  if (f) combo->SetValue(BuildQ(f->AsString()));
  Accept = false;
}

void TQuenzMainFormFiles::wwDBLookupCombo1Exit(QObject* Sender) {
  auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(Sender);
  // Acts only on an emptied look-up: it goes back to the key of the table's first record, so the
  // field is not left blank while there is something to choose.
  if (!combo || !combo->Text().isEmpty()) return;
  data::TDataSet* t = combo->LookupTable();
  if (!t || !t->Active() || t->IsEmpty() || combo->Selected().isEmpty()) return;
  t->First();
  data::TField* key = t->FindField(combo->LookupField().toStdString());
  if (key) combo->SetValue(BuildQ(key->AsString()));
}

void TQuenzMainFormFiles::wwDBComboBox1Exit(QObject* Sender) {
  auto* combo = qobject_cast<ui::TwwDBComboBox*>(Sender);
  if (combo && combo->Text().isEmpty() && combo->count() > 0) combo->SetItemIndex(0);
}

void TQuenzMainFormFiles::Memo1Enter(QObject* Sender) {
  if (auto* memo = qobject_cast<ui::TMemoQuenz*>(Sender)) memo->SetWantReturns(true);
}

void TQuenzMainFormFiles::HyperlinkCheck(QObject* Sender) {
  auto* edit = qobject_cast<QLineEdit*>(Sender);
  QLabel* label = edit ? AttachedLabel(edit) : nullptr;
  if (!label) return;
  const QString text = edit->text();
  QPalette p = label->palette();
  QFont f = label->font();
  if (text.toUpper().contains(QStringLiteral("WWW.")) ||
      (text.contains(QLatin1Char('@')) && text.contains(QLatin1Char('.')))) {
    const bool mail = text.contains(QLatin1Char('@'));
    p.setColor(QPalette::WindowText, ui::platform_props::ColorOf(0x800000));
    f.setUnderline(true);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(text);
    ui::SetTag(label, mail ? 1 : 0);
    FLinkTargets[label] = (mail ? QStringLiteral("mailto:") : QStringLiteral("http://")) + text.toLower();
  } else {
    p.setColor(QPalette::WindowText, Qt::black);
    f.setUnderline(false);
    label->unsetCursor();
    // Removing the target is what ends the link: OpenLink finds nothing and the click is treated
    // as an ordinary one.
    FLinkTargets.erase(label);
  }
  label->setPalette(p);
  label->setFont(f);
  // The pointer is set again where it is, so that its shape follows.
  QCursor::setPos(QCursor::pos());
}

bool TQuenzMainFormFiles::OpenLink(QLabel* Label) {
  auto it = FLinkTargets.find(Label);
  if (it == FLinkTargets.end()) return false;
  ui::ShellOpen(it->second);  // errors are ignored
  return true;
}

void TQuenzMainFormFiles::ImagerDblClick(QObject* Sender) {
  auto* imager = qobject_cast<ui::TImage*>(Sender);
  if (!imager) return;
  const std::optional<std::string> loadedExt = RunPictureEditor(this, *imager, false);
  // No value means the editor brought nothing back, and the record stays unchanged. An empty
  // extension still marks the picture as changed but keeps the previous extension.
  if (!loadedExt) return;
  for (TNewControl* r : ControlList) {
    if (r->Control != imager) continue;
    r->ShownText = "1";  // the picture counts as changed
    if (!loadedExt->empty()) r->ImageExt = *loadedExt;
  }
}

// ---- events of the generated controls ----------------------------------------------------------------

bool TQuenzMainFormFiles::eventFilter(QObject* Watched, QEvent* Event) {
  // Handles focus, move, resize and mouse release events for the generated widgets; what is not
  // settled here goes on to the base form at the end.
  switch (Event->type()) {
    case QEvent::FocusOut: {
      auto it = FExitHandlers.find(Watched);
      if (it != FExitHandlers.end()) {
        // The control's own exit handling runs first, then the window's.
        const bool handled = static_cast<QObject*>(Watched)->event(Event);
        shell::RunHandler(it->second);
        return handled;
      }
      break;
    }
    case QEvent::FocusIn: {
      // A field taking the focus is scrolled into view, with its label.
      if (auto* w = qobject_cast<QWidget*>(Watched)) {
        // Climbs through all the parents, so a field inside nested scroll areas is brought into
        // view in each of them.
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget()) {
          auto* area = qobject_cast<QScrollArea*>(p);
          if (!area || !area->widget() || !area->widget()->isAncestorOf(w)) continue;
          QRect r(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
          if (QLabel* label = AttachedLabel(w); label && !label->isHidden() && area->widget()->isAncestorOf(label))
            r |= QRect(label->mapTo(area->widget(), QPoint(0, 0)), label->size());
          r.adjust(-8, -8, 8, 8);
          auto bring = [](QScrollBar* bar, int from, int to, int view) {
            // The near edge is tested last, so it wins when the field is larger than the view.
            // With a view of 300 at position 0, a field from 380 to 410 moves the bar to 110.
            if (to > bar->value() + view) bar->setValue(to - view);
            if (from < bar->value()) bar->setValue(from);
          };
          bring(area->verticalScrollBar(), r.top(), r.bottom() + 1, area->viewport()->height());
          bring(area->horizontalScrollBar(), r.left(), r.right() + 1, area->viewport()->width());
        }
      }
      auto it = FEnterHandlers.find(Watched);
      if (it != FEnterHandlers.end()) shell::RunHandler(it->second);
      break;
    }
    case QEvent::Move:
    case QEvent::Resize:
      if (auto* w = qobject_cast<QWidget*>(Watched); w && FAttachedLabels.count(w)) PlaceAttachedLabel(w);
      if (Event->type() == QEvent::Resize) {
        for (const auto& c : FClientAligned) {
          auto* box = qobject_cast<ui::TScrollBox*>(c.data());
          if (!box || !box->Content()) continue;
          // The content takes the larger of range and view. With a range of 600, a view of 400
          // leaves it at 600 and scrolls, while a view of 800 stretches it to 800. That resize
          // comes back through the branch below, which fits the pages.
          if (Watched == box->viewport()) {
            const QSize view = box->viewport()->size();
            box->Content()->resize(std::max(box->HorzRange(), view.width()), std::max(box->VertRange(), view.height()));
          } else if (Watched == box->Content()) {
            PlaceScrolledPages(box->Content());
          }
        }
      }
      break;
    case QEvent::MouseButtonRelease: {
      auto* label = qobject_cast<QLabel*>(Watched);
      auto* mouse = static_cast<QMouseEvent*>(Event);
      // Only a left release inside the label opens the link, so pressing and dragging away cancels
      // it. The event is swallowed only when a link was really opened.
      if (label && mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint()) &&
          OpenLink(label))
        return true;
      break;
    }
    default: break;
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::records
