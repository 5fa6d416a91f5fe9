/*
 * Runs a modal list that pairs each element of an accumulation with an account code. OpenForLine
 * stores the request, showing the window loads the elements if needed, and edits go into
 * FElements, from which the tree is rebuilt. A tree row and its element share one index, which is
 * how an edit finds its target. FLoaded keeps the elements and their accounts from one opening to
 * the next until Reset drops them, and FResult carries the outcome back to the caller.
 */
#include "app/maintenance/ui/QuenzConsolidaDetallesForm.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "app/maintenance/core/AccountingAccess.h"
#include "app/maintenance/ui/AccountingPicker.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzConsolidaDetallesForm.h"

namespace tarvel::maintenance {

namespace {
QString QDetailText(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TQuenzConsolidaDetallesForm::TQuenzConsolidaDetallesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzConsolidaDetallesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->ListaElementos->header()->resizeSection(0, 330);
  // The editor is a child of the viewport, so the item rectangles used to place it are already in
  // its own coordinates. It must exist before Reset runs below, because CloseEditor dereferences
  // it.
  Editor = new QLineEdit(ui->ListaElementos->viewport());
  Editor->setObjectName(QStringLiteral("EditorCuenta"));
  Editor->hide();
  Editor->installEventFilter(this);
  ui->ListaElementos->installEventFilter(this);
  connect(ui->ListaElementos, &QTreeWidget::itemDoubleClicked, this, [this] { OpenEditor(); });
  connect(ui->B_Borrar, &QPushButton::clicked, this, [this] { BorrarClick(); });
  connect(ui->B_Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });
  Reset();
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TQuenzConsolidaDetallesForm::~TQuenzConsolidaDetallesForm() = default;

void TQuenzConsolidaDetallesForm::Reset() {
  CloseEditor();
  FElements.clear();
  FLoaded = false;
  ui->ListaElementos->clear();
  // The disabled blank row has no entry in FElements, so the range checks in the handlers turn it
  // away.
  auto* blank = new QTreeWidgetItem(ui->ListaElementos);
  blank->setDisabled(true);
  ui->ListaElementos->setEnabled(false);
}

// An empty list gives false, since no element is there to lack an account.
bool TQuenzConsolidaDetallesForm::ElementsLackAccount() const {
  for (const TNodoDetalle& e : FElements)
    if (e.Cuenta.empty()) return true;
  return false;
}

bool TQuenzConsolidaDetallesForm::OpenForLine(int Kind, int Accumulation, const std::string& AccumulationText,
                                               bool Changing, std::int32_t Id,
                                               const std::vector<TNodoParticular>& Details,
                                               const std::string& GeneralAccount) {
  SetCaption(QDetailText("Detallando cuentas de " + AccumulationText));
  FGeneralAccount = GeneralAccount;
  // Once elements are loaded, the stored kind, accumulation, line and details stay as they were.
  // Only the caption and the general account are refreshed, so a caller that wants another
  // accumulation or line must call Reset first.
  if (!FLoaded) {
    FKind = Kind;
    FAccumulation = Accumulation;
    FChanging = Changing;
    FId = Id;
    FDetails = Details;
  }
  // Cleared before showing, so closing the window without Aceptar returns false even if an earlier
  // opening was accepted.
  FResult = false;
  ShowModal();
  return FResult;
}

void TQuenzConsolidaDetallesForm::FormShow() {
  TEForm::FormShow();
  if (!FLoaded) LoadElements();
  if (FElements.empty()) {
    ShowStandardMessage(9);
    // Cancelling waits for the event loop, so the show handler finishes before the modal result is
    // set.
    QTimer::singleShot(0, this, [this] { SetModalResult(ui::mrCancel); });
    return;
  }
  ui->ListaElementos->setFocus();
}

void TQuenzConsolidaDetallesForm::LoadElements() {
  FElements.clear();
  // A source that is neither built-in nor a table adds no elements, and FormShow then shows its
  // message and cancels.
  const TElementSource source = ElementSource(FKind, FAccumulation);
  if (source.Kind == TElementSource::BuiltIn) {
    FElements = BuiltInElements(source.BuiltInList);
  } else if (source.Kind == TElementSource::Table) {
    const shell::TFolderSettings& f = shell::FolderSettings();
    const std::string folder = source.AccountingFolder ? AccountingDataFolder() : f.DirectorioBase + f.DirectorioDatos;
    // The suffix comes before the extension: a table name ABC with suffix 01 in the accounting
    // folder gives ABC01.DAT, and an unsuffixed one gives ABC.DAT.
    const std::string file = source.TableName + (source.Suffixed ? f.SufijoTabla : std::string()) +
                             (source.AccountingFolder ? std::string(".DAT") : f.ExtensionTabla);
    TTarvelTable table(nullptr);
    shell::TSistemaFiles* files = shell::SistemaFiles();
    try {
      files->OpenTable(&table, file, folder, files->k7DataBaseI, true);
      const int count = table.RecordCount();
      // The bar appears only for more than 10 records. Records dropped by the filter still count
      // as visited, so it reaches the end anyway.
      ui->Progreso->setVisible(count > 10);
      ui->Progreso->setRange(0, count);
      int visited = 0;
      for (table.First(); !table.Eof(); table.Next()) {
        ui->Progreso->setValue(++visited);
        if (!source.FilterField.empty() && !table.FieldByName(source.FilterField)->AsBoolean()) continue;
        TNodoDetalle e;
        e.Codigo = table.FieldByName(source.KeyField)->AsString();
        e.Descripcion = table.FieldByName(source.DescriptionField)->AsString();
        if (!source.DisplayField.empty()) e.CodigoMostrado = table.FieldByName(source.DisplayField)->AsString();
        FElements.push_back(e);
      }
    } catch (const std::exception&) {
      table.Close();
      ui->Progreso->setVisible(false);
      throw;
    }
    table.Close();
    ui->Progreso->setVisible(false);
  }
  // A line that is not being changed gets an empty detail list, so FDetails is not used for it.
  ApplyLineAccounts(FElements, FChanging ? FDetails : std::vector<TNodoParticular>{}, FId);
  FLoaded = true;
  ui->LabelRegistros->setText(QDetailText("Registros : " + std::to_string(FElements.size())));
  ShowElements();
}

void TQuenzConsolidaDetallesForm::ShowElements() {
  // The row is read before clear(), which drops the current item. The clamp below keeps the
  // selection in range: with 5 elements, row 3 stays 3, and -1 for no selection becomes 0.
  const int row = ui->ListaElementos->indexOfTopLevelItem(ui->ListaElementos->currentItem());
  ui->ListaElementos->clear();
  for (const TNodoDetalle& e : FElements) {
    auto* item = new QTreeWidgetItem(ui->ListaElementos);
    item->setText(0, QDetailText(e.CodigoMostrado + " " + e.Descripcion));
    item->setText(1, QDetailText(shell::FormatAccountCode(e.Cuenta, true)));
  }
  ui->ListaElementos->setEnabled(!FElements.empty());
  if (!FElements.empty())
    ui->ListaElementos->setCurrentItem(
        ui->ListaElementos->topLevelItem(std::max(0, std::min(row, int(FElements.size()) - 1))));
}

bool TQuenzConsolidaDetallesForm::EditorOpen() const { return Editor->isVisible(); }

void TQuenzConsolidaDetallesForm::OpenEditor() {
  QTreeWidgetItem* item = ui->ListaElementos->currentItem();
  const int row = ui->ListaElementos->indexOfTopLevelItem(item);
  // The row is checked against FElements and not against the tree, which can hold the blank row
  // while FElements is empty.
  if (item == nullptr || row < 0 || row >= static_cast<int>(FElements.size())) return;
  const QRect cell = ui->ListaElementos->visualItemRect(item);
  const int width = 160;
  // The editor sits against the right edge: in a viewport 500 wide it starts at x = 340. It is 4
  // pixels taller than the row.
  Editor->setGeometry(ui->ListaElementos->viewport()->width() - width, cell.y(), width, cell.height() + 4);
  // The editor takes the stored code, not the text that FormatAccountCode produced for the column.
  Editor->setText(QDetailText(FElements[static_cast<std::size_t>(row)].Cuenta));
  Editor->show();
  Editor->setFocus();
}

void TQuenzConsolidaDetallesForm::CloseEditor() {
  if (!Editor->isVisible()) return;
  Editor->hide();
  ui->ListaElementos->setFocus();
}

// Writes to the element of the current row, so the selection must not move between opening the
// editor and storing. The tree is rebuilt afterwards to show the new account.
void TQuenzConsolidaDetallesForm::StoreAccount(const std::string& Code) {
  const int row = ui->ListaElementos->indexOfTopLevelItem(ui->ListaElementos->currentItem());
  if (row < 0 || row >= static_cast<int>(FElements.size())) return;
  FElements[static_cast<std::size_t>(row)].Cuenta = Code;
  CloseEditor();
  ShowElements();
}

void TQuenzConsolidaDetallesForm::EditorKey(int Key) {
  const std::string code = Editor->text().trimmed().toStdString();
  // A typed code that fails ValidarCuenta is not stored and the editor stays open with its text.
  // Down skips this branch and goes to the picker even when text is present.
  if ((Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_ParenLeft) && !code.empty()) {
    std::string description;
    if (ValidarCuenta(code, description)) StoreAccount(code);
    return;
  }
  const std::string picked = ElegirCuenta(this, true);
  // An empty pick changes nothing and leaves the editor open.
  if (!picked.empty()) StoreAccount(picked);
}

void TQuenzConsolidaDetallesForm::BorrarClick() {
  const int row = ui->ListaElementos->indexOfTopLevelItem(ui->ListaElementos->currentItem());
  if (row < 0 || row >= static_cast<int>(FElements.size())) return;
  FElements[static_cast<std::size_t>(row)].Cuenta.clear();
  ShowElements();
}

void TQuenzConsolidaDetallesForm::AceptarClick() {
  // Text still in the editor is discarded, not stored. The editor has to be hidden first because
  // FormCloseQuery refuses to close while it is visible.
  CloseEditor();
  if (!ElementsLackAccount()) {
    FResult = true;
  } else if (!FGeneralAccount.empty()) {
    FResult = true;
  } else {
    ui::MessageDlg(std::string("Las cuentas no han sido especificadas para cada uno de los renglones.Debe incluir "
                               "una cuenta general."),
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
    FResult = false;
  }
  // The modal result is mrOk in all three branches, so callers must rely on FResult to tell them
  // apart.
  SetModalResult(ui::mrOk);
}

void TQuenzConsolidaDetallesForm::FormCloseQuery(bool& canClose) {
  TEForm::FormCloseQuery(canClose);
  // Runs after the base class and can only turn its answer into a refusal.
  if (EditorOpen()) canClose = false;
}

bool TQuenzConsolidaDetallesForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TEForm::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (Editor == nullptr || ui->ListaElementos == nullptr) return TEForm::eventFilter(watched, event);
  if (watched == Editor) {
    switch (key) {
      case Qt::Key_Escape:
      case Qt::Key_Up: CloseEditor(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      // Consuming "(" keeps the character out of the code being typed.
      case Qt::Key_ParenLeft:
      case Qt::Key_Down: EditorKey(key); return true;
      default: break;
    }
  } else if (watched == ui->ListaElementos) {
    if ((key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) && EditorOpen()) {
      CloseEditor();
      // Escape is swallowed so that it ends only the edit and not the dialog. Up and Down return
      // false, so the tree still moves its selection.
      return key == Qt::Key_Escape;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OpenEditor();
      return true;
    }
  }
  return TEForm::eventFilter(watched, event);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzConsolidaDetallesForm.cpp"
