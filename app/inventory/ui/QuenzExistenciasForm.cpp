/*
 * Lists the stock of one item and keeps the totals above the list in step with it. The opener
 * hands over its data first through SetStock and SetPreparedWindows; FormShow then picks column
 * titles and decimals from those settings, and FormActivate calls LoadRows to build or refresh the
 * rows and ShowTotals to add them up. StockMode and ByWarehouse decide together which cells are
 * visited, how a row's text is composed and which column shows what, so LoadRows, ColumnText and
 * FormShow have to agree on them. The list owns the row objects, while FRowItems and FIndex point
 * at them and have to be emptied together with it.
 */
#include "app/inventory/ui/QuenzExistenciasForm.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <unordered_map>

#include "app/inventory/core/ItemLists.h"
#include "app/inventory/ui/CostControls.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/Format.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Timer.h"
#include "ui_QuenzExistenciasForm.h"

namespace tarvel::inventory {

namespace {

// Uses the caption of the named menu item when the menu module is there and has it, otherwise
// Fallback. The fallbacks carry an '&' like a menu caption does, so both go through the same
// conversion.
std::string MenuTitle(const char* Name, const char* Fallback) {
  std::string caption = Fallback;
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name)) caption = item->Caption();
  return shell::MenuCaptionToTitle(caption, false, U'&');
}

std::string StockName() { return shell::StripTrailingColon(shell::SessionSettings().NameExistencia); }

}  // namespace

TQuenzExistenciasForm::TQuenzExistenciasForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzExistenciasForm>()) {}

TQuenzExistenciasForm::~TQuenzExistenciasForm() {
  // FOwnFlags exists only if WarehouseAllowed found the shared flag table closed, so the shared
  // table is never closed from here.
  if (FOwnFlags) FOwnFlags->Close();
}

// Has to run before anything touches a control: the pointers in ui are filled by setupUi, and
// TimerSearch is null until it is created here.
void TQuenzExistenciasForm::BuildForm() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  TimerSearch = new ui::TTimer(this);
  TimerSearch->setObjectName(QStringLiteral("TimerSearch"));
  TimerSearch->SetInterval(2000);
  TimerSearch->SetEnabled(false);
  // Works as a one-shot: the handler tells FTyping that the pause is over and switches the timer
  // off, and ListKey switches it on again when FTyping.Key asks for it.
  TimerSearch->OnTimer = [this] {
    FTyping.TimerFired();
    TimerSearch->SetEnabled(false);
  };
  ui->HeaderControl1->Colour = QColor::fromRgb(shell::SessionSettings().ColorEncabezado);
  int i = 0;
  // FormShow replaces these titles by index, so the four sections must exist in this order. The
  // last one is 2500 wide so that it runs past the right edge of the list.
  for (const char* t : {"Descripción", "Existencia", "Puesto", "Status"}) {
    const int w = i == 0 ? 200 : i == 3 ? 2500 : 150;
    ui->HeaderControl1->AddSection(QString::fromUtf8(t), w, w, w);
    ++i;
  }
  ui->ListProductos->SetItemHeight(18);
  // Each line sits 3 pixels left of a section boundary: the sections end at 200, 350 and 500,
  // which gives 197, 347 and 497. DrawRow has the matching text offsets, so a change of width has
  // to be made in all three places.
  ui->ListProductos->ColumnLines = {197, 347, 497};
  ui->ListProductos->OnDrawItem = [this](QPainter& p, int i, const QRect& r, bool s) { DrawRow(p, i, r, s); };
  ui->ListProductos->OnClick = [this] {
    if (const TExistencia* row = ui->ListProductos->ObjectAs<TExistencia>(ui->ListProductos->ItemIndex()))
      ui->ListProductos->setToolTip(CostText(row->CellText));
  };
  // Both Enter settings belong to the form, not to the list, so they are switched on with the
  // focus and off again in OnExit; otherwise they would stay in force for the other controls.
  ui->ListProductos->OnEnter = [this] {
    SetEnterAsTab(true);
    SetEnterInherited(true);
  };
  ui->ListProductos->OnExit = [this] {
    SetEnterAsTab(false);
    SetEnterInherited(false);
  };
  // Lets eventFilter see the key presses before the list handles them, which the type-ahead
  // depends on.
  ui->ListProductos->installEventFilter(this);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void TQuenzExistenciasForm::FormCreate() {
  // Comes first because the captions below are written to controls that BuildForm creates.
  BuildForm();
  shell::TEForm::FormCreate();
  const std::string name = shell::SessionSettings().NameExistencia;
  SetCaption(CostText(StockName()));
  ui->LabelMinima->setText(CostText(name + " Mínima :"));
  ui->LabelMaxima->setText(CostText(name + " Máxima :"));
  ui->LabelDetallado->setText(CostText(name + " Detallada :"));
  ui->Warning_Existencia->setText(
      CostText(name + " sólo pueden ser modificadas a través de los módulos de transacciones."));
  ui->Label1->setText(CostText("Total " + name));
}

// Keeps a copy of the settings and fills what can be filled before the form is shown. An empty
// caption leaves the one FormCreate set, and a height below the minimum is raised to it. The
// detailed stock is not filled here, since it is added up from the rows.
void TQuenzExistenciasForm::SetStock(const shell::TStockSettings& Settings) {
  FSettings = Settings;
  if (!Settings.Caption.empty()) SetCaption(CostText(Settings.Caption));
  resize(width(), std::max(minimumHeight(), Settings.Height));
  ui->E_Pedido->SetInitText(Settings.Pedido);
  ui->E_Comprometido->SetInitText(Settings.Comprometido);
  ui->E_Apartado->SetInitText(Settings.Apartado);
  ui->E_Minima->SetInitText(Settings.Minima);
  ui->E_Maxima->SetInitText(Settings.Maxima);
  ui->Edit_DiasEntrega->SetInitText(Settings.DiasEntrega);
  ui->Edit_NoCompras->SetInitText(Settings.NoCompras);
}

// Stores the pointers without taking ownership, so both windows must outlive the last LoadRows.
// Either may be null: without Costs the unit cost is not set from the average, and without Lots
// the list of lots stays empty.
void TQuenzExistenciasForm::SetPreparedWindows(const shell::IItemCostsWindow* Costs,
                                               const shell::ILotCostsWindow* Lots) {
  FCostsWindow = Costs;
  FLotsWindow = Lots;
}

// True for lots listed per warehouse. Row texts then consist of the padded description plus the
// lot, so that sorting by text groups the lots under their warehouse; code that sets a row's text
// must ask this first.
bool TQuenzExistenciasForm::Sorted() const { return FSettings.StockMode == 1 && FSettings.ByWarehouse; }

void TQuenzExistenciasForm::FormShow() {
  shell::TEForm::FormShow();
  ui->Label_Apartado->setText(CostText(MenuTitle("Menu_Apartados", "&Apartados") + ":"));
  ui->Label_Pedido->setText(CostText(MenuTitle("Menu_Pedidos", "&Pedidos") + ":"));
  ui->Label_Ordenes->setText(CostText(MenuTitle("Menu_OrdenesCompra", "&Ordenes de compra") + ":"));
  ui->E_Detallado->setVisible(FSettings.DetailedStock);
  ui->LabelDetallado->setVisible(FSettings.DetailedStock);
  if (QWidget* s = findChild<QWidget*>(QStringLiteral("ShapeE_Detallado")))
    s->setVisible(FSettings.DetailedStock && shell::SessionSettings().MostrarSombras);
  ui->ListProductos->SetSorted(Sorted());
  ui->HeaderControl1->SetText(1, CostText(StockName()));
  const std::string axis = FSettings.Axes.AxisTitle;
  // Titles for sections 0, 2 and 3; section 1 is the stock column in all modes. With ByWarehouse
  // the warehouse comes first and the lot or matrix cell last, without it the two change places,
  // just as ColumnText does with the contents.
  std::array<std::string, 3> sections{"Descripción", "Puesto", "Status"};
  if (FSettings.StockMode == 1)
    sections = FSettings.ByWarehouse ? std::array<std::string, 3>{"Descripción", "Precio", "Lote"}
                                     : std::array<std::string, 3>{"Lote", "Precio", "Descripción"};
  else if (FSettings.StockMode == 2)
    sections = FSettings.ByWarehouse ? std::array<std::string, 3>{"Descripción", "Puesto", axis}
                                     : std::array<std::string, 3>{axis, "Puesto", "Descripción"};
  ui->HeaderControl1->SetText(0, CostText(sections[0]));
  ui->HeaderControl1->SetText(2, CostText(sections[1]));
  ui->HeaderControl1->SetText(3, CostText(sections[2]));
  for (ui::TQuenzNumberEdit* e : {ui->E_Pedido, ui->E_Comprometido, ui->E_Apartado, ui->E_Minima, ui->E_Maxima,
                                  ui->E_Detallado, ui->Edit_DiasEntrega, ui->Edit_NoCompras})
    SetControlEnabled(e, false);
  for (ui::TQuenzNumberEdit* e : {ui->E_Pedido, ui->E_Comprometido, ui->E_Apartado}) e->setReadOnly(true);
  // Centres the form vertically and leaves x alone: with 1040 pixels available and a form 500
  // high, y becomes 270.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(x(), (screen->availableGeometry().height() - height()) / 2);
  ui->Warning_Existencia->setVisible(false);
  const int q = FSettings.WholeUnits ? 0 : shell::CommonSettings().DefaultQuantityDecimals;
  for (ui::TQuenzNumberEdit* e :
       {ui->E_Pedido, ui->E_Comprometido, ui->E_Apartado, ui->E_Minima, ui->E_Maxima, ui->E_Detallado}) {
    // The value is taken out before the decimals change and set again afterwards, so the figure
    // from SetStock is shown in the new format.
    const Currency v = e->InitText();
    e->SetDecimales(q);
    e->SetInitText(v);
  }
  for (ui::TQuenzNumberEdit* e : {ui->Edit_DiasEntrega, ui->Edit_NoCompras}) {
    const Currency v = e->InitText();
    e->SetDecimales(0);
    e->SetInitText(v);
  }
  ui->LabelCosto->setVisible(FSettings.ShowCost);
  ui->LabelCostoTitulo->setVisible(FSettings.ShowCost);
}

void TQuenzExistenciasForm::FormActivate() {
  // The first activation builds the rows; later ones (after a message box)
  // keep them, also when the first found no lot or matrix to list: its
  // message closing re-activates the window and must not show it again.
  if (FRowsLoaded && FNothingToList) return;
  const bool keep = FRowsLoaded && ui->ListProductos->isEnabled();
  // Set before LoadRows, because a message opened in there can activate the window again while
  // this call is still running, and the test above must already hold by then.
  FRowsLoaded = true;
  LoadRows(keep);
  // Needed after LoadRows, whose own sums cover newly added rows only: when all rows are kept they
  // come to 0, and the totals have to be taken from the whole list.
  ShowTotals();
  ui->PanelProgress->setVisible(false);
}

void TQuenzExistenciasForm::FormClose(ui::TCloseAction& action) {
  ui->ListProductos->setToolTip(QString());
  shell::TEForm::FormClose(action);
}

// ---- rows

bool TQuenzExistenciasForm::WarehouseAllowed(const TExistencia& Row) {
  // Without a flag table there is nothing to restrict by, so the warehouse counts as allowed.
  TTarvelTable* flags = shell::SistemaFiles() != nullptr ? shell::SistemaFiles()->FUsersFlag : nullptr;
  if (flags == nullptr) return true;
  if (!flags->Active()) {
    // The private copy is opened at the first question and reused for later ones, for as long as
    // the form lives.
    if (!FOwnFlags) {
      FOwnFlags = std::make_unique<TTarvelTable>(nullptr);
      shell::OpenDataTable(FOwnFlags.get(), "SUsersFlag");
    }
    flags = FOwnFlags.get();
  }
  return inventory::WarehouseAllowed(*flags, shell::SessionUser().UserCode, Row.Warehouse);
}

void TQuenzExistenciasForm::ShowProgressFor(int X, int Y, int Warehouses) {
  // Below 20 steps the panel stays hidden, and LoadRows moves the bar only while the panel is
  // visible. Hiding it again is left to FormActivate.
  const int n = ProgressCount({X, Y}, FSettings.ByWarehouse, Warehouses);
  if (n < 20) return;
  ui->ProgressBar1->setMaximum(n);
  ui->ProgressBar1->setValue(0);
  ui->PanelProgress->move(ui->ListProductos->x() + (ui->ListProductos->width() - ui->PanelProgress->width()) / 2,
                          ui->ListProductos->y() + (ui->ListProductos->height() - ui->PanelProgress->height()) / 2);
  ui->PanelProgress->setVisible(true);
  ui->PanelProgress->raise();
}

// Visits every cell of every pass. A cell already in FIndex has its text, state and cost refreshed
// but keeps the quantities read earlier; any other cell is read from the stock table and added if
// it may be listed. Without KeepRows all is emptied first, so every cell is read.
void TQuenzExistenciasForm::LoadRows(bool KeepRows) {
  // The three go together: FRowItems holds raw pointers to rows owned by the list, and FIndex
  // holds positions in FRowItems. Emptying just one would leave the others pointing at nothing.
  auto clearRows = [this] {
    ui->ListProductos->Clear();
    FIndex.Clear();
    FRowItems.clear();
  };
  if (!KeepRows) clearRows();
  const int mode = FSettings.StockMode;
  std::vector<TLotCell> lots;
  if (mode == 1 && FLotsWindow != nullptr)
    for (const shell::TListedLot& l : FLotsWindow->ListedLots()) lots.push_back({l.Lote, l.Clave});
  const TStockCounts counts = StockCounts(mode, FLotsWindow != nullptr, static_cast<int>(lots.size()),
                                          FSettings.Axes.CountX, FSettings.Axes.CountY);
  FNothingToList = counts.X == 0;
  if (counts.X == 0) {
    clearRows();
    if (mode == 1)
      ShowStandardMessage(22);
    else
      shell::ShowMessageDialog("La matriz del inventario no ha sido configurada. Seleccione la opción de " +
                                   MenuTitle("Menu_Categorias", "De&partamentos"),
                               shell::TMessageKind::Warning, shell::kButtonOK);
    ui->ListProductos->AddRow(QString());
    ui->ListProductos->setEnabled(false);
    return;
  }
  shell::TInventarioFiles* inv = shell::InventarioFiles();
  TTarvelTable& stock = *inv->FT_INVDEPO;
  TTarvelTable* warehouses = FSettings.ByWarehouse ? inv->FDP_DEPOSITO : nullptr;
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> passes;  // code, (description, active)
  // The warehouses are copied out before the stock is read, so their number is known for the
  // progress bar and the loop below does not depend on this table's cursor. Reading by the
  // description index gives the passes in that order.
  if (warehouses != nullptr) {
    warehouses->Refresh();
    warehouses->SetIndexName("FDP_KEYDESCRIPCION");
    for (warehouses->First(); !warehouses->Eof(); warehouses->Next())
      passes.push_back({warehouses->FieldByName("FDP_CODIGO")->AsString(),
                        {warehouses->FieldByName("FDP_DESCRIPCION")->AsString(),
                         warehouses->FieldByName("FDP_STATUS")->AsBoolean()}});
    warehouses->SetIndexName("");
  } else {
    // Without warehouses a single pass is made, under the kNoWarehouse code and with the item's
    // own description and state.
    passes.push_back({kNoWarehouse, {FSettings.ItemDescription, FSettings.ItemActive}});
  }
  ShowProgressFor(counts.X, counts.Y, static_cast<int>(passes.size()));
  const Currency averageCost = FCostsWindow != nullptr ? FCostsWindow->CostoPromedioValue() : 0;
  // The stock table belongs to the shared inventory files, so its index is remembered here and put
  // back after the loop. A new early return in between would leave it changed for other users of
  // the table.
  const std::string stockIndex = stock.IndexName();
  stock.SetIndexName("");
  stock.Refresh();
  Currency newStock = 0, newDetailed = 0;
  int step = 0;
  // The user's right depends on the warehouse alone: asked once for each.
  std::unordered_map<std::string, bool> allowed;
  auto mayList = [&](const TExistencia& Row) {
    const auto it = allowed.find(Row.Warehouse);
    return it != allowed.end() ? it->second : allowed.emplace(Row.Warehouse, WarehouseAllowed(Row)).first->second;
  };
  for (const auto& [code, info] : passes) {
    const auto& [description, active] = info;
    // Cells count from 1 in both directions: 4 warehouses with X = 3 and Y = 2 give 24 steps.
    for (int i = 1; i <= counts.X; ++i)
      for (int j = 1; j <= counts.Y; ++j) {
        if (ui->PanelProgress->isVisible()) ui->ProgressBar1->setValue(++step);
        const TLotCell cell = StockCell(mode, i, j, counts.Y, lots, FSettings.Axes.CellNames);
        // Declared inside the loop so that they start at 0 for each cell and nothing carries over
        // from the previous lot.
        Currency lotPrice = 0, lotCost = 0;
        if (mode == 1 && FLotsWindow != nullptr) FLotsWindow->GetLotCostAndPrice(cell.Text, cell.Number, lotPrice, lotCost);
        // The result is a position in FRowItems, not a row of the list: the third row added is
        // found as 2 even if sorting has moved it to the top.
        const int found = FIndex.Find(code, cell.Text, cell.Number);
        if (found >= 0) {
          auto [row, item] = FRowItems[static_cast<std::size_t>(found)];
          {
            if (!description.empty()) {
              // Must build the same text as the adding code below, or a refreshed row in a sorted
              // list would lose its lot part.
              item->setText(CostText(Sorted() ? shell::PadBlanks(description, 60) + row->CellText : description));
              row->Active = active ? 1 : 0;
            }
            if (mode == 1) {
              row->LotPrice = lotPrice;
              row->UnitCost = lotCost;
            } else if (FCostsWindow != nullptr) {
              row->UnitCost = averageCost;
            }
          }
          continue;
        }
        auto row = std::make_unique<TExistencia>();
        row->CellText = cell.Text;
        row->LotNumber = cell.Number;
        if (mode == 1) {
          row->LotPrice = lotPrice;
          row->UnitCost = lotCost;
        } else if (FCostsWindow != nullptr) {
          row->UnitCost = averageCost;
        }
        row->Warehouse = code;
        ReadStock(stock, FSettings.ItemCode, *row, false);
        // Counts the stock reads, which FindKeyCalls reports; refreshed rows do not add to it.
        ++FFindKeys;
        row->LocationAsRead = row->Location;
        row->Active = active ? 1 : 0;
        // A rejected row is destroyed here and never enters FIndex, so the next LoadRows reads
        // that cell again even when rows are kept.
        if (!StockRowListed(*row, mayList(*row))) continue;
        std::string text = description;
        // ColumnText cuts the text back to 60 characters to recover the description: "Norte" gets
        // 55 blanks before the lot is appended.
        if (Sorted()) text = shell::PadBlanks(description, 60) + row->CellText;
        newStock += row->Stock;
        newDetailed += row->DetailedStock;
        // Taken before the move, after which row is empty and the list owns the object.
        TExistencia* kept = row.get();
        const int at = ui->ListProductos->AddObject(CostText(text), std::move(row));
        // The size before push_back is the position the row is about to get, so this line has to
        // stay ahead of the next one. The list item is fetched right after the insertion, while
        // the row number in at is still valid.
        FIndex.Add(*kept, static_cast<int>(FRowItems.size()));
        FRowItems.push_back({kept, ui->ListProductos->item(at)});
      }
  }
  stock.SetIndexName(stockIndex);
  // A first row without an object means there is no real row. The other branch leaves the list
  // disabled, which is how FormActivate knows that it must rebuild next time.
  if (ui->ListProductos->Count() > 0 && ui->ListProductos->ObjectAs<TExistencia>(0) != nullptr) {
    ui->ListProductos->setEnabled(true);
    ui->ListProductos->SetItemIndex(0);
    ui->ListProductos->setFocus();
  } else {
    ui->ListProductos->AddRow(QString());
    ui->ListProductos->setEnabled(false);
    ui->E_Minima->setFocus();
  }
  ui->LabelExistencia->setText(StockText(newStock));
  ui->E_Detallado->SetInitText(newDetailed);
  ui->ListProductos->viewport()->update();
}

// With two decimals the format is "%20.2N"; the width of 20 pads the text with blanks, which
// trimmed() takes off again.
QString TQuenzExistenciasForm::StockText(Currency Stock) const {
  const int q = FSettings.WholeUnits ? 0 : shell::CommonSettings().DefaultQuantityDecimals;
  return CostText(os::Format("%20." + std::to_string(q) + "N", {shell::CurrToReal(Stock)})).trimmed();
}

// Rows without an object stay in the result as nullptr, so an index here is also a row number in
// the list. ListKey relies on that.
std::vector<const TExistencia*> TQuenzExistenciasForm::Rows() const {
  std::vector<const TExistencia*> out;
  for (int i = 0; i < ui->ListProductos->Count(); ++i) out.push_back(ui->ListProductos->ObjectAs<TExistencia>(i));
  return out;
}

void TQuenzExistenciasForm::ShowTotals() {
  const TStockTotals t = StockTotals(Rows(), FSettings.Capacity);
  ui->LabelExistencia->setText(StockText(t.Stock));
  ui->E_Detallado->SetInitText(t.Detailed);
  ui->LabelCosto->setText(CostText(AmountText(t.CostTotal)).trimmed());
  const int rows = ui->ListProductos->Count();
  ui->LabelItems->setText(QString::number(rows));
  ui->LabelItems->setVisible(rows > 1);
  ui->LabelItemsTitulo->setVisible(rows > 1);
}

// ---- drawing and typing

QString TQuenzExistenciasForm::ColumnText(int Index, int Column) const {
  const TExistencia* row = ui->ListProductos->ObjectAs<TExistencia>(Index);
  const QString text = ui->ListProductos->Text(Index).left(60);
  if (row == nullptr) return Column == 0 ? text : QString();
  const int mode = FSettings.StockMode;
  const bool byWarehouse = FSettings.ByWarehouse;
  const QString cell = CostText(row->CellText);
  switch (Column) {
    // In lot and matrix modes without warehouses the cell leads and the description moves to the
    // last column; mode 0 always shows the description first and the state last.
    case 0: return mode != 0 && !byWarehouse ? cell : text;
    case 1: return StockText(row->Stock);
    case 2: return mode == 1 ? CostText(AmountText(shell::CurrToReal(row->LotPrice))).trimmed() : CostText(row->Location);
    default:
      if (mode == 0) return row->Active ? QStringLiteral("Activo") : QStringLiteral("Inactivo");
      return byWarehouse ? cell : text;
  }
}

void TQuenzExistenciasForm::DrawRow(QPainter& Painter, int Index, const QRect& Rect, bool Selected) {
  const bool hasText = !ui->ListProductos->Text(Index).isEmpty();
  if (Selected && hasText) Painter.fillRect(Rect, QColor::fromRgb(shell::SessionSettings().ColorEncabezado));
  Painter.setPen(Selected && hasText ? Qt::white : palette().text().color());
  Painter.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
  const int top = Rect.top() + 2, h = Rect.height() - 2;
  // The width of 195 ends the text at the column line at 197. The later columns start at 198, 349
  // and 500 in the same way.
  Painter.drawText(QRect(Rect.left() + 2, top, 195, h), Qt::AlignLeft | Qt::AlignTop, ColumnText(Index, 0));
  if (ui->ListProductos->ObjectAs<TExistencia>(Index) == nullptr) return;
  Painter.drawText(QRect(Rect.left() + 198, top, 150 - 4, h), Qt::AlignRight | Qt::AlignTop, ColumnText(Index, 1));
  const bool lotPrice = FSettings.StockMode == 1;
  Painter.drawText(QRect(Rect.left() + 349, top, 150 - 6, h), (lotPrice ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                   ColumnText(Index, 2));
  Painter.drawText(QRect(Rect.left() + 500, top, Rect.width() - 500, h), Qt::AlignLeft | Qt::AlignTop,
                   ColumnText(Index, 3));
}

// Looks for the typed text in the lot or cell texts, not in the descriptions. The selection stays
// where it is when nothing matches or when FTyping holds no text after the key.
void TQuenzExistenciasForm::ListKey(char32_t Ch) {
  if (FTyping.Key(Ch, ui->ListProductos->Sorted())) TimerSearch->SetEnabled(true);
  if (FTyping.Text().empty()) return;
  std::vector<std::string> cells;
  for (const TExistencia* r : Rows()) cells.push_back(r ? r->CellText : std::string());
  const int at = FirstRowStartingWith(cells, FTyping.Text());
  if (at >= 0) ui->ListProductos->SetItemIndex(at);
}

bool TQuenzExistenciasForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->ListProductos && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Printable characters are consumed, so the list's own key search does not run as well.
    // Arrows, Enter and the like have no printable text and go on to the base class.
    if (!text.isEmpty() && text.at(0).isPrint()) {
      ListKey(text.at(0).unicode());
      return true;
    }
  }
  return shell::TEForm::eventFilter(watched, event);
}

}  // namespace tarvel::inventory

#include "moc_QuenzExistenciasForm.cpp"
