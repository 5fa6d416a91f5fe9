/*
 * Maintains retention types together with their rates for each kind of person. The list page shows
 * nodes read from the type and detail tables; the buttons all arrive at B_Incluir009Click, which
 * changes pages and starts the add, edit, delete and save steps. One set of controls serves all
 * persons: GuardarPersona copies it into FDetail and MostrarPersona fills it from there, so the
 * page must be stored before another person is shown. Nothing typed reaches the tables until
 * Include or Modify runs. FSwitching silences the person tab and combo while code moves them.
 */
#include "app/config/ui/TipoRetencionForm.h"

#include <QGroupBox>
#include <QHeaderView>
#include <cmath>

#include "app/config/ui/FormBuilding.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Component.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_Tk7TipoRetencionForm.h"

namespace tarvel::config {
namespace {

// Item data under this role holds a plain pointer to a node owned by FTypes, so an item must not
// be used after its node is freed.
constexpr int kTypeRole = Qt::UserRole;
// Indexed by SubtrahendKind: 0 is the first text, 1 the second.
const char* const kKinds[] = {"Monto", "Unidad Tributaria"};

QString QText(const std::string& s) { return QString::fromStdString(s); }
std::string StdText(const QString& s) { return s.toStdString(); }

// The number boxes hold amounts as integers scaled by 10000: 1.5 is 15000. Rounding keeps a binary
// fraction just under the wanted value from losing a unit; Real is the way back.
entry::Currency Money(double v) { return static_cast<entry::Currency>(std::llround(v * 10000.0)); }
double Real(const ui::TQuenzNumberEdit* e) { return static_cast<double>(e->InitText()) / 10000.0; }

std::string Amount(double v) { return ListAmountText(v, shell::CommonSettings().DefaultAmountDecimals); }

}  // namespace

// Wires the controls and prepares the load timer, but reads no data; that waits for FormShow and
// the timer.
Tk7TipoRetencionForm::Tk7TipoRetencionForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::Tk7TipoRetencionForm>()) {
  setObjectName(QStringLiteral("k7TipoRetencionForm"));
  ui->setupUi(this);
  SetCaption(QStringLiteral("Tipos de Retenciones"));
  setFixedSize(760, 520);
  // With the tab bar hidden, the pages change through the buttons alone, which keeps the button
  // row in step with the page.
  ui->MainPage->tabBar()->hide();
  ui->ListaVisualizar->setColumnWidth(0, 220);
  // The three arrays run in parallel: index r is one row of the scale, with its from, to and
  // percentage boxes.
  EditD = {ui->EditD01, ui->EditD02, ui->EditD03, ui->EditD04, ui->EditD05, ui->EditD06};
  EditH = {ui->EditH01, ui->EditH02, ui->EditH03, ui->EditH04, ui->EditH05, ui->EditH06};
  EditP = {ui->EditP01, ui->EditP02, ui->EditP03, ui->EditP04, ui->EditP05, ui->EditP06};
  ui->StatusBar1->AddPanel(550);
  ui->StatusBar1->AddPanel(210);

  // The two account groups: Tag 1 sales (receivables), 0 purchases (payables).
  struct TAccountGroup {
    int Tag;
    QLineEdit* Edit;
    QPushButton* Pick;
    QLabel* Label;
    QCheckBox* Check;
    ui::TQuenzNumberEdit* Number;
  };
  for (const TAccountGroup& g :
       {TAccountGroup{1, ui->Edit_CtaVentas, ui->BCtaVentas, ui->LabelCtaVentas, ui->CheckCorrelativoCxC, ui->EditCorrelativoCxC},
        TAccountGroup{0, ui->Edit_CtaCompras, ui->BCtaCompras006, ui->LabelCtaCompras, ui->CheckCorrelativoCxP, ui->EditCorrelativoCxP}}) {
    // Copied into locals because the connected lambdas outlive the loop and the temporary list
    // that g refers to.
    QLabel* label = g.Label;
    ui::TQuenzNumberEdit* number = g.Number;
    const int tag = g.Tag;
    // textEdited fires for typing and not for setText, so an account filled in by code keeps its
    // description.
    connect(g.Edit, &QLineEdit::textEdited, label, [label] { label->clear(); });
    connect(g.Edit, &QLineEdit::editingFinished, this, [this, tag] {
      shell::RunHandler([this, tag] { Edit_CtaComprasExit(tag); });
    });
    connect(g.Pick, &QPushButton::clicked, this, [this, tag] { shell::RunHandler([this, tag] { BCtaCompras006Click(tag); }); });
    connect(g.Check, &QCheckBox::toggled, number, [number](bool on) { number->setEnabled(on); });
  }
  connect(ui->ComboOperacion, &ui::TwwDBLookupCombo::OnDropDown, this, [this] {
    FLookupDropped = true;
    // The list is reread each time it drops down, so classifications stored meanwhile by another
    // window can appear.
    if (TableClasificacion && TableClasificacion->Active()) TableClasificacion->Refresh();
  });
  connect(ui->ComboOperacion, &ui::TwwDBLookupCombo::OnCloseUp, this, [this] { FLookupDropped = false; });
  // One handler serves all the buttons; the tag of each tells it what to do.
  for (QPushButton* b : {ui->B_Incluir009, ui->B_Modificar, ui->B_Borrar, ui->B_Grabar, ui->B_Visualizar, ui->B_Salir, ui->BTabla})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Incluir009Click(ui::TagOf(b)); }); });
  connect(ui->TabPersonas, &QTabBar::currentChanged, this, [this](int index) {
    // The tabs and the origin combo lead to the same method, which sets both. Without the flag,
    // setting one from code would run the person change a second time.
    if (!FSwitching) shell::RunHandler([this, index] { TabPersonasChange(index); });
  });
  connect(ui->ComboOrigen, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!FSwitching) shell::RunHandler([this, index] { TabPersonasChange(index); });
  });
  connect(ui->ListaRetenciones, &QTreeWidget::itemSelectionChanged, this, [this] { ListClick(); });

  // Only created here; FormShow starts it, so the window can appear before the types are read.
  TimerLoad = OneShotTimer(this, 200, [this] { TimerLoadTimer(); });
}

Tk7TipoRetencionForm::~Tk7TipoRetencionForm() {
  // The combo must let go of the table before FTables destroys it.
  ui->ComboOperacion->SetLookupTable(nullptr);
  FTables.reset();
}

TNodosRetencion* Tk7TipoRetencionForm::NodeOf(const QTreeWidgetItem* item) {
  // A placeholder row carries no data, so it yields null just like a missing item.
  return item ? static_cast<TNodosRetencion*>(item->data(0, kTypeRole).value<void*>()) : nullptr;
}

// Character i of Mask shows or hides button i, and the shown ones are packed from the left with 3
// pixels between them. "000111" leaves save, view and exit, starting at the add button's place;
// positions missing from a shorter mask count as hidden.
void Tk7TipoRetencionForm::MostrarBotones(const std::string& Mask) {
  QPushButton* buttons[] = {ui->B_Incluir009, ui->B_Modificar, ui->B_Borrar, ui->B_Grabar, ui->B_Visualizar, ui->B_Salir};
  // The add button is the anchor. When shown it is moved to its own position, so repeated calls do
  // not drift.
  int left = ui->B_Incluir009->x();
  for (int i = 0; i < 6; ++i) {
    const bool shown = i < static_cast<int>(Mask.size()) && Mask[i] == '1';
    buttons[i]->setVisible(shown);
    if (!shown) continue;
    buttons[i]->move(left, buttons[i]->y());
    left += buttons[i]->width() + 3;
  }
}

void Tk7TipoRetencionForm::FormShow() {
  TEForm::FormShow();
  const shell::TFolderSettings& f = shell::FolderSettings();
  FAccounting = shell::AccountingInstalled();
  ui->MainPage->setCurrentWidget(ui->TabRetenciones);
  MostrarBotones("111001");

  // The classifications, through the window's own table.
  FTables = std::make_unique<data::TComponent>(nullptr);
  TableClasificacion = shell::MakeModuleTable(FTables.get(), "TableClasificacion", "Sclasificacion");
  // The index is named before opening so that the first row read below is the first by name.
  TableClasificacion->SetIndexName("FCL_KEYNOMBRE");
  shell::OpenDataTable(TableClasificacion, "Sclasificacion");
  ui->ComboOperacion->SetLookupTable(TableClasificacion);
  ui->ComboOperacion->SetLookupField(QStringLiteral("FCL_NOMBRE"));
  ui->ComboOperacion->SetSelected({QStringLiteral("FCL_NOMBRE\t40\tDescripción\tF")});
  ui->ComboOperacion->SetMaxLength(40);
  ui->ComboOperacion->SetStyle(ui::csDropDownList);
  if (TableClasificacion->IsEmpty()) {
    // With no classification to choose, the combo shows a notice instead of a value.
    // GuardarPersona tests both this mark and the enabled state, so the notice is not looked up as
    // a name.
    ui->ComboOperacion->SetLookupTableEmpty(true);
    ui->ComboOperacion->SetValue(QStringLiteral("Archivo sin información"));
    ui->ComboOperacion->setEnabled(false);
  } else {
    TableClasificacion->First();
    ui->ComboOperacion->SetValue(QText(TableClasificacion->FieldByName("FCL_NOMBRE")->AsString()));
  }

  // Starts the delayed load, which depends on what follows: the type tables must be open and the
  // format combos filled before LoadTypes can turn stored names into positions.
  TimerLoad->SetEnabled(true);
  shell::ProveedoresFiles()->ProveedoresOpenFiles(false);
  for (std::size_t r = 0; r < kRetentionScaleRows; ++r)
    for (auto* e : {EditD[r], EditH[r], EditP[r]}) e->SetInitText(0);
  if (FAccounting) {
    shell::SistemaFiles()->OpenTable(shell::BancosFiles()->DbCuentasContab, "k7CCuentas" + f.ExtensionTabla,
                                     shell::AccountingDataFolder(), shell::SistemaFiles()->k7DataBaseI, true);
    // Remembers that the chart of accounts was opened here; the account check, the picker and
    // FormClose all go by this flag.
    FAccountsOpen = true;
  }
  FFormatsCxC = std::make_unique<shell::TPrintFormatList>();
  FFormatsCxP = std::make_unique<shell::TPrintFormatList>();
  shell::LoadPrintFormats(true, 19, 6, *FFormatsCxC, false);
  shell::LoadPrintFormats(true, 20, 6, *FFormatsCxP, false);
  for (const auto& e : *FFormatsCxC) ui->ComboFormatoCxC->addItem(QText(e->Name));
  for (const auto& e : *FFormatsCxP) ui->ComboFormatoCxP->addItem(QText(e->Name));
  // Position 0 stands for no format: FormatName gives an empty name for it.
  ui->ComboFormatoCxC->setCurrentIndex(0);
  ui->ComboFormatoCxP->setCurrentIndex(0);
  // Without accounting there is no chart to check an account against, so the boxes and their
  // pickers are disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{ui->Edit_CtaVentas, ui->Edit_CtaCompras, ui->BCtaVentas, ui->BCtaCompras006})
    w->setEnabled(FAccounting);
}

void Tk7TipoRetencionForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  FPersons.clear();
  shell::ProveedoresFiles()->ProveedoresCloseFiles();
  if (FAccountsOpen) shell::BancosFiles()->DbCuentasContab->Close();
  // Reset so that a second close does not close the chart again, and account checks stop at once.
  FAccountsOpen = false;
  shell::FreePrintFormats(FFormatsCxC, true);
  shell::FreePrintFormats(FFormatsCxP, true);
  if (TableClasificacion) TableClasificacion->Close();
}

// Runs once after the window is shown. Person p gets tab p, combo entry p and list column p + 1,
// because column 0 is the description; the three must keep the same order.
void Tk7TipoRetencionForm::TimerLoadTimer() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  FPersons = ReadPersonTypes(PersonFilePath(f.DirectorioBase + f.DirectorioDatos));
  QStringList titles{QStringLiteral("Descripción")};
  // Adding the first tab or combo entry makes Qt select it and signal the change, which would
  // store an empty page in FDetail as if it had been edited.
  FSwitching = true;
  for (const TPersonType& p : FPersons) {
    titles << QText(p.ShortName);
    ui->TabPersonas->addTab(QText(p.ShortName));
    ui->ComboOrigen->addItem(QText(p.LongName));
  }
  FSwitching = false;
  ui->ListaRetenciones->setHeaderLabels(titles);
  ui->ListaRetenciones->setColumnWidth(0, 300);
  // Comes last, since the rows need the person columns.
  LoadTypes();
}

// Percentages is indexed by person number, so FPersons must not grow beyond that array.
void Tk7TipoRetencionForm::ShowType(QTreeWidgetItem* item, const TNodosRetencion& n) {
  item->setText(0, QText(n.Description));
  for (std::size_t p = 0; p < FPersons.size(); ++p) {
    item->setText(static_cast<int>(p) + 1, QText(Amount(n.Percentages[p])));
    item->setTextAlignment(static_cast<int>(p) + 1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

int Tk7TipoRetencionForm::FormatIndexOf(QComboBox* Combo, const std::string& Name) const {
  // An empty name and a name no longer in the combo both fall back to position 0.
  if (Name.empty()) return 0;
  const int i = Combo->findText(QText(Name));
  return i < 0 ? 0 : i;
}

std::string Tk7TipoRetencionForm::FormatName(QComboBox* Combo) const {
  return Combo->currentIndex() > 0 ? StdText(Combo->currentText()) : std::string();
}

// Rebuilds the list and FTypes from the tables, one node for each type, holding the percentages
// alone of its detail; the other detail fields are read when a type is edited.
void Tk7TipoRetencionForm::LoadTypes() {
  shell::TProveedoresFiles* files = shell::ProveedoresFiles();
  TTarvelTable* types = files->FP_RETENCIONESTIPO;
  TTarvelTable* detail = files->FP_RETENCIONESDETALLE;
  types->Refresh();
  // The searches by description in Include, Modify and Delete rely on this index staying selected.
  types->SetIndexName("FRET_KEYDESCRIPCION");
  // The items go before the nodes, because they point into FTypes.
  ui->ListaRetenciones->clear();
  FTypes.clear();
  const int total = types->RecordCount();
  int done = 0;
  ui->k7Meter->setVisible(true);
  for (types->First(); !types->Eof(); types->Next()) {
    auto node = std::make_unique<TNodosRetencion>();
    TNodosRetencion& n = *node;
    n.Code = types->FieldByName("FRET_CODIGO")->AsInteger();
    n.Description = types->FieldByName("FRET_DESCRIPCION")->AsString();
    n.PurchasesAccount = types->FieldByName("FRET_CTACOMPRAS")->AsString();
    n.SalesAccount = types->FieldByName("FRET_CTAVTAS")->AsString();
    n.Correlative = types->FieldByName("FRET_CORRELATIVO")->AsInteger();
    n.CorrelativeCxP = types->FieldByName("FRET_CORRELATIVOCXP")->AsInteger();
    n.CorrelativeOn = types->FieldByName("FRET_ACTIVARCORRELATIVO")->AsBoolean();
    n.CorrelativeCxPOn = types->FieldByName("FRET_ACTIVARCORRELATIVOCXP")->AsBoolean();
    n.ReadOnly = types->FieldByName("FRET_READONLY")->AsBoolean();
    n.FormatIndex = FormatIndexOf(ui->ComboFormatoCxC, types->FieldByName("FRET_FORMATOIMPRESION")->AsString());
    n.FormatCxPIndex = FormatIndexOf(ui->ComboFormatoCxP, types->FieldByName("FRET_FORMATOIMPRESIONCXP")->AsString());
    // The detail key is type code plus person number. A person without a row keeps the node's
    // initial percentage.
    for (std::size_t p = 0; p < kMaxPersonTypes; ++p)
      if (detail->FindKey({data::TVariant(n.Code), data::TVariant(static_cast<int>(p))}))
        n.Percentages[p] = detail->FieldByName("FRETD_PORCENTAJE")->AsFloat();
    auto* item = new QTreeWidgetItem;
    // Moving the unique_ptr into FTypes below does not move the node, so this address stays valid.
    item->setData(0, kTypeRole, QVariant::fromValue<void*>(node.get()));
    ShowType(item, n);
    ui->ListaRetenciones->addTopLevelItem(item);
    FTypes.push_back(std::move(node));
    // Whole percent: the third of 8 types gives 3 * 100 / 8 = 37. The test for 0 avoids a division
    // by zero should the count come back as 0.
    ui->k7Meter->setValue(total > 0 ? ++done * 100 / total : 0);
  }
  ui->k7Meter->setVisible(false);
  ListClick();
  CountLabel();
}

// Keeps the list and its buttons in step with FTypes. With no types, a blank row without a node is
// put in and the list is disabled; once there are types, such blank rows are taken out.
void Tk7TipoRetencionForm::ListClick() {
  const bool empty = FTypes.empty();
  if (empty && ui->ListaRetenciones->topLevelItemCount() == 0) ui->ListaRetenciones->addTopLevelItem(new QTreeWidgetItem);
  if (!empty)
    for (int i = ui->ListaRetenciones->topLevelItemCount() - 1; i >= 0; --i)
      if (!NodeOf(ui->ListaRetenciones->topLevelItem(i))) delete ui->ListaRetenciones->takeTopLevelItem(i);
  ui->ListaRetenciones->setEnabled(!empty);
  ui->B_Modificar->setEnabled(!empty);
  ui->B_Borrar->setEnabled(!empty);
}

void Tk7TipoRetencionForm::CountLabel() {
  ui->LabelCount->setVisible(ui->MainPage->currentWidget() == ui->TabRetenciones);
  // The disabled list holds the blank placeholder, which would otherwise count as one type.
  const int count = ui->ListaRetenciones->isEnabled() ? ui->ListaRetenciones->topLevelItemCount() : 0;
  ui->LabelCount->setText(QStringLiteral("No. Retenciones : ") + QString::number(count));
}

// Without Full, the fields of one person go back to their starting values; with Full, the type's
// description, accounts and correlatives are cleared too and the page returns to person 0.
void Tk7TipoRetencionForm::ResetPage(bool Full) {
  // Moving the tab and combo below must not call TabPersonasChange, which would store the
  // half-cleared page.
  FSwitching = true;
  if (Full) {
    FCurrentPerson = 0;
    if (ui->ComboOrigen->count() > 0) ui->ComboOrigen->setCurrentIndex(0);
    if (ui->TabPersonas->count() > 0) ui->TabPersonas->setCurrentIndex(0);
    ui->EditDescripcion->clear();
    ui->EditCorrelativoCxC->SetInitText(0);
    ui->EditCorrelativoCxP->SetInitText(0);
    ui->CheckCorrelativoCxC->setChecked(false);
    ui->CheckCorrelativoCxP->setChecked(false);
    for (QLineEdit* e : {ui->Edit_CtaVentas, ui->Edit_CtaCompras}) e->clear();
    ui->LabelCtaVentas->clear();
    ui->LabelCtaCompras->clear();
  }
  ui->EditPorcentaje->SetInitText(0);
  // A new person starts with a base of 100 rather than 0.
  ui->EditBase->SetInitText(Money(100));
  ui->EditMayorQue->SetInitText(0);
  ui->EditSustraendo->SetInitText(0);
  ui->EditReferencia->clear();
  for (std::size_t r = 0; r < kRetentionScaleRows; ++r)
    for (auto* e : {EditD[r], EditH[r], EditP[r]}) e->SetInitText(0);
  FSwitching = false;
}

// Returns a pointer into FDetail, to be used before FDetail is added to or cleared; null means
// that the person has no entry yet.
TNodosRetencion* Tk7TipoRetencionForm::PersonNode(int Person) {
  for (TNodosRetencion& n : FDetail)
    if (n.Person == Person) return &n;
  return nullptr;
}

// Copies the controls into FDetail under FCurrentPerson. Call it before that number changes and
// before FDetail is saved or displayed, or the page on screen is left out.
void Tk7TipoRetencionForm::GuardarPersona() {
  TNodosRetencion page;
  page.Person = FCurrentPerson;
  page.Percentage = Real(ui->EditPorcentaje);
  page.Base = Real(ui->EditBase);
  page.Threshold = Real(ui->EditMayorQue);
  page.Subtrahend = Real(ui->EditSustraendo);
  // A combo with nothing selected gives -1, which is stored as kind 0.
  page.SubtrahendKind = static_cast<std::uint8_t>(std::max(0, ui->DbComboTriburo->currentIndex()));
  page.Reference = StdText(ui->EditReferencia->text());
  const bool classified = ui->ComboOperacion->isEnabled() && !ui->ComboOperacion->LookupTableEmpty();
  if (classified) {
    // The combo holds the name, while the record keeps the code, so it is looked up here; a name
    // not found leaves the page's initial classification.
    const data::TVariant code = TableClasificacion->Lookup("FCL_NOMBRE", data::TVariant(StdText(ui->ComboOperacion->Value())),
                                                           "FCL_CODIGO");
    if (!code.IsNull() && !code.IsEmpty()) page.Classification = static_cast<std::int32_t>(std::stoi(code.AsString()));
  }
  // The limits of a row are kept as whole numbers, cut and not rounded: 150.75 becomes 150. The
  // percentage keeps its decimals.
  for (std::size_t r = 0; r < kRetentionScaleRows; ++r)
    page.Scale[r] = {static_cast<std::int32_t>(std::trunc(Real(EditD[r]))),
                     static_cast<std::int32_t>(std::trunc(Real(EditH[r]))), Real(EditP[r])};
  TNodosRetencion* node = PersonNode(FCurrentPerson);
  // A person seen for the first time is marked changed even if nothing was typed, so Modify will
  // write a row for it.
  if (!node) {
    page.Changed = true;
    FDetail.push_back(page);
    return;
  }
  // The classification is compared only when one could be chosen; otherwise a stored code would
  // look changed against an unset one.
  const bool differs = node->Percentage != page.Percentage || node->Reference != page.Reference ||
                       node->Base != page.Base || node->Threshold != page.Threshold ||
                       node->Subtrahend != page.Subtrahend || node->SubtrahendKind != page.SubtrahendKind ||
                       (classified && node->Classification != page.Classification) || !(node->Scale == page.Scale);
  // A change seen on an earlier visit stays a change.
  page.Changed = node->Changed || differs;
  // Without a usable combo, the code already stored is carried over instead of being lost.
  if (!classified) page.Classification = node->Classification;
  *node = page;
}

void Tk7TipoRetencionForm::MostrarPersona(int Person) {
  // Clearing first means that a person without an entry shows the starting values and not the
  // figures of the person before.
  ResetPage(false);
  const TNodosRetencion* n = PersonNode(Person);
  if (!n) return;
  ui->EditPorcentaje->SetInitText(Money(n->Percentage));
  ui->EditBase->SetInitText(Money(n->Base));
  ui->EditMayorQue->SetInitText(Money(n->Threshold));
  ui->EditSustraendo->SetInitText(Money(n->Subtrahend));
  // A stored kind outside 0 and 1 is shown as the first one.
  ui->DbComboTriburo->setCurrentIndex(n->SubtrahendKind < 2 ? n->SubtrahendKind : 0);
  ui->EditReferencia->setText(QText(n->Reference));
  // A lookup that throws is ignored, so that the scale below is still filled.
  try {
    const data::TVariant name = TableClasificacion->Lookup("FCL_CODIGO", data::TVariant(n->Classification), "FCL_NOMBRE");
    if (!name.IsNull() && !name.IsEmpty()) ui->ComboOperacion->SetValue(QText(name.AsString()));
  } catch (const std::exception&) {
  }
  for (std::size_t r = 0; r < kRetentionScaleRows; ++r) {
    EditD[r]->SetInitText(Money(n->Scale[r].From));
    EditH[r]->SetInitText(Money(n->Scale[r].To));
    EditP[r]->SetInitText(Money(n->Scale[r].Percent));
  }
}

void Tk7TipoRetencionForm::TabPersonasChange(int Index) {
  // Qt reports -1 when no entry is current; there is no person to show then.
  if (Index < 0) return;
  // The order matters: the controls still belong to the old person, and GuardarPersona files them
  // under FCurrentPerson. Changing the number first would write one person's figures over
  // another's.
  GuardarPersona();
  FCurrentPerson = Index;
  FSwitching = true;
  ui->TabPersonas->setCurrentIndex(Index);
  ui->ComboOrigen->setCurrentIndex(Index);
  FSwitching = false;
  MostrarPersona(Index);
}

// Accepts an account that exists in the chart and is marked MOVIMIENTO, and shows its description.
// An unknown or unmarked one empties the box; with the chart closed nothing is touched.
bool Tk7TipoRetencionForm::ValidarCuenta(QLineEdit* Box, QLabel* Label) {
  if (!FAccountsOpen) return false;
  TTarvelTable* chart = shell::BancosFiles()->DbCuentasContab;
  const std::string code = StdText(Box->text());
  if (code.empty() || !chart->Locate("CODIGO", data::TVariant(code), 0)) {
    Box->clear();
    return false;
  }
  // An account that exists but takes no movements is refused with a message, unlike an unknown
  // code, which is cleared silently.
  if (!chart->FieldByName("MOVIMIENTO")->AsBoolean()) {
    ShowStandardMessage(113);
    Box->clear();
    return false;
  }
  Label->setText(QText(chart->FieldByName("DESCRIPCION")->AsString()));
  return true;
}

// Tag 0 is the purchases account, any other value the sales account, as set in the constructor's
// groups.
void Tk7TipoRetencionForm::Edit_CtaComprasExit(int Tag) {
  if (Tag == 0) ValidarCuenta(ui->Edit_CtaCompras, ui->LabelCtaCompras);
  else ValidarCuenta(ui->Edit_CtaVentas, ui->LabelCtaVentas);
}

void Tk7TipoRetencionForm::BCtaCompras006Click(int Tag) {
  if (!FAccountsOpen) return;
  TTarvelTable* chart = shell::BancosFiles()->DbCuentasContab;
  auto made = shell::MakeWindowAs<shell::IInfoPicker>(shell::kInfoPickerClass, this);
  if (!made) return;
  // Checked before the picker is set up, so an empty chart gives a message instead of an empty
  // window.
  if (chart->IsEmpty()) {
    ShowStandardMessage(9);
    return;
  }
  made.Window->SetMinColumnWidth(100);
  made.Window->SetTitle("INFORMACION DE CUENTAS");
  made.Window->SetTables(chart, chart);
  made.Window->SetCodeMask(shell::SistemaFiles()->GetAccountFormat());
  made.Window->InitForm();
  made.Window->ReloadFromFirst();
  made.Form->ShowModal();
  QLineEdit* box = Tag == 0 ? ui->Edit_CtaCompras : ui->Edit_CtaVentas;
  box->setText(QText(made.Window->SelectedKey()));
  // Setting the text from code does not count as the end of an edit, so the check that follows
  // typing is called by hand.
  Edit_CtaComprasExit(Tag);
}

void Tk7TipoRetencionForm::ShowDetail() {
  ui->ListaVisualizar->clear();
  // The rows follow FDetail, whose new entries are added in the order the persons were visited,
  // not by person number.
  for (const TNodosRetencion& n : FDetail) {
    auto* item = new QTreeWidgetItem;
    // An entry whose person number has no name in FPersons is listed with an empty one.
    item->setText(0, n.Person < static_cast<int>(FPersons.size()) ? QText(FPersons[n.Person].LongName) : QString());
    const double values[] = {n.Percentage, n.Base, n.Threshold, n.Subtrahend};
    for (int c = 0; c < 4; ++c) {
      item->setText(c + 1, QText(Amount(values[c])));
      item->setTextAlignment(c + 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The kind means something only with a subtrahend above 0; otherwise the column says there is
    // none.
    item->setText(5, n.Subtrahend > 0 ? QString::fromUtf8(kKinds[n.SubtrahendKind < 2 ? n.SubtrahendKind : 0])
                                      : QStringLiteral("Sin Sustraendo."));
    ui->ListaVisualizar->addTopLevelItem(item);
  }
}

// Writes one person's row under the key Code plus P.Person. For an edit the caller must already
// have positioned Detail on that row, as Modify does with FindKey.
void Tk7TipoRetencionForm::GrabarDetalle(TTarvelTable& Detail, const TNodosRetencion& P, int Code, bool Insert) {
  if (Insert) Detail.Insert();
  else Detail.Edit();
  Detail.FieldByName("FRETD_CODIGO")->SetAsInteger(Code);
  Detail.FieldByName("FRETD_PERSONA")->SetAsInteger(P.Person);
  Detail.FieldByName("FRETD_PORCENTAJE")->SetAsFloat(P.Percentage);
  Detail.FieldByName("FRETD_BASE")->SetAsFloat(P.Base);
  Detail.FieldByName("FRETD_MAYORQUE")->SetAsFloat(P.Threshold);
  Detail.FieldByName("FRETD_SUSTRAENDO")->SetAsFloat(P.Subtrahend);
  Detail.FieldByName("FRETD_TIPOSUSTRAENDO")->SetAsInteger(P.SubtrahendKind);
  Detail.FieldByName("FRETD_CODECLASIFICA")->SetAsInteger(P.Classification);
  Detail.FieldByName("FRETD_REFERENCIA")->SetAsString(P.Reference);
  // The six-row scale is stored as a single encoded blob; B_Incluir009Click decodes it when the
  // type is edited.
  shell::WriteBlob(Detail, "FRETD_TABLARETENCION", EncodeRetentionScale(P.Scale));
  Detail.Post();
}

// Stores a new type and its person rows, then adds it to the list without reading the tables
// again. Persons never shown on the page have no FDetail entry and so get no row.
void Tk7TipoRetencionForm::Include() {
  shell::TProveedoresFiles* files = shell::ProveedoresFiles();
  TTarvelTable* types = files->FP_RETENCIONESTIPO;
  const std::string description = StdText(ui->EditDescripcion->text());
  // Refreshed first, so the duplicate test sees the rows as they now stand.
  types->Refresh();
  if (types->FindKey({data::TVariant(description)})) {
    ui::MessageDlg(std::string("Ya existe un registro con esta descripción."), ui::TMsgDlgType::mtWarning, ui::mbOK);
    // Leaves the page and FDetail as they are, so the user can change the description and save
    // again.
    return;
  }
  types->Insert();
  types->FieldByName("FRET_DESCRIPCION")->SetAsString(description);
  types->FieldByName("FRET_CTACOMPRAS")->SetAsString(StdText(ui->Edit_CtaCompras->text()));
  types->FieldByName("FRET_CTAVTAS")->SetAsString(StdText(ui->Edit_CtaVentas->text()));
  types->FieldByName("FRET_CORRELATIVO")->SetAsInteger(static_cast<int>(Real(ui->EditCorrelativoCxC)));
  types->FieldByName("FRET_CORRELATIVOCXP")->SetAsInteger(static_cast<int>(Real(ui->EditCorrelativoCxP)));
  types->FieldByName("FRET_ACTIVARCORRELATIVO")->SetAsBoolean(ui->CheckCorrelativoCxC->isChecked());
  types->FieldByName("FRET_ACTIVARCORRELATIVOCXP")->SetAsBoolean(ui->CheckCorrelativoCxP->isChecked());
  types->FieldByName("FRET_FORMATOIMPRESION")->SetAsString(FormatName(ui->ComboFormatoCxC));
  types->FieldByName("FRET_FORMATOIMPRESIONCXP")->SetAsString(FormatName(ui->ComboFormatoCxP));
  types->FieldByName("FRET_READONLY")->SetAsBoolean(false);
  types->Post();
  auto node = std::make_unique<TNodosRetencion>();
  TNodosRetencion& n = *node;
  // The code is set nowhere above; it is read back after Post because the detail rows need it as
  // their key.
  n.Code = types->FieldByName("FRET_CODIGO")->AsInteger();
  n.Description = description;
  n.PurchasesAccount = StdText(ui->Edit_CtaCompras->text());
  n.SalesAccount = StdText(ui->Edit_CtaVentas->text());
  n.Correlative = static_cast<int>(Real(ui->EditCorrelativoCxC));
  n.CorrelativeCxP = static_cast<int>(Real(ui->EditCorrelativoCxP));
  n.CorrelativeOn = ui->CheckCorrelativoCxC->isChecked();
  n.CorrelativeCxPOn = ui->CheckCorrelativoCxP->isChecked();
  n.FormatIndex = ui->ComboFormatoCxC->currentIndex();
  n.FormatCxPIndex = ui->ComboFormatoCxP->currentIndex();
  for (const TNodosRetencion& p : FDetail) {
    // Always an insert, since a type just created has no detail rows to replace.
    GrabarDetalle(*files->FP_RETENCIONESDETALLE, p, n.Code, true);
    if (p.Person >= 0 && p.Person < static_cast<int>(kMaxPersonTypes)) n.Percentages[p.Person] = p.Percentage;
  }
  auto* item = new QTreeWidgetItem;
  item->setData(0, kTypeRole, QVariant::fromValue<void*>(node.get()));
  ShowType(item, n);
  // The node joins FTypes before ListClick runs, which then finds the list not empty and removes
  // the blank placeholder.
  FTypes.push_back(std::move(node));
  ui->ListaRetenciones->addTopLevelItem(item);
  ListClick();
  ui->MainPage->setCurrentWidget(ui->TabRetenciones);
  MostrarBotones("111001");
  // Cleared last: the steps above still read the controls and FDetail.
  ResetPage(true);
  FDetail.clear();
}

// Saves the edited type. The type row is written only if one of its own fields differs, and the
// person rows only where they are marked changed.
void Tk7TipoRetencionForm::Modify() {
  if (!FEdited) return;
  shell::TProveedoresFiles* files = shell::ProveedoresFiles();
  // Refers to the node inside FTypes, so the list shows the new values without being loaded again.
  TNodosRetencion& n = *FEdited;
  const bool same = n.Correlative == static_cast<int>(Real(ui->EditCorrelativoCxC)) &&
                    n.CorrelativeCxP == static_cast<int>(Real(ui->EditCorrelativoCxP)) &&
                    n.CorrelativeOn == ui->CheckCorrelativoCxC->isChecked() &&
                    n.CorrelativeCxPOn == ui->CheckCorrelativoCxP->isChecked() &&
                    n.PurchasesAccount == StdText(ui->Edit_CtaCompras->text()) &&
                    n.SalesAccount == StdText(ui->Edit_CtaVentas->text()) &&
                    n.FormatIndex == ui->ComboFormatoCxC->currentIndex() &&
                    n.FormatCxPIndex == ui->ComboFormatoCxP->currentIndex();
  if (!same) {
    TTarvelTable* types = files->FP_RETENCIONESTIPO;
    types->Refresh();
    n.Correlative = static_cast<int>(Real(ui->EditCorrelativoCxC));
    n.CorrelativeCxP = static_cast<int>(Real(ui->EditCorrelativoCxP));
    n.CorrelativeOn = ui->CheckCorrelativoCxC->isChecked();
    n.CorrelativeCxPOn = ui->CheckCorrelativoCxP->isChecked();
    n.PurchasesAccount = StdText(ui->Edit_CtaCompras->text());
    n.SalesAccount = StdText(ui->Edit_CtaVentas->text());
    n.FormatIndex = ui->ComboFormatoCxC->currentIndex();
    n.FormatCxPIndex = ui->ComboFormatoCxP->currentIndex();
    // The description is a sure way back to the row because its box is disabled during an edit. If
    // the row is not found, no type row is written.
    if (types->FindKey({data::TVariant(n.Description)})) {
      types->Edit();
      types->FieldByName("FRET_CTACOMPRAS")->SetAsString(n.PurchasesAccount);
      types->FieldByName("FRET_CTAVTAS")->SetAsString(n.SalesAccount);
      types->FieldByName("FRET_CORRELATIVO")->SetAsInteger(n.Correlative);
      types->FieldByName("FRET_CORRELATIVOCXP")->SetAsInteger(n.CorrelativeCxP);
      types->FieldByName("FRET_ACTIVARCORRELATIVO")->SetAsBoolean(n.CorrelativeOn);
      types->FieldByName("FRET_ACTIVARCORRELATIVOCXP")->SetAsBoolean(n.CorrelativeCxPOn);
      types->FieldByName("FRET_FORMATOIMPRESION")->SetAsString(FormatName(ui->ComboFormatoCxC));
      types->FieldByName("FRET_FORMATOIMPRESIONCXP")->SetAsString(FormatName(ui->ComboFormatoCxP));
      types->Post();
    }
  }
  TTarvelTable* detail = files->FP_RETENCIONESDETALLE;
  for (const TNodosRetencion& p : FDetail) {
    if (!p.Changed) continue;
    // A person first visited during this edit may have no row yet, so the search decides between
    // insert and edit.
    const bool found = detail->FindKey({data::TVariant(n.Code), data::TVariant(p.Person)});
    GrabarDetalle(*detail, p, n.Code, !found);
    if (p.Person >= 0 && p.Person < static_cast<int>(kMaxPersonTypes)) n.Percentages[p.Person] = p.Percentage;
  }
  // The row is found by comparing node pointers, which does not depend on its position.
  for (int i = 0; i < ui->ListaRetenciones->topLevelItemCount(); ++i)
    if (NodeOf(ui->ListaRetenciones->topLevelItem(i)) == FEdited) ShowType(ui->ListaRetenciones->topLevelItem(i), n);
  ui->MainPage->setCurrentWidget(ui->TabRetenciones);
  MostrarBotones("111001");
  ResetPage(true);
  FDetail.clear();
}

void Tk7TipoRetencionForm::Delete() {
  QTreeWidgetItem* item = ui->ListaRetenciones->currentItem();
  TNodosRetencion* n = NodeOf(item);
  // Nothing selected, or the blank placeholder: there is nothing to delete.
  if (!n) return;
  if (ui::MessageDlg("Eliminar " + n->Description + ". Confirme su selección.", ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  shell::TProveedoresFiles* files = shell::ProveedoresFiles();
  TTarvelTable* detail = files->FP_RETENCIONESDETALLE;
  // The person rows first, then the type.
  detail->Refresh();
  // The numbers up to kMaxPersonTypes are tried, not just those in FPersons, so rows of persons no
  // longer listed go as well.
  for (std::size_t p = 0; p < kMaxPersonTypes; ++p)
    if (detail->FindKey({data::TVariant(n->Code), data::TVariant(static_cast<int>(p))})) detail->Delete();
  TTarvelTable* types = files->FP_RETENCIONESTIPO;
  types->Refresh();
  if (!types->FindKey({data::TVariant(n->Description)})) return;
  types->Delete();
  // The item goes before its node, to which it still points; n stays valid until the erase below
  // frees it.
  delete item;
  for (auto it = FTypes.begin(); it != FTypes.end(); ++it)
    if (it->get() == n) {
      FTypes.erase(it);
      break;
    }
  ListClick();
}

// Carries out the button whose tag arrives: 0 adds, 1 edits, 2 deletes, 3 saves, 4 shows the
// summary, 7 opens the scale and 10 goes back or closes. Selected is null when no real type is
// current.
void Tk7TipoRetencionForm::B_Incluir009Click(int Tag) {
  TNodosRetencion* selected = NodeOf(ui->ListaRetenciones->currentItem());
  switch (Tag) {
    case 0:
      ResetPage(true);
      ui->MainPage->setCurrentWidget(ui->TabIncluir);
      // Mode 1 makes the save button call Include; mode 2, set when editing, makes it call Modify
      // on FEdited.
      FEditMode = 1;
      FEdited = nullptr;
      ui->EditDescripcion->setEnabled(true);
      ui->EditDescripcion->setFocus();
      MostrarBotones("000111");
      // Pages left from an abandoned edit must not be saved with the new type.
      FDetail.clear();
      break;
    case 1:
      if (!selected) break;
      if (selected->ReadOnly) {
        ShowStandardMessage(116);
        break;
      }
      // Reset comes before the fields are filled, as it would wipe them, and it puts
      // FCurrentPerson at 0 to match the person shown below.
      ResetPage(true);
      ui->MainPage->setCurrentWidget(ui->TabIncluir);
      FEditMode = 2;
      FEdited = selected;
      FDetail.clear();
      ui->EditDescripcion->setText(QText(selected->Description));
      // Correlatives are whole numbers but the box takes scaled ones: 25 goes in as 250000 and
      // Real gives 25 again.
      ui->EditCorrelativoCxC->SetInitText(Money(selected->Correlative));
      ui->EditCorrelativoCxP->SetInitText(Money(selected->CorrelativeCxP));
      ui->CheckCorrelativoCxC->setChecked(selected->CorrelativeOn);
      ui->CheckCorrelativoCxP->setChecked(selected->CorrelativeCxPOn);
      ui->Edit_CtaCompras->setText(QText(selected->PurchasesAccount));
      ui->Edit_CtaVentas->setText(QText(selected->SalesAccount));
      ui->ComboFormatoCxC->setCurrentIndex(selected->FormatIndex);
      ui->ComboFormatoCxP->setCurrentIndex(selected->FormatCxPIndex);
      // Fills the description labels; an account no longer valid in the chart is emptied here, and
      // Modify then sees it as a change.
      ValidarCuenta(ui->Edit_CtaCompras, ui->LabelCtaCompras);
      ValidarCuenta(ui->Edit_CtaVentas, ui->LabelCtaVentas);
      ui->EditDescripcion->setEnabled(false);
      {
        TTarvelTable* detail = shell::ProveedoresFiles()->FP_RETENCIONESDETALLE;
        detail->Refresh();
        // Loads the persons that have a row. Entries loaded here are not marked changed by this
        // code, so GuardarPersona can mark the ones the user alters.
        for (std::size_t p = 0; p < kMaxPersonTypes; ++p) {
          if (!detail->FindKey({data::TVariant(selected->Code), data::TVariant(static_cast<int>(p))})) continue;
          TNodosRetencion person;
          person.Person = static_cast<int>(p);
          person.Percentage = detail->FieldByName("FRETD_PORCENTAJE")->AsFloat();
          person.Base = detail->FieldByName("FRETD_BASE")->AsFloat();
          person.Threshold = detail->FieldByName("FRETD_MAYORQUE")->AsFloat();
          person.Subtrahend = detail->FieldByName("FRETD_SUSTRAENDO")->AsFloat();
          person.SubtrahendKind = static_cast<std::uint8_t>(detail->FieldByName("FRETD_TIPOSUSTRAENDO")->AsInteger());
          person.Classification = detail->FieldByName("FRETD_CODECLASIFICA")->AsInteger();
          person.Reference = detail->FieldByName("FRETD_REFERENCIA")->AsString();
          person.Scale = DecodeRetentionScale(shell::ReadBlob(*detail, "FRETD_TABLARETENCION"));
          FDetail.push_back(person);
        }
      }
      MostrarPersona(0);
      ui->EditPorcentaje->setFocus();
      MostrarBotones("000111");
      break;
    case 2:
      if (!selected) break;
      if (selected->ReadOnly) {
        ShowStandardMessage(116);
        break;
      }
      Delete();
      break;
    case 3:
      // The person on screen may not be in FDetail yet, or only with older figures, so the page is
      // stored before saving.
      GuardarPersona();
      if (FEditMode == 1) Include();
      else if (FEditMode == 2) Modify();
      break;
    case 4:
      // Stored first so that the summary includes the page being typed.
      GuardarPersona();
      ShowDetail();
      ui->MainPage->setCurrentWidget(ui->TabVisualizar);
      MostrarBotones("000001");
      break;
    case 7:
      // A scale and a fixed percentage exclude each other, so the scale page opens only while the
      // percentage is not above zero.
      if (Real(ui->EditPorcentaje) > 0) {
        ui::MessageDlg(std::string("Tablas de retención solo válidas para % en cero."), ui::TMsgDlgType::mtInformation,
                       ui::mbOK);
        break;
      }
      ui->MainPage->setCurrentWidget(ui->TabEscalar);
      MostrarBotones("000001");
      break;
    case 10:
      // Goes back one level: from the summary or the scale to the edit page, from there to the
      // list, and from the list out of the window.
      if (ui->MainPage->currentWidget() == ui->TabRetenciones) {
        Close();
        // Returns at once, since the count label need not be updated in a window that is closing.
        return;
      }
      if (ui->MainPage->currentWidget() == ui->TabIncluir) {
        // Leaves without saving; what was typed stays in FDetail until the next add or edit clears
        // it.
        ui->MainPage->setCurrentWidget(ui->TabRetenciones);
        MostrarBotones("111001");
      } else {
        ui->MainPage->setCurrentWidget(ui->TabIncluir);
        MostrarBotones("000111");
      }
      break;
    default: break;
  }
  // The page may have changed in any of the cases above, and the count is visible on the list page
  // only.
  CountLabel();
}

}  // namespace tarvel::config

#include "moc_TipoRetencionForm.cpp"
