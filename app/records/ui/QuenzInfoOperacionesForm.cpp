/*
 * Shows inventory operations in a paged list, filtered by kind, status, user and search text.
 * RunInquiry opens the operation table, sets the filter, builds columns and menus and then blocks
 * in the modal window. A click on a kind or status goes through a new search, which sets range and
 * filter again and refills the list. FillRows reads one page from the shared cursor and leaves it
 * just after that page, and the paging methods count their moves from there. Row number is the
 * common index of the list, RowKeys, RowTexts and OperationRows, and an empty key marks a row
 * without a record.
 */
#include "app/records/ui/QuenzInfoOperacionesForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QCheckBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "app/records/core/DocumentActions.h"
#include "app/records/core/OperationRules.h"
#include "app/records/core/SearchRules.h"
#include "app/records/ui/QuenzInfoItemsForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzInfoOperacionesForm.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

namespace {

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// Cuts at 50 UTF-16 units rather than bytes, so an accented letter is not split in its UTF-8 form.
// Fifty such letters take 100 bytes and still pass whole.
std::string Cut50(const std::string& text) {
  const QString q = Qs(text);
  return q.size() > 50 ? q.left(50).toStdString() : text;
}

// Moves the cursor Count records (negative: back), stopping at either end
// or when Step answers false; answers the records moved.
int StepCursor(TTarvelTable& Table, int Count, const std::function<bool()>& Step) {
  // The end is tested before each move and Step runs after it, so a record reached just before
  // Step says no is still counted. A Count of 0 moves nothing.
  int moved = 0;
  const int direction = Count < 0 ? -1 : 1;
  for (int i = 0; i < std::abs(Count); ++i) {
    if (direction < 0 ? Table.Bof() : Table.Eof()) break;
    Table.MoveBy(direction);
    ++moved;
    if (!Step()) break;
  }
  return moved;
}

}  // namespace

TQuenzInfoOperacionesForm::TQuenzInfoOperacionesForm(QWidget* owner)
    : TQuenzInfoForm(owner), operacionesUi(std::make_unique<Ui::TQuenzInfoOperacionesForm>()) {
  // setupUi applies the geometry stored in this form's own design, so the one set by the base
  // window is kept and put back.
  const QRect keep = geometry();
  operacionesUi->setupUi(this);
  setGeometry(keep);
  operacionesUi->N1->setSeparator(true);
  operacionesUi->Raya_Moneda->setSeparator(true);
  // Radio groups whose checked item a second click unchecks.
  auto group = [this](std::initializer_list<QAction*> items) {
    auto* g = new QActionGroup(this);
    g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* a : items) g->addAction(a);
    return g;
  };
  // Kinds, statuses and currencies are separate groups, so a choice in one leaves the others
  // alone. Checking an item in code also unchecks its neighbours: checking kind 1 and then kind 3
  // leaves only 3.
  FKindGroup = group({operacionesUi->Title_Transferencia, operacionesUi->Title_Cargo, operacionesUi->Title_Descargo,
                      operacionesUi->Title_Ajuste, operacionesUi->Title_Requisiciones, operacionesUi->Title_Solicita});
  FStatusGroup = group({operacionesUi->Menu_Pendientes, operacionesUi->Menu_Transito, operacionesUi->Menu_Procesadas,
                        operacionesUi->Menu_Anuladas});
  FCurrencyGroup = group({operacionesUi->Menu_MonedaOriginal, operacionesUi->Menu_MonedaNacional});
  // The first click on "Moneda Nacional" warns what its amounts are (before
  // the list is shown again).
  connect(operacionesUi->Menu_MonedaNacional, &QAction::triggered, this, [this] {
    // Qt calls slots in the order they were connected. This one is connected in the constructor,
    // before AddKindButton connects the same item to the search, and so the warning comes before
    // the list is refilled.
    if (FNationalCurrencyWarned) return;
    // Set before the dialog opens and kept for the life of the window, so the text appears at most
    // once per window.
    FNationalCurrencyWarned = true;
    ui::MessageDlg(QStringLiteral("El costo de la transacción refleja el factor de cambio para el momento de la "
                                  "transacción, sin embargo , el factor de cambio para cada uno de los items puede "
                                  "ser diferente, por lo que los montos en moneda nacional pueden ser diferentes "
                                  "al total."),
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
  });
  // A click on a row enables the delete button.
  connect(ListItems, &QListWidget::itemClicked, this, [this] {
    if (QToolButton* b = DeleteButton()) b->setEnabled(true);
  });
  // Paging moves the cursor relatively: the scroll bar is this window's.
  ui->ScrollV->disconnect(this);
  // When actionTriggered arrives, the slider position is already the new one while the value is
  // still the old one. That is why the handler reads sliderPosition and not value.
  connect(ui->ScrollV, &QScrollBar::actionTriggered, this,
          [this](int action) { shell::RunHandler([this, action] { ScrollVScrollRelative(action); }); });
  // Letting go of the slider is handled as a move to the position where it was released.
  connect(ui->ScrollV, &QScrollBar::sliderReleased, this,
          [this] { shell::RunHandler([this] { ScrollVScrollRelative(QAbstractSlider::SliderMove); }); });
}

// Closes the lookup tables here as well, for a window that is destroyed without a finished run.
TQuenzInfoOperacionesForm::~TQuenzInfoOperacionesForm() { CloseOwnedTables(); }

void TQuenzInfoOperacionesForm::FormCreate() {
  TQuenzInfoForm::FormCreate();
  // Applies the present size once more through this class, which is what gives OperationRows its
  // elements.
  SetBufferRows(BufferRows());
  // These are defaults for a plain inquiry. ApplyPickerSettings replaces several of them, so it
  // has to be called after creation and before RunInquiry.
  ShowStatusColumn = ShowKindColumn = OpenWhenNoMatch = 1;
  WindowTitle = "Información de Operaciones";
  AllowedKinds.reset();
  for (int k : {1, 2, 3, 4}) AllowedKinds.set(k);
  EnabledStatuses = {.Pending = true, .Processed = true, .Transit = false};
}

void TQuenzInfoOperacionesForm::Relayout() {
  TQuenzInfoForm::Relayout();
  // The search band is 46 high and the list starts 90 from the top.
  const int w = width(), h = height();
  // The band starts at 44 and is 46 high, so it ends at 90, where the list begins. A change to
  // either number needs the same change to top below.
  ui->CoolBar1->setGeometry(0, 44, w, 46);
  // The panel takes the width left of 108 but never less than 60: a window 150 wide would give 42
  // and gets 60.
  ui->PanelDummy->setGeometry(100, 3, std::max(60, w - 108), 40);
  const int top = 90, bottom = h - 20;
  ui->ScrollV->setGeometry(w - ui->ScrollV->width(), top, ui->ScrollV->width(), bottom - top);
  ui->ScrollBoxTitle->setGeometry(0, top, w - ui->ScrollV->width(), bottom - top);
  // the payment panel lies over the list
  if (FPaymentParts.PanelPago)
    PlacePaymentPanel(FPaymentParts, ui->ScrollBoxTitle->geometry().adjusted(0, 0, ui->ScrollV->width(), 0));
}

// Keeps the parallel array in step with the base buffers, with one spare element. Assigning drops
// all row data, so the rows must be filled again afterwards.
void TQuenzInfoOperacionesForm::SetBufferRows(int Rows) {
  TQuenzInfoForm::SetBufferRows(Rows);
  OperationRows.assign(BufferRows() + 1, RegUnicoOperacion{});
}

// The selected key is the row number written as text. An empty key, a text that is no number or a
// row past the buffer all give null. The pointer refers to the row buffer, whose contents the next
// fill overwrites.
const RegUnicoOperacion* TQuenzInfoOperacionesForm::SelectedRow() const {
  if (FSelectedKey.empty()) return nullptr;
  try {
    const std::size_t row = std::stoul(FSelectedKey);
    return row < OperationRows.size() ? &OperationRows[row] : nullptr;
  } catch (...) {
    return nullptr;
  }
}

const RegUnicoOperacion* TQuenzInfoOperacionesForm::CurrentRow() const {
  const int row = ListItems->currentRow();
  // An empty list still shows a placeholder item that can be the current row. Its key is empty, so
  // it is refused here like a row out of range.
  if (row < 0 || row >= static_cast<int>(OperationRows.size()) || RowKeys[row].empty()) return nullptr;
  return &OperationRows[row];
}

// Turns the inquiry into a picker by overwriting the opening values, without touching the table.
// The menus take these values when the window is built, so a call made after that would not reach
// them.
void TQuenzInfoOperacionesForm::ApplyPickerSettings(const shell::TDocumentPickerSettings& S) {
  StartAtEnd = true;
  for (const std::string& name : S.HiddenKindItems)
    for (auto [a, code] : KindItems())
      if (a->objectName().toStdString() == name) a->setVisible(false);
  TransitVisible = S.TransitVisible ? 1 : 0;
  SharedDocuments = S.SharedDocuments ? 1 : 0;
  ShowDeleteButton = 0;
  WindowTitle = S.Title;
  InitialKind = static_cast<std::uint8_t>(S.InitialKind);
  // The user filter is the opposite of sharing: when documents are not shared, the picker is
  // limited to the current user.
  FilterByUser = S.SharedDocuments ? 0 : 1;
  // With this at 0, RunInquiry shows message 9 and returns when the filter matches nothing,
  // instead of opening an empty picker.
  OpenWhenNoMatch = 0;
  AllowedKinds.reset();
  for (int k : S.AllowedKinds) AllowedKinds.set(k);
  CheckedKinds.reset();
  for (int k : S.CheckedKinds) CheckedKinds.set(k);
  EnabledStatuses = {S.PendingEnabled, S.ProcessedEnabled, S.TransitEnabled};
  CheckedStatuses = {S.PendingChecked, S.ProcessedChecked, S.TransitChecked};
  HideKindButton = S.HideKindButton ? 1 : 0;
}

// Answers nothing when no row was selected. The fields are copied, so the result stays good after
// the window and its rows are gone.
std::optional<shell::TPickedDocument> TQuenzInfoOperacionesForm::PickedRow() const {
  const RegUnicoOperacion* r = SelectedRow();
  if (!r) return std::nullopt;
  return shell::TPickedDocument{r->InternalNumber, r->Kind, r->Status, r->Document, r->Series, r->Responsible};
}

// Gives the plain index name for the current search number, without the suffix that MapIndexName
// adds.
std::string TQuenzInfoOperacionesForm::DocumentSearchIndexName() {
  switch (CurrentIndexNumber()) {
    case 1: return "FTI_KEYDOCUMENTO";
    case 2: return "FTI_KEYFECHA";
    case 3: return "FTI_KEYPERSONACONTACTO";
    case 4: return "FTI_KEYRESPONSABLE";
    default: {
      const int k = FirstSearchableIndex();
      // The definitions are updated before they are counted. If no searchable index exists the
      // name is empty.
      Table->TarvelIndexDefs().Update();
      return k < Table->TarvelIndexDefs().Count() ? Table->TarvelIndexDefs()[k]->Name() : std::string();
    }
  }
}

// Gives the menu items other captions, so the same items can stand for other kinds. The main
// menu's caption wins, and the fallback serves when there is no menu module or no such entry. The
// check marks are cleared because they belonged to the earlier meaning.
void TQuenzInfoOperacionesForm::TakeKindCaptions(const std::vector<TKindCaption>& Captions) {
  for (const TKindCaption& c : Captions) {
    std::string caption = c.Fallback;
    if (shell::MenuDataModule() != nullptr)
      if (shell::TMenuItem* m = shell::MenuDataModule()->FindComponent(c.MenuItem)) caption = m->Caption();
    c.Item->setText(Qs(caption));
    c.Item->setChecked(false);
  }
}

// The status items are set before the kinds because the loop at the end asks whether "Procesadas"
// is checked. The voided item follows the settings of transit for both its visibility and its
// enabling.
void TQuenzInfoOperacionesForm::SetUpChoiceItems(bool TransitShown) {
  operacionesUi->Menu_Pendientes->setEnabled(EnabledStatuses.Pending);
  operacionesUi->Menu_Pendientes->setChecked(CheckedStatuses.Pending);
  operacionesUi->Menu_Procesadas->setEnabled(EnabledStatuses.Processed);
  operacionesUi->Menu_Procesadas->setChecked(CheckedStatuses.Processed);
  operacionesUi->Menu_Transito->setVisible(TransitShown);
  operacionesUi->Menu_Transito->setEnabled(EnabledStatuses.Transit);
  operacionesUi->Menu_Transito->setChecked(CheckedStatuses.Transit);
  operacionesUi->Menu_Anuladas->setVisible(TransitShown);
  operacionesUi->Menu_Anuladas->setEnabled(EnabledStatuses.Transit);
  for (auto [a, code] : KindItems()) {
    // Unless processed documents are chosen, only the kind the window was opened with can be
    // picked. With initial kind 2 and pending checked, kinds 1, 3 and 4 are disabled even when
    // they are allowed.
    a->setEnabled(AllowedKinds.test(code) && (operacionesUi->Menu_Procesadas->isChecked() || InitialKind == code));
    a->setChecked(CheckedKinds.test(code));
  }
}

void TQuenzInfoOperacionesForm::AddSourceWarehouseColumn() {
  shell::TMenuItem* deposits =
      shell::MenuDataModule() ? shell::MenuDataModule()->FindComponent("Menu_Depositos") : nullptr;
  // The column appears only when the main menu has a visible warehouse entry and the table holds
  // at least one record.
  if (!deposits || !deposits->Visible()) return;
  bool empty = true;
  // The table is opened first to learn whether it is empty. AddColumn then takes over this same
  // open table, because name and index match the spare lookup.
  OpenLookupTable("Sdepositos", "", empty);
  if (!empty)
    AddColumn(ckLookup, "", "FDP_CODIGO", "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS", "Sdepositos", 0, 0,
              MenuTitle("Menu_Depositos", "&Depósitos") + " Origen", "", "FTI_DEPOSITOSOURCE");
}

void TQuenzInfoOperacionesForm::ShowSearchBoxUpTo(int Last) {
  if (FixedSearchControls) return;
  const int k = CurrentIndexNumber();
  // With Last at 3, numbers 1 to 3 show the text box, while 0 and 4 show the empty panel in its
  // place.
  const bool search = k >= 1 && k <= Last;
  ui->TextSearch->setVisible(search);
  ui->PanelDummy->setVisible(!search);
}

// ---- kinds and statuses ----

std::vector<std::pair<QAction*, int>> TQuenzInfoOperacionesForm::KindItems() const {
  // The one place that ties a menu item to its kind code. Caption, filter, range and enabling loop
  // over this list, and the pair order decides which item is handled first.
  return {{operacionesUi->Title_Transferencia, 1},  {operacionesUi->Title_Cargo, 2},
          {operacionesUi->Title_Descargo, 3},       {operacionesUi->Title_Ajuste, 4},
          {operacionesUi->Title_Requisiciones, 30}, {operacionesUi->Title_Solicita, 31}};
}

std::vector<std::pair<QAction*, int>> TQuenzInfoOperacionesForm::StatusItems(bool WithVoided) const {
  std::vector<std::pair<QAction*, int>> items{
      {operacionesUi->Menu_Procesadas, 1}, {operacionesUi->Menu_Pendientes, 2}, {operacionesUi->Menu_Transito, 4}};
  // The voided status is added only on request. The caption asks without it, while the filter and
  // the lines window ask with it.
  if (WithVoided) items.emplace_back(operacionesUi->Menu_Anuladas, 5);
  return items;
}

int TQuenzInfoOperacionesForm::SelectedKind() const {
  std::vector<TCodeItem> items;
  for (auto [a, code] : KindItems()) items.push_back({code, a->isChecked(), a->isEnabled()});
  return SelectedCode(items);
}

int TQuenzInfoOperacionesForm::SelectedStatus(bool WithVoided) const {
  // Passes both the check mark and the enabled state of every item, so the choice of the code is
  // left to one rule that SelectedKind uses too.
  std::vector<TCodeItem> items;
  for (auto [a, code] : StatusItems(WithVoided)) items.push_back({code, a->isChecked(), a->isEnabled()});
  return SelectedCode(items);
}

bool TQuenzInfoOperacionesForm::NationalCurrencyChecked() const {
  return operacionesUi->Menu_MonedaNacional->isChecked();
}

// The caption comes from the main menu when that has the entry, otherwise from Fallback. Both go
// through the same conversion, so a fallback may be written with its ampersand.
std::string TQuenzInfoOperacionesForm::MenuTitle(const std::string& Name, const std::string& Fallback) {
  std::string caption = Fallback;
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name)) caption = item->Caption();
  return shell::MenuCaptionToTitle(caption, false, U'&');
}

bool TQuenzInfoOperacionesForm::ModuleSharesDocuments(int Kind) {
  auto& modules = shell::UserModuleGlobals().Modulos;
  // Uses find rather than the index operator, so asking about an unknown module does not add an
  // entry to the map. Such a module counts as not sharing.
  const auto found = modules.find(Kind);
  return found != modules.end() && found->second.Basicas[0];
}

// The button is looked up by name because it exists only when ShowDeleteButton was set. Callers
// must be ready for null.
QToolButton* TQuenzInfoOperacionesForm::DeleteButton() const {
  return findChild<QToolButton*>(QStringLiteral("Boton_Borrar"));
}

void TQuenzInfoOperacionesForm::UpdateKindMenu() {
  const bool pending = operacionesUi->Menu_Pendientes->isChecked(),
             processed = operacionesUi->Menu_Procesadas->isChecked();
  // With pending checked, the check mark goes back to the initial kind whatever was clicked
  // before. The enabling below comes after it and does not change the marks.
  if (pending)
    for (auto [a, code] : KindItems()) a->setChecked(code == InitialKind);
  for (auto [a, code] : KindItems()) {
    if (code <= 4) a->setEnabled(AllowedKinds.test(code) && (processed || InitialKind == code));
  }
  // Kind 30 can also be chosen from a window opened on 31, but not the other way round. With
  // initial kind 30 and processed unchecked, kind 31 stays disabled.
  operacionesUi->Title_Requisiciones->setEnabled(AllowedKinds.test(30) &&
                                                 (processed || InitialKind == 30 || InitialKind == 31));
  operacionesUi->Title_Solicita->setEnabled(AllowedKinds.test(31) && (processed || InitialKind == 31));
  operacionesUi->Title_Requisiciones->setVisible(InitialKind == 30 || InitialKind == 31);
  operacionesUi->Menu_Transito->setVisible(InitialKind == 30 || InitialKind == 31);
  operacionesUi->Title_Solicita->setVisible(InitialKind == 31);
}

// Mode and index change together, because the search range depends on the mode and has to fit the
// key fields of the index in use. Before a run there is no table and only the mode is kept.
void TQuenzInfoOperacionesForm::SetSharedMode(std::uint8_t Mode) {
  SharedDocuments = Mode;
  if (Table) Table->SetIndexName(SharedIndexName(Table->IndexName(), Mode != 0));
}

void TQuenzInfoOperacionesForm::GetUserRange(std::int32_t& Low, std::int32_t& High) {
  const TUserRange r = records::GetUserRange(SharedDocuments != 0, shell::SessionUser().UserCode);
  Low = r.Low;
  High = r.High;
}

std::string TQuenzInfoOperacionesForm::MapIndexName(const std::string& Name) {
  // The suffix is added when documents are not shared: FTI_KEYFECHA then becomes
  // FTI_KEYFECHASHARE.
  return SharedDocuments == 0 ? Name + "SHARE" : Name;
}

// The order matters. UpdateKindMenu may move the check mark, so it runs before the kind is read.
// The shared mode is set before the user range, which depends on it. The false answer tells
// ApplySearchRange that these are not sales documents.
bool TQuenzInfoOperacionesForm::ApplyCaption() {
  UpdateKindMenu();
  const int kind = SelectedKind(), status = SelectedStatus(false);
  std::string title;
  for (auto [a, code] : KindItems())
    if (code == kind) title = shell::MenuCaptionToTitle(a->text().toStdString(), false, U'&');
  WindowTitle = InquiryCaption(kind, title, status == 5 ? 0 : status, HistoryPeriodText);
  // For kinds 1 to 3 the module's own option decides about sharing. Other kinds keep the mode
  // already set.
  if (kind >= 1 && kind <= 3) SetSharedMode(ModuleSharesDocuments(kind) ? 1 : 0);
  setWindowTitle(Qs(WindowTitle));
  GetUserRange(UserLow, UserHigh);
  return false;
}

void TQuenzInfoOperacionesForm::ApplySearchRange() {
  // Runs even without a table, since it also refreshes the window title and the user bounds that
  // the range below is built from.
  const bool sales = ApplyCaption();
  if (!Table) return;
  const auto range = SearchKeyRange(CurrentIndexNumber(), SharedDocuments != 0, {UserLow, UserHigh}, SelectedKind(),
                                    SelectedStatus(sales), ui->TextSearch->currentText().toStdString(), sales,
                                    shell::SessionUser().UserCode, GetFormatSettings());
  // A search text that gives no range leaves the present range in force.
  if (!range) return;
  try {
    Table->SetRange(range->Low, range->High);
    // Stored only after SetRange has succeeded, so the two values describe the range that was last
    // accepted and not one that was refused.
    LastRangeLow = range->Low;
    LastRangeHigh = range->High;
  } catch (...) {
    // a value the index does not take leaves the range as it was
  }
}

// Gathers the state of the menus and lets DocumentFilter write the expression. It has to run after
// the kind menu is settled, because it reads the check marks directly.
void TQuenzInfoOperacionesForm::BuildDocumentFilter() {
  TDocumentFilterInput in;
  in.FilterByUser = FilterByUser != 0;
  in.UserCode = shell::SessionUser().UserCode;
  in.PendingChecked = operacionesUi->Menu_Pendientes->isChecked();
  in.ProcessedChecked = operacionesUi->Menu_Procesadas->isChecked();
  in.Status = SelectedStatus(true);
  in.AllBaseKindsChecked = operacionesUi->Title_Transferencia->isChecked() && operacionesUi->Title_Cargo->isChecked() &&
                           operacionesUi->Title_Descargo->isChecked() && operacionesUi->Title_Ajuste->isChecked();
  KindFilterText.clear();
  for (auto [a, code] : KindItems())
    if (a->isChecked()) {
      in.CheckedKinds.push_back(code);
      // Each part ends with its own OR. With kind 2 checked the text is "(FTI_TIPO  = 2) OR ", so
      // a user of KindFilterText must put another condition after it or cut the end off.
      KindFilterText += "(FTI_TIPO  = " + std::to_string(code) + ") OR ";
    }
  FilterExpression = DocumentFilter(in);
  if (Table) Table->SetFilterText(FilterExpression);
  // Comes after the filter is in place, since the filter changes which records the list covers.
  UpdateScrollBar();
}

// Indexes 1 to 3 take a typed text here. The fourth one, by responsible person, hides the box.
void TQuenzInfoOperacionesForm::UpdateSearchControls() { ShowSearchBoxUpTo(3); }

// ---- tool buttons and menus ----

void TQuenzInfoOperacionesForm::SetToolbarImages() {
  TQuenzInfoForm::SetToolbarImages();
}

void TQuenzInfoOperacionesForm::AddToolButtons(QWidget*, QToolBar* Bar, int) {
  operacionesUi->Title_Transferencia->setText(Qs(MenuTitle("TransferenciasOption", "&Transferencias")));
  operacionesUi->Title_Cargo->setText(Qs(MenuTitle("CargosOption", "&Cargos")));
  operacionesUi->Title_Descargo->setText(Qs(MenuTitle("DescargosOption", "&Descargos")));
  operacionesUi->Title_Ajuste->setText(Qs(MenuTitle("AjustesOption", "&Ajustes")));
  for (QAction* a : {operacionesUi->Title_Transferencia, operacionesUi->Title_Cargo, operacionesUi->Title_Descargo,
                     operacionesUi->Title_Ajuste})
    a->setChecked(false);
  AddKindButton(Bar);
  operacionesUi->Menu_Pendientes->setEnabled(EnabledStatuses.Pending);
  operacionesUi->Menu_Pendientes->setChecked(CheckedStatuses.Pending);
  operacionesUi->Menu_Procesadas->setEnabled(EnabledStatuses.Processed);
  operacionesUi->Menu_Procesadas->setChecked(CheckedStatuses.Processed);
  operacionesUi->Menu_Transito->setChecked(CheckedStatuses.Transit);
  for (auto [a, code] : KindItems()) {
    // Kinds above 4 are left to UpdateKindMenu, which has separate rules for 30 and 31.
    if (code > 4) continue;
    a->setEnabled(AllowedKinds.test(code) && (operacionesUi->Menu_Procesadas->isChecked() || InitialKind == code));
    a->setChecked(CheckedKinds.test(code));
  }
  if (ShowDeleteButton) {
    QToolButton* b = AddPlainButton(Bar, "Boton_Borrar", "B&orrar", "Borrar transacción", TToolImage::Delete);
    // The tag decides what DeleteButtonClick does: 1 voids the document, and any other value, such
    // as this 0, deletes a pending one.
    ui::SetTag(b, 0);
    connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DeleteButtonClick(b); }); });
    b->setVisible(operacionesUi->Menu_Pendientes->isChecked());
  }
  if (ShowHistoryButton) {
    QToolButton* b = AddPlainButton(Bar, "Boton_Historico", "&Histórico", "Histórico", TToolImage::ArchivedPeriod);
    connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler([this, b] { SelectHistoryPeriod(b); }); });
  }
  // Range and filter are set before the list is emptied and read, so the first page already comes
  // from the limited cursor. The range goes first because it also settles the kind menu that the
  // filter reads.
  ApplySearchRange();
  BuildDocumentFilter();
  ListItems->clear();
  ReloadFromFirst(true);
}

QAction* TQuenzInfoOperacionesForm::AddKindButton(QToolBar* Bar) {
  TipoButton = AddPlainButton(Bar, "TipoButton", "&Tipo", "Tipo de Transacción", TToolImage::Kind);
  ui::SetTag(TipoButton, 60);
  TipoButton->setMenu(operacionesUi->TipoInventario);
  TipoButton->setPopupMode(QToolButton::InstantPopup);
  TipoButton->setFixedSize(std::max(65, TipoButton->sizeHint().width()), 38);
  // Every item of the menu except the separators leads to ItemsButtonClick, so a change of kind,
  // status or currency always ends in a new search.
  for (QAction* a : operacionesUi->TipoInventario->actions()) {
    if (a->isSeparator()) continue;
    connect(a, &QAction::triggered, this, [this, a] { shell::RunHandler([this, a] { ItemsButtonClick(a); }); });
  }
  // A widget in a tool bar is shown or hidden through the action that wraps it, so that action is
  // returned and not the button.
  for (QAction* a : Bar->actions())
    if (Bar->widgetForAction(a) == TipoButton) return a;
  return nullptr;
}

QToolButton* TQuenzInfoOperacionesForm::AddPlainButton(QToolBar* Bar, const char* Name, const char* Caption,
                                                       const char* Hint, TToolImage Image) {
  // Name is plain ASCII while caption and hint hold accented Spanish letters, hence the different
  // conversions below.
  auto* b = new QToolButton(Bar);
  b->setObjectName(QString::fromLatin1(Name));
  b->setText(QString::fromUtf8(Caption));
  b->setToolTip(QString::fromUtf8(Hint));
  b->setIcon(shell::ToolBarImage16(static_cast<int>(Image)));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Bar->addWidget(b);
  // The size is fixed last, once text, icon and style are known. The width follows the caption but
  // is at least 65, so short captions give equal buttons.
  b->setFixedSize(std::max(65, b->sizeHint().width()), 38);
  return b;
}

void TQuenzInfoOperacionesForm::ItemsButtonClick(QObject* Sender) {
  // Tag 50 marks the detail entry made by BuildDetailMenu. Membership in the kind menu is checked
  // as well, so an item of that menu with the same tag still starts a search.
  if (ui::TagOf(Sender) == 50 && qobject_cast<QAction*>(Sender) &&
      !operacionesUi->TipoInventario->actions().contains(qobject_cast<QAction*>(Sender))) {
    ShowDocumentLines(false, false, false, false);
    return;
  }
  // A kind or status item: its check mark was inverted by the click.
  BusquedaButton1Click(this);
  // The search has replaced the rows, so the buttons that act on a row are disabled again. A click
  // on a row enables the delete button.
  if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
  if (QToolButton* b = DeleteButton()) {
    // Deleting is offered only for pending documents and not in training mode.
    b->setVisible(operacionesUi->Menu_Pendientes->isChecked() && !shell::SessionSettings().ModoEntrenamiento);
    b->setEnabled(false);
  }
}

void TQuenzInfoOperacionesForm::BusquedaButton1Click(QObject* Sender) {
  TQuenzInfoForm::BusquedaButton1Click(Sender);
  if (!SearchRequested) UpdateSearchControls();
  // The flag counts for one search only: it keeps the search controls as they are and is then
  // cleared.
  SearchRequested = false;
}

void TQuenzInfoOperacionesForm::BuildDetailMenu() {
  QAction* item = ToolMenu->addAction(QStringLiteral("&Detalle documento"));
  // ItemsButtonClick recognises the detail entry by this tag, so both numbers have to stay the
  // same.
  ui::SetTag(item, 50);
}

void TQuenzInfoOperacionesForm::BuildIndexMenu() {
  Table->SetIndexName(std::string());
  Table->TarvelIndexDefs().Update();
  MenuButtom->clear();
  // The position in this array is the index number, and the text is the field that index searches.
  // Number 0 has no field and gets no menu item.
  static const char* kSearched[] = {nullptr, "FTI_DOCUMENTO", "FTI_FECHAEMISION", "FTI_PERSONACONTACTO",
                                    "FTI_RESPONSABLE"};
  bool first = true;
  for (int k = 0; k <= 4 && k < Table->TarvelIndexDefs().Count(); ++k) {
    if (Table->TarvelIndexDefs()[k]->Name().empty() || kSearched[k] == nullptr) continue;
    // Counts the visible fields passed before the match, which gives the column on screen, while n
    // is the position in the table. If field 0 is visible, 1 hidden and 2 matches, the column is 1
    // and the field 2.
    int visible = 0;
    for (int n = 0; n < Table->FieldCount(); ++n) {
      data::TField* f = Table->Fields()[n];
      if (!f->Visible()) continue;
      if (f->FieldName() == kSearched[k]) {
        if (first) {
          // The first usable index becomes the current one, for the table and for the shared
          // number alike, so the two agree when the window opens.
          Table->SetIndexName(Table->TarvelIndexDefs()[k]->Name());
          CurrentIndexNumber() = static_cast<std::uint8_t>(k);
          first = false;
        }
        QAction* item = MenuButtom->addAction(Qs(f->DisplayLabel()));
        ui::SetTag(item, k);
        item->setProperty("tag", k);
        connect(item, &QAction::triggered, this, [this, item] { shell::RunHandler([this, item] { IndexMenuClick(item); }); });
        // An index number beyond the arrays still gets its menu item but no column position.
        if (k < static_cast<int>(IndexColumn.size())) {
          IndexColumn[k] = visible;
          IndexField[k] = n;
        }
        break;
      }
      ++visible;
    }
  }
  NoSearchIndex = MenuButtom->actions().isEmpty();
  TwoKeyColumns = MenuButtom->actions().size() > 1;
}

// ---- columns ----

void TQuenzInfoOperacionesForm::FillChoiceItems(ui::TwwDBComboBox* Combo, int ListKind) {
  QStringList items;
  switch (ListKind) {
    case 0:
      items << QStringLiteral("Nulo") << Qs(MenuTitle("TransferenciasOption", "&Transferencias"))
            << Qs(MenuTitle("CargosOption", "&Cargos")) << Qs(MenuTitle("DescargosOption", "&Descargos"))
            << Qs(MenuTitle("AjustesOption", "&Ajustes"));
      // The position in the list is the kind code. The 25 fillers for 5 to 29 keep the next two
      // captions at positions 30 and 31, so none of them may be dropped.
      for (int i = 5; i <= 29; ++i) items << QStringLiteral("Nulo");
      items << Qs(MenuTitle("Requisicion_Emitir", "&Requisiciones"))
            << Qs(MenuTitle("Menu_SolicitarCotizacion", "Solicitud de Cotización"));
      break;
    case 1:
      for (const std::string& s : StatusNames()) items << Qs(s);
      break;
    case 2:
      items << QStringLiteral("Precio de Venta") << QStringLiteral("Convenio de Precio")
            << QStringLiteral("Convenio de Descuento") << QStringLiteral("Precio de Venta")
            << QStringLiteral("Precio con Descuento") << QStringLiteral("Oferta") << QStringLiteral("Presentación");
      break;
    default: break;
  }
  // An unknown ListKind gives the combo an empty list.
  Combo->SetItems(items);
}

void TQuenzInfoOperacionesForm::OpenLookupTable(const std::string& TableName, const std::string& IndexName,
                                                bool& Empty) {
  // The table stays with this local pointer until it is stored at the end, so it is freed if
  // opening it fails.
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetName("LookupTable");
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  const auto& folders = shell::FolderSettings();
  sistema->OpenTable(table.get(), TableName + folders.ExtensionTabla, folders.DirectorioBase + folders.DirectorioDatos,
                     sistema->k7DataBaseI, false);
  if (!IndexName.empty()) table->SetIndexName(IndexName);
  if (!table->Active()) table->Open();
  Empty = table->RecordCount() == 0;
  LookupTable = table.get();
  // Remembers the table just opened, so that the next lookup column asking for the same name and
  // index takes it instead of opening a second one.
  FSpareLookup = {table.get(), TableName, IndexName};
  FOwnedTables.push_back(std::move(table));
}

// Counts open tables only. CloseOwnedTables leaves the closed ones in the list, so the answer then
// goes down without the list getting shorter.
int TQuenzInfoOperacionesForm::OpenOwnedTables() const {
  int open = 0;
  for (const auto& t : FOwnedTables) open += t->Active() ? 1 : 0;
  return open;
}

QWidget* TQuenzInfoOperacionesForm::CreateColumnControl(int Kind, int MaxLength, const std::string& Name,
                                                        int ListKind) {
  QWidget* w = nullptr;
  switch (Kind) {
    case ckTextEdit: {
      auto* e = new ui::TQuenzEdit(this);
      if (MaxLength > 0) e->setMaxLength(MaxLength);
      w = e;
      break;
    }
    case ckNumberEdit: {
      auto* e = new ui::TQuenzNumberEdit(this);
      if (!Name.empty()) {
        // Only a number editor with a name gets the tag and an object name.
        ui::SetTag(e, 10000);
        e->setObjectName(Qs(Name));
      }
      w = e;
      break;
    }
    case ckDateEdit: w = new ui::TQuenzDateEdit(this); break;
    case ckChoiceList: {
      auto* c = new ui::TwwDBComboBox(this);
      FillChoiceItems(c, ListKind);
      w = c;
      break;
    }
    case ckCheckBox: w = new QCheckBox(this); break;
    case ckLookup: {
      auto* c = new ui::TwwDBLookupCombo(this);
      // Allows six pixels per character: a MaxLength of 40 gives a maximum width of at least 240.
      if (MaxLength > 0) c->setMaximumWidth(std::max(c->width(), MaxLength * 6));
      w = c;
      break;
    }
    // An unknown kind still gets a plain widget, so the column's control is not null and can be
    // hidden like the others. The window is the parent of all of them and deletes them.
    default: w = new QWidget(this); break;
  }
  w->setVisible(false);
  return w;
}

void TQuenzInfoOperacionesForm::AddColumn(int Kind, const std::string& IndexName, const std::string& KeyField,
                                          const std::string& DisplayFields, const std::string& LookupTableName,
                                          int ListKind, int MaxLength, const std::string& Title,
                                          const std::string& NumberName, const std::string& FieldName) {
  auto entry = std::make_unique<TNewControl>();
  entry->Control = CreateColumnControl(Kind, MaxLength, NumberName, ListKind);
  entry->Kind = Kind;
  entry->FieldName = FieldName;
  entry->Title = Title;
  if (Kind == ckLookup) {
    // Takes the table left by OpenLookupTable only if both name and index match. Otherwise a new
    // one is opened.
    if (FSpareLookup.Table && FSpareLookup.Name == LookupTableName && FSpareLookup.Index == IndexName) {
      LookupTable = FSpareLookup.Table;
    } else {
      bool empty = false;
      OpenLookupTable(LookupTableName, IndexName, empty);
    }
    // Cleared after one use, so two lookup columns do not share a cursor. The target warehouse
    // column therefore opens its own table after the source column has used the spare one.
    FSpareLookup = {};
    if (auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(entry->Control.data())) {
      combo->SetLookupTable(LookupTable);
      combo->SetLookupField(Qs(KeyField));
      QStringList lines;
      for (const QString& f : Qs(DisplayFields).split(';', Qt::SkipEmptyParts)) {
        int size = 0;
        // A field the table does not have keeps size 0 and is still listed.
        if (data::TField* field = LookupTable->FindField(f.toStdString())) size = field->Size();
        lines << f + '\t' + QString::number(size) + "\t\tF";
      }
      combo->SetSelected(lines);
    }
  }
  // FColumns owns the entry and FColumnList holds a plain pointer to it. Moving the owner into the
  // vector does not move the entry itself, so the pointer stays good.
  FColumnList.push_back(entry.get());
  FColumns.push_back(std::move(entry));
}

void TQuenzInfoOperacionesForm::BuildColumnList() {
  for (int i = 0; i < Table->FieldCount(); ++i) Table->Fields()[i]->SetVisible(true);
  // Both lists are cleared together, because the pointers in the second refer to entries owned by
  // the first.
  FColumns.clear();
  FColumnList.clear();
  if (ShowKindColumn) AddColumn(ckChoiceList, "", "", "", "", 0, 0, "Tipo de Transacción", "", "FTI_TIPO");
  AddColumn(ckTextEdit, "", "", "", "", 0, 0, "Documento", "", "FTI_DOCUMENTO");
  if (ShowStatusColumn) AddColumn(ckChoiceList, "", "", "", "", 1, 0, "Status     ", "", "FTI_STATUS");
  AddColumn(ckDateEdit, "", "", "", "", 0, 0, "Fecha de Emisión", "", "FTI_FECHAEMISION");
  shell::TMenuItem* deposits =
      shell::MenuDataModule() ? shell::MenuDataModule()->FindComponent("Menu_Depositos") : nullptr;
  if (deposits && deposits->Visible()) {
    bool empty = true;
    OpenLookupTable("Sdepositos", "", empty);
    if (!empty) {
      const std::string title = MenuTitle("Menu_Depositos", "&Depósitos");
      AddColumn(ckLookup, "", "FDP_CODIGO", "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS", "Sdepositos", 0, 0,
                title + " Origen", "", "FTI_DEPOSITOSOURCE");
      // Only transfers, kind 1, have a target warehouse. For other kinds the column is left out.
      if (InitialKind == 1)
        AddColumn(ckLookup, "", "FDP_CODIGO", "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS", "Sdepositos", 0, 0,
                  title + " Destino", "", "FTI_DEPOSITODESTINO");
    }
  }
  AddColumn(ckLookup, "CODIGO", "Code", "Nombre;Code;Descripcion", "Susuarios", 0, 40,
            "Usuario" + std::string(18, ' '), "", "FTI_USER");
  AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "No. Items", "", "FTI_TOTALITEMS");
  AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Costo", "", "FTI_TOTALCOSTO");
  AddColumn(ckTextEdit, "", "", "", "", 0, 40, "Responsable", "", "FTI_RESPONSABLE");
  AddColumn(ckTextEdit, "", "", "", "", 0, 40, shell::SessionSettings().NameClasificacion, "", "FTI_DESCRIPCLASIFY");
  AddColumn(ckTextEdit, "", "", "", "", 0, 40, "Propósito", "", "FTI_PROPOSITO");
  AddColumn(ckCheckBox, "", "", "", "", 0, 20, "Items Guardados.", "", "FTI_UPDATEITEMS");
  // Set once the list is complete. It points at a member, so the columns can be used for as long
  // as the window lives.
  LayoutControls = &FColumnList;
}

// ---- running ----

void TQuenzInfoOperacionesForm::RunInquiry(QObject*, bool, const std::string&, const std::string&) {
  // a void left between its two commits is finished (or dropped) first
  records::FinishLeftVoids();
  ListItems->setStyleSheet(QStringLiteral("selection-background-color: rgb(0, 128, 128);"));
  shell::TDataModuleTrans* trans = shell::DataModuleTrans();
  // Another window may already be using the operation files. They are opened here, and closed at
  // the end, only if they were closed on entry.
  HeaderTableWasOpen = trans->FTI_OPERACIONINV->Active() ? 1 : 0;
  bool closeAtEnd = false;
  // Declared before the files are opened, so its destructor tidies up on each early return below
  // and on an exception.
  const TRunEnd atEnd(*this, closeAtEnd);
  closeAtEnd = !HeaderTableWasOpen;
  if (closeAtEnd) trans->TransOpenFiles(nullptr, false);
  Table = trans->FTI_OPERACIONINV;
  Table->Refresh();
  // Tested before the filter is set: a table without records ends with message 9, whatever the
  // settings. The second test, after the filter, applies only when opening without a match is not
  // wanted.
  if (Table->RecordCount() == 0) {
    ShowStandardMessage(9);
    return;
  }
  BuildDocumentFilter();
  if (!OpenWhenNoMatch && Table->RecordCount() == 0) {
    ShowStandardMessage(9);
    return;
  }
  // Columns and detail menu are built before InitForm, which sets up the window. The first search
  // follows only if that succeeds.
  BuildColumnList();
  BuildDetailMenu();
  if (InitForm(this)) {
    BusquedaButton1Click(ui->TextSearch);
    ShowModal();
  }
}

// Undoes the run in steps: filter off, lookup tables closed, operation files closed last. The
// table belongs to the data module, so a filter left on would limit its other users. An exception
// must not leave a destructor, and with separate guards a failure in one step does not skip the
// next.
TQuenzInfoOperacionesForm::TRunEnd::~TRunEnd() {
  try {
    if (FForm.Table && FForm.Table->Active()) {
      FForm.Table->SetFiltered(false);
      FForm.Table->Refresh();
    }
  } catch (...) {
  }
  FForm.CloseOwnedTables();
  try {
    if (FCloseOperationTables) shell::DataModuleTrans()->TransCloseFiles();
  } catch (...) {
  }
}

// The tables are closed but not destroyed, because the lookup combos still point at them. Each has
// its own guard, so one failure does not leave the rest open. A second call does no harm to the
// bookkeeping.
void TQuenzInfoOperacionesForm::CloseOwnedTables() {
  for (auto& t : FOwnedTables) {
    try {
      t->Close();
    } catch (...) {
    }
  }
  LookupTable = nullptr;
  // Without this a later AddColumn could pick up the closed table as its spare lookup.
  FSpareLookup = {};
}

void TQuenzInfoOperacionesForm::FormClose(ui::TCloseAction& Action) {
  TQuenzInfoForm::FormClose(Action);
  try {
    // The range is removed because the cursor is shared and outlives the window. A failure here is
    // swallowed, so the window can still close.
    Table->CancelRange();
    Table->Refresh();
  } catch (...) {
  }
}

// ---- rows ----

void TQuenzInfoOperacionesForm::RowFetched(int Row) {
  if (Row < 0 || Row >= static_cast<int>(OperationRows.size())) return;
  // All fields come from the record the cursor stands on, so FillRows calls this before it moves
  // on. The row is reset first, which leaves no value from the page shown before.
  RegUnicoOperacion& r = OperationRows[Row];
  auto f = [this](const char* name) { return Table->FieldByName(name); };
  r = RegUnicoOperacion{};
  r.InternalNumber = f("FTI_AUTOINCREMENT")->AsInteger();
  r.Kind = f("FTI_TIPO")->AsInteger();
  r.HasLots = f("FTI_TIENELOTES")->AsBoolean();
  r.Document = Cut50(f("FTI_DOCUMENTO")->AsString());
  r.Seller = Cut50(f("FTI_VENDEDORASIGNADO")->AsString());
  r.Responsible = Cut50(f("FTI_RESPONSABLE")->AsString());
  r.CurrencyCode = f("FTI_MONEDA")->AsInteger();
  r.ExchangeFactor = f("FTI_FACTORCAMBIO")->AsCurrency();
  r.SourceWarehouse = f("FTI_DEPOSITOSOURCE")->AsInteger();
  r.TargetWarehouse = f("FTI_DEPOSITODESTINO")->AsInteger();
  r.Status = f("FTI_STATUS")->AsInteger();
  r.Series = f("FTI_SERIE")->AsString();
  r.LotInvoices = f("FTI_FACTURASLOTERANDOM")->AsString();
  r.IssueDate = f("FTI_FECHAEMISION")->AsDateTime();
  r.DueDate = f("FTI_FECHAVENCIDO")->AsDateTime();
  r.Authorised = f("FTI_AUTORIZADOS")->AsInteger();
  r.Contact = f("FTI_PERSONACONTACTO")->AsString();
}

// FillRows asks for money amounts through this method; here it gives the stored amount unchanged.
Currency TQuenzInfoOperacionesForm::CurrencyCellValue(data::TField* Field) { return Field->AsCurrency(); }

void TQuenzInfoOperacionesForm::FillRows(bool Flag, int First) {
  // Reads from the saved bookmark, or from the present cursor position if there is none. It stops
  // at the end of the table, at the visible rows or at the text buffer, whichever comes first.
  ListItems->clear();
  ListItems->setEnabled(false);
  try {
    Table->Refresh();
    if (!SavedBookmark.empty()) Table->GotoBookmark(SavedBookmark);
    const TFormatSettings& fs = GetFormatSettings();
    const int decimals = shell::CommonSettings().DefaultAmountDecimals;
    // A whole number in a number column (the item count) shows as the
    // number itself; other whole numbers keep the grid's zero-filled text.
    const auto countColumn = [this](data::TField* Field) {
      switch (Field->DataType()) {
        case data::ftSmallint: case data::ftInteger: case data::ftWord: case data::ftLargeint: break;
        default: return false;
      }
      for (const TNewControl* c : FColumnList)
        if (c->FieldName == Field->FieldName()) return c->Kind == ckNumberEdit;
      return false;
    };
    int i = First;
    for (; !Table->Eof() && i < VisibleRows && i < static_cast<int>(RowTexts.size()); ++i) {
      // The key is just the row number as text, which SelectedRow turns back into an index.
      RowKeys[i] = std::to_string(i);
      RowFetched(i);
      ListItems->addItem(QStringLiteral("Data"));
      // Runs one past the last column on purpose: that extra cell, and any column without a field,
      // is set to empty text.
      for (int j = 0; j <= ColumnCount; ++j) {
        if (j == ColumnCount || ColumnField[j] < 0) {
          RowTexts[i][j].clear();
          continue;
        }
        data::TField* f = Table->Fields()[ColumnField[j]];
        // Only currency fields with a negative tag take the route that may change the amount. The
        // others fall through to the count test or the grid's usual text.
        if (f->DataType() == data::ftCurrency && f->Tag() < 0)
          RowTexts[i][j] = CurrencyCellText(CurrencyCellValue(f), decimals, fs);
        else if (!f->IsNull() && countColumn(f))
          RowTexts[i][j] = NumberCellText(static_cast<double>(f->AsInteger()), 0, fs);
        else
          RowTexts[i][j] = CellText(j, Table);
      }
      Table->Next();
    }
    // Clears what a longer page left behind. With 12 records after a page of 20, rows 12 to 19
    // lose their keys and no longer count as records.
    for (int r = i; r < static_cast<int>(RowTexts.size()); ++r) {
      RowKeys[r].clear();
      std::fill(RowTexts[r].begin(), RowTexts[r].end(), std::string());
    }
    // The cursor now stands just after the last row shown, so calling FillRows again shows the
    // next page. To start elsewhere, move the cursor and clear this bookmark first.
    SavedBookmark = Table->GetBookmark();
  } catch (...) {
    // the rows read so far stay
  }
  // Must come before the placeholder is added. The count is still 0 then, so an empty list stays
  // disabled.
  ListItems->setEnabled(ListItems->count() > 0);
  if (ListItems->count() == 0) ListItems->addItem(QStringLiteral("$"));
  ListItems->viewport()->update();
  (void)Flag;
}

void TQuenzInfoOperacionesForm::MoveBack(int Count) {
  // Zero or less means one page back: over the rows shown and then a full page more. With 20 of 20
  // rows shown that is 40 records, and with only 12 shown it is 12 + 20 - 1 = 31.
  if (Count <= 0) {
    Count = ListItems->count() + VisibleRows;
    if (ListItems->count() < VisibleRows) --Count;
  }
  try {
    StepCursor(*Table, -Count, [this] { return !LongMoveCancelled; });
  } catch (...) {
  }
  // Without this FillRows would jump back to the old bookmark and the move would be lost.
  SavedBookmark.clear();
  FillRows(false, 0);
}

bool TQuenzInfoOperacionesForm::LongMoveStep() {
  ProgressBar1->setValue(ProgressBar1->value() + 1);
  // A key press or a click waiting for the window asks whether to stop.
  if (++FMoveSteps % 32 == 0) QCoreApplication::processEvents();
  if (FMoveInput) {
    FMoveInput = false;
    // While the question is open eventFilter lets input pass, or it would take the answer for
    // another wish to stop.
    FAsking = true;
    const int answer = ui::MessageDlg(QStringLiteral("Cancelar Operación ?"), ui::TMsgDlgType::mtConfirmation,
                                      ui::mbYes | ui::mbNo);
    FAsking = false;
    if (answer == ui::mrYes) LongMoveCancelled = 1;
  }
  return !LongMoveCancelled;
}

void TQuenzInfoOperacionesForm::MoveTo(int From, int To) {
  LongMoveCancelled = 0;
  LongMoveShown = false;
  LabelUpdate->setText(QStringLiteral("Espere leyendo ... "));
  const int distance = std::abs(To - From);
  ProgressBar1->setRange(0, std::max(1, distance));
  ProgressBar1->setValue(0);
  // Short moves finish without the progress panel; it appears from 21 positions on.
  if (distance > 20) {
    PanelProgress->move((ui->ScrollBoxTitle->width() - PanelProgress->width()) / 2, PanelProgress->y());
    PanelProgress->setVisible(true);
    PanelProgress->raise();
    LongMoveShown = true;
  }
  FMoving = true;
  FMoveSteps = 0;
  FMoveInput = false;
  // The window watches the queue through eventFilter, which sees every
  // event of the application for the window's whole life (TForm): FMoving
  // alone turns the watch on. Taking the window off the application's
  // filters afterwards would leave its keys unhandled from then on.
  try {
    if (To < From) {
      // The cursor stands a page below the top row, so that page is added to the distance. From
      // 100 to 70 with 20 rows gives 50 records back.
      MoveBack(From + VisibleRows - To);
    } else if (To > From) {
      // Goes back over the page shown without asking anything, and then forward with progress and
      // the chance to stop. After a stop the page is filled from the record reached.
      StepCursor(*Table, -(VisibleRows + 1), [] { return true; });
      StepCursor(*Table, To - From, [this] { return LongMoveStep(); });
      SavedBookmark.clear();
      FillRows(false, 0);
    }
  } catch (...) {
  }
  FMoving = false;
  // StepCursor tests this flag in MoveBack too. If it stayed set, the next paging would stop after
  // one record.
  LongMoveCancelled = 0;
  PanelProgress->setVisible(false);
}

bool TQuenzInfoOperacionesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (FMoving && !FAsking) {
    const bool key = Event->type() == QEvent::KeyPress;
    const bool click = Event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
    auto* widget = qobject_cast<QWidget*>(Watched);
    // Only input meant for this window or its children is taken. Events for other windows pass to
    // the base as usual.
    if ((key || click) && widget && (widget == this || isAncestorOf(widget))) {
      FMoveInput = true;
      return true;  // taken from the queue: it only asks to stop
    }
  }
  return TQuenzInfoForm::eventFilter(Watched, Event);
}

void TQuenzInfoOperacionesForm::GoToLastPage() {
  try {
    Table->Last();
    // From the last record, going back one less than a page puts that record on the bottom row:
    // with 20 rows, 19 steps back show 20 records.
    MoveBack(VisibleRows - 1);
    ui->ScrollV->setValue(ui->ScrollV->maximum());
    ScrollPosition = ui->ScrollV->maximum();
  } catch (...) {
  }
}

void TQuenzInfoOperacionesForm::ScrollVScrollRelative(int Action) {
  switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
      // The cursor is one page below the top row, so a page plus one lands one record higher and,
      // in the next case, a page minus one lands one record lower.
      if (ScrollPosition > 0) MoveBack(VisibleRows + 1);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      if (!Table->Eof()) MoveBack(VisibleRows - 1);
      break;
    case QAbstractSlider::SliderPageStepSub:
      MoveBack(0);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      // No move is needed, since the bookmark already points at the record after this page. If the
      // table ends there, the full last page replaces what may be a short one.
      FillRows(false, 0);
      if (Table->Eof()) GoToLastPage();
      break;
    case QAbstractSlider::SliderMove: {
      const int position = ui->ScrollV->sliderPosition();
      // Both ends are reached directly, without stepping through the records between, and this
      // also makes them exact.
      if (position <= 0) ReloadFromFirst(false);
      else if (position >= ui->ScrollV->maximum())
        GoToLastPage();
      else MoveTo(ScrollPosition, position);
      break;
    }
    default: break;
  }
  PanelHint->setVisible(false);
  // Kept as the starting point from which the next slider move measures its distance.
  ScrollPosition = ui->ScrollV->sliderPosition();
}

void TQuenzInfoOperacionesForm::FormKeyDown(int& Key, ui::TShiftState Shift) {
  switch (Key) {
    case ui::VK_PRIOR:
      if (ui->ScrollV->isVisible()) {
        // Changes the bar in code, which does not trigger a scroll action, so the page is not
        // moved twice. It comes before MoveBack because the refill changes the number of items.
        ui->ScrollV->setValue(ui->ScrollV->value() - ListItems->count());
        MoveBack(0);
      }
      break;
    case ui::VK_NEXT:
      if (ui->ScrollV->isVisible() && !Table->Eof()) {
        FillRows(false, 0);
        ui->ScrollV->setValue(ui->ScrollV->value() + ListItems->count());
        if (Table->Eof()) GoToLastPage();
      }
      break;
    case ui::VK_END:
      if (!Table->Eof()) GoToLastPage();
      break;
    case ui::VK_HOME:
      ReloadFromFirst(false);
      ui->ScrollV->setValue(0);
      ScrollPosition = 0;
      break;
    default:
      TQuenzInfoForm::FormKeyDown(Key, Shift);
      // Leaves without clearing Key, so what the base made of the key is kept. Keys handled above
      // are set to 0 at the end.
      return;
  }
  Key = 0;
  if (ListItems->isEnabled()) ListItems->setFocus();
}

// ---- detail, delete, history ----

void TQuenzInfoOperacionesForm::ShowDocumentLines(bool NationalCurrency, bool PendingQuantities, bool SalesDocument,
                                                  bool ForeignCurrency) {
  const int row = ListItems->currentRow();
  if (row < 0 || row >= static_cast<int>(OperationRows.size()) || RowKeys[row].empty()) return;
  const RegUnicoOperacion& r = OperationRows[row];
  // The index number is shared by all inquiry windows, and the lines window may choose its own.
  // The guard puts it back on any way out, exceptions included.
  const std::uint8_t savedIndex = CurrentIndexNumber();
  struct TRestore {
    std::uint8_t Index;
    ~TRestore() { CurrentIndexNumber() = Index; }
  } restore{savedIndex};
  auto lines = ui::TForm::Create<TQuenzInfoItemsForm>(this);
  lines->NationalCurrency = NationalCurrency;
  lines->PendingQuantities = PendingQuantities;
  lines->SalesDocument = SalesDocument;
  lines->ForeignCurrency = ForeignCurrency;
  lines->OperationNumber = r.InternalNumber;
  int status = 0;
  for (auto [a, code] : StatusItems(true))
    if (a->isChecked()) status += code;
  lines->StatusCode = status;
  lines->DocumentFilterText = LinesFilterPrefix(r.Document, r.InternalNumber);
  lines->WindowTitle = "Detalle de Documento " + r.Document;
  lines->OperationKind = r.Kind;
  lines->HasLots = r.HasLots;
  lines->ShowKindColumn = lines->ShowStatusColumn = 0;
  // Takes ownership, so the lines window is deleted when this method ends, after its modal run.
  ui::TFormPtr<TQuenzInfoItemsForm> owned(lines);
  lines->RunInquiry(nullptr, true, "", "");
}

void TQuenzInfoOperacionesForm::DeleteButtonClick(QObject* Button) {
  const int tag = ui::TagOf(Button);
  const QString question = QString::fromUtf8(tag == 1 ? "Anular" : "Borrar") +
                           QStringLiteral(" Transacción. Confirme su selección ?");
  if (ui::MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes) return;
  if (tag == 1) VoidDocument();
  else DeletePendingDocument();
  // The row acted on is no longer there as it was, so the button waits for the next click on a
  // row.
  if (auto* b = qobject_cast<QWidget*>(Button)) b->setEnabled(false);
}

void TQuenzInfoOperacionesForm::RunDocumentAction(
    const std::function<int(const std::function<void(int, int)>&)>& Action) {
  // Runs when the method ends, also by an exception: the progress panel is hidden and the key is
  // cleared, so SelectedRow does not answer with a row that has since been refilled.
  struct TEnd {
    TQuenzInfoOperacionesForm* Form;
    ~TEnd() {
      Form->PanelProgress->setVisible(false);
      Form->FSelectedKey.clear();
    }
  } end{this};
  auto progress = [this](int done, int total) {
    // The action must report 0 first: that call sets the length of the bar and decides whether the
    // panel is shown, which needs more than 5 steps. Later calls only move the bar.
    if (done == 0) {
      ProgressBar1->setRange(0, std::max(1, total));
      ProgressBar1->setValue(0);
      if (total > 5) {
        LabelUpdate->setText(QStringLiteral("Espere Borrando ... "));
        PanelProgress->move((ui->ScrollBoxTitle->width() - PanelProgress->width()) / 2,
                            (ui->ScrollBoxTitle->height() - PanelProgress->height()) / 2);
        PanelProgress->setVisible(true);
        PanelProgress->raise();
        LongMoveShown = true;
      }
    } else {
      ProgressBar1->setValue(done);
    }
  };
  const int result = Action(progress);
  if (result == static_cast<int>(TDocumentActionResult::StatusChanged)) ShowStandardMessage(44);
  // Searches again after every result that returns, so the list shows what is stored now, even
  // when the document had changed in the meantime.
  BusquedaButton1Click(ui->TextSearch);
}

void TQuenzInfoOperacionesForm::DeletePendingDocument() {
  const int row = ListItems->currentRow();
  if (row < 0 || row >= static_cast<int>(OperationRows.size()) || RowKeys[row].empty()) return;
  FSelectedKey = std::to_string(row);
  // A copy, not a reference, so the number and kind stay the same even if the row buffer is filled
  // again.
  const RegUnicoOperacion r = OperationRows[row];
  LongMoveShown = false;
  RunDocumentAction([&r](const std::function<void(int, int)>& progress) {
    // The qualified name is needed because this method has the same name and would hide the
    // function in the namespace.
    return static_cast<int>(records::DeletePendingDocument(r.InternalNumber, r.Kind, progress));
  });
}

void TQuenzInfoOperacionesForm::HistoryActivated() {
  // The states are saved before they are switched off below. Calls must alternate with
  // HistoryDeactivated, since a second call in a row would save the disabled states.
  SavedPendingEnabled = operacionesUi->Menu_Pendientes->isEnabled();
  SavedTransitEnabled = operacionesUi->Menu_Transito->isEnabled();
  if (QToolButton* b = DeleteButton()) b->setVisible(false);
  operacionesUi->Menu_Procesadas->setChecked(true);
  operacionesUi->Menu_Pendientes->setEnabled(false);
  operacionesUi->Menu_Transito->setEnabled(false);
}

void TQuenzInfoOperacionesForm::HistoryDeactivated() {
  // Only the enabling is restored. "Procesadas" stays checked until the user chooses another
  // status.
  operacionesUi->Menu_Pendientes->setEnabled(SavedPendingEnabled);
  operacionesUi->Menu_Transito->setEnabled(SavedTransitEnabled);
}

// ---- the payment panel ----

ui::TInfoHeader* TQuenzInfoOperacionesForm::SetUpPaymentParts(QFrame* Panel, QListWidget* List, QFrame* ButtonPanel,
                                                             QPushButton* Accept) {
  // The header is null at first and is returned after the setup call, which receives these parts
  // and can fill it in.
  FPaymentParts = {Panel, nullptr, List, ButtonPanel, Accept};
  SetUpPaymentPanel(
      this, FPaymentParts,
      [this](QPainter& p, int row, const QRect& r, bool selected) { ListaFormaPagoDrawItem(p, row, r, selected); },
      [this] { B_OkPago001Click(); });
  return FPaymentParts.HeaderPagos;
}

void TQuenzInfoOperacionesForm::ShowPaymentDetail(bool AccountBanks) {
  const RegUnicoOperacion* r = CurrentRow();
  if (!r) return;
  // The list is loaded before the panel opens, because the drawing of the rows reads from it. If
  // it is empty, message 9 appears and the panel stays closed.
  PaymentList =
      LoadDocumentPayments(FPaymentParts, r->InternalNumber, MenuTitle("Menu_Apartados", "&Apartados"), AccountBanks);
  if (PaymentList.empty()) {
    ShowStandardMessage(9);
    return;
  }
  ShowPaymentPanel(true);
}

void TQuenzInfoOperacionesForm::ShowPaymentPanel(bool Show) {
  records::ShowPaymentPanel(FPaymentParts, Show, ui->ToolBar1, Titulos, ui->TextSearch);
}

void TQuenzInfoOperacionesForm::ListaFormaPagoDrawItem(QPainter& Painter, int Row, const QRect& Rect, bool Selected) {
  // A repaint can arrive while the list is disabled or for a row that has no payment. Such calls
  // draw nothing, which also keeps the access below inside PaymentList.
  if (!FPaymentParts.ListaFormaPago || !FPaymentParts.ListaFormaPago->isEnabled() || Row < 0 ||
      Row >= static_cast<int>(PaymentList.size()))
    return;
  DrawPaymentRow(FPaymentParts, Painter, PaymentList[Row], Row, Rect, Selected);
}

}  // namespace tarvel::records

#include "moc_QuenzInfoOperacionesForm.cpp"
