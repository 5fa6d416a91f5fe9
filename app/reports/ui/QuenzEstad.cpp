/*
 * Shows monthly statistics as a hand-painted grid, one year at a time, and lets the user edit,
 * clear, project, chart or print them. InitColumnas loads the values, fills the column menu,
 * builds the header from that menu and then formats the texts; this order matters, as each step
 * uses the one before. The grid painter draws the prepared FTextos at the places in FPosiciones,
 * so changed values need FillTexts and changed widths need TitulosSectionTrack. Switching tabs
 * rewrites the period labels in the shared session settings, which the months list, the period
 * editor and the chart window read back.
 */
#include "app/reports/ui/QuenzEstad.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/PrintEstadistics.h"
#include "app/reports/ui/QuenzModEst.h"
#include "app/reports/ui/SelectGrafico.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/MenuImages.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"

namespace tarvel::reports {

namespace {

// Painting, hit testing and the fixed list heights use this one value, so the row drawn and the
// row a click falls on stay the same.
constexpr int kRowHeight = 13;
constexpr int kColumnWidth = 120;

// Unpacks red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699 gives 51, 102,
// 153. The setting is read at each call, so a repaint picks up a changed colour.
QColor HeaderColour() {
  const std::uint32_t c = shell::SessionSettings().ColorEncabezado;
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// A heading drawn by its owner: the header colour, white text.
class TStatHeader : public ui::THeaderControl {
 public:
  using ui::THeaderControl::THeaderControl;
  // False adds the light and dark edge lines that make a heading look like a button; BuildHeader
  // sets it to match whether the headings can be clicked.
  bool Flat = true;

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    p->save();
    p->fillRect(rect, HeaderColour());
    if (!Flat) {
      p->setPen(Qt::white);
      p->drawLine(rect.topLeft(), rect.topRight());
      p->drawLine(rect.topLeft(), rect.bottomLeft());
      p->setPen(Qt::black);
      p->drawLine(rect.bottomLeft(), rect.bottomRight());
      p->drawLine(rect.topRight(), rect.bottomRight());
    }
    p->setPen(Qt::white);
    const int margin = font().pointSize();
    p->drawText(rect.adjusted(margin, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, SectionText(logical));
    p->restore();
  }
};

}  // namespace

void TStatRowList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The widget is marked opaque, so Qt does not erase it first; without this fill the area below
  // the last row could keep stale pixels.
  p.fillRect(rect(), palette().color(QPalette::Base));
  for (int r = 0; r < Count; ++r)
    if (DrawItem) DrawItem(p, r, QRect(0, r * kRowHeight, width(), kRowHeight), r == ItemIndex);
}

// Turns the click height into a row, for example y = 40 gives 40 / 13 = row 3, and reports it
// through OnSelect instead of changing ItemIndex, since the form moves the highlight in two lists.
// A click on a blank row selects nothing but still takes the focus, which the arrow keys in
// FormKeyDown depend on.
void TStatRowList::mousePressEvent(QMouseEvent* e) {
  const int r = static_cast<int>(e->position().y()) / kRowHeight;
  if (r >= 0 && r < Count && r != kRowSeparator && r != kRowBlank && OnSelect) OnSelect(r);
  setFocus();
}

TQuenzEstad::TQuenzEstad(QWidget* owner) : TEForm(owner) {
  setObjectName(QStringLiteral("QuenzEstad"));
  SetCaption(QStringLiteral("Estadísticas de ...."));
  ui::SetTag(this, 36);
  SetHelpContext(1660);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->addWidget(b);
    return b;
  };
  B_Vista = button("B_Vista", QStringLiteral("&Visualizar"));
  B_Proyeccion = button("B_Proyeccion", QStringLiteral("&Proyecciones"));
  B_Graficos = button("B_Graficos", QStringLiteral("&Graficos"));
  B_Imprimir = button("B_Imprimir", QStringLiteral("&Imprimir"));
  ButtonClean = button("ButtonClean", QStringLiteral("I&nicializar"));
  B_Salir = button("B_Salir", QStringLiteral("&Salir"));
  PM1 = new QMenu(this);
  PM1->setObjectName(QStringLiteral("PM1"));
  B_Vista->setMenu(PM1);
  B_Vista->setPopupMode(QToolButton::MenuButtonPopup);
  layout->addWidget(ToolBar1);

  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* left = new QWidget(body);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  auto* monthsHeader = new TStatHeader(left);
  HeaderControl1 = monthsHeader;
  HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
  HeaderControl1->AddSection(QStringLiteral("Meses"), 81, false);
  HeaderControl1->setFixedSize(81, 20);
  ListMesesEstad = new TStatRowList(left);
  ListMesesEstad->setObjectName(QStringLiteral("ListMesesEstad"));
  ListMesesEstad->Count = kStatRows;
  // Disabled, so it gets no clicks; its highlight moves through SetSelectedRow. It has the row
  // count and row height of ListItems, which keeps each label beside its values.
  ListMesesEstad->setEnabled(false);
  ListMesesEstad->setFixedSize(81, kStatRows * kRowHeight + 2);
  leftLayout->addWidget(HeaderControl1);
  leftLayout->addWidget(ListMesesEstad);
  leftLayout->addStretch();
  row->addWidget(left);

  ScrollBoxTitle = new QScrollArea(body);
  ScrollBoxTitle->setObjectName(QStringLiteral("ScrollBoxTitle"));
  ScrollBoxTitle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBoxTitle->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBoxTitle->setFrameShape(QFrame::NoFrame);
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  auto* inner = new QWidget;
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->setSpacing(0);
  Titulos = new TStatHeader(inner);
  Titulos->setObjectName(QStringLiteral("Titulos"));
  Titulos->setToolTip(QStringLiteral("Presione para modificar estadísticas"));
  Titulos->setFixedHeight(20);
  ListItems = new TStatRowList(inner);
  ListItems->setObjectName(QStringLiteral("ListItems"));
  ListItems->Count = kStatRows;
  ListItems->setFocusPolicy(Qt::StrongFocus);
  ListItems->setFixedHeight(kStatRows * kRowHeight + 2);
  innerLayout->addWidget(Titulos);
  innerLayout->addWidget(ListItems);
  innerLayout->addStretch();
  ScrollBoxTitle->setWidget(inner);
  // The width comes from BuildHeader and TitulosSectionTrack, not from the viewport; a table wider
  // than the view is reached by scrolling.
  ScrollBoxTitle->setWidgetResizable(false);
  row->addWidget(ScrollBoxTitle, 1);
  layout->addWidget(body, 1);

  TabControl1 = new QTabBar(this);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->setShape(QTabBar::RoundedSouth);
  // The tabs are added before currentChanged is connected, so TabControl1Change does not run on a
  // half-built form. The tab index is also the year index in FEstadisticas.
  for (int i = 0; i < kStatYears; ++i) TabControl1->addTab(QString());
  layout->addWidget(TabControl1);
  FStatusBar = new ui::TStatusBar(this);
  FStatusBar->setObjectName(QStringLiteral("fcStatusBar1"));
  layout->addWidget(FStatusBar);

  // Drawing.
  auto selectBoth = [this](int r) { SetSelectedRow(r); };
  ListItems->OnSelect = selectBoth;
  ListMesesEstad->DrawItem = [](QPainter& p, int r, const QRect& box, bool selected) {
    p.fillRect(box, selected ? QApplication::palette().color(QPalette::Highlight) : QColor(Qt::white));
    p.setPen(selected ? Qt::white : Qt::black);
    p.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               ToQ(shell::SessionSettings().EtiquetasEstadistica[static_cast<std::size_t>(r)]));
  };
  // Column lines stand 4 pixels left of the next column's start, and the text ends 4 pixels before
  // the line. With two columns of 120, FPosiciones is 5, 120, 240: the lines are at 116 and 236,
  // and the first cell starts at 5 and is 116 - 5 - 4 = 107 wide. The last cell is bounded by the
  // list's width instead.
  ListItems->DrawItem = [this](QPainter& p, int r, const QRect& box, bool selected) {
    p.fillRect(box, selected ? QApplication::palette().color(QPalette::Highlight) : QColor(Qt::white));
    p.setPen(Qt::gray);
    for (std::size_t k = 1; k < FPosiciones.size(); ++k)
      p.drawLine(FPosiciones[k] - 4, box.top(), FPosiciones[k] - 4, box.bottom());
    // Returns after the column lines are drawn, so they run unbroken through the blank rows.
    if (r == kRowSeparator || r == kRowBlank) return;
    QFont f = p.font();
    f.setBold(r == kRowTotal || r == kRowAverage);
    p.setFont(f);
    p.setPen(selected ? Qt::white : Qt::black);
    const int columns = static_cast<int>(FColumnas.size());
    for (int c = 0; c < columns; ++c) {
      const int from = FPosiciones[static_cast<std::size_t>(c)];
      const int to = c + 1 < columns ? FPosiciones[static_cast<std::size_t>(c) + 1] - 4 : ListItems->width() - 4;
      const QRect cell(from, box.top(), to - from - 4, box.height());
      p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, ToQ(CellShown(r, c)));
    }
    f.setBold(false);
    p.setFont(f);
  };

  connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
  Titulos->OnSectionClick = [this](int s) { shell::RunHandler([this, s] { TitulosSectionClick(s); }); };
  connect(Titulos, &QHeaderView::sectionResized, this,
          [this](int s, int oldWidth, int newWidth) { TitulosSectionTrack(s, oldWidth, newWidth); });
  // With MenuButtonPopup the arrow opens the menu by itself, but a press on the button's face just
  // emits clicked, so the menu is opened here too.
  connect(B_Vista, &QToolButton::clicked, this, [this] { B_Vista->showMenu(); });
  connect(B_Proyeccion, &QToolButton::clicked, this, [this] { B_ProyeccionClick(); });
  connect(B_Graficos, &QToolButton::clicked, this, [this] { B_GraficosClick(); });
  connect(B_Imprimir, &QToolButton::clicked, this, [this] { B_ImprimirClick(); });
  connect(ButtonClean, &QToolButton::clicked, this, [this] { ButtonCleanClick(); });
  connect(B_Salir, &QToolButton::clicked, this, [this] { Close(); });

  // FormCreate's steps.
  LoadToolImages();
  FMoneda = shell::SessionSettings().NombreMoneda;
  ApplyTabCaptions();
  SetButtonVisible(B_Imprimir, shell::SessionUser().HidePrinter);
  // Called by hand because adding the first tab set the current index before the signal was
  // connected. FColumnas is still empty, so this sets the labels and the button state but fills no
  // texts.
  TabControl1Change();
  resize(720, 360);
}

TQuenzEstad::~TQuenzEstad() = default;

// Returns a reference to one pointer shared by all windows of the class, so that B_ProyeccionClick
// can assign it. As a QPointer it also turns null if the window is destroyed.
QPointer<TQuenzEstad>& TQuenzEstad::ProjectionWindow() {
  static QPointer<TQuenzEstad> w;
  return w;
}

QPointer<TQuenzModEst>& TQuenzEstad::PeriodEditor() {
  static QPointer<TQuenzModEst> w;
  return w;
}

// The three arrays run in parallel: entry i of glyphs, fallback and buttons belong together, so a
// new button needs an entry in each and a higher loop bound.
void TQuenzEstad::LoadToolImages() {
  // The glyphs of the menu module's lists 4, 43, 44, 3, 7, 9; numbers the
  // list lacks take a standard picture.
  const int glyphs[] = {4, 43, 44, 3, 7, 9};
  const QStyle::StandardPixmap fallback[] = {QStyle::SP_FileDialogDetailedView, QStyle::SP_ArrowUp,
                                             QStyle::SP_FileDialogInfoView, QStyle::SP_FileDialogContentsView,
                                             QStyle::SP_TrashIcon, QStyle::SP_DialogCloseButton};
  QToolButton* buttons[] = {B_Vista, B_Proyeccion, B_Graficos, B_Imprimir, ButtonClean, B_Salir};
  for (int i = 0; i < 6; ++i) {
    QIcon icon;
    // A failed lookup leaves icon null, just like an empty result, and both take the fallback, so
    // a missing picture does not stop the form from opening.
    try {
      icon = shell::ButtonGlyph(glyphs[i]);
    } catch (const std::exception&) {
    }
    if (icon.isNull()) icon = style()->standardIcon(fallback[i]);
    buttons[i]->setIcon(icon);
  }
}

void TQuenzEstad::SetButtonVisible(QToolButton* Button, bool Visible) {
  // A tool bar shows its widgets through their actions.
  for (QAction* a : ToolBar1->actions())
    if (ToolBar1->widgetForAction(a) == Button) a->setVisible(Visible);
}

// Asks the action, not the button, so the answer does not depend on whether the window itself is
// on screen. A button that is not on the bar counts as hidden.
bool TQuenzEstad::ButtonVisible(QToolButton* Button) const {
  for (QAction* a : ToolBar1->actions())
    if (ToolBar1->widgetForAction(a) == Button) return a->isVisible();
  return false;
}

void TQuenzEstad::ApplyTabCaptions() {
  for (int i = 0; i < TabControl1->count() && i < 3; ++i)
    TabControl1->setTabText(i, ToQ(shell::SessionSettings().TitulosAnos[static_cast<std::size_t>(i)]));
}

void TQuenzEstad::FormShow() { TEForm::FormShow(); }

// Combines the shared default decimals with this window's currency and whole-quantity flag, so
// InitColumnas sets those members before its first call. Column must be a valid index of
// FColumnas; it is not checked here.
TColumnFormat TQuenzEstad::Format(int Column) const {
  TStatDecimals d;
  d.DecimalesDefecto = shell::CommonSettings().DefaultAmountDecimals;
  d.DecimalesCantidad = shell::CommonSettings().DefaultQuantityDecimals;
  d.Moneda = FMoneda;
  d.CantidadEntera = FCantidadEntera;
  return ColumnFormat(FColumnas[static_cast<std::size_t>(Column)], d);
}

// Reads the menu, so entry c belongs to column c once InitColumnas has filled it. B_ImprimirClick
// indexes the result by column and relies on that.
std::vector<std::string> TQuenzEstad::Captions() const {
  std::vector<std::string> out;
  for (QAction* a : PM1->actions()) out.push_back(a->text().toStdString());
  return out;
}

bool TQuenzEstad::HeadingsClickable() const { return shell::SessionSettings().ModificaEstadistica && FModificable; }

void TQuenzEstad::InitColumnas(const shell::TStatisticsSettings& Settings) {
  FMoneda = Settings.CurrencyCaption;
  FCantidadEntera = Settings.FCantidadEntera;
  FDescripcion = Settings.Title;
  SetCaption(ToQ("ESTADISTICAS " + Settings.Title));
  FModificable = Settings.Editable;
  // LastColumn is an index, not a count: 4 gives five columns. It is clamped first because it
  // sizes both FColumnas and the values array. Missing titles stay empty and surplus ones are
  // ignored.
  FUltimaColumna = std::clamp(Settings.LastColumn, 0, shell::kStatisticsMaxLastColumn);
  FColumnas.assign(static_cast<std::size_t>(FUltimaColumna) + 1, std::string());
  for (std::size_t c = 0; c < FColumnas.size() && c < Settings.ColumnTitles.size(); ++c)
    FColumnas[c] = Settings.ColumnTitles[c];
  FEstadisticas = ArrayFromValues(Settings.Values, FUltimaColumna + 1);
  // Cleared so that a second call does not append to the old entries, which would shift the
  // captions against the columns.
  PM1->clear();
  for (int c = 0; c <= FUltimaColumna; ++c) {
    const TColumnFormat f = Format(c);
    QAction* item = PM1->addAction(ToQ(f.Caption));
    ui::SetTag(item, f.Quantity ? kQuantityTag : 0);
    connect(item, &QAction::triggered, this, [this, c] { OnClickMenu(c); });
  }
  BuildHeader();
  FillTexts();
  // The grid is complete by now, so a failure to take the focus is dropped and does not reach the
  // opener.
  try {
    FocusWithHint(ListItems);
  } catch (...) {
  }
}

std::vector<double> TQuenzEstad::Values() const { return ValuesFromArray(FEstadisticas); }

// Rebuilds the headings at the default width, discarding widths the user dragged. Three columns
// give FPosiciones 5, 120, 240, 360 and a total of 360; the 5 indents the first column and is not
// added to the later ones. FTextos is emptied too, so FillTexts has to follow.
void TQuenzEstad::BuildHeader() {
  const bool clickable = HeadingsClickable();
  FBuilding = true;
  // Clears the flag on leaving the function, also by an exception; if it stayed set,
  // TitulosSectionTrack would ignore the user's drags.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FBuilding};
  while (Titulos->SectionCount() > 0) Titulos->model()->removeColumn(0);
  // The cast holds because the constructor makes Titulos a TStatHeader.
  static_cast<TStatHeader*>(Titulos)->Flat = !clickable;
  SetButtonVisible(ButtonClean, clickable);
  const int columns = static_cast<int>(FColumnas.size());
  FTextos.assign(25, std::vector<std::string>(static_cast<std::size_t>(columns) + 1));
  FPosiciones.assign(static_cast<std::size_t>(columns) + 1, 0);
  FPosiciones[0] = 5;
  FAnchoColumnas = 0;
  FMinimos.assign(static_cast<std::size_t>(columns), 50);
  int counter = 0;
  const QList<QAction*> items = PM1->actions();
  for (int k = 0; k < columns; ++k) {
    Titulos->AddSection(items.value(k) ? items[k]->text() : QString(), kColumnWidth, clickable);
    Titulos->SetSectionWidth(k, kColumnWidth);
    FAnchoColumnas += kColumnWidth;
    FPosiciones[static_cast<std::size_t>(k) + 1] = static_cast<int>(FAnchoColumnas);
    counter += 50;
  }
  Titulos->setSectionsClickable(clickable);
  // Narrows a window that is wider than its table: with three columns 81 + 360 + 5 = 446 is below
  // the initial 720, so the width becomes 360 + 81 + 5 + 2 = 448. A wider table leaves the window
  // as it is and scrolls.
  if (ListMesesEstad->width() + FAnchoColumnas + 5 < width())
    resize(static_cast<int>(FAnchoColumnas) + ListMesesEstad->width() + 5 + 2, height());
  const int range = static_cast<int>(std::lround(FAnchoColumnas));
  // Header, list and container get the same width, so the headings stay above their columns while
  // scrolling.
  Titulos->setFixedWidth(range);
  ListItems->setFixedWidth(range);
  ScrollBoxTitle->widget()->setFixedSize(range, Titulos->height() + ListItems->height());
  ScrollBoxTitle->horizontalScrollBar()->setValue(0);
  // The least widths grow one pixel at a time, round robin, until their sum
  // reaches the window's width or each is the full width.
  bool changed = true;
  while (counter < width() && changed) {
    changed = false;
    for (int k = 0; k < columns && counter < width(); ++k)
      if (Titulos->SectionWidth(k) > FMinimos[static_cast<std::size_t>(k)]) {
        ++FMinimos[static_cast<std::size_t>(k)];
        ++counter;
        changed = true;
      }
  }
}

void TQuenzEstad::ComputeTotals() { reports::ComputeTotals(FEstadisticas, FAnoVisible); }

// Totals come first because the total and average rows are formatted from the same array as the
// periods. The texts cover the year in view alone, so this must run again after a change of tab or
// of values.
void TQuenzEstad::FillTexts() {
  ComputeTotals();
  const int columns = static_cast<int>(FColumnas.size());
  if (FTextos.size() < kStatRows) FTextos.assign(25, std::vector<std::string>(static_cast<std::size_t>(columns) + 1));
  for (int c = 0; c < columns; ++c) {
    const int d = Format(c).Decimals;
    for (int r = 0; r < kStatRows; ++r)
      FTextos[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
          CellText(FEstadisticas[static_cast<std::size_t>(FAnoVisible)][static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], d);
  }
  ListItems->update();
}

void TQuenzEstad::ComputeProjection() { reports::ComputeProjection(FEstadisticas); }

// Strips leading blanks, since the painter aligns to the right itself: a text of two blanks and
// 12.50 becomes 12.50, and one of blanks alone becomes empty. Row and Column must lie inside
// FTextos.
std::string TQuenzEstad::CellShown(int Row, int Column) const {
  if (Row == kRowSeparator || Row == kRowBlank) return {};
  const std::string& t = FTextos[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Column)];
  const auto from = t.find_first_not_of(' ');
  return from == std::string::npos ? std::string() : t.substr(from);
}

int TQuenzEstad::SelectedRow() const { return ListItems->ItemIndex; }

// Row is not checked here: mousePressEvent filters it before OnSelect, and FormKeyDown takes it
// from NextStatRow.
void TQuenzEstad::SetSelectedRow(int Row) {
  ListItems->ItemIndex = Row;
  ListMesesEstad->ItemIndex = Row;
  ListItems->update();
  ListMesesEstad->update();
}

void TQuenzEstad::TabControl1Change() {
  FAnoVisible = std::max(0, TabControl1->currentIndex());
  auto& s = shell::SessionSettings();
  // The period labels are taken in runs of twelve: tab 0 uses 24 to 35, tab 1 uses 12 to 23 and
  // tab 2 uses 0 to 11. The third month of tab 0 is thus number 24 + 2 = 26.
  const int offset = FAnoVisible == 0 ? 24 : FAnoVisible == 1 ? 12 : 0;
  for (int m = 0; m < 12; ++m) {
    const QString label = ToQ(shell::PeriodLabel(s.DescripcionPeriodos, offset + m)).left(20);
    s.EtiquetasEstadistica[static_cast<std::size_t>(m)] = label.toStdString();
  }
  // An empty name keeps the label already stored for the current-period row.
  if (!s.NombrePeriodo.empty()) s.EtiquetasEstadistica[kRowCurrent] = ToQ(s.NombrePeriodo).left(20).toStdString();
  ListMesesEstad->update();
  // The projection window's constructor rewrites the shared labels for year 0. Opening it from tab
  // 0 alone means this window's labels still fit its own year afterwards.
  SetControlEnabled(B_Proyeccion, FAnoVisible == 0);
  if (!FColumnas.empty()) FillTexts();
}

// Widening section 1 from 120 to 150 turns positions 5, 120, 240, 360 into 5, 120, 270, 390 and
// the total into 390; the section's own start stays put. Resizes made by BuildHeader are ignored,
// since it sets the positions itself.
void TQuenzEstad::TitulosSectionTrack(int Section, int OldWidth, int NewWidth) {
  // The following columns move by the change of width, and so does the
  // scroll range.
  if (FBuilding || NewWidth == OldWidth || FPosiciones.empty()) return;
  const int shift = NewWidth - OldWidth;
  for (std::size_t k = static_cast<std::size_t>(Section) + 1; k < FPosiciones.size(); ++k) FPosiciones[k] += shift;
  FAnchoColumnas += shift;
  const int range = static_cast<int>(std::lround(FAnchoColumnas));
  Titulos->setFixedWidth(range);
  ListItems->setFixedWidth(range);
  ScrollBoxTitle->widget()->setFixedWidth(range);
  ListItems->update();
}

void TQuenzEstad::TitulosSectionClick(int Section) {
  if (!HeadingsClickable() || Section < 0 || Section >= static_cast<int>(FColumnas.size())) return;
  ui::TFormPtr<TQuenzModEst> editor(ui::TForm::Create<TQuenzModEst>(this));
  PeriodEditor() = editor.get();
  // Declared after editor and so destroyed before it: the shared pointer is null before the window
  // goes, on a cancel or an exception as well.
  struct TClear {
    ~TClear() { PeriodEditor() = nullptr; }
  } clear;
  const auto& s = shell::SessionSettings();
  for (int m = 0; m < 12; ++m)
    if (auto* label = editor->findChild<QLabel*>(QStringLiteral("LabelPeriodo") + QString::number(m + 1)))
      label->setText(ToQ(s.EtiquetasEstadistica[static_cast<std::size_t>(m)]));
  editor->SetCurrentPeriod(ToQ(s.NombrePeriodo));
  const TColumnFormat f = Format(Section);
  editor->FDecimales = static_cast<std::uint8_t>(f.EditorDecimals);
  editor->FEntero = FCantidadEntera && f.Quantity;
  // A reference into the array, held while the editor is open and written through afterwards, so
  // FEstadisticas must not be rebuilt in between.
  auto& year = FEstadisticas[static_cast<std::size_t>(FAnoVisible)];
  // Thirteen fields: the twelve periods and, at i = 12, the current period's row. The total and
  // average are not offered, as FillTexts computes them again.
  for (int i = 0; i < 13; ++i) {
    const int r = i < 12 ? i : kRowCurrent;
    const double v = year[static_cast<std::size_t>(r)][static_cast<std::size_t>(Section)];
    // The field takes an amount scaled by 10000: 12.5 goes in as 125000. Rounding keeps a product
    // that falls a hair below a whole number from losing a unit.
    editor->NumberEdits[static_cast<std::size_t>(i)]->SetInitText(static_cast<entry::Currency>(std::nearbyint(v * 10000)));
  }
  editor->SetCaption(Titulos->SectionText(Section));
  // A cancel leaves the array as it was, since nothing is written to it before this point.
  if (editor->ShowModal() != ui::mrOk) return;
  const char separator = GetFormatSettings().DecimalSeparator;
  for (int i = 0; i < 13; ++i) {
    const std::string text = shell::CleanNumberText(editor->NumberEdits[static_cast<std::size_t>(i)]->text().toStdString(), 2);
    double v = 0;
    if (!TryStrToFloat(text, v, separator)) editor->RaiseDebugMessage(1);
    const int r = i < 12 ? i : kRowCurrent;
    year[static_cast<std::size_t>(r)][static_cast<std::size_t>(Section)] = v;
  }
  FillTexts();
}

// Scrolls to four fifths of the column's start, which leaves part of the preceding columns in
// view: a column at 360 gives 288. An index outside FPosiciones makes at() throw and ends in the
// debug message.
void TQuenzEstad::OnClickMenu(int Column) {
  try {
    ScrollBoxTitle->horizontalScrollBar()->setValue(
        static_cast<int>(FPosiciones.at(static_cast<std::size_t>(Column)) * 0.8));
  } catch (const std::exception&) {
    RaiseDebugMessage(0);
  }
}

void TQuenzEstad::ButtonCleanClick() {
  if (ui::MessageDlg(QStringLiteral("Las estadísticas actuales serán eliminadas, confirme su selección ? "),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  // Fills the rows with zeros but keeps their sizes, which FillTexts depends on when it indexes
  // them. The opener sees the change when it reads Values.
  for (auto& year : FEstadisticas)
    for (auto& row : year) std::fill(row.begin(), row.end(), 0.0);
  FillTexts();
}

void TQuenzEstad::B_ProyeccionClick() {
  ui::TFormPtr<TQuenzEstad> w(ui::TForm::Create<TQuenzEstad>(this));
  ProjectionWindow() = w.get();
  struct TClear {
    ~TClear() { ProjectionWindow() = nullptr; }
  } clear;
  try {
    // The higher index goes first, because removing tab 1 would turn tab 2 into tab 1. Tab 0 stays
    // current throughout.
    w->TabControl1->removeTab(2);
    w->TabControl1->removeTab(1);
  } catch (...) {
    w->RaiseDebugMessage(2);
  }
  w->SetButtonVisible(w->B_Proyeccion, false);
  w->SetButtonVisible(w->ButtonClean, false);
  w->FMoneda = FMoneda;
  w->FCantidadEntera = FCantidadEntera;
  w->FDescripcion = FDescripcion;
  w->SetCaption(ToQ("PROYECCIONES " + FDescripcion));
  w->FModificable = false;
  // InitColumnas does not touch this flag, so it is still set when the projection window opens its
  // own charts and passes it on.
  w->FProyeccion = true;
  w->FUltimaColumna = FUltimaColumna;
  w->FEstadisticas = FEstadisticas;
  w->ComputeProjection();
  w->FColumnas = FColumnas;
  // InitColumnas replaces the window's array with Settings.Values, so the values already projected
  // in w have to travel inside s; this window's own values would undo the projection.
  shell::TStatisticsSettings s;
  s.CurrencyCaption = FMoneda;
  s.FCantidadEntera = FCantidadEntera;
  s.Title = FDescripcion;
  s.Editable = false;
  s.LastColumn = FUltimaColumna;
  s.ColumnTitles = FColumnas;
  s.Values = ValuesFromArray(w->FEstadisticas);
  w->InitColumnas(s);
  // Set again because InitColumnas has just put the ESTADISTICAS caption in its place.
  w->SetCaption(ToQ("PROYECCIONES " + FDescripcion));
  w->SetButtonVisible(w->B_Proyeccion, false);
  w->SetButtonVisible(w->ButtonClean, false);
  w->ShowModal();
}

void TQuenzEstad::B_GraficosClick() {
  ui::TFormPtr<TSelectGrafico> w(ui::TForm::Create<TSelectGrafico>(this));
  TSelectGrafico::Current() = w.get();
  struct TClear {
    ~TClear() { TSelectGrafico::Current() = nullptr; }
  } clear;
  w->SetCaption(ToQ(FDescripcion));
  w->FProyeccion = FProyeccion;
  const auto& s = shell::SessionSettings();
  std::array<std::string, 13> months;
  for (int m = 0; m < 12; ++m) months[static_cast<std::size_t>(m)] = s.EtiquetasEstadistica[static_cast<std::size_t>(m)];
  // Prefers the full period name over the stored label, which is cut to 20 characters.
  months[12] = s.NombrePeriodo.empty() ? s.EtiquetasEstadistica[kRowCurrent] : s.NombrePeriodo;
  w->SetMonths(months);
  w->SetOperations(Captions());
  w->FNumColumnas = static_cast<int>(FColumnas.size());
  w->FFilas = kStatRows;
  w->FAnos = kStatYears;
  w->FEstadisticas = FEstadisticas;
  w->ShowModal();
}

void TQuenzEstad::B_ImprimirClick() {
  try {
    ui::TFormPtr<TPrintEstadistics> p(ui::TForm::Create<TPrintEstadistics>(this));
    p->FMeses = 12;
    p->FNumColumnas = static_cast<int>(FColumnas.size());
    // Prints the year in view, with thirteen values per column: twelve periods and then the
    // current one. The total and average rows are not passed. The report's lists grow in step, so
    // entry c of each describes column c.
    const auto& year = FEstadisticas[static_cast<std::size_t>(FAnoVisible)];
    const std::vector<std::string> captions = Captions();
    for (int c = 0; c < p->FNumColumnas; ++c) {
      std::vector<double> v;
      for (int m = 0; m < 12; ++m) v.push_back(year[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)]);
      v.push_back(year[kRowCurrent][static_cast<std::size_t>(c)]);
      p->FValores.push_back(v);
      p->FTitulos.push_back(captions[static_cast<std::size_t>(c)]);
      const TColumnFormat f = Format(c);
      p->FEnteros.push_back(f.Quantity && FCantidadEntera);
      p->FMonedas.push_back(f.Money);
    }
    p->SetCaption(Caption() + QLatin1Char(' ') + TabControl1->tabText(TabControl1->currentIndex()));
    // The preview keeps the laid-out report; the printout may go.
    p->PreviewReport();
  } catch (const std::exception&) {
    // Replaces the caught exception with one message for the user; the original text is not
    // carried on.
    throw shell::ErrorMessages(
        "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  "
        "adecuadamente instalado.");
  }
}

// Follows the button's state, so the keyboard cannot print where the tool bar does not offer it.
void TQuenzEstad::DoPrintCommand() {
  if (ButtonVisible(B_Imprimir) && B_Imprimir->isEnabled()) B_ImprimirClick();
}

// Takes the arrows just while the grid has the focus: left and right scroll by one step, up and
// down move the selected row. Setting key to 0 marks it as used, and the return keeps it from the
// base class, which gets the other keys.
void TQuenzEstad::FormKeyDown(int& key, ui::TShiftState shift) {
  if (ListItems->hasFocus()) {
    QScrollBar* bar = ScrollBoxTitle->horizontalScrollBar();
    switch (key) {
      case ui::VK_LEFT: bar->setValue(bar->value() - bar->singleStep()); key = 0; return;
      case ui::VK_RIGHT: bar->setValue(bar->value() + bar->singleStep()); key = 0; return;
      case ui::VK_UP: SetSelectedRow(NextStatRow(SelectedRow(), -1)); key = 0; return;
      case ui::VK_DOWN: SetSelectedRow(NextStatRow(SelectedRow(), 1)); key = 0; return;
      default: break;
    }
  }
  TEForm::FormKeyDown(key, shift);
}

}  // namespace tarvel::reports

#include "moc_QuenzEstad.cpp"
