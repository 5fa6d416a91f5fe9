/*
 * Edits the column list, font, orientation and box states of one kind of history and stores them
 * in a file. CargarConfiguracion fills the controls from the catalogue and the file, Configuracion
 * reads them back, and Grabar writes that result. The controls are the only store in between.
 * Drops on the report list are caught by the event filter and carried out by DropOnItems instead
 * of by Qt's own handling.
 */
#include "app/reports/ui/QuenzConfigHistoricoForm.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/reports/ui/HistoryRows.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportText.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/PathText.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzConfigHistoricoForm.h"

namespace tarvel::reports {

namespace {

// Both lists draw each row's title (from its sixth character).
void ConfigListRows(QListWidget* List) {
  // Only the painting shortens the row: the item keeps the full catalogue text, which DropOnItems
  // compares and Columnas returns for saving.
  List->setItemDelegate(new THistoryRowDelegate(List, 16, [List](QPainter& p, const QRect& rect, int row, bool selected) {
    FillHistoryRow(p, rect, selected);
    const QListWidgetItem* item = List->item(row);
    if (!item) return;
    p.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               ToQ(ColumnTitle(item->text().toStdString())));
  }));
}

THistoryCaptions ConfigCaptions() {
  THistoryCaptions c;
  c.Clientes = MenuTitleOf("Menu_Clientes", "C&lientes");
  c.Proveedores = MenuTitleOf("Menu_Proveedores", "&Proveedores");
  c.Depositos = MenuTitleOf("Menu_Depositos", "&Depositos");
  c.Vendedores = MenuTitleOf("Menu_Vendedores", "&Vendedores");
  return c;
}

}  // namespace

TQuenzConfigHistoricoForm::TQuenzConfigHistoricoForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzConfigHistoricoForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(size());
  Boxes.Bind(*this);
  ui->SelectFont->addItems(QFontDatabase::families());
  ui->Edit_Font->setValue(8);
  ui->SelectFont->setCurrentText(QStringLiteral("MS Serif"));
  ConfigListRows(ui->ListaDisponibles);
  ConfigListRows(ui->ListItems);
  for (QListWidget* list : {ui->ListaDisponibles, ui->ListItems}) {
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragDrop);
    list->setDefaultDropAction(Qt::CopyAction);
  }
  // Has to follow the loop, since setting the DragDrop mode turns accepting drops on for both
  // lists.
  ui->ListaDisponibles->setAcceptDrops(false);
  ui->ListItems->setAcceptDrops(true);
  // Item views receive their drag and drop events on the viewport, so a filter on the list itself
  // would miss them.
  ui->ListItems->viewport()->installEventFilter(this);
  MenuField = new QMenu(this);
  MenuField->setObjectName("MenuField");
  QAction* erase = MenuField->addAction("&Borrar");
  ui->ListItems->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->ListItems, &QWidget::customContextMenuRequested, this, [this, erase](const QPoint& at) {
    erase->setEnabled(ui->ListItems->currentRow() >= 0);
    if (MenuField->exec(ui->ListItems->viewport()->mapToGlobal(at)) == erase) Borrar();
  });
  connect(ui->B_Grabar011, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { Grabar(); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

TQuenzConfigHistoricoForm::~TQuenzConfigHistoricoForm() = default;

std::string TQuenzConfigHistoricoForm::FileName() const {
  return os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics + NombreArchivo);
}

void TQuenzConfigHistoricoForm::CargarConfiguracion() {
  // The defaults go in first, so the controls hold them if a later step of the load throws.
  ui->Edit_Font->setValue(8);
  ui->SelectFont->setCurrentText(QStringLiteral("MS Serif"));
  const std::vector<std::string> catalogue = HistoryCatalogue(TipoHistorico, ConfigCaptions());
  ui->ListaDisponibles->clear();
  for (const std::string& row : catalogue) ui->ListaDisponibles->addItem(ToQ(row));
  const THistoryConfig config = ReadHistoryConfig(FileName(), catalogue);
  ui->Edit_Font->setValue(static_cast<int>(config.FontSize));
  ui->SelectFont->setCurrentText(ToQ(config.FontName));
  (config.Orientation == 0 ? ui->RadioHorizontal : ui->RadioVertical)->setChecked(true);
  // An empty set of states leaves the boxes as they are.
  if (!config.Boxes.empty()) Boxes.SetStates(config.Boxes);
  ui->ListItems->clear();
  for (const std::string& row : config.Columns) ui->ListItems->addItem(ToQ(row));
}

void TQuenzConfigHistoricoForm::FormShow() {
  shell::TEForm::FormShow();
  // Loads on every show, so edits left from an earlier showing without saving are replaced by the
  // file's contents.
  CargarConfiguracion();
  if (TipoHistorico == 1) {
    Boxes.SupplierKind();
  } else if (TipoHistorico == 2) {
    // No branch shows these groups again, so a window should keep to one TipoHistorico.
    Boxes.Group(THistoryGroup::Compras)->hide();
    Boxes.Group(THistoryGroup::Inventario)->hide();
  }
}

// The order of the rows is the order of the columns that gets saved.
std::vector<std::string> TQuenzConfigHistoricoForm::Columnas() const {
  std::vector<std::string> rows;
  for (int i = 0; i < ui->ListItems->count(); ++i) rows.push_back(ui->ListItems->item(i)->text().toStdString());
  return rows;
}

// Mirrors the load, where any value but 0 checks RadioVertical: a 2 would come back as 1.
int TQuenzConfigHistoricoForm::Orientacion() const { return ui->RadioHorizontal->isChecked() ? 0 : 1; }

THistoryConfig TQuenzConfigHistoricoForm::Configuracion() const {
  THistoryConfig c;
  c.FontSize = ui->Edit_Font->value();
  c.FontName = ui->SelectFont->currentText().toStdString();
  c.Orientation = Orientacion();
  c.Boxes = Boxes.States();
  c.Columns = Columnas();
  return c;
}

// The dragged row is taken from the list's current item, not from the drop's data. An added row
// goes to the end wherever it was dropped, so DropRow matters only for a move.
void TQuenzConfigHistoricoForm::DropOnItems(bool FromItems, int DropRow) {
  if (!FromItems) {
    const QListWidgetItem* chosen = ui->ListaDisponibles->currentItem();
    if (!chosen) return;
    if (!ui->ListItems->findItems(chosen->text(), Qt::MatchExactly).isEmpty()) return;
    ui->ListItems->addItem(chosen->text());
    return;
  }
  const int from = ui->ListItems->currentRow();
  if (from < 0 || DropRow < 0 || DropRow >= ui->ListItems->count() || DropRow == from) return;
  // The row is inserted after its removal, so it ends exactly at DropRow: in A B C D, moving row 0
  // to 2 gives B C A D, and moving row 3 to 1 gives A D B C. takeItem hands over ownership and
  // insertItem gives it back to the list.
  QListWidgetItem* moved = ui->ListItems->takeItem(from);
  ui->ListItems->insertItem(DropRow, moved);
  ui->ListItems->setCurrentRow(DropRow);
}

void TQuenzConfigHistoricoForm::Borrar() {
  const int row = ui->ListItems->currentRow();
  // takeItem leaves the item without an owner, so it is deleted here.
  if (row >= 0) delete ui->ListItems->takeItem(row);
}

// The window closes with mrOk after a failed write too, so that result does not tell the caller
// that the file was written.
void TQuenzConfigHistoricoForm::Grabar() {
  try {
    WriteHistoryConfig(FileName(), Configuracion());
  } catch (const std::exception&) {
    ui::MessageDlg(std::string(kHistoryConfigSaveFailed), ui::TMsgDlgType::mtError, ui::mbOK);
  }
  SetModalResult(ui::mrOk);
}

bool TQuenzConfigHistoricoForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (ui->ListItems && Watched == ui->ListItems->viewport()) {
    // Both event types must be accepted, or Qt would not deliver the drop. Both classes derive
    // from QDropEvent, which makes the cast valid.
    if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
      static_cast<QDropEvent*>(Event)->acceptProposedAction();
      return true;
    }
    if (Event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(Event);
      const QModelIndex at = ui->ListItems->indexAt(drop->position().toPoint());
      // A drop below the last row has no valid index and passes -1, which refuses a move but still
      // lets a new column be added.
      DropOnItems(drop->source() == ui->ListItems, at.isValid() ? at.row() : -1);
      // DropOnItems has already changed the list. Reporting no action keeps the source view from
      // removing its dragged row as after a move, and returning true keeps the list from inserting
      // the data a second time.
      drop->setDropAction(Qt::IgnoreAction);
      drop->accept();
      return true;
    }
  }
  return shell::TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzConfigHistoricoForm.cpp"
