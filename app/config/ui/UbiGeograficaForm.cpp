/*
 * Edits a three-level location tree and picks one location per level. FormShow opens the tables
 * and puts the stored choice into the boxes; a timer then fills the lists and selects the matching
 * rows. A click records its level in FCurrent, and the buttons work on that level's table and
 * selected row. The panel locks the lists while a name is typed, then Include or Modify checks it
 * with Duplicate and posts it. Tree edits reach the tables at once, while the choice waits in the
 * boxes for StoreLocations.
 */
#include "app/config/ui/UbiGeograficaForm.h"

#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

#include "app/config/core/ReferenceTables.h"
#include "app/config/ui/FormBuilding.h"
#include "app/shell/data/DataModuleSupport.h"
#include "platform/data/Component.h"
#include "platform/data/Fields.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "app/config/ui/UiText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/Timer.h"
#include "ui_Tk7UbiGeograficaForm.h"

namespace tarvel::config {
namespace {

// A location text is its name padded to 100 characters, a TAB and its ID:
// a box shows it from its start, the name.
void ShowLocation(QLineEdit* Box, const QString& Text) {
  Box->setText(Text);
  Box->setCursorPosition(0);
}

using text::Q;

// Data kept on a row beside its text. The placeholder row has none, which is how HasNode tells it
// apart.
enum TNodeRole : int { kIdRole = Qt::UserRole, kNameRole, kParentRole, kCodeRole };

// These three arrays are indexed by level in the same order as List, Box and Table: index 1 gives
// k7UbicacionGeo02, CIUDAD_VALUE and CIUDAD_NAME.
const char* const kTables[Tk7UbiGeograficaForm::kLevels] = {"k7UbicacionGeo01", "k7UbicacionGeo02",
                                                            "k7UbicacionGeo03"};
const char* const kValueFields[Tk7UbiGeograficaForm::kLevels] = {"ESTADO_VALUE", "CIUDAD_VALUE", "MUNICIPIO_VALUE"};
const char* const kNameFields[Tk7UbiGeograficaForm::kLevels] = {"ESTADO_NAME", "CIUDAD_NAME", "MUNICIPIO_NAME"};


// The rows draw their name part (before the TAB) on the list's colours.
class TLocationDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Alters the drawn copy, not the item, so findItems still compares the whole text with its ID.
    // A text without a TAB, such as the placeholder, is drawn whole.
    option->text = option->text.section(QLatin1Char('\t'), 0, 0).trimmed();
  }
};

}  // namespace

Tk7UbiGeograficaForm::Tk7UbiGeograficaForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::Tk7UbiGeograficaForm>()) {
  setObjectName(QStringLiteral("k7UbiGeograficaForm"));
  ui->setupUi(this);
  SetCaption(QStringLiteral("Ubicación Geográfica"));
  setFixedSize(790, 420);
  lbPosicion = {ui->lbPosicion1, ui->lbPosicion2, ui->lbPosicion3};
  FColumns[0] = ui->pnlNivel1, FColumns[1] = ui->pnlNivel2, FColumns[2] = ui->pnlNivel3;
  for (int level = 0; level < kLevels; ++level) {
    QListWidget* list = List(level);
    list->setItemDelegate(new TLocationDelegate(list));
    connect(list, &QListWidget::itemClicked, this,
            [this, list] { shell::RunHandler([this, list] { ListaEstadoClick(list); }); });
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this, list] { shell::RunHandler([this, list] { ListaEstadoDblClick(list); }); });
    list->addItem(kEmptyRow);
    // textChanged also fires for setText from code, so FormShow has to clear FChanged after
    // filling the boxes.
    connect(Box(level), &QLineEdit::textChanged, this, [this] { FChanged = true; });
  }
  // textEdited fires for typing but not for setText, so setting the upper-cased text does not call
  // this handler again. setText moves the cursor to the end; putting it back lets the user go on
  // typing in the middle of a name.
  connect(ui->txAgregar, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text != text.toUpper()) {
      const int at = ui->txAgregar->cursorPosition();
      ui->txAgregar->setText(text.toUpper());
      ui->txAgregar->setCursorPosition(at);
    }
  });
  ui->EditCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->EditCodigo));
  for (QPushButton* b : {ui->btAgregar, ui->btModificar, ui->btBorrar, ui->btCerrar016, ui->btAceptar, ui->btCancelar})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { btCerrar016Click(ui::TagOf(b)); }); });

  TimerLoad = OneShotTimer(this, 100, [this] { TimerLoadTimer(); });
}

// Defined here, where the Ui class is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
Tk7UbiGeograficaForm::~Tk7UbiGeograficaForm() = default;

QListWidget* Tk7UbiGeograficaForm::List(int level) const {
  return level == 0 ? ui->ListaEstado : level == 1 ? ui->ListaCiudad : ui->ListaMunicipio;
}
QLineEdit* Tk7UbiGeograficaForm::Box(int level) const {
  return level == 0 ? ui->EditEstado : level == 1 ? ui->EditCiudad : ui->EditMunicipio;
}
TTarvelTable* Tk7UbiGeograficaForm::Table(int level) const {
  return level == 0 ? TableEstado : level == 1 ? TableCiudad : TableMunicipio;
}
// The list's tag is used directly as its level, so the tags must be 0, 1 and 2.
int Tk7UbiGeograficaForm::LevelOf(QListWidget* list) const { return ui::TagOf(list); }

bool Tk7UbiGeograficaForm::HasNode(const QListWidgetItem* row) { return row && row->data(kIdRole).isValid(); }
int Tk7UbiGeograficaForm::NodeId(const QListWidgetItem* row) { return row->data(kIdRole).toInt(); }
QString Tk7UbiGeograficaForm::NodeName(const QListWidgetItem* row) { return row->data(kNameRole).toString(); }

void Tk7UbiGeograficaForm::FormShow() {
  TEForm::FormShow();
  FTables = std::make_unique<data::TComponent>(nullptr);
  TableEstado = shell::MakeModuleTable(FTables.get(), "TableEstado", kTables[0]);
  TableCiudad = shell::MakeModuleTable(FTables.get(), "TableCiudad", kTables[1]);
  TableMunicipio = shell::MakeModuleTable(FTables.get(), "TableMunicipio", kTables[2]);
  for (int level = 0; level < kLevels; ++level) shell::OpenDataTable(Table(level), kTables[level]);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  files->SistemaOpenFiles();
  try {
    TTarvelTable* system = files->F_CONFIGINIT;
    system->Refresh();
    system->First();
    for (int level = 0; level < kLevels; ++level) {
      FLevelNames[level] = Q(system->FieldByName(kNameFields[level])->AsString());
      lbPosicion[level]->setText(FLevelNames[level]);
      List(level)->setToolTip(FLevelNames[level]);
      // Guards a single level: stoi throws on text that is not a number, and the loop goes on with
      // the next level. "00077" reads as 77; if no row has that ID, FindKey answers false and the
      // box stays empty.
      try {
        const std::string value = system->FieldByName(kValueFields[level])->AsString();
        if (value.empty()) continue;
        TTarvelTable* t = Table(level);
        if (t->FindKey({data::TVariant(std::stoi(value))}))
          ShowLocation(Box(level), Q(LocationText(t->FieldByName("UBICACION")->AsString(), t->FieldByName("ID")->AsInteger())));
      } catch (const std::exception&) {
        // A stored value that names nothing leaves the box empty.
      }
    }
  } catch (...) {
    files->SistemaCloseFiles();
    throw;
  }
  // Filling the boxes above set FChanged through textChanged. Left true, closing would write the
  // choice although the user had changed nothing.
  FChanged = false;
  files->SistemaCloseFiles();
  TimerLoad->SetEnabled(true);
  // No level is current until the timer or a click sets one; before that, adding, modifying and
  // deleting return at once.
  FCurrent = -1;
  ui->EditCodigo->setVisible(false);
  ui->pnlAgregar->resize(ui->pnlAgregar->width(), 110);
  ui->btAceptar->move(ui->btAceptar->x(), 75);
  ui->btCancelar->move(ui->btCancelar->x(), 75);
}

void Tk7UbiGeograficaForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  for (int level = 0; level < kLevels; ++level)
    if (Table(level)) Table(level)->Close();
}

// Works from the top down, and the order matters: selecting the stored state and calling
// ListaEstadoClick fills the city list that the next pass searches. setCurrentItem emits no
// itemClicked, so the handler is called directly.
void Tk7UbiGeograficaForm::TimerLoadTimer() {
  FillList(0, QString());
  try {
    for (int level = 0; level < kLevels; ++level) {
      const QString text = Box(level)->text();
      if (text.isEmpty()) continue;
      const QList<QListWidgetItem*> found = List(level)->findItems(text, Qt::MatchExactly);
      if (found.isEmpty()) continue;
      List(level)->setCurrentItem(found.first());
      ListaEstadoClick(List(level));
    }
  } catch (const std::exception&) {
  }
  UpdateCounts();
}

void Tk7UbiGeograficaForm::AddRow(QListWidget* list, int id, const QString& name, const QString& parent,
                                  const QString& code) {
  // Name MARACAIBO with ID 1 becomes the name, 91 blanks, a TAB and "00001". A name over 100
  // characters is cut in this text, while kNameRole keeps it whole.
  auto* row = new QListWidgetItem(Q(LocationText(name.toStdString(), id)));
  row->setData(kIdRole, id);
  row->setData(kNameRole, name);
  row->setData(kParentRole, parent);
  row->setData(kCodeRole, code);
  list->addItem(row);
}

// An empty parent lists the whole table, as for level 0. Otherwise the range on INDEX_PADRE runs
// from the parent to itself, so "00003" lists the rows whose PADRE is 3.
void Tk7UbiGeograficaForm::FillList(int level, const QString& parent) {
  QListWidget* list = List(level);
  list->clear();
  TTarvelTable* t = Table(level);
  t->Refresh();
  if (!parent.isEmpty()) {
    t->SetIndexName("INDEX_PADRE");
    t->SetRange({data::TVariant(parent.toInt())}, {data::TVariant(parent.toInt())});
  }
  for (t->First(); !t->Eof(); t->Next())
    AddRow(list, t->FieldByName("ID")->AsInteger(), Q(t->FieldByName("UBICACION")->AsString()), parent,
           Q(t->FieldByName("CODIGO")->AsString()));
  // Modify and Delete search this same table object by ID, so it must not stay confined to one
  // parent's rows.
  if (!parent.isEmpty()) t->CancelRange();
  t->SetIndexName("");
  if (list->count() == 0) list->addItem(kEmptyRow);
  UpdateCounts();
}

void Tk7UbiGeograficaForm::ResetList(int level) {
  List(level)->clear();
  List(level)->addItem(kEmptyRow);
  UpdateCounts();
}

void Tk7UbiGeograficaForm::UpdateCounts() {
  QLabel* labels[kLevels] = {ui->LabelEstado, ui->LabelCiudad, ui->LabelMunicipio};
  for (int level = 0; level < kLevels; ++level) {
    QListWidget* list = List(level);
    const bool empty = list->count() == 1 && !HasNode(list->item(0));
    labels[level]->setText(QString::number(empty ? 0 : list->count()));
  }
}

bool Tk7UbiGeograficaForm::RowListed(int level, const QString& text) const {
  return !List(level)->findItems(text, Qt::MatchExactly).isEmpty();
}

void Tk7UbiGeograficaForm::ListaEstadoClick(QListWidget* list) {
  const int level = LevelOf(list);
  // Set before the checks below, so a click on the placeholder still makes its level current. That
  // is how a first location can be added to an empty level.
  FCurrent = level;
  if (level == 2) return;
  QListWidgetItem* row = list->currentItem();
  if (!HasNode(row)) return;
  const QString id = Q(LocationIdText(row->text().toStdString()));
  FillList(level + 1, id);
  // The municipalities listed so far belong to a city clicked earlier, and the refilled city list
  // has no selected row yet.
  if (level == 0) ResetList(2);
}

// Qt reports the first click of a double click on its own, so ListaEstadoClick has already
// refilled the level below when this runs.
void Tk7UbiGeograficaForm::ListaEstadoDblClick(QListWidget* list) {
  const int level = LevelOf(list);
  QListWidgetItem* row = list->currentItem();
  if (!HasNode(row)) return;
  auto selected = [this](int l) {
    QListWidgetItem* r = List(l)->currentItem();
    return r ? r->text() : QString();
  };
  switch (level) {
    case 0:
      ShowLocation(ui->EditEstado, row->text());
      // A lower box keeps its location only if that exact text is in the list as now filled. With
      // MARACAIBO chosen under ZULIA, a double click on LARA lists LARA's cities, finds no
      // MARACAIBO and empties the city box.
      if (!RowListed(2, ui->EditMunicipio->text())) ui->EditMunicipio->clear();
      if (!RowListed(1, ui->EditCiudad->text())) ui->EditCiudad->clear();
      break;
    case 1:
      ShowLocation(ui->EditEstado, selected(0));
      ShowLocation(ui->EditCiudad, row->text());
      break;
    default:
      ShowLocation(ui->EditMunicipio, row->text());
      ShowLocation(ui->EditEstado, selected(0));
      ShowLocation(ui->EditCiudad, selected(1));
      break;
  }
}

void Tk7UbiGeograficaForm::OpenPanel(const QString& title, const QString& name, const QString& code) {
  // The name box takes no more than the level's table keeps: a longer name
  // would be stored cut.
  if (TTarvelTable* table = FCurrent >= 0 ? Table(FCurrent) : nullptr)
    if (data::TField* field = table->FindField("UBICACION"); field && field->Size() > 0)
      ui->txAgregar->setMaxLength(field->Size());
  ui->lbAgregar->setText(title);
  ui->txAgregar->setText(name);
  ui->EditCodigo->setText(code);
  ui->pnlAgregar->setVisible(true);
  ui->pnlAgregar->raise();
  // Locking the lists keeps FCurrent and the selected rows as they were when the panel opened;
  // Include and Modify rely on both when it is accepted.
  for (QWidget* w : FColumns) w->setEnabled(false);
  for (QPushButton* b : {ui->btAgregar, ui->btModificar, ui->btBorrar, ui->btCerrar016}) b->setEnabled(false);
  ui->txAgregar->setFocus();
}

void Tk7UbiGeograficaForm::ClosePanel() {
  ui->pnlAgregar->setVisible(false);
  for (QWidget* w : FColumns) w->setEnabled(true);
  for (QPushButton* b : {ui->btAgregar, ui->btModificar, ui->btBorrar, ui->btCerrar016}) b->setEnabled(true);
}

void Tk7UbiGeograficaForm::btCerrar016Click(int tag) {
  QListWidgetItem* current = FCurrent >= 0 ? List(FCurrent)->currentItem() : nullptr;
  switch (tag) {
    case 0: {
      if (FCurrent < 0) return;
      // A city or municipality needs a parent: Include takes PADRE from the row selected one level
      // up.
      if (FCurrent > 0 && !HasNode(List(FCurrent - 1)->currentItem())) return;
      FMode = 1;
      OpenPanel(QStringLiteral("Incluir ") + FLevelNames[FCurrent], QString(), QString());
      break;
    }
    case 1:
      if (FCurrent < 0 || !HasNode(current)) return;
      FMode = 2;
      OpenPanel(QStringLiteral("Modificar ") + FLevelNames[FCurrent], NodeName(current),
                current->data(kCodeRole).toString());
      break;
    case 2: {
      if (FCurrent < 0 || !HasNode(current)) return;
      // The name part fills the first 100 characters, so cutting at 50 keeps the TAB and ID out of
      // the question, and trimming drops the padding.
      const QString text = current->text().left(50).trimmed();
      if (ui::MessageDlg(QStringLiteral("Eliminar <") + text + QStringLiteral(">. Confirme su selección."),
                         ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) == ui::mrYes)
        Delete();
      break;
    }
    case 10:
      if (FMode == 1) Include();
      else if (FMode == 2) Modify();
      ClosePanel();
      break;
    case 11: ClosePanel(); break;
    case 20:
      // If StoreLocations throws, Close is not reached and the window stays open.
      if (FChanged) StoreLocations();
      Close();
      break;
    default: break;
  }
}

// Compares the name with the rows now listed, ignoring case and outer blanks, so the check covers
// the children of one parent. It also removes the placeholder: a caller that then adds nothing
// must put it back if the list is left empty. In mode 2 the row being renamed is skipped, or it
// would clash with itself.
bool Tk7UbiGeograficaForm::Duplicate(const QString& name) {
  QListWidget* list = List(FCurrent);
  QListWidgetItem* selected = list->currentItem();
  const QString typed = name.toUpper().trimmed();
  bool duplicate = false;
  // Runs backwards so that taking a row out does not shift those still to be checked.
  for (int i = list->count() - 1; i >= 0; --i) {
    QListWidgetItem* row = list->item(i);
    if (!HasNode(row)) {
      delete list->takeItem(i);
      continue;
    }
    if (FMode == 2 && row == selected) continue;
    if (NodeName(row).toUpper().trimmed() == typed) duplicate = true;
  }
  return duplicate;
}

void Tk7UbiGeograficaForm::Include() {
  const QString name = ui->txAgregar->text().toUpper().trimmed();
  if (FCurrent < 0 || Duplicate(name) || name.isEmpty()) {
    // Duplicate runs before the test for a blank name, so the placeholder may be gone in either
    // case.
    if (List(FCurrent)->count() == 0) ResetList(FCurrent);
    return;
  }
  QString parent;
  TTarvelTable* t = Table(FCurrent);
  try {
    t->Insert();
    t->FieldByName("UBICACION")->SetAsString(name.toStdString());
    if (FCurrent > 0) {
      QListWidgetItem* above = List(FCurrent - 1)->currentItem();
      parent = Q(LocationIdText(above->text().toStdString()));
      t->FieldByName("PADRE")->SetAsInteger(parent.toInt());
    }
    t->Post();
  } catch (const std::exception&) {
    // Never posted later by another operation on the table.
    if (t->State() == data::TDataSetState::dsInsert) t->Cancel();
    if (List(FCurrent)->count() == 0) ResetList(FCurrent);
    return;
  }
  const int id = t->FieldByName("ID")->AsInteger();
  if (id > kMaxLocationId) {
    // A sixth digit would point the row's text at another location.
    try {
      t->Delete();
    } catch (const std::exception&) {
    }
    if (List(FCurrent)->count() == 0) ResetList(FCurrent);
    return;
  }
  if (id > 0) AddRow(List(FCurrent), id, name, parent, QString());
  if (List(FCurrent)->count() == 0) ResetList(FCurrent);
  UpdateCounts();
}

void Tk7UbiGeograficaForm::Modify() {
  QListWidgetItem* row = FCurrent >= 0 ? List(FCurrent)->currentItem() : nullptr;
  if (!HasNode(row)) return;
  const QString name = ui->txAgregar->text().toUpper().trimmed();
  if (Duplicate(name) || name.isEmpty()) return;
  if (name == NodeName(row)) return;
  TTarvelTable* t = Table(FCurrent);
  const int id = NodeId(row);
  try {
    if (!t->FindKey({data::TVariant(id)})) return;
    t->Edit();
    // The stored reference code stays as it is.
    t->FieldByName("UBICACION")->SetAsString(name.toStdString());
    t->Post();
  } catch (const std::exception&) {
    if (t->State() == data::TDataSetState::dsEdit) t->Cancel();
    return;
  }
  const QString oldText = row->text();
  row->setData(kNameRole, name);
  row->setText(Q(LocationText(name.toStdString(), id)));
  List(FCurrent)->sortItems();
  // The box holds a copy of the row's text, so a chosen location that is renamed must be copied
  // again; otherwise Delete would no longer recognise it as chosen. The old text is compared
  // because the row already carries the new one. The change also sets FChanged.
  if (Box(FCurrent)->text() == oldText) ShowLocation(Box(FCurrent), row->text());
}

void Tk7UbiGeograficaForm::Delete() {
  QListWidget* list = List(FCurrent);
  QListWidgetItem* row = list->currentItem();
  const int id = NodeId(row);
  bool deleted = false;
  if (row->text() != Box(FCurrent)->text()) {
    try {
      bool children = false;
      // The last level has no table below it. Under the range RecordCount counts children: a state
      // with ID 3 and one city whose PADRE is 3 gives 1, so the state is kept.
      if (FCurrent < kLevels - 1) {
        TTarvelTable* below = Table(FCurrent + 1);
        below->Refresh();
        below->SetIndexName("INDEX_PADRE");
        below->SetRange({data::TVariant(id)}, {data::TVariant(id)});
        children = below->RecordCount() > 0;
        below->CancelRange();
        below->SetIndexName("");
      }
      TTarvelTable* t = Table(FCurrent);
      if (!children && t->FindKey({data::TVariant(id)})) {
        t->Delete();
        deleted = true;
      }
    } catch (const std::exception&) {
      deleted = false;
    }
  }
  // A chosen location, one with children, one no longer in the table and a failed delete all end
  // in the same message, with the row left in the list.
  if (!deleted) {
    ShowStandardMessage(4);
    return;
  }
  delete list->takeItem(list->row(row));
  if (list->count() == 0) list->addItem(kEmptyRow);
  UpdateCounts();
}

void Tk7UbiGeograficaForm::StoreLocations() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  try {
    files->SistemaOpenFiles();
    TTarvelTable* system = files->F_CONFIGINIT;
    system->Refresh();
    system->First();
    system->Edit();
    for (int level = 0; level < kLevels; ++level)
      system->FieldByName(kValueFields[level])->SetAsString(LocationIdText(Box(level)->text().toStdString()));
    system->Post();
  } catch (...) {
    // The open edit is cancelled before the files close, so values set before the failure are not
    // posted.
    if (files->F_CONFIGINIT->State() == data::TDataSetState::dsEdit) files->F_CONFIGINIT->Cancel();
    files->SistemaCloseFiles();
    throw;
  }
  files->SistemaCloseFiles();
}

}  // namespace tarvel::config

#include "moc_UbiGeograficaForm.cpp"
