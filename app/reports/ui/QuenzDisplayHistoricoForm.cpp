/*
 * Shows the lines of a movement history in an owner-drawn list and loads them in portions.
 * FormShow builds the walk, the node filler and the columns once, then TimerSQL fires a single
 * tick that starts the walk and loads the first rows. CargarPagina adds one node and one list item
 * per line, and PaintRow draws row i from Nodos[i], so the two must grow together. Until a first
 * line arrives the list is disabled and holds a placeholder item, and loading, painting and totals
 * all test that state. Criteria and the tables must be set before showing, because FormShow passes
 * them on.
 */
#include "app/reports/ui/QuenzDisplayHistoricoForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "app/reports/ui/HistoryRows.h"
#include "app/reports/ui/QuenzConfigHistoricoForm.h"
#include "app/reports/ui/QuenzPrintHistoricoForm.h"
#include "app/reports/ui/ReportText.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_TQuenzDisplayHistoricoForm.h"

namespace tarvel::reports {

namespace {

// Shared by the delegate, the load size and the page step, so rows drawn and rows counted agree.
constexpr int kHistoryRowHeight = 16;
constexpr double kHistoryFirstDay = -693593, kHistoryLastDay = 2958465;

// A date of the session's settings (the first or last day the program
// knows when it is not set).
double HistorySessionDate(const std::string& Text, double Default) {
  TDateTime value = 0;
  // Text that does not parse falls back to Default as well, just like an empty setting.
  return !Text.empty() && TryStrToDate(Text, value, GetFormatSettings()) ? value : Default;
}

}  // namespace

TQuenzDisplayHistoricoForm::TQuenzDisplayHistoricoForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzDisplayHistoricoForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->fcStatusBar1->AddPanel(400);
  k7Meter = new QProgressBar(ui->fcStatusBar1);
  k7Meter->setObjectName("k7Meter");
  k7Meter->setRange(0, 100);
  k7Meter->setMaximumWidth(200);
  ui->fcStatusBar1->addPermanentWidget(k7Meter);
  k7Meter->hide();
  QWidget* content = ui->BackScroll->Content();
  TitulosHeader = new ui::THeaderControl(content);
  TitulosHeader->setObjectName("TitulosHeader");
  TitulosHeader->setGeometry(0, 0, 100, 20);
  ListaProductos = new ui::TQuenzList(content);
  ListaProductos->setObjectName("ListaProductos");
  ListaProductos->setGeometry(0, 20, 100, 300);
  // The delegate hands each row to PaintRow, so the text of the list items is not what the user
  // sees.
  ListaProductos->setItemDelegate(new THistoryRowDelegate(
      ListaProductos, kHistoryRowHeight,
      [this](QPainter& p, const QRect& rect, int row, bool selected) { PaintRow(p, rect, row, selected); }));
  // Placeholder for the empty list. CargarPagina removes it and enables the list when the first
  // line arrives.
  ListaProductos->addItem(QStringLiteral("A"));
  ListaProductos->setEnabled(false);
  TimerSQL = new ui::TTimer(this);
  TimerSQL->setObjectName("TimerSQL");
  // Stays off until FormShow has built the walk that the tick needs.
  TimerSQL->SetEnabled(false);
  TimerSQL->SetInterval(250);
  TimerSQL->OnTimer = [this] { shell::RunHandler([this] { TimerSQLTimer(); }); };
  SetKeyPreview(true);
  // No RunHandler here, because ButtonClick wraps its own work in one.
  for (QPushButton* b : {ui->B_Anterior032, ui->B_Siguiente033, ui->B_Imprimir004, ui->B_Salir016})
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(ui::TagOf(b)); });
  TitulosHeader->OnSectionClick = [this](int section) { HeaderClick(section); };
  // PaintRow reads the section widths while drawing, so a resized column needs only a repaint.
  connect(TitulosHeader, &QHeaderView::sectionResized, this, [this] { ListaProductos->viewport()->update(); });
  connect(ListaProductos, &QListWidget::itemClicked, this, [this] { UpdateTotal(); });
}

TQuenzDisplayHistoricoForm::~TQuenzDisplayHistoricoForm() = default;

TQuenzConfigHistoricoForm* TQuenzDisplayHistoricoForm::Configuracion() const { return FConfig; }

// Call before showing: FormShow passes these pointers to the node filler, and a later change would
// not reach it through this method.
void TQuenzDisplayHistoricoForm::SetTables(TTarvelTable* Centros, TTarvelTable* Operaciones) {
  FCentros = Centros;
  FOperaciones = Operaciones;
}

// Opens the window's own look-up tables. One that fails to open leaves a null pointer in Tables()
// and does not stop the window.
void TQuenzDisplayHistoricoForm::OpenLookupTables() {
  auto open = [this](const char* Base) -> TTarvelTable* {
    auto table = std::make_unique<TTarvelTable>(nullptr);
    try {
      shell::OpenDataTable(table.get(), Base);
    } catch (...) {
      return nullptr;
    }
    // The vector owns the tables through unique_ptr, so the raw pointers handed out stay valid
    // when it grows.
    FOwnTables.push_back(std::move(table));
    return FOwnTables.back().get();
  };
  FDepositos = open("Sdepositos");
  FVendedores = open("Svendedores");
  FInventario = open("Sinventario");
  FUsuarios = open("SUsuarios");
}

THistoryTables TQuenzDisplayHistoricoForm::Tables() const {
  return {FDepositos, FVendedores, FInventario, FUsuarios, FCentros, FOperaciones};
}

// Places the parts from the bottom up: status bar, button panel, then the scroll area in what
// remains. With a height of 600, a status bar of 22 and a panel of 40, the scroll area gets 538,
// the list 538 - 20 - 4 = 514 and the vertical range is 534.
void TQuenzDisplayHistoricoForm::LayOutParts() {
  const int status = ui->fcStatusBar1->height() > 0 ? ui->fcStatusBar1->height() : 22;
  const int panel = ui->PanelBack->height();
  ui->fcStatusBar1->setGeometry(0, height() - status, width(), status);
  ui->PanelBack->setGeometry(0, height() - status - panel, width(), panel);
  ui->LabelTotal->move(ui->PanelBack->width() - ui->LabelTotal->width() - 8, ui->LabelTotal->y());
  ui->BackScroll->setGeometry(0, 0, width(), height() - status - panel);
  // The 20 is the header's height. At least one row's height is kept, however small the window
  // gets.
  const int listHeight = std::max(kHistoryRowHeight, ui->BackScroll->height() - 20 - 4);
  ListaProductos->resize(ListaProductos->width(), listHeight);
  ui->BackScroll->SetVertRange(20 + listHeight);
}

void TQuenzDisplayHistoricoForm::resizeEvent(QResizeEvent* event) {
  shell::TEForm::resizeEvent(event);
  LayOutParts();
}

void TQuenzDisplayHistoricoForm::FormShow() {
  shell::TEForm::FormShow();
  // A further show must not build the walk, columns and tables a second time.
  if (FStarted) return;
  FStarted = true;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->geometry().height() : 600;
  // Nine tenths of the screen's height, so 1080 gives 972.
  resize(width(), static_cast<int>(screenHeight * 0.9));
  OpenLookupTables();
  FWalk = std::make_unique<THistoryWalk>(Criteria);
  // The callbacks are set before CrearConsultas and Start, so they are in place for the whole
  // walk.
  FWalk->BeforeStatement = [this] {
    k7Meter->setValue(0);
    k7Meter->show();
  };
  FWalk->OnListingPeriods = [this](bool Loading) {
    ui->fcStatusBar1->SetPanelText(0, Loading ? QStringLiteral("Espere cargando históricos ...") : QString());
  };
  FFiller = std::make_unique<THistoryNodeFiller>(Tables(), Criteria.TipoHistorico);
  Formatos = MakeHistoryFormats(shell::CommonSettings().DefaultAmountDecimals,
                                shell::CommonSettings().DefaultQuantityDecimals);
  // The load size below is computed from the list's height, so the layout must be settled first.
  LayOutParts();
  // Rounded to the nearest row: a list 514 high gives 514 / 16 = 32.1, so 32 rows per load, and
  // never fewer than one.
  FilasPorCarga = std::max(1, static_cast<int>(std::lround(static_cast<double>(ListaProductos->height()) /
                                                          kHistoryRowHeight)));
  FConfig = ui::TForm::Create<TQuenzConfigHistoricoForm>(this);
  FConfig->TipoHistorico = Criteria.TipoHistorico;
  FConfig->NombreArchivo = HistoryConfigName(Criteria.TipoHistorico);
  // Must precede Columnas(), which supplies the sections built below.
  FConfig->CargarConfiguracion();
  int total = 0;
  for (const std::string& row : FConfig->Columnas()) {
    const QString title = ToQ(ColumnTitle(row));
    const bool fecha = title == QStringLiteral("Fecha");
    TitulosHeader->AddSection(title, ColumnWidth(row), fecha);
    // The date column is recognised by its title. Without one ColumnaFecha stays -1 and header
    // clicks do nothing.
    if (fecha) ColumnaFecha = TitulosHeader->SectionCount() - 1;
    // Added in step with the header sections, so PaintRow can use one index for the column id and
    // its width.
    Columnas.push_back(ColumnId(row));
    total += ColumnWidth(row);
  }
  TitulosHeader->setMinimumSectionSize(50);
  TitulosHeader->resize(total, 20);
  ListaProductos->resize(total, ListaProductos->height());
  ui->BackScroll->SetHorzRange(total);
  // As wide as the columns, within the screen (frame included).
  if (screen)
    resize(std::min(total + 25, screen->availableGeometry().width() - (frameGeometry().width() - width())), height());
  FFiller->ClearCache();
  FWalk->CrearConsultas();
  TimerSQL->SetEnabled(true);
}

void TQuenzDisplayHistoricoForm::TimerSQLTimer() {
  // Switched off first to make this a one-time tick; otherwise it could fire again while the
  // message below is open.
  TimerSQL->SetEnabled(false);
  const shell::TFolderSettings& f = shell::FolderSettings();
  FWalk->Start(f.DirectorioDatos, HistorySessionDate(shell::SessionSettings().FechaInicioPeriodo, kHistoryFirstDay),
               HistorySessionDate(shell::SessionSettings().FechaFinPeriodo, kHistoryLastDay));
  CargarPagina();
  // Still disabled after the load means that not a single line was found.
  if (!ListaProductos->isEnabled()) {
    ShowStandardMessage(9);
    Close();
  }
}

void TQuenzDisplayHistoricoForm::CargarPagina() {
  // The counter restarts only after a full load. If a load of 32 ended after 10 rows, the next
  // call may add at most 22.
  if (FCargadas >= FilasPorCarga) FCargadas = 0;
  while (FCargadas < FilasPorCarga && FWalk->Fetch()) {
    if (!ListaProductos->isEnabled()) {
      // Drops the placeholder before the first real row, so list rows and Nodos start at the same
      // index.
      ListaProductos->clear();
      ListaProductos->setEnabled(true);
    }
    TTarvelQuery& q = FWalk->Current();
    TNodoOperaciones node;
    // The node is filled while the query still stands on this line, so Next must come last in the
    // loop.
    FFiller->LlenarNodo(FWalk->PrefijoConsulta, q.DatabaseName(), ReadHistoryLine(q), node);
    Nodos.push_back(std::move(node));
    ListaProductos->addItem(ToQ(q.FieldByName("FDI_AUTOINCREMENT")->AsString()));
    ++FCargadas;
    FWalk->Next();
  }
  k7Meter->hide();
  UpdateTotal();
  FocusWithHint(ListaProductos);
  // Selects the first row after the initial load; later loads keep the current selection.
  if (ListaProductos->isEnabled() && ListaProductos->currentRow() < 0) ListaProductos->setCurrentRow(0);
}

// Follows the viewport's present height, while FilasPorCarga is fixed when the window is first
// shown.
int TQuenzDisplayHistoricoForm::PageRows() const {
  return std::max(1, ListaProductos->viewport()->height() / kHistoryRowHeight);
}

void TQuenzDisplayHistoricoForm::ButtonClick(int Tag) {
  // The disabled panel blocks a second click during a load or printout, and DoPrintCommand tests
  // it too.
  ui->PanelBack->setEnabled(false);
  shell::RunHandler([this, Tag] {
    const int last = ListaProductos->count() - 1;
    const int row = ListaProductos->currentRow();
    switch (Tag) {
      case 0: ListaProductos->setCurrentRow(std::max(0, row - PageRows())); break;
      case 1:
        if (row >= last) {
          // At the last row, paging down loads more and jumps to the new end. If nothing is left
          // to load, the selection stays on the last row.
          CargarPagina();
          ListaProductos->setCurrentRow(ListaProductos->count() - 1);
        } else {
          ListaProductos->setCurrentRow(std::min(last, row + PageRows()));
        }
        break;
      case 2: Imprimir(); break;
      case 3: Close(); break;
      default: break;
    }
  });
  ui->PanelBack->setEnabled(true);
  UpdateTotal();
  FocusWithHint(ListaProductos);
}

// The flag goes to TextoCelda at each paint, so switching dates needs a repaint and no new load.
void TQuenzDisplayHistoricoForm::HeaderClick(int Section) {
  if (Section != ColumnaFecha) return;
  VerFechaLibro = !VerFechaLibro;
  TitulosHeader->SetSectionText(Section, VerFechaLibro ? QStringLiteral("F.Libro") : QStringLiteral("Fecha"));
  ListaProductos->viewport()->update();
}

void TQuenzDisplayHistoricoForm::UpdateTotal() {
  // The placeholder counts as an item, so a disabled list is reported as 0 rows. Otherwise the
  // zero-based row 4 of 32 shows as "5/32".
  const int rows = ListaProductos->isEnabled() ? ListaProductos->count() : 0;
  const int row = ListaProductos->currentRow();
  ui->LabelTotal->setText(row < 0 || !ListaProductos->isEnabled() ? QString::number(rows)
                                                               : QString::number(row + 1) + "/" + QString::number(rows));
}

void TQuenzDisplayHistoricoForm::FormKeyDown(int& key, ui::TShiftState shift) {
  shell::TEForm::FormKeyDown(key, shift);
  switch (key) {
    case ui::VK_NEXT:
      // Only at the last row is the key used up here, by setting it to 0; elsewhere the list does
      // its normal paging.
      if (ListaProductos->currentRow() >= ListaProductos->count() - 1) {
        shell::RunHandler([this] { CargarPagina(); });
        ListaProductos->setCurrentRow(ListaProductos->count() - 1);
        key = 0;
      }
      break;
    case ui::VK_LEFT:
    case ui::VK_RIGHT: {
      // The furthest position is the range less the visible width: 900 - 640 = 260. From 255, a
      // step right is clamped to 260.
      const int max = std::max(0, ui->BackScroll->HorzRange() - ui->BackScroll->viewport()->width());
      int at = ui->BackScroll->HorzPosition();
      if (shift & ui::ssCtrl)
        at = key == ui::VK_LEFT ? 0 : max;
      else
        at = std::clamp(at + (key == ui::VK_LEFT ? -10 : 10), 0, max);
      ui->BackScroll->SetHorzPosition(at);
      key = 0;
      break;
    }
    default: break;
  }
  UpdateTotal();
}

// Draws one row from its node. Background and column lines come first, so they also appear for the
// placeholder, which has no node.
void TQuenzDisplayHistoricoForm::PaintRow(QPainter& p, const QRect& rect, int Row, bool Selected) {
  FillHistoryRow(p, rect, Selected);
  DrawHistoryColumnLines(p, *TitulosHeader, rect.top(), ListaProductos->viewport()->height());
  if (!ListaProductos->isEnabled() || Row < 0 || Row >= static_cast<int>(Nodos.size())) return;
  const TNodoOperaciones& node = Nodos[Row];
  int left = 2;
  for (int i = 0; i < static_cast<int>(Columnas.size()); ++i) {
    const int width = TitulosHeader->SectionWidth(i);
    const bool lastColumn = i + 1 == static_cast<int>(Columnas.size());
    // With widths 100 and 80, the first cell runs from 2 to 99 and the second from 101 to 179, or
    // to 164 if it is the last, whose final 15 pixels stay free.
    const int right = i == 0 ? width - 1 : left + width - 2 - (lastColumn ? 15 : 0);
    const QRect cell(left, rect.top(), std::max(0, right - left), rect.height());
    const TCelda celda = TextoCelda(Columnas[i], node, Formatos, VerFechaLibro);
    p.save();
    // Keeps long text inside its cell; the save and restore around it stop the clip from reaching
    // the next column.
    p.setClipRect(cell);
    if (celda.Derecha)
      p.drawText(cell.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, ToQ(celda.Texto));
    else
      p.drawText(cell.adjusted(i == 0 ? 1 : 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQ(celda.Texto));
    p.restore();
    left = (i == 0 ? width - 1 : right) + 2;
  }
}

// Does nothing while a button action is running, since ButtonClick keeps the panel disabled for
// that time.
void TQuenzDisplayHistoricoForm::DoPrintCommand() {
  if (!ui->B_Imprimir004->isHidden() && ui->B_Imprimir004->isEnabled() && ui->PanelBack->isEnabled()) ButtonClick(2);
}

void TQuenzDisplayHistoricoForm::Imprimir() {
  ui::TFormPtr<TQuenzPrintHistoricoForm> print(ui::TForm::Create<TQuenzPrintHistoricoForm>(this));
  print->Imprimir(*this);
}

void TQuenzDisplayHistoricoForm::FormClose(ui::TCloseAction& action) {
  // Stops a pending first tick from starting the walk after the window has closed.
  TimerSQL->SetEnabled(false);
  // The walk does not exist if the window closes without having been shown.
  if (FWalk) {
    FWalk->Periodos.reset();
    FWalk->Close();
  }
  shell::TEForm::FormClose(action);
}

}  // namespace tarvel::reports

#include "moc_QuenzDisplayHistoricoForm.cpp"
