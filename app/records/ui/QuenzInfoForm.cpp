/*
 * Shows a table as an owner-drawn list that buffers the texts of a limited run of records.
 * InitForm chooses the columns from the table's fields and the layout, and BuildHeaders sets their
 * positions. FillRows copies records into RowTexts and RowKeys, and ListItemsDrawItem paints from
 * them; the list items just tell a filled row from a blank one, marked "$". Scrolling moves the
 * table's record and refills the buffers. InitForm must come before filling and showing, since the
 * buffers are sized by its ColumnCount and FormShow uses its index menu. A choice is stored in the
 * Selected values before the window closes, because FormClose resets the table.
 */
#include "app/records/ui/QuenzInfoForm.h"

#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/SystemTablesUse.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/records/core/SearchRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

namespace {

QString InfoQ(const std::string& text) { return QString::fromStdString(text); }

bool IsIntegerType(data::TFieldType t) {
  return t == data::ftSmallint || t == data::ftInteger || t == data::ftWord || t == data::ftAutoInc ||
         t == data::ftLargeint;
}
bool IsRealType(data::TFieldType t) { return t == data::ftFloat || t == data::ftCurrency || t == data::ftBCD; }

// The selection colour (the header colour setting, 0xRRGGBB).
QColor SelectionColour() {
  // For example 0x336699 gives red 0x33, green 0x66 and blue 0x99.
  const std::uint32_t c = shell::SessionSettings().ColorEncabezado;
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The first field name of the table's current index.
std::string CurrentIndexKeyField(TTarvelTable& table) {
  table.TarvelIndexDefs().Update();
  // An empty index name stands for the primary index, which is then recognised by its ixPrimary
  // option or by its own empty name.
  const std::string name = table.IndexName();
  for (int i = 0; i < table.TarvelIndexDefs().Count(); ++i) {
    auto* d = table.TarvelIndexDefs()[i];
    const bool match = name.empty() ? (d->Options() & data::ixPrimary) != 0 || d->Name().empty()
                                    : d->Name() == name;
    // "A;B" gives "A". With a single field there is no ";", find returns npos and substr keeps the
    // whole text.
    if (match) return d->Fields().substr(0, d->Fields().find(';'));
  }
  return {};
}

}  // namespace

// ---- TInfoRowDelegate ----

TInfoRowDelegate::TInfoRowDelegate(TQuenzInfoForm* form) : QStyledItemDelegate(form), FForm(form) {}

void TInfoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cells are not separate model items, so the form paints the whole row from its buffers; the
  // model gives nothing but the row number.
  FForm->ListItemsDrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
}

QSize TInfoRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The height must be the one by which FormCreate and Relayout count rows, or VisibleRows rows
  // would no longer fit the list.
  return QSize(10, TQuenzInfoForm::kItemHeight);
}

// ---- program-wide values ----

std::uint8_t& TQuenzInfoForm::CurrentIndexNumber() {
  // One value shared by the information windows of the program. FormCreate moves it to
  // PreviousIndexNumber and sets it to 0, so code that opens a second window over a first has to
  // save and restore it.
  static std::uint8_t value = 0;
  return value;
}
std::uint8_t& TQuenzInfoForm::PreviousIndexNumber() {
  static std::uint8_t value = 0;
  return value;
}
int& TQuenzInfoForm::BufferRows() {
  // The 25 holds until a window's FormCreate replaces it. Change it through SetBufferRows, which
  // resizes RowTexts and RowKeys along with it; FillRows uses this number as its bound for both.
  static int value = 25;
  return value;
}

// ---- creation ----

TQuenzInfoForm::TQuenzInfoForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzInfoForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  ui->PanelDummy->setVisible(false);

  // Header, list and panels are children of the scroll box's content, so header and rows move
  // sideways together.
  QWidget* content = ui->ScrollBoxTitle->Content();
  Titulos = new TInfoHeader(content);
  Titulos->Colour = SelectionColour();
  Titulos->setObjectName(QStringLiteral("Titulos"));
  Titulos->setGeometry(0, 0, 800, 20);
  ListItems = new QListWidget(content);
  ListItems->setObjectName(QStringLiteral("ListItems"));
  ListItems->setItemDelegate(new TInfoRowDelegate(this));
  ListItems->setUniformItemSizes(true);
  // The list's own bars stay off: ScrollV stands for the position in the table, not in the list,
  // and the scroll box takes care of the sideways movement.
  ListItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListItems->setFrameShape(QFrame::NoFrame);
  ListItems->setContextMenuPolicy(Qt::CustomContextMenu);
  PanelHint = new QLabel(content);
  PanelHint->setObjectName(QStringLiteral("PanelHint"));
  PanelHint->setAutoFillBackground(true);
  PanelHint->setStyleSheet(QStringLiteral("background: #FFFFE1; border: 1px solid black;"));
  PanelHint->setVisible(false);
  PanelProgress = new QFrame(content);
  PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
  PanelProgress->setFrameShape(QFrame::Panel);
  PanelProgress->setAutoFillBackground(true);
  PanelProgress->resize(300, 56);
  LabelUpdate = new QLabel(PanelProgress);
  LabelUpdate->setObjectName(QStringLiteral("LabelUpdate"));
  LabelUpdate->setGeometry(10, 6, 280, 16);
  ProgressBar1 = new QProgressBar(PanelProgress);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(10, 28, 280, 18);
  PanelProgress->setVisible(false);

  ui->StatusBar1->AddPanel(350);
  ui->StatusBar1->AddPanel(150);
  ui->StatusBar1->SetPanelStyle(1, ui::TStatusBar::psOwnerDraw);
  ui->StatusBar1->SetPanelText(0, QStringLiteral("Indique código a buscar"));

  MenuButtom = new QMenu(this);
  MenuButtom->setObjectName(QStringLiteral("MenuButtom"));
  ToolMenu = new QMenu(this);
  ToolMenu->setObjectName(QStringLiteral("ToolMenu"));
  TimerPanel = new ui::TTimer(this);
  TimerPanel->setObjectName(QStringLiteral("TimerPanel"));
  TimerPanel->SetEnabled(false);
  TimerPanel->OnTimer = [this] { TimerPanelTimer(); };
  k7Query = std::make_unique<TTarvelQuery>(nullptr);
  k7Query->SetName("k7Query");
  k7Query->SetSessionName("k7QuerySession");

  connect(ListItems, &QListWidget::itemDoubleClicked, this, [this] { shell::RunHandler([this] { ListItemsDblClick(); }); });
  connect(ListItems, &QListWidget::itemClicked, this, [this] { ListItemsClick(); });
  connect(ListItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The right click opens the same menu as the Detalle button. It needs a chosen row, and
    // BuildToolbar changes the policy tested here when that button is not offered.
    if (LayoutControls && ListItems->currentRow() >= 0 && !ToolMenu->isEmpty() && ListItems->contextMenuPolicy() == Qt::CustomContextMenu)
      ToolMenu->popup(ListItems->viewport()->mapToGlobal(p));
  });
  // The two signals come from the user's handling of the bar. A setValue made in code emits
  // neither, so ScrollKeyTable can move the bar and fill the rows itself without a second fill.
  connect(ui->ScrollV, &QScrollBar::actionTriggered, this, [this](int action) { ScrollVScroll(action); });
  connect(ui->ScrollV, &QScrollBar::sliderReleased, this, [this] { ScrollVScroll(QAbstractSlider::SliderMove); });
  connect(Titulos, &QHeaderView::sectionResized, this,
          [this](int i, int oldSize, int newSize) { TitulosSectionTrack(i, oldSize, newSize); });
}

TQuenzInfoForm::~TQuenzInfoForm() = default;

void TQuenzInfoForm::FormCreate() {
  TEForm::FormCreate();
  // Held while the window is in use: FormClose releases it, and FormShow makes a new one when the
  // same window is shown again.
  FSystemTables = std::make_unique<shell::TSystemTablesUse>(shell::SistemaFiles());
  LookupCache.clear();
  VisibleRows = 16;
  MinColumnWidth = 50;
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                         : QRect(0, 0, 800, 600);
  // Counts how many more rows fit when the window grows to 85 % of the screen's height. With a
  // screen 1000 high, a window 450 high and rows of 20, (850 - 450) / 20 gives 20 extra rows:
  // VisibleRows goes from 16 to 36 and the height to 850. On a small screen the quotient is
  // negative and takes rows away.
  const int quotient = (static_cast<int>(0.85 * screen.height()) - height()) / kItemHeight;
  VisibleRows += quotient;
  const int h = quotient * kItemHeight + height();
  // Equal minimum and maximum fix the height, since VisibleRows is not worked out again when the
  // window changes size.
  setMinimumHeight(h);
  setMaximumHeight(h);
  resize(width(), h);
  const int w = static_cast<int>(0.9 * screen.width());
  resize(w, height());
  if (ui->ScrollBoxTitle->HorzRange() < width()) resize(ui->ScrollBoxTitle->HorzRange(), height());
  BufferRows() = VisibleRows + 5;
  SetBufferRows(BufferRows());
  // The old number has to be taken before the reset. FormShow compares the two and clicks the
  // index menu's entry at the old position.
  PreviousIndexNumber() = CurrentIndexNumber();
  CurrentIndexNumber() = 0;
  SetToolbarImages();
  Relayout();
}

// Places the fixed strips from the top: 44 for the tool bar, 28 for the search box, and the list's
// area from 72 down to the 20 of the status bar. Called again by InitForm, because the form's
// width may change there.
void TQuenzInfoForm::Relayout() {
  const int w = width(), h = height();
  ui->ToolBar1->setGeometry(0, 0, w, 44);
  ui->CoolBar1->setGeometry(0, 44, w, 28);
  ui->TextSearch->setGeometry(100, 3, std::max(60, w - 108), 22);
  const int top = 72, bottom = h - 20;
  ui->ScrollV->setGeometry(w - ui->ScrollV->width(), top, ui->ScrollV->width(), bottom - top);
  ui->ScrollBoxTitle->setGeometry(0, top, w - ui->ScrollV->width(), bottom - top);
  ui->StatusBar1->setGeometry(0, bottom, w, 20);
  // A list that already has a width keeps it, as InitForm sizes it to the sum of the columns; the
  // header takes the first 20 pixels above it.
  ListItems->setGeometry(0, 20, ListItems->width() > 0 ? ListItems->width() : ui->ScrollBoxTitle->HorzRange(),
                         VisibleRows * kItemHeight + 4);
  ui->ScrollBoxTitle->SetVertRange(20 + VisibleRows * kItemHeight + 4);
}

void TQuenzInfoForm::SetToolbarImages() {
  // Images 4, 9 and 38 of the menu module's 16 x 16 lists.
  SearchIcon = shell::ToolBarImage16(4);
  SalirIcon = shell::ToolBarImage16(9);
  DetailIcon = shell::ToolBarImage16(38);
}

void TQuenzInfoForm::SetBufferRows(int Rows) {
  BufferRows() = Rows;
  // Each row has one text more than there are columns, since FillRows also writes an empty text at
  // position ColumnCount. Both buffers lose their contents here, so the rows must be filled again
  // afterwards.
  RowTexts.assign(Rows, std::vector<std::string>(ColumnCount + 1));
  RowKeys.assign(Rows, std::string());
}

// ---- InitForm and columns ----

const TNewControl* TQuenzInfoForm::LayoutEntry(const std::string& FieldName) const {
  if (!LayoutControls) return nullptr;
  for (const TNewControl* c : *LayoutControls)
    if (c->FieldName == FieldName) return c;
  return nullptr;
}

// Copies each entry's stored layout and then overwrites it with what the live entry holds now, so
// a control resized since loading counts with its present width. An entry without a control keeps
// the width of its layout.
std::vector<TLayoutControl> TQuenzInfoForm::LayoutDescriptions() const {
  std::vector<TLayoutControl> out;
  if (!LayoutControls) return out;
  for (const TNewControl* c : *LayoutControls) {
    TLayoutControl d = c->Layout;
    d.Kind = static_cast<TControlKind>(c->Kind);
    d.Values.FieldName = c->FieldName;
    d.LabelText = c->LabelText;
    d.Title = c->Title;
    if (c->Control) {
      d.Values.Width = c->Control->width();
      if (d.Values.Name.empty()) d.Values.Name = c->Control->objectName().toStdString();
      // The caption is taken from the control just when the layout's own properties give none, so
      // a caption in the layout wins.
      if (c->Kind == ckCheckBox && d.TextProperty("Caption") == std::nullopt) {
        d.Properties.push_back({"D", "Caption", c->Control->property("Caption").toString().toStdString()});
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Answers from descriptions kept since the last InitForm. Whoever changes LayoutControls or a
// control's width has to run InitForm again, which resets FLayoutCached, before the new values are
// seen here.
std::string TQuenzInfoForm::GetFieldInfo(const std::string& FieldName, int Kind) {
  const QFontMetrics fm(font());
  TTextMeasure measure{[fm](std::string_view t) { return fm.horizontalAdvance(InfoQ(std::string(t))); },
                       [fm](std::string_view t) { return fm.horizontalAdvance(InfoQ(std::string(t))); }};
  // The descriptions are read once per InitForm (cells ask for every row).
  if (!FLayoutCached) {
    FLayoutCache = LayoutDescriptions();
    FLayoutCached = true;
  }
  return LayoutFieldInfo(FLayoutCache, FieldName, Kind, font().pointSize(), measure);
}

void TQuenzInfoForm::ApplyLayoutTitle(data::TField* Field, const std::string& IndexKeyField) {
  const TNewControl* found = nullptr;
  int position = -1;
  for (std::size_t i = 0; i < LayoutControls->size(); ++i) {
    const TNewControl* c = (*LayoutControls)[i];
    if (c->FieldName != Field->FieldName()) continue;
    // A title beginning with "&" counts only while its field is the first of the current index.
    // Otherwise the search goes on to a later entry of the same field, and the field is hidden if
    // there is none.
    if (!c->Title.empty() && c->Title[0] == '&' && Field->FieldName() != IndexKeyField) continue;
    found = c;
    position = static_cast<int>(i);
    break;
  }
  if (!found) {
    Field->SetVisible(false);
    return;
  }
  Field->SetDisplayLabel(found->Title);
  const bool coded = found->Kind == ckChoiceList || found->Kind == ckOptionGroup || found->Kind == ckLookup;
  // For kinds that store a code, the Tag holds the entry's position in LayoutControls, by which
  // TextCellText finds the control to translate it. With -1 the value is shown as it is, and
  // ListItemsDrawItem may align it as a number.
  Field->SetTag(coded ? position : -1);
}

bool TQuenzInfoForm::IsColumnField(int FieldNumber, const std::string& IndexKeyField) {
  data::TField* field = Table->Fields()[FieldNumber];
  bool shown = true;
  // Where a master table is given, its field of the same name decides the visibility; a field it
  // lacks keeps its own.
  if (MasterTable && MasterTable->FieldCount() > 0) {
    data::TField* master = MasterTable->FindField(field->FieldName());
    shown = master ? master->Visible() : field->Visible();
  }
  switch (field->DataType()) {
    case data::ftString: case data::ftSmallint: case data::ftInteger: case data::ftWord: case data::ftBoolean:
    case data::ftFloat: case data::ftCurrency: case data::ftBCD: case data::ftDate: case data::ftTime:
    case data::ftDateTime: case data::ftMemo:
      break;
    // A type outside this list is not a column, even if the master table shows the field.
    default: shown = false;
  }
  // The visibility is stored on the field because ApplyLayoutTitle may still hide it, and
  // CountVisibleFields and BuildHeaders later rely on that flag to pick the same columns.
  field->SetVisible(shown);
  if (shown && LayoutControls) {
    ApplyLayoutTitle(field, IndexKeyField);
    shown = field->Visible();
  }
  return shown;
}

int TQuenzInfoForm::ColumnWidth(QWidget* AForm, data::TField* Field, int Size) {
  QWidget* active = QApplication::activeWindow() ? QApplication::activeWindow() : this;
  const QFontMetrics activeFm(active->font()), formFm(AForm->font());
  TTextMeasure measure{[activeFm](std::string_view t) { return activeFm.horizontalAdvance(InfoQ(std::string(t))); },
                       [formFm](std::string_view t) { return formFm.horizontalAdvance(InfoQ(std::string(t))); }};
  // The namespace is needed: inside the class the plain name would find this method and hide the
  // free function that computes the width.
  return records::ColumnWidth(Field->DataType(), Field->DisplayLabel(), Size, Field->Size(),
                              active->font().pointSize(), measure);
}

bool TQuenzInfoForm::InitForm(QWidget* AForm) {
  FLayoutCached = false;
  // The index in use decides which "&" titles are shown, so the columns depend on it and have to
  // be built anew after a change of index.
  const std::string keyField = CurrentIndexKeyField(*Table);
  FSelectedKey.clear();
  Table->TarvelIndexDefs().Update();
  ColumnCount = 0;
  ListItems->clear();
  Titulos->Clear();
  int largest = 0;
  // A first pass that settles visibility and titles and finds the widest column. That width
  // becomes the upper limit of each section, so it must be known before BuildHeaders adds the
  // first one.
  for (int n = 0; n < Table->FieldCount(); ++n) {
    if (!IsColumnField(n, keyField)) continue;
    ++ColumnCount;
    data::TField* f = Table->Fields()[n];
    int size = 0;
    try {
      // An empty or non-numeric answer makes stoi throw, and the size stays 0.
      size = std::stoi(GetFieldInfo(f->FieldName(), 1));
    } catch (...) {
    }
    largest = std::max(largest, ColumnWidth(AForm, f, size));
  }
  // Returns before the buffers and column positions are set up, so the caller must not fill the
  // list after a false.
  if (ColumnCount == 0) {
    ui::MessageDlg(QStringLiteral("No existen campos configurados para este usuario."), ui::TMsgDlgType::mtWarning,
                   ui::mbOK);
    return false;
  }
  // The extra columns have to be counted before SetBufferRows, which gives each row its texts by
  // ColumnCount.
  ColumnCount += ExtraColumnCount();
  SetBufferRows(BufferRows());
  // One entry more than there are columns: the last one holds the right end of the last column.
  ColumnX.assign(ColumnCount + 1, 0);
  ColumnField.assign(ColumnCount + 1, 0);
  IndexColumn.assign(Table->TarvelIndexDefs().Count(), 0);
  IndexField.assign(Table->TarvelIndexDefs().Count(), 0);
  ColumnX[0] = 5;
  FTotalWidth = 0;
  int budget = 0;
  BuildHeaders(AForm, budget, largest);
  if (AForm->width() > FTotalWidth) AForm->resize(static_cast<int>(FTotalWidth), AForm->height());
  if (AForm != this) Relayout();
  ui->ScrollBoxTitle->resize(AForm->width() - ui->ScrollV->width(), ui->ScrollBoxTitle->height());
  Relayout();
  ui->ScrollBoxTitle->SetHorzRange(static_cast<int>(std::lround(FTotalWidth)));
  ui->ScrollBoxTitle->SetHorzPosition(0);
  ListItems->resize(ui->ScrollBoxTitle->HorzRange(), ListItems->height());
  Titulos->resize(ui->ScrollBoxTitle->HorzRange(), Titulos->height());
  bool grew = true;
  // Raises the sections' minimum widths one pixel per round until their sum reaches the form's
  // width or no section can go further. With three field columns and a form 400 wide the budget
  // starts at 150 and, if none stops early, ends at 402 after 84 rounds, since a round is always
  // finished.
  while (budget < AForm->width() && grew) {
    grew = false;
    for (int i = 0; i < Titulos->Count(); ++i) {
      if (Titulos->MinWidth(i) < Titulos->Width(i)) {
        Titulos->SetMinWidth(i, Titulos->MinWidth(i) + 1);
        ++budget;
        grew = true;
      }
    }
  }
  UpdateScrollBar();
  SelectListRow(0);
  BuildIndexMenu();
  FShownCount = Table->RecordCount();
  StatusBarRefresh();
  return true;
}

void TQuenzInfoForm::BuildHeaders(QWidget* AForm, int& Budget, int MaxWidth) {
  // Without this, adding sections could emit sectionResized, and TitulosSectionTrack would shift
  // the ColumnX and FTotalWidth that are being built here.
  const QSignalBlocker block(Titulos);
  int k = 0;
  // InitForm has already added the extra columns to ColumnCount, so the difference from the
  // visible fields is their number.
  const int extra = ColumnCount - CountVisibleFields();
  // Extra columns of a descendant sit after the first two, numbered by
  // their low byte.
  auto addExtras = [&] {
    for (int e = 0; e < extra; ++e, ++k) {
      // Keeps extra columns apart from field numbers by a negative value. The 0x100 makes that
      // work for the first one too: 0 becomes -256 and 1 becomes -257, from which CellText gets 0
      // and 1 back with the low byte of the positive number.
      ColumnField[k] = -(0x100 | e);
      const int i = Titulos->AddSection(InfoQ(ExtraColumnTitle(e)), std::max(ExtraColumnWidth(e), MinColumnWidth),
                                        MinColumnWidth, MaxWidth);
      FTotalWidth += Titulos->Width(i);
      ColumnX[k + 1] = static_cast<int>(FTotalWidth);
    }
  };
  int shown = 0;
  for (int n = 0; n < Table->FieldCount(); ++n) {
    // The extra columns go in once, after the second visible field. If the loop ends before coming
    // to this point, the check after it appends them.
    if (shown == 2 && extra > 0 && k == 2) addExtras();
    data::TField* f = Table->Fields()[n];
    if (!f->Visible()) continue;
    ColumnField[k] = n;
    int size = 0;
    try {
      size = std::stoi(GetFieldInfo(f->FieldName(), 1));
    } catch (...) {
    }
    const int i = Titulos->AddSection(InfoQ(f->DisplayLabel()), ColumnWidth(AForm, f, size), MinColumnWidth, MaxWidth);
    FTotalWidth += Titulos->Width(i);
    // Start of the next column. With widths 60 and 80, ColumnX becomes 5, 60 and 140, the 5 being
    // the left margin set by InitForm.
    ColumnX[k + 1] = static_cast<int>(FTotalWidth);
    Budget += 50;
    ++k;
    ++shown;
  }
  if (k < ColumnCount) addExtras();
}

int TQuenzInfoForm::CountVisibleFields() const {
  int count = 0;
  for (int n = 0; n < Table->FieldCount(); ++n) count += Table->Fields()[n]->Visible() ? 1 : 0;
  return count;
}

void TQuenzInfoForm::UpdateScrollBar() {
  const int count = Table ? Table->RecordCount() : 0;
  ui->ScrollV->setVisible(count > VisibleRows);
  if (count > VisibleRows) {
    // The bar's value is the number of records above the first row. With 100 records and 36 rows
    // it runs from 0 to 64, and at 64 the list shows records 65 to 100.
    ui->ScrollV->setRange(0, count - VisibleRows);
    ui->ScrollV->setPageStep(VisibleRows);
    ui->ScrollV->setValue(0);
  }
}

bool TQuenzInfoForm::HasToolItem(int Tag) const {
  for (QAction* a : ToolMenu->actions())
    if (ui::TagOf(a) == Tag) return true;
  return false;
}

void TQuenzInfoForm::StatusBarRefresh() {
  ui->StatusBar1->SetPanelText(1, QStringLiteral("Total registros : ") + QString::number(FShownCount));
}

// ---- filling ----

void TQuenzInfoForm::ReloadFromFirst(bool Flag) {
  try {
    FShownCount = Table->RecordCount();
    StatusBarRefresh();
    // FillRows would jump back to a saved bookmark, so it is cleared to let the fill start at the
    // first record.
    SavedBookmark.clear();
    Table->First();
    FillRows(Flag, 0);
  } catch (...) {
    // a failing fill leaves the rows read so far
  }
}

void TQuenzInfoForm::RefreshList() {
  try {
    FShownCount = Table->RecordCount();
  } catch (...) {
  }
  StatusBarRefresh();
  // Just blanks the rows and disables the list; reading records again, and enabling the list, is
  // left to a later FillRows.
  FillPlaceholders(true, false);
}

void TQuenzInfoForm::FillPlaceholders(bool Clear, bool Enable) {
  if (Clear) ListItems->clear();
  // The text "$" marks a row without a record. Drawing, double click and ChosenRowDescription all
  // test for it, so the mark has to stay the same everywhere.
  for (int i = 0; i < VisibleRows; ++i) ListItems->addItem(QStringLiteral("$"));
  ListItems->setEnabled(Enable);
}

// Reads on from SavedBookmark, or from the current record when there is none, and puts the first
// record read into row First. Flag adds a list item for each visible row read; without it the
// items must already exist, since just their texts are changed.
void TQuenzInfoForm::FillRows(bool Flag, int First) {
  try {
    if (Table->IsEmpty()) {
      ListLocked = false;
      ListItems->setUpdatesEnabled(true);
      FillPlaceholders(false, false);
      return;
    }
    Table->Refresh();
    ListItems->setEnabled(true);
    if (!SavedBookmark.empty()) Table->GotoBookmark(SavedBookmark);
    const int count = Table->RecordCount();
    // Without a KeyFieldName the first field of the table serves as the key of a row.
    data::TField* key = KeyFieldName.empty() ? Table->Fields()[0] : Table->FieldByName(KeyFieldName);
    int i = First;
    for (; i < count && i < BufferRows() && !Table->Eof(); ++i) {
      RowKeys[i] = key->AsString();
      RowFetched(i);
      if (Flag && i < VisibleRows) {
        ListLocked = false;
        ListItems->setUpdatesEnabled(true);
        ListItems->addItem(QString());
      }
      for (int j = 0; j <= ColumnCount; ++j) {
        if (i < VisibleRows && i < ListItems->count()) ListItems->item(i)->setText(QStringLiteral("Data"));
        // The position after the last column is kept empty.
        RowTexts[i][j] = j < ColumnCount ? CellText(j, Table) : std::string();
      }
      Table->Next();
    }
    // Rows past the end of the table are blank.
    for (int r = i; r < BufferRows(); ++r) {
      // Clears the rest of the buffer, so rows left from a longer fill do not appear below the
      // last record and cannot be marked by an old key.
      RowKeys[r].clear();
      std::fill(RowTexts[r].begin(), RowTexts[r].end(), std::string());
      if (r < ListItems->count()) ListItems->item(r)->setText(QStringLiteral("$"));
    }
    // Next has already run, so this is the record after the last one read, unless the end was
    // reached. A following fill continues from here; methods that go to a chosen record clear it
    // first.
    SavedBookmark = Table->GetBookmark();
  } catch (...) {
    // failures of filling are dropped: the rows read so far stay
  }

  ListItems->viewport()->update();
}

std::string TQuenzInfoForm::CellText(int Column, data::TDataSet* Source) {
  const int fieldNumber = ColumnField[Column];
  if (fieldNumber < 0) return ExtraColumnText(Source, (-fieldNumber) & 0xFF);
  // The same field number is used in Table and Source, so Source must have its fields in the
  // table's order. The field of Table carries the Tag and name that the layout uses; the one of
  // Source carries the value.
  data::TField* meta = Table->Fields()[fieldNumber];
  data::TField* f = Source->Fields()[fieldNumber];
  // A null number, date or boolean gives an empty cell instead of being formatted as a value; text
  // and memo fields go on to their own cases.
  if (f->IsNull() && f->DataType() != data::ftString && f->DataType() != data::ftMemo) return {};
  const TFormatSettings& fs = GetFormatSettings();
  const auto& common = shell::CommonSettings();
  int decimals = common.DefaultAmountDecimals;
  if (f->DataType() == data::ftFloat || f->DataType() == data::ftCurrency) {
    // The answer names a boolean field of the same record. True gives the decimals of quantities,
    // false none, and without such a field the decimals of amounts remain.
    const std::string flag = GetFieldInfo(meta->FieldName(), 4);
    if (!flag.empty()) {
      if (data::TField* b = Source->FindField(flag))
        decimals = b->AsBoolean() ? common.DefaultQuantityDecimals : 0;
    }
  }
  switch (f->DataType()) {
    case data::ftString: return TextCellText(meta, f->AsString());
    case data::ftSmallint: case data::ftInteger: case data::ftWord: case data::ftAutoInc: case data::ftLargeint:
      return TextCellText(meta, IntegerCellText(f->AsInteger()));
    case data::ftBoolean: return f->AsBoolean() ? "Si" : "No";
    case data::ftFloat: return NumberCellText(f->AsFloat(), decimals, fs);
    case data::ftCurrency: return CurrencyCellText(f->AsCurrency(), decimals, fs);
    case data::ftBCD: return CurrencyCellText(f->AsCurrency(), common.DefaultAmountDecimals, fs);
    case data::ftTime: return FormatDateTime("hh:mm:ss Am/Pm", f->AsDateTime());
    // A date of 0 counts as no date and leaves the cell empty.
    case data::ftDateTime: return f->AsDateTime() > 0 ? FormatDateTime("ddddd", f->AsDateTime()) : std::string();
    case data::ftMemo: return MemoToLine(f->AsString());
    default: return f->Text();
  }
}

std::string TQuenzInfoForm::TextCellText(data::TField* Field, const std::string& Value) {
  const std::string masked =
      (!CodeMask.empty() && Field->FieldName() == "CODIGO") ? ApplyCodeMask(CodeMask, Value) : Value;
  if (!LayoutControls) return masked;
  try {
    // The Tag was set by ApplyLayoutTitle. A negative one means the field has no coded entry; any
    // other is a position in LayoutControls.
    if (Field->Tag() < 0) return PlainCellText(masked, Field);
    const TNewControl* entry = (*LayoutControls).at(static_cast<std::size_t>(Field->Tag()));
    switch (entry->Kind) {
      case ckChoiceList:
        // The stored value is the position of an item, counted from 0, so "2" shows the third. A
        // text that is no number makes stoi throw, and the cell then shows the value itself.
        if (auto* c = qobject_cast<ui::TwwDBComboBox*>(entry->Control.data()))
          return c->Items().at(std::stoi(masked)).toStdString();
        break;
      case ckOptionGroup:
        if (auto* g = qobject_cast<ui::TQuenzRadioGroup*>(entry->Control.data()))
          return g->Items().at(std::stoi(masked)).toStdString();
        break;
      case ckLookup: return LookupText(*entry, masked, Field);
      default: break;
    }
    return masked;
  } catch (...) {
    return masked;
  }
}

std::string TQuenzInfoForm::LookupText(const TNewControl& Entry, const std::string& Value, data::TField* Field) {
  auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(Entry.Control.data());
  if (!combo || !combo->LookupTable() || combo->Selected().isEmpty()) return {};
  auto* table = dynamic_cast<TTarvelTable*>(combo->LookupTable());
  if (!table) return {};
  // An entry holds tab-separated parts, the first being the field name; just the first entry is
  // shown in the cell.
  const std::string display = combo->Selected().first().section('\t', 0, 0).toStdString();
  // An integer cell comes as 100 digits: the key is the number itself.
  std::string code = Value;
  switch (Field->DataType()) {
    case data::ftSmallint: case data::ftInteger: case data::ftWord: case data::ftAutoInc: case data::ftLargeint:
      try {
        // Turns "007" into "7", so the key search, the cache and a code shown before the text all
        // use the plain number. A text that cannot be converted is used as it came.
        code = std::to_string(std::stoll(Value));
      } catch (...) {
      }
      break;
    default: break;
  }
  // An empty result is not reused, so a code that was not found is searched again the next time it
  // is shown.
  for (const TNodoBuffer& n : LookupCache)
    if (n.TableName == table->TableName() && n.DisplayField == display && n.Code == code && !n.Result.empty())
      return n.Result;
  std::string text;
  try {
    // The table belongs to the combo, so its record and index are noted here and put back after
    // the search.
    const data::TBookmark mark = table->GetBookmark();
    const std::string index = table->IndexName();
    table->SetIndexName(std::string());
    // The primary index is tried first, then the one the table had been using, in case the code is
    // a key of that one.
    bool found = table->FindKey({data::TVariant(code)});
    if (!found && !index.empty()) {
      table->SetIndexName(index);
      found = table->FindKey({data::TVariant(code)});
    }
    if (found) {
      std::string prefix;
      const QString file = InfoQ(table->TableName());
      for (const char* name : {"Scategoria", "Sinventario", "Sclientes", "Szonas", "Svendedores", "Sproveedor"}) {
        // For these six tables the code goes before the text: code 12 with the text "Norte" gives
        // "12-Norte".
        if (file.compare(QString(name) + InfoQ(shell::FolderSettings().ExtensionTabla), Qt::CaseInsensitive) == 0)
          prefix = code + "-";
      }
      text = prefix + table->FieldByName(display)->AsString() + LookupSuffix(Field);
    }
    table->SetIndexName(index);
    if (!mark.empty()) table->GotoBookmark(mark);
  } catch (...) {
    // look-up failures leave the cell empty
  }
  auto cached = std::find_if(LookupCache.begin(), LookupCache.end(), [&](const TNodoBuffer& n) {
    return n.TableName == table->TableName() && n.DisplayField == display && n.Code == code;
  });
  // A failed search left an empty entry, which is overwritten here so that the list keeps one
  // entry for each table, field and code.
  if (cached != LookupCache.end()) cached->Result = text;
  else LookupCache.push_back({table->TableName(), display, code, text});
  return text;
}

// ---- drawing ----

void TQuenzInfoForm::ListItemsDrawItem(QPainter& Painter, int Row, const QRect& Rect, bool Selected) {
  try {
    // Painting a row while a filter's progress panel is still up ends the scan: the panel goes,
    // and the filter's text returns to the search box, selected so that typing replaces it.
    if (SearchEnabled && FilterActive && PanelProgress->isVisible()) {
      PanelProgress->setVisible(false);
      EndScan();
      ui->TextSearch->setEditText(InfoQ(FilterText));
      ui->TextSearch->lineEdit()->selectAll();
    }
    const QColor back = Selected ? SelectionColour() : ListItems->palette().color(QPalette::Base);
    Painter.fillRect(Rect, back);
    // Marks go by key and not by row number, so they stay with their records when the list
    // scrolls.
    const bool marked = MultiplePick && Row < static_cast<int>(RowKeys.size()) && MarkedKeys.count(RowKeys[Row]);
    if (marked) Painter.fillRect(QRect(Rect.left(), Rect.top(), 3, Rect.height()), Qt::darkRed);
    Painter.setPen(ListItems->palette().color(QPalette::Mid));
    for (int i = 1; i <= ColumnCount && i < static_cast<int>(ColumnX.size()); ++i)
      Painter.drawLine(ColumnX[i] - 4, Rect.top(), ColumnX[i] - 4, ListItems->height());
    const QListWidgetItem* item = ListItems->item(Row);
    const int records = FShownCount;
    // Rows without a record end here with background and column lines alone.
    if (Row >= records || !item || item->text() == QLatin1String("$") || Row >= static_cast<int>(RowTexts.size()))
      return;
    Painter.setPen(Selected ? Qt::white : ListItems->palette().color(QPalette::Text));
    Painter.setFont(ListItems->font());
    if (marked) {
      QFont f = ListItems->font();
      f.setBold(true);
      Painter.setFont(f);
    }
    for (int i = 0; i < ColumnCount; ++i) {
      const int left = ColumnX[i];
      // A cell ends at the line drawn 4 pixels before the next column; the last one ends by the
      // list's edge.
      const int right = i + 1 < ColumnCount ? ColumnX[i + 1] - 4 : ListItems->width() - 4;
      const QString text = InfoQ(RowTexts[Row][i]);
      // Extra columns have a negative number and are aligned to the right. They must not reach the
      // field look-up below, where that number would be used as a position.
      bool alignRight = ColumnField[i] < 0;
      if (!alignRight && Table) {
        data::TField* f = Table->Fields()[ColumnField[i]];
        // A coded integer shows words from its control and is therefore aligned to the left, which
        // its Tag of 0 or more tells. Without a layout the Tags are not set by ApplyLayoutTitle,
        // so the type alone decides on the next line.
        alignRight = (IsIntegerType(f->DataType()) || IsRealType(f->DataType())) && f->Tag() < 0;
        if (!LayoutControls) alignRight = IsIntegerType(f->DataType()) || IsRealType(f->DataType());
      }
      const QRect cell(left, Rect.top(), std::max(0, right - left), Rect.height());
      if (alignRight) Painter.drawText(cell.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text.trimmed());
      else Painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
  } catch (...) {
    // drawing failures are dropped
  }
}

// ---- selection ----

std::string TQuenzInfoForm::ChosenRowDescription() const {
  const int row = ListItems->currentRow();
  if (row < 0 || row >= FShownCount || row >= static_cast<int>(RowTexts.size())) return {};
  const QListWidgetItem* item = ListItems->item(row);
  if (!item || item->text() == QLatin1String("$")) return {};
  std::string text;
  // With TwoKeyColumns the first two columns are joined, each followed by a space: "12" and
  // "Norte" give "12 Norte ".
  const int keyColumns = std::min(TwoKeyColumns ? 2 : 1, static_cast<int>(RowTexts[row].size()));
  for (int i = 0; i < keyColumns; ++i)
    if (!RowTexts[row][i].empty()) text += InfoQ(RowTexts[row][i]).trimmed().toStdString() + " ";
  return text;
}

void TQuenzInfoForm::SelectListRow(int Row) {
  if (Row >= 0 && Row < ListItems->count()) ListItems->setCurrentRow(Row);
}

void TQuenzInfoForm::ListItemsDblClick() {
  const int row = ListItems->currentRow();
  if (row < 0 || row >= static_cast<int>(RowKeys.size())) return;
  const QListWidgetItem* item = ListItems->item(row);
  if (!item || item->text() == QLatin1String("$")) return;
  // Taken before Close, because FormClose sets the table's index name to empty.
  SelectedIndexName = Table->IndexName();
  FSelectedKey = RowKeys[row];
  if (MultiplePick && !MarkedKeys.empty()) {
    // Marked keys replace the single one, in the order they were marked, for example "5,2,9". The
    // double-clicked row is part of it just when it is marked itself.
    std::string joined;
    for (const std::string& k : MarkedOrder) joined += (joined.empty() ? "" : ",") + k;
    FSelectedKey = joined;
  }
  if (ReturnColumn > 0) {
    try {
      // ReturnColumn goes in as the position of a column and comes out as the number found in that
      // cell, so it has to be set again before another choice.
      ReturnColumn = std::stoi(InfoQ(RowTexts[row].at(ReturnColumn)).trimmed().toStdString());
    } catch (...) {
    }
  }
  SelectedDescription.clear();
  for (int j = 0; j < 3 && j < ColumnCount; ++j)
    if (!RowTexts[row][j].empty()) SelectedDescription += RowTexts[row][j] + ", ";
  SelectedExtra = SelectionExtraText();
  Close();
}

void TQuenzInfoForm::ToggleMark(int Row) {
  // A blank row has an empty key and cannot be marked.
  if (Row < 0 || Row >= static_cast<int>(RowKeys.size()) || RowKeys[Row].empty()) return;
  const std::string& key = RowKeys[Row];
  // The set answers whether a key is marked, and MarkedOrder keeps the sequence for the joined
  // result; the two must change together.
  if (MarkedKeys.erase(key)) {
    MarkedOrder.erase(std::remove(MarkedOrder.begin(), MarkedOrder.end(), key), MarkedOrder.end());
  } else {
    MarkedKeys.insert(key);
    MarkedOrder.push_back(key);
  }
  ListItems->viewport()->update();
}

void TQuenzInfoForm::ListItemsClick() {
  if (LayoutControls && DetalleButton && !ToolMenu->isEmpty()) DetalleButton->setEnabled(true);
}

void TQuenzInfoForm::ListItemsEnter() {
  if (!LayoutControls) return;
  if (ListItems->currentRow() < 0) SelectListRow(0);
  if (DetalleButton && !ToolMenu->isEmpty()) DetalleButton->setEnabled(true);
  // Looked up by name, as the form keeps no pointer to it and not each window has one. It is
  // enabled while the list has the focus, and ListItemsExit disables it.
  if (QWidget* b = findChild<QWidget*>(QStringLiteral("Boton_Borrar"))) b->setEnabled(true);
}

void TQuenzInfoForm::ListItemsExit() {
  if (!LayoutControls) return;
  if (DetalleButton) DetalleButton->setEnabled(false);
  if (QWidget* b = findChild<QWidget*>(QStringLiteral("Boton_Borrar"))) b->setEnabled(false);
}

// ---- keys and scrolling ----

void TQuenzInfoForm::FocusList() {
  if (ListItems->isEnabled()) FocusWithHint(ListItems);
}

void TQuenzInfoForm::GoToRecordAndFill(int RecordNumber, bool Next) {
  try {
    Table->SetRecNo(std::max(1, RecordNumber));
    // Without this FillRows would return to the bookmark and undo the move to the record.
    SavedBookmark.clear();
    // Next turns a scroll position into a first row: position 36 means 36 records above, so the
    // table goes to record 36 and one further to 37. Position 0 is handled by ReloadFromFirst,
    // since record numbers start at 1.
    if (Next) Table->Next();
    FillRows(false, 0);
  } catch (...) {
    // scrolling failures are dropped
  }
  ListItems->viewport()->update();
}

void TQuenzInfoForm::ScrollKeyTable(int Key) {
  switch (Key) {
    case ui::VK_PRIOR:
      if (ui->ScrollV->isVisible() && ui->ScrollV->value() > 0) {
        ui->ScrollV->setValue(ui->ScrollV->value() - VisibleRows);
        // The value is read again because the bar keeps it within its range: going up 36 from 20
        // gives 0, and the table is then read from its first record.
        if (ui->ScrollV->value() <= 0)
          ReloadFromFirst(false);
        else
          GoToRecordAndFill(ui->ScrollV->value(), true);
      }
      break;
    case ui::VK_NEXT:
      if (ui->ScrollV->isVisible()) {
        ui->ScrollV->setValue(ui->ScrollV->value() + VisibleRows);
        GoToRecordAndFill(ui->ScrollV->value(), true);
      }
      break;
    case ui::VK_END: {
      // Fewer records than rows: the list starts at record 1.
      int count = 0;
      try {
        count = Table->RecordCount();
      } catch (...) {
      }
      // With 100 records and 36 rows the last page starts at record 65, which is itself the first
      // row, hence no Next.
      GoToRecordAndFill(std::max(1, count - VisibleRows + 1), false);
      ui->ScrollV->setValue(ui->ScrollV->maximum());
      break;
    }
    case ui::VK_HOME:
      ReloadFromFirst(false);
      ui->ScrollV->setValue(0);
      break;
    case ui::VK_UP: {
      const int row = ListItems->currentRow();
      // The arrows move the selection within the shown rows and go round at the ends; they do not
      // scroll the table.
      SelectListRow(row <= 0 ? ListItems->count() - 1 : row - 1);
      break;
    }
    case ui::VK_DOWN: {
      const int row = ListItems->currentRow();
      SelectListRow(row >= ListItems->count() - 1 ? 0 : row + 1);
      break;
    }
    default: break;
  }
}

void TQuenzInfoForm::ScrollKeyResult(int Key) {
  // Here the selection moves through the items the list already holds, and the table is not
  // touched. It stops at the ends instead of going round. For an empty list this is -1, which
  // SelectListRow ignores.
  const int last = ListItems->count() - 1;
  const int row = std::max(0, ListItems->currentRow());
  switch (Key) {
    case ui::VK_PRIOR: SelectListRow(std::max(0, row - VisibleRows)); break;
    case ui::VK_NEXT: SelectListRow(std::min(last, row + VisibleRows)); break;
    case ui::VK_HOME: SelectListRow(0); break;
    case ui::VK_END: SelectListRow(last); break;
    case ui::VK_UP: SelectListRow(std::max(0, row - 1)); break;
    case ui::VK_DOWN: SelectListRow(std::min(last, row + 1)); break;
    default: break;
  }
  if (ListItems->currentItem()) ListItems->scrollToItem(ListItems->currentItem());
}

bool TQuenzInfoForm::DialogKey(int Key, ui::TShiftState Shift) {
  // Leaves Enter in the search box and the list to FormKeyDown, which starts the search or takes
  // the row; the inherited handling would get the key first otherwise.
  if (Key == ui::VK_RETURN && (SearchBoxFocused() || QApplication::focusWidget() == ListItems)) return false;
  return TEForm::DialogKey(Key, Shift);
}

bool TQuenzInfoForm::SearchBoxFocused() const {
  const QWidget* focused = QApplication::focusWidget();
  // The search box is an editable combo, whose inner line edit can hold the focus in its place, so
  // both are tested.
  return focused && (focused == ui->TextSearch || focused == ui->TextSearch->lineEdit());
}

void TQuenzInfoForm::FormKeyDown(int& Key, ui::TShiftState Shift) {
  switch (Key) {
    case ui::VK_PRIOR: case ui::VK_NEXT: case ui::VK_END: case ui::VK_HOME: case ui::VK_UP: case ui::VK_DOWN:
      if (ResultMode == 1) ScrollKeyResult(Key);
      else ScrollKeyTable(Key);
      // A Key of 0 tells the caller that the key has been used; these cases also return without
      // the inherited handling.
      Key = 0;
      FocusList();
      return;
    case ui::VK_LEFT: case ui::VK_RIGHT: {
      if (SearchBoxFocused()) break;  // the caret moves in the search text
      QScrollBar* h = ui->ScrollBoxTitle->horizontalScrollBar();
      h->setValue(h->value() + (Key == ui::VK_LEFT ? -h->singleStep() : h->singleStep()));
      Key = 0;
      FocusList();
      return;
    }
    case ui::VK_RETURN:
      if (SearchBoxFocused()) {
        Key = 0;
        TextSearchKeyPress();
        return;
      }
      if (QApplication::focusWidget() == ListItems) {
        Key = 0;
        shell::RunHandler([this] { ListItemsDblClick(); });
        return;
      }
      break;
    case ui::VK_SPACE:
      if (MultiplePick && QApplication::focusWidget() == ListItems) {
        ToggleMark(ListItems->currentRow());
        Key = 0;
        return;
      }
      break;
    default: break;
  }
  TEForm::FormKeyDown(Key, Shift);
}

void TQuenzInfoForm::ScrollVScroll(int Action) {
  try {
    if (Action == QAbstractSlider::SliderNoAction) return;
    // The bar's new position (a step has not been applied yet).
    int position = ui->ScrollV->sliderPosition();
    // The two ends are treated apart: the top reads from the first record, and the bottom shows
    // the last full page by record number. In between, the position is the number of records above
    // the first row.
    if (position <= ui->ScrollV->minimum()) {
      ReloadFromFirst(false);
    } else if (position >= ui->ScrollV->maximum()) {
      GoToRecordAndFill(Table->RecordCount() - VisibleRows + 1, false);
    } else {
      GoToRecordAndFill(position, true);
    }
    // A step starts the timer, and the hint panel appears when that runs out. Dragging does not
    // start it. A panel already on screen gets its new text at once through the call below.
    const bool step = Action != QAbstractSlider::SliderMove;
    if (step && !PanelHint->isVisible()) TimerPanel->SetEnabled(true);
    UpdateHintPanel(false);
  } catch (...) {
  }
}

void TQuenzInfoForm::TimerPanelTimer() {
  UpdateHintPanel(true);
  // Makes the timer fire once for each start.
  TimerPanel->SetEnabled(false);
}

void TQuenzInfoForm::UpdateHintPanel(bool Show) {
  if (Show) {
    const QFontMetrics fm(PanelHint->font());
    const int h = fm.height() + 10;
    PanelHint->setGeometry(10 + ui->ScrollBoxTitle->HorzPosition(), (ui->ScrollBoxTitle->height() - h) / 2,
                           ui->ScrollBoxTitle->width() - 20, h);
    PanelHint->setVisible(true);
    PanelHint->raise();
  }
  if (!PanelHint->isVisible() || RowTexts.empty()) return;
  const QFontMetrics fm(PanelHint->font());
  QString text;
  for (int i = 0; i < ColumnCount; ++i) {
    const QString part = ' ' + Titulos->Text(i) + ": " + InfoQ(RowTexts[0][i]).trimmed() + ' ';
    // Describes the top row and stops before the first column that would no longer fit, so the
    // text is cut between columns and not inside one.
    if (fm.horizontalAdvance(text + part) >= PanelHint->width()) break;
    text += part;
  }
  PanelHint->setText(text);
}

void TQuenzInfoForm::TitulosSectionTrack(int Section, int OldWidth, int NewWidth) {
  const int change = NewWidth - OldWidth;
  if (Section + 1 >= static_cast<int>(ColumnX.size()) || change == 0) return;
  // Columns to the right of the changed one move by the difference: widening section 1 from 80 to
  // 95 adds 15 to ColumnX[2] and those after it. Painting uses these positions, so they must
  // follow the header.
  for (std::size_t i = Section + 1; i < ColumnX.size(); ++i) ColumnX[i] += change;
  FTotalWidth += change;
  ui->ScrollBoxTitle->SetHorzRange(static_cast<int>(std::lround(FTotalWidth)));
  ListItems->resize(ui->ScrollBoxTitle->HorzRange(), ListItems->height());
  Titulos->resize(ui->ScrollBoxTitle->HorzRange(), Titulos->height());
  ListItems->viewport()->update();
}

void TQuenzInfoForm::ResetSearchWhenAllFit() {
  if (FShownCount * kItemHeight < ListItems->height()) {
    // Keeps the box from sending change signals while its text is emptied by code.
    const QSignalBlocker block(ui->TextSearch);
    ui->TextSearch->setEditText(QString());
    TextSearchDblClick();
  }
}

void TQuenzInfoForm::GoToLastPage() {
  int key = ui::VK_END;
  ScrollKeyTable(key);
  // After the jump the last shown row is selected, or nothing when the list has no items.
  SelectListRow(std::min(VisibleRows, ListItems->count()) - 1);
}

// ---- event filter: keys of the search box and the list; scans ----

bool TQuenzInfoForm::eventFilter(QObject* Watched, QEvent* Event) {
  // While a scan runs, a key or left click anywhere the filter watches sets the flag that asks it
  // to stop, and goes no further, so it cannot also type a letter or choose a row.
  if (FScanning) {
    const bool key = Event->type() == QEvent::KeyPress;
    const bool click = Event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
    if (key || click) {
      FScanStop = true;
      return true;  // consumed: it only ends the scan
    }
  }
  // Events may arrive before the constructor has made the list and header.
  if (!ListItems || !Titulos) return TEForm::eventFilter(Watched, Event);
  if (Watched == ListItems->viewport() && Event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(Event);
    // Ctrl and a left click toggle the mark of the row under the pointer. The event is consumed,
    // also beside the rows, so the list does not treat it as an ordinary selection.
    if (MultiplePick && (m->modifiers() & Qt::ControlModifier) && m->button() == Qt::LeftButton) {
      QListWidgetItem* item = ListItems->itemAt(m->position().toPoint());
      if (item) {
        ListItems->setCurrentItem(item);
        ToggleMark(ListItems->row(item));
      }
      return true;
    }
  }
  if (Watched == ListItems && Event->type() == QEvent::FocusIn) ListItemsEnter();
  if (Watched == ListItems && Event->type() == QEvent::FocusOut) ListItemsExit();
  // Queued, because a filter sees the press before the line edit does; this way the line edit has
  // handled its click when TextSearchDblClick runs.
  if (Watched == ui->TextSearch->lineEdit() && Event->type() == QEvent::MouseButtonPress)
    QMetaObject::invokeMethod(this, [this] { shell::RunHandler([this] { TextSearchDblClick(); }); }, Qt::QueuedConnection);
  if (Watched == Titulos->viewport() && Event->type() == QEvent::MouseButtonRelease) ResetSearchWhenAllFit();
  return TEForm::eventFilter(Watched, Event);
}

// ---- tool bar ----

void TQuenzInfoForm::BuildToolbar(QWidget* Owner, QToolBar* Bar, int Mode) {
  // Buttons are 65 x 38, wider when their caption (and a menu button's
  // arrow) needs it in the platform's font, so no caption is cut short.
  // A tool bar shows or hides a button through the action that holds it
  // (the button's own visibility is the tool bar's to set).
  auto addFront = [Bar](QToolButton* button) {
    // Each button is put before those already there, so they stand in the reverse of the order of
    // creation: Salir, made first, comes after Detalle and Búsqueda.
    QAction* first = Bar->actions().isEmpty() ? nullptr : Bar->actions().first();
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction* holder = first ? Bar->insertWidget(first, button) : Bar->addWidget(button);
    button->setFixedSize(std::max(65, button->sizeHint().width()), 38);
    return holder;
  };
  SalirButton = new QToolButton(Bar);
  SalirButton->setObjectName(QStringLiteral("SalirButton"));
  SalirButton->setText(QStringLiteral("&Salir"));
  SalirButton->setToolTip(QStringLiteral("Salir"));
  SalirButton->setIcon(SalirIcon);
  connect(SalirButton, &QToolButton::clicked, this, [this, Mode] {
    // Mode 0 sends the buttons to the detail handlers, which in this class throw unless a
    // descendant supplies them; other modes use the ordinary ones.
    shell::RunHandler([this, Mode] { Mode == 0 ? SalirDetalleButtonClick(SalirButton) : SalirButtonClick(SalirButton); });
  });
  addFront(SalirButton);
  AddToolButtons(Owner, Bar, Mode);
  if (LayoutControls) {
    DetalleButton = new QToolButton(Bar);
    DetalleButton->setObjectName(QStringLiteral("DetalleButton"));
    DetalleButton->setText(QStringLiteral("&Detalle"));
    DetalleButton->setToolTip(QStringLiteral("Detalle"));
    DetalleButton->setIcon(DetailIcon);
    DetalleButton->setMenu(ToolMenu);
    DetalleButton->setPopupMode(QToolButton::InstantPopup);
    for (QAction* a : ToolMenu->actions()) {
      // Connected once for each call, so a second call with the same menu would run an action
      // twice. FormShow makes its call on the first showing alone.
      connect(a, &QAction::triggered, this, [this, a, Mode] {
        shell::RunHandler([this, a, Mode] { Mode == 0 ? ItemsDetalleButtonClick(a) : ItemsButtonClick(a); });
      });
    }
    DetalleButton->setEnabled(Mode != 0);
    // a menu whose items are all hidden offers nothing either
    const QList<QAction*> items = ToolMenu->actions();
    const bool offered = std::any_of(items.begin(), items.end(), [](const QAction* a) { return a->isVisible(); });
    const bool visible = offered && !HideDetailButton;
    addFront(DetalleButton)->setVisible(visible);
    // Without the button the right-click menu is turned off as well, since it would offer the same
    // items.
    if (!visible) ListItems->setContextMenuPolicy(Qt::NoContextMenu);
  }
  if (Mode != 0 && !NoSearchIndex) {
    BusquedaButton = new QToolButton(Bar);
    BusquedaButton->setObjectName(QStringLiteral("BusquedaButton1"));
    BusquedaButton->setText(QStringLiteral("&Búsqueda"));
    BusquedaButton->setToolTip(QStringLiteral("Búsqueda"));
    BusquedaButton->setIcon(SearchIcon);
    BusquedaButton->setMenu(MenuButtom);
    BusquedaButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(BusquedaButton, &QToolButton::clicked, this,
            [this] { shell::RunHandler([this] { RunSearch(BusquedaButton, ReloadOnSearch != 0); }); });
    addFront(BusquedaButton);
  }
  FToolbarBuilt = true;
}

// ---- hooks that descendants must supply ----

namespace {
// A hook that throws, instead of a pure virtual one, lets a window that does not need it be
// created without supplying it. Being noreturn, it also lets SmsRecipient end without a value.
[[noreturn]] void Abstract(const char* name) {
  throw std::logic_error(std::string("TQuenzInfoForm.") + name + " is not supplied by this window");
}
}  // namespace

void TQuenzInfoForm::SalirDetalleButtonClick(QObject*) { Abstract("SalirDetalleButtonClick"); }
void TQuenzInfoForm::ItemsDetalleButtonClick(QObject*) { Abstract("ItemsDetalleButtonClick"); }
std::uint8_t TQuenzInfoForm::SmsRecipient(std::string&) { Abstract("SmsRecipient"); }
void TQuenzInfoForm::RunInquiry(QObject*, bool, const std::string&, const std::string&) { Abstract("RunInquiry"); }
void TQuenzInfoForm::EndInquiry() { Abstract("EndInquiry"); }
void TQuenzInfoForm::ApplyPresetRange() { Abstract("ApplyPresetRange"); }

std::string TQuenzInfoForm::CurrencyCaption() { return shell::SessionSettings().NombreMoneda; }

// ---- show and close ----

void TQuenzInfoForm::FormShow() {
  TEForm::FormShow();
  if (!FSystemTables) FSystemTables = std::make_unique<shell::TSystemTablesUse>(shell::SistemaFiles());
  // The program's exception handler stays in place (see the header).
  SearchEnabled = !Table->Filtered();
  try {
    RecordCountAtShow = Table->RecordCount();
  } catch (...) {
    RecordCountAtShow = 0;
  }
  SetEnterAsTab(true);
  SetEnterInherited(true);
  setWindowTitle(InfoQ(WindowTitle));
  ui->CoolBar1->setVisible(!HideSearchBox);
  // What follows is done once, on the first showing; a window shown again keeps its buttons and
  // search text.
  if (!FFirstShow) return;
  FFirstShow = false;
  BuildToolbar(this, ui->ToolBar1, 1);
  // Clicks the index menu's entry at the position in use before this window was created. The size
  // check covers a table with fewer entries, and the menu must already have been built by
  // InitForm.
  if (PreviousIndexNumber() != CurrentIndexNumber() &&
      PreviousIndexNumber() < MenuButtom->actions().size())
    IndexMenuClick(MenuButtom->actions().at(PreviousIndexNumber()));
  if (!InitialSearchText.empty()) ui->TextSearch->setEditText(InfoQ(InitialSearchText));
  FocusWithHint(ui->TextSearch);
  if (StartAtEnd) GoToLastPage();
  SelectInitialIndex();
}

void TQuenzInfoForm::SelectInitialIndex() {
  if (InitialIndexName.empty()) return;
  try {
    Table->TarvelIndexDefs().Update();
    auto* def = Table->TarvelIndexDefs().Find(InitialIndexName);
    const QStringList fields = InfoQ(def->Fields()).split(';', Qt::SkipEmptyParts);
    for (const QString& name : fields) {
      data::TField* f = Table->FindField(name.toStdString());
      if (!f) continue;
      // The menu entries are matched by the field's display label, which InitForm may have
      // replaced with the layout's title. For an index of several fields, the matching entries are
      // clicked in the index's field order.
      for (QAction* a : MenuButtom->actions())
        if (a->text() == InfoQ(f->DisplayLabel())) IndexMenuClick(a);
    }
  } catch (...) {
  }
}

void TQuenzInfoForm::FormClose(ui::TCloseAction& Action) {
  SqlFieldList.clear();
  try {
    if (SearchEnabled) {
      Table->SetFiltered(false);
      Table->SetFilterText(std::string());
      Table->SetOnFilterRecord(nullptr);
      Table->SetFilterRecordBound(false);
    }
    SavedBookmark.clear();
    // A range belongs to the current index, so it is cancelled before the empty name returns the
    // table to its primary index.
    Table->CancelRange();
    Table->Refresh();
    Table->SetIndexName(std::string());
  } catch (...) {
  }
  LookupCache.clear();
  // Guarded apart from the table, so a failure while resetting that does not leave the query open.
  try {
    if (k7Query->Active()) {
      k7Query->Close();
      k7Query->UnPrepare();
    }
  } catch (...) {
  }
  FSystemTables.reset();
  TEForm::FormClose(Action);
}

}  // namespace tarvel::records

#include "moc_QuenzInfoForm.cpp"
