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

TQuenzConfigHistoricoForm::TQuenzConfigHistoricoForm(QWidget* owner) : shell::TEForm(owner) {
  Ui::TQuenzConfigHistoricoForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(size());
  PageControl = r.PageControl;
  ListaDisponibles = r.ListaDisponibles;
  ListItems = r.ListItems;
  RadioOrientation = r.RadioOrientation;
  RadioHorizontal = r.RadioHorizontal;
  RadioVertical = r.RadioVertical;
  Edit_Font = r.Edit_Font;
  SelectFont = r.SelectFont;
  B_Grabar011 = r.B_Grabar011;
  B_Cancelar002 = r.B_Cancelar002;
  Boxes.Bind(*this);
  SelectFont->addItems(QFontDatabase::families());
  Edit_Font->setValue(8);
  SelectFont->setCurrentText(QStringLiteral("MS Serif"));
  ConfigListRows(ListaDisponibles);
  ConfigListRows(ListItems);
  for (QListWidget* list : {ListaDisponibles, ListItems}) {
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragDrop);
    list->setDefaultDropAction(Qt::CopyAction);
  }
  ListaDisponibles->setAcceptDrops(false);
  ListItems->setAcceptDrops(true);
  ListItems->viewport()->installEventFilter(this);
  MenuField = new QMenu(this);
  MenuField->setObjectName("MenuField");
  QAction* erase = MenuField->addAction("&Borrar");
  ListItems->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListItems, &QWidget::customContextMenuRequested, this, [this, erase](const QPoint& at) {
    erase->setEnabled(ListItems->currentRow() >= 0);
    if (MenuField->exec(ListItems->viewport()->mapToGlobal(at)) == erase) Borrar();
  });
  connect(B_Grabar011, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { Grabar(); }); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

TQuenzConfigHistoricoForm::~TQuenzConfigHistoricoForm() = default;

std::string TQuenzConfigHistoricoForm::FileName() const {
  return os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics + NombreArchivo);
}

void TQuenzConfigHistoricoForm::CargarConfiguracion() {
  // 1, 2.
  Edit_Font->setValue(8);
  SelectFont->setCurrentText(QStringLiteral("MS Serif"));
  const std::vector<std::string> catalogue = HistoryCatalogue(TipoHistorico, ConfigCaptions());
  ListaDisponibles->clear();
  for (const std::string& row : catalogue) ListaDisponibles->addItem(ToQ(row));
  // 3.
  const THistoryConfig config = ReadHistoryConfig(FileName(), catalogue);
  Edit_Font->setValue(static_cast<int>(config.FontSize));
  SelectFont->setCurrentText(ToQ(config.FontName));
  (config.Orientation == 0 ? RadioHorizontal : RadioVertical)->setChecked(true);
  if (!config.Boxes.empty()) Boxes.SetStates(config.Boxes);
  ListItems->clear();
  for (const std::string& row : config.Columns) ListItems->addItem(ToQ(row));
}

void TQuenzConfigHistoricoForm::FormShow() {
  shell::TEForm::FormShow();
  CargarConfiguracion();
  if (TipoHistorico == 1) {
    Boxes.SupplierKind();
  } else if (TipoHistorico == 2) {
    Boxes.Group(THistoryGroup::Compras)->hide();
    Boxes.Group(THistoryGroup::Inventario)->hide();
  }
}

std::vector<std::string> TQuenzConfigHistoricoForm::Columnas() const {
  std::vector<std::string> rows;
  for (int i = 0; i < ListItems->count(); ++i) rows.push_back(ListItems->item(i)->text().toStdString());
  return rows;
}

int TQuenzConfigHistoricoForm::Orientacion() const { return RadioHorizontal->isChecked() ? 0 : 1; }

THistoryConfig TQuenzConfigHistoricoForm::Configuracion() const {
  THistoryConfig c;
  c.FontSize = Edit_Font->value();
  c.FontName = SelectFont->currentText().toStdString();
  c.Orientation = Orientacion();
  c.Boxes = Boxes.States();
  c.Columns = Columnas();
  return c;
}

void TQuenzConfigHistoricoForm::DropOnItems(bool FromItems, int DropRow) {
  if (!FromItems) {
    const QListWidgetItem* chosen = ListaDisponibles->currentItem();
    if (!chosen) return;
    if (!ListItems->findItems(chosen->text(), Qt::MatchExactly).isEmpty()) return;
    ListItems->addItem(chosen->text());
    return;
  }
  const int from = ListItems->currentRow();
  if (from < 0 || DropRow < 0 || DropRow >= ListItems->count() || DropRow == from) return;
  QListWidgetItem* moved = ListItems->takeItem(from);
  ListItems->insertItem(DropRow, moved);
  ListItems->setCurrentRow(DropRow);
}

void TQuenzConfigHistoricoForm::Borrar() {
  const int row = ListItems->currentRow();
  if (row >= 0) delete ListItems->takeItem(row);
}

void TQuenzConfigHistoricoForm::Grabar() {
  try {
    WriteHistoryConfig(FileName(), Configuracion());
  } catch (const std::exception&) {
    ui::MessageDlg(std::string(kHistoryConfigSaveFailed), ui::TMsgDlgType::mtError, ui::mbOK);
  }
  SetModalResult(ui::mrOk);
}

bool TQuenzConfigHistoricoForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (ListItems && Watched == ListItems->viewport()) {
    if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
      static_cast<QDropEvent*>(Event)->acceptProposedAction();
      return true;
    }
    if (Event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(Event);
      const QModelIndex at = ListItems->indexAt(drop->position().toPoint());
      DropOnItems(drop->source() == ListItems, at.isValid() ? at.row() : -1);
      drop->setDropAction(Qt::IgnoreAction);
      drop->accept();
      return true;
    }
  }
  return shell::TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzConfigHistoricoForm.cpp"
