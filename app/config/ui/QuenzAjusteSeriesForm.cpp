/*
 * Shows the series table in a grid, lets the user edit two number columns, and adds or deletes
 * series. LoadGrid copies the records into cells; CellChanged writes an edited cell into its
 * record, and PostPending posts that record when the row changes, a command starts or the form
 * closes. FLoading mutes CellChanged while the code itself fills cells, and FPendingRow names the
 * row still to be posted. Keys reach the form's eventFilter while the grid has the focus and
 * TNumberCellDelegate while a cell editor is open.
 */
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
// Indexed by column minus kFacturaColumn, so column 3 gives NO_DEVOLUCION. The two number columns
// must stay adjacent and in this order.
const char* const kNumberFields[] = {"NO_FACTURA", "NO_DEVOLUCION"};




// The number cells' editor: Backspace, digits and the decimal separator;
// Enter moves to the next cell.
class TNumberCellDelegate : public QStyledItemDelegate {
 public:
  // The grid is the parent and deletes the delegate.
  TNumberCellDelegate(QTableWidget* grid, std::function<void()> next)
      : QStyledItemDelegate(grid), FNext(std::move(next)) {}

 protected:
  // Qt installs a delegate as event filter on the editors it opens. True swallows the key, false
  // hands it to the editor.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      const QString text = k->text();
      const char separator = GetFormatSettings().DecimalSeparator;
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // Commit comes before close, or the typed text would be lost. It runs CellChanged for the
        // old cell before FNext moves on, and NoHint keeps the view from moving by itself.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        FNext();
        return true;
      }
      // Only single printable characters are judged here; Backspace, Tab and the arrows go on to
      // the base filter.
      if (text.size() == 1 && text[0].isPrint()) {
        const QChar c = text[0];
        if (c.isDigit()) {
          if (!NumberCellTakesDigit(editor->text().toStdString(), shell::CommonSettings().DefaultAmountDecimals,
                                    separator)) {
            // A refused digit empties the editor and is dropped itself, so typing starts over.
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

// Prepares the grid and its signals first and opens the table after that; LoadGrid comes last
// because it needs both.
TQuenzAjusteSeriesForm::TQuenzAjusteSeriesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzAjusteSeriesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetTag(150);

  // A caption "&Facturas" gives "Series de Facturas ", trailing space included.
  const QString heading = QStringLiteral("Series de ") + QString::fromStdString(WithoutAccelerator(MenuItemCaption("Menu_Facturas", "&Facturas"))) + QLatin1Char(' ');
  ui->LabelTitulo->setText(heading);
  SetCaption(heading);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Six tenths of the free screen area: 1920 by 1080 gives 1152 by 648. Without a primary screen
    // the form keeps its size.
    const QRect r = screen->availableGeometry();
    // At least the resource's size, where every control fits.
    resize(std::max(width(), r.width() * 6 / 10), std::max(height(), r.height() * 6 / 10));
  }

  ui->GridSeries->setColumnCount(4);
  ui->GridSeries->setHorizontalHeaderLabels({QStringLiteral("Serie Descripción"), QStringLiteral("Creada por"),
                                         QStringLiteral("No.Factura "), QStringLiteral("No.Devolución ")});
  ui->GridSeries->verticalHeader()->setVisible(false);
  // Four columns of one width filling the header (the first never above
  // a fifth of it).
  ui->GridSeries->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui->GridSeries->setSelectionMode(QAbstractItemView::SingleSelection);
  ui->GridSeries->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ui->GridSeries->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                              QAbstractItemView::SelectedClicked);
  // Goes from the invoice number to the return number, then to the next row's invoice number. In
  // the last cell of the last row it stays put.
  auto next = [this] {
    const int row = ui->GridSeries->currentRow(), column = ui->GridSeries->currentColumn();
    if (column < kDevolucionColumn) {
      ui->GridSeries->setCurrentCell(row, column + 1);
    } else if (row + 1 < ui->GridSeries->rowCount()) {
      ui->GridSeries->setCurrentCell(row + 1, kFacturaColumn);
    }
  };
  for (int c : {kFacturaColumn, kDevolucionColumn})
    ui->GridSeries->setItemDelegateForColumn(c, new TNumberCellDelegate(ui->GridSeries, next));
  ui->GridSeries->installEventFilter(this);
  ui->GridSeries->setProperty("WantReturns", true);  // Enter moves between the number cells
  // Also raised by setItem and setText in this class, which is why CellChanged tests FLoading.
  connect(ui->GridSeries, &QTableWidget::cellChanged, this, [this](int row, int column) {
    shell::RunHandler([&] { CellChanged(row, column); });
  });
  connect(ui->GridSeries, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    // Moving between the cells of one row posts nothing; only leaving the row does.
    if (row != previous) shell::RunHandler([this] { PostPending(); });
  });
  connect(ui->EditSeries, &QLineEdit::textChanged, this, [this] { UpdateCommands(); });
  connect(ui->B_Incluir009, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_IncluirClick(); }); });
  connect(ui->B_Borrar010, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_BorrarClick(); }); });
  connect(ui->B_Detalle020, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_DetalleClick(); }); });
  connect(ui->B_Salir005, &QPushButton::clicked, this, [this] { Close(); });
  // "&Salir" stands where "&Detalle" was.
  ui->B_Detalle020->setVisible(false);
  ui->B_Salir005->setGeometry(ui->B_Detalle020->geometry());

  shell::TSistemaFiles* files = shell::SistemaFiles();
  // Paired with SistemaCloseFiles in the destructor.
  files->SistemaOpenFiles();
  TableSeries = std::make_unique<TTarvelTable>(nullptr);
  TableSeries->SetName("TableSeries");
  const shell::TFolderSettings& f = shell::FolderSettings();
  files->OpenTable(TableSeries.get(), "SSistema" + f.ExtensionTabla, f.DirectorioBase + f.DirectorioDatos,
                   files->k7DataBaseI, false);
  // Set before Open so that the table opens in the configured mode.
  TableSeries->SetExclusive(shell::DataSettings().AperturaExclusiva);
  TableSeries->Open();
  TableSeries->SetIndexName("");
  LoadGrid();
}

TQuenzAjusteSeriesForm::~TQuenzAjusteSeriesForm() {
  // Reverse of the constructor: this form's own table closes before the shared files are released.
  if (TableSeries) TableSeries->Close();
  if (shell::SistemaFiles()) shell::SistemaFiles()->SistemaCloseFiles();
}

int TQuenzAjusteSeriesForm::TipoSerie() const { return ui->TipoSerie->ItemIndex(); }

void TQuenzAjusteSeriesForm::SetTipoSerie(int Kind) { ui->TipoSerie->SetItemIndex(Kind); }

void TQuenzAjusteSeriesForm::FormShow() {
  TEForm::FormShow();
  if (TableSeries->IsEmpty()) ShowStandardMessage(9);
}

void TQuenzAjusteSeriesForm::FormClose(ui::TCloseAction& Action) {
  // No row change follows the last edit, so it is posted here, before the table closes.
  PostPending();
  TEForm::FormClose(Action);
}

// Reads the key LoadGrid kept in the cell's user data, not the displayed text. A row without an
// item, such as -1, gives an empty string.
std::string TQuenzAjusteSeriesForm::SeriesOfRow(int Row) const {
  QTableWidgetItem* item = ui->GridSeries->item(Row, 0);
  return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
}

// Rebuilds all rows from the table. It forgets a pending row without posting it, so the commands
// call PostPending first.
void TQuenzAjusteSeriesForm::LoadGrid() {
  FLoading = true;
  // Reset before the rows go, because emptying the grid can change the current cell and thereby
  // call PostPending.
  FPendingRow = -1;
  ui->GridSeries->setRowCount(0);
  TableSeries->Refresh();
  TableSeries->First();
  int row = 0;
  while (!TableSeries->Eof()) {
    ui->GridSeries->insertRow(row);
    const std::string key = TableSeries->FieldByName("DUMMYKEY")->AsString();
    auto* name = new QTableWidgetItem(QString::fromStdString(key));
    name->setData(Qt::UserRole, QString::fromStdString(key));
    // Name and creator are read-only; only the number cells keep the editable flag.
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    ui->GridSeries->setItem(row, 0, name);
    auto* by = new QTableWidgetItem(QString::fromStdString(TableSeries->FieldByName("SERIECREADAPOR")->AsString()));
    by->setFlags(by->flags() & ~Qt::ItemIsEditable);
    ui->GridSeries->setItem(row, 1, by);
    for (int c = 0; c < 2; ++c) {
      auto* n = new QTableWidgetItem(QString::number(TableSeries->FieldByName(kNumberFields[c])->AsInteger()));
      n->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      ui->GridSeries->setItem(row, kFacturaColumn + c, n);
    }
    ++row;
    TableSeries->Next();
  }
  FLoading = false;
  // Selects a number cell, so typing can start at once.
  if (row > 0) ui->GridSeries->setCurrentCell(0, kFacturaColumn);
  UpdateCommands();
}

// Works everything out from the row count and the edit's text, so it can be called after any
// change to either.
void TQuenzAjusteSeriesForm::UpdateCommands() {
  ui->LabelRegistros->setText(QStringLiteral("Registros : ") + QString::number(ui->GridSeries->rowCount()));
  ui->B_Borrar010->setEnabled(ui->GridSeries->rowCount() > 0);
  ui->B_Incluir009->setEnabled(!ui->EditSeries->text().isEmpty());
  ui->CheckContingencia->setEnabled(ui->B_Incluir009->isEnabled());
}

void TQuenzAjusteSeriesForm::CellChanged(int Row, int Column) {
  if (FLoading || (Column != kFacturaColumn && Column != kDevolucionColumn)) return;
  QTableWidgetItem* item = ui->GridSeries->item(Row, Column);
  if (item->text().trimmed().isEmpty()) {
    // Setting the text raises cellChanged again; the flag stops that nested call. An emptied cell
    // then goes on as "0".
    FLoading = true;
    item->setText(QStringLiteral("0"));
    FLoading = false;
  }
  // Another row's edit is posted before FindKey moves the table away from its record.
  if (FPendingRow != Row) PostPending();
  // Without a record for the key nothing is written and no row becomes pending.
  if (!TableSeries->FindKey({data::TVariant::FromString(SeriesOfRow(Row))})) return;
  if (TableSeries->State() != data::TDataSetState::dsEdit) TableSeries->Edit();
  QString text = item->text().trimmed();
  text.replace(QLatin1Char(GetFormatSettings().DecimalSeparator), QLatin1Char('.'));
  TableSeries->FieldByName(kNumberFields[Column - kFacturaColumn])->SetAsInteger(
      static_cast<std::int32_t>(text.toDouble()));
  // The record stays in edit; PostPending finishes it later.
  FPendingRow = Row;
}

// Does nothing without a pending row, so commands can call it unconditionally.
void TQuenzAjusteSeriesForm::PostPending() {
  if (FPendingRow < 0) return;
  // Cleared before Post, so a Post that throws is not tried again for this row.
  FPendingRow = -1;
  if (TableSeries->State() == data::TDataSetState::dsEdit) TableSeries->Post();
}

void TQuenzAjusteSeriesForm::B_IncluirClick() {
  PostPending();
  const std::string name = ui->EditSeries->text().toStdString();
  // An empty name is not looked up; CanAddSeries makes the decision from both values.
  const bool exists = !name.empty() && TableSeries->FindKey({data::TVariant::FromString(name)});
  if (!CanAddSeries(name, exists)) return;
  TableSeries->Append();
  TableSeries->FieldByName("DUMMYKEY")->SetAsString(name);
  TableSeries->FieldByName("SERIECREADAPOR")->SetAsString(shell::SessionSettings().NombreUsuario);
  // The counters of a new series start at 1.
  TableSeries->FieldByName("NO_FACTURA")->SetAsInteger(1);
  TableSeries->FieldByName("NO_DEVOLUCION")->SetAsInteger(1);
  TableSeries->FieldByName("NO_CONTROL")->SetAsInteger(1);
  TableSeries->Post();
  LoadGrid();
  ui->GridSeries->setFocus();
  // Raises textChanged, which disables the add button until a new name is typed.
  ui->EditSeries->clear();
  UpdateCommands();
}

void TQuenzAjusteSeriesForm::B_BorrarClick() {
  PostPending();
  const int row = ui->GridSeries->currentRow();
  const std::string key = row >= 0 ? SeriesOfRow(row) : std::string();
  auto refuse = [] {
    ui::MessageDlg(std::string(kSeriesNotDeleted), ui::TMsgDlgType::mtWarning, ui::mbOK);
  };
  // The row test comes first; CanDeleteSeries then judges the row count and the key.
  if (row < 0 || !CanDeleteSeries(ui->GridSeries->rowCount(), key)) {
    refuse();
  } else {
    try {
      // If the record is already gone, nothing is deleted and the reload below just drops its row.
      if (TableSeries->FindKey({data::TVariant::FromString(key)})) TableSeries->Delete();
    } catch (const std::exception&) {
      // Takes the table out of a failed delete before the message appears and the grid is
      // reloaded.
      TableSeries->Cancel();
      refuse();
    }
    LoadGrid();
  }
  UpdateCommands();
}

void TQuenzAjusteSeriesForm::B_DetalleClick() {
  // Writes the row's pending edit before another form works on the same series.
  PostPending();
  const int row = ui->GridSeries->currentRow();
  if (row < 0) return;
  ui::TFormPtr<Tk7HondurasForm> form(ui::TForm::Create<Tk7HondurasForm>(this));
  form->LoadSerie(SeriesOfRow(row));
  form->ShowModal();
  // The grid is read again only when the other form reports a save.
  if (form->Saved) LoadGrid();
}

bool TQuenzAjusteSeriesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ui->GridSeries && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    const int rows = ui->GridSeries->rowCount();
    // Keeps Home and End within the number columns: from column 0 or 1 they land in column 2, from
    // column 3 they stay in it.
    const int column = std::max(kFacturaColumn, ui->GridSeries->currentColumn());
    switch (k->key()) {
      case Qt::Key_Home:
        // An empty grid has no cell to go to, but the key is swallowed all the same.
        if (rows > 0) ui->GridSeries->setCurrentCell(0, column);
        return true;
      case Qt::Key_End:
        if (rows > 0) ui->GridSeries->setCurrentCell(rows - 1, column);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        const int row = ui->GridSeries->currentRow();
        if (ui->GridSeries->currentColumn() < kDevolucionColumn) {
          // From column 0 the next would be 1, which max raises to 2; from column 2 it is 3.
          ui->GridSeries->setCurrentCell(row, std::max(kFacturaColumn, ui->GridSeries->currentColumn() + 1));
        } else if (row + 1 < rows) {
          ui->GridSeries->setCurrentCell(row + 1, kFacturaColumn);
        }
        // Swallowed even in the last cell, so Enter does not travel on to the dialog.
        return true;
      }
      default: break;
    }
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::config

#include "moc_QuenzAjusteSeriesForm.cpp"
