#include "app/config/ui/QuenzAjusteSeriesForm.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cstdint>
#include <functional>

#include "app/config/core/SeriesRules.h"
#include "app/config/ui/MenuCaptions.h"
#include "app/config/ui/k7HondurasForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzAjusteSeriesForm.h"

namespace tarvel::config {

namespace {

constexpr int kFacturaColumn = 2;
constexpr int kDevolucionColumn = 3;
const char* const kNumberFields[] = {"NO_FACTURA", "NO_DEVOLUCION"};




// The number cells' editor: Backspace, digits and the decimal separator;
// Enter moves to the next cell.
class TNumberCellDelegate : public QStyledItemDelegate {
 public:
  TNumberCellDelegate(QTableWidget* grid, std::function<void()> next)
      : QStyledItemDelegate(grid), FNext(std::move(next)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      const QString text = k->text();
      const char separator = GetFormatSettings().DecimalSeparator;
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        FNext();
        return true;
      }
      if (text.size() == 1 && text[0].isPrint()) {
        const QChar c = text[0];
        if (c.isDigit()) {
          if (!NumberCellTakesDigit(editor->text().toStdString(), shell::CommonSettings().DefaultAmountDecimals,
                                    separator)) {
            editor->clear();
            return true;
          }
          return false;
        }
        return c != QLatin1Char(separator);  // anything else is dropped
      }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
  }

 private:
  std::function<void()> FNext;
};

}  // namespace

TQuenzAjusteSeriesForm::TQuenzAjusteSeriesForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzAjusteSeriesForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetTag(150);
  LabelTitulo = resource.LabelTitulo;
  GridSeries = resource.GridSeries;
  LabelRegistros = resource.LabelRegistros;
  EditSeries = resource.EditSeries;
  CheckContingencia = resource.CheckContingencia;
  TipoSerie = resource.TipoSerie;
  B_Incluir009 = resource.B_Incluir009;
  B_Borrar010 = resource.B_Borrar010;
  B_Detalle020 = resource.B_Detalle020;
  B_Salir005 = resource.B_Salir005;

  const QString heading = QStringLiteral("Series de ") + QString::fromStdString(WithoutAccelerator(MenuItemCaption("Menu_Facturas", "&Facturas"))) + QLatin1Char(' ');
  LabelTitulo->setText(heading);
  SetCaption(heading);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    // At least the resource's size, where every control fits.
    resize(std::max(width(), r.width() * 6 / 10), std::max(height(), r.height() * 6 / 10));
  }

  GridSeries->setColumnCount(4);
  GridSeries->setHorizontalHeaderLabels({QStringLiteral("Serie Descripción"), QStringLiteral("Creada por"),
                                         QStringLiteral("No.Factura "), QStringLiteral("No.Devolución ")});
  GridSeries->verticalHeader()->setVisible(false);
  // Four columns of one width filling the header (the first never above
  // a fifth of it).
  GridSeries->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  GridSeries->setSelectionMode(QAbstractItemView::SingleSelection);
  GridSeries->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  GridSeries->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                              QAbstractItemView::SelectedClicked);
  auto next = [this] {
    const int row = GridSeries->currentRow(), column = GridSeries->currentColumn();
    if (column < kDevolucionColumn) {
      GridSeries->setCurrentCell(row, column + 1);
    } else if (row + 1 < GridSeries->rowCount()) {
      GridSeries->setCurrentCell(row + 1, kFacturaColumn);
    }
  };
  for (int c : {kFacturaColumn, kDevolucionColumn})
    GridSeries->setItemDelegateForColumn(c, new TNumberCellDelegate(GridSeries, next));
  GridSeries->installEventFilter(this);
  GridSeries->setProperty("WantReturns", true);  // Enter moves between the number cells
  connect(GridSeries, &QTableWidget::cellChanged, this, [this](int row, int column) {
    shell::RunHandler([&] { CellChanged(row, column); });
  });
  connect(GridSeries, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    if (row != previous) shell::RunHandler([this] { PostPending(); });
  });
  connect(EditSeries, &QLineEdit::textChanged, this, [this] { UpdateCommands(); });
  connect(B_Incluir009, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_IncluirClick(); }); });
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_BorrarClick(); }); });
  connect(B_Detalle020, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_DetalleClick(); }); });
  connect(B_Salir005, &QPushButton::clicked, this, [this] { Close(); });
  // "&Salir" stands where "&Detalle" was.
  B_Detalle020->setVisible(false);
  B_Salir005->setGeometry(B_Detalle020->geometry());

  shell::TSistemaFiles* files = shell::SistemaFiles();
  files->SistemaOpenFiles();
  TableSeries = std::make_unique<TTarvelTable>(nullptr);
  TableSeries->SetName("TableSeries");
  const shell::TFolderSettings& f = shell::FolderSettings();
  files->OpenTable(TableSeries.get(), "SSistema" + f.ExtensionTabla, f.DirectorioBase + f.DirectorioDatos,
                   files->k7DataBaseI, false);
  TableSeries->SetExclusive(shell::DataSettings().AperturaExclusiva);
  TableSeries->Open();
  TableSeries->SetIndexName("");
  LoadGrid();
}

TQuenzAjusteSeriesForm::~TQuenzAjusteSeriesForm() {
  if (TableSeries) TableSeries->Close();
  if (shell::SistemaFiles()) shell::SistemaFiles()->SistemaCloseFiles();
}

void TQuenzAjusteSeriesForm::FormShow() {
  TEForm::FormShow();
  if (TableSeries->IsEmpty()) ShowStandardMessage(9);
}

void TQuenzAjusteSeriesForm::FormClose(ui::TCloseAction& Action) {
  PostPending();
  TEForm::FormClose(Action);
}

std::string TQuenzAjusteSeriesForm::SeriesOfRow(int Row) const {
  QTableWidgetItem* item = GridSeries->item(Row, 0);
  return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
}

void TQuenzAjusteSeriesForm::LoadGrid() {
  FLoading = true;
  FPendingRow = -1;
  GridSeries->setRowCount(0);
  TableSeries->Refresh();
  TableSeries->First();
  int row = 0;
  while (!TableSeries->Eof()) {
    GridSeries->insertRow(row);
    const std::string key = TableSeries->FieldByName("DUMMYKEY")->AsString();
    auto* name = new QTableWidgetItem(QString::fromStdString(key));
    name->setData(Qt::UserRole, QString::fromStdString(key));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    GridSeries->setItem(row, 0, name);
    auto* by = new QTableWidgetItem(QString::fromStdString(TableSeries->FieldByName("SERIECREADAPOR")->AsString()));
    by->setFlags(by->flags() & ~Qt::ItemIsEditable);
    GridSeries->setItem(row, 1, by);
    for (int c = 0; c < 2; ++c) {
      auto* n = new QTableWidgetItem(QString::number(TableSeries->FieldByName(kNumberFields[c])->AsInteger()));
      n->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      GridSeries->setItem(row, kFacturaColumn + c, n);
    }
    ++row;
    TableSeries->Next();
  }
  FLoading = false;
  if (row > 0) GridSeries->setCurrentCell(0, kFacturaColumn);
  UpdateCommands();
}

void TQuenzAjusteSeriesForm::UpdateCommands() {
  LabelRegistros->setText(QStringLiteral("Registros : ") + QString::number(GridSeries->rowCount()));
  B_Borrar010->setEnabled(GridSeries->rowCount() > 0);
  B_Incluir009->setEnabled(!EditSeries->text().isEmpty());
  CheckContingencia->setEnabled(B_Incluir009->isEnabled());
}

void TQuenzAjusteSeriesForm::CellChanged(int Row, int Column) {
  if (FLoading || (Column != kFacturaColumn && Column != kDevolucionColumn)) return;
  QTableWidgetItem* item = GridSeries->item(Row, Column);
  if (item->text().trimmed().isEmpty()) {
    FLoading = true;
    item->setText(QStringLiteral("0"));
    FLoading = false;
  }
  if (FPendingRow != Row) PostPending();
  if (!TableSeries->FindKey({data::TVariant::FromString(SeriesOfRow(Row))})) return;
  if (TableSeries->State() != data::TDataSetState::dsEdit) TableSeries->Edit();
  QString text = item->text().trimmed();
  text.replace(QLatin1Char(GetFormatSettings().DecimalSeparator), QLatin1Char('.'));
  TableSeries->FieldByName(kNumberFields[Column - kFacturaColumn])->SetAsInteger(
      static_cast<std::int32_t>(text.toDouble()));
  FPendingRow = Row;
}

void TQuenzAjusteSeriesForm::PostPending() {
  if (FPendingRow < 0) return;
  FPendingRow = -1;
  if (TableSeries->State() == data::TDataSetState::dsEdit) TableSeries->Post();
}

void TQuenzAjusteSeriesForm::B_IncluirClick() {
  PostPending();
  const std::string name = EditSeries->text().toStdString();
  const bool exists = !name.empty() && TableSeries->FindKey({data::TVariant::FromString(name)});
  if (!CanAddSeries(name, exists)) return;
  TableSeries->Append();
  TableSeries->FieldByName("DUMMYKEY")->SetAsString(name);
  TableSeries->FieldByName("SERIECREADAPOR")->SetAsString(shell::SessionSettings().NombreUsuario);
  TableSeries->FieldByName("NO_FACTURA")->SetAsInteger(1);
  TableSeries->FieldByName("NO_DEVOLUCION")->SetAsInteger(1);
  TableSeries->FieldByName("NO_CONTROL")->SetAsInteger(1);
  TableSeries->Post();
  LoadGrid();
  GridSeries->setFocus();
  EditSeries->clear();
  UpdateCommands();
}

void TQuenzAjusteSeriesForm::B_BorrarClick() {
  PostPending();
  const int row = GridSeries->currentRow();
  const std::string key = row >= 0 ? SeriesOfRow(row) : std::string();
  auto refuse = [] {
    ui::MessageDlg(std::string(kSeriesNotDeleted), ui::TMsgDlgType::mtWarning, ui::mbOK);
  };
  if (row < 0 || !CanDeleteSeries(GridSeries->rowCount(), key)) {
    refuse();
  } else {
    try {
      if (TableSeries->FindKey({data::TVariant::FromString(key)})) TableSeries->Delete();
    } catch (const std::exception&) {
      TableSeries->Cancel();
      refuse();
    }
    LoadGrid();
  }
  UpdateCommands();
}

void TQuenzAjusteSeriesForm::B_DetalleClick() {
  PostPending();
  const int row = GridSeries->currentRow();
  if (row < 0) return;
  ui::TFormPtr<Tk7HondurasForm> form(ui::TForm::Create<Tk7HondurasForm>(this));
  form->LoadSerie(SeriesOfRow(row));
  form->ShowModal();
  if (form->Saved) LoadGrid();
}

bool TQuenzAjusteSeriesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == GridSeries && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    const int rows = GridSeries->rowCount();
    const int column = std::max(kFacturaColumn, GridSeries->currentColumn());
    switch (k->key()) {
      case Qt::Key_Home:
        if (rows > 0) GridSeries->setCurrentCell(0, column);
        return true;
      case Qt::Key_End:
        if (rows > 0) GridSeries->setCurrentCell(rows - 1, column);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        const int row = GridSeries->currentRow();
        if (GridSeries->currentColumn() < kDevolucionColumn) {
          GridSeries->setCurrentCell(row, std::max(kFacturaColumn, GridSeries->currentColumn() + 1));
        } else if (row + 1 < rows) {
          GridSeries->setCurrentCell(row + 1, kFacturaColumn);
        }
        return true;
      }
      default: break;
    }
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::config

#include "moc_QuenzAjusteSeriesForm.cpp"
