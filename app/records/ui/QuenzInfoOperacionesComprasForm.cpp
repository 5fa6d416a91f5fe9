/*
 * Adapts the general operation inquiry to five purchase kinds by overriding its hooks: menu
 * actions of the base window get new captions and kind codes, and KindItems is the table that ties
 * action to code. A menu click reaches ItemsButtonClick, which either runs a detail command by its
 * tag or takes the click as a new kind or status choice and searches again. The selected kind and
 * status, with the user bounds read in ApplyCaption, become the key range in ApplySearchRange.
 * ShowImportWorksheet moves the same Table the list uses, so it has to restore index, range and
 * position afterwards.
 */
#include "app/records/ui/QuenzInfoOperacionesComprasForm.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <cstring>

#include "app/records/core/OperationRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/SerialWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "ui_QuenzInfoOperacionesComprasForm.h"
#include "ui_QuenzInfoOperacionesForm.h"

namespace tarvel::records {

namespace {

using data::TVariant;

QString PurchaseText(const std::string& text) { return QString::fromStdString(text); }

// The general import worksheet record: the cost grid, 21 Currency values
// (value 0 the factor), at byte 184.
constexpr std::size_t kWorksheetSize = 544;
// The 21 values of 8 bytes fill bytes 184 to 351, well inside the 544-byte record.
constexpr std::size_t kWorksheetGrid = 184;

bool IsPurchaseDocumentKind(int Kind) {
  return Kind == kOpPurchaseOrder || Kind == kOpServiceOrder || Kind == kOpPurchase || Kind == kOpPurchaseReturn ||
         Kind == kOpPurchaseDelivery;
}

}  // namespace

TQuenzInfoOperacionesComprasForm::TQuenzInfoOperacionesComprasForm(QWidget* owner)
    : TQuenzInfoOperacionesForm(owner), comprasUi(std::make_unique<Ui::TQuenzInfoOperacionesComprasForm>()) {
  // setupUi applies the designed size and title of this second layout to the same window, so both
  // are saved first and put back after it.
  const QRect keep = geometry();
  const QString title = windowTitle();
  comprasUi->setupUi(this);
  setGeometry(keep);
  setWindowTitle(title);
  comprasUi->N2->setSeparator(true);
  // The kind items in this window's order, with their kind codes as Tags.
  operacionesUi->TipoInventario->insertAction(operacionesUi->Title_Cargo, comprasUi->Title_OrdenServicio);
  comprasUi->Title_OrdenServicio->setActionGroup(FKindGroup);
  // Reused actions of the base window are retagged here; Title_Transferencia, for example, now
  // carries the purchase order code 5.
  for (auto [a, code] : KindItems()) ui::SetTag(a, code);
  operacionesUi->Title_Requisiciones->setVisible(false);
  operacionesUi->Title_Solicita->setVisible(false);
  HeaderPagos =
      SetUpPaymentParts(comprasUi->PanelPago, comprasUi->ListaFormaPago, comprasUi->Panel1, comprasUi->B_OkPago001);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
TQuenzInfoOperacionesComprasForm::~TQuenzInfoOperacionesComprasForm() = default;

void TQuenzInfoOperacionesComprasForm::FormCreate() {
  TQuenzInfoOperacionesForm::FormCreate();
  WindowTitle = "Información de Compras";
  // The base FormCreate has already run, so these values replace its own. AllowedKinds limits what
  // UpdateKindMenu may enable in its last branch; a kind missing from it stays disabled there.
  AllowedKinds.reset();
  for (int k : {kOpPurchaseOrder, kOpPurchase, kOpPurchaseReturn, kOpPurchaseDelivery, kOpServiceOrder})
    AllowedKinds.set(k);
  CheckedKinds.reset();
  EnabledStatuses = {.Pending = true, .Processed = true, .Transit = false};
  CheckedStatuses = {};
  // Nothing checked at opening: amounts show in the national currency
  // until "Moneda Original" is checked.
  operacionesUi->Menu_Pendientes->setChecked(false);
  operacionesUi->Menu_MonedaOriginal->setChecked(false);
  operacionesUi->Menu_MonedaNacional->setChecked(false);
}

// The base actions keep their member names but stand for purchase kinds: Title_Cargo is a purchase
// and Title_Ajuste a supplier delivery note. Tags, checks, enabling and the window title are all
// driven by this list, so a new kind must be added here as well as to AllowedKinds.
std::vector<std::pair<QAction*, int>> TQuenzInfoOperacionesComprasForm::KindItems() const {
  return {{operacionesUi->Title_Transferencia, kOpPurchaseOrder},
          {comprasUi->Title_OrdenServicio, kOpServiceOrder},
          {operacionesUi->Title_Cargo, kOpPurchase},
          {operacionesUi->Title_Descargo, kOpPurchaseReturn},
          {operacionesUi->Title_Ajuste, kOpPurchaseDelivery}};
}

// ---- menus and buttons ----

void TQuenzInfoOperacionesComprasForm::AddToolButtons(QWidget*, QToolBar* Bar, int) {
  TakeKindCaptions({{operacionesUi->Title_Transferencia, "Menu_OrdenesCompra", "&Ordenes de Compra"},
                    {operacionesUi->Title_Cargo, "Menu_Compras", "&Compras"},
                    {operacionesUi->Title_Descargo, "Menu_Devolucion_Compras", "&Devoluciones de Compras"},
                    {operacionesUi->Title_Ajuste, "Menu_NotasProveedor", "&Notas de Entrega Proveedor"},
                    {comprasUi->Title_OrdenServicio, "Menu_OrdenServicio", "O&rden de Servicio"}});
  if (QAction* tipo = AddKindButton(Bar)) tipo->setVisible(!HideKindButton);
  // Four of the five kinds pass true whatever TransitVisible says; for a purchase return (7) the
  // result depends on TransitVisible alone.
  SetUpChoiceItems(TransitVisible || InitialKind == kOpPurchaseOrder || InitialKind == kOpPurchase ||
                   InitialKind == kOpPurchaseDelivery || InitialKind == kOpServiceOrder);
  ApplySearchRange();
  BuildDocumentFilter();
  ListItems->clear();
  ReloadFromFirst(true);
  const bool currencies = shell::SessionSettings().FlagMonedas;
  for (QAction* a :
       {operacionesUi->Raya_Moneda, operacionesUi->Menu_MonedaOriginal, operacionesUi->Menu_MonedaNacional})
    a->setVisible(currencies);
}

void TQuenzInfoOperacionesComprasForm::UpdateKindMenu() {
  // While Menu_Pendientes is checked, exactly the item of InitialKind is checked and earlier
  // choices are dropped.
  if (operacionesUi->Menu_Pendientes->isChecked())
    for (auto [a, code] : KindItems()) a->setChecked(code == InitialKind);
  const bool fromPurchase =
      InitialKind == kOpPurchase || InitialKind == kOpPurchaseReturn || InitialKind == kOpPurchaseDelivery;
  // In transit, purchases and returns can be neither checked nor enabled. With InitialKind 7 the
  // two order items are disabled and Title_Ajuste is enabled; with InitialKind 5 the orders are
  // enabled and Title_Ajuste is unchecked and disabled.
  if (operacionesUi->Menu_Transito->isChecked()) {
    operacionesUi->Title_Transferencia->setEnabled(InitialKind != kOpPurchaseReturn);
    comprasUi->Title_OrdenServicio->setEnabled(InitialKind != kOpPurchaseReturn);
    operacionesUi->Title_Ajuste->setChecked(operacionesUi->Title_Ajuste->isChecked() && fromPurchase);
    operacionesUi->Title_Ajuste->setEnabled(fromPurchase);
    for (QAction* a : {operacionesUi->Title_Cargo, operacionesUi->Title_Descargo}) {
      a->setChecked(false);
      a->setEnabled(false);
    }
  } else if (operacionesUi->Menu_Anuladas->isChecked()) {
    for (QAction* a : {operacionesUi->Title_Transferencia, operacionesUi->Title_Ajuste, comprasUi->Title_OrdenServicio})
      a->setEnabled(true);
    for (QAction* a : {operacionesUi->Title_Cargo, operacionesUi->Title_Descargo}) a->setEnabled(false);
  } else {
    // Under Menu_Procesadas every allowed kind can be chosen; otherwise only the initial one. With
    // InitialKind 6 and Menu_Procesadas unchecked, just Title_Cargo stays enabled.
    for (auto [a, code] : KindItems())
      a->setEnabled(AllowedKinds.test(code) && (operacionesUi->Menu_Procesadas->isChecked() || InitialKind == code));
  }
}

bool TQuenzInfoOperacionesComprasForm::ApplyCaption() {
  UpdateKindMenu();
  const int status = SelectedStatus(true);
  const int kind = SelectedKind();
  // A selection that is not one of the five purchase kinds gets caption kind 0 and an empty title,
  // and the shared mode keeps its previous value.
  const bool chosen = IsPurchaseDocumentKind(kind);
  std::string title;
  for (auto [a, code] : KindItems())
    if (code == kind) title = shell::MenuCaptionToTitle(a->text().toStdString(), false, U'&');
  WindowTitle = InquiryCaption(chosen ? kind : 0, title, status, HistoryPeriodText);
  if (chosen) SetSharedMode(ModuleSharesDocuments(kind) ? 1 : 0);
  setWindowTitle(PurchaseText(WindowTitle));
  const bool currencies = shell::SessionSettings().FlagMonedas;
  for (QAction* a : {operacionesUi->Raya_Moneda, operacionesUi->Menu_MonedaOriginal, operacionesUi->Menu_MonedaNacional,
                     comprasUi->Menu_PlanillaImportacion})
    a->setVisible(currencies);
  // These bounds are the leading key values that ApplySearchRange uses when documents are not
  // shared.
  GetUserRange(UserLow, UserHigh);
  return true;
}

void TQuenzInfoOperacionesComprasForm::ApplySearchRange() {
  TQuenzInfoOperacionesForm::ApplySearchRange();
  // Indexes 5 and 6: the documents of the kind and status.
  const int k = CurrentIndexNumber();
  if (!Table || (k != 5 && k != 6)) return;
  // Low and high start out equal, so shared documents match one kind and status exactly. Otherwise
  // the user bounds go in front: for user 3 alone and kind 6, both ends are {3, 6, status}, and
  // the order of the values must follow the key order of the index.
  std::vector<TVariant> low{TVariant(SelectedKind()), TVariant(SelectedStatus(true))}, high = low;
  if (!SharedDocuments) {
    low.insert(low.begin(), TVariant(static_cast<int>(UserLow)));
    high.insert(high.begin(), TVariant(static_cast<int>(UserHigh)));
  }
  // The last range is recorded only after SetRange succeeded, so LastRangeLow and LastRangeHigh
  // never hold values that the table refused.
  try {
    Table->SetRange(low, high);
    LastRangeLow = low;
    LastRangeHigh = high;
  } catch (...) {
    // an index the values do not fit keeps its range
  }
}

void TQuenzInfoOperacionesComprasForm::ItemsButtonClick(QObject* Sender) {
  auto* action = qobject_cast<QAction*>(Sender);
  // Kind items carry kind codes as tags, so membership in the kind menu is tested before a tag is
  // read as a command. An item of that menu is treated as a choice whatever its tag.
  const bool choice = action && operacionesUi->TipoInventario->actions().contains(action);
  const int tag = ui::TagOf(Sender);
  if (!choice && tag == 50) {
    const RegUnicoOperacion* r = CurrentRow();
    // A factor of exactly 10000, a zero factor or a missing current row all give false.
    const bool foreign = r && r->ExchangeFactor != 0 && r->ExchangeFactor > 10000;
    ShowDocumentLines(operacionesUi->Menu_MonedaNacional->isChecked(),
                      operacionesUi->Menu_Transito->isChecked() || operacionesUi->Menu_Anuladas->isChecked(), false,
                      foreign);
  } else if (!choice && tag == 51) {
    if (PaymentDetailAllowed()) ShowPaymentDetail(true);
  } else if (!choice && tag == 60) {
    ShowImportWorksheet();
  } else {
    // A kind or status choice: the word filter follows it too.
    UpdateKindMenu();
    BuildDocumentFilter();
    BusquedaButton1Click(this);
    if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
  }
}

// The factor is read from the record Table stands on, so Table must be on the same row as Field.
// An amount of 100 with factor 2.5 shows as 250, or as 100 when Menu_MonedaOriginal is checked.
// Menu_MonedaNacional is not consulted, so with neither item checked the amount is converted.
Currency TQuenzInfoOperacionesComprasForm::CurrencyCellValue(data::TField* Field) {
  if (operacionesUi->Menu_MonedaOriginal->isChecked()) return Field->AsCurrency();
  return CurrencyTimes(Table->FieldByName("FTI_FACTORCAMBIO")->AsCurrency(), Field->AsCurrency());
}

void TQuenzInfoOperacionesComprasForm::BuildDetailMenu() {
  ToolMenu->addAction(comprasUi->Menu_Detalledocumento);
  ToolMenu->addAction(comprasUi->N2);
  ToolMenu->addAction(comprasUi->Menu_PlanillaImportacion);
  // Tags 50, 60 and 51 are the values ItemsButtonClick tests; change them in both places together.
  ui::SetTag(comprasUi->Menu_Detalledocumento, 50);
  ui::SetTag(comprasUi->Menu_PlanillaImportacion, 60);
  comprasUi->Menu_PlanillaImportacion->setVisible(shell::SessionSettings().FlagMonedas);
  QAction* pay = ToolMenu->addAction(QStringLiteral("&Detalle de Pago"));
  ui::SetTag(pay, 51);
}

void TQuenzInfoOperacionesComprasForm::FillChoiceItems(ui::TwwDBComboBox* Combo, int ListKind) {
  if (ListKind == 1) {
    TQuenzInfoOperacionesForm::FillChoiceItems(Combo, ListKind);
    return;
  }
  QStringList items;
  // The position in the list equals the kind code, so "Nulo" entries fill the unused codes: 0 to
  // 4, then kinds 5 to 8, then 9 to 22, and the service order at 23. Removing a filler would shift
  // every later kind. A ListKind other than 0 or 1 gives an empty list.
  if (ListKind == 0) {
    for (int i = 0; i <= 4; ++i) items << QStringLiteral("Nulo");
    for (const auto& [name, fallback] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Menu_OrdenesCompra", "&Ordenes de Compra"},
             {"Menu_Compras", "&Compras"},
             {"Menu_Devolucion_Compras", "&Devoluciones de Compras"},
             {"Menu_NotasProveedor", "&Notas de Entrega Proveedor"}})
      items << PurchaseText(MenuTitle(name, fallback));
    for (int i = 9; i <= 22; ++i) items << QStringLiteral("Nulo");
    items << PurchaseText(MenuTitle("Menu_OrdenServicio", "O&rden de Servicio"));
  }
  Combo->SetItems(items);
}

void TQuenzInfoOperacionesComprasForm::BuildColumnList() {
  // All fields are made visible again before the two column lists are emptied and refilled, so
  // calling this again does not add the columns twice.
  for (int i = 0; i < Table->FieldCount(); ++i) Table->Fields()[i]->SetVisible(true);
  FColumns.clear();
  FColumnList.clear();
  if (ShowKindColumn) AddColumn(ckChoiceList, "", "", "", "", 0, 0, "Tipo de Transacción", "", "FTI_TIPO");
  AddColumn(ckTextEdit, "", "", "", "", 0, 20, "Documento", "", "FTI_DOCUMENTO");
  AddColumn(ckTextEdit, "", "", "", "", 0, 30, "Persona Contacto", "", "FTI_PERSONACONTACTO");
  if (ShowStatusColumn) AddColumn(ckChoiceList, "", "", "", "", 1, 0, "Status     ", "", "FTI_STATUS");
  AddColumn(ckDateEdit, "", "", "", "", 0, 0, "Fecha de Emisión", "", "FTI_FECHAEMISION");
  AddSourceWarehouseColumn();
  AddColumn(ckLookup, "CODIGO", "Code", "Nombre;Code;Descripcion", "Susuarios", 0, 40, "Usuario", "", "FTI_USER");
  AddColumn(ckLookup, "", "FP_CODIGO", "FP_DESCRIPCION;FP_CODIGO", "Sproveedor", 0, 0,
            MenuTitle("Menu_Proveedores", "&Proveedores"), "", "FTI_RESPONSABLE");
  AddColumn(ckTextEdit, "", "", "", "", 0, 40, shell::SessionSettings().NameClasificacion, "", "FTI_DESCRIPCLASIFY");
  AddColumn(ckLookup, "", "FM_CODE", "FM_DESCRIPCION;FM_CODE", "Smoneda", 0, 0, MenuTitle("Menu_Monedas", "&Monedas"),
            "", "FTI_MONEDA");
  AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "No. Items", "", "FTI_TOTALITEMS");
  AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Costo", "", "FTI_TOTALCOSTO");
  AddColumn(ckCheckBox, "", "", "", "", 0, 20, "Items Guardados.", "", "FTI_UPDATEITEMS");
  AddColumn(ckTextEdit, "", "", "", "", 0, 0, "Documento Origen", "", "FTI_DOCUMENTOORIGEN");
  // Non-null from here on, which ItemsButtonClick checks before it disables the detail button.
  LayoutControls = &FColumnList;
}

// ---- import worksheet ----

void TQuenzInfoOperacionesComprasForm::ShowImportWorksheet() {
  const RegUnicoOperacion* r = CurrentRow();
  if (!r || !Table) return;
  // Copied to a local before the table is moved, so the lookup does not depend on the row pointer
  // staying valid.
  const std::int32_t number = r->InternalNumber;
  // The header table's index, range and position come back on every path.
  struct TRestore {
    TQuenzInfoOperacionesComprasForm& Form;
    std::string Index;
    data::TBookmark Mark;
    ~TRestore() {
      try {
        // The index comes back first, because ApplySearchRange looks at the current index number
        // to decide on a range; the bookmark goes last, once index and range are in place.
        // Exceptions are swallowed because this is a destructor.
        Form.Table->SetIndexName(Index);
        Form.ApplySearchRange();
        if (!Mark.empty()) Form.Table->GotoBookmark(Mark);
      } catch (...) {
      }
    }
  } restore{*this, Table->IndexName(), Table->GetBookmark()};
  Table->SetIndexName(std::string());
  if (!Table->FindKey({TVariant(static_cast<int>(number))})) return;
  if (!Table->FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean()) {
    ShowStandardMessage(9);
    return;
  }
  std::string record = shell::ReadBlob(*Table, "FTI_PLANILLAIMPORTACION");
  // A shorter blob is padded with zeros and a longer one is cut, so the reads below stay inside
  // the buffer and the window receives a record of fixed size.
  record.resize(kWorksheetSize, '\0');
  bool anyCost = false;
  // Starts at 1 because value 0 is the factor, not a cost: value 1 lies at byte 192 and value 20
  // at byte 344. One amount above zero is enough. memcpy is used because the bytes in the string
  // need not be aligned for a 64-bit read.
  for (int i = 1; i <= 20 && !anyCost; ++i) {
    std::int64_t value = 0;
    std::memcpy(&value, record.data() + kWorksheetGrid + 8 * i, sizeof value);
    anyCost = value > 0;
  }
  // A worksheet without a positive cost ends silently, unlike the missing worksheet above, which
  // shows message 9.
  if (!anyCost) return;
  auto worksheet = shell::MakeWindowAs<shell::IPurchaseWorksheetWindow>(shell::kPurchaseWorksheetClass, this);
  // The window is shown only if it could be made and it accepted the record.
  if (!worksheet || !worksheet.Window->SetPurchaseWorksheet(record)) return;
  worksheet.Form->ShowModal();
}

// ---- payments ----

bool TQuenzInfoOperacionesComprasForm::PaymentDetailAllowed() {
  const RegUnicoOperacion* r = CurrentRow();
  // With no current row this is false as well. The message is shown here, so ItemsButtonClick
  // needs no message of its own when it skips the payment panel.
  const bool allowed =
      r && (r->Kind == kOpPurchase || r->Kind == kOpPurchaseReturn) && r->Status == kStatusProcessed;
  if (!allowed) ShowStandardMessage(9);
  return allowed;
}

}  // namespace tarvel::records

#include "moc_QuenzInfoOperacionesComprasForm.cpp"
