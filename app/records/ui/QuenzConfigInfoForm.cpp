/*
 * Turns the layout text into check boxes and combo boxes and back, then stores it for everybody or
 * for chosen users. FormShow parses the run's current layout into a TLayoutEditorState and sets
 * the controls from it; BuildLayoutText gathers the same state again and SaveLayout writes the
 * resulting text to files. The users page has no visible tab and is reached by its button, which
 * loads the list on the first visit. UsersLoaded records that visit and decides in SaveLayout
 * whose files are written.
 */
#include "app/records/ui/QuenzConfigInfoForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "ui_QuenzConfigInfoForm.h"

namespace tarvel::records {

namespace {
// Item data role for the complete user line; the visible text lacks its first five characters, so
// the code can be read only from here.
constexpr int kLineRole = Qt::UserRole + 1;
}

TQuenzConfigInfoForm::TQuenzConfigInfoForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzConfigInfoForm>()) {
  ui->setupUi(this);
  // Price level n sits at index n - 1 in both arrays, which is also how CheckPrecio1Click turns a
  // tag of 1 to 6 into an index.
  CheckPrecio = {ui->CheckPrecio1, ui->CheckPrecio2, ui->CheckPrecio3,
                 ui->CheckPrecio4, ui->CheckPrecio5, ui->CheckPrecio6};
  ComboUtilidad = {ui->ComboUtilidad1, ui->ComboUtilidad2, ui->ComboUtilidad3,
                   ui->ComboUtilidad4, ui->ComboUtilidad5, ui->ComboUtilidad6};
  setFixedSize(315, 428);

  PopupUsuarios = new QMenu(this);
  PopupUsuarios->setObjectName(QStringLiteral("PopupUsuarios"));
  QAction* all = PopupUsuarios->addAction(QStringLiteral("Marcar todos"));
  ui::SetTag(all, 1);
  QAction* none = PopupUsuarios->addAction(QStringLiteral("Desmarcar Todos"));
  ui::SetTag(none, 0);
  PopupUsuarios->addSeparator();
  MarcarGrupo = PopupUsuarios->addMenu(QStringLiteral("Marcar Grupo"));
  MarcarGrupo->setObjectName(QStringLiteral("MarcarGrupo"));
  // Stays disabled until LoadUsers has found at least one group to offer.
  MarcarGrupo->setEnabled(false);
  connect(all, &QAction::triggered, this, [this] { MarkAll(true); });
  connect(none, &QAction::triggered, this, [this] { MarkAll(false); });
  connect(ui->ListUsuarios, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupUsuarios->popup(ui->ListUsuarios->mapToGlobal(p)); });

  // Creation: the users page's tab hidden, the price rows by configured
  // label, the reserved and ordered captions from the menu.
  ui->MainPage->tabBar()->setTabVisible(ui->MainPage->indexOf(ui->TabUsuarios), false);
  ui->MainPage->setCurrentWidget(ui->TabBasico);
  // Running position of the next visible price row, moved on by PlacePriceRow.
  int top = 24;
  for (int level = 1; level <= 6; ++level) PlacePriceRow(level, top);
  ui->CheckApartados->setText(QString::fromStdString(
      "Rebajar " + TQuenzInfoGroupForm::MenuTitle("Menu_Apartados", "&Apartados") + " en tránsito del disponible."));
  ui->CheckPedidos->setText(QString::fromStdString(
      "Rebajar " + TQuenzInfoGroupForm::MenuTitle("Menu_Pedidos", "&Pedidos") + " en tránsito del disponible."));

  // Connected only after PlacePriceRow has checked the boxes, so that initial setChecked does not
  // run the click handler.
  for (QCheckBox* c : CheckPrecio)
    connect(c, &QCheckBox::toggled, this, [this, c] { shell::RunHandler([this, c] { CheckPrecio1Click(c); }); });
  for (QCheckBox* c : {ui->CheckUsuarios, ui->CheckMoneda})
    connect(c, &QCheckBox::toggled, this, [this] { CheckUsuariosClick(); });
  connect(ui->B_Usuarios028, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Usuarios028Click(); }); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Aceptar001Click(); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { Close(); });
}

TQuenzConfigInfoForm::~TQuenzConfigInfoForm() = default;

// Lays out one price level and moves Top to the next free place. With a check box 17 high, a row
// at 24 puts the next one at 24 + 17 + 5 = 46. A level whose label is empty or only spaces is
// hidden and leaves Top alone, so the following levels close the gap.
void TQuenzConfigInfoForm::PlacePriceRow(int Level, int& Top) {
  QCheckBox* check = CheckPrecio[static_cast<std::size_t>(Level - 1)];
  QComboBox* combo = ComboUtilidad[static_cast<std::size_t>(Level - 1)];
  std::string label = shell::LabelCaptions()[static_cast<std::size_t>(Level - 1)];
  const auto first = label.find_first_not_of(' ');
  if (first == std::string::npos) {
    check->setVisible(false);
    combo->setVisible(false);
    return;
  }
  label = shell::StripTrailingColon(label);
  check->move(16, Top);
  check->setText(QString::fromStdString(label));
  check->setChecked(true);
  combo->move(combo->x(), Top - 1);
  Top = check->y() + check->height() + 5;
}

void TQuenzConfigInfoForm::FormShow() {
  shell::TEForm::FormShow();
  const std::string& layout = shell::InfoVentaLayout();
  // With no layout yet, the controls keep the state the constructor and the form gave them.
  if (LayoutBlank(layout)) return;
  TLayoutEditorState s;
  // Only the price checks are carried over as the starting state handed to LayoutEditorState; the
  // other members start from the struct's defaults.
  for (int l = 0; l < 6; ++l) s.Precio[static_cast<std::size_t>(l)] = CheckPrecio[static_cast<std::size_t>(l)]->isChecked();
  s = LayoutEditorState(layout, s);
  for (int l = 0; l < 6; ++l) {
    // The box goes before its combo: unchecking it runs CheckPrecio1Click, which resets the combo
    // to 0 and would wipe an index set earlier.
    CheckPrecio[static_cast<std::size_t>(l)]->setChecked(s.Precio[static_cast<std::size_t>(l)]);
    ComboUtilidad[static_cast<std::size_t>(l)]->setCurrentIndex(s.Utilidad[static_cast<std::size_t>(l)]);
  }
  ui->CheckImpuesto->setChecked(s.Impuesto);
  ui->CheckExistencias->setChecked(s.Existencias);
  ui->CheckApartados->setChecked(s.Apartados);
  ui->CheckPedidos->setChecked(s.Pedidos);
  ui->CheckMoneda->setChecked(s.Moneda);
  ui->CheckCostoAnterior->setChecked(s.CostoAnterior);
  ui->CheckCostoActual->setChecked(s.CostoActual);
  ui->CheckCostoPromedio->setChecked(s.CostoPromedio);
  ui->CheckUsuarios->setChecked(s.Usuarios);
  // setChecked signals only a change, so the button is brought into line explicitly for the case
  // where the box already had the stored state.
  CheckUsuariosClick();
}

void TQuenzConfigInfoForm::CheckPrecio1Click(QObject* Sender) {
  const int tag = ui::TagOf(Sender);
  if (tag < 1 || tag > 6) return;
  QComboBox* combo = ComboUtilidad[static_cast<std::size_t>(tag - 1)];
  const bool on = CheckPrecio[static_cast<std::size_t>(tag - 1)]->isChecked();
  combo->setEnabled(on);
  // Back to the first entry, so a price that is switched off does not carry an old choice into
  // BuildLayoutText.
  if (!on) combo->setCurrentIndex(0);
}

// With the layout meant for all users there is nobody to pick, and SaveLayout then ignores the
// list.
void TQuenzConfigInfoForm::CheckUsuariosClick() { ui->B_Usuarios028->setEnabled(!ui->CheckUsuarios->isChecked()); }

void TQuenzConfigInfoForm::B_Usuarios028Click() {
  ui->MainPage->setCurrentWidget(ui->TabUsuarios);
  // Loaded once per form, so check marks set on an earlier visit survive leaving the page and
  // coming back.
  if (!UsersLoaded) LoadUsers();
}

void TQuenzConfigInfoForm::MarkAll(bool Checked) {
  for (int i = 0; i < ui->ListUsuarios->count(); ++i)
    ui->ListUsuarios->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TQuenzConfigInfoForm::MarkGroup(const std::string& Group) {
  // Only adds check marks and clears none, so several groups can be marked one after the other.
  for (int i = 0; i < ui->ListUsuarios->count(); ++i)
    if (UserListGroup(UserLine(i)) == Group) ui->ListUsuarios->item(i)->setCheckState(Qt::Checked);
}

std::string TQuenzConfigInfoForm::UserLine(int Row) const {
  return ui->ListUsuarios->item(Row)->data(kLineRole).toString().toStdString();
}

void TQuenzConfigInfoForm::LoadUsers() {
  UsersLoaded = true;
  TTarvelTable* users = shell::SistemaFiles()->F_USUARIOS;
  users->Refresh();
  // The users table belongs to the data module and is shared, so its index is remembered here and
  // put back after the loop.
  const std::string index = users->IndexName();
  users->SetIndexName("");
  const int count = users->RecordCount();
  // The maximum is at least 1 because a QProgressBar with the range 0 to 0 turns into a busy
  // indicator.
  ui->ProgressBar1->setRange(0, std::max(1, count));
  ui->ProgressBar1->setValue(0);
  ui->PanelProgress->setVisible(count > 5);
  std::vector<std::string> groups;
  const std::string current = shell::SessionUser().UserCode;
  for (users->First(); !users->Eof(); users->Next()) {
    const std::int32_t code = users->FieldByName("Code")->AsInteger();
    const std::string line = UserListLine(code, users->FieldByName("Nombre")->AsString(),
                                          users->FieldByName("Descripcion")->AsString(),
                                          users->FieldByName("Grupo")->AsString());
    // The line must have at least five characters, as substr throws when its start lies beyond the
    // end.
    auto* item = new QListWidgetItem(QString::fromStdString(line.substr(5)), ui->ListUsuarios);
    item->setData(kLineRole, QString::fromStdString(line));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The codes are compared as text: 7 becomes "7", without padding. The current user thus starts
    // checked, the same choice SaveLayout makes when this list was never loaded.
    item->setCheckState(std::to_string(code) == current ? Qt::Checked : Qt::Unchecked);
    const std::string group = UserListGroup(line);
    // Keeps each group once, in the order first met, and leaves out users without one.
    if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
  }
  MarcarGrupo->clear();
  MarcarGrupo->setEnabled(!groups.empty());
  for (const std::string& g : groups) {
    QAction* a = MarcarGrupo->addAction(QString::fromStdString(g));
    a->setToolTip(QString::fromStdString(g));
    // The group name is captured by value, since groups is gone when the action is triggered.
    connect(a, &QAction::triggered, this, [this, g] { MarkGroup(g); });
  }
  users->SetIndexName(index);
  ui->PanelProgress->setVisible(false);
  ui->ListUsuarios->setEnabled(ui->ListUsuarios->count() > 0);
  if (ui->ListUsuarios->count() > 0) ui->ListUsuarios->setCurrentRow(0);
}

std::string TQuenzConfigInfoForm::BuildLayoutText() {
  TLayoutEditorState s;
  for (int l = 0; l < 6; ++l) {
    s.Precio[static_cast<std::size_t>(l)] = CheckPrecio[static_cast<std::size_t>(l)]->isChecked();
    // A combo with nothing selected reports -1, which is stored as 0.
    s.Utilidad[static_cast<std::size_t>(l)] = std::max(0, ComboUtilidad[static_cast<std::size_t>(l)]->currentIndex());
  }
  s.Impuesto = ui->CheckImpuesto->isChecked();
  s.Existencias = ui->CheckExistencias->isChecked();
  s.Apartados = ui->CheckApartados->isChecked();
  s.Pedidos = ui->CheckPedidos->isChecked();
  s.Moneda = ui->CheckMoneda->isChecked();
  s.CostoAnterior = ui->CheckCostoAnterior->isChecked();
  s.CostoActual = ui->CheckCostoActual->isChecked();
  s.CostoPromedio = ui->CheckCostoPromedio->isChecked();
  s.Usuarios = ui->CheckUsuarios->isChecked();
  // The qualifier is needed: inside the class the plain name finds this method, which takes no
  // arguments, and not the namespace's function.
  const std::string text = records::BuildLayoutText(s);
  // Assigned through a reference, so the run's layout changes at once, before a file is written.
  shell::InfoVentaLayout() = text;
  return text;
}

void TQuenzConfigInfoForm::SaveLayout() {
  shell::InfoVentaLayout().clear();
  const std::string text = BuildLayoutText();
  const std::string metrics = shell::FolderSettings().DirectorioMetrics;
  if (ui->CheckUsuarios->isChecked()) {
    // Deleting has to come first, because the general file's own name fits the pattern being
    // deleted.
    DeleteInfoVentaFiles(metrics);
    WriteInfoVentaFile(metrics + kInfoVentaGeneralFile, text);
  } else if (!UsersLoaded) {
    // The list was never opened: the line it checks by default, the
    // current user's.
    WriteInfoVentaFile(metrics + InfoVentaFileName(shell::SessionUser().UserCode), text);
  } else {
    // Collected before writing so the progress range is known. With no user checked no file is
    // written, though the run's layout has already changed.
    std::vector<std::int32_t> codes;
    for (int i = 0; i < ui->ListUsuarios->count(); ++i)
      if (ui->ListUsuarios->item(i)->checkState() == Qt::Checked) codes.push_back(UserListCode(UserLine(i)));
    ui->ProgressBar1->setRange(0, std::max<int>(1, static_cast<int>(codes.size())));
    ui->ProgressBar1->setValue(0);
    ui->PanelProgress->setVisible(codes.size() > 5);
    for (std::int32_t code : codes) {
      WriteInfoVentaFile(metrics + InfoVentaFileName(std::to_string(code)), text);
      ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
    }
    ui->PanelProgress->setVisible(false);
  }
  Close();
}

void TQuenzConfigInfoForm::B_Aceptar001Click() {
  // On the users page Accept only leads back to the basic page; the marks stay in the list and are
  // written by the next Accept there.
  if (ui->MainPage->currentWidget() == ui->TabUsuarios) {
    ui->MainPage->setCurrentWidget(ui->TabBasico);
    return;
  }
  SaveLayout();
}

}  // namespace tarvel::records

#include "moc_QuenzConfigInfoForm.cpp"
