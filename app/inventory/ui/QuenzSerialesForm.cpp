/*
 * Lists serial numbers read from the serials table, with each row's warehouse and availability
 * kept in an object the list owns. Once FormCreate has built the widgets, an opener calls one of
 * three setters: SetItemSerials loads at once, while SetDocumentLine and SetPickItem store a key
 * that FormActivate loads later. Each load goes through LoadSeriales, which narrows the shared
 * table, copies records into rows and puts the table back. The warehouse combo decides which rows
 * are bold and, with the filter box checked, which are loaded. In pick mode, Enter or a double
 * click stores the serial and closes the window.
 */
#include "app/inventory/ui/QuenzSerialesForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "app/inventory/ui/ToolButtons.h"
#include "app/records/core/TextRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/SearchList.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/UiTypes.h"
#include "ui_QuenzSerialesForm.h"

namespace tarvel::inventory {

namespace {
// First key value of the range SetLoadRange puts on the serials table; the item code is the
// second.
constexpr int kItemSerialKind = 2;
// First key value of the stock range in ComputeAvailable, followed by the item code and, with the
// warehouse panel shown, the warehouse.
constexpr int kStockRowKind = 4;
constexpr int kSerialsStatusHeight = 19;
constexpr int kComboChars = 40;
QString SerialText(const std::string& s) { return QString::fromStdString(s); }

// Strips white space at both ends only, so " tv 1 " becomes "tv 1".
std::string TrimSerial(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
}  // namespace

TQuenzSerialesForm::TQuenzSerialesForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzSerialesForm>()) {}

// Defined here because the header only forward-declares the Ui class, and the unique_ptr needs the
// complete type to delete it.
TQuenzSerialesForm::~TQuenzSerialesForm() = default;

void TQuenzSerialesForm::FormCreate() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->StatusBar1->AddPanel(160);
  ui->StatusBar1->AddPanel(160);
  FStatusBar = ui->StatusBar1;
  // The order of these entries must match the indexes used below. The first number of B_Salir's
  // entry, 4, is the tag the click handler tests for.
  const auto buttons = MakeToolButtons(*ui->ToolBar1, {{"B_Incluir", "&Incluir", 0, 9},
                                                       {"B_Borrar", "&Borrar", 1, 10},
                                                       {"B_Series", "S&erie", 2, 20},
                                                       {"B_Cargar", "Ca&rgar", 3, 19},
                                                       {"B_Salir", "&Salir", 4, 5},
                                                       {"B_Prefijo", "&Prefijo", 5, 25}});
  B_Incluir = buttons[0];
  B_Borrar = buttons[1];
  B_Series = buttons[2];
  B_Cargar = buttons[3];
  B_Salir = buttons[4];
  B_Prefijo = buttons[5];
  B_Incluir->setEnabled(false);
  B_Borrar->setEnabled(false);
  for (QToolButton* b : buttons)
    connect(b, &QToolButton::clicked, this, [this, b] {
      // B_SalirClick: in pick mode the buttons do nothing; Tag 4 closes
      if (FPickMode == 0 && ui::TagOf(b) == 4) SetModalResult(ui::mrOk);
    });

  shell::TEForm::FormCreate();
  FTooManyText = "Los seriales existentes superan la " +
                 shell::StripTrailingColon(shell::SessionSettings().NameExistencia) + " disponible.";
  // The form is the Qt parent and deletes this list; the member pointer owns nothing.
  FFileLines = new QListWidget(this);
  FFileLines->setObjectName(QStringLiteral("FFileLines"));
  FFileLines->setVisible(false);
  ui->SerieDesde->setMaxLength(kComboChars);
  ui->SerieHasta->setMaxLength(kComboChars);
  // A negative value means no limit is known, and FormShow then skips its check of the row count.
  FAvailable = -1;
  ui::TOwnerDrawList* list = ui->ListSeriales->List();
  list->SetItemHeight(16);
  list->OnDrawItem = [this](QPainter& p, int i, const QRect& rc, bool s) { DrawRow(p, i, rc, s); };
  list->OnClick = [this] { ListSerialesClick(); };
  list->OnDblClick = [this] { ListSerialesDblClick(); };
  list->OnExit = [this] { ListSerialesExit(); };
  connect(ui->DepositoTarget, &ui::TwwDBLookupCombo::OnCloseUp, this, [this](bool) { DepositoTargetCloseUp(); });
  connect(ui->FilterDeposito, &QCheckBox::clicked, this, [this] { FilterDepositoClick(); });
  Relayout();
}

// Closes the lookup tables but leaves the objects in FOwnedTables, so FLookupTable and the combo
// still point at live objects until the members are destroyed.
void TQuenzSerialesForm::FormDestroy() {
  for (auto& t : FOwnedTables)
    if (t->Active()) t->Close();
  shell::TEForm::FormDestroy();
}

void TQuenzSerialesForm::resizeEvent(QResizeEvent* event) {
  shell::TEForm::resizeEvent(event);
  Relayout();
}

// Stacks the tool bar and the warehouse panel from the top, pins the status bar to the bottom and
// gives the list the rest. With a height of 400, a 30-pixel bar and a 40-pixel panel, the list
// starts at 70 and is 400 - 19 - 70 = 311 high. It must run again whenever the bar or the panel is
// shown or hidden.
void TQuenzSerialesForm::Relayout() {
  // The Ui object is value-initialised, so its pointers are null until setupUi runs; a resize that
  // comes earlier ends here.
  if (ui->ToolBar1 == nullptr) return;
  const int w = width(), h = height();
  int top = 0;
  // isHidden reports an explicit hide, so it gives the right answer even before the form itself is
  // on screen, when isVisible would be false.
  if (!ui->ToolBar1->isHidden()) {
    ui->ToolBar1->setGeometry(0, 0, w, ui->ToolBar1->height());
    top = ui->ToolBar1->height();
  }
  if (!ui->PanelDeposito->isHidden()) {
    ui->PanelDeposito->setGeometry(0, top, w, ui->PanelDeposito->height());
    top += ui->PanelDeposito->height();
  }
  ui->StatusBar1->setGeometry(0, h - kSerialsStatusHeight, w, kSerialsStatusHeight);
  // In a window shorter than the strips the height would go negative, so it stops at 0.
  ui->ListSeriales->setGeometry(0, top, w, std::max(0, h - kSerialsStatusHeight - top));
}

// ---- the openers -------------------------------------------------------------------------------

void TQuenzSerialesForm::SetDocumentLine(const shell::TLineSerials& Line) {
  FShowUnavailable = Line.ShowUnavailable ? 1 : 0;
  // Nothing is read yet: the rows come on each activation of the window, so they follow changes
  // made in the meantime.
  FLoadOnActivate = 1;
  // Must be the text of an integer, since LoadSeriales converts it with std::stoi when FByLine is
  // set.
  FKeyText = Line.KeyText;
  FOperationNumber = Line.OperationNumber;
  // Inquiry hides the entry buttons in FormShow and makes ComputeAvailable return at once, so the
  // available amount stored next is not recalculated.
  FInquiry = 1;
  FAvailable = Line.Available;
  SetCaption(SerialText(Line.Caption));
  FByLine = 1;
}

// Loads immediately and leaves FLoadOnActivate alone, so coming back to the window does not read
// the table again. The combo is bound first because the load may ask it for the chosen warehouse.
void TQuenzSerialesForm::SetItemSerials(const shell::TItemSerials& Item) {
  SetCaption(SerialText(Item.Caption));
  // Has to precede SetupLookupCombo, which hides the panel again when there is no warehouse to
  // choose.
  ui->PanelDeposito->setVisible(Item.ByWarehouse);
  ui->LabelDeposito->setText(SerialText(Item.WarehouseLabel));
  SetupLookupCombo(*ui->DepositoTarget, false, true, false, true, 0, {"FDP_DESCRIPCION"}, "", "FDP_KEYDESCRIPCION",
                   "FDP_DESCRIPCION", "Sdepositos", false);
  // The combo is left disabled when the lookup has no rows, and filtering by warehouse then has no
  // meaning.
  ui->FilterDeposito->setVisible(ui->DepositoTarget->isEnabled());
  FKeyText = Item.ItemCode;
  LoadSeriales(*shell::InventarioFiles()->FS_SERIALES, Item.ItemCode);
  FInquiry = 1;
  Relayout();
}

// FInquiry is left as it is, normally 0, because FormShow attaches EditKeyPress only outside
// inquiry; without that handler Enter could not pick a serial.
void TQuenzSerialesForm::SetPickItem(const std::string& ItemCode) {
  FPickMode = 1;
  ui->ToolBar1->setVisible(false);
  FKeyText = ItemCode;
  FLoadOnActivate = 1;
  // FormShow compares the row count with this 0 while the list is still empty, as loading waits
  // for activation, so its message stays away.
  FAvailable = 0;
  // Equal minimum and maximum sizes lock the window at its present size.
  setMinimumSize(size());
  setMaximumSize(size());
  Relayout();
}

// ---- showing -----------------------------------------------------------------------------------

void TQuenzSerialesForm::FormShow() {
  shell::TEForm::FormShow();
  SetEnterAsTab(true);
  SetEnterInherited(true);
  for (QToolButton* b : {B_Incluir, B_Borrar, B_Series, B_Cargar, B_Prefijo}) b->setVisible(FInquiry == 0);
  // Lays the bar out again now that the visibility of its buttons is settled.
  LayToolButtons(*ui->ToolBar1);
  QLineEdit* edit = ui->ListSeriales->Edit();
  edit->setMaxLength(kComboChars);
  ui::SetTag(edit, 0);
  if (FInquiry != 0) {
    ui->ListSeriales->OnEditChange = nullptr;
    ui->ListSeriales->OnEditKeyPress = nullptr;
  } else {
    ui->ListSeriales->OnEditChange = [] {};
    ui->ListSeriales->OnEditKeyPress = [this](int& key) { EditKeyPress(key); };
  }
  UpdateCounts();
  // For example, 3 listed serials against 2 available show the message, while 2 against 2 do not.
  if (FInquiry == 0 && FAvailable >= 0 && ui->ListSeriales->List()->Count() > FAvailable) ShowStandardMessage(25);
}

// Runs again each time the window regains focus, for instance after a message box closes.
// Reloading clears the list, and the selection goes with it.
void TQuenzSerialesForm::FormActivate() {
  shell::TEForm::FormActivate();
  ui->ToolBar1->repaint();
  if (FLoadOnActivate != 0) {
    LoadSeriales(*shell::InventarioFiles()->FS_SERIALES, FKeyText);
    UpdateCounts();
  }
}

// Accepts Enter only in pick mode and only for a listed serial; otherwise the key is left
// untouched and the window stays open. The result is the text as typed, so "tv-0003" is returned
// in lower case although the row reads "TV-0003".
void TQuenzSerialesForm::EditKeyPress(int& Key) {
  if (FPickMode == 0 || (Key != Qt::Key_Return && Key != Qt::Key_Enter)) return;
  const std::string text = ui->ListSeriales->Edit()->text().toStdString();
  if (FindSerial(text)) {
    FPickedSerial = text;
    // Key is a reference, so the caller sees 0 in place of Enter.
    Key = 0;
    SetModalResult(ui::mrOk);
  }
}

// ---- loading -----------------------------------------------------------------------------------

void TQuenzSerialesForm::SetLoadRange(TTarvelTable& Table, const std::string& KeyText) {
  // Equal bounds keep exactly the rows of this kind and item. No index is chosen here, so the
  // range applies to the one the table already has.
  Table.SetRange({data::TVariant(kItemSerialKind), data::TVariant(KeyText)},
                 {data::TVariant(kItemSerialKind), data::TVariant(KeyText)});
}

void TQuenzSerialesForm::ShowProgress(int Count) {
  const QRect list = ui->ListSeriales->geometry();
  ui->PanelProgress->setGeometry(list.x() + 25, list.y() + 5, list.width() - 50, ui->PanelProgress->height());
  ui->ProgressBar1->resize(ui->PanelProgress->width() - 15, ui->ProgressBar1->height());
  // A QProgressBar whose minimum and maximum are both 0 shows a busy animation, so an empty range
  // still gets a maximum of 1.
  ui->ProgressBar1->setMaximum(std::max(Count, 1));
  ui->ProgressBar1->setValue(0);
  ui->PanelProgress->setVisible(true);
  ui->PanelProgress->raise();
}

// Rebuilds the list from the records of one item or one document line. The list is cleared first,
// so a load that throws partway keeps only the rows added until then. The warehouse filter is
// applied record by record here, not through the table's own filter.
void TQuenzSerialesForm::LoadSeriales(TTarvelTable& Table, const std::string& KeyText, const std::string&) {
  ui::TOwnerDrawList* list = ui->ListSeriales->List();
  list->Clear();
  Table.Refresh();
  // Taken before FByLine can switch the index, so that the guard below can return to it.
  FSavedIndexName = Table.IndexName();
  // The destructor runs on normal return and on an exception alike, so the shared table never
  // keeps this load's range. It catches its own errors because an exception leaving a destructor
  // would end the program.
  struct TRestore {
    TQuenzSerialesForm* F;
    TTarvelTable& T;
    ~TRestore() {
      F->ui->PanelProgress->setVisible(false);
      try {
        T.CancelRange();
        T.SetFiltered(false);
        T.SetFilterText("");
        T.Refresh();
        T.SetIndexName(F->FSavedIndexName);
      } catch (const std::exception&) {
        // the load's own error is the one reported
      }
    }
  } restore{this, Table};
  if (FByLine != 0) {
    Table.SetIndexName("FS_KEYLOAD");
    // Throws on text that does not start with a number or is out of range; the guard already
    // exists at this point and restores the table.
    const int line = std::stoi(KeyText);
    Table.SetRange({data::TVariant(line), data::TVariant(FOperationNumber)},
                   {data::TVariant(line), data::TVariant(FOperationNumber)});
  } else {
    SetLoadRange(Table, KeyText);
  }
  // Counted after the range is set, so the bar's maximum is the number of records the loop will
  // visit.
  ShowProgress(Table.RecordCount());
  // Looked up once before the loop. With the box checked and no warehouse chosen the code is
  // empty, and only serials without a warehouse pass.
  const std::string warehouse = ui->FilterDeposito->isChecked() ? SelectedWarehouseCode() : std::string();
  const bool filter = ui->FilterDeposito->isChecked();
  data::TField* visibleField = Table.FieldByName("FS_VISIBLE");
  data::TField* serialField = Table.FieldByName("FS_SERIAL");
  data::TField* warehouseField = Table.FieldByName("FS_DEPOSITO");
  int step = 0;
  for (Table.First(); !Table.Eof(); Table.Next()) {
    // Advances before the tests below, so skipped records count too and the bar reaches its
    // maximum.
    ui->ProgressBar1->setValue(++step);
    const bool visible = visibleField->AsBoolean();
    if (!visible && FShowUnavailable == 0) continue;
    const std::string depot = warehouseField->AsString();
    if (filter && depot != warehouse) continue;
    const std::string serial = serialField->AsString();
    if (!AcceptSerial(serial)) continue;
    // Makes the object that FNewSerial points to; it has to be filled in before AddSerialRow hands
    // it to the list.
    NewSerialObject(serial);
    FNewSerial->Stored = 1;
    FNewSerial->Text2 = depot;
    FNewSerial->Unavailable = visible ? 0 : 1;
    // False because the warehouse comes from the record, not from the combo.
    AddSerialRow(false, serial);
  }
  // NewSerialObject marks the window modified for each row, and loading is not an edit, so the
  // mark is cleared at the end.
  FModified = 0;
}

// FPendingSerial owns the new object and FNewSerial only points at it. An earlier object that no
// row took is deleted by the assignment.
void TQuenzSerialesForm::NewSerialObject(const std::string& Text) {
  FModified = 1;
  auto row = std::make_unique<shell::TRegBaseSerial>();
  row->Text1 = records::UpperText(Text);
  FNewSerial = row.get();
  FPendingSerial = std::move(row);  // held until a row takes it
}

// Moves the pending object into a new list row. After the move FPendingSerial is empty, so a
// second call without a new object adds nothing, even though FNewSerial still points at the row.
void TQuenzSerialesForm::AddSerialRow(bool TakeWarehouse, const std::string& Text) {
  if (FNewSerial == nullptr || !FPendingSerial) return;
  if (TakeWarehouse && WarehouseComboActive()) FNewSerial->Text2 = SelectedWarehouseCode();
  ui->ListSeriales->List()->AddObject(SerialText(records::UpperText(TrimSerial(Text))), std::move(FPendingSerial));
}

// Blank text and serials already listed are dropped; in the second case FindSerial has also
// selected the existing row.
void TQuenzSerialesForm::IncludeSerial(const std::string& Text) {
  const std::string text = TrimSerial(Text);
  if (text.empty() || FindSerial(text)) return;
  NewSerialObject(text);
  AddSerialRow(true, text);
}

// Compares without regard to case but does not trim, so callers pass trimmed text if blanks may
// surround it. A match becomes the selected row; a miss leaves the selection as it was.
bool TQuenzSerialesForm::FindSerial(const std::string& Text) {
  ui::TOwnerDrawList* list = ui->ListSeriales->List();
  const QString text = SerialText(Text);
  for (int i = 0; i < list->Count(); ++i)
    if (list->Text(i).compare(text, Qt::CaseInsensitive) == 0) {
      list->SetItemIndex(i);
      return true;
    }
  return false;
}

// The list keeps ownership, so the pointer must not be held across a reload, which clears the
// rows.
const shell::TRegBaseSerial* TQuenzSerialesForm::Row(int Index) const {
  return ui->ListSeriales->List()->ObjectAs<shell::TRegBaseSerial>(Index);
}

bool TQuenzSerialesForm::WarehouseComboActive() const {
  return !ui->PanelDeposito->isHidden() && ui->DepositoTarget->isEnabled();
}

// The combo holds a description, so the code is found by locating that description in the lookup
// table, which moves the table's cursor. No choice and no match both give an empty code.
std::string TQuenzSerialesForm::SelectedWarehouseCode() const {
  if (FLookupTable == nullptr || ui->DepositoTarget->Value().isEmpty()) return {};
  if (!FLookupTable->Locate("FDP_DESCRIPCION", data::TVariant(ui->DepositoTarget->Value().toStdString()), 0)) return {};
  return FLookupTable->FieldByName("FDP_CODIGO")->AsString();
}

// Without an active combo every row counts. With rows in warehouses A, A and B and B chosen, the
// result is 1.
int TQuenzSerialesForm::CountInWarehouse() const {
  ui::TOwnerDrawList* list = ui->ListSeriales->List();
  if (!WarehouseComboActive()) return list->Count();
  const std::string code = SelectedWarehouseCode();
  int n = 0;
  for (int i = 0; i < list->Count(); ++i)
    if (const auto* r = Row(i); r != nullptr && r->Text2 == code) ++n;
  return n;
}

// Sums the visible stock rows of the item, in the chosen warehouse alone when the panel is shown.
// Each row is truncated before adding, so 2.7 and 1.6 give 2 + 1 = 3, not 4.
void TQuenzSerialesForm::ComputeAvailable() {
  if (FInquiry != 0) return;
  FAvailable = 0;
  if (FKeyText.empty()) return;
  TTarvelTable& stock = *shell::InventarioFiles()->FT_INVDEPO;
  stock.Refresh();
  const std::string index = stock.IndexName();
  // Returns the shared stock table to its earlier index without a range, whichever way the method
  // ends.
  struct TRestore {
    TTarvelTable& T;
    std::string Index;
    ~TRestore() {
      try {
        T.CancelRange();
        T.Refresh();
        T.SetIndexName(Index);
      } catch (const std::exception&) {
      }
    }
  } restore{stock, index};
  stock.SetIndexName("");
  if (!ui->PanelDeposito->isHidden()) {
    const std::string depot = SelectedWarehouseCode();
    stock.SetRange({data::TVariant(kStockRowKind), data::TVariant(FKeyText), data::TVariant(depot)},
                   {data::TVariant(kStockRowKind), data::TVariant(FKeyText), data::TVariant(depot)});
  } else {
    stock.SetRange({data::TVariant(kStockRowKind), data::TVariant(FKeyText)},
                   {data::TVariant(kStockRowKind), data::TVariant(FKeyText)});
  }
  for (stock.First(); !stock.Eof(); stock.Next())
    if (stock.FieldByName("FT_VISIBLE")->AsBoolean())
      FAvailable += static_cast<std::int32_t>(std::trunc(stock.FieldByName("FT_EXISTENCIA")->AsFloat()));
}

void TQuenzSerialesForm::UpdateCounts() {
  ui->StatusBar1->SetPanelText(1, QString::number(ui->ListSeriales->List()->Count()) + " Seriales.");
  ui->LabelSeriales->setVisible(false);
}

// ---- the warehouse combo -----------------------------------------------------------------------

TTarvelTable* TQuenzSerialesForm::OpenLookupTable(const std::string& TableName, const std::string& IndexName,
                                                  bool& Empty) {
  // Each call makes a table of its own, so filters and cursor moves here do not disturb the tables
  // shared through InventarioFiles. FOwnedTables holds pointers, so the returned address stays
  // valid when the vector grows.
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetName(TableName + "Lookup");
  shell::OpenDataTable(table.get(), TableName);
  if (!IndexName.empty()) table->SetIndexName(IndexName);
  if (!table->Active()) table->Open();
  // Taken before SetupLookupCombo applies its filter, so it speaks of the whole table.
  Empty = table->RecordCount() == 0;
  FOwnedTables.push_back(std::move(table));
  return FOwnedTables.back().get();
}

void TQuenzSerialesForm::SetupLookupCombo(ui::TwwDBLookupCombo& Combo, bool OneRowMessage, bool Filtered, bool,
                                          bool SelectFirst, int, const std::vector<std::string>& Columns,
                                          const std::string& FilterText, const std::string& IndexName,
                                          const std::string& LookupField, const std::string& TableName,
                                          bool SkipFirst) {
  Combo.SetMaxLength(kComboChars);
  bool empty = true;
  FLookupTable = OpenLookupTable(TableName, IndexName, empty);
  FLookupTable->SetFilterText(FilterText);
  FLookupTable->SetFiltered(Filtered);
  Combo.SetLookupTable(FLookupTable);
  Combo.SetLookupField(SerialText(LookupField));
  QStringList lines;
  // Each column becomes a tab-separated line: the field name, 40, an empty part and F.
  for (const std::string& c : Columns) lines << SerialText(c) + "\t40\t\tF";
  Combo.SetSelected(lines);
  Combo.SetLookupTableEmpty(empty);
  // Counted again with the filter in force, so a filter that leaves no row is handled like an
  // empty table.
  const int rows = FLookupTable->RecordCount();
  if (rows == 0) {
    Combo.setEditText(QStringLiteral("Archivo sin información"));
    Combo.setEnabled(false);
    // Hiding the panel also turns WarehouseComboActive off, which stops bold rows and warehouse
    // counting.
    ui->PanelDeposito->setVisible(false);
    return;
  }
  FLookupTable->First();
  if (rows > 1 && SkipFirst) FLookupTable->Next();
  if (SelectFirst) Combo.SetValue(SerialText(FLookupTable->FieldByName(LookupField)->AsString()));
  if (rows == 1 && OneRowMessage) {
    const std::string caption = shell::MenuCaptionToTitle(ui->LabelDeposito->text().toStdString(), false, U':');
    ui::MessageDlg("Existe un solo registro de " + QString::fromStdString(caption).toLower().toStdString() +
                       " creado.",
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
  }
}

// ---- the list's handlers -----------------------------------------------------------------------

bool TQuenzSerialesForm::RowIsBold(int Index) const {
  const auto* r = Row(Index);
  // The cheap tests come first because SelectedWarehouseCode searches the lookup table, and
  // DrawRow asks for each row it paints.
  return r != nullptr && WarehouseComboActive() && r->Text2 == SelectedWarehouseCode();
}

void TQuenzSerialesForm::DrawRow(QPainter& Painter, int Index, const QRect& Rect, bool Selected) {
  const ui::TOwnerDrawList* list = ui->ListSeriales->List();
  Painter.fillRect(Rect, Selected ? list->palette().highlight() : list->palette().base());
  const auto* r = Row(Index);
  QFont f = Painter.font();
  f.setBold(RowIsBold(Index));
  Painter.setFont(f);
  QColor colour = Selected ? list->palette().highlightedText().color() : list->palette().text().color();
  // Set last so that an unavailable serial stays red even in the selected row.
  if (r != nullptr && r->Unavailable != 0) colour = Qt::red;
  Painter.setPen(colour);
  Painter.drawText(Rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, list->Text(Index));
}

void TQuenzSerialesForm::ListSerialesClick() {
  ui::TOwnerDrawList* list = ui->ListSeriales->List();
  if (FInquiry == 0) {
    B_Borrar->setEnabled(list->ItemIndex() >= 0);
    B_Incluir->setEnabled(!B_Borrar->isEnabled());
  }
  if (!WarehouseComboActive() || FLookupTable == nullptr) return;
  const auto* r = Row(list->ItemIndex());
  if (r == nullptr) return;
  try {
    // The reverse of SelectedWarehouseCode: the row's code is located to find the description the
    // combo shows. The other rows of that warehouse then count as bold too.
    if (FLookupTable->Locate("FDP_CODIGO", data::TVariant(r->Text2), 0))
      ui->DepositoTarget->SetValue(SerialText(FLookupTable->FieldByName("FDP_DESCRIPCION")->AsString()));
  } catch (const std::exception&) {
  }
}

// Returns the row's own text, in upper case, unlike Enter, which returns what was typed.
void TQuenzSerialesForm::ListSerialesDblClick() {
  if (FPickMode == 0) return;
  const int i = ui->ListSeriales->List()->ItemIndex();
  if (i < 0) return;
  FPickedSerial = ui->ListSeriales->List()->Text(i).toStdString();
  SetModalResult(ui::mrOk);
}

void TQuenzSerialesForm::ListSerialesExit() {
  if (ui->ListSeriales->List()->ItemIndex() < 0) B_Borrar->setEnabled(false);
}

// A reload is needed only while filtering, but the list is repainted regardless, because the bold
// rows depend on the combo.
void TQuenzSerialesForm::DepositoTargetCloseUp() {
  if (ui->FilterDeposito->isChecked()) LoadSeriales(*shell::InventarioFiles()->FS_SERIALES, FKeyText);
  ComputeAvailable();
  UpdateCounts();
  ui->ListSeriales->List()->viewport()->update();
}

void TQuenzSerialesForm::FilterDepositoClick() {
  // Reloads on checking and on unchecking, since filtered serials are absent from the list and
  // cannot simply be shown again.
  LoadSeriales(*shell::InventarioFiles()->FS_SERIALES, FKeyText);
  UpdateCounts();
}

}  // namespace tarvel::inventory

#include "moc_QuenzSerialesForm.cpp"
