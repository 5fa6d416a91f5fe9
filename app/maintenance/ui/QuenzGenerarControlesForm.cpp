/*
 * Reads documents chosen by date, type, series and number range, proposes a control number for
 * each, lets the user change the numbers and writes them to the operations table. FRows is the
 * shared state: the list widget holds only empty items, and a delegate paints row i from FRows[i],
 * so the two must keep the same length and order. LeerOperaciones runs the query and
 * AsignarControles turns its result into rows. EditarControl and CerrarEdicion then move one
 * number at a time between FRows and an editor floating over the list. GrabarControles saves the
 * rows and empties the list, so another save needs a new read.
 */
#include "app/maintenance/ui/QuenzGenerarControlesForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/DBError.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzGenerarControlesForm.h"

namespace tarvel::maintenance {

namespace {

// Shared by the header's sections and the delegate's cells, which keeps titles and columns
// aligned.
const int kControlColumnWidths[] = {90, 75, 180, 50, 100};
// Left edge of the fifth column, the control number: 90 + 75 + 180 + 50 = 395. It must follow any
// change to the widths above.
constexpr int kControlEditorLeft = 395;

// Draws a row's five cells, 2 pixels after each header section's start.
class TControlRowDelegate : public QStyledItemDelegate {
 public:
  // Keeps a reference to the form's vector, not a copy, so new contents show at the next repaint
  // without telling the delegate.
  TControlRowDelegate(QListWidget* List, const std::vector<TNodoControles>& Rows)
      : QStyledItemDelegate(List), FRows(Rows) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {465, 17}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // An empty list still has one blank item with no entry in FRows. Such a row gets the column
    // lines but no text and no highlight.
    const bool hasNode = row >= 0 && row < static_cast<int>(FRows.size());
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected && hasNode ? option.palette.highlight() : option.palette.base());
    p->setPen(selected && hasNode ? option.palette.highlightedText().color() : option.palette.text().color());
    int x = option.rect.left();
    QStringList cells;
    if (hasNode) {
      const TNodoControles& n = FRows[row];
      cells << QString::fromStdString(n.Documento) << QString::fromStdString(DateTextOf(n.FTI_FECHAEMISION))
            << QString::fromStdString(n.FTI_PERSONACONTACTO) << QString::number(PagesShown(n.FTI_TOTALPAGINAS))
            << QString::fromStdString(n.NuevoControl);
    }
    // x is the running left edge of the column. The second column starts at 90 and is 75 wide: its
    // text starts at 92 in a box 71 wide, and its line is drawn at 164.
    for (int c = 0; c < 5; ++c) {
      if (c < cells.size())
        p->drawText(QRect(x + 2, option.rect.top(), kControlColumnWidths[c] - 4, option.rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, cells[c]);
      x += kControlColumnWidths[c];
      p->drawLine(x - 1, option.rect.top(), x - 1, option.rect.bottom());
    }
  }

 private:
  static std::string DateTextOf(double Date) {
    int y = 0, m = 0, d = 0;
    // A date of zero or less counts as no date and leaves the cell empty. Otherwise day, month and
    // year are padded, as in 05/03/2024.
    if (Date <= 0) return {};
    DecodeDate(Date, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
    return text;
  }
  const std::vector<TNodoControles>& FRows;
};

// Catches key presses and left-button presses while a query runs.
class TControlQueryInterrupt : public QObject {
 public:
  // Set by the filter and polled by the query's progress handler, which does the asking; the
  // filter itself only records the press.
  bool Pending = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress ||
        (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)) {
      // Consuming the press keeps it from starting another handler of the program in the middle of
      // the query.
      Pending = true;
      return true;
    }
    return false;
  }
};

// Reads a number typed with dots for thousands and a comma for decimals, and cuts the fraction:
// "1.234,56" becomes 1234.56 and then 1234. Empty, unreadable, zero and negative entries all give
// 0.
std::int64_t ControlWhole(const QLineEdit* Edit) {
  bool ok = false;
  const double v = Edit->text().trimmed().remove('.').replace(',', '.').toDouble(&ok);
  return ok && v > 0 ? static_cast<std::int64_t>(v) : 0;
}

}  // namespace

TQuenzGenerarControlesForm::TQuenzGenerarControlesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzGenerarControlesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The header above the list.
  TitulosHeader = new QHeaderView(Qt::Horizontal, ui->HeaderFrame);
  // QHeaderView takes its sections from a model, so an empty one with five columns supplies them.
  // The sections can be resized only once the model is set.
  auto* model = new QStandardItemModel(0, 5, TitulosHeader);
  model->setHorizontalHeaderLabels({"Documento", "Fecha", "Persona Contacto", "Páginas", "Control"});
  TitulosHeader->setModel(model);
  for (int c = 0; c < 5; ++c) TitulosHeader->resizeSection(c, kControlColumnWidths[c]);
  TitulosHeader->setGeometry(0, 0, ui->HeaderFrame->width(), ui->HeaderFrame->height());
  TitulosHeader->setObjectName("TitulosHeader");
  ui->ListaOperaciones->setItemDelegate(new TControlRowDelegate(ui->ListaOperaciones, FRows));
  // Lets the view measure one item instead of each; it holds because sizeHint gives the same size
  // for all rows.
  ui->ListaOperaciones->setUniformItemSizes(true);
  // The list's and the editor's events reach eventFilter without a filter
  // of their own: the window sees every event of the application (TForm).
  // A second filter would run the focus and key handling twice.
  ui->ItemControl->setMaxLength(10);
  // As a child of the viewport the editor uses the same coordinates as visualItemRect, which
  // EditarControl relies on to place it.
  ui->PanelEdit->setParent(ui->ListaOperaciones->viewport());
  ui->PanelEdit->hide();
  ui->PanelCount->hide();
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  Menu_Numerar = PopupMenu->addAction(QString::fromUtf8("Númerar a partir de este documento"));
  Menu_Numerar->setObjectName("Menu_Numerar");
  connect(Menu_Numerar, &QAction::triggered, this, [this] { shell::RunHandler([this] { Menu_NumerarClick(); }); });
  // The three buttons share one handler and differ only by tag: 0 reads, 1 saves, 2 closes.
  for (QPushButton* b : {ui->B_Inicio015, ui->B_Guardar012, ui->B_Salir016})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { B_Inicio015Click(ui::TagOf(b)); }); });
  connect(ui->ListaOperaciones, &QListWidget::itemClicked, this,
          [this] { shell::RunHandler([this] { EditarControl(); }); });
  connect(ui->ListaOperaciones, &QListWidget::itemDoubleClicked, this,
          [this] { shell::RunHandler([this] { EditarControl(); }); });
  // FormCreate's values.
  ui->EditControl->setText("1");
  ui->EditDocInicio->setText("0");
  ui->EditDocFinal->setText("0");
  ui->B_Guardar012->setEnabled(false);
  VaciarLista();
}

TQuenzGenerarControlesForm::~TQuenzGenerarControlesForm() = default;

void TQuenzGenerarControlesForm::SetDateRange(const std::string& Desde, const std::string& Hasta) {
  ui->FechaDesde->setText(QString::fromStdString(Desde));
  ui->FechaHasta->setText(QString::fromStdString(Hasta));
}

void TQuenzGenerarControlesForm::FormShow() {
  TEForm::FormShow();
  // The series combo: hidden unless the parameters hold more than one row.
  ui->LabelSerie->hide();
  ui->EditSerie->hide();
  // Runs on each show, so the combo is emptied first; otherwise the series would pile up.
  ui->EditSerie->clear();
  ui->EditSerie->addItem(kSinSerie);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (files == nullptr) return;
  TTarvelTable series(nullptr);
  const shell::TFolderSettings& folders = shell::FolderSettings();
  try {
    files->OpenTable(&series, "SSistema" + folders.ExtensionTabla, folders.DirectorioBase + folders.DirectorioDatos,
                     files->k7DataBaseI, true);
    if (series.Active() && series.RecordCount() > 1) {
      series.First();
      // Steps past the first record before adding any: with three records the combo offers
      // kSinSerie and the keys of the second and third.
      for (series.Next(); !series.Eof(); series.Next())
        ui->EditSerie->addItem(QString::fromStdString(series.FieldByName("DUMMYKEY")->AsString()));
      ui->LabelSerie->show();
      ui->EditSerie->show();
    }
  } catch (...) {
    // Closes the table before the exception goes on to the caller.
    series.Close();
    throw;
  }
  series.Close();
}

void TQuenzGenerarControlesForm::FormClose(ui::TCloseAction& Action) {
  // A successful read leaves its query open, so it may still be active here. FQuery is null until
  // the first read.
  if (FQuery && FQuery->Active()) {
    FQuery->Close();
    FQuery->UnPrepare();
  }
  TEForm::FormClose(Action);
}

void TQuenzGenerarControlesForm::B_Inicio015Click(int Tag) {
  if (Tag == 0) LeerOperaciones();
  if (Tag == 1) GrabarControles();
  if (Tag == 2) Close();
}

// Leaves FRows empty but the list with one disabled blank item. Code that needs to know whether
// there are documents must therefore ask FRows, not the list's count.
void TQuenzGenerarControlesForm::VaciarLista() {
  CerrarEdicion();
  FRows.clear();
  ui->ListaOperaciones->clear();
  ui->ListaOperaciones->addItem(QString());  // one blank row
  ui->ListaOperaciones->setEnabled(false);
}

void TQuenzGenerarControlesForm::LeerOperaciones() {
  TDateTime desde = 0, hasta = 0;
  // Bounds for a date field that yields no date: a missing start reads from 1900, a missing end up
  // to the year 3000.
  TryEncodeDate(1900, 1, 1, desde);
  TryEncodeDate(3000, 1, 1, hasta);
  if (auto d = ui->FechaDesde->Date()) desde = *d;
  if (auto d = ui->FechaHasta->Date()) hasta = *d;
  // Both buttons stay off while the query runs, because the progress handler processes events in
  // between.
  ui->B_Inicio015->setEnabled(false);
  ui->B_Guardar012->setEnabled(false);
  ui->LabelCount->setText("Leyendo Operaciones....");
  FQuery = std::make_unique<TTarvelQuery>(nullptr);
  BindControlQuery(*FQuery, shell::SistemaFiles());
  TControlQuery what;
  what.Ventas = ui->CheckBox1->isChecked();
  what.Devoluciones = ui->CheckBox2->isChecked();
  what.NotasEntrega = ui->CheckBox3->isChecked();
  // isHidden() reports only whether the combo itself was hidden, as FormShow does when there are
  // no series to choose from.
  what.SeriesShown = !ui->EditSerie->isHidden();
  what.Serie = ui->EditSerie->currentText().toStdString();
  what.DocInicio = ControlWhole(ui->EditDocInicio);
  what.DocFinal = ControlWhole(ui->EditDocFinal);
  PrepareControlQuery(*FQuery, what, desde, hasta);
  TControlQueryInterrupt interrupt;
  // Reset for each read: AsignarControles consults it to tell a cancelled query from one that
  // found nothing.
  FCancelled = false;
  FQuery->OnQueryProgress = [this, &interrupt](TTarvelQuery*, std::uint16_t percent, bool& abort) {
    ui->PanelCount->show();
    ui->Meter->setValue(percent);
    // The query runs on this thread, so without this call neither the meter's repaint nor the
    // user's presses would be handled until it ended.
    QApplication::processEvents();
    if (SimulateKeyDuringQuery) interrupt.Pending = true;
    if (interrupt.Pending) {
      interrupt.Pending = false;
      if (ui::MessageDlg(std::string("Cancelar operación. Confirme su selección ?"), ui::TMsgDlgType::mtConfirmation,
                         ui::mbYes | ui::mbNo) == ui::mrYes) {
        abort = true;
        FCancelled = true;
      }
    }
  };
  qApp->installEventFilter(&interrupt);
  bool open = false;
  try {
    FQuery->Prepare();
    FQuery->Open();
    open = FQuery->Active();
  } catch (const data::EAbort&) {
    // An abort counts as a cancel and goes on to the normal clean-up below. Other exceptions reset
    // the list and the read button and are passed on.
    FCancelled = true;
  } catch (...) {
    qApp->removeEventFilter(&interrupt);
    AsignarControles(false);
    ui->B_Inicio015->setEnabled(true);
    throw;
  }
  // The filter has to be gone before AsignarControles, whose message needs keys and clicks to get
  // through.
  qApp->removeEventFilter(&interrupt);
  // The query can be active although the user cancelled; it is closed so that no partial result is
  // listed.
  if (FCancelled && FQuery->Active()) FQuery->Close();
  AsignarControles(open && !FCancelled);
  ui->B_Inicio015->setEnabled(true);
  ui->B_Guardar012->setEnabled(!FRows.empty());
  // The list is enabled only when it has real rows, so the blank row is not selected.
  if (ui->ListaOperaciones->isEnabled()) ui->ListaOperaciones->setCurrentRow(0);
}

void TQuenzGenerarControlesForm::AsignarControles(bool QueryOpen) {
  // The order of the test matters: with QueryOpen false the query is not touched.
  if (!QueryOpen || FQuery->IsEmpty()) {
    // A query the user cancelled shows its empty list without the message.
    if (!FCancelled) ShowStandardMessage(9);
    VaciarLista();
  } else {
    ui->LabelCount->setText("Espere, asignando controles ...");
    // Closes the editor while FRows still holds the old rows; closed later, its text would be
    // written into one of the new ones.
    VaciarLista();
    // Removes the blank item VaciarLista has just added. Left in place, it would shift the items
    // one row against FRows.
    ui->ListaOperaciones->clear();
    // Numbering starts from EditControl, or from 0 if that field holds no usable number, and at
    // most kMaxControlRows rows are taken.
    FRows = ReadControlRows(*FQuery, ControlWhole(ui->EditControl), kMaxControlRows,
                            [this](int Percent) { ui->Meter->setValue(Percent); });
    ui->ListaOperaciones->setUpdatesEnabled(false);
    for (std::size_t i = 0; i < FRows.size(); ++i) ui->ListaOperaciones->addItem(QString());
    ui->ListaOperaciones->setUpdatesEnabled(true);
    ui->ListaOperaciones->setEnabled(!FRows.empty());
  }
  ui->PanelCount->hide();
  ui->ListaOperaciones->viewport()->update();
}

void TQuenzGenerarControlesForm::EditarControl() {
  const int row = ui->ListaOperaciones->currentRow();
  // Covers both no current row (-1) and the blank item of an empty list.
  if (row < 0 || row >= static_cast<int>(FRows.size())) return;
  FEditRow = row;
  const QRect r = ui->ListaOperaciones->visualItemRect(ui->ListaOperaciones->item(row));
  // The editor is 4 pixels higher than its row, so over a 17-pixel row it is 21 high and overlaps
  // the next one.
  ui->PanelEdit->setGeometry(kControlEditorLeft, r.top(), 100, r.height() + 4);
  ui->ItemControl->setGeometry(0, 0, 100, r.height() + 4);
  ui->ItemControl->setText(QString::fromStdString(FRows[row].NuevoControl));
  ui->PanelEdit->show();
  ui->ItemControl->selectAll();
  ui->ItemControl->setFocus();
}

void TQuenzGenerarControlesForm::CerrarEdicion() {
  // Only a visible editor is written back, to FEditRow and not to the list's current row. A second
  // call in a row therefore stores nothing, and callers may call it without checking. The text is
  // stored as typed.
  if (ui->PanelEdit->isVisible() && FEditRow >= 0 && FEditRow < static_cast<int>(FRows.size()))
    FRows[FEditRow].NuevoControl = ui->ItemControl->text().toStdString();
  ui->PanelEdit->hide();
  ui->ItemControl->clear();
  ui->ListaOperaciones->viewport()->update();
}

// Moves the current row, kept within the list, and opens the editor there. With 20 rows, Page Down
// from row 15 aims at 23 and stops at 19; Page Up from row 5 stops at 0. False means the key was
// not used or there are no rows.
bool TQuenzGenerarControlesForm::NavigationKey(int Key) {
  const int count = static_cast<int>(FRows.size());
  if (count == 0) return false;
  int row = std::max(0, ui->ListaOperaciones->currentRow());
  switch (Key) {
    case Qt::Key_PageUp: row = std::max(0, row - 8); break;
    case Qt::Key_PageDown: row = std::min(count - 1, row + 8); break;
    case Qt::Key_End: row = count - 1; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_Up: row = row > 0 ? row - 1 : row; break;
    case Qt::Key_Down: row = row < count - 1 ? row + 1 : row; break;
    default: return false;
  }
  ui->ListaOperaciones->setCurrentRow(row);
  EditarControl();
  return true;
}

bool TQuenzGenerarControlesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn && Watched == ui->ListaOperaciones) {
    SetEnterAsTab(true);
    SetEnterInherited(true);
  } else if (Event->type() == QEvent::FocusOut && Watched == ui->ListaOperaciones) {
    SetEnterAsTab(false);
    SetEnterInherited(false);
  } else if (Event->type() == QEvent::ContextMenu && Watched == ui->ListaOperaciones) {
    if (PopupNumerarEnabled()) PopupMenu->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
    return true;
  } else if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (Watched == ui->ListaOperaciones) {
      if (enter) {
        // Enter toggles: it opens the editor on the current row or, if it is open, stores its text
        // and closes it.
        if (ui->PanelEdit->isVisible())
          CerrarEdicion();
        else
          EditarControl();
        return true;
      }
      if (key == Qt::Key_Escape) {
        CerrarEdicion();
        return true;
      }
      // Returns directly, so keys pressed in the list that are not used here go on to the list
      // without passing through TEForm's filter.
      return NavigationKey(key);
    }
    if (Watched == ui->ItemControl) {
      if (enter) {
        CerrarEdicion();
        ui->ListaOperaciones->setFocus();
        return true;
      }
      if (key == Qt::Key_Escape) {
        CerrarEdicion();
        ui->ListaOperaciones->setFocus();
        return true;
      }
      if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
          key == Qt::Key_Up || key == Qt::Key_Down) {
        // The text must be stored before moving, because NavigationKey reuses the same editor and
        // changes FEditRow. Up, Down, Home, End and the page keys thus change rows; Left and Right
        // stay with the editor.
        CerrarEdicion();
        return NavigationKey(key);
      }
    }
  }
  return TEForm::eventFilter(Watched, Event);
}

// Does more than answer: when rows exist it also closes the editor, so that a number still being
// typed is in FRows before Menu_NumerarClick renumbers from it.
bool TQuenzGenerarControlesForm::PopupNumerarEnabled() {
  const bool enabled = ui->ListaOperaciones->isEnabled() && !FRows.empty();
  Menu_Numerar->setEnabled(enabled);
  if (enabled) {
    CerrarEdicion();
    ui->ListaOperaciones->setFocus();
  }
  return enabled;
}

void TQuenzGenerarControlesForm::Menu_NumerarClick() {
  const int row = ui->ListaOperaciones->currentRow();
  ui->Meter->setValue(0);
  ui->PanelCount->show();
  // Without a current row RenumberFrom is not called, and the same warning appears as when it
  // returns false.
  const bool done = row >= 0 && RenumberFrom(FRows, static_cast<std::size_t>(row));
  ui->PanelCount->hide();
  // The list does not notice changes in FRows, so the repaint has to be requested.
  ui->ListaOperaciones->viewport()->update();
  if (!done)
    ui::MessageDlg(std::string("No es posible iniciar el proceso."), ui::TMsgDlgType::mtWarning, ui::mbOK);
}

void TQuenzGenerarControlesForm::GrabarControles() {
  // Stores a number still being typed, which would otherwise be missing from the save. Any answer
  // but Yes then leaves the rows in place for further editing.
  CerrarEdicion();
  if (ui::MessageDlg(std::string("Actualizar controles de los documentos. Confirme su selección ?"),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  shell::TDataModuleTrans trans(nullptr);
  trans.TransOpenFiles(nullptr, 0);
  ui->B_Guardar012->setEnabled(false);
  ui->Meter->setValue(0);
  ui->PanelCount->show();
  // Cleans up on the way out, after success and after an exception alike, so a failed save empties
  // the list too. It is declared after trans and so destroyed before it, while the files can still
  // be closed.
  struct TAfterSave {
    TQuenzGenerarControlesForm& F;
    shell::TDataModuleTrans& T;
    ~TAfterSave() {
      F.ui->PanelCount->hide();
      F.VaciarLista();
      try {
        // Exceptions are swallowed here because one leaving a destructor would end the program.
        T.TransCloseFiles();
      } catch (...) {
      }
    }
  } after{*this, trans};
  trans.FTI_OPERACIONINV->SetIndexName("");
  // The namespace is needed: inside the class the bare name finds the member function, which takes
  // no arguments. An exception here skips the success message below.
  maintenance::GrabarControles(*trans.FTI_OPERACIONINV, FRows);
  ui::MessageDlg(std::string("Proceso concluido con éxito."), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzGenerarControlesForm.cpp"
